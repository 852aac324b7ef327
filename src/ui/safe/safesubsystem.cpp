/*
 * Connects the password safe to the shell. The shell's password-safe command runs openSafe, which
 * creates the login dialog once and presents it; the dialog's admitted signal leads to showWindow,
 * which creates the safe window once and presents it. Privacy lock and session closing both run
 * lock, which dismisses the login dialog, locks the window and empties the clipboard guard. Both
 * windows are held through QPointer, so each is created on first need and created again if it has
 * been deleted elsewhere.
 */
#include "ui/safe/safesubsystem.h"

#include "accounts/session.h"
#include "platform/platform.h"
#include "safe/safeservice.h"
#include "ui/safe/safelogindialog.h"
#include "ui/safe/safewindow.h"
#include "ui/shell/shellcontroller.h"

namespace velora::ui {

SafeSubsystem::SafeSubsystem(ShellController& shell, Platform& platform, ClipboardGuard::Schedule clipboardClock,
                             QObject* parent)
    : QObject(parent), shell_(shell), platform_(platform), clipboard_(std::move(clipboardClock)) {
  shell_.setCommand(ShellCommand::PasswordSafe, [this] { openSafe(); });
  connect(&shell_, &ShellController::privacyLockEngaged, this, &SafeSubsystem::lock);
  connect(&shell_, &ShellController::sessionClosing, this, &SafeSubsystem::lock);
}

SafeSubsystem::~SafeSubsystem() {
  clipboard_.clearNow();
  // QPointer::data() gives nullptr for an object already deleted, and deleting nullptr does
  // nothing.
  delete login_.data();
  // The window is created without a parent, so this delete is what removes it.
  delete window_.data();
}

void SafeSubsystem::openSafe() {
  if (!shell_.loggedIn() || shell_.privacyLocked() || !shell_.session()) return;
  if (!login_) {
    login_ = new SafeLoginDialog([this](const QString& name, const QString& password) {
      Session* s = shell_.session();
      // The session is checked at login time, not when the dialog was built, so a closed session
      // yields a default outcome.
      if (!s || !s->isOpen()) return safe::LoginOutcome{};
      return safe::CheckSafeLogin(s->db(), name, password);
    });
    connect(login_.data(), &SafeLoginDialog::admitted, this, &SafeSubsystem::showWindow);
  }
  // Opening the safe always asks again, even while it is open.
  if (window_) window_->lock();
  login_->present();
}

void SafeSubsystem::showWindow() {
  if (!shell_.loggedIn() || shell_.privacyLocked()) return;
  if (!window_) {
    window_ = new SafeWindow(
        [this]() -> db::Database* {
          Session* s = shell_.session();
          return s && s->isOpen() ? &s->db() : nullptr;
        },
        *platform_.shell, clipboard_);
  }
  window_->present();
}

void SafeSubsystem::lock() {
  if (login_) login_->dismiss();
  if (window_) window_->lock();
  clipboard_.clearNow();
}

}  // namespace velora::ui
