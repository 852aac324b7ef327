/*
 * Dispatches a command's first argument to the SubCommand whose name matches it exactly. It also
 * builds the usage-error and result lines that sub-command handlers share. When nothing matches,
 * the error lists "command usage" for every entry in the order given.
 */
#include "cli/subcommands.h"

namespace velora::cli {

// The comparison is case-sensitive, and the first entry with a given name wins.
int RunSubCommand(const Context& ctx, const char* command, std::initializer_list<SubCommand> subs) {
  if (!ctx.args.isEmpty())
    for (const SubCommand& s : subs)
      if (ctx.args.first() == QLatin1String(s.name)) return s.run(ctx, ctx.args.mid(1));
  const QString name = QString::fromUtf8(command);
  QStringList forms;
  for (const SubCommand& s : subs) forms << name + u' ' + QString::fromUtf8(s.usage);
  // For command "docs" with no arguments: "docs needs a sub-command:" followed by each form; for
  // "docs foo": "docs: unknown sub-command foo" followed by each form.
  const QString problem = ctx.args.isEmpty() ? QStringLiteral(" needs a sub-command:\n  ")
                                             : QString(QStringLiteral(": unknown sub-command ") + ctx.args.first() +
                                                       QStringLiteral("\n  "));
  return usageError(name + problem + forms.join(QStringLiteral("\n  ")));
}

int SubCommandUsage(const char* command, const char* usage, const QString& problem) {
  const QString name = QString::fromUtf8(command);
  // Command "memo", usage "add TEXT", problem "missing text" gives "memo: missing text" and then
  // "usage: velora-cli [--home DIR] memo add TEXT".
  return usageError(name + QStringLiteral(": ") + problem + QStringLiteral("\nusage: velora-cli [--home DIR] ") + name +
                    u' ' + QString::fromUtf8(usage));
}

int PrintResult(const Result<QString>& result, const char* what) {
  if (!result) {
    printErr(QString::fromUtf8(what) + QStringLiteral(": ") + result.error());
    return kExitFailure;
  }
  printOut(*result);
  return kExitOk;
}

QString TabField(QString text) {
  // Each such character becomes one blank, so "a\tb\r\nc" turns into "a b  c".
  for (QChar& c : text)
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  return text;
}

}  // namespace velora::cli
