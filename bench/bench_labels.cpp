// Saving a task's labels: the editor's save waits on AttachLabels, once with twenty labels that
// are all new (each created after the question) and once with twenty that already exist, on a
// catalogue and link table the size a long-used database reaches.

#include "labels/labels.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velora;

namespace {

const QByteArray kKey = QByteArrayLiteral("bench-labels");

std::unique_ptr<db::Database> labelDatabase(const QString& path) {
  auto db = db::Database::open(path, kKey, db::Database::Mode::CreateIfMissing);
  if (!db || !db::CreateSchema(**db)) return nullptr;
  // 500 labels, and 2,000 tasks with three links each.
  const Status st = (*db)->transaction([&]() -> Status {
    for (int i = 0; i < 500; ++i) {
      if (Status s = (*db)->exec(QStringLiteral("INSERT INTO taskplaces (placesname, subplaces) VALUES (?, '')"),
                                 {QStringLiteral("标签%1").arg(i)});
          !s)
        return s;
    }
    for (int task = 1; task <= 2000; ++task) {
      for (int k = 0; k < 3; ++k) {
        if (Status s = (*db)->exec(QStringLiteral("INSERT INTO tasklinkplace (taskid, placename) VALUES (?, ?)"),
                                   {task, QStringLiteral("标签%1").arg((task * 7 + k) % 500)});
            !s)
          return s;
      }
    }
    return Status::ok();
  });
  if (!st) return nullptr;
  return std::move(db).value();
}

QString twentyNames(const QString& prefix) {
  QStringList names;
  for (int i = 0; i < 20; ++i) names << prefix + QString::number(i);
  return names.join(u' ');
}

void BM_AttachLabels20New(benchmark::State& state) {
  QTemporaryDir dir;
  auto db = labelDatabase(dir.filePath(QStringLiteral("new.lcg")));
  if (!db) {
    state.SkipWithError("setup failed");
    return;
  }
  const AskCreateLabel yes = [](const QString&) { return CreateLabelAnswer::Yes; };
  const QString text = twentyNames(QStringLiteral("新标签"));
  const QString drop = QStringLiteral("DELETE FROM taskplaces WHERE placesname LIKE '新标签%'");
  for (auto _ : state) {
    state.PauseTiming();
    (void)db->exec(drop);  // every name is unknown again
    state.ResumeTiming();
    const LabelAttachOutcome out = AttachLabels(*db, LabelSet::Tasks, text, 1500, yes);
    if (!out.ok || !out.catalogueChanged) state.SkipWithError("attach failed");
  }
}
BENCHMARK(BM_AttachLabels20New)->Unit(benchmark::kMillisecond);

void BM_AttachLabels20Existing(benchmark::State& state) {
  QTemporaryDir dir;
  auto db = labelDatabase(dir.filePath(QStringLiteral("existing.lcg")));
  if (!db) {
    state.SkipWithError("setup failed");
    return;
  }
  const AskCreateLabel never = [](const QString&) { return CreateLabelAnswer::Cancel; };
  const QString text = twentyNames(QStringLiteral("标签"));
  for (auto _ : state) {
    const LabelAttachOutcome out = AttachLabels(*db, LabelSet::Tasks, text, 1500, never);
    if (!out.ok || out.catalogueChanged) state.SkipWithError("attach failed");
  }
}
BENCHMARK(BM_AttachLabels20Existing)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The floor under both figures above: one durable commit of a single link row on this disk.
void BM_OneLinkCommitBaseline(benchmark::State& state) {
  QTemporaryDir dir;
  auto db = labelDatabase(dir.filePath(QStringLiteral("baseline.lcg")));
  if (!db) {
    state.SkipWithError("setup failed");
    return;
  }
  for (auto _ : state) {
    const Status st = db->transaction([&]() -> Status {
      return db->exec(QStringLiteral("INSERT INTO tasklinkplace (taskid, placename) VALUES (?, ?)"),
                      {1501, QStringLiteral("标签1")});
    });
    if (!st) state.SkipWithError("commit failed");
  }
}
BENCHMARK(BM_OneLinkCommitBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
