#include "documents/htmlpage.h"

#include <QRegularExpression>
#include <QStringDecoder>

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
  if (validUtf8(bytes)) return QString::fromUtf8(bytes);
  return fromGb18030(bytes);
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
  static const QRegularExpression tags(QStringLiteral("<(img|body)\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression src(QStringLiteral("(\\ssrc\\s*=\\s*)(\"([^\"]*)\"|'([^']*)'|([^\\s>\"']+))"),
                                      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression background(
      QStringLiteral("(\\sbackground\\s*=\\s*)(\"([^\"]*)\"|'([^']*)'|([^\\s>\"']+))"),
      QRegularExpression::CaseInsensitiveOption);
  QString out;
  out.reserve(html.size() + 256);
  qsizetype last = 0;
  QRegularExpressionMatchIterator it = tags.globalMatch(html);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += QStringView(html).mid(last, m.capturedStart() - last);
    const bool isBody = m.captured(1).compare(QStringLiteral("body"), Qt::CaseInsensitive) == 0;
    out += rewriteAttribute(m.captured(), isBody ? background : src, isBody, map);
    last = m.capturedEnd();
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
