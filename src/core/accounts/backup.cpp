#include "accounts/backup.h"

#include "accounts/users.h"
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
  return db.backupTo(targetPath, DatabaseKey());
}

QString RestoreOverwriteQuestion(const QString& target) {
  return QStringLiteral("该用户数据已经存在是否覆盖“") + target + QStringLiteral("”？");
}

Result<QString> RestoreDatabase(const AppPaths& paths, const QString& backupFile, const QString& name,
                                const QString& password, const std::function<bool(const QString&)>& confirmOverwrite) {
  using R = Result<QString>;
  if (!QFileInfo(backupFile).isFile()) return R::fail(QString::fromUtf16(kRestoreBadFile));

  // The name becomes a file name: the same rules as a new user's.
  if (QString problem = UserNameProblem(name); !problem.isEmpty()) return R::fail(problem);

  {
    auto db = db::Database::open(backupFile, DatabaseKey());
    if (!db) return R::fail(QString::fromUtf16(kRestoreBadLogin));
    const Result<QString> nameHex = HexEncrypt(name, FieldKey());
    const Result<QString> pwdHex = HexEncrypt(password, FieldKey());
    if (!nameHex || !pwdHex) return R::fail(QString::fromUtf16(kRestoreBadLogin));
    auto rows = (*db)->query(QStringLiteral("select id from usermsg where username=? and password=?"), {*nameHex, *pwdHex});
    if (!rows || rows->isEmpty()) return R::fail(QString::fromUtf16(kRestoreBadLogin));
  }

  const QString target = paths.userDatabase(name);
  if (QFileInfo::exists(target) && !(confirmOverwrite && confirmOverwrite(target))) return R::fail(QString());
  if (QFileInfo(backupFile).canonicalFilePath() == QFileInfo(target).canonicalFilePath()) return R::ok(target);

  if (!QDir().mkpath(paths.dataDir())) return R::fail(QString::fromUtf16(kRestoreFailed));
  // Copied beside the target and renamed, so a failed copy leaves the user's file as it was.
  const QString copying = paths.dataDir() + QStringLiteral(".restoring-") + name + QStringLiteral(".lcg");
  QFile::remove(copying);
  if (!QFile::copy(backupFile, copying)) return R::fail(QString::fromUtf16(kRestoreFailed));
  QFile(copying).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // rename(2) replaces the old file in one step.
  if (std::rename(QFile::encodeName(copying).constData(), QFile::encodeName(target).constData()) != 0) {
    QFile::remove(copying);
    return R::fail(QString::fromUtf16(kRestoreFailed));
  }
  return R::ok(target);
}

}  // namespace velora
