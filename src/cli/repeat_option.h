#pragma once
// The --repeat option shared by the commands that set a repetition (task add, contact-reminder):
//   daily:N | weekly:N:FFFFFFF | monthly:D:M | monthly:last:M | yearly:MONTH:D | yearly:MONTH:last
// (weekday flags Monday first, MONTH 1-12).

#include "tasks/repetition.h"

#include <QString>

namespace velora::cli {

inline constexpr char kRepeatSyntax[] =
    "daily:N|weekly:N:FFFFFFF|monthly:D:M|monthly:last:M|yearly:MONTH:D|yearly:MONTH:last";

// Sets the kind and the details of `rule` the text names; false, leaving `rule` as it may be
// partly changed, when the text is no rule.
bool ParseRepeatOption(const QString& text, tasks::RepeatRule& rule);

}  // namespace velora::cli
