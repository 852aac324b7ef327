// One running copy per session: a second start is detected, in-process and from another process,
// and the lock of a crashed copy does not block the next start.

#include "platform/linux/lockfileinstance.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <cstdio>

namespace velora {

namespace test {

int RunInstanceChild(const QStringList& arguments) {
  // arguments: program, flag, folder, key, [hold]
  if (arguments.size() < 4) return 3;
  LockFileInstance instance(arguments.at(3), arguments.at(2));
  const SingleInstance::Outcome outcome = instance.acquire();
  const char* word = outcome == SingleInstance::Outcome::First            ? "first"
                     : outcome == SingleInstance::Outcome::AlreadyRunning ? "running"
                                                                          : "unchecked";
  std::printf("%s\n", word);
  std::fflush(stdout);
  if (arguments.size() > 4 && arguments.at(4) == u"hold") {
    QCoreApplication::exec();  // until killed
  }
  return outcome == SingleInstance::Outcome::First ? 0 : outcome == SingleInstance::Outcome::AlreadyRunning ? 1 : 2;
}

}  // namespace test

namespace {

using OutcomeSingleinstance = SingleInstance::Outcome;

struct Child {
  int exitCode = -1;
  QString output;
};

Child RunChild(const QString& folder, const QString& key) {
  QProcess p;
  p.start(QCoreApplication::applicationFilePath(),
          {QString::fromLatin1(test::kInstanceChildFlag), folder, key});
  Child c;
  if (!p.waitForFinished(20000)) return c;
  c.exitCode = p.exitCode();
  c.output = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
  return c;
}

TEST(SingleInstance, SecondLockInTheSameSessionIsRefused) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  LockFileInstance first(QStringLiteral("Velora-test"), dir.path());
  LockFileInstance second(QStringLiteral("Velora-test"), dir.path());
  ASSERT_EQ(first.acquire(), OutcomeSingleinstance::First);
  EXPECT_EQ(first.acquire(), OutcomeSingleinstance::First);  // asking again keeps the lock
  QSignalSpy knocked(&first, &SingleInstance::anotherStartDetected);
  EXPECT_EQ(second.acquire(), OutcomeSingleinstance::AlreadyRunning);
  EXPECT_TRUE(knocked.wait(3000));  // the running copy hears of the second start

  // Another key (another session or program) is independent.
  LockFileInstance other(QStringLiteral("Velora-other"), dir.path());
  EXPECT_EQ(other.acquire(), OutcomeSingleinstance::First);

  first.release();
  EXPECT_EQ(second.acquire(), OutcomeSingleinstance::First);
}

TEST(SingleInstance, AnotherProcessIsTurnedAwayWhileTheFirstRuns) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  {
    LockFileInstance first(QStringLiteral("Velora-test"), dir.path());
    ASSERT_EQ(first.acquire(), OutcomeSingleinstance::First);
    const Child child = RunChild(dir.path(), QStringLiteral("Velora-test"));
    EXPECT_EQ(child.output, u"running");
    EXPECT_EQ(child.exitCode, 1);
  }
  // The first copy ended normally: the next start is the first again.
  const Child after = RunChild(dir.path(), QStringLiteral("Velora-test"));
  EXPECT_EQ(after.output, u"first");
  EXPECT_EQ(after.exitCode, 0);
}

TEST(SingleInstance, LockOfACrashedCopyDoesNotBlock) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess holder;
  holder.start(QCoreApplication::applicationFilePath(),
               {QString::fromLatin1(test::kInstanceChildFlag), dir.path(), QStringLiteral("Velora-test"),
                QStringLiteral("hold")});
  ASSERT_TRUE(holder.waitForReadyRead(20000));
  ASSERT_EQ(QString::fromLocal8Bit(holder.readLine()).trimmed(), u"first");

  LockFileInstance probe(QStringLiteral("Velora-test"), dir.path());
  EXPECT_EQ(probe.acquire(), OutcomeSingleinstance::AlreadyRunning);

  holder.kill();  // no chance to clean up: the lock and socket files stay behind
  ASSERT_TRUE(holder.waitForFinished(10000));
  ASSERT_TRUE(QFile::exists(probe.lockFilePath()));
  ASSERT_TRUE(QFile::exists(probe.socketPath()));

  EXPECT_EQ(probe.acquire(), OutcomeSingleinstance::First);
  // And the new copy is reachable again through its socket.
  LockFileInstance third(QStringLiteral("Velora-test"), dir.path());
  QSignalSpy knocked(&probe, &SingleInstance::anotherStartDetected);
  EXPECT_EQ(third.acquire(), OutcomeSingleinstance::AlreadyRunning);
  EXPECT_TRUE(knocked.wait(3000));
}

TEST(SingleInstance, UnwritableFolderLetsTheStartGoOn) {
  // A folder that cannot hold the lock (here: it does not exist) must not stop the program.
  LockFileInstance instance(QStringLiteral("Velora-test"), QStringLiteral("/nonexistent/velora-test-folder"));
  EXPECT_EQ(instance.acquire(), OutcomeSingleinstance::Unchecked);
}

TEST(SingleInstance, KeyCarriesUserAndSession) {
  const test::ScopedEnv session("XDG_SESSION_ID", "c7/../x");
  const QString key = SessionInstanceKey(QStringLiteral("Velora"));
  EXPECT_TRUE(key.startsWith(u"Velora-")) << key.toStdString();
  EXPECT_TRUE(key.endsWith(u"-c7_.._x")) << key.toStdString();  // no '/' can reach the file name
  EXPECT_FALSE(key.contains(u'/'));
}

}  // namespace
}  // namespace velora
