/*
 * Carries out the compact, backup and restore actions on a session's database. Each action asks
 * through injected file choosers and message boxes, then reports what the caller must do next as
 * an `After` value. Compact and a failed restore both go through `reopen`, which can turn any
 * outcome into `SessionLost`. A successful restore leaves the database closed and asks for
 * `Restart`.
 */
#include "ui/shell/backupactions.h"

#include "accounts/backup.h"
#include "accounts/session.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "ui/shell/restorelogindialog.h"
#include "ui/widgets/messagegateway.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>

namespace velora::ui {

Q_LOGGING_CATEGORY(lcBackup, "velora.backup")

FileDialogs FileDialogs::standard() {
  FileDialogs d;
  // The save chooser is told not to ask about overwriting because `backup` asks that itself,
  // against the final target path.
  d.save = [](QWidget* owner, const QString& title, const QString& suggested, const QString& filter) {
    // The overwrite question is the program's own ("文件已经存在覆盖吗？").
    return QFileDialog::getSaveFileName(owner, title, suggested, filter, nullptr, QFileDialog::DontConfirmOverwrite);
  };
  d.open = [](QWidget* owner, const QString& title, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(owner, title, folder, filter);
  };
  return d;
}

// With no `today` given, the current date is used. Tests pass a fixed date to get a predictable
// suggested backup name.
BackupActions::BackupActions(QWidget* owner, FileDialogs dialogs, std::function<QDate()> today)
    : owner_(owner), dialogs_(std::move(dialogs)),
      today_(today ? std::move(today) : std::function<QDate()>([] { return QDate::currentDate(); })) {}

BackupActions::After BackupActions::reopen(Session& session) {
  // A failed reopen shows the cannot-connect message and returns `SessionLost`, whatever the
  // action before it reported.
  if (Status st = session.reopenDatabase(); !st) {
    qCWarning(lcBackup) << "session database not reopened:" << st.error();
    MessageGateway::plain(owner_, QString::fromUtf16(kCannotConnect));
    return After::SessionLost;
  }
  return After::Continue;
}

BackupActions::After BackupActions::compact(Session& session) {
  // Compaction works on the file by path and key, not on the session's connection.
  const Status st = db::CompactDatabase(session.databasePath(), session.databaseKey());
  if (st) {
    MessageGateway::plain(owner_, QString::fromUtf16(kCompactDone));
  } else {
    qCWarning(lcBackup) << "compaction failed:" << st.error();
    MessageGateway::warn(owner_, QStringLiteral("压缩数据库失败，数据库保持原样。"));
  }
  // Whether compaction succeeded or failed, the session then reopens its database. A failed reopen
  // therefore overrides the success message's `Continue`.
  return reopen(session);
}

void BackupActions::backup(Session& session) {
  // Nothing is asked when no save chooser is set or the session has no open database.
  if (!dialogs_.save || !session.isOpen()) return;
  // The suggestion is built from the session's paths, the user name and `today_()`, so one fixed
  // date always gives the same name.
  const QString suggested = DefaultBackupPath(session.paths(), session.userName(), today_());
  const QString chosen = dialogs_.save(owner_, QString::fromUtf16(kBackupSaveTitle), suggested,
                                       QString::fromUtf16(kBackupSaveFilter));
  if (chosen.isEmpty()) return;
  // Saving into the automatic backup folder needs an extra yes. A no ends the action silently.
  if (IsAutomaticBackupFolder(session.paths(), chosen) &&
      !MessageGateway::askYesNo(owner_, AutomaticBackupFolderQuestion(session.paths())))
    return;
  // The existence check and the copy both use `BackupTargetPath(chosen)`, which may differ from
  // the path the chooser returned.
  const QString target = BackupTargetPath(chosen);
  if (QFileInfo::exists(target) && !MessageGateway::askYesNo(owner_, QString::fromUtf16(kBackupOverwriteQuestion)))
    return;
  // A failed backup is logged and warned about. The session stays open either way.
  if (Status st = BackupDatabase(session.db(), target); !st) {
    qCWarning(lcBackup) << "backup failed:" << st.error();
    MessageGateway::warn(owner_, QStringLiteral("数据备份失败！"));
  }
}

BackupActions::After BackupActions::restore(Session& session) {
  if (!dialogs_.open) return After::Continue;
  // Backups are suggested under AppDir, so the search starts there.
  const QString chosen = dialogs_.open(owner_, QString::fromUtf16(kRestoreOpenTitle), session.paths().root(),
                                       QString::fromUtf16(kRestoreOpenFilter));
  if (chosen.isEmpty()) return After::Continue;
  if (!MessageGateway::askYesNo(owner_, QString::fromUtf16(kRestoreQuestion))) return After::Continue;

  QString name;
  QString password;
  {
    // The dialog lives in its own scope, so it is gone before the database is closed and the files
    // are touched.
    RestoreLoginDialog dialog(owner_);
    if (dialog.exec() != QDialog::Accepted) return After::Continue;
    name = dialog.name();
    password = dialog.password();
  }

  // The session's file may be the one replaced: it is closed while the copy is made.
  session.closeDatabase();
  const Result<QString> restored =
      RestoreDatabase(
          session.paths(), chosen, name, password,
          [this](const QString& target) { return MessageGateway::askYesNo(owner_, RestoreOverwriteQuestion(target)); },
          session.userName());
  if (!restored) {
    // An empty error text means the restore stopped without a message to show. Only non-empty
    // errors are warned about.
    if (!restored.error().isEmpty()) MessageGateway::warn(owner_, restored.error());
    // Any failed restore reopens the session's database, since it was closed above.
    return reopen(session);
  }
  // The program ends next; the database stays closed.
  MessageGateway::warn(owner_, QString::fromUtf16(kRestoreDone));
  return After::Restart;
}

}  // namespace velora::ui
