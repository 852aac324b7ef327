/*
 * Builds the modal "密码验证" window, with a name box and a masked password box above 确定 and 取消. 确定
 * accepts the dialog and 取消 rejects it. Each show made from code empties both boxes and puts the
 * focus on the name box, so a reused dialog never shows the last entry. name() and password() then
 * return the text of the boxes just as it was typed.
 */
#include "ui/shell/restorelogindialog.h"

#include "ui/shell/dialogsupport.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace velora::ui {

RestoreLoginDialog::RestoreLoginDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("RestoreLoginDialog"));
  setWindowTitle(QStringLiteral("密码验证"));
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("nameBox"));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("passwordBox"));
  password_->setEchoMode(QLineEdit::Password);
  for (QLineEdit* box : {name_, password_}) box->setMinimumWidth(200);

  auto* form = new QGridLayout;
  form->addWidget(new QLabel(QStringLiteral("选择数据库的用户名："), this), 0, 0);
  form->addWidget(name_, 0, 1);
  form->addWidget(new QLabel(QStringLiteral("密码："), this), 1, 0, Qt::AlignRight);
  form->addWidget(password_, 1, 1);

  ok_ = new QPushButton(QStringLiteral("确定"), this);
  ok_->setObjectName(QStringLiteral("okButton"));
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  // Only 确定 is the default button, so pressing Enter in either box accepts the dialog instead of
  // cancelling it.
  cancel_->setAutoDefault(false);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(ButtonRow({ok_, cancel_}));

  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Spontaneous shows come from the window system, such as restoring the window after it was
// minimized, and they keep what was typed; only a show() called from code clears the boxes.
void RestoreLoginDialog::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    name_->clear();
    password_->clear();
    name_->setFocus(Qt::OtherFocusReason);
  }
  QDialog::showEvent(event);
}

QString RestoreLoginDialog::name() const { return name_->text(); }
QString RestoreLoginDialog::password() const { return password_->text(); }

}  // namespace velora::ui
