/*
 * Defines the change-password dialog: the current user's name, read-only, plus three password
 * boxes. Its OK button runs `changePassword`, which hands all four texts to the accounts layer's
 * `ChangePassword` on the session. The dialog closes only when that succeeds. Otherwise the
 * outcome's message is shown and focus goes to the field the outcome names.
 */
#include "ui/shell/changepassworddialog.h"

#include "accounts/accounts.h"
#include "ui/shell/dialogsupport.h"
#include "ui/widgets/messagegateway.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora::ui {

ChangePasswordDialog::ChangePasswordDialog(Session& session, const QString& currentUserName, QWidget* parent)
    : QDialog(parent), session_(session) {
  setObjectName(QStringLiteral("ChangePasswordDialog"));
  setWindowTitle(QStringLiteral("修改密码"));
  MakeSmallDialog(this);

  // The name comes from the caller and cannot be edited, but its text is still what
  // `ChangePassword` receives.
  user_ = new QLineEdit(currentUserName, this);
  user_->setObjectName(QStringLiteral("userBox"));
  user_->setReadOnly(true);
  old_ = new QLineEdit(this);
  old_->setObjectName(QStringLiteral("oldPasswordBox"));
  new_ = new QLineEdit(this);
  new_->setObjectName(QStringLiteral("newPasswordBox"));
  confirmation_ = new QLineEdit(this);
  confirmation_->setObjectName(QStringLiteral("confirmationBox"));
  // Only the three password boxes hide their text. The user box shows the name plainly.
  for (QLineEdit* box : {old_, new_, confirmation_}) box->setEchoMode(QLineEdit::Password);
  for (QLineEdit* box : {user_, old_, new_, confirmation_}) box->setMinimumWidth(200);

  auto* form = new QGridLayout;
  form->addWidget(new QLabel(QStringLiteral("用户名称："), this), 0, 0);
  form->addWidget(user_, 0, 1);
  form->addWidget(new QLabel(QStringLiteral("旧密码："), this), 1, 0);
  form->addWidget(old_, 1, 1);
  form->addWidget(new QLabel(QStringLiteral("新密码："), this), 2, 0);
  form->addWidget(new_, 2, 1);
  form->addWidget(new QLabel(QStringLiteral("确认密码："), this), 3, 0);
  form->addWidget(confirmation_, 3, 1);

  // `MakeDialogButton` makes neither button a default.
  ok_ = MakeDialogButton(QStringLiteral("确定"), "okButton", this);
  cancel_ = MakeDialogButton(QStringLiteral("取消"), "cancelButton", this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(ButtonRow({ok_, cancel_}));

  connect(ok_, &QPushButton::clicked, this, &ChangePasswordDialog::changePassword);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

bool ChangePasswordDialog::changePassword() {
  // Every check is left to `ChangePassword`: this method only maps its outcome onto the dialog.
  const AccountOutcome outcome = ChangePassword(session_, user_->text(), old_->text(), new_->text(), confirmation_->text());
  if (outcome.ok) {
    // `accept` both closes the dialog and returns `QDialog::Accepted` to whoever called `exec`.
    accept();
    return true;
  }
  // An outcome with no message shows nothing and only moves the focus.
  if (!outcome.message.isEmpty()) MessageGateway::plain(this, outcome.message);
  // Any other field, including the confirmation box, leaves the focus where it is.
  switch (outcome.focus) {
    case AccountField::UserName: user_->setFocus(); break;
    case AccountField::OldPassword: old_->setFocus(); break;
    case AccountField::NewPassword: new_->setFocus(); break;
    default: break;
  }
  return false;
}

}  // namespace velora::ui
