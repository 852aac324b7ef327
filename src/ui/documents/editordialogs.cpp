/*
 * Builds the HTML editor's helper dialogs in Qt widgets; the HTML fragments, date text, emoticon
 * file list and paging, and template tabs come from the docs functions the header includes. The
 * table, link and date dialogs read their controls only when fragment() or text() is called after
 * the dialog has run. The emoticon picker keeps a page index over the file list that reload()
 * loads, and its event filter turns entering a cell into a preview and a release on the preview
 * into a pick. The template and folder choosers keep the choice in members the caller reads after
 * exec() returns.
 */
#include "ui/documents/editordialogs.h"

#include "ui/widgets/datepopup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velora::ui {

namespace {
// Wraps a UTF-16 literal as a QString, so the Chinese captions can be written as u"" literals.
QString S(const char16_t* s) { return QString::fromUtf16(s); }

// The range is set before the value; otherwise the default range of 0 to 99 would clamp a starting
// value such as the table width's 100 down to 99.
QSpinBox* spin(QWidget* parent, const char* name, int min, int max, int value) {
  auto* b = new QSpinBox(parent);
  b->setObjectName(QLatin1String(name));
  b->setRange(min, max);
  b->setValue(value);
  return b;
}

// OK accepts and Cancel rejects the dialog passed in; the OK button also gets the object name "ok"
// so it can be found by name.
QDialogButtonBox* okCancel(QDialog* d) {
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  box->button(QDialogButtonBox::Ok)->setText(S(u"确定"));
  box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
  box->button(QDialogButtonBox::Cancel)->setText(S(u"取消"));
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return box;
}

// An unreadable file yields a null pixmap. Only pictures larger than size in either dimension are
// scaled, keeping the aspect ratio: 56×28 at size 28 becomes 28×14, while 20×20 stays as it is.
QPixmap picture(const QString& path, int size) {
  QImageReader reader(path);
  QImage img = reader.read();
  if (img.isNull()) return {};
  if (img.width() > size || img.height() > size) img = img.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return QPixmap::fromImage(img);
}
}  // namespace

// --- 插入表格 ---

TableDialog::TableDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(S(u"插入表格"));
  auto* form = new QFormLayout(this);
  // Rows 1 to 999 (default 3), columns 1 to 99 (default 2), border 0 to 99 (default 1), width 1 to
  // 100 percent (default 100).
  rows_ = spin(this, "rows", 1, 999, 3);
  columns_ = spin(this, "columns", 1, 99, 2);
  border_ = spin(this, "border", 0, 99, 1);
  width_ = spin(this, "width", 1, 100, 100);
  width_->setSuffix(QStringLiteral("%"));
  form->addRow(S(u"行："), rows_);
  form->addRow(S(u"列："), columns_);
  form->addRow(S(u"边框："), border_);
  form->addRow(S(u"宽度："), width_);
  form->addRow(okCancel(this));
}

QString TableDialog::fragment() const {
  return docs::TableFragment(rows_->value(), columns_->value(), border_->value(), width_->value());
}

// --- 插入超级连接 ---

LinkDialog::LinkDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(S(u"插入超级连接"));
  auto* form = new QFormLayout(this);
  url_ = new QLineEdit(QStringLiteral("http://"), this);
  url_->setObjectName(QStringLiteral("url"));
  text_ = new QLineEdit(this);
  text_->setObjectName(QStringLiteral("text"));
  form->addRow(S(u"网址（URL）："), url_);
  form->addRow(S(u"显示信息："), text_);
  form->addRow(okCancel(this));
  resize(420, sizeHint().height());
}

QString LinkDialog::fragment() const { return docs::LinkFragment(url_->text(), text_->text()); }

// --- 插入日期 ---

DateDialog::DateDialog(const QDateTime& now, QWidget* parent) : QDialog(parent), now_(now) {
  setWindowTitle(S(u"插入日期"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  date_ = new QDateEdit(now.date(), this);
  date_->setObjectName(QStringLiteral("date"));
  UseProgramCalendar(date_);
  auto* today = new QPushButton(S(u"今天"), this);
  connect(today, &QPushButton::clicked, this, [this] { date_->setDate(now_.date()); });
  top->addWidget(date_);
  top->addWidget(today);
  layout->addLayout(top);
  weekday_ = new QComboBox(this);
  weekday_->setObjectName(QStringLiteral("weekday"));
  weekday_->addItems(docs::WeekdayChoices());
  layout->addWidget(weekday_);
  formats_ = new QListWidget(this);
  formats_->setObjectName(QStringLiteral("formats"));
  for (const auto& row : docs::DateFormatRows()) formats_->addItem(row.caption);
  // The first format row is selected from the start, so text() uses format 0 unless the user picks
  // another.
  formats_->setCurrentRow(0);
  layout->addWidget(formats_);
  time_ = new QComboBox(this);
  time_->setObjectName(QStringLiteral("time"));
  time_->addItems(docs::TimeChoices());
  layout->addWidget(time_);
  layout->addWidget(okCancel(this));
}

QString DateDialog::text() const {
  // The date comes from the edit and the time of day from now_. std::max turns a current row of -1
  // (no selection) into format 0.
  return docs::DateText(QDateTime(date_->date(), now_.time()), std::max(formats_->currentRow(), 0),
                        weekday_->currentIndex(), time_->currentIndex());
}

// --- Emoticons ---

EmoticonPicker::EmoticonPicker(const QString& folder, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), folder_(folder) {
  setWindowTitle(S(u"表情"));
  setObjectName(QStringLiteral("emoticonPicker"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->setSpacing(0);
  // Each cell keeps its page-relative index in the "cell" property, which eventFilter reads back.
  // Its grid place is i / columns and i % columns: with 11 columns, cell 23 sits in row 2, column
  // 1.
  for (int i = 0; i < docs::kEmoticonColumns * docs::kEmoticonRows; ++i) {
    auto* cell = new QToolButton(this);
    cell->setFixedSize(30, 30);
    cell->setIconSize(QSize(28, 28));
    cell->setAutoRaise(true);
    cell->setProperty("cell", i);
    // The filter receives each cell's Enter events, which drive the preview.
    cell->installEventFilter(this);
    connect(cell, &QToolButton::clicked, this, [this, i] { pickCell(i); });
    grid->addWidget(cell, i / docs::kEmoticonColumns, i % docs::kEmoticonColumns);
    cells_ << cell;
  }
  layout->addLayout(grid);
  auto* bar = new QHBoxLayout;
  auto* prev = new QPushButton(S(u"前页"), this);
  auto* next = new QPushButton(S(u"后页"), this);
  pageLabel_ = new QLabel(this);
  pageLabel_->setObjectName(QStringLiteral("pageLabel"));
  auto* add = new QPushButton(S(u"添加表情"), this);
  auto* refresh = new QPushButton(S(u"刷新"), this);
  auto* close = new QPushButton(S(u"关闭"), this);
  // Both buttons step by one page; showPage clamps the result, so they stop at the first and last
  // page.
  connect(prev, &QPushButton::clicked, this, [this] { showPage(page_ - 1); });
  connect(next, &QPushButton::clicked, this, [this] { showPage(page_ + 1); });
  connect(add, &QPushButton::clicked, this, &EmoticonPicker::addRequested);
  connect(refresh, &QPushButton::clicked, this, &EmoticonPicker::reload);
  // Close only hides the window; the picker stays alive with its page and file list.
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
  for (QWidget* w : {static_cast<QWidget*>(prev), static_cast<QWidget*>(pageLabel_), static_cast<QWidget*>(next),
                     static_cast<QWidget*>(add), static_cast<QWidget*>(refresh), static_cast<QWidget*>(close)})
    bar->addWidget(w);
  layout->addLayout(bar);
  // The preview is a child label laid over the cells, hidden until a hover. Its filter catches the
  // mouse release that picks the hovered picture.
  preview_ = new QLabel(this);
  preview_->setFixedSize(60, 60);
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setFrameShape(QFrame::Box);
  preview_->setAutoFillBackground(true);
  preview_->installEventFilter(this);
  preview_->hide();
  reload();
}

void EmoticonPicker::reload() {
  files_ = docs::EmoticonFiles(folder_);
  showPage(0);
}

int EmoticonPicker::pageCount() const { return docs::EmoticonPageCount(int(files_.size())); }

void EmoticonPicker::showPage(int page) {
  // Out-of-range pages are clamped; for example, page 5 with 3 pages shows page index 2.
  page_ = std::clamp(page, 0, pageCount() - 1);
  // The page's first file is page × cell count. Cells past the end of the list are cleared and
  // disabled so they react to neither hover nor click.
  const int first = page_ * int(cells_.size());
  for (int i = 0; i < cells_.size(); ++i) {
    const int at = first + i;
    QToolButton* cell = cells_.at(i);
    if (at < files_.size()) {
      cell->setIcon(QIcon(picture(files_.at(at), 28)));
      cell->setToolTip(docs::IconCaption(files_.at(at)));
      cell->setEnabled(true);
    } else {
      cell->setIcon(QIcon());
      cell->setToolTip({});
      cell->setEnabled(false);
    }
  }
  // The label shows the page 1-based, e.g. "2/3" for page index 1 of three.
  pageLabel_->setText(QStringLiteral("%1/%2").arg(page_ + 1).arg(pageCount()));
  // Any preview belongs to the previous page's cell, so it is hidden.
  preview_->hide();
}

void EmoticonPicker::pickCell(int index) {
  // Maps the page-relative cell to a list index; an index outside the list, such as an empty cell,
  // does nothing.
  const int at = page_ * int(cells_.size()) + index;
  if (at < 0 || at >= files_.size()) return;
  preview_->hide();
  // The picker hides before emitting, so receivers of picked see it closed.
  hide();
  emit picked(files_.at(at));
}

void EmoticonPicker::hover(int index, QWidget* cell) {
  const int at = page_ * int(cells_.size()) + index;
  // Cells past the end of the list show no preview. hovered_ records the cell so that a release on
  // the preview knows which file to pick.
  if (at >= files_.size()) return;
  hovered_ = index;
  preview_->setPixmap(picture(files_.at(at), 58));
  // Near the cell, kept inside the window.
  QPoint p = cell->mapTo(this, QPoint(cell->width(), cell->height()));
  p.setX(std::min(p.x(), width() - preview_->width()));
  p.setY(std::min(p.y(), height() - preview_->height()));
  preview_->move(p);
  preview_->show();
  preview_->raise();
}

bool EmoticonPicker::eventFilter(QObject* watched, QEvent* event) {
  // A release on the preview picks the last hovered cell and is consumed; before any hover,
  // hovered_ is -1 and nothing is picked.
  if (watched == preview_ && event->type() == QEvent::MouseButtonRelease) {
    if (hovered_ >= 0) pickCell(hovered_);
    return true;
  }
  // Only enabled cells show a preview. Every event still goes on to the base filter.
  if (event->type() == QEvent::Enter) {
    if (auto* cell = qobject_cast<QToolButton*>(watched); cell && cell->isEnabled())
      hover(cell->property("cell").toInt(), cell);
  }
  return QWidget::eventFilter(watched, event);
}

// --- 选择模板 ---

TemplateChooser::TemplateChooser(const QString& thumbRoot, const QString& pageRoot, QWidget* parent)
    : QDialog(parent), tabs_(docs::TemplateTabs(thumbRoot, pageRoot)) {
  setWindowTitle(S(u"选择模板"));
  auto* layout = new QVBoxLayout(this);
  tabWidget_ = new QTabWidget(this);
  tabWidget_->setObjectName(QStringLiteral("tabs"));
  // One icon list per tab. Its lambda captures the tab index t, so a row change reports which tab
  // it came from.
  for (int t = 0; t < tabs_.size(); ++t) {
    auto* list = new QListWidget(tabWidget_);
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(120, 90));
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    for (const docs::TemplateItem& item : tabs_.at(t).items)
      list->addItem(new QListWidgetItem(QIcon(picture(item.thumbnail, 120)), item.caption));
    connect(list, &QListWidget::currentRowChanged, this, [this, t](int row) { selectItem(t, row); });
    // A double-click finishes as "使用选中模板", with whatever selectItem last recorded.
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { finish(Choice::UseSelected); });
    tabWidget_->addTab(list, tabs_.at(t).caption);
  }
  layout->addWidget(tabWidget_);
  selectedLabel_ = new QLabel(S(u" 未选中模板"), this);
  selectedLabel_->setObjectName(QStringLiteral("selectedLabel"));
  layout->addWidget(selectedLabel_);
  auto* bar = new QHBoxLayout;
  dontAsk_ = new QCheckBox(S(u"不再提示"), this);
  dontAsk_->setObjectName(QStringLiteral("dontAsk"));
  auto* use = new QPushButton(S(u"使用选中模板"), this);
  use->setObjectName(QStringLiteral("useSelected"));
  auto* none = new QPushButton(S(u"不使用模板"), this);
  none->setObjectName(QStringLiteral("noTemplate"));
  auto* cancel = new QPushButton(S(u"取消"), this);
  connect(use, &QPushButton::clicked, this, [this] { finish(Choice::UseSelected); });
  connect(none, &QPushButton::clicked, this, [this] { finish(Choice::NoTemplate); });
  // Cancel rejects and leaves choice_ at its initial Cancel.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  bar->addWidget(dontAsk_);
  bar->addStretch();
  bar->addWidget(use);
  bar->addWidget(none);
  bar->addWidget(cancel);
  layout->addLayout(bar);
  resize(560, 420);
}

bool TemplateChooser::dontAskAgain() const { return dontAsk_->isChecked(); }

void TemplateChooser::selectItem(int tab, int index) {
  // A tab or row out of range, such as -1 when a list loses its current row, is ignored and the
  // earlier selection stays.
  if (tab < 0 || tab >= tabs_.size() || index < 0 || index >= tabs_.at(tab).items.size()) return;
  const docs::TemplateItem& item = tabs_.at(tab).items.at(index);
  selected_ = item.page;
  // Items of the first tab are shown by caption alone, those of other tabs as "tab caption/item
  // caption". An item with an empty page counts as no template.
  const QString prefix = tab == 0 ? QString() : tabs_.at(tab).caption + u'/';
  selectedLabel_->setText(item.page.isEmpty() ? S(u" 未选中模板") : S(u" 选中模板：") + prefix + item.caption);
}

void TemplateChooser::finish(Choice choice) {
  // "不使用模板" clears any earlier selection, so selectedPage() returns empty. Both choices accept the
  // dialog.
  choice_ = choice;
  if (choice == Choice::NoTemplate) selected_.clear();
  accept();
}

// --- 选择 (保存到...) ---

FolderChooser::FolderChooser(const docs::DocTree& tree, QWidget* parent) : QDialog(parent), tree_(tree) {
  setWindowTitle(S(u"选择"));
  auto* layout = new QVBoxLayout(this);
  view_ = new QTreeWidget(this);
  view_->setObjectName(QStringLiteral("tree"));
  view_->setHeaderHidden(true);
  auto* root = new QTreeWidgetItem(view_, {S(u"分类")});
  // Each item keeps its node id under Qt::UserRole; the root "分类" holds 0.
  root->setData(0, Qt::UserRole, qint64(0));
  // Recurses through the children lists of the copied tree. Child ids without a node are skipped
  // together with everything below them.
  std::function<void(QTreeWidgetItem*, qint64)> fill = [&](QTreeWidgetItem* item, qint64 id) {
    for (qint64 child : tree_.children.value(id)) {
      const docs::DocNode* n = tree_.node(child);
      if (!n) continue;
      auto* c = new QTreeWidgetItem(item, {n->title});
      c->setData(0, Qt::UserRole, n->id);
      fill(c, child);
    }
  };
  fill(root, 0);
  // Everything is expanded and the root is made current, so with no other choice chosenFolder()
  // returns 0.
  view_->expandAll();
  view_->setCurrentItem(root);
  connect(view_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
  layout->addWidget(view_);
  layout->addWidget(okCancel(this));
  resize(320, 420);
}

void FolderChooser::choose(qint64 id) {
  // Walks the items depth-first and makes the first one with the id current. An unknown id leaves
  // the current item unchanged.
  QTreeWidgetItemIterator it(view_);
  for (; *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toLongLong() == id) {
      view_->setCurrentItem(*it);
      return;
    }
}

qint64 FolderChooser::chosenFolder() const {
  const QTreeWidgetItem* item = view_->currentItem();
  // With no current item, the root (0) is returned.
  if (!item) return 0;
  const qint64 id = item->data(0, Qt::UserRole).toLongLong();
  const docs::DocNode* n = tree_.node(id);
  // An article resolves to its parent in treeParent (0 when it has none there): article 42 under
  // folder 7 gives 7. A folder or the root is returned as itself.
  if (n && n->kind == docs::NodeKind::Article) return tree_.treeParent.value(id, 0);
  return id;
}

}  // namespace velora::ui
