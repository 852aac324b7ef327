#pragma once
// Shared pieces of velora-cli: the parsed command line and UTF-8 output helpers.

#include <QString>
#include <QStringList>
#include <cstdio>

namespace velora::cli {

// Exit codes scripts rely on.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Context {
  QString home;       // --home DIR, empty when not given
  QStringList args;   // the words after the command name
};

void printOut(const QString& line);  // one line to stdout, UTF-8, with a trailing newline
void printErr(const QString& line);  // one line to stderr
int usageError(const QString& message);  // prints message and the usage hint, returns kExitUsage
// Reads one line of standard input without its line break; nullopt at end of input.
bool readStdinLine(QString& line);

// Commands; each returns the process exit code.
int runLunar(const Context& ctx);
int runSolar(const Context& ctx);
int runCipher(const Context& ctx);
int runPinyin(const Context& ctx);
int runUser(const Context& ctx);
int runBackup(const Context& ctx);
int runRestore(const Context& ctx);
int runCompact(const Context& ctx);
int runDb(const Context& ctx);
int runTask(const Context& ctx);
int runSchedule(const Context& ctx);
int runDemo(const Context& ctx);
int runAgenda(const Context& ctx);
int runRemind(const Context& ctx);
int runContactReminder(const Context& ctx);
int runContacts(const Context& ctx);
int runTasks(const Context& ctx);
int runDocs(const Context& ctx);
int runCapture(const Context& ctx);
int runQuote(const Context& ctx);
int runMemo(const Context& ctx);
int runToday(const Context& ctx);
int runSafe(const Context& ctx);
int runSearch(const Context& ctx);

}  // namespace velora::cli
