#pragma once
// The texts the HTML editor pastes into a page or shows, kept apart from the widgets so they can be
// checked on their own: table, link, picture and media fragments, the date dialog's text, colour
// names, imported pages and the default page.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace velora::docs {

// --- Fragments pasted at the selection ---

// rows × columns of empty cells; the numbers are clamped to the dialog's limits.
QString TableFragment(int rows, int columns, int border, int widthPercent);

// Nothing for an empty (trimmed) address. The text defaults to the address. Both are escaped, so
// a quote or a tag typed into the dialog stays text instead of becoming markup.
QString LinkFragment(const QString& url, const QString& text);

// "<img src="‹path›">" with the path escaped ("%", "#" and "?" percent-encoded).
QString ImageFragment(const QString& path);

enum class MediaKind { Music, Video, Flash };
// The player's code base; a neutral value, since the page never loads a player.
inline constexpr char16_t kPlayerAddress[] = u"about:blank";
QString MediaFragment(MediaKind kind, const QString& file);

// --- Date dialog ---

struct DateFormatRow {
  QString caption;  // as listed
  QString format;   // QDate format
};
const QList<DateFormatRow>& DateFormatRows();
QStringList WeekdayChoices();  // "[不要星期]", "星期一,", "星期一", "Monday,", "Mon,"
QStringList TimeChoices();     // "[不要时间]", "10:18 PM", "22:18"
// The inserted text: the date in format row `formatRow`, then the weekday choice (0 none, 1 Chinese
// with a comma, 2 Chinese, 3 English, 4 short English), then the time choice (0 none, 1 12-hour with
// AM/PM, 2 24-hour); hours and minutes unpadded.
QString DateText(const QDateTime& at, int formatRow, int weekdayChoice, int timeChoice);

// --- Toolbar state ---

// "#rrggbb" for the sixteen HTML colour names and for "rgb(r, g, b)" texts; "#RRGGBB" input
// lower-cased; anything else unchanged.
QString ColourToHex(const QString& value);

// The font-size box items, 1 to 7.
QStringList FontSizeItems();

// --- Pages ---

// The page a document without one starts from (one line).
QString DefaultPageText();

// An HTML file read for pasting into the open page: lines joined, each followed by one blank; VML
// picture tags become plain pictures.
QString ImportedPageText(const QString& htmlFile);
// The same rewrite on a text already read.
QString RewriteVmlPictures(QString text);

// Local picture references (img src, body background) naming an existing file whose name holds
// "%", "#" or "?" get those encoded, so a browser finds the file instead of reading URL syntax.
// Relative references resolve against `baseDir`.
QString EncodeUrlSyntaxInLocalPictures(const QString& html, const QString& baseDir);

// --- Resource folders ---

// Picture files directly in `folder` (no sub-folders), in name order, as full paths.
QStringList EmoticonFiles(const QString& folder);
// Weather icons: gif, png, bmp, jpg, jpeg, ico or emf directly in `folder`, in name order.
QStringList WeatherIconFiles(const QString& folder);
// Caption of a menu entry: the file name without its extension.
QString IconCaption(const QString& path);

// Emoticon pages: 77 pictures a page.
inline constexpr int kEmoticonColumns = 11;
inline constexpr int kEmoticonRows = 7;
int EmoticonPageCount(int files);

// Template chooser tabs read from the thumbnail folder.
struct TemplateItem {
  QString caption;    // file name before its first "."
  QString thumbnail;  // full path of the .jpg (or .bmp)
  QString page;       // full path of the .htm (or .html); empty when there is none
};
struct TemplateTab {
  QString caption;  // "默认" or the sub-folder's name
  QList<TemplateItem> items;
};
// `thumbRoot` = res/template/模板缩略图, `pageRoot` = res/template/模板. At most four extra tabs.
QList<TemplateTab> TemplateTabs(const QString& thumbRoot, const QString& pageRoot);

}  // namespace velora::docs
