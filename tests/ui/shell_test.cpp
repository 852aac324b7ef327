// The shell around the session: hot keys and the privacy lock, the notification-area icon and its
// menu, the desk calendar's hooks, the update check, the tool windows, and the exit sequence.

#include "shell_fixture.h"
#include "storage/database.h"
#include "ui/shell/deskcalendar.h"
#include "ui/shell/optionsdialog.h"
#include "ui/shell/unlockdialog.h"
#include "ui/tasks/timedshutdownwindow.h"
#include "ui_test_runner.h"

#include <QCheckBox>
#include <QMenu>
#include <QSignalSpy>

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {

// Makes its window lazily and keeps ownership; it counts refresh calls and records skin file paths
// so the tests can see what the shell asked for.
class FakeDeskCalendar : public DeskCalendar {
 public:
  // Null until ensureWindow has run once.
  QWidget* window() const override { return window_.get(); }
  // Creates the window on first call and returns the same one on later calls.
  QWidget* ensureWindow() override {
    if (!window_) window_ = std::make_unique<QWidget>();
    return window_.get();
  }
  void refresh() override { ++refreshes; }
  void applySkin(const QString& skinFile) override { skins << skinFile; }

  int refreshes = 0;
  QStringList skins;

 private:
  std::unique_ptr<QWidget> window_;
};

}  // namespace

class ShellTest : public QObject {
  Q_OBJECT

 private slots:
  void viewFactoryAndCommandsGivenBeforeStartAreUsed() {
    // The program supplies its views and commands before start() makes the main window.
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    s.make();
    QWidget* made = nullptr;
    // The factory is called for each view, but only view 2's widget is recorded, to check that
    // showView uses it and view(2) returns that same pointer.
    s.controller->setViewFactory([&](int view, QWidget* parent) -> QWidget* {
      auto* w = new QWidget(parent);
      if (view == 2) made = w;
      return w;
    });
    int newTasks = 0;
    // A command set before start() still drives the F7 hot key once the session opens.
    s.controller->setCommand(ShellCommand::NewTask, [&] { ++newTasks; });
    QVERIFY(s.controller->start());
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    s.controller->mainWindow()->showView(2);
    QVERIFY(made != nullptr);
    QCOMPARE(s.controller->mainWindow()->view(2), made);
    QVERIFY(s.hotKeys().press(kHotKeyF7));
    QCOMPARE(newTasks, 1);
  }

  // Locking hides the main window, drops the tray menu and silences F7. Only the privacy key or a
  // left click brings up the unlock dialog, and rejecting it leaves everything locked. The login
  // password then restores the window, the menu and F7.
  void privacyKeyLocksAndOnlyItActsWhileLocked() {
    ShellRig s;
    QVERIFY(s.startLoggedIn());
    int newTasks = 0;
    s.controller->setCommand(ShellCommand::NewTask, [&] { ++newTasks; });
    QVERIFY(s.hotKeys().press(kHotKeyF7));
    QCOMPARE(newTasks, 1);

    // Alt + Z by default.
    QCOMPARE(s.hotKeys().press(Qt::Key_Z, Qt::AltModifier), 1);
    QVERIFY(s.controller->privacyLocked());
    QVERIFY(!s.controller->mainWindow()->isVisible());
    // No context menu while locked, so the tray offers no way round the lock.
    QVERIFY(s.tray().contextMenu() == nullptr);

    QVERIFY(s.hotKeys().press(kHotKeyF7));
    QCOMPARE(newTasks, 1);  // ignored while locked
    // F7 while locked neither runs its command nor opens the unlock dialog.
    QVERIFY(!s.controller->unlockDialog());
    // A right click shows nothing while locked.
    s.tray().releaseRight();
    QVERIFY(!s.controller->mainWindow()->isVisible());

    // The privacy key, or a left click on the icon, asks for the password.
    QVERIFY(s.hotKeys().press(kHotKeyPrivacy));
    QVERIFY(s.controller->unlockDialog() && s.controller->unlockDialog()->isVisible());
    s.controller->unlockDialog()->reject();
    QVERIFY(s.controller->privacyLocked());
    // A left click reopens the dialog; the main window stays hidden until the password is right.
    s.tray().pressLeft();
    QVERIFY(s.controller->unlockDialog()->isVisible());
    QVERIFY(!s.controller->mainWindow()->isVisible());
    // The unlock password is the login password.
    s.controller->unlockDialog()->passwordBox()->setText(QStringLiteral("secret"));
    s.controller->unlockDialog()->okButton()->click();
    QVERIFY(!s.controller->privacyLocked());
    QVERIFY(s.controller->mainWindow()->isVisible());
    QVERIFY(s.tray().contextMenu() == s.controller->trayMenu());
    QVERIFY(s.hotKeys().press(kHotKeyF7));
    // F7 runs its command again, so the count reaches 2.
    QCOMPARE(newTasks, 2);
  }

  void menuItemLocksToo() {
    ShellRig s;
    QVERIFY(s.startLoggedIn());
    // The main window's menu item locks just as the hot key does.
    s.controller->mainWindow()->action(MainAction::PrivacyLock)->trigger();
    QVERIFY(s.controller->privacyLocked());
    QVERIFY(!s.controller->mainWindow()->isVisible());
  }

  // Each row writes [HotKey] F7, sysmin and key, with an empty value leaving the setting
  // unwritten. Spaces and case in the key text are tolerated, sysmin "0" turns the privacy key
  // off, and keys with neither Ctrl nor Alt are not registered.
  void hotKeyRegistrationFollowsSettings_data() {
    QTest::addColumn<QString>("f7");
    QTest::addColumn<QString>("sysmin");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("f7Registered");
    QTest::addColumn<int>("privacyKey");   // 0: not registered
    QTest::addColumn<int>("privacyMods");
    QTest::newRow("defaults") << "" << "" << "" << true << int(Qt::Key_Z) << int(Qt::AltModifier);
    QTest::newRow("F7 off") << "0" << "" << "" << false << int(Qt::Key_Z) << int(Qt::AltModifier);
    QTest::newRow("privacy key off") << "1" << "0" << "" << true << 0 << 0;
    QTest::newRow("Z alone") << "1" << "1" << "Z" << true << 0 << 0;
    QTest::newRow("Shift + Z") << "1" << "1" << "Shift + Z" << true << 0 << 0;
    QTest::newRow("Ctrl + Alt + Q") << "1" << "1" << "Ctrl + Alt + Q" << true << int(Qt::Key_Q) << int(Qt::ControlModifier);
    QTest::newRow("alt + m") << "1" << "1" << " alt + m " << true << int(Qt::Key_M) << int(Qt::AltModifier);
  }

  void hotKeyRegistrationFollowsSettings() {
    QFETCH(QString, f7);
    QFETCH(QString, sysmin);
    QFETCH(QString, key);
    QFETCH(bool, f7Registered);
    QFETCH(int, privacyKey);
    QFETCH(int, privacyMods);
    ShellRig s;
    // Only non-empty values are written, so the defaults row runs on a config without any [HotKey]
    // entries.
    if (!f7.isEmpty()) WriteIni(s.paths, QStringLiteral("HotKey"), QStringLiteral("F7"), f7);
    if (!sysmin.isEmpty()) WriteIni(s.paths, QStringLiteral("HotKey"), QStringLiteral("sysmin"), sysmin);
    if (!key.isEmpty()) WriteIni(s.paths, QStringLiteral("HotKey"), QStringLiteral("key"), key);
    QVERIFY(s.startLoggedIn());
    QCOMPARE(s.hotKeys().isRegistered(kHotKeyF7), f7Registered);
    // F6 and F9 are registered whatever these settings say.
    QVERIFY(s.hotKeys().isRegistered(kHotKeyF6) && s.hotKeys().isRegistered(kHotKeyF9));
    QCOMPARE(s.hotKeys().isRegistered(kHotKeyPrivacy), privacyKey != 0);
    if (privacyKey) {
      QCOMPARE(s.hotKeys().keyOf(kHotKeyPrivacy).qtKey, privacyKey);
      QCOMPARE(int(s.hotKeys().keyOf(kHotKeyPrivacy).modifiers), privacyMods);
    }
    // An unusable key text leaves the privacy key unregistered without raising any message box.
    QVERIFY(s.answers.all().isEmpty());
  }

  void refusedFunctionKeyIsReported() {
    ShellRig s;
    // The fake desktop refuses F8, so its registration fails.
    s.hotKeys().refused << FakeGlobalHotKeys::Key{Qt::Key_F8, Qt::NoModifier};
    QVERIFY(s.startLoggedIn());
    // A single message names F8, and F9 is still registered, so one refusal does not stop the
    // others.
    QCOMPARE(s.answers.texts(), QStringList{QStringLiteral("注册 F8 热键失败！")});
    QVERIFY(!s.hotKeys().isRegistered(kHotKeyF8));
    QVERIFY(s.hotKeys().isRegistered(kHotKeyF9));
  }

  void noHotKeysOnThisDesktopIsNoError() {
    ShellRig s;
    // With no global hot keys available, login proceeds silently and shows the main window.
    s.hotKeys().supported = false;
    QVERIFY(s.startLoggedIn());
    QVERIFY(s.answers.all().isEmpty());
    QVERIFY(s.controller->mainWindow()->isVisible());
  }

  void trayClicks() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    s.start();
    // Before a login: the left button shows the login window.
    s.login()->hide();
    s.tray().pressLeft();
    QVERIFY(s.login()->isVisible());
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    s.controller->mainWindow()->hide();
    s.tray().pressLeft();
    QVERIFY(s.controller->mainWindow()->isVisible());
  }

  void trayMenu() {
    ShellRig s;
    QVERIFY(s.startLoggedIn());
    QStringList texts;
    // Separators are written as "-" so the whole menu layout compares as one list.
    for (QAction* a : s.controller->trayMenu()->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(texts, (QStringList{QStringLiteral("新建任务（F7）"), QStringLiteral("新建文章（F8）"), QStringLiteral("新建便签（F9）"),
                                 QStringLiteral("-"), QStringLiteral("皮肤"), QStringLiteral("选项"), QStringLiteral("-"),
                                 QStringLiteral("显示台历（F6）"), QStringLiteral("退出")}));
    QStringList skins;
    // Skin actions are looked up by tags 1 to 4.
    for (int tag = 1; tag <= 4; ++tag) skins << s.controller->skinAction(tag)->text();
    QCOMPARE(skins, (QStringList{QStringLiteral("兰色"), QStringLiteral("灰色"), QStringLiteral("绿色"), QStringLiteral("XP")}));
    QSignalSpy ended(s.controller.get(), &ShellController::programEnded);
    s.controller->trayAction(TrayItem::Exit)->trigger();
    // The tray's Exit emits programEnded exactly once.
    QCOMPARE(ended.size(), 1);
  }

  void skinWithoutDeskCalendarChangesNothing() {
    ShellRig s;
    QVERIFY(s.startLoggedIn());
    const QString before = IniValue(s.paths, QStringLiteral("SYS"), QStringLiteral("SKINID"));
    s.controller->skinAction(2)->trigger();
    // With no desk calendar set, a skin choice leaves SKINID unchanged.
    QCOMPARE(IniValue(s.paths, QStringLiteral("SYS"), QStringLiteral("SKINID")), before);
  }

  void deskCalendarHooks() {
    ShellRig s;
    FakeDeskCalendar calendar;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    s.start();
    // The calendar is attached after start() but before login, which is what shows and refreshes
    // it.
    s.controller->setDeskCalendar(&calendar);
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    // [SYS] showTopfrm defaults on: shown and refreshed after the login.
    QVERIFY(calendar.window() && calendar.window()->isVisible());
    QCOMPARE(calendar.refreshes, 1);
    // Emitted by hand because the menu never really opens; the item's show/hide label is updated
    // on this signal.
    emit s.controller->trayMenu()->aboutToShow();
    QCOMPARE(s.controller->trayAction(TrayItem::DeskCalendar)->text(), QStringLiteral("隐藏台历（F6）"));
    QVERIFY(s.hotKeys().press(kHotKeyF6));
    QVERIFY(!calendar.window()->isVisible());
    emit s.controller->trayMenu()->aboutToShow();
    QCOMPARE(s.controller->trayAction(TrayItem::DeskCalendar)->text(), QStringLiteral("显示台历（F6）"));
    s.controller->trayAction(TrayItem::DeskCalendar)->trigger();
    QVERIFY(calendar.window()->isVisible());

    s.controller->skinAction(2)->trigger();
    // Skin tag 2 passes res/skins/myskin2.uskn to the calendar and stores SKINID 2.
    QCOMPARE(calendar.skins, QStringList{s.paths.file(QStringLiteral("res/skins/myskin2.uskn"))});
    QCOMPARE(IniValue(s.paths, QStringLiteral("SYS"), QStringLiteral("SKINID")), QStringLiteral("2"));

    // The privacy lock hides the calendar, unlocking shows it again, and exit hides it.
    s.controller->lockPrivacy();
    QVERIFY(!calendar.window()->isVisible());
    s.controller->showUnlockWindow();
    s.controller->unlockDialog()->passwordBox()->setText(QStringLiteral("secret"));
    s.controller->unlockDialog()->okButton()->click();
    QVERIFY(calendar.window()->isVisible());
    s.controller->exitProgram();
    QVERIFY(!calendar.window()->isVisible());
  }

  void updateCheck() {
    {
      // Without a VersionUrl, start() sends no request at all.
      ShellRig s;  // no address: no request at all
      s.start();
      QVERIFY(s.platform->fakeHttp().requests.isEmpty());
    }
    for (const bool yes : {true, false}) {
      ShellRig s;
      // The check is repeated with both answers: Yes opens the HomePage through the shell, and No
      // opens nothing.
      WriteIni(s.paths, QStringLiteral("UPDATE"), QStringLiteral("VersionUrl"), QStringLiteral("http://velora.example/ver.txt"));
      WriteIni(s.paths, QStringLiteral("VENDOR"), QStringLiteral("HomePage"), QStringLiteral("http://velora.example"));
      s.start();
      QCOMPARE(s.platform->fakeHttp().requests.size(), 1);
      QCOMPARE(s.platform->fakeHttp().requests.first().url.toString(), QStringLiteral("http://velora.example/ver.txt"));
      // Must match the asked text exactly, \r\n included, because Answers looks answers up by
      // text.
      const QString question = QStringLiteral("Velora已有新版本，\r\n是否查看升级信息并下载更新？");
      s.answers.byText.insert(question, yes ? QMessageBox::Yes : QMessageBox::No);
      QVERIFY(s.platform->fakeHttp().respond(0, "v2.4 build 240"));
      QCOMPARE(s.answers.texts(), QStringList{question});
      QCOMPARE(s.answers.all().first().icon, MsgIcon::Question);
      QCOMPARE(s.shell().calls.size(), yes ? 1 : 0);
      if (yes) QCOMPARE(s.shell().calls.first().argument, QStringLiteral("http://velora.example"));
    }
    {
      // Here the reply "231" is not taken as newer, so no question is asked.
      ShellRig s;  // not newer: nothing is asked
      WriteIni(s.paths, QStringLiteral("UPDATE"), QStringLiteral("VersionUrl"), QStringLiteral("http://velora.example/ver.txt"));
      s.start();
      QVERIFY(s.platform->fakeHttp().respond(0, "231"));
      QVERIFY(s.answers.all().isEmpty());
    }
  }

  void timedShutdownWindowIsKept() {
    ShellRig s;
    QVERIFY(s.startLoggedIn());
    s.controller->mainWindow()->action(MainAction::TimedShutdown)->trigger();
    // Opening a second time must return this same object, with its state intact.
    TimedShutdownWindow* first = s.controller->timedShutdownWindow();
    QVERIFY(first && first->isVisible());
    QCOMPARE(first->windowTitle(), QStringLiteral("定时关机"));
    // Arms and hides the window so the next show can prove that the state survived.
    first->setArmed(true);
    first->hide();
    s.controller->showTimedShutdown();
    QCOMPARE(s.controller->timedShutdownWindow(), first);
    QVERIFY(first->isArmed());
  }

  void optionsApplyReachesTheSession() {
    ShellRig s;
    QVERIFY(s.startLoggedIn());
    QVERIFY(s.controller->mainWindow()->exitOnClose());
    // Queued before the trigger, because the trigger blocks in the dialog's modal loop; WhenModal
    // acts from inside that loop.
    WhenModal<OptionsDialog>([](OptionsDialog* d) {
      QCOMPARE(d->windowTitle(), QStringLiteral("系统"));
      QCheckBox* exitBox = nullptr;
      for (QCheckBox* box : d->findChildren<QCheckBox*>())
        if (box->text() == u"关闭主窗口直接退出软件") exitBox = box;
      QVERIFY(exitBox);
      exitBox->setChecked(false);
      // apply() alone writes ExitSoft=0 and updates the session and main window; the reject that
      // follows does not undo it.
      QVERIFY(d->apply());
      d->reject();
    });
    s.controller->mainWindow()->action(MainAction::Options)->trigger();
    QCOMPARE(IniValue(s.paths, QStringLiteral("SYS"), QStringLiteral("ExitSoft")), QStringLiteral("0"));
    QVERIFY(!s.controller->session()->settings().exitOnClose);
    QVERIFY(!s.controller->mainWindow()->exitOnClose());
  }

  // The exit sequence: icon, database closed, compaction, hot keys — in that order.
  void exitSequenceOrder() {
    ShellRig s;
    // Each flag starts at the opposite of its expected value, so the test fails if compact is
    // never called.
    bool trayShownAtCompaction = true, dbOpenAtCompaction = true, keysHeldAtCompaction = false;
    // This hook replaces the fixture's default compact hook, so it logs the path itself.
    QVERIFY(s.startLoggedIn(QStringLiteral("alice"), QStringLiteral("secret"), [&](ShellController::Options& o) {
      o.compact = [&](const QString& path, const QByteArray& key) {
        trayShownAtCompaction = s.tray().isShown();
        dbOpenAtCompaction = s.controller->session() && s.controller->session()->isOpen();
        keysHeldAtCompaction = s.hotKeys().isRegistered(kHotKeyF6) && s.hotKeys().isRegistered(kHotKeyPrivacy);
        s.compactions << path;
        return db::CompactDatabase(path, key);
      };
    }));
    QSignalSpy ended(s.controller.get(), &ShellController::programEnded);
    const int registered = s.hotKeys().registrations.size();
    // At least F6 to F9 plus the privacy key were registered.
    QVERIFY(registered >= 5);
    s.controller->mainWindow()->action(MainAction::Exit)->trigger();
    QCOMPARE(ended.size(), 1);
    // Only alice's database is compacted, and only once.
    QCOMPARE(s.compactions, QStringList{s.paths.userDatabase(QStringLiteral("alice"))});
    QVERIFY(!trayShownAtCompaction);
    QVERIFY(!dbOpenAtCompaction);
    QVERIFY(keysHeldAtCompaction);
    for (int id : {kHotKeyF6, kHotKeyF7, kHotKeyF8, kHotKeyF9, kHotKeyPrivacy}) QVERIFY(!s.hotKeys().isRegistered(id));
    // The tray icon is removed exactly once.
    QCOMPARE(s.tray().calls.count(QStringLiteral("remove")), 1);
    QVERIFY(!s.controller->session());
    QVERIFY(!s.controller->mainWindow()->isVisible());
    // The compacted file still opens as alice.
    QVERIFY(CheckLogin(s.paths, QStringLiteral("alice"), QStringLiteral("secret")).ok());
    // A second request changes nothing.
    s.controller->exitProgram();
    // programEnded is still emitted only once, and no second compaction runs.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(s.compactions.size(), 1);
  }
};

VELORA_QTEST_MAIN(ShellTest)
#include "shell_test.moc"
