/*
 * Implements the HTML article editor window: title and label fields, toolbars that drive an
 * editable EditSurface, a read-only preview tab, a find bar and an attachment list. The modified
 * flag is the enabled state of the three save actions. Loading goes through loadDocument, loadNew
 * or loadNewPage into showPage. The surface's ready signal then ends loading, applies
 * modifiedAfterLoad_ and emits loaded. Pictures are held in the shared pictures_ map, which both
 * surfaces serve from. store sends the page with those pictures to the document service, then
 * attaches labels and attachments. setWindowName keeps the host's name-to-window registry in step
 * with this window.
 */
#include "ui/documents/htmleditor.h"

#include "common/apppaths.h"
#include "common/filesafety.h"
#include "documents/documentservice.h"
#include "documents/editorfragments.h"
#include "documents/htmlpage.h"
#include "documents/wordconvert.h"
#include "labels/labels.h"
#include "platform/shell.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/editordialogs.h"
#include "ui/documents/editsurface.h"
#include "ui/documents/pagescheme.h"
#include "ui/widgets/labelpicker.h"
#include "ui/widgets/messagegateway.h"

#include <QAction>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebEnginePage>

namespace velora::ui {

namespace {

// Turns a UTF-16 literal into a QString; used for every user-facing caption.
QString S(const char16_t* s) { return QString::fromUtf16(s); }
const QString kVelora = QStringLiteral("Velora");

// Sixteen named colours; paletteMenu turns each into hex with ColourToHex and shows it as a
// swatch.
const char* kPaletteNames[] = {"black", "silver", "gray", "white", "maroon", "red", "purple", "fuchsia",
                               "green", "lime",   "olive", "yellow", "navy", "blue", "teal", "aqua"};

// A 16×16 pixmap filled with the colour, used for palette entries and the text-colour button.
QIcon swatch(const QString& colour) {
  QPixmap p(16, 16);
  p.fill(QColor(colour));
  return QIcon(p);
}

// The object name matters: applyState and the surface context menu find actions with findChild by
// this name. The slot is connected with the bar as context, so it is disconnected when the bar
// goes away.
QAction* barAction(QToolBar* bar, const QString& text, const char* name, const std::function<void()>& slot,
                   bool checkable = false) {
  QAction* a = bar->addAction(text);
  a->setIconText(text);  // keeps "保存到..." whole on its button
  a->setObjectName(QLatin1String(name));
  a->setCheckable(checkable);
  QObject::connect(a, &QAction::triggered, bar, [slot] { slot(); });
  return a;
}

}  // namespace

// WA_DeleteOnClose means the window is deleted once a close is accepted. The UI is built before
// the window is resized.
HtmlEditor::HtmlEditor(DocumentHost& host, QWidget* parent)
    : QMainWindow(parent), host_(host), attachmentStore_(host.db()) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(S(u"新文章"));
  buildUi();
  resize(900, 680);
}

// Deletes the emoticon picker if it is still alive. The name is unregistered only when the host
// still maps it to this window, so another window registered later under the same name keeps its
// entry.
HtmlEditor::~HtmlEditor() {
  if (picker_) delete picker_.data();
  if (!name_.isEmpty() && host_.editor(name_) == this) host_.unregisterEditor(name_);
}

QString HtmlEditor::root() const { return host_.paths().root(); }
// Resolves under the application's "res" folder: resDir("Emotions") asks the paths object for
// "res/Emotions".
QString HtmlEditor::resDir(const QString& sub) const { return host_.paths().file(QStringLiteral("res/") + sub); }

// The old name is dropped only if the host maps it to this window. An empty name leaves the window
// unregistered. The object name follows the window name.
void HtmlEditor::setWindowName(const QString& name) {
  if (!name_.isEmpty() && host_.editor(name_) == this) host_.unregisterEditor(name_);
  name_ = name;
  setObjectName(name);
  if (!name.isEmpty()) host_.registerEditor(name, this);
}

// ------------------------------------------------------------------ building

void HtmlEditor::buildUi() {
  // Builds every widget once; the loaders later only refill them, so the pointers kept here stay
  // valid for the window's life.
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* head = new QHBoxLayout;
  head->addWidget(new QLabel(S(u"标题："), central));
  title_ = new QLineEdit(central);
  title_->setObjectName(QStringLiteral("title"));
  head->addWidget(title_, 3);
  head->addWidget(new QLabel(S(u"标签："), central));
  labels_ = new QLineEdit(central);
  labels_->setObjectName(QStringLiteral("labels"));
  head->addWidget(labels_, 2);
  auto* browse = new QPushButton(S(u"浏览"), central);
  browse->setObjectName(QStringLiteral("browseLabels"));
  head->addWidget(browse);
  layout->addLayout(head);
  // textEdited fires only for user edits, not setText, so filling the fields while loading does
  // not mark the window modified.
  connect(title_, &QLineEdit::textEdited, this, [this] { setModified(true); });
  connect(labels_, &QLineEdit::textEdited, this, [this] { setModified(true); });
  // The picker returns no value on cancel. The window is marked modified only when the chosen
  // labels differ from the current text.
  connect(browse, &QPushButton::clicked, this, [this] {
    if (auto picked = LabelPicker(this, host_.db(), LabelSet::Documents, labels_->text())) {
      if (*picked != labels_->text()) {
        labels_->setText(*picked);
        setModified(true);
      }
    }
  });

  // Save toolbar.
  auto* saveBar = addToolBar(S(u"保存"));
  saveBar->setObjectName(QStringLiteral("saveBar"));
  // These three actions' enabled state is the modified flag that isModified and setModified use.
  save_ = barAction(saveBar, S(u"保存"), "save", [this] { store(Save); });
  saveClose_ = barAction(saveBar, S(u"保存并关闭"), "saveClose", [this] { store(SaveAndClose); });
  saveNew_ = barAction(saveBar, S(u"保存并新建"), "saveNew", [this] { store(SaveAndNew); });
  barAction(saveBar, S(u"保存到..."), "saveTo", [this] { storeToFolder(); });
  barAction(saveBar, S(u"删除"), "delete", [this] { deleteDocument(); });
  barAction(saveBar, S(u"附件"), "attachPanel", [this] { attachList_->setVisible(!attachList_->isVisible()); });
  // Checkable, with an empty slot; the work happens in the toggled handler below.
  auto* remote = barAction(saveBar, S(u"显示网络图片"), "remoteImages", [] {}, true);
  connect(remote, &QAction::toggled, this, [this](bool on) {
    // Reloading the page shows (or drops) its pictures from the web; the edits are kept.
    const QString html = surface_->html();
    const bool wasModified = isModified();
    surface_->setRemoteAllowed(on);
    preview_->setRemoteAllowed(on);
    showPage(TakeInServedPictures(html, *pictures_));
    // showPage sets loading_, and the ready handler then applies modifiedAfterLoad_. Storing the
    // earlier flag here keeps the reload from clearing or setting the modified state.
    modifiedAfterLoad_ = wasModified;
  });

  addToolBarBreak();
  auto* formatBar = addToolBar(S(u"格式"));
  formatBar->setObjectName(QStringLiteral("formatBar"));
  buildFormatBar(formatBar);
  addToolBarBreak();
  auto* insertBar = addToolBar(S(u"插入"));
  insertBar->setObjectName(QStringLiteral("insertBar"));
  buildInsertBar(insertBar);
  // These bars are disabled while the preview tab is shown.
  editBars_ = {formatBar, insertBar};

  // Pages.
  tabs_ = new QTabWidget(central);
  tabs_->setObjectName(QStringLiteral("pages"));
  tabs_->setTabPosition(QTabWidget::South);
  surface_ = new EditSurface(true, tabs_);
  surface_->setObjectName(QStringLiteral("surface"));
  preview_ = new EditSurface(false, tabs_);
  preview_->setObjectName(QStringLiteral("preview"));
  tabs_->addTab(surface_, S(u"编辑"));
  tabs_->addTab(preview_, S(u"预览"));
  // Tab 0 is the editor and tab 1 the preview, in the order they were added above.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { setEditTab(index == 0); });

  findBar_ = new QWidget(central);
  auto* findLayout = new QHBoxLayout(findBar_);
  findLayout->setContentsMargins(0, 0, 0, 0);
  findLayout->addWidget(new QLabel(S(u"查找："), findBar_));
  findText_ = new QLineEdit(findBar_);
  findText_->setObjectName(QStringLiteral("findText"));
  findLayout->addWidget(findText_);
  auto* findNext = new QPushButton(S(u"查找下一个"), findBar_);
  auto* findPrev = new QPushButton(S(u"查找上一个"), findBar_);
  auto* findClose = new QPushButton(S(u"关闭"), findBar_);
  findLayout->addWidget(findNext);
  findLayout->addWidget(findPrev);
  findLayout->addWidget(findClose);
  // Find next and Return search forward from the current match; closing the bar searches for an
  // empty string, which clears the highlights.
  connect(findNext, &QPushButton::clicked, this, [this] { surface_->findText(findText_->text()); });
  connect(findText_, &QLineEdit::returnPressed, this, [this] { surface_->findText(findText_->text()); });
  connect(findPrev, &QPushButton::clicked, this,
          [this] { surface_->findText(findText_->text(), QWebEnginePage::FindBackward); });
  connect(findClose, &QPushButton::clicked, this, [this] {
    surface_->findText(QString());
    findBar_->hide();
  });
  findBar_->hide();

  // Rows match rows_ by index, which the double-click and context-menu handlers rely on; the list
  // stays hidden until there are attachments.
  attachList_ = new QTreeWidget(central);
  attachList_->setObjectName(QStringLiteral("attachments"));
  attachList_->setHeaderLabels({S(u"附件"), S(u"大小"), S(u"创建时间")});
  attachList_->setRootIsDecorated(false);
  attachList_->setContextMenuPolicy(Qt::CustomContextMenu);
  attachList_->setMaximumHeight(140);
  attachList_->header()->resizeSection(0, 320);
  attachList_->hide();
  connect(attachList_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { openAttachment(attachList_->indexOfTopLevelItem(item)); });
  // Add and Delete work only on the edit tab. With no current item, row is -1, so Open and Save As
  // are disabled too. rows_.value gives an empty default row for -1, so the suggested file name is
  // empty.
  connect(attachList_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const bool editing = tabs_->currentIndex() == 0;
    const int row = attachList_->currentItem() ? attachList_->indexOfTopLevelItem(attachList_->currentItem()) : -1;
    QMenu menu(this);
    QAction* add = menu.addAction(S(u"添加"));
    QAction* del = menu.addAction(S(u"删除"));
    QAction* open = menu.addAction(S(u"打开..."));
    QAction* saveAs = menu.addAction(S(u"另存为..."));
    add->setEnabled(editing);
    del->setEnabled(editing && row >= 0);
    open->setEnabled(row >= 0);
    saveAs->setEnabled(row >= 0);
    QAction* chosen = menu.exec(attachList_->viewport()->mapToGlobal(at));
    if (chosen == add) {
      const QString file = QFileDialog::getOpenFileName(this, S(u"添加附件"));
      if (!file.isEmpty()) addAttachment(file);
    } else if (chosen == del) {
      deleteAttachment(row);
    } else if (chosen == open) {
      openAttachment(row);
    } else if (chosen == saveAs) {
      const QString target = QFileDialog::getSaveFileName(this, S(u"另存为..."), rows_.value(row).fileName);
      if (!target.isEmpty()) saveAttachmentAs(row, target);
    }
  });

  layout->addWidget(findBar_);
  layout->addWidget(tabs_, 1);
  layout->addWidget(attachList_);
  setCentralWidget(central);

  // Our own menu: the stock one offers reloading and page navigation, which would drop the edits.
  surface_->setContextMenuPolicy(Qt::CustomContextMenu);
  // Each entry mirrors the toolbar action with the same object name and copies its enabled state;
  // an entry whose action is not found stays enabled but is not connected. The table toolbar menu
  // itself is reused as a submenu.
  connect(surface_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    const std::pair<const char*, const char*> items[] = {
        {"cut", "剪切"}, {"copy", "复制"}, {"paste", "粘贴"}, {"undo", "撤消"}, {"redo", "重复"}};
    for (const auto& item : items) {
      QAction* source = findChild<QAction*>(QLatin1String(item.first));
      QAction* a = menu.addAction(QString::fromUtf8(item.second));
      a->setEnabled(!source || source->isEnabled());
      if (source) connect(a, &QAction::triggered, source, &QAction::trigger);
    }
    if (auto* table = findChild<QToolButton*>(QStringLiteral("tableMenu")); table && table->menu()) {
      menu.addSeparator();
      menu.addMenu(table->menu())->setText(S(u"表格"));
    }
    menu.exec(surface_->mapToGlobal(at));
  });
  // The preview shows no menu at all.
  preview_->setContextMenuPolicy(Qt::NoContextMenu);
  // Driver reports become the modified flag (edited) and coalesced toolbar refreshes
  // (displayChanged).
  connect(surface_, &EditSurface::edited, this, &HtmlEditor::edited);
  connect(surface_, &EditSurface::displayChanged, this, &HtmlEditor::scheduleStateUpdate);
  // Only loads started through showPage set loading_; the blank page from prepareSurface and
  // preview reloads do not emit loaded.
  connect(surface_, &EditSurface::ready, this, [this](bool) {
    if (!loading_) return;
    loading_ = false;
    setModified(modifiedAfterLoad_);
    scheduleStateUpdate();
    emit loaded();
  });
  // Starts unmodified, so the save actions are disabled until an edit.
  setModified(false);
}

// An optional first entry applies "" so that callers can clear the colour. The custom colour
// dialog starts at black, and cancelling it applies nothing. A chosen colour is sent as lowercase
// hex: #FF8000 becomes #ff8000.
QMenu* HtmlEditor::paletteMenu(const QString& defaultCaption, const std::function<void(const QString&)>& apply) {
  auto* menu = new QMenu(this);
  if (!defaultCaption.isEmpty()) {
    QAction* d = menu->addAction(defaultCaption);
    connect(d, &QAction::triggered, this, [apply] { apply(QString()); });
  }
  for (const char* name : kPaletteNames) {
    const QString hex = docs::ColourToHex(QLatin1String(name));
    QAction* a = menu->addAction(swatch(hex), QLatin1String(name));
    connect(a, &QAction::triggered, this, [apply, hex] { apply(hex); });
  }
  QAction* other = menu->addAction(S(u"其他颜色..."));
  connect(other, &QAction::triggered, this, [this, apply] {
    const QColor c = QColorDialog::getColor(Qt::black, this);
    if (c.isValid()) apply(c.name(QColor::HexRgb).toLower());
  });
  return menu;
}

// Every formatting control ends in run(), which marks the window modified and schedules a toolbar
// refresh.
void HtmlEditor::buildFormatBar(QToolBar* bar) {
  fontName_ = new QComboBox(bar);
  fontName_->setObjectName(QStringLiteral("fontName"));
  fontName_->setEditable(true);
  fontName_->addItems(QFontDatabase::families());
  fontName_->setEditText(S(u"宋体"));
  fontName_->setMinimumWidth(140);
  // textActivated also fires for a name typed into the editable box, so fonts not in the list can
  // be applied.
  connect(fontName_, &QComboBox::textActivated, this, [this](const QString& f) { run(QStringLiteral("fontName"), f); });
  bar->addWidget(fontName_);
  fontSize_ = new QComboBox(bar);
  fontSize_->setObjectName(QStringLiteral("fontSize"));
  fontSize_->addItems(docs::FontSizeItems());
  // No size is shown until applyState reads one from the page.
  fontSize_->setCurrentIndex(-1);
  connect(fontSize_, &QComboBox::activated, this,
          [this](int index) { run(QStringLiteral("fontSize"), QString::number(index + 1)); });
  bar->addWidget(fontSize_);

  struct Cmd {
    const char16_t* text;
    const char* name;
    const char* command;
    bool checkable;
  };
  // For these entries the object name equals the command name, which applyState uses to find and
  // check them.
  const Cmd formats[] = {{u"粗体", "bold", "bold", true},
                         {u"斜体", "italic", "italic", true},
                         {u"下划线", "underline", "underline", true}};
  for (const Cmd& c : formats) {
    const QString command = QLatin1String(c.command);
    barAction(bar, S(c.text), c.name, [this, command] { run(command); }, c.checkable);
  }
  bar->addSeparator();
  // Clipboard and history go through the page's own actions (they need no script permission).
  const std::pair<const char16_t*, std::pair<const char*, QWebEnginePage::WebAction>> edits[] = {
      {u"剪切", {"cut", QWebEnginePage::Cut}},   {u"复制", {"copy", QWebEnginePage::Copy}},
      {u"粘贴", {"paste", QWebEnginePage::Paste}}, {u"撤消", {"undo", QWebEnginePage::Undo}},
      {u"重复", {"redo", QWebEnginePage::Redo}}};
  for (const auto& e : edits) {
    const QWebEnginePage::WebAction action = e.second.second;
    // Copy leaves the document unchanged, so only the other actions mark it modified.
    const bool marks = action != QWebEnginePage::Copy;
    barAction(bar, S(e.first), e.second.first, [this, action, marks] {
      surface_->page()->triggerAction(action);
      if (marks) setModified(true);
      scheduleStateUpdate();
    });
  }
  bar->addSeparator();
  // List entries use object names that differ from their commands and are not checkable;
  // applyState updates only indent and outdent among them.
  const Cmd paragraph[] = {{u"左对齐", "justifyLeft", "justifyLeft", true},
                           {u"居中", "justifyCenter", "justifyCenter", true},
                           {u"右对齐", "justifyRight", "justifyRight", true},
                           {u"编号", "numberedList", "insertOrderedList", false},
                           {u"项目符号", "bulletedList", "insertUnorderedList", false},
                           {u"减少缩进", "outdent", "outdent", false},
                           {u"增加缩进", "indent", "indent", false}};
  for (const Cmd& c : paragraph) {
    const QString command = QLatin1String(c.command);
    barAction(bar, S(c.text), c.name, [this, command] { run(command); }, c.checkable);
  }
  bar->addSeparator();
  textColour_ = new QToolButton(bar);
  textColour_->setObjectName(QStringLiteral("textColour"));
  textColour_->setText(S(u"文字颜色"));
  textColour_->setPopupMode(QToolButton::InstantPopup);
  // No default entry, so the text colour can only be changed to a palette or custom colour.
  textColour_->setMenu(paletteMenu({}, [this](const QString& c) { run(QStringLiteral("foreColor"), c); }));
  bar->addWidget(textColour_);
  auto* textBack = new QToolButton(bar);
  textBack->setObjectName(QStringLiteral("textBackground"));
  textBack->setText(S(u"文字背景"));
  textBack->setPopupMode(QToolButton::InstantPopup);
  // The default entry sends "", which setTextBackground turns into transparent.
  textBack->setMenu(paletteMenu(S(u"默认"), [this](const QString& c) {
    surface_->setTextBackground(c);
    setModified(true);
  }));
  bar->addWidget(textBack);
  auto* pageBack = new QToolButton(bar);
  pageBack->setObjectName(QStringLiteral("pageBackground"));
  pageBack->setText(S(u"页面背景"));
  pageBack->setPopupMode(QToolButton::InstantPopup);
  QMenu* pageMenu = paletteMenu(S(u"默认"), [this](const QString& c) {
    surface_->setPageColour(c);
    setModified(true);
  });
  pageMenu->addSeparator();
  // The picture is read into pictures_, and the link returned names it there. An empty link means
  // nothing could be taken in, and the page is left unchanged.
  connect(pageMenu->addAction(S(u"设置背景图")), &QAction::triggered, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, S(u"设置背景图"), resDir(QStringLiteral("backgroundimg")),
                                                      S(u"图片(*.jpg *.jpeg *.gif *.png *.bmp)"));
    if (file.isEmpty()) return;
    const QString link = docs::TakeInPictureFile(file, *pictures_);
    if (link.isEmpty()) return;
    surface_->setBodyBackground(link);
    setModified(true);
  });
  connect(pageMenu->addAction(S(u"取消背景图")), &QAction::triggered, this, [this] {
    surface_->setBodyBackground(QString());
    setModified(true);
  });
  pageBack->setMenu(pageMenu);
  bar->addWidget(pageBack);
}

// Builds the insert bar. Inserted HTML goes in at the caret, or at the end of the body when the
// caret is outside it.
void HtmlEditor::buildInsertBar(QToolBar* bar) {
  barAction(bar, S(u"分割线"), "insertRule", [this] { insert(QStringLiteral("<hr>")); });

  auto* table = new QToolButton(bar);
  table->setObjectName(QStringLiteral("tableMenu"));
  table->setText(S(u"表格"));
  table->setPopupMode(QToolButton::InstantPopup);
  auto* tableMenu = new QMenu(table);
  connect(tableMenu->addAction(S(u"插入表格")), &QAction::triggered, this, [this] {
    TableDialog d(this);
    if (d.exec() == QDialog::Accepted) insert(d.fragment());
  });
  tableMenu->addSeparator();
  const std::pair<const char16_t*, const char*> tableCommands[] = {
      {u"插入行", "insertRow"},       {u"插入列", "insertColumn"},  {u"插入单元格", "insertCell"},
      {u"删除行", "deleteRows"},      {u"删除列", "deleteColumns"}, {u"删除单元格", "deleteCells"},
      {u"合并单元格", "mergeCells"},  {u"拆分单元格", "splitCell"}};
  // Each command action gets the command as its object name, and marks the window modified
  // whatever the script returned.
  for (const auto& c : tableCommands) {
    const QString command = QLatin1String(c.second);
    QAction* a = tableMenu->addAction(S(c.first));
    a->setObjectName(command);
    connect(a, &QAction::triggered, this, [this, command] {
      surface_->tableCommand(command);
      setModified(true);
    });
  }
  table->setMenu(tableMenu);
  bar->addWidget(table);

  barAction(bar, S(u"连接"), "insertLink", [this] {
    LinkDialog d(this);
    if (d.exec() != QDialog::Accepted) return;
    const QString fragment = d.fragment();
    // A dialog that produced no fragment inserts nothing.
    if (!fragment.isEmpty()) insert(fragment);
  });
  barAction(bar, S(u"图片"), "insertPicture", [this] {
    const QString file = QFileDialog::getOpenFileName(this, S(u"插入图像"), resDir(QStringLiteral("Emotions")),
                                                      S(u"图片(*.jpg *.jpeg *.gif *.png *.bmp *.ico)"));
    if (!file.isEmpty()) insertPictureFile(file);
  });
  // The picker is created on first use and then reused; it opens just below the cursor and is
  // hidden again by changeEvent when the editor is reactivated.
  barAction(bar, S(u"表情"), "emoticons", [this] {
    if (!picker_) {
      picker_ = new EmoticonPicker(resDir(QStringLiteral("Emotions")), this);
      connect(picker_, &EmoticonPicker::picked, this, &HtmlEditor::insertPictureFile);
      connect(picker_, &EmoticonPicker::addRequested, this, [this] {
        // Without a shell, asking to add emoticons does nothing.
        if (host_.shell()) host_.shell()->ShellOpen(resDir(QStringLiteral("Emotions")));
      });
    }
    picker_->move(QCursor::pos() + QPoint(0, 2));
    picker_->show();
    picker_->raise();
  });

  auto* weather = new QToolButton(bar);
  weather->setObjectName(QStringLiteral("weatherMenu"));
  weather->setText(S(u"天气图标"));
  weather->setPopupMode(QToolButton::InstantPopup);
  weatherMenu_ = new QMenu(weather);
  weather->setMenu(weatherMenu_);
  buildWeatherMenu();
  bar->addWidget(weather);

  auto* media = new QToolButton(bar);
  media->setObjectName(QStringLiteral("mediaMenu"));
  media->setText(S(u"多媒体"));
  media->setPopupMode(QToolButton::InstantPopup);
  auto* mediaMenu = new QMenu(media);
  struct Media {
    const char16_t* caption;
    const char16_t* title;
    const char* folder;
    const char16_t* filter;
    docs::MediaKind kind;
  };
  // Music and video dialogs both start in the "sound" resource folder.
  const Media kinds[] = {
      {u"插入音乐", u"插入声音文件", "sound",
       u"音乐文件(*.mp3 *.rm *.wma *.mid *.wav *.m3u);;Mp3(*.mp3);;RM(*.rm);;Mid(*.mid);;所有文件(*)",
       docs::MediaKind::Music},
      {u"插入视频", u"插入多媒体文件", "sound",
       u"视频文件(*.rm *.rmvb *.avi *.mpg *.mpeg *.wmv *.asf);;所有文件(*)", docs::MediaKind::Video},
      {u"插入Flash", u"插入flash", "flash", u"Flash(*.swf)", docs::MediaKind::Flash}};
  for (const Media& m : kinds) {
    const QString title = S(m.title), folder = QLatin1String(m.folder), filter = S(m.filter);
    const docs::MediaKind kind = m.kind;
    connect(mediaMenu->addAction(S(m.caption)), &QAction::triggered, this, [this, title, folder, filter, kind] {
      const QString file = QFileDialog::getOpenFileName(this, title, resDir(folder), filter);
      if (!file.isEmpty()) insert(docs::MediaFragment(kind, file));
    });
  }
  media->setMenu(mediaMenu);
  bar->addWidget(media);

  barAction(bar, S(u"插入日期"), "insertDate", [this] {
    DateDialog d(QDateTime::currentDateTime(), this);
    // The date text is escaped because insert takes HTML.
    if (d.exec() == QDialog::Accepted) insert(d.text().toHtmlEscaped());
  });
  // Built but hidden.
  barAction(bar, S(u"插入时间"), "insertTime", [this] {
    insert(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat).toHtmlEscaped());
  })->setVisible(false);
  barAction(bar, S(u"查找"), "find", [this] {
    findBar_->show();
    findText_->setFocus();
    findText_->selectAll();
  });

  auto* import = new QToolButton(bar);
  import->setObjectName(QStringLiteral("importMenu"));
  import->setText(S(u"导入"));
  import->setPopupMode(QToolButton::InstantPopup);
  auto* importMenu = new QMenu(import);
  connect(importMenu->addAction(QStringLiteral("html")), &QAction::triggered, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, S(u"导入..."), QString(), S(u"HTML(*.html *.htm)"));
    if (!file.isEmpty()) importHtmlFile(file);
  });
  connect(importMenu->addAction(S(u"doc、rtf")), &QAction::triggered, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, S(u"导入..."), QString(), S(u"Word(*.doc *.rtf)"));
    if (!file.isEmpty()) importWordFile(file);
  });
  import->setMenu(importMenu);
  bar->addWidget(import);
  // Exports the page as it is now; it is not stored in the database.
  barAction(bar, S(u"另存为HTML"), "saveAsHtml", [this] { saveAsHtml(); });
}

// Lists the icon folder each time it is called; an icon deleted after the menu was built is
// reported when chosen instead of being inserted.
void HtmlEditor::buildWeatherMenu() {
  weatherMenu_->clear();
  const QString folder = resDir(QStringLiteral("WeatherIcons"));
  for (const QString& file : docs::WeatherIconFiles(folder)) {
    QAction* a = weatherMenu_->addAction(QIcon(file), docs::IconCaption(file));
    connect(a, &QAction::triggered, this, [this, file] {
      if (!QFileInfo(file).isFile()) {
        MessageGateway::plain(this, S(u"资源文件已经不存在！"));
        return;
      }
      insertPictureFile(file);
    });
  }
  weatherMenu_->addSeparator();
  connect(weatherMenu_->addAction(S(u"图标管理...")), &QAction::triggered, this, [this, folder] {
    if (host_.shell()) host_.shell()->ShellOpen(folder);
  });
  // Rebuilding clears this menu, deleting the action being triggered, so the rebuild is deferred
  // until after the trigger returns.
  connect(weatherMenu_->addAction(S(u"刷新菜单")), &QAction::triggered, this,
          [this] { QTimer::singleShot(0, this, &HtmlEditor::buildWeatherMenu); });
}

// ------------------------------------------------------------------ state

bool HtmlEditor::isModified() const { return save_->isEnabled(); }

// All three save actions move together, and save_ is the one isModified reads.
void HtmlEditor::setModified(bool modified) {
  save_->setEnabled(modified);
  saveClose_->setEnabled(modified);
  saveNew_->setEnabled(modified);
}

// True only once a page from showPage has finished loading on the surface.
bool HtmlEditor::isLoaded() const { return hasPage_ && !loading_ && surface_->isReady(); }

// Edit reports are ignored before any page has been shown and while one is loading.
void HtmlEditor::edited() {
  if (hasPage_ && !loading_) setModified(true);
}

// Runs a driver command and marks the window modified, even if the command changed nothing.
void HtmlEditor::run(const QString& command, const QString& value) {
  surface_->execCommand(command, value);
  setModified(true);
  scheduleStateUpdate();
}

// No state refresh is scheduled here: the driver's insertHtml reports "display" itself.
void HtmlEditor::insert(const QString& fragment) {
  surface_->insertHtml(fragment);
  setModified(true);
}

// An empty link means the file could not be taken in, which is reported as a missing resource.
void HtmlEditor::insertPictureFile(const QString& path) {
  // Read in now: the page shows it from memory, and storing packs it from there.
  const QString link = docs::TakeInPictureFile(path, *pictures_);
  if (link.isEmpty()) {
    MessageGateway::plain(this, S(u"资源文件已经不存在！"));
    return;
  }
  insert(docs::ImageFragment(link));
}

// Coalesces bursts: while a refresh is queued, later calls do nothing, so many selection events
// within 30 ms cause one query.
void HtmlEditor::scheduleStateUpdate() {
  // The empty page of a window made ahead leaves the toolbars as a new window has them.
  if (stateQueued_ || !hasPage_) return;
  stateQueued_ = true;
  QTimer::singleShot(30, this, &HtmlEditor::applyState);
}

// The flag is cleared before the query, so display events arriving meanwhile can queue a new
// refresh.
void HtmlEditor::applyState() {
  stateQueued_ = false;
  QPointer<HtmlEditor> self(this);
  // The answer is asynchronous; QPointer drops it if the window was deleted in the meantime, and
  // an invalid state leaves the toolbars as they were.
  surface_->queryState([self](const SurfaceState& s) {
    if (!self || !s.valid) return;
    HtmlEditor& e = *self;
    e.fontName_->setEnabled(s.fontNameEnabled);
    e.fontName_->setEditText(s.fontName);
    // Size 3 selects index 2; size 0 (unknown) or anything outside 1..7 leaves the box blank.
    e.fontSize_->setCurrentIndex(s.fontSize >= 1 && s.fontSize <= 7 ? s.fontSize - 1 : -1);
    // Looks the action up by object name; only calls that pass a checked value change the check
    // mark.
    auto set = [&e](const char* name, bool enabled, std::optional<bool> checked = std::nullopt) {
      if (auto* a = e.findChild<QAction*>(QLatin1String(name))) {
        a->setEnabled(enabled);
        if (checked) a->setChecked(*checked);
      }
    };
    set("cut", s.cut);
    set("copy", s.copy);
    set("paste", true);  // the page cannot see the system clipboard; pasting is always offered
    set("undo", s.undo);
    set("redo", s.redo);
    set("bold", true, s.bold);
    set("italic", true, s.italic);
    set("underline", true, s.underline);
    set("justifyLeft", true, s.left);
    set("justifyCenter", true, s.center);
    set("justifyRight", true, s.right);
    set("indent", s.indent);
    set("outdent", s.outdent);
    set("insertLink", true);
    // An unknown colour leaves the button showing the last known one.
    if (!s.foreColor.isEmpty()) {
      e.textColour_->setIcon(swatch(s.foreColor));
      e.textColour_->setToolTip(s.foreColor);
      e.textColour_->setProperty("colour", s.foreColor);
    }
  });
}

// Each switch to the preview reloads it from the surface's current HTML with the shared pictures.
// The attachment list is shown in the preview only when there are rows, and is always hidden on
// the edit tab.
void HtmlEditor::setEditTab(bool edit) {
  for (QToolBar* bar : editBars_) bar->setEnabled(edit);
  if (edit) {
    attachList_->hide();
    return;
  }
  attachList_->setVisible(!rows_.isEmpty());
  preview_->loadPage(TakeInServedPictures(surface_->html(), *pictures_), pictures_);
}

QString HtmlEditor::caption() const { return windowTitle(); }

// ------------------------------------------------------------------ loading

void HtmlEditor::showPage(const QString& html) {
  // Both flags are set before the load starts so that the ready handler recognises the load as
  // this one.
  hasPage_ = true;
  loading_ = true;
  // A held picture whose name reads as URL syntax ("%", "#", "?") gets those encoded, so the link
  // finds it; storing maps the encoded name back.
  const QString folder = QString::fromUtf16(docs::kPicturesFolder) + u'/';
  const QString page = docs::RewritePictureReferences(html, [this, &folder](const QString& value, bool) -> QString {
    const QString name = docs::HeldPictureName(value, *pictures_);
    if (name.isEmpty()) return value;
    QString encoded = name;
    // '%' is encoded first so that the escapes added for '#' and '?' are not encoded again:
    // "50%#.png" becomes "50%25%23.png", whereas doing '#' first would give "50%2523.png".
    encoded.replace(u'%', QLatin1String("%25")).replace(u'#', QLatin1String("%23")).replace(u'?', QLatin1String("%3F"));
    return folder + encoded;
  });
  surface_->loadPage(page, pictures_);
}

// Loads an empty page without setting hasPage_ or loading_, so it neither emits loaded nor enables
// toolbar refreshes.
void HtmlEditor::prepareSurface() { surface_->loadPage(QStringLiteral("<html><head></head><body></body></html>")); }

// Only stored documents (id above 0) have attachments to list; a failed listing leaves the list
// empty.
void HtmlEditor::listAttachments() {
  rows_.clear();
  if (id_ > 0)
    if (auto listed = attachmentStore_.list(id_)) rows_ = *listed;
  refreshAttachments();
}

void HtmlEditor::refreshAttachments() {
  attachList_->clear();
  for (const docs::DocAttachment& a : rows_)
    new QTreeWidgetItem(attachList_, {a.fileName, a.sizeText, a.added.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
}

// On failure the window is left exactly as it was and false is returned. On success the old target
// folder is dropped, and the pictures are a copy of the document's own, so edits do not change the
// opened result.
bool HtmlEditor::loadDocument(qint64 id) {
  auto opened = host_.documents().openDocument(id);
  if (!opened) {
    qWarning("document %lld not opened: %s", static_cast<long long>(id), qPrintable(opened.error()));
    return false;
  }
  id_ = opened->id;
  existing_ = true;
  parentId_ = opened->parentId;
  target_.reset();
  setWindowTitle(opened->title);
  title_->setText(opened->title);
  labels_->setText(ReadLabelText(host_.db(), LabelSet::Documents, id_).valueOr(QString()));
  listAttachments();
  attachList_->setVisible(!rows_.isEmpty());
  tabs_->setCurrentIndex(0);
  modifiedAfterLoad_ = false;
  setModified(false);
  pictures_ = std::make_shared<docs::PagePictures>(opened->pictures);
  showPage(opened->html);
  return true;
}

// A missing or unreadable source file gives an empty page, which startNew replaces with the
// default text. The fallback title is the name up to the last dot: "report.v2.html" gives
// "report.v2".
void HtmlEditor::loadNew(std::optional<qint64> targetFolder, const QString& sourceFile, bool modified) {
  QString html;
  QString fallbackTitle;
  auto pictures = std::make_shared<docs::PagePictures>();
  if (!sourceFile.isEmpty() && QFileInfo(sourceFile).isFile()) {
    QFile f(sourceFile);
    if (f.open(QIODevice::ReadOnly)) html = docs::DecodeHtmlPage(f.readAll());
    // The page's own pictures beside it are read in at once: the page is shown from memory, and
    // the file (a conversion's, say) may be gone by the time it is stored.
    html = docs::TakeInLocalPictures(html, QFileInfo(sourceFile).absolutePath(), *pictures);
    fallbackTitle = QFileInfo(sourceFile).completeBaseName();
  }
  startNew(targetFolder, html, fallbackTitle, modified, std::move(pictures));
}

// The page comes from memory, so it has no file name to fall back on for the title and no pictures
// beside it.
void HtmlEditor::loadNewPage(std::optional<qint64> targetFolder, const QString& html, bool modified) {
  startNew(targetFolder, html, {}, modified, std::make_shared<docs::PagePictures>());
}

// Resets the window to an unsaved document: id -1, no parent and no attachments, with a caption
// made of the new-article text and a six-digit yyMMdd date. The page's <title> (or the fallback)
// replaces that caption only when the new document starts modified, as imports do.
void HtmlEditor::startNew(std::optional<qint64> targetFolder, QString html, const QString& fallbackTitle,
                          bool modified, std::shared_ptr<docs::PagePictures> pictures) {
  id_ = -1;
  existing_ = false;
  parentId_ = 0;
  target_ = targetFolder;
  const QString caption = S(u"新文章") + QDate::currentDate().toString(QStringLiteral("yyMMdd"));
  setWindowTitle(caption);
  title_->setText(caption);
  labels_->clear();
  rows_.clear();
  refreshAttachments();
  attachList_->hide();
  tabs_->setCurrentIndex(0);
  pictures_ = std::move(pictures);
  if (modified) {
    const QString pageTitle = docs::HtmlTitleOf(html).trimmed();
    if (!pageTitle.isEmpty() || !fallbackTitle.isEmpty()) title_->setText(pageTitle.isEmpty() ? fallbackTitle : pageTitle);
  }
  if (html.trimmed().isEmpty()) html = docs::DefaultPageText();
  modifiedAfterLoad_ = modified;
  setModified(modified);
  showPage(html);
}

// ------------------------------------------------------------------ storing

bool HtmlEditor::store(SaveMode mode) {
  // Storing is refused while the title is blank after trimming.
  const QString title = title_->text().trimmed();
  if (title.isEmpty()) {
    MessageGateway::show({this, QString::fromUtf16(docs::kEnterTitle), kVelora, MsgIcon::Question, QMessageBox::Ok});
    return false;
  }
  docs::StoreRequest request;
  request.id = id_;
  request.title = title;
  // Pictures come from memory only: the page's links name them, or they are local files it links.
  request.html = TakeInServedPictures(surface_->html(), *pictures_);
  request.pictures = *pictures_;
  request.targetFolder = target_;
  request.moveToTarget = mode == SaveToFolder;
  auto result = host_.documents().storeDocument(request);
  // Pictures the service packed are added back into pictures_, so later stores and preview reloads
  // still find them.
  if (result)
    for (auto it = result->packed.cbegin(); it != result->packed.cend(); ++it) pictures_->insert(it.key(), it.value());
  bool stored = false;
  if (!result) {
    qWarning("document not stored: %s", qPrintable(result.error()));
    MessageGateway::plain(this, S(u"保存失败！"));
  } else {
    stored = true;
    const qint64 id = result->id;
    const bool created = !existing_;
    const qint64 oldFolder = existing_ ? parentId_ : target_.value_or(0);
    // A new document goes to target_ when set: target 5 gives folder 5. An existing document in
    // folder 3 saved with SaveToFolder and target 7 moves to 7, and moved is reported. A plain
    // Save keeps folder 3 even when target_ is set.
    const qint64 folder = (created || mode == SaveToFolder) && target_ ? *target_ : oldFolder;
    id_ = id;
    existing_ = true;
    parentId_ = folder;
    setWindowTitle(title);
    // Only a newly created document gets a name: the stored-editor prefix followed by its new id.
    if (created) setWindowName(QString::fromUtf16(kStoredEditorPrefix) + QString::number(id));
    emit host_.documentStored(id, folder, title, created, !created && folder != oldFolder);

    const QString labelText = labels_->text();
    // Asked for each unknown label; Cancel maps to CreateLabelAnswer::Cancel.
    const AskCreateLabel ask = [this](const QString& name) {
      switch (MessageGateway::show({this, LabelNotFoundQuestion(name), kVelora, MsgIcon::Question,
                                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel})) {
        case QMessageBox::Yes: return CreateLabelAnswer::Yes;
        case QMessageBox::No: return CreateLabelAnswer::No;
        default: return CreateLabelAnswer::Cancel;
      }
    };
    const LabelWarning warn = [this](const QString& message) { MessageGateway::warn(this, message); };
    // Labels that fail the length check are not attached at all; only the warning is shown. The
    // result of AttachLabels is not used.
    if (Status lengths = CheckLabelLengths(LabelSet::Documents, labelText); !lengths)
      MessageGateway::warn(this, lengths.error());
    else
      (void)AttachLabels(host_.db(), LabelSet::Documents, labelText, id, ask, warn);

    // Attachments added since the last store are written now, under the id just stored.
    auto skipped = attachmentStore_.storePending(id, rows_);
    if (!skipped) qWarning("attachments not stored: %s", qPrintable(skipped.error()));
    refreshAttachments();
    if (!result->refused.isEmpty())
      MessageGateway::warn(this, QString::fromUtf16(docs::kPicturesLeftOut) + u'\n' + result->refused.join(u'\n'));

    // The memo this article was converted from is deleted after the first successful store. The
    // key is cleared only when that deletion succeeds, so a later store tries again.
    if (memoKey_ > 0) {
      if (docs::DeleteConvertedMemo(host_.db(), memoKey_)) {
        emit memoConverted(memoKey_);
        memoKey_ = 0;
      }
    }
  }

  // The modified flag is cleared whether or not storing succeeded.
  setModified(false);
  modifiedAfterLoad_ = false;
  if (mode == SaveAndClose) {
    close();
  } else if (mode == SaveAndNew) {
    // After a successful store the new document goes to the folder the stored one is in; otherwise
    // to the current target.
    const std::optional<qint64> folder = stored ? std::optional<qint64>(parentId_) : target_;
    memoKey_ = 0;
    setWindowName(QString::fromUtf16(kNewEditorName));
    loadNew(folder);
  }
  return stored;
}

// The chooser opens on the document's current folder. Choosing the same folder becomes a plain
// Save. A tree that cannot be loaded, or a cancelled chooser, returns false without storing.
bool HtmlEditor::storeToFolder(std::optional<qint64> chosen) {
  if (!chosen) {
    auto tree = host_.documents().loadTree();
    if (!tree) return false;
    FolderChooser chooser(*tree, this);
    chooser.choose(existing_ ? parentId_ : target_.value_or(0));
    if (chooser.exec() != QDialog::Accepted) return false;
    chosen = chooser.chosenFolder();
  }
  const qint64 current = existing_ ? parentId_ : target_.value_or(0);
  if (*chosen != current) {
    target_ = *chosen;
    return store(SaveToFolder);
  }
  return store(Save);
}

// A document never stored (id not above 0) is just closed. If removal fails, the window stays
// open.
void HtmlEditor::deleteDocument() {
  if (!MessageGateway::askYesNo(this, S(u"是否删除文章：") + caption() + u'?')) return;
  if (id_ > 0) {
    auto removed = host_.documents().remove(id_);
    if (!removed) {
      qWarning("document not deleted: %s", qPrintable(removed.error()));
      return;
    }
    emit host_.documentDeleted(id_);
  }
  setModified(false);
  close();
}

// The window is shown and raised so the question appears over the editor it concerns. Yes returns
// true even if storing fails; only Cancel returns false.
bool HtmlEditor::offerToSave() {
  if (!isModified()) return true;
  show();
  raise();
  switch (MessageGateway::show({this, S(u"是否保存文章：") + caption() + u'?', kVelora, MsgIcon::Question,
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel})) {
    case QMessageBox::Yes: store(Save); break;
    case QMessageBox::No: break;
    default: return false;
  }
  setModified(false);
  return true;
}

// Cancel ignores the event and keeps the window open. On accept the name is unregistered and
// cleared, so the destructor that follows from WA_DeleteOnClose has nothing left to unregister.
void HtmlEditor::closeEvent(QCloseEvent* event) {
  if (isModified()) {
    switch (MessageGateway::show({this, S(u"是否保存文章：") + caption() + u'?', kVelora, MsgIcon::Question,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel})) {
      case QMessageBox::Yes: store(Save); break;
      case QMessageBox::No: break;
      default: event->ignore(); return;
    }
  }
  setModified(false);
  if (picker_) picker_->hide();
  if (!name_.isEmpty() && host_.editor(name_) == this) host_.unregisterEditor(name_);
  name_.clear();
  event->accept();
}

void HtmlEditor::changeEvent(QEvent* event) {
  // The picker goes away when the editor is activated again.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && picker_ && picker_->isVisible())
    picker_->hide();
  // The base handler runs for every event.
  QMainWindow::changeEvent(event);
}

// ------------------------------------------------------------------ attachments

void HtmlEditor::addAttachment(const QString& path) {
  // pick gives a row that is not stored yet; storePending writes it on the next store.
  rows_ << attachmentStore_.pick(path);
  refreshAttachments();
  attachList_->show();
  setModified(true);
}

// A stored attachment is removed from the store at once, before the document is saved; if that
// fails, the row stays.
void HtmlEditor::deleteAttachment(int row) {
  if (row < 0 || row >= rows_.size()) return;
  if (rows_.at(row).stored()) {
    if (Status st = attachmentStore_.remove(rows_.at(row).id); !st) {
      MessageGateway::plain(this, st.error());
      return;
    }
  }
  rows_.removeAt(row);
  refreshAttachments();
  setModified(true);
}

void HtmlEditor::openAttachment(int row) {
  if (row < 0 || row >= rows_.size()) return;
  // The attachment is written to the opened-files folder first, and that file is what the shell
  // opens.
  auto file = attachmentStore_.fileToOpen(rows_.at(row), docs::OpenedFilesFolder());
  if (!file) {
    MessageGateway::plain(this, file.error());
    return;
  }
  if (!host_.shell() || !host_.shell()->ShellOpenFile(*file))
    MessageGateway::plain(this, QString::fromUtf16(docs::kAttachmentOpenFailed));
}

void HtmlEditor::saveAttachmentAs(int row, const QString& target) {
  if (row < 0 || row >= rows_.size()) return;
  // Any failure shows the same message as a failed open.
  if (auto saved = attachmentStore_.saveAs(rows_.at(row), target); !saved)
    MessageGateway::plain(this, QString::fromUtf16(docs::kAttachmentOpenFailed));
}

// ------------------------------------------------------------------ import and export

void HtmlEditor::importHtmlFile(const QString& path) {
  // The imported page is inserted at the caret rather than replacing the document, and the
  // pictures beside the file are taken into pictures_.
  insert(docs::TakeInLocalPictures(docs::ImportedPageText(path), QFileInfo(path).absolutePath(), *pictures_));
}

void HtmlEditor::importWordFile(const QString& path) {
  // The converter's files hold the text: a private runtime folder, gone once the page is read in.
  const docs::ConversionFolder outDir;
  if (!outDir.isValid()) {
    MessageGateway::plain(this, S(docs::kWordConversionFailed));
    return;
  }
  auto converted = docs::ConvertWordToHtml(path, outDir.path());
  if (!converted) {
    MessageGateway::plain(this, converted.error());
    return;
  }
  importHtmlFile(*converted);
}

void HtmlEditor::saveAsHtml() {
  // The overwrite prompt is turned off here because ".html" may still be appended; the check below
  // uses the final name, so "notes" is checked as "notes.html".
  QString file = QFileDialog::getSaveFileName(this, S(u"导出HTML"), QString(), S(u"HTML(*.html *.htm)"), nullptr,
                                              QFileDialog::DontConfirmOverwrite);
  if (file.isEmpty()) return;
  const QString ext = QFileInfo(file).suffix().toLower();
  if (ext != u"html" && ext != u"htm") file += QStringLiteral(".html");
  if (QFileInfo::exists(file) && !MessageGateway::askYesNo(this, S(u"文件已经存在是否覆盖？"))) return;
  const QByteArray bytes = docs::EncodeHtmlPage(TakeInServedPictures(surface_->html(), *pictures_));
  if (Status written = WriteReplacingFile(file, bytes); !written)
    MessageGateway::plain(this, S(u"保存失败！") + u'\n' + written.error());
}

}  // namespace velora::ui
