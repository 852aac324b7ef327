#pragma once
// The reminder poll: which task rows (rctable) and contact appointments (usertable) are due at a
// minute, and the poll that raises them and marks them reminded (gqwtx). Times are compared at
// minute resolution. The clock is injectable; the pop-up windows are the desktop's.

#include "common/result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velora::db {
class Database;
}

namespace velora::schedule {

enum class ReminderKind { Task, Contact };

inline constexpr char16_t kTaskReminderCaption[] = u"任务提醒";
inline constexpr char16_t kContactReminderCaption[] = u"人脉提醒";
inline constexpr char16_t kReminderDefaultCaption[] = u"日程提醒";
inline constexpr char16_t kReminderGreeting[] = u"您好，现在是";
inline constexpr char16_t kTaskReminderLine[] = u"您的计划任务：";
inline constexpr char16_t kContactReminderLine[] = u"您的联系计划：";
inline constexpr char16_t kReminderComingLine[] = u"即将开始，请您准备！";

struct SnoozeChoice {
  const char16_t* caption;
  int minutes;
};
inline constexpr SnoozeChoice kSnoozeChoices[] = {{u"5分钟", 5},  {u"10分钟", 10}, {u"15分钟", 15},
                                                  {u"30分钟", 30}, {u"45分钟", 45}, {u"1小时", 60},
                                                  {u"2小时", 120}, {u"3小时", 180}, {u"4小时", 240}};
// The snooze length in seconds of a caption; 5 minutes for anything not in the list.
int SnoozeSeconds(const QString& caption);

struct DueReminder {
  ReminderKind kind = ReminderKind::Task;
  qint64 rowId = 0;     // rctable or usertable id
  qint64 ownerId = 0;   // groupid: the task's id or the contact's keyid
  QDateTime moment;     // alarmdate / alarmtime
  QString title;        // rctitle / title
  QString soundFile;    // task rows only
  QString programFile;  // task rows only

  QString caption() const;   // "任务提醒" / "人脉提醒"
  QString identity() const;  // "alarm_rw" + id / "alarm_rm" + id: one window per identity
  QString secondLine() const;
  QString subjectLine() const { return QStringLiteral("  ") + title; }
};

// "您好，现在是" + the minute as "yyyy-MM-dd HH:mm".
QString ReminderFirstLine(const QDateTime& minute);

struct DueSelection {
  QList<DueReminder> reminders;  // task rows first, then contact appointments; each by moment, then id
  QStringList errors;            // a step that failed ("rctable: …", "usertable: …"); the other still ran
  bool tasksFailed = false;
  bool contactsFailed = false;
};

// What is due at `minute`, marking nothing: task rows with a reminder not yet given whose moment is
// this minute or earlier; contact appointments not yet given whose moment lies from `since`'s
// minute through `minute` (only `minute` itself without `since`, or when `since` is later).
DueSelection SelectDue(db::Database& db, const QDateTime& minute, const std::optional<QDateTime>& since = {});

class ReminderService {
 public:
  using Clock = std::function<QDateTime()>;
  explicit ReminderService(db::Database& db, Clock clock = {});

  // One tick: selects what is due now, marks it reminded and returns it in raising order. Contact
  // appointments are caught up from the previous poll's minute, so a poll that comes late (a busy
  // or suspended machine) still raises them; the first poll after login looks at this minute only.
  DueSelection poll();
  std::optional<QDateTime> previousPoll() const { return previous_; }

 private:
  db::Database& db_;
  Clock clock_;
  std::optional<QDateTime> previous_;
};

}  // namespace velora::schedule
