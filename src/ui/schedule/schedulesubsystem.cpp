/*
 * Connects the schedule view to the shell. It registers a creator that builds the view on demand,
 * with a database provider tied to the open session, display settings read from the options, and
 * openers that route edits through the task subsystem. The shell's 到今天 and delete commands are
 * wrapped so they act on the view only while it is current; otherwise they fall through to the
 * handler that was set before. Schedule changes from tasks, applied options and a newly opened
 * session force a reload, except while the view's own edit is being passed on to the task view.
 */
#include "ui/schedule/schedulesubsystem.h"

#include "accounts/session.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellcontroller.h"
#include "ui/tasks/tasksubsystem.h"
#include "ui/shell/viewtools.h"

#include <QAction>
#include <QScopedValueRollback>

namespace velora::ui {

namespace {
constexpr int kScheduleView = 1;
}

ScheduleSubsystem::ScheduleSubsystem(ShellController& shell, Platform& platform, TaskSubsystem& tasks,
                                     QObject* parent)
    : QObject(parent), shell_(shell), platform_(platform), tasks_(tasks) {
  // The view is built only when the shell asks for view kScheduleView; until then view_ is null
  // and reloads do nothing.
  shell_.setViewCreator(kScheduleView, [this](QWidget* parent) { return createView(parent); });

  // "到今天" and the 操作 menu's delete act here while the schedule is the current view.
  auto current = [this] {
    return view_ && shell_.mainWindow() && shell_.mainWindow()->currentView() == kScheduleView;
  };
  for (ShellCommand command : {ShellCommand::ToToday, ShellCommand::DeleteInView}) {
    // The handler set before this one is kept and called when the schedule is not current, so
    // these commands still work for other views. An empty previous handler makes the command do
    // nothing there.
    std::function<void()> previous = shell_.command(command);
    shell_.setCommand(command, [this, command, current, previous] {
      if (current()) {
        if (command == ShellCommand::ToToday)
          view_->goToToday();
        else
          view_->deleteSelected();
      } else if (previous) {
        previous();
      }
    });
  }

  connect(&tasks_, &TaskSubsystem::scheduleChanged, this, &ScheduleSubsystem::reloadSchedule);
  connect(&shell_, &ShellController::optionsApplied, this, &ScheduleSubsystem::reloadSchedule);
  connect(&shell_, &ShellController::sessionOpened, this, &ScheduleSubsystem::reloadSchedule);
}

void ScheduleSubsystem::reloadSchedule() {
  // followingTasks_ is set while refreshTasks runs for an edit made in this view, so a
  // scheduleChanged raised by that refresh does not reload the view a second time.
  if (view_ && !followingTasks_) view_->reloadSchedule(true);
}

void ScheduleSubsystem::setContactOpener(std::function<bool(qint64 contactKey)> opener) {
  openers_.editContact = std::move(opener);
  // Also stored in openers_, so a view created later picks up the contact opener in createView.
  if (view_) view_->setOpeners(openers_);
}

ScheduleView::Display ScheduleSubsystem::display() const {
  // Read at every forced reload, so the options take effect at once.
  const Settings& s = shell_.settings();
  ScheduleView::Display d;
  d.showLunar = s.get(cfg::ShowLunar);
  d.options.festivals = s.get(cfg::ShowFestivals);
  d.options.contacts = s.get(cfg::ShowContactReminders);
  return d;
}

QWidget* ScheduleSubsystem::createView(QWidget* parent) {
  auto* view = new ScheduleView(
      [this]() -> db::Database* {
        Session* s = shell_.session();
        // With no open session there is no database, and the view then shows nothing.
        return s && s->isOpen() ? &s->db() : nullptr;
      },
      shell_.paths(), [this] { return display(); }, {}, parent);
  // Filling openers_ itself keeps the editContact set by setContactOpener alongside the task
  // openers.
  ScheduleView::Openers& openers = openers_;
  openers.editTask = [this](qint64 id) { return tasks_.editTask(id); };
  openers.editOccurrence = [this](qint64 id, qint64 row, const QDateTime& start, const QDateTime& end) {
    return tasks_.editOccurrence(id, row, start, end);
  };
  openers.newTask = [this](const QDateTime& start, const QDateTime& end) { return tasks_.newTaskAt(start, end); };
  openers.openAddress = [this](const QString& address) { platform_.shell->ShellOpen(address); };
  view->setOpeners(openers);
  connect(view, &ScheduleView::tasksChanged, this, [this](const QList<qint64>& ids) {
    // The task view follows the schedule's edit; the schedule itself already shows it.
    const QScopedValueRollback<bool> quiet(followingTasks_, true);
    tasks_.refreshTasks(ids);
  });

  // Buttons for other windows follow the main window's menu items.
  FollowShellTools(shell_, view);
  // The QPointer becomes null when the view is destroyed, which stops reloads and commands from
  // reaching it.
  view_ = view;
  view->reloadSchedule(true);
  return view;
}

}  // namespace velora::ui
