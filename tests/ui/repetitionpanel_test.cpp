// The repetition page: the controls keep count and end date in step as the user changes them, the
// count and end-date boxes follow the chosen way of ending, and a rule goes in and out unchanged.

#include "tasks/repetition.h"
#include "ui/tasks/repetitionpanel.h"
#include "ui_test_runner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include "test_text.h"

using namespace velora;
using namespace velora::tasks;
using namespace velora::ui;

namespace {


RepeatRule daily(int interval, const char* start, int count) {
  RepeatRule r;
  r.kind = kRepeatDaily;
  r.interval = interval;
  r.start = D(start);
  r.end = r.start;
  r.count = count;
  return r;
}

}  // namespace

class RepetitionPanelTest : public QObject {
  Q_OBJECT

 private slots:
  // Changing the count moves the end date; switching to the end date and moving it recounts.
  void countAndEndDateFollowEachOther() {
    RepetitionPanel panel;
    panel.setRule(daily(2, "2024-03-01", 10));
    QCOMPARE(panel.endDate()->date(), D("2024-03-19"));

    panel.count()->setValue(5);
    QCOMPARE(panel.endDate()->date(), D("2024-03-09"));
    QCOMPARE(panel.rule().end, D("2024-03-09"));

    panel.byEndDate()->click();
    panel.endDate()->setDate(D("2024-03-10"));
    // Rows fall on 1, 3, 5, 7 and 9 March: the count says five.
    QCOMPARE(panel.count()->value(), 5);
    QCOMPARE(panel.rule().count, 5);
    QVERIFY(panel.rule().byEndDate);

    // A new interval recounts against the same end.
    panel.dailyInterval()->setValue(3);
    QCOMPARE(panel.count()->value(), 4);  // 1, 4, 7, 10 March
  }

  void onlyTheChosenEndingCanBeEdited() {
    RepetitionPanel panel;
    panel.setRule(daily(1, "2024-03-01", 10));
    QVERIFY(panel.count()->isEnabled());
    QVERIFY(!panel.endDate()->isEnabled());
    panel.byEndDate()->click();
    QVERIFY(!panel.count()->isEnabled());
    QVERIFY(panel.endDate()->isEnabled());
    panel.byCount()->click();
    QVERIFY(panel.count()->isEnabled());
    QVERIFY(!panel.endDate()->isEnabled());
  }

  void anEndBeforeTheStartBecomesTheStart() {
    RepetitionPanel panel;
    RepeatRule r = daily(1, "2024-03-10", 3);
    r.byEndDate = true;
    panel.setRule(r);
    panel.endDate()->setDate(D("2024-03-02"));
    QCOMPARE(panel.endDate()->date(), D("2024-03-10"));
    QCOMPARE(panel.count()->value(), 1);

    // Moving the start past the end drags the end along.
    panel.startDate()->setDate(D("2024-04-01"));
    QCOMPARE(panel.endDate()->date(), D("2024-04-01"));
  }

  void weeklyWithoutAWeekdayTicksTheStartsOwn() {
    RepetitionPanel panel;
    panel.setRule(daily(1, "2024-03-06", 3));  // a Wednesday
    panel.kindButton(kRepeatWeekly)->click();
    for (int d = 1; d <= 7; ++d)
      if (panel.weekdayBox(d)->isChecked()) panel.weekdayBox(d)->click();
    QVERIFY(panel.weekdayBox(3)->isChecked());
    QCOMPARE(panel.rule().weekdays, (std::array<bool, 7>{false, false, true, false, false, false, false}));

    // Monday added, every 2 weeks, four times: 6 Mar (We), 11 Mar (Mo), 20 Mar (We), 25 Mar (Mo).
    panel.weekdayBox(1)->click();
    panel.weeklyInterval()->setValue(2);
    panel.count()->setValue(4);
    QCOMPARE(panel.endDate()->date(), D("2024-03-25"));
    QCOMPARE(FormatDayStr(panel.rule()), QStringLiteral("2,1,0,1,0,0,0,0"));
  }

  void aMonthlyDayPast28SwitchesToTheLastDay() {
    RepetitionPanel panel;
    RepeatRule r = daily(1, "2024-01-15", 3);
    r.kind = kRepeatMonthly;
    r.day = 15;
    panel.setRule(r);
    QVERIFY(panel.monthlyOnDay()->isChecked());
    QCOMPARE(panel.endDate()->date(), D("2024-03-15"));

    panel.monthlyDay()->setValue(31);
    QVERIFY(panel.monthlyLastDay()->isChecked());
    QVERIFY(panel.rule().lastDayOfMonth);
    QCOMPARE(panel.endDate()->date(), D("2024-03-31"));

    // The yearly panel shares the choice.
    panel.kindButton(kRepeatYearly)->click();
    QVERIFY(panel.yearlyLastDay()->isChecked());
  }

  void yearlyCountSetsTheEndDate() {
    RepetitionPanel panel;
    RepeatRule r = daily(1, "2008-06-01", 3);
    r.kind = kRepeatYearly;
    r.month = 3;
    r.day = 15;
    panel.setRule(r);
    QCOMPARE(panel.yearlyMonth()->currentText(), QStringLiteral("三月"));
    QCOMPARE(panel.endDate()->date(), D("2011-03-15"));
    panel.yearlyMonth()->setCurrentIndex(6);  // 七月: the first date is 15 July 2008
    QCOMPARE(panel.endDate()->date(), D("2010-07-15"));
    QCOMPARE(FormatDayStr(panel.rule()), QStringLiteral("1,6,15"));
  }

  void aRuleGoesInAndComesOutAsTheCoreReconcilesIt_data() {
    QTest::addColumn<QString>("dayStr");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("byEndDate");
    QTest::newRow("daily") << QStringLiteral("3") << int(kRepeatDaily) << false;
    QTest::newRow("weekly") << QStringLiteral("2,1,0,0,1,0,0,0") << int(kRepeatWeekly) << true;
    QTest::newRow("monthly day") << QStringLiteral("1,12,2") << int(kRepeatMonthly) << false;
    QTest::newRow("monthly last") << QStringLiteral("0,12,3") << int(kRepeatMonthly) << true;
    QTest::newRow("yearly day") << QStringLiteral("1,1,20") << int(kRepeatYearly) << false;
    QTest::newRow("yearly last") << QStringLiteral("0,1,20") << int(kRepeatYearly) << false;
  }
  void aRuleGoesInAndComesOutAsTheCoreReconcilesIt() {
    QFETCH(QString, dayStr);
    QFETCH(int, kind);
    QFETCH(bool, byEndDate);
    RepeatRule r;
    r.kind = kind;
    r.start = D("2024-02-10");
    r.end = D("2024-09-30");
    r.count = 6;
    r.byEndDate = byEndDate;
    ParseDayStr(kind, dayStr, r);

    RepetitionPanel panel;
    QSignalSpy changed(&panel, &RepetitionPanel::ruleChanged);
    panel.setRule(r);
    QCOMPARE(changed.count(), 1);
    const RepeatRule expected = ReconcileRepeatRange(r);
    QVERIFY(panel.rule() == expected);
    QCOMPARE(FormatDayStr(panel.rule()), dayStr);
    QVERIFY(panel.kindButton(kind)->isChecked());
    QCOMPARE(panel.count()->value(), expected.count);
    QCOMPARE(panel.endDate()->date(), expected.end);
    QCOMPARE(panel.startDate()->date(), expected.start);
  }

  // "重复 0 次" would still save the first row: the count box and the rule never go below one.
  void theCountIsAtLeastOne() {
    RepetitionPanel panel;
    panel.setRule(daily(1, "2024-03-05", 0));  // a stored row with cfnum 0
    QCOMPARE(panel.count()->value(), 1);
    QCOMPARE(panel.rule().count, 1);
    QCOMPARE(RepeatDates(panel.rule()).size(), 1);

    panel.count()->setValue(3);
    panel.count()->setFocus();
    panel.count()->selectAll();
    QTest::keyClicks(panel.count(), QStringLiteral("0"));
    QTest::keyClick(panel.count(), Qt::Key_Enter);
    QVERIFY(panel.count()->value() >= 1);
    QVERIFY(panel.rule().count >= 1);
    QCOMPARE(panel.rule().count, panel.count()->value());
  }

  void changesAreAnnouncedOnce() {
    RepetitionPanel panel;
    panel.setRule(daily(1, "2024-03-01", 10));
    QSignalSpy changed(&panel, &RepetitionPanel::ruleChanged);
    panel.count()->setValue(4);
    QCOMPARE(changed.count(), 1);
    const auto rule = changed.first().first().value<RepeatRule>();
    QCOMPARE(rule.end, D("2024-03-04"));
  }
};

VELORA_QTEST_MAIN(RepetitionPanelTest)
#include "repetitionpanel_test.moc"
