/*
 * Runs the start-up login: the constructor fills a LoginPanel with the user names and any
 * remembered login, and when that login has auto-login on it hides the inputs and sets
 * autoLoginPending_ so the owner can call runAutoLogin afterwards. login() checks the inputs
 * through CheckLogin and reports each kind of failure in its own way. On success it hands the
 * check to openSession_, stores the remembered login and accepts. done() is the single exit point
 * and emits closedWithoutLogin at most once when no login succeeded.
 */
#include "ui/shell/loginwindow.h"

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

LoginWindow::LoginWindow(const AppPaths& paths, Settings& settings, Shell& shell, Keyring& keyring,
                         SessionOpener openSession, QWidget* parent, NewUserDialog::Today today)
    : QDialog(parent), paths_(paths), settings_(settings), shell_(shell), keyring_(keyring),
      openSession_(std::move(openSession)),
      today_(std::move(today)) {
  setObjectName(QStringLiteral("LoginWindow"));
  setWindowTitle(QStringLiteral("系统登录"));
  MakeSmallDialog(this);

  panel_ = new LoginPanel(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(panel_);

  panel_->setUsers(ListUserDatabases(paths_.dataDir()));
  panel_->autoLoginBox()->setChecked(false);
  // Reloaded before ReadStoredLogin so the remembered login comes from the file as it is now.
  settings_.reload();
  panel_->setPasswordKeptInConfigFile(PasswordKeptInConfigFile(keyring_));
  const StoredLogin stored = ReadStoredLogin(settings_, keyring_);
  panel_->autoLoginBox()->setChecked(stored.autoLogin);
  if (stored.autoLogin) {
    panel_->userBox()->setEditText(stored.userName);
    panel_->passwordBox()->setText(stored.password);
    panel_->setInputsHidden(true);
    autoLoginPending_ = true;
  }

  // Enter counts as byButton false, the same as runAutoLogin; on NoDatabase login() drops the
  // remembered login only in that case.
  connect(panel_, &LoginPanel::passwordEntered, this, [this] { login(false); });
  connect(panel_->loginButton(), &QPushButton::clicked, this, [this] { login(true); });
  connect(panel_->cancelButton(), &QPushButton::clicked, this, &QDialog::close);
  connect(panel_->helpButton(), &QPushButton::clicked, this, [this] { OpenHelpFile(this, paths_, shell_); });
  connect(panel_->newUserButton(), &QPushButton::clicked, this, &LoginWindow::openNewUser);
}

void LoginWindow::showEvent(QShowEvent* event) {
  // Only a show() from the program re-centres and sets focus; restoring from minimised does not.
  // The user box is skipped while auto-login hides it.
  if (!event->spontaneous()) {
    CentreOnScreen(this);
    if (panel_->userBox()->isVisibleTo(this)) panel_->userBox()->setFocus(Qt::OtherFocusReason);
  }
  QDialog::showEvent(event);
}

void LoginWindow::runAutoLogin() {
  if (!autoLoginPending_) return;
  // Cleared before login() so the remembered login is tried only once.
  autoLoginPending_ = false;
  login(false);
}

void LoginWindow::clearAutoLogin() {
  ClearStoredLogin(settings_, keyring_);
  panel_->setInputsHidden(false);
  autoLoginPending_ = false;
}

void LoginWindow::failed(const QString& text, bool plain) {
  if (plain)
    MessageGateway::plain(this, text);
  else
    MessageGateway::warn(this, text);
}

bool LoginWindow::login(bool byButton) {
  const QString failedText = QString::fromUtf16(kLoginFailed);
  // Input that is blank after trimming also drops the remembered login and shows the hidden
  // inputs, so a stored login with no password falls back to typing.
  if (panel_->userText().trimmed().isEmpty() || panel_->passwordText().trimmed().isEmpty()) {
    clearAutoLogin();
    failed(failedText, true);
    return false;
  }

  QPushButton* button = panel_->loginButton();
  // Disabled while CheckLogin runs; each failure branch of the switch enables it again, and the
  // paths after the switch do not.
  button->setEnabled(false);
  const LoginCheck check = CheckLogin(paths_, panel_->userText(), panel_->passwordText());
  switch (check.failure) {
    case LoginFailure::None:
      break;
    case LoginFailure::EmptyInput:  // handled above; kept for completeness of the switch
    case LoginFailure::NoDatabase:
      failed(failedText, false);
      panel_->clearInputs();
      if (!byButton) clearAutoLogin();
      button->setEnabled(true);
      return false;
    case LoginFailure::NoSuchUser:
    case LoginFailure::WrongPassword:
      failed(failedText, false);
      button->setEnabled(true);
      clearAutoLogin();
      return false;
    case LoginFailure::Unreadable:
    case LoginFailure::Busy:
      // Not the password's fault: the remembered login stays, and the message names the backups.
      failed(check.message, false);
      button->setEnabled(true);
      return false;
  }

  if (!openSession_ || !openSession_(check)) return false;
  // Set before accept() so done() does not announce a close without login.
  succeeded_ = true;
  // The name stored is check.userName, not the typed text.
  WriteStoredLogin(settings_, keyring_, panel_->autoLoginBox()->isChecked(), check.userName, panel_->passwordText().trimmed());
  accept();
  return true;
}

void LoginWindow::showUpgradeCaption() {
  QPushButton* button = panel_->loginButton();
  button->setText(QStringLiteral("升级数据中"));
  // repaint() draws now instead of waiting for the event loop, so the caption shows even if the
  // upgrade keeps control.
  button->repaint();
}

void LoginWindow::openNewUser() {
  // Made once and reused; newUser_ is a QPointer, so a deleted dialog is made again.
  if (!newUser_) {
    newUser_ = new NewUserDialog(paths_, this, today_);
    newUser_->setModal(false);
  }
  panel_->autoLoginBox()->setChecked(true);
  newUser_->show();
  newUser_->raise();
  newUser_->activateWindow();
}

// Every way of closing (the title bar, Esc, "取消(&C)", a successful login) ends here.
void LoginWindow::done(int result) {
  QDialog::done(result);
  // announcedClose_ limits the signal to one emission however many times done() runs.
  if (!succeeded_ && !announcedClose_) {
    announcedClose_ = true;
    emit closedWithoutLogin();
  }
}

}  // namespace velora::ui
