// CSV files of contacts and tasks: reading and writing records, the preview, the imports and the
// exports.

#include "contacts/contactfiles.h"

#include "common/filesafety.h"
#include "contacts/contactfiles_parts.h"
#include "crypto/cipher.h"
#include "storage/database.h"
#include "text/pinyin.h"

#include <QFile>
#include <QSet>
#include <algorithm>

namespace velora::contacts {

// --- CSV writing ----------------------------------------------------------------------------------

QString CsvQuote(const QString& value) {
  // Every value is quoted whatever it holds, and each quote inside it is doubled: a"b becomes
  // "a""b". An empty value becomes "", so it still counts as a field. The two extra reserved
  // characters are the enclosing quotes.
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

// Each record ends in CRLF. A newline inside a value stays inside its quotes, and the reader keeps
// it as part of the field.
QString CsvRecord(const QStringList& values) {
  QString line;
  for (qsizetype i = 0; i < values.size(); ++i) {
    if (i) line += u',';
    line += CsvQuote(values[i]);
  }
  line += QStringLiteral("\r\n");
  return line;
}

CsvWriter::CsvWriter(QIODevice& device, TextEncoding encoding, bool byteOrderMark)
    : device_(device),
      encoder_(encoding == TextEncoding::Utf8 ? QStringEncoder(QStringConverter::Utf8) : QStringEncoder("GB18030")) {
  // The byte order mark goes into the buffer before any record, so it is the first bytes written.
  // GB18030 output never gets one.
  if (byteOrderMark && encoding == TextEncoding::Utf8) buffer_ = QByteArrayLiteral("\xEF\xBB\xBF");
}

// Whatever is still buffered is written when the writer goes. The exports below call flush()
// themselves and check it before committing.
CsvWriter::~CsvWriter() { flush(); }

void CsvWriter::write(const QStringList& values) {
  buffer_ += encoder_(CsvRecord(values));
  // Records gather in buffer_ and are written in pieces of at least kChunkSize bytes.
  if (buffer_.size() >= kChunkSize) flush();
}

bool CsvWriter::flush() {
  // Once a write has failed, nothing more is written: the buffer is neither written nor cleared,
  // and the first error stands.
  if (buffer_.isEmpty() || !error_.isEmpty()) return error_.isEmpty();
  // A short write counts as a failure. The buffer is cleared either way.
  if (device_.write(buffer_) != buffer_.size()) error_ = device_.errorString();
  buffer_.clear();
  return error_.isEmpty();
}

// --- CSV reading ----------------------------------------------------------------------------------

CsvReader::CsvReader(QIODevice& device, TextEncoding encoding) : device_(device), encoding_(encoding) {}
CsvReader::~CsvReader() = default;

bool CsvReader::next(QStringList& record) {
  while (ready_.empty() && !atEnd_ && error_.isEmpty()) fill();
  // Once an error is set, records still waiting in ready_ are not handed out.
  if (!error_.isEmpty() || ready_.empty()) return false;
  // recordLine_ keeps the line on which the returned record began.
  recordLine_ = ready_.front().first;
  record = std::move(ready_.front().second);
  ready_.pop_front();
  return true;
}

bool CsvReader::fill() {
  // The first call settles the encoding and strips the mark before any text is decoded.
  if (!started_) {
    started_ = true;
    if (encoding_ == TextEncoding::Auto) encoding_ = DetectEncoding(device_);
    // A byte order mark that matches the encoding is consumed, so it cannot become part of the
    // first header caption.
    if (const int mark = ByteOrderMarkLength(device_.peek(3), encoding_)) device_.read(mark);
    decoder_ = makeDecoder(encoding_);
    // NUL bytes mark a binary file (UTF-16 text has them in every ASCII character).
    const bool wide = encoding_ == TextEncoding::Utf16LE || encoding_ == TextEncoding::Utf16BE;
    // Only the first chunk is examined here. parse() catches NULs that come later and reports
    // their line.
    if (!wide && device_.peek(kChunkSize).contains('\0')) {
      error_ = S(u"文件已损坏或不是文本文件：文件中含有空字符。");
      atEnd_ = true;
      return false;
    }
  }
  const QByteArray chunk = device_.read(kChunkSize);
  // An empty read means the input has ended, and any record still open is completed.
  if (chunk.isEmpty()) {
    atEnd_ = true;
    switch (state_) {
      // A quote that opened and never closed fails the read, naming the line on which its record
      // began.
      case State::Quoted:
        error_ = S(u"文件已损坏：第%1行开始的引号没有结束。").arg(startLine_);
        return false;
      case State::FieldStart:
        // If nothing is pending (the input ended after a line end, or is empty), no last record is
        // added. Otherwise pending blanks become the last value: a final line "a, " with no
        // newline gives "a" and " ".
        if (record_.isEmpty() && field_.isEmpty() && blanks_.isEmpty()) return false;
        field_ = blanks_;
        blanks_.clear();
        [[fallthrough]];
      // Input ending inside an unquoted field, or right after a closing quote, closes that field
      // and its record.
      default:
        endField();
        endRecord();
    }
    return false;
  }
  const QString text = (*decoder_)(chunk);
  // On undecodable bytes, the text before the first replacement character is still parsed so that
  // line_ reaches the line holding them. An error that parse() sets in that text, such as a NUL,
  // takes precedence over the message about bad bytes.
  if (decoder_->hasError()) {
    const qsizetype bad = text.indexOf(QChar(QChar::ReplacementCharacter));
    const qsizetype upTo = bad < 0 ? text.size() : bad;
    parse(text.left(upTo));
    if (error_.isEmpty()) error_ = badBytes(line_);
    return false;
  }
  parse(text);
  return true;
}

void CsvReader::endField() {
  record_ << field_;
  field_.clear();
  state_ = State::FieldStart;
}

void CsvReader::endRecord() {
  // A blank line is one unquoted value that is blank.
  const bool blank = record_.size() == 1 && !fieldQuoted_ && record_.first().trimmed().isEmpty();
  if (!blank) ready_.emplace_back(startLine_, std::move(record_));
  record_ = QStringList();
  fieldQuoted_ = false;
  // parse() raises line_ right after each endRecord, so startLine_ is the line on which the next
  // record begins.
  startLine_ = line_ + 1;
}

void CsvReader::parse(const QString& text) {
  for (const QChar c : text) {
    // Checked on each decoded character, so NULs are caught in UTF-16 text and in later chunks
    // too.
    if (c.unicode() == 0) {
      error_ = S(u"文件已损坏或不是文本文件：第%1行含有空字符。").arg(line_);
      return;
    }
    // A CR ends the line at once. A LF that follows it, even at the start of the next chunk, is
    // swallowed, so CRLF counts as one line end.
    if (skipLf_) {
      skipLf_ = false;
      if (c == u'\n') continue;
    }
    const bool lineEnd = c == u'\r' || c == u'\n';
    switch (state_) {
      case State::FieldStart:
        // Spaces and tabs before a field wait in blanks_. They are dropped when the field turns
        // out to be quoted and kept when it is not: ' "x"' gives x, while ' x' gives ' x'.
        if (c == u'"') {
          blanks_.clear();
          fieldQuoted_ = true;
          state_ = State::Quoted;
        } else if (c == u' ' || c == u'\t') {
          blanks_ += c;
        } else {
          field_ = blanks_;
          blanks_.clear();
          // A comma right after blanks makes those blanks the field's value.
          if (c == u',') {
            endField();
          } else if (lineEnd) {
            endField();
            endRecord();
            skipLf_ = c == u'\r';
            ++line_;
          } else {
            field_ += c;
            state_ = State::Unquoted;
          }
        }
        break;
      case State::Unquoted:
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
          // Newlines inside quotes belong to the value. line_ still counts each LF so later
          // messages name the right line; a CR alone inside quotes is kept but not counted.
          if (c == u'\n') ++line_;
        }
        break;
      case State::QuoteInQuoted:
        // A doubled quote inside quotes stands for one quote character.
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
          // The field then reads on as unquoted, so "ab"cd gives abcd.
          state_ = State::Unquoted;
        }
        break;
    }
  }
}

Result<CsvPreview> PreviewCsv(const QString& path, int maxRows, TextEncoding encoding) {
  QFile file(path);
  // The preview opens the file itself and needs nothing from the database.
  if (Status st = openForReading(file, path); !st) return Result<CsvPreview>::fail(st.error());
  CsvReader reader(file, encoding);
  CsvPreview preview;
  QStringList record;
  // The first record is the header. A file with no record fails with the reader's error, or with a
  // message of its own when there is none.
  if (!reader.next(record)) {
    return Result<CsvPreview>::fail(reader.error().isEmpty() ? S(u"文件中没有可导入的记录。") : reader.error());
  }
  preview.header = record;
  while (preview.rows.size() < maxRows && reader.next(record)) preview.rows << record;
  // A read error fails the preview only when it stops the preview short of maxRows rows; an error
  // found beyond them does not show here.
  if (!reader.error().isEmpty() && preview.rows.size() < maxRows) return Result<CsvPreview>::fail(reader.error());
  // With TextEncoding::Auto, this is the encoding the reader detected, so the caller can show it
  // or pass it on to the import.
  preview.encoding = reader.encoding();
  return Result<CsvPreview>::ok(preview);
}

// --- Field lists ----------------------------------------------------------------------------------

QList<CaptionPair> TaskCaptionList() {
  // rctitle appears under two captions, so AutoMapFields maps either heading to it, and
  // WriteTaskCsv writes its value under both.
  static const char16_t* const pairs[][2] = {
      {u"rctitle", u"日程"},       {u"title", u"目标"},        {u"text1", u"任务成果"},    {u"text2", u"量化标准"},
      {u"text3", u"可利用资源"},   {u"text4", u"需采取行动"},  {u"text5", u"总结"},        {u"updatetime", u"更新日期"},
      {u"rctitle", u"任务目标"},   {u"activelevel", u"级别"},  {u"startdate", u"开始日期"}, {u"enddate", u"结束日期"},
      {u"remarck", u"备注"},       {u"progress", u"进度"},     {u"tasklevel", u"优先级"}};
  QList<CaptionPair> out;
  for (const auto& p : pairs) out.append({S(p[0]), S(p[1])});
  return out;
}

// Each source heading is matched in two passes. The first compares it with the captions
// case-insensitively, with its ends trimmed; the second, if that fails, compares them with all
// white space removed, so "Start Date" matches "StartDate". The first matching caption wins, and
// -1 means no match.
QList<int> AutoMapFields(const QStringList& sourceFields, const QList<CaptionPair>& fields) {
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
    for (int i = 0; i < fields.size() && found < 0; ++i)
      if (fields[i].caption.trimmed().compare(trimmed, Qt::CaseInsensitive) == 0) found = i;
    const QString tight = squeeze(source);
    // A heading of white space alone skips the second pass, which would otherwise match a blank
    // caption.
    for (int i = 0; i < fields.size() && found < 0 && !tight.isEmpty(); ++i)
      if (squeeze(fields[i].caption).compare(tight, Qt::CaseInsensitive) == 0) found = i;
    out << found;
  }
  return out;
}

// --- Dates ----------------------------------------------------------------------------------------

QDateTime ZeroDateTime() { return db::localDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

QDateTime ParseImportDate(const QString& text, const QDateTime& now) {
  // Text without a 'T' goes through db::parseDateTime, and `now` stands in when it cannot be read.
  if (!text.contains(u'T')) {
    const QDateTime t = db::parseDateTime(text.trimmed());
    return t.isValid() ? t : now;
  }
  // Compact stamps put the year at characters 0–3, the month at 4–5 and the day at 6–7, with the
  // hours, minutes and seconds at 9–14. Nine characters or fewer give ZeroDateTime.
  if (text.size() <= 9) return ZeroDateTime();
  const QDate date = QDate::fromString(text.mid(0, 4) + u'-' + text.mid(4, 2) + u'-' + text.mid(6, 2),
                                       QStringLiteral("yyyy-MM-dd"));
  QTime time(0, 0);
  // With 10 to 14 characters, the time stays at midnight.
  if (text.size() >= 15)
    time = QTime::fromString(text.mid(9, 2) + u':' + text.mid(11, 2) + u':' + text.mid(13, 2),
                             QStringLiteral("HH:mm:ss"));
  // A date or time that does not exist, such as month 13, gives `now`.
  if (!date.isValid() || !time.isValid()) return now;
  return db::localDateTime(date, time);
}

// --- Imports --------------------------------------------------------------------------------------

namespace {

// Columns per source field: the chosen ones, else the automatic mapping; each must be a column of
// the field list that the table really has.
QStringList mappedColumns(const QStringList& header, const QList<CaptionPair>& captions, const QStringList& chosen,
                          const QSet<QString>& tableColumns) {
  // known holds the lower-cased column names of the field list. Chosen and automatic names are
  // lower-cased before they are checked against it and against tableColumns.
  QSet<QString> known;
  for (const CaptionPair& p : captions) known.insert(p.column.toLower());
  QStringList out;
  if (!chosen.isEmpty()) {
    for (qsizetype i = 0; i < header.size(); ++i) {
      // chosen may be shorter than the header: chosen.value(i) then gives an empty name, and that
      // field is dropped.
      const QString c = chosen.value(i).trimmed().toLower();
      out << (known.contains(c) && tableColumns.contains(c) ? c : QString());
    }
    return out;
  }
  const QList<int> map = AutoMapFields(header, captions);
  for (int idx : map) {
    // An unmapped heading (-1) yields an empty name, which drops its field.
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
  // The table's columns are read before the file is parsed, so a missing table fails before any
  // record is read.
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
  // columns has one entry per header field, and an empty entry means that field is ignored.
  const QStringList columns = mappedColumns(header, captions, options.columns, *tableColumns);
  if (std::all_of(columns.begin(), columns.end(), [](const QString& c) { return c.isEmpty(); })) {
    // When no heading maps to a column, the import fails, and the message names the first caption
    // as an example of a valid heading.
    result.error = S(u"文件的标题行没有一列能对应到字段（标题应是字段名称，如“%1”），无法导入。")
                       .arg(captions.isEmpty() ? QString() : captions.first().caption);
    return result;
  }
  // All records are stored inside one transaction. If storing one fails, or the reader fails part
  // way, the failure is returned as a fresh ImportResult that carries only the error, so the
  // counts gathered so far are discarded.
  const Status st = db.transaction([&]() -> Status {
    QStringList record;
    while (reader.next(record)) {
      QMap<QString, QString> values;
      // Values beyond the header's width are ignored. Values that trim to empty are left out, and
      // a record with no value left is skipped without being counted.
      for (qsizetype i = 0; i < record.size() && i < columns.size(); ++i) {
        const QString value = record[i].trimmed();
        if (columns[i].isEmpty() || value.isEmpty()) continue;
        values.insert(columns[i], value);
      }
      if (values.isEmpty()) continue;
      if (Status s = store(values, result); !s) return s;
      // The total is -1 while reading because it is not known until the file ends.
      report(options.progress, result.imported + result.skipped, -1);
    }
    if (!reader.error().isEmpty()) return Status::fail(reader.error());
    return Status::ok();
  });
  if (!st) {
    ImportResult failed;
    failed.error = st.error();
    return failed;
  }
  // The final report gives the number done as the total as well.
  report(options.progress, result.imported + result.skipped, result.imported + result.skipped, true);
  return result;
}

}  // namespace

namespace {

// The contact field list has no column for whether the birthday is solar or lunar, so a lunar
// birthday would come back as a solar one. Our files carry it in one more column at the end; other
// programs read it as an unknown column.
const QString kCalendarCaption = QStringLiteral("生日历法");

// udtfmt is added only when the list has uhsr and no udtfmt yet, so applying this twice changes
// nothing.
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
  // Duplicates are checked only against the names and mobiles stored before the import: existing
  // is not extended during the run, so repeats within one file are not skipped by this check.
  if (options.skipDuplicates) {
    auto stored = storedNameMobiles(db);
    if (!stored) return ImportResult{0, 0, stored.error(), {}};
    existing = *stored;
  }
  return importCsv(db, QStringLiteral("userinfo"), captions, path, options,
                   [&](const QMap<QString, QString>& values, ImportResult& result) -> Status {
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
  // New tasks go at the top level after the last one stored there. On a table with no such rows,
  // max() is NULL, which toLongLong reads as 0, so the first imported task gets nodeindex 1.
  auto last = db.scalar(QStringLiteral("select max(nodeindex) from mytask where parentid=0"));
  if (!last) return ImportResult{0, 0, last.error(), {}};
  qint64 nodeIndex = last->toLongLong();
  return importCsv(
      db, QStringLiteral("mytask"), TaskCaptionList(), path, options,
      [&](const QMap<QString, QString>& values, ImportResult& result) -> Status {
        QStringList columns = {QStringLiteral("parentid"), QStringLiteral("nodelevel"), QStringLiteral("nodeindex")};
        // Each imported task is a root row (parentid 0, nodelevel 0) with the next nodeindex.
        db::Params params = {0, 0, ++nodeIndex};
        auto add = [&](const QString& column, const QVariant& value) {
          // add skips columns the table lacks and any column already set, so file values cannot
          // override the three fixed columns, and each mapped column is written once.
          if (!tableColumns->contains(column) || columns.contains(column)) return;
          columns << column;
          params << value;
        };
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
          const QString& column = it.key();
          if (column == u"startdate" || column == u"enddate") {
            // The task view reads the start and end from startdtime and enddtime.
            const QDateTime t = ParseImportDate(it.value(), now);
            // The date alone goes to startdate or enddate, and the full date and time go to
            // startdtime or enddtime.
            add(column, db::formatDate(t.date()));
            add(column == u"startdate" ? QStringLiteral("startdtime") : QStringLiteral("enddtime"), t);
          } else if (column == u"alarmdate") {
            add(column, ParseImportDate(it.value(), now));
          } else if (column == u"rctitle") {
            add(column, WithoutControlCharacters(it.value()));
          } else {
            add(column, it.value());
          }
        }
        if (Status st = db.exec(insertSql(QStringLiteral("mytask"), columns), params); !st) return st;
        // The key of each inserted row is collected, in file order.
        result.keys << db.lastInsertId();
        ++result.imported;
        return Status::ok();
      });
}

ExportResult WriteContactCsv(db::Database& db, const QList<CaptionPair>& captions, const QString& path,
                             const ExportOptions& options) {
  QSet<QString> chosen;
  // With no columns chosen, every caption is exported.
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
  // Matching rows are counted first so that progress can show a total.
  auto total = scan.count(options.keys);
  if (!total) return failed(total.error());
  ExportFile file(path);
  if (!file.open()) return failed(file.error());
  ExportResult result;
  CsvWriter writer(file.device(), options.csv == CsvFlavor::Utf8WithBom ? TextEncoding::Utf8 : TextEncoding::Gb18030,
                   options.csv == CsvFlavor::Utf8WithBom);
  const Status st = scan.run(options.keys, [&](qint64, const QStringList& values) {
    // The header is written with the first record, so when nothing matches, the file holds
    // nothing.
    if (result.written == 0) writer.write(header);
    writer.write(values);
    ++result.written;
    report(options.progress, result.written, *total);
    // The callback reports whether writing still works.
    return writer.error().isEmpty();
  });
  if (!st) return failed(st.error());
  if (result.written == 0) {
    // Nothing to write: the file is left empty.
    if (!file.commit()) return failed(file.error());
    // The empty file is committed, yet the export is still reported as failed.
    return failed(S(kNoMatchingRecords));
  }
  // The buffer is flushed before the commit so that the temporary file holds every record. A
  // writer error is preferred in the message because it is the earlier failure.
  if (!writer.flush() || !file.commit()) return failed(writer.error().isEmpty() ? file.error() : writer.error());
  report(options.progress, result.written, *total, true);
  result.files << path;
  return result;
}

ExportResult WriteTaskCsv(db::Database& db, const QString& path, const QDate& start, const QDate& end,
                          const ExportOptions& options) {
  // A missing date, or an end before the start, fails before any file is touched.
  if (!start.isValid() || !end.isValid() || end < start) return failed(S(kWrongDateRange));
  auto have = columnSet(db, QStringLiteral("mytask"));
  if (!have) return failed(have.error());
  const QList<CaptionPair> fields = TaskCaptionList();
  QStringList header;
  QStringList select;
  for (const CaptionPair& p : fields) {
    header << p.caption;
    // Columns the table lacks are selected as NULL, so each field keeps its place in the row.
    select << (have->contains(p.column) ? db::quoteIdentifier(p.column) : QStringLiteral("NULL"));
  }
  // The editor keeps a task's start and end in startdtime and enddtime; older rows only in
  // startdate and enddate.
  const bool dateTimes = have->contains(QStringLiteral("startdtime")) && have->contains(QStringLiteral("enddtime"));
  // An empty or NULL startdtime falls back to startdate, and the same holds for the end. When
  // either date-time column is missing, only the date columns are used.
  const QString startExpr = dateTimes ? QStringLiteral("coalesce(nullif(startdtime,''),nullif(startdate,''))")
                                      : QStringLiteral("nullif(startdate,'')");
  const QString endExpr = dateTimes ? QStringLiteral("coalesce(nullif(enddtime,''),nullif(enddate,''))")
                                    : QStringLiteral("nullif(enddate,'')");
  // The two extra expressions follow the fifteen field columns, so the start and end are read from
  // indexes 15 and 16.
  const int startIndex = int(select.size());
  select << startExpr << endExpr;
  const QString where =
      QStringLiteral(" from mytask where substr(%1,1,10)<=? and (substr(%2,1,10)>=? or %2 is null)").arg(startExpr, endExpr);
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
                                // The startdate and enddate fields take the fallback expressions
                                // instead of their own columns.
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
  // As with contacts, an empty result commits an empty file and reports that no record matched.
  if (result.written == 0) {
    if (!file.commit()) return failed(file.error());
    return failed(S(kNoMatchingRecords));
  }
  // The buffer is flushed before the commit, and a writer error takes precedence over a commit
  // error in the message.
  if (!writer.flush() || !file.commit()) return failed(writer.error().isEmpty() ? file.error() : writer.error());
  report(options.progress, result.written, count, true);
  result.files << path;
  return result;
}

}  // namespace velora::contacts
