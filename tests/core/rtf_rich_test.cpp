/*
 * Checks the rich RTF model, where a document is a list of paragraphs and each paragraph holds
 * formatted runs or, when empty, only the format of its paragraph mark. The main test requires
 * that WriteRtf followed by ReadRtf gives back the same document. Small builders F, P and Empty
 * assemble formats and paragraphs in place, and describe renders a document as text so that a
 * failing comparison shows both sides. Further tests give ReadRtf another editor's output, bare
 * GB18030 text and a colour index outside the table. The last test runs every seeded article from
 * a freshly created database through a read, write and read cycle.
 */
#include "formats/rtf.h"

#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "text/gb18030.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;

namespace {

QString U8(const char* utf8) { return QString::fromUtf8(utf8); }

// Builds a character format from a font name, a size in half-points, an optional colour and a flag
// string, where the letters b, i, u and s switch on bold, italic, underline and strike. For
// example, F("宋体", 24, kRed, "bius") sets all four. Leaving the colour as std::nullopt is a
// different format from passing 0x000000.
RtfCharFormat F(const char* font, int halfPoints, std::optional<quint32> color = std::nullopt, const char* flags = "") {
  RtfCharFormat f;
  f.font = U8(font);
  f.halfPoints = halfPoints;
  f.color = color;
  const QByteArray fl(flags);
  f.bold = fl.contains('b');
  f.italic = fl.contains('i');
  f.underline = fl.contains('u');
  f.strike = fl.contains('s');
  return f;
}

// Builds a paragraph from its runs, alignment, bullet flag, first-line indent and left indent in
// twips. The defaults give a left-aligned paragraph with no bullet and no indent. The bullet cases
// pair fi -360 with li 360, so the first line starts at 360 - 360 = 0.
RtfParagraph P(QList<RtfRun> runs, RtfAlign align = RtfAlign::Left, bool bullet = false, int fi = 0, int li = 0) {
  RtfParagraph p;
  p.runs = std::move(runs);
  p.align = align;
  p.bullet = bullet;
  p.firstIndentTwips = fi;
  p.leftIndentTwips = li;
  return p;
}

// Builds a paragraph with no runs that carries only its paragraph-mark format, which the round
// trip must keep for an empty line.
RtfParagraph Empty(RtfCharFormat mark, RtfAlign align = RtfAlign::Left) {
  RtfParagraph p;
  p.mark = std::move(mark);
  p.align = align;
  return p;
}

// Writes one line per paragraph: the alignment as its enum number, the bullet and the indents in
// brackets, then each run as <font size colour flags> followed by its text. A paragraph with no
// runs shows its mark's font and size instead. The output appears in failure messages, so a
// mismatch shows where two documents part.
std::string describe(const RtfDocument& d) {
  std::string out;
  for (const RtfParagraph& p : d.paragraphs) {
    out += "[align " + std::to_string(int(p.align)) + (p.bullet ? " bullet" : "") + " fi " +
           std::to_string(p.firstIndentTwips) + " li " + std::to_string(p.leftIndentTwips) + "]";
    for (const RtfRun& r : p.runs) {
      out += " <" + r.format.font.toStdString() + " " + std::to_string(r.format.halfPoints) +
             (r.format.color ? " c" + std::to_string(*r.format.color) : "") + (r.format.bold ? " b" : "") +
             (r.format.italic ? " i" : "") + (r.format.underline ? " u" : "") + (r.format.strike ? " s" : "") + ">" +
             r.text.toStdString();
    }
    if (p.runs.isEmpty()) out += " (mark " + p.mark.font.toStdString() + " " + std::to_string(p.mark.halfPoints) + ")";
    out += "\n";
  }
  return out;
}

struct DocCase {
  const char* name;
  RtfDocument doc;
};

// Makes gtest print a reported parameter by its case name instead of falling back to a byte dump
// of the struct.
void PrintTo(const DocCase& c, std::ostream* os) { *os << c.name; }

class RtfDocumentRoundTrip : public ::testing::TestWithParam<DocCase> {};

TEST_P(RtfDocumentRoundTrip, ReaderGivesBackEveryFormatTheWriterWrote) {
  const RtfDocument& doc = GetParam().doc;
  const QByteArray rtf = WriteRtf(doc);
  // Every byte must be below 0x80, so the writer must have escaped every non-ASCII character.
  for (char c : rtf) ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << "7-bit output";
  const RtfDocument back = ReadRtf(rtf);
  // Whole documents are compared, so every paragraph attribute and every run boundary must come
  // back. On failure, both describe() outputs and the raw RTF are printed.
  EXPECT_EQ(back, doc) << "wrote:\n" << describe(doc) << "read:\n" << describe(back) << rtf.constData();
  // The plain reader agrees with the document's text.
  QStringList lines;
  // U+2028 inside a run stands for a line break within the paragraph. The plain reader gives it
  // back as a newline, so the expected text swaps it before the paragraphs are joined with
  // newlines.
  for (const RtfParagraph& p : doc.paragraphs) lines << p.text().replace(QChar(0x2028), u'\n');
  QString joined = lines.join(u'\n');
  EXPECT_EQ(RtfToPlainText(rtf), joined);
}

// Colours are packed as 0xRRGGBB, as the colour test below shows by reading \red1\green2\blue3
// back as 0x010203.
const quint32 kRed = 0xFF0000;
const quint32 kBlue = 0x0000FF;

// Each case isolates something the writer must encode and the reader must restore: Chinese and
// Latin font names, explicit black next to no colour, each toggle alone and together, the four
// alignments, bullets between plain paragraphs, indents, empty paragraphs with their mark, RTF
// special characters, characters outside GBK with leading spaces, and a font name containing a
// space.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfDocumentRoundTrip,
    ::testing::Values(
        DocCase{"one plain paragraph", {{P({{U8("你好，世界"), F("宋体", 21)}})}}},
        DocCase{"fonts and sizes",
                {{P({{U8("黑体大字"), F("黑体", 48)},
                     {U8(" Arial small "), F("Arial", 15)},
                     {U8("微软雅黑"), F("微软雅黑", 21)},
                     {U8("Times"), F("Times New Roman", 25)}})}}},
        DocCase{"colours, black is not automatic",
                {{P({{U8("红"), F("宋体", 24, kRed)},
                     {U8("蓝"), F("宋体", 24, kBlue)},
                     {U8("黑"), F("宋体", 24, 0x000000)},
                     {U8("自动"), F("宋体", 24)},
                     {U8("又红"), F("宋体", 24, kRed, "b")}})}}},
        DocCase{"bold italic underline strike",
                {{P({{U8("b"), F("宋体", 24, {}, "b")},
                     {U8("i"), F("宋体", 24, {}, "i")},
                     {U8("u"), F("宋体", 24, {}, "u")},
                     {U8("s"), F("宋体", 24, {}, "s")},
                     {U8("all"), F("宋体", 24, kRed, "bius")},
                     {U8("none"), F("宋体", 24)}})}}},
        DocCase{"alignment",
                {{P({{U8("左"), F("宋体", 21)}}), P({{U8("中"), F("宋体", 21)}}, RtfAlign::Center),
                  P({{U8("右"), F("宋体", 21)}}, RtfAlign::Right), P({{U8("两端"), F("宋体", 21)}}, RtfAlign::Justify)}}},
        DocCase{"bullets between plain paragraphs",
                {{P({{U8("intro"), F("宋体", 21)}}), P({{U8("一"), F("宋体", 21)}}, RtfAlign::Left, true, -360, 360),
                  P({{U8("二"), F("宋体", 21, {}, "b")}}, RtfAlign::Center, true, -360, 360),
                  P({{U8("after"), F("宋体", 21)}})}}},
        DocCase{"indents", {{P({{U8("首行缩进"), F("宋体", 21)}}, RtfAlign::Left, false, 420, 0),
                             P({{U8("左缩进"), F("宋体", 21)}}, RtfAlign::Left, false, 0, 720)}}},
        DocCase{"empty paragraphs keep their format",
                {{Empty(F("黑体", 36, kRed, "b")), P({{U8("x"), F("宋体", 21)}}), Empty(F("宋体", 21), RtfAlign::Center)}}},
        DocCase{"line breaks, tabs and specials",
                {{P({{U8("a\xE2\x80\xA8"
                        "b\tc {x} \\par \\' ;"),
                      F("宋体", 21)}})}}},
        DocCase{"outside GBK and leading spaces",
                {{P({{U8("  emoji \xF0\x9F\x98\x80 nbsp\xC2\xA0 euro \xE2\x82\xAC"), F("宋体", 21)},
                     {U8(" 123"), F("宋体", 21, {}, "b")}})}}},
        DocCase{"font name with a space", {{P({{U8("x"), F("Courier New", 21)}})}}}),
    [](const ::testing::TestParamInfo<DocCase>& info) {
      // Turns the case name into a valid gtest name by replacing every non-alphanumeric byte with
      // an underscore, so "fonts and sizes" becomes fonts_and_sizes.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(RtfDocumentReader, ReadsWhatOtherRichTextBoxesWrite) {
  // WordPad's form: a font table with a panose destination, a colour table, bullets through
  // \pntext and \pn, toggles switched off with a zero, \plain and \ulnone.
  const QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134{\\*\\panose 02010600030101010101} "
      "\\'cb\\'ce\\'cc\\'e5;}{\\f1\\fnil\\fcharset2 Symbol;}{\\f2\\fswiss\\fcharset0 Arial;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\r\n"
      "\\viewkind4\\uc1\\pard\\qc\\lang2052\\f0\\fs32 \\b\\'b1\\'ea\\'cc\\'e2\\b0\\par\r\n"
      "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-360\\li360\\fs21 "
      "\\cf1 red\\cf2  green\\cf0\\par\r\n"
      "\\pard\\ul under\\ulnone  \\i it\\i0  \\f2 arial\\plain  plain\\par\r\n}";
  const RtfDocument d = ReadRtf(rtf);
  ASSERT_EQ(d.paragraphs.size(), 3) << describe(d);
  EXPECT_EQ(d.paragraphs[0].align, RtfAlign::Center);
  EXPECT_EQ(d.paragraphs[0].runs, (QList<RtfRun>{{U8("标题"), F("宋体", 32, {}, "b")}}));
  EXPECT_TRUE(d.paragraphs[1].bullet);
  EXPECT_EQ(d.paragraphs[1].firstIndentTwips, -360);
  EXPECT_EQ(d.paragraphs[1].text(), U8("red green"));  // the bullet glyph is not text
  EXPECT_EQ(d.paragraphs[1].runs[0].format.color, std::optional<quint32>(0xFF0000));
  // \cf2 selects green 128 because index 0, the empty entry before the first semicolon of the
  // colour table, is the automatic colour.
  EXPECT_EQ(d.paragraphs[1].runs[1].format.color, std::optional<quint32>(0x008000));
  const RtfParagraph& p = d.paragraphs[2];
  EXPECT_FALSE(p.bullet);
  EXPECT_EQ(p.align, RtfAlign::Left);
  EXPECT_EQ(p.runs, (QList<RtfRun>{{U8("under"), F("宋体", 21, {}, "u")},
                                   {U8(" "), F("宋体", 21)},
                                   {U8("it"), F("宋体", 21, {}, "i")},
                                   {U8(" "), F("宋体", 21)},
                                   {U8("arial"), F("Arial", 21)},
                                   {U8(" plain"), F("宋体", 24)}}));
}

// Input without an RTF header is decoded as GB18030 and split at CRLF, and each line becomes a
// paragraph in the default format, 宋体 at 21 half-points. The blank middle line yields an empty
// paragraph, and an empty byte array yields no paragraphs at all.
TEST(RtfDocumentReader, PlainTextBecomesDefaultParagraphs) {
  const RtfDocument d = ReadRtf(toGb18030(U8("第一行\r\n\r\n第三行")));
  ASSERT_EQ(d.paragraphs.size(), 3);
  EXPECT_EQ(d.paragraphs[0].text(), U8("第一行"));
  EXPECT_TRUE(d.paragraphs[1].runs.isEmpty());
  EXPECT_EQ(d.paragraphs[2].runs[0].format, F("宋体", 21));
  EXPECT_TRUE(ReadRtf({}).paragraphs.isEmpty());
}

// \cf7 points past the one-entry colour table, so the run is left without a colour. \cf1 selects
// \red1\green2\blue3, packed as 0x010203.
TEST(RtfDocumentReader, AColourIndexOutsideTheTableIsAutomatic) {
  const RtfDocument d = ReadRtf("{\\rtf1{\\colortbl ;\\red1\\green2\\blue3;}\\cf7 x\\cf1 y\\par}");
  ASSERT_EQ(d.paragraphs.size(), 1);
  ASSERT_EQ(d.paragraphs[0].runs.size(), 2);
  EXPECT_FALSE(d.paragraphs[0].runs[0].format.color.has_value());
  EXPECT_EQ(d.paragraphs[0].runs[1].format.color, std::optional<quint32>(0x010203));
}

// Creates a database, builds the schema and seeds the template, then reads every succesinfo row
// whose nodetype is '2'. Each body must parse into at least one paragraph, and the first paragraph
// must have a 420-twip first-line indent and start in 宋体 at 21 half-points. Writing the document
// again must read back to the same document and give the same plain text as the stored body.
TEST(RtfDocumentSeed, EverySeededArticleSurvivesReadAndWrite) {
  ResetKeysToDefaults();
  InitSeedResources();
  QTemporaryDir dir;
  auto r = db::Database::open(dir.filePath(QStringLiteral("s.lcg")), QByteArrayLiteral("k"),
                              db::Database::Mode::CreateIfMissing);
  ASSERT_TRUE(r.isOk());
  ASSERT_TRUE(db::CreateSchema(**r).isOk());
  ASSERT_TRUE(SeedTemplate(**r, QDate(2024, 3, 1)).isOk());
  int articles = 0;
  ASSERT_TRUE((*r)->scan(QStringLiteral("SELECT msgfiles FROM succesinfo WHERE nodetype='2'"), {},
                         [&articles](const db::RowView& row) {
                           const QByteArray body = row.blob(0);
                           const RtfDocument doc = ReadRtf(body);
                           EXPECT_FALSE(doc.paragraphs.isEmpty());
                           EXPECT_EQ(doc.paragraphs.first().firstIndentTwips, 420);
                           EXPECT_EQ(doc.paragraphs.first().runs.first().format, F("宋体", 21));
                           const QByteArray again = WriteRtf(doc);
                           EXPECT_EQ(ReadRtf(again), doc);
                           EXPECT_EQ(RtfToPlainText(again), RtfToPlainText(body));
                           ++articles;
                           return true;
                         })
                  .isOk());
  // The seeded template must produce exactly this many article rows, so changing the seed data
  // changes this count.
  EXPECT_EQ(articles, 154);
}

}  // namespace
