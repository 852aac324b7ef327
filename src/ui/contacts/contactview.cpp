/*
 * Shows the contact groups on the left and a list of contacts on the right, backed by one
 * ContactService that holds the tree in memory. The list is filled from the quick lists, the group
 * tree, the label tree, the pinyin box or the letter bar. A group fill sets listMode_ to Group
 * with shownGroup_; every other source is a query whose refill is stored in lastQuery_, so reload
 * can repeat it. Tree changes go through the service between beginStructureChange and
 * endStructureChange, followed by a refill, a recount of the quick lists and scheduleChanged.
 * currentService and reload compare the provider's database with the service's, so a new
 * connection replaces the service and clears the list.
 */
#include "ui/contacts/contactview.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "contacts/contactfiles.h"
#include "contacts/contactlinks.h"
#include "contacts/quickcounts.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "ui/contacts/contacticons.h"
#include "ui/contacts/contactmodels.h"
#include "ui/tasks/taskicons.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/viewactions.h"

namespace velora::ui {

using contacts::ContactEntry;
using contacts::ContactListRow;
using contacts::QuickList;

namespace {

// Turns a UTF-16 literal from the contact constants into a QString.
QString S(const char16_t* s) { return QString::fromUtf16(s); }

// Its order is the row order of quickModel_. refreshQuickCaption, showQuickList and
// recountQuickLists all map a row to a list or count through this order.
constexpr QuickList kQuickLists[] = {QuickList::Frequent, QuickList::Recent, QuickList::Important, QuickList::All};
// Two roles above Qt::UserRole: one marks a quick item's list, the other marks the labels root.
constexpr int kQuickRole = Qt::UserRole + 1;
constexpr int kLabelRootRole = Qt::UserRole + 2;

// Column widths of the detail view; the e-mail column is 200 wide.
constexpr int kColumnWidths[] = {130, 110, 110, 84, 200};

QString failedMessage() { return QStringLiteral("操作失败，数据没有保存。"); }

}  // namespace

ContactView::ContactView(DatabaseProvider database, SettingsProvider settings, contacts::ContactService::Clock clock,
                         QWidget* parent)
    : QWidget(parent), provider_(std::move(database)), settings_(std::move(settings)), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("contactView"));
  treeModel_ = new ContactTreeModel(this);
  listModel_ = new ContactListModel(this);
  quickModel_ = new QStandardItemModel(this);
  labelModel_ = new QStandardItemModel(this);

  ContactModelHooks hooks;
  hooks.rename = [this](qint64 key, const QString& name) { return renameNode(key, name); };
  // The model supplies only the keys and the source. The drag is rebuilt from this view's state,
  // adding owner, group mode and shown group, before it becomes MIME data.
  hooks.startDrag = [this](ContactDrag drag) {
    drag = drag.source == ContactDrag::Tree ? dragFromTree(drag.keys) : dragFromList(drag.keys);
    return drag.toMime();
  };
  // Lets the model ask canDrop whether a drag may land on target, in the tree or on the list.
  hooks.canDrop = [this](const ContactDrag& drag, qint64 target, bool onList) { return canDrop(drag, target, onList); };
  // The move runs once the drag has ended (it may ask a question). The model reports the drop as
  // not taken, so the dragging view does not go on to clear or remove rows of its own.
  hooks.drop = [this](const ContactDrag& drag, qint64 target, bool onList) {
    // drag is captured by value because the model's copy ends with the drag.
    QTimer::singleShot(0, this, [this, drag, target, onList] { drop(drag, target, onList); });
    return false;
  };
  treeModel_->setHooks(hooks);
  listModel_->setHooks(hooks);

  buildActions();

  QWidget* left = buildLeft();
  LayOutViewWindow(this, toolBar_, QStringLiteral("contactSplitter"), left, buildRight(), {250, 850});

  // Four captions with a count of 0 until recountQuickLists fills in the real numbers.
  for (QuickList list : kQuickLists) {
    auto* item = new QStandardItem(ContactNodeIcon(contacts::kRootImage), contacts::QuickListCaption(list, 0));
    item->setData(int(list), kQuickRole);
    item->setEditable(false);
    quickModel_->appendRow(item);
  }
  // The service is not loaded here; reload runs from showEvent, or from the subsystem once it
  // creates the view.
  reloadLabels();
  setViewStyle(ViewStyle::Details);
  updateActions();
}

ContactView::~ContactView() {
  // The tree model reads the service until it is gone.
  treeModel_->setService(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Building the window

void ContactView::buildActions() {
  // The toolbar, its actions and the tree and list menus share the actions_ table that action()
  // reads.
  toolBar_ = MakeViewToolBar(this, S(contacts::kContactsRootCaption), QStringLiteral("contactToolBar"));
  const ViewActions<ContactView> build(this, actions_, QStringLiteral("contactAction"), false);

  viewMenu_ = build.styleMenu(styleGroup_, QStringLiteral("contactViewMenu"));

  toolBar_->addAction(build.make(Action::NewContact, QStringLiteral("新建人脉"),
                                 ContactToolIcon(ContactTool::NewContact), [this] { newContact(); }));
  toolBar_->addAction(build.make(Action::NewGroup, QStringLiteral("新建组"), ContactToolIcon(ContactTool::NewGroup),
                                 [this] { newGroup(); }));
  toolBar_->addAction(
      build.make(Action::Delete, QStringLiteral("删除"), TaskToolIcon(TaskTool::Delete), [this] { deleteSelected(); }));
  build.addViewButton(toolBar_, ContactToolIcon(ContactTool::View), viewMenu_);
  build.addSearch(toolBar_);
  build.addOtherWindows(toolBar_);

  // The tree menu.
  treeMenu_ = build.menu(
      QStringLiteral("contactTreeMenu"), Action::TreeNewContact, QStringLiteral("新人脉"), [this] { newContact(); },
      Action::TreeNewGroup, QStringLiteral("新组"), [this] { newGroup(); }, true);
  treeMenu_->addAction(build.plain(Action::TreeMail, QStringLiteral("给此人发邮件"), [this] { mailTreeNode(); }));
  treeMenu_->addAction(build.plain(Action::TreeExportCard, QStringLiteral("导出名片"), [this] { exportCard(); }));
  treeMenu_->addSeparator();
  build.addTreeEnd(
      treeMenu_, [this] { deleteTreeNode(); }, [this] { renameTreeNode(); }, [this] { groupTree_->expandAll(); },
      [this] {
        groupTree_->collapseAll();
        // Collapse everything, then reopen the root (key 0) so the top-level groups stay visible.
        groupTree_->expand(treeModel_->indexOfKey(0));
      });

  // The list menu.
  listMenu_ = build.menu(
      QStringLiteral("contactListMenu"), Action::ListNewContact, QStringLiteral("新人脉"), [this] { newContact(); },
      Action::ListNewGroup, QStringLiteral("新组"), [this] { newGroup(); }, true);
  listMenu_->addAction(build.plain(Action::ListMail, QStringLiteral("给此人发邮件"), [this] { mailListRow(); }));
  listMenu_->addAction(build.plain(Action::ListOpen, QStringLiteral("打开"), [this] { openListRow(); }));
  listMenu_->addAction(build.plain(Action::ListDelete, QStringLiteral("删除"), [this] { deleteListRows(); }));
  build.addStyles(listMenu_);
  sortMenu_ = listMenu_->addMenu(QStringLiteral("排序"));
  sortMenu_->setObjectName(QStringLiteral("contactSortMenu"));
  // One sort entry per list column, captioned from the header; each sorts ascending by that
  // column.
  for (int c = 0; c < ContactListModel::ColumnCount; ++c) {
    QAction* a = sortMenu_->addAction(listModel_->headerData(c, Qt::Horizontal).toString());
    connect(a, &QAction::triggered, this, [this, c] { sortList(c); });
  }
  listMenu_->addAction(build.plain(Action::ListRename, QStringLiteral("重命名"), [this] { renameListRow(); }));
}

QTreeView* ContactView::makeSideTree(const QString& name) {
  auto* tree = new QTreeView(this);
  tree->setObjectName(name);
  tree->setHeaderHidden(true);
  tree->setUniformRowHeights(true);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The filter catches FocusIn on the three side trees (see eventFilter).
  tree->installEventFilter(this);
  return tree;
}

QWidget* ContactView::buildLeft() {
  QVBoxLayout* layout = nullptr;
  QWidget* panel = MakeViewPane(this, QStringLiteral("contactLeft"), QMargins(4, 4, 2, 4), 4, layout);
  panel->setMinimumWidth(220);

  tabs_ = new QTabWidget(panel);
  tabs_->setObjectName(QStringLiteral("contactTabs"));

  // "分组": the quick lists above the group tree.
  auto* groupsPage = new QSplitter(Qt::Vertical, tabs_);
  groupsPage->setChildrenCollapsible(false);
  quickTree_ = makeSideTree(QStringLiteral("quickTree"));
  quickTree_->setModel(quickModel_);
  quickTree_->setRootIsDecorated(false);
  // Height for the four quick-list rows: 4 × 20 + 8 = 88.
  quickTree_->setMinimumHeight(4 * 20 + 8);
  groupTree_ = makeSideTree(QStringLiteral("groupTree"));
  groupTree_->setModel(treeModel_);
  MakeNodeTree(groupTree_);
  groupsPage->addWidget(quickTree_);
  groupsPage->addWidget(groupTree_);
  groupsPage->setStretchFactor(0, 0);
  groupsPage->setStretchFactor(1, 1);
  groupsPage->setSizes({96, 400});
  tabs_->addTab(groupsPage, QStringLiteral("分组"));

  // "标签".
  labelTree_ = makeSideTree(QStringLiteral("labelTree"));
  labelTree_->setModel(labelModel_);
  tabs_->addTab(labelTree_, QStringLiteral("标签"));
  layout->addWidget(tabs_, 1);

  // The pinyin-initial search.
  auto* search = new QHBoxLayout;
  search->setSpacing(3);
  auto* caption = new QLabel(QStringLiteral("拼音首字母："), panel);
  pinyinEdit_ = new QLineEdit(panel);
  pinyinEdit_->setObjectName(QStringLiteral("pinyinEdit"));
  pinyinEdit_->setMinimumWidth(50);
  caption->setBuddy(pinyinEdit_);
  pinyinButton_ = new QPushButton(QStringLiteral("查看"), panel);
  pinyinButton_->setObjectName(QStringLiteral("pinyinButton"));
  pinyinButton_->setAutoDefault(false);
  search->addWidget(caption);
  search->addWidget(pinyinEdit_, 1);
  search->addWidget(pinyinButton_);
  layout->addLayout(search);
  connect(pinyinButton_, &QPushButton::clicked, this, [this] { searchPinyin(pinyinEdit_->text()); });
  connect(pinyinEdit_, &QLineEdit::returnPressed, this, [this] { searchPinyin(pinyinEdit_->text()); });

  // A real selection change fills the list itself, so it cancels any fill still pending from the
  // focus event.
  connect(quickTree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (focusFill_ == quickTree_) focusFill_ = nullptr;
    fillFromQuickTree();
  });
  connect(labelTree_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (focusFill_ == labelTree_) focusFill_ = nullptr;
    fillFromLabelTree();
  });
  connect(groupTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &ContactView::onGroupCurrentChanged);
  connect(groupTree_, &QTreeView::doubleClicked, this, &ContactView::onTreeDoubleClicked);
  connect(groupTree_, &QWidget::customContextMenuRequested, this, &ContactView::showTreeMenu);
  return panel;
}

QWidget* ContactView::buildRight() {
  QVBoxLayout* layout = nullptr;
  QWidget* panel = MakeViewPane(this, QStringLiteral("contactRight"), QMargins(2, 4, 4, 4), 3, layout);

  listStack_ = new QStackedWidget(panel);
  details_ = new QTreeView(listStack_);
  details_->setObjectName(QStringLiteral("contactDetails"));
  details_->setModel(listModel_);
  details_->setItemDelegateForColumn(ContactListModel::ImportanceColumn, new ImportanceDelegate(details_));
  QHeaderView* header = MakeDetailsList(details_);
  // Sets the starting width of each details column from kColumnWidths.
  for (int c = 0; c < ContactListModel::ColumnCount; ++c) header->resizeSection(c, kColumnWidths[c]);
  connect(header, &QHeaderView::sectionClicked, this, &ContactView::headerClicked);

  icons_ = new QListView(listStack_);
  icons_->setObjectName(QStringLiteral("contactIcons"));
  icons_->setModel(listModel_);
  MakeIconList(icons_, details_);
  icons_->setMovement(QListView::Static);
  icons_->setUniformItemSizes(true);
  icons_->setLayoutMode(QListView::Batched);
  // Icons are laid out in batches of 500 items so long lists stay responsive.
  icons_->setBatchSize(500);

  StackLists(
      layout, listStack_, details_, icons_, this, [this](const QModelIndex& index) { onListDoubleClicked(index); },
      [this](const QPoint& pos) { showListMenu(pos); }, [this] { updateActions(); });

  // The letter bar.
  auto* letters = new QHBoxLayout;
  letters->setSpacing(1);
  // i = -1 makes the "全部" button with a null QChar, and 0 to 25 make A to Z. showLetter treats the
  // null letter as all contacts.
  for (int i = -1; i < 26; ++i) {
    auto* button = new QToolButton(panel);
    const QChar letter = i < 0 ? QChar() : QChar(u'A' + i);
    button->setText(i < 0 ? QStringLiteral("全部") : QString(letter));
    button->setObjectName(i < 0 ? QStringLiteral("letterAll") : QStringLiteral("letter") + letter);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    button->setMinimumWidth(i < 0 ? 36 : 18);
    connect(button, &QToolButton::clicked, this, [this, letter] { showLetter(letter); });
    letterButtons_ << button;
    letters->addWidget(button);
  }
  letters->addStretch(1);
  layout->addLayout(letters);
  return panel;
}

void ContactView::configureIconView() {
  // Large icons use IconMode. The list style flows top to bottom in wrapped columns, and small
  // icons flow left to right.
  const bool large = style_ == ViewStyle::LargeIcons;
  icons_->setViewMode(large ? QListView::IconMode : QListView::ListMode);
  icons_->setMovement(QListView::Static);  // IconMode would otherwise move items itself
  icons_->setFlow(style_ == ViewStyle::List ? QListView::TopToBottom : QListView::LeftToRight);
  icons_->setWrapping(true);
  // Wrapped text would be cut to the icon's width; a grid cell wide enough for a name is used instead.
  icons_->setWordWrap(false);
  // One item's size for all would cut longer names short under the big icons.
  icons_->setUniformItemSizes(!large);
  icons_->setTextElideMode(Qt::ElideRight);
  icons_->setIconSize(large ? QSize(32, 32) : QSize(16, 16));
  const int line = fontMetrics().height();
  // Example: with a 16-pixel font line, large cells are 100×60 and small ones 160×22. The small
  // height never drops below 20.
  icons_->setGridSize(large ? QSize(100, 44 + line) : QSize(160, std::max(20, line + 6)));
  icons_->setSpacing(large ? 4 : 0);
  icons_->setModelColumn(ContactListModel::NameColumn);
}

QAbstractItemView* ContactView::currentListView() const {
  // The details tree in the Details style; the shared icon list in every other style.
  return style_ == ViewStyle::Details ? static_cast<QAbstractItemView*>(details_) : icons_;
}

// ---------------------------------------------------------------------------------------------
// Loading

contacts::ContactService* ContactView::currentService() {
  // Without a provider or an open database there is no service, and callers do nothing.
  db::Database* db = provider_ ? provider_() : nullptr;
  if (!db) return nullptr;
  // A different connection (another user, a restore) means the tree in memory is stale.
  if (!service_ || &service_->database() != db) reload();
  return service_.get();
}

contacts::QuickListSettings ContactView::quickSettings() const {
  contacts::QuickListSettings s;
  // Without settings the QuickListSettings defaults apply.
  if (Settings* settings = settings_ ? settings_() : nullptr) {
    s.showCount = settings->get(cfg::FrequentContactViews);
    s.monthCount = settings->get(cfg::RecentContactMonths);
  }
  return s;
}

void ContactView::reload() {
  db::Database* db = provider_ ? provider_() : nullptr;
  // sameDatabase decides whether the selection, expanded groups and list contents survive. -1
  // means no node to reselect.
  const bool sameDatabase = db && service_ && &service_->database() == db;
  const qint64 selected = sameDatabase ? selectedNodeKey() : -1;
  const ListMode mode = listMode_;
  const qint64 shown = shownGroup_;
  // The groups the user had open stay open over a reload of the same database.
  QList<qint64> expanded;
  if (sameDatabase) {
    // Expanded groups are gathered while the old indexes are still valid, before setService
    // rebuilds the model.
    for (qint64 k : service_->tree().preorder()) {
      const ContactEntry* e = service_->tree().node(k);
      if (e && e->isGroup() && groupTree_->isExpanded(treeModel_->indexOfKey(k))) expanded << k;
    }
  }

  std::unique_ptr<contacts::ContactService> fresh;
  if (db) {
    // On the same database the loaded service is kept and loaded again. A different database gets
    // a new service with clock_.
    if (sameDatabase)
      fresh = std::move(service_);
    else
      fresh = std::make_unique<contacts::ContactService>(*db, clock_);
    // A failed load is only logged; the service is installed all the same.
    if (Status st = fresh->load(); !st) qWarning("contact view: loading the contacts failed: %s", qPrintable(st.error()));
  }
  // The model switches to the new service before the assignment below destroys any old one, so it
  // never reads a destroyed service.
  treeModel_->setService(fresh.get());
  service_ = std::move(fresh);

  if (Settings* settings = settings_ ? settings_() : nullptr) autoExpand_ = settings->get(cfg::TreeAutoExpand, false);
  action(Action::AutoExpand)->setChecked(autoExpand_);

  // While set, restoring the selection does not fill the list, because onGroupCurrentChanged
  // checks filling_. The list is settled below.
  filling_ = true;
  groupTree_->expand(treeModel_->indexOfKey(0));
  for (qint64 k : std::as_const(expanded)) groupTree_->expand(treeModel_->indexOfKey(k));
  if (selected >= 0) selectNode(selected);
  filling_ = false;
  sortColumn_ = 0;
  sortAscending_ = true;

  recountQuickLists();
  reloadLabels();
  // A new database empties the list and forgets the last query. On the same database the shown
  // group is refilled if it still exists, or the last query reruns; otherwise the list is emptied.
  if (!sameDatabase) {
    lastQuery_ = {};
    listModel_->clear();
    listMode_ = ListMode::Query;
    shownGroup_ = -1;
  } else if (mode == ListMode::Group && service_ && service_->tree().contains(shown)) {
    fillGroup(shown);
  } else if (mode == ListMode::Query && lastQuery_) {
    lastQuery_();
  } else {
    listModel_->clear();
  }
  updateActions();
}

void ContactView::reloadLabels() {
  // Only a label under the root is remembered, by its text; a selection on the root is not carried
  // over.
  const QString selected = labelTree_->currentIndex().parent().isValid() ? labelTree_->currentIndex().data().toString()
                                                                          : QString();
  // filling_ stops fillFromLabelTree from filling the list while the model is cleared and the
  // selection restored.
  filling_ = true;
  labelModel_->clear();
  auto* root = new QStandardItem(ContactNodeIcon(contacts::kRootImage), S(contacts::kLabelsRootCaption));
  root->setEditable(false);
  root->setData(true, kLabelRootRole);
  labelModel_->appendRow(root);
  db::Database* db = provider_ ? provider_() : nullptr;
  if (db) {
    if (auto names = LoadLabelNames(*db, LabelSet::Contacts)) {
      for (const QString& name : *names) {
        auto* item = new QStandardItem(ContactNodeIcon(contacts::kGroupImage), name);
        item->setEditable(false);
        root->appendRow(item);
        // Reselects the label with the same name once it is rebuilt.
        if (name == selected) labelTree_->setCurrentIndex(item->index());
      }
    }
  }
  labelTree_->expand(root->index());
  filling_ = false;
}

void ContactView::recountQuickLists() {
  contacts::QuickListCounts counts{};
  if (service_) {
    // Today comes from clock_ when one was given, else from the system time.
    const QDate today = (clock_ ? clock_() : QDateTime::currentDateTime()).date();
    auto n = contacts::CountQuickLists(service_->database(), quickSettings(), today);
    // On failure every count stays 0 and only a warning is logged.
    if (n)
      counts = *n;
    else
      qWarning("contact view: %s", qPrintable(n.error()));
  }
  for (int row = 0; row < quickModel_->rowCount(); ++row) refreshQuickCaption(row, counts[row]);
}

void ContactView::refreshQuickCaption(int row, int count) {
  if (QStandardItem* item = quickModel_->item(row)) item->setText(contacts::QuickListCaption(kQuickLists[row], count));
}

void ContactView::contactSaved(qint64 key) {
  contacts::ContactService* svc = currentService();
  if (!svc || key <= 0) return;
  // The editor may have saved through this service, which placed a new node already: the tree's
  // shape is taken afresh either way (nodes are found again by key).
  treeModel_->beginStructureChange();
  const Status st = svc->refreshNode(key);
  treeModel_->endStructureChange();
  if (!st) {
    qWarning("contact view: %s", qPrintable(st.error()));
    // If the node cannot be refreshed, the whole view reloads from the database.
    reload();
  } else if (const ContactEntry* e = svc->tree().node(key)) {
    treeModel_->nodeChanged(key);
    // A row already listed is updated in place. A contact not listed whose parent is the shown
    // group, such as a new one, refills that group and is then selected.
    if (listModel_->rowOfKey(key) >= 0) {
      listModel_->updateEntry(*e);
    } else if (listMode_ == ListMode::Group && svc->tree().parentOf(key) == shownGroup_) {
      fillGroup(shownGroup_);
      const int row = listModel_->rowOfKey(key);
      if (row >= 0)
        details_->selectionModel()->setCurrentIndex(listModel_->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                                   QItemSelectionModel::Rows);
    }
  }
  // Quick-list counts, labels and the schedule may all change with any save, so all three refresh.
  recountQuickLists();
  reloadLabels();
  updateActions();
  emit scheduleChanged();
}

// ---------------------------------------------------------------------------------------------
// Selection and the list's contents

qint64 ContactView::selectedNodeKey() const {
  const QModelIndex current = groupTree_->currentIndex();
  // -1 when nothing is selected; the root has key 0 (see indexOfKey(0) in reload).
  return current.isValid() ? treeModel_->keyOf(current) : -1;
}

qint64 ContactView::selectedGroupKey() const {
  const qint64 key = selectedNodeKey();
  // No selection or the root gives 0, the top level; otherwise the tree's groupOf for the key.
  if (key <= 0 || !service_) return 0;
  return service_->tree().groupOf(key);
}

bool ContactView::selectNode(qint64 key) {
  const QModelIndex i = treeModel_->indexOfKey(key);
  if (!i.isValid()) return false;
  // Opens every closed ancestor so the node can be shown and scrolled to.
  for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
    if (!groupTree_->isExpanded(p)) groupTree_->expand(p);
  groupTree_->setCurrentIndex(i);
  groupTree_->scrollTo(i);
  return true;
}

QList<qint64> ContactView::selectedListKeys() const {
  QList<int> rows;
  // selectedIndexes gives one index per cell, so rows are deduplicated and sorted into list order.
  // Keys of 0 or less are dropped. Example: rows 3 and 1 selected across five columns give ten
  // indexes, rows [1, 3], and two keys. The selection is read from the details view in every
  // style.
  for (const QModelIndex& i : details_->selectionModel()->selectedIndexes())
    if (!rows.contains(i.row())) rows << i.row();
  std::sort(rows.begin(), rows.end());
  QList<qint64> keys;
  for (int r : rows)
    if (const qint64 k = listModel_->keyAt(r); k > 0) keys << k;
  return keys;
}

void ContactView::onGroupCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (focusFill_ == groupTree_) focusFill_ = nullptr;
  // With auto-expand, nodes on the previous path that are not on the new one are collapsed.
  // Example: moving from A/B to A/C collapses B and leaves A open.
  if (autoExpand_ && current.isValid()) {
    // Only the path to the selected node stays open.
    QSet<qint64> path;
    for (QModelIndex p = current; p.isValid(); p = p.parent()) path.insert(treeModel_->keyOf(p));
    for (QModelIndex p = previous; p.isValid(); p = p.parent())
      if (!path.contains(treeModel_->keyOf(p))) groupTree_->collapse(p);
    groupTree_->expand(current);
  }
  updateActions();
  // Skipped while reload restores the selection; reload fills the list itself.
  if (!filling_) fillFromGroupTree();
}

void ContactView::fillFromGroupTree() {
  const QModelIndex current = groupTree_->currentIndex();
  // A contact node leaves the list as it is.
  if (current.isValid() && treeModel_->isGroupIndex(current)) fillGroup(treeModel_->keyOf(current));
}

void ContactView::fillFromQuickTree() {
  // Skipped during reloadLabels or reload so that rebuilding does not fill the list.
  if (filling_) return;
  const QModelIndex current = quickTree_->currentIndex();
  if (current.isValid()) showQuickList(QuickList(current.data(kQuickRole).toInt()));
}

void ContactView::fillFromLabelTree() {
  if (filling_) return;
  const QModelIndex current = labelTree_->currentIndex();
  // The root "标签" lists nothing.
  if (current.isValid() && !current.data(kLabelRootRole).toBool()) showLabel(current.data().toString());
}

void ContactView::fillGroup(qint64 key) {
  contacts::ContactService* svc = currentService();
  if (!svc) return;
  // Group members are always shown sorted by column 0 ascending, and the sort state and header
  // indicator are reset to match.
  QList<ContactListRow> rows = svc->groupMembers(key);
  contacts::SortContactRows(rows, 0, true);
  listModel_->setRows(std::move(rows), true);
  listMode_ = ListMode::Group;
  shownGroup_ = key;
  // Cleared so that a later reload refills this group rather than an older query.
  lastQuery_ = {};
  sortColumn_ = 0;
  sortAscending_ = true;
  details_->header()->setSortIndicator(0, Qt::AscendingOrder);
  updateActions();
}

void ContactView::fillQuery(QList<ContactListRow> rows) {
  // fillQuery leaves lastQuery_ alone; each caller sets it after filling.
  listModel_->setRows(std::move(rows), false);
  listMode_ = ListMode::Query;
  shownGroup_ = -1;
  sortColumn_ = 0;
  sortAscending_ = true;
  // The rows come in the query's order, not by a column.
  details_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  updateActions();
}

void ContactView::showQuickList(QuickList list) {
  contacts::ContactService* svc = currentService();
  if (!svc) return;
  auto rows = svc->quickList(list, quickSettings());
  if (!rows) {
    qWarning("contact view: %s", qPrintable(rows.error()));
    return;
  }
  // The list's position in kQuickLists. Its caption takes the real row count, which may be newer
  // than the last recount.
  const int row = int(std::find(std::begin(kQuickLists), std::end(kQuickLists), list) - std::begin(kQuickLists));
  refreshQuickCaption(row, int(rows->size()));
  fillQuery(std::move(rows).value());
  lastQuery_ = [this, list] { showQuickList(list); };
}

void ContactView::showLabel(const QString& label) {
  contacts::ContactService* svc = currentService();
  // A blank label lists nothing and leaves the list as it was.
  if (!svc || label.trimmed().isEmpty()) return;
  auto rows = svc->labelMembers(label);
  if (!rows) {
    qWarning("contact view: %s", qPrintable(rows.error()));
    return;
  }
  fillQuery(std::move(rows).value());
  lastQuery_ = [this, label] { showLabel(label); };
}

void ContactView::searchPinyin(const QString& pattern) {
  const QString trimmed = pattern.trimmed();
  contacts::ContactService* svc = currentService();
  if (!svc || trimmed.isEmpty()) return;
  auto rows = svc->pinyinSearch(trimmed);
  if (!rows) {
    qWarning("contact view: %s", qPrintable(rows.error()));
    return;
  }
  fillQuery(std::move(rows).value());
  // The trimmed pattern is what a reload repeats.
  lastQuery_ = [this, trimmed] { searchPinyin(trimmed); };
}

void ContactView::showLetter(QChar letter) {
  // The null letter comes from the "全部" button. It shows the All quick list, which stores its own
  // lastQuery_.
  if (letter.isNull()) {
    showQuickList(QuickList::All);
    return;
  }
  contacts::ContactService* svc = currentService();
  if (!svc) return;
  // letterList gives rows directly, with no error to check.
  fillQuery(svc->letterList(letter));
  lastQuery_ = [this, letter] { showLetter(letter); };
}

void ContactView::refillAfterChange() {
  if (!service_) return;
  // Only group lists are refilled; query lists keep their rows. If the shown group has gone, the
  // list is emptied as an empty query.
  if (listMode_ == ListMode::Group) {
    if (service_->tree().contains(shownGroup_))
      fillGroup(shownGroup_);
    else
      fillQuery({});
  }
}

// ---------------------------------------------------------------------------------------------
// View styles and sorting

void ContactView::setViewStyle(ViewStyle style) {
  style_ = style;
  // Indexed by int(style), so this order must follow the ViewStyle enumerators.
  const Action ids[] = {Action::LargeIcons, Action::SmallIcons, Action::ListStyle, Action::Details};
  action(ids[int(style)])->setChecked(true);
  ShowListStyle(listStack_, details_, icons_, style == ViewStyle::Details, [this] { configureIconView(); });
}

void ContactView::headerClicked(int column) {
  if (column < 0 || column >= ContactListModel::ColumnCount) return;
  // Every header click flips the direction, even on a new column. Example: right after fillGroup
  // (ascending), the first click on any column sorts it descending.
  sortAscending_ = !sortAscending_;
  sortColumn_ = column;
  listModel_->sortRows(column, sortAscending_);
  details_->header()->setSortIndicator(column, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ContactView::sortList(int column) {
  if (column < 0 || column >= ContactListModel::ColumnCount) return;
  // Unlike a header click, a choice from the sort menu always sorts ascending.
  sortAscending_ = true;
  sortColumn_ = column;
  listModel_->sortRows(column, true);
  details_->header()->setSortIndicator(column, Qt::AscendingOrder);
}

// ---------------------------------------------------------------------------------------------
// Menus

void ContactView::updateActions() {
  // A selected key of -1, or the root, finds no node, which disables node-only actions.
  const ContactEntry* node = service_ ? service_->tree().node(selectedNodeKey()) : nullptr;
  const bool haveService = service_ != nullptr;
  const bool onContact = node && !node->isGroup();
  for (Action a : {Action::NewContact, Action::NewGroup, Action::Delete, Action::TreeNewContact, Action::TreeNewGroup,
                   Action::ListNewContact, Action::ListNewGroup})
    action(a)->setEnabled(haveService);
  action(Action::TreeMail)->setEnabled(onContact && !node->email.trimmed().isEmpty());
  action(Action::TreeExportCard)->setEnabled(onContact);
  action(Action::TreeDelete)->setEnabled(node != nullptr);  // the root has no node
  action(Action::TreeRename)->setEnabled(node != nullptr);
  action(Action::AutoExpand)->setChecked(autoExpand_);

  const QList<qint64> keys = selectedListKeys();
  // Mail, open and rename need exactly one selected row.
  const ContactListRow* one =
      keys.size() == 1 ? listModel_->rowAt(listModel_->rowOfKey(keys.first())) : nullptr;
  action(Action::ListMail)->setEnabled(one && !one->entry.isGroup() && !one->entry.email.trimmed().isEmpty());
  action(Action::ListOpen)->setEnabled(one != nullptr);
  action(Action::ListRename)->setEnabled(one != nullptr);
  action(Action::ListDelete)->setEnabled(!keys.isEmpty());
  sortMenu_->setEnabled(listModel_->rowCount() > 0);
}

void ContactView::showTreeMenu(const QPoint& pos) {
  const QModelIndex at = groupTree_->indexAt(pos);
  // A right-click on a node selects it first so the menu acts on it; on empty space the selection
  // stays.
  if (at.isValid()) groupTree_->setCurrentIndex(at);
  updateActions();
  treeMenu_->exec(groupTree_->viewport()->mapToGlobal(pos));
}

void ContactView::showListMenu(const QPoint& pos) {
  QAbstractItemView* view = currentListView();
  const QModelIndex at = view->indexAt(pos);
  QItemSelectionModel* selection = details_->selectionModel();
  // A right-click on an unselected row replaces the selection; on a selected row a multiple
  // selection is kept.
  if (at.isValid() && !selection->isSelected(listModel_->index(at.row(), 0)))
    selection->setCurrentIndex(listModel_->index(at.row(), 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  updateActions();
  listMenu_->exec(view->viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------------------------------------
// Commands

void ContactView::openEditor(qint64 key, qint64 group) {
  // Needs both an opener and a loaded service.
  if (!opener_ || !currentService()) return;
  const std::optional<qint64> saved = opener_(key, group);
  // Only a real saved key refreshes the view; a cancelled edit changes nothing.
  if (saved && *saved > 0) contactSaved(*saved);
}

void ContactView::newContact() { openEditor(0, selectedGroupKey()); }

void ContactView::newGroup() {
  contacts::ContactService* svc = currentService();
  if (!svc) return;
  const qint64 selected = selectedNodeKey();
  treeModel_->beginStructureChange();
  // With nothing selected, nullopt is passed; otherwise the service places the group relative to
  // the selected node.
  auto made = svc->newGroup(selected < 0 ? std::nullopt : std::optional<qint64>(selected));
  treeModel_->endStructureChange();
  if (!made) {
    reportFailure(made.error());
    return;
  }
  selectNode(*made);
  groupTree_->setFocus();
  // Starts editing the new group's name in place. The edit comes back through hooks.rename into
  // renameNode.
  groupTree_->edit(treeModel_->indexOfKey(*made));
}

void ContactView::onTreeDoubleClicked(const QModelIndex& index) {
  const ContactEntry* e = treeModel_->entryOf(index);
  if (e && !e->isGroup()) openEditor(e->key, 0);
}

void ContactView::onListDoubleClicked(const QModelIndex& index) {
  const ContactListRow* row = listModel_->rowAt(index.row());
  if (!row) return;
  if (!row->entry.isGroup()) {
    openEditor(row->entry.key, 0);
    return;
  }
  // If the group is already current in the tree, selecting it would change nothing, so the list is
  // filled directly. Otherwise the selection change fills it.
  if (selectedNodeKey() == row->entry.key)
    fillGroup(row->entry.key);
  else
    selectNode(row->entry.key);
}

void ContactView::openListRow() {
  const QList<qint64> keys = selectedListKeys();
  if (keys.size() != 1) return;
  const ContactListRow* row = listModel_->rowAt(listModel_->rowOfKey(keys.first()));
  if (!row || row->entry.isGroup()) return;
  // The modeless opener is used when one is set; otherwise the modal editor runs.
  if (modeless_)
    modeless_(row->entry.key);
  else
    openEditor(row->entry.key, 0);
}

void ContactView::deleteSelected() {
  // A list selection takes precedence over the tree's node.
  if (!selectedListKeys().isEmpty())
    deleteListRows();
  else
    deleteTreeNode();
}

void ContactView::deleteTreeNode() {
  contacts::ContactService* svc = currentService();
  const qint64 key = selectedNodeKey();
  const ContactEntry* node = svc && key > 0 ? svc->tree().node(key) : nullptr;
  if (!node) return;
  if (!MessageGateway::askYesNo(this, contacts::DeleteNodeQuestion(node->name))) return;
  // Read before deleting: the node's parent becomes the selection if the deleted node was current.
  const qint64 parent = svc->tree().parentOf(key);
  treeModel_->beginStructureChange();
  auto removed = svc->deleteNodes({key});
  treeModel_->endStructureChange();
  if (!removed) {
    reportFailure(removed.error());
    return;
  }
  removeDeleted(*removed, parent);
}

void ContactView::deleteListRows() {
  contacts::ContactService* svc = currentService();
  const QList<qint64> keys = selectedListKeys();
  if (!svc || keys.isEmpty()) return;
  if (!MessageGateway::askYesNo(this, S(contacts::kDeleteSelectedQuestion))) return;
  // After a delete the shown group is selected in group mode, and the top level in query mode.
  qint64 fallback = listMode_ == ListMode::Group ? shownGroup_ : 0;
  treeModel_->beginStructureChange();
  auto removed = svc->deleteNodes(keys);
  treeModel_->endStructureChange();
  if (!removed) {
    reportFailure(removed.error());
    return;
  }
  removeDeleted(*removed, fallback);
}

void ContactView::removeDeleted(const QList<qint64>& removed, qint64 selectAfter) {
  const contacts::ContactTree& tree = service_->tree();
  if (!groupTree_->currentIndex().isValid()) {
    // The selected node went with the deletion: the nearest group that is left takes its place.
    while (selectAfter > 0 && !tree.contains(selectAfter)) selectAfter = 0;
    selectNode(selectAfter);  // fills the list from that group
  }
  // Group lists are read again; query lists just drop the removed keys.
  if (listMode_ == ListMode::Group)
    refillAfterChange();
  else
    listModel_->removeKeys(removed);
  recountQuickLists();
  updateActions();
  emit scheduleChanged();
}

void ContactView::renameTreeNode() {
  const QModelIndex current = groupTree_->currentIndex();
  // The root and an empty selection (key 0 or -1) cannot be renamed.
  if (treeModel_->keyOf(current) <= 0) return;
  groupTree_->setFocus();
  groupTree_->edit(current);
}

void ContactView::renameListRow() {
  const QList<qint64> keys = selectedListKeys();
  if (keys.size() != 1) return;
  QAbstractItemView* view = currentListView();
  // The name column is edited in whichever list view is current.
  const QModelIndex i = listModel_->index(listModel_->rowOfKey(keys.first()), ContactListModel::NameColumn);
  view->setFocus();
  view->setCurrentIndex(i);
  view->edit(i);
}

bool ContactView::renameNode(qint64 key, const QString& name) {
  contacts::ContactService* svc = currentService();
  if (!svc || key <= 0) return false;
  const ContactEntry* node = svc->tree().node(key);
  if (!node) return false;
  // An unchanged name counts as success with no write.
  if (node->name == name.trimmed()) return true;
  if (name.trimmed().isEmpty()) {
    MessageGateway::warn(this, S(contacts::kNeedNameMessage));
    return false;
  }
  if (Status st = svc->rename(key, name); !st) {
    // A name too long for its column is the user's to mend; anything else is a storage failure.
    if (st.error().contains(QStringLiteral("太长"))) {
      MessageGateway::warn(this, st.error());
    } else {
      reportFailure(st.error());
    }
    return false;
  }
  treeModel_->nodeChanged(key);
  // The list row, if shown, takes the new name from the tree.
  updateListName(key);
  emit scheduleChanged();
  return true;
}

void ContactView::updateListName(qint64 key) {
  const ContactListRow* row = listModel_->rowAt(listModel_->rowOfKey(key));
  const ContactEntry* node = service_ ? service_->tree().node(key) : nullptr;
  if (!row || !node) return;
  // A copy of the listed entry with only the name replaced, so the other listed fields stay as
  // they were.
  ContactEntry entry = row->entry;
  entry.name = node->name;
  listModel_->updateEntry(entry);
}

void ContactView::mailContact(const ContactEntry* entry) {
  // Groups, contacts without an address and a view without an address opener do nothing.
  if (!entry || entry->isGroup() || entry->email.trimmed().isEmpty() || !addressOpener_) return;
  addressOpener_(contacts::GreetingMailLink(entry->email, entry->name));
}

void ContactView::mailTreeNode() {
  mailContact(service_ ? service_->tree().node(selectedNodeKey()) : nullptr);
}

void ContactView::mailListRow() {
  const QList<qint64> keys = selectedListKeys();
  if (keys.size() != 1) return;
  const ContactListRow* row = listModel_->rowAt(listModel_->rowOfKey(keys.first()));
  mailContact(row ? &row->entry : nullptr);
}

void ContactView::exportCard() {
  contacts::ContactService* svc = currentService();
  const ContactEntry* node = svc ? svc->tree().node(selectedNodeKey()) : nullptr;
  if (!node || node->isGroup()) return;
  const qint64 key = node->key;
  const QString name = node->name;
  QString chosen;
  // saveFileDialog_ replaces the file dialog when set. Otherwise the suggested name comes from
  // CardFileName with no names marked as taken.
  if (saveFileDialog_) {
    chosen = saveFileDialog_(name);
  } else {
    QSet<QString> none;
    chosen = QFileDialog::getSaveFileName(this, QStringLiteral("导出名片"), contacts::CardFileName(name, none),
                                          QStringLiteral("vCard(*.vcf)"));
  }
  if (chosen.isEmpty()) return;
  const contacts::ExportResult result =
      contacts::WriteContactCard(svc->database(), contacts::CardExportPath(chosen, name), key);
  if (!result.ok()) MessageGateway::warn(this, result.error);
}

void ContactView::setAutoExpand(bool on) {
  autoExpand_ = on;
  action(Action::AutoExpand)->setChecked(on);
  if (Settings* settings = settings_ ? settings_() : nullptr) {
    settings->set(cfg::TreeAutoExpand, on);
    // The choice persists at once. A failed save is only logged; the setting stays in memory.
    if (Status st = settings->save(); !st) qWarning("contact view: config.ini: %s", qPrintable(st.error()));
  }
}

void ContactView::reportFailure(const QString& error) {
  qWarning("contact view: %s", qPrintable(error));
  // The user sees only the generic failure message; the detail goes to the log.
  MessageGateway::warn(this, failedMessage());
}

// ---------------------------------------------------------------------------------------------
// Dragging and dropping

ContactDrag ContactView::dragFromTree(const QList<qint64>& keys) const {
  ContactDrag drag;
  drag.source = ContactDrag::Tree;
  drag.keys = keys;
  // owner is this view's address, so canDrop rejects drags that began in another ContactView.
  drag.owner = quint64(quintptr(this));
  return drag;
}

ContactDrag ContactView::dragFromList(const QList<qint64>& keys) const {
  ContactDrag drag;
  drag.source = ContactDrag::List;
  drag.keys = keys;
  drag.groupMode = listMode_ == ListMode::Group;
  // The group shown when the drag began, so canDrop can check the list still shows it.
  drag.shownGroup = drag.groupMode ? shownGroup_ : 0;
  drag.owner = quint64(quintptr(this));
  return drag;
}

bool ContactView::canDrop(const ContactDrag& drag, qint64 target, bool onList) const {
  if (!service_ || drag.owner != quint64(quintptr(this)) || drag.keys.isEmpty()) return false;
  const contacts::ContactTree& tree = service_->tree();
  // Target 0 is the root; any other target must be a group.
  if (target != 0) {
    const ContactEntry* t = tree.node(target);
    if (!t || !t->isGroup()) return false;  // never onto a contact
  }
  if (drag.source == ContactDrag::Tree) {
    // A tree drag moves a single node and only onto the tree.
    return !onList && drag.keys.size() == 1 && service_->canDropNode(drag.keys.first(), target);
  }
  if (drag.groupMode) {
    // The list must still show the group the rows came from.
    if (listMode_ != ListMode::Group || drag.shownGroup != shownGroup_ || target == drag.shownGroup) return false;
    // Rows dropped on the list cannot land on a group among themselves.
    if (onList && drag.keys.contains(target)) return false;
    // Every row of a group drag must be movable to the target.
    return std::all_of(drag.keys.begin(), drag.keys.end(),
                       [&](qint64 k) { return service_->canDropNode(k, target); });
  }
  if (onList) return false;  // a query's rows are contacts
  // A query drag needs only one row that can move and is not already under the target. Example:
  // three rows dropped on group 5, two of them already in 5, are accepted if the third can move.
  return std::any_of(drag.keys.begin(), drag.keys.end(), [&](qint64 k) {
    return service_->canDropNode(k, target) && tree.parentOf(k) != target;
  });
}

bool ContactView::drop(const ContactDrag& drag, qint64 target, bool onList) {
  contacts::ContactService* svc = currentService();
  // Checked again because the view may have changed between the end of the drag and this deferred
  // call.
  if (!svc || !canDrop(drag, target, onList)) return false;
  if (drag.source == ContactDrag::Tree) {
    MessageRequest ask;
    ask.owner = this;
    ask.text = S(contacts::kConfirmMoveQuestion);
    ask.caption = S(contacts::kConfirmMoveCaption);
    ask.icon = MsgIcon::Question;
    ask.buttons = QMessageBox::Yes | QMessageBox::No;
    // Only a move within the tree asks for confirmation.
    if (MessageGateway::show(ask) != QMessageBox::Yes) return false;
  }
  treeModel_->beginStructureChange();
  Result<bool> moved = Result<bool>::ok(false);
  if (drag.source == ContactDrag::Tree)
    moved = svc->dropNode(drag.keys.first(), target);
  else if (drag.groupMode)
    moved = svc->dropGroupRows(drag.shownGroup, drag.keys, target);
  else
    moved = svc->dropRows(drag.keys, target);
  treeModel_->endStructureChange();
  if (!moved) {
    reportFailure(moved.error());
    return false;
  }
  // A successful result of false means the service moved nothing, so nothing is refilled.
  if (!*moved) return false;
  // The dragged rows leave the group shown; a query's rows stay where they are.
  refillAfterChange();
  updateActions();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Events

void ContactView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  db::Database* db = provider_ ? provider_() : nullptr;
  // Showing the view on a new database reloads everything; otherwise only the labels refresh.
  if (db && (!service_ || &service_->database() != db))
    reload();
  else
    reloadLabels();
}

bool ContactView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn &&
      (watched == quickTree_ || watched == groupTree_ || watched == labelTree_)) {
    // Entering a tree lists its selection again; a click that also changes the selection fills
    // once, through the change.
    auto* tree = static_cast<QTreeView*>(watched);
    // The tree is noted here. A selection change that follows clears it, so the deferred call
    // fills only when focus alone arrived.
    focusFill_ = tree;
    QTimer::singleShot(0, this, [this, tree] {
      if (focusFill_ != tree) return;
      focusFill_ = nullptr;
      if (tree == quickTree_)
        fillFromQuickTree();
      else if (tree == labelTree_)
        fillFromLabelTree();
      else
        fillFromGroupTree();
    });
  }
  // The event is never consumed; the trees still get their focus.
  return QWidget::eventFilter(watched, event);
}

}  // namespace velora::ui
