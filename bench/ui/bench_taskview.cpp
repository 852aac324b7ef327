// The task view at scale, offscreen: loading the demo user's tasks into a fresh view up to a filled
// model (and its first paint), saving one task as the editor does followed by the view's update,
// and the memory the loaded tasks hold.

#include "../demo_database.h"
#include "tasks/taskservice.h"
#include "ui/tasks/taskview.h"
#include "ui/tasks/tasktreemodel.h"
#include "ui/widgets/messagegateway.h"

#include "ui/documents/pagescheme.h"

#include <QApplication>
#include <unistd.h>
#include <QElapsedTimer>
#include <QFile>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

using namespace velora;
using namespace velora::tasks;
using velora::bench::demoDatabase;
using velora::bench::kDemoNow;

namespace {

double residentMegabytes() {
  malloc_trim(0);
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> f = statm.readAll().split(' ');
  return f.size() > 1 ? double(f.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

std::unique_ptr<ui::TaskView> makeView(db::Database* db) {
  auto view = std::make_unique<ui::TaskView>([db] { return db; }, [] { return kDemoNow; });
  view->resize(1100, 720);
  view->show();  // as in the main window: a shown tree lays out what it expands
  return view;
}

// Clicking 任务 the first time: the view is made and loads the tasks.
void BM_TaskViewLoad(benchmark::State& state) {
  auto* demo = demoDatabase(int(state.range(0)));
  if (!demo) {
    state.SkipWithError("setup failed");
    return;
  }
  double paintMs = 0;
  int rows = 0;
  for (auto _ : state) {
    auto view = makeView(demo->db.get());
    view->reload();
    state.PauseTiming();
    rows = view->model(ui::TaskView::TreePage)->totalRows();
    QElapsedTimer paint;
    paint.start();
    const QPixmap shot = view->grab();
    paintMs = double(paint.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(shot);
    view.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
  state.counters["first_paint_ms"] = paintMs;
}
BENCHMARK(BM_TaskViewLoad)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// "保存" in the editor on a repeating task: the service's save and the view following it.
void BM_TaskViewSave(benchmark::State& state) {
  auto* demo = demoDatabase(int(state.range(0)));
  if (!demo) {
    state.SkipWithError("setup failed");
    return;
  }
  auto view = makeView(demo->db.get());
  view->reload();
  auto id = demo->db->scalar(QStringLiteral("select id from mytask where activelevel>0 and parentid<>0 "
                                            "order by id limit 1 offset 100"));
  if (!id || id->isNull() || !view->service()) {
    state.SkipWithError("no repeating task");
    return;
  }
  const qint64 taskId = id->toLongLong();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto loaded = view->service()->loadTask(taskId);
    if (!loaded) {
      state.SkipWithError("load failed");
      break;
    }
    SaveTaskRequest request;
    request.record = *loaded;
    request.record.subject = QStringLiteral("改过的任务 %1").arg(++round);
    request.record.progress = round % 2 ? 40 : 60;
    state.ResumeTiming();
    auto saved = view->service()->saveTask(request);
    if (!saved) {
      state.SkipWithError("save failed");
      break;
    }
    view->taskSaved(saved->id);
  }
}
BENCHMARK(BM_TaskViewSave)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory of a view holding the demo tasks above one over the template's few.
void BM_TaskViewMemory(benchmark::State& state) {
  auto* demo = demoDatabase(int(state.range(0)));
  auto* empty = demoDatabase(0);
  if (!demo || !empty) {
    state.SkipWithError("setup failed");
    return;
  }
  double delta = 0;
  for (auto _ : state) {
    auto baseline = makeView(empty->db.get());
    baseline->reload();
    const double before = residentMegabytes();
    auto view = makeView(demo->db.get());
    view->reload();
    delta = residentMegabytes() - before;
    benchmark::DoNotOptimize(view);
  }
  state.counters["rss_delta_MB"] = delta;
}
BENCHMARK(BM_TaskViewMemory)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The editor benchmarks start a web engine: it shares GL contexts and cannot sandbox as root.
  if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  ui::RegisterPageScheme();
  QApplication app(argc, argv);
  ui::MessageGateway::setAnswerer([](const ui::MessageRequest&) { return QMessageBox::Yes; });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
