/*
 * Checks the today and demo --days commands for the user 王五, whom SetUp creates with password pw.
 * fill opens that user's database directly, empties six tables and lets a test insert its own
 * rows, so the page depends only on those rows. The task helper returns each new row's id for use
 * as a parent. A day page starts with a date line, lists contact, task and to-do entries, and ends
 * with the five-questions state.
 */
#include "cli_runner.h"

#include "accounts/accounts.h"
#include "common/apppaths.h"
#include "storage/database.h"
#include "test_text.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;

namespace {


class CliToday : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), S(u"王五")}).exitCode, 0);
  }

  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    args.prepend(dir_.path());
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }

  // The opened database is a local, so it is closed when fill returns and before any CLI command
  // runs.
  void fill(const std::function<void(db::Database&)>& body) {
    auto db = db::Database::open(AppPaths(dir_.path()).userDatabase(S(u"王五")), PasswordKey(QStringLiteral("pw")));
    ASSERT_TRUE(db.isOk()) << db.error().toStdString();
    for (const char* table : {"userinfo", "usertable", "rctable", "mytask", "dydoc", "doclinkplace"})
      exec(**db, QStringLiteral("delete from ") + QLatin1String(table), {});
    body(**db);
  }

  static void exec(db::Database& db, const QString& sql, const db::Params& params) {
    const Status st = db.exec(sql, params);
    ASSERT_TRUE(st.isOk()) << st.error().toStdString();
  }

  // A parent of 0 makes a top-level task at nodelevel 1, and any other parent gives nodelevel 2.
  static qint64 task(db::Database& db, const QString& subject, int progress, qint64 parent = 0) {
    exec(db, QStringLiteral("insert into mytask (rctitle,progress,parentid,nodelevel,nodeindex) values (?,?,?,?,1)"),
         {subject, progress, parent, parent ? 2 : 1});
    return db.lastInsertId();
  }

  QTemporaryDir dir_;
};

TEST_F(CliToday, DayPageListsEntriesToDoAndTheFiveQuestionsState) {
  fill([](db::Database& db) {
    const qint64 project = task(db, S(u"项目"), 0);
    task(db, S(u"写报告"), 20, project);
    task(db, S(u"已完成的"), 100, project);
    task(db, S(u"买菜"), 0);
    // An rctable row on the requested day shows up as a 任务 entry with its times and title.
    exec(db, QStringLiteral("insert into rctable (groupid,rctitle,startdate,enddate,isgroup) values (?,?,?,?,0)"),
         {project, S(u"评审"), QStringLiteral("2024-09-17 14:00:00"), QStringLiteral("2024-09-17 15:30:00")});
    // The contact's 1980-08-15 with the 阴历 format matches the day's 八月十五, so the page lists an
    // all-day 人脉 birthday entry.
    exec(db, QStringLiteral("insert into userinfo (uname,uhsr,udtfmt,uisalart,kzfield2,nodetype) "
                            "values (?,'1980-08-15',?,1,'2',1)"),
         {S(u"张三"), S(u"阴历")});
  });
  const CliResult r = run({QStringLiteral("today"), S(u"王五"), QStringLiteral("2024-09-17")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 5) << r.out.toStdString();
  // The third field of the date line is empty here.
  EXPECT_EQ(lines.takeFirst(), S(u"2024-09-17\t八月十五\t"));
  // The day list leaves festivals to the schedule; contact entries come before tasks.
  EXPECT_EQ(lines.takeFirst(), S(u"人脉\t2024-09-17 00:00\t2024-09-17 23:00\t张三-阴历生日"));
  EXPECT_EQ(lines.takeFirst(), S(u"任务\t2024-09-17 14:00\t2024-09-17 15:30\t评审"));
  EXPECT_EQ(lines.takeLast(), S(u"成功五问\t未保存"));
  // The deepest open tasks only: the parent is stood for by its open sub-task.
  QStringList todo;
  for (const QString& l : lines) {
    ASSERT_TRUE(l.startsWith(S(u"待办\t"))) << l.toStdString();
    todo << l.section(u'\t', 3);
  }
  todo.sort();
  EXPECT_EQ(todo, (QStringList{S(u"买菜"), S(u"写报告")}));
}

TEST_F(CliToday, DemoPagesOfPastDaysShowAsSaved) {
  fill([](db::Database&) {});
  const CliResult demo = run({QStringLiteral("demo"), S(u"王五"), QStringLiteral("--days"), QStringLiteral("3")});
  ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
  EXPECT_TRUE(demo.out.contains(S(u"demo: 3 five-questions pages (3 new)")));
  const QDate today = QDate::currentDate();
  const struct {
    int back;
    bool saved;
  } cases[] = {{0, false}, {1, true}, {3, true}, {4, false}};
  for (const auto& c : cases) {
    const QString date = today.addDays(-c.back).toString(QStringLiteral("yyyy-MM-dd"));
    const CliResult r = run({QStringLiteral("today"), S(u"王五"), date});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString last = r.out.split(u'\n', Qt::SkipEmptyParts).last();
    if (c.saved) {
      EXPECT_TRUE(last.startsWith(S(u"成功五问\t已保存\t") + date)) << last.toStdString();
    } else {
      EXPECT_EQ(last, S(u"成功五问\t未保存")) << date.toStdString();
    }
  }
  // A second run updates the same pages.
  const CliResult again = run({QStringLiteral("demo"), S(u"王五"), QStringLiteral("--days"), QStringLiteral("3")});
  // Rerunning with the same count creates no pages.
  EXPECT_TRUE(again.out.contains(S(u"demo: 3 five-questions pages (0 new)"))) << again.out.toStdString();
}

TEST_F(CliToday, RefusesBadArgumentsAndWrongPasswords) {
  EXPECT_EQ(run({QStringLiteral("today")}).exitCode, 2);
  // 2024 is a leap year, so 30 February is the first invalid date in that month.
  EXPECT_EQ(run({QStringLiteral("today"), S(u"王五"), QStringLiteral("2024-02-30")}).exitCode, 2);
  EXPECT_EQ(run({QStringLiteral("today"), S(u"王五"), QStringLiteral("2024-09-17"), QStringLiteral("x")}).exitCode, 2);
  EXPECT_EQ(run({QStringLiteral("demo"), S(u"王五"), QStringLiteral("--days"), QStringLiteral("0")}).exitCode, 2);
  const CliResult wrong = run({QStringLiteral("today"), S(u"王五")}, "nope\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_TRUE(wrong.out.isEmpty());
}

}  // namespace
