/*
 * Runs the command-line tool end to end for account and maintenance commands: user add, list,
 * check and passwd, db info, backup, restore and compact. Every call goes through the fixture's
 * run helper, which points the tool at a fresh temporary home, so each test starts with no users
 * and sees only what its own earlier calls wrote. Passwords and other answers are fed as standard
 * input, one line per prompt. The checks read only the exit code and the text on standard output
 * and standard error. In these tests exit code 1 marks a refused request and 2 marks a malformed
 * command line.
 */
#include "cli_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own QTemporaryDir as the tool's home, so users made in one test never leak
// into another.
class CliAccounts : public ::testing::Test {
 protected:
  // Prepending the path first and the option second yields "--home <dir> <command...>". Input
  // defaults to empty, which the tests use to mean that no password was typed at all.
  CliResult run(QStringList args, const QByteArray& input = {}) {
    args.prepend(dir_.path());
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }
  QTemporaryDir dir_;
};

}  // namespace

TEST_F(CliAccounts, AddListCheckAndRefuse) {
  // A non-ASCII name checks that user names pass through arguments and storage unchanged; list
  // must give it back exactly as written.
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("张三")}, "pw\n").exitCode, 0);
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("Bob")}, "x\n").exitCode, 0);
  const CliResult list = run({QStringLiteral("user"), QStringLiteral("list")});
  ASSERT_EQ(list.exitCode, 0);
  // List prints one name per line, but its order is not relied on, so the names are sorted before
  // the compare.
  QStringList names = list.out.split(u'\n', Qt::SkipEmptyParts);
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Bob"), QStringLiteral("张三")}));

  // Adding a name that already exists is refused with exit 1 and the "user already exists"
  // message.
  const CliResult again = run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("张三")}, "pw\n");
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.err.trimmed(), QStringLiteral("用户已经存在！"));
  // With no input at all there is no password to read, and the add is refused rather than made
  // with an empty password.
  const CliResult noPassword = run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("Carl")});
  EXPECT_EQ(noPassword.exitCode, 1);
  EXPECT_EQ(noPassword.err.trimmed(), QStringLiteral("请输入密码！"));

  // " pw " logs in as "pw", so surrounding spaces in the typed answer are dropped before the
  // check.
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("check"), QStringLiteral("张三")}, " pw \n").exitCode, 0);
  const CliResult wrong = run({QStringLiteral("user"), QStringLiteral("check"), QStringLiteral("张三")}, "nope\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_EQ(wrong.err.trimmed(), QStringLiteral("登陆失败！"));
  // An unknown user fails with exit 1, the same code as a wrong password.
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("check"), QStringLiteral("nobody")}, "pw\n").exitCode, 1);
  // A missing user name and an unknown subcommand are usage errors with exit 2, kept apart from
  // the refusals above.
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("add")}).exitCode, 2);
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("frobnicate"), QStringLiteral("x")}).exitCode, 2);

  // A name every later command would read as an option is refused when the user is made.
  const CliResult dashed = run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("--force")}, "pw\n");
  EXPECT_EQ(dashed.exitCode, 1);
  EXPECT_EQ(dashed.err.trimmed(), QStringLiteral("用户名不能以“-”开头！"));
  // The refused name must not have been stored under any form.
  EXPECT_FALSE(run({QStringLiteral("user"), QStringLiteral("list")}).out.contains(QStringLiteral("--force")));
}

// Each data command must check the login password before doing anything else. With no input, and
// with a wrong first line, it exits 1 with the login-failed message and prints nothing.
TEST_F(CliAccounts, DataCommandsRefuseWithoutTheLoginPassword) {
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("Anna")}, "pw\n").exitCode, 0);
  const QString backup = dir_.filePath(QStringLiteral("b"));
  const QList<QStringList> commands = {
      {QStringLiteral("db"), QStringLiteral("info"), QStringLiteral("Anna")},
      {QStringLiteral("backup"), QStringLiteral("Anna"), backup},
      {QStringLiteral("compact"), QStringLiteral("Anna")},
      {QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("Anna")},
  };
  for (const QStringList& cmd : commands) {
    // The extra "x" lines would answer passwd's two new-password prompts. A command that skipped
    // the login check would therefore go on and succeed, not stall on missing input.
    for (const QByteArray& input : {QByteArray(), QByteArray("wrong\nx\nx\n")}) {
      const CliResult r = run(cmd, input);
      EXPECT_EQ(r.exitCode, 1) << cmd.join(u' ').toStdString();
      EXPECT_EQ(r.err.trimmed(), QStringLiteral("登陆失败！"));
      EXPECT_TRUE(r.out.isEmpty());
    }
  }
  // Backup appends .lcg to the path it is given, so this is the name a wrongly allowed backup
  // would have written.
  EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral(".lcg")));
}

TEST_F(CliAccounts, DbInfoListsVersionAndTables) {
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("Anna")}, "pw\n").exitCode, 0);
  const CliResult info = run({QStringLiteral("db"), QStringLiteral("info"), QStringLiteral("Anna")}, "pw\n");
  ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
  const QStringList lines = info.out.split(u'\n', Qt::SkipEmptyParts);
  // A fresh user's database already holds more than 20 entries to report; the first line is the
  // version, and each later line is one name and one number, separated by a single tab.
  ASSERT_GT(lines.size(), 20);
  EXPECT_EQ(lines.first(), QStringLiteral("version\tv2.3"));
  EXPECT_TRUE(lines.contains(QStringLiteral("usermsg\t1")));
  EXPECT_TRUE(lines.contains(QStringLiteral("daystyle\t9")));
  for (const QString& line : lines.mid(1)) EXPECT_EQ(line.count(u'\t'), 1) << line.toStdString();
}

TEST_F(CliAccounts, PasswdBackupRestoreCompactRoundTrip) {
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("Anna")}, "old\n").exitCode, 0);
  const CliResult b = run({QStringLiteral("backup"), QStringLiteral("Anna"), dir_.filePath(QStringLiteral("report"))}, "old\n");
  ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
  // The target "report" has no suffix; the tool writes report.lcg and prints that full path on
  // standard output.
  const QString written = dir_.filePath(QStringLiteral("report.lcg"));
  EXPECT_EQ(b.out.trimmed(), written);
  EXPECT_TRUE(QFileInfo::exists(written));
  // A second backup to the same file needs --force.
  EXPECT_EQ(run({QStringLiteral("backup"), QStringLiteral("Anna"), written}, "old\n").exitCode, 1);
  EXPECT_EQ(run({QStringLiteral("backup"), QStringLiteral("Anna"), written, QStringLiteral("--force")}, "old\n").exitCode, 0);

  // Input is the old password, then the new one twice. "new" and "New" differ, so the change is
  // refused and the old password stays.
  const CliResult mismatch = run({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("Anna")}, "old\nnew\nNew\n");
  EXPECT_EQ(mismatch.exitCode, 1);
  EXPECT_EQ(mismatch.err.trimmed(), QStringLiteral("输入的新密码不一致！"));
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("Anna")}, "old\nnew\nnew\n").exitCode, 0);
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("check"), QStringLiteral("Anna")}, "new\n").exitCode, 0);

  // Restore checks the password kept inside the backup, which is still "old". The current "new" is
  // rejected with "user or password wrong".
  const CliResult badLogin = run({QStringLiteral("restore"), written, QStringLiteral("Anna")}, "new\n");
  EXPECT_EQ(badLogin.exitCode, 1);
  EXPECT_EQ(badLogin.err.trimmed(), QStringLiteral("用户或密码错误！"));
  // The right password without --force is refused, and the current data is left alone: "new" still
  // logs in afterwards.
  const CliResult noForce = run({QStringLiteral("restore"), written, QStringLiteral("Anna")}, "old\n");
  EXPECT_EQ(noForce.exitCode, 1);
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("check"), QStringLiteral("Anna")}, "new\n").exitCode, 0);
  // With --force the backup replaces the user's data, and with it the stored login password, so
  // "old" works again.
  const CliResult restored = run({QStringLiteral("restore"), written, QStringLiteral("Anna"), QStringLiteral("--force")}, "old\n");
  ASSERT_EQ(restored.exitCode, 0) << restored.err.toStdString();
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("check"), QStringLiteral("Anna")}, "old\n").exitCode, 0);
  // A backup file that does not exist is reported as an invalid data-file format, not as a
  // separate not-found error.
  const CliResult missing = run({QStringLiteral("restore"), dir_.filePath(QStringLiteral("nothing.lcg")), QStringLiteral("Anna")}, "old\n");
  EXPECT_EQ(missing.err.trimmed(), QStringLiteral("数据文件为非法格式！"));

  // Compact must leave the database readable with the same password.
  const CliResult c = run({QStringLiteral("compact"), QStringLiteral("Anna")}, "old\n");
  EXPECT_EQ(c.exitCode, 0) << c.err.toStdString();
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("check"), QStringLiteral("Anna")}, "old\n").exitCode, 0);
}
