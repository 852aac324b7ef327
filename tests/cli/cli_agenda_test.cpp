/*
 * Checks the agenda, today and remind commands against a user database filled directly through the
 * storage layer, not through the tool. SetUp creates the user 王五 with password pw. fill opens that
 * user's database with the same key, clears the test tables and lets a test insert tasks, contacts
 * and appointments. Only after that does run invoke the tool, which by default answers the
 * password prompt with "pw". Output is compared as tab-separated lines: kind, start, end and title
 * for the agenda; kind, row id, alarm time and title for remind.
 */
#include "cli_runner.h"

#include "accounts/accounts.h"
#include "common/apppaths.h"
#include "storage/database.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;


namespace {


class CliAgenda : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // The default input answers the password prompt, so the user gets password pw, the key fill
    // later opens the database with.
    ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), S(u"王五")}).exitCode, 0);
  }

  // Unlike the accounts fixture, input defaults to the right password, so tests pass other input
  // only to check refusals.
  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    args.prepend(dir_.path());
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }

  // The user's data written directly, as the windows would leave it.
  void fill(const std::function<void(db::Database&)>& body) {
    // AppPaths on the same home gives the same database file the tool uses for this user. The
    // PasswordKey must match the password set in SetUp, or the open fails.
    auto db = db::Database::open(AppPaths(dir_.path()).userDatabase(S(u"王五")), PasswordKey(QStringLiteral("pw")));
    ASSERT_TRUE(db.isOk()) << db.error().toStdString();
    // Only the test's own entries: the template's sample contacts have birthdays too.
    for (const char* table : {"userinfo", "usertable", "rctable", "mytask"})
      exec(**db, QStringLiteral("delete from ") + QLatin1String(table), {});
    // The whole body runs against one open database, which is released when fill returns, before
    // the test runs the tool.
    body(**db);
  }

  // A failing ASSERT here ends only this helper, not the calling test; the failure is still
  // recorded, and the test carries on.
  static void exec(db::Database& db, const QString& sql, const db::Params& params) {
    const Status st = db.exec(sql, params);
    ASSERT_TRUE(st.isOk()) << st.error().toStdString();
  }

  // Inserts a contact whose birthday goes in uhsr and whose calendar, lunar or solar, goes in
  // udtfmt; the other three columns are fixed. Returns the new key, so appointments can point at
  // it.
  static qint64 contact(db::Database& db, const QString& name, const QString& birthday, bool lunar) {
    exec(db, QStringLiteral("insert into userinfo (uname,uhsr,udtfmt,uisalart,kzfield2,nodetype) values (?,?,?,1,'2',1)"),
         {name, birthday, lunar ? S(u"阴历") : S(u"阳历")});
    return db.lastInsertId();
  }

  // One occurrence of a task, tied to its mytask row through groupid. With no alarm, alarmdate is
  // null and isalarm false; reminded sets gqwtx, so remind leaves the row out.
  static void taskRow(db::Database& db, qint64 task, const QString& title, const char* start, const char* end,
                      const char* alarm = nullptr, bool reminded = false) {
    exec(db,
         QStringLiteral("insert into rctable (groupid,rctitle,startdate,enddate,alarmdate,isalarm,gqwtx,isgroup) "
                        "values (?,?,?,?,?,?,?,1)"),
         {task, title, QVariant(DT(start)), QVariant(DT(end)), alarm ? QVariant(DT(alarm)) : QVariant(), alarm != nullptr,
          reminded});
  }

  // The same moment is stored as both start and alarm time, and gqwtx 0 means not yet reminded.
  static void appointment(db::Database& db, qint64 contactKey, const QString& title, const char* at) {
    exec(db, QStringLiteral("insert into usertable (groupid,title,startdate,alarmtime,gqwtx) values (?,?,?,?,0)"),
         {contactKey, title, QVariant(DT(at)), QVariant(DT(at))});
  }

  QTemporaryDir dir_;
};

// 2024-09-17 is lunar 8/15, the Mid-Autumn Festival. Lines after the header come sorted by start
// time, so the overnight task from the 16th comes first and the 14:00 review last.
TEST_F(CliAgenda, DayListOfADateWithEveryKindOfEntry) {
  fill([](db::Database& db) {
    exec(db, QStringLiteral("insert into mytask (rctitle) values (?)"), {S(u"项目")});
    const qint64 task = db.lastInsertId();
    taskRow(db, task, S(u"评审"), "2024-09-17 14:00", "2024-09-17 15:30");
    // Starts the evening before and ends after midnight, so it covers part of the 17th and must be
    // listed.
    taskRow(db, task, S(u"跨天"), "2024-09-16 22:00", "2024-09-17 01:00");
    // Falls entirely on the 18th, so it must not appear.
    taskRow(db, task, S(u"第二天"), "2024-09-18 09:00", "2024-09-18 09:00");
    // Birthday 1980-08-15 read as lunar means the eighth lunar month, fifteenth day, and that
    // falls on 2024-09-17. It is listed as a whole-day entry even though the solar date differs.
    contact(db, S(u"张三"), QStringLiteral("1980-08-15"), true);
    const qint64 li = contact(db, S(u"李四"), QStringLiteral("1985-09-17"), false);
    appointment(db, li, S(u"请联系:李四"), "2024-09-17 19:00");
  });
  const CliResult r = run({QStringLiteral("agenda"), S(u"王五"), QStringLiteral("2024-09-17")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.toStdString(), S(u"2024-09-17\t八月十五\t\n"
                     u"任务\t2024-09-16 22:00\t2024-09-17 01:00\t跨天\n"
                     u"节日\t2024-09-17 00:00\t2024-09-17 23:00\t中秋节\n"
                     u"人脉\t2024-09-17 00:00\t2024-09-17 23:00\t张三-阴历生日\n"
                     u"人脉\t2024-09-17 08:00\t2024-09-17 08:00\t李四-阳历生日\n"
                     u"人脉\t2024-09-17 08:00\t2024-09-17 16:00\t请联系:李四\n"
                     u"任务\t2024-09-17 14:00\t2024-09-17 15:30\t评审\n")
                                    .toStdString());
}

// Covers the first day, a day in the middle and the last day, with both agenda and today. The day
// after the end must not list the task at all.
TEST_F(CliAgenda, ATaskLongerThanSixWeeksIsListedOnEveryDayItCovers) {
  fill([](db::Database& db) {
    exec(db, QStringLiteral("insert into mytask (rctitle) values (?)"), {S(u"半年")});
    taskRow(db, db.lastInsertId(), S(u"半年"), "2026-01-05 09:00", "2026-06-30 18:00");
  });
  const QString line = S(u"任务\t2026-01-05 09:00\t2026-06-30 18:00\t半年");
  for (const char* day : {"2026-01-05", "2026-03-15", "2026-06-30"}) {
    for (const char* command : {"agenda", "today"}) {
      const CliResult r = run({QString::fromLatin1(command), S(u"王五"), QString::fromLatin1(day)});
      ASSERT_EQ(r.exitCode, 0) << command << ' ' << day << ' ' << r.err.toStdString();
      EXPECT_TRUE(r.out.split(u'\n').contains(line)) << command << ' ' << day << '\n' << r.out.toStdString();
    }
  }
  const CliResult after = run({QStringLiteral("agenda"), S(u"王五"), QStringLiteral("2026-07-01")});
  EXPECT_FALSE(after.out.contains(S(u"半年"))) << after.out.toStdString();
}

// The header line is date, lunar date and solar term. The term field is empty on most days, so
// those lines end in a tab. The cases cover a lunar new year, a leap month and the last day of a
// lunar month.
TEST_F(CliAgenda, FirstLineNamesTheLunarDateAndTheSolarTerm) {
  const struct {
    const char* date;
    const char16_t* line;
  } cases[] = {
      {"2025-01-29", u"2025-01-29\t正月初一\t"},
      {"2020-06-06", u"2020-06-06\t闰四月十五\t"},
      {"2024-12-29", u"2024-12-29\t冬月廿九\t"},
      {"2024-02-09", u"2024-02-09\t腊月三十\t"},
      {"2024-09-22", u"2024-09-22\t八月二十\t秋分"},
  };
  for (const auto& c : cases) {
    const CliResult r = run({QStringLiteral("agenda"), S(u"王五"), QString::fromLatin1(c.date)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.split(u'\n').first(), S(c.line));
  }
}

// An impossible month and a missing date are usage errors (2). A wrong password is refused (1)
// with nothing printed.
TEST_F(CliAgenda, RefusesBadDatesAndWrongPasswords) {
  EXPECT_EQ(run({QStringLiteral("agenda"), S(u"王五"), QStringLiteral("2024-13-01")}).exitCode, 2);
  EXPECT_EQ(run({QStringLiteral("agenda"), S(u"王五")}).exitCode, 2);
  const CliResult wrong = run({QStringLiteral("agenda"), S(u"王五"), QStringLiteral("2024-09-17")}, "nope\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_TRUE(wrong.out.isEmpty());
}

// Task alarms at or before the given minute that are not yet marked are listed, even one missed
// the day before. A contact appointment is listed only at its own minute: 08:29 is left out, as
// are the reminded task and the 08:31 one.
TEST_F(CliAgenda, RemindListsWhatIsDueAtTheMinuteWithoutMarkingIt) {
  fill([](db::Database& db) {
    exec(db, QStringLiteral("insert into mytask (rctitle) values ('t')"), {});
    const qint64 task = db.lastInsertId();
    taskRow(db, task, S(u"早会"), "2024-06-03 09:00", "2024-06-03 10:00", "2024-06-03 08:30");
    taskRow(db, task, S(u"昨天错过"), "2024-06-02 09:00", "2024-06-02 10:00", "2024-06-02 08:00");
    taskRow(db, task, S(u"已提醒"), "2024-06-03 09:00", "2024-06-03 10:00", "2024-06-03 08:00", true);
    taskRow(db, task, S(u"稍后"), "2024-06-03 11:00", "2024-06-03 12:00", "2024-06-03 08:31");
    const qint64 c = contact(db, S(u"赵六"), QString(), false);
    appointment(db, c, S(u"请联系:赵六"), "2024-06-03 08:30");
    appointment(db, c, S(u"过去的"), "2024-06-03 08:29");
  });
  const QStringList args = {QStringLiteral("remind"), S(u"王五"), QStringLiteral("--list"), QStringLiteral("--at"),
                            QStringLiteral("2024-06-03 08:30")};
  const CliResult r = run(args);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
  // Each line must have exactly four fields, and the second must be numeric. That row id depends
  // on insert order, so it is replaced by "#" before comparing.
  auto fields = [&](int i) {
    QStringList f = lines.at(i).split(u'\t');
    bool numeric = false;
    if (f.size() == 4) f.at(1).toLongLong(&numeric);
    EXPECT_TRUE(numeric) << lines.at(i).toStdString();
    if (numeric) f[1] = QStringLiteral("#");  // row ids are the database's
    return f.join(u'\t');
  };
  // Order: the missed alarm from the previous day, then the task due now, then the contact
  // appointment.
  EXPECT_EQ(fields(0), S(u"任务\t#\t2024-06-02 08:00\t昨天错过"));
  EXPECT_EQ(fields(1), S(u"任务\t#\t2024-06-03 08:30\t早会"));
  EXPECT_EQ(fields(2), S(u"人脉\t#\t2024-06-03 08:30\t请联系:赵六"));
  // Nothing was marked: the same list again.
  EXPECT_EQ(run(args).out, r.out);
  // --at needs a time of day as well; a bare date is a usage error.
  EXPECT_EQ(run({QStringLiteral("remind"), S(u"王五"), QStringLiteral("--list"), QStringLiteral("--at"),
                 QStringLiteral("2024-06-03")})
                .exitCode,
            2);
}

}  // namespace
