// Texts the HTML editor pastes and shows: table, link, media fragments, the date dialog's text,
// colour names, imported pages, resource folders.

#include "documents/editorfragments.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace velora::docs;


namespace {
// Makes every missing parent folder first, so a test can name a file deep inside a new temporary
// folder. A failed open ends only this helper: the file is then missing and the test is marked
// failed.
void touch(const QString& path, const QByteArray& bytes = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}
}  // namespace

// The arguments are read here as rows, columns, border and width percent. The result is two rows
// of three cells, each cell holding a non-breaking space, and the opening tag carries the border
// and the width.
TEST(EditorFragments, TableHasOneRowPerRowAndOneCellPerColumn) {
  EXPECT_EQ(TableFragment(2, 3, 1, 100),
            QStringLiteral("<table width=\"100%\" border=\"1\" bordercolor=\"#000000\" cellspacing=\"0\" cellpadding=\"0\">"
                           "  <tr>    <td>&nbsp;</td>    <td>&nbsp;</td>    <td>&nbsp;</td>  </tr>"
                           "  <tr>    <td>&nbsp;</td>    <td>&nbsp;</td>    <td>&nbsp;</td>  </tr></table>"));
}

// Zero rows and negative columns each become one, the negative border becomes 0 and the width of
// 250 drops to 100. That leaves a fragment of one row and one cell.
TEST(EditorFragments, TableNumbersOutsideTheDialogLimitsAreClamped) {
  const QString t = TableFragment(0, -2, -1, 250);
  EXPECT_EQ(t.count(QStringLiteral("<tr>")), 1);
  EXPECT_EQ(t.count(QStringLiteral("<td>")), 1);
  EXPECT_TRUE(t.contains(QStringLiteral("width=\"100%\" border=\"0\"")));
}

// The url and the text are both trimmed. A blank url gives no fragment at all, and a blank text
// shows the url instead. Every non-empty result ends with one blank after the closing tag.
TEST(EditorFragments, Links) {
  struct Case {
    const char16_t* url;
    const char16_t* text;
    const char16_t* expected;
  } cases[] = {
      {u"", u"文字", u""},
      {u"   ", u"", u""},
      {u" http://a.cn ", u" 网站 ", u"<a href=\"http://a.cn\" target=_blank>网站</A> "},
      {u"http://a.cn", u"  ", u"<a href=\"http://a.cn\" target=_blank>http://a.cn</A> "},
      // Typed quotes and tags stay text.
      {u"http://x/\"onmouseover=\"y", u"<b>t</b>",
       u"<a href=\"http://x/&quot;onmouseover=&quot;y\" target=_blank>&lt;b&gt;t&lt;/b&gt;</A> "},
  };
  // Streaming the url names the failing case, since several of the expected values are empty
  // strings.
  for (const Case& c : cases) EXPECT_EQ(LinkFragment(S(c.url), S(c.text)), S(c.expected)) << S(c.url).toStdString();
}

// Non-ASCII characters and blanks stay as typed. The # becomes %23, ? becomes %3F and % becomes
// %25, so the name is not read as a fragment, query or escape. Quotes and & become entities inside
// the attribute.
TEST(EditorFragments, PicturesKeepTheirPathAsAReference) {
  struct Case {
    const char16_t* path;
    const char16_t* expected;
  } cases[] = {
      {u"/home/u/res/Emotions/01.png", u"<img src=\"/home/u/res/Emotions/01.png\">"},
      {u"/home/u/图片/笑脸.gif", u"<img src=\"/home/u/图片/笑脸.gif\">"},
      {u"/p/a#1 b?.png", u"<img src=\"/p/a%231 b%3F.png\">"},
      {u"/p/100%.png", u"<img src=\"/p/100%25.png\">"},
      {u"/p/\"q\"&.png", u"<img src=\"/p/&quot;q&quot;&amp;.png\">"},
  };
  for (const Case& c : cases) EXPECT_EQ(ImageFragment(S(c.path)), S(c.expected));
}

// Only attribute values that name an existing file are encoded, whether the path is relative to
// the given folder or absolute. Values that name no file keep their # or ? as URL syntax.
TEST(EditorFragments, LocalPicturesWithUrlSyntaxInTheirNamesAreEncoded) {
  QTemporaryDir dir;
  touch(dir.filePath(QStringLiteral("template.files/1/b#2 100%.png")));
  touch(dir.filePath(QStringLiteral("plain.png")));
  const QString html = QStringLiteral(
      "<body background=\"template.files/1/b#2 100%.png\"><img src=\"template.files/1/b#2 100%.png\">"
      "<img src=\"plain.png?x=1\"><img src=\"http://a/b#c\"><img src=\"missing#1.png\">"
      "<img src=\"") + dir.filePath(QStringLiteral("template.files/1/b#2 100%.png")) + QStringLiteral("\"></body>");
  // The relative path in the background attribute, the same path in the img tag and the absolute
  // path all name one file, which gives the count of three below.
  const QString out = EncodeUrlSyntaxInLocalPictures(html, dir.path());
  EXPECT_EQ(out.count(QStringLiteral("b%232 100%25.png")), 3);
  EXPECT_TRUE(out.contains(QStringLiteral("\"plain.png?x=1\"")));  // no such file: a query
  // A web address is left alone even though it contains #.
  EXPECT_TRUE(out.contains(QStringLiteral("\"http://a/b#c\"")));
  EXPECT_TRUE(out.contains(QStringLiteral("\"missing#1.png\"")));
}

// Music and video use bare attribute values: music is 180 by 100 and video is 300 by 300. Flash
// quotes every value and turns a quote in its path into an entity. Each kind keeps two blanks
// after the codeBase attribute.
TEST(EditorFragments, MediaFragmentsKeepTheTwoBlanksAndSizes) {
  const QString music = MediaFragment(MediaKind::Music, QStringLiteral("/m/a.mp3"));
  EXPECT_TRUE(music.startsWith(QStringLiteral("<EMBED codeBase=about:blank  src=\"/m/a.mp3\" width=180 height=100 type=")));
  EXPECT_TRUE(MediaFragment(MediaKind::Video, QStringLiteral("v.avi")).contains(QStringLiteral("width=300 height=300 type")));
  const QString flash = MediaFragment(MediaKind::Flash, QStringLiteral("a\"b.swf"));
  EXPECT_TRUE(flash.startsWith(QStringLiteral("<EMBED codeBase=\"about:blank\"  src=\"a&quot;b.swf\" width=\"300\" height=\"300\"")));
  EXPECT_TRUE(flash.endsWith(QStringLiteral("autostart=\"true\" loop=\"true\">")));
}

// The second argument picks one of eight date layouts, and weekday choice 0 and time choice 0 add
// nothing. Row 6, for example, is day, month and two-digit year: 1/3/07.
TEST(EditorFragments, DateTextFormats) {
  const QDateTime at(QDate(2007, 3, 1), QTime(22, 18));  // a Thursday
  const char16_t* expected[] = {u"2007年3月1日", u"2007-3-1", u"2007-03-01", u"2007/3/1",
                                u"2007/03/01",   u"07/3/1",   u"1/3/07",     u"1-3-2007"};
  for (int row = 0; row < 8; ++row) EXPECT_EQ(DateText(at, row, 0, 0), S(expected[row])) << row;
}

// Every case uses layout 1, which gives 2024-3-4. Weekday 1 adds the Chinese name and a comma, 2
// adds the Chinese name, 3 the English name and 4 a short English name. Time 1 is a 12-hour clock
// with unpadded fields, so 12:05 gives 0:5 PM and 23:59 gives 11:59 PM. Time 2 is an unpadded
// 24-hour clock.
TEST(EditorFragments, DateTextWeekdaysAndTimes) {
  struct Case {
    QDate day;
    QTime time;
    int weekday;
    int timeChoice;
    const char16_t* expected;
  } cases[] = {
      {QDate(2024, 3, 4), QTime(9, 0), 1, 0, u"2024-3-4 星期一,"},
      {QDate(2024, 3, 4), QTime(9, 0), 2, 0, u"2024-3-4 星期一"},
      {QDate(2024, 3, 4), QTime(9, 0), 3, 0, u"2024-3-4 Monday"},  // no comma
      {QDate(2024, 3, 5), QTime(9, 0), 4, 0, u"2024-3-5 Tu"},
      {QDate(2024, 3, 3), QTime(9, 0), 2, 0, u"2024-3-3 星期日"},
      {QDate(2024, 3, 4), QTime(12, 5), 0, 1, u"2024-3-4 0:5 PM"},
      {QDate(2024, 3, 4), QTime(0, 7), 0, 1, u"2024-3-4 0:7 AM"},
      {QDate(2024, 3, 4), QTime(23, 59), 0, 1, u"2024-3-4 11:59 PM"},
      {QDate(2024, 3, 4), QTime(8, 3), 0, 2, u"2024-3-4 8:3"},
      {QDate(2024, 3, 9), QTime(22, 18), 4, 1, u"2024-3-9 Sat 10:18 PM"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateText(QDateTime(c.day, c.time), 1, c.weekday, c.timeChoice), S(c.expected));
}

// Colour names match in any case, and hex values are lower-cased. An rgb or rgba value becomes hex
// with the alpha dropped. An unknown name such as orange comes back unchanged.
TEST(EditorFragments, ColoursToHex) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"black", "#000000"},       {"Silver", "#c0c0c0"},        {"fuchsia", "#ff00ff"},
               {"aqua", "#00ffff"},        {"teal", "#008080"},          {"#FFAA00", "#ffaa00"},
               {"rgb(255, 0, 16)", "#ff0010"}, {"rgba(1, 2, 3, 0.5)", "#010203"}, {"orange", "orange"}};
  for (const Case& c : cases) EXPECT_EQ(ColourToHex(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

// Each line is followed by one blank, whatever its line end. Each opening v:imagedata tag, in any
// case, becomes "<img " while the blank after it stays, which gives the two blanks. Each closing
// tag is removed. A missing file reads as empty.
TEST(EditorFragments, ImportedPagesTurnVmlPicturesIntoImages) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("p.htm"));
  touch(file, "<p>a</p>\r\n<v:imagedata src=\"p.files/1.png\" o:title=\"\"></v:imagedata>\n<V:IMAGEDATA src=x>");
  EXPECT_EQ(ImportedPageText(file),
            QStringLiteral("<p>a</p> <img  src=\"p.files/1.png\" o:title=\"\"> <img  src=x> "));
  EXPECT_EQ(ImportedPageText(dir.filePath(QStringLiteral("missing.htm"))), QString());
}

// The body tag ends in a bare #ffffff with no attribute name, and the head is never closed. The
// test pins both of these as well as the single-line form.
TEST(EditorFragments, DefaultPageIsOneLineWithTheBareColourAttribute) {
  const QString page = DefaultPageText();
  EXPECT_FALSE(page.contains(u'\n'));
  EXPECT_TRUE(page.startsWith(QStringLiteral("<HTML><HEAD><TITLE>Velora</TITLE><META content=\"")));
  EXPECT_TRUE(page.contains(S(u"\"name=GENERATOR><BODY style=\"FONT-SIZE: 10pt; FONT-FAMILY: 宋体\" leftMargin=5 topMargin=5 #ffffff>")));
  EXPECT_FALSE(page.contains(QStringLiteral("</HEAD>")));
}

// Weather icons take gif, png, emf and jpeg names in any case, listed in name order. They skip the
// text file and the folder named sub.gif, and IconCaption drops the extension.
TEST(EditorFragments, ResourceFolders) {
  QTemporaryDir dir;
  const QString w = dir.filePath(QStringLiteral("WeatherIcons"));
  for (const char* n : {"sun.gif", "rain.PNG", "snow.emf", "readme.txt", "b.jpeg"}) touch(w + u'/' + QLatin1String(n));
  QDir().mkpath(w + QStringLiteral("/sub.gif"));
  QStringList names;
  for (const QString& f : WeatherIconFiles(w)) names << IconCaption(f);
  EXPECT_EQ(names, (QStringList{QStringLiteral("b"), QStringLiteral("rain"), QStringLiteral("snow"), QStringLiteral("sun")}));
  // Emoticons also leave out emf, so only sun.gif, rain.PNG and b.jpeg remain.
  EXPECT_EQ(EmoticonFiles(w).size(), 3);  // no emf, no text, no folder
  // A page holds 77 emoticons and there is at least one page, so 0 and 77 give 1 page and 78 gives
  // 2.
  EXPECT_EQ(EmoticonPageCount(0), 1);
  EXPECT_EQ(EmoticonPageCount(77), 1);
  EXPECT_EQ(EmoticonPageCount(78), 2);
}

// The first tab, 默认, lists the top-level thumbnails. Each is paired with the page of the same base
// name ending .htm or .html, and a thumbnail with no page keeps an empty page. Each thumbnail
// subfolder can become a further tab.
TEST(EditorFragments, TemplateTabsPairThumbnailsWithPages) {
  QTemporaryDir dir;
  const QString thumbs = dir.filePath(S(u"模板缩略图"));
  const QString pages = dir.filePath(S(u"模板"));
  touch(thumbs + S(u"/蓝天.jpg"));
  touch(pages + S(u"/蓝天.htm"));
  touch(thumbs + S(u"/草地.bmp"));
  touch(pages + S(u"/草地.html"));
  touch(thumbs + S(u"/孤单.jpg"));  // no page
  touch(thumbs + S(u"/节日/春节.jpg"));
  touch(pages + S(u"/节日/春节.htm"));
  // These three folders, plus 节日 and 龙, make five subfolders, but only four of them get tabs.
  for (int i = 1; i <= 3; ++i) QDir().mkpath(thumbs + S(u"/另%1").arg(i));
  QDir().mkpath(thumbs + S(u"/龙"));  // a fifth folder: no tab
  const QList<TemplateTab> tabs = TemplateTabs(thumbs, pages);
  ASSERT_EQ(tabs.size(), 5);  // 默认 and four folders
  EXPECT_EQ(tabs[0].caption, S(u"默认"));
  ASSERT_EQ(tabs[0].items.size(), 3);
  for (const TemplateItem& item : tabs[0].items) {
    if (item.caption == S(u"蓝天")) EXPECT_EQ(item.page, pages + S(u"/蓝天.htm"));
    else if (item.caption == S(u"草地")) {
      EXPECT_EQ(item.page, pages + S(u"/草地.html"));
      EXPECT_TRUE(item.thumbnail.endsWith(S(u"草地.bmp")));
    } else EXPECT_TRUE(item.page.isEmpty());
  }
  // The fifth tab is 节日, which comes before 龙 in name order. Its item is paired with the page in
  // the matching subfolder of the pages folder.
  ASSERT_EQ(tabs[4].caption, S(u"节日"));
  EXPECT_EQ(tabs[4].items.value(0).page, pages + S(u"/节日/春节.htm"));
}
