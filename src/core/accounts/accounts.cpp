#include "accounts/accounts.h"

#include "accounts/session.h"
#include "accounts/users.h"
#include "common/filesafety.h"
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

QByteArray PasswordKey(const QString& password) { return password.trimmed().toUtf8(); }

OpenedDatabase::~OpenedDatabase() = default;

AccountOutcome CreateUser(const AppPaths& paths, const QString& nameText, const QString& passwordText,
                          const QString& confirmationText, QDate today) {
  const QString name = nameText.trimmed();
  // Trimmed as the login trims what is typed, or blanks around a password would lock the user out.
  const QString password = passwordText.trimmed();
  const QString confirmation = confirmationText.trimmed();
  if (name.isEmpty()) return AccountOutcome::refuse(QStringLiteral("请输入用户名！"), AccountField::UserName);
  if (password.isEmpty()) return AccountOutcome::refuse(QStringLiteral("请输入密码！"), AccountField::UserName);
  if (password != confirmation)
    return AccountOutcome::refuse(QStringLiteral("输入的密码不一致！"), AccountField::Confirmation);
  if (QString problem = NewUserNameProblem(name); !problem.isEmpty())
    return AccountOutcome::refuse(problem, AccountField::UserName);
  if (QString problem = PasswordProblem(password); !problem.isEmpty())
    return AccountOutcome::refuse(problem, AccountField::Password);
  // Both texts must encipher before anything is written.
  if (auto r = encipherAccountText(name, QStringLiteral("用户名")); !r)
    return AccountOutcome::refuse(r.error(), AccountField::UserName);
  if (auto r = encipherAccountText(password, QStringLiteral("密码")); !r)
    return AccountOutcome::refuse(r.error(), AccountField::Password);

  auto exists = [&] {
    AccountOutcome out = AccountOutcome::refuse(QStringLiteral("用户已经存在！"), AccountField::UserName);
    out.clearInputs = true;
    return out;
  };
  const QString target = paths.userDatabase(name);
  if (!FindUserIgnoringCase(paths.dataDir(), name).isEmpty()) return exists();
  if (!MakeOwnerOnlyFolder(paths.dataDir()))
    return AccountOutcome::refuse(QStringLiteral("无法创建数据文件夹：") + paths.dataDir());

  // Built under a temporary name of its own (never listed as a user), so two creations never share
  // a file, and put in place only when complete.
  const QString building = TempSiblingPath(target, QStringLiteral("building"));
  auto fail = [&](const QString& why) {
    QFile::remove(building);
    QFile::remove(building + QStringLiteral("-journal"));
    return AccountOutcome::refuse(QStringLiteral("创建用户失败：") + why);
  };
  if (Status st = CreateTemplateDatabase(building, PasswordKey(password), today); !st) return fail(st.error());
  {
    auto db = db::Database::open(building, PasswordKey(password));
    if (!db) return fail(db.error());
    if (Status st = WriteAccountRow(**db, name, password); !st) return fail(st.error());
  }
  // The name is checked again and the file placed under one lock, so of two creations of one
  // name (in any letter case) exactly one succeeds.
  auto listLock = FileLock::acquire(UserListLockPath(paths), FileLock::Mode::Exclusive, 10000);
  if (!listLock) return fail(QStringLiteral("用户列表正被占用，请稍后再试"));
  if (!FindUserIgnoringCase(paths.dataDir(), name).isEmpty()) {
    QFile::remove(building);
    return exists();
  }
  QString error;
  if (!RenameNoReplace(building, target, &error)) {
    if (QFileInfo::exists(target)) {
      QFile::remove(building);
      return exists();
    }
    return fail(QStringLiteral("无法写入 ") + target + QStringLiteral("：") + error);
  }
  return AccountOutcome::success();
}

namespace {

// The account row of `userName`: nullopt when there is none; a failed result when it cannot be read.
Result<std::optional<StoredAccount>> readAccount(db::Database& db, const QString& userName) {
  using R = Result<std::optional<StoredAccount>>;
  const Result<QString> key = HexEncrypt(userName, FieldKey());
  if (!key) return R::ok(std::nullopt);
  auto rows = db.query(QStringLiteral("select field1, password from usermsg where username=?"), {*key});
  if (!rows) return R::fail(rows.error());
  if (rows->isEmpty()) return R::ok(std::nullopt);
  const db::Row& row = rows->first();
  return R::ok(StoredAccount{row.text(QStringLiteral("field1")),
                             HexDecrypt(row.text(QStringLiteral("password")), FieldKey())});
}

// True when a backup copy opens with `password` (or the older shared key) and holds the account
// with that password: the password is right, so the user's own file is at fault.
bool BackupAdmits(const QString& backup, const QString& userName, const QString& password) {
  if (!QFileInfo(backup).isFile()) return false;
  for (const QByteArray& key : {PasswordKey(password), DatabaseKey()}) {
    auto db = db::Database::open(backup, key);
    if (!db) continue;
    auto account = readAccount(**db, userName);
    return account && *account && (*account)->password == password;
  }
  return false;
}

}  // namespace

namespace {

// The start-of-session backups of a user that can be restored, or where none were found.
QString RestorableBackupsText(const AppPaths& paths, const QString& userName) {
  QString text;
  QStringList backups;
  for (int slot : {2, 1}) {
    const QString b = paths.rotationBackup(userName, slot);
    if (QFileInfo(b).isFile()) backups << QDir::toNativeSeparators(b);
  }
  if (backups.isEmpty()) {
    text += QStringLiteral("\r\n\r\n在 ") + QDir::toNativeSeparators(paths.backupDir()) +
            QStringLiteral(" 中没有找到该用户的自动备份。");
  } else {
    text += QStringLiteral("\r\n\r\n可以用“恢复数据库”（或 velora-cli restore）从以下备份恢复：\r\n") +
            backups.join(QStringLiteral("\r\n"));
  }
  return text;
}

}  // namespace

QString UnreadableDatabaseMessage(const AppPaths& paths, const QString& userName) {
  return QStringLiteral("无法读取用户“") + userName + QStringLiteral("”的数据文件，文件可能已经损坏：\r\n") +
         QDir::toNativeSeparators(paths.userDatabase(userName)) + RestorableBackupsText(paths, userName);
}

QString DamagedDatabaseMessage(const AppPaths& paths, const QString& userName) {
  return QStringLiteral("用户“") + userName + QStringLiteral("”的数据文件已损坏，为保护已有的数据，不再写入：\r\n") +
         QDir::toNativeSeparators(paths.userDatabase(userName)) + RestorableBackupsText(paths, userName);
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
  auto unreadable = [&] {
    check.failure = LoginFailure::Unreadable;
    check.message = UnreadableDatabaseMessage(paths, check.userName);
    return check;
  };
  // Held by a compaction, a re-key or a restore past the waiting time: not damaged, busy.
  auto busy = [&] {
    check.failure = LoginFailure::Busy;
    check.message = QString::fromUtf16(db::kDatabaseBusy);
    return check;
  };

  // Shared with every other process that has the file open; only a re-key or restore excludes it.
  auto opened = std::make_shared<OpenedDatabase>();
  opened->openLock =
      FileLock::acquire(UserOpenLockPath(paths, check.userName), FileLock::Mode::Shared, db::BusyTimeoutMs());
  if (!opened->openLock) return busy();
  opened->passwordKey = PasswordKey(password);

  db::OpenFailure why = db::OpenFailure::None;
  auto db = db::Database::open(path, opened->passwordKey, db::Database::Mode::OpenExisting, &why);
  if (!db && why == db::OpenFailure::WrongKey) {
    // Files of older releases are keyed with the shared key until their first login here.
    db = db::Database::open(path, DatabaseKey(), db::Database::Mode::OpenExisting, &why);
    opened->legacyKey = bool(db);
  }
  if (!db) {
    if (why == db::OpenFailure::Busy) return busy();
    if (why != db::OpenFailure::WrongKey) return unreadable();
    // Neither key opens it: a wrong password, unless a backup shows the password is right.
    for (int slot : {2, 1})
      if (BackupAdmits(paths.rotationBackup(check.userName, slot), check.userName, password)) return unreadable();
    check.failure = LoginFailure::WrongPassword;
    return check;
  }
  const auto account = readAccount(**db, check.userName);
  if (!account) return (*db)->lastFailureWasBusy() ? busy() : unreadable();
  if (!*account) {
    check.failure = LoginFailure::NoSuchUser;
    return check;
  }
  if ((*account)->password != password) {
    check.failure = LoginFailure::WrongPassword;
    return check;
  }
  check.dataVersion = (*account)->version;
  opened->db = std::move(*db);
  check.opened = std::move(opened);
  return check;
}

QString SwitchUserMessage(const LoginCheck& check) {
  switch (check.failure) {
    case LoginFailure::None: return {};
    case LoginFailure::EmptyInput: return QStringLiteral("请输入用户名或密码！");
    case LoginFailure::NoDatabase: return check.userName + QStringLiteral("用户数据不存在，请添加用户。");
    case LoginFailure::NoSuchUser: return QStringLiteral("用户不存在！");
    case LoginFailure::WrongPassword: return QStringLiteral("密码错误！");
    case LoginFailure::Unreadable:
    case LoginFailure::Busy: return check.message;
  }
  return {};
}

AccountOutcome ChangePassword(Session& session, const QString& userText, const QString& oldPasswordText,
                              const QString& newPasswordText, const QString& confirmationText) {
  const QString user = userText.trimmed();
  const QString oldPassword = oldPasswordText.trimmed();
  const QString newPassword = newPasswordText.trimmed();
  const QString confirmation = confirmationText.trimmed();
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
  if (!session.isOpen()) return AccountOutcome::refuse(QString::fromUtf16(kCannotConnect));

  const Result<QString> nameHex = HexEncrypt(user, FieldKey());
  if (!nameHex) return AccountOutcome::refuse(QStringLiteral("用户已经不存在！"));
  auto rows = session.db().query(QStringLiteral("select id, password from usermsg where username=?"), {*nameHex});
  if (!rows) return AccountOutcome::refuse(QString());  // the query failed: stop without a word
  if (rows->isEmpty()) return AccountOutcome::refuse(QStringLiteral("用户已经不存在！"));
  const db::Row& row = rows->first();
  if (HexDecrypt(row.text(QStringLiteral("password")), FieldKey()) != oldPassword)
    return AccountOutcome::refuse(QStringLiteral("旧密码输入错误！"), AccountField::OldPassword);
  const QVariant id = row.value(QStringLiteral("id"));
  // The row and the key change in the same new file, so they can never disagree.
  const Status st = session.rekey(PasswordKey(newPassword), [&](db::Database& copy) {
    return copy.exec(QStringLiteral("update usermsg set password=? where id=?"), {*newHex, id});
  });
  if (!st) return AccountOutcome::refuse(QStringLiteral("保存新密码失败：") + st.error());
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
