#pragma once
// Chinese lunar calendar for Gregorian years 1901-2050: lunar month and day, solar terms and the
// caption of a calendar cell; and lunar-to-Gregorian dates for lunar years 1936-2030.
// Pure functions over constant tables. Nothing fails: a date outside the range (or an invalid
// QDate) gives 0, empty names and no solar term.

#include <QDate>
#include <QString>
#include <optional>

namespace velora {

// A packed lunar date: month * 100 + day, negated for a leap month; 0 outside 1901-2050.
// 1225 is the 25th of the 12th month, -401 the first day of the leap 4th month.
int GetLunarDateCode(QDate date);

int GetLunarMonth(QDate date);  // 1-12 without the leap flag; 0 outside the range
int GetLunarDay(QDate date);    // 1-30; 0 outside the range

// "正月", "四月", "冬月", "腊月"; a leap month "闰四" (no "月"); else empty
QString GetLunarMonthName(QDate date);
QString GetLunarDayName(QDate date);    // "初一" ... "三十"; else empty

int GetSolarTerm(QDate date);  // 1-24 on a solar-term day (1 = 小寒 ... 24 = 冬至), else 0

// What a calendar cell shows under the day number, and how it is to be coloured.
enum LunarLabelKind : int {
  kLunarLabelSolarTerm = 0,  // the solar term's name
  kLunarLabelMonthStart = 1,  // first day of a lunar month: the month's name
  kLunarLabelDay = 2,         // any other day: the lunar day's name (empty outside the range)
};

struct LunarDayLabel {
  int kind = kLunarLabelDay;
  QString text;
};

LunarDayLabel GetLunarDayLabel(QDate date);

// The Gregorian date of day `day` of the ordinary (never the leap) month `month` of lunar year `year`,
// for lunar years 1936-2030; nothing when the year, month or day does not exist.
std::optional<QDate> LunarToSolarDate(int year, int month, int day);

QString SolarTermName(int term);         // term 1-24, else empty
QString LunarMonthNameOf(int monthPart);  // code / 100: 1-12 ordinary, -1..-12 leap; else empty
QString LunarDayNameOf(int day);          // 1-30, else empty

}  // namespace velora
