#pragma once
// Plugs the schedule into the shell: the schedule view as view 1, its editors through the task
// subsystem, "到今天" and "从日历中删除" while it is current, and the reloads its data needs when
// the task view, the task editor or the options change something.

#include <QObject>
#include <QPointer>

#include "ui/schedule/scheduleview.h"

namespace velora {
struct Platform;
}

namespace velora::ui {

class ShellController;
class TaskSubsystem;

class ScheduleSubsystem : public QObject {
  Q_OBJECT
 public:
  ScheduleSubsystem(ShellController& shell, Platform& platform, TaskSubsystem& tasks, QObject* parent = nullptr);

  ScheduleView* view() const { return view_.data(); }
  // ReloadSchedule with force, when the view exists.
  void reloadSchedule();
  // The contact editor for contact entries (true when it saved).
  void setContactOpener(std::function<bool(qint64 contactKey)> opener);

 private:
  QWidget* createView(QWidget* parent);
  ScheduleView::Display display() const;

  ShellController& shell_;
  Platform& platform_;
  TaskSubsystem& tasks_;
  QPointer<ScheduleView> view_;
  ScheduleView::Openers openers_;
  bool followingTasks_ = false;  // the task view is taking in an edit made here
};

}  // namespace velora::ui
