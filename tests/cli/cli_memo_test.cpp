/*
 * Drives the memo commands of the CLI end to end. Each test gets a fresh temporary home with one
 * user made in SetUp, then runs memo add, list and demo and checks the exit codes and the
 * tab-separated rows that list prints. Every call goes through run, which puts --home first and
 * feeds the login password on stdin, so tests never share data. Exit code 2 marks a refused
 * command line and 1 a refusal after parsing, and the refusal test checks that neither changes the
 * row count.
 */
#include "cli_runner.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <QDate>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace {


class CliMemo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    home_ = dir_.filePath(QStringLiteral("home"));
    // The user is made once per test with the default password line, which every later call
    // repeats.
    ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), S(u"钱七")}).exitCode, 0);
  }
  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    // The two prepends run in reverse order, so the command line starts with --home <home> and the
    // subcommand follows.
    args.prepend(home_);
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }
  CliResult memo(const QStringList& args, const QByteArray& input = "pw\n") {
    return run(QStringList{QStringLiteral("memo")} + args, input);
  }
  // The rows `memo list` prints for memos added in this test (the template brings its own).
  QStringList listedAfter(int firstKey) {
    const CliResult r = memo({QStringLiteral("list"), S(u"钱七")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList out;
    for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts))
      if (line.section(u'\t', 0, 0).toInt() >= firstKey) out << line;
    return out;
  }

  QTemporaryDir dir_;
  QString home_;
};

TEST_F(CliMemo, AddedMemosAreListedWithLabelsAndFirstLine) {
  const CliResult a = memo({QStringLiteral("add"), S(u"钱七"), S(u"买菜\n鸡蛋\t牛奶"), QStringLiteral("--labels"),
                            S(u"生活,新标签")});
  ASSERT_EQ(a.exitCode, 0) << a.err.toStdString();
  const int key = a.out.trimmed().toInt();
  ASSERT_GT(key, 0);
  const CliResult b = memo({QStringLiteral("add"), S(u"钱七"), QStringLiteral("second")});
  ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
  EXPECT_EQ(b.out.trimmed().toInt(), key + 1);

  const QStringList rows = listedAfter(key);
  ASSERT_EQ(rows.size(), 2);
  const QStringList first = rows[0].split(u'\t');
  ASSERT_EQ(first.size(), 4) << rows[0].toStdString();
  EXPECT_EQ(first[0].toInt(), key);
  // The second field is a time stamp: today's date as yyyy-MM-dd (10 characters) plus six more, 16
  // in all.
  EXPECT_TRUE(first[1].startsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))) << first[1].toStdString();
  EXPECT_EQ(first[1].size(), 16);
  EXPECT_EQ(first[2], S(u"生活,新标签"));
  // Only the first line of a multi-line text is shown, so the tab inside the second line never
  // splits the row into more fields.
  EXPECT_EQ(first[3], S(u"买菜"));
  EXPECT_EQ(rows[1].split(u'\t').value(3), QStringLiteral("second"));
}

TEST_F(CliMemo, ListShowsTemplateMemosDecipheredNeverTheirMarker) {
  const CliResult r = memo({QStringLiteral("list"), S(u"钱七")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts)) {
    // section from field 3 to the end keeps the whole text even if it held a tab.
    const QString text = line.section(u'\t', 3);
    EXPECT_FALSE(text.isEmpty()) << line.toStdString();
    // a still-enciphered text would be a run of hex digits
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{16,}$"));
    EXPECT_FALSE(hex.match(text).hasMatch()) << line.toStdString();
  }
}

TEST_F(CliMemo, RefusalsChangeNothing) {
  const struct {
    QStringList args;
    QByteArray input;
    int exitCode;
  } cases[] = {
      {{QStringLiteral("add"), S(u"钱七")}, "pw\n", 2},
      {{QStringLiteral("add"), S(u"钱七"), QStringLiteral("   ")}, "pw\n", 2},
      {{QStringLiteral("add"), S(u"钱七"), QStringLiteral("x"), QStringLiteral("--labels")}, "pw\n", 2},
      {{QStringLiteral("add"), S(u"钱七"), QStringLiteral("x"), QStringLiteral("--bogus")}, "pw\n", 2},
      {{QStringLiteral("add"), S(u"钱七"), QStringLiteral("x"), QStringLiteral("--labels"), S(u"全部")}, "pw\n", 1},
      {{QStringLiteral("add"), S(u"钱七"), QStringLiteral("x")}, "wrong\n", 1},
      {{QStringLiteral("list")}, "pw\n", 2},
      {{QStringLiteral("frob"), S(u"钱七")}, "pw\n", 2},
  };
  // Counting newlines counts the listed rows, before and after the refusals.
  const int before = int(memo({QStringLiteral("list"), S(u"钱七")}).out.count(u'\n'));
  for (const auto& c : cases) {
    const CliResult r = memo(c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << " " << r.err.toStdString();
  }
  EXPECT_EQ(int(memo({QStringLiteral("list"), S(u"钱七")}).out.count(u'\n')), before);
}

TEST_F(CliMemo, DemoAddsMemos) {
  const int before = int(memo({QStringLiteral("list"), S(u"钱七")}).out.count(u'\n'));
  const CliResult r = run({QStringLiteral("demo"), S(u"钱七"), QStringLiteral("--memos"), QStringLiteral("50")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("50 memos"))) << r.out.toStdString();
  EXPECT_EQ(int(memo({QStringLiteral("list"), S(u"钱七")}).out.count(u'\n')), before + 50);
  // A count of zero is refused as a bad argument (exit 2), not run as an empty demo.
  EXPECT_EQ(run({QStringLiteral("demo"), S(u"钱七"), QStringLiteral("--memos"), QStringLiteral("0")}).exitCode, 2);
}

}  // namespace
