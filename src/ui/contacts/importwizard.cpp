/*
 * Runs the four-page import dialog: a file page, a card page for vCard, a mapping page for CSV and
 * a progress page, switched by next() and back() through showPage(). For CSV, loadPreview() reads
 * the first rows in the chosen encoding. It fills source_ from the trimmed header and mapping_
 * from AutoMapFields, and fillMapping() shows them as ticked source fields beside the caption
 * list. sourceSelected(), captionChosen() and sourceTicked() edit mapping_ and the ticks, with
 * syncing_ guarding against their own signals, and untickOthers() keeps one ticked field per
 * caption. runImport() turns this into importColumns(), runs one reader synchronously and returns
 * to returnPage_ on failure.
 */
#include "ui/contacts/importwizard.h"

#include "storage/database.h"
#include "ui/widgets/messagegateway.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <iterator>

namespace velora::ui {

using contacts::TextEncoding;

namespace {

// Turns a UTF-16 literal into a QString.
QString S(const char16_t* s) { return QString::fromUtf16(s); }

const QString kNext = QString::fromUtf16(u"下一步(&N)");
const QString kImport = QString::fromUtf16(u"导入");
const QString kFinish = QString::fromUtf16(u"完成");

// Encoding choices in the order of the box.
constexpr TextEncoding kEncodings[] = {TextEncoding::Auto, TextEncoding::Gb18030, TextEncoding::Utf8};

// Names the encoding a read detected, for the first item of the box; Auto gives an empty string.
QString encodingLabel(TextEncoding e) {
  switch (e) {
    case TextEncoding::Gb18030: return QStringLiteral("GB18030");
    case TextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TextEncoding::Utf16LE: return QStringLiteral("UTF-16LE");
    case TextEncoding::Utf16BE: return QStringLiteral("UTF-16BE");
    case TextEncoding::Auto: break;
  }
  return QString();
}

}  // namespace

// Tasks take the task caption list in place of the given one; the format is kept, and a task vCard
// import ends on the card page without reading anything.
ImportWizard::ImportWizard(db::Database& db, QList<CaptionPair> captions, TransferKind kind, TransferFormat format,
                           FileTransferHooks hooks, QWidget* parent)
    : QDialog(parent),
      db_(db),
      captions_(kind == TransferKind::Tasks ? contacts::TaskCaptionList() : std::move(captions)),
      kind_(kind),
      format_(format),
      hooks_(hooks.withDefaults()) {
  setWindowTitle(S(u"导入..."));
  setModal(true);

  // Added in Page order, since the stack indices are the enum values.
  pages_ = new QStackedWidget(this);
  pages_->addWidget(buildFilePage());
  pages_->addWidget(buildCardPage());
  pages_->addWidget(buildMappingPage());
  pages_->addWidget(buildProgressPage());

  const WizardButtons buttons = LayOutWizard(this, pages_, kNext);
  backButton_ = buttons.back;
  nextButton_ = buttons.next;
  cancelButton_ = buttons.cancel;
  connect(backButton_, &QPushButton::clicked, this, &ImportWizard::back);
  connect(nextButton_, &QPushButton::clicked, this, &ImportWizard::next);

  resize(680, 560);
  showPage(FilePage);
}

// --- Pages ---------------------------------------------------------------------------------------

QWidget* ImportWizard::buildFilePage() {
  auto* page = new QWidget;
  auto* label = new QLabel(S(u"选择要导入的文件："), page);
  pathEdit_ = new QLineEdit(page);
  pathEdit_->setObjectName(QStringLiteral("pathEdit"));
  pathEdit_->setReadOnly(true);
  // Clicking the read-only field also opens the file dialog, through eventFilter().
  pathEdit_->installEventFilter(this);
  auto* browseButton = new QPushButton(S(u"文件..."), page);
  browseButton->setObjectName(QStringLiteral("browseButton"));
  connect(browseButton, &QPushButton::clicked, this, &ImportWizard::browse);

  auto* row = new QHBoxLayout;
  row->addWidget(pathEdit_, 1);
  row->addWidget(browseButton);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(label);
  layout->addLayout(row);
  layout->addStretch();
  return page;
}

QWidget* ImportWizard::buildCardPage() {
  auto* page = new QWidget;
  allRecords_ = new QRadioButton(S(u"导入全部记录"), page);
  allRecords_->setObjectName(QStringLiteral("allRecords"));
  // Importing everything is the default; the two sibling radios are exclusive.
  allRecords_->setChecked(true);
  skipDuplicateCards_ = new QRadioButton(S(u"不导入名称重复记录"), page);
  skipDuplicateCards_->setObjectName(QStringLiteral("skipDuplicateCards"));
  skipDuplicateCards_->setToolTip(S(u"姓名和手机号码都与已有联系人相同的名片不导入"));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(allRecords_);
  layout->addWidget(skipDuplicateCards_);
  layout->addStretch();
  return page;
}

QWidget* ImportWizard::buildMappingPage() {
  auto* page = new QWidget;

  auto* encodingLabelWidget = new QLabel(S(u"文件编码："), page);
  encodingBox_ = new QComboBox(page);
  encodingBox_->setObjectName(QStringLiteral("encodingBox"));
  encodingBox_->addItem(S(u"自动检测"));
  encodingBox_->addItem(QStringLiteral("GB18030"));
  encodingBox_->addItem(QStringLiteral("UTF-8"));
  encodingLabelWidget->setBuddy(encodingBox_);
  // Re-reads the preview in the new encoding, but only once a file was loaded; this replaces the
  // mapping made so far.
  connect(encodingBox_, &QComboBox::currentIndexChanged, this, [this] {
    if (previewPath_.isEmpty()) return;
    loadPreview();
  });
  previewNote_ = new QLabel(page);
  previewNote_->setObjectName(QStringLiteral("previewNote"));
  previewNote_->setWordWrap(true);

  preview_ = new QTableWidget(page);
  preview_->setObjectName(QStringLiteral("preview"));
  preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  preview_->setSelectionMode(QAbstractItemView::NoSelection);
  // Rows one line high, matching the single-line cells.
  preview_->verticalHeader()->setDefaultSectionSize(preview_->fontMetrics().height() + 6);
  preview_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  preview_->setWordWrap(false);

  auto* sourceLabel = new QLabel(S(u"源字段名称："), page);
  sourceList_ = new TwoColumnCheckList(page);
  sourceList_->setObjectName(QStringLiteral("sourceFields"));
  // One source field at a time is selected, so captionChosen() has exactly one field to map.
  sourceList_->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(sourceList_, &QListWidget::itemSelectionChanged, this, &ImportWizard::sourceSelected);
  connect(sourceList_, &QListWidget::itemChanged, this, &ImportWizard::sourceTicked);

  auto* captionLabel = new QLabel(S(u"映射到："), page);
  captionList_ = new QListWidget(page);
  captionList_->setObjectName(QStringLiteral("captions"));
  captionList_->setSelectionMode(QAbstractItemView::SingleSelection);
  for (const CaptionPair& p : captions_) captionList_->addItem(p.caption);
  connect(captionList_, &QListWidget::itemClicked, this, &ImportWizard::captionChosen);

  skipDuplicateRows_ = new QCheckBox(S(u"不导入名称重复记录"), page);
  skipDuplicateRows_->setObjectName(QStringLiteral("skipDuplicateRows"));
  skipDuplicateRows_->setToolTip(S(u"姓名和手机号码都与已有联系人相同的记录不导入"));
  // Shown only for contacts; task imports never skip duplicates.
  skipDuplicateRows_->setVisible(kind_ == TransferKind::Contacts);

  auto* encodingRow = new QHBoxLayout;
  encodingRow->addWidget(encodingLabelWidget);
  encodingRow->addWidget(encodingBox_);
  encodingRow->addWidget(previewNote_, 1);

  auto* lists = new QGridLayout;
  lists->addWidget(sourceLabel, 0, 0);
  lists->addWidget(captionLabel, 0, 1);
  lists->addWidget(sourceList_, 1, 0);
  lists->addWidget(captionList_, 1, 1);
  // The source list gets twice the width of the caption list.
  lists->setColumnStretch(0, 2);
  lists->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(encodingRow);
  layout->addWidget(preview_, 2);
  layout->addLayout(lists, 3);
  layout->addWidget(skipDuplicateRows_);
  return page;
}

QWidget* ImportWizard::buildProgressPage() {
  auto* page = new QWidget;
  progressText_ = new QLabel(S(u"导入进度："), page);
  progress_ = new QProgressBar(page);
  progress_->setObjectName(QStringLiteral("progress"));
  resultLine_ = new QLabel(page);
  resultLine_->setObjectName(QStringLiteral("resultLine"));
  resultLine_->setWordWrap(true);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(progressText_);
  layout->addWidget(progress_);
  layout->addWidget(resultLine_);
  layout->addStretch();
  return page;
}

int ImportWizard::page() const { return pages_->currentIndex(); }

QString ImportWizard::path() const { return pathEdit_->text().trimmed(); }

void ImportWizard::setPath(const QString& path) { pathEdit_->setText(path); }

void ImportWizard::showPage(Page page) {
  pages_->setCurrentIndex(page);
  // Back exists only on the card and mapping pages; the progress page cannot go back.
  backButton_->setEnabled(page == CardPage || page == MappingPage);
  nextButton_->setText(page == MappingPage ? kImport : page == ProgressPage ? kFinish : kNext);
  // Off only on the progress page while running. On the mapping page, fillMapping() turns it off
  // again when a re-read gives no source fields.
  nextButton_->setEnabled(page != ProgressPage || !running_);
  cancelButton_->setEnabled(!running_);
}

// --- Navigation ----------------------------------------------------------------------------------

void ImportWizard::browse() {
  // The file filter follows the wizard's format.
  const QString filter = format_ == TransferFormat::VCard ? S(u"名片 (*.vcf)") : QStringLiteral("CSV (*.csv)");
  const QString chosen = hooks_.openFile(this, S(u"选择文件..."), filter);
  // A cancelled dialog leaves the previous path.
  if (!chosen.isEmpty()) pathEdit_->setText(chosen);
}

void ImportWizard::next() {
  if (running_) return;
  switch (page()) {
    case FilePage: {
      // Only an existing regular file moves on; a folder or a missing path keeps the page.
      if (!QFileInfo(path()).isFile()) return;
      if (format_ == TransferFormat::VCard) {
        showPage(CardPage);
        return;
      }
      // A new file is read afresh; coming back to the same file keeps the mapping made.
      if (previewPath_ != path()) {
        previewPath_ = path();
        // A failed read is reported and the path forgotten, so the next try reads the file again.
        if (!loadPreview()) {
          previewPath_.clear();
          return;
        }
      }
      showPage(MappingPage);
      return;
    }
    case CardPage:
      // Tasks have no card form: nothing to read.
      if (kind_ != TransferKind::Contacts) {
        accept();
        return;
      }
      // A failure brings the wizard back to this page.
      returnPage_ = CardPage;
      runImport();
      return;
    case MappingPage: {
      // The joined list is empty only when no ticked field maps to a caption (for example {"", "",
      // ""}).
      if (!importColumns().join(QString()).isEmpty()) {
        returnPage_ = MappingPage;
        runImport();
      } else {
        MessageGateway::warn(this, S(u"没有要导入的字段：请勾选源字段并把它映射到一个字段名称。"));
      }
      return;
    }
    case ProgressPage:
      accept();
      return;
  }
}

void ImportWizard::back() {
  if (running_) return;
  // Both the card and mapping pages go back to the file page.
  if (page() == CardPage || page() == MappingPage) showPage(FilePage);
}

bool ImportWizard::eventFilter(QObject* watched, QEvent* event) {
  // Only a mouse release on the path field opens the dialog.
  if (watched == pathEdit_ && event->type() == QEvent::MouseButtonRelease) {
    // After the release, so the click does not land on the dialog that opens.
    QMetaObject::invokeMethod(this, &ImportWizard::browse, Qt::QueuedConnection);
  }
  // The event is passed on, so the field still handles the click itself.
  return QDialog::eventFilter(watched, event);
}

void ImportWizard::reject() {
  // Cancel and Escape do nothing while an import runs.
  if (!running_) QDialog::reject();
}

void ImportWizard::closeEvent(QCloseEvent* event) {
  if (running_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// --- The mapping page ----------------------------------------------------------------------------

TextEncoding ImportWizard::chosenEncoding() const {
  const int i = encodingBox_->currentIndex();
  // An index outside the table, such as -1 for an empty box, falls back to automatic detection.
  return i >= 0 && i < int(std::size(kEncodings)) ? kEncodings[i] : TextEncoding::Auto;
}

bool ImportWizard::loadPreview() {
  // Reads at most kPreviewRows rows of previewPath_ in the chosen encoding.
  auto preview = contacts::PreviewCsv(previewPath_, kPreviewRows, chosenEncoding());
  if (!preview) {
    // Reached from the file page, the error goes to a message box and next() stays on the file
    // page.
    if (page() != MappingPage) {
      MessageGateway::warn(this, preview.error());
      return false;
    }
    // Another encoding was chosen on the page: say why nothing shows and let the user choose again.
    previewNote_->setText(preview.error());
    // Clearing source_ and mapping_ empties the lists, and fillMapping() then disables the import
    // button.
    source_.clear();
    mapping_.clear();
    preview_->clear();
    preview_->setRowCount(0);
    preview_->setColumnCount(0);
    fillMapping();
    return false;
  }
  // Keeps the encoding this read used.
  previewEncoding_ = preview->encoding;
  {
    // Blocked, so renaming the first item emits no signal from the box.
    const QSignalBlocker block(encodingBox_);
    // For example, a file detected as UTF-8 shows the first item with （UTF-8） appended.
    encodingBox_->setItemText(0, S(u"自动检测（%1）").arg(encodingLabel(preview->encoding)));
  }
  previewNote_->setText(S(u"前%1行预览：").arg(preview->rows.size()));

  source_ = preview->header;
  // Header names are trimmed before matching, so a header " Name " is matched as "Name".
  for (QString& field : source_) field = field.trimmed();
  const QList<int> auto_ = contacts::AutoMapFields(source_, captions_);
  // mapping_[i] holds a caption index for source field i, or a negative value when none matched;
  // fillMapping() and refreshPreviewHeader() read it for each field of source_.
  mapping_ = auto_;

  preview_->clear();
  preview_->setColumnCount(int(source_.size()));
  preview_->setRowCount(int(preview->rows.size()));
  for (int r = 0; r < preview->rows.size(); ++r) {
    const QStringList& row = preview->rows[r];
    // Short rows leave their last cells empty; cells beyond the header are not shown.
    for (int c = 0; c < source_.size() && c < row.size(); ++c) {
      // One line per cell: a value's line breaks are shown as a visible mark.
      QString text = row[c];
      // The CR LF pair is replaced first, so it becomes one mark and not two.
      text.replace(QStringLiteral("\r\n"), QStringLiteral(" ⏎ ")).replace(u'\n', QStringLiteral(" ⏎ "));
      auto* item = new QTableWidgetItem(text);
      // The tooltip keeps the original text with its line breaks.
      item->setToolTip(row[c]);
      preview_->setItem(r, c, item);
    }
  }
  fillMapping();
  return true;
}

void ImportWizard::fillMapping() {
  // syncing_ keeps the itemChanged and selection handlers from acting on items while they are
  // rebuilt.
  syncing_ = true;
  sourceList_->clear();
  // A field starts ticked exactly when it was mapped automatically.
  for (int i = 0; i < source_.size(); ++i) sourceList_->addCheckItem(source_[i], mapping_[i] >= 0);
  captionList_->clearSelection();
  captionList_->setCurrentRow(-1);
  syncing_ = false;
  refreshPreviewHeader();
  // On the mapping page, an empty header leaves nothing to import, so Import is disabled.
  nextButton_->setEnabled(page() != MappingPage || !source_.isEmpty());
}

// The preview's column titles show where each source field goes.
void ImportWizard::refreshPreviewHeader() {
  QStringList titles;
  for (int i = 0; i < source_.size(); ++i) {
    // For example, a ticked field mapped to caption 2 gets "→ " and that caption under its name;
    // an unticked or unmapped field gets （不导入）.
    const QString target = isTicked(i) && mapping_[i] >= 0 ? S(u"→ ") + captions_[mapping_[i]].caption : S(u"（不导入）");
    titles << source_[i] + u'\n' + target;
  }
  preview_->setHorizontalHeaderLabels(titles);
  preview_->resizeColumnsToContents();
  // Columns fit their text, but no wider than 220 pixels.
  for (int c = 0; c < preview_->columnCount(); ++c)
    preview_->setColumnWidth(c, qMin(preview_->columnWidth(c), 220));
}

QString ImportWizard::mappedCaption(int field) const {
  // value() gives -1 for a field outside mapping_.
  const int m = mapping_.value(field, -1);
  return m >= 0 ? captions_[m].caption : QString();
}

bool ImportWizard::isTicked(int field) const {
  // A row with no item counts as not ticked.
  const QListWidgetItem* item = sourceList_->item(field);
  return item && item->checkState() == Qt::Checked;
}

QStringList ImportWizard::importColumns() const {
  QStringList out;
  // One entry per source field in file order; an empty string means the field is not imported.
  for (int i = 0; i < source_.size(); ++i) {
    QString column;
    if (isTicked(i) && mapping_[i] >= 0) {
      // A caption stands for the first entry that carries it.
      const QString caption = captions_[mapping_[i]].caption;
      // When several captions share one text, the first entry's column is used for all of them.
      for (const CaptionPair& p : captions_) {
        if (p.caption == caption) {
          column = p.column;
          break;
        }
      }
    }
    out << column;
  }
  return out;
}

void ImportWizard::sourceSelected() {
  if (syncing_) return;
  const QList<QListWidgetItem*> selected = sourceList_->selectedItems();
  // No selection gives -1, for which mapping_.value() also gives -1.
  const int field = selected.isEmpty() ? -1 : sourceList_->row(selected.first());
  const int caption = mapping_.value(field, -1);
  syncing_ = true;
  captionList_->clearSelection();
  // Moves the caption list to the field's caption, or clears it when the field is unmapped.
  if (caption >= 0) {
    captionList_->setCurrentRow(caption);
    captionList_->scrollToItem(captionList_->item(caption));
  } else {
    captionList_->setCurrentRow(-1);
  }
  syncing_ = false;
}

void ImportWizard::captionChosen(QListWidgetItem* item) {
  if (syncing_ || !item) return;
  const QList<QListWidgetItem*> selected = sourceList_->selectedItems();
  // Without a selected source field no mapping changes.
  if (selected.isEmpty()) {
    MessageGateway::askYesNo(this, S(u"选择源字段名后才可以映射！"));
    return;
  }
  const int field = sourceList_->row(selected.first());
  // The clicked row is the caption index, since the caption list follows captions_ order.
  mapping_[field] = captionList_->row(item);
  // Only a ticked field takes the caption away from the others; an unticked field just records its
  // mapping.
  if (isTicked(field)) untickOthers(field);
  refreshPreviewHeader();
}

void ImportWizard::sourceTicked(QListWidgetItem* item) {
  if (syncing_ || !item) return;
  const int field = sourceList_->row(item);
  // Ticking a mapped field unticks the other ticked fields with the same caption; unticking only
  // changes the header.
  if (item->checkState() == Qt::Checked && mapping_.value(field, -1) >= 0) untickOthers(field);
  refreshPreviewHeader();
}

// One caption takes one source field: the one ticked or mapped last.
void ImportWizard::untickOthers(int field) {
  // Compared by caption text, so fields mapped to different entries with the same text count as
  // the same caption.
  const QString caption = mappedCaption(field);
  // Set while unticking, so sourceTicked() ignores each change made here.
  syncing_ = true;
  for (int i = 0; i < source_.size(); ++i) {
    if (i != field && isTicked(i) && mappedCaption(i) == caption) sourceList_->item(i)->setCheckState(Qt::Unchecked);
  }
  syncing_ = false;
}

// --- Running -------------------------------------------------------------------------------------

void ImportWizard::runImport() {
  running_ = true;
  result_ = {};
  resultLine_->clear();
  progress_->setRange(0, 0);  // the number of records is known only at the end
  progress_->setValue(0);
  progressText_->setText(S(u"导入进度："));
  showPage(ProgressPage);

  contacts::ImportOptions options;
  // vCard reads detect their own encoding; only CSV uses the box.
  options.encoding = format_ == TransferFormat::Csv ? chosenEncoding() : TextEncoding::Auto;
  // Duplicate skipping comes from the card page's radio for vCard and from the check box for CSV,
  // and is always off for tasks.
  options.skipDuplicates = kind_ == TransferKind::Contacts &&
                           (format_ == TransferFormat::VCard ? skipDuplicateCards_->isChecked()
                                                             : skipDuplicateRows_->isChecked());
  // Columns only for CSV: one entry per source field, empty for the fields left out.
  if (format_ == TransferFormat::Csv) options.columns = importColumns();
  options.progress = [this](int done, int total) {
    if (total >= 0) progress_->setRange(0, qMax(total, 1));
    // With a known total the bar is shown full at that total; otherwise it gets the running count
    // while the range stays as it is.
    progress_->setValue(total >= 0 ? total : done);
    progressText_->setText(S(u"导入进度：%1 条").arg(done));
    // The import runs on this thread (the database is single-threaded): keep the window painted.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };

  const QString file = path();
  if (format_ == TransferFormat::VCard)
    result_ = contacts::ReadContactCards(db_, file, options);
  else if (kind_ == TransferKind::Tasks)
    result_ = contacts::ReadTaskCsv(db_, file, options);
  else
    result_ = contacts::ReadContactCsv(db_, captions_, file, options);
  // Cleared before showPage(), so the buttons come back on.
  running_ = false;

  if (!result_.ok()) {
    // Nothing was written: back to where the import started, to choose again.
    showPage(returnPage_);
    MessageGateway::plain(this, S(contacts::kImportFailed) + u'\n' + result_.error);
    return;
  }
  // For example, 40 imported and 3 skipped fill a bar of 43; an empty file gives 0..1, shown full.
  const int total = result_.imported + result_.skipped;
  progress_->setRange(0, qMax(total, 1));
  progress_->setValue(qMax(total, 1));
  progressText_->setText(S(u"导入进度："));
  resultLine_->setText(S(u"已导入 %1 条记录，跳过 %2 条重复记录。").arg(result_.imported).arg(result_.skipped));
  showPage(ProgressPage);
  // Emitted only on success, with the number imported; skipped records are not counted.
  emit imported(result_.imported);
}

}  // namespace velora::ui
