/*
 * A password prompt: the typed text goes to the Checker given at construction, and only an
 * Unlocked result accepts the dialog and emits unlocked(), while every other result rejects it.
 * Each show made by the program starts with an empty box that holds the focus.
 */
#include "ui/shell/unlockdialog.h"

#include "ui/shell/dialogsupport.h"
#include "ui/widgets/messagegateway.h"

#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace velora::ui {

UnlockDialog::UnlockDialog(Checker check, QWidget* parent) : QDialog(parent), check_(std::move(check)) {
  setObjectName(QStringLiteral("UnlockDialog"));
  setWindowTitle(QStringLiteral("输入密码"));
  MakeSmallDialog(this);

  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("passwordBox"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setMinimumWidth(220);

  ok_ = MakeDialogButton(QStringLiteral("确定"), "okButton", this);
  ok_->setDefault(true);  // Enter presses it
  cancel_ = MakeDialogButton(QStringLiteral("取消"), "cancelButton", this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(password_);
  layout->addLayout(ButtonRow({ok_, cancel_}));

  connect(ok_, &QPushButton::clicked, this, &UnlockDialog::submit);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void UnlockDialog::showEvent(QShowEvent* event) {
  // Spontaneous shows come from the window system, such as restoring a minimised window; only
  // shows made by the program clear the box, so text typed earlier survives those.
  if (!event->spontaneous()) {
    password_->clear();
    password_->setFocus(Qt::OtherFocusReason);
  }
  QDialog::showEvent(event);
}

void UnlockDialog::submit() {
  // With no checker set, the result is QueryFailed, so the dialog rejects without the
  // wrong-password warning.
  const Check result = check_ ? check_(password_->text()) : Check::QueryFailed;
  if (result == Check::WrongPassword) MessageGateway::warn(this, QStringLiteral("密码错误！"));
  if (result == Check::Unlocked) {
    accept();
    emit unlocked();
  } else {
    reject();
  }
}

}  // namespace velora::ui
