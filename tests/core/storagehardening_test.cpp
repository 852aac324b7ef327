// Faults found by probing storage and accounts as a hostile user would: older shared-key files,
// compaction beside a writer, creations racing, files in use, leftovers and loose permissions.

#include "accounts/accounts.h"
#include "accounts/backup.h"
#include "accounts/session.h"
#include "accounts/users.h"
#include "common/filesafety.h"
#include "crypto/keys.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/template.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

using namespace velora;

namespace {

const QDate kTodayStoragehardening(2026, 12, 13);

int modeOfStoragehardening(const QString& path) {
  struct stat st{};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 0777);
}

class StorageHardening : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    paths_ = std::make_unique<AppPaths>(dir_.path());
  }
  const AppPaths& paths() const { return *paths_; }
  void createUser(const QString& name, const QString& password) {
    const AccountOutcome out = CreateUser(paths(), name, password, password, kTodayStoragehardening);
    ASSERT_TRUE(out.ok) << out.message.toStdString();
  }
  // A user file as older releases made it: keyed with the shared database key.
  void createLegacyUser(const QString& name, const QString& password) {
    ASSERT_TRUE(QDir().mkpath(paths().dataDir()));
    const QString path = paths().userDatabase(name);
    ASSERT_TRUE(CreateTemplateDatabase(path, DatabaseKey(), kTodayStoragehardening));
    auto db = db::Database::open(path, DatabaseKey());
    ASSERT_TRUE(db);
    ASSERT_TRUE(WriteAccountRow(**db, name, password));
  }
  static qint64 count(db::Database& db, const QString& table) {
    auto n = db.scalar(QStringLiteral("select count(*) from ") + table);
    return n ? n->toLongLong() : -1;
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppPaths> paths_;
};

}  // namespace

TEST_F(StorageHardening, NewDatabasesAreKeyedByTheTrimmedPasswordOnly) {
  createUser(QStringLiteral("anna"), QStringLiteral(" 秘密 pw "));
  const QString path = paths().userDatabase(QStringLiteral("anna"));
  EXPECT_FALSE(db::Database::open(path, DatabaseKey()));  // the shared key opens nothing new
  auto db = db::Database::open(path, QStringLiteral("秘密 pw").toUtf8());
  ASSERT_TRUE(db);
  EXPECT_EQ(count(**db, QStringLiteral("usermsg")), 1);
}

TEST_F(StorageHardening, OlderSharedKeyFileIsRekeyedAtFirstLoginAndKeepsItsData) {
  createLegacyUser(QStringLiteral("anna"), QStringLiteral("pw"));
  const QString path = paths().userDatabase(QStringLiteral("anna"));
  qint64 tasks = 0;
  {
    auto legacy = db::Database::open(path, DatabaseKey());
    ASSERT_TRUE(legacy);
    tasks = count(**legacy, QStringLiteral("mytask"));
    ASSERT_GT(tasks, 0);
  }
  const LoginCheck check = CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw"));
  ASSERT_TRUE(check.ok());
  ASSERT_TRUE(check.opened && check.opened->legacyKey);
  {
    auto session = Session::open(paths(), check);
    ASSERT_TRUE(session) << session.error().toStdString();
    EXPECT_EQ((*session)->databaseKey(), PasswordKey(QStringLiteral("pw")));
    EXPECT_EQ(count((*session)->db(), QStringLiteral("mytask")), tasks);
  }
  EXPECT_FALSE(db::Database::open(path, DatabaseKey()));
  auto rekeyed = db::Database::open(path, PasswordKey(QStringLiteral("pw")));
  ASSERT_TRUE(rekeyed);
  EXPECT_EQ(count(**rekeyed, QStringLiteral("mytask")), tasks);
  // The start-of-session copy was taken before, under the key the file had then; restore takes it.
  const QString lcg2 = paths().rotationBackup(QStringLiteral("anna"), 2);
  EXPECT_TRUE(db::Database::open(lcg2, DatabaseKey()));
  rekeyed->reset();
  auto restored = RestoreDatabase(paths(), lcg2, QStringLiteral("anna"), QStringLiteral("pw"), [](const QString&) { return true; });
  ASSERT_TRUE(restored) << restored.error().toStdString();
  EXPECT_TRUE(CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw")).ok());
  // Nothing temporary is left beside the file.
  EXPECT_TRUE(QDir(paths().dataDir()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(StorageHardening, RekeyWaitsWhileAnotherProcessHasTheFileOpen) {
  createLegacyUser(QStringLiteral("anna"), QStringLiteral("pw"));
  // Another holder of the open lock: its connection would go on writing into a replaced file.
  auto other = FileLock::acquire(UserOpenLockPath(paths(), QStringLiteral("anna")), FileLock::Mode::Shared);
  ASSERT_TRUE(other);
  {
    const LoginCheck check = CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw"));
    ASSERT_TRUE(check.ok());
    auto session = Session::open(paths(), check);
    ASSERT_TRUE(session);  // the login goes on under the older key
    EXPECT_EQ((*session)->databaseKey(), DatabaseKey());
  }
  other.reset();
  {
    const LoginCheck check = CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw"));
    ASSERT_TRUE(check.ok());
    auto session = Session::open(paths(), check);
    ASSERT_TRUE(session);
    EXPECT_EQ((*session)->databaseKey(), PasswordKey(QStringLiteral("pw")));
  }
}

TEST_F(StorageHardening, LeftoversOfAKilledRekeyAreSweptAndTheFileStillOpens) {
  createLegacyUser(QStringLiteral("anna"), QStringLiteral("pw"));
  const QString path = paths().userDatabase(QStringLiteral("anna"));
  // What a kill between writing the re-keyed copy and renaming it leaves: a complete copy under a
  // temporary name of a process that is gone (pid 2^22+1 is above any pid_max default).
  const QString dead = paths().dataDir() + QStringLiteral(".anna.lcg.rekey.4194305-abc.tmp");
  ASSERT_TRUE(QFile::copy(path, dead));
  QFile half(paths().dataDir() + QStringLiteral(".anna.lcg.rekey.4194305-abd.tmp-journal"));
  ASSERT_TRUE(half.open(QIODevice::WriteOnly));
  half.close();
  const QString mine = TempSiblingPath(path, QStringLiteral("rekey"));  // a live writer's file
  ASSERT_TRUE(CreateOwnerOnlyFile(mine));
  EXPECT_EQ(SweepStaleTempFiles(paths()), 2);
  EXPECT_FALSE(QFileInfo::exists(dead));
  EXPECT_TRUE(QFileInfo::exists(mine));
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_TRUE(CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw")).ok());
}

TEST_F(StorageHardening, CompactionBesideAWriterLosesNothing) {
  createUser(QStringLiteral("anna"), QStringLiteral("pw"));
  const QString path = paths().userDatabase(QStringLiteral("anna"));
  const QByteArray key = PasswordKey(QStringLiteral("pw"));
  {
    auto db = db::Database::open(path, key);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec(QStringLiteral("delete from succesinfo")));  // something to compact away
  }
  std::atomic<bool> stop{false};
  QList<qint64> saved;
  QString writerError;
  std::thread writer([&] {
    auto db = db::Database::open(path, key);
    if (!db) {
      writerError = db.error();
      return;
    }
    for (int i = 0; i < 400 && !stop; ++i) {
      const Status st = (*db)->exec(QStringLiteral("insert into mytask (rctitle, parentid, nodelevel, nodeindex) values (?, 0, 0, ?)"),
                                    {QStringLiteral("并发 %1").arg(i), i});
      if (!st) {
        writerError = st.error();
        return;
      }
      saved << (*db)->lastInsertId();
    }
  });
  int compactions = 0;
  for (int i = 0; i < 6; ++i) {
    // Under a writer that never pauses, a compaction may give up on the lock; it then fails
    // cleanly, having changed nothing.
    const Status st = db::CompactDatabase(path, key);
    if (st) {
      ++compactions;
    } else {
      EXPECT_TRUE(st.error().contains(QStringLiteral("locked"))) << st.error().toStdString();
    }
  }
  writer.join();
  EXPECT_TRUE(writerError.isEmpty()) << writerError.toStdString();
  EXPECT_GT(compactions, 0);
  auto db = db::Database::open(path, key);
  ASSERT_TRUE(db);
  // Every row reported saved is there, under the id it was given, and no id was handed out twice.
  QSet<qint64> unique(saved.begin(), saved.end());
  EXPECT_EQ(unique.size(), saved.size());
  for (qint64 id : saved) {
    auto n = (*db)->scalar(QStringLiteral("select count(*) from mytask where id=?"), {id});
    ASSERT_TRUE(n);
    EXPECT_EQ(n->toInt(), 1) << id;
  }
  EXPECT_EQ((*db)->scalar(QStringLiteral("PRAGMA quick_check"))->toString(), QStringLiteral("ok"));
}

TEST_F(StorageHardening, ExitCompactionOnlyRewritesAFileWorthIt) {
  createUser(QStringLiteral("anna"), QStringLiteral("pw"));
  const QString path = paths().userDatabase(QStringLiteral("anna"));
  const QByteArray key = PasswordKey(QStringLiteral("pw"));
  bool compacted = true;
  ASSERT_TRUE(db::CompactDatabase(path, key, db::kWorthCompacting, &compacted));
  EXPECT_FALSE(compacted);  // a fresh file has hardly a free page
  {
    auto db = db::Database::open(path, key);
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->exec(QStringLiteral("delete from succesinfo")));
  }
  const qint64 before = QFileInfo(path).size();
  ASSERT_TRUE(db::CompactDatabase(path, key, db::kWorthCompacting, &compacted));
  EXPECT_TRUE(compacted);
  EXPECT_LT(QFileInfo(path).size(), before);
}

TEST_F(StorageHardening, RacingCreationsOfOneNameMakeExactlyOneUser) {
  // The same name, and the same name in other letter cases.
  for (const QStringList& names : {QStringList{QStringLiteral("bob"), QStringLiteral("bob")},
                                   QStringList{QStringLiteral("carl"), QStringLiteral("CARL"), QStringLiteral("Carl")}}) {
    QList<AccountOutcome> outcomes(names.size());
    std::vector<std::thread> threads;
    for (int i = 0; i < names.size(); ++i)
      threads.emplace_back([&, i] { outcomes[i] = CreateUser(paths(), names[i], QStringLiteral("pw"), QStringLiteral("pw"), kTodayStoragehardening); });
    for (auto& t : threads) t.join();
    int created = 0;
    for (const AccountOutcome& o : outcomes) {
      if (o.ok) {
        ++created;
      } else {
        EXPECT_EQ(o.message, QStringLiteral("用户已经存在！"));
      }
    }
    EXPECT_EQ(created, 1) << names.first().toStdString();
  }
  QStringList listed = ListUserDatabases(paths().dataDir());
  listed.sort(Qt::CaseInsensitive);
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0], QStringLiteral("bob"));
  EXPECT_EQ(listed[1].toLower(), QStringLiteral("carl"));
  EXPECT_TRUE(QDir(paths().dataDir()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(StorageHardening, RestoreIsRefusedWhileTheUserIsLoggedInElsewhere) {
  createUser(QStringLiteral("anna"), QStringLiteral("pw"));
  const QString backup = dir_.filePath(QStringLiteral("anna-backup.lcg"));
  {
    const LoginCheck check = CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw"));
    auto session = Session::open(paths(), check);
    ASSERT_TRUE(session);
    ASSERT_TRUE(BackupDatabase((*session)->db(), backup));
    // While this session lives, a restore from outside is refused and changes nothing.
    const QByteArray before = [&] {
      QFile f(paths().userDatabase(QStringLiteral("anna")));
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    auto refused = RestoreDatabase(paths(), backup, QStringLiteral("anna"), QStringLiteral("pw"), [](const QString&) { return true; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), RestoreInUseMessage(QStringLiteral("anna")));
    QFile f(paths().userDatabase(QStringLiteral("anna")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // A second login of the same user is refused as well.
    const LoginCheck again = CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw"));
    auto second = Session::open(paths(), again);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), AlreadyLoggedInMessage(QStringLiteral("anna")));
  }
  auto restored = RestoreDatabase(paths(), backup, QStringLiteral("anna"), QStringLiteral("pw"), [](const QString&) { return true; });
  EXPECT_TRUE(restored) << restored.error().toStdString();
}

TEST_F(StorageHardening, FilesAreOwnerOnlyAndOlderOnesAreTightened) {
  createUser(QStringLiteral("anna"), QStringLiteral("pw"));
  {
    const LoginCheck check = CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw"));
    auto session = Session::open(paths(), check);
    ASSERT_TRUE(session);
    ASSERT_TRUE(BackupDatabase((*session)->db(), dir_.filePath(QStringLiteral("out/b.lcg"))));
  }
  Settings settings(paths());
  settings.set(cfg::ShowLunar, false);
  ASSERT_TRUE(settings.save());
  EXPECT_EQ(modeOfStoragehardening(paths().userDatabase(QStringLiteral("anna"))), 0600);
  EXPECT_EQ(modeOfStoragehardening(paths().rotationBackup(QStringLiteral("anna"), 2)), 0600);
  EXPECT_EQ(modeOfStoragehardening(dir_.filePath(QStringLiteral("out/b.lcg"))), 0600);
  EXPECT_EQ(modeOfStoragehardening(paths().configIni()), 0600);
  EXPECT_EQ(modeOfStoragehardening(paths().dataDir()), 0700);
  EXPECT_EQ(modeOfStoragehardening(paths().backupDir()), 0700);

  // What an older release left readable by everyone.
  for (const QString& f : {paths().userDatabase(QStringLiteral("anna")), paths().configIni()})
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(paths().dataDir()).constData(), 0755), 0);
  TightenDataPermissions(paths());
  EXPECT_EQ(modeOfStoragehardening(paths().userDatabase(QStringLiteral("anna"))), 0600);
  EXPECT_EQ(modeOfStoragehardening(paths().configIni()), 0600);
  EXPECT_EQ(modeOfStoragehardening(paths().dataDir()), 0700);
}

TEST_F(StorageHardening, ASettingsFileThatIsNoRegularFileOrTooLargeIsRefusedNotRead) {
  ASSERT_TRUE(QDir().mkpath(paths().root()));
  // A pipe would block a read for ever.
  ASSERT_EQ(::mkfifo(QFile::encodeName(paths().configIni()).constData(), 0600), 0);
  {
    Settings s(paths());
    EXPECT_FALSE(s.error().isEmpty());
    EXPECT_FALSE(s.save());
  }
  ASSERT_TRUE(QFile::remove(paths().configIni()));
  {
    QFile big(paths().configIni());
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    const QByteArray line = "[SYS]\nShowCh=0\n" + QByteArray(1024, ';') + '\n';
    while (big.size() <= 1024 * 1024) big.write(line);
  }
  const qint64 size = QFileInfo(paths().configIni()).size();
  Settings s(paths());
  EXPECT_TRUE(s.error().contains(QStringLiteral("1 MB")));
  EXPECT_TRUE(s.get(cfg::ShowLunar));  // defaults, nothing read
  s.set(cfg::ShowLunar, false);
  EXPECT_FALSE(s.save());
  EXPECT_EQ(QFileInfo(paths().configIni()).size(), size);  // not replaced
}

namespace {

// Shortens the busy timeout for one test, so waiting it out takes a fraction of a second.
class ShortBusyTimeout {
 public:
  explicit ShortBusyTimeout(int ms) : old_(db::BusyTimeoutMs()) { db::SetBusyTimeoutMs(ms); }
  ~ShortBusyTimeout() { db::SetBusyTimeoutMs(old_); }

 private:
  int old_;
};

// Many pages of a table of their own after everything the login reads, so a page in the middle of
// the file is one of them and the file still opens when it is damaged.
void addPadding(const QString& path, const QByteArray& key) {
  auto db = db::Database::open(path, key);
  ASSERT_TRUE(db) << db.error().toStdString();
  ASSERT_TRUE((*db)->exec(QStringLiteral("create table pad (x blob)")));
  ASSERT_TRUE((*db)->exec(QStringLiteral("with recursive c(i) as (select 1 union all select i+1 from c where i<3000) "
                                         "insert into pad select randomblob(900) from c")));
}

// Overwrites one 1 KB page in the middle of the file (inside the padding).
void damageMiddlePage(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const qint64 at = f.size() / 2 / 1024 * 1024;
  ASSERT_TRUE(f.seek(at));
  ASSERT_EQ(f.write(QByteArray(1024, char(0x55))), 1024);
}

QByteArray fileBytesStoragehardening(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(StorageHardening, ADatabaseHeldByAnotherConnectionIsReportedBusyNotDamaged) {
  createUser(QStringLiteral("anna"), QStringLiteral("pw"));
  const ShortBusyTimeout shortWait(300);
  auto holder = db::Database::open(paths().userDatabase(QStringLiteral("anna")), PasswordKey(QStringLiteral("pw")));
  ASSERT_TRUE(holder);
  // As a compaction holds it: nobody reads until it is done.
  ASSERT_TRUE((*holder)->exec(QStringLiteral("BEGIN EXCLUSIVE")));
  const LoginCheck check = CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw"));
  EXPECT_EQ(check.failure, LoginFailure::Busy);
  EXPECT_EQ(check.message, QString::fromUtf16(db::kDatabaseBusy));
  EXPECT_EQ(SwitchUserMessage(check), QString::fromUtf16(db::kDatabaseBusy));
  ASSERT_TRUE((*holder)->exec(QStringLiteral("COMMIT")));
  EXPECT_TRUE(CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw")).ok());
}

TEST_F(StorageHardening, ARekeyNeverReplacesAFileAnotherConnectionIsWriting) {
  createUser(QStringLiteral("anna"), QStringLiteral("pw"));
  const QString path = paths().userDatabase(QStringLiteral("anna"));
  const ShortBusyTimeout shortWait(300);
  auto writer = db::Database::open(path, PasswordKey(QStringLiteral("pw")));
  ASSERT_TRUE(writer);
  // A writer midway: its journal lies beside the file until it commits.
  ASSERT_TRUE((*writer)->exec(QStringLiteral("BEGIN IMMEDIATE")));
  ASSERT_TRUE((*writer)->exec(QStringLiteral("create table late (x)")));
  ASSERT_TRUE((*writer)->exec(QStringLiteral("insert into late values (1)")));
  auto db = db::Database::open(path, PasswordKey(QStringLiteral("pw")));
  ASSERT_TRUE(db);
  std::unique_ptr<db::Database> owned = std::move(*db);
  const Status st = db::RekeyDatabase(owned, PasswordKey(QStringLiteral("new")));
  EXPECT_FALSE(st);
  EXPECT_TRUE(st.error().contains(QString::fromUtf16(db::kDatabaseBusy))) << st.error().toStdString();
  ASSERT_TRUE((*writer)->exec(QStringLiteral("COMMIT")));
  owned.reset();
  writer->reset();
  // The writer's rows are in the file at the path, which still has its key and passes the check.
  auto after = db::Database::open(path, PasswordKey(QStringLiteral("pw")));
  ASSERT_TRUE(after) << after.error().toStdString();
  EXPECT_EQ(count(**after, QStringLiteral("late")), 1);
  auto verdict = (*after)->scalar(QStringLiteral("PRAGMA quick_check"));
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->toString(), QStringLiteral("ok"));
}

TEST_F(StorageHardening, ADamagedDatabaseTakesNoMoreWritesAndLaterSessionsKnowIt) {
  createUser(QStringLiteral("anna"), QStringLiteral("pw"));
  const QString path = paths().userDatabase(QStringLiteral("anna"));
  addPadding(path, PasswordKey(QStringLiteral("pw")));
  {
    // A start-of-session backup from before the damage.
    const LoginCheck check = CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw"));
    ASSERT_TRUE(check.ok());
    ASSERT_TRUE(Session::open(paths(), check));
  }
  damageMiddlePage(path);
  const QString backup = paths().rotationBackup(QStringLiteral("anna"), 2);
  QStringList told;
  {
    const LoginCheck check = CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw"));
    ASSERT_TRUE(check.ok()) << check.message.toStdString();
    SessionOptions options;
    options.rotateBackups = false;
    auto session = Session::open(paths(), check, options);
    ASSERT_TRUE(session);
    (*session)->setDamageHandler([&](const QString& message) { told << message; });
    db::Database& db = (*session)->db();
    EXPECT_TRUE(db.exec(QStringLiteral("insert into mytask (rctitle) values ('before')")));
    EXPECT_FALSE(db.scalar(QStringLiteral("select count(*) from pad")));  // reaches the damaged page
    EXPECT_TRUE((*session)->isDamaged());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first(), (*session)->damagedMessage());
    EXPECT_TRUE(told.first().contains(QDir::toNativeSeparators(backup))) << told.first().toStdString();
    // Writes of every kind are refused from now on; what is whole can still be read.
    const Status insert = db.exec(QStringLiteral("insert into mytask (rctitle) values ('after')"));
    EXPECT_FALSE(insert);
    EXPECT_EQ(insert.error(), QString::fromUtf16(db::kDatabaseDamagedNoWrites));
    EXPECT_FALSE(db.transaction([&] { return db.exec(QStringLiteral("delete from mytask")); }));
    EXPECT_FALSE(db.execScript(QStringLiteral("delete from mytask;")));
    EXPECT_EQ(count(db, QStringLiteral("mytask where rctitle='before'")), 1);
    EXPECT_EQ(count(db, QStringLiteral("mytask where rctitle='after'")), 0);
    // Its backup fails the check and leaves the start-of-session copies alone.
    const QByteArray kept = fileBytesStoragehardening(backup);
    EXPECT_FALSE(RotateSessionBackups(paths(), QStringLiteral("anna"), db));
    EXPECT_EQ(fileBytesStoragehardening(backup), kept);
  }
  {
    // A later session (another process) is told at once, before it writes anything.
    const LoginCheck check = CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw"));
    ASSERT_TRUE(check.ok());
    SessionOptions options;
    options.rotateBackups = false;
    auto session = Session::open(paths(), check, options);
    ASSERT_TRUE(session);
    EXPECT_TRUE((*session)->isDamaged());
    told.clear();
    (*session)->setDamageHandler([&](const QString& message) { told << message; });
    EXPECT_EQ(told.size(), 1);
    EXPECT_FALSE((*session)->db().exec(QStringLiteral("insert into mytask (rctitle) values ('later')")));
  }
  // A restore puts a whole file back, and writing goes on.
  ASSERT_TRUE(RestoreDatabase(paths(), backup, QStringLiteral("anna"), QStringLiteral("pw"), [](const QString&) { return true; }));
  const LoginCheck check = CheckLogin(paths(), QStringLiteral("anna"), QStringLiteral("pw"));
  ASSERT_TRUE(check.ok());
  auto session = Session::open(paths(), check);
  ASSERT_TRUE(session);
  EXPECT_FALSE((*session)->isDamaged());
  EXPECT_TRUE((*session)->db().exec(QStringLiteral("insert into mytask (rctitle) values ('restored')")));
}
