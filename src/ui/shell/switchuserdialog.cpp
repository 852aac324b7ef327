/*
 * Asks for another user's name and password in a modal dialog built around a LoginPanel. The
 * constructor fills the panel with the user databases found in the data directory. Enter in the
 * password box and the login button both run login(), which checks the credentials, updates or
 * clears the remembered login, keeps the admitted check and accepts. The caller reads admitted()
 * after OK.
 */
#include "ui/shell/switchuserdialog.h"

#include "accounts/users.h"
#include "ui/shell/dialogsupport.h"
#include "ui/shell/helpfile.h"
#include "ui/shell/loginpanel.h"
#include "ui/shell/storedlogin.h"
#include "ui/widgets/messagegateway.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace velora::ui {

SwitchUserDialog::SwitchUserDialog(const AppPaths& paths, Settings& settings, Shell& shell, Keyring& keyring,
                                   QWidget* parent, NewUserDialog::Today today)
    : QDialog(parent), paths_(paths), settings_(settings), shell_(shell), keyring_(keyring), today_(std::move(today)) {
  setObjectName(QStringLiteral("SwitchUserDialog"));
  setWindowTitle(QStringLiteral("系统登录"));
  setModal(true);
  MakeSmallDialog(this);

  panel_ = new LoginPanel(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel_);
  panel_->setUsers(ListUserDatabases(paths_.dataDir()));
  panel_->setPasswordKeptInConfigFile(PasswordKeptInConfigFile(keyring_));

  connect(panel_, &LoginPanel::passwordEntered, this, [this] { login(false); });
  connect(panel_->loginButton(), &QPushButton::clicked, this, [this] { login(true); });
  connect(panel_->cancelButton(), &QPushButton::clicked, this, &QDialog::reject);
  connect(panel_->helpButton(), &QPushButton::clicked, this, [this] { OpenHelpFile(this, paths_, shell_); });
  connect(panel_->newUserButton(), &QPushButton::clicked, this, &SwitchUserDialog::openNewUser);
}

void SwitchUserDialog::showEvent(QShowEvent* event) {
  // Only shows the program asks for clear the inputs, so each opening starts empty. A show that
  // the window system sends, such as a restore, keeps what was typed.
  if (!event->spontaneous()) {
    panel_->clearInputs();
    panel_->userBox()->setFocus(Qt::OtherFocusReason);
  }
  QDialog::showEvent(event);
}

bool SwitchUserDialog::login(bool byButton) {
  const QString user = panel_->userText().trimmed();
  // The password is trimmed too, so leading and trailing spaces are never part of it.
  const QString password = panel_->passwordText().trimmed();
  if (user.isEmpty() || password.isEmpty()) {
    MessageGateway::warn(this, QStringLiteral("请输入用户名或密码！"));
    return false;
  }
  QPushButton* button = panel_->loginButton();
  // The button stays disabled while CheckLogin runs, and both the failure and the success path
  // enable it again.
  button->setEnabled(false);
  const LoginCheck check = CheckLogin(paths_, user, password);
  if (!check.ok()) {
    MessageGateway::warn(this, SwitchUserMessage(check));
    // A remembered login that no longer works is forgotten; for a missing file only after Enter.
    if (check.failure != LoginFailure::NoDatabase || !byButton) ClearStoredLogin(settings_, keyring_);
    button->setEnabled(true);
    return false;
  }
  button->setEnabled(true);
  admitted_ = check;
  // The name stored is the one CheckLogin returned, not the text as typed.
  WriteStoredLogin(settings_, keyring_, panel_->autoLoginBox()->isChecked(), check.userName, password);
  accept();
  return true;
}

void SwitchUserDialog::openNewUser() {
  // The new-user dialog runs modally over this one, and its result is not used here.
  NewUserDialog dialog(paths_, this, today_);
  dialog.exec();
}

}  // namespace velora::ui
