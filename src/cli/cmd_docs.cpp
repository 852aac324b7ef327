// docs SUBCOMMAND NAME ...: the documents tree from the command line. The login password of NAME
// comes from the first line of standard input.

#include "cli/cli.h"
#include "cli/session_helpers.h"
#include "cli/subcommands.h"

#include "documents/documentservice.h"

#include <QFileInfo>

namespace velora::cli {

namespace {

using namespace velora::docs;

const char kListUsage[] = "list NAME";
const char kImportUsage[] = "import NAME FILE [--parent ID]";
const char kExportUsage[] = "export NAME ID OUTDIR";

int subUsage(const char* usage, const QString& problem) { return SubCommandUsage("docs", usage, problem); }

// Accepts any whole number of 0 or more: "0" is allowed and means top level for --parent, while
// "-3" and "abc" give nullopt.
std::optional<qint64> parseId(const QString& text) {
  bool ok = false;
  const qint64 id = text.toLongLong(&ok);
  if (!ok || id < 0) return std::nullopt;
  return id;
}

// The service works on the session's database, and members are destroyed in reverse order, so
// service goes before session.
struct Opened {
  std::unique_ptr<Session> session;
  std::unique_ptr<DocumentService> service;
};

// The service is made only when the login succeeds; on failure openAsLogin has set rc and callers
// test o.session before using service.
Opened open(const Context& ctx, const QString& name, int& rc) {
  Opened o;
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  o.session = openAsLogin(paths, name, rc);
  if (o.session) o.service = std::make_unique<DocumentService>(o.session->db(), paths.root());
  return o;
}

int runList(const Context& ctx, const QStringList& args) {
  if (args.size() != 1) return subUsage(kListUsage, QStringLiteral("list needs NAME"));
  int rc = kExitOk;
  Opened o = open(ctx, args[0], rc);
  if (!o.session) return rc;
  auto tree = o.service->loadTree();
  if (!tree) {
    printErr(QStringLiteral("docs list: ") + tree.error());
    return kExitFailure;
  }
  // Depth first, in the tree's sibling order.
  QList<qint64> stack;
  // Key 0 holds the top-level children. Each list is pushed in reverse, so the first sibling is
  // popped first: for children [4, 7], 4 and its whole subtree print before 7.
  const QList<qint64> top = tree->children.value(0);
  for (auto it = top.crbegin(); it != top.crend(); ++it) stack.append(*it);
  while (!stack.isEmpty()) {
    const qint64 id = stack.takeLast();
    const DocNode* n = tree->node(id);
    if (!n) continue;
    // Pictures are counted only for articles; folders always print 0, and a failed count stops the
    // listing with an error.
    int pictures = 0;
    if (n->kind == NodeKind::Article) {
      auto count = o.service->pictureCount(id);
      if (!count) {
        printErr(QStringLiteral("docs list: ") + count.error());
        return kExitFailure;
      }
      pictures = *count;
    }
    // The columns are id, parent id (0 at top level), kind, title and picture count, all
    // tab-separated.
    printOut(QString::number(id) + u'\t' + QString::number(tree->treeParent.value(id, 0)) + u'\t' +
             (n->kind == NodeKind::Folder ? QStringLiteral("folder") : QStringLiteral("article")) + u'\t' +
             TabField(n->title) + u'\t' + QString::number(pictures));
    const QList<qint64> kids = tree->children.value(id);
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) stack.append(*it);
  }
  return kExitOk;
}

int runImport(const Context& ctx, const QStringList& args) {
  QStringList rest;
  qint64 parent = 0;
  for (qsizetype i = 0; i < args.size(); ++i) {
    // --parent may appear anywhere, and the remaining words must be exactly NAME and FILE; a later
    // --parent replaces an earlier one.
    if (args[i] == u"--parent") {
      if (i + 1 >= args.size()) return subUsage(kImportUsage, QStringLiteral("--parent needs an id"));
      const auto id = parseId(args[++i]);
      if (!id) return subUsage(kImportUsage, QStringLiteral("--parent needs an id"));
      parent = *id;
    } else if (args[i].startsWith(QStringLiteral("--"))) {
      return subUsage(kImportUsage, QStringLiteral("unknown option ") + args[i]);
    } else {
      rest << args[i];
    }
  }
  if (rest.size() != 2) return subUsage(kImportUsage, QStringLiteral("import needs NAME and FILE (.html, .doc, .docx, .rtf)"));
  if (!QFileInfo(rest[1]).isFile()) {
    printErr(QStringLiteral("docs import: no such file: ") + rest[1]);
    return kExitFailure;
  }
  int rc = kExitOk;
  Opened o = open(ctx, rest[0], rc);
  if (!o.session) return rc;
  // A parent of 0 means the top level and needs no check; any other id must name a folder, so an
  // article id is refused before anything is imported.
  if (parent != 0) {
    auto folder = o.service->node(parent);
    if (!folder || folder->kind != NodeKind::Folder) {
      printErr(QStringLiteral("docs import: no folder with id ") + QString::number(parent));
      return kExitFailure;
    }
  }
  QStringList refused;
  // Pictures the import could not keep are gathered in refused, while the document itself is still
  // stored.
  auto id = o.service->importFile(rest[1], parent, &refused);
  if (!id) {
    printErr(QStringLiteral("docs import: ") + id.error());
    return kExitFailure;
  }
  // Stored, without the pictures it could not take: each is named.
  for (const QString& picture : std::as_const(refused))
    printErr(QStringLiteral("docs import: picture not taken in: ") + picture);
  // The new document's id is printed on stdout, after any warnings about pictures on stderr.
  printOut(QString::number(*id));
  return kExitOk;
}

int runExport(const Context& ctx, const QStringList& args) {
  if (args.size() != 3) return subUsage(kExportUsage, QStringLiteral("export needs NAME, ID and OUTDIR"));
  const auto id = parseId(args[1]);
  // The id is checked before login, so a bad ID fails without opening a session.
  if (!id) return subUsage(kExportUsage, QStringLiteral("ID must be a document id"));
  int rc = kExitOk;
  Opened o = open(ctx, args[0], rc);
  if (!o.session) return rc;
  return PrintResult(o.service->exportDocument(*id, args[2]), "docs export");
}

}  // namespace

// RunSubCommand picks the handler by the first word of ctx.args from this table of list, import
// and export.
int runDocs(const Context& ctx) {
  return RunSubCommand(
      ctx, "docs",
      {{"list", runList, kListUsage}, {"import", runImport, kImportUsage}, {"export", runExport, kExportUsage}});
}

}  // namespace velora::cli
