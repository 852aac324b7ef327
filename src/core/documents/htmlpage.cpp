#include "documents/htmlpage.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <iterator>
#include <optional>

#include "text/gb18030.h"

namespace velora::docs {

namespace {

const QRegularExpression& metaCharset() {
  static const QRegularExpression re(QStringLiteral("<meta\\b[^>]*?charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:-]+)"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

bool isGbFamily(const QByteArray& name) {
  const QByteArray n = name.toLower();
  return n == "gbk" || n == "gb2312" || n == "gb18030" || n == "cp936" || n == "x-gbk" || n == "windows-936" ||
         n == "euc-cn" || n == "hz-gb-2312";
}

bool validUtf8(const QByteArray& bytes) {
  QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)d.decode(bytes).operator QString();
  return !d.hasError();
}

// Characters a Chinese or Western page holds: ASCII, Latin letters and signs, punctuation and
// symbols, CJK, kana, hangul, full-width forms, emoji. GBK bytes read as UTF-8 land mostly
// elsewhere (C1 controls, IPA, combining marks, Greek, Cyrillic, Hebrew, Arabic, private use).
bool commonOnPage(char32_t c) {
  return c < 0x80 || (c >= 0xA0 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF) || (c >= 0x2000 && c <= 0x2BFF) ||
         (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || c == 0xFEFF || c >= 0x10000;
}

bool isHan(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

// The core letters of an alphabet (Russian and Ukrainian Cyrillic, Greek, Armenian, Hebrew, Arabic):
// a page written in one of them holds these and little else. GBK bytes read as UTF-8 fall into
// these ranges only for a handful of characters each.
int alphabetOf(char32_t c) {
  static constexpr char32_t kAlphabets[][2] = {
      {0x0400, 0x045F}, {0x0386, 0x03CE}, {0x0531, 0x0586}, {0x05D0, 0x05EA}, {0x0620, 0x064A}};
  for (int i = 0; i < int(std::size(kAlphabets)); ++i)
    if (c >= kAlphabets[i][0] && c <= kAlphabets[i][1]) return i;
  return -1;
}

// A page without a declaration whose bytes read both as UTF-8 and as GB18030: GB18030 when the
// UTF-8 reading holds characters no page of ours would (GBK "叶石" reads as "Ҷʯ") and the
// GB18030 reading holds Chinese. Text in one other alphabet (several of its core letters and
// nothing else unusual, e.g. a Russian page) stays UTF-8.
bool preferGb18030(const QString& utf8, const QString& gb) {
  int unusual = 0;
  int alphabet = -2;  // none seen yet; -1: more than one, or other characters
  for (const char32_t c : utf8.toUcs4()) {
    if (commonOnPage(c)) continue;
    ++unusual;
    const int a = alphabetOf(c);
    alphabet = (alphabet == -2 || alphabet == a) && a >= 0 ? a : -1;
  }
  if (unusual == 0 || (alphabet >= 0 && unusual >= 4)) return false;
  const QList<uint> gbChars = gb.toUcs4();
  return std::any_of(gbChars.cbegin(), gbChars.cend(), [](uint c) { return isHan(c); });
}

QString decodeAs(const QByteArray& bytes, const QByteArray& charset, bool* known) {
  *known = true;
  if (isGbFamily(charset)) return fromGb18030(bytes);
  const QByteArray n = charset.toLower();
  // Older editors kept a copied utf-8 declaration over GBK bytes; such bytes are not valid UTF-8.
  if (n == "utf-8" || n == "utf8") return validUtf8(bytes) ? QString::fromUtf8(bytes) : fromGb18030(bytes);
  QStringDecoder decoder(charset.constData());
  if (decoder.isValid()) return decoder.decode(bytes);
  *known = false;
  return {};
}

QString decodeEntities(QString s) {
  s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  s.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
  s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  s.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return s;
}

QString encodeAttribute(QString s) {
  s.replace(u'&', QStringLiteral("&amp;"));
  s.replace(u'"', QStringLiteral("&quot;"));
  return s;
}

// Rewrites one attribute inside one tag's text.
QString rewriteAttribute(const QString& tag, const QRegularExpression& attr, bool isBackground, const ReferenceMap& map) {
  const QRegularExpressionMatch m = attr.match(tag);
  if (!m.hasMatch()) return tag;
  const int group = m.capturedStart(3) >= 0 ? 3 : m.capturedStart(4) >= 0 ? 4 : 5;
  const QString value = decodeEntities(m.captured(group));
  const QString mapped = map(value, isBackground);
  if (mapped == value) return tag;
  QString out = tag;
  out.replace(m.capturedStart(2), m.capturedLength(2), QStringLiteral("\"") + encodeAttribute(mapped) + u'"');
  return out;
}

// The url(...) values of style sheet text; @import rules name style sheets, not pictures.
QString rewriteCssUrls(const QString& css, const ReferenceMap& map) {
  static const QRegularExpression url(
      QStringLiteral("@import\\b[^;]*;?|\\burl\\(\\s*(?:\"([^\"]*)\"|'([^']*)'|([^)'\"\\s]*))\\s*\\)"),
      QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype last = 0;
  for (QRegularExpressionMatchIterator it = url.globalMatch(css); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    if (m.captured().startsWith(u'@')) continue;
    const int group = m.capturedStart(1) >= 0 ? 1 : m.capturedStart(2) >= 0 ? 2 : 3;
    const QString value = m.captured(group);
    if (value.trimmed().isEmpty()) continue;
    const QString mapped = map(value, false);
    if (mapped == value) continue;
    const QChar quote = mapped.contains(u'"') ? u'\'' : u'"';
    out += QStringView(css).mid(last, m.capturedStart() - last);
    out += QStringLiteral("url(") + quote + mapped + quote + u')';
    last = m.capturedEnd();
  }
  if (last == 0) return css;
  out += QStringView(css).mid(last);
  return out;
}

// The pictures named in a tag's style attribute.
QString rewriteStyleAttribute(const QString& tag, const QRegularExpression& attr, const ReferenceMap& map) {
  const QRegularExpressionMatch m = attr.match(tag);
  if (!m.hasMatch()) return tag;
  const int group = m.capturedStart(3) >= 0 ? 3 : 4;
  const QString value = decodeEntities(m.captured(group));
  const QString mapped = rewriteCssUrls(value, map);
  if (mapped == value) return tag;
  QString out = tag;
  out.replace(m.capturedStart(2), m.capturedLength(2), QStringLiteral("\"") + encodeAttribute(mapped) + u'"');
  return out;
}

}  // namespace

QString DecodeHtmlPage(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    QStringDecoder d(QStringDecoder::Utf16);
    return d.decode(bytes);
  }
  // The declaration sits near the top; ASCII is the same in every charset a page may declare here.
  const QString head = QString::fromLatin1(bytes.left(4096));
  const QRegularExpressionMatch m = metaCharset().match(head);
  if (m.hasMatch()) {
    bool known = false;
    const QString text = decodeAs(bytes, m.captured(1).toLatin1(), &known);
    if (known) return text;
  }
  // Decided on the whole page: one reading for every byte of it.
  if (!validUtf8(bytes)) return fromGb18030(bytes);
  const QString utf8 = QString::fromUtf8(bytes);
  const std::optional<QString> gb = fromGb18030Strict(bytes);
  if (gb && preferGb18030(utf8, *gb)) return *gb;
  return utf8;
}

QByteArray EncodeHtmlPage(const QString& html) {
  QString page = html;
  const QRegularExpressionMatch m = metaCharset().match(page);
  if (m.hasMatch()) {
    page.replace(m.capturedStart(1), m.capturedLength(1), QStringLiteral("utf-8"));
    return page.toUtf8();
  }
  static const QString declaration =
      QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">");
  static const QRegularExpression headTag(QStringLiteral("<head\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression htmlTag(QStringLiteral("<html\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  if (const QRegularExpressionMatch h = headTag.match(page); h.hasMatch())
    page.insert(h.capturedEnd(), declaration);
  else if (const QRegularExpressionMatch t = htmlTag.match(page); t.hasMatch())
    page.insert(t.capturedEnd(), QStringLiteral("<head>") + declaration + QStringLiteral("</head>"));
  else
    page.prepend(QStringLiteral("<head>") + declaration + QStringLiteral("</head>"));
  return page.toUtf8();
}

QString PictureNameOf(const QString& reference) {
  QString collected;
  for (qsizetype i = reference.size() - 1; i >= 0; --i) {
    const QChar c = reference.at(i);
    if (c == u'/' || c == u'\\') break;
    if (c == u'?') {
      collected.clear();
      continue;
    }
    collected.prepend(c);
  }
  return collected;
}

QString RewritePictureReferences(const QString& html, const ReferenceMap& map) {
  // A <style> block as a whole, else one tag.
  static const QRegularExpression parts(
      QStringLiteral("(<style\\b[^>]*>)(.*?)(</style\\s*>)|<([A-Za-z][A-Za-z0-9]*)\\b[^>]*>"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression src(QStringLiteral("(\\ssrc\\s*=\\s*)(\"([^\"]*)\"|'([^']*)'|([^\\s>\"']+))"),
                                      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression background(
      QStringLiteral("(\\sbackground\\s*=\\s*)(\"([^\"]*)\"|'([^']*)'|([^\\s>\"']+))"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression style(QStringLiteral("(\\sstyle\\s*=\\s*)(\"([^\"]*)\"|'([^']*)')"),
                                        QRegularExpression::CaseInsensitiveOption);
  QString out;
  out.reserve(html.size() + 256);
  qsizetype last = 0;
  QRegularExpressionMatchIterator it = parts.globalMatch(html);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(html).mid(last, m.capturedStart() - last);
    last = m.capturedEnd();
    if (m.capturedStart(1) >= 0) {
      out += m.captured(1) + rewriteCssUrls(m.captured(2), map) + m.captured(3);
      continue;
    }
    const QString name = m.captured(4).toLower();
    QString tag = m.captured();
    if (name == u"img") tag = rewriteAttribute(tag, src, false, map);
    else if (name == u"body") tag = rewriteAttribute(tag, background, true, map);
    out += rewriteStyleAttribute(tag, style, map);
  }
  out += QStringView(html).mid(last);
  return out;
}

QString HtmlTitleOf(const QString& html) {
  // The text between the first "<title …>" and the "</title>" after it. Searched step by step, not
  // with a lazy pattern: a pattern tried at each of many unclosed "<title" reads to the page's end
  // every time. A later "<title" cannot succeed where the first failed: its text starts no earlier.
  auto wordChar = [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; };
  qsizetype from = 0;
  while (true) {
    const qsizetype open = html.indexOf(QLatin1String("<title"), from, Qt::CaseInsensitive);
    if (open < 0) return {};
    const qsizetype after = open + 6;
    if (after < html.size() && (wordChar(html.at(after)) || html.at(after) == u'_')) {
      from = after;
      continue;
    }
    const qsizetype gt = html.indexOf(u'>', after);
    if (gt < 0) return {};
    const qsizetype close = html.indexOf(QLatin1String("</title>"), gt + 1, Qt::CaseInsensitive);
    if (close < 0) return {};
    return decodeEntities(html.mid(gt + 1, close - gt - 1)).simplified();
  }
}

}  // namespace velora::docs
