// ReplaceAll and SplitByChar.

#include "text/strings.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

// Each case runs ReplaceAll once, left to right. Matches are taken from the original text only, so
// "aaa" with find "aa" matches at position 0, keeps the last "a" as it is, and gives "aa".
// Case-insensitive mode compares only ASCII letters without regard to case, so "Ä" never matches
// "ä". An empty find string leaves the text unchanged.
TEST(ReplaceAll, Cases) {
  struct Case {
    const char16_t* text;
    const char16_t* find;
    const char16_t* replacement;
    bool caseSensitive;
    const char16_t* expected;
  } cases[] = {
      {u"aaa", u"a", u"b", true, u"bbb"},
      {u"aaa", u"aa", u"a", true, u"aa"},          // left to right; the result is not rescanned
      {u"a", u"a", u"aa", true, u"aa"},            // a replacement holding `find` is not replaced again
      {u"abcabc", u"bc", u"", true, u"aa"},
      {u"abcABC", u"b", u"x", true, u"axcABC"},
      {u"abcABC", u"b", u"x", false, u"axcAxC"},
      {u"Hello World", u"O", u"0", false, u"Hell0 W0rld"},  // copies keep the text's own case
      {u"ÄäÄ", u"ä", u"x", false, u"ÄxÄ"},         // only ASCII letters fold
      {u"张三张三", u"张", u"李", true, u"李三李三"},
      {u"nothing here", u"xyz", u"!", false, u"nothing here"},
      {u"abc", u"", u"x", true, u"abc"},           // nothing to find
      {u"", u"a", u"x", true, u""},
      {u"line1\r\nline2", u"\r\n", u"<br>", true, u"line1<br>line2"},
  };
  // The cases have no names, so the source text is printed with each failure to show which row
  // broke.
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceAll(QString::fromUtf16(c.text), QString::fromUtf16(c.find), QString::fromUtf16(c.replacement),
                         c.caseSensitive),
              QString::fromUtf16(c.expected))
        << QString::fromUtf16(c.text).toStdString();
}

// Runs of spaces count as one break between words, but every other separator keeps its empty
// pieces. So "a  b" splits on ' ' into {"a","b"}, while "a,,b" splits on ',' into {"a","","b"}. A
// leading or trailing separator of either kind still gives an empty piece, as in " a" or "a,".
TEST(SplitByChar, Cases) {
  struct Case {
    QString text;
    QChar separator;
    QStringList pieces;
  } cases[] = {
      {QStringLiteral("a  b"), u' ', {QStringLiteral("a"), QStringLiteral("b")}},
      {QStringLiteral("a,,b"), u',', {QStringLiteral("a"), QString(), QStringLiteral("b")}},
      {QStringLiteral("a   b c"), u' ', {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
      {QStringLiteral(" a"), u' ', {QString(), QStringLiteral("a")}},
      {QStringLiteral("a "), u' ', {QStringLiteral("a"), QString()}},
      {QStringLiteral("a,"), u',', {QStringLiteral("a"), QString()}},
      {QStringLiteral(","), u',', {QString(), QString()}},
      {QStringLiteral("a,,"), u',', {QStringLiteral("a"), QString(), QString()}},
      {QStringLiteral("a  b"), u',', {QStringLiteral("a  b")}},
      {QStringLiteral("单位") + QChar(24) + QStringLiteral("职务") + QChar(24), QChar(24),
       {QStringLiteral("单位"), QStringLiteral("职务"), QString()}},
  };
  for (const Case& c : cases) {
    // The list starts with a stale entry, so each case also shows that SplitByChar replaces the
    // list's contents and does not append to it.
    QStringList list{QStringLiteral("left over")};
    EXPECT_TRUE(SplitByChar(c.text, list, c.separator)) << c.text.toStdString();
    EXPECT_EQ(list, c.pieces) << c.text.toStdString();
  }
}

// Empty text makes SplitByChar return false, and the stale entry is cleared all the same.
TEST(SplitByChar, EmptyTextClearsListAndFails) {
  QStringList list{QStringLiteral("stale")};
  EXPECT_FALSE(SplitByChar(QString(), list, u','));
  EXPECT_TRUE(list.isEmpty());
}

// The refused set covers the C0 controls other than tab, LF and CR, as well as DEL and the C1
// range 0x80 to 0x9f. The expected message begins with the field name passed as the second
// argument. No-break space and ideographic space are not controls and pass.
TEST(ControlCharacterProblem, RefusesControlsButTabAndLineBreaks) {
  for (const QString& fine : {QString(), QStringLiteral("张三 Ann"), QStringLiteral("a\tb\nc\r\n"),
                              QStringLiteral("\u00a0\u00ff\u3000")})
    EXPECT_TRUE(ControlCharacterProblem(fine, QStringLiteral("主题")).isEmpty()) << fine.toStdString();
  for (char16_t c : {u'\0', u'\a', u'\b', u'\v', u'\f', char16_t(0x1b), char16_t(0x1f), char16_t(0x7f),
                     char16_t(0x85), char16_t(0x9b), char16_t(0x9f)})
    EXPECT_EQ(ControlCharacterProblem(QStringLiteral("a") + QChar(c) + QStringLiteral("b"), QStringLiteral("主题")),
              QStringLiteral("主题不能包含控制字符！"))
        << int(c);
}

}  // namespace
}  // namespace velora
