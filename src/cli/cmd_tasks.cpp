// Task commands: add a task as the task editor saves it, list the task tree, and list the schedule
// rows of a date range. The login password of NAME comes from the first line of standard input.

#include "cli/cli.h"
#include "cli/repeat_option.h"
#include "cli/session_helpers.h"
#include "cli/subcommands.h"

#include "storage/database.h"
#include "tasks/repetition.h"
#include "tasks/taskservice.h"

#include <QRegularExpression>
#include <limits>
#include <optional>

namespace velora::cli {

namespace {

using namespace velora::tasks;

// Dates and minutes must match these formats exactly; anything else parses as invalid.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kMinuteFormat = QStringLiteral("yyyy-MM-dd HH:mm");

QDate parseDate(const QString& text) { return QDate::fromString(text, kDateFormat); }

// Dates a task may carry: the editor's pickers stop here, and far years overflow the text columns.
const QDate kFirstTaskDate(1900, 1, 1);
// Both ends of the range are inclusive.
const QDate kLastTaskDate(2100, 12, 31);
bool inTaskRange(const QDate& d) { return d >= kFirstTaskDate && d <= kLastTaskDate; }
QString outOfTaskRange(const QString& option) {
  return option + QStringLiteral(": dates must lie between 1900-01-01 and 2100-12-31");
}


// Any text that does not match the minute format yields a null QDateTime.
QDateTime parseMinute(const QString& text) {
  const QDateTime t = QDateTime::fromString(text, kMinuteFormat);
  return t.isValid() ? t : QDateTime();
}

// Both bounds are inclusive. For example, "4" with -1..3 gives nullopt, and so does text that is
// not a number.
std::optional<int> parseInt(const QString& text, int low, int high) {
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok || n < low || n > high) return std::nullopt;
  return n;
}

// An invalid time becomes an empty column instead of a formatted date.
QString stamp(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(); }

// --remind at:HH:mm | start:N(m|h|d) | end:N(m|h|d)
std::optional<ReminderRule> parseRemind(const QString& text) {
  // Splits only at the first colon, so "at:08:30" gives kind "at" and value "08:30".
  ReminderRule r;
  const qsizetype colon = text.indexOf(u':');
  if (colon < 0) return std::nullopt;
  const QString kind = text.left(colon);
  const QString value = text.mid(colon + 1);
  if (kind == u"at") {
    const QTime t = QTime::fromString(value, QStringLiteral("HH:mm"));
    if (!t.isValid()) return std::nullopt;
    r.rule = kRemindAtTimeOnStartDay;
    r.timeOfDay = t;
    return r;
  }
  // Every kind other than at, start and end is refused.
  if (kind != u"start" && kind != u"end") return std::nullopt;
  // The editor's lead-time box runs 0–999 (minutes, hours or days).
  static const QRegularExpression lead(QStringLiteral("^(\\d{1,3})([mhd])$"));
  // For example, "15m" gives amount 15 in minutes. "1000m" (four digits) and "15s" do not match.
  // "0d" is accepted.
  const QRegularExpressionMatch m = lead.match(value);
  if (!m.hasMatch()) return std::nullopt;
  r.rule = kind == u"start" ? kRemindBeforeStart : kRemindBeforeEnd;
  r.amount = m.captured(1).toInt();
  const QChar unit = m.captured(2).at(0);
  r.unit = unit == u'm' ? kLeadMinutes : unit == u'h' ? kLeadHours : kLeadDays;
  return r;
}

// The usage text shown for every add error, appended by addUsage.
const char kAddUsage[] =
    "task add NAME --subject TEXT [--goal TEXT] [--remark TEXT] [--labels TEXT] [--priority -1..3] "
    "[--progress 0..100] [--style ID] [--parent ID] [--start \"yyyy-MM-dd HH:mm\"] [--end \"yyyy-MM-dd HH:mm\"] "
    "[--remind at:HH:mm|start:N(m|h|d)|end:N(m|h|d)] [--repeat daily:N|weekly:N:FFFFFFF|monthly:D:M|"
    "monthly:last:M|yearly:MONTH:D|yearly:MONTH:last --from yyyy-MM-dd (--count N | --until yyyy-MM-dd)]";

int addUsage(const QString& problem) {
  return usageError(problem + QStringLiteral("\nusage: velora-cli [--home DIR] ") + QString::fromLatin1(kAddUsage));
}

// args is taken by value because the parser consumes it word by word.
int runTaskAdd(const Context& ctx, QStringList args) {
  // NAME must be the first word, before any option.
  if (args.isEmpty() || args.first().startsWith(QStringLiteral("--"))) return addUsage(QStringLiteral("task add needs NAME"));
  const QString name = args.takeFirst();

  static const QStringList known = {
      QStringLiteral("--subject"), QStringLiteral("--goal"),   QStringLiteral("--remark"), QStringLiteral("--labels"),
      QStringLiteral("--priority"), QStringLiteral("--progress"), QStringLiteral("--style"), QStringLiteral("--parent"),
      QStringLiteral("--start"),   QStringLiteral("--end"),    QStringLiteral("--remind"), QStringLiteral("--repeat"),
      QStringLiteral("--from"),    QStringLiteral("--count"),  QStringLiteral("--until")};
  // Every option takes the next word as its value without looking at it, so "--subject --goal"
  // sets the subject to "--goal". A repeated option keeps only its last value.
  QHash<QString, QString> opt;
  while (!args.isEmpty()) {
    const QString key = args.takeFirst();
    if (!known.contains(key)) return addUsage(QStringLiteral("unknown option ") + key);
    if (args.isEmpty()) return addUsage(key + QStringLiteral(" needs a value"));
    opt.insert(key, args.takeFirst());
  }

  const QDateTime now = QDateTime::currentDateTime();
  // Starts from the editor's empty form at the current time, so options that are not given keep
  // the form's defaults.
  TaskRecord rec = TaskRecord::emptyForm(now);
  if (!opt.contains(QStringLiteral("--subject"))) return addUsage(QStringLiteral("--subject is required"));
  rec.subject = opt.value(QStringLiteral("--subject"));
  // A subject that is only whitespace is refused.
  if (rec.subject.trimmed().isEmpty()) return addUsage(QStringLiteral("--subject must not be blank"));
  rec.goal = opt.value(QStringLiteral("--goal"));
  rec.remarks = opt.value(QStringLiteral("--remark"));
  rec.labelText = opt.value(QStringLiteral("--labels"));
  if (opt.contains(QStringLiteral("--priority"))) {
    auto p = parseInt(opt.value(QStringLiteral("--priority")), -1, 3);
    if (!p) return addUsage(QStringLiteral("--priority takes -1..3"));
    rec.priority = *p;
  }
  if (opt.contains(QStringLiteral("--progress"))) {
    auto p = parseInt(opt.value(QStringLiteral("--progress")), 0, 100);
    if (!p) return addUsage(QStringLiteral("--progress takes 0..100"));
    rec.progress = *p;
  }
  // The style id is kept outside rec as well, so that its existence can be checked once the
  // database is open.
  std::optional<int> style;
  if (opt.contains(QStringLiteral("--style"))) {
    style = parseInt(opt.value(QStringLiteral("--style")), 0, std::numeric_limits<int>::max());
    if (!style) return addUsage(QStringLiteral("--style takes a style id"));
    rec.style = style;
  }
  if (opt.contains(QStringLiteral("--parent"))) {
    auto p = parseInt(opt.value(QStringLiteral("--parent")), 1, std::numeric_limits<int>::max());
    if (!p) return addUsage(QStringLiteral("--parent takes a task id"));
    rec.parentId = *p;
  }
  // --start and --end share the same parsing and range check.
  for (const QString& key : {QStringLiteral("--start"), QStringLiteral("--end")}) {
    if (!opt.contains(key)) continue;
    const QDateTime t = parseMinute(opt.value(key));
    if (!t.isValid()) return addUsage(key + QStringLiteral(" takes \"yyyy-MM-dd HH:mm\""));
    if (!inTaskRange(t.date())) return addUsage(outOfTaskRange(key));
    (key == u"--start" ? rec.start : rec.end) = t;
  }
  // End equal to start is allowed; only an end before the start is refused.
  if (rec.start.isValid() && rec.end.isValid() && rec.end < rec.start)
    return addUsage(QStringLiteral("--end must not lie before --start"));
  if (opt.contains(QStringLiteral("--remind"))) {
    auto r = parseRemind(opt.value(QStringLiteral("--remind")));
    if (!r)
      return addUsage(QStringLiteral("--remind takes at:HH:mm, start:N(m|h|d) or end:N(m|h|d) with N from 0 to 999"));
    rec.remind = true;
    rec.reminder = *r;
  }

  // These are checked even without --repeat, so stray repetition options can be refused below.
  const bool hasFrom = opt.contains(QStringLiteral("--from"));
  const bool hasCount = opt.contains(QStringLiteral("--count"));
  const bool hasUntil = opt.contains(QStringLiteral("--until"));
  if (opt.contains(QStringLiteral("--repeat"))) {
    if (!ParseRepeatOption(opt.value(QStringLiteral("--repeat")), rec.repeat))
      return addUsage(QStringLiteral("--repeat: unknown rule ") + opt.value(QStringLiteral("--repeat")));
    if (!hasFrom) return addUsage(QStringLiteral("--repeat needs --from"));
    // Exactly one of --count and --until is allowed; giving both or neither fails.
    if (hasCount == hasUntil) return addUsage(QStringLiteral("--repeat needs one of --count and --until"));
    rec.repeat.start = parseDate(opt.value(QStringLiteral("--from")));
    if (!rec.repeat.start.isValid()) return addUsage(QStringLiteral("--from takes yyyy-MM-dd"));
    if (!inTaskRange(rec.repeat.start)) return addUsage(outOfTaskRange(QStringLiteral("--from")));
    if (hasCount) {
      // The count's upper bound is kMaxRepeatCount, which the message gives as 100.
      auto n = parseInt(opt.value(QStringLiteral("--count")), 1, kMaxRepeatCount);
      if (!n) return addUsage(QStringLiteral("--count takes 1..100"));
      rec.repeat.byEndDate = false;
      rec.repeat.count = *n;
    } else {
      rec.repeat.end = parseDate(opt.value(QStringLiteral("--until")));
      if (!rec.repeat.end.isValid()) return addUsage(QStringLiteral("--until takes yyyy-MM-dd"));
      if (!inTaskRange(rec.repeat.end)) return addUsage(outOfTaskRange(QStringLiteral("--until")));
      rec.repeat.byEndDate = true;
    }
    rec.repeats = true;
    // The repetition page settles the count or the end date before the editor saves.
    rec.repeat = ReconcileRepeatRange(rec.repeat);
    if (!inTaskRange(rec.repeat.end))
      return addUsage(QStringLiteral("--count: the repetition would run past 2100-12-31"));
  } else if (hasFrom || hasCount || hasUntil) {
    return addUsage(QStringLiteral("--from, --count and --until go with --repeat"));
  }

  // All option parsing is done, so the login happens only for a complete request.
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, name, rc);
  if (!session) return rc;
  db::Database& db = session->db();

  // The save check may demand both a start and an end; in that case nothing is saved.
  if (CheckBeforeSave(rec) == SaveCheck::NeedsStartAndEnd) {
    printErr(QString::fromUtf16(kNeedStartAndEndMessage));
    return kExitFailure;
  }
  // The parent id must name an existing task; a failed query or a null result means it does not
  // exist.
  if (rec.parentId > 0) {
    auto found = db.scalar(QStringLiteral("select id from mytask where id=?"), {rec.parentId});
    if (!found || found->isNull()) {
      printErr(QStringLiteral("上级任务不存在：") + QString::number(rec.parentId));
      return kExitFailure;
    }
  }
  // The same existence check is made for the calendar style.
  if (style) {
    auto found = db.scalar(QStringLiteral("select id from daystyle where id=?"), {*style});
    if (!found || found->isNull()) {
      printErr(QStringLiteral("日历类型不存在：") + QString::number(*style));
      return kExitFailure;
    }
  }

  TaskService service(db);
  SaveTaskRequest request;
  request.record = rec;
  // Every unknown label is answered Yes, so it is created. Messages from the service go to
  // standard error.
  auto saved = service.saveTask(
      request, [](const QString&) { return CreateLabelAnswer::Yes; }, [](const QString& m) { printErr(m); });
  if (!saved) {
    printErr(saved.error());
    return kExitFailure;
  }
  // On success only the new task's id is printed.
  printOut(QString::number(saved->id));
  return kExitOk;
}

// Takes exactly one word, NAME.
int runTaskList(const Context& ctx, const QStringList& args) {
  if (args.size() != 1) return usageError(QStringLiteral("task list NAME"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, args.first(), rc);
  if (!session) return rc;
  TaskService service(session->db());
  if (Status st = service.load(); !st) {
    printErr(st.error());
    return kExitFailure;
  }
  const TaskForest& tree = service.tree();
  // Prints in preorder. Each line has id, parent id, level, progress, priority and subject.
  for (qint64 id : tree.preorder()) {
    const TaskNode* n = tree.node(id);
    printOut(QString::number(n->id) + u'\t' + QString::number(n->parentId) + u'\t' + QString::number(n->nodeLevel) +
             u'\t' + QString::number(n->progress) + u'\t' + QString::number(n->priority) + u'\t' +
             TabField(n->subject));
  }
  return kExitOk;
}

}  // namespace

// The first word picks add or list, and the remaining words go to that handler.
int runTask(const Context& ctx) {
  QStringList args = ctx.args;
  if (args.isEmpty()) return usageError(QStringLiteral("task: add NAME --subject TEXT ... | list NAME"));
  const QString verb = args.takeFirst();
  if (verb == u"add") return runTaskAdd(ctx, args);
  if (verb == u"list") return runTaskList(ctx, args);
  return usageError(QStringLiteral("unknown task command ") + verb);
}

// Expects NAME FROM TO. The order of the two dates is not checked here.
int runSchedule(const Context& ctx) {
  if (ctx.args.size() != 3) return usageError(QStringLiteral("schedule NAME FROM TO   (dates yyyy-MM-dd)"));
  const QDate from = parseDate(ctx.args[1]);
  const QDate to = parseDate(ctx.args[2]);
  if (!from.isValid() || !to.isValid()) return usageError(QStringLiteral("schedule: dates are yyyy-MM-dd"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, ctx.args[0], rc);
  if (!session) return rc;
  auto rows = ScheduleRowsInRange(session->db(), from, to);
  if (!rows) {
    printErr(rows.error());
    return kExitFailure;
  }
  // Prints id, group id, start, end and remind time; a missing time gives an empty column.
  // Reminded and in-series are printed as 1 or 0, then the title.
  for (const ScheduleRow& r : *rows)
    printOut(QString::number(r.id) + u'\t' + QString::number(r.groupId) + u'\t' + stamp(r.start) + u'\t' +
             stamp(r.end) + u'\t' + stamp(r.remindAt) + u'\t' + (r.reminded ? u'1' : u'0') + u'\t' +
             (r.inSeries ? u'1' : u'0') + u'\t' + TabField(r.title));
  return kExitOk;
}

}  // namespace velora::cli
