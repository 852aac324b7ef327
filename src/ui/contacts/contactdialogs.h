#pragma once
// The contact editor's small dialogs: the activity window "用户活动内容" and the custom-caption
// dialog "修改".

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <optional>

class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace velora::ui {

inline constexpr char16_t kActivityWindowCaption[] = u"用户活动内容";
inline constexpr char16_t kCaptionDialogCaption[] = u"修改";
inline constexpr int kCustomCaptionMaxLength = 255;

// "用户活动内容": "内容：", "日期：", "确定", "取消"; fixed size, on top.
class ActivityDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ActivityDialog(QWidget* parent = nullptr);

  // An invalid `when` shows `now` (an activity without a stored date).
  void setEntry(const QString& text, const QDateTime& when, const QDateTime& now);
  QString text() const;      // trimmed
  QDateTime when() const;    // to the second

  QPlainTextEdit* textEdit() const { return text_; }
  QDateTimeEdit* dateEdit() const { return date_; }

 private:
  QPlainTextEdit* text_ = nullptr;
  QDateTimeEdit* date_ = nullptr;
};

struct ActivityInput {
  QString text;
  QDateTime when;
};
// Runs the activity window; nothing when it was cancelled.
std::optional<ActivityInput> EditActivity(QWidget* owner, const QString& text, const QDateTime& when,
                                          const QDateTime& now);

// "修改": "新名称：" holding the current caption (at most 255 characters), "确定", "取消". The new
// caption, trimmed; nothing on cancel or when left blank.
class CaptionDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CaptionDialog(const QString& current, QWidget* parent = nullptr);
  QString caption() const;
  QLineEdit* edit() const { return edit_; }

 private:
  QLineEdit* edit_ = nullptr;
};
std::optional<QString> AskCustomCaption(QWidget* owner, const QString& current);

}  // namespace velora::ui
