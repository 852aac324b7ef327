#pragma once
// The demo user's data for the benchmarks: a template database filled with the generated task
// forest and contacts (the same rows `velora-cli demo NAME --tasks N --contacts M` writes), made once
// per process and size.

#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "tasks/demodata.h"

#include <QTemporaryDir>
#include <map>
#include <utility>
#include <memory>

namespace velora::bench {

inline const QDateTime kDemoNow(QDate(2024, 6, 3), QTime(10, 0));

struct DemoDatabase {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;
  tasks::DemoTaskOutcome made;
  tasks::DemoContactOutcome contacts;
};

// nullptr when the set-up failed. An empty database (template only) for tasks == 0 and contacts == 0.
inline DemoDatabase* demoDatabase(int tasks, int contacts = 0) {
  static std::map<std::pair<int, int>, std::unique_ptr<DemoDatabase>> made;
  auto& slot = made[{tasks, contacts}];
  if (slot) return slot->db ? slot.get() : nullptr;
  slot = std::make_unique<DemoDatabase>();
  auto opened = db::Database::open(slot->dir.filePath(QStringLiteral("demo.lcg")), QByteArrayLiteral("demo-key"),
                                   db::Database::Mode::CreateIfMissing);
  InitSeedResources();
  if (!opened || !db::CreateSchema(**opened) || !SeedTemplate(**opened, kDemoNow.date())) return nullptr;
  if (tasks > 0) {
    tasks::DemoTaskOptions options;
    options.tasks = tasks;
    options.seed = 1;
    options.now = kDemoNow;
    auto out = tasks::GenerateDemoTasks(**opened, options);
    if (!out) return nullptr;
    slot->made = *out;
  }
  if (contacts > 0) {
    tasks::DemoContactOptions options;
    options.contacts = contacts;
    options.seed = 1;
    options.now = kDemoNow;
    auto out = tasks::GenerateDemoContacts(**opened, options);
    if (!out) return nullptr;
    slot->contacts = *out;
  }
  slot->db = std::move(opened).value();
  return slot.get();
}

}  // namespace velora::bench
