// Storage costs that the user feels: opening a database at login (the key derivation dominates),
// a batch insert such as a task's occurrences, and the 15-second reminder poll.

#include "storage/database.h"
#include "storage/schema.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velora;
using namespace velora::db;

namespace {

// Both benchmark databases are created and reopened with this one key, so BM_OpenAndCheckKey
// always reopens a file with the key it was made with.
const QByteArray kKey = QByteArrayLiteral("tqrpz7263");

// Returns a database only once the open and the schema creation have both succeeded; a failure in
// either gives null.
std::unique_ptr<Database> freshDatabase(const QString& path) {
  auto db = Database::open(path, kKey, Database::Mode::CreateIfMissing);
  if (!db || !CreateSchema(**db)) return nullptr;
  return std::move(db).value();
}

void BM_OpenAndCheckKey(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("open.lcg"));
  // The returned handle is dropped at once, leaving just the file on disk, so the timed loop opens
  // an existing database rather than creating one.
  freshDatabase(path);
  for (auto _ : state) {
    // The handle goes out of scope at the end of each pass, so every iteration times one open plus
    // the teardown of that handle.
    auto db = Database::open(path, kKey);
    if (!db) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(db);
  }
}
BENCHMARK(BM_OpenAndCheckKey)->Unit(benchmark::kMillisecond);

void BM_Insert1000RowsInOneTransaction(benchmark::State& state) {
  QTemporaryDir dir;
  auto db = freshDatabase(dir.filePath(QStringLiteral("insert.lcg")));
  // Row i starts i days after this at 09:00, ends an hour later and alarms 30 minutes before.
  const QDateTime start(QDate(2024, 1, 1), QTime(9, 0));
  for (auto _ : state) {
    const Status st = db->transaction([&]() -> Status {
      for (int i = 0; i < 1000; ++i) {
        const QDateTime at = start.addDays(i);
        if (Status s = db->exec(QStringLiteral("INSERT INTO rctable (rctitle, startdate, enddate, groupid, isalarm, "
                                               "alarmdate, gqwtx) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                {QStringLiteral("每周例会"), at, at.addSecs(3600), 7, true, at.addSecs(-1800), false});
            !s)
          return s;
      }
      return Status::ok();
    });
    if (!st) state.SkipWithError("insert failed");
  }
  // Items are counted per row, so throughput is reported in rows. The table keeps every row
  // between passes, so it grows by 1,000 rows with each iteration.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Insert1000RowsInOneTransaction)->Unit(benchmark::kMillisecond);

void BM_ReminderPollOver10000Rows(benchmark::State& state) {
  QTemporaryDir dir;
  auto db = freshDatabase(dir.filePath(QStringLiteral("poll.lcg")));
  // Row i alarms (i - 5000) × 26 minutes from now; i = 0 lands 130,000 minutes (about 90 days)
  // before it, and i = 5000 lands exactly on it.
  const QDateTime now(QDate(2024, 6, 1), QTime(10, 0));
  (void)db->transaction([&]() -> Status {
    for (int i = 0; i < 10000; ++i) {
      // Half a year back (already reminded) to half a year ahead, every 26 minutes.
      const QDateTime at = now.addSecs(qint64(i - 5000) * 26 * 60);
      // Rows whose alarm is already past are marked reminded (gqwtx), and every third row (i % 3
      // == 0) has no alarm.
      if (Status s = db->exec(QStringLiteral("INSERT INTO rctable (rctitle, startdate, isalarm, alarmdate, gqwtx) "
                                             "VALUES (?, ?, ?, ?, ?)"),
                              {QStringLiteral("提醒 %1").arg(i), at.addSecs(1800), i % 3 != 0, at, at < now});
          !s)
        return s;
    }
    return Status::ok();
  });
  // One Query is reused; each RunQuery refills q.rows.
  Query q;
  q.db = db.get();
  const QString sql = QStringLiteral(
      "select id, rctitle, alarmdate, soundfile from rctable where gqwtx = 0 and isalarm = 1 "
      "and alarmdate >= ? and alarmdate <= ?");
  for (auto _ : state) {
    // The ±60 s window holds only row 5000: neighbouring alarms are 26 minutes apart, its alarm is
    // not before now so gqwtx is 0, and 5000 % 3 = 2 gives isalarm 1.
    if (!RunQuery(q, sql, {now.addSecs(-60), now.addSecs(60)})) state.SkipWithError("poll failed");
    benchmark::DoNotOptimize(q.rows);
  }
}
BENCHMARK(BM_ReminderPollOver10000Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
