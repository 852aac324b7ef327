#pragma once
// "系统登录": the window that admits a user at start-up, by hand or from the remembered login.

#include "accounts/accounts.h"
#include "common/apppaths.h"
#include "platform/keyring.h"
#include "platform/shell.h"
#include "settings/settings.h"
#include "ui/shell/newuserdialog.h"

#include <QDialog>
#include <QPointer>
#include <functional>

namespace velora::ui {

class LoginPanel;

class LoginWindow : public QDialog {
  Q_OBJECT
 public:
  // Opens the session of a user whose name and password were checked; false when it could not
  // be opened (the program then ends).
  using SessionOpener = std::function<bool(const LoginCheck& check)>;

  // The remembered password is kept in `keyring` when it runs, else in config.ini.
  LoginWindow(const AppPaths& paths, Settings& settings, Shell& shell, Keyring& keyring, SessionOpener openSession,
              QWidget* parent = nullptr, NewUserDialog::Today today = {});

  LoginPanel* panel() const { return panel_; }
  NewUserDialog* newUserDialog() const { return newUser_; }

  // True when the remembered login is on: the inputs are hidden until it fails.
  bool autoLoginPending() const { return autoLoginPending_; }
  // Runs the remembered login (the controls were filled from config.ini).
  void runAutoLogin();

  // The login action; byButton is true only for a click on "登录(&L)". True when the session opened.
  bool login(bool byButton);

  // Forgets the remembered login (config.ini and the keyring) and shows the hidden controls again.
  void clearAutoLogin();

  // The schema upgrade started: "升级数据中" on the login button while it runs.
  void showUpgradeCaption();

  bool succeeded() const { return succeeded_; }

 signals:
  // The window was closed, or "取消(&C)" pressed, before a successful login: the program ends.
  void closedWithoutLogin();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void openNewUser();
  void failed(const QString& text, bool plain);

  AppPaths paths_;
  Settings& settings_;
  Shell& shell_;
  Keyring& keyring_;
  SessionOpener openSession_;
  NewUserDialog::Today today_;
  LoginPanel* panel_ = nullptr;
  QPointer<NewUserDialog> newUser_;
  bool autoLoginPending_ = false;
  bool succeeded_ = false;
  bool announcedClose_ = false;
};

}  // namespace velora::ui
