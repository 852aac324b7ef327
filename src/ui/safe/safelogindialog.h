#pragma once
// "密码保险箱" login box: the user's own name and login password again before the safe opens.

#include "safe/safeservice.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace velora::ui {

class SafeLoginDialog : public QDialog {
  Q_OBJECT
 public:
  using Checker = std::function<safe::LoginOutcome(const QString& name, const QString& password)>;
  explicit SafeLoginDialog(Checker checker, QWidget* parent = nullptr);

  // Empties both boxes, shows the box and puts the focus in the name box.
  void present();
  // Closes without a word and forgets what was typed.
  void dismiss();

  QLineEdit* nameBox() const { return name_; }
  QLineEdit* passwordBox() const { return password_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  void admitted();

 private:
  void confirm();
  Checker checker_;
  QLineEdit* name_;
  QLineEdit* password_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace velora::ui
