// The contact editor offscreen, over the demo address book of 10,000 contacts: opening one contact
// with activities and a photo into a window already made (the target is under 100 ms), and making
// the window itself the first time.

#include "../demo_database.h"
#include "contacts/contactchoices.h"
#include "contacts/contactservice.h"
#include "platform/fake/fakeplatform.h"
#include "settings/settings.h"
#include "ui/contacts/contacteditor.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velora;
using velora::bench::demoDatabase;
using velora::bench::kDemoNow;

namespace {

qint64 contactWithPhotoAndActivities(db::Database& db) {
  auto key = db.scalar(QStringLiteral(
      "select p.useruid from userpic p where exists (select 1 from useraction a where a.useruid=p.useruid) limit 1"));
  return key && !key->isNull() ? key->toLongLong() : 0;
}

void BM_ContactEditorOpenOneOf10000(benchmark::State& state) {
  auto* demo = demoDatabase(0, 10000);
  const qint64 key = demo ? contactWithPhotoAndActivities(*demo->db) : 0;
  if (!key) {
    state.SkipWithError("setup failed");
    return;
  }
  QTemporaryDir home;
  AppPaths paths(home.path());
  Settings settings(paths);
  contacts::ContactService service(*demo->db, [] { return kDemoNow; });
  auto platform = CreateFakePlatform();
  ui::ContactEditor editor(service, settings, paths, platform->fakeShell());
  editor.show();
  for (auto _ : state) {
    if (!editor.startEdit(key) || editor.pictures().isEmpty()) state.SkipWithError("open failed");
  }
  state.counters["activities"] = double(editor.activities().size());
}
BENCHMARK(BM_ContactEditorOpenOneOf10000)->Unit(benchmark::kMillisecond);

// The window made and shown, with its remembered lists read from 10,000 contacts.
void BM_ContactEditorCreate(benchmark::State& state) {
  auto* demo = demoDatabase(0, 10000);
  if (!demo) {
    state.SkipWithError("setup failed");
    return;
  }
  QTemporaryDir home;
  AppPaths paths(home.path());
  Settings settings(paths);
  contacts::ContactService service(*demo->db, [] { return kDemoNow; });
  auto platform = CreateFakePlatform();
  for (auto _ : state) {
    ui::ContactEditor editor(service, settings, paths, platform->fakeShell());
    editor.show();
    benchmark::DoNotOptimize(editor.tabs());
  }
}
BENCHMARK(BM_ContactEditorCreate)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Part of making the window: the combo boxes' stored values in one pass, and the per-column reads
// it replaces there.
void BM_ContactEditorChoiceListsOf10000(benchmark::State& state) {
  auto* demo = demoDatabase(0, 10000);
  if (!demo) {
    state.SkipWithError("setup failed");
    return;
  }
  contacts::ContactService service(*demo->db, [] { return kDemoNow; });
  const bool onePass = state.range(0) == 1;
  for (auto _ : state) {
    auto lists = onePass ? contacts::ReadChoiceLists(*demo->db) : service.choiceLists();
    if (!lists) state.SkipWithError("read failed");
  }
  state.SetLabel(onePass ? "one pass" : "per column");
}
BENCHMARK(BM_ContactEditorChoiceListsOf10000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
