// DocumentView: the tree of folders and articles, its selection, expansion and menus.

#include "ui/documents/documentview.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeView>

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
// Nodes

QDateTime DocumentView::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

// Maps a node id to its item in the tree model through items_, where id 0 is the root "分类"; an id
// not in the tree gives null, which every caller checks.
QStandardItem* DocumentView::itemOf(qint64 id) const { return items_.value(id, nullptr); }

// Reads the id from column 0, so an index in any column of a row gives the same node. An invalid
// index gives -1, which is kept apart from the root's 0, so updateActions can tell "nothing
// current" from "root current".
qint64 DocumentView::idOf(const QModelIndex& index) const {
  return index.isValid() ? index.siblingAtColumn(0).data(DocIdRole).toLongLong() : -1;
}

int DocumentView::imageOf(const QModelIndex& index) const {
  return index.isValid() ? index.siblingAtColumn(0).data(DocImageRole).toInt() : -1;
}

bool DocumentView::isFolder(const QStandardItem* item) const {
  return item && item->data(DocKindRole).toInt() == kFolderKind;
}

// A protected folder looks opened only once it is in opened_ this session. A protected article
// also looks opened when its stored locked flag is clear. Example: an article with hasPassword
// true and locked false, not in opened_, gets kDocOpenedArticleImage.
int DocumentView::imageFor(const DocNode& node) const {
  const bool opened = opened_.contains(node.id);
  if (node.kind == NodeKind::Folder)
    return node.hasPassword ? (opened ? kDocOpenedFolderImage : kDocLockedFolderImage) : kDocFolderImage;
  return node.hasPassword ? (opened || !node.locked ? kDocOpenedArticleImage : kDocLockedArticleImage)
                          : kDocArticleImage;
}

// The image number is kept in DocImageRole beside the icon because every locked or opened check
// reads that number back through imageOf, never the icon.
void DocumentView::setItemImage(QStandardItem* item, int image) {
  item->setData(image, DocImageRole);
  item->setIcon(DocNodeIcon(image));
}

// The list pane holds its own rows for the same nodes, so an image change is copied to each list
// row with this id as well as to the tree item.
void DocumentView::showImage(qint64 id, int image) {
  if (QStandardItem* item = itemOf(id)) setItemImage(item, image);
  for (int r = 0; r < listModel_->rowCount(); ++r)
    if (QStandardItem* row = listModel_->item(r, 0); row && row->data(DocIdRole).toLongLong() == id)
      setItemImage(row, image);
}

// Only folders accept drops; articles can be dragged but not dropped on. The root is built
// separately in rebuildTree and is not editable or draggable.
QStandardItem* DocumentView::makeNodeItem(const DocNode& node) {
  auto* item = new QStandardItem(node.title);
  const int kind = node.kind == NodeKind::Folder ? kFolderKind : kArticleKind;
  item->setData(node.id, DocIdRole);
  item->setData(kind, DocKindRole);
  item->setData(node.created, DocCreatedRole);
  item->setData(node.updated, DocUpdatedRole);
  setItemImage(item, imageFor(node));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
  if (kind == kFolderKind) flags |= Qt::ItemIsDropEnabled;
  item->setFlags(flags);
  return item;
}

QModelIndex DocumentView::indexOfId(qint64 id) const {
  const QStandardItem* item = itemOf(id);
  return item ? item->index() : QModelIndex();
}

qint64 DocumentView::selectedNodeId() const { return idOf(tree_->currentIndex()); }

// Walks up from node through its parents, so a node counts as inside its own subtree. A node that
// is not in the tree gives false.
bool DocumentView::inSubtree(qint64 node, qint64 ancestor) const {
  for (const QStandardItem* item = itemOf(node); item; item = item->parent())
    if (item->data(DocIdRole).toLongLong() == ancestor) return true;
  return false;
}

// Example: with article 7 current under folder 3 the result is 3; with folder 3 current it is 3.
// With nothing current, or an item that has no parent, it is the root 0.
qint64 DocumentView::targetFolder() const {
  const QStandardItem* item = itemOf(selectedNodeId());
  if (!item) return 0;
  if (isFolder(item)) return item->data(DocIdRole).toLongLong();
  return item->parent() ? item->parent()->data(DocIdRole).toLongLong() : 0;
}

// Reloads the whole tree from the service while keeping the current node and the expanded folders.
// Folders that show a locked image are not expanded again. If loading fails, the old items stay.
void DocumentView::rebuildTree() {
  if (!host_.hasSession()) return;
  auto loaded = host_.documents().loadTree();
  if (!loaded) return;  // the tree keeps what it showed
  const qint64 current = selectedNodeId();
  QSet<qint64> expanded;
  for (auto it = items_.cbegin(); it != items_.cend(); ++it)
    if (tree_->isExpanded(it.value()->index())) expanded.insert(it.key());

  // guard_ is a counter that makes the current-changed and expanded handlers do nothing, so
  // clearing and refilling the model asks no password and lists no folder. It is raised before the
  // clear because clearing moves the current index.
  ++guard_;
  treeModel_->clear();
  items_.clear();
  auto* root = new QStandardItem(DocNodeIcon(kDocRootImage), QStringLiteral("分类"));
  root->setData(qint64(0), DocIdRole);
  root->setData(kFolderKind, DocKindRole);
  root->setData(int(kDocRootImage), DocImageRole);
  root->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
  treeModel_->appendRow(root);
  items_.insert(0, root);
  // Level by level, each parent placed before its children, siblings in the service's order.
  QList<qint64> queue{0};
  for (int i = 0; i < queue.size(); ++i) {
    QStandardItem* parent = items_.value(queue.at(i));
    for (qint64 child : loaded->children.value(queue.at(i))) {
      const DocNode* node = loaded->node(child);
      if (!node || items_.contains(child)) continue;
      QStandardItem* item = makeNodeItem(*node);
      parent->appendRow(item);
      items_.insert(child, item);
      queue.append(child);
    }
  }
  tree_->expand(root->index());
  for (qint64 id : expanded)
    if (QStandardItem* item = itemOf(id); item && !IsLockedImage(item->data(DocImageRole).toInt()))
      tree_->expand(item->index());
  // The old current node is restored only if it is still in the tree; otherwise nothing is
  // current.
  if (QStandardItem* item = itemOf(current)) tree_->setCurrentIndex(item->index());
  --guard_;
  // Runs after the guard drops, since the selection changes made under it did not update the
  // actions.
  updateActions();
}

// Every protected node is locked again in the service and opened_ is emptied, so the rebuilt tree
// shows each one locked. The results of lockAll are not checked.
void DocumentView::reload() {
  if (!host_.hasSession()) return clearSession();
  (void)host_.documents().lockAll();
  opened_.clear();
  rebuildTree();
  reloadLabels();
  // As at creation: today's whole month, its marks read anew.
  marksYear_ = marksMonth_ = 0;
  const QDate today = now().date();
  {
    // Blocks dateChanged so onCalendarDate does not run for this jump; the results for today are
    // shown once, explicitly, on the next line.
    const QSignalBlocker quiet(calendar_);
    calendar_->goToDate(today);
  }
  showCalendarResults(today, true);
  tree_->expand(treeModel_->index(0, 0));
}

// Empties every model and resets the list state to "root folder, no results". The tree clear is
// guarded because it changes the current index.
void DocumentView::clearSession() {
  ++guard_;
  treeModel_->clear();
  items_.clear();
  opened_.clear();
  --guard_;
  listModel_->clear();
  labelModel_->clear();
  calendar_->clearDayMarks();
  calendar_->update();
  marksYear_ = marksMonth_ = 0;
  listMode_ = ListMode::Folder;
  listedFolder_ = 0;
  listedLabel_.clear();
  results_ = false;
  updateActions();
}

// Called on each change of the current tree node. It removes temphtml.img from the session's temp
// directory, and does nothing without a session.
void DocumentView::removeWorkingFiles() {
  if (!host_.hasSession()) return;
  QFile::remove(QDir(host_.paths().tempDir()).filePath(QStringLiteral("temphtml.img")));
}

// Gives the typed password only when the service confirms it. Cancel, no session, or a failed
// check give nullopt with no message. Only a wrong password shows a warning.
std::optional<QString> DocumentView::askNodePassword(qint64 id) {
  if (!host_.hasSession()) return std::nullopt;
  std::optional<QString> entry = hooks_.enterPassword(this);
  if (!entry) return std::nullopt;  // Cancel refuses without a word
  auto right = host_.documents().checkPassword(id, *entry);
  if (!right) return std::nullopt;
  if (!*right) {
    MessageGateway::warn(this, S(docs::kWrongPassword));
    return std::nullopt;
  }
  return entry;
}

void DocumentView::onTreeCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // Changes made under the guard, and a cleared current index, only refresh the actions.
  if (guard_ || !current.isValid()) {
    updateActions();
    return;
  }
  removeWorkingFiles();
  const qint64 id = idOf(current);
  QStandardItem* item = itemOf(id);
  if (!item) return;
  // Moving onto a locked node asks for its password first. If that is refused, the current index
  // is put back on the previous node under the guard, so this handler is not entered again.
  if (IsLockedImage(imageOf(current))) {
    const std::optional<QString> entry = askNodePassword(id);
    if (!entry) {
      ++guard_;
      tree_->selectionModel()->setCurrentIndex(previous, QItemSelectionModel::ClearAndSelect);
      --guard_;
      // A mouse press goes on to select the row it hit; the highlight returns to the current node
      // once the press is over.
      QTimer::singleShot(0, this, [this] {
        if (tree_->currentIndex().isValid())
          tree_->selectionModel()->select(tree_->currentIndex(), QItemSelectionModel::ClearAndSelect);
        else
          tree_->selectionModel()->clearSelection();
      });
      updateActions();
      return;
    }
    (void)host_.documents().unlock(id, *entry);
    opened_.insert(id);
    showImage(id, isFolder(item) ? kDocOpenedFolderImage : kDocOpenedArticleImage);
    if (!isFolder(item) && item->parent()) listFolder(item->parent()->data(DocIdRole).toLongLong());
  }
  // Example: moving from root/A/B/C to root/A/D gives the path {D, A, root}. Walking up from C
  // collapses C and B, leaves A and root open, then expands D.
  if (autoExpand_) {
    // Only the path to the selected node stays open.
    QSet<qint64> path;
    for (QModelIndex p = current; p.isValid(); p = p.parent()) path.insert(idOf(p));
    for (QModelIndex p = previous; p.isValid(); p = p.parent())
      if (!path.contains(idOf(p))) tree_->collapse(p);
    tree_->expand(current);
  }
  // Only a folder lists its children on the right; an article leaves the list as it was, unless it
  // was just unlocked above.
  if (isFolder(item)) listFolder(id);
  updateActions();
}

// Only a folder showing the locked-folder image asks before it opens. A refused password collapses
// it again under the guard.
void DocumentView::onTreeExpanded(const QModelIndex& index) {
  if (!host_.hasSession()) return;
  if (guard_ || imageOf(index) != kDocLockedFolderImage) return;
  const qint64 id = idOf(index);
  if (!askNodePassword(id)) {
    ++guard_;
    tree_->collapse(index);
    --guard_;
    return;
  }
  // Expanding keeps the stored flag set: a folder's opening lasts for this session only.
  (void)host_.documents().lock(id);
  opened_.insert(id);
  showImage(id, kDocOpenedFolderImage);
  updateActions();
}

// Clicking the node that is already current fires no currentChanged. So a current folder is listed
// again here when the list's row count differs from its child count, for example after calendar or
// label results replaced it.
void DocumentView::onTreeClicked(const QModelIndex& index) {
  QStandardItem* item = itemOf(idOf(index));
  if (index == tree_->currentIndex() && isFolder(item) && listModel_->rowCount() != item->rowCount())
    listFolder(idOf(index));
}

// Only an article that is not locked opens, and only if the host has an openDocument handler set.
void DocumentView::onTreeDoubleClicked(const QModelIndex& index) {
  QStandardItem* item = itemOf(idOf(index));
  if (!item || isFolder(item) || IsLockedImage(imageOf(index))) return;
  if (host_.openDocument) host_.openDocument(idOf(index));
}

// Opens each ancestor from the top down. An expansion can be refused (a locked folder whose
// password was cancelled collapses again), and so can the move of the current index onto a locked
// node. Either refusal gives false.
bool DocumentView::selectNode(qint64 id) {
  const QModelIndex index = indexOfId(id);
  if (!index.isValid()) return false;
  QList<QModelIndex> ancestors;
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ancestors.prepend(p);
  for (const QModelIndex& p : ancestors) {
    if (!tree_->isExpanded(p)) tree_->expand(p);
    if (!tree_->isExpanded(p)) return false;
  }
  if (tree_->currentIndex() == index) return true;
  tree_->setCurrentIndex(index);
  return tree_->currentIndex() == index;
}

void DocumentView::expandNode(qint64 id) {
  const QModelIndex index = indexOfId(id);
  if (index.isValid()) tree_->expand(index);
}

// Depth first: every descendant is collapsed before the node itself.
void DocumentView::collapseSubtree(const QModelIndex& index) {
  if (!index.isValid()) return;
  for (int r = 0; r < treeModel_->rowCount(index); ++r) collapseSubtree(treeModel_->index(r, 0, index));
  tree_->collapse(index);
}

// The guard keeps onTreeExpanded from asking anything. A locked folder stops the walk, so its
// descendants stay closed too.
void DocumentView::expandAll() {
  std::function<void(const QModelIndex&)> open = [&](const QModelIndex& index) {
    if (IsLockedImage(imageOf(index))) return;  // a locked folder asks before it opens
    tree_->expand(index);
    for (int r = 0; r < treeModel_->rowCount(index); ++r) open(treeModel_->index(r, 0, index));
  };
  ++guard_;
  open(treeModel_->index(0, 0));
  --guard_;
}

// Leaves only the root open.
void DocumentView::collapseAll() {
  tree_->collapseAll();
  tree_->expand(treeModel_->index(0, 0));
}

// Also ticks the menu entry and stores the choice in the settings, when there are settings.
void DocumentView::setAutoExpand(bool on) {
  autoExpand_ = on;
  action(Action::AutoExpand)->setChecked(on);
  if (Settings* settings = host_.settings()) settings->set(cfg::TreeAutoExpand, on);
}

// A right click first makes the node current. If that is refused (a locked node asking its
// password), no menu opens.
void DocumentView::showTreeMenu(const QPoint& pos) {
  const QModelIndex index = tree_->indexAt(pos);
  // A locked node offers nothing until it is opened.
  if (!index.isValid() || IsLockedImage(imageOf(index))) return;
  if (tree_->currentIndex() != index) {
    tree_->setCurrentIndex(index);
    if (tree_->currentIndex() != index) return;
  }
  updateActions();
  treeMenu_->popup(tree_->viewport()->mapToGlobal(pos));
}

void DocumentView::showListMenu(const QPoint& pos) {
  updateActions();
  listMenu_->popup(currentListView()->viewport()->mapToGlobal(pos));
}

// id is -1 with nothing current and 0 at the root. The root allows a new folder but no tree delete
// or rename. A password can be set only on an unprotected node, and locked or cleared only on an
// opened one. List deletion also counts selected list rows.
void DocumentView::updateActions() {
  const qint64 id = selectedNodeId();
  const int image = imageOf(tree_->currentIndex());
  const bool below = id > 0;
  const int rows = selectedListIds().size();
  action(Action::NewFolder)->setEnabled(id >= 0);
  action(Action::TreeNewFolder)->setEnabled(id >= 0);
  action(Action::ListNewFolder)->setEnabled(id >= 0);
  action(Action::Delete)->setEnabled(below || rows > 0);
  action(Action::TreeSetPassword)->setEnabled(image == kDocFolderImage || image == kDocArticleImage);
  action(Action::TreeLock)->setEnabled(IsOpenedImage(image));
  action(Action::TreeClearPassword)->setEnabled(IsOpenedImage(image));
  action(Action::TreeDelete)->setVisible(below);
  action(Action::TreeRename)->setEnabled(below);
  action(Action::ListOpen)->setEnabled(rows > 0);
  action(Action::ListDelete)->setEnabled(below || rows > 0);
  action(Action::ListRename)->setEnabled(rows == 1);
}

}  // namespace velora::ui
