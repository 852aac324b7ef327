// Reminder sounds: a missing file is refused before anything is loaded; a file that plays or
// fails always ends with a signal.

#include "platform/bundledresources.h"
#include "platform/linux/mediasoundplayer.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace velora {
namespace {

TEST(Sound, MissingFileIsFalse) {
  MediaSoundPlayer player;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_FALSE(player.play(dir.filePath(QStringLiteral("DefaultAlarm.wav"))));
  EXPECT_FALSE(player.play(QString()));
  EXPECT_FALSE(player.play(dir.path()));  // a folder is no sound
  player.stop();                          // nothing plays: harmless
}


TEST(Sound, BundledChimePlaysToTheEndOrReportsWhy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("DefaultAlarm.wav"));
  ASSERT_TRUE(SaveResourceToFile(BundledResourcePath(QStringLiteral("res/sound/DefaultAlarm.wav")), path));
  MediaSoundPlayer player;
  QSignalSpy finished(&player, &SoundPlayer::finished);
  QSignalSpy failed(&player, &SoundPlayer::failed);
  if (!player.play(path)) GTEST_SKIP() << "no media backend here";
  // Without an audio device the backend may fail; either way an outcome arrives and nothing breaks.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 15000));
}

TEST(Sound, DamagedFileFails) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("broken.wav"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF this is not really a wave file at all");
  }
  MediaSoundPlayer player;
  QSignalSpy finished(&player, &SoundPlayer::finished);
  QSignalSpy failed(&player, &SoundPlayer::failed);
  if (!player.play(path)) GTEST_SKIP() << "no media backend here";
  EXPECT_TRUE(failed.wait(15000));
  EXPECT_TRUE(finished.isEmpty());

  // An earlier failure does not stick to the next sound.
  const QString chime = dir.filePath(QStringLiteral("DefaultAlarm.wav"));
  ASSERT_TRUE(SaveResourceToFile(BundledResourcePath(QStringLiteral("res/sound/DefaultAlarm.wav")), chime));
  EXPECT_TRUE(player.play(chime));
  EXPECT_TRUE(finished.wait(15000));
}

}  // namespace
}  // namespace velora
