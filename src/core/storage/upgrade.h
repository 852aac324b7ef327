#pragma once
// Brings a user database made by an older release up to the current schema at login.
//
// Every step looks before it acts (a column is added only when missing, a table created only when
// absent) and runs in its own transaction, so a step either happens completely or not at all and
// the whole upgrade can run again safely. The data version in usermsg.field1 is raised only when
// every step succeeded; otherwise it stays, and the next login tries again.

#include "common/apppaths.h"
#include "common/result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace velora {

namespace db {
class Database;
}

struct UpgradeOptions {
  std::function<QDateTime()> clock;         // "now" for the dates the upgrade writes; current time when empty
  std::function<void()> onUpgradeStarting;  // called once when a real upgrade begins (the login shows "升级数据中")
};

struct UpgradeOutcome {
  QString dataVersion;      // the version after the run: CurrentDataVersion() on success
  bool ran = false;         // the database was older than the current version and the steps ran
  QStringList failedSteps;  // "step: message" for each step that was rolled back
  QStringList notes;        // things done differently from the plain path (a library file kept, …)
};

UpgradeOutcome UpgradeSchema(db::Database& db, const AppPaths& paths, const QString& dataVersion,
                             const UpgradeOptions& options = {});

namespace db {
// Removes one column by rebuilding the table (SQLite 3.15 has no DROP COLUMN): a new table with the
// remaining columns, their declared types, defaults and primary key, the rows copied, the old table
// dropped, the new one renamed, its indexes (those not naming the column) recreated and an
// AUTOINCREMENT counter carried over. Runs inside a transaction of its own or the caller's.
// Dropping a column the table does not have succeeds and changes nothing.
Status DropColumn(Database& db, const QString& table, const QString& column);
}  // namespace db

}  // namespace velora
