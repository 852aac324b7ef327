#pragma once
// The task service: the task tree held in memory as the task view shows it, the views built from it
// (the grouped and filtered task tree, the to-do list, the family tree of one task), the moves that
// re-parent and reorder tasks, completion, priority, cascading delete, the summary panel, and the
// task editor's load and save with the task's schedule rows, labels, assignees and attachments.
// Every change of several statements runs in one transaction; every value is a bound parameter.

#include "common/result.h"
#include "labels/labels.h"
#include "tasks/repetition.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace velora::db {
class Database;
}

namespace velora::tasks {

// --- Texts the task windows show, exactly as the program words them ---

inline constexpr char16_t kNeedStartAndEndMessage[] = u"请设定开始、结束时间，否则不能进行任务提醒、任务重复！";
inline constexpr char16_t kBlankSubjectQuestion[] = u"主题不能为空，是否重新填写？";
inline constexpr char16_t kEndBeforeStartMessage[] = u"截止时间不能早于开始时间！";
inline constexpr char16_t kSubjectControlMessage[] = u"主题不能包含控制字符！";
inline constexpr char16_t kConfirmMoveQuestion[] = u"是否确认要移动该节点?";
inline constexpr char16_t kSaveModifiedQuestion[] = u"是否保存已修改的数据？";
QString DeleteTaskQuestion(const QString& caption);  // 确定删除选择"…"的数据以及与之有关的所有数据吗？

// Priority captions by priority 0–3 (−1 is none).
QString PriorityCaption(int priority);

// --- One task as the trees carry it ---

struct TaskNode {
  qint64 id = 0;
  qint64 parentId = 0;   // stored parentid (0 at top level)
  int nodeLevel = 0;     // stored nodelevel
  int nodeIndex = 0;     // stored nodeindex
  QString subject;       // rctitle: the node's caption
  QString remarks;       // remarck: non-blank shows the note mark
  QStringList labels;    // the task's label links, in the order they were made
  int priority = -1;     // tasklevel
  int progress = 0;
  int repeatKind = kRepeatNone;  // activelevel: above 0 shows the repeat mark
  bool hasAttachments = false;   // existfile
  bool hasReminder = false;      // isalarm
  QDateTime start;               // startdtime; invalid when null
  QDateTime end;                 // enddtime; invalid when null

  bool completed() const { return progress >= 100; }
  QString labelText() const;     // each name followed by a blank
};

// The master tree: every task in true tree form. A task sits under its stored parent when that
// parent was loaded before it (parents carry a smaller nodelevel), otherwise at top level.
class TaskForest {
 public:
  void clear();
  int size() const { return int(nodes_.size()); }
  bool contains(qint64 id) const { return nodes_.contains(id); }
  const TaskNode* node(qint64 id) const;
  TaskNode* node(qint64 id);
  // The tree parent: 0 at top level (also when the stored parent is missing).
  qint64 parentOf(qint64 id) const { return treeParent_.value(id, 0); }
  // Children in order; 0 gives the top-level tasks.
  const QList<qint64>& childrenOf(qint64 id) const;
  int depthOf(qint64 id) const;
  bool isDescendant(qint64 id, qint64 ofId) const;  // strictly below ofId
  QList<qint64> preorder() const;                   // every task in tree order
  QList<qint64> subtree(qint64 id) const;           // id and all below it, in tree order
  qint64 rootOf(qint64 id) const;                   // its top-level ancestor

  // Building and changing (the service keeps the database in step).
  void reserve(int size);
  void append(TaskNode node, qint64 parent);  // as last child (0: top level)
  void insert(TaskNode node, qint64 parent, int position);
  void detach(qint64 id);                             // out of its parent's list, subtree kept
  void attach(qint64 id, qint64 parent, int position);
  void remove(qint64 id);                             // with its subtree

 private:
  QHash<qint64, TaskNode> nodes_;
  QHash<qint64, qint64> treeParent_;
  QHash<qint64, QList<qint64>> children_;
};

// --- Views built from the master tree ---

// Grouping modes of the "排序" menu.
enum GroupMode : int {
  kGroupNone = 0,        // "默认"
  kGroupByStart = 1,     // "开始日期"
  kGroupByEnd = 2,       // "截止日期"
  kGroupByProgress = 3,  // "进度"
  kGroupByPriority = 5,  // "优先级"
};
QString GroupModeCaption(int mode);  // the menu entry, "" for an unknown mode
QStringList GroupCaptions(int mode);  // the group captions of a mode, empty for mode 0
// Whole days from `now` to the date's midnight, truncated toward zero (later today and tomorrow
// both give 0).
int DaysFromNow(const QDate& date, const QDateTime& now);
// The caption index (into GroupCaptions(mode)) a task falls in; −1 for mode 0.
int GroupIndexOf(int mode, const TaskNode& task, const QDateTime& now);

struct ViewRow {
  qint64 taskId = 0;  // 0: a group caption
  QString caption;    // the group caption; empty for a task (its caption is the subject)
  int parent = -1;    // index of the parent row; −1 at top level
  int depth = 0;
  bool operator==(const ViewRow&) const = default;
};

// Rows in tree order (a parent before its children).
struct ViewTree {
  QList<ViewRow> rows;
  int indexOfTask(qint64 id) const;  // −1 when absent
};

// --- Schedule rows of tasks ---

struct ScheduleRow {
  qint64 id = 0;
  qint64 groupId = 0;
  QDateTime start;
  QDateTime end;
  QDateTime remindAt;
  bool reminded = false;  // gqwtx
  bool inSeries = false;  // isgroup
  bool remind = false;    // isalarm
  QString title;
  int priority = -1;
  int progress = 0;
  int repeatKind = 0;
  int style = 0;
};

// Rows whose start day lies from `from` through `to`, by start then id.
Result<QList<ScheduleRow>> ScheduleRowsInRange(db::Database& db, const QDate& from, const QDate& to);
Result<QList<ScheduleRow>> ScheduleRowsOfTask(db::Database& db, qint64 taskId);

// --- The task editor's record ---

struct TaskAttachment {
  qint64 id = 0;          // dbsxfile id; 0 while only in the editor's list
  QString path;           // filename: the source file's full path
  QDateTime added;        // filedatetime
  bool embedded = true;   // "附件" (content stored) or "附件链接" (path only)
  QString fileName() const;  // the last part of the path
};

struct Assignee {
  qint64 contactKey = 0;  // userinfo.keyid
  QString name;
  bool operator==(const Assignee&) const = default;
};

struct TaskRecord {
  qint64 id = 0;                 // 0: a new task
  qint64 parentId = 0;           // a new sub-task's parent; ignored when the task exists
  QString subject;               // "主题:" → rctitle
  QString goal;                  // "明确目标" → title (at most 100 characters)
  std::optional<int> style;      // category → styletype; none chosen leaves it as stored
  QDateTime start;               // "开始时间:" ticked: valid
  QDateTime end;                 // "截止时间:" ticked: valid
  int priority = -1;             // tasklevel
  int progress = 0;              // "完成率:"
  QString remarks;               // "备注" → remarck
  bool remind = false;           // "提醒" → isalarm
  ReminderRule reminder;         // txfs, txfstqnum, txfstqtype, alarmdate's time of day
  bool runProgram = false;       // "运行程序" rather than "播放声音"
  QString soundFile;             // full path
  QString programFile;           // full path
  bool txsyfs = true;            // written back as loaded
  bool txxxfs = true;
  bool repeats = false;          // "重复任务"
  RepeatRule repeat;             // the repetition page (kind kept even while unticked)
  int will = 0;                  // "实现该目标的意愿强度" → sxqd
  std::array<QString, 4> analysis;  // text1–text4
  QString summary;               // text5
  bool goalReached = false;      // sfsxmb
  QString labelText;             // placenames and the label links
  QList<TaskAttachment> attachments;
  QList<Assignee> assignees;        // as edited
  QList<Assignee> loadedAssignees;  // as loaded; the save adds and removes the difference

  // The defaults of an empty form at `now`.
  static TaskRecord emptyForm(const QDateTime& now);
};

enum class SaveCheck { Ok, NeedsStartAndEnd, BlankSubject, SubjectControls, EndBeforeStart };
// Step 1 and 2 of "保存": a reminder or a repetition needs both start and end; a subject is required.
// Then a subject holds no control characters (they would act on terminals that list it) and an end
// does not lie before the start (the pickers never allow it; other callers are refused).
SaveCheck CheckBeforeSave(const TaskRecord& record);

struct SaveTaskRequest {
  TaskRecord record;
  qint64 occurrenceId = 0;  // occurrence mode: this rctable row moves to the new task
  qint64 memoKey = 0;       // memo mode: this memo is deleted with the save
};

struct SaveTaskOutcome {
  qint64 id = 0;
  bool created = false;
  int scheduleRows = 0;            // rows written (occurrence mode: the one moved row)
  LabelAttachOutcome labels;
  QStringList skippedAttachments;  // new attachments whose files no longer exist
};

struct TaskSummary {
  qint64 id = 0;
  QString subject;       // trimmed
  QString goal;          // trimmed
  QString labels;        // joined with blanks
  QString assignees;     // each name followed by ","
  QDateTime start;
  QDateTime end;
  int progress = 0;
  QString summary;       // text5, trimmed
};

// --- The service ---

class TaskService {
 public:
  using Clock = std::function<QDateTime()>;
  explicit TaskService(db::Database& db, Clock clock = {});

  db::Database& database() { return db_; }
  QDateTime now() const;

  // ReloadTasks: the master tree from the database.
  Status load();
  bool isLoaded() const { return loaded_; }
  const TaskForest& tree() const { return forest_; }
  // One task's node in step with its row (saved elsewhere, say): a task new to the tree goes last
  // under its stored parent.
  Status refreshTask(qint64 id);

  // "全部" followed by every task label.
  Result<QStringList> labelMenu();

  // RebuildTaskTree. The filter "全部" (or empty) takes every task. Completed tasks (with their
  // subtrees) are left out in mode 0 unless `showCompleted`.
  ViewTree taskTree(const QString& labelFilter, int mode, bool showCompleted) const;
  // RebuildPendingList: the deepest open tasks, grouped by `mode`.
  ViewTree pendingList(const QString& labelFilter, int mode) const;
  // The top-level ancestor of the task with all its descendants.
  ViewTree familyTree(qint64 id) const;

  // Moves of the task tree page. Each returns whether the task moved; `completedHidden` makes the
  // previous or next sibling the nearest one that is not completed, as the page shows it.
  // Every sibling list a move touches is renumbered 1, 2, … in tree order, and nodelevel of the
  // moved subtree follows its depth, so a reload shows the tree exactly as it was left.
  Result<bool> indent(qint64 id, bool completedHidden = false);   // "右移动"
  Result<bool> outdent(qint64 id);                                // "左移动"
  Result<bool> moveUp(qint64 id, bool completedHidden = false);   // "上移动"
  Result<bool> moveDown(qint64 id, bool completedHidden = false); // "下移动"
  // Dropping onto a task: refused (false) for the task itself, its parent or a descendant.
  bool canDropOnto(qint64 id, qint64 targetId) const;
  Result<bool> dropOnto(qint64 id, qint64 targetId);
  // Dropping between tasks: under `parentId` (0: top level) at `position` among its children as
  // they are before the move; refused for the task itself or a descendant as parent.
  Result<bool> moveTo(qint64 id, qint64 parentId, int position);

  // Ticking the check box: completed → 50, otherwise → 100. Returns the new progress.
  Result<int> toggleCompleted(qint64 id);
  // "已完成": progress 100 on the task and its schedule rows.
  Status markCompleted(qint64 id);
  // "优先级": −1 … 3 on the task and its schedule rows.
  Status setPriority(qint64 id, int priority);
  // "删除": the task and every task below it, with their attachments, schedule rows and label
  // links. Returns the ids removed.
  Result<QList<qint64>> deleteTask(qint64 id);

  // The summary panel.
  Result<TaskSummary> summary(qint64 id);
  Status saveSummary(qint64 id, const QString& subject, const QString& goal, int progress, const QString& summary);

  // The task editor.
  Result<TaskRecord> loadTask(qint64 id);  // fails when there is no such task
  // "保存". One transaction: the mytask row, assignees, the schedule rows, labels (AttachLabels,
  // asking through `askCreate`; Cancel keeps the save), the memo of memo mode and new attachments.
  // A record that fails CheckBeforeSave is refused with the window's message.
  Result<SaveTaskOutcome> saveTask(const SaveTaskRequest& request, const AskCreateLabel& askCreate = {},
                                   const LabelWarning& warn = {});

  // Attachments of the editor's "附件" page.
  Result<QList<TaskAttachment>> attachments(qint64 taskId);
  Status deleteAttachment(qint64 attachmentId);
  // "打开...": an embedded file is written to `tempDir` under its own file name; a link gives its
  // path. Fails when the file does not exist.
  Result<QString> attachmentFileToOpen(qint64 attachmentId, const QString& tempDir);
  // "另存为...": the content (embedded) or a copy of the linked file, to `target`; a target without
  // an extension takes the attachment's.
  Result<QString> saveAttachmentAs(qint64 attachmentId, const QString& target);

 private:
  Status refreshNode(qint64 id, qint64 newParent);  // newParent −1: the stored parent
  Status renumber(qint64 parent);
  Status relevel(qint64 id);
  Result<bool> place(qint64 id, qint64 parent, int position);
  qint64 siblingBefore(qint64 id, bool skipCompleted) const;
  qint64 siblingAfter(qint64 id, bool skipCompleted) const;

  db::Database& db_;
  Clock clock_;
  TaskForest forest_;
  bool loaded_ = false;
};

}  // namespace velora::tasks
