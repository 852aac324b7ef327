#pragma once
// The content every new user database starts with: the sayings and articles of the library, sample
// documents, tasks, schedule rows, contacts and memos, the standard day styles and the dream-board
// pictures. The texts and pictures ship as Qt resources (resources/seed.qrc); dates that should lie
// near the user's first days are counted from `today`, which the caller passes (never the clock).

#include <QByteArray>
#include <QDate>
#include <QString>

#include "common/result.h"

namespace velora {

namespace db {
class Database;
}

// Registers the bundled seed files (":/seed/…"): the day-style icons under ":/seed/images/" are
// also the defaults a program installs into its style folder. Safe to call any number of times.
void InitSeedResources();

// Writes every seed row, in one transaction, into a database that already has the current schema
// and whose seeded tables are still empty (it refuses to add a second copy). Enciphered columns use
// the session's FieldKey. The account row (usermsg) is not written here.
Status SeedTemplate(db::Database& db, QDate today);

// A new database file at `path`: schema and seed rows, keyed with `dbKey`. It is built beside the
// target and moved into place only when complete, so a failure leaves no file behind; an existing
// file is never touched (the call fails).
Status CreateTemplateDatabase(const QString& path, const QByteArray& dbKey, QDate today);

}  // namespace velora
