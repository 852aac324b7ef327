/*
 * Builds the two node password dialogs from two shared helpers. maskedEdit makes each masked,
 * named field owned by the dialog. finish puts the caller's form and an OK/Cancel box into one
 * vertical layout, wires the buttons to accept and reject, and sets the common title. Each
 * constructor fills a QFormLayout with labelled fields and then calls finish last. The getters
 * read the fields' current text.
 */
#include "ui/documents/nodepassworddialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora::ui {

namespace {

// The object name lets callers and tests find the field by name. The minimum width keeps the box
// at 180 pixels or wider.
QLineEdit* maskedEdit(QWidget* parent, const QString& name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMinimumWidth(180);
  return edit;
}

// The button box and layout are parented to the dialog. The form is adopted by the dialog once it
// is added to the layout.
void finish(QDialog* dialog, QFormLayout* form) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(form);
  layout->addWidget(buttons);
  dialog->setWindowTitle(QStringLiteral("节点密码"));
  dialog->setSizeGripEnabled(false);
}

}  // namespace

SetNodePasswordDialog::SetNodePasswordDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("setNodePasswordDialog"));
  // Made without a parent; it becomes owned by the dialog when finish adds it to the dialog's
  // layout.
  auto* form = new QFormLayout;
  password_ = maskedEdit(this, QStringLiteral("password"));
  confirmation_ = maskedEdit(this, QStringLiteral("confirmation"));
  form->addRow(QStringLiteral("密码："), password_);
  form->addRow(QStringLiteral("密码确认："), confirmation_);
  finish(this, form);
}

QString SetNodePasswordDialog::password() const { return password_->text(); }
QString SetNodePasswordDialog::confirmation() const { return confirmation_->text(); }

EnterNodePasswordDialog::EnterNodePasswordDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("enterNodePasswordDialog"));
  auto* form = new QFormLayout;
  password_ = maskedEdit(this, QStringLiteral("password"));
  form->addRow(QStringLiteral("密码："), password_);
  finish(this, form);
}

QString EnterNodePasswordDialog::password() const { return password_->text(); }

}  // namespace velora::ui
