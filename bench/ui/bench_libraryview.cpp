// The success library view, offscreen, over the seeded library (189 sayings and folders, 162
// articles and folders): opening the view up to a painted window (target < 100 ms), and opening the
// largest seeded article in its editor.

#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "ui/library/libraryview.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>

using namespace velora;

namespace {

const QDateTime kNow(QDate(2024, 6, 3), QTime(10, 0));

struct Seeded {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;
};

Seeded* seeded() {
  static std::unique_ptr<Seeded> made;
  if (made) return made->db ? made.get() : nullptr;
  made = std::make_unique<Seeded>();
  auto opened = db::Database::open(made->dir.filePath(QStringLiteral("lib.lcg")), QByteArrayLiteral("bench-lib"),
                                   db::Database::Mode::CreateIfMissing);
  InitSeedResources();
  if (!opened || !db::CreateSchema(**opened) || !SeedTemplate(**opened, kNow.date())) return nullptr;
  made->db = std::move(opened).value();
  return made.get();
}

// Clicking 成功资讯 the first time: the view is made, builds both trees and lists the first root.
void BM_LibraryViewOpen(benchmark::State& state) {
  Seeded* s = seeded();
  if (!s) return state.SkipWithError("set-up failed");
  db::Database* db = s->db.get();
  for (auto _ : state) {
    auto view = std::make_unique<ui::LibraryView>([db] { return db; }, ui::LibraryView::SettingsProvider{},
                                                  [] { return kNow; });
    view->resize(1100, 720);
    view->reload();
    view->show();
    benchmark::DoNotOptimize(view->grab());
    state.PauseTiming();
    view.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LibraryViewOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// Selecting the largest seeded article: its body read, converted and laid out in the editor.
void BM_LibraryViewOpenLargestArticle(benchmark::State& state) {
  Seeded* s = seeded();
  if (!s) return state.SkipWithError("set-up failed");
  db::Database* db = s->db.get();
  auto key = db->scalar(QStringLiteral("SELECT keyid FROM succesinfo WHERE nodetype='2' "
                                       "ORDER BY length(msgfiles) DESC LIMIT 1"));
  if (!key || key->isNull()) return state.SkipWithError("no article");
  ui::LibraryView view([db] { return db; }, ui::LibraryView::SettingsProvider{}, [] { return kNow; });
  view.resize(1100, 720);
  view.reload();
  view.show();
  for (auto _ : state) {
    view.selectNode(library::Shelf::Articles, key->toLongLong());
    benchmark::DoNotOptimize(view.grab());
    state.PauseTiming();
    view.selectNode(library::Shelf::Articles, 0);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LibraryViewOpenLargestArticle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
