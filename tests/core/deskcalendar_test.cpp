/*
 * Tests the pure helpers behind the desktop calendar window. These cover first placement on a
 * screen, staying on it, edge docking and sliding, three-row to-do paging, wrapping the daily
 * saying, parsing news replies, building search addresses, and choosing and reading skins. Each
 * helper takes plain geometry, counts or bytes and returns a value, so the cases are tables of
 * inputs and expected outputs with no window or network. kScreen starts at the origin and kSecond
 * is offset to its right, to catch code that assumes a screen starts at zero.
 */
#include "deskcalendar/deskcalendar.h"

#include "text/gb18030.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::desk;

namespace {

const QRect kScreen(0, 0, 1280, 1024);
const QRect kSecond(1280, 0, 1024, 768);  // a second screen to the right

// --- Placement ---

TEST(DeskPlacement, InitialPositionUsesSavedLeftOrCentres) {
  struct Case {
    int saved;
    QRect screen;
    QPoint expected;
  } cases[] = {
      {200, kScreen, {200, 4}},
      {0, kScreen, {(1280 - 350) / 2, 4}},
      {-5, kScreen, {(1280 - 350) / 2, 4}},
      {0, kSecond, {1280 + (1024 - 350) / 2, 4}},
      {5000, kScreen, {1280 - 350, 4}},  // a left from a larger screen stays on this one
  };
  // The top is always 4. A saved left of 200 is used as it is, while 0 or below centres the
  // window: (1280-350)/2 = 465, or 1280 + (1024-350)/2 = 1617 on the second screen. A saved 5000
  // is clamped to 1280-350 = 930.
  for (const Case& c : cases)
    EXPECT_EQ(InitialPosition(c.saved, QSize(350, 190), c.screen), c.expected) << c.saved;
}

TEST(DeskPlacement, MovedWindowStaysInsideTheScreen) {
  // KeepOnScreen shifts but never resizes. (-40,-10) moves to (0,0), (1200,900) moves to
  // (930,834), and on the second screen a left of 1200 moves to that screen's own left edge, 1280.
  EXPECT_EQ(KeepOnScreen(QRect(-40, -10, 350, 190), kScreen), QRect(0, 0, 350, 190));
  EXPECT_EQ(KeepOnScreen(QRect(1200, 900, 350, 190), kScreen), QRect(1280 - 350, 1024 - 190, 350, 190));
  EXPECT_EQ(KeepOnScreen(QRect(100, 100, 350, 190), kScreen), QRect(100, 100, 350, 190));
  EXPECT_EQ(KeepOnScreen(QRect(1200, -3, 350, 190), kSecond), QRect(1280, 0, 350, 190));
}

// Touching an edge means lying flush against it, so y 0 docks to the top but y 4, where a new
// window starts, does not. When several edges touch, left beats right and right beats top.
TEST(DeskPlacement, TouchedEdgePrefersLeftThenRightThenTop) {
  struct Case {
    QRect window;
    DockEdge edge;
  } cases[] = {
      {QRect(0, 0, 350, 190), DockEdge::Left},             // top-left corner: left wins
      {QRect(1280 - 350, 0, 350, 190), DockEdge::Right},   // top-right corner: right wins
      {QRect(500, 0, 350, 190), DockEdge::Top},
      {QRect(500, 4, 350, 190), DockEdge::None},           // where a new window starts
      {QRect(0, 0, 1280, 190), DockEdge::Left},            // as wide as the screen
      {QRect(500, 500, 350, 190), DockEdge::None},
  };
  for (const Case& c : cases) EXPECT_EQ(TouchedEdge(c.window, kScreen), c.edge) << c.window.x() << "," << c.window.y();
  // On the second screen the right edge is at 1280+1024 = 2304, so a left of 2304-350 touches it.
  // A left of 1300 touches only the top.
  EXPECT_EQ(TouchedEdge(QRect(1280 + 1024 - 350, 0, 350, 190), kSecond), DockEdge::Right);
  EXPECT_EQ(TouchedEdge(QRect(1300, 0, 350, 190), kSecond), DockEdge::Top);
}

// --- Sliding ---

struct SlideCase {
  const char* name;
  DockEdge edge;
  QRect window;
  bool pointerOver;
  std::optional<QPoint> expected;
};

TEST(DeskSliding, OneTimerTick) {
  const SlideCase cases[] = {
      {"top, pointer away: up to a 3-pixel strip", DockEdge::Top, QRect(500, 0, 350, 190), false, QPoint(500, 3 - 190)},
      {"top, already away", DockEdge::Top, QRect(500, 3 - 190, 350, 190), false, std::nullopt},
      {"top, pointer back: down to 0", DockEdge::Top, QRect(500, 3 - 190, 350, 190), true, QPoint(500, 0)},
      {"top, shown and pointed at", DockEdge::Top, QRect(500, 0, 350, 190), true, std::nullopt},
      {"top edge but moved below it", DockEdge::Top, QRect(500, 20, 350, 190), false, std::nullopt},
      {"taller window leaves the same strip", DockEdge::Top, QRect(500, 0, 350, 260), false, QPoint(500, 3 - 260)},
      {"left, pointer away", DockEdge::Left, QRect(0, 300, 350, 190), false, QPoint(3 - 350, 300)},
      {"left, pointer back", DockEdge::Left, QRect(3 - 350, 300, 350, 190), true, QPoint(0, 300)},
      {"right, pointer away", DockEdge::Right, QRect(1280 - 350, 300, 350, 190), false, QPoint(1280 - 3, 300)},
      {"right, pointer back", DockEdge::Right, QRect(1280 - 3, 300, 350, 190), true, QPoint(1280 - 350, 300)},
      {"right, moved off the edge", DockEdge::Right, QRect(600, 300, 350, 190), false, std::nullopt},
      {"not docked", DockEdge::None, QRect(0, 0, 350, 190), false, std::nullopt},
  };
  // With the pointer away, a docked window hides all but a 3-pixel strip. For the top edge y
  // becomes 3-190 = -187, for the left x becomes 3-350, and for the right x becomes 1280-3 = 1277.
  // When the pointer returns it slides back flush. A window already in place, or no longer at its
  // edge, is left alone.
  for (const SlideCase& c : cases) EXPECT_EQ(SlidePosition(c.edge, c.window, kScreen, c.pointerOver), c.expected) << c.name;
}

TEST(DeskSliding, FollowsAScreenThatDoesNotStartAtZero) {
  const QRect screen(1280, 100, 1024, 768);
  // Positions are measured from the screen's own origin. The top case hides to 100+3-190 = -87,
  // the left to 1280+3-350 = 933 and the right to 2304-3 = 2301.
  EXPECT_EQ(SlidePosition(DockEdge::Top, QRect(1400, 100, 350, 190), screen, false), QPoint(1400, 100 + 3 - 190));
  EXPECT_EQ(SlidePosition(DockEdge::Left, QRect(1280, 300, 350, 190), screen, false), QPoint(1280 + 3 - 350, 300));
  EXPECT_EQ(SlidePosition(DockEdge::Right, QRect(1280 + 1024 - 350, 300, 350, 190), screen, false),
            QPoint(1280 + 1024 - 3, 300));
}

// --- To-do paging ---

TEST(DeskTodoPaging, DownAndUpByThree) {
  struct Case {
    int first, count, down, up;
  } cases[] = {
      {0, 0, 0, 0},    // empty list
      {0, 3, 0, 0},    // exactly one page: down stays
      {0, 4, 3, 0},
      {3, 4, 3, 0},    // last page: down stays
      {3, 7, 6, 0},
      {6, 7, 6, 3},
      {1, 10, 4, 0},   // up never goes before the first row
      {9, 5, 3, 6},    // the list shrank below the page: down starts from its last page
  };
  // A page is three rows. Down moves first forward by 3 only when rows remain past the page, and
  // otherwise goes to the start of the last page; with 5 rows and first 9 that start is 3. Up
  // subtracts 3 but never goes below 0.
  for (const Case& c : cases) {
    EXPECT_EQ(TodoPageDown(c.first, c.count), c.down) << c.first << "/" << c.count;
    EXPECT_EQ(TodoPageUp(c.first), c.up) << c.first;
  }
}

TEST(DeskTodoPaging, ClampAfterTheListChanged) {
  struct Case {
    int first, count, expected;
  } cases[] = {{6, 7, 6}, {6, 6, 3}, {6, 3, 0}, {6, 0, 0}, {-3, 5, 0}, {9, 10, 9}};
  // After the list changes, first is kept if it still points at a row; 9 of 10 stays 9 even though
  // 9 is not a multiple of 3. Otherwise it moves to the start of the last page: 6 of 6 gives 3, 6
  // of 3 gives 0, and an empty list or a negative first gives 0.
  for (const Case& c : cases) EXPECT_EQ(TodoPageClamp(c.first, c.count), c.expected) << c.first << "/" << c.count;
}

// --- The daily saying ---

TEST(DeskQuote, ColumnsFromTheWidthOfW) {
  // Both cases equal 300 divided by the width of 'W', rounded down: 300/10 = 30 and 300/7 = 42. A
  // zero or huge width still yields at least two columns.
  EXPECT_EQ(QuoteColumns(10), 30);
  EXPECT_EQ(QuoteColumns(7), 42);
  EXPECT_GE(QuoteColumns(0), 2);  // a font without metrics still wraps
  EXPECT_GE(QuoteColumns(500), 2);
}

TEST(DeskQuote, WrapsWithoutSplittingAWideCharacter) {
  // Four blanks + "a" + "天" fill 7 of 8 columns: "道" would straddle the break and moves on.
  EXPECT_EQ(WrapQuote(QStringLiteral("a天道"), 8), QStringLiteral("    a天\n道"));
  // Four blanks, "ab" and one wide character fill exactly 8 columns, so the break falls right
  // after 天.
  EXPECT_EQ(WrapQuote(QStringLiteral("ab天道"), 8), QStringLiteral("    ab天\n道"));
  EXPECT_EQ(WrapQuote(QStringLiteral("abc"), 7), QStringLiteral("    abc"));
  // Only the first line is indented. "abcdef" in 7 columns is four blanks plus "abc", then "def"
  // starting at column zero.
  EXPECT_EQ(WrapQuote(QStringLiteral("abcdef"), 7), QStringLiteral("    abc\ndef"));
  // Its own line breaks start a fresh count.
  EXPECT_EQ(WrapQuote(QStringLiteral("a\r\nbcdefgh"), 7), QStringLiteral("    a\nbcdefgh"));
  // A character beyond the basic plane stays whole.
  const QString wide = QString::fromUcs4(U"\U00020000");
  const QString wrapped = WrapQuote(QStringLiteral("abc") + wide, 7);
  EXPECT_EQ(wrapped, QStringLiteral("    abc\n") + wide);
}

TEST(DeskQuote, LongSayingTakesSeveralLines) {
  const QString saying(40, QChar(u'成'));
  const QStringList lines = WrapQuote(saying, 30).split(u'\n');
  ASSERT_EQ(lines.size(), 3);
  // The first line holds 4 blanks and 13 wide characters (4+26 = 30), and the next lines hold 15
  // and 12. The size check doubles each line's UTF-16 length, and the first line's 17 units give
  // 34, within the limit of 30+4.
  for (const QString& line : lines) EXPECT_LE(line.size() * 2, 30 + 4);
}

// --- News ---

QByteArray NewsBody(const QStringList& fields) {
  // Builds a reply as GB18030-encoded fields separated by byte 24, the layout ParseNews reads.
  QByteArray body;
  for (int i = 0; i < fields.size(); ++i) {
    if (i) body += char(24);
    body += toGb18030(fields[i]);
  }
  return body;
}

TEST(DeskNews, TwoLinesWithTheirAddresses) {
  // Fields come in groups of three: category, headline and address. Each line's text is the
  // category and headline joined by a full-width colon.
  const QList<NewsLine> lines = ParseNews(NewsBody({QStringLiteral("新闻"), QStringLiteral("今日要闻"),
                                                    QStringLiteral("https://example.com/a?x=1"), QStringLiteral("体育"),
                                                    QStringLiteral("比赛结果"), QStringLiteral("http://example.com/b")}));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].text, QStringLiteral("新闻：今日要闻"));
  EXPECT_EQ(lines[0].address, QUrl(QStringLiteral("https://example.com/a?x=1")));
  EXPECT_EQ(lines[1].text, QStringLiteral("体育：比赛结果"));
  EXPECT_EQ(lines[1].address, QUrl(QStringLiteral("http://example.com/b")));
}

TEST(DeskNews, ShortOrHostileAnswers) {
  // One line only; the second's fields are missing.
  QList<NewsLine> lines = ParseNews(NewsBody({QStringLiteral("新闻"), QStringLiteral("标题")}));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].address.isEmpty());
  // Addresses that are not web pages are never opened.
  for (const QString& bad : {QStringLiteral("file:///etc/passwd"), QStringLiteral("/usr/bin/xterm"),
                             QStringLiteral("javascript:alert(1)"), QStringLiteral("ftp://example.com/")}) {
    lines = ParseNews(NewsBody({QStringLiteral("a"), QStringLiteral("b"), bad}));
    ASSERT_EQ(lines.size(), 1) << bad.toStdString();
    EXPECT_TRUE(lines[0].address.isEmpty()) << bad.toStdString();
  }
  EXPECT_TRUE(ParseNews(QByteArray()).isEmpty());
  // An empty reply, or a group whose category and headline are both empty, yields no lines even
  // when its address is valid.
  EXPECT_TRUE(ParseNews(NewsBody({QString(), QString(), QStringLiteral("http://x.example/")})).isEmpty());
}

TEST(DeskNews, RequestAddressOnlyForWebAddresses) {
  // Surrounding blanks are trimmed and the query item ok=ok is added. The next call shows that an
  // existing query such as a=1 is kept. Empty text, a file URL, a bare host or a scheme with no
  // host all give an empty URL.
  const QUrl url = NewsRequestUrl(QStringLiteral(" https://news.example.com/feed.asp "));
  ASSERT_FALSE(url.isEmpty());
  EXPECT_EQ(url.host(), QStringLiteral("news.example.com"));
  EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("ok")), QStringLiteral("ok"));
  EXPECT_EQ(QUrlQuery(NewsRequestUrl(QStringLiteral("http://n.example/?a=1"))).queryItemValue(QStringLiteral("a")),
            QStringLiteral("1"));
  for (const QString& bad : {QString(), QStringLiteral("file:///tmp/news"), QStringLiteral("news.example.com"),
                             QStringLiteral("http://")})
    EXPECT_TRUE(NewsRequestUrl(bad).isEmpty()) << bad.toStdString();
}

// --- Search ---

const SearchEngine* Engine(const QString& caption) {
  // Returns the engine with this caption, or null when no engine carries it.
  for (const SearchEngine& e : SearchEngines())
    if (e.caption == caption) return &e;
  return nullptr;
}

TEST(DeskSearch, EnginesOffered) {
  QStringList ticked;
  for (const SearchEngine& e : SearchEngines()) {
    // Every engine prefix must be https, exactly two engines are ticked by default in this list
    // order, and some captions must be absent from the list.
    EXPECT_TRUE(e.prefix.startsWith(u"https://")) << e.caption.toStdString();
    if (e.tickedByDefault) ticked << e.caption;
  }
  EXPECT_EQ(ticked, (QStringList{QStringLiteral("百度"), QStringLiteral("google")}));
  EXPECT_EQ(Engine(QStringLiteral("雅虎")), nullptr);
  EXPECT_NE(Engine(QStringLiteral("必应")), nullptr);
  EXPECT_EQ(Engine(QStringLiteral("彩铃")), nullptr);
}

TEST(DeskSearch, KeywordIsPercentEncodedIntoTheQueryValue) {
  struct Case {
    const char16_t* engine;
    const char16_t* keyword;
    const char* expected;
  } cases[] = {
      {u"百度", u"  成功 人生 ", "https://www.baidu.com/s?wd=%E6%88%90%E5%8A%9F%20%E4%BA%BA%E7%94%9F"},
      {u"搜狗", u"a&b=c#d", "https://www.sogou.com/web?query=a%26b%3Dc%23d"},
      {u"必应", u"100%+/?", "https://www.bing.com/search?q=100%25%2B%2F%3F"},
      {u"google", u"x", "https://www.google.com/search?q=x"},
  };
  for (const Case& c : cases) {
    const SearchEngine* e = Engine(QString::fromUtf16(c.engine));
    ASSERT_NE(e, nullptr);
    // The keyword is trimmed and percent-encoded as UTF-8, so &, =, #, %, + and / stay inside the
    // query value, and inner spaces become %20. The host must remain the prefix's host.
    const QUrl url = SearchAddress(*e, QString::fromUtf16(c.keyword));
    EXPECT_EQ(url.toEncoded(), QByteArray(c.expected));
    EXPECT_EQ(url.host(), QUrl(e->prefix).host());
  }
  // A keyword of only blanks gives an empty address, so nothing is opened.
  EXPECT_TRUE(SearchAddress(*Engine(QStringLiteral("百度")), QStringLiteral("   ")).isEmpty());
}

// --- Skins ---

TEST(DeskSkin, NumberAndPath) {
  struct Case {
    int configured, number;
  } cases[] = {{1, 1}, {4, 4}, {0, 3}, {5, 3}, {-2, 3}};
  // Skin numbers 1 to 4 are kept and anything else falls back to 3. The path uses the same
  // fallback, which is why 9 maps to myskin3.
  for (const Case& c : cases) EXPECT_EQ(SkinNumber(c.configured), c.number) << c.configured;
  EXPECT_EQ(SkinRelativePath(2), QStringLiteral("res/skins/myskin2.uskn"));
  EXPECT_EQ(SkinRelativePath(9), QStringLiteral("res/skins/myskin3.uskn"));
}

TEST(DeskSkin, ReadsTextAndRefusesTheRest) {
  QTemporaryDir dir;
  // Writes the bytes under the temporary directory and returns the path. The file closes when f
  // leaves scope, before ReadSkin opens it.
  auto write = [&dir](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  // A leading UTF-8 byte-order mark is dropped and the rest is returned as text.
  const Result<QString> ok = ReadSkin(write(QStringLiteral("a.uskn"), QByteArray("\xEF\xBB\xBF/* 兰色 */ QLabel { color: red; }")));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, QStringLiteral("/* 兰色 */ QLabel { color: red; }"));
  // A missing file, binary bytes, GB18030-encoded text and a 2 MiB file are each refused.
  EXPECT_FALSE(ReadSkin(dir.filePath(QStringLiteral("missing.uskn"))));
  EXPECT_FALSE(ReadSkin(write(QStringLiteral("bin.uskn"), QByteArray("\x89PNG\r\n\x1a\n\0\0", 10))));
  EXPECT_FALSE(ReadSkin(write(QStringLiteral("gbk.uskn"), toGb18030(QStringLiteral("兰色皮肤")))));
  EXPECT_FALSE(ReadSkin(write(QStringLiteral("big.uskn"), QByteArray(2 * 1024 * 1024, 'a'))));
}

}  // namespace
