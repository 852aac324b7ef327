#pragma once
// Demonstration memos: short texts of one to three lines created over the ninety days before
// `now`, a third of them labelled. The same seed and `now` give the same rows.

#include "common/result.h"

#include <QDateTime>

namespace velora::db {
class Database;
}

namespace velora::memos {

inline constexpr int kMaxDemoMemos = 100000;

struct DemoMemoOptions {
  int memos = 100;  // 1 … kMaxDemoMemos
  quint64 seed = 1;
  QDateTime now;  // invalid: the current time
};

struct DemoMemoOutcome {
  int memos = 0;
  int labelled = 0;
};

// Appends after the user's own memos, in one transaction.
Result<DemoMemoOutcome> GenerateDemoMemos(db::Database& db, const DemoMemoOptions& options);

}  // namespace velora::memos
