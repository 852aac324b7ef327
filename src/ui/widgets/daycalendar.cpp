/*
 * Shared pieces of the day-list pages. They build the left pane (four month buttons around a date
 * label above a lunar MonthCalendar), provide a delegate base that paints a row's background
 * before the subclass draws its text, format a time range, and open an entry. Opening picks one of
 * three editor callbacks by item kind and repetition, and asks the user when a task repeats.
 */
#include "ui/widgets/daycalendar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/widgets/messagegateway.h"

namespace velora::ui {

QWidget* MakeDayCalendarPane(QWidget* owner, const QString& name, const QString& calendarName, int spacing,
                             const MonthCalendar::Clock& clock, const std::function<void(int)>& shiftMonths,
                             QVBoxLayout*& layout, QLabel*& dateLabel, MonthCalendar*& calendar) {
  auto* left = new QWidget(owner);
  left->setObjectName(name);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(spacing);
  auto* nav = new QHBoxLayout;
  nav->setSpacing(1);
  // Captures locals by reference, but only runs during this call; the slot lambda copies
  // shiftMonths and months, so it outlives the function and is disconnected when owner is
  // destroyed.
  auto button = [&](const QString& text, const QString& buttonName, int months) {
    auto* b = new QToolButton(left);
    b->setText(text);
    b->setObjectName(buttonName);
    b->setAutoRaise(true);
    nav->addWidget(b);
    QObject::connect(b, &QToolButton::clicked, owner, [shiftMonths, months] { shiftMonths(months); });
  };
  button(QStringLiteral("上年"), QStringLiteral("previousYear"), -12);
  button(QStringLiteral("上月"), QStringLiteral("previousMonth"), -1);
  // Made between the calls, so the row reads 上年, 上月, the label (stretch 1), 下月, 下年.
  dateLabel = new QLabel(left);
  dateLabel->setObjectName(QStringLiteral("selectedDate"));
  dateLabel->setAlignment(Qt::AlignCenter);
  nav->addWidget(dateLabel, 1);
  button(QStringLiteral("下月"), QStringLiteral("nextMonth"), 1);
  button(QStringLiteral("下年"), QStringLiteral("nextYear"), 12);
  leftLayout->addLayout(nav);

  calendar = new MonthCalendar(left);
  calendar->setObjectName(calendarName);
  // An empty clock leaves the calendar's own clock in place.
  if (clock) calendar->setClock(clock);
  calendar->setShowLunar(true);
  calendar->setMinimumHeight(230);  // room for the lunar line under each day
  leftLayout->addWidget(calendar);
  // The out-parameters are filled only here, at the end, so they stay unchanged if construction
  // stops earlier.
  layout = leftLayout;
  return left;
}

void DayRowDelegateBase::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString title = opt.text;
  // initStyleOption copied the model's text and icon; clearing both makes drawControl paint only
  // background, selection and focus, and paintRow draws the saved title on top.
  opt.text.clear();
  opt.icon = QIcon();
  // Without a widget in the option, the application style draws.
  QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
  paintRow(painter, opt, index, title);
}

QString DayRangeText(const QDateTime& start, const QDateTime& end) {
  const QString format = QStringLiteral("MM-dd HH:mm");
  // No year: 09:00 to 10:30 on 5 March gives "03-05 09:00--03-05 10:30".
  return start.toString(format) + QStringLiteral("--") + end.toString(format);
}

bool OpenDayEntry(QWidget* owner, const schedule::ScheduleItem& item, const std::function<bool(qint64)>& editTask,
                  const std::function<bool(qint64, qint64, const QDateTime&, const QDateTime&)>& editOccurrence,
                  const std::function<bool(qint64)>& editContact) {
  // An item with no info opens nothing and counts as nothing saved.
  if (!item.info) return false;
  const schedule::EntryInfo info = *item.info;
  // For contacts, ownerId is the key passed to the contact editor.
  if (item.kind == schedule::ItemKind::Contact) return editContact && editContact(info.ownerId);
  if (info.repeating) {
    MessageRequest request;
    request.owner = owner;
    request.text = QString::fromUtf16(schedule::kOpenSeriesQuestion);
    request.caption = QStringLiteral("Velora");
    request.icon = MsgIcon::Question;
    request.buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    const auto answer = MessageGateway::show(request);
    // Yes opens the whole series; No opens this occurrence with its row id and times; Cancel, a
    // closed box or an unset editor returns false.
    if (answer == QMessageBox::Yes && editTask) return editTask(info.ownerId);
    if (answer == QMessageBox::No && editOccurrence)
      return editOccurrence(info.ownerId, info.rowId, info.start, info.end);
    return false;
  }
  // A non-repeating task goes straight to the task editor.
  return editTask && editTask(info.ownerId);
}

}  // namespace velora::ui
