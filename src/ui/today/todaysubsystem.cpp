/*
 * Wires the day page into the shell: registers a creator for view 0, takes over two shell
 * commands, and keeps the page in step with session opening and closing and with task schedule
 * changes. createView builds the TodayView with providers that read the shell's session and
 * documentService, ties its toolbar actions to the main window's actions, and listens for the main
 * window showing view 0, when borrowTodoPanel moves the task view's to-do panel into the page.
 * view_ and pendingWatch_ are QPointers, so each handler checks the view before use and does
 * nothing once it is destroyed.
 */
#include "ui/today/todaysubsystem.h"

#include "accounts/session.h"
#include "documents/documentservice.h"
#include "platform/platform.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/documentsubsystem.h"
#include "ui/schedule/schedulesubsystem.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellcontroller.h"
#include "ui/tasks/tasksubsystem.h"
#include "ui/tasks/taskview.h"

#include <QAction>

namespace velora::ui {

namespace {
constexpr int kTodayView = 0;
constexpr int kTaskView = 2;
}  // namespace

TodaySubsystem::TodaySubsystem(ShellController& shell, Platform& platform, TaskSubsystem& tasks,
                               ScheduleSubsystem& schedule, DocumentSubsystem& documents, QObject* parent)
    : QObject(parent), shell_(shell), tasks_(tasks), documents_(documents) {
  Q_UNUSED(platform);
  Q_UNUSED(schedule);
  shell_.setViewCreator(kTodayView, [this](QWidget* parent) { return createView(parent); });
  // The menu item runs the save button whenever the view exists (it shows only on this view).
  shell_.setCommand(ShellCommand::SaveFiveQuestions, [this] {
    if (view_) view_->saveFiveQuestions();
  });
  // The previous ToToday command is captured so it still runs whenever the day page is missing or
  // not the current view; this chains to it rather than replacing it.
  std::function<void()> previous = shell_.command(ShellCommand::ToToday);
  shell_.setCommand(ShellCommand::ToToday, [this, previous] {
    if (view_ && shell_.mainWindow() && shell_.mainWindow()->currentView() == kTodayView)
      view_->goToToday();
    else if (previous)
      previous();
  });

  connect(&shell_, &ShellController::sessionOpened, this, [this] {
    // With this view as the start view it was made, and loaded, while the session opened.
    if (view_ && loadedSerial_ != shell_.sessionSerial()) view_->reload();
    // A view made during this session already loaded it and set the same serial in createView, so
    // the check above keeps it from loading twice.
    loadedSerial_ = shell_.sessionSerial();
  });
  connect(&shell_, &ShellController::sessionClosing, this, [this] {
    // The goal is stored while the closing session's database can still be reached; the private
    // document service is dropped because it was built on that database.
    if (view_) view_->storeGoal();
    ownDocuments_.reset();
    ownDocumentsDb_ = nullptr;
  });
  connect(&tasks_, &TaskSubsystem::scheduleChanged, this, [this] {
    if (view_) view_->refreshDayList();
  });
}

TodaySubsystem::~TodaySubsystem() = default;

void TodaySubsystem::setContactOpener(std::function<bool(qint64 contactKey)> opener) {
  openers_.editContact = std::move(opener);
  if (view_) view_->setOpeners(openers_);
}

docs::DocumentService* TodaySubsystem::documentService() {
  DocumentHost& host = documents_.host();
  if (host.hasSession()) return &host.documents();
  // The start view is made before the documents open their session.
  Session* s = shell_.session();
  if (!s || !s->isOpen()) return nullptr;
  // The private service is rebuilt whenever the session now offers a different database object
  // from the one it was built on, and reused otherwise.
  if (!ownDocuments_ || ownDocumentsDb_ != &s->db()) {
    ownDocuments_ = std::make_unique<docs::DocumentService>(s->db(), shell_.paths().root());
    ownDocumentsDb_ = &s->db();
  }
  return ownDocuments_.get();
}

void TodaySubsystem::borrowTodoPanel() {
  MainWindow* w = shell_.mainWindow();
  if (!view_ || !w) return;
  // The task view is asked for first because the panel lives in it; a null task view afterwards
  // ends the borrow with nothing moved.
  w->ensureView(kTaskView);
  TaskView* tasks = tasks_.view();
  if (!tasks) return;
  // The panel is given the to-do area as its new parent, and placeTodoPanel adds it to the layout
  // only once, so each later show of view 0 reuses the same panel.
  if (QWidget* panel = tasks->takeTaskListPanel(view_->todoArea())) view_->placeTodoPanel(panel);
  // The double-click connection is made once per task view object; a new task view gets its own,
  // while the old one's ends with that object.
  if (pendingWatch_ != tasks) {
    pendingWatch_ = tasks;
    // A double-click in the borrowed list goes to the task view with the task's summary.
    connect(tasks, &TaskView::pendingTaskActivated, this, [this](qint64 id) {
      MainWindow* main = shell_.mainWindow();
      if (!main) return;
      main->showView(kTaskView);
      if (TaskView* t = tasks_.view()) t->showPendingTask(id);
    });
  }
}

QWidget* TodaySubsystem::createView(QWidget* parent) {
  auto* view = new TodayView(
      [this]() -> db::Database* {
        Session* s = shell_.session();
        return s && s->isOpen() ? &s->db() : nullptr;
      },
      [this] { return documentService(); }, shell_.paths(), clock_, parent);
  // Only the task openers are set here, so a contact opener given earlier through setContactOpener
  // stays in openers_.
  openers_.editTask = [this](qint64 id) { return tasks_.editTask(id); };
  openers_.editOccurrence = [this](qint64 id, qint64 row, const QDateTime& start, const QDateTime& end) {
    return tasks_.editOccurrence(id, row, start, end);
  };
  view->setOpeners(openers_);

  // Buttons for other windows do what the main window's items do and are enabled when they are.
  if (MainWindow* w = shell_.mainWindow()) {
    // Each pair maps a toolbar button of the day page to the main window action whose behaviour
    // and enabled state it mirrors.
    const struct {
      TodayView::Action tool;
      MainAction item;
    } follows[] = {{TodayView::Action::NewTask, MainAction::NewTask},
                   {TodayView::Action::NewContact, MainAction::NewContact},
                   {TodayView::Action::NewDocument, MainAction::NewDocument},
                   {TodayView::Action::NewStickyNote, MainAction::NewStickyNote},
                   {TodayView::Action::Search, MainAction::Search},
                   {TodayView::Action::Safe, MainAction::PasswordSafe},
                   {TodayView::Action::Shutdown, MainAction::TimedShutdown},
                   {TodayView::Action::Privacy, MainAction::PrivacyLock}};
    for (const auto& f : follows) {
      QAction* tool = view->action(f.tool);
      QAction* item = w->action(f.item);
      // The tool copies the item's current enabled state, then follows its enabledChanged;
      // triggering the tool triggers the item, so both run the same handler.
      tool->setEnabled(item->isEnabled());
      connect(item, &QAction::enabledChanged, tool, &QAction::setEnabled);
      connect(tool, &QAction::triggered, item, &QAction::trigger);
    }
    shell_.followVendorPages(view->action(TodayView::Action::News), view->action(TodayView::Action::Downloads),
                             view->action(TodayView::Action::Media));
    connect(w, &MainWindow::viewShown, this, [this](int index) {
      if (index == kTodayView) borrowTodoPanel();
    });
  }
  // Task edits on the day page re-emit the task subsystem's scheduleChanged, which reaches the
  // constructor's handler and refreshes this view's day list as well.
  connect(view, &TodayView::tasksChanged, &tasks_, &TaskSubsystem::scheduleChanged);
  // The service's flag for a newly made label is not passed on here.
  connect(view, &TodayView::fiveQuestionsSaved, this,
          [this](qint64 id, const QString& title, bool created, bool) {
            // The documents view updates the node's time or adds it at the top.
            emit documents_.host().documentStored(id, 0, title, created, false);
          });
  view_ = view;
  // The view loads at once and records the serial, so the sessionOpened handler that follows skips
  // a second reload of the same session.
  view->reload();
  loadedSerial_ = shell_.sessionSerial();
  return view;
}

}  // namespace velora::ui
