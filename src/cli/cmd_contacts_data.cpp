// contacts list|add|find NAME ...: the contact tree, a new contact as the editor saves it, and the
// pinyin search box, from the command line. Output is tab-separated UTF-8.

#include "cli/cmd_contacts_data.h"

#include "cli/session_helpers.h"
#include "cli/subcommands.h"
#include "contacts/contactservice.h"
#include "storage/database.h"

#include <QDate>
#include <QHash>
#include <optional>

namespace velora::cli {

namespace {

using namespace velora::contacts;

// The usage strings serve as the help text and as the table's usage column; ContactsDataUsages
// lists them in table order.
const char kListUsage[] = "list NAME";
const char kAddUsage[] =
    "add NAME --name TEXT [--group PATH] [--mobile X] [--email X] [--birthday yyyy-MM-dd | --lunar-birthday MM-dd] "
    "[--wedding yyyy-MM-dd]";
const char kFindUsage[] = "find NAME PATTERN";

int subUsage(const char* usage, const QString& problem) { return SubCommandUsage("contacts", usage, problem); }

// Prints "contacts SUB: message" on stderr, for example "contacts add: …", and returns the failure
// code.
int failed(const char* sub, const QString& message) {
  printErr(QStringLiteral("contacts ") + QLatin1String(sub) + QStringLiteral(": ") + message);
  return kExitFailure;
}

// A birthday as stored: solar "yyyy-MM-dd", lunar "阴历 MM-dd".
QString birthdayText(const QString& stored, const QString& format) {
  const QString d = stored.trimmed();
  if (d.isEmpty()) return {};
  // Lunar birthdays are stored with a year in front. mid(5) drops the "yyyy-" part, so a stored
  // "2000-08-15" is shown as the lunar marker, a space and "08-15".
  if (format == QString::fromUtf16(kLunarFormat)) return QString::fromUtf16(kLunarFormat) + u' ' + d.mid(5);
  return d;
}

// Birthdays are read apart from the tree. Rows with nodetype 2 and a non-empty uhsr are mapped
// from key to display text, then the tree is walked in preorder and one line is printed for each
// contact; groups and keys without a node are skipped.
int runList(const Context& ctx, const QStringList& args) {
  if (args.size() != 1) return subUsage(kListUsage, QStringLiteral("list needs NAME"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, args[0], rc);
  if (!session) return rc;
  ContactService service(session->db());
  if (Status st = service.load(); !st) return failed("list", st.error());
  QHash<qint64, QString> birthdays;
  const Status st = session->db().scan(
      QStringLiteral("select keyid,uhsr,udtfmt from userinfo where nodetype=2 and uhsr<>''"), {},
      [&](const db::RowView& r) {
        birthdays.insert(r.integer(0), birthdayText(r.text(1), r.text(2)));
        return true;
      });
  if (!st) return failed("list", st.error());
  const ContactTree& tree = service.tree();
  for (qint64 key : tree.preorder()) {
    const ContactEntry* e = tree.node(key);
    if (!e || e->isGroup()) continue;
    // The columns are key, group path, name, mobile, email and birthday. A contact with no
    // birthday row gets an empty last column because QHash::value returns an empty string.
    printOut(QString::number(key) + u'\t' + tree.groupPath(key) + u'\t' + e->name + u'\t' + e->mobile + u'\t' +
             e->email + u'\t' + birthdays.value(key));
  }
  return kExitOk;
}

// Only a real date passes; "2023-02-30" makes an invalid QDate and gives nullopt.
std::optional<QDate> parseDate(const QString& text) {
  const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return std::nullopt;
  return d;
}

// NAME must come first and must not look like an option. Every later word must be a known option
// followed by its value, and each option may be given once. Parsing, the date checks and
// CheckContact all finish before the session is opened.
int runAdd(const Context& ctx, const QStringList& args) {
  if (args.isEmpty() || args[0].startsWith(QStringLiteral("--"))) return subUsage(kAddUsage, QStringLiteral("add needs NAME"));
  static const QStringList valued = {QStringLiteral("--name"),     QStringLiteral("--group"),
                                     QStringLiteral("--mobile"),   QStringLiteral("--email"),
                                     QStringLiteral("--birthday"), QStringLiteral("--lunar-birthday"),
                                     QStringLiteral("--wedding")};
  QHash<QString, QString> opt;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString option = args[i];
    if (!valued.contains(option)) return subUsage(kAddUsage, QStringLiteral("unknown option ") + option);
    if (i + 1 >= args.size()) return subUsage(kAddUsage, option + QStringLiteral(" needs a value"));
    // A repeated option is refused instead of being overwritten, so "--mobile A --mobile B" never
    // silently keeps B.
    if (opt.contains(option)) return subUsage(kAddUsage, option + QStringLiteral(" given twice"));
    opt.insert(option, args[++i]);
  }
  if (opt.value(QStringLiteral("--name")).trimmed().isEmpty())
    return subUsage(kAddUsage, QStringLiteral("--name TEXT is required"));
  if (opt.contains(QStringLiteral("--birthday")) && opt.contains(QStringLiteral("--lunar-birthday")))
    return subUsage(kAddUsage, QStringLiteral("give --birthday or --lunar-birthday, not both"));

  ContactRecord record;
  // The name is trimmed, while mobile and email are stored exactly as given; when left out they
  // are empty strings.
  record.setValue(QStringLiteral("uname"), opt.value(QStringLiteral("--name")).trimmed());
  record.setValue(QStringLiteral("umtel"), opt.value(QStringLiteral("--mobile")));
  record.setValue(QStringLiteral("uemail"), opt.value(QStringLiteral("--email")));
  if (opt.contains(QStringLiteral("--birthday"))) {
    const auto d = parseDate(opt.value(QStringLiteral("--birthday")));
    if (!d) return subUsage(kAddUsage, QStringLiteral("--birthday takes yyyy-MM-dd"));
    record.birthday = *d;
    record.showBirthday = true;
  }
  if (opt.contains(QStringLiteral("--lunar-birthday"))) {
    // A lunar month and day (day 30 included); the year is the editor's default date's.
    const QString md = opt.value(QStringLiteral("--lunar-birthday"));
    const QStringList parts = md.split(u'-');
    bool okMonth = false;
    bool okDay = false;
    const int month = parts.size() == 2 ? parts[0].toInt(&okMonth) : 0;
    const int day = parts.size() == 2 ? parts[1].toInt(&okDay) : 0;
    // Both parts must be two digits, month 01 to 12 and day 01 to 30: "08-15" passes, while
    // "8-15", "13-01" and "02-31" are refused.
    if (!okMonth || !okDay || month < 1 || month > 12 || day < 1 || day > 30 || parts[0].size() != 2 ||
        parts[1].size() != 2)
      return subUsage(kAddUsage, QStringLiteral("--lunar-birthday takes MM-dd (a lunar month 01-12 and day 01-30)"));
    record.lunarBirthday = true;
    // The year 2000 is only a placeholder in front of the month and day: "08-15" is stored as
    // "2000-08-15", which birthdayText cuts back to "08-15" when listing.
    record.birthdayText = QStringLiteral("2000-") + md;
    record.showBirthday = true;
  }
  if (opt.contains(QStringLiteral("--wedding"))) {
    const auto d = parseDate(opt.value(QStringLiteral("--wedding")));
    if (!d) return subUsage(kAddUsage, QStringLiteral("--wedding takes yyyy-MM-dd"));
    record.anniversary = *d;
    record.showAnniversary = true;
  }
  if (const ContactCheck check = CheckContact(record); !check.ok()) return failed("add", check.message);

  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, args[0], rc);
  if (!session) return rc;
  ContactService service(session->db());
  std::optional<qint64> group;
  if (opt.contains(QStringLiteral("--group"))) {
    // The group path is made or found in the opened session. A key of 0 leaves group empty, so
    // saveContact gets no group for it, the same as with no --group.
    auto g = service.ensureGroupPath(opt.value(QStringLiteral("--group")));
    if (!g) return failed("add", g.error());
    if (*g != 0) group = *g;
  }
  auto saved = service.saveContact(record, group);
  if (!saved) return failed("add", saved.error());
  // The new contact's key is the only output on success.
  printOut(QString::number(saved->key));
  return kExitOk;
}

// PATTERN goes to pinyinSearch unchanged. Each hit prints key and name separated by a tab; no hits
// prints nothing and still exits with success.
int runFind(const Context& ctx, const QStringList& args) {
  if (args.size() != 2) return subUsage(kFindUsage, QStringLiteral("find needs NAME and PATTERN"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, args[0], rc);
  if (!session) return rc;
  ContactService service(session->db());
  auto hits = service.pinyinSearch(args[1]);
  if (!hits) return failed("find", hits.error());
  for (const ContactListRow& r : *hits) printOut(QString::number(r.entry.key) + u'\t' + r.entry.name);
  return kExitOk;
}

// Rows have the same shape as the SubCommand rows in the file sub-commands; run gets the arguments
// after the sub-command word.
struct DataSubCommand {
  const char* name;
  int (*run)(const Context& ctx, const QStringList& args);
  const char* usage;
};

const DataSubCommand kDataSubCommands[] = {
    {"list", runList, kListUsage},
    {"add", runAdd, kAddUsage},
    {"find", runFind, kFindUsage},
};

}  // namespace

// Returns false for empty arguments or a name not in the table, leaving rc untouched; true means
// the sub-command ran and rc holds its exit code.
bool RunContactsDataCommand(const Context& ctx, int& rc) {
  if (ctx.args.isEmpty()) return false;
  for (const DataSubCommand& s : kDataSubCommands) {
    if (ctx.args.first() == QLatin1String(s.name)) {
      rc = s.run(ctx, ctx.args.mid(1));
      return true;
    }
  }
  return false;
}

QStringList ContactsDataUsages() {
  QStringList out;
  for (const DataSubCommand& s : kDataSubCommands) out << QString::fromUtf8(s.usage);
  return out;
}

}  // namespace velora::cli
