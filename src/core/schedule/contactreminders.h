#pragma once
// A contact's reminder rule: what the contact's userinfo row keeps (txlevel, txdaystr, txxhcs,
// txstarttime, txendtime, alarmtime, uxy), what the "提醒设置" window shows of it, and the usertable
// rows it gives — one per occurrence, replaced as a whole. The repetition is the task editor's
// (tasks/repetition.h): same day list, same expansion, same count and end-date rules.

#include "common/result.h"
#include "tasks/repetition.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <optional>

namespace velora::db {
class Database;
}

namespace velora::schedule {

// The text of a rule without one of its own: this prefix and the contact's name.
inline constexpr char16_t kContactReminderPrefix[] = u"请联系:";
QString DefaultReminderText(const QString& contactName);

// The time of day the window offers for a contact without a rule.
inline constexpr int kDefaultReminderHour = 11;

// The rule as the userinfo row stores it.
struct StoredReminderRule {
  int kind = tasks::kRepeatNone;  // txlevel: 0 none, 1 daily … 4 yearly
  QString dayStr;                 // txdaystr; empty without a rule
  int count = 0;                  // txxhcs
  QDateTime start;                // txstarttime: the repetition start at the reminder's time of day
  QDateTime end;                  // txendtime: the repetition end (a date)
  QDateTime alarmTime;            // alarmtime: only its time of day counts; invalid when none
  QString text;                   // uxy, deciphered

  bool operator==(const StoredReminderRule&) const = default;
};

// What the window shows: "提醒", "提醒时间:", "提醒信息:" and the repetition panel's rule (whose
// kind is the chosen "重复方式" even while "提醒" is not ticked).
struct ContactReminderRule {
  bool enabled = false;
  QTime timeOfDay = QTime(kDefaultReminderHour, 0);
  QString text;
  tasks::RepeatRule repeat;

  bool operator==(const ContactReminderRule&) const = default;
};

// The window as first created: "提醒" unticked, 11:00, "每天" every 1 day for 10 times from today,
// today's weekday ticked, the month list at this month, the monthly and yearly day today's day, and
// the end brought in line with the count.
ContactReminderRule FirstOpenReminderRule(const QDateTime& now);

// Fills the window from a stored rule, over what it showed before (`shown`; the first-open state when
// none): a count of at least 1 ticks "提醒" and sets the count; a valid start and end are taken;
// the day list sets the kind's panel; a stored kind outside 1–4 means no rule (unticked, start now,
// 11:00, today's weekday, month and day, end ten days on). The contact editor's part follows: the
// time of day from alarmtime when there is one, the text from uxy or "请联系:" + the name. A stored
// rule ends after its count when the count leads to its end, else at its end when the end gives its
// count (else as shown). Count and end are then brought in line, so loading a rule as stored and
// storing it again changes nothing.
ContactReminderRule LoadReminderRule(const StoredReminderRule& stored, const QString& contactName,
                                     const QDateTime& now, const std::optional<ContactReminderRule>& shown = {});

// Hands the window's rule back as stored: kind 0 and an empty day list while "提醒" is not ticked,
// else the kind and its day list; start = the repetition start at the time of day; end = the
// repetition end; count as shown; alarmtime = the start's date at the time of day; the text.
StoredReminderRule ReadReminderRule(const ContactReminderRule& rule);

// One usertable row.
struct ContactAppointment {
  QDate day;            // startdate = enddate = day at 00:00
  QDateTime alarmTime;  // the day at the reminder's time of day
  bool reminded = false;  // gqwtx: alarmTime already past when written

  bool operator==(const ContactAppointment&) const = default;
};

// The occurrence days of the rule in writing order (the task expansion: daily and monthly in date
// order up to 100, weekly weekday by weekday without a cap, yearly exactly `count`); none while
// "提醒" is not ticked.
QList<QDate> ContactReminderDates(const ContactReminderRule& rule);
QList<ContactAppointment> ContactAppointments(const ContactReminderRule& rule, const QDateTime& now);

// A contact's row as the reminder needs it.
struct ContactReminderSource {
  qint64 key = 0;
  QString name;  // deciphered
  StoredReminderRule stored;
};
// Fails with a readable message when `key` is no contact (missing, or a group).
Result<ContactReminderSource> ReadContactReminder(db::Database& db, qint64 key);

// Replaces the contact's usertable rows by the rule's occurrences (title = the text trimmed), in
// one transaction; none while "提醒" is not ticked. Returns the number of rows written.
Result<int> RebuildContactReminders(db::Database& db, qint64 key, const ContactReminderRule& rule,
                                    const QDateTime& now);

// Stores the rule in the contact's row as the contact editor saves it (the seven reminder columns
// and updatetime; uxy enciphered when the row is still in the enciphered form).
Status SaveContactReminderRule(db::Database& db, qint64 key, const ContactReminderRule& rule, const QDateTime& now);

// Both, in one transaction: what saving a contact after "提醒设置" does.
Result<int> SetContactReminder(db::Database& db, qint64 key, const ContactReminderRule& rule, const QDateTime& now);

}  // namespace velora::schedule
