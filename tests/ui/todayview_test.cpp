// Success Today in the shell: the start view with the borrowed to-do panel, the five questions
// saved from the menu for today whatever day the calendar shows, the day list's rows and what a
// double-click opens, and the dream board.

#include "pagescheme_setup.h"
#include "webengine_asan.h"
#include "shell_fixture.h"

#include "documents/documentservice.h"
#include "labels/labels.h"
#include "today/todayservice.h"
#include "ui/documents/documentsubsystem.h"
#include "ui/documents/documentview.h"
#include "ui/schedule/schedulesubsystem.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/switchuserdialog.h"
#include "ui/tasks/tasksubsystem.h"
#include "ui/tasks/taskview.h"
#include "ui/today/todaysubsystem.h"
#include "ui/widgets/monthcalendar.h"
#include "ui_test_runner.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTreeView>
#include "test_text.h"

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {


// The shell with the subsystems the day page works with, logged in on the start view.
struct TodayRig {
  // Shell fixture that owns the paths, the controller and the recorded shell calls and message-box
  // answers; it is declared first so it outlives the subsystems plugged into it.
  ShellRig s;
  std::unique_ptr<TaskSubsystem> tasks;
  std::unique_ptr<ScheduleSubsystem> schedule;
  std::unique_ptr<DocumentSubsystem> documents;
  std::unique_ptr<TodaySubsystem> today;

  // Each step must succeed in order: the user is installed, `beforeStart` runs before the shell is
  // made so a test can write settings first, then the subsystems are built, the clock fixed, the
  // controller started and alice logged in. Returns false at the first failed step, and true only
  // when a day page view exists afterwards.
  bool start(const std::function<void()>& beforeStart = {}) {
    if (!InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret"))) return false;
    if (beforeStart) beforeStart();
    s.make();
    tasks = std::make_unique<TaskSubsystem>(*s.controller, *s.platform);
    // The schedule subsystem takes the task subsystem and the day page takes all three, so tasks
    // must be built before them.
    schedule = std::make_unique<ScheduleSubsystem>(*s.controller, *s.platform, *tasks);
    documents = std::make_unique<DocumentSubsystem>(*s.controller, *s.platform);
    today = std::make_unique<TodaySubsystem>(*s.controller, *s.platform, *tasks, *schedule, *documents);
    // A fixed clock at 9:00 on `kToday` makes "today" the same in every run; it is set before the
    // controller starts, so the first page load already uses it.
    today->setClock([] { return QDateTime(kToday, QTime(9, 0)); });
    if (!s.controller->start()) return false;
    if (!s.loginAs(QStringLiteral("alice"), QStringLiteral("secret"))) return false;
    s.controller->mainWindow()->resize(1200, 800);
    return today->view() != nullptr;
  }
  ~TodayRig() {
    // The subsystems go before the shell they are plugged into.
    today.reset();
    // Reverse of construction order, because the day page holds the other three and the schedule
    // holds the tasks.
    documents.reset();
    schedule.reset();
    tasks.reset();
  }
  TodayView* view() const { return today->view(); }
  // The current session's database, so after a user switch this is the new user's database, not
  // alice's.
  db::Database& db() { return s.controller->session()->db(); }
  // Reads the five-question page through fresh services on the session database, bypassing the
  // view, so a check sees what was actually written and not what the editor holds.
  Result<today::FiveQuestionsPage> storedPage(const QDate& day) {
    docs::DocumentService docs(db(), s.paths.root());
    today::TodayService service(db(), docs);
    return service.loadFiveQuestions(day);
  }
  // A failing statement only logs a warning; the test then fails at whichever later check depends
  // on the row.
  void exec(const QString& sql, const db::Params& params = {}) {
    const Status st = db().exec(sql, params);
    if (!st) qWarning() << st.error();
  }
};

// Whether a row of the model (at any depth) shows `text`.
bool ModelShows(const QAbstractItemModel* model, const QString& text, const QModelIndex& parent = {}) {
  // Depth-first over column 0 only, returning at the first match; an empty model gives false.
  for (int i = 0; i < model->rowCount(parent); ++i) {
    const QModelIndex index = model->index(i, 0, parent);
    if (index.data().toString() == text || ModelShows(model, text, index)) return true;
  }
  return false;
}

}  // namespace

class TodayViewTest : public QObject {
  Q_OBJECT

 private slots:
  void theStartViewIsTheDayPageWithTheToDoPanelBorrowed() {
    TodayRig r;
    QVERIFY(r.start());
    MainWindow* w = r.s.controller->mainWindow();
    // View 0 is the start view, which here is the day page.
    QCOMPARE(w->currentView(), 0);
    QVERIFY(w->action(MainAction::SaveFiveQuestions)->isVisible());
    QVERIFY(w->action(MainAction::SaveFiveQuestions)->isEnabled());
    QVERIFY(!w->importMenu()->menuAction()->isVisible());

    // The task view was made for its panel but not shown; the panel sits in the centre.
    QVERIFY(r.tasks->view());
    // The task view exists but lends its panel to the day page's to-do area.
    QVERIFY(r.tasks->view()->taskListPanelBorrowed());
    QVERIFY(r.view()->todoArea()->isAncestorOf(r.tasks->view()->taskListPanel()));
    // Back on the task view the panel returns; on the day page it is borrowed again.
    w->showView(2);
    QVERIFY(!r.tasks->view()->taskListPanelBorrowed());
    w->showView(0);
    QVERIFY(r.view()->todoArea()->isAncestorOf(r.tasks->view()->taskListPanel()));

    QCOMPARE(r.view()->dateLabel()->text(), kToday.toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(r.view()->pageDay(), kToday);
    // The template's answer text carries the numbering mark of the first question.
    QVERIFY(r.view()->editor()->toPlainText().contains(S(u"1、")));
    // The template's five sample pictures, one of them shown.
    QCOMPARE(r.view()->pictureCount(), 5);
    QVERIFY(r.view()->currentPicture() >= 0);
    // The shown picture's goal line is filled in from the template.
    QVERIFY(!r.view()->goalEdit()->text().isEmpty());
  }

  void toolbarButtonsFollowTheMainMenuAndTheVendorPages() {
    TodayRig r;
    QVERIFY(r.start([&r] {
      // Written before the shell is made, so the News button gets a page to open; no Downloads
      // page is set, so that button stays disabled.
      WriteIni(r.s.paths, QStringLiteral("VENDOR"), QStringLiteral("NewsPage"), QStringLiteral("http://news.example"));
    }));
    TodayView* v = r.view();
    MainWindow* w = r.s.controller->mainWindow();
    QVERIFY(v->action(TodayView::Action::News)->isEnabled());
    QVERIFY(!v->action(TodayView::Action::Downloads)->isEnabled());
    v->action(TodayView::Action::News)->trigger();
    // The shell fixture records each external open, so exactly one call with the configured
    // address is expected.
    QCOMPARE(r.s.shell().calls.size(), 1);
    QCOMPARE(r.s.shell().calls.first().argument, QStringLiteral("http://news.example"));
    // "新建任务" does what the menu item does; a button whose item has no handler stays disabled.
    QSignalSpy newTask(w->action(MainAction::NewTask), &QAction::triggered);
    // Registered before the trigger so the new-task dialog opened through the menu action is
    // rejected and the trigger returns.
    WhenModal<QDialog>([](QDialog* d) { d->reject(); });
    v->action(TodayView::Action::NewTask)->trigger();
    QCOMPARE(newTask.size(), 1);
    // The Safe button mirrors the menu item's enabled state, whatever that state is.
    QCOMPARE(v->action(TodayView::Action::Safe)->isEnabled(), w->action(MainAction::PasswordSafe)->isEnabled());
  }

  void theMenuSavesTodaysPageWhateverDayTheCalendarShows() {
    TodayRig r;
    QVERIFY(r.start());
    TodayView* v = r.view();
    MainWindow* w = r.s.controller->mainWindow();
    // One month back, so the calendar's day is no longer today.
    v->shiftMonths(-1);
    QVERIFY(v->shownDay() != kToday);
    v->editor()->setPlainText(S(u"今天完成了报告"));
    w->action(MainAction::SaveFiveQuestions)->trigger();
    // No message box was asked during the save.
    QVERIFY(r.s.answers.texts().isEmpty());
    auto page = r.storedPage(kToday);
    QVERIFY(page.isOk());
    QVERIFY(page->saved());
    QVERIFY(page->html.contains(S(u"今天完成了报告")));
    // The day the calendar shows got no page of its own.
    QVERIFY(!r.storedPage(v->shownDay())->saved());

    // The page button saves the same document again; one label link.
    v->editor()->setPlainText(S(u"第二次"));
    v->saveButton()->click();
    // Saving again updates the same `dydoc` row rather than adding a second document.
    QCOMPARE(r.db().scalar(QStringLiteral("select count(*) from dydoc where id=?"), {page->id})->toInt(), 1);
    auto labelled = ItemsWithLabel(r.db(), LabelSet::Documents, S(today::kFiveQuestionsLabel));
    // The page carries the five-questions label exactly once after two saves.
    QCOMPARE(labelled->count(page->id), 1);

    // The menu's hidden "到今天" brings the calendar back to today.
    w->action(MainAction::ToToday)->trigger();
    QCOMPARE(v->shownDay(), kToday);
    QCOMPARE(v->calendar()->selectedDate(), kToday);

    // Shown again later, the view reloads today's stored page.
    r.s.controller->mainWindow()->showView(2);
    r.s.controller->mainWindow()->showView(0);
    QVERIFY(v->editor()->toPlainText().contains(S(u"第二次")));
    QCOMPARE(v->pageId(), page->id);
  }

  void anOpenDocumentsViewShowsTheSavedPage() {
    TodayRig r;
    QVERIFY(r.start());
    MainWindow* w = r.s.controller->mainWindow();
    // Visiting view 4 creates the documents view, so it is open when the page is saved.
    w->showView(4);
    w->showView(0);
    QVERIFY(r.documents->view());
    const QString title = today::DayTitle(kToday);
    // The title is absent before the save and present after, so saving updates the open documents
    // tree.
    QVERIFY(!ModelShows(r.documents->view()->tree()->model(), title));
    r.view()->saveFiveQuestions();
    QVERIFY(ModelShows(r.documents->view()->tree()->model(), title));
  }

  void aUserSwitchLoadsTheOtherUsersDay() {
    TodayRig r;
    QVERIFY(r.start());
    // The goal line is left uncommitted, as if the user were still typing it.
    r.view()->goalEdit()->setText(S(u"alice的目标"));  // still being typed when the user switches
    r.view()->editor()->setPlainText(S(u"alice的答案"));
    QVERIFY(r.view()->saveFiveQuestions());
    QVERIFY(InstallUser(r.s.paths, QStringLiteral("bob"), QStringLiteral("bobpw")));
    // Fills in and submits bob's login in the switch dialog once it opens modally.
    WhenModal<SwitchUserDialog>([](SwitchUserDialog* d) {
      d->panel()->userBox()->setEditText(QStringLiteral("bob"));
      d->panel()->passwordBox()->setText(QStringLiteral("bobpw"));
      d->panel()->loginButton()->click();
    });
    r.s.controller->mainWindow()->action(MainAction::SwitchUser)->trigger();
    QCOMPARE(r.s.controller->session()->userName(), QStringLiteral("bob"));
    // Bob has no stored page for today, so the view shows an unsaved page with id 0.
    QCOMPARE(r.view()->pageId(), 0);
    QVERIFY(!r.view()->editor()->toPlainText().contains(S(u"alice的答案")));
    QCOMPARE(r.view()->pictureCount(), 5);
    QVERIFY(r.view()->goalEdit()->text() != S(u"alice的目标"));
    // `r.db()` now refers to bob's database, which must hold none of alice's goal text.
    QCOMPARE(r.db().scalar(QStringLiteral("select count(*) from sucdaypic where filename=?"), {S(u"alice的目标")})
                 ->toInt(),
             0);
    // Alice's goal line went into her own board before her database closed.
    auto alice = db::Database::open(r.s.paths.userDatabase(QStringLiteral("alice")), PasswordKey(QStringLiteral("secret")));
    QVERIFY(alice.isOk());
    QCOMPARE((*alice)->scalar(QStringLiteral("select count(*) from sucdaypic where filename=?"), {S(u"alice的目标")})
                 ->toInt(),
             1);
  }

  void aProtectedPageStaysClosedOnTheDayPage() {
    TodayRig r;
    QVERIFY(r.start());
    TodayView* v = r.view();
    v->editor()->setPlainText(S(u"私密"));
    QVERIFY(v->saveFiveQuestions());
    {
      // The scope closes the separate service before the view reloads the page.
      docs::DocumentService docs(r.db(), r.s.paths.root());
      QVERIFY(docs.setPassword(v->pageId(), QStringLiteral("pw"), QStringLiteral("pw")).isOk());
      QVERIFY(docs.lockAll().isOk());
    }
    // Reload from the database, which now finds the page protected.
    v->loadFiveQuestions(true);
    QVERIFY(v->pageLocked());
    QVERIFY(!v->editor()->toPlainText().contains(S(u"私密")));
    QVERIFY(v->editor()->isReadOnly());
    QVERIFY(!v->saveButton()->isEnabled());
    // The menu save on a locked page must leave the stored text alone; `bhdoc` is cleared directly
    // on the row so the stored page can be read back, and it still holds the text saved before the
    // lock.
    r.s.controller->mainWindow()->action(MainAction::SaveFiveQuestions)->trigger();
    QVERIFY(r.db().exec(QStringLiteral("update dydoc set bhdoc=0 where id=?"), {v->pageId()}).isOk());
    QVERIFY(r.storedPage(kToday)->html.contains(S(u"私密")));
  }

  void unsavedAnswersSurviveALookAtAnotherView() {
    TodayRig r;
    QVERIFY(r.start());
    TodayView* v = r.view();
    v->editor()->setFocus();
    // Typed through the cursor with focus, so the document is marked modified, as the next check
    // requires.
    v->editor()->textCursor().insertText(S(u"还没保存"));
    QVERIFY(v->editor()->document()->isModified());
    // A look at view 1 and back must not replace the unsaved answers with the stored page.
    r.s.controller->mainWindow()->showView(1);
    r.s.controller->mainWindow()->showView(0);
    QVERIFY(v->editor()->toPlainText().contains(S(u"还没保存")));
  }

  void dayListRowsAndWhatADoubleClickOpens() {
    TodayRig r;
    QVERIFY(r.start());
    // Only the test's own entries: the template's samples fill the days around its first day.
    r.exec(QStringLiteral("delete from rctable"));
    r.exec(QStringLiteral("delete from usertable"));
    r.exec(QStringLiteral("update userinfo set uisalart=0,jnrtx=0"));
    const QString row = QStringLiteral(
        "insert into rctable (groupid,rctitle,startdate,enddate,rwjindw,activelevel,isgroup) values (?,?,?,?,?,?,1)");
    const QDateTime nine(kToday, QTime(9, 0)), ten(kToday, QTime(10, 0));
    // The row with `rwjindw` 100 is expected struck through; the row with `activelevel` 2 is the
    // one that asks the series question when opened; the third falls on the next day.
    r.exec(row, {11, S(u"已完成"), nine, ten, 100, 0});
    r.exec(row, {22, S(u"每周例会"), nine, ten, 0, 2});
    r.exec(row, {33, S(u"明天"), nine.addDays(1), ten.addDays(1), 0, 0});
    TodayView* v = r.view();
    QList<qint64> opened;
    QList<qint64> occurrences;
    TodayView::Openers openers;
    // Both openers record the ids they were given and report false, so nothing is edited.
    openers.editTask = [&opened](qint64 id) {
      opened << id;
      return false;
    };
    openers.editOccurrence = [&occurrences](qint64 id, qint64, const QDateTime&, const QDateTime&) {
      occurrences << id;
      return false;
    };
    v->setOpeners(openers);
    v->goToToday();
    v->refreshDayList();  // as after the task editor saved
    // Tomorrow's row is left out, which leaves two rows for today.
    QCOMPARE(v->dayList()->count(), 2);
    QCOMPARE(v->dayList()->item(0)->text(), S(u"已完成"));
    // Item data at `Qt::UserRole + 4` carries the struck-through flag.
    QVERIFY(v->dayList()->item(0)->data(Qt::UserRole + 4).toBool());   // struck through
    QVERIFY(!v->dayList()->item(1)->data(Qt::UserRole + 4).toBool());

    // Not repeating: opened without a question.
    v->openEntry(0);
    QCOMPARE(opened, QList<qint64>{11});
    QVERIFY(r.s.answers.texts().isEmpty());
    // Repeating: Cancel opens nothing, No the occurrence, Yes the task.
    const QString question = QString::fromUtf16(schedule::kOpenSeriesQuestion);
    // Counts are cumulative over the loop: Cancel leaves 1 task and 0 occurrences, No adds an
    // occurrence (1, 1), Yes adds a task (2, 1).
    for (auto [answer, tasks, rows] : {std::tuple{QMessageBox::Cancel, 1, 0}, std::tuple{QMessageBox::No, 1, 1},
                                       std::tuple{QMessageBox::Yes, 2, 1}}) {
      r.s.answers.byText[question] = answer;
      v->openEntry(1);
      QCOMPARE(opened.size(), tasks);
      QCOMPARE(occurrences.size(), rows);
    }
    // The question came only for the repeating row, once per answer, so three times.
    QCOMPARE(r.s.answers.texts().count(question), 3);

    // A day without entries shows one empty row; the next day shows its own row.
    v->showDay(kToday.addDays(1));
    QCOMPARE(v->dayList()->count(), 1);
    QCOMPARE(v->dayList()->item(0)->text(), S(u"明天"));
    v->showDay(kToday.addDays(2));
    QCOMPARE(v->dayList()->count(), 1);
    // A day with no entries still lists one row, with empty text.
    QVERIFY(v->dayList()->item(0)->text().isEmpty());
    v->openEntry(0);  // nothing to open
    // Opening that empty row calls no opener, so the count stays at 2.
    QCOMPARE(opened.size(), 2);
  }

  void contactEntriesComeBeforeTasks() {
    TodayRig r;
    QVERIFY(r.start());
    r.exec(QStringLiteral("delete from rctable"));
    r.exec(QStringLiteral("delete from usertable"));
    r.exec(QStringLiteral("update userinfo set uisalart=0,jnrtx=0"));
    r.exec(QStringLiteral("insert into rctable (groupid,rctitle,startdate,enddate,isgroup) values (1,?,?,?,1)"),
           {S(u"早会"), QDateTime(kToday, QTime(7, 0)), QDateTime(kToday, QTime(8, 0))});
    // The contact's date takes the year 2000 with today's month and day, so only the month and day
    // match today; `jnrtx` is 1 for this row.
    r.exec(QStringLiteral("insert into userinfo (uname,ujhjnr,jnrtx,kzfield2,nodetype) values (?,?,1,'2',2)"),
           {S(u"老友"), kToday.toString(QStringLiteral("2000-MM-dd"))});
    TodayView* v = r.view();
    v->goToToday();
    v->refreshDayList();
    QCOMPARE(v->dayList()->count(), 2);
    // The contact's row, built from its `uname`, is listed before the 7:00 entry.
    QCOMPARE(v->dayList()->item(0)->text(), S(u"老友-婚纪念日"));
    QCOMPARE(v->dayList()->item(1)->text(), S(u"早会"));
  }

  void entriesWrittenWhileAnotherViewWasShownAppearOnReturn() {
    TodayRig r;
    QVERIFY(r.start());
    r.exec(QStringLiteral("delete from rctable"));
    TodayView* v = r.view();
    v->refreshDayList();
    // An empty day list still has row 0, whose text is empty.
    QVERIFY(v->dayList()->item(0)->text().isEmpty());
    r.s.controller->mainWindow()->showView(3);
    // Inserted while view 3 is shown, so only the return to the day page can bring it into the
    // list.
    r.exec(QStringLiteral("insert into rctable (groupid,rctitle,startdate,enddate,isgroup) values (1,?,?,?,0)"),
           {S(u"新约会"), QDateTime(kToday, QTime(15, 0)), QDateTime(kToday, QTime(16, 0))});
    r.s.controller->mainWindow()->showView(0);
    QCOMPARE(v->dayList()->item(0)->text(), S(u"新约会"));
  }

  void dreamBoardMovesAddsKeepsGoalsAndDeletes() {
    TodayRig r;
    QVERIFY(r.start());
    TodayView* v = r.view();
    // At index 0, going back leaves the index unchanged.
    v->showPicture(0);
    v->previousPicture();
    QCOMPARE(v->currentPicture(), 0);  // nothing before the first
    v->goalEdit()->setText(S(u"三年买房"));
    v->nextPicture();  // the goal line is stored when the picture changes
    QCOMPARE(v->currentPicture(), 1);
    v->previousPicture();
    QCOMPARE(v->goalEdit()->text(), S(u"三年买房"));
    // The test takes the lowest id as the first picture's row, whose `filename` column holds the
    // goal line.
    const qint64 first = r.db().scalar(QStringLiteral("select min(id) from sucdaypic"))->toLongLong();
    QCOMPARE(r.db().scalar(QStringLiteral("select filename from sucdaypic where id=?"), {first})->toString(),
             S(u"三年买房"));

    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString file = r.s.dir.filePath(QStringLiteral("梦想.PNG"));
    QVERIFY(image.save(file, "PNG"));
    // The chooser returns the saved PNG path at once, so no file dialog opens.
    v->setPictureChooser([file](QWidget*) { return file; });
    v->addPicture();
    // The added picture goes last and becomes current: 5 template pictures plus 1 gives 6, at
    // index 5, with the file name as its goal line.
    QCOMPARE(v->pictureCount(), 6);
    QCOMPARE(v->currentPicture(), 5);
    QCOMPARE(v->goalEdit()->text(), S(u"梦想.PNG"));
    QVERIFY(!v->pictureBox()->pixmap().isNull());
    v->nextPicture();
    QCOMPARE(v->currentPicture(), 5);  // nothing after the last

    // Deleting every picture leaves an empty board on which 删除 does nothing.
    while (v->pictureCount() > 0) v->removePicture();
    QCOMPARE(r.db().scalar(QStringLiteral("select count(*) from sucdaypic"))->toInt(), 0);
    QCOMPARE(v->currentPicture(), -1);
    QVERIFY(v->pictureBox()->pixmap().isNull());
    QVERIFY(!v->goalEdit()->isEnabled());
    // On the empty board removing and moving do nothing and ask no question, leaving index -1.
    v->removePicture();
    v->nextPicture();
    QCOMPARE(v->currentPicture(), -1);
    QVERIFY(r.s.answers.texts().isEmpty());
  }

  void aDoubleClickInTheBorrowedListGoesToTheTaskView() {
    TodayRig r;
    QVERIFY(r.start());
    TaskView* tasks = r.tasks->view();
    // The template provides pending tasks, so at least one id is available.
    const QList<qint64> pending = tasks->pendingTaskIds();
    QVERIFY(!pending.isEmpty());
    // Emitted directly, as a double-click in the borrowed list would; the shell must switch to
    // view 2, take the panel back and show the pending page.
    emit tasks->pendingTaskActivated(pending.first());
    QCOMPARE(r.s.controller->mainWindow()->currentView(), 2);
    QVERIFY(!tasks->taskListPanelBorrowed());
    QCOMPARE(tasks->currentPage(), int(TaskView::PendingPage));
  }
};

// Registers the class under its name with the shared runner instead of defining its own main.
VELORA_QTEST_MAIN(TodayViewTest)
#include "todayview_test.moc"
