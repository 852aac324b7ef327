#include "schedule/reminders.h"

#include "storage/database.h"

#include <algorithm>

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

namespace {

const QString kTaskDue = QStringLiteral(
    "select 0,id,groupid,alarmdate,rctitle,soundfile,programfile from rctable "
    "where gqwtx=0 and isalarm=1 and alarmdate<?");
const QString kContactDue = QStringLiteral(
    "select 1,id,groupid,alarmtime,title,'','' from usertable where gqwtx=0 and alarmtime>=? and alarmtime<?");

bool readDue(const db::RowView& r, QList<DueReminder>& out) {
  DueReminder& d = out.emplace_back();
  d.kind = r.integer(0) == 0 ? ReminderKind::Task : ReminderKind::Contact;
  d.rowId = r.integer(1);
  d.ownerId = r.integer(2);
  d.moment = r.dateTime(3);
  d.title = r.text(4);
  d.soundFile = r.text(5);
  d.programFile = r.text(6);
  return true;
}

void sortDue(QList<DueReminder>& due) {
  std::stable_sort(due.begin(), due.end(), [](const DueReminder& a, const DueReminder& b) {
    if (a.kind != b.kind) return a.kind == ReminderKind::Task;
    if (a.moment != b.moment) return a.moment < b.moment;
    return a.rowId < b.rowId;
  });
}

}  // namespace

DueSelection SelectDue(db::Database& db, const QDateTime& minute, const std::optional<QDateTime>& since) {
  DueSelection out;
  // Tasks: every row whose moment is this minute or earlier, so reminders missed while the program
  // was closed are raised at the first poll. Contacts: their minute only, which `since` stretches
  // back to the previous poll of a running program.
  const QDateTime from = since && *since < minute ? *since : minute;
  const QString through = throughMinute(minute);
  // Both steps in one statement: one read lock and one look at the file instead of two, which is
  // most of a poll's cost. Should it fail, each step runs alone, so one failing step does not stop
  // the other. The few due rows are put in raising order here (tasks, then contacts, each by
  // moment and id) rather than by a sort in SQL.
  static const QString both = kTaskDue + QStringLiteral(" union all ") + kContactDue;
  if (db.scan(both, {through, minuteText(from), through},
              [&](const db::RowView& r) { return readDue(r, out.reminders); })) {
    sortDue(out.reminders);
    return out;
  }
  out.reminders.clear();
  if (const Status st = db.scan(kTaskDue, {through}, [&](const db::RowView& r) { return readDue(r, out.reminders); });
      !st) {
    out.reminders.clear();
    out.tasksFailed = true;
    out.errors << QStringLiteral("rctable: ") + st.error();
  }
  QList<DueReminder> contacts;
  if (const Status st = db.scan(kContactDue, {minuteText(from), through},
                                [&](const db::RowView& r) { return readDue(r, contacts); });
      !st) {
    out.contactsFailed = true;
    out.errors << QStringLiteral("usertable: ") + st.error();
  } else {
    out.reminders << contacts;
  }
  sortDue(out.reminders);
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
