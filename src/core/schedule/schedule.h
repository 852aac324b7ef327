#pragma once
// The schedule service: the items of the six visible weeks (task rows, festivals, birthdays,
// wedding anniversaries and contact appointments), the selected day's list, and the planner's
// edits of task rows and contact appointments. Windows show what is here and ask the user the
// series-or-occurrence questions; the service takes the answer.

#include "calendar/daystyles.h"
#include "common/result.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velora::db {
class Database;
}

namespace velora::schedule {

enum class ItemKind { Task, Contact, Festival };
// Where an item comes from: the day lists order by it.
enum class ItemSource { TaskRow, Festival, SolarBirthday, LunarBirthday, Anniversary, Appointment };

// The category texts the planner shows.
inline constexpr char16_t kTaskCategory[] = u"任务";
inline constexpr char16_t kContactCategory[] = u"人脉";
inline constexpr char16_t kFestivalCategory[] = u"节日";
QString CategoryText(ItemKind kind);

// Marks: indexes into the task image list (the day style's image comes first for task items and
// is given as a style position instead).
enum Mark : int {
  kMarkReminder = 1,
  kMarkRepeating = 5,
  kMarkAttachments = 6,
  kMarkBirthday = 8,
  kMarkAnniversary = 9,
  kMarkFestival = 10,
  kMarkAppointment = 11,
};
// The mark of priority 0–3; nothing for −1 (none) or anything else.
std::optional<int> PriorityMark(int priority);

// Title suffixes of the contact items.
inline constexpr char16_t kSolarBirthdaySuffix[] = u"-阳历生日";
inline constexpr char16_t kLunarBirthdaySuffix[] = u"-阴历生日";
inline constexpr char16_t kAnniversarySuffix[] = u"-婚纪念日";

// What a task or contact item refers to (none for festivals).
struct EntryInfo {
  qint64 rowId = 0;       // rctable or usertable id; 0 for birthdays and anniversaries
  qint64 ownerId = 0;     // the task's id or the contact's keyid
  bool inSeries = false;  // isgroup
  bool repeating = false; // activelevel > 0
  QString title;
  QString email;          // the contact's address (deciphered), else its text1
  QDateTime start;
  QDateTime end;
};

struct ScheduleItem {
  ItemKind kind = ItemKind::Task;
  ItemSource source = ItemSource::TaskRow;
  QString title;
  QDateTime start;
  QDateTime end;
  std::optional<StyleColour> colour;  // task items only
  std::optional<int> stylePosition;   // task items: the day style's place in the style list
  int progress = 0;                   // task items
  int priority = -1;                  // task items
  QList<int> marks;
  std::optional<EntryInfo> info;      // none for festivals

  QString category() const { return CategoryText(kind); }
  bool isTask() const { return kind == ItemKind::Task && info.has_value(); }
  // Start day <= day <= end day.
  bool coversDay(const QDate& day) const;
};

// The six weeks shown for a month: from the Sunday before its first day (seven days before when
// the first is a Sunday) for 42 days.
struct ScheduleWindow {
  QDate first;
  QDate last;
  static ScheduleWindow forMonth(const QDate& anyDayOfMonth);
  bool contains(const QDate& d) const { return d >= first && d <= last; }
  bool operator==(const ScheduleWindow&) const = default;
};

struct ScheduleOptions {
  bool festivals = true;  // [SYS] show1
  bool contacts = true;   // [SYS] show2: birthdays, anniversaries and appointments
  // A lunar birthday also falls on its day of the leap month that repeats its month (the day list
  // of Success Today counts a leap month as its month; the planner keeps the ordinary month).
  bool leapTwins = false;
};

// A festival: month and day (lunar or solar) and the name shown.
struct Festival {
  int month = 0;
  int day = 0;  // 0 with month 1 for the lunar year's last day (除夕)
  QString name;
};
const QList<Festival>& SolarFestivals();
const QList<Festival>& LunarFestivals();

// The items of one window in planner order: task rows by start, festivals, solar birthdays, lunar
// birthdays, anniversaries, appointments. A part that fails to load is left out and named in
// `errors`; the others still load.
struct ScheduleLoad {
  ScheduleWindow window;
  QList<ScheduleItem> items;
  QStringList errors;
};
ScheduleLoad LoadSchedule(db::Database& db, const ScheduleWindow& window, const ScheduleOptions& options);

// Entries of one day as the day list shows them: items with an entry (no festivals) covering the
// day, in planner order.
QList<ScheduleItem> DayList(const QList<ScheduleItem>& items, const QDate& day);
// Every item covering the day, festivals included, by start then title.
QList<ScheduleItem> ItemsOfDay(const QList<ScheduleItem>& items, const QDate& day);

// The questions the windows ask before a change of a repeating series.
inline constexpr char16_t kOpenSeriesQuestion[] =
    u"打开定期循环任务吗？\r\r 是 - 循环序列任务\r\r 否 - 只是选择的任务";
inline constexpr char16_t kProgressSeriesQuestion[] =
    u"修改整个循环任务序列吗？\r\r 是 - 循环序列任务\r\r 否 - 只是选择的任务";
inline constexpr char16_t kDeleteContactSeriesQuestion[] =
    u"从日历表中删除人脉提醒重复序列吗？\r\r是 - 删除此重复序列\r\r否 - 只是选择的人脉提醒";
inline constexpr char16_t kDeleteTaskSeriesQuestion[] =
    u"从日历表中删除重复任务序列？\r\r是 - 删除此重复序列\r\r否 - 只是选择的任务";
inline constexpr char16_t kDeleteTaskQuestion[] = u"从日历表中删除选择任务吗？";
inline constexpr char16_t kNothingSelectedToDelete[] = u"请在日历表中选择要删除的日程！";

// The answer to a series question: Yes = the whole series, No = the chosen occurrence.
enum class Scope { Series, Occurrence };

// The progress steps of "完成" (and "已完成" = 100).
inline constexpr int kProgressSteps[] = {0, 25, 50, 75, 100};

class ScheduleService {
 public:
  using Clock = std::function<QDateTime()>;
  explicit ScheduleService(db::Database& db, Clock clock = {});

  // Loads the window of `month` unless it is already loaded (force reloads anyway).
  void reload(const QDate& month, const ScheduleOptions& options, bool force = false);
  const ScheduleLoad& loaded() const { return load_; }
  const QList<ScheduleItem>& items() const { return load_.items; }
  QList<ScheduleItem> dayList(const QDate& day) const { return DayList(load_.items, day); }

  // A task item moved, resized or retitled in the planner. An occurrence of a repeating task
  // leaves its series; a non-repeating task takes the title and times too. The row's reminder
  // keeps its lead: the time of day on the new start day, or as long before the new start (or end,
  // for a reminder before the end) as before; a reminder that now lies ahead is raised again.
  Status changeTaskItem(const EntryInfo& entry, const QString& title, const QDateTime& start, const QDateTime& end);
  // "优先级": −1 (none) to 3 on the row, which leaves its series.
  Status setPriority(const EntryInfo& entry, int priority);
  // "完成" / "已完成". For a repeating task `scope` is the answer to kProgressSeriesQuestion;
  // a non-repeating task changes the task and this row.
  Status setProgress(const EntryInfo& entry, int progress, Scope scope);
  // "从日历表中删除" of a task item (the task stays) or a contact item. `scope` answers the series
  // question (a non-repeating task always removes its rows).
  Status deleteItem(const ScheduleItem& item, Scope scope);

  // The address to open for "给此人发邮件" / "通过邮件发送"; nothing for a festival or a missing task.
  std::optional<QString> mailLink(const ScheduleItem& item);

 private:
  Status changed(const Status& st);

  db::Database& db_;
  Clock clock_;
  ScheduleLoad load_;
  ScheduleOptions options_;
  QDate month_;  // the first day of the loaded month; invalid before the first load
};

// "mailto:" links with every part percent-encoded.
QString ContactMailLink(const QString& address);
QString TaskMailLink(const QString& subject, const QString& goal, const QString& remarks);

}  // namespace velora::schedule
