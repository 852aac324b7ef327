// quote: one saying of the success library, as the desk calendar picks its daily quote. The login
// password of NAME comes from the first line of standard input.

#include "cli/cli.h"
#include "cli/session_helpers.h"

#include "library/libraryservice.h"

#include <QRandomGenerator>

namespace velora::cli {

int runQuote(const Context& ctx) {
  QStringList args = ctx.args;
  qint64 after = 0;
  const qsizetype at = args.indexOf(QStringLiteral("--after"));
  if (at >= 0) {
    bool ok = false;
    after = at + 1 < args.size() ? args.at(at + 1).toLongLong(&ok) : 0;
    if (!ok || after < 0) return usageError(QStringLiteral("quote: --after needs a key (a whole number, 0 or more)"));
    args.remove(at, 2);
  }
  if (args.size() != 1) return usageError(QStringLiteral("quote NAME [--after KEY]"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, args.first(), rc);
  if (!session) return rc;
  library::LibraryService service(session->db());
  auto pick = service.pick(library::Shelf::Sayings, after,
                           [](int n) { return int(QRandomGenerator::global()->bounded(n)); });
  if (!pick) {
    printErr(pick.error());
    return kExitFailure;
  }
  if (!pick->has_value()) {
    printErr(QStringLiteral("没有名言"));
    return kExitFailure;
  }
  printOut((*pick)->text);
  return kExitOk;
}

}  // namespace velora::cli
