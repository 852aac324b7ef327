#pragma once
// "输入密码": asks for the password while the privacy lock is on.

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace velora::ui {

class UnlockDialog : public QDialog {
  Q_OBJECT
 public:
  // `check` compares the typed text (untrimmed) with the logged-in user's password.
  enum class Check { Unlocked, WrongPassword, QueryFailed };
  using Checker = std::function<Check(const QString& typed)>;
  explicit UnlockDialog(Checker check, QWidget* parent = nullptr);

  QLineEdit* passwordBox() const { return password_; }
  QPushButton* okButton() const { return ok_; }

  // "确定": checks, says "密码错误！" when wrong, and closes in every case.
  void submit();

 signals:
  void unlocked();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Checker check_;
  QLineEdit* password_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace velora::ui
