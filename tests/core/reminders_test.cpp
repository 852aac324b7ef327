/*
 * Tests the reminder scan over a fresh encrypted database with the schema created. SelectDue lists
 * pending task and contact rows due by a given minute without changing them. ReminderService polls
 * with an injected clock, marks in gqwtx what it raises, and remembers the minute it last looked
 * at. The two row helpers fix the owner group and the task's sound and program, so the returned
 * fields can be checked.
 */
#include "schedule/reminders.h"

#include "storage/database.h"
#include "storage/schema.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::schedule;


namespace {


class ReminderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    auto r = db::Database::open(dir_.filePath(QStringLiteral("r.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    db_ = std::move(*r);
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
  }

  db::Database& db() { return *db_; }

  // Inserts a task row with owner group 7 and returns its id. isAlarm false keeps the row out of
  // the selection, and reminded true fills gqwtx, marking it as already raised.
  qint64 taskRow(const QString& title, const char* alarm, bool isAlarm = true, bool reminded = false) {
    EXPECT_TRUE(db().exec(QStringLiteral("insert into rctable (groupid,rctitle,alarmdate,isalarm,gqwtx,soundfile,"
                                         "programfile) values (7,?,?,?,?,'a.wav','run.sh')"),
                          {title, QVariant(DT(alarm)), isAlarm, reminded})
                    .isOk());
    return db().lastInsertId();
  }

  // Inserts a contact row with owner group 9; the alarm moment is also written as its start date.
  qint64 contactRow(const QString& title, const char* alarm, bool reminded = false) {
    EXPECT_TRUE(db().exec(QStringLiteral("insert into usertable (groupid,title,alarmtime,startdate,gqwtx) values (9,?,?,?,?)"),
                          {title, QVariant(DT(alarm)), QVariant(DT(alarm)), reminded})
                    .isOk());
    return db().lastInsertId();
  }

  // "T:title" / "C:title" in raising order.
  static QStringList titles(const DueSelection& d) {
    QStringList out;
    // Prefixing T or C keeps the kind visible, so one list comparison checks both order and kind.
    for (const DueReminder& r : d.reminders) out << (r.kind == ReminderKind::Task ? u'T' : u'C') + QString(u':') + r.title;
    return out;
  }

  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
};

TEST_F(ReminderTest, DueSelectionAtAMinute) {
  taskRow(QStringLiteral("missed yesterday"), "2024-06-02 08:00:00");
  taskRow(QStringLiteral("this minute b"), "2024-06-03 08:00:59");
  taskRow(QStringLiteral("this minute a"), "2024-06-03 08:00:00");
  taskRow(QStringLiteral("next minute"), "2024-06-03 08:01:00");
  taskRow(QStringLiteral("no reminder"), "2024-06-03 07:00:00", false);
  taskRow(QStringLiteral("already"), "2024-06-03 07:30:00", true, true);
  contactRow(QStringLiteral("contact now"), "2024-06-03 08:00:30");
  contactRow(QStringLiteral("contact missed"), "2024-06-03 07:59:00");
  contactRow(QStringLiteral("contact later"), "2024-06-03 08:01:00");
  contactRow(QStringLiteral("contact done"), "2024-06-03 08:00:00", true);

  // At 08:00 every pending task up to the end of that minute is due, however old: yesterday's and
  // the 08:00:59 one are both included. Contacts count only within the minute, so the 07:59 one is
  // left out. Tasks come first in time order ("a" before "b" despite insertion order), then
  // contacts.
  const DueSelection d = SelectDue(db(), DT("2024-06-03 08:00:00"));
  EXPECT_TRUE(d.errors.isEmpty());
  EXPECT_EQ(titles(d), (QStringList{QStringLiteral("T:missed yesterday"), QStringLiteral("T:this minute a"),
                                    QStringLiteral("T:this minute b"), QStringLiteral("C:contact now")}));
  const DueReminder& t = d.reminders.first();
  EXPECT_EQ(t.ownerId, 7);
  EXPECT_EQ(t.soundFile, QStringLiteral("a.wav"));
  EXPECT_EQ(t.programFile, QStringLiteral("run.sh"));
  EXPECT_EQ(t.caption(), QStringLiteral("任务提醒"));
  // Identities combine a kind prefix with the row id, so a task and a contact with the same id
  // still differ.
  EXPECT_EQ(t.identity(), QStringLiteral("alarm_rw") + QString::number(t.rowId));
  EXPECT_EQ(t.subjectLine(), QStringLiteral("  missed yesterday"));
  EXPECT_EQ(d.reminders.last().identity(), QStringLiteral("alarm_rm") + QString::number(d.reminders.last().rowId));
  EXPECT_EQ(d.reminders.last().secondLine(), QStringLiteral("您的联系计划："));
  EXPECT_EQ(ReminderFirstLine(DT("2024-06-03 08:00:00")), QStringLiteral("您好，现在是2024-06-03 08:00"));

  // Selecting marks nothing.
  EXPECT_EQ(titles(SelectDue(db(), DT("2024-06-03 08:00:00"))), titles(d));
}

TEST_F(ReminderTest, PollMarksWhatItRaisesAndCatchesUpContactsMissedWhileRunning) {
  contactRow(QStringLiteral("before login"), "2024-06-03 07:59:00");
  contactRow(QStringLiteral("at first poll"), "2024-06-03 08:00:00");
  contactRow(QStringLiteral("while suspended"), "2024-06-03 08:03:00");
  contactRow(QStringLiteral("at late poll"), "2024-06-03 08:05:00");
  contactRow(QStringLiteral("future"), "2024-06-03 08:06:00");
  const qint64 task = taskRow(QStringLiteral("task"), "2024-06-03 08:02:00");

  QDateTime now = DT("2024-06-03 08:00:10");
  // The clock lambda captures now by reference, so each later assignment moves the service's time
  // without rebuilding it.
  ReminderService service(db(), [&] { return now; });
  EXPECT_EQ(titles(service.poll()), QStringList{QStringLiteral("C:at first poll")});
  // The stored poll is cut to the minute: 08:00:10 is kept as 08:00:00.
  EXPECT_EQ(service.previousPoll(), DT("2024-06-03 08:00:00"));
  now = DT("2024-06-03 08:00:25");  // the next tick in the same minute raises nothing again
  EXPECT_TRUE(service.poll().reminders.isEmpty());

  // This poll covers every minute after the stored 08:00 up to 08:05. It catches the 08:02 task
  // and the 08:03 and 08:05 contacts, and sets gqwtx to 1 on each of them.
  now = DT("2024-06-03 08:05:40");  // the machine slept through 08:01 … 08:04
  EXPECT_EQ(titles(service.poll()), (QStringList{QStringLiteral("T:task"), QStringLiteral("C:while suspended"),
                                                 QStringLiteral("C:at late poll")}));
  EXPECT_EQ(db().scalar(QStringLiteral("select gqwtx from rctable where id=?"), {task})->toInt(), 1);
  EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from usertable where gqwtx=1"))->toInt(), 3);

  // A program started later sees only its own minute: the reminder before login stays unraised.
  now = DT("2024-06-03 08:06:00");
  // A new service has no previous poll, so it looks only at its current minute, 08:06.
  ReminderService restarted(db(), [&] { return now; });
  EXPECT_EQ(titles(restarted.poll()), QStringList{QStringLiteral("C:future")});
  EXPECT_EQ(db().scalar(QStringLiteral("select gqwtx from usertable where title='before login'"))->toInt(), 0);
}

TEST_F(ReminderTest, AClockThatWentBackLooksAtItsOwnMinuteOnly) {
  contactRow(QStringLiteral("earlier"), "2024-06-03 07:00:00");
  contactRow(QStringLiteral("now"), "2024-06-03 07:30:00");
  QDateTime now = DT("2024-06-03 08:00:00");
  ReminderService service(db(), [&] { return now; });
  // At 08:00 neither contact falls in the minute looked at, so nothing is raised.
  EXPECT_TRUE(service.poll().reminders.isEmpty());
  // The clock now stands behind the stored 08:00, and the poll looks at 07:30 alone, so the 07:00
  // contact stays unraised.
  now = DT("2024-06-03 07:30:00");
  EXPECT_EQ(titles(service.poll()), QStringList{QStringLiteral("C:now")});
}

// The bound ends in '~', which sorts above ':' and every digit. As text, every moment inside the
// 08:00 minute, such as "2024-06-03 08:00:59", therefore compares as less than it.
TEST_F(ReminderTest, TheDueQueryIsServedByAnIndex) {
  // Everything the poll reads of a task row is in the index of pending reminders: the table's
  // own pages are never read, however many rows it holds.
  auto plan = db().query(QStringLiteral("explain query plan select 0,id,groupid,alarmdate,rctitle,soundfile,"
                                        "programfile from rctable where gqwtx=0 and isalarm=1 and alarmdate<?"),
                         {QStringLiteral("2024-06-03 08:00~")});
  ASSERT_TRUE(plan.isOk());
  QString text;
  // The last column of each plan row is its detail text. Joining them lets one contains() check
  // cover the whole plan.
  for (const db::Row& r : plan->rows) text += r.values().last().toString() + u'\n';
  EXPECT_TRUE(text.contains(QLatin1String("COVERING INDEX rctable_due_idx"))) << text.toStdString();
}

TEST(SnoozeTest, ChoicesInSeconds) {
  EXPECT_EQ(SnoozeSeconds(QStringLiteral("1小时")), 3600);
  EXPECT_EQ(SnoozeSeconds(QStringLiteral("45分钟")), 2700);
  // Text that matches no known choice falls back to 300 seconds.
  EXPECT_EQ(SnoozeSeconds(QStringLiteral("x")), 300);
}

}  // namespace
