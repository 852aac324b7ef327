/*
 * Serves TaskService's flat view rows (each with a parent row index, a task id or 0 for a group
 * caption, and a caption) as a Qt tree model. setService, setView and setFamilyOf only store
 * inputs; rebuild, rebuildIfChanged and clear replace view_ and call buildIndex, which derives the
 * offset tables that index, parent and rowCount read. Each QModelIndex carries its flat row as
 * internalId, and data looks the task up in the service's master tree on every call. Drag and
 * drop, allowed only through movesAllowed, turns a drop point into a Target and asks the service
 * to move the task.
 */
#include "ui/tasks/tasktreemodel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QMimeData>

#include "labels/labels.h"

namespace velora::ui {

namespace {

// An empty filter and the all-labels caption both mean no label filter.
bool isAllLabels(const QString& filter) { return filter.isEmpty() || filter == QString::fromUtf16(kAllLabelsCaption); }

const QColor kGroupColour(0x1f, 0x4e, 0xc8);
const QColor kCompletedColour(0x8c, 0x8c, 0x8c);

}  // namespace

QString TaskTreeModel::mimeType() { return QStringLiteral("application/x-velora-task-id"); }

TaskTreeModel::TaskTreeModel(Kind kind, QObject* parent)
    : QAbstractItemModel(parent), kind_(kind), labelFilter_(QString::fromUtf16(kAllLabelsCaption)) {
  // The to-do list starts grouped by end date and the other kinds start ungrouped. No rows exist
  // until a service is set and rebuild() runs.
  mode_ = kind == Kind::PendingList ? tasks::kGroupByEnd : tasks::kGroupNone;
  buildIndex();
}

void TaskTreeModel::setService(tasks::TaskService* service) {
  if (service == service_) return;
  beginResetModel();
  service_ = service;
  // Old rows would name tasks of the previous service, so they are dropped at once.
  view_ = {};
  buildIndex();
  endResetModel();
}

void TaskTreeModel::setView(const QString& labelFilter, int mode, bool showCompleted) {
  labelFilter_ = isAllLabels(labelFilter) ? QString::fromUtf16(kAllLabelsCaption) : labelFilter;
  mode_ = mode;
  showCompleted_ = showCompleted;
}

void TaskTreeModel::setFamilyOf(qint64 id) { familyOf_ = id; }

tasks::ViewTree TaskTreeModel::computeRows() const {
  if (!service_) return {};
  switch (kind_) {
    case Kind::TaskTree:
      return service_->taskTree(labelFilter_, mode_, showCompleted_);
    case Kind::PendingList:
      return service_->pendingList(labelFilter_, mode_);
    case Kind::FamilyTree:
      // Without a chosen task the family tree has no rows.
      if (familyOf_ != 0) return service_->familyTree(familyOf_);
      break;
  }
  return {};
}

void TaskTreeModel::rebuild() {
  beginResetModel();
  // today_ comes from the service's clock at each rebuild; the date badges compare against it.
  if (service_) today_ = service_->now().date();
  view_ = computeRows();
  buildIndex();
  endResetModel();
}

bool TaskTreeModel::rebuildIfChanged() {
  tasks::ViewTree rows = computeRows();
  const QDate today = service_ ? service_->now().date() : QDate();
  // A change of day alone also resets, because the date badges of the same rows change with it.
  if (rows.rows == view_.rows && today == today_) return false;
  beginResetModel();
  today_ = today;
  view_ = std::move(rows);
  buildIndex();
  endResetModel();
  return true;
}

void TaskTreeModel::clear() {
  beginResetModel();
  view_ = {};
  familyOf_ = 0;
  buildIndex();
  endResetModel();
}

void TaskTreeModel::buildIndex() {
  const int n = int(view_.rows.size());
  // childStart_ gets one slot per possible parent plus one. Example: rows 0 (top), 1 (child of 0),
  // 2 (top) count to [0,2,1,0,0] and sum to [0,2,3,3,3]. The top level then owns childFlat_[0..2)
  // = rows 0 and 2, and row 0 owns childFlat_[2..3) = row 1.
  childStart_.fill(0, n + 2);
  childFlat_.resize(n);
  position_.resize(n);
  rowOfTask_.clear();
  rowOfTask_.reserve(n);
  // Count the children of each slot (slot 0 is the top level, slot r + 1 is row r) ...
  for (int r = 0; r < n; ++r) ++childStart_[view_.rows.at(r).parent + 2];
  for (int s = 1; s < n + 2; ++s) childStart_[s] += childStart_[s - 1];
  // ... then place every row behind its earlier siblings; rows come in tree order.
  QList<int> fill(childStart_.begin(), childStart_.end() - 1);
  for (int r = 0; r < n; ++r) {
    const tasks::ViewRow& row = view_.rows.at(r);
    // Parent -1 maps to slot 0 and parent p to slot p + 1.
    const int slot = row.parent + 1;
    // The distance from the slot's start gives the sibling position; in the example above row 2
    // gets position 1.
    position_[r] = fill[slot] - childStart_[slot];
    childFlat_[fill[slot]++] = r;
    // Group captions carry id 0 and are left out of the id lookup.
    if (row.taskId != 0) rowOfTask_.insert(row.taskId, r);
  }
}

int TaskTreeModel::childCount(int parentRow) const {
  const int slot = parentRow + 1;
  // childStart_ has one entry more than there are slots, so slot + 1 stays in range for every
  // slot.
  return childStart_.at(slot + 1) - childStart_.at(slot);
}

int TaskTreeModel::childRow(int parentRow, int n) const { return childFlat_.at(childStart_.at(parentRow + 1) + n); }

const tasks::TaskNode* TaskTreeModel::node(int flatRow) const {
  if (!service_ || flatRow < 0 || flatRow >= view_.rows.size()) return nullptr;
  const qint64 id = view_.rows.at(flatRow).taskId;
  // Group rows have no node. An id missing from the master tree also yields null, and data() then
  // returns nothing.
  return id == 0 ? nullptr : service_->tree().node(id);
}

qint64 TaskTreeModel::taskId(const QModelIndex& index) const {
  // Indexes of another model are rejected, so their internalId is never read as a row of this one.
  if (!index.isValid() || index.model() != this) return 0;
  return view_.rows.at(int(index.internalId())).taskId;
}

bool TaskTreeModel::isGroup(const QModelIndex& index) const {
  return index.isValid() && index.model() == this && view_.rows.at(int(index.internalId())).taskId == 0;
}

QModelIndex TaskTreeModel::indexOfTask(qint64 id) const {
  auto it = rowOfTask_.constFind(id);
  if (id == 0 || it == rowOfTask_.constEnd()) return {};
  return createIndex(position_.at(*it), 0, quintptr(*it));
}

QList<qint64> TaskTreeModel::taskIds() const {
  QList<qint64> out;
  out.reserve(view_.rows.size());
  for (const tasks::ViewRow& r : view_.rows)
    if (r.taskId != 0) out << r.taskId;
  return out;
}

bool TaskTreeModel::movesAllowed() const {
  return kind_ == Kind::TaskTree && service_ && mode_ == tasks::kGroupNone && isAllLabels(labelFilter_);
}

void TaskTreeModel::taskChanged(qint64 id) {
  const QModelIndex at = indexOfTask(id);
  if (at.isValid()) emit dataChanged(at, at);
}

// --- structure ---

QModelIndex TaskTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  // -1 stands for the top level, which is slot 0 of the offset tables.
  const int parentRow = parent.isValid() ? int(parent.internalId()) : -1;
  if (parent.isValid() && (parent.model() != this || parent.column() != 0)) return {};
  if (row >= childCount(parentRow)) return {};
  return createIndex(row, 0, quintptr(childRow(parentRow, row)));
}

QModelIndex TaskTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const int p = view_.rows.at(int(child.internalId())).parent;
  if (p < 0) return {};
  // The parent's row within its own parent comes from position_, which buildIndex fills.
  return createIndex(position_.at(p), 0, quintptr(p));
}

int TaskTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  return childCount(parent.isValid() ? int(parent.internalId()) : -1);
}

int TaskTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool TaskTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

// --- data ---

QVariant TaskTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const int r = int(index.internalId());
  const tasks::ViewRow& row = view_.rows.at(r);
  // Group caption rows are shown bold and blue, with no check box, marks or badge.
  if (row.taskId == 0) {
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        return row.caption;
      case Qt::FontRole: {
        QFont f;
        f.setBold(true);
        return f;
      }
      case Qt::ForegroundRole:
        return QBrush(kGroupColour);
      case TaskIdRole:
        return qint64(0);
      case IsGroupRole:
        return true;
      default:
        return {};
    }
  }
  const tasks::TaskNode* n = node(r);
  if (!n) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return n->subject;
    case Qt::ToolTipRole:
      return n->subject;
    case Qt::CheckStateRole:
      return n->completed() ? Qt::Checked : Qt::Unchecked;
    case Qt::FontRole:
      if (n->completed()) {
        QFont f;
        f.setStrikeOut(true);
        return f;
      }
      return {};
    case Qt::ForegroundRole:
      if (n->completed()) return QBrush(kCompletedColour);
      return {};
    case TaskIdRole:
      return n->id;
    case IsGroupRole:
      return false;
    case ProgressRole:
      return n->progress;
    case PriorityRole:
      return n->priority;
    case MarksRole: {
      int marks = 0;
      // Marks combine as bits: for example, a task with a note and a reminder gives 1 | 8 = 9.
      if (!n->remarks.trimmed().isEmpty()) marks |= NoteMark;
      if (n->hasAttachments) marks |= AttachmentMark;
      if (n->repeatKind > 0) marks |= RepeatMark;
      if (n->hasReminder) marks |= ReminderMark;
      return marks;
    }
    case DateBadgeRole:
      // A task without an end date shows an empty badge.
      if (!n->end.isValid()) return QString();
      if (n->end.date() == today_) return QStringLiteral("今天");
      return n->end.date().toString(QStringLiteral("yyyy-MM-dd"));
    case DateBadgeStateRole:
      if (!n->end.isValid()) return {};
      // An end on the day before today_ gives -1, on today_ 0, and on any later day 1.
      return n->end.date() < today_ ? -1 : n->end.date() == today_ ? 0 : 1;
    default:
      return {};
  }
}

bool TaskTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the check box is writable, and only where flags() offers it, so group rows and the family
  // tree refuse.
  if (role != Qt::CheckStateRole || !(flags(index) & Qt::ItemIsUserCheckable)) return false;
  const qint64 id = taskId(index);
  const tasks::TaskNode* n = service_ ? service_->tree().node(id) : nullptr;
  if (!n) return false;
  const bool wanted = value.toInt() == Qt::Checked;
  // Asking for the state the task already has writes nothing.
  if (wanted == n->completed()) return false;
  // toggleCompleted returns the task's new progress, or an error whose text goes out through
  // changeFailed.
  auto progress = service_->toggleCompleted(id);
  if (!progress) {
    emit changeFailed(progress.error());
    return false;
  }
  emit dataChanged(index, index);
  emit taskToggled(id, *progress);
  return true;
}

Qt::ItemFlags TaskTreeModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the root; it must be drop-enabled so a task can be dropped below
  // the last row onto the top level.
  if (!index.isValid()) return movesAllowed() ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
  if (index.model() != this) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (isGroup(index)) return f;
  if (kind_ != Kind::FamilyTree) f |= Qt::ItemIsUserCheckable;
  if (movesAllowed()) f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  return f;
}

QHash<int, QByteArray> TaskTreeModel::roleNames() const {
  QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
  names.insert(TaskIdRole, "taskId");
  names.insert(IsGroupRole, "isGroup");
  names.insert(ProgressRole, "progress");
  names.insert(PriorityRole, "priority");
  names.insert(MarksRole, "marks");
  names.insert(DateBadgeRole, "dateBadge");
  names.insert(DateBadgeStateRole, "dateBadgeState");
  return names;
}

// --- drag and drop ---

Qt::DropActions TaskTreeModel::supportedDragActions() const {
  return kind_ == Kind::TaskTree ? Qt::MoveAction : Qt::IgnoreAction;
}

Qt::DropActions TaskTreeModel::supportedDropActions() const {
  return kind_ == Kind::TaskTree ? Qt::MoveAction : Qt::IgnoreAction;
}

QStringList TaskTreeModel::mimeTypes() const { return {mimeType()}; }

QMimeData* TaskTreeModel::mimeData(const QModelIndexList& indexes) const {
  // Only the first task among the dragged indexes is carried. Captions are skipped, so dragging
  // captions alone yields no data.
  for (const QModelIndex& i : indexes) {
    const qint64 id = taskId(i);
    if (id == 0) continue;
    auto* data = new QMimeData;
    data->setData(mimeType(), QByteArray::number(id));
    return data;
  }
  return nullptr;
}

std::optional<TaskTreeModel::Target> TaskTreeModel::dropTarget(const QMimeData* data, Qt::DropAction action, int row,
                                                               const QModelIndex& parent) const {
  if (!data || action != Qt::MoveAction || !movesAllowed() || !data->hasFormat(mimeType())) return std::nullopt;
  bool ok = false;
  // The payload is parsed back as decimal; a malformed one, or an id not in the master tree,
  // refuses the drop.
  const qint64 id = data->data(mimeType()).toLongLong(&ok);
  const tasks::TaskForest& tree = service_->tree();
  if (!ok || !tree.contains(id)) return std::nullopt;
  // Group captions and indexes of other models cannot be drop parents.
  if (parent.isValid() && (parent.model() != this || isGroup(parent))) return std::nullopt;
  const qint64 parentId = parent.isValid() ? taskId(parent) : 0;

  if (row < 0) {
    // Onto a task: it becomes the task's last child.
    if (!parent.isValid() || !service_->canDropOnto(id, parentId)) return std::nullopt;
    return Target{id, parentId, -1};
  }

  // Between two rows. The page may hide completed tasks, so the position among the master tree's
  // children is taken from the row shown at the drop point (or just after the last row shown).
  if (parentId == id || (parentId != 0 && tree.isDescendant(parentId, id))) return std::nullopt;
  const QList<qint64>& siblings = tree.childrenOf(parentId);
  const int shown = rowCount(parent);
  // Example: master siblings A,B,C,D with B hidden, so A,C,D are shown. A drop at row 1 (before C)
  // gives indexOf(C) = 2, and a drop at row 3 (past D) gives indexOf(D) + 1 = 4.
  int position = int(siblings.size());
  if (row < shown) {
    position = int(siblings.indexOf(taskId(index(row, 0, parent))));
  } else if (shown > 0) {
    position = int(siblings.indexOf(taskId(index(shown - 1, 0, parent)))) + 1;
  }
  // A shown row missing from the master sibling list gives -1 and refuses the drop.
  if (position < 0) return std::nullopt;
  // Moving C (at 2) within its own parent to position 2 or 3 would leave it in place.
  if (tree.parentOf(id) == parentId) {
    const int at = int(siblings.indexOf(id));
    if (position == at || position == at + 1) return std::nullopt;  // it would stay where it is
  }
  return Target{id, parentId, position};
}

bool TaskTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                    const QModelIndex& parent) const {
  return dropTarget(data, action, row, parent).has_value();
}

bool TaskTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                 const QModelIndex& parent) {
  const auto target = dropTarget(data, action, row, parent);
  if (!target) return false;
  // The confirmation is asked only for a valid target, and a refusal cancels the move.
  if (confirmMove_ && !confirmMove_(target->task, target->parent)) return false;
  // Position -1 makes the task the parent's last child; otherwise it goes to that index among the
  // parent's children.
  const Result<bool> moved = target->position < 0 ? service_->dropOnto(target->task, target->parent)
                                                  : service_->moveTo(target->task, target->parent, target->position);
  if (!moved) {
    // The service went back to the stored tree; show it.
    rebuild();
    emit changeFailed(moved.error());
    return false;
  }
  // The service reports that nothing moved, so there is no reset and no signal.
  if (!*moved) return false;
  rebuild();
  emit taskMoved(target->task);
  return true;
}

}  // namespace velora::ui
