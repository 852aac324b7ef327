/*
 * Runs the contacts commands of the command-line program in child processes against a temporary
 * home folder. Added contacts are checked through list and find and, where the output cannot show
 * a value, through the user's database opened directly. SetUp creates the user 王五 with password
 * pw. run puts --home and the folder ahead of each argument list and answers the password prompt
 * on standard input, and contacts and listed build on it.
 */
#include "cli_runner.h"

#include "accounts/accounts.h"
#include "common/apppaths.h"
#include "storage/database.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;


namespace {


class CliContactsData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), S(u"王五")}).exitCode, 0);
  }

  // Prepending the folder and then --home gives --home <folder> <args>.
  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    args.prepend(dir_.path());
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }

  CliResult contacts(const QStringList& args, const QByteArray& input = "pw\n") {
    return run(QStringList{QStringLiteral("contacts")} + args, input);
  }

  // The list's lines of the contacts this test added (the new user's own sample contacts aside).
  QStringList listed(const QStringList& keys) {
    const CliResult r = contacts({QStringLiteral("list"), S(u"王五")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList out;
    // Only lines whose first tab field is one of the keys are kept, in the list's own order.
    for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts))
      if (keys.contains(line.section(u'\t', 0, 0))) out << line;
    return out;
  }

  QTemporaryDir dir_;
};

TEST_F(CliContactsData, AddedContactsAreListedWithGroupPathAndStoredBirthdays) {
  // a and b share the group path 朋友/大学, so the database check below can see whether the second add
  // made new groups.
  const CliResult a = contacts({QStringLiteral("add"), S(u"王五"), QStringLiteral("--name"), S(u"张三"),
                                QStringLiteral("--group"), S(u"朋友/大学"), QStringLiteral("--mobile"),
                                QStringLiteral("13900000000"), QStringLiteral("--email"), QStringLiteral("z@example.com"),
                                QStringLiteral("--birthday"), QStringLiteral("1990-05-06"), QStringLiteral("--wedding"),
                                QStringLiteral("2015-10-01")});
  ASSERT_EQ(a.exitCode, 0) << a.err.toStdString();
  const CliResult b = contacts({QStringLiteral("add"), S(u"王五"), QStringLiteral("--name"), S(u"李四"),
                                QStringLiteral("--group"), S(u"朋友/大学"), QStringLiteral("--lunar-birthday"),
                                QStringLiteral("02-30")});
  ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
  const CliResult c = contacts({QStringLiteral("add"), S(u"王五"), QStringLiteral("--name"), QStringLiteral("Top")});
  ASSERT_EQ(c.exitCode, 0) << c.err.toStdString();
  const QString ka = a.out.trimmed();
  const QString kb = b.out.trimmed();
  const QString kc = c.out.trimmed();

  // Fields are key, group, name, mobile, email and birthday. A lunar birthday shows with the 阴历
  // prefix, and a contact without --group has an empty group field. The expected order is the
  // list's own, not the order of adding.
  EXPECT_EQ(listed({ka, kb, kc}),
            (QStringList{kb + S(u"\t朋友/大学\t李四\t\t\t阴历 02-30"),
                         ka + S(u"\t朋友/大学\t张三\t13900000000\tz@example.com\t1990-05-06"),
                         kc + QStringLiteral("\t\tTop\t\t\t")}));

  // The path's groups were made once: the second contact went into the same "大学".
  auto db = db::Database::open(AppPaths(dir_.path()).userDatabase(S(u"王五")), PasswordKey(QStringLiteral("pw")));
  // Opened with a key from pw, the password every call in this fixture gives.
  ASSERT_TRUE(db.isOk());
  auto n = (*db)->scalar(QStringLiteral("select count(*) from userinfo where nodetype=1 and uname=?"), {S(u"大学")});
  EXPECT_EQ(n->toLongLong(), 1);
  // The wedding date has no list column, so ujhjnr and jnrtx are read back joined by '/'.
  auto wedding = (*db)->scalar(QStringLiteral("select ujhjnr||'/'||jnrtx from userinfo where keyid=?"), {ka.toLongLong()});
  EXPECT_EQ(wedding->toString(), QStringLiteral("2015-10-01/1"));
}

TEST_F(CliContactsData, FindMatchesPinyinInitialsAsTheSearchBoxDoes) {
  QStringList keys;
  // zz matches only 张召, Z? matches both 张 and 张召, and LS matches 李四, so lower- and upper-case
  // patterns both work.
  for (const char16_t* name : {u"张", u"张召", u"李四"}) {
    const CliResult r = contacts({QStringLiteral("add"), S(u"王五"), QStringLiteral("--name"), S(name)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    keys << r.out.trimmed();
  }
  auto hits = [&](const QString& pattern) {
    const CliResult r = contacts({QStringLiteral("find"), S(u"王五"), pattern});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList out;
    for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts))
      if (keys.contains(line.section(u'\t', 0, 0))) out << line;
    // The order of find's output is not pinned, so both sides are sorted before comparing.
    out.sort();
    return out;
  };
  EXPECT_EQ(hits(QStringLiteral("zz")), QStringList{keys[1] + S(u"\t张召")});
  QStringList both{keys[0] + S(u"\t张"), keys[1] + S(u"\t张召")};
  both.sort();
  EXPECT_EQ(hits(QStringLiteral("Z?")), both);
  EXPECT_EQ(hits(QStringLiteral("LS")), QStringList{keys[2] + S(u"\t李四")});
}

TEST_F(CliContactsData, BadInputIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    QStringList args;
    int exitCode;
  };
  // Exit 2 is for input refused while parsing: no name, an impossible date, lunar month 13, both
  // birthday kinds, no find pattern or no user. The 51-digit mobile passes parsing and fails later
  // with 1.
  const Case cases[] = {
      {{QStringLiteral("add"), S(u"王五")}, 2},
      {{QStringLiteral("add"), S(u"王五"), QStringLiteral("--name"), QStringLiteral("x"), QStringLiteral("--birthday"),
        QStringLiteral("1990-02-30")},
       2},
      {{QStringLiteral("add"), S(u"王五"), QStringLiteral("--name"), QStringLiteral("x"),
        QStringLiteral("--lunar-birthday"), QStringLiteral("13-01")},
       2},
      {{QStringLiteral("add"), S(u"王五"), QStringLiteral("--name"), QStringLiteral("x"), QStringLiteral("--birthday"),
        QStringLiteral("1990-01-01"), QStringLiteral("--lunar-birthday"), QStringLiteral("01-01")},
       2},
      {{QStringLiteral("add"), S(u"王五"), QStringLiteral("--name"), QStringLiteral("x"), QStringLiteral("--mobile"),
        QString(51, u'1')},
       1},
      {{QStringLiteral("find"), S(u"王五")}, 2},
      {{QStringLiteral("list")}, 2},
  };
  for (const Case& c : cases) {
    const CliResult r = contacts(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
    EXPECT_FALSE(r.err.isEmpty());
  }
  // A wrong password fails with 1 even though the arguments are valid.
  const CliResult wrong = contacts({QStringLiteral("add"), S(u"王五"), QStringLiteral("--name"), QStringLiteral("x")},
                                   "wrong\n");
  EXPECT_EQ(wrong.exitCode, 1);
  const CliResult r = contacts({QStringLiteral("list"), S(u"王五")});
  EXPECT_EQ(r.exitCode, 0);
  // Every refused add used the name x, so a tab-enclosed x in the list would mean one of them was
  // stored.
  EXPECT_FALSE(r.out.contains(QStringLiteral("\tx\t")));
}

}  // namespace
