// The task subsystem in the shell: the task view loads its tasks once per login, also when it is
// the start view (made while the session opens), and follows a user switch.

#include "shell_fixture.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/switchuserdialog.h"
#include "ui/tasks/tasksubsystem.h"
#include "ui/tasks/tasktreemodel.h"
#include "ui_test_runner.h"

#include <QSignalSpy>

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

class TaskSubsystemTest : public QObject {
  Q_OBJECT

 private:
  // Counts the task page's rebuilds from the moment the view exists.
  struct LoadCounter {
    int resets = 0;
    bool watching = false;
    void watch(TaskSubsystem& tasks) {
      if (!tasks.view() || watching) return;
      watching = true;
      QObject::connect(tasks.view()->model(TaskView::TreePage), &QAbstractItemModel::modelReset, tasks.view(),
                       [this] { ++resets; });
    }
  };

  static void switchTo(ShellRig& s, const QString& user, const QString& password) {
    WhenModal<SwitchUserDialog>([user, password](SwitchUserDialog* d) {
      d->panel()->userBox()->setEditText(user);
      d->panel()->passwordBox()->setText(password);
      d->panel()->loginButton()->click();
    });
    s.controller->mainWindow()->action(MainAction::SwitchUser)->trigger();
  }

  static bool showsSessionData(ShellRig& s, TaskSubsystem& tasks) {
    return tasks.view() && tasks.view()->service() &&
           &tasks.view()->service()->database() == &s.controller->session()->db() &&
           tasks.view()->model(TaskView::TreePage)->totalRows() > 0;
  }

 private slots:
  void asTheStartViewTheTasksLoadOnce() {
    LoadCounter counter;  // outlives the rig: the view's model still resets while the rig closes
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    QVERIFY(InstallUser(s.paths, QStringLiteral("bob"), QStringLiteral("bobpw")));
    WriteIni(s.paths, QStringLiteral("MainWindow"), QStringLiteral("WinViewIndex"), QStringLiteral("2"));
    s.make();
    TaskSubsystem tasks(*s.controller, *s.platform);
    QVERIFY(s.controller->start());
    // The view is made inside the login; from then on every rebuild is counted.
    connect(s.controller->mainWindow(), &MainWindow::viewShown, this, [&] { counter.watch(tasks); });
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    QCOMPARE(s.controller->mainWindow()->currentView(), 2);
    QVERIFY(showsSessionData(s, tasks));
    QCOMPARE(counter.resets, 0);  // made and loaded once, not loaded again by the session signal

    switchTo(s, QStringLiteral("bob"), QStringLiteral("bobpw"));
    QCOMPARE(s.controller->session()->userName(), QStringLiteral("bob"));
    QVERIFY(showsSessionData(s, tasks));
    QVERIFY(counter.resets > 0);
  }

  void aViewOpenedLaterFollowsAUserSwitch() {
    LoadCounter counter;
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("bob"), QStringLiteral("bobpw")));
    s.make();
    TaskSubsystem tasks(*s.controller, *s.platform);
    QVERIFY(s.controller->start());
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    QVERIFY(!tasks.view());
    s.controller->mainWindow()->showView(2);
    QVERIFY(showsSessionData(s, tasks));
    counter.watch(tasks);
    switchTo(s, QStringLiteral("bob"), QStringLiteral("bobpw"));
    QCOMPARE(s.controller->session()->userName(), QStringLiteral("bob"));
    QVERIFY(counter.resets > 0);
    QVERIFY(showsSessionData(s, tasks));
  }

  void toolButtonsForOtherWindowsFollowTheirMenuItems() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    s.make();
    TaskSubsystem tasks(*s.controller, *s.platform);
    QVERIFY(s.controller->start());
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    MainWindow* w = s.controller->mainWindow();
    w->showView(2);
    TaskView* view = tasks.view();
    QVERIFY(view);
    using A = TaskView::Action;
    // Nothing supplies search, the safe or the web pages yet: their buttons are off like the menu items.
    for (A a : {A::Search, A::Safe, A::News, A::Downloads, A::Media})
      QVERIFY2(!view->action(a)->isEnabled(), qPrintable(view->action(a)->text()));
    for (A a : {A::Shutdown, A::Privacy, A::NewTask, A::NewSubTask, A::Save, A::Delete})
      QVERIFY2(view->action(a)->isEnabled(), qPrintable(view->action(a)->text()));

    // Once a window is supplied the button comes on and runs it; withdrawn, it goes off again.
    int searches = 0, safes = 0;
    s.controller->setCommand(ShellCommand::Search, [&] { ++searches; });
    s.controller->setCommand(ShellCommand::PasswordSafe, [&] { ++safes; });
    QVERIFY(view->action(A::Search)->isEnabled());
    QVERIFY(view->action(A::Safe)->isEnabled());
    view->action(A::Search)->trigger();
    view->action(A::Safe)->trigger();
    QCOMPARE(searches, 1);
    QCOMPARE(safes, 1);
    s.controller->setCommand(ShellCommand::Search, {});
    QVERIFY(!view->action(A::Search)->isEnabled());
    QVERIFY(!w->action(MainAction::Search)->isEnabled());
  }
};

VELORA_QTEST_MAIN(TaskSubsystemTest)
#include "tasksubsystem_test.moc"
