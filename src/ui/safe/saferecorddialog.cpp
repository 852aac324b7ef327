/*
 * Edits one password record. present fills the form for a new record (id -1) or an existing one,
 * and store gathers the fields into a SafeRecord and passes it to the saver. A failed save keeps
 * the dialog open, shows any message and moves the focus to the field the outcome names. A
 * successful save clears and hides the dialog and emits saved. Cancel, Escape through reject,
 * closing the window and a successful save all go through clearFields, so typed passwords do not
 * linger in the hidden widgets.
 */
#include "ui/safe/saferecorddialog.h"

#include "ui/widgets/messagegateway.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora::ui {

SafeRecordDialog::SafeRecordDialog(Saver saver, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      saver_(std::move(saver)) {
  setWindowTitle(QStringLiteral("添加密码信息"));
  setObjectName(QStringLiteral("safeRecord"));
  setModal(true);
  category_ = new QComboBox(this);
  category_->setEditable(true);
  // A typed category is not added to the list; store reads it through currentText.
  category_->setInsertPolicy(QComboBox::NoInsert);
  title_ = new QLineEdit(this);
  user_ = new QComboBox(this);
  user_->setEditable(true);
  user_->setInsertPolicy(QComboBox::NoInsert);
  password_ = new QLineEdit(this);
  password_->setEchoMode(QLineEdit::Password);
  confirmation_ = new QLineEdit(this);
  confirmation_->setEchoMode(QLineEdit::Password);
  reveal_ = new QCheckBox(QStringLiteral("显示密码"), this);
  url_ = new QLineEdit(this);
  remark_ = new QPlainTextEdit(this);
  // Tab leaves the remark box instead of inserting a tab character.
  remark_->setTabChangesFocus(true);
  remark_->setFixedHeight(90);
  save_ = new QPushButton(QStringLiteral("保存"), this);
  // Enter in a line edit triggers save; cancel is kept from ever taking Enter.
  save_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  cancel_->setAutoDefault(false);
  // Masked text must not leave through copy or drag either.
  for (QLineEdit* box : {password_, confirmation_}) {
    box->setContextMenuPolicy(Qt::NoContextMenu);
    box->setDragEnabled(false);
  }

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("类别："), category_);
  form->addRow(QStringLiteral("标题："), title_);
  form->addRow(QStringLiteral("用户名："), user_);
  form->addRow(QStringLiteral("密码："), password_);
  form->addRow(QStringLiteral("确认密码："), confirmation_);
  form->addRow(QString(), reveal_);
  form->addRow(QStringLiteral("网址："), url_);
  form->addRow(QStringLiteral("备注："), remark_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  setMinimumWidth(380);

  connect(reveal_, &QCheckBox::toggled, this, [this](bool shown) {
    const auto mode = shown ? QLineEdit::Normal : QLineEdit::Password;
    password_->setEchoMode(mode);
    confirmation_->setEchoMode(mode);
  });
  connect(save_, &QPushButton::clicked, this, &SafeRecordDialog::store);
  connect(cancel_, &QPushButton::clicked, this, &SafeRecordDialog::dismiss);
}

void SafeRecordDialog::clearFields() {
  category_->clear();
  // Clearing the items alone may not empty an editable combo's line, so the edit text is emptied
  // as well.
  user_->clear();
  category_->setEditText(QString());
  user_->setEditText(QString());
  title_->clear();
  password_->clear();
  confirmation_->clear();
  url_->clear();
  remark_->clear();
  reveal_->setChecked(false);  // every showing starts masked
}

void SafeRecordDialog::present(const QStringList& categories, const QStringList& users,
                               const std::optional<safe::SafeRecord>& record) {
  clearFields();
  category_->addItems(categories);
  user_->addItems(users);
  // After addItems an editable combo shows its first item, for example "A" from {"A","B"};
  // emptying the text makes a new record start blank instead of under "A".
  category_->setEditText(QString());
  user_->setEditText(QString());
  // -1 marks a new record and stays so when no record is passed.
  id_ = -1;
  if (record) {
    id_ = record->id;
    category_->setEditText(record->category);
    title_->setText(record->title);
    user_->setEditText(record->user);
    password_->setText(record->password);
    confirmation_->setText(record->confirmation);
    url_->setText(record->url);
    remark_->setPlainText(record->remark);
  }
  show();
  raise();
  activateWindow();
  category_->setFocus();
}

void SafeRecordDialog::dismiss() {
  clearFields();
  hide();
}

// Escape goes through reject, so it clears the fields too rather than only hiding the dialog.
void SafeRecordDialog::reject() { dismiss(); }

// Closing from the title bar clears the fields as well.
void SafeRecordDialog::closeEvent(QCloseEvent* event) {
  clearFields();
  QDialog::closeEvent(event);
}

void SafeRecordDialog::store() {
  safe::SafeRecord rec;
  rec.id = id_;
  rec.category = category_->currentText();
  rec.title = title_->text();
  rec.user = user_->currentText();
  rec.password = password_->text();
  rec.confirmation = confirmation_->text();
  rec.url = url_->text();
  rec.remark = remark_->toPlainText();
  const safe::SaveOutcome out = saver_(rec);
  if (!out.ok) {
    if (!out.message.isEmpty()) MessageGateway::warn(this, out.message);
    switch (out.field) {
      case safe::RecordField::Category: category_->setFocus(); break;
      case safe::RecordField::Title: title_->setFocus(); break;
      case safe::RecordField::User: user_->setFocus(); break;
      case safe::RecordField::Password: password_->setFocus(); break;
      case safe::RecordField::Confirmation: confirmation_->setFocus(); break;
      case safe::RecordField::Url: url_->setFocus(); break;
      case safe::RecordField::Remark: remark_->setFocus(); break;
      // No field is named: only the message is shown, and the focus stays where it was.
      case safe::RecordField::None: break;
    }
    return;
  }
  // The id the form held: -1 for a new record, so receivers of saved can tell an addition from an
  // edit of that id.
  const qint64 previous = id_;
  dismiss();
  emit saved(out.entry, previous);
}

}  // namespace velora::ui
