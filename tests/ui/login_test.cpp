// Start-up and the login window: single instance, the login action with its messages and its
// config.ini effects, the remembered login, the upgrade caption, help, and closing before login.

#include "shell_fixture.h"
#include "storage/database.h"
#include "ui/shell/storedlogin.h"
#include "ui_test_runner.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {

// Writes all three LOGIN keys so that the next start finds a ticked auto-login with both the name
// and the password hex-encrypted under LoginIniKey inside config.ini itself. HexEncrypt's result
// is dereferenced directly, so the helper needs encryption to succeed.
void rememberLogin(const AppPaths& paths, const QString& user, const QString& password) {
  WriteIni(paths, QStringLiteral("LOGIN"), QStringLiteral("AUTO"), QStringLiteral("1"));
  WriteIni(paths, QStringLiteral("LOGIN"), QStringLiteral("UNAME"), *HexEncrypt(user, LoginIniKey()));
  WriteIni(paths, QStringLiteral("LOGIN"), QStringLiteral("UPWD"), *HexEncrypt(password, LoginIniKey()));
}

// Reads config.ini as raw bytes so a test can search the whole file and not just one key. A file
// that cannot be opened reads as an empty array.
QByteArray configText(const AppPaths& paths) {
  QFile f(paths.configIni());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when all three hold: AUTO reads exactly "0", and both UNAME and UPWD are empty. A file
// whose remembered name is still there therefore counts as not cleared.
bool storedLoginCleared(const AppPaths& paths) {
  return IniValue(paths, QStringLiteral("LOGIN"), QStringLiteral("AUTO")) == u"0" &&
         IniValue(paths, QStringLiteral("LOGIN"), QStringLiteral("UNAME")).isEmpty() &&
         IniValue(paths, QStringLiteral("LOGIN"), QStringLiteral("UPWD")).isEmpty();
}

}  // namespace

// Every slot builds its own ShellRig and seeds users, config.ini or keyring state before start()
// or make(). The start is what reads them; for example, rememberLogin placed before start() is
// what makes the auto-login run.
class LoginTest : public QObject {
  Q_OBJECT

 private slots:
  // The instance outcome is set before make(), so the controller is built already seeing another
  // copy running. start() then returns false after exactly one error message with no owner window,
  // and neither window exists.
  void secondStartShowsMessageAndStops() {
    ShellRig s;
    s.platform->fakeInstance().outcome = SingleInstance::Outcome::AlreadyRunning;
    s.make();
    QVERIFY(!s.controller->start());
    QCOMPARE(s.answers.all().size(), 1);
    const MessageRequest& r = s.answers.all().first();
    QCOMPARE(r.text, QStringLiteral("程序已经运行..."));
    QCOMPARE(r.caption, QStringLiteral("提示"));
    QCOMPARE(r.icon, MsgIcon::Error);
    QVERIFY(r.owner == nullptr);
    QVERIFY(!s.controller->loginWindow());
    QVERIFY(!s.controller->mainWindow());
  }

  // Two users are installed so the user box has more than one entry. The names are sorted before
  // comparing because only their presence is checked, not their order. The main window already
  // exists at this point but stays hidden until a login.
  void startShowsLoginWindowWithUsersAndWritesResources() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("pw")));
    QVERIFY(InstallUser(s.paths, QStringLiteral("bob.smith"), QStringLiteral("pw")));
    s.start();
    LoginWindow* w = s.login();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("系统登录"));
    QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QStringList names;
    for (int i = 0; i < s.panel()->userBox()->count(); ++i) names << s.panel()->userBox()->itemText(i);
    names.sort();
    // A dotted name is listed whole, so it logs in as listed.
    QCOMPARE(names, (QStringList{QStringLiteral("alice"), QStringLiteral("bob.smith")}));
    QVERIFY(!s.panel()->autoLoginBox()->isChecked());
    QVERIFY(s.tray().isShown());
    QVERIFY(!s.controller->mainWindow()->isVisible());
    QVERIFY(QFileInfo::exists(s.paths.file(QStringLiteral("res/skins/mainskin.uskn"))));
    QVERIFY(QFileInfo::exists(s.paths.file(QStringLiteral("res/style/默认日历.ico"))));
    QVERIFY(QFileInfo(s.paths.file(QStringLiteral("temp"))).isDir());
    // Before the login the icon offers no menu.
    QVERIFY(s.tray().contextMenu() == nullptr);
  }

  // Ticking the auto-login box before loginAs is what makes the controller remember the login.
  // AUTO becomes "1", and the name is hex-encrypted under LoginIniKey. The password goes to the
  // keyring under StoredLoginKey of the controller's settings. Rotation backup 2 is the
  // start-of-session copy.
  void successfulLoginOpensSessionAndRemembersWhenTicked() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    s.start();
    s.panel()->autoLoginBox()->setChecked(true);
    // Blanks around both are trimmed.
    QVERIFY(s.loginAs(QStringLiteral("  alice "), QStringLiteral(" secret  ")));
    QVERIFY(s.answers.all().isEmpty());
    QVERIFY(s.controller->session() && s.controller->session()->isOpen());
    QCOMPARE(s.controller->session()->userName(), QStringLiteral("alice"));
    QVERIFY(s.controller->mainWindow()->isVisible());
    QVERIFY(!s.controller->loginWindow());  // forgotten after the login
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("AUTO")), QStringLiteral("1"));
    QCOMPARE(HexDecrypt(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("UNAME")), LoginIniKey()),
             QStringLiteral("alice"));
    // The password went to the keyring; config.ini holds none.
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("UPWD")), QString());
    QCOMPARE(s.platform->fakeKeyring().secrets.value(StoredLoginKey(s.controller->settings())), QStringLiteral("secret"));
    // The start view (0 by default) is open and the start-of-session copy was taken.
    QCOMPARE(s.controller->mainWindow()->currentView(), 0);
    QVERIFY(QFileInfo::exists(s.paths.rotationBackup(QStringLiteral("alice"), 2)));
    QVERIFY(s.tray().contextMenu() == s.controller->trayMenu());
    QVERIFY(s.hotKeys().isRegistered(kHotKeyF7));
    QVERIFY(s.hotKeys().isRegistered(kHotKeyPrivacy));
  }

  // UNAME is seeded with a value that is no valid login. After an unticked login, AUTO reads "0"
  // while UNAME is untouched, which shows that an unticked login rewrites only AUTO.
  void unticked_LeavesRememberedTextsAlone() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    WriteIni(s.paths, QStringLiteral("LOGIN"), QStringLiteral("UNAME"), QStringLiteral("abcd"));
    s.start();
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("AUTO")), QStringLiteral("0"));
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("UNAME")), QStringLiteral("abcd"));
  }

  // Column meanings: byButton picks the login button or Enter in the password box. icon is a
  // MsgIcon held as int. inputsEmptied expects both fields blank afterwards, and
  // storedLoginCleared expects all LOGIN keys reset. "name in another case" gives the same results
  // as "no database, button", so a differently cased name is treated like a name without a
  // database. The two "no database" rows differ only in the trigger: Enter clears the remembered
  // login and the button does not.
  void failures_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("inputsEmptied");
    QTest::addColumn<bool>("storedLoginCleared");
    // The icons are compared as ints, so the expected MsgIcon values are converted once here.
    const int plain = int(MsgIcon::None), warning = int(MsgIcon::Warning);
    // A password of only blanks is trimmed to empty, so it fails like the empty user, with a plain
    // icon and no warning.
    QTest::newRow("empty password") << "alice" << "   " << true << plain << false << true;
    QTest::newRow("empty user") << "" << "secret" << false << plain << false << true;
    QTest::newRow("wrong password") << "alice" << "Secret" << true << warning << false << true;
    QTest::newRow("unknown user in the file") << "carol" << "secret" << true << warning << false << true;
    QTest::newRow("no database, button") << "nobody" << "secret" << true << warning << true << false;
    QTest::newRow("no database, Enter") << "nobody" << "secret" << false << warning << true << true;
    QTest::newRow("name in another case") << "Alice" << "secret" << true << warning << true << false;
  }

  // Each row starts from the same state: one installed user, a second database file under another
  // name, and a non-empty UNAME. The only thing a row changes is what is typed and how the login
  // is sent.
  void failures() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, byButton);
    QFETCH(int, icon);
    QFETCH(bool, inputsEmptied);
    QFETCH(bool, storedLoginCleared);

    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    // carol's file holds alice's account: the file is there but the user is not.
    QVERIFY(QFile::copy(s.paths.userDatabase(QStringLiteral("alice")), s.paths.userDatabase(QStringLiteral("carol"))));
    // UNAME is seeded non-empty so that storedLoginCleared can tell a reset from an untouched
    // file. A row expecting true needs the login to have written AUTO "0" and emptied both name
    // keys.
    WriteIni(s.paths, QStringLiteral("LOGIN"), QStringLiteral("UNAME"), QStringLiteral("0011"));
    s.start();
    s.type(user, password);
    if (byButton)
      s.panel()->loginButton()->click();
    else
      QTest::keyClick(s.panel()->passwordBox(), Qt::Key_Return);

    QVERIFY(!s.controller->loggedIn());
    QCOMPARE(s.answers.all().size(), 1);
    const MessageRequest& r = s.answers.all().first();
    QCOMPARE(r.text, QStringLiteral("登陆失败！"));
    QCOMPARE(r.caption, QStringLiteral("Velora"));
    QCOMPARE(int(r.icon), icon);
    QVERIFY(r.owner == s.login());
    QVERIFY(s.login()->isVisible());
    QVERIFY(s.panel()->loginButton()->isEnabled());
    // With inputsEmptied false, the check only demands that at least one field still holds text.
    QCOMPARE(s.panel()->userText().isEmpty() && s.panel()->passwordText().isEmpty(), inputsEmptied);
    // The global-scope qualifier is needed because the fetched local bool of the same name hides
    // the helper function.
    QCOMPARE(::storedLoginCleared(s.paths), storedLoginCleared);
    QVERIFY(!s.controller->mainWindow()->isVisible());
  }

  // The controller is ended and destroyed before the database is rewritten. The later start()
  // builds a new one on the same paths, which still hold the start-of-session copy.
  void damagedFileIsNamedNotBlamedOnThePassword() {
    ShellRig s;
    QVERIFY(s.startLoggedIn());  // leaves a start-of-session copy in data/dbbak
    s.controller->exitProgram();
    s.controller.reset();
    // The file is cut short, as a full disk or a failing copy would leave it.
    const QString file = s.paths.userDatabase(QStringLiteral("alice"));
    QByteArray bytes = [&] {
      QFile f(file);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      // Keeps a little less than half the bytes. For example, a file of 8192 bytes keeps 8192 / 2
      // − 100 = 3996.
      f.write(bytes.left(bytes.size() / 2 - 100));
    }
    // The remembered name and password are written, then AUTO is set back to "0". No auto-login
    // runs, but there is a stored login whose survival can be checked after the failed attempt.
    rememberLogin(s.paths, QStringLiteral("alice"), QStringLiteral("secret"));
    WriteIni(s.paths, QStringLiteral("LOGIN"), QStringLiteral("AUTO"), QStringLiteral("0"));
    s.start();
    s.type(QStringLiteral("alice"), QStringLiteral("secret"));
    s.panel()->loginButton()->click();
    QVERIFY(!s.controller->loggedIn());
    QCOMPARE(s.answers.all().size(), 1);
    const QString text = s.answers.all().first().text;
    // The message must name the damaged file and rotation backup 2, both with native separators.
    // This lets the user find the copy to restore from.
    QVERIFY2(text.contains(QDir::toNativeSeparators(file)), qPrintable(text));
    QVERIFY2(text.contains(QDir::toNativeSeparators(s.paths.rotationBackup(QStringLiteral("alice"), 2))), qPrintable(text));
    QVERIFY(text != QStringLiteral("登陆失败！"));
    // Not the password's fault: the remembered login stays, the window stays open for another try.
    QVERIFY(!::storedLoginCleared(s.paths));
    QVERIFY(s.login()->isVisible());
    QVERIFY(s.panel()->loginButton()->isEnabled());
  }

  // With a remembered login present before start(), the window comes up with an auto-login
  // pending. Password and login button are hidden, but help stays visible. QTRY is needed because
  // the login completes later, from the event loop.
  void autoLoginAdmitsWithoutATouch() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    rememberLogin(s.paths, QStringLiteral("alice"), QStringLiteral("secret"));
    s.start();
    QVERIFY(s.login()->autoLoginPending());
    QVERIFY(s.panel()->passwordBox()->isHidden());
    QVERIFY(s.panel()->loginButton()->isHidden());
    QVERIFY(s.panel()->helpButton()->isVisibleTo(s.login()));
    QTRY_VERIFY(s.controller->loggedIn());
    QVERIFY(s.controller->mainWindow()->isVisible());
    QVERIFY(s.answers.all().isEmpty());
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("AUTO")), QStringLiteral("1"));
  }

  // Where the remembered password is kept, and that the next start logs in with it: in the keyring
  // when one runs (config.ini then holds no password at all), else in config.ini as before, which
  // the window says beside "自动登录".
  void rememberedPasswordPlace_data() {
    QTest::addColumn<bool>("keyring");
    QTest::newRow("keyring") << true;
    QTest::newRow("no keyring") << false;
  }

  // The password mixes accented and CJK characters, so both the keyring path and the hex
  // encryption must round-trip non-ASCII text. The config-file note is visible only when no
  // keyring is available. The second half restarts on the same paths to prove the next start logs
  // in from wherever the password went.
  void rememberedPasswordPlace() {
    QFETCH(bool, keyring);
    ShellRig s;
    FakeKeyring& ring = s.platform->fakeKeyring();
    ring.available = keyring;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("pässwört 秘密")));
    s.start();
    QLabel* note = s.panel()->configFileNote();
    QCOMPARE(note->isVisibleTo(s.login()), !keyring);
    QCOMPARE(note->text(), QStringLiteral("密码将保存在本机配置文件中"));
    s.panel()->autoLoginBox()->setChecked(true);
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("pässwört 秘密")));

    const QString key = StoredLoginKey(s.controller->settings());
    const QString inFile = IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("UPWD"));
    if (keyring) {
      QCOMPARE(ring.secrets.value(key), QStringLiteral("pässwört 秘密"));
      QCOMPARE(inFile, QString());
      // The ciphertext that config.ini would hold is computed and searched for in the raw file
      // text. This proves the password sits under no key at all, not just that UPWD is empty.
      const QByteArray cipher = HexEncrypt(QStringLiteral("pässwört 秘密"), LoginIniKey())->toLatin1();
      QVERIFY(!configText(s.paths).contains(cipher));
    } else {
      QVERIFY(ring.secrets.isEmpty());
      QCOMPARE(HexDecrypt(inFile, LoginIniKey()), QStringLiteral("pässwört 秘密"));
    }

    // Ending and destroying the controller before start() makes the second start a fresh program
    // run that reads only what the first one saved.
    s.controller->exitProgram();
    s.controller.reset();
    s.start();
    QVERIFY(s.login()->autoLoginPending());
    QVERIFY(!s.panel()->configFileNote()->isVisibleTo(s.login()));  // hidden with the other inputs
    QTRY_VERIFY(s.controller->loggedIn());
    QCOMPARE(s.controller->session()->userName(), QStringLiteral("alice"));
    QVERIFY(s.answers.all().isEmpty());
  }

  // A config.ini of an older release holds the password: it still logs in once, and the password
  // then moves into the keyring.
  void oldStoredPasswordMovesIntoTheKeyring() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    rememberLogin(s.paths, QStringLiteral("alice"), QStringLiteral("secret"));
    s.start();
    QTRY_VERIFY(s.controller->loggedIn());
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("UPWD")), QString());
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("AUTO")), QStringLiteral("1"));
    QCOMPARE(s.platform->fakeKeyring().secrets.value(StoredLoginKey(s.controller->settings())),
             QStringLiteral("secret"));

    s.controller->exitProgram();
    s.controller.reset();
    s.start();
    QTRY_VERIFY(s.controller->loggedIn());
    QVERIFY(s.answers.all().isEmpty());
  }

  // A running keyring that will not take the password (locked, or the user said no at its prompt):
  // the login is not remembered, and the password does not go into config.ini instead.
  void keyringRefusalRemembersNothing() {
    ShellRig s;
    s.platform->fakeKeyring().failWrites = true;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    rememberLogin(s.paths, QStringLiteral("alice"), QStringLiteral("secret"));
    s.start();
    QTRY_VERIFY(s.controller->loggedIn());
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("AUTO")), QStringLiteral("0"));
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("UPWD")), QString());
    QVERIFY(s.platform->fakeKeyring().secrets.isEmpty());
  }

  // No database is installed for the remembered name. The keyring key is computed from
  // Settings(s.paths) before any controller exists, and the test relies on it matching the
  // controller's key. After the failure the key is gone from the keyring, the LOGIN keys are
  // cleared, and the hidden inputs come back.
  void autoLoginOfDeletedUserForgetsItAndShowsTheWindow() {
    ShellRig s;
    WriteIni(s.paths, QStringLiteral("LOGIN"), QStringLiteral("AUTO"), QStringLiteral("1"));
    WriteIni(s.paths, QStringLiteral("LOGIN"), QStringLiteral("UNAME"), *HexEncrypt(QStringLiteral("gone"), LoginIniKey()));
    const QString key = StoredLoginKey(Settings(s.paths));
    s.platform->fakeKeyring().secrets.insert(key, QStringLiteral("secret"));
    s.start();
    QTRY_COMPARE(s.answers.texts(), QStringList{QStringLiteral("登陆失败！")});
    QVERIFY(!s.controller->loggedIn());
    QVERIFY(storedLoginCleared(s.paths));
    QVERIFY(!s.platform->fakeKeyring().secrets.contains(key));
    QVERIFY(!s.panel()->passwordBox()->isHidden());
    QVERIFY(!s.panel()->loginButton()->isHidden());
    QVERIFY(!s.panel()->autoLoginBox()->isHidden());
  }

  // The stored data version is set to "v2.2" through a database opened with the user's password
  // key. The block ends before start() so that database object is destroyed first. After login the
  // session reports "v2.3", and the login button carries the upgrade caption.
  void upgradeShowsCaptionOnLoginButton() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    {
      auto db = db::Database::open(s.paths.userDatabase(QStringLiteral("alice")), PasswordKey(QStringLiteral("secret")));
      QVERIFY(db.isOk());
      QVERIFY((*db)->exec(QStringLiteral("update usermsg set field1='v2.2'")).isOk());
    }
    s.start();
    // A QPointer goes null if the button is deleted, so the later check can tell whether the
    // window has already been torn down.
    QPointer<QPushButton> button = s.panel()->loginButton();
    s.type(QStringLiteral("alice"), QStringLiteral("secret"));
    button->click();
    QVERIFY(s.controller->loggedIn());
    // The window is deleted at the next turn of the event loop; the caption is still there.
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("升级数据中"));
    QCOMPARE(s.controller->session()->dataVersion(), QStringLiteral("v2.3"));
  }

  // The order of steps matters. With no help file there is one "missing" message and no shell
  // call. An empty help.chm is then opened through ShellOpenFile. Once 帮助.chm also exists, it is
  // chosen over help.chm. Finally, a failing shell result yields a different message. The count
  // stays 1 because answers were cleared and the missing message no longer occurs.
  void helpFile() {
    ShellRig s;
    s.start();
    s.panel()->helpButton()->click();
    QCOMPARE(s.answers.texts(), QStringList{QStringLiteral("文件已经不存在！")});
    QVERIFY(s.shell().calls.isEmpty());

    s.answers.clear();
    QFile help(s.paths.file(QStringLiteral("help.chm")));
    QVERIFY(help.open(QIODevice::WriteOnly));
    help.close();
    s.panel()->helpButton()->click();
    QVERIFY(s.answers.all().isEmpty());
    QCOMPARE(s.shell().calls.size(), 1);
    QCOMPARE(s.shell().calls.first().routine, QStringLiteral("ShellOpenFile"));
    QCOMPARE(s.shell().calls.first().argument, s.paths.file(QStringLiteral("help.chm")));

    // "帮助.chm" comes first.
    QFile chinese(s.paths.file(QStringLiteral("帮助.chm")));
    QVERIFY(chinese.open(QIODevice::WriteOnly));
    chinese.close();
    s.panel()->helpButton()->click();
    QCOMPARE(s.shell().calls.last().argument, s.paths.file(QStringLiteral("帮助.chm")));

    // A file no program can open is not called missing.
    s.shell().result = false;
    s.panel()->helpButton()->click();
    QCOMPARE(s.answers.texts().size(), 1);
    QVERIFY(s.answers.texts().last().startsWith(QStringLiteral("没有可以打开帮助文件的程序：")));
  }

  // Both closing paths run, each with its own rig. The spy is attached after start(), so only the
  // close or cancel is counted. No compaction happens because no session was ever opened.
  void closingBeforeLoginEndsTheProgram() {
    for (const bool byCancel : {false, true}) {
      ShellRig s;
      s.start();
      QSignalSpy ended(s.controller.get(), &ShellController::programEnded);
      if (byCancel)
        s.panel()->cancelButton()->click();
      else
        s.login()->close();
      QCOMPARE(ended.size(), 1);
      QVERIFY(!s.tray().isShown());
      QVERIFY(s.compactions.isEmpty());  // nobody was logged in
    }
  }

  // The new-user button ticks auto-login before opening a non-modal dialog. After OK, the new
  // user's database file exists, and the immediate login is remembered with AUTO "1" because the
  // box stayed ticked.
  void newUserButtonTicksAutoLoginAndOpensTheWindow() {
    ShellRig s;
    s.start();
    s.panel()->newUserButton()->click();
    QVERIFY(s.panel()->autoLoginBox()->isChecked());
    NewUserDialog* dialog = s.login()->newUserDialog();
    QVERIFY(dialog && dialog->isVisible() && !dialog->isModal());
    dialog->nameBox()->setText(QStringLiteral("张三"));
    dialog->passwordBox()->setText(QStringLiteral("pw1"));
    dialog->confirmationBox()->setText(QStringLiteral("pw1"));
    dialog->okButton()->click();
    QVERIFY(!dialog->isVisible());
    QVERIFY(QFileInfo::exists(s.paths.userDatabase(QStringLiteral("张三"))));
    // The new user can log in at once and is remembered (the box was ticked).
    QVERIFY(s.loginAs(QStringLiteral("张三"), QStringLiteral("pw1")));
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("AUTO")), QStringLiteral("1"));
  }

  // With showMainfrm "0", the main window stays hidden after login until the tray icon gets a left
  // press. When the tray reports unavailable, the setting is ignored and the window shows.
  void hiddenMainWindowSetting() {
    {
      ShellRig s;
      WriteIni(s.paths, QStringLiteral("SYS"), QStringLiteral("showMainfrm"), QStringLiteral("0"));
      QVERIFY(s.startLoggedIn());
      QVERIFY(!s.controller->mainWindow()->isVisible());
      s.tray().pressLeft();
      QVERIFY(s.controller->mainWindow()->isVisible());
    }
    {
      // Without a notification area the window shows anyway: it could not be reached otherwise.
      ShellRig s;
      s.tray().available = false;
      WriteIni(s.paths, QStringLiteral("SYS"), QStringLiteral("showMainfrm"), QStringLiteral("0"));
      QVERIFY(s.startLoggedIn());
      QVERIFY(s.controller->mainWindow()->isVisible());
    }
  }

  // The first login leaves rotation backup 2. A second login on the same paths must move those
  // exact bytes into backup 1, so a copy is kept from each of the last two sessions.
  void secondLoginRotatesBackups() {
    ShellRig s;
    QVERIFY(s.startLoggedIn());
    const QByteArray first = [&] {
      QFile f(s.paths.rotationBackup(QStringLiteral("alice"), 2));
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QVERIFY(!first.isEmpty());
    s.controller->exitProgram();
    s.controller.reset();
    s.start();
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    QFile older(s.paths.rotationBackup(QStringLiteral("alice"), 1));
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), first);
  }
};

VELORA_QTEST_MAIN(LoginTest)
#include "login_test.moc"
