#pragma once
// Plugs Success Today into the shell: the day page as view 0 with the task view's to-do panel in
// its centre, the main menu's "保存成功五问" and "到今天" while it is current, its toolbar buttons
// following the main menu's items, and the reloads after a login, a user switch or a task change.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "ui/today/todayview.h"

namespace velora {
struct Platform;
namespace docs {
class DocumentService;
}
}  // namespace velora

namespace velora::ui {

class DocumentSubsystem;
class ScheduleSubsystem;
class ShellController;
class TaskSubsystem;

class TodaySubsystem : public QObject {
  Q_OBJECT
 public:
  // The schedule follows task edits made here through the task subsystem; it is taken so the
  // day page is made after it.
  TodaySubsystem(ShellController& shell, Platform& platform, TaskSubsystem& tasks, ScheduleSubsystem& schedule,
                 DocumentSubsystem& documents, QObject* parent = nullptr);
  ~TodaySubsystem() override;

  TodayView* view() const { return view_.data(); }
  // The contact editor for contact rows of the day list (true when it saved).
  void setContactOpener(std::function<bool(qint64 contactKey)> opener);
  // The moment "today" means for views made from now on (tests pin it).
  void setClock(TodayView::Clock clock) { clock_ = std::move(clock); }

 private:
  QWidget* createView(QWidget* parent);
  void borrowTodoPanel();
  docs::DocumentService* documentService();

  ShellController& shell_;
  TaskSubsystem& tasks_;
  DocumentSubsystem& documents_;
  QPointer<TodayView> view_;
  TodayView::Openers openers_;
  TodayView::Clock clock_;
  // Used only while the documents have no session of their own.
  std::unique_ptr<docs::DocumentService> ownDocuments_;
  db::Database* ownDocumentsDb_ = nullptr;
  QPointer<QObject> pendingWatch_;  // the task view whose to-do double-clicks are followed
  int loadedSerial_ = -1;
};

}  // namespace velora::ui
