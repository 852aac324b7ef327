#pragma once
// "添加密码信息": one record of the safe. Passwords are masked unless "显示密码" is ticked, and the
// confirmation must equal the password before the record is stored.

#include "safe/safeservice.h"

#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velora::ui {

class SafeRecordDialog : public QDialog {
  Q_OBJECT
 public:
  using Saver = std::function<safe::SaveOutcome(const safe::SafeRecord& record)>;
  explicit SafeRecordDialog(Saver saver, QWidget* parent = nullptr);

  // Fills the lists, empties every field, then shows `record` when given (id -1 otherwise).
  void present(const QStringList& categories, const QStringList& users,
               const std::optional<safe::SafeRecord>& record);
  // Closes without storing and forgets what was typed.
  void dismiss();
  qint64 recordId() const { return id_; }

  QComboBox* categoryBox() const { return category_; }
  QLineEdit* titleBox() const { return title_; }
  QComboBox* userBox() const { return user_; }
  QLineEdit* passwordBox() const { return password_; }
  QLineEdit* confirmationBox() const { return confirmation_; }
  QCheckBox* revealBox() const { return reveal_; }
  QLineEdit* urlBox() const { return url_; }
  QPlainTextEdit* remarkBox() const { return remark_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }

 signals:
  void saved(const safe::SafeEntry& entry, qint64 previousId);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void store();
  void clearFields();
  Saver saver_;
  qint64 id_ = -1;
  QComboBox* category_;
  QLineEdit* title_;
  QComboBox* user_;
  QLineEdit* password_;
  QLineEdit* confirmation_;
  QCheckBox* reveal_;
  QLineEdit* url_;
  QPlainTextEdit* remark_;
  QPushButton* save_;
  QPushButton* cancel_;
};

}  // namespace velora::ui
