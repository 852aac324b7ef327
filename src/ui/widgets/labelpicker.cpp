/*
 * Builds a modal, always-on-top dialog that shows a label set's catalogue as one column of tick
 * boxes, ticked from the caller's label text. The constructor builds the widgets and calls fill(),
 * which reads the catalogue through LabelPickerEntries and TickedEntries. entries() and ticks()
 * read the list back in row order, and resultText() and deleteTicked() pair the two index by
 * index. LabelPicker runs the dialog with exec() and reports deletions even when the dialog ends
 * in a cancel.
 */
#include "ui/widgets/labelpicker.h"

#include "ui/widgets/messagegateway.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velora::ui {

namespace {

// Failures to read or delete labels only log a warning here; the dialog stays open and usable.
Q_LOGGING_CATEGORY(lcPicker, "velora.ui.labelpicker")

constexpr int kColumnWidth = 200;

}  // namespace

LabelPickerDialog::LabelPickerDialog(db::Database& db, LabelSet set, const QString& labelText, QWidget* parent)
    : QDialog(parent), db_(db), set_(set) {
  setWindowTitle(QString::fromUtf16(kLabelPickerCaption));
  // The hint is ORed into the current flags, so the dialog keeps its other window flags.
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("labels"));
  list_->setColumnCount(1);
  list_->setHeaderLabels({QStringLiteral("标签")});
  // The last section does not stretch and the section is fixed at kColumnWidth, so the width
  // computed below holds exactly one whole column.
  list_->header()->setStretchLastSection(false);
  list_->header()->resizeSection(0, kColumnWidth);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);

  ok_ = new QPushButton(QStringLiteral("确定"), this);
  ok_->setObjectName(QStringLiteral("ok"));
  // OK is the default button, so Enter accepts. Cancel and delete have autoDefault off, so
  // focusing them does not move Enter to them.
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  cancel_->setObjectName(QStringLiteral("cancel"));
  cancel_->setAutoDefault(false);
  delete_ = new QPushButton(QStringLiteral("删除选择标签"), this);
  delete_->setObjectName(QStringLiteral("deleteLabels"));
  delete_->setAutoDefault(false);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  buttons->addWidget(delete_);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);

  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(delete_, &QPushButton::clicked, this, &LabelPickerDialog::deleteTicked);

  // The list is filled before the size is fixed, so sizeHint() sees the populated widgets.
  fill(labelText);

  // The list keeps its one column whole; the window does not resize.
  const int listWidth = kColumnWidth + list_->frameWidth() * 2 + list_->verticalScrollBar()->sizeHint().width() + 4;
  // The width is the column plus both frame edges, the scroll bar and 4 spare pixels. For example,
  // with a frame of 1 and a bar of 17 it is 200 + 2 + 17 + 4 = 223.
  list_->setMinimumWidth(listWidth);
  list_->setMinimumHeight(260);
  // The minimums are set first so that the fixed size includes them; the user cannot resize the
  // dialog afterwards.
  setFixedSize(sizeHint());
  // The dialog is centred on the parent's screen, or on the primary screen without a parent; if
  // neither screen exists it is not moved.
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

void LabelPickerDialog::fill(const QString& labelText) {
  auto entries = LabelPickerEntries(db_, set_);
  // When the catalogue cannot be read, the list stays empty; OK then returns an empty result.
  if (!entries) {
    qCWarning(lcPicker) << "cannot list the labels:" << entries.error();
    return;
  }
  // ticked is read at the same index i as entries, so it has to hold a flag for each entry.
  const QList<bool> ticked = TickedEntries(*entries, labelText);
  for (qsizetype i = 0; i < entries->size(); ++i) {
    auto* item = new QTreeWidgetItem(list_, QStringList{entries->at(i)});
    // The item has no ItemIsEditable flag, so captions cannot be edited in place; only the tick
    // box changes.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, ticked.at(i) ? Qt::Checked : Qt::Unchecked);
  }
}

QStringList LabelPickerDialog::entries() const {
  QStringList out;
  // The order is row order, the same as ticks(), so callers can pair the two lists by index.
  for (int i = 0; i < list_->topLevelItemCount(); ++i) out << list_->topLevelItem(i)->text(0);
  return out;
}

QList<bool> LabelPickerDialog::ticks() const {
  QList<bool> out;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    out << (list_->topLevelItem(i)->checkState(0) == Qt::Checked);
  return out;
}

void LabelPickerDialog::setTicked(int row, bool ticked) {
  // topLevelItem returns null for a row outside the list, so such a row is ignored.
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

QString LabelPickerDialog::resultText() const { return PickerResultText(entries(), ticks()); }

void LabelPickerDialog::deleteTicked() {
  // Nothing is deleted unless the user answers Yes.
  if (!MessageGateway::askYesNo(this, QString::fromUtf16(kDeleteTickedLabelsQuestion))) return;
  QStringList names;
  const QStringList all = entries();
  const QList<bool> ticked = ticks();
  for (qsizetype i = 0; i < all.size(); ++i) {
    // A caption that appears twice in the list is collected once, so DeleteLabels never receives
    // duplicate names.
    if (ticked.at(i) && !names.contains(all.at(i))) names << all.at(i);
  }
  // With nothing ticked the dialog stays unchanged and labelsDeleted_ stays false.
  if (names.isEmpty()) return;
  if (const Status st = DeleteLabels(db_, set_, names); !st) {
    // Nothing was deleted (one transaction): the list stays as it is.
    qCWarning(lcPicker) << "cannot delete labels:" << st.error();
    return;
  }
  // A name stored twice in the catalogue is gone twice: every entry with a deleted caption leaves.
  const QSet<QString> gone(names.cbegin(), names.cend());
  // The loop runs backwards, so taking an item out does not shift the indices still to be visited.
  for (int i = list_->topLevelItemCount() - 1; i >= 0; --i) {
    if (gone.contains(list_->topLevelItem(i)->text(0))) delete list_->takeTopLevelItem(i);
  }
  // The flag is set only after a successful delete; LabelPicker reports it to its caller.
  labelsDeleted_ = true;
  emit labelsRemoved(names);
}

std::optional<QString> LabelPicker(QWidget* parent, db::Database& db, LabelSet set, const QString& labelText,
                                   bool* deleted) {
  LabelPickerDialog dialog(db, set, labelText, parent);
  const int result = dialog.exec();
  // deleted is written before the result is checked, so a cancel after a deletion still reports
  // it.
  if (deleted) *deleted = dialog.labelsDeleted();
  if (result != QDialog::Accepted) return std::nullopt;
  return dialog.resultText();
}

}  // namespace velora::ui
