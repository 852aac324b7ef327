/*
 * Checks the demo generators against a fresh database per test. GenerateDemoTasks fills mytask,
 * rctable and the label tables from a count, a seed and a fixed clock, and GenerateDemoContacts
 * does the same for userinfo and usertable. The DemoData fixture gives each test its own temporary
 * directory and schema, and its generate helper pins the clock to kNowDemodata, so output depends
 * only on count and seed. The rows are then read back in several ways, and each must agree with
 * what the generator wrote: raw SQL, TaskService load and save, the contact reminder rebuild and
 * LoadSchedule.
 */
#include "tasks/demodata.h"

#include "schedule/contactreminders.h"
#include "schedule/schedule.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "tasks/taskservice.h"

#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::tasks;

namespace {

// Fixed clock for every generator, service and schedule call, so seeded runs repeat exactly and
// the month sweep in the last test is centred on this date.
const QDateTime kNowDemodata(QDate(2024, 6, 3), QTime(10, 0));

// Opens or creates the named file in dir with a fixed key, then lays down the schema. It returns
// null if either step fails, so callers only need to check the pointer. Calling it again with
// another name gives an independent database in the same directory, which the seed comparison test
// relies on.
std::unique_ptr<db::Database> freshDatabase(const QTemporaryDir& dir, const QString& name) {
  auto r = db::Database::open(dir.filePath(name), QByteArrayLiteral("demo-key"), db::Database::Mode::CreateIfMissing);
  if (!r || !db::CreateSchema(**r)) return nullptr;
  return std::move(r).value();
}

// Every row of a table as text, in id order, leaving out the given columns.
QStringList dump(db::Database& db, const QString& sql, const db::Params& params = {}) {
  // Renders each returned row as its values joined by '|', with SQL null written as <null> so it
  // cannot be mistaken for an empty string. Row order is whatever the SQL asks for.
  QStringList out;
  auto rows = db.query(sql, params);
  // A failed query records a test failure and yields an empty list, so a later comparison fails
  // instead of reading a missing result.
  EXPECT_TRUE(rows.isOk()) << rows.error().toStdString();
  if (!rows) return out;
  for (const db::Row& r : rows->rows) {
    QStringList cells;
    for (const QVariant& v : r.values()) cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    out << cells.join(u'|');
  }
  return out;
}

// Columns of one mytask row that are compared before and after saveTask. The id is the lookup key,
// so it is not among them.
const QString kTaskColumns = QStringLiteral(
    "select rctitle,title,styletype,startdtime,enddtime,alarmdate,tasklevel,progress,remarck,isalarm,txfs,txfstqnum,"
    "txfstqtype,txsyfs,txxxfs,daystr,activelevel,activestdate,activedate,cfnum,cffs,sxqd,placenames,existfile,"
    "parentid,nodelevel,nodeindex from mytask where id=?");
// Schedule rows belonging to one task, which are rctable rows whose groupid is the task id. They
// are ordered by id so the before and after lists line up row for row.
const QString kRowColumns = QStringLiteral(
    "select groupid,rctitle,startdate,enddate,styletype,tasklevel,activelevel,soundfile,txinfo,programfile,remarkmsg,"
    "isalarm,rwjindw,isgroup,fjnum,alarmdate,gqwtx from rctable where groupid=? order by id");

class DemoData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = freshDatabase(dir_, QStringLiteral("demo.lcg"));
    ASSERT_TRUE(db_);
  }
  // Runs the task generator with the fixed clock against db_, or against another database when one
  // is passed. This lets a test fill two files and compare them.
  Result<DemoTaskOutcome> generate(int tasks, quint64 seed, db::Database* db = nullptr) {
    DemoTaskOptions o;
    o.tasks = tasks;
    o.seed = seed;
    o.now = kNowDemodata;
    return GenerateDemoTasks(db ? *db : *db_, o);
  }
  // Dereferences the scalar result without checking it, so the SQL passed here must always return
  // a value.
  qint64 count(const QString& sql) { return db_->scalar(sql)->toLongLong(); }

  // dir_ is declared before db_, so db_ is destroyed first and the database closes before the
  // temporary directory is removed.
  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
};

TEST_F(DemoData, BuildsAThreeLevelForestWithEverythingATaskCarries) {
  // The user's own task stays first; the demo comes after it.
  ASSERT_TRUE(db_->exec(QStringLiteral("insert into mytask (rctitle,parentid,nodelevel,nodeindex,progress,tasklevel) "
                                       "values ('mine',0,0,1,0,-1)")));
  // This runs after the user's row is inserted, so that row takes id 1 and the 3000 demo tasks
  // follow it.
  auto made = generate(3000, 42);
  ASSERT_TRUE(made.isOk()) << made.error().toStdString();
  EXPECT_EQ(made->tasks, 3000);
  EXPECT_EQ(count(QStringLiteral("select count(*) from mytask")), 3001);
  EXPECT_EQ(count(QStringLiteral("select count(*) from rctable")), made->scheduleRows);
  EXPECT_EQ(count(QStringLiteral("select count(*) from tasklinkplace")), made->labelLinks);
  // Roots sit at nodelevel 0, so a maximum of 2 means exactly three levels.
  EXPECT_EQ(count(QStringLiteral("select max(nodelevel) from mytask")), 2);
  // Each level hangs under the one above, numbered 1, 2, … among its siblings.
  EXPECT_EQ(count(QStringLiteral("select count(*) from mytask c left join mytask p on p.id=c.parentid "
                                 "where c.parentid<>0 and (p.id is null or p.nodelevel<>c.nodelevel-1)")),
            0);
  // For each parent, min(nodeindex) must be 1 and max must equal the child count. For example,
  // four children numbered 1,2,3,4 pass, but 1,2,4,5 fails because hi is 5 while n is 4.
  EXPECT_EQ(count(QStringLiteral("select count(*) from (select parentid,count(*) n,min(nodeindex) lo,max(nodeindex) "
                                 "hi from mytask where parentid<>0 group by parentid) where lo<>1 or hi<>n")),
            0);
  // Every linked label is in the label list.
  EXPECT_EQ(count(QStringLiteral("select count(*) from tasklinkplace where placename not in "
                                 "(select placesname from taskplaces)")),
            0);
  // Each query must find at least one row. This shows that seed 42 produces repeating tasks,
  // alarms, finished tasks, tasks with priority 0 to 3, undated tasks and repeating schedule rows.
  for (const char* present :
       {"select count(*) from mytask where activelevel>0", "select count(*) from mytask where isalarm<>0",
        "select count(*) from mytask where progress>=100", "select count(*) from mytask where tasklevel between 0 and 3",
        "select count(*) from mytask where startdtime is null", "select count(*) from rctable where activelevel>0"})
    EXPECT_GT(count(QString::fromLatin1(present)), 0) << present;

  // TaskService loads with the same clock and must see all 3001 tasks. The root's first child is
  // id 1, the user's task, and the root holds the demo's top-level count plus that one.
  TaskService service(*db_, [] { return kNowDemodata; });
  ASSERT_TRUE(service.load());
  EXPECT_EQ(service.tree().size(), 3001);
  EXPECT_EQ(service.tree().childrenOf(0).first(), 1);
  EXPECT_EQ(int(service.tree().childrenOf(0).size()), made->topLevel + 1);
}

// Loading a task and saving it unchanged must leave its mytask and rctable rows exactly as
// generated. This shows the generator writes the same rows saveTask does.
TEST_F(DemoData, RowsAreThoseTheEditorsSaveWrites) {
  ASSERT_TRUE(generate(600, 7).isOk());
  TaskService service(*db_, [] { return kNowDemodata; });
  ASSERT_TRUE(service.load());
  // Repeating tasks, tasks with reminders of each rule, and plain ones.
  QList<qint64> ids;
  // Collects up to 8 repeating, 8 alarmed, 2 undated and 4 plain task ids. A task that both
  // repeats and alarms can appear twice and is then simply checked twice.
  for (const char* which : {"select id from mytask where activelevel>0 order by id limit 8",
                            "select id from mytask where isalarm<>0 order by id limit 8",
                            "select id from mytask where startdtime is null order by id limit 2",
                            "select id from mytask where activelevel=0 and isalarm=0 order by id limit 4"})
    for (const QString& id : dump(*db_, QString::fromLatin1(which))) ids << id.toLongLong();
  ASSERT_GE(ids.size(), 16);
  for (qint64 id : ids) {
    // The snapshots are taken before saveTask, so any change it makes to either table shows up as
    // a difference below.
    const QStringList task = dump(*db_, kTaskColumns, {id});
    const QStringList rows = dump(*db_, kRowColumns, {id});
    auto record = service.loadTask(id);
    ASSERT_TRUE(record.isOk());
    SaveTaskRequest request;
    request.record = *record;
    auto saved = service.saveTask(request);
    ASSERT_TRUE(saved.isOk()) << saved.error().toStdString();
    EXPECT_EQ(dump(*db_, kTaskColumns, {id}).join(u'\n').toStdString(), task.join(u'\n').toStdString()) << id;
    EXPECT_EQ(dump(*db_, kRowColumns, {id}).join(u'\n').toStdString(), rows.join(u'\n').toStdString()) << id;
  }
}

// Two databases filled with the same count and seed must hold identical task and schedule rows,
// ids included, while a different seed must give different task rows.
TEST_F(DemoData, SameSeedSameRowsAndRefusesBadCounts) {
  auto other = freshDatabase(dir_, QStringLiteral("other.lcg"));
  auto third = freshDatabase(dir_, QStringLiteral("third.lcg"));
  ASSERT_TRUE(other && third);
  ASSERT_TRUE(generate(400, 9).isOk());
  ASSERT_TRUE(generate(400, 9, other.get()).isOk());
  ASSERT_TRUE(generate(400, 10, third.get()).isOk());
  const QString all = QStringLiteral("select * from mytask order by id");
  const QString rows = QStringLiteral("select * from rctable order by id");
  EXPECT_EQ(dump(*db_, all), dump(*other, all));
  EXPECT_EQ(dump(*db_, rows), dump(*other, rows));
  EXPECT_NE(dump(*db_, all), dump(*third, all));

  // Zero, a negative count and one past kMaxDemoTasks must each be refused. The final count of 400
  // shows that none of the refused calls wrote a row.
  for (int bad : {0, -1, kMaxDemoTasks + 1}) {
    auto r = generate(bad, 1);
    EXPECT_FALSE(r.isOk()) << bad;
  }
  EXPECT_EQ(count(QStringLiteral("select count(*) from mytask")), 400);
}

TEST_F(DemoData, ContactsCarryBirthdaysAnniversariesAndTheirReminderRows) {
  DemoContactOptions o;
  o.contacts = 400;
  o.seed = 3;
  o.now = kNowDemodata;
  auto made = GenerateDemoContacts(*db_, o);
  ASSERT_TRUE(made.isOk()) << made.error().toStdString();
  EXPECT_EQ(made->contacts, 400);
  EXPECT_EQ(made->groups, 4);
  // In these queries nodetype 2 marks a contact and nodetype 1 a group.
  EXPECT_EQ(count(QStringLiteral("select count(*) from userinfo where nodetype=2")), 400);
  // Every contact hangs under one of the groups, stored plain.
  EXPECT_EQ(count(QStringLiteral("select count(*) from userinfo c left join userinfo g on g.keyid=c.nodeparentkey "
                                 "where c.nodetype=2 and (g.nodetype<>1 or c.kzfield2<>'2' or c.kzfield1='')")),
            0);
  // Each counter in the outcome must equal the number of rows its feature produced, so the outcome
  // can be trusted as a summary.
  EXPECT_EQ(count(QStringLiteral("select count(*) from userinfo where uisalart=1 and uhsr<>''")), made->birthdays);
  EXPECT_EQ(count(QStringLiteral("select count(*) from userinfo where uisalart=1 and udtfmt='阴历'")),
            made->lunarBirthdays);
  EXPECT_EQ(count(QStringLiteral("select count(*) from userinfo where jnrtx=1 and ujhjnr<>''")), made->anniversaries);
  EXPECT_EQ(count(QStringLiteral("select count(*) from userinfo where txlevel>0")), made->reminderRules);
  EXPECT_EQ(count(QStringLiteral("select count(*) from usertable")), made->appointments);
  EXPECT_GT(made->lunarBirthdays, 0);
  EXPECT_GT(made->anniversaries, 0);
  EXPECT_GT(made->reminderRules, 0);

  // Each contact's rows are those its stored rule gives when the settings window rebuilds them.
  auto keys = db_->query(QStringLiteral("select keyid from userinfo where txlevel>0 order by keyid limit 12"));
  ASSERT_TRUE(keys.isOk());
  const QString rowsOf = QStringLiteral(
      "select title,startdate,enddate,alarmtime,gqwtx from usertable where groupid=? order by id");
  for (const db::Row& k : keys->rows) {
    const qint64 key = k.at(0).toLongLong();
    const QStringList before = dump(*db_, rowsOf, {key});
    auto src = schedule::ReadContactReminder(*db_, key);
    ASSERT_TRUE(src.isOk());
    const schedule::ContactReminderRule rule = schedule::LoadReminderRule(src->stored, src->name, kNowDemodata);
    ASSERT_TRUE(schedule::RebuildContactReminders(*db_, key, rule, kNowDemodata).isOk());
    EXPECT_EQ(dump(*db_, rowsOf, {key}), before) << key;
  }

  // Adding more reuses the groups.
  o.contacts = 10;
  auto more = GenerateDemoContacts(*db_, o);
  ASSERT_TRUE(more.isOk());
  // The second call reports no new groups and the group total stays 4, so existing groups are
  // found, not recreated.
  EXPECT_EQ(more->groups, 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from userinfo where nodetype=1")), 4);
  o.contacts = 0;
  // A count of zero contacts is refused, just as zero tasks is.
  EXPECT_FALSE(GenerateDemoContacts(*db_, o).isOk());
}

TEST_F(DemoData, EveryMonthOfTheYearAroundNowShowsTasksAndBirthdays) {
  ASSERT_TRUE(generate(1000, 5).isOk());
  DemoContactOptions o;
  o.contacts = 300;
  o.now = kNowDemodata;
  // The contact seed is left at its default here. The check below must hold regardless.
  ASSERT_TRUE(GenerateDemoContacts(*db_, o).isOk());
  // Eleven months, from five before the fixed month to five after. Only the month number is
  // compared, which is unambiguous because eleven consecutive months never repeat a month number.
  // Items whose start lies in another month are not counted.
  for (int m = -5; m <= 5; ++m) {
    const QDate month = kNowDemodata.date().addMonths(m);
    const schedule::ScheduleWindow w = schedule::ScheduleWindow::forMonth(month);
    const schedule::ScheduleLoad l = schedule::LoadSchedule(*db_, w, {});
    ASSERT_TRUE(l.errors.isEmpty());
    int tasks = 0;
    int birthdays = 0;
    for (const schedule::ScheduleItem& i : l.items) {
      if (i.start.date().month() != month.month()) continue;
      if (i.kind == schedule::ItemKind::Task) ++tasks;
      if (i.marks.contains(schedule::kMarkBirthday)) ++birthdays;
    }
    EXPECT_GT(tasks, 0) << month.toString(Qt::ISODate).toStdString();
    EXPECT_GT(birthdays, 0) << month.toString(Qt::ISODate).toStdString();
  }
}

}  // namespace
