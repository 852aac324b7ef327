#pragma once

#include <QStyledItemDelegate>
#include <QString>

#include <functional>

#include "schedule/schedule.h"
#include "ui/widgets/monthcalendar.h"

class QLabel;
class QVBoxLayout;

namespace velora::ui {

// The left side of 日程表 and 成功今日: 上年, 上月, the selected date, 下月, 下年 above the small
// calendar with lunar dates. The owner puts its day list under them.

// `shiftMonths` gets -12, -1, 1 or 12 from the buttons. Returns the pane; its layout, date label and
// calendar in the last three.
QWidget* MakeDayCalendarPane(QWidget* owner, const QString& name, const QString& calendarName, int spacing,
                             const MonthCalendar::Clock& clock, const std::function<void(int)>& shiftMonths,
                             QVBoxLayout*& layout, QLabel*& dateLabel, MonthCalendar*& calendar);

// The rows of a day list draw their text themselves over the style's background and selection.
class DayRowDelegateBase : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The row without its text and icon, then paintRow().
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  // `opt` is the row's option, `title` its text.
  virtual void paintRow(QPainter* painter, const QStyleOptionViewItem& opt, const QModelIndex& index,
                        const QString& title) const = 0;
};

// A task's time range under its title: "MM-dd HH:mm--MM-dd HH:mm".
QString DayRangeText(const QDateTime& start, const QDateTime& end);

// Opens a day-list entry: a contact in its editor, a task in its own; for a repeating task the user
// picks the series or this one occurrence. Unset editors open nothing. Returns whether anything was
// saved.
bool OpenDayEntry(QWidget* owner, const schedule::ScheduleItem& item, const std::function<bool(qint64)>& editTask,
                  const std::function<bool(qint64, qint64, const QDateTime&, const QDateTime&)>& editOccurrence,
                  const std::function<bool(qint64)>& editContact);

}  // namespace velora::ui
