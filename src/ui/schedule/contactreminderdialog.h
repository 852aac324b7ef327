#pragma once
// "提醒设置": a contact's reminder rule — "提醒", the time of day, the text and the task editor's
// repetition panel. One instance, kept by its owner, keeps its values between uses; the owner
// loads the contact's stored rule, reads it back after OK, and has the core rebuild the
// contact's appointments from rule().

#include "schedule/contactreminders.h"

#include <QDateTime>
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;

namespace velora::ui {

class RepetitionPanel;

class ContactReminderDialog : public QDialog {
  Q_OBJECT
 public:
  using Clock = std::function<QDateTime()>;
  explicit ContactReminderDialog(QWidget* parent = nullptr, Clock clock = {});

  // Fills the window from the contact's stored rule over what it shows now; the time of day comes
  // from alarmtime when set, the text from uxy or "请联系:" + the name.
  void loadRule(const schedule::StoredReminderRule& stored, const QString& contactName);
  // The rule as the contact's row stores it (kind 0 and no day list while "提醒" is not ticked).
  schedule::StoredReminderRule readRule() const { return schedule::ReadReminderRule(rule()); }

  // Everything the window shows, and setting it all at once.
  schedule::ContactReminderRule rule() const;
  void setRule(const schedule::ContactReminderRule& rule);

  QCheckBox* remindBox() const { return remind_; }
  QTimeEdit* timeEdit() const { return time_; }
  QLineEdit* textEdit() const { return text_; }
  RepetitionPanel* repetition() const { return repetition_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* cancelButton() const { return cancel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QDateTime now() const;
  void updateShown();

  Clock clock_;
  QTabWidget* pages_ = nullptr;
  QCheckBox* remind_ = nullptr;
  QLabel* timeLabel_ = nullptr;
  QTimeEdit* time_ = nullptr;
  QLabel* textLabel_ = nullptr;
  QLineEdit* text_ = nullptr;
  RepetitionPanel* repetition_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace velora::ui
