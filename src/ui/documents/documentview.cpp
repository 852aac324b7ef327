/*
 * Builds the documents window: a month calendar with step buttons, and tabs for the folder tree
 * and the labels on the left; a details or icon list on the right; and a tool bar with tree and
 * list menus. Both item models get hooks that send renames to renameNode and wrap drags in the
 * DocDrag format; each drop is carried out later from a zero-delay timer. The host's stored,
 * deleted and tree-changed signals keep the tree, the calendar marks and the list in step with the
 * editor windows. The constructor's order is fixed: models and hooks, then actions, then panes,
 * then settings, then connections, then the first reload.
 */
#include "ui/documents/documentview.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIODevice>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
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
// Building the window

DocumentView::DocumentView(DocumentHost& host, Clock clock, QWidget* parent)
    : QWidget(parent), host_(host), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("documentView"));
  treeModel_ = new DocItemModel(this);
  listModel_ = new DocItemModel(this);
  labelModel_ = new QStandardItemModel(this);

  // Always answers false, so neither view removes the dragged rows itself. The DocDrag is copied
  // into the timer lambda because the mime data belongs to the drag and does not outlive this
  // call.
  auto dropLater = [this](const QMimeData* data, qint64 target, bool onList) {
    // The move runs once the drag has ended (it asks a question); the drop is reported as not
    // taken so the dragging view removes nothing itself.
    if (auto drag = DocDrag::fromMime(data)) {
      const DocDrag d = *drag;
      QTimer::singleShot(0, this, [this, d, target, onList] { drop(d, target, onList); });
    }
    return false;
  };
  DocItemModel::Hooks treeHooks;
  treeHooks.rename = [this](qint64 id, const QString& text) { return renameNode(id, text); };
  // The ids offered by the model are ignored; the drag is built from the tree's current node.
  treeHooks.startDrag = [this](const QList<qint64>&) -> QMimeData* {
    const DocDrag drag = dragFromTree();  // a tree drag always moves the selected node
    return drag.ids.isEmpty() ? nullptr : drag.toMime();
  };
  treeHooks.canDrop = [this](const QMimeData* data, const QModelIndex& target) {
    auto drag = DocDrag::fromMime(data);
    return drag && canDrop(*drag, idOf(target), false);
  };
  treeHooks.drop = [this, dropLater](const QMimeData* data, const QModelIndex& target) {
    return dropLater(data, idOf(target), false);
  };
  treeModel_->setHooks(treeHooks);

  DocItemModel::Hooks listHooks;
  listHooks.rename = treeHooks.rename;
  listHooks.startDrag = [this](const QList<qint64>& ids) -> QMimeData* {
    return ids.isEmpty() ? nullptr : dragFromList(ids).toMime();
  };
  listHooks.canDrop = [this](const QMimeData* data, const QModelIndex& target) {
    auto drag = DocDrag::fromMime(data);
    // Over empty list space the index is invalid and its id reads as 0, the root; canDrop, told
    // the drop is on the list, decides whether that is allowed.
    return drag && canDrop(*drag, target.siblingAtColumn(0).data(DocIdRole).toLongLong(), true);
  };
  listHooks.drop = [dropLater](const QMimeData* data, const QModelIndex& target) {
    return dropLater(data, target.siblingAtColumn(0).data(DocIdRole).toLongLong(), true);
  };
  listModel_->setHooks(listHooks);

  // Installs the default dialogs and converters so that no hook is empty once the panes and menus
  // can call them.
  setHooks({});
  // The actions must exist before the panes are built and before the action() calls below,
  // including the one in setViewStyle.
  buildActions();

  // The left pane is built in its own statement so it is made before buildRight, since the order
  // in which function arguments are evaluated is unspecified.
  QWidget* left = buildLeft();
  LayOutViewWindow(this, toolBar_, QStringLiteral("documentSplitter"), left, buildRight(), {230, 870});

  // Auto-expand is off unless the settings say otherwise.
  if (Settings* settings = host_.settings()) autoExpand_ = settings->get(cfg::TreeAutoExpand, false);
  action(Action::AutoExpand)->setChecked(autoExpand_);

  connect(&host_, &DocumentHost::documentStored, this, &DocumentView::onDocumentStored);
  connect(&host_, &DocumentHost::documentDeleted, this, &DocumentView::onDocumentDeleted);
  connect(&host_, &DocumentHost::treeChanged, this, &DocumentView::onTreeChanged);

  connect(calendar_, &MonthCalendar::dateChanged, this, &DocumentView::onCalendarDate);
  setViewStyle(ViewStyle::Details);
  // Every protected node starts the session locked.
  reload();
  updateActions();
}

// Disconnecting every sender that reaches this object keeps signals sent while child widgets are
// torn down from calling handlers on members already destroyed.
DocumentView::~DocumentView() {
  // The models go before the views while the window is taken apart; nothing may reach the
  // handlers once this object's members are gone.
  for (QObject* sender : {static_cast<QObject*>(tree_->selectionModel()), static_cast<QObject*>(tree_),
                          static_cast<QObject*>(labelTree_->selectionModel()),
                          static_cast<QObject*>(details_->selectionModel()), static_cast<QObject*>(calendar_)})
    if (sender) QObject::disconnect(sender, nullptr, this, nullptr);
}

// Each hook left empty gets a default: file dialogs, the two password dialogs, and the Word
// converter from docs. The save dialog is told not to ask about overwriting.
void DocumentView::setHooks(Hooks hooks) {
  if (!hooks.openFile)
    hooks.openFile = [](QWidget* owner, const QString& title, const QString& filter) {
      return QFileDialog::getOpenFileName(owner, title, QString(), filter);
    };
  if (!hooks.saveFile)
    hooks.saveFile = [](QWidget* owner, const QString& title, const QString& filter) {
      return QFileDialog::getSaveFileName(owner, title, QString(), filter, nullptr, QFileDialog::DontConfirmOverwrite);
    };
  if (!hooks.enterPassword)
    hooks.enterPassword = [](QWidget* owner) -> std::optional<QString> {
      EnterNodePasswordDialog dialog(owner);
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return dialog.password();
    };
  if (!hooks.newPassword)
    hooks.newPassword = [](QWidget* owner) -> std::optional<std::pair<QString, QString>> {
      SetNodePasswordDialog dialog(owner);
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      // The password and its confirmation are passed on unchecked; comparing them is left to the
      // caller.
      return std::make_pair(dialog.password(), dialog.confirmation());
    };
  if (!hooks.wordConverterAvailable) hooks.wordConverterAvailable = [] { return docs::WordConverterAvailable(); };
  if (!hooks.convertWord)
    hooks.convertWord = [](const QString& file, const QString& outDir) { return docs::ConvertWordToHtml(file, outDir); };
  hooks_ = std::move(hooks);
}

// The tool bar, the view style menu, and the tree and list context menus all share the Action ids,
// so updateActions can enable an entry wherever it appears.
void DocumentView::buildActions() {
  toolBar_ = MakeViewToolBar(this, QStringLiteral("日记资料"), QStringLiteral("documentToolBar"));
  const ViewActions<DocumentView> build(this, actions_, QStringLiteral("documentAction"), true);

  viewMenu_ = build.styleMenu(styleGroup_, QStringLiteral("documentViewMenu"));

  toolBar_->addAction(build.make(Action::NewArticle, QStringLiteral("新建文章"), DocToolIcon(DocTool::NewArticle),
                                 [this] { newArticle(); }));
  toolBar_->addAction(build.make(Action::NewFolder, QStringLiteral("新建类型"), DocToolIcon(DocTool::NewFolder),
                                 [this] { newFolder(); }));
  toolBar_->addAction(build.make(Action::Delete, QStringLiteral("删除"), TaskToolIcon(TaskTool::Delete),
                                 [this] { deleteSelection(); }));
  build.addViewButton(toolBar_, DocToolIcon(DocTool::View), viewMenu_);
  build.addSearch(toolBar_);
  toolBar_->addAction(
      build.make(Action::Today, QStringLiteral("到今日"), DocToolIcon(DocTool::Today), [this] { goToToday(); }));
  build.addOtherWindows(toolBar_);

  treeMenu_ = build.menu(
      QStringLiteral("documentTreeMenu"), Action::TreeNewArticle, QStringLiteral("新文章"), [this] { newArticle(); },
      Action::TreeNewFolder, QStringLiteral("新组"), [this] { newFolder(); }, true);
  treeMenu_->addAction(
      build.plain(Action::TreeSetPassword, QStringLiteral("设置保护密码"), [this] { setNodePassword(); }));
  treeMenu_->addAction(build.plain(Action::TreeLock, QStringLiteral("节点密码保护"), [this] { lockNode(); }));
  treeMenu_->addAction(
      build.plain(Action::TreeClearPassword, QStringLiteral("取消密码保护"), [this] { clearNodePassword(); }));
  treeMenu_->addSeparator();
  QMenu* import = treeMenu_->addMenu(QStringLiteral("导入"));
  import->setObjectName(QStringLiteral("documentImportMenu"));
  import->addAction(build.plain(Action::ImportHtml, QStringLiteral("Html"), [this] { importHtml(); }));
  import->addAction(build.plain(Action::ImportWord, QStringLiteral("Word(rtf、doc)"), [this] { importWord(); }));
  QMenu* exportMenu = treeMenu_->addMenu(QStringLiteral("导出"));
  exportMenu->setObjectName(QStringLiteral("documentExportMenu"));
  exportMenu->addAction(build.plain(Action::ExportHtml, QStringLiteral("Html"), [this] { exportHtml(); }));
  treeMenu_->addSeparator();
  // The end of the tree menu gets, in this order, the delete, rename, expand-all and collapse-all
  // handlers.
  build.addTreeEnd(
      treeMenu_, [this] { deleteTreeNode(); }, [this] { renameTreeNode(); }, [this] { expandAll(); },
      [this] { collapseAll(); });

  listMenu_ = build.menu(
      QStringLiteral("documentListMenu"), Action::ListNewArticle, QStringLiteral("新文章"), [this] { newArticle(); },
      Action::ListNewFolder, QStringLiteral("新类型"), [this] { newFolder(); }, true);
  listMenu_->addAction(build.plain(Action::ListOpen, QStringLiteral("打开"), [this] { openListRow(); }));
  listMenu_->addAction(build.plain(Action::ListDelete, QStringLiteral("删除"), [this] { deleteListRows(); }));
  build.addStyles(listMenu_);
  listMenu_->addAction(build.plain(Action::ListRename, QStringLiteral("重命名"), [this] { renameListRow(); }));
}

QWidget* DocumentView::buildLeft() {
  QVBoxLayout* layout = nullptr;
  QWidget* panel = MakeViewPane(this, QStringLiteral("documentLeft"), QMargins(4, 4, 2, 4), 3, layout);
  panel->setMinimumWidth(200);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(1);
  // A step of ±12 months is how the year buttons move by a year; each button drives the calendar,
  // which then reports its date through dateChanged.
  auto stepButton = [&](const QString& text, const QString& hint, const QString& name, int months) {
    auto* b = new QToolButton(panel);
    b->setText(text);
    b->setToolTip(hint);
    b->setObjectName(name);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, [this, months] { calendar_->shiftMonth(months); });
    return b;
  };
  monthCaption_ = new QLabel(panel);
  monthCaption_->setObjectName(QStringLiteral("monthCaption"));
  monthCaption_->setAlignment(Qt::AlignCenter);
  bar->addWidget(stepButton(QStringLiteral("«"), QStringLiteral("上年"), QStringLiteral("previousYear"), -12));
  bar->addWidget(stepButton(QStringLiteral("‹"), QStringLiteral("上月"), QStringLiteral("previousMonth"), -1));
  bar->addWidget(monthCaption_, 1);
  bar->addWidget(stepButton(QStringLiteral("›"), QStringLiteral("下月"), QStringLiteral("nextMonth"), 1));
  bar->addWidget(stepButton(QStringLiteral("»"), QStringLiteral("下年"), QStringLiteral("nextYear"), 12));
  layout->addLayout(bar);

  calendar_ = new MonthCalendar(panel);
  calendar_->setObjectName(QStringLiteral("documentCalendar"));
  // The calendar shares the injected clock so its "today" matches now().
  if (clock_) calendar_->setClock(clock_);
  calendar_->setMinimumHeight(160);
  layout->addWidget(calendar_);

  tabs_ = new QTabWidget(panel);
  tabs_->setObjectName(QStringLiteral("documentTabs"));
  tree_ = new QTreeView(tabs_);
  tree_->setObjectName(QStringLiteral("documentTree"));
  tree_->setModel(treeModel_);
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  // Single selection keeps a tree drag to the one current node.
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  MakeNodeTree(tree_);
  tabs_->addTab(tree_, QStringLiteral("分类"));

  labelTree_ = new QTreeView(tabs_);
  labelTree_->setObjectName(QStringLiteral("documentLabels"));
  labelTree_->setModel(labelModel_);
  labelTree_->setHeaderHidden(true);
  labelTree_->setSelectionMode(QAbstractItemView::SingleSelection);
  labelTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tabs_->addTab(labelTree_, QStringLiteral("标签"));
  layout->addWidget(tabs_, 1);

  // Connected after setModel, because setModel replaces the tree's selection model.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, &DocumentView::onTreeCurrentChanged);
  connect(tree_, &QTreeView::expanded, this, &DocumentView::onTreeExpanded);
  connect(tree_, &QTreeView::clicked, this, &DocumentView::onTreeClicked);
  connect(tree_, &QTreeView::doubleClicked, this, &DocumentView::onTreeDoubleClicked);
  connect(tree_, &QWidget::customContextMenuRequested, this, &DocumentView::showTreeMenu);
  connect(labelTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { onLabelCurrentChanged(current); });
  return panel;
}

QWidget* DocumentView::buildRight() {
  QVBoxLayout* layout = nullptr;
  QWidget* panel = MakeViewPane(this, QStringLiteral("documentRight"), QMargins(2, 4, 4, 4), -1, layout);

  listStack_ = new QStackedWidget(panel);
  // The details tree and the icon list share listModel_; only one of them is shown at a time in
  // listStack_.
  details_ = new QTreeView(listStack_);
  details_->setObjectName(QStringLiteral("documentDetails"));
  details_->setModel(listModel_);
  QHeaderView* header = MakeDetailsList(details_);
  connect(header, &QHeaderView::sectionClicked, this, &DocumentView::headerClicked);

  icons_ = new QListView(listStack_);
  icons_->setObjectName(QStringLiteral("documentIcons"));
  icons_->setModel(listModel_);
  MakeIconList(icons_, details_);

  StackLists(
      layout, listStack_, details_, icons_, this, [this](const QModelIndex& index) { onListDoubleClicked(index); },
      [this](const QPoint& pos) { showListMenu(pos); }, [this] { updateActions(); });
  return panel;
}

// Example with a font line height of 16: large icons use 32-pixel icons on a 110×60 grid. Small
// icons and list use 16-pixel icons on a 180×22 grid; the list style fills columns top to bottom,
// small icons fill rows left to right.
void DocumentView::configureIconView() {
  const bool large = style_ == ViewStyle::LargeIcons;
  icons_->setViewMode(large ? QListView::IconMode : QListView::ListMode);
  icons_->setMovement(QListView::Static);
  icons_->setFlow(style_ == ViewStyle::List ? QListView::TopToBottom : QListView::LeftToRight);
  icons_->setWrapping(true);
  icons_->setWordWrap(false);
  icons_->setTextElideMode(Qt::ElideRight);
  icons_->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
  const int line = fontMetrics().height();
  icons_->setGridSize(large ? QSize(110, 44 + line) : QSize(180, std::max(20, line + 6)));
  icons_->setModelColumn(0);
}

// The ids array is indexed by int(style), so the ViewStyle order must be LargeIcons, SmallIcons,
// List, Details.
void DocumentView::setViewStyle(ViewStyle style) {
  style_ = style;
  const Action ids[] = {Action::LargeIcons, Action::SmallIcons, Action::ListStyle, Action::Details};
  action(ids[int(style)])->setChecked(true);
  ShowListStyle(listStack_, details_, icons_, style == ViewStyle::Details, [this] { configureIconView(); });
}

QAbstractItemView* DocumentView::currentListView() const {
  return style_ == ViewStyle::Details ? static_cast<QAbstractItemView*>(details_) : icons_;
}

// The labels are read again each time the view is shown.
void DocumentView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reloadLabels();
  // Someone looking at their documents is likely to open one: have an editor window ready by then,
  // once the view has painted and the program is idle.
  host_.prepareSpare(kSpareAfterShowMs);
}

// ---------------------------------------------------------------------------------------------
// Following the editors

void DocumentView::onDocumentStored(qint64 id, qint64 folder, const QString& title, bool created, bool moved) {
  // The service's title is used, falling back to the editor's title when it is empty.
  if (!host_.hasSession()) return;
  auto node = host_.documents().node(id);
  if (!node) return;
  if (node->title.isEmpty()) node->title = title;
  QStandardItem* item = itemOf(id);
  // A node not yet in the tree is added under its folder. If that id is not a folder in the tree
  // (unknown, or an article), it goes under the root.
  if (!item) {
    QStandardItem* parent = itemOf(folder);
    if (!isFolder(parent)) parent = itemOf(0);
    item = makeNodeItem(*node);
    parent->appendRow(item);
    items_.insert(id, item);
  } else {
    item->setText(node->title);
    item->setData(node->updated, DocUpdatedRole);
    item->setData(node->created, DocCreatedRole);
    // The same folder-or-root rule picks the target, and a move happens only when the editor
    // reported one and the parent actually differs.
    const qint64 target = isFolder(itemOf(folder)) ? folder : 0;
    if (moved && item->parent() && item->parent()->data(DocIdRole).toLongLong() != target) moveItem(id, target, false);
  }
  Q_UNUSED(created);  // a node not yet in the tree is new, whatever the flag says
  // After each store the displayed month's marks and the list are refreshed, since dates and
  // titles may have changed.
  refreshMarks(calendar_->displayedYear(), calendar_->displayedMonth());
  refreshList();
}

void DocumentView::onDocumentDeleted(qint64 id) {
  if (!host_.hasSession()) return;
  QList<qint64> ids{id};
  // removeNodes takes the id in a list, the same as deletions of several rows.
  removeNodes(ids);
  refreshMarks(calendar_->displayedYear(), calendar_->displayedMonth());
  refreshList();
}

void DocumentView::onTreeChanged() {
  if (!host_.hasSession()) return;
  // A structural change rebuilds the whole tree; rebuildTree keeps the current node and the open
  // folders.
  rebuildTree();
  refreshMarks(calendar_->displayedYear(), calendar_->displayedMonth());
  refreshList();
}

}  // namespace velora::ui
