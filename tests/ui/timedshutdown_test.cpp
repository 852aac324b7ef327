// The timed-shutdown window: the matching second, asking first, the timer rules and hiding.

#include "platform/fake/fakeplatform.h"
#include "ui/tasks/timedshutdownwindow.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>

#include <memory>

using namespace velora;
using namespace velora::ui;

namespace {

// Builds a local date-time in March 2024 on the given day. The tests use day 1 for creation, day 2
// for "the next day" and day 28 for a day far from creation, so only the time of day should decide
// a match.
QDateTime at(int day, int h, int m, int s, int ms = 0) { return QDateTime(QDate(2024, 3, day), QTime(h, m, s, ms)); }

}  // namespace

// Each test builds a new window with create. It then drives the window in one of two ways: by
// calling tick with explicit times, or by moving now_ while the window's own timer runs (the QTRY
// and qWait cases).
class TimedShutdownTest : public QObject {
  Q_OBJECT

 private:
  // The window's power backend in these tests. actions records each action it was asked for. A
  // non-empty failure makes the action refused, and refusedActionIsReported expects that same text
  // to come back as a warning.
  FakePower power_;
  // The window's clock. create hands it a lambda returning this field, so assigning now_ moves
  // time for the window's real timer without any sleeping until a wall-clock second.
  QDateTime now_;
  // Held by unique_ptr so cleanup can destroy the window before the answerer that captures this
  // test object is removed.
  std::unique_ptr<TimedShutdownWindow> window_;
  // The reply the installed answerer gives to every question. init resets it to Yes, and tests
  // switch it to No to refuse.
  QMessageBox::StandardButton answer_ = QMessageBox::Yes;

  // now_ is set before construction because the window reads the clock then. In startsAsCreated,
  // created at 21:00:05.300, the chosen time reads "21:00:05".
  void create(const QDateTime& createdAt) {
    now_ = createdAt;
    window_ = std::make_unique<TimedShutdownWindow>(power_, nullptr, [this] { return now_; });
  }
  template <typename T>
  T* child(const char* name) {
    // Looks the control up by object name, so renaming a control's objectName breaks these
    // lookups.
    T* w = window_->findChild<T*>(QLatin1String(name));
    // Aborts the run with the missing name instead of returning null to a test that would
    // dereference it.
    if (!w) qFatal("no control %s", name);
    return w;
  }

 private slots:
  // Empties the fake's records and the gateway history so each test's counts start at zero. The
  // answerer replaces a real message box, which would block the test.
  void init() {
    power_.actions.clear();
    power_.failure.clear();
    answer_ = QMessageBox::Yes;
    MessageGateway::clearHistory();
    MessageGateway::setAnswerer([this](const MessageRequest&) { return answer_; });
  }
  void cleanup() {
    // Destroys the window first, so no timer tick can ask a question after the answerer is gone.
    window_.reset();
    MessageGateway::setAnswerer(nullptr);
  }

  // A match needs the same hour, minute and second; the date and milliseconds are ignored. So
  // 22:30:00 matches at 22:30:00.999 but not at 22:29:59.999. 10:30 never matches 22:30.
  void matchingRule_data() {
    QTest::addColumn<QTime>("chosen");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same second") << QTime(22, 30, 0) << at(1, 22, 30, 0) << true;
    QTest::newRow("later in the second") << QTime(22, 30, 0) << at(1, 22, 30, 0, 999) << true;
    QTest::newRow("other day") << QTime(8, 0, 0) << at(28, 8, 0, 0, 500) << true;
    QTest::newRow("one second early") << QTime(22, 30, 0) << at(1, 22, 29, 59, 999) << false;
    QTest::newRow("one second late") << QTime(22, 30, 0) << at(1, 22, 30, 1) << false;
    QTest::newRow("twelve hours apart") << QTime(10, 30, 0) << at(1, 22, 30, 0) << false;
    QTest::newRow("midnight") << QTime(0, 0, 0) << at(2, 0, 0, 0, 400) << true;
  }
  void matchingRule() {
    QFETCH(QTime, chosen);
    QFETCH(QDateTime, now);
    QFETCH(bool, matches);
    QCOMPARE(ShutdownTimeMatches(chosen, now), matches);
  }

  void startsAsCreated() {
    create(at(1, 21, 0, 5, 300));
    QCOMPARE(window_->windowTitle(), QStringLiteral("定时关机"));
    QCOMPARE(window_->chosenTime().toString(QStringLiteral("HH:mm:ss")), QStringLiteral("21:00:05"));
    QVERIFY(child<QCheckBox>("noPrompt")->isChecked());
    QCOMPARE(child<QCheckBox>("noPrompt")->text(), QStringLiteral("不需要提示"));
    QVERIFY(child<QRadioButton>("shutdown")->isChecked());
    QCOMPARE(child<QRadioButton>("restart")->text(), QStringLiteral("重起"));
    QCOMPARE(child<QRadioButton>("logOff")->text(), QStringLiteral("注销"));
    QVERIFY(!window_->isArmed());
    QVERIFY(!window_->isTimerRunning());
    QCOMPARE(child<QPushButton>("closeButton")->text(), QStringLiteral("关闭"));
  }

  void timerFollowsStartBoxAndTimeChanges() {
    create(at(1, 21, 0, 0));
    window_->setChosenTime(QTime(22, 0, 0));
    QVERIFY(!window_->isTimerRunning());  // a time change without "启动" stops, not starts
    child<QCheckBox>("armed")->click();
    QVERIFY(window_->isArmed());
    QVERIFY(window_->isTimerRunning());
    child<QCheckBox>("armed")->click();
    QVERIFY(!window_->isTimerRunning());
  }

  // Two ticks inside 22:30:00 must give exactly one shutdown. The default "不需要提示" box is ticked,
  // so no question is recorded.
  void actsAtTheChosenSecondWithoutAsking() {
    create(at(1, 21, 0, 0));
    window_->setChosenTime(QTime(22, 30, 0));
    window_->setArmed(true);
    window_->tick(at(1, 21, 0, 0, 500));
    window_->tick(at(1, 22, 29, 59, 500));
    QVERIFY(power_.actions.isEmpty());
    window_->tick(at(1, 22, 30, 0, 100));
    window_->tick(at(1, 22, 30, 0, 600));  // the second tick of the same second acts no more
    QCOMPARE(power_.actions, QList<PowerAction>{PowerAction::Shutdown});
    QVERIFY(MessageGateway::history().isEmpty());
  }

  // A chosen time earlier than creation (08:00 against 21:00) waits for that second on the next
  // day. Midnight and 07:59:59 pass without action.
  void earlierTimeActsTheNextMorning() {
    create(at(1, 21, 0, 0));
    window_->setChosenTime(QTime(8, 0, 0));
    window_->setArmed(true);
    for (const QDateTime& t : {at(1, 21, 0, 0, 500), at(1, 23, 59, 59, 500), at(2, 0, 0, 0), at(2, 7, 59, 59, 500)})
      window_->tick(t);
    QVERIFY(power_.actions.isEmpty());
    window_->tick(at(2, 8, 0, 0, 200));
    QCOMPARE(power_.actions, QList<PowerAction>{PowerAction::Shutdown});
  }

  // The second matches, but the start box was never ticked, so nothing acts.
  void nothingHappensWhileNotArmed() {
    create(at(1, 21, 0, 0));
    window_->setChosenTime(QTime(21, 0, 1));
    window_->tick(at(1, 21, 0, 1));
    QVERIFY(power_.actions.isEmpty());
  }

  void asksFirstAndActsOnYes_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("question");
    QTest::newRow("shutdown") << int(PowerAction::Shutdown) << QStringLiteral("确定关闭计算机吗？");
    QTest::newRow("restart") << int(PowerAction::Restart) << QStringLiteral("确定重起计算机吗？");
    QTest::newRow("log off") << int(PowerAction::LogOff) << QStringLiteral("确定注销计算机吗？");
  }
  // Each action has its own question text. With the answer Yes, the chosen action runs exactly
  // once after one question.
  void asksFirstAndActsOnYes() {
    QFETCH(int, action);
    QFETCH(QString, question);
    create(at(1, 21, 0, 0));
    window_->setAction(PowerAction(action));
    window_->setAskFirst(true);
    window_->setChosenTime(QTime(22, 30, 0));
    window_->setArmed(true);
    window_->tick(at(1, 22, 30, 0));
    QCOMPARE(MessageGateway::history().size(), 1);
    const MessageRequest& q = MessageGateway::history().first();
    QCOMPARE(q.text, question);
    QCOMPARE(q.caption, QStringLiteral("Velora"));
    QCOMPARE(q.icon, MsgIcon::Question);
    QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(power_.actions, QList<PowerAction>{PowerAction(action)});
  }

  // After No the start box stays ticked but the timer stops. With now_ at the matching second of
  // the next day, three real intervals pass with no new question. Changing the chosen time
  // restarts the timer. Since now_ still reads 22:30:00, the first real tick after switching back
  // asks again and acts on Yes.
  void noStopsTheTimerUntilTheTimeOrStartChanges() {
    create(at(1, 21, 0, 0));
    window_->setAction(PowerAction::Restart);
    window_->setAskFirst(true);
    window_->setChosenTime(QTime(22, 30, 0));
    window_->setArmed(true);
    answer_ = QMessageBox::No;

    window_->tick(at(1, 22, 30, 0));
    QVERIFY(power_.actions.isEmpty());
    QVERIFY(window_->isArmed());  // still ticked
    QVERIFY(!window_->isTimerRunning());

    // The real timer, on the same time the next day: nothing, because it does not run.
    now_ = at(2, 22, 30, 0);
    // qWait takes milliseconds, so this waits three real tick intervals.
    QTest::qWait(3 * TimedShutdownWindow::kTickInterval);
    QCOMPARE(MessageGateway::history().size(), 1);

    // Changing the time arms it again.
    window_->setChosenTime(QTime(22, 31, 0));
    QVERIFY(window_->isTimerRunning());
    window_->setChosenTime(QTime(22, 30, 0));
    answer_ = QMessageBox::Yes;
    QTRY_COMPARE_WITH_TIMEOUT(power_.actions, QList<PowerAction>{PowerAction::Restart}, 3000);
    QCOMPARE(MessageGateway::history().size(), 2);
  }

  // Unticking and ticking the start box restarts the timer that No stopped, just as a time change
  // does.
  void togglingStartAlsoRearms() {
    create(at(1, 21, 0, 0));
    window_->setAskFirst(true);
    window_->setChosenTime(QTime(22, 30, 0));
    window_->setArmed(true);
    answer_ = QMessageBox::No;
    window_->tick(at(1, 22, 30, 0));
    QVERIFY(!window_->isTimerRunning());
    window_->setArmed(false);
    window_->setArmed(true);
    QVERIFY(window_->isTimerRunning());
  }

  // The close button hides the window without stopping the timer. The log-off still runs once the
  // clock reaches 22:30:00, without asking, since askFirst is unset. Showing the window again
  // keeps the armed state and the chosen time.
  void closingWhileArmedStillActs() {
    create(at(1, 21, 0, 0));
    window_->show();
    window_->setChosenTime(QTime(22, 30, 0));
    window_->setAction(PowerAction::LogOff);
    window_->setArmed(true);
    child<QPushButton>("closeButton")->click();
    QVERIFY(!window_->isVisible());
    QVERIFY(window_->isTimerRunning());
    now_ = at(1, 22, 30, 0);
    QTRY_COMPARE_WITH_TIMEOUT(power_.actions, QList<PowerAction>{PowerAction::LogOff}, 3000);
    // Shown again: the same settings.
    window_->show();
    QVERIFY(window_->isArmed());
    QCOMPARE(window_->chosenTime(), QTime(22, 30, 0));
  }

  // The action is still requested once and the refusal text is shown as one warning. The second
  // tick in the same second neither retries the action nor warns again.
  void refusedActionIsReported() {
    create(at(1, 21, 0, 0));
    power_.failure = QStringLiteral("无法关闭计算机：当前用户没有执行此操作的权限。");
    window_->setChosenTime(QTime(22, 30, 0));
    window_->setArmed(true);
    window_->tick(at(1, 22, 30, 0));
    window_->tick(at(1, 22, 30, 0, 500));
    QCOMPARE(power_.actions.size(), 1);
    QCOMPARE(MessageGateway::history().size(), 1);
    QCOMPARE(MessageGateway::history().first().text, power_.failure);
    QCOMPARE(MessageGateway::history().first().icon, MsgIcon::Warning);
  }
};

VELORA_QTEST_MAIN(TimedShutdownTest)
#include "timedshutdown_test.moc"
