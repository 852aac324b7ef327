/*
 * Tests contact reminder rules end to end: expanding a rule into occurrence days, moving between
 * the stored form (StoredReminderRule) and the editor form (ContactReminderRule), and writing one
 * usertable row per occurrence. LoadReminderRule turns a stored rule plus the contact's name,
 * "now" and an optional rule the window already showed into an editor rule, and ReadReminderRule
 * turns it back. ContactReminderDates and ContactAppointments expand an enabled rule. The storage
 * tests open a fresh database in a temporary directory for each test, create the schema, and then
 * call RebuildContactReminders, SetContactReminder and ReadContactReminder. A fixed "now" keeps
 * the defaults and the past/future marking the same on every run.
 */
#include "schedule/contactreminders.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::schedule;
using namespace velora::tasks;


namespace {


// "yyyy-MM-dd" of each day, in order.
QStringList days(const QList<QDate>& list) {
  // Turns dates into text so that a failed comparison prints readable days.
  QStringList out;
  for (const QDate& d : list) out << d.toString(QStringLiteral("yyyy-MM-dd"));
  return out;
}

// The defaults follow from this moment: start 5 March, month 3, day 5, and the weekday flag at
// index 1, because index 0 is Monday.
const QDateTime kNowContactreminders = DT("2024-03-05 10:00");  // a Tuesday

// --- Expansion ------------------------------------------------------------------------------------

// A stored rule, loaded as the window loads it, gives these occurrence days in writing order.
struct ExpansionCase {
  // Case name, also used as the generated test name.
  const char* name;
  int kind;
  // Stored day string, read according to kind. Daily holds the interval. Weekly holds the interval
  // and then seven flags starting with Monday. The monthly and yearly forms start with a mode
  // field, where 0 selects the last day.
  const char* dayStr;
  // A count above zero means the rule ends by count. In that case the stored end does not limit
  // the expansion, as the yearly cases show with an end before every occurrence.
  int count;
  const char* start;
  const char* end;
  QStringList expected;
};

class ContactReminderExpansion : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(ContactReminderExpansion, WritesTheOccurrencesOfTheRule) {
  const ExpansionCase& c = GetParam();
  StoredReminderRule stored;
  stored.kind = c.kind;
  stored.dayStr = QString::fromLatin1(c.dayStr);
  stored.count = c.count;
  stored.start = DT(c.start);
  stored.end = DT(c.end);
  // Only the time of day counts here: each appointment's alarm below is its own day at 09:30, not
  // the year 2000.
  stored.alarmTime = DT("2000-01-01 09:30");
  // The name only feeds the default text, so any value works.
  const ContactReminderRule rule = LoadReminderRule(stored, QStringLiteral("x"), kNowContactreminders);
  ASSERT_TRUE(rule.enabled);
  EXPECT_EQ(days(ContactReminderDates(rule)), c.expected);
  const QList<ContactAppointment> rows = ContactAppointments(rule, kNowContactreminders);
  // One appointment per expanded day.
  ASSERT_EQ(rows.size(), c.expected.size());
  for (const ContactAppointment& a : rows) EXPECT_EQ(a.alarmTime, QDateTime(a.day, QTime(9, 30)));
}

// Builds a list from Latin-1 literals, for expected days that follow no fixed step.
QStringList L(std::initializer_list<const char*> texts) {
  QStringList out;
  for (const char* t : texts) out << QString::fromLatin1(t);
  return out;
}

// n days spaced stepDays apart, for example ("2024-03-01", 4, 3) gives 1, 4, 7 and 10 March.
QStringList range(const char* first, int n, int stepDays = 1) {
  QStringList out;
  for (int i = 0; i < n; ++i) out << D(first).addDays(i * stepDays).toString(QStringLiteral("yyyy-MM-dd"));
  return out;
}

// Each end matches what the count implies, except for the yearly cases, whose end lies before the
// first occurrence and still yields the full count.
INSTANTIATE_TEST_SUITE_P(
    Rules, ContactReminderExpansion,
    ::testing::Values(
        ExpansionCase{"DailyByCount", kRepeatDaily, "1", 10, "2024-03-01 09:30", "2024-03-10 00:00",
                      range("2024-03-01", 10)},
        ExpansionCase{"DailyEveryThree", kRepeatDaily, "3", 4, "2024-03-01 09:30", "2024-03-10 00:00",
                      range("2024-03-01", 4, 3)},
        // An interval that is no number counts as 1.
        ExpansionCase{"DailyIntervalNotANumber", kRepeatDaily, "abc", 3, "2024-03-01 09:30", "2024-03-03 00:00",
                      range("2024-03-01", 3)},
        // Every 2 weeks on 星期一 and 星期七: all the Mondays first, then all the Sundays.
        ExpansionCase{"WeeklyMondaysThenSundays", kRepeatWeekly, "2,1,0,0,0,0,0,1", 4, "2024-03-01 09:30",
                      "2024-03-31 00:00", L({"2024-03-04", "2024-03-18", "2024-03-03", "2024-03-17"})},
        // A day before the start's day moves to the next month.
        ExpansionCase{"MonthlyDayAlreadyPassed", kRepeatMonthly, "1,15,1", 3, "2024-03-20 09:30", "2024-05-15 00:00",
                      L({"2024-04-15", "2024-05-15", "2024-06-15"})},
        ExpansionCase{"MonthlyLastDayEveryTwo", kRepeatMonthly, "0,1,2", 3, "2024-01-10 09:30", "2024-05-31 00:00",
                      L({"2024-01-31", "2024-03-31", "2024-05-31"})},
        // A stored day 31 becomes the month's last day.
        ExpansionCase{"MonthlyDay31", kRepeatMonthly, "1,31,1", 3, "2024-01-10 09:30", "2024-03-31 00:00",
                      L({"2024-01-31", "2024-02-29", "2024-03-31"})},
        // A day that is no number counts as 1.
        ExpansionCase{"MonthlyDayNotANumber", kRepeatMonthly, "1,x,1", 2, "2024-03-01 09:30", "2024-04-01 00:00",
                      L({"2024-03-01", "2024-04-01"})},
        // 15 三月, three times from 1 June 2008: the first March is the next year's.
        ExpansionCase{"YearlyFromAfterTheDay", kRepeatYearly, "1,2,15", 3, "2008-06-01 09:30", "2008-06-01 00:00",
                      L({"2009-03-15", "2010-03-15", "2011-03-15"})},
        // February's last day is always the 28th, leap years too.
        ExpansionCase{"YearlyLastDayOfFebruary", kRepeatYearly, "0,1,1", 2, "2024-01-01 09:30", "2024-01-01 00:00",
                      L({"2024-02-28", "2025-02-28"})}),
    [](const auto& info) { return std::string(info.param.name); });

// The end lies sixteen years away. Daily and monthly expansion stops at 100 days, while weekly on
// Mondays alone reaches about 835.
TEST(ContactReminderExpansionLimits, DailyAndMonthlyStopAtAHundredWeeklyDoesNot) {
  ContactReminderRule rule = FirstOpenReminderRule(kNowContactreminders);
  // An enabled rule ending by date, so only the cap can stop the expansion early.
  rule.enabled = true;
  rule.repeat.byEndDate = true;
  rule.repeat.start = D("2024-01-01");
  rule.repeat.end = D("2040-01-01");
  rule.repeat.kind = kRepeatDaily;
  EXPECT_EQ(ContactReminderDates(rule).size(), 100);
  rule.repeat.kind = kRepeatMonthly;
  EXPECT_EQ(ContactReminderDates(rule).size(), 100);
  rule.repeat.kind = kRepeatWeekly;
  rule.repeat.weekdays = {true, false, false, false, false, false, false};
  EXPECT_GT(ContactReminderDates(rule).size(), 800);
}

TEST(ContactReminderExpansionLimits, UntickedGivesNothing) {
  // A first-open rule is unticked, and an unticked rule expands to no days and no appointments.
  ContactReminderRule rule = FirstOpenReminderRule(kNowContactreminders);
  ASSERT_FALSE(rule.enabled);
  EXPECT_TRUE(ContactReminderDates(rule).isEmpty());
  EXPECT_TRUE(ContactAppointments(rule, kNowContactreminders).isEmpty());
}

// --- Loading and reading back ------------------------------------------------------------------

TEST(ContactReminderLoad, ANewContactShowsTheDefaults) {
  // An empty stored rule gives the defaults: 11:00, a text built from the name, daily every day,
  // ten occurrences from today.
  const ContactReminderRule r = LoadReminderRule(StoredReminderRule{}, S(u"张三"), kNowContactreminders);
  EXPECT_FALSE(r.enabled);
  EXPECT_EQ(r.timeOfDay, QTime(11, 0));
  EXPECT_EQ(r.text, S(u"请联系:张三"));
  EXPECT_EQ(r.repeat.kind, kRepeatDaily);
  EXPECT_EQ(r.repeat.interval, 1);
  EXPECT_EQ(r.repeat.count, 10);
  EXPECT_FALSE(r.repeat.byEndDate);
  EXPECT_EQ(r.repeat.start, kNowContactreminders.date());
  EXPECT_EQ(r.repeat.end, kNowContactreminders.date().addDays(9));  // ten days by count
  EXPECT_EQ(r.repeat.weekdays, (std::array<bool, 7>{false, true, false, false, false, false, false}));
  EXPECT_EQ(r.repeat.month, 3);
  EXPECT_EQ(r.repeat.day, 5);
}

TEST(ContactReminderLoad, KeepsWhatTheStoredRuleDoesNotSay) {
  // The shown rule stands for what the window showed before loading. It supplies whatever the
  // stored rule leaves open.
  ContactReminderRule shown = FirstOpenReminderRule(kNowContactreminders);
  shown.enabled = true;
  shown.timeOfDay = QTime(7, 45);
  shown.repeat.byEndDate = true;

  // A rule whose count is 0 leaves the tick alone, and a zero alarm time the time of day.
  StoredReminderRule stored;
  stored.kind = kRepeatDaily;
  stored.dayStr = QStringLiteral("2");
  // A count of 0 selects the end-date mode and keeps the shown tick. The count is then recomputed
  // from the dates.
  stored.count = 0;
  stored.start = DT("2024-04-01 08:00");
  stored.end = DT("2024-04-09 00:00");
  // This alarm time counts as empty, so the shown 07:45 survives.
  stored.alarmTime = DT("1899-12-30 00:00");
  stored.text = QStringLiteral("  ");
  ContactReminderRule r = LoadReminderRule(stored, S(u"李四"), kNowContactreminders, shown);
  EXPECT_TRUE(r.enabled);
  EXPECT_EQ(r.timeOfDay, QTime(7, 45));
  EXPECT_EQ(r.text, S(u"请联系:李四"));  // a blank text takes the default
  EXPECT_EQ(r.repeat.count, 5);           // by date: 1, 3, 5, 7, 9 April
  EXPECT_EQ(r.repeat.interval, 2);

  // Saved unticked (kind 0, count kept): shown unticked, with the no-rule defaults.
  stored = ReadReminderRule(FirstOpenReminderRule(kNowContactreminders));
  EXPECT_EQ(stored.kind, kRepeatNone);
  EXPECT_TRUE(stored.dayStr.isEmpty());
  EXPECT_EQ(stored.count, 10);
  // With kind none and no alarm time, the shown rule is ignored: the result is unticked, at 11:00,
  // starting on the new "now".
  stored.alarmTime = QDateTime();
  r = LoadReminderRule(stored, S(u"李四"), DT("2024-07-01 15:00"), shown);
  EXPECT_FALSE(r.enabled);
  EXPECT_EQ(r.timeOfDay, QTime(11, 0));
  EXPECT_EQ(r.repeat.start, D("2024-07-01"));
}

TEST(ContactReminderLoad, ReadsBackWhatWasLoaded) {
  // Each stored end is the last day the count produces. For example, weekly on Monday, Wednesday
  // and Sunday from Monday 4 March, six times, ends on Sunday 17 March.
  struct Case {
    int kind;
    const char* dayStr;
    int count;
    const char* start;
    const char* end;
  } cases[] = {
      {kRepeatDaily, "2", 5, "2024-03-01 09:30", "2024-03-09 00:00"},
      {kRepeatWeekly, "1,1,0,1,0,0,0,1", 6, "2024-03-04 18:05", "2024-03-17 00:00"},
      {kRepeatMonthly, "1,12,2", 3, "2024-03-01 07:00", "2024-07-12 00:00"},
      {kRepeatMonthly, "0,28,1", 2, "2024-03-01 07:00", "2024-04-30 00:00"},
      {kRepeatYearly, "1,9,1", 4, "2024-03-01 23:59", "2027-10-01 00:00"},
      {kRepeatYearly, "0,1,28", 2, "2024-03-01 00:00", "2026-02-28 00:00"},
  };
  for (const Case& c : cases) {
    StoredReminderRule stored;
    stored.kind = c.kind;
    stored.dayStr = QString::fromLatin1(c.dayStr);
    stored.count = c.count;
    stored.start = DT(c.start);
    stored.end = DT(c.end);
    // The alarm keeps the start's time, so the time of day also has to survive the round trip.
    stored.alarmTime = stored.start;
    stored.text = S(u"给王五打电话");
    // The day string is printed to show which case failed.
    EXPECT_EQ(ReadReminderRule(LoadReminderRule(stored, S(u"王五"), kNowContactreminders)), stored) << c.dayStr;
  }
}

// --- Storage --------------------------------------------------------------------------------------

class ContactReminderStore : public ::testing::Test {
 protected:
  // Restores the key state before each test, since contact() can write an enciphered name.
  void SetUp() override {
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    // Creates a new file protected by the key "k" in the temporary directory, so no test sees
    // another's rows.
    auto r = db::Database::open(dir_.filePath(QStringLiteral("c.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    db_ = std::move(*r);
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
  }

  db::Database& db() { return *db_; }

  // Inserts a userinfo row and returns its key, which usertable rows reference as groupid. An
  // enciphered name leaves kzfield2 empty, and a plain one stores "2". A nodeType of 1 is used for
  // a group.
  qint64 contact(const QString& name, bool enciphered = false, int nodeType = 2) {
    EXPECT_TRUE(db().exec(QStringLiteral("insert into userinfo (uname,kzfield2,nodetype) values (?,?,?)"),
                          {enciphered ? CipherField(name, QStringLiteral("uname"), false) : name,
                           enciphered ? QString() : QStringLiteral("2"), nodeType})
                    .isOk());
    return db().lastInsertId();
  }

  // "title|startdate|enddate|alarmtime|gqwtx" of a contact's rows in id order.
  QStringList rows(qint64 key) {
    QStringList out;
    // The columns are joined in select order with '|', so expected rows can be written as single
    // strings.
    auto r = db().query(QStringLiteral("select title,startdate,enddate,alarmtime,gqwtx from usertable where groupid=? "
                                       "order by id"),
                        {key});
    EXPECT_TRUE(r.isOk());
    if (!r) return out;
    for (const db::Row& row : r->rows) {
      QStringList cells;
      for (const QVariant& v : row.values()) cells << v.toString();
      out << cells.join(u'|');
    }
    return out;
  }

  // Starts from the first-open daily rule with interval 1. ReconcileRepeatRange then derives the
  // end from the start and the count, so the range stays consistent.
  ContactReminderRule daily(const char* from, int count, QTime at, const QString& text) {
    ContactReminderRule r = FirstOpenReminderRule(kNowContactreminders);
    r.enabled = true;
    r.timeOfDay = at;
    r.text = text;
    r.repeat.start = D(from);
    r.repeat.count = count;
    r.repeat = ReconcileRepeatRange(r.repeat);
    return r;
  }

  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
};

TEST_F(ContactReminderStore, RebuildWritesOneRowPerDayAndMarksThePastReminded) {
  // Rows for 3 to 6 March at 10:00. Because they are written at 09:59 on the 4th, only the 3rd has
  // passed and gets gqwtx 1. The text is stored without its surrounding spaces, and the dates are
  // stored as midnight.
  const qint64 key = contact(S(u"张三"));
  // 3 to 6 March at 10:00, written just before the second one's moment.
  const ContactReminderRule rule = daily("2024-03-03", 4, QTime(10, 0), S(u"  请联系:张三 "));
  auto made = RebuildContactReminders(db(), key, rule, DT("2024-03-04 09:59"));
  ASSERT_TRUE(made.isOk()) << made.error().toStdString();
  EXPECT_EQ(*made, 4);
  EXPECT_EQ(rows(key), (QStringList{
                           S(u"请联系:张三|2024-03-03 00:00:00|2024-03-03 00:00:00|2024-03-03 10:00:00|1"),
                           S(u"请联系:张三|2024-03-04 00:00:00|2024-03-04 00:00:00|2024-03-04 10:00:00|0"),
                           S(u"请联系:张三|2024-03-05 00:00:00|2024-03-05 00:00:00|2024-03-05 10:00:00|0"),
                           S(u"请联系:张三|2024-03-06 00:00:00|2024-03-06 00:00:00|2024-03-06 10:00:00|0"),
                       }));
}

TEST_F(ContactReminderStore, RebuildReplacesOnlyThatContactsRows) {
  const qint64 a = contact(QStringLiteral("A"));
  const qint64 b = contact(QStringLiteral("B"));
  // B's rows serve as a witness that rebuilding A never touches another contact.
  ASSERT_TRUE(RebuildContactReminders(db(), b, daily("2024-03-01", 3, QTime(8, 0), QStringLiteral("b")), kNowContactreminders));
  ASSERT_TRUE(RebuildContactReminders(db(), a, daily("2024-03-01", 10, QTime(8, 0), QStringLiteral("old")), kNowContactreminders));
  const QStringList ofB = rows(b);

  // A changed text rewrites every row; fewer occurrences leave no stale ones.
  ASSERT_TRUE(RebuildContactReminders(db(), a, daily("2024-03-01", 2, QTime(8, 0), QStringLiteral("new")), kNowContactreminders));
  const QStringList ofA = rows(a);
  ASSERT_EQ(ofA.size(), 2);
  for (const QString& r : ofA) EXPECT_TRUE(r.startsWith(QStringLiteral("new|"))) << r.toStdString();

  // Unticked: the contact keeps no occurrence.
  ContactReminderRule off = daily("2024-03-01", 2, QTime(8, 0), QStringLiteral("new"));
  off.enabled = false;
  // Rebuilding with a disabled rule deletes the contact's rows and reports 0.
  auto made = RebuildContactReminders(db(), a, off, kNowContactreminders);
  ASSERT_TRUE(made.isOk());
  EXPECT_EQ(*made, 0);
  EXPECT_TRUE(rows(a).isEmpty());
  EXPECT_EQ(rows(b), ofB);
}

// A rebuild keeps the row of each day that still has an appointment and rewrites only what
// changed; the rows always equal those of a rebuild from nothing.
TEST_F(ContactReminderStore, RebuildKeepsTheRowsOfDaysThatStay) {
  // The keptIds values follow from the day overlap with 1 to 5 March. Moving to 4 to 8 March keeps
  // 4 and 5, which is 2. Eight days keep all 5 and add 3. April shares no day with the first rule.
  struct Case {
    const char* name;
    ContactReminderRule next;
    int keptIds;  // rows whose id survives
  };
  const ContactReminderRule first = daily("2024-03-01", 5, QTime(8, 0), QStringLiteral("t"));
  const QDateTime now = DT("2024-03-02 09:00");
  const std::vector<Case> cases = {
      {"same rule", first, 5},
      {"new time of day", daily("2024-03-01", 5, QTime(10, 30), QStringLiteral("t")), 5},
      {"new text", daily("2024-03-01", 5, QTime(8, 0), QStringLiteral("u")), 5},
      {"fewer days", daily("2024-03-01", 2, QTime(8, 0), QStringLiteral("t")), 2},
      {"more days", daily("2024-03-01", 8, QTime(8, 0), QStringLiteral("t")), 5},
      {"days moved on", daily("2024-03-04", 5, QTime(8, 0), QStringLiteral("t")), 2},
      {"other days", daily("2024-04-01", 3, QTime(8, 0), QStringLiteral("t")), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears every reminder so each case starts from the same five rows. The contacts get new keys
    // on each pass.
    ASSERT_TRUE(db().exec(QStringLiteral("delete from usertable")).isOk());
    const qint64 key = contact(QStringLiteral("K"));
    // A second contact receives the same rule from nothing, as the reference for the expected
    // rows.
    const qint64 fresh = contact(QStringLiteral("F"));
    ASSERT_TRUE(RebuildContactReminders(db(), key, first, now));
    auto ids = [&] {
      QSet<qint64> out;
      auto r = db().query(QStringLiteral("select id from usertable where groupid=?"), {key});
      EXPECT_TRUE(r.isOk());
      if (r)
        for (const db::Row& row : r->rows) out.insert(row.at(0).toLongLong());
      return out;
    };
    const QSet<qint64> before = ids();

    auto made = RebuildContactReminders(db(), key, c.next, now);
    ASSERT_TRUE(made.isOk()) << made.error().toStdString();
    ASSERT_TRUE(RebuildContactReminders(db(), fresh, c.next, now));
    EXPECT_EQ(rows(key), rows(fresh));  // as if written from nothing
    EXPECT_EQ(int(ids().intersect(before).size()), c.keptIds);
  }
}

// Rows written by another program in another date form are replaced, never left beside the new ones.
TEST_F(ContactReminderStore, RebuildReplacesRowsItCannotMatch) {
  // A row dated "2024/3/1" cannot be matched to a day, so it is replaced. Because "now" is 5 March
  // 10:00, both new rows are already past.
  const qint64 key = contact(QStringLiteral("K"));
  ASSERT_TRUE(db().exec(QStringLiteral("insert into usertable (groupid,title,startdate,enddate,alarmtime,gqwtx) "
                                       "values (?,'old','2024/3/1','2024/3/1','2024/3/1 8:00',0)"),
                        {key})
                  .isOk());
  ASSERT_TRUE(RebuildContactReminders(db(), key, daily("2024-03-01", 2, QTime(8, 0), QStringLiteral("t")), kNowContactreminders));
  EXPECT_EQ(rows(key), (QStringList{S(u"t|2024-03-01 00:00:00|2024-03-01 00:00:00|2024-03-01 08:00:00|1"),
                                    S(u"t|2024-03-02 00:00:00|2024-03-02 00:00:00|2024-03-02 08:00:00|1")}));
}

TEST_F(ContactReminderStore, TheRuleIsStoredAsTheEditorSavesItAndReadsBack) {
  const qint64 plain = contact(S(u"张三"));
  // The same steps run for a plain name and an enciphered one. ReadContactReminder must hand back
  // the deciphered name in both cases.
  const qint64 old = contact(S(u"李四"), true);
  for (qint64 key : {plain, old}) {
    auto src = ReadContactReminder(db(), key);
    ASSERT_TRUE(src.isOk()) << src.error().toStdString();
    // A contact without a rule: the default text names the contact, deciphered.
    ContactReminderRule rule = LoadReminderRule(src->stored, src->name, kNowContactreminders);
    EXPECT_EQ(rule.text, DefaultReminderText(key == plain ? S(u"张三") : S(u"李四")));

    rule.enabled = true;
    rule.timeOfDay = QTime(18, 20);
    rule.text = S(u"生日问候");
    rule.repeat.kind = kRepeatWeekly;
    rule.repeat.weekdays = {false, false, true, false, false, true, false};
    rule.repeat.count = 3;
    // The start defaults to Tuesday 5 March. Wednesdays are expanded before Saturdays, so three
    // occurrences are 6 and 13 March and then 9 March, and the end becomes 13 March.
    rule.repeat = ReconcileRepeatRange(rule.repeat);
    auto made = SetContactReminder(db(), key, rule, kNowContactreminders);
    ASSERT_TRUE(made.isOk()) << made.error().toStdString();
    EXPECT_EQ(*made, 3);  // Wednesday 6 and 13 March, then Saturday 9 March
    EXPECT_EQ(rule.repeat.end, D("2024-03-13"));

    auto back = ReadContactReminder(db(), key);
    ASSERT_TRUE(back.isOk());
    // The stored rule read back must equal ReadReminderRule of the editor rule, and loading it
    // must restore that rule exactly.
    EXPECT_EQ(back->stored, ReadReminderRule(rule));
    EXPECT_EQ(LoadReminderRule(back->stored, back->name, kNowContactreminders), rule);
  }
  // The older row keeps its enciphered form; the plain one stays plain.
  EXPECT_NE(db().scalar(QStringLiteral("select uxy from userinfo where keyid=?"), {old})->toString(), S(u"生日问候"));
  EXPECT_EQ(db().scalar(QStringLiteral("select uxy from userinfo where keyid=?"), {plain})->toString(), S(u"生日问候"));
}

// Opening "提醒设置" on a stored rule and saving the contact again must write the same rows and
// the same rule, whichever way the rule ended and whatever the window showed before.
TEST_F(ContactReminderStore, ReloadingAndSavingAStoredRuleChangesNothing) {
  struct Case {
    const char* name;
    int kind;
    const char* dayStr;
    const char* start;
    // A count of 0 selects the end-date mode, which then uses the until day.
    int count;          // by count when > 0
    const char* until;  // else up to this day
    int rows;
  } cases[] = {
      {"daily by count", kRepeatDaily, "2", "2024-03-01", 10, nullptr, 10},
      {"daily until, past the cap", kRepeatDaily, "1", "2024-03-01", 0, "2024-12-31", 100},
      {"daily until a day between", kRepeatDaily, "3", "2024-03-01", 0, "2024-03-15", 5},
      {"weekly every day until, 140 days", kRepeatWeekly, "1,1,1,1,1,1,1,1", "2027-01-04", 0, "2027-05-23", 140},
      {"weekly by count", kRepeatWeekly, "2,1,0,0,0,0,0,1", "2024-03-01", 5, nullptr, 5},
      {"weekly until", kRepeatWeekly, "1,1,0,1,0,1,0,0", "2024-03-01", 0, "2024-04-02", 14},
      {"monthly last day by count", kRepeatMonthly, "0,31,1", "2024-01-10", 12, nullptr, 12},
      {"monthly until", kRepeatMonthly, "1,15,2", "2024-01-10", 0, "2025-01-01", 6},
      {"yearly by count", kRepeatYearly, "1,2,15", "2008-06-01", 3, nullptr, 3},
      {"yearly until", kRepeatYearly, "0,1,1", "2024-03-01", 0, "2040-06-01", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qint64 key = contact(QString::fromLatin1(c.name));
    ContactReminderRule rule = FirstOpenReminderRule(kNowContactreminders);
    rule.enabled = true;
    rule.timeOfDay = QTime(9, 30);
    rule.text = S(u"问候");
    rule.repeat.kind = c.kind;
    // Fills the interval, weekdays and month or day fields from the stored day string, as a load
    // would.
    ParseDayStr(c.kind, QString::fromLatin1(c.dayStr), rule.repeat);
    rule.repeat.start = D(c.start);
    rule.repeat.byEndDate = c.count == 0;
    if (c.count > 0) rule.repeat.count = c.count;
    else rule.repeat.end = D(c.until);
    rule.repeat = ReconcileRepeatRange(rule.repeat);
    // An end given by date stays as given, even when the cap stops the rows earlier.
    if (c.until) EXPECT_EQ(rule.repeat.end, D(c.until));
    ASSERT_TRUE(SetContactReminder(db(), key, rule, kNowContactreminders).isOk());
    const QStringList written = rows(key);
    EXPECT_EQ(written.size(), c.rows);
    const StoredReminderRule stored = ReadContactReminder(db(), key)->stored;

    // A shown rule in the opposite end mode checks that the loaded mode comes from the stored
    // rule, not from the window.
    ContactReminderRule otherMode = rule;
    otherMode.repeat.byEndDate = !rule.repeat.byEndDate;
    // Loads once without a shown rule and once with the flipped one. Each save must leave the rows
    // and the stored rule unchanged.
    for (const std::optional<ContactReminderRule>& shown : {std::optional<ContactReminderRule>(), std::optional(otherMode)}) {
      auto src = ReadContactReminder(db(), key);
      ASSERT_TRUE(src.isOk());
      const ContactReminderRule loaded = LoadReminderRule(src->stored, src->name, kNowContactreminders, shown);
      EXPECT_EQ(loaded.repeat.end, rule.repeat.end);
      ASSERT_TRUE(SetContactReminder(db(), key, loaded, kNowContactreminders).isOk());
      EXPECT_EQ(rows(key), written);
      EXPECT_EQ(ReadContactReminder(db(), key)->stored, stored);
    }
  }
}

TEST_F(ContactReminderStore, AMissingContactOrAGroupIsRefusedAndNothingChanges) {
  // A node of type 1 is a group and must be refused like a missing key.
  const qint64 group = contact(S(u"我的人脉"), false, 1);
  // A row under the missing key 99 shows that a refused save deletes nothing.
  ASSERT_TRUE(db().exec(QStringLiteral("insert into usertable (groupid,title) values (99,'kept')")));
  const ContactReminderRule rule = daily("2024-03-01", 3, QTime(8, 0), QStringLiteral("x"));
  EXPECT_FALSE(SetContactReminder(db(), 99, rule, kNowContactreminders).isOk());
  EXPECT_EQ(rows(99).size(), 1);
  EXPECT_FALSE(ReadContactReminder(db(), 99).isOk());
  EXPECT_FALSE(ReadContactReminder(db(), group).isOk());
}

}  // namespace
