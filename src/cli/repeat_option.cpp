/*
 * Reads a --repeat text by splitting it on colons. The first field picks the rule kind, and the
 * number of fields must match that kind. Each number is range-checked through parseInt before it
 * is stored in the rule. Fields that a kind does not use are left as they were.
 */
#include "cli/repeat_option.h"

#include <QRegularExpression>
#include <QStringList>
#include <optional>

namespace velora::cli {

using namespace velora::tasks;

namespace {

// Returns nullopt for text that is not a number or lies outside low..high inclusive; with 1..12,
// "0" and "13" fail while "12" passes.
std::optional<int> parseInt(const QString& text, int low, int high) {
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok || n < low || n > high) return std::nullopt;
  return n;
}

}  // namespace

bool ParseRepeatOption(const QString& text, RepeatRule& rule) {
  const QStringList p = text.split(u':');
  const QString kind = p.value(0);
  // Exactly two fields: "daily:3" sets interval 3, while "daily:3:x" falls through to false.
  if (kind == u"daily" && p.size() == 2) {
    auto n = parseInt(p[1], 1, 9999);
    if (!n) return false;
    rule.kind = kRepeatDaily;
    rule.interval = *n;
    return true;
  }
  if (kind == u"weekly" && p.size() == 3) {
    auto n = parseInt(p[1], 1, 9999);
    // Exactly seven 0/1 characters, so the loop below reads only indexes 0 to 6.
    static const QRegularExpression flags(QStringLiteral("^[01]{7}$"));
    if (!n || !flags.match(p[2]).hasMatch()) return false;
    rule.kind = kRepeatWeekly;
    rule.interval = *n;
    // "1011000" sets weekdays 0, 2 and 3 and clears the other four.
    for (int i = 0; i < 7; ++i) rule.weekdays[size_t(i)] = p[2].at(i) == u'1';
    return true;
  }
  if (kind == u"monthly" && p.size() == 3) {
    // The day comes second and the interval third: "monthly:15:2" means day 15 every 2 months. The
    // interval is stored before the day is checked.
    auto m = parseInt(p[2], 1, 9999);
    if (!m) return false;
    rule.kind = kRepeatMonthly;
    rule.interval = *m;
    // "last" leaves rule.day untouched.
    if (p[1] == u"last") {
      rule.lastDayOfMonth = true;
      return true;
    }
    auto d = parseInt(p[1], 1, 31);
    if (!d) return false;
    rule.lastDayOfMonth = false;
    rule.day = *d;
    return true;
  }
  // A yearly rule sets no interval; only the month and the day.
  if (kind == u"yearly" && p.size() == 3) {
    auto month = parseInt(p[1], 1, 12);
    if (!month) return false;
    rule.kind = kRepeatYearly;
    rule.month = *month;
    if (p[2] == u"last") {
      rule.lastDayOfMonth = true;
      return true;
    }
    auto d = parseInt(p[2], 1, 31);
    if (!d) return false;
    rule.lastDayOfMonth = false;
    rule.day = *d;
    return true;
  }
  // An unknown kind, or a known kind with the wrong field count.
  return false;
}

}  // namespace velora::cli
