#include "deskcalendar/deskcalendar.h"

#include "text/gb18030.h"

#include <QFile>
#include <QStringDecoder>
#include <QUrlQuery>
#include <algorithm>

namespace velora::desk {

// --- Placement and docking ---

QPoint InitialPosition(int savedLeft, const QSize& size, const QRect& screen) {
  // A saved left of 0 or less counts as none and centres the window: a screen at 0 that is 1920
  // wide with a window 400 wide gives 0 + (1920 - 400) / 2 = 760; KeepOnScreen then pulls a saved
  // edge from a larger screen back inside.
  const int left = savedLeft > 0 ? savedLeft : screen.left() + (screen.width() - size.width()) / 2;
  const QRect placed = KeepOnScreen(QRect(QPoint(left, screen.top() + kInitialTop), size), screen);
  return placed.topLeft();
}

// QRect right() and bottom() are inclusive (left + width - 1), so moveRight(screen.right()) puts
// the window's last column on the screen's last column.
QRect KeepOnScreen(const QRect& window, const QRect& screen) {
  QRect r = window;
  // A window wider than the screen keeps its left edge visible.
  if (r.right() > screen.right()) r.moveRight(screen.right());
  if (r.left() < screen.left()) r.moveLeft(screen.left());
  // The top check runs after the bottom one, so a window taller than the screen keeps its top edge
  // visible.
  if (r.bottom() > screen.bottom()) r.moveBottom(screen.bottom());
  if (r.top() < screen.top()) r.moveTop(screen.top());
  return r;
}

DockEdge TouchedEdge(const QRect& window, const QRect& screen) {
  // The checks use <= and >=, so a window at or past an edge counts as touching it. The order
  // settles ties: a window exactly as wide as the screen reports Left.
  if (window.left() <= screen.left()) return DockEdge::Left;
  if (window.right() >= screen.right()) return DockEdge::Right;
  if (window.top() <= screen.top()) return DockEdge::Top;
  return DockEdge::None;
}

// The window jumps to its end position in one tick. Each branch compares against the edge, so a
// window already hidden or already shown gets the same point back and the function returns
// nothing.
std::optional<QPoint> SlidePosition(DockEdge edge, const QRect& window, const QRect& screen, bool pointerOver) {
  QPoint to = window.topLeft();
  switch (edge) {
    case DockEdge::None:
      return std::nullopt;
    case DockEdge::Top: {
      // For a screen top of 0 and a window 190 high, hidden = -187, so screen rows 0 to 2 still
      // show the window's bottom strip.
      const int hidden = screen.top() + kVisibleStrip - window.height();
      if (!pointerOver && window.top() <= screen.top()) to.setY(hidden);
      else if (pointerOver && window.top() < screen.top()) to.setY(screen.top());
      break;
    }
    case DockEdge::Left: {
      const int hidden = screen.left() + kVisibleStrip - window.width();
      // The window slides away only when it is at or past the left edge; a window that is merely
      // near the edge stays where it is.
      if (!pointerOver && window.left() <= screen.left()) to.setX(hidden);
      else if (pointerOver && window.left() < screen.left()) to.setX(screen.left());
      break;
    }
    case DockEdge::Right: {
      // The +1 is there because right() is inclusive. With a screen right of 1919 and a width of
      // 400, hidden = 1917 leaves columns 1917 to 1919 showing, and shown = 1520 sits flush
      // against the edge.
      const int hidden = screen.right() + 1 - kVisibleStrip;
      const int shown = screen.right() + 1 - window.width();
      if (!pointerOver && window.left() >= shown) to.setX(hidden);
      else if (pointerOver && window.left() > shown) to.setX(shown);
      break;
    }
  }
  if (to == window.topLeft()) return std::nullopt;
  return to;
}

// --- To-do paging ---

int TodoPageDown(int first, int count) {
  // Clamping first makes a start left past the end page from the last page. With 7 rows, 0 goes to
  // 3 and 3 goes to 6, while 6 stays at 6 because 9 is not below 7.
  first = TodoPageClamp(first, count);
  return first + kTodoPageSize < count ? first + kTodoPageSize : first;
}

// The count is not consulted: 2 goes to 0, and 0 stays at 0.
int TodoPageUp(int first) { return std::max(0, first - kTodoPageSize); }

int TodoPageClamp(int first, int count) {
  if (count <= 0 || first <= 0) return 0;
  if (first < count) return first;
  // Past the end, the result is the start of the last page: count 7 gives 6 / 3 * 3 = 6, and count
  // 6 gives 3. A start inside the list is kept even when it is not a multiple of the page size.
  return (count - 1) / kTodoPageSize * kTodoPageSize;
}

// --- The daily saying ---

int QuoteColumns(int widthOfW) { return widthOfW > 0 ? std::max(2, 300 / widthOfW) : 40; }

QString WrapQuote(const QString& text, int columns) {
  columns = std::max(2, columns);
  QString out;
  int used = 0;
  // The four-blank indent counts toward the first line's columns like any other ASCII character.
  const QString all = QStringLiteral("    ") + text;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const QChar c = all.at(i);
    if (c == u'\r') continue;
    if (c == u'\n') {
      out += u'\n';
      used = 0;
      continue;
    }
    // A surrogate pair is one character.
    QString piece(c);
    if (c.isHighSurrogate() && i + 1 < all.size() && all.at(i + 1).isLowSurrogate()) piece += all.at(++i);
    // Width is judged from the first code unit only, so every surrogate pair and every non-ASCII
    // BMP character counts as 2.
    const int width = c.unicode() < 0x80 ? 1 : 2;
    // The line breaks before a piece that would overflow, but never on an empty line, so a piece
    // wider than the columns still goes out alone. With 10 columns and 9 used, a wide character
    // starts a new line.
    if (used + width > columns && used > 0) {
      out += u'\n';
      used = 0;
    }
    out += piece;
    used += width;
  }
  return out;
}

// --- News ---

QUrl NewsRequestUrl(const QString& configured) {
  // In StrictMode, malformed text gives an invalid URL instead of being repaired. A URL with no
  // host, such as a bare path, is refused as well.
  QUrl url(configured.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  if (scheme != u"http" && scheme != u"https") return {};
  QUrlQuery query(url);
  query.addQueryItem(QStringLiteral("ok"), QStringLiteral("ok"));
  url.setQuery(query);
  return url;
}

namespace {

QUrl WebAddress(const QString& text) {
  QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return {};
  const QString scheme = url.scheme().toLower();
  // The answer comes from the network: only web pages are opened from it, never files or programs.
  if (scheme != u"http" && scheme != u"https") return {};
  return url;
}

}  // namespace

QList<NewsLine> ParseNews(const QByteArray& body) {
  // The body is split on raw bytes before decoding. field() turns a missing index into an empty
  // string, so a short answer gives empty fields rather than failing.
  const QList<QByteArray> parts = body.split(char(24));
  auto field = [&parts](int n) { return n < parts.size() ? fromGb18030(parts[n]).trimmed() : QString(); };
  QList<NewsLine> lines;
  // Fields 0 to 2 are the first line's caption, title and address, and fields 3 to 5 are the
  // second's. A line with only an address is dropped, and a line with an unusable address keeps an
  // empty QUrl.
  for (int first : {0, 3}) {
    const QString caption = field(first);
    const QString title = field(first + 1);
    if (caption.isEmpty() && title.isEmpty()) continue;
    lines.append({caption + QStringLiteral("：") + title, WebAddress(field(first + 2))});
  }
  return lines;
}

// --- Web search ---

const QList<SearchEngine>& SearchEngines() {
  // The vendor's gateway is gone: each engine's own public search page. Engines with no such page
  // (Mp3, 软件, 彩铃) are not offered.
  static const QList<SearchEngine> engines = {
      {QStringLiteral("百度"), QStringLiteral("https://www.baidu.com/s?wd="), true},
      {QStringLiteral("google"), QStringLiteral("https://www.google.com/search?q="), true},
      {QStringLiteral("必应"), QStringLiteral("https://www.bing.com/search?q="), false},
      {QStringLiteral("搜狗"), QStringLiteral("https://www.sogou.com/web?query="), false},
      {QStringLiteral("词霸"), QStringLiteral("https://www.iciba.com/word?w="), false},
      {QStringLiteral("图片"), QStringLiteral("https://image.baidu.com/search/index?tn=baiduimage&word="), false},
      {QStringLiteral("地图"), QStringLiteral("https://www.bing.com/maps?q="), false},
      {QStringLiteral("购物"), QStringLiteral("https://s.taobao.com/search?q="), false},
      {QStringLiteral("知道"), QStringLiteral("https://zhidao.baidu.com/search?word="), false},
      {QStringLiteral("论坛"), QStringLiteral("https://tieba.baidu.com/f/search/res?qw="), false},
      {QStringLiteral("影视"), QStringLiteral("https://search.douban.com/movie/subject_search?search_text="), false},
      {QStringLiteral("小说"), QStringLiteral("https://search.douban.com/book/subject_search?search_text="), false},
  };
  return engines;
}

QUrl SearchAddress(const SearchEngine& engine, const QString& keyword) {
  const QString key = keyword.trimmed();
  if (key.isEmpty() || engine.prefix.isEmpty()) return {};
  // Every reserved character is encoded, so the keyword can only ever be the query's value.
  const QByteArray encoded = QUrl::toPercentEncoding(key);
  // The prefix is joined to the encoded keyword as raw bytes: 'a b&c' becomes 'a%20b%26c' after
  // the prefix.
  return QUrl::fromEncoded(engine.prefix.toUtf8() + encoded, QUrl::StrictMode);
}

// --- Skins ---

int SkinNumber(int configured) { return configured >= 1 && configured <= 4 ? configured : kDefaultSkin; }

// The number passes through SkinNumber, so 0 or 7 both give myskin3.uskn.
QString SkinRelativePath(int number) { return QStringLiteral("res/skins/myskin%1.uskn").arg(SkinNumber(number)); }

Result<QString> ReadSkin(const QString& path) {
  constexpr qint64 kMaxSkinBytes = 1024 * 1024;
  QFile file(path);
  if (!file.exists()) return Result<QString>::fail(QStringLiteral("皮肤文件不存在：%1").arg(path));
  if (file.size() > kMaxSkinBytes) return Result<QString>::fail(QStringLiteral("皮肤文件过大：%1").arg(path));
  if (!file.open(QIODevice::ReadOnly)) return Result<QString>::fail(QStringLiteral("无法读取皮肤文件：%1").arg(path));
  // Reading at most one byte past the limit catches a file that grew after the size check, without
  // reading all of it.
  const QByteArray bytes = file.read(kMaxSkinBytes + 1);
  if (bytes.size() > kMaxSkinBytes) return Result<QString>::fail(QStringLiteral("皮肤文件过大：%1").arg(path));
  // A stateless decoder takes the whole buffer in one call: invalid UTF-8 sets hasError, and any
  // NUL character is taken as a sign of binary data.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (utf8.hasError() || text.contains(QChar(0)))
    return Result<QString>::fail(QStringLiteral("皮肤文件不是文本：%1").arg(path));
  // A leading byte-order mark decodes to U+FEFF and is dropped here so that it never reaches the
  // style sheet.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return Result<QString>::ok(text);
}

}  // namespace velora::desk
