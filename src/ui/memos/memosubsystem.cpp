/*
 * Wires the memo feature into the shell controller. It registers the creator for view 6 and the
 * sticky-note command, and wraps the existing DeleteInView command so that it acts on memos only
 * while the memo view is current. It remembers the session serial the view was last loaded for,
 * plus a stale flag set when a note is stored behind the privacy lock. It reloads the view when
 * another session opens, or when the view is shown again while stale. On session close, the note
 * and the view flush or offer their edits before the view drops its session state. View and note
 * are held through QPointer, so either one being destroyed leaves a null pointer rather than a
 * dangling one.
 */
#include "ui/memos/memosubsystem.h"

#include "accounts/session.h"
#include "memos/memoservice.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/documentsubsystem.h"
#include "ui/documents/editorwindows.h"
#include "ui/documents/htmleditor.h"
#include "ui/memos/memoview.h"
#include "ui/memos/stickynote.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellcontroller.h"
#include "ui/tasks/tasksubsystem.h"
#include "ui/shell/viewtools.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QLineEdit>

namespace velora::ui {

namespace {

constexpr int kMemoView = 6;

}  // namespace

MemoSubsystem::MemoSubsystem(ShellController& shell, Platform& platform, TaskSubsystem& tasks,
                             DocumentSubsystem& documents, QObject* parent)
    : QObject(parent), shell_(shell), platform_(platform), tasks_(tasks), documents_(documents) {
  shell_.setViewCreator(kMemoView, [this](QWidget* parent) { return createView(parent); });
  shell_.setCommand(ShellCommand::NewStickyNote, [this] { showStickyNote(); });
  // The handler registered before this one is captured before being replaced, so delete falls
  // through to it whenever the memo view is not current. Only handlers set before this constructor
  // ran are in the chain.
  std::function<void()> previous = shell_.command(ShellCommand::DeleteInView);
  shell_.setCommand(ShellCommand::DeleteInView, [this, previous] {
    if (view_ && shell_.mainWindow() && shell_.mainWindow()->currentView() == kMemoView)
      view_->deleteSelected();
    else if (previous)
      previous();
  });
  connect(&shell_, &ShellController::sessionOpened, this, [this] {
    // The view reloads only if it exists and was loaded for another session serial; a view created
    // later loads itself in createView.
    if (view_ && loadedSerial_ != shell_.sessionSerial()) view_->reload();
    loadedSerial_ = shell_.sessionSerial();
    stale_ = false;
  });
  connect(&shell_, &ShellController::sessionClosing, this, [this] {
    // Typed text is kept while the database is still open.
    if (note_) {
      // note_ is checked again after saving, because the QPointer turns null if saving destroyed
      // the note.
      note_->saveQuietly();
      if (note_) note_->close();
    }
    if (view_) {
      // The save offer must come before clearSession, which drops the service and the edit state
      // that saving needs.
      view_->offerToSave();
      view_->clearSession();
    }
  });
}

MemoSubsystem::~MemoSubsystem() {
  // The note is created without a parent, so this object deletes it if it still exists.
  if (note_) delete note_.data();
}

QWidget* MemoSubsystem::createView(QWidget* parent) {
  auto* view = new MemoView(
      [this]() -> db::Database* {
        // The provider is evaluated on each call, so the view always reaches the current session's
        // database, and gets null once that session is closed.
        Session* s = shell_.session();
        return s && s->isOpen() ? &s->db() : nullptr;
      },
      {}, parent);
  view->setTaskConverter([this, view](qint64 key, const QString& text) {
    // The view's top-level window becomes the task editor's parent.
    return tasks_.newTaskFromMemo(key, text, view->window());
  });
  view->setArticleConverter([this](qint64 key, const QString& page) { convertToArticle(key, page); });
  FollowShellTools(shell_, view);
  view_ = view;
  // The filter lets the Show event trigger the delayed reload after the privacy lock.
  view->installEventFilter(this);
  view->reload();
  // Recording the serial here stops sessionOpened from reloading the view a second time for the
  // same session.
  loadedSerial_ = shell_.sessionSerial();
  stale_ = false;
  return view;
}

bool MemoSubsystem::eventFilter(QObject* watched, QEvent* event) {
  // The main window is shown again after the privacy lock: notes stored meanwhile appear, with any
  // labels they brought.
  if (event->type() == QEvent::Show && watched == view_.data() && stale_ && !view_->isModified()) {
    stale_ = false;
    view_->reload();
  }
  return QObject::eventFilter(watched, event);
}

void MemoSubsystem::convertToArticle(qint64 key, const QString& page) {
  DocumentHost& host = documents_.host();
  if (!host.hasSession()) return;
  // Handed over in memory: the memo's text is never written outside the database.
  HtmlEditor* editor = OpenImportEditorWithPage(host, page, 0);
  if (!editor) return;
  const QString title = QString::fromUtf16(memos::kMemoArticleTitle);
  editor->setWindowTitle(title);
  if (auto* box = editor->findChild<QLineEdit*>(QStringLiteral("title"))) box->setText(title);
  // Marked modified so the editor treats the converted memo as an unsaved article.
  editor->setModified(true);
  editor->setConvertedMemo(key);
  // The dynamic property allows only one connection per editor, even if the same editor is
  // returned for a later conversion.
  if (!editor->property("velora.memoHooked").toBool()) {
    editor->setProperty("velora.memoHooked", true);
    connect(editor, &HtmlEditor::memoConverted, this, [this](qint64 memoKey) {
      // The editor reports that the conversion is done; only then does the memo's row leave the
      // tree.
      if (view_) view_->memoRemoved(memoKey);
    });
  }
}

void MemoSubsystem::showStickyNote() {
  if (!shell_.loggedIn()) return;
  // The note is created once and reused afterwards; each later call only brings it to the front.
  if (!note_) {
    note_ = new StickyNote([this]() -> db::Database* {
      Session* s = shell_.session();
      return s && s->isOpen() ? &s->db() : nullptr;
    });
    connect(note_.data(), &StickyNote::memoStored, this, [this](qint64 key) {
      if (view_) view_->memoAdded(key);
      // Written behind a locked main window: the view reads everything again once it is shown.
      if (shell_.privacyLocked()) stale_ = true;
    });
  }
  note_->show();
  note_->raise();
  note_->activateWindow();
}

}  // namespace velora::ui
