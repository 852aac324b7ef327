#pragma once
// The small month grid the schedule, the desk calendar, the document view and the journal use for
// navigation: six weeks of seven days (Sunday first) under a weekday header, the selected day on a
// blue ground, today framed, and days with content in bold. The owner hands it the marks; the
// control never reads data itself.

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QPoint>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

namespace velora::ui {

class MonthCalendar : public QWidget {
  Q_OBJECT
 public:
  explicit MonthCalendar(QWidget* parent = nullptr);

  // The moment "today" means; tests pin it. Only the date matters for the grid, the time is what
  // selectedDateTime() carries when today is selected.
  using Clock = std::function<QDateTime()>;
  void setClock(Clock clock);

  // --- What the grid shows ---
  int displayedYear() const { return year_; }
  int displayedMonth() const { return month_; }
  QDate firstOfMonth() const { return QDate(year_, month_, 1); }
  // The date in the top-left cell: the 1st minus its weekday (Sunday 0), so a month that begins on
  // Sunday begins in the first cell. The last visible date is 41 days later.
  QDate firstVisibleDate() const { return firstVisible_; }
  QDate lastVisibleDate() const { return firstVisible_.addDays(41); }
  // The date shown in a cell (column 0-6 Sunday first, row 0-5); invalid outside the grid.
  QDate dateAt(int column, int row) const;

  // --- Selection ---
  QDate selectedDate() const { return selected_.date(); }
  // The selected date; today carries the time of the moment it was selected, other days midnight.
  QDateTime selectedDateTime() const { return selected_; }
  // Column and row of the selection; always the cell of the selected date.
  QPoint selectedCell() const { return cell_; }

  // A date in the displayed month is selected without an event. Any other date brings its month
  // up with the 1st selected (today instead when `date` is today), and dateChanged is raised.
  void goToDate(const QDate& date);
  // Nothing when `date` is already selected. Outside the six visible weeks it acts as goToDate;
  // otherwise `date` is selected (the grey days of the neighbouring months included) without
  // turning the month. dateChanged is raised either way.
  void selectDate(const QDate& date);
  // Selects the date shown in the cell, which may belong to a neighbouring month; the displayed
  // month stays. Nothing when the cell is selected already or lies outside the grid.
  void selectCell(int column, int row);
  // The month `months` away from the displayed one, as goToDate on its 1st (the host's
  // "上月"/"下月"/"上年"/"下年").
  void shiftMonth(int months);

  // --- Marks: bold day numbers of the displayed month ---
  // Day 1-31; other values are ignored.
  void setDayMark(int day, bool marked);
  bool dayMarked(int day) const;
  void clearDayMarks();

  // --- Look ---
  bool showLine() const { return showLine_; }
  void setShowLine(bool show);
  // The lunar day, month or solar term under each day number (the date pop-ups show it).
  bool showLunar() const { return showLunar_; }
  void setShowLunar(bool show);
  // An invalid colour means the default (the palette's window text colour).
  QColor cellLineColor() const { return cellLineColor_; }
  void setCellLineColor(const QColor& colour);
  int topHeight() const { return topHeight_; }
  // Header height; 5 or less is refused (returns false, nothing changes).
  bool setTopHeight(int height);

  // The cell under a point of the widget (clamped to the grid); nothing above the grid.
  std::optional<QPoint> cellAt(const QPoint& position) const;

  QSize sizeHint() const override { return QSize(185, 160); }
  QSize minimumSizeHint() const override { return QSize(7 * 14, topHeight_ + 6 * 12); }

 signals:
  // The selected date changed (OnDateChange); it carries the selected moment.
  void dateChanged(const QDate& date);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QDateTime now() const;
  QDateTime momentOf(const QDate& date) const;  // today with the current time, other days at midnight
  void display(int year, int month);
  void placeCell();  // the cell of the selected date
  void updateFonts();

  Clock clock_;
  int year_ = 2000;
  int month_ = 1;
  QDate firstVisible_;
  QDateTime selected_;
  QPoint cell_;
  std::array<bool, 32> marks_{};  // index 1-31
  bool showLine_ = false;
  bool showLunar_ = false;
  QColor cellLineColor_;
  int topHeight_ = 25;
  QFont normalFont_;
  QFont boldFont_;
  QFont lunarFont_;
};

}  // namespace velora::ui
