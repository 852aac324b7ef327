// safe SUBCOMMAND NAME ...: the password safe from the command line. The login password of NAME
// comes from the first line of standard input; `add` reads the record's password from the second.

#include "cli/cli.h"
#include "cli/session_helpers.h"
#include "cli/subcommands.h"

#include "safe/safeservice.h"

namespace velora::cli {

namespace {

using namespace velora::safe;

// Passes "safe" as the command word to SubCommandUsage for every usage error in this file.
int subUsage(const char* usage, const QString& problem) { return SubCommandUsage("safe", usage, problem); }

const char kListUsage[] = "list NAME";
const char kAddUsage[] = "add NAME --category C --title T --user U [--url X]";
const char kShowUsage[] = "show NAME ID";

// The shared opening sequence: resolve the paths, apply the keys, then log in as name. A null
// result means rc already holds the exit code.
std::unique_ptr<Session> open(const Context& ctx, const QString& name, int& rc) {
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  return openAsLogin(paths, name, rc);
}

// Takes exactly one word, NAME.
int runList(const Context& ctx, const QStringList& args) {
  if (args.size() != 1) return subUsage(kListUsage, QStringLiteral("list needs NAME"));
  int rc = kExitOk;
  auto session = open(ctx, args[0], rc);
  if (!session) return rc;
  auto entries = SafeService(session->db()).list();
  if (!entries) {
    printErr(QStringLiteral("safe list: ") + entries.error());
    return kExitFailure;
  }
  // Prints id, category, title, user and url. The password is not among the printed fields.
  for (const SafeEntry& e : *entries)
    printOut(QString::number(e.id) + u'\t' + TabField(e.category) + u'\t' + TabField(e.title) + u'\t' +
             TabField(e.user) + u'\t' + TabField(e.url));
  return kExitOk;
}

int runShow(const Context& ctx, const QStringList& args) {
  if (args.size() != 2) return subUsage(kShowUsage, QStringLiteral("show needs NAME and ID"));
  bool isNumber = false;
  // toLongLong with its ok flag refuses "12a" and an empty ID before any login. A negative number
  // still parses.
  const qint64 id = args[1].toLongLong(&isNumber);
  if (!isNumber) return subUsage(kShowUsage, QStringLiteral("ID is not a number: ") + args[1]);
  int rc = kExitOk;
  auto session = open(ctx, args[0], rc);
  if (!session) return rc;
  // PrintResult gets the password lookup and the "safe show" prefix; its return value becomes the
  // exit code.
  return PrintResult(SafeService(session->db()).password(id), "safe show");
}

// Each option fills a field of rec. The have* flags record which required options appeared.
int runAdd(const Context& ctx, const QStringList& args) {
  QStringList rest;
  SafeRecord rec;
  bool haveCategory = false, haveTitle = false, haveUser = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // target is the field the next word fills, and seen is its flag. --url is optional, so it sets
    // no flag.
    QString* target = nullptr;
    bool* seen = nullptr;
    if (a == u"--category") target = &rec.category, seen = &haveCategory;
    else if (a == u"--title") target = &rec.title, seen = &haveTitle;
    else if (a == u"--user") target = &rec.user, seen = &haveUser;
    else if (a == u"--url") target = &rec.url;
    else if (a.startsWith(QStringLiteral("--"))) return subUsage(kAddUsage, QStringLiteral("unknown option ") + a);
    // A word that is not an option is a positional word; the only one expected is NAME.
    if (!target) {
      rest << a;
      continue;
    }
    // Takes the option's value. When an option is repeated, the last value wins.
    if (i + 1 >= args.size()) return subUsage(kAddUsage, a + QStringLiteral(" needs a value"));
    *target = args[++i];
    if (seen) *seen = true;
  }
  // Exactly one positional word, NAME, is allowed.
  if (rest.size() != 1) return subUsage(kAddUsage, QStringLiteral("add needs NAME"));
  // --category, --title and --user must all be present, though their values may be empty strings.
  if (!haveCategory || !haveTitle || !haveUser)
    return subUsage(kAddUsage, QStringLiteral("--category, --title and --user are required"));
  int rc = kExitOk;
  auto session = open(ctx, rest[0], rc);
  if (!session) return rc;
  QString password;
  // Read only after the login has taken the first standard-input line, so this is the second line.
  // With no second line the record's password is empty.
  if (!readStdinLine(password)) password.clear();
  // There is no second prompt, so the confirmation gets the same text as the password.
  rec.password = rec.confirmation = password;
  const SaveOutcome out = SafeService(session->db()).save(rec);
  if (!out.ok) {
    printErr(QStringLiteral("safe add: ") + out.message);
    return kExitFailure;
  }
  // On success only the new record's id is printed.
  printOut(QString::number(out.entry.id));
  return kExitOk;
}

}  // namespace

int runSafe(const Context& ctx) {
  return RunSubCommand(ctx, "safe",
                       {{"list", runList, kListUsage}, {"add", runAdd, kAddUsage}, {"show", runShow, kShowUsage}});
}

}  // namespace velora::cli
