#pragma once
// "压缩数据库", "备份数据库" and "恢复数据库" of the main window's 工具 menu.

#include <QDate>
#include <QString>
#include <functional>

class QWidget;

namespace velora {
class Session;
}

namespace velora::ui {

// The file choosers, replaceable in tests. Each returns the chosen path, or an empty text when
// the user cancelled.
struct FileDialogs {
  std::function<QString(QWidget* owner, const QString& title, const QString& suggested, const QString& filter)> save;
  std::function<QString(QWidget* owner, const QString& title, const QString& folder, const QString& filter)> open;
  static FileDialogs standard();
};

inline constexpr char16_t kBackupSaveTitle[] = u"Velora数据备份";
inline constexpr char16_t kBackupSaveFilter[] = u"Velora数据文件(*.lcg)";
inline constexpr char16_t kRestoreOpenTitle[] = u"Velora数据恢复";
inline constexpr char16_t kRestoreOpenFilter[] =
    u"所有文件 (*);;备份文件 (*.lcg1 *.lcg2);;Velora数据文件 (*.lcg *.~lcg)";
inline constexpr char16_t kRestoreQuestion[] = u"数据恢复将导致原有数据丢失，确定恢复数据吗？";
inline constexpr char16_t kBackupOverwriteQuestion[] = u"文件已经存在覆盖吗？";

class BackupActions {
 public:
  // What the program does after an action.
  enum class After {
    Continue,
    SessionLost,  // the database could not be reopened: "无法与数据库建立连接…" was shown
    Restart,      // a restore succeeded: the program ends and the user starts it again
  };

  BackupActions(QWidget* owner, FileDialogs dialogs, std::function<QDate()> today = {});

  // Compacts the session database in place (closed for the duration) and says "成功压缩！".
  After compact(Session& session);
  // Copies the open session database to a file the user names.
  void backup(Session& session);
  // Copies a backup over a user's database after checking a name and password stored in it.
  After restore(Session& session);

 private:
  After reopen(Session& session);

  QWidget* owner_;
  FileDialogs dialogs_;
  std::function<QDate()> today_;
};

}  // namespace velora::ui
