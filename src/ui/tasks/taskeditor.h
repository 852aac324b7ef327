#pragma once
// The task editor "任务": one task with every page — "任务" (subject, labels, category, start and end,
// priority, progress, remarks, reminder), "任务分析", "任务总结", "附件", "指派人" and "重复周期" —
// saved with "保存" through TaskService::saveTask (the task row, its schedule rows, labels,
// assignees and new attachments in one transaction). Modal; open it with one of the start…
// calls, then exec().

#include "common/apppaths.h"
#include "tasks/taskservice.h"

#include <QDialog>
#include <QList>
#include <array>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QTreeWidget;

namespace velora {
class Shell;
class SoundPlayer;
}  // namespace velora

namespace velora::ui {

class PercentBar;
class RepetitionPanel;

// Texts of the editor, exactly as the program words them.
inline constexpr char16_t kTaskEditorCaption[] = u"任务";
inline constexpr char16_t kCannotTrySound[] = u"该文件无法正常试听！";
// After the name of a sound or program that cannot be found now (it is kept, not dropped).
inline constexpr char16_t kFileMissing[] = u"（文件不存在）";
inline constexpr char16_t kDeleteAttachmentFailed[] = u"删除失败!";
inline constexpr char16_t kOpenAttachmentFailed[] = u"打开失败!";
inline constexpr char16_t kOpenAttachmentMissing[] = u"打开失败!文件不存在。";
inline constexpr char16_t kMemoTaskGoal[] = u"新任务－从备忘录转入";
inline constexpr char16_t kProgramFilter[] =
    u"所有文件 (*);;声音、音乐 (*.mp3 *.rm *.wma *.mid *.wav *.m3u *.rmvb *.avi *.mpg *.mpeg *.wmv *.asf);;"
    u"应用程序 (*.exe *.sh *.desktop)";

// The pages, in order.
enum TaskEditorPage : int {
  kPageTask = 0,      // "任务"
  kPageAnalysis = 1,  // "任务分析"
  kPageSummary = 2,   // "任务总结"
  kPageFiles = 3,     // "附件"
  kPagePeople = 4,    // "指派人"
  kPageRepeat = 5,    // "重复周期"
};

// The windows the editor opens. Every member has a working default; tests and the main window
// replace what they need.
struct TaskEditorHooks {
  // A file to open (attachments, the program to run); empty when cancelled.
  std::function<QString(QWidget* owner, const QString& title, const QString& filter)> openFile;
  // A file name to save an attachment as; empty when cancelled.
  std::function<QString(QWidget* owner, const QString& title, const QString& suggested)> saveFile;
  // The dialog "添加文件": true embeds ("添加文件"), false links ("添加文件连接"); nothing on cancel.
  std::function<std::optional<bool>(QWidget* owner, const QString& path)> chooseAttachmentKind;
  // "标签": the label picker over the task labels; `deleted` tells whether labels were deleted.
  std::function<std::optional<QString>(QWidget* owner, const QString& labelText, bool* deleted)> pickLabels;
  // "指派人->>": the new assignees, or nothing when cancelled.
  std::function<std::optional<QList<tasks::Assignee>>(QWidget* owner, const QList<tasks::Assignee>& current)>
      chooseAssignees;
  // "添加新人脉": the contact editor without its save buttons; the new contact after OK. Until the
  // contact windows supply it, the button is disabled.
  std::function<std::optional<tasks::Assignee>(QWidget* owner)> addNewContact;
  // Double-click on an assignee: the contact, read-only. Nothing happens while unset.
  std::function<void(QWidget* owner, qint64 contactKey)> showContact;
  // "类型": the options window on its day-style page (caption "设置"); true after OK. The default is
  // a "设置" window holding the day-style page alone.
  std::function<bool(QWidget* owner)> editStyles;
};

class TaskEditor : public QDialog {
  Q_OBJECT
 public:
  // `service` does the loading and saving (and keeps the task tree it holds in step); `paths` gives
  // res/sound/, res/style/ and temp/. `sound` plays "试听", `shell` opens attachments.
  TaskEditor(tasks::TaskService& service, const AppPaths& paths, SoundPlayer& sound, Shell& shell,
             QWidget* parent = nullptr);
  ~TaskEditor() override;

  void setHooks(const TaskEditorHooks& hooks);
  TaskEditorHooks& hooks() { return hooks_; }

  // --- Opening (each resets the whole form, then exec()) ---
  // "新建任务" (parentId 0) or "新建子任务" (the selected task as parent).
  void startNew(qint64 parentId = 0);
  // A new top-level task over a range picked in the schedule: "开始时间:" and "截止时间:" ticked.
  void startNewAt(const QDateTime& start, const QDateTime& end);
  // Edit: the task is loaded. False (the form stays empty and is saved as a new task) when there is
  // no such task.
  bool startEdit(qint64 taskId);
  // One occurrence of the schedule: the task is loaded, "重复任务" unticked and its page hidden, start
  // and end set to the occurrence's, the task id cleared. Saving makes a new task and moves the
  // schedule row `occurrenceId` to it; the first task and its other rows stay as they are.
  bool startOccurrence(qint64 taskId, qint64 occurrenceId, const QDateTime& start, const QDateTime& end);
  // "设置为任务并删除此便笺": an empty form with the goal "新任务－从备忘录转入" and the memo text as
  // remarks; saving deletes the memo.
  void startFromMemo(qint64 memoKey, const QString& memoText);

  // After OK: the saved task.
  qint64 savedTaskId() const { return savedId_; }
  QString savedSubject() const { return savedSubject_; }
  const tasks::SaveTaskOutcome& lastOutcome() const { return outcome_; }

  // The record the form holds now (as "保存" would save it).
  tasks::TaskRecord record() const;
  qint64 occurrenceId() const { return occurrenceId_; }
  qint64 memoKey() const { return memoKey_; }

  // "保存": checks, saves and closes with OK. False when the form stays open (or was closed by
  // "No" to the blank-subject question).
  bool save();

  // Commands of the pages, for the menus and for tests.
  void pickLabels();                 // "标签"
  void editStyles();                 // "类型"
  void trySound();                   // "试听"
  void browseProgram();              // "浏览"
  void addAttachment();              // "添加"
  void deleteAttachment();           // "删除"
  void openAttachment();             // "打开..."
  void saveAttachmentAs();           // "另存为..."
  void chooseAssignees();            // "指派人->>"
  void addNewContact();              // "添加新人脉"
  // Re-reads the day styles into the category list, keeping the chosen style.
  void reloadStyles();
  // Re-reads res/sound/ into the sound list, keeping the chosen sound.
  void reloadSounds();

  QTabWidget* pages() const { return pages_; }
  QList<tasks::TaskAttachment> attachmentRows() const { return attachments_; }
  QList<tasks::Assignee> assignees() const { return assignees_; }
  RepetitionPanel* repetitionPanel() const { return repetition_; }
  QTreeWidget* attachmentList() const { return files_; }
  QMenu* attachmentMenu() const { return filesMenu_; }
  QListWidget* assigneeList() const { return people_; }

 signals:
  // A task was saved ("保存"): the task view rebuilds its trees and selects it, the schedule reloads.
  void taskSaved(qint64 id);
  // Task labels were created (by a save) or deleted (in the picker): the task view rebuilds its
  // label menu.
  void taskLabelsChanged();
  // A stored attachment was deleted at once (the task row's attachment mark may have changed).
  void attachmentsChanged(qint64 taskId);
  // Day styles were changed through "类型".
  void stylesChanged();

 private:
  QWidget* buildTaskPage();
  QWidget* buildAnalysisPage();
  QWidget* buildSummaryPage();
  QWidget* buildFilesPage();
  QWidget* buildPeoplePage();
  QWidget* buildRepeatPage();
  void resetForm();
  void showRecord(const tasks::TaskRecord& record);
  void showAttachments();
  void showAssignees();
  void updateEnabled();
  void updateSummaryHeading();
  void keepEndAfterStart();
  void selectSound(const QString& path);
  void setProgramPath(const QString& path);
  void showFilesMenu(const QPoint& position);
  int selectedAttachment() const;

  tasks::TaskService& service_;
  const AppPaths& paths_;
  SoundPlayer& sound_;
  Shell& shell_;
  TaskEditorHooks hooks_;

  // The record as it was loaded: what the form does not show (loaded assignees, flags written back
  // as loaded, the parent of a new sub-task) comes from here.
  tasks::TaskRecord base_;
  qint64 occurrenceId_ = 0;
  qint64 memoKey_ = 0;
  qint64 savedId_ = 0;
  QString savedSubject_;
  tasks::SaveTaskOutcome outcome_;
  QList<tasks::TaskAttachment> attachments_;
  QList<tasks::Assignee> assignees_;
  QString programPath_;
  bool adjustingTimes_ = false;

  QTabWidget* pages_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;

  // 任务
  QLineEdit* subject_ = nullptr;
  QLineEdit* labels_ = nullptr;
  QPushButton* labelsButton_ = nullptr;
  QComboBox* style_ = nullptr;
  QPushButton* styleButton_ = nullptr;
  QCheckBox* startOn_ = nullptr;
  QDateEdit* startDate_ = nullptr;
  QTimeEdit* startTime_ = nullptr;
  QCheckBox* endOn_ = nullptr;
  QDateEdit* endDate_ = nullptr;
  QTimeEdit* endTime_ = nullptr;
  QComboBox* priority_ = nullptr;
  PercentBar* progress_ = nullptr;
  QPlainTextEdit* remarks_ = nullptr;
  QGroupBox* remind_ = nullptr;
  QButtonGroup* rules_ = nullptr;
  QTimeEdit* remindTime_ = nullptr;
  QSpinBox* beforeStartAmount_ = nullptr;
  QComboBox* beforeStartUnit_ = nullptr;
  QSpinBox* beforeEndAmount_ = nullptr;
  QComboBox* beforeEndUnit_ = nullptr;
  QRadioButton* playSound_ = nullptr;
  QComboBox* sounds_ = nullptr;
  QPushButton* trySound_ = nullptr;
  QRadioButton* runProgram_ = nullptr;
  QLineEdit* program_ = nullptr;
  QPushButton* browse_ = nullptr;

  // 任务分析
  QLineEdit* goal_ = nullptr;
  std::array<QPlainTextEdit*, 4> analysis_{};
  PercentBar* will_ = nullptr;

  // 任务总结
  QRadioButton* reached_ = nullptr;
  QRadioButton* notReached_ = nullptr;
  QLabel* summaryHeading_ = nullptr;
  QPlainTextEdit* summary_ = nullptr;

  // 附件
  QTreeWidget* files_ = nullptr;
  QMenu* filesMenu_ = nullptr;

  // 指派人
  QListWidget* people_ = nullptr;
  QPushButton* choosePeople_ = nullptr;
  QPushButton* newContact_ = nullptr;

  // 重复周期
  QCheckBox* repeats_ = nullptr;
  RepetitionPanel* repetition_ = nullptr;
};

// The dialog "添加文件": embed the file ("添加文件", the default) or only link it ("添加文件连接").
std::optional<bool> AskAttachmentKind(QWidget* owner, const QString& path);

}  // namespace velora::ui
