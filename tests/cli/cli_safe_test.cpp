/*
 * Tests the safe commands of the CLI through real processes in a fresh temporary home with one
 * user. add feeds two stdin lines, the login password and then the record's password, and returns
 * the key printed on stdout. list must show records without their passwords, show prints one
 * password exactly as stored, and every refusal leaves stdout empty.
 */
#include "cli_runner.h"
#include "test_text.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {


class CliSafe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    home_ = dir_.filePath(QStringLiteral("home"));
    ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), S(u"钱七")}).exitCode, 0);
  }
  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    args.prepend(home_);
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }
  CliResult safe(const QStringList& args, const QByteArray& input = "pw\n") {
    return run(QStringList{QStringLiteral("safe")} + args, input);
  }
  qint64 add(const QStringList& options, const QByteArray& password) {
    // The first line logs in; the second is the record's password, kept as typed, spaces included.
    const CliResult r = safe(QStringList{QStringLiteral("add"), S(u"钱七")} + options, "pw\n" + password + "\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // toLongLong gives 0 for output that is not a number, which the callers' ASSERT_GT catches.
    return r.out.trimmed().toLongLong();
  }

  QTemporaryDir dir_;
  QString home_;
};

TEST_F(CliSafe, AddedRecordsAreListedWithoutPasswordsAndShownOneByOne) {
  const qint64 a = add({QStringLiteral("--category"), S(u"网站"), QStringLiteral("--title"), S(u"邮箱"),
                        QStringLiteral("--user"), QStringLiteral("bob"), QStringLiteral("--url"),
                        QStringLiteral("https://mail.example.com")},
                       " s3cret pass ");
  const qint64 b = add({QStringLiteral("--category"), S(u"银行"), QStringLiteral("--title"), S(u"工\t行"),
                        QStringLiteral("--user"), QStringLiteral("alice")},
                       "other");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, a);

  const CliResult list = safe({QStringLiteral("list"), S(u"钱七")});
  ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
  // One row per record: key, category, title, user and URL separated by tabs; the tab in a title
  // becomes a space and a missing URL leaves an empty last field.
  EXPECT_EQ(list.out, QString::number(a) + S(u"\t网站\t邮箱\tbob\thttps://mail.example.com\n") + QString::number(b) +
                          S(u"\t银行\t工 行\talice\t\n"));
  EXPECT_FALSE(list.out.contains(QStringLiteral("s3cret")));

  const CliResult show = safe({QStringLiteral("show"), S(u"钱七"), QString::number(a)});
  ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
  EXPECT_EQ(show.out, QStringLiteral(" s3cret pass \n"));
}

TEST_F(CliSafe, RefusalsAndErrors) {
  const QStringList addBase = {QStringLiteral("add"), S(u"钱七"), QStringLiteral("--category"), QStringLiteral("c"),
                               QStringLiteral("--title"), QStringLiteral("t"), QStringLiteral("--user"),
                               QStringLiteral("u")};
  struct Case {
    QStringList args;
    QByteArray input;
    int exitCode;
    QString err;  // a part of what is printed
  } cases[] = {
      {addBase, "pw\n", 1, S(u"请输入密码")},                    // no record password
      {addBase, "wrong\nx\n", 1, S(u"登陆失败！")},              // login refused
      {{QStringLiteral("add"), S(u"钱七"), QStringLiteral("--title"), QStringLiteral("t")}, "pw\nx\n", 2, {}},
      {{QStringLiteral("show"), S(u"钱七"), QStringLiteral("99")}, "pw\n", 1, QStringLiteral("99")},
      {{QStringLiteral("show"), S(u"钱七"), QStringLiteral("x")}, "pw\n", 2, {}},
      {{QStringLiteral("list"), S(u"钱七")}, "nope\n", 1, S(u"登陆失败！")},
      {{QStringLiteral("steal")}, "pw\n", 2, {}},
  };
  for (const Case& c : cases) {
    const CliResult r = safe(c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
    // An empty err in a case matches any output, so those cases check only the exit code and the
    // empty stdout.
    EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  }
}

}  // namespace
