/*
 * Builds and wires the parts of a tree-and-list window: a toolbar over a splitter of two panes, a
 * node tree, a details list and an icon list that shares the details list's selection. The two
 * lists are stacked and switched by ShowListStyle. Because MakeIconList takes over the details
 * list's selection model, it needs that model to exist already and both lists to show the same
 * model.
 */
#include "ui/widgets/viewactions.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace velora::ui {

QToolBar* MakeViewToolBar(QWidget* owner, const QString& title, const QString& objectName) {
  auto* bar = new QToolBar(title, owner);
  bar->setObjectName(objectName);
  bar->setIconSize(QSize(20, 20));
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->setMovable(false);
  return bar;
}

void LayOutViewWindow(QWidget* owner, QToolBar* toolBar, const QString& splitterName, QWidget* left, QWidget* right,
                      const QList<int>& sizes) {
  auto* splitter = new QSplitter(Qt::Horizontal, owner);
  splitter->setObjectName(splitterName);
  // Neither side can be dragged down to nothing.
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(left);
  splitter->addWidget(right);
  // On resize only the right side grows or shrinks; `sizes` sets the starting widths.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes(sizes);

  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar);
  layout->addWidget(splitter, 1);
}

// The pane's layout is handed back through `layout`, so the caller can fill it.
QWidget* MakeViewPane(QWidget* owner, const QString& name, const QMargins& margins, int spacing, QVBoxLayout*& layout) {
  auto* pane = new QWidget(owner);
  pane->setObjectName(name);
  layout = new QVBoxLayout(pane);
  layout->setContentsMargins(margins);
  if (spacing >= 0) layout->setSpacing(spacing);
  return pane;
}

// Overwrite mode together with the move action makes each drop land on a node as a move.
void EnableNodeDrops(QAbstractItemView* view) {
  view->setDragEnabled(true);
  view->setAcceptDrops(true);
  view->setDropIndicatorShown(true);
  view->setDragDropMode(QAbstractItemView::DragDrop);
  view->setDragDropOverwriteMode(true);  // onto nodes, never between them
  view->setDefaultDropAction(Qt::MoveAction);
}

void MakeNodeTree(QTreeView* tree) {
  // Renaming starts with the edit key or a click on an already selected node.
  tree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  EnableNodeDrops(tree);
}

QHeaderView* MakeDetailsList(QTreeView* details) {
  details->setRootIsDecorated(false);
  details->setItemsExpandable(false);
  details->setUniformRowHeights(true);
  details->setAllColumnsShowFocus(true);
  details->setSelectionMode(QAbstractItemView::ExtendedSelection);
  details->setSelectionBehavior(QAbstractItemView::SelectRows);
  details->setEditTriggers(QAbstractItemView::EditKeyPressed);
  details->setContextMenuPolicy(Qt::CustomContextMenu);
  QHeaderView* header = details->header();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // Columns keep their own widths instead of the last one filling the header.
  header->setStretchLastSection(false);
  return header;
}

void MakeIconList(QListView* icons, QTreeView* details) {
  // QAbstractItemView does not delete a replaced selection model, so the icon list's own one is
  // deleted here once the shared one is in place.
  QItemSelectionModel* own = icons->selectionModel();
  icons->setSelectionModel(details->selectionModel());
  delete own;
  icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
  icons->setEditTriggers(QAbstractItemView::EditKeyPressed);
  icons->setContextMenuPolicy(Qt::CustomContextMenu);
  icons->setResizeMode(QListView::Adjust);
}

void StackLists(QVBoxLayout* layout, QStackedWidget* stack, QTreeView* details, QListView* icons, QObject* context,
                const std::function<void(const QModelIndex&)>& doubleClicked,
                const std::function<void(const QPoint&)>& menuRequested,
                const std::function<void()>& selectionChanged) {
  // `context` is the receiver, so these connections end when it is destroyed.
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(details), static_cast<QAbstractItemView*>(icons)}) {
    EnableNodeDrops(v);
    QObject::connect(v, &QAbstractItemView::doubleClicked, context, doubleClicked);
    QObject::connect(v, &QWidget::customContextMenuRequested, context, menuRequested);
  }
  // The icon list shares this selection model, so one connection covers both lists.
  QObject::connect(details->selectionModel(), &QItemSelectionModel::selectionChanged, context, selectionChanged);
  stack->addWidget(details);
  stack->addWidget(icons);
  layout->addWidget(stack, 1);
}

void ShowListStyle(QStackedWidget* stack, QWidget* details, QWidget* icons, bool showDetails,
                   const std::function<void()>& configureIcons) {
  if (showDetails) {
    stack->setCurrentWidget(details);
  } else {
    // The icon list is set up again on each switch to it, before it is shown.
    configureIcons();
    stack->setCurrentWidget(icons);
  }
}

}  // namespace velora::ui
