/*
 * Builds the "提醒设置" dialog: one tab holding the "提醒" checkbox, a time edit, a text field and a
 * RepetitionPanel. rule() gathers the widgets into a ContactReminderRule, and setRule writes one
 * back before running updateShown, which shows or hides everything below the checkbox. The
 * constructor seeds the widgets with FirstOpenReminderRule at now(). loadRule merges a stored rule
 * onto the values shown now through LoadReminderRule. The injectable clock lets now() be fixed;
 * without it the system time is used.
 */
#include "ui/schedule/contactreminderdialog.h"

#include "ui/shell/dialogsupport.h"
#include "ui/tasks/repetitionpanel.h"
#include "ui/widgets/typeddatetime.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velora::ui {

using namespace velora::schedule;

ContactReminderDialog::ContactReminderDialog(QWidget* parent, Clock clock) : QDialog(parent), clock_(std::move(clock)) {
  setWindowTitle(QStringLiteral("提醒设置"));
  setObjectName(QStringLiteral("contactReminderDialog"));
  MakeSmallDialog(this);

  pages_ = new QTabWidget(this);
  auto* page = new QWidget(pages_);
  page->setObjectName(QStringLiteral("contactReminderPage"));
  pages_->addTab(page, QStringLiteral("人脉联系提醒"));

  remind_ = new QCheckBox(QStringLiteral("提醒"), page);
  remind_->setObjectName(QStringLiteral("remind"));
  timeLabel_ = new QLabel(QStringLiteral("提醒时间:"), page);
  time_ = new QTimeEdit(page);
  time_->setObjectName(QStringLiteral("remindTime"));
  time_->setDisplayFormat(QStringLiteral("HH:mm"));
  // Lets a time typed by hand be taken, within the HH:mm format set just above.
  AcceptTypedDateTime(time_);
  // Makes the label's mnemonic focus the time edit; the text label below is linked the same way.
  timeLabel_->setBuddy(time_);
  textLabel_ = new QLabel(QStringLiteral("提醒信息:"), page);
  text_ = new QLineEdit(page);
  text_->setObjectName(QStringLiteral("remindText"));
  text_->setMinimumWidth(260);
  textLabel_->setBuddy(text_);
  repetition_ = new RepetitionPanel(page);
  repetition_->setObjectName(QStringLiteral("repetition"));

  auto* fields = new QGridLayout;
  fields->addWidget(remind_, 0, 0, 1, 2);
  fields->addWidget(timeLabel_, 1, 0);
  fields->addWidget(time_, 1, 1, Qt::AlignLeft);
  fields->addWidget(textLabel_, 2, 0);
  fields->addWidget(text_, 2, 1);
  fields->setColumnStretch(1, 1);
  auto* pageLayout = new QVBoxLayout(page);
  pageLayout->addLayout(fields);
  pageLayout->addWidget(repetition_);
  pageLayout->addStretch(1);

  ok_ = MakeDialogButton(QStringLiteral("确定"), "ok", this);
  ok_->setDefault(true);
  cancel_ = MakeDialogButton(QStringLiteral("取消"), "cancel", this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(ButtonRow({ok_, cancel_}));

  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  // Ticking or unticking the box is enough to show or hide the fields.
  connect(remind_, &QCheckBox::toggled, this, [this] { updateShown(); });

  // Runs last, after the widgets exist, so updateShown also sets the first visibility.
  setRule(FirstOpenReminderRule(now()));
}

QDateTime ContactReminderDialog::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

void ContactReminderDialog::loadRule(const StoredReminderRule& stored, const QString& contactName) {
  // The current rule() is passed in as the base that the stored values are laid over.
  setRule(LoadReminderRule(stored, contactName, now(), rule()));
}

ContactReminderRule ContactReminderDialog::rule() const {
  ContactReminderRule r;
  r.enabled = remind_->isChecked();
  const QTime t = time_->time();
  // Seconds and milliseconds are dropped, so 09:30:45 becomes 09:30, matching the HH:mm display.
  r.timeOfDay = QTime(t.hour(), t.minute());
  r.text = text_->text();
  r.repeat = repetition_->rule();
  return r;
}

void ContactReminderDialog::setRule(const ContactReminderRule& rule) {
  remind_->setChecked(rule.enabled);
  // An invalid time of day falls back to kDefaultReminderHour o'clock.
  time_->setTime(rule.timeOfDay.isValid() ? rule.timeOfDay : QTime(kDefaultReminderHour, 0));
  text_->setText(rule.text);
  repetition_->setRule(rule.repeat);
  updateShown();
}

// Ticking "提醒" shows the time, the text and the repetition; unticking hides them.
void ContactReminderDialog::updateShown() {
  const bool on = remind_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(timeLabel_), static_cast<QWidget*>(time_),
                     static_cast<QWidget*>(textLabel_), static_cast<QWidget*>(text_),
                     static_cast<QWidget*>(repetition_)})
    w->setVisible(on);
}

void ContactReminderDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Centring runs after the base class has handled the show.
  CentreOnScreen(this);
}

}  // namespace velora::ui
