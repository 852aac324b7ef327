// The account windows: new user, change password, switch user and unlock, with their messages.

#include "shell_fixture.h"
#include "ui/shell/storedlogin.h"
#include "ui/shell/changepassworddialog.h"
#include "ui/shell/newuserdialog.h"
#include "ui/shell/switchuserdialog.h"
#include "ui/shell/unlockdialog.h"
#include "ui_test_runner.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

class AccountWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test function, so no test sees keys changed by the one before it.
  void init() { ResetKeysToDefaults(); }

  // Each row gives the three box texts, the single expected warning, and the objectName of the box
  // that must have focus afterward.
  void newUserRefusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // A name made only of blanks counts as no name, so the name is trimmed before it is checked.
    QTest::newRow("no name") << "  " << "a" << "a" << "请输入用户名！" << "nameBox";
    QTest::newRow("no password") << "bob" << "" << "" << "请输入密码！" << "nameBox";
    QTest::newRow("confirmation differs") << "bob" << "abc" << "abC" << "输入的密码不一致！" << "confirmationBox";
    // " alice " matches the installed alice once trimmed, so blanks around a name do not hide an
    // existing user.
    QTest::newRow("exists") << " alice " << "x" << "x" << "用户已经存在！" << "nameBox";
  }

  void newUserRefusals() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    QVERIFY(InstallUser(paths, QStringLiteral("alice"), QStringLiteral("pw")));
    // Records each message box the dialogs raise, with its text, icon and caption.
    Answers answers;
    // The third argument supplies today's date, and kToday fixes it for the test.
    NewUserDialog dialog(paths, nullptr, [] { return kToday; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.nameBox()->setText(name);
    dialog.passwordBox()->setText(password);
    dialog.confirmationBox()->setText(confirmation);
    // A refused OK shows exactly one warning and leaves the dialog open.
    dialog.okButton()->click();
    QCOMPARE(answers.texts(), QStringList{message});
    QCOMPARE(answers.all().first().icon, MsgIcon::Warning);
    QCOMPARE(answers.all().first().caption, QStringLiteral("Velora"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    // "用户已经存在！" empties the three boxes.
    const bool emptied = dialog.nameBox()->text().isEmpty() && dialog.passwordBox()->text().isEmpty();
    QCOMPARE(emptied, message == u"用户已经存在！");
    // No refusal creates a database: alice stays the only user file.
    QCOMPARE(ListUserDatabases(paths.dataDir()), QStringList{QStringLiteral("alice")});
  }

  void newUserEnterWalksTheBoxesAndCreates() {
    QTemporaryDir dir;
    const AppPaths paths(dir.path());
    Answers answers;
    NewUserDialog dialog(paths, nullptr, [] { return kToday; });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Enter moves focus from the name to the password to the confirmation, and only Enter in the
    // last box submits the form.
    QTest::keyClicks(dialog.nameBox(), QStringLiteral("bob"));
    QTest::keyClick(dialog.nameBox(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dialog.passwordBox());
    QTest::keyClicks(dialog.passwordBox(), QStringLiteral(" pw "));
    QTest::keyClick(dialog.passwordBox(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dialog.confirmationBox());
    QTest::keyClicks(dialog.confirmationBox(), QStringLiteral(" pw "));
    QSignalSpy created(&dialog, &NewUserDialog::userCreated);
    QTest::keyClick(dialog.confirmationBox(), Qt::Key_Return);
    QCOMPARE(created.size(), 1);
    QVERIFY(!dialog.isVisible());
    QVERIFY(answers.all().isEmpty());
    // Stored trimmed, as the login trims what is typed: the user can log in with it.
    QVERIFY(CheckLogin(paths, QStringLiteral("bob"), QStringLiteral(" pw ")).ok());
    QVERIFY(CheckLogin(paths, QStringLiteral("bob"), QStringLiteral("pw")).ok());

    // Shown again: the boxes are empty and the name has the focus.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.nameBox()->text().isEmpty() && dialog.passwordBox()->text().isEmpty() &&
            dialog.confirmationBox()->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), dialog.nameBox());
  }

  // An empty message means the change is accepted with no message shown.
  void changePassword_data() {
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::newRow("ok") << "secret" << "newpw" << "newpw" << "";
    QTest::newRow("no old password") << "" << "newpw" << "newpw" << "请输入旧密码！";
    // The confirmation is compared case-sensitively.
    QTest::newRow("confirmation differs in case") << "secret" << "newpw" << "NEWPW" << "输入的新密码不一致！";
    // The old password is also checked case-sensitively: "Secret" does not match "secret".
    QTest::newRow("wrong old password") << "Secret" << "newpw" << "newpw" << "旧密码输入错误！";
  }

  void changePassword() {
    QFETCH(QString, old);
    QFETCH(QString, fresh);
    QFETCH(QString, confirmation);
    QFETCH(QString, message);
    ShellRig s;
    QVERIFY(s.startLoggedIn());
    // The handler is registered before the action is triggered, because the dialog opens inside
    // that trigger call.
    WhenModal<ChangePasswordDialog>([&](ChangePasswordDialog* d) {
      QCOMPARE(d->windowTitle(), QStringLiteral("修改密码"));
      QCOMPARE(d->userBox()->text(), QStringLiteral("alice"));
      QVERIFY(d->userBox()->isReadOnly());
      d->oldPasswordBox()->setText(old);
      d->newPasswordBox()->setText(fresh);
      d->confirmationBox()->setText(confirmation);
      d->okButton()->click();
      // After a refusal the dialog stays open, so rejecting it lets trigger return.
      if (d->isVisible()) d->reject();
    });
    s.controller->mainWindow()->action(MainAction::ChangePassword)->trigger();
    if (message.isEmpty()) {
      QVERIFY(s.answers.all().isEmpty());
      QVERIFY(CheckLogin(s.paths, QStringLiteral("alice"), fresh).ok());
    } else {
      QCOMPARE(s.answers.texts(), QStringList{message});
      QCOMPARE(s.answers.all().first().icon, MsgIcon::None);  // plain messages
      // On any refusal the stored password is still "secret".
      QVERIFY(CheckLogin(s.paths, QStringLiteral("alice"), QStringLiteral("secret")).ok());
    }
  }

  // A remembered switch reopens the session for bob. His name goes into config.ini in encrypted
  // form and his password into the keyring, and the unlock check then follows the new user.
  void switchUserReopensSession() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("bob"), QStringLiteral("bobpw")));
    QVERIFY(s.startLoggedIn());
    QSignalSpy opened(s.controller.get(), &ShellController::sessionOpened);
    WhenModal<SwitchUserDialog>([](SwitchUserDialog* d) {
      QCOMPARE(d->windowTitle(), QStringLiteral("系统登录"));
      QVERIFY(d->panel()->userText().isEmpty());
      d->panel()->userBox()->setEditText(QStringLiteral("bob"));
      d->panel()->passwordBox()->setText(QStringLiteral("bobpw"));
      d->panel()->autoLoginBox()->setChecked(true);
      d->panel()->loginButton()->click();
    });
    s.controller->mainWindow()->action(MainAction::SwitchUser)->trigger();
    QVERIFY(s.answers.all().isEmpty());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(s.controller->session()->userName(), QStringLiteral("bob"));
    QVERIFY(s.controller->session()->isOpen());
    QVERIFY(s.controller->loggedIn());
    // UNAME is stored hex-encrypted with LoginIniKey and is read back through HexDecrypt.
    QCOMPARE(HexDecrypt(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("UNAME")), LoginIniKey()),
             QStringLiteral("bob"));
    // The password is in the keyring, not in config.ini.
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("UPWD")), QString());
    QCOMPARE(s.platform->fakeKeyring().secrets.value(StoredLoginKey(s.controller->settings())), QStringLiteral("bobpw"));
    // The unlock check now asks bob's password.
    s.controller->lockPrivacy();
    s.controller->showUnlockWindow();
    s.controller->unlockDialog()->passwordBox()->setText(QStringLiteral("bobpw"));
    s.controller->unlockDialog()->okButton()->click();
    QVERIFY(!s.controller->privacyLocked());
  }

  // forgetsStoredLogin says whether the refusal also clears alice's remembered login, which means
  // AUTO becomes "0" and the keyring is emptied.
  void switchUserRefusals_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("forgetsStoredLogin");
    // A blank password counts as empty, and this refusal keeps the stored login.
    QTest::newRow("empty") << "bob" << " " << true << "请输入用户名或密码！" << false;
    QTest::newRow("no file, button") << "zed" << "pw" << true << "zed用户数据不存在，请添加用户。" << false;
    // The same missing user as the row above, but sent with Enter: the button keeps the stored
    // login, while Enter forgets it.
    QTest::newRow("no file, Enter") << "zed" << "pw" << false << "zed用户数据不存在，请添加用户。" << true;
    // carol has a database file, a copy of bob's, yet the switch still reports that the user does
    // not exist.
    QTest::newRow("no such user") << "carol" << "bobpw" << true << "用户不存在！" << true;
    QTest::newRow("wrong password") << "bob" << "BOBPW" << true << "密码错误！" << true;
  }

  void switchUserRefusals() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, byButton);
    QFETCH(QString, message);
    QFETCH(bool, forgetsStoredLogin);
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("bob"), QStringLiteral("bobpw")));
    QVERIFY(QFile::copy(s.paths.userDatabase(QStringLiteral("bob")), s.paths.userDatabase(QStringLiteral("carol"))));
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    s.start();
    // Auto-login is ticked for alice, so there is a stored login for each refusal to keep or
    // forget.
    s.panel()->autoLoginBox()->setChecked(true);
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("AUTO")), QStringLiteral("1"));
    s.answers.clear();
    WhenModal<SwitchUserDialog>([&](SwitchUserDialog* d) {
      d->panel()->userBox()->setEditText(user);
      d->panel()->passwordBox()->setText(password);
      if (byButton)
        d->panel()->loginButton()->click();
      else
        QTest::keyClick(d->panel()->passwordBox(), Qt::Key_Return);
      // After every refusal the dialog stays open with the login button enabled, so it is closed
      // with cancel.
      QVERIFY(d->isVisible());
      QVERIFY(d->panel()->loginButton()->isEnabled());
      d->panel()->cancelButton()->click();
    });
    s.controller->switchUser();
    QCOMPARE(s.answers.texts(), QStringList{message});
    QCOMPARE(s.answers.all().first().icon, MsgIcon::Warning);
    // A refused switch keeps alice's session.
    QCOMPARE(s.controller->session()->userName(), QStringLiteral("alice"));
    QCOMPARE(IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("AUTO")) == u"0", forgetsStoredLogin);
    QCOMPARE(s.platform->fakeKeyring().secrets.isEmpty(), forgetsStoredLogin);
  }

  // Without a keyring the switch window says where a remembered password would go, and puts it there.
  void switchUserWithoutKeyring() {
    // Runs the same switch with and without a keyring, each time on a fresh ShellRig.
    for (const bool keyring : {true, false}) {
      ShellRig s;
      s.platform->fakeKeyring().available = keyring;
      QVERIFY(InstallUser(s.paths, QStringLiteral("bob"), QStringLiteral("bobpw")));
      QVERIFY(s.startLoggedIn());
      bool noteShown = !keyring;
      WhenModal<SwitchUserDialog>([&](SwitchUserDialog* d) {
        // isVisibleTo(d) judges visibility relative to the dialog, so it does not depend on the
        // window being on screen yet.
        noteShown = d->panel()->configFileNote()->isVisibleTo(d);
        d->panel()->userBox()->setEditText(QStringLiteral("bob"));
        d->panel()->passwordBox()->setText(QStringLiteral("bobpw"));
        d->panel()->autoLoginBox()->setChecked(true);
        d->panel()->loginButton()->click();
      });
      s.controller->switchUser();
      QCOMPARE(s.controller->session()->userName(), QStringLiteral("bob"));
      QCOMPARE(noteShown, !keyring);
      const QString inFile = IniValue(s.paths, QStringLiteral("LOGIN"), QStringLiteral("UPWD"));
      // With a keyring, no password is written to config.ini; without one, it is stored there
      // hex-encrypted with the same key as the name.
      if (keyring)
        QCOMPARE(inFile, QString());
      else
        QCOMPARE(HexDecrypt(inFile, LoginIniKey()), QStringLiteral("bobpw"));
    }
  }

  // Unlocking compares the typed text exactly, with no case folding and no trimming.
  void unlock_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("unlocked");
    QTest::newRow("right") << "secret" << true;
    QTest::newRow("wrong case") << "SECRET" << false;
    QTest::newRow("not trimmed") << " secret" << false;
  }

  void unlock() {
    QFETCH(QString, typed);
    QFETCH(bool, unlocked);
    ShellRig s;
    QVERIFY(s.startLoggedIn());
    s.controller->lockPrivacy();
    s.controller->showUnlockWindow();
    UnlockDialog* d = s.controller->unlockDialog();
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->windowTitle(), QStringLiteral("输入密码"));
    QVERIFY(d->passwordBox()->text().isEmpty());
    d->passwordBox()->setText(typed);
    QTest::keyClick(d->passwordBox(), Qt::Key_Return);  // Enter presses "确定"
    QVERIFY(!d->isVisible());  // closes either way
    QCOMPARE(!s.controller->privacyLocked(), unlocked);
    // The main window comes back only when the unlock succeeds.
    QCOMPARE(s.controller->mainWindow()->isVisible(), unlocked);
    QCOMPARE(s.answers.texts(), unlocked ? QStringList() : QStringList{QStringLiteral("密码错误！")});
  }

  // A password set with blanks is stored trimmed. The unlock window therefore wants "two", while
  // CheckLogin still accepts " two ".
  void passwordChangedWithBlanksStillLogsIn() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    s.start();
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    // Give alice a password with blanks through the change-password window.
    WhenModal<ChangePasswordDialog>([](ChangePasswordDialog* d) {
      d->oldPasswordBox()->setText(QStringLiteral("secret"));
      d->newPasswordBox()->setText(QStringLiteral(" two "));
      d->confirmationBox()->setText(QStringLiteral(" two "));
      d->okButton()->click();
    });
    // Called directly on the controller rather than through the menu action.
    s.controller->changePassword();
    s.controller->lockPrivacy();
    s.controller->showUnlockWindow();
    // Set trimmed: the unlock window, which compares what is typed as it stands, wants "two".
    s.controller->unlockDialog()->passwordBox()->setText(QStringLiteral("two"));
    s.controller->unlockDialog()->okButton()->click();
    QVERIFY(!s.controller->privacyLocked());
    QVERIFY(CheckLogin(s.paths, QStringLiteral("alice"), QStringLiteral(" two ")).ok());
    QVERIFY(!CheckLogin(s.paths, QStringLiteral("alice"), QStringLiteral("secret")).ok());
  }
};

// Supplies main for this test object. The .moc include below is needed because a Q_OBJECT class is
// defined in this .cpp file.
VELORA_QTEST_MAIN(AccountWindowsTest)
#include "accountwindows_test.moc"
