// today NAME [DATE]: the Success Today page of a day as text: the date with its lunar date, the
// day's entries as `agenda` prints them, the to-do list, and whether the day's five questions are
// saved. The login password of NAME comes from the first line of standard input.

#include "cli/agenda_format.h"
#include "cli/cli.h"
#include "cli/session_helpers.h"

#include "documents/documentservice.h"
#include "labels/labels.h"
#include "tasks/taskservice.h"
#include "today/todayservice.h"

namespace velora::cli {

int runToday(const Context& ctx) {
  const QString usage = QStringLiteral("today NAME [DATE]   (date yyyy-MM-dd, today when not given)");
  if (ctx.args.isEmpty() || ctx.args.size() > 2) return usageError(usage);
  QDate day = QDate::currentDate();
  if (ctx.args.size() == 2) {
    day = QDate::fromString(ctx.args[1], QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid() || day.year() < 1900 || day.year() > 9999)
      return usageError(QStringLiteral("today: the date is yyyy-MM-dd"));
  }
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, ctx.args[0], rc);
  if (!session) return rc;
  bool failed = false;

  printOut(agendaDayLine(day));
  const today::DayEntries entries = today::LoadDayEntries(session->db(), day);
  for (const QString& e : entries.errors) printErr(e);
  failed = failed || !entries.errors.isEmpty();
  for (const schedule::ScheduleItem& item : entries.items) printOut(agendaItemLine(item));

  // The to-do list as the view shows it at first: every label, grouped by due date.
  tasks::TaskService taskService(session->db());
  if (Status st = taskService.load(); !st) {
    printErr(QStringLiteral("today: ") + st.error());
    failed = true;
  } else {
    const tasks::ViewTree list =
        taskService.pendingList(QString::fromUtf16(kAllLabelsCaption), tasks::kGroupByEnd);
    for (const tasks::ViewRow& row : list.rows) {
      if (row.taskId == 0) continue;
      const tasks::TaskNode* task = taskService.tree().node(row.taskId);
      if (!task) continue;
      const QString group = row.parent >= 0 ? list.rows.at(row.parent).caption : QString();
      printOut(QStringLiteral("待办\t") + agendaField(group) + u'\t' + QString::number(task->id) + u'\t' +
               agendaField(task->subject));
    }
  }

  docs::DocumentService documents(session->db(), paths.root());
  today::TodayService service(session->db(), documents);
  auto page = service.loadFiveQuestions(day);
  if (!page) {
    printErr(QStringLiteral("today: ") + page.error());
    failed = true;
  } else if (page->saved()) {
    printOut(QString::fromUtf16(today::kFiveQuestionsLabel) + QStringLiteral("\t已保存\t") +
             page->updated.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
  } else {
    printOut(QString::fromUtf16(today::kFiveQuestionsLabel) + QStringLiteral("\t未保存"));
  }
  return failed ? kExitFailure : kExitOk;
}

}  // namespace velora::cli
