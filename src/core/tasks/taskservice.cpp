#include "tasks/taskservice.h"

#include "common/filesafety.h"
#include "crypto/cipher.h"
#include "storage/database.h"
#include "text/strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <tuple>
#include <vector>

namespace velora::tasks {

namespace {

using db::Params;

QString kTaskMissing() { return QStringLiteral("任务不存在"); }
QString kOpenFailed() { return QStringLiteral("打开失败!"); }
QString kOpenMissing() { return QStringLiteral("打开失败!文件不存在。"); }

bool isAllLabels(const QString& filter) {
  return filter.isEmpty() || filter == QString::fromUtf16(kAllLabelsCaption);
}

bool carries(const TaskNode& node, const QString& filter) {
  return isAllLabels(filter) || node.labels.contains(filter);
}

QDateTime readDateTime(const QVariant& value) {
  return value.isNull() ? QDateTime() : db::parseDateTime(value.toString());
}

QVariant dateTimeParam(const QDateTime& t) { return t.isValid() ? QVariant(t) : QVariant(); }
QVariant dateParam(const QDate& d) { return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant(); }

bool truthy(const QVariant& v) { return !v.isNull() && v.toLongLong() != 0; }

QString stamp(const QDateTime& t) { return db::formatDateTime(t); }

// The columns of one statement and their values, kept side by side.
struct Columns {
  QStringList names;
  Params values;
  void add(const QString& name, const QVariant& value) {
    names << name;
    values << value;
  }
  QString insertSql(const QString& table) const {
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    return QStringLiteral("insert into ") + table + QStringLiteral(" (") + names.join(u',') +
           QStringLiteral(") values (") + marks.join(u',') + u')';
  }
  QString updateSql(const QString& table, const QString& keyColumn) const {
    QStringList sets;
    for (const QString& n : names) sets << n + QStringLiteral("=?");
    return QStringLiteral("update ") + table + QStringLiteral(" set ") + sets.join(u',') + QStringLiteral(" where ") +
           keyColumn + QStringLiteral("=?");
  }
};

QString lastPathPart(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.mid(cut + 1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Texts

QString DeleteTaskQuestion(const QString& caption) {
  return QStringLiteral("确定删除选择\"") + caption + QStringLiteral("\"的数据以及与之有关的所有数据吗？");
}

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

QString TaskAttachment::fileName() const { return lastPathPart(path); }

// ---------------------------------------------------------------------------------------------
// TaskForest

void TaskForest::clear() {
  nodes_.clear();
  treeParent_.clear();
  children_.clear();
}

const TaskNode* TaskForest::node(qint64 id) const {
  auto it = nodes_.constFind(id);
  return it == nodes_.constEnd() ? nullptr : &*it;
}

TaskNode* TaskForest::node(qint64 id) {
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : &*it;
}

const QList<qint64>& TaskForest::childrenOf(qint64 id) const {
  static const QList<qint64> none;
  auto it = children_.constFind(id);
  return it == children_.constEnd() ? none : *it;
}

int TaskForest::depthOf(qint64 id) const {
  int depth = 0;
  for (qint64 p = parentOf(id); p != 0 && depth <= nodes_.size(); p = parentOf(p)) ++depth;
  return depth;
}

bool TaskForest::isDescendant(qint64 id, qint64 ofId) const {
  int guard = 0;
  for (qint64 p = parentOf(id); p != 0 && guard <= nodes_.size(); p = parentOf(p), ++guard)
    if (p == ofId) return true;
  return false;
}

QList<qint64> TaskForest::subtree(qint64 id) const {
  QList<qint64> out;
  if (id != 0 && !contains(id)) return out;
  QList<qint64> stack;
  if (id != 0) {
    stack << id;
  } else {
    const QList<qint64>& top = childrenOf(0);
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
  treeParent_.reserve(size);
}

void TaskForest::append(TaskNode node, qint64 parent) {
  const int position = int(childrenOf(parent).size());
  insert(std::move(node), parent, position);
}

void TaskForest::insert(TaskNode node, qint64 parent, int position) {
  if (parent != 0 && !contains(parent)) parent = 0;
  const qint64 id = node.id;
  nodes_.insert(id, std::move(node));
  attach(id, parent, position);
}

void TaskForest::detach(qint64 id) {
  const qint64 parent = parentOf(id);
  auto it = children_.find(parent);
  if (it != children_.end()) it->removeOne(id);
  treeParent_.remove(id);
}

void TaskForest::attach(qint64 id, qint64 parent, int position) {
  if (parent != 0) treeParent_.insert(id, parent);
  QList<qint64>& list = children_[parent];
  list.insert(std::clamp(position, 0, int(list.size())), id);
}

void TaskForest::remove(qint64 id) {
  const QList<qint64> ids = subtree(id);
  if (ids.isEmpty()) return;
  detach(id);
  for (qint64 x : ids) {
    nodes_.remove(x);
    treeParent_.remove(x);
    children_.remove(x);
  }
}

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
  const qint64 ms = now.date().daysTo(date) * day - now.time().msecsSinceStartOfDay();
  return int(ms / day);  // truncates toward zero
}

int GroupIndexOf(int mode, const TaskNode& task, const QDateTime& now) {
  switch (mode) {
    case kGroupByStart:
    case kGroupByEnd: {
      const QDateTime& when = mode == kGroupByStart ? task.start : task.end;
      if (!when.isValid()) return 5;
      const int d = DaysFromNow(when.date(), now);
      if (d < 0) return 0;
      if (d == 0) return 1;
      if (d <= 6) return 2;
      if (d <= 29) return 3;
      return 4;
    }
    case kGroupByProgress:
      if (task.progress <= 0) return 0;
      if (task.progress < 50) return 1;
      if (task.progress < 100) return 2;
      return 3;
    case kGroupByPriority:
      return task.priority >= 0 && task.priority <= 3 ? task.priority : 4;
    default:
      return -1;
  }
}

int ViewTree::indexOfTask(qint64 id) const {
  for (int i = 0; i < rows.size(); ++i)
    if (rows.at(i).taskId == id) return i;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Schedule rows

namespace {

const QString kScheduleColumns = QStringLiteral(
    "select id,groupid,startdate,enddate,alarmdate,gqwtx,isgroup,isalarm,rctitle,tasklevel,rwjindw,activelevel,"
    "styletype from rctable ");

Result<QList<ScheduleRow>> scheduleRows(db::Database& db, const QString& where, const Params& params) {
  QList<ScheduleRow> out;
  const Status st = db.scan(kScheduleColumns + where, params, [&](const db::RowView& r) {
    ScheduleRow& s = out.emplace_back();
    s.id = r.integer(0);
    s.groupId = r.integer(1);
    s.start = r.dateTime(2);
    s.end = r.dateTime(3);
    s.remindAt = r.dateTime(4);
    s.reminded = r.integer(5) != 0;
    s.inSeries = r.integer(6) != 0;
    s.remind = r.integer(7) != 0;
    s.title = r.text(8);
    s.priority = r.isNull(9) ? -1 : int(r.integer(9));
    s.progress = int(r.integer(10));
    s.repeatKind = int(r.integer(11));
    s.style = int(r.integer(12));
    return true;
  });
  if (!st) return Result<QList<ScheduleRow>>::fail(st.error());
  return Result<QList<ScheduleRow>>::ok(std::move(out));
}

}  // namespace

Result<QList<ScheduleRow>> ScheduleRowsInRange(db::Database& db, const QDate& from, const QDate& to) {
  // Start times are stored as "yyyy-MM-dd HH:mm:ss", so a day range is a text range. The end is the
  // last day followed by '~', above every time of that day: the next day's text would be
  // "10000-01-01" after 9999-12-31 and sort below everything.
  return scheduleRows(db, QStringLiteral("where startdate>=? and startdate<? order by startdate,id"),
                      {db::formatDate(from), QString(db::formatDate(to) + u'~')});
}

Result<QList<ScheduleRow>> ScheduleRowsOfTask(db::Database& db, qint64 taskId) {
  return scheduleRows(db, QStringLiteral("where groupid=? order by id"), {taskId});
}

// ---------------------------------------------------------------------------------------------
// Editor record

TaskRecord TaskRecord::emptyForm(const QDateTime& now) {
  TaskRecord r;
  r.reminder.timeOfDay = QTime(now.time().hour(), now.time().minute());
  r.repeat.kind = kRepeatDaily;
  r.repeat.start = now.date();
  r.repeat.end = now.date().addDays(10);
  r.repeat.weekdays[size_t(now.date().dayOfWeek() - 1)] = true;
  r.repeat.month = now.date().month();
  r.repeat.day = now.date().day();
  r.repeat.count = 10;
  r.repeat.byEndDate = false;
  return r;
}

SaveCheck CheckBeforeSave(const TaskRecord& record) {
  if ((record.remind || record.repeats) && !(record.start.isValid() && record.end.isValid()))
    return SaveCheck::NeedsStartAndEnd;
  if (record.subject.trimmed().isEmpty()) return SaveCheck::BlankSubject;
  if (!ControlCharacterProblem(record.subject, QStringLiteral("主题")).isEmpty()) return SaveCheck::SubjectControls;
  if (record.start.isValid() && record.end.isValid() && record.end < record.start) return SaveCheck::EndBeforeStart;
  return SaveCheck::Ok;
}

// ---------------------------------------------------------------------------------------------
// TaskService

TaskService::TaskService(db::Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

QDateTime TaskService::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

namespace {

const QString kNodeColumns = QStringLiteral(
    "select id,rctitle,activelevel,remarck,tasklevel,nodelevel,progress,startdtime,enddtime,existfile,parentid,"
    "isalarm,nodeindex from mytask ");

// One task row of kNodeColumns, read in place.
void readNode(const db::RowView& r, TaskNode& n) {
  n.id = r.integer(0);
  n.subject = r.text(1);
  n.repeatKind = int(r.integer(2));
  n.remarks = r.text(3);
  n.priority = r.isNull(4) ? -1 : int(r.integer(4));
  n.nodeLevel = int(r.integer(5));
  n.progress = int(r.integer(6));
  n.start = r.dateTime(7);
  n.end = r.dateTime(8);
  n.hasAttachments = r.integer(9) != 0;
  n.parentId = r.integer(10);
  n.hasReminder = r.integer(11) != 0;
  n.nodeIndex = int(r.integer(12));
}

}  // namespace

Status TaskService::load() {
  // Label names repeat across thousands of links: every link shares one copy of its name.
  QHash<qint64, QStringList> labels;
  QSet<QString> names;
  Status st = db_.scan(QStringLiteral("select taskid,placename from tasklinkplace order by rowid"), {},
                       [&](const db::RowView& r) {
                         const QString name = r.text(1);
                         auto known = names.constFind(name);
                         if (known == names.constEnd()) known = names.insert(name);
                         labels[r.integer(0)] << *known;
                         return true;
                       });
  if (!st) return st;

  // Read in stored order and sorted here: SQLite's sorter would copy every wide row once more.
  std::vector<TaskNode> nodes;
  if (auto count = db_.scalar(QStringLiteral("select count(*) from mytask"))) nodes.reserve(size_t(count->toLongLong()));
  st = db_.scan(kNodeColumns, {}, [&](const db::RowView& r) {
    readNode(r, nodes.emplace_back());
    return true;
  });
  if (!st) return st;
  std::vector<int> order(nodes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const TaskNode& x = nodes[size_t(a)];
    const TaskNode& y = nodes[size_t(b)];
    return std::tie(x.nodeLevel, x.nodeIndex, x.id) < std::tie(y.nodeLevel, y.nodeIndex, y.id);
  });
  TaskForest forest;
  forest.reserve(int(nodes.size()));
  for (int i : order) {
    TaskNode& n = nodes[size_t(i)];
    auto it = labels.find(n.id);
    if (it != labels.end()) n.labels = std::move(*it);
    // Parents come first by their smaller nodelevel; a parent not seen yet means top level.
    const qint64 parent = forest.contains(n.parentId) ? n.parentId : 0;
    forest.append(std::move(n), parent);
  }
  forest_ = std::move(forest);
  loaded_ = true;
  return Status::ok();
}

Result<QStringList> TaskService::labelMenu() {
  auto names = LoadLabelNames(db_, LabelSet::Tasks);
  if (!names) return names;
  QStringList menu{QString::fromUtf16(kAllLabelsCaption)};
  menu << *names;
  return Result<QStringList>::ok(std::move(menu));
}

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
      if (!n || (hideCompleted && n->completed())) continue;
      const int row = int(view.rows.size());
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
      if (!carries(*n, labelFilter) || (hideCompleted && n->completed())) continue;
      view.rows << ViewRow{id, {}, -1, 0};
    }
    return view;
  }

  const QDateTime now = this->now();
  QList<QList<qint64>> groups(captions.size());
  for (qint64 id : order) {
    const TaskNode* n = forest_.node(id);
    if (!carries(*n, labelFilter)) continue;
    const int g = GroupIndexOf(mode, *n, now);
    if (g >= 0 && g < groups.size()) groups[g] << id;
  }
  for (int g = 0; g < captions.size(); ++g) {
    const int captionRow = int(view.rows.size());
    view.rows << ViewRow{0, captions.at(g), -1, 0};
    for (qint64 id : groups.at(g)) view.rows << ViewRow{id, {}, captionRow, 1};
  }
  return view;
}

ViewTree TaskService::pendingList(const QString& labelFilter, int mode) const {
  ViewTree view;
  const QStringList captions = GroupCaptions(mode);
  const QDateTime now = this->now();
  QList<QList<qint64>> groups(std::max<qsizetype>(captions.size(), 1));

  // Returns how many tasks at or below `parent` were listed; a task with an open descendant listed
  // is represented by that descendant alone.
  std::function<int(qint64)> collect = [&](qint64 parent) {
    int added = 0;
    for (qint64 id : forest_.childrenOf(parent)) {
      const TaskNode* n = forest_.node(id);
      if (!n || n->completed()) continue;
      if (!forest_.childrenOf(id).isEmpty()) {
        const int below = collect(id);
        if (below > 0) {
          added += below;
          continue;
        }
      }
      if (!carries(*n, labelFilter)) continue;
      if (captions.isEmpty()) {
        groups[0] << id;
      } else {
        const int g = GroupIndexOf(mode, *n, now);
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
  const qint64 root = forest_.rootOf(id);
  if (root == 0) return view;
  QHash<qint64, int> rowOf;
  for (qint64 x : forest_.subtree(root)) {
    const qint64 p = forest_.parentOf(x);
    const int parentRow = x == root ? -1 : rowOf.value(p, -1);
    const int depth = parentRow < 0 ? 0 : view.rows.at(parentRow).depth + 1;
    rowOf.insert(x, int(view.rows.size()));
    view.rows << ViewRow{x, {}, parentRow, depth};
  }
  return view;
}

// --- moves ---

qint64 TaskService::siblingBefore(qint64 id, bool skipCompleted) const {
  const QList<qint64>& list = forest_.childrenOf(forest_.parentOf(id));
  for (qsizetype i = list.indexOf(id) - 1; i >= 0; --i)
    if (!skipCompleted || !forest_.node(list.at(i))->completed()) return list.at(i);
  return 0;
}

qint64 TaskService::siblingAfter(qint64 id, bool skipCompleted) const {
  const QList<qint64>& list = forest_.childrenOf(forest_.parentOf(id));
  const qsizetype at = list.indexOf(id);
  if (at < 0) return 0;
  for (qsizetype i = at + 1; i < list.size(); ++i)
    if (!skipCompleted || !forest_.node(list.at(i))->completed()) return list.at(i);
  return 0;
}

// Gives the children of `parent` the indexes 1, 2, … in tree order, writing only those that change.
Status TaskService::renumber(qint64 parent) {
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
  forest_.detach(id);
  forest_.attach(id, parent, position);
  const Status st = db_.transaction([&]() -> Status {
    TaskNode* n = forest_.node(id);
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
  const qint64 newParent = siblingBefore(id, completedHidden);
  if (newParent == 0) return Result<bool>::ok(false);
  return place(id, newParent, int(forest_.childrenOf(newParent).size()));
}

Result<bool> TaskService::outdent(qint64 id) {
  if (!forest_.contains(id)) return Result<bool>::fail(kTaskMissing());
  const qint64 parent = forest_.parentOf(id);
  if (parent == 0) return Result<bool>::ok(false);
  const qint64 grandParent = forest_.parentOf(parent);
  return place(id, grandParent, int(forest_.childrenOf(grandParent).indexOf(parent)) + 1);
}

Result<bool> TaskService::moveUp(qint64 id, bool completedHidden) {
  if (!forest_.contains(id)) return Result<bool>::fail(kTaskMissing());
  const qint64 before = siblingBefore(id, completedHidden);
  if (before == 0) return Result<bool>::ok(false);
  const qint64 parent = forest_.parentOf(id);
  return place(id, parent, int(forest_.childrenOf(parent).indexOf(before)));
}

Result<bool> TaskService::moveDown(qint64 id, bool completedHidden) {
  if (!forest_.contains(id)) return Result<bool>::fail(kTaskMissing());
  const qint64 after = siblingAfter(id, completedHidden);
  if (after == 0) return Result<bool>::ok(false);
  const qint64 parent = forest_.parentOf(id);
  // Counted without the task (which stands before `after`), right behind `after`.
  return place(id, parent, int(forest_.childrenOf(parent).indexOf(after)));
}

bool TaskService::canDropOnto(qint64 id, qint64 targetId) const {
  return forest_.contains(id) && forest_.contains(targetId) && targetId != id &&
         targetId != forest_.parentOf(id) && !forest_.isDescendant(targetId, id);
}

Result<bool> TaskService::dropOnto(qint64 id, qint64 targetId) {
  if (!canDropOnto(id, targetId)) return Result<bool>::ok(false);
  return place(id, targetId, int(forest_.childrenOf(targetId).size()));
}

Result<bool> TaskService::moveTo(qint64 id, qint64 parentId, int position) {
  if (!forest_.contains(id)) return Result<bool>::fail(kTaskMissing());
  if (parentId != 0 && (!forest_.contains(parentId) || parentId == id || forest_.isDescendant(parentId, id)))
    return Result<bool>::ok(false);
  const QList<qint64>& list = forest_.childrenOf(parentId);
  position = std::clamp(position, 0, int(list.size()));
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
  if (const TaskNode* n = forest_.node(id)) {
    progress = n->progress;
  } else {
    auto v = db_.scalar(QStringLiteral("select progress from mytask where id=?"), {id});
    if (!v) return Result<int>::fail(v.error());
    if (v->isNull()) return Result<int>::fail(kTaskMissing());
    progress = int(v->toLongLong());
  }
  const int next = progress >= 100 ? 50 : 100;
  if (Status st = db_.exec(QStringLiteral("update mytask set progress=? where id=?"), {next, id}); !st)
    return Result<int>::fail(st.error());
  if (TaskNode* n = forest_.node(id)) n->progress = next;
  return Result<int>::ok(next);
}

Status TaskService::markCompleted(qint64 id) {
  const Status st = db_.transaction([&]() -> Status {
    if (Status s = db_.exec(QStringLiteral("update mytask set progress=100 where id=?"), {id}); !s) return s;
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
  const QList<qint64> ids = forest_.subtree(id);
  const Status st = db_.transaction([&]() -> Status {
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

namespace {

Result<QList<Assignee>> readAssignees(db::Database& db, qint64 taskId) {
  QList<Assignee> out;
  const Status st = db.forEach(
      QStringLiteral("select uc.useruid,ui.uname,ui.kzfield2 from useraction uc,userinfo ui "
                     "where uc.linkid=? and uc.useruid=ui.keyid order by uc.id"),
      {taskId}, [&](const db::Row& r) {
        QString name = r.at(1).toString();
        // Older contact rows keep the name enciphered; "2" marks plain rows.
        if (r.at(2).toString() != u"2") name = CipherField(name, QStringLiteral("uname"), true);
        out << Assignee{r.at(0).toLongLong(), name};
        return true;
      });
  if (!st) return Result<QList<Assignee>>::fail(st.error());
  return Result<QList<Assignee>>::ok(std::move(out));
}

}  // namespace

Result<TaskSummary> TaskService::summary(qint64 id) {
  using R = Result<TaskSummary>;
  auto rows = db_.query(
      QStringLiteral("select rctitle,title,text5,progress,startdtime,enddtime from mytask where id=?"), {id});
  if (!rows) return R::fail(rows.error());
  if (rows->isEmpty()) return R::fail(kTaskMissing());
  const db::Row& r = rows->first();
  TaskSummary s;
  s.id = id;
  s.subject = r.at(0).toString().trimmed();
  s.goal = r.at(1).toString().trimmed();
  s.summary = r.at(2).toString().trimmed();
  s.progress = int(r.at(3).toLongLong());
  s.start = readDateTime(r.at(4));
  s.end = readDateTime(r.at(5));
  auto labels = ReadLabelNames(db_, LabelSet::Tasks, id);
  if (!labels) return R::fail(labels.error());
  s.labels = labels->join(u' ');
  auto people = readAssignees(db_, id);
  if (!people) return R::fail(people.error());
  for (const Assignee& a : *people) s.assignees += a.name + u',';
  return R::ok(s);
}

Status TaskService::saveSummary(qint64 id, const QString& subject, const QString& goal, int progress,
                                const QString& summary) {
  if (!ControlCharacterProblem(subject, QStringLiteral("主题")).isEmpty())
    return Status::fail(QString::fromUtf16(kSubjectControlMessage));
  progress = std::clamp(progress, 0, 100);
  const Status st = db_.exec(QStringLiteral("update mytask set rctitle=?,title=?,progress=?,text5=? where id=?"),
                             {subject.trimmed(), goal.trimmed(), progress, summary, id});
  if (!st) return st;
  if (db_.changes() == 0) return Status::fail(kTaskMissing());
  if (TaskNode* n = forest_.node(id)) {
    n->subject = subject.trimmed();
    n->progress = progress;
  }
  return st;
}

// --- editor ---

Result<TaskRecord> TaskService::loadTask(qint64 id) {
  using R = Result<TaskRecord>;
  auto rows = db_.query(QStringLiteral("select * from mytask where id=?"), {id});
  if (!rows) return R::fail(rows.error());
  if (rows->isEmpty()) return R::fail(kTaskMissing());
  const db::Row& r = rows->first();

  TaskRecord t = TaskRecord::emptyForm(now());
  t.id = id;
  t.parentId = r.integer(QStringLiteral("parentid"));

  auto people = readAssignees(db_, id);
  if (!people) return R::fail(people.error());
  t.assignees = *people;
  t.loadedAssignees = *people;

  auto labels = ReadLabelText(db_, LabelSet::Tasks, id);
  if (!labels) return R::fail(labels.error());
  t.labelText = *labels;

  t.subject = r.text(QStringLiteral("rctitle")).trimmed();
  t.goal = r.text(QStringLiteral("title")).trimmed();
  if (!r.isNull(QStringLiteral("styletype"))) t.style = int(r.integer(QStringLiteral("styletype")));
  t.start = readDateTime(r.value(QStringLiteral("startdtime")));
  t.end = readDateTime(r.value(QStringLiteral("enddtime")));
  t.priority = r.isNull(QStringLiteral("tasklevel")) ? -1 : int(r.integer(QStringLiteral("tasklevel")));
  t.progress = int(r.integer(QStringLiteral("progress")));
  t.remarks = r.text(QStringLiteral("remarck"));
  t.remind = truthy(r.value(QStringLiteral("isalarm")));

  const int rule = int(r.integer(QStringLiteral("txfs")));
  if (rule == kRemindBeforeStart || rule == kRemindBeforeEnd) {
    t.reminder.rule = rule;
    t.reminder.amount = int(r.integer(QStringLiteral("txfstqnum")));
    t.reminder.unit = int(r.integer(QStringLiteral("txfstqtype")));
  } else {
    t.reminder.rule = kRemindAtTimeOnStartDay;
    const QDateTime at = readDateTime(r.value(QStringLiteral("alarmdate")));
    if (at.isValid()) t.reminder.timeOfDay = at.time();
  }

  t.soundFile = r.text(QStringLiteral("soundfile"));
  t.programFile = r.text(QStringLiteral("txsjfilename"));
  // Only one of the two is stored; a program alone stays chosen even while its file is missing.
  t.runProgram = !t.programFile.isEmpty() &&
                 (t.soundFile.isEmpty() || (!QFileInfo(t.soundFile).isFile() && QFileInfo(t.programFile).isFile()));
  t.txsyfs = truthy(r.value(QStringLiteral("txsyfs")));
  t.txxxfs = truthy(r.value(QStringLiteral("txxxfs")));

  const int kind = int(r.integer(QStringLiteral("activelevel")));
  t.repeats = kind > kRepeatNone;
  if (t.repeats) t.repeat.kind = kind;
  const QDateTime repeatStart = readDateTime(r.value(QStringLiteral("activestdate")));
  const QDateTime repeatEnd = readDateTime(r.value(QStringLiteral("activedate")));
  if (repeatStart.isValid()) t.repeat.start = repeatStart.date();
  if (repeatEnd.isValid()) t.repeat.end = repeatEnd.date();
  t.repeat.count = int(r.integer(QStringLiteral("cfnum")));
  t.repeat.byEndDate = truthy(r.value(QStringLiteral("cffs")));
  ParseDayStr(kind, r.text(QStringLiteral("daystr")), t.repeat);

  t.will = int(r.integer(QStringLiteral("sxqd")));
  for (int i = 0; i < 4; ++i) t.analysis[size_t(i)] = r.text(QStringLiteral("text%1").arg(i + 1));
  t.summary = r.text(QStringLiteral("text5"));
  t.goalReached = truthy(r.value(QStringLiteral("sfsxmb")));

  auto files = attachments(id);
  if (!files) return R::fail(files.error());
  t.attachments = *files;
  return R::ok(std::move(t));
}

Result<SaveTaskOutcome> TaskService::saveTask(const SaveTaskRequest& request, const AskCreateLabel& askCreate,
                                              const LabelWarning& warn) {
  using R = Result<SaveTaskOutcome>;
  TaskRecord rec = request.record;
  switch (CheckBeforeSave(rec)) {
    case SaveCheck::NeedsStartAndEnd:
      return R::fail(QString::fromUtf16(kNeedStartAndEndMessage));
    case SaveCheck::BlankSubject:
      return R::fail(QString::fromUtf16(kBlankSubjectQuestion));
    case SaveCheck::SubjectControls:
      return R::fail(QString::fromUtf16(kSubjectControlMessage));
    case SaveCheck::EndBeforeStart:
      return R::fail(QString::fromUtf16(kEndBeforeStartMessage));
    case SaveCheck::Ok:
      break;
  }
  if (Status fits = CheckLabelLengths(LabelSet::Tasks, rec.labelText); !fits) return R::fail(fits.error());
  const bool repeats = rec.repeats && rec.repeat.kind >= kRepeatDaily && rec.repeat.kind <= kRepeatYearly;
  if (repeats) rec.repeat = ReconcileRepeatRange(rec.repeat);
  const bool occurrenceMode = request.occurrenceId > 0;
  const QDateTime now = this->now();
  const QString subject = rec.subject.trimmed();
  const int progress = std::clamp(rec.progress, 0, 100);
  const QString soundFile = rec.runProgram ? QString() : rec.soundFile;
  const QString programFile = rec.runProgram ? rec.programFile : QString();
  const QString remarks = rec.remarks.trimmed();
  const int activeLevel = repeats ? rec.repeat.kind : kRepeatNone;

  SaveTaskOutcome out;
  qint64 parentForTree = 0;
  const Status st = db_.transaction([&]() -> Status {
    // The row to edit, or a new one.
    qint64 id = 0;
    if (!occurrenceMode && rec.id > 0) {
      auto found = db_.scalar(QStringLiteral("select id from mytask where id=?"), {rec.id});
      if (!found) return Status::fail(found.error());
      if (!found->isNull()) id = rec.id;
    }
    const bool created = id == 0;

    // New attachments whose files are still there; the flag counts the stored ones too.
    QList<const TaskAttachment*> newFiles;
    for (const TaskAttachment& a : rec.attachments) {
      if (a.id != 0) continue;
      if (QFileInfo(a.path).isFile())
        newFiles << &a;
      else
        out.skippedAttachments << a.path;
    }
    qint64 stored = 0;
    if (!created) {
      auto n = db_.scalar(QStringLiteral("select count(*) from dbsxfile where rcid=?"), {id});
      if (!n) return Status::fail(n.error());
      stored = n->toLongLong();
    }
    const bool hasFiles = stored + newFiles.size() > 0;

    Columns c;
    c.add(QStringLiteral("rctitle"), subject);
    c.add(QStringLiteral("title"), rec.goal.trimmed().left(100));
    if (rec.style || created) c.add(QStringLiteral("styletype"), rec.style ? QVariant(*rec.style) : QVariant());
    c.add(QStringLiteral("startdtime"), dateTimeParam(rec.start));
    c.add(QStringLiteral("enddtime"), dateTimeParam(rec.end));
    c.add(QStringLiteral("alarmdate"),
          dateTimeParam(QDateTime(rec.start.isValid() ? rec.start.date() : now.date(), rec.reminder.timeOfDay)));
    c.add(QStringLiteral("tasklevel"), rec.priority);
    c.add(QStringLiteral("progress"), progress);
    c.add(QStringLiteral("remarck"), remarks);
    c.add(QStringLiteral("isalarm"), rec.remind);
    c.add(QStringLiteral("txfs"), rec.reminder.rule);
    if (rec.reminder.rule != kRemindAtTimeOnStartDay || created)
      c.add(QStringLiteral("txfstqnum"), rec.reminder.amount);
    c.add(QStringLiteral("txfstqtype"), rec.reminder.unit);
    c.add(QStringLiteral("txsyfs"), rec.txsyfs);
    c.add(QStringLiteral("txxxfs"), rec.txxxfs);
    c.add(QStringLiteral("txxxmsg"), QString());
    c.add(QStringLiteral("txsjfilename"), programFile);
    c.add(QStringLiteral("soundfile"), soundFile);
    c.add(QStringLiteral("daystr"), repeats ? FormatDayStr(rec.repeat) : QString());
    c.add(QStringLiteral("activelevel"), activeLevel);
    c.add(QStringLiteral("activestdate"), dateParam(rec.repeat.start));
    c.add(QStringLiteral("activedate"), dateParam(rec.repeat.end));
    c.add(QStringLiteral("cfnum"), rec.repeat.count);
    c.add(QStringLiteral("cffs"), rec.repeat.byEndDate);
    c.add(QStringLiteral("sxqd"), std::clamp(rec.will, 0, 100));
    for (int i = 0; i < 4; ++i) c.add(QStringLiteral("text%1").arg(i + 1), rec.analysis[size_t(i)]);
    c.add(QStringLiteral("text5"), rec.summary);
    c.add(QStringLiteral("sfsxmb"), rec.goalReached);
    c.add(QStringLiteral("placenames"), rec.labelText.trimmed());
    c.add(QStringLiteral("existfile"), hasFiles);
    c.add(QStringLiteral("updatetime"), QVariant(now));

    if (created) {
      // A new sub-task goes last under its parent, a new task last at top level.
      qint64 parent = 0;
      int level = 0;
      // The task split off an occurrence stands at top level, wherever its series stands.
      if (rec.parentId > 0 && !occurrenceMode) {
        auto p = db_.query(QStringLiteral("select nodelevel from mytask where id=?"), {rec.parentId});
        if (!p) return Status::fail(p.error());
        if (!p->isEmpty()) {
          parent = rec.parentId;
          level = int(p->first().at(0).toLongLong()) + 1;
        }
      }
      auto sib = db_.query(QStringLiteral("select count(*),max(nodeindex) from mytask where parentid=?"), {parent});
      if (!sib) return Status::fail(sib.error());
      const qint64 count = sib->first().at(0).toLongLong();
      const qint64 maxIndex = sib->first().at(1).toLongLong();
      c.add(QStringLiteral("parentid"), parent);
      c.add(QStringLiteral("nodelevel"), level);
      c.add(QStringLiteral("nodeindex"), std::max(count, maxIndex) + 1);
      if (Status s = db_.exec(c.insertSql(QStringLiteral("mytask")), c.values); !s) return s;
      id = db_.lastInsertId();
      parentForTree = parent;
    } else {
      Params values = c.values;
      values << id;
      if (Status s = db_.exec(c.updateSql(QStringLiteral("mytask"), QStringLiteral("id")), values); !s) return s;
    }
    out.id = id;
    out.created = created;

    // Assignees: the difference between the lists as loaded and as edited. A task made now has none
    // stored yet, whatever the form was loaded from.
    const QList<Assignee> loaded = created ? QList<Assignee>() : rec.loadedAssignees;
    auto hasKey = [](const QList<Assignee>& list, qint64 key) {
      return std::any_of(list.begin(), list.end(), [&](const Assignee& a) { return a.contactKey == key; });
    };
    for (const Assignee& a : loaded)
      if (!hasKey(rec.assignees, a.contactKey))
        if (Status s = db_.exec(QStringLiteral("delete from useraction where useruid=? and linkid=?"),
                                {a.contactKey, id});
            !s)
          return s;
    for (const Assignee& a : rec.assignees)
      if (!hasKey(loaded, a.contactKey))
        if (Status s = db_.exec(QStringLiteral("insert into useraction (useruid,titlemsg,typestr,createdate,linkid) "
                                               "values (?,?,?,?,?)"),
                                {a.contactKey, subject, QStringLiteral("任务"), stamp(now), id});
            !s)
          return s;

    // Schedule rows carry the task's category as stored.
    QVariant style;
    {
      auto v = db_.scalar(QStringLiteral("select styletype from mytask where id=?"), {id});
      if (!v) return Status::fail(v.error());
      style = *v;
    }
    auto rowColumns = [&](const Occurrence& o, int kind) {
      Columns r;
      r.add(QStringLiteral("groupid"), id);
      r.add(QStringLiteral("rctitle"), subject);
      r.add(QStringLiteral("startdate"), QVariant(o.start));
      r.add(QStringLiteral("enddate"), QVariant(o.end));
      r.add(QStringLiteral("styletype"), style);
      r.add(QStringLiteral("tasklevel"), rec.priority);
      r.add(QStringLiteral("activelevel"), kind);
      r.add(QStringLiteral("soundfile"), soundFile);
      r.add(QStringLiteral("txinfo"), QString());
      r.add(QStringLiteral("programfile"), programFile);
      r.add(QStringLiteral("remarkmsg"), remarks);
      r.add(QStringLiteral("isalarm"), rec.remind);
      r.add(QStringLiteral("rwjindw"), progress);
      r.add(QStringLiteral("isgroup"), true);
      r.add(QStringLiteral("fjnum"), hasFiles);
      r.add(QStringLiteral("alarmdate"), QVariant(o.remindAt));
      r.add(QStringLiteral("gqwtx"), AlreadyReminded(o.remindAt, now));
      return r;
    };

    if (occurrenceMode) {
      if (rec.start.isValid()) {
        const Occurrence o = CompleteOccurrence(rec.start, rec.start, rec.end, rec.reminder);
        Columns r = rowColumns(o, kRepeatNone);
        Params values = r.values;
        values << request.occurrenceId;
        if (Status s = db_.exec(r.updateSql(QStringLiteral("rctable"), QStringLiteral("id")), values); !s) return s;
        out.scheduleRows = db_.changes();
      }
    } else if (rec.start.isValid() && rec.end.isValid()) {
      // Rows taken out of the series in the schedule (isgroup false) stay.
      if (Status s = db_.exec(QStringLiteral("delete from rctable where isgroup<>0 and groupid=?"), {id}); !s)
        return s;
      RepeatRule rule = rec.repeat;
      if (!repeats) rule.kind = kRepeatNone;
      const QList<Occurrence> occurrences = ExpandOccurrences(rec.start, rec.end, rule, rec.reminder);
      for (const Occurrence& o : occurrences) {
        const Columns r = rowColumns(o, activeLevel);
        if (Status s = db_.exec(r.insertSql(QStringLiteral("rctable")), r.values); !s) return s;
      }
      out.scheduleRows = int(occurrences.size());
    }

    // Labels: Cancel stops the labelling, not the save.
    out.labels = AttachLabels(db_, LabelSet::Tasks, rec.labelText, id, askCreate, warn);
    if (!out.labels.error.isEmpty()) return Status::fail(out.labels.error);

    if (request.memoKey > 0)
      if (Status s = db_.exec(QStringLiteral("delete from usernote where keyid=?"), {request.memoKey}); !s) return s;

    for (const TaskAttachment* a : newFiles) {
      QByteArray content;
      if (a->embedded) {
        QFile f(a->path);
        if (!f.open(QIODevice::ReadOnly)) return Status::fail(QStringLiteral("无法读取附件：") + a->path);
        content = f.readAll();
        if (content.isNull()) content = QByteArray("");
      }
      if (Status s = db_.exec(QStringLiteral("insert into dbsxfile (rcid,filename,filedatetime,filesize,fileblob) "
                                             "values (?,?,?,?,?)"),
                              {id, a->path, QVariant(a->added.isValid() ? a->added : now),
                               a->embedded ? QStringLiteral("1") : QStringLiteral("-1"),
                               a->embedded ? QVariant(content) : QVariant()});
          !s)
        return s;
    }
    return Status::ok();
  });
  if (!st) return R::fail(st.error());

  if (loaded_) {
    if (Status s = refreshNode(out.id, parentForTree); !s) (void)load();
  }
  return R::ok(std::move(out));
}

// Brings one task's node in step with its row; a task not in the tree yet goes last under `newParent`.
Status TaskService::refreshNode(qint64 id, qint64 newParent) {
  TaskNode n;
  bool found = false;
  const Status st = db_.scan(kNodeColumns + QStringLiteral("where id=?"), {id}, [&](const db::RowView& r) {
    readNode(r, n);
    found = true;
    return false;
  });
  if (!st) return st;
  if (!found) return Status::fail(kTaskMissing());
  auto labels = ReadLabelNames(db_, LabelSet::Tasks, id);
  if (!labels) return Status::fail(labels.error());
  n.labels = *labels;
  if (TaskNode* existing = forest_.node(id)) {
    *existing = std::move(n);
  } else {
    const qint64 parent = newParent >= 0 ? newParent : n.parentId;
    forest_.append(std::move(n), parent);
  }
  return Status::ok();
}

Status TaskService::refreshTask(qint64 id) { return refreshNode(id, -1); }

// --- attachments ---

Result<QList<TaskAttachment>> TaskService::attachments(qint64 taskId) {
  QList<TaskAttachment> out;
  const Status st = db_.forEach(
      QStringLiteral("select id,filename,filedatetime,filesize from dbsxfile where rcid=? order by id"), {taskId},
      [&](const db::Row& r) {
        TaskAttachment a;
        a.id = r.at(0).toLongLong();
        a.path = r.at(1).toString();
        a.added = readDateTime(r.at(2));
        a.embedded = r.at(3).toString().trimmed() != u"-1";
        out << a;
        return true;
      });
  if (!st) return Result<QList<TaskAttachment>>::fail(st.error());
  return Result<QList<TaskAttachment>>::ok(std::move(out));
}

Status TaskService::deleteAttachment(qint64 attachmentId) {
  const Status st = db_.exec(QStringLiteral("delete from dbsxfile where id=?"), {attachmentId});
  if (!st || db_.changes() == 0) return Status::fail(QStringLiteral("删除失败!"));
  return st;
}

namespace {

struct StoredFile {
  QString path;
  bool embedded = false;
  QByteArray content;
};

Result<StoredFile> readStoredFile(db::Database& db, qint64 attachmentId) {
  auto rows = db.query(QStringLiteral("select filename,filesize,fileblob from dbsxfile where id=?"), {attachmentId});
  if (!rows) return Result<StoredFile>::fail(rows.error());
  if (rows->isEmpty()) return Result<StoredFile>::fail(kOpenMissing());
  const db::Row& r = rows->first();
  StoredFile f;
  f.path = r.at(0).toString();
  f.embedded = r.at(1).toString().trimmed() != u"-1";
  f.content = r.at(2).toByteArray();
  return Result<StoredFile>::ok(std::move(f));
}

// Written whole and renamed into place; a device or folder under the name is refused.
Status writeFile(const QString& target, const QByteArray& content) {
  if (Status st = WriteReplacingFile(target, content); !st) return Status::fail(kOpenFailed() + u'\n' + st.error());
  return Status::ok();
}

}  // namespace

Result<QString> TaskService::attachmentFileToOpen(qint64 attachmentId, const QString& tempDir) {
  auto f = readStoredFile(db_, attachmentId);
  if (!f) return Result<QString>::fail(f.error());
  QString path = f->path;
  if (f->embedded) {
    if (!QDir().mkpath(tempDir)) return Result<QString>::fail(kOpenFailed());
    path = QDir(tempDir).filePath(lastPathPart(f->path));
    if (Status st = writeFile(path, f->content); !st) return Result<QString>::fail(st.error());
  }
  if (!QFileInfo(path).isFile()) return Result<QString>::fail(kOpenMissing());
  return Result<QString>::ok(path);
}

Result<QString> TaskService::saveAttachmentAs(qint64 attachmentId, const QString& target) {
  auto f = readStoredFile(db_, attachmentId);
  if (!f) return Result<QString>::fail(f.error());
  QString path = target;
  const QString suffix = QFileInfo(lastPathPart(f->path)).suffix();
  if (QFileInfo(target).suffix().isEmpty() && !suffix.isEmpty()) path += u'.' + suffix;
  if (f->embedded) {
    if (Status st = writeFile(path, f->content); !st) return Result<QString>::fail(st.error());
    return Result<QString>::ok(path);
  }
  QFile source(f->path);
  if (!source.open(QIODevice::ReadOnly)) return Result<QString>::fail(kOpenFailed());
  if (Status st = writeFile(path, source.readAll()); !st) return Result<QString>::fail(st.error());
  return Result<QString>::ok(path);
}

}  // namespace velora::tasks
