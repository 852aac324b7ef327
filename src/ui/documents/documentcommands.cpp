// DocumentView: the commands of the toolbar and the menus (new, rename, delete, passwords,
// import and export).

#include "ui/documents/documentview.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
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
// Commands

void DocumentView::reportFailure(const QString& error) {
  // An empty error shows nothing, so callers can pass any status's error straight through.
  if (!error.isEmpty()) MessageGateway::warn(this, error);
}

// Returns true only when the service stored the name. The tree item, every list row with this id
// and, in folder mode, the header of the listed folder then show the trimmed title, so "  Notes "
// becomes "Notes" everywhere.
bool DocumentView::renameNode(qint64 id, const QString& text) {
  if (!host_.hasSession()) return false;
  const QString title = text.trimmed();
  // Non-positive ids and titles that are blank after trimming are refused before the service is
  // asked.
  if (id <= 0 || title.isEmpty()) return false;
  if (Status st = host_.documents().rename(id, title); !st) {
    reportFailure(st.error());
    return false;
  }
  if (QStandardItem* item = itemOf(id)) item->setText(title);
  // The list is searched row by row, because the node may sit at any row of it.
  for (int r = 0; r < listModel_->rowCount(); ++r)
    if (QStandardItem* row = listModel_->item(r, 0); row && row->data(DocIdRole).toLongLong() == id) row->setText(title);
  if (listMode_ == ListMode::Folder && listedFolder_ == id) listModel_->setHeaderData(0, Qt::Horizontal, title);
  emit documentRenamed(id, title);
  return true;
}

void DocumentView::renameTreeNode() {
  const QModelIndex index = tree_->currentIndex();
  // Only nodes with a positive id get an editor.
  if (idOf(index) > 0) tree_->edit(index);
}

void DocumentView::renameListRow() {
  QAbstractItemView* view = currentListView();
  // The title lives in column 0, whichever column of the row is current.
  const QModelIndex index = view->currentIndex().siblingAtColumn(0);
  if (index.isValid()) view->edit(index);
}

void DocumentView::newFolder() {
  if (!host_.hasSession()) return;
  QStandardItem* selected = itemOf(selectedNodeId());
  if (!selected) return;
  // A new folder goes inside a selected folder, or next to a selected article in its parent. An
  // item with no parent stops here.
  QStandardItem* parent = isFolder(selected) ? selected : selected->parent();
  if (!parent) return;
  auto id = host_.documents().newFolder(parent->data(DocIdRole).toLongLong());
  if (!id) return reportFailure(id.error());
  auto node = host_.documents().node(*id);
  if (!node) return reportFailure(node.error());
  QStandardItem* item = makeNodeItem(*node);
  // The folder is placed first among its siblings and registered in items_ so itemOf finds it. It
  // is then made current and opened for editing, so it can be named at once.
  parent->insertRow(0, item);
  items_.insert(*id, item);
  tree_->expand(parent->index());
  tree_->setCurrentIndex(item->index());
  tree_->edit(item->index());
}

void DocumentView::newArticle() {
  // The hook may be empty, in which case nothing happens.
  if (host_.newArticle) host_.newArticle(targetFolder());
}

void DocumentView::goToToday() {
  if (!host_.hasSession()) return;
  const QDate today = now().date();
  const bool sameMonth =
      calendar_->displayedYear() == today.year() && calendar_->displayedMonth() == today.month();
  calendar_->goToDate(today);
  // Within the shown month the calendar reports nothing, so the day is listed here.
  if (sameMonth) showCalendarResults(today);
}

void DocumentView::forgetSubtree(QStandardItem* item) {
  // Children go first, so every descendant id leaves items_ and opened_, not just the top node's.
  for (int r = 0; r < item->rowCount(); ++r) forgetSubtree(item->child(r));
  const qint64 id = item->data(DocIdRole).toLongLong();
  items_.remove(id);
  opened_.remove(id);
}

void DocumentView::removeNodes(const QList<qint64>& ids) {
  // guard_ stays raised for the whole removal and drops again before updateActions runs, once, at
  // the end.
  ++guard_;
  for (qint64 id : ids) {
    QStandardItem* item = itemOf(id);
    // An id that went with an earlier subtree in the same list has no item left and is skipped. Id
    // 0 is never removed.
    if (!item || id == 0) continue;
    QStandardItem* parent = item->parent();
    // If the selection lies inside the subtree, the parent becomes current first, so current never
    // rests on a removed row.
    if (inSubtree(selectedNodeId(), id) && parent) tree_->setCurrentIndex(parent->index());
    forgetSubtree(item);
    if (parent) parent->removeRow(item->row());
  }
  // Ids with no tree item are still cleared from opened_.
  for (qint64 id : ids) opened_.remove(id);
  --guard_;
  updateActions();
}

bool DocumentView::deleteNode(qint64 id) {
  if (!host_.hasSession()) return false;
  auto gone = host_.documents().remove(id);
  if (!gone) {
    reportFailure(gone.error());
    return false;
  }
  removeNodes(*gone);
  // The list from the service drives both the view update and the signal. The signal fires only
  // when at least one id went.
  if (!gone->isEmpty()) emit documentsDeleted(*gone);
  return true;
}

void DocumentView::deleteTreeNode() {
  if (!host_.hasSession()) return;
  const qint64 id = selectedNodeId();
  if (id <= 0) return;
  const QString caption = itemOf(id)->text();
  if (!MessageGateway::askYesNo(this, QStringLiteral("确定删除选择\"%1\"的数据以及与之有关的所有数据吗？").arg(caption)))
    return;
  deleteNode(id);
  // Marks and list are refreshed whether or not the deletion succeeded.
  refreshMarks(calendar_->displayedYear(), calendar_->displayedMonth());
  refreshList();
}

void DocumentView::deleteSelection() {
  if (!host_.hasSession()) return;
  const QList<qint64> rows = selectedListIds();
  // With no list rows selected, the tree's node is deleted instead.
  if (rows.isEmpty()) {
    const qint64 id = selectedNodeId();
    if (id <= 0) return;
    if (!MessageGateway::askYesNo(this, QStringLiteral("确定删除 “%1” 所有数据吗？").arg(itemOf(id)->text()))) return;
    deleteNode(id);
  } else {
    if (!MessageGateway::askYesNo(
            this, QStringLiteral("确定删除选择的 %1项 数据以及与之有关的所有数据吗？").arg(rows.size())))
      return;
    // Stops at the first failure, which is already reported. Rows deleted before it stay deleted.
    for (qint64 id : rows)
      if (!deleteNode(id)) break;
  }
  refreshMarks(calendar_->displayedYear(), calendar_->displayedMonth());
  refreshList();
}

void DocumentView::deleteListRows() { deleteSelection(); }

void DocumentView::setNodePassword() {
  if (!host_.hasSession()) return;
  const QModelIndex index = tree_->currentIndex();
  const int image = imageOf(index);
  // A password is only set on a plain folder or article (images 1 and 2). The root, locked and
  // opened nodes are left alone.
  if (idOf(index) <= 0 || (image != kDocFolderImage && image != kDocArticleImage)) return;
  const auto entries = hooks_.newPassword(this);
  if (!entries) return;
  // An empty first entry, or two entries that differ such as "a" and "b", only warn.
  if (entries->first.isEmpty() || entries->first != entries->second) {
    MessageGateway::warn(this, S(docs::kPasswordMismatch));
    return;
  }
  const qint64 id = idOf(index);
  if (Status st = host_.documents().setPassword(id, entries->first, entries->second); !st)
    return reportFailure(st.error());
  // The subtree is collapsed and opened_ forgets the id, so the node is treated as locked again.
  collapseSubtree(index);
  opened_.remove(id);
  // A folder goes from 1 to 5, an article from 2 to 3.
  setItemImage(itemOf(id), image == kDocFolderImage ? kDocLockedFolderImage : kDocLockedArticleImage);
  refreshList();
  updateActions();
}

void DocumentView::lockNode() {
  if (!host_.hasSession()) return;
  const QModelIndex index = tree_->currentIndex();
  const int image = imageOf(index);
  // Only opened nodes (4 or 6) can be locked again.
  if (!IsOpenedImage(image)) return;
  const qint64 id = idOf(index);
  if (Status st = host_.documents().lock(id); !st) return reportFailure(st.error());
  opened_.remove(id);
  // 6 becomes 5 and 4 becomes 3. The children are then hidden by collapsing.
  setItemImage(itemOf(id), image == kDocOpenedFolderImage ? kDocLockedFolderImage : kDocLockedArticleImage);
  collapseSubtree(index);
  refreshList();
  updateActions();
}

void DocumentView::clearNodePassword() {
  if (!host_.hasSession()) return;
  const QModelIndex index = tree_->currentIndex();
  const int image = imageOf(index);
  if (!IsOpenedImage(image)) return;  // a locked node is opened first
  const qint64 id = idOf(index);
  if (Status st = host_.documents().clearPassword(id); !st) return reportFailure(st.error());
  opened_.remove(id);
  // The node loses its protection: 6 becomes 1, and 4 becomes 2.
  setItemImage(itemOf(id), image == kDocOpenedFolderImage ? kDocFolderImage : kDocArticleImage);
  refreshList();
  updateActions();
}

void DocumentView::importHtml() {
  const QString file = hooks_.openFile(this, QStringLiteral("导入..."), kHtmlFilter);
  if (file.isEmpty()) return;
  // Judged by what the file holds: a Word file takes the Word path, other binary files are refused.
  QFile f(file);
  // A file that can't be opened gives an empty head, so the kind then rests on the name alone.
  const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(docs::kImportSniffBytes) : QByteArray();
  switch (docs::ImportKindOf(file, head)) {
    // The warning ends with the file's path.
    case docs::ImportKind::Binary: MessageGateway::warn(this, S(docs::kNotAPage) + file); return;
    case docs::ImportKind::Word: return importWordFile(file);
    case docs::ImportKind::Page: break;
  }
  // The page import hook gets the chosen file itself, with the folder new pages go into.
  if (host_.importPage) host_.importPage(file, targetFolder());
}

void DocumentView::importWord() {
  if (!host_.hasSession()) return;
  // Checked before the file dialog, so no file is asked for when no conversion can follow.
  if (!hooks_.wordConverterAvailable()) {
    MessageGateway::warn(this, S(docs::kWordConverterMissing));
    return;
  }
  const QString file = hooks_.openFile(this, QStringLiteral("导入..."), kWordFilter);
  if (file.isEmpty()) return;
  importWordFile(file);
}

void DocumentView::importWordFile(const QString& file) {
  if (!host_.hasSession()) return;
  // Checked again here because importHtml reaches this directly when it detects a Word file.
  if (!hooks_.wordConverterAvailable()) {
    MessageGateway::warn(this, S(docs::kWordConverterMissing));
    return;
  }
  // A private runtime folder for this conversion: the import window reads the page and its
  // pictures into memory at once, and the folder goes when this returns.
  const docs::ConversionFolder outDir;
  // If the runtime folder can't be made, the generic conversion failure is shown.
  if (!outDir.isValid()) return reportFailure(S(docs::kWordConversionFailed));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto html = hooks_.convertWord(file, outDir.path());
  // The wait cursor is restored before any error is shown.
  QApplication::restoreOverrideCursor();
  if (!html) return reportFailure(html.error());
  // The converted result goes to the same page import hook as an HTML file.
  if (host_.importPage) host_.importPage(*html, targetFolder());
}

void DocumentView::exportHtml() {
  if (!host_.hasSession()) return;
  const qint64 id = selectedNodeId();
  const QStandardItem* item = itemOf(id);
  // Folders, the root and a missing selection get a question box instead of a save dialog.
  if (!item || id <= 0 || isFolder(item)) {
    MessageGateway::show({this, QStringLiteral("请选择一篇文章！"), QStringLiteral("Velora"), MsgIcon::Question,
                          QMessageBox::Ok});
    return;
  }
  QString file = hooks_.saveFile(this, QStringLiteral("导出HTML"), kHtmlFilter);
  if (file.isEmpty()) return;
  const QString suffix = QFileInfo(file).suffix().toLower();
  // "notes" becomes "notes.html" and "a.HTM" is kept as it is, while "a.txt" becomes "a.txt.html".
  if (suffix != u"html" && suffix != u"htm") file += QStringLiteral(".html");
  if (auto written = host_.documents().exportDocumentTo(id, file); !written) reportFailure(written.error());
}

}  // namespace velora::ui
