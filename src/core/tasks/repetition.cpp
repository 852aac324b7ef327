/*
 * Turns the stored repetition fields of a task into concrete repeat days, schedule occurrences and
 * reminder moments, and keeps the repetition page's count and end date consistent. The private
 * walker forEachDayInOrder yields every repeat day from the rule's start in date order until its
 * visitor says stop. RepeatDates and ReconcileRepeatRange bound that walk by end date or by count.
 * ExpandOccurrences turns each day into an Occurrence through CompleteOccurrence, which applies
 * ReminderMoment. FormatDayStr and ParseDayStr convert between a RepeatRule and its
 * comma-separated `daystr` text.
 */
#include "tasks/repetition.h"

#include <QStringList>
#include <algorithm>
#include <functional>

namespace velora::tasks {

namespace {

// Produces the "1"/"0" items of a day list.
QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Keeps every loop step at least one, so an interval of 0 or -3 still advances as 1 instead of
// looping on one date or walking backwards.
int positive(int value) { return value < 1 ? 1 : value; }

// Day `day` of the month, or that month's last day when the month is shorter (only stored data
// can ask for it: the page offers days up to 28 and the last-day option).
QDate dayInMonth(int year, int month, int day) {
  // An invalid year or month gives an invalid date. Otherwise the day is clamped into the month,
  // so day 31 of February 2023 becomes 28 February.
  const QDate first(year, month, 1);
  if (!first.isValid()) return {};
  return QDate(year, month, std::clamp(day, 1, first.daysInMonth()));
}

QDate lastDayOf(const QDate& anyDayOfMonth) {
  // The real last day of the month, so leap Februaries give the 29th. The monthly last-day option
  // uses this.
  return QDate(anyDayOfMonth.year(), anyDayOfMonth.month(), anyDayOfMonth.daysInMonth());
}

// The yearly "月最后一天" takes a fixed day per month: February always the 28th.
int fixedLastDay(int month) {
  // Unlike lastDayOf, this ignores leap years: a yearly last-day rule for February gives the 28th
  // even in 2024.
  switch (month) {
    case 2:
      return 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

// A day below 1 falls back to the day of the rule's start date.
int monthlyDay(const RepeatRule& rule) { return rule.day < 1 ? rule.start.day() : rule.day; }

QDate yearlyDate(const RepeatRule& rule, int year) {
  // Out-of-range months are clamped, so month 0 reads as January and month 13 as December.
  const int month = std::clamp(rule.month, 1, 12);
  // With the last-day option the rule's day is not used at all.
  if (rule.lastDayOfMonth) return QDate(year, month, fixedLastDay(month));
  return dayInMonth(year, month, rule.day < 1 ? rule.start.day() : rule.day);
}

// Every repeat day in date order from the rule's start, without end; `visit` returns false to stop.
// Weekly days come merged across the weekdays, so the n-th emitted day is the n-th occurrence.
void forEachDayInOrder(const RepeatRule& rule, const std::function<bool(const QDate&)>& visit) {
  const QDate start = rule.start;
  // A rule without a valid start visits nothing.
  if (!start.isValid()) return;
  switch (rule.kind) {
    case kRepeatDaily: {
      const int step = positive(rule.interval);
      // Stops when visit returns false or when stepping leaves QDate's range.
      for (QDate d = start; d.isValid(); d = d.addDays(step))
        if (!visit(d)) return;
      return;
    }
    case kRepeatWeekly: {
      // Without this check no window would ever visit a day, and the loop would scan until the
      // date range runs out.
      if (std::none_of(rule.weekdays.begin(), rule.weekdays.end(), [](bool b) { return b; })) return;
      // Each weekday's run starts at its first day on or after the start and steps by whole
      // multiples of the interval in weeks, so only every interval-th seven-day window from the
      // start holds occurrences.
      const qint64 step = 7 * qint64(positive(rule.interval));
      // Example: interval 2 with a Wednesday start. Window 0 covers that Wednesday through the
      // next Tuesday, and window 14 covers the same seven weekdays two weeks later. The window in
      // between is skipped.
      for (qint64 window = 0;; window += step) {
        for (int r = 0; r < 7; ++r) {
          const QDate d = start.addDays(window + r);
          if (!d.isValid()) return;
          // dayOfWeek is 1 for Monday, so index 0 is Monday, matching the weekdays array.
          if (rule.weekdays[size_t(d.dayOfWeek() - 1)] && !visit(d)) return;
        }
      }
    }
    case kRepeatMonthly: {
      const int step = positive(rule.interval);
      // The walk steps from the 1st of each month, so addMonths never clamps a day and shifts
      // later months.
      QDate month(start.year(), start.month(), 1);
      if (rule.lastDayOfMonth) {
        // The last day of the start's month is never before the start, so no month needs skipping
        // here.
        for (; month.isValid(); month = month.addMonths(step))
          if (!visit(lastDayOf(month))) return;
        return;
      }
      const int day = monthlyDay(rule);
      // When this month's day falls before the start, the walk begins one month later, not one
      // interval later. Example: start 20 January with day 15 gives 15 February first.
      if (dayInMonth(month.year(), month.month(), day) < start) month = month.addMonths(1);
      for (; month.isValid(); month = month.addMonths(step))
        if (!visit(dayInMonth(month.year(), month.month(), day))) return;
      return;
    }
    case kRepeatYearly: {
      int year = start.year();
      // The same skip as the monthly case: when this year's date is before the start, the first
      // occurrence is next year.
      if (yearlyDate(rule, year) < start) ++year;
      // The year advances on every pass, and the walk ends once yearlyDate gives an invalid date.
      for (QDate d = yearlyDate(rule, year); d.isValid(); d = yearlyDate(rule, ++year))
        if (!visit(d)) return;
      return;
    }
    default:
      return;
  }
}

}  // namespace

// Surrounding spaces are ignored, so " 12 " gives 12. Empty text or "abc" gives `fallback`.
int NumberOr(const QString& text, int fallback) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : fallback;
}

// Examples: weekly every week on Monday and Friday gives "1,1,0,0,0,1,0,0". Monthly on the 15th
// every 2 months gives "1,15,2". Yearly on 5 March gives "1,2,5".
QString FormatDayStr(const RepeatRule& rule) {
  switch (rule.kind) {
    case kRepeatDaily:
      return QString::number(rule.interval);
    case kRepeatWeekly: {
      QString s = QString::number(rule.interval);
      for (bool on : rule.weekdays) s += u',' + flag(on);
      return s;
    }
    case kRepeatMonthly:
      // The first item is inverted: "1" means a fixed day and "0" means the last day of the month.
      return flag(!rule.lastDayOfMonth) + u',' + QString::number(rule.day) + u',' + QString::number(rule.interval);
    case kRepeatYearly:
      return flag(!rule.lastDayOfMonth) + u',' + QString::number(rule.month - 1) + u',' + QString::number(rule.day);
    default:
      return {};
  }
}

void ParseDayStr(int kind, const QString& dayStr, RepeatRule& rule, std::optional<int> dayIfNotNumber) {
  const QStringList items = dayStr.split(u',');
  // items.value returns empty text for a missing index, so a missing item takes its fallback.
  auto number = [&](int i, int fallback) { return NumberOr(items.value(i), fallback); };
  switch (kind) {
    case kRepeatDaily:
      // The whole text is the interval, so "3" means every 3 days, and text that is no number
      // means every day.
      rule.interval = NumberOr(dayStr, 1);
      break;
    case kRepeatWeekly:
      // The interval plus seven flags needs at least eight items. A shorter list leaves interval
      // and weekdays untouched.
      if (items.size() > 7) {
        rule.interval = number(0, 1);
        // Only "1" ticks a weekday; any other item clears it.
        for (int i = 0; i < 7; ++i) rule.weekdays[size_t(i)] = items.at(i + 1).trimmed() == u"1";
      }
      break;
    case kRepeatMonthly:
      if (items.size() > 2) {
        // Any first item other than "1" selects the last day of the month.
        rule.lastDayOfMonth = items.at(0).trimmed() != u"1";
        rule.day = number(1, dayIfNotNumber.value_or(rule.day));
        rule.interval = number(2, 1);
      }
      break;
    case kRepeatYearly:
      if (items.size() > 2) {
        rule.lastDayOfMonth = items.at(0).trimmed() != u"1";
        // The month is stored 0-based. The fallback is the current month minus one, so the +1
        // restores it when the item is no number. "1,11,25" gives December 25.
        rule.month = std::clamp(number(1, rule.month - 1) + 1, 1, 12);
        rule.day = number(2, dayIfNotNumber.value_or(rule.day));
      }
      break;
    default:
      break;
  }
}

QDateTime ReminderMoment(const ReminderRule& reminder, const QDateTime& start, const QDateTime& end) {
  // Minutes and hours are widened to 64 bits before multiplying. Kinds other than minutes and
  // hours count as days.
  auto before = [&](const QDateTime& t) {
    switch (reminder.unit) {
      case kLeadMinutes:
        return t.addSecs(-qint64(reminder.amount) * 60);
      case kLeadHours:
        return t.addSecs(-qint64(reminder.amount) * 3600);
      default:
        return t.addDays(-reminder.amount);
    }
  };
  // Rule 0 and any unknown rule give the time of day on the start's date, at midnight when that
  // time is invalid.
  switch (reminder.rule) {
    case kRemindBeforeStart:
      // Example: 2 hours before a 09:00 start gives 07:00 of the same day.
      return before(start);
    case kRemindBeforeEnd:
      return before(end.isValid() ? end : start);
    default:
      return QDateTime(start.date(), reminder.timeOfDay.isValid() ? reminder.timeOfDay : QTime(0, 0));
  }
}

Occurrence CompleteOccurrence(const QDateTime& start, const QDateTime& taskStart, const QDateTime& taskEnd,
                              const ReminderRule& reminder) {
  Occurrence o;
  o.start = start;
  // Example: a task running Monday 09:00 to Wednesday 17:00 spans 2 days, so an occurrence
  // starting Friday 09:00 ends Sunday 17:00.
  if (taskEnd.isValid() && taskStart.isValid())
    o.end = QDateTime(start.date().addDays(taskStart.date().daysTo(taskEnd.date())), taskEnd.time());
  else
    o.end = start;
  // Without a task end the reminder gets an invalid end, so a before-end rule counts back from the
  // occurrence's start.
  o.remindAt = ReminderMoment(reminder, o.start, taskEnd.isValid() ? o.end : QDateTime());
  return o;
}

QList<QDate> RepeatDates(const RepeatRule& rule) {
  QList<QDate> days;
  if (!rule.start.isValid()) return days;
  switch (rule.kind) {
    case kRepeatDaily:
    case kRepeatMonthly:
      // Daily and monthly are bounded by the end date and capped at kMaxRepeatCount days; without
      // a valid end they give none.
      if (!rule.end.isValid()) return days;
      forEachDayInOrder(rule, [&](const QDate& d) {
        if (d > rule.end || days.size() >= kMaxRepeatCount) return false;
        days << d;
        return true;
      });
      break;
    case kRepeatWeekly: {
      if (!rule.end.isValid()) return days;
      const qint64 step = 7 * qint64(positive(rule.interval));
      // Weekdays are walked one at a time, so the list is grouped by weekday rather than dated in
      // order. Example: Monday and Wednesday over three weeks gives the three Mondays, then the
      // three Wednesdays.
      for (int w = 1; w <= 7; ++w) {
        if (!rule.weekdays[size_t(w - 1)]) continue;
        QDate d = rule.start;
        while (d.dayOfWeek() != w) d = d.addDays(1);
        for (; d.isValid() && d <= rule.end; d = d.addDays(step)) days << d;
      }
      break;
    }
    case kRepeatYearly: {
      // Yearly is bounded by the count rather than the end date, and the count is capped at
      // kMaxRepeatCount.
      const int count = std::min(rule.count, kMaxRepeatCount);
      if (count <= 0) return days;
      forEachDayInOrder(rule, [&](const QDate& d) {
        days << d;
        // The walk stops once `count` dates are collected.
        return days.size() < count;
      });
      break;
    }
    default:
      break;
  }
  return days;
}

QList<Occurrence> ExpandOccurrences(const QDateTime& taskStart, const QDateTime& taskEnd, const RepeatRule& rule,
                                    const ReminderRule& reminder) {
  QList<Occurrence> out;
  if (!taskStart.isValid()) return out;
  // kRepeatNone and any kind outside daily through yearly give exactly one occurrence at the
  // task's own start.
  if (rule.kind < kRepeatDaily || rule.kind > kRepeatYearly) {
    out << CompleteOccurrence(taskStart, taskStart, taskEnd, reminder);
    return out;
  }
  const QList<QDate> days = RepeatDates(rule);
  out.reserve(days.size());
  // Each repeat day keeps the task's start time of day.
  for (const QDate& d : days) out << CompleteOccurrence(QDateTime(d, taskStart.time()), taskStart, taskEnd, reminder);
  return out;
}

RepeatRule ReconcileRepeatRange(RepeatRule rule) {
  rule.interval = positive(rule.interval);
  // A count of 0 would still save the first row, so the least is one.
  rule.count = std::clamp(rule.count, 1, kMaxRepeatCount);
  // Without a valid start only the interval and count are normalised.
  if (!rule.start.isValid()) return rule;
  switch (rule.kind) {
    case kRepeatDaily:
      break;
    case kRepeatWeekly:
      if (std::none_of(rule.weekdays.begin(), rule.weekdays.end(), [](bool b) { return b; }))
        rule.weekdays[size_t(rule.start.dayOfWeek() - 1)] = true;
      break;
    case kRepeatMonthly:
    case kRepeatYearly:
      // A day above 28 only sets the last-day option; the stored day number is kept as it is.
      if (rule.day > 28) rule.lastDayOfMonth = true;
      if (rule.day < 1) rule.day = 1;
      if (rule.kind == kRepeatYearly) rule.month = std::clamp(rule.month, 1, 12);
      break;
    default:
      // Unknown kinds skip the end and count adjustments entirely.
      return rule;
  }
  if (!rule.end.isValid() || rule.end < rule.start) rule.end = rule.start;

  if (!rule.byEndDate) {
    // The end becomes the day of the count-th occurrence.
    QDate last = rule.start;
    int n = 0;
    // Count mode: the walk stops after the count-th day, which becomes the end. Example: daily
    // every 3 days from 1 January with count 4 visits 1, 4, 7 and 10 January, so the end is 10
    // January.
    forEachDayInOrder(rule, [&](const QDate& d) {
      last = d;
      return ++n < rule.count;
    });
    rule.end = last < rule.start ? rule.start : last;
  } else {
    int n = 0;
    // End-date mode counts the days up to the end in date order, at most kMaxRepeatCount. Example:
    // every 2 days from 1 to 10 January gives 1, 3, 5, 7 and 9, so the count is 5.
    forEachDayInOrder(rule, [&](const QDate& d) {
      if (d > rule.end || n >= kMaxRepeatCount) return false;
      ++n;
      return true;
    });
    rule.count = n;
  }
  return rule;
}

}  // namespace velora::tasks
