// tasks export NAME --from yyyy-MM-dd --to yyyy-MM-dd OUT: the task CSV file of a date range. The
// login password of NAME comes from the first line of standard input.

#include "cli/cli.h"
#include "cli/session_helpers.h"

#include "contacts/contactfiles.h"

#include <QDir>
#include <QFileInfo>

namespace velora::cli {

namespace {

const QString kUsage = QStringLiteral("tasks export NAME --from yyyy-MM-dd --to yyyy-MM-dd OUT");

// Prefixes the problem with "tasks: " and appends the usage line. The result is usageError's exit
// code.
int usage(const QString& problem) {
  return usageError(QStringLiteral("tasks: ") + problem + QStringLiteral("\nusage: velora-cli [--home DIR] ") + kUsage);
}

// Collects the two dates and the positional words NAME and OUT.
int runTasksExport(const Context& ctx, const QStringList& args) {
  QDate from, to;
  QStringList rest;
  for (qsizetype i = 0; i < args.size(); ++i) {
    // --from and --to are only taken when a value follows. A trailing "--to" falls through to the
    // next branch and is reported as an unknown option.
    if ((args[i] == u"--from" || args[i] == u"--to") && i + 1 < args.size()) {
      const QDate d = QDate::fromString(args[i + 1], QStringLiteral("yyyy-MM-dd"));
      if (!d.isValid()) return usage(args[i] + QStringLiteral(" takes yyyy-MM-dd"));
      (args[i] == u"--from" ? from : to) = d;
      ++i;
    } else if (args[i].startsWith(QStringLiteral("--"))) {
      return usage(QStringLiteral("unknown option ") + args[i]);
    } else {
      rest << args[i];
    }
  }
  // Both dates and exactly NAME and OUT are required.
  if (rest.size() != 2 || !from.isValid() || !to.isValid()) return usage(QStringLiteral("export needs NAME, --from, --to and OUT"));
  // A range of a single day (to equal to from) is allowed.
  if (to < from) {
    printErr(QString::fromUtf16(contacts::kWrongDateRange));
    return kExitFailure;
  }
  // A folder given as OUT is refused before the login.
  if (QFileInfo(rest[1]).isDir()) {
    printErr(QStringLiteral("tasks export: ") + QStringLiteral("“%1”是文件夹，请给出文件名。").arg(QDir::toNativeSeparators(rest[1])));
    return kExitFailure;
  }
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, rest[0], rc);
  if (!session) return rc;
  const contacts::ExportResult result = contacts::WriteTaskCsv(session->db(), rest[1], from, to);
  // An empty range is not a failure: the message goes to standard output and the exit code is
  // success.
  if (result.error == QString::fromUtf16(contacts::kNoMatchingRecords)) {
    printOut(result.error);
    return kExitOk;
  }
  if (!result.ok()) {
    printErr(QStringLiteral("tasks export: ") + result.error);
    return kExitFailure;
  }
  // Reports how many rows were written.
  printOut(QStringLiteral("exported %1").arg(result.written));
  return kExitOk;
}

}  // namespace

int runTasks(const Context& ctx) {
  if (ctx.args.isEmpty() || ctx.args.first() != u"export") return usage(QStringLiteral("the sub-command is export"));
  return runTasksExport(ctx, ctx.args.mid(1));
}

}  // namespace velora::cli
