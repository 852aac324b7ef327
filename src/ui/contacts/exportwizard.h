#pragma once
// "导出...": writes the current view's data to files in three steps — the target (a CSV file, a
// folder for one vCard 2.1 file per contact, or one vCard 3.0 file) with its encoding; what to
// write (contact fields and which contacts, or the task date range); and the export itself with a
// progress bar and "察看结果". The export runs on this thread (the database object is
// single-threaded) and keeps the window painted through its progress reports.

#include "accounts/users.h"
#include "contacts/contactfiles.h"
#include "ui/contacts/filetransfer.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <optional>

class QDateEdit;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeView;
class QWidget;

namespace velora::db {
class Database;
}

namespace velora::ui {

class ExportWizard : public QDialog {
  Q_OBJECT
 public:
  enum Page { TargetPage, ChoicePage, ProgressPage };
  enum class CardFlavor { PerContact21, OneFile30 };

  // `captions`: the contact field list (ContactCaptionList). `selectedKeys`: the contacts selected
  // in the view, exported under "只导出选择用户". Tasks are always written as CSV.
  ExportWizard(db::Database& db, QList<CaptionPair> captions, TransferKind kind, TransferFormat format,
               QList<qint64> selectedKeys, FileTransferHooks hooks = {}, QWidget* parent = nullptr);

  int page() const;
  // The file (CSV, vCard 3.0) or folder (vCard 2.1) written to.
  QString target() const;
  void setTarget(const QString& target);

  contacts::CsvFlavor csvFlavor() const;
  CardFlavor cardFlavor() const;
  // Ticked contact columns in list order (CSV only; empty when all are ticked).
  QStringList chosenColumns() const;
  // The contacts to write; nullopt: every contact.
  std::optional<QList<qint64>> chosenKeys() const;

  const contacts::ExportResult& lastResult() const { return result_; }
  // What "察看结果" opens.
  QString resultPath() const { return resultPath_; }

 public slots:
  void next();
  void back();
  // "文件...": the save dialog, the overwrite question and the file extension.
  void browse();
  // "文件夹...": the folder dialog for one card per contact.
  void browseFolder();
  void selectAllFields();
  void selectNoFields();
  void viewResult();

 signals:
  void exported(int count);

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* buildTargetPage();
  QWidget* buildChoicePage();
  QWidget* buildProgressPage();
  void showPage(Page page);
  void flavorChanged();
  void ensureFolderTree();
  void runExport();

  db::Database& db_;
  QList<CaptionPair> captions_;
  TransferKind kind_;
  TransferFormat format_;
  QList<qint64> selectedKeys_;
  FileTransferHooks hooks_;

  QStackedWidget* pages_ = nullptr;
  QLabel* targetLabel_ = nullptr;
  QLineEdit* targetEdit_ = nullptr;
  QPushButton* browseButton_ = nullptr;
  QPushButton* folderButton_ = nullptr;
  QTreeView* folderTree_ = nullptr;
  QFileSystemModel* folderModel_ = nullptr;
  QRadioButton* csvGb18030_ = nullptr;
  QRadioButton* csvUtf8_ = nullptr;
  QRadioButton* card21_ = nullptr;
  QRadioButton* card30_ = nullptr;

  TwoColumnCheckList* fieldList_ = nullptr;
  QPushButton* allFields_ = nullptr;
  QPushButton* noFields_ = nullptr;
  QRadioButton* onlySelected_ = nullptr;
  QRadioButton* everyone_ = nullptr;
  QDateEdit* startDate_ = nullptr;
  QDateEdit* endDate_ = nullptr;

  QProgressBar* progress_ = nullptr;
  QLabel* resultLine_ = nullptr;
  QPushButton* viewButton_ = nullptr;
  QPushButton* backButton_ = nullptr;
  QPushButton* nextButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;

  bool running_ = false;
  contacts::ExportResult result_;
  QString resultPath_;
};

}  // namespace velora::ui
