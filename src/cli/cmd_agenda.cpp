// The schedule from the command line: the day list of a date as the schedule shows it, and what
// the reminder poll would raise at a minute. The login password of NAME comes from the first line
// of standard input.

#include "cli/cli.h"
#include "cli/agenda_format.h"
#include "cli/session_helpers.h"

#include "schedule/reminders.h"
#include "schedule/schedule.h"

namespace velora::cli {

namespace {

using namespace velora::schedule;

const QString kMinuteFormat = QStringLiteral("yyyy-MM-dd HH:mm");

}  // namespace

int runAgenda(const Context& ctx) {
  if (ctx.args.size() != 2) return usageError(QStringLiteral("agenda NAME DATE   (date yyyy-MM-dd)"));
  const QDate day = QDate::fromString(ctx.args[1], QStringLiteral("yyyy-MM-dd"));
  // The lunar table and the stored texts cover these years.
  if (!day.isValid() || day.year() < 1900 || day.year() > 9999)
    return usageError(QStringLiteral("agenda: the date is yyyy-MM-dd"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, ctx.args[0], rc);
  if (!session) return rc;
  const ScheduleLoad load = LoadSchedule(session->db(), ScheduleWindow::forMonth(day), ScheduleOptions{});
  for (const QString& e : load.errors) printErr(e);
  printOut(agendaDayLine(day));
  for (const ScheduleItem& item : ItemsOfDay(load.items, day)) printOut(agendaItemLine(item));
  return load.errors.isEmpty() ? kExitOk : kExitFailure;
}

int runRemind(const Context& ctx) {
  const QString usage = QStringLiteral("remind NAME --list [--at \"yyyy-MM-dd HH:mm\"]");
  if (ctx.args.size() < 2 || ctx.args[1] != QStringLiteral("--list")) return usageError(usage);
  QDateTime at = QDateTime::currentDateTime();
  if (ctx.args.size() == 4 && ctx.args[2] == QStringLiteral("--at")) {
    at = QDateTime::fromString(ctx.args[3], kMinuteFormat);
    if (!at.isValid()) return usageError(QStringLiteral("remind: --at takes \"yyyy-MM-dd HH:mm\""));
  } else if (ctx.args.size() != 2) {
    return usageError(usage);
  }
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, ctx.args[0], rc);
  if (!session) return rc;
  const DueSelection due = SelectDue(session->db(), at);
  for (const QString& e : due.errors) printErr(e);
  for (const DueReminder& d : due.reminders)
    printOut((d.kind == ReminderKind::Task ? QStringLiteral("任务") : QStringLiteral("人脉")) + u'\t' +
             QString::number(d.rowId) + u'\t' + d.moment.toString(kMinuteFormat) + u'\t' + agendaField(d.title));
  return due.errors.isEmpty() ? kExitOk : kExitFailure;
}

}  // namespace velora::cli
