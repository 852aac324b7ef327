#include "ui/library/librarysubsystem.h"

#include "accounts/session.h"
#include "platform/platform.h"
#include "ui/library/libraryview.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellcontroller.h"

#include <QAction>

namespace velora::ui {

LibrarySubsystem::LibrarySubsystem(ShellController& shell, Platform& platform, QObject* parent)
    : QObject(parent), shell_(shell), platform_(platform) {
  shell_.setViewCreator(kLibraryView, [this](QWidget* parent) { return createView(parent); });
  std::function<void()> previousDelete = shell_.command(ShellCommand::DeleteInView);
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
  auto* view = new LibraryView(
      [this]() -> db::Database* {
        Session* s = shell_.session();
        return s && s->isOpen() ? &s->db() : nullptr;
      },
      [this]() -> Settings* { return &shell_.settings(); }, {}, parent);
  if (MainWindow* w = shell_.mainWindow()) {
    const struct {
      LibraryView::Action tool;
      MainAction item;
    } follows[] = {{LibraryView::Action::Search, MainAction::Search},
                   {LibraryView::Action::Safe, MainAction::PasswordSafe},
                   {LibraryView::Action::Shutdown, MainAction::TimedShutdown},
                   {LibraryView::Action::Privacy, MainAction::PrivacyLock}};
    for (const auto& f : follows) {
      QAction* tool = view->action(f.tool);
      QAction* item = w->action(f.item);
      tool->setEnabled(item->isEnabled());
      connect(item, &QAction::enabledChanged, tool, &QAction::setEnabled);
    }
    connect(view, &LibraryView::searchRequested, w->action(MainAction::Search), &QAction::trigger);
    connect(view, &LibraryView::passwordSafeRequested, w->action(MainAction::PasswordSafe), &QAction::trigger);
  }
  connect(view, &LibraryView::timedShutdownRequested, &shell_, &ShellController::showTimedShutdown);
  shell_.followVendorPages(view->action(LibraryView::Action::News), view->action(LibraryView::Action::Downloads),
                           view->action(LibraryView::Action::Media));
  connect(view, &LibraryView::privacyLockRequested, &shell_, &ShellController::lockPrivacy);
  view_ = view;
  view->reload();
  return view;
}

bool LibrarySubsystem::showNode(library::Shelf shelf, qint64 key) {
  MainWindow* w = shell_.mainWindow();
  if (!w || !shell_.loggedIn()) return false;
  shell_.showMainWindow();
  w->showView(kLibraryView);
  return view_ && view_->selectNode(shelf, key);
}

}  // namespace velora::ui
