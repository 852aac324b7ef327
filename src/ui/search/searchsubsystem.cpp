#include "ui/search/searchsubsystem.h"

#include "ui/shell/shellcontroller.h"

namespace velora::ui {

SearchSubsystem::SearchSubsystem(ShellController& shell, QObject* parent) : QObject(parent), shell_(shell) {
  shell_.setCommand(ShellCommand::Search, [this] { showWindow(); });
  connect(&shell_, &ShellController::sessionClosing, this, &SearchSubsystem::dropWindow);
  // The privacy key hides every window until the password is given.
  connect(&shell_, &ShellController::privacyLockEngaged, this, [this] {
    if (window_) window_->hide();
  });
}

SearchSubsystem::~SearchSubsystem() { dropWindow(); }

void SearchSubsystem::setOpeners(SearchOpeners openers) {
  openers_ = std::move(openers);
  dropWindow();
}

SearchWindow* SearchSubsystem::showWindow() {
  Session* session = shell_.session();
  if (!session || !session->isOpen()) return nullptr;
  // After a change of password the file has a new key.
  if (window_ && window_->databaseKey() != session->databaseKey()) dropWindow();
  if (!window_) {
    // A top-level window of its own, with its own taskbar button and no owner.
    window_ = new SearchWindow(session->databasePath(), session->databaseKey(), openers_);
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
  return window_.data();
}

void SearchSubsystem::dropWindow() { delete window_.data(); }

}  // namespace velora::ui
