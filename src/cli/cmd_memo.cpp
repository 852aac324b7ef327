// memo SUBCOMMAND NAME ...: memos from the command line. The login password of NAME comes from the
// first line of standard input.

#include "cli/cli.h"
#include "cli/session_helpers.h"
#include "cli/subcommands.h"

#include "labels/labels.h"
#include "memos/memoservice.h"

namespace velora::cli {

namespace {

using namespace velora::memos;

const char kAddUsage[] = "add NAME TEXT [--labels A,B]";
const char kListUsage[] = "list NAME";

// Routes every usage error of this command through SubCommandUsage under the command word "memo",
// so add and list report problems the same way, and passes its exit code back.
int subUsage(const char* usage, const QString& problem) { return SubCommandUsage("memo", usage, problem); }

// Sorts the words into positional ones (NAME, TEXT) and --labels values. Everything is checked
// before any session is opened, so bad input never touches the database.
int runAdd(const Context& ctx, const QStringList& args) {
  QStringList rest;
  QStringList labels;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == u"--labels") {
      // A trailing --labels with nothing after it is a usage error rather than an empty label
      // list.
      if (i + 1 >= args.size()) return subUsage(kAddUsage, QStringLiteral("--labels needs names"));
      // Splits on commas and trims each part, so "work, ,home" gives "work" and "home". A part
      // that is only spaces survives the split but is dropped once trimmed. Each repeated --labels
      // adds to the same list.
      for (const QString& n : args[++i].split(u',', Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty()) labels << n.trimmed();
    } else if (args[i].startsWith(QStringLiteral("--"))) {
      // Any other word starting with "--" is refused, so TEXT itself cannot begin with "--".
      return subUsage(kAddUsage, QStringLiteral("unknown option ") + args[i]);
    } else {
      rest << args[i];
    }
  }
  // Exactly two positional words are allowed; a third word fails here instead of being joined to
  // TEXT.
  if (rest.size() != 2) return subUsage(kAddUsage, QStringLiteral("add needs NAME and TEXT"));
  // Whitespace-only text is refused up front.
  if (rest[1].trimmed().isEmpty()) return subUsage(kAddUsage, QStringLiteral("TEXT is empty"));
  // The caption that stands for all labels is reserved and cannot be given as a label name; this
  // fails before any session is opened.
  for (const QString& n : labels)
    if (n == QString::fromUtf16(kAllLabelsCaption)) {
      printErr(ReservedLabelWarning(n));
      return kExitFailure;
    }
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  // On failure openAsLogin leaves the exit code in rc, which is returned as it is.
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
  // The memo was saved but its labels reported an error: the key is still printed so a script can
  // find the memo, yet the exit code says failure.
  if (!saved->labels.error.isEmpty()) {
    printErr(QStringLiteral("memo add: ") + saved->labels.error);
    printOut(QString::number(saved->key));
    return kExitFailure;
  }
  printOut(QString::number(saved->key));
  return kExitOk;
}

// Takes exactly one word, NAME.
int runList(const Context& ctx, const QStringList& args) {
  if (args.size() != 1) return subUsage(kListUsage, QStringLiteral("list needs NAME"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, args[0], rc);
  if (!session) return rc;
  MemoService service(session->db());
  auto memos = service.list();
  // linkedLabels is looked up by memo key below. Both queries must succeed before anything is
  // printed.
  auto labels = service.linkedLabels();
  if (!memos || !labels) {
    // Shows whichever query failed; if both failed, the memo list's error is the one shown.
    printErr(QStringLiteral("memo list: ") + (memos ? labels.error() : memos.error()));
    return kExitFailure;
  }
  for (const Memo& m : *memos) {
    // Keeps only the text before the first line feed and drops carriage returns, so "a\r\nb"
    // prints as "a".
    const QString firstLine = m.text.section(u'\n', 0, 0).remove(u'\r');
    // Columns are key, created minute, comma-joined labels and first line. A memo with no linked
    // labels gets an empty label column, because value() returns an empty list.
    printOut(QString::number(m.key) + u'\t' + m.created.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + u'\t' +
             TabField(labels->value(m.key).join(u',')) + u'\t' + TabField(firstLine));
  }
  return kExitOk;
}

}  // namespace

// The table pairs each sub-command word with its handler and its usage text.
int runMemo(const Context& ctx) {
  return RunSubCommand(ctx, "memo", {{"add", runAdd, kAddUsage}, {"list", runList, kListUsage}});
}

}  // namespace velora::cli
