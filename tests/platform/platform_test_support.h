#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <ostream>

#include "../gtest_printers.h"

namespace velora::test {

// Sets (or, with no value, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name, const char* value = nullptr)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value) qputenv(name, value); else qunsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) qputenv(name_, old_); else qunsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// A session bus daemon of the test's own with no service directories: a name nobody owns is
// answered ServiceUnknown at once, whatever the machine has installed (the stock session
// configuration would start an installed notification daemon, for one).
class PrivateBus {
 public:
  PrivateBus() = default;
  ~PrivateBus() { stop(); }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(); }
  // The bus address; empty when the daemon did not start.
  QString start() {
    if (!dir_.isValid()) return {};
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=" + QFile::encodeName(dir_.path()) + "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
    file.close();
    daemon_.start(QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(10000)) return {};
    if (!QTest::qWaitFor([&] { return daemon_.canReadLine(); }, 10000)) return {};
    return QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  void stop() {
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.kill();
      daemon_.waitForFinished(5000);
    }
  }

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
};

// `velora_platform_tests --instance-child FOLDER KEY [hold]`: takes the single-instance lock in
// FOLDER under KEY, prints the outcome ("first", "running", "unchecked") and exits with
// 0/1/2 — or, with "hold", keeps the lock until killed.
inline constexpr char kInstanceChildFlag[] = "--instance-child";
int RunInstanceChild(const QStringList& arguments);

}  // namespace velora::test
