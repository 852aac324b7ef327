/*
 * Connects the task part of the program to the shell. The constructor registers a view creator and
 * two shell commands. createView builds the TaskView, gives it a database provider tied to the
 * shell's session and an editor opener, and remembers it in view_. Every public editing call goes
 * through runEditor, which runs a modal TaskEditor over the view's TaskService when one exists,
 * else over a temporary one, and then tells the view or emits scheduleChanged. loadedSerial_
 * records which session the view last loaded, so a reopened session reloads it only once.
 */
#include "ui/tasks/tasksubsystem.h"

#include <QAction>
#include <memory>

#include "accounts/session.h"
#include "tasks/taskservice.h"
#include "platform/platform.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellcontroller.h"
#include "ui/tasks/taskeditor.h"
#include "ui/tasks/taskview.h"
#include "ui/shell/viewtools.h"

namespace velora::ui {

namespace {
// Id under which the shell asks for the task view; the delete command compares the main window's
// current view with the same number.
constexpr int kTaskView = 2;
}

TaskSubsystem::TaskSubsystem(ShellController& shell, Platform& platform, QObject* parent)
    : QObject(parent), shell_(shell), platform_(platform) {
  shell_.setViewCreator(kTaskView, [this](QWidget* parent) { return createView(parent); });
  shell_.setCommand(ShellCommand::NewTask, [this] { newTask(); });
  shell_.setCommand(ShellCommand::DeleteInView, [this] {
    // Delete is a shared shell command: it acts here only while the task view exists and is the
    // view shown.
    if (view_ && shell_.mainWindow() && shell_.mainWindow()->currentView() == kTaskView) view_->deleteSelected();
  });
  connect(&shell_, &ShellController::sessionOpened, this, [this] {
    // With 任务 as the start view the view was made, and loaded, while this session opened.
    if (view_ && loadedSerial_ != shell_.sessionSerial()) view_->reload();
    loadedSerial_ = shell_.sessionSerial();
  });
}

QWidget* TaskSubsystem::createView(QWidget* parent) {
  auto* view = new TaskView(
      [this]() -> db::Database* {
        Session* s = shell_.session();
        // A missing or closed session yields no database, and the view then has nothing to show.
        return s && s->isOpen() ? &s->db() : nullptr;
      },
      {}, parent);
  view->setEditorOpener([this, view](qint64 taskId, qint64 parentId) -> std::optional<qint64> {
    // The view has no service until a database has been loaded, so no editor opens.
    if (!view->service()) return std::nullopt;
    TaskEditor editor(*view->service(), shell_.paths(), *platform_.sound, *platform_.shell, shell_.mainWindow());
    if (hookSetter_) hookSetter_(editor);
    if (taskId > 0) {
      editor.startEdit(taskId);
    } else {
      editor.startNew(parentId);
    }
    if (editor.exec() != QDialog::Accepted) return std::nullopt;
    // The result goes to TaskView::openEditor, which calls taskSaved only for a nonzero id.
    return editor.savedTaskId();
  });
  FollowShellTools(shell_, view);
  connect(view, &TaskView::scheduleChanged, this, &TaskSubsystem::scheduleChanged);
  view_ = view;
  // Loads the current session's data now and records its serial, so the sessionOpened handler does
  // not load the same session a second time.
  view->reload();
  loadedSerial_ = shell_.sessionSerial();
  return view;
}

std::optional<TaskSubsystem::SavedTask> TaskSubsystem::runEditor(const std::function<void(TaskEditor&)>& start,
                                                                 QWidget* owner) {
  Session* session = shell_.session();
  if (!session || !session->isOpen()) return std::nullopt;
  // Declared before the editor so it is destroyed after it: the editor uses the service for as
  // long as it exists.
  std::unique_ptr<tasks::TaskService> own;
  tasks::TaskService* service = view_ ? view_->service() : nullptr;
  if (!service) {
    own = std::make_unique<tasks::TaskService>(session->db());
    // A temporary service that fails to load opens no editor.
    if (!own->load()) return std::nullopt;
    service = own.get();
  }
  TaskEditor editor(*service, shell_.paths(), *platform_.sound, *platform_.shell,
                    owner ? owner : static_cast<QWidget*>(shell_.mainWindow()));
  if (hookSetter_) hookSetter_(editor);
  start(editor);
  // A cancelled dialog and an accepted one with no saved id both count as nothing saved.
  if (editor.exec() != QDialog::Accepted || editor.savedTaskId() == 0) return std::nullopt;
  // Without a view nothing else tells the schedule, so the signal is emitted directly.
  if (view_)
    view_->taskSaved(editor.savedTaskId());  // which tells the schedule
  else
    emit scheduleChanged();
  return SavedTask{editor.savedTaskId(), editor.savedSubject()};
}

bool TaskSubsystem::editTask(qint64 taskId) {
  return runEditor([taskId](TaskEditor& e) { e.startEdit(taskId); }).has_value();
}

bool TaskSubsystem::editOccurrence(qint64 taskId, qint64 rowId, const QDateTime& start, const QDateTime& end) {
  return runEditor([=](TaskEditor& e) { e.startOccurrence(taskId, rowId, start, end); }).has_value();
}

bool TaskSubsystem::newTaskAt(const QDateTime& start, const QDateTime& end) {
  return runEditor([=](TaskEditor& e) { e.startNewAt(start, end); }).has_value();
}

std::optional<TaskSubsystem::SavedTask> TaskSubsystem::editTaskFor(qint64 taskId, QWidget* owner) {
  return runEditor(
      [taskId](TaskEditor& e) {
        // A non-positive id opens a new top-level task.
        if (taskId > 0)
          e.startEdit(taskId);
        else
          e.startNew(0);
      },
      owner);
}

bool TaskSubsystem::newTaskFromMemo(qint64 memoKey, const QString& memoText, QWidget* owner) {
  return runEditor([memoKey, memoText](TaskEditor& e) { e.startFromMemo(memoKey, memoText); }, owner).has_value();
}

void TaskSubsystem::refreshTasks(const QList<qint64>& taskIds) {
  if (!view_) return;
  // Each id goes through the view's save path one by one, and each call also emits
  // scheduleChanged.
  for (qint64 id : taskIds) view_->taskSaved(id);
}

void TaskSubsystem::newTask() {
  if (view_) {
    view_->newTask();
    return;
  }
  // The task view has not been opened yet: the editor saves through a service of its own.
  runEditor([](TaskEditor& e) { e.startNew(0); });
}

}  // namespace velora::ui
