// Opening Success Today at scale, offscreen: the day page made and loaded (day list, dream board,
// today's five questions) with the task view's to-do panel in its centre, up to its first paint,
// over the demo user's 10,000 tasks and 5,000 contacts.

#include "../demo_database.h"
#include "documents/documentservice.h"
#include "ui/tasks/taskview.h"
#include "ui/today/todayview.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velora;
using velora::bench::demoDatabase;
using velora::bench::kDemoNow;

namespace {

// The first login on the start view: the task view is made for its panel, then the day page.
void BM_TodayViewOpen(benchmark::State& state) {
  auto* demo = demoDatabase(int(state.range(0)), int(state.range(1)));
  if (!demo) {
    state.SkipWithError("setup failed");
    return;
  }
  QTemporaryDir root;
  docs::DocumentService documents(*demo->db, root.path(), [] { return kDemoNow; });
  db::Database* db = demo->db.get();
  const AppPaths paths(root.path());
  double dayPageMs = 0;
  int entries = 0;
  int pending = 0;
  for (auto _ : state) {
    QElapsedTimer dayPage;
    ui::TaskView tasks([db] { return db; }, [] { return kDemoNow; });
    tasks.reload();
    dayPage.start();
    ui::TodayView view([db] { return db; }, [&documents] { return &documents; }, paths, [] { return kDemoNow; });
    view.resize(1100, 720);
    view.reload();
    view.placeTodoPanel(tasks.takeTaskListPanel(view.todoArea()));
    view.show();
    const QPixmap shot = view.grab();
    benchmark::DoNotOptimize(shot);
    dayPageMs = double(dayPage.nsecsElapsed()) / 1e6;
    state.PauseTiming();
    entries = int(view.dayEntries().size());
    pending = int(tasks.pendingTaskIds().size());
    state.ResumeTiming();
  }
  state.counters["day_entries"] = entries;
  state.counters["todo_tasks"] = pending;
  state.counters["day_page_only_ms"] = dayPageMs;
}
BENCHMARK(BM_TodayViewOpen)->Args({10000, 5000})->Unit(benchmark::kMillisecond)->UseRealTime();

// Another day chosen on the calendar: the day list again.
void BM_TodayShowDay(benchmark::State& state) {
  auto* demo = demoDatabase(int(state.range(0)), int(state.range(1)));
  if (!demo) {
    state.SkipWithError("setup failed");
    return;
  }
  QTemporaryDir root;
  docs::DocumentService documents(*demo->db, root.path(), [] { return kDemoNow; });
  db::Database* db = demo->db.get();
  ui::TodayView view([db] { return db; }, [&documents] { return &documents; }, AppPaths(root.path()),
                     [] { return kDemoNow; });
  view.resize(1100, 720);
  view.reload();
  int step = 0;
  for (auto _ : state) view.showDay(kDemoNow.date().addDays(++step % 20));
}
BENCHMARK(BM_TodayShowDay)->Args({10000, 5000})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
