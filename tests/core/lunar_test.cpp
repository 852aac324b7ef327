// Lunar calendar: the generated tables, the lookups over them, and a day-by-day comparison with ICU.

#include "calendar/lunar.h"
#include "calendar/lunar_tables.h"

#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>

#include <QDate>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace velora;
namespace lt = velora::lunar_tables;

namespace {

std::string show(QDate d) { return d.toString(Qt::ISODate).toStdString(); }

constexpr int kNoTerm = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables

TEST(LunarTables, YearRowsAsPublished) {
  struct Row {
    int year;
    std::array<int, 4> bytes;
  };
  const Row rows[] = {
      {1901, {0x0B, 0x52, 0xBA, 0x00}},
      {1984, {0x1D, 0xEC, 0x96, 0x0A}},
      {2000, {0x19, 0xB2, 0x5B, 0x00}},
      {2001, {0x87, 0x6A, 0x57, 0x04}},
      {2020, {0x87, 0xBA, 0x55, 0x04}},
      {2023, {0x8A, 0xA6, 0xD5, 0x02}},
      {2033, {0x81, 0xA5, 0x75, 0x0B}},
      // Bit 1 is the first month of lunar 2051: 30 days, as the next new moon comes at 00:52 on
      // 13 March 2051 (UTC+8). No day of 2050 reads that bit.
      {2050, {0x88, 0x2A, 0xDA, 0x03}},
  };
  for (const Row& r : rows)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(lt::kLunarYearTable[r.year - lt::kFirstYear][i], r.bytes[size_t(i)]) << r.year << " byte " << i;
}

TEST(LunarTables, SolarTermRowsAsPublished) {
  struct Row {
    int year;
    std::array<int, 12> bytes;
  };
  const Row rows[] = {
      {1901, {0x96, 0xB4, 0x96, 0xA6, 0x97, 0x97, 0x78, 0x79, 0x79, 0x69, 0x78, 0x77}},
      {2000, {0x96, 0xB4, 0xA5, 0xB5, 0xA6, 0xA6, 0x87, 0x88, 0x88, 0x78, 0x87, 0x86}},
      {2020, {0x95, 0xB4, 0xA5, 0xB4, 0xA5, 0xA6, 0x97, 0x87, 0x87, 0x78, 0x87, 0x86}},
      // September: 白露 2050 comes at 18:00 on 7 September (UTC+8), so the first term is on the 7th.
      {2050, {0xA5, 0xC3, 0xA5, 0xB5, 0xA6, 0xA6, 0x87, 0x88, 0x88, 0x78, 0x87, 0x87}},
  };
  for (const Row& r : rows)
    for (int m = 0; m < 12; ++m)
      EXPECT_EQ(lt::kSolarTermTable[(r.year - lt::kFirstYear) * 12 + m], r.bytes[size_t(m)])
          << r.year << " month " << m + 1;
}

TEST(LunarTables, NewYearRecordsAsPublished) {
  struct Row {
    int year, offset, leap;
    std::array<int, 13> flags;
  };
  const Row rows[] = {
      {1936, 23, 3, {1, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0}},
      {2000, 35, 0, {1, 1, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1}},
      {2020, 24, 4, {0, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1}},
  };
  for (const Row& r : rows) {
    const lt::LunarNewYearRecord& rec = lt::kLunarNewYearTable[r.year - lt::kFirstNewYear];
    EXPECT_EQ(rec.newYearOffset, r.offset) << r.year;
    EXPECT_EQ(rec.leapMonth, r.leap) << r.year;
    const int used = r.leap ? 13 : 12;  // a year without a leap month never reads the 13th flag
    for (int i = 0; i < used; ++i) EXPECT_EQ(rec.monthLong[i], r.flags[size_t(i)]) << r.year << " month " << i;
  }
}

TEST(LunarTables, EncodingsStayInsideTheirRanges) {
  for (int y = lt::kFirstYear; y <= lt::kLastYear; ++y) {
    const std::uint8_t* e = lt::kLunarYearTable[y - lt::kFirstYear];
    EXPECT_GE(e[0] & 0x7F, 1) << y;
    EXPECT_LE(e[0] & 0x7F, 30) << y;
    EXPECT_LE(e[3], 12) << y;
    // The leap byte never names the carried-over month: only 2033 has a leap 11th or 12th month,
    // and 1 January 2033 lies in the 12th month of the year before.
    if (e[3] >= 11) {
      EXPECT_EQ(y, 2033);
      EXPECT_TRUE(e[0] & 0x80);
    }
    for (int m = 0; m < 12; ++m) {
      const int b = lt::kSolarTermTable[(y - lt::kFirstYear) * 12 + m];
      EXPECT_GE(b >> 4, 6) << y << '-' << m + 1;
      EXPECT_LE(b >> 4, 12) << y << '-' << m + 1;
      EXPECT_GE(b & 15, 3) << y << '-' << m + 1;
      EXPECT_LE(b & 15, 9) << y << '-' << m + 1;
    }
  }
}

// Each record's check values agree with its flags, and each year ends where the next one starts.
TEST(LunarTables, NewYearRecordsChainUp) {
  for (int y = lt::kFirstNewYear; y <= lt::kLastNewYear; ++y) {
    const lt::LunarNewYearRecord& r = lt::kLunarNewYearTable[y - lt::kFirstNewYear];
    const int count = r.leapMonth ? 13 : 12;
    EXPECT_EQ(r.monthCount, count) << y;
    int days = 0;
    for (int i = 0; i < count; ++i) days += 29 + r.monthLong[i];
    EXPECT_EQ(r.yearDays, days) << y;
    if (y < lt::kLastNewYear) {
      const int next = lt::kLunarNewYearTable[y + 1 - lt::kFirstNewYear].newYearOffset;
      EXPECT_EQ(r.newYearOffset + days, QDate(y, 1, 1).daysInYear() + next) << y;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Lookups

struct DayCase {
  QDate date;
  int code;
  int term;
  int kind;
  const char16_t* text;
};

TEST(LunarLookup, KnownDays) {
  const DayCase cases[] = {
      {QDate(1901, 1, 1), 1111, kNoTerm, kLunarLabelDay, u"十一"},
      {QDate(1901, 2, 19), 101, 4, kLunarLabelSolarTerm, u"雨水"},
      {QDate(2000, 1, 1), 1125, kNoTerm, kLunarLabelDay, u"廿五"},
      {QDate(2000, 2, 5), 101, kNoTerm, kLunarLabelMonthStart, u"正月"},
      {QDate(2020, 5, 23), -401, kNoTerm, kLunarLabelMonthStart, u"闰四"},
      {QDate(2020, 6, 21), 501, 12, kLunarLabelSolarTerm, u"夏至"},
      {QDate(2033, 12, 22), -1101, kNoTerm, kLunarLabelMonthStart, u"闰冬"},
      {QDate(2034, 1, 1), -1111, kNoTerm, kLunarLabelDay, u"十一"},  // leap month carried over 1 January
      {QDate(2034, 1, 19), -1129, kNoTerm, kLunarLabelDay, u"廿九"},
      {QDate(2034, 1, 20), 1201, 2, kLunarLabelSolarTerm, u"大寒"},
      {QDate(2024, 2, 4), 1225, 3, kLunarLabelSolarTerm, u"立春"},
      {QDate(2024, 12, 21), 1121, 24, kLunarLabelSolarTerm, u"冬至"},
      {QDate(2024, 12, 22), 1122, kNoTerm, kLunarLabelDay, u"廿二"},
      {QDate(2050, 12, 31), 1118, kNoTerm, kLunarLabelDay, u"十八"},
      {QDate(2050, 9, 7), 722, 17, kLunarLabelSolarTerm, u"白露"},
      {QDate(2023, 12, 13), 1101, kNoTerm, kLunarLabelMonthStart, u"冬月"},
      {QDate(2024, 1, 11), 1201, kNoTerm, kLunarLabelMonthStart, u"腊月"},
      {QDate(2023, 2, 20), 201, kNoTerm, kLunarLabelMonthStart, u"二月"},
      {QDate(2023, 3, 22), -201, kNoTerm, kLunarLabelMonthStart, u"闰二"},
      {QDate(2023, 4, 19), -229, kNoTerm, kLunarLabelDay, u"廿九"},
      {QDate(2023, 4, 20), 301, 8, kLunarLabelSolarTerm, u"谷雨"},  // a term wins over a month start
      {QDate(1984, 11, 23), -1001, kNoTerm, kLunarLabelMonthStart, u"闰十"},
      {QDate(2001, 2, 28), 206, kNoTerm, kLunarLabelDay, u"初六"},
      {QDate(2004, 2, 29), 210, kNoTerm, kLunarLabelDay, u"初十"},  // 29 February
      {QDate(2020, 1, 24), 1230, kNoTerm, kLunarLabelDay, u"三十"},
      {QDate(2020, 1, 25), 101, kNoTerm, kLunarLabelMonthStart, u"正月"},
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(show(c.date));
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(GetLunarDateCode(c.date), c.code);
    EXPECT_EQ(GetLunarMonth(c.date), std::abs(c.code / 100));
    EXPECT_EQ(GetLunarDay(c.date), std::abs(c.code) % 100);
    EXPECT_EQ(GetSolarTerm(c.date), c.term);
    const LunarDayLabel label = GetLunarDayLabel(c.date);
    EXPECT_EQ(label.kind, c.kind);
    EXPECT_EQ(label.text, text);
    EXPECT_EQ(GetLunarDayName(c.date), LunarDayNameOf(std::abs(c.code) % 100));
    if (c.kind == kLunarLabelMonthStart) {
      EXPECT_EQ(GetLunarMonthName(c.date), text);
    }
  }
}

TEST(LunarLookup, MonthNames) {
  EXPECT_EQ(GetLunarMonthName(QDate(2020, 5, 23)), QStringLiteral("闰四"));
  EXPECT_EQ(GetLunarMonthName(QDate(2020, 6, 21)), QStringLiteral("五月"));
  EXPECT_EQ(GetLunarMonthName(QDate(1901, 1, 1)), QStringLiteral("冬月"));
  EXPECT_EQ(GetLunarMonthName(QDate(2034, 1, 1)), QStringLiteral("闰冬"));
  const char16_t* ordinary[] = {u"正月", u"二月", u"三月", u"四月", u"五月", u"六月",
                                u"七月", u"八月", u"九月", u"十月", u"冬月", u"腊月"};
  for (int m = 1; m <= 12; ++m) {
    EXPECT_EQ(LunarMonthNameOf(m), QString::fromUtf16(ordinary[m - 1]));
    EXPECT_EQ(LunarMonthNameOf(-m), QStringLiteral("闰") + QString::fromUtf16(ordinary[m - 1]).left(1));
  }
  for (int bad : {0, 13, -13, 100}) EXPECT_TRUE(LunarMonthNameOf(bad).isEmpty()) << bad;
}

TEST(LunarLookup, DayAndTermNames) {
  const char16_t* days[] = {u"初一", u"初二", u"初三", u"初四", u"初五", u"初六", u"初七", u"初八",
                            u"初九", u"初十", u"十一", u"十二", u"十三", u"十四", u"十五", u"十六",
                            u"十七", u"十八", u"十九", u"二十", u"廿一", u"廿二", u"廿三", u"廿四",
                            u"廿五", u"廿六", u"廿七", u"廿八", u"廿九", u"三十"};
  for (int d = 1; d <= 30; ++d) EXPECT_EQ(LunarDayNameOf(d), QString::fromUtf16(days[d - 1])) << d;
  const char16_t* terms[] = {u"小寒", u"大寒", u"立春", u"雨水", u"惊蛰", u"春分", u"清明", u"谷雨",
                             u"立夏", u"小满", u"芒种", u"夏至", u"小暑", u"大暑", u"立秋", u"处暑",
                             u"白露", u"秋分", u"寒露", u"霜降", u"立冬", u"小雪", u"大雪", u"冬至"};
  for (int t = 1; t <= 24; ++t) EXPECT_EQ(SolarTermName(t), QString::fromUtf16(terms[t - 1])) << t;
  for (int bad : {0, 31, -1}) EXPECT_TRUE(LunarDayNameOf(bad).isEmpty()) << bad;
  for (int bad : {0, 25, -1}) EXPECT_TRUE(SolarTermName(bad).isEmpty()) << bad;
}

TEST(LunarLookup, OutsideTheRangeGivesNothing) {
  for (const QDate& d : {QDate(1900, 12, 31), QDate(2051, 1, 1), QDate(1, 1, 1), QDate(), QDate(2024, 2, 30)}) {
    SCOPED_TRACE(show(d));
    EXPECT_EQ(GetLunarDateCode(d), 0);
    EXPECT_EQ(GetLunarMonth(d), 0);
    EXPECT_EQ(GetLunarDay(d), 0);
    EXPECT_TRUE(GetLunarMonthName(d).isEmpty());
    EXPECT_TRUE(GetLunarDayName(d).isEmpty());
    EXPECT_EQ(GetSolarTerm(d), 0);
    const LunarDayLabel label = GetLunarDayLabel(d);
    EXPECT_EQ(label.kind, kLunarLabelDay);
    EXPECT_TRUE(label.text.isEmpty());
  }
}

// Every year has its 24 terms in order, two in each month, and each label agrees with the pieces.
TEST(LunarLookup, TermsAndLabelsOverTheWholeRange) {
  for (int y = lt::kFirstYear; y <= lt::kLastYear; ++y) {
    int expected = 1;
    for (QDate d(y, 1, 1); d.year() == y; d = d.addDays(1)) {
      const int term = GetSolarTerm(d);
      const LunarDayLabel label = GetLunarDayLabel(d);
      if (term) {
        ASSERT_EQ(term, expected) << show(d);
        ASSERT_EQ((term + 1) / 2, d.month()) << show(d);
        ++expected;
        ASSERT_EQ(label.kind, kLunarLabelSolarTerm);
        ASSERT_EQ(label.text, SolarTermName(term));
      } else if (GetLunarDay(d) == 1) {
        ASSERT_EQ(label.kind, kLunarLabelMonthStart) << show(d);
        ASSERT_EQ(label.text, GetLunarMonthName(d)) << show(d);
      } else {
        ASSERT_EQ(label.kind, kLunarLabelDay) << show(d);
        ASSERT_EQ(label.text, GetLunarDayName(d)) << show(d);
      }
    }
    EXPECT_EQ(expected, 25) << y;
  }
}

// The principal term of month m (雨水 for the first ... 冬至 for the 11th, 大寒 for the 12th) falls in
// that lunar month. This ties the two independently made tables together. The exceptions are the
// years whose calendar is known to bend the rule: in 1984-85 the 11th month holds both 冬至 and 大寒,
// and the 2033-34 leap 11th month shifts the autumn months.
TEST(LunarLookup, PrincipalTermsFallInTheirMonths) {
  const QDate exceptions[] = {QDate(1985, 1, 20), QDate(1985, 2, 19), QDate(2033, 9, 23),
                              QDate(2033, 10, 23), QDate(2033, 11, 22), QDate(2034, 2, 18)};
  std::vector<QDate> misses;
  for (int y = lt::kFirstYear; y <= lt::kLastYear; ++y)
    for (int m = 1; m <= 12; ++m) {
      QDate d(y, m, 15);
      while (GetSolarTerm(d) != 2 * m) d = d.addDays(1);
      const int code = GetLunarDateCode(d);
      if (code < 0 || code / 100 != (m + 10) % 12 + 1) misses.push_back(d);
    }
  ASSERT_EQ(misses.size(), std::size(exceptions));
  for (size_t i = 0; i < misses.size(); ++i) EXPECT_EQ(misses[i], exceptions[i]) << show(misses[i]);
}

// ---------------------------------------------------------------------------------------------
// Lunar to Gregorian

TEST(LunarToSolar, KnownDates) {
  struct Case {
    int y, m, d;
    QDate want;  // invalid: no date
  };
  const Case cases[] = {
      {1936, 1, 1, QDate(1936, 1, 24)},
      {2000, 1, 1, QDate(2000, 2, 5)},
      {2020, 5, 1, QDate(2020, 6, 21)},   // after the leap 4th month
      {2020, 4, 30, QDate(2020, 5, 22)},  // the ordinary 4th month, not the leap one
      {2020, 4, 1, QDate(2020, 4, 23)},
      {2020, 1, 30, QDate()},             // the first month of 2020 has 29 days
      {2020, 1, 29, QDate(2020, 2, 22)},
      {2020, 12, 1, QDate(2021, 1, 13)},  // runs into the next Gregorian year
      {2020, 12, 29, QDate(2021, 2, 10)},
      {2030, 12, 29, QDate(2031, 1, 22)},
      {2030, 1, 1, QDate(2030, 2, 3)},
      {1935, 1, 1, QDate()},
      {2031, 1, 1, QDate()},
      {2020, 0, 1, QDate()},
      {2020, 13, 1, QDate()},
      {2020, 2, 0, QDate()},
      {2020, 2, -5, QDate()},
      {2020, 2, 31, QDate()},
  };
  for (const Case& c : cases) {
    const std::optional<QDate> got = LunarToSolarDate(c.y, c.m, c.d);
    if (c.want.isValid()) {
      ASSERT_TRUE(got.has_value()) << c.y << '-' << c.m << '-' << c.d;
      EXPECT_EQ(*got, c.want) << c.y << '-' << c.m << '-' << c.d;
    } else {
      EXPECT_FALSE(got.has_value()) << c.y << '-' << c.m << '-' << c.d << " gave " << show(got.value_or(QDate()));
    }
  }
}

// Every ordinary lunar date of 1936-2030 maps to a day whose lunar date code is that date, the days
// of a year follow each other without gaps (leap months between their namesakes and successors), and
// a day 30 exists exactly when the month has one.
TEST(LunarToSolar, RoundTripsThroughTheDayTable) {
  for (int y = lt::kFirstNewYear; y <= lt::kLastNewYear; ++y) {
    const std::optional<QDate> newYear = LunarToSolarDate(y, 1, 1);
    ASSERT_TRUE(newYear.has_value()) << y;
    ASSERT_EQ(newYear->year(), y);
    ASSERT_EQ(GetLunarDateCode(newYear->addDays(-1)) / 100, 12) << y;
    QDate expected = *newYear;
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= 30; ++d) {
        const std::optional<QDate> got = LunarToSolarDate(y, m, d);
        if (!got) {
          ASSERT_EQ(d, 30) << y << '-' << m;
          ASSERT_NE(GetLunarDateCode(expected), m * 100 + 30) << y << '-' << m;
          break;
        }
        ASSERT_EQ(*got, expected) << y << '-' << m << '-' << d;
        ASSERT_EQ(GetLunarDateCode(*got), m * 100 + d) << show(*got);
        expected = expected.addDays(1);
      }
      while (GetLunarDateCode(expected) < 0) expected = expected.addDays(1);  // skip a leap month
    }
    EXPECT_EQ(GetLunarDateCode(expected), 101) << y;  // the next new year follows directly
  }
}

// ---------------------------------------------------------------------------------------------
// Comparison with ICU's Chinese calendar

namespace {

// Days on which ICU's own astronomy decides a new moon or a principal term on the other side of
// midnight (UTC+8) than the observatory calendar. Instants are UTC+8.
struct IcuException {
  QDate first, last;
  const char* why;
};
const IcuException kIcuExceptions[] = {
    {QDate(1917, 3, 23), QDate(1917, 5, 20), "谷雨 1917-04-21 00:17 makes the month from 03-23 leap 2"},
    {QDate(1922, 6, 25), QDate(1922, 8, 22), "大暑 1922-07-24 00:19 makes the month from 06-25 leap 5"},
    {QDate(1933, 7, 22), QDate(1933, 8, 20), "new moon 1933-07-23 00:03; the calendar starts month 6 on 07-22"},
    {QDate(1954, 2, 3), QDate(1954, 3, 4), "new moon 1954-02-03 23:55"},
    {QDate(1955, 2, 22), QDate(1955, 3, 23), "new moon 1955-02-22 23:54"},
    {QDate(1978, 9, 2), QDate(1978, 10, 1), "new moon 1978-09-03 00:08; the calendar starts month 8 on 09-02"},
    {QDate(1987, 7, 26), QDate(1987, 9, 22), "处暑 1987-08-24 00:09 makes the month from 07-26 leap 6"},
    {QDate(1999, 1, 17), QDate(1999, 2, 15), "new moon 1999-01-17 23:46"},
    {QDate(2012, 8, 17), QDate(2012, 9, 15), "new moon 2012-08-17 23:54"},
    {QDate(2018, 11, 7), QDate(2018, 12, 6), "new moon 2018-11-08 00:02"},
    {QDate(2027, 2, 6), QDate(2027, 3, 7), "new moon 2027-02-06 23:56"},
    {QDate(2030, 2, 2), QDate(2030, 3, 3), "new moon 2030-02-03 00:07"},
};

const IcuException* icuException(QDate d) {
  for (const IcuException& e : kIcuExceptions)
    if (d >= e.first && d <= e.last) return &e;
  return nullptr;
}

}  // namespace

TEST(LunarIcu, EveryDayAgreesWithIcuExceptKnownMidnightCases) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(
      new icu::SimpleTimeZone(8 * 3600 * 1000, icu::UnicodeString(u"GMT+08:00")),
      icu::Locale("zh_CN@calendar=chinese"), status));
  ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);

  const qint64 unixEpochJd = QDate(1970, 1, 1).toJulianDay();
  std::vector<int> differing(std::size(kIcuExceptions), 0);
  int unexpected = 0;
  for (QDate d(1901, 1, 1); d <= QDate(2050, 12, 31); d = d.addDays(1)) {
    // Noon in UTC+8 is 04:00 UTC.
    const UDate at = double(d.toJulianDay() - unixEpochJd) * 86400000.0 + 4 * 3600000.0;
    cal->setTime(at, status);
    const int month = cal->get(UCAL_MONTH, status) + 1;
    const bool leap = cal->get(UCAL_IS_LEAP_MONTH, status) != 0;
    const int day = cal->get(UCAL_DATE, status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    const int icuCode = leap ? -(month * 100 + day) : month * 100 + day;

    const int code = GetLunarDateCode(d);
    if (code == icuCode) continue;
    if (const IcuException* e = icuException(d)) {
      ++differing[size_t(e - kIcuExceptions)];
      continue;
    }
    if (++unexpected <= 20) ADD_FAILURE() << show(d) << ": " << code << ", ICU " << icuCode;
  }
  EXPECT_EQ(unexpected, 0);
  // Every listed exception is still needed.
  for (size_t i = 0; i < std::size(kIcuExceptions); ++i)
    EXPECT_GT(differing[i], 0) << show(kIcuExceptions[i].first) << ": " << kIcuExceptions[i].why;
}
