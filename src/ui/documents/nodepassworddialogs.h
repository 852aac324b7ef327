#pragma once
// The two "节点密码" dialogs of the documents view: setting a node password (entry and
// confirmation) and entering it to open a locked node. Both fields are masked; the texts never
// leave the dialog except to the caller.

#include <QDialog>

class QLineEdit;

namespace velora::ui {

class SetNodePasswordDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SetNodePasswordDialog(QWidget* parent = nullptr);
  QString password() const;
  QString confirmation() const;
  QLineEdit* passwordEdit() const { return password_; }
  QLineEdit* confirmationEdit() const { return confirmation_; }

 private:
  QLineEdit* password_ = nullptr;
  QLineEdit* confirmation_ = nullptr;
};

class EnterNodePasswordDialog : public QDialog {
  Q_OBJECT
 public:
  explicit EnterNodePasswordDialog(QWidget* parent = nullptr);
  QString password() const;
  QLineEdit* passwordEdit() const { return password_; }

 private:
  QLineEdit* password_ = nullptr;
};

}  // namespace velora::ui
