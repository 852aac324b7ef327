/*
 * Builds the task window: a toolbar, two tabbed pages (the task tree and the to-do list), and a
 * summary panel. The panel has read-only fields, an editable summary text and a family tree, and
 * each of the three lists has its own TaskTreeModel. All models read one TaskService, which
 * reload() creates from the database the provider returns; currentService() reloads when that
 * database changes. Commands write through the service, repaint rows with taskChangedEverywhere,
 * rebuild affected pages and emit scheduleChanged. The to-do panel can be lent to another window
 * and comes back on showEvent or showPendingTask.
 */
#include "ui/tasks/taskview.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "labels/labels.h"
#include "storage/database.h"
#include "ui/tasks/taskicons.h"
#include "ui/tasks/taskrowdelegate.h"
#include "ui/tasks/tasktreemodel.h"
#include "ui/widgets/messagegateway.h"

namespace velora::ui {

namespace {

QString allLabels() { return QString::fromUtf16(kAllLabelsCaption); }

// Grouping menu entries in menu order.
constexpr int kGroupModes[] = {tasks::kGroupNone, tasks::kGroupByStart, tasks::kGroupByEnd, tasks::kGroupByProgress,
                               tasks::kGroupByPriority};

// The "优先级" submenu: the entry's position minus one is the priority.
constexpr const char16_t* kPriorityEntries[] = {u"无", u"重要且紧急", u"重要不紧急", u"紧急不重要", u"不紧急不重要"};

const char kHeaderStyle[] =
    "QToolButton { border: 1px solid #aebbd0; border-left: none; padding: 4px 8px; text-align: left;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfcfe, stop:1 #e3e9f2); color: #1d3557; }"
    "QToolButton:first { border-left: 1px solid #aebbd0; }"
    "QToolButton:hover { background: #dde7f5; }"
    "QToolButton::menu-indicator { image: none; width: 0; }";

}  // namespace

TaskView::TaskView(DatabaseProvider database, tasks::TaskService::Clock clock, QWidget* parent)
    : QWidget(parent), provider_(std::move(database)), clock_(std::move(clock)) {
  setObjectName(QStringLiteral("taskView"));
  // The tree starts ungrouped and the to-do list grouped by end date, both with every label, which
  // matches the models' own defaults.
  pages_[TreePage].label = allLabels();
  pages_[TreePage].mode = tasks::kGroupNone;
  pages_[PendingPage].label = allLabels();
  pages_[PendingPage].mode = tasks::kGroupByEnd;
  pages_[TreePage].model = new TaskTreeModel(TaskTreeModel::Kind::TaskTree, this);
  pages_[PendingPage].model = new TaskTreeModel(TaskTreeModel::Kind::PendingList, this);
  familyModel_ = new TaskTreeModel(TaskTreeModel::Kind::FamilyTree, this);

  // The toolbar is built first because it creates every action, including those only the pop-up
  // menu below adds.
  buildToolBar();

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("taskPages"));
  tabs_->addTab(buildTreePage(), QStringLiteral("任务树"));
  // The to-do panel sits in a wrapper page with its own layout, so takeTaskListPanel can lift it
  // out and returnTaskListPanel can put it back.
  pendingPage_ = new QWidget(tabs_);
  pendingPageLayout_ = new QVBoxLayout(pendingPage_);
  pendingPageLayout_->setContentsMargins(0, 0, 0, 0);
  pendingPanel_ = buildPendingPanel();
  pendingPageLayout_->addWidget(pendingPanel_);
  tabs_->addTab(pendingPage_, QStringLiteral("待办事项"));

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("taskSplitter"));
  splitter->setChildrenCollapsible(false);
  splitter->addWidget(tabs_);
  splitter->addWidget(buildSummaryPanel());
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar_);
  layout->addWidget(splitter, 1);

  // The pop-up menu of both lists.
  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("taskPopup"));
  popup_->addAction(action(Action::Expand));
  popup_->addAction(action(Action::Collapse));
  popup_->addSeparator();
  popup_->addAction(action(Action::Edit));
  popup_->addAction(action(Action::NewTask));
  popup_->addAction(action(Action::NewSubTask));
  popup_->addAction(action(Action::Delete));
  popup_->addSeparator();
  popup_->addAction(action(Action::Completed));
  priorityMenu_ = popup_->addMenu(QStringLiteral("优先级"));
  priorityMenu_->setObjectName(QStringLiteral("priorityMenu"));
  for (int i = 0; i < int(std::size(kPriorityEntries)); ++i) {
    QAction* a = priorityMenu_->addAction(QString::fromUtf16(kPriorityEntries[i]));
    // Entry i sets priority i - 1, so the first entry gives -1 and the last gives 3.
    connect(a, &QAction::triggered, this, [this, i] { setPriority(i - 1); });
  }

  connect(tabs_, &QTabWidget::currentChanged, this, [this](int page) {
    // Other tab indexes carry no task list.
    if (page != TreePage && page != PendingPage) return;
    const qint64 id = pages_[page].model->taskId(pages_[page].view->currentIndex());
    showSummaryFor(id);
    // The other page's task is out of sight: its family must not stay beside an empty summary.
    if (summaryId_ == 0) familyModel_->clear();
  });
  for (TaskTreeModel* m : {pages_[0].model, pages_[1].model}) {
    connect(m, &TaskTreeModel::taskToggled, this, &TaskView::onTaskToggled);
    connect(m, &TaskTreeModel::changeFailed, this, &TaskView::reportFailure);
  }
  // Only the tree page accepts drops, so only its model asks for confirmation.
  pages_[TreePage].model->setMoveConfirmation([this](qint64, qint64) {
    return MessageGateway::askYesNo(this, QString::fromUtf16(tasks::kConfirmMoveQuestion));
  });
  connect(pages_[TreePage].model, &TaskTreeModel::taskMoved, this, [this](qint64 id) {
    // The model rebuilt itself; put back what the user had open and select the task.
    const qint64 parent = service_ ? service_->tree().parentOf(id) : 0;
    // The new parent is unfolded so the moved task stays in sight.
    collapsed_.remove(parent);
    restoreExpansion();
    selectTask(TreePage, id);
    refreshFamily();
  });
  updateHeaders(TreePage);
  updateHeaders(PendingPage);
  updateTreeControls();
}

TaskView::~TaskView() {
  // The models read the service until they are gone.
  for (TaskTreeModel* m : {pages_[0].model, pages_[1].model, familyModel_}) m->setService(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Building the window

void TaskView::buildToolBar() {
  toolBar_ = new QToolBar(QStringLiteral("任务"), this);
  toolBar_->setObjectName(QStringLiteral("taskToolBar"));
  toolBar_->setIconSize(QSize(20, 20));
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolBar_->setMovable(false);
  // Each action is stored in actions_ under its Action value, which action() and the pop-up menu
  // read; its object name carries the same number.
  auto make = [this](Action id, const QString& text, TaskTool icon, auto slot) {
    auto* a = new QAction(TaskToolIcon(icon), text, this);
    a->setObjectName(QStringLiteral("taskAction%1").arg(int(id)));
    connect(a, &QAction::triggered, this, slot);
    actions_[int(id)] = a;
    return a;
  };
  toolBar_->addAction(make(Action::NewTask, QStringLiteral("新建任务"), TaskTool::NewTask, [this] { newTask(); }));
  toolBar_->addAction(
      make(Action::NewSubTask, QStringLiteral("新建子任务"), TaskTool::NewSubTask, [this] { newSubTask(); }));
  toolBar_->addAction(make(Action::Save, QStringLiteral("保存"), TaskTool::Save, [this] { saveSummary(); }));
  toolBar_->addAction(make(Action::Delete, QStringLiteral("删除"), TaskTool::Delete, [this] { deleteSelected(); }));
  toolBar_->addSeparator();
  toolBar_->addAction(
      make(Action::Search, QStringLiteral("超级搜索"), TaskTool::Search, [this] { emit searchRequested(); }));
  toolBar_->addAction(
      make(Action::News, QStringLiteral("在线资讯"), TaskTool::News, [this] { emit webPageRequested(0); }));
  toolBar_->addAction(
      make(Action::Downloads, QStringLiteral("资料下载"), TaskTool::Downloads, [this] { emit webPageRequested(1); }));
  toolBar_->addAction(
      make(Action::Media, QStringLiteral("视听下载"), TaskTool::Media, [this] { emit webPageRequested(2); }));
  toolBar_->addSeparator();
  toolBar_->addAction(
      make(Action::Safe, QStringLiteral("密码箱"), TaskTool::Safe, [this] { emit passwordSafeRequested(); }));
  toolBar_->addAction(make(Action::Shutdown, QStringLiteral("定时关机"), TaskTool::Shutdown,
                           [this] { emit timedShutdownRequested(); }));
  toolBar_->addAction(
      make(Action::Privacy, QStringLiteral("保密窗口"), TaskTool::Privacy, [this] { emit privacyLockRequested(); }));
  // These open windows of other parts of the program: the owner enables each one it can supply.
  for (Action a : {Action::Search, Action::News, Action::Downloads, Action::Media, Action::Safe, Action::Shutdown,
                   Action::Privacy})
    actions_[int(a)]->setEnabled(false);

  // Actions for the pop-up menu only, without icons and not on the toolbar.
  auto plain = [this](Action id, const QString& text, auto slot) {
    auto* a = new QAction(text, this);
    a->setObjectName(QStringLiteral("taskAction%1").arg(int(id)));
    connect(a, &QAction::triggered, this, slot);
    actions_[int(id)] = a;
  };
  plain(Action::Expand, QStringLiteral("展开子任务"), [this] {
    // Expand and collapse act on the list the pop-up was opened on; popupView_ is null outside the
    // pop-up.
    if (popupView_ && popupView_->currentIndex().isValid()) popupView_->expandRecursively(popupView_->currentIndex());
  });
  plain(Action::Collapse, QStringLiteral("隐藏子任务"), [this] {
    if (popupView_ && popupView_->currentIndex().isValid()) popupView_->collapse(popupView_->currentIndex());
  });
  plain(Action::Edit, QStringLiteral("编辑"), [this] { editSelected(); });
  plain(Action::Completed, QStringLiteral("已完成"), [this] { markCompleted(); });
}

QTreeView* TaskView::makeTreeView(TaskTreeModel* model) {
  auto* view = new QTreeView(this);
  view->setModel(model);
  view->setHeaderHidden(true);
  view->setUniformRowHeights(true);
  view->setItemDelegate(new TaskRowDelegate(view));
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  // A double-click opens the editor rather than folding the row.
  view->setExpandsOnDoubleClick(false);
  // The selected row: blue, with window-coloured text, also while the list has no focus.
  QPalette pal = view->palette();
  const QColor blue(0x2a, 0x62, 0xc9);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::Highlight, blue);
    pal.setColor(group, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::Window));
  }
  view->setPalette(pal);
  // All three lists share these handlers; each lambda passes its view along, so the handler can
  // tell which list raised the signal.
  connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this, view](const QModelIndex& current) { onCurrentChanged(view, current); });
  connect(view, &QTreeView::doubleClicked, this, [this, view](const QModelIndex& i) { onDoubleClicked(view, i); });
  connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& p) { showPopup(view, p); });
  return view;
}

QWidget* TaskView::buildHeader(int page) {
  auto* header = new QWidget(this);
  header->setObjectName(page == TreePage ? QStringLiteral("treeHeader") : QStringLiteral("pendingHeader"));
  header->setStyleSheet(QString::fromLatin1(kHeaderStyle));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The buttons and menus are kept in the page's state, where updateHeaders and rebuildLabelMenu
  // reach them.
  PageState& st = pages_[page];
  st.labelButton = new QToolButton(header);
  st.groupButton = new QToolButton(header);
  st.labelMenu = new QMenu(st.labelButton);
  st.groupMenu = new QMenu(st.groupButton);
  st.labelButton->setObjectName(QStringLiteral("labelHeader"));
  st.groupButton->setObjectName(QStringLiteral("groupHeader"));
  for (QToolButton* b : {st.labelButton, st.groupButton}) {
    b->setPopupMode(QToolButton::InstantPopup);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(b, 1);
  }
  st.labelButton->setMenu(st.labelMenu);
  st.groupButton->setMenu(st.groupMenu);
  // The grouping menu is fixed; rebuildLabelMenu fills the label menu later from the database.
  fillGroupMenu(page);
  return header;
}

void TaskView::fillGroupMenu(int page) {
  QMenu* menu = pages_[page].groupMenu;
  menu->clear();
  for (int mode : kGroupModes) {
    QAction* a = menu->addAction(tasks::GroupModeCaption(mode));
    connect(a, &QAction::triggered, this, [this, page, mode] { setGroupMode(page, mode); });
  }
}

QWidget* TaskView::buildTreePage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(3);
  layout->addWidget(buildHeader(TreePage));

  auto* controls = new QHBoxLayout;
  controls->setSpacing(2);
  showCompletedBox_ = new QCheckBox(QStringLiteral("显示已完成的任务"), page);
  showCompletedBox_->setObjectName(QStringLiteral("showCompleted"));
  connect(showCompletedBox_, &QCheckBox::toggled, this, [this](bool on) { setShowCompleted(on); });
  controls->addWidget(showCompletedBox_);
  controls->addStretch(1);
  const struct {
    Move move;
    const char16_t* hint;
    QStyle::StandardPixmap icon;
  } buttons[] = {{Move::Left, u"左移动", QStyle::SP_ArrowLeft},
                 {Move::Right, u"右移动", QStyle::SP_ArrowRight},
                 {Move::Up, u"上移动", QStyle::SP_ArrowUp},
                 {Move::Down, u"下移动", QStyle::SP_ArrowDown}};
  for (const auto& b : buttons) {
    auto* button = new QToolButton(page);
    button->setIcon(style()->standardIcon(b.icon));
    button->setToolTip(QString::fromUtf16(b.hint));
    button->setObjectName(QStringLiteral("move%1").arg(int(b.move)));
    button->setAutoRaise(true);
    // The object name carries the Move value, and moveButtons_ is indexed by it.
    connect(button, &QToolButton::clicked, this, [this, move = b.move] { moveSelected(move); });
    moveButtons_[int(b.move)] = button;
    controls->addWidget(button);
  }
  layout->addLayout(controls);

  QTreeView* view = makeTreeView(pages_[TreePage].model);
  view->setObjectName(QStringLiteral("taskTreeView"));
  // Whether drops are accepted is switched by updateTreeControls, and the model checks each drop
  // again.
  view->setDragDropMode(QAbstractItemView::InternalMove);
  view->setDefaultDropAction(Qt::MoveAction);
  view->setDropIndicatorShown(true);
  // Remember what the user folds, so rebuilding the tree does not unfold it again.
  connect(view, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
    // restoring_ is set while restoreExpansion folds rows itself, so only the user's own folding
    // changes collapsed_.
    if (!restoring_) collapsed_.insert(pages_[TreePage].model->taskId(i));
  });
  connect(view, &QTreeView::expanded, this, [this](const QModelIndex& i) {
    if (!restoring_) collapsed_.remove(pages_[TreePage].model->taskId(i));
  });
  pages_[TreePage].view = view;
  layout->addWidget(view, 1);
  return page;
}

QWidget* TaskView::buildPendingPanel() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("taskListPanel"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(3);
  layout->addWidget(buildHeader(PendingPage));
  QTreeView* view = makeTreeView(pages_[PendingPage].model);
  view->setObjectName(QStringLiteral("pendingListView"));
  // The to-do list is never reordered by dragging.
  view->setDragDropMode(QAbstractItemView::NoDragDrop);
  pages_[PendingPage].view = view;
  layout->addWidget(view, 1);
  return panel;
}

QWidget* TaskView::buildSummaryPanel() {
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("summaryPanel"));
  panel->setFrameShape(QFrame::StyledPanel);
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(6, 4, 6, 6);
  outer->setSpacing(4);
  auto* title = new QLabel(QStringLiteral("任务摘要"), panel);
  title->setObjectName(QStringLiteral("summaryTitle"));
  title->setStyleSheet(
      QStringLiteral("QLabel { font-weight: bold; color: #1d3557; padding: 4px; border-bottom: 1px solid #aebbd0;"
                     " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfcfe, stop:1 #e3e9f2); }"));
  outer->addWidget(title);

  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->setHorizontalSpacing(6);
  form->setVerticalSpacing(4);
  // One caption per Field in Field order; the loop below indexes it up to Field::Count.
  const char16_t* captions[] = {u"主    题", u"目    标", u"标    签", u"开始时间:", u"结束时间:", u"指 派 人:"};
  for (int f = 0; f < int(Field::Count); ++f) {
    auto* edit = new QLineEdit(panel);
    edit->setReadOnly(true);
    edit->setObjectName(QStringLiteral("summaryField%1").arg(f));
    fields_[f] = edit;
    form->addRow(QString::fromUtf16(captions[f]), edit);
  }
  progressBar_ = new QProgressBar(panel);
  progressBar_->setObjectName(QStringLiteral("summaryProgress"));
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setFormat(QStringLiteral("%p%"));
  progressBar_->setTextVisible(true);
  progressBar_->setCursor(Qt::PointingHandCursor);
  // Clicks on the bar set the progress through eventFilter.
  progressBar_->installEventFilter(this);
  form->addRow(QStringLiteral("完 成 率:"), progressBar_);
  summaryEdit_ = new QPlainTextEdit(panel);
  summaryEdit_->setObjectName(QStringLiteral("summaryText"));
  summaryEdit_->setMinimumHeight(60);
  connect(summaryEdit_, &QPlainTextEdit::textChanged, this, [this] {
    // Text set by fillSummary or clearSummary (filling_), or text present while no task is shown,
    // is not a change to save.
    if (!filling_ && summaryId_ != 0) modified_ = true;
  });
  form->addRow(QStringLiteral("任务总结:"), summaryEdit_);
  outer->addLayout(form, 0);

  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  detailsButton_ = new QPushButton(QStringLiteral("详细信息>>"), panel);
  detailsButton_->setObjectName(QStringLiteral("detailsButton"));
  connect(detailsButton_, &QPushButton::clicked, this, [this] {
    // Opens the full editor on the task the summary shows.
    if (summaryId_ != 0) openEditor(summaryId_, 0);
  });
  buttonRow->addWidget(detailsButton_);
  outer->addLayout(buttonRow);

  familyView_ = makeTreeView(familyModel_);
  familyView_->setObjectName(QStringLiteral("familyTreeView"));
  familyView_->setContextMenuPolicy(Qt::NoContextMenu);
  outer->addWidget(familyView_, 1);
  // The panel starts empty and read-only, with the details button disabled.
  clearSummary();
  return panel;
}

void TaskView::updateHeaders(int page) {
  PageState& st = pages_[page];
  st.labelButton->setText(QStringLiteral("标签：") + st.label + QStringLiteral(">>"));
  st.groupButton->setText(QStringLiteral("排序：") + tasks::GroupModeCaption(st.mode) + QStringLiteral(">>"));
}

void TaskView::updateTreeControls() {
  const PageState& st = pages_[TreePage];
  const bool plain = st.mode == tasks::kGroupNone;
  // Moving is offered only for the ungrouped tree with every label, the same rule
  // TaskTreeModel::movesAllowed applies.
  const bool movable = plain && st.label == allLabels();
  for (QToolButton* b : moveButtons_) b->setVisible(movable);
  // Completed tasks can be shown only in the ungrouped tree.
  showCompletedBox_->setVisible(plain);
  // A filtered list without grouping is flat: no room for branch lines.
  st.view->setRootIsDecorated(!plain || movable);
  // An item view receives drops on its viewport, so both the view and the viewport are switched.
  st.view->setDragEnabled(movable);
  st.view->setAcceptDrops(movable);
  st.view->viewport()->setAcceptDrops(movable);
}

// ---------------------------------------------------------------------------------------------
// Loading and rebuilding

tasks::TaskService* TaskView::currentService() {
  // Without a provider or a database there is no service, and every command then does nothing.
  db::Database* db = provider_ ? provider_() : nullptr;
  if (!db) return nullptr;
  // A different connection (another user, a restore) means the tree in memory is stale.
  if (!service_ || &service_->database() != db) reload();
  return service_.get();
}

void TaskView::reload() {
  db::Database* db = provider_ ? provider_() : nullptr;
  // With the same database the existing service is reloaded in place, and the selections, summary
  // and folds carry over.
  const bool sameDatabase = db && service_ && &service_->database() == db;
  // Ids of another database name other tasks: nothing is carried over, not even unsaved summary text.
  const qint64 selected[2] = {sameDatabase ? selectedTaskId(TreePage) : 0,
                              sameDatabase ? selectedTaskId(PendingPage) : 0};
  const qint64 shown = sameDatabase ? summaryId_ : 0;
  if (!sameDatabase) {
    modified_ = false;
    collapsed_.clear();
  }

  std::unique_ptr<tasks::TaskService> fresh;
  if (db) {
    if (sameDatabase)
      fresh = std::move(service_);
    else
      fresh = std::make_unique<tasks::TaskService>(*db, clock_);
    // A failed load is only logged; the service is still installed, and the lists show whatever it
    // holds.
    if (Status st = fresh->load(); !st) qWarning("task view: loading the tasks failed: %s", qPrintable(st.error()));
  }
  // Every model gets the new service before service_ replaces the old one, so no model is left
  // reading a service that is about to be destroyed.
  for (TaskTreeModel* m : {pages_[0].model, pages_[1].model, familyModel_}) m->setService(fresh.get());
  service_ = std::move(fresh);

  // The label menu comes first: it may reset a page's label to all labels, and the rebuilds below
  // then use that label.
  rebuildLabelMenu();
  rebuildTaskTree();
  rebuildPending();
  // These selections were read before the rebuilds reset the models and lost the current indexes.
  for (int page : {TreePage, PendingPage})
    if (selected[page] != 0) selectTask(page, selected[page]);

  // When the shown task is gone or the database changed, the panel follows the current page's
  // selection instead.
  if (!service_ || !service_->tree().contains(shown)) {
    modified_ = false;
    clearSummary();
    familyModel_->clear();
    showSummaryFor(selectedTaskId(currentPage()));
  } else {
    // Unsaved summary text is kept rather than overwritten with the reloaded data.
    if (!modified_) fillSummary(shown);
    refreshFamily();
  }
}

void TaskView::taskSaved(qint64 id) {
  tasks::TaskService* service = currentService();
  if (!service) return;
  // A save through this service already refreshed the node; an editor over a service of its own
  // did not. Either way one row is read, not the whole tree.
  if (Status st = service->refreshTask(id); !st) {
    // A failed single-row refresh falls back to a full reload.
    reload();
    selectTask(TreePage, id);
    emit scheduleChanged();
    return;
  }
  rebuildLabelMenu();
  // The pages reset only when the saved task changed which rows they show.
  PageState& tree = pages_[TreePage];
  // The settings are passed again because rebuildIfChanged reads them from the model when it
  // recomputes the rows.
  tree.model->setView(tree.label, tree.mode, showCompletedBox_->isChecked());
  if (tree.model->rebuildIfChanged()) restoreExpansion();
  PageState& pending = pages_[PendingPage];
  // Read before a possible reset loses the current index.
  const qint64 pendingSelected = selectedTaskId(PendingPage);
  pending.model->setView(pending.label, pending.mode);
  if (pending.model->rebuildIfChanged()) {
    expandGroups(pending.view, pending.model);
    if (pendingSelected != 0) selectTask(PendingPage, pendingSelected);
  }
  taskChangedEverywhere(id);
  // Selecting the saved task also updates the summary through onCurrentChanged when the tree page
  // is current.
  selectTask(TreePage, id);
  // The summary is refilled only when it shows this task and holds no unsaved text.
  if (summaryId_ == id && !modified_) fillSummary(id);
  refreshFamily();
  emit scheduleChanged();
}

void TaskView::rebuildLabelMenu() {
  QStringList names{allLabels()};
  if (db::Database* db = provider_ ? provider_() : nullptr) {
    // A failed read leaves only the all-labels entry.
    if (auto loaded = LoadLabelNames(*db, LabelSet::Tasks)) names << *loaded;
  }
  for (int page : {TreePage, PendingPage}) {
    PageState& st = pages_[page];
    st.labelMenu->clear();
    for (const QString& name : std::as_const(names)) {
      QAction* a = st.labelMenu->addAction(name);
      connect(a, &QAction::triggered, this, [this, page, name] { setLabelFilter(page, name); });
    }
    // A label that no longer exists falls back to all labels. The page is not rebuilt here; reload
    // and taskSaved rebuild it afterwards with the reset label.
    if (!names.contains(st.label)) {
      st.label = allLabels();
      updateHeaders(page);
      if (page == TreePage) updateTreeControls();
    }
  }
}

void TaskView::rebuildTaskTree() {
  PageState& st = pages_[TreePage];
  // Read before rebuild() resets the model and drops the current index.
  const qint64 selected = selectedTaskId(TreePage);
  st.model->setView(st.label, st.mode, showCompletedBox_->isChecked());
  st.model->rebuild();
  restoreExpansion();
  if (selected != 0) selectTask(TreePage, selected);
}

void TaskView::restoreExpansion() {
  QTreeView* view = pages_[TreePage].view;
  TaskTreeModel* model = pages_[TreePage].model;
  restoring_ = true;
  // Folds are remembered only for the plain tree; grouped or filtered rows are opened caption by
  // caption.
  if (model->mode() == tasks::kGroupNone && model->labelFilter() == allLabels()) {
    // The whole tree opens as it did, less what the user folded.
    view->expandAll();
    for (qint64 id : std::as_const(collapsed_)) {
      const QModelIndex i = model->indexOfTask(id);
      if (i.isValid()) view->collapse(i);
    }
  } else {
    expandGroups(view, model);
  }
  restoring_ = false;
}

void TaskView::rebuildPending() {
  // Clearing the flag here also cancels a queued rebuild that this direct call makes unnecessary.
  pendingRebuildQueued_ = false;
  PageState& st = pages_[PendingPage];
  const qint64 selected = selectedTaskId(PendingPage);
  st.model->setView(st.label, st.mode);
  st.model->rebuild();
  // Ungrouped, the to-do list is flat and needs no branch lines.
  st.view->setRootIsDecorated(st.mode != tasks::kGroupNone);
  expandGroups(st.view, st.model);
  if (selected != 0) selectTask(PendingPage, selected);
}

void TaskView::expandGroups(QTreeView* view, TaskTreeModel* model) {
  // Grouped and filtered pages are one level deep: opening the captions opens everything, without
  // the walk over every row that expandAll makes.
  for (int r = 0; r < model->rowCount(); ++r) view->expand(model->index(r, 0));
}

void TaskView::schedulePendingRebuild() {
  // Calls within one pass of the event loop share a single rebuild, which runs once control
  // returns to the loop.
  if (pendingRebuildQueued_) return;
  pendingRebuildQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    if (pendingRebuildQueued_) rebuildPending();
  });
}

void TaskView::refreshFamily() {
  const qint64 id = summaryId_;
  if (id == 0 || !service_ || !service_->tree().contains(id)) {
    familyModel_->clear();
    return;
  }
  familyModel_->setFamilyOf(id);
  familyModel_->rebuild();
  // The family tree holds only one top-level task and its descendants, so opening all of it stays
  // small.
  familyView_->expandAll();
  familyView_->setCurrentIndex(familyModel_->indexOfTask(id));
}

// ---------------------------------------------------------------------------------------------
// Pages, filters, grouping

int TaskView::currentPage() const { return tabs_->currentIndex() == PendingPage ? PendingPage : TreePage; }

void TaskView::setCurrentPage(int page) { tabs_->setCurrentIndex(page == PendingPage ? PendingPage : TreePage); }

QTreeView* TaskView::currentView() const { return pages_[currentPage()].view; }

void TaskView::setLabelFilter(int page, const QString& label) {
  if (page != TreePage && page != PendingPage) return;
  // An empty label means all labels.
  pages_[page].label = label.isEmpty() ? allLabels() : label;
  updateHeaders(page);
  if (page == TreePage) {
    updateTreeControls();
    rebuildTaskTree();
  } else {
    rebuildPending();
  }
}

QString TaskView::labelFilter(int page) const { return pages_[page].label; }

void TaskView::setGroupMode(int page, int mode) {
  // A mode without a caption is unknown and is ignored.
  if ((page != TreePage && page != PendingPage) || tasks::GroupModeCaption(mode).isEmpty()) return;
  pages_[page].mode = mode;
  updateHeaders(page);
  if (page == TreePage) {
    updateTreeControls();
    rebuildTaskTree();
  } else {
    rebuildPending();
  }
}

int TaskView::groupMode(int page) const { return pages_[page].mode; }

void TaskView::setShowCompleted(bool show) {
  if (showCompletedBox_->isChecked() != show) {
    showCompletedBox_->setChecked(show);  // comes back here through toggled
    return;
  }
  rebuildTaskTree();
}

bool TaskView::showCompleted() const { return showCompletedBox_->isChecked(); }

// ---------------------------------------------------------------------------------------------
// Selection

int TaskView::pageOf(const QTreeView* view) const {
  for (int p : {TreePage, PendingPage})
    if (pages_[p].view == view) return p;
  return -1;
}

qint64 TaskView::selectedTaskId(int page) const {
  if (page != TreePage && page != PendingPage) return 0;
  return pages_[page].model->taskId(pages_[page].view->currentIndex());
}

void TaskView::ensureVisible(QTreeView* view, const QModelIndex& index) {
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
    if (!view->isExpanded(p)) view->expand(p);
}

bool TaskView::selectTask(int page, qint64 id) {
  if (page != TreePage && page != PendingPage) return false;
  const QModelIndex i = pages_[page].model->indexOfTask(id);
  // Returns false when the task is not among the page's rows, for example when it is filtered out
  // or completed and hidden.
  if (!i.isValid()) return false;
  QTreeView* view = pages_[page].view;
  // Folded ancestors are unfolded so the row can be shown. On the tree page this also removes them
  // from collapsed_ through the expanded signal.
  ensureVisible(view, i);
  view->setCurrentIndex(i);
  view->scrollTo(i);
  return true;
}

void TaskView::onCurrentChanged(QTreeView* view, const QModelIndex& current) {
  // Neither the family tree's selection nor a page that is not shown changes the summary.
  if (view == familyView_ || view != currentView()) return;
  // While the Success Today view shows the to-do list this panel is out of sight.
  if (borrowed_ && view == pages_[PendingPage].view) return;
  showSummaryFor(pages_[pageOf(view)].model->taskId(current));
}

// ---------------------------------------------------------------------------------------------
// The summary panel

void TaskView::showSummaryFor(qint64 id) {
  // Reselecting the shown task does nothing, while 0 always goes on to clear the panel.
  if (id == summaryId_ && id != 0) return;
  // Unsaved text of a task that still exists is offered for saving before the panel moves on;
  // answering no discards it.
  if (modified_ && summaryId_ != 0 && service_ && service_->tree().contains(summaryId_)) {
    if (MessageGateway::askYesNo(this, QString::fromUtf16(tasks::kSaveModifiedQuestion))) saveSummary();
  }
  modified_ = false;
  if (id == 0) {
    // A group caption (or nothing): the panel keeps the family tree but shows no task.
    clearSummary();
    return;
  }
  fillSummary(id);
}

void TaskView::fillSummary(qint64 id) {
  if (!service_) return;
  auto summary = service_->summary(id);
  // A task the service cannot summarise clears the panel.
  if (!summary) {
    clearSummary();
    return;
  }
  // filling_ keeps the textChanged handler from marking the text set below as a user change.
  filling_ = true;
  summaryId_ = id;
  const QString stamp = QStringLiteral("yyyy-MM-dd HH:mm");
  fields_[int(Field::Subject)]->setText(summary->subject);
  fields_[int(Field::Goal)]->setText(summary->goal);
  fields_[int(Field::Labels)]->setText(summary->labels);
  fields_[int(Field::Start)]->setText(summary->start.isValid() ? summary->start.toString(stamp) : QString());
  fields_[int(Field::End)]->setText(summary->end.isValid() ? summary->end.toString(stamp) : QString());
  fields_[int(Field::Assignees)]->setText(summary->assignees);
  // Long texts are shown from their start rather than from where setText left the cursor.
  for (QLineEdit* f : fields_) f->setCursorPosition(0);
  // Out-of-range progress values are shown clamped to 0..100.
  progressBar_->setValue(std::clamp(summary->progress, 0, 100));
  summaryEdit_->setPlainText(summary->summary);
  summaryEdit_->setReadOnly(false);
  detailsButton_->setEnabled(true);
  filling_ = false;
  modified_ = false;

  // The family tree: only the selection moves when the task is in it already.
  const QModelIndex inFamily = familyModel_->indexOfTask(id);
  if (inFamily.isValid()) {
    familyView_->setCurrentIndex(inFamily);
    familyView_->scrollTo(inFamily);
  } else {
    refreshFamily();
  }
}

void TaskView::clearSummary() {
  filling_ = true;
  summaryId_ = 0;
  for (QLineEdit* f : fields_) f->clear();
  progressBar_->setValue(0);
  summaryEdit_->clear();
  summaryEdit_->setReadOnly(true);
  detailsButton_->setEnabled(false);
  filling_ = false;
  modified_ = false;
}

bool TaskView::saveSummary() {
  // Returns true when nothing needed saving.
  if (!modified_ || summaryId_ == 0) return true;
  tasks::TaskService* service = currentService();
  if (!service) return false;
  const qint64 id = summaryId_;
  // Subject and goal come from read-only fields, so they are written back as loaded; the progress
  // bar and the summary text are the parts the user can change here.
  const Status st = service->saveSummary(id, fields_[int(Field::Subject)]->text(), fields_[int(Field::Goal)]->text(),
                                         progressBar_->value(), summaryEdit_->toPlainText());
  if (!st) {
    reportFailure(st.error());
    return false;
  }
  modified_ = false;
  taskChangedEverywhere(id);
  // A task saved at 100% leaves the to-do list, one below it comes back.
  schedulePendingRebuild();
  return true;
}

bool TaskView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == progressBar_ && event->type() == QEvent::MouseButtonRelease && summaryId_ != 0) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && progressBar_->width() > 0) {
      // The click's share of the bar width becomes the percentage: at x = 50 on a 200-pixel bar,
      // 50 * 100 / 200 = 25. Clicks past either end clamp to 0 or 100.
      const int x = int(mouse->position().x());
      progressBar_->setValue(std::clamp(x * 100 / progressBar_->width(), 0, 100));
      modified_ = true;
      // The release is consumed so the bar handles it no further.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Commands

int TaskView::actingPage() const {
  // The pop-up acts on the list it was opened on (the to-do list may be shown by another view).
  const int page = popupView_ ? pageOf(popupView_) : -1;
  return page >= 0 ? page : currentPage();
}

void TaskView::openEditor(qint64 taskId, qint64 parentId) {
  // currentService() is called first so that service_, which the opener's editor uses, matches the
  // current database.
  if (!opener_ || !currentService()) return;
  const std::optional<qint64> saved = opener_(taskId, parentId);
  // A cancelled editor or a save without an id refreshes nothing.
  if (saved && *saved != 0) taskSaved(*saved);
}

void TaskView::newTask() { openEditor(0, 0); }

void TaskView::newSubTask() {
  const qint64 parent = selectedTaskId(actingPage());
  // A group caption or an empty selection opens nothing.
  if (parent != 0) openEditor(0, parent);
}

void TaskView::editSelected() {
  const qint64 id = selectedTaskId(actingPage());
  if (id != 0) openEditor(id, 0);
}

void TaskView::onDoubleClicked(QTreeView* view, const QModelIndex& index) {
  const qint64 id = static_cast<const TaskTreeModel*>(view->model())->taskId(index);
  if (id == 0) return;
  // While lent out, the to-do list hands the task to its host window instead of opening the
  // editor.
  if (view == pages_[PendingPage].view && borrowed_) {
    emit pendingTaskActivated(id);
    return;
  }
  openEditor(id, 0);
}

void TaskView::showPopup(QTreeView* view, const QPoint& pos) {
  const QModelIndex at = view->indexAt(pos);
  // A right-click on a row makes it current, so the actions act on the row under the cursor; on
  // empty space they act on the row that was already current.
  if (at.isValid()) view->setCurrentIndex(at);
  popupView_ = view;
  const qint64 id = static_cast<const TaskTreeModel*>(view->model())->taskId(view->currentIndex());
  const bool onTask = id != 0;
  action(Action::Edit)->setEnabled(onTask);
  priorityMenu_->setEnabled(onTask);
  action(Action::NewSubTask)->setEnabled(onTask);
  action(Action::Completed)->setEnabled(onTask);
  action(Action::Delete)->setEnabled(onTask);
  const bool hasChildren = view->currentIndex().isValid() && view->model()->hasChildren(view->currentIndex());
  action(Action::Expand)->setEnabled(hasChildren);
  action(Action::Collapse)->setEnabled(hasChildren);
  // exec blocks until the menu closes; a chosen action runs meanwhile, while popupView_ is still
  // set.
  popup_->exec(view->viewport()->mapToGlobal(pos));
  // The toolbar shares these actions.
  for (Action a : {Action::NewSubTask, Action::Delete}) action(a)->setEnabled(true);
  popupView_ = nullptr;
}

bool TaskView::moveSelected(Move move) {
  PageState& st = pages_[TreePage];
  if (!st.model->movesAllowed()) return false;
  const qint64 id = selectedTaskId(TreePage);
  tasks::TaskService* service = currentService();
  if (id == 0 || !service) return false;
  // The service is told whether completed tasks are hidden from the tree.
  const bool hidden = !showCompletedBox_->isChecked();
  // Result<bool> holds either an error or whether anything moved.
  Result<bool> moved = Result<bool>::ok(false);
  switch (move) {
    case Move::Left:
      moved = service->outdent(id);
      break;
    case Move::Right:
      moved = service->indent(id, hidden);
      break;
    case Move::Up:
      moved = service->moveUp(id, hidden);
      break;
    case Move::Down:
      moved = service->moveDown(id, hidden);
      break;
  }
  if (!moved) {
    // After a failure the tree is rebuilt from the service before the warning is shown.
    rebuildTaskTree();
    reportFailure(moved.error());
    return false;
  }
  if (!*moved) return false;
  // The task's parent after the move is unfolded so the task stays in sight.
  collapsed_.remove(service->tree().parentOf(id));
  rebuildTaskTree();
  selectTask(TreePage, id);
  refreshFamily();
  return true;
}

void TaskView::deleteSelected() {
  const int page = actingPage();
  QTreeView* view = pages_[page].view;
  TaskTreeModel* model = pages_[page].model;
  const QModelIndex current = view->currentIndex();
  const qint64 id = model->taskId(current);
  tasks::TaskService* service = currentService();
  if (id == 0 || !service) return;  // group captions cannot be deleted
  const QString caption = current.data(Qt::DisplayRole).toString();
  // The question shows the row's caption.
  if (!MessageGateway::askYesNo(this, tasks::DeleteTaskQuestion(caption))) return;

  // Where the selection goes afterwards: a following sibling, else an earlier one, else the parent.
  QList<qint64> candidates;
  // Example: with the task at row 1 of four siblings, the candidates are rows 2 and 3, then row 0,
  // then the parent and each ancestor up to the top.
  const QModelIndex parent = current.parent();
  for (int r = current.row() + 1; r < model->rowCount(parent); ++r)
    candidates << model->taskId(model->index(r, 0, parent));
  for (int r = current.row() - 1; r >= 0; --r) candidates << model->taskId(model->index(r, 0, parent));
  for (QModelIndex p = parent; p.isValid(); p = p.parent()) candidates << model->taskId(p);

  auto removed = service->deleteTask(id);
  if (!removed) {
    reportFailure(removed.error());
    return;
  }
  // deleteTask returns every removed id. If the summary showed one of them, it is cleared without
  // a save prompt.
  if (removed->contains(summaryId_)) {
    modified_ = false;
    clearSummary();
  }
  for (qint64 gone : *removed) collapsed_.remove(gone);
  // The family tree is refilled when the new selection's summary is shown.
  familyModel_->clear();
  rebuildTaskTree();
  rebuildPending();
  emit scheduleChanged();

  // The current index is cleared first, so nothing stays selected when no candidate is among the
  // rows.
  view->setCurrentIndex({});
  for (qint64 c : std::as_const(candidates)) {
    if (c != 0 && selectTask(page, c)) break;
  }
  // Covers the case where no candidate was found, and also a page that is not current, which
  // onCurrentChanged ignores.
  showSummaryFor(selectedTaskId(page));
}

void TaskView::markCompleted() {
  const qint64 id = selectedTaskId(actingPage());
  tasks::TaskService* service = currentService();
  if (id == 0 || !service) return;
  if (Status st = service->markCompleted(id); !st) {
    reportFailure(st.error());
    return;
  }
  taskChangedEverywhere(id);
  // The bar jumps to 100 unless the panel holds unsaved edits.
  if (id == summaryId_ && !modified_) progressBar_->setValue(100);
  // Rebuilt at once, because a completed task leaves the to-do list.
  rebuildPending();
  emit scheduleChanged();
}

void TaskView::setPriority(int priority) {
  const qint64 id = selectedTaskId(actingPage());
  tasks::TaskService* service = currentService();
  if (id == 0 || !service) return;
  if (Status st = service->setPriority(id, priority); !st) {
    reportFailure(st.error());
    return;
  }
  // The rows are only repainted; no page is rebuilt.
  taskChangedEverywhere(id);
  emit scheduleChanged();
}

void TaskView::onTaskToggled(qint64 id, int progress) {
  taskChangedEverywhere(id);
  if (id == summaryId_ && !modified_) progressBar_->setValue(progress);
  // The to-do list follows: a ticked task leaves it, an unticked one may come back.
  schedulePendingRebuild();
}

void TaskView::taskChangedEverywhere(qint64 id) {
  for (TaskTreeModel* m : {pages_[0].model, pages_[1].model, familyModel_}) m->taskChanged(id);
}

void TaskView::reportFailure(const QString& error) {
  // The details go to the log, and the user sees a fixed message.
  qWarning("task view: %s", qPrintable(error));
  MessageGateway::warn(this, QStringLiteral("操作失败，数据没有保存。"));
}

// ---------------------------------------------------------------------------------------------
// The borrowed to-do panel

QWidget* TaskView::takeTaskListPanel(QWidget* newParent) {
  if (!pendingPanel_) return nullptr;
  // Taking the panel again only reparents it; the layout lets go of it once.
  if (!borrowed_) {
    pendingPageLayout_->removeWidget(pendingPanel_);
    borrowed_ = true;
  }
  // setParent hides a widget, so it is shown again.
  pendingPanel_->setParent(newParent);
  pendingPanel_->show();
  return pendingPanel_;
}

void TaskView::returnTaskListPanel() {
  if (!borrowed_ || !pendingPanel_) return;
  borrowed_ = false;
  // Back under its page and its layout, it is shown again after the reparenting hid it.
  pendingPanel_->setParent(pendingPage_);
  pendingPageLayout_->addWidget(pendingPanel_);
  pendingPanel_->show();
}

void TaskView::showPendingTask(qint64 id) {
  // The panel must be back on its page before that page is made current and the task selected.
  returnTaskListPanel();
  setCurrentPage(PendingPage);
  selectTask(PendingPage, id);
  // Called directly because the selection may already be on this task, and then no currentChanged
  // fires.
  showSummaryFor(id);
}

QList<qint64> TaskView::pendingTaskIds() const { return pages_[PendingPage].model->taskIds(); }

void TaskView::showEvent(QShowEvent* event) {
  // Whenever the task window appears, a lent to-do panel is taken back.
  returnTaskListPanel();
  QWidget::showEvent(event);
}

}  // namespace velora::ui
