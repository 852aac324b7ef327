#pragma once
// The date pop-up of every QDateEdit: the program's month grid (Sunday first, lunar labels) in
// place of the stock calendar. It stands in as the edit's calendar widget, so the edit's own arrow,
// F4 and Alt+Down open it and its date range still applies.

#include <QCalendarWidget>

class QDateEdit;
class QLabel;

namespace velora::ui {

class MonthCalendar;

class DatePopupCalendar : public QCalendarWidget {
  Q_OBJECT
 public:
  explicit DatePopupCalendar(QWidget* parent = nullptr);

  MonthCalendar* grid() const { return grid_; }
  // "2026年12月": the month on show.
  QString title() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void follow();            // the grid follows the selected date
  void pick(const QDate& date);  // a day chosen on the grid
  void turn(int months);

  MonthCalendar* grid_ = nullptr;
  QLabel* title_ = nullptr;
  bool following_ = false;
};

// Gives `edit` the drop-down and the program's calendar as its pop-up.
void UseProgramCalendar(QDateEdit* edit);

}  // namespace velora::ui
