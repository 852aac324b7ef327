/*
 * Runs the three-page export dialog. A QStackedWidget holds the target, choice and progress pages,
 * and next() and back() move between them through showPage(), which also sets the shared button
 * row from running_. The target page fixes the flavor. flavorChanged() then decides whether the
 * target is a folder (one vCard 2.1 file per contact) or a file, and builds the folder tree on
 * first need. From the choice page, next() checks the input and calls runExport(). runExport()
 * reads csvFlavor(), chosenKeys() and chosenColumns(), calls one writer synchronously, and keeps
 * result_ and resultPath_ for lastResult(), resultPath() and viewResult(). While running_ is set,
 * navigation, cancel and closing are refused.
 */
#include "ui/contacts/exportwizard.h"

#include "storage/database.h"
#include "ui/widgets/datepopup.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/typeddatetime.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

namespace velora::ui {

using contacts::CsvFlavor;

namespace {

// Turns a UTF-16 literal into a QString; the translated texts here go through it.
QString S(const char16_t* s) { return QString::fromUtf16(s); }

// Shared by the constructor and showPage(), which swaps the next button's text between this and
// kFinish; the ampersand marks the mnemonic key.
const QString kNext = QString::fromUtf16(u"下一步(&N)");
const QString kFinish = QString::fromUtf16(u"完成");

// Picks the root of the folder tree and the start of the folder dialog: the hook's folderRoot if
// set, else the writable desktop folder when it exists as a directory, else the home folder.
QString folderTreeRoot(const QString& given) {
  if (!given.isEmpty()) return given;
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (!desktop.isEmpty() && QFileInfo(desktop).isDir()) return desktop;
  return QDir::homePath();
}

}  // namespace

// For tasks the initialisers replace the given captions with the task caption list and the format
// with CSV, so every later check of format_ sees Csv for tasks. Hooks are completed with
// withDefaults() before any page is built, because buildChoicePage() calls hooks_.today().
ExportWizard::ExportWizard(db::Database& db, QList<CaptionPair> captions, TransferKind kind, TransferFormat format,
                           QList<qint64> selectedKeys, FileTransferHooks hooks, QWidget* parent)
    : QDialog(parent),
      db_(db),
      captions_(kind == TransferKind::Tasks ? contacts::TaskCaptionList() : std::move(captions)),
      kind_(kind),
      format_(kind == TransferKind::Tasks ? TransferFormat::Csv : format),
      selectedKeys_(std::move(selectedKeys)),
      hooks_(hooks.withDefaults()) {
  setWindowTitle(S(u"导出..."));
  setModal(true);

  // Pages are added in the order of the Page enum, because showPage() and page() use the enum
  // values directly as stack indices.
  pages_ = new QStackedWidget(this);
  pages_->addWidget(buildTargetPage());
  pages_->addWidget(buildChoicePage());
  pages_->addWidget(buildProgressPage());

  const WizardButtons buttons = LayOutWizard(this, pages_, kNext);
  backButton_ = buttons.back;
  nextButton_ = buttons.next;
  cancelButton_ = buttons.cancel;
  connect(backButton_, &QPushButton::clicked, this, &ExportWizard::back);
  connect(nextButton_, &QPushButton::clicked, this, &ExportWizard::next);

  resize(600, 480);
  // Called once here so the label, buttons and folder tree match the default flavor; the radio's
  // toggled signal reports only later changes, and for CSV nothing is connected to it.
  flavorChanged();
  showPage(TargetPage);
}

// --- Pages ---------------------------------------------------------------------------------------

QWidget* ExportWizard::buildTargetPage() {
  auto* page = new QWidget;
  targetLabel_ = new QLabel(page);
  targetEdit_ = new QLineEdit(page);
  targetEdit_->setObjectName(QStringLiteral("targetEdit"));
  // Read-only, so the target comes only from browse(), browseFolder(), a click in the folder tree
  // or setTarget().
  targetEdit_->setReadOnly(true);
  browseButton_ = new QPushButton(S(u"文件..."), page);
  browseButton_->setObjectName(QStringLiteral("browseButton"));
  connect(browseButton_, &QPushButton::clicked, this, &ExportWizard::browse);
  folderButton_ = new QPushButton(S(u"文件夹..."), page);
  folderButton_->setObjectName(QStringLiteral("folderButton"));
  connect(folderButton_, &QPushButton::clicked, this, &ExportWizard::browseFolder);

  auto* row = new QHBoxLayout;
  row->addWidget(targetEdit_, 1);
  row->addWidget(browseButton_);
  row->addWidget(folderButton_);

  folderTree_ = new QTreeView(page);
  folderTree_->setObjectName(QStringLiteral("folderTree"));
  folderTree_->setHeaderHidden(true);
  // Hidden until flavorChanged() sees the per-contact card flavor, which also builds the tree's
  // model.
  folderTree_->setVisible(false);

  auto* formatBox = new QGroupBox(S(u"文件格式"), page);
  auto* formats = new QVBoxLayout(formatBox);
  auto* group = new QButtonGroup(formatBox);
  // Every radio joins one exclusive QButtonGroup, so exactly one flavor is checked at a time.
  auto radio = [&](const char16_t* text, const char* name) {
    auto* r = new QRadioButton(S(text), formatBox);
    r->setObjectName(QLatin1String(name));
    group->addButton(r);
    formats->addWidget(r);
    return r;
  };
  // Only the pair for the wizard's format is created; the other two pointers stay null, which
  // csvFlavor() and cardFlavor() test before reading them.
  if (format_ == TransferFormat::Csv) {
    csvGb18030_ = radio(u"CSV，GB18030 编码（默认，兼容 GBK）", "csvGb18030");
    csvUtf8_ = radio(u"CSV，UTF-8 编码（带 BOM）", "csvUtf8");
    csvGb18030_->setChecked(true);
  } else {
    card21_ = radio(u"GBK vCard 2.1（默认，每个联系人一个文件）", "card21");
    card30_ = radio(u"UTF-8 vCard 3.0（全部联系人在一个文件中）", "card30");
    card21_->setChecked(true);
    // Only card21_ is connected: checking either radio changes card21_'s state, so this one
    // connection catches both directions.
    connect(card21_, &QRadioButton::toggled, this, &ExportWizard::flavorChanged);
  }

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(targetLabel_);
  layout->addLayout(row);
  layout->addWidget(folderTree_, 1);
  layout->addWidget(formatBox);
  layout->addStretch(0);
  return page;
}

QWidget* ExportWizard::buildChoicePage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  if (kind_ == TransferKind::Tasks) {
    auto dateEdit = [&](const char* name) {
      // Both dates start at hooks_.today(), so the default range is a single day.
      auto* e = new QDateEdit(hooks_.today(), page);
      e->setObjectName(QLatin1String(name));
      e->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
      UseProgramCalendar(e);
      AcceptTypedDateTime(e);
      return e;
    };
    startDate_ = dateEdit("startDate");
    endDate_ = dateEdit("endDate");
    auto* form = new QFormLayout;
    form->addRow(S(u"开始日期："), startDate_);
    form->addRow(S(u"结束日期："), endDate_);
    layout->addLayout(form);
    layout->addStretch();
    return page;
  }

  fieldList_ = new TwoColumnCheckList(page);
  fieldList_->setObjectName(QStringLiteral("fieldList"));
  // Items follow captions_ order, so row i of the list stands for captions_[i]; chosenColumns()
  // relies on this.
  for (const CaptionPair& p : captions_) fieldList_->addCheckItem(p.caption, true);
  // The first field (the name) always goes out.
  connect(fieldList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    // Clearing row 0 re-ticks it at once; that re-tick emits itemChanged again, but the state is
    // then Checked and the handler stops.
    if (fieldList_->row(item) == 0 && item->checkState() != Qt::Checked) item->setCheckState(Qt::Checked);
  });
  allFields_ = new QPushButton(S(u"全选"), page);
  allFields_->setObjectName(QStringLiteral("allFields"));
  noFields_ = new QPushButton(S(u"全不选"), page);
  noFields_->setObjectName(QStringLiteral("noFields"));
  connect(allFields_, &QPushButton::clicked, this, &ExportWizard::selectAllFields);
  connect(noFields_, &QPushButton::clicked, this, &ExportWizard::selectNoFields);

  onlySelected_ = new QRadioButton(S(u"只导出选择用户"), page);
  onlySelected_->setObjectName(QStringLiteral("onlySelected"));
  everyone_ = new QRadioButton(S(u"导出所有用户"), page);
  everyone_->setObjectName(QStringLiteral("everyone"));
  if (selectedKeys_.isEmpty()) {
    // Nothing is selected in the view: only "every contact" can write anything.
    onlySelected_->setEnabled(false);
    everyone_->setChecked(true);
  } else {
    onlySelected_->setChecked(true);
    // For example, three selected keys give the label with （3 人） appended.
    onlySelected_->setText(S(u"只导出选择用户") + S(u"（%1 人）").arg(selectedKeys_.size()));
  }

  auto* fieldButtons = new QHBoxLayout;
  fieldButtons->addWidget(allFields_);
  fieldButtons->addWidget(noFields_);
  fieldButtons->addStretch();
  auto* who = new QHBoxLayout;
  who->addWidget(onlySelected_);
  who->addWidget(everyone_);
  who->addStretch();

  // For vCard the field list and its buttons are built but hidden, so fieldList_ is never null for
  // contacts; chosenColumns() therefore also checks format_.
  const bool csv = format_ == TransferFormat::Csv;
  fieldList_->setVisible(csv);
  allFields_->setVisible(csv);
  noFields_->setVisible(csv);
  auto* fieldsLabel = new QLabel(S(u"导出字段："), page);
  fieldsLabel->setVisible(csv);
  layout->addWidget(fieldsLabel);
  layout->addWidget(fieldList_, 1);
  layout->addLayout(fieldButtons);
  layout->addLayout(who);
  if (!csv) layout->addStretch();
  return page;
}

QWidget* ExportWizard::buildProgressPage() {
  auto* page = new QWidget;
  auto* label = new QLabel(S(u"导出进度："), page);
  progress_ = new QProgressBar(page);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setFormat(QStringLiteral("%v / %m"));
  resultLine_ = new QLabel(page);
  resultLine_->setObjectName(QStringLiteral("resultLine"));
  resultLine_->setWordWrap(true);
  resultLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  viewButton_ = new QPushButton(S(u"察看结果"), page);
  viewButton_->setObjectName(QStringLiteral("viewButton"));
  viewButton_->setEnabled(false);
  connect(viewButton_, &QPushButton::clicked, this, &ExportWizard::viewResult);
  auto* row = new QHBoxLayout;
  row->addWidget(viewButton_);
  row->addStretch();
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(label);
  layout->addWidget(progress_);
  layout->addWidget(resultLine_);
  layout->addLayout(row);
  layout->addStretch();
  return page;
}

// Back is off on the target page and during an export, and on the progress page next reads as
// finish; next and cancel stay disabled while running_ is set.
void ExportWizard::showPage(Page page) {
  pages_->setCurrentIndex(page);
  backButton_->setEnabled(!running_ && page != TargetPage);
  nextButton_->setText(page == ProgressPage ? kFinish : kNext);
  nextButton_->setEnabled(!running_);
  cancelButton_->setEnabled(!running_);
}

int ExportWizard::page() const { return pages_->currentIndex(); }

// Trimmed, so a target of only spaces counts as empty in next() and browse().
QString ExportWizard::target() const { return targetEdit_->text().trimmed(); }

void ExportWizard::setTarget(const QString& target) { targetEdit_->setText(target); }

contacts::CsvFlavor ExportWizard::csvFlavor() const {
  // Gb18030 unless the UTF-8 radio exists and is checked; for vCard exports that radio is null, so
  // the answer is always Gb18030.
  return csvUtf8_ && csvUtf8_->isChecked() ? CsvFlavor::Utf8WithBom : CsvFlavor::Gb18030;
}

ExportWizard::CardFlavor ExportWizard::cardFlavor() const {
  // PerContact21 unless the 3.0 radio exists and is checked; for CSV, and so for every task
  // export, it is always PerContact21.
  return card30_ && card30_->isChecked() ? CardFlavor::OneFile30 : CardFlavor::PerContact21;
}

// One card per contact needs a folder; everything else a file.
void ExportWizard::flavorChanged() {
  // Only vCard with the per-contact flavor writes into a folder; CSV and the single 3.0 file write
  // to a file.
  const bool folder = format_ == TransferFormat::VCard && cardFlavor() == CardFlavor::PerContact21;
  targetLabel_->setText(folder ? S(u"导出到文件夹：") : S(u"导出文件另存为："));
  browseButton_->setVisible(!folder);
  folderButton_->setVisible(folder);
  folderTree_->setVisible(folder);
  const QFileInfo current(target());
  // A target of the wrong kind is dropped. For example, a folder chosen for 2.1 cards is cleared
  // on switching to the single 3.0 file. A path that does not exist is not a directory, so it is
  // kept for a file flavor and cleared for the folder flavor.
  if (!target().isEmpty() && current.isDir() != folder) targetEdit_->clear();
  if (folder) ensureFolderTree();
}

void ExportWizard::ensureFolderTree() {
  // Built once, on the first switch to the folder flavor; later calls return at once.
  if (folderModel_) return;
  folderModel_ = new QFileSystemModel(this);
  // Directories only, without the . and .. entries.
  folderModel_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  folderModel_->setReadOnly(true);
  const QString root = folderTreeRoot(hooks_.folderRoot);
  folderModel_->setRootPath(root);
  folderTree_->setModel(folderModel_);
  folderTree_->setRootIndex(folderModel_->index(root));
  // Column 0 holds the name; the model's other columns are hidden.
  for (int c = 1; c < folderModel_->columnCount(); ++c) folderTree_->hideColumn(c);
  connect(folderTree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& index) {
            // A folder picked in the tree becomes the target, written with native separators.
            if (index.isValid()) targetEdit_->setText(QDir::toNativeSeparators(folderModel_->filePath(index)));
          });
}

// --- Step 1 --------------------------------------------------------------------------------------

void ExportWizard::browse() {
  const bool card = format_ == TransferFormat::VCard;
  const QString extension = card ? QStringLiteral("vcf") : QStringLiteral("csv");
  const QString filter = card ? S(u"名片 (*.vcf)") : QStringLiteral("CSV (*.csv)");
  // The current target seeds the dialog; without one, a default name with the format's extension
  // under the home folder is suggested.
  QString suggested = target();
  if (suggested.isEmpty()) {
    const QString name = kind_ == TransferKind::Tasks ? S(u"任务") : S(u"人脉");
    suggested = QDir(QDir::homePath()).filePath(name + u'.' + extension);
  }
  // The default hook passes DontConfirmOverwrite, so the question below is the only overwrite
  // check.
  QString chosen = hooks_.saveFile(this, S(u"另存为..."), suggested, filter);
  if (chosen.isEmpty()) return;
  // The extension first, so the question is about the file that will really be written.
  if (QFileInfo(chosen).suffix().toLower() != extension) chosen += u'.' + extension;
  if (QFileInfo::exists(chosen)) {
    const auto answer = MessageGateway::show({this, S(u"文件已经存在，确认覆盖吗？"), QStringLiteral("Velora"),
                                              MsgIcon::Information, QMessageBox::Yes | QMessageBox::No});
    // Any answer but Yes leaves the previous target unchanged.
    if (answer != QMessageBox::Yes) return;
  }
  targetEdit_->setText(chosen);
}

void ExportWizard::browseFolder() {
  // Starts from the current target, or from the folder tree's root when there is none.
  const QString chosen = hooks_.chooseFolder(this, S(u"选择文件夹"), target().isEmpty() ? folderTreeRoot(hooks_.folderRoot) : target());
  if (chosen.isEmpty()) return;
  targetEdit_->setText(QDir::toNativeSeparators(chosen));
  if (folderModel_) {
    const QModelIndex index = folderModel_->index(chosen);
    if (index.isValid()) {
      // The blocker keeps the tree's currentChanged handler from writing the path a second time.
      const QSignalBlocker block(folderTree_->selectionModel());
      folderTree_->setCurrentIndex(index);
      folderTree_->scrollTo(index);
    }
  }
}

// --- Step 2 --------------------------------------------------------------------------------------

void ExportWizard::selectAllFields() {
  // Null only for task exports, where no field list is built.
  if (!fieldList_) return;
  for (int i = 0; i < fieldList_->count(); ++i) fieldList_->item(i)->setCheckState(Qt::Checked);
}

void ExportWizard::selectNoFields() {
  if (!fieldList_) return;
  // Starts at row 1, because the first field always stays ticked.
  for (int i = 1; i < fieldList_->count(); ++i) fieldList_->item(i)->setCheckState(Qt::Unchecked);
}

QStringList ExportWizard::chosenColumns() const {
  // Empty means every column. That covers tasks and vCard, and also the case where every field is
  // ticked.
  if (!fieldList_ || format_ != TransferFormat::Csv) return {};
  QStringList out;
  bool all = true;
  // Bounded by both sizes, although the list is filled with one item per caption.
  for (int i = 0; i < fieldList_->count() && i < captions_.size(); ++i) {
    if (fieldList_->item(i)->checkState() == Qt::Checked)
      out << captions_[i].column;
    else
      all = false;
  }
  // For example, with four fields and only the third unticked, the result holds the first, second
  // and fourth columns; with all four ticked it is empty.
  return all ? QStringList() : out;
}

std::optional<QList<qint64>> ExportWizard::chosenKeys() const {
  // nullopt, meaning every contact, for tasks, when everyone_ is checked, or when the radio was
  // never built.
  if (kind_ != TransferKind::Contacts || !onlySelected_ || !onlySelected_->isChecked()) return std::nullopt;
  return selectedKeys_;
}

// --- Navigation ----------------------------------------------------------------------------------

void ExportWizard::next() {
  // Ignored while an export runs.
  if (running_) return;
  switch (page()) {
    case TargetPage:
      // The target page moves on only once a target is set.
      if (target().isEmpty()) return;
      showPage(ChoicePage);
      return;
    case ChoicePage:
      // An end date before the start date is refused and the page stays; equal dates are accepted.
      if (kind_ == TransferKind::Tasks && endDate_->date() < startDate_->date()) {
        MessageGateway::warn(this, S(contacts::kWrongDateRange));
        return;
      }
      // runExport() switches to the progress page itself.
      runExport();
      return;
    case ProgressPage:
      // On the progress page the button reads as finish and closes the dialog as accepted.
      accept();
      return;
  }
}

void ExportWizard::back() {
  if (running_) return;
  // The progress page goes back to the choice page, so the export can be run again with other
  // choices.
  if (page() == ChoicePage) showPage(TargetPage);
  else if (page() == ProgressPage) showPage(ChoicePage);
}

void ExportWizard::reject() {
  // Cancel and Escape reach reject(); during an export they do nothing.
  if (!running_) QDialog::reject();
}

void ExportWizard::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The window's close button is refused the same way while running.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void ExportWizard::viewResult() {
  // Empty until an export succeeds, so the call does nothing before then.
  if (!resultPath_.isEmpty()) hooks_.openResult(resultPath_);
}

// --- Step 3 --------------------------------------------------------------------------------------

void ExportWizard::runExport() {
  // running_ is set before showPage(), so the back, next and cancel buttons come up disabled.
  running_ = true;
  result_ = {};
  resultPath_.clear();
  resultLine_->clear();
  viewButton_->setEnabled(false);
  const auto keys = chosenKeys();
  // The count is known up front only for the selected contacts; until the first report the bar runs.
  progress_->setRange(0, keys ? qMax(int(keys->size()), 1) : 0);
  progress_->setValue(0);
  showPage(ProgressPage);

  contacts::ExportOptions options;
  options.csv = csvFlavor();
  options.keys = keys;
  options.columns = chosenColumns();
  options.progress = [this](int done, int total) {
    // A negative total leaves the range as it is and only moves the value.
    if (total >= 0) progress_->setRange(0, qMax(total, 1));
    progress_->setValue(done);
    // Repaints between records without taking clicks or keys.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };

  // Read once, so the result path is the same target the writer got.
  const QString out = target();
  // Tasks take the date range and CSV contacts take the caption list; each vCard flavor has its
  // own writer.
  if (kind_ == TransferKind::Tasks) {
    result_ = contacts::WriteTaskCsv(db_, out, startDate_->date(), endDate_->date(), options);
  } else if (format_ == TransferFormat::Csv) {
    result_ = contacts::WriteContactCsv(db_, captions_, out, options);
  } else if (cardFlavor() == CardFlavor::OneFile30) {
    result_ = contacts::WriteContactCards3(db_, out, options);
  } else {
    result_ = contacts::WriteContactCards(db_, out, options);
  }
  // Cleared before the result is handled, so showPage() below enables the buttons again.
  running_ = false;

  if (!result_.ok()) {
    // Back to the choices; cards written before a failure stay.
    showPage(ChoicePage);
    MessageGateway::warn(this, result_.error);
    return;
  }
  // The bar ends at the written count, with a range of at least 1, so zero records do not leave it
  // busy.
  progress_->setRange(0, qMax(result_.written, 1));
  progress_->setValue(result_.written);
  resultPath_ = out;  // the file, or the folder of the cards
  resultLine_->setText(S(u"已导出 %1 条记录到“%2”。").arg(result_.written).arg(QDir::toNativeSeparators(out)));
  viewButton_->setEnabled(true);
  showPage(ProgressPage);
  // Emitted only on success, with the number of records written.
  emit exported(result_.written);
}

}  // namespace velora::ui
