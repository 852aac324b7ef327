#include "schedule/reminders.h"

#include "storage/database.h"

namespace velora::schedule {

namespace {

// Stored moments are "yyyy-MM-dd HH:mm:ss"; the minute's text followed by '~' sorts above every
// second of that minute, so "at or before the minute" is a text range an index can serve.
QString minuteText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }
QString throughMinute(const QDateTime& t) { return minuteText(t) + u'~'; }

QDateTime wholeMinute(const QDateTime& t) {
  const QTime time = t.time();
  return db::localDateTime(t.date(), QTime(time.hour(), time.minute()));
}

}  // namespace

int SnoozeSeconds(const QString& caption) {
  for (const SnoozeChoice& c : kSnoozeChoices)
    if (caption == QString::fromUtf16(c.caption)) return c.minutes * 60;
  return 5 * 60;
}

QString DueReminder::caption() const {
  return QString::fromUtf16(kind == ReminderKind::Task ? kTaskReminderCaption : kContactReminderCaption);
}

QString DueReminder::identity() const {
  return (kind == ReminderKind::Task ? QStringLiteral("alarm_rw") : QStringLiteral("alarm_rm")) +
         QString::number(rowId);
}

QString DueReminder::secondLine() const {
  return QString::fromUtf16(kind == ReminderKind::Task ? kTaskReminderLine : kContactReminderLine);
}

QString ReminderFirstLine(const QDateTime& minute) {
  return QString::fromUtf16(kReminderGreeting) + minuteText(minute);
}

DueSelection SelectDue(db::Database& db, const QDateTime& minute, const std::optional<QDateTime>& since) {
  DueSelection out;
  // Reminders missed while the program was closed are raised at the first poll.
  Status st = db.scan(QStringLiteral("select id,groupid,alarmdate,rctitle,soundfile,programfile from rctable "
                                     "where gqwtx=0 and isalarm=1 and alarmdate<? order by alarmdate,id"),
                      {throughMinute(minute)}, [&](const db::RowView& r) {
                        DueReminder& d = out.reminders.emplace_back();
                        d.kind = ReminderKind::Task;
                        d.rowId = r.integer(0);
                        d.ownerId = r.integer(1);
                        d.moment = r.dateTime(2);
                        d.title = r.text(3);
                        d.soundFile = r.text(4);
                        d.programFile = r.text(5);
                        return true;
                      });
  if (!st) {
    out.tasksFailed = true;
    out.errors << QStringLiteral("rctable: ") + st.error();
  }

  // Contact appointments are raised in their minute only; `since` stretches that minute back to
  // the previous poll of a running program.
  const QDateTime from = since && *since < minute ? *since : minute;
  QList<DueReminder> contacts;
  st = db.scan(QStringLiteral("select id,groupid,alarmtime,title from usertable where gqwtx=0 and alarmtime>=? and "
                              "alarmtime<? order by alarmtime,id"),
               {minuteText(from), throughMinute(minute)}, [&](const db::RowView& r) {
                 DueReminder& d = contacts.emplace_back();
                 d.kind = ReminderKind::Contact;
                 d.rowId = r.integer(0);
                 d.ownerId = r.integer(1);
                 d.moment = r.dateTime(2);
                 d.title = r.text(3);
                 return true;
               });
  if (!st) {
    out.contactsFailed = true;
    out.errors << QStringLiteral("usertable: ") + st.error();
  } else {
    out.reminders << contacts;
  }
  return out;
}

ReminderService::ReminderService(db::Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

DueSelection ReminderService::poll() {
  const QDateTime now = wholeMinute(clock_ ? clock_() : QDateTime::currentDateTime());
  DueSelection due = SelectDue(db_, now, previous_);
  QList<DueReminder> raised;
  for (const DueReminder& d : due.reminders) {
    const Status st = db_.exec(d.kind == ReminderKind::Task ? QStringLiteral("update rctable set gqwtx=1 where id=?")
                                                            : QStringLiteral("update usertable set gqwtx=1 where id=?"),
                               {d.rowId});
    // A row that cannot be marked would pop up again at every tick; it waits for the next one.
    if (st) {
      raised << d;
    } else {
      due.errors << st.error();
      if (d.kind == ReminderKind::Contact) due.contactsFailed = true;
    }
  }
  due.reminders = raised;
  // A failed contact step keeps the previous minute, so the next poll still covers the gap.
  if (!due.contactsFailed) previous_ = now;
  return due;
}

}  // namespace velora::schedule
