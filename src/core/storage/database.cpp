/*
 * Wraps an SQLCipher-keyed SQLite connection: Database::open checks the key and the file shape and
 * names why a file failed to open. Each statement runs through prepare, which takes exactly one
 * statement and binds its parameters. mayRun then refuses writes once the file is known to be
 * damaged, and noted records whether a failure was a lock wait and marks the file damaged on
 * corruption. Stored dates are text in one fixed form and are parsed back through a cached local
 * zone. Backup, export, compaction and re-keying build a checked copy beside the file and rename
 * it over the target only after it passes.
 */
#include "storage/database.h"

#include <utility>

#include "common/filesafety.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <optional>

namespace velora::db {

namespace {

Q_LOGGING_CATEGORY(lcStorage, "velora.storage")

// How long a statement waits for another connection's lock before giving up: long enough for a
// compaction of a large file to finish.
std::atomic<int> busyTimeoutMs{10000};
// Compaction needs the file to itself; a busy writer gets the lock between its statements.
constexpr int kCompactionBusyTimeoutMs = 30000;

QString sqliteMessage(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// The wording the user sees when a file cannot be read as one of our databases.
QString unreadableMessage() { return QStringLiteral("无法打开数据库：密码错误或文件已损坏"); }

// Lets a StmtPtr finalize its statement on every return path, so no early failure leaves a
// prepared statement open on the connection.
struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Maps a QVariant to an SQLite value: invalid or null becomes NULL, integers become 64-bit
// integers, and dates and times become text. Any other type fails rather than being bound in some
// guessed form.
Status bindValue(sqlite3_stmt* stmt, int index, const QVariant& v) {
  int rc = SQLITE_OK;
  if (!v.isValid() || v.isNull()) {
    rc = sqlite3_bind_null(stmt, index);
  } else {
    switch (v.metaType().id()) {
      case QMetaType::Bool:
        rc = sqlite3_bind_int(stmt, index, v.toBool() ? 1 : 0);
        break;
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Short:
      case QMetaType::UShort:
      case QMetaType::Long:
      case QMetaType::LongLong:
      case QMetaType::Char:
      case QMetaType::SChar:
      case QMetaType::UChar:
        rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
        break;
      case QMetaType::ULong:
      // SQLite integers are signed 64-bit. An unsigned value above that range, e.g. 2^63, is
      // refused instead of wrapping to a negative number.
      case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
          return Status::fail(QStringLiteral("参数超出整数范围"));
        rc = sqlite3_bind_int64(stmt, index, qint64(u));
        break;
      }
      case QMetaType::Double:
      case QMetaType::Float:
        rc = sqlite3_bind_double(stmt, index, v.toDouble());
        break;
      case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because b goes out
        // of scope at the break.
        rc = sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
      }
      case QMetaType::QDateTime: {
        // Dates are written in the same "yyyy-MM-dd HH:mm:ss" form readStoredForm expects, so
        // reading them back takes the fast path. An invalid date is stored as NULL.
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) {
          rc = sqlite3_bind_null(stmt, index);
        } else {
          const QByteArray t = formatDateTime(dt).toUtf8();
          rc = sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        break;
      }
      case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid()) {
          rc = sqlite3_bind_null(stmt, index);
        } else {
          const QByteArray t = formatDate(d).toUtf8();
          rc = sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
        break;
      }
      case QMetaType::QTime: {
        const QByteArray t = v.toTime().toString(QStringLiteral("HH:mm:ss")).toUtf8();
        rc = sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
      }
      case QMetaType::QString:
      case QMetaType::QChar: {
        const QByteArray t = v.toString().toUtf8();
        rc = sqlite3_bind_text(stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
      }
      default:
        return Status::fail(QStringLiteral("不支持的参数类型：") + QString::fromLatin1(v.metaType().name()));
    }
  }
  if (rc != SQLITE_OK) return Status::fail(QStringLiteral("参数绑定失败（%1）").arg(rc));
  return Status::ok();
}

// Builds a Row value from the column's stored type, not the declared one. An integer comes back as
// qint64 even when it was bound from a bool, so true reads as 1.
QVariant columnValue(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return QVariant(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt, i)));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, i));
      const int n = sqlite3_column_bytes(stmt, i);
      // An empty blob gives a non-null empty QByteArray, which keeps it apart from NULL, which
      // gives an invalid QVariant.
      return QVariant(n > 0 ? QByteArray(p, n) : QByteArray(""));
    }
    default:
      return QVariant();
  }
}

// Binds a whole parameter row; the statement must take exactly that many.
Status bindAll(sqlite3_stmt* stmt, const Params& params) {
  // The counts must match both ways. "a=? AND b=?" with one value fails, and so does an extra
  // value that no placeholder uses.
  const int expected = sqlite3_bind_parameter_count(stmt);
  if (expected != params.size())
    return Status::fail(QStringLiteral("SQL 错误：需要 %1 个参数，提供了 %2 个").arg(expected).arg(params.size()));
  for (int i = 0; i < params.size(); ++i) {
    if (Status st = bindValue(stmt, i + 1, params.at(i)); !st) return st;
  }
  return Status::ok();
}

// Prepares exactly one statement and binds its parameters.
Result<StmtPtr> prepare(sqlite3* db, const QString& sql, const Params& params) {
  using R = Result<StmtPtr>;
  if (!db) return R::fail(QStringLiteral("数据库未打开"));
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  // tail points just past the first statement, and the loop below checks what remains.
  int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &raw, &tail);
  StmtPtr stmt(raw);
  if (rc != SQLITE_OK) return R::fail(QStringLiteral("SQL 错误：") + sqliteMessage(db));
  // The prepare succeeds but gives no statement when the text is blank or only comments.
  if (!stmt) return R::fail(QStringLiteral("SQL 错误：空语句"));
  // Whatever follows must be blank or comments: a second statement would be silently ignored.
  const char* end = text.constData() + text.size();
  // Each remaining piece is prepared only to see whether it is a statement. Comments and spaces
  // prepare to nothing and advance next. When next no longer moves, nothing is left to read, and
  // the loop stops instead of spinning.
  while (tail && tail < end) {
    sqlite3_stmt* extra = nullptr;
    const char* next = nullptr;
    rc = sqlite3_prepare_v2(db, tail, int(end - tail), &extra, &next);
    if (extra) {
      sqlite3_finalize(extra);
      return R::fail(QStringLiteral("SQL 错误：一次只能执行一条语句"));
    }
    if (rc != SQLITE_OK) return R::fail(QStringLiteral("SQL 错误：") + sqliteMessage(db));
    if (next == tail) break;
    tail = next;
  }
  if (Status st = bindAll(stmt.get(), params); !st) return R::fail(st.error());
  return R::ok(std::move(stmt));
}

// One shared list of names serves every Row of a statement, so a many-row query does not copy the
// names per row.
std::shared_ptr<const QStringList> columnNamesOf(sqlite3_stmt* stmt) {
  QStringList names;
  const int n = sqlite3_column_count(stmt);
  names.reserve(n);
  for (int i = 0; i < n; ++i) names << QString::fromUtf8(sqlite3_column_name(stmt, i));
  return std::make_shared<const QStringList>(std::move(names));
}

Status stepError(sqlite3* db) {
  const QString msg = sqliteMessage(db);
  qCDebug(lcStorage) << "statement failed:" << msg;
  return Status::fail(QStringLiteral("SQL 错误：") + msg);
}

// Runs a fixed statement with no parameters and no rows of interest.
Status run(sqlite3* db, const char* sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc == SQLITE_OK) return Status::ok();
  const QString msg = err ? QString::fromUtf8(err) : QStringLiteral("错误 %1").arg(rc);
  sqlite3_free(err);
  return Status::fail(QStringLiteral("SQL 错误：") + msg);
}

// Copies a file into a new owner-only file, synced to disk before it is renamed anywhere.
Status copyBytes(const QString& source, const QString& target) {
  // Opened with O_CLOEXEC so the descriptors are not inherited by a child process started
  // meanwhile.
  const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Status::fail(QStringLiteral("无法读取文件：") + QDir::toNativeSeparators(source));
  // O_EXCL fails when the target exists, so callers remove a stale temporary first. Mode 0600
  // gives owner-only access from creation on.
  const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return Status::fail(QStringLiteral("无法创建文件：") + QDir::toNativeSeparators(target));
  }
  bool ok = true;
  // In the kernel where the file system allows it; by reading and writing otherwise.
  bool copied = false;
  for (;;) {
    // Asks for up to 1 GiB per call and loops until a call returns 0 at end of file. Each positive
    // return means the kernel copied that many bytes.
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
    if (n > 0) {
      copied = true;
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    ok = copied ? false : true;  // refused at once: fall back below; failed midway: give up
    break;
  }
  // The 1 MiB buffer is only allocated for the read/write fallback. After an in-kernel copy it
  // stays empty.
  QByteArray buffer(copied ? 0 : 1 << 20, Qt::Uninitialized);
  for (; ok && !copied;) {
    const ssize_t n = ::read(in, buffer.data(), size_t(buffer.size()));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // write may take fewer bytes than asked, so the rest of the chunk is retried from `done`. A
    // zero or failed write other than an interruption ends the copy.
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer.constData() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  // The data is synced before the file is renamed into place, so a crash cannot leave a renamed
  // but empty or partial copy.
  ok = ok && ::fsync(out) == 0;
  // close is checked too, since a write error can first show there, and the descriptor is closed
  // even when ok is already false.
  ok = (::close(out) == 0) && ok;
  ::close(in);
  if (!ok) return Status::fail(QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(target));
  return Status::ok();
}

// SQLite keeps a rollback journal named by adding "-journal" to the path. A journal left beside a
// temporary file would be applied to the next file given that name.
void removeWithJournal(const QString& path) {
  QFile::remove(path);
  QFile::remove(path + QStringLiteral("-journal"));
}

// Replaces `target` by `source` in one step (same folder, so the rename is atomic).
Status replaceFile(const QString& source, const QString& target) {
  // On POSIX, rename replaces an existing target in one step, so readers see either the old file
  // or the new one.
  if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0)
    return Status::fail(QStringLiteral("无法写入文件：") + QDir::toNativeSeparators(target));
  return Status::ok();
}

}  // namespace

// The timeout is global and atomic: each connection takes it when it opens, and connections
// already open keep their own.
int BusyTimeoutMs() { return busyTimeoutMs.load(); }
// Negative values become 0, which sets no wait at all.
void SetBusyTimeoutMs(int ms) { busyTimeoutMs.store(ms > 0 ? ms : 0); }

// ---------------------------------------------------------------------------------------------
// Row

QVariant Row::value(const QString& column) const {
  // Looks the name up without regard to case. The first match wins, and a missing column gives an
  // invalid QVariant.
  if (!columns_) return {};
  for (int i = 0; i < columns_->size() && i < values_.size(); ++i) {
    if (columns_->at(i).compare(column, Qt::CaseInsensitive) == 0) return values_.at(i);
  }
  return {};
}

bool Row::has(const QString& column) const {
  return columns_ && columns_->contains(column, Qt::CaseInsensitive);
}

const QStringList& Row::columns() const {
  // A static empty list lets a Row built without columns still return a reference.
  static const QStringList empty;
  return columns_ ? *columns_ : empty;
}

// ---------------------------------------------------------------------------------------------
// Dates and names

QString formatDateTime(const QDateTime& value) {
  return value.isValid() ? value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString formatDate(const QDate& value) {
  return value.isValid() ? value.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

namespace {

// Two digits (or four) at s[from…]; −1 when one is no digit.
template <typename Char>
int digits(const Char* s, int from, int count) {
  // The subtraction is unsigned, so a character below '0' wraps to a huge value. The one test d >
  // 9 rejects non-digits on both sides, and the result is -1.
  int n = 0;
  for (int i = from; i < from + count; ++i) {
    const unsigned d = unsigned(s[i]) - unsigned('0');
    if (d > 9) return -1;
    n = n * 10 + int(d);
  }
  return n;
}

// "yyyy-MM-dd HH:mm:ss", the form every Date/Time column is written in; nullopt for anything else.
template <typename Char>
std::optional<QDateTime> readStoredForm(const Char* s, qsizetype n) {
  // Anything but 19 characters with separators at 4, 7, 10, 13 and 16 is left to the regular
  // expression. A 20-character text with a fraction goes that way.
  if (n != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
  const QDate d(digits(s, 0, 4), digits(s, 5, 2), digits(s, 8, 2));
  const QTime t(digits(s, 11, 2), digits(s, 14, 2), digits(s, 17, 2));
  // A well-shaped text with an impossible field, e.g. month 13, gives an invalid QDateTime rather
  // than nullopt, so it is not tried again with the regular expression.
  if (!d.isValid() || !t.isValid()) return QDateTime();
  return localDateTime(d, t);
}

}  // namespace

// A QDateTime in local time asks the C library for the offset, and with TZ unset glibc checks
// /etc/localtime again on every call; the zone read once converts in memory, to the same instant.
QDateTime localDateTime(const QDate& date, const QTime& time) {
  // The zone is read once per process. An invalid system zone falls back to Qt's plain local-time
  // construction.
  static const QTimeZone zone = QTimeZone::systemTimeZone();
  if (!zone.isValid()) return QDateTime(date, time);
  if (!date.isValid() || !time.isValid()) return QDateTime(date, time, zone);
  // Stored times repeat (a day, a quarter hour): a copy shares one value and skips the conversion.
  thread_local QHash<qint64, QDateTime> seen;
  // Milliseconds counted from Julian day zero, unique for each date and time down to the
  // millisecond.
  const qint64 key = date.toJulianDay() * 86400000 + time.msecsSinceStartOfDay();
  auto it = seen.constFind(key);
  if (it != seen.constEnd()) return *it;
  // The cache is per thread, so it needs no lock. It is emptied at 65536 entries to bound its
  // memory, and later lookups just rebuild it.
  if (seen.size() >= 65536) seen.clear();
  return *seen.insert(key, QDateTime(date, time, zone));
}

// Tries the stored form on the raw UTF-8 bytes first, so the common case builds no QString.
QDateTime parseDateTime(const char* utf8, qsizetype size) {
  if (auto stored = readStoredForm(utf8, size)) return *stored;
  return parseDateTime(QString::fromUtf8(utf8, size));
}

QDateTime parseDateTime(const QString& text) {
  if (auto stored = readStoredForm(text.utf16(), text.size())) return *stored;
  // Accepts '-', '/' or '.' between 4-digit year, 1–2 digit month and day, and an optional
  // hour:minute, joined by spaces or 'T', with optional seconds and a fraction that is dropped. A
  // date alone gives midnight.
  static const QRegularExpression re(QStringLiteral(
      R"(^\s*(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:(?:\s+|T)(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?(?:\.\d+)?)?\s*$)"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return {};
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return {};
  QTime time(0, 0);
  if (m.hasCaptured(4)) {
    time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
    if (!time.isValid()) return {};
  }
  return localDateTime(date, time);
}

// Doubles embedded quotes and wraps the name, so a"b becomes "a""b". It is used where an
// identifier cannot be a bound parameter.
QString quoteIdentifier(const QString& name) {
  QString quoted = name;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

// ---------------------------------------------------------------------------------------------
// Database

namespace {

// What a file that did not open with a key is, as far as can be told without the key.
OpenFailure classifyFile(const QString& path) {
  // Only called after SQLite reported "not a database". It tells a file that cannot be ours apart
  // from one that likely needs another key.
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return OpenFailure::Unreadable;
  const qint64 size = f.size();
  // Every page size SQLite knows is a multiple of 512, and a database has at least one page.
  if (size < 512 || size % 512 != 0) return OpenFailure::Damaged;
  // An unencrypted SQLite file is not one of ours.
  if (f.read(16) == QByteArray("SQLite format 3\0", 16)) return OpenFailure::Damaged;
  return OpenFailure::WrongKey;
}

// The wrong-key text names no path. Other and None fall through to the generic prefix followed by
// SQLite's detail.
QString failureMessage(OpenFailure why, const QString& path, const QString& detail) {
  const QString shown = QDir::toNativeSeparators(path);
  switch (why) {
    case OpenFailure::Missing: return QStringLiteral("无法打开数据库：文件不存在：") + shown;
    case OpenFailure::NotAFile: return QStringLiteral("无法打开数据库：不是文件：") + shown;
    case OpenFailure::Unreadable: return QStringLiteral("无法打开数据库：文件无法读取：") + shown;
    case OpenFailure::Damaged: return QStringLiteral("无法打开数据库：文件已损坏：") + shown;
    case OpenFailure::WrongKey: return unreadableMessage();
    case OpenFailure::Busy: return QString::fromUtf16(kDatabaseBusy);
    case OpenFailure::None:
    case OpenFailure::Other: break;
  }
  return QStringLiteral("无法打开数据库：") + detail;
}

}  // namespace

Result<std::unique_ptr<Database>> Database::open(const QString& path, const QByteArray& key, Mode mode,
                                                 OpenFailure* why) {
  using R = Result<std::unique_ptr<Database>>;
  OpenFailure ignored = OpenFailure::None;
  // Binding a reference to either the caller's slot or a local lets every failure path set it
  // without checking for null.
  OpenFailure& failure = why ? *why : ignored;
  failure = OpenFailure::None;
  auto fail = [&](OpenFailure kind, const QString& detail = {}) {
    failure = kind;
    return R::fail(failureMessage(kind, path, detail));
  };

  const QFileInfo fi(path);
  bool fresh = false;
  if (fi.exists()) {
    if (!fi.isFile()) return fail(OpenFailure::NotAFile);
    if (!fi.isReadable()) return fail(OpenFailure::Unreadable);
    // An empty file is no database of ours; SQLite would take it for a new one.
    if (fi.size() == 0) {
      // SQLite would treat an empty file as a new database. OpenExisting refuses it as damaged,
      // and other modes write a fresh keyed header below.
      if (mode == Mode::OpenExisting) return fail(OpenFailure::Damaged);
      fresh = true;
    }
  } else {
    if (mode == Mode::OpenExisting) return fail(OpenFailure::Missing);
    // Created owner-only before SQLite sees it; SQLite gives its journals the same mode.
    if (Status st = CreateOwnerOnlyFile(path); !st) return fail(OpenFailure::Other, st.error());
    fresh = true;
  }

  // No SQLITE_OPEN_CREATE: the file is created owner-only above. NOMUTEX leaves the connection
  // without SQLite's own serialization, so it must not be used by two threads at once.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
  // The wrapper is built before rc is checked, because SQLite usually hands back a handle even on
  // failure, and the wrapper's destructor closes it.
  std::unique_ptr<Database> db(new Database(raw, path, key));
  // A null handle after failure only happens when SQLite could not allocate one.
  if (rc != SQLITE_OK) return fail(OpenFailure::Other, raw ? sqliteMessage(raw) : QStringLiteral("内存不足"));
  sqlite3_extended_result_codes(raw, 1);
  // The key must be set before any page is read. Otherwise the first read would try the file
  // without it.
  if (!key.isEmpty() && sqlite3_key_v2(raw, "main", key.constData(), int(key.size())) != SQLITE_OK)
    return fail(OpenFailure::Other, QStringLiteral("无法设置密码"));
  sqlite3_busy_timeout(raw, BusyTimeoutMs());
  auto busy = [&] {
    // Extended codes are on, so the low byte is masked off to get the primary code, e.g.
    // SQLITE_BUSY_SNAPSHOT becomes SQLITE_BUSY.
    const int primary = sqlite3_errcode(raw) & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
  };

  // The key is only checked when the first page is read.
  const int check = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (check != SQLITE_OK) {
    const int primary = check & 0xff;
    // Held by another connection past the busy timeout: busy, not damaged.
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return fail(OpenFailure::Busy);
    if (primary == SQLITE_NOTADB) return fail(classifyFile(path));
    // The first page decrypted, so the key is right and the rest of the file is at fault.
    if (primary == SQLITE_CORRUPT) return fail(OpenFailure::Damaged);
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_PERM)
      return fail(OpenFailure::Unreadable);
    return fail(OpenFailure::Other, sqliteMessage(raw));
  }
  if (fresh) {
    // Write the header now, so the file on disk is a keyed database even before its first table.
    if (Status st = run(raw, "PRAGMA user_version = 0"); !st) return fail(OpenFailure::Other, st.error());
  } else {
    // A file cut short still opens: its header counts more pages than the file holds.
    auto count = [&](const char* sql) -> qint64 {
      sqlite3_stmt* st = nullptr;
      qint64 v = -1;
      if (sqlite3_prepare_v2(raw, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
      return v;
    };
    const qint64 pages = count("PRAGMA page_count");
    if (pages < 0 && busy()) return fail(OpenFailure::Busy);
    const qint64 pageSize = count("PRAGMA page_size");
    if (pageSize <= 0 && busy()) return fail(OpenFailure::Busy);
    if (pages < 0 || pageSize <= 0) return fail(OpenFailure::Damaged);
    // A header claiming 10 pages of 4096 bytes (40960) in a 32768-byte file means the file was cut
    // short: Damaged.
    if (pages * pageSize > QFileInfo(path).size()) return fail(OpenFailure::Damaged);
  }
  return R::ok(std::move(db));
}

Database::~Database() { close(); }

void Database::close() {
  // close_v2 defers the real close while statements remain unfinalized, instead of failing.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  // Depth is reset because any open transaction ends with the connection.
  transactionDepth_ = 0;
}

// Moves the handle and transaction depth out of `other`, which is left closed. Path and key are
// copied, and a damaged mark carries over.
void Database::takeConnection(Database& other) {
  if (&other == this) return;
  close();
  db_ = std::exchange(other.db_, nullptr);
  path_ = other.path_;
  key_ = other.key_;
  transactionDepth_ = std::exchange(other.transactionDepth_, 0);
  // Whatever the borrowed connection found out about the file is ours to know.
  if (other.damaged_) markDamaged();
}

// Fires the listener only once, on the first transition. Later marks do nothing.
void Database::markDamaged() const {
  if (damaged_) return;
  damaged_ = true;
  qCWarning(lcStorage) << "database found damaged; no more writes:" << path_;
  if (damageListener_) damageListener_();
}

// Only failures are inspected. The last-failure busy flag is overwritten each time, and a corrupt
// or not-a-database code marks the file damaged for every later write.
Status Database::noted(Status st) const {
  if (st || !db_) return st;
  const int primary = sqlite3_errcode(db_) & 0xff;
  lastFailureBusy_ = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) markDamaged();
  return st;
}

// Once damaged, read-only statements still run, so data can still be read and exported.
Status Database::mayRun(sqlite3_stmt* stmt) const {
  if (damaged_ && !sqlite3_stmt_readonly(stmt)) return Status::fail(QString::fromUtf16(kDatabaseDamagedNoWrites));
  return Status::ok();
}

std::unique_ptr<Database> Database::takeFrom(Database& other) {
  std::unique_ptr<Database> out(new Database(nullptr, QString(), QByteArray()));
  out->takeConnection(other);
  return out;
}

// Any rows the statement yields are stepped through and discarded.
Status Database::exec(const QString& sql, const Params& params) {
  auto stmt = prepare(db_, sql, params);
  if (!stmt) return noted(Status::fail(stmt.error()));
  if (Status st = mayRun(stmt->get()); !st) return st;
  int rc;
  while ((rc = sqlite3_step(stmt->get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return noted(stepError(db_));
  return Status::ok();
}

// Prepares once and binds the first row during prepare. Each later row resets the statement and
// rebinds it, so all rows must have the same count. A failure midway leaves earlier rows applied
// unless the caller runs this inside transaction().
Status Database::execEach(const QString& sql, const QList<Params>& rows) {
  if (rows.isEmpty()) return Status::ok();
  auto stmt = prepare(db_, sql, rows.first());
  if (!stmt) return noted(Status::fail(stmt.error()));
  if (Status st = mayRun(stmt->get()); !st) return st;
  sqlite3_stmt* s = stmt->get();
  for (qsizetype r = 0; r < rows.size(); ++r) {
    if (r > 0) {
      sqlite3_reset(s);
      if (Status st = bindAll(s, rows.at(r)); !st) return st;
    }
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return noted(stepError(db_));
  }
  return Status::ok();
}

// Runs several statements in one call, which prepare refuses. Since no per-statement read-only
// test is possible here, a damaged file refuses the whole script.
Status Database::execScript(const QString& sql) {
  if (damaged_) return Status::fail(QString::fromUtf16(kDatabaseDamagedNoWrites));
  const QByteArray text = sql.toUtf8();
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, text.constData(), nullptr, nullptr, &err);
  if (rc == SQLITE_OK) return Status::ok();
  const QString msg = err ? QString::fromUtf8(err) : sqliteMessage(db_);
  sqlite3_free(err);
  return noted(Status::fail(QStringLiteral("SQL 错误：") + msg));
}

// Collects every row through forEach.
Result<Rows> Database::query(const QString& sql, const Params& params) {
  Rows out;
  std::shared_ptr<const QStringList> names;
  const Status st = forEach(sql, params, [&](const Row& row) {
    out.rows.append(row);
    return true;
  });
  if (!st) return Result<Rows>::fail(st.error());
  // Column names also when there are no rows.
  if (!out.rows.isEmpty()) {
    out.columns = out.rows.first().columns();
  } else if (auto stmt = prepare(db_, sql, params)) {
    out.columns = *columnNamesOf(stmt->get());
  }
  return Result<Rows>::ok(std::move(out));
}

// Each row gets its own values but shares the column names. onRow returning false stops early and
// still counts as success.
Status Database::forEach(const QString& sql, const Params& params, const std::function<bool(const Row&)>& onRow) {
  auto stmt = prepare(db_, sql, params);
  if (!stmt) return noted(Status::fail(stmt.error()));
  if (Status st = mayRun(stmt->get()); !st) return st;
  sqlite3_stmt* s = stmt->get();
  const auto names = columnNamesOf(s);
  const int n = int(names->size());
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    QVariantList values;
    values.reserve(n);
    for (int i = 0; i < n; ++i) values << columnValue(s, i);
    if (!onRow(Row(names, std::move(values)))) return Status::ok();
  }
  if (rc != SQLITE_DONE) return noted(stepError(db_));
  return Status::ok();
}

// One RowView over the statement serves every row, and no values are copied. It reads the current
// row only, so it must not be kept past the callback.
Status Database::scan(const QString& sql, const Params& params, const std::function<bool(const RowView&)>& onRow) {
  auto stmt = prepare(db_, sql, params);
  if (!stmt) return noted(Status::fail(stmt.error()));
  if (Status st = mayRun(stmt->get()); !st) return st;
  sqlite3_stmt* s = stmt->get();
  const RowView row(s);
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (!onRow(row)) return Status::ok();
  }
  if (rc != SQLITE_DONE) return noted(stepError(db_));
  return Status::ok();
}

int RowView::size() const { return sqlite3_column_count(stmt_); }

bool RowView::isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

qint64 RowView::integer(int i) const { return sqlite3_column_int64(stmt_, i); }

double RowView::real(int i) const { return sqlite3_column_double(stmt_, i); }

QString RowView::text(int i) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  // A NULL column gives a null QString.
  return p ? QString::fromUtf8(p, sqlite3_column_bytes(stmt_, i)) : QString();
}

QByteArray RowView::blob(int i) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
  return p ? QByteArray(p, sqlite3_column_bytes(stmt_, i)) : QByteArray();
}

// The view points into SQLite's memory, which is only valid until the next step or a type
// conversion of that column.
QByteArrayView RowView::bytes(int i) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
  return p ? QByteArrayView(p, sqlite3_column_bytes(stmt_, i)) : QByteArrayView();
}

// Stored text goes through the fast parseDateTime path. NULL gives an invalid QDateTime.
QDateTime RowView::dateTime(int i) const {
  if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return {};
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  return p ? parseDateTime(p, sqlite3_column_bytes(stmt_, i)) : QDateTime();
}

QVariant RowView::value(int i) const { return columnValue(stmt_, i); }

// Reads the first column of the first row and stops there. No rows gives success with an invalid
// QVariant.
Result<QVariant> Database::scalar(const QString& sql, const Params& params) {
  QVariant value;
  const Status st = forEach(sql, params, [&](const Row& row) {
    if (row.size() > 0) value = row.at(0);
    return false;
  });
  if (!st) return Result<QVariant>::fail(st.error());
  return Result<QVariant>::ok(value);
}

qint64 Database::lastInsertId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }

int Database::changes() const { return db_ ? sqlite3_changes(db_) : 0; }

// SQLite leaves autocommit mode exactly while a transaction is open.
bool Database::inTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

// With secure_delete on, freed pages are zeroed. It is switched off for the body and back on
// afterwards, and a failure to restore it is ignored so the body's own status is returned.
Status Database::withFreedPagesReused(const std::function<Status()>& body) {
  auto was = scalar(QStringLiteral("PRAGMA secure_delete"));
  if (!was) return Status::fail(was.error());
  const bool zeroing = was->toLongLong() != 0;
  if (zeroing) {
    if (Status st = exec(QStringLiteral("PRAGMA secure_delete=0")); !st) return st;
  }
  const Status st = body();
  if (zeroing) (void)exec(QStringLiteral("PRAGMA secure_delete=1"));
  return st;
}

// The outer call uses BEGIN IMMEDIATE, which takes the write lock at once, so lock waits show up
// before body runs. Nested calls use savepoints named by depth: the first nested level is
// velora_sp1.
Status Database::transaction(const std::function<Status()>& body) {
  if (!db_) return Status::fail(QStringLiteral("数据库未打开"));
  const bool outer = !inTransaction();
  const QByteArray savepoint = "velora_sp" + QByteArray::number(transactionDepth_);
  if (outer) {
    if (damaged_) return Status::fail(QString::fromUtf16(kDatabaseDamagedNoWrites));
    if (Status st = run(db_, "BEGIN IMMEDIATE"); !st) return noted(st);
  } else {
    if (Status st = run(db_, QByteArray("SAVEPOINT " + savepoint).constData()); !st) return st;
  }
  auto undo = [&] {
    if (outer) {
      // The outer rollback is skipped when the engine already ended the transaction itself.
      if (inTransaction()) (void)run(db_, "ROLLBACK");
    } else {
      // The savepoint may be gone when the engine already rolled the whole transaction back.
      (void)run(db_, QByteArray("ROLLBACK TO " + savepoint).constData());
      (void)run(db_, QByteArray("RELEASE " + savepoint).constData());
    }
  };

  ++transactionDepth_;
  Status result = Status::ok();
  // An exception from body also undoes the work and restores the depth before it is rethrown.
  try {
    result = body();
  } catch (...) {
    --transactionDepth_;
    undo();
    throw;
  }
  --transactionDepth_;

  if (!result) {
    undo();
    return result;
  }
  if (outer) {
    // A failed COMMIT leaves the transaction open, so it is rolled back and the connection is free
    // again.
    if (Status st = noted(run(db_, "COMMIT")); !st) {
      undo();
      return st;
    }
  } else if (Status st = run(db_, QByteArray("RELEASE " + savepoint).constData()); !st) {
    undo();
    return st;
  }
  return Status::ok();
}

namespace {

// The text of `column` of every row; a statement that stops on an error is a failure.
Result<QStringList> readNames(sqlite3* db, const QString& sql, const Params& params, int column) {
  using R = Result<QStringList>;
  auto stmt = prepare(db, sql, params);
  if (!stmt) return R::fail(stmt.error());
  QStringList names;
  int rc;
  while ((rc = sqlite3_step(stmt->get())) == SQLITE_ROW) names << columnValue(stmt->get(), column).toString();
  if (rc != SQLITE_DONE) return R::fail(stepError(db).error());
  return R::ok(std::move(names));
}

}  // namespace

// Internal sqlite_ tables are left out, and the rest come in sqlite_master row order.
Result<QStringList> Database::tableNames() const {
  auto names = readNames(db_,
                   QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' "
                                  "AND substr(name,1,7)<>'sqlite_' ORDER BY rowid"),
                   {}, 0);
  if (!names) (void)noted(Status::fail(names.error()));
  return names;
}

Result<QStringList> Database::columnNames(const QString& table) const {
  auto found = readNames(db_,
                         QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND lower(name)=lower(?) "
                                        "AND substr(name,1,7)<>'sqlite_'"),
                         {table}, 0);
  if (!found) {
    (void)noted(Status::fail(found.error()));
    return found;
  }
  if (found->isEmpty()) return Result<QStringList>::ok({});
  auto names = readNames(db_, QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table) + u')', {}, 1);
  if (!names) (void)noted(Status::fail(names.error()));
  return names;
}

bool Database::hasTable(const QString& table) const {
  auto stmt = prepare(db_, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND lower(name)=lower(?) "
                                     "AND substr(name,1,7)<>'sqlite_'"),
                      {table});
  return stmt && sqlite3_step(stmt->get()) == SQLITE_ROW;
}

bool Database::hasColumn(const QString& table, const QString& column) const {
  const auto names = columnNames(table);
  return names && names->contains(column, Qt::CaseInsensitive);
}

// Copies schema and data into a new file under another key by attaching it and running
// sqlcipher_export in one read transaction. DETACH runs whatever happened, and the first error
// wins over a detach error.
Status Database::exportTo(const QString& path, const QByteArray& key) const {
  if (!db_) return Status::fail(QStringLiteral("数据库未打开"));
  if (inTransaction()) return Status::fail(QStringLiteral("无法在未完成的事务中复制数据库"));
  // ATTACH opens with this connection's flags, which do not allow creating a file.
  if (Status st = CreateOwnerOnlyFile(path); !st) return st;
  auto attach = prepare(db_, QStringLiteral("ATTACH DATABASE ? AS velora_copy KEY ?"), {path, key});
  if (!attach) return Status::fail(attach.error());
  if (sqlite3_step(attach->get()) != SQLITE_DONE) return stepError(db_);
  attach->reset();
  // One read transaction, so the copy is one consistent state even with other writers about.
  Status st = run(db_, "BEGIN");
  if (st) {
    st = noted(run(db_, "SELECT sqlcipher_export('velora_copy')"));
    if (st) {
      st = run(db_, "COMMIT");
    }
    if (!st && inTransaction()) (void)run(db_, "ROLLBACK");
  }
  const Status detached = run(db_, "DETACH DATABASE velora_copy");
  if (!st) return st;
  return detached;
}

Status Database::backupTo(const QString& targetPath, const QByteArray& key) const {
  if (!db_) return Status::fail(QStringLiteral("数据库未打开"));
  if (inTransaction()) return Status::fail(QStringLiteral("无法在未完成的事务中备份数据库"));
  const QFileInfo target(targetPath);
  // Both paths are resolved canonically, so a symlink or a relative path to the database itself is
  // also refused.
  if (target.exists() && target.canonicalFilePath() == QFileInfo(path_).canonicalFilePath())
    return Status::fail(QStringLiteral("备份文件不能是数据库本身"));
  if (!QDir().mkpath(target.absolutePath())) return Status::fail(QStringLiteral("无法创建备份文件夹"));

  // The temporary file sits in the target's folder so the final rename is atomic.
  const QString temp = TempSiblingPath(targetPath, QStringLiteral("backup"));
  removeWithJournal(temp);
  Status st = Status::fail(QString());
  bool byteCopy = false;
  if (key == key_) {
    // Same key: the file's own bytes, copied while a read transaction holds SQLite's shared lock,
    // so no writer can change it meanwhile (a page-by-page backup would decrypt and re-encrypt
    // every page, twenty times slower on a large file).
    st = run(db_, "BEGIN");
    if (st) {
      // BEGIN alone takes no lock, and this first read acquires the shared lock that keeps writers
      // out during the byte copy.
      st = run(db_, "SELECT count(*) FROM sqlite_master");
      if (st) st = copyBytes(path_, temp);
      (void)run(db_, "COMMIT");
    }
    byteCopy = bool(st);
    if (!st) {
      qCDebug(lcStorage) << "file copy failed, falling back to export:" << st.error();
      removeWithJournal(temp);
    }
  }
  if (!st) {
    // Another key (or the page copy was refused): export row by row into a fresh file.
    st = exportTo(temp, key);
  }
  if (st) {
    // The copy must open with the key it was made for and pass the check before it replaces
    // anything: a copy of a damaged file is no backup, and the backups already there stay.
    auto check = Database::open(temp, key, Mode::OpenExisting);
    QString verdict;
    if (!check) {
      verdict = check.error();
    } else {
      auto rows = (*check)->query(QStringLiteral("PRAGMA quick_check"));
      if (!rows) verdict = rows.error();
      else if (rows->isEmpty() || rows->first().at(0).toString() != QLatin1String("ok"))
        verdict = rows->isEmpty() ? QStringLiteral("没有结果") : rows->first().at(0).toString();
    }
    if (!verdict.isEmpty()) {
      // The same bytes under the same key: the fault is the database's own.
      if (byteCopy) markDamaged();
      st = Status::fail(QStringLiteral("复制的文件未通过检查（") + verdict +
                        QStringLiteral("），数据库可能已经损坏；没有写入备份，原有的备份保持不变。"));
    }
  }
  if (!st) {
    removeWithJournal(temp);
    return st;
  }
  if (Status moved = replaceFile(temp, targetPath); !moved) {
    removeWithJournal(temp);
    return moved;
  }
  return Status::ok();
}

// ---------------------------------------------------------------------------------------------
// RunQuery

bool RunQuery(Query& query, const QString& sqlText, const Params& params) {
  try {
    if (query.active) {
      query.rows = Rows();
      query.active = false;
    }
    query.lastError.clear();
    QString verb;
    if (!sqlText.isEmpty()) {
      query.sql = sqlText;
      query.params = params;
      verb = sqlText.trimmed().left(6);
    } else {
      if (!params.isEmpty()) query.params = params;
      const QString trimmed = query.sql.trimmed();
      if (trimmed.isEmpty()) {
        query.lastError = QStringLiteral("没有要执行的语句");
        return false;
      }
      verb = trimmed.left(6);
    }
    if (!query.db) {
      query.lastError = QStringLiteral("数据库未打开");
      return false;
    }
    if (verb.compare(QLatin1String("select"), Qt::CaseInsensitive) == 0) {
      auto rows = query.db->query(query.sql, query.params);
      if (!rows) {
        query.lastError = rows.error();
        return false;
      }
      query.rows = std::move(*rows);
      query.active = true;
      return true;
    }
    const Status st = query.db->exec(query.sql, query.params);
    if (!st) {
      query.lastError = st.error();
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    query.lastError = QString::fromLocal8Bit(e.what());
  } catch (...) {
    query.lastError = QStringLiteral("未知错误");
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Compaction and re-keying

namespace {

// Table names with their row counts, compared as a whole to tell whether a copy holds the same
// data.
struct Census {
  QStringList tables;
  QList<qint64> counts;
  bool operator==(const Census&) const = default;
};

Result<Census> takeCensus(Database& db) {
  Census c;
  auto tables = db.tableNames();
  if (!tables) return Result<Census>::fail(tables.error());
  c.tables = *tables;
  for (const QString& t : c.tables) {
    auto n = db.scalar(QStringLiteral("SELECT count(*) FROM ") + quoteIdentifier(t));
    if (!n) return Result<Census>::fail(n.error());
    c.counts << n->toLongLong();
  }
  return Result<Census>::ok(c);
}

}  // namespace

// Opens its own connection for the job. It is closed when the call returns.
Status CompactDatabase(const QString& dbPath, const QByteArray& key, double minFreeRatio, bool* compacted) {
  if (compacted) *compacted = false;
  auto fail = [&](const QString& message) {
    qCDebug(lcStorage) << "compaction failed:" << message;
    return Status::fail(QStringLiteral("压缩数据库失败：") + message);
  };
  auto opened = Database::open(dbPath, key, Database::Mode::OpenExisting);
  if (!opened) return fail(opened.error());
  return CompactDatabase(**opened, minFreeRatio, compacted);
}

// With minFreeRatio 0.2 and 1000 pages, at least 200 free pages are needed. With 150, it returns
// success and leaves compacted false. A ratio of 0 or below always compacts.
Status CompactDatabase(Database& db, double minFreeRatio, bool* compacted) {
  if (compacted) *compacted = false;
  auto fail = [&](const QString& message) {
    qCDebug(lcStorage) << "compaction failed:" << message;
    return Status::fail(QStringLiteral("压缩数据库失败：") + message);
  };
  if (!db.isOpen()) return fail(QStringLiteral("数据库未打开"));
  if (db.isDamaged()) return fail(QString::fromUtf16(kDatabaseDamagedNoWrites));
  if (minFreeRatio > 0) {
    auto pages = db.scalar(QStringLiteral("PRAGMA page_count"));
    auto free = db.scalar(QStringLiteral("PRAGMA freelist_count"));
    if (!pages || !free) return fail(!pages ? pages.error() : free.error());
    if (pages->toLongLong() <= 0 || double(free->toLongLong()) < minFreeRatio * double(pages->toLongLong()))
      return Status::ok();
  }
  // VACUUM rewrites the file under SQLite's exclusive lock and its journal: other connections
  // wait, and a crash rolls back to the file as it was.
  sqlite3_busy_timeout(db.handle(), std::max(kCompactionBusyTimeoutMs, BusyTimeoutMs()));
  // The timeout is raised to at least 30 s for this statement only and restored right after,
  // whatever VACUUM returned.
  const Status st = db.exec(QStringLiteral("VACUUM"));
  sqlite3_busy_timeout(db.handle(), BusyTimeoutMs());
  if (!st) return fail(st.error());
  if (compacted) *compacted = true;
  return Status::ok();
}

// Exports to a temporary file under the new key, runs `adjust` there in a transaction, and checks
// the copy. The census is compared after adjust, so adjust must leave every table's row count as
// it was. The file is then renamed over the old one under an exclusive lock, and the connection
// reopens.
Status RekeyDatabase(std::unique_ptr<Database>& db, const QByteArray& newKey,
                     const std::function<Status(Database&)>& adjust) {
  if (!db) return Status::fail(QStringLiteral("数据库未打开"));
  const QString path = db->path();
  const QString temp = TempSiblingPath(path, QStringLiteral("rekey"));
  auto fail = [&](const QString& message) {
    removeWithJournal(temp);
    qCDebug(lcStorage) << "re-key failed:" << message;
    return Status::fail(QStringLiteral("无法更换数据库密码：") + message);
  };

  if (db->isDamaged()) return fail(QString::fromUtf16(kDatabaseDamagedNoWrites));
  auto before = takeCensus(*db);
  if (!before) return fail(before.error());
  if (Status st = db->exportTo(temp, newKey); !st) return fail(st.error());
  {
    auto copy = Database::open(temp, newKey, Database::Mode::OpenExisting);
    if (!copy) return fail(copy.error());
    if (adjust) {
      if (Status st = (*copy)->transaction([&] { return adjust(**copy); }); !st) return fail(st.error());
    }
    auto check = (*copy)->scalar(QStringLiteral("PRAGMA quick_check"));
    if (!check || check->toString() != QLatin1String("ok")) return fail(QStringLiteral("新文件未通过检查"));
    auto after = takeCensus(**copy);
    if (!after) return fail(after.error());
    if (!(*after == *before)) return fail(QStringLiteral("新文件与原数据不一致"));
  }
  // The old file is replaced only while this connection holds SQLite's exclusive lock on it and
  // no journal of it is there: a journal left beside the new file would be taken for the new
  // file's own and rolled back into it.
  if (Status st = db->noted(run(db->handle(), "BEGIN EXCLUSIVE")); !st)
    return fail(db->lastFailureWasBusy() ? QString::fromUtf16(kDatabaseBusy) : st.error());
  // A journal still present means a writer may be mid-transaction, and it would be rolled into the
  // new file, so the swap is given up as busy.
  if (QFileInfo::exists(path + QStringLiteral("-journal"))) {
    (void)run(db->handle(), "ROLLBACK");
    return fail(QString::fromUtf16(kDatabaseBusy));
  }
  if (Status st = replaceFile(temp, path); !st) {
    (void)run(db->handle(), "ROLLBACK");
    removeWithJournal(temp);
    return Status::fail(QStringLiteral("无法更换数据库密码：") + st.error());
  }
  // Closing rolls back a transaction that wrote nothing, and lets go of the old file's lock.
  db.reset();
  auto reopened = Database::open(path, newKey);
  if (!reopened) return Status::fail(QStringLiteral("无法更换数据库密码：") + reopened.error());
  db = std::move(*reopened);
  return Status::ok();
}

}  // namespace velora::db
