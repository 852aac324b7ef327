// The contact view at scale, offscreen, over 10,000 demo contacts in 200 groups: the first load up
// to a painted tree, "所有人脉" filling the list (and its paint in the detail view and under the
// large icons), a pinyin search, a header click, "全部展开" of the whole tree, and a drop of one
// group's rows onto another group with the view following.

#include "contacts/contactservice.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "tasks/demodata.h"
#include "ui/contacts/contactmodels.h"
#include "ui/contacts/contactview.h"
#include "ui/widgets/messagegateway.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>
#include <memory>

using namespace velora;

namespace {

const QDateTime kNow(QDate(2024, 6, 3), QTime(10, 0));

struct Demo {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;
  int groups = 0;
};

// One database per size, made once: contacts in one group per 50, as `velora-cli demo` makes them.
Demo* demo(int contacts) {
  static std::map<int, std::unique_ptr<Demo>> made;
  auto& slot = made[contacts];
  if (slot) return slot->db ? slot.get() : nullptr;
  slot = std::make_unique<Demo>();
  auto opened = db::Database::open(slot->dir.filePath(QStringLiteral("demo.lcg")), QByteArrayLiteral("demo-key"),
                                   db::Database::Mode::CreateIfMissing);
  InitSeedResources();
  if (!opened || !db::CreateSchema(**opened) || !SeedTemplate(**opened, kNow.date())) return nullptr;
  tasks::DemoContactOptions options;
  options.contacts = contacts;
  options.groups = tasks::DemoContactGroups(contacts);
  options.seed = 1;
  options.now = kNow;
  auto out = tasks::GenerateDemoContacts(**opened, options);
  if (!out) return nullptr;
  slot->groups = out->groups;
  slot->db = std::move(opened).value();
  return slot.get();
}

std::unique_ptr<ui::ContactView> makeView(db::Database* db) {
  auto view = std::make_unique<ui::ContactView>([db] { return db; }, ui::ContactView::SettingsProvider{},
                                                [] { return kNow; });
  view->resize(1100, 720);
  view->show();
  return view;
}

// Clicking 人脉 the first time: the view is made, loads the tree and counts the quick lists.
void BM_ContactViewLoad(benchmark::State& state) {
  Demo* d = demo(int(state.range(0)));
  if (!d) {
    state.SkipWithError("setup failed");
    return;
  }
  double paintMs = 0;
  int nodes = 0;
  for (auto _ : state) {
    auto view = makeView(d->db.get());  // its show event loads
    state.PauseTiming();
    nodes = view->treeModel()->totalNodes();
    QElapsedTimer paint;
    paint.start();
    benchmark::DoNotOptimize(view->grab());
    paintMs = double(paint.nsecsElapsed()) / 1e6;
    view.reset();
    state.ResumeTiming();
  }
  state.counters["nodes"] = nodes;
  state.counters["groups"] = d->groups;
  state.counters["first_paint_ms"] = paintMs;
}
BENCHMARK(BM_ContactViewLoad)->Arg(1)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// "所有人脉": the query, the count in its caption and the list's model; then the paint of the first
// screen in the chosen style (0 detail, 1 large icons).
void BM_ContactViewAllContacts(benchmark::State& state) {
  Demo* d = demo(int(state.range(0)));
  if (!d) {
    state.SkipWithError("setup failed");
    return;
  }
  auto view = makeView(d->db.get());
  view->setViewStyle(state.range(1) ? ui::ContactView::ViewStyle::LargeIcons : ui::ContactView::ViewStyle::Details);
  double paintMs = 0;
  for (auto _ : state) {
    view->showLetter(QChar(u'Z'));  // something else first
    view->showQuickList(contacts::QuickList::All);
    QElapsedTimer paint;
    paint.start();
    benchmark::DoNotOptimize(view->grab());
    paintMs = double(paint.nsecsElapsed()) / 1e6;
  }
  state.counters["rows"] = view->listModel()->rowCount();
  state.counters["paint_ms"] = paintMs;
}
BENCHMARK(BM_ContactViewAllContacts)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// "查看" with a pattern of two letters: the search and the list.
void BM_ContactViewPinyinSearch(benchmark::State& state) {
  Demo* d = demo(int(state.range(0)));
  if (!d) {
    state.SkipWithError("setup failed");
    return;
  }
  auto view = makeView(d->db.get());
  for (auto _ : state) {
    view->selectNode(0);
    view->searchPinyin(QStringLiteral("Z?"));
  }
  state.counters["rows"] = view->listModel()->rowCount();
}
BENCHMARK(BM_ContactViewPinyinSearch)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A header click over every contact: sorted by the names' pinyin initials, selection kept.
void BM_ContactViewHeaderSort(benchmark::State& state) {
  Demo* d = demo(int(state.range(0)));
  if (!d) {
    state.SkipWithError("setup failed");
    return;
  }
  auto view = makeView(d->db.get());
  view->showQuickList(contacts::QuickList::All);
  for (auto _ : state) view->headerClicked(0);
  state.counters["rows"] = view->listModel()->rowCount();
}
BENCHMARK(BM_ContactViewHeaderSort)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// "全部展开" of the whole tree and its paint.
void BM_ContactViewExpandAll(benchmark::State& state) {
  Demo* d = demo(int(state.range(0)));
  if (!d) {
    state.SkipWithError("setup failed");
    return;
  }
  auto view = makeView(d->db.get());
  for (auto _ : state) {
    view->groupTree()->collapseAll();
    view->groupTree()->expandAll();
    benchmark::DoNotOptimize(view->groupTree()->grab());
  }
}
BENCHMARK(BM_ContactViewExpandAll)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A group's members dragged onto another group and back: two moves, each with the tree's shape
// taken afresh (the whole tree open) and the list refilled.
void BM_ContactViewDropRows(benchmark::State& state) {
  Demo* d = demo(int(state.range(0)));
  if (!d) {
    state.SkipWithError("setup failed");
    return;
  }
  auto view = makeView(d->db.get());
  view->groupTree()->expandAll();
  const contacts::ContactTree& tree = view->service()->tree();
  // Two leaf groups with contacts.
  QList<qint64> groups;
  for (qint64 k : tree.preorder()) {
    const contacts::ContactEntry* e = tree.node(k);
    if (e && e->isGroup() && !tree.childrenOf(k).isEmpty() && !tree.node(tree.childrenOf(k).first())->isGroup())
      groups << k;
    if (groups.size() == 2) break;
  }
  if (groups.size() < 2) {
    state.SkipWithError("no two groups");
    return;
  }
  int moved = 0;
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      view->selectNode(groups[i]);
      const QList<qint64> keys = tree.childrenOf(groups[i]);
      moved = int(keys.size());
      if (!view->drop(view->dragFromList(keys), groups[1 - i], false)) {
        state.SkipWithError("drop refused");
        return;
      }
    }
  }
  state.counters["rows_moved"] = moved;
}
BENCHMARK(BM_ContactViewDropRows)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
