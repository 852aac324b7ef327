// The month calendar planner with a busy six weeks, offscreen: one full paint of the grid with its
// items already laid out, and handing it a new set of items up to the painted grid (the layout of
// bars and lines is redone then).

#include "ui/widgets/monthplanner.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QRandomGenerator>
#include <QStyle>
#include <benchmark/benchmark.h>

using namespace velora;

namespace {

QList<ui::PlannerItem> busyMonth(int count) {
  QRandomGenerator random(7);
  const QDate first = ui::MonthPlanner::firstVisibleDateFor(QDate(2025, 10, 15));
  const QIcon mark = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
  QList<ui::PlannerItem> items;
  for (int i = 0; i < count; ++i) {
    ui::PlannerItem item;
    item.key = i + 1;
    item.title = QStringLiteral("客户回访与项目评审%1").arg(i);
    item.start = QDateTime(first.addDays(random.bounded(42)), QTime(random.bounded(8, 18), 0));
    // One in eight runs over several days.
    item.end = item.start.addSecs(i % 8 == 0 ? 3600 * 24 * random.bounded(1, 5) : 3600);
    item.colour = i % 3 ? QColor::fromHsv(random.bounded(360), 60, 250) : QColor();
    item.progress = i % 5 * 25;
    item.marks = {mark};
    items << item;
  }
  return items;
}

void render(ui::MonthPlanner& planner, QPixmap& target) {
  target.fill(Qt::white);
  QPainter painter(&target);
  planner.render(&painter);
}

void BM_MonthPlannerPaint(benchmark::State& state) {
  ui::MonthPlanner planner;
  planner.setDate(QDate(2025, 10, 15));
  planner.resize(1200, 800);
  planner.setItems(busyMonth(int(state.range(0))));
  QPixmap target(planner.size());
  render(planner, target);
  for (auto _ : state) render(planner, target);
}
BENCHMARK(BM_MonthPlannerPaint)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_MonthPlannerNewItems(benchmark::State& state) {
  ui::MonthPlanner planner;
  planner.setDate(QDate(2025, 10, 15));
  planner.resize(1200, 800);
  const QList<ui::PlannerItem> items = busyMonth(int(state.range(0)));
  QPixmap target(planner.size());
  for (auto _ : state) {
    planner.setItems(items);
    render(planner, target);
  }
}
BENCHMARK(BM_MonthPlannerNewItems)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace
