/*
 * Builds and runs the contact editing window: six tabs of captioned controls, a toolbar for saving
 * and closing, and a status line with the record's insert and update times. Each text control is
 * registered in fields_ under its database column, so showRecord copies a ContactRecord into the
 * form and record() copies the form back over a copy of record_. saveRecord checks that copy,
 * hands it to ContactService and then refreshes remembered combo lists and settings. Activities,
 * related contacts and pictures are edited in record_ directly and kept in step with their list
 * widgets, except that deleting a stored activity or picture goes to the database at once. Dialogs
 * and outside windows are reached through the replaceable hooks_, and startNew or startEdit sets
 * the record a window works on.
 */
#include "ui/contacts/contacteditor.h"

#include "documents/wordconvert.h"
#include "ui/contacts/contacticons.h"

#include "labels/labels.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "schedule/contactreminders.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "contacts/contactchoices.h"
#include "ui/contacts/contactdialogs.h"
#include "ui/contacts/contactphotos.h"
#include "ui/contacts/contactpicker.h"
#include "ui/schedule/contactreminderdialog.h"
#include "ui/shell/dialogsupport.h"
#include "ui/tasks/taskeditor.h"  // AskAttachmentKind
#include "ui/widgets/datepopup.h"
#include "ui/widgets/labelpicker.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/typeddatetime.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velora::ui {

using namespace velora::contacts;

namespace {

// Logging category for the failures this file only logs, such as an unwritten config.ini or an
// activity that could not be deleted.
Q_LOGGING_CATEGORY(lcContactEditor, "velora.ui.contacteditor")

QString S(const char16_t* text) { return QString::fromUtf16(text); }
// The fixed title for the questions this editor asks in message boxes.
QString caption() { return QStringLiteral("Velora"); }

// Keeps what follows the last separator, '/' or '\\', so both path styles work: "C:\\pics\\a.jpg"
// gives "a.jpg", and a path with no separator comes back whole.
QString fileNamePart(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return cut < 0 ? path : path.mid(cut + 1);
}

// An invalid time gives an empty string, so a missing timestamp leaves a gap in the status line
// rather than a placeholder.
QString stamp(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(); }

// The activity list: "活动类型" and "日期" keep their widths, "内容" takes the rest (at least 150).
class ActivityTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;

 protected:
  // Runs after the base resize so viewport() already has its new width. Columns 1 and 2 take 70
  // and 140 pixels, 210 together, and column 0 gets the rest: a 500-pixel viewport gives 290,
  // while anything under 360 pins it at 150 and the view scrolls sideways.
  void resizeEvent(QResizeEvent* event) override {
    QTreeWidget::resizeEvent(event);
    setColumnWidth(1, 70);
    setColumnWidth(2, 140);
    setColumnWidth(0, std::max(150, viewport()->width() - 210));
  }
};

// The related contacts, four to a row.
class FourColumnList : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  // Each cell is a quarter of the viewport less the scrollbar's hinted width and 4 pixels,
  // reserved whether or not a scrollbar shows: 420 wide with a 16-pixel bar gives 100. Cells never
  // fall below 40 pixels and are one text line plus 6 pixels tall.
  void resizeEvent(QResizeEvent* event) override {
    QListWidget::resizeEvent(event);
    const int room = viewport()->width() - verticalScrollBar()->sizeHint().width() - 4;
    setGridSize(QSize(std::max(40, room / 4), fontMetrics().height() + 6));
  }
};

// Paints a 16×16 icon on a transparent pixmap with antialiasing; draw supplies the shapes.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return QIcon(pm);
}

// An envelope: a rectangle with two lines meeting at the point (8, 9) as the flap.
QIcon mailIcon() {
  return drawnIcon([](QPainter& p) {
    p.setPen(QPen(QColor(0x30, 0x50, 0x90), 1.2));
    p.setBrush(QColor(0xFF, 0xF8, 0xE0));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
    p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
  });
}

// A globe: an outer circle, a narrow ellipse as the meridian and a horizontal line as the equator.
QIcon webIcon() {
  return drawnIcon([](QPainter& p) {
    p.setPen(QPen(QColor(0x20, 0x70, 0xB0), 1.2));
    p.setBrush(QColor(0xE0, 0xF0, 0xFF));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
  });
}


// Right-aligned so the captions in a column line up against their controls.
QLabel* captionLabel(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return l;
}

using Row = std::pair<QWidget*, QWidget*>;

// A page of captioned controls in two columns, scrolled when the window is small.
QWidget* formPage(QWidget* parent, const QList<Row>& rows, QWidget* below = nullptr) {
  // The scroll area takes ownership of page through setWidget, and widget-resizable lets the page
  // grow with the window.
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  auto* grid = new QGridLayout(page);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  // Rows fill the left pair of grid columns (0 caption, 1 control) first, then the right pair (3
  // and 4), with column 2 as a 16-pixel gap. half rounds up, so 17 rows put 9 on the left and 8 on
  // the right.
  const int half = int((rows.size() + 1) / 2);
  for (int i = 0; i < rows.size(); ++i) {
    const int column = i < half ? 0 : 3;
    const int row = i < half ? i : i - half;
    grid->addWidget(rows[i].first, row, column);
    grid->addWidget(rows[i].second, row, column + 1);
  }
  grid->setColumnMinimumWidth(2, 16);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(4, 1);
  // The optional below widget spans all five columns on row half, and the stretch on the row after
  // it pushes everything to the top.
  if (below) grid->addWidget(below, half, 0, 1, 5);
  grid->setRowStretch(half + 1, 1);
  scroll->setWidget(page);
  return scroll;
}

// The "提醒设置" window for the whole run of the program.
QPointer<ContactReminderDialog>& sharedReminderWindow() {
  // Static so that every ContactEditor, including the read-only ones openRelated opens, sees the
  // same window; as a QPointer it reads null once the window is destroyed.
  static QPointer<ContactReminderDialog> window;
  return window;
}

// Registered with qAddPostRoutine when the window is created; the window has no Qt parent, so it
// is not deleted along with any editor. Deleting through a null pointer does nothing.
void deleteSharedReminderWindow() { delete sharedReminderWindow().data(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fixed lists and images

const QStringList& ZodiacAnimals() {
  // The twelve animals in cycle order, built once on first use and shared by reference.
  static const QStringList list = {QStringLiteral("鼠"), QStringLiteral("牛"), QStringLiteral("虎"), QStringLiteral("兔"),
                                   QStringLiteral("龙"), QStringLiteral("蛇"), QStringLiteral("马"), QStringLiteral("羊"),
                                   QStringLiteral("猴"), QStringLiteral("鸡"), QStringLiteral("狗"), QStringLiteral("猪")};
  return list;
}

// fillChoiceLists also stores this list as the remembered items for the "uxx" box.
const QStringList& BloodTypes() {
  static const QStringList list = {QStringLiteral("A型"), QStringLiteral("B型"), QStringLiteral("O型"),
                                   QStringLiteral("AB型"), QStringLiteral("其他")};
  return list;
}

const QStringList& StarSigns() {
  // SkipEmptyParts keeps stray spaces in the joined literal from adding blank signs.
  static const QStringList list = QStringLiteral("白羊座 金牛座 双子座 巨蟹座 狮子座 处女座 天秤座 天蝎座 射手座 摩羯座 "
                                                 "水瓶座 双鱼座")
                                      .split(u' ', Qt::SkipEmptyParts);
  return list;
}

const QStringList& Nationalities() {
  // Built the same way as StarSigns, one name per space-separated word.
  static const QStringList list =
      QStringLiteral("汉族 蒙古族 回族 藏族 维吾尔族 苗族 彝族 壮族 布依族 朝鲜族 满族 侗族 瑶族 白族 土家族 哈尼族 "
                     "哈萨克族 傣族 黎族 傈僳族 佤族 畲族 高山族 拉祜族 水族 东乡族 纳西族 景颇族 柯尔克孜族 土族 "
                     "达斡尔族 仫佬族 羌族 布朗族 撒拉族 毛南族 仡佬族 锡伯族 阿昌族 普米族 塔吉克族 怒族 乌孜别克族 "
                     "俄罗斯族 鄂温克族 德昂族 保安族 裕固族 京族 塔塔尔族 独龙族 鄂伦春族 赫哲族 门巴族 珞巴族 基诺族")
          .split(u' ', Qt::SkipEmptyParts);
  return list;
}

// Clamps to the five importance images, so 7 shows image 4 and -1 shows image 0.
QIcon ImportanceIcon(int index) { return QIcon(ImportancePixmap(std::clamp(index, 0, 4))); }

// ---------------------------------------------------------------------------------------------
// Building the window

ContactEditor::ContactEditor(ContactService& service, Settings& settings, const AppPaths& paths, Shell& shell,
                             QWidget* parent)
    : QDialog(parent), service_(service), settings_(settings), paths_(paths), shell_(shell) {
  setWindowTitle(S(kContactEditorCaption));
  setObjectName(QStringLiteral("contactEditor"));
  // A separate top-level window with minimise, maximise and close buttons in place of the dialog
  // defaults.
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

  // Default hooks; setHooks can replace any of them, and an editor opened through openRelated gets
  // a copy of this set.
  hooks_.openFile = [](QWidget* owner, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(owner, title, QString(), filter);
  };
  // saveEntryAs may append a suffix to the chosen name, so the existence check has to come after
  // this dialog closes.
  hooks_.saveFile = [](QWidget* owner, const QString& title, const QString& suggested) {
    // The overwrite question is the editor's own.
    return QFileDialog::getSaveFileName(owner, title, suggested, QString(), nullptr, QFileDialog::DontConfirmOverwrite);
  };
  // editTask and scheduleChanged get no default here, so newTask stays disabled and no schedule
  // refresh is sent until setHooks supplies them.
  hooks_.chooseAttachmentKind = &AskAttachmentKind;
  hooks_.pickLabels = [this](QWidget* owner, const QString& text) {
    return LabelPicker(owner, service_.database(), LabelSet::Contacts, text);
  };
  hooks_.pickRelated = [this](QWidget* owner, const QList<RelatedContact>& chosen) {
    return PickContacts(owner, service_, chosen);
  };
  hooks_.renameCaption = &AskCustomCaption;
  // Adapts EditActivity to the hook's pair form, passing the service clock as the fallback date
  // for an activity without one.
  hooks_.editActivity = [this](QWidget* owner, const QString& text,
                               const QDateTime& when) -> std::optional<std::pair<QString, QDateTime>> {
    auto input = EditActivity(owner, text, when, now());
    if (!input) return std::nullopt;
    return std::make_pair(input->text, input->when);
  };
  // The second editor is non-modal, deletes itself when closed, shares hooks_, and through
  // setReadOnlyRelated hides its save and save-and-new actions and disables its name field.
  hooks_.openRelated = [this](QWidget* owner, qint64 key) {
    auto* second = new ContactEditor(service_, settings_, paths_, shell_, owner);
    second->setAttribute(Qt::WA_DeleteOnClose);
    second->setHooks(hooks_);
    second->setReadOnlyRelated();
    second->setModal(false);
    second->startEdit(key);
    second->show();
  };
  // Creates the shared window only when create is true and none exists; with create false it only
  // reports the current one, which is how saveRecord tells whether "提醒设置" was opened in this run.
  hooks_.reminderWindow = [](bool create) -> ContactReminderDialog* {
    QPointer<ContactReminderDialog>& window = sharedReminderWindow();
    if (!window && create) {
      window = new ContactReminderDialog(nullptr);
      qAddPostRoutine(&deleteSharedReminderWindow);
    }
    return window.data();
  };

  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(QStringLiteral("toolBar"));
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolBar_->setIconSize(QSize(16, 16));
  // The object names given here are how action() and hideSaveButtons find the actions again.
  auto addAction = [this](const QString& text, const char* name, QStyle::StandardPixmap icon, auto slot) {
    QAction* a = toolBar_->addAction(style()->standardIcon(icon), text);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  addAction(QStringLiteral("保存"), "save", QStyle::SP_DialogSaveButton, [this] { save(); });
  addAction(QStringLiteral("保存并关闭"), "saveAndClose", QStyle::SP_DialogApplyButton, [this] { saveAndClose(); });
  addAction(QStringLiteral("保存并新增"), "saveAndNew", QStyle::SP_FileIcon, [this] { saveAndNew(); });
  toolBar_->addSeparator();
  // "关闭" rejects without saving, so unsaved edits are dropped.
  addAction(QStringLiteral("关闭"), "close", QStyle::SP_DialogCloseButton, [this] { reject(); });

  // Building the tabs registers every field control in fields_ and creates activityMenu_, so it
  // has to come before fillChoiceLists, clearForm and any call to action().
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("tabs"));
  tabs_->addTab(buildBasicTab(), QStringLiteral("基本信息"));
  tabs_->addTab(buildPersonalTab(), QStringLiteral("个人信息"));
  tabs_->addTab(buildWorkTab(), QStringLiteral("工作信息"));
  tabs_->addTab(buildCustomerTab(), QStringLiteral("客户关系"));
  tabs_->addTab(buildFamilyTab(), QStringLiteral("家庭教育"));
  tabs_->addTab(buildPhotoTab(), QStringLiteral("照片"));

  auto* statusBar = new QStatusBar(this);
  statusBar->setSizeGripEnabled(true);
  status_ = new QLabel(statusBar);
  status_->setObjectName(QStringLiteral("status"));
  status_->setMinimumWidth(500);
  statusBar->addWidget(status_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar_);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(6, 4, 6, 4);
  body->addWidget(tabs_, 1);
  layout->addLayout(body, 1);
  layout->addWidget(statusBar);

  // Remembered lists are appended after the fixed items each comboBox got when created; clearForm
  // then blanks every field.
  fillChoiceLists();
  clearForm();
  // The starting size; showEvent later shrinks it to fit the screen and centres it once.
  resize(900, 660);
}

ContactEditor::~ContactEditor() = default;

// Merges rather than replaces, so a caller can override one hook and keep the rest; a hook cannot
// be cleared back to empty through this method.
void ContactEditor::setHooks(const ContactEditorHooks& hooks) {
  // A hook left empty keeps its default.
  auto keep = [](auto& mine, const auto& given) {
    if (given) mine = given;
  };
  keep(hooks_.openFile, hooks.openFile);
  keep(hooks_.saveFile, hooks.saveFile);
  keep(hooks_.chooseAttachmentKind, hooks.chooseAttachmentKind);
  keep(hooks_.pickLabels, hooks.pickLabels);
  keep(hooks_.pickRelated, hooks.pickRelated);
  keep(hooks_.renameCaption, hooks.renameCaption);
  keep(hooks_.editActivity, hooks.editActivity);
  keep(hooks_.editTask, hooks.editTask);
  keep(hooks_.openRelated, hooks.openRelated);
  keep(hooks_.reminderWindow, hooks.reminderWindow);
  keep(hooks_.scheduleChanged, hooks.scheduleChanged);
}

// Looks among the toolbar actions first, then the activity menu's, and gives nullptr when neither
// has the name. hideSaveButtons and showActivityMenu dereference the result directly, so the names
// they ask for must match those set in the constructor and buildBasicTab.
QAction* ContactEditor::action(const QString& objectName) const {
  for (QAction* a : toolBar_->actions())
    if (a->objectName() == objectName) return a;
  for (QAction* a : activityMenu_->actions())
    if (a->objectName() == objectName) return a;
  return nullptr;
}

// Registers the control under its column name, which is also its objectName; fieldText,
// setFieldText and record() find it through fields_ by that key. A second control with the same
// column would replace the first there.
QLineEdit* ContactEditor::lineEdit(QWidget* parent, const QString& column) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(column);
  fields_.insert(column, e);
  return e;
}

// Editable, but typed text is never added as an item by Qt itself; new items come only from
// fillChoiceLists and from saveRecord after RememberChoiceLists.
QComboBox* ContactEditor::comboBox(QWidget* parent, const QString& column, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(column);
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->addItems(items);
  c->setMinimumContentsLength(8);
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  fields_.insert(column, c);
  return c;
}

// Tab moves focus rather than inserting a tab character.
QPlainTextEdit* ContactEditor::memoEdit(QWidget* parent, const QString& column) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(column);
  m->setTabChangesFocus(true);
  fields_.insert(column, m);
  return m;
}

// Field numbers start at 1: captions_ grows to fit and slot field-1 holds the label, which
// customCaption and renameCaption read. The customField property marks the label for eventFilter,
// which turns a left-button release into renameCaption.
QWidget* ContactEditor::customCaptionLabel(QWidget* parent, int field) {
  auto* l = captionLabel(settings_.customFieldCaption(field), parent);
  l->setObjectName(QStringLiteral("caption_field%1").arg(field));
  l->setProperty("customField", field);
  l->setCursor(Qt::PointingHandCursor);
  l->setToolTip(QStringLiteral("单击修改名称"));
  l->setStyleSheet(QStringLiteral("color:#1f4e9c;"));
  l->installEventFilter(this);
  if (captions_.size() < field) captions_.resize(field);
  captions_[field - 1] = l;
  return l;
}

// Name, importance, company, position, labels, phones, Internet, addresses and custom fields 1 to
// 4 go on the left; activities, related contacts and the remark memo on the right, sharing the
// width 5 to 4.
QWidget* ContactEditor::buildBasicTab() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("basicTab"));

  auto* top = new QGridLayout;
  top->addWidget(captionLabel(QStringLiteral("姓    名"), page), 0, 0);
  top->addWidget(lineEdit(page, QStringLiteral("uname")), 0, 1);
  top->addWidget(captionLabel(QStringLiteral("重要级别"), page), 0, 2);
  importance_ = new QComboBox(page);
  importance_->setObjectName(QStringLiteral("ulevel"));
  importance_->setIconSize(QSize(72, 16));
  // Five items with icons only: the index is the importance, 0 to 4, and -1 means none.
  for (int i = 0; i < 5; ++i) importance_->addItem(ImportanceIcon(i), QString());
  top->addWidget(importance_, 0, 3);
  top->addWidget(captionLabel(QStringLiteral("工作单位"), page), 1, 0);
  top->addWidget(comboBox(page, QStringLiteral("uwkaddress")), 1, 1);
  top->addWidget(captionLabel(QStringLiteral("部门职务"), page), 1, 2);
  top->addWidget(comboBox(page, QStringLiteral("uzw")), 1, 3);
  top->addWidget(captionLabel(QStringLiteral("标签"), page), 2, 0);
  // labels_ is not in fields_, so showRecord and record() handle it on their own and saveRecord
  // maps the check column "labels" to it.
  labels_ = new QLineEdit(page);
  labels_->setObjectName(QStringLiteral("labelText"));
  auto* labelButton = MakeDialogButton(QStringLiteral("标签"), "labelsButton", page);
  connect(labelButton, &QPushButton::clicked, this, &ContactEditor::pickLabels);
  auto* reminderButton = MakeDialogButton(QStringLiteral("人脉提醒"), "reminderButton", page);
  connect(reminderButton, &QPushButton::clicked, this, &ContactEditor::editReminder);
  auto* labelRow = new QHBoxLayout;
  labelRow->addWidget(labels_, 1);
  labelRow->addWidget(labelButton);
  labelRow->addWidget(reminderButton);
  top->addLayout(labelRow, 2, 1, 1, 3);
  top->setColumnStretch(1, 1);
  top->setColumnStretch(3, 1);
  // The reminder text lives on this tab, out of sight.
  auto* hiddenText = lineEdit(page, QStringLiteral("uxy"));
  // editReminder writes the accepted rule's text here, and saveRecord reads it back as the text of
  // the stored rule.
  hiddenText->hide();

  auto* phones = new QGroupBox(QStringLiteral("电话"), page);
  auto* pg = new QGridLayout(phones);
  pg->addWidget(captionLabel(QStringLiteral("办公电话"), phones), 0, 0);
  pg->addWidget(lineEdit(phones, QStringLiteral("uwtlp")), 0, 1);
  pg->addWidget(captionLabel(QStringLiteral("公司传真"), phones), 0, 2);
  pg->addWidget(lineEdit(phones, QStringLiteral("uwcz")), 0, 3);
  pg->addWidget(captionLabel(QStringLiteral("住宅电话"), phones), 1, 0);
  pg->addWidget(lineEdit(phones, QStringLiteral("uhtlp")), 1, 1);
  pg->addWidget(captionLabel(QStringLiteral("移动电话"), phones), 1, 2);
  pg->addWidget(lineEdit(phones, QStringLiteral("umtel")), 1, 3);

  auto* net = new QGroupBox(QStringLiteral("Internet"), page);
  auto* ng = new QGridLayout(net);
  // Flat tool buttons carrying the drawn icons, each placed right of the field it acts on.
  auto smallButton = [this, net](const QIcon& icon, const char* name, const QString& tip) {
    auto* b = new QToolButton(net);
    b->setObjectName(QLatin1String(name));
    b->setIcon(icon);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
  };
  auto* mail1 = smallButton(mailIcon(), "mailButton", QStringLiteral("发送邮件"));
  auto* mail2 = smallButton(mailIcon(), "mail2Button", QStringLiteral("发送邮件"));
  auto* web = smallButton(webIcon(), "webButton", QStringLiteral("打开网页"));
  // 0 picks "uemail" and 1 picks "text1", the two e-mail fields.
  connect(mail1, &QToolButton::clicked, this, [this] { sendMail(0); });
  connect(mail2, &QToolButton::clicked, this, [this] { sendMail(1); });
  connect(web, &QToolButton::clicked, this, &ContactEditor::openWebAddress);
  ng->addWidget(captionLabel(QStringLiteral("电子邮件"), net), 0, 0);
  ng->addWidget(lineEdit(net, QStringLiteral("uemail")), 0, 1);
  ng->addWidget(mail1, 0, 2);
  ng->addWidget(captionLabel(QStringLiteral("电子邮件"), net), 1, 0);
  ng->addWidget(lineEdit(net, QStringLiteral("text1")), 1, 1);
  ng->addWidget(mail2, 1, 2);
  ng->addWidget(captionLabel(QStringLiteral("网页地址"), net), 2, 0);
  ng->addWidget(lineEdit(net, QStringLiteral("uhtml")), 2, 1);
  ng->addWidget(web, 2, 2);
  ng->addWidget(captionLabel(QStringLiteral("QQ/MSN等"), net), 3, 0);
  ng->addWidget(lineEdit(net, QStringLiteral("uqq")), 3, 1);
  ng->setColumnStretch(1, 1);

  auto* address = new QGroupBox(QStringLiteral("地址"), page);
  auto* ag = new QGridLayout(address);
  ag->addWidget(captionLabel(QStringLiteral("办公地址"), address), 0, 0);
  ag->addWidget(lineEdit(address, QStringLiteral("text2")), 0, 1);
  ag->addWidget(captionLabel(QStringLiteral("家庭地址"), address), 1, 0);
  ag->addWidget(lineEdit(address, QStringLiteral("ujtdz")), 1, 1);
  ag->setColumnStretch(1, 1);

  auto* custom = new QGridLayout;
  // Fields 1 to 4 form a 2×2 grid: i=3 lands on row 1, column 0 and i=4 on row 1, column 2, each
  // caption followed by its edit box.
  for (int i = 1; i <= 4; ++i) {
    const int row = (i - 1) / 2;
    const int col = (i - 1) % 2 * 2;
    custom->addWidget(customCaptionLabel(page, i), row, col);
    custom->addWidget(lineEdit(page, QStringLiteral("field%1").arg(i)), row, col + 1);
  }
  custom->setColumnStretch(1, 1);
  custom->setColumnStretch(3, 1);

  auto* left = new QVBoxLayout;
  left->addLayout(top);
  left->addWidget(phones);
  left->addWidget(net);
  left->addWidget(address);
  left->addLayout(custom);
  left->addStretch(1);

  // Right: activities, related contacts, remarks.
  activityList_ = new ActivityTree(page);
  activityList_->setObjectName(QStringLiteral("activities"));
  activityList_->setColumnCount(3);
  activityList_->setHeaderLabels({QStringLiteral("内容"), QStringLiteral("活动类型"), QStringLiteral("日期")});
  activityList_->setRootIsDecorated(false);
  activityList_->setUniformRowHeights(true);
  activityList_->header()->setStretchLastSection(false);
  // Starting widths only; ActivityTree recalculates them on every resize, which is also why
  // stretchLastSection is off.
  activityList_->setColumnWidth(0, 150);
  activityList_->setColumnWidth(1, 70);
  activityList_->setColumnWidth(2, 140);
  activityList_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(activityList_, &QWidget::customContextMenuRequested, this, &ContactEditor::showActivityMenu);
  // A double-click goes to activateEntry with the item's index, which equals its row in
  // record_.activities.
  connect(activityList_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { activateEntry(activityList_->indexOfTopLevelItem(item)); });
  activityMenu_ = new QMenu(this);
  activityMenu_->setObjectName(QStringLiteral("activityMenu"));
  auto menuAction = [this](const QString& text, const char* name, auto slot) {
    QAction* a = activityMenu_->addAction(text);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // Open, save-as and delete act on the current item, which showActivityMenu moves to the row
  // under the cursor before the menu appears.
  auto current = [this] { return activityList_->indexOfTopLevelItem(activityList_->currentItem()); };
  menuAction(QStringLiteral("新任务"), "newTask", [this] { newTask(); });
  menuAction(QStringLiteral("新活动"), "newActivity", [this] { newActivity(); });
  menuAction(QStringLiteral("新附件"), "newAttachment", [this] { newAttachment(); });
  activityMenu_->addSeparator();
  menuAction(QStringLiteral("打开"), "openEntry", [this, current] { openEntry(current()); });
  menuAction(QStringLiteral("另存为..."), "saveEntryAs", [this, current] { saveEntryAs(current()); });
  activityMenu_->addSeparator();
  menuAction(QStringLiteral("删除"), "deleteEntry", [this, current] { deleteEntry(current()); });

  auto* relatedButton = MakeDialogButton(QStringLiteral("相关人脉"), "relatedButton", page);
  connect(relatedButton, &QPushButton::clicked, this, &ContactEditor::pickRelated);
  relatedList_ = new FourColumnList(page);
  relatedList_->setObjectName(QStringLiteral("linkuser"));
  // A left-to-right wrapping list; FourColumnList's grid size fits four names to a row.
  relatedList_->setViewMode(QListView::ListMode);
  relatedList_->setFlow(QListView::LeftToRight);
  relatedList_->setWrapping(true);
  relatedList_->setResizeMode(QListView::Adjust);
  relatedList_->setMinimumHeight(60);
  // Each item carries the related contact's key under Qt::UserRole, set in showRelated.
  connect(relatedList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    if (hooks_.openRelated) hooks_.openRelated(this, item->data(Qt::UserRole).toLongLong());
  });

  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("相关活动"), page));
  right->addWidget(activityList_, 3);
  auto* relatedRow = new QHBoxLayout;
  relatedRow->addWidget(relatedButton);
  relatedRow->addStretch(1);
  right->addLayout(relatedRow);
  right->addWidget(relatedList_, 1);
  right->addWidget(new QLabel(QStringLiteral("备注信息"), page));
  right->addWidget(memoEdit(page, QStringLiteral("ufz")), 2);

  auto* layout = new QHBoxLayout(page);
  layout->addLayout(left, 5);
  layout->addSpacing(6);
  layout->addLayout(right, 4);
  return page;
}

QWidget* ContactEditor::buildPersonalTab() {
  // Controls are made as children of a temporary holder and moved onto the scrollable page by
  // formPage's grid, after which the emptied holder is deleted; the row lambda parents each
  // caption to the holder too.
  auto* holder = new QWidget(this);
  auto* p = holder;
  auto row = [&](const QString& text, QWidget* w) { return Row(captionLabel(text, p), w); };

  // 生日：date box with its tick, 阳历 / 阴历 and 显示.
  auto* birthday = new QWidget(p);
  // The tick enables the date box; while it is off the box shows a placeholder date that record()
  // ignores.
  birthdayOn_ = new QCheckBox(birthday);
  birthdayOn_->setObjectName(QStringLiteral("uhsrOn"));
  birthday_ = new QDateEdit(birthday);
  birthday_->setObjectName(QStringLiteral("uhsr"));
  birthday_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  UseProgramCalendar(birthday_);
  AcceptTypedDateTime(birthday_);
  solar_ = new QRadioButton(QStringLiteral("阳历"), birthday);
  solar_->setObjectName(QStringLiteral("solar"));
  lunar_ = new QRadioButton(QStringLiteral("阴历"), birthday);
  lunar_->setObjectName(QStringLiteral("lunar"));
  solar_->setChecked(true);
  showBirthday_ = new QCheckBox(QStringLiteral("显示"), birthday);
  showBirthday_->setObjectName(QStringLiteral("uisalart"));
  showBirthday_->setToolTip(QStringLiteral("显示在“日程表”和“今日日程”中"));
  auto* bl = new QHBoxLayout(birthday);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(birthdayOn_);
  bl->addWidget(birthday_);
  bl->addWidget(solar_);
  bl->addWidget(lunar_);
  bl->addWidget(showBirthday_);
  bl->addStretch(1);
  // Any change to the tick or the date sets birthdayTouched_, which makes record() store the box's
  // date instead of the text the birthday was loaded with; clearForm and showRecord block these
  // signals so that loading does not count.
  connect(birthdayOn_, &QCheckBox::toggled, this, [this](bool on) {
    birthday_->setEnabled(on);
    birthdayTouched_ = true;
  });
  connect(birthday_, &QDateEdit::dateChanged, this, [this] { birthdayTouched_ = true; });
  // Ticking "显示" also ticks the birthday, which enables the date; unticking "显示" leaves the
  // birthday as it is.
  connect(showBirthday_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) birthdayOn_->setChecked(true);
  });

  // The leading empty item lets the box go back to blank; the star-sign box has no such item.
  auto* sex = comboBox(p, QStringLiteral("uxb"), {QString(), QStringLiteral("女"), QStringLiteral("男")});
  auto* zodiac = comboBox(p, QStringLiteral("usx"), QStringList{QString()} + ZodiacAnimals());
  auto* blood = comboBox(p, QStringLiteral("uxx"), QStringList{QString()} + BloodTypes());
  // Upper-cases what is typed, so "ab型" becomes "AB型" like the fixed items; textEdited fires only
  // for user edits, so setFieldText is unaffected.
  connect(blood->lineEdit(), &QLineEdit::textEdited, blood, [blood](const QString& text) {
    if (text != text.toUpper()) blood->setEditText(text.toUpper());
  });
  auto* stars = comboBox(p, QStringLiteral("uxz"), StarSigns());
  auto* nation = comboBox(p, QStringLiteral("text3"), QStringList{QString()} + Nationalities());

  QList<Row> rows = {
      row(QStringLiteral("昵称"), lineEdit(p, QStringLiteral("unc"))),
      row(QStringLiteral("性别"), sex),
      row(QStringLiteral("属相"), zodiac),
      row(QStringLiteral("血型"), blood),
      row(QStringLiteral("星座"), stars),
      row(QStringLiteral("民族"), nation),
      row(QStringLiteral("健康状况"), lineEdit(p, QStringLiteral("utz"))),
      row(QStringLiteral("财务状况"), lineEdit(p, QStringLiteral("text4"))),
      row(QStringLiteral("外貌特征"), lineEdit(p, QStringLiteral("urhxr"))),
      row(QStringLiteral("休闲喜好"), lineEdit(p, QStringLiteral("uah"))),
      row(QStringLiteral("爱好、擅长"), lineEdit(p, QStringLiteral("utc"))),
      row(QStringLiteral("喜好话题："), lineEdit(p, QStringLiteral("uahht"))),
      row(QStringLiteral("讨厌话题"), lineEdit(p, QStringLiteral("text5"))),
      row(QStringLiteral("喜读什么书"), lineEdit(p, QStringLiteral("text6"))),
      row(QStringLiteral("喜欢的运动"), lineEdit(p, QStringLiteral("uydah"))),
      row(QStringLiteral("车子品牌"), lineEdit(p, QStringLiteral("text7"))),
      row(QStringLiteral("饮酒习惯"), lineEdit(p, QStringLiteral("uyjsh"))),
      row(QStringLiteral("所嗜酒类"), lineEdit(p, QStringLiteral("text11"))),
      row(QStringLiteral("吸烟习惯"), lineEdit(p, QStringLiteral("text12"))),
      row(QStringLiteral("所嗜烟类"), lineEdit(p, QStringLiteral("text13"))),
      row(QStringLiteral("饮食习惯"), lineEdit(p, QStringLiteral("upacs"))),
      row(QStringLiteral("得意的成就"), lineEdit(p, QStringLiteral("text8"))),
      row(QStringLiteral("长期目标"), lineEdit(p, QStringLiteral("text9"))),
      row(QStringLiteral("短期目标"), lineEdit(p, QStringLiteral("text10"))),
  };
  // Custom fields 5 to 8 go last: 24 named rows plus these make 28, split 14 and 14 by formPage.
  for (int i = 5; i <= 8; ++i) rows << Row(customCaptionLabel(p, i), lineEdit(p, QStringLiteral("field%1").arg(i)));

  // The birthday row sits below both columns through formPage's below argument.
  auto* birthdayRow = new QWidget(p);
  auto* br = new QHBoxLayout(birthdayRow);
  br->setContentsMargins(0, 4, 0, 0);
  auto* birthdayCaption = captionLabel(QStringLiteral("生日："), birthdayRow);
  br->addWidget(birthdayCaption);
  br->addWidget(birthday, 1);
  QWidget* page = formPage(this, rows, birthdayRow);
  page->setObjectName(QStringLiteral("personalTab"));
  delete holder;  // its controls now live on the page
  return page;
}

QWidget* ContactEditor::buildWorkTab() {
  auto* p = new QWidget(this);
  // Hidden so the temporary parent never appears as a stray child on the editor before it is
  // deleted.
  p->hide();
  auto row = [&](const QString& text, const QString& column) {
    return Row(captionLabel(text, p), lineEdit(p, column));
  };
  QList<Row> rows = {
      row(QStringLiteral("工作经验1"), QStringLiteral("text14")),
      row(QStringLiteral("工作经验2"), QStringLiteral("text15")),
      row(QStringLiteral("工作经验3"), QStringLiteral("text16")),
      row(QStringLiteral("工作经验4"), QStringLiteral("text17")),
      row(QStringLiteral("在单位的前一个职务"), QStringLiteral("text18")),
      row(QStringLiteral("办公室地位描述"), QStringLiteral("text19")),
      row(QStringLiteral("在公司内部发展前景"), QStringLiteral("text20")),
      row(QStringLiteral("对其所在公司的评论"), QStringLiteral("text21")),
      row(QStringLiteral("对你所在公司的评论"), QStringLiteral("text22")),
      row(QStringLiteral("长期事业目标"), QStringLiteral("text23")),
      row(QStringLiteral("短期事业目标"), QStringLiteral("text24")),
      row(QStringLiteral("该人的人际状况"), QStringLiteral("text25")),
      row(QStringLiteral("其他人对其评论"), QStringLiteral("text26")),
  };
  // Custom fields 9 to 12: 13 named rows plus these make 17, split 9 and 8.
  for (int i = 9; i <= 12; ++i) rows << Row(customCaptionLabel(p, i), lineEdit(p, QStringLiteral("field%1").arg(i)));
  QWidget* page = formPage(this, rows);
  page->setObjectName(QStringLiteral("workTab"));
  delete p;  // its controls now live on the page
  return page;
}

QWidget* ContactEditor::buildCustomerTab() {
  // The combo boxes on this tab get no fixed items here, so their lists come only from
  // fillChoiceLists and later saves.
  auto* p = new QWidget(this);
  p->hide();
  auto row = [&](const QString& text, QWidget* w) { return Row(captionLabel(text, p), w); };
  QList<Row> rows = {
      row(QStringLiteral("法人代表"), lineEdit(p, QStringLiteral("text27"))),
      row(QStringLiteral("主营业务"), lineEdit(p, QStringLiteral("text28"))),
      row(QStringLiteral("年销售额"), lineEdit(p, QStringLiteral("text29"))),
      row(QStringLiteral("发展目标"), lineEdit(p, QStringLiteral("text30"))),
      row(QStringLiteral("企业声誉"), lineEdit(p, QStringLiteral("text31"))),
      row(QStringLiteral("客户类型"), comboBox(p, QStringLiteral("text32"))),
      row(QStringLiteral("客户状态"), comboBox(p, QStringLiteral("text33"))),
      row(QStringLiteral("企业组织形式"), comboBox(p, QStringLiteral("text34"))),
      row(QStringLiteral("公司成立日期"), lineEdit(p, QStringLiteral("text35"))),
      row(QStringLiteral("开户银行帐号"), lineEdit(p, QStringLiteral("text36"))),
      row(QStringLiteral("经营特点"), lineEdit(p, QStringLiteral("text37"))),
      row(QStringLiteral("发展潜力"), lineEdit(p, QStringLiteral("text38"))),
      row(QStringLiteral("客户来源"), comboBox(p, QStringLiteral("text39"))),
      row(QStringLiteral("客户潜力"), lineEdit(p, QStringLiteral("text40"))),
      row(QStringLiteral("竞争对手"), lineEdit(p, QStringLiteral("text41"))),
      row(QStringLiteral("竞争优势"), lineEdit(p, QStringLiteral("text42"))),
      row(QStringLiteral("竞争劣势"), lineEdit(p, QStringLiteral("text43"))),
      row(QStringLiteral("主要需求"), lineEdit(p, QStringLiteral("text44"))),
  };
  // Custom fields 13 to 16 close the customer tab.
  for (int i = 13; i <= 16; ++i) rows << Row(customCaptionLabel(p, i), lineEdit(p, QStringLiteral("field%1").arg(i)));
  QWidget* page = formPage(this, rows);
  page->setObjectName(QStringLiteral("customerTab"));
  delete p;  // its controls now live on the page
  return page;
}

QWidget* ContactEditor::buildFamilyTab() {
  auto* p = new QWidget(this);
  p->hide();
  auto row = [&](const QString& text, QWidget* w) { return Row(captionLabel(text, p), w); };

  auto* anniversary = new QWidget(p);
  anniversaryOn_ = new QCheckBox(anniversary);
  anniversaryOn_->setObjectName(QStringLiteral("ujhjnrOn"));
  anniversary_ = new QDateEdit(anniversary);
  anniversary_->setObjectName(QStringLiteral("ujhjnr"));
  anniversary_->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  UseProgramCalendar(anniversary_);
  AcceptTypedDateTime(anniversary_);
  showAnniversary_ = new QCheckBox(QStringLiteral("显示"), anniversary);
  showAnniversary_->setObjectName(QStringLiteral("jnrtx"));
  showAnniversary_->setToolTip(QStringLiteral("显示在“日程表”和“今日日程”中"));
  auto* al = new QHBoxLayout(anniversary);
  al->setContentsMargins(0, 0, 0, 0);
  al->addWidget(anniversaryOn_);
  al->addWidget(anniversary_, 1);
  al->addWidget(showAnniversary_);
  // The tick drives the date box directly; unlike the birthday there is no touched flag, and
  // record() stores the box's date whenever the tick is on.
  connect(anniversaryOn_, &QCheckBox::toggled, anniversary_, &QWidget::setEnabled);
  connect(showAnniversary_, &QCheckBox::toggled, this, [this](bool on) {
    if (on) anniversaryOn_->setChecked(true);
  });

  QList<Row> rows = {
      row(QStringLiteral("最高学历"), comboBox(p, QStringLiteral("uzgxl"))),
      row(QStringLiteral("毕业院校"), comboBox(p, QStringLiteral("ubyyx"))),
      row(QStringLiteral("所学专业"), lineEdit(p, QStringLiteral("text53"))),
      row(QStringLiteral("毕业时间"), lineEdit(p, QStringLiteral("text54"))),
      row(QStringLiteral("职称资格1"), comboBox(p, QStringLiteral("uzczg"))),
      row(QStringLiteral("职称资格2"), comboBox(p, QStringLiteral("text52"))),
      row(QStringLiteral("上学时趣事"), lineEdit(p, QStringLiteral("text55"))),
      row(QStringLiteral("对学历态度"), lineEdit(p, QStringLiteral("text56"))),
      row(QStringLiteral("其它教育"), lineEdit(p, QStringLiteral("text57"))),
      row(QStringLiteral("兵役军种"), comboBox(p, QStringLiteral("ubybz"))),
      row(QStringLiteral("最高军衔"), comboBox(p, QStringLiteral("utyjx"))),
      row(QStringLiteral("籍贯"), lineEdit(p, QStringLiteral("uhjg"))),
      row(QStringLiteral("曾居住地"), lineEdit(p, QStringLiteral("text45"))),
      row(QStringLiteral("家庭状况"), lineEdit(p, QStringLiteral("text46"))),
      row(QStringLiteral("婚姻状况"), lineEdit(p, QStringLiteral("text47"))),
      row(QStringLiteral("婚纪念日"), anniversary),
      row(QStringLiteral("配偶姓名"), lineEdit(p, QStringLiteral("upo"))),
      row(QStringLiteral("配偶学历"), lineEdit(p, QStringLiteral("text48"))),
      row(QStringLiteral("配偶喜好"), lineEdit(p, QStringLiteral("upoxq"))),
      row(QStringLiteral("子女姓名"), lineEdit(p, QStringLiteral("ujtcy"))),
      row(QStringLiteral("子女年龄"), lineEdit(p, QStringLiteral("text49"))),
      row(QStringLiteral("子女教育"), lineEdit(p, QStringLiteral("text50"))),
      row(QStringLiteral("子女喜好"), lineEdit(p, QStringLiteral("text51"))),
  };
  // Custom field 17 is the only one on this tab.
  rows << Row(customCaptionLabel(p, 17), lineEdit(p, QStringLiteral("field17")));
  QWidget* page = formPage(this, rows);
  page->setObjectName(QStringLiteral("familyTab"));
  delete p;  // its controls now live on the page
  return page;
}

QWidget* ContactEditor::buildPhotoTab() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("photoTab"));
  // strip_ rows, pictureImages_ and record_.pictures stay index for index; selecting a strip row
  // shows the image at that index.
  viewer_ = new PhotoViewer(page);
  viewer_->setObjectName(QStringLiteral("viewer"));
  strip_ = new PhotoStrip(page);
  strip_->setObjectName(QStringLiteral("strip"));
  connect(strip_, &QListWidget::currentRowChanged, this, &ContactEditor::selectPicture);

  auto button = [page](const QString& text, const char* name) { return MakeDialogButton(text, name, page); };
  auto* add = button(QStringLiteral("添加"), "addPicture");
  auto* saveAs = button(QStringLiteral("另存为"), "savePictureAs");
  saveAs->hide();
  auto* remove = button(QStringLiteral("删除"), "deletePicture");
  auto* previous = button(QStringLiteral("上一个"), "previousPicture");
  auto* next = button(QStringLiteral("下一个"), "nextPicture");
  auto* fit = button(QStringLiteral("合适大小"), "fitPicture");
  auto* actual = button(QStringLiteral("实际大小"), "actualPicture");
  connect(add, &QPushButton::clicked, this, &ContactEditor::addPicture);
  connect(saveAs, &QPushButton::clicked, this, &ContactEditor::savePictureAs);
  connect(remove, &QPushButton::clicked, this, &ContactEditor::deletePicture);
  connect(previous, &QPushButton::clicked, this, &ContactEditor::previousPicture);
  connect(next, &QPushButton::clicked, this, &ContactEditor::nextPicture);
  // Fit and actual size go straight to the viewer and do not touch the record.
  connect(fit, &QPushButton::clicked, viewer_, &PhotoViewer::fit);
  connect(actual, &QPushButton::clicked, viewer_, &PhotoViewer::actualSize);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {add, saveAs, remove, previous, next}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(fit);
  buttons->addWidget(actual);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(buttons);
  layout->addWidget(viewer_, 1);
  layout->addWidget(strip_);
  return page;
}

// Reads the remembered lists keyed by column and skips keys with no combo box in fields_. On a
// read error the method returns before storing anything, leaving the boxes with their fixed items
// and choiceItems_ without the blood-type entry.
void ContactEditor::fillChoiceLists() {
  auto lists = ReadChoiceLists(service_.database());
  if (!lists) {
    qCWarning(lcContactEditor) << "choice lists not read:" << lists.error();
    return;
  }
  for (auto it = lists->cbegin(); it != lists->cend(); ++it) {
    auto* box = qobject_cast<QComboBox*>(fields_.value(it.key()));
    if (!box) continue;
    box->addItems(it.value());
    // choiceItems_ records exactly what was read, which saveRecord later compares against to spot
    // new entries.
    choiceItems_.insert(it.key(), it.value());
  }
  // The blood types are remembered with their fixed items.
  choiceItems_.insert(QStringLiteral("uxx"), BloodTypes());
}

// ---------------------------------------------------------------------------------------------
// Fields

QWidget* ContactEditor::fieldWidget(const QString& column) const { return fields_.value(column.toLower()); }

// fieldWidget lowercases the column first, so "UNAME" finds the same control as "uname"; an
// unknown column gives nullptr and so an empty string. A combo box reports its edit text, which
// may be typed text rather than one of its items.
QString ContactEditor::fieldText(const QString& column) const {
  QWidget* w = fieldWidget(column);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
  return {};
}

// Unknown columns are ignored. A line edit scrolls back to its start so long text shows its
// beginning. A combo box selects an exact item match or goes to index -1, and empty text clears
// the selection; setEditText comes last so the given text is what shows.
void ContactEditor::setFieldText(const QString& column, const QString& text) {
  QWidget* w = fieldWidget(column);
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(text);
    e->setCursorPosition(0);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    const int at = text.isEmpty() ? -1 : c->findText(text, Qt::MatchExactly);
    c->setCurrentIndex(at);
    c->setEditText(text);
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
    m->setPlainText(text);
  }
}

// Returns the label's current text, which starts from settings_.customFieldCaption and follows
// renameCaption; numbers outside the registered labels give an empty string.
QString ContactEditor::customCaption(int field) const {
  return field >= 1 && field <= captions_.size() && captions_[field - 1] ? captions_[field - 1]->text() : QString();
}

// Every "now" in the editor comes from the service, so its clock dates new activities, edited
// tasks and the anniversary default.
QDateTime ContactEditor::now() const { return service_.now(); }

// ---------------------------------------------------------------------------------------------
// Opening

void ContactEditor::clearForm() {
  // Blanks every registered control through setFieldText, the hidden "uxy" reminder text included.
  for (auto it = fields_.cbegin(); it != fields_.cend(); ++it) setFieldText(it.key(), QString());
  importance_->setCurrentIndex(-1);
  labels_->clear();
  {
    // Blocking keeps toggled and dateChanged quiet; since birthdayOn_'s toggled handler is what
    // enables the date box, the box is disabled by hand. 2000-01-01 is the placeholder shown while
    // no birthday is set.
    const QSignalBlocker b1(birthdayOn_), b2(birthday_);
    birthdayOn_->setChecked(false);
    birthday_->setDate(QDate(2000, 1, 1));
    birthday_->setEnabled(false);
  }
  solar_->setChecked(true);
  showBirthday_->setChecked(false);
  // No blocker here: unticking disables the box through toggled only if it was ticked, so the
  // setEnabled(false) below covers the case where it was already off.
  anniversaryOn_->setChecked(false);
  anniversary_->setDate(QDate(2000, 1, 1));
  anniversary_->setEnabled(false);
  showAnniversary_->setChecked(false);
  loadedBirthdayText_.clear();
  birthdayTouched_ = false;
  reminderEdited_ = false;
  activityList_->clear();
  relatedList_->clear();
  strip_->clear();
  pictureImages_.clear();
  viewer_->setPicture(QImage());
  status_->clear();
  // Every clear returns to the basic tab.
  tabs_->setCurrentIndex(kTabBasic);
}

// selected is the key handed to saveContact when placing a new contact, with 0 meaning none.
// record_ is reset to an empty record whose key is 0, the case in which saveRecord passes
// selected_ on.
void ContactEditor::startNew(qint64 selected) {
  record_ = ContactRecord();
  selected_ = selected != 0 ? std::optional<qint64>(selected) : std::nullopt;
  outcome_ = {};
  clearForm();
  fieldWidget(QStringLiteral("uname"))->setFocus();
}

// The form is cleared before the read, so on failure it stays empty with record_ reset and false
// is returned; the caller decides whether to show the window.
bool ContactEditor::startEdit(qint64 key) {
  record_ = ContactRecord();
  selected_.reset();
  outcome_ = {};
  clearForm();
  auto opened = service_.openContact(key, true);
  if (!opened) {
    qCWarning(lcContactEditor) << "contact not opened:" << opened.error();
    return false;
  }
  record_ = std::move(*opened);
  showRecord();
  return true;
}

// Only columns listed by ContactTextColumns that also have a control are copied; any other column
// keeps its value in record_, and record() carries it back unchanged.
void ContactEditor::showRecord() {
  for (const QString& column : ContactTextColumns())
    if (fields_.contains(column)) setFieldText(column, record_.value(column));
  // An importance outside 0 to 4 shows as none.
  importance_->setCurrentIndex(record_.importance >= 0 && record_.importance < 5 ? record_.importance : -1);
  labels_->setText(record_.labelText);
  loadedBirthdayText_ = record_.birthdayText;
  {
    const QSignalBlocker b1(birthdayOn_), b2(birthday_);
    // Either non-blank stored text or a valid date counts as having a birthday.
    const bool has = !record_.birthdayText.trimmed().isEmpty() || record_.birthday.isValid();
    birthdayOn_->setChecked(has);
    birthday_->setEnabled(has);
    if (record_.birthday.isValid()) {
      birthday_->setDate(record_.birthday);
    } else if (has) {
      // A lunar day 30 of a short solar month has no date of its own: shown on the last day, kept as stored.
      const QStringList parts = record_.birthdayText.trimmed().split(u'-');
      // "1990-2-30" gives parts 1990, 2 and 30; the first of February 1990 is valid, so the box
      // shows 1990-02-28 and the tooltip keeps the stored text. If the year or month cannot be
      // read, the first of the month is invalid and the box keeps 2000-01-01.
      const QDate first(parts.value(0).toInt(), parts.value(1).toInt(), 1);
      if (first.isValid()) birthday_->setDate(QDate(first.year(), first.month(), std::min(parts.value(2).toInt(), first.daysInMonth())));
      birthday_->setToolTip(record_.birthdayText);
    }
  }
  birthdayTouched_ = false;
  (record_.lunarBirthday ? lunar_ : solar_)->setChecked(true);
  {
    const QSignalBlocker b(showBirthday_);
    showBirthday_->setChecked(record_.showBirthday);
  }
  // When "显示" was stored on, the birthday tick is forced on; birthday_ is blocked but birthdayOn_
  // is not, so its handler enables the box. Touched is then true only with neither date nor text,
  // so record() stores the box's date (2000-01-01 unless changed); with stored text alone it stays
  // false and the text is saved as loaded.
  if (record_.showBirthday) {
    const QSignalBlocker b(birthday_);
    birthdayOn_->setChecked(true);
    birthdayTouched_ = !record_.birthday.isValid() && record_.birthdayText.trimmed().isEmpty();
  }
  // Ticking through the unblocked toggled signal also enables the date box; with no valid date the
  // box keeps 2000-01-01.
  anniversaryOn_->setChecked(record_.anniversary.isValid());
  if (record_.anniversary.isValid()) anniversary_->setDate(record_.anniversary);
  showAnniversary_->setChecked(record_.showAnniversary);
  showStatus();
  showActivities();
  showRelated();
  showPictures();
  tabs_->setCurrentIndex(kTabBasic);
}

QString ContactEditor::statusText() const { return status_->text(); }

void ContactEditor::showStatus() {
  // A new record (key 0) has no times to show.
  if (record_.key == 0) {
    status_->clear();
    return;
  }
  status_->setText(QStringLiteral("  添加时间：") + stamp(record_.inserted) + QStringLiteral(" 最后修改时间：") +
                   stamp(record_.updated));
}

// Creates one empty item per activity and fills it through showActivityRow, so item i matches
// record_.activities[i].
void ContactEditor::showActivities() {
  activityList_->clear();
  for (int i = 0; i < record_.activities.size(); ++i) {
    new QTreeWidgetItem(activityList_);
    showActivityRow(i);
  }
}

// A row without an item is skipped. Column 0 shows the caption with the full title as tooltip,
// column 1 the type and column 2 the stored date text as it is.
void ContactEditor::showActivityRow(int row) {
  QTreeWidgetItem* item = activityList_->topLevelItem(row);
  if (!item) return;
  const ContactActivity& a = record_.activities.at(row);
  item->setText(0, a.caption());
  item->setToolTip(0, a.title);
  item->setText(1, a.typeText());
  item->setText(2, a.dateText);
}

// Rebuilt from record_.related each time; the key goes under Qt::UserRole for openRelated.
void ContactEditor::showRelated() {
  relatedList_->clear();
  for (const RelatedContact& r : record_.related) {
    auto* item = new QListWidgetItem(r.name, relatedList_);
    item->setData(Qt::UserRole, r.key);
  }
}

// Each picture's bytes are decoded once into pictureImages_; bytes that do not decode give a null
// image but keep their row, so the lists stay aligned. Selecting row 0 of the cleared strip fires
// currentRowChanged and selectPicture shows it; an empty strip blanks the viewer instead.
void ContactEditor::showPictures() {
  strip_->clear();
  pictureImages_.clear();
  for (const ContactPicture& p : record_.pictures) {
    const QImage image = QImage::fromData(p.content);
    pictureImages_ << image;
    strip_->addPicture(p.title, image);
  }
  if (!pictureImages_.isEmpty()) strip_->setCurrentRow(0);
  else viewer_->setPicture(QImage());
}

// Rows out of range, including -1 when the strip is cleared, show an empty picture.
void ContactEditor::selectPicture(int row) {
  viewer_->setPicture(row >= 0 && row < pictureImages_.size() ? pictureImages_.at(row) : QImage());
}

// For windows showing another contact: among the save actions only "保存并关闭" stays, and the name
// cannot be changed; saveAndNew re-enables the name field.
void ContactEditor::setReadOnlyRelated() {
  hideSaveButtons();
  fieldWidget(QStringLiteral("uname"))->setEnabled(false);
}

// "保存并关闭" and "关闭" stay visible; this depends on the action names set in the constructor.
void ContactEditor::hideSaveButtons() {
  action(QStringLiteral("save"))->setVisible(false);
  action(QStringLiteral("saveAndNew"))->setVisible(false);
}

void ContactEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // centred_ limits this to the first show, so a later hide and show keeps wherever the window was
  // moved.
  if (centred_) return;
  centred_ = true;
  // Centred at the size it has (CentreOnScreen would shrink it to its hint), kept on the screen.
  if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    // A 900×660 window on a 1280×600 work area becomes 900×600 first; frameGeometry includes the
    // title bar, so the whole frame is centred.
    resize(size().boundedTo(room.size()));
    QRect frame = frameGeometry();
    frame.moveCenter(room.center());
    move(frame.topLeft());
  }
}

void ContactEditor::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }

// Only objects with the customField property, the custom caption labels, react: a left-button
// release opens renameCaption and the event is consumed. Everything else passes on to QDialog.
bool ContactEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const QVariant field = watched->property("customField");
    if (field.isValid() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      renameCaption(field.toInt());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Saving

ContactRecord ContactEditor::record() const {
  // Starts from a copy of record_ so keys, activities, pictures, related contacts and reminder
  // state carry over, then overwrites them with the form's values; record_ itself is not changed.
  ContactRecord r = record_;
  for (const QString& column : ContactTextColumns())
    if (fields_.contains(column)) r.setValue(column, fieldText(column));
  // -1 when no importance is chosen.
  r.importance = importance_->currentIndex();
  r.labelText = labels_->text();
  // Three outcomes: with the tick off both date and text are cleared; ticked but untouched with
  // only stored text, that text is kept, as for a lunar day 30 the box cannot show; otherwise the
  // box's date is stored and the text formatted from it.
  if (!birthdayOn_->isChecked()) {
    r.birthday = QDate();
    r.birthdayText.clear();
  } else if (!birthdayTouched_ && !record_.birthday.isValid() && !loadedBirthdayText_.trimmed().isEmpty()) {
    r.birthday = QDate();
    r.birthdayText = loadedBirthdayText_;  // as stored: the box cannot show it
  } else {
    r.birthday = birthday_->date();
    r.birthdayText = db::formatDate(r.birthday);
  }
  r.lunarBirthday = lunar_->isChecked();
  r.showBirthday = showBirthday_->isChecked();
  // The anniversary date counts only while its tick is on.
  r.anniversary = anniversaryOn_->isChecked() ? anniversary_->date() : QDate();
  r.showAnniversary = showAnniversary_->isChecked();
  return r;
}

bool ContactEditor::saveRecord() {
  ContactRecord r = record();
  const ContactCheck check = CheckContact(r);
  // On a failed check nothing is saved; the user is warned and the offending control brought into
  // view by selecting the tab that contains it, with a blank name landing on the basic tab.
  if (!check.ok()) {
    MessageGateway::warn(this, check.message);
    // "labels" means the label text, which is not in fields_; any other column goes through
    // fieldWidget, and a nullptr there changes no tab and focuses nothing.
    QWidget* w = check.kind == ContactCheckKind::BlankName ? fieldWidget(QStringLiteral("uname"))
                 : check.column == u"labels"               ? static_cast<QWidget*>(labels_)
                                                           : fieldWidget(check.column);
    for (int i = 0; w && i < tabs_->count(); ++i)
      if (tabs_->widget(i)->isAncestorOf(w)) tabs_->setCurrentIndex(i);
    if (check.kind == ContactCheckKind::BlankName) tabs_->setCurrentIndex(kTabBasic);
    if (w) w->setFocus();
    return false;
  }

  // Once "提醒设置" has been opened in this run, every save rebuilds the contact's reminder rows from
  // the rule it remembers (a contact without a rule has none to rebuild unless it was just edited).
  if (ContactReminderDialog* window = reminderWindow(false)) {
    // The rule's text comes from the "uxy" value in r, and the window is loaded with the trimmed
    // name before its rule() becomes r.newReminder.
    schedule::StoredReminderRule stored = r.storedReminder;
    stored.text = r.value(QStringLiteral("uxy"));
    if (reminderEdited_ || (stored.kind >= tasks::kRepeatDaily && stored.kind <= tasks::kRepeatYearly)) {
      window->loadRule(stored, r.name().trimmed());
      r.newReminder = window->rule();
    }
  }

  // A question the service can put about a label it cannot find: Yes and No map directly, and any
  // other answer, including closing the box, cancels.
  const AskCreateLabel ask = [this](const QString& name) {
    switch (MessageGateway::show({this, LabelNotFoundQuestion(name), caption(), MsgIcon::Question,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel})) {
      case QMessageBox::Yes:
        return CreateLabelAnswer::Yes;
      case QMessageBox::No:
        return CreateLabelAnswer::No;
      default:
        return CreateLabelAnswer::Cancel;
    }
  };
  const LabelWarning warn = [this](const QString& message) { MessageGateway::warn(this, message); };
  // selected_ goes only with a record not yet stored (key 0); saving an existing contact passes
  // nullopt.
  auto saved = service_.saveContact(r, record_.key == 0 ? selected_ : std::nullopt, ask, warn);
  // On failure nothing in the editor changes, so the user can correct the form and save again.
  if (!saved) {
    qCWarning(lcContactEditor) << "contact not saved:" << saved.error();
    MessageGateway::warn(this, S(kSaveFailedMessage));
    return false;
  }
  // outcome_ and record_ take the saved state, and the birthday and reminder flags reset so the
  // next record() starts from what was saved.
  outcome_ = *saved;
  record_ = std::move(r);
  reminderEdited_ = false;
  loadedBirthdayText_ = record_.birthdayText;
  birthdayTouched_ = false;
  // The hidden reminder field is set again from the saved record's "uxy" value.
  setFieldText(QStringLiteral("uxy"), record_.value(QStringLiteral("uxy")));

  // Remembered lists: the boxes gain what was typed, config.ini keeps them.
  const ChoiceLists before = choiceItems_;
  // RememberChoiceLists updates choiceItems_ from the saved record; the loop then adds to each
  // combo box only the items that were not in before and are not already in the box, so nothing is
  // listed twice.
  RememberChoiceLists(settings_, record_, choiceItems_);
  for (auto it = choiceItems_.cbegin(); it != choiceItems_.cend(); ++it) {
    auto* box = qobject_cast<QComboBox*>(fieldWidget(it.key()));
    if (!box) continue;
    for (const QString& item : it.value())
      if (!before.value(it.key()).contains(item) && box->findText(item, Qt::MatchExactly) < 0) box->addItem(item);
  }
  // A settings write failure is only logged; the contact itself is already saved.
  if (Status st = settings_.save(); !st) qCWarning(lcContactEditor) << "config.ini not written:" << st.error();

  showStatus();
  showActivities();
  // contactLabelsChanged is emitted only when the outcome asks for the label list to refresh;
  // contactSaved follows with the key, then the schedule hook if one is set.
  if (outcome_.labels.refreshLabelList) emit contactLabelsChanged();
  emit contactSaved(record_.key);
  if (hooks_.scheduleChanged) hooks_.scheduleChanged();
  return true;
}

bool ContactEditor::save() { return saveRecord(); }

// The window closes only after a successful save; on failure it stays open and false is returned.
bool ContactEditor::saveAndClose() {
  if (!saveRecord()) return false;
  accept();
  return true;
}

bool ContactEditor::saveAndNew() {
  if (!saveRecord()) return false;
  // The next contact goes where this one is (the service takes a contact's group).
  selected_ = record_.key;
  // record_.startNew prepares the next record with today's date from the service. After clearing,
  // the anniversary box shows today instead of the placeholder, with its tick still off, and the
  // name field is re-enabled in case setReadOnlyRelated had disabled it.
  record_.startNew(now().date());
  clearForm();
  anniversary_->setDate(now().date());
  fieldWidget(QStringLiteral("uname"))->setEnabled(true);
  fieldWidget(QStringLiteral("uname"))->setFocus();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Basic tab commands

void ContactEditor::pickLabels() {
  // nullopt from the picker means cancelled and leaves the text alone.
  if (!hooks_.pickLabels) return;
  const std::optional<QString> text = hooks_.pickLabels(this, labels_->text());
  if (text) labels_->setText(*text);
}

// Without the hook there is no window, so editReminder does nothing and saveRecord skips the
// reminder step.
ContactReminderDialog* ContactEditor::reminderWindow(bool create) {
  return hooks_.reminderWindow ? hooks_.reminderWindow(create) : nullptr;
}

void ContactEditor::editReminder() {
  ContactReminderDialog* window = reminderWindow(true);
  if (!window) return;
  schedule::ContactReminderRule preset = window->rule();
  // Count 10 and interval 1 are set on the window's current rule before loadRule loads the
  // contact's stored rule with the current "uxy" text and trimmed name.
  preset.repeat.count = 10;
  preset.repeat.interval = 1;
  window->setRule(preset);
  schedule::StoredReminderRule stored = record_.storedReminder;
  stored.text = fieldText(QStringLiteral("uxy"));
  window->loadRule(stored, fieldText(QStringLiteral("uname")).trimmed());
  if (window->exec() != QDialog::Accepted) return;
  const schedule::ContactReminderRule rule = window->rule();
  // On accept the rule is kept in record_ and "uxy", and reminderEdited_ makes the next save
  // rebuild the reminder rows whatever the rule's kind; nothing reaches the database before that
  // save.
  record_.storedReminder = schedule::ReadReminderRule(rule);
  setFieldText(QStringLiteral("uxy"), rule.text);
  reminderEdited_ = true;
}

// The picker gets the current list and its answer replaces it whole; cancelling keeps it. The
// change reaches the database only with the next save.
void ContactEditor::pickRelated() {
  if (!hooks_.pickRelated) return;
  const auto picked = hooks_.pickRelated(this, record_.related);
  if (!picked) return;
  record_.related = *picked;
  showRelated();
}

void ContactEditor::renameCaption(int field) {
  // Numbers outside 1 to kCustomFieldCount are ignored. The default hook, AskCustomCaption, gives
  // nothing for cancel or a blank name, so an empty caption cannot be set this way.
  if (field < 1 || field > kCustomFieldCount || !hooks_.renameCaption) return;
  const std::optional<QString> name = hooks_.renameCaption(this, customCaption(field));
  if (!name) return;
  // The label and settings change at once, apart from saving the contact, and a failed config.ini
  // write is only logged.
  captions_[field - 1]->setText(*name);
  settings_.setCustomFieldCaption(field, *name);
  if (Status st = settings_.save(); !st) qCWarning(lcContactEditor) << "config.ini not written:" << st.error();
}

// A blank address does nothing; otherwise the trimmed address goes to the shell as a mailto: link.
void ContactEditor::sendMail(int which) {
  const QString address = fieldText(which == 0 ? QStringLiteral("uemail") : QStringLiteral("text1")).trimmed();
  if (address.isEmpty()) return;
  shell_.ShellOpen(QStringLiteral("mailto:") + address);
}

void ContactEditor::openWebAddress() {
  // The trimmed text goes to the browser as typed; blank does nothing.
  const QString url = fieldText(QStringLiteral("uhtml")).trimmed();
  if (url.isEmpty()) return;
  shell_.OpenInBrowser(url);
}

// ---------------------------------------------------------------------------------------------
// Activities

int ContactEditor::entryRow(int row) const { return row >= 0 && row < record_.activities.size() ? row : -1; }

// entryRow turns any index outside record_.activities into -1, including the -1 from itemAt over
// empty space; a hit row becomes current so the menu's actions act on it.
void ContactEditor::showActivityMenu(const QPoint& at) {
  const int row = entryRow(activityList_->indexOfTopLevelItem(activityList_->itemAt(at)));
  if (row >= 0) activityList_->setCurrentItem(activityList_->topLevelItem(row));
  // A right-click below the last row gives row -1 and kind Activity, so only the three new-entry
  // actions can be enabled.
  const ActivityKind kind = row >= 0 ? record_.activities.at(row).kind : ActivityKind::Activity;
  // newTask needs an editTask hook, which the constructor does not supply.
  action(QStringLiteral("newTask"))->setEnabled(bool(hooks_.editTask));
  // Tasks cannot be opened from this menu, only by double-click, and save-as applies to
  // attachments alone; the same menu is reused, so every state is set again each time.
  action(QStringLiteral("openEntry"))->setEnabled(row >= 0 && kind != ActivityKind::Task);
  action(QStringLiteral("saveEntryAs"))->setEnabled(row >= 0 && kind == ActivityKind::Attachment);
  action(QStringLiteral("deleteEntry"))->setEnabled(row >= 0);
  activityMenu_->popup(activityList_->viewport()->mapToGlobal(at));
}

void ContactEditor::newTask() {
  if (!hooks_.editTask) return;
  // 0 asks for a new task; cancelling or a result with task id 0 adds nothing. The entry reaches
  // the database only with the next save.
  const std::optional<ContactTaskResult> task = hooks_.editTask(this, 0);
  if (!task || task->taskId == 0) return;
  record_.addActivity(NewTaskEntry(task->title, task->taskId, now()), now());
  showActivities();
}

void ContactEditor::newActivity() {
  if (!hooks_.editActivity) return;
  // Blank text and an invalid date make EditActivity fall back to now() for the date.
  const auto input = hooks_.editActivity(this, QString(), QDateTime());
  if (!input) return;
  record_.addActivity(NewActivityEntry(input->first, input->second), now());
  showActivities();
}

void ContactEditor::newAttachment() {
  // No openFile hook or an empty path stops here.
  const QString path = hooks_.openFile ? hooks_.openFile(this, QStringLiteral("新附件"), QStringLiteral("所有文件 (*)"))
                                       : QString();
  if (path.isEmpty()) return;
  // nullopt from chooseAttachmentKind cancels; without the hook, true is passed to
  // NewAttachmentEntry.
  const std::optional<bool> stored = hooks_.chooseAttachmentKind ? hooks_.chooseAttachmentKind(this, path)
                                                                 : std::optional<bool>(true);
  if (!stored) return;
  record_.addActivity(NewAttachmentEntry(path, *stored, now()), now());
  showActivities();
}

// Viewing only: a task does nothing here, an activity is shown in its dialog with the answer
// thrown away, and for an attachment the service is asked for a file to open, given
// docs::OpenedFilesFolder(), which the shell then opens; no path or a failed open shows
// kOpenFailedMessage.
void ContactEditor::openEntry(int row) {
  row = entryRow(row);
  if (row < 0) return;
  const ContactActivity& a = record_.activities.at(row);
  switch (a.kind) {
    case ActivityKind::Task:
      return;
    case ActivityKind::Activity:
      if (hooks_.editActivity) hooks_.editActivity(this, a.title, db::parseDateTime(a.dateText));
      return;
    case ActivityKind::Attachment: {
      auto path = service_.attachmentFileToOpen(a, docs::OpenedFilesFolder());
      if (!path || !shell_.ShellOpenFile(*path)) MessageGateway::warn(this, S(kOpenFailedMessage));
      return;
    }
  }
}

// Double-click editing changes record_ in place. An edited task takes the returned title and the
// current time, an activity the dialog's text and date; changed is true only when the row has a
// database id.
void ContactEditor::activateEntry(int row) {
  row = entryRow(row);
  if (row < 0) return;
  ContactActivity& a = record_.activities[row];
  switch (a.kind) {
    case ActivityKind::Task: {
      if (!hooks_.editTask) return;
      const std::optional<ContactTaskResult> task = hooks_.editTask(this, a.taskId);
      if (!task) return;
      a.title = task->title;
      a.dateText = db::formatDateTime(now());
      a.changed = a.id != 0;
      break;
    }
    case ActivityKind::Activity: {
      if (!hooks_.editActivity) return;
      const auto input = hooks_.editActivity(this, a.title, db::parseDateTime(a.dateText));
      if (!input) return;
      a.title = input->first;
      a.dateText = db::formatDateTime(input->second);
      a.changed = a.id != 0;
      break;
    }
    // Attachments are opened rather than edited, through openEntry.
    case ActivityKind::Attachment:
      openEntry(row);
      return;
  }
  showActivityRow(row);
}

void ContactEditor::saveEntryAs(int row) {
  row = entryRow(row);
  // Only attachments, and only with a saveFile hook.
  if (row < 0 || record_.activities.at(row).kind != ActivityKind::Attachment || !hooks_.saveFile) return;
  const ContactActivity& a = record_.activities.at(row);
  QString target = hooks_.saveFile(this, QStringLiteral("另存为"), a.caption());
  if (target.isEmpty()) return;
  // A target without a suffix gets the caption's: caption "plan.docx" and target "D:/copy" give
  // "D:/copy.docx"; a target with any suffix is used as it is. The overwrite question comes after
  // this because the save dialog was told not to ask.
  const QString suffix = QFileInfo(a.caption()).suffix();
  if (QFileInfo(target).suffix().isEmpty() && !suffix.isEmpty()) target += u'.' + suffix;
  if (QFileInfo::exists(target) &&
      MessageGateway::show({this, S(kOverwriteQuestion), caption(), MsgIcon::Question,
                            QMessageBox::Yes | QMessageBox::No}) != QMessageBox::Yes)
    return;
  // The service writes the attachment to target; a failure shows kSaveAsFailedMessage.
  if (auto written = service_.saveAttachmentAs(a, target); !written)
    MessageGateway::warn(this, S(kSaveAsFailedMessage));
}

// A stored row (id not 0) is deleted from the database at once, before any save; if that fails the
// row stays and only a log line records it. An unsaved row just leaves record_. The list item at
// the same row goes too, keeping item and activity indices equal.
void ContactEditor::deleteEntry(int row) {
  row = entryRow(row);
  if (row < 0) return;
  const ContactActivity& a = record_.activities.at(row);
  if (a.id != 0) {
    if (Status st = service_.deleteActivity(a.id); !st) {
      qCWarning(lcContactEditor) << "activity not deleted:" << st.error();
      return;
    }
  }
  record_.activities.removeAt(row);
  delete activityList_->takeTopLevelItem(row);
}

// ---------------------------------------------------------------------------------------------
// Pictures

void ContactEditor::addPicture() {
  // The file is read whole into memory; one that will not open shows kOpenFailedMessage. Bytes
  // that do not decode still add a picture, with a null image.
  if (!hooks_.openFile) return;
  const QString path = hooks_.openFile(
      this, QStringLiteral("添加"), QStringLiteral("图片文件 (*.bmp *.jpg *.jpeg *.png *.gif *.ico);;所有文件 (*)"));
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    MessageGateway::warn(this, S(kOpenFailedMessage));
    return;
  }
  ContactPicture picture = NewPictureEntry(path);
  picture.content = file.readAll();
  const QImage image = QImage::fromData(picture.content);
  record_.pictures << picture;
  pictureImages_ << image;
  strip_->addPicture(picture.title, image);
  // Selecting the new last row shows it through selectPicture; the picture reaches the database
  // only with a save.
  strip_->setCurrentRow(strip_->count() - 1);
}

// A stored picture is deleted from the database immediately and a failure keeps it. The selection
// stays on the same row or falls back to the last: deleting row 2 of 3 leaves two pictures and
// selects row 1, and deleting the only one blanks the viewer.
void ContactEditor::deletePicture() {
  const int row = strip_->currentRow();
  if (row < 0 || row >= record_.pictures.size()) return;
  if (const qint64 id = record_.pictures.at(row).id; id != 0) {
    if (Status st = service_.deletePicture(id); !st) {
      qCWarning(lcContactEditor) << "picture not deleted:" << st.error();
      return;
    }
  }
  record_.pictures.removeAt(row);
  pictureImages_.removeAt(row);
  delete strip_->takeItem(row);
  if (strip_->count() == 0) viewer_->setPicture(QImage());
  else strip_->setCurrentRow(std::min(row, strip_->count() - 1));
}

void ContactEditor::previousPicture() {
  // Stops at the first picture without wrapping; nextPicture likewise stops at the last.
  if (strip_->currentRow() > 0) strip_->setCurrentRow(strip_->currentRow() - 1);
}

void ContactEditor::nextPicture() {
  if (strip_->currentRow() + 1 < strip_->count()) strip_->setCurrentRow(strip_->currentRow() + 1);
}

void ContactEditor::savePictureAs() {
  const int row = strip_->currentRow();
  if (row < 0 || row >= record_.pictures.size() || !hooks_.saveFile) return;
  const ContactPicture& p = record_.pictures.at(row);
  // Suggests the last path part of the title, and asks about overwriting itself because the save
  // dialog does not.
  const QString target = hooks_.saveFile(this, QStringLiteral("另存为"), fileNamePart(p.title));
  if (target.isEmpty()) return;
  if (QFileInfo::exists(target) &&
      MessageGateway::show({this, S(kOverwriteQuestion), caption(), MsgIcon::Question,
                            QMessageBox::Yes | QMessageBox::No}) != QMessageBox::Yes)
    return;
  // Uses the bytes held in memory, falling back to reading p.path when there are none.
  QByteArray content = p.content;
  if (content.isEmpty()) {
    QFile source(p.path);
    if (source.open(QIODevice::ReadOnly)) content = source.readAll();
  }
  // Empty content, a failed open, a short write or a failed commit all warn; QSaveFile replaces
  // the target only on commit, so a failure leaves an existing file as it was.
  QSaveFile out(target);
  if (content.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
    MessageGateway::warn(this, S(kSaveAsFailedMessage));
}

// ---------------------------------------------------------------------------------------------
// Adapters

std::optional<tasks::Assignee> AddNewContactWithEditor(ContactEditor& editor, qint64 group) {
  // group becomes selected_ for the new contact, and with the save buttons hidden, "保存并关闭" is the
  // way to store it. Rejecting, or a key still 0, gives nothing; otherwise the new key and the
  // trimmed name from the form.
  editor.startNew(group);
  editor.hideSaveButtons();
  if (editor.exec() != QDialog::Accepted || editor.contactKey() == 0) return std::nullopt;
  return tasks::Assignee{editor.contactKey(), editor.record().name().trimmed()};
}

void ShowContactWithEditor(ContactEditor& editor, qint64 contactKey) {
  // Read-only mode is set before loading; if the contact cannot be opened no window is shown.
  editor.setReadOnlyRelated();
  if (!editor.startEdit(contactKey)) return;
  editor.exec();
}

}  // namespace velora::ui
