#pragma once
// "定时关机": shuts down, restarts or logs off at a chosen time of day. Created once and kept, so an
// armed shutdown stays armed while the window is hidden.

#include "platform/power.h"

#include <QDateTime>
#include <QDialog>
#include <QTime>
#include <QTimer>
#include <functional>

class QCheckBox;
class QRadioButton;
class QTimeEdit;

namespace velora::ui {

// The chosen time and the current time agree when both read the same as "hh:mm:ss"; the date plays
// no part, so a time earlier than now comes round the next day.
bool ShutdownTimeMatches(const QTime& chosen, const QDateTime& now);

class TimedShutdownWindow : public QDialog {
  Q_OBJECT
 public:
  using Clock = std::function<QDateTime()>;
  static constexpr int kTickInterval = 500;  // ms

  explicit TimedShutdownWindow(Power& power, QWidget* parent = nullptr, Clock clock = {});

  // One tick of the timer, at `now`: asks (unless "不需要提示") and acts when the second matches.
  void tick(const QDateTime& now);

  bool isTimerRunning() const { return timer_.isActive(); }
  QTime chosenTime() const;
  void setChosenTime(const QTime& time);
  bool isArmed() const;
  void setArmed(bool armed);
  void setAskFirst(bool ask);  // unticks "不需要提示"
  void setAction(PowerAction action);
  PowerAction action() const;

 private:
  void syncTimer();
  QString question() const;

  Power& power_;
  Clock clock_;
  QTimer timer_;
  QTimeEdit* time_ = nullptr;
  QCheckBox* noPrompt_ = nullptr;
  QRadioButton* shutdown_ = nullptr;
  QRadioButton* restart_ = nullptr;
  QRadioButton* logOff_ = nullptr;
  QCheckBox* armed_ = nullptr;
  bool busy_ = false;  // a question or a message is open inside a tick
  QString actedAt_;    // the second the action last ran in, so one second acts once
};

}  // namespace velora::ui
