#pragma once
// Backup, restore and compaction of a user's database file.

#include "common/apppaths.h"
#include "common/result.h"

#include <QDate>
#include <QString>
#include <functional>

namespace velora {
namespace db {
class Database;
}

// AppDir + yyyyMMdd + user + "bak.lcg".
QString DefaultBackupPath(const AppPaths& paths, const QString& userName, QDate today);
// A name whose extension is neither "lcg" nor "~lcg" gets ".lcg" appended.
QString BackupTargetPath(const QString& chosen);
// True when `chosen` lies in data/dbbak/, whose files the rotation clears.
bool IsAutomaticBackupFolder(const AppPaths& paths, const QString& chosen);
QString AutomaticBackupFolderQuestion(const AppPaths& paths);

// A consistent copy of the open database, under the key it has.
Status BackupDatabase(const db::Database& db, const QString& targetPath);

inline constexpr char16_t kRestoreBadFile[] = u"数据文件为非法格式！";
inline constexpr char16_t kRestoreBadLogin[] = u"用户或密码错误！";
inline constexpr char16_t kRestoreFailed[] = u"恢复失败！";
inline constexpr char16_t kRestoreDone[] = u"成功恢复数据，请重新启动Velora！";
inline constexpr char16_t kCompactDone[] = u"成功压缩！";
QString RestoreOverwriteQuestion(const QString& target);

// Checks that `backupFile` opens with `password` (or, for older files, the shared key) and holds the
// account `name` with that password, then copies it over data/<name>.lcg. When that file exists,
// `confirmOverwrite(target)` decides. Refused while `name` is logged in elsewhere or another
// process has its file open; `heldSessionUser` names the user whose session the caller itself holds
// (its database closed). Returns the target path; a refusal carries the message to show (empty
// when the user declined).
Result<QString> RestoreDatabase(const AppPaths& paths, const QString& backupFile, const QString& name,
                                const QString& password, const std::function<bool(const QString&)>& confirmOverwrite,
                                const QString& heldSessionUser = {});
QString RestoreInUseMessage(const QString& name);
// The message when a user's database cannot be compacted because the program has it open.
QString CompactInUseMessage(const QString& name);

}  // namespace velora
