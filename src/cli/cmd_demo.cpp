// demo NAME --tasks N [--seed S]: fills a user's data with generated records so the program can be
// tried at scale. The login password of NAME comes from the first line of standard input.

#include "cli/cli.h"
#include "cli/session_helpers.h"

#include "tasks/demodata.h"

#include <optional>

namespace velora::cli {

int runDemo(const Context& ctx) {
  static const QString usage = QStringLiteral("demo NAME --tasks N [--seed S]   (N from 1 to %1)")
                                   .arg(tasks::kMaxDemoTasks);
  QStringList args = ctx.args;
  if (args.isEmpty() || args.first().startsWith(QStringLiteral("--"))) return usageError(usage);
  const QString name = args.takeFirst();
  std::optional<int> count;
  quint64 seed = 1;
  while (!args.isEmpty()) {
    const QString key = args.takeFirst();
    if (args.isEmpty()) return usageError(usage);
    const QString value = args.takeFirst();
    bool ok = false;
    if (key == u"--tasks") {
      const qlonglong n = value.toLongLong(&ok);
      if (!ok || n < 1 || n > tasks::kMaxDemoTasks) return usageError(QStringLiteral("--tasks: ") + usage);
      count = int(n);
    } else if (key == u"--seed") {
      seed = value.toULongLong(&ok);
      if (!ok) return usageError(QStringLiteral("--seed takes a non-negative integer"));
    } else {
      return usageError(QStringLiteral("unknown option ") + key);
    }
  }
  if (!count) return usageError(usage);

  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, name, rc);
  if (!session) return rc;
  tasks::DemoTaskOptions options;
  options.tasks = *count;
  options.seed = seed;
  // The same seed on the same day gives the same data.
  options.now = QDateTime(QDate::currentDate(), QTime(0, 0));
  auto made = tasks::GenerateDemoTasks(session->db(), options);
  if (!made) {
    printErr(made.error());
    return kExitFailure;
  }
  printOut(QStringLiteral("demo: %1 tasks (%2 top-level, %3 repeating, %4 with reminders), %5 schedule rows, "
                          "%6 label links")
               .arg(made->tasks)
               .arg(made->topLevel)
               .arg(made->repeating)
               .arg(made->reminders)
               .arg(made->scheduleRows)
               .arg(made->labelLinks));
  return kExitOk;
}

}  // namespace velora::cli
