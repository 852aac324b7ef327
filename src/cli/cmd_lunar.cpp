// velora-cli lunar / solar: the lunar calendar from the command line.

#include "calendar/lunar.h"
#include "cli/cli.h"

#include <QByteArray>
#include <QDate>
#include <QRegularExpression>
#include <cstdio>

namespace velora::cli {

namespace {

// Strictly yyyy-MM-dd with a real calendar date.
bool parseDate(const QString& text, QDate& date) {
  static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  if (!shape.match(text).hasMatch()) return false;
  date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  return date.isValid();
}

bool parseInt(const QString& text, int& value) {
  bool ok = false;
  value = text.toInt(&ok);
  return ok;
}

void appendNumber(QByteArray& out, int value) {
  char buf[16];
  const int len = std::snprintf(buf, sizeof buf, "%d", value);
  out.append(buf, len);
}

void appendDate(QByteArray& out, int y, int m, int d) {
  char buf[16];
  const int len = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  out.append(buf, len);
}

void flush(QByteArray& out) {
  std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
  out.clear();
}

}  // namespace

// One line per day: date, lunar date code, solar term (0-24), label kind, label text; tab-separated.
int runLunar(const Context& ctx) {
  if (ctx.args.size() < 1 || ctx.args.size() > 2)
    return usageError(QStringLiteral("lunar needs FROM [TO] (yyyy-MM-dd)"));
  QDate from, to;
  if (!parseDate(ctx.args[0], from))
    return usageError(QStringLiteral("lunar: not a date (yyyy-MM-dd): ") + ctx.args[0]);
  to = from;
  if (ctx.args.size() == 2 && !parseDate(ctx.args[1], to))
    return usageError(QStringLiteral("lunar: not a date (yyyy-MM-dd): ") + ctx.args[1]);
  if (to < from) return usageError(QStringLiteral("lunar: TO lies before FROM"));

  // Lines are gathered and written in large blocks: a century of days takes a few writes.
  constexpr qsizetype kBlock = 1 << 16;
  QByteArray out;
  out.reserve(kBlock + 256);
  for (qint64 jd = from.toJulianDay(), last = to.toJulianDay(); jd <= last; ++jd) {
    const QDate date = QDate::fromJulianDay(jd);
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    const LunarDayLabel label = GetLunarDayLabel(date);
    appendDate(out, y, m, d);
    out.append('\t');
    appendNumber(out, GetLunarDateCode(date));
    out.append('\t');
    appendNumber(out, GetSolarTerm(date));
    out.append('\t');
    appendNumber(out, label.kind);
    out.append('\t');
    out.append(label.text.toUtf8());
    out.append('\n');
    if (out.size() >= kBlock) flush(out);
  }
  flush(out);
  return kExitOk;
}

// The Gregorian date of an ordinary lunar month's day, or "none".
int runSolar(const Context& ctx) {
  if (ctx.args.size() != 3) return usageError(QStringLiteral("solar needs YEAR MONTH DAY"));
  int year = 0, month = 0, day = 0;
  if (!parseInt(ctx.args[0], year) || !parseInt(ctx.args[1], month) || !parseInt(ctx.args[2], day))
    return usageError(QStringLiteral("solar: YEAR, MONTH and DAY must be whole numbers"));
  const std::optional<QDate> date = LunarToSolarDate(year, month, day);
  printOut(date ? date->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("none"));
  return kExitOk;
}

}  // namespace velora::cli
