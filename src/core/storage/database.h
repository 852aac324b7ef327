#pragma once
// The storage layer over SQLCipher's C API. Every value reaches SQL through a bound parameter;
// a database error comes back as a Result with a readable message, never as an exception.

#include "common/result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

struct sqlite3;

namespace velora::db {

// Values: QVariant() / null → NULL; bool, int, qint64 → INTEGER; double → REAL; QString → TEXT;
// QByteArray → BLOB; QDateTime → TEXT "yyyy-MM-dd HH:mm:ss"; QDate → TEXT "yyyy-MM-dd".
using Params = QVariantList;

// One result row; values are QVariant of qint64, double, QString, QByteArray or null.
class Row {
 public:
  Row() = default;
  Row(std::shared_ptr<const QStringList> columns, QVariantList values)
      : columns_(std::move(columns)), values_(std::move(values)) {}
  int size() const { return int(values_.size()); }
  const QVariant& at(int i) const { return values_.at(i); }
  QVariant value(const QString& column) const;  // case-insensitive; null when absent
  bool has(const QString& column) const;
  QString text(const QString& column) const { return value(column).toString(); }
  qint64 integer(const QString& column) const { return value(column).toLongLong(); }
  QByteArray blob(const QString& column) const { return value(column).toByteArray(); }
  bool isNull(const QString& column) const { return value(column).isNull(); }
  const QStringList& columns() const;
  const QVariantList& values() const { return values_; }

 private:
  std::shared_ptr<const QStringList> columns_;
  QVariantList values_;
};

struct Rows {
  QStringList columns;
  QList<Row> rows;
  bool isEmpty() const { return rows.isEmpty(); }
  int size() const { return int(rows.size()); }
  const Row& first() const { return rows.first(); }
};

class Database {
 public:
  enum class Mode { OpenExisting, CreateIfMissing };

  // Opens (or creates) an encrypted database with `key`. A wrong key, a damaged file or a file
  // that is no database gives a failed result with a clear message; nothing is changed on disk.
  static Result<std::unique_ptr<Database>> open(const QString& path, const QByteArray& key,
                                                Mode mode = Mode::OpenExisting);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const QString& path() const { return path_; }

  // One statement that returns no rows (or whose rows are ignored).
  Status exec(const QString& sql, const Params& params = {});
  // Several statements with no parameters (schema scripts).
  Status execScript(const QString& sql);
  Result<Rows> query(const QString& sql, const Params& params = {});
  // Streams rows; the callback returns false to stop early.
  Status forEach(const QString& sql, const Params& params, const std::function<bool(const Row&)>& onRow);
  // The first column of the first row; a null QVariant when there is no row.
  Result<QVariant> scalar(const QString& sql, const Params& params = {});

  qint64 lastInsertId() const;
  int changes() const;

  // Runs body inside BEGIN IMMEDIATE … COMMIT; a failed body or commit rolls everything back.
  // Nested calls join the outer transaction through a savepoint: a failed inner body undoes only
  // its own changes and hands the failure to the outer body, which normally returns it.
  Status transaction(const std::function<Status()>& body);

  QStringList tableNames() const;              // user tables, in creation order
  QStringList columnNames(const QString& table) const;  // stored order; empty when no such table
  bool hasTable(const QString& table) const;
  bool hasColumn(const QString& table, const QString& column) const;

  bool inTransaction() const;

  // A consistent copy through the online backup API, keyed with `key` (may differ from ours).
  // Written beside the target first and moved into place, so a failure leaves no half file.
  // Not allowed inside a transaction (the copy would carry uncommitted changes).
  Status backupTo(const QString& targetPath, const QByteArray& key) const;

  sqlite3* handle() const { return db_; }

 private:
  Database(sqlite3* db, QString path, QByteArray key) : db_(db), path_(std::move(path)), key_(std::move(key)) {}
  // Writes a fresh, compact copy of the open database to `path` (which must not exist) under `key`.
  Status exportTo(const QString& path, const QByteArray& key) const;
  friend Status CompactDatabase(const QString& dbPath, const QByteArray& key);

  sqlite3* db_ = nullptr;
  QString path_;
  QByteArray key_;
  int transactionDepth_ = 0;
};

// Date/Time columns hold local time as text.
QString formatDateTime(const QDateTime& value);  // "yyyy-MM-dd HH:mm:ss"; empty when invalid
QString formatDate(const QDate& value);          // "yyyy-MM-dd"; empty when invalid
// Reads "yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss]" (also with '/' or '.' between date parts, one-digit
// months, days and hours, or a 'T' before the time); an invalid QDateTime for anything else.
QDateTime parseDateTime(const QString& text);
// An identifier (table or column name) in double quotes, for the few statements that cannot take
// it as a parameter (DDL, PRAGMA table_info). Values never go this way.
QString quoteIdentifier(const QString& name);

// The query runner every caller uses where a failure only means "go on without it":
// a text whose trimmed first six letters are "select" (any case) is opened and its rows kept in
// `query`; anything else is executed. An empty text reuses query.sql; an empty one of those fails.
struct Query {
  Database* db = nullptr;
  QString sql;
  Params params;
  Rows rows;
  bool active = false;  // rows are open
  QString lastError;
};
bool RunQuery(Query& query, const QString& sqlText = {}, const Params& params = {});

// Compaction: VACUUM into a fresh file under the same key, then moved over dbPath. The original is
// untouched unless the compacted copy is complete and readable. The database must not be open.
Status CompactDatabase(const QString& dbPath, const QByteArray& key);

}  // namespace velora::db
