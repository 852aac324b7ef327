// The memos in the shell: the sticky note from F9 (one at a time, always on top, stored memos
// joining the memo view, also behind a locked main window), the 操作 menu's "删除" on the memo
// view, and a memo turned into a task through the real task editor.

#include "pagescheme_setup.h"
#include "webengine_asan.h"
#include "shell_fixture.h"
#include "memos/memoservice.h"
#include "ui/documents/documentsubsystem.h"
#include "ui/memos/memosubsystem.h"
#include "ui/memos/memotreemodel.h"
#include "ui/memos/memoview.h"
#include "ui/memos/stickynote.h"
#include "ui/shell/mainwindow.h"
#include "ui/tasks/taskeditor.h"
#include "ui/tasks/tasksubsystem.h"
#include "ui_test_runner.h"

#include <QAction>
#include <QTextEdit>
#include <QTreeView>
#include "test_text.h"

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {
// Exercises the memo subsystem inside a full shell with a logged-in user. The tests cover: F9 or
// the NewStickyNote action opening a single sticky note whose save stores a memo the memo view
// picks up; a note saved under the privacy lock; pending edits being written when the program
// exits; the main Delete action reaching the memo view; and a memo turned into a task only when
// the task editor saves. Each test builds its own Rig, whose constructor brings the shell up and
// whose destructor exits the program before dropping the subsystems. kMemoView is the view index
// handed to showView before memos->view() is read.
constexpr int kMemoView = 6;
}  // namespace

class MemoSubsystemTest : public QObject {
  Q_OBJECT

 private:
  // The memo subsystem takes the task and document subsystems by reference, so they are built
  // before it.
  struct Rig {
    ShellRig s;
    std::unique_ptr<TaskSubsystem> tasks;
    std::unique_ptr<DocumentSubsystem> documents;
    std::unique_ptr<MemoSubsystem> memos;
    // Stays false if installing the user fails; otherwise it is the result of start and login, and
    // every test checks it first.
    bool ok = false;
    Rig() {
      if (!InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret"))) return;
      s.make();
      tasks = std::make_unique<TaskSubsystem>(*s.controller, *s.platform);
      documents = std::make_unique<DocumentSubsystem>(*s.controller, *s.platform);
      memos = std::make_unique<MemoSubsystem>(*s.controller, *s.platform, *tasks, *documents);
      ok = s.controller->start() && s.loginAs(QStringLiteral("alice"), QStringLiteral("secret"));
    }
    // The program exits while all subsystems still exist; they are then reset in reverse order of
    // construction, so the memo subsystem never outlives the two it refers to.
    ~Rig() {
      s.controller->exitProgram();
      memos.reset();
      documents.reset();
      tasks.reset();
    }
    db::Database& db() { return s.controller->session()->db(); }
    qint64 count(const QString& sql, const db::Params& params = {}) { return db().scalar(sql, params)->toLongLong(); }
    // Some memo of the template's, in whichever group today's date puts it.
    static qint64 anyMemo(MemoView* view) {
      // Walks the top-level groups in order and returns the key of the first child in the first
      // non-empty group, or 0 when every group is empty.
      MemoTreeModel* m = view->model();
      for (int g = 0; g < m->rowCount(); ++g)
        if (m->rowCount(m->index(g, 0)) > 0) return m->index(0, 0, m->index(g, 0)).data(MemoTreeModel::KeyRole).toLongLong();
      return 0;
    }
    MemoView* showView() {
      s.controller->mainWindow()->showView(kMemoView);
      return memos->view();
    }
  };

 private slots:
  void f9OpensOneStickyNoteThatStoresAMemo() {
    Rig r;
    QVERIFY(r.ok);
    MemoView* view = r.showView();
    QVERIFY(view);
    // The count before F9, so the saved note can be shown to add exactly one memo to the view.
    const int before = view->model()->memoCount();
    QVERIFY(r.s.hotKeys().press(kHotKeyF9));
    StickyNote* note = r.memos->stickyNote();
    QVERIFY(note);
    QVERIFY(note->isVisible());
    QVERIFY(note->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(note->windowTitle(), S(u"新便笺"));
    r.s.controller->mainWindow()->action(MainAction::NewStickyNote)->trigger();
    QCOMPARE(r.memos->stickyNote(), note);  // the open one again

    // Spaces at both ends show that the stored nodetitle keeps the text untrimmed.
    note->memoBox()->setPlainText(QStringLiteral(" line one\nline two "));
    note->labelBox()->setText(S(u"便笺标签"));
    QVERIFY(note->save());
    // After the flush the subsystem holds no note, so a saved note does not stay open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!r.memos->stickyNote());
    // The newest memo is the one with the highest keyid.
    const qint64 key = r.count(QStringLiteral("select max(keyid) from usernote"));
    auto stored = r.db().query(QStringLiteral("select nodetitle, isjm, placenames from usernote where keyid = ?"), {key});
    QCOMPARE(stored->first().text(QStringLiteral("nodetitle")), QStringLiteral(" line one\nline two "));  // as typed
    QCOMPARE(stored->first().text(QStringLiteral("isjm")), QStringLiteral("2"));
    // The label typed into the note becomes one link row for the new memo.
    QCOMPARE(r.count(QStringLiteral("select count(*) from notelinkplace where noteid = ?"), {key}), qint64(1));
    QCOMPARE(view->model()->memoCount(), before + 1);
    // First child of the first group: a memo created just now heads the tree.
    const QModelIndex first = view->model()->index(0, 0, view->model()->index(0, 0));
    QCOMPARE(first.data(MemoTreeModel::KeyRole).toLongLong(), key);
  }

  void aNoteWrittenWhileLockedIsStoredAndShownAfterUnlock() {
    Rig r;
    QVERIFY(r.ok);
    MemoView* view = r.showView();
    r.s.controller->mainWindow()->show();
    r.memos->showStickyNote();
    StickyNote* note = r.memos->stickyNote();
    r.s.controller->lockPrivacy();
    QVERIFY(r.s.controller->privacyLocked());
    (void)r.s.hotKeys().press(kHotKeyF9);  // only the privacy key acts while locked
    // The F9 press under the lock left the already open note in place.
    QCOMPARE(r.memos->stickyNote(), note);
    note->memoBox()->setPlainText(QStringLiteral("typed behind the lock"));
    note->labelBox()->setText(S(u"锁定时"));
    const qint64 before = r.count(QStringLiteral("select count(*) from usernote"));
    QVERIFY(note->save());
    // Saving is not held back by the lock; the row count rises at once.
    QCOMPARE(r.count(QStringLiteral("select count(*) from usernote")), before + 1);

    r.s.controller->showMainWindow();  // as the unlock does
    bool listed = false;
    // Once the main window is shown again, the new label is among the label menu's entries and the
    // memo heads the first group.
    for (QAction* a : view->labelMenu()->actions()) listed |= a->text() == S(u"锁定时");
    QVERIFY(listed);
    const QModelIndex first = view->model()->index(0, 0, view->model()->index(0, 0));
    QCOMPARE(first.data().toString(), QStringLiteral("typed behind the lock"));
  }

  void emptyNoteStoresNothing() {
    Rig r;
    QVERIFY(r.ok);
    r.memos->showStickyNote();
    // A Yes to the empty-memo question still stores nothing; save returns false and the note stays
    // open.
    r.s.answers.byText[S(memos::kEmptyMemoQuestion)] = QMessageBox::Yes;
    const qint64 before = r.count(QStringLiteral("select count(*) from usernote"));
    QVERIFY(!r.memos->stickyNote()->save());
    QVERIFY(r.memos->stickyNote()->isVisible());
    QCOMPARE(r.count(QStringLiteral("select count(*) from usernote")), before);
  }

  void whatIsTypedIsKeptWhenTheSessionCloses() {
    Rig r;
    QVERIFY(r.ok);
    MemoView* view = r.showView();
    const qint64 key = Rig::anyMemo(view);
    QVERIFY(view->selectMemo(key));
    view->memoBox()->setPlainText(QStringLiteral("edited before exit"));
    r.memos->showStickyNote();
    r.memos->stickyNote()->memoBox()->setPlainText(QStringLiteral("note before exit"));
    r.memos->stickyNote()->labelBox()->setText(S(u"从未有过的标签"));
    // The path is taken before exit, since the session's database is not read through the
    // controller afterwards.
    const QString path = r.db().path();
    // Exiting with both the memo view and a note edited asks the save-changes question, which the
    // fixture answers, and leaves the note closed or hidden.
    r.s.controller->exitProgram();
    QVERIFY(r.s.answers.texts().contains(S(memos::kSaveChangesQuestion)));
    QVERIFY(!r.memos->stickyNote() || !r.memos->stickyNote()->isVisible());

    // Reopened with the login password as key to read back what the exit wrote.
    auto db = db::Database::open(path, QByteArrayLiteral("secret"));
    QVERIFY2(db.isOk(), qPrintable(db.error()));
    QCOMPARE((*db)->scalar(QStringLiteral("select nodetitle from usernote where keyid = ?"), {key})->toString(),
             QStringLiteral("edited before exit"));
    QCOMPARE((*db)->scalar(QStringLiteral("select count(*) from usernote where nodetitle = ?"),
                           {QStringLiteral("note before exit")})
                 ->toLongLong(),
             qint64(1));
    // No question could be answered any more: an unknown label is left out, never made.
    QCOMPARE((*db)->scalar(QStringLiteral("select count(*) from noteplaces where placesname = ?"),
                           {S(u"从未有过的标签")})
                 ->toLongLong(),
             qint64(0));
  }

  void menuDeleteActsOnTheMemoView() {
    Rig r;
    QVERIFY(r.ok);
    MemoView* view = r.showView();
    const qint64 key = Rig::anyMemo(view);
    QVERIFY(key > 0);
    QVERIFY(view->selectMemo(key));
    // The main window's Delete action acts on the memo view's selection; the fixture answers its
    // question and the row goes.
    r.s.controller->mainWindow()->action(MainAction::Delete)->trigger();
    QVERIFY(r.s.answers.texts().contains(S(memos::kDeleteQuestion)));
    QCOMPARE(r.count(QStringLiteral("select count(*) from usernote where keyid = ?"), {key}), qint64(0));
  }

  void aMemoBecomesATaskOnlyWhenTheTaskIsStored() {
    Rig r;
    QVERIFY(r.ok);
    MemoView* view = r.showView();
    const qint64 key = Rig::anyMemo(view);
    QVERIFY(key > 0);
    QVERIFY(view->selectMemo(key));
    const QString text = view->memoBox()->toPlainText();

    // Closed unsaved: the memo stays.
    WhenModal<TaskEditor>([](TaskEditor* e) { e->reject(); });
    // The TaskEditor handler registered above acts on the editor this call shows; rejecting it
    // leaves the memo both in the tree and in usernote.
    view->convertToTask();
    QVERIFY(view->model()->indexOfKey(key).isValid());
    QCOMPARE(r.count(QStringLiteral("select count(*) from usernote where keyid = ?"), {key}), qint64(1));

    QString goal;
    WhenModal<TaskEditor>([&goal](TaskEditor* e) {
      // The goal is captured to check what the editor was prefilled with.
      goal = e->record().goal;
      e->findChild<QLineEdit*>(QStringLiteral("subject"))->setText(QStringLiteral("from a memo"));
      e->save();
    });
    view->convertToTask();
    QCOMPARE(goal, S(memos::kMemoTaskTitle));
    QVERIFY(!view->model()->indexOfKey(key).isValid());
    QCOMPARE(r.count(QStringLiteral("select count(*) from usernote where keyid = ?"), {key}), qint64(0));
    // The stored task carries the memo's text in remarck, so exactly one matching row exists.
    QCOMPARE(r.count(QStringLiteral("select count(*) from mytask where remarck = ?"), {text}), qint64(1));
  }
};

VELORA_QTEST_MAIN(MemoSubsystemTest)
#include "memosubsystem_test.moc"
