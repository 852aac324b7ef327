/*
 * Provides the two Qt models of the contact window and the painter for the importance column. A
 * hierarchical model shows the group tree, with the root as key 0 and every other node identified
 * by its key stored as the index's internal id. A flat table model shows the rows of the current
 * list. Both models send drags as a ContactDrag serialised to one private MIME type. They leave
 * renaming, drag start, drop checks and drops to hook callbacks, so the models never change
 * contact data themselves. The tree's structure comes from the contact service. Changes to it must
 * be bracketed by beginStructureChange and endStructureChange so that the cached row numbers and
 * the persistent indexes are rebuilt.
 */
#include "ui/contacts/contactmodels.h"

#include <QApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QPainter>
#include <QSet>
#include <algorithm>

#include "ui/contacts/contacticons.h"

namespace velora::ui {

using contacts::ContactEntry;
using contacts::ContactListRow;

// ---------------------------------------------------------------------------------------------
// The drag payload

QString ContactDrag::mimeType() { return QStringLiteral("application/x-velora-contact-keys"); }

QMimeData* ContactDrag::toMime() const {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // The field order here is the wire format. fromMime reads the same fields in the same order, so
  // both functions must change together.
  out << qint32(source) << keys << groupMode << shownGroup << owner;
  auto* mime = new QMimeData;
  mime->setData(mimeType(), bytes);
  return mime;
}

std::optional<ContactDrag> ContactDrag::fromMime(const QMimeData* data) {
  // Returns nothing when the data is missing or when the MIME data lacks this program's format,
  // such as a drop from another application.
  if (!data || !data->hasFormat(mimeType())) return std::nullopt;
  QDataStream in(data->data(mimeType()));
  ContactDrag drag;
  qint32 source = 0;
  in >> source >> drag.keys >> drag.groupMode >> drag.shownGroup >> drag.owner;
  // Rejects a truncated or corrupt stream, a source value other than Tree or List, and an empty
  // key list. Callers can therefore assume any drag they receive names at least one key.
  if (in.status() != QDataStream::Ok || (source != Tree && source != List) || drag.keys.isEmpty())
    return std::nullopt;
  drag.source = Source(source);
  return drag;
}

// ---------------------------------------------------------------------------------------------
// The group tree

ContactTreeModel::ContactTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void ContactTreeModel::setService(const contacts::ContactService* service) {
  beginResetModel();
  service_ = service;
  rows_.clear();
  endResetModel();
}

void ContactTreeModel::resetAll() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

// Returns 0 when no service is set, rather than failing.
int ContactTreeModel::totalNodes() const { return tree() ? tree()->size() : 0; }

qint64 ContactTreeModel::keyOf(const QModelIndex& index) const {
  // Returns −1 for an invalid index or an index from another model. Since 0 is the root, callers
  // test for key > 0 to mean a real node.
  if (!index.isValid() || index.model() != this) return -1;
  return qint64(index.internalId());
}

const ContactEntry* ContactTreeModel::entryOf(const QModelIndex& index) const {
  const qint64 key = keyOf(index);
  // The root (key 0) has no entry, so this returns null for it as well as for missing keys.
  return key > 0 && tree() ? tree()->node(key) : nullptr;
}

bool ContactTreeModel::isGroupIndex(const QModelIndex& index) const {
  const qint64 key = keyOf(index);
  // The root is treated as a group so that items can be dropped onto it.
  if (key == 0) return true;
  const ContactEntry* e = entryOf(index);
  return e && e->isGroup();
}

int ContactTreeModel::rowOf(qint64 key) const {
  // The root is always row 0 at the top level.
  if (key == 0 || !tree()) return 0;
  auto it = rows_.constFind(key);
  if (it != rows_.cend()) return it.value();
  // Index every sibling at once: a view asks for them together.
  const QList<qint64>& kids = tree()->childrenOf(tree()->parentOf(key));
  // The cache lives until the next reset or structure change clears it. Between those points, any
  // change to sibling order would leave it stale.
  for (int i = 0; i < kids.size(); ++i) rows_.insert(kids.at(i), i);
  // Returns −1 if the key is not among its parent's children.
  return rows_.value(key, -1);
}

QModelIndex ContactTreeModel::indexOfKey(qint64 key) const {
  if (!tree() || !tree()->contains(key)) return {};
  // The root's internal id is 0, matching keyOf's convention.
  if (key == 0) return createIndex(0, 0, quintptr(0));
  const int row = rowOf(key);
  return row < 0 ? QModelIndex() : createIndex(row, 0, quintptr(key));
}

QModelIndex ContactTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (!tree() || column != 0 || row < 0) return {};
  // The invisible top level has exactly one row, the root. Any other row number there gives an
  // invalid index.
  if (!parent.isValid()) return row == 0 ? createIndex(0, 0, quintptr(0)) : QModelIndex();
  if (parent.column() != 0) return {};
  const QList<qint64>& kids = tree()->childrenOf(keyOf(parent));
  if (row >= kids.size()) return {};
  return createIndex(row, 0, quintptr(kids.at(row)));
}

QModelIndex ContactTreeModel::parent(const QModelIndex& child) const {
  const qint64 key = keyOf(child);
  if (key <= 0 || !tree()) return {};
  const qint64 p = tree()->parentOf(key);
  // Children of the root get the root's index. The root itself has no parent, because key ≤ 0
  // returns early above.
  return p == 0 ? createIndex(0, 0, quintptr(0)) : createIndex(rowOf(p), 0, quintptr(p));
}

int ContactTreeModel::rowCount(const QModelIndex& parent) const {
  if (!tree()) return 0;
  // An invalid parent stands for the top level, which holds only the root.
  if (!parent.isValid()) return 1;
  if (parent.column() != 0) return 0;
  return int(tree()->childrenOf(keyOf(parent)).size());
}

int ContactTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool ContactTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant ContactTreeModel::data(const QModelIndex& index, int role) const {
  const qint64 key = keyOf(index);
  if (key < 0 || !tree()) return {};
  const ContactEntry* e = key == 0 ? nullptr : tree()->node(key);
  // A key that was valid when the index was made but is gone from the tree yields an empty value
  // rather than dereferencing null.
  if (key != 0 && !e) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return key == 0 ? QString::fromUtf16(contacts::kContactsRootCaption) : e->name;
    case Qt::DecorationRole:
      return ContactNodeIcon(key == 0 ? contacts::kRootImage : e->image());
    case ContactKeyRole:
      return key;
    case ContactKindRole:
      return key == 0 ? int(contacts::kGroupNode) : e->kind;
    case ContactImageRole:
      return key == 0 ? contacts::kRootImage : e->image();
    case ContactImportanceRole:
      return key == 0 ? 0 : e->importance;
    default:
      return {};
  }
}

bool ContactTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const qint64 key = keyOf(index);
  // The root cannot be renamed, and with no rename hook installed, editing always fails.
  if (role != Qt::EditRole || key <= 0 || !hooks_.rename) return false;
  if (!hooks_.rename(key, value.toString())) return false;
  // Only the edited node is announced. The hook has already stored the name, so data() will read
  // the new value.
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags ContactTreeModel::flags(const QModelIndex& index) const {
  const qint64 key = keyOf(index);
  if (key < 0) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The root can be selected but not dragged or renamed. Only groups, including the root, accept
  // drops.
  if (key != 0) f |= Qt::ItemIsDragEnabled | Qt::ItemIsEditable;
  if (isGroupIndex(index)) f |= Qt::ItemIsDropEnabled;
  return f;
}

QStringList ContactTreeModel::mimeTypes() const { return {ContactDrag::mimeType()}; }

QMimeData* ContactTreeModel::mimeData(const QModelIndexList& indexes) const {
  ContactDrag drag;
  drag.source = ContactDrag::Tree;
  for (const QModelIndex& i : indexes) {
    const qint64 key = keyOf(i);
    // Views may pass one index per column or repeated indexes, so keys are de-duplicated. The root
    // is never included.
    if (key > 0 && !drag.keys.contains(key)) drag.keys << key;
  }
  if (drag.keys.isEmpty()) return nullptr;
  // The startDrag hook may replace the default payload, for example to add data; otherwise the
  // plain serialised drag is used.
  return hooks_.startDrag ? hooks_.startDrag(drag) : drag.toMime();
}

Qt::DropActions ContactTreeModel::supportedDropActions() const { return Qt::MoveAction; }
Qt::DropActions ContactTreeModel::supportedDragActions() const { return Qt::MoveAction; }

bool ContactTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                       const QModelIndex& parent) const {
  // Only onto a node, never between nodes: the place among the siblings is not the user's choice.
  if (row >= 0 || !isGroupIndex(parent) || !hooks_.canDrop) return false;
  const auto drag = ContactDrag::fromMime(data);
  // The tree passes false as the last argument; the list model passes true for the same hook.
  return drag && hooks_.canDrop(*drag, keyOf(parent), false);
}

bool ContactTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                    const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent) || !hooks_.drop) return false;
  // canDropMimeData has already confirmed that the payload parses, so dereferencing the optional
  // is valid here.
  return hooks_.drop(*ContactDrag::fromMime(data), keyOf(parent), false);
}

void ContactTreeModel::beginStructureChange() {
  // Nested begin calls are ignored, so views see one layoutAboutToBeChanged/layoutChanged pair
  // however many times the pair is called.
  if (changing_) return;
  changing_ = true;
  emit layoutAboutToBeChanged();
}

void ContactTreeModel::endStructureChange() {
  if (!changing_) return;
  changing_ = false;
  // The sibling-row cache must be emptied first, or indexOfKey below would return the old row
  // numbers.
  rows_.clear();
  // A persistent index names its node by key: find each one where it is now.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  after.reserve(before.size());
  // A node that no longer exists gets an invalid index, so views drop selections and current items
  // that pointed at it.
  for (const QModelIndex& i : before) after << indexOfKey(qint64(i.internalId()));
  changePersistentIndexList(before, after);
  emit layoutChanged();
}

void ContactTreeModel::nodeChanged(qint64 key) {
  const QModelIndex i = indexOfKey(key);
  // Keys that are unknown or not reachable in the tree are ignored silently.
  if (i.isValid()) emit dataChanged(i, i);
}

// ---------------------------------------------------------------------------------------------
// The list

ContactListModel::ContactListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ContactListModel::setRows(QList<ContactListRow> rows, bool groupMode) {
  beginResetModel();
  rows_ = std::move(rows);
  groupMode_ = groupMode;
  // Rebuilding the key-to-row map inside the reset keeps rowOfKey consistent with rows_ before
  // views query the model again.
  reindex();
  endResetModel();
}

void ContactListModel::reindex() {
  rowOfKey_.clear();
  rowOfKey_.reserve(rows_.size());
  // If a key appears twice, the later row wins in the map.
  for (int i = 0; i < rows_.size(); ++i) rowOfKey_.insert(rows_.at(i).entry.key, i);
}

const ContactListRow* ContactListModel::rowAt(int row) const {
  return row >= 0 && row < rows_.size() ? &rows_.at(row) : nullptr;
}

qint64 ContactListModel::keyAt(int row) const {
  const ContactListRow* r = rowAt(row);
  // Out-of-range rows give key 0, which the drag code skips because it accepts only keys above 0.
  return r ? r->entry.key : 0;
}

int ContactListModel::rowOfKey(qint64 key) const { return rowOfKey_.value(key, -1); }

void ContactListModel::sortRows(int column, bool ascending) {
  if (column < 0 || column >= ColumnCount) return;
  // Column numbers outside the model are ignored with no layout signals. Otherwise the sort is
  // reported as a vertical-only layout change.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  QList<qint64> keys;
  keys.reserve(before.size());
  // The key behind each persistent index is recorded before the sort, because row numbers mean
  // nothing afterwards.
  for (const QModelIndex& i : before) keys << keyAt(i.row());
  contacts::SortContactRows(rows_, column, ascending);
  reindex();
  QModelIndexList after;
  after.reserve(before.size());
  // Each index is rebuilt at its key's new row in the same column. For example, a selection on row
  // 3 whose key sorts to row 0 moves to row 0.
  for (int i = 0; i < before.size(); ++i) after << index(rowOfKey(keys.at(i)), before.at(i).column());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ContactListModel::updateEntry(const ContactEntry& entry) {
  const int row = rowOfKey(entry.key);
  if (row < 0) return;
  rows_[row].entry = entry;
  // The whole row is announced, since any column may have changed.
  emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void ContactListModel::removeKeys(const QList<qint64>& keys) {
  QList<int> doomed;
  for (qint64 k : keys)
    if (const int r = rowOfKey(k); r >= 0) doomed << r;
  // Rows are removed from the bottom up so that each removal leaves the row numbers still to be
  // removed unchanged. Sorting first also lets unique drop duplicate keys that map to the same
  // row. For example, rows {2, 5, 2} become 5 then 2.
  std::sort(doomed.begin(), doomed.end(), std::greater<int>());
  doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());
  for (int r : doomed) {
    beginRemoveRows({}, r, r);
    rows_.removeAt(r);
    endRemoveRows();
  }
  // rowOfKey_ is stale during the loop, but it is only read before the loop, so one rebuild at the
  // end is enough.
  if (!doomed.isEmpty()) reindex();
}

int ContactListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int ContactListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
  const ContactListRow* r = index.isValid() ? rowAt(index.row()) : nullptr;
  if (!r) return {};
  const ContactEntry& e = r->entry;
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case NameColumn: return e.name;
        case MobileColumn: return e.mobile;
        case OfficeColumn: return e.officePhone;
        // Returns empty text so the default painting shows no text. ImportanceDelegate draws the
        // stars instead.
        case ImportanceColumn: return QString();  // drawn as an image
        case EmailColumn: return e.email;
      }
      return {};
    case Qt::EditRole:
      return index.column() == NameColumn ? QVariant(e.name) : QVariant();
    case Qt::DecorationRole:
      return index.column() == NameColumn ? QVariant(ContactNodeIcon(e.image())) : QVariant();
    case Qt::ToolTipRole:
      // A tooltip appears only on the name column, and only when the work unit is not empty.
      return index.column() == NameColumn && !e.workUnit.isEmpty() ? QVariant(e.workUnit) : QVariant();
    case ContactKeyRole: return e.key;
    case ContactKindRole: return e.kind;
    case ContactImageRole: return e.image();
    case ContactImportanceRole: return e.importance;
    default: return {};
  }
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char16_t* captions[] = {u"名称", u"移动电话", u"单位电话", u"重要等级", u"电子邮件"};
  // Captions are picked by section number, so their order must follow the column numbers.
  return section >= 0 && section < ColumnCount ? QVariant(QString::fromUtf16(captions[section])) : QVariant();
}

bool ContactListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || index.column() != NameColumn || !hooks_.rename) return false;
  const ContactListRow* r = rowAt(index.row());
  // The rename hook decides success. This model stores nothing itself and emits no dataChanged.
  if (!r || !hooks_.rename(r->entry.key, value.toString())) return false;
  // The view updates the row from the tree's node (the name as stored, trimmed).
  return true;
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex& index) const {
  const ContactListRow* r = index.isValid() ? rowAt(index.row()) : nullptr;
  if (!r) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (index.column() == NameColumn) f |= Qt::ItemIsEditable;
  // Only group rows accept drops, and only in group mode.
  if (groupMode_ && r->entry.isGroup()) f |= Qt::ItemIsDropEnabled;
  return f;
}

QStringList ContactListModel::mimeTypes() const { return {ContactDrag::mimeType()}; }

QMimeData* ContactListModel::mimeData(const QModelIndexList& indexes) const {
  ContactDrag drag;
  drag.source = ContactDrag::List;
  drag.groupMode = groupMode_;
  QSet<int> seen;
  QList<int> order;
  for (const QModelIndex& i : indexes)
    if (!seen.contains(i.row())) {
      seen.insert(i.row());
      order << i.row();
    }
  // Rows are de-duplicated and sorted, so the keys follow on-screen order whatever order the
  // selection came in. For example, indexes on rows 5, 2 and 5 give rows 2 and 5.
  std::sort(order.begin(), order.end());
  for (int row : order)
    if (const qint64 k = keyAt(row); k > 0) drag.keys << k;
  if (drag.keys.isEmpty()) return nullptr;
  return hooks_.startDrag ? hooks_.startDrag(drag) : drag.toMime();
}

Qt::DropActions ContactListModel::supportedDropActions() const { return Qt::MoveAction; }
Qt::DropActions ContactListModel::supportedDragActions() const { return Qt::MoveAction; }

bool ContactListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                       const QModelIndex& parent) const {
  const ContactListRow* target = parent.isValid() ? rowAt(parent.row()) : nullptr;
  // Only a drop onto a group row in group mode is accepted. A drop between rows (row ≥ 0) or onto
  // empty space is refused.
  if (row >= 0 || !groupMode_ || !target || !target->entry.isGroup() || !hooks_.canDrop) return false;
  const auto drag = ContactDrag::fromMime(data);
  return drag && hooks_.canDrop(*drag, target->entry.key, true);
}

bool ContactListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                    const QModelIndex& parent) {
  if (!canDropMimeData(data, action, row, column, parent) || !hooks_.drop) return false;
  // canDropMimeData has already checked that the target row exists and that the payload parses, so
  // both dereferences are valid.
  return hooks_.drop(*ContactDrag::fromMime(data), rowAt(parent.row())->entry.key, true);
}

// ---------------------------------------------------------------------------------------------
// The importance column

void ImportanceDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // The style draws the cell's background, selection and focus with the text removed, so the stars
  // are not drawn over it.
  opt.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  // Only contact nodes get stars. Group rows show just the styled background.
  if (index.data(ContactKindRole).toInt() != contacts::kContactNode) return;
  const QPixmap image = ImportancePixmap(index.data(ContactImportanceRole).toInt());
  const QRect cell = option.rect;
  // The picture is drawn 3 pixels from the left and centred vertically. For example, a
  // 24-pixel-high cell puts it 4 pixels below the top.
  const QPoint at(cell.left() + 3, cell.top() + (cell.height() - kImportanceHeight) / 2);
  painter->drawPixmap(at, image);
}

QSize ImportanceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  // Reserves room for the picture plus margins, at least 76 × 18 pixels, while keeping any larger
  // size the style asks for.
  return QSize(std::max(s.width(), kImportanceWidth + 6), std::max(s.height(), kImportanceHeight + 2));
}

}  // namespace velora::ui
