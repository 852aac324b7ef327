#include "contacts/quickcounts.h"

#include "storage/database.h"

namespace velora::contacts {

Result<QuickListCounts> CountQuickLists(db::Database& db, const QuickListSettings& settings, const QDate& today) {
  // The conditions of the quick lists: read often enough, active since the cutoff day (times are
  // stored "yyyy-MM-dd HH:mm:ss", so the day alone compares as its start), importance 3 or 4.
  auto rows = db.query(QStringLiteral("select coalesce(sum(readcount>=?),0),coalesce(sum(activenewtime>=?),0),"
                                      "coalesce(sum(ulevel in (3,4)),0),count(*) from userinfo where nodetype=2"),
                       {settings.showCount, db::formatDate(today.addMonths(-settings.monthCount))});
  if (!rows) return Result<QuickListCounts>::fail(rows.error());
  QuickListCounts counts{};
  if (!rows->isEmpty()) {
    const db::Row& r = rows->first();
    for (int i = 0; i < 4; ++i) counts[i] = int(r.at(i).toLongLong());
  }
  return Result<QuickListCounts>::ok(counts);
}

}  // namespace velora::contacts
