#pragma once
// Repetition and reminder rules of a task: the stored day list, the expansion of a task into its
// schedule occurrences, the reminder moment of each occurrence, and the rules that keep the count
// and the end date of the repetition page in step. Pure functions; "now" is always passed in.
// The contact reminder settings reuse the same rule.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <array>
#include <optional>

namespace velora::tasks {

enum RepeatKind : int {
  kRepeatNone = 0,
  kRepeatDaily = 1,
  kRepeatWeekly = 2,
  kRepeatMonthly = 3,
  kRepeatYearly = 4,
};

// The page's count field runs 1–100, and daily and monthly expansions stop there.
inline constexpr int kMaxRepeatCount = 100;

struct RepeatRule {
  int kind = kRepeatNone;
  int interval = 1;                  // daily: every N days; weekly: every N weeks; monthly: every M months
  std::array<bool, 7> weekdays{};    // weekly: Monday … Sunday
  bool lastDayOfMonth = false;       // monthly / yearly: "月最后一天" instead of a day
  int day = 1;                       // monthly / yearly day of the month
  int month = 1;                     // yearly: 1 = January
  QDate start;                       // activestdate
  QDate end;                         // activedate
  int count = 10;                    // cfnum
  bool byEndDate = false;            // cffs: ends at `end` rather than after `count`

  bool operator==(const RepeatRule&) const = default;
};

// `daystr` as stored: daily "N"; weekly "N,f1,…,f7" (Monday first); monthly "flag,day,M";
// yearly "flag,monthIndex,day" with flag "1" for a day and "0" for the last day, the month 0-based.
// Empty when the rule does not repeat.
QString FormatDayStr(const RepeatRule& rule);
// Reads `daystr` into the fields of `rule` that it carries (kind, dates and count are left alone).
// Items that are missing or not numbers leave their field as it was, except a monthly or yearly day
// that is no number, which takes `dayIfNotNumber` when given (the contact reminders count it as 1);
// a day list too short for its kind is ignored, as the editor ignores it.
void ParseDayStr(int kind, const QString& dayStr, RepeatRule& rule, std::optional<int> dayIfNotNumber = std::nullopt);

// The page's numbers as typed: text that is no number counts as `fallback`.
int NumberOr(const QString& text, int fallback);

enum ReminderRuleKind : int {
  kRemindAtTimeOnStartDay = 0,  // "任务开始当日时间点"
  kRemindBeforeStart = 1,       // "任务开始前"
  kRemindBeforeEnd = 2,         // "任务截止前"
};

enum LeadUnit : int { kLeadMinutes = 0, kLeadHours = 1, kLeadDays = 2 };

struct ReminderRule {
  int rule = kRemindAtTimeOnStartDay;  // txfs
  int amount = 1;                      // txfstqnum
  int unit = kLeadHours;               // txfstqtype
  QTime timeOfDay = QTime(0, 0);       // the time picker of rule 0 (alarmdate's time of day)

  bool operator==(const ReminderRule&) const = default;
};

struct Occurrence {
  QDateTime start;
  QDateTime end;
  QDateTime remindAt;  // rctable.alarmdate

  bool operator==(const Occurrence&) const = default;
};

// The reminder moment of one occurrence. `end` may be invalid (a task without an end): rule 2
// then counts back from the start.
QDateTime ReminderMoment(const ReminderRule& reminder, const QDateTime& start, const QDateTime& end);

// `gqwtx` of a row written now: a moment already past is never raised.
inline bool AlreadyReminded(const QDateTime& remindAt, const QDateTime& now) { return now > remindAt; }

// One occurrence starting at `start`: its end lies as many whole days after start's day as the
// task's end date lies after its start date, at the task's end time (the start itself when the task
// has no end), and its reminder moment follows `reminder`.
Occurrence CompleteOccurrence(const QDateTime& start, const QDateTime& taskStart, const QDateTime& taskEnd,
                              const ReminderRule& reminder);

// The days on which a repeating task occurs, in the order the rows are written: daily, monthly and
// yearly in date order; weekly weekday by weekday (all Mondays, then all Tuesdays, …). Daily and
// monthly stop after kMaxRepeatCount; yearly gives exactly `count` dates.
QList<QDate> RepeatDates(const RepeatRule& rule);

// Every occurrence of a task with start `taskStart` and end `taskEnd` (invalid when none): one at
// the task's start when the rule does not repeat, else one per repeat day at the task's start time.
// A task without a valid start has none.
QList<Occurrence> ExpandOccurrences(const QDateTime& taskStart, const QDateTime& taskEnd, const RepeatRule& rule,
                                    const ReminderRule& reminder);

// What the repetition page does after any change of interval, weekday, day, month, count, end
// date, start date or option: normalises the rule (an interval below 1 is 1; weekly without a
// weekday takes the start's; a monthly or yearly day above 28 becomes the last day of the month,
// below 1 becomes 1; a count below 1 is 1; an end before the start becomes the start) and then, ending after a count,
// sets the end to the day of the last occurrence, or, ending at a date, sets the count to the
// number of occurrences up to that date (at most kMaxRepeatCount).
RepeatRule ReconcileRepeatRange(RepeatRule rule);

}  // namespace velora::tasks
