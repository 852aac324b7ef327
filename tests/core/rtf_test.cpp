/*
 * Tests the plain-text RTF path. PlainTextToRtf writes a list of paragraphs as 7-bit RTF with a
 * code page 936 header and a CJK font, and RtfToPlainText reads RTF, or bare GB18030 bytes, back
 * as paragraphs joined by newlines. The writer tests pin exact escapes, and the parameterised
 * round trip checks that reading what was written gives the same text. The reader tests use forms
 * produced by other writers as well as malformed input.
 */
#include "formats/rtf.h"

#include <gtest/gtest.h>

#include "text/gb18030.h"

using namespace velora;

namespace {

QString U8Rtf(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TEST(RtfWriter, HeaderDeclaresChineseCodePageAndCjkFont) {
  const QByteArray rtf = PlainTextToRtf({U8Rtf("你好")});
  EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg936"));
  EXPECT_TRUE(rtf.contains("\\fcharset134"));
  // 宋体 in GBK is CB CE CC E5.
  EXPECT_TRUE(rtf.contains("\\fcharset134 \\'cb\\'ce\\'cc\\'e5;"));
  EXPECT_TRUE(rtf.trimmed().endsWith('}'));
  // Pure 7-bit output: every byte above 0x7F is escaped.
  for (char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
}

TEST(RtfWriter, GbkCharactersBecomeByteEscapes) {
  const QByteArray rtf = PlainTextToRtf({U8Rtf("中文")});
  // 中 = D6 D0, 文 = CE C4.
  EXPECT_TRUE(rtf.contains("\\'d6\\'d0\\'ce\\'c4\\par")) << rtf.constData();
}

TEST(RtfWriter, CharactersOutsideGbkUseUnicodeEscapes) {
  // U+20AC is in GBK; U+00A0 (no-break space) and the emoji are not.
  const QByteArray rtf =
      PlainTextToRtf({U8Rtf("a\xC2\xA0"
                        "b\xF0\x9F\x98\x80")});
  EXPECT_TRUE(rtf.contains("a\\u160?b")) << rtf.constData();
  // U+1F600 as surrogates D83D DE00, written signed.
  EXPECT_TRUE(rtf.contains("\\u-10179?\\u-8704?")) << rtf.constData();
}

TEST(RtfWriter, EscapesSpecialCharactersAndBreaks) {
  const QByteArray rtf = PlainTextToRtf({U8Rtf("a\\b{c}d\te\nf\x01g")});
  // Backslash and braces are escaped with a backslash, a tab becomes \tab and a newline becomes
  // \line, and each of these control words is followed by a space before the next letter. The
  // control byte 0x01 is dropped entirely, which leaves fg.
  EXPECT_TRUE(rtf.contains("a\\\\b\\{c\\}d\\tab e\\line f")) << rtf.constData();
  EXPECT_FALSE(rtf.contains('\x01'));
  EXPECT_TRUE(rtf.contains("fg\\par"));
}

// The options set the size as \fs in half-points, so 24 means 12 pt, and the first-line indent as
// \fi in twips. They also set the font-table name, which keeps charset 134 even for a Latin font.
TEST(RtfWriter, OptionsChangeSizeIndentAndFont) {
  RtfOptions o;
  o.fontHalfPoints = 24;
  o.firstLineIndentTwips = 420;
  o.fontName = QStringLiteral("Arial");
  const QByteArray rtf = PlainTextToRtf({U8Rtf("x")}, o);
  EXPECT_TRUE(rtf.contains("\\fi420"));
  EXPECT_TRUE(rtf.contains("\\fs24 "));
  EXPECT_TRUE(rtf.contains("\\fcharset134 Arial;"));
}

struct RoundTripCase {
  const char* name;
  QStringList paragraphs;
};

class RtfRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The reader joins paragraphs with single newlines, so a trailing empty paragraph must come back
// as a final newline: {"a", ""} gives "a\n".
TEST_P(RtfRoundTrip, ReaderGivesBackWhatTheWriterWrote) {
  const auto& c = GetParam();
  EXPECT_EQ(RtfToPlainText(PlainTextToRtf(c.paragraphs)), c.paragraphs.join(u'\n')) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RtfRoundTrip,
                         ::testing::Values(RoundTripCase{"ascii", {U8Rtf("Hello, world."), U8Rtf("Second line")}},
                                           RoundTripCase{
                                               "chinese",
                                               {U8Rtf("成功是一串小胜利连起来的。"),
                                                U8Rtf("　　全角空格开头的段落，含标点：“引号”《书名》——破折号……")}},
                                           RoundTripCase{"specials", {U8Rtf("back\\slash {braces} and \\par literally")}},
                                           RoundTripCase{"tabs", {U8Rtf("a\tb"), U8Rtf("c")}},
                                           RoundTripCase{"outside gbk",
                                                         {U8Rtf("emoji \xF0\x9F\x98\x80 and nbsp\xC2\xA0"
                                                            "end"),
                                                          U8Rtf("\xE2\x82\xAC euro")}},
                                           RoundTripCase{"empty paragraph inside", {U8Rtf("a"), U8Rtf(""), U8Rtf("b")}},
                                           RoundTripCase{"trailing empty paragraph", {U8Rtf("a"), U8Rtf("")}},
                                           RoundTripCase{"mixed", {U8Rtf("ABC中文123，Ünïcödé façade")}}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(RtfReader, ReadsCommonForeignForms) {
  struct Case {
    const char* rtf;
    const char* text;
  };
  const Case cases[] = {
      // WordPad-like body with a colour table, a \uN with fallback bytes and \line.
      {"{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
       "{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\lang2052\\f0\\fs20 "
       "\\'c4\\'e3\\'ba\\'c3\\cf1 red\\cf0\\par second\\line third\\par}",
       "你好red\nsecond\nthird"},
      // \uc2 with a two-byte fallback that must be skipped.
      {"{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\uc2 x\\u20320\\'c4\\'e3y\\par}", "x你y"},
      // \uc0: nothing to skip; negative values; ignorable destination; \~ \_ and quotes.
      {"{\\rtf1\\ansi\\uc0 \\u-10179\\u-8704 {\\*\\bkmkstart b}\\ldblquote q\\rdblquote\\~\\_\\emdash\\par}",
       "\xF0\x9F\x98\x80\xE2\x80\x9Cq\xE2\x80\x9D\xC2\xA0-\xE2\x80\x94"},
      // A Latin-1 font in a document whose code page is 936: bytes follow the font's charset.
      {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\froman\\fcharset0 Times;}{\\f1\\fnil\\fcharset134 SimSun;}}"
       "\\f0 caf\\'e9 \\f1 \\'d6\\'d0\\par}",
       "caf\xC3\xA9 \xE4\xB8\xAD"},
      // Pictures and \bin data are skipped.
      {"{\\rtf1 a{\\pict\\pngblip 89504e47}b\\bin3 {}}c\\par}", "abc"},
      // Raw 8-bit GBK text (some writers do not escape).
      {"{\\rtf1\\ansi\\ansicpg936 \xD6\xD0\xCE\xC4\\par}", "中文"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtfToPlainText(QByteArray(c.rtf)), U8Rtf(c.text)) << c.rtf;
}

// Bytes without a leading {\rtf header are not RTF, and the reader decodes them as GB18030
// instead. IsRtf still accepts spaces and line breaks before the header.
TEST(RtfReader, PlainTextIsReadAsGb18030) {
  EXPECT_FALSE(IsRtf(toGb18030(U8Rtf("普通文本"))));
  EXPECT_EQ(RtfToPlainText(toGb18030(U8Rtf("普通文本"))), U8Rtf("普通文本"));
  EXPECT_TRUE(IsRtf(QByteArray("  \r\n{\\rtf1}")));
}

// These inputs end in the middle of an escape, contain a bad hex digit, close more groups than
// they open, or promise more \bin bytes than exist. Each must return without crashing. Surplus
// closing braces are ignored, so the text after them still comes through.
TEST(RtfReader, MalformedInputDoesNotCrash) {
  const QByteArray inputs[] = {"{\\rtf1",       "{\\rtf1 \\'", "{\\rtf1 \\'g1x}",
                               "{\\rtf1 }}}}a", "{\\rtf1 \\u", "{\\rtf1 \\bin999999 x}",
                               "{\\rtf1 \\"};
  for (const QByteArray& in : inputs) (void)RtfToPlainText(in);
  EXPECT_EQ(RtfToPlainText("{\\rtf1 }}}}a"), U8Rtf("a"));
}
