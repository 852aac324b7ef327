// The reminder center: the 15-second poll over the session's database, one window per identity,
// several windows at once, closed windows let go, the desktop notice beside each pop-up, and the
// timer following the shell's sessions.

#include "shell_fixture.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "ui/schedule/remindercenter.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/switchuserdialog.h"
#include "ui_test_runner.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include "test_text.h"

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {


}  // namespace

class ReminderCenterTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<FakePlatform> platform_;
  QDateTime now_;
  bool dbOpen_ = true;

  std::unique_ptr<ReminderCenter> makeCenter() {
    return std::make_unique<ReminderCenter>([this]() -> db::Database* { return dbOpen_ ? db_.get() : nullptr; },
                                            AppPaths(dir_->path()), *platform_, [this] { return now_; });
  }

  qint64 taskRow(qint64 task, const QString& title, const char* alarm) {
    if (!db_->exec(QStringLiteral("insert into rctable (groupid,rctitle,alarmdate,isalarm,gqwtx) values (?,?,?,1,0)"),
                   {task, title, QVariant(DT(alarm))}))
      qFatal("insert failed");
    return db_->lastInsertId();
  }

  qint64 contactRow(qint64 contact, const QString& title, const char* alarm) {
    if (!db_->exec(QStringLiteral("insert into usertable (groupid,title,alarmtime,startdate,gqwtx) values (?,?,?,?,0)"),
                   {contact, title, QVariant(DT(alarm)), QVariant(DT(alarm))}))
      qFatal("insert failed");
    return db_->lastInsertId();
  }

  static QStringList identities(const ReminderCenter& c) {
    QStringList out;
    for (ReminderPopup* p : c.popups()) out << p->identity();
    out.sort();
    return out;
  }

  static void switchTo(ShellRig& s, const QString& user, const QString& password) {
    WhenModal<SwitchUserDialog>([user, password](SwitchUserDialog* d) {
      d->panel()->userBox()->setEditText(user);
      d->panel()->passwordBox()->setText(password);
      d->panel()->loginButton()->click();
    });
    s.controller->mainWindow()->action(MainAction::SwitchUser)->trigger();
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    auto r = db::Database::open(dir_->filePath(QStringLiteral("r.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    QVERIFY(r.isOk());
    db_ = std::move(*r);
    QVERIFY(db::CreateSchema(*db_).isOk());
    platform_ = CreateFakePlatform();
    now_ = DT("2024-06-03 08:00:20");
    dbOpen_ = true;
  }
  void cleanup() {
    db_.reset();
    platform_.reset();
    dir_.reset();
  }

  void pollTimerRunsBetweenStartAndStop() {
    auto center = makeCenter();
    QVERIFY(!center->isRunning());  // nothing before a login
    center->start();
    QVERIFY(center->isRunning());
    QCOMPARE(center->pollTimer().interval(), 15000);
    center->stop();
    QVERIFY(!center->isRunning());
  }

  // Two schedule rows of one task due in the same minute are two reminders; a missed task row is
  // raised too. Each goes to the desktop as well, caption and subject.
  void everyDueRowGetsItsWindowAndNotice() {
    const qint64 a = taskRow(7, QStringLiteral("晨会"), "2024-06-03 08:00:00");
    const qint64 b = taskRow(7, QStringLiteral("晨会"), "2024-06-03 08:00:40");
    const qint64 missed = taskRow(8, QStringLiteral("昨天的"), "2024-06-02 17:00:00");
    const qint64 c = contactRow(12, QStringLiteral("请联系:王五"), "2024-06-03 08:00:00");
    taskRow(9, QStringLiteral("later"), "2024-06-03 08:01:00");
    auto center = makeCenter();
    center->start();
    QCOMPARE(center->poll(), 4);
    QCOMPARE(identities(*center),
             (QStringList{QStringLiteral("alarm_rm%1").arg(c), QStringLiteral("alarm_rw%1").arg(a),
                          QStringLiteral("alarm_rw%1").arg(b), QStringLiteral("alarm_rw%1").arg(missed)}));
    for (ReminderPopup* p : center->popups()) QVERIFY(p->isVisible());
    ReminderPopup* first = center->popup(QStringLiteral("alarm_rw%1").arg(a));
    QCOMPARE(first->windowTitle(), QStringLiteral("任务提醒"));
    QCOMPARE(first->findChild<QLabel*>(QStringLiteral("firstLine"))->text(), QStringLiteral("您好，现在是2024-06-03 08:00"));
    QCOMPARE(first->reminder().ownerId, 7);

    const auto& notices = platform_->fakeNotifier().notices;
    QCOMPARE(notices.size(), 4);
    QStringList told;
    for (const auto& n : notices) told << n.summary + u'|' + n.body;
    QCOMPARE(told, (QStringList{QStringLiteral("任务提醒|昨天的"), QStringLiteral("任务提醒|晨会"),
                                QStringLiteral("任务提醒|晨会"), QStringLiteral("人脉提醒|请联系:王五")}));

    // Marked reminded: the next tick raises nothing more.
    now_ = now_.addSecs(15);
    QCOMPARE(center->poll(), 0);
    QCOMPARE(center->popups().size(), 4);
  }

  // A row due again under the identity of a window that still exists (even one waiting out a
  // snooze) makes no second window.
  void oneWindowPerIdentity() {
    const qint64 row = taskRow(7, QStringLiteral("晨会"), "2024-06-03 08:00:00");
    auto center = makeCenter();
    center->start();
    QCOMPARE(center->poll(), 1);
    ReminderPopup* p = center->popup(QStringLiteral("alarm_rw%1").arg(row));
    QVERIFY(p);
    p->snooze();
    QVERIFY(db_->exec(QStringLiteral("update rctable set gqwtx=0 where id=?"), {row}));
    QCOMPARE(center->poll(), 1);
    QCOMPARE(center->popups().size(), 1);
    QCOMPARE(center->popup(QStringLiteral("alarm_rw%1").arg(row)), p);
    QVERIFY(!p->isVisible());
    QCOMPARE(platform_->fakeNotifier().notices.size(), 1);

    // Shown again after the snooze: the desktop hears of it again.
    for (int i = 0; i < 300; ++i) p->tick();
    QVERIFY(p->isVisible());
    QCOMPARE(platform_->fakeNotifier().notices.size(), 2);
  }

  void closedWindowsAreLetGo() {
    const qint64 row = taskRow(7, QStringLiteral("晨会"), "2024-06-03 08:00:00");
    auto center = makeCenter();
    center->start();
    center->poll();
    QPointer<ReminderPopup> p = center->popup(QStringLiteral("alarm_rw%1").arg(row));
    QVERIFY(p);
    p->findChild<QPushButton*>(QStringLiteral("dismissButton"))->click();
    QVERIFY(center->popups().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(p.isNull());

    // The identity is free again for a regenerated row.
    QVERIFY(db_->exec(QStringLiteral("update rctable set gqwtx=0 where id=?"), {row}));
    QCOMPARE(center->poll(), 1);
    QVERIFY(center->popup(QStringLiteral("alarm_rw%1").arg(row)));
  }

  void stoppingDropsTheSessionsWindows() {
    taskRow(7, QStringLiteral("a"), "2024-06-03 08:00:00");
    taskRow(8, QStringLiteral("b"), "2024-06-03 08:00:00");
    auto center = makeCenter();
    center->start();
    center->poll();
    QList<QPointer<ReminderPopup>> shown;
    for (ReminderPopup* p : center->popups()) shown << p;
    QCOMPARE(shown.size(), 2);
    shown[0]->snooze();  // a waiting snooze goes too: it would come back for the next user
    center->stop();
    QVERIFY(center->popups().isEmpty());
    for (const auto& p : shown) QVERIFY(p.isNull());
  }

  // "详情" of a task opens the task; of a contact only once an opener exists.
  void detailsFollowTheOpeners() {
    const qint64 t = taskRow(7, QStringLiteral("a"), "2024-06-03 08:00:00");
    const qint64 c = contactRow(12, QStringLiteral("请联系:王五"), "2024-06-03 08:00:00");
    auto center = makeCenter();
    QList<qint64> tasks, contacts;
    center->setTaskOpener([&](qint64 id) { tasks << id; });
    center->start();
    center->poll();
    ReminderPopup* task = center->popup(QStringLiteral("alarm_rw%1").arg(t));
    ReminderPopup* contact = center->popup(QStringLiteral("alarm_rm%1").arg(c));
    QVERIFY(task && contact);
    QPushButton* contactDetails = contact->findChild<QPushButton*>(QStringLiteral("detailsButton"));
    QVERIFY(!contactDetails->isEnabled());
    task->findChild<QPushButton*>(QStringLiteral("detailsButton"))->click();
    QCOMPARE(tasks, QList<qint64>{7});
    QVERIFY(task->isVisible());

    center->setContactOpener([&](qint64 id) { contacts << id; });
    QVERIFY(contactDetails->isEnabled());
    contactDetails->click();
    QCOMPARE(contacts, QList<qint64>{12});
  }

  // A session closing while "详情" has a window open: the pop-up waits until that returns.
  void stoppingDuringDetailsWaitsForTheEditor() {
    const qint64 t = taskRow(7, QStringLiteral("a"), "2024-06-03 08:00:00");
    auto center = makeCenter();
    ReminderCenter* c = center.get();
    bool stillThere = false;
    QPointer<ReminderPopup> p;
    center->setTaskOpener([&](qint64) {
      c->stop();
      stillThere = !p.isNull();
    });
    center->start();
    center->poll();
    p = center->popup(QStringLiteral("alarm_rw%1").arg(t));
    p->openDetails();
    QVERIFY(stillThere);
    QVERIFY(!p.isNull() && !p->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(p.isNull());
  }

  // The database closed for a restore between ticks: the tick passes; the reopened connection
  // is read by the next one.
  void aClosedDatabaseSkipsTheTick() {
    auto center = makeCenter();
    center->start();
    dbOpen_ = false;
    QCOMPARE(center->poll(), 0);
    dbOpen_ = true;
    taskRow(7, QStringLiteral("a"), "2024-06-03 08:00:00");
    QCOMPARE(center->poll(), 1);
  }

  // In the shell: running from login, stopped while the user's database closes, running again
  // for the next user, stopped at exit.
  void followsTheShellsSessions() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    QVERIFY(InstallUser(s.paths, QStringLiteral("bob"), QStringLiteral("bobpw")));
    s.make();
    auto center = ReminderCenter::forShell(*s.controller, *s.platform, [] { return DT("2024-03-01 09:00:00"); });
    QVERIFY(s.controller->start());
    QVERIFY(!center->isRunning());
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    QVERIFY(center->isRunning());

    QVERIFY(s.controller->session()->db().exec(
        QStringLiteral("insert into rctable (groupid,rctitle,alarmdate,isalarm,gqwtx) values (3,'alice''s',?,1,0)"),
        {QVariant(DT("2024-03-01 08:59:00"))}));
    QCOMPARE(center->poll(), 1);
    QCOMPARE(center->popups().size(), 1);

    bool runningWhileClosing = true;
    connect(s.controller.get(), &ShellController::sessionClosing, this,
            [&] { runningWhileClosing = center->isRunning(); });
    switchTo(s, QStringLiteral("bob"), QStringLiteral("bobpw"));
    QCOMPARE(s.controller->session()->userName(), QStringLiteral("bob"));
    QVERIFY(!runningWhileClosing);
    QVERIFY(center->popups().isEmpty());  // alice's reminder is not shown to bob
    QVERIFY(center->isRunning());
    QCOMPARE(center->poll(), 0);

    s.controller->exitProgram();
    QVERIFY(!center->isRunning());
  }
};

VELORA_QTEST_MAIN(ReminderCenterTest)
#include "remindercenter_test.moc"
