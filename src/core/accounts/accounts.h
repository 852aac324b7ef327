#pragma once
// The account operations behind the login, new-user, change-password, switch-user and unlock
// windows. Each returns what happened and the exact message the window shows; no widget here.

#include "common/apppaths.h"
#include "common/result.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <functional>
#include <memory>

namespace velora {
namespace db {
class Database;
}
class FileLock;
class Session;

enum class AccountField { None, UserName, Password, Confirmation, OldPassword, NewPassword };

struct AccountOutcome {
  bool ok = false;
  QString message;                           // empty on success, and where nothing is shown
  AccountField focus = AccountField::None;   // the box that gets the focus after a refusal
  bool clearInputs = false;                  // "用户已经存在！" empties the boxes
  static AccountOutcome success() { return {true, {}, AccountField::None, false}; }
  static AccountOutcome refuse(QString m, AccountField f = AccountField::None) { return {false, std::move(m), f, false}; }
};

// New user: checks, then a database built aside from the template with the account row, moved
// into data/<name>.lcg only when complete. `today` dates the sample content.
AccountOutcome CreateUser(const AppPaths& paths, const QString& nameText, const QString& password,
                          const QString& confirmation, QDate today);

// A user's database is keyed by that user's login password: SQLCipher's passphrase keying of the
// trimmed password as UTF-8 (the stock sqlcipher shell opens it with PRAGMA key='<password>').
QByteArray PasswordKey(const QString& password);

// The database a successful login check opened, with the user's open lock held shared; the
// session takes both over, so a login pays the key derivation once.
struct OpenedDatabase {
  std::unique_ptr<db::Database> db;
  std::unique_ptr<FileLock> openLock;
  bool legacyKey = false;  // opened with the shared key of older files: re-keyed at session open
  QByteArray passwordKey;  // the key it is to have
  ~OpenedDatabase();
};

// Looks a user up the way the login does (name and password trimmed).
// Busy: another process held the file past the busy timeout; message says so.
enum class LoginFailure { None, EmptyInput, NoDatabase, NoSuchUser, WrongPassword, Unreadable, Busy };
struct LoginCheck {
  LoginFailure failure = LoginFailure::None;
  QString userName;     // trimmed
  QString dataVersion;  // usermsg.field1
  QString message;      // Unreadable: which file, and the backups that can be restored; Busy: so
  std::shared_ptr<OpenedDatabase> opened;  // set when ok
  bool ok() const { return failure == LoginFailure::None; }
};
LoginCheck CheckLogin(const AppPaths& paths, const QString& userText, const QString& passwordText);

inline constexpr char16_t kLoginFailed[] = u"登陆失败！";
// The switch-user window's wording of a failed check.
QString SwitchUserMessage(const LoginCheck& check);
// What the login says when a user's file cannot be read: the file and the backups to restore.
QString UnreadableDatabaseMessage(const AppPaths& paths, const QString& userName);
// What the user is told once their open database is found damaged: nothing more is written,
// and the backups that can be restored.
QString DamagedDatabaseMessage(const AppPaths& paths, const QString& userName);

// Change password of the logged-in user: the account row and the database key change together
// (the file is re-keyed). Passwords are trimmed, as the login trims them.
AccountOutcome ChangePassword(Session& session, const QString& userText, const QString& oldPassword,
                              const QString& newPassword, const QString& confirmation);

// Unlock after the privacy lock: the typed text is compared untrimmed.
enum class UnlockResult { Unlocked, WrongPassword, QueryFailed };
UnlockResult CheckUnlock(db::Database& db, const QString& currentUserName, const QString& typed);

// Writes the account row (one row: name, password, data version) into an open database.
Status WriteAccountRow(db::Database& db, const QString& userName, const QString& password);

}  // namespace velora
