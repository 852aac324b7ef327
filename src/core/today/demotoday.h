#pragma once
// Demonstration five-questions pages: one for each of the days before `now`, answered in a few
// sentences and saved at that day's evening, as a user who kept the journal would have left them.
// The same seed and `now` give the same pages.

#include "common/result.h"

#include <QDateTime>

namespace velora::db {
class Database;
}

namespace velora::today {

inline constexpr int kMaxDemoDays = 3660;

struct DemoTodayOptions {
  int days = 30;  // pages for the days before today, 1 … kMaxDemoDays
  quint64 seed = 1;
  QDateTime now;  // invalid: the current time
};

struct DemoTodayOutcome {
  int pages = 0;    // pages written (a day that already had one is updated)
  int created = 0;  // of them, new documents
};

// `workRoot` is the data root the document service works under.
Result<DemoTodayOutcome> GenerateDemoFiveQuestions(db::Database& db, const QString& workRoot,
                                                   const DemoTodayOptions& options);

}  // namespace velora::today
