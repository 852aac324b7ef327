// Captures kept as articles of the logged-in user: a page with its pictures, a selected text, and
// the refusals (nobody logged in, no title, picture names that are not bare file names).

#include "shell_fixture.h"
#include "documents/documentservice.h"
#include "text/gb18030.h"
#include "ui/shell/capturestore.h"
#include "ui_test_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {

// Top-level ids of the user's documents (a new user's database already holds a few).
QList<qint64> TopLevel(ShellRig& rig) {
  // A new service is built over the session database on each call, so the tree shows what the sink
  // has just written.
  docs::DocumentService service(rig.controller->session()->db(), rig.paths.root());
  const auto tree = service.loadTree();
  // Entry 0 of children is taken as the top-level list. QMap::value returns an empty list when
  // there is no entry. A failed load gives a lone -1, which never equals a real list.
  return tree.isOk() ? tree->children.value(0) : QList<qint64>{-1};
}

// The one top-level document added since `before`; -1 unless exactly one was.
qint64 Added(ShellRig& rig, const QList<qint64>& before) {
  // For example, if before is {1,2,3} and the tree now holds {1,2,3,9}, the result is 9. No new
  // id, or two of them, gives -1.
  QList<qint64> added;
  for (qint64 id : TopLevel(rig))
    if (!before.contains(id)) added << id;
  return added.size() == 1 ? added.first() : -1;
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class CaptureStoreTest : public QObject {
  Q_OBJECT

 private slots:
  // A page declared as GB2312 is saved with two supplied pictures and one remote image that is not
  // supplied. The export is then checked: the text is decoded, the remote link is kept, both
  // picture payloads are stored, and the sink's temporary folder is gone.
  void pageWithPicturesBecomesAnArticle() {
    ShellRig rig;
    QVERIFY(rig.startLoggedIn());
    const CaptureSink sink = DocumentCaptureSink(*rig.controller);
    CapturedPage page;
    page.kind = CaptureKind::Page;
    page.title = QStringLiteral("网页：成功之道");
    page.url = QStringLiteral("http://example.org/a.html");
    // The body text is encoded with toGb18030 to match the declared charset. Finding it after a
    // UTF-8 read of the export shows that the sink decoded it.
    page.html = "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=gb2312\"></head><body>" +
                toGb18030(QStringLiteral("中文正文")) +
                "<img src=\"a.png\"><img src='a_1.png'><img src=\"http://example.org/left-out.png\"></body></html>";
    // Both payloads start with the PNG signature but differ in length and filler, so each exported
    // file can be matched to its source by content.
    const QByteArray first = QByteArray("\x89PNG", 4) + QByteArray(500, 'a');
    const QByteArray second = QByteArray("\x89PNG", 4) + QByteArray(700, 'b');
    // Both pictures came from files named a.png on the web. Their distinct local names are what
    // the img src attributes refer to.
    page.pictures = {{QStringLiteral("a.png"), QUrl(QStringLiteral("http://example.org/x/a.png")), first},
                     {QStringLiteral("a_1.png"), QUrl(QStringLiteral("http://example.org/y/a.png")), second}};

    const QList<qint64> before = TopLevel(rig);
    // The sink is a callable. It reports success and a message in its outcome rather than failing
    // outright.
    const CaptureOutcome outcome = sink(page);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    QCOMPARE(outcome.message, QStringLiteral("保存成功。"));

    docs::DocumentService service(rig.controller->session()->db(), rig.paths.root());
    const auto tree = service.loadTree();
    QVERIFY(tree.isOk());
    const qint64 id = Added(rig, before);
    QVERIFY(id > 0);
    const docs::DocNode* node = tree->node(id);
    QVERIFY(node);
    QCOMPARE(node->kind, docs::NodeKind::Article);
    QCOMPARE(node->title, page.title);
    // Only the two pictures carried in page.pictures are stored; the third img is left as a link.
    QCOMPARE(service.pictureCount(node->id).valueOr(-1), 2);

    QTemporaryDir out;
    const auto exported = service.exportDocument(node->id, out.path());
    QVERIFY2(exported.isOk(), qPrintable(exported.error()));
    const QString html = QString::fromUtf8(ReadFile(*exported));
    QVERIFY(html.contains(QStringLiteral("中文正文")));
    QVERIFY(html.contains(QStringLiteral("http://example.org/left-out.png")));
    // The picture folder sits beside the exported file, named after its complete base name plus
    // .files.
    const QString pictures = QFileInfo(*exported).completeBaseName() + QStringLiteral(".files/");
    const QStringList files = QDir(out.filePath(pictures)).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    QList<QByteArray> bytes;
    for (const QString& f : files) bytes << ReadFile(out.filePath(pictures + f));
    QVERIFY(bytes.contains(first));
    QVERIFY(bytes.contains(second));
    // The private folder the pictures passed through is gone.
    QVERIFY(QDir(rig.paths.tempDir()).entryList({QStringLiteral("capture-*")}, QDir::Dirs).isEmpty());
  }

  // A captured page names files of this computer: none is taken, and the links are dropped.
  void localFilesNamedByACapturedPageAreNotTaken() {
    ShellRig rig;
    QVERIFY(rig.startLoggedIn());
    QTemporaryDir own;
    const QString mine = own.filePath(QStringLiteral("mine.png"));
    {
      QFile f(mine);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray("\x89PNG", 4) + QByteArray(300, 'm'));
    }
    CapturedPage page;
    page.kind = CaptureKind::Page;
    page.title = QStringLiteral("hostile");
    page.url = QStringLiteral("http://example.org/h.html");
    page.html = "<html><body background=\"" + mine.toUtf8() + "\"><img src=\"a.png\"><img src=\"" + mine.toUtf8() +
                "\"><img src=\"file://" + mine.toUtf8() + "\"><img src=\"../../../../../../../.." + mine.toUtf8() +
                "\"><img src=\"/proc/self/environ\"><p style=\"background:url(" + mine.toUtf8() + ")\">t</p></body></html>";
    page.pictures = {{QStringLiteral("a.png"), QUrl(QStringLiteral("http://example.org/a.png")),
                      QByteArray("\x89PNG", 4) + QByteArray(100, 'a')}};
    const QList<qint64> before = TopLevel(rig);
    const CaptureOutcome outcome = DocumentCaptureSink(*rig.controller)(page);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    const qint64 id = Added(rig, before);
    QVERIFY(id > 0);
    docs::DocumentService service(rig.controller->session()->db(), rig.paths.root());
    // Exactly one picture is stored, so nothing was read from the local file system.
    QCOMPARE(service.pictureCount(id).valueOr(-1), 1);
    QTemporaryDir out;
    const auto exported = service.exportDocument(id, out.path());
    QVERIFY(exported.isOk());
    const QString html = QString::fromUtf8(ReadFile(*exported));
    // Neither the local file name nor the system path may survive anywhere in the exported HTML.
    QVERIFY2(!html.contains(QStringLiteral("mine.png")) && !html.contains(QStringLiteral("environ")), qPrintable(html));
    QCOMPARE(QDir(out.filePath(QStringLiteral("hostile.files"))).entryList(QDir::Files),
             QStringList{QStringLiteral("a.png")});
  }

  // A text capture wrapped by WrapText is stored as an article. Its HTML keeps the text, including
  // an emoji outside the Basic Multilingual Plane.
  void selectedTextBecomesAnArticle() {
    ShellRig rig;
    QVERIFY(rig.startLoggedIn());
    CapturedPage page;
    page.kind = CaptureKind::Text;
    page.title = QStringLiteral("摘录");
    page.url = QStringLiteral("http://example.org/");
    page.html = WebCapture::WrapText(QStringLiteral("选中的文字 😀"));
    const QList<qint64> before = TopLevel(rig);
    const CaptureOutcome outcome = DocumentCaptureSink(*rig.controller)(page);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    const qint64 id = Added(rig, before);
    QVERIFY(id > 0);
    docs::DocumentService service(rig.controller->session()->db(), rig.paths.root());
    const auto opened = service.openDocument(id);
    QVERIFY(opened.isOk());
    QCOMPARE(opened->title, QStringLiteral("摘录"));
    QVERIFY(opened->html.contains(QStringLiteral("选中的文字 😀")));
  }

  // This test covers three refusals. First a controller that was never logged in. Then a title of
  // blanks, which adds nothing. Last, picture names that are paths: they are skipped, but the
  // article is still saved.
  void refusals() {
    ShellRig rig;
    // Only make is called and no login follows, so the sink has no session to write to.
    rig.make();
    const CaptureSink sink = DocumentCaptureSink(*rig.controller);
    CapturedPage page;
    page.title = QStringLiteral("t");
    page.html = WebCapture::WrapText(QStringLiteral("x"));
    QCOMPARE(sink(page).message, QStringLiteral("请先登陆Velora！"));

    // The unlogged controller is dropped before a logged-in one is started on the same rig.
    rig.controller.reset();
    QVERIFY(rig.startLoggedIn());
    const CaptureSink loggedIn = DocumentCaptureSink(*rig.controller);
    const QList<qint64> before = TopLevel(rig);
    page.title = QStringLiteral("   ");
    CaptureOutcome outcome = loggedIn(page);
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.message, QStringLiteral("请输入标题！"));
    // The top-level list is unchanged, so the refused capture added nothing.
    QCOMPARE(TopLevel(rig), before);

    // A picture whose name is a path is never written; the article is kept without it.
    page.title = QStringLiteral("t");
    page.pictures = {{QStringLiteral("../escaped.png"), QUrl(), QByteArray("x")},
                     {QStringLiteral("/tmp/escaped.png"), QUrl(), QByteArray("x")}};
    outcome = loggedIn(page);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    // The escaping names must not land in the temp folder or at the absolute path. The /tmp check
    // accepts an unrelated file already there, as long as it does not hold these bytes.
    QVERIFY(!QFileInfo::exists(QDir(rig.paths.tempDir()).filePath(QStringLiteral("escaped.png"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/escaped.png")) || ReadFile(QStringLiteral("/tmp/escaped.png")) != "x");
    QVERIFY(Added(rig, before) > 0);
  }
};

VELORA_QTEST_MAIN(CaptureStoreTest)
#include "capturestore_test.moc"
