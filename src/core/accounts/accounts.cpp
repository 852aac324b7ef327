#include "accounts/accounts.h"

#include "accounts/users.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velora {

namespace {

// The enciphered form of an account text, or the reason it cannot be stored.
Result<QString> encipherAccountText(const QString& text, const QString& what) {
  Result<QString> hex = HexEncrypt(text, FieldKey());
  if (!hex) return Result<QString>::fail(what + QStringLiteral("的最后一个字符无法加密保存，请更换！"));
  return hex;
}

struct StoredAccount {
  QString version;
  QString password;  // deciphered
};

// The usermsg row of `userName`; nullopt when there is none or the query fails.
std::optional<StoredAccount> findAccount(db::Database& db, const QString& userName) {
  const Result<QString> key = HexEncrypt(userName, FieldKey());
  if (!key) return std::nullopt;
  auto rows = db.query(QStringLiteral("select field1, password from usermsg where username=?"), {*key});
  if (!rows || rows->isEmpty()) return std::nullopt;
  const db::Row& row = rows->first();
  return StoredAccount{row.text(QStringLiteral("field1")), HexDecrypt(row.text(QStringLiteral("password")), FieldKey())};
}

}  // namespace

Status WriteAccountRow(db::Database& db, const QString& userName, const QString& password) {
  const Result<QString> name = encipherAccountText(userName, QStringLiteral("用户名"));
  if (!name) return Status::fail(name.error());
  const Result<QString> pwd = encipherAccountText(password, QStringLiteral("密码"));
  if (!pwd) return Status::fail(pwd.error());
  return db.transaction([&]() -> Status {
    if (Status st = db.exec(QStringLiteral("delete from usermsg")); !st) return st;
    return db.exec(QStringLiteral("insert into usermsg (username, password, field1) values (?, ?, ?)"),
                   {*name, *pwd, db::CurrentDataVersion()});
  });
}

AccountOutcome CreateUser(const AppPaths& paths, const QString& nameText, const QString& password,
                          const QString& confirmation, QDate today) {
  const QString name = nameText.trimmed();
  if (name.isEmpty()) return AccountOutcome::refuse(QStringLiteral("请输入用户名！"), AccountField::UserName);
  if (password.isEmpty()) return AccountOutcome::refuse(QStringLiteral("请输入密码！"), AccountField::UserName);
  if (password != confirmation)
    return AccountOutcome::refuse(QStringLiteral("输入的密码不一致！"), AccountField::Confirmation);
  if (QString problem = UserNameProblem(name); !problem.isEmpty())
    return AccountOutcome::refuse(problem, AccountField::UserName);
  if (QString problem = PasswordProblem(password); !problem.isEmpty())
    return AccountOutcome::refuse(problem, AccountField::Password);
  // Both texts must encipher before anything is written.
  if (auto r = encipherAccountText(name, QStringLiteral("用户名")); !r)
    return AccountOutcome::refuse(r.error(), AccountField::UserName);
  if (auto r = encipherAccountText(password, QStringLiteral("密码")); !r)
    return AccountOutcome::refuse(r.error(), AccountField::Password);

  const QString target = paths.userDatabase(name);
  if (QFileInfo::exists(target)) {
    AccountOutcome out = AccountOutcome::refuse(QStringLiteral("用户已经存在！"), AccountField::UserName);
    out.clearInputs = true;
    return out;
  }
  if (!QDir().mkpath(paths.dataDir()))
    return AccountOutcome::refuse(QStringLiteral("无法创建数据文件夹：") + paths.dataDir());

  // Built under a hidden name (never listed as a user) and renamed only when complete.
  const QString building = paths.dataDir() + QStringLiteral(".building-") + name + QStringLiteral(".lcg");
  QFile::remove(building);
  auto fail = [&](const QString& why) {
    QFile::remove(building);
    return AccountOutcome::refuse(QStringLiteral("创建用户失败：") + why);
  };
  if (Status st = CreateTemplateDatabase(building, DatabaseKey(), today); !st) return fail(st.error());
  {
    auto db = db::Database::open(building, DatabaseKey());
    if (!db) return fail(db.error());
    if (Status st = WriteAccountRow(**db, name, password); !st) return fail(st.error());
  }
  if (QFileInfo::exists(target)) {
    QFile::remove(building);
    AccountOutcome out = AccountOutcome::refuse(QStringLiteral("用户已经存在！"), AccountField::UserName);
    out.clearInputs = true;
    return out;
  }
  if (!QFile::rename(building, target)) return fail(QStringLiteral("无法写入 ") + target);
  return AccountOutcome::success();
}

LoginCheck CheckLogin(const AppPaths& paths, const QString& userText, const QString& passwordText) {
  LoginCheck check;
  check.userName = userText.trimmed();
  const QString password = passwordText.trimmed();
  if (check.userName.isEmpty() || password.isEmpty()) {
    check.failure = LoginFailure::EmptyInput;
    return check;
  }
  // A name that is no plain file name never reaches the file system.
  const QString path = paths.userDatabase(check.userName);
  if (!UserNameProblem(check.userName).isEmpty() || !QFileInfo(path).isFile()) {
    check.failure = LoginFailure::NoDatabase;
    return check;
  }
  auto db = db::Database::open(path, DatabaseKey());
  if (!db) {  // an unreadable file finds no row
    check.failure = LoginFailure::NoSuchUser;
    return check;
  }
  const std::optional<StoredAccount> account = findAccount(**db, check.userName);
  if (!account) {
    check.failure = LoginFailure::NoSuchUser;
    return check;
  }
  if (account->password != password) {
    check.failure = LoginFailure::WrongPassword;
    return check;
  }
  check.dataVersion = account->version;
  return check;
}

QString SwitchUserMessage(const LoginCheck& check) {
  switch (check.failure) {
    case LoginFailure::None: return {};
    case LoginFailure::EmptyInput: return QStringLiteral("请输入用户名或密码！");
    case LoginFailure::NoDatabase: return check.userName + QStringLiteral("用户数据不存在，请添加用户。");
    case LoginFailure::NoSuchUser: return QStringLiteral("用户不存在！");
    case LoginFailure::WrongPassword: return QStringLiteral("密码错误！");
  }
  return {};
}

AccountOutcome ChangePassword(db::Database& db, const QString& userText, const QString& oldPassword,
                              const QString& newPassword, const QString& confirmation) {
  const QString user = userText.trimmed();
  if (user.isEmpty()) return AccountOutcome::refuse(QStringLiteral("请输入用户名！"), AccountField::UserName);
  if (oldPassword.isEmpty()) return AccountOutcome::refuse(QStringLiteral("请输入旧密码！"), AccountField::UserName);
  if (confirmation != newPassword)
    return AccountOutcome::refuse(QStringLiteral("输入的新密码不一致！"), AccountField::NewPassword);
  // The login refuses an empty password, so an empty new one would lock the user out.
  if (newPassword.isEmpty()) return AccountOutcome::refuse(QStringLiteral("请输入新密码！"), AccountField::NewPassword);
  if (QString problem = PasswordProblem(newPassword); !problem.isEmpty())
    return AccountOutcome::refuse(problem, AccountField::NewPassword);
  const Result<QString> newHex = encipherAccountText(newPassword, QStringLiteral("新密码"));
  if (!newHex) return AccountOutcome::refuse(newHex.error(), AccountField::NewPassword);

  const Result<QString> nameHex = HexEncrypt(user, FieldKey());
  if (!nameHex) return AccountOutcome::refuse(QStringLiteral("用户已经不存在！"));
  auto rows = db.query(QStringLiteral("select id, password from usermsg where username=?"), {*nameHex});
  if (!rows) return AccountOutcome::refuse(QString());  // the query failed: stop without a word
  if (rows->isEmpty()) return AccountOutcome::refuse(QStringLiteral("用户已经不存在！"));
  const db::Row& row = rows->first();
  if (HexDecrypt(row.text(QStringLiteral("password")), FieldKey()) != oldPassword)
    return AccountOutcome::refuse(QStringLiteral("旧密码输入错误！"), AccountField::OldPassword);
  if (Status st = db.exec(QStringLiteral("update usermsg set password=? where id=?"), {*newHex, row.value(QStringLiteral("id"))});
      !st)
    return AccountOutcome::refuse(QStringLiteral("保存新密码失败：") + st.error());
  return AccountOutcome::success();
}

UnlockResult CheckUnlock(db::Database& db, const QString& currentUserName, const QString& typed) {
  const Result<QString> nameHex = HexEncrypt(currentUserName, FieldKey());
  if (!nameHex) return UnlockResult::QueryFailed;
  auto rows = db.query(QStringLiteral("select password from usermsg where username=?"), {*nameHex});
  if (!rows) return UnlockResult::QueryFailed;
  if (rows->isEmpty()) return UnlockResult::WrongPassword;
  return HexDecrypt(rows->first().text(QStringLiteral("password")), FieldKey()) == typed ? UnlockResult::Unlocked
                                                                                         : UnlockResult::WrongPassword;
}

}  // namespace velora
