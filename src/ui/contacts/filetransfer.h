#pragma once
// What the import and export wizards share: the view and format they work on, the dialogs and the
// file opener they call (replaceable, so tests answer them), and the two-column check list.

#include <QDate>
#include <QListWidget>
#include <QString>

#include <functional>

class QDialog;
class QPushButton;
class QWidget;

namespace velora::ui {

// The view whose data moves: contacts (userinfo) or tasks (mytask).
enum class TransferKind { Contacts, Tasks };
enum class TransferFormat { Csv, VCard };

struct FileTransferHooks {
  // A file to read; empty when cancelled. `filter` is in Qt's form ("CSV (*.csv)").
  std::function<QString(QWidget* owner, const QString& title, const QString& filter)> openFile;
  // A file to write; empty when cancelled. The wizard asks about overwriting itself.
  std::function<QString(QWidget* owner, const QString& title, const QString& suggested, const QString& filter)>
      saveFile;
  // A folder; empty when cancelled.
  std::function<QString(QWidget* owner, const QString& title, const QString& start)> chooseFolder;
  // "察看结果": opens a written file (or the folder of the cards) with its default application.
  std::function<bool(const QString& path)> openResult;
  std::function<QDate()> today;
  // The root of the export's folder tree; empty: the desktop folder, else the home folder.
  QString folderRoot;

  // Qt's file dialogs, the desktop's opener and the clock; set hooks stay as they are.
  FileTransferHooks withDefaults() const;
};

// The wizards' frame: `pages` above the row "上一步(&P)", the next button (`nextText`), "取消(&C)";
// cancel rejects the dialog, the other two are the wizard's to connect.
struct WizardButtons {
  QPushButton* back = nullptr;
  QPushButton* next = nullptr;
  QPushButton* cancel = nullptr;
};
WizardButtons LayOutWizard(QDialog* dialog, QWidget* pages, const QString& nextText);

// A check list laid out in two columns that follow the list's width.
class TwoColumnCheckList : public QListWidget {
  Q_OBJECT
 public:
  explicit TwoColumnCheckList(QWidget* parent = nullptr);
  // A ticked or unticked item holding `text`.
  QListWidgetItem* addCheckItem(const QString& text, bool checked);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitGrid();
};

}  // namespace velora::ui
