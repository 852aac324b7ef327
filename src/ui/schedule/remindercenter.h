#pragma once
// The reminder engine of the desktop: a poll every 15 seconds over the session's database while a
// user is logged in, one pop-up per due reminder (at most one window per identity, several at
// once), and the same reminder as a desktop notice. The pop-up is the reminder; the notice only
// points to it.

#include "common/apppaths.h"
#include "schedule/reminders.h"
#include "ui/schedule/reminderpopup.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

namespace velora {
struct Platform;
namespace db {
class Database;
}
}  // namespace velora

namespace velora::ui {

class ShellController;

class ReminderCenter : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPollIntervalMs = 15000;

  // The session's open database, or nullptr while none is open; asked at every tick, since a
  // restore or compaction may close and reopen it while the timer runs.
  using DatabaseProvider = std::function<db::Database*()>;
  using Clock = std::function<QDateTime()>;

  // `platform` gives the sound player, the shell and the desktop notifier (which may be absent);
  // it outlives the center.
  ReminderCenter(DatabaseProvider database, AppPaths paths, Platform& platform, Clock clock = {},
                 QObject* parent = nullptr);
  ~ReminderCenter() override;

  // The center of the shell's sessions: it runs from each login (sessionOpened) until the user's
  // database closes (sessionClosing: switching user, restore, exit) and reads that session's
  // database. Owned by the caller; the shell and the platform outlive it.
  static std::unique_ptr<ReminderCenter> forShell(ShellController& shell, Platform& platform, Clock clock = {});

  // "详情" of task pop-ups (the task's id) and of contact pop-ups (the contact's key). Without an
  // opener the button is disabled.
  void setTaskOpener(ReminderPopup::Opener opener);
  void setContactOpener(ReminderPopup::Opener opener);

  // After login: the poll timer runs. Its first tick comes one interval later.
  void start();
  // The session's database is closing: the timer stops and the pop-ups of that session go.
  void stop();
  bool isRunning() const { return timer_.isActive(); }
  const QTimer& pollTimer() const { return timer_; }

  // One tick: raises what is due now. Returns how many reminders the poll raised (including any
  // whose identity already had a window).
  int poll();

  QList<ReminderPopup*> popups() const;
  ReminderPopup* popup(const QString& identity) const;

 private:
  void raise(const schedule::DueReminder& reminder, const QDateTime& now);
  void notify(const schedule::DueReminder& reminder);
  void forget(ReminderPopup* popup);
  void deletePopups();

  DatabaseProvider database_;
  AppPaths paths_;
  Platform& platform_;
  Clock clock_;
  QTimer timer_;
  std::unique_ptr<schedule::ReminderService> service_;
  db::Database* serviceDb_ = nullptr;  // the connection service_ reads
  QDateTime tickNow_;
  ReminderPopup::Opener taskOpener_;
  ReminderPopup::Opener contactOpener_;
  QMap<QString, QPointer<ReminderPopup>> popups_;
};

}  // namespace velora::ui
