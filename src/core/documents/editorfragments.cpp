/*
 * Builds the texts the HTML editor pastes or shows. These are table, link, picture and media
 * fragments, the date dialog's text, colour values turned into hex, the default page, VML-free
 * imported pages, listings of picture resource folders and the template chooser's tabs. Each
 * function stands alone and keeps no state between calls beyond its static tables. Escaping and
 * file-listing go through the shared helpers here, and picture references in a page are rewritten
 * through RewritePictureReferences.
 */
#include "documents/editorfragments.h"

#include "common/files.h"
#include "documents/htmlpage.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace velora::docs {

namespace {

QString escapeHtml(const QString& text) { return text.toHtmlEscaped(); }

QString S(const char16_t* s) { return QString::fromUtf16(s); }

// A browser reads "#", "?" and "%" in a reference as URL syntax; written encoded, a file whose
// name holds them is still found (storing decodes a path that does not exist as written).
QString encodeUrlSyntax(QString ref) {
  // "%" must be replaced first, or the "%23" and "%3F" written for "#" and "?" would become
  // "%2523" and "%253F"; for example "a#b%.png" becomes "a%23b%25.png".
  return ref.replace(u'%', QStringLiteral("%25")).replace(u'#', QStringLiteral("%23")).replace(u'?', QStringLiteral("%3F"));
}

}  // namespace

QString TableFragment(int rows, int columns, int border, int widthPercent) {
  // Only the lower bounds apply to rows, columns and border (0 rows gives 1, a border of -1 gives
  // 0); the width is kept within 1..100, so 150 gives 100.
  rows = std::max(rows, 1);
  columns = std::max(columns, 1);
  border = std::max(border, 0);
  widthPercent = std::clamp(widthPercent, 1, 100);
  // The first arg fills %1 and leaves the following "%" literal, so a width of 50 and a border of
  // 1 give width="50%" border="1".
  QString out = QStringLiteral("<table width=\"%1%\" border=\"%2\" bordercolor=\"#000000\" cellspacing=\"0\" "
                               "cellpadding=\"0\">")
                    .arg(widthPercent)
                    .arg(border);
  for (int r = 0; r < rows; ++r) {
    out += QStringLiteral("  <tr>");
    for (int c = 0; c < columns; ++c) out += QStringLiteral("    <td>&nbsp;</td>");
    out += QStringLiteral("  </tr>");
  }
  out += QStringLiteral("</table>");
  return out;
}

QString LinkFragment(const QString& url, const QString& text) {
  const QString address = url.trimmed();
  // An empty result tells the caller there is nothing to paste.
  if (address.isEmpty()) return {};
  QString shown = text.trimmed();
  if (shown.isEmpty()) shown = address;
  return QStringLiteral("<a href=\"") + escapeHtml(address) + QStringLiteral("\" target=_blank>") + escapeHtml(shown) +
         QStringLiteral("</A> ");
}

QString ImageFragment(const QString& path) {
  // Percent-encoding runs before HTML escaping; it only adds "%" and hex digits, so escaping still
  // sees every quote or "&" in the path. "C:/a#1.png" gives src="C:/a%231.png".
  return QStringLiteral("<img src=\"") + escapeHtml(encodeUrlSyntax(path)) + QStringLiteral("\">");
}

QString MediaFragment(MediaKind kind, const QString& file) {
  const QString player = S(kPlayerAddress);
  // The media file is HTML-escaped only; "#", "?" and "%" in it are not percent-encoded as
  // ImageFragment does.
  const QString src = escapeHtml(file);
  const QString tail = QStringLiteral(
      " type=application/x-oleobject ShowDisplay=\"true\" ShowStatusBar=\"true\" autostart=\"true\" loop=\"true\">");
  // Music and video differ only in size; the flash form also quotes codeBase and the sizes. Every
  // enumerator returns here, so the final empty return is reached only for a value outside the
  // enum.
  switch (kind) {
    case MediaKind::Music:
      return QStringLiteral("<EMBED codeBase=") + player + QStringLiteral("  src=\"") + src +
             QStringLiteral("\" width=180 height=100") + tail;
    case MediaKind::Video:
      return QStringLiteral("<EMBED codeBase=") + player + QStringLiteral("  src=\"") + src +
             QStringLiteral("\" width=300 height=300") + tail;
    case MediaKind::Flash:
      return QStringLiteral("<EMBED codeBase=\"") + player + QStringLiteral("\"  src=\"") + src +
             QStringLiteral("\" width=\"300\" height=\"300\"") + tail;
  }
  return {};
}

const QList<DateFormatRow>& DateFormatRows() {
  static const QList<DateFormatRow> rows = {
      {S(u"2007年3月1日"), S(u"yyyy年M月d日")}, {S(u"2007-3-1"), S(u"yyyy-M-d")},
      {S(u"2007-03-01"), S(u"yyyy-MM-dd")},   {S(u"2007/3/1"), S(u"yyyy/M/d")},
      {S(u"2007/03/01"), S(u"yyyy/MM/dd")},   {S(u"07/3/1"), S(u"yy/M/d")},
      {S(u"1/3/07"), S(u"d/M/yy")},           {S(u"1-3-2007"), S(u"d-M-yyyy")},
  };
  return rows;
}

QStringList WeekdayChoices() {
  return {S(u"[不要星期]"), S(u"星期一,"), S(u"星期一"), S(u"Monday,"), S(u"Mon,")};
}

QStringList TimeChoices() { return {S(u"[不要时间]"), S(u"10:18 PM"), S(u"22:18")}; }

QString DateText(const QDateTime& at, int formatRow, int weekdayChoice, int timeChoice) {
  static const char16_t* chinese[] = {u"星期日", u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六"};
  static const char* english[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* shortEnglish[] = {"Sun", "Mon", "Tu", "We", "Thu", "Fri", "Sat"};
  const auto& rows = DateFormatRows();
  // An out-of-range row falls back to row 0, "yyyy年M月d日".
  if (formatRow < 0 || formatRow >= rows.size()) formatRow = 0;
  // QDate::toString with a fixed format uses the C locale's digits; only numbers are formatted.
  QString out = at.date().toString(rows.at(formatRow).format);
  // QDate numbers Monday 1 to Sunday 7; "% 7" turns Sunday into 0 to match the name tables, which
  // start with Sunday.
  const int day = at.date().dayOfWeek() % 7;  // 0 = Sunday
  // Choice 0 and any value outside 1..4 add no weekday.
  switch (weekdayChoice) {
    case 1: out += u' ' + S(chinese[day]) + u','; break;
    case 2: out += u' ' + S(chinese[day]); break;
    case 3: out += u' ' + QString::fromLatin1(english[day]); break;
    case 4: out += u' ' + QString::fromLatin1(shortEnglish[day]); break;
    default: break;
  }
  const int hour = at.time().hour();
  const int minute = at.time().minute();
  if (timeChoice == 1) {
    // 22:18 gives " 10:18 PM"; minutes are not padded, so 22:05 gives " 10:5 PM".
    if (hour >= 12)
      out += QStringLiteral(" %1:%2 PM").arg(hour - 12).arg(minute);
    else
      out += QStringLiteral(" %1:%2 AM").arg(hour).arg(minute);
  } else if (timeChoice == 2) {
    out += QStringLiteral(" %1:%2").arg(hour).arg(minute);
  }
  return out;
}

QString ColourToHex(const QString& value) {
  static const QHash<QString, QString> named = {
      {QStringLiteral("black"), QStringLiteral("#000000")},   {QStringLiteral("silver"), QStringLiteral("#c0c0c0")},
      {QStringLiteral("gray"), QStringLiteral("#808080")},    {QStringLiteral("white"), QStringLiteral("#ffffff")},
      {QStringLiteral("maroon"), QStringLiteral("#800000")},  {QStringLiteral("red"), QStringLiteral("#ff0000")},
      {QStringLiteral("purple"), QStringLiteral("#800080")},  {QStringLiteral("fuchsia"), QStringLiteral("#ff00ff")},
      {QStringLiteral("green"), QStringLiteral("#008000")},   {QStringLiteral("lime"), QStringLiteral("#00ff00")},
      {QStringLiteral("olive"), QStringLiteral("#808000")},   {QStringLiteral("yellow"), QStringLiteral("#ffff00")},
      {QStringLiteral("navy"), QStringLiteral("#000080")},    {QStringLiteral("blue"), QStringLiteral("#0000ff")},
      {QStringLiteral("teal"), QStringLiteral("#008080")},    {QStringLiteral("aqua"), QStringLiteral("#00ffff")},
  };
  // The lookups use the trimmed, lower-cased text, while a value that matches nothing is returned
  // exactly as given, untrimmed.
  const QString v = value.trimmed().toLower();
  if (auto it = named.constFind(v); it != named.constEnd()) return *it;
  static const QRegularExpression hex(QStringLiteral("^#[0-9a-f]{6}$"));
  // Since the text was lower-cased, "#FF0000" comes back as "#ff0000"; a three-digit "#fff" does
  // not match and is returned unchanged.
  if (hex.match(v).hasMatch()) return v;
  static const QRegularExpression rgb(
      QStringLiteral("^rgba?\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*(,[^)]*)?\\)$"));
  if (const auto m = rgb.match(v); m.hasMatch()) {
    QString out = QStringLiteral("#");
    // Each part is capped at 255 and written as two lower-case hex digits, so "rgb(300, 5, 16)"
    // gives "#ff0510".
    for (int i = 1; i <= 3; ++i) out += QStringLiteral("%1").arg(std::min(m.captured(i).toInt(), 255), 2, 16, QChar(u'0'));
    return out;
  }
  return value;
}

QStringList FontSizeItems() {
  return {QStringLiteral("1 (8 pt)"), QStringLiteral("2 (10pt)"), QStringLiteral("3 (12pt)"), QStringLiteral("4 (14pt)"),
          QStringLiteral("5 (18pt)"), QStringLiteral("6 (24pt)"), QStringLiteral("7 (36pt)")};
}

QString DefaultPageText() {
  return S(u"<HTML><HEAD><TITLE>Velora</TITLE><META content=\"Velora HTML editor (Qt WebEngine)\"name=GENERATOR>"
           u"<BODY style=\"FONT-SIZE: 10pt; FONT-FAMILY: 宋体\" leftMargin=5 topMargin=5 #ffffff>"
           u"<P class=MsoNormal style=\"MARGIN: 0cm 0cm 0pt\" align=left></P></BODY></HTML>");
}

QString RewriteVmlPictures(QString text) {
  // The closing tags go first: turned into "</img >" they could no longer be found.
  text.remove(QStringLiteral("</v:imagedata>"), Qt::CaseInsensitive);
  // The trailing space keeps the tag name apart from its attributes: "<v:imagedata src=" becomes
  // "<img  src=".
  text.replace(QStringLiteral("v:imagedata"), QStringLiteral("img "), Qt::CaseInsensitive);
  return text;
}

QString EncodeUrlSyntaxInLocalPictures(const QString& html, const QString& baseDir) {
  return RewritePictureReferences(html, [&baseDir](const QString& value, bool) -> QString {
    // References without these characters need no file lookups.
    if (!value.contains(u'%') && !value.contains(u'#') && !value.contains(u'?')) return value;
    // At least two characters must come before the colon, so a drive path such as "C:\a#1.png" is
    // not taken for a URL.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(value).hasMatch()) return value;  // a URL already
    const QString path = QFileInfo(value).isAbsolute() ? value : QDir(baseDir).filePath(value);
    // A reference is encoded only when the file exists under that exact name; a reference that is
    // already encoded, such as "a%23b.png" with no file of that name, stays as it is and is not
    // encoded twice.
    return QFileInfo(path).isFile() ? encodeUrlSyntax(value) : value;
  });
}

QString ImportedPageText(const QString& htmlFile) { return RewriteVmlPictures(ReadTextFileJoined(htmlFile)); }

namespace {
QStringList filesIn(const QString& folder, const QStringList& extensions) {
  QStringList out;
  const QDir dir(folder);
  // Only files directly in the folder, sorted by name; the suffix is lower-cased before comparing,
  // so "SMILE.GIF" counts as a gif. An empty extension list accepts every file.
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& info : entries)
    if (extensions.isEmpty() || extensions.contains(info.suffix().toLower())) out << info.absoluteFilePath();
  return out;
}
}  // namespace

QStringList EmoticonFiles(const QString& folder) {
  return filesIn(folder, {QStringLiteral("gif"), QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("jpg"),
                          QStringLiteral("jpeg"), QStringLiteral("ico")});
}

QStringList WeatherIconFiles(const QString& folder) {
  return filesIn(folder, {QStringLiteral("gif"), QStringLiteral("png"), QStringLiteral("bmp"), QStringLiteral("jpg"),
                          QStringLiteral("jpeg"), QStringLiteral("ico"), QStringLiteral("emf")});
}

QString IconCaption(const QString& path) { return QFileInfo(path).completeBaseName(); }

int EmoticonPageCount(int files) {
  const int perPage = kEmoticonColumns * kEmoticonRows;
  // With 77 pictures a page: 0 files give 1 page, 77 give 1, 78 give 2.
  return files <= 0 ? 1 : (files - 1) / perPage + 1;
}

namespace {
QList<TemplateItem> templateItems(const QString& thumbFolder, const QString& pageFolder) {
  QList<TemplateItem> items;
  QStringList seen;
  // "sky.jpg" and "sky.bmp" give one item, through `seen`, and the .jpg is preferred as its
  // thumbnail; a name starting with "." has an empty caption and is skipped.
  for (const QString& file : filesIn(thumbFolder, {QStringLiteral("jpg"), QStringLiteral("bmp")})) {
    const QString name = QFileInfo(file).fileName();
    const QString caption = name.left(name.indexOf(u'.'));
    if (caption.isEmpty() || seen.contains(caption)) continue;
    seen << caption;
    TemplateItem item;
    item.caption = caption;
    const QString jpg = QDir(thumbFolder).filePath(caption + QStringLiteral(".jpg"));
    item.thumbnail = QFileInfo::exists(jpg) ? jpg : QDir(thumbFolder).filePath(caption + QStringLiteral(".bmp"));
    const QString htm = QDir(pageFolder).filePath(caption + QStringLiteral(".htm"));
    const QString html = QDir(pageFolder).filePath(caption + QStringLiteral(".html"));
    // A .htm page is preferred over .html.
    item.page = QFileInfo(htm).isFile() ? htm : (QFileInfo(html).isFile() ? html : QString());
    items << item;
  }
  return items;
}
}  // namespace

QList<TemplateTab> TemplateTabs(const QString& thumbRoot, const QString& pageRoot) {
  QList<TemplateTab> tabs;
  // The default tab reads the roots themselves; each further tab pairs a thumbnail sub-folder with
  // the page sub-folder of the same name under `pageRoot`.
  tabs << TemplateTab{S(u"默认"), templateItems(thumbRoot, pageRoot)};
  const QFileInfoList folders = QDir(thumbRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& f : folders) {
    // The default tab plus four folders makes five, at which point the loop stops.
    if (tabs.size() > 4) break;
    tabs << TemplateTab{f.fileName(), templateItems(f.absoluteFilePath(), QDir(pageRoot).filePath(f.fileName()))};
  }
  return tabs;
}

}  // namespace velora::docs
