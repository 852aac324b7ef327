/*
 * Tests Settings and AppPaths against throwaway folders. A Settings built from an AppPaths root
 * reads config.ini from that root, and get returns each option's typed default when the file,
 * section or value is missing or unparsable. set followed by save writes the file back, and a
 * fresh Settings reading it shows the round trip. AppPaths::resolveRoot picks the root, and the
 * other AppPaths methods derive file paths from it.
 */
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;

namespace {

// Writes raw bytes rather than text, so tests can supply CRLF endings, comment lines and UTF-8
// captions exactly as stored; a failed ASSERT here returns only from this helper, and the file is
// closed when f goes out of scope.
void writeFileSettings(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

TEST(Settings, MissingFileGivesEveryDefault) {
  QTemporaryDir dir;
  Settings s{AppPaths(dir.path())};
  EXPECT_FALSE(s.fileExists());
  EXPECT_FALSE(s.get(cfg::LoginAuto));
  EXPECT_TRUE(s.get(cfg::LoginAuto, true));  // the options window's own default
  EXPECT_TRUE(s.get(cfg::ShowMainWindow));
  EXPECT_TRUE(s.get(cfg::ExitOnClose));
  EXPECT_FALSE(s.get(cfg::UseOnlineNews));
  EXPECT_EQ(s.get(cfg::SkinId), 3);
  EXPECT_EQ(s.get(cfg::DeskCalendarAlpha), 100);
  EXPECT_EQ(s.get(cfg::FrequentContactViews), 10);
  EXPECT_EQ(s.get(cfg::RecentContactMonths), 3);
  EXPECT_EQ(s.get(cfg::PrivacyHotKey), QStringLiteral("Alt + Z"));
  EXPECT_EQ(s.customFieldCaption(1), QStringLiteral("自定义1"));
  EXPECT_EQ(s.customFieldCaption(17), QStringLiteral("自定义17"));
  // The default sound path is built from the absolute root plus res/sound, so it follows whatever
  // folder the Settings was given.
  EXPECT_EQ(s.contactReminderSound(), QDir(dir.path()).absolutePath() + QStringLiteral("/res/sound/DefaultAlarm.wav"));
  EXPECT_EQ(s.fieldKey(), QByteArray("pelmorat"));
  EXPECT_EQ(s.loginIniKey(), QByteArray("morbelquin"));
  EXPECT_EQ(s.databaseKey(), QByteArray("tqrpz7263"));
}

// Section and key names are matched case-insensitively ([sys] against SKINID), and spaces around
// '=' are tolerated, as the ExitSoft line shows.
TEST(Settings, ReadsExistingFileCaseInsensitivelyAndFallsBackOnJunk) {
  QTemporaryDir dir;
  writeFileSettings(dir.filePath(QStringLiteral("config.ini")),
            "; comment\r\n[sys]\r\nSHOWMAINFRM=0\r\nSKINID=abc\r\nExitSoft = 1\r\n[USERLABLE]\r\nmylab3=\xE6\x8B\x9B\xE5\x91\xBC\r\n");
  Settings s{AppPaths(dir.path())};
  EXPECT_TRUE(s.fileExists());
  EXPECT_FALSE(s.get(cfg::ShowMainWindow));
  EXPECT_EQ(s.get(cfg::SkinId), 3);  // not a number: the default
  EXPECT_TRUE(s.get(cfg::ExitOnClose));
  EXPECT_EQ(s.customFieldCaption(3), QStringLiteral("招呼"));
}

// The first Settings lives in its own block, so the second one reads only what save put on disk.
TEST(Settings, SaveRoundTripsAndKeepsUnknownLines) {
  QTemporaryDir dir;
  writeFileSettings(dir.filePath(QStringLiteral("config.ini")), "[Other]\nmine=keep me\n\n[SYS]\nSKINID=2\n");
  {
    Settings s{AppPaths(dir.path())};
    s.set(cfg::SkinId, 4);
    s.set(cfg::LoginAuto, true);
    s.set(cfg::PrivacyHotKey, QStringLiteral("Ctrl + Q"));
    s.setUserFrameListText(1, QStringLiteral("甲") + kUserFrameSeparator + QStringLiteral("乙"));
    s.set(cfg::ContactReminderSoundKey, QStringLiteral("a\nb"));  // a line break cannot split the file
    ASSERT_TRUE(s.save());
  }
  Settings again{AppPaths(dir.path())};
  EXPECT_EQ(again.get(cfg::SkinId), 4);
  EXPECT_TRUE(again.get(cfg::LoginAuto));
  EXPECT_EQ(again.get(cfg::PrivacyHotKey), QStringLiteral("Ctrl + Q"));
  EXPECT_EQ(again.userFrameListText(1), QStringLiteral("甲") + kUserFrameSeparator + QStringLiteral("乙"));
  // The line break stored above comes back as a single space.
  EXPECT_EQ(again.contactReminderSound(), QStringLiteral("a b"));
  QFile f(dir.filePath(QStringLiteral("config.ini")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("mine=keep me"));
  // Reads the raw file: the foreign [Other] line survives the rewrite, and the boolean set above
  // is written as 1.
  EXPECT_TRUE(text.contains("AUTO=1"));
}

TEST(Settings, SaveIntoMissingFolderFailsWithMessage) {
  // The root lies under a folder that does not exist, so save cannot create config.ini and must
  // report a non-empty error.
  Settings s{AppPaths(QStringLiteral("/nonexistent/velora-test"))};
  s.set(cfg::SkinId, 1);
  const Status st = s.save();
  EXPECT_FALSE(st);
  EXPECT_FALSE(st.error().isEmpty());
}

// Order: an explicit argument first, then VELORA_HOME, then XDG_DATA_HOME plus /velora; each
// variable is removed before the next check, so only one source is in play at a time.
TEST(AppPaths, ResolvesRootInOrder) {
  EXPECT_EQ(AppPaths::resolveRoot(QStringLiteral("/tmp/x")), QStringLiteral("/tmp/x"));
  qputenv("VELORA_HOME", "/tmp/vh");
  EXPECT_EQ(AppPaths::resolveRoot(), QStringLiteral("/tmp/vh"));
  qunsetenv("VELORA_HOME");
  qputenv("XDG_DATA_HOME", "/tmp/xdg");
  EXPECT_EQ(AppPaths::resolveRoot(), QStringLiteral("/tmp/xdg/velora"));
  qunsetenv("XDG_DATA_HOME");
  AppPaths p(QStringLiteral("/tmp/root/"));
  EXPECT_EQ(p.userDatabase(QStringLiteral("张三")), QStringLiteral("/tmp/root/data/张三.lcg"));
  // A trailing slash on the root does not double up, and the rotation number is appended after the
  // .lcg extension.
  EXPECT_EQ(p.rotationBackup(QStringLiteral("a"), 2), QStringLiteral("/tmp/root/data/dbbak/a.lcg2"));
}
