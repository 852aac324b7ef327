/*
 * Runs the command-line program end to end for tasks, schedules and demo data. Each test goes
 * through runCli with --home set to a fresh temporary directory and a password on standard input.
 * SetUp first creates the user 张三, so every later command in a test works on that user's database.
 * add, schedule and rowsOf parse the tab-separated standard output, and rowsOf drops the first two
 * fields of each schedule row so expectations hold no generated ids. Exit code 2 is expected for
 * malformed commands, and 1 for failed logins, missing records or refused values, with nothing on
 * standard output either way.
 */
#include "cli_runner.h"

#include "accounts/accounts.h"
#include "common/apppaths.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "test_text.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {


class CliTasks : public ::testing::Test {
 protected:
  // Every test needs an existing user, and run's default "pw\n" input later logs in as that user.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), S(u"张三")}, "pw\n").exitCode, 0);
  }

  // Prepends --home with this test's own directory, so each command reads and writes only the
  // fixture's data.
  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    args.prepend(dir_.path());
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }

  // Adds a task for 张三 and returns its id, or -1.
  qint64 add(const QStringList& options) {
    QStringList args{QStringLiteral("task"), QStringLiteral("add"), S(u"张三")};
    args << options;
    const CliResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    bool ok = false;
    // A successful add prints the new id alone on stdout; anything that is not a number gives -1,
    // which the ASSERT_GT checks in the tests then catch.
    const qint64 id = r.out.trimmed().toLongLong(&ok);
    return ok ? id : -1;
  }

  // SkipEmptyParts drops the empty piece after the final newline, so the result holds only real
  // rows.
  QStringList lines(const CliResult& r) { return r.out.split(u'\n', Qt::SkipEmptyParts); }

  // Both dates are inclusive start days, as the 3 to 5 March check below shows by getting two
  // rows.
  QStringList schedule(const char* from, const char* to) {
    const CliResult r =
        run({QStringLiteral("schedule"), S(u"张三"), QString::fromLatin1(from), QString::fromLatin1(to)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return lines(r);
  }

  // The schedule rows of one task, without their row ids.
  QStringList rowsOf(qint64 id, const char* from, const char* to) {
    QStringList out;
    for (const QString& line : schedule(from, to)) {
      const QStringList f = line.split(u'\t');
      // Every schedule row has eight tab-separated fields, and the second is the task id, which is
      // how rows are matched to one task.
      EXPECT_EQ(f.size(), 8) << line.toStdString();
      // value(1) gives an empty string on a short line, so a malformed row is skipped rather than
      // read out of range.
      if (f.value(1) == QString::number(id)) out << f.mid(2).join(u'\t');
    }
    return out;
  }

  // QTemporaryDir removes the directory and every database in it when the fixture is destroyed.
  QTemporaryDir dir_;
};

// start:90m counts back from the 07:00 start to 05:30, and daily:2 from 1 to 10 March yields the
// 1st, 3rd, 5th, 7th and 9th. In each stripped row the fourth field is 0 because the reminder is
// not yet past.
TEST_F(CliTasks, AddsARepeatingTaskWithItsScheduleRows) {
  const qint64 id = add({QStringLiteral("--subject"), S(u"晨跑"), QStringLiteral("--priority"), QStringLiteral("1"),
                         QStringLiteral("--progress"), QStringLiteral("20"), QStringLiteral("--start"),
                         QStringLiteral("2031-03-01 07:00"), QStringLiteral("--end"), QStringLiteral("2031-03-01 07:45"),
                         QStringLiteral("--remind"), QStringLiteral("start:90m"), QStringLiteral("--repeat"),
                         QStringLiteral("daily:2"), QStringLiteral("--from"), QStringLiteral("2031-03-01"),
                         QStringLiteral("--until"), QStringLiteral("2031-03-10")});
  ASSERT_GT(id, 0);
  EXPECT_EQ(rowsOf(id, "2031-03-01", "2031-03-31"),
            (QStringList{S(u"2031-03-01 07:00:00\t2031-03-01 07:45:00\t2031-03-01 05:30:00\t0\t1\t晨跑"),
                         S(u"2031-03-03 07:00:00\t2031-03-03 07:45:00\t2031-03-03 05:30:00\t0\t1\t晨跑"),
                         S(u"2031-03-05 07:00:00\t2031-03-05 07:45:00\t2031-03-05 05:30:00\t0\t1\t晨跑"),
                         S(u"2031-03-07 07:00:00\t2031-03-07 07:45:00\t2031-03-07 05:30:00\t0\t1\t晨跑"),
                         S(u"2031-03-09 07:00:00\t2031-03-09 07:45:00\t2031-03-09 05:30:00\t0\t1\t晨跑")}));
  // The range is by start day.
  EXPECT_EQ(rowsOf(id, "2031-03-03", "2031-03-05").size(), 2);

  // task list rows are id, parent id, depth, progress, priority and subject, so 0, 0, 20 and 1
  // here come from no parent, top level, --progress 20 and --priority 1.
  const CliResult list = run({QStringLiteral("task"), QStringLiteral("list"), S(u"张三")});
  ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
  // A new top-level task comes last in tree order.
  EXPECT_EQ(lines(list).last(), QString::number(id) + S(u"\t0\t0\t20\t1\t晨跑"));
  // Five tabs means exactly six fields on every row.
  for (const QString& line : lines(list)) EXPECT_EQ(line.count(u'\t'), 5) << line.toStdString();
}

TEST_F(CliTasks, WeeklyByCountGoesThroughTheRepetitionPage) {
  // Monday and Sunday, four occurrences from Monday 3 March 2031: 3, 9, 10, 16 March.
  const qint64 id = add({QStringLiteral("--subject"), QStringLiteral("gym"), QStringLiteral("--start"),
                         QStringLiteral("2031-03-03 18:00"), QStringLiteral("--end"), QStringLiteral("2031-03-03 19:00"),
                         QStringLiteral("--remind"), QStringLiteral("at:17:00"), QStringLiteral("--repeat"),
                         QStringLiteral("weekly:1:1000001"), QStringLiteral("--from"), QStringLiteral("2031-03-03"),
                         QStringLiteral("--count"), QStringLiteral("4")});
  ASSERT_GT(id, 0);
  QStringList starts;
  // Field 0 of a stripped row is the start, and its first ten characters are the date.
  for (const QString& r : rowsOf(id, "2031-01-01", "2031-12-31")) starts << r.section(u'\t', 0, 0).left(10);
  EXPECT_EQ(starts, (QStringList{QStringLiteral("2031-03-03"), QStringLiteral("2031-03-09"),
                                 QStringLiteral("2031-03-10"), QStringLiteral("2031-03-16")}));
}

TEST_F(CliTasks, MonthlyAndYearlyLastDays) {
  // Day 31 falls back to the last day in February 2031, which has 28 days, while January and March
  // keep the 31st. The first row is 31 January even though --from is the 10th.
  const qint64 monthly = add({QStringLiteral("--subject"), QStringLiteral("rent"), QStringLiteral("--start"),
                              QStringLiteral("2031-01-10 09:00"), QStringLiteral("--end"),
                              QStringLiteral("2031-01-10 09:30"), QStringLiteral("--repeat"), QStringLiteral("monthly:31:1"),
                              QStringLiteral("--from"), QStringLiteral("2031-01-10"), QStringLiteral("--count"),
                              QStringLiteral("3")});
  QStringList days;
  for (const QString& r : rowsOf(monthly, "2031-01-01", "2031-12-31")) days << r.left(10);
  EXPECT_EQ(days, (QStringList{QStringLiteral("2031-01-31"), QStringLiteral("2031-02-28"),
                               QStringLiteral("2031-03-31")}));

  // Until a date: the count comes from the date, and yearly rows follow the count.
  const qint64 yearly = add({QStringLiteral("--subject"), QStringLiteral("tax"), QStringLiteral("--start"),
                             QStringLiteral("2031-01-10 09:00"), QStringLiteral("--end"), QStringLiteral("2031-01-10 09:30"),
                             QStringLiteral("--repeat"), QStringLiteral("yearly:2:last"), QStringLiteral("--from"),
                             QStringLiteral("2031-01-10"), QStringLiteral("--until"), QStringLiteral("2034-03-01")});
  days.clear();
  // The range reaches 2040, so the check also shows that no row follows 2034-02-28 once the
  // 2034-03-01 limit has passed.
  for (const QString& r : rowsOf(yearly, "2031-01-01", "2040-12-31")) days << r.left(10);
  EXPECT_EQ(days, (QStringList{QStringLiteral("2031-02-28"), QStringLiteral("2032-02-28"),
                               QStringLiteral("2033-02-28"), QStringLiteral("2034-02-28")}));
}

TEST_F(CliTasks, SubTasksLabelsAndPastReminders) {
  const qint64 parent = add({QStringLiteral("--subject"), QStringLiteral("parent")});
  ASSERT_GT(parent, 0);
  // end:1d counts back one day from the 10:00 end, giving 2020-04-30 10:00, which is already past
  // when the test runs.
  const qint64 child = add({QStringLiteral("--subject"), QStringLiteral("child"), QStringLiteral("--parent"),
                            QString::number(parent), QStringLiteral("--labels"), S(u"工作 全新标签"),
                            QStringLiteral("--start"), QStringLiteral("2020-05-01 09:00"), QStringLiteral("--end"),
                            QStringLiteral("2020-05-01 10:00"), QStringLiteral("--remind"), QStringLiteral("end:1d")});
  ASSERT_GT(child, 0);
  const QStringList list = lines(run({QStringLiteral("task"), QStringLiteral("list"), S(u"张三")}));
  ASSERT_GE(list.size(), 2);
  // A task added without --priority lists -1 as its priority. The child follows its parent
  // directly, at depth 1, with the parent's id in the second field.
  EXPECT_EQ(list.at(list.size() - 2), QString::number(parent) + QStringLiteral("\t0\t0\t0\t-1\tparent"));
  EXPECT_EQ(list.last(), QString::number(child) + u'\t' + QString::number(parent) + QStringLiteral("\t1\t0\t-1\tchild"));

  // A reminder moment already past is written as reminded.
  EXPECT_EQ(rowsOf(child, "2020-05-01", "2020-05-01"),
            QStringList{QStringLiteral("2020-05-01 09:00:00\t2020-05-01 10:00:00\t2020-04-30 10:00:00\t1\t1\tchild")});

  // The unknown label was created (as answering Yes).
  auto taskLabels = [&] {
    // db info prints one name and count per line; the count on the taskplaces line is used as the
    // label total, or -1 if that line is missing.
    const CliResult info = run({QStringLiteral("db"), QStringLiteral("info"), S(u"张三")});
    EXPECT_EQ(info.exitCode, 0);
    for (const QString& l : lines(info))
      if (l.section(u'\t', 0, 0) == QStringLiteral("taskplaces")) return l.section(u'\t', 1, 1).toInt();
    return -1;
  };
  // The child's add already created 全新标签, so only 另一个 is new here and the count must rise by
  // exactly one.
  const int labels = taskLabels();
  add({QStringLiteral("--subject"), QStringLiteral("again"), QStringLiteral("--labels"), S(u"全新标签 另一个")});
  const int labelsAfter = taskLabels();
  EXPECT_EQ(labelsAfter, labels + 1);

  // A parent id with no task fails with exit 1 rather than the usage code 2, and no id is printed.
  const CliResult missing = run({QStringLiteral("task"), QStringLiteral("add"), S(u"张三"), QStringLiteral("--subject"),
                                 QStringLiteral("orphan"), QStringLiteral("--parent"), QStringLiteral("99999")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.out.isEmpty());
}

TEST_F(CliTasks, RefusesWrongUsageBadPasswordsAndMissingDates) {
  const QStringList base{QStringLiteral("task"), QStringLiteral("add"), S(u"张三")};
  // Each entry is malformed in one way: no subject (even with --goal), a blank subject, priority
  // 4, progress 101, a start without a time, an unreadable reminder, a two-character weekday mask,
  // a repeat with neither --count nor --until, --count without --repeat, an unknown option, a
  // missing user, the remove verb, month 13, or a missing end date.
  const QList<QStringList> usage = {
      base,
      base + QStringList{QStringLiteral("--goal"), QStringLiteral("g")},
      base + QStringList{QStringLiteral("--subject"), QStringLiteral(" ")},
      base + QStringList{QStringLiteral("--subject"), QStringLiteral("s"), QStringLiteral("--priority"), QStringLiteral("4")},
      base + QStringList{QStringLiteral("--subject"), QStringLiteral("s"), QStringLiteral("--progress"), QStringLiteral("101")},
      base + QStringList{QStringLiteral("--subject"), QStringLiteral("s"), QStringLiteral("--start"), QStringLiteral("2031-03-01")},
      base + QStringList{QStringLiteral("--subject"), QStringLiteral("s"), QStringLiteral("--remind"), QStringLiteral("soon")},
      base + QStringList{QStringLiteral("--subject"), QStringLiteral("s"), QStringLiteral("--repeat"),
                         QStringLiteral("weekly:1:10"), QStringLiteral("--from"), QStringLiteral("2031-03-01"),
                         QStringLiteral("--count"), QStringLiteral("2")},
      base + QStringList{QStringLiteral("--subject"), QStringLiteral("s"), QStringLiteral("--repeat"),
                         QStringLiteral("daily:1"), QStringLiteral("--from"), QStringLiteral("2031-03-01")},
      base + QStringList{QStringLiteral("--subject"), QStringLiteral("s"), QStringLiteral("--count"), QStringLiteral("2")},
      base + QStringList{QStringLiteral("--subject"), QStringLiteral("s"), QStringLiteral("--colour"), QStringLiteral("red")},
      {QStringLiteral("task"), QStringLiteral("list")},
      {QStringLiteral("task"), QStringLiteral("remove"), S(u"张三")},
      {QStringLiteral("schedule"), S(u"张三"), QStringLiteral("2031-13-01"), QStringLiteral("2031-12-31")},
      {QStringLiteral("schedule"), S(u"张三"), QStringLiteral("2031-01-01")},
  };
  for (const QStringList& args : usage) {
    const CliResult r = run(args);
    EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << args.join(u' ').toStdString();
  }

  // Standard input carries the password, so "wrong\n" stops all three commands with the login
  // failure text and exit 1.
  for (const QStringList& args :
       {base + QStringList{QStringLiteral("--subject"), QStringLiteral("s")},
        QStringList{QStringLiteral("task"), QStringLiteral("list"), S(u"张三")},
        QStringList{QStringLiteral("schedule"), S(u"张三"), QStringLiteral("2031-01-01"), QStringLiteral("2031-01-02")}}) {
    const CliResult r = run(args, "wrong\n");
    EXPECT_EQ(r.exitCode, 1) << args.join(u' ').toStdString();
    EXPECT_EQ(r.err.trimmed(), S(u"登陆失败！"));
    EXPECT_TRUE(r.out.isEmpty());
  }

  // A reminder needs both a start and an end. This case fails with exit 1 and the message, not
  // with the usage code.
  const CliResult noEnd = run(base + QStringList{QStringLiteral("--subject"), QStringLiteral("s"), QStringLiteral("--start"),
                                                 QStringLiteral("2031-03-01 09:00"), QStringLiteral("--remind"),
                                                 QStringLiteral("at:08:00")});
  EXPECT_EQ(noEnd.exitCode, 1);
  EXPECT_EQ(noEnd.err.trimmed(), S(u"请设定开始、结束时间，否则不能进行任务提醒、任务重复！"));
}

// An end before the start is refused (it used to be saved as the start); a subject with a
// terminal escape is refused by the save; a row stored so earlier is listed with the escape shown
// as \x1b, never sent raw to the terminal.
TEST_F(CliTasks, RefusesAnEndBeforeTheStartAndNeverPrintsControlCharactersRaw) {
  const QStringList base{QStringLiteral("task"), QStringLiteral("add"), S(u"张三"), QStringLiteral("--subject")};
  const CliResult backwards = run(base + QStringList{QStringLiteral("s"), QStringLiteral("--start"),
                                                     QStringLiteral("2031-03-01 09:00"), QStringLiteral("--end"),
                                                     QStringLiteral("2031-03-01 08:59")});
  EXPECT_EQ(backwards.exitCode, 2);
  EXPECT_TRUE(backwards.err.contains(QStringLiteral("--end must not lie before --start"))) << backwards.err.toStdString();
  EXPECT_TRUE(backwards.out.isEmpty());
  // The subject carries ESC and a colour sequence. The save refuses it, so afterwards the listing
  // must hold no "red" at all.
  const CliResult escaped = run(base + QStringList{QStringLiteral("a\x1b[31mred")});
  EXPECT_EQ(escaped.exitCode, 1);
  EXPECT_EQ(escaped.err.trimmed(), S(u"主题不能包含控制字符！"));
  EXPECT_FALSE(run({QStringLiteral("task"), QStringLiteral("list"), S(u"张三")}).out.contains(QStringLiteral("red")));

  {
    // The row is written straight into mytask through Database, which bypasses the CLI's subject
    // check. The enclosing braces close the database before the CLI opens it again.
    velora::ResetKeysToDefaults();
    auto db = velora::db::Database::open(velora::AppPaths(dir_.path()).userDatabase(S(u"张三")),
                                         velora::PasswordKey(QStringLiteral("pw")));
    ASSERT_TRUE(db.isOk()) << db.error().toStdString();
    // The stored subject mixes ESC, the one-character control U+009B and a tab.
    ASSERT_TRUE((*db)->exec(QStringLiteral("insert into mytask (rctitle,parentid,nodelevel,progress) values (?,0,1,0)"),
                            {QString(QStringLiteral("old\x1b[2J") + QChar(0x9b) + QStringLiteral("31m\ttab"))})
                    .isOk());
  }
  const CliResult list = run({QStringLiteral("task"), QStringLiteral("list"), S(u"张三")});
  ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
  // Both controls come out as \x escapes and the tab as a space, so the row keeps its six fields.
  // The leading \t is the separator before the subject.
  EXPECT_TRUE(list.out.contains(QStringLiteral("\told\\x1b[2J\\x9b31m tab\n"))) << list.out.toStdString();
  // Apart from the row and field separators, no character below 0x20 may reach stdout.
  for (const QChar c : list.out) EXPECT_TRUE(c == u'\t' || c == u'\n' || c.unicode() >= 0x20) << int(c.unicode());
}

TEST_F(CliTasks, LeadTimesAndDatesStayInTheEditorsRange) {
  const QStringList base{QStringLiteral("task"), QStringLiteral("add"), S(u"张三"), QStringLiteral("--subject"),
                         QStringLiteral("s")};
  const QStringList day{QStringLiteral("--start"), QStringLiteral("2031-03-01 07:00"), QStringLiteral("--end"),
                        QStringLiteral("2031-03-01 08:00")};
  auto remind = [&](const char* rule) { return day + QStringList{QStringLiteral("--remind"), QString::fromLatin1(rule)}; };
  auto repeat = [&](const char* rule, const char* from, const char* endOption, const char* end) {
    return day + QStringList{QStringLiteral("--repeat"), QString::fromLatin1(rule), QStringLiteral("--from"),
                             QString::fromLatin1(from), QString::fromLatin1(endOption), QString::fromLatin1(end)};
  };
  // Lead times run from 0 to 999 in each unit, and dates from 1900-01-01 to 2100-12-31 inclusive.
  // A repeat whose rows would pass the last date is refused: yearly:3:1 from 2031 gives one row a
  // year, so a count of 50 ends in 2080 while 100 would reach 2130.
  const struct {
    QStringList options;
    int exitCode;
    const char* message;  // part of what stderr says
  } cases[] = {
      {remind("start:999d"), 0, ""},
      {remind("end:0m"), 0, ""},
      {remind("start:999h"), 0, ""},
      {remind("start:1000m"), 2, "0 to 999"},
      {remind("start:999999d"), 2, "0 to 999"},
      {remind("end:-1h"), 2, "0 to 999"},
      {{QStringLiteral("--start"), QStringLiteral("1900-01-01 00:00"), QStringLiteral("--end"),
        QStringLiteral("1900-01-01 01:00")}, 0, ""},
      {{QStringLiteral("--start"), QStringLiteral("2100-12-31 08:00"), QStringLiteral("--end"),
        QStringLiteral("2100-12-31 09:00")}, 0, ""},
      {{QStringLiteral("--start"), QStringLiteral("1899-12-31 23:00")}, 2, "between 1900-01-01 and 2100-12-31"},
      {{QStringLiteral("--end"), QStringLiteral("2101-01-01 00:00")}, 2, "between 1900-01-01 and 2100-12-31"},
      {{QStringLiteral("--start"), QStringLiteral("9999-12-31 00:00")}, 2, "between 1900-01-01 and 2100-12-31"},
      {repeat("daily:1", "1899-12-01", "--count", "3"), 2, "--from: dates must lie"},
      {repeat("daily:1", "2031-03-01", "--until", "2101-01-01"), 2, "--until: dates must lie"},
      {repeat("yearly:3:1", "2031-03-01", "--count", "100"), 2, "past 2100-12-31"},
      {repeat("yearly:3:1", "2031-03-01", "--count", "50"), 0, ""},
  };
  for (const auto& c : cases) {
    const CliResult r = run(base + c.options);
    const std::string what = c.options.join(u' ').toStdString();
    EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err.toStdString();
    // An empty message is contained in any stderr, so accepted cases check only the exit code.
    EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << what << "\n" << r.err.toStdString();
    if (c.exitCode != 0) EXPECT_TRUE(r.out.isEmpty()) << what;
  }

  // The longest lead is counted back exactly: 999 days before 2031-03-01 07:00.
  const qint64 id = add({QStringLiteral("--subject"), QStringLiteral("far"), QStringLiteral("--start"),
                         QStringLiteral("2031-03-01 07:00"), QStringLiteral("--end"), QStringLiteral("2031-03-01 08:00"),
                         QStringLiteral("--remind"), QStringLiteral("start:999d")});
  const QStringList rows = rowsOf(id, "2031-03-01", "2031-03-01");
  ASSERT_EQ(rows.size(), 1);
  // From 2028-06-05 to 2031-03-01 is 365 + 365 + 269 days, with no 29 February in between.
  EXPECT_EQ(rows.first().section(u'\t', 2, 2), QStringLiteral("2028-06-05 07:00:00"));
}

TEST_F(CliTasks, ScheduleRangesReachTheLastDayOfYear9999) {
  const qint64 early = add({QStringLiteral("--subject"), QStringLiteral("early"), QStringLiteral("--start"),
                            QStringLiteral("1900-01-01 00:00"), QStringLiteral("--end"), QStringLiteral("1900-01-01 01:00")});
  // late starts and ends at the same minute, so a zero-length task is accepted.
  const qint64 late = add({QStringLiteral("--subject"), QStringLiteral("late"), QStringLiteral("--start"),
                           QStringLiteral("2100-12-31 23:59"), QStringLiteral("--end"), QStringLiteral("2100-12-31 23:59")});
  auto ids = [&](const char* from, const char* to) {
    QList<qint64> out;
    for (const QString& line : schedule(from, to)) {
      // The second field of a raw schedule row is the task id.
      const qint64 group = line.section(u'\t', 1, 1).toLongLong();
      if (group == early || group == late) out << group;
    }
    return out;
  };
  const struct {
    const char* from;
    const char* to;
    QList<qint64> expected;
  } cases[] = {
      {"2031-01-01", "9999-12-31", {late}},
      {"0001-01-01", "9999-12-31", {early, late}},
      {"1900-01-01", "1900-01-01", {early}},
      {"2100-12-31", "2100-12-31", {late}},  // the last minute of the day is inside
      {"2100-12-30", "2100-12-30", {}},
      {"9999-12-31", "9999-12-31", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.from, c.to), c.expected) << c.from << " " << c.to;
}

TEST_F(CliTasks, DemoFillsTheUserTheSameWayForTheSameSeed) {
  // Both users begin the same way, so with seed 5 the whole task list, ids included, and the full
  // schedule must match line for line.
  ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), S(u"李四")}, "pw\n").exitCode, 0);
  auto list = [&](const QString& user) {
    const CliResult r = run({QStringLiteral("task"), QStringLiteral("list"), user});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return lines(r);
  };
  // Counted first so that only the 300 demo tasks are added on top.
  const int before = int(list(S(u"张三")).size());
  for (const QString& user : {S(u"张三"), S(u"李四")}) {
    const CliResult r = run({QStringLiteral("demo"), user, QStringLiteral("--tasks"), QStringLiteral("300"),
                             QStringLiteral("--seed"), QStringLiteral("5")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("demo: 300 tasks"))) << r.out.toStdString();
    EXPECT_EQ(lines(r).size(), 1);
  }
  const QStringList tasks = list(S(u"张三"));
  EXPECT_EQ(int(tasks.size()), before + 300);
  // Three levels: depth 0, 1 and 2 all occur.
  QSet<QString> levels;
  // Field 2 of a task list row is the depth.
  for (const QString& line : tasks) levels << line.section(u'\t', 2, 2);
  EXPECT_EQ(levels, (QSet<QString>{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
  EXPECT_EQ(tasks, list(S(u"李四")));
  const QStringList args{QStringLiteral("1900-01-01"), QStringLiteral("2100-12-31")};
  const CliResult a = run(QStringList{QStringLiteral("schedule"), S(u"张三")} + args);
  const CliResult b = run(QStringList{QStringLiteral("schedule"), S(u"李四")} + args);
  EXPECT_GT(lines(a).size(), 100);
  EXPECT_EQ(a.out, b.out);
}

TEST_F(CliTasks, DemoAddsContactsWithTheirAppointments) {
  // Each requested kind prints one summary line: tasks first, then contacts.
  const CliResult r = run({QStringLiteral("demo"), S(u"张三"), QStringLiteral("--tasks"), QStringLiteral("50"),
                           QStringLiteral("--contacts"), QStringLiteral("60")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QStringList out = lines(r);
  ASSERT_EQ(out.size(), 2);
  EXPECT_TRUE(out[0].startsWith(QStringLiteral("demo: 50 tasks"))) << out[0].toStdString();
  EXPECT_TRUE(out[1].startsWith(QStringLiteral("demo: 60 contacts ("))) << out[1].toStdString();
}

TEST_F(CliTasks, DemoRefusesBadCountsAndBadLogins) {
  const QString name = S(u"张三");
  // Refused: no user, no count, --tasks before the user, --tasks with no value, counts of 0,
  // negative, fractional, 1000001 or beyond 64 bits, a non-numeric seed, an unknown option,
  // --contacts of 0 or 100001, and --seed with nothing to generate.
  const QList<QStringList> usage = {
      {QStringLiteral("demo")},
      {QStringLiteral("demo"), name},
      {QStringLiteral("demo"), QStringLiteral("--tasks"), QStringLiteral("10")},
      {QStringLiteral("demo"), name, QStringLiteral("--tasks")},
      {QStringLiteral("demo"), name, QStringLiteral("--tasks"), QStringLiteral("0")},
      {QStringLiteral("demo"), name, QStringLiteral("--tasks"), QStringLiteral("-5")},
      {QStringLiteral("demo"), name, QStringLiteral("--tasks"), QStringLiteral("abc")},
      {QStringLiteral("demo"), name, QStringLiteral("--tasks"), QStringLiteral("2.5")},
      {QStringLiteral("demo"), name, QStringLiteral("--tasks"), QStringLiteral("1000001")},
      {QStringLiteral("demo"), name, QStringLiteral("--tasks"), QStringLiteral("99999999999999999999")},
      {QStringLiteral("demo"), name, QStringLiteral("--tasks"), QStringLiteral("10"), QStringLiteral("--seed"),
       QStringLiteral("x")},
      {QStringLiteral("demo"), name, QStringLiteral("--tasks"), QStringLiteral("10"), QStringLiteral("--colour"),
       QStringLiteral("red")},
      {QStringLiteral("demo"), name, QStringLiteral("--contacts"), QStringLiteral("0")},
      {QStringLiteral("demo"), name, QStringLiteral("--contacts"), QStringLiteral("100001")},
      {QStringLiteral("demo"), name, QStringLiteral("--seed"), QStringLiteral("3")},
  };
  for (const QStringList& args : usage) {
    const CliResult r = run(args);
    EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << args.join(u' ').toStdString();
  }
  const CliResult wrong = run({QStringLiteral("demo"), name, QStringLiteral("--tasks"), QStringLiteral("10")}, "nope\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_EQ(wrong.err.trimmed(), S(u"登陆失败！"));
  // 王五 is never added in this fixture, so the command fails with exit 1 and prints nothing.
  const CliResult nobody =
      run({QStringLiteral("demo"), S(u"王五"), QStringLiteral("--tasks"), QStringLiteral("10")});
  EXPECT_EQ(nobody.exitCode, 1);
  EXPECT_TRUE(nobody.out.isEmpty());
}

}  // namespace
