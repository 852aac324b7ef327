/*
 * Wires the documents feature into the shell: a view creator, the new-document command, and
 * chained today/delete commands. It also follows the shell's session opening and closing.
 * openSession builds the per-session document service and hands it to the shared DocumentHost.
 * closeSession undoes this in order: drop the spare window, offer to save editors, close editors
 * and save-page windows, clear the view, empty the host, and only then destroy the service. The
 * view's delete and rename signals are forwarded to open editor windows, found by their registered
 * name. Each captured page gets its own save-page window, tracked by weak pointer.
 */
#include "ui/documents/documentsubsystem.h"

#include "accounts/session.h"
#include "documents/documentservice.h"
#include "platform/platform.h"
#include "platform/shell.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/documentview.h"
#include "ui/documents/editorwindows.h"
#include "ui/documents/htmleditor.h"
#include "ui/documents/savepagewindow.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellcontroller.h"
#include "ui/shell/viewtools.h"

#include <QLineEdit>

namespace velora::ui {

namespace {
// The documents view's slot in the main window. It is used both to register the creator and to
// test whether that view is current.
constexpr int kDocumentView = 4;
}

DocumentSubsystem::DocumentSubsystem(ShellController& shell, Platform& platform, QObject* parent)
    : QObject(parent), shell_(shell), platform_(platform) {
  host_ = std::make_unique<DocumentHost>(DocumentHost::Services{});
  InstallEditorWindows(*host_);
  if (shell_.session()) openSession();

  shell_.setViewCreator(kDocumentView, [this](QWidget* parent) { return createView(parent); });
  shell_.setCommand(ShellCommand::NewDocument, [this] { newArticle(); });
  auto current = [this] {
    return view_ && shell_.mainWindow() && shell_.mainWindow()->currentView() == kDocumentView;
  };
  // The handler registered before this one is captured and called whenever the documents view is
  // not current, so other views keep their own today and delete behaviour.
  for (ShellCommand command : {ShellCommand::ToToday, ShellCommand::DeleteInView}) {
    std::function<void()> previous = shell_.command(command);
    shell_.setCommand(command, [this, command, current, previous] {
      if (current()) {
        if (command == ShellCommand::ToToday)
          view_->goToToday();
        else
          view_->deleteSelection();
      } else if (previous) {
        previous();
      }
    });
  }

  connect(&shell_, &ShellController::sessionOpened, this, &DocumentSubsystem::openSession);
  connect(&shell_, &ShellController::sessionClosing, this, &DocumentSubsystem::closeSession);
}

// Deletes editors and save-page windows that still exist. Entries whose window is already gone
// come back null and are skipped.
DocumentSubsystem::~DocumentSubsystem() {
  closeSavePages();
  for (const QString& name : host_->editorNames())
    if (QWidget* w = host_->editor(name)) delete w;
}

DocumentView* DocumentSubsystem::view() const { return view_.data(); }
// Scans from the end, so the newest window still alive is returned.
SavePageWindow* DocumentSubsystem::savePageWindow() const {
  for (auto it = savePages_.rbegin(); it != savePages_.rend(); ++it)
    if (*it) return it->data();
  return nullptr;
}

void DocumentSubsystem::closeSavePages() {
  for (const QPointer<SavePageWindow>& w : std::as_const(savePages_))
    if (w) delete w.data();
  savePages_.clear();
}

void DocumentSubsystem::openSession() {
  Session* session = shell_.session();
  if (!session || !session->isOpen()) return;
  service_ = std::make_unique<docs::DocumentService>(session->db(), shell_.paths().root());
  // The host keeps raw pointers into the session and into service_. That is why closeSession
  // empties the host before resetting the service.
  host_->setServices({&session->db(), service_.get(), &shell_.paths(), &shell_.settings(), platform_.shell.get()});
  // A view kept from the previous user shows this user's tree, locked again.
  if (view_) view_->reload();
}

void DocumentSubsystem::closeSession() {
  // The next user never gets a window made for this one.
  host_->dropSpare();
  // The spare is dropped even when there is no session to close.
  if (!host_->hasSession()) return;
  // Unsaved articles are offered for saving while their database is still open; the windows go
  // with the session they belong to.
  OfferToSaveOpenEditors(*host_);
  for (const QString& name : host_->editorNames()) {
    if (QWidget* w = host_->editor(name)) {
      host_->unregisterEditor(name);
      delete w;
    }
  }
  closeSavePages();
  if (view_) view_->clearSession();
  host_->setServices({});
  service_.reset();
}

// Opens the session on demand and returns nullptr when there is still none.
QWidget* DocumentSubsystem::createView(QWidget* parent) {
  if (!host_->hasSession()) openSession();
  if (!host_->hasSession()) return nullptr;
  auto* view = new DocumentView(*host_, {}, parent);
  FollowShellTools(shell_, view);
  // An open editor follows what the view does to its document: deleted, it closes without asking
  // (there is nothing left to save into); renamed, it shows the new title.
  connect(view, &DocumentView::documentsDeleted, this, [this](const QList<qint64>& ids) {
    for (qint64 id : ids) {
      const QString name = QString::fromUtf16(kStoredEditorPrefix) + QString::number(id);
      if (auto* editor = qobject_cast<HtmlEditor*>(host_->editor(name))) {
        // Clearing the modified flag first lets close() go through without a save prompt.
        editor->setModified(false);
        editor->close();
      }
    }
  });
  connect(view, &DocumentView::documentRenamed, this, [this](qint64 id, const QString& title) {
    const QString name = QString::fromUtf16(kStoredEditorPrefix) + QString::number(id);
    if (auto* editor = qobject_cast<HtmlEditor*>(host_->editor(name))) {
      editor->setWindowTitle(title);
      if (auto* box = editor->findChild<QLineEdit*>(QStringLiteral("title"))) box->setText(title);
    }
  });
  view_ = view;
  return view;
}

void DocumentSubsystem::newArticle() {
  if (!host_->hasSession()) return;
  const bool current = view_ && shell_.mainWindow() && shell_.mainWindow()->currentView() == kDocumentView;
  if (current) {
    view_->newArticle();
    return;
  }
  // Outside the documents view, a new article goes into folder 0.
  if (host_->newArticle) host_->newArticle(0);
}

CaptureOutcome DocumentSubsystem::offerCapture(const CapturedPage& page) {
  if (!host_->hasSession() || !shell_.loggedIn()) return {false, QString::fromUtf16(kCaptureNotLoggedIn)};
  // A capture arriving while another waits for its folder gets a window of its own.
  savePages_.removeAll(QPointer<SavePageWindow>());
  auto* window = new SavePageWindow(*host_, platform_.capture.get());
  savePages_.append(window);
  window->showCapture(page.kind, page.title, page.url, page);
  return {true, QStringLiteral("已打开“网页另存为...”窗口，请选择保存地址后保存。")};
}

}  // namespace velora::ui
