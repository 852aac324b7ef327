// Tasks: texts and the task tree held in memory.

#include "tasks/taskservice.h"

#include "crypto/cipher.h"
#include "storage/database.h"
#include "tasks/taskservice_parts.h"
#include "text/strings.h"

#include <algorithm>

namespace velora::tasks {

// ---------------------------------------------------------------------------------------------
// Texts

QString DeleteTaskQuestion(const QString& caption) {
  return QStringLiteral("确定删除选择\"") + caption + QStringLiteral("\"的数据以及与之有关的所有数据吗？");
}

// Priorities 0 to 3 map to the four importance and urgency captions; any other value gives an
// empty string.
QString PriorityCaption(int priority) {
  switch (priority) {
    case 0:
      return QStringLiteral("重要且紧急");
    case 1:
      return QStringLiteral("重要不紧急");
    case 2:
      return QStringLiteral("紧急不重要");
    case 3:
      return QStringLiteral("不紧急不重要");
    default:
      return {};
  }
}

QString TaskNode::labelText() const { return LabelTextOf(labels); }

// With neither separator present both searches give -1, so mid(0) returns the whole path.
QString TaskAttachment::fileName() const { return lastPathPart(path); }

// ---------------------------------------------------------------------------------------------
// TaskForest

void TaskForest::clear() {
  // The three containers are cleared together: nodes_ holds the tasks, treeParent_ holds a parent
  // only for tasks below the top level, and children_ holds each parent's ordered child list, with
  // key 0 for the top level.
  nodes_.clear();
  treeParent_.clear();
  children_.clear();
}

const TaskNode* TaskForest::node(qint64 id) const {
  auto it = nodes_.constFind(id);
  // Gives nullptr for an unknown id instead of inserting anything.
  return it == nodes_.constEnd() ? nullptr : &*it;
}

TaskNode* TaskForest::node(qint64 id) {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &*it;
}

const QList<qint64>& TaskForest::childrenOf(qint64 id) const {
  // The static empty list lets a reference be returned for a task without children and for an
  // unknown id alike.
  static const QList<qint64> none;
  auto it = children_.constFind(id);
  return it == children_.constEnd() ? none : *it;
}

int TaskForest::depthOf(qint64 id) const {
  int depth = 0;
  // Counts ancestors: a top-level task is 0 and its child is 1. Capping at the node count ends the
  // walk even if parent links ever form a loop.
  for (qint64 p = parentOf(id); p != 0 && depth <= nodes_.size(); p = parentOf(p)) ++depth;
  return depth;
}

bool TaskForest::isDescendant(qint64 id, qint64 ofId) const {
  int guard = 0;
  // Only ancestors of id are compared, so a task is not its own descendant.
  for (qint64 p = parentOf(id); p != 0 && guard <= nodes_.size(); p = parentOf(p), ++guard)
    if (p == ofId) return true;
  return false;
}

QList<qint64> TaskForest::subtree(qint64 id) const {
  QList<qint64> out;
  // Id 0 stands for the whole forest; an unknown id gives an empty list.
  if (id != 0 && !contains(id)) return out;
  QList<qint64> stack;
  if (id != 0) {
    stack << id;
  } else {
    const QList<qint64>& top = childrenOf(0);
    // Siblings are pushed in reverse so that takeLast pops them in list order, which yields
    // preorder: top [A, B] with A holding [C] gives A, C, B.
    for (auto it = top.crbegin(); it != top.crend(); ++it) stack << *it;
  }
  out.reserve(id == 0 ? nodes_.size() : 16);
  while (!stack.isEmpty()) {
    const qint64 cur = stack.takeLast();
    out << cur;
    const QList<qint64>& kids = childrenOf(cur);
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) stack << *it;
  }
  return out;
}

QList<qint64> TaskForest::preorder() const { return subtree(0); }

qint64 TaskForest::rootOf(qint64 id) const {
  if (!contains(id)) return 0;
  int guard = 0;
  while (parentOf(id) != 0 && guard++ <= nodes_.size()) id = parentOf(id);
  return id;
}

void TaskForest::reserve(int size) {
  nodes_.reserve(size);
  // Only the node and parent maps are reserved; child lists grow as they are created.
  treeParent_.reserve(size);
}

void TaskForest::append(TaskNode node, qint64 parent) {
  // Appending is inserting at the current end of the parent's child list.
  const int position = int(childrenOf(parent).size());
  insert(std::move(node), parent, position);
}

void TaskForest::insert(TaskNode node, qint64 parent, int position) {
  // An unknown parent falls back to the top level rather than leaving the task unreachable.
  if (parent != 0 && !contains(parent)) parent = 0;
  const qint64 id = node.id;
  nodes_.insert(id, std::move(node));
  attach(id, parent, position);
}

void TaskForest::detach(qint64 id) {
  // Unlinks the task from its parent but keeps the task and its own children, so attach can place
  // the whole branch elsewhere.
  const qint64 parent = parentOf(id);
  auto it = children_.find(parent);
  if (it != children_.end()) it->removeOne(id);
  treeParent_.remove(id);
}

void TaskForest::attach(qint64 id, qint64 parent, int position) {
  // Top-level tasks get no treeParent_ entry. children_[parent] creates the list when absent, and
  // the clamp places a negative position at the front and an oversized one at the end.
  if (parent != 0) treeParent_.insert(id, parent);
  QList<qint64>& list = children_[parent];
  list.insert(std::clamp(position, 0, int(list.size())), id);
}

void TaskForest::remove(qint64 id) {
  // Only the subtree's root is unlinked from its parent's list; the descendants' own child lists
  // are dropped wholesale in the loop.
  const QList<qint64> ids = subtree(id);
  if (ids.isEmpty()) return;
  detach(id);
  for (qint64 x : ids) {
    nodes_.remove(x);
    treeParent_.remove(x);
    children_.remove(x);
  }
}

}  // namespace velora::tasks
