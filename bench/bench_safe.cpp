// The password safe opened with 1,000 records: the login check and the listing the safe window's
// tree is built from (every shown column deciphered, grouped by category).

#include "accounts/accounts.h"
#include "safe/safeservice.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QTemporaryDir>
#include <map>
#include <benchmark/benchmark.h>

using namespace velora;
using namespace velora::safe;

namespace {

struct SafeDatabase {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;
};

// Keeps one safe per record count; a failed set-up leaves its slot without a database, so later
// calls return null without retrying.
db::Database* safeDatabase(int records) {
  static std::map<int, std::unique_ptr<SafeDatabase>> made;
  auto& slot = made[records];
  if (slot) return slot->db.get();
  slot = std::make_unique<SafeDatabase>();
  auto opened = db::Database::open(slot->dir.filePath(QStringLiteral("safe.lcg")), QByteArrayLiteral("bench-safe"),
                                   db::Database::Mode::CreateIfMissing);
  if (!opened || !db::CreateSchema(**opened)) return nullptr;
  // This account row is what CheckSafeLogin later admits with the same name and password.
  if (!WriteAccountRow(**opened, QStringLiteral("bench"), QStringLiteral("secret"))) return nullptr;
  SafeService service(**opened);
  const QStringList categories = {QStringLiteral("网站"), QStringLiteral("银行"), QStringLiteral("邮箱"),
                                  QStringLiteral("游戏"), QStringLiteral("工作"), QStringLiteral("论坛"),
                                  QStringLiteral("购物"), QStringLiteral("其他")};
  // All records are saved inside one transaction, and the first failed save ends the loop with a
  // failure.
  const Status st = (*opened)->transaction([&]() -> Status {
    for (int i = 0; i < records; ++i) {
      SafeRecord rec;
      // Categories cycle through the eight names, so 1,000 records give 125 per category.
      rec.category = categories[i % categories.size()];
      rec.title = QStringLiteral("账户标题 %1").arg(i);
      // User names repeat every 50 records.
      rec.user = QStringLiteral("user%1@example.com").arg(i % 50);
      // Password and confirmation get the same string, distinct per record; for example, i = 2
      // gives "Pw-15838-xyzzy!".
      rec.password = rec.confirmation = QStringLiteral("Pw-%1-xyzzy!").arg(i * 7919);
      rec.url = QStringLiteral("https://site%1.example.com/login").arg(i);
      rec.remark = QStringLiteral("备注 %1").arg(i);
      if (!service.save(rec).ok) return Status::fail(QStringLiteral("save failed"));
    }
    return Status::ok();
  });
  if (!st) return nullptr;
  slot->db = std::move(opened).value();
  return slot->db.get();
}

void BM_SafeOpenList(benchmark::State& state) {
  db::Database* db = safeDatabase(int(state.range(0)));
  if (!db) return state.SkipWithError("set-up failed");
  SafeService service(*db);
  for (auto _ : state) {
    auto list = service.list();
    // The listing must return every record, with 1,000 expected here.
    if (!list || list->size() != state.range(0)) return state.SkipWithError("list failed");
    benchmark::DoNotOptimize(list->first().title.size());
  }
}
BENCHMARK(BM_SafeOpenList)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SafeLoginAndList(benchmark::State& state) {
  db::Database* db = safeDatabase(int(state.range(0)));
  if (!db) return state.SkipWithError("set-up failed");
  for (auto _ : state) {
    if (!CheckSafeLogin(*db, QStringLiteral("bench"), QStringLiteral("secret")).admitted())
      return state.SkipWithError("login refused");
    // A fresh service per iteration, so its construction is timed together with the login check
    // and the listing.
    auto list = SafeService(*db).list();
    if (!list || list->size() != state.range(0)) return state.SkipWithError("list failed");
    benchmark::DoNotOptimize(list->size());
  }
}
BENCHMARK(BM_SafeLoginAndList)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
