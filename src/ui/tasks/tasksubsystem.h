#pragma once
// Plugs the task subsystem into the shell: the task view as view 2, "新建任务" from the menu, F7 and
// the tray, and the 操作 menu's "删除" while the task view is current.

#include <QObject>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

#include "ui/tasks/taskview.h"

namespace velora {
struct Platform;
}

namespace velora::ui {

class ShellController;
class TaskEditor;

class TaskSubsystem : public QObject {
  Q_OBJECT
 public:
  TaskSubsystem(ShellController& shell, Platform& platform, QObject* parent = nullptr);

  TaskView* view() const { return view_.data(); }
  // Opens the task editor on a new top-level task; the task view follows when it exists.
  void newTask();
  // The editor for the schedule: on a task, on one occurrence (a schedule row that becomes a task
  // of its own), or on a new task over a picked range. True when something was saved.
  bool editTask(qint64 taskId);
  bool editOccurrence(qint64 taskId, qint64 rowId, const QDateTime& start, const QDateTime& end);
  bool newTaskAt(const QDateTime& start, const QDateTime& end);
  // Tasks changed elsewhere (the schedule): their nodes in the task view follow.
  void refreshTasks(const QList<qint64>& taskIds);
  // A task (0: a new one) for another window (a contact's activities): its id and subject after a
  // save.
  struct SavedTask {
    qint64 id = 0;
    QString subject;
  };
  std::optional<SavedTask> editTaskFor(qint64 taskId, QWidget* owner);

  // "设置为任务并删除此便笺": a new task from a memo's text; saving it deletes the memo. True when
  // the task was stored.
  bool newTaskFromMemo(qint64 memoKey, const QString& memoText, QWidget* owner = nullptr);

  // Every task editor made from now on gets these windows (the contact picker and editor).
  using HookSetter = std::function<void(TaskEditor& editor)>;
  void setEditorHookSetter(HookSetter setter) { hookSetter_ = std::move(setter); }

 signals:
  // Task data that the schedule shows changed (ReloadSchedule with force).
  void scheduleChanged();

 private:
  QWidget* createView(QWidget* parent);
  // Runs the editor over the task view's service when the view exists, else over one of its own.
  std::optional<SavedTask> runEditor(const std::function<void(TaskEditor&)>& start, QWidget* owner = nullptr);

  ShellController& shell_;
  Platform& platform_;
  QPointer<TaskView> view_;
  HookSetter hookSetter_;
  int loadedSerial_ = -1;  // ShellController::sessionSerial() of the data the view last loaded
};

}  // namespace velora::ui
