#pragma once
// The current schema of a user database: every table and column in stored order, their kinds and
// text limits, and the indexes. CreateSchema builds it in an empty database; the upgrade uses the
// same definitions to complete an older one.

#include "common/result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velora::db {

class Database;

// The column kinds of the data model and how each is stored:
//   Long       INTEGER
//   AutoNumber INTEGER PRIMARY KEY AUTOINCREMENT (ids are never reused)
//   Text(n)    VARCHAR(n) — SQLite does not enforce n; writers that must respect it check `size`
//   Memo       TEXT
//   DateTime   DATETIME holding local time as text "yyyy-MM-dd HH:mm:ss", NULL for none
//   YesNo      BOOLEAN holding 0/1, DEFAULT 0 (a row that leaves it out reads false)
//   Binary     BLOB
enum class ColumnKind { Long, AutoNumber, Text, Memo, DateTime, YesNo, Binary };

struct ColumnDef {
  QString name;
  ColumnKind kind = ColumnKind::Long;
  int size = 0;          // the character limit of a Text column; 0 for every other kind
  bool notNull = false;  // label names are required
  QString declaration() const;  // "name TYPE …" for CREATE TABLE / ADD COLUMN
};

struct IndexDef {
  QString name;
  QStringList columns;
  bool unique = false;
  QString where;  // a partial index: only rows meeting this condition (fixed text, never user input)
};

struct TableDef {
  QString name;
  QList<ColumnDef> columns;
  QString primaryKey;  // empty when the table has none; an AutoNumber column is always the key
  QList<IndexDef> indexes;

  const ColumnDef* column(const QString& name) const;  // case-insensitive; nullptr when absent
  QStringList columnNames() const;
  QString createSql() const;        // CREATE TABLE IF NOT EXISTS …
  QStringList indexSql() const;     // CREATE [UNIQUE] INDEX IF NOT EXISTS …, one per index
};

// All tables, in the order they are created.
const QList<TableDef>& SchemaTables();
const TableDef* FindTable(const QString& name);  // case-insensitive; nullptr when unknown

// The character limit of a Text column, 0 when the column is not Text or unknown. Writers check it
// where exceeding it must fail (the usermsg account texts, Text(50): at most 48 hex digits, that is
// a plain text of at most 24 bytes).
int TextLimit(const QString& table, const QString& column);

// The data version a current database carries in usermsg.field1.
QString CurrentDataVersion();

// Creates every table and index in one transaction (tables that already exist are left alone).
Status CreateSchema(Database& db);

// Brings an existing database up to the current schema without touching its data: creates missing
// tables, adds missing columns (at the end of the table) and creates missing indexes, in one
// transaction.
Status CompleteSchema(Database& db);

// Creates the indexes of the current schema that an existing database lacks (on tables and columns
// it has), in one transaction. Run at every login: a database already at the current data version
// skips the upgrade steps but still needs indexes added by later releases.
Status CreateMissingIndexes(Database& db);

}  // namespace velora::db
