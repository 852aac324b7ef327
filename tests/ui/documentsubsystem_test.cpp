// The documents in the program: an editor open on an article follows the view (deleted → closed
// without a question, renamed → new title), "新建文章" opens the new-article window, and closing
// the session offers to save a modified editor and closes every one.

#include "shell_fixture.h"
#include "webengine_asan.h"
#include "documents/documentservice.h"
#include "settings/settings.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/documentsubsystem.h"
#include "ui/documents/documentview.h"
#include "ui/documents/htmleditor.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/vendorlinks.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {

QString EditorName(qint64 id) { return QString::fromUtf16(kStoredEditorPrefix) + QString::number(id); }

struct Rig {
  ShellRig shell;
  std::unique_ptr<DocumentSubsystem> documents;
  qint64 article = -1;

  bool start() {
    if (!shell.startLoggedIn()) return false;
    shell.controller->settings().set(cfg::ArticleTemplateWizard, false);
    documents = std::make_unique<DocumentSubsystem>(*shell.controller, *shell.platform);
    docs::StoreRequest r;
    r.title = QStringLiteral("一篇");
    r.html = QStringLiteral("<p>正文</p>");
    article = documents->host().documents().storeDocument(r).value().id;
    shell.controller->mainWindow()->showView(4);
    return documents->view() != nullptr;
  }
  HtmlEditor* editor(const QString& name) { return qobject_cast<HtmlEditor*>(documents->host().editor(name)); }
};

}  // namespace

class DocumentSubsystemTest : public QObject {
  Q_OBJECT

 private slots:
  void editorFollowsTheViewsDeleteAndRename() {
    Rig rig;
    QVERIFY(rig.start());
    rig.documents->host().openDocument(rig.article);
    HtmlEditor* editor = rig.editor(EditorName(rig.article));
    QVERIFY(editor);
    QPointer<HtmlEditor> watch(editor);

    emit rig.documents->view()->documentRenamed(rig.article, QStringLiteral("新名字"));
    QCOMPARE(editor->windowTitle(), QStringLiteral("新名字"));
    QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("title"))->text(), QStringLiteral("新名字"));

    editor->setModified(true);
    rig.shell.answers.clear();
    emit rig.documents->view()->documentsDeleted({rig.article});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!watch);
    QVERIFY(rig.shell.answers.texts().isEmpty());  // nothing to save into: no question
    QVERIFY(!rig.documents->host().editorNames().contains(EditorName(rig.article)));
  }

  void newArticleOpensTheNewArticleWindow() {
    Rig rig;
    QVERIFY(rig.start());
    rig.documents->newArticle();
    QVERIFY(rig.editor(QString::fromUtf16(kNewEditorName)));
  }

  // The views' vendor pages: off without an address; with one, the button opens it.
  void vendorPagesFollowTheirAddresses() {
    ShellRig shell;
    QVERIFY(InstallUser(shell.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    {
      Settings settings(shell.paths);
      settings.set(vendor::DownloadPage, QStringLiteral("https://example.org/downloads"));
      QVERIFY(settings.save().isOk());
    }
    shell.start();
    DocumentSubsystem documents(*shell.controller, *shell.platform);
    QVERIFY(shell.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    shell.controller->mainWindow()->showView(4);
    DocumentView* view = documents.view();
    QVERIFY(view);
    QVERIFY(!view->action(DocumentView::Action::News)->isEnabled());
    QVERIFY(!view->action(DocumentView::Action::Media)->isEnabled());
    QVERIFY(view->action(DocumentView::Action::Downloads)->isEnabled());
    view->action(DocumentView::Action::Downloads)->trigger();
    const auto& calls = shell.shell().calls;
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].routine, QStringLiteral("OpenInBrowser"));
    QCOMPARE(calls[0].argument, QStringLiteral("https://example.org/downloads"));
  }

  void closingTheSessionOffersToSaveAndClosesEditors() {
    Rig rig;
    QVERIFY(rig.start());
    rig.documents->host().openDocument(rig.article);
    QPointer<HtmlEditor> editor = rig.editor(EditorName(rig.article));
    QVERIFY(editor);
    editor->setModified(true);
    rig.shell.answers.clear();
    rig.shell.controller->exitProgram();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(rig.shell.answers.texts().contains(QStringLiteral("是否保存文章：一篇?")));
    QVERIFY(!editor);
    QVERIFY(rig.documents->host().editorNames().isEmpty());
    QVERIFY(!rig.documents->host().hasSession());
  }
};

QTEST_MAIN(DocumentSubsystemTest)
#include "documentsubsystem_test.moc"
