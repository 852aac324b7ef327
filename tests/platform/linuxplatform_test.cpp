// The Linux bundle as the program gets it: every facility present, and each one copes with a
// headless session.

#include "platform/platform.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace velora {
namespace {

TEST(LinuxPlatform, EveryFacilityIsThere) {
  auto p = CreateLinuxPlatform();
  // All nine facilities must be non-null, even in a headless session.
  ASSERT_TRUE(p->singleInstance && p->tray && p->hotKeys && p->shell && p->autostart && p->power && p->sound && p->http && p->keyring);
  // Global hot keys are only expected under xcb; on offscreen or any other platform, both the
  // support query and registration must answer false.
  if (QGuiApplication::platformName() != u"xcb") {
    EXPECT_FALSE(p->hotKeys->isSupported());
    EXPECT_FALSE(p->hotKeys->registerHotKey(kHotKeyF6, Qt::Key_F6, Qt::NoModifier));
  }
  // A blank address is refused.
  EXPECT_FALSE(p->shell->OpenInBrowser(QStringLiteral(" ")));
  // A missing file with a non-Latin name is reported as false.
  EXPECT_FALSE(p->shell->ShellOpenFile(QStringLiteral("/nonexistent/帮助.chm")));
}

TEST(LinuxPlatform, AutostartStartsThisProgramWithItsArguments) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  const QByteArray home = config.path().toUtf8();
  // The autostart entry goes under XDG_CONFIG_HOME/autostart, so pointing that at the temporary
  // folder leaves the user's own entries untouched; ScopedEnv restores it afterwards.
  const test::ScopedEnv env("XDG_CONFIG_HOME", home.constData());
  LinuxPlatformOptions options;
  options.autostartArguments = {QStringLiteral("--home"), QStringLiteral("/data/velora")};
  auto p = CreateLinuxPlatform(options);
  ASSERT_TRUE(p->autostart->enable());
  QFile entry(config.path() + QStringLiteral("/autostart/velora.desktop"));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  // The Exec line must hold the running binary's path followed by the arguments, separated by
  // spaces.
  EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") + QCoreApplication::applicationFilePath() +
                            QStringLiteral(" --home /data/velora\n")))
      << text.toStdString();
  EXPECT_TRUE(p->autostart->disable());
  // disable removes the entry file itself.
  EXPECT_FALSE(entry.exists());
}

}  // namespace
}  // namespace velora
