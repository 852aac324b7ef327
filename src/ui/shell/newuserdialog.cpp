/*
 * Collects a name, password and confirmation and passes them with today's date to CreateUser;
 * Enter moves from box to box and presses 确定 from the last. On refusal the outcome decides the
 * message, whether the boxes are emptied and which box gets focus, and the dialog stays open. On
 * success the trimmed name is kept in created_, userCreated is emitted and the dialog is accepted.
 * The dialog can be shown again, so each show from the program empties the boxes and created_.
 */
#include "ui/shell/newuserdialog.h"

#include "accounts/accounts.h"
#include "ui/shell/dialogsupport.h"
#include "ui/widgets/messagegateway.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace velora::ui {

NewUserDialog::NewUserDialog(const AppPaths& paths, QWidget* parent, Today today)
    : QDialog(parent), paths_(paths), today_(today ? std::move(today) : Today([] { return QDate::currentDate(); })) {
  setObjectName(QStringLiteral("NewUserDialog"));
  setWindowTitle(QStringLiteral("添加用户"));
  MakeSmallDialog(this);

  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("nameBox"));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("passwordBox"));
  password_->setEchoMode(QLineEdit::Password);
  confirmation_ = new QLineEdit(this);
  confirmation_->setObjectName(QStringLiteral("confirmationBox"));
  confirmation_->setEchoMode(QLineEdit::Password);
  for (QLineEdit* box : {name_, password_, confirmation_}) box->setMinimumWidth(200);

  auto* form = new QGridLayout;
  form->addWidget(new QLabel(QStringLiteral("用户名称："), this), 0, 0);
  form->addWidget(name_, 0, 1);
  form->addWidget(new QLabel(QStringLiteral("密         码："), this), 1, 0);
  form->addWidget(password_, 1, 1);
  form->addWidget(new QLabel(QStringLiteral("确认密码："), this), 2, 0);
  form->addWidget(confirmation_, 2, 1);

  ok_ = MakeDialogButton(QStringLiteral("确定"), "okButton", this);
  cancel_ = MakeDialogButton(QStringLiteral("取消"), "cancelButton", this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(ButtonRow({ok_, cancel_}));

  connect(name_, &QLineEdit::returnPressed, password_, [this] { password_->setFocus(); });
  connect(password_, &QLineEdit::returnPressed, confirmation_, [this] { confirmation_->setFocus(); });
  connect(confirmation_, &QLineEdit::returnPressed, ok_, &QPushButton::click);
  connect(ok_, &QPushButton::clicked, this, &NewUserDialog::createUser);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void NewUserDialog::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    for (QLineEdit* box : {name_, password_, confirmation_}) box->clear();
    created_.clear();
    name_->setFocus(Qt::OtherFocusReason);
  }
  QDialog::showEvent(event);
}

bool NewUserDialog::createUser() {
  const AccountOutcome outcome =
      CreateUser(paths_, name_->text(), password_->text(), confirmation_->text(), today_());
  if (!outcome.ok) {
    // An empty message skips the warning; clearing and focus still apply.
    if (!outcome.message.isEmpty()) MessageGateway::warn(this, outcome.message);
    if (outcome.clearInputs)
      for (QLineEdit* box : {name_, password_, confirmation_}) box->clear();
    switch (outcome.focus) {
      case AccountField::Password: password_->setFocus(); break;
      case AccountField::Confirmation: confirmation_->setFocus(); break;
      // Any field other than the two above focuses the name box.
      default: name_->setFocus(); break;
    }
    return false;
  }
  // created_ holds the trimmed name, not the text as typed.
  created_ = name_->text().trimmed();
  emit userCreated(created_);
  accept();
  return true;
}

}  // namespace velora::ui
