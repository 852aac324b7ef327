#pragma once
// The contact editor "人脉属性": one contact on the tabs "基本信息", "个人信息", "工作信息",
// "客户关系", "家庭教育" and "照片", with its labels, reminder rule ("人脉提醒"), activities
// ("相关活动"), related contacts ("相关人脉") and pictures. Every data control is named like the
// userinfo column it edits; loading and saving go through ContactService (one transaction).
// The owner opens it with startNew() or startEdit(), then exec() (modal) or show() (not blocking).

#include "common/apppaths.h"
#include "contacts/contactservice.h"
#include "tasks/taskservice.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QRadioButton;
class QTabWidget;
class QToolBar;
class QTreeWidget;

namespace velora {
class Settings;
class Shell;
}  // namespace velora

namespace velora::ui {

class ContactReminderDialog;
class PhotoStrip;
class PhotoViewer;

inline constexpr char16_t kContactEditorCaption[] = u"人脉属性";

// The tabs, in order.
enum ContactEditorTab : int {
  kTabBasic = 0,     // "基本信息"
  kTabPersonal = 1,  // "个人信息"
  kTabWork = 2,      // "工作信息"
  kTabCustomer = 3,  // "客户关系"
  kTabFamily = 4,    // "家庭教育"
  kTabPhotos = 5,    // "照片"
};

// The fixed lists of the combo boxes.
const QStringList& ZodiacAnimals();   // the twelve, in order
const QStringList& BloodTypes();      // "A型", "B型", "O型", "AB型", "其他"
const QStringList& StarSigns();       // the twelve
const QStringList& Nationalities();   // the 56

// The importance images 0–4 as the editor's list draws them: four stars, as many filled as the index.
QIcon ImportanceIcon(int index);

// A task made or edited from the activity list.
struct ContactTaskResult {
  qint64 taskId = 0;
  QString title;
};

// The windows the editor opens. Every member but editTask has a working default.
struct ContactEditorHooks {
  // A file to open ("新附件", "添加"); empty when cancelled.
  std::function<QString(QWidget* owner, const QString& title, const QString& filter)> openFile;
  // A file name to save to ("另存为..."); empty when cancelled.
  std::function<QString(QWidget* owner, const QString& title, const QString& suggested)> saveFile;
  // "添加文件": true stores the file, false keeps a link; nothing on cancel.
  std::function<std::optional<bool>(QWidget* owner, const QString& path)> chooseAttachmentKind;
  // "标签": the label picker over the contact labels.
  std::function<std::optional<QString>(QWidget* owner, const QString& labelText)> pickLabels;
  // "相关人脉": the picker "选择".
  std::function<std::optional<QList<contacts::RelatedContact>>(QWidget* owner,
                                                               const QList<contacts::RelatedContact>& chosen)>
      pickRelated;
  // A custom caption clicked: "修改".
  std::function<std::optional<QString>(QWidget* owner, const QString& current)> renameCaption;
  // The activity window "用户活动内容" (text, date; an invalid date shows now).
  std::function<std::optional<std::pair<QString, QDateTime>>(QWidget* owner, const QString& text,
                                                             const QDateTime& when)>
      editActivity;
  // "新任务" (taskId 0) and a task entry opened (its task id): the task editor; the saved task after
  // OK. While unset "新任务" is disabled and task entries do not open.
  std::function<std::optional<ContactTaskResult>(QWidget* owner, qint64 taskId)> editTask;
  // A related contact double-clicked: opens it in a second window. The default opens another
  // ContactEditor with setReadOnlyRelated(), not blocking.
  std::function<void(QWidget* owner, qint64 contactKey)> openRelated;
  // The "提醒设置" window shared by every contact editor for the program's run: created when
  // `create`, else nullptr until it was. The default keeps one window for the process.
  std::function<ContactReminderDialog*(bool create)> reminderWindow;
  // After a save: the schedule reloads (birthdays, anniversaries, reminder rows).
  std::function<void()> scheduleChanged;
};

class ContactEditor : public QDialog {
  Q_OBJECT
 public:
  // `service` loads and saves (and keeps its tree in step when loaded); `settings` gives the custom
  // captions and keeps the remembered lists; `paths` gives temp/; `shell` opens mail, web and files.
  ContactEditor(contacts::ContactService& service, Settings& settings, const AppPaths& paths, Shell& shell,
                QWidget* parent = nullptr);
  ~ContactEditor() override;

  void setHooks(const ContactEditorHooks& hooks);
  ContactEditorHooks& hooks() { return hooks_; }

  // --- Opening ---
  // A new contact; saved into the group of `selected` (a group, or a contact's group; 0 the root).
  void startNew(qint64 selected = 0);
  // Loads the contact (its read count grows). False when there is none: the window stays empty.
  bool startEdit(qint64 key);
  // The second window for a related contact: "保存" and "保存并新增" hidden, the name box disabled.
  void setReadOnlyRelated();
  // "保存" and "保存并新增" hidden ("保存并关闭" stays): for a contact added from elsewhere.
  void hideSaveButtons();

  // --- Commands ---
  bool save();            // "保存": false when the window keeps the contact unsaved
  bool saveAndClose();    // "保存并关闭"
  bool saveAndNew();      // "保存并新增"
  void pickLabels();      // "标签"
  void editReminder();    // "人脉提醒"
  void pickRelated();     // "相关人脉"
  void renameCaption(int field);  // a custom caption (1–17) clicked
  void sendMail(int which);       // 0 电子邮件, 1 the second one
  void openWebAddress();
  // Activity list ("相关活动"); `row` is the list row.
  void newTask();
  void newActivity();
  void newAttachment();
  void openEntry(int row);        // "打开"
  void activateEntry(int row);    // double-click
  void saveEntryAs(int row);      // "另存为..."
  void deleteEntry(int row);      // "删除"
  // Pictures ("照片").
  void addPicture();
  void deletePicture();
  void previousPicture();
  void nextPicture();
  void savePictureAs();

  // --- State ---
  qint64 contactKey() const { return record_.key; }
  // The record as "保存" would save it now (form values over what was loaded).
  contacts::ContactRecord record() const;
  const QList<contacts::ContactActivity>& activities() const { return record_.activities; }
  const QList<contacts::ContactPicture>& pictures() const { return record_.pictures; }
  QList<contacts::RelatedContact> related() const { return record_.related; }
  const contacts::SaveContactOutcome& lastOutcome() const { return outcome_; }
  QString statusText() const;
  QString customCaption(int field) const;  // 1–17

  QTabWidget* tabs() const { return tabs_; }
  QToolBar* toolBar() const { return toolBar_; }
  QTreeWidget* activityList() const { return activityList_; }
  QMenu* activityMenu() const { return activityMenu_; }
  QListWidget* relatedList() const { return relatedList_; }
  PhotoStrip* photoStrip() const { return strip_; }
  PhotoViewer* photoViewer() const { return viewer_; }
  QAction* action(const QString& objectName) const;

 signals:
  // The contact was saved; the contact view updates its node.
  void contactSaved(qint64 key);
  // Contact labels were created (the view rebuilds its label tree).
  void contactLabelsChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildBasicTab();
  QWidget* buildPersonalTab();
  QWidget* buildWorkTab();
  QWidget* buildCustomerTab();
  QWidget* buildFamilyTab();
  QWidget* buildPhotoTab();
  QLineEdit* lineEdit(QWidget* parent, const QString& column);
  QComboBox* comboBox(QWidget* parent, const QString& column, const QStringList& items = {});
  QPlainTextEdit* memoEdit(QWidget* parent, const QString& column);
  QWidget* customCaptionLabel(QWidget* parent, int field);
  QWidget* fieldWidget(const QString& column) const;
  QString fieldText(const QString& column) const;
  void setFieldText(const QString& column, const QString& text);
  void fillChoiceLists();
  void clearForm();
  void showRecord();
  void showStatus();
  void showActivities();
  void showActivityRow(int row);
  void showRelated();
  void showPictures();
  void selectPicture(int row);
  void showActivityMenu(const QPoint& at);
  int entryRow(int row) const;
  bool saveRecord();
  QDateTime now() const;
  ContactReminderDialog* reminderWindow(bool create);

  contacts::ContactService& service_;
  Settings& settings_;
  AppPaths paths_;
  Shell& shell_;
  ContactEditorHooks hooks_;

  contacts::ContactRecord record_;
  std::optional<qint64> selected_;
  contacts::SaveContactOutcome outcome_;
  contacts::ChoiceLists choiceItems_;
  QList<QImage> pictureImages_;
  QString loadedBirthdayText_;
  bool birthdayTouched_ = false;
  bool reminderEdited_ = false;
  bool centred_ = false;

  QToolBar* toolBar_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QLabel* status_ = nullptr;
  QHash<QString, QWidget*> fields_;
  QList<QLabel*> captions_;  // field1 … field17

  QComboBox* importance_ = nullptr;
  QLineEdit* labels_ = nullptr;
  QCheckBox* birthdayOn_ = nullptr;
  QDateEdit* birthday_ = nullptr;
  QRadioButton* solar_ = nullptr;
  QRadioButton* lunar_ = nullptr;
  QCheckBox* showBirthday_ = nullptr;
  QCheckBox* anniversaryOn_ = nullptr;
  QDateEdit* anniversary_ = nullptr;
  QCheckBox* showAnniversary_ = nullptr;
  QTreeWidget* activityList_ = nullptr;
  QMenu* activityMenu_ = nullptr;
  QListWidget* relatedList_ = nullptr;
  PhotoStrip* strip_ = nullptr;
  PhotoViewer* viewer_ = nullptr;
};

// --- Adapters for the task editor (TaskEditorHooks) ---

// "添加新人脉": runs `editor` on a new contact with "保存" and "保存并新增" hidden; the contact after
// "保存并关闭".
std::optional<tasks::Assignee> AddNewContactWithEditor(ContactEditor& editor, qint64 group = 0);
// Double-click on an assignee: the contact in `editor` as the second window (modal here).
void ShowContactWithEditor(ContactEditor& editor, qint64 contactKey);

}  // namespace velora::ui
