#pragma once
// "系统登录" opened from "更换用户": checks another user (modal); the caller reopens the session.

#include "accounts/accounts.h"
#include "common/apppaths.h"
#include "platform/keyring.h"
#include "platform/shell.h"
#include "settings/settings.h"
#include "ui/shell/newuserdialog.h"

#include <QDialog>

namespace velora::ui {

class LoginPanel;

class SwitchUserDialog : public QDialog {
  Q_OBJECT
 public:
  SwitchUserDialog(const AppPaths& paths, Settings& settings, Shell& shell, Keyring& keyring,
                   QWidget* parent = nullptr, NewUserDialog::Today today = {});

  LoginPanel* panel() const { return panel_; }

  // "登录(&L)" (byButton) or Enter in the password box: true when the user was admitted and the
  // dialog closed with OK.
  bool login(bool byButton);
  // The admitted user, valid after OK.
  const LoginCheck& admitted() const { return admitted_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void openNewUser();

  AppPaths paths_;
  Settings& settings_;
  Shell& shell_;
  Keyring& keyring_;
  NewUserDialog::Today today_;
  LoginPanel* panel_ = nullptr;
  LoginCheck admitted_;
};

}  // namespace velora::ui
