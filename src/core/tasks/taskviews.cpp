// Tasks: the groupings and the views the task window shows (the tree, the pending list, a family).

#include "tasks/taskservice.h"

#include "crypto/cipher.h"
#include "storage/database.h"
#include "tasks/taskservice_parts.h"
#include "text/strings.h"

#include <algorithm>

namespace velora::tasks {

namespace {

// An empty filter and the all-labels caption both mean that no label filtering applies.
bool isAllLabels(const QString& filter) {
  return filter.isEmpty() || filter == QString::fromUtf16(kAllLabelsCaption);
}

// A label must match one of the task's labels exactly.
bool carries(const TaskNode& node, const QString& filter) {
  return isAllLabels(filter) || node.labels.contains(filter);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Grouping

QString GroupModeCaption(int mode) {
  switch (mode) {
    case kGroupNone:
      return QStringLiteral("默认");
    case kGroupByStart:
      return QStringLiteral("开始日期");
    case kGroupByEnd:
      return QStringLiteral("截止日期");
    case kGroupByProgress:
      return QStringLiteral("进度");
    case kGroupByPriority:
      return QStringLiteral("优先级");
    default:
      return {};
  }
}

// Captions are in the order of the indices GroupIndexOf returns. kGroupNone and unknown modes give
// an empty list, which the views read as ungrouped.
QStringList GroupCaptions(int mode) {
  switch (mode) {
    case kGroupByStart:
    case kGroupByEnd:
      return {QStringLiteral("已过期"), QStringLiteral("今日"),   QStringLiteral("1日后"),
              QStringLiteral("7日后"),  QStringLiteral("30日后"), QStringLiteral("未设置")};
    case kGroupByProgress:
      return {QStringLiteral("未开始"), QStringLiteral("<50%"), QStringLiteral(">=50%"), QStringLiteral("已完成")};
    case kGroupByPriority:
      return {QStringLiteral("重要且紧急"), QStringLiteral("重要不紧急"), QStringLiteral("紧急不重要"),
              QStringLiteral("不重要不紧急"), QStringLiteral("未设置")};
    default:
      return {};
  }
}

int DaysFromNow(const QDate& date, const QDateTime& now) {
  // Wall-clock days, so a change to or from summer time does not shift a whole day.
  const qint64 day = qint64(24) * 3600 * 1000;
  // Measures from now to the midnight that begins `date`. At 10:00 on the 5th, the 7th gives 48 h
  // − 10 h = 38 h, hence 1. The 6th gives 14 h, hence 0, and the 4th gives −34 h, hence −1.
  const qint64 ms = now.date().daysTo(date) * day - now.time().msecsSinceStartOfDay();
  return int(ms / day);  // truncates toward zero
}

int GroupIndexOf(int mode, const TaskNode& task, const QDateTime& now) {
  switch (mode) {
    case kGroupByStart:
    case kGroupByEnd: {
      const QDateTime& when = mode == kGroupByStart ? task.start : task.end;
      // Index 5 is the not-set caption.
      if (!when.isValid()) return 5;
      const int d = DaysFromNow(when.date(), now);
      if (d < 0) return 0;
      if (d == 0) return 1;
      // 1–6 days falls under the 1-day caption, 7–29 under the 7-day one and 30 or more under the
      // 30-day one.
      if (d <= 6) return 2;
      if (d <= 29) return 3;
      return 4;
    }
    case kGroupByProgress:
      // Progress of 0 or less is not started, 1–49 is below half, 50–99 is at least half and 100
      // or more is done.
      if (task.progress <= 0) return 0;
      if (task.progress < 50) return 1;
      if (task.progress < 100) return 2;
      return 3;
    case kGroupByPriority:
      // A priority outside 0–3 falls in the not-set group 4.
      return task.priority >= 0 && task.priority <= 3 ? task.priority : 4;
    default:
      return -1;
  }
}

// Linear scan, with -1 when the id is absent. Caption rows carry taskId 0, so id 0 finds the first
// caption row.
int ViewTree::indexOfTask(qint64 id) const {
  for (int i = 0; i < rows.size(); ++i)
    if (rows.at(i).taskId == id) return i;
  return -1;
}

// The view takes one of three shapes. It is the full hierarchy when ungrouped and unfiltered, a
// flat preorder list when ungrouped but filtered, and caption rows with tasks beneath them when
// grouped. Completed tasks are hidden only in the ungrouped shapes.
ViewTree TaskService::taskTree(const QString& labelFilter, int mode, bool showCompleted) const {
  ViewTree view;
  const QStringList captions = GroupCaptions(mode);
  const bool hideCompleted = captions.isEmpty() && !showCompleted;

  if (captions.isEmpty() && isAllLabels(labelFilter)) {
    // The master tree as it is, less the completed subtrees when they are hidden.
    struct Item {
      qint64 id;
      int parentRow;
      int depth;
    };
    QList<Item> stack;
    const QList<qint64>& top = forest_.childrenOf(0);
    for (auto it = top.crbegin(); it != top.crend(); ++it) stack << Item{*it, -1, 0};
    view.rows.reserve(forest_.size());
    while (!stack.isEmpty()) {
      const Item cur = stack.takeLast();
      const TaskNode* n = forest_.node(cur.id);
      // A skipped completed task drops its whole subtree, because its children are never pushed.
      if (!n || (hideCompleted && n->completed())) continue;
      const int row = int(view.rows.size());
      // parentRow is an index into view.rows; it is valid because a parent is appended before any
      // of its children.
      view.rows << ViewRow{cur.id, {}, cur.parentRow, cur.depth};
      const QList<qint64>& kids = forest_.childrenOf(cur.id);
      for (auto it = kids.crbegin(); it != kids.crend(); ++it) stack << Item{*it, row, cur.depth + 1};
    }
    return view;
  }

  const QList<qint64> order = forest_.preorder();
  if (captions.isEmpty()) {
    for (qint64 id : order) {
      const TaskNode* n = forest_.node(id);
      // Here each task is tested on its own, so the open children of a hidden completed parent
      // still appear.
      if (!carries(*n, labelFilter) || (hideCompleted && n->completed())) continue;
      view.rows << ViewRow{id, {}, -1, 0};
    }
    return view;
  }

  const QDateTime now = this->now();
  // Groups are indexed like captions, and tasks keep preorder order within each group.
  QList<QList<qint64>> groups(captions.size());
  for (qint64 id : order) {
    const TaskNode* n = forest_.node(id);
    if (!carries(*n, labelFilter)) continue;
    const int g = GroupIndexOf(mode, *n, now);
    if (g >= 0 && g < groups.size()) groups[g] << id;
  }
  for (int g = 0; g < captions.size(); ++g) {
    const int captionRow = int(view.rows.size());
    // Every caption gets a row, even when its group is empty, and its tasks point back to it at
    // depth 1.
    view.rows << ViewRow{0, captions.at(g), -1, 0};
    for (qint64 id : groups.at(g)) view.rows << ViewRow{id, {}, captionRow, 1};
  }
  return view;
}

ViewTree TaskService::pendingList(const QString& labelFilter, int mode) const {
  ViewTree view;
  const QStringList captions = GroupCaptions(mode);
  const QDateTime now = this->now();
  // There is at least one group, so the ungrouped case can collect into groups[0].
  QList<QList<qint64>> groups(std::max<qsizetype>(captions.size(), 1));

  // Returns how many tasks at or below `parent` were listed; a task with an open descendant listed
  // is represented by that descendant alone.
  std::function<int(qint64)> collect = [&](qint64 parent) {
    int added = 0;
    for (qint64 id : forest_.childrenOf(parent)) {
      const TaskNode* n = forest_.node(id);
      // A completed task is skipped along with everything beneath it.
      if (!n || n->completed()) continue;
      if (!forest_.childrenOf(id).isEmpty()) {
        const int below = collect(id);
        if (below > 0) {
          added += below;
          continue;
        }
      }
      // The label test comes after the recursion. A parent without the label can still be
      // represented by descendants that carry it, and a parent whose children yield nothing is
      // considered itself. For example, A whose only child is completed is listed if A carries the
      // filter.
      if (!carries(*n, labelFilter)) continue;
      if (captions.isEmpty()) {
        groups[0] << id;
      } else {
        const int g = GroupIndexOf(mode, *n, now);
        // A task outside every group is neither listed nor counted, so its parent may be listed in
        // its place.
        if (g < 0 || g >= captions.size()) continue;
        groups[g] << id;
      }
      ++added;
    }
    return added;
  };
  collect(0);

  if (captions.isEmpty()) {
    for (qint64 id : groups.at(0)) view.rows << ViewRow{id, {}, -1, 0};
    return view;
  }
  for (int g = 0; g < captions.size(); ++g) {
    const int captionRow = int(view.rows.size());
    view.rows << ViewRow{0, captions.at(g), -1, 0};
    for (qint64 id : groups.at(g)) view.rows << ViewRow{id, {}, captionRow, 1};
  }
  return view;
}

ViewTree TaskService::familyTree(qint64 id) const {
  ViewTree view;
  // Gives the whole tree that contains id, starting from its top-level ancestor; an unknown id
  // gives an empty view.
  const qint64 root = forest_.rootOf(id);
  if (root == 0) return view;
  QHash<qint64, int> rowOf;
  for (qint64 x : forest_.subtree(root)) {
    const qint64 p = forest_.parentOf(x);
    // Preorder records each parent's row before its children, so the parent's row and depth are
    // already known here.
    const int parentRow = x == root ? -1 : rowOf.value(p, -1);
    const int depth = parentRow < 0 ? 0 : view.rows.at(parentRow).depth + 1;
    rowOf.insert(x, int(view.rows.size()));
    view.rows << ViewRow{x, {}, parentRow, depth};
  }
  return view;
}

// --- moves ---

qint64 TaskService::siblingBefore(qint64 id, bool skipCompleted) const {
  // For an id missing from its parent's list, indexOf gives -1, so the loop starts at -2 and the
  // result is 0, as it is when no earlier sibling qualifies.
  const QList<qint64>& list = forest_.childrenOf(forest_.parentOf(id));
  for (qsizetype i = list.indexOf(id) - 1; i >= 0; --i)
    if (!skipCompleted || !forest_.node(list.at(i))->completed()) return list.at(i);
  return 0;
}

qint64 TaskService::siblingAfter(qint64 id, bool skipCompleted) const {
  const QList<qint64>& list = forest_.childrenOf(forest_.parentOf(id));
  const qsizetype at = list.indexOf(id);
  // This check is needed because at + 1 would otherwise be 0 and scan the whole list.
  if (at < 0) return 0;
  for (qsizetype i = at + 1; i < list.size(); ++i)
    if (!skipCompleted || !forest_.node(list.at(i))->completed()) return list.at(i);
  return 0;
}

}  // namespace velora::tasks
