// The documents in the program: an editor open on an article follows the view (deleted → closed
// without a question, renamed → new title), "新建文章" opens the new-article window, and closing
// the session offers to save a modified editor and closes every one. A hidden spare window made
// ahead is taken by the next open, looks like a new window, and goes with its session.

#include "shell_fixture.h"
#include "pagescheme_setup.h"
#include "webengine_asan.h"
#include "documents/documentservice.h"
#include "settings/settings.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/documentsubsystem.h"
#include "ui/documents/documentview.h"
#include "ui/documents/htmleditor.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/vendorlinks.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include "ui/documents/editsurface.h"
#include "ui_test_runner.h"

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
  DocumentHost& host() { return documents->host(); }

  // Opens the article and waits until the spare window made after it is ready.
  bool openAndAwaitSpare() {
    host().openDocument(article);
    HtmlEditor* e = editor(EditorName(article));
    if (!e || !QTest::qWaitFor([e] { return e->isLoaded(); }, 20000)) return false;
    return QTest::qWaitFor([this] { return host().hasSpare(); }, 20000);
  }
};

// A window made but never shown nor listed: the spare (or one being made).
HtmlEditor* HiddenEditor() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* e = qobject_cast<HtmlEditor*>(w); e && !e->isVisible() && e->windowName().isEmpty()) return e;
  return nullptr;
}

// What a window shows before it has a document: every control's text and state.
QStringList Look(HtmlEditor* e) {
  QStringList out{e->windowTitle(), QString::number(e->isVisible()), QString::number(e->isModified()),
                  QString::number(e->isLoaded())};
  for (QAction* a : e->findChildren<QAction*>())
    if (!a->objectName().isEmpty())
      out << QStringLiteral("%1 %2 %3 %4").arg(a->objectName()).arg(a->isEnabled()).arg(a->isChecked()).arg(a->isVisible());
  for (QLineEdit* l : e->findChildren<QLineEdit*>()) out << l->objectName() + u'=' + l->text();
  for (QComboBox* c : e->findChildren<QComboBox*>())
    out << QStringLiteral("%1=%2 %3 %4").arg(c->objectName(), c->currentText()).arg(c->currentIndex()).arg(c->isEnabled());
  for (QToolButton* b : e->findChildren<QToolButton*>())
    out << QStringLiteral("%1 %2 %3 %4").arg(b->objectName(), b->toolTip(), b->property("colour").toString()).arg(b->isEnabled());
  auto* tabs = e->findChild<QTabWidget*>(QStringLiteral("pages"));
  auto* attachments = e->findChild<QTreeWidget*>(QStringLiteral("attachments"));
  out << QString::number(tabs->currentIndex()) << QString::number(attachments->isVisibleTo(e))
      << QString::number(attachments->topLevelItemCount());
  return out;
}

QStringList WeatherCaptions(HtmlEditor* e) {
  QStringList captions;
  for (QAction* a : e->findChild<QToolButton*>(QStringLiteral("weatherMenu"))->menu()->actions()) captions << a->text();
  return captions;
}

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

  void theSpareWindowIsHiddenUnlistedAndLooksNew() {
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(!rig.host().hasSpare());  // nothing is made while the view is being shown
    QVERIFY(rig.openAndAwaitSpare());
    QTest::qWait(200);  // a stray toolbar update from the spare's empty page would land by now
    HtmlEditor* spare = HiddenEditor();
    QVERIFY(spare);
    QCOMPARE(rig.host().editorNames(), QStringList{EditorName(rig.article)});
    HtmlEditor fresh(rig.host());
    QCOMPARE(Look(spare), Look(&fresh));
  }

  // Showing the documents view has a window ready for the first open, with no editor opened yet.
  void showingTheViewPreparesASpare() {
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(QTest::qWaitFor([&] { return rig.host().hasSpare(); }, 20000));
    QVERIFY(rig.host().editorNames().isEmpty());
    rig.host().openDocument(rig.article);
    HtmlEditor* e = rig.editor(EditorName(rig.article));
    QVERIFY(e);
    QVERIFY(!rig.host().hasSpare());  // taken by the open
    QVERIFY(QTest::qWaitFor([e] { return e->isLoaded(); }, 20000));
  }

  // Each way a window is made takes the spare; the window then loads and works as a new one
  // would, and the next spare follows.
  void everyOpeningPathTakesTheSpare() {
    Rig rig;
    QVERIFY(rig.start());
    QVERIFY(rig.openAndAwaitSpare());
    docs::StoreRequest second;
    second.title = QStringLiteral("第二篇");
    second.html = QStringLiteral("<p>第二篇正文</p>");
    const qint64 secondId = rig.host().documents().storeDocument(second).value().id;
    QTemporaryDir pageDir;
    const QString page = pageDir.filePath(QStringLiteral("page.html"));
    {
      QFile f(page);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("<html><head><title>导入页</title></head><body><p>导入正文</p></body></html>");
    }
    const QString weather = rig.shell.paths.file(QStringLiteral("res/WeatherIcons"));
    QVERIFY(QDir().mkpath(weather));

    struct Case {
      const char* what;
      std::function<void()> open;
      QString name;
      QString title;
      QString text;
      bool modified;
    };
    const Case cases[] = {
        {"article", [&] { rig.host().openDocument(secondId); }, EditorName(secondId), QStringLiteral("第二篇"),
         QStringLiteral("第二篇正文"), false},
        {"new article", [&] { rig.documents->newArticle(); }, QString::fromUtf16(kNewEditorName), QString(), QString(),
         false},
        {"import", [&] { rig.host().importPage(page, 0); }, QString::fromUtf16(kImportEditorName),
         QStringLiteral("导入页"), QStringLiteral("导入正文"), true},
    };
    int icon = 0;
    for (const Case& c : cases) {
      QVERIFY2(QTest::qWaitFor([&] { return rig.host().hasSpare(); }, 20000), c.what);
      QPointer<HtmlEditor> spare = HiddenEditor();
      QVERIFY2(spare, c.what);
      // A weather icon added while the spare waits is in its menu once it is taken.
      const QString caption = QStringLiteral("晴%1").arg(++icon);
      QImage(4, 4, QImage::Format_RGB32).save(weather + u'/' + caption + QStringLiteral(".png"));
      c.open();
      QVERIFY2(!rig.host().hasSpare(), c.what);
      QCOMPARE(rig.editor(c.name), spare.data());
      QVERIFY2(spare->isVisible(), c.what);
      QVERIFY2(WeatherCaptions(spare).contains(caption), c.what);
      QVERIFY2(QTest::qWaitFor([&] { return spare->isLoaded(); }, 20000), c.what);
      QCOMPARE(spare->isModified(), c.modified);
      if (!c.title.isEmpty()) QCOMPARE(spare->findChild<QLineEdit*>(QStringLiteral("title"))->text(), c.title);
      if (!c.text.isEmpty()) QVERIFY2(spare->surface()->html().contains(c.text), c.what);
      // It edits and stores like any window.
      spare->surface()->insertHtml(QStringLiteral("<b>加上</b>"));
      spare->findChild<QLineEdit*>(QStringLiteral("title"))->setText(QStringLiteral("存下%1").arg(icon));
      QTRY_VERIFY(spare->surface()->html().contains(QStringLiteral("加上")));
      QVERIFY2(spare->store(HtmlEditor::Save), c.what);
      QVERIFY2(rig.host().documents().openDocument(spare->documentId()).value().html.contains(QStringLiteral("加上")),
               c.what);
    }
    QVERIFY(QTest::qWaitFor([&] { return rig.host().hasSpare(); }, 20000));
    for (const QString& name : rig.host().editorNames()) QVERIFY(rig.host().editor(name)->isVisible());
    QCOMPARE(rig.host().editorNames().size(), 4);
  }

  // Opens in quick succession, before any spare is ready, each get a window of their own.
  void opensWithoutASpareStillWork() {
    Rig rig;
    QVERIFY(rig.start());
    docs::StoreRequest second;
    second.title = QStringLiteral("第二篇");
    second.html = QStringLiteral("<p>第二篇正文</p>");
    const qint64 secondId = rig.host().documents().storeDocument(second).value().id;
    rig.host().openDocument(rig.article);
    QVERIFY(!rig.host().hasSpare());
    rig.host().openDocument(secondId);
    rig.documents->newArticle();
    HtmlEditor* first = rig.editor(EditorName(rig.article));
    HtmlEditor* other = rig.editor(EditorName(secondId));
    HtmlEditor* fresh = rig.editor(QString::fromUtf16(kNewEditorName));
    QVERIFY(first && other && fresh);
    QVERIFY(first != other && other != fresh && first != fresh);
    for (HtmlEditor* e : {first, other, fresh}) QVERIFY(QTest::qWaitFor([e] { return e->isLoaded(); }, 20000));
    QVERIFY(other->surface()->html().contains(QStringLiteral("第二篇正文")));
    QCOMPARE(other->windowTitle(), QStringLiteral("第二篇"));
    // Dropped while waiting, the spare is made again by the next open.
    QVERIFY(QTest::qWaitFor([&] { return rig.host().hasSpare(); }, 20000));
    rig.host().dropSpare();
    QVERIFY(!HiddenEditor());
    first->close();
    rig.host().openDocument(rig.article);
    HtmlEditor* again = rig.editor(EditorName(rig.article));
    QVERIFY(again && again->isVisible());
    QVERIFY(QTest::qWaitFor([again] { return again->isLoaded(); }, 20000));
    QVERIFY(QTest::qWaitFor([&] { return rig.host().hasSpare(); }, 20000));
  }

  // The spare belongs to its session: closing the session or the subsystem deletes it, ready or
  // still being made.
  void theSpareGoesWithItsSession() {
    const std::pair<const char*, std::function<void(Rig&)>> ends[] = {
        {"session closed", [](Rig& rig) { rig.shell.controller->exitProgram(); }},
        {"subsystem gone", [](Rig& rig) { rig.documents.reset(); }},
    };
    for (const auto& [what, end] : ends) {
      for (bool ready : {true, false}) {
        Rig rig;
        QVERIFY(rig.start());
        if (ready) {
          QVERIFY2(rig.openAndAwaitSpare(), what);
        } else {
          rig.host().openDocument(rig.article);
          HtmlEditor* e = rig.editor(EditorName(rig.article));
          QVERIFY(QTest::qWaitFor([e] { return e->isLoaded(); }, 20000));
          QVERIFY2(QTest::qWaitFor([] { return HiddenEditor() != nullptr; }, 20000), what);
        }
        QPointer<HtmlEditor> spare = HiddenEditor();
        QVERIFY2(spare, what);
        end(rig);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(!spare, what);
        QVERIFY2(!HiddenEditor(), what);
        if (rig.documents) QVERIFY(!rig.documents->host().hasSpare());
        QTest::qWait(400);  // no spare is made after the end either
        QVERIFY2(!HiddenEditor(), what);
      }
    }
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

VELORA_QTEST_MAIN(DocumentSubsystemTest)
#include "documentsubsystem_test.moc"
