/*
 * Polls for due reminders. A QTimer calls poll every kPollIntervalMs; poll gets the current
 * database from the provider, builds a ReminderService again whenever that connection has changed,
 * and raises a ReminderPopup and a desktop notice for each due reminder. Popups are kept by
 * identity through QPointer: forget removes one when it closes, and deletePopups discards them all
 * on stop and on destruction. forShell ties start and stop to the shell's session signals. Openers
 * set later are passed to the open popups of the matching kind.
 */
#include "ui/schedule/remindercenter.h"

#include "accounts/session.h"
#include "platform/platform.h"
#include "storage/database.h"
#include "ui/shell/shellcontroller.h"

#include <QLoggingCategory>

namespace velora::ui {

Q_LOGGING_CATEGORY(lcReminders, "velora.reminders")

ReminderCenter::ReminderCenter(DatabaseProvider database, AppPaths paths, Platform& platform, Clock clock,
                               QObject* parent)
    : QObject(parent),
      database_(std::move(database)),
      paths_(std::move(paths)),
      platform_(platform),
      clock_(std::move(clock)) {
  // The interval is set here, but only start() runs the timer.
  timer_.setInterval(kPollIntervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
}

std::unique_ptr<ReminderCenter> ReminderCenter::forShell(ShellController& shell, Platform& platform, Clock clock) {
  auto center = std::make_unique<ReminderCenter>(
      [&shell]() -> db::Database* {
        // A restore or compaction may have closed the connection between two ticks.
        Session* s = shell.session();
        return s && s->isOpen() ? &s->db() : nullptr;
      },
      shell.paths(), platform, std::move(clock));
  ReminderCenter* c = center.get();
  connect(&shell, &ShellController::sessionOpened, c, &ReminderCenter::start);
  connect(&shell, &ShellController::sessionClosing, c, &ReminderCenter::stop);
  // A center made while a user is already logged in starts at once instead of waiting for the next
  // sessionOpened.
  if (shell.loggedIn() && shell.session()) c->start();
  return center;
}

ReminderCenter::~ReminderCenter() {
  timer_.stop();
  deletePopups();
}

void ReminderCenter::setTaskOpener(ReminderPopup::Opener opener) {
  taskOpener_ = std::move(opener);
  for (ReminderPopup* p : popups())
    if (p->reminder().kind == schedule::ReminderKind::Task) p->setOpener(taskOpener_);
}

void ReminderCenter::setContactOpener(ReminderPopup::Opener opener) {
  contactOpener_ = std::move(opener);
  for (ReminderPopup* p : popups())
    if (p->reminder().kind == schedule::ReminderKind::Contact) p->setOpener(contactOpener_);
}

void ReminderCenter::start() {
  // Dropping the service makes the next tick build one over the new session's database.
  service_.reset();
  serviceDb_ = nullptr;
  timer_.start();
}

void ReminderCenter::stop() {
  timer_.stop();
  service_.reset();
  serviceDb_ = nullptr;
  // They belong to the user whose database closes: "详情" would open another user's rows.
  deletePopups();
}

int ReminderCenter::poll() {
  db::Database* db = database_ ? database_() : nullptr;
  if (!db) {
    // Closed for a restore or compaction: the next open connection gets a service of its own.
    service_.reset();
    serviceDb_ = nullptr;
    return 0;
  }
  // Comparing the pointer gives a connection opened again at another address a new service.
  if (!service_ || serviceDb_ != db) {
    // The service's clock returns tickNow_, which is set just below before poll runs, so every
    // check within one tick uses the same instant.
    service_ = std::make_unique<schedule::ReminderService>(*db, [this] { return tickNow_; });
    serviceDb_ = db;
  }
  tickNow_ = clock_ ? clock_() : QDateTime::currentDateTime();
  const schedule::DueSelection due = service_->poll();
  // Errors are only logged; the reminders that were found are still raised.
  for (const QString& error : due.errors) qCWarning(lcReminders) << "reminder poll:" << error;
  for (const schedule::DueReminder& r : due.reminders) raise(r, tickNow_);
  return static_cast<int>(due.reminders.size());
}

void ReminderCenter::raise(const schedule::DueReminder& reminder, const QDateTime& now) {
  const QString identity = reminder.identity();
  // One window per identity, also while it waits out a snooze.
  if (popup(identity)) return;
  auto* p = new ReminderPopup(paths_, *platform_.sound, *platform_.shell);
  p->setReminder(reminder, now);
  // The opener may be empty, and then the popup's "详情" button is disabled.
  p->setOpener(reminder.kind == schedule::ReminderKind::Task ? taskOpener_ : contactOpener_);
  connect(p, &ReminderPopup::closed, this, [this, p] { forget(p); });
  // A popup shown again after a snooze sends the desktop notice again.
  connect(p, &ReminderPopup::reshown, this, [this, p] { notify(p->reminder()); });
  popups_.insert(identity, p);
  p->present();
  notify(reminder);
}

void ReminderCenter::notify(const schedule::DueReminder& reminder) {
  if (platform_.notifier) platform_.notifier->notify(reminder.caption(), reminder.title);
}

void ReminderCenter::forget(ReminderPopup* popup) {
  for (auto it = popups_.begin(); it != popups_.end();) {
    // Entries whose popup was already deleted elsewhere are removed in the same pass.
    if (it.value() == popup || it.value().isNull())
      it = popups_.erase(it);
    else
      ++it;
  }
  // After this, no closed or reshown signal from this popup reaches the center.
  popup->disconnect(this);
  // Closed from its own button or close event: deleted once that has returned.
  popup->deleteLater();
}

void ReminderCenter::deletePopups() {
  // The map is emptied before the popups are discarded, so popup() and popups() never return one
  // that is being discarded.
  const auto all = popups_;
  popups_.clear();
  for (const QPointer<ReminderPopup>& p : all) {
    if (!p) continue;
    p->disconnect(this);
    p->discard();
  }
}

QList<ReminderPopup*> ReminderCenter::popups() const {
  QList<ReminderPopup*> out;
  for (const QPointer<ReminderPopup>& p : popups_)
    if (p) out << p.data();
  return out;
}

// A missing identity gives a null QPointer, so the result is nullptr.
ReminderPopup* ReminderCenter::popup(const QString& identity) const { return popups_.value(identity).data(); }

}  // namespace velora::ui
