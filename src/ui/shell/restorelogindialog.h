#pragma once
// "密码验证": the user name and password that must match the chosen backup's account.

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace velora::ui {

class RestoreLoginDialog : public QDialog {
  Q_OBJECT
 public:
  explicit RestoreLoginDialog(QWidget* parent = nullptr);

  QLineEdit* nameBox() const { return name_; }
  QLineEdit* passwordBox() const { return password_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

  // Both as typed.
  QString name() const;
  QString password() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* name_ = nullptr;
  QLineEdit* password_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace velora::ui
