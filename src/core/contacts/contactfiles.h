#pragma once
// Contact and task files: CSV (RFC 4180, read and written as a stream), vCard 2.1/3.0/4.0 in and
// vCard 2.1/3.0 out, the encoding detection, and the imports and exports the wizards and the
// command line run. An import runs in one transaction: a file that cannot be read leaves the data
// as it was. Every value reaches SQL as a bound parameter; column names come only from the field
// lists, checked against the table's real columns.

#include "accounts/users.h"
#include "common/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;

namespace velora::db {
class Database;
}

namespace velora::contacts {

// --- Texts shown exactly as the program words them ---

inline constexpr char16_t kNoMatchingRecords[] = u"没有找到符合条件的记录！";
inline constexpr char16_t kWrongDateRange[] = u"时间选择错误！";
inline constexpr char16_t kImportFailed[] = u"导入失败!";

// --- Encodings ---

enum class TextEncoding { Auto, Utf8, Utf16LE, Utf16BE, Gb18030 };

// A byte-order mark, else strict UTF-8 over the whole sample (an all-ASCII sample counts as
// UTF-8; a sequence cut at the sample's end does not count against it), else GB18030.
TextEncoding DetectEncoding(const QByteArray& sample);
// The same over a device, read from its current position and put back there. A seekable device is
// scanned whole, a sequential one over its first megabyte.
TextEncoding DetectEncoding(QIODevice& device);
// "auto", "gb18030" (also "gbk", "gb2312"), "utf-8" (also "utf8"), "utf-16le", "utf-16be".
std::optional<TextEncoding> EncodingFromName(const QString& name);
QString EncodingName(TextEncoding encoding);
// The length of the byte-order mark `bytes` begins with for that encoding (0 when none).
int ByteOrderMarkLength(const QByteArray& bytes, TextEncoding encoding);

// --- CSV ---

// One value in RFC 4180 form: always quoted, embedded quotes doubled.
QString CsvQuote(const QString& value);
// One record: quoted values joined by commas, ending with CR LF.
QString CsvRecord(const QStringList& values);

// Writes records as they come, through a buffer, in GB18030 or UTF-8 (with a BOM when asked).
class CsvWriter {
 public:
  CsvWriter(QIODevice& device, TextEncoding encoding, bool byteOrderMark);
  ~CsvWriter();
  void write(const QStringList& values);
  // Writes what is buffered; false with error() set when the device refused it.
  bool flush();
  const QString& error() const { return error_; }

 private:
  QIODevice& device_;
  QStringEncoder encoder_;
  QByteArray buffer_;
  QString error_;
};

// Reads RFC 4180 records from a device in chunks: a quoted value may hold commas, doubled quotes
// and line breaks; CR LF, LF and CR end records; blank lines are skipped. Lenient where files in
// the wild are (a quote inside an unquoted value is kept, blanks before an opening quote are
// dropped); a file that ends inside a quoted value, holds bytes that are no text in its encoding,
// or holds NUL characters is damaged: next() returns false and error() says where.
class CsvReader {
 public:
  // `encoding` Auto detects it (see DetectEncoding) from the device's current position.
  explicit CsvReader(QIODevice& device, TextEncoding encoding = TextEncoding::Auto);
  ~CsvReader();
  // The next record; false at the end of the file or on damage (then error() is not empty).
  bool next(QStringList& record);
  const QString& error() const { return error_; }
  TextEncoding encoding() const { return encoding_; }
  // The line the last record returned started on (1-based).
  int recordLine() const { return recordLine_; }

 private:
  bool fill();
  void parse(const QString& text);
  void endField();
  void endRecord();

  QIODevice& device_;
  TextEncoding encoding_;
  std::unique_ptr<QStringDecoder> decoder_;
  bool started_ = false;
  bool atEnd_ = false;
  QString error_;
  std::deque<std::pair<int, QStringList>> ready_;
  // Parser state carried across chunks.
  enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted };
  State state_ = State::FieldStart;
  QString field_;
  QString blanks_;  // blanks at a field's start, dropped when a quote follows
  QStringList record_;
  bool fieldQuoted_ = false;
  bool skipLf_ = false;
  int line_ = 1;
  int startLine_ = 1;
  int recordLine_ = 0;
};

// The wizard's preview: the header and the first records, in the detected (or given) encoding.
struct CsvPreview {
  TextEncoding encoding = TextEncoding::Gb18030;
  QStringList header;
  QList<QStringList> rows;
};
Result<CsvPreview> PreviewCsv(const QString& path, int maxRows, TextEncoding encoding = TextEncoding::Auto);

// --- Field lists and mapping ---

// The task field list (column=caption pairs; rctitle stands twice).
QList<CaptionPair> TaskCaptionList();

// For each source field, the index into `fields` of the first caption equal to it with letter case
// ignored and the ends trimmed (failing that, with every blank removed); −1 when none.
QList<int> AutoMapFields(const QStringList& sourceFields, const QList<CaptionPair>& fields);

// --- Dates ---

// The date-time an imported task date stands for. Without a "T": the text read as a date, a date
// and time, with "-", "/" or "." between the date parts; with a "T": the compact form
// yyyyMMddTHHmmss (see the tests). Unreadable: `now`.
QDateTime ParseImportDate(const QString& text, const QDateTime& now);
// The zero date-time a compact text of 9 characters or fewer with a "T" gives (time without date).
QDateTime ZeroDateTime();

// --- vCard reading ---

// One card as it maps onto contact columns (plain values), with its photo when it carries one.
struct ContactCard {
  QMap<QString, QString> values;  // userinfo column → value
  QByteArray photo;               // decoded bytes, empty when none
  QString photoType;              // "jpeg", "png", … (lower case), empty when unknown
  int line = 0;                   // where the card began
};

// Reads every card of a vCard 2.1, 3.0 or 4.0 file, one call of `onCard` per card; a failed status
// from onCard stops the reading and comes back. A file holding no card, one that ends inside a
// card, or holding bytes that are no text is refused with a message.
Status ReadCards(QIODevice& device, TextEncoding encoding, const std::function<Status(const ContactCard&)>& onCard);
Result<QList<ContactCard>> ParseContactCards(const QByteArray& bytes, TextEncoding encoding = TextEncoding::Auto);

// --- Imports ---

// Rows done so far and the total (−1 while unknown).
using Progress = std::function<void(int done, int total)>;

struct ImportOptions {
  TextEncoding encoding = TextEncoding::Auto;
  // Contacts only: leave out contacts whose name and mobile number are already stored.
  bool skipDuplicates = false;
  // CSV only: per source field, the target column ("" leaves the field out). Empty: automatic
  // mapping of the header by caption.
  QStringList columns;
  Progress progress;
  std::function<QDateTime()> clock;  // defaults to the current time
};

struct ImportResult {
  int imported = 0;
  int skipped = 0;      // duplicates left out
  QString error;        // non-empty: nothing was written
  QList<qint64> keys;   // the new rows, in file order
  bool ok() const { return error.isEmpty(); }
};

// Contacts from a CSV file into userinfo (directly under the root, plain, with pinyin initials).
ImportResult ReadContactCsv(db::Database& db, const QList<CaptionPair>& captions, const QString& path,
                            const ImportOptions& options = {});
// Tasks from a CSV file into mytask (top level); dates through ParseImportDate.
ImportResult ReadTaskCsv(db::Database& db, const QString& path, const ImportOptions& options = {});
// One contact per card; a card's photo goes to the contact's pictures.
ImportResult ReadContactCards(db::Database& db, const QString& path, const ImportOptions& options = {});

// Whether a file is a vCard file: by its extension (.vcf/.vcard), else by its first text line.
bool LooksLikeVCardFile(const QString& path);

// --- Exports ---

enum class CsvFlavor { Gb18030, Utf8WithBom };

struct ExportOptions {
  CsvFlavor csv = CsvFlavor::Gb18030;
  // Only these contacts (keyid); nullopt: every contact.
  std::optional<QList<qint64>> keys;
  // CSV only: only these columns of the field list, in its order; empty: all.
  QStringList columns;
  Progress progress;
};

struct ExportResult {
  int written = 0;   // rows (contacts or tasks) written
  QString error;     // kNoMatchingRecords when there was nothing to write
  QStringList files; // the files made
  bool ok() const { return error.isEmpty(); }
};

// Header = the captions, one record per contact; older enciphered rows deciphered. No contact:
// kNoMatchingRecords, and the file is left empty.
ExportResult WriteContactCsv(db::Database& db, const QList<CaptionPair>& captions, const QString& path,
                             const ExportOptions& options = {});
// One GBK vCard 2.1 file per contact in `folder`, named after the contact ("张三.vcf", a second
// "张三 (2).vcf"); characters a file name cannot hold become "_".
ExportResult WriteContactCards(db::Database& db, const QString& folder, const ExportOptions& options = {});
// One contact's vCard 2.1 card to `path`.
ExportResult WriteContactCard(db::Database& db, const QString& path, qint64 key);
// Every chosen contact in one UTF-8 vCard 3.0 file.
ExportResult WriteContactCards3(db::Database& db, const QString& path, const ExportOptions& options = {});
// The tasks that start on or before `end` and end on or after `start` (or have no end), with the
// task field list. `end` before `start`: kWrongDateRange.
ExportResult WriteTaskCsv(db::Database& db, const QString& path, const QDate& start, const QDate& end,
                          const ExportOptions& options = {});

// The file name (without folder) a card of `name` gets; `used` holds the names taken in this
// export (lower case) and receives the new one.
QString CardFileName(const QString& name, QSet<QString>& used);

}  // namespace velora::contacts
