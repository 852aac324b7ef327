/*
 * Builds the login form: a banner, an editable user list, a password box, an auto-login check with
 * a note, and four buttons. Two flags, whether the password is kept in the config file and whether
 * the inputs are hidden, together decide if the note is shown. Both setters recompute the note
 * from both flags. Pressing Return in the password box is passed on as `passwordEntered`, and
 * choosing a name from the list moves focus to the password box.
 */
#include "ui/shell/loginpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora::ui {

namespace {
// Makes a button that never becomes the dialog's default.
QPushButton* makeButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(name));
  // Enter belongs to the password box, not to whichever button Qt would make the default.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}
}  // namespace

LoginPanel::LoginPanel(QWidget* parent) : QWidget(parent) {
  banner_ = new QLabel(QStringLiteral("Velora  助我成功"), this);
  banner_->setObjectName(QStringLiteral("banner"));
  banner_->setAlignment(Qt::AlignCenter);
  banner_->setMinimumHeight(72);
  QFont bannerFont = banner_->font();
  // As in the about box, the banner font is 1.8 times the default size.
  bannerFont.setPointSizeF(bannerFont.pointSizeF() * 1.8);
  bannerFont.setBold(true);
  banner_->setFont(bannerFont);
  banner_->setStyleSheet(QStringLiteral(
      "QLabel#banner { color: white; padding: 12px;"
      " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1f5fa8, stop:1 #4a9be0); }"));

  userLabel_ = new QLabel(QStringLiteral("用 户："), this);
  user_ = new QComboBox(this);
  user_->setObjectName(QStringLiteral("userBox"));
  user_->setEditable(true);
  // With `NoInsert`, a name typed and confirmed is not added to the list. Only `setUsers` fills
  // it.
  user_->setInsertPolicy(QComboBox::NoInsert);
  user_->setMinimumWidth(200);
  // The buddy lets the label's shortcut move focus to the user box.
  userLabel_->setBuddy(user_);

  passwordLabel_ = new QLabel(QStringLiteral("密 码："), this);
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("passwordBox"));
  password_->setEchoMode(QLineEdit::Password);
  passwordLabel_->setBuddy(password_);

  autoLogin_ = new QCheckBox(QStringLiteral("自动登录"), this);
  autoLogin_->setObjectName(QStringLiteral("autoLoginBox"));
  configFileNote_ = new QLabel(QStringLiteral("密码将保存在本机配置文件中"), this);
  configFileNote_->setObjectName(QStringLiteral("configFileNote"));
  configFileNote_->setStyleSheet(QStringLiteral("color: #a05a00;"));
  // The note starts hidden and appears only through `setPasswordKeptInConfigFile(true)` while the
  // inputs are visible.
  configFileNote_->hide();

  // The `&` letters give Alt shortcuts, for example Alt+L for login.
  newUser_ = makeButton(QStringLiteral("新建用户(&N)"), "newUserButton", this);
  login_ = makeButton(QStringLiteral("登录(&L)"), "loginButton", this);
  cancel_ = makeButton(QStringLiteral("取消(&C)"), "cancelButton", this);
  help_ = makeButton(QStringLiteral("帮助(&H)"), "helpButton", this);

  auto* form = new QGridLayout;
  form->setContentsMargins(24, 16, 24, 4);
  form->setHorizontalSpacing(8);
  form->setVerticalSpacing(10);
  form->addWidget(userLabel_, 0, 0);
  form->addWidget(user_, 0, 1);
  form->addWidget(passwordLabel_, 1, 0);
  form->addWidget(password_, 1, 1);
  auto* autoRow = new QHBoxLayout;
  autoRow->setSpacing(8);
  autoRow->addWidget(autoLogin_);
  autoRow->addWidget(configFileNote_);
  autoRow->addStretch(1);
  form->addLayout(autoRow, 2, 1);
  // Column 1 takes the spare width, so the boxes grow and the labels keep their size.
  form->setColumnStretch(1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(12, 8, 12, 12);
  buttons->addWidget(newUser_);
  buttons->addStretch(1);
  buttons->addWidget(login_);
  buttons->addWidget(cancel_);
  buttons->addWidget(help_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The 440-pixel minimum width keeps the banner and the four-button row from being squeezed.
  setMinimumWidth(440);
  layout->addWidget(banner_);
  layout->addLayout(form);
  layout->addLayout(buttons);

  // Choosing a name from the list moves on to the password.
  connect(user_, &QComboBox::activated, this, [this] { password_->setFocus(Qt::OtherFocusReason); });
  connect(password_, &QLineEdit::returnPressed, this, &LoginPanel::passwordEntered);
}

// This is the edit text, so it is a typed name even when the list has no such entry.
QString LoginPanel::userText() const { return user_->currentText(); }
QString LoginPanel::passwordText() const { return password_->text(); }

void LoginPanel::setUsers(const QStringList& names) {
  // The typed text is saved before `clear` wipes it, then put back after the new names are added.
  // For example, "li" typed before a refresh is still there afterwards.
  const QString typed = user_->currentText();
  user_->clear();
  user_->addItems(names);
  user_->setEditText(typed);
}

void LoginPanel::clearInputs() {
  // Clearing the edit text leaves the list of names in place.
  user_->setEditText(QString());
  password_->clear();
}

void LoginPanel::setPasswordKeptInConfigFile(bool inFile) {
  passwordInFile_ = inFile;
  // The note shows only when the password is kept in the file and the inputs are not hidden.
  configFileNote_->setHidden(inputsHidden_ || !passwordInFile_);
}

void LoginPanel::setInputsHidden(bool hidden) {
  inputsHidden_ = hidden;
  // The note follows the same rule as in `setPasswordKeptInConfigFile`, using the new hidden
  // value.
  configFileNote_->setHidden(hidden || !passwordInFile_);
  for (QWidget* w : {static_cast<QWidget*>(userLabel_), static_cast<QWidget*>(user_),
                     static_cast<QWidget*>(passwordLabel_), static_cast<QWidget*>(password_),
                     static_cast<QWidget*>(autoLogin_), static_cast<QWidget*>(login_),
                     static_cast<QWidget*>(cancel_), static_cast<QWidget*>(newUser_)}) {
    // The banner and the help button are not in this list, so they stay visible while the inputs
    // are hidden.
    w->setHidden(hidden);
  }
}

}  // namespace velora::ui
