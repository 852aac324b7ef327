#pragma once
// Plugs the password safe into the shell: "密码保险箱" from the menu and the views' toolbars opens
// the login box; the safe locks itself (windows hidden, records dropped, a copied password taken
// off the clipboard) when the main window is privacy-locked and when the session closes.

#include "ui/safe/clipboardguard.h"

#include <QObject>
#include <QPointer>

namespace velora {
struct Platform;
}

namespace velora::ui {

class SafeLoginDialog;
class SafeWindow;
class ShellController;

class SafeSubsystem : public QObject {
  Q_OBJECT
 public:
  SafeSubsystem(ShellController& shell, Platform& platform, ClipboardGuard::Schedule clipboardClock = {},
                QObject* parent = nullptr);
  ~SafeSubsystem() override;

  // The login box; the safe window follows a right login.
  void openSafe();
  void lock();

  SafeLoginDialog* loginDialog() const { return login_.data(); }
  SafeWindow* window() const { return window_.data(); }
  ClipboardGuard& clipboard() { return clipboard_; }

 private:
  void showWindow();
  ShellController& shell_;
  Platform& platform_;
  ClipboardGuard clipboard_;
  QPointer<SafeLoginDialog> login_;
  QPointer<SafeWindow> window_;
};

}  // namespace velora::ui
