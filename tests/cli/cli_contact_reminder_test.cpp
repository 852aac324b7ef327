/*
 * Exercises the contact-reminder command and the remind poll that later raises what it wrote. The
 * command stores a repeating reminder rule on one contact's userinfo row and writes one usertable
 * appointment per occurrence. SetUp creates the user 王五 and, through the storage layer, one
 * contact row (nodetype 2) and one group row (nodetype 1), keeping both keys. remind() builds the
 * command line around the contact key. storedRule and appointments read the results back as
 * pipe-joined rows, so a test can compare the whole stored state before and after a command; each
 * read opens its own connection with password pw.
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


class CliContactReminder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), S(u"王五")}).exitCode, 0);
    auto db = open();
    ASSERT_TRUE(db);
    // The nodetype 2 row is the one the command accepts. The nodetype 1 row is the one it refuses
    // as a contact group, as the bad-input test checks.
    ASSERT_TRUE(db->exec(QStringLiteral("insert into userinfo (uname,kzfield2,nodetype) values (?,'2',2)"), {S(u"张三")}));
    contact_ = db->lastInsertId();
    ASSERT_TRUE(db->exec(QStringLiteral("insert into userinfo (uname,kzfield2,nodetype) values (?,'2',1)"), {S(u"同事")}));
    group_ = db->lastInsertId();
  }

  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    args.prepend(dir_.path());
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }

  // Options go after the command name, the user and the contact key, in the order the command
  // reads its arguments.
  CliResult remind(const QStringList& options) {
    QStringList args{QStringLiteral("contact-reminder"), S(u"王五"), QString::number(contact_)};
    return run(args + options);
  }

  // Returns null, with a failure recorded, when the database cannot be opened, so callers must
  // check before use.
  std::unique_ptr<db::Database> open() {
    auto db = db::Database::open(AppPaths(dir_.path()).userDatabase(S(u"王五")), PasswordKey(QStringLiteral("pw")));
    EXPECT_TRUE(db.isOk()) << db.error().toStdString();
    return db ? std::move(db).value() : nullptr;
  }

  // Rows of a statement as "a|b|c".
  QStringList rows(const QString& sql, const db::Params& params = {}) {
    QStringList out;
    auto db = open();
    if (!db) return out;
    auto r = db->query(sql, params);
    EXPECT_TRUE(r.isOk()) << r.error().toStdString();
    if (!r) return out;
    for (const db::Row& row : r->rows) {
      QStringList cells;
      // Null cells become "<null>", so a missing value stays distinct from an empty string in the
      // compares.
      for (const QVariant& v : row.values()) cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
      out << cells.join(u'|');
    }
    return out;
  }

  // Ordered by id, so the rows come back in the order the command inserted them.
  QStringList appointments() {
    return rows(QStringLiteral("select title,startdate,enddate,alarmtime,gqwtx from usertable where groupid=? "
                               "order by id"),
                {contact_});
  }
  // The rule columns, alarm time and text of the one contact row, as a single pipe-joined line.
  QStringList storedRule() {
    return rows(QStringLiteral("select txlevel,txdaystr,txxhcs,txstarttime,txendtime,alarmtime,uxy from userinfo "
                               "where keyid=?"),
                {contact_});
  }

  QTemporaryDir dir_;
  qint64 contact_ = 0;
  qint64 group_ = 0;
};

// Daily every day from 2090-03-01, ten times. The command prints the number of appointments
// written, and the rule keeps the first moment and the date of the tenth occurrence, 2090-03-10.
TEST_F(CliContactReminder, SetsTheRuleAndWritesItsAppointments) {
  const CliResult r = remind({QStringLiteral("--time"), QStringLiteral("09:30"), QStringLiteral("--text"),
                              S(u" 约张三喝茶 "), QStringLiteral("--repeat"), QStringLiteral("daily:1"),
                              QStringLiteral("--from"), QStringLiteral("2090-03-01"), QStringLiteral("--count"),
                              QStringLiteral("10")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, QStringLiteral("10\n"));
  // The text is kept in uxy with its spaces, while each appointment's title is trimmed.
  EXPECT_EQ(storedRule(), QStringList{S(u"1|1|10|2090-03-01 09:30:00|2090-03-10 00:00:00|2090-03-01 09:30:00| 约张三喝茶 ")});
  const QStringList made = appointments();
  ASSERT_EQ(made.size(), 10);
  // Each appointment has the day at midnight as start and end, and the time only in alarmtime.
  // gqwtx is 0 because 2090 is still ahead.
  EXPECT_EQ(made.first(), S(u"约张三喝茶|2090-03-01 00:00:00|2090-03-01 00:00:00|2090-03-01 09:30:00|0"));
  EXPECT_EQ(made.last(), S(u"约张三喝茶|2090-03-10 00:00:00|2090-03-10 00:00:00|2090-03-10 09:30:00|0"));

  // The poll raises it at its minute.
  const CliResult due = run({QStringLiteral("remind"), S(u"王五"), QStringLiteral("--list"), QStringLiteral("--at"),
                             QStringLiteral("2090-03-04 09:30")});
  ASSERT_EQ(due.exitCode, 0) << due.err.toStdString();
  // The poll lists the appointment as a contact entry at 09:30 on the fourth day, showing that the
  // written rows are the ones remind reads.
  EXPECT_TRUE(due.out.contains(S(u"人脉\t")) && due.out.contains(S(u"2090-03-04 09:30\t约张三喝茶")))
      << due.out.toStdString();
}

// Every weekday, from 2090-01-02 to 2090-05-21. That is 30 + 28 + 31 + 30 + 21 = 140 days, since
// 2090 is not a leap year.
TEST_F(CliContactReminder, AWeeklyRuleToAnEndDateKeepsEveryDayWhenSetAgain) {
  const QStringList weekly{QStringLiteral("--time"), QStringLiteral("09:00"), QStringLiteral("--repeat"),
                           QStringLiteral("weekly:1:1111111")};
  const CliResult r = remind(weekly + QStringList{QStringLiteral("--from"), QStringLiteral("2090-01-02"),
                                                  QStringLiteral("--until"), QStringLiteral("2090-05-21")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, QStringLiteral("140\n"));
  const QStringList rule = storedRule();
  ASSERT_EQ(rule.size(), 1);
  // The end date given with --until is stored as given, at midnight.
  EXPECT_TRUE(rule.first().contains(QStringLiteral("|2090-05-21 00:00:00|"))) << rule.first().toStdString();
  const QStringList made = appointments();
  ASSERT_EQ(made.size(), 140);

  // Saved again as the contact editor does, from the stored rule: nothing is lost or moved.
  const CliResult again = remind(weekly);
  ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
  EXPECT_EQ(again.out, QStringLiteral("140\n"));
  // Equal rows also show the earlier appointments were replaced by identical ones, not added to:
  // still 140, not 280.
  EXPECT_EQ(storedRule(), rule);
  EXPECT_EQ(appointments(), made);
}

// With no --text the title defaults to "请联系:" plus the contact's name.
TEST_F(CliContactReminder, DefaultTextPastMomentsAndTurningItOff) {
  // Weekly on Monday and Sunday until a date long past: every row is written already reminded.
  CliResult r = remind({QStringLiteral("--time"), QStringLiteral("08:00"), QStringLiteral("--repeat"),
                        QStringLiteral("weekly:1:1000001"), QStringLiteral("--from"), QStringLiteral("2001-01-01"),
                        QStringLiteral("--until"), QStringLiteral("2001-01-14")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  // 2001-01-01 is a Monday. Mondays 1 and 8 are written before Sundays 7 and 14, so rows come
  // grouped by chosen weekday, not by date. All have gqwtx 1 because they are long past.
  EXPECT_EQ(appointments(), (QStringList{S(u"请联系:张三|2001-01-01 00:00:00|2001-01-01 00:00:00|2001-01-01 08:00:00|1"),
                                         S(u"请联系:张三|2001-01-08 00:00:00|2001-01-08 00:00:00|2001-01-08 08:00:00|1"),
                                         S(u"请联系:张三|2001-01-07 00:00:00|2001-01-07 00:00:00|2001-01-07 08:00:00|1"),
                                         S(u"请联系:张三|2001-01-14 00:00:00|2001-01-14 00:00:00|2001-01-14 08:00:00|1")}));
  // txlevel 2 for weekly, the repeat as its interval followed by the seven day flags, and txxhcs
  // holds the count of occurrences written, 4.
  EXPECT_EQ(rows(QStringLiteral("select txlevel,txdaystr,txxhcs from userinfo where keyid=?"), {contact_}),
            QStringList{QStringLiteral("2|1,1,0,0,0,0,0,1|4")});

  // --off prints 0 and deletes every appointment of the contact. It clears the rule to level 0
  // with an empty day string.
  r = remind({QStringLiteral("--off")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_EQ(r.out, QStringLiteral("0\n"));
  EXPECT_TRUE(appointments().isEmpty());
  EXPECT_EQ(rows(QStringLiteral("select txlevel,txdaystr from userinfo where keyid=?"), {contact_}),
            QStringList{QStringLiteral("0|")});
}

// A valid monthly rule with three occurrences is set first. Every bad call below must then leave
// that rule and its three appointments exactly as they were.
TEST_F(CliContactReminder, BadInputIsRefusedAndChangesNothing) {
  ASSERT_EQ(remind({QStringLiteral("--time"), QStringLiteral("07:00"), QStringLiteral("--repeat"),
                    QStringLiteral("monthly:last:1"), QStringLiteral("--from"), QStringLiteral("2090-01-01"),
                    QStringLiteral("--count"), QStringLiteral("3")})
                .exitCode,
            0);
  const QStringList rule = storedRule();
  const QStringList made = appointments();
  ASSERT_EQ(made.size(), 3);

  const QString me = S(u"王五");
  const QString key = QString::number(contact_);
  const QStringList good{QStringLiteral("--time"), QStringLiteral("09:00"), QStringLiteral("--repeat"),
                         QStringLiteral("daily:1")};
  // Each case gives the expected exit code and a piece of standard error that must appear. Missing
  // or wrong targets are refusals (1); malformed options are usage errors (2).
  struct Case {
    QStringList args;
    int exitCode;
    QString message;
  } cases[] = {
      {QStringList{me, QStringLiteral("4242")} + good, 1, S(u"没有这个人脉")},
      {QStringList{me, QString::number(group_)} + good, 1, S(u"人脉分组")},
      {QStringList{me, QStringLiteral("abc")} + good, 2, QStringLiteral("KEYID")},
      {{me, key, QStringLiteral("--time"), QStringLiteral("25:00"), QStringLiteral("--repeat"), QStringLiteral("daily:1")},
       2, QStringLiteral("--time takes HH:mm")},
      {{me, key, QStringLiteral("--time"), QStringLiteral("09:00"), QStringLiteral("--repeat"), QStringLiteral("hourly:1")},
       2, QStringLiteral("--repeat: unknown rule hourly:1")},
      {{me, key, QStringLiteral("--time"), QStringLiteral("09:00"), QStringLiteral("--repeat"),
        QStringLiteral("weekly:1:101")},
       2, QStringLiteral("--repeat: unknown rule")},
      {QStringList{me, key} + good + QStringList{QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--until"),
                                                 QStringLiteral("2090-05-01")},
       2, QStringLiteral("not both")},
      {QStringList{me, key} + good + QStringList{QStringLiteral("--count"), QStringLiteral("0")}, 2,
       QStringLiteral("--count takes 1..100")},
      {QStringList{me, key} + good + QStringList{QStringLiteral("--from"), QStringLiteral("2090-02-30")}, 2,
       QStringLiteral("--from takes")},
      {QStringList{me, key} + good + QStringList{QStringLiteral("--text"), QStringLiteral("  ")}, 2,
       QStringLiteral("--text must not be blank")},
      {{me, key, QStringLiteral("--repeat"), QStringLiteral("daily:1")}, 2, QStringLiteral("--time HH:mm is required")},
      {{me, key, QStringLiteral("--off"), QStringLiteral("--time"), QStringLiteral("09:00")}, 2,
       QStringLiteral("--off takes no other option")},
  };
  // Messages are matched as substrings of standard error, so added context around them doesn't
  // break the test.
  for (const Case& c : cases) {
    const CliResult r = run(QStringList{QStringLiteral("contact-reminder")} + c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(c.message)) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
  }
  // A wrong password opens nothing.
  EXPECT_EQ(run(QStringList{QStringLiteral("contact-reminder"), me, key, QStringLiteral("--off")}, "wrong\n").exitCode, 1);

  // None of the refused calls, the wrong password included, changed the stored rule or the
  // appointments.
  EXPECT_EQ(storedRule(), rule);
  EXPECT_EQ(appointments(), made);
}

}  // namespace
