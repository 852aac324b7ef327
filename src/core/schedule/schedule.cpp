/*
 * Builds the six-week schedule from several stored sources and applies the planner's edits to task
 * rows and contact appointments. LoadSchedule runs one Loader over a window. It reads task rows
 * first, then festivals, then birthdays, anniversaries and appointments, as the options allow, and
 * appends each to one ScheduleLoad. A VisibleDays index maps Gregorian and lunar month-days to
 * visible dates, so each festival and contact date is matched by a hash lookup. ScheduleService
 * keeps the last loaded month and options, and reloads the window after every edit that succeeds.
 */
#include "schedule/schedule.h"

#include "calendar/lunar.h"
#include "crypto/cipher.h"
#include "schedule/rowspan.h"
#include "tasks/repetition.h"
#include "storage/database.h"

#include <QHash>
#include <QUrl>
#include <algorithm>
#include <cstdlib>

namespace velora::schedule {

namespace {

// The udtfmt value that marks a contact's birthday text as lunar; the solar query excludes it and
// the lunar query requires it.
const QString kLunarFormat = QStringLiteral("阴历");
// The kzfield2 value of a contact stored unciphered; any other value, empty included, sends uname
// and uemail through CipherField.
const QString kPlainMarker = QStringLiteral("2");

// Wraps a null-terminated UTF-16 literal, such as the category and suffix constants, as a QString.
QString S(const char16_t* s) { return QString::fromUtf16(s); }

// Entries are "MMdd" followed by one separator character, then the name. "0101*新年元旦" gives month
// 1, day 1 and everything from index 5 as the name; a "0100…" entry gives day 0.
Festival festival(const char16_t* entry) {
  const QString e = S(entry);
  return {e.mid(0, 2).toInt(), e.mid(2, 2).toInt(), e.mid(5)};
}

// "MM-dd" of a month and day: how birthdays and anniversaries are matched.
QString monthDayKey(int month, int day) {
  // Zero-padded on both parts, so (3, 7) gives "03-07", the same form that substr(…,6,5) takes
  // from a "yyyy-MM-dd" column.
  return QStringLiteral("%1-%2").arg(month, 2, 10, QChar(u'0')).arg(day, 2, 10, QChar(u'0'));
}

// The month and day of a stored "yyyy-mm-dd" text, read as written (a lunar 二月三十 is no
// Gregorian date, so the text is not parsed as one).
std::optional<std::pair<int, int>> storedMonthDay(const QString& text) {
  const QString t = text.trimmed();
  // A dash is required at indexes 4 and 7, so "1990-2-3" is rejected; "1990-02-30" passes with (2,
  // 30), since only the 1–12 and 1–31 ranges are checked.
  if (t.size() < 10 || t.at(4) != u'-' || t.at(7) != u'-') return std::nullopt;
  bool okMonth = false;
  bool okDay = false;
  const int month = t.mid(5, 2).toInt(&okMonth);
  const int day = t.mid(8, 2).toInt(&okDay);
  if (!okMonth || !okDay || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return std::make_pair(month, day);
}

QDateTime at(const QDate& d, int hour) { return db::localDateTime(d, QTime(hour, 0)); }

// The visible days by their Gregorian and lunar month-day. Every visible day is found under its own
// key, so a window that spans a new year (solar or lunar) gets each hit in the right year. The last
// day of a 29-day lunar month also stands for day 30.
struct VisibleDays {
  QHash<QString, QDate> solar;
  QHash<QString, QDate> lunar;

  // Each day is added under its Gregorian key, and under its lunar key in either `lunar` or
  // `leapLunar`. The 42 visible days span less than a year, so no solar key repeats.
  explicit VisibleDays(const ScheduleWindow& w) {
    for (QDate d = w.first; d <= w.last; d = d.addDays(1)) {
      solar.insert(monthDayKey(d.month(), d.day()), d);
      // The code is month*100+day, negative for a leap month and 0 when the date has no lunar
      // entry.
      const int code = GetLunarDateCode(d);
      if (code == 0) continue;  // outside the table
      // Birthdays are kept in ordinary months; a leap month's days are their twins.
      QHash<QString, QDate>& into = code > 0 ? lunar : leapLunar;
      const int month = std::abs(code) / 100;
      const int day = std::abs(code) % 100;
      const QString key = monthDayKey(month, day);
      // The first day found keeps the key, so a later repeat cannot replace an earlier visible
      // day.
      if (!into.contains(key)) into.insert(key, d);
      // A lunar day 29 followed by a day 1 ends a 29-day month, so a stored day 30 of that month
      // is matched to the 29th.
      if (day == 29 && GetLunarDay(d.addDays(1)) == 1) {
        const QString thirty = monthDayKey(month, 30);
        if (!into.contains(thirty)) into.insert(thirty, d);
      }
    }
  }
  // Filled only from leap-month days, under the same "MM-dd" keys as `lunar`; birthdays read it
  // only when leapTwins is set.
  QHash<QString, QDate> leapLunar;
};

// "?,?,…" for n values.
QString placeholders(qsizetype n) {
  // For n = 3 this gives "?,?,?"; for n = 0 it gives an empty string, which is why callers return
  // before building a query with no keys.
  QString s;
  for (qsizetype i = 0; i < n; ++i) s += i ? QStringLiteral(",?") : QStringLiteral("?");
  return s;
}

// One userinfo row after deciphering; `dateText` stays as stored so that storedMonthDay can read
// lunar dates.
struct ContactRow {
  qint64 key = 0;
  QString name;
  QString email;
  QString dateText;
};

QString contactText(const QString& value, const QString& column, bool enciphered) {
  return enciphered ? CipherField(value, column, true) : value;
}

// A blank deciphered address falls back to the row's text1 as it is stored, never deciphered.
QString emailOf(const QString& stored, const QString& text1, bool enciphered) {
  const QString address = contactText(stored, QStringLiteral("uemail"), enciphered);
  return address.trimmed().isEmpty() ? text1 : address;
}

// Contacts whose stored month-day is one of `keys`: name, address and date text.
Status contactsByMonthDay(db::Database& db, const QString& sql, db::Params params, const QStringList& keys,
                          QList<ContactRow>& out) {
  // With no keys the `in ()` list would be empty, so nothing is queried and `out` stays unchanged.
  if (keys.isEmpty()) return Status::ok();
  // `params` is a copy, so the caller's fixed values come first and the month-day keys follow in
  // the order of the `?` list.
  for (const QString& k : keys) params << k;
  // `sql` must still hold one "%1", which is replaced by the placeholder list. Columns are read by
  // position: key, name, date text, address, text1, cipher marker.
  return db.scan(sql.arg(placeholders(keys.size())), params, [&](const db::RowView& r) {
    ContactRow& c = out.emplace_back();
    const bool enciphered = r.text(5) != kPlainMarker;
    c.key = r.integer(0);
    c.name = contactText(r.text(1), QStringLiteral("uname"), enciphered);
    c.dateText = r.text(2);
    c.email = emailOf(r.text(3), r.text(4), enciphered);
    return true;
  });
}

// The item and its EntryInfo get the same title and times. rowId stays 0 unless the caller sets
// it, as appointments do.
ScheduleItem contactItem(ItemSource source, const ContactRow& c, const QString& suffix, const QDateTime& start,
                         const QDateTime& end, int mark) {
  ScheduleItem item;
  item.kind = ItemKind::Contact;
  item.source = source;
  item.title = c.name + suffix;
  item.start = start;
  item.end = end;
  item.marks = {mark};
  EntryInfo info;
  info.ownerId = c.key;
  info.title = item.title;
  info.email = c.email;
  info.start = start;
  info.end = end;
  item.info = info;
  return item;
}

// Holds references to the database, window and result, so all three must outlive it. Each public
// method appends its own items and reports its own failure in out_.errors.
class Loader {
 public:
  // days_ is built from the window once and shared by festivals, birthdays and anniversaries.
  Loader(db::Database& db, const ScheduleWindow& w, ScheduleLoad& out, bool leapTwins)
      : db_(db), w_(w), out_(out), days_(w), leapTwins_(leapTwins) {}

  void tasks() {
    QList<DayStyle> styles;
    if (auto s = LoadDayStyles(db_)) styles = *s;
    // Maps a style id to its index in `styles`, so each row finds its colour and style position
    // without a search.
    QHash<int, int> positions;
    for (int i = 0; i < styles.size(); ++i) positions.insert(styles.at(i).id, i);
    // Every row that overlaps the window: it starts before the window ends and ends on or after its
    // first day. A row starts at most the longest row's length before the window, so the start-date
    // index bounds the read; a row without a real length runs eight hours and may reach in from
    // the day before.
    const std::optional<int> longest = LongestRowDays(db_);
    const QString from = db::formatDate(w_.first);
    const QString dayBefore = db::formatDate(w_.first.addDays(-1));
    // '~' sorts after every digit, space and colon, so `startdate<to` keeps every time on the last
    // visible day when dates are compared as text.
    const QString to = db::formatDate(w_.last) + u'~';
    const QString sql = QStringLiteral(
        "select id,groupid,rctitle,startdate,enddate,styletype,rwjindw,tasklevel,activelevel,isalarm,fjnum,isgroup "
        "from rctable where %1 startdate<? and (startdate>=? or enddate>=?) order by startdate,id");
    db::Params params;
    // The lower bound is the window's first day minus the longest row length, and at least one day
    // back so that eight-hour rows from the day before still qualify. For example, a longest row
    // of 3 days and a first day on the 25th give "startdate>=" the 22nd.
    if (longest) params << db::formatDate(w_.first.addDays(-std::max(1, *longest)));
    // The order of values follows the `?` marks: optional lower bound, window end, the day before,
    // then the first day for the enddate test.
    params << to << dayBefore << from;
    const Status st = db_.scan(
        sql.arg(longest ? QStringLiteral("startdate>=? and") : QString()), params, [&](const db::RowView& r) {
          ScheduleItem item;
          item.kind = ItemKind::Task;
          item.title = r.text(2);
          item.start = r.dateTime(3);
          item.end = r.dateTime(4);
          // A row without a real length is shown as a working day of eight hours.
          if (!item.end.isValid() || item.end <= item.start) item.end = item.start.addSecs(8 * 3600);
          // After the eight-hour default, rows from the day before that end before the window are
          // dropped here, since the query only bounded them by start.
          if (item.end.date() < w_.first) return true;
          const int style = int(r.integer(5));
          if (auto p = positions.find(style); p != positions.end()) {
            item.stylePosition = *p;
            item.colour = styles.at(*p).colour;
          } else {
            // A style id missing from the day styles gets an opaque colour built from
            // kSystemColourWindow and no style position.
            item.colour = StyleColour{0xFF000000u | kSystemColourWindow};
          }
          item.progress = int(r.integer(6));
          // A NULL tasklevel becomes −1, which PriorityMark maps to no mark.
          item.priority = r.isNull(7) ? -1 : int(r.integer(7));
          const bool repeating = r.integer(8) > 0;
          // Marks are appended in a fixed order: reminder, priority, repeating, attachments.
          if (r.integer(9) != 0) item.marks << kMarkReminder;
          if (auto m = PriorityMark(item.priority)) item.marks << *m;
          if (repeating) item.marks << kMarkRepeating;
          if (r.integer(10) != 0) item.marks << kMarkAttachments;
          EntryInfo info;
          info.rowId = r.integer(0);
          info.ownerId = r.integer(1);
          info.inSeries = r.integer(11) != 0;
          info.repeating = repeating;
          info.title = item.title;
          info.start = item.start;
          info.end = item.end;
          item.info = info;
          out_.items << item;
          return true;
        });
    if (!st) out_.errors << QStringLiteral("rctable: ") + st.error();
  }

  void festivals() {
    for (const Festival& f : SolarFestivals()) {
      // Each solar festival appears at most once, because a month-day key maps to one visible day.
      if (auto d = days_.solar.find(monthDayKey(f.month, f.day)); d != days_.solar.end()) addFestival(f, *d);
    }
    for (const Festival& f : LunarFestivals()) {
      for (QDate d = w_.first; d <= w_.last; d = d.addDays(1)) {
        // Day 0 means the day before lunar month 1, day 1, which is the last day of the lunar
        // year. Other festivals must match the exact lunar code, so a leap month's days never
        // match.
        const bool hit = f.day == 0 ? GetLunarDateCode(d.addDays(1)) == f.month * 100 + 1
                                    : GetLunarDateCode(d) == f.month * 100 + f.day;
        if (hit) {
          addFestival(f, d);
          // Only the first matching visible day is used for each lunar festival.
          break;
        }
      }
    }
  }

  void birthdays() {
    // The template has two slots: %1 for the lunar test and %2 for the placeholder list. The inner
    // arg turns %2 into "%1", which contactsByMonthDay then fills.
    const QString sql = QStringLiteral(
        "select keyid,uname,uhsr,uemail,text1,kzfield2 from userinfo where uisalart=1 and uhsr<>'' and %1 "
        "and substr(uhsr,6,5) in (%2)");
    {
      QList<ContactRow> rows;
      const Status st = contactsByMonthDay(
          db_, sql.arg(QStringLiteral("(udtfmt is null or udtfmt<>?)"), QStringLiteral("%1")), {kLunarFormat},
          days_.solar.keys(), rows);
      if (!st) out_.errors << QStringLiteral("userinfo: ") + st.error();
      // Solar birthdays start and end at 08:00, while lunar birthdays and anniversaries span 00:00
      // to 23:00.
      addDated(ItemSource::SolarBirthday, rows, {&days_.solar}, kSolarBirthdaySuffix, 8, 8, kMarkBirthday);
    }
    {
      QList<const QHash<QString, QDate>*> lunarDays = {&days_.lunar};
      if (leapTwins_) lunarDays << &days_.leapLunar;
      QStringList keys;
      for (const auto* h : lunarDays) keys << h->keys();
      // The ordinary and leap maps share "MM-dd" keys, so duplicates are removed before the `in`
      // list is built. addDated still checks both maps, so one contact can be shown on both days.
      keys.removeDuplicates();
      QList<ContactRow> rows;
      const Status st = contactsByMonthDay(db_, sql.arg(QStringLiteral("udtfmt=?"), QStringLiteral("%1")),
                                           {kLunarFormat}, keys, rows);
      if (!st) out_.errors << QStringLiteral("userinfo: ") + st.error();
      addDated(ItemSource::LunarBirthday, rows, lunarDays, kLunarBirthdaySuffix, 0, 23, kMarkBirthday);
    }
  }

  void anniversaries() {
    QList<ContactRow> rows;
    // Anniversaries have no lunar test, so every stored ujhjnr is matched against Gregorian days
    // only, and the SQL's only "%1" is the placeholder list.
    const Status st = contactsByMonthDay(
        db_,
        QStringLiteral("select keyid,uname,ujhjnr,uemail,text1,kzfield2 from userinfo where jnrtx=1 and ujhjnr<>'' "
                       "and substr(ujhjnr,6,5) in (%1)"),
        {}, days_.solar.keys(), rows);
    if (!st) out_.errors << QStringLiteral("userinfo: ") + st.error();
    addDated(ItemSource::Anniversary, rows, {&days_.solar}, kAnniversarySuffix, 0, 23, kMarkAnniversary);
  }

  void appointments() {
    // Appointments are read straight by start date over the window, with the same '~' end bound as
    // the task query. The join drops any appointment whose groupid has no contact.
    const Status st = db_.scan(
        QStringLiteral("select ut.id,ut.groupid,ut.title,ut.startdate,ui.uemail,ui.text1,ui.kzfield2 from usertable ut "
                       "join userinfo ui on ut.groupid=ui.keyid where ut.startdate>=? and ut.startdate<? "
                       "order by ut.startdate,ut.id"),
        {db::formatDate(w_.first), QString(db::formatDate(w_.last) + u'~')}, [&](const db::RowView& r) {
          const QDate day = r.dateTime(3).date();
          if (!day.isValid()) return true;
          ContactRow c;
          c.key = r.integer(1);
          c.name = r.text(2);
          // The item's title is the appointment's own title from usertable, not the contact's
          // name, and no suffix is added.
          c.email = emailOf(r.text(4), r.text(5), r.text(6) != kPlainMarker);
          ScheduleItem item =
              contactItem(ItemSource::Appointment, c, QString(), at(day, 8), at(day, 16), kMarkAppointment);
          // Set after contactItem, which leaves rowId at 0, so deleteItem can remove this single
          // usertable row.
          item.info->rowId = r.integer(0);
          out_.items << item;
          return true;
        });
    if (!st) out_.errors << QStringLiteral("usertable: ") + st.error();
  }

 private:
  void addFestival(const Festival& f, const QDate& d) {
    ScheduleItem item;
    item.kind = ItemKind::Festival;
    item.source = ItemSource::Festival;
    item.title = f.name;
    item.start = at(d, 0);
    item.end = at(d, 23);
    item.marks = {kMarkFestival};
    out_.items << item;
  }

  // `hits` holds pointers into `rows`, so `rows` must not change while it is in use. A contact
  // whose month-day appears in several maps gives one hit per map.
  void addDated(ItemSource source, QList<ContactRow>& rows, const QList<const QHash<QString, QDate>*>& dayMaps,
                const char16_t* suffix, int fromHour, int toHour, int mark) {
    QList<std::pair<QDate, const ContactRow*>> hits;
    for (const ContactRow& c : rows) {
      const auto md = storedMonthDay(c.dateText);
      if (!md) continue;
      for (const QHash<QString, QDate>* days : dayMaps) {
        const auto d = days->find(monthDayKey(md->first, md->second));
        if (d != days->end()) hits.append({*d, &c});
      }
    }
    // Hits are ordered by date, then by contact key, so the output does not depend on the order of
    // the query rows.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second->key < b.second->key;
    });
    for (const auto& [day, c] : hits)
      out_.items << contactItem(source, *c, S(suffix), at(day, fromHour), at(day, toHour), mark);
  }

  db::Database& db_;
  const ScheduleWindow& w_;
  ScheduleLoad& out_;
  VisibleDays days_;
  bool leapTwins_ = false;
};

}  // namespace

// Returns an empty string for any value outside the three enumerators.
QString CategoryText(ItemKind kind) {
  switch (kind) {
    case ItemKind::Task: return S(kTaskCategory);
    case ItemKind::Contact: return S(kContactCategory);
    case ItemKind::Festival: return S(kFestivalCategory);
  }
  return {};
}

// Returns the image-list index for each priority from 0 to 3, and nothing for any other value.
std::optional<int> PriorityMark(int priority) {
  switch (priority) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 4;
    case 3: return 7;
    default: return std::nullopt;
  }
}

bool ScheduleItem::coversDay(const QDate& day) const { return start.date() <= day && day <= end.date(); }

ScheduleWindow ScheduleWindow::forMonth(const QDate& anyDayOfMonth) {
  // dayOfWeek runs from Monday = 1 to Sunday = 7. Subtracting it from the 1st always reaches a
  // Sunday: a month starting on Friday (5) begins five days earlier, and one starting on Sunday
  // begins seven days earlier.
  const QDate f(anyDayOfMonth.year(), anyDayOfMonth.month(), 1);
  const QDate c = f.addDays(-f.dayOfWeek());
  // The window covers 42 days in all: the start day plus 41.
  return {c, c.addDays(41)};
}

const QList<Festival>& SolarFestivals() {
  static const QList<Festival> list = [] {
    QList<Festival> l;
    for (const char16_t* e : {u"0101*新年元旦", u"0214 情人节", u"0308 国际妇女节", u"0315 国际消费者权益日",
                              u"0401 愚人节", u"0501 国际劳动节", u"0504 中国五四青年节", u"0601 国际儿童节",
                              u"0701 中国共产党建党日", u"0801 中国建军节", u"0910 教师节", u"1001*国庆节",
                              u"1224 平安夜", u"1225 圣诞节"})
      l << festival(e);
    return l;
  }();
  return list;
}

const QList<Festival>& LunarFestivals() {
  static const QList<Festival> list = [] {
    QList<Festival> l;
    for (const char16_t* e : {u"0101*春节", u"0115 元宵节", u"0202 龙抬头", u"0505 端午节", u"0707 七七中国情人节",
                              u"0815 中秋节", u"0909 重阳节", u"1208 腊八节", u"1223 小年|祭灶", u"0100*除夕"})
      l << festival(e);
    return l;
  }();
  return list;
}

// Each step appends to `out`, which gives the planner order documented for ScheduleLoad. One step
// failing leaves the others running.
ScheduleLoad LoadSchedule(db::Database& db, const ScheduleWindow& window, const ScheduleOptions& options) {
  ScheduleLoad out;
  out.window = window;
  Loader loader(db, window, out, options.leapTwins);
  loader.tasks();
  if (options.festivals) loader.festivals();
  if (options.contacts) {
    loader.birthdays();
    loader.anniversaries();
    loader.appointments();
  }
  return out;
}

// Items without `info` are left out, so festivals never appear; the loaded order is kept.
QList<ScheduleItem> DayList(const QList<ScheduleItem>& items, const QDate& day) {
  QList<ScheduleItem> out;
  for (const ScheduleItem& i : items)
    if (i.info && i.coversDay(day)) out << i;
  return out;
}

QList<ScheduleItem> ItemsOfDay(const QList<ScheduleItem>& items, const QDate& day) {
  QList<ScheduleItem> out;
  for (const ScheduleItem& i : items)
    if (i.coversDay(day)) out << i;
  // The sort is stable, so items with the same start and title keep their loaded order.
  std::stable_sort(out.begin(), out.end(), [](const ScheduleItem& a, const ScheduleItem& b) {
    return a.start != b.start ? a.start < b.start : a.title < b.title;
  });
  return out;
}

// ---------------------------------------------------------------------------------------------

ScheduleService::ScheduleService(db::Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

void ScheduleService::reload(const QDate& month, const ScheduleOptions& options, bool force) {
  const QDate first(month.year(), month.month(), 1);
  // Any day of an already loaded month returns at once, and the new `options` are then ignored
  // unless `force` is set.
  if (!force && first == month_) return;
  month_ = first;
  options_ = options;
  load_ = LoadSchedule(db_, ScheduleWindow::forMonth(first), options);
}

// Passes `st` through unchanged. Nothing reloads after a failure or before the first reload, when
// month_ is invalid.
Status ScheduleService::changed(const Status& st) {
  // The planner shows the stored rows again, so every item of a changed series follows.
  if (st && month_.isValid()) load_ = LoadSchedule(db_, ScheduleWindow::forMonth(month_), options_);
  return st;
}

Status ScheduleService::changeTaskItem(const EntryInfo& entry, const QString& title, const QDateTime& start,
                                       const QDateTime& end) {
  return changed(db_.transaction([&]() -> Status {
    // The row as stored and the task's reminder rule (a row without its task keeps its lead to the start).
    QDateTime oldStart, oldEnd, oldAlarm;
    // Only the first row is read, since the callback returns false. A missing row leaves all three
    // times invalid, and the reminder step is then skipped.
    Status read = db_.scan(QStringLiteral("select startdate,enddate,alarmdate from rctable where id=?"), {entry.rowId},
                           [&](const db::RowView& r) {
                             oldStart = r.dateTime(0);
                             oldEnd = r.dateTime(1);
                             oldAlarm = r.dateTime(2);
                             return false;
                           });
    if (!read) return read;
    // Used when the task row is missing or txfs is NULL.
    int rule = tasks::kRemindBeforeStart;
    read = db_.scan(QStringLiteral("select txfs from mytask where id=?"), {entry.ownerId}, [&](const db::RowView& r) {
      if (!r.isNull(0)) rule = int(r.integer(0));
      return false;
    });
    if (!read) return read;

    // The title and times are written first; the reminder that follows uses only the values read
    // before this update.
    if (Status s = db_.exec(QStringLiteral("update rctable set rctitle=?,startdate=?,enddate=? where id=?"),
                            {title, start, end, entry.rowId});
        !s)
      return s;
    // The alarm is recomputed only when the row already had an alarm and both starts are valid;
    // otherwise alarmdate is left as it was.
    if (oldAlarm.isValid() && oldStart.isValid() && start.isValid()) {
      QDateTime alarm;
      if (rule == tasks::kRemindAtTimeOnStartDay) {
        alarm = QDateTime(start.date(), oldAlarm.time());
      } else if (rule == tasks::kRemindBeforeEnd && oldEnd.isValid() && end.isValid()) {
        // The reminder keeps its lead before the end. With an old end of 18:00, an alarm at 17:00
        // and a new end of 20:00, the new alarm is 19:00.
        alarm = end.addSecs(-oldAlarm.secsTo(oldEnd));
      } else {
        // The lead before the start is kept. With an old start of 09:00, an alarm at 08:30 and a
        // new start of 14:00, the new alarm is 13:30.
        alarm = start.addSecs(-oldAlarm.secsTo(oldStart));
      }
      // An injected clock replaces the system time when it is set.
      const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
      // Only a reminder still to come is raised again; one moved into the past keeps its state.
      const Status s = tasks::AlreadyReminded(alarm, now)
                           ? db_.exec(QStringLiteral("update rctable set alarmdate=? where id=?"), {alarm, entry.rowId})
                           : db_.exec(QStringLiteral("update rctable set alarmdate=?,gqwtx=0 where id=?"),
                                      {alarm, entry.rowId});
      if (!s) return s;
    }
    // A repeating occurrence leaves its series, and its task in mytask keeps the series' title and
    // times.
    if (entry.repeating)
      return db_.exec(QStringLiteral("update rctable set isgroup=0 where id=?"), {entry.rowId});
    return db_.exec(QStringLiteral("update mytask set rctitle=?,startdtime=?,enddtime=? where id=?"),
                    {title, start, end, entry.ownerId});
  }));
}

Status ScheduleService::setPriority(const EntryInfo& entry, int priority) {
  // Values outside −1 to 3 are rejected before any write, and nothing reloads.
  if (priority < -1 || priority > 3) return Status::fail(QStringLiteral("优先级无效"));
  return changed(
      db_.exec(QStringLiteral("update rctable set tasklevel=?,isgroup=0 where id=?"), {priority, entry.rowId}));
}

Status ScheduleService::setProgress(const EntryInfo& entry, int progress, Scope scope) {
  if (progress < 0 || progress > 100) return Status::fail(QStringLiteral("进度无效"));
  return changed(db_.transaction([&]() -> Status {
    // A single occurrence leaves its series and only that row changes; the task's own progress
    // stays.
    if (entry.repeating && scope == Scope::Occurrence)
      return db_.exec(QStringLiteral("update rctable set isgroup=0,rwjindw=? where id=?"), {progress, entry.rowId});
    if (Status s = db_.exec(QStringLiteral("update mytask set progress=? where id=?"), {progress, entry.ownerId}); !s)
      return s;
    // Every row of the series (groupid = the task's id) gets the task's new progress.
    if (entry.repeating)
      return db_.exec(QStringLiteral("update rctable set rwjindw=? where groupid=?"), {progress, entry.ownerId});
    return db_.exec(QStringLiteral("update rctable set rwjindw=? where id=?"), {progress, entry.rowId});
  }));
}

Status ScheduleService::deleteItem(const ScheduleItem& item, Scope scope) {
  // Festivals carry no EntryInfo, so they cannot be deleted.
  if (!item.info) return Status::fail(QStringLiteral("节日不能删除"));
  const EntryInfo& e = *item.info;
  const QString table = item.kind == ItemKind::Contact ? QStringLiteral("usertable") : QStringLiteral("rctable");
  // A contact item is removed whole only for Series. A task item is removed whole unless it
  // repeats and only the occurrence was chosen.
  const bool whole = item.kind == ItemKind::Contact ? scope == Scope::Series : (!e.repeating || scope == Scope::Series);
  if (whole)
    return changed(db_.exec(QStringLiteral("delete from ") + table + QStringLiteral(" where groupid=?"), {e.ownerId}));
  return changed(db_.exec(QStringLiteral("delete from ") + table + QStringLiteral(" where id=?"), {e.rowId}));
}

std::optional<QString> ScheduleService::mailLink(const ScheduleItem& item) {
  if (!item.info) return std::nullopt;
  if (item.kind == ItemKind::Contact) return ContactMailLink(item.info->email);
  // Task items look up their task by ownerId. A failed query or a missing task gives nothing.
  auto rows = db_.query(QStringLiteral("select rctitle,title,remarck from mytask where id=?"), {item.info->ownerId});
  if (!rows || rows->isEmpty()) return std::nullopt;
  const db::Row& r = rows->first();
  return TaskMailLink(r.text(QStringLiteral("rctitle")), r.text(QStringLiteral("title")),
                      r.text(QStringLiteral("remarck")));
}

QString ContactMailLink(const QString& address) {
  // The address keeps its '@'; anything else that could end or split the link is encoded.
  return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed(), "@"));
}

// Subject and body are encoded separately, so characters such as '&' or '=' inside them cannot
// break the query string. The result is ASCII, so reading it as Latin-1 loses nothing.
QString TaskMailLink(const QString& subject, const QString& goal, const QString& remarks) {
  return QStringLiteral("mailto:?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
         QStringLiteral("&body=") +
         QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("目标:") + goal + QStringLiteral(";备注:") + remarks));
}

}  // namespace velora::schedule
