// A memo turned into an article through the real HTML editor: the window "add_htmlinputform" shows
// the memo's text under the title "新文章－从备忘录转入", modified; closing it unstored keeps the
// memo; storing deletes the memo and its node.

#include "shell_fixture.h"
#include "memos/memoservice.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/documentsubsystem.h"
#include "ui/documents/editsurface.h"
#include "ui/documents/htmleditor.h"
#include "ui/memos/memosubsystem.h"
#include "ui/memos/memotreemodel.h"
#include "ui/memos/memoview.h"
#include "ui/shell/mainwindow.h"
#include "ui/tasks/tasksubsystem.h"
#include "pagescheme_setup.h"
#include "webengine_asan.h"
#include "ui_test_runner.h"

#include <QLineEdit>
#include "test_text.h"

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {
}  // namespace

// Drives one memo through the real HTML editor twice: a conversion closed after a No to the save
// question, then one stored with HtmlEditor::Save. Each time the test converts the selected memo,
// looks up the editor registered under kImportEditorName and waits for it to finish loading before
// it checks anything. The evidence is the memo's row count in usernote and its node in the tree.
// The memo's row is still there after the unstored close and gone after the store, when a dydoc
// row with the editor's document id exists.
class MemoArticleTest : public QObject {
  Q_OBJECT
 private slots:
  void theMemoGoesOnlyWhenTheArticleIsStored() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    s.make();
    TaskSubsystem tasks(*s.controller, *s.platform);
    DocumentSubsystem documents(*s.controller, *s.platform);
    MemoSubsystem memos(*s.controller, *s.platform, tasks, documents);
    QVERIFY(s.controller->start());
    QVERIFY(s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    db::Database& db = s.controller->session()->db();
    memos::MemoService service(db);
    // The text holds angle brackets and a newline, so the editor's HTML can show both escaping and
    // a line break.
    const qint64 key = service.add(QStringLiteral("line <one>\nline two"), QString())->key;
    s.controller->mainWindow()->showView(6);
    MemoView* view = memos.view();
    // convertToArticle takes no key and acts on the selection, so the memo must be selected first.
    QVERIFY(view && view->selectMemo(key));
    auto memoRows = [&] {
      return db.scalar(QStringLiteral("select count(*) from usernote where keyid = ?"), {key})->toLongLong();
    };

    view->convertToArticle();
    auto* editor = qobject_cast<HtmlEditor*>(documents.host().editor(QString::fromUtf16(kImportEditorName)));
    QVERIFY(editor);
    // Loading is asynchronous; title and body are only read once isLoaded holds, waiting up to 20
    // seconds.
    QVERIFY(QTest::qWaitFor([editor] { return editor->isLoaded(); }, 20000));
    QCOMPARE(editor->windowTitle(), S(memos::kMemoArticleTitle));
    QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("title"))->text(), S(memos::kMemoArticleTitle));
    QVERIFY(editor->isModified());
    QVERIFY(editor->surface()->html().contains(QStringLiteral("line &lt;one&gt;<br>")));

    // Closed without storing: the memo stays.
    s.answers.byText[S(u"是否保存文章：") + S(memos::kMemoArticleTitle) + u'?'] = QMessageBox::No;
    editor->close();
    // Flushes pending deferred deletions so whatever the close scheduled for deletion is gone
    // before rows are counted and the editor is looked up again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(memoRows(), qint64(1));
    QVERIFY(view->model()->indexOfKey(key).isValid());
    view->convertToArticle();
    // Looked up again by name, since the earlier pointer belonged to the closed editor.
    editor = qobject_cast<HtmlEditor*>(documents.host().editor(QString::fromUtf16(kImportEditorName)));
    QVERIFY(editor);
    QVERIFY(QTest::qWaitFor([editor] { return editor->isLoaded(); }, 20000));
    // Storing, not converting, is what removes the memo row and its tree node.
    QVERIFY(editor->store(HtmlEditor::Save));
    QCOMPARE(memoRows(), qint64(0));
    QVERIFY(!view->model()->indexOfKey(key).isValid());
    QVERIFY(editor->documentId() > 0);
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from dydoc where id = ?"), {editor->documentId()})->toLongLong(),
             qint64(1));
    editor->close();
    s.controller->exitProgram();
  }
};

VELORA_QTEST_MAIN(MemoArticleTest)
#include "memoarticle_test.moc"
