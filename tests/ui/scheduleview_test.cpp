// The schedule view over a small database: loading and navigation with the day list, the options'
// switches, the popup menu's enable rules, the series-or-occurrence questions of opening, progress
// and delete, a dragged entry, and new tasks from a picked range.

#include "ui/schedule/scheduleview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "common/apppaths.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/monthcalendar.h"
#include "ui/widgets/monthplanner.h"
#include "ui/widgets/planner.h"
#include "ui/widgets/timeplanner.h"
#include "ui_test_runner.h"
#include "test_text.h"

using namespace velora;
using namespace velora::ui;

namespace {

// The view's fixed now, so today and the opening month never depend on the real clock.
const QDateTime kNowScheduleview = DT("2026-12-13 10:00");

// Finds a menu action by its exact text; returns nullptr when no action has that text.
QAction* entry(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

}  // namespace

// One QTemporaryDir and one message answerer serve every test, while init() gives each test a
// fresh database file.
class ScheduleViewTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<db::Database> db_;
  // Display settings the view reads through a callback, so a change takes effect on the next
  // reloadSchedule.
  ScheduleView::Display display_;
  // Scripted message-box answers, taken from the front; once empty, the answerer returns Cancel.
  QList<QMessageBox::StandardButton> answers_;
  // What the view asked the editors to open.
  QStringList opened_;

  db::Database& db() { return *db_; }

  // Inserts a mytask row with the subject, the repeat kind, progress 0 and a fixed goal and
  // remarks, and returns its id. The exec call sits outside Q_ASSERT, so the insert runs in every
  // build.
  qint64 task(const QString& subject, int repeatKind = 0) {
    const bool ok = db().exec(QStringLiteral("insert into mytask (rctitle,activelevel,progress,title,remarck) "
                                             "values (?,?,0,?,?)"),
                              {subject, repeatKind, S(u"目标"), S(u"备注")})
                        .isOk();
    Q_ASSERT(ok);
    return db().lastInsertId();
  }
  // Inserts one occurrence row for a task. isgroup starts at 1, and the tests expect it to become
  // 0 once the occurrence leaves its series. rwjindw holds the progress and starts at 0.
  qint64 row(qint64 taskId, const QString& title, const char* start, const char* end, int repeatKind = 0) {
    const bool ok =
        db().exec(QStringLiteral("insert into rctable (groupid,rctitle,startdate,enddate,activelevel,styletype,"
                                 "tasklevel,isgroup,rwjindw) values (?,?,?,?,?,0,-1,1,0)"),
                  {taskId, title, DT(start), DT(end), repeatKind})
            .isOk();
    Q_ASSERT(ok);
    return db().lastInsertId();
  }
  // Inserts a userinfo row with a fixed mail address; its id is the key that appointments store in
  // groupid.
  qint64 contact(const QString& name) {
    const bool ok = db().exec(QStringLiteral("insert into userinfo (uname,kzfield2,nodetype,uemail) values (?,'2',1,?)"),
                              {name, QStringLiteral("li@example.com")})
                        .isOk();
    Q_ASSERT(ok);
    return db().lastInsertId();
  }
  // Start, end and alarm all take the same moment.
  qint64 appointment(qint64 key, const QString& title, const char* day) {
    const bool ok = db().exec(QStringLiteral("insert into usertable (groupid,title,startdate,enddate,alarmtime,gqwtx) "
                                             "values (?,?,?,?,?,0)"),
                              {key, title, DT(day), DT(day), DT(day)})
                        .isOk();
    Q_ASSERT(ok);
    return db().lastInsertId();
  }
  // Returns -1 when the query yields no value, so a missing row differs from a zero.
  int count(const QString& sql, const QVariantList& args = {}) {
    auto v = db().scalar(sql, args);
    return v ? v->toInt() : -1;
  }

  std::unique_ptr<ScheduleView> makeView() {
    // db_ is read through the lambda, so the view uses whichever database init() opened last.
    auto view = std::make_unique<ScheduleView>([this] { return db_.get(); }, *paths_, [this] { return display_; },
                                               [] { return kNowScheduleview; });
    // Every opener records a line in opened_, and those that return a value return false.
    ScheduleView::Openers o;
    o.editTask = [this](qint64 id) {
      opened_ << QStringLiteral("task %1").arg(id);
      return false;
    };
    o.editOccurrence = [this](qint64 id, qint64 rowId, const QDateTime&, const QDateTime&) {
      opened_ << QStringLiteral("occurrence %1 %2").arg(id).arg(rowId);
      return false;
    };
    o.newTask = [this](const QDateTime& start, const QDateTime& end) {
      opened_ << QStringLiteral("new ") + start.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" ") +
                     end.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
      return false;
    };
    o.editContact = [this](qint64 key) {
      opened_ << QStringLiteral("contact %1").arg(key);
      return false;
    };
    o.openAddress = [this](const QString& address) { opened_ << address; };
    view->setOpeners(o);
    view->resize(1100, 700);
    // Loads the data before any test looks at the view.
    view->reloadSchedule(true);
    return view;
  }

  QStringList dayListTitles(ScheduleView& v) {
    QStringList out;
    for (int i = 0; i < v.dayList()->count(); ++i) out << v.dayList()->item(i)->text();
    return out;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    paths_ = std::make_unique<AppPaths>(dir_.path());
    // Every message box goes through this answerer, so no test blocks on a real dialog.
    MessageGateway::setAnswerer([this](const MessageRequest&) {
      return answers_.isEmpty() ? QMessageBox::Cancel : answers_.takeFirst();
    });
  }

  void init() {
    // A static counter gives each test its own database file in the shared directory.
    static int n = 0;
    auto r = db::Database::open(dir_.filePath(QStringLiteral("v%1.lcg").arg(++n)), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    QVERIFY(r.isOk());
    db_ = std::move(*r);
    QVERIFY(db::CreateSchema(*db_).isOk());
    // Resets options, answers, opened editors and message history, so nothing leaks between tests.
    display_ = {};
    answers_.clear();
    opened_.clear();
    MessageGateway::clearHistory();
  }

  void loadsTheMonthAndFollowsTheCalendar() {
    const qint64 t = task(S(u"写年终总结"));
    // One task on the fixed today and one in the next month, for the navigation checks.
    row(t, S(u"写年终总结"), "2026-12-13 09:00", "2026-12-13 11:00");
    const qint64 u = task(S(u"一月计划"));
    row(u, S(u"一月计划"), "2027-01-20 09:00", "2027-01-20 10:00");
    auto v = makeView();
    QCOMPARE(v->dateLabel()->text(), QStringLiteral("2026-12-13"));
    QCOMPARE(v->viewMode(), ScheduleView::ViewMode::Month);
    QVERIFY(dayListTitles(*v).contains(S(u"写年终总结")));
    // 冬至 on 21 December is a solar term, not a festival; 圣诞节 is.
    bool christmas = false;
    for (const PlannerItem& i : v->monthPlanner()->items()) christmas |= i.title == S(u"圣诞节");
    QVERIFY(christmas);

    // The nextMonth button moves the small calendar to month 1 of the next year.
    v->findChild<QToolButton*>(QStringLiteral("nextMonth"))->click();
    QCOMPARE(v->calendar()->displayedMonth(), 1);
    QVERIFY(v->dateLabel()->text().startsWith(QStringLiteral("2027-01")));
    bool january = false;
    for (const PlannerItem& i : v->monthPlanner()->items()) january |= i.title == S(u"一月计划");
    QVERIFY(january);
    // goToDate fills the day list with that day's entries and puts the time planner on the same
    // day.
    v->goToDate(QDate(2027, 1, 20));
    QCOMPARE(dayListTitles(*v), QStringList{S(u"一月计划")});
    QCOMPARE(v->timePlanner()->date(), QDate(2027, 1, 20));

    // The planner's own navigation keeps the small calendar on its day.
    v->monthPlanner()->setDate(QDate(2027, 1, 22));
    QCOMPARE(v->calendar()->selectedDate(), QDate(2027, 1, 22));
    QCOMPARE(v->dateLabel()->text(), QStringLiteral("2027-01-22"));

    // goToToday returns to the fixed now's date.
    v->goToToday();
    QCOMPARE(v->selectedDate(), kNowScheduleview.date());
  }

  void optionsDecideFestivalsAndContacts() {
    const qint64 key = contact(S(u"李四"));
    appointment(key, S(u"请联系:李四"), "2026-12-15 00:00");
    // With festivals off, the contact appointment still shows; the second half reverses both
    // options.
    display_.options.festivals = false;
    auto v = makeView();
    QStringList titles;
    for (const PlannerItem& i : v->monthPlanner()->items()) titles << i.title;
    QVERIFY(!titles.contains(S(u"圣诞节")));
    QVERIFY(titles.contains(S(u"请联系:李四")));
    display_.options.festivals = true;
    display_.options.contacts = false;
    // reloadSchedule reads display_ again through the callback.
    v->reloadSchedule(true);
    titles.clear();
    for (const PlannerItem& i : v->monthPlanner()->items()) titles << i.title;
    QVERIFY(titles.contains(S(u"圣诞节")));
    QVERIFY(!titles.contains(S(u"请联系:李四")));
  }

  void popupMenuFollowsTheSelection() {
    const qint64 t = task(S(u"开会"));
    row(t, S(u"开会"), "2026-12-14 09:00", "2026-12-14 10:00");
    appointment(contact(S(u"王五")), S(u"请联系:王五"), "2026-12-14 00:00");
    auto v = makeView();
    QMenu* m = v->popupMenu();
    // One row per selection: what to select, which entries are enabled, whether priority and
    // completion are shown, and the mail entry's text, which changes for a contact.
    struct Case {
      QString select;  // empty: nothing
      bool edit, create, remove, mail, priorityShown;
      QString mailText;
    } cases[] = {{QString(), false, true, false, false, true, S(u"通过邮件发送")},
                 {S(u"请联系:王五"), true, false, true, true, false, S(u"给此人发邮件")},
                 {S(u"开会"), true, true, true, true, true, S(u"通过邮件发送")}};
    // With nothing selected, only a new task is allowed. A contact entry allows edit, delete and
    // mail but no new task, and hides priority and completion. A task allows everything.
    for (const Case& c : cases) {
      if (c.select.isEmpty())
        v->currentPlanner()->selectItem(std::nullopt);
      else
        QVERIFY(v->selectEntry(c.select));
      // preparePopupMenu sets enabled and visible states from the current selection before the
      // checks.
      v->preparePopupMenu();
      QCOMPARE(entry(m, S(u"编辑"))->isEnabled(), c.edit);
      QCOMPARE(entry(m, S(u"新建任务"))->isEnabled(), c.create);
      QCOMPARE(entry(m, S(u"从日历表中删除"))->isEnabled(), c.remove);
      QAction* mail = entry(m, c.mailText);
      QVERIFY(mail);
      QCOMPARE(mail->isEnabled(), c.mail);
      QCOMPARE(entry(m, S(u"优先级"))->isVisible(), c.priorityShown);
      QCOMPARE(entry(m, S(u"完成"))->isVisible(), c.priorityShown);
    }
    // The mail of a task carries subject, goal and remarks.
    QVERIFY(v->selectEntry(S(u"开会")));
    // The mail goes to the address opener as a mailto with no recipient and a subject.
    v->mailSelected();
    QVERIFY(opened_.last().startsWith(QStringLiteral("mailto:?subject=")));
  }

  void repeatingTaskQuestionsTakeEachAnswer() {
    const qint64 t = task(S(u"晨跑"), 1);
    // r1, the earlier occurrence, is the one selectEntry picks.
    const qint64 r1 = row(t, S(u"晨跑"), "2026-12-14 07:00", "2026-12-14 08:00", 1);
    row(t, S(u"晨跑"), "2026-12-15 07:00", "2026-12-15 08:00", 1);
    auto v = makeView();

    // Opening: Yes the series, No this occurrence, Cancel nothing.
    QVERIFY(v->selectEntry(S(u"晨跑")));
    answers_ = {QMessageBox::Yes};
    v->editSelected();
    answers_ = {QMessageBox::No};
    v->editSelected();
    // Each edit takes one scripted answer, and Cancel opens nothing, so opened_ ends with two
    // lines.
    answers_ = {QMessageBox::Cancel};
    v->editSelected();
    QCOMPARE(opened_, (QStringList{QStringLiteral("task %1").arg(t), QStringLiteral("occurrence %1 %2").arg(t).arg(r1)}));
    // history keeps every message, and only the first question's text is checked here.
    QCOMPARE(MessageGateway::history().first().text, S(velora::schedule::kOpenSeriesQuestion));

    // Progress: No changes only this row, which leaves the series.
    answers_ = {QMessageBox::No};
    // 50 is written to this row's rwjindw only; its isgroup drops to 0 and the task's progress
    // stays 0.
    v->setSelectedProgress(50);
    QCOMPARE(count(QStringLiteral("select count(*) from rctable where rwjindw=50")), 1);
    QCOMPARE(count(QStringLiteral("select isgroup from rctable where id=?"), {r1}), 0);
    QCOMPARE(count(QStringLiteral("select progress from mytask where id=?"), {t}), 0);
    // Yes changes the task and every row.
    QVERIFY(v->selectEntry(S(u"晨跑")));
    answers_ = {QMessageBox::Yes};
    // tasksChanged should fire exactly once for the change to the whole series.
    QSignalSpy changed(v.get(), &ScheduleView::tasksChanged);
    v->setSelectedProgress(100);
    // Both rows get 100, including r1, which had left the series.
    QCOMPARE(count(QStringLiteral("select count(*) from rctable where rwjindw=100")), 2);
    QCOMPARE(count(QStringLiteral("select progress from mytask where id=?"), {t}), 100);
    QCOMPARE(changed.count(), 1);

    // Delete: Cancel keeps both, No removes the one, Yes the rest; the task stays.
    QVERIFY(v->selectEntry(S(u"晨跑")));
    answers_ = {QMessageBox::Cancel};
    v->deleteSelected();
    // Cancel keeps both rows.
    QCOMPARE(count(QStringLiteral("select count(*) from rctable")), 2);
    answers_ = {QMessageBox::No};
    // No deletes only the selected row, leaving one.
    v->deleteSelected();
    QCOMPARE(count(QStringLiteral("select count(*) from rctable")), 1);
    QVERIFY(v->selectEntry(S(u"晨跑")));
    answers_ = {QMessageBox::Yes};
    v->deleteSelected();
    // Yes removes the remaining row, while mytask keeps its single task.
    QCOMPARE(count(QStringLiteral("select count(*) from rctable")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from mytask")), 1);
  }

  void deleteWithNothingSelectedWarns() {
    auto v = makeView();
    v->currentPlanner()->selectItem(std::nullopt);
    v->deleteSelected();
    // Exactly one message, a warning, and no question.
    QCOMPARE(MessageGateway::history().size(), 1);
    QCOMPARE(MessageGateway::history().first().text, S(velora::schedule::kNothingSelectedToDelete));
    QCOMPARE(MessageGateway::history().first().icon, MsgIcon::Warning);
  }

  void contactEntriesOpenTheContactAndDeleteBySeries() {
    const qint64 key = contact(S(u"赵六"));
    appointment(key, S(u"请联系:赵六"), "2026-12-14 00:00");
    appointment(key, S(u"请联系:赵六"), "2026-12-21 00:00");
    auto v = makeView();
    QVERIFY(v->selectEntry(S(u"请联系:赵六")));
    // Editing a contact entry opens the contact editor with its key rather than a task editor.
    v->editSelected();
    QCOMPARE(opened_, QStringList{QStringLiteral("contact %1").arg(key)});
    answers_ = {QMessageBox::Yes};
    // Yes deletes every appointment with that contact key, both weeks included.
    v->deleteSelected();
    QCOMPARE(count(QStringLiteral("select count(*) from usertable")), 0);
  }

  void draggedOccurrenceLeavesItsSeries() {
    const qint64 t = task(S(u"周会"), 2);
    const qint64 r = row(t, S(u"周会"), "2026-12-14 09:00", "2026-12-14 10:00", 2);
    // An unrelated task on an earlier day than the new one makes the moved entry sort after it.
    row(task(S(u"午餐")), S(u"午餐"), "2026-12-15 12:00", "2026-12-15 13:00");
    // Its reminder, half an hour ahead, has fired (the view's clock stands before the new moment).
    QVERIFY(db().exec(QStringLiteral("update rctable set isalarm=1,alarmdate=?,gqwtx=1 where id=?"),
                      {DT("2026-12-14 08:30"), r}));
    auto v = makeView();
    QVERIFY(v->selectEntry(S(u"周会")));
    // The planner's selected key identifies the item to move.
    const qint64 key = *v->currentPlanner()->selectedItem();
    PlannerItem moved = *v->currentPlanner()->item(key);
    moved.start = DT("2026-12-16 09:00");
    moved.end = DT("2026-12-16 10:00");
    // The test updates the planner item and emits itemChanged itself, as a drag would; the view
    // then writes the new times to rctable.
    v->currentPlanner()->updateItem(moved);
    emit v->currentPlanner()->itemChanged(moved);
    auto start = db().scalar(QStringLiteral("select startdate from rctable where id=?"), {r});
    QVERIFY(start);
    // startsWith allows seconds in the stored text.
    QVERIFY(start->toString().startsWith(QStringLiteral("2026-12-16 09:00")));
    QCOMPARE(count(QStringLiteral("select isgroup from rctable where id=?"), {r}), 0);
    // The alarm keeps its 30-minute lead: 09:00 minus 30 minutes gives 08:30 on the new day.
    QCOMPARE(db().scalar(QStringLiteral("select alarmdate from rctable where id=?"), {r})->toString(),
             QStringLiteral("2026-12-16 08:30:00"));
    // gqwtx, set to 1 before, is reset to 0.
    QCOMPARE(count(QStringLiteral("select gqwtx from rctable where id=?"), {r}), 0);
    // The moved entry stays selected, though it now sorts after another.
    QVERIFY(v->selectedEntry());
    // The selection follows the row id, not the entry's position in the sorted list.
    QCOMPARE(v->selectedEntry()->info->rowId, r);
    QCOMPARE(v->selectedEntry()->start, DT("2026-12-16 09:00"));
  }

  void aLongTaskRunsOnThroughLaterMonths() {
    const qint64 t = task(S(u"半年计划"));
    // One row spans several months, so it must appear in each month the test visits.
    row(t, S(u"半年计划"), "2026-10-05 09:00", "2027-03-30 18:00");
    auto v = makeView();
    // Shown and exposed, so itemRect and cellRect work on real geometry.
    v->show();
    QVERIFY(QTest::qWaitForWindowExposed(v.get()));
    // Three days in successive later months, the last being the row's end day.
    for (const QDate& day : {QDate(2026, 12, 13), QDate(2027, 2, 15), QDate(2027, 3, 30)}) {
      v->goToDate(day);
      QVERIFY2(dayListTitles(*v).contains(S(u"半年计划")), qPrintable(day.toString(Qt::ISODate)));
      MonthPlanner* m = v->monthPlanner();
      std::optional<qint64> key;
      for (const PlannerItem& i : m->items())
        if (i.title == S(u"半年计划")) key = i.key;
      QVERIFY(key);
      // The bar comes in from the month before: it fills the first cell to its left edge.
      const QDate first = m->firstVisibleDate();
      const QRect bar = m->itemRect(*key, first);
      QVERIFY(!bar.isEmpty());
      // The bar's left edge equals the first visible cell's left edge, so it is drawn as
      // continuing from before.
      QCOMPARE(bar.left(), m->cellRect(first).left());
    }
  }

  void newTasksTakeThePickedRange() {
    auto v = makeView();
    // Three days picked in the month calendar: 09:00 on the first, 18:00 on the last.
    v->setViewMode(ScheduleView::ViewMode::Month);
    // The month range's end is exclusive. A drag from the 15th to the 18th at 00:00 covers three
    // days, so the task runs from 09:00 on the 15th to 18:00 on the 17th.
    emit v->monthPlanner()->rangeDragged({DT("2026-12-15 00:00"), DT("2026-12-18 00:00"), true});
    // A range of the time grid keeps its times.
    v->setViewMode(ScheduleView::ViewMode::Week);
    // A time-grid range, with the third field false, passes its times through unchanged.
    emit v->timePlanner()->rangeDragged({DT("2026-12-15 14:00"), DT("2026-12-15 15:30"), false});
    // The toolbar uses the small calendar's moment for both.
    v->action(ScheduleView::Action::NewTask)->trigger();
    QCOMPARE(opened_, (QStringList{QStringLiteral("new 2026-12-15 09:00 2026-12-17 18:00"),
                                   QStringLiteral("new 2026-12-15 14:00 2026-12-15 15:30"),
                                   QStringLiteral("new 2026-12-13 10:00 2026-12-13 10:00")}));
  }

  void clickingADayNumberOpensThatDay() {
    auto v = makeView();
    emit v->monthPlanner()->dayNumberClicked(QDate(2026, 12, 24));
    // Clicking a day number switches to Day view on that date.
    QCOMPARE(v->viewMode(), ScheduleView::ViewMode::Day);
    QCOMPARE(v->selectedDate(), QDate(2026, 12, 24));
    QCOMPARE(v->timePlanner()->date(), QDate(2026, 12, 24));
  }

  void screenshot() {
    const QString shots = qEnvironmentVariable("VELORA_SHOTS");
    // Saves images only when VELORA_SHOTS names a directory; otherwise the test is skipped.
    if (shots.isEmpty()) QSKIP("VELORA_SHOTS not set");
    const qint64 t = task(S(u"项目评审"));
    row(t, S(u"项目评审"), "2026-12-14 09:00", "2026-12-14 11:30");
    const qint64 w = task(S(u"晨跑"), 1);
    for (const char* d : {"2026-12-14 07:00", "2026-12-15 07:00", "2026-12-16 07:00"}) {
      QDateTime s = DT(d);
      // Each occurrence ends an hour after its start; the end is turned back into text because
      // row() takes C strings.
      row(w, S(u"晨跑"), d, s.addSecs(3600).toString(QStringLiteral("yyyy-MM-dd HH:mm")).toLatin1().constData(), 1);
    }
    appointment(contact(S(u"李四")), S(u"请联系:李四"), "2026-12-17 00:00");
    auto v = makeView();
    v->show();
    QVERIFY(QTest::qWaitForWindowExposed(v.get()));
    // Creates the output directory if it does not exist yet.
    QDir().mkpath(shots);
    v->grab().save(shots + QStringLiteral("/schedule-month.png"));
    // Week, Day and MonthTime views are each saved after moving to a day that has entries.
    v->goToDate(QDate(2026, 12, 14));
    v->setViewMode(ScheduleView::ViewMode::Week);
    v->grab().save(shots + QStringLiteral("/schedule-week.png"));
    v->setViewMode(ScheduleView::ViewMode::Day);
    v->grab().save(shots + QStringLiteral("/schedule-day.png"));
    v->setViewMode(ScheduleView::ViewMode::MonthTime);
    v->grab().save(shots + QStringLiteral("/schedule-monthtime.png"));
  }
};

VELORA_QTEST_MAIN(ScheduleViewTest)
#include "scheduleview_test.moc"
