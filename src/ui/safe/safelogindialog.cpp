/*
 * Collects a name and password and hands both to the checker on confirm. Enter in the name box
 * moves to the password box; Enter there or OK runs confirm, and Cancel runs dismiss. An
 * EmptyInput verdict keeps the box open with its warning. Every other verdict shows any message,
 * then clears both fields and hides the box.
 */
#include "ui/safe/safelogindialog.h"

#include "ui/widgets/messagegateway.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora::ui {

SafeLoginDialog::SafeLoginDialog(Checker checker, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      checker_(std::move(checker)) {
  setWindowTitle(QString::fromUtf16(safe::kSafeCaption));
  setObjectName(QStringLiteral("safeLogin"));
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("name"));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  name_->setMinimumWidth(180);
  ok_ = new QPushButton(QStringLiteral("确定"), this);
  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  // Enter is handled by the boxes themselves: in the name box it moves on, in the password box it confirms.
  ok_->setAutoDefault(false);
  cancel_->setAutoDefault(false);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("用户名："), name_);
  form->addRow(QStringLiteral("密码："), password_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(name_, &QLineEdit::returnPressed, password_, [this] { password_->setFocus(); });
  connect(password_, &QLineEdit::returnPressed, this, &SafeLoginDialog::confirm);
  connect(ok_, &QPushButton::clicked, this, &SafeLoginDialog::confirm);
  connect(cancel_, &QPushButton::clicked, this, &SafeLoginDialog::dismiss);
}

// Clearing first means a reopened box never shows what was typed last time.
void SafeLoginDialog::present() {
  name_->clear();
  password_->clear();
  show();
  raise();
  activateWindow();
  name_->setFocus();
}

void SafeLoginDialog::dismiss() {
  name_->clear();
  password_->clear();
  hide();
}

void SafeLoginDialog::confirm() {
  const safe::LoginOutcome out = checker_(name_->text(), password_->text());
  if (out.verdict == safe::LoginVerdict::EmptyInput) {
    MessageGateway::warn(this, out.message);
    return;
  }
  if (!out.message.isEmpty()) MessageGateway::warn(this, out.message);
  // Whatever the outcome the box closes; opening the safe again asks again.
  dismiss();
  // Emitted after dismiss, so handlers find the box already hidden and empty.
  if (out.admitted()) emit admitted();
}

}  // namespace velora::ui
