#pragma once
// The desk calendar's pure rules: where the window sits and slides, how the to-do rows page, how
// the daily saying wraps, what the news endpoint's answer says, which search addresses open, and
// which skin file styles it. No window is needed for any of them.

#include "common/result.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>

namespace velora::desk {

// --- Placement and docking ---

enum class DockEdge { None, Left, Right, Top };

inline constexpr int kInitialTop = 4;
inline constexpr int kVisibleStrip = 3;  // pixels left on screen while slid away
inline constexpr int kMinimumWidth = 350;
inline constexpr int kMinimumHeight = 163;
inline constexpr int kPreferredHeight = 190;

// Where a new window goes: 4 below the screen's top, at the saved left edge, centred when that is
// 0 or less; always fully on the screen.
QPoint InitialPosition(int savedLeft, const QSize& size, const QRect& screen);
// A window being moved stays inside the screen.
QRect KeepOnScreen(const QRect& window, const QRect& screen);
// The screen edge a window touches: left wins over right, right over top.
DockEdge TouchedEdge(const QRect& window, const QRect& screen);
// One tick of the docking timer: where the window goes (nothing: it stays). Away from the pointer
// it slides off its edge until a 3-pixel strip is left; under the pointer it comes fully back.
std::optional<QPoint> SlidePosition(DockEdge edge, const QRect& window, const QRect& screen, bool pointerOver);

// --- To-do paging: three rows at a time ---

inline constexpr int kTodoPageSize = 3;
// The first row after "down": the next three, unless there are none.
int TodoPageDown(int first, int count);
// The first row after "up": the previous three, never before the first.
int TodoPageUp(int first);
// A page start still valid after the list changed (shrunk, say): the last page when past the end.
int TodoPageClamp(int first, int count);

// --- The daily saying ---

// Columns per line: 300 pixels over the width of "w"; each character other than ASCII takes two.
int QuoteColumns(int widthOfW);
// Four blanks, then the saying broken into lines of at most `columns` (a wide character is never
// split; its own line breaks are kept).
QString WrapQuote(const QString& text, int columns);

// --- News ---

struct NewsLine {
  QString text;     // caption + "：" + title
  QUrl address;     // empty unless an http or https address came with it
};
// The request address: the configured one with "ok=ok"; empty unless http or https.
QUrl NewsRequestUrl(const QString& configured);
// The endpoint's answer: GB18030 text split at bytes of value 24 into up to six fields, two lines
// of caption, title and address. Lines with neither caption nor title are left out.
QList<NewsLine> ParseNews(const QByteArray& body);

// --- Web search ---

struct SearchEngine {
  QString caption;   // the tick box's caption
  QString prefix;    // the public search address the encoded keyword is appended to
  bool tickedByDefault = false;
};
// The engines offered, in box order; those without a public search address are left out.
const QList<SearchEngine>& SearchEngines();
// The address opened for one engine, the trimmed keyword percent-encoded; empty for a blank keyword.
QUrl SearchAddress(const SearchEngine& engine, const QString& keyword);

// --- Skins ---

inline constexpr int kDefaultSkin = 3;
int SkinNumber(int configured);  // 1–4; anything else the default
QString SkinRelativePath(int number);  // "res/skins/myskin<n>.uskn"
// A skin file's style sheet (UTF-8 text). Fails when the file is missing, unreadable, larger
// than a skin can be or not text.
Result<QString> ReadSkin(const QString& path);

}  // namespace velora::desk
