#pragma once
// The account operations behind the login, new-user, change-password, switch-user and unlock
// windows. Each returns what happened and the exact message the window shows; no widget here.

#include "common/apppaths.h"
#include "common/result.h"

#include <QDate>
#include <QString>
#include <functional>

namespace velora {
namespace db {
class Database;
}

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

// Looks a user up the way the login does. `trim` is true for the login and the switch.
enum class LoginFailure { None, EmptyInput, NoDatabase, NoSuchUser, WrongPassword };
struct LoginCheck {
  LoginFailure failure = LoginFailure::None;
  QString userName;     // trimmed
  QString dataVersion;  // usermsg.field1
  bool ok() const { return failure == LoginFailure::None; }
};
LoginCheck CheckLogin(const AppPaths& paths, const QString& userText, const QString& passwordText);

inline constexpr char16_t kLoginFailed[] = u"登陆失败！";
// The switch-user window's wording of a failed check.
QString SwitchUserMessage(const LoginCheck& check);

// Change password of the logged-in user, in the session database.
AccountOutcome ChangePassword(db::Database& db, const QString& userText, const QString& oldPassword,
                              const QString& newPassword, const QString& confirmation);

// Unlock after the privacy lock: the typed text is compared untrimmed.
enum class UnlockResult { Unlocked, WrongPassword, QueryFailed };
UnlockResult CheckUnlock(db::Database& db, const QString& currentUserName, const QString& typed);

// Writes the account row (one row: name, password, data version) into an open database.
Status WriteAccountRow(db::Database& db, const QString& userName, const QString& password);

}  // namespace velora
