/*
 * Keeps QCalendarWidget as the calendar the QDateEdit talks to, holding the selection and the
 * min/max range, but shows a MonthCalendar with its own navigation bar instead. follow() moves the
 * grid to selectedDate(); pick() carries a day chosen on the grid back into the selection and
 * emits clicked. following_ is raised around every grid change made by code, so pick() ignores the
 * dateChanged those changes raise.
 */
#include "ui/widgets/datepopup.h"

#include "ui/widgets/monthcalendar.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QTableView>
#include <QToolButton>

namespace velora::ui {

namespace {

// NoFocus keeps keyboard focus off the buttons, so arrow and Enter keys keep driving the day
// selection.
QToolButton* navButton(QWidget* parent, const QString& text, const QString& tip, const QString& name) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setToolTip(tip);
  b->setObjectName(name);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

DatePopupCalendar::DatePopupCalendar(QWidget* parent) : QCalendarWidget(parent) {
  setFirstDayOfWeek(Qt::Sunday);
  setNavigationBarVisible(false);
  // The stock grid stays as the keeper of the selection and range, unseen.
  if (auto* view = findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"))) view->hide();

  auto* body = new QWidget(this);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(2, 2, 2, 2);
  auto* lastYear = navButton(body, QStringLiteral("«"), QStringLiteral("上年"), QStringLiteral("lastYear"));
  auto* lastMonth = navButton(body, QStringLiteral("‹"), QStringLiteral("上月"), QStringLiteral("lastMonth"));
  auto* nextMonth = navButton(body, QStringLiteral("›"), QStringLiteral("下月"), QStringLiteral("nextMonth"));
  auto* nextYear = navButton(body, QStringLiteral("»"), QStringLiteral("下年"), QStringLiteral("nextYear"));
  title_ = new QLabel(body);
  title_->setObjectName(QStringLiteral("title"));
  title_->setAlignment(Qt::AlignCenter);
  bar->addWidget(lastYear);
  bar->addWidget(lastMonth);
  bar->addWidget(title_, 1);
  bar->addWidget(nextMonth);
  bar->addWidget(nextYear);

  grid_ = new MonthCalendar(body);
  grid_->setObjectName(QStringLiteral("grid"));
  grid_->setShowLunar(true);
  // Minimum 238 by 217 pixels.
  grid_->setMinimumSize(7 * 34, 25 + 6 * 32);

  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(bar);
  column->addWidget(grid_, 1);
  // layout() is QCalendarWidget's own layout, so the new body sits in the same frame as the hidden
  // stock view.
  layout()->addWidget(body);

  connect(lastYear, &QToolButton::clicked, this, [this] { turn(-12); });
  connect(lastMonth, &QToolButton::clicked, this, [this] { turn(-1); });
  connect(nextMonth, &QToolButton::clicked, this, [this] { turn(1); });
  connect(nextYear, &QToolButton::clicked, this, [this] { turn(12); });
  connect(this, &QCalendarWidget::selectionChanged, this, &DatePopupCalendar::follow);
  connect(grid_, &MonthCalendar::dateChanged, this, &DatePopupCalendar::pick);
  // Initial sync, which also gives the title its first text.
  follow();
}

QString DatePopupCalendar::title() const {
  return QStringLiteral("%1年%2月").arg(grid_->displayedYear()).arg(grid_->displayedMonth());
}

// 256 by 261 pixels; the minimum hint is the same, so the pop-up does not shrink below it.
QSize DatePopupCalendar::sizeHint() const { return QSize(7 * 36 + 4, 25 + 6 * 34 + 32); }
QSize DatePopupCalendar::minimumSizeHint() const { return sizeHint(); }

void DatePopupCalendar::showEvent(QShowEvent* event) {
  // Syncing before the base show makes the pop-up open on the edit's current date, not on the
  // month last browsed.
  follow();
  QCalendarWidget::showEvent(event);
  grid_->setFocus();
}

void DatePopupCalendar::follow() {
  following_ = true;
  const QDate date = selectedDate();
  if (date.isValid()) {
    // The grid is moved only when the month differs, so a date inside the shown month just changes
    // the selection.
    if (date.year() != grid_->displayedYear() || date.month() != grid_->displayedMonth()) grid_->goToDate(date);
    grid_->selectDate(date);
  }
  following_ = false;
  title_->setText(title());
}

void DatePopupCalendar::pick(const QDate& date) {
  // The title is refreshed even for code-made changes, so navigation shows the new month.
  title_->setText(title());
  if (following_) return;
  // A day outside the edit's range keeps the old date.
  if (date < minimumDate() || date > maximumDate()) {
    // Out of range: the grid returns to the still-selected date.
    follow();
    return;
  }
  setSelectedDate(date);
  emit clicked(date);  // the pop-up sets the edit's date and closes
}

void DatePopupCalendar::turn(int months) {
  following_ = true;
  // Turning pages can make the grid raise dateChanged; the flag stops that from counting as a
  // pick, so the edit's date stays.
  grid_->shiftMonth(months);
  following_ = false;
  title_->setText(title());
}

void DatePopupCalendar::keyPressEvent(QKeyEvent* event) {
  // Keys move from the grid's highlighted day, which can differ from selectedDate() until Enter or
  // a click.
  const QDate date = grid_->selectedDate();
  int step = 0;
  switch (event->key()) {
    case Qt::Key_Left: step = -1; break;
    case Qt::Key_Right: step = 1; break;
    case Qt::Key_Up: step = -7; break;
    case Qt::Key_Down: step = 7; break;
    case Qt::Key_PageUp: turn(-1); return;
    case Qt::Key_PageDown: turn(1); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Enter, Return and Space accept the grid's day only inside the edit's range; activated lets
      // the pop-up take it.
      if (date.isValid() && date >= minimumDate() && date <= maximumDate()) {
        setSelectedDate(date);
        emit activated(date);
      }
      return;
    default:
      QCalendarWidget::keyPressEvent(event);
      return;
  }
  following_ = true;
  // Example: Up on the 15th highlights the 8th; only the grid moves, and the flag keeps the pick
  // from reaching the edit.
  grid_->selectDate(date.addDays(step));
  following_ = false;
  title_->setText(title());
}

void UseProgramCalendar(QDateEdit* edit) {
  edit->setCalendarPopup(true);
  // The popup flag must be set before the calendar widget is handed over.
  edit->setCalendarWidget(new DatePopupCalendar(edit));
}

}  // namespace velora::ui
