// The success library: RTF read and write of the largest seeded article (target < 5 ms), and
// loading both seeded trees with their deciphered captions.

#include "demo_database.h"
#include "formats/rtf.h"
#include "library/libraryservice.h"

#include <benchmark/benchmark.h>

using namespace velora;

namespace {

// Returns the largest msgfiles blob among rows with nodetype '2', cached in a static; an empty
// result is not cached, so it is searched for again on the next call.
QByteArray largestSeededArticle() {
  static QByteArray body;
  if (!body.isEmpty()) return body;
  bench::DemoDatabase* d = bench::demoDatabase(0);
  if (!d) return {};
  (void)d->db->scan(QStringLiteral("SELECT msgfiles FROM succesinfo WHERE nodetype='2'"), {},
                    [](const db::RowView& r) {
                      // The callback returns true for every row, keeping whichever blob has the
                      // most bytes.
                      const QByteArray b = r.blob(0);
                      if (b.size() > body.size()) body = b;
                      return true;
                    });
  return body;
}

// One iteration parses the article into RTF's model and writes it straight back out.
void BM_RtfReadWriteLargestSeededArticle(benchmark::State& state) {
  const QByteArray body = largestSeededArticle();
  if (body.isEmpty()) return state.SkipWithError("set-up failed");
  for (auto _ : state) {
    const QByteArray again = WriteRtf(ReadRtf(body));
    benchmark::DoNotOptimize(again.size());
  }
  // Reports the input article's size in bytes next to the timing.
  state.counters["bytes"] = double(body.size());
}
BENCHMARK(BM_RtfReadWriteLargestSeededArticle)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LibraryLoadBothSeededTrees(benchmark::State& state) {
  bench::DemoDatabase* d = bench::demoDatabase(0);
  if (!d) return state.SkipWithError("set-up failed");
  // Each iteration loads both shelves with one service, and fails if either load fails.
  library::LibraryService service(*d->db);
  for (auto _ : state) {
    auto sayings = service.loadTree(library::Shelf::Sayings);
    auto articles = service.loadTree(library::Shelf::Articles);
    if (!sayings || !articles) return state.SkipWithError("load failed");
    benchmark::DoNotOptimize(sayings->nodes.size() + articles->nodes.size());
  }
}
BENCHMARK(BM_LibraryLoadBothSeededTrees)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
