/*
 * Small helpers for editor dialogs. Two factories return callbacks that ask or warn through
 * MessageGateway on behalf of a fixed owner widget. MakeEntryTree gives an entry tree its common
 * setup, and ColumnList is a wrapping QListWidget that resizes its cells to fit a fixed number of
 * columns.
 */
#include "ui/widgets/editorparts.h"

#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>

#include "ui/widgets/messagegateway.h"

namespace velora::ui {

AskCreateLabel AskCreateLabelIn(QWidget* owner) {
  return [owner](const QString& name) {
    switch (MessageGateway::show({owner, LabelNotFoundQuestion(name), MessageCaption(), MsgIcon::Question,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel})) {
      case QMessageBox::Yes:
        return CreateLabelAnswer::Yes;
      case QMessageBox::No:
        return CreateLabelAnswer::No;
      // Cancel and any other result, such as closing the box, count as Cancel.
      default:
        return CreateLabelAnswer::Cancel;
    }
  };
}

LabelWarning WarnLabelsIn(QWidget* owner) {
  return [owner](const QString& message) { MessageGateway::warn(owner, message); };
}

void MakeEntryTree(QTreeWidget* tree, const QString& name, const QStringList& headers) {
  tree->setObjectName(name);
  tree->setColumnCount(int(headers.size()));
  tree->setHeaderLabels(headers);
  tree->setRootIsDecorated(false);
  tree->setUniformRowHeights(true);
  // The tree only emits customContextMenuRequested; the caller connects it to its own menu.
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
}

ColumnList::ColumnList(int columns, int padding, QWidget* parent)
    : QListWidget(parent), columns_(columns), padding_(padding) {
  setViewMode(QListView::ListMode);
  setFlow(QListView::LeftToRight);
  // Left-to-right wrapping with Adjust lays the items out again on every resize, in rows of cells.
  setWrapping(true);
  setResizeMode(QListView::Adjust);
}

void ColumnList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // The wrapping layout keeps room for a scroll bar; the cells must fit beside it.
  const int room = viewport()->width() - verticalScrollBar()->sizeHint().width() - 4;
  setGridSize(QSize(std::max(40, room / columns_), fontMetrics().height() + padding_));
}

}  // namespace velora::ui
