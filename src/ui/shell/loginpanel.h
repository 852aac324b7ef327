#pragma once
// The controls the login window and the switch-user window share: the banner, the user drop-down,
// the password box, "自动登录" and the four buttons.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velora::ui {

class LoginPanel : public QWidget {
  Q_OBJECT
 public:
  explicit LoginPanel(QWidget* parent = nullptr);

  QLabel* banner() const { return banner_; }
  QComboBox* userBox() const { return user_; }
  QLineEdit* passwordBox() const { return password_; }
  QCheckBox* autoLoginBox() const { return autoLogin_; }
  // "密码将保存在本机配置文件中" beside "自动登录": shown only when there is no keyring to take the password.
  QLabel* configFileNote() const { return configFileNote_; }
  QPushButton* newUserButton() const { return newUser_; }
  QPushButton* loginButton() const { return login_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* helpButton() const { return help_; }

  QString userText() const;
  QString passwordText() const;
  void setUsers(const QStringList& names);
  // Empties both boxes (the list of names stays).
  void clearInputs();
  // The auto-login start hides the boxes, the check box and three buttons; ClearAutoLogin shows them.
  void setInputsHidden(bool hidden);
  // Whether a remembered password would go into config.ini (no keyring in this session).
  void setPasswordKeptInConfigFile(bool inFile);

 signals:
  // Enter in the password box.
  void passwordEntered();

 private:
  QLabel* banner_ = nullptr;
  QLabel* userLabel_ = nullptr;
  QLabel* passwordLabel_ = nullptr;
  QComboBox* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QCheckBox* autoLogin_ = nullptr;
  QLabel* configFileNote_ = nullptr;
  bool passwordInFile_ = false;
  bool inputsHidden_ = false;
  QPushButton* newUser_ = nullptr;
  QPushButton* login_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* help_ = nullptr;
};

}  // namespace velora::ui
