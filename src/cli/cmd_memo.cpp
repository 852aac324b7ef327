// memo SUBCOMMAND NAME ...: memos from the command line. The login password of NAME comes from the
// first line of standard input.

#include "cli/cli.h"
#include "cli/session_helpers.h"

#include "labels/labels.h"
#include "memos/memoservice.h"

namespace velora::cli {

namespace {

using namespace velora::memos;

const char kAddUsage[] = "add NAME TEXT [--labels A,B]";
const char kListUsage[] = "list NAME";

int subUsage(const char* usage, const QString& problem) {
  return usageError(QStringLiteral("memo: ") + problem + QStringLiteral("\nusage: velora-cli [--home DIR] memo ") +
                    QString::fromUtf8(usage));
}

QString field(QString text) {
  for (QChar& c : text)
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  return text;
}

int runAdd(const Context& ctx, const QStringList& args) {
  QStringList rest;
  QStringList labels;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == u"--labels") {
      if (i + 1 >= args.size()) return subUsage(kAddUsage, QStringLiteral("--labels needs names"));
      for (const QString& n : args[++i].split(u',', Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty()) labels << n.trimmed();
    } else if (args[i].startsWith(QStringLiteral("--"))) {
      return subUsage(kAddUsage, QStringLiteral("unknown option ") + args[i]);
    } else {
      rest << args[i];
    }
  }
  if (rest.size() != 2) return subUsage(kAddUsage, QStringLiteral("add needs NAME and TEXT"));
  if (rest[1].trimmed().isEmpty()) return subUsage(kAddUsage, QStringLiteral("TEXT is empty"));
  for (const QString& n : labels)
    if (n == QString::fromUtf16(kAllLabelsCaption)) {
      printErr(ReservedLabelWarning(n));
      return kExitFailure;
    }
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, rest[0], rc);
  if (!session) return rc;
  MemoService service(session->db());
  // Names given on the command line are meant: unknown ones are added to the catalogue.
  auto saved = service.add(rest[1], LabelTextOf(labels).trimmed(),
                           [](const QString&) { return CreateLabelAnswer::Yes; },
                           [](const QString& message) { printErr(message); });
  if (!saved) {
    printErr(QStringLiteral("memo add: ") + saved.error());
    return kExitFailure;
  }
  if (!saved->labels.error.isEmpty()) {
    printErr(QStringLiteral("memo add: ") + saved->labels.error);
    printOut(QString::number(saved->key));
    return kExitFailure;
  }
  printOut(QString::number(saved->key));
  return kExitOk;
}

int runList(const Context& ctx, const QStringList& args) {
  if (args.size() != 1) return subUsage(kListUsage, QStringLiteral("list needs NAME"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, args[0], rc);
  if (!session) return rc;
  MemoService service(session->db());
  auto memos = service.list();
  auto labels = service.linkedLabels();
  if (!memos || !labels) {
    printErr(QStringLiteral("memo list: ") + (memos ? labels.error() : memos.error()));
    return kExitFailure;
  }
  for (const Memo& m : *memos) {
    const QString firstLine = m.text.section(u'\n', 0, 0).remove(u'\r');
    printOut(QString::number(m.key) + u'\t' + m.created.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + u'\t' +
             field(labels->value(m.key).join(u',')) + u'\t' + field(firstLine));
  }
  return kExitOk;
}

struct SubCommand {
  const char* name;
  int (*run)(const Context& ctx, const QStringList& args);
  const char* usage;
};

const SubCommand kSubCommands[] = {
    {"add", runAdd, kAddUsage},
    {"list", runList, kListUsage},
};

}  // namespace

int runMemo(const Context& ctx) {
  if (!ctx.args.isEmpty())
    for (const SubCommand& s : kSubCommands)
      if (ctx.args.first() == QLatin1String(s.name)) return s.run(ctx, ctx.args.mid(1));
  QStringList forms;
  for (const SubCommand& s : kSubCommands) forms << QStringLiteral("memo ") + QString::fromUtf8(s.usage);
  return usageError((ctx.args.isEmpty() ? QStringLiteral("memo needs a sub-command:\n  ")
                                        : QStringLiteral("memo: unknown sub-command ") + ctx.args.first() +
                                              QStringLiteral("\n  ")) +
                    forms.join(QStringLiteral("\n  ")));
}

}  // namespace velora::cli
