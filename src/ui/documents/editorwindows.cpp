/*
 * Opens and reuses the HTML editor windows the host keeps by name, and fills the host's editor
 * callbacks with these functions. A window comes from the host's spare when one is ready or is
 * built on the spot, and once its page has loaded it asks the host to prepare the next spare.
 * Stored articles are named by a prefix plus their id, while new-article and import windows share
 * one fixed name each, so a repeated request reuses the open window. At session end, every named
 * editor is first asked to save, then closed without asking again.
 */
#include "ui/documents/editorwindows.h"

#include "common/apppaths.h"
#include "settings/settings.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/editordialogs.h"
#include "ui/documents/editsurface.h"
#include "ui/documents/htmleditor.h"

#include <QFileInfo>

namespace velora::ui {

namespace {

// After a window's page has loaded, so making the next one never competes with it.
constexpr int kSpareDelayMs = 300;

HtmlEditor* existing(DocumentHost& host, const QString& name) { return qobject_cast<HtmlEditor*>(host.editor(name)); }

// A new window: the spare when one is ready, else made now (a top-level window without owner).
HtmlEditor* newWindow(DocumentHost& host) {
  // The spare may be missing or not an editor; then it is deleted (deleting null does nothing) and
  // a fresh editor is made. A spare built earlier gets its menus refreshed.
  QWidget* spare = host.takeSpare();
  auto* e = qobject_cast<HtmlEditor*>(spare);
  if (e) {
    e->refreshMenus();
  } else {
    delete spare;
    e = new HtmlEditor(host);
  }
  DocumentHost* h = &host;
  // Single-shot, so only the window's first load schedules the next spare, 300 ms later.
  QObject::connect(e, &HtmlEditor::loaded, h, [h] { h->prepareSpare(kSpareDelayMs); }, Qt::SingleShotConnection);
  return e;
}

HtmlEditor* takeOrCreate(DocumentHost& host, const QString& name) {
  // An open window with this name is returned unchanged; the caller then loads into it.
  if (HtmlEditor* e = existing(host, name)) return e;
  HtmlEditor* e = newWindow(host);
  e->setWindowName(name);
  return e;
}

void present(QWidget* w) {
  w->show();
  w->raise();
  w->activateWindow();
}

}  // namespace

HtmlEditor* OpenArticleEditor(DocumentHost& host, qint64 id) {
  // The name is the prefix plus the id, e.g. prefix + "42". An article already open is only
  // brought to the front, not reloaded.
  const QString name = QString::fromUtf16(kStoredEditorPrefix) + QString::number(id);
  if (HtmlEditor* e = existing(host, name)) {
    present(e);
    return e;
  }
  HtmlEditor* e = newWindow(host);
  // If loading fails, the fresh window is deleted before it gets a name, and the caller receives
  // null.
  if (!e->loadDocument(id)) {
    delete e;
    return nullptr;
  }
  e->setWindowName(name);
  present(e);
  return e;
}

HtmlEditor* OpenNewArticleEditor(DocumentHost& host, qint64 targetFolder, const QString& templateFile) {
  HtmlEditor* e = takeOrCreate(host, QString::fromUtf16(kNewEditorName));
  e->loadNew(targetFolder, templateFile, false);
  present(e);
  return e;
}

void NewArticle(DocumentHost& host, qint64 targetFolder, QWidget* owner) {
  Settings* settings = host.settings();
  // Without settings, or with the template wizard off, the article opens with no template.
  if (!settings || !settings->get(cfg::ArticleTemplateWizard)) {
    OpenNewArticleEditor(host, targetFolder);
    return;
  }
  TemplateChooser chooser(host.paths().file(QStringLiteral("res/template/模板缩略图")),
                          host.paths().file(QStringLiteral("res/template/模板")), owner);
  // A rejected dialog or a Cancel choice opens nothing and leaves the setting as it was.
  if (chooser.exec() != QDialog::Accepted || chooser.choice() == TemplateChooser::Choice::Cancel) return;
  // Ticking "不再提示" turns the wizard off for later articles.
  settings->set(cfg::ArticleTemplateWizard, !chooser.dontAskAgain());
  // The setting is written only when the config file already exists. A failed save is just logged,
  // and the editor still opens.
  if (settings->fileExists())
    if (Status saved = settings->save(); !saved) qWarning("config.ini not written: %s", qPrintable(saved.error()));
  OpenNewArticleEditor(host, targetFolder,
                       chooser.choice() == TemplateChooser::Choice::UseSelected ? chooser.selectedPage() : QString());
}

HtmlEditor* OpenImportEditor(DocumentHost& host, const QString& htmlFile, qint64 targetFolder) {
  HtmlEditor* e = takeOrCreate(host, QString::fromUtf16(kImportEditorName));
  e->loadNew(targetFolder, htmlFile, true);
  present(e);
  return e;
}

HtmlEditor* OpenImportEditorWithPage(DocumentHost& host, const QString& html, qint64 targetFolder) {
  HtmlEditor* e = takeOrCreate(host, QString::fromUtf16(kImportEditorName));
  e->loadNewPage(targetFolder, html, true);
  present(e);
  return e;
}

void InstallEditorWindows(DocumentHost& host) {
  DocumentHost* h = &host;
  // Spares come only from here. Each is offered to the host once its surface reports ready, a
  // single time.
  host.makeSpare = [h]() -> QWidget* {
    auto* e = new HtmlEditor(*h);
    // Its first page also starts the page's renderer; until then the window is not offered, so
    // that load never ends into the document's.
    QObject::connect(e->surface(), &EditSurface::ready, h, [h, e] { h->spareReady(e); }, Qt::SingleShotConnection);
    e->prepareSurface();
    return e;
  };
  host.openDocument = [h](qint64 id) { OpenArticleEditor(*h, id); };
  host.newArticle = [h](qint64 folder) { NewArticle(*h, folder); };
  host.importPage = [h](const QString& file, qint64 folder) { OpenImportEditor(*h, file, folder); };
}

bool OfferToSaveOpenEditors(DocumentHost& host) {
  // Stops at the first editor that declines to save and returns false; with every editor agreeing,
  // or none open, returns true.
  for (const QString& name : host.editorNames()) {
    auto* e = qobject_cast<HtmlEditor*>(host.editor(name));
    if (e && !e->offerToSave()) return false;
  }
  return true;
}

void CloseOpenEditors(DocumentHost& host) {
  for (const QString& name : host.editorNames()) {
    if (auto* e = qobject_cast<HtmlEditor*>(host.editor(name))) {
      // The modified flag is cleared first so that closing does not ask about saving again.
      e->setModified(false);
      e->close();
    }
  }
}

}  // namespace velora::ui
