/*
 * Tests task repetition. RepeatDates expands a daily, weekly, monthly or yearly rule into days in
 * the order rows are written. ReminderMoment and the occurrence helpers place start, end and
 * reminder times on those days. FormatDayStr and ParseDayStr turn a rule's shape into a comma list
 * and back. ReconcileRepeatRange keeps the repetition page's count and end date consistent, and
 * the last round trip ties it to the expansion: the count shown must equal the number of dates
 * written.
 */
#include "tasks/repetition.h"
#include "test_text.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velora::tasks;

namespace {


// Joins the dates as "MM-dd" with single spaces, keeping the returned order; an empty list gives
// an empty string.
QString daysRepetition(const QList<QDate>& list) {
  QStringList out;
  for (const QDate& d : list) out << d.toString(QStringLiteral("MM-dd"));
  return out.join(u' ');
}

// Weekday flags from "MTWTFSS"-style text: '1' ticks the day, Monday first.
std::array<bool, 7> week(const char* flags) {
  std::array<bool, 7> w{};
  // Reads exactly seven characters, so flags must hold at least seven.
  for (int i = 0; i < 7; ++i) w[size_t(i)] = flags[i] == '1';
  return w;
}

// The interval field also carries the weekly period in weeks and the monthly step in months for
// the builders below.
RepeatRule daily(int n, const char* from, const char* to) {
  RepeatRule r;
  r.kind = kRepeatDaily;
  r.interval = n;
  r.start = D(from);
  r.end = D(to);
  return r;
}

RepeatRule weekly(int n, const char* flags, const char* from, const char* to) {
  // Reuses the daily builder for interval, start and end, then switches the kind and sets the
  // ticked days.
  RepeatRule r = daily(n, from, to);
  r.kind = kRepeatWeekly;
  r.weekdays = week(flags);
  return r;
}

RepeatRule monthly(int day, bool last, int m, const char* from, const char* to) {
  // m is the month step, stored in interval; last sets lastDayOfMonth next to the stored day.
  RepeatRule r = daily(m, from, to);
  r.kind = kRepeatMonthly;
  r.day = day;
  r.lastDayOfMonth = last;
  return r;
}

// Yearly rules run by count, so start and end are both set to the same day.
RepeatRule yearly(int month, int day, bool last, int count, const char* from) {
  RepeatRule r;
  r.kind = kRepeatYearly;
  r.month = month;
  r.day = day;
  r.lastDayOfMonth = last;
  r.count = count;
  r.start = D(from);
  r.end = D(from);
  return r;
}

}  // namespace

// --- expansion ---------------------------------------------------------------------------------

struct ExpandCase {
  const char* name;
  RepeatRule rule;
  const char* expected;  // "MM-dd" in the order rows are written
};

class RepeatDatesTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(RepeatDatesTest, GivesTheOccurrenceDaysInWritingOrder) {
  // Builds the comparison string from the expansion; the case name is printed only when it
  // differs.
  EXPECT_EQ(daysRepetition(RepeatDates(GetParam().rule)), QString::fromLatin1(GetParam().expected)) << GetParam().name;
}

// Weekly dates come grouped by ticked weekday. Each weekday is walked from its first day on or
// after the start, in steps of the interval: from Wednesday 03-06 every 2 weeks, Mondays give
// 03-11 and 03-25, and Thursdays give 03-07, 03-21 and 04-04. A monthly day 10 from 01-15 with a
// step of 2 first falls on 02-10. Yearly rules ignore the end and give count dates.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RepeatDatesTest,
    ::testing::Values(
        ExpandCase{"daily every 2 days, 1-10 March", daily(2, "2024-03-01", "2024-03-10"), "03-01 03-03 03-05 03-07 03-09"},
        ExpandCase{"daily interval below 1 counts as 1", daily(0, "2024-03-01", "2024-03-03"), "03-01 03-02 03-03"},
        ExpandCase{"daily end before start", daily(1, "2024-03-05", "2024-03-01"), ""},
        ExpandCase{"weekly Monday and Sunday over three weeks: Mondays first",
                   weekly(1, "1000001", "2024-03-04", "2024-03-24"), "03-04 03-11 03-18 03-10 03-17 03-24"},
        ExpandCase{"weekly every 2 weeks from a Wednesday", weekly(2, "1001000", "2024-03-06", "2024-04-05"),
                   "03-11 03-25 03-07 03-21 04-04"},
        ExpandCase{"weekly without weekdays", weekly(1, "0000000", "2024-03-06", "2024-04-05"), ""},
        ExpandCase{"monthly last day through February of a leap year", monthly(31, true, 1, "2024-01-15", "2024-04-30"),
                   "01-31 02-29 03-31 04-30"},
        ExpandCase{"monthly day before the start moves a month on", monthly(10, false, 2, "2024-01-15", "2024-06-30"),
                   "02-10 04-10 06-10"},
        ExpandCase{"monthly day on the start day", monthly(15, false, 1, "2024-01-15", "2024-03-14"), "01-15 02-15"},
        ExpandCase{"monthly day below 1 takes the start's day", monthly(0, false, 1, "2024-01-20", "2024-03-31"),
                   "01-20 02-20 03-20"},
        ExpandCase{"monthly stored day 31 stays inside short months", monthly(31, false, 1, "2024-01-01", "2024-04-30"),
                   "01-31 02-29 03-31 04-30"},
        ExpandCase{"yearly last day of February is always the 28th", yearly(2, 1, true, 3, "2023-05-01"),
                   "02-28 02-28 02-28"},
        ExpandCase{"yearly on the start day itself", yearly(3, 15, false, 2, "2024-03-15"), "03-15 03-15"},
        ExpandCase{"yearly last day of a 30-day month", yearly(4, 1, true, 1, "2024-01-01"), "04-30"},
        ExpandCase{"yearly count 0 gives none", yearly(3, 15, false, 0, "2024-03-15"), ""}));

// From June 2024, 20 January has already passed, so the four dates fall in 2025 through 2028. The
// end date one day after the start plays no part.
TEST(RepeatDates, YearlyRunsExactlyCountYearsWhateverTheEndDate) {
  RepeatRule r = yearly(1, 20, false, 4, "2024-06-01");
  r.end = D("2024-06-02");
  const QList<QDate> list = RepeatDates(r);
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(list.first(), D("2025-01-20"));
  EXPECT_EQ(list.last(), D("2028-01-20"));
}

// kMaxRepeatCount caps the expansion. Starting from January 2024, the hundredth month-end is 99
// months on, 30 April 2032.
TEST(RepeatDates, DailyAndMonthlyStopAtOneHundred) {
  EXPECT_EQ(RepeatDates(daily(1, "2024-01-01", "2030-01-01")).size(), kMaxRepeatCount);
  const QList<QDate> m = RepeatDates(monthly(1, true, 1, "2024-01-01", "2040-01-01"));
  ASSERT_EQ(m.size(), kMaxRepeatCount);
  EXPECT_EQ(m.last(), D("2032-04-30"));
}

// --- occurrences and reminder moments ----------------------------------------------------------

struct ReminderCase {
  const char* name;
  ReminderRule rule;
  const char* start;
  const char* end;  // "" for a task without an end
  const char* expected;
};

class ReminderMomentTest : public ::testing::TestWithParam<ReminderCase> {};

TEST_P(ReminderMomentTest, FollowsTheRule) {
  const ReminderCase& c = GetParam();
  // An empty end text stands for a task without an end, passed as a null QDateTime.
  const QDateTime end = *c.end ? DT(c.end) : QDateTime();
  EXPECT_EQ(ReminderMoment(c.rule, DT(c.start), end), DT(c.expected)) << c.name;
}

// The rule fields are mode, lead amount, lead unit and time of day, in that order. Two hours
// before 01:00 on 1 March lands on the leap day, 29 February.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReminderMomentTest,
    ::testing::Values(
        ReminderCase{"time of day on the start day", {kRemindAtTimeOnStartDay, 1, kLeadHours, QTime(8, 15)},
                     "2024-03-01 09:00", "2024-03-02 18:00", "2024-03-01 08:15"},
        ReminderCase{"time of day later than the start", {kRemindAtTimeOnStartDay, 1, kLeadHours, QTime(20, 0)},
                     "2024-03-01 09:00", "2024-03-01 10:00", "2024-03-01 20:00"},
        ReminderCase{"90 minutes before a 09:00 start", {kRemindBeforeStart, 90, kLeadMinutes, {}},
                     "2024-03-01 09:00", "2024-03-01 10:00", "2024-03-01 07:30"},
        ReminderCase{"2 hours before the start", {kRemindBeforeStart, 2, kLeadHours, {}}, "2024-03-01 01:00",
                     "2024-03-01 10:00", "2024-02-29 23:00"},
        ReminderCase{"1 day before the start", {kRemindBeforeStart, 1, kLeadDays, {}}, "2024-03-01 09:00",
                     "2024-03-01 10:00", "2024-02-29 09:00"},
        ReminderCase{"30 minutes before the end", {kRemindBeforeEnd, 30, kLeadMinutes, {}}, "2024-03-01 09:00",
                     "2024-03-03 18:00", "2024-03-03 17:30"},
        ReminderCase{"before the end without an end counts from the start", {kRemindBeforeEnd, 1, kLeadHours, {}},
                     "2024-03-01 09:00", "", "2024-03-01 08:00"}));

TEST(Occurrence, KeepsTheTasksSpanInWholeDaysAndItsEndTime) {
  const ReminderRule before{kRemindBeforeEnd, 1, kLeadHours, {}};
  // The occurrence moved to 03-10 keeps the original span of two whole days and the 18:00 end
  // time, giving 03-12 18:00. A one-hour before-end rule then reminds at 17:00.
  const Occurrence o =
      CompleteOccurrence(DT("2024-03-10 09:00"), DT("2024-03-01 09:00"), DT("2024-03-03 18:00"), before);
  EXPECT_EQ(o.start, DT("2024-03-10 09:00"));
  EXPECT_EQ(o.end, DT("2024-03-12 18:00"));
  EXPECT_EQ(o.remindAt, DT("2024-03-12 17:00"));

  // Without an end the occurrence ends when it starts, so the before-end reminder counts from the
  // start.
  const Occurrence single = CompleteOccurrence(DT("2024-03-10 09:00"), DT("2024-03-10 09:00"), QDateTime(), before);
  EXPECT_EQ(single.end, single.start);
  EXPECT_EQ(single.remindAt, DT("2024-03-10 08:00"));
}

TEST(Occurrence, ExpansionCarriesTheStartTimeOntoEveryRepeatDay) {
  RepeatRule r = weekly(1, "1000001", "2024-03-04", "2024-03-17");
  // Occurrences follow RepeatDates order: both Mondays, 03-04 and 03-11, come before the Sundays,
  // so index 2 is Sunday 03-10. The at-time mode gives the 17:00 reminder on each day.
  const QList<Occurrence> list =
      ExpandOccurrences(DT("2024-03-04 18:00"), DT("2024-03-04 20:00"), r, {kRemindAtTimeOnStartDay, 1, 1, QTime(17, 0)});
  ASSERT_EQ(list.size(), 4);
  EXPECT_EQ(list.at(1).start, DT("2024-03-11 18:00"));
  EXPECT_EQ(list.at(2).start, DT("2024-03-10 18:00"));
  EXPECT_EQ(list.at(2).end, DT("2024-03-10 20:00"));
  EXPECT_EQ(list.at(2).remindAt, DT("2024-03-10 17:00"));

  RepeatRule none;
  // A default RepeatRule yields only the given occurrence, with its own end; a null start yields
  // none.
  const QList<Occurrence> one = ExpandOccurrences(DT("2024-03-04 18:00"), DT("2024-03-05 20:00"), none, {});
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(one.first().end, DT("2024-03-05 20:00"));
  EXPECT_TRUE(ExpandOccurrences(QDateTime(), DT("2024-03-05 20:00"), none, {}).isEmpty());
}

TEST(Occurrence, AMomentAlreadyPastIsMarkedReminded) {
  const QDateTime at = DT("2024-03-01 08:00");
  // Only a moment strictly before now counts as reminded; an equal or later moment stays pending.
  EXPECT_TRUE(AlreadyReminded(at, at.addSecs(1)));
  EXPECT_FALSE(AlreadyReminded(at, at));
  EXPECT_FALSE(AlreadyReminded(at, at.addSecs(-60)));
}

// --- the day list ------------------------------------------------------------------------------

struct DayStrCase {
  RepeatRule rule;
  const char* text;
};

class DayStrTest : public ::testing::TestWithParam<DayStrCase> {};

TEST_P(DayStrTest, FormatsAndReadsBack) {
  const DayStrCase& c = GetParam();
  EXPECT_EQ(FormatDayStr(c.rule), QString::fromLatin1(c.text));
  // The day list carries only the rule's shape, so kind, dates and count are copied before
  // parsing.
  RepeatRule back;
  back.kind = c.rule.kind;
  back.start = c.rule.start;
  back.end = c.rule.end;
  back.count = c.rule.count;
  ParseDayStr(c.rule.kind, QString::fromLatin1(c.text), back);
  // A daily list holds just the interval, which is compared directly; other kinds are checked by
  // formatting the parsed rule again.
  if (c.rule.kind == kRepeatDaily) {
    EXPECT_EQ(back.interval, c.rule.interval);
  } else {
    EXPECT_EQ(FormatDayStr(back), QString::fromLatin1(c.text));
  }
}

// Daily is the interval alone. Weekly is the interval, then seven 0/1 flags with Monday first.
// Monthly is 1 for a fixed day or 0 for the last day, then the day and the month step. Yearly
// starts with the same 1/0 flag, then the zero-based month (January 0, December 11) and the day.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DayStrTest,
    ::testing::Values(DayStrCase{daily(3, "2024-01-01", "2024-01-01"), "3"},
                      DayStrCase{weekly(2, "1001000", "2024-01-01", "2024-01-01"), "2,1,0,0,1,0,0,0"},
                      DayStrCase{monthly(15, false, 2, "2024-01-01", "2024-01-01"), "1,15,2"},
                      DayStrCase{monthly(31, true, 1, "2024-01-01", "2024-01-01"), "0,31,1"},
                      DayStrCase{yearly(1, 20, false, 1, "2024-01-01"), "1,0,20"},
                      DayStrCase{yearly(12, 5, true, 1, "2024-01-01"), "0,11,5"},
                      DayStrCase{RepeatRule{}, ""}));

TEST(DayStr, ShortOrBrokenListsLeaveTheFormAlone) {
  RepeatRule r = monthly(7, false, 3, "2024-01-01", "2024-01-01");
  // A list with too few items changes nothing: the day stays 7 and the interval 3.
  ParseDayStr(kRepeatMonthly, QStringLiteral("1,9"), r);  // needs three items
  EXPECT_EQ(r.day, 7);
  EXPECT_EQ(r.interval, 3);
  ParseDayStr(kRepeatWeekly, QStringLiteral("1,1,0,0"), r);  // needs eight
  EXPECT_EQ(r.weekdays, (std::array<bool, 7>{}));
  // A daily text that is no number does not keep the interval of 3; it sets 1. The blanks around "
  // 4 " are ignored.
  ParseDayStr(kRepeatDaily, QStringLiteral(" abc "), r);
  EXPECT_EQ(r.interval, 1);
  ParseDayStr(kRepeatDaily, QStringLiteral(" 4 "), r);
  EXPECT_EQ(r.interval, 4);
}

// --- the repetition page's count and end date ----------------------------------------------------

struct ReconcileCase {
  const char* name;
  RepeatRule rule;
  const char* end;  // expected end
  int count;        // expected count
};

// Count mode: the end date is to be derived from n.
RepeatRule byCount(RepeatRule r, int n) {
  r.byEndDate = false;
  r.count = n;
  return r;
}
// End-date mode: the count is derived from the end, whatever count the rule holds.
RepeatRule byDate(RepeatRule r) {
  r.byEndDate = true;
  return r;
}

class ReconcileTest : public ::testing::TestWithParam<ReconcileCase> {};

// Only end and count are compared here; the normalising of other fields is checked separately.
TEST_P(ReconcileTest, KeepsCountAndEndDateInStep) {
  const ReconcileCase& c = GetParam();
  const RepeatRule r = ReconcileRepeatRange(c.rule);
  EXPECT_EQ(r.end, D(c.end)) << c.name;
  EXPECT_EQ(r.count, c.count) << c.name;
}

// The count is held between 1 and 100: 150 days from 01-01 stop at the hundredth day, 04-09
// (31+29+31 days, then 9). Unlike the expansion, a weekly count walks ticked days in time order:
// every 2 weeks Monday and Thursday from 03-06 gives 03-07, 03-11, 03-21, 03-25. In end-date mode
// the given end is kept: month-ends before 03-30 are 01-31 and 02-29, so the count is 2. A
// February day 30 gives 2024-02-29, then 2025-02-28.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReconcileTest,
    ::testing::Values(
        ReconcileCase{"daily by count", byCount(daily(2, "2024-03-01", "2024-01-01"), 5), "2024-03-09", 5},
        // Five rows are written for 1, 3, 5, 7, 9 March, so the count shows five.
        ReconcileCase{"daily by date", byDate(daily(2, "2024-03-01", "2024-03-10")), "2024-03-10", 5},
        ReconcileCase{"daily end before the start", byDate(daily(1, "2024-03-05", "2024-03-01")), "2024-03-05", 1},
        // A count of 0 would still write the first row: the count is at least one.
        ReconcileCase{"daily count 0 becomes 1", byCount(daily(1, "2024-03-05", "2024-03-09"), 0), "2024-03-05", 1},
        ReconcileCase{"yearly negative count becomes 1", byCount(yearly(3, 1, false, 0, "2024-03-01"), -4), "2024-03-01", 1},
        ReconcileCase{"daily count above 100", byCount(daily(1, "2024-01-01", "2024-01-01"), 150), "2024-04-09", 100},
        ReconcileCase{"daily long range by date", byDate(daily(1, "2024-01-01", "2025-06-01")), "2025-06-01", 100},
        ReconcileCase{"weekly without a weekday takes the start's", byCount(weekly(1, "0000000", "2024-03-06", ""), 3),
                      "2024-03-20", 3},
        ReconcileCase{"weekly by count walks the ticked days", byCount(weekly(2, "1001000", "2024-03-06", ""), 4),
                      "2024-03-25", 4},
        ReconcileCase{"weekly by date", byDate(weekly(2, "1001000", "2024-03-06", "2024-04-05")), "2024-04-05", 5},
        ReconcileCase{"monthly day 31 becomes the last day", byCount(monthly(31, false, 1, "2024-01-15", ""), 3),
                      "2024-03-31", 3},
        ReconcileCase{"monthly last day by date", byDate(monthly(1, true, 1, "2024-01-15", "2024-03-31")),
                      "2024-03-31", 3},
        ReconcileCase{"monthly last day by date, end short of the month's end",
                      byDate(monthly(1, true, 1, "2024-01-15", "2024-03-30")), "2024-03-30", 2},
        ReconcileCase{"monthly last day every 2 months", byCount(monthly(1, true, 2, "2024-01-15", ""), 3),
                      "2024-05-31", 3},
        ReconcileCase{"monthly day after the start's day", byCount(monthly(20, false, 1, "2024-01-10", ""), 3),
                      "2024-03-20", 3},
        ReconcileCase{"monthly day before the start's day", byCount(monthly(5, false, 1, "2024-01-10", ""), 3),
                      "2024-04-05", 3},
        ReconcileCase{"monthly day by date", byDate(monthly(20, false, 1, "2024-01-10", "2024-03-15")), "2024-03-15", 2},
        ReconcileCase{"monthly day below 1 becomes 1", byCount(monthly(0, false, 1, "2024-01-10", ""), 2),
                      "2024-03-01", 2},
        ReconcileCase{"yearly by count", byCount(yearly(3, 15, false, 0, "2024-01-01"), 3), "2026-03-15", 3},
        ReconcileCase{"yearly by date counts the dates through the end",
                      byDate([] {
                        RepeatRule r = yearly(3, 15, false, 10, "2024-01-01");
                        // The stored count of 10 is ignored in end-date mode. Only 2024-03-15 and
                        // 2025-03-15 fall on or before 2026-03-14, so the count becomes 2.
                        r.end = D("2026-03-14");
                        return r;
                      }()),
                      "2026-03-14", 2},
        ReconcileCase{"yearly day 30 becomes the last day", byCount(yearly(2, 30, false, 0, "2024-01-01"), 2),
                      "2025-02-28", 2}));

TEST(Reconcile, NormalisesTheRule) {
  // An interval of 0 becomes 1, and an empty weekday set takes the start's weekday.
  RepeatRule w = ReconcileRepeatRange(byCount(weekly(0, "0000000", "2024-03-06", ""), 1));
  EXPECT_EQ(w.interval, 1);
  EXPECT_EQ(w.weekdays, week("0010000"));  // 2024-03-06 is a Wednesday
  // A stored monthly day of 29 switches the rule to last-day mode, as day 31 did in the table.
  RepeatRule m = ReconcileRepeatRange(byCount(monthly(29, false, 1, "2024-01-10", ""), 1));
  EXPECT_TRUE(m.lastDayOfMonth);
  RepeatRule none = ReconcileRepeatRange(RepeatRule{});
  // A default rule with no repetition comes back unchanged.
  EXPECT_EQ(none, RepeatRule{});
}

// Whatever the page shows must be what the save writes: a count turned into an end date and back
// gives the same count, and the expansion writes that many rows.
TEST(Reconcile, CountAndEndDateRoundTripThroughTheExpansion) {
  // The shapes start on month ends, on 29 February and at the turn of a year, where month and week
  // steps meet short months.
  const QList<RepeatRule> shapes = {
      daily(1, "2024-01-31", ""),           daily(3, "2024-02-27", ""),
      weekly(1, "1010100", "2024-03-06", ""), weekly(3, "0100011", "2024-12-30", ""),
      weekly(2, "0000001", "2024-03-10", ""), monthly(1, true, 1, "2024-01-31", ""),
      monthly(1, true, 5, "2024-11-30", ""),  monthly(10, false, 1, "2024-01-10", ""),
      monthly(28, false, 2, "2024-01-29", ""), monthly(3, false, 3, "2024-05-02", ""),
      yearly(2, 1, true, 0, "2024-02-29"),   yearly(7, 14, false, 0, "2024-07-15"),
  };
  for (const RepeatRule& shape : shapes) {
    // For each n, the end derived from a count is fed back with the count cleared. End-date mode
    // must find n and the same end again, and the expansion must write exactly n dates.
    for (int n = 1; n <= 30; ++n) {
      const RepeatRule counted = ReconcileRepeatRange(byCount(shape, n));
      RepeatRule dated = counted;
      dated.byEndDate = true;
      dated.count = 0;
      dated = ReconcileRepeatRange(dated);
      const QString what = FormatDayStr(shape) + QStringLiteral(" from ") + shape.start.toString(Qt::ISODate) +
                           QStringLiteral(" n=") + QString::number(n);
      EXPECT_EQ(dated.count, n) << what.toStdString();
      EXPECT_EQ(dated.end, counted.end) << what.toStdString();
      EXPECT_EQ(RepeatDates(counted).size(), n) << what.toStdString();
    }
  }
}

TEST(RepeatNumbers, TextThatIsNoNumberTakesTheFallback) {
  // Blanks around a number are ignored; anything else, empty text included, returns the fallback.
  EXPECT_EQ(NumberOr(QStringLiteral(" 12 "), 1), 12);
  EXPECT_EQ(NumberOr(QStringLiteral("x"), 1), 1);
  EXPECT_EQ(NumberOr(QString(), 0), 0);
}
