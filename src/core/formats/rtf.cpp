#include "formats/rtf.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>

#include "text/gb18030.h"

namespace velora {

namespace {

// Lowercase digits for the two-digit \'hh escapes.
constexpr char kHex[] = "0123456789abcdef";

// Example: byte 0xB0 becomes \'b0, high nibble first.
void appendByteEscape(QByteArray& out, unsigned char b) {
  out += "\\'";
  out += kHex[b >> 4];
  out += kHex[b & 0x0F];
}

// \uN takes a signed 16-bit value; characters beyond the BMP go as their two surrogates.
void appendUnicodeEscape(QByteArray& out, char32_t cp) {
  char16_t units[2];
  int count = 1;
  if (cp > 0xFFFF) {
    units[0] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
    units[1] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = char16_t(cp);
  }
  for (int i = 0; i < count; ++i) {
    const int n = units[i] > 0x7FFF ? int(units[i]) - 0x10000 : int(units[i]);
    out += "\\u";
    out += QByteArray::number(n);
    out += '?';
  }
}

// One non-ASCII character on its own: GBK characters (two GB18030 bytes) as byte escapes,
// the rest as \uN.
void appendWideChar(QByteArray& out, char32_t cp) {
  const QByteArray bytes = toGb18030(QString::fromUcs4(&cp, 1));
  if (bytes.size() == 2) {
    appendByteEscape(out, static_cast<unsigned char>(bytes[0]));
    appendByteEscape(out, static_cast<unsigned char>(bytes[1]));
  } else {
    appendUnicodeEscape(out, cp);
  }
}

void appendText(QByteArray& out, const QString& text) {
  // toUcs4 joins surrogate pairs, so each entry is one whole character, matching one GB18030 unit.
  const QList<uint> cps = text.toUcs4();
  // Encode once and walk the GB18030 bytes beside the characters: each character is one unit of
  // 1 byte (ASCII), 2 bytes (GBK) or 4 bytes (second byte 0x30–0x39). Should the two ever fall
  // out of step, the rest is encoded character by character.
  const QByteArray gb = toGb18030(text);
  // `pos` is the offset in `gb` where the bytes of character i begin, as long as `inStep` holds.
  qsizetype pos = 0;
  bool inStep = true;
  for (qsizetype i = 0; i < cps.size(); ++i) {
    const char32_t cp = cps[i];
    if (cp < 0x80) {
      if (inStep) {
        // An ASCII character must be the same single byte in `gb`; if it is not, byte tracking is
        // abandoned for the rest of the text.
        if (pos < gb.size() && static_cast<unsigned char>(gb[pos]) == cp)
          ++pos;
        else
          inStep = false;
      }
      // Backslash and braces are escaped, and tab and line feed become control words, since in RTF
      // a raw line feed carries no text.
      switch (cp) {
        case '\\':
          out += "\\\\";
          break;
        case '{':
          out += "\\{";
          break;
        case '}':
          out += "\\}";
          break;
        case '\t':
          out += "\\tab ";
          break;
        case '\n':
          out += "\\line ";
          break;
        case '\r':
          // For CR LF only the LF writes \line; a lone CR writes its own.
          if (i + 1 < cps.size() && cps[i + 1] == '\n') break;  // CR LF is one line break
          out += "\\line ";
          break;
        default:
          // Other control characters and DEL are dropped.
          if (cp >= 0x20 && cp != 0x7F) out += char(cp);
          break;
      }
      continue;
    }
    // Byte reuse needs at least two bytes left; otherwise the character falls through to
    // appendWideChar.
    if (inStep && pos + 1 < gb.size()) {
      const auto b0 = static_cast<unsigned char>(gb[pos]);
      const auto b1 = static_cast<unsigned char>(gb[pos + 1]);
      if (b0 >= 0x81 && b0 <= 0xFE && b1 >= 0x30 && b1 <= 0x39 && pos + 3 < gb.size()) {
        pos += 4;
        appendUnicodeEscape(out, cp);
        continue;
      }
      // A two-byte GBK pair (lead 0x81–0xFE, trail 0x40–0xFE except 0x7F) is copied as two byte
      // escapes without encoding the character again.
      if (b0 >= 0x81 && b0 <= 0xFE && b1 >= 0x40 && b1 != 0x7F && b1 <= 0xFE) {
        pos += 2;
        appendByteEscape(out, b0);
        appendByteEscape(out, b1);
        continue;
      }
    }
    // The bytes did not match the expected shape, so this and every later character is encoded one
    // at a time.
    inStep = false;
    appendWideChar(out, cp);
  }
}

}  // namespace

// Writes one font, named options.fontName, with charset 134 as font 0, and ends each paragraph
// with \par; the text gets no character formatting beyond font and size.
QByteArray PlainTextToRtf(const QStringList& paragraphs, const RtfOptions& options) {
  QByteArray out;
  out.reserve(64 + paragraphs.size() * 16);
  out += "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil\\fcharset134 ";
  appendText(out, options.fontName);
  out += ";}}\r\n{\\*\\generator Velora;}\\viewkind4\\uc1\\pard";
  if (options.firstLineIndentTwips != 0) {
    out += "\\fi";
    out += QByteArray::number(options.firstLineIndentTwips);
  }
  out += "\\lang2052\\f0\\fs";
  // A size of zero or less gives 21 half points, i.e. 10.5 pt.
  out += QByteArray::number(options.fontHalfPoints > 0 ? options.fontHalfPoints : 21);
  out += ' ';
  for (const QString& p : paragraphs) {
    appendText(out, p);
    out += "\\par\r\n";
  }
  out += "}\r\n";
  return out;
}

// Spaces, tabs, CR and LF before "{\rtf" are allowed; empty input, or input that is only
// whitespace, is not RTF.
bool IsRtf(const QByteArray& bytes) {
  qsizetype i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  return bytes.mid(i, 5) == "{\\rtf";
}

namespace {

// Destinations whose text is never part of the body.
const QSet<QByteArray>& skippedDestinations() {
  // Control words that set the group's skip flag when met in the body, even without a preceding
  // \*; the rest of that group then adds no text.
  static const QSet<QByteArray> names = {"fonttbl",
                                         "colortbl",
                                         "stylesheet",
                                         "info",
                                         "pict",
                                         "object",
                                         "header",
                                         "headerl",
                                         "headerr",
                                         "headerf",
                                         "footer",
                                         "footerl",
                                         "footerr",
                                         "footerf",
                                         "filetbl",
                                         "listtable",
                                         "listoverridetable",
                                         "rsidtbl",
                                         "generator",
                                         "xmlnstbl",
                                         "themedata",
                                         "colorschememapping",
                                         "latentstyles",
                                         "datastore",
                                         "fldinst",
                                         "revtbl",
                                         "pgdsctbl",
                                         "shppict",
                                         "nonshppict",
                                         "bkmkstart",
                                         "bkmkend",
                                         "footnote",
                                         "annotation",
                                         "atnid",
                                         "atnauthor",
                                         "comment",
                                         "userprops",
                                         "docvar",
                                         "listtext",
                                         "pntext"};
  return names;
}

// Maps a \fcharset value to a code page: 0 and 1 follow the document's code page, 134 is 936, 2 is
// 1252, and any other value gives 0, which flush decodes as Latin-1.
int codePageOfCharset(int charset, int documentCodePage) {
  switch (charset) {
    case 0:
    case 1:
      return documentCodePage;
    case 134:
      return 936;
    case 2:
      return 1252;  // symbol fonts: bytes stand for themselves
    default:
      return 0;  // a code page this reader does not decode
  }
}

// Returns -1 for anything that is not a hex digit, so a broken \' escape can be recognised.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps a reference to the input bytes, so the array must outlive the reader. Font and colour
// tables, the pending bytes and the paragraph being built are shared across all groups; only State
// is per group.
class RtfReader {
 public:
  explicit RtfReader(const QByteArray& data) : d_(data) {}

  // Raw CR and LF in the stream are ignored, since RTF line breaks come only from control words.
  QString run() {
    states_.append(State{});
    const qsizetype n = d_.size();
    qsizetype i = 0;
    while (i < n) {
      const char c = d_[i];
      if (c == '{') {
        // Pending bytes are decoded before the group changes, so they use the font of the group
        // they were read in.
        flush();
        skipCount_ = 0;
        states_.append(states_.last());
        ++i;
      } else if (c == '}') {
        flush();
        skipCount_ = 0;
        // The base state is never popped, so a stray '}' does nothing.
        if (states_.size() > 1) states_.removeLast();
        ++i;
      } else if (c == '\\') {
        i = controlAt(i);
      } else if (c == '\r' || c == '\n') {
        ++i;
      } else {
        byte(static_cast<unsigned char>(c));
        ++i;
      }
    }
    flush();
    // The last \par leaves a trailing line feed in the plain text, which is dropped here.
    if (out_.endsWith(u'\n')) out_.chop(1);
    // A final paragraph is added only when it has runs, so a document ending in \par gains no
    // empty paragraph.
    if (!para_.runs.isEmpty()) endParagraph();
    return out_;
  }

  // Moves the document out, so this is called once after run().
  RtfDocument takeDocument() { return std::move(doc_); }

 private:
  struct State {
    bool skip = false;
    bool fontTable = false;
    // Also set by \* inside the font table, which stops nested name bytes from being collected.
    bool fontAlt = false;  // a destination inside a font entry (\*\panose, \*\falt): not the name
    bool colorTable = false;
    bool pn = false;       // inside \*\pn: the paragraph's bullet definition
    int uc = 1;
    // -1 means no \f in this group or its parents; the default font from \deff is used for the
    // name.
    int font = -1;
    RtfCharFormat format;  // without the font name, which comes from `font`
  };

  State& st() { return states_.last(); }

  // The current font's code page when its font-table entry gave one via \fcharset or \cpg, else
  // the document's code page.
  int codePage() {
    const State& s = states_.last();
    if (s.font >= 0) {
      auto it = fontCodePage_.constFind(s.font);
      if (it != fontCodePage_.constEnd()) return it.value();
    }
    return documentCodePage_;
  }

  void byte(unsigned char b) {
    if (st().fontTable) {
      if (st().fontAlt) return;
      if (b == ';') {
        if (fontBeingDefined_ >= 0) {
          // The name is decoded with the code page of the font it names; a later entry with the
          // same number replaces the earlier name.
          const int cp = fontCodePage_.value(fontBeingDefined_, documentCodePage_);
          const QString name = (cp == 936 || cp == 54936) ? fromGb18030(fontNameBytes_)
                               : cp == 65001                ? QString::fromUtf8(fontNameBytes_)
                                                            : QString::fromLatin1(fontNameBytes_);
          fontNames_.insert(fontBeingDefined_, name.trimmed());
        }
        fontNameBytes_.clear();
      } else {
        fontNameBytes_ += char(b);
      }
      return;
    }
    if (st().colorTable) {
      if (b == ';') {
        // An entry with no colour words, such as the leading ";" of a colour table, is stored as
        // no colour (automatic); for example \red255\green0\blue0; gives 0xFF0000.
        colors_.append(colorSeen_ ? std::optional<quint32>((red_ << 16) | (green_ << 8) | blue_) : std::nullopt);
        red_ = green_ = blue_ = 0;
        colorSeen_ = false;
      }
      return;
    }
    if (st().skip) return;
    if (skipCount_ > 0) {
      --skipCount_;
      return;
    }
    const int cp = codePage();
    // Bytes of different code pages are never decoded together: a change of code page decodes what
    // is already buffered.
    if (!pending_.isEmpty() && cp != pendingCodePage_) flush();
    pendingCodePage_ = cp;
    pending_ += char(b);
  }

  // 936 and 54936 decode as GB18030, 65001 as UTF-8, and anything else as Latin-1. The text goes
  // to the plain string and to the current run alike.
  void flush() {
    if (pending_.isEmpty()) return;
    QString decoded;
    switch (pendingCodePage_) {
      case 936:
      case 54936:
        decoded = fromGb18030(pending_);
        break;
      case 65001:
        decoded = QString::fromUtf8(pending_);
        break;
      default:
        decoded = QString::fromLatin1(pending_);
        break;
    }
    pending_.clear();
    out_ += decoded;
    appendRun(decoded);
  }

  RtfCharFormat currentFormat() {
    RtfCharFormat f = st().format;
    // A font number missing from the table gives an empty name.
    f.font = fontNames_.value(st().font >= 0 ? st().font : defaultFont_);
    return f;
  }

  void appendRun(const QString& s) {
    if (s.isEmpty()) return;
    const RtfCharFormat f = currentFormat();
    // Text joins the last run when the format is equal, so runs split only where the format
    // changes.
    if (!para_.runs.isEmpty() && para_.runs.last().format == f)
      para_.runs.last().text += s;
    else
      para_.runs.append(RtfRun{s, f});
  }

  void endParagraph() {
    // Only a paragraph with no runs keeps the current format as its mark, so an empty line keeps
    // its font and size.
    para_.mark = para_.runs.isEmpty() ? currentFormat() : RtfCharFormat{};
    doc_.paragraphs.append(para_);
    // Alignment, indents and bullet stay in para_ for the next paragraph until \pard resets them.
    para_.runs.clear();
  }

  void text(const QString& s) {
    if (st().skip) return;
    flush();
    out_ += s;
    appendRun(s);
  }

  // A break: plain text gets a line feed; the document a paragraph end or a line break in the run.
  void paragraphBreak() {
    if (st().skip) return;
    flush();
    out_ += u'\n';
    endParagraph();
  }
  void lineBreak() {
    if (st().skip) return;
    flush();
    out_ += u'\n';
    // A line break is U+2028 inside the run; WriteRtf turns it back into \line.
    appendRun(QString(QChar(0x2028)));
  }

  // Parses the control word or symbol at i (a backslash) and returns the position after it.
  qsizetype controlAt(qsizetype i) {
    const qsizetype n = d_.size();
    // A backslash at the very end of the data ends parsing.
    if (i + 1 >= n) return n;
    const char c = d_[i + 1];
    if (c == '\'') {
      // Both hex digits must lie inside the data.
      if (i + 3 < n) {
        const int hi = hexValue(d_[i + 2]);
        const int lo = hexValue(d_[i + 3]);
        if (hi >= 0 && lo >= 0) {
          byte(static_cast<unsigned char>(hi * 16 + lo));
          return i + 4;
        }
      }
      // Only the backslash and quote are consumed, so the bytes after them are read as text.
      return std::min(i + 2, n);  // a broken escape carries no text
    }
    // A control symbol: a backslash followed by anything other than a letter.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      flush();
      skipCount_ = 0;
      switch (c) {
        case '\\':
          text(QStringLiteral("\\"));
          break;
        case '{':
          text(QStringLiteral("{"));
          break;
        case '}':
          text(QStringLiteral("}"));
          break;
        case '~':
          text(QString(QChar(0x00A0)));
          break;
        case '_':
          text(QStringLiteral("-"));
          break;
        case '*':
          // \* marks a destination this reader may not know, so its whole group is skipped; inside
          // the font table it also stops name collection.
          if (st().fontTable) st().fontAlt = true;
          st().skip = true;
          break;
        case '\r':
        case '\n':
          // A backslash before a line break acts as \par.
          paragraphBreak();
          break;
        default:
          break;  // \- optional hyphen, \| \: and the like carry no text
      }
      return i + 2;
    }
    qsizetype j = i + 1;
    while (j < n && ((d_[j] >= 'a' && d_[j] <= 'z') || (d_[j] >= 'A' && d_[j] <= 'Z'))) ++j;
    const QByteArray word = d_.mid(i + 1, j - i - 1);
    bool hasParam = false;
    long long param = 0;
    qsizetype k = j;
    if (k < n && (d_[k] == '-' || (d_[k] >= '0' && d_[k] <= '9'))) {
      const bool neg = d_[k] == '-';
      if (neg) ++k;
      const qsizetype digitsStart = k;
      // At most ten digits form the parameter; any further digits remain in the stream as text.
      // Example: "\fs24" gives word "fs" and parameter 24.
      while (k < n && d_[k] >= '0' && d_[k] <= '9' && k - digitsStart < 10) {
        param = param * 10 + (d_[k] - '0');
        ++k;
      }
      hasParam = k > digitsStart;
      if (neg) param = -param;
    }
    // One space after a control word is its delimiter and is not text.
    if (k < n && d_[k] == ' ') ++k;
    // \binN steps over N raw bytes, ending at the end of the data; a negative N counts as zero.
    if (word == "bin") return std::min(n, k + std::max<qsizetype>(0, qsizetype(param)));  // raw bytes
    handleWord(word, hasParam, int(param));
    return k;
  }

  void handleWord(const QByteArray& w, bool hasParam, int param) {
    if (w == "u" && hasParam) {
      if (!st().skip) {
        flush();
        const QString c(QChar(char16_t(param < 0 ? param + 0x10000 : param)));
        out_ += c;
        appendRun(c);
      }
      skipCount_ = st().uc;
      return;
    }
    // Any other control word ends fallback skipping.
    skipCount_ = 0;
    flush();
    if (w == "uc") {
      st().uc = hasParam ? std::max(0, param) : 1;
      return;
    }
    // Inside the font table only \f, \fcharset and \cpg matter; an explicit \cpg sets the entry's
    // code page directly.
    if (st().fontTable) {
      if (w == "f" && hasParam) {
        fontBeingDefined_ = param;
      } else if (w == "fcharset" && hasParam && fontBeingDefined_ >= 0) {
        const int cp = codePageOfCharset(param, documentCodePage_);
        fontCodePage_.insert(fontBeingDefined_, cp);
      } else if (w == "cpg" && hasParam && fontBeingDefined_ >= 0) {
        fontCodePage_.insert(fontBeingDefined_, param);
      }
      return;
    }
    if (st().colorTable) {
      if (w == "red" || w == "green" || w == "blue") {
        // Components are clamped to 0–255, and a missing parameter counts as 0.
        const quint32 v = quint32(std::clamp(hasParam ? param : 0, 0, 255));
        (w == "red" ? red_ : w == "green" ? green_ : blue_) = v;
        colorSeen_ = true;
      }
      return;
    }
    if (st().pn) {
      // Inside \pn only \pnlvlblt is used, and it marks the paragraph as bulleted.
      if (w == "pnlvlblt") para_.bullet = true;
      return;
    }
    if (w == "fonttbl") {
      // The skip flag keeps table text out of the body, while byte() still collects names because
      // it checks fontTable before skip.
      st().skip = true;
      st().fontTable = true;
      fontBeingDefined_ = -1;
      fontNameBytes_.clear();
      return;
    }
    if (w == "colortbl") {
      st().skip = true;
      st().colorTable = true;
      // A new colour table replaces any earlier one.
      colors_.clear();
      return;
    }
    if (w == "pn") {
      st().skip = true;
      st().pn = true;
      return;
    }
    if (w == "deff" && hasParam) {
      defaultFont_ = param;
      return;
    }
    // Checked after \fonttbl, \colortbl and \pn, so those three get their own handling instead of
    // a plain skip.
    if (skippedDestinations().contains(w)) {
      st().skip = true;
      return;
    }
    if (w == "ansicpg" && hasParam) {
      documentCodePage_ = param;
      return;
    }
    if (w == "f" && hasParam) {
      flush();
      st().font = param;
      return;
    }
    // Formatting and breaks inside skipped groups are ignored.
    if (st().skip) return;
    if (formatWord(w, hasParam, param)) return;
    // Row, page and section ends become paragraph ends, and \cell becomes a tab.
    if (w == "par" || w == "row" || w == "page" || w == "sect")
      paragraphBreak();
    else if (w == "line")
      lineBreak();
    else if (w == "tab" || w == "cell")
      text(QStringLiteral("\t"));
    else if (w == "emdash")
      text(QString(QChar(0x2014)));
    else if (w == "endash")
      text(QString(QChar(0x2013)));
    else if (w == "bullet")
      text(QString(QChar(0x2022)));
    else if (w == "lquote")
      text(QString(QChar(0x2018)));
    else if (w == "rquote")
      text(QString(QChar(0x2019)));
    else if (w == "ldblquote")
      text(QString(QChar(0x201C)));
    else if (w == "rdblquote")
      text(QString(QChar(0x201D)));
    else if (w == "emspace" || w == "enspace" || w == "qmspace")
      text(QStringLiteral(" "));
  }

  // Paragraph and character formats; true when the word was one of them.
  bool formatWord(const QByteArray& w, bool hasParam, int param) {
    RtfCharFormat& f = st().format;
    // A bare word or a nonzero parameter switches on; for example \b0 turns bold off.
    const bool on = !hasParam || param != 0;
    // \pard resets paragraph properties only; character formatting is kept.
    if (w == "pard") {
      para_.align = RtfAlign::Left;
      para_.bullet = false;
      para_.firstIndentTwips = 0;
      para_.leftIndentTwips = 0;
    } else if (w == "ql") {
      para_.align = RtfAlign::Left;
    } else if (w == "qc") {
      para_.align = RtfAlign::Center;
    } else if (w == "qr") {
      para_.align = RtfAlign::Right;
    } else if (w == "qj") {
      para_.align = RtfAlign::Justify;
    } else if (w == "fi") {
      para_.firstIndentTwips = hasParam ? param : 0;
    } else if (w == "li") {
      para_.leftIndentTwips = hasParam ? param : 0;
    } else if (w == "ls") {
      para_.bullet = true;  // a list paragraph of newer writers
    } else if (w == "plain") {
      // \plain resets character formatting and drops the group's font, so the default font applies
      // again.
      f = RtfCharFormat{};
      st().font = -1;
    } else if (w == "b") {
      f.bold = on;
    } else if (w == "i") {
      f.italic = on;
    } else if (w == "ul") {
      f.underline = on;
    } else if (w == "ulnone") {
      f.underline = false;
    } else if (w == "strike") {
      f.strike = on;
    } else if (w == "fs") {
      // \fs without a positive parameter gives 24 half points (12 pt).
      f.halfPoints = hasParam && param > 0 ? param : 24;
    } else if (w == "cf") {
      // Index 0 and out-of-range indexes give no colour; \cf1 takes the first entry after the
      // table's leading automatic one.
      f.color = hasParam && param > 0 && param < colors_.size() ? colors_.at(param) : std::nullopt;
    } else {
      return false;
    }
    return true;
  }

  const QByteArray& d_;
  QList<State> states_;
  QHash<int, QString> fontNames_;
  QByteArray fontNameBytes_;
  int defaultFont_ = 0;
  QList<std::optional<quint32>> colors_;
  quint32 red_ = 0, green_ = 0, blue_ = 0;
  bool colorSeen_ = false;
  RtfParagraph para_;
  RtfDocument doc_;
  QHash<int, int> fontCodePage_;
  int fontBeingDefined_ = -1;
  int documentCodePage_ = 936;  // without \ansicpg: the system code page of this program's data
  QByteArray pending_;
  int pendingCodePage_ = 936;
  int skipCount_ = 0;
  QString out_;
};

}  // namespace

// Non-RTF bytes are decoded as GB18030 text, unchanged.
QString RtfToPlainText(const QByteArray& rtf) {
  if (!IsRtf(rtf)) return fromGb18030(rtf);
  return RtfReader(rtf).run();
}

QString RtfParagraph::text() const {
  QString out;
  for (const RtfRun& r : runs) out += r.text;
  return out;
}

// Non-RTF input becomes one paragraph per line in 宋体 at 21 half points, with CR LF treated as LF;
// a trailing line feed gives a last empty paragraph, and empty input gives none.
RtfDocument ReadRtf(const QByteArray& bytes) {
  if (!IsRtf(bytes)) {
    RtfDocument doc;
    QString text = fromGb18030(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.isEmpty()) return doc;
    RtfCharFormat plain;
    plain.font = QStringLiteral("宋体");
    plain.halfPoints = 21;
    for (const QString& line : text.split(u'\n')) {
      RtfParagraph p;
      if (line.isEmpty())
        p.mark = plain;
      else
        p.runs.append(RtfRun{line, plain});
      doc.paragraphs.append(p);
    }
    return doc;
  }
  RtfReader reader(bytes);
  reader.run();
  return reader.takeDocument();
}

namespace {

// Font 0 in every written font table, also used for formats with no font name.
constexpr char kDefaultFont[] = "宋体";

// Every run starts with \plain, so bold and the other flags of the previous run never carry over.
// An unknown font name gives index 0, and a size of zero or less gives 24.
void appendFormat(QByteArray& out, const RtfCharFormat& f, const QHash<QString, int>& fonts,
                  const QHash<quint32, int>& colors) {
  out += "\\plain\\f";
  out += QByteArray::number(fonts.value(f.font.isEmpty() ? QString::fromUtf8(kDefaultFont) : f.font, 0));
  out += "\\fs";
  out += QByteArray::number(f.halfPoints > 0 ? f.halfPoints : 24);
  if (f.color) {
    out += "\\cf";
    out += QByteArray::number(colors.value(*f.color & 0xFFFFFF));
  }
  if (f.bold) out += "\\b";
  if (f.italic) out += "\\i";
  if (f.underline) out += "\\ul";
  if (f.strike) out += "\\strike";
  out += ' ';
}

}  // namespace

QByteArray WriteRtf(const RtfDocument& document) {
  // Tables first: font 0 is the default font, colour 0 the automatic colour.
  QStringList fontList{QString::fromUtf8(kDefaultFont)};
  QHash<QString, int> fonts{{fontList.first(), 0}};
  QList<quint32> colorList;
  QHash<quint32, int> colors;
  // Collects fonts and colours from marks and runs in first-seen order. Colours are masked to 24
  // bits, and their indexes start at 1 because entry 0 is automatic.
  auto note = [&](const RtfCharFormat& f) {
    if (!f.font.isEmpty() && !fonts.contains(f.font)) {
      fonts.insert(f.font, int(fontList.size()));
      fontList.append(f.font);
    }
    if (f.color && !colors.contains(*f.color & 0xFFFFFF)) {
      colorList.append(*f.color & 0xFFFFFF);
      // After the append, the list size is the colour's one-based index.
      colors.insert(colorList.last(), int(colorList.size()));
    }
  };
  for (const RtfParagraph& p : document.paragraphs) {
    note(p.mark);
    for (const RtfRun& r : p.runs) note(r.format);
  }

  QByteArray out;
  out.reserve(256 + document.paragraphs.size() * 64);
  out += "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl";
  for (int i = 0; i < fontList.size(); ++i) {
    out += "{\\f";
    out += QByteArray::number(i);
    out += "\\fnil\\fcharset134 ";
    QString name = fontList.at(i);
    // The reader ends a name at ';', so one inside the name would cut it short.
    name.remove(u';');  // the name's terminator
    appendText(out, name);
    out += ";}";
  }
  out += '}';
  if (!colorList.isEmpty()) {
    // The leading ';' is entry 0, read back as no colour.
    out += "\r\n{\\colortbl ;";
    for (quint32 c : colorList) {
      out += "\\red" + QByteArray::number((c >> 16) & 0xFF) + "\\green" + QByteArray::number((c >> 8) & 0xFF) +
             "\\blue" + QByteArray::number(c & 0xFF) + ';';
    }
    out += '}';
  }
  out += "\r\n{\\*\\generator Velora;}\\viewkind4\\uc1";
  for (const RtfParagraph& p : document.paragraphs) {
    // Each paragraph begins with \pard, so nothing carries over from the one before, which matches
    // the reader's reset.
    out += "\r\n\\pard";
    switch (p.align) {
      case RtfAlign::Center: out += "\\qc"; break;
      case RtfAlign::Right: out += "\\qr"; break;
      case RtfAlign::Justify: out += "\\qj"; break;
      case RtfAlign::Left: break;
    }
    // \pntext shows the bullet to other readers but is skipped by this reader; the \*\pn group
    // with \pnlvlblt is what sets the bullet flag when read back.
    if (p.bullet) out += "{\\pntext\\f0\\bullet\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\bullet}}";
    if (p.firstIndentTwips != 0) out += "\\fi" + QByteArray::number(p.firstIndentTwips);
    if (p.leftIndentTwips != 0) out += "\\li" + QByteArray::number(p.leftIndentTwips);
    bool any = false;
    for (const RtfRun& r : p.runs) {
      QString text = r.text;
      // U+2028 line breaks go back to '\n', which appendText writes as \line.
      text.replace(QChar(0x2028), u'\n');
      text.remove(QChar(0xFFFC));  // an embedded object's placeholder: objects are not kept
      if (text.isEmpty()) continue;
      appendFormat(out, r.format, fonts, colors);
      appendText(out, text);
      any = true;
    }
    // A paragraph with no text writes its mark format, which the reader stores as the mark because
    // the paragraph has no runs.
    if (!any) appendFormat(out, p.mark, fonts, colors);
    out += "\\par";
  }
  out += "\r\n}\r\n";
  return out;
}

}  // namespace velora
