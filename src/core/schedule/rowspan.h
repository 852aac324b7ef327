#pragma once
// The longest schedule row, kept beside rctable (table rcspan, one row): a row that overlaps the six
// visible weeks starts at most that many days before them, so the schedule finds long rows through
// the start-date index instead of reading every row that ends after the window's first day.
//
// Triggers on rctable raise the value whenever a row is written longer, whoever writes it; it never
// shrinks (a deleted long row only widens the range read).

#include "common/result.h"

#include <optional>

namespace velora::db {
class Database;
}

namespace velora::schedule {

inline constexpr char kRowSpanTable[] = "rcspan";

// The table, filled from the rows already there, and its triggers; each only when missing. Run
// inside the schema's own transactions, in a database that has rctable.
Status CreateRowSpanTable(db::Database& db);

// Whole days, rounded up, from the start to the end of the longest row; nothing when the table is
// missing or unreadable (the caller then reads without a bound).
std::optional<int> LongestRowDays(db::Database& db);

}  // namespace velora::schedule
