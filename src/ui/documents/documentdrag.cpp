// DocumentView: what a drag carries, the models' side of it, and where the view lets it drop.

#include "ui/documents/documentview.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QTreeView>
#include <algorithm>
#include <numeric>

#include "common/apppaths.h"
#include "common/filesafety.h"
#include "documents/documentservice.h"
#include "documents/wordconvert.h"
#include "labels/labels.h"
#include "settings/settings.h"
#include "text/pinyin.h"
#include "ui/documents/docicons.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/documentview_parts.h"
#include "ui/documents/nodepassworddialogs.h"
#include "ui/tasks/taskicons.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/monthcalendar.h"
#include "ui/widgets/viewactions.h"

namespace velora::ui {

using docs::DocNode;
using docs::NodeKind;

// ---------------------------------------------------------------------------------------------
// Drags and the models

QString DocDrag::mimeType() { return QStringLiteral("application/x-velora-documents"); }

// The payload is written as source (as qint32), then owner, then ids; fromMime reads them back in
// exactly this order. The returned QMimeData is newly allocated and goes to the caller.
QMimeData* DocDrag::toMime() const {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << qint32(source) << owner << ids;
  auto* data = new QMimeData;
  data->setData(mimeType(), bytes);
  return data;
}

// Gives nullopt for null data, a missing format, a truncated or unreadable payload, or a source
// value other than Tree or List. Only then is the integer cast back to Source.
std::optional<DocDrag> DocDrag::fromMime(const QMimeData* data) {
  if (!data || !data->hasFormat(mimeType())) return std::nullopt;
  QDataStream in(data->data(mimeType()));
  qint32 source = 0;
  DocDrag drag;
  in >> source >> drag.owner >> drag.ids;
  if (in.status() != QDataStream::Ok || (source != Tree && source != List)) return std::nullopt;
  drag.source = Source(source);
  return drag;
}

// Only a column-0 edit with a rename hook goes to the hook, and its result is returned without
// calling the base setData. Every other role or column, or a model without the hook, falls through
// to the base.
bool DocItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role == Qt::EditRole && index.column() == 0 && hooks_.rename) {
    // The view stores the caption and sets it on the tree node and the list rows itself.
    const qint64 id = index.data(DocIdRole).toLongLong();
    return hooks_.rename(id, value.toString());
  }
  return QStandardItemModel::setData(index, value, role);
}

QStringList DocItemModel::mimeTypes() const { return {DocDrag::mimeType()}; }

// Without a startDrag hook this returns nullptr, and no drag starts. The selection hands over one
// index per cell, so a four-column row arrives four times. Mapping each index to column 0 and
// skipping known ids keeps one id per row.
QMimeData* DocItemModel::mimeData(const QModelIndexList& indexes) const {
  if (!hooks_.startDrag) return nullptr;
  QList<qint64> ids;
  QList<int> rows;
  for (const QModelIndex& i : indexes) {
    const QModelIndex first = i.siblingAtColumn(0);
    const qint64 id = first.data(DocIdRole).toLongLong();
    if (!ids.contains(id)) {
      ids << id;
      rows << first.row();
    }
  }
  // In list order, whatever order the view handed them over.
  QList<int> order(ids.size());
  // The row numbers are sorted through an index permutation so each id stays paired with its row.
  // For example, ids [7,3] at rows [5,2] give order [1,0] and so sorted [3,7].
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&rows](int a, int b) { return rows.at(a) < rows.at(b); });
  QList<qint64> sorted;
  for (int o : order) sorted << ids.at(o);
  return hooks_.startDrag(sorted);
}

// A drop is accepted only onto an item (a valid parent), never between rows or on empty space. The
// decision is left to the canDrop hook, and a missing hook refuses.
bool DocItemModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) const {
  return parent.isValid() && hooks_.canDrop && hooks_.canDrop(data, parent);
}

// Like canDropMimeData: the drop needs an item under it and a drop hook, and the hook's result is
// returned.
bool DocItemModel::dropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) {
  return parent.isValid() && hooks_.drop && hooks_.drop(data, parent);
}

// ---------------------------------------------------------------------------------------------
// Dragging

DocDrag DocumentView::dragFromTree() const {
  // A tree drag carries at most one id, the selected node, and only when that id is positive.
  DocDrag drag;
  drag.source = DocDrag::Tree;
  // The view's own address serves as owner. canDrop refuses any drag whose owner differs, so rows
  // from another view instance are never dropped here.
  drag.owner = quint64(quintptr(this));
  if (const qint64 id = selectedNodeId(); id > 0) drag.ids << id;
  return drag;
}

DocDrag DocumentView::dragFromList(const QList<qint64>& ids) const {
  DocDrag drag;
  drag.source = DocDrag::List;
  drag.owner = quint64(quintptr(this));
  drag.ids = ids;
  return drag;
}

bool DocumentView::canDrop(const DocDrag& drag, qint64 target, bool onList) const {
  if (drag.owner != quint64(quintptr(this)) || drag.ids.isEmpty()) return false;
  if (onList) {
    // Only rows of the listed folder onto another folder row of it.
    if (drag.source != DocDrag::List || listMode_ != ListMode::Folder || drag.ids.contains(target)) return false;
    bool folderRow = false;
    // Scans the whole list for the target's row. folderRow ends up as the kind test of the last
    // row carrying that id.
    for (int r = 0; r < listModel_->rowCount(); ++r) {
      const QModelIndex i = listModel_->index(r, 0);
      if (i.data(DocIdRole).toLongLong() == target) folderRow = i.data(DocKindRole).toInt() == kFolderKind;
    }
    if (!folderRow) return false;
  } else if (!isFolder(itemOf(target))) {
    return false;
  }
  // Each dragged id must be positive, and the target must not lie in its subtree. Otherwise a
  // folder could land under its own descendant.
  for (qint64 id : drag.ids)
    if (id <= 0 || inSubtree(target, id)) return false;
  return true;
}

// Mirrors a move in the tree model only. It does nothing when either item is unknown or the moved
// item has no parent item.
void DocumentView::moveItem(qint64 id, qint64 target, bool first) {
  QStandardItem* item = itemOf(id);
  QStandardItem* to = itemOf(target);
  if (!item || !to || !item->parent()) return;
  // Whether the selection sits on the moved node or under it is read before takeRow. Taking the
  // row drops that selection, and it is restored by id afterwards.
  const bool wasCurrent = inSubtree(selectedNodeId(), id);
  const qint64 current = selectedNodeId();
  // guard_ stays raised across the take, the insert and the reselection, and is lowered only after
  // all three.
  ++guard_;
  QList<QStandardItem*> row = item->parent()->takeRow(item->row());
  if (first)
    to->insertRow(0, row);
  else
    to->appendRow(row);
  if (wasCurrent) tree_->setCurrentIndex(indexOfId(current));
  --guard_;
}

// Needs a session, a drop that passes canDrop, and a Yes from the user. Ids are then moved through
// the service in drag order. The first failure is reported and stops the rest, while earlier moves
// stay done. A false result skips that node. Returns true when at least one node moved.
bool DocumentView::drop(const DocDrag& drag, qint64 target, bool onList) {
  if (!host_.hasSession()) return false;
  if (!canDrop(drag, target, onList)) return false;
  const MessageRequest question{this, QStringLiteral("是否确认要移动该节点吗?"), QStringLiteral("确认信息"),
                                MsgIcon::Question, QMessageBox::Yes | QMessageBox::No};
  if (MessageGateway::show(question) != QMessageBox::Yes) return false;
  bool any = false;
  for (qint64 id : drag.ids) {
    const QStandardItem* item = itemOf(id);
    // The old parent is read before the service moves the node. It is -1 for an unknown or
    // parentless item.
    const qint64 oldParent = item && item->parent() ? item->parent()->data(DocIdRole).toLongLong() : -1;
    auto moved = host_.documents().move(id, target);
    if (!moved) {
      reportFailure(moved.error());
      break;
    }
    if (!*moved) continue;
    any = true;
    // The service puts a node dropped on its own parent first, anywhere else last.
    moveItem(id, target, oldParent == target);
    // In calendar and label mode the moved rows leave the list. The scan runs backwards so a
    // removal never shifts rows still to be visited.
    if (listMode_ != ListMode::Folder)
      for (int r = listModel_->rowCount() - 1; r >= 0; --r)
        if (listModel_->index(r, 0).data(DocIdRole).toLongLong() == id) listModel_->removeRow(r);
  }
  // Folder mode rebuilds the list from the tree instead, falling back to folder 0 when the listed
  // folder no longer exists.
  if (listMode_ == ListMode::Folder) listFolder(items_.contains(listedFolder_) ? listedFolder_ : 0);
  updateActions();
  return any;
}

}  // namespace velora::ui
