/*
 * Moves contacts and tasks between the database and CSV or vCard files, in an encoding that is
 * either chosen or detected from byte-order marks and a UTF-8 test. CSV input runs through
 * CsvReader's chunked state machine. vCard input runs through ReadCards, which joins folded lines
 * for CardParser and CardBuilder. importCsv and ReadContactCards then store each record inside one
 * transaction, through insertContact or the task store, and can skip contacts whose name and
 * mobile are already stored. Exports read contacts through ContactScan, format them with
 * CsvWriter, card21 or card30, and commit the target file at the end.
 */
#include "contacts/contactfiles.h"

#include "common/filesafety.h"
#include "crypto/cipher.h"
#include "storage/database.h"
#include "text/pinyin.h"
#include "text/strings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace velora::contacts {

namespace {

// Value of kzfield2 on rows stored as plain text; any other value means the row's fields are
// enciphered and go through CipherField when read.
const QString kPlainMarker = QStringLiteral("2");
// Size of one CSV read, of the NUL test window and of the write buffer limit; device detection
// reads four of these at a time.
constexpr qint64 kChunkSize = 64 * 1024;
// How much of a sequential device DetectEncoding may peek at, since such a device cannot be
// rewound after reading.
constexpr qint64 kSequentialSample = 1024 * 1024;
// Progress is reported only when the running count is a multiple of this, plus one forced report
// at the end.
constexpr int kProgressStep = 100;

QString S(const char16_t* s) { return QString::fromUtf16(s); }

// Every decoder is made with ConvertInitialBom, so a leading mark would come out as U+FEFF instead
// of being dropped; that is why callers read the mark bytes away first. Auto and GB18030 both take
// the default branch.
std::unique_ptr<QStringDecoder> makeDecoder(TextEncoding e) {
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

// A decoder for a vCard CHARSET parameter; GBK and GB2312 are read as GB18030, their superset.
std::unique_ptr<QStringDecoder> decoderForCharset(const QString& charset, TextEncoding fallback) {
  // Comparisons use the trimmed, upper-cased name; any name starting with GB, such as GBK or
  // GB2312, gets the GB18030 decoder.
  const QString c = charset.trimmed().toUpper();
  if (c.isEmpty()) return makeDecoder(fallback);
  if (c == u"UTF-8" || c == u"UTF8") return makeDecoder(TextEncoding::Utf8);
  if (c.startsWith(u"GB") || c == u"CP936" || c == u"X-GBK" || c == u"EUC-CN" || c == u"WINDOWS-936")
    return makeDecoder(TextEncoding::Gb18030);
  // Any other name goes to Qt's own lookup; a name it doesn't know gives an invalid decoder, and
  // the file's fallback encoding is used instead, so an unknown CHARSET alone doesn't stop the
  // read.
  auto d = std::make_unique<QStringDecoder>(c.toLatin1().constData(), QStringConverter::Flag::ConvertInitialBom);
  if (d->isValid()) return d;
  return makeDecoder(fallback);
}

// Only converts separators to the platform's form for messages; nothing else in the path changes.
QString lineBreakFree(const QString& path) { return QDir::toNativeSeparators(path); }

QString cannotRead(const QString& path, const QString& why) {
  return S(u"无法读取文件“") + lineBreakFree(path) + S(u"”：") + why;
}

// line is the reader's line count at the moment decoding failed.
QString badBytes(int line) {
  return S(u"文件已损坏或不是文本文件：第%1行附近有无法识别的字符。").arg(line);
}

// Lower-case names of a table's columns.
Result<QSet<QString>> columnSet(db::Database& db, const QString& table) {
  // Names are lower-cased so callers can test membership without regard to case; mapped columns
  // and value keys are lower-cased to match.
  auto names = db.columnNames(table);
  if (!names) return Result<QSet<QString>>::fail(names.error());
  QSet<QString> out;
  for (const QString& n : *names) out.insert(n.toLower());
  return Result<QSet<QString>>::ok(out);
}

// ImportOptions::clock, when set, supplies the time, so inserted timestamps can be fixed;
// otherwise the current local time is used.
QDateTime nowOf(const ImportOptions& o) { return o.clock ? o.clock() : QDateTime::currentDateTime(); }

void report(const Progress& progress, int done, int total, bool force = false) {
  // With the step of 100, done 250 gives no call and done 300 gives one; force always calls, which
  // the importers and exporters use for the final count.
  if (progress && (force || done % kProgressStep == 0)) progress(done, total);
}

// The key duplicates are told by: trimmed name and mobile number.
QString duplicateKey(const QString& name, const QString& mobile) {
  // The unit separator keeps apart pairs that plain concatenation would merge: name "ab" with
  // mobile "c" and name "a" with mobile "bc" give different keys.
  return name.trimmed() + QChar(0x1f) + mobile.trimmed();
}

// Collects the duplicate key of every stored contact (nodetype 2), deciphering name and mobile on
// rows whose kzfield2 isn't the plain marker, so both kinds of row compare on clear text.
Result<QSet<QString>> storedNameMobiles(db::Database& db) {
  QSet<QString> out;
  const Status st = db.scan(QStringLiteral("select uname,umtel,kzfield2 from userinfo where nodetype=2"), {},
                            [&](const db::RowView& r) {
                              const bool enciphered = r.text(2) != kPlainMarker;
                              const QString name = enciphered ? CipherField(r.text(0), QStringLiteral("uname"), true)
                                                              : r.text(0);
                              const QString mobile =
                                  enciphered ? CipherField(r.text(1), QStringLiteral("umtel"), true) : r.text(1);
                              out.insert(duplicateKey(name, mobile));
                              // Returning true keeps the scan going over all rows.
                              return true;
                            });
  if (!st) return Result<QSet<QString>>::fail(st.error());
  return Result<QSet<QString>>::ok(out);
}

// Date columns of contacts hold "yyyy-MM-dd"; a readable date in another form is brought to it.
QString normalisedDate(const QString& value) {
  // Text that parseDateTime can't read is returned unchanged, so a lunar value such as month 2 day
  // 30 survives import as written.
  const QDateTime t = db::parseDateTime(value);
  return t.isValid() ? db::formatDate(t.date()) : value;
}

// A lunar date as stored: "yyyy-MM-dd" with a lunar month and day, so day 30 of a month is valid
// text even where no Gregorian date has it. Empty when the text is no such date.
QString lunarDateText(const QString& value) {
  // Dashes are optional, so a compact eight-digit form splits into four, two and two digits;
  // anything after the day is ignored.
  static const QRegularExpression form(QStringLiteral("^\\s*(\\d{4})-?(\\d{1,2})-?(\\d{1,2})"));
  const QRegularExpressionMatch m = form.match(value);
  if (!m.hasMatch()) return {};
  const int month = m.captured(2).toInt();
  const int day = m.captured(3).toInt();
  // The day is capped at 30 because a lunar month has at most 30 days; month 2 with day 30 passes,
  // and the result pads month and day to two digits each.
  if (month < 1 || month > 12 || day < 1 || day > 30) return {};
  return QStringLiteral("%1-%2-%3").arg(m.captured(1)).arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
}

// Fails with a message for a missing path, an open error or a zero-byte file; on success the file
// is left open for reading.
Status openForReading(QFile& file, const QString& path) {
  if (!QFileInfo(path).isFile()) return Status::fail(cannotRead(path, S(u"文件不存在。")));
  if (!file.open(QIODevice::ReadOnly)) return Status::fail(cannotRead(path, file.errorString()));
  if (file.size() == 0) return Status::fail(S(u"文件“") + lineBreakFree(path) + S(u"”是空的，没有可导入的记录。"));
  return Status::ok();
}

// An n of 3 gives "?,?,?"; zero gives an empty string.
QString placeholders(qsizetype n) {
  QString s;
  for (qsizetype i = 0; i < n; ++i) s += i ? QStringLiteral(",?") : QStringLiteral("?");
  return s;
}

// Column names are quoted with db::quoteIdentifier; the table name goes in as given, so callers
// pass only fixed names.
QString insertSql(const QString& table, const QStringList& columns) {
  QStringList quoted;
  for (const QString& c : columns) quoted << db::quoteIdentifier(c);
  return QStringLiteral("insert into %1 (%2) values (%3)")
      .arg(table, quoted.join(u','), placeholders(columns.size()));
}

}  // namespace

// --- Encodings ------------------------------------------------------------------------------------

int ByteOrderMarkLength(const QByteArray& b, TextEncoding e) {
  // Length of e's mark at the start of b, or 0 when it is absent or when e has no mark (GB18030,
  // Auto); CsvReader and ReadCards read exactly this many bytes away.
  switch (e) {
    case TextEncoding::Utf8: return b.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    case TextEncoding::Utf16LE: return b.startsWith("\xFF\xFE") ? 2 : 0;
    case TextEncoding::Utf16BE: return b.startsWith("\xFE\xFF") ? 2 : 0;
    default: return 0;
  }
}

namespace {
// Detection by mark only; callers fall back to a decoding test when this gives nullopt.
std::optional<TextEncoding> encodingOfMark(const QByteArray& b) {
  if (b.startsWith("\xEF\xBB\xBF")) return TextEncoding::Utf8;
  if (b.startsWith("\xFF\xFE")) return TextEncoding::Utf16LE;
  if (b.startsWith("\xFE\xFF")) return TextEncoding::Utf16BE;
  return std::nullopt;
}
}  // namespace

// Without a mark, the verdict is UTF-8 unless the decoder reports an error anywhere in the sample,
// in which case it is GB18030; plain ASCII counts as UTF-8.
TextEncoding DetectEncoding(const QByteArray& sample) {
  if (auto mark = encodingOfMark(sample)) return *mark;
  QStringDecoder utf8(QStringConverter::Utf8);
  const QString decoded = utf8(sample);
  return utf8.hasError() ? TextEncoding::Gb18030 : TextEncoding::Utf8;
}

// A seekable device is tested whole, 256 KiB per read, stopping at the first error; seeking back
// to the start lets the reader begin where detection began.
TextEncoding DetectEncoding(QIODevice& device) {
  if (auto mark = encodingOfMark(device.peek(3))) return *mark;
  if (device.isSequential()) return DetectEncoding(device.peek(kSequentialSample));
  const qint64 start = device.pos();
  QStringDecoder utf8(QStringConverter::Utf8);
  bool valid = true;
  while (valid) {
    const QByteArray chunk = device.read(kChunkSize * 4);
    if (chunk.isEmpty()) break;
    const QString decoded = utf8(chunk);
    valid = !utf8.hasError();
  }
  device.seek(start);
  return valid ? TextEncoding::Utf8 : TextEncoding::Gb18030;
}

// Accepts user-typed names with any case and surrounding blanks; the GB family collapses to
// GB18030, and an unknown name gives nullopt.
std::optional<TextEncoding> EncodingFromName(const QString& name) {
  const QString n = name.trimmed().toLower();
  if (n == u"auto") return TextEncoding::Auto;
  if (n == u"gb18030" || n == u"gbk" || n == u"gb2312") return TextEncoding::Gb18030;
  if (n == u"utf-8" || n == u"utf8") return TextEncoding::Utf8;
  if (n == u"utf-16le") return TextEncoding::Utf16LE;
  if (n == u"utf-16be") return TextEncoding::Utf16BE;
  return std::nullopt;
}

// Each name written here is one that EncodingFromName accepts; the trailing empty return is
// reached only for a value outside the enum.
QString EncodingName(TextEncoding e) {
  switch (e) {
    case TextEncoding::Auto: return QStringLiteral("auto");
    case TextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TextEncoding::Utf16LE: return QStringLiteral("UTF-16LE");
    case TextEncoding::Utf16BE: return QStringLiteral("UTF-16BE");
    case TextEncoding::Gb18030: return QStringLiteral("GB18030");
  }
  return {};
}

// --- CSV writing ----------------------------------------------------------------------------------

QString CsvQuote(const QString& value) {
  // Every value is quoted and each inner double quote is doubled, so a"b becomes "a""b" and commas
  // or line breaks inside a value need no other handling.
  QString out;
  out.reserve(value.size() + 2);
  out += u'"';
  for (QChar c : value) {
    if (c == u'"') out += u'"';
    out += c;
  }
  out += u'"';
  return out;
}

// Joins the quoted values with commas and ends the record with CR LF; an empty list gives just the
// line end.
QString CsvRecord(const QStringList& values) {
  QString line;
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i) line += u',';
    line += CsvQuote(values[i]);
  }
  line += QStringLiteral("\r\n");
  return line;
}

// Any encoding other than UTF-8 is written as GB18030; the UTF-8 mark goes into the buffer first,
// so it reaches the device with the first flush.
CsvWriter::CsvWriter(QIODevice& device, TextEncoding encoding, bool byteOrderMark)
    : device_(device),
      encoder_(encoding == TextEncoding::Utf8 ? QStringEncoder(QStringConverter::Utf8) : QStringEncoder("GB18030")) {
  if (byteOrderMark && encoding == TextEncoding::Utf8) buffer_ = QByteArrayLiteral("\xEF\xBB\xBF");
}

// Flushes what is left; callers that need the outcome call flush themselves before the writer goes
// away.
CsvWriter::~CsvWriter() { flush(); }

// Records are encoded one at a time and reach the device in blocks of at least kChunkSize bytes.
void CsvWriter::write(const QStringList& values) {
  buffer_ += encoder_(CsvRecord(values));
  if (buffer_.size() >= kChunkSize) flush();
}

bool CsvWriter::flush() {
  // Once an error is recorded, later flushes write nothing and keep returning false; an empty
  // buffer with no error returns true.
  if (buffer_.isEmpty() || !error_.isEmpty()) return error_.isEmpty();
  // A short write counts as a failure and keeps the device's error text; the buffer is dropped
  // either way.
  if (device_.write(buffer_) != buffer_.size()) error_ = device_.errorString();
  buffer_.clear();
  return error_.isEmpty();
}

// --- CSV reading ----------------------------------------------------------------------------------

CsvReader::CsvReader(QIODevice& device, TextEncoding encoding) : device_(device), encoding_(encoding) {}
CsvReader::~CsvReader() = default;

// Pulls chunks until a record is queued, input ends or an error is set. Once an error is set this
// returns false even if records parsed before it are still queued. recordLine_ holds the line the
// returned record began on.
bool CsvReader::next(QStringList& record) {
  while (ready_.empty() && !atEnd_ && error_.isEmpty()) fill();
  if (!error_.isEmpty() || ready_.empty()) return false;
  recordLine_ = ready_.front().first;
  record = std::move(ready_.front().second);
  ready_.pop_front();
  return true;
}

// First call only: resolves Auto, skips the mark so the decoder never sees it, and rejects a file
// with a NUL byte in its first 64 KiB unless it is UTF-16.
bool CsvReader::fill() {
  if (!started_) {
    started_ = true;
    if (encoding_ == TextEncoding::Auto) encoding_ = DetectEncoding(device_);
    if (const int mark = ByteOrderMarkLength(device_.peek(3), encoding_)) device_.read(mark);
    decoder_ = makeDecoder(encoding_);
    // NUL bytes mark a binary file (UTF-16 text has them in every ASCII character).
    const bool wide = encoding_ == TextEncoding::Utf16LE || encoding_ == TextEncoding::Utf16BE;
    if (!wide && device_.peek(kChunkSize).contains('\0')) {
      error_ = S(u"文件已损坏或不是文本文件：文件中含有空字符。");
      atEnd_ = true;
      return false;
    }
  }
  // The decoder keeps its state between chunks, so a multi-byte character split across two reads
  // still decodes.
  const QByteArray chunk = device_.read(kChunkSize);
  // End of input: whatever is pending becomes the last record, except that an open quote is an
  // error and a file ending right after a line break adds nothing.
  if (chunk.isEmpty()) {
    atEnd_ = true;
    switch (state_) {
      case State::Quoted:
        error_ = S(u"文件已损坏：第%1行开始的引号没有结束。").arg(startLine_);
        return false;
      case State::FieldStart:
        // No earlier field, no value and no held blanks means the last line end already closed the
        // final record.
        if (record_.isEmpty() && field_.isEmpty() && blanks_.isEmpty()) return false;
        // Blanks held at the start of a field become its value, so a last line of "a, " ends with
        // a second field of one space.
        field_ = blanks_;
        blanks_.clear();
        [[fallthrough]];
      default:
        endField();
        endRecord();
    }
    return false;
  }
  const QString text = (*decoder_)(chunk);
  // On a decoding error the text before the first replacement character is still parsed, so line_
  // has counted the lines before the bad bytes and the message names the line near the fault.
  if (decoder_->hasError()) {
    const qsizetype bad = text.indexOf(QChar(QChar::ReplacementCharacter));
    const qsizetype upTo = bad < 0 ? text.size() : bad;
    parse(text.left(upTo));
    // A NUL found by parse keeps its own message.
    if (error_.isEmpty()) error_ = badBytes(line_);
    return false;
  }
  parse(text);
  return true;
}

// Appends the current field and returns to the start-of-field state, where leading blanks are held
// apart.
void CsvReader::endField() {
  record_ << field_;
  field_.clear();
  state_ = State::FieldStart;
}

void CsvReader::endRecord() {
  // A blank line is one unquoted value that is blank.
  const bool blank = record_.size() == 1 && !fieldQuoted_ && record_.first().trimmed().isEmpty();
  // Blank lines are dropped, but a line of "" is kept because its field was quoted.
  if (!blank) ready_.emplace_back(startLine_, std::move(record_));
  record_ = QStringList();
  fieldQuoted_ = false;
  // line_ is increased after endRecord at a line break, so the next record starts one line further
  // on.
  startLine_ = line_ + 1;
}

// Character-at-a-time state machine over FieldStart, Unquoted, Quoted and QuoteInQuoted; skipLf_
// survives between calls, so a CR LF split across two chunks still counts as one break.
void CsvReader::parse(const QString& text) {
  for (const QChar c : text) {
    // A NUL in decoded text stops parsing; it can arrive here from UTF-16 files, which skip the
    // byte test in fill, or from bytes past the first chunk.
    if (c.unicode() == 0) {
      error_ = S(u"文件已损坏或不是文本文件：第%1行含有空字符。").arg(line_);
      return;
    }
    if (skipLf_) {
      skipLf_ = false;
      if (c == u'\n') continue;
    }
    const bool lineEnd = c == u'\r' || c == u'\n';
    switch (state_) {
      case State::FieldStart:
        // An opening quote drops the blanks held before it, so a field written as blanks followed
        // by "a" reads as a.
        if (c == u'"') {
          blanks_.clear();
          fieldQuoted_ = true;
          state_ = State::Quoted;
        } else if (c == u' ' || c == u'\t') {
          // Blanks are held rather than kept so they can be dropped if a quote follows.
          blanks_ += c;
        } else {
          // Any other character keeps the held blanks as the start of an unquoted value.
          field_ = blanks_;
          blanks_.clear();
          if (c == u',') {
            endField();
          } else if (lineEnd) {
            endField();
            endRecord();
            // After a CR the next LF is skipped, so CR, LF and CR LF each end exactly one line.
            skipLf_ = c == u'\r';
            ++line_;
          } else {
            field_ += c;
            state_ = State::Unquoted;
          }
        }
        break;
      case State::Unquoted:
        // Quotes inside an unquoted field are plain characters.
        if (c == u',') {
          endField();
        } else if (lineEnd) {
          endField();
          endRecord();
          skipLf_ = c == u'\r';
          ++line_;
        } else {
          field_ += c;
        }
        break;
      case State::Quoted:
        if (c == u'"') {
          state_ = State::QuoteInQuoted;
        } else {
          field_ += c;
          // Only LF advances the line count inside quotes, so a quoted CR LF counts once and a
          // lone CR not at all.
          if (c == u'\n') ++line_;
        }
        break;
      // A quote after a quote is an escaped quote; a comma or line end after it closes the field.
      case State::QuoteInQuoted:
        if (c == u'"') {
          field_ += c;
          state_ = State::Quoted;
        } else if (c == u',') {
          endField();
        } else if (lineEnd) {
          endField();
          endRecord();
          skipLf_ = c == u'\r';
          ++line_;
        } else {
          // Text after a closing quote: kept, as lenient readers do.
          field_ += c;
          state_ = State::Unquoted;
        }
        break;
    }
  }
}

// The first record is the header and must exist; up to maxRows further records follow it.
Result<CsvPreview> PreviewCsv(const QString& path, int maxRows, TextEncoding encoding) {
  QFile file(path);
  if (Status st = openForReading(file, path); !st) return Result<CsvPreview>::fail(st.error());
  CsvReader reader(file, encoding);
  CsvPreview preview;
  QStringList record;
  if (!reader.next(record)) {
    return Result<CsvPreview>::fail(reader.error().isEmpty() ? S(u"文件中没有可导入的记录。") : reader.error());
  }
  preview.header = record;
  while (preview.rows.size() < maxRows && reader.next(record)) preview.rows << record;
  // An error fails the preview only if it cut the rows short of maxRows; once maxRows rows are
  // read, nothing more is parsed.
  if (!reader.error().isEmpty() && preview.rows.size() < maxRows) return Result<CsvPreview>::fail(reader.error());
  preview.encoding = reader.encoding();
  return Result<CsvPreview>::ok(preview);
}

// --- Field lists ----------------------------------------------------------------------------------

QList<CaptionPair> TaskCaptionList() {
  // Column and caption pairs of the task table, in export order. rctitle appears twice, so two
  // source headers can map to it, and the export writes it under both captions.
  static const char16_t* const pairs[][2] = {
      {u"rctitle", u"日程"},       {u"title", u"目标"},        {u"text1", u"任务成果"},    {u"text2", u"量化标准"},
      {u"text3", u"可利用资源"},   {u"text4", u"需采取行动"},  {u"text5", u"总结"},        {u"updatetime", u"更新日期"},
      {u"rctitle", u"任务目标"},   {u"activelevel", u"级别"},  {u"startdate", u"开始日期"}, {u"enddate", u"结束日期"},
      {u"remarck", u"备注"},       {u"progress", u"进度"},     {u"tasklevel", u"优先级"}};
  QList<CaptionPair> out;
  for (const auto& p : pairs) out.append({S(p[0]), S(p[1])});
  return out;
}

QList<int> AutoMapFields(const QStringList& sourceFields, const QList<CaptionPair>& fields) {
  // Removes every whitespace character, for the second and looser matching pass.
  auto squeeze = [](const QString& s) {
    QString out;
    for (QChar c : s)
      if (!c.isSpace()) out += c;
    return out;
  };
  QList<int> out;
  for (const QString& source : sourceFields) {
    int found = -1;
    const QString trimmed = source.trimmed();
    // First pass: trimmed captions that are equal ignoring case; the earliest matching caption
    // wins.
    for (int i = 0; i < fields.size() && found < 0; ++i)
      if (fields[i].caption.trimmed().compare(trimmed, Qt::CaseInsensitive) == 0) found = i;
    const QString tight = squeeze(source);
    // Second pass, run only when the first found nothing: captions equal once all blanks are
    // removed, so "Start Date" matches "StartDate". A header made only of blanks stays unmapped
    // (-1).
    for (int i = 0; i < fields.size() && found < 0 && !tight.isEmpty(); ++i)
      if (squeeze(fields[i].caption).compare(tight, Qt::CaseInsensitive) == 0) found = i;
    out << found;
  }
  return out;
}

// --- Dates ----------------------------------------------------------------------------------------

QDateTime ZeroDateTime() { return db::localDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

// Text without a T is read by db::parseDateTime and falls back to now. Text with a T anywhere is
// read at fixed positions as yyyyMMddTHHmmss. At most nine characters gives ZeroDateTime, 10 to 14
// characters give midnight, and 15 or more also read the time from characters 9 to 14.
QDateTime ParseImportDate(const QString& text, const QDateTime& now) {
  if (!text.contains(u'T')) {
    const QDateTime t = db::parseDateTime(text.trimmed());
    return t.isValid() ? t : now;
  }
  if (text.size() <= 9) return ZeroDateTime();
  const QDate date = QDate::fromString(text.mid(0, 4) + u'-' + text.mid(4, 2) + u'-' + text.mid(6, 2),
                                       QStringLiteral("yyyy-MM-dd"));
  QTime time(0, 0);
  if (text.size() >= 15)
    time = QTime::fromString(text.mid(9, 2) + u':' + text.mid(11, 2) + u':' + text.mid(13, 2),
                             QStringLiteral("HH:mm:ss"));
  // An unreadable date or time falls back to now, not to the zero date.
  if (!date.isValid() || !time.isValid()) return now;
  return db::localDateTime(date, time);
}

// --- vCard reading --------------------------------------------------------------------------------

namespace {

// Each = followed by two hex digits, in either case, becomes that byte, so "A=3D=42" becomes
// "A=B". An = not followed by two hex digits is kept, except at the very end, where it is a
// leftover soft break and dropped.
QByteArray decodeQuotedPrintable(const QByteArray& in) {
  QByteArray out;
  out.reserve(in.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (qsizetype i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '=' && i + 2 < in.size()) {
      const int hi = hex(in[i + 1]);
      const int lo = hex(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    if (c == '=' && i == in.size() - 1) break;  // a soft break left at the end
    out += c;
  }
  return out;
}

// Splits at `sep` outside double quotes.
QList<QByteArray> splitOutsideQuotes(const QByteArray& s, char sep) {
  // Quote characters stay in the pieces and only toggle whether sep splits: a;"b;c";d gives a,
  // "b;c" and d.
  QList<QByteArray> out;
  QByteArray cur;
  bool quoted = false;
  for (char c : s) {
    if (c == '"') quoted = !quoted;
    if (c == sep && !quoted) {
      out << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  out << cur;
  return out;
}

// Returns the first colon outside quotes, or -1; quoted parameter values may hold colons of their
// own.
qsizetype colonOutsideQuotes(const QByteArray& s) {
  bool quoted = false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    if (s[i] == ':' && !quoted) return i;
  }
  return -1;
}

// One content line split up: the parameters parsed, and the value left raw for the caller to
// decode.
struct Property {
  QByteArray name;        // upper case, group dropped
  QSet<QString> types;    // upper case
  QString encoding;       // upper case
  QString charset;
  QString valueType;      // VALUE=, upper case
  QString calscale;       // upper case
  QByteArray raw;         // the value's bytes as written
};

// No colon, or a colon at position 0 (no name), gives nullopt, and the caller skips the line.
std::optional<Property> parseProperty(const QByteArray& line) {
  const qsizetype colon = colonOutsideQuotes(line);
  if (colon <= 0) return std::nullopt;
  Property p;
  p.raw = line.mid(colon + 1);
  const QList<QByteArray> parts = splitOutsideQuotes(line.left(colon), ';');
  p.name = parts.first().trimmed().toUpper();
  // A group prefix such as item1.TEL leaves only TEL.
  if (const qsizetype dot = p.name.lastIndexOf('.'); dot >= 0) p.name = p.name.mid(dot + 1);
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray part = parts[i].trimmed();
    const qsizetype eq = part.indexOf('=');
    // vCard 2.1 bare parameters: an encoding word sets the encoding, and any other word is a type,
    // as in TEL;CELL.
    if (eq < 0) {
      const QString bare = QString::fromLatin1(part).toUpper();
      if (bare == u"QUOTED-PRINTABLE" || bare == u"BASE64" || bare == u"8BIT" || bare == u"7BIT")
        p.encoding = bare;
      else if (!bare.isEmpty())
        p.types.insert(bare);
      continue;
    }
    const QString key = QString::fromLatin1(part.left(eq)).trimmed().toUpper();
    QString value = QString::fromLatin1(part.mid(eq + 1)).trimmed();
    // Quotes are dropped from parameter values.
    value.remove(u'"');
    if (key == u"TYPE") {
      for (const QString& t : value.split(u',', Qt::SkipEmptyParts)) p.types.insert(t.trimmed().toUpper());
    } else if (key == u"ENCODING") {
      p.encoding = value.toUpper();
    } else if (key == u"CHARSET") {
      p.charset = value;
    } else if (key == u"VALUE") {
      p.valueType = value.toUpper();
    } else if (key == u"CALSCALE") {
      p.calscale = value.toUpper();
    } else if (key == u"PREF") {
      p.types.insert(QStringLiteral("PREF"));
    }
  }
  return p;
}

// Accepts both the 2.1 word and the 3.0 letter B.
bool isBase64(const Property& p) { return p.encoding == u"BASE64" || p.encoding == u"B"; }
bool isQuotedPrintable(const Property& p) { return p.encoding == u"QUOTED-PRINTABLE"; }

// vCard 3.0 and 4.0 text escapes.
QString unescapeText(const QString& s) {
  // A backslash and the next character become that character, except n or N, which become a line
  // break; a backslash at the very end is kept.
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == u'\\' && i + 1 < s.size()) {
      const QChar n = s[++i];
      if (n == u'n' || n == u'N')
        out += u'\n';
      else
        out += n;  // \, \; \\ and anything else stand for the character itself
      continue;
    }
    out += c;
  }
  return out;
}

// The components of a structured value (N, ADR, ORG), split at unescaped semicolons.
QStringList components(const QString& value, bool escapes) {
  // Escaped characters are kept whole while splitting, so \; never splits, and each part is
  // unescaped afterwards. Zhang;San;; gives Zhang, San and two empty parts.
  QStringList out;
  QString cur;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == u'\\' && i + 1 < value.size()) {
      cur += c;
      cur += value[++i];
      continue;
    }
    if (c == u';') {
      out << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  out << cur;
  for (QString& part : out) {
    if (escapes)
      part = unescapeText(part);
    else
      part.replace(QStringLiteral("\\;"), QStringLiteral(";"));
    part = part.trimmed();
  }
  return out;
}

// A year for birthdays a card gives without one: a leap year, so that 02-29 stays a date.
constexpr int kUnknownBirthYear = 1904;

// yyyyMMdd, yyyy-MM-dd, --MMdd, --MM-dd, each optionally followed by a time after "T".
QDate parseCardDate(QString value) {
  // --0229 and --02-29 both give February 29 of kUnknownBirthYear; a time after T is cut off
  // first, and a value of any other length is invalid.
  value = value.trimmed();
  if (const qsizetype t = value.indexOf(u'T'); t > 0) value = value.left(t);
  if (value.startsWith(QStringLiteral("--"))) {
    QString md = value.mid(2);
    md.remove(u'-');
    if (md.size() != 4) return {};
    return QDate::fromString(QString::number(kUnknownBirthYear) + md, QStringLiteral("yyyyMMdd"));
  }
  if (value.size() == 8) return QDate::fromString(value, QStringLiteral("yyyyMMdd"));
  if (value.size() == 10) return QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
  return {};
}

// Any UTF-16 unit of 128 or more counts, surrogates included.
bool hasNonAscii(const QString& s) {
  for (QChar c : s)
    if (c.unicode() >= 128) return true;
  return false;
}

// Collects one card's properties into column values: add is called for each decoded property, and
// finish is called once at END:VCARD to settle the name, phones, emails and birthday.
class CardBuilder {
 public:
  explicit CardBuilder(int line) { card_.line = line; }
  // Set from the card's VERSION line; properties that come before it are read with 2.1 rules.
  int version = 21;

  void add(const Property& p, const QString& text) {
    // Single values use the trimmed text, while structured ones split the untrimmed text so empty
    // parts keep their places.
    const QString value = text.trimmed();
    const QByteArray& n = p.name;
    if (n == "FN") {
      fn_ = value;
    } else if (n == "N") {
      const QStringList c = components(text, escapes());
      family_ = c.value(0);
      given_ = c.value(1);
    } else if (n == "NICKNAME") {
      set(QStringLiteral("unc"), plain(value));
    } else if (n == "X-WAB-GENDER") {
      set(QStringLiteral("uxb"), value == u"2" ? S(u"男") : S(u"女"));
    } else if (n == "GENDER") {
      // Only the first component counts: M and F set the gender, and any other letter leaves it
      // unset.
      const QString g = components(text, true).value(0).toUpper();
      if (g == u"M") set(QStringLiteral("uxb"), S(u"男"));
      if (g == u"F") set(QStringLiteral("uxb"), S(u"女"));
    } else if (n == "BDAY") {
      // A Chinese-calendar BDAY is taken only as lunar text; it returns before the Gregorian
      // parse, so an unreadable one sets nothing.
      if (p.calscale == u"CHINESE") {
        if (const QString lunar = lunarDateText(value); !lunar.isEmpty()) lunarBirthday_ = lunar;
        return;
      }
      const QDate d = parseCardDate(value);
      // A later BDAY overrides an earlier one; a lunar birthday still wins in finish.
      if (d.isValid()) solarBirthday_ = d;
    } else if (n.startsWith("X-") && n.contains("LUNAR") && (n.contains("BIRTH") || n.contains("BDAY"))) {
      // Matches any X- property whose name holds LUNAR and either BIRTH or BDAY, including the
      // X-LUNAR-BIRTHDAY that card30 writes.
      if (const QString lunar = lunarDateText(value); !lunar.isEmpty()) lunarBirthday_ = lunar;
    } else if (n == "ANNIVERSARY" || n == "X-ANNIVERSARY") {
      const QDate d = parseCardDate(value);
      if (d.isValid()) set(QStringLiteral("ujhjnr"), db::formatDate(d));
    } else if (n == "ORG") {
      // Empty organisation units are dropped before the rest are joined with spaces.
      QStringList parts = components(text, escapes());
      parts.removeAll(QString());
      set(QStringLiteral("uwkaddress"), parts.join(u' '));
    } else if (n == "TITLE") {
      set(QStringLiteral("uzw"), plain(value));
    } else if (n == "TEL") {
      // vCard 4.0 writes numbers as tel: URIs; the scheme is cut off.
      QString number = plain(value);
      if (number.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive)) number = number.mid(4);
      const auto& t = p.types;
      // Types take precedence in the order FAX, CELL, HOME, WORK, so TEL;WORK;FAX goes to the fax
      // column; a number with none of them waits for finish.
      if (t.contains(QStringLiteral("FAX")))
        set(QStringLiteral("uwcz"), number);
      else if (t.contains(QStringLiteral("CELL")))
        set(QStringLiteral("umtel"), number);
      else if (t.contains(QStringLiteral("HOME")))
        set(QStringLiteral("uhtlp"), number);
      else if (t.contains(QStringLiteral("WORK")))
        set(QStringLiteral("uwtlp"), number);
      else
        untypedPhones_ << number;
    } else if (n == "EMAIL") {
      QString address = plain(value);
      if (address.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive)) address = address.mid(7);
      // A PREF address goes to the front and becomes the main email in finish.
      if (p.types.contains(QStringLiteral("PREF")))
        emails_.prepend(address);
      else
        emails_ << address;
    } else if (n == "URL") {
      set(QStringLiteral("uhtml"), plain(value));
    } else if (n == "ADR") {
      QStringList c = components(text, escapes());
      // Post box, extended, street, locality, region, code, country: written as a Chinese address
      // reads, the widest part first.
      QStringList ordered;
      // Indices 6, 4, 3, 2, 1, 0, 5 are country, region, locality, street, extended address, post
      // box and postal code.
      for (int i : {6, 4, 3, 2, 1, 0, 5})
        if (!c.value(i).isEmpty()) ordered << c.value(i);
      const QString address = ordered.join(u' ');
      if (address.isEmpty()) return;
      // WORK goes to text2; HOME, or any address while ujtdz is free, goes to ujtdz; a further
      // untyped address takes text2 if it is free and is dropped otherwise.
      if (p.types.contains(QStringLiteral("WORK")))
        set(QStringLiteral("text2"), address);
      else if (p.types.contains(QStringLiteral("HOME")) || !card_.values.contains(QStringLiteral("ujtdz")))
        set(QStringLiteral("ujtdz"), address);
      else if (!card_.values.contains(QStringLiteral("text2")))
        set(QStringLiteral("text2"), address);
    } else if (n == "NOTE") {
      // Only the ends of the line are blanks of the format; a remark keeps its own lines.
      QString note = escapes() ? unescapeText(text) : text;
      note.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      set(QStringLiteral("ufz"), note.trimmed());
    } else if (n == "X-QQ") {
      set(QStringLiteral("uqq"), plain(value));
    }
  }

  // Keeps only an inline picture: a data: URI in base64, or a value marked base64; a plain link is
  // ignored.
  void addPhoto(const Property& p) {
    QByteArray raw = p.raw;
    QString type;
    for (const QString& t : p.types)
      if (t != u"PREF") type = t.toLower();
    if (raw.startsWith("data:")) {
      // data:image/jpeg;base64,....
      const qsizetype comma = raw.indexOf(',');
      if (comma < 0) return;
      const QByteArray head = raw.mid(5, comma - 5);
      // Only base64 data URIs are read; other data URIs are ignored.
      if (!head.contains(";base64")) return;
      const qsizetype slash = head.indexOf('/');
      const qsizetype semi = head.indexOf(';');
      if (slash >= 0 && semi > slash) type = QString::fromLatin1(head.mid(slash + 1, semi - slash - 1)).toLower();
      raw = raw.mid(comma + 1);
    } else if (!isBase64(p)) {
      return;  // a link to a picture elsewhere
    }
    QByteArray compact;
    compact.reserve(raw.size());
    // Whitespace left from folding or from 2.1 continuation lines is removed before decoding.
    for (char c : raw)
      if (!QChar::isSpace(uchar(c))) compact += c;
    // Decoding is strict: any invalid base64 drops the picture rather than keeping partial bytes.
    auto bytes = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || bytes.decoded.isEmpty()) return;
    card_.photo = bytes.decoded;
    // jpg is stored as jpeg, the media type form.
    card_.photoType = type == u"jpg" ? QStringLiteral("jpeg") : type;
  }

  ContactCard finish() {
    QString name = fn_;
    if (name.isEmpty()) {
      // Without FN, the name is built from N: family then given with no space when either part
      // holds non-ASCII, and given, a space, then family otherwise.
      name = hasNonAscii(family_ + given_) ? family_ + given_ : QString(given_ + u' ' + family_).trimmed();
    }
    // Each untyped number takes the first free column of umtel, uwtlp and uhtlp; once all three
    // are taken, further numbers are dropped.
    for (const QString& phone : untypedPhones_) {
      for (const char16_t* column : {u"umtel", u"uwtlp", u"uhtlp"}) {
        if (!card_.values.contains(S(column))) {
          set(S(column), phone);
          break;
        }
      }
    }
    emails_.removeAll(QString());
    // The first address goes to uemail and the second to text1; any more are dropped.
    if (!emails_.isEmpty()) set(QStringLiteral("uemail"), emails_.value(0));
    if (emails_.size() > 1) set(QStringLiteral("text1"), emails_.value(1));
    // A lunar birthday wins over a solar one, and udtfmt records which calendar uhsr holds.
    if (!lunarBirthday_.isEmpty()) {
      set(QStringLiteral("uhsr"), lunarBirthday_);
      set(QStringLiteral("udtfmt"), S(u"阴历"));
    } else if (solarBirthday_.isValid()) {
      set(QStringLiteral("uhsr"), db::formatDate(solarBirthday_));
      set(QStringLiteral("udtfmt"), S(u"阳历"));
    }
    // Still no name: the first non-empty value of organisation, email, mobile, work phone and home
    // phone stands in.
    if (name.isEmpty()) {
      for (const char16_t* column : {u"uwkaddress", u"uemail", u"umtel", u"uwtlp", u"uhtlp"}) {
        name = card_.values.value(S(column));
        if (!name.isEmpty()) break;
      }
    }
    // A card with none of these leaves uname unset, and its values may end up empty.
    if (!name.isEmpty()) card_.values.insert(QStringLiteral("uname"), name);
    return card_;
  }

 private:
  // Backslash escapes exist only from version 3.0 on.
  bool escapes() const { return version >= 30; }
  // A single text value: unescaped in 3.0 and 4.0; vCard 2.1 has no escapes there.
  QString plain(const QString& value) const { return escapes() ? unescapeText(value).trimmed() : value; }
  // Empty values never overwrite, so a later blank property leaves an earlier value standing.
  void set(const QString& column, const QString& value) {
    if (!value.isEmpty()) card_.values.insert(column, value);
  }

  ContactCard card_;
  // Kept apart until finish, where the display name is chosen from them.
  QString fn_, family_, given_;
  // Phones without a type, and emails in preference order, both settled in finish.
  QStringList untypedPhones_, emails_;
  // Gregorian birthday from BDAY; it stays invalid until one parses.
  QDate solarBirthday_;
  QString lunarBirthday_;  // lunar month and day as text: day 30 exists in no Gregorian month 2
};

// Feeds logical lines (folding undone) to the card builder.
class CardParser {
 public:
  CardParser(TextEncoding encoding, const std::function<Status(const ContactCard&)>& onCard)
      : encoding_(encoding), onCard_(onCard) {}

  // Takes one logical line, with folds and soft breaks already joined. Outside a card only blank
  // lines and BEGIN:VCARD are allowed; inside one, a second BEGIN is an error that names the line
  // where the open card began.
  Status line(const QByteArray& text, int lineNo) {
    const QByteArray trimmed = text.trimmed();
    if (!builder_) {
      if (trimmed.isEmpty()) return Status::ok();
      if (trimmed.compare("BEGIN:VCARD", Qt::CaseInsensitive) == 0) {
        builder_ = std::make_unique<CardBuilder>(lineNo);
        ++cards_;
        return Status::ok();
      }
      return Status::fail(S(u"文件已损坏或不是名片文件：第%1行不在任何名片（BEGIN:VCARD … END:VCARD）之内。").arg(lineNo));
    }
    if (trimmed.isEmpty()) return Status::ok();
    if (trimmed.compare("BEGIN:VCARD", Qt::CaseInsensitive) == 0)
      return Status::fail(S(u"名片文件已损坏：第%1行开始的名片没有结束（缺少 END:VCARD）。").arg(builder_->finish().line));
    if (trimmed.compare("END:VCARD", Qt::CaseInsensitive) == 0) {
      // The card goes to onCard_ and its status is returned, so a failing store stops the whole
      // read.
      const ContactCard card = builder_->finish();
      builder_.reset();
      return onCard_(card);
    }
    const auto p = parseProperty(text);
    if (!p) return Status::ok();  // a line without a value is no property: skipped
    if (p->name == "VERSION") {
      const QString v = QString::fromLatin1(p->raw).trimmed();
      // Version 4.x gives 40, 3.x gives 30, and anything else gives 21.
      builder_->version = v.startsWith(u'4') ? 40 : v.startsWith(u'3') ? 30 : 21;
      return Status::ok();
    }
    // Pictures skip text decoding; LOGO is recognised only to be ignored.
    if (p->name == "PHOTO" || p->name == "LOGO") {
      if (p->name == "PHOTO") builder_->addPhoto(*p);
      return Status::ok();
    }
    // Quoted-printable is undone on the raw bytes first; the bytes are then decoded in the
    // property's CHARSET, or else in the file's encoding.
    const QByteArray bytes = isQuotedPrintable(*p) ? decodeQuotedPrintable(p->raw) : p->raw;
    auto decoder = decoderForCharset(p->charset, encoding_);
    QString value = (*decoder)(bytes);
    // A decoding error fails the read with the logical line's number.
    if (decoder->hasError()) return Status::fail(badBytes(lineNo));
    // A quoted-printable line break is CR LF on the wire; the program's texts break with LF.
    if (isQuotedPrintable(*p)) value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    builder_->add(*p, value);
    return Status::ok();
  }

  // Called after the last line: an open card, or a file with no card at all, is an error.
  Status finish() {
    if (builder_)
      return Status::fail(S(u"名片文件已损坏：第%1行开始的名片没有结束（缺少 END:VCARD）。").arg(builder_->finish().line));
    if (cards_ == 0) return Status::fail(S(u"文件中没有名片（缺少 BEGIN:VCARD），不是名片文件。"));
    return Status::ok();
  }

 private:
  TextEncoding encoding_;
  // A reference to the caller's function; the parser lives only inside ReadCards, beside the
  // function it refers to.
  const std::function<Status(const ContactCard&)>& onCard_;
  // Non-null only between BEGIN:VCARD and END:VCARD.
  std::unique_ptr<CardBuilder> builder_;
  // Counts BEGIN lines, so a file of nothing but blank lines is rejected in finish.
  int cards_ = 0;
};

// Strips every trailing CR and LF.
QByteArray chopLineEnd(QByteArray line) {
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return line;
}

// Whether the unfinished logical line is a quoted-printable or base64 property: its parameters say.
bool headerSays(const QByteArray& logical, const char* what) {
  // Looks only at the name and parameters before the first unquoted colon, upper-cased; the value
  // itself is never tested.
  const qsizetype colon = colonOutsideQuotes(logical);
  if (colon < 0) return false;
  return logical.left(colon).toUpper().contains(what);
}

}  // namespace

// Splits the device into logical lines and feeds them to CardParser. Auto is resolved and the mark
// skipped first; after that, encoding is the fallback for values that have no CHARSET.
Status ReadCards(QIODevice& device, TextEncoding encoding, const std::function<Status(const ContactCard&)>& onCard) {
  if (encoding == TextEncoding::Auto) encoding = DetectEncoding(device);
  if (const int mark = ByteOrderMarkLength(device.peek(3), encoding)) device.read(mark);
  // Cards are read as bytes, line by line, so quoted-printable values can be decoded in their own
  // charset. UTF-16 is no byte-line format: such a (rare) file is turned into UTF-8 first.
  QBuffer converted;
  QIODevice* in = &device;
  if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
    auto decoder = makeDecoder(encoding);
    const QString text = (*decoder)(device.readAll());
    if (decoder->hasError()) return Status::fail(badBytes(1));
    // The converted copy is UTF-8, so encoding is switched to match for the values.
    converted.setData(text.toUtf8());
    converted.open(QIODevice::ReadOnly);
    in = &converted;
    encoding = TextEncoding::Utf8;
  }
  CardParser parser(encoding, onCard);
  QByteArray logical;
  // logical holds the line being joined, logicalLine the physical line it began on, and lineNo the
  // physical line count; have marks that logical holds a line not yet passed on.
  int logicalLine = 0;
  int lineNo = 0;
  bool have = false;
  auto flushLine = [&]() -> Status {
    if (!have) return Status::ok();
    have = false;
    // NUL bytes are tested per logical line, so binary input fails with a line number.
    if (logical.contains('\0')) return Status::fail(S(u"文件已损坏或不是文本文件：第%1行含有空字符。").arg(logicalLine));
    return parser.line(logical, logicalLine);
  };
  while (!in->atEnd()) {
    const QByteArray physical = chopLineEnd(in->readLine());
    ++lineNo;
    // The joining rules are tried only while a line is pending, and in this order.
    if (have) {
      // Folding: a line that starts with a blank continues the one before.
      if (!physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')) {
        // Exactly one leading blank is the fold marker, and it is removed.
        logical += physical.mid(1);
        continue;
      }
      // Quoted-printable soft line break.
      if (logical.endsWith('=') && headerSays(logical, "QUOTED-PRINTABLE")) {
        // The trailing = is the soft break and is removed; the next line is appended as it stands,
        // blanks included.
        logical.chop(1);
        logical += physical;
        continue;
      }
      // vCard 2.1 base64 runs on over lines of its own until a blank line.
      if (!physical.isEmpty() && !physical.contains(':') && headerSays(logical, "BASE64")) {
        // Lines without a colon after a base64 header are data; a blank line or any line with a
        // colon ends the run.
        logical += physical.trimmed();
        continue;
      }
    }
    // Any other line starts a new logical line once the finished one has been passed on.
    if (Status st = flushLine(); !st) return st;
    logical = physical;
    logicalLine = lineNo;
    have = true;
  }
  // The last pending line is passed on before finish checks for an open card.
  if (Status st = flushLine(); !st) return st;
  return parser.finish();
}

// Collects every card in memory; the first error discards all of them.
Result<QList<ContactCard>> ParseContactCards(const QByteArray& bytes, TextEncoding encoding) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QList<ContactCard> cards;
  const Status st = ReadCards(buffer, encoding, [&](const ContactCard& c) {
    cards << c;
    return Status::ok();
  });
  if (!st) return Result<QList<ContactCard>>::fail(st.error());
  return Result<QList<ContactCard>>::ok(cards);
}

// A .vcf or .vcard suffix means yes and .csv means no, without opening the file. Any other file
// passes if its first 4096 bytes, after any mark and with UTF-16 converted, start with BEGIN:VCARD
// in any case; an unreadable file fails.
bool LooksLikeVCardFile(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == u"vcf" || suffix == u"vcard") return true;
  if (suffix == u"csv") return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray head = f.read(4096);
  if (head.startsWith("\xEF\xBB\xBF")) head = head.mid(3);
  if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
    const bool le = head.startsWith("\xFF\xFE");
    QStringDecoder d(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    head = QString(d(head.mid(2))).toUtf8();
  }
  return head.trimmed().toUpper().startsWith("BEGIN:VCARD");
}

// --- Imports --------------------------------------------------------------------------------------

namespace {

// Columns per source field: the chosen ones, else the automatic mapping; each must be a column of
// the field list that the table really has.
QStringList mappedColumns(const QStringList& header, const QList<CaptionPair>& captions, const QStringList& chosen,
                          const QSet<QString>& tableColumns) {
  // Only columns named in the caption list count, lower-cased, so a chosen column outside that
  // list is dropped.
  QSet<QString> known;
  for (const CaptionPair& p : captions) known.insert(p.column.toLower());
  QStringList out;
  // Chosen columns pair with header positions; a header beyond the end of chosen, or one naming an
  // unknown column, maps to nothing.
  if (!chosen.isEmpty()) {
    for (qsizetype i = 0; i < header.size(); ++i) {
      const QString c = chosen.value(i).trimmed().toLower();
      out << (known.contains(c) && tableColumns.contains(c) ? c : QString());
    }
    return out;
  }
  // Automatic mapping; a caption whose column the table lacks maps to nothing.
  const QList<int> map = AutoMapFields(header, captions);
  for (int idx : map) {
    const QString c = idx >= 0 ? captions[idx].column.toLower() : QString();
    out << (tableColumns.contains(c) ? c : QString());
  }
  return out;
}

// The shared CSV import: reads the header, maps it, and calls `store` with the values of each
// record by column, inside one transaction.
ImportResult importCsv(db::Database& db, const QString& table, const QList<CaptionPair>& captions,
                       const QString& path, const ImportOptions& options,
                       const std::function<Status(const QMap<QString, QString>&, ImportResult&)>& store) {
  ImportResult result;
  QFile file(path);
  if (Status st = openForReading(file, path); !st) {
    result.error = st.error();
    return result;
  }
  auto tableColumns = columnSet(db, table);
  if (!tableColumns) {
    result.error = tableColumns.error();
    return result;
  }
  CsvReader reader(file, options.encoding);
  QStringList header;
  if (!reader.next(header)) {
    result.error = reader.error().isEmpty() ? S(u"文件中没有可导入的记录。") : reader.error();
    return result;
  }
  // The header is the first record; it is mapped once, and every later record is read by position
  // against that mapping.
  const QStringList columns = mappedColumns(header, captions, options.columns, *tableColumns);
  // A header in which no field maps fails the import before any row is stored; the message shows
  // the first caption as an example.
  if (std::all_of(columns.begin(), columns.end(), [](const QString& c) { return c.isEmpty(); })) {
    result.error = S(u"文件的标题行没有一列能对应到字段（标题应是字段名称，如“%1”），无法导入。")
                       .arg(captions.isEmpty() ? QString() : captions.first().caption);
    return result;
  }
  // All rows go in one transaction; a failure from store or from the reader returns an error out
  // of it and ends the import with no counts.
  const Status st = db.transaction([&]() -> Status {
    QStringList record;
    while (reader.next(record)) {
      QMap<QString, QString> values;
      // Fields beyond the header's width are ignored, and short records simply give fewer values.
      for (qsizetype i = 0; i < record.size() && i < columns.size(); ++i) {
        const QString value = record[i].trimmed();
        // Values are trimmed, and empty or unmapped ones never reach store.
        if (columns[i].isEmpty() || value.isEmpty()) continue;
        values.insert(columns[i], value);
      }
      // A record with no usable value is passed over and counts as neither imported nor skipped.
      if (values.isEmpty()) continue;
      if (Status s = store(values, result); !s) return s;
      // The total is unknown while reading, hence -1.
      report(options.progress, result.imported + result.skipped, -1);
    }
    // A parse error after the last good record fails the whole transaction.
    if (!reader.error().isEmpty()) return Status::fail(reader.error());
    return Status::ok();
  });
  if (!st) {
    // A fresh result, so counts and keys from the aborted run aren't reported.
    ImportResult failed;
    failed.error = st.error();
    return failed;
  }
  // The final forced report gives the count reached as the total.
  report(options.progress, result.imported + result.skipped, result.imported + result.skipped, true);
  return result;
}

// Inserts one contact: the fixed columns of an imported contact and its values.
Status insertContact(db::Database& db, const QSet<QString>& tableColumns, QMap<QString, QString> values,
                     const QDateTime& now, ImportResult& result) {
  // Terminal escapes and other controls in a name would be stored raw and act on what shows it.
  const QString name = WithoutControlCharacters(values.value(QStringLiteral("uname")));
  // Only an existing uname is rewritten; without one, the name used for the initials is empty.
  if (values.contains(QStringLiteral("uname"))) values[QStringLiteral("uname")] = name;
  for (const char16_t* c : {u"uhsr", u"ujhjnr"})
    if (values.contains(S(c))) values[S(c)] = normalisedDate(values[S(c)]);
  QStringList columns = {QStringLiteral("nodeparentkey"), QStringLiteral("nodelevel"), QStringLiteral("nodeindex"),
                         QStringLiteral("nodetype"),      QStringLiteral("kzfield2"),  QStringLiteral("kzfield1"),
                         QStringLiteral("inserttime"),    QStringLiteral("updatetime"), QStringLiteral("readcount")};
  // The values follow the column order above: no parent, level 1, index 0, nodetype 2 for a
  // contact, the plain marker so the row is never deciphered, pinyin initials of the name, both
  // timestamps set to now, and read count 0.
  db::Params params = {0, 1, 0, 2, kPlainMarker, PinyinInitials(name), now, now, 0};
  // A contact without a calendar is taken as solar.
  if (!values.contains(QStringLiteral("udtfmt"))) values.insert(QStringLiteral("udtfmt"), S(u"阳历"));
  // Fixed columns can't be overridden by imported values; the static set is built once, from the
  // same list every call starts with.
  static const QSet<QString> fixed(columns.begin(), columns.end());
  for (auto it = values.cbegin(); it != values.cend(); ++it) {
    // Columns the table lacks are dropped without notice.
    if (!tableColumns.contains(it.key()) || fixed.contains(it.key())) continue;
    columns << it.key();
    params << it.value();
  }
  if (Status st = db.exec(insertSql(QStringLiteral("userinfo"), columns), params); !st) return st;
  // The new key is kept so that ReadContactCards can attach the picture to it.
  result.keys << db.lastInsertId();
  ++result.imported;
  return Status::ok();
}

}  // namespace

namespace {

// The contact field list has no column for whether the birthday is solar or lunar, so a lunar
// birthday would come back as a solar one. Our files carry it in one more column at the end; other
// programs read it as an unknown column.
const QString kCalendarCaption = QStringLiteral("生日历法");

// Adds the calendar column only when the list has a birthday and no calendar column of its own; a
// list that already has udtfmt comes back unchanged.
QList<CaptionPair> withCalendarColumn(QList<CaptionPair> captions) {
  bool birthday = false;
  for (const CaptionPair& p : captions) {
    if (p.column.compare(QStringLiteral("udtfmt"), Qt::CaseInsensitive) == 0) return captions;
    birthday = birthday || p.column.compare(QStringLiteral("uhsr"), Qt::CaseInsensitive) == 0;
  }
  if (birthday) captions.append({QStringLiteral("udtfmt"), kCalendarCaption});
  return captions;
}

}  // namespace

ImportResult ReadContactCsv(db::Database& db, const QList<CaptionPair>& fieldList, const QString& path,
                            const ImportOptions& options) {
  const QList<CaptionPair> captions = withCalendarColumn(fieldList);
  const QDateTime now = nowOf(options);
  auto tableColumns = columnSet(db, QStringLiteral("userinfo"));
  if (!tableColumns) return ImportResult{0, 0, tableColumns.error(), {}};
  QSet<QString> existing;
  // Stored contacts are read once, before the import; the set isn't updated as rows go in, so two
  // equal records in one file are both inserted.
  if (options.skipDuplicates) {
    auto stored = storedNameMobiles(db);
    if (!stored) return ImportResult{0, 0, stored.error(), {}};
    existing = *stored;
  }
  return importCsv(db, QStringLiteral("userinfo"), captions, path, options,
                   [&](const QMap<QString, QString>& values, ImportResult& result) -> Status {
                     // The key uses the mapped name and mobile as read, before insertContact
                     // removes control characters.
                     if (options.skipDuplicates &&
                         existing.contains(duplicateKey(values.value(QStringLiteral("uname")),
                                                        values.value(QStringLiteral("umtel"))))) {
                       ++result.skipped;
                       return Status::ok();
                     }
                     return insertContact(db, *tableColumns, values, now, result);
                   });
}

ImportResult ReadTaskCsv(db::Database& db, const QString& path, const ImportOptions& options) {
  const QDateTime now = nowOf(options);
  auto tableColumns = columnSet(db, QStringLiteral("mytask"));
  if (!tableColumns) return ImportResult{0, 0, tableColumns.error(), {}};
  // New top-level tasks are numbered after the largest nodeindex among tasks with parentid 0; with
  // no such task the null result reads as 0, so the first new task gets 1.
  auto last = db.scalar(QStringLiteral("select max(nodeindex) from mytask where parentid=0"));
  if (!last) return ImportResult{0, 0, last.error(), {}};
  qint64 nodeIndex = last->toLongLong();
  return importCsv(
      db, QStringLiteral("mytask"), TaskCaptionList(), path, options,
      [&](const QMap<QString, QString>& values, ImportResult& result) -> Status {
        QStringList columns = {QStringLiteral("parentid"), QStringLiteral("nodelevel"), QStringLiteral("nodeindex")};
        // parentid 0 and nodelevel 0 make each imported task top-level; nodeIndex is shared across
        // calls and rises by one for each stored record.
        db::Params params = {0, 0, ++nodeIndex};
        auto add = [&](const QString& column, const QVariant& value) {
          // Columns the table lacks are dropped, and the first value for a column wins, so the
          // fixed columns above can't be overridden from the file.
          if (!tableColumns->contains(column) || columns.contains(column)) return;
          columns << column;
          params << value;
        };
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
          const QString& column = it.key();
          if (column == u"startdate" || column == u"enddate") {
            // The task view reads the start and end from startdtime and enddtime.
            const QDateTime t = ParseImportDate(it.value(), now);
            // startdate gets only the date text; startdtime or enddtime gets the full date-time.
            add(column, db::formatDate(t.date()));
            add(column == u"startdate" ? QStringLiteral("startdtime") : QStringLiteral("enddtime"), t);
          } else if (column == u"alarmdate") {
            add(column, ParseImportDate(it.value(), now));
          } else if (column == u"rctitle") {
            // Control characters are removed from the title, as they are for contact names.
            add(column, WithoutControlCharacters(it.value()));
          } else {
            add(column, it.value());
          }
        }
        if (Status st = db.exec(insertSql(QStringLiteral("mytask"), columns), params); !st) return st;
        result.keys << db.lastInsertId();
        ++result.imported;
        return Status::ok();
      });
}

namespace {
// A name a picture file can carry.
QString pictureFileName(const QString& contactName, const QString& type) {
  // CardFileName with an empty set: the same sanitising as card exports, without numbering against
  // earlier names.
  QSet<QString> none;
  QString base = CardFileName(contactName, none);
  base.chop(4);  // ".vcf"
  // jpeg and an unknown type both give .jpg.
  const QString ext = type == u"jpeg" || type.isEmpty() ? QStringLiteral("jpg") : type;
  return base + u'.' + ext;
}
}  // namespace

// Reads the table columns and the duplicate set before the transaction, then stores each card and
// its picture inside one transaction.
ImportResult ReadContactCards(db::Database& db, const QString& path, const ImportOptions& options) {
  ImportResult result;
  const QDateTime now = nowOf(options);
  QFile file(path);
  if (Status st = openForReading(file, path); !st) return ImportResult{0, 0, st.error(), {}};
  auto tableColumns = columnSet(db, QStringLiteral("userinfo"));
  if (!tableColumns) return ImportResult{0, 0, tableColumns.error(), {}};
  QSet<QString> existing;
  if (options.skipDuplicates) {
    auto stored = storedNameMobiles(db);
    if (!stored) return ImportResult{0, 0, stored.error(), {}};
    existing = *stored;
  }
  // Pictures are stored only where a userpic table exists; otherwise they are dropped.
  const bool pictures = db.hasTable(QStringLiteral("userpic"));
  const Status st = db.transaction([&]() -> Status {
    return ReadCards(file, options.encoding, [&](const ContactCard& card) -> Status {
      // A card that produced no values at all is ignored and not counted.
      if (card.values.isEmpty()) return Status::ok();
      const QString name = card.values.value(QStringLiteral("uname"));
      // The duplicate test uses the card's chosen name, which finish may have taken from the
      // organisation, an email or a phone.
      if (options.skipDuplicates &&
          existing.contains(duplicateKey(name, card.values.value(QStringLiteral("umtel"))))) {
        ++result.skipped;
      } else {
        if (Status s = insertContact(db, *tableColumns, card.values, now, result); !s) return s;
        if (pictures && !card.photo.isEmpty()) {
          const QString fileName = pictureFileName(name, card.photoType);
          // The picture row links to the contact just inserted, the last key, and uses the file
          // name both as its title and as its file name.
          if (Status s = db.exec(QStringLiteral("insert into userpic (useruid,titlemsg,filename,fjfile) values (?,?,?,?)"),
                                 {result.keys.last(), fileName, fileName, card.photo});
              !s)
            return s;
        }
      }
      report(options.progress, result.imported + result.skipped, -1);
      return Status::ok();
    });
  });
  // Any failure, including one from a card callback, returns only the error.
  if (!st) return ImportResult{0, 0, st.error(), {}};
  report(options.progress, result.imported + result.skipped, result.imported + result.skipped, true);
  return result;
}

// --- Exports --------------------------------------------------------------------------------------

namespace {

// An export target, written whole beside the target and then put in place (see ReplacingFile).
class ExportFile {
 public:
  explicit ExportFile(const QString& path) : file_(path) {}
  bool open() { return keep(file_.open()); }
  QIODevice& device() { return file_.device(); }
  // The first recorded open or commit error wins; otherwise the file's own write error is
  // reported.
  QString error() const { return error_.isEmpty() ? file_.writeError() : error_; }
  bool commit() { return keep(file_.commit()); }

 private:
  // Records a failing status's message and passes its truth value on.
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

  // Scans every contact in key order and filters by keys in memory; only wanted columns the table
  // has are selected, and onRow's false return ends the scan early, as the writers use on a write
  // error.
  Status run(const std::optional<QList<qint64>>& keys, const std::function<bool(qint64, const QStringList&)>& onRow) {
    auto have = columnSet(db_, QStringLiteral("userinfo"));
    if (!have) return Status::fail(have.error());
    // keyid and kzfield2 come first, so select positions of wanted columns start at 2.
    QStringList select = {QStringLiteral("keyid"), QStringLiteral("kzfield2")};
    QList<int> index;
    for (const QString& c : wanted_) {
      if (have->contains(c.toLower())) {
        // index maps each wanted column to its select position, or to -1 when the table lacks it,
        // which yields an empty value.
        index << int(select.size());
        select << db::quoteIdentifier(c.toLower());
      } else {
        index << -1;
      }
    }
    std::optional<QSet<qint64>> only;
    // With keys, only those contacts are passed on; a key listed twice still gives its row once.
    if (keys) only = QSet<qint64>(keys->begin(), keys->end());
    QStringList values;
    return db_.scan(QStringLiteral("select %1 from userinfo where nodetype=2 order by keyid").arg(select.join(u',')), {},
                    [&](const db::RowView& r) {
                      const qint64 key = r.integer(0);
                      if (only && !only->contains(key)) return true;
                      // Each field of an enciphered row is deciphered under its own column name.
                      const bool enciphered = r.text(1) != kPlainMarker;
                      // values is reused across rows; onRow gets it by reference and must copy
                      // anything it keeps.
                      values.clear();
                      for (qsizetype i = 0; i < wanted_.size(); ++i) {
                        if (index[i] < 0) {
                          values << QString();
                          continue;
                        }
                        const QString v = r.text(index[i]);
                        values << (enciphered ? CipherField(v, wanted_[i], true) : v);
                      }
                      return onRow(key, values);
                    });
  }

  // With keys, the count is the number of keys asked for, whether each exists or not; it only
  // sizes the progress.
  Result<int> count(const std::optional<QList<qint64>>& keys) {
    if (keys) return Result<int>::ok(int(keys->size()));
    auto n = db_.scalar(QStringLiteral("select count(*) from userinfo where nodetype=2"));
    if (!n) return Result<int>::fail(n.error());
    return Result<int>::ok(int(n->toLongLong()));
  }

 private:
  db::Database& db_;
  QStringList wanted_;
};

// The card columns, in the order CardContact reads them.
const QStringList& cardColumns() {
  // Order must match CardColumn below: each enumerator indexes both this list and the row values
  // ContactScan returns for it.
  static const QStringList c = {
      QStringLiteral("uname"),  QStringLiteral("uxb"),   QStringLiteral("uhsr"),  QStringLiteral("udtfmt"),
      QStringLiteral("unc"),    QStringLiteral("uwkaddress"), QStringLiteral("uzw"), QStringLiteral("uwtlp"),
      QStringLiteral("uhtlp"),  QStringLiteral("umtel"), QStringLiteral("uwcz"),  QStringLiteral("uhtml"),
      QStringLiteral("uemail"), QStringLiteral("text1"), QStringLiteral("ufz"),   QStringLiteral("ujtdz"),
      QStringLiteral("text2"),  QStringLiteral("uqq"),   QStringLiteral("ujhjnr")};
  return c;
}
enum CardColumn {
  kName, kSex, kBirthday, kCalendar, kNick, kOrg, kTitle, kWorkTel, kHomeTel, kMobile, kFax, kUrl, kEmail, kEmail2,
  kNote, kHomeAddress, kWorkAddress, kQq, kWedding
};

// vCard 2.1 has no escapes for line breaks: a value holding one is written quoted-printable.
QByteArray card21Line(const QByteArray& property, const QString& value, QStringEncoder& gbk) {
  // A value without a line break is written as encoded, even when empty, so every property line
  // always appears.
  if (!value.contains(u'\n') && !value.contains(u'\r')) return property + ':' + QByteArray(gbk(value)) + "\r\n";
  QString normalised = value;
  // CR LF, a lone CR and a lone LF all become CR LF, the quoted-printable hard break.
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  normalised.replace(u'\n', QStringLiteral("\r\n"));
  const QByteArray bytes = gbk(normalised);
  QByteArray out = property + ";CHARSET=GBK;ENCODING=QUOTED-PRINTABLE:";
  int width = int(out.size());
  static const char hex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    const uchar c = uchar(ch);
    QByteArray piece;
    // Printable ASCII other than = passes through, as does the space; every other byte becomes =XX
    // in upper-case hex.
    if ((c >= 33 && c <= 126 && c != '=') || c == ' ')
      piece = QByteArray(1, char(c));
    else
      piece = QByteArray("=") + hex[c >> 4] + hex[c & 15];
    // Soft line breaks keep lines within 76 characters.
    if (width + piece.size() > 75) {
      out += "=\r\n";
      // Continuation lines count from zero width.
      width = 0;
    }
    out += piece;
    width += int(piece.size());
  }
  return out + "\r\n";
}

// A vCard 2.1 card from cardColumns values, encoded with the given encoder; it writes only the
// name, gender, birthday, nickname, organisation, title, four phones, URL, first email and note.
QByteArray card21(const QStringList& v, QStringEncoder& gbk) {
  QByteArray out = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
  const QString name = v[kName];
  out += card21Line("FN", name, gbk);
  QString family, given;
  // Family and given name are split only for a name starting with a non-ASCII character; other
  // names leave both empty, so N is just a semicolon.
  if (!name.isEmpty() && name[0].unicode() >= 128 && QByteArray(gbk(name)).size() > 1) {
    // One Chinese character of family name (a pair when it is a surrogate pair).
    const int first = name[0].isHighSurrogate() && name.size() > 1 ? 2 : 1;
    family = name.left(first);
    given = name.mid(first);
  }
  // A semicolon would split the N value, so it is escaped.
  family.replace(u';', QStringLiteral("\\;"));
  given.replace(u';', QStringLiteral("\\;"));
  out += card21Line("N", family + u';' + given, gbk);
  // X-WAB-GENDER 1 for female and 2 for male, matching the reader's test for 2; no line is written
  // when neither character appears.
  if (v[kSex].contains(u"女"))
    out += "X-WAB-GENDER:1\r\n";
  else if (v[kSex].contains(u"男"))
    out += "X-WAB-GENDER:2\r\n";
  // Only stored text longer than eight characters is parsed; it is written as yyyyMMdd.
  if (v[kBirthday].size() > 8) {
    const QDateTime d = db::parseDateTime(v[kBirthday]);
    if (d.isValid()) out += "BDAY:" + d.date().toString(QStringLiteral("yyyyMMdd")).toLatin1() + "\r\n";
  }
  out += card21Line("NICKNAME", v[kNick], gbk);
  out += card21Line("ORG", v[kOrg], gbk);
  out += card21Line("TITLE", v[kTitle], gbk);
  out += card21Line("TEL;WORK;VOICE", v[kWorkTel], gbk);
  out += card21Line("TEL;HOME;VOICE", v[kHomeTel], gbk);
  out += card21Line("TEL;CELL;VOICE", v[kMobile], gbk);
  out += card21Line("TEL;WORK;FAX", v[kFax], gbk);
  out += card21Line("URL", v[kUrl], gbk);
  out += card21Line("EMAIL;PREF;INTERNET", v[kEmail], gbk);
  out += card21Line("NOTE", v[kNote], gbk);
  out += "REV:20051213T004258Z\r\nEND:VCARD\r\n";
  return out;
}

// Backslash, comma and semicolon get a backslash in front; CR, LF and CR LF each become \n.
QString escape30(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == u'\\' || c == u',' || c == u';') {
      out += u'\\';
      out += c;
    } else if (c == u'\r') {
      out += QStringLiteral("\\n");
      if (i + 1 < value.size() && value[i + 1] == u'\n') ++i;
    } else if (c == u'\n') {
      out += QStringLiteral("\\n");
    } else {
      out += c;
    }
  }
  return out;
}

// Folds a content line at 75 octets without cutting a UTF-8 sequence.
void appendFolded(QByteArray& out, const QByteArray& line) {
  // The first segment holds up to 75 octets and later ones 74 after their leading blank, so each
  // physical line stays at 75: a 100-octet line gives 75, then a blank and 25.
  qsizetype start = 0;
  int limit = 75;
  while (line.size() - start > limit) {
    qsizetype cut = start + limit;
    while (cut > start && (uchar(line[cut]) & 0xC0) == 0x80) --cut;
    out += line.mid(start, cut - start);
    out += "\r\n ";
    start = cut;
    limit = 74;
  }
  out += line.mid(start);
  out += "\r\n";
}

// A vCard 3.0 card in UTF-8 carrying every cardColumns field; empty properties are left out,
// except FN and N.
QByteArray card30(const QStringList& v) {
  QByteArray out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  auto prop = [&](const char* name, const QString& value, bool always = false) {
    if (value.isEmpty() && !always) return;
    appendFolded(out, QByteArray(name) + ':' + escape30(value).toUtf8());
  };
  const QString name = v[kName];
  prop("FN", name, true);
  QString family, given = name;
  // A name of two or more units that starts with non-ASCII gets its first character as the family
  // name; a surrogate pair counts as one character when the name is longer than the pair.
  if (!name.isEmpty() && name[0].unicode() >= 128 && name.size() > 1) {
    const int first = name[0].isHighSurrogate() && name.size() > 2 ? 2 : 1;
    family = name.left(first);
    given = name.mid(first);
  }
  // The three trailing empty components complete N's five parts.
  appendFolded(out, "N:" + (escape30(family) + u';' + escape30(given) + QStringLiteral(";;;")).toUtf8());
  prop("NICKNAME", v[kNick]);
  if (v[kSex].contains(u"女"))
    out += "X-WAB-GENDER:1\r\n";
  else if (v[kSex].contains(u"男"))
    out += "X-WAB-GENDER:2\r\n";
  // A lunar birthday's month and day are lunar: a Gregorian BDAY would name the wrong day, and its
  // stored text is written as it stands (lunar day 30 is no Gregorian date).
  if (v[kCalendar] == u"阴历") {
    // Written as X-LUNAR-BIRTHDAY, which CardBuilder reads back as a lunar birthday.
    if (const QString lunar = lunarDateText(v[kBirthday]); !lunar.isEmpty())
      out += "X-LUNAR-BIRTHDAY:" + lunar.toLatin1() + "\r\n";
  } else if (const QDateTime birthday = db::parseDateTime(v[kBirthday]); birthday.isValid()) {
    out += "BDAY:" + birthday.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + "\r\n";
  }
  const QDateTime wedding = db::parseDateTime(v[kWedding]);
  // CardBuilder reads X-ANNIVERSARY back into the wedding day column.
  if (wedding.isValid()) out += "X-ANNIVERSARY:" + wedding.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + "\r\n";
  prop("ORG", v[kOrg]);
  prop("TITLE", v[kTitle]);
  prop("TEL;TYPE=WORK,VOICE", v[kWorkTel]);
  prop("TEL;TYPE=HOME,VOICE", v[kHomeTel]);
  prop("TEL;TYPE=CELL,VOICE", v[kMobile]);
  prop("TEL;TYPE=WORK,FAX", v[kFax]);
  // PREF marks the first email, so a reader puts it first; the second follows untagged.
  prop("EMAIL;TYPE=INTERNET,PREF", v[kEmail]);
  prop("EMAIL;TYPE=INTERNET", v[kEmail2]);
  prop("URL", v[kUrl]);
  // The address goes into the street component, third of seven.
  if (!v[kHomeAddress].isEmpty())
    appendFolded(out, "ADR;TYPE=HOME:;;" + escape30(v[kHomeAddress]).toUtf8() + ";;;;");
  if (!v[kWorkAddress].isEmpty())
    appendFolded(out, "ADR;TYPE=WORK:;;" + escape30(v[kWorkAddress]).toUtf8() + ";;;;");
  prop("X-QQ", v[kQq]);
  prop("NOTE", v[kNote]);
  out += "END:VCARD\r\n";
  return out;
}

// An export result holding only the message.
ExportResult failed(const QString& message) {
  ExportResult r;
  r.error = message;
  return r;
}

}  // namespace

// Builds a unique file name: controls and forbidden characters become _, trailing dots and blanks
// go, and a leading dot becomes _. Used names are kept lower-cased, so "Li" and then "li" give
// Li.vcf and li (2).vcf.
QString CardFileName(const QString& name, QSet<QString>& used) {
  static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
  QString base;
  for (QChar c : name.trimmed()) base += (c.unicode() < 32 || c.unicode() == 127 || forbidden.contains(c)) ? u'_' : c;
  while (base.endsWith(u'.') || base.endsWith(u' ')) base.chop(1);
  if (base.startsWith(u'.')) base[0] = u'_';
  // File names are at most 255 bytes; a Chinese character takes three in UTF-8.
  if (base.size() > 60) base = base.left(60).trimmed();
  // A name that is empty after trimming and stripping gets the fallback name.
  if (base.isEmpty()) base = S(u"未命名");
  QString candidate = base + QStringLiteral(".vcf");
  // Numbering starts at 2 and takes the first name not yet used.
  for (int n = 2; used.contains(candidate.toLower()); ++n)
    candidate = base + QStringLiteral(" (%1).vcf").arg(n);
  used.insert(candidate.toLower());
  return candidate;
}

ExportResult WriteContactCsv(db::Database& db, const QList<CaptionPair>& captions, const QString& path,
                             const ExportOptions& options) {
  QSet<QString> chosen;
  // An empty choice exports every column.
  for (const QString& c : options.columns) chosen.insert(c.toLower());
  QStringList header, columns;
  for (const CaptionPair& p : withCalendarColumn(captions)) {
    const bool calendar = p.column.compare(QStringLiteral("udtfmt"), Qt::CaseInsensitive) == 0;
    // The calendar goes with the birthday, whatever the ticks say.
    if (!chosen.isEmpty() && !chosen.contains(p.column.toLower()) &&
        !(calendar && chosen.contains(QStringLiteral("uhsr"))))
      continue;
    header << p.caption;
    columns << p.column;
  }
  ContactScan scan(db, columns);
  // The total only drives progress.
  auto total = scan.count(options.keys);
  if (!total) return failed(total.error());
  ExportFile file(path);
  if (!file.open()) return failed(file.error());
  ExportResult result;
  CsvWriter writer(file.device(), options.csv == CsvFlavor::Utf8WithBom ? TextEncoding::Utf8 : TextEncoding::Gb18030,
                   options.csv == CsvFlavor::Utf8WithBom);
  const Status st = scan.run(options.keys, [&](qint64, const QStringList& values) {
    // The header goes out with the first row, so a scan with no rows leaves the file empty.
    if (result.written == 0) writer.write(header);
    writer.write(values);
    ++result.written;
    report(options.progress, result.written, *total);
    // A write error ends the scan.
    return writer.error().isEmpty();
  });
  if (!st) return failed(st.error());
  if (result.written == 0) {
    // Nothing to write: the file is left empty.
    if (!file.commit()) return failed(file.error());
    // The empty file has already been committed when the no-records error is returned.
    return failed(S(kNoMatchingRecords));
  }
  // The writer's error comes first, since it names the failed device write.
  if (!writer.flush() || !file.commit()) return failed(writer.error().isEmpty() ? file.error() : writer.error());
  report(options.progress, result.written, *total, true);
  result.files << path;
  return result;
}

ExportResult WriteContactCards(db::Database& db, const QString& folder, const ExportOptions& options) {
  // The folder must already exist; nothing here creates it.
  if (!QFileInfo(folder).isDir()) return failed(S(u"文件夹“") + lineBreakFree(folder) + S(u"”不存在。"));
  const QDir dir(folder);
  ContactScan scan(db, cardColumns());
  auto total = scan.count(options.keys);
  if (!total) return failed(total.error());
  QStringEncoder gbk("GB18030");
  QSet<QString> used;
  ExportResult result;
  QString error;
  const Status st = scan.run(options.keys, [&](qint64, const QStringList& v) {
    // The name is made safe, so the file stays inside the folder.
    const QString path = dir.filePath(CardFileName(v[kName], used));
    // Each card is written whole to its own file; a failure ends the scan, and the files already
    // written stay listed in the result.
    if (Status w = WriteReplacingFile(path, card21(v, gbk)); !w) {
      error = w.error();
      return false;
    }
    result.files << path;
    ++result.written;
    report(options.progress, result.written, *total);
    return true;
  });
  // A write error comes back with the files written so far, unlike the other failures, which
  // return only the message.
  if (!error.isEmpty()) {
    result.error = error;
    return result;
  }
  if (!st) return failed(st.error());
  if (result.written == 0) return failed(S(kNoMatchingRecords));
  report(options.progress, result.written, *total, true);
  return result;
}

// One contact by key; the scan walks the contacts until it reaches that key.
ExportResult WriteContactCard(db::Database& db, const QString& path, qint64 key) {
  ContactScan scan(db, cardColumns());
  QStringEncoder gbk("GB18030");
  QByteArray card;
  const Status st = scan.run(QList<qint64>{key}, [&](qint64, const QStringList& v) {
    card = card21(v, gbk);
    // Stops after the first matching row.
    return false;
  });
  if (!st) return failed(st.error());
  // No row for the key leaves card empty.
  if (card.isEmpty()) return failed(S(kNoMatchingRecords));
  ExportFile file(path);
  if (!file.open() || file.device().write(card) != card.size() || !file.commit()) return failed(file.error());
  ExportResult result;
  result.written = 1;
  result.files << path;
  return result;
}

// All cards go into one UTF-8 file, buffered and written in blocks of at least kChunkSize.
ExportResult WriteContactCards3(db::Database& db, const QString& path, const ExportOptions& options) {
  ContactScan scan(db, cardColumns());
  auto total = scan.count(options.keys);
  if (!total) return failed(total.error());
  ExportFile file(path);
  if (!file.open()) return failed(file.error());
  ExportResult result;
  QByteArray buffer;
  bool writeFailed = false;
  const Status st = scan.run(options.keys, [&](qint64, const QStringList& v) {
    buffer += card30(v);
    if (buffer.size() >= kChunkSize) {
      // A short write ends the scan and fails the export afterwards.
      writeFailed = file.device().write(buffer) != buffer.size();
      buffer.clear();
    }
    ++result.written;
    report(options.progress, result.written, *total);
    return !writeFailed;
  });
  if (!st) return failed(st.error());
  if (result.written == 0) {
    if (!file.commit()) return failed(file.error());
    return failed(S(kNoMatchingRecords));
  }
  // What remains in the buffer is written before commit.
  if (writeFailed || file.device().write(buffer) != buffer.size() || !file.commit()) return failed(file.error());
  report(options.progress, result.written, *total, true);
  result.files << path;
  return result;
}

ExportResult WriteTaskCsv(db::Database& db, const QString& path, const QDate& start, const QDate& end,
                          const ExportOptions& options) {
  // Exports tasks whose period meets the inclusive range from start to end; an invalid or reversed
  // range fails before anything is read.
  if (!start.isValid() || !end.isValid() || end < start) return failed(S(kWrongDateRange));
  auto have = columnSet(db, QStringLiteral("mytask"));
  if (!have) return failed(have.error());
  const QList<CaptionPair> fields = TaskCaptionList();
  QStringList header;
  QStringList select;
  for (const CaptionPair& p : fields) {
    header << p.caption;
    // Missing columns are selected as NULL, so each field keeps its position in the list.
    select << (have->contains(p.column) ? db::quoteIdentifier(p.column) : QStringLiteral("NULL"));
  }
  // The editor keeps a task's start and end in startdtime and enddtime; older rows only in
  // startdate and enddate.
  const bool dateTimes = have->contains(QStringLiteral("startdtime")) && have->contains(QStringLiteral("enddtime"));
  // Empty strings count as no value, so the first non-empty of the date-time and the plain date is
  // used.
  const QString startExpr = dateTimes ? QStringLiteral("coalesce(nullif(startdtime,''),nullif(startdate,''))")
                                      : QStringLiteral("nullif(startdate,'')");
  const QString endExpr = dateTimes ? QStringLiteral("coalesce(nullif(enddtime,''),nullif(enddate,''))")
                                    : QStringLiteral("nullif(enddate,'')");
  // The two date expressions follow the field columns, at startIndex and startIndex + 1.
  const int startIndex = int(select.size());
  select << startExpr << endExpr;
  // A task matches when it starts on or before end and either ends on or after start or has no
  // end; substr keeps only the date part of either form.
  const QString where =
      QStringLiteral(" from mytask where substr(%1,1,10)<=? and (substr(%2,1,10)>=? or %2 is null)").arg(startExpr, endExpr);
  // The first placeholder takes end and the second takes start.
  const db::Params params = {db::formatDate(end), db::formatDate(start)};
  auto total = db.scalar(QStringLiteral("select count(*)") + where, params);
  if (!total) return failed(total.error());
  ExportFile file(path);
  if (!file.open()) return failed(file.error());
  CsvWriter writer(file.device(), options.csv == CsvFlavor::Utf8WithBom ? TextEncoding::Utf8 : TextEncoding::Gb18030,
                   options.csv == CsvFlavor::Utf8WithBom);
  ExportResult result;
  const int count = int(total->toLongLong());
  QStringList values;
  const Status st = db.scan(QStringLiteral("select ") + select.join(u',') + where + QStringLiteral(" order by id"),
                            params, [&](const db::RowView& r) {
                              if (result.written == 0) writer.write(header);
                              values.clear();
                              for (int i = 0; i < fields.size(); ++i) {
                                // startdate and enddate come from the merged expressions instead
                                // of their own columns.
                                if (fields[i].column == u"startdate")
                                  values << r.text(startIndex);
                                else if (fields[i].column == u"enddate")
                                  values << r.text(startIndex + 1);
                                else
                                  values << r.text(i);
                              }
                              writer.write(values);
                              ++result.written;
                              report(options.progress, result.written, count);
                              return writer.error().isEmpty();
                            });
  if (!st) return failed(st.error());
  if (result.written == 0) {
    if (!file.commit()) return failed(file.error());
    return failed(S(kNoMatchingRecords));
  }
  if (!writer.flush() || !file.commit()) return failed(writer.error().isEmpty() ? file.error() : writer.error());
  report(options.progress, result.written, count, true);
  result.files << path;
  return result;
}

}  // namespace velora::contacts
