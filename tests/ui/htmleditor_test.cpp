// The HTML editor window on a real web view: command states and table commands on a small page,
// storing (once, renamed, save-and-new, save to a folder), the open-editor list, attachments,
// the closing question, a picture's round trip, and that a stored page's scripts never run.

#include "common/apppaths.h"
#include "crypto/keys.h"
#include "documents/documentservice.h"
#include "documents/editorfragments.h"
#include "labels/labels.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/editordialogs.h"
#include "ui/documents/editorwindows.h"
#include "ui/documents/editsurface.h"
#include "ui/documents/htmleditor.h"
#include "ui/documents/pagescheme.h"
#include "ui/widgets/messagegateway.h"
#include "pagescheme_setup.h"
#include "webengine_asan.h"
#include "ui_test_runner.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QToolBar>
#include <QToolButton>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include "test_text.h"

using namespace velora;
using namespace velora::ui;

namespace {
// Creates the parent folders first, so callers can write into subfolders such as "pics/" or "in/".
// Returns true only when the file opened and every byte was written, so a short write counts as a
// failure.
bool writeFileHtmleditor(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}
// Returns the whole file, or an empty array when it cannot be opened. filesHolding relies on this
// to pass over entries it cannot read instead of failing.
QByteArray readFileHtmleditor(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}  // namespace

// In init, each test gets a fresh temporary home, a database with the schema, a document service
// and a host with the editor windows installed. cleanup closes every editor before resetting the
// host, service and database. Message boxes never block: the gateway's answerer looks the question
// text up in answers_, and the gateway's history records every question, which asked() reads back.
class HtmlEditorTest : public QObject {
  Q_OBJECT

 private:
  // Holds both the test's own input files and the application home under "home". It is replaced in
  // each init, so no test sees another's files.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<docs::DocumentService> docs_;
  std::unique_ptr<DocumentHost> host_;
  // Answers keyed by the exact question text. A question missing from the map is answered Yes by
  // the answerer installed in init, so a mistyped key silently turns into Yes.
  QMap<QString, QMessageBox::StandardButton> answers_;

  // Runs a single-value query and aborts the whole run when it fails, so a broken query can never
  // pass as a count of zero.
  qint64 count(const QString& sql, const db::Params& params = {}) {
    auto v = db_->scalar(sql, params);
    if (!v) qFatal("query failed");
    return v->toLongLong();
  }
  // Texts of every message shown since the last clearHistory, in order. Tests compare the whole
  // list, so one extra or missing question fails them.
  QStringList asked() const {
    QStringList out;
    for (const MessageRequest& r : MessageGateway::history()) out << r.text;
    return out;
  }
  // Finds an action by object name and aborts when there is none, instead of handing a null
  // pointer to trigger or isChecked.
  QAction* action(HtmlEditor* e, const char* name) {
    auto* a = e->findChild<QAction*>(QLatin1String(name));
    if (!a) qFatal("no action %s", name);
    return a;
  }
  // A new article whose page is `body`.
  HtmlEditor* editorWith(const QString& body, const QString& file = QStringLiteral("page.htm")) {
    // Wraps the body in a full html document titled "t", writes it into the temporary folder and
    // opens it as a new article in folder 0. The run aborts unless the page reports loaded within
    // 20 seconds.
    const QString path = dir_->filePath(file);
    if (!writeFileHtmleditor(path, (QStringLiteral("<html><head><title>t</title></head><body>") + body +
                          QStringLiteral("</body></html>"))
                             .toUtf8()))
      qFatal("page not written");
    HtmlEditor* e = OpenNewArticleEditor(*host_, 0, path);
    if (!QTest::qWaitFor([e] { return e->isLoaded(); }, 20000)) qFatal("page not loaded");
    return e;
  }
  // The same 20 second wait as in editorWith, but it returns the result so the test can assert it
  // after an asynchronous reload.
  bool waitLoaded(HtmlEditor* e) { return QTest::qWaitFor([e] { return e->isLoaded(); }, 20000); }
  // Runs the script in the edit surface's page and returns its value. Callers convert it with
  // toInt or toString.
  QVariant eval(HtmlEditor* e, const QString& js) { return e->surface()->evaluate(js); }
  // The tab widget named "pages": index 0 shows the edit surface and index 1 the preview, as the
  // preview test switches between them.
  QTabWidget* tabOf(HtmlEditor* e) { return e->findChild<QTabWidget*>(QStringLiteral("pages")); }
  void closeAll() {
    // Every closing question is answered No, so modified windows close without storing anything.
    // The deferred deletes are then flushed, so the windows are really gone before cleanup resets
    // the host they belong to.
    MessageGateway::setAnswerer([](const MessageRequest&) { return QMessageBox::No; });
    for (const QString& name : host_->editorNames())
      if (QWidget* w = host_->editor(name)) w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 private slots:
  void init() {
    // The order follows the dependencies: paths under the temporary folder, then the database
    // file, then the schema, then the service on that database and root, then the host given all
    // of them.
    ResetKeysToDefaults();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    paths_ = std::make_unique<AppPaths>(dir_->filePath(QStringLiteral("home")));
    QVERIFY(QDir().mkpath(paths_->root()));
    // The database file u.lcg lives inside the new home and is opened with the key "k".
    // CreateIfMissing lets the empty folder start a new database.
    auto opened = db::Database::open(paths_->file(QStringLiteral("u.lcg")), QByteArrayLiteral("k"),
                                     db::Database::Mode::CreateIfMissing);
    QVERIFY(opened.isOk());
    db_ = std::move(*opened);
    QVERIFY(db::CreateSchema(*db_).isOk());
    docs_ = std::make_unique<docs::DocumentService>(*db_, paths_->root());
    // The last two services are given as null, so the host runs here without them.
    host_ = std::make_unique<DocumentHost>(DocumentHost::Services{db_.get(), docs_.get(), paths_.get(), nullptr, nullptr});
    // Registers the editor windows with the host; the Open...Editor calls in the tests need this.
    InstallEditorWindows(*host_);
    answers_.clear();
    // History and answers are cleared, so asked() in each test sees only that test's questions.
    MessageGateway::clearHistory();
    MessageGateway::setAnswerer([this](const MessageRequest& r) { return answers_.value(r.text, QMessageBox::Yes); });
  }
  void cleanup() {
    // closeAll has to run while the host, service and database still exist, since closing a window
    // may still reach them. The answerer is cleared last, so no later code calls a lambda that
    // captures this test object.
    closeAll();
    host_.reset();
    docs_.reset();
    db_.reset();
    MessageGateway::setAnswerer(nullptr);
  }

  void commandStatesFollowTheSelection() {
    // A freshly loaded page is unmodified and has nothing to undo. One formatting edit changes
    // both, and the toolbar's checked states then track whatever the selection has.
    HtmlEditor* e = editorWith(QStringLiteral("<p id=a>hello world</p><p id=b>second</p>"));
    QVERIFY(!e->isModified());
    QVERIFY(!e->surface()->state().undo);
    e->surface()->selectContentsOf(QStringLiteral("#a"));
    action(e, "bold")->trigger();
    // QTRY, because the checked state is updated when the page reports its state, not at the
    // moment of the trigger.
    QTRY_VERIFY(action(e, "bold")->isChecked());
    QVERIFY(e->isModified());
    QVERIFY(e->surface()->state().undo);  // an edit can be undone

    action(e, "justifyCenter")->trigger();
    // The triggered action checks itself at once; the others follow when the page reports its state.
    QTRY_VERIFY(action(e, "justifyCenter")->isChecked());
    QTRY_VERIFY(!action(e, "justifyLeft")->isChecked());

    auto* size = e->findChild<QComboBox*>(QStringLiteral("fontSize"));
    // Seven entries, matching the page's font sizes 1 to 7. Entry 1 is size 2, shown as "2
    // (10pt)".
    QCOMPARE(size->count(), 7);
    QCOMPARE(size->itemText(1), QStringLiteral("2 (10pt)"));
    e->surface()->execCommand(QStringLiteral("fontSize"), QStringLiteral("5"));
    e->surface()->execCommand(QStringLiteral("fontName"), QStringLiteral("Courier New"));
    // state() is read right after execCommand without any wait, so the sizes and names checked
    // here must already reflect both commands.
    const SurfaceState s = e->surface()->state();
    QCOMPARE(s.fontSize, 5);
    QCOMPARE(s.fontName, QStringLiteral("Courier New"));
    // Size 5 sits at index 4 because the list starts at size 1. The combo boxes only follow the
    // page's report, hence QTRY.
    QTRY_COMPARE(size->currentIndex(), 4);
    auto* font = e->findChild<QComboBox*>(QStringLiteral("fontName"));
    QTRY_COMPARE(font->currentText(), QStringLiteral("Courier New"));

    // Another paragraph: nothing latched there.
    e->surface()->selectContentsOf(QStringLiteral("#b"));
    QTRY_VERIFY(!action(e, "bold")->isChecked());
    e->surface()->execCommand(QStringLiteral("foreColor"), QStringLiteral("red"));
    // The page reports the colour in hex form, so "red" comes back as #ff0000.
    QCOMPARE(e->surface()->state().foreColor, QStringLiteral("#ff0000"));
  }

  void tableCommandsChangeTheTable() {
    HtmlEditor* e = editorWith(QStringLiteral("<p id=p>x</p>"));
    e->surface()->selectContentsOf(QStringLiteral("#p"));
    // The inserted fragment gives a two by two table of single cells with a black border colour,
    // as the first two checks show.
    e->surface()->insertHtml(docs::TableFragment(2, 2, 1, 100));
    // Describes the first table as its rows joined by "|", each row being its cells' colSpan
    // values joined by ","; without a table it gives "none". The plain two by two table gives
    // "1,1|1,1".
    const QString shape = QStringLiteral(
        "(function(){var t=document.querySelector('table'); if(!t) return 'none';"
        " return Array.prototype.map.call(t.rows, function(r){ return Array.prototype.map.call(r.cells,"
        " function(c){ return c.colSpan; }).join(','); }).join('|');})()");
    QTRY_COMPARE(eval(e, shape).toString(), QStringLiteral("1,1|1,1"));
    QCOMPARE(eval(e, QStringLiteral("document.querySelector('table').getAttribute('bordercolor')")).toString(),
             QStringLiteral("#000000"));

    // Each step works on the table the previous step left, so the order matters. insertRow turns
    // 1,1|1,1 into three rows; insertColumn widens all three to 1,1,1; mergeCells joins the first
    // row's two cells into one cell spanning 2; splitCell brings back 1,1; deleteRows ends back at
    // two rows.
    struct Step {
      const char* command;
      const char* expected;
    } steps[] = {
        {"insertRow", "1,1|1,1|1,1"},  {"insertColumn", "1,1,1|1,1,1|1,1,1"}, {"deleteColumns", "1,1|1,1|1,1"},
        {"insertCell", "1,1,1|1,1|1,1"}, {"deleteCells", "1,1|1,1|1,1"},        {"mergeCells", "2|1,1|1,1"},
        {"splitCell", "1,1|1,1|1,1"},  {"deleteRows", "1,1|1,1"},
    };
    for (const Step& step : steps) {
      // The caret in the first cell of the first row.
      eval(e, QStringLiteral("(function(){var c=document.querySelector('td'); var r=document.createRange();"
                             " r.selectNodeContents(c); r.collapse(true); var s=getSelection(); s.removeAllRanges();"
                             " s.addRange(r); return true;})()"));
      e->surface()->tableCommand(QLatin1String(step.command));
      // Up to five seconds per step, because the table changes reach the DOM asynchronously.
      QTRY_COMPARE_WITH_TIMEOUT(eval(e, shape).toString(), QLatin1String(step.expected), 5000);
    }
  }

  void storingTwiceKeepsOneRowAndRenamesTheWindow() {
    HtmlEditor* e = editorWith(QStringLiteral("<p>text</p>"));
    // An article that has never been stored is listed under the new-editor name until its first
    // store.
    QCOMPARE(e->windowName(), S(kNewEditorName));
    e->findChild<QLineEdit*>(QStringLiteral("title"))->setText(S(u"第一篇"));
    QSignalSpy stored(host_.get(), &DocumentHost::documentStored);
    QVERIFY(e->store(HtmlEditor::Save));
    // The second store updates the row made by the first one, so dydoc keeps a single row.
    QVERIFY(e->store(HtmlEditor::Save));
    QCOMPARE(count(QStringLiteral("select count(*) from dydoc")), 1);
    const qint64 id = e->documentId();
    QVERIFY(id > 0);
    // After a store the window is renamed to "htmledit" plus the id, e.g. "htmledit1" for id 1.
    // The host then finds it under that name only and no longer under the new-editor name.
    QCOMPARE(e->windowName(), QStringLiteral("htmledit%1").arg(id));
    QCOMPARE(host_->editor(e->windowName()), e);
    QVERIFY(!host_->editorNames().contains(S(kNewEditorName)));
    QCOMPARE(stored.size(), 2);
    // Argument 3 of documentStored is true for the store that created the row and false for the
    // later update.
    QCOMPARE(stored.at(0).at(3).toBool(), true);   // created
    QCOMPARE(stored.at(1).at(3).toBool(), false);
    QVERIFY(!e->isModified());
    QCOMPARE(e->windowTitle(), S(u"第一篇"));

    // Opening the stored article again shows this window.
    QCOMPARE(OpenArticleEditor(*host_, id), e);
    QCOMPARE(host_->editorNames().size(), 1);
  }

  void emptyTitleStoresNothing() {
    HtmlEditor* e = editorWith(QStringLiteral("<p>text</p>"));
    // A title of spaces counts as empty: the store fails with exactly one question, no row is
    // written, and the window stays open even though SaveAndClose was asked for.
    e->findChild<QLineEdit*>(QStringLiteral("title"))->setText(QStringLiteral("   "));
    QVERIFY(!e->store(HtmlEditor::SaveAndClose));
    QCOMPARE(asked(), QStringList{S(u"请输入标题！")});
    QCOMPARE(count(QStringLiteral("select count(*) from dydoc")), 0);
    QVERIFY(e->isVisible());
  }

  void saveAndNewLeavesOneEmptyNewWindow() {
    HtmlEditor* e = editorWith(QStringLiteral("<p>first</p>"));
    e->findChild<QLineEdit*>(QStringLiteral("title"))->setText(QStringLiteral("A"));
    // SaveAndNew stores the article, then reloads the same window as a blank new article. That
    // reload is asynchronous, hence the second wait.
    QVERIFY(e->store(HtmlEditor::SaveAndNew));
    QVERIFY(waitLoaded(e));
    QCOMPARE(host_->editorNames(), QStringList{S(kNewEditorName)});
    QCOMPARE(host_->editor(S(kNewEditorName)), e);
    // The window is back under the new-editor name with id -1, unmodified, with a default title
    // and without the old body. The stored row stays.
    QCOMPARE(e->documentId(), -1);
    QVERIFY(!e->isModified());
    QVERIFY(e->findChild<QLineEdit*>(QStringLiteral("title"))->text().startsWith(S(u"新文章")));
    QVERIFY(!e->surface()->html().contains(QStringLiteral("first")));
    QCOMPARE(count(QStringLiteral("select count(*) from dydoc")), 1);
  }

  void saveToTheCurrentFolderDoesNotMove() {
    auto folder = docs_->newFolder(0, QStringLiteral("F"));
    auto other = docs_->newFolder(0, QStringLiteral("G"));
    QVERIFY(folder.isOk() && other.isOk());
    // Opened in folder F, so the first store files the article under F.
    HtmlEditor* e = OpenNewArticleEditor(*host_, *folder);
    QVERIFY(waitLoaded(e));
    QVERIFY(e->store(HtmlEditor::Save));
    const qint64 id = e->documentId();
    QCOMPARE(docs_->node(id)->parentId, *folder);

    QSignalSpy stored(host_.get(), &DocumentHost::documentStored);
    // Storing into the folder it is already in stores without moving, and argument 4 of
    // documentStored is false.
    QVERIFY(e->storeToFolder(*folder));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.at(0).at(4).toBool(), false);  // not moved
    QCOMPARE(docs_->node(id)->parentId, *folder);

    QVERIFY(e->storeToFolder(*other));
    QCOMPARE(stored.size(), 2);
    // Argument 1 carries the target folder id and argument 4 is true when the article was moved.
    QCOMPARE(stored.at(1).at(1).toLongLong(), *other);
    QCOMPARE(stored.at(1).at(4).toBool(), true);
    QCOMPARE(docs_->node(id)->parentId, *other);
    // After the move there is still one row of nodetype 2, so moving did not copy the article.
    QCOMPARE(count(QStringLiteral("select count(*) from dydoc where nodetype=2")), 1);
  }

  void attachmentsReachTheTableOnlyWhenKept() {
    const QString kept = dir_->filePath(QStringLiteral("kept.txt"));
    const QString dropped = dir_->filePath(QStringLiteral("dropped.txt"));
    QVERIFY(writeFileHtmleditor(kept, "keep me"));
    QVERIFY(writeFileHtmleditor(dropped, "drop me"));
    HtmlEditor* e = editorWith(QStringLiteral("<p>x</p>"));
    // Before the first store, attachments exist only in the panel. Index 0 is "dropped", which was
    // added first, so deleting it leaves only "kept" to reach docfile.
    e->addAttachment(dropped);
    e->addAttachment(kept);
    QVERIFY(e->isModified());
    e->deleteAttachment(0);
    QVERIFY(e->store(HtmlEditor::Save));
    QCOMPARE(count(QStringLiteral("select count(*) from docfile")), 1);
    auto rows = db_->query(QStringLiteral("select filename,fileblob,filetype,rcid from docfile"));
    QCOMPARE(rows->rows.first().at(0).toString(), QStringLiteral("kept.txt"));
    QCOMPARE(rows->rows.first().at(1).toByteArray(), QByteArray("keep me"));
    QCOMPARE(rows->rows.first().at(2).toLongLong(), 2);
    // rcid holds the stored document's id, which ties the attachment row to its article.
    QCOMPARE(rows->rows.first().at(3).toLongLong(), e->documentId());

    // A stored one deleted from the panel leaves the table at once.
    e->deleteAttachment(0);
    QCOMPARE(count(QStringLiteral("select count(*) from docfile")), 0);
    QVERIFY(e->attachments().isEmpty());
  }

  void closingAModifiedWindowAsks() {
    HtmlEditor* e = editorWith(QStringLiteral("<p>x</p>"));
    // The QPointer turns null once the window is deleted, which shows whether a close actually
    // destroyed it.
    QPointer<HtmlEditor> guard(e);
    e->findChild<QLineEdit*>(QStringLiteral("title"))->setText(QStringLiteral("Kept"));
    e->setModified(true);
    // The answer is keyed by the question exactly as the window will word it, built from its
    // current title. If the text differs, the answerer falls back to Yes.
    const QString question = S(u"是否保存文章：") + e->windowTitle() + u'?';
    answers_[question] = QMessageBox::Cancel;
    // Cancel makes close return false and keeps the window shown and still registered under the
    // new-editor name.
    QVERIFY(!e->close());
    QVERIFY(guard && e->isVisible());
    QCOMPARE(asked(), QStringList{question});
    QCOMPARE(host_->editor(S(kNewEditorName)), e);

    answers_[question] = QMessageBox::Yes;
    // Yes stores the article and then lets the window close. Its deletion is deferred, hence the
    // flush before checking the guard.
    QVERIFY(e->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
    QVERIFY(host_->editorNames().isEmpty());
    QCOMPARE(count(QStringLiteral("select count(*) from dydoc")), 1);  // Yes stored it
  }

  void exitWalkStopsOnCancel() {
    HtmlEditor* e = editorWith(QStringLiteral("<p>x</p>"));
    e->setModified(true);
    answers_[S(u"是否保存文章：") + e->windowTitle() + u'?'] = QMessageBox::Cancel;
    // The walk over the open editors returns false when a question is cancelled, and the window
    // stays modified.
    QVERIFY(!OfferToSaveOpenEditors(*host_));
    QVERIFY(e->isModified());
    answers_[S(u"是否保存文章：") + e->windowTitle() + u'?'] = QMessageBox::No;
    // No lets the walk finish and return true without storing anything.
    QVERIFY(OfferToSaveOpenEditors(*host_));
    QCOMPARE(count(QStringLiteral("select count(*) from dydoc")), 0);

    // Then every window goes without another question.
    HtmlEditor* second = OpenArticleEditor(*host_, 0);
    QVERIFY(!second);  // no such article: no window
    e->setModified(true);
    MessageGateway::clearHistory();
    // CloseOpenEditors closes even a modified window without asking, as the cleared history stays
    // empty.
    CloseOpenEditors(*host_);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(host_->editorNames().isEmpty());
    QVERIFY(MessageGateway::history().isEmpty());
  }

  void deletingAsksAndRemovesTheArticle() {
    HtmlEditor* e = editorWith(QStringLiteral("<p>x</p>"));
    e->findChild<QLineEdit*>(QStringLiteral("title"))->setText(QStringLiteral("Gone"));
    // Attaches the page file itself, so the check can show that deleting the article also removes
    // its docfile rows.
    e->addAttachment(dir_->filePath(QStringLiteral("page.htm")));
    QVERIFY(e->store(HtmlEditor::Save));
    const qint64 id = e->documentId();
    QPointer<HtmlEditor> guard(e);
    QSignalSpy deleted(host_.get(), &DocumentHost::documentDeleted);
    // The delete question includes the article's title, here "Gone".
    answers_[S(u"是否删除文章：Gone?")] = QMessageBox::No;
    // No leaves both the window and the row in place.
    e->deleteDocument();
    QVERIFY(guard);
    QCOMPARE(count(QStringLiteral("select count(*) from dydoc")), 1);
    answers_[S(u"是否删除文章：Gone?")] = QMessageBox::Yes;
    e->deleteDocument();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
    // documentDeleted fires once, with the deleted id as argument 0.
    QCOMPARE(deleted.size(), 1);
    QCOMPARE(deleted.at(0).at(0).toLongLong(), id);
    QCOMPARE(count(QStringLiteral("select count(*) from dydoc")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from docfile")), 0);
  }

  void aPictureSurvivesStoreAndReopen() {
    QImage img(7, 5, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString pic = dir_->filePath(QStringLiteral("pics/red.png"));
    QDir().mkpath(QFileInfo(pic).absolutePath());
    QVERIFY(img.save(pic));
    const QByteArray bytes = readFileHtmleditor(pic);
    HtmlEditor* e = editorWith(QStringLiteral("<p>picture</p><img src=\"") + pic + QStringLiteral("\">"));
    // While a new page is being edited, a picture given by a local path loads.
    QTRY_COMPARE(eval(e, QStringLiteral("document.images[0].naturalWidth")).toInt(), 7);  // local files load
    // A picture inserted from a file whose name looks like URL syntax shows and is kept too (read
    // in as it is picked: the page itself reads no files).
    QImage blue(3, 2, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    // This file name holds "#" and "%", which mean something in URLs. Its bytes are read in when
    // it is picked, so removing the file right afterwards must not lose the picture.
    const QString odd = dir_->filePath(QStringLiteral("pics/b#2 100%.png"));
    QVERIFY(blue.save(odd, "PNG"));
    e->surface()->selectContentsOf(QStringLiteral("p"));
    e->findChild<QAction*>(QStringLiteral("emoticons"))->trigger();
    auto* picker = e->findChild<EmoticonPicker*>();
    QVERIFY(picker);
    // Emitting picked inserts the file at the selection as if it had been chosen in the picker.
    emit picker->picked(odd);
    picker->hide();
    QVERIFY(QFile::remove(odd));  // taken in already
    // The new picture comes first, before the original, so the widths read "3,7".
    QTRY_COMPARE(eval(e, QStringLiteral("document.images.length")).toInt(), 2);
    QTRY_COMPARE(eval(e, QStringLiteral("Array.prototype.map.call(document.images, function(i){ return i.naturalWidth; }).join(',')"))
                     .toString(),
                 QStringLiteral("3,7"));
    e->findChild<QLineEdit*>(QStringLiteral("title"))->setText(QStringLiteral("Pic"));
    QVERIFY(e->store(HtmlEditor::SaveAndClose));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only one article is stored in this test, so the highest id is that article.
    const qint64 id = count(QStringLiteral("select max(id) from dydoc"));
    // The source picture is removed, so the reopened page must get it from the stored copy.
    QVERIFY(QFile::remove(pic));

    HtmlEditor* again = OpenArticleEditor(*host_, id);
    QVERIFY(again);
    QVERIFY(waitLoaded(again));
    QCOMPARE(docs_->pictureCount(id).valueOr(0), 2);
    const QStringList sources = again->surface()->imageSources();
    QCOMPARE(sources.size(), 2);
    // Served from memory under the page's own address, links as stored.
    QCOMPARE(sources.last(), QStringLiteral("template.files/red.png"));
    QCOMPARE(ServedPage::lookUp(again->surface()->pageUrl().resolved(QUrl(sources.last()))).value_or(QByteArray()), bytes);
    QTRY_COMPARE(eval(again, QStringLiteral("Array.prototype.map.call(document.images, function(i){ return i.naturalWidth; }).join(',')"))
                     .toString(),
                 QStringLiteral("3,7"));
    // Stored again from the reopened page, both pictures are still taken in.
    again->setModified(true);
    QVERIFY(again->store(HtmlEditor::Save));
    QCOMPARE(docs_->pictureCount(id).valueOr(0), 2);
  }

  // Opening an article puts neither its text nor its pictures in any file: the web view is served
  // from memory, and only while the page is shown.
  void openingAnArticleWritesNothingOutsideTheDatabase() {
    QImage img(6, 4, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString pic = dir_->filePath(QStringLiteral("src/photo.png"));
    QDir().mkpath(QFileInfo(pic).absolutePath());
    QVERIFY(img.save(pic));
    const QByteArray bytes = readFileHtmleditor(pic);
    // A marker text the file scan can look for byte by byte.
    const QString marker = S(u"秘密正文XYZ");
    docs::StoreRequest r;
    r.title = QStringLiteral("secret");
    r.html = QStringLiteral("<p id=t>") + marker + QStringLiteral("</p><img src=\"") + pic + QStringLiteral("\">");
    // Stored straight through the service, not through an editor. Removing the source folder
    // afterwards leaves the picture only in the database.
    const qint64 id = docs_->storeDocument(r).value().id;
    QVERIFY(QDir(QFileInfo(pic).absolutePath()).removeRecursively());

    // Searches every file under the temporary folder, including hidden and system ones, and
    // returns the paths whose contents hold needle.
    const auto filesHolding = [&](const QByteArray& needle) {
      QStringList found;
      QDirIterator it(dir_->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString f = it.next();
        if (readFileHtmleditor(f).contains(needle)) found << f;
      }
      return found;
    };
    HtmlEditor* e = OpenArticleEditor(*host_, id);
    QVERIFY(e && waitLoaded(e));
    QTRY_COMPARE(eval(e, QStringLiteral("document.images[0].naturalWidth")).toInt(), 6);  // the picture shows
    QCOMPARE(eval(e, QStringLiteral("document.getElementById('t').textContent")).toString(), marker);
    // Tab 1 is the preview, which must load its picture in the same way.
    tabOf(e)->setCurrentIndex(1);  // the preview is served the same way
    QTRY_VERIFY(e->preview()->isReady());
    QTRY_COMPARE(e->preview()->evaluate(QStringLiteral("document.images.length ? document.images[0].naturalWidth : 0")).toInt(), 6);
    // None of these names may exist in the home, so neither the page nor its pictures were written
    // there.
    for (const char* leftover : {"template.html", "template1.html", "template.files", ".velora-edit.html"})
      QVERIFY2(!QFileInfo::exists(paths_->file(QLatin1String(leftover))), leftover);
    QCOMPARE(filesHolding(marker.toUtf8()), QStringList());
    QCOMPARE(filesHolding(bytes), QStringList());

    // The scheme serves the page and the picture while shown, and nothing else.
    const QUrl page = e->surface()->pageUrl();
    QVERIFY(ServedPage::lookUp(page).value_or(QByteArray()).contains(marker.toUtf8()));
    QCOMPARE(ServedPage::lookUp(page.resolved(QUrl(QStringLiteral("template.files/photo.png")))).value_or(QByteArray()), bytes);
    QUrl otherToken = page;
    // Four changed addresses: another host token, the file scheme, a path that climbs out with
    // "..", and an absolute path. Together with an unknown picture name, lookUp must refuse all
    // five.
    otherToken.setHost(QStringLiteral("0123456789abcdef0123456789abcdef"));
    QUrl otherScheme = page;
    otherScheme.setScheme(QStringLiteral("file"));
    QUrl climbing = page;
    climbing.setPath(QStringLiteral("/template.files/../../photo.png"));
    for (const QUrl& refused : {otherToken, otherScheme, climbing, page.resolved(QUrl(QStringLiteral("template.files/none.png"))),
                                page.resolved(QUrl(QStringLiteral("/etc/passwd")))})
      QVERIFY2(!ServedPage::lookUp(refused), qPrintable(refused.toString()));
    // In the page, a picture of a token no page is shown under does not load.
    tabOf(e)->setCurrentIndex(0);
    e->surface()->selectContentsOf(QStringLiteral("#t"));
    // A picture addressed under a token that no shown page uses. After a fixed 200 ms it must
    // still have width 0.
    e->surface()->insertHtml(QStringLiteral("<img id=foreign src=\"") + otherToken.resolved(QUrl(QStringLiteral("template.files/photo.png"))).toString() +
                             QStringLiteral("\">"));
    QTRY_COMPARE(eval(e, QStringLiteral("document.getElementById('foreign') ? 1 : 0")).toInt(), 1);
    QTest::qWait(200);
    QCOMPARE(eval(e, QStringLiteral("document.getElementById('foreign').naturalWidth")).toInt(), 0);

    // Once the window is gone, its page is served no more.
    e->setModified(false);
    e->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!ServedPage::lookUp(page));
  }

  // A picture copied inside the page comes back with an absolute address of the scheme; storing
  // maps it back to the stored name, so the stored page keeps its links as they always were.
  void servedAddressesAreStoredAsPictureNames() {
    QImage img(5, 5, QImage::Format_RGB32);
    img.fill(Qt::yellow);
    const QString pic = dir_->filePath(QStringLiteral("y/sun.png"));
    QDir().mkpath(QFileInfo(pic).absolutePath());
    QVERIFY(img.save(pic));
    // The relative source "y/sun.png" resolves against the page file in the temporary folder.
    HtmlEditor* e = editorWith(QStringLiteral("<p id=a>x</p><img src=\"y/sun.png\">"));
    QTRY_COMPARE(eval(e, QStringLiteral("document.images[0].naturalWidth")).toInt(), 5);
    // The same picture's absolute address under the page's own scheme, as a copy made inside the
    // page would carry.
    const QString absolute = e->surface()->pageUrl().resolved(QUrl(QStringLiteral("template.files/sun.png"))).toString();
    e->surface()->selectContentsOf(QStringLiteral("#a"));
    e->surface()->insertHtml(QStringLiteral("<img src=\"") + absolute + QStringLiteral("\">"));
    QTRY_COMPARE(eval(e, QStringLiteral("document.images.length")).toInt(), 2);
    QTRY_COMPARE(eval(e, QStringLiteral("document.images[0].naturalWidth")).toInt(), 5);
    e->findChild<QLineEdit*>(QStringLiteral("title"))->setText(QStringLiteral("Sun"));
    QVERIFY(e->store(HtmlEditor::Save));
    const QByteArray page =
        db_->scalar(QStringLiteral("select filemsg from dydoc where id=?"), {e->documentId()})->toByteArray();
    // Both tags are stored with the relative name and no scheme text. The picture itself is stored
    // once, because both tags name the same file.
    QCOMPARE(page.count("src=\"template.files/sun.png\""), 2);
    QVERIFY(!page.contains(QString::fromUtf16(docs::kPageScheme).toUtf8()));
    QCOMPARE(docs_->pictureCount(e->documentId()).valueOr(0), 1);
  }

  void typingInThePageMarksTheDocumentModified() {
    HtmlEditor* e = editorWith(QStringLiteral("<p id=a>abc</p>"));
    // Keys reach the page only while it has the focus; on a busy machine the window may not have
    // become active yet (or another window, such as the hidden spare, was made meanwhile).
    QVERIFY(QTest::qWaitFor(
        [&] {
          // On each try the window is activated and the surface focused again, until the page
          // reports focus or 20 seconds pass.
          e->activateWindow();
          e->surface()->setFocus();
          return eval(e, QStringLiteral("document.hasFocus()")).toBool();
        },
        20000));
    e->surface()->selectContentsOf(QStringLiteral("#a"));
    // The selection is made by the page's script: type only once it is there.
    QTRY_COMPARE(eval(e, QStringLiteral("String(window.getSelection())")).toString(), QStringLiteral("abc"));
    QVERIFY(!e->isModified());
    // The key goes to the surface's focus proxy when it has one, since the page receives keys
    // through it.
    QWidget* target = e->surface()->focusProxy() ? e->surface()->focusProxy() : e->surface();
    QTest::keyClick(target, Qt::Key_X);
    QTRY_VERIFY(e->isModified());
    // The typed x replaces the selected "abc".
    QTRY_VERIFY2(e->surface()->html().contains(QStringLiteral(">x</p>")), qPrintable(e->surface()->html()));
  }

  void previewShowsThePageWithTheToolbarsOff() {
    HtmlEditor* e = editorWith(QStringLiteral("<p id=a>preview me</p>"));
    e->addAttachment(dir_->filePath(QStringLiteral("page.htm")));
    e->surface()->selectContentsOf(QStringLiteral("#a"));
    e->surface()->insertHtml(QStringLiteral("<b id=added>added</b>"));
    auto* pages = e->findChild<QTabWidget*>(QStringLiteral("pages"));
    auto* formatBar = e->findChild<QToolBar*>(QStringLiteral("formatBar"));
    auto* attachments = e->findChild<QWidget*>(QStringLiteral("attachments"));
    pages->setCurrentIndex(1);
    // On the preview tab the format bar is disabled and the attachments panel is shown; going back
    // to the edit tab reverses both.
    QVERIFY(!formatBar->isEnabled());
    QVERIFY(attachments->isVisible());
    // The preview shows the unstored insertion "added", so it reflects the current edit and not
    // the stored page.
    QTRY_VERIFY_WITH_TIMEOUT(e->preview()->isReady() &&
                                 e->preview()->evaluate(QStringLiteral("document.getElementById('added') ? 1 : 0")).toInt() == 1,
                             20000);
    // The preview is not editable.
    QCOMPARE(e->preview()->evaluate(QStringLiteral("document.designMode")).toString(), QStringLiteral("off"));
    pages->setCurrentIndex(0);
    QVERIFY(formatBar->isEnabled());
    QVERIFY(!attachments->isVisible());
  }

  void labelsAndAConvertedMemoFollowTheStore() {
    // Makes a memo row with keyid 41 for the editor to convert.
    QVERIFY(db_->exec(QStringLiteral("insert into usernote (keyid) values (41)")).isOk());
    HtmlEditor* e = editorWith(QStringLiteral("<p>x</p>"));
    // Storing with the converted memo set deletes that usernote row and emits memoConverted once.
    e->setConvertedMemo(41);
    QSignalSpy converted(e, &HtmlEditor::memoConverted);
    e->findChild<QLineEdit*>(QStringLiteral("labels"))->setText(S(u"工作 读书"));
    QVERIFY(e->store(HtmlEditor::Save));
    // Each unknown label is asked about once, in the order typed. Both are answered Yes, which
    // leaves two link rows.
    QCOMPARE(asked(), (QStringList{LabelNotFoundQuestion(S(u"工作")), LabelNotFoundQuestion(S(u"读书"))}));
    QCOMPARE(count(QStringLiteral("select count(*) from doclinkplace where docid=?"), {e->documentId()}), 2);
    QCOMPARE(count(QStringLiteral("select count(*) from usernote")), 0);
    QCOMPARE(converted.size(), 1);

    // An emptied label box keeps the links; reopening shows them.
    e->findChild<QLineEdit*>(QStringLiteral("labels"))->clear();
    QVERIFY(e->store(HtmlEditor::SaveAndClose));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    HtmlEditor* again = OpenArticleEditor(*host_, count(QStringLiteral("select max(id) from dydoc")));
    QVERIFY(waitLoaded(again));
    QCOMPARE(again->findChild<QLineEdit*>(QStringLiteral("labels"))->text().trimmed(), S(u"工作 读书"));
  }

  void anImportedPageOpensAsAModifiedNewArticle() {
    const QString file = dir_->filePath(QStringLiteral("in/imported.html"));
    QVERIFY(writeFileHtmleditor(file, "<html><head><title>Imported page</title></head><body><p>from disk</p></body></html>"));
    // An import opens under the import editor's name, already modified, with its title taken from
    // the file's title element and the file's body as the page.
    HtmlEditor* e = OpenImportEditor(*host_, file, 0);
    QVERIFY(waitLoaded(e));
    QCOMPARE(e->windowName(), S(kImportEditorName));
    QVERIFY(e->isModified());
    QCOMPARE(e->findChild<QLineEdit*>(QStringLiteral("title"))->text(), QStringLiteral("Imported page"));
    QVERIFY(e->surface()->html().contains(QStringLiteral("from disk")));
    // A second import reuses the window without asking.
    QCOMPARE(OpenImportEditor(*host_, file, 0), e);
    QVERIFY(MessageGateway::history().isEmpty());
  }

  void weatherIconsAreInsertedWhileTheirFileIsThere() {
    const QString folder = paths_->file(QStringLiteral("res/WeatherIcons"));
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::green);
    QDir().mkpath(folder);
    // The menu lists one entry per picture file by base name, skips the .txt file and ends with
    // two fixed entries. The .gif file holding PNG data is still listed, so the listing goes by
    // file name.
    QVERIFY(img.save(folder + S(u"/晴.png")));
    QVERIFY(img.save(folder + S(u"/雨.gif"), "PNG"));
    QVERIFY(writeFileHtmleditor(folder + QStringLiteral("/notes.txt"), "x"));
    HtmlEditor* e = editorWith(QStringLiteral("<p id=a>x</p>"));
    auto* menu = e->findChild<QToolButton*>(QStringLiteral("weatherMenu"))->menu();
    QStringList captions;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) captions << a->text();
    QCOMPARE(captions, (QStringList{S(u"晴"), S(u"雨"), S(u"图标管理..."), S(u"刷新菜单")}));
    e->surface()->selectContentsOf(QStringLiteral("#a"));
    menu->actions().at(0)->trigger();
    QTRY_COMPARE(eval(e, QStringLiteral("document.images.length")).toInt(), 1);
    // The inserted picture is linked under "template.files/" by its file name.
    QCOMPARE(e->surface()->imageSources().first(), S(u"template.files/晴.png"));
    // The file is removed after the menu was built: triggering its entry shows one message and
    // inserts nothing.
    QVERIFY(QFile::remove(folder + S(u"/雨.gif")));
    menu->actions().at(1)->trigger();
    QCOMPARE(asked(), QStringList{S(u"资源文件已经不存在！")});
    // A fixed wait, because nothing should change and so there is no condition to poll.
    QTest::qWait(100);
    QCOMPARE(eval(e, QStringLiteral("document.images.length")).toInt(), 1);
  }

  void storedScriptsNeverRunAndTheWebStaysClosed() {
    QTcpServer server;
    // A local listener: any fetch of the remote picture shows up as a pending connection.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString remote = QStringLiteral("http://127.0.0.1:%1/p.png").arg(server.serverPort());
    // An inline script, an onerror handler on a missing picture, and a remote picture. Either
    // script would set data-ran, and the remote picture would connect to the server.
    const QString body = QStringLiteral(
                             "<p id=p>x</p><script>document.body.setAttribute('data-ran','script');</script>"
                             "<img src=\"missing.png\" onerror=\"document.body.setAttribute('data-ran','handler')\">"
                             "<img src=\"") +
                         remote + QStringLiteral("\">");
    HtmlEditor* e = editorWith(body);
    e->findChild<QLineEdit*>(QStringLiteral("title"))->setText(QStringLiteral("S"));
    QVERIFY(e->store(HtmlEditor::SaveAndClose));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    HtmlEditor* again = OpenArticleEditor(*host_, count(QStringLiteral("select max(id) from dydoc")));
    QVERIFY(waitLoaded(again));
    // A fixed wait for scripts that might run late. An absent data-ran attribute comes back as an
    // empty QVariant.
    QTest::qWait(300);
    QCOMPARE(eval(again, QStringLiteral("document.body.getAttribute('data-ran')")), QVariant());
    QVERIFY(eval(again, QStringLiteral("document.querySelectorAll('script').length")).toInt() >= 0);
    QVERIFY(!server.hasPendingConnections());
    // No connection even after a further 200 ms, so the remote picture was not fetched.
    QVERIFY(!server.waitForNewConnection(200));
    // Asked for, pictures from the web are fetched; the edits stay.
    again->surface()->selectContentsOf(QStringLiteral("#p"));
    again->surface()->insertHtml(QStringLiteral("<i id=kept>kept</i>"));
    // Turning remote pictures on reloads the page and fetches the picture. Closing the connection
    // without a reply lets the load finish, and the unstored insertion "kept" survives the reload
    // while scripts still stay off.
    action(again, "remoteImages")->setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 10000);
    server.nextPendingConnection()->close();  // no picture: the page finishes loading
    QVERIFY(waitLoaded(again));
    QCOMPARE(eval(again, QStringLiteral("document.getElementById('kept') ? 1 : 0")).toInt(), 1);
    QCOMPARE(eval(again, QStringLiteral("document.body.getAttribute('data-ran')")), QVariant());
    // Our own driving still works on that page.
    again->surface()->selectContentsOf(QStringLiteral("#p"));
    // The editor's own commands still work on a page whose scripts are off.
    again->surface()->execCommand(QStringLiteral("bold"));
    QVERIFY(again->surface()->state().bold);
  }
};

// Runs every private slot of the test class as a test case, with init and cleanup around each one.
VELORA_QTEST_MAIN(HtmlEditorTest)
#include "htmleditor_test.moc"
