/*
 * Checks how a reminder's sound file is stored and found again. StoredReminderSound reduces a path
 * that sits directly in the data root's res/sound folder to its bare name. ResolveReminderSound
 * turns a stored value back into an existing file: it tries the value as given, then its file name
 * under res/sound, and otherwise gives an empty string.
 */
#include "tasks/reminderfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::tasks;

TEST(ReminderSound, ResolvesAsGivenElseByNameUnderResSound) {
  QTemporaryDir dir;
  const AppPaths paths(dir.path());
  ASSERT_TRUE(QDir().mkpath(paths.file(QStringLiteral("res/sound"))));
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
  // Both files only need to exist: opening for writing creates them empty, and each QFile closes
  // its file when it leaves scope.
  for (const QString& f : {paths.file(QStringLiteral("res/sound/铃.wav")), dir.filePath(QStringLiteral("elsewhere/x.wav"))}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  const QString bell = paths.file(QStringLiteral("res/sound/铃.wav"));
  const struct {
    QString stored;
    QString expected;
  } cases[] = {
      {QStringLiteral("铃.wav"), bell},                                        // a bare name
      {bell, bell},                                                             // a full path that is there
      {QStringLiteral("/old/home/velora/res/sound/铃.wav"), bell},            // an older data root
      {QStringLiteral("C:\\Velora\\res\\sound\\铃.wav"), bell},               // a Windows path
      {dir.filePath(QStringLiteral("elsewhere/x.wav")), dir.filePath(QStringLiteral("elsewhere/x.wav"))},
      {QStringLiteral("/mnt/gone/none.wav"), QString()},
      {QStringLiteral("x.wav"), QString()},  // not in res/sound/, and never looked up in the current folder
      {QString(), QString()},
      {QStringLiteral(".."), QString()},
  };
  // The working folder is moved to the one holding x.wav, so the bare "x.wav" case shows the
  // lookup never falls back to it. EXPECT failures don't end the loop, so the old folder is always
  // restored.
  const QString cwd = QDir::currentPath();
  QDir::setCurrent(dir.filePath(QStringLiteral("elsewhere")));
  for (const auto& c : cases) EXPECT_EQ(ResolveReminderSound(paths, c.stored), c.expected) << c.stored.toStdString();
  QDir::setCurrent(cwd);
}

TEST(ReminderSound, StoresSoundsOfResSoundByNameAlone) {
  const AppPaths paths(QStringLiteral("/home/u/velora"));
  EXPECT_EQ(StoredReminderSound(paths, QStringLiteral("/home/u/velora/res/sound/a.wav")), QStringLiteral("a.wav"));
  // A file in a subfolder of res/sound keeps its full path; only direct children are shortened.
  EXPECT_EQ(StoredReminderSound(paths, QStringLiteral("/home/u/velora/res/sound/sub/a.wav")),
            QStringLiteral("/home/u/velora/res/sound/sub/a.wav"));
  EXPECT_EQ(StoredReminderSound(paths, QStringLiteral("/music/a.wav")), QStringLiteral("/music/a.wav"));
  EXPECT_EQ(StoredReminderSound(paths, QStringLiteral("a.wav")), QStringLiteral("a.wav"));
  EXPECT_EQ(StoredReminderSound(paths, QString()), QString());
}
