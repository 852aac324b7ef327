// Pinyin initials: the level-one ranges, the level-two table, and the leading-run rule;
// the table and the ranges are cross-checked against ICU's Han-Latin readings.

#include "text/gb18030.h"
#include "text/pinyin.h"

#include <gtest/gtest.h>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>

namespace velora {
namespace {

QByteArray gb(int zone, int position) {
  QByteArray b;
  b.append(char(zone + 0xA0));
  b.append(char(position + 0xA0));
  return b;
}

// First letter of ICU's reading, upper-cased.
class IcuInitials {
 public:
  IcuInitials() {
    UErrorCode status = U_ZERO_ERROR;
    latin_.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, status));
    ok_ = U_SUCCESS(status) && latin_;
  }
  bool ok() const { return ok_; }
  QChar of(const QString& ch) const {
    icu::UnicodeString s(reinterpret_cast<const UChar*>(ch.utf16()), int32_t(ch.size()));
    latin_->transliterate(s);
    if (s.length() == 0) return QChar();
    return QChar(char16_t(s.charAt(0))).toUpper();
  }

 private:
  std::unique_ptr<icu::Transliterator> latin_;
  bool ok_ = false;
};

TEST(PinyinInitial, EdgeCases) {
  struct Case {
    QByteArray bytes;
    const char* initial;
  } cases[] = {
      {gb(16, 1), "A"},                 // 啊, first level-one character
      {gb(55, 89), "Z"},                // 座, last level-one character
      {gb(55, 90), "?"},                // unassigned position after it
      {gb(3, 1), "?"},                  // full-width "！"
      {gb(1, 1), "?"},                  // ideographic space
      {gb(56, 1), "C"},                 // 亍, first level-two character
      {gb(56, 13), "["},                // 丨, a stroke
      {gb(87, 94), "Z"},                // 齄, last level-two character
      {QByteArray("\xF8\xA1"), "?"},    // past the level-two zones
      {QByteArray("\x81\x40"), "?"},    // GBK extension 丂
      {QByteArray("\xD6\x54"), "?"},    // GBK 諸: without the trail-byte check it computes to 5324, a "Z"
      {QByteArray("\xB0\xA0"), "?"},    // GBK 盃: trail byte just below the GB2312 range
      {QByteArray("\xD8\xFF"), "?"},    // and just above it
      {QByteArray("a"), "a"},           // one byte comes back as it is
      {QByteArray(), ""},
      {toGb18030(QStringLiteral("张")) + "extra", "Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(PinyinInitial(c.bytes), QLatin1String(c.initial)) << c.bytes.toHex().toStdString();
}

TEST(PinyinInitial, LevelOneRangeBoundariesMatchIcu) {
  IcuInitials icu;
  ASSERT_TRUE(icu.ok());
  // First and last code of every letter's range.
  const int bounds[][2] = {{1601, 1636}, {1637, 1832}, {1833, 2077}, {2078, 2273}, {2274, 2301}, {2302, 2432},
                           {2433, 2593}, {2594, 2786}, {2787, 3105}, {3106, 3211}, {3212, 3471}, {3472, 3634},
                           {3635, 3721}, {3722, 3729}, {3730, 3857}, {3858, 4026}, {4027, 4085}, {4086, 4389},
                           {4390, 4557}, {4558, 4683}, {4684, 4924}, {4925, 5248}, {5249, 5589}};
  const char letters[] = "ABCDEFGHJKLMNOPQRSTWXYZ";
  for (size_t i = 0; i < std::size(bounds); ++i)
    for (int code : bounds[i]) {
      const QByteArray bytes = gb(code / 100, code % 100);
      const QString ch = fromGb18030Strict(bytes).value_or(QString());
      ASSERT_FALSE(ch.isEmpty()) << code;
      EXPECT_EQ(PinyinInitial(bytes), QString(QLatin1Char(letters[i]))) << code;
      EXPECT_EQ(icu.of(ch), QLatin1Char(letters[i])) << code << " " << ch.toStdString();
    }
}

TEST(LevelTwoInitials, SizeAlphabetAndKnownEntries) {
  ASSERT_EQ(std::strlen(LevelTwoInitials), size_t(kLevelTwoInitialCount));
  EXPECT_EQ(std::string(LevelTwoInitials, 8), "CJWGNSPG");
  EXPECT_EQ(LevelTwoInitials[12], '[');
  int marks = 0;
  for (int i = 0; i < kLevelTwoInitialCount; ++i) {
    const char c = LevelTwoInitials[i];
    if (c == '[') {
      ++marks;
      continue;
    }
    EXPECT_TRUE(c >= 'A' && c <= 'Z' && c != 'I' && c != 'U' && c != 'V') << i << " " << c;
  }
  EXPECT_EQ(marks, 41);
}

TEST(LevelTwoInitials, AgreesWithIcuAndMarksOnlyComponents) {
  IcuInitials icu;
  ASSERT_TRUE(icu.ok());
  const QString components = QStringLiteral("丨丿丶刂亻讠阝艹扌犭饣忄丬氵辶纟巛攵灬礻钅衤匚冂勹亠冫冖卩廴凵厶廾尢彡夂宀彐肀疒虍");
  ASSERT_EQ(components.size(), 41);
  for (int i = 0; i < kLevelTwoInitialCount; ++i) {
    const QByteArray bytes = gb(56 + i / 94, 1 + i % 94);
    const QString ch = fromGb18030Strict(bytes).value_or(QString());
    ASSERT_EQ(ch.size(), 1) << i;
    if (LevelTwoInitials[i] == '[')
      EXPECT_TRUE(components.contains(ch)) << i << " " << ch.toStdString();
    else
      EXPECT_EQ(QLatin1Char(LevelTwoInitials[i]), icu.of(ch)) << i << " " << ch.toStdString();
    EXPECT_EQ(PinyinInitial(bytes), QString(QLatin1Char(LevelTwoInitials[i])));
  }
}

TEST(PinyinInitials, LeadingRunOfDoubleByteCharacters) {
  struct Case {
    const char16_t* text;
    const char* initials;
  } cases[] = {
      {u"张三abc", "ZS"},
      {u"abc张三", ""},
      {u"a", ""},
      {u"", ""},
      {u"   ", ""},
      {u"  张三  ", "ZS"},          // trimmed first
      {u"\t李四\r\n", "LS"},
      {u"张 三", "Z"},              // the blank stops the run
      {u"中华人民共和国", "ZHRMGHG"},
      {u"欧阳娜娜", "OYNN"},
      {u"爱恩", "AE"},
      {u"亍丨齄", "C[Z"},
      {u"张三！", "ZS?"},           // full-width punctuation is double-byte too
      {u"\u3000张三", "?ZS"},       // an ideographic space is no blank to trim
      {u"諸葛亮", "?GL"},           // a GBK-only traditional form is outside GB2312
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(PinyinInitials(text), QLatin1String(c.initials)) << text.toStdString();
  }
}

TEST(PinyinInitials, AgreesWithIcuForCommonNames) {
  IcuInitials icu;
  ASSERT_TRUE(icu.ok());
  const QString names = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢");
  for (QChar c : names) EXPECT_EQ(PinyinInitials(QString(c)), QString(icu.of(QString(c)))) << QString(c).toStdString();
}

}  // namespace
}  // namespace velora
