#pragma once
// The task view ("任务"): the task tree page with its label filter, grouping, completed-task switch,
// move buttons, drag and drop and check boxes; the to-do page ("待办事项"), whose panel the Success
// Today view borrows; and the summary panel ("任务摘要") with its progress bar and the family tree of
// the selected task. The data lives in a TaskService over the session's database; the task editor
// is opened through a callback the main window supplies.

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "tasks/taskservice.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class QVBoxLayout;

namespace velora::db {
class Database;
}

namespace velora::ui {

class TaskTreeModel;

class TaskView : public QWidget {
  Q_OBJECT
 public:
  // The session's open database, or nullptr while none is open. Asked at every reload, so a user
  // switch, a restore or a reopened connection is picked up by the next reload().
  using DatabaseProvider = std::function<db::Database*()>;
  // Opens the task editor (modal) on a task (taskId > 0) or for a new task under parentId (0: top
  // level). Returns the id of the task it saved, or nothing when the editor was closed unsaved.
  using EditorOpener = std::function<std::optional<qint64>(qint64 taskId, qint64 parentId)>;

  enum Page { TreePage = 0, PendingPage = 1 };
  enum class Move { Left, Right, Up, Down };  // "左移动" outdent, "右移动" indent, "上移动", "下移动"
  enum class Action {
    NewTask,
    NewSubTask,
    Save,
    Delete,
    Search,
    News,
    Downloads,
    Media,
    Safe,
    Shutdown,
    Privacy,  // toolbar
    Expand,
    Collapse,
    Edit,
    Completed,  // pop-up
    Count
  };
  enum class Field { Subject, Goal, Labels, Start, End, Assignees, Count };

  explicit TaskView(DatabaseProvider database, tasks::TaskService::Clock clock = {}, QWidget* parent = nullptr);
  ~TaskView() override;

  void setEditorOpener(EditorOpener opener) { opener_ = std::move(opener); }
  // The service the view shows (nullptr before the first reload or without a database). The task
  // editor may save through it; taskSaved() then brings the view in step.
  tasks::TaskService* service() const { return service_.get(); }

  // ReloadTasks: the label menus, the master tree from the database, the task tree, the to-do list
  // and the summary panel. Expansion and selection are kept by task id.
  void reload();
  // The editor saved `id` (opened from here or elsewhere): its node is read again and the pages
  // follow in place (a page resets only when its rows changed); the task is selected on the tree page.
  void taskSaved(qint64 id);
  // RebuildTaskLabelMenu: "全部" and every task label, on both pages. A filter whose label is gone
  // falls back to "全部".
  void rebuildLabelMenu();
  // "删除" of the toolbar, the pop-up and the main window's 操作 menu: the task selected on the page
  // that is showing, after the question.
  void deleteSelected();
  // "保存": writes the summary panel when it was modified. False when the write failed.
  bool saveSummary();
  // "新建任务", "新建子任务" (of the selected task), "编辑" (the selected task).
  void newTask();
  void newSubTask();
  void editSelected();

  // The to-do panel (header and list) that the Success Today view shows inside itself. The view
  // takes it back whenever it is shown again (or through returnTaskListPanel()).
  QWidget* takeTaskListPanel(QWidget* newParent);
  void returnTaskListPanel();
  bool taskListPanelBorrowed() const { return borrowed_; }
  QWidget* taskListPanel() const { return pendingPanel_; }
  // The to-do page with the task selected and its summary shown (after pendingTaskActivated).
  void showPendingTask(qint64 id);
  // The open tasks of the to-do list in its order (for the desk calendar).
  QList<qint64> pendingTaskIds() const;

  // Pages, filters, grouping.
  int currentPage() const;
  void setCurrentPage(int page);
  void setLabelFilter(int page, const QString& label);
  QString labelFilter(int page) const;
  void setGroupMode(int page, int mode);
  int groupMode(int page) const;
  void setShowCompleted(bool show);
  bool showCompleted() const;

  // Selection and moves on the pages.
  qint64 selectedTaskId(int page) const;
  bool selectTask(int page, qint64 id);
  bool moveSelected(Move move);

  // The summary panel.
  qint64 summaryTaskId() const { return summaryId_; }
  bool summaryModified() const { return modified_; }

  // Controls, for the main window's wiring and for tests.
  QAction* action(Action a) const { return actions_[int(a)]; }
  QMenu* priorityMenu() const { return priorityMenu_; }
  QMenu* popupMenu() const { return popup_; }
  QMenu* labelMenu(int page) const { return pages_[page].labelMenu; }
  QMenu* groupMenu(int page) const { return pages_[page].groupMenu; }
  QToolButton* labelHeader(int page) const { return pages_[page].labelButton; }
  QToolButton* groupHeader(int page) const { return pages_[page].groupButton; }
  QTreeView* treeView(int page) const { return pages_[page].view; }
  TaskTreeModel* model(int page) const { return pages_[page].model; }
  QTreeView* familyView() const { return familyView_; }
  TaskTreeModel* familyModel() const { return familyModel_; }
  QCheckBox* showCompletedBox() const { return showCompletedBox_; }
  QToolButton* moveButton(Move move) const { return moveButtons_[int(move)]; }
  QTabWidget* pages() const { return tabs_; }
  QToolBar* toolBar() const { return toolBar_; }
  QLineEdit* summaryField(Field f) const { return fields_[int(f)]; }
  QProgressBar* progressBar() const { return progressBar_; }
  QPlainTextEdit* summaryEdit() const { return summaryEdit_; }
  QPushButton* detailsButton() const { return detailsButton_; }

 signals:
  // The schedule shows task rows whose data changed (ReloadSchedule).
  void scheduleChanged();
  // A task was double-clicked in the to-do list while the Success Today view shows it: the main
  // window switches to this view and calls showPendingTask(id).
  void pendingTaskActivated(qint64 id);
  // Toolbar buttons that belong to other windows.
  void searchRequested();
  void webPageRequested(int which);  // 0 "在线资讯", 1 "资料下载", 2 "视听下载"
  void passwordSafeRequested();
  void timedShutdownRequested();
  void privacyLockRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct PageState {
    QString label;
    int mode = 0;
    TaskTreeModel* model = nullptr;
    QTreeView* view = nullptr;
    QToolButton* labelButton = nullptr;
    QToolButton* groupButton = nullptr;
    QMenu* labelMenu = nullptr;
    QMenu* groupMenu = nullptr;
  };

  void buildToolBar();
  QWidget* buildTreePage();
  QWidget* buildPendingPanel();
  QWidget* buildSummaryPanel();
  QWidget* buildHeader(int page);
  QTreeView* makeTreeView(TaskTreeModel* model);
  void fillGroupMenu(int page);
  void updateHeaders(int page);
  void updateTreeControls();

  // Rebuilding the pages, keeping expansion (tree page) and selection by task id.
  void rebuildTaskTree();
  void rebuildPending();
  void schedulePendingRebuild();
  void refreshFamily();
  void restoreExpansion();
  void expandGroups(QTreeView* view, TaskTreeModel* model);
  void ensureVisible(QTreeView* view, const QModelIndex& index);

  tasks::TaskService* currentService();
  int pageOf(const QTreeView* view) const;
  int actingPage() const;
  QTreeView* currentView() const;
  void onCurrentChanged(QTreeView* view, const QModelIndex& current);
  void onTaskToggled(qint64 id, int progress);
  void onDoubleClicked(QTreeView* view, const QModelIndex& index);
  void showPopup(QTreeView* view, const QPoint& pos);
  void markCompleted();
  void setPriority(int priority);
  void taskChangedEverywhere(qint64 id);
  void openEditor(qint64 taskId, qint64 parentId);
  void showSummaryFor(qint64 id);
  void fillSummary(qint64 id);
  void clearSummary();
  void reportFailure(const QString& error);

  DatabaseProvider provider_;
  tasks::TaskService::Clock clock_;
  std::unique_ptr<tasks::TaskService> service_;
  EditorOpener opener_;

  QToolBar* toolBar_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QWidget* pendingPage_ = nullptr;
  QVBoxLayout* pendingPageLayout_ = nullptr;
  QPointer<QWidget> pendingPanel_;
  std::array<PageState, 2> pages_{};
  QCheckBox* showCompletedBox_ = nullptr;
  std::array<QToolButton*, 4> moveButtons_{};
  std::array<QAction*, int(Action::Count)> actions_{};
  QMenu* popup_ = nullptr;
  QMenu* priorityMenu_ = nullptr;
  QTreeView* popupView_ = nullptr;

  std::array<QLineEdit*, int(Field::Count)> fields_{};
  QProgressBar* progressBar_ = nullptr;
  QPlainTextEdit* summaryEdit_ = nullptr;
  QPushButton* detailsButton_ = nullptr;
  TaskTreeModel* familyModel_ = nullptr;
  QTreeView* familyView_ = nullptr;

  QSet<qint64> collapsed_;  // tasks the user collapsed on the tree page (mode 0)
  qint64 summaryId_ = 0;
  bool modified_ = false;
  bool filling_ = false;
  bool restoring_ = false;
  bool borrowed_ = false;
  bool pendingRebuildQueued_ = false;
};

}  // namespace velora::ui
