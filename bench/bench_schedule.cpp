// Schedule costs the user feels: loading the six weeks of a month over a large schedule and
// address book, one reminder poll over a large schedule table next to the bare indexed query, and
// saving a contact's reminder rule (its appointments rewritten).

#include "demo_database.h"

#include "crypto/cipher.h"
#include "schedule/contactreminders.h"
#include "schedule/reminders.h"
#include "schedule/schedule.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace velora;
using namespace velora::schedule;

namespace {

const QByteArray kKey = QByteArrayLiteral("sched-bench");
const QDateTime kNow(QDate(2024, 6, 3), QTime(8, 30));

struct BenchDatabase {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;

  bool open() {
    auto opened = db::Database::open(dir.filePath(QStringLiteral("s.lcg")), kKey, db::Database::Mode::CreateIfMissing);
    if (!opened || !db::CreateSchema(**opened)) return false;
    db = std::move(opened).value();
    return true;
  }
};

// 10,000 schedule rows over two years around kNow (about 550 in one window), 5,000 contacts with a
// birthday (a third lunar, half enciphered), every fourth with an anniversary, 2,000 appointments.
// With `longRows`, ten of the rows run from half a year to two years, so a window reads the rows
// that start up to two years before it.
std::unique_ptr<BenchDatabase> makeScheduleData(bool longRows) {
  {
    auto d = std::make_unique<BenchDatabase>();
    if (!d->open()) return std::unique_ptr<BenchDatabase>();
    const Status st = d->db->transaction([&]() -> Status {
      db::Database& db = *d->db;
      const QDateTime base = kNow.addDays(-365);
      for (int i = 0; i < 10000; ++i) {
        const QDateTime start = base.addSecs(qint64(i) * 730 * 86400 / 10000);
        const bool longRow = longRows && i % 1000 == 0;
        const QDateTime end = longRow ? start.addDays(180 + i / 1000 * 60) : start.addSecs(i % 3 == 0 ? 0 : 3600);
        if (Status s = db.exec(QStringLiteral("insert into rctable (groupid,rctitle,startdate,enddate,styletype,rwjindw,"
                                              "tasklevel,activelevel,isalarm,alarmdate,gqwtx,isgroup) "
                                              "values (?,?,?,?,?,?,?,?,?,?,?,1)"),
                               {i / 10 + 1, QStringLiteral("任务 %1").arg(i), QVariant(start),
                                QVariant(end), i % 5, i % 100, i % 5 - 1, i % 4,
                                i % 2, QVariant(start.addSecs(-1800)), start < kNow});
            !s)
          return s;
      }
      for (int i = 0; i < 5000; ++i) {
        const bool lunar = i % 3 == 0;
        const bool enciphered = i % 2 == 0;
        const QString name = QStringLiteral("联系人%1").arg(i);
        const QString birthday = QStringLiteral("19%1-%2-%3")
                                     .arg(50 + i % 50)
                                     .arg(i % 12 + 1, 2, 10, QChar(u'0'))
                                     .arg(i % (lunar ? 30 : 28) + 1, 2, 10, QChar(u'0'));
        const QString anniversary =
            i % 4 == 0 ? QStringLiteral("2000-%1-%2").arg(i % 12 + 1, 2, 10, QChar(u'0')).arg(i % 28 + 1, 2, 10, QChar(u'0'))
                       : QString();
        if (Status s = db.exec(QStringLiteral("insert into userinfo (uname,uhsr,udtfmt,uisalart,ujhjnr,jnrtx,uemail,"
                                              "kzfield2,nodetype) values (?,?,?,1,?,?,?,?,1)"),
                               {enciphered ? CipherField(name, QStringLiteral("uname"), false) : name, birthday,
                                lunar ? QStringLiteral("阴历") : QStringLiteral("阳历"), anniversary,
                                !anniversary.isEmpty(), QStringLiteral("c%1@example.com").arg(i),
                                enciphered ? QString() : QStringLiteral("2")});
            !s)
          return s;
      }
      for (int i = 0; i < 2000; ++i) {
        const QDateTime at = base.addSecs(qint64(i) * 730 * 86400 / 2000);
        if (Status s = db.exec(QStringLiteral("insert into usertable (groupid,title,startdate,alarmtime,gqwtx) "
                                              "values (?,?,?,?,0)"),
                               {i % 5000 + 1, QStringLiteral("请联系:%1").arg(i), QVariant(at), QVariant(at)});
            !s)
          return s;
      }
      return Status::ok();
    });
    if (!st) return std::unique_ptr<BenchDatabase>();
    return d;
  }
}

BenchDatabase* scheduleData(bool longRows = false) {
  static std::unique_ptr<BenchDatabase> plain = makeScheduleData(false);
  if (!longRows) return plain.get();
  static std::unique_ptr<BenchDatabase> withLong = makeScheduleData(true);
  return withLong.get();
}

// Arg 1: the data with long rows.
void BM_LoadMonthWindow(benchmark::State& state) {
  BenchDatabase* data = scheduleData(state.range(0) != 0);
  if (!data) {
    state.SkipWithError("setup failed");
    return;
  }
  const ScheduleWindow window = ScheduleWindow::forMonth(kNow.date());
  qsizetype items = 0;
  for (auto _ : state) {
    ScheduleLoad l = LoadSchedule(*data->db, window, ScheduleOptions{});
    if (!l.errors.isEmpty()) state.SkipWithError("load failed");
    items = l.items.size();
    benchmark::DoNotOptimize(l);
  }
  state.counters["items"] = double(items);
}
BENCHMARK(BM_LoadMonthWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 100,000 schedule rows: most reminded already or due later, 20 due now.
BenchDatabase* pollData() {
  static std::unique_ptr<BenchDatabase> data = [] {
    auto d = std::make_unique<BenchDatabase>();
    if (!d->open()) return std::unique_ptr<BenchDatabase>();
    const Status st = d->db->transaction([&]() -> Status {
      const QDateTime base = kNow.addDays(-500);
      for (int i = 0; i < 100000; ++i) {
        const bool due = i % 5000 == 17;  // 20 rows
        const QDateTime alarm = due ? kNow.addSecs(-60 * (i % 90)) : base.addSecs(qint64(i) * 600);
        const bool reminded = !due && alarm <= kNow;
        if (Status s = d->db->exec(QStringLiteral("insert into rctable (groupid,rctitle,startdate,enddate,isalarm,"
                                                  "alarmdate,gqwtx,soundfile,programfile) values (?,?,?,?,?,?,?,?,?)"),
                                   {i / 10 + 1, QStringLiteral("任务 %1").arg(i), QVariant(alarm.addSecs(1800)),
                                    QVariant(alarm.addSecs(5400)), due || i % 3 != 0, QVariant(alarm), reminded,
                                    QStringLiteral("DefaultAlarm.wav"), QString()});
            !s)
          return s;
      }
      return Status::ok();
    });
    if (!st) return std::unique_ptr<BenchDatabase>();
    return d;
  }();
  return data.get();
}

void BM_ReminderPollOf100000Rows(benchmark::State& state) {
  BenchDatabase* data = pollData();
  if (!data) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    DueSelection due = SelectDue(*data->db, kNow);
    if (due.reminders.size() != 20) state.SkipWithError("wrong number due");
    benchmark::DoNotOptimize(due);
  }
}
BENCHMARK(BM_ReminderPollOf100000Rows)->Unit(benchmark::kMicrosecond);

// The floor the poll is measured against: the indexed due query alone, ids only.
void BM_ReminderBareIndexedQuery(benchmark::State& state) {
  BenchDatabase* data = pollData();
  if (!data) {
    state.SkipWithError("setup failed");
    return;
  }
  const QString through = kNow.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + u'~';
  for (auto _ : state) {
    int n = 0;
    const Status st = data->db->scan(QStringLiteral("select id from rctable where gqwtx=0 and isalarm=1 and alarmdate<?"),
                                     {through}, [&](const db::RowView& r) {
                                       benchmark::DoNotOptimize(r.integer(0));
                                       ++n;
                                       return true;
                                     });
    if (!st || n != 20) state.SkipWithError("wrong number due");
  }
}
BENCHMARK(BM_ReminderBareIndexedQuery)->Unit(benchmark::kMicrosecond);

// The same query returning what the poll needs, each value read as raw text: the statement's own
// share of the poll, without building reminders.
void BM_ReminderBareQueryOfPollColumns(benchmark::State& state) {
  BenchDatabase* data = pollData();
  if (!data) {
    state.SkipWithError("setup failed");
    return;
  }
  const QString through = kNow.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + u'~';
  for (auto _ : state) {
    int n = 0;
    const Status st = data->db->scan(
        QStringLiteral("select id,groupid,alarmdate,rctitle,soundfile,programfile from rctable "
                       "where gqwtx=0 and isalarm=1 and alarmdate<?"),
        {through}, [&](const db::RowView& r) {
          for (int i = 0; i < 6; ++i) benchmark::DoNotOptimize(r.text(i));
          ++n;
          return true;
        });
    if (!st || n != 20) state.SkipWithError("wrong number due");
  }
}
BENCHMARK(BM_ReminderBareQueryOfPollColumns)->Unit(benchmark::kMicrosecond);

// One contact's rule of 100 daily occurrences rewritten among the demo's 5,000 contacts and their
// appointments: the old rows go and 100 new ones are written in one transaction.
void BM_RebuildContactRemindersOf100Rows(benchmark::State& state) {
  velora::bench::DemoDatabase* demo = velora::bench::demoDatabase(0, 5000);
  if (!demo) {
    state.SkipWithError("setup failed");
    return;
  }
  db::Database& db = *demo->db;
  auto key = db.scalar(QStringLiteral("select max(keyid) from userinfo where nodetype=2"));
  if (!key) {
    state.SkipWithError("no contact");
    return;
  }
  ContactReminderRule rule = FirstOpenReminderRule(velora::bench::kDemoNow);
  rule.enabled = true;
  rule.timeOfDay = QTime(9, 30);
  rule.text = QStringLiteral("请联系:基准");
  rule.repeat.count = 100;
  rule.repeat = tasks::ReconcileRepeatRange(rule.repeat);
  // Arg 1: every run moves the reminder to another time of day, so all 100 rows really change;
  // arg 0: the same rule saved again.
  const bool alternate = state.range(0) != 0;
  int run = 0;
  for (auto _ : state) {
    if (alternate) rule.timeOfDay = (run++ % 2) ? QTime(9, 30) : QTime(10, 45);
    auto made = RebuildContactReminders(db, key->toLongLong(), rule, velora::bench::kDemoNow);
    if (!made || *made != 100) state.SkipWithError("rebuild failed");
  }
  state.counters["appointments"] = double(demo->contacts.appointments);
}
BENCHMARK(BM_RebuildContactRemindersOf100Rows)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The floor the rebuild is measured against: one transaction that changes a single row of the same
// database, which pays the journal and the sync of a commit and little else.
void BM_OneRowCommitFloor(benchmark::State& state) {
  velora::bench::DemoDatabase* demo = velora::bench::demoDatabase(0, 5000);
  if (!demo) {
    state.SkipWithError("setup failed");
    return;
  }
  db::Database& db = *demo->db;
  for (auto _ : state) {
    const Status st = db.transaction([&] {
      return db.exec(QStringLiteral("update usertable set gqwtx=1-gqwtx where id=(select min(id) from usertable)"));
    });
    if (!st) state.SkipWithError("commit failed");
  }
}
BENCHMARK(BM_OneRowCommitFloor)->Unit(benchmark::kMillisecond);

}  // namespace
