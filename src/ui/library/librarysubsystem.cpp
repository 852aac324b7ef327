/*
 * Connects the library view to the shell. It registers the creator for view 5 and chains the
 * "delete" command to the view's delete action while that view is current, falling back to the
 * previously installed command otherwise. It reloads the view when a session opens and clears it
 * when a session is closing.
 */
#include "ui/library/librarysubsystem.h"

#include "accounts/session.h"
#include "platform/platform.h"
#include "ui/library/libraryview.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellcontroller.h"
#include "ui/shell/viewtools.h"

#include <QAction>

namespace velora::ui {

LibrarySubsystem::LibrarySubsystem(ShellController& shell, Platform& platform, QObject* parent)
    : QObject(parent), shell_(shell), platform_(platform) {
  shell_.setViewCreator(kLibraryView, [this](QWidget* parent) { return createView(parent); });
  std::function<void()> previousDelete = shell_.command(ShellCommand::DeleteInView);
  // The earlier command is captured, so it still runs for every other view.
  shell_.setCommand(ShellCommand::DeleteInView, [this, previousDelete] {
    if (view_ && shell_.mainWindow() && shell_.mainWindow()->currentView() == kLibraryView)
      view_->action(LibraryView::Action::Delete)->trigger();
    else if (previousDelete)
      previousDelete();
  });
  connect(&shell_, &ShellController::sessionOpened, this, [this] {
    if (view_) view_->reload();
  });
  connect(&shell_, &ShellController::sessionClosing, this, [this] {
    if (view_) view_->clearSession();
  });
}

LibrarySubsystem::~LibrarySubsystem() = default;

QWidget* LibrarySubsystem::createView(QWidget* parent) {
  // The view reaches the database through a callback, which gives null while no session is open
  // rather than a pointer to a closed one.
  auto* view = new LibraryView(
      [this]() -> db::Database* {
        Session* s = shell_.session();
        return s && s->isOpen() ? &s->db() : nullptr;
      },
      [this]() -> Settings* { return &shell_.settings(); }, {}, parent);
  FollowShellTools(shell_, view);
  // view_ is a QPointer, so it becomes null once the view is destroyed.
  view_ = view;
  view->reload();
  return view;
}

bool LibrarySubsystem::showNode(library::Shelf shelf, qint64 key) {
  MainWindow* w = shell_.mainWindow();
  // Refuses without a main window or while logged out.
  if (!w || !shell_.loggedIn()) return false;
  shell_.showMainWindow();
  w->showView(kLibraryView);
  // False when the view was never created or the node is not in its tree.
  return view_ && view_->selectNode(shelf, key);
}

}  // namespace velora::ui
