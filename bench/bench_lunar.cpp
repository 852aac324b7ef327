// Lunar lookups over every day of the calendar's range (1901-01-01 ... 2050-12-31, 54,787 days).

#include "calendar/lunar.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <vector>

namespace {

// Built once: every day from 1901-01-01 through 2050-12-31 inclusive, 54,787 dates.
const std::vector<QDate>& allDays() {
  static const std::vector<QDate> days = [] {
    std::vector<QDate> v;
    for (QDate d(1901, 1, 1); d <= QDate(2050, 12, 31); d = d.addDays(1)) v.push_back(d);
    return v;
  }();
  return days;
}

// Items per second, and its inverse as "per_day" (seconds per day, shown scaled).
void perDay(benchmark::State& state, size_t dayCount) {
  // Items per second are counted as days looked up.
  state.SetItemsProcessed(state.iterations() * qint64(dayCount));
  // The iteration-invariant rate multiplies the day count by the iterations and divides by time,
  // giving days per second; kInvert turns that into seconds per day.
  state.counters["per_day"] = benchmark::Counter(double(dayCount), benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
}

void BM_GetLunarDayLabel(benchmark::State& state) {
  const std::vector<QDate>& days = allDays();
  for (auto _ : state) {
    for (const QDate& d : days) {
      // DoNotOptimize keeps the compiler from dropping a lookup whose result is otherwise unused.
      velora::LunarDayLabel label = velora::GetLunarDayLabel(d);
      benchmark::DoNotOptimize(label);
    }
  }
  perDay(state, days.size());
}
BENCHMARK(BM_GetLunarDayLabel)->Unit(benchmark::kMillisecond);

void BM_GetLunarDateCode(benchmark::State& state) {
  const std::vector<QDate>& days = allDays();
  for (auto _ : state) {
    for (const QDate& d : days) benchmark::DoNotOptimize(velora::GetLunarDateCode(d));
  }
  perDay(state, days.size());
}
BENCHMARK(BM_GetLunarDateCode)->Unit(benchmark::kMillisecond);

}  // namespace
