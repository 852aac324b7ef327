#pragma once
// The schedule's month calendar: six weeks of seven days, Sunday first, each cell with its day
// number, the lunar label and the items of that day. Multi-day items run as bars across the days
// of a week. Items are selected, moved by whole days, stretched at their end and retitled in
// place; a drag over empty cells picks a range of days.

#include "ui/widgets/planner.h"

#include <QFont>
#include <QPointer>
#include <QRect>

#include <array>
#include <vector>

class QLineEdit;

namespace velora::ui {

class MonthPlanner : public Planner {
  Q_OBJECT
 public:
  explicit MonthPlanner(QWidget* parent = nullptr);
  ~MonthPlanner() override;

  // The lunar label under each day number ("ShowCh"); on by default.
  bool showLunar() const { return showLunar_; }
  void setShowLunar(bool show);

  // The six weeks around the month of date(): from the Sunday before the 1st (seven days before
  // when the 1st is a Sunday), 42 days.
  static QDate firstVisibleDateFor(const QDate& dayOfMonth);
  QDate firstVisibleDate() const { return firstVisible_; }
  QDate lastVisibleDate() const { return firstVisible_.addDays(41); }

  // What a cell shows as its lunar label; empty with the labels off or outside the six weeks.
  QString lunarText(const QDate& day) const;

  // --- Geometry, in widget coordinates; empty rectangles for what is not shown ---
  std::optional<QDate> dateAt(const QPoint& position) const;
  QRect cellRect(const QDate& day) const;
  QRect dayNumberRect(const QDate& day) const;
  // The item's line in the cell of `day` (its first visible piece when `day` is invalid).
  QRect itemRect(qint64 key, const QDate& day = {}) const;
  // The "+N" hint of a cell whose items do not all fit, and how many it stands for.
  QRect moreRect(const QDate& day) const;
  int hiddenCount(const QDate& day) const;

  QSize sizeHint() const override { return QSize(700, 500); }
  QSize minimumSizeHint() const override;

 protected:
  void itemsChanged() override;
  void dateShown() override;

  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One run of an item's bar within a week row.
  struct Segment {
    qint64 key = 0;
    QRect rect;
    int firstCell = 0;  // 0-41
    int lastCell = 0;
    bool openLeft = false;   // the item began on an earlier day
    bool openRight = false;  // the item goes on after this run
  };
  struct Cell {
    QRect rect;
    int hidden = 0;  // items that did not fit
    QRect more;      // where the "+N" hint stands
    bool moreInTopBand = false;
  };
  struct Layout {
    bool valid = false;
    int headerHeight = 0;
    int topBand = 0;     // day number and lunar label
    int lineHeight = 0;  // one item line
    QRect ink;           // where a title's glyphs lie around its baseline
    std::array<Cell, 42> cells{};
    std::vector<Segment> segments;
  };
  // What lies under a point.
  struct Hit {
    int cell = -1;
    std::optional<qint64> key;
    bool dayNumber = false;
    bool more = false;
    bool endHandle = false;  // the end of an editable item's bar
  };
  enum class Drag { None, Item, Resize, Range, DayNumber, More };

  const Layout& layout() const;
  void invalidate();
  void updateFonts();
  void refreshLunar();
  int cellOf(const QDate& day) const;  // -1 off the grid
  QDate dayOfCell(int cell) const { return firstVisible_.addDays(cell); }
  Hit hitAt(const QPoint& position) const;
  int cellNear(const QPoint& position) const;  // clamped to the grid
  static PlannerRange dayRange(const QDate& first, const QDate& last);
  const PlannerItem* shownItem(qint64 key) const;  // the drag preview stands in for its item
  QString toolTipAt(const QPoint& position) const;
  void paintItem(QPainter& p, const Segment& segment, const PlannerItem& item, bool selected) const;
  void moveDate(const QDate& to);
  void startRetitle();
  void finishRetitle(bool commit);

  bool showLunar_ = true;
  QDate firstVisible_;
  std::array<QString, 42> lunarText_{};
  std::array<bool, 42> lunarTerm_{};
  QFont dayFont_;
  QFont lunarFont_;
  mutable Layout layout_;

  Drag drag_ = Drag::None;
  bool dragging_ = false;  // past the drag distance
  QPoint pressPos_;
  int pressCell_ = -1;
  qint64 pressKey_ = 0;
  std::optional<PlannerItem> preview_;
  // The press before a double-click: a click on a day of another month turns the grid, so the
  // double-click that follows belongs to what was pressed, not to what is now under the pointer.
  QPoint lastPressPos_;
  QDate lastPressFirstVisible_;
  std::optional<qint64> lastPressKey_;
  QDate lastPressDay_;

  QPointer<QLineEdit> editor_;
  qint64 editorKey_ = 0;
};

}  // namespace velora::ui
