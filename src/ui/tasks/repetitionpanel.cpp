/*
 * Builds the repetition page and keeps one reconciled RepeatRule in rule_. Every control feeds
 * controlsChanged(), which reads the controls with readControls(), runs the result through
 * ReconcileRepeatRange, stores it and writes every control back from it with showRule(). setRule()
 * brings a rule in from outside along the same path. showRule() raises updating_ while it writes,
 * so the control signals its own writes set off do not run the recomputation again. ruleChanged is
 * emitted from setRule() each time, and from controlsChanged() only when the reconciled rule
 * differs from the last one.
 */
#include "ui/tasks/repetitionpanel.h"

#include "ui/widgets/datepopup.h"
#include "ui/widgets/typeddatetime.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velora::ui {

using namespace velora::tasks;

namespace {

// Upper bound of the daily, weekly and monthly interval boxes; each of them starts from 1.
constexpr int kMaxInterval = 999;

QSpinBox* numberBox(QWidget* parent, int minimum, int maximum, const QString& name) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  box->setRange(minimum, maximum);
  box->setAlignment(Qt::AlignRight);
  box->setMinimumWidth(64);
  return box;
}

QDateEdit* dateBox(QWidget* parent, const QString& name) {
  auto* box = new QDateEdit(parent);
  box->setObjectName(name);
  box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  UseProgramCalendar(box);
  AcceptTypedDateTime(box);
  box->setDateRange(QDate(1900, 1, 1), QDate(2099, 12, 31));
  // Wide enough for a full date in the display format plus 40 pixels of room beyond the text.
  box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 40);
  return box;
}

QLabel* text(QWidget* parent, const QString& caption) { return new QLabel(caption, parent); }

// "每" N "天" and the like: one row of captions and boxes, left-aligned.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets) {
  auto* layout = new QHBoxLayout;
  for (QWidget* w : widgets) layout->addWidget(w);
  layout->addStretch(1);
  return layout;
}

}  // namespace

// Order matters: index i is month i + 1, the mapping readControls() and showRule() use for the
// yearly month list.
QStringList MonthNames() {
  return {QStringLiteral("一月"), QStringLiteral("二月"), QStringLiteral("三月"),  QStringLiteral("四月"),
          QStringLiteral("五月"), QStringLiteral("六月"), QStringLiteral("七月"),  QStringLiteral("八月"),
          QStringLiteral("九月"), QStringLiteral("十月"), QStringLiteral("十一月"), QStringLiteral("十二月")};
}

RepetitionPanel::RepetitionPanel(QWidget* parent) : QWidget(parent) {
  // --- 重复方式 ---
  kindGroup_ = new QGroupBox(QStringLiteral("重复方式"), this);
  kindGroup_->setObjectName(QStringLiteral("kindGroup"));
  kinds_ = new QButtonGroup(this);
  auto* kindColumn = new QVBoxLayout;
  const QStringList kindCaptions = {QStringLiteral("每天"), QStringLiteral("每周"), QStringLiteral("每月"),
                                    QStringLiteral("每年")};
  // Button ids are the kind values themselves, so checkedId() and button(kind) work with
  // RepeatRule::kind directly. Captions and stack pages are indexed by kind - 1, so the kinds must
  // run consecutively from kRepeatDaily, whose caption is at index 0.
  for (int kind = kRepeatDaily; kind <= kRepeatYearly; ++kind) {
    auto* b = new QRadioButton(kindCaptions.at(kind - 1), kindGroup_);
    b->setObjectName(QStringLiteral("kind%1").arg(kind));
    kinds_->addButton(b, kind);
    kindColumn->addWidget(b);
  }
  kindColumn->addStretch(1);

  // Pages are added in kind order, so page kind - 1 belongs to each kind; showRule() selects the
  // page that way.
  panels_ = new QStackedWidget(kindGroup_);
  panels_->addWidget(buildDaily());
  panels_->addWidget(buildWeekly());
  panels_->addWidget(buildMonthly());
  panels_->addWidget(buildYearly());

  auto* line = new QFrame(kindGroup_);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  auto* kindLayout = new QHBoxLayout(kindGroup_);
  kindLayout->addLayout(kindColumn);
  kindLayout->addWidget(line);
  kindLayout->addWidget(panels_, 1);

  // --- 重复范围 ---
  rangeGroup_ = new QGroupBox(QStringLiteral("重复范围"), this);
  rangeGroup_->setObjectName(QStringLiteral("rangeGroup"));
  start_ = dateBox(rangeGroup_, QStringLiteral("repeatStart"));
  byCount_ = new QRadioButton(QStringLiteral("重复"), rangeGroup_);
  byCount_->setObjectName(QStringLiteral("byCount"));
  count_ = numberBox(rangeGroup_, 1, kMaxRepeatCount, QStringLiteral("count"));
  byEndDate_ = new QRadioButton(QStringLiteral("重复截止日期"), rangeGroup_);
  byEndDate_->setObjectName(QStringLiteral("byEndDate"));
  end_ = dateBox(rangeGroup_, QStringLiteral("repeatEnd"));
  // Puts the two range buttons in one exclusive group, so checking one unchecks the other.
  auto* rangeButtons = new QButtonGroup(this);
  rangeButtons->addButton(byCount_);
  rangeButtons->addButton(byEndDate_);

  auto* range = new QGridLayout(rangeGroup_);
  range->addWidget(text(rangeGroup_, QStringLiteral("重复开始日期")), 0, 0);
  range->addWidget(start_, 0, 1);
  range->addWidget(byCount_, 1, 0);
  range->addLayout(row({count_, text(rangeGroup_, QStringLiteral("次"))}), 1, 1);
  range->addWidget(byEndDate_, 2, 0);
  range->addWidget(end_, 2, 1);
  range->setColumnStretch(2, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(kindGroup_);
  layout->addWidget(rangeGroup_);
  layout->addStretch(1);

  // Every control feeds the same recomputation.
  connect(kinds_, &QButtonGroup::idClicked, this, [this](int) { controlsChanged(); });
  for (QSpinBox* box : {dailyInterval_, weeklyInterval_, monthlyDay_, monthlyInterval_, yearlyDay_, count_})
    connect(box, &QSpinBox::valueChanged, this, [this](int) { controlsChanged(); });
  for (QCheckBox* box : weekdays_) connect(box, &QCheckBox::toggled, this, [this](bool) { controlsChanged(); });
  for (QRadioButton* b : {monthlyOnDay_, monthlyLastDay_, yearlyOnDay_, yearlyLastDay_, byCount_, byEndDate_})
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on) controlsChanged();
    });
  connect(yearlyMonth_, &QComboBox::currentIndexChanged, this, [this](int) { controlsChanged(); });
  for (QDateEdit* box : {start_, end_}) connect(box, &QDateEdit::dateChanged, this, [this] { controlsChanged(); });

  // The starting rule is daily from today, with the end ten days on and the day and month taken
  // from today. For example, a start on day 5 of month 3 gives day 5 and month 3. Its ruleChanged
  // emit happens inside the constructor, before any owner can connect.
  RepeatRule initial;
  initial.kind = kRepeatDaily;
  initial.start = QDate::currentDate();
  initial.end = initial.start.addDays(10);
  initial.day = initial.start.day();
  initial.month = initial.start.month();
  setRule(initial);
}

QWidget* RepetitionPanel::buildDaily() {
  auto* page = new QWidget(panels_);
  dailyInterval_ = numberBox(page, 1, kMaxInterval, QStringLiteral("dailyInterval"));
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(row({text(page, QStringLiteral("每")), dailyInterval_, text(page, QStringLiteral("天"))}));
  layout->addStretch(1);
  return page;
}

QWidget* RepetitionPanel::buildWeekly() {
  auto* page = new QWidget(panels_);
  weeklyInterval_ = numberBox(page, 1, kMaxInterval, QStringLiteral("weeklyInterval"));
  const QStringList names = {QStringLiteral("星期一"), QStringLiteral("星期二"), QStringLiteral("星期三"),
                             QStringLiteral("星期四"), QStringLiteral("星期五"), QStringLiteral("星期六"),
                             QStringLiteral("星期七")};
  auto* days = new QGridLayout;
  for (int i = 0; i < 7; ++i) {
    // Seven boxes are placed four to a row: i / 4 gives the row and i % 4 the column, so 星期五 (i =
    // 4) starts the second row.
    weekdays_[size_t(i)] = new QCheckBox(names.at(i), page);
    weekdays_[size_t(i)]->setObjectName(QStringLiteral("weekday%1").arg(i + 1));
    days->addWidget(weekdays_[size_t(i)], i / 4, i % 4);
  }
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(row({text(page, QStringLiteral("每")), weeklyInterval_, text(page, QStringLiteral("周"))}));
  layout->addLayout(days);
  layout->addStretch(1);
  return page;
}

QWidget* RepetitionPanel::buildMonthly() {
  auto* page = new QWidget(panels_);
  monthlyOnDay_ = new QRadioButton(QStringLiteral("天"), page);
  monthlyOnDay_->setObjectName(QStringLiteral("monthlyOnDay"));
  monthlyLastDay_ = new QRadioButton(QStringLiteral("月最后一天"), page);
  monthlyLastDay_->setObjectName(QStringLiteral("monthlyLastDay"));
  // Day 1 to 31, the same range that setRule() and showRule() clamp the rule's day to.
  monthlyDay_ = numberBox(page, 1, 31, QStringLiteral("monthlyDay"));
  monthlyInterval_ = numberBox(page, 1, kMaxInterval, QStringLiteral("monthlyInterval"));
  auto* group = new QButtonGroup(page);
  group->addButton(monthlyOnDay_);
  group->addButton(monthlyLastDay_);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(row({monthlyOnDay_, monthlyDay_, text(page, QStringLiteral("号"))}));
  layout->addLayout(row({monthlyLastDay_}));
  layout->addLayout(row({text(page, QStringLiteral("每")), monthlyInterval_, text(page, QStringLiteral("个月"))}));
  layout->addStretch(1);
  return page;
}

QWidget* RepetitionPanel::buildYearly() {
  auto* page = new QWidget(panels_);
  yearlyMonth_ = new QComboBox(page);
  yearlyMonth_->setObjectName(QStringLiteral("yearlyMonth"));
  yearlyMonth_->addItems(MonthNames());
  yearlyOnDay_ = new QRadioButton(QStringLiteral("天"), page);
  yearlyOnDay_->setObjectName(QStringLiteral("yearlyOnDay"));
  yearlyLastDay_ = new QRadioButton(QStringLiteral("月最后一天"), page);
  yearlyLastDay_->setObjectName(QStringLiteral("yearlyLastDay"));
  yearlyDay_ = numberBox(page, 1, 31, QStringLiteral("yearlyDay"));
  auto* group = new QButtonGroup(page);
  group->addButton(yearlyOnDay_);
  group->addButton(yearlyLastDay_);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(row({yearlyMonth_}));
  layout->addLayout(row({yearlyOnDay_, yearlyDay_, text(page, QStringLiteral("号"))}));
  layout->addLayout(row({yearlyLastDay_}));
  layout->addStretch(1);
  return page;
}

QRadioButton* RepetitionPanel::kindButton(int kind) const {
  // Null when kind is not one of the kind button ids.
  return qobject_cast<QRadioButton*>(kinds_->button(kind));
}

void RepetitionPanel::setRule(const RepeatRule& rule) {
  RepeatRule r = rule;
  // An out-of-range kind falls back to daily and an invalid start to today before reconciling, so
  // showRule() can index the kind button and the stack page by kind.
  if (r.kind < kRepeatDaily || r.kind > kRepeatYearly) r.kind = kRepeatDaily;
  if (!r.start.isValid()) r.start = QDate::currentDate();
  rule_ = ReconcileRepeatRange(r);
  // Intervals and days are kept per panel; a loaded rule fills all of them alike.
  {
    // Blocked because these writes would otherwise run controlsChanged() before rule_ is shown,
    // reading a half-filled form; updating_ is not yet set here.
    const QSignalBlocker b1(dailyInterval_), b2(weeklyInterval_), b3(monthlyInterval_), b4(monthlyDay_),
        b5(yearlyDay_);
    dailyInterval_->setValue(rule_.interval);
    weeklyInterval_->setValue(rule_.interval);
    monthlyInterval_->setValue(rule_.interval);
    // The day is clamped into the boxes' range; rule_ itself keeps its value until a control
    // changes.
    monthlyDay_->setValue(std::clamp(rule_.day, 1, 31));
    yearlyDay_->setValue(std::clamp(rule_.day, 1, 31));
  }
  showRule();
  // Emitted even when the rule equals the previous one, unlike in controlsChanged().
  emit ruleChanged(rule_);
}

RepeatRule RepetitionPanel::readControls() const {
  // Starts from rule_, so fields the chosen kind does not show keep their last values; for
  // example, the weekdays survive while monthly is chosen.
  RepeatRule r = rule_;
  // checkedId() gives -1 when no kind button is checked, which reads as daily.
  r.kind = kinds_->checkedId() < 0 ? kRepeatDaily : kinds_->checkedId();
  switch (r.kind) {
    case kRepeatDaily:
      r.interval = dailyInterval_->value();
      break;
    case kRepeatWeekly:
      r.interval = weeklyInterval_->value();
      for (int i = 0; i < 7; ++i) r.weekdays[size_t(i)] = weekdays_[size_t(i)]->isChecked();
      break;
    case kRepeatMonthly:
      r.interval = monthlyInterval_->value();
      r.lastDayOfMonth = monthlyLastDay_->isChecked();
      r.day = monthlyDay_->value();
      break;
    // The yearly page has no interval box, so a yearly rule keeps rule_'s interval.
    case kRepeatYearly:
      r.lastDayOfMonth = yearlyLastDay_->isChecked();
      r.day = yearlyDay_->value();
      r.month = yearlyMonth_->currentIndex() + 1;
      break;
    default:
      break;
  }
  // The range fields are read whatever the kind.
  r.start = start_->date();
  r.end = end_->date();
  r.count = count_->value();
  r.byEndDate = byEndDate_->isChecked();
  return r;
}

void RepetitionPanel::showRule() {
  // Held for the whole write-back: the writes below fire valueChanged, toggled and the like, and
  // controlsChanged() returns early while this is true.
  updating_ = true;
  const QSignalBlocker blockKinds(kinds_);
  // rule_.kind must be a kind button id here, or button() gives null; setRule() enforces this on
  // the way in.
  kinds_->button(rule_.kind)->setChecked(true);
  panels_->setCurrentIndex(rule_.kind - 1);

  // Writes only on a real difference, so boxes that already hold the value send no signal.
  auto setSpin = [](QSpinBox* box, int value) {
    if (box->value() != value) box->setValue(value);
  };
  auto setCheck = [](QAbstractButton* b, bool on) {
    if (b->isChecked() != on) b->setChecked(on);
  };
  // Only the shown kind's interval and day boxes are written back; the others keep what setRule()
  // or the user put in them.
  switch (rule_.kind) {
    case kRepeatDaily:
      setSpin(dailyInterval_, rule_.interval);
      break;
    case kRepeatWeekly:
      setSpin(weeklyInterval_, rule_.interval);
      break;
    case kRepeatMonthly:
      setSpin(monthlyInterval_, rule_.interval);
      setSpin(monthlyDay_, std::clamp(rule_.day, 1, 31));
      break;
    case kRepeatYearly:
      setSpin(yearlyDay_, std::clamp(rule_.day, 1, 31));
      break;
    default:
      break;
  }
  // Weekday ticks are written back whatever the kind.
  for (int i = 0; i < 7; ++i) setCheck(weekdays_[size_t(i)], rule_.weekdays[size_t(i)]);
  // The monthly and yearly panels share the last-day choice and the month.
  setCheck(rule_.lastDayOfMonth ? monthlyLastDay_ : monthlyOnDay_, true);
  setCheck(rule_.lastDayOfMonth ? yearlyLastDay_ : yearlyOnDay_, true);
  // Compares the raw month but sets a clamped one, so a month of 0 or 13 shows 一月 or 十二月.
  if (yearlyMonth_->currentIndex() != rule_.month - 1) yearlyMonth_->setCurrentIndex(std::clamp(rule_.month, 1, 12) - 1);

  if (start_->date() != rule_.start) start_->setDate(rule_.start);
  if (end_->date() != rule_.end) end_->setDate(rule_.end);
  setSpin(count_, rule_.count);
  setCheck(rule_.byEndDate ? byEndDate_ : byCount_, true);
  // Only the box of the chosen end can be edited: the count box for an end after a count, the date
  // box for an end at a date.
  count_->setEnabled(!rule_.byEndDate);
  end_->setEnabled(rule_.byEndDate);
  updating_ = false;
}

void RepetitionPanel::controlsChanged() {
  // Skips signals caused by showRule()'s own writes.
  if (updating_) return;
  // The reconciled rule, not the raw controls, becomes rule_ and is shown back. A control can
  // therefore change under the user, for example an end date moved to agree with a changed count.
  const RepeatRule next = ReconcileRepeatRange(readControls());
  // Compared before rule_ is replaced, so ruleChanged reports only real changes.
  const bool changed = !(next == rule_);
  rule_ = next;
  showRule();
  if (changed) emit ruleChanged(rule_);
}

}  // namespace velora::ui
