// Shutdown, restart and log-off through logind. A stand-in for logind on the session bus checks
// the calls; an absent logind and an absent bus give clear messages, quickly.

#include "platform/linux/logindpower.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <unistd.h>

namespace velora {
namespace {

// Text form of a bool for the recorded call strings, e.g. "PowerOff(false)".
QString Word(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Exported as the logind manager interface; every slot appends a line to calls, and the session
// objects share that list by reference, so one list gives the order of all calls. QDBusContext
// supplies sendErrorReply.
class FakeLogindManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
 public:
  QStringList calls;
  // When set, GetSessionByPID answers with a NoSessionForPID error, forcing the client onto its
  // session-id fallback.
  bool noSessionForPid = false;

 public slots:
  void PowerOff(bool interactive) { calls << QStringLiteral("PowerOff(%1)").arg(Word(interactive)); }
  void Reboot(bool interactive) { calls << QStringLiteral("Reboot(%1)").arg(Word(interactive)); }
  QDBusObjectPath GetSessionByPID(uint pid) {
    // Records "self" when the pid asked about is this process, so expectations do not depend on
    // the actual pid.
    calls << QStringLiteral("GetSessionByPID(%1)").arg(pid == static_cast<uint>(::getpid()) ? u"self" : u"other");
    if (noSessionForPid) {
      // The error reply replaces the normal one; the empty path returned is not sent.
      sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"), QStringLiteral("no session"));
      return {};
    }
    // Always session _31, one of the two paths StartFakeLogind registers.
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_31"));
  }
  QDBusObjectPath GetSession(const QString& id) {
    calls << QStringLiteral("GetSession(%1)").arg(id);
    // Builds the path from the id: "c9" gives ".../session/_3c9", the second registered session.
    return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_3") + id);
  }
};

class FakeLogindSession : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
 public:
  explicit FakeLogindSession(QStringList& calls, QString name) : calls_(calls), name_(std::move(name)) {}
 public slots:
  void Terminate() { calls_ << QStringLiteral("Terminate(%1)").arg(name_); }

 private:
  QStringList& calls_;
  QString name_;
};

// Each test gets its own bus daemon, so tests running side by side never share the logind name.
class LogindPowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::PrivateBus::available()) GTEST_SKIP() << "needs dbus-daemon";
    const QString address = daemon_.start();
    ASSERT_FALSE(address.isEmpty()) << "private bus did not start";
    // The serial keeps connection names unique within the process; connectToBus with a name
    // already in use returns the earlier connection.
    static int serial = 0;
    name_ = QStringLiteral("velora-logind-test-%1").arg(++serial);
    bus_ = QDBusConnection::connectToBus(address, name_);
    ASSERT_TRUE(bus_.isConnected()) << address.toStdString();
  }
  void TearDown() override {
    // The fixture's copy is dropped before disconnectFromBus, so nothing keeps the named
    // connection alive.
    bus_ = QDBusConnection(QString());
    if (!name_.isEmpty()) QDBusConnection::disconnectFromBus(name_);
    daemon_.stop();
  }
  void StartFakeLogind() {
    // Objects are registered before the name is claimed, so the service name never points at an
    // empty object tree.
    ASSERT_TRUE(bus_.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager_,
                                    QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus_.registerObject(QStringLiteral("/org/freedesktop/login1/session/_31"), &session31_,
                                    QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus_.registerObject(QStringLiteral("/org/freedesktop/login1/session/_3c9"), &sessionC9_,
                                    QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus_.registerService(QStringLiteral("org.freedesktop.login1")));
  }

  test::PrivateBus daemon_;
  QString name_;
  QDBusConnection bus_{QString()};
  FakeLogindManager manager_;
  // manager_ is declared first, so its calls list exists before these sessions take a reference to
  // it.
  FakeLogindSession session31_{manager_.calls, QStringLiteral("_31")};
  FakeLogindSession sessionC9_{manager_.calls, QStringLiteral("_3c9")};
};

TEST_F(LogindPowerTest, CallsLogindWithoutInteraction) {
  StartFakeLogind();
  LogindPower power(bus_);
  EXPECT_TRUE(power.shutdown().isOk());
  EXPECT_TRUE(power.restart().isOk());
  EXPECT_TRUE(power.logOff().isOk());
  // interactive is false on every call, so logind never asks for authorization; log-off finds the
  // session for this pid and then terminates it.
  EXPECT_EQ(manager_.calls, (QStringList{QStringLiteral("PowerOff(false)"), QStringLiteral("Reboot(false)"),
                                         QStringLiteral("GetSessionByPID(self)"), QStringLiteral("Terminate(_31)")}));
}

TEST_F(LogindPowerTest, LogOffFallsBackToTheSessionId) {
  StartFakeLogind();
  manager_.noSessionForPid = true;
  // With no session for the pid, XDG_SESSION_ID "c9" is the fallback: GetSession(c9), then
  // Terminate on _3c9.
  const test::ScopedEnv session("XDG_SESSION_ID", "c9");
  LogindPower power(bus_);
  const Status status = power.logOff();
  EXPECT_TRUE(status.isOk()) << status.error().toStdString();
  EXPECT_EQ(manager_.calls, (QStringList{QStringLiteral("GetSessionByPID(self)"), QStringLiteral("GetSession(c9)"),
                                         QStringLiteral("Terminate(_3c9)")}));
}

TEST_F(LogindPowerTest, NoSessionAtAllIsReported) {
  StartFakeLogind();
  manager_.noSessionForPid = true;
  // Removes XDG_SESSION_ID for this test, so neither lookup can find a session.
  const test::ScopedEnv noSession("XDG_SESSION_ID");
  LogindPower power(bus_);
  const Status status = power.logOff();
  ASSERT_FALSE(status.isOk());
  // Only the fixed prefix of the log-off failure message is checked.
  EXPECT_TRUE(status.error().startsWith(u"无法注销：")) << status.error().toStdString();
  // No Terminate happens when no session was found.
  EXPECT_FALSE(manager_.calls.contains(QStringLiteral("Terminate(_31)")));
}

TEST_F(LogindPowerTest, AbsentLogindIsAClearMessage) {
  LogindPower power(bus_);  // nobody owns org.freedesktop.login1 on this bus
  const Status status = power.shutdown();
  ASSERT_FALSE(status.isOk());
  EXPECT_EQ(status.error(), QStringLiteral("无法关闭计算机：系统中没有运行 systemd-logind。"));
}

TEST(LogindPower, NoBusIsAClearMessageAndQuick) {
  // A socket path that does not exist, so the connection fails at once.
  QDBusConnection none =
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/velora-bus"), QStringLiteral("velora-none"));
  ASSERT_FALSE(none.isConnected());
  LogindPower power(none);
  QElapsedTimer clock;
  clock.start();
  // Every action must fail with a message naming D-Bus.
  for (const PowerAction action : {PowerAction::Shutdown, PowerAction::Restart, PowerAction::LogOff}) {
    const Status status = power.perform(action);
    ASSERT_FALSE(status.isOk());
    EXPECT_TRUE(status.error().contains(u"D-Bus")) << status.error().toStdString();
  }
  // All three failures within 2 s in total, so no action waits out a call timeout.
  EXPECT_LT(clock.elapsed(), 2000);
  // Qt keeps a named connection registered until it is removed, even when it never connected.
  QDBusConnection::disconnectFromBus(QStringLiteral("velora-none"));
}

}  // namespace
}  // namespace velora

#include "power_test.moc"
