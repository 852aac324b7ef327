// vCard files written: 2.1 and 3.0 cards, one file a contact or one file for all.

#include "contacts/contactfiles.h"

#include "common/filesafety.h"
#include "contacts/contactfiles_parts.h"
#include "crypto/cipher.h"
#include "storage/database.h"
#include "text/pinyin.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace velora::contacts {

// --- Exports --------------------------------------------------------------------------------------

namespace {

// The card columns, in the order CardContact reads them.
const QStringList& cardColumns() {
  static const QStringList c = {
      QStringLiteral("uname"),  QStringLiteral("uxb"),   QStringLiteral("uhsr"),  QStringLiteral("udtfmt"),
      QStringLiteral("unc"),    QStringLiteral("uwkaddress"), QStringLiteral("uzw"), QStringLiteral("uwtlp"),
      QStringLiteral("uhtlp"),  QStringLiteral("umtel"), QStringLiteral("uwcz"),  QStringLiteral("uhtml"),
      QStringLiteral("uemail"), QStringLiteral("text1"), QStringLiteral("ufz"),   QStringLiteral("ujtdz"),
      QStringLiteral("text2"),  QStringLiteral("uqq"),   QStringLiteral("ujhjnr")};
  return c;
}
// Each enumerator is the index of the same-placed name in cardColumns, so the two lists must
// change together.
enum CardColumn {
  kName, kSex, kBirthday, kCalendar, kNick, kOrg, kTitle, kWorkTel, kHomeTel, kMobile, kFax, kUrl, kEmail, kEmail2,
  kNote, kHomeAddress, kWorkAddress, kQq, kWedding
};

// vCard 2.1 has no escapes for line breaks: a value holding one is written quoted-printable.
QByteArray card21Line(const QByteArray& property, const QString& value, QStringEncoder& gbk) {
  // A value without a line break is written as raw GB18030 bytes. An empty value still produces a
  // "PROPERTY:" line.
  if (!value.contains(u'\n') && !value.contains(u'\r')) return property + ':' + QByteArray(gbk(value)) + "\r\n";
  QString normalised = value;
  // Lone CR and CRLF both become LF, then every LF becomes CRLF, so "a\rb\r\nc" ends up as
  // "a\r\nb\r\nc".
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  normalised.replace(u'\n', QStringLiteral("\r\n"));
  const QByteArray bytes = gbk(normalised);
  QByteArray out = property + ";CHARSET=GBK;ENCODING=QUOTED-PRINTABLE:";
  int width = int(out.size());
  static const char hex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    const uchar c = uchar(ch);
    QByteArray piece;
    // Printable ASCII except '=' stays literal, as does the space. Every other byte becomes =XX; a
    // CR byte, for example, becomes "=0D".
    if ((c >= 33 && c <= 126 && c != '=') || c == ' ')
      piece = QByteArray(1, char(c));
    else
      piece = QByteArray("=") + hex[c >> 4] + hex[c & 15];
    // Soft line breaks keep lines within 76 characters.
    if (width + piece.size() > 75) {
      // The break comes before a piece, so an =XX escape is never split across lines.
      out += "=\r\n";
      width = 0;
    }
    out += piece;
    width += int(piece.size());
  }
  return out + "\r\n";
}

QByteArray card21(const QStringList& v, QStringEncoder& gbk) {
  QByteArray out = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
  const QString name = v[kName];
  out += card21Line("FN", name, gbk);
  QString family, given;
  // The name is split only when its first character is non-ASCII and it encodes to more than one
  // byte. A three-character Chinese name then gives a one-character family name and a
  // two-character given name. An ASCII name leaves both parts empty, so N is written as just ";".
  if (!name.isEmpty() && name[0].unicode() >= 128 && QByteArray(gbk(name)).size() > 1) {
    // One Chinese character of family name (a pair when it is a surrogate pair).
    const int first = name[0].isHighSurrogate() && name.size() > 1 ? 2 : 1;
    family = name.left(first);
    given = name.mid(first);
  }
  // N separates its components with ';', so a literal semicolon is escaped.
  family.replace(u';', QStringLiteral("\\;"));
  given.replace(u';', QStringLiteral("\\;"));
  out += card21Line("N", family + u';' + given, gbk);
  // X-WAB-GENDER is 1 when the text contains 女 and 2 when it contains 男. The 女 test comes first,
  // so text containing both gives 1.
  if (v[kSex].contains(u"女"))
    out += "X-WAB-GENDER:1\r\n";
  else if (v[kSex].contains(u"男"))
    out += "X-WAB-GENDER:2\r\n";
  // A birthday is written only when the text is longer than eight characters and parses. It uses
  // the basic yyyyMMdd form.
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

// A backslash, comma or semicolon is escaped, and each line break (CRLF, CR or LF) becomes "\n".
// For example, "a,b\r\nc" becomes "a\,b\nc".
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
  // The first line may hold 75 octets. Each continuation holds 74, because the leading space
  // counts toward the limit.
  qsizetype start = 0;
  int limit = 75;
  while (line.size() - start > limit) {
    // When the cut lands on a UTF-8 continuation byte (10xxxxxx), it moves back to that
    // character's lead byte, so the character moves to the next line whole.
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

QByteArray card30(const QStringList& v) {
  QByteArray out = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
  // Empty values are skipped unless `always` is set, which FN uses so that a card always carries
  // one.
  auto prop = [&](const char* name, const QString& value, bool always = false) {
    if (value.isEmpty() && !always) return;
    appendFolded(out, QByteArray(name) + ':' + escape30(value).toUtf8());
  };
  const QString name = v[kName];
  prop("FN", name, true);
  QString family, given = name;
  // Unlike card21, the whole name starts as the given name, so an ASCII or one-character name
  // stays in given. A surrogate pair is split off only when more follows it.
  if (!name.isEmpty() && name[0].unicode() >= 128 && name.size() > 1) {
    const int first = name[0].isHighSurrogate() && name.size() > 2 ? 2 : 1;
    family = name.left(first);
    given = name.mid(first);
  }
  // N is always written, with all five components: family, given and three empty ones.
  appendFolded(out, "N:" + (escape30(family) + u';' + escape30(given) + QStringLiteral(";;;")).toUtf8());
  prop("NICKNAME", v[kNick]);
  if (v[kSex].contains(u"女"))
    out += "X-WAB-GENDER:1\r\n";
  else if (v[kSex].contains(u"男"))
    out += "X-WAB-GENDER:2\r\n";
  // A lunar birthday's month and day are lunar: a Gregorian BDAY would name the wrong day, and its
  // stored text is written as it stands (lunar day 30 is no Gregorian date).
  if (v[kCalendar] == u"阴历") {
    if (const QString lunar = lunarDateText(v[kBirthday]); !lunar.isEmpty())
      out += "X-LUNAR-BIRTHDAY:" + lunar.toLatin1() + "\r\n";
  } else if (const QDateTime birthday = db::parseDateTime(v[kBirthday]); birthday.isValid()) {
    out += "BDAY:" + birthday.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + "\r\n";
  }
  // A wedding date that fails to parse writes no anniversary line.
  const QDateTime wedding = db::parseDateTime(v[kWedding]);
  if (wedding.isValid()) out += "X-ANNIVERSARY:" + wedding.date().toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + "\r\n";
  prop("ORG", v[kOrg]);
  prop("TITLE", v[kTitle]);
  prop("TEL;TYPE=WORK,VOICE", v[kWorkTel]);
  prop("TEL;TYPE=HOME,VOICE", v[kHomeTel]);
  prop("TEL;TYPE=CELL,VOICE", v[kMobile]);
  prop("TEL;TYPE=WORK,FAX", v[kFax]);
  prop("EMAIL;TYPE=INTERNET,PREF", v[kEmail]);
  prop("EMAIL;TYPE=INTERNET", v[kEmail2]);
  prop("URL", v[kUrl]);
  // ADR has seven components. The whole address goes into the third, the street, and the others
  // stay empty.
  if (!v[kHomeAddress].isEmpty())
    appendFolded(out, "ADR;TYPE=HOME:;;" + escape30(v[kHomeAddress]).toUtf8() + ";;;;");
  if (!v[kWorkAddress].isEmpty())
    appendFolded(out, "ADR;TYPE=WORK:;;" + escape30(v[kWorkAddress]).toUtf8() + ";;;;");
  prop("X-QQ", v[kQq]);
  prop("NOTE", v[kNote]);
  out += "END:VCARD\r\n";
  return out;
}

}  // namespace

// Control characters, DEL and the characters reserved in file names become '_'. Trailing dots and
// spaces are dropped, and a leading dot becomes '_', so the result can be neither hidden nor a
// relative path.
QString CardFileName(const QString& name, QSet<QString>& used) {
  static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
  QString base;
  for (QChar c : name.trimmed()) base += (c.unicode() < 32 || c.unicode() == 127 || forbidden.contains(c)) ? u'_' : c;
  while (base.endsWith(u'.') || base.endsWith(u' ')) base.chop(1);
  if (base.startsWith(u'.')) base[0] = u'_';
  // File names are at most 255 bytes; a Chinese character takes three in UTF-8.
  if (base.size() > 60) base = base.left(60).trimmed();
  // A name that is empty after cleaning falls back to a fixed default base.
  if (base.isEmpty()) base = S(u"未命名");
  QString candidate = base + QStringLiteral(".vcf");
  // Names are compared in lower case to avoid clashes on case-insensitive file systems. For
  // example, "Li" and then "li" give "Li.vcf" and then "li (2).vcf".
  for (int n = 2; used.contains(candidate.toLower()); ++n)
    candidate = base + QStringLiteral(" (%1).vcf").arg(n);
  used.insert(candidate.toLower());
  return candidate;
}

ExportResult WriteContactCards(db::Database& db, const QString& folder, const ExportOptions& options) {
  // The folder must already exist; it is never created here.
  if (!QFileInfo(folder).isDir()) return failed(S(u"文件夹“") + lineBreakFree(folder) + S(u"”不存在。"));
  const QDir dir(folder);
  ContactScan scan(db, cardColumns());
  // The matching records are counted first so that progress can report n of total.
  auto total = scan.count(options.keys);
  if (!total) return failed(total.error());
  QStringEncoder gbk("GB18030");
  QSet<QString> used;
  ExportResult result;
  QString error;
  // Each contact gets its own 2.1 card file. Returning false from the callback stops the scan.
  const Status st = scan.run(options.keys, [&](qint64, const QStringList& v) {
    // The name is made safe, so the file stays inside the folder.
    const QString path = dir.filePath(CardFileName(v[kName], used));
    if (Status w = WriteReplacingFile(path, card21(v, gbk)); !w) {
      error = w.error();
      return false;
    }
    result.files << path;
    ++result.written;
    report(options.progress, result.written, *total);
    return true;
  });
  // A write error returns the partial result, which holds the files already written, together with
  // the error, rather than a bare failure.
  if (!error.isEmpty()) {
    result.error = error;
    return result;
  }
  if (!st) return failed(st.error());
  if (result.written == 0) return failed(S(kNoMatchingRecords));
  // The final report, with its flag set, is sent only after every file has been written.
  report(options.progress, result.written, *total, true);
  return result;
}

ExportResult WriteContactCard(db::Database& db, const QString& path, qint64 key) {
  ContactScan scan(db, cardColumns());
  QStringEncoder gbk("GB18030");
  QByteArray card;
  // The callback returns false after the first card, so at most one record is read.
  const Status st = scan.run(QList<qint64>{key}, [&](qint64, const QStringList& v) {
    card = card21(v, gbk);
    return false;
  });
  if (!st) return failed(st.error());
  // An empty card means no record matched the key.
  if (card.isEmpty()) return failed(S(kNoMatchingRecords));
  ExportFile file(path);
  // The file is committed only when the whole card was written.
  if (!file.open() || file.device().write(card) != card.size() || !file.commit()) return failed(file.error());
  ExportResult result;
  result.written = 1;
  result.files << path;
  return result;
}

// Every contact is written as a 3.0 card into a single file.
ExportResult WriteContactCards3(db::Database& db, const QString& path, const ExportOptions& options) {
  ContactScan scan(db, cardColumns());
  auto total = scan.count(options.keys);
  if (!total) return failed(total.error());
  ExportFile file(path);
  // The file is opened before the scan, so an unwritable path fails before any record is read.
  if (!file.open()) return failed(file.error());
  ExportResult result;
  QByteArray buffer;
  bool writeFailed = false;
  const Status st = scan.run(options.keys, [&](qint64, const QStringList& v) {
    buffer += card30(v);
    // Cards collect in memory and are written out once the buffer reaches kChunkSize, which keeps
    // the number of writes down.
    if (buffer.size() >= kChunkSize) {
      writeFailed = file.device().write(buffer) != buffer.size();
      buffer.clear();
    }
    ++result.written;
    report(options.progress, result.written, *total);
    // A failed chunk write stops the scan at the next record.
    return !writeFailed;
  });
  if (!st) return failed(st.error());
  if (result.written == 0) {
    // Even with no matching records, the file is committed before the no-records failure is
    // returned.
    if (!file.commit()) return failed(file.error());
    return failed(S(kNoMatchingRecords));
  }
  // Whatever is left in the buffer is written last. A chunk failure from earlier is checked first,
  // so the leftover buffer is never written after one.
  if (writeFailed || file.device().write(buffer) != buffer.size() || !file.commit()) return failed(file.error());
  report(options.progress, result.written, *total, true);
  result.files << path;
  return result;
}

}  // namespace velora::contacts
