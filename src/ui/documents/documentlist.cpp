// DocumentView: the list beside the tree (a folder, a calendar day or month, a label).

#include "ui/documents/documentview.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeView>
#include <algorithm>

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
// The list

void DocumentView::setListColumns(const QStringList& captions, const QList<int>& widths) {
  // clear() drops the rows and the columns, so every listing starts empty.
  listModel_->clear();
  listModel_->setColumnCount(captions.size());
  listModel_->setHorizontalHeaderLabels(captions);
  // The time columns keep their widths unless this font's time text needs more.
  const int timeWidth =
      details_->fontMetrics().horizontalAdvance(QStringLiteral("2024年12月28日 23:59:59")) + 16;
  for (int c = 0; c < widths.size(); ++c)
    details_->header()->resizeSection(c, c == 1 || c == 2 ? std::max(widths.at(c), timeWidth) : widths.at(c));
}

// Column 0 carries the id, kind, image and position roles read by dragging, opening and canDrop.
// Every cell can be dragged, only folder rows accept drops, and only the first cell is editable,
// so renames reach the model's setData hook.
void DocumentView::appendListRow(const QString& caption, int image, qint64 id, int kind, const QDateTime& created,
                                 const QDateTime& updated, int position) {
  auto* first = new QStandardItem(DocNodeIcon(image), caption);
  first->setData(id, DocIdRole);
  first->setData(kind, DocKindRole);
  first->setData(image, DocImageRole);
  first->setData(position, DocPositionRole);
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  first->setFlags(flags | Qt::ItemIsEditable | (kind == kFolderKind ? Qt::ItemIsDropEnabled : Qt::NoItemFlags));
  QList<QStandardItem*> row{first, new QStandardItem(timeText(created)), new QStandardItem(timeText(updated)),
                            new QStandardItem(kindText(kind))};
  for (int c = 1; c < row.size(); ++c) row[c]->setFlags(flags | (kind == kFolderKind ? Qt::ItemIsDropEnabled : Qt::NoItemFlags));
  listModel_->appendRow(row);
}

// Non-folder ids are ignored. Children are added in tree order, each with its tree row as
// position, then sorted by column 2 ascending. Because the sort is stable, tree order survives
// among equal keys.
void DocumentView::listFolder(qint64 id) {
  const QStandardItem* folder = itemOf(id);
  if (!isFolder(folder)) return;
  setListColumns({folder->text(), QStringLiteral("创建时间"), QStringLiteral("修改时间"), QStringLiteral("类型")},
                 {300, 160, 160, 120});
  for (int r = 0; r < folder->rowCount(); ++r) {
    const QStandardItem* child = folder->child(r);
    appendListRow(child->text(), child->data(DocImageRole).toInt(), child->data(DocIdRole).toLongLong(),
                  child->data(DocKindRole).toInt(), child->data(DocCreatedRole).toDateTime(),
                  child->data(DocUpdatedRole).toDateTime(), r);
  }
  listMode_ = ListMode::Folder;
  listedFolder_ = id;
  results_ = false;
  sortColumn_ = 2;
  sortAscending_ = true;
  sortList(sortColumn_, sortAscending_);
  updateActions();
}

// When the query fails, both the old marks and the cached month stay, so the next
// showCalendarResults tries again.
void DocumentView::refreshMarks(int year, int month) {
  if (!host_.hasSession()) return;
  auto days = host_.documents().markedDays(year, month);
  if (!days) return;
  calendar_->clearDayMarks();
  for (int d : *days) calendar_->setDayMark(d, true);
  marksYear_ = year;
  marksMonth_ = month;
  calendar_->update();
}

void DocumentView::onCalendarDate(const QDate& date) { showCalendarResults(date); }

// Lists the articles of one day, or of the day's whole month, newest modification first.
void DocumentView::showCalendarResults(const QDate& day, bool wholeMonth) {
  if (!host_.hasSession()) return;
  // The marks belong to the month the grid shows (a grey day of the next month keeps them).
  const int year = calendar_->displayedYear(), month = calendar_->displayedMonth();
  // Marks are reloaded only when the grid shows a month other than the cached one.
  if (year != marksYear_ || month != marksMonth_) refreshMarks(year, month);
  monthCaption_->setText(QStringLiteral("%1年%2月").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')));

  auto rows = wholeMonth ? host_.documents().articlesInMonth(day.year(), day.month())
                         : host_.documents().articlesOn(day);
  if (!rows) return;
  setListColumns({QStringLiteral("标题"), QStringLiteral("创建时间"), QStringLiteral("修改时间"), QStringLiteral("类型")},
                 {std::max(200, details_->viewport()->width() - 460), 180, 180, 100});
  // Position -1 marks rows that do not come from a folder's children.
  for (const DocNode& n : *rows) appendListRow(n.title, imageFor(n), n.id, kArticleKind, n.created, n.updated, -1);
  listMode_ = ListMode::Calendar;
  resultsDay_ = day;
  resultsWholeMonth_ = wholeMonth;
  results_ = !rows->isEmpty();
  sortColumn_ = 2;
  sortAscending_ = false;
  sortList(sortColumn_, sortAscending_);
  // An empty result relists folder 0 when item 0 is a folder, which switches the mode back to
  // Folder. Otherwise the empty calendar list stays.
  if (rows->isEmpty()) listFolder(0);
  updateActions();
}

// Rebuilds the label tree under one non-editable root, with trimmed names. A failed load leaves
// the old tree in place.
void DocumentView::reloadLabels() {
  if (!host_.hasSession()) return;
  auto names = LoadLabelNames(host_.db(), LabelSet::Documents);
  if (!names) return;
  labelModel_->clear();
  auto* root = new QStandardItem(QStringLiteral("标签"));
  root->setEditable(false);
  labelModel_->appendRow(root);
  for (const QString& name : *names) {
    auto* item = new QStandardItem(name.trimmed());
    item->setEditable(false);
    root->appendRow(item);
  }
  labelTree_->expand(root->index());
}

void DocumentView::onLabelCurrentChanged(const QModelIndex& current) {
  // Only children of the root list articles; selecting the root itself does nothing.
  if (current.isValid() && current.parent().isValid()) showLabel(current.data().toString());
}

// Unlike the other listings, rows keep the service's order and the sort indicator is cleared.
// sortColumn_ and sortAscending_ keep their previous values.
void DocumentView::showLabel(const QString& label) {
  if (!host_.hasSession()) return;
  auto rows = host_.documents().articlesWithLabel(label);
  if (!rows) return;
  setListColumns({QStringLiteral("标题"), QStringLiteral("创建时间"), QStringLiteral("修改时间"), QStringLiteral("类型")},
                 {300, 160, 160, 120});
  for (const DocNode& n : *rows) appendListRow(n.title, imageFor(n), n.id, kArticleKind, n.created, n.updated, -1);
  listMode_ = ListMode::Label;
  listedLabel_ = label;
  results_ = false;
  details_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  updateActions();
}

// Re-runs the current mode's listing with the parameters it saved last time.
void DocumentView::refreshList() {
  switch (listMode_) {
    case ListMode::Folder:
      // A listed folder that is gone gives way to the selected node's folder.
      listFolder(items_.contains(listedFolder_) ? listedFolder_ : targetFolder());
      break;
    case ListMode::Calendar:
      showCalendarResults(resultsDay_, resultsWholeMonth_);
      break;
    case ListMode::Label:
      showLabel(listedLabel_);
      break;
  }
}

// Rows are sorted, so ids come out in display order whatever order they were selected in.
QList<qint64> DocumentView::selectedListIds() const {
  QList<int> rows;
  for (const QModelIndex& i : details_->selectionModel()->selectedRows(0)) rows << i.row();
  std::sort(rows.begin(), rows.end());
  QList<qint64> ids;
  for (int r : rows) ids << listModel_->index(r, 0).data(DocIdRole).toLongLong();
  return ids;
}

// Each click flips the direction, even on a new column. For example, right after listFolder
// (ascending) a click on column 0 sorts it descending.
void DocumentView::headerClicked(int column) {
  sortAscending_ = !sortAscending_;
  sortColumn_ = column;
  sortList(column, sortAscending_);
}

// All rows are taken out, stable-sorted and appended back. An out-of-range column is ignored.
// Column 0 compares pinyin initials; the other columns compare their shown text, both
// case-insensitively.
void DocumentView::sortList(int column, bool ascending) {
  if (column < 0 || column >= listModel_->columnCount()) return;
  QList<QList<QStandardItem*>> rows;
  while (listModel_->rowCount() > 0) rows << listModel_->takeRow(0);
  auto key = [column](const QList<QStandardItem*>& row) {
    const QString text = row.at(column)->text();
    return column == 0 ? PinyinInitials(text) : text;
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const QList<QStandardItem*>& a, const QList<QStandardItem*>& b) {
    int c = QString::compare(key(a), key(b), Qt::CaseInsensitive);
    // Titles without Chinese initials fall back to their text.
    if (c == 0 && column == 0) c = QString::compare(a.at(0)->text(), b.at(0)->text(), Qt::CaseInsensitive);
    return ascending ? c < 0 : c > 0;
  });
  for (const auto& row : rows) listModel_->appendRow(row);
  details_->header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// A folder row relists itself when it is already the selected node, otherwise it is selected in
// the tree. A locked article needs its password first. It then opens through the host hook, if one
// is set.
void DocumentView::openListRow() {
  const QModelIndex index = currentListView()->currentIndex().siblingAtColumn(0);
  if (!index.isValid()) return;
  const qint64 id = idOf(index);
  if (index.data(DocKindRole).toInt() == kFolderKind) {
    if (selectedNodeId() == id)
      listFolder(id);
    else
      selectNode(id);
    return;
  }
  // The stored flag stays as it is: opening from the list lasts for this one opening.
  if (IsLockedImage(imageOf(index)) && !askNodePassword(id)) return;
  if (host_.openDocument) host_.openDocument(id);
}

void DocumentView::onListDoubleClicked(const QModelIndex& index) {
  if (index.isValid()) openListRow();
}

}  // namespace velora::ui
