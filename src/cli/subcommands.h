#pragma once
// Commands made of sub-commands ("docs list", "safe show", "memo add" …) and the tab-separated
// lines they print.

#include "cli/cli.h"
#include "common/result.h"

#include <QString>
#include <QStringList>

#include <initializer_list>

namespace velora::cli {

struct SubCommand {
  const char* name;
  int (*run)(const Context& ctx, const QStringList& args);
  const char* usage;
};

// Runs the sub-command that ctx.args.first() names with the arguments after it. Without one, or
// for an unknown one, a usage error listing every form of `command`.
int RunSubCommand(const Context& ctx, const char* command, std::initializer_list<SubCommand> subs);

// "COMMAND: PROBLEM" and the usage of the sub-command; returns kExitUsage.
int SubCommandUsage(const char* command, const char* usage, const QString& problem);

// Prints the value of `result`, or "WHAT: the error" on stderr; the exit code.
int PrintResult(const Result<QString>& result, const char* what);

// One field of a tab-separated line: tabs and line breaks would split it, so they become blanks.
QString TabField(QString text);

}  // namespace velora::cli
