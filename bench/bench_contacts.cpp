// Contact costs the user feels, over the address book `velora-cli demo --contacts 10000` writes
// (about 200 groups): building the contact tree, the pinyin search box, and opening one contact in
// the editor (its read count stored, labels, activities and a photo read).

#include "demo_database.h"

#include "contacts/contactservice.h"
#include "storage/database.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace velora;
using namespace velora::contacts;

namespace {

struct ContactBenchData {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;
  tasks::DemoContactOutcome made;
  qint64 openKey = 0;  // a contact with activities and a photo
};

ContactBenchData* contactData() {
  static std::unique_ptr<ContactBenchData> data;
  if (data) return data->db ? data.get() : nullptr;
  data = std::make_unique<ContactBenchData>();
  auto opened = db::Database::open(data->dir.filePath(QStringLiteral("c.lcg")), QByteArrayLiteral("contact-bench"),
                                   db::Database::Mode::CreateIfMissing);
  InitSeedResources();
  if (!opened || !db::CreateSchema(**opened) || !SeedTemplate(**opened, velora::bench::kDemoNow.date())) return nullptr;
  tasks::DemoContactOptions options;
  options.contacts = 10000;
  options.groups = tasks::DemoContactGroups(options.contacts);
  options.seed = 1;
  options.now = velora::bench::kDemoNow;
  auto made = tasks::GenerateDemoContacts(**opened, options);
  if (!made) return nullptr;
  data->made = *made;
  auto key = (*opened)->scalar(QStringLiteral(
      "select p.useruid from userpic p where exists (select 1 from useraction a where a.useruid=p.useruid) limit 1"));
  if (!key || key->isNull()) return nullptr;
  data->openKey = key->toLongLong();
  data->db = std::move(opened).value();
  return data.get();
}

void BM_ContactTreeOf10000In200Groups(benchmark::State& state) {
  ContactBenchData* data = contactData();
  if (!data) {
    state.SkipWithError("setup failed");
    return;
  }
  ContactService service(*data->db);
  for (auto _ : state) {
    if (!service.load()) state.SkipWithError("load failed");
  }
  state.counters["nodes"] = service.tree().size();
  state.counters["groups"] = data->made.groups;
}
BENCHMARK(BM_ContactTreeOf10000In200Groups)->Unit(benchmark::kMillisecond);

// "ZW" finds a few dozen; "Z?" about one contact in seven, every match read whole.
void BM_PinyinSearchOf10000(benchmark::State& state, const char* pattern) {
  ContactBenchData* data = contactData();
  if (!data) {
    state.SkipWithError("setup failed");
    return;
  }
  ContactService service(*data->db);
  qsizetype hits = 0;
  for (auto _ : state) {
    auto rows = service.pinyinSearch(QString::fromLatin1(pattern));
    if (!rows) state.SkipWithError("search failed");
    else hits = rows->size();
  }
  state.counters["hits"] = double(hits);
}
BENCHMARK_CAPTURE(BM_PinyinSearchOf10000, ZW, "ZW")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PinyinSearchOf10000, Z_any, "Z?")->Unit(benchmark::kMillisecond);

void BM_OpenOneContactAmong10000(benchmark::State& state) {
  ContactBenchData* data = contactData();
  if (!data) {
    state.SkipWithError("setup failed");
    return;
  }
  ContactService service(*data->db);
  for (auto _ : state) {
    auto record = service.openContact(data->openKey);
    if (!record || record->pictures.isEmpty() || record->activities.isEmpty()) state.SkipWithError("open failed");
  }
}
BENCHMARK(BM_OpenOneContactAmong10000)->Unit(benchmark::kMillisecond);

}  // namespace
