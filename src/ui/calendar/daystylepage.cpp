/*
 * An options page that lists the day styles read by LoadDayStyles, one custom-painted row each,
 * and edits them through a pop-up menu. Each row stores the style id and its resolved on-screen
 * colour in item roles. currentStyle maps the current row back to the matching entry of styles_ by
 * that id. New and modify open a DayStyleDialog, which saves the style itself. Delete goes through
 * CheckDeleteStyle and DeleteDayStyle. Every successful command reloads the list, selects the
 * affected style by id and then emits stylesChanged.
 */
#include "ui/calendar/daystylepage.h"

#include "ui/calendar/daystyledialog.h"
#include "ui/calendar/styleappearance.h"
#include "ui/shell/optionsdialog.h"
#include "ui/widgets/messagegateway.h"

#include <QAction>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace velora::ui {

namespace {

// Used only for warnings when the styles cannot be read or a style cannot be deleted.
Q_LOGGING_CATEGORY(lcStylePage, "velora.ui.daystyles")

constexpr int kIdRole = Qt::UserRole + 1;
// kIdRole holds the style id that currentStyle and selectStyle use to match rows to styles_.
// kColourRole holds the colour already resolved against the page palette, which the delegate
// paints as it is.
constexpr int kColourRole = Qt::UserRole + 2;

// One row: the 16 × 16 icon, a small box in the style's colour, the name.
class StyleRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // The extra 24 px makes room for the colour box and its gaps. A height of at least 22 keeps the
  // 16 px icon clear of the row edges.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return QSize(base.width() + 24, qMax(base.height(), 22));
  }

  // The delegate paints the whole row itself, background included, so the base class never draws.
  // For a row at x 0 and 22 px high, the icon covers x 3 to 18 at y 3, and the box covers x 24 to
  // 35 at y 5.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool selected = opt.state & QStyle::State_Selected;
    p->save();
    p->fillRect(opt.rect, selected ? opt.palette.color(QPalette::Highlight) : opt.palette.color(QPalette::Base));

    const QRect r = opt.rect;
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QRect iconRect(r.left() + 3, r.top() + (r.height() - 16) / 2, 16, 16);
    if (!icon.isNull()) icon.paint(p, iconRect);

    const QRect box(iconRect.right() + 6, r.top() + (r.height() - 12) / 2, 12, 12);
    p->fillRect(box, index.data(kColourRole).value<QColor>());
    p->setPen(QColor(0x80, 0x80, 0x80));
    // The outline is shrunk by one pixel so the pen stays inside the 12 × 12 box instead of
    // spilling one pixel to the right and below.
    p->drawRect(box.adjusted(0, 0, -1, -1));

    // The text starts 8 px after the box and stops 2 px short of the row's right edge. The name is
    // elided to that width, so a long name ends in "…" rather than overflowing.
    const QRect text(box.right() + 8, r.top(), r.right() - box.right() - 10, r.height());
    p->setFont(opt.font);
    p->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                opt.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
    p->restore();
  }
};

}  // namespace

// Nothing is selected after construction, so reload's updateActions leaves "修改" and "删除..."
// disabled until a row becomes current.
DayStylePage::DayStylePage(db::Database& db, const AppPaths& paths, QWidget* parent)
    : QWidget(parent), db_(db), paths_(paths) {
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("styles"));
  list_->setItemDelegate(new StyleRowDelegate(list_));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setUniformItemSizes(true);

  menu_ = new QMenu(this);
  new_ = menu_->addAction(QStringLiteral("新建"));
  new_->setObjectName(QStringLiteral("newStyle"));
  modify_ = menu_->addAction(QStringLiteral("修改"));
  modify_->setObjectName(QStringLiteral("modifyStyle"));
  delete_ = menu_->addAction(QStringLiteral("删除..."));
  delete_->setObjectName(QStringLiteral("deleteStyle"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);

  connect(new_, &QAction::triggered, this, &DayStylePage::newStyle);
  connect(modify_, &QAction::triggered, this, &DayStylePage::modifyStyle);
  connect(delete_, &QAction::triggered, this, &DayStylePage::deleteStyle);
  connect(list_, &QListWidget::customContextMenuRequested, this, &DayStylePage::showMenu);
  // Both the double-click and the menu command act on whichever item is current, through
  // currentStyle.
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { modifyStyle(); });
  connect(list_, &QListWidget::currentRowChanged, this, [this] { updateActions(); });

  reload();
}

// The current style is captured before the list is cleared, so the same style can be selected
// again afterwards. If loading fails, styles_ and the rows keep their old contents. Row colours
// are resolved against the palette at the time of the call.
void DayStylePage::reload() {
  const std::optional<DayStyle> current = currentStyle();
  auto loaded = LoadDayStyles(db_);
  if (!loaded) {
    qCWarning(lcStylePage) << "cannot read the day styles:" << loaded.error();
    return;
  }
  styles_ = *loaded;
  list_->clear();
  for (const DayStyle& style : styles_) {
    auto* item = new QListWidgetItem(style.name, list_);
    item->setData(kIdRole, style.id);
    item->setData(kColourRole, StyleQColor(style.colour, palette()));
    item->setData(Qt::DecorationRole, StyleIcon(paths_, style));
  }
  // If the previously selected style is gone, the cleared list keeps no current row, and
  // updateActions disables modify and delete.
  if (current) selectStyle(current->id);
  updateActions();
}

// This returns a copy from styles_, not from the item. It returns nullopt when there is no list,
// no current row, or the row's id is no longer in styles_.
std::optional<DayStyle> DayStylePage::currentStyle() const {
  const QListWidgetItem* item = list_ ? list_->currentItem() : nullptr;
  if (!item) return std::nullopt;
  const auto position = StylePosition(styles_, item->data(kIdRole).toInt());
  if (!position) return std::nullopt;
  return styles_.at(*position);
}

// Linear search by id. An id with no matching row leaves the selection as it was.
void DayStylePage::selectStyle(int id) {
  for (int row = 0; row < list_->count(); ++row) {
    if (list_->item(row)->data(kIdRole).toInt() == id) {
      list_->setCurrentRow(row);
      return;
    }
  }
}

void DayStylePage::updateActions() {
  const bool any = list_->currentItem() != nullptr;
  modify_->setEnabled(any);
  delete_->setEnabled(any);
}

// A right-click on a row makes that row current, so the menu commands act on it. A click on empty
// space keeps the earlier selection. The position arrives in viewport coordinates, hence the
// mapping through the viewport.
void DayStylePage::showMenu(const QPoint& position) {
  if (QListWidgetItem* item = list_->itemAt(position)) list_->setCurrentItem(item);
  updateActions();
  menu_->popup(list_->viewport()->mapToGlobal(position));
}

// The dialog writes the style itself in accept. The page only re-reads the list and selects the
// saved id. A cancel changes nothing and emits no signal.
void DayStylePage::newStyle() {
  DayStyleDialog dialog(db_, paths_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  reload();
  selectStyle(dialog.savedId());
  emit stylesChanged();
}

void DayStylePage::modifyStyle() {
  const std::optional<DayStyle> style = currentStyle();
  if (!style) return;
  DayStyleDialog dialog(db_, paths_, *style, this);
  if (dialog.exec() != QDialog::Accepted) return;
  reload();
  selectStyle(dialog.savedId());
  emit stylesChanged();
}

// CheckDeleteStyle gives either a refusal, shown as a warning, or a question to confirm. The row
// is remembered so that a neighbour can be selected afterwards. For example, deleting row 4 of 5
// leaves 4 rows, and row 3 becomes current.
void DayStylePage::deleteStyle() {
  const std::optional<DayStyle> style = currentStyle();
  if (!style) return;
  const StyleDeleteCheck check = CheckDeleteStyle(*style);
  if (!check.allowed) {
    MessageGateway::warn(this, check.message);
    return;
  }
  if (!MessageGateway::askYesNo(this, check.message)) return;
  const int row = list_->currentRow();
  if (const Status st = DeleteDayStyle(db_, style->id); !st) {
    // Gone already (or refused by the store): show what is there now.
    qCWarning(lcStylePage) << "cannot delete a day style:" << st.error();
    // After a failed delete the list is refreshed, but stylesChanged is not emitted.
    reload();
    return;
  }
  reload();
  if (list_->count() > 0) list_->setCurrentRow(qMin(row, list_->count() - 1));
  emit stylesChanged();
}

// The page is created without a parent; addPage attaches it to the options window.
DayStylePage* AddDayStylePage(OptionsDialog& options, db::Database& db, const AppPaths& paths) {
  auto* page = new DayStylePage(db, paths);
  options.addPage(page, QStringLiteral("日历类型"));
  return page;
}

}  // namespace velora::ui
