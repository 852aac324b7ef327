/*
 * Tests how the planner loads and edits a month view, using a fresh SQLite database for each case.
 * ScheduleTest creates the schema and has helpers that insert tasks, task rows, contacts and
 * appointments. LoadSchedule then turns those rows, over a ScheduleWindow, into ScheduleItems, and
 * the tests check their order, times, marks and entries. ScheduleEditTest adds a three-row weekly
 * series and a single task, wraps the database in a ScheduleService reloaded on June 2024, and
 * checks the columns each edit writes and the items the service shows afterwards. Table tests call
 * SetUp again for each case, so every case works on its own database file.
 */
#include "schedule/schedule.h"

#include "schedule/rowspan.h"

#include "calendar/lunar.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::schedule;


namespace {

// Formats to the minute, so expected strings ignore seconds and the stored time format.
QString MSchedule(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// The temporary directory lasts for the whole test, while db_ is replaced on each SetUp. All
// helpers dereference db_, so they need a SetUp that succeeded.
class ScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset before any database is opened, so each case starts from the same key settings whether
    // or not an earlier case changed them.
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    // A fresh file each time: table tests call SetUp again for every case.
    auto r = db::Database::open(dir_.filePath(QStringLiteral("s%1.lcg").arg(++files_)), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    // Moving into the unique_ptr destroys the database of the previous case, if there is one.
    db_ = std::move(*r);
    // The helpers insert straight into the schema's tables, so the schema must exist before any of
    // them runs.
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
  }

  db::Database& db() { return *db_; }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in void functions.
  // Every task gets the fixed title and remark that MailLinkOfATaskItemReadsTheTask expects to
  // find in its link. repeatKind goes into activelevel, and 2 is what the tests use for a weekly
  // series.
  qint64 task(const QString& subject, int repeatKind = 0, int progress = 0) {
    EXPECT_TRUE(db().exec(QStringLiteral("insert into mytask (rctitle,activelevel,progress,title,remarck) "
                                         "values (?,?,?,?,?)"),
                          {subject, repeatKind, progress, QStringLiteral("目标"), QStringLiteral("备注")})
                    .isOk());
    return db().lastInsertId();
  }

  // Every row is inserted with isgroup=1 (in its task's series) and rwjindw=0 (no progress). A
  // null end stores SQL NULL, which the loader shows as an eight-hour item. The default priority
  // of -1 is the tasklevel that PriorityChangesOneRowAndTakesItOutOfTheSeries reads back from
  // untouched rows.
  qint64 row(qint64 taskId, const QString& title, const char* start, const char* end, int repeatKind = 0,
             int style = 0, int priority = -1) {
    EXPECT_TRUE(db().exec(QStringLiteral("insert into rctable (groupid,rctitle,startdate,enddate,activelevel,styletype,"
                                         "tasklevel,isgroup,rwjindw) values (?,?,?,?,?,?,?,1,0)"),
                          {taskId, title, QVariant(DT(start)), end ? QVariant(DT(end)) : QVariant(), repeatKind, style,
                           priority})
                    .isOk());
    return db().lastInsertId();
  }

  // A contact with a birthday and/or anniversary shown; names in plain unless `enciphered`.
  qint64 contact(const QString& name, const QString& birthday, bool lunar = false, const QString& anniversary = {},
                 bool enciphered = false, const QString& email = {}, const QString& text1 = {}) {
    // Only name and address go through CipherField. kzfield2 is "2" for plain rows and empty for
    // enciphered ones, and the decipher test expects the plain name in the item either way.
    const QString storedName = enciphered ? CipherField(name, QStringLiteral("uname"), false) : name;
    const QString storedMail = enciphered ? CipherField(email, QStringLiteral("uemail"), false) : email;
    // uisalart is set only when a birthday is given, and jnrtx only when an anniversary is given.
    // udtfmt picks lunar or solar reading of the birthday.
    EXPECT_TRUE(db().exec(QStringLiteral("insert into userinfo (uname,uhsr,udtfmt,uisalart,ujhjnr,jnrtx,uemail,text1,"
                                         "kzfield2,nodetype) values (?,?,?,?,?,?,?,?,?,1)"),
                          {storedName, birthday, lunar ? S(u"阴历") : S(u"阳历"), !birthday.isEmpty(), anniversary,
                           !anniversary.isEmpty(), storedMail, text1,
                           enciphered ? QString() : QStringLiteral("2")})
                    .isOk());
    return db().lastInsertId();
  }

  // The appointment belongs to the contact through groupid. Its alarm time equals its start, and
  // gqwtx starts at 0.
  qint64 appointment(qint64 contactKey, const QString& title, const char* start) {
    EXPECT_TRUE(db().exec(QStringLiteral("insert into usertable (groupid,title,startdate,alarmtime,gqwtx) "
                                         "values (?,?,?,?,0)"),
                          {contactKey, title, QVariant(DT(start)), QVariant(DT(start))})
                    .isOk());
    return db().lastInsertId();
  }

  // The window is the one of the month containing `month`. Any loader error fails the current
  // test, but the load is still returned so later checks can run.
  ScheduleLoad load(const char* month, ScheduleOptions options = {}) {
    ScheduleLoad l = LoadSchedule(db(), ScheduleWindow::forMonth(D(month)), options);
    EXPECT_TRUE(l.errors.isEmpty()) << l.errors.join(u'\n').toStdString();
    return l;
  }

  // "title@yyyy-MM-dd HH:mm" of every item of one kind, in planner order.
  static QStringList shown(const ScheduleLoad& l, ItemKind kind) {
    QStringList out;
    // Keeps the items in the order LoadSchedule returned them, so tests compare planner order, not
    // just membership.
    for (const ScheduleItem& i : l.items)
      if (i.kind == kind) out << i.title + u'@' + MSchedule(i.start);
    return out;
  }

  // Used to count the rows left after deletes and edits.
  qint64 count(const QString& sql, const db::Params& params = {}) { return db().scalar(sql, params)->toLongLong(); }

  QTemporaryDir dir_;
  // Numbers the database files (s1.lcg, s2.lcg, …) so a SetUp called again inside a test never
  // reopens an earlier case's file.
  int files_ = 0;
  std::unique_ptr<db::Database> db_;
};

// --- The window ---------------------------------------------------------------------------------

TEST(ScheduleWindowTest, SixWeeksFromTheSundayBeforeTheFirst) {
  // month may be any day of the month; first and last are the expected bounds of its window.
  struct Case {
    const char* month;
    const char* first;
    const char* last;
  } cases[] = {
      {"2024-06-15", "2024-05-26", "2024-07-06"},  // June 1 is a Saturday
      {"2024-09-30", "2024-08-25", "2024-10-05"},  // September 1 is a Sunday: a whole week before
      {"2015-01-01", "2014-12-28", "2015-02-07"},
  };
  // Worked example: 1 June 2024 is a Saturday, so the window starts on Sunday 26 May. Forty-two
  // days from there end on 6 July.
  for (const Case& c : cases) {
    const ScheduleWindow w = ScheduleWindow::forMonth(D(c.month));
    EXPECT_EQ(w.first, D(c.first)) << c.month;
    EXPECT_EQ(w.last, D(c.last)) << c.month;
  }
}

// --- Task rows ------------------------------------------------------------------------------------

TEST_F(ScheduleTest, TaskRowsWithoutARealEndLastEightHours) {
  // One task holds all rows, so only the end handling differs between them.
  const qint64 t = task(QStringLiteral("T"));
  row(t, QStringLiteral("same"), "2024-06-03 09:00", "2024-06-03 09:00");
  row(t, QStringLiteral("before"), "2024-06-04 10:30", "2024-06-04 10:00");
  row(t, QStringLiteral("none"), "2024-06-05 20:00", nullptr);
  row(t, QStringLiteral("real"), "2024-06-06 09:00", "2024-06-07 11:00");
  row(t, QStringLiteral("outside"), "2024-07-07 09:00", "2024-07-07 10:00");  // the day after the window

  QStringList got;
  // Options {false, false} turn festivals and contacts off (see
  // SettingsTurnFestivalsAndContactItemsOff), so only task items remain. An end equal to or before
  // the start, or a missing end, becomes start plus eight hours: 10:30 gives 18:30, and 20:00
  // gives 04:00 the next day. A real end is kept, and the row on 7 July is left out.
  for (const ScheduleItem& i : load("2024-06-01", {false, false}).items) got << i.title + u' ' + MSchedule(i.start) + u'-' + MSchedule(i.end);
  EXPECT_EQ(got, (QStringList{QStringLiteral("same 2024-06-03 09:00-2024-06-03 17:00"),
                              QStringLiteral("before 2024-06-04 10:30-2024-06-04 18:30"),
                              QStringLiteral("none 2024-06-05 20:00-2024-06-06 04:00"),
                              QStringLiteral("real 2024-06-06 09:00-2024-06-07 11:00")}));
}

TEST_F(ScheduleTest, TaskItemsCarryStyleColourMarksAndTheirEntry) {
  // A selectable style with id 7 that the first row's styletype points to. No style 99 exists, so
  // the second row has nothing to match.
  ASSERT_TRUE(db().exec(QStringLiteral("insert into daystyle (id,myname,mycolor,myimg,selected,systemdef) "
                                       "values (7,'x','$000000FF','a.ico',1,0)"))
                  .isOk());
  const qint64 t = task(QStringLiteral("T"), 2);
  const qint64 r = row(t, QStringLiteral("weekly"), "2024-06-03 09:00", "2024-06-03 10:00", 2, 7, 3);
  // The alarm flag, attachment count and rwjindw are set here, after the insert, because row()
  // always writes them as zero.
  ASSERT_TRUE(db().exec(QStringLiteral("update rctable set isalarm=1,fjnum=1,rwjindw=40 where id=?"), {r}).isOk());
  row(t, QStringLiteral("unstyled"), "2024-06-04 09:00", "2024-06-04 10:00", 0, 99);

  const ScheduleLoad l = load("2024-06-01", {false, false});
  // Two items in start order: the weekly row on 3 June, then the unstyled one on 4 June.
  ASSERT_EQ(l.items.size(), 2);
  const ScheduleItem& a = l.items.at(0);
  EXPECT_EQ(a.category(), S(u"任务"));
  EXPECT_EQ(a.colour, StyleColour::fromRgb(255, 0, 0));
  EXPECT_EQ(a.stylePosition, 0);
  EXPECT_EQ(a.marks, (QList<int>{kMarkReminder, 7, kMarkRepeating, kMarkAttachments}));
  EXPECT_EQ(a.progress, 40);
  ASSERT_TRUE(a.info);
  EXPECT_EQ(a.info->rowId, r);
  EXPECT_EQ(a.info->ownerId, t);
  EXPECT_TRUE(a.info->repeating);
  EXPECT_TRUE(a.info->inSeries);

  const ScheduleItem& b = l.items.at(1);
  // With no matching style, the item has no style position and falls back to the system window
  // colour.
  EXPECT_FALSE(b.stylePosition);
  EXPECT_EQ(b.colour->systemIndex(), kSystemColourWindow);
  EXPECT_TRUE(b.marks.isEmpty());
}

// --- Festivals -----------------------------------------------------------------------------------

TEST_F(ScheduleTest, FestivalsAreFoundOnTheVisibleDaysAcrossTheNewYear) {
  // December 2014: the window runs to 2015-01-10, so 元旦 is 2015's.
  EXPECT_EQ(shown(load("2014-12-01"), ItemKind::Festival),
            (QStringList{S(u"新年元旦@2015-01-01 00:00"), S(u"平安夜@2014-12-24 00:00"), S(u"圣诞节@2014-12-25 00:00")}));
  // February 2025: lunar new year on 2025-01-29, its eve the day before.
  EXPECT_EQ(shown(load("2025-02-01"), ItemKind::Festival),
            (QStringList{S(u"情人节@2025-02-14 00:00"), S(u"国际妇女节@2025-03-08 00:00"), S(u"春节@2025-01-29 00:00"), S(u"元宵节@2025-02-12 00:00"),
                         S(u"龙抬头@2025-03-01 00:00"), S(u"除夕@2025-01-28 00:00")}));
}

// Mid-Autumn 2024 fills its whole day, from 00:00 to 23:00. It has no EntryInfo, so edits and
// DayList have nothing to act on.
TEST_F(ScheduleTest, FestivalItemsRunAllDayWithoutAnEntry) {
  const ScheduleLoad l = load("2024-09-01");
  const auto it = std::find_if(l.items.begin(), l.items.end(), [](const ScheduleItem& i) { return i.title == S(u"中秋节"); });
  ASSERT_NE(it, l.items.end());
  EXPECT_EQ(MSchedule(it->start), QStringLiteral("2024-09-17 00:00"));
  EXPECT_EQ(MSchedule(it->end), QStringLiteral("2024-09-17 23:00"));
  EXPECT_EQ(it->category(), S(u"节日"));
  EXPECT_EQ(it->marks, QList<int>{kMarkFestival});
  EXPECT_FALSE(it->info);
}

// --- Birthdays, anniversaries, appointments ------------------------------------------------------

TEST_F(ScheduleTest, BirthdaysAndAnniversariesSurviveAWindowThatSpansTheNewYear) {
  // The window runs 2014-12-28 to 2015-02-07, so each month-day is placed in the year in which it
  // falls inside that range. 12-28 lands in 2014 and 01-05 in 2015. 丁's 02-08 lands on no visible
  // day.
  contact(S(u"甲"), QStringLiteral("1980-12-28"));                             // the window's first day
  contact(S(u"乙"), QStringLiteral("1990-01-05"));
  contact(S(u"丙"), QStringLiteral("1985-02-07"));                             // the window's last day
  contact(S(u"丁"), QStringLiteral("1985-02-08"));                             // just after it
  contact(S(u"戊"), QString(), false, QStringLiteral("2000-12-31"));
  contact(S(u"己"), QString(), false, QStringLiteral("2001-01-02"));
  const ScheduleLoad l = load("2015-01-01");  // 2014-12-28 .. 2015-02-07
  QStringList contacts = shown(l, ItemKind::Contact);
  // Solar birthdays are expected at 08:00 and anniversaries at 00:00, with the kind appended to
  // the name.
  EXPECT_EQ(contacts, (QStringList{S(u"甲-阳历生日@2014-12-28 08:00"), S(u"乙-阳历生日@2015-01-05 08:00"),
                                   S(u"丙-阳历生日@2015-02-07 08:00"), S(u"戊-婚纪念日@2014-12-31 00:00"),
                                   S(u"己-婚纪念日@2015-01-02 00:00")}));
}

// Lunar birthdays are stored as month-day in the lunar calendar; the year 1970 is ignored. They
// are expected at 00:00 on the solar date of that lunar day in the shown year.
TEST_F(ScheduleTest, LunarBirthdaysFallOnTheirOrdinaryMonthInTheDisplayedYear) {
  const qint64 mid = contact(S(u"中"), QStringLiteral("1970-08-15"), true);
  const qint64 six = contact(S(u"六"), QStringLiteral("1970-06-10"), true);
  const qint64 end = contact(S(u"腊"), QStringLiteral("1970-12-28"), true);
  const qint64 first = contact(S(u"正"), QStringLiteral("1970-01-05"), true);
  (void)mid, (void)six, (void)end, (void)first;

  // 八月十五 is shown on 2024's Mid-Autumn festival.
  EXPECT_EQ(shown(load("2024-09-01"), ItemKind::Contact), QStringList{S(u"中-阴历生日@2024-09-17 00:00")});

  // 2025 has a leap sixth month (2025-07-25 .. 2025-08-22): July's window shows both 六月初十 and
  // 闰六月初十, and the birthday is kept on the ordinary one only; August's shows only the leap month.
  ASSERT_EQ(LunarToSolarDate(2025, 6, 10), D("2025-07-04"));
  // In this code scheme the month times 100 plus the day gives 610, and the minus sign marks the
  // leap month. The test relies on this to show that 3 August is 闰六月初十 and not the ordinary 六月初十.
  ASSERT_EQ(GetLunarDateCode(D("2025-08-03")), -610);
  EXPECT_EQ(shown(load("2025-07-01"), ItemKind::Contact), QStringList{S(u"六-阴历生日@2025-07-04 00:00")});
  // August's window shows only the leap sixth month, so the birthday already kept on the ordinary
  // month is not shown again.
  EXPECT_TRUE(shown(load("2025-08-01"), ItemKind::Contact).isEmpty());

  // Across the lunar new year: 腊月廿八 is the old lunar year's, 正月初五 the new one's.
  EXPECT_EQ(shown(load("2025-02-01"), ItemKind::Contact),
            (QStringList{S(u"腊-阴历生日@2025-01-27 00:00"), S(u"正-阴历生日@2025-02-02 00:00")}));
}

// A lunar day 30 that a month lacks is expected on that month's last day, its day 29. A month that
// has a day 30 shows the birthday exactly once.
TEST_F(ScheduleTest, LunarBirthdayOnDayThirtyOfAShortMonthIsShownOnItsLastDay) {
  // Find an ordinary lunar month of 29 days and one of 30 in 2024.
  QDate short29;
  QDate long30;
  // Starts in mid-February so the month found belongs to lunar 2024. code > 0 skips leap months.
  for (QDate d = D("2024-02-15"); d < D("2024-12-01"); d = d.addDays(1)) {
    const int code = GetLunarDateCode(d);
    // Day 29 followed by day 1 means the month has only 29 days.
    if (code > 0 && code % 100 == 29 && GetLunarDay(d.addDays(1)) == 1 && !short29.isValid()) short29 = d;
    if (code > 0 && code % 100 == 30 && !long30.isValid()) long30 = d;
  }
  ASSERT_TRUE(short29.isValid() && long30.isValid());
  const int shortMonth = GetLunarMonth(short29);
  const int longMonth = GetLunarMonth(long30);
  // The lunar month number goes into the month field, padded to two digits, so the stored birthday
  // reads like 1970-05-30.
  contact(S(u"短"), QStringLiteral("1970-%1-30").arg(shortMonth, 2, 10, QChar(u'0')), true);
  contact(S(u"长"), QStringLiteral("1970-%1-30").arg(longMonth, 2, 10, QChar(u'0')), true);

  // Calls LoadSchedule directly because the window comes from a QDate found at run time, not from
  // a string.
  const QStringList a = shown(LoadSchedule(db(), ScheduleWindow::forMonth(short29), {}), ItemKind::Contact);
  EXPECT_TRUE(a.contains(S(u"短-阴历生日@") + short29.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00")))
      << a.join(u',').toStdString();
  const QStringList b = shown(LoadSchedule(db(), ScheduleWindow::forMonth(long30), {}), ItemKind::Contact);
  EXPECT_TRUE(b.contains(S(u"长-阴历生日@") + long30.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00")))
      << b.join(u',').toStdString();
  // The 42-day window could reach the same lunar month day again; exactly one item must remain.
  EXPECT_EQ(b.filter(S(u"长-")).size(), 1);
}

TEST_F(ScheduleTest, ContactItemsDecipherNamesAndFallBackToTheSecondAddress) {
  // The first contact's name and address are enciphered. The second is stored plain and has its
  // address only in text1, which the loader is expected to fall back to.
  const qint64 a = contact(S(u"张三"), QStringLiteral("1980-06-10"), false, {}, true, QStringLiteral("zs@example.com"));
  const qint64 b = contact(S(u"李四"), QStringLiteral("1980-06-11"), false, {}, false, {}, QStringLiteral("ls@example.com"));
  // Proves the stored name really is enciphered, so the plain title in the item must come from
  // deciphering.
  ASSERT_NE(db().scalar(QStringLiteral("select uname from userinfo where keyid=?"), {a})->toString(), S(u"张三"));
  // Stored at 19:30, but the expected item starts at 08:00 on that day and ends eight hours later
  // at 16:00.
  const qint64 appt = appointment(b, S(u"请联系:李四"), "2024-06-12 19:30");
  // Hidden birthdays and appointments of other windows stay out.
  ASSERT_TRUE(db().exec(QStringLiteral("insert into userinfo (uname,uhsr,uisalart,kzfield2) values ('x','1980-06-12',0,'2')")).isOk());
  appointment(b, QStringLiteral("later"), "2024-07-07 09:00");

  // Festivals off and contacts on, so only the three contact items remain.
  const ScheduleLoad l = load("2024-06-01", {false, true});
  EXPECT_EQ(shown(l, ItemKind::Contact), (QStringList{S(u"张三-阳历生日@2024-06-10 08:00"), S(u"李四-阳历生日@2024-06-11 08:00"),
                                                      S(u"请联系:李四@2024-06-12 08:00")}));
  QList<EntryInfo> infos;
  for (const ScheduleItem& i : l.items) infos << *i.info;
  ASSERT_EQ(infos.size(), 3);
  EXPECT_EQ(infos[0].email, QStringLiteral("zs@example.com"));
  // A birthday item has no row of its own: rowId is 0 and ownerId is the contact's key. An
  // appointment's rowId is its usertable id.
  EXPECT_EQ(infos[0].rowId, 0);
  EXPECT_EQ(infos[0].ownerId, a);
  EXPECT_EQ(infos[1].email, QStringLiteral("ls@example.com"));
  EXPECT_EQ(infos[2].rowId, appt);
  EXPECT_EQ(infos[2].ownerId, b);
  EXPECT_EQ(MSchedule(l.items[2].end), QStringLiteral("2024-06-12 16:00"));
  EXPECT_EQ(l.items[2].marks, QList<int>{kMarkAppointment});
}

TEST_F(ScheduleTest, SettingsTurnFestivalsAndContactItemsOff) {
  // One birthday, one anniversary and one appointment give three contact items when contacts are
  // on.
  const qint64 c = contact(S(u"甲"), QStringLiteral("1980-06-10"), false, QStringLiteral("2000-06-11"));
  appointment(c, QStringLiteral("call"), "2024-06-12 09:00");
  row(task(QStringLiteral("T")), QStringLiteral("row"), "2024-06-03 09:00", "2024-06-03 10:00");
  struct Case {
    bool festivals, contacts;
    int tasks, festivalItems, contactItems;
  } cases[] = {{true, true, 1, 3, 3}, {false, true, 1, 0, 3}, {true, false, 1, 3, 0}, {false, false, 1, 0, 0}};
  for (const Case& k : cases) {
    const ScheduleLoad l = load("2024-06-01", {k.festivals, k.contacts});
    EXPECT_EQ(shown(l, ItemKind::Task).size(), k.tasks);
    // 儿童节, 建党日 and 端午节 (2024-06-10).
    EXPECT_EQ(shown(l, ItemKind::Festival).size(), k.festivalItems) << shown(l, ItemKind::Festival).join(u',').toStdString();
    EXPECT_EQ(shown(l, ItemKind::Contact).size(), k.contactItems);
  }
}

// --- Day list ------------------------------------------------------------------------------------

TEST_F(ScheduleTest, DayListHoldsEntriesCoveringTheDayInPlannerOrder) {
  const qint64 t = task(QStringLiteral("T"));
  // Starts on the evening before the 10th and ends in its small hours, so it covers the 10th
  // without starting on it.
  row(t, QStringLiteral("long"), "2024-06-09 22:00", "2024-06-10 02:00");
  row(t, QStringLiteral("late"), "2024-06-10 18:00", "2024-06-10 19:00");
  row(t, QStringLiteral("other day"), "2024-06-11 09:00", "2024-06-11 10:00");
  contact(S(u"甲"), QStringLiteral("1980-06-10"));
  const ScheduleLoad l = load("2024-06-01");

  QStringList day;
  // DayList keeps only items that have an entry. The expected order puts task items before the
  // contact item, and the 22:00 row starts the list.
  for (const ScheduleItem& i : DayList(l.items, D("2024-06-10"))) day << i.title;
  // 端午节 is on 2024-06-10 but a festival has no entry.
  EXPECT_EQ(day, (QStringList{QStringLiteral("long"), QStringLiteral("late"), S(u"甲-阳历生日")}));

  QStringList all;
  for (const ScheduleItem& i : ItemsOfDay(l.items, D("2024-06-10"))) all << i.title;
  // ItemsOfDay keeps festivals too and orders by start: the previous evening's row, then 00:00,
  // 08:00 and 18:00.
  EXPECT_EQ(all, (QStringList{QStringLiteral("long"), S(u"端午节"), S(u"甲-阳历生日"), QStringLiteral("late")}));
}

// --- Rows longer than the window ------------------------------------------------------------------

TEST_F(ScheduleTest, ARowIsShownInEveryWindowItOverlaps) {
  const qint64 t = task(QStringLiteral("T"));
  // Rows longer than any one window, so a loader that looked only at starts inside the window
  // would miss them.
  row(t, QStringLiteral("half year"), "2026-01-05 09:00", "2026-06-30 18:00");
  row(t, QStringLiteral("december"), "2025-12-01 09:00", "2025-12-31 18:00");
  // Starts the evening before the window and, without a real end, runs eight hours into it.
  row(t, QStringLiteral("overnight"), "2026-02-28 20:00", nullptr);
  struct Case {
    const char* month;
    const char* day;  // a day the half-year row covers, or nullptr
    bool december;
  } cases[] = {
      {"2026-01-15", "2026-01-05", true},  // January's six weeks begin on 28 December
      {"2026-02-10", "2026-02-10", false}, {"2026-03-15", "2026-03-15", false}, {"2026-06-10", "2026-06-30", false},
      {"2026-07-01", "2026-06-30", false},  // the six weeks of July begin on 28 June
      {"2026-08-01", nullptr, false},       {"2025-11-10", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month);
    const ScheduleLoad l = load(c.month);
    QStringList titles;
    for (const ScheduleItem& i : l.items)
      if (i.kind == ItemKind::Task) titles << i.title;
    EXPECT_EQ(titles.contains(QStringLiteral("half year")), c.day != nullptr);
    EXPECT_EQ(titles.contains(QStringLiteral("december")), c.december);
    // Apart from being in the items, the half-year row must also appear in DayList for a day it
    // covers.
    if (c.day) {
      QStringList day;
      for (const ScheduleItem& i : DayList(l.items, D(c.day))) day << i.title;
      EXPECT_TRUE(day.contains(QStringLiteral("half year"))) << day.join(u',').toStdString();
    }
  }
  // 1 March's window begins on 1 March: the overnight row reaches into it, the December one does not.
  QStringList march;
  for (const ScheduleItem& i : load("2026-03-01").items) march << i.title;
  EXPECT_TRUE(march.contains(QStringLiteral("overnight")));
  EXPECT_FALSE(march.contains(QStringLiteral("december")));
}

// Worked numbers: a one-hour row gives 1, 9 days 23 hours gives 10, 239 days and an hour gives
// 240, and exactly 365 days gives 366. The value is kept in the rcspan table.
TEST_F(ScheduleTest, TheLongestRowIsKeptBesideTheTableWhoeverWritesIt) {
  EXPECT_EQ(LongestRowDays(db()), 0);
  const qint64 t = task(QStringLiteral("T"));
  const qint64 r = row(t, QStringLiteral("short"), "2026-01-05 09:00", "2026-01-05 10:00");
  EXPECT_EQ(LongestRowDays(db()), 1);
  row(t, QStringLiteral("ten days"), "2026-01-05 09:00", "2026-01-15 08:00");
  EXPECT_EQ(LongestRowDays(db()), 10);
  // Stretched in place: the next window finds it from its start.
  ASSERT_TRUE(db().exec(QStringLiteral("update rctable set enddate=? where id=?"), {QVariant(DT("2026-09-01 10:00")), r})
                  .isOk());
  EXPECT_EQ(LongestRowDays(db()), 240);
  // August's window starts on 26 July. The stretched row started in January, yet it must be found
  // and come first in start order.
  EXPECT_EQ(load("2026-08-01").items.first().title, QStringLiteral("short"));

  // A database made before the value existed gets it from its rows at the next login.
  for (const char* sql : {"drop trigger rcspan_added", "drop trigger rcspan_changed", "drop table rcspan"})
    ASSERT_TRUE(db().exec(QString::fromLatin1(sql)).isOk());
  // With rcspan and its triggers gone there is no stored value. The loading on the next line must
  // still find the row.
  EXPECT_EQ(LongestRowDays(db()), std::nullopt);
  EXPECT_EQ(load("2026-08-01").items.first().title, QStringLiteral("short"));  // read without the bound
  // Rebuilds what is missing and fills the value from the existing rows, giving 240 again.
  ASSERT_TRUE(db::CreateMissingIndexes(db()).isOk());
  EXPECT_EQ(LongestRowDays(db()), 240);
  // The rebuilt triggers must keep the value current for new rows as well.
  row(t, QStringLiteral("year"), "2026-01-01 00:00", "2027-01-01 00:00");
  EXPECT_EQ(LongestRowDays(db()), 366);
}

TEST_F(ScheduleTest, TheWindowQueryReadsTheStartIndex) {
  // The statement the loader runs, as SQLite plans it.
  const QString sql = QStringLiteral(
      "explain query plan select id from rctable where startdate>=? and startdate<? and (startdate>=? or enddate>=?) "
      "order by startdate,id");
  QStringList plan;
  // Column 3 of SQLite's EXPLAIN QUERY PLAN output is the detail text. '~' sorts after the digits,
  // space and colon of stored times, so '2026-03-01~' as an upper bound takes in every time on 1
  // March.
  ASSERT_TRUE(db().scan(sql, {QStringLiteral("2026-01-01"), QStringLiteral("2026-03-01~"), QStringLiteral("2026-02-28"),
                              QStringLiteral("2026-03-01")},
                        [&](const db::RowView& r) {
                          plan << r.text(3);
                          return true;
                        })
                  .isOk());
  ASSERT_FALSE(plan.isEmpty());
  EXPECT_TRUE(plan.first().contains(QStringLiteral("USING INDEX rctable_startdate"))) << plan.join(u'|').toStdString();
  // No temporary B-tree means ORDER BY startdate,id is served by the index and not by a separate
  // sort.
  EXPECT_FALSE(plan.join(u'|').contains(QStringLiteral("TEMP B-TREE"))) << plan.join(u'|').toStdString();
}

// --- Edits ---------------------------------------------------------------------------------------

class ScheduleEditTest : public ScheduleTest {
 protected:
  // Runs the base SetUp first so each edit case gets a fresh database. The weekly task starts with
  // progress 10, and its three rows have no end. The single task's row is on 5 June, 14:00 to
  // 15:00.
  void SetUp() override {
    ScheduleTest::SetUp();
    series_ = task(QStringLiteral("weekly"), 2, 10);
    for (const char* day : {"2024-06-03 09:00", "2024-06-10 09:00", "2024-06-17 09:00"})
      rows_ << row(series_, QStringLiteral("weekly"), day, nullptr, 2);
    single_ = task(QStringLiteral("single"), 0, 0);
    singleRow_ = row(single_, QStringLiteral("single"), "2024-06-05 14:00", "2024-06-05 15:00");
    service_ = std::make_unique<ScheduleService>(db());
    service_->reload(D("2024-06-01"), {});
  }

  // Finds the task item of one row in the service's current items. A missing row records a failure
  // and returns a static empty item, so callers still get a reference.
  const ScheduleItem& item(qint64 rowId) {
    for (const ScheduleItem& i : service_->items())
      if (i.info && i.info->rowId == rowId && i.kind == ItemKind::Task) return i;
    static ScheduleItem none;
    ADD_FAILURE() << "no item of row " << rowId;
    return none;
  }
  // Dereferences info without a check, so it is only used for rows that are task items with an
  // entry.
  EntryInfo entry(qint64 rowId) { return *item(rowId).info; }
  QString rowText(qint64 id, const char* column) {
    return db().scalar(QStringLiteral("select %1 from rctable where id=?").arg(QLatin1String(column)), {id})->toString();
  }

  qint64 series_ = 0;
  qint64 single_ = 0;
  qint64 singleRow_ = 0;
  QList<qint64> rows_;
  std::unique_ptr<ScheduleService> service_;
};

TEST_F(ScheduleEditTest, MovingAnOccurrenceTakesItOutOfTheSeriesAndLeavesTheTask) {
  // Editing one occurrence writes the row only: new title and start, and isgroup 0. The other rows
  // and the task title stay as they were.
  ASSERT_TRUE(service_->changeTaskItem(entry(rows_[1]), QStringLiteral("moved"), DT("2024-06-12 10:00"),
                                       DT("2024-06-12 11:30"))
                  .isOk());
  EXPECT_EQ(rowText(rows_[1], "rctitle"), QStringLiteral("moved"));
  EXPECT_EQ(rowText(rows_[1], "startdate"), QStringLiteral("2024-06-12 10:00:00"));
  EXPECT_EQ(rowText(rows_[1], "isgroup"), QStringLiteral("0"));
  EXPECT_EQ(rowText(rows_[0], "isgroup"), QStringLiteral("1"));
  EXPECT_EQ(db().scalar(QStringLiteral("select rctitle from mytask where id=?"), {series_})->toString(),
            QStringLiteral("weekly"));
  // The planner follows the stored rows.
  EXPECT_EQ(MSchedule(item(rows_[1]).start), QStringLiteral("2024-06-12 10:00"));
  EXPECT_FALSE(item(rows_[1]).info->inSeries);
}

TEST_F(ScheduleEditTest, MovingANonRepeatingTaskMovesTheTaskToo) {
  // A task without repetition has only this row, so its title and times in mytask follow the edit
  // too. The row stays in its series, with isgroup 1.
  ASSERT_TRUE(service_->changeTaskItem(entry(singleRow_), QStringLiteral("renamed"), DT("2024-06-06 08:00"),
                                       DT("2024-06-06 09:00"))
                  .isOk());
  auto r = db().query(QStringLiteral("select rctitle,startdtime,enddtime from mytask where id=?"), {single_});
  EXPECT_EQ(r->first().text(QStringLiteral("rctitle")), QStringLiteral("renamed"));
  EXPECT_EQ(r->first().text(QStringLiteral("startdtime")), QStringLiteral("2024-06-06 08:00:00"));
  EXPECT_EQ(r->first().text(QStringLiteral("enddtime")), QStringLiteral("2024-06-06 09:00:00"));
  EXPECT_EQ(rowText(singleRow_, "isgroup"), QStringLiteral("1"));
}

TEST_F(ScheduleEditTest, MovingOrStretchingAnItemTakesItsReminderAlong) {
  // The fixed clock decides whether a moved reminder counts as future or past.
  const QDateTime now = DT("2024-06-08 12:00");
  struct Case {
    const char* name;
    int rule;            // the task's txfs
    const char* alarm;   // before the change
    bool reminded;       // gqwtx before the change
    const char* start;   // the new times
    const char* end;
    const char* expectAlarm;
    bool expectReminded;
  } cases[] = {
      // Row at 2024-06-05 14:00-15:00. An hour before the start, fired already; moved to the 10th.
      {"before start, into the future", 1, "2024-06-05 13:00", true, "2024-06-10 16:00", "2024-06-10 17:00",
       "2024-06-10 15:00", false},
      // At 09:00 on the start day.
      {"time of day", 0, "2024-06-05 09:00", true, "2024-06-12 14:00", "2024-06-12 15:00", "2024-06-12 09:00", false},
      // Thirty minutes before the end: stretching the end moves it.
      {"before end, stretched", 2, "2024-06-05 14:30", true, "2024-06-05 14:00", "2024-06-11 15:00",
       "2024-06-11 14:30", false},
      // Not fired yet and moved earlier, still in the past: it keeps its state.
      {"into the past", 1, "2024-06-05 13:00", false, "2024-06-03 14:00", "2024-06-03 15:00", "2024-06-03 13:00",
       false},
      {"fired, still past", 1, "2024-06-05 13:00", true, "2024-06-04 14:00", "2024-06-04 15:00", "2024-06-04 13:00",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rewrites the rule and the row, so cases do not depend on one another.
    ASSERT_TRUE(db().exec(QStringLiteral("update mytask set txfs=? where id=?"), {c.rule, single_}).isOk());
    ASSERT_TRUE(db().exec(QStringLiteral("update rctable set startdate=?,enddate=?,alarmdate=?,gqwtx=?,isalarm=1 "
                                         "where id=?"),
                          {QVariant(DT("2024-06-05 14:00")), QVariant(DT("2024-06-05 15:00")), QVariant(DT(c.alarm)),
                           c.reminded, singleRow_})
                    .isOk());
    // A new service for each case, with the fixed clock in place of the current time.
    ScheduleService service(db(), [&] { return now; });
    service.reload(D("2024-06-01"), {});
    EntryInfo e;
    for (const ScheduleItem& i : service.items())
      if (i.info && i.info->rowId == singleRow_) e = *i.info;
    ASSERT_EQ(e.rowId, singleRow_);
    ASSERT_TRUE(service.changeTaskItem(e, QStringLiteral("single"), DT(c.start), DT(c.end)).isOk());
    EXPECT_EQ(rowText(singleRow_, "alarmdate"), QString::fromLatin1(c.expectAlarm) + QStringLiteral(":00"));
    EXPECT_EQ(rowText(singleRow_, "gqwtx"), c.expectReminded ? QStringLiteral("1") : QStringLiteral("0"));
  }
  // An occurrence of a series moves its own reminder only.
  ASSERT_TRUE(db().exec(QStringLiteral("update rctable set alarmdate=startdate,gqwtx=1 where groupid=?"), {series_}).isOk());
  ScheduleService service(db(), [&] { return now; });
  service.reload(D("2024-06-01"), {});
  EntryInfo e;
  for (const ScheduleItem& i : service.items())
    if (i.info && i.info->rowId == rows_[0]) e = *i.info;
  ASSERT_TRUE(service.changeTaskItem(e, QStringLiteral("weekly"), DT("2024-06-20 09:00"), DT("2024-06-20 17:00")).isOk());
  EXPECT_EQ(rowText(rows_[0], "alarmdate"), QStringLiteral("2024-06-20 09:00:00"));
  EXPECT_EQ(rowText(rows_[0], "gqwtx"), QStringLiteral("0"));
  EXPECT_EQ(rowText(rows_[1], "alarmdate"), QStringLiteral("2024-06-10 09:00:00"));
  EXPECT_EQ(rowText(rows_[1], "gqwtx"), QStringLiteral("1"));
}

TEST_F(ScheduleEditTest, PriorityChangesOneRowAndTakesItOutOfTheSeries) {
  // The priority is written to that one row, which leaves the series; the other rows keep -1.
  // Priority 4 is refused.
  ASSERT_TRUE(service_->setPriority(entry(rows_[0]), 1).isOk());
  EXPECT_EQ(rowText(rows_[0], "tasklevel"), QStringLiteral("1"));
  EXPECT_EQ(rowText(rows_[0], "isgroup"), QStringLiteral("0"));
  EXPECT_EQ(rowText(rows_[1], "tasklevel"), QStringLiteral("-1"));
  EXPECT_TRUE(item(rows_[0]).marks.contains(3));
  EXPECT_FALSE(service_->setPriority(entry(rows_[0]), 4).isOk());
}

TEST_F(ScheduleEditTest, ProgressFollowsTheAnswerForARepeatingTask) {
  struct Case {
    bool repeating;
    Scope scope;
    int taskProgress;             // mytask.progress afterwards
    QList<int> rowProgress;       // rctable.rwjindw of rows_[0..2], then singleRow_
    QList<int> rowInSeries;
  } cases[] = {
      {true, Scope::Series, 75, {75, 75, 75, 0}, {1, 1, 1, 1}},
      {true, Scope::Occurrence, 10, {0, 75, 0, 0}, {1, 0, 1, 1}},
      {false, Scope::Occurrence, 75, {0, 0, 0, 75}, {1, 1, 1, 1}},  // the answer does not matter
  };
  for (const Case& c : cases) {
    // Starts each case from a fresh database and service.
    SetUp();
    const qint64 target = c.repeating ? rows_[1] : singleRow_;
    ASSERT_TRUE(service_->setProgress(entry(target), 75, c.scope).isOk());
    EXPECT_EQ(db().scalar(QStringLiteral("select progress from mytask where id=?"), {c.repeating ? series_ : single_})
                  ->toInt(),
              c.taskProgress);
    QList<int> progress;
    QList<int> inSeries;
    for (qint64 id : QList<qint64>{rows_[0], rows_[1], rows_[2], singleRow_}) {
      progress << rowText(id, "rwjindw").toInt();
      inSeries << rowText(id, "isgroup").toInt();
    }
    EXPECT_EQ(progress, c.rowProgress);
    EXPECT_EQ(inSeries, c.rowInSeries);
    // The item the service shows must carry the new progress as well.
    EXPECT_EQ(item(target).progress, 75);
  }
}

TEST_F(ScheduleEditTest, DeleteRemovesTheSeriesOrTheOccurrenceButNeverTheTask) {
  struct Case {
    const char* name;
    int which;  // 0: an occurrence of the series; 1: the single task's row
    Scope scope;
    int seriesRowsLeft;
    int singleRowsLeft;
  } cases[] = {{"series", 0, Scope::Series, 0, 1},
               {"occurrence", 0, Scope::Occurrence, 2, 1},
               {"non-repeating", 1, Scope::Occurrence, 3, 0}};
  for (const Case& c : cases) {
    SetUp();
    ASSERT_TRUE(service_->deleteItem(item(c.which == 0 ? rows_[1] : singleRow_), c.scope).isOk()) << c.name;
    EXPECT_EQ(count(QStringLiteral("select count(*) from rctable where groupid=?"), {series_}), c.seriesRowsLeft) << c.name;
    EXPECT_EQ(count(QStringLiteral("select count(*) from rctable where groupid=?"), {single_}), c.singleRowsLeft) << c.name;
    EXPECT_EQ(count(QStringLiteral("select count(*) from mytask")), 2) << c.name;
    // loaded() must already show the rows left, without a manual reload.
    EXPECT_EQ(shown(service_->loaded(), ItemKind::Task).size(), c.seriesRowsLeft + c.singleRowsLeft) << c.name;
  }
}

TEST_F(ScheduleEditTest, DeletingContactAppointmentsAndRefusingFestivals) {
  // The contact has no birthday, so the appointments are its only items. The August one lies
  // outside the window.
  const qint64 c = contact(S(u"甲"), QString());
  const qint64 a1 = appointment(c, QStringLiteral("a"), "2024-06-12 09:00");
  appointment(c, QStringLiteral("b"), "2024-06-19 09:00");
  appointment(c, QStringLiteral("c"), "2024-08-19 09:00");
  service_->reload(D("2024-06-01"), {}, true);
  // Returns a copy, or an empty item if no title matches.
  auto find = [&](const QString& title) {
    for (const ScheduleItem& i : service_->items())
      if (i.title == title) return i;
    return ScheduleItem{};
  };
  ASSERT_TRUE(service_->deleteItem(find(QStringLiteral("a")), Scope::Occurrence).isOk());
  EXPECT_EQ(count(QStringLiteral("select count(*) from usertable where id=?"), {a1}), 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from usertable")), 2);
  ASSERT_TRUE(service_->deleteItem(find(QStringLiteral("b")), Scope::Series).isOk());
  // A series delete removes every appointment of the contact, the one in August too.
  EXPECT_EQ(count(QStringLiteral("select count(*) from usertable")), 0);  // outside the window too

  // Festival items have no entry, so deleting one fails.
  EXPECT_FALSE(service_->deleteItem(find(S(u"儿童节")), Scope::Series).isOk());
}

// --- Mail ----------------------------------------------------------------------------------------

TEST(ScheduleMailTest, LinksCarryTheirPartsPercentEncoded) {
  // Surrounding spaces are trimmed, and space, '&' and '?' are percent-encoded while '@' is kept.
  EXPECT_EQ(ContactMailLink(QStringLiteral(" a b&c?d@example.com ")),
            QStringLiteral("mailto:a%20b%26c%3Fd@example.com"));
  // In the subject and body, reserved characters such as '&', '?', '=', '#', ':' and ';' are
  // percent-encoded, and non-ASCII text appears as percent-encoded UTF-8 bytes.
  EXPECT_EQ(TaskMailLink(QStringLiteral("R&D?"), QStringLiteral("x=1"), QStringLiteral("a#b")),
            QStringLiteral("mailto:?subject=R%26D%3F&body=%E7%9B%AE%E6%A0%87%3Ax%3D1%3B%E5%A4%87%E6%B3%A8%3Aa%23b"));
}

TEST_F(ScheduleEditTest, MailLinkOfATaskItemReadsTheTask) {
  // The link for a task item is built from its task's title, goal and remark in mytask.
  const auto link = service_->mailLink(item(singleRow_));
  ASSERT_TRUE(link);
  EXPECT_EQ(*link, TaskMailLink(QStringLiteral("single"), S(u"目标"), S(u"备注")));
}

}  // namespace
