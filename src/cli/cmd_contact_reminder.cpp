// contact-reminder NAME KEYID ...: sets a contact's reminder rule as the "提醒设置" window and the
// contact editor would, and rebuilds its appointments. The login password of NAME comes from the
// first line of standard input.

#include "cli/cli.h"
#include "cli/repeat_option.h"
#include "cli/session_helpers.h"

#include "schedule/contactreminders.h"

#include <QHash>
#include <optional>

namespace velora::cli {

namespace {

using namespace velora::schedule;
using namespace velora::tasks;

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// The window's date pickers stop here.
const QDate kFirstDate(1900, 1, 1);
// Also the limit the computed end of a repetition is checked against once the rule is built.
const QDate kLastDate(2099, 12, 31);

QString usageText() {
  return QStringLiteral("contact-reminder NAME KEYID --time HH:mm [--text TEXT] --repeat ") +
         QString::fromLatin1(kRepeatSyntax) +
         QStringLiteral(" [--from yyyy-MM-dd] [--count N | --until yyyy-MM-dd]\n"
                        "       contact-reminder NAME KEYID --off");
}

// Puts the problem first, then the full usage text, and returns kExitUsage through usageError.
int usage(const QString& problem) {
  return usageError(QStringLiteral("contact-reminder: ") + problem + QStringLiteral("\nusage: velora-cli [--home DIR] ") +
                    usageText());
}

// Rejects text that does not parse as yyyy-MM-dd and dates outside 1900-01-01..2099-12-31;
// 2100-01-01 gives nullopt.
std::optional<QDate> parseDate(const QString& text) {
  const QDate d = QDate::fromString(text, kDateFormat);
  if (!d.isValid() || d < kFirstDate || d > kLastDate) return std::nullopt;
  return d;
}

}  // namespace

int runContactReminder(const Context& ctx) {
  QStringList args = ctx.args;
  // NAME and KEYID must not start with "--", so an option is never taken for either of them.
  if (args.size() < 2 || args[0].startsWith(QStringLiteral("--")) || args[1].startsWith(QStringLiteral("--")))
    return usage(QStringLiteral("needs NAME and KEYID"));
  const QString name = args.takeFirst();
  bool keyOk = false;
  const qint64 key = args.takeFirst().toLongLong(&keyOk);
  // Text that does not parse, "0" and negative numbers are all refused.
  if (!keyOk || key < 1) return usage(QStringLiteral("KEYID is a contact's key (a positive number)"));

  // Each of these options takes the next word as its value; --off is the only flag without one.
  static const QStringList valued = {QStringLiteral("--time"), QStringLiteral("--text"), QStringLiteral("--repeat"),
                                     QStringLiteral("--from"), QStringLiteral("--count"), QStringLiteral("--until")};
  bool off = false;
  QHash<QString, QString> opt;
  while (!args.isEmpty()) {
    const QString option = args.takeFirst();
    if (option == u"--off") {
      off = true;
      continue;
    }
    if (!valued.contains(option)) return usage(QStringLiteral("unknown option ") + option);
    if (args.isEmpty()) return usage(option + QStringLiteral(" needs a value"));
    // Giving the same valued option twice is a usage error instead of letting the later value win.
    if (opt.contains(option)) return usage(option + QStringLiteral(" given twice"));
    opt.insert(option, args.takeFirst());
  }

  QTime time;
  RepeatRule parsed;
  std::optional<QDate> from;
  std::optional<int> count;
  std::optional<QDate> until;
  if (off) {
    // --off stands alone: any valued option next to it is refused.
    if (!opt.isEmpty()) return usage(QStringLiteral("--off takes no other option"));
  } else {
    if (!opt.contains(QStringLiteral("--time"))) return usage(QStringLiteral("--time HH:mm is required (or --off)"));
    time = QTime::fromString(opt.value(QStringLiteral("--time")), QStringLiteral("HH:mm"));
    if (!time.isValid()) return usage(QStringLiteral("--time takes HH:mm, such as 09:30"));
    // A blank --text is refused; leaving --text out keeps the text of the loaded rule.
    if (opt.contains(QStringLiteral("--text")) && opt.value(QStringLiteral("--text")).trimmed().isEmpty())
      return usage(QStringLiteral("--text must not be blank (leave it out for \"请联系:\" and the contact's name)"));
    if (!opt.contains(QStringLiteral("--repeat"))) return usage(QStringLiteral("--repeat is required (or --off)"));
    // This parse only validates the option; the result is parsed again into the loaded rule
    // further down.
    if (!ParseRepeatOption(opt.value(QStringLiteral("--repeat")), parsed))
      return usage(QStringLiteral("--repeat: unknown rule ") + opt.value(QStringLiteral("--repeat")) +
                   QStringLiteral(" (") + QString::fromLatin1(kRepeatSyntax) + u')');
    // --count and --until each set how the repetition ends, so they cannot be given together.
    if (opt.contains(QStringLiteral("--count")) && opt.contains(QStringLiteral("--until")))
      return usage(QStringLiteral("give either --count or --until, not both"));
    if (opt.contains(QStringLiteral("--from"))) {
      from = parseDate(opt.value(QStringLiteral("--from")));
      if (!from) return usage(QStringLiteral("--from takes yyyy-MM-dd between 1900-01-01 and 2099-12-31"));
    }
    if (opt.contains(QStringLiteral("--count"))) {
      bool ok = false;
      const int n = opt.value(QStringLiteral("--count")).toInt(&ok);
      // The count must lie between 1 and kMaxRepeatCount.
      if (!ok || n < 1 || n > kMaxRepeatCount) return usage(QStringLiteral("--count takes 1..100"));
      count = n;
    }
    if (opt.contains(QStringLiteral("--until"))) {
      until = parseDate(opt.value(QStringLiteral("--until")));
      if (!until) return usage(QStringLiteral("--until takes yyyy-MM-dd between 1900-01-01 and 2099-12-31"));
    }
  }

  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, name, rc);
  if (!session) return rc;
  db::Database& db = session->db();

  auto source = ReadContactReminder(db, key);
  if (!source) {
    printErr(source.error());
    return kExitFailure;
  }
  const QDateTime now = QDateTime::currentDateTime();
  // The window opened on this contact, then edited as the options say.
  ContactReminderRule rule = LoadReminderRule(source->stored, source->name, now);
  // Turning the rule off changes only the enabled flag and keeps the rest of the loaded rule.
  if (off) {
    rule.enabled = false;
  } else {
    rule.enabled = true;
    rule.timeOfDay = time;
    if (opt.contains(QStringLiteral("--text"))) rule.text = opt.value(QStringLiteral("--text"));
    // This cannot fail, since the same text passed ParseRepeatOption above.
    ParseRepeatOption(opt.value(QStringLiteral("--repeat")), rule.repeat);
    if (from) rule.repeat.start = *from;
    // --count and --until switch byEndDate, so the last one applied decides how the repetition
    // ends.
    if (count) {
      rule.repeat.byEndDate = false;
      rule.repeat.count = *count;
    }
    if (until) {
      rule.repeat.byEndDate = true;
      rule.repeat.end = *until;
    }
    // Whatever end ReconcileRepeatRange settles on is checked, so a count that carries the
    // repetition past 2099-12-31 is refused.
    rule.repeat = ReconcileRepeatRange(rule.repeat);
    if (rule.repeat.end > kLastDate) return usage(QStringLiteral("the repetition would run past 2099-12-31"));
  }

  // The rule is stored and its appointments rebuilt in one call, with the same now that was used
  // to load it.
  auto made = SetContactReminder(db, key, rule, now);
  if (!made) {
    printErr(made.error());
    return kExitFailure;
  }
  // The value returned by SetContactReminder is printed on its own line.
  printOut(QString::number(*made));
  return kExitOk;
}

}  // namespace velora::cli
