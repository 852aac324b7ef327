#pragma once
// "修改密码": the logged-in user's password, changed in the session database (which is re-keyed).

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace velora {
class Session;
}  // namespace velora

namespace velora::ui {

class ChangePasswordDialog : public QDialog {
  Q_OBJECT
 public:
  ChangePasswordDialog(Session& session, const QString& currentUserName, QWidget* parent = nullptr);

  QLineEdit* userBox() const { return user_; }
  QLineEdit* oldPasswordBox() const { return old_; }
  QLineEdit* newPasswordBox() const { return new_; }
  QLineEdit* confirmationBox() const { return confirmation_; }
  QPushButton* okButton() const { return ok_; }

  // "确定": false when refused (its message shown) or the lookup failed.
  bool changePassword();

 private:
  Session& session_;
  QLineEdit* user_ = nullptr;
  QLineEdit* old_ = nullptr;
  QLineEdit* new_ = nullptr;
  QLineEdit* confirmation_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace velora::ui
