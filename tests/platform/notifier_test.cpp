// Desktop notices: a stand-in notification service on a private bus receives what the notifier
// sends; without a service, or without a bus, nothing waits and nothing breaks.

#include "platform/linux/dbusnotifier.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVariantMap>

namespace velora {
namespace {

class FakeNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
 public:
  struct Call {
    QString app;
    uint replaces = 0;
    QString summary;
    QString body;
    int timeout = 0;
  };
  QList<Call> calls;

 public slots:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int timeout) {
    Q_UNUSED(icon);
    Q_UNUSED(actions);
    Q_UNUSED(hints);
    calls.append({app, replaces, summary, body, timeout});
    return static_cast<uint>(calls.size()) + 40;
  }
};

// A bus daemon of the test's own; the service and the notifier use separate connections to it,
// as the desktop's service and the program would.
class NotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::PrivateBus::available()) GTEST_SKIP() << "needs dbus-daemon (package dbus) for a private bus";
    // As on a machine with a notification daemon installed, one that dies when started: the
    // bus must not start it.
    ASSERT_TRUE(installed_.isValid());
    const QString services = installed_.filePath(QStringLiteral("dbus-1/services"));
    ASSERT_TRUE(QDir().mkpath(services));
    QFile service(services + QStringLiteral("/org.freedesktop.Notifications.service"));
    ASSERT_TRUE(service.open(QIODevice::WriteOnly));
    service.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/sh -c 'kill -SEGV $$'\n");
    service.close();
    const QByteArray dataDir = QFile::encodeName(installed_.path());
    const test::ScopedEnv dataHome("XDG_DATA_HOME", dataDir.constData());
    const test::ScopedEnv dataDirs("XDG_DATA_DIRS", dataDir.constData());
    const QString address = daemon_.start();
    ASSERT_FALSE(address.isEmpty()) << "private bus did not start";
    static int serial = 0;
    ++serial;
    serviceName_ = QStringLiteral("velora-notice-service-%1").arg(serial);
    clientName_ = QStringLiteral("velora-notice-client-%1").arg(serial);
    service_ = QDBusConnection::connectToBus(address, serviceName_);
    client_ = QDBusConnection::connectToBus(address, clientName_);
    ASSERT_TRUE(service_.isConnected() && client_.isConnected()) << address.toStdString();
  }
  void TearDown() override {
    service_ = QDBusConnection(QString());
    client_ = QDBusConnection(QString());
    if (!serviceName_.isEmpty()) QDBusConnection::disconnectFromBus(serviceName_);
    if (!clientName_.isEmpty()) QDBusConnection::disconnectFromBus(clientName_);
    daemon_.stop();
  }
  void StartService() {
    ASSERT_TRUE(service_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake_,
                                        QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service_.registerService(QStringLiteral("org.freedesktop.Notifications")));
  }

  QTemporaryDir installed_;
  test::PrivateBus daemon_;
  QString serviceName_;
  QString clientName_;
  QDBusConnection service_{QString()};
  QDBusConnection client_{QString()};
  FakeNotificationService fake_;
};

TEST_F(NotifierTest, ServiceReceivesSummaryAndBody) {
  StartService();
  DbusNotifier notifier(client_);
  QSignalSpy answered(&notifier, &DbusNotifier::answered);
  ASSERT_TRUE(notifier.notify(QStringLiteral("任务提醒"), QStringLiteral("周一例会")));
  ASSERT_TRUE(notifier.notify(QStringLiteral("人脉提醒"), QStringLiteral("请联系:张三 <经理> & 李四")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered.size() == 2; }, 10000));
  ASSERT_EQ(fake_.calls.size(), 2);
  EXPECT_EQ(fake_.calls[0].app, QStringLiteral("Velora"));
  EXPECT_EQ(fake_.calls[0].replaces, 0u);
  EXPECT_EQ(fake_.calls[0].timeout, -1);  // the desktop's own choice
  EXPECT_EQ(fake_.calls[0].summary, QStringLiteral("任务提醒"));
  EXPECT_EQ(fake_.calls[0].body, QStringLiteral("周一例会"));
  EXPECT_EQ(fake_.calls[1].summary, QStringLiteral("人脉提醒"));
  // The body may be read as markup: the title's own brackets and ampersand stay text.
  EXPECT_EQ(fake_.calls[1].body, QStringLiteral("请联系:张三 &lt;经理&gt; &amp; 李四"));
  EXPECT_EQ(answered[0].at(0).toUInt(), 41u);
  EXPECT_TRUE(answered[0].at(1).toString().isEmpty());
  EXPECT_EQ(notifier.pendingCalls(), 0);
}

TEST_F(NotifierTest, NoServiceNeitherWaitsNorBreaks) {
  DbusNotifier notifier(client_);
  QSignalSpy answered(&notifier, &DbusNotifier::answered);
  QElapsedTimer sent;
  sent.start();
  EXPECT_TRUE(notifier.notify(QStringLiteral("任务提醒"), QStringLiteral("无人接收")));
  // Handing the notice over never waits for an answer.
  EXPECT_LT(sent.elapsed(), 2500);  // well under the call's own limit, even on a loaded machine
  EXPECT_EQ(notifier.pendingCalls(), 1);
  // The bus answers for the absent service well before the call's own time limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !answered.isEmpty(); }, DbusNotifier::kCallTimeoutMs));
  EXPECT_EQ(answered[0].at(0).toUInt(), 0u);
  EXPECT_EQ(answered[0].at(1).toString(), QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
  EXPECT_EQ(notifier.pendingCalls(), 0);
}

TEST(Notifier, WithoutABusNothingIsSent) {
  DbusNotifier notifier(QDBusConnection(QStringLiteral("velora-no-such-connection")));
  EXPECT_FALSE(notifier.notify(QStringLiteral("任务提醒"), QStringLiteral("x")));
  EXPECT_EQ(notifier.pendingCalls(), 0);
}

}  // namespace
}  // namespace velora

#include "notifier_test.moc"
