// search NAME KEYWORD [--in 任务,人脉,日记资料,成功资讯,便签]: the search window's hits as
// "type<TAB>key<TAB>caption" lines in its order. The login password comes from standard input.

#include "cli/cli.h"
#include "cli/session_helpers.h"
#include "cli/subcommands.h"

#include "search/searchservice.h"

namespace velora::cli {

namespace {

// Holds UTF-8 bytes because of the Chinese type names, which is why the usage text is built with
// fromUtf8.
const char kUsage[] = "search NAME KEYWORD [--in 任务,人脉,日记资料,成功资讯,便签]";

// Prefixes the problem with "search: " and appends the usage line. The result is usageError's exit
// code.
int searchUsage(const QString& problem) {
  return usageError(QStringLiteral("search: ") + problem + QStringLiteral("\nusage: velora-cli [--home DIR] ") +
                    QString::fromUtf8(kUsage));
}

}  // namespace

int runSearch(const Context& ctx) {
  QStringList rest;
  // Without --in every type is searched, as with every box checked.
  search::Categories categories = search::kAllCategories;
  // Accepts both "--in X" and "--in=X". A later --in replaces the types of an earlier one instead
  // of adding to them.
  for (qsizetype i = 0; i < ctx.args.size(); ++i) {
    const QString& a = ctx.args[i];
    if (a == u"--in") {
      if (i + 1 >= ctx.args.size()) return searchUsage(QStringLiteral("--in needs types"));
      auto parsed = search::ParseCategories(ctx.args[++i]);
      if (!parsed) return searchUsage(parsed.error());
      categories = *parsed;
    } else if (a.startsWith(QStringLiteral("--in="))) {
      // mid(5) drops the five characters of "--in=".
      auto parsed = search::ParseCategories(a.mid(5));
      if (!parsed) return searchUsage(parsed.error());
      categories = *parsed;
    } else if (a.startsWith(QStringLiteral("--")) && a.size() > 2) {
      return searchUsage(QStringLiteral("unknown option ") + a);
    } else {
      rest << a;
    }
  }
  // Exactly NAME and KEYWORD must remain after the options.
  if (rest.size() != 2) return searchUsage(QStringLiteral("search needs NAME and KEYWORD"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, rest[0], rc);
  if (!session) return rc;
  search::SearchService service(session->db());
  // Hits arrive in batches and each batch is printed as it comes, one type/key/caption line per
  // hit. The callback returns true for every batch.
  const Status st = service.search(rest[1], categories, [](const QList<search::SearchHit>& batch) {
    for (const search::SearchHit& h : batch)
      printOut(search::HitTypeText(h.kind) + u'\t' + QString::number(h.key) + u'\t' + TabField(h.caption));
    return true;
  });
  // Lines already printed stay on standard output even when the search ends with an error.
  if (!st) {
    printErr(QStringLiteral("search: ") + st.error());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace velora::cli
