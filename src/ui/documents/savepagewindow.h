#pragma once
// "网页另存为...": keeps a web page or a captured text as a new article in a folder the user picks.
// A page handed over by the capture entry arrives already downloaded; when the address is changed
// (or none was downloaded) "保存..." fetches it anew through the same entry, asynchronously.

#include "platform/webcapture.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velora::ui {

class DocumentHost;

class SavePageWindow : public QWidget {
  Q_OBJECT
 public:
  // `fetcher` may be null (then only an already downloaded page or a text can be kept).
  SavePageWindow(DocumentHost& host, WebCapture* fetcher, QWidget* parent = nullptr);

  // Mode 1: a web address (its page, when already downloaded); mode 2: a captured text (`page`
  // holds the wrapped text).
  void showCapture(CaptureKind mode, const QString& title, const QString& address,
                   std::optional<CapturedPage> page = std::nullopt);

  QLineEdit* titleBox() const { return title_; }
  QLineEdit* addressBox() const { return address_; }
  QTreeWidget* tree() const { return tree_; }
  QPushButton* saveButton() const { return save_; }
  // Selects the tree node of `id` (0: the root "资料").
  void chooseNode(qint64 id);
  void save();

 signals:
  // An article was kept: its id and the folder it went into.
  void stored(qint64 id, qint64 folder);

 private:
  void buildTree();
  void finishSave(const CapturedPage& page);
  void setBusy(bool busy);
  qint64 chosenFolder() const;

  DocumentHost& host_;
  QPointer<WebCapture> fetcher_;
  CaptureKind mode_ = CaptureKind::Page;
  std::optional<CapturedPage> page_;
  QString fetchedAddress_;
  QLineEdit* title_;
  QLineEdit* address_;
  QTreeWidget* tree_;
  QPushButton* save_;
  bool busy_ = false;
};

}  // namespace velora::ui
