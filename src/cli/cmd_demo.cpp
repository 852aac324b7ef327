// demo NAME [--tasks N] [--contacts N] [--docs N] [--memos N] [--days N] [--seed S]: fills a user's data with generated records so the
// program can be tried at scale. The login password of NAME comes from the first line of standard input.

#include "cli/cli.h"
#include "cli/session_helpers.h"

#include "documents/demodocs.h"
#include "memos/demomemos.h"
#include "tasks/demodata.h"
#include "today/demotoday.h"

#include <optional>

namespace velora::cli {

// NAME comes first, then options as key and value pairs, and at least one count must be given. The
// generators then run in a fixed order: tasks, contacts, documents, memos, five-questions pages.
// The first failure prints its error and returns, and generators that already ran are not undone
// here.
int runDemo(const Context& ctx) {
  // Built once, with each upper limit taken from its generator's constant, so the help text stays
  // in line with the range checks below.
  static const QString usage =
      QStringLiteral("demo NAME [--tasks N] [--contacts N] [--docs N] [--memos N] [--days N] [--seed S]   (tasks 1 "
                     "to %1, contacts 1 to %2, documents 1 to %3, memos 1 to %4, days of five-questions pages 1 to "
                     "%5, at least one)")
          .arg(tasks::kMaxDemoTasks)
          .arg(tasks::kMaxDemoContacts)
          .arg(docs::kMaxDemoDocuments)
          .arg(memos::kMaxDemoMemos)
          .arg(today::kMaxDemoDays);
  QStringList args = ctx.args;
  // An option in NAME's place is refused, so "demo --tasks 5" is not read as a user named
  // "--tasks".
  if (args.isEmpty() || args.first().startsWith(QStringLiteral("--"))) return usageError(usage);
  const QString name = args.takeFirst();
  std::optional<int> count;
  std::optional<int> contacts;
  std::optional<int> documents;
  std::optional<int> memoCount;
  std::optional<int> days;
  quint64 seed = 1;
  while (!args.isEmpty()) {
    const QString key = args.takeFirst();
    // Every key must have a value after it; "demo bob --tasks" ends here with the usage text.
    if (args.isEmpty()) return usageError(usage);
    const QString value = args.takeFirst();
    bool ok = false;
    if (key == u"--tasks") {
      // The number is parsed as 64-bit and checked against its range before being narrowed to int,
      // so a huge value is refused instead of wrapping. "--tasks 0" is refused as well.
      const qlonglong n = value.toLongLong(&ok);
      if (!ok || n < 1 || n > tasks::kMaxDemoTasks) return usageError(QStringLiteral("--tasks: ") + usage);
      // A repeated option overwrites the earlier value, so "--tasks 5 --tasks 9" makes 9.
      count = int(n);
    } else if (key == u"--contacts") {
      const qlonglong n = value.toLongLong(&ok);
      // The contact limit is taken from the tasks demo module, which also generates the contacts.
      if (!ok || n < 1 || n > tasks::kMaxDemoContacts) return usageError(QStringLiteral("--contacts: ") + usage);
      contacts = int(n);
    } else if (key == u"--docs") {
      const qlonglong n = value.toLongLong(&ok);
      if (!ok || n < 1 || n > docs::kMaxDemoDocuments) return usageError(QStringLiteral("--docs: ") + usage);
      documents = int(n);
    } else if (key == u"--memos") {
      const qlonglong n = value.toLongLong(&ok);
      if (!ok || n < 1 || n > memos::kMaxDemoMemos) return usageError(QStringLiteral("--memos: ") + usage);
      memoCount = int(n);
    } else if (key == u"--days") {
      const qlonglong n = value.toLongLong(&ok);
      if (!ok || n < 1 || n > today::kMaxDemoDays) return usageError(QStringLiteral("--days: ") + usage);
      days = int(n);
    } else if (key == u"--seed") {
      // The seed is an unsigned 64-bit number that defaults to 1 when --seed is not given; any
      // text that does not parse is refused.
      seed = value.toULongLong(&ok);
      if (!ok) return usageError(QStringLiteral("--seed takes a non-negative integer"));
    } else {
      return usageError(QStringLiteral("unknown option ") + key);
    }
  }
  // "--seed" on its own is not enough; at least one kind of data must be asked for.
  if (!count && !contacts && !documents && !memoCount && !days) return usageError(usage);

  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, name, rc);
  if (!session) return rc;
  // The same seed on the same day gives the same data.
  const QDateTime now(QDate::currentDate(), QTime(0, 0));
  if (count) {
    tasks::DemoTaskOptions options;
    options.tasks = *count;
    options.seed = seed;
    options.now = now;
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
  }
  if (contacts) {
    tasks::DemoContactOptions options;
    options.contacts = *contacts;
    // The number of contact groups is worked out from the contact count by DemoContactGroups, not
    // given on the command line.
    options.groups = tasks::DemoContactGroups(*contacts);
    options.seed = seed;
    options.now = now;
    auto made = tasks::GenerateDemoContacts(session->db(), options);
    if (!made) {
      printErr(made.error());
      return kExitFailure;
    }
    printOut(QStringLiteral("demo: %1 contacts (%2 birthdays, %3 of them lunar, %4 anniversaries, %5 with reminders), "
                            "%6 appointments")
                 .arg(made->contacts)
                 .arg(made->birthdays)
                 .arg(made->lunarBirthdays)
                 .arg(made->anniversaries)
                 .arg(made->reminderRules)
                 .arg(made->appointments));
  }
  if (documents) {
    docs::DemoDocumentOptions options;
    options.documents = *documents;
    options.seed = seed;
    options.now = now;
    auto made = docs::GenerateDemoDocuments(session->db(), options);
    if (!made) {
      printErr(made.error());
      return kExitFailure;
    }
    printOut(QStringLiteral("demo: %1 documents in %2 folders, %3 with pictures (%4 pictures)")
                 .arg(made->articles)
                 .arg(made->folders)
                 .arg(made->withPictures)
                 .arg(made->pictures));
  }
  if (memoCount) {
    memos::DemoMemoOptions options;
    options.memos = *memoCount;
    options.seed = seed;
    options.now = now;
    auto made = memos::GenerateDemoMemos(session->db(), options);
    if (!made) {
      printErr(made.error());
      return kExitFailure;
    }
    printOut(QStringLiteral("demo: %1 memos, %2 with labels").arg(made->memos).arg(made->labelled));
  }
  if (days) {
    today::DemoTodayOptions options;
    options.days = *days;
    options.seed = seed;
    options.now = now;
    // Five-questions pages are the only generator that also gets the data root folder besides the
    // database.
    auto made = today::GenerateDemoFiveQuestions(session->db(), paths.root(), options);
    if (!made) {
      printErr(made.error());
      return kExitFailure;
    }
    printOut(QStringLiteral("demo: %1 five-questions pages (%2 new)").arg(made->pages).arg(made->created));
  }
  // Reached only when every generator that was asked for succeeded; each one has printed its own
  // summary line.
  return kExitOk;
}

}  // namespace velora::cli
