/*
 * Builds the tab-separated lines the agenda commands print: a day header with lunar date and solar
 * term, and one line per schedule item whose title has its tabs and line breaks turned into
 * spaces.
 */
#include "cli/agenda_format.h"

#include "calendar/lunar.h"

#include <cstdlib>

namespace velora::cli {

namespace {
const QString kMinuteFormat = QStringLiteral("yyyy-MM-dd HH:mm");
}

QString agendaField(QString text) {
  for (QChar& c : text)
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  return text;
}

QString lunarDateText(const QDate& d) {
  const int code = GetLunarDateCode(d);
  if (code == 0) return {};
  // A negative code marks a leap month, and the absolute value packs the month times 100 plus the
  // day: -415 gives 闰, month 4, day 15.
  const int month = std::abs(code) / 100;
  return (code < 0 ? QStringLiteral("闰") : QString()) + LunarMonthNameOf(month) + LunarDayNameOf(std::abs(code) % 100);
}

QString agendaDayLine(const QDate& day) {
  return day.toString(QStringLiteral("yyyy-MM-dd")) + u'\t' + lunarDateText(day) + u'\t' +
         SolarTermName(GetSolarTerm(day));
}

QString agendaItemLine(const schedule::ScheduleItem& item) {
  return item.category() + u'\t' + item.start.toString(kMinuteFormat) + u'\t' + item.end.toString(kMinuteFormat) +
         u'\t' + agendaField(item.title);
}

}  // namespace velora::cli
