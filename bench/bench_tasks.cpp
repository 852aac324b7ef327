// Task costs the user feels: showing the task view over a large tree (loading it and building the
// rows the view shows), rebuilding the to-do list, and saving a daily task with a hundred rows.

#include "storage/database.h"
#include "storage/schema.h"
#include "tasks/taskservice.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velora;
using namespace velora::tasks;

namespace {

// Each task database is created with this key.
const QByteArray kKey = QByteArrayLiteral("tqrpz7263");

// 10,000 tasks: 500 top-level tasks, each with a chain of sub-tasks down to the fifth level and
// siblings along the way; a third carry labels, some are completed, most have dates.
struct TaskDatabase {
  // Declared before db so it is destroyed after it: the database handle goes away before the
  // directory holding its file is removed.
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;

  // On any failure db stays or becomes null, and callers test it: an open or schema failure
  // returns before assignment, and a failed transaction resets it.
  explicit TaskDatabase(int tasks = 10000) {
    auto opened = db::Database::open(dir.filePath(QStringLiteral("tasks.lcg")), kKey, db::Database::Mode::CreateIfMissing);
    if (!opened || !db::CreateSchema(**opened)) return;
    db = std::move(opened).value();
    const QDateTime base(QDate(2024, 6, 1), QTime(9, 0));
    const QStringList labels = {QStringLiteral("工作"), QStringLiteral("家庭"), QStringLiteral("学习")};
    const Status st = db->transaction([&]() -> Status {
      for (const QString& l : labels)
        if (Status s = db->exec(QStringLiteral("insert into taskplaces (placesname,subplaces) values (?,'')"), {l}); !s)
          return s;
      const int perRoot = 20;
      // parents[level] holds the id of the latest task written at each level, and
      // childCount[level] numbers the children under the current parent at that level.
      QList<qint64> parents(5, 0);
      int childCount[5] = {};
      for (int i = 0; i < tasks; ++i) {
        // Within each block of 20: levels 0,1,2,3,4,4,3,4,2,3,4,1,2,3,4,4,1,2,3,4.
        static const int levels[perRoot] = {0, 1, 2, 3, 4, 4, 3, 4, 2, 3, 4, 1, 2, 3, 4, 4, 1, 2, 3, 4};
        const int level = levels[i % perRoot];
        // The levels in a block rise by at most one step at a time, so the parent one level up has
        // always been written earlier in the same block.
        const qint64 parent = level == 0 ? 0 : parents[level - 1];
        // Top-level tasks are numbered by block (i / 20 + 1). Children count on from 1: i = 4 and
        // 5 get 1 and 2 under i = 3; then i = 6, at level 3, clears childCount[4], so i = 7 gets 1
        // again.
        const int index = level == 0 ? i / perRoot + 1 : ++childCount[level];
        // Starts cycle from 30 days before base to 89 days after; i = 0 gives −30, i = 1 gives
        // −23.
        const QDateTime start = base.addDays((i * 7) % 120 - 30);
        // Every ninth task is complete at 100; the others get (i × 13) % 100, e.g. 13 for i = 1.
        const int progress = (i % 9 == 0) ? 100 : (i * 13) % 100;
        if (Status s = db->exec(
                QStringLiteral("insert into mytask (rctitle,parentid,nodelevel,nodeindex,progress,tasklevel,activelevel,"
                               "startdtime,enddtime,remarck,existfile,isalarm) values (?,?,?,?,?,?,?,?,?,?,?,?)"),
                {QStringLiteral("任务 %1").arg(i), parent, level, index, progress, i % 5 - 1, i % 4,
                 i % 6 == 0 ? QVariant() : QVariant(start), i % 5 == 0 ? QVariant() : QVariant(start.addDays(i % 40)),
                 i % 3 == 0 ? QStringLiteral("备注") : QString(), i % 7 == 0, i % 2 == 0});
            !s)
          return s;
        // Read right after the task insert, before the label insert below can run.
        const qint64 id = db->lastInsertId();
        parents[level] = id;
        for (int l = level + 1; l < 5; ++l) childCount[l] = 0;
        // Every third task is linked to one label, cycling through the three.
        if (i % 3 == 0)
          if (Status s = db->exec(QStringLiteral("insert into tasklinkplace (taskid,placename) values (?,?)"),
                                  {id, labels.at(i % labels.size())});
              !s)
            return s;
      }
      return Status::ok();
    });
    if (!st) db.reset();
  }
};

void BM_LoadTaskViewOf10000Tasks(benchmark::State& state) {
  // The 10,000-task database is built outside the timed loop; inside it, each pass builds a new
  // service, so the load from the database is timed every time.
  TaskDatabase data;
  if (!data.db) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    TaskService service(*data.db);
    if (!service.load()) state.SkipWithError("load failed");
    // The rows the task page shows: the whole tree, completed tasks hidden as at start.
    ViewTree view = service.taskTree(QStringLiteral("全部"), kGroupNone, false);
    benchmark::DoNotOptimize(view);
    if (service.tree().size() != 10000) state.SkipWithError("wrong size");
  }
}
BENCHMARK(BM_LoadTaskViewOf10000Tasks)->Unit(benchmark::kMillisecond);

void BM_RebuildPendingListOf10000Tasks(benchmark::State& state) {
  TaskDatabase data;
  if (!data.db) {
    state.SkipWithError("setup failed");
    return;
  }
  // A fixed clock keeps the end-date grouping the same on every pass.
  TaskService service(*data.db, [] { return QDateTime(QDate(2024, 6, 1), QTime(10, 0)); });
  if (!service.load()) state.SkipWithError("load failed");
  // The load happens once above, so only rebuilding the list is timed.
  for (auto _ : state) {
    ViewTree view = service.pendingList(QStringLiteral("全部"), kGroupByEnd);
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_RebuildPendingListOf10000Tasks)->Unit(benchmark::kMillisecond);

void BM_SaveDailyTaskWith100Occurrences(benchmark::State& state) {
  // A smaller tree of 1,000 tasks, so the save itself dominates.
  TaskDatabase data(1000);
  if (!data.db) {
    state.SkipWithError("setup failed");
    return;
  }
  const QDateTime now(QDate(2024, 6, 1), QTime(10, 0));
  TaskService service(*data.db, [&] { return now; });
  if (!service.load()) state.SkipWithError("load failed");
  TaskRecord r = TaskRecord::emptyForm(now);
  r.subject = QStringLiteral("每天锻炼");
  r.start = QDateTime(QDate(2024, 6, 1), QTime(7, 0));
  r.end = QDateTime(QDate(2024, 6, 1), QTime(7, 30));
  r.remind = true;
  // Reminds 15 minutes before each occurrence's start.
  r.reminder = {kRemindBeforeStart, 15, kLeadMinutes, {}};
  r.labelText = QStringLiteral("工作 学习");
  r.repeats = true;
  r.repeat.kind = kRepeatDaily;
  r.repeat.interval = 1;
  r.repeat.start = r.start.date();
  r.repeat.count = 100;
  r.repeat.byEndDate = false;
  SaveTaskRequest request;
  request.record = r;
  for (auto _ : state) {
    auto saved = service.saveTask(request);
    // A save counts as failed unless it wrote exactly 100 schedule rows, one per daily occurrence.
    if (!saved || saved->scheduleRows != 100) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveDailyTaskWith100Occurrences)->Unit(benchmark::kMillisecond);

void BM_ResaveDailyTaskWith100Occurrences(benchmark::State& state) {
  TaskDatabase data(1000);
  if (!data.db) {
    state.SkipWithError("setup failed");
    return;
  }
  const QDateTime now(QDate(2024, 6, 1), QTime(10, 0));
  TaskService service(*data.db, [&] { return now; });
  if (!service.load()) state.SkipWithError("load failed");
  TaskRecord r = TaskRecord::emptyForm(now);
  r.subject = QStringLiteral("每天锻炼");
  r.start = QDateTime(QDate(2024, 6, 1), QTime(7, 0));
  r.end = QDateTime(QDate(2024, 6, 1), QTime(7, 30));
  r.repeats = true;
  r.repeat.kind = kRepeatDaily;
  r.repeat.start = r.start.date();
  r.repeat.count = 100;
  SaveTaskRequest request;
  request.record = r;
  // The first save happens outside the loop, so the timed passes only save again.
  auto first = service.saveTask(request);
  if (!first) {
    state.SkipWithError("save failed");
    return;
  }
  // With the saved id set, every pass updates the same task, which is why a reply with created set
  // counts as a failure.
  request.record.id = first->id;
  for (auto _ : state) {
    auto saved = service.saveTask(request);
    if (!saved || saved->created) state.SkipWithError("re-save failed");
  }
}
BENCHMARK(BM_ResaveDailyTaskWith100Occurrences)->Unit(benchmark::kMillisecond);

}  // namespace

// --- The demo user at scale (the data of `velora-cli demo NAME --tasks N`) ---

#include "demo_database.h"

namespace {

using velora::bench::demoDatabase;
using velora::bench::kDemoNow;

// The master tree and the rows of the task page, as the task view loads them.
void BM_LoadDemoTasks(benchmark::State& state) {
  // The argument is the number of demo tasks (50,000 as registered).
  auto* demo = demoDatabase(int(state.range(0)));
  if (!demo) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    // The demo's fixed clock keeps the view the same on every pass.
    TaskService service(*demo->db, [] { return kDemoNow; });
    if (!service.load()) state.SkipWithError("load failed");
    ViewTree view = service.taskTree(QStringLiteral("全部"), kGroupNone, false);
    benchmark::DoNotOptimize(view);
  }
  state.counters["tasks"] = demo->made.tasks;
}
BENCHMARK(BM_LoadDemoTasks)->Arg(50000)->Unit(benchmark::kMillisecond);

// One year of schedule rows: three date columns a row.
void BM_ScheduleYearOfDemoTasks(benchmark::State& state) {
  auto* demo = demoDatabase(int(state.range(0)));
  if (!demo) {
    state.SkipWithError("setup failed");
    return;
  }
  qsizetype rows = 0;
  for (auto _ : state) {
    // The range runs from 180 days before the demo's day to 185 days after it, 365 days apart.
    auto found = ScheduleRowsInRange(*demo->db, kDemoNow.date().addDays(-180), kDemoNow.date().addDays(185));
    if (!found) state.SkipWithError("query failed");
    rows = found->size();
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ScheduleYearOfDemoTasks)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
