#pragma once
// Opening a user's session: settings, the start-of-session backup rotation, the connection,
// the working folders and the schema upgrade. The windows add hot keys, reminders and views.

#include "accounts/accounts.h"
#include "accounts/users.h"
#include "common/filesafety.h"
#include "common/apppaths.h"
#include "common/result.h"
#include "settings/settings.h"
#include "storage/database.h"

#include <QDateTime>
#include <functional>
#include <memory>

namespace velora {

// The settings a session holds for its whole life (read at login).
struct SessionSettings {
  bool articleTemplateWizard = true;  // [SYS] CREATE
  bool useOnlineNews = false;         // [SYS] InLine
  bool exitOnClose = true;            // [SYS] ExitSoft
  bool autoBackup = true;             // [SYS] DBAutBak
  bool showFestivals = true;          // [SYS] show1
  bool showContactReminders = true;   // [SYS] show2
  int startView = 0;                  // [MainWindow] WinViewIndex
  QString contactReminderSound;       // [USERSET] vidfilename
  int frequentContactViews = 10;      // [USERSET] showcount
  int recentContactMonths = 3;        // [USERSET] monthcount
  int dayCount = 3;                   // [USERSET] daycount
  static SessionSettings read(const Settings& settings);
};

struct SessionOptions {
  bool rotateBackups = true;                       // the command line opens without rotating
  // The program holds the user's session lock while logged in, so maintenance from outside
  // (compaction, restore) refuses politely; the command line does not.
  bool holdSessionLock = true;
  std::function<QDateTime()> clock;                // defaults to the current time
  std::function<void()> onUpgradeStarting;         // the login shows "升级数据中"
};

inline constexpr char16_t kCannotConnect[] = u"无法与数据库建立连接，请检查数据库是否已经存在。";
QString AlreadyLoggedInMessage(const QString& userName);

// Keeps the last two start-of-session copies: .lcg2 is this session's, .lcg1 the one before.
// The copy is taken through the online backup API, under the key the database has, before the
// session changes anything.
Status RotateSessionBackups(const AppPaths& paths, const QString& userName, const db::Database& db);

class Session {
 public:
  // Takes over the database and lock a successful login check opened. A database still keyed
  // with the older shared key is re-keyed to the password here (when no other process has it open).
  static Result<std::unique_ptr<Session>> open(const AppPaths& paths, const LoginCheck& check,
                                               const SessionOptions& options = {});
  ~Session();

  const AppPaths& paths() const { return paths_; }
  const QString& userName() const { return userName_; }
  const QString& dataVersion() const { return dataVersion_; }
  QString databasePath() const { return paths_.userDatabase(userName_); }
  const SessionSettings& settings() const { return settings_; }
  SessionSettings& settings() { return settings_; }
  const QList<CaptionPair>& contactCaptions() const { return captions_; }

  bool isOpen() const { return db_ && db_->isOpen(); }
  db::Database& db() { return *db_; }
  const QByteArray& databaseKey() const { return key_; }
  // Restore works on the closed file; closing also lets go of the open lock. db() stays the same
  // object through closing, reopening and re-keying, so services built on it stay valid.
  void closeDatabase();
  // Closes the connection but keeps the open lock, so no re-key or restore replaces the file
  // while a compaction on a connection of its own rewrites it.
  void closeConnection();
  Status reopenDatabase();
  // Re-keys the open database (see db::RekeyDatabase); refused while another process has it open
  // after waiting `waitMs` for it to let go (< 0: the busy timeout).
  Status rekey(const QByteArray& newKey, const std::function<Status(db::Database&)>& adjust = {}, int waitMs = -1);

  // Once the database is found damaged (by this process, or by an earlier one: see
  // UserDamagedMarkPath) nothing more is written to it; `handler` gets DamagedDatabaseMessage
  // once, at once when the session is damaged already.
  bool isDamaged() const { return db_ && db_->isDamaged(); }
  QString damagedMessage() const;
  void setDamageHandler(std::function<void(const QString& message)> handler);

 private:
  Session(AppPaths paths, QString userName);
  AppPaths paths_;
  QString userName_;
  QString dataVersion_;
  SessionSettings settings_;
  QList<CaptionPair> captions_;
  std::unique_ptr<db::Database> db_;
  QByteArray key_;
  std::unique_ptr<FileLock> openLock_;
  std::unique_ptr<FileLock> sessionLock_;
  std::function<void(const QString&)> damageHandler_;
  bool damageTold_ = false;
  void onDamaged();
};

}  // namespace velora
