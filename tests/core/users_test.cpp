/*
 * Tests the account helpers against real files in temporary folders. It covers how user databases
 * are listed from a folder's ".lcg" files and looked up by name ignoring case, and which names and
 * passwords the rules refuse, including the stricter rule for new names. It also covers how the
 * contact caption list is built: fixed pairs always, then custom fields only when a config.ini is
 * present in the application folder.
 */
#include "accounts/users.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;

namespace {
// Creates an empty file at the path. The ASSERT inside this void helper ends only the helper, not
// the calling test.
void touchUsers(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
}  // namespace

TEST(ListUserDatabases, KeepsLcgFilesOnlyWithTheirWholeNames) {
  QTemporaryDir dir;
  // Only regular ".lcg" files count, and the extension matches in any case, so "UPPER.LCG" is
  // kept. "pubinfo" is left out, as is the hidden ".hidden.lcg", and near-miss extensions such as
  // ".lcg1" and ".~lcg" are ignored.
  for (const char16_t* name : {u"张三.lcg", u"a.b.lcg", u"UPPER.LCG", u"pubinfo.lcg", u".hidden.lcg", u"notes.txt",
                               u"x.lcg1", u"y.~lcg"})
    touchUsers(dir.filePath(QString::fromUtf16(name)));
  // A folder whose name ends in ".lcg" is not a database and must not be listed.
  QDir(dir.path()).mkdir(QStringLiteral("folder.lcg"));
  QStringList names = ListUserDatabases(dir.path());
  // Both lists are sorted before comparing, because the listing order is not part of the contract.
  names.sort();
  // A dotted name is listed whole, so it logs in as listed.
  QStringList expected{QStringLiteral("UPPER"), QStringLiteral("a.b"), QStringLiteral("张三")};
  expected.sort();
  EXPECT_EQ(names, expected);
  // A folder that does not exist yields an empty list rather than an error.
  EXPECT_TRUE(ListUserDatabases(dir.filePath(QStringLiteral("missing"))).isEmpty());
  // The lookup ignores case but returns the stored spelling, so login uses the name exactly as it
  // is on disk.
  EXPECT_EQ(FindUserIgnoringCase(dir.path(), QStringLiteral("upper")), QStringLiteral("UPPER"));
  EXPECT_EQ(FindUserIgnoringCase(dir.path(), QStringLiteral("A.B")), QStringLiteral("a.b"));
  // "a" does not match "a.b": only whole names match, never a prefix up to the first dot.
  EXPECT_TRUE(FindUserIgnoringCase(dir.path(), QStringLiteral("a")).isEmpty());
}

TEST(UserNameRules, RefusesNamesThatEscapeOrHideTheFile) {
  EXPECT_TRUE(UserNameProblem(QStringLiteral("张三")).isEmpty());
  EXPECT_TRUE(UserNameProblem(QStringLiteral("a.b")).isEmpty());
  EXPECT_TRUE(UserNameProblem(QStringLiteral("一二三四五六七八九十十二")).isEmpty());  // 12 characters = 24 bytes
  // A rare character outside the basic plane is a name like any other.
  EXPECT_TRUE(UserNameProblem(QString::fromUcs4(U"\U00020000\U0002A6D6")).isEmpty());
  // Control and format characters, line and paragraph separators, bidi overrides, lone surrogates.
  for (const char16_t* bad : {u"", u"../x", u"a/b", u"a\\b", u".x", u"tab\there", u"pubinfo", u"PubInfo",
                              u"一二三四五六七八九十十二三", u"abcdefghijklmnopqrstuvwxy", u"a\u0085b", u"a\u007fb",
                              u"evil\u202Etxt", u"a\u200Bb", u"a\u2066b", u"a\uFEFFb", u"a\u2028b", u"a\u2029b",
                              u"a\u00ADb"})
    EXPECT_FALSE(UserNameProblem(QString::fromUtf16(bad)).isEmpty()) << QString::fromUtf16(bad).toStdString();
  // A lone surrogate cannot be written as a char16_t literal, so it is spliced in with QChar.
  EXPECT_FALSE(UserNameProblem(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")).isEmpty());
  // A leading "-" reads as an option on velora-cli's command line: refused for a new name, while a
  // user so named earlier still passes the file-name rules and logs in.
  for (const char* dashed : {"-", "-x", "--force"}) {
    // A new name starting with "-" gets this particular message rather than a generic one.
    EXPECT_EQ(NewUserNameProblem(QString::fromLatin1(dashed)), QStringLiteral("用户名不能以“-”开头！")) << dashed;
    EXPECT_TRUE(UserNameProblem(QString::fromLatin1(dashed)).isEmpty()) << dashed;
  }
  EXPECT_TRUE(NewUserNameProblem(QStringLiteral("a-b")).isEmpty());
  // NewUserNameProblem also applies every general rule, so a path-escaping name is still refused.
  EXPECT_FALSE(NewUserNameProblem(QStringLiteral("../x")).isEmpty());
  EXPECT_TRUE(PasswordProblem(QStringLiteral("abcdefghijklmnopqrstuvwx")).isEmpty());
  // Passwords have the same length limit as ASCII names: 24 letters pass and 25 fail.
  EXPECT_FALSE(PasswordProblem(QStringLiteral("abcdefghijklmnopqrstuvwxy")).isEmpty());
}

TEST(ContactCaptionList, FixedPairsThenCustomFieldsOnlyWithConfigFile) {
  QTemporaryDir dir;
  {
    // The folder holds no config.ini, so only the fixed column/caption pairs come back.
    Settings none{AppPaths(dir.path())};
    const QList<CaptionPair> pairs = ContactCaptionList(none);
    ASSERT_EQ(pairs.size(), 92);
    EXPECT_EQ(pairs.first().column, QStringLiteral("uname"));
    EXPECT_EQ(pairs.first().caption, QStringLiteral("姓名"));
    EXPECT_EQ(pairs.last().column, QStringLiteral("ufz"));
    EXPECT_EQ(pairs.last().caption, QStringLiteral("备注信息"));
    QStringList columns;
    for (const CaptionPair& p : pairs) {
      columns << p.column;
      // Captions carry no surrounding whitespace.
      EXPECT_EQ(p.caption, p.caption.trimmed());
    }
    columns.removeDuplicates();
    EXPECT_EQ(columns.size(), 92);  // each column once
  }
  QFile f(dir.filePath(QStringLiteral("config.ini")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // mylab2 sets the caption at index 93, the second custom field. mylab18 adds nothing, because
  // the count stays at 17 custom fields.
  f.write("[USERLABLE]\nmylab2=\xE7\xBA\xAA\xE5\xBF\xB5\xE6\x97\xA5\nmylab18=ignored\n");
  f.close();
  Settings with{AppPaths(dir.path())};
  const QList<CaptionPair> pairs = ContactCaptionList(with);
  // With a config.ini present, all 17 custom fields are appended after the 92 fixed pairs,
  // including those the file does not name.
  ASSERT_EQ(pairs.size(), 92 + 17);
  EXPECT_EQ(pairs[92].column, QStringLiteral("field1"));
  EXPECT_EQ(pairs[92].caption, QStringLiteral("自定义1"));
  EXPECT_EQ(pairs[93].caption, QStringLiteral("纪念日"));
  EXPECT_EQ(pairs.last().column, QStringLiteral("field17"));
}
