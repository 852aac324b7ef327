#pragma once
// Demonstration data: a realistic task forest generated into a user's database, so the program can
// be tried at scale and benchmarks share one data set. The same seed and the same `now` give the
// same rows. Other record kinds can join later through their own Generate… functions here.

#include "common/result.h"

#include <QDateTime>

namespace velora::db {
class Database;
}

namespace velora::tasks {

inline constexpr int kMaxDemoTasks = 1000000;

struct DemoTaskOptions {
  int tasks = 1000;    // 1 … kMaxDemoTasks
  quint64 seed = 1;
  QDateTime now;       // dates spread around it; invalid: the current time
};

struct DemoTaskOutcome {
  int tasks = 0;
  int topLevel = 0;
  int scheduleRows = 0;
  int repeating = 0;
  int reminders = 0;
  int labelLinks = 0;
};

// Adds a forest of three levels (tasks, sub-tasks, their sub-tasks) after the user's own tasks,
// with labels, priorities, progress, dates, repetitions with their schedule rows and reminders,
// written as the task editor's save writes them, in one transaction.
Result<DemoTaskOutcome> GenerateDemoTasks(db::Database& db, const DemoTaskOptions& options);

}  // namespace velora::tasks
