// "网页另存为...": a capture handed over by the entry opens the window; the article goes into the
// folder picked there; a changed address is fetched anew; the refusals say why and store nothing.

#include "pagescheme_setup.h"
#include "webengine_asan.h"
#include "shell_fixture.h"
#include "documents/documentservice.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/documentsubsystem.h"
#include "ui/documents/savepagewindow.h"
#include "ui_test_runner.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include "test_text.h"

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {


// Per-test setup: a logged-in shell and the document subsystem, with one folder at the root
// holding one article. start() must succeed before any other member is used.
struct RigSavepagewindow {
  ShellRig shell;
  std::unique_ptr<DocumentSubsystem> documents;
  // Folder and article ids made by start(); -1 until then.
  qint64 folder = -1;
  qint64 article = -1;

  bool start() {
    // Returns false if the login fails, and documents then stays null.
    if (!shell.startLoggedIn()) return false;
    documents = std::make_unique<DocumentSubsystem>(*shell.controller, *shell.platform);
    // Sets the fake capture platform's logged-in flag before any capture is offered.
    shell.platform->fakeCapture().setLoggedIn(true);
    docs::DocumentService& service = documents->host().documents();
    // Parent 0 is the root, the same parent childrenOf(0) reads; value() assumes the folder was
    // created.
    folder = service.newFolder(0, QStringLiteral("收藏")).value();
    docs::StoreRequest r;
    r.title = QStringLiteral("旧文");
    r.html = QStringLiteral("<p>x</p>");
    r.targetFolder = folder;
    // The stored article lets a test pick an article, not only a folder, as the save place.
    article = service.storeDocument(r).value().id;
    return true;
  }
  docs::DocumentService& service() { return documents->host().documents(); }
  // The one child of `parent` whose id is not in `before`; -1 unless exactly one.
  qint64 addedUnder(qint64 parent, const QList<docs::DocNode>& before) {
    QList<qint64> added;
    for (const docs::DocNode& n : childrenOf(parent)) {
      bool old = false;
      // Compares by id only, so a node whose fields changed still counts as old.
      for (const docs::DocNode& b : before) old = old || b.id == n.id;
      if (!old) added << n.id;
    }
    // No new id and several new ids both give -1, so a stray extra save fails the test.
    return added.size() == 1 ? added.first() : -1;
  }
  QList<docs::DocNode> childrenOf(qint64 parent) {
    // Loads the whole tree anew on each call, so it sees whatever was stored since. A parent with
    // no children gives an empty list.
    QList<docs::DocNode> out;
    const auto tree = service().loadTree();
    for (qint64 id : tree->children.value(parent)) out << *tree->node(id);
    return out;
  }
};

// Builds a page-kind capture; html is the raw bytes as captured.
CapturedPage Page(const QString& title, const QString& url, const QByteArray& html) {
  CapturedPage p;
  p.kind = CaptureKind::Page;
  p.title = title;
  p.url = url;
  p.html = html;
  return p;
}

}  // namespace

class SavePageWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void captureOpensTheWindowAndSavesIntoThePickedFolder() {
    RigSavepagewindow rig;
    QVERIFY(rig.start());
    // Spies on documentStored to check the arguments the host reports.
    QSignalSpy stored(&rig.documents->host(), &DocumentHost::documentStored);
    const CaptureOutcome offered =
        rig.documents->offerCapture(Page(QStringLiteral("网页"), QStringLiteral("http://example.org/a.html"),
                                         "<html><body><p>正文</p></body></html>"));
    QVERIFY(offered.ok);
    SavePageWindow* w = rig.documents->savePageWindow();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("网页另存为..."));
    QCOMPARE(w->titleBox()->text(), QStringLiteral("网页"));
    // The root of the folder tree is the first top-level item.
    QCOMPARE(w->tree()->topLevelItem(0)->text(0), QStringLiteral("资料"));
    // An article is picked as the place: the new one goes beside it, into its folder.
    w->chooseNode(rig.article);
    // Spaces around the title are trimmed before storing.
    w->titleBox()->setText(QStringLiteral("  改过的标题 "));
    w->saveButton()->click();
    // Delivers deferred deletes, so the window closed after saving is destroyed and
    // savePageWindow() no longer returns it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(rig.shell.answers.texts().contains(S(kCaptureSaved)));
    QVERIFY(!rig.documents->savePageWindow());  // closed
    const auto kids = rig.childrenOf(rig.folder);
    // The folder now holds the earlier article and the new one, with the new one last.
    QCOMPARE(kids.size(), 2);
    const docs::DocNode& added = kids.last();
    QCOMPARE(added.title, QStringLiteral("改过的标题"));
    QCOMPARE(added.kind, docs::NodeKind::Article);
    QVERIFY(rig.service().openDocument(added.id)->html.contains(QStringLiteral("正文")));
    // Arguments 0, 1 and 3 are checked: the new id, its folder, and a flag that is true here.
    // Argument 2 is not checked.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored[0][0].toLongLong(), added.id);
    QCOMPARE(stored[0][1].toLongLong(), rig.folder);
    QCOMPARE(stored[0][3].toBool(), true);
  }

  void aSecondCaptureDoesNotTakeTheFirstOnesWindow() {
    RigSavepagewindow rig;
    QVERIFY(rig.start());
    QVERIFY(rig.documents->offerCapture(Page(QStringLiteral("一"), QStringLiteral("http://example.org/1"), "<p>1</p>")).ok);
    QPointer<SavePageWindow> first = rig.documents->savePageWindow();
    QVERIFY(rig.documents->offerCapture(Page(QStringLiteral("二"), QStringLiteral("http://example.org/2"), "<p>2</p>")).ok);
    QPointer<SavePageWindow> second = rig.documents->savePageWindow();
    // QPointer becomes null if its window is deleted, so this also shows the first window survived
    // the second capture.
    QVERIFY(first && second && first != second);
    QVERIFY(first->isVisible());
    QCOMPARE(first->titleBox()->text(), QStringLiteral("一"));
    QCOMPARE(second->titleBox()->text(), QStringLiteral("二"));
  }

  void refusalsStoreNothing() {
    RigSavepagewindow rig;
    QVERIFY(rig.start());
    // Counts the root's children before the capture, to show no refusal adds one.
    const int before = rig.childrenOf(0).size();
    QVERIFY(rig.documents->offerCapture(Page(QStringLiteral("t"), QStringLiteral("http://example.org/"), "<p>a</p>")).ok);
    SavePageWindow* w = rig.documents->savePageWindow();
    struct Case {
      QString title;
      QString address;
      bool clearChoice;
      QString message;
    };
    // Each case breaks one input (a blank title, a blank address, or no place chosen) and expects
    // its own message.
    const QList<Case> cases = {
        {QStringLiteral("   "), QStringLiteral("http://example.org/"), false, S(docs::kEnterTitle)},
        {QStringLiteral("t"), QStringLiteral("  "), false, S(kCaptureNoAddress)},
        {QStringLiteral("t"), QStringLiteral("http://example.org/"), true, QStringLiteral("请选择保存路径！")},
    };
    for (const Case& c : cases) {
      rig.shell.answers.clear();
      w->titleBox()->setText(c.title);
      w->addressBox()->setText(c.address);
      // Clearing the current tree item leaves no save place chosen.
      if (c.clearChoice) w->tree()->setCurrentItem(nullptr);
      w->save();
      QCOMPARE(rig.shell.answers.texts(), QStringList{c.message});
      // Each refusal leaves the window open, so the next case reuses it.
      QVERIFY(w->isVisible());
    }
    QCOMPARE(rig.childrenOf(0).size(), before);
  }

  void changedAddressIsFetchedAnewAndAFailureLetsTheUserRetry() {
    RigSavepagewindow rig;
    QVERIFY(rig.start());
    FakeHttpClient& http = rig.shell.platform->fakeHttp();
    const auto before = rig.childrenOf(0);
    QVERIFY(rig.documents->offerCapture(Page(QStringLiteral("t"), QStringLiteral("http://example.org/a"), "<p>old</p>")).ok);
    SavePageWindow* w = rig.documents->savePageWindow();
    // The address differs from the captured one, so save fetches it anew instead of using the
    // captured html.
    w->addressBox()->setText(QStringLiteral("http://example.org/b"));
    w->save();
    // While the fetch runs, the button shows its busy text and is disabled, which blocks a second
    // save.
    QCOMPARE(w->saveButton()->text(), QStringLiteral("正在保存..."));
    QVERIFY(!w->saveButton()->isEnabled());
    // QTRY waits for the asynchronous request to reach the fake HTTP client.
    QTRY_COMPARE(http.requests.size(), 1);
    QCOMPARE(http.requests[0].url, QUrl(QStringLiteral("http://example.org/b")));
    // Fails request 0. The window then reports the download failure and restores the button so the
    // user can try again.
    QVERIFY(http.fail(0, QStringLiteral("no route")));
    QTRY_VERIFY(rig.shell.answers.texts().contains(S(kCaptureDownloadFailed)));
    QCOMPARE(w->saveButton()->text(), QStringLiteral("保存..."));
    QVERIFY(w->saveButton()->isEnabled());

    rig.shell.answers.clear();
    w->save();
    // The retry sends a second request, index 1, which is answered with the new page.
    QTRY_COMPARE(http.requests.size(), 2);
    QVERIFY(http.respond(1, "<html><body>new page</body></html>"));
    QTRY_VERIFY(rig.shell.answers.texts().contains(S(kCaptureSaved)));
    // The page goes to the root and is found by comparing with the root's children taken before.
    const qint64 added = rig.addedUnder(0, before);
    QVERIFY(added > 0);
    QVERIFY(rig.service().openDocument(added)->html.contains(QStringLiteral("new page")));
  }

  void textCaptureIsKeptAsItCame() {
    RigSavepagewindow rig;
    QVERIFY(rig.start());
    CapturedPage text;
    text.kind = CaptureKind::Text;
    text.title = QStringLiteral("摘录");
    text.url = QStringLiteral("http://example.org/");
    // The text is wrapped by WebCapture::WrapText and must come back unchanged, the emoji
    // included.
    text.html = WebCapture::WrapText(QStringLiteral("一段文字 😀"));
    const auto before = rig.childrenOf(0);
    QVERIFY(rig.documents->offerCapture(text).ok);
    SavePageWindow* w = rig.documents->savePageWindow();
    // For a text capture the address box is read-only, so save uses what came with the capture.
    QVERIFY(w->addressBox()->isReadOnly());
    w->save();
    QVERIFY(rig.shell.answers.texts().contains(S(kCaptureSaved)));
    const qint64 added = rig.addedUnder(0, before);
    QVERIFY(added > 0);
    QVERIFY(rig.service().openDocument(added)->html.contains(QStringLiteral("一段文字 😀")));

  }

  void refusedWithoutALoggedInUser() {
    ShellRig shell;
    QVERIFY(InstallUser(shell.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    // start() without a login leaves no logged-in user, so offerCapture refuses and opens no
    // window.
    shell.start();
    DocumentSubsystem documents(*shell.controller, *shell.platform);
    const CaptureOutcome refused =
        documents.offerCapture(Page(QStringLiteral("t"), QStringLiteral("http://example.org/"), "<p>a</p>"));
    QVERIFY(!refused.ok);
    QCOMPARE(refused.message, S(kCaptureNotLoggedIn));
    QVERIFY(!documents.savePageWindow());
  }
};

VELORA_QTEST_MAIN(SavePageWindowTest)
#include "savepagewindow_test.moc"
