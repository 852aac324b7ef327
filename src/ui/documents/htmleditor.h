#pragma once
// The HTML editor window: one top-level window per document, with a title box, a label box,
// formatting and insertion toolbars over an editing surface, a preview tab and an attachment panel.
// It stores through the document service and tells the documents view through the host.

#include "documents/documentattachments.h"
#include "documents/documentservice.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace velora::ui {

class DocumentHost;
class EditSurface;
class EmoticonPicker;

class HtmlEditor : public QMainWindow {
  Q_OBJECT
 public:
  enum SaveMode { Save = 0, SaveAndClose = 1, SaveAndNew = 2, SaveToFolder = 4 };

  explicit HtmlEditor(DocumentHost& host, QWidget* parent = nullptr);
  ~HtmlEditor() override;

  // The name in the host's open-editor list; renaming re-registers the window.
  QString windowName() const { return name_; }
  void setWindowName(const QString& name);

  // Reads again what the menus show from resource folders (the weather icons): a window made
  // ahead of its use shows them as they are when it is taken.
  void refreshMenus() { buildWeatherMenu(); }
  // Loads an empty page into the editing surface (a window made ahead of use): the renderer is
  // started then, not when the first document comes. Not a load of a document: loaded() stays quiet.
  void prepareSurface();

  // A stored article; false (the window keeps what it shows) when it could not be opened.
  bool loadDocument(qint64 id);
  // A new document going into `targetFolder`, its page taken from `sourceFile` (a template or an
  // imported page) when given; `modified` marks it unsaved at once (an import).
  void loadNew(std::optional<qint64> targetFolder, const QString& sourceFile = {}, bool modified = false);
  // The same with the page handed over in memory (a memo turned into an article): nothing of it
  // is written to disk.
  void loadNewPage(std::optional<qint64> targetFolder, const QString& html, bool modified);
  // Set when the article replaces a memo: storing deletes the memo.
  void setConvertedMemo(qint64 memoKey) { memoKey_ = memoKey; }

  qint64 documentId() const { return id_; }
  std::optional<qint64> targetFolder() const { return target_; }
  bool isModified() const;
  void setModified(bool modified);
  bool isLoaded() const;  // the page on the surface has finished loading
  EditSurface* surface() const { return surface_; }
  EditSurface* preview() const { return preview_; }

  // The save commands. False when nothing was stored (an empty title, a failure).
  bool store(SaveMode mode);
  // "保存到...": the folder chooser, then mode 4 or 0. `chosen` skips the chooser (tests).
  bool storeToFolder(std::optional<qint64> chosen = std::nullopt);
  // "删除": asks, deletes the article and closes the window.
  void deleteDocument();

  // Attachments: "添加" of a picked file, "删除" of a row; rows as listed.
  void addAttachment(const QString& path);
  void deleteAttachment(int row);
  void openAttachment(int row);
  void saveAttachmentAs(int row, const QString& target);
  const QList<docs::DocAttachment>& attachments() const { return rows_; }

  // The exit question: false when the user cancels; Yes stores, No leaves the document.
  bool offerToSave();

 signals:
  void loaded();
  void memoConverted(qint64 memoKey);  // the memo view drops the memo's node

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void startNew(std::optional<qint64> targetFolder, QString html, const QString& fallbackTitle, bool modified,
                std::shared_ptr<docs::PagePictures> pictures);
  void buildUi();
  void buildFormatBar(QToolBar* bar);
  void buildInsertBar(QToolBar* bar);
  QMenu* paletteMenu(const QString& defaultCaption, const std::function<void(const QString&)>& apply);
  void buildWeatherMenu();
  void showPage(const QString& html);
  void refreshAttachments();
  void listAttachments();
  void scheduleStateUpdate();
  void applyState();
  void edited();
  void run(const QString& command, const QString& value = {});
  void insert(const QString& fragment);
  void setEditTab(bool edit);
  QString caption() const;
  QString root() const;
  QString resDir(const QString& sub) const;
  void insertPictureFile(const QString& path);
  void importHtmlFile(const QString& path);
  void importWordFile(const QString& path);
  void saveAsHtml();

  DocumentHost& host_;
  docs::DocumentAttachments attachmentStore_;
  QString name_;
  qint64 id_ = -1;
  bool existing_ = false;
  qint64 parentId_ = 0;  // the stored article's folder
  std::optional<qint64> target_;
  qint64 memoKey_ = 0;
  // The page's pictures, shared with what its web views are served.
  std::shared_ptr<docs::PagePictures> pictures_ = std::make_shared<docs::PagePictures>();
  bool hasPage_ = false;  // a document's page was put on the surface
  bool loading_ = false;
  bool modifiedAfterLoad_ = false;
  QList<docs::DocAttachment> rows_;

  QLineEdit* title_ = nullptr;
  QLineEdit* labels_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  EditSurface* surface_ = nullptr;
  EditSurface* preview_ = nullptr;
  QTreeWidget* attachList_ = nullptr;
  QWidget* findBar_ = nullptr;
  QLineEdit* findText_ = nullptr;
  QList<QToolBar*> editBars_;
  QAction* save_ = nullptr;
  QAction* saveClose_ = nullptr;
  QAction* saveNew_ = nullptr;
  QComboBox* fontName_ = nullptr;
  QComboBox* fontSize_ = nullptr;
  QToolButton* textColour_ = nullptr;
  QMenu* weatherMenu_ = nullptr;
  QPointer<EmoticonPicker> picker_;
  bool stateQueued_ = false;
};

}  // namespace velora::ui
