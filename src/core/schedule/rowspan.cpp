#include "schedule/rowspan.h"

#include "storage/database.h"

#include <algorithm>

namespace velora::schedule {

Status CreateRowSpanTable(db::Database& db) {
  // A length in days is the difference of the julian days; the stored value is one more than its
  // whole part, so it is never below the true length. Rows whose dates do not parse add nothing.
  if (!db.hasTable(QString::fromLatin1(kRowSpanTable))) {
    // Made once, from every row there: the only time the whole table is read.
    if (Status st = db.exec(QStringLiteral("CREATE TABLE rcspan (days INTEGER NOT NULL)")); !st) return st;
    if (Status st = db.exec(QStringLiteral(
            "INSERT INTO rcspan (days) SELECT "
            "coalesce(cast(max(julianday(enddate)-julianday(startdate)) AS INTEGER)+1,0) FROM rctable"));
        !st)
      return st;
  }
  static const char* const kStatements[] = {
      "CREATE TRIGGER IF NOT EXISTS rcspan_added AFTER INSERT ON rctable "
      "WHEN julianday(new.enddate)-julianday(new.startdate) > (SELECT max(days) FROM rcspan) BEGIN "
      "UPDATE rcspan SET days=cast(julianday(new.enddate)-julianday(new.startdate) AS INTEGER)+1; END",
      "CREATE TRIGGER IF NOT EXISTS rcspan_changed AFTER UPDATE OF startdate,enddate ON rctable "
      "WHEN julianday(new.enddate)-julianday(new.startdate) > (SELECT max(days) FROM rcspan) BEGIN "
      "UPDATE rcspan SET days=cast(julianday(new.enddate)-julianday(new.startdate) AS INTEGER)+1; END",
  };
  for (const char* sql : kStatements)
    if (Status st = db.exec(QString::fromLatin1(sql)); !st) return st;
  return Status::ok();
}

std::optional<int> LongestRowDays(db::Database& db) {
  if (!db.hasTable(QString::fromLatin1(kRowSpanTable))) return std::nullopt;
  auto v = db.scalar(QStringLiteral("SELECT max(days) FROM rcspan"));
  if (!v || v->isNull()) return std::nullopt;
  return std::max(0, v->toInt());
}

}  // namespace velora::schedule
