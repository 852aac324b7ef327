// The task subsystem in the shell: the task view loads its tasks once per login, also when it is
// the start view (made while the session opens), and follows a user switch.

#include "shell_fixture.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/switchuserdialog.h"
#include "ui/tasks/tasksubsystem.h"
#include "ui/tasks/tasktreemodel.h"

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
};

QTEST_MAIN(TaskSubsystemTest)
#include "tasksubsystem_test.moc"
