#pragma once
// The lines `agenda` prints, shared by the commands that list a day's entries.

#include "schedule/schedule.h"

#include <QDate>
#include <QString>

namespace velora::cli {

// Tabs and line breaks inside a text would break the columns.
QString agendaField(QString text);
// "正月初一", "闰四月十五", "冬月廿九"; empty outside the lunar table.
QString lunarDateText(const QDate& d);
// The date, its lunar date and its solar term, tab-separated.
QString agendaDayLine(const QDate& day);
// Category, start, end and title, tab-separated.
QString agendaItemLine(const schedule::ScheduleItem& item);

}  // namespace velora::cli
