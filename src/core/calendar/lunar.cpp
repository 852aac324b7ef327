#include "calendar/lunar.h"

#include "calendar/lunar_tables.h"

#include <array>
#include <cstdlib>

namespace velora {

using namespace lunar_tables;

namespace {

// Days before each month from 1 January, with two more entries for January and February of the next
// year (lunar-to-Gregorian runs past 31 December).
constexpr int kDaysBefore[2][14] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365, 396},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366, 397},
};

constexpr bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The names are built once; every result is a copy of one of them and so shares its data.
const std::array<QString, 24>& termNames() {
  static const std::array<QString, 24> names = {
      QStringLiteral("小寒"), QStringLiteral("大寒"), QStringLiteral("立春"), QStringLiteral("雨水"),
      QStringLiteral("惊蛰"), QStringLiteral("春分"), QStringLiteral("清明"), QStringLiteral("谷雨"),
      QStringLiteral("立夏"), QStringLiteral("小满"), QStringLiteral("芒种"), QStringLiteral("夏至"),
      QStringLiteral("小暑"), QStringLiteral("大暑"), QStringLiteral("立秋"), QStringLiteral("处暑"),
      QStringLiteral("白露"), QStringLiteral("秋分"), QStringLiteral("寒露"), QStringLiteral("霜降"),
      QStringLiteral("立冬"), QStringLiteral("小雪"), QStringLiteral("大雪"), QStringLiteral("冬至")};
  return names;
}

const std::array<QString, 12>& monthNames() {
  static const std::array<QString, 12> names = {
      QStringLiteral("正月"), QStringLiteral("二月"), QStringLiteral("三月"), QStringLiteral("四月"),
      QStringLiteral("五月"), QStringLiteral("六月"), QStringLiteral("七月"), QStringLiteral("八月"),
      QStringLiteral("九月"), QStringLiteral("十月"), QStringLiteral("冬月"), QStringLiteral("腊月")};
  return names;
}

const std::array<QString, 12>& leapMonthNames() {
  static const std::array<QString, 12> names = {
      QStringLiteral("闰正"), QStringLiteral("闰二"), QStringLiteral("闰三"), QStringLiteral("闰四"),
      QStringLiteral("闰五"), QStringLiteral("闰六"), QStringLiteral("闰七"), QStringLiteral("闰八"),
      QStringLiteral("闰九"), QStringLiteral("闰十"), QStringLiteral("闰冬"), QStringLiteral("闰腊")};
  return names;
}

const std::array<QString, 30>& dayNames() {
  static const std::array<QString, 30> names = {
      QStringLiteral("初一"), QStringLiteral("初二"), QStringLiteral("初三"), QStringLiteral("初四"),
      QStringLiteral("初五"), QStringLiteral("初六"), QStringLiteral("初七"), QStringLiteral("初八"),
      QStringLiteral("初九"), QStringLiteral("初十"), QStringLiteral("十一"), QStringLiteral("十二"),
      QStringLiteral("十三"), QStringLiteral("十四"), QStringLiteral("十五"), QStringLiteral("十六"),
      QStringLiteral("十七"), QStringLiteral("十八"), QStringLiteral("十九"), QStringLiteral("二十"),
      QStringLiteral("廿一"), QStringLiteral("廿二"), QStringLiteral("廿三"), QStringLiteral("廿四"),
      QStringLiteral("廿五"), QStringLiteral("廿六"), QStringLiteral("廿七"), QStringLiteral("廿八"),
      QStringLiteral("廿九"), QStringLiteral("三十")};
  return names;
}

bool inRange(int year) { return year >= kFirstYear && year <= kLastYear; }

// The lunar date code of a date inside the range, except that a day in the month of 1 January is
// always given as an ordinary month; firstMonth tells the caller when it has to check for a leap month
// carried over from the year before.
int codeFor(int year, int month, int day, bool& firstMonth) {
  const std::uint8_t* e = kLunarYearTable[year - kFirstYear];
  const int o = e[0] & 0x7F;
  const int mask = e[1] << 8 | e[2];
  const int leap = e[3];
  const int first = (e[0] & 0x80) ? 12 : 11;
  const int n = kDaysBefore[isLeapYear(year)][month - 1] + day - 1;  // 0 for 1 January

  const auto length = [mask](int i) { return 29 + ((mask >> (15 - i)) & 1); };
  int acc = length(0) - o;  // the last n that still lies in the first month
  firstMonth = n <= acc;
  if (firstMonth) return first * 100 + o + n;
  int m = first;
  for (int k = 1; k < 16; ++k) {
    m = (m == leap) ? -leap : std::abs(m) % 12 + 1;
    if (n <= acc + length(k)) {
      const int d = n - acc;
      return m > 0 ? m * 100 + d : m * 100 - d;
    }
    acc += length(k);
  }
  return 0;  // 16 months always cover a year; reached only with a damaged table
}

// Whether 1 January of a year lies in a leap month that began the year before. That is known only
// from 31 December of the year before, which may itself be such a case, so the chain is resolved once
// from 1901 (which never looks back) instead of recursing on every call.
bool jan1InLeapMonth(int year) {
  static const std::array<bool, kYearCount> carried = [] {
    std::array<bool, kYearCount> flags{};
    for (int y = kFirstYear + 1; y <= kLastYear; ++y) {
      bool firstMonth = false;
      const int dec31 = codeFor(y - 1, 12, 31, firstMonth);
      flags[size_t(y - kFirstYear)] = dec31 < 0 || (firstMonth && flags[size_t(y - 1 - kFirstYear)]);
    }
    return flags;
  }();
  return year > kFirstYear && carried[size_t(year - kFirstYear)];
}

int codeInRange(int year, int month, int day) {
  bool firstMonth = false;
  const int code = codeFor(year, month, day, firstMonth);
  return firstMonth && jan1InLeapMonth(year) ? -code : code;
}

int solarTermFor(int year, int month, int day) {
  const int b = kSolarTermTable[(year - kFirstYear) * 12 + month - 1];
  if (day <= 14) return day == 15 - (b >> 4) ? 2 * month - 1 : 0;
  return day == 15 + (b & 0x0F) ? 2 * month : 0;
}

}  // namespace

int GetLunarDateCode(QDate date) {
  int y = 0, m = 0, d = 0;
  date.getDate(&y, &m, &d);  // all zero for an invalid date
  return inRange(y) ? codeInRange(y, m, d) : 0;
}

int GetLunarMonth(QDate date) { return std::abs(GetLunarDateCode(date) / 100); }

int GetLunarDay(QDate date) { return std::abs(GetLunarDateCode(date)) % 100; }

QString GetLunarMonthName(QDate date) { return LunarMonthNameOf(GetLunarDateCode(date) / 100); }

QString GetLunarDayName(QDate date) { return LunarDayNameOf(std::abs(GetLunarDateCode(date)) % 100); }

int GetSolarTerm(QDate date) {
  int y = 0, m = 0, d = 0;
  date.getDate(&y, &m, &d);
  return inRange(y) ? solarTermFor(y, m, d) : 0;
}

LunarDayLabel GetLunarDayLabel(QDate date) {
  int y = 0, m = 0, d = 0;
  date.getDate(&y, &m, &d);
  if (!inRange(y)) return {};
  if (const int term = solarTermFor(y, m, d)) return {kLunarLabelSolarTerm, termNames()[size_t(term - 1)]};
  const int code = codeInRange(y, m, d);
  const int day = std::abs(code) % 100;
  if (day == 1) return {kLunarLabelMonthStart, LunarMonthNameOf(code / 100)};
  return {kLunarLabelDay, LunarDayNameOf(day)};
}

std::optional<QDate> LunarToSolarDate(int year, int month, int day) {
  if (year < kFirstNewYear || year > kLastNewYear || month < 1 || month > 12 || day < 1) return std::nullopt;
  const LunarNewYearRecord& r = kLunarNewYearTable[year - kFirstNewYear];
  const int p = month - 1 + (r.leapMonth != 0 && r.leapMonth < month ? 1 : 0);
  if (day > 29 + r.monthLong[p]) return std::nullopt;

  int n = r.newYearOffset + day;  // day of the Gregorian year, 1 for 1 January; may pass 31 December
  for (int i = 0; i < p; ++i) n += 29 + r.monthLong[i];
  const int* before = kDaysBefore[isLeapYear(year)];
  int j = 13;
  while (before[j] >= n) --j;
  return j <= 11 ? QDate(year, j + 1, n - before[j]) : QDate(year + 1, j - 11, n - before[j]);
}

QString SolarTermName(int term) {
  return term >= 1 && term <= 24 ? termNames()[size_t(term - 1)] : QString();
}

QString LunarMonthNameOf(int monthPart) {
  if (monthPart >= 1 && monthPart <= 12) return monthNames()[size_t(monthPart - 1)];
  if (monthPart <= -1 && monthPart >= -12) return leapMonthNames()[size_t(-monthPart - 1)];
  return {};
}

QString LunarDayNameOf(int day) { return day >= 1 && day <= 30 ? dayNames()[size_t(day - 1)] : QString(); }

}  // namespace velora
