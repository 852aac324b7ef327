#pragma once
// Plugs the task subsystem into the shell: the task view as view 2, "新建任务" from the menu, F7 and
// the tray, and the 操作 menu's "删除" while the task view is current.

#include <QObject>
#include <QPointer>

#include "ui/tasks/taskview.h"

namespace velora {
struct Platform;
}

namespace velora::ui {

class ShellController;

class TaskSubsystem : public QObject {
  Q_OBJECT
 public:
  TaskSubsystem(ShellController& shell, Platform& platform, QObject* parent = nullptr);

  TaskView* view() const { return view_.data(); }
  // Opens the task editor on a new top-level task; the task view follows when it exists.
  void newTask();

 private:
  QWidget* createView(QWidget* parent);

  ShellController& shell_;
  Platform& platform_;
  QPointer<TaskView> view_;
  int loadedSerial_ = -1;  // ShellController::sessionSerial() of the data the view last loaded
};

}  // namespace velora::ui
