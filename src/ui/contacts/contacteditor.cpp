#include "ui/contacts/contacteditor.h"

#include "contacts/contactchoices.h"
#include "labels/labels.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "schedule/contactreminders.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "ui/contacts/contactdialogs.h"
#include "ui/contacts/contacteditor_parts.h"
#include "ui/contacts/contacticons.h"
#include "ui/contacts/contactphotos.h"
#include "ui/contacts/contactpicker.h"
#include "ui/schedule/contactreminderdialog.h"
#include "ui/shell/dialogsupport.h"
#include "ui/tasks/taskeditor.h"  // AskAttachmentKind
#include "ui/widgets/datepopup.h"
#include "ui/widgets/editorparts.h"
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

Q_LOGGING_CATEGORY(lcContactEditor, "velora.ui.contacteditor")

namespace {

QString stamp(const QDateTime& t) { return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(); }

// The "提醒设置" window for the whole run of the program.
QPointer<ContactReminderDialog>& sharedReminderWindow() {
  static QPointer<ContactReminderDialog> window;
  return window;
}

void deleteSharedReminderWindow() { delete sharedReminderWindow().data(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Fixed lists and images

const QStringList& ZodiacAnimals() {
  static const QStringList list = {QStringLiteral("鼠"), QStringLiteral("牛"), QStringLiteral("虎"), QStringLiteral("兔"),
                                   QStringLiteral("龙"), QStringLiteral("蛇"), QStringLiteral("马"), QStringLiteral("羊"),
                                   QStringLiteral("猴"), QStringLiteral("鸡"), QStringLiteral("狗"), QStringLiteral("猪")};
  return list;
}

const QStringList& BloodTypes() {
  static const QStringList list = {QStringLiteral("A型"), QStringLiteral("B型"), QStringLiteral("O型"),
                                   QStringLiteral("AB型"), QStringLiteral("其他")};
  return list;
}

const QStringList& StarSigns() {
  static const QStringList list = QStringLiteral("白羊座 金牛座 双子座 巨蟹座 狮子座 处女座 天秤座 天蝎座 射手座 摩羯座 "
                                                 "水瓶座 双鱼座")
                                      .split(u' ', Qt::SkipEmptyParts);
  return list;
}

const QStringList& Nationalities() {
  static const QStringList list =
      QStringLiteral("汉族 蒙古族 回族 藏族 维吾尔族 苗族 彝族 壮族 布依族 朝鲜族 满族 侗族 瑶族 白族 土家族 哈尼族 "
                     "哈萨克族 傣族 黎族 傈僳族 佤族 畲族 高山族 拉祜族 水族 东乡族 纳西族 景颇族 柯尔克孜族 土族 "
                     "达斡尔族 仫佬族 羌族 布朗族 撒拉族 毛南族 仡佬族 锡伯族 阿昌族 普米族 塔吉克族 怒族 乌孜别克族 "
                     "俄罗斯族 鄂温克族 德昂族 保安族 裕固族 京族 塔塔尔族 独龙族 鄂伦春族 赫哲族 门巴族 珞巴族 基诺族")
          .split(u' ', Qt::SkipEmptyParts);
  return list;
}

QIcon ImportanceIcon(int index) { return QIcon(ImportancePixmap(std::clamp(index, 0, 4))); }

// ---------------------------------------------------------------------------------------------
// Building the window

ContactEditor::ContactEditor(ContactService& service, Settings& settings, const AppPaths& paths, Shell& shell,
                             QWidget* parent)
    : QDialog(parent), service_(service), settings_(settings), paths_(paths), shell_(shell) {
  setWindowTitle(S(kContactEditorCaption));
  setObjectName(QStringLiteral("contactEditor"));
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

  hooks_.openFile = [](QWidget* owner, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(owner, title, QString(), filter);
  };
  hooks_.saveFile = [](QWidget* owner, const QString& title, const QString& suggested) {
    // The overwrite question is the editor's own.
    return QFileDialog::getSaveFileName(owner, title, suggested, QString(), nullptr, QFileDialog::DontConfirmOverwrite);
  };
  hooks_.chooseAttachmentKind = &AskAttachmentKind;
  hooks_.pickLabels = [this](QWidget* owner, const QString& text) {
    return LabelPicker(owner, service_.database(), LabelSet::Contacts, text);
  };
  hooks_.pickRelated = [this](QWidget* owner, const QList<RelatedContact>& chosen) {
    return PickContacts(owner, service_, chosen);
  };
  hooks_.renameCaption = &AskCustomCaption;
  hooks_.editActivity = [this](QWidget* owner, const QString& text,
                               const QDateTime& when) -> std::optional<std::pair<QString, QDateTime>> {
    auto input = EditActivity(owner, text, when, now());
    if (!input) return std::nullopt;
    return std::make_pair(input->text, input->when);
  };
  hooks_.openRelated = [this](QWidget* owner, qint64 key) {
    auto* second = new ContactEditor(service_, settings_, paths_, shell_, owner);
    second->setAttribute(Qt::WA_DeleteOnClose);
    second->setHooks(hooks_);
    second->setReadOnlyRelated();
    second->setModal(false);
    second->startEdit(key);
    second->show();
  };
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
  addAction(QStringLiteral("关闭"), "close", QStyle::SP_DialogCloseButton, [this] { reject(); });

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("tabs"));
  const std::pair<QWidget* (ContactEditor::*)(), const char16_t*> tabs[] = {
      {&ContactEditor::buildBasicTab, u"基本信息"},  {&ContactEditor::buildPersonalTab, u"个人信息"},
      {&ContactEditor::buildWorkTab, u"工作信息"},   {&ContactEditor::buildCustomerTab, u"客户关系"},
      {&ContactEditor::buildFamilyTab, u"家庭教育"}, {&ContactEditor::buildPhotoTab, u"照片"}};
  for (const auto& [build, title] : tabs) tabs_->addTab((this->*build)(), S(title));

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

  fillChoiceLists();
  clearForm();
  resize(900, 660);
}

ContactEditor::~ContactEditor() = default;

QAction* ContactEditor::action(const QString& objectName) const {
  for (QAction* a : toolBar_->actions())
    if (a->objectName() == objectName) return a;
  for (QAction* a : activityMenu_->actions())
    if (a->objectName() == objectName) return a;
  return nullptr;
}

void ContactEditor::setHooks(const ContactEditorHooks& hooks) {
  // A hook left empty keeps its default.
  KeepGivenHooks(hooks_, hooks, &ContactEditorHooks::openFile, &ContactEditorHooks::saveFile,
                 &ContactEditorHooks::chooseAttachmentKind, &ContactEditorHooks::pickLabels,
                 &ContactEditorHooks::pickRelated, &ContactEditorHooks::renameCaption,
                 &ContactEditorHooks::editActivity, &ContactEditorHooks::editTask, &ContactEditorHooks::openRelated,
                 &ContactEditorHooks::reminderWindow, &ContactEditorHooks::scheduleChanged);
}

QLineEdit* ContactEditor::lineEdit(QWidget* parent, const QString& column) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(column);
  fields_.insert(column, e);
  return e;
}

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

QPlainTextEdit* ContactEditor::memoEdit(QWidget* parent, const QString& column) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(column);
  m->setTabChangesFocus(true);
  fields_.insert(column, m);
  return m;
}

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
    choiceItems_.insert(it.key(), it.value());
  }
  // The blood types are remembered with their fixed items.
  choiceItems_.insert(QStringLiteral("uxx"), BloodTypes());
}

// ---------------------------------------------------------------------------------------------
// Fields

QWidget* ContactEditor::fieldWidget(const QString& column) const { return fields_.value(column.toLower()); }

QString ContactEditor::fieldText(const QString& column) const {
  QWidget* w = fieldWidget(column);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
  return {};
}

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

QString ContactEditor::customCaption(int field) const {
  return field >= 1 && field <= captions_.size() && captions_[field - 1] ? captions_[field - 1]->text() : QString();
}

QDateTime ContactEditor::now() const { return service_.now(); }

// ---------------------------------------------------------------------------------------------
// Opening

void ContactEditor::clearForm() {
  for (auto it = fields_.cbegin(); it != fields_.cend(); ++it) setFieldText(it.key(), QString());
  importance_->setCurrentIndex(-1);
  labels_->clear();
  {
    const QSignalBlocker b1(birthdayOn_), b2(birthday_);
    birthdayOn_->setChecked(false);
    birthday_->setDate(QDate(2000, 1, 1));
    birthday_->setEnabled(false);
  }
  solar_->setChecked(true);
  showBirthday_->setChecked(false);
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
  tabs_->setCurrentIndex(kTabBasic);
}

void ContactEditor::startNew(qint64 selected) {
  record_ = ContactRecord();
  selected_ = selected != 0 ? std::optional<qint64>(selected) : std::nullopt;
  outcome_ = {};
  clearForm();
  fieldWidget(QStringLiteral("uname"))->setFocus();
}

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

void ContactEditor::showRecord() {
  for (const QString& column : ContactTextColumns())
    if (fields_.contains(column)) setFieldText(column, record_.value(column));
  importance_->setCurrentIndex(record_.importance >= 0 && record_.importance < 5 ? record_.importance : -1);
  labels_->setText(record_.labelText);
  loadedBirthdayText_ = record_.birthdayText;
  {
    const QSignalBlocker b1(birthdayOn_), b2(birthday_);
    const bool has = !record_.birthdayText.trimmed().isEmpty() || record_.birthday.isValid();
    birthdayOn_->setChecked(has);
    birthday_->setEnabled(has);
    if (record_.birthday.isValid()) {
      birthday_->setDate(record_.birthday);
    } else if (has) {
      // A lunar day 30 of a short solar month has no date of its own: shown on the last day, kept as stored.
      const QStringList parts = record_.birthdayText.trimmed().split(u'-');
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
  if (record_.showBirthday) {
    const QSignalBlocker b(birthday_);
    birthdayOn_->setChecked(true);
    birthdayTouched_ = !record_.birthday.isValid() && record_.birthdayText.trimmed().isEmpty();
  }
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
  if (record_.key == 0) {
    status_->clear();
    return;
  }
  status_->setText(QStringLiteral("  添加时间：") + stamp(record_.inserted) + QStringLiteral(" 最后修改时间：") +
                   stamp(record_.updated));
}

void ContactEditor::showActivities() {
  activityList_->clear();
  for (int i = 0; i < record_.activities.size(); ++i) {
    new QTreeWidgetItem(activityList_);
    showActivityRow(i);
  }
}

void ContactEditor::showActivityRow(int row) {
  QTreeWidgetItem* item = activityList_->topLevelItem(row);
  if (!item) return;
  const ContactActivity& a = record_.activities.at(row);
  item->setText(0, a.caption());
  item->setToolTip(0, a.title);
  item->setText(1, a.typeText());
  item->setText(2, a.dateText);
}

void ContactEditor::showRelated() {
  relatedList_->clear();
  for (const RelatedContact& r : record_.related) {
    auto* item = new QListWidgetItem(r.name, relatedList_);
    item->setData(Qt::UserRole, r.key);
  }
}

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

void ContactEditor::selectPicture(int row) {
  viewer_->setPicture(row >= 0 && row < pictureImages_.size() ? pictureImages_.at(row) : QImage());
}

void ContactEditor::setReadOnlyRelated() {
  hideSaveButtons();
  fieldWidget(QStringLiteral("uname"))->setEnabled(false);
}

void ContactEditor::hideSaveButtons() {
  action(QStringLiteral("save"))->setVisible(false);
  action(QStringLiteral("saveAndNew"))->setVisible(false);
}

void ContactEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (centred_) return;
  centred_ = true;
  // Centred at the size it has (CentreOnScreen would shrink it to its hint), kept on the screen.
  if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    resize(size().boundedTo(room.size()));
    QRect frame = frameGeometry();
    frame.moveCenter(room.center());
    move(frame.topLeft());
  }
}

void ContactEditor::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }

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
  ContactRecord r = record_;
  for (const QString& column : ContactTextColumns())
    if (fields_.contains(column)) r.setValue(column, fieldText(column));
  r.importance = importance_->currentIndex();
  r.labelText = labels_->text();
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
  r.anniversary = anniversaryOn_->isChecked() ? anniversary_->date() : QDate();
  r.showAnniversary = showAnniversary_->isChecked();
  return r;
}

bool ContactEditor::saveRecord() {
  ContactRecord r = record();
  const ContactCheck check = CheckContact(r);
  if (!check.ok()) {
    MessageGateway::warn(this, check.message);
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
    schedule::StoredReminderRule stored = r.storedReminder;
    stored.text = r.value(QStringLiteral("uxy"));
    if (reminderEdited_ || (stored.kind >= tasks::kRepeatDaily && stored.kind <= tasks::kRepeatYearly)) {
      window->loadRule(stored, r.name().trimmed());
      r.newReminder = window->rule();
    }
  }

  auto saved =
      service_.saveContact(r, record_.key == 0 ? selected_ : std::nullopt, AskCreateLabelIn(this), WarnLabelsIn(this));
  if (!saved) {
    qCWarning(lcContactEditor) << "contact not saved:" << saved.error();
    MessageGateway::warn(this, S(kSaveFailedMessage));
    return false;
  }
  outcome_ = *saved;
  record_ = std::move(r);
  reminderEdited_ = false;
  loadedBirthdayText_ = record_.birthdayText;
  birthdayTouched_ = false;
  setFieldText(QStringLiteral("uxy"), record_.value(QStringLiteral("uxy")));

  // Remembered lists: the boxes gain what was typed, config.ini keeps them.
  const ChoiceLists before = choiceItems_;
  RememberChoiceLists(settings_, record_, choiceItems_);
  for (auto it = choiceItems_.cbegin(); it != choiceItems_.cend(); ++it) {
    auto* box = qobject_cast<QComboBox*>(fieldWidget(it.key()));
    if (!box) continue;
    for (const QString& item : it.value())
      if (!before.value(it.key()).contains(item) && box->findText(item, Qt::MatchExactly) < 0) box->addItem(item);
  }
  if (Status st = settings_.save(); !st) qCWarning(lcContactEditor) << "config.ini not written:" << st.error();

  showStatus();
  showActivities();
  if (outcome_.labels.refreshLabelList) emit contactLabelsChanged();
  emit contactSaved(record_.key);
  if (hooks_.scheduleChanged) hooks_.scheduleChanged();
  return true;
}

bool ContactEditor::save() { return saveRecord(); }

bool ContactEditor::saveAndClose() {
  if (!saveRecord()) return false;
  accept();
  return true;
}

bool ContactEditor::saveAndNew() {
  if (!saveRecord()) return false;
  // The next contact goes where this one is (the service takes a contact's group).
  selected_ = record_.key;
  record_.startNew(now().date());
  clearForm();
  anniversary_->setDate(now().date());
  fieldWidget(QStringLiteral("uname"))->setEnabled(true);
  fieldWidget(QStringLiteral("uname"))->setFocus();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Adapters

std::optional<tasks::Assignee> AddNewContactWithEditor(ContactEditor& editor, qint64 group) {
  editor.startNew(group);
  editor.hideSaveButtons();
  if (editor.exec() != QDialog::Accepted || editor.contactKey() == 0) return std::nullopt;
  return tasks::Assignee{editor.contactKey(), editor.record().name().trimmed()};
}

void ShowContactWithEditor(ContactEditor& editor, qint64 contactKey) {
  editor.setReadOnlyRelated();
  if (!editor.startEdit(contactKey)) return;
  editor.exec();
}

}  // namespace velora::ui
