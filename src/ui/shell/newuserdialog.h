#pragma once
// "添加用户": a new user database from the template, with its account row.

#include "common/apppaths.h"

#include <QDate>
#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace velora::ui {

class NewUserDialog : public QDialog {
  Q_OBJECT
 public:
  using Today = std::function<QDate()>;
  explicit NewUserDialog(const AppPaths& paths, QWidget* parent = nullptr, Today today = {});

  QLineEdit* nameBox() const { return name_; }
  QLineEdit* passwordBox() const { return password_; }
  QLineEdit* confirmationBox() const { return confirmation_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

  // "确定": creates the user and closes; a refusal shows its message and keeps the window open.
  bool createUser();
  QString createdUser() const { return created_; }

 signals:
  void userCreated(const QString& name);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  AppPaths paths_;
  Today today_;
  QString created_;
  QLineEdit* name_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* confirmation_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace velora::ui
