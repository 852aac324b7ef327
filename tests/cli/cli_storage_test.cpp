// Storage faults seen from outside, with real processes: the stock sqlcipher shell, kills in the
// middle of a re-key, damaged files, racing and in-use maintenance, odd arguments.

#include "cli_runner.h"

#include "accounts/accounts.h"
#include "accounts/backup.h"
#include "common/apppaths.h"
#include "common/filesafety.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/template.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using namespace velora;

namespace {

// Each test uses the temporary dir itself as the home and builds an AppPaths on it, so userFile,
// the backup paths and tempFiles point at the files the CLI works on under --home.
class CliStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    paths_ = std::make_unique<AppPaths>(dir_.path());
  }
  // Stdin is empty unless given, so any command that asks for a password must be passed one.
  CliResult run(QStringList args, const QByteArray& input = {}) {
    args.prepend(dir_.path());
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }
  const AppPaths& paths() const { return *paths_; }
  QString userFile(const QString& name) const { return paths().userDatabase(name); }
  // Makes a user file keyed with the shared DatabaseKey instead of a key from the password, which
  // the re-key test starts from: the template first, then the account row. The fixed date makes
  // the template the same on any day.
  void legacyUser(const QString& name, const QString& password) {
    ASSERT_TRUE(QDir().mkpath(paths().dataDir()));
    ASSERT_TRUE(CreateTemplateDatabase(userFile(name), DatabaseKey(), QDate(2026, 12, 13)));
    auto db = db::Database::open(userFile(name), DatabaseKey());
    ASSERT_TRUE(db);
    ASSERT_TRUE(WriteAccountRow(**db, name, password));
  }
  // Returns -1 when the key does not open the file or the query fails, so a count of tasks also
  // tells which key the file is under.
  static qint64 taskCount(const QString& path, const QByteArray& key) {
    auto db = db::Database::open(path, key);
    if (!db) return -1;
    auto n = (*db)->scalar(QStringLiteral("select count(*) from mytask"));
    return n ? n->toLongLong() : -1;
  }
  QStringList tempFiles() const {
    // Hidden files count too; these are what an interrupted run leaves in the data folder.
    return QDir(paths().dataDir()).entryList({QStringLiteral("*.tmp"), QStringLiteral("*.tmp-journal")}, QDir::Files | QDir::Hidden);
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppPaths> paths_;
};

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QByteArray readBytes(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, the same as the empty-file case.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(CliStorage, TheStockSqlcipherShellOpensAUserDatabaseWithThePassword) {
  if (!QFileInfo::exists(QStringLiteral("/usr/bin/sqlcipher"))) GTEST_SKIP() << "no sqlcipher shell";
  // The password line has spaces around it; the shell below opens the file with 'pass word', so
  // the spaces are not part of the key.
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("anna")}, " pass word \n").exitCode, 0);
  auto shell = [&](const QByteArray& script) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/sqlcipher"), {userFile(QStringLiteral("anna"))});
    p.write(script);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    // Standard error is folded in, so a failed key shows up as text other than 1.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
  };
  // The account table holds one row for the one user.
  EXPECT_EQ(shell("PRAGMA key='pass word';\nselect count(*) from usermsg;\n"), QStringLiteral("1"));
  EXPECT_NE(shell("PRAGMA key='tqrpz7263';\nselect count(*) from usermsg;\n"), QStringLiteral("1"));
}

TEST_F(CliStorage, AKillAtAnyMomentOfTheRekeyLeavesAFileThatOpensWithOneOfTheKeys) {
  legacyUser(QStringLiteral("anna"), QStringLiteral("pw"));
  const QString path = userFile(QStringLiteral("anna"));
  const qint64 tasks = taskCount(path, DatabaseKey());
  ASSERT_GT(tasks, 0);
  bool rekeyed = false;
  // Up to 14 rounds, each killing db info later (20, 45, 70 ... 345 ms), stopping early once the
  // file is under the password key.
  for (int round = 0; round < 14 && !rekeyed; ++round) {
    QProcess p;
    p.start(QStringLiteral(VELORA_CLI_PATH), {QStringLiteral("--home"), dir_.path(), QStringLiteral("db"), QStringLiteral("info"),
                                              QStringLiteral("anna")});
    ASSERT_TRUE(p.waitForStarted());
    p.write("pw\n");
    p.closeWriteChannel();
    QThread::msleep(20 + round * 25);
    p.kill();
    p.waitForFinished(10000);
    // Whatever the moment, one of the two keys opens the file, with every row.
    const qint64 withPassword = taskCount(path, PasswordKey(QStringLiteral("pw")));
    const qint64 withShared = taskCount(path, DatabaseKey());
    ASSERT_TRUE(withPassword == tasks || withShared == tasks) << "round " << round;
    // Once the password key opens it, the re-key has finished and later kills can show nothing
    // new.
    rekeyed = withPassword == tasks;
  }
  // A later run finishes the job and clears what the killed ones left.
  const CliResult info = run({QStringLiteral("db"), QStringLiteral("info"), QStringLiteral("anna")}, "pw\n");
  ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
  EXPECT_EQ(taskCount(path, PasswordKey(QStringLiteral("pw"))), tasks);
  // After the re-key the shared key no longer opens the file.
  EXPECT_EQ(taskCount(path, DatabaseKey()), -1);
  EXPECT_TRUE(tempFiles().isEmpty()) << tempFiles().join(u' ').toStdString();
}

TEST_F(CliStorage, DamagedFilesAreNamedAndNotBlamedOnThePassword) {
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("anna")}, "pw\n").exitCode, 0);
  ASSERT_EQ(run({QStringLiteral("db"), QStringLiteral("info"), QStringLiteral("anna")}, "pw\n").exitCode, 0);
  const QString path = userFile(QStringLiteral("anna"));
  const QByteArray good = readBytes(path);
  // The file must be over 64 KiB so that its middle lies well past the first page.
  ASSERT_GT(good.size(), 64 * 1024);
  // A backup made under the password lets the login tell a damaged first page from a wrong password.
  ASSERT_TRUE(QDir().mkpath(paths().backupDir()));
  ASSERT_TRUE(QFile::copy(path, paths().rotationBackup(QStringLiteral("anna"), 2)));
  QByteArray firstPage = good;
  // XOR with 0x77 flips bits in the first 32 bytes, the start of the first page.
  for (int i = 0; i < 32; ++i) firstPage[i] = char(firstPage[i] ^ 0x77);
  QByteArray middle = good;
  // Overwrites 1 KiB starting at half the size rounded down to a whole KiB: for 100000 bytes,
  // 50000 rounds down to 49152, so bytes 49152 to 50175 become 0x55.
  for (int i = 0; i < 1024; ++i) middle[good.size() / 2 / 1024 * 1024 + i] = char(0x55);
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // Cut in half keeps whole KiB, cut mid-page ends 300 bytes short, text is 750 bytes, and plain
  // sqlite is a 4096-byte file with an unencrypted SQLite header.
  const Case cases[] = {
      {"cut in half", good.left(good.size() / 2 / 1024 * 1024)},
      {"cut mid-page", good.left(good.size() - 300)},
      {"empty", QByteArray()},
      {"text", QByteArray("not a database\n").repeated(50)},
      {"plain sqlite", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')},
      {"first page damaged", firstPage},
      {"a page in the middle damaged", middle},
  };
  for (const Case& c : cases) {
    // Failures inside the loop name the case.
    SCOPED_TRACE(c.name);
    writeBytes(path, c.bytes);
    // Both the login check and db info must fail on each damaged file.
    for (const QStringList& cmd : {QStringList{QStringLiteral("user"), QStringLiteral("check"), QStringLiteral("anna")},
                                   QStringList{QStringLiteral("db"), QStringLiteral("info"), QStringLiteral("anna")}}) {
      const CliResult r = run(cmd, "pw\n");
      if (QByteArrayView(c.name) == "a page in the middle damaged" && cmd.first() == u"user") {
        // The account row may sit on a page that is whole: the check can pass; db info cannot.
        EXPECT_TRUE(r.exitCode == 0 || r.err.contains(QDir::toNativeSeparators(path)));
        continue;
      }
      // Every other case is a failure (exit 1) that does not print the login-failure message, so
      // damage is never reported as a wrong password.
      EXPECT_EQ(r.exitCode, 1) << cmd.join(u' ').toStdString();
      EXPECT_FALSE(r.err.contains(QStringLiteral("登陆失败！"))) << r.err.toStdString();
    }
    const CliResult check = run({QStringLiteral("user"), QStringLiteral("check"), QStringLiteral("anna")}, "pw\n");
    if (check.exitCode != 0) {
      // A failing check names the damaged file, with native separators, and anna.lcg2.
      EXPECT_TRUE(check.err.contains(QDir::toNativeSeparators(path))) << check.err.toStdString();
      EXPECT_TRUE(check.err.contains(QStringLiteral("anna.lcg2"))) << check.err.toStdString();
    }
    EXPECT_EQ(readBytes(path), c.bytes);  // nothing written over the evidence
  }
  // A wrong password on a whole file keeps the login's own words.
  writeBytes(path, good);
  const CliResult wrong = run({QStringLiteral("user"), QStringLiteral("check"), QStringLiteral("anna")}, "nope\n");
  EXPECT_EQ(wrong.exitCode, 1);
  // With the whole file back, a wrong password gives exactly the login message and nothing else.
  EXPECT_EQ(wrong.err.trimmed(), QStringLiteral("登陆失败！"));
}

TEST_F(CliStorage, NamesAreUniqueWithoutRegardToCaseAndDottedNamesWork) {
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("alice")}, "pw\n").exitCode, 0);
  for (const char* other : {"Alice", "ALICE"}) {
    const CliResult r = run({QStringLiteral("user"), QStringLiteral("add"), QString::fromLatin1(other)}, "pw\n");
    EXPECT_EQ(r.exitCode, 1);
    // Variants of an existing name that differ only in case are refused with the already-exists
    // message.
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("用户已经存在！"));
  }
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("a.b")}, "pw\n").exitCode, 0);
  QStringList listed = run({QStringLiteral("user"), QStringLiteral("list")}).out.split(u'\n', Qt::SkipEmptyParts);
  listed.sort();
  EXPECT_EQ(listed, (QStringList{QStringLiteral("a.b"), QStringLiteral("alice")}));
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("check"), QStringLiteral("a.b")}, "pw\n").exitCode, 0);
  // A name holding U+202E, the right-to-left override, is refused.
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("evil\u202Etxt")}, "pw\n").exitCode, 1);

  // Two processes creating one name: exactly one user, not two failures.
  QProcess a, b;
  for (QProcess* p : {&a, &b}) {
    p->start(QStringLiteral(VELORA_CLI_PATH), {QStringLiteral("--home"), dir_.path(), QStringLiteral("user"), QStringLiteral("add"),
                                               QStringLiteral("zoe")});
    ASSERT_TRUE(p->waitForStarted());
    p->write("pw\n");
    p->closeWriteChannel();
  }
  ASSERT_TRUE(a.waitForFinished(60000) && b.waitForFinished(60000));
  // Exactly one of the two racing adds succeeds; the check below shows the user exists and takes
  // its password.
  EXPECT_EQ(int(a.exitCode() == 0) + int(b.exitCode() == 0), 1);
  EXPECT_EQ(run({QStringLiteral("user"), QStringLiteral("check"), QStringLiteral("zoe")}, "pw\n").exitCode, 0);
  // The losing process leaves no temporary file behind.
  EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(CliStorage, CompactionAndRestoreAreRefusedWhileTheProgramHasTheUserLoggedIn) {
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("anna")}, "pw\n").exitCode, 0);
  const QString backup = dir_.filePath(QStringLiteral("b.lcg"));
  ASSERT_EQ(run({QStringLiteral("backup"), QStringLiteral("anna"), backup}, "pw\n").exitCode, 0);
  {
    // The running program holds the session lock of its user.
    auto program = FileLock::acquire(UserSessionLockPath(paths(), QStringLiteral("anna")), FileLock::Mode::Exclusive);
    ASSERT_TRUE(program);
    const QByteArray before = readBytes(userFile(QStringLiteral("anna")));
    const CliResult compact = run({QStringLiteral("compact"), QStringLiteral("anna")}, "pw\n");
    EXPECT_EQ(compact.exitCode, 1);
    // compact's error only has to contain the in-use message; restore's must be exactly that
    // message.
    EXPECT_TRUE(compact.err.contains(CompactInUseMessage(QStringLiteral("anna")))) << compact.err.toStdString();
    const CliResult restore = run({QStringLiteral("restore"), backup, QStringLiteral("anna"), QStringLiteral("--force")}, "pw\n");
    EXPECT_EQ(restore.exitCode, 1);
    EXPECT_EQ(restore.err.trimmed(), RestoreInUseMessage(QStringLiteral("anna")));
    EXPECT_EQ(readBytes(userFile(QStringLiteral("anna"))), before);
  }
  // Once the block ends the lock is released, and both commands succeed.
  EXPECT_EQ(run({QStringLiteral("compact"), QStringLiteral("anna")}, "pw\n").exitCode, 0);
  EXPECT_EQ(run({QStringLiteral("restore"), backup, QStringLiteral("anna"), QStringLiteral("--force")}, "pw\n").exitCode, 0);
}

TEST_F(CliStorage, CompactionWhileAnotherProcessAddsTasksLosesNone) {
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("anna")}, "pw\n").exitCode, 0);
  const qint64 before = taskCount(userFile(QStringLiteral("anna")), PasswordKey(QStringLiteral("pw")));
  int added = 0;
  // The writer thread runs 12 task adds one after another while the main thread runs 6
  // compactions; only the writer touches added until the join.
  std::thread writer([&] {
    for (int i = 0; i < 12; ++i) {
      const CliResult r = runCli({QStringLiteral("--home"), dir_.path(), QStringLiteral("task"), QStringLiteral("add"),
                                  QStringLiteral("anna"), QStringLiteral("--subject"), QStringLiteral("并发%1").arg(i)},
                                 "pw\n");
      // A failed add leaves added short of 12.
      if (r.exitCode == 0) ++added;
    }
  });
  int compacted = 0;
  for (int i = 0; i < 6; ++i) compacted += run({QStringLiteral("compact"), QStringLiteral("anna")}, "pw\n").exitCode == 0;
  writer.join();
  EXPECT_EQ(added, 12);
  EXPECT_EQ(compacted, 6);
  // Every task added during the compactions survives them.
  EXPECT_EQ(taskCount(userFile(QStringLiteral("anna")), PasswordKey(QStringLiteral("pw"))), before + 12);
}

TEST_F(CliStorage, OddArgumentsAndSettingsFiles) {
  // An empty --home, written as --home= or as an empty separate argument, is a command-line
  // refusal.
  for (const QStringList& args : {QStringList{QStringLiteral("--home="), QStringLiteral("user"), QStringLiteral("list")},
                                  QStringList{QStringLiteral("--home"), QString(), QStringLiteral("user"), QStringLiteral("list")}})
    EXPECT_EQ(runCli(args).exitCode, 2);

  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("anna")}, "pw\n").exitCode, 0);
  // A folder gets the user's name as the file name, with or without the trailing slash.
  const QString out = dir_.filePath(QStringLiteral("out"));
  ASSERT_TRUE(QDir().mkpath(out));
  const CliResult slash = run({QStringLiteral("backup"), QStringLiteral("anna"), out + u'/'}, "pw\n");
  EXPECT_EQ(slash.exitCode, 0);
  // The folder gets the file name anna.lcg, and the printed path joins it without a double slash.
  EXPECT_EQ(slash.out.trimmed(), out + QStringLiteral("/anna.lcg"));
  ASSERT_TRUE(QFile::remove(out + QStringLiteral("/anna.lcg")));
  EXPECT_EQ(run({QStringLiteral("backup"), QStringLiteral("anna"), out}, "pw\n").out.trimmed(), out + QStringLiteral("/anna.lcg"));
  // Hidden files are listed too, so a file named only by the extension would show up here.
  EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).contains(QStringLiteral("anna.lcg")));
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/.lcg")));

  // A pipe as config.ini is refused at once instead of blocking the read.
  ASSERT_EQ(::mkfifo(QFile::encodeName(paths().configIni()).constData(), 0600), 0);
  const CliResult fifo = runCli({QStringLiteral("--home"), dir_.path(), QStringLiteral("user"), QStringLiteral("list")}, {}, 10000);
  EXPECT_EQ(fifo.exitCode, 1);
  EXPECT_TRUE(fifo.err.contains(QStringLiteral("config.ini")));
}

namespace {

// Fills the user's file with a table of its own, many pages after everything a login reads.
void addPadding(const QString& path, const QByteArray& key, int rows) {
  // Opens with the given key, so it must match the key the file is under.
  auto db = db::Database::open(path, key);
  ASSERT_TRUE(db) << db.error().toStdString();
  ASSERT_TRUE((*db)->exec(QStringLiteral("create table pad (x blob)")));
  // The recursive CTE counts from 1 to rows, bound to ?, and inserts one 900-byte random blob per
  // number.
  ASSERT_TRUE((*db)->exec(QStringLiteral("with recursive c(i) as (select 1 union all select i+1 from c where i<?) "
                                         "insert into pad select randomblob(900) from c"),
                          {rows}));
  // Free pages, so each compaction has something to do.
  ASSERT_TRUE((*db)->exec(QStringLiteral("delete from pad where rowid % 4 = 0")));
}

// The velora-cli the race runs: VELORA_RACE_CLI names another build (to run the race against it
// by hand), otherwise the one built with these tests.
QString raceCli() {
  const QString other = qEnvironmentVariable("VELORA_RACE_CLI");
  return other.isEmpty() ? QStringLiteral(VELORA_CLI_PATH) : other;
}

int envNumber(const char* name, int fallback) {
  bool ok = false;
  const int n = qEnvironmentVariableIntValue(name, &ok);
  // Falls back unless the variable holds a number above 0.
  return ok && n > 0 ? n : fallback;
}

}  // namespace

// Two real processes at once: a compaction and a password change (a re-key that replaces the
// file). Whichever wins, the file passes the check under the password that is in force, with
// every row. VELORA_RACE_ROUNDS and VELORA_RACE_ROWS make the run longer and the file larger;
// VELORA_RACE_CLI runs another velora-cli build.
TEST_F(CliStorage, ACompactionRacingAPasswordChangeLeavesAWholeFile) {
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("anna")}, "p0\n").exitCode, 0);
  const QString path = userFile(QStringLiteral("anna"));
  addPadding(path, PasswordKey(QStringLiteral("p0")), envNumber("VELORA_RACE_ROWS", 3000));
  // Opens under the password's key, stores quick_check's result or its error text in verdict, and
  // returns the pad row count, or -1 if the open or the count fails.
  auto rowsUnder = [&](const QString& password, QString* verdict) -> qint64 {
    auto db = db::Database::open(path, PasswordKey(password));
    if (!db) return -1;
    // quick_check returns the text ok on a whole database.
    auto check = (*db)->scalar(QStringLiteral("PRAGMA quick_check"));
    *verdict = check ? check->toString() : check.error();
    auto n = (*db)->scalar(QStringLiteral("select count(*) from pad"));
    return n ? n->toLongLong() : -1;
  };
  QString verdict;
  const qint64 rows = rowsUnder(QStringLiteral("p0"), &verdict);
  ASSERT_GT(rows, 0);

  const int rounds = envNumber("VELORA_RACE_ROUNDS", 4);
  int current = 0, changed = 0, compactedCount = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    // current moves on only when a password change succeeded, so now is the password in force and
    // next is the one to set.
    const QByteArray now = "p" + QByteArray::number(current);
    const QByteArray next = "p" + QByteArray::number(current + 1);
    QProcess compact, passwd;
    compact.start(raceCli(), {QStringLiteral("--home"), dir_.path(), QStringLiteral("compact"),
                                                    QStringLiteral("anna")});
    ASSERT_TRUE(compact.waitForStarted());
    compact.write(now + "\n");
    compact.closeWriteChannel();
    // Staggered, so the password change meets the compaction at different moments.
    QThread::msleep((round * 37) % 160);
    passwd.start(raceCli(), {QStringLiteral("--home"), dir_.path(), QStringLiteral("user"),
                                                   QStringLiteral("passwd"), QStringLiteral("anna")});
    ASSERT_TRUE(passwd.waitForStarted());
    // The old password, then the new one twice.
    passwd.write(now + "\n" + next + "\n" + next + "\n");
    passwd.closeWriteChannel();
    ASSERT_TRUE(compact.waitForFinished(120000) && passwd.waitForFinished(120000));
    // Standard error is read only after both have finished, so each holds the whole message.
    const QString compactErr = QString::fromUtf8(compact.readAllStandardError());
    const QString passwdErr = QString::fromUtf8(passwd.readAllStandardError());
    // Waiting for the other is allowed to end in "busy"; never in a damaged file.
    for (const QString& err : {compactErr, passwdErr}) {
      EXPECT_FALSE(err.contains(QStringLiteral("损坏"))) << err.toStdString();
      EXPECT_FALSE(err.contains(QStringLiteral("malformed"))) << err.toStdString();
    }
    // Either command may fail only with the busy message; any other failure fails the test.
    EXPECT_TRUE(passwd.exitCode() == 0 || passwdErr.contains(QString::fromUtf16(db::kDatabaseBusy))) << passwdErr.toStdString();
    EXPECT_TRUE(compact.exitCode() == 0 || compactErr.contains(QString::fromUtf16(db::kDatabaseBusy))) << compactErr.toStdString();
    if (passwd.exitCode() == 0) {
      ++current;
      ++changed;
    }
    compactedCount += compact.exitCode() == 0;
    const QString password = QString::fromLatin1("p" + QByteArray::number(current));
    // After each round the file opens under the password in force, keeps every pad row and passes
    // quick_check.
    ASSERT_EQ(rowsUnder(password, &verdict), rows) << verdict.toStdString();
    ASSERT_EQ(verdict, QStringLiteral("ok"));
    // No rollback journal is left beside the file.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal")));
    const CliResult info = run({QStringLiteral("db"), QStringLiteral("info"), QStringLiteral("anna")}, password.toUtf8() + "\n");
    ASSERT_EQ(info.exitCode, 0) << info.err.toStdString();
  }
  // Both commands get their turn: one waits for the other rather than failing.
  EXPECT_EQ(changed, rounds);
  EXPECT_EQ(compactedCount, rounds);
  // Printed so that a longer run set through the environment shows the counts.
  std::printf("race: %d rounds, %d password changes, %d compactions\n", rounds, changed, compactedCount);
}

TEST_F(CliStorage, ADamagedDatabaseIsNeitherBackedUpNorWrittenTo) {
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("anna")}, "pw\n").exitCode, 0);
  const QString path = userFile(QStringLiteral("anna"));
  addPadding(path, PasswordKey(QStringLiteral("pw")), 3000);
  const QString backup = dir_.filePath(QStringLiteral("b.lcg"));
  ASSERT_EQ(run({QStringLiteral("backup"), QStringLiteral("anna"), backup}, "pw\n").exitCode, 0);
  ASSERT_TRUE(QDir().mkpath(paths().backupDir()));
  ASSERT_TRUE(QFile::copy(path, paths().rotationBackup(QStringLiteral("anna"), 2)));
  // goodBackup keeps the earlier backup's bytes, to show that the failed --force run left them
  // alone.
  const QByteArray goodBackup = readBytes(backup);

  // One page in the middle of the file (inside the padding) is damaged.
  QByteArray bytes = readBytes(path);
  // Same damage as the middle case before: 1 KiB of 0x55 at half the size rounded down to a whole
  // KiB.
  for (int i = 0; i < 1024; ++i) bytes[bytes.size() / 2 / 1024 * 1024 + i] = char(0x55);
  writeBytes(path, bytes);

  // The copy fails the check: the earlier backup stays, and the user learns what to restore.
  const CliResult again = run({QStringLiteral("backup"), QStringLiteral("anna"), backup, QStringLiteral("--force")}, "pw\n");
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(again.err.contains(QStringLiteral("原有的备份保持不变"))) << again.err.toStdString();
  EXPECT_TRUE(again.err.contains(QStringLiteral("anna.lcg2"))) << again.err.toStdString();
  EXPECT_EQ(readBytes(backup), goodBackup);
  const CliResult fresh = run({QStringLiteral("backup"), QStringLiteral("anna"), dir_.filePath(QStringLiteral("c.lcg"))}, "pw\n");
  EXPECT_EQ(fresh.exitCode, 1);
  // A backup to a new name fails too and leaves no partial file.
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("c.lcg"))));

  // Later commands (other processes) write nothing into it and say so, naming the backups.
  auto safeRecords = [&] {
    const CliResult list = run({QStringLiteral("safe"), QStringLiteral("list"), QStringLiteral("anna")}, "pw\n");
    // Counts stdout lines; a list that fails prints none and counts 0.
    return list.out.split(u'\n', Qt::SkipEmptyParts).size();
  };
  const qsizetype before = safeRecords();
  for (int i = 0; i < 3; ++i) {
    const CliResult add = run({QStringLiteral("safe"), QStringLiteral("add"), QStringLiteral("anna"), QStringLiteral("--category"),
                               QStringLiteral("网站"), QStringLiteral("--title"), QStringLiteral("t%1").arg(i),
                               QStringLiteral("--user"), QStringLiteral("u")},
                              "pw\nsecret\n");
    EXPECT_EQ(add.exitCode, 1);
    EXPECT_TRUE(add.err.contains(QStringLiteral("anna.lcg2"))) << add.err.toStdString();
  }
  EXPECT_EQ(safeRecords(), before);

  // Restored from the backup, the user writes again.
  ASSERT_EQ(run({QStringLiteral("restore"), backup, QStringLiteral("anna"), QStringLiteral("--force")}, "pw\n").exitCode, 0);
  const CliResult add = run({QStringLiteral("safe"), QStringLiteral("add"), QStringLiteral("anna"), QStringLiteral("--category"),
                             QStringLiteral("网站"), QStringLiteral("--title"), QStringLiteral("t"), QStringLiteral("--user"),
                             QStringLiteral("u")},
                            "pw\nsecret\n");
  EXPECT_EQ(add.exitCode, 0) << add.err.toStdString();
  EXPECT_EQ(safeRecords(), before + 1);
}
