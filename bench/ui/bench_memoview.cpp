// The memo view at scale, offscreen: a fresh view loading 10,000 memos up to its drawn tree (the
// first paint included in the time, as the user waits for it).

#include "memos/demomemos.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "ui/memos/memotreemodel.h"
#include "ui/memos/memoview.h"

#include <QPixmap>
#include <QTemporaryDir>
#include <map>
#include <benchmark/benchmark.h>

using namespace velora;

namespace {

const QDateTime kMemoNow(QDate(2024, 6, 3), QTime(10, 0));

struct MemoDb {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;
};

// One memo database per count, made once and kept for the process; a failed build leaves a slot
// with a null database, so later calls for that count return nullptr.
db::Database* memoDb(int memos) {
  static std::map<int, std::unique_ptr<MemoDb>> made;
  auto& slot = made[memos];
  if (slot) return slot->db.get();
  slot = std::make_unique<MemoDb>();
  auto opened = db::Database::open(slot->dir.filePath(QStringLiteral("m.lcg")), QByteArrayLiteral("bench-memo-view"),
                                   db::Database::Mode::CreateIfMissing);
  // The memos are generated from the requested count and kMemoNow, so every run gets the same
  // rows.
  if (!opened || !db::CreateSchema(**opened) || !memos::GenerateDemoMemos(**opened, {memos, 1, kMemoNow}))
    return nullptr;
  slot->db = std::move(opened).value();
  return slot->db.get();
}

void BM_MemoViewLoad(benchmark::State& state) {
  db::Database* db = memoDb(int(state.range(0)));
  if (!db) return state.SkipWithError("set-up failed");
  int rows = 0;
  for (auto _ : state) {
    // A new view is made in every round, so its construction, reload and first grab are all timed.
    ui::MemoView view([db] { return db; }, [] { return kMemoNow; });
    view.resize(1000, 700);
    view.show();
    view.reload();
    const QPixmap shot = view.grab();
    benchmark::DoNotOptimize(shot);
    rows = view.model()->memoCount();
    // Only the hide is paused; the view is still destroyed inside the timed part at the end of
    // each round.
    state.PauseTiming();
    view.hide();
    state.ResumeTiming();
  }
  state.counters["memos"] = rows;
}
BENCHMARK(BM_MemoViewLoad)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
