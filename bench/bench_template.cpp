#include <benchmark/benchmark.h>

#include <QDate>
#include <QTemporaryDir>

#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"

namespace {

// A whole new user database: schema and every seed row, keyed, moved into place.
void BM_CreateTemplateDatabase(benchmark::State& state) {
  QTemporaryDir dir;
  int n = 0;
  for (auto _ : state) {
    const QString path = dir.filePath(QStringLiteral("u%1.lcg").arg(n++));
    if (!velora::CreateTemplateDatabase(path, QByteArrayLiteral("bench-key"), QDate(2025, 3, 14)))
      state.SkipWithError("template creation failed");
  }
}
BENCHMARK(BM_CreateTemplateDatabase)->Unit(benchmark::kMillisecond);

// The seed rows alone, into a database that already has the schema.
void BM_SeedTemplate(benchmark::State& state) {
  QTemporaryDir dir;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto db = velora::db::Database::open(dir.filePath(QStringLiteral("s%1.lcg").arg(n++)),
                                         QByteArrayLiteral("bench-key"), velora::db::Database::Mode::CreateIfMissing);
    if (!db || !velora::db::CreateSchema(**db)) {
      state.SkipWithError("schema creation failed");
      break;
    }
    state.ResumeTiming();
    if (!velora::SeedTemplate(**db, QDate(2025, 3, 14))) state.SkipWithError("seeding failed");
  }
}
BENCHMARK(BM_SeedTemplate)->Unit(benchmark::kMillisecond);

}  // namespace
