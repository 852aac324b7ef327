// TaskService: moves in the tree, completion, priority and deletion.

#include "tasks/taskservice.h"

#include "crypto/cipher.h"
#include "storage/database.h"
#include "tasks/taskservice_parts.h"
#include "text/strings.h"

#include <algorithm>

namespace velora::tasks {

// Gives the children of `parent` the indexes 1, 2, … in tree order, writing only those that change.
Status TaskService::renumber(qint64 parent) {
  // Rows already holding the right index are skipped: detaching the middle one of three children
  // writes only the last, 3 → 2.
  const QList<qint64>& list = forest_.childrenOf(parent);
  for (int i = 0; i < list.size(); ++i) {
    TaskNode* n = forest_.node(list.at(i));
    if (n->nodeIndex == i + 1) continue;
    if (Status st = db_.exec(QStringLiteral("update mytask set nodeindex=? where id=?"), {i + 1, n->id}); !st)
      return st;
    n->nodeIndex = i + 1;
  }
  return Status::ok();
}

// Makes nodelevel of the task and everything below it equal to the depth in the tree.
Status TaskService::relevel(qint64 id) {
  // Each task of the subtree is compared with its tree depth, so an indent rewrites the whole
  // subtree one level deeper but skips rows that are already right.
  for (qint64 x : forest_.subtree(id)) {
    TaskNode* n = forest_.node(x);
    const int depth = forest_.depthOf(x);
    if (n->nodeLevel == depth) continue;
    if (Status st = db_.exec(QStringLiteral("update mytask set nodelevel=? where id=?"), {depth, x}); !st) return st;
    n->nodeLevel = depth;
  }
  return Status::ok();
}

// Moves the task under `parent` at `position` of that parent's children counted without the task.
Result<bool> TaskService::place(qint64 id, qint64 parent, int position) {
  const qint64 oldParent = forest_.parentOf(id);
  // The tree moves first so that relevel and renumber read the new order; `position` indexes the
  // parent's children after the detach.
  forest_.detach(id);
  forest_.attach(id, parent, position);
  const Status st = db_.transaction([&]() -> Status {
    TaskNode* n = forest_.node(id);
    // Compared with the stored parentid, so a task placed at top level because of a missing stored
    // parent gets 0 written.
    if (n->parentId != parent) {
      if (Status s = db_.exec(QStringLiteral("update mytask set parentid=? where id=?"), {parent, id}); !s) return s;
      n->parentId = parent;
    }
    if (Status s = relevel(id); !s) return s;
    if (oldParent != parent)
      if (Status s = renumber(oldParent); !s) return s;
    return renumber(parent);
  });
  if (!st) {
    // The database kept what it had; the tree follows it again.
    (void)load();
    return Result<bool>::fail(st.error());
  }
  return Result<bool>::ok(true);
}

Result<bool> TaskService::indent(qint64 id, bool completedHidden) {
  if (!forest_.contains(id)) return Result<bool>::fail(kTaskMissing());
  // The task becomes the last child of the sibling before it; with none (0), nothing moves and
  // false is returned.
  const qint64 newParent = siblingBefore(id, completedHidden);
  if (newParent == 0) return Result<bool>::ok(false);
  return place(id, newParent, int(forest_.childrenOf(newParent).size()));
}

Result<bool> TaskService::outdent(qint64 id) {
  if (!forest_.contains(id)) return Result<bool>::fail(kTaskMissing());
  const qint64 parent = forest_.parentOf(id);
  if (parent == 0) return Result<bool>::ok(false);
  const qint64 grandParent = forest_.parentOf(parent);
  // The task lands just after its former parent among the grandparent's children, a grandparent of
  // 0 being the top level.
  return place(id, grandParent, int(forest_.childrenOf(grandParent).indexOf(parent)) + 1);
}

Result<bool> TaskService::moveUp(qint64 id, bool completedHidden) {
  if (!forest_.contains(id)) return Result<bool>::fail(kTaskMissing());
  const qint64 before = siblingBefore(id, completedHidden);
  if (before == 0) return Result<bool>::ok(false);
  const qint64 parent = forest_.parentOf(id);
  // With children A, B, C, moving C: `before` B is at 1, detaching leaves A, B, and inserting at 1
  // gives A, C, B.
  return place(id, parent, int(forest_.childrenOf(parent).indexOf(before)));
}

Result<bool> TaskService::moveDown(qint64 id, bool completedHidden) {
  if (!forest_.contains(id)) return Result<bool>::fail(kTaskMissing());
  // With children A, B, C, moving A: `after` B is at 1, detaching leaves B, C, and inserting at 1
  // gives B, A, C.
  const qint64 after = siblingAfter(id, completedHidden);
  if (after == 0) return Result<bool>::ok(false);
  const qint64 parent = forest_.parentOf(id);
  // Counted without the task (which stands before `after`), right behind `after`.
  return place(id, parent, int(forest_.childrenOf(parent).indexOf(after)));
}

bool TaskService::canDropOnto(qint64 id, qint64 targetId) const {
  // The current parent is refused because a drop appends there as last child; a target below the
  // task would make the task its own ancestor.
  return forest_.contains(id) && forest_.contains(targetId) && targetId != id &&
         targetId != forest_.parentOf(id) && !forest_.isDescendant(targetId, id);
}

Result<bool> TaskService::dropOnto(qint64 id, qint64 targetId) {
  if (!canDropOnto(id, targetId)) return Result<bool>::ok(false);
  return place(id, targetId, int(forest_.childrenOf(targetId).size()));
}

Result<bool> TaskService::moveTo(qint64 id, qint64 parentId, int position) {
  if (!forest_.contains(id)) return Result<bool>::fail(kTaskMissing());
  // Parent 0 is the top level; a refused target returns false, not a failure.
  if (parentId != 0 && (!forest_.contains(parentId) || parentId == id || forest_.isDescendant(parentId, id)))
    return Result<bool>::ok(false);
  const QList<qint64>& list = forest_.childrenOf(parentId);
  // Out-of-range positions go to an end: 99 among three children becomes 3.
  position = std::clamp(position, 0, int(list.size()));
  // In the list that still holds the task, gaps `at` and `at + 1` border it, so nothing moves; a
  // gap past it loses one, so A, B, C moving A to 3 gives 2, then B, C, A.
  if (forest_.parentOf(id) == parentId) {
    const int at = int(list.indexOf(id));
    if (position == at || position == at + 1) return Result<bool>::ok(false);
    if (position > at) --position;
  }
  return place(id, parentId, position);
}

// --- completion, priority, delete ---

Result<int> TaskService::toggleCompleted(qint64 id) {
  int progress = 0;
  // A task in the tree gives its progress from memory; otherwise the row is read, and a null value
  // counts as a missing task.
  if (const TaskNode* n = forest_.node(id)) {
    progress = n->progress;
  } else {
    auto v = db_.scalar(QStringLiteral("select progress from mytask where id=?"), {id});
    if (!v) return Result<int>::fail(v.error());
    if (v->isNull()) return Result<int>::fail(kTaskMissing());
    progress = int(v->toLongLong());
  }
  // 100 or more goes to 50, anything else to 100; unlike markCompleted, only mytask is written.
  const int next = progress >= 100 ? 50 : 100;
  if (Status st = db_.exec(QStringLiteral("update mytask set progress=? where id=?"), {next, id}); !st)
    return Result<int>::fail(st.error());
  if (TaskNode* n = forest_.node(id)) n->progress = next;
  return Result<int>::ok(next);
}

Status TaskService::markCompleted(qint64 id) {
  const Status st = db_.transaction([&]() -> Status {
    if (Status s = db_.exec(QStringLiteral("update mytask set progress=100 where id=?"), {id}); !s) return s;
    // The task's schedule rows (rctable.groupid) take progress 100 in the same transaction; the
    // node follows only after a commit.
    return db_.exec(QStringLiteral("update rctable set rwjindw=100 where groupid=?"), {id});
  });
  if (st)
    if (TaskNode* n = forest_.node(id)) n->progress = 100;
  return st;
}

Status TaskService::setPriority(qint64 id, int priority) {
  if (priority < -1 || priority > 3) return Status::fail(QStringLiteral("优先级无效"));
  const Status st = db_.transaction([&]() -> Status {
    if (Status s = db_.exec(QStringLiteral("update rctable set tasklevel=? where groupid=?"), {priority, id}); !s)
      return s;
    return db_.exec(QStringLiteral("update mytask set tasklevel=? where id=?"), {priority, id});
  });
  if (st)
    if (TaskNode* n = forest_.node(id)) n->priority = priority;
  return st;
}

Result<QList<qint64>> TaskService::deleteTask(qint64 id) {
  using R = Result<QList<qint64>>;
  if (!loaded_)
    if (Status st = load(); !st) return R::fail(st.error());
  if (!forest_.contains(id)) return R::fail(kTaskMissing());
  // Ids are taken from the tree before deleting, the task first, and are what the call returns.
  const QList<qint64> ids = forest_.subtree(id);
  const Status st = db_.transaction([&]() -> Status {
    // There are four deletes per task; any failure rolls all of them back and leaves the tree
    // unchanged, since forest_ changes only after the commit.
    for (qint64 x : ids) {
      for (const char16_t* sql : {u"delete from dbsxfile where rcid=?", u"delete from mytask where id=?",
                                  u"delete from rctable where groupid=?", u"delete from tasklinkplace where taskid=?"})
        if (Status s = db_.exec(QString::fromUtf16(sql), {x}); !s) return s;
    }
    return Status::ok();
  });
  if (!st) return R::fail(st.error());
  forest_.remove(id);
  return R::ok(ids);
}

// --- summary panel ---

}  // namespace velora::tasks
