/*
 * Memo page: the memo tree with a label filter menu on the left, and on the right an edit area
 * with a label line and a plain-text editor. Database access goes through a MemoService built on
 * first use from the provider. The service is rebuilt when the provider returns another database
 * and dropped when it returns none. Several fields work together: editedKey_ is the memo in the
 * editor (0 for none), newMemo_ marks an unsaved new memo, modified_ is set by edits unless
 * loading_ is on, and switching_ mutes onCurrentChanged during changes made in code. Choosing a
 * row goes to onCurrentChanged, which may ask to save, and then to loadSelection. Saving adds or
 * updates through the service and then patches the model. memoAdded and memoRemoved let outside
 * code keep the tree in step.
 */
#include "ui/memos/memoview.h"

#include "labels/labels.h"
#include "storage/database.h"
#include "ui/memos/memotreemodel.h"
#include "ui/widgets/labelpicker.h"
#include "ui/widgets/messagegateway.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace velora::ui {

using memos::Memo;
using memos::MemoService;

namespace {

QString S(const char16_t* s) { return QString::fromUtf16(s); }
const QString kVeloraCaption = QStringLiteral("Velora");
const QString kLabelHint = QStringLiteral("不同标签以空格分割");

// A memo row: its caption on the left, the update time right-aligned 10 pixels from the edge.
class MemoRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Group rows have no time text and are painted as usual. For a memo row, the caption is cut
  // short to leave room for the time plus 30 px: in a 300 px row with a 100 px time, the caption
  // gets 170 px. The time is drawn right-aligned 10 px from the edge.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString time = index.data(MemoTreeModel::TimeTextRole).toString();
    if (time.isEmpty()) return QStyledItemDelegate::paint(painter, option, index);
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const int timeWidth = opt.fontMetrics.horizontalAdvance(time);
    // qMax keeps the width from going negative in very narrow rows.
    const int room = qMax(0, opt.rect.width() - timeWidth - 30);
    opt.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, room);
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    // save() and restore() keep the pen change from reaching later painting.
    painter->save();
    const bool selected = opt.state.testFlag(QStyle::State_Selected);
    // The selected row uses the highlighted text colour, so the time stays readable on the
    // selection.
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
    painter->drawText(opt.rect.adjusted(0, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, time);
    painter->restore();
  }
};

}  // namespace

MemoView::MemoView(DatabaseProvider database, MemoService::Clock clock, QWidget* parent)
    : QWidget(parent), database_(std::move(database)), clock_(std::move(clock)) {
  buildUi();
}

MemoView::~MemoView() = default;

void MemoView::buildUi() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Each action is stored in actions_ under its enum value, which is what action(a) looks up.
  // SP_CustomBase serves as the "no icon" value.
  auto make = [this](Action a, const QString& text, QStyle::StandardPixmap icon = QStyle::SP_CustomBase) {
    auto* act = new QAction(text, this);
    act->setToolTip(text);
    if (icon != QStyle::SP_CustomBase) act->setIcon(style()->standardIcon(icon));
    actions_[int(a)] = act;
    return act;
  };

  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("memoToolbar"));
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->addAction(make(Action::New, S(u"新建便笺"), QStyle::SP_FileIcon));
  bar->addAction(make(Action::Save, S(u"保存"), QStyle::SP_DialogSaveButton));
  bar->addAction(make(Action::Delete, S(u"删除"), QStyle::SP_TrashIcon));
  bar->addSeparator();
  bar->addAction(make(Action::Search, S(u"超级搜索"), QStyle::SP_FileDialogContentsView));
  bar->addAction(make(Action::News, S(u"在线资讯")));
  bar->addAction(make(Action::Downloads, S(u"资料下载")));
  bar->addAction(make(Action::Media, S(u"视听下载")));
  bar->addAction(make(Action::Safe, S(u"密码箱")));
  bar->addAction(make(Action::Shutdown, S(u"定时关机")));
  bar->addAction(make(Action::Privacy, S(u"保密窗口")));
  // No vendor address to open.
  for (Action a : {Action::News, Action::Downloads, Action::Media}) action(a)->setEnabled(false);
  layout->addWidget(bar);

  connect(action(Action::New), &QAction::triggered, this, &MemoView::newMemo);
  connect(action(Action::Save), &QAction::triggered, this, [this] { save(); });
  connect(action(Action::Delete), &QAction::triggered, this, &MemoView::deleteSelected);
  connect(action(Action::Search), &QAction::triggered, this, &MemoView::searchRequested);
  connect(action(Action::Safe), &QAction::triggered, this, &MemoView::passwordSafeRequested);
  connect(action(Action::Shutdown), &QAction::triggered, this, &MemoView::timedShutdownRequested);
  connect(action(Action::Privacy), &QAction::triggered, this, &MemoView::privacyLockRequested);

  auto* split = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(split, 1);

  // Left: the label filter header over the tree.
  auto* left = new QWidget(split);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(2, 2, 2, 2);
  labelHeader_ = new QToolButton(left);
  labelHeader_->setObjectName(QStringLiteral("labelHeader"));
  labelHeader_->setAutoRaise(true);
  labelHeader_->setPopupMode(QToolButton::InstantPopup);
  labelHeader_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  labelMenu_ = new QMenu(labelHeader_);
  labelHeader_->setMenu(labelMenu_);
  leftLayout->addWidget(labelHeader_, 0, Qt::AlignLeft);
  setHeader();

  model_ = new MemoTreeModel(this);
  // After a successful rename, the editor takes the new text only if it shows that memo with no
  // edits pending. loading_ is on meanwhile, so this does not mark the memo modified. Unsaved
  // edits in the editor are left as they are.
  model_->setRenamer([this](qint64 key, const QString& text) {
    if (!ensureService()) return false;
    if (Status s = service_->rename(key, text); !s) {
      qWarning("memo rename failed: %s", qPrintable(s.error()));
      return false;
    }
    if (key == editedKey_ && !modified_) {
      setLoading(true);
      memo_->setPlainText(text);
      setLoading(false);
    }
    return true;
  });
  tree_ = new QTreeView(left);
  tree_->setObjectName(QStringLiteral("memoTree"));
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  tree_->setModel(model_);
  tree_->setItemDelegate(new MemoRowDelegate(tree_));
  // Renaming starts with the edit key or a click on the row that is already selected; a
  // double-click does not start it.
  tree_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  leftLayout->addWidget(tree_, 1);
  // Every change of the current row, by the user or by code, goes through onCurrentChanged unless
  // switching_ is set.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, &MemoView::onCurrentChanged);

  popup_ = new QMenu(this);
  popup_->addAction(make(Action::PopupNew, S(u"新建")));
  popup_->addAction(make(Action::PopupDelete, S(u"删除")));
  popup_->addSeparator();
  popup_->addAction(make(Action::ToTask, S(u"设置为任务并删除此便笺")));
  popup_->addAction(make(Action::ToArticle, S(u"设置为新文章并删除此便笺")));
  connect(action(Action::PopupNew), &QAction::triggered, this, &MemoView::newMemo);
  connect(action(Action::PopupDelete), &QAction::triggered, this, &MemoView::deleteSelected);
  connect(action(Action::ToTask), &QAction::triggered, this, &MemoView::convertToTask);
  connect(action(Action::ToArticle), &QAction::triggered, this, &MemoView::convertToArticle);
  // The entries are enabled again each time the menu opens, so they follow the row that is current
  // at that moment.
  connect(popup_, &QMenu::aboutToShow, this, &MemoView::updatePopup);
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    const QModelIndex at = tree_->indexAt(pos);
    // A right-click first makes the clicked row current, so the menu acts on it. This passes
    // through onCurrentChanged and can ask to save first.
    if (at.isValid() && at != tree_->currentIndex()) tree_->setCurrentIndex(at);
    popup_->popup(tree_->viewport()->mapToGlobal(pos));
  });

  // Right: the edit area.
  editArea_ = new QWidget(split);
  auto* editLayout = new QVBoxLayout(editArea_);
  editLayout->setContentsMargins(2, 2, 2, 2);
  auto* labelRow = new QHBoxLayout;
  labelRow->addWidget(new QLabel(S(u"标签："), editArea_));
  labels_ = new QLineEdit(editArea_);
  labels_->setObjectName(QStringLiteral("labels"));
  labels_->setToolTip(kLabelHint);
  labels_->setPlaceholderText(kLabelHint);
  labelRow->addWidget(labels_, 1);
  browse_ = new QPushButton(S(u"浏览"), editArea_);
  labelRow->addWidget(browse_);
  editLayout->addLayout(labelRow);
  auto* editBar = new QToolBar(editArea_);
  editBar->setIconSize(QSize(16, 16));
  editBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  editBar->addAction(make(Action::Undo, S(u"撤销"), QStyle::SP_ArrowBack));
  editBar->addAction(make(Action::Cut, S(u"剪切")));
  editBar->addAction(make(Action::Copy, S(u"复制")));
  editBar->addAction(make(Action::Paste, S(u"粘贴")));
  editLayout->addWidget(editBar);
  memo_ = new QTextEdit(editArea_);
  memo_->setObjectName(QStringLiteral("memo"));
  // Pasted rich text arrives as plain text, matching the plain text the service stores.
  memo_->setAcceptRichText(false);
  editLayout->addWidget(memo_, 1);
  connect(action(Action::Undo), &QAction::triggered, memo_, &QTextEdit::undo);
  connect(action(Action::Cut), &QAction::triggered, memo_, &QTextEdit::cut);
  connect(action(Action::Copy), &QAction::triggered, memo_, &QTextEdit::copy);
  connect(action(Action::Paste), &QAction::triggered, memo_, &QTextEdit::paste);
  connect(browse_, &QPushButton::clicked, this, &MemoView::pickLabels);
  connect(memo_, &QTextEdit::textChanged, this, &MemoView::markModified);
  // Both the label line and the text feed markModified, so changing either one counts as an edit.
  connect(labels_, &QLineEdit::textChanged, this, &MemoView::markModified);

  split->addWidget(left);
  split->addWidget(editArea_);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);
  // The edit area stays hidden until a memo is chosen or a new one is started.
  showEditArea(false);
}

QWidget* MemoView::dialogOwner() { return this; }

// Returns false and drops the service when there is no database. The service is rebuilt when the
// database pointer changes, so it always wraps the one the provider currently returns.
bool MemoView::ensureService() {
  db::Database* db = database_ ? database_() : nullptr;
  if (!db) {
    service_.reset();
    db_ = nullptr;
    return false;
  }
  if (db != db_ || !service_) {
    db_ = db;
    service_ = std::make_unique<MemoService>(*db, clock_);
  }
  return true;
}

void MemoView::setHeader(const QString& chosen) {
  labelHeader_->setText(chosen.isEmpty() ? S(u"标签：全部 >>") : S(u"标签：") + chosen + QStringLiteral(">>"));
}

// Resets the filter and the edit state without asking to save. Unsaved edits are lost unless
// offerToSave ran first. switching_ around clear() stops the reset from loading or prompting. If
// reading the tree fails, the tree stays empty.
void MemoView::reload() {
  filter_.clear();
  setHeader();
  switching_ = true;
  model_->clear();
  switching_ = false;
  editedKey_ = 0;
  newMemo_ = modified_ = false;
  showEditArea(false);
  if (!ensureService()) {
    labelMenu_->clear();
    return;
  }
  rebuildLabelMenu();
  auto tree = service_->tree();
  if (!tree) {
    qWarning("memo tree not read: %s", qPrintable(tree.error()));
    return;
  }
  switching_ = true;
  model_->setTree(std::move(*tree));
  tree_->expandAll();
  switching_ = false;
}

// Like reload, but it reads nothing and also drops the service and the database pointer, so the
// next use rebuilds them.
void MemoView::clearSession() {
  switching_ = true;
  model_->clear();
  switching_ = false;
  labelMenu_->clear();
  filter_.clear();
  setHeader();
  editedKey_ = 0;
  newMemo_ = modified_ = false;
  showEditArea(false);
  service_.reset();
  db_ = nullptr;
}

// The "all labels" entry is always added first, even without a database; each stored memo label is
// added after it.
void MemoView::rebuildLabelMenu() {
  labelMenu_->clear();
  labelMenu_->addAction(QString::fromUtf16(kAllLabelsCaption), this,
                        [this] { setLabelFilter(QString::fromUtf16(kAllLabelsCaption)); });
  if (!ensureService()) return;
  auto names = LoadLabelNames(*db_, LabelSet::Memos);
  if (!names) return;
  for (const QString& name : *names) {
    QAction* a = labelMenu_->addAction(name);
    connect(a, &QAction::triggered, this, [this, name] { setLabelFilter(name); });
  }
}

// Pending edits are offered for saving first. The "all labels" caption maps to an empty filter,
// which reads every memo. If the service or the read fails, it returns false and leaves the
// current tree and filter unchanged.
bool MemoView::setLabelFilter(const QString& label) {
  if (!ensureService()) return false;
  if (modified_) askSaveAndLeave();
  const QString name = label.trimmed() == QString::fromUtf16(kAllLabelsCaption) ? QString() : label.trimmed();
  auto tree = service_->tree(name);
  if (!tree) return false;
  filter_ = name;
  setHeader(label.trimmed());
  switching_ = true;
  model_->setTree(std::move(*tree));
  tree_->expandAll();
  switching_ = false;
  editedKey_ = 0;
  newMemo_ = modified_ = false;
  showEditArea(false);
  return true;
}

// isHidden reports the edit area's own state, even while the whole view is hidden.
bool MemoView::editAreaVisible() const { return !editArea_->isHidden(); }

void MemoView::showEditArea(bool show) {
  if (!show) {
    // The fields are cleared with loading_ on, so clearing does not mark anything modified.
    setLoading(true);
    labels_->clear();
    memo_->clear();
    setLoading(false);
  }
  editArea_->setVisible(show);
}

void MemoView::setLoading(bool loading) { loading_ = loading; }

void MemoView::markModified() {
  if (!loading_) modified_ = true;
}

void MemoView::onCurrentChanged(const QModelIndex& current, const QModelIndex&) {
  if (switching_) return;
  // A persistent index is used because saving a new memo inserts a row at the top of "今日". That
  // shifts the rows below it, and the persistent index follows the row the user picked.
  const QPersistentModelIndex target(current);
  if (modified_) askSaveAndLeave();
  loadSelection(target);
}

// "Yes" saves and returns the result of save(); "No" drops the pending changes. switching_ stays
// set during saving, so the save's own change of the current row does not run loadSelection again.
bool MemoView::askSaveAndLeave() {
  const auto answer = MessageGateway::show({dialogOwner(), S(memos::kSaveChangesQuestion), kVeloraCaption,
                                            MsgIcon::Question, QMessageBox::Yes | QMessageBox::No});
  if (answer == QMessageBox::Yes) {
    // Saved where it is; the selection moves on as asked.
    const bool wasSwitching = switching_;
    switching_ = true;
    // save() selects a new memo's node; the requested one is put back afterwards.
    const QPersistentModelIndex keep(tree_->currentIndex());
    const bool ok = save();
    if (keep.isValid()) tree_->setCurrentIndex(keep);
    switching_ = wasSwitching;
    return ok;
  }
  modified_ = false;
  return true;
}

// The text comes fresh from the service. A group row, a missing service or a failed read hides the
// edit area and clears editedKey_. If the labels cannot be read, the label line shows none.
void MemoView::loadSelection(const QModelIndex& index) {
  const Memo* memo = model_->memoAt(index);
  newMemo_ = false;
  modified_ = false;
  if (!memo || !ensureService()) {
    editedKey_ = 0;
    showEditArea(false);
    return;
  }
  auto stored = service_->read(memo->key);
  if (!stored) {
    editedKey_ = 0;
    showEditArea(false);
    return;
  }
  const QString labels = service_->labelText(memo->key).valueOr(QString());
  setLoading(true);
  labels_->setText(labels);
  memo_->setPlainText(stored->text);
  setLoading(false);
  editedKey_ = memo->key;
  showEditArea(true);
}

// Clears the editor without asking about pending edits. editedKey_ 0 and newMemo_ send the next
// save down the add path.
void MemoView::newMemo() {
  if (!ensureService()) return;
  setLoading(true);
  labels_->clear();
  memo_->clear();
  setLoading(false);
  newMemo_ = true;
  modified_ = false;
  editedKey_ = 0;
  showEditArea(true);
  memo_->setFocus();
}

// The text and labels are trimmed before saving. For empty text, "Yes" puts the focus back in the
// editor, "No" drops the changes, and "Cancel" keeps them; each choice returns false. Label
// lengths are checked before the service is called. The ask and warn callbacks let the service ask
// about, or warn of, labels that do not exist yet.
bool MemoView::save() {
  if (!editAreaVisible() || !ensureService()) return false;
  const QString text = memo_->toPlainText().trimmed();
  const QString labels = labels_->text().trimmed();
  if (text.isEmpty()) {
    switch (MessageGateway::show({dialogOwner(), S(memos::kEmptyMemoQuestion), kVeloraCaption, MsgIcon::Question,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel})) {
      case QMessageBox::Yes: memo_->setFocus(); break;
      case QMessageBox::No: modified_ = false; break;
      default: break;
    }
    return false;
  }
  if (Status lengths = CheckLabelLengths(LabelSet::Memos, labels); !lengths) {
    MessageGateway::warn(dialogOwner(), lengths.error());
    return false;
  }
  const AskCreateLabel ask = [this](const QString& name) {
    switch (MessageGateway::show({dialogOwner(), LabelNotFoundQuestion(name), kVeloraCaption, MsgIcon::Question,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel})) {
      case QMessageBox::Yes: return CreateLabelAnswer::Yes;
      case QMessageBox::No: return CreateLabelAnswer::No;
      default: return CreateLabelAnswer::Cancel;
    }
  };
  const LabelWarning warn = [this](const QString& message) { MessageGateway::warn(dialogOwner(), message); };

  if (newMemo_ || editedKey_ == 0) {
    auto saved = service_->add(text, labels, ask, warn);
    if (!saved) {
      qWarning("memo not stored: %s", qPrintable(saved.error()));
      return false;
    }
    // Both time fields get the stored time; the model keeps the labels as typed.
    const Memo memo{saved->key, text, saved->when, saved->when, labels};
    const QModelIndex at = model_->insertFirst(memo);
    tree_->expand(model_->groupIndex(memos::AgeGroup::Today));
    const bool wasSwitching = switching_;
    // switching_ keeps the selection of the new row from reloading the editor or prompting again.
    switching_ = true;
    tree_->setCurrentIndex(at);
    switching_ = wasSwitching;
    editedKey_ = saved->key;
    setLoading(true);
    // The editor shows the trimmed text as saved. The label line takes the service's label text,
    // or the typed labels if that read fails.
    memo_->setPlainText(text);
    labels_->setText(service_->labelText(saved->key).valueOr(labels));
    setLoading(false);
    if (saved->labels.refreshLabelList) rebuildLabelMenu();
  } else {
    auto saved = service_->update(editedKey_, text, labels, ask, warn);
    if (!saved) {
      qWarning("memo not stored: %s", qPrintable(saved.error()));
      return false;
    }
    // Only the cached row is updated. A memo missing from the tree leaves the model unchanged, and
    // the row does not change group.
    if (const Memo* old = model_->memoAt(model_->indexOfKey(editedKey_))) {
      Memo memo = *old;
      memo.text = text;
      memo.updated = saved->when;
      memo.labels = labels;
      model_->updateMemo(memo);
    }
    if (saved->labels.refreshLabelList) rebuildLabelMenu();
  }
  newMemo_ = false;
  modified_ = false;
  return true;
}

void MemoView::deleteSelected() {
  const QModelIndex current = tree_->currentIndex();
  const Memo* memo = model_->memoAt(current);
  if (!memo || !ensureService()) return;
  const qint64 key = memo->key;
  // The confirmation wording depends on whether the memo being deleted has unsaved edits in the
  // editor.
  const bool editing = modified_ && key == editedKey_;
  if (!MessageGateway::askYesNo(dialogOwner(),
                                S(editing ? memos::kDeleteModifiedQuestion : memos::kDeleteQuestion)))
    return;
  if (Status s = service_->remove(key); !s) {
    qWarning("memo not deleted: %s", qPrintable(s.error()));
    return;
  }
  memoRemoved(key);
}

void MemoView::memoRemoved(qint64 key) {
  // Shared by deletion, conversion and outside notices. If the removed memo was in the editor, its
  // pending edits are dropped. The row Qt then makes current is loaded, unless a new memo is being
  // typed.
  const bool wasEdited = key == editedKey_;
  if (wasEdited) {
    modified_ = false;
    editedKey_ = 0;
  }
  switching_ = true;
  // switching_ keeps the change of current row caused by the removal from reaching
  // onCurrentChanged.
  const bool removed = model_->removeKey(key);
  switching_ = false;
  if (removed && wasEdited && !newMemo_) loadSelection(tree_->currentIndex());
}

void MemoView::memoAdded(qint64 key) {
  // A memo already in the tree is not added twice.
  if (!ensureService() || model_->indexOfKey(key).isValid()) return;
  auto memo = service_->read(key);
  if (!memo) return;
  // While a filter is active, the memo is added only if it carries the filter's label.
  if (!filter_.isEmpty()) {
    auto names = ReadLabelNames(*db_, LabelSet::Memos, key);
    if (!names || !names->contains(filter_)) return;
  }
  switching_ = true;
  model_->insertFirst(*memo);
  tree_->expand(model_->groupIndex(memos::AgeGroup::Today));
  switching_ = false;
  rebuildLabelMenu();  // the note may have brought new labels
}

bool MemoView::selectMemo(qint64 key) {
  const QModelIndex at = model_->indexOfKey(key);
  if (!at.isValid()) return false;
  // This goes through onCurrentChanged and can ask to save first.
  tree_->setCurrentIndex(at);
  // Saving a new memo on the way may have moved the rows.
  tree_->scrollTo(tree_->currentIndex());
  // The result tells whether the memo really became the current row.
  return selectedKey() == key;
}

qint64 MemoView::selectedKey() const {
  const Memo* m = model_->memoAt(tree_->currentIndex());
  return m ? m->key : 0;
}

void MemoView::updatePopup() {
  const bool onMemo = model_->isMemo(tree_->currentIndex());
  for (Action a : {Action::PopupDelete, Action::ToTask, Action::ToArticle}) action(a)->setEnabled(onMemo);
}

void MemoView::convertToTask() {
  const Memo* memo = model_->memoAt(tree_->currentIndex());
  if (!memo || !toTask_) return;
  const qint64 key = memo->key;
  // When the memo is open in the editor, its unsaved text is used. The row is removed only when
  // the converter reports success.
  const QString text = memo->key == editedKey_ ? memo_->toPlainText() : memo->text;
  if (toTask_(key, text)) memoRemoved(key);
}

void MemoView::convertToArticle() {
  const Memo* memo = model_->memoAt(tree_->currentIndex());
  if (!memo || !toArticle_) return;
  const qint64 key = memo->key;
  const QString text = memo->key == editedKey_ ? memo_->toPlainText() : memo->text;
  // The memo is not removed here; that happens when the article editor reports the conversion.
  toArticle_(key, memos::MemoArticlePage(text));
}

void MemoView::pickLabels() {
  if (!ensureService()) return;
  bool deleted = false;
  // The picker reports through deleted whether labels were removed while it was open; the menu is
  // then rebuilt.
  const auto picked = LabelPicker(dialogOwner(), *db_, LabelSet::Memos, labels_->text(), &deleted);
  if (picked) labels_->setText(picked->trimmed());
  if (deleted) rebuildLabelMenu();
}

void MemoView::offerToSave() {
  // Asks only when there are pending changes and the edit area is shown.
  if (modified_ && editAreaVisible()) askSaveAndLeave();
}

}  // namespace velora::ui
