// Start with the session: the autostart entry's place, content and removal, and Exec= quoting
// read back the way a desktop reads it.

#include "platform/linux/xdgautostart.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace velora {
namespace {

// Returns the whole file as UTF-8 text, or an empty string when it cannot be opened.
QString ReadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The Exec= value as a desktop reads it: first the string escapes, then the quoting rules.
QStringList ParseExec(const QString& value) {
  // First pass, the string escapes: \n, \t, \r and \s become their characters, and any other
  // escaped character stands for itself, so "\\" becomes "\".
  QString unescaped;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] == u'\\' && i + 1 < value.size()) {
      const QChar n = value[++i];
      unescaped += n == u'n' ? QChar(u'\n') : n == u't' ? QChar(u'\t') : n == u'r' ? QChar(u'\r') : n == u's' ? QChar(u' ') : n;
    } else {
      unescaped += value[i];
    }
  }
  QStringList args;
  QString current;
  bool inQuotes = false, have = false;
  for (qsizetype i = 0; i < unescaped.size(); ++i) {
    const QChar c = unescaped[i];
    if (inQuotes) {
      // Second pass, the quoting rules: inside quotes a backslash takes the next character
      // literally. So "/a\\\\b" becomes "/a\\b" after the first pass and "/a\b" after this one.
      if (c == u'\\' && i + 1 < unescaped.size()) {
        current += unescaped[++i];
      } else if (c == u'"') {
        inQuotes = false;
      } else {
        current += c;
      }
    } else if (c == u'"') {
      // Setting have at an opening quote makes an empty quoted "" count as an argument.
      inQuotes = have = true;
    } else if (c == u' ') {
      // Unquoted spaces end the current argument, and runs of spaces produce no empty arguments.
      if (have) args << current;
      current.clear();
      have = false;
    } else {
      current += c;
      have = true;
    }
  }
  if (have) args << current;
  // "%%" is a literal percent, quoted or not.
  for (QString& a : args) a.replace(QStringLiteral("%%"), QStringLiteral("%"));
  return args;
}

QString ExecValue(const QString& entry) {
  for (const QString& line : entry.split(u'\n')) {
    // Returns the text after the first "Exec=" line's key, or an empty string when there is none.
    if (line.startsWith(u"Exec=")) return line.mid(5);
  }
  return {};
}

TEST(Autostart, WritesAndRemovesTheEntryUnderConfigHome) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  // The third argument sets the config folder directly, so the entry lands under it instead of
  // under the user's real config home.
  XdgAutostart autostart(QStringLiteral("/opt/velora/bin/velora"), {}, config.path());
  const QString entry = config.path() + QStringLiteral("/autostart/velora.desktop");
  // entryPath is known before anything is written, and isEnabled is false while no file exists.
  EXPECT_EQ(autostart.entryPath(), entry);
  EXPECT_FALSE(autostart.isEnabled());
  EXPECT_TRUE(autostart.disable());  // nothing to remove is not a failure

  // enable must create the missing "autostart" folder before writing the entry.
  ASSERT_TRUE(autostart.enable());  // creates the autostart folder too
  EXPECT_TRUE(autostart.isEnabled());
  const QString text = ReadText(entry);
  EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\n")) << text.toStdString();
  EXPECT_TRUE(text.contains(u"\nType=Application\n"));
  EXPECT_TRUE(text.contains(u"\nName=Velora\n"));
  EXPECT_EQ(ExecValue(text), u"/opt/velora/bin/velora");

  // A second enable rewrites the same file with the same text rather than adding another entry.
  ASSERT_TRUE(autostart.enable());  // again: replaced, still one entry
  EXPECT_EQ(ReadText(entry), text);

  EXPECT_TRUE(autostart.disable());
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_FALSE(autostart.isEnabled());
}

TEST(Autostart, FollowsXdgConfigHome) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  const QByteArray configHome = config.path().toUtf8();
  // With no config folder given, the entry goes under XDG_CONFIG_HOME.
  const test::ScopedEnv env("XDG_CONFIG_HOME", configHome.constData());
  XdgAutostart autostart(QStringLiteral("/usr/bin/velora"));
  EXPECT_EQ(autostart.entryPath(), config.path() + QStringLiteral("/autostart/velora.desktop"));
  EXPECT_TRUE(autostart.enable());
  EXPECT_TRUE(QFile::exists(config.path() + QStringLiteral("/autostart/velora.desktop")));
  EXPECT_TRUE(autostart.disable());
  // The same object now reports a path under ~/.config, so entryPath reads the variable on each
  // call and ignores relative values.
  qputenv("XDG_CONFIG_HOME", "relative/path");  // ignored, as the base-directory rules say
  EXPECT_EQ(autostart.entryPath(), QDir::homePath() + QStringLiteral("/.config/autostart/velora.desktop"));
}

TEST(Autostart, ExecLineReadsBackAsTheSameProgramAndArguments) {
  // Each program path holds characters that the Exec= escapes or quoting must survive: spaces,
  // quotes, "$", backticks, a backslash, "%", a tab, and shell punctuation.
  const QStringList programs = {
      QStringLiteral("/usr/bin/velora"),
      QStringLiteral("/home/张三/My Apps/velora"),
      QStringLiteral("/opt/a\"b/$HOME/`x`/velora"),
      QStringLiteral("/opt/back\\slash/velora"),
      QStringLiteral("/opt/100%/velora"),
      QStringLiteral("/opt/tab\there/velora"),
      QStringLiteral("/opt/semi;colon&amp|pipe(1)*?#~/velora"),
  };
  for (const QString& program : programs) {
    const QStringList arguments = {QStringLiteral("--home"), QStringLiteral("/data/my velora")};
    const QString exec = ExecValue(AutostartEntryText(program, arguments));
    // The program and its arguments must come back from ParseExec unchanged and in order.
    EXPECT_EQ(ParseExec(exec), QStringList({program}) + arguments) << exec.toStdString();
  }
  // Plain paths stay unquoted; reserved characters force quotes; a backslash ends up as four.
  EXPECT_EQ(ExecValue(AutostartEntryText(QStringLiteral("/usr/bin/velora"), {})), u"/usr/bin/velora");
  EXPECT_EQ(ExecValue(AutostartEntryText(QStringLiteral("/a b/velora"), {})), u"\"/a b/velora\"");
  // One backslash becomes two from quoting, then four from the string escapes.
  EXPECT_EQ(ExecValue(AutostartEntryText(QStringLiteral("/a\\b"), {})), u"\"/a\\\\\\\\b\"");
  // A "%" alone does not force quotes; it is doubled, and ParseExec turns "%%" back into "%".
  EXPECT_EQ(ExecValue(AutostartEntryText(QStringLiteral("/a%b"), {})), u"/a%%b");
}

TEST(Autostart, RelativeProgramPathIsMadeAbsolute) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  XdgAutostart autostart(QStringLiteral("bin/velora"), {}, config.path());
  ASSERT_TRUE(autostart.enable());
  const QString exec = ExecValue(ReadText(autostart.entryPath()));
  // A relative program path is resolved against the current working directory when the entry is
  // written.
  EXPECT_EQ(exec, QDir::current().absoluteFilePath(QStringLiteral("bin/velora")));
}

TEST(Autostart, UnwritableConfigFolderFails) {
  QTemporaryDir config;
  ASSERT_TRUE(config.isValid());
  // "autostart" is taken by a file, so the folder cannot be made.
  QFile blocker(config.path() + QStringLiteral("/autostart"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  XdgAutostart autostart(QStringLiteral("/usr/bin/velora"), {}, config.path());
  // enable reports failure when the folder cannot be made, and no entry is left behind.
  EXPECT_FALSE(autostart.enable());
  EXPECT_FALSE(autostart.isEnabled());
}

}  // namespace
}  // namespace velora
