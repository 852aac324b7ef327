#include "schedule/contactreminders.h"

#include "crypto/cipher.h"
#include "storage/database.h"

#include <algorithm>

namespace velora::schedule {

using namespace velora::tasks;

namespace {

const QString kPlainMarker = QStringLiteral("2");

bool hasKind(int kind) { return kind >= kRepeatDaily && kind <= kRepeatYearly; }

// A stored date-time counts when its whole-day part lies after the zero day (1899-12-30) that older
// files keep for "no date".
const QDate kZeroDay(1899, 12, 30);
bool hasDate(const QDateTime& t) { return t.isValid() && t.date() > kZeroDay; }
// A time of day counts unless the whole value is zero.
bool hasTime(const QDateTime& t) { return t.isValid() && !(t.date() <= kZeroDay && t.time() == QTime(0, 0)); }

QTime minuteOf(const QTime& t) { return QTime(t.hour(), t.minute()); }

QVariant dateTimeParam(const QDateTime& t) { return t.isValid() ? QVariant(t) : QVariant(); }

// The occurrence rows of the task expansion: each day at 00:00, reminded at the time of day.
QList<Occurrence> occurrencesOf(const ContactReminderRule& rule) {
  if (!rule.enabled || !hasKind(rule.repeat.kind) || !rule.repeat.start.isValid()) return {};
  ReminderRule reminder;
  reminder.rule = kRemindAtTimeOnStartDay;
  reminder.timeOfDay = rule.timeOfDay.isValid() ? minuteOf(rule.timeOfDay) : QTime(0, 0);
  return ExpandOccurrences(QDateTime(rule.repeat.start, QTime(0, 0)), QDateTime(), rule.repeat, reminder);
}

}  // namespace

QString DefaultReminderText(const QString& contactName) {
  return QString::fromUtf16(kContactReminderPrefix) + contactName;
}

ContactReminderRule FirstOpenReminderRule(const QDateTime& now) {
  ContactReminderRule r;
  // The contact editor presets the count to 10 and the intervals and days to 1.
  r.repeat.kind = kRepeatDaily;
  r.repeat.interval = 1;
  r.repeat.day = 1;
  r.repeat.count = 10;
  r.repeat.byEndDate = false;
  return LoadReminderRule(StoredReminderRule{}, QString(), now, r);
}

ContactReminderRule LoadReminderRule(const StoredReminderRule& stored, const QString& contactName,
                                     const QDateTime& now, const std::optional<ContactReminderRule>& shown) {
  ContactReminderRule r = shown ? *shown : FirstOpenReminderRule(now);
  if (stored.count >= 1) {
    r.enabled = true;
    r.repeat.count = stored.count;
  }
  if (hasDate(stored.start)) r.repeat.start = stored.start.date();
  if (hasDate(stored.end)) r.repeat.end = stored.end.date();

  if (hasKind(stored.kind)) {
    r.repeat.kind = stored.kind;
    // An empty day list leaves the daily interval as shown; a day that is no number counts as 1.
    if (stored.kind != kRepeatDaily || !stored.dayStr.trimmed().isEmpty())
      ParseDayStr(stored.kind, stored.dayStr, r.repeat, 1);
  } else {
    const QDate today = now.date();
    r.enabled = false;
    r.repeat.start = today;
    r.timeOfDay = QTime(kDefaultReminderHour, 0);
    r.repeat.weekdays[size_t(today.dayOfWeek() - 1)] = true;
    r.repeat.month = today.month();
    r.repeat.day = today.day();
    r.repeat.end = today.addDays(10);
  }
  if (!hasKind(r.repeat.kind)) r.repeat.kind = kRepeatDaily;  // the panel always has a kind chosen

  // Whether the rule ends after its count or at its date is not stored: the stored pair tells. A
  // count that leads to the stored end came from "重复"; else an end that gives the stored count
  // came from "重复截止日期" (a weekly rule of 140 days to its end date stores the count 100 and
  // keeps all its days). A pair that neither gives keeps the mode the window shows.
  if (hasKind(stored.kind) && hasDate(stored.start) && hasDate(stored.end) && stored.count >= 1) {
    RepeatRule byCount = r.repeat;
    byCount.byEndDate = false;
    RepeatRule byEnd = r.repeat;
    byEnd.byEndDate = true;
    if (ReconcileRepeatRange(byCount).end == r.repeat.end)
      r.repeat.byEndDate = false;
    else if (ReconcileRepeatRange(byEnd).count == stored.count)
      r.repeat.byEndDate = true;
  }

  // The contact editor's part.
  if (hasTime(stored.alarmTime)) r.timeOfDay = minuteOf(stored.alarmTime.time());
  r.text = stored.text.trimmed().isEmpty() ? DefaultReminderText(contactName) : stored.text;

  r.repeat = ReconcileRepeatRange(r.repeat);
  return r;
}

StoredReminderRule ReadReminderRule(const ContactReminderRule& rule) {
  StoredReminderRule s;
  const bool on = rule.enabled && hasKind(rule.repeat.kind);
  const QTime time = rule.timeOfDay.isValid() ? minuteOf(rule.timeOfDay) : QTime(0, 0);
  s.kind = on ? rule.repeat.kind : kRepeatNone;
  s.dayStr = on ? FormatDayStr(rule.repeat) : QString();
  s.count = rule.repeat.count;
  if (rule.repeat.start.isValid()) s.start = QDateTime(rule.repeat.start, time);
  if (rule.repeat.end.isValid()) s.end = QDateTime(rule.repeat.end, QTime(0, 0));
  s.alarmTime = QDateTime(rule.repeat.start.isValid() ? rule.repeat.start : kZeroDay, time);
  s.text = rule.text;
  return s;
}

QList<QDate> ContactReminderDates(const ContactReminderRule& rule) {
  if (!rule.enabled || !hasKind(rule.repeat.kind)) return {};
  return RepeatDates(rule.repeat);
}

QList<ContactAppointment> ContactAppointments(const ContactReminderRule& rule, const QDateTime& now) {
  QList<ContactAppointment> out;
  const QList<Occurrence> occurrences = occurrencesOf(rule);
  out.reserve(occurrences.size());
  for (const Occurrence& o : occurrences) out.append({o.start.date(), o.remindAt, AlreadyReminded(o.remindAt, now)});
  return out;
}

Result<ContactReminderSource> ReadContactReminder(db::Database& db, qint64 key) {
  using R = Result<ContactReminderSource>;
  auto rows = db.query(QStringLiteral("select uname,kzfield2,nodetype,txlevel,txdaystr,txxhcs,txstarttime,txendtime,"
                                      "alarmtime,uxy from userinfo where keyid=?"),
                       {key});
  if (!rows) return R::fail(rows.error());
  if (rows->isEmpty()) return R::fail(QStringLiteral("没有这个人脉：%1").arg(key));
  const db::Row& r = rows->first();
  if (r.integer(QStringLiteral("nodetype")) == 1) return R::fail(QStringLiteral("这是人脉分组，不是人脉：%1").arg(key));
  const bool enciphered = r.text(QStringLiteral("kzfield2")) != kPlainMarker;
  auto text = [&](const QString& column) {
    const QString v = r.text(column);
    return enciphered ? CipherField(v, column, true) : v;
  };
  auto dateTime = [&](const QString& column) {
    return r.isNull(column) ? QDateTime() : db::parseDateTime(r.text(column));
  };
  ContactReminderSource c;
  c.key = key;
  c.name = text(QStringLiteral("uname"));
  c.stored.kind = int(r.integer(QStringLiteral("txlevel")));
  c.stored.dayStr = r.text(QStringLiteral("txdaystr"));
  c.stored.count = int(r.integer(QStringLiteral("txxhcs")));
  c.stored.start = dateTime(QStringLiteral("txstarttime"));
  c.stored.end = dateTime(QStringLiteral("txendtime"));
  c.stored.alarmTime = dateTime(QStringLiteral("alarmtime"));
  c.stored.text = text(QStringLiteral("uxy"));
  return R::ok(std::move(c));
}

Result<int> RebuildContactReminders(db::Database& db, qint64 key, const ContactReminderRule& rule,
                                    const QDateTime& now) {
  const QList<Occurrence> occurrences = occurrencesOf(rule);
  const QString title = rule.text.trimmed();
  const Status st = db.transaction([&]() -> Status {
    // A day that keeps its appointment keeps its row: only what changed is written, so a new time
    // of day touches the reminder index alone and an unchanged rule writes nothing. The start index
    // spans every contact's days, and rewriting it was most of a rebuild's cost.
    struct OldRow {
      qint64 id;
      QString title, start, end, alarm;
      qint64 reminded;
    };
    QHash<QString, QList<OldRow>> byStart;  // by start text, oldest row first
    Status read = db.scan(
        QStringLiteral("select id,title,startdate,enddate,alarmtime,gqwtx from usertable where groupid=? order by id"),
        {key}, [&](const db::RowView& r) {
          byStart[r.text(2)].append({r.integer(0), r.text(1), r.text(2), r.text(3), r.text(4), r.integer(5)});
          return true;
        });
    if (!read) return read;

    QList<db::Params> changed;
    QList<const Occurrence*> fresh;
    for (const Occurrence& o : occurrences) {
      // Each occurrence starts and ends at the same moment.
      const QString start = db::formatDateTime(o.start);
      auto it = byStart.find(start);
      if (it == byStart.end() || it->isEmpty()) {
        fresh.append(&o);
        continue;
      }
      const OldRow old = it->takeFirst();
      const qint64 reminded = AlreadyReminded(o.remindAt, now) ? 1 : 0;
      if (old.title != title || old.end != start || old.alarm != db::formatDateTime(o.remindAt) || old.reminded != reminded)
        changed.append(db::Params{title, QVariant(o.start), QVariant(o.remindAt), reminded, old.id});
    }
    QList<db::Params> gone;
    for (const QList<OldRow>& left : std::as_const(byStart))
      for (const OldRow& old : left) gone.append(db::Params{old.id});

    if (Status s = db.execEach(QStringLiteral("delete from usertable where id=?"), gone); !s) return s;
    // Neither the start nor the owner changes, so their indexes are left alone.
    if (Status s = db.execEach(QStringLiteral("update usertable set title=?,enddate=?,alarmtime=?,gqwtx=? where id=?"),
                               changed);
        !s)
      return s;
    // Many rows per statement (within SQLite's 999 parameters): one statement to prepare, not one per row.
    constexpr qsizetype kRowsPerInsert = 150;
    for (qsizetype first = 0; first < fresh.size(); first += kRowsPerInsert) {
      const qsizetype n = std::min(kRowsPerInsert, fresh.size() - first);
      QString sql = QStringLiteral("insert into usertable (groupid,title,startdate,enddate,alarmtime,gqwtx) values ");
      db::Params params;
      params.reserve(n * 6);
      for (qsizetype i = first; i < first + n; ++i) {
        const Occurrence& o = *fresh.at(i);
        sql += i == first ? QStringLiteral("(?,?,?,?,?,?)") : QStringLiteral(",(?,?,?,?,?,?)");
        params << key << title << QVariant(o.start) << QVariant(o.start) << QVariant(o.remindAt)
               << AlreadyReminded(o.remindAt, now);
      }
      if (Status s = db.exec(sql, params); !s) return s;
    }
    return Status::ok();
  });
  if (!st) return Result<int>::fail(st.error());
  return Result<int>::ok(int(occurrences.size()));
}

Status SaveContactReminderRule(db::Database& db, qint64 key, const ContactReminderRule& rule, const QDateTime& now) {
  const StoredReminderRule s = ReadReminderRule(rule);
  return db.transaction([&]() -> Status {
    auto marker = db.query(QStringLiteral("select kzfield2 from userinfo where keyid=?"), {key});
    if (!marker) return Status::fail(marker.error());
    if (marker->isEmpty()) return Status::fail(QStringLiteral("没有这个人脉：%1").arg(key));
    // Only the reminder columns change here, so an older enciphered row keeps its form.
    const bool enciphered = marker->first().text(QStringLiteral("kzfield2")) != kPlainMarker;
    const QString text = enciphered ? CipherField(s.text, QStringLiteral("uxy"), false) : s.text;
    return db.exec(QStringLiteral("update userinfo set txlevel=?,txdaystr=?,txxhcs=?,txstarttime=?,txendtime=?,"
                                  "alarmtime=?,uxy=?,updatetime=? where keyid=?"),
                   {s.kind, s.dayStr, s.count, dateTimeParam(s.start), dateTimeParam(s.end), dateTimeParam(s.alarmTime),
                    text, QVariant(now), key});
  });
}

Result<int> SetContactReminder(db::Database& db, qint64 key, const ContactReminderRule& rule, const QDateTime& now) {
  int rows = 0;
  const Status st = db.transaction([&]() -> Status {
    if (Status s = SaveContactReminderRule(db, key, rule, now); !s) return s;
    auto made = RebuildContactReminders(db, key, rule, now);
    if (!made) return Status::fail(made.error());
    rows = *made;
    return Status::ok();
  });
  if (!st) return Result<int>::fail(st.error());
  return Result<int>::ok(rows);
}

}  // namespace velora::schedule
