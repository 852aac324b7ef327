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
#include "ui/documents/nodepassworddialogs.h"
#include "ui/tasks/taskicons.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/monthcalendar.h"
#include "ui/widgets/viewactions.h"

namespace velora::ui {

using docs::DocNode;
using docs::NodeKind;

namespace {

QString S(const char16_t* s) { return QString::fromUtf16(s); }

constexpr int kFolderKind = 1;
constexpr int kArticleKind = 2;

QString timeText(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("yyyy年MM月dd日 HH:mm:ss")) : QString(); }

QString kindText(int kind) { return kind == kArticleKind ? QStringLiteral("文章") : QStringLiteral("文件夹"); }

const QString kHtmlFilter = QStringLiteral("HTML (*.html *.htm)");
// Besides the two kinds the word processor of old took, the converter reads docx and odt too.
const QString kWordFilter = QStringLiteral("Word (*.doc *.rtf *.docx *.odt)");

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drags and the models

QString DocDrag::mimeType() { return QStringLiteral("application/x-velora-documents"); }

QMimeData* DocDrag::toMime() const {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << qint32(source) << owner << ids;
  auto* data = new QMimeData;
  data->setData(mimeType(), bytes);
  return data;
}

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

bool DocItemModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role == Qt::EditRole && index.column() == 0 && hooks_.rename) {
    // The view stores the caption and sets it on the tree node and the list rows itself.
    const qint64 id = index.data(DocIdRole).toLongLong();
    return hooks_.rename(id, value.toString());
  }
  return QStandardItemModel::setData(index, value, role);
}

QStringList DocItemModel::mimeTypes() const { return {DocDrag::mimeType()}; }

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
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&rows](int a, int b) { return rows.at(a) < rows.at(b); });
  QList<qint64> sorted;
  for (int o : order) sorted << ids.at(o);
  return hooks_.startDrag(sorted);
}

bool DocItemModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) const {
  return parent.isValid() && hooks_.canDrop && hooks_.canDrop(data, parent);
}

bool DocItemModel::dropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent) {
  return parent.isValid() && hooks_.drop && hooks_.drop(data, parent);
}

// ---------------------------------------------------------------------------------------------
// Building the window

DocumentView::DocumentView(DocumentHost& host, Clock clock, QWidget* parent)
    : QWidget(parent), host_(host), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("documentView"));
  treeModel_ = new DocItemModel(this);
  listModel_ = new DocItemModel(this);
  labelModel_ = new QStandardItemModel(this);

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
    return drag && canDrop(*drag, target.siblingAtColumn(0).data(DocIdRole).toLongLong(), true);
  };
  listHooks.drop = [dropLater](const QMimeData* data, const QModelIndex& target) {
    return dropLater(data, target.siblingAtColumn(0).data(DocIdRole).toLongLong(), true);
  };
  listModel_->setHooks(listHooks);

  setHooks({});
  buildActions();

  QWidget* left = buildLeft();
  LayOutViewWindow(this, toolBar_, QStringLiteral("documentSplitter"), left, buildRight(), {230, 870});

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

DocumentView::~DocumentView() {
  // The models go before the views while the window is taken apart; nothing may reach the
  // handlers once this object's members are gone.
  for (QObject* sender : {static_cast<QObject*>(tree_->selectionModel()), static_cast<QObject*>(tree_),
                          static_cast<QObject*>(labelTree_->selectionModel()),
                          static_cast<QObject*>(details_->selectionModel()), static_cast<QObject*>(calendar_)})
    if (sender) QObject::disconnect(sender, nullptr, this, nullptr);
}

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
      return std::make_pair(dialog.password(), dialog.confirmation());
    };
  if (!hooks.wordConverterAvailable) hooks.wordConverterAvailable = [] { return docs::WordConverterAvailable(); };
  if (!hooks.convertWord)
    hooks.convertWord = [](const QString& file, const QString& outDir) { return docs::ConvertWordToHtml(file, outDir); };
  hooks_ = std::move(hooks);
}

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

void DocumentView::setViewStyle(ViewStyle style) {
  style_ = style;
  const Action ids[] = {Action::LargeIcons, Action::SmallIcons, Action::ListStyle, Action::Details};
  action(ids[int(style)])->setChecked(true);
  ShowListStyle(listStack_, details_, icons_, style == ViewStyle::Details, [this] { configureIconView(); });
}

QAbstractItemView* DocumentView::currentListView() const {
  return style_ == ViewStyle::Details ? static_cast<QAbstractItemView*>(details_) : icons_;
}

void DocumentView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  reloadLabels();
  // Someone looking at their documents is likely to open one: have an editor window ready by then,
  // once the view has painted and the program is idle.
  host_.prepareSpare(kSpareAfterShowMs);
}

// ---------------------------------------------------------------------------------------------
// Nodes

QDateTime DocumentView::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

QStandardItem* DocumentView::itemOf(qint64 id) const { return items_.value(id, nullptr); }

qint64 DocumentView::idOf(const QModelIndex& index) const {
  return index.isValid() ? index.siblingAtColumn(0).data(DocIdRole).toLongLong() : -1;
}

int DocumentView::imageOf(const QModelIndex& index) const {
  return index.isValid() ? index.siblingAtColumn(0).data(DocImageRole).toInt() : -1;
}

bool DocumentView::isFolder(const QStandardItem* item) const {
  return item && item->data(DocKindRole).toInt() == kFolderKind;
}

int DocumentView::imageFor(const DocNode& node) const {
  const bool opened = opened_.contains(node.id);
  if (node.kind == NodeKind::Folder)
    return node.hasPassword ? (opened ? kDocOpenedFolderImage : kDocLockedFolderImage) : kDocFolderImage;
  return node.hasPassword ? (opened || !node.locked ? kDocOpenedArticleImage : kDocLockedArticleImage)
                          : kDocArticleImage;
}

void DocumentView::setItemImage(QStandardItem* item, int image) {
  item->setData(image, DocImageRole);
  item->setIcon(DocNodeIcon(image));
}

void DocumentView::showImage(qint64 id, int image) {
  if (QStandardItem* item = itemOf(id)) setItemImage(item, image);
  for (int r = 0; r < listModel_->rowCount(); ++r)
    if (QStandardItem* row = listModel_->item(r, 0); row && row->data(DocIdRole).toLongLong() == id)
      setItemImage(row, image);
}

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

bool DocumentView::inSubtree(qint64 node, qint64 ancestor) const {
  for (const QStandardItem* item = itemOf(node); item; item = item->parent())
    if (item->data(DocIdRole).toLongLong() == ancestor) return true;
  return false;
}

qint64 DocumentView::targetFolder() const {
  const QStandardItem* item = itemOf(selectedNodeId());
  if (!item) return 0;
  if (isFolder(item)) return item->data(DocIdRole).toLongLong();
  return item->parent() ? item->parent()->data(DocIdRole).toLongLong() : 0;
}

void DocumentView::rebuildTree() {
  if (!host_.hasSession()) return;
  auto loaded = host_.documents().loadTree();
  if (!loaded) return;  // the tree keeps what it showed
  const qint64 current = selectedNodeId();
  QSet<qint64> expanded;
  for (auto it = items_.cbegin(); it != items_.cend(); ++it)
    if (tree_->isExpanded(it.value()->index())) expanded.insert(it.key());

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
  if (QStandardItem* item = itemOf(current)) tree_->setCurrentIndex(item->index());
  --guard_;
  updateActions();
}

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
    const QSignalBlocker quiet(calendar_);
    calendar_->goToDate(today);
  }
  showCalendarResults(today, true);
  tree_->expand(treeModel_->index(0, 0));
}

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

void DocumentView::removeWorkingFiles() {
  if (!host_.hasSession()) return;
  QFile::remove(QDir(host_.paths().tempDir()).filePath(QStringLiteral("temphtml.img")));
}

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
  if (guard_ || !current.isValid()) {
    updateActions();
    return;
  }
  removeWorkingFiles();
  const qint64 id = idOf(current);
  QStandardItem* item = itemOf(id);
  if (!item) return;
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
  if (autoExpand_) {
    // Only the path to the selected node stays open.
    QSet<qint64> path;
    for (QModelIndex p = current; p.isValid(); p = p.parent()) path.insert(idOf(p));
    for (QModelIndex p = previous; p.isValid(); p = p.parent())
      if (!path.contains(idOf(p))) tree_->collapse(p);
    tree_->expand(current);
  }
  if (isFolder(item)) listFolder(id);
  updateActions();
}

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

void DocumentView::onTreeClicked(const QModelIndex& index) {
  QStandardItem* item = itemOf(idOf(index));
  if (index == tree_->currentIndex() && isFolder(item) && listModel_->rowCount() != item->rowCount())
    listFolder(idOf(index));
}

void DocumentView::onTreeDoubleClicked(const QModelIndex& index) {
  QStandardItem* item = itemOf(idOf(index));
  if (!item || isFolder(item) || IsLockedImage(imageOf(index))) return;
  if (host_.openDocument) host_.openDocument(idOf(index));
}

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

void DocumentView::collapseSubtree(const QModelIndex& index) {
  if (!index.isValid()) return;
  for (int r = 0; r < treeModel_->rowCount(index); ++r) collapseSubtree(treeModel_->index(r, 0, index));
  tree_->collapse(index);
}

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

void DocumentView::collapseAll() {
  tree_->collapseAll();
  tree_->expand(treeModel_->index(0, 0));
}

void DocumentView::setAutoExpand(bool on) {
  autoExpand_ = on;
  action(Action::AutoExpand)->setChecked(on);
  if (Settings* settings = host_.settings()) settings->set(cfg::TreeAutoExpand, on);
}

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

// ---------------------------------------------------------------------------------------------
// Commands

void DocumentView::reportFailure(const QString& error) {
  if (!error.isEmpty()) MessageGateway::warn(this, error);
}

bool DocumentView::renameNode(qint64 id, const QString& text) {
  if (!host_.hasSession()) return false;
  const QString title = text.trimmed();
  if (id <= 0 || title.isEmpty()) return false;
  if (Status st = host_.documents().rename(id, title); !st) {
    reportFailure(st.error());
    return false;
  }
  if (QStandardItem* item = itemOf(id)) item->setText(title);
  for (int r = 0; r < listModel_->rowCount(); ++r)
    if (QStandardItem* row = listModel_->item(r, 0); row && row->data(DocIdRole).toLongLong() == id) row->setText(title);
  if (listMode_ == ListMode::Folder && listedFolder_ == id) listModel_->setHeaderData(0, Qt::Horizontal, title);
  emit documentRenamed(id, title);
  return true;
}

void DocumentView::renameTreeNode() {
  const QModelIndex index = tree_->currentIndex();
  if (idOf(index) > 0) tree_->edit(index);
}

void DocumentView::renameListRow() {
  QAbstractItemView* view = currentListView();
  const QModelIndex index = view->currentIndex().siblingAtColumn(0);
  if (index.isValid()) view->edit(index);
}

void DocumentView::newFolder() {
  if (!host_.hasSession()) return;
  QStandardItem* selected = itemOf(selectedNodeId());
  if (!selected) return;
  QStandardItem* parent = isFolder(selected) ? selected : selected->parent();
  if (!parent) return;
  auto id = host_.documents().newFolder(parent->data(DocIdRole).toLongLong());
  if (!id) return reportFailure(id.error());
  auto node = host_.documents().node(*id);
  if (!node) return reportFailure(node.error());
  QStandardItem* item = makeNodeItem(*node);
  parent->insertRow(0, item);
  items_.insert(*id, item);
  tree_->expand(parent->index());
  tree_->setCurrentIndex(item->index());
  tree_->edit(item->index());
}

void DocumentView::newArticle() {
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
  for (int r = 0; r < item->rowCount(); ++r) forgetSubtree(item->child(r));
  const qint64 id = item->data(DocIdRole).toLongLong();
  items_.remove(id);
  opened_.remove(id);
}

void DocumentView::removeNodes(const QList<qint64>& ids) {
  ++guard_;
  for (qint64 id : ids) {
    QStandardItem* item = itemOf(id);
    if (!item || id == 0) continue;
    QStandardItem* parent = item->parent();
    if (inSubtree(selectedNodeId(), id) && parent) tree_->setCurrentIndex(parent->index());
    forgetSubtree(item);
    if (parent) parent->removeRow(item->row());
  }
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
  refreshMarks(calendar_->displayedYear(), calendar_->displayedMonth());
  refreshList();
}

void DocumentView::deleteSelection() {
  if (!host_.hasSession()) return;
  const QList<qint64> rows = selectedListIds();
  if (rows.isEmpty()) {
    const qint64 id = selectedNodeId();
    if (id <= 0) return;
    if (!MessageGateway::askYesNo(this, QStringLiteral("确定删除 “%1” 所有数据吗？").arg(itemOf(id)->text()))) return;
    deleteNode(id);
  } else {
    if (!MessageGateway::askYesNo(
            this, QStringLiteral("确定删除选择的 %1项 数据以及与之有关的所有数据吗？").arg(rows.size())))
      return;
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
  if (idOf(index) <= 0 || (image != kDocFolderImage && image != kDocArticleImage)) return;
  const auto entries = hooks_.newPassword(this);
  if (!entries) return;
  if (entries->first.isEmpty() || entries->first != entries->second) {
    MessageGateway::warn(this, S(docs::kPasswordMismatch));
    return;
  }
  const qint64 id = idOf(index);
  if (Status st = host_.documents().setPassword(id, entries->first, entries->second); !st)
    return reportFailure(st.error());
  collapseSubtree(index);
  opened_.remove(id);
  setItemImage(itemOf(id), image == kDocFolderImage ? kDocLockedFolderImage : kDocLockedArticleImage);
  refreshList();
  updateActions();
}

void DocumentView::lockNode() {
  if (!host_.hasSession()) return;
  const QModelIndex index = tree_->currentIndex();
  const int image = imageOf(index);
  if (!IsOpenedImage(image)) return;
  const qint64 id = idOf(index);
  if (Status st = host_.documents().lock(id); !st) return reportFailure(st.error());
  opened_.remove(id);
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
  setItemImage(itemOf(id), image == kDocOpenedFolderImage ? kDocFolderImage : kDocArticleImage);
  refreshList();
  updateActions();
}

void DocumentView::importHtml() {
  const QString file = hooks_.openFile(this, QStringLiteral("导入..."), kHtmlFilter);
  if (file.isEmpty()) return;
  // Judged by what the file holds: a Word file takes the Word path, other binary files are refused.
  QFile f(file);
  const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(docs::kImportSniffBytes) : QByteArray();
  switch (docs::ImportKindOf(file, head)) {
    case docs::ImportKind::Binary: MessageGateway::warn(this, S(docs::kNotAPage) + file); return;
    case docs::ImportKind::Word: return importWordFile(file);
    case docs::ImportKind::Page: break;
  }
  if (host_.importPage) host_.importPage(file, targetFolder());
}

void DocumentView::importWord() {
  if (!host_.hasSession()) return;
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
  if (!hooks_.wordConverterAvailable()) {
    MessageGateway::warn(this, S(docs::kWordConverterMissing));
    return;
  }
  // A private runtime folder for this conversion: the import window reads the page and its
  // pictures into memory at once, and the folder goes when this returns.
  const docs::ConversionFolder outDir;
  if (!outDir.isValid()) return reportFailure(S(docs::kWordConversionFailed));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto html = hooks_.convertWord(file, outDir.path());
  QApplication::restoreOverrideCursor();
  if (!html) return reportFailure(html.error());
  if (host_.importPage) host_.importPage(*html, targetFolder());
}

void DocumentView::exportHtml() {
  if (!host_.hasSession()) return;
  const qint64 id = selectedNodeId();
  const QStandardItem* item = itemOf(id);
  if (!item || id <= 0 || isFolder(item)) {
    MessageGateway::show({this, QStringLiteral("请选择一篇文章！"), QStringLiteral("Velora"), MsgIcon::Question,
                          QMessageBox::Ok});
    return;
  }
  QString file = hooks_.saveFile(this, QStringLiteral("导出HTML"), kHtmlFilter);
  if (file.isEmpty()) return;
  const QString suffix = QFileInfo(file).suffix().toLower();
  if (suffix != u"html" && suffix != u"htm") file += QStringLiteral(".html");
  if (auto written = host_.documents().exportDocumentTo(id, file); !written) reportFailure(written.error());
}

// ---------------------------------------------------------------------------------------------
// The list

void DocumentView::setListColumns(const QStringList& captions, const QList<int>& widths) {
  listModel_->clear();
  listModel_->setColumnCount(captions.size());
  listModel_->setHorizontalHeaderLabels(captions);
  // The time columns keep their widths unless this font's time text needs more.
  const int timeWidth =
      details_->fontMetrics().horizontalAdvance(QStringLiteral("2024年12月28日 23:59:59")) + 16;
  for (int c = 0; c < widths.size(); ++c)
    details_->header()->resizeSection(c, c == 1 || c == 2 ? std::max(widths.at(c), timeWidth) : widths.at(c));
}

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

void DocumentView::showCalendarResults(const QDate& day, bool wholeMonth) {
  if (!host_.hasSession()) return;
  // The marks belong to the month the grid shows (a grey day of the next month keeps them).
  const int year = calendar_->displayedYear(), month = calendar_->displayedMonth();
  if (year != marksYear_ || month != marksMonth_) refreshMarks(year, month);
  monthCaption_->setText(QStringLiteral("%1年%2月").arg(year, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0')));

  auto rows = wholeMonth ? host_.documents().articlesInMonth(day.year(), day.month())
                         : host_.documents().articlesOn(day);
  if (!rows) return;
  setListColumns({QStringLiteral("标题"), QStringLiteral("创建时间"), QStringLiteral("修改时间"), QStringLiteral("类型")},
                 {std::max(200, details_->viewport()->width() - 460), 180, 180, 100});
  for (const DocNode& n : *rows) appendListRow(n.title, imageFor(n), n.id, kArticleKind, n.created, n.updated, -1);
  listMode_ = ListMode::Calendar;
  resultsDay_ = day;
  resultsWholeMonth_ = wholeMonth;
  results_ = !rows->isEmpty();
  sortColumn_ = 2;
  sortAscending_ = false;
  sortList(sortColumn_, sortAscending_);
  if (rows->isEmpty()) listFolder(0);
  updateActions();
}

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
  if (current.isValid() && current.parent().isValid()) showLabel(current.data().toString());
}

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

QList<qint64> DocumentView::selectedListIds() const {
  QList<int> rows;
  for (const QModelIndex& i : details_->selectionModel()->selectedRows(0)) rows << i.row();
  std::sort(rows.begin(), rows.end());
  QList<qint64> ids;
  for (int r : rows) ids << listModel_->index(r, 0).data(DocIdRole).toLongLong();
  return ids;
}

void DocumentView::headerClicked(int column) {
  sortAscending_ = !sortAscending_;
  sortColumn_ = column;
  sortList(column, sortAscending_);
}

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

// ---------------------------------------------------------------------------------------------
// Dragging

DocDrag DocumentView::dragFromTree() const {
  DocDrag drag;
  drag.source = DocDrag::Tree;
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
    for (int r = 0; r < listModel_->rowCount(); ++r) {
      const QModelIndex i = listModel_->index(r, 0);
      if (i.data(DocIdRole).toLongLong() == target) folderRow = i.data(DocKindRole).toInt() == kFolderKind;
    }
    if (!folderRow) return false;
  } else if (!isFolder(itemOf(target))) {
    return false;
  }
  for (qint64 id : drag.ids)
    if (id <= 0 || inSubtree(target, id)) return false;
  return true;
}

void DocumentView::moveItem(qint64 id, qint64 target, bool first) {
  QStandardItem* item = itemOf(id);
  QStandardItem* to = itemOf(target);
  if (!item || !to || !item->parent()) return;
  const bool wasCurrent = inSubtree(selectedNodeId(), id);
  const qint64 current = selectedNodeId();
  ++guard_;
  QList<QStandardItem*> row = item->parent()->takeRow(item->row());
  if (first)
    to->insertRow(0, row);
  else
    to->appendRow(row);
  if (wasCurrent) tree_->setCurrentIndex(indexOfId(current));
  --guard_;
}

bool DocumentView::drop(const DocDrag& drag, qint64 target, bool onList) {
  if (!host_.hasSession()) return false;
  if (!canDrop(drag, target, onList)) return false;
  const MessageRequest question{this, QStringLiteral("是否确认要移动该节点吗?"), QStringLiteral("确认信息"),
                                MsgIcon::Question, QMessageBox::Yes | QMessageBox::No};
  if (MessageGateway::show(question) != QMessageBox::Yes) return false;
  bool any = false;
  for (qint64 id : drag.ids) {
    const QStandardItem* item = itemOf(id);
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
    if (listMode_ != ListMode::Folder)
      for (int r = listModel_->rowCount() - 1; r >= 0; --r)
        if (listModel_->index(r, 0).data(DocIdRole).toLongLong() == id) listModel_->removeRow(r);
  }
  if (listMode_ == ListMode::Folder) listFolder(items_.contains(listedFolder_) ? listedFolder_ : 0);
  updateActions();
  return any;
}

// ---------------------------------------------------------------------------------------------
// Following the editors

void DocumentView::onDocumentStored(qint64 id, qint64 folder, const QString& title, bool created, bool moved) {
  if (!host_.hasSession()) return;
  auto node = host_.documents().node(id);
  if (!node) return;
  if (node->title.isEmpty()) node->title = title;
  QStandardItem* item = itemOf(id);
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
    const qint64 target = isFolder(itemOf(folder)) ? folder : 0;
    if (moved && item->parent() && item->parent()->data(DocIdRole).toLongLong() != target) moveItem(id, target, false);
  }
  Q_UNUSED(created);  // a node not yet in the tree is new, whatever the flag says
  refreshMarks(calendar_->displayedYear(), calendar_->displayedMonth());
  refreshList();
}

void DocumentView::onDocumentDeleted(qint64 id) {
  if (!host_.hasSession()) return;
  QList<qint64> ids{id};
  removeNodes(ids);
  refreshMarks(calendar_->displayedYear(), calendar_->displayedMonth());
  refreshList();
}

void DocumentView::onTreeChanged() {
  if (!host_.hasSession()) return;
  rebuildTree();
  refreshMarks(calendar_->displayedYear(), calendar_->displayedMonth());
  refreshList();
}

}  // namespace velora::ui
