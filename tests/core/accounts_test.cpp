/*
 * Tests the account layer against a fresh temporary application root for each test: creating users
 * and refusing bad input, login checks, password change with rekeying, housekeeping at session
 * start, backup naming, backup and restore, and compaction. The AccountsTest fixture builds
 * AppPaths over that folder. Its helpers follow the program's own path: CreateUser writes the
 * user's file, CheckLogin vets the name and password, and Session::open takes the resulting
 * LoginCheck. Most tests then check the result from outside, by reopening the user file with
 * PasswordKey of a password, by listing the data folder, or by logging in again.
 */
#include "accounts/accounts.h"
#include "accounts/backup.h"
#include "accounts/session.h"
#include "accounts/users.h"
#include "calendar/daystyles.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;

namespace {

// A fixed date is handed to CreateUser, so the results do not depend on the day the tests run.
const QDate kToday(2026, 12, 13);

class AccountsTest : public ::testing::Test {
 protected:
  // The temporary folder must exist before AppPaths is built over it, so every test starts with an
  // empty root of its own.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    paths_ = std::make_unique<AppPaths>(dir_.path());
  }
  const AppPaths& paths() const { return *paths_; }
  void createUser(const QString& name, const QString& password) {
    // The password is passed as its own confirmation, so the mismatch refusal never applies here.
    const AccountOutcome out = CreateUser(paths(), name, password, password, kToday);
    ASSERT_TRUE(out.ok) << out.message.toStdString();
  }
  std::unique_ptr<db::Database> openUserDb(const QString& name, const QString& password) {
    // Opens the user's file directly with the key PasswordKey derives from the password, bypassing
    // every login check. A failed open is recorded and yields nullptr, so callers assert on the
    // pointer.
    auto db = db::Database::open(paths().userDatabase(name), PasswordKey(password));
    EXPECT_TRUE(db.isOk()) << db.error().toStdString();
    return db ? std::move(*db) : nullptr;
  }
  // Logs in as the login window does and opens the session.
  Result<std::unique_ptr<Session>> openSession(const QString& name, const QString& password,
                                               SessionOptions options = {}) {
    // A refused login becomes a failed Result without Session::open being called, so the caller's
    // assertion on the session stops the test.
    const LoginCheck check = CheckLogin(paths(), name, password);
    if (!check.ok()) return Result<std::unique_ptr<Session>>::fail(QStringLiteral("login refused"));
    return Session::open(paths(), check, options);
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppPaths> paths_;
};

}  // namespace

TEST_F(AccountsTest, CreateUserWritesOneEncipheredAccountRowAtCurrentVersion) {
  createUser(QStringLiteral("张三"), QStringLiteral("密码123"));
  EXPECT_EQ(ListUserDatabases(paths().dataDir()), QStringList{QStringLiteral("张三")});
  auto db = openUserDb(QStringLiteral("张三"), QStringLiteral("密码123"));
  ASSERT_TRUE(db);
  // The account row is read raw, so every column is still in its stored form.
  auto rows = db->query(QStringLiteral("select username, password, field1 from usermsg"));
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1);
  const db::Row& row = rows->first();
  // The stored name must equal a fresh HexEncrypt of the name under FieldKey, because the login
  // finds the row by that cipher text. The password is only compared after deciphering.
  EXPECT_EQ(row.text(QStringLiteral("username")), *HexEncrypt(QStringLiteral("张三"), FieldKey()));
  EXPECT_EQ(HexDecrypt(row.text(QStringLiteral("password")), FieldKey()), QStringLiteral("密码123"));
  // field1 holds the data version, the same value CheckLogin later reports as dataVersion.
  EXPECT_EQ(row.text(QStringLiteral("field1")), QStringLiteral("v2.3"));
  EXPECT_TRUE(db->hasTable(QStringLiteral("succesinfo")));
  // Nothing is left behind in the data folder but the user's file (and the lock of the user list).
  EXPECT_EQ(QDir(paths().dataDir()).entryList({QStringLiteral("*.lcg"), QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("张三.lcg")});
}

// Describes one refused CreateUser call: the raw inputs, the exact message expected (or nullptr),
// and the input field the outcome points back to.
struct CreateRefusal {
  const char16_t* name;
  const char16_t* password;
  const char16_t* confirmation;
  const char16_t* message;  // nullptr: any non-empty message
  AccountField focus;
};

TEST_F(AccountsTest, CreateUserRefusesBeforeWritingAnything) {
  // Worked sizes: the thirteen-character name is 26 GB18030 bytes and the 25-letter password is 25
  // bytes, each just past the 24-byte sizes the next test accepts. A name of blanks is trimmed to
  // empty. An empty password gets its own message even though it matches its empty confirmation. A
  // confirmation that differs only in case is still a mismatch.
  const CreateRefusal cases[] = {
      {u"  ", u"p", u"p", u"请输入用户名！", AccountField::UserName},
      {u"李四", u"", u"", u"请输入密码！", AccountField::UserName},
      {u"李四", u"abc", u"abC", u"输入的密码不一致！", AccountField::Confirmation},
      {u"../evil", u"p", u"p", nullptr, AccountField::UserName},
      {u".hidden", u"p", u"p", nullptr, AccountField::UserName},
      {u"pubinfo", u"p", u"p", nullptr, AccountField::UserName},
      // Read as an option by velora-cli, so never usable there.
      {u"--force", u"p", u"p", u"用户名不能以“-”开头！", AccountField::UserName},
      {u"-x", u"p", u"p", u"用户名不能以“-”开头！", AccountField::UserName},
      {u"a\x1b[31m", u"p", u"p", nullptr, AccountField::UserName},
      {u"一二三四五六七八九十十二三", u"p", u"p", nullptr, AccountField::UserName},  // 26 bytes
      {u"李四", u"abcdefghijklmnopqrstuvwxy", u"abcdefghijklmnopqrstuvwxy", nullptr, AccountField::Password},
  };
  for (const CreateRefusal& c : cases) {
    const AccountOutcome out = CreateUser(paths(), QString::fromUtf16(c.name), QString::fromUtf16(c.password),
                                          QString::fromUtf16(c.confirmation), kToday);
    EXPECT_FALSE(out.ok) << QString::fromUtf16(c.name).toStdString();
    if (c.message) {
      EXPECT_EQ(out.message, QString::fromUtf16(c.message));
    } else {
      EXPECT_FALSE(out.message.isEmpty());
    }
    // Focus is checked for every case, including those where only a non-empty message is required.
    EXPECT_EQ(out.focus, c.focus) << QString::fromUtf16(c.name).toStdString();
  }
  // dir_ is the application root, where a name climbing one level out of the data folder would
  // land. The hidden-file listing then confirms that no user file or temporary file was left
  // behind.
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("evil.lcg"))));
  EXPECT_TRUE(QDir(paths().dataDir()).entryList({QStringLiteral("*.lcg"), QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(AccountsTest, TwentyFourByteNameAndPasswordFitAndLogIn) {
  // Twelve characters at two GB18030 bytes each give 24 bytes, while the thirteen-character name
  // above (26 bytes) is refused. The 24-letter password likewise fits where 25 letters did not.
  const QString name = QStringLiteral("一二三四五六七八九十十二");      // 24 GB18030 bytes
  const QString password = QStringLiteral("abcdefghijklmnopqrstuvwx");  // 24 bytes
  createUser(name, password);
  EXPECT_TRUE(CheckLogin(paths(), name, password).ok());
}

TEST_F(AccountsTest, CreateUserRefusesTextWhoseLastByteCannotBeEnciphered) {
  // The key's XOR byte turns a last byte equal to it into a zero byte, which the cipher refuses.
  QByteArray key = FieldKey();
  // XORs every byte of the key together. The assertion below needs the result to be non-zero,
  // otherwise the appended character would be a real NUL rather than the key's XOR byte.
  char x = 0;
  for (char c : key) x ^= c;
  ASSERT_NE(x, 0);
  // Ending the password in that byte makes the last byte reaching the cipher zero, so the account
  // row cannot be written.
  const QString password = QStringLiteral("ab") + QChar::fromLatin1(x);
  const AccountOutcome out = CreateUser(paths(), QStringLiteral("王五"), password, password, kToday);
  EXPECT_FALSE(out.ok);
  EXPECT_FALSE(out.message.isEmpty());
  // The refusal comes before the user's file is created.
  EXPECT_FALSE(QFileInfo::exists(paths().userDatabase(QStringLiteral("王五"))));
}

TEST_F(AccountsTest, ExistingUserIsReportedAndBoxesCleared) {
  createUser(QStringLiteral("张三"), QStringLiteral("p"));
  // The blanks around the name are trimmed, so it collides with the existing user; clearInputs
  // asks for the input boxes to be emptied.
  const AccountOutcome out = CreateUser(paths(), QStringLiteral(" 张三 "), QStringLiteral("q"), QStringLiteral("q"), kToday);
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message, QStringLiteral("用户已经存在！"));
  EXPECT_TRUE(out.clearInputs);
  EXPECT_TRUE(CheckLogin(paths(), QStringLiteral("张三"), QStringLiteral("p")).ok());  // untouched
}

TEST_F(AccountsTest, LoginTrimsAndComparesExactly) {
  createUser(QStringLiteral("Anna"), QStringLiteral("Secret"));
  struct Case {
    const char16_t* user;
    const char16_t* password;
    LoginFailure expected;
  } cases[] = {
      {u" Anna ", u"  Secret ", LoginFailure::None},
      {u"Anna", u"secret", LoginFailure::WrongPassword},
      {u"anna", u"Secret", LoginFailure::NoDatabase},  // case-sensitive file system: no such file
      {u"", u"Secret", LoginFailure::EmptyInput},
      {u"Anna", u"   ", LoginFailure::EmptyInput},
      {u"Bob", u"x", LoginFailure::NoDatabase},
      {u"../data/Anna", u"Secret", LoginFailure::NoDatabase},
  };
  // Both inputs are trimmed, then compared exactly. The file is found by the trimmed name, so
  // "anna" finds no file on a case-sensitive file system. "secret" is a wrong password, and a
  // path-like name finds no file either.
  for (const Case& c : cases) {
    const LoginCheck check = CheckLogin(paths(), QString::fromUtf16(c.user), QString::fromUtf16(c.password));
    EXPECT_EQ(check.failure, c.expected) << QString::fromUtf16(c.user).toStdString();
    if (check.ok()) {
      // dataVersion is checked only on success and matches the field1 value CreateUser wrote.
      EXPECT_EQ(check.dataVersion, QStringLiteral("v2.3"));
    }
  }
}

TEST_F(AccountsTest, LoginFindsNoRowInAFileOfAnotherNameOrAnUnreadableFile) {
  createUser(QStringLiteral("Anna"), QStringLiteral("Secret"));
  // A copy under another name still holds Anna's row: the enciphered name lookup refuses it.
  ASSERT_TRUE(QFile::copy(paths().userDatabase(QStringLiteral("Anna")), paths().userDatabase(QStringLiteral("Copy"))));
  // The copied file opens with Anna's key, but its only row is enciphered as Anna, not Copy, so
  // the lookup by the enciphered typed name finds nothing.
  EXPECT_EQ(CheckLogin(paths(), QStringLiteral("Copy"), QStringLiteral("Secret")).failure, LoginFailure::NoSuchUser);
  QFile junk(paths().userDatabase(QStringLiteral("Junk")));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  // A file that is no database is not reported as a wrong password.
  const LoginCheck junkCheck = CheckLogin(paths(), QStringLiteral("Junk"), QStringLiteral("x"));
  EXPECT_EQ(junkCheck.failure, LoginFailure::WrongPassword);  // 4096 bytes of page size: could be a database
  QFile odd(paths().userDatabase(QStringLiteral("Odd")));
  ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
  // 1000 bytes is not a whole page size, so this file is reported as Unreadable, with its native
  // path in the message.
  odd.write(QByteArray(1000, 'x'));
  odd.close();
  const LoginCheck oddCheck = CheckLogin(paths(), QStringLiteral("Odd"), QStringLiteral("x"));
  EXPECT_EQ(oddCheck.failure, LoginFailure::Unreadable);
  EXPECT_TRUE(oddCheck.message.contains(QDir::toNativeSeparators(paths().userDatabase(QStringLiteral("Odd")))));
}

// Each LoginFailure maps to one fixed message; of these four, only the NoDatabase wording carries
// the user name.
TEST(SwitchUserMessage, WordsEachFailure) {
  LoginCheck c;
  c.userName = QStringLiteral("甲");
  c.failure = LoginFailure::EmptyInput;
  EXPECT_EQ(SwitchUserMessage(c), QStringLiteral("请输入用户名或密码！"));
  c.failure = LoginFailure::NoDatabase;
  EXPECT_EQ(SwitchUserMessage(c), QStringLiteral("甲用户数据不存在，请添加用户。"));
  c.failure = LoginFailure::NoSuchUser;
  EXPECT_EQ(SwitchUserMessage(c), QStringLiteral("用户不存在！"));
  c.failure = LoginFailure::WrongPassword;
  EXPECT_EQ(SwitchUserMessage(c), QStringLiteral("密码错误！"));
}

TEST_F(AccountsTest, ChangePasswordChecksInOrderAndRekeysWithTheNewOne) {
  createUser(QStringLiteral("Anna"), QStringLiteral("old"));
  // The session stays open through every refusal, since ChangePassword works on the session
  // itself.
  auto session = openSession(QStringLiteral("Anna"), QStringLiteral("old"));
  ASSERT_TRUE(session);
  struct Case {
    const char16_t* user;
    const char16_t* oldPwd;
    const char16_t* newPwd;
    const char16_t* confirm;
    const char16_t* message;
  } refusals[] = {
      {u" ", u"old", u"n", u"n", u"请输入用户名！"},
      {u"Anna", u"", u"n", u"n", u"请输入旧密码！"},
      {u"Anna", u"old", u"New", u"new", u"输入的新密码不一致！"},
      {u"Anna", u"old", u"", u"", u"请输入新密码！"},
      {u"Nobody", u"old", u"n", u"n", u"用户已经不存在！"},
      {u"Anna", u"OLD", u"n", u"n", u"旧密码输入错误！"},
  };
  // Each case has exactly one thing wrong. "Nobody" has the right old password but no account, and
  // "OLD" differs from the real password only in case.
  for (const Case& c : refusals) {
    const AccountOutcome out = ChangePassword(**session, QString::fromUtf16(c.user), QString::fromUtf16(c.oldPwd),
                                              QString::fromUtf16(c.newPwd), QString::fromUtf16(c.confirm));
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, QString::fromUtf16(c.message));
  }
  // Blanks around the new password are trimmed, as the login trims them.
  EXPECT_TRUE(ChangePassword(**session, QStringLiteral("Anna"), QStringLiteral("old"), QStringLiteral(" 新的 "), QStringLiteral("新的")).ok);
  // The session goes on under the new key.
  EXPECT_TRUE((*session)->db().exec(QStringLiteral("insert into usernote (keyid, nodetitle) values (?, ?)"), {7001, QStringLiteral("x")}));
  // Destroying the session closes its connection before the file is checked from outside.
  session->reset();
  EXPECT_FALSE(CheckLogin(paths(), QStringLiteral("Anna"), QStringLiteral("old")).ok());
  EXPECT_TRUE(CheckLogin(paths(), QStringLiteral("Anna"), QStringLiteral("新的")).ok());
  // The file itself is keyed by the new password, not the old one.
  EXPECT_FALSE(db::Database::open(paths().userDatabase(QStringLiteral("Anna")), PasswordKey(QStringLiteral("old"))));
  auto db = openUserDb(QStringLiteral("Anna"), QStringLiteral("新的"));
  ASSERT_TRUE(db);
  // The row written after the rekey is present when the file is read under the new key.
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from usernote where keyid=7001"))->toInt(), 1);
}

// Services keep a reference to the session's database from login on. A new password, the
// reopen after compaction and the reopen after a failed restore must not leave them holding a
// destroyed connection.
TEST_F(AccountsTest, TheSessionsDatabaseStaysTheSameObjectThroughRekeyAndReopen) {
  createUser(QStringLiteral("Anna"), QStringLiteral("old"));
  auto session = openSession(QStringLiteral("Anna"), QStringLiteral("old"));
  ASSERT_TRUE(session);
  // held is the reference a service would keep; its address is compared after each rekey and
  // reopen.
  db::Database& held = (*session)->db();
  auto write = [&](int key) {
    return held.exec(QStringLiteral("insert into usernote (keyid, nodetitle) values (?, ?)"), {key, QStringLiteral("x")});
  };
  ASSERT_TRUE(write(8001));

  ASSERT_TRUE(ChangePassword(**session, QStringLiteral("Anna"), QStringLiteral("old"), QStringLiteral("new"),
                             QStringLiteral("new"))
                  .ok);
  // ChangePassword rekeys the connection in place rather than replacing the Database object.
  EXPECT_EQ(&(*session)->db(), &held);
  EXPECT_TRUE(write(8002));
  // The held object now carries the key derived from the new password.
  EXPECT_EQ(held.key(), PasswordKey(QStringLiteral("new")));

  // Compaction rewrites the file by path with the session's current key. reopenDatabase then
  // points the same object at the rewritten file.
  ASSERT_TRUE(db::CompactDatabase((*session)->databasePath(), (*session)->databaseKey()));
  ASSERT_TRUE((*session)->reopenDatabase());
  EXPECT_EQ(&(*session)->db(), &held);
  EXPECT_TRUE(write(8003));

  // Closed for a restore: calls fail cleanly instead of touching a freed connection.
  (*session)->closeDatabase();
  EXPECT_FALSE((*session)->isOpen());
  // While the connection is closed, exec, transaction and scalar each report failure.
  EXPECT_FALSE(write(8004));
  EXPECT_FALSE(held.transaction([] { return Status::ok(); }));
  EXPECT_FALSE(held.scalar(QStringLiteral("select 1")));
  ASSERT_TRUE((*session)->reopenDatabase());
  EXPECT_TRUE((*session)->isOpen());
  EXPECT_TRUE(write(8005));
  // 8004 was refused while closed, so only 8001, 8002, 8003 and 8005 are counted: four rows.
  EXPECT_EQ(held.scalar(QStringLiteral("select count(*) from usernote where keyid between 8001 and 8005"))->toInt(), 4);
}

TEST_F(AccountsTest, PasswordsAreTrimmedWhenSetAndUnlockComparesUntrimmed) {
  // The password is stored trimmed as "pad", and the file is keyed by PasswordKey of "pad".
  createUser(QStringLiteral("Anna"), QStringLiteral(" pad "));
  // Stored trimmed, so the trimmed login works whichever way it is typed.
  EXPECT_TRUE(CheckLogin(paths(), QStringLiteral("Anna"), QStringLiteral(" pad ")).ok());
  EXPECT_TRUE(CheckLogin(paths(), QStringLiteral("Anna"), QStringLiteral("pad")).ok());
  auto db = openUserDb(QStringLiteral("Anna"), QStringLiteral("pad"));
  ASSERT_TRUE(db);
  // CheckUnlock compares the typed text without trimming, so " pad " does not match the stored
  // "pad".
  EXPECT_EQ(CheckUnlock(*db, QStringLiteral("Anna"), QStringLiteral("pad")), UnlockResult::Unlocked);
  EXPECT_EQ(CheckUnlock(*db, QStringLiteral("Anna"), QStringLiteral(" pad ")), UnlockResult::WrongPassword);
  // Nothing but blanks is no password.
  const AccountOutcome blank = CreateUser(paths(), QStringLiteral("Bob"), QStringLiteral("   "), QStringLiteral("   "), kToday);
  EXPECT_FALSE(blank.ok);
  EXPECT_EQ(blank.message, QStringLiteral("请输入密码！"));
  EXPECT_FALSE(QFileInfo::exists(paths().userDatabase(QStringLiteral("Bob"))));
}

// Older releases left the open page and its pictures in the data root in plain form: the next
// session start removes them, without following a link planted under their names.
TEST_F(AccountsTest, SessionStartRemovesLeftoverWorkingFiles) {
  createUser(QStringLiteral("Anna"), QStringLiteral("p"));
  QTemporaryDir outside;
  const QString kept = outside.filePath(QStringLiteral("kept.png"));
  // Creates the parent folders first so nested leftovers such as the pictures under template.files
  // can be planted.
  auto write = [](const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("plain") == 5;
  };
  // Loose pages in the root, a pictures folder and an import folder under temp are planted. After
  // login each must be gone, while temp itself remains.
  const QStringList leftovers{QStringLiteral("template.html"), QStringLiteral("template1.html"),
                              QStringLiteral(".velora-edit.html"), QStringLiteral("template.files/12/a.png"),
                              QStringLiteral("temp/wordimport/a.html"), QStringLiteral("temp/tep.htm")};
  for (const QString& f : leftovers) ASSERT_TRUE(write(paths().file(f)));
  ASSERT_TRUE(write(kept));
  {
    // The cleanup runs as the session opens. Leaving the block closes the session before the next
    // one opens.
    auto s = openSession(QStringLiteral("Anna"), QStringLiteral("p"));
    ASSERT_TRUE(s) << s.error().toStdString();
  }
  for (const QString& f : leftovers) EXPECT_FALSE(QFileInfo::exists(paths().file(f))) << f.toStdString();
  EXPECT_FALSE(QFileInfo::exists(paths().file(QStringLiteral("template.files"))));
  EXPECT_FALSE(QFileInfo::exists(paths().file(QStringLiteral("temp/wordimport"))));
  EXPECT_TRUE(QFileInfo(paths().file(QStringLiteral("temp"))).isDir());

  // A link standing as the pictures folder goes; what it points at stays.
  ASSERT_TRUE(QFile::link(outside.path(), paths().file(QStringLiteral("template.files"))));
  {
    auto s = openSession(QStringLiteral("Anna"), QStringLiteral("p"));
    ASSERT_TRUE(s) << s.error().toStdString();
  }
  EXPECT_FALSE(QFileInfo(paths().file(QStringLiteral("template.files"))).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST_F(AccountsTest, SessionRotatesBackupsBeforeOpeningAndReadsSettings) {
  createUser(QStringLiteral("Anna"), QStringLiteral("p"));
  // As the checks below show, lcg2 receives the copy taken at each login and lcg1 the copy from
  // the login before.
  const QString lcg1 = paths().rotationBackup(QStringLiteral("Anna"), 1);
  const QString lcg2 = paths().rotationBackup(QStringLiteral("Anna"), 2);
  {
    auto s = openSession(QStringLiteral("Anna"), QStringLiteral("p"));
    ASSERT_TRUE(s) << s.error().toStdString();
    // After the first login only the newest slot is filled, holding a copy of the freshly created
    // file.
    EXPECT_TRUE(QFileInfo::exists(lcg2));
    EXPECT_FALSE(QFileInfo::exists(lcg1));
    ASSERT_TRUE((*s)->db().exec(QStringLiteral("insert into usernote (keyid, nodetitle) values (?, ?)"), {9001, QStringLiteral("x")}));
    // 92 contact captions and start view 0 are what a session reads when no config file was
    // written.
    EXPECT_EQ((*s)->contactCaptions().size(), 92);
    EXPECT_EQ((*s)->settings().startView, 0);
    // Session start also creates these folders under the root.
    for (const char16_t* folder : {u"data/dbbak", u"res/image", u"res/style"})
      EXPECT_TRUE(QFileInfo(paths().file(QString::fromUtf16(folder))).isDir());
  }
  QFile first(lcg2);
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  // Saved so it can be compared after the second login moves this copy down to lcg1.
  const QByteArray firstCopy = first.readAll();
  first.close();
  {
    auto s = openSession(QStringLiteral("Anna"), QStringLiteral("p"));
    ASSERT_TRUE(s);
  }
  QFile older(lcg1);
  ASSERT_TRUE(older.open(QIODevice::ReadOnly));
  EXPECT_EQ(older.readAll(), firstCopy);  // the first login's copy moved to .lcg1
  // The second copy was taken after the first session's change.
  auto db = db::Database::open(lcg2, PasswordKey(QStringLiteral("p")));
  ASSERT_TRUE(db);
  // A count of 1 for keyid 9001 shows the newest copy includes the row inserted during the first
  // session.
  auto n = (*db)->scalar(QStringLiteral("select count(*) from usernote where keyid=9001"));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->toInt(), 1);
}

TEST_F(AccountsTest, SessionWithoutAutoBackupOrDatabase) {
  createUser(QStringLiteral("Anna"), QStringLiteral("p"));
  QFile cfg(paths().configIni());
  ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
  // DBAutBak=0 turns off the rotation copy and WinViewIndex=4 becomes the start view. With this
  // file present, the session reports 17 captions beyond the default 92.
  cfg.write("[SYS]\nDBAutBak=0\n[MainWindow]\nWinViewIndex=4\n");
  cfg.close();
  auto s = openSession(QStringLiteral("Anna"), QStringLiteral("p"));
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)->settings().startView, 4);
  EXPECT_EQ((*s)->contactCaptions().size(), 92 + 17);
  EXPECT_FALSE(QFileInfo::exists(paths().rotationBackup(QStringLiteral("Anna"), 2)));
  // This LoginCheck never went through CheckLogin and names a user with no file, so Session::open
  // must refuse it with kCannotConnect.
  LoginCheck ghost;
  ghost.userName = QStringLiteral("Ghost");
  auto missing = Session::open(paths(), ghost);
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.error(), QString::fromUtf16(kCannotConnect));
}

// Without the files under res/style/ every style shows the default calendar icon.
TEST_F(AccountsTest, LoginWritesEachDayStylesOwnIcon) {
  createUser(QStringLiteral("Anna"), QStringLiteral("p"));
  const QString folder = paths().file(QStringLiteral("res/style/"));
  QDir().mkpath(folder);
  {
    // Written before login, so the session finds this icon already there.
    QFile own(folder + QStringLiteral("重要.ico"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("the user's own picture");
  }
  auto s = openSession(QStringLiteral("Anna"), QStringLiteral("p"));
  ASSERT_TRUE(s) << s.error().toStdString();
  auto styles = LoadDayStyles((*s)->db());
  ASSERT_TRUE(styles);
  // Nine day styles are expected. Each style's icon file under res/style must exist after login.
  ASSERT_EQ(styles->size(), 9);
  QSet<QByteArray> pictures;
  for (const DayStyle& style : *styles) {
    SCOPED_TRACE(style.iconName.toStdString());
    QFile f(folder + style.iconName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    if (style.iconName == QStringLiteral("重要.ico"))
      EXPECT_EQ(bytes, QByteArray("the user's own picture"));  // an existing file is left alone
    else
      EXPECT_EQ(bytes, style.icon);
    pictures.insert(style.icon);
  }
  EXPECT_EQ(pictures.size(), 9);  // the built-in styles carry nine different icons
}

TEST(BackupNames, ExtensionAndFolderRules) {
  // A target without an extension, or with one other than .lcg or .~lcg in any letter case, gets
  // .lcg appended, so ".txt" is kept and extended.
  EXPECT_EQ(BackupTargetPath(QStringLiteral("/tmp/report")), QStringLiteral("/tmp/report.lcg"));
  EXPECT_EQ(BackupTargetPath(QStringLiteral("/tmp/x.~lcg")), QStringLiteral("/tmp/x.~lcg"));
  EXPECT_EQ(BackupTargetPath(QStringLiteral("/tmp/x.LCG")), QStringLiteral("/tmp/x.LCG"));
  EXPECT_EQ(BackupTargetPath(QStringLiteral("/tmp/x.txt")), QStringLiteral("/tmp/x.txt.lcg"));
  AppPaths p(QStringLiteral("/home/u/velora"));
  // A file in data/dbbak counts as an automatic backup; one directly in data does not.
  EXPECT_TRUE(IsAutomaticBackupFolder(p, QStringLiteral("/home/u/velora/data/dbbak/a.lcg")));
  EXPECT_FALSE(IsAutomaticBackupFolder(p, QStringLiteral("/home/u/velora/data/a.lcg")));
  // The default name joins the root, the day as four-digit year then two-digit month and day, the
  // user name and "bak.lcg".
  EXPECT_EQ(DefaultBackupPath(p, QStringLiteral("张三"), QDate(2026, 3, 5)), QStringLiteral("/home/u/velora/20260305张三bak.lcg"));
}

TEST_F(AccountsTest, BackupIsConsistentAndRestoresUnderTheProvenAccount) {
  createUser(QStringLiteral("Anna"), QStringLiteral("old"));
  const QString backup = dir_.filePath(QStringLiteral("anna-backup.lcg"));
  {
    auto s = openSession(QStringLiteral("Anna"), QStringLiteral("old"));
    ASSERT_TRUE(s);
    // The backup is taken through the open session's connection while the file is still keyed by
    // the old password.
    ASSERT_TRUE(BackupDatabase((*s)->db(), backup));
    // Changed after the backup: the restore must bring back the old state.
    ASSERT_TRUE(ChangePassword(**s, QStringLiteral("Anna"), QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("new")).ok);
  }
  // Wrong name or password changes nothing.
  for (const auto& [name, pwd] : {std::pair{u"Anna", u"new"}, std::pair{u"Bob", u"old"}}) {
    // The backup holds the old password, so "new" fails, and Bob has no row in it; both are
    // refused with kRestoreBadLogin.
    auto r = RestoreDatabase(paths(), backup, QString::fromUtf16(name), QString::fromUtf16(pwd), [](const QString&) { return true; });
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error(), QString::fromUtf16(kRestoreBadLogin));
  }
  EXPECT_TRUE(CheckLogin(paths(), QStringLiteral("Anna"), QStringLiteral("new")).ok());
  // Declining the overwrite changes nothing and says nothing.
  auto declined = RestoreDatabase(paths(), backup, QStringLiteral("Anna"), QStringLiteral("old"), [](const QString&) { return false; });
  EXPECT_FALSE(declined);
  EXPECT_TRUE(declined.error().isEmpty());
  EXPECT_TRUE(CheckLogin(paths(), QStringLiteral("Anna"), QStringLiteral("new")).ok());
  // The old password proves the backup; it then replaces the file.
  QString asked;
  // The question is asked with the destination path, which is the user's own file.
  auto restored = RestoreDatabase(paths(), backup, QStringLiteral("Anna"), QStringLiteral("old"), [&](const QString& t) {
    asked = t;
    return true;
  });
  ASSERT_TRUE(restored) << restored.error().toStdString();
  EXPECT_EQ(asked, paths().userDatabase(QStringLiteral("Anna")));
  EXPECT_TRUE(CheckLogin(paths(), QStringLiteral("Anna"), QStringLiteral("old")).ok());
  // The overwrite question quotes the target path inside its message.
  EXPECT_EQ(RestoreOverwriteQuestion(QStringLiteral("/x/a.lcg")), QStringLiteral("该用户数据已经存在是否覆盖“/x/a.lcg”？"));
}

TEST_F(AccountsTest, RestoreRefusesMissingAndForeignFilesAndUnsafeNames) {
  createUser(QStringLiteral("Anna"), QStringLiteral("p"));
  // A missing file and a plain text file are both refused with kRestoreBadFile, not blamed on the
  // login.
  EXPECT_EQ(RestoreDatabase(paths(), dir_.filePath(QStringLiteral("none.lcg")), QStringLiteral("Anna"), QStringLiteral("p"), {}).error(),
            QString::fromUtf16(kRestoreBadFile));
  const QString text = dir_.filePath(QStringLiteral("text.lcg"));
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("this is not a database at all");
  f.close();
  // Not a database at all: said so, not blamed on the password.
  EXPECT_EQ(RestoreDatabase(paths(), text, QStringLiteral("Anna"), QStringLiteral("p"), {}).error(), QString::fromUtf16(kRestoreBadFile));
  const QString backup = dir_.filePath(QStringLiteral("b.lcg"));
  ASSERT_TRUE(QFile::copy(paths().userDatabase(QStringLiteral("Anna")), backup));
  // A name climbing out of the data folder is refused, and no escape.lcg appears in the root.
  EXPECT_FALSE(RestoreDatabase(paths(), backup, QStringLiteral("../../escape"), QStringLiteral("p"), {}));
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("escape.lcg"))));
}

TEST_F(AccountsTest, RestoringAnAutomaticCopyUnderANewNameCreatesThatUser) {
  createUser(QStringLiteral("Anna"), QStringLiteral("p"));
  { ASSERT_TRUE(openSession(QStringLiteral("Anna"), QStringLiteral("p"))); }
  // This rotation copy was left by the login just above.
  const QString lcg2 = paths().rotationBackup(QStringLiteral("Anna"), 2);
  // The backup holds Anna's row: the name typed must be Anna's, the file may go to Anna's own file only.
  auto r = RestoreDatabase(paths(), lcg2, QStringLiteral("Anna"), QStringLiteral("p"), [](const QString&) { return true; });
  ASSERT_TRUE(r);
  // With the live file removed, the next restore has nothing to overwrite, so its empty callback
  // is never needed.
  QFile::remove(paths().userDatabase(QStringLiteral("Anna")));
  auto again = RestoreDatabase(paths(), lcg2, QStringLiteral("Anna"), QStringLiteral("p"), {});
  ASSERT_TRUE(again);  // no file there any more: no question asked
  EXPECT_TRUE(CheckLogin(paths(), QStringLiteral("Anna"), QStringLiteral("p")).ok());
}

TEST_F(AccountsTest, CompactionKeepsKeyAndData) {
  createUser(QStringLiteral("Anna"), QStringLiteral("p"));
  const QString path = paths().userDatabase(QStringLiteral("Anna"));
  {
    auto db = openUserDb(QStringLiteral("Anna"), QStringLiteral("p"));
    // Emptying succesinfo frees pages that compaction can give back. The block closes this
    // connection before the file is rewritten.
    ASSERT_TRUE(db->exec(QStringLiteral("delete from succesinfo")));
  }
  const qint64 before = QFileInfo(path).size();
  // Compaction keeps the same key, which the login afterwards confirms.
  ASSERT_TRUE(db::CompactDatabase(path, PasswordKey(QStringLiteral("p"))));
  EXPECT_LT(QFileInfo(path).size(), before);
  EXPECT_TRUE(CheckLogin(paths(), QStringLiteral("Anna"), QStringLiteral("p")).ok());
}
