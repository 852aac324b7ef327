// velora-cli: a second front end on core alone, for scripts and tests.

#include "cli/cli.h"
#include "cli/session_helpers.h"

#include "common/apppaths.h"
#include "common/filesafety.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

namespace velora::cli {

namespace {

// Stored texts may hold control characters (rows written before they were refused, or by other
// programs): printed raw, an escape sequence would act on the terminal. They are shown as \xNN;
// tab and line break are the output's own separators.
QString escapeControls(const QString& line) {
  // Matches C0 controls other than tab and line feed, plus DEL and the C1 range. Carriage return
  // is matched as well, so it prints as \x0d.
  auto isControl = [](char16_t u) { return (u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7F && u <= 0x9F); };
  // Most lines hold no control characters and are returned unchanged, without building a copy.
  if (std::none_of(line.cbegin(), line.cend(), [&](QChar c) { return isControl(c.unicode()); })) return line;
  QString out;
  out.reserve(line.size() + 16);
  for (const QChar c : line) {
    if (isControl(c.unicode()))
      out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

}  // namespace

// Writes the UTF-8 bytes followed by one line feed. Embedded line feeds pass through, so one call
// can print several lines.
void printOut(const QString& line) {
  const QByteArray bytes = escapeControls(line).toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
  std::fputc('\n', stdout);
}

void printErr(const QString& line) {
  const QByteArray bytes = escapeControls(line).toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
  std::fputc('\n', stderr);
}

// Prints the message and a general usage hint, then returns the usage exit code that callers pass
// straight back.
int usageError(const QString& message) {
  printErr(QStringLiteral("velora-cli: ") + message);
  printErr(QStringLiteral("usage: velora-cli [--home DIR] COMMAND ...   (velora-cli help)"));
  return kExitUsage;
}

// Reads one line, drops a trailing carriage return and decodes the rest as UTF-8. At end of input
// it returns false and leaves line unchanged.
bool readStdinLine(QString& line) {
  std::string s;
  if (!std::getline(std::cin, s)) return false;
  if (!s.empty() && s.back() == '\r') s.pop_back();
  line = QString::fromUtf8(s.data(), qsizetype(s.size()));
  return true;
}

namespace {

// One row of the command table: the word typed, its handler and one help line.
struct Command {
  const char* name;
  int (*run)(const Context&);
  const char* usage;
};

// Some words appear more than once ("contacts", "docs", "capture") only to give the help more
// lines. Each of those rows names the same handler, and dispatch stops at the first match.
const Command kCommands[] = {
    {"lunar", runLunar, "lunar FROM [TO]            lunar dates, solar terms and labels (yyyy-MM-dd)"},
    {"solar", runSolar, "solar YEAR MONTH DAY       Gregorian date of a lunar date (1936-2030)"},
    {"cipher", runCipher, "cipher encrypt|decrypt KEY TEXT   the column cipher"},
    {"pinyin", runPinyin, "pinyin [TEXT...]           pinyin initials (stdin lines when no TEXT)"},
    {"user", runUser, "user list | add NAME | check NAME | passwd NAME   accounts (passwords on stdin)"},
    {"backup", runBackup, "backup NAME FILE [--force]   consistent copy of a user's database"},
    {"restore", runRestore, "restore FILE NAME [--force]  restore a backup as user NAME (its password on stdin)"},
    {"compact", runCompact, "compact NAME               compact a user's database"},
    {"db", runDb, "db info NAME               data version and row count of every table"},
    {"task", runTask, "task add NAME --subject TEXT [...] | list NAME   tasks as the task editor saves them"},
    {"schedule", runSchedule, "schedule NAME FROM TO      schedule rows starting FROM..TO (yyyy-MM-dd)"},
    {"agenda", runAgenda, "agenda NAME DATE           the day list of DATE as the schedule shows it"},
    {"remind", runRemind, "remind NAME --list [--at \"yyyy-MM-dd HH:mm\"]   reminders due at that minute (none marked)"},
    {"contact-reminder", runContactReminder,
     "contact-reminder NAME KEYID --time HH:mm [--text TEXT] --repeat RULE [--from yyyy-MM-dd] "
     "[--count N | --until yyyy-MM-dd] | NAME KEYID --off   a contact's reminder rule and its appointments"},
    {"contacts", runContacts,
     "contacts import NAME FILE [--encoding auto|gb18030|utf-8] [--skip-duplicates]   contacts from CSV (by caption) "
     "or vCard; prints imported N, skipped M"},
    {"contacts", runContacts,
     "contacts export NAME --format csv|csv-utf8|vcard|vcard3 OUT   OUT a file, a folder for vcard (one card per contact)"},
    {"contacts", runContacts,
     "contacts list NAME | find NAME PATTERN   contacts with group path, mobile, e-mail, birthday | pinyin-initial "
     "matches"},
    {"contacts", runContacts,
     "contacts add NAME --name TEXT [--group PATH] [--mobile X] [--email X] [--birthday yyyy-MM-dd | "
     "--lunar-birthday MM-dd] [--wedding yyyy-MM-dd]   prints the new keyid"},
    {"tasks", runTasks, "tasks export NAME --from yyyy-MM-dd --to yyyy-MM-dd OUT   the task CSV of a date range"},
    {"docs", runDocs, "docs list NAME   documents as id, parent id, kind, title, pictures"},
    {"docs", runDocs,
     "docs import NAME FILE [--parent ID] | export NAME ID OUTDIR   an HTML page with its local pictures, or a Word "
     "file (.doc, .docx, .rtf; through LibreOffice), as a new document (prints its id) | a document's page and "
     "pictures into OUTDIR"},
    {"memo", runMemo,
     "memo add NAME TEXT [--labels A,B] | list NAME   a new memo (prints its key) | memos as key, created, labels, "
     "first line"},
    {"safe", runSafe,
     "safe list NAME | add NAME --category C --title T --user U [--url X] | show NAME ID   password safe records as id, "
     "category, title, user, url (never the password) | a new record, the record's password on the second stdin line "
     "(prints its id) | one record's password alone"},
    {"capture", runCapture, "capture url TITLE URL      hand the running program a page to keep (it downloads it)"},
    {"capture", runCapture, "capture text TITLE URL TEXT   hand the running program a selected text (TEXT - : stdin)"},
    {"today", runToday,
     "today NAME [DATE]          the Success Today page of a day: date and lunar date, day list (as agenda), to-do "
     "list, five questions saved or not"},
    {"search", runSearch,
     "search NAME KEYWORD [--in 任务,人脉,日记资料,成功资讯,便签]   hits as type, key, caption in the search window's "
     "order (all types without --in)"},
    {"quote", runQuote, "quote NAME [--after KEY]   one saying of the success library, as the desk calendar picks it"},
    {"demo", runDemo,
     "demo NAME [--tasks N] [--contacts N] [--docs N] [--memos N] [--days N] [--seed S]   fill a user with generated "
     "tasks, contacts, documents, memos and five-questions pages of the N days before today "
     "(password on stdin)"},
};

// Commands that never touch the data root (they compute, or talk to the running program).
bool usesDataRoot(const QString& command) {
  // These five words skip the data-root preparation; every other command goes through it.
  for (const char* pure : {"lunar", "solar", "cipher", "pinyin", "capture"})
    if (command == QLatin1String(pure)) return false;
  return true;
}

// Before any data command: a config.ini that cannot be a settings file is refused, files that
// older releases left readable by others are tightened, and temporary files of killed runs go.
bool prepareDataRoot(const Context& ctx) {
  // The data root is resolved from --home, or from the default when --home is not given. Loading
  // the settings is what exposes an unusable config.ini.
  const AppPaths paths(AppPaths::resolveRoot(ctx.home));
  const Settings settings(paths);
  if (!settings.error().isEmpty()) {
    printErr(settings.error());
    return false;
  }
  // Permissions are tightened and leftover temp files are removed only after the settings have
  // loaded without error.
  TightenDataPermissions(paths);
  SweepStaleTempFiles(paths);
  return true;
}

void printHelp() {
  printOut(QStringLiteral("usage: velora-cli [--home DIR] COMMAND ..."));
  // Prints one line per table row, in table order, so repeated commands show all their forms.
  for (const Command& c : kCommands) printOut(QStringLiteral("  ") + QString::fromUtf8(c.usage));
}

}  // namespace
}  // namespace velora::cli

int main(int argc, char** argv) {
  using namespace velora::cli;
  // QCoreApplication is created first so that arguments() can be read; mid(1) drops the program
  // path.
  QCoreApplication app(argc, argv);
  QStringList words = QCoreApplication::arguments().mid(1);

  Context ctx;
  // Global options are read only before the command word. The first word without "--" is taken as
  // the command.
  while (!words.isEmpty() && words.first().startsWith(QStringLiteral("--"))) {
    const QString opt = words.takeFirst();
    if (opt == QStringLiteral("--home")) {
      // --home followed by an empty word is refused, as with the = form.
      if (words.isEmpty() || words.first().isEmpty()) return usageError(QStringLiteral("--home needs a folder"));
      ctx.home = words.takeFirst();
    } else if (opt.startsWith(QStringLiteral("--home="))) {
      ctx.home = opt.mid(7);
      // An empty value would silently fall back to the default data root.
      if (ctx.home.isEmpty()) return usageError(QStringLiteral("--home needs a folder"));
    } else if (opt == QStringLiteral("--help")) {
      printHelp();
      return kExitOk;
    } else {
      return usageError(QStringLiteral("unknown option ") + opt);
    }
  }
  // Only global options were given, with no command after them.
  if (words.isEmpty()) return usageError(QStringLiteral("no command given"));
  const QString name = words.takeFirst();
  if (name == QStringLiteral("help")) {
    printHelp();
    return kExitOk;
  }
  ctx.args = words;
  // The command word is matched against the table in order.
  for (const Command& c : kCommands)
    if (name == QLatin1String(c.name)) {
      // Data-root problems stop the run before the command executes, with a failure exit code.
      if (usesDataRoot(name) && !prepareDataRoot(ctx)) return kExitFailure;
      int rc = c.run(ctx);
      // Whatever the command made of it, a damaged database is no success (the message is out).
      if (damageFound() && rc == kExitOk) rc = kExitFailure;
      // Flushes standard output before returning so every printed line is out when the exit code
      // is seen.
      std::fflush(stdout);
      return rc;
    }
  // No table row matched the word.
  return usageError(QStringLiteral("unknown command ") + name);
}
