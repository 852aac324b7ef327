#pragma once
// The storage layer over SQLCipher's C API. Every value reaches SQL through a bound parameter;
// a database error comes back as a Result with a readable message, never as an exception.

#include "common/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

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

// One row of Database::scan, read in place from the statement: nothing is copied but what the
// caller takes out. Valid only inside the callback.
class RowView {
 public:
  explicit RowView(sqlite3_stmt* stmt) : stmt_(stmt) {}
  int size() const;
  bool isNull(int i) const;
  qint64 integer(int i) const;      // 0 for null
  double real(int i) const;         // 0 for null
  QString text(int i) const;        // empty for null
  QByteArray blob(int i) const;
  // The bytes in place, without a copy: valid until the scan moves to the next row.
  QByteArrayView bytes(int i) const;
  QDateTime dateTime(int i) const;  // as parseDateTime reads it; invalid for null
  QVariant value(int i) const;      // as Row holds it

 private:
  sqlite3_stmt* stmt_;
};

// Why a database did not open: a wrong key cannot be told from a damaged first page, but a file
// that cannot be one of ours (empty, cut short, a plain SQLite file, unreadable) can.
// Busy: another connection held the file past the busy timeout (a compaction, a re-key).
enum class OpenFailure { None, Missing, NotAFile, Unreadable, WrongKey, Damaged, Busy, Other };

// What the user reads when the file stays locked by another connection past the busy timeout.
inline constexpr char16_t kDatabaseBusy[] = u"数据库正被其他程序使用，请稍后再试。";
// What a write into a database found damaged fails with.
inline constexpr char16_t kDatabaseDamagedNoWrites[] = u"数据库文件已损坏，为保护已有的数据，不再写入。";

// How long a statement waits for another connection's lock before it fails as busy. One setting
// for the process; tests shorten it.
int BusyTimeoutMs();
void SetBusyTimeoutMs(int ms);

class Database {
 public:
  enum class Mode { OpenExisting, CreateIfMissing };

  // Opens (or creates, owner-only) an encrypted database with `key`. A wrong key, a damaged file
  // or a file that is no database gives a failed result with a clear message and, through `why`,
  // the kind of failure; nothing is changed on disk.
  static Result<std::unique_ptr<Database>> open(const QString& path, const QByteArray& key,
                                                Mode mode = Mode::OpenExisting, OpenFailure* why = nullptr);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const QString& path() const { return path_; }
  const QByteArray& key() const { return key_; }

  // One statement that returns no rows (or whose rows are ignored).
  Status exec(const QString& sql, const Params& params = {});
  // One statement prepared once and run for each parameter row in turn; stops at the first failure.
  Status execEach(const QString& sql, const QList<Params>& rows);
  // Several statements with no parameters (schema scripts).
  Status execScript(const QString& sql);
  Result<Rows> query(const QString& sql, const Params& params = {});
  // Streams rows; the callback returns false to stop early.
  Status forEach(const QString& sql, const Params& params, const std::function<bool(const Row&)>& onRow);
  // The lighter stream for large reads: columns by index, read in place; false stops early.
  Status scan(const QString& sql, const Params& params, const std::function<bool(const RowView&)>& onRow);
  // The first column of the first row; a null QVariant when there is no row.
  Result<QVariant> scalar(const QString& sql, const Params& params = {});

  qint64 lastInsertId() const;
  int changes() const;

  // Runs body inside BEGIN IMMEDIATE … COMMIT; a failed body or commit rolls everything back.
  // Nested calls join the outer transaction through a savepoint: a failed inner body undoes only
  // its own changes and hands the failure to the outer body, which normally returns it.
  Status transaction(const std::function<Status()>& body);

  // Runs `body` with SQLite's zeroing of freed pages off, then puts the setting back. Only for
  // rewriting a row whose freed pages are taken straight back by its own unchanged content: the
  // zeroing would double the writes of a large row and hide nothing.
  Status withFreedPagesReused(const std::function<Status()>& body);

  // User tables in creation order; a read error is a failed result, never a short list.
  Result<QStringList> tableNames() const;
  // Columns in stored order; empty when there is no such table; a read error is a failed result.
  Result<QStringList> columnNames(const QString& table) const;
  bool hasTable(const QString& table) const;
  bool hasColumn(const QString& table, const QString& column) const;

  bool inTransaction() const;

  // Set once SQLite reported the file damaged (SQLITE_CORRUPT, SQLITE_NOTADB) or a check of it
  // failed. From then on every statement that would write is refused (kDatabaseDamagedNoWrites),
  // so nothing more goes into a file whose structure can no longer be trusted; reads go on, so
  // what is still whole can be looked at.
  bool isDamaged() const { return damaged_; }
  void markDamaged() const;
  // Called once, when the object first becomes damaged (also through takeConnection).
  void setDamageListener(std::function<void()> listener) { damageListener_ = std::move(listener); }
  // True when the last failure was another connection's lock held past the busy timeout.
  bool lastFailureWasBusy() const { return lastFailureBusy_; }

  // A consistent copy through the online backup API, keyed with `key` (may differ from ours).
  // Written beside the target first and moved into place, so a failure leaves no half file.
  // Not allowed inside a transaction (the copy would carry uncommitted changes). The copy must
  // pass PRAGMA quick_check before it replaces anything; a copy that fails it marks this database
  // damaged and leaves `targetPath` as it was.
  Status backupTo(const QString& targetPath, const QByteArray& key) const;

  sqlite3* handle() const { return db_; }

  // Whoever holds this object keeps holding it while its connection is replaced (a re-key, a
  // reopen after compaction or a failed restore): the connection moves, the object stays.
  bool isOpen() const { return db_ != nullptr; }
  // Closes the connection; every call then fails cleanly until a connection is taken in.
  void close();
  // Closes ours and takes `other`'s connection, path and key; `other` is left closed.
  void takeConnection(Database& other);
  // A new object holding `other`'s connection; `other` is left closed.
  static std::unique_ptr<Database> takeFrom(Database& other);

 private:
  Database(sqlite3* db, QString path, QByteArray key) : db_(db), path_(std::move(path)), key_(std::move(key)) {}
  // Records what the last failed call of this connection says about the file, and returns `st`.
  Status noted(Status st) const;
  // A prepared statement may run: writes are refused once the file is known damaged.
  Status mayRun(sqlite3_stmt* stmt) const;
  // Writes a fresh, compact copy of the open database to `path` (which must not exist) under `key`.
  Status exportTo(const QString& path, const QByteArray& key) const;
  friend Status RekeyDatabase(std::unique_ptr<Database>& db, const QByteArray& newKey,
                              const std::function<Status(Database&)>& adjust);

  sqlite3* db_ = nullptr;
  QString path_;
  QByteArray key_;
  int transactionDepth_ = 0;
  mutable bool damaged_ = false;
  mutable bool lastFailureBusy_ = false;
  std::function<void()> damageListener_;
};

// Date/Time columns hold local time as text.
QString formatDateTime(const QDateTime& value);  // "yyyy-MM-dd HH:mm:ss"; empty when invalid
QString formatDate(const QDate& value);          // "yyyy-MM-dd"; empty when invalid
// Reads "yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss]" (also with '/' or '.' between date parts, one-digit
// months, days and hours, or a 'T' before the time); an invalid QDateTime for anything else.
// Local time through one zone read once (see database.cpp).
QDateTime parseDateTime(const QString& text);
// The same over UTF-8 bytes, for readers that have no QString yet.
QDateTime parseDateTime(const char* utf8, qsizetype size);
// A local date-time built the way parseDateTime builds it.
QDateTime localDateTime(const QDate& date, const QTime& time);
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

// Compaction: VACUUM in place, inside SQLite's own locking, so a writer in another connection
// waits for it (busy timeout) and nothing it committed is lost. With `minFreeRatio` > 0 the file is
// only rewritten when at least that share of its pages is free; `compacted` says whether it was.
Status CompactDatabase(const QString& dbPath, const QByteArray& key, double minFreeRatio = 0,
                       bool* compacted = nullptr);
// The same on a connection already open (outside any transaction), so whoever holds it keeps
// holding the file's locks from start to end.
Status CompactDatabase(Database& db, double minFreeRatio = 0, bool* compacted = nullptr);
// The share of free pages worth an exit-time compaction.
inline constexpr double kWorthCompacting = 0.10;

// Re-keys the database `db` holds: a copy under `newKey` is written beside the file, `adjust`
// may change the copy (in one transaction), the copy is checked against the original, then it is
// renamed over the file and `db` reopened under `newKey`. The rename happens while `db` holds
// SQLite's exclusive lock on the old file and no journal of it is left, so no connection can be
// midway through a write of the file that is replaced. A crash at any moment leaves a file
// that opens with one of the two keys. No other connection may have the file open (the caller
// holds the user's open lock exclusively). On failure `db` stays as it was when possible.
Status RekeyDatabase(std::unique_ptr<Database>& db, const QByteArray& newKey,
                     const std::function<Status(Database&)>& adjust = {});

}  // namespace velora::db
