#include "accounts/backup.h"

#include "accounts/users.h"
#include "accounts/accounts.h"
#include "common/filesafety.h"
#include "common/files.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace velora {

QString DefaultBackupPath(const AppPaths& paths, const QString& userName, QDate today) {
  return paths.file(today.toString(QStringLiteral("yyyyMMdd")) + userName + QStringLiteral("bak.lcg"));
}

QString BackupTargetPath(const QString& chosen) {
  const QString ext = LowerExtension(chosen);
  if (ext == QStringLiteral("lcg") || ext == QStringLiteral("~lcg")) return chosen;
  return chosen + QStringLiteral(".lcg");
}

bool IsAutomaticBackupFolder(const AppPaths& paths, const QString& chosen) {
  const QString folder = QDir::cleanPath(QFileInfo(chosen).absolutePath());
  return folder == QDir::cleanPath(paths.backupDir());
}

QString AutomaticBackupFolderQuestion(const AppPaths& paths) {
  return paths.backupDir() + QStringLiteral(" 路径为系统自动备份路径\r\n\r\n该路径下的文件，系统将会自动清理，确定备份到该目录下吗？");
}

Status BackupDatabase(const db::Database& db, const QString& targetPath) {
  // A backup keeps the key its database has: it opens with the password it was made under.
  return db.backupTo(targetPath, db.key());
}

QString RestoreOverwriteQuestion(const QString& target) {
  return QStringLiteral("该用户数据已经存在是否覆盖“") + target + QStringLiteral("”？");
}

Result<QString> RestoreDatabase(const AppPaths& paths, const QString& backupFile, const QString& name,
                                const QString& password, const std::function<bool(const QString&)>& confirmOverwrite,
                                const QString& heldSessionUser) {
  using R = Result<QString>;
  if (!QFileInfo(backupFile).isFile()) return R::fail(QString::fromUtf16(kRestoreBadFile));

  // The name becomes a file name: the same rules as a new user's.
  if (QString problem = UserNameProblem(name); !problem.isEmpty()) return R::fail(problem);
  // A user named so earlier may still be restored; a new name also must not read as an option.
  if (!QFileInfo::exists(paths.userDatabase(name)))
    if (QString problem = NewUserNameProblem(name); !problem.isEmpty()) return R::fail(problem);

  // The backup opens with the password it was made under, or with the shared key of older files.
  std::unique_ptr<db::Database> source;
  for (const QByteArray& key : {PasswordKey(password), DatabaseKey()}) {
    db::OpenFailure why = db::OpenFailure::None;
    auto db = db::Database::open(backupFile, key, db::Database::Mode::OpenExisting, &why);
    if (db) {
      source = std::move(*db);
      break;
    }
    if (why != db::OpenFailure::WrongKey) return R::fail(QString::fromUtf16(kRestoreBadFile));
  }
  if (!source) return R::fail(QString::fromUtf16(kRestoreBadLogin));
  {
    const Result<QString> nameHex = HexEncrypt(name, FieldKey());
    if (!nameHex) return R::fail(QString::fromUtf16(kRestoreBadLogin));
    auto rows = source->query(QStringLiteral("select password from usermsg where username=?"), {*nameHex});
    if (!rows) return R::fail(QString::fromUtf16(kRestoreBadFile));
    bool admitted = false;
    for (const db::Row& row : rows->rows) {
      const QString stored = HexDecrypt(row.text(QStringLiteral("password")), FieldKey());
      admitted = admitted || stored == password || stored == password.trimmed();
    }
    if (!admitted) return R::fail(QString::fromUtf16(kRestoreBadLogin));
  }

  const QString target = paths.userDatabase(name);
  if (QFileInfo::exists(target) && !(confirmOverwrite && confirmOverwrite(target))) return R::fail(QString());
  if (QFileInfo(backupFile).canonicalFilePath() == QFileInfo(target).canonicalFilePath()) return R::ok(target);

  if (!MakeOwnerOnlyFolder(paths.dataDir())) return R::fail(QString::fromUtf16(kRestoreFailed));
  // Nothing replaces a file another process has open: it would go on writing into the old one.
  std::unique_ptr<FileLock> sessionLock;
  if (name != heldSessionUser) {
    sessionLock = FileLock::acquire(UserSessionLockPath(paths, name), FileLock::Mode::Exclusive);
    if (!sessionLock) return R::fail(RestoreInUseMessage(name));
  }
  auto openLock = FileLock::acquire(UserOpenLockPath(paths, name), FileLock::Mode::Exclusive, 5000);
  if (!openLock) return R::fail(QString::fromUtf16(db::kDatabaseBusy));

  // Copied through the online backup API (the chosen file may itself be in use) beside the
  // target, then renamed over it in one step: a failed copy leaves the user's file as it was.
  const QString copying = TempSiblingPath(target, QStringLiteral("restoring"));
  if (Status st = source->backupTo(copying, source->key()); !st) return R::fail(QString::fromUtf16(kRestoreFailed));
  source.reset();
  if (std::rename(QFile::encodeName(copying).constData(), QFile::encodeName(target).constData()) != 0) {
    QFile::remove(copying);
    return R::fail(QString::fromUtf16(kRestoreFailed));
  }
  // The damaged file is gone.
  QFile::remove(UserDamagedMarkPath(paths, name));
  return R::ok(target);
}

QString CompactInUseMessage(const QString& name) {
  return QStringLiteral("用户“") + name + QStringLiteral("”正在 Velora 中使用，请在程序中压缩，或先退出该用户。");
}

QString RestoreInUseMessage(const QString& name) {
  return QStringLiteral("用户“") + name + QStringLiteral("”正在 Velora 中使用，请先退出该用户再恢复。");
}

}  // namespace velora
