#pragma once
// The reminder pop-up: one due task or contact reminder in a small window that stays on top. It
// plays the reminder's sound when shown, runs its program when raised and again after a snooze,
// snoozes for a chosen time ("再次提醒"), dismisses ("不再提醒") and opens what it belongs to ("详情").

#include "common/apppaths.h"
#include "schedule/reminders.h"

#include <QDateTime>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace velora {
class Shell;
class SoundPlayer;
}  // namespace velora

namespace velora::ui {

class ReminderPopup : public QWidget {
  Q_OBJECT
 public:
  // Opens the task (its id) or the contact (its key) the reminder belongs to. It may run a modal
  // window; the pop-up stays until it returns.
  using Opener = std::function<void(qint64 ownerId)>;

  // `paths` resolves stored sound names under res/sound/; `sound` plays wave, MIDI and video
  // files, `shell` opens other sounds and runs the program. All three outlive the pop-up.
  ReminderPopup(const AppPaths& paths, SoundPlayer& sound, Shell& shell, QWidget* parent = nullptr);
  ~ReminderPopup() override;

  // Fills the window from a due reminder; `now` is the minute of the poll that raised it.
  void setReminder(const schedule::DueReminder& reminder, const QDateTime& now);
  // "详情" is enabled only with an opener.
  void setOpener(Opener opener);

  // Raising: runs the program (when its file exists), then shows the window, which plays the sound.
  void present();

  // "再次提醒": hides the window, stops the sound and counts the chosen time in seconds.
  void snooze();
  // "不再提醒": stops counting and closes the window.
  void dismiss();
  // "详情".
  void openDetails();
  // Gone with the session: deleted now, or, while "详情" runs a window from it, once that returns.
  void discard();
  // One second of the snooze counter; the snooze timer calls it, tests may too.
  void tick();

  const schedule::DueReminder& reminder() const { return reminder_; }
  QString identity() const { return reminder_.identity(); }
  bool isSnoozing() const;
  int snoozeLength() const { return snoozeLength_; }  // seconds
  int snoozeCounter() const { return counter_; }
  QTimer* snoozeTimer() const { return timer_; }
  bool hasOpener() const { return static_cast<bool>(opener_); }

 signals:
  // The window was closed for good (dismissed or closed by the user); the owner may delete it.
  void closed();
  // Shown again after a snooze.
  void reshown();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void showReminder();
  void playSound();
  void stopSound();
  void runProgram();
  void centreOnScreen();
  void setOnTop(bool on);

  const AppPaths& paths_;
  SoundPlayer& sound_;
  Shell& shell_;
  schedule::DueReminder reminder_;
  Opener opener_;
  QLabel* firstLine_ = nullptr;
  QLabel* secondLine_ = nullptr;
  QLabel* subjectLine_ = nullptr;
  QComboBox* snoozeChoice_ = nullptr;
  QPushButton* snoozeButton_ = nullptr;
  QPushButton* dismissButton_ = nullptr;
  QPushButton* detailsButton_ = nullptr;
  QTimer* timer_ = nullptr;
  bool inDetails_ = false;
  bool discarded_ = false;
  int snoozeLength_ = 0;
  int counter_ = 0;
};

// The alarm-clock picture of the pop-up.
QPixmap ReminderPicture(int size);

}  // namespace velora::ui
