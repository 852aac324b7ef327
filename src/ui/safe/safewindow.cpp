/*
 * Shows the safe's records as a three-level tree in a QStandardItemModel: a root, category nodes,
 * and record nodes. Each node carries its kind in kKindRole, and record nodes also carry their id
 * in kIdRole. Every action fetches the database through database_ and builds a SafeService over
 * it, so a closed connection is noticed at once. reload rebuilds the whole tree, while recordSaved
 * and deleteSelected patch it in place. lock clears the model so no record stays in memory while
 * hidden. Buttons, double-click and the context menu all lead to the same slots, and updateActions
 * enables the record-only actions from selectedId.
 */
#include "ui/safe/safewindow.h"

#include "platform/shell.h"
#include "storage/database.h"
#include "ui/safe/clipboardguard.h"
#include "ui/safe/saferecorddialog.h"
#include "ui/widgets/messagegateway.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace velora::ui {

namespace {

enum NodeKind { RootNode = 0, CategoryNode = 1, RecordNode = 2 };
// One above kIdRole, so a node's kind and its record id never share a role.
constexpr int kKindRole = Qt::UserRole + 2;

QStandardItem* makeItem(const QString& text, NodeKind kind, const QIcon& icon) {
  auto* item = new QStandardItem(icon, text);
  item->setEditable(false);
  item->setData(int(kind), kKindRole);
  return item;
}

}  // namespace

// Qt::Window makes it a top-level window even when it has a parent.
SafeWindow::SafeWindow(DatabaseSource database, Shell& shell, ClipboardGuard& clipboard, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      database_(std::move(database)),
      shell_(shell),
      clipboard_(clipboard) {
  setWindowTitle(QString::fromUtf16(safe::kSafeCaption));
  setObjectName(QStringLiteral("safeWindow"));
  resize(520, 420);
  model_ = new QStandardItemModel(this);
  tree_ = new QTreeView(this);
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Double-click is reserved for opening records, so it must not also fold category nodes.
  tree_->setExpandsOnDoubleClick(false);
  add_ = new QPushButton(QStringLiteral("添加"), this);
  add_->setDefault(true);
  copy_ = new QPushButton(QStringLiteral("复制密码"), this);
  close_ = new QPushButton(QStringLiteral("关闭"), this);

  menu_ = new QMenu(this);
  const struct {
    Action action;
    const char16_t* text;
  } items[] = {{Action::Connect, u"连接网站"}, {Action::CopyPassword, u"复制密码"}, {Action::Open, u"打开"},
               {Action::Delete, u"删除"},     {Action::Add, u"添加"},              {Action::Cancel, u"取消"}};
  // The separator is added just before Cancel, giving Connect, CopyPassword, Open, Delete, Add,
  // then a separator and Cancel.
  for (const auto& i : items) {
    if (i.action == Action::Cancel) menu_->addSeparator();
    actions_.insert(i.action, menu_->addAction(QString::fromUtf16(i.text)));
  }
  connect(actions_[Action::Connect], &QAction::triggered, this, &SafeWindow::connectSelected);
  connect(actions_[Action::CopyPassword], &QAction::triggered, this, &SafeWindow::copySelectedPassword);
  connect(actions_[Action::Open], &QAction::triggered, this, &SafeWindow::openSelected);
  connect(actions_[Action::Delete], &QAction::triggered, this, &SafeWindow::deleteSelected);
  connect(actions_[Action::Add], &QAction::triggered, this, &SafeWindow::addRecord);
  connect(actions_[Action::Cancel], &QAction::triggered, menu_, &QMenu::close);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(add_);
  buttons->addWidget(copy_);
  buttons->addWidget(close_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_);
  layout->addLayout(buttons);

  connect(add_, &QPushButton::clicked, this, &SafeWindow::addRecord);
  connect(copy_, &QPushButton::clicked, this, &SafeWindow::copySelectedPassword);
  // Closing through the button locks rather than just hiding, so the records leave the model as
  // well.
  connect(close_, &QPushButton::clicked, this, &SafeWindow::lock);
  connect(tree_, &QTreeView::customContextMenuRequested, this, &SafeWindow::showMenu);
  connect(tree_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.data(kKindRole).toInt() == RecordNode) openSelected();
  });
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, &SafeWindow::updateActions);
  updateActions();
}

SafeWindow::~SafeWindow() = default;

QAction* SafeWindow::action(Action a) const { return actions_.value(a); }

SafeRecordDialog* SafeWindow::recordDialog() const { return dialog_.data(); }

// Asked anew on each call, so a connection closed or reopened since the last action is seen;
// nullopt when there is no source or no open database.
std::optional<safe::SafeService> SafeWindow::service() {
  db::Database* db = database_ ? database_() : nullptr;
  if (!db) return std::nullopt;
  return safe::SafeService(*db);
}

void SafeWindow::present() {
  reload();
  show();
  raise();
  activateWindow();
}

void SafeWindow::lock() {
  // The dialog goes first, so what was typed into it is forgotten along with the tree.
  if (dialog_) dialog_->dismiss();
  menu_->close();
  hide();
  // This removes the root too, so rootItem, categoryItem and recordItem return nullptr until the
  // next reload.
  model_->clear();
  updateActions();
}

void SafeWindow::closeEvent(QCloseEvent* event) {
  lock();
  QWidget::closeEvent(event);
}

void SafeWindow::reload() {
  model_->clear();
  const QIcon rootIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
  QStandardItem* root = makeItem(QStringLiteral("密码箱子"), RootNode, rootIcon);
  model_->appendRow(root);
  // When the service or the list fails, the tree keeps just the bare root.
  if (auto svc = service()) {
    auto entries = svc->list();
    if (entries) {
      const QIcon recordIcon = style()->standardIcon(QStyle::SP_FileIcon);
      QHash<QString, QStandardItem*> categories;
      for (const safe::SafeEntry& e : *entries) {
        // The hash keeps the category node of each text, so only the first record of a category
        // searches the tree. For categories A, B, A, two category nodes are made and the third
        // record joins A.
        QStandardItem*& category = categories[e.category];
        if (!category) category = ensureCategory(e.category);
        QStandardItem* item = makeItem(safe::EntryCaption(e), RecordNode, recordIcon);
        item->setData(e.id, kIdRole);
        category->appendRow(item);
      }
    }
  }
  tree_->expandAll();
  // Selecting the root leaves selectedId at -1, so the record-only actions start disabled.
  tree_->setCurrentIndex(root->index());
  updateActions();
}

// The root is always row 0, since reload appends it before anything else.
QStandardItem* SafeWindow::rootItem() const { return model_->rowCount() ? model_->item(0) : nullptr; }

QStandardItem* SafeWindow::categoryItem(const QString& category) const {
  QStandardItem* root = rootItem();
  if (!root) return nullptr;
  for (int i = 0; i < root->rowCount(); ++i)
    if (root->child(i)->text() == category) return root->child(i);
  return nullptr;
}

QStandardItem* SafeWindow::ensureCategory(const QString& category) {
  if (QStandardItem* found = categoryItem(category)) return found;
  QStandardItem* root = rootItem();
  if (!root) return nullptr;
  QStandardItem* item = makeItem(category, CategoryNode, style()->standardIcon(QStyle::SP_DirIcon));
  root->appendRow(item);
  return item;
}

// Only a category node with no children is removed; the root and record nodes are left as they
// are.
void SafeWindow::dropEmptyCategory(QStandardItem* category) {
  if (category && category->data(kKindRole).toInt() == CategoryNode && category->rowCount() == 0)
    model_->removeRow(category->row(), category->parent() ? category->parent()->index() : QModelIndex());
}

QStandardItem* SafeWindow::recordItem(qint64 id) const {
  QStandardItem* root = rootItem();
  if (!root) return nullptr;
  for (int i = 0; i < root->rowCount(); ++i) {
    QStandardItem* category = root->child(i);
    // Ids are read only from the children of categories, so category nodes are never matched.
    for (int j = 0; j < category->rowCount(); ++j)
      if (category->child(j)->data(kIdRole).toLongLong() == id) return category->child(j);
  }
  return nullptr;
}

qint64 SafeWindow::selectedId() const {
  const QModelIndex index = tree_->currentIndex();
  // Gives -1 for no selection, for the root and for a category node.
  if (!index.isValid() || index.data(kKindRole).toInt() != RecordNode) return -1;
  return index.data(kIdRole).toLongLong();
}

void SafeWindow::updateActions() {
  const bool onRecord = selectedId() >= 0;
  actions_[Action::Open]->setEnabled(onRecord);
  actions_[Action::Delete]->setEnabled(onRecord);
  actions_[Action::CopyPassword]->setEnabled(onRecord);
  actions_[Action::Connect]->setEnabled(onRecord);
  copy_->setEnabled(onRecord);
}

void SafeWindow::showMenu(const QPoint& pos) {
  const QModelIndex index = tree_->indexAt(pos);
  // Right-clicking empty space keeps the current node, and the menu's actions follow that node.
  if (index.isValid()) tree_->setCurrentIndex(index);
  updateActions();
  menu_->popup(tree_->viewport()->mapToGlobal(pos));
}

// Created once and parented to this window. Its saver looks up the database again on every save
// and returns a message instead of saving when there is none.
SafeRecordDialog* SafeWindow::dialog() {
  if (!dialog_) {
    dialog_ = new SafeRecordDialog(
        [this](const safe::SafeRecord& rec) {
          auto svc = service();
          if (!svc) {
            safe::SaveOutcome out;
            out.message = QStringLiteral("无法与数据库建立连接。");
            return out;
          }
          return svc->save(rec);
        },
        this);
    connect(dialog_.data(), &SafeRecordDialog::saved, this, &SafeWindow::recordSaved);
  }
  return dialog_.data();
}

void SafeWindow::addRecord() {
  auto svc = service();
  if (!svc) return;
  // valueOr({}) gives empty lists when those queries fail, so the dialog still opens.
  dialog()->present(svc->categories().valueOr({}), svc->userNames().valueOr({}), std::nullopt);
}

void SafeWindow::openSelected() {
  const qint64 id = selectedId();
  if (id < 0) return;
  auto svc = service();
  if (!svc) return;
  auto rec = svc->record(id);
  // A record that cannot be read leaves the dialog closed.
  if (!rec) return;
  dialog()->present(svc->categories().valueOr({}), svc->userNames().valueOr({}), *rec);
}

void SafeWindow::recordSaved(const safe::SafeEntry& entry, qint64 previousId) {
  // A non-negative previousId finds the node being edited; otherwise the saved entry's own id is
  // looked up. For example, record 7 in "Mail" saved under "Bank" is taken from Mail, Mail goes if
  // it is now empty, and the node joins Bank, which is created if absent.
  QStandardItem* item = recordItem(previousId >= 0 ? previousId : entry.id);
  if (item && item->parent() && item->parent()->text() != entry.category) {
    // The category changed: the node moves, and a category left empty goes.
    QStandardItem* oldCategory = item->parent();
    // takeRow detaches the node without deleting it, so it can be appended under the new category.
    QList<QStandardItem*> taken = oldCategory->takeRow(item->row());
    dropEmptyCategory(oldCategory);
    item = taken.value(0);
    ensureCategory(entry.category)->appendRow(item);
  } else if (!item) {
    item = makeItem(QString(), RecordNode, style()->standardIcon(QStyle::SP_FileIcon));
    ensureCategory(entry.category)->appendRow(item);
  }
  item->setText(safe::EntryCaption(entry));
  item->setData(entry.id, kIdRole);
  // The parent is expanded so the saved node can be seen and selected.
  tree_->expand(item->parent()->index());
  tree_->setCurrentIndex(item->index());
  updateActions();
}

void SafeWindow::deleteSelected() {
  const qint64 id = selectedId();
  if (id < 0) return;
  // A deleted password cannot be got back, so the user is asked first.
  if (!MessageGateway::askYesNo(this, QStringLiteral("确定要删除这条密码信息吗？"))) return;
  auto svc = service();
  if (!svc || !svc->remove(id)) return;  // a failing delete leaves the tree as it is
  // The node may be missing from the tree; then only the actions are refreshed.
  if (QStandardItem* item = recordItem(id)) {
    QStandardItem* category = item->parent();
    // Deleting the child leaves the category node alive, so it can still be checked for emptiness.
    category->removeRow(item->row());
    dropEmptyCategory(category);
  }
  updateActions();
}

void SafeWindow::connectSelected() {
  const qint64 id = selectedId();
  if (id < 0) return;
  auto svc = service();
  if (!svc) return;
  const QString address = svc->address(id).valueOr({});
  // An empty address does nothing and shows no message.
  if (address.isEmpty()) return;
  const QString openable = safe::OpenableAddress(address);
  // An empty result means the address cannot be opened; the warning names only http and https.
  if (openable.isEmpty()) {
    MessageGateway::warn(this, QStringLiteral("只能打开 http 或 https 网址。"));
    return;
  }
  shell_.OpenInBrowser(openable);
}

void SafeWindow::copySelectedPassword() {
  const qint64 id = selectedId();
  if (id < 0) return;
  auto svc = service();
  if (!svc) return;
  auto password = svc->password(id);
  if (!password) return;
  // The password goes only to the clipboard guard and is never put into the tree.
  clipboard_.copy(*password);
}

}  // namespace velora::ui
