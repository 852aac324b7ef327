/*
 * Shows the library's two shelves, sayings and articles, as one tree with a root for each shelf.
 * Beside the tree, a stacked page lists a folder's children, or edits one article as rich text, or
 * one saying as plain text. reload rebuilds everything from a LibraryService opened on the current
 * database, and present fills the page for the tree's current node. setModified tracks unsaved
 * edits; these block renames, drags and moves, and leaveCurrent offers to save them before the
 * selection moves on. The loading_ flag marks model and editor changes made by the code itself, so
 * the change handlers ignore them. Tree and list drags become moves that run after the drop and
 * end in a reload from the store.
 */
#include "ui/library/libraryview.h"

#include "settings/settings.h"
#include "text/pinyin.h"
#include "ui/documents/docicons.h"
#include "ui/library/richtext.h"
#include "ui/tasks/taskicons.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/viewactions.h"

#include <QAction>
#include <QActionGroup>
#include <QColorDialog>
#include <QDropEvent>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace velora::ui {

using library::LibNode;
using library::NodeType;
using library::Shelf;

namespace {

// Item data roles on both models. The list rows copy key and type from the tree items they stand
// for.
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kShelfRole = Qt::UserRole + 2;
constexpr int kTypeRole = Qt::UserRole + 3;  // 0 root, 1 folder, 2 item
constexpr int kSortRole = Qt::UserRole + 4;  // captions by pinyin initials, other columns by lower-case text

const QString kTimeFormat = QStringLiteral("yyyy年MM月dd日 hh:mm:ss");

QString S(const char16_t* s) { return QString::fromUtf16(s); }

Shelf shelfOf(const QStandardItem* item) { return Shelf(item->data(kShelfRole).toInt()); }
qint64 keyOf(const QStandardItem* item) { return item->data(kKeyRole).toLongLong(); }
int typeOf(const QStandardItem* item) { return item->data(kTypeRole).toInt(); }
bool isRoot(const QStandardItem* item) { return typeOf(item) == 0; }
// Type 2 is an item. Roots (0) and folders (1) can hold children and receive new nodes and moves.
bool isFolderOrRoot(const QStandardItem* item) { return typeOf(item) != 2; }

// Also true when item is ancestor itself. Used to find out whether removing or moving a subtree
// takes the shown, listed or target node with it.
bool contains(const QStandardItem* ancestor, const QStandardItem* item) {
  for (const QStandardItem* p = item; p; p = p->parent())
    if (p == ancestor) return true;
  return false;
}

}  // namespace

// The tree: drags stay inside the view and become moves, carried out once the drag is over.
class LibraryTree : public QTreeView {
 public:
  using Dropped = std::function<void(const QModelIndex& source, const QModelIndex& target)>;
  using ListDropped = std::function<void(const QModelIndex& target)>;
  using CanDrag = std::function<bool()>;
  // Drops use the copy action, so the view itself never removes the dragged rows; the moves run
  // through the callbacks below.
  LibraryTree(QWidget* parent) : QTreeView(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
  }
  // Called with the dragged index and the target index for a drag inside the tree.
  Dropped dropped;
  ListDropped listDropped;  // rows dragged from the folder list
  QList<QObject*> lists;    // the views of that list
  CanDrag canDrag;

 protected:
  void startDrag(Qt::DropActions actions) override {
    // canDrag returns false while edits are unsaved, so no drag starts then.
    if (canDrag && !canDrag()) return;
    QTreeView::startDrag(actions);
  }
  // Only drags from this tree or from the registered list views count; any other source is
  // ignored.
  bool ours(const QDropEvent* event) const { return event->source() == this || lists.contains(event->source()); }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (!ours(event)) return event->ignore();
    QTreeView::dragEnterEvent(event);
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (!ours(event)) return event->ignore();
    QTreeView::dragMoveEvent(event);
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }
  void dropEvent(QDropEvent* event) override {
    if (!ours(event)) return event->ignore();
    // A drag from the list: the rows are read later from the list's selection, so only the target
    // is kept here.
    if (event->source() != this) {
      const QPersistentModelIndex target(indexAt(event->position().toPoint()));
      event->setDropAction(Qt::CopyAction);
      event->accept();
      if (listDropped && target.isValid())
        QTimer::singleShot(0, this, [this, target] {
          if (target.isValid()) listDropped(target);
        });
      return;
    }
    // The dragged row is taken to be the tree's current index.
    const QPersistentModelIndex source(currentIndex());
    const QPersistentModelIndex target(indexAt(event->position().toPoint()));
    // Nothing of the model changes during the drag; the move runs after it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (dropped && source.isValid() && target.isValid())
      QTimer::singleShot(0, this, [this, source, target] {
        if (source.isValid() && target.isValid()) dropped(source, target);
      });
  }
};

LibraryView::LibraryView(DatabaseProvider database, SettingsProvider settings, library::LibraryService::Clock clock,
                         QWidget* parent)
    : QWidget(parent), database_(std::move(database)), settings_(std::move(settings)), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("libraryView"));
  // One slot per Action, indexed by the enum's value; action() reads them back.
  actions_.resize(int(Action::Count));
  // The default choosers open the Qt font and colour dialogs. Each returns nothing when the user
  // cancels.
  fontChooser_ = [this](const QFont& current) -> std::optional<QFont> {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, current, this, QStringLiteral("字体"));
    return ok ? std::optional<QFont>(f) : std::nullopt;
  };
  colorChooser_ = [this](const QColor& current) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(current, this, QStringLiteral("颜色"));
    return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
  };
  // buildLayout places the actions made here and updateActions enables them, so this order is
  // required.
  buildActions();
  buildLayout();
  updateActions();
}

LibraryView::~LibraryView() {
  // The models' signals must not reach a half-destroyed view.
  if (treeModel_) treeModel_->disconnect(this);
  if (listModel_) listModel_->disconnect(this);
  if (tree_ && tree_->selectionModel()) tree_->selectionModel()->disconnect(this);
}

QAction* LibraryView::action(Action id) const { return actions_.value(int(id)); }
QTreeView* LibraryView::tree() const { return tree_; }

void LibraryView::buildActions() {
  toolBar_ = MakeViewToolBar(this, QStringLiteral("成功资讯"), QStringLiteral("libraryToolBar"));
  const ViewActions<LibraryView> build(this, {actions_.data(), size_t(actions_.size())},
                                       QStringLiteral("libraryAction"), true);

  viewMenu_ = build.styleMenu(styleGroup_, QString());
  // Details is the style checked at start, matching the details view that listStack_ shows first.
  action(Action::Details)->setChecked(true);

  toolBar_->addAction(
      build.make(Action::New, QStringLiteral("新建"), DocToolIcon(DocTool::NewArticle), [this] { newItem(); }));
  toolBar_->addAction(build.make(Action::NewFolder, QStringLiteral("新建组"), DocToolIcon(DocTool::NewFolder),
                                 [this] { newFolder(); }));
  toolBar_->addAction(
      build.make(Action::Save, QStringLiteral("保存"), TaskToolIcon(TaskTool::Save), [this] { save(); }));
  toolBar_->addAction(build.make(Action::Delete, QStringLiteral("删除"), TaskToolIcon(TaskTool::Delete),
                                 [this] { deleteFromToolbar(); }));
  build.addViewButton(toolBar_, DocToolIcon(DocTool::View), viewMenu_);
  build.addSearch(toolBar_);
  build.addOtherWindows(toolBar_);

  treeMenu_ = build.menu(
      QString(), Action::TreeNew, QStringLiteral("新文章"), [this] { newItem(); }, Action::TreeNewFolder,
      QStringLiteral("新组"), [this] { newFolder(); }, false);
  build.addTreeEnd(
      treeMenu_,
      [this] {
        // The tree menu's delete works on the selected tree node; the toolbar's delete also looks
        // at selected list rows.
        if (QStandardItem* item = selectedItem()) deleteNode(item);
      },
      [this] {
        // Rename only when the item allows editing; roots are made not editable.
        if (QStandardItem* item = selectedItem(); item && item->isEditable()) tree_->edit(item->index());
      },
      [this] { tree_->expandAll(); }, [this] { tree_->collapseAll(); });

  listMenu_ = build.menu(
      QString(), Action::ListNew, QStringLiteral("文件"), [this] { newItem(); }, Action::ListNewFolder,
      QStringLiteral("新建组"), [this] { newFolder(); }, false);
  listMenu_->addAction(build.plain(Action::ListOpen, QStringLiteral("打开"), [this] {
    // Open uses the current row of whichever list view is showing.
    const QModelIndex i =
        listStack_->currentWidget() == listDetails_ ? listDetails_->currentIndex() : listIcons_->currentIndex();
    openListRow(i);
  }));
  listMenu_->addAction(build.plain(Action::ListDelete, QStringLiteral("删除"), [this] { deleteListSelection(); }));
  build.addStyles(listMenu_);
  listMenu_->addAction(build.plain(Action::ListRename, QStringLiteral("重命名"), [this] {
    QAbstractItemView* v =
        listStack_->currentWidget() == listDetails_ ? static_cast<QAbstractItemView*>(listDetails_) : listIcons_;
    const QModelIndex i = v->currentIndex();
    // No rename while edits are unsaved. Editing always starts in column 0, the name, whatever
    // column is current.
    if (i.isValid() && !modified_) v->edit(listModel_->index(i.row(), 0));
  }));

  // The editors' toolbars.
  build.make(Action::Undo, QStringLiteral("撤销"), style()->standardIcon(QStyle::SP_ArrowBack),
             [this] { articleEdit_->undo(); });
  build.make(Action::Cut, QStringLiteral("剪切"), QIcon(), [this] { articleEdit_->cut(); });
  build.make(Action::Copy, QStringLiteral("复制"), QIcon(), [this] { articleEdit_->copy(); });
  build.make(Action::Paste, QStringLiteral("粘贴"), QIcon(), [this] { articleEdit_->paste(); });
  build.make(Action::Font, QStringLiteral("字体"), QIcon(), [this] { chooseFont(); });
  build.make(Action::Color, QStringLiteral("颜色"), QIcon(), [this] { chooseColor(); });
  build.make(Action::Bold, QStringLiteral("粗体"), QIcon(), [this](bool on) {
    applyCharFormat([on](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
  });
  build.make(Action::Italic, QStringLiteral("斜体"), QIcon(),
             [this](bool on) { applyCharFormat([on](QTextCharFormat& f) { f.setFontItalic(on); }); });
  build.make(Action::Underline, QStringLiteral("下划线"), QIcon(),
             [this](bool on) { applyCharFormat([on](QTextCharFormat& f) { f.setFontUnderline(on); }); });
  build.make(Action::AlignLeft, QStringLiteral("左对齐"), QIcon(), [this] { setAlignment(Qt::AlignLeft); });
  build.make(Action::AlignCenter, QStringLiteral("居中"), QIcon(), [this] { setAlignment(Qt::AlignHCenter); });
  build.make(Action::AlignRight, QStringLiteral("右对齐"), QIcon(), [this] { setAlignment(Qt::AlignRight); });
  build.make(Action::Bullets, QStringLiteral("项目符号"), QIcon(), [this](bool on) { toggleBullets(on); });
  // Checkable so that syncFormatActions can show the format under the cursor.
  for (Action a : {Action::Bold, Action::Italic, Action::Underline, Action::Bullets, Action::AlignLeft,
                   Action::AlignCenter, Action::AlignRight})
    action(a)->setCheckable(true);
  // A QActionGroup is exclusive by default, so one alignment is checked at a time.
  auto* align = new QActionGroup(this);
  for (Action a : {Action::AlignLeft, Action::AlignCenter, Action::AlignRight}) align->addAction(action(a));
  build.make(Action::SayingUndo, QStringLiteral("撤销"), QIcon(), [this] { sayingEdit_->undo(); });
  build.make(Action::SayingCut, QStringLiteral("剪切"), QIcon(), [this] { sayingEdit_->cut(); });
  build.make(Action::SayingCopy, QStringLiteral("复制"), QIcon(), [this] { sayingEdit_->copy(); });
  build.make(Action::SayingPaste, QStringLiteral("粘贴"), QIcon(), [this] { sayingEdit_->paste(); });
}

void LibraryView::buildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar_);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(splitter, 1);

  // Pages are added below in the order list, article, saying, so their indexes are 0, 1 and 2.
  treeModel_ = new QStandardItemModel(this);
  tree_ = new LibraryTree(splitter);
  tree_->setObjectName(QStringLiteral("libraryTree"));
  tree_->setHeaderHidden(true);
  tree_->setModel(treeModel_);
  tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  // No drag starts while the shown node has unsaved edits.
  tree_->canDrag = [this] { return !modified_; };
  tree_->dropped = [this](const QModelIndex& source, const QModelIndex& target) { treeDropped(source, target); };
  // Rows dropped from the list move only into a folder or root of the same shelf as the listed
  // folder. Any other target is ignored.
  tree_->listDropped = [this](const QModelIndex& target) {
    QStandardItem* to = treeModel_->itemFromIndex(target);
    if (!to || !listed_ || shelfOf(to) != shelfOf(listed_) || !isFolderOrRoot(to)) return;
    QList<qint64> keys;
    for (QStandardItem* row : selectedListNodes()) keys << keyOf(row);
    // Key 0 stands for a shelf's root.
    moveNodes(shelfOf(to), keys, isRoot(to) ? 0 : keyOf(to));
  };
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex i = tree_->indexAt(pos);
    // A right-click first makes the node under the cursor current, so the menu's actions apply to
    // it.
    if (i.isValid()) tree_->setCurrentIndex(i);
    updateActions();
    treeMenu_->popup(tree_->viewport()->mapToGlobal(pos));
  });
  // Moving through the tree presents each node after offering to save the one left.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, &LibraryView::onCurrentChanged);
  // In-place renames typed in the tree arrive here.
  connect(treeModel_, &QStandardItemModel::itemChanged, this, &LibraryView::onTreeItemChanged);
  splitter->addWidget(tree_);

  pages_ = new QStackedWidget(splitter);
  splitter->addWidget(pages_);
  splitter->setStretchFactor(1, 1);
  // The tree starts 260 wide and the pages 640; extra width goes to the pages.
  splitter->setSizes({260, 640});

  // The list page.
  listModel_ = new QStandardItemModel(this);
  listStack_ = new QStackedWidget(pages_);
  listDetails_ = new QTreeView(listStack_);
  listDetails_->setObjectName(QStringLiteral("libraryListDetails"));
  listDetails_->setRootIsDecorated(false);
  listDetails_->setModel(listModel_);
  // Sorting reads kSortRole, not the displayed text.
  listModel_->setSortRole(kSortRole);
  // The tree's order until a header is clicked; each click sorts by that column the other way round.
  listDetails_->header()->setSectionsClickable(true);
  connect(listDetails_->header(), &QHeaderView::sectionClicked, this, &LibraryView::sortList);
  listDetails_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  listIcons_ = new QListView(listStack_);
  listIcons_->setObjectName(QStringLiteral("libraryListIcons"));
  listIcons_->setModel(listModel_);
  // Both list views share one selection model, so a selection survives a style switch and
  // selectedListNodes can read it from the details view.
  listIcons_->setSelectionModel(listDetails_->selectionModel());
  listIcons_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  listIcons_->setMovement(QListView::Static);
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(listDetails_), static_cast<QAbstractItemView*>(listIcons_)}) {
    v->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    v->setDragEnabled(true);
    v->setDragDropMode(QAbstractItemView::DragOnly);
    v->setDefaultDropAction(Qt::CopyAction);  // the rows move by the drop's statements, not by the view
    // Registers the view so the tree accepts drags coming from it.
    tree_->lists << v;
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& pos) {
      updateActions();
      listMenu_->popup(v->viewport()->mapToGlobal(pos));
    });
    connect(v, &QAbstractItemView::doubleClicked, this, &LibraryView::openListRow);
  }
  connect(listModel_, &QStandardItemModel::itemChanged, this, &LibraryView::onListItemChanged);
  connect(listDetails_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateActions(); });
  listStack_->addWidget(listDetails_);
  listStack_->addWidget(listIcons_);
  pages_->addWidget(listStack_);

  // The article page: title, formatting toolbar, body.
  auto* article = new QWidget(pages_);
  auto* al = new QVBoxLayout(article);
  al->setContentsMargins(4, 4, 4, 4);
  titleEdit_ = new QLineEdit(article);
  titleEdit_->setObjectName(QStringLiteral("libraryTitle"));
  al->addWidget(titleEdit_);
  auto* articleBar = new QToolBar(article);
  articleBar->setObjectName(QStringLiteral("libraryArticleBar"));
  articleBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (Action a : {Action::Undo, Action::Cut, Action::Copy, Action::Paste}) articleBar->addAction(action(a));
  articleBar->addSeparator();
  for (Action a : {Action::Font, Action::Color, Action::Bold, Action::Italic, Action::Underline})
    articleBar->addAction(action(a));
  articleBar->addSeparator();
  for (Action a : {Action::AlignLeft, Action::AlignCenter, Action::AlignRight, Action::Bullets})
    articleBar->addAction(action(a));
  al->addWidget(articleBar);
  articleEdit_ = new QTextEdit(article);
  articleEdit_->setObjectName(QStringLiteral("libraryArticle"));
  // The article body's default font: family 宋体 at 10.5 points.
  QFont base = articleEdit_->document()->defaultFont();
  base.setFamilies({QStringLiteral("宋体")});
  base.setPointSizeF(10.5);
  articleEdit_->document()->setDefaultFont(base);
  al->addWidget(articleEdit_, 1);
  pages_->addWidget(article);
  // loading_ masks the text set by present and save, so only the user's typing marks the page
  // modified.
  connect(titleEdit_, &QLineEdit::textEdited, this, [this] {
    if (!loading_) setModified(true);
  });
  connect(articleEdit_->document(), &QTextDocument::contentsChanged, this, [this] {
    if (!loading_) setModified(true);
  });
  // The formatting buttons follow the format under the cursor.
  connect(articleEdit_, &QTextEdit::currentCharFormatChanged, this, [this] { syncFormatActions(); });
  connect(articleEdit_, &QTextEdit::cursorPositionChanged, this, [this] { syncFormatActions(); });

  // The saying page.
  auto* saying = new QWidget(pages_);
  auto* sl = new QVBoxLayout(saying);
  sl->setContentsMargins(4, 4, 4, 4);
  auto* sayingBar = new QToolBar(saying);
  sayingBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (Action a : {Action::SayingUndo, Action::SayingCut, Action::SayingCopy, Action::SayingPaste})
    sayingBar->addAction(action(a));
  sl->addWidget(sayingBar);
  sayingEdit_ = new QPlainTextEdit(saying);
  sayingEdit_->setObjectName(QStringLiteral("librarySaying"));
  sl->addWidget(sayingEdit_, 1);
  pages_->addWidget(saying);
  connect(sayingEdit_, &QPlainTextEdit::textChanged, this, [this] {
    if (!loading_) setModified(true);
  });

  // The program's edit pop-up menu for its text boxes.
  auto popup = [this](QWidget* box, const std::function<void(int)>& run) {
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this, [this, box, run](const QPoint& pos) {
      QMenu menu(this);
      menu.setObjectName(QStringLiteral("libraryEditMenu"));
      const char16_t* items[] = {u"撤消", u"剪切", u"复制", u"粘贴"};
      for (int i = 0; i < 4; ++i) menu.addAction(S(items[i]), this, [run, i] { run(i); });
      menu.exec(box->mapToGlobal(pos));
    });
  };
  popup(articleEdit_, [this](int i) {
    if (i == 0) articleEdit_->undo();
    if (i == 1) articleEdit_->cut();
    if (i == 2) articleEdit_->copy();
    if (i == 3) articleEdit_->paste();
  });
  popup(sayingEdit_, [this](int i) {
    if (i == 0) sayingEdit_->undo();
    if (i == 1) sayingEdit_->cut();
    if (i == 2) sayingEdit_->copy();
    if (i == 3) sayingEdit_->paste();
  });
}

// ---------------------------------------------------------------- building

QStandardItem* LibraryView::rootItem(Shelf shelf) const {
  // The sayings root is row 0 and the articles root row 1, the order reload appends them. Null
  // before a reload or after clearSession.
  return treeModel_->item(shelf == Shelf::Sayings ? 0 : 1);
}

QStandardItem* LibraryView::itemOf(Shelf shelf, qint64 key) const {
  QStandardItem* root = rootItem(shelf);
  if (!root) return nullptr;
  // Key 0 always means the shelf's root.
  if (key == 0) return root;
  // Depth-first search below one shelf's root; the first item with the key wins.
  QList<QStandardItem*> stack{root};
  while (!stack.isEmpty()) {
    QStandardItem* i = stack.takeLast();
    if (!isRoot(i) && keyOf(i) == key) return i;
    for (int r = 0; r < i->rowCount(); ++r) stack.append(i->child(r));
  }
  return nullptr;
}

QStandardItem* LibraryView::addNode(QStandardItem* parent, const LibNode& node) {
  auto* item = new QStandardItem(DocNodeIcon(node.type == NodeType::Folder ? kDocFolderImage : kDocArticleImage),
                                 node.title);
  item->setData(node.key, kKeyRole);
  // The shelf is inherited from the parent, so the parent must already carry it; roots set it
  // themselves.
  item->setData(int(shelfOf(parent)), kShelfRole);
  item->setData(int(node.type), kTypeRole);
  // Only folders accept drops.
  item->setDropEnabled(node.type == NodeType::Folder);
  parent->appendRow(item);
  return item;
}

void LibraryView::buildShelf(Shelf shelf, QStandardItem* root) {
  auto tree = service_->loadTree(shelf);
  if (!tree) return;  // a database error leaves the root empty
  QHash<qint64, QStandardItem*> items;
  items.insert(0, root);
  // Rows come level by level, so every parent is made before its children.
  for (const LibNode& n : tree->nodes) {
    // Skips any entry that the tree's index does not map back to this very entry, such as a second
    // row with the same key.
    if (!tree->indexOf.contains(n.key) || tree->node(n.key) != &n) continue;
    // A parent of 0, or a parent not yet made, puts the node under the root.
    QStandardItem* parent = items.value(tree->treeParent.value(n.key, 0), root);
    items.insert(n.key, addNode(parent, n));
  }
}

void LibraryView::reload() {
  // Keeps the change handlers quiet while both models are cleared.
  loading_ = true;
  shown_ = nullptr;
  listed_ = nullptr;
  listModel_->clear();
  treeModel_->clear();
  // A null provider or a closed session gives no database. Then there is no service, and only the
  // empty list page is shown.
  db_ = database_ ? database_() : nullptr;
  service_.reset(db_ ? new library::LibraryService(*db_, clock_) : nullptr);
  // Without settings, autoExpand_ keeps its old value. Otherwise it is read, defaulting to false.
  if (Settings* s = settings_ ? settings_() : nullptr) autoExpand_ = s->get(cfg::TreeAutoExpand, false);
  action(Action::AutoExpand)->setChecked(autoExpand_);
  loading_ = false;
  // Any unsaved edits of the old tree are dropped here without a question.
  setModified(false);
  if (!service_) {
    pages_->setCurrentIndex(0);
    updateActions();
    return;
  }
  // This order fixes the row numbers rootItem relies on: sayings 0, articles 1.
  for (Shelf shelf : {Shelf::Sayings, Shelf::Articles}) {
    auto* root = new QStandardItem(DocNodeIcon(kDocRootImage), library::LibraryService::rootTitle(shelf));
    root->setData(0, kKeyRole);
    root->setData(int(shelf), kShelfRole);
    root->setData(0, kTypeRole);
    root->setEditable(false);
    root->setDragEnabled(false);
    // buildShelf returns early on a load failure, leaving the root with no children.
    buildShelf(shelf, root);  // filled before it joins the model: one insertion for the view
    treeModel_->appendRow(root);
  }
  if (autoExpand_) tree_->expandAll();
  // Setting the current index may already present the root through onCurrentChanged. present runs
  // here only if it did not.
  tree_->setCurrentIndex(rootItem(Shelf::Sayings)->index());
  if (shown_ != rootItem(Shelf::Sayings)) present(rootItem(Shelf::Sayings));
}

void LibraryView::clearSession() {
  // Offers to save unsaved edits while the service still exists.
  leaveCurrent();
  loading_ = true;
  shown_ = nullptr;
  listed_ = nullptr;
  listModel_->clear();
  treeModel_->clear();
  titleEdit_->clear();
  articleEdit_->clear();
  sayingEdit_->clear();
  service_.reset();
  db_ = nullptr;
  loading_ = false;
  setModified(false);
  pages_->setCurrentIndex(0);
}

// ---------------------------------------------------------------- selection

std::optional<LibraryView::NodeRef> LibraryView::currentNode() const {
  if (!shown_) return std::nullopt;
  return NodeRef{shelfOf(shown_), keyOf(shown_)};
}

LibraryView::Page LibraryView::page() const { return Page(pages_->currentIndex()); }

QStandardItem* LibraryView::selectedItem() const {
  const QModelIndex i = tree_->currentIndex();
  return i.isValid() ? treeModel_->itemFromIndex(i) : nullptr;
}

bool LibraryView::selectNode(Shelf shelf, qint64 key) {
  QStandardItem* item = itemOf(shelf, key);
  if (!item) return false;
  tree_->setCurrentIndex(item->index());
  tree_->scrollTo(item->index());
  // present is called directly because setCurrentIndex signals nothing when the item is already
  // current.
  if (shown_ != item) present(item);
  return true;
}

bool LibraryView::leaveCurrent() {
  // Always returns true: the user can save or discard, but never stay on the node.
  if (!modified_ || !shown_) return true;
  if (MessageGateway::askYesNo(this, QStringLiteral("是否保存已修改的数据？")))
    save();
  else
    setModified(false);
  return true;
}

void LibraryView::onCurrentChanged(const QModelIndex& current, const QModelIndex&) {
  // Ignored while the code itself is rebuilding or changing the models.
  if (loading_) return;
  QStandardItem* item = current.isValid() ? treeModel_->itemFromIndex(current) : nullptr;
  if (item == shown_) return;
  leaveCurrent();
  if (item) present(item);
}

void LibraryView::present(QStandardItem* item) {
  // Covers the filling of the editors, so contentsChanged and textChanged do not mark them
  // modified.
  loading_ = true;
  shown_ = item;
  const Shelf shelf = shelfOf(item);
  if (isFolderOrRoot(item)) {
    fillList(item);
    pages_->setCurrentIndex(int(Page::List));
  } else if (shelf == Shelf::Articles) {
    titleEdit_->setText(item->text());
    QByteArray body;
    if (service_) {
      auto b = service_->articleBody(keyOf(item));
      // A failed read leaves the body empty.
      if (b) body = *b;
    }
    LoadRtfBytes(body, *articleEdit_->document());
    articleEdit_->moveCursor(QTextCursor::Start);
    pages_->setCurrentIndex(int(Page::Article));
  } else {
    // Falls back to the tree caption when the saying cannot be read.
    QString text = item->text();
    if (service_) {
      auto t = service_->sayingText(keyOf(item));
      if (t) text = *t;
    }
    sayingEdit_->setPlainText(text);
    pages_->setCurrentIndex(int(Page::Saying));
  }
  if (autoExpand_) tree_->expand(item->index());
  loading_ = false;
  // Freshly loaded content starts out unmodified.
  setModified(false);
  syncFormatActions();
}

void LibraryView::fillList(QStandardItem* folder) {
  // loading_ is saved and restored because present calls this while already loading.
  const bool wasLoading = loading_;
  loading_ = true;
  listed_ = folder;
  listModel_->clear();
  const bool articles = shelfOf(folder) == Shelf::Articles;
  if (articles)
    listModel_->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("创建时间"), QStringLiteral("修改时间")});
  else
    listModel_->setHorizontalHeaderLabels({QStringLiteral("名言")});
  QHash<qint64, LibNode> nodes;
  // The times come from a fresh full load of the articles shelf, made only when there are rows to
  // list.
  if (articles && service_ && folder->rowCount() > 0) {
    // The times are not kept in the tree: read them for the listed rows only.
    auto t = service_->loadTree(Shelf::Articles);
    if (t)
      for (const LibNode& n : t->nodes) nodes.insert(n.key, n);
  }
  for (int r = 0; r < folder->rowCount(); ++r) {
    QStandardItem* child = folder->child(r);
    auto* name = new QStandardItem(child->icon(), child->text());
    // Names sort by their pinyin initials.
    name->setData(PinyinInitials(child->text()), kSortRole);
    name->setData(keyOf(child), kKeyRole);
    name->setData(typeOf(child), kTypeRole);
    QList<QStandardItem*> row{name};
    if (articles) {
      // A key missing from the load yields a default node with invalid times, shown as empty
      // cells.
      const LibNode n = nodes.value(keyOf(child));
      auto* created = new QStandardItem(n.created.isValid() ? n.created.toString(kTimeFormat) : QString());
      auto* updated = new QStandardItem(n.updated.isValid() ? n.updated.toString(kTimeFormat) : QString());
      created->setEditable(false);
      updated->setEditable(false);
      created->setData(created->text(), kSortRole);  // fixed-width date texts: text order is time order
      updated->setData(updated->text(), kSortRole);
      row << created << updated;
    }
    listModel_->appendRow(row);
  }
  // Column widths: 150 for the name plus two 200-wide time columns for articles, or one 300-wide
  // column for sayings.
  listDetails_->header()->resizeSection(0, articles ? 150 : 300);
  if (articles) {
    listDetails_->header()->resizeSection(1, 200);
    listDetails_->header()->resizeSection(2, 200);
  }
  loading_ = wasLoading;
}

// ---------------------------------------------------------------- state

void LibraryView::setModified(bool on) {
  modified_ = on;
  // While modified, in-place renaming is off in all three views, so nothing is renamed under
  // unsaved edits.
  const auto triggers = on ? QAbstractItemView::NoEditTriggers
                           : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked;
  tree_->setEditTriggers(triggers);
  listDetails_->setEditTriggers(triggers);
  listIcons_->setEditTriggers(triggers);
  updateActions();
}

void LibraryView::updateActions() {
  const bool open = service_ != nullptr;
  // With no service, sel is null and every action that needs a node is disabled.
  QStandardItem* sel = open ? selectedItem() : nullptr;
  const bool sayings = sel && shelfOf(sel) == Shelf::Sayings;
  action(Action::New)->setEnabled(sel != nullptr);
  action(Action::New)->setToolTip(sel ? (sayings ? QStringLiteral("新建名言") : QStringLiteral("新建推荐资料"))
                                      : QStringLiteral("新建"));
  action(Action::TreeNew)->setText(sayings ? QStringLiteral("新名言") : QStringLiteral("新推荐资料"));
  action(Action::NewFolder)->setEnabled(sel != nullptr);
  action(Action::TreeNew)->setEnabled(sel != nullptr);
  action(Action::TreeNewFolder)->setEnabled(sel != nullptr);
  action(Action::Save)->setEnabled(open && modified_);
  action(Action::Delete)->setEnabled(open);
  const bool below = sel && !isRoot(sel);
  action(Action::TreeDelete)->setEnabled(below);
  // The folder text is used for type 1 or when no node below a root is selected. Otherwise the
  // saying or article text is chosen by shelf.
  action(Action::TreeDelete)->setText(!below || typeOf(sel) == 1 ? QStringLiteral("删除目录")
                                      : sayings                   ? QStringLiteral("删除名言")
                                                                  : QStringLiteral("删除文章"));
  action(Action::TreeRename)->setEnabled(below && !modified_);
  // List actions need the list page showing a folder; open, delete and rename also need a selected
  // row.
  const bool listing = open && listed_ && pages_->currentIndex() == int(Page::List);
  const bool rows = listing && listDetails_->selectionModel() && listDetails_->selectionModel()->hasSelection();
  action(Action::ListNew)->setEnabled(listing);
  action(Action::ListNewFolder)->setEnabled(listing);
  action(Action::ListOpen)->setEnabled(rows);
  action(Action::ListDelete)->setEnabled(rows);
  action(Action::ListRename)->setEnabled(rows && !modified_);
}

// ---------------------------------------------------------------- commands

bool LibraryView::save() {
  // Nothing to save without a service, a shown node or edits, or when the shown node is a folder
  // or root.
  if (!service_ || !shown_ || !modified_ || isFolderOrRoot(shown_)) return false;
  const qint64 key = keyOf(shown_);
  Status st = Status::ok();
  QString caption;
  if (shelfOf(shown_) == Shelf::Articles) {
    // An article's caption is its trimmed title. A saying's caption is its whole trimmed text, so
    // "  Be kind " is stored and shown as "Be kind".
    caption = titleEdit_->text().trimmed();
    st = service_->saveArticle(key, caption, SaveRtfBytes(*articleEdit_->document()));
  } else {
    caption = sayingEdit_->toPlainText().trimmed();
    st = service_->saveSaying(key, caption);
  }
  // The failed save leaves the edits in place and still marked modified; the user is warned, and
  // false is returned.
  if (!st) {
    // The edits stay in the editor, still marked changed, so nothing is lost without a word.
    MessageGateway::warn(this, QStringLiteral("保存失败：") + st.error());
    return false;
  }
  // Keeps these setText calls from going to onTreeItemChanged as a rename or marking the editors
  // modified.
  loading_ = true;
  shown_->setText(caption);
  if (shelfOf(shown_) == Shelf::Articles) titleEdit_->setText(caption);
  loading_ = false;
  setModified(false);
  return true;
}

QStandardItem* LibraryView::parentForNew() const {
  QStandardItem* sel = selectedItem();
  if (!sel) return nullptr;
  // A selected article or saying gets its new sibling under its own parent.
  return isFolderOrRoot(sel) ? sel : sel->parent();
}

void LibraryView::newItem() {
  QStandardItem* parent = parentForNew();
  if (!service_ || !parent) return;
  // Any unsaved edits are settled before the tree changes.
  leaveCurrent();
  const Shelf shelf = shelfOf(parent);
  auto key = service_->newItem(shelf, keyOf(parent));
  if (!key) return;
  auto node = service_->node(shelf, *key);
  if (!node) return;
  QStandardItem* item = addNode(parent, *node);
  // The list page is refilled when it is showing the folder that gained the node.
  if (listed_ == parent) fillList(parent);
  tree_->setCurrentIndex(item->index());
  // Only an article opens its new caption for editing, since a saying's caption is its text.
  if (shelf == Shelf::Articles) tree_->edit(item->index());
}

void LibraryView::newFolder() {
  QStandardItem* parent = parentForNew();
  if (!service_ || !parent) return;
  leaveCurrent();
  const Shelf shelf = shelfOf(parent);
  auto key = service_->newFolder(shelf, keyOf(parent));
  if (!key) return;
  auto node = service_->node(shelf, *key);
  if (!node) return;
  QStandardItem* item = addNode(parent, *node);
  if (listed_ == parent) fillList(parent);
  tree_->setCurrentIndex(item->index());
  tree_->edit(item->index());
}

void LibraryView::removeNode(QStandardItem* item) {
  QStandardItem* parent = item->parent();
  // Roots have no parent, so they are never removed here.
  if (!parent) return;
  const bool showing = shown_ && contains(item, shown_);
  const bool listing = listed_ && contains(item, listed_);
  // When the shown node goes, its edits are dropped without saving, since every caller has already
  // removed it from the store.
  if (showing) {
    loading_ = true;
    shown_ = nullptr;
    setModified(false);
  }
  if (listing) listed_ = nullptr;
  loading_ = true;
  parent->removeRow(item->row());
  loading_ = false;
  // The parent becomes current and is presented if the removed subtree held the shown or listed
  // node. Otherwise, a list showing the parent is refreshed.
  if (showing || listing) {
    tree_->setCurrentIndex(parent->index());
    if (shown_ != parent) present(parent);
  } else if (listed_ == parent) {
    fillList(parent);
  }
}

bool LibraryView::deleteNode(QStandardItem* item) {
  if (!service_ || !item || isRoot(item)) return false;
  // The question differs when the node to delete has unsaved edits.
  const QString text = (modified_ && item == shown_)
                           ? QStringLiteral("“%1”正在修改是否删除？").arg(item->text())
                           : QStringLiteral("确定删除 “%1” 所有数据吗？").arg(item->text());
  if (!MessageGateway::askYesNo(this, text)) return false;
  // The view changes only after the store has removed the node.
  if (!service_->remove(shelfOf(item), keyOf(item))) return false;
  removeNode(item);
  return true;
}

QList<QStandardItem*> LibraryView::selectedListNodes() const {
  QList<QStandardItem*> out;
  if (!listed_ || !listDetails_->selectionModel()) return out;
  // selectedRows(0) gives one index per fully selected row, so a row counts once however many
  // cells it spans.
  for (const QModelIndex& i : listDetails_->selectionModel()->selectedRows(0)) {
    const qint64 key = listModel_->data(i, kKeyRole).toLongLong();
    // Found among the listed folder's children.
    for (int r = 0; r < listed_->rowCount(); ++r)
      if (keyOf(listed_->child(r)) == key) out.append(listed_->child(r));
  }
  return out;
}

void LibraryView::deleteFromToolbar() {
  if (!service_) return;
  // On the list page with rows selected, those rows are deleted, with their count in the question.
  // Otherwise the tree's selected node is deleted.
  if (pages_->currentIndex() == int(Page::List)) {
    const QList<QStandardItem*> rows = selectedListNodes();
    if (!rows.isEmpty()) {
      if (!MessageGateway::askYesNo(
              this, QStringLiteral("确定删除选择的 %1项 数据以及与之有关的所有数据吗？").arg(rows.size())))
        return;
      QStandardItem* folder = listed_;
      for (QStandardItem* item : rows) {
        // A row the store fails to remove stays in the tree, while the others go.
        if (!service_->remove(shelfOf(item), keyOf(item))) continue;
        folder->removeRow(item->row());
      }
      // Refilling rebuilds the list from the folder's remaining children.
      fillList(folder);
      return;
    }
  }
  if (QStandardItem* sel = selectedItem()) deleteNode(sel);
}

void LibraryView::deleteListSelection() {
  const QList<QStandardItem*> rows = selectedListNodes();
  if (!service_ || rows.isEmpty()) return;
  if (!MessageGateway::askYesNo(this, QStringLiteral("确定删除选择的数据以及与之有关的所有数据吗？"))) return;
  QStandardItem* folder = listed_;
  for (QStandardItem* item : rows) {
    if (!service_->remove(shelfOf(item), keyOf(item))) continue;
    folder->removeRow(item->row());
  }
  fillList(folder);
}

void LibraryView::onTreeItemChanged(QStandardItem* item) {
  // Roots cannot be renamed, and changes made by the code itself are ignored.
  if (loading_ || !service_ || isRoot(item)) return;
  QString text = item->text().trimmed();
  loading_ = true;
  // The store is asked only when nothing is modified and the trimmed caption is not empty;
  // short-circuiting skips the call otherwise.
  if (modified_ || text.isEmpty() || !service_->rename(shelfOf(item), keyOf(item), text)) {
    // Refused: the caption goes back to what is stored.
    auto n = service_->node(shelfOf(item), keyOf(item));
    text = n ? n->title : QString();
  }
  // Writes back the trimmed or stored text, so " Notes " shows as "Notes". loading_ stops this
  // setText from re-entering the handler.
  item->setText(text);
  if (item == shown_ && shelfOf(item) == Shelf::Articles) titleEdit_->setText(text);
  if (item == shown_ && shelfOf(item) == Shelf::Sayings) sayingEdit_->setPlainText(text);
  // Keeps the list row with the same key in step with the tree.
  if (listed_ && item->parent() == listed_)
    for (int r = 0; r < listModel_->rowCount(); ++r)
      if (QStandardItem* row = listModel_->item(r, 0); row && row->data(kKeyRole).toLongLong() == keyOf(item))
        row->setText(text);
  loading_ = false;
}

void LibraryView::onListItemChanged(QStandardItem* item) {
  // Only column 0, the name, renames a node.
  if (loading_ || !service_ || !listed_ || item->column() != 0) return;
  const qint64 key = item->data(kKeyRole).toLongLong();
  for (int r = 0; r < listed_->rowCount(); ++r) {
    QStandardItem* node = listed_->child(r);
    if (keyOf(node) != key) continue;
    // A list rename renames the tree node too, through the same checks; the row follows the node.
    node->setText(item->text());
    return;
  }
}

void LibraryView::openListRow(const QModelIndex& index) {
  if (!index.isValid() || !listed_) return;
  // The key is read from column 0, whichever column was clicked.
  const qint64 key = listModel_->data(listModel_->index(index.row(), 0), kKeyRole).toLongLong();
  selectNode(shelfOf(listed_), key);
}

bool LibraryView::moveNode(Shelf shelf, qint64 key, qint64 targetFolder) {
  return moveNodes(shelf, {key}, targetFolder) == 1;
}

int LibraryView::moveNodes(Shelf shelf, const QList<qint64>& keys, qint64 targetFolder) {
  // No moves while edits are unsaved.
  if (!service_ || modified_) return 0;
  QStandardItem* target = itemOf(shelf, targetFolder);
  if (!target || !isFolderOrRoot(target)) return 0;
  QList<qint64> movable;
  for (qint64 key : keys) {
    // Key 0, a root, is dropped. So is any node that contains the target, which would move a
    // folder into itself or into one of its descendants.
    QStandardItem* item = key == 0 ? nullptr : itemOf(shelf, key);
    if (item && !contains(item, target)) movable << key;
  }
  if (movable.isEmpty()) return 0;
  // One question covers the whole batch.
  const auto answer = MessageGateway::show({this, QStringLiteral("是否确认要移动该节点吗?"), QStringLiteral("确认信息"),
                                            MsgIcon::Question, QMessageBox::Yes | QMessageBox::No});
  if (answer != QMessageBox::Yes) return 0;
  int moved = 0;
  qint64 last = 0;
  for (qint64 key : movable) {
    // A move counts only when the result holds true; failures and false results are skipped.
    auto m = service_->move(shelf, key, targetFolder);
    if (m && *m) {
      ++moved;
      last = key;
    }
  }
  if (moved == 0) return 0;
  // The tree is built again from what is stored, so it shows the rows' new order.
  reload();
  selectNode(shelf, moved == 1 ? last : targetFolder);  // a single moved node is selected, as a drop leaves it
  return moved;
}

void LibraryView::treeDropped(const QModelIndex& source, const QModelIndex& target) {
  QStandardItem* from = treeModel_->itemFromIndex(source);
  QStandardItem* to = treeModel_->itemFromIndex(target);
  // A root is never moved.
  if (!from || !to || isRoot(from)) return;
  // Only within its own tree, and never onto an article or a saying.
  if (shelfOf(from) != shelfOf(to) || !isFolderOrRoot(to)) return;
  moveNode(shelfOf(from), keyOf(from), isRoot(to) ? 0 : keyOf(to));
}

void LibraryView::sortList(int column) {
  if (column < 0 || column >= listModel_->columnCount()) return;
  // The order flips on every click, even when a different column is clicked.
  sortOrder_ = sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  sortColumn_ = column;
  listModel_->sort(column, sortOrder_);
  listDetails_->header()->setSortIndicatorShown(true);
  listDetails_->header()->setSortIndicator(column, sortOrder_);
}

void LibraryView::setViewStyle(ViewStyle style) {
  style_ = style;
  action(style == ViewStyle::LargeIcons   ? Action::LargeIcons
         : style == ViewStyle::SmallIcons ? Action::SmallIcons
         : style == ViewStyle::List       ? Action::ListStyle
                                          : Action::Details)
      ->setChecked(true);
  // Details shows the tree-style list. The other three styles share the list view and set it up
  // here.
  if (style == ViewStyle::Details) {
    listStack_->setCurrentWidget(listDetails_);
    return;
  }
  listIcons_->setViewMode(style == ViewStyle::LargeIcons ? QListView::IconMode : QListView::ListMode);
  // Large icons are 32×32 in icon mode, while small icons and list are 16×16 in list mode. List
  // flows top to bottom and the others left to right.
  listIcons_->setIconSize(style == ViewStyle::LargeIcons ? QSize(32, 32) : QSize(16, 16));
  listIcons_->setFlow(style == ViewStyle::List ? QListView::TopToBottom : QListView::LeftToRight);
  listIcons_->setWrapping(true);
  listIcons_->setResizeMode(QListView::Adjust);
  listStack_->setCurrentWidget(listIcons_);
}

void LibraryView::setAutoExpand(bool on) {
  autoExpand_ = on;
  action(Action::AutoExpand)->setChecked(on);
  if (Settings* s = settings_ ? settings_() : nullptr) {
    // Stored at once; the result of saving the settings is ignored.
    s->set(cfg::TreeAutoExpand, on);
    (void)s->save();
  }
}

// ---------------------------------------------------------------- formatting

void LibraryView::applyCharFormat(const std::function<void(QTextCharFormat&)>& change) {
  // Starts from an empty format, so only the one property set by change is merged.
  QTextCharFormat f;
  change(f);
  // On the selection, or on what is typed next.
  articleEdit_->mergeCurrentCharFormat(f);
  // Focus goes back to the editor after a toolbar click.
  articleEdit_->setFocus();
}

void LibraryView::chooseFont() {
  if (!fontChooser_) return;
  // The chooser starts from the cursor's font. A cancel returns nothing and leaves the text
  // unchanged.
  const auto f = fontChooser_(articleEdit_->currentFont());
  if (!f) return;
  const QFont font = *f;
  applyCharFormat([font](QTextCharFormat& c) { c.setFont(font); });
}

void LibraryView::chooseColor() {
  if (!colorChooser_) return;
  const auto c = colorChooser_(articleEdit_->textColor());
  if (!c) return;
  const QColor color = *c;
  applyCharFormat([color](QTextCharFormat& f) { f.setForeground(color); });
}

void LibraryView::setAlignment(Qt::Alignment alignment) {
  articleEdit_->setAlignment(alignment);
  articleEdit_->setFocus();
}

void LibraryView::toggleBullets(bool on) {
  QTextCursor c = articleEdit_->textCursor();
  // One edit block, so a single undo reverts the whole list change.
  c.beginEditBlock();
  if (on) {
    // Turning on makes a disc list only when the cursor is not already in one.
    if (!c.currentList()) c.createList(QTextListFormat::ListDisc);
  } else if (QTextList* list = c.currentList()) {
    // Every block of the selection leaves the list.
    const int start = c.selectionStart();
    const int end = c.selectionEnd();
    QTextBlock b = articleEdit_->document()->findBlock(start);
    // Walks from the block holding the selection's start through the block containing its end. For
    // example, a selection over three list items takes all three out.
    while (b.isValid() && b.position() <= end) {
      if (QTextList* l = b.textList()) l->remove(b);
      QTextBlockFormat bf = b.blockFormat();
      // Resetting the indent lines the former items up with the body text.
      bf.setIndent(0);
      QTextCursor bc(b);
      bc.setBlockFormat(bf);
      b = b.next();
    }
    Q_UNUSED(list);
  }
  c.endEditBlock();
  articleEdit_->setFocus();
}

void LibraryView::syncFormatActions() {
  const QTextCharFormat f = articleEdit_->currentCharFormat();
  // Resolving against the document's default font fills in properties the character format leaves
  // unset.
  const QFont font = f.font().resolve(articleEdit_->document()->defaultFont());
  // DemiBold or heavier shows as bold.
  action(Action::Bold)->setChecked(font.weight() >= QFont::DemiBold);
  action(Action::Italic)->setChecked(font.italic());
  action(Action::Underline)->setChecked(font.underline());
  const Qt::Alignment a = articleEdit_->alignment() & Qt::AlignHorizontal_Mask;
  // Center is checked first, then right; any other alignment shows as left.
  action(a & Qt::AlignHCenter ? Action::AlignCenter : a & Qt::AlignRight ? Action::AlignRight : Action::AlignLeft)
      ->setChecked(true);
  action(Action::Bullets)->setChecked(articleEdit_->textCursor().currentList() != nullptr);
}

}  // namespace velora::ui
