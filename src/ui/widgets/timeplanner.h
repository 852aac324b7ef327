#pragma once
// The schedule's time grids: one day, the week (Sunday first) or the whole month as columns of
// time slots over 24 hours. Items of a day or more, or that cross midnight, sit in a strip above
// the columns; the rest are boxes at their times, overlapping ones side by side. The widget does
// its own scrolling so the column headers, the strip and the hour labels stay in place.

#include "ui/widgets/planner.h"

#include <QPointer>
#include <QVector>

class QLineEdit;
class QScrollBar;

namespace velora::ui {

class TimePlanner : public Planner {
  Q_OBJECT
 public:
  enum class Mode { Day, Week, Month };

  explicit TimePlanner(QWidget* parent = nullptr);

  Mode mode() const { return mode_; }
  void setMode(Mode mode);

  // Minutes per row: 60, 30, 20, 15, 10 or 5; anything else is refused (false, nothing changes).
  int timeScale() const { return scale_; }
  bool setTimeScale(int minutes);

  // Working hours are drawn on a lighter ground; the grid opens scrolled to their start.
  QTime workStart() const { return workStart_; }
  QTime workEnd() const { return workEnd_; }
  void setWorkingHours(const QTime& start, const QTime& end);

  // The days shown as columns, left to right.
  QList<QDate> days() const;
  // The text of a column's header ("12月13日 周日", "13 日" in the month grid), before any
  // shortening for a narrow column.
  QString dayTitle(const QDate& day) const;

  // Items of 23 hours or more, or that run past midnight, go to the strip above the columns.
  static bool isAllDay(const PlannerItem& item);

  // --- Geometry, in widget coordinates at the current scroll position ---
  // The start of the slot under a point of the grid; nothing outside the grid.
  std::optional<QDateTime> slotAt(const QPoint& position) const;
  // The slot that starts at or contains `moment` (may lie outside the visible part).
  QRect slotRect(const QDateTime& moment) const;
  // Where an item is drawn on the shown days (its first column for the strip); empty when not shown.
  QRect itemRect(qint64 key) const;
  bool inStrip(qint64 key) const;
  QRect stripRect() const;
  QRect gridRect() const;

  // Scrolls so that `time` is at the top of the grid (as far as the grid allows).
  void scrollToTime(const QTime& time);
  QScrollBar* verticalScrollBar() const { return vbar_; }
  QScrollBar* horizontalScrollBar() const { return hbar_; }

  // F2 does this: an editor over the selected editable item's title. False when there is none.
  bool editSelectedTitle();

  QSize sizeHint() const override { return QSize(800, 600); }
  QSize minimumSizeHint() const override { return QSize(300, 200); }

 signals:
  void modeChanged(velora::ui::TimePlanner::Mode mode);
  void timeScaleChanged(int minutes);

 protected:
  void itemsChanged() override;
  void dateShown() override;

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // A laid-out item: in content coordinates (no scrolling) of the grid or the strip.
  struct Box {
    qint64 key = 0;
    bool strip = false;
    int firstColumn = 0;
    int lastColumn = 0;    // strip items may span several columns
    int lane = 0;          // strip row, or the side-by-side position in a column
    int lanes = 1;         // side-by-side positions of its cluster (grid items)
    int top = 0;           // grid: minutes from midnight
    int bottom = 0;
  };
  enum class Area { None, Header, Strip, Gutter, Grid };
  struct Hit {
    Area area = Area::None;
    int column = -1;
    QDate day;
    int minute = 0;        // grid: minutes from midnight under the point (not snapped)
    std::optional<qint64> key;
    bool bottomEdge = false;
  };
  enum class Drag { None, Range, Move, Resize };

  void relayout();
  void layoutBoxes();
  void updateScrollBars();
  int slotHeight() const;
  int columnWidth() const;
  int contentWidth() const;
  int leastContentWidth() const;  // columns at their narrowest
  int lineHeight() const;         // one line of text, Chinese included
  int contentHeight() const;
  int gutterWidth() const;
  int headerHeight() const;
  int laneHeight() const;
  int stripHeight() const;
  int columnLeft(int column) const;      // widget x of a column
  int minuteY(int minute) const;         // widget y of a minute of the day in the grid
  int columnOf(const QDate& day) const;  // -1 when not shown
  QRect boxRect(const Box& box) const;   // widget coordinates
  const Box* boxOf(qint64 key) const;
  Hit hitTest(const QPoint& position) const;
  int snapMinute(int minute) const;      // down to the slot start
  PlannerRange slotRange(const QDate& day, int minute) const;
  PlannerRange rangeBetween(const QDateTime& a, const QDateTime& b) const;
  void selectSlotAt(const QDate& day, int minute);
  void moveCursor(int days, int minutes, bool extend);
  QDateTime cursor() const;
  void ensureVisible(const QDate& day, int fromMinute, int toMinute);
  void showSelectedItem();
  void finishTitleEdit(bool commit);
  void paintHeader(QPainter& p);
  void paintGrid(QPainter& p);
  void paintStrip(QPainter& p);
  void paintItem(QPainter& p, const PlannerItem& item, const QRect& rect, bool strip, bool ghost);

  Mode mode_ = Mode::Week;
  int scale_ = 30;
  QTime workStart_{8, 0};
  QTime workEnd_{17, 0};
  QScrollBar* vbar_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  QVector<Box> boxes_;
  int stripLanes_ = 1;
  bool layoutDirty_ = true;
  bool scrolledOnce_ = false;
  bool quietDate_ = false;  // a date change made here, which keeps the scroll position
  mutable int lineHeight_ = 0;
  bool showV_ = false;
  bool showH_ = false;
  QList<QDate> shownDays_;

  // Mouse gestures.
  Drag drag_ = Drag::None;
  bool dragged_ = false;
  QPoint pressPos_;
  QDateTime anchor_;  // Range: the slot pressed; Move/Resize: the moment pressed
  std::optional<PlannerItem> preview_;
  bool dragStrip_ = false;
  QDateTime keyAnchor_;  // shift+arrows extend from here
  QDateTime keyCursor_;  // the slot the arrows move

  QPointer<QLineEdit> titleEdit_;
  qint64 titleKey_ = 0;
};

}  // namespace velora::ui
