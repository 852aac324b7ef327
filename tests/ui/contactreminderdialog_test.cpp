// "提醒设置": the first-open state, ticking "提醒" to show the rule, and the rule read back being the
// one on show (also after loading it into another window).

#include "schedule/contactreminders.h"
#include "ui/schedule/contactreminderdialog.h"
#include "ui/tasks/repetitionpanel.h"
#include "ui_test_runner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include "test_text.h"

using namespace velora;
using namespace velora::schedule;
using namespace velora::tasks;
using namespace velora::ui;

namespace {


// The defaults checked below match this instant. Weekday box 2 is the ticked one, month index 2 is
// March (indexes start at 0), the monthly day is 5, and the start date is 2024-03-05.
const QDateTime kNow(QDate(2024, 3, 5), QTime(16, 40));  // a Tuesday
// Every dialog built with this clock sees the same moment, so the expected dates do not depend on
// when the test runs.
ContactReminderDialog::Clock fixedClock() {
  return [] { return kNow; };
}

}  // namespace

class ContactReminderDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // The window's title, on-top flag, single tab and button captions are checked before any rule is
  // loaded.
  void firstOpenShowsTheDefaultsOnceTicked() {
    ContactReminderDialog dialog(nullptr, fixedClock());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("提醒设置"));
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    auto* pages = dialog.findChild<QTabWidget*>();
    QVERIFY(pages);
    QCOMPARE(pages->count(), 1);
    QCOMPARE(pages->tabText(0), QStringLiteral("人脉联系提醒"));
    QCOMPARE(dialog.okButton()->text(), QStringLiteral("确定"));
    QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("取消"));

    // A new contact: nothing ticked, nothing but the tick on show.
    dialog.loadRule(StoredReminderRule{}, QStringLiteral("张三"));
    // Loading a default-constructed rule leaves the tick off, and the time, text and repetition
    // fields stay hidden.
    QVERIFY(!dialog.remindBox()->isChecked());
    QVERIFY(dialog.timeEdit()->isHidden());
    QVERIFY(dialog.textEdit()->isHidden());
    QVERIFY(dialog.repetition()->isHidden());
    // While unticked, readRule gives kRepeatNone with an empty dayStr, so an unticked dialog reads
    // back as no repetition.
    QCOMPARE(dialog.readRule().kind, int(kRepeatNone));
    QVERIFY(dialog.readRule().dayStr.isEmpty());

    // Ticking shows the fields with their defaults: 11:00, and a text built from the contact name
    // passed to loadRule.
    dialog.remindBox()->click();
    QVERIFY(!dialog.timeEdit()->isHidden());
    QVERIFY(!dialog.textEdit()->isHidden());
    QVERIFY(!dialog.repetition()->isHidden());
    QCOMPARE(dialog.timeEdit()->time(), QTime(11, 0));
    QCOMPARE(dialog.textEdit()->text(), QStringLiteral("请联系:张三"));
    RepetitionPanel* p = dialog.repetition();
    QVERIFY(p->kindButton(kRepeatDaily)->isChecked());
    QCOMPARE(p->dailyInterval()->value(), 1);
    // Only box 2 is ticked, which is kNow's weekday.
    for (int day = 1; day <= 7; ++day) QCOMPARE(p->weekdayBox(day)->isChecked(), day == 2);
    QCOMPARE(p->yearlyMonth()->currentIndex(), 2);
    QCOMPARE(p->monthlyDay()->value(), 5);
    QVERIFY(p->byCount()->isChecked());
    // Ending after 10 daily occurrences from 5 March gives an end date of 14 March, that is, 5
    // plus 9 days.
    QCOMPARE(p->count()->value(), 10);
    QCOMPARE(p->startDate()->date(), D("2024-03-05"));
    QCOMPARE(p->endDate()->date(), D("2024-03-14"));

    const StoredReminderRule read = dialog.readRule();
    QCOMPARE(read.kind, int(kRepeatDaily));
    QCOMPARE(read.dayStr, QStringLiteral("1"));
    QCOMPARE(read.count, 10);
    // The start joins the start date with the alarm time, 11:00. The end keeps midnight.
    QCOMPARE(read.start, QDateTime(D("2024-03-05"), QTime(11, 0)));
    QCOMPARE(read.end, QDateTime(D("2024-03-14"), QTime(0, 0)));
    QCOMPARE(read.alarmTime.time(), QTime(11, 0));
    QCOMPARE(read.text, QStringLiteral("请联系:张三"));

    // Unticking hides the panel again.
    dialog.remindBox()->click();
    QVERIFY(dialog.repetition()->isHidden());
  }

  void theRuleReadBackIsTheOneOnShow() {
    ContactReminderDialog dialog(nullptr, fixedClock());
    dialog.loadRule(StoredReminderRule{}, QStringLiteral("李四"));
    dialog.remindBox()->click();
    dialog.timeEdit()->setTime(QTime(8, 15));
    dialog.textEdit()->setText(QStringLiteral("给李四回电话"));
    RepetitionPanel* p = dialog.repetition();
    // The rule is switched to weekly every 2 weeks. Tuesday is already ticked from kNow, and
    // Thursday is added.
    p->kindButton(kRepeatWeekly)->click();
    p->weeklyInterval()->setValue(2);
    p->weekdayBox(4)->setChecked(true);  // 星期四 besides today's 星期二
    p->count()->setValue(3);

    const StoredReminderRule read = dialog.readRule();
    QCOMPARE(read.kind, int(kRepeatWeekly));
    // dayStr is the interval 2 followed by seven flags, where the second and fourth flags (Tuesday
    // and Thursday) are set.
    QCOMPARE(read.dayStr, QStringLiteral("2,0,1,0,1,0,0,0"));
    QCOMPARE(read.count, 3);
    QCOMPARE(read.start, QDateTime(D("2024-03-05"), QTime(8, 15)));
    QCOMPARE(read.end, QDateTime(p->endDate()->date(), QTime(0, 0)));
    // With three occurrences and a two-week interval, the dates are Tue 5, Thu 7, then Tue 19. The
    // week of the 12th is skipped, and the last date becomes the end date.
    QCOMPARE(p->endDate()->date(), D("2024-03-19"));  // Tue 5, Thu 7, Tue 19
    QCOMPARE(read.text, QStringLiteral("给李四回电话"));
    // The expected order lists both Tuesdays before the Thursday, not calendar order.
    QCOMPARE(ContactReminderDates(dialog.rule()),
             (QList<QDate>{D("2024-03-05"), D("2024-03-19"), D("2024-03-07")}));

    // Stored and loaded into a window that showed something else, it shows the same again.
    ContactReminderDialog other(nullptr, fixedClock());
    // The second window is first set to yearly, so loadRule has to replace what it already shows.
    other.remindBox()->click();
    other.repetition()->kindButton(kRepeatYearly)->click();
    other.loadRule(read, QStringLiteral("李四"));
    // After the load, both the held rule and the rule read from the fields match the first dialog.
    QCOMPARE(other.rule(), dialog.rule());
    QCOMPARE(other.readRule(), read);
    QVERIFY(other.repetition()->kindButton(kRepeatWeekly)->isChecked());
    QCOMPARE(other.timeEdit()->time(), QTime(8, 15));
  }

  // The window is shown and exposed before each click, and result() is checked after each one. The
  // second show() reopens it so that cancel has something to reject.
  void okAndCancelCloseTheWindow() {
    ContactReminderDialog dialog(nullptr, fixedClock());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.okButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    dialog.show();
    dialog.cancelButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }
};

VELORA_QTEST_MAIN(ContactReminderDialogTest)
#include "contactreminderdialog_test.moc"
