#pragma once
// "导入...": reads a CSV file (contacts or tasks) or a vCard file (contacts) into the current view's
// data. A CSV file is shown first (encoding detected or chosen, the first rows previewed) and its
// header fields are mapped onto the view's captions; the import then runs in one transaction with a
// progress bar and reports how many records came in and how many duplicates were left out.

#include "accounts/users.h"
#include "contacts/contactfiles.h"
#include "ui/contacts/filetransfer.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

namespace velora::db {
class Database;
}

namespace velora::ui {

class ImportWizard : public QDialog {
  Q_OBJECT
 public:
  enum Page { FilePage, CardPage, MappingPage, ProgressPage };
  static constexpr int kPreviewRows = 5;

  // `captions`: the contact field list (ContactCaptionList); tasks always use the task field list.
  ImportWizard(db::Database& db, QList<CaptionPair> captions, TransferKind kind, TransferFormat format,
               FileTransferHooks hooks = {}, QWidget* parent = nullptr);

  int page() const;
  QString path() const;
  // As if the file had been chosen in the open dialog.
  void setPath(const QString& path);

  // --- The mapping as the page holds it ---
  QStringList sourceFields() const { return source_; }
  // The caption a source field is mapped to; empty when none.
  QString mappedCaption(int field) const;
  bool isTicked(int field) const;
  // Per source field, the column the import writes it to ("" leaves it out).
  QStringList importColumns() const;
  contacts::TextEncoding chosenEncoding() const;
  // The encoding the preview was read in (the detected one under "自动").
  contacts::TextEncoding previewEncoding() const { return previewEncoding_; }

  const contacts::ImportResult& lastResult() const { return result_; }

 public slots:
  void next();
  void back();
  void browse();

 signals:
  // After a successful import, so the owner reloads its contact tree or task view.
  void imported(int count);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* buildFilePage();
  QWidget* buildCardPage();
  QWidget* buildMappingPage();
  QWidget* buildProgressPage();
  void showPage(Page page);
  bool loadPreview();
  void fillMapping();
  void refreshPreviewHeader();
  void sourceSelected();
  void captionChosen(QListWidgetItem* item);
  void sourceTicked(QListWidgetItem* item);
  void untickOthers(int field);
  void runImport();

  db::Database& db_;
  QList<CaptionPair> captions_;
  TransferKind kind_;
  TransferFormat format_;
  FileTransferHooks hooks_;

  QStackedWidget* pages_ = nullptr;
  QLineEdit* pathEdit_ = nullptr;
  QRadioButton* allRecords_ = nullptr;
  QRadioButton* skipDuplicateCards_ = nullptr;
  QComboBox* encodingBox_ = nullptr;
  QLabel* previewNote_ = nullptr;
  QTableWidget* preview_ = nullptr;
  TwoColumnCheckList* sourceList_ = nullptr;
  QListWidget* captionList_ = nullptr;
  QCheckBox* skipDuplicateRows_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* progressText_ = nullptr;
  QLabel* resultLine_ = nullptr;
  QPushButton* backButton_ = nullptr;
  QPushButton* nextButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;

  QString previewPath_;  // the file the mapping page was filled from
  contacts::TextEncoding previewEncoding_ = contacts::TextEncoding::Gb18030;
  QStringList source_;
  QList<int> mapping_;  // per source field: index into captions_, −1 none
  bool syncing_ = false;
  bool running_ = false;
  Page returnPage_ = FilePage;
  contacts::ImportResult result_;
};

}  // namespace velora::ui
