// contacts SUBCOMMAND NAME ...: the address book from the command line. Each sub-command is one
// function in the table below; the login password of NAME comes from the first line of standard
// input.

#include "cli/cli.h"
#include "cli/cmd_contacts_data.h"
#include "cli/session_helpers.h"
#include "cli/subcommands.h"

#include "contacts/contactfiles.h"

#include <QDir>
#include <QFileInfo>

namespace velora::cli {

namespace {

using namespace velora::contacts;

// Prefixes the usage line with "contacts" through SubCommandUsage and returns whatever exit code
// that call gives, so each failed argument check can end with a single return.
int subUsage(const char* usage, const QString& problem) { return SubCommandUsage("contacts", usage, problem); }

// --- import ---

const char kImportUsage[] = "import NAME FILE [--encoding auto|gb18030|utf-8] [--skip-duplicates]";

// Positions are fixed: args[0] is NAME, args[1] is FILE, and options are read only from index 2
// onward, so "import bob book.csv --skip-duplicates" works but putting an option before FILE does
// not.
int runImport(const Context& ctx, const QStringList& args) {
  if (args.size() < 2) return subUsage(kImportUsage, QStringLiteral("import needs NAME and FILE"));
  ImportOptions options;
  for (qsizetype i = 2; i < args.size(); ++i) {
    // A trailing "--encoding" with no value fails the i + 1 check and falls through to the last
    // branch, where it is reported as an unknown option.
    if (args[i] == u"--encoding" && i + 1 < args.size()) {
      const auto e = EncodingFromName(args[++i]);
      // EncodingFromName may know more encodings than these, but import accepts only auto, gb18030
      // and utf-8; an unknown name gives an empty optional and gets the same message.
      if (!e || (*e != TextEncoding::Auto && *e != TextEncoding::Gb18030 && *e != TextEncoding::Utf8))
        return subUsage(kImportUsage, QStringLiteral("--encoding takes auto, gb18030 or utf-8"));
      options.encoding = *e;
    } else if (args[i] == u"--skip-duplicates") {
      options.skipDuplicates = true;
    } else {
      return subUsage(kImportUsage, QStringLiteral("unknown option ") + args[i]);
    }
  }
  const QString file = args[1];
  // Refused before the password is asked: nothing to read.
  if (!QFileInfo(file).isFile()) {
    printErr(QStringLiteral("contacts import: ") + QStringLiteral("文件“%1”不存在。").arg(QDir::toNativeSeparators(file)));
    return kExitFailure;
  }
  // Paths and keys are set up before the login, and openAsLogin writes its own exit code into rc
  // when it returns no session.
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, args[0], rc);
  if (!session) return rc;
  // The file's content picks the reader: a vCard file goes to ReadContactCards, anything else is
  // read as CSV, which also needs the session's contact captions.
  const ImportResult result = LooksLikeVCardFile(file)
                                  ? ReadContactCards(session->db(), file, options)
                                  : ReadContactCsv(session->db(), session->contactCaptions(), file, options);
  if (!result.ok()) {
    printErr(QStringLiteral("contacts import: ") + result.error);
    return kExitFailure;
  }
  // Both counts are always printed, for example "imported 12, skipped 3" when duplicates were
  // skipped.
  printOut(QStringLiteral("imported %1, skipped %2").arg(result.imported).arg(result.skipped));
  return kExitOk;
}

// --- export ---

const char kExportUsage[] = "export NAME --format csv|csv-utf8|vcard|vcard3 OUT   (OUT a folder for vcard)";

// Options may come anywhere and every other word goes into rest in order, so rest[0] is NAME and
// rest[1] is OUT; a repeated --format keeps the last value, and a bare trailing "--format" is
// caught as an unknown option.
int runExport(const Context& ctx, const QStringList& args) {
  QString format;
  QStringList rest;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == u"--format" && i + 1 < args.size())
      format = args[++i];
    else if (args[i].startsWith(QStringLiteral("--")))
      return subUsage(kExportUsage, QStringLiteral("unknown option ") + args[i]);
    else
      rest << args[i];
  }
  static const QStringList formats = {QStringLiteral("csv"), QStringLiteral("csv-utf8"), QStringLiteral("vcard"),
                                      QStringLiteral("vcard3")};
  // Leaving out --format leaves format empty, which is not in the list and is refused here.
  if (!formats.contains(format)) return subUsage(kExportUsage, QStringLiteral("--format takes csv, csv-utf8, vcard or vcard3"));
  if (rest.size() != 2) return subUsage(kExportUsage, QStringLiteral("export needs NAME and OUT"));
  const QString out = rest[1];
  // Only "vcard" writes into a folder, which must already exist; csv, csv-utf8 and vcard3 each
  // write one file, so the next check refuses a folder for them. Both checks run before the login.
  if (format == u"vcard" && !QFileInfo(out).isDir()) {
    printErr(QStringLiteral("contacts export: ") + QStringLiteral("文件夹“%1”不存在。").arg(QDir::toNativeSeparators(out)));
    return kExitFailure;
  }
  if (format != u"vcard" && QFileInfo(out).isDir()) {
    printErr(QStringLiteral("contacts export: ") + QStringLiteral("“%1”是文件夹，请给出文件名。").arg(QDir::toNativeSeparators(out)));
    return kExitFailure;
  }
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, rest[0], rc);
  if (!session) return rc;
  ExportOptions options;
  ExportResult result;
  if (format == u"csv" || format == u"csv-utf8") {
    // "csv" writes GB18030 text and "csv-utf8" writes UTF-8 with a byte-order mark.
    options.csv = format == u"csv" ? CsvFlavor::Gb18030 : CsvFlavor::Utf8WithBom;
    result = WriteContactCsv(session->db(), session->contactCaptions(), out, options);
  } else if (format == u"vcard") {
    result = WriteContactCards(session->db(), out, options);
  } else {
    result = WriteContactCards3(session->db(), out, options);
  }
  // This is checked before ok(), so an export with nothing to write prints its message on stdout
  // and exits with success instead of failure.
  if (result.error == QString::fromUtf16(kNoMatchingRecords)) {
    printOut(result.error);
    return kExitOk;
  }
  if (!result.ok()) {
    printErr(QStringLiteral("contacts export: ") + result.error);
    return kExitFailure;
  }
  printOut(QStringLiteral("exported %1").arg(result.written));
  return kExitOk;
}

// Any sub-command name not in this table is passed on to RunContactsDataCommand by runContacts.
const SubCommand kSubCommands[] = {
    {"import", runImport, kImportUsage},
    {"export", runExport, kExportUsage},
};

}  // namespace

// With no arguments it lists the forms of both tables. Otherwise it looks up the first word in
// this file's table, then in the data commands, and only then reports an unknown name; mid(1)
// drops the sub-command word, so each handler sees NAME first.
int runContacts(const Context& ctx) {
  if (ctx.args.isEmpty()) {
    QStringList forms;
    for (const SubCommand& s : kSubCommands) forms << QStringLiteral("contacts ") + QString::fromUtf8(s.usage);
    for (const QString& u : ContactsDataUsages()) forms << QStringLiteral("contacts ") + u;
    return usageError(QStringLiteral("contacts needs a sub-command:\n  ") + forms.join(QStringLiteral("\n  ")));
  }
  for (const SubCommand& s : kSubCommands)
    if (ctx.args.first() == QLatin1String(s.name)) return s.run(ctx, ctx.args.mid(1));
  // rc is filled in only when the data table knows the name; a false return leaves it unused.
  if (int rc = kExitOk; RunContactsDataCommand(ctx, rc)) return rc;
  return usageError(QStringLiteral("contacts: unknown sub-command ") + ctx.args.first());
}

}  // namespace velora::cli
