/*
 * Holds what the contact file imports and exports share: decoders, Chinese messages, lower-cased
 * column sets, duplicate keys, date cleanup, bound-parameter insert SQL, an export file wrapper
 * and a contact reader. An import opens its file with openForReading, fetches the table's columns
 * once with columnSet, and then passes each record to insertContact, which adds the fixed tree
 * columns and drops any column the table lacks. An export counts and reads contacts through
 * ContactScan and writes them through ExportFile, whose errors are kept for the caller. Rows whose
 * kzfield2 is not the plain marker are passed through CipherField before use.
 */
#pragma once
// What the parts of the contact files (contactencoding, contactcsv, vcardread, vcardwrite) share;
// no other file includes it.

#include "common/filesafety.h"
#include "contacts/contactfiles.h"
#include "crypto/cipher.h"
#include "storage/database.h"
#include "text/pinyin.h"
#include "text/strings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringConverter>
#include <memory>

namespace velora::contacts {

namespace {

// A kzfield2 equal to this marks a plain row; any other value, empty included, makes readers pass
// that row's fields through CipherField.
const QString kPlainMarker = QStringLiteral("2");
constexpr qint64 kChunkSize = 64 * 1024;
constexpr qint64 kSequentialSample = 1024 * 1024;
// report only calls progress when done is a multiple of this, unless forced: 250 is silent, 300 is
// reported, so a final count that is not a multiple needs force.
constexpr int kProgressStep = 100;

inline QString S(const char16_t* s) { return QString::fromUtf16(s); }

// Auto and Gb18030 both fall to the GB18030 default. ConvertInitialBom keeps a leading byte-order
// mark as U+FEFF instead of dropping it, so it must be skipped before decoding or it lands in the
// first value.
inline std::unique_ptr<QStringDecoder> makeDecoder(TextEncoding e) {
  switch (e) {
    case TextEncoding::Utf8:
      return std::make_unique<QStringDecoder>(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    case TextEncoding::Utf16LE:
      return std::make_unique<QStringDecoder>(QStringConverter::Utf16LE, QStringConverter::Flag::ConvertInitialBom);
    case TextEncoding::Utf16BE:
      return std::make_unique<QStringDecoder>(QStringConverter::Utf16BE, QStringConverter::Flag::ConvertInitialBom);
    default:
      // Qt reaches GB18030 through ICU; it is a superset of GBK and GB2312.
      return std::make_unique<QStringDecoder>("GB18030", QStringConverter::Flag::ConvertInitialBom);
  }
}

// Only turns the path's separators into the platform's native ones for messages; nothing else
// changes.
inline QString lineBreakFree(const QString& path) { return QDir::toNativeSeparators(path); }

inline QString cannotRead(const QString& path, const QString& why) {
  return S(u"无法读取文件“") + lineBreakFree(path) + S(u"”：") + why;
}

inline QString badBytes(int line) {
  return S(u"文件已损坏或不是文本文件：第%1行附近有无法识别的字符。").arg(line);
}

// Lower-case names of a table's columns.
inline Result<QSet<QString>> columnSet(db::Database& db, const QString& table) {
  auto names = db.columnNames(table);
  if (!names) return Result<QSet<QString>>::fail(names.error());
  QSet<QString> out;
  for (const QString& n : *names) out.insert(n.toLower());
  return Result<QSet<QString>>::ok(out);
}

inline QDateTime nowOf(const ImportOptions& o) { return o.clock ? o.clock() : QDateTime::currentDateTime(); }

inline void report(const Progress& progress, int done, int total, bool force = false) {
  if (progress && (force || done % kProgressStep == 0)) progress(done, total);
}

// The key duplicates are told by: trimmed name and mobile number.
inline QString duplicateKey(const QString& name, const QString& mobile) {
  // The 0x1f separator keeps "ab"+"c" and "a"+"bc" apart; a name of " 张三 " with mobile "138" gives
  // "张三", 0x1f, "138".
  return name.trimmed() + QChar(0x1f) + mobile.trimmed();
}

inline Result<QSet<QString>> storedNameMobiles(db::Database& db) {
  QSet<QString> out;
  const Status st = db.scan(QStringLiteral("select uname,umtel,kzfield2 from userinfo where nodetype=2"), {},
                            [&](const db::RowView& r) {
                              // A row is checked on its own, so plain and enciphered contacts can
                              // be mixed and still compare equal after deciphering.
                              const bool enciphered = r.text(2) != kPlainMarker;
                              const QString name = enciphered ? CipherField(r.text(0), QStringLiteral("uname"), true)
                                                              : r.text(0);
                              const QString mobile =
                                  enciphered ? CipherField(r.text(1), QStringLiteral("umtel"), true) : r.text(1);
                              out.insert(duplicateKey(name, mobile));
                              return true;
                            });
  if (!st) return Result<QSet<QString>>::fail(st.error());
  return Result<QSet<QString>>::ok(out);
}

// Date columns of contacts hold "yyyy-MM-dd"; a readable date in another form is brought to it.
inline QString normalisedDate(const QString& value) {
  const QDateTime t = db::parseDateTime(value);
  // A value parseDateTime cannot read is stored unchanged rather than dropped.
  return t.isValid() ? db::formatDate(t.date()) : value;
}

// A lunar date as stored: "yyyy-MM-dd" with a lunar month and day, so day 30 of a month is valid
// text even where no Gregorian date has it. Empty when the text is no such date.
inline QString lunarDateText(const QString& value) {
  // Dashes are optional and only the start is anchored: "2020-5-30" and "20200530" both give
  // "2020-05-30", trailing text is ignored, and "2020-13-01" or day 31 gives empty.
  static const QRegularExpression form(QStringLiteral("^\\s*(\\d{4})-?(\\d{1,2})-?(\\d{1,2})"));
  const QRegularExpressionMatch m = form.match(value);
  if (!m.hasMatch()) return {};
  const int month = m.captured(2).toInt();
  const int day = m.captured(3).toInt();
  if (month < 1 || month > 12 || day < 1 || day > 30) return {};
  return QStringLiteral("%1-%2-%3").arg(m.captured(1)).arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
}

inline Status openForReading(QFile& file, const QString& path) {
  // Checked in this order: not a regular file (missing or a folder), then an open failure with
  // Qt's reason, then zero bytes, so readers never start on an empty file.
  if (!QFileInfo(path).isFile()) return Status::fail(cannotRead(path, S(u"文件不存在。")));
  if (!file.open(QIODevice::ReadOnly)) return Status::fail(cannotRead(path, file.errorString()));
  if (file.size() == 0) return Status::fail(S(u"文件“") + lineBreakFree(path) + S(u"”是空的，没有可导入的记录。"));
  return Status::ok();
}

inline QString placeholders(qsizetype n) {
  QString s;
  // placeholders(3) gives "?,?,?"; zero gives an empty string.
  for (qsizetype i = 0; i < n; ++i) s += i ? QStringLiteral(",?") : QStringLiteral("?");
  return s;
}

inline QString insertSql(const QString& table, const QStringList& columns) {
  QStringList quoted;
  // Column names are quoted as identifiers, and every value goes in through a "?" placeholder.
  for (const QString& c : columns) quoted << db::quoteIdentifier(c);
  return QStringLiteral("insert into %1 (%2) values (%3)")
      .arg(table, quoted.join(u','), placeholders(columns.size()));
}

// Inserts one contact: the fixed columns of an imported contact and its values.
inline Status insertContact(db::Database& db, const QSet<QString>& tableColumns, QMap<QString, QString> values,
                     const QDateTime& now, ImportResult& result) {
  // Terminal escapes and other controls in a name would be stored raw and act on what shows it.
  const QString name = WithoutControlCharacters(values.value(QStringLiteral("uname")));
  // uname is only written back when present, so a row without a name inserts no uname column,
  // though kzfield1 still gets the initials of an empty name.
  if (values.contains(QStringLiteral("uname"))) values[QStringLiteral("uname")] = name;
  for (const char16_t* c : {u"uhsr", u"ujhjnr"})
    if (values.contains(S(c))) values[S(c)] = normalisedDate(values[S(c)]);
  // These columns pair by position with params below; both lists must change together.
  QStringList columns = {QStringLiteral("nodeparentkey"), QStringLiteral("nodelevel"), QStringLiteral("nodeindex"),
                         QStringLiteral("nodetype"),      QStringLiteral("kzfield2"),  QStringLiteral("kzfield1"),
                         QStringLiteral("inserttime"),    QStringLiteral("updatetime"), QStringLiteral("readcount")};
  db::Params params = {0, 1, 0, 2, kPlainMarker, PinyinInitials(name), now, now, 0};
  // udtfmt defaults to "阳历" when the file gives none.
  if (!values.contains(QStringLiteral("udtfmt"))) values.insert(QStringLiteral("udtfmt"), S(u"阳历"));
  // Built once, on the first call, from the fixed columns; values for these are skipped below, so
  // a file cannot override them.
  static const QSet<QString> fixed(columns.begin(), columns.end());
  // QMap walks its keys in sorted order; each added column gets its value in the same step,
  // keeping columns and params paired.
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    if (!tableColumns.contains(it.key()) || fixed.contains(it.key())) continue;
    columns << it.key();
    params << it.value();
  }
  if (Status st = db.exec(insertSql(QStringLiteral("userinfo"), columns), params); !st) return st;
  // The key is recorded only after a successful insert, in insertion order.
  result.keys << db.lastInsertId();
  ++result.imported;
  return Status::ok();
}

// An export target, written whole beside the target and then put in place (see ReplacingFile).
class ExportFile {
 public:
  explicit ExportFile(const QString& path) : file_(path) {}
  bool open() { return keep(file_.open()); }
  QIODevice& device() { return file_.device(); }
  // A failure kept from open or commit wins over the device's write error.
  QString error() const { return error_.isEmpty() ? file_.writeError() : error_; }
  bool commit() { return keep(file_.commit()); }

 private:
  bool keep(const Status& st) {
    if (!st) error_ = st.error();
    return bool(st);
  }
  ReplacingFile file_;
  QString error_;
};

// Reads chosen columns of contacts (nodetype 2, by key), deciphering older rows; columns the table
// lacks read as empty.
class ContactScan {
 public:
  ContactScan(db::Database& db, QStringList columns) : db_(db), wanted_(std::move(columns)) {}

  Status run(const std::optional<QList<qint64>>& keys, const std::function<bool(qint64, const QStringList&)>& onRow) {
    auto have = columnSet(db_, QStringLiteral("userinfo"));
    if (!have) return Status::fail(have.error());
    // keyid and kzfield2 come first, so wanted columns start at select index 2; wanted {uname,
    // foo, umtel} with foo missing gives index {2, -1, 3}.
    QStringList select = {QStringLiteral("keyid"), QStringLiteral("kzfield2")};
    QList<int> index;
    for (const QString& c : wanted_) {
      if (have->contains(c.toLower())) {
        index << int(select.size());
        select << db::quoteIdentifier(c.toLower());
      } else {
        index << -1;
      }
    }
    std::optional<QSet<qint64>> only;
    // The key filter is applied per row while scanning every contact, so rows come in keyid order,
    // not in the order of keys.
    if (keys) only = QSet<qint64>(keys->begin(), keys->end());
    // Reused across rows: the list onRow receives is refilled for the next row and must be copied
    // to be kept.
    QStringList values;
    return db_.scan(QStringLiteral("select %1 from userinfo where nodetype=2 order by keyid").arg(select.join(u',')), {},
                    [&](const db::RowView& r) {
                      const qint64 key = r.integer(0);
                      if (only && !only->contains(key)) return true;
                      const bool enciphered = r.text(1) != kPlainMarker;
                      values.clear();
                      for (qsizetype i = 0; i < wanted_.size(); ++i) {
                        if (index[i] < 0) {
                          values << QString();
                          continue;
                        }
                        const QString v = r.text(index[i]);
                        // CipherField gets the column name as the caller wrote it, not
                        // lower-cased.
                        values << (enciphered ? CipherField(v, wanted_[i], true) : v);
                      }
                      // onRow's return value goes back to scan as its per-row result.
                      return onRow(key, values);
                    });
  }

  Result<int> count(const std::optional<QList<qint64>>& keys) {
    // With keys, the count is the list's size without a query, so a key with no stored contact
    // still counts.
    if (keys) return Result<int>::ok(int(keys->size()));
    auto n = db_.scalar(QStringLiteral("select count(*) from userinfo where nodetype=2"));
    if (!n) return Result<int>::fail(n.error());
    return Result<int>::ok(int(n->toLongLong()));
  }

 private:
  db::Database& db_;
  QStringList wanted_;
};

// An ExportResult with written 0 and no files, carrying only the message.
inline ExportResult failed(const QString& message) {
  ExportResult r;
  r.error = message;
  return r;
}

}  // namespace

}  // namespace velora::contacts
