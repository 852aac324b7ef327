// The keyring over a real Secret Service: gnome-keyring's daemon, started by the test on a bus
// of its own, with HOME and the XDG folders in a temporary folder, so neither the machine's
// keyring nor its session bus is touched. QtKeychain (through libsecret) and QtDBus both take the
// session bus from the environment at first use, so the bus is set up before anything reaches
// D-Bus — and this is a program of its own, apart from the other platform tests.
//
// The bus has no service folders: nothing on it can be started on demand, so "no keyring" is
// really none, whatever keyring packages the machine has.

#include "platform/linux/secretservicekeyring.h"
#include "../../gtest_printers.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>


namespace velora {
namespace {

const QString kSecrets = QString::fromLatin1(kSecretServiceName);

// The private session: folders, environment and the bus daemon, for the whole program.
class PrivateSession : public ::testing::Environment {
 public:
  static PrivateSession* instance;

  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    for (const char* name : {"home", "data", "config", "cache", "run"}) ASSERT_TRUE(QDir(root_.path()).mkpath(QString::fromLatin1(name)));
    QFile::setPermissions(folder("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", folder("home").toLocal8Bit());
    qputenv("XDG_DATA_HOME", folder("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", folder("config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", folder("cache").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", folder("run").toLocal8Bit());
    // QtKeychain picks KWallet on a KDE desktop; here it is always the Secret Service.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_SESSION_VERSION", "KDE_FULL_SESSION",
                             "GNOME_KEYRING_CONTROL", "DBUS_SESSION_BUS_ADDRESS"})
      qunsetenv(name);

    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    ASSERT_FALSE(daemon.isEmpty()) << "needs dbus-daemon (package dbus)";
    const QString config = root_.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n"
                "  <type>session</type>\n"
                "  <listen>unix:dir=%1</listen>\n"
                "  <auth>EXTERNAL</auth>\n"
                "  <policy context=\"default\">\n"
                "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n"
                "    <allow own=\"*\"/>\n"
                "  </policy>\n"
                "</busconfig>\n")
                .arg(folder("run").toHtmlEscaped())
                .toUtf8());
    f.close();
    bus_.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus_.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bus_.canReadLine(); }, 10000));
    const QByteArray address = bus_.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  }

  void TearDown() override {
    if (bus_.state() != QProcess::NotRunning) {
      bus_.kill();
      bus_.waitForFinished(5000);
    }
  }

  QString folder(const char* name) const { return root_.filePath(QString::fromLatin1(name)); }

 private:
  QTemporaryDir root_;
  QProcess bus_;
};
PrivateSession* PrivateSession::instance = nullptr;

QDBusMessage SecretsCall(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& args = {}) {
  QDBusMessage call = QDBusMessage::createMethodCall(kSecrets, path, interface, method);
  call.setArguments(args);
  return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

QVariant SecretsProperty(const QString& path, const QString& interface, const QString& name) {
  const QDBusMessage reply = SecretsCall(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                         {interface, name});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first().value<QDBusVariant>().variant();
}

// The attribute values of every item in the "login" collection.
QStringList LoginCollectionAttributeValues() {
  QStringList values;
  const QVariant items = SecretsProperty(QStringLiteral("/org/freedesktop/secrets/collection/login"),
                                         QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Items"));
  const auto paths = qdbus_cast<QList<QDBusObjectPath>>(items);
  for (const QDBusObjectPath& item : paths) {
    const QVariant attributes =
        SecretsProperty(item.path(), QStringLiteral("org.freedesktop.Secret.Item"), QStringLiteral("Attributes"));
    const auto map = qdbus_cast<QMap<QString, QString>>(attributes);
    values << map.values();
  }
  return values;
}

// Files anywhere under `folder` whose bytes hold `needle`.
QStringList FilesHolding(const QString& folder, const QByteArray& needle) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle)) out << f.fileName();
  }
  return out;
}

TEST(SecretServiceKeyringWithoutService, NothingIsAvailableAndNothingWaits) {
  SecretServiceKeyring keyring(QStringLiteral("Velora"), std::chrono::seconds(5));
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(keyring.isAvailable());
  EXPECT_FALSE(keyring.writeSecret(QStringLiteral("login:/x"), QStringLiteral("pw")));
  EXPECT_FALSE(keyring.readSecret(QStringLiteral("login:/x")));
  EXPECT_FALSE(keyring.removeSecret(QStringLiteral("login:/x")));
  EXPECT_LT(clock.elapsed(), 4000);
}

// gnome-keyring with its "login" collection created and unlocked by an empty password on stdin,
// as the desktop's own login would.
class GnomeKeyringTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    ASSERT_FALSE(program.isEmpty()) << "needs gnome-keyring-daemon (package gnome-keyring, scripts/packages.txt)";
    daemon_ = new QProcess;
    daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_->start(program, {QStringLiteral("--unlock"), QStringLiteral("--foreground"),
                             QStringLiteral("--components=secrets")});
    ASSERT_TRUE(daemon_->waitForStarted(10000));
    daemon_->write("\n");
    daemon_->closeWriteChannel();
    // Ready once the default alias names the unlocked login collection.
    const bool ready = QTest::qWaitFor(
        [] {
          const QDBusMessage reply = SecretsCall(QStringLiteral("/org/freedesktop/secrets"),
                                                 QStringLiteral("org.freedesktop.Secret.Service"),
                                                 QStringLiteral("ReadAlias"), {QStringLiteral("default")});
          return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                 reply.arguments().first().value<QDBusObjectPath>().path() ==
                     QStringLiteral("/org/freedesktop/secrets/collection/login");
        },
        15000);
    ASSERT_TRUE(ready) << "gnome-keyring did not open its login collection";
  }

  static void TearDownTestSuite() {
    if (!daemon_) return;
    daemon_->terminate();
    if (!daemon_->waitForFinished(5000)) {
      daemon_->kill();
      daemon_->waitForFinished(5000);
    }
    delete daemon_;
    daemon_ = nullptr;
  }

  void SetUp() override {
    if (!daemon_ || daemon_->state() != QProcess::Running) GTEST_FAIL() << "no keyring daemon";
  }

  static QProcess* daemon_;
};
QProcess* GnomeKeyringTest::daemon_ = nullptr;

TEST_F(GnomeKeyringTest, StoresInTheLoginCollectionAndReadsBack) {
  SecretServiceKeyring keyring;
  ASSERT_TRUE(keyring.isAvailable());
  const QString key = QStringLiteral("login:/home/甲/velora");
  const QString password = QStringLiteral("pässwört 秘密");

  const auto before = keyring.readSecret(key);
  ASSERT_TRUE(before) << before.error().toStdString();
  EXPECT_FALSE(before->has_value());

  const Status written = keyring.writeSecret(key, password);
  ASSERT_TRUE(written) << written.error().toStdString();
  // Another instance (another start of the program) finds it in the service.
  SecretServiceKeyring again;
  const auto read = again.readSecret(key);
  ASSERT_TRUE(read) << read.error().toStdString();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ(**read, password);

  // It is an item of the login collection, not a file of QtKeychain's own.
  EXPECT_TRUE(LoginCollectionAttributeValues().contains(key)) << LoginCollectionAttributeValues().join(u',').toStdString();
  EXPECT_TRUE(FilesHolding(PrivateSession::instance->folder("config"), password.toUtf8()).isEmpty());
  EXPECT_TRUE(FilesHolding(PrivateSession::instance->folder("home"), password.toUtf8()).isEmpty());

  ASSERT_TRUE(keyring.removeSecret(key));
}

TEST_F(GnomeKeyringTest, OverwritesKeepsKeysApartAndRemoves) {
  SecretServiceKeyring keyring;
  const QString a = QStringLiteral("login:/data/a"), b = QStringLiteral("login:/data/b");
  ASSERT_TRUE(keyring.writeSecret(a, QStringLiteral("first")));
  ASSERT_TRUE(keyring.writeSecret(b, QStringLiteral("other root")));
  ASSERT_TRUE(keyring.writeSecret(a, QStringLiteral("second")));
  EXPECT_EQ(keyring.readSecret(a)->value_or(QString()), QStringLiteral("second"));
  EXPECT_EQ(keyring.readSecret(b)->value_or(QString()), QStringLiteral("other root"));
  // One item per key, however often it was written.
  EXPECT_EQ(LoginCollectionAttributeValues().count(a), 1);

  ASSERT_TRUE(keyring.removeSecret(a));
  const auto gone = keyring.readSecret(a);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->has_value());
  EXPECT_FALSE(LoginCollectionAttributeValues().contains(a));
  EXPECT_TRUE(keyring.removeSecret(a));  // already gone: still fine
  EXPECT_EQ(keyring.readSecret(b)->value_or(QString()), QStringLiteral("other root"));
  ASSERT_TRUE(keyring.removeSecret(b));
}

}  // namespace
}  // namespace velora

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  velora::PrivateSession::instance = new velora::PrivateSession;
  ::testing::AddGlobalTestEnvironment(velora::PrivateSession::instance);  // owned by gtest
  return RUN_ALL_TESTS();
}
