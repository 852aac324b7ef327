// Memos: the memo tree's data with 10,000 memos, all of them and under one label, and saving a
// new memo with a label into that table.

#include "memos/demomemos.h"
#include "memos/memoservice.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QTemporaryDir>
#include <map>
#include <benchmark/benchmark.h>

using namespace velora;
using namespace velora::memos;

namespace {

// A fixed clock for both the generator and the services, so each run builds the same data and the
// same tree.
const QDateTime kNow(QDate(2024, 6, 3), QTime(10, 0));

struct MemoDatabase {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;
};

// Keeps one database per memo count; `made[memos]` creates an empty slot on first use, and a
// failed set-up leaves the slot without a database, so later calls return null without retrying.
db::Database* memoDatabase(int memos) {
  static std::map<int, std::unique_ptr<MemoDatabase>> made;
  auto& slot = made[memos];
  if (slot) return slot->db.get();
  slot = std::make_unique<MemoDatabase>();
  auto opened = db::Database::open(slot->dir.filePath(QStringLiteral("memos.lcg")), QByteArrayLiteral("bench-memos"),
                                   db::Database::Mode::CreateIfMissing);
  if (!opened || !db::CreateSchema(**opened)) return nullptr;
  // The options are brace-initialised in order: the memo count, 1, and the fixed time.
  if (!GenerateDemoMemos(**opened, {memos, 1, kNow})) return nullptr;
  slot->db = std::move(opened).value();
  return slot->db.get();
}

void BM_MemoTree(benchmark::State& state) {
  db::Database* db = memoDatabase(int(state.range(0)));
  if (!db) return state.SkipWithError("set-up failed");
  MemoService service(*db, [] { return kNow; });
  for (auto _ : state) {
    auto tree = service.tree();
    // The tree must hold exactly as many memos as were generated, here 10,000.
    if (!tree || tree->size() != state.range(0)) return state.SkipWithError("tree failed");
    benchmark::DoNotOptimize(tree->groups[0].size());
  }
}
BENCHMARK(BM_MemoTree)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MemoTreeOneLabel(benchmark::State& state) {
  db::Database* db = memoDatabase(int(state.range(0)));
  if (!db) return state.SkipWithError("set-up failed");
  MemoService service(*db, [] { return kNow; });
  for (auto _ : state) {
    auto tree = service.tree(QStringLiteral("工作"));
    // Filtering by the label only has to yield a non-empty tree.
    if (!tree || tree->size() == 0) return state.SkipWithError("tree failed");
    benchmark::DoNotOptimize(tree->groups[0].size());
  }
}
BENCHMARK(BM_MemoTreeOneLabel)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MemoAdd(benchmark::State& state) {
  db::Database* db = memoDatabase(10000);
  if (!db) return state.SkipWithError("set-up failed");
  MemoService service(*db, [] { return kNow; });
  for (auto _ : state) {
    auto saved = service.add(QStringLiteral("记得买菜"), QStringLiteral("生活"));
    if (!saved) return state.SkipWithError("add failed");
    // Removing the new memo outside the timing keeps the table at 10,000 memos for each add; the
    // result of the removal is ignored.
    state.PauseTiming();
    (void)service.remove(saved->key);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MemoAdd)->Unit(benchmark::kMillisecond);

}  // namespace
