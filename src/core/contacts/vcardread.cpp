// vCard files read: the parser (2.1 and 3.0, folding, quoted-printable and base64 values) and the
// import of cards as contacts.

#include "contacts/contactfiles.h"

#include "common/filesafety.h"
#include "contacts/contactfiles_parts.h"
#include "crypto/cipher.h"
#include "storage/database.h"
#include "text/pinyin.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace velora::contacts {

namespace {

// A decoder for a vCard CHARSET parameter; GBK and GB2312 are read as GB18030, their superset.
std::unique_ptr<QStringDecoder> decoderForCharset(const QString& charset, TextEncoding fallback) {
  // An empty CHARSET uses the file's encoding. Any name starting with GB, such as GB2312, GBK or
  // GB18030, maps to GB18030. Other names go to Qt, and a name Qt does not know falls back to the
  // file's encoding.
  const QString c = charset.trimmed().toUpper();
  if (c.isEmpty()) return makeDecoder(fallback);
  if (c == u"UTF-8" || c == u"UTF8") return makeDecoder(TextEncoding::Utf8);
  if (c.startsWith(u"GB") || c == u"CP936" || c == u"X-GBK" || c == u"EUC-CN" || c == u"WINDOWS-936")
    return makeDecoder(TextEncoding::Gb18030);
  auto d = std::make_unique<QStringDecoder>(c.toLatin1().constData(), QStringConverter::Flag::ConvertInitialBom);
  if (d->isValid()) return d;
  return makeDecoder(fallback);
}

}  // namespace

// --- vCard reading --------------------------------------------------------------------------------

namespace {

// A "=" followed by two hex digits becomes one byte; any other "=" is kept as written, except a
// lone "=" at the very end. Example: "caf=C3=A9" gives the bytes "caf" C3 A9.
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
  // Quotes stay in the pieces, and parseProperty strips them later. The result always has at least
  // one element; an empty input gives one empty piece.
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

// A colon inside a quoted parameter value does not end the property name; -1 means the line has no
// value.
qsizetype colonOutsideQuotes(const QByteArray& s) {
  bool quoted = false;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    if (s[i] == ':' && !quoted) return i;
  }
  return -1;
}

struct Property {
  QByteArray name;        // upper case, group dropped
  QSet<QString> types;    // upper case
  QString encoding;       // upper case
  QString charset;
  QString valueType;      // VALUE=, upper case
  QString calscale;       // upper case
  QByteArray raw;         // the value's bytes as written
};

// A line with no colon, or with nothing before it, is not a property. A group prefix such as
// "item1." is dropped. Bare vCard 2.1 parameters are either an encoding or a type. Example:
// "item1.TEL;TYPE=cell,voice;PREF=1:123" gives name TEL, types CELL, VOICE and PREF, and raw
// "123".
std::optional<Property> parseProperty(const QByteArray& line) {
  const qsizetype colon = colonOutsideQuotes(line);
  if (colon <= 0) return std::nullopt;
  Property p;
  p.raw = line.mid(colon + 1);
  const QList<QByteArray> parts = splitOutsideQuotes(line.left(colon), ';');
  p.name = parts.first().trimmed().toUpper();
  if (const qsizetype dot = p.name.lastIndexOf('.'); dot >= 0) p.name = p.name.mid(dot + 1);
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray part = parts[i].trimmed();
    const qsizetype eq = part.indexOf('=');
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

// "B" is the vCard 3.0 spelling of ENCODING=b.
bool isBase64(const Property& p) { return p.encoding == u"BASE64" || p.encoding == u"B"; }
bool isQuotedPrintable(const Property& p) { return p.encoding == u"QUOTED-PRINTABLE"; }

// vCard 3.0 and 4.0 text escapes.
QString unescapeText(const QString& s) {
  // "\n" and "\N" become a line break; any other escaped character stands for itself; a lone
  // backslash at the end is kept.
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
  QStringList out;
  QString cur;
  // Escape pairs are copied whole while splitting, so "\;" never splits. Example: "Doe;John\;Jr;;"
  // gives "Doe", "John;Jr", "", "".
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
  value = value.trimmed();
  // A time after "T" is cut off; a value starting with "T" is not cut.
  if (const qsizetype t = value.indexOf(u'T'); t > 0) value = value.left(t);
  // A date without a year gets kUnknownBirthYear: "--0229" gives 1904-02-29. Other lengths give an
  // invalid date, which callers ignore.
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

bool hasNonAscii(const QString& s) {
  for (QChar c : s)
    if (c.unicode() >= 128) return true;
  return false;
}

// Collects one card's values by column as its properties arrive. Names, untyped phones, emails and
// birthdays are held back so finish can settle them once the whole card is seen. version stays 21
// until a VERSION line sets it.
class CardBuilder {
 public:
  explicit CardBuilder(int line) { card_.line = line; }
  int version = 21;

  void add(const Property& p, const QString& text) {
    const QString value = text.trimmed();
    const QByteArray& n = p.name;
    if (n == "FN") {
      fn_ = value;
    } else if (n == "N") {
      // Structured values use the untrimmed text, because components trims each part itself.
      const QStringList c = components(text, escapes());
      family_ = c.value(0);
      given_ = c.value(1);
    } else if (n == "NICKNAME") {
      set(QStringLiteral("unc"), plain(value));
    } else if (n == "X-WAB-GENDER") {
      set(QStringLiteral("uxb"), value == u"2" ? S(u"男") : S(u"女"));
    } else if (n == "GENDER") {
      // Only the first component counts, and only M or F sets the column; any other letter leaves
      // sex unset.
      const QString g = components(text, true).value(0).toUpper();
      if (g == u"M") set(QStringLiteral("uxb"), S(u"男"));
      if (g == u"F") set(QStringLiteral("uxb"), S(u"女"));
    } else if (n == "BDAY") {
      if (p.calscale == u"CHINESE") {
        // An empty lunar text, meaning a value lunarDateText could not use, leaves any earlier
        // lunar birthday in place.
        if (const QString lunar = lunarDateText(value); !lunar.isEmpty()) lunarBirthday_ = lunar;
        return;
      }
      const QDate d = parseCardDate(value);
      if (d.isValid()) solarBirthday_ = d;
    } else if (n.startsWith("X-") && n.contains("LUNAR") && (n.contains("BIRTH") || n.contains("BDAY"))) {
      if (const QString lunar = lunarDateText(value); !lunar.isEmpty()) lunarBirthday_ = lunar;
    } else if (n == "ANNIVERSARY" || n == "X-ANNIVERSARY") {
      const QDate d = parseCardDate(value);
      if (d.isValid()) set(QStringLiteral("ujhjnr"), db::formatDate(d));
    } else if (n == "ORG") {
      QStringList parts = components(text, escapes());
      // Empty organization units are dropped before the rest are joined with spaces.
      parts.removeAll(QString());
      set(QStringLiteral("uwkaddress"), parts.join(u' '));
    } else if (n == "TITLE") {
      set(QStringLiteral("uzw"), plain(value));
    } else if (n == "TEL") {
      QString number = plain(value);
      if (number.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive)) number = number.mid(4);
      const auto& t = p.types;
      // FAX is tested first, so "WORK,FAX" is a fax; CELL comes before HOME and WORK. A later
      // number of the same kind overwrites an earlier one.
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
      // A PREF address goes to the front so that finish makes it the main email.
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
      // Components are post box 0, extended 1, street 2, locality 3, region 4, code 5, country 6.
      // Example: ";;1 Main St;Springfield;IL;62701;USA" becomes "USA IL Springfield 1 Main St
      // 62701".
      for (int i : {6, 4, 3, 2, 1, 0, 5})
        if (!c.value(i).isEmpty()) ordered << c.value(i);
      const QString address = ordered.join(u' ');
      if (address.isEmpty()) return;
      // WORK goes to text2. HOME, or any address while no home address is set yet, goes to ujtdz.
      // Otherwise the address fills text2 if it is empty; a third untyped address is dropped.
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

  // Takes the picture's type from a TYPE parameter other than PREF; with several such types, QSet
  // iteration order decides which one wins. vCard 4.0 data: URIs must say ;base64, and their media
  // type gives the type. A value that is neither a data URI nor base64 is skipped.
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
    // Blanks left by folded base64 lines are removed before decoding. Any decoding error or an
    // empty result leaves the card without a photo.
    for (char c : raw)
      if (!QChar::isSpace(uchar(c))) compact += c;
    auto bytes = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || bytes.decoded.isEmpty()) return;
    card_.photo = bytes.decoded;
    card_.photoType = type == u"jpg" ? QStringLiteral("jpeg") : type;
  }

  // Without FN, the name comes from N. When family plus given has non-ASCII characters it is
  // joined without a space, family first; otherwise it is "given family".
  ContactCard finish() {
    QString name = fn_;
    if (name.isEmpty()) {
      name = hasNonAscii(family_ + given_) ? family_ + given_ : QString(given_ + u' ' + family_).trimmed();
    }
    // Each untyped number fills the first empty column of mobile, office and home; numbers beyond
    // that are dropped.
    for (const QString& phone : untypedPhones_) {
      for (const char16_t* column : {u"umtel", u"uwtlp", u"uhtlp"}) {
        if (!card_.values.contains(S(column))) {
          set(S(column), phone);
          break;
        }
      }
    }
    emails_.removeAll(QString());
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
    // With no name at all, the organization, email or a phone stands in. A card with none of these
    // gets no uname.
    if (name.isEmpty()) {
      for (const char16_t* column : {u"uwkaddress", u"uemail", u"umtel", u"uwtlp", u"uhtlp"}) {
        name = card_.values.value(S(column));
        if (!name.isEmpty()) break;
      }
    }
    if (!name.isEmpty()) card_.values.insert(QStringLiteral("uname"), name);
    return card_;
  }

 private:
  bool escapes() const { return version >= 30; }
  // A single text value: unescaped in 3.0 and 4.0; vCard 2.1 has no escapes there.
  QString plain(const QString& value) const { return escapes() ? unescapeText(value).trimmed() : value; }
  // Empty values are never stored, so an empty property cannot clear a value set earlier.
  void set(const QString& column, const QString& value) {
    if (!value.isEmpty()) card_.values.insert(column, value);
  }

  ContactCard card_;
  QString fn_, family_, given_;
  QStringList untypedPhones_, emails_;
  QDate solarBirthday_;
  QString lunarBirthday_;  // lunar month and day as text: day 30 exists in no Gregorian month 2
};

// Feeds logical lines (folding undone) to the card builder.
class CardParser {
 public:
  // onCard is kept by reference, so the function passed in must outlive the parser.
  CardParser(TextEncoding encoding, const std::function<Status(const ContactCard&)>& onCard)
      : encoding_(encoding), onCard_(onCard) {}

  Status line(const QByteArray& text, int lineNo) {
    const QByteArray trimmed = text.trimmed();
    // Outside a card only blank lines and BEGIN:VCARD are allowed; any other line fails with its
    // line number.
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
    // A second BEGIN before END is reported with the line where the unclosed card started.
    if (trimmed.compare("BEGIN:VCARD", Qt::CaseInsensitive) == 0)
      return Status::fail(S(u"名片文件已损坏：第%1行开始的名片没有结束（缺少 END:VCARD）。").arg(builder_->finish().line));
    if (trimmed.compare("END:VCARD", Qt::CaseInsensitive) == 0) {
      const ContactCard card = builder_->finish();
      builder_.reset();
      // A failure from onCard is returned as it is and stops the reading.
      return onCard_(card);
    }
    const auto p = parseProperty(text);
    if (!p) return Status::ok();  // a line without a value is no property: skipped
    if (p->name == "VERSION") {
      const QString v = QString::fromLatin1(p->raw).trimmed();
      // Only a leading 4 or 3 counts, so "4.0" gives 40, "3.0" gives 30, and anything else is read
      // as 2.1.
      builder_->version = v.startsWith(u'4') ? 40 : v.startsWith(u'3') ? 30 : 21;
      return Status::ok();
    }
    // PHOTO bytes go through no charset decoding; LOGO is dropped.
    if (p->name == "PHOTO" || p->name == "LOGO") {
      if (p->name == "PHOTO") builder_->addPhoto(*p);
      return Status::ok();
    }
    // Quoted-printable is undone before the charset decoder runs, so multi-byte characters split
    // into "=XX" runs decode as whole characters. Bytes the decoder rejects fail the whole read.
    const QByteArray bytes = isQuotedPrintable(*p) ? decodeQuotedPrintable(p->raw) : p->raw;
    auto decoder = decoderForCharset(p->charset, encoding_);
    QString value = (*decoder)(bytes);
    if (decoder->hasError()) return Status::fail(badBytes(lineNo));
    // A quoted-printable line break is CR LF on the wire; the program's texts break with LF.
    if (isQuotedPrintable(*p)) value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    builder_->add(*p, value);
    return Status::ok();
  }

  // Called after the last line: an unclosed card or a file with no cards at all is an error.
  Status finish() {
    if (builder_)
      return Status::fail(S(u"名片文件已损坏：第%1行开始的名片没有结束（缺少 END:VCARD）。").arg(builder_->finish().line));
    if (cards_ == 0) return Status::fail(S(u"文件中没有名片（缺少 BEGIN:VCARD），不是名片文件。"));
    return Status::ok();
  }

 private:
  TextEncoding encoding_;
  const std::function<Status(const ContactCard&)>& onCard_;
  std::unique_ptr<CardBuilder> builder_;
  int cards_ = 0;
};

QByteArray chopLineEnd(QByteArray line) {
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  return line;
}

// Whether the unfinished logical line is a quoted-printable or base64 property: its parameters say.
bool headerSays(const QByteArray& logical, const char* what) {
  // Only the part before the value's colon is searched, upper-cased, as a plain substring.
  const qsizetype colon = colonOutsideQuotes(logical);
  if (colon < 0) return false;
  return logical.left(colon).toUpper().contains(what);
}

}  // namespace

// Auto encoding is detected first, and a byte order mark is skipped. UTF-16 input is decoded whole
// and re-read as a UTF-8 buffer, since the line splitting below works on bytes.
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
    converted.setData(text.toUtf8());
    converted.open(QIODevice::ReadOnly);
    in = &converted;
    encoding = TextEncoding::Utf8;
  }
  CardParser parser(encoding, onCard);
  QByteArray logical;
  int logicalLine = 0;
  int lineNo = 0;
  bool have = false;
  // Hands the gathered logical line to the parser under the number of its first physical line; a
  // NUL byte anywhere in it fails the read.
  auto flushLine = [&]() -> Status {
    if (!have) return Status::ok();
    have = false;
    if (logical.contains('\0')) return Status::fail(S(u"文件已损坏或不是文本文件：第%1行含有空字符。").arg(logicalLine));
    return parser.line(logical, logicalLine);
  };
  while (!in->atEnd()) {
    const QByteArray physical = chopLineEnd(in->readLine());
    ++lineNo;
    if (have) {
      // Folding: a line that starts with a blank continues the one before.
      if (!physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')) {
        logical += physical.mid(1);
        continue;
      }
      // Quoted-printable soft line break.
      if (logical.endsWith('=') && headerSays(logical, "QUOTED-PRINTABLE")) {
        logical.chop(1);
        logical += physical;
        continue;
      }
      // vCard 2.1 base64 runs on over lines of its own until a blank line.
      if (!physical.isEmpty() && !physical.contains(':') && headerSays(logical, "BASE64")) {
        logical += physical.trimmed();
        continue;
      }
    }
    if (Status st = flushLine(); !st) return st;
    logical = physical;
    logicalLine = lineNo;
    have = true;
  }
  // The last logical line is still pending when the loop ends, so it is flushed here before the
  // parser's end checks.
  if (Status st = flushLine(); !st) return st;
  return parser.finish();
}

// Reads cards from memory and collects them all; any parse failure discards them and returns only
// the error.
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

bool LooksLikeVCardFile(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  // The suffix decides first, and a .csv file is never sniffed. Other files are judged by their
  // first 4096 bytes after a UTF-8 or UTF-16 byte order mark is handled; leading blanks are
  // ignored.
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

namespace {
// A name a picture file can carry.
QString pictureFileName(const QString& contactName, const QString& type) {
  // Reuses the card file name with its four-character suffix cut off. "jpeg" or an unknown type
  // gives .jpg, and any other type is used as the extension: "png" gives name.png.
  QSet<QString> none;
  QString base = CardFileName(contactName, none);
  base.chop(4);  // ".vcf"
  const QString ext = type == u"jpeg" || type.isEmpty() ? QStringLiteral("jpg") : type;
  return base + u'.' + ext;
}
}  // namespace

// The whole file is imported in one transaction, and any failure returns zero counts with the
// error. Duplicates are checked by name and mobile against the rows stored before the import;
// cards from the same file are not added to that set.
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
  const bool pictures = db.hasTable(QStringLiteral("userpic"));
  const Status st = db.transaction([&]() -> Status {
    return ReadCards(file, options.encoding, [&](const ContactCard& card) -> Status {
      // A card with no values is neither imported nor counted as skipped.
      if (card.values.isEmpty()) return Status::ok();
      const QString name = card.values.value(QStringLiteral("uname"));
      if (options.skipDuplicates &&
          existing.contains(duplicateKey(name, card.values.value(QStringLiteral("umtel"))))) {
        ++result.skipped;
      } else {
        if (Status s = insertContact(db, *tableColumns, card.values, now, result); !s) return s;
        if (pictures && !card.photo.isEmpty()) {
          const QString fileName = pictureFileName(name, card.photoType);
          // The picture row's key is the last entry of result.keys, so insertContact must have
          // appended the new contact's key before this runs.
          if (Status s = db.exec(QStringLiteral("insert into userpic (useruid,titlemsg,filename,fjfile) values (?,?,?,?)"),
                                 {result.keys.last(), fileName, fileName, card.photo});
              !s)
            return s;
        }
      }
      // While the file is being read the total is unknown, so -1 is passed; the final report after
      // the transaction gives the count as both done and total.
      report(options.progress, result.imported + result.skipped, -1);
      return Status::ok();
    });
  });
  if (!st) return ImportResult{0, 0, st.error(), {}};
  report(options.progress, result.imported + result.skipped, result.imported + result.skipped, true);
  return result;
}

}  // namespace velora::contacts
