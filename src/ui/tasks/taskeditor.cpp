/*
 * Implements the task editor dialog. Six tabs of controls are built once in the constructor, and
 * each start method resets the form and fills it from a TaskRecord kept in base_ through
 * showRecord(). record() lays the controls over base_ to build the record to save. save() checks
 * that record, asks the TaskService to store it with the occurrence and memo keys, keeps the
 * outcome and accepts. Attachments and assignees live in attachments_ and assignees_ and are
 * redrawn from them after each change. Every window the editor opens goes through hooks_, which
 * start with working defaults and can be replaced with setHooks().
 */
#include "ui/tasks/taskeditor.h"

#include "common/filesafety.h"
#include "documents/wordconvert.h"
#include "calendar/daystyles.h"
#include "labels/labels.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "storage/database.h"
#include "common/files.h"
#include "tasks/assignablecontacts.h"
#include "tasks/reminderfiles.h"
#include "ui/calendar/daystylepage.h"
#include "ui/tasks/assigneechooser.h"
#include "ui/tasks/percentbar.h"
#include "ui/tasks/repetitionpanel.h"
#include "ui/tasks/taskicons.h"
#include "ui/widgets/datepopup.h"
#include "ui/widgets/editorparts.h"
#include "ui/widgets/labelpicker.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/typeddatetime.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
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
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace velora::ui {

using namespace velora::tasks;

namespace {

Q_LOGGING_CATEGORY(lcEditor, "velora.ui.taskeditor")

QString S(const char16_t* text) { return QString::fromUtf16(text); }

// Upper bound of the lead-time amount boxes; showRecord() clamps stored amounts to it.
constexpr int kMaxLeadAmount = 9999;
// Longest text the 明确目标 box accepts.
constexpr int kGoalLength = 100;

// Drops seconds and milliseconds, so times shown, compared and saved are whole minutes: 09:41:37
// becomes 09:41.
QTime minutes(const QTime& t) { return QTime(t.hour(), t.minute()); }

// A style without a shown icon is marked with its colour.
QIcon styleMark(const AppPaths& paths, const DayStyle& style) {
  // The style's own icon is used only when it is shown, exists as a file and loads; otherwise a
  // 16×16 swatch is drawn.
  const QString icon = StyleIconPath(paths, style);
  if (StyleIconShown(icon) && QFileInfo(icon).isFile()) {
    QIcon i(icon);
    if (!i.isNull()) return i;
  }
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // System, none and default colours have no RGB value of their own here, so they draw as a white
  // swatch inside the grey border.
  const QColor c = style.colour.isSystem() || style.colour.isNone() || style.colour.isDefault()
                       ? QColor(Qt::white)
                       : QColor(style.colour.red(), style.colour.green(), style.colour.blue());
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.setBrush(c);
  p.drawRect(QRect(2, 2, 11, 11));
  return QIcon(pm);
}

QComboBox* unitBox(QWidget* parent, const QString& name) {
  auto* box = new QComboBox(parent);
  box->setObjectName(name);
  box->addItems({QStringLiteral("分钟"), QStringLiteral("小时"), QStringLiteral("天")});
  // New unit boxes start at kLeadHours and amount boxes at 1, the same pair showRecord() gives the
  // box of a rule not in effect.
  box->setCurrentIndex(kLeadHours);
  return box;
}

QSpinBox* amountBox(QWidget* parent, const QString& name) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  box->setRange(0, kMaxLeadAmount);
  box->setValue(1);
  box->setAlignment(Qt::AlignRight);
  return box;
}

QPlainTextEdit* memo(QWidget* parent, const QString& name) {
  auto* box = new QPlainTextEdit(parent);
  box->setObjectName(name);
  // Tab moves the focus on instead of typing a tab into the memo.
  box->setTabChangesFocus(true);
  return box;
}

QString addedText(const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

// Gives true to embed the file, false to link it, and nothing on cancel; embedding is preselected.
std::optional<bool> AskAttachmentKind(QWidget* owner, const QString& path) {
  QDialog dialog(owner);
  dialog.setWindowTitle(QStringLiteral("添加文件"));
  dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* embed = new QRadioButton(QStringLiteral("添加文件"), &dialog);
  embed->setObjectName(QStringLiteral("embed"));
  auto* link = new QRadioButton(QStringLiteral("添加文件连接"), &dialog);
  link->setObjectName(QStringLiteral("link"));
  embed->setChecked(true);
  auto* file = new QLabel(QFileInfo(path).fileName(), &dialog);
  file->setToolTip(path);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("ok"));
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(file);
  layout->addWidget(embed);
  layout->addWidget(link);
  layout->addWidget(buttons);
  dialog.setMinimumWidth(280);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return embed->isChecked();
}

TaskEditor::TaskEditor(TaskService& service, const AppPaths& paths, SoundPlayer& sound, Shell& shell, QWidget* parent)
    : QDialog(parent), service_(service), paths_(paths), sound_(sound), shell_(shell) {
  setWindowTitle(S(kTaskEditorCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);

  // Working defaults for every window the editor opens.
  hooks_.openFile = [](QWidget* owner, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(owner, title, QString(), filter);
  };
  hooks_.saveFile = [](QWidget* owner, const QString& title, const QString& suggested) {
    return QFileDialog::getSaveFileName(owner, title, suggested);
  };
  hooks_.chooseAttachmentKind = &AskAttachmentKind;
  // The picker can report through `deleted` that labels were deleted; pickLabels() then emits
  // taskLabelsChanged.
  hooks_.pickLabels = [this](QWidget* owner, const QString& text, bool* deleted) {
    return LabelPicker(owner, service_.database(), LabelSet::Tasks, text, deleted);
  };
  hooks_.chooseAssignees = [this](QWidget* owner, const QList<Assignee>& current) {
    return ChooseAssignees(owner, service_.database(), current);
  };
  // Shows the day-style page in its own dialog and passes stylesChanged on as the editor's signal
  // while it is open. The result is true only on 确定, but editStyles() reloads the styles either
  // way.
  hooks_.editStyles = [this](QWidget* owner) {
    QDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("设置"));
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* tabs = new QTabWidget(&dialog);
    auto* page = new DayStylePage(service_.database(), paths_, tabs);
    tabs->addTab(page, QStringLiteral("日历类型"));
    connect(page, &DayStylePage::stylesChanged, this, &TaskEditor::stylesChanged);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    dialog.resize(420, 420);
    return dialog.exec() == QDialog::Accepted;
  };

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pages"));
  pages_->addTab(buildTaskPage(), QStringLiteral("任务"));
  pages_->addTab(buildAnalysisPage(), QStringLiteral("任务分析"));
  pages_->addTab(buildSummaryPage(), QStringLiteral("任务总结"));
  pages_->addTab(buildFilesPage(), QStringLiteral("附件"));
  pages_->addTab(buildPeoplePage(), QStringLiteral("指派人"));
  pages_->addTab(buildRepeatPage(), QStringLiteral("重复周期"));

  saveButton_ = new QPushButton(QStringLiteral("保存"), this);
  saveButton_->setObjectName(QStringLiteral("save"));
  // Neither button is a default or auto-default button, so Enter in a field does not press save or
  // cancel.
  saveButton_->setAutoDefault(false);
  cancelButton_ = new QPushButton(QStringLiteral("取消"), this);
  cancelButton_->setObjectName(QStringLiteral("cancel"));
  cancelButton_->setAutoDefault(false);
  connect(saveButton_, &QPushButton::clicked, this, [this] { save(); });
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(saveButton_);
  buttons->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addLayout(buttons);

  // A failure while "试听" plays arrives later.
  connect(&sound_, &SoundPlayer::failed, this, [this](const QString&) {
    if (isVisible()) MessageGateway::plain(this, S(kCannotTrySound));
  });

  // The lists are filled before startNew() because showRecord() selects a style and a sound by the
  // data of their entries.
  reloadStyles();
  reloadSounds();
  startNew();
  // The memos would ask for far more room than the form needs; the pages fit this size.
  resize(680, 640);
}

TaskEditor::~TaskEditor() = default;

void TaskEditor::setHooks(const TaskEditorHooks& hooks) {
  KeepGivenHooks(hooks_, hooks, &TaskEditorHooks::openFile, &TaskEditorHooks::saveFile,
                 &TaskEditorHooks::chooseAttachmentKind, &TaskEditorHooks::pickLabels,
                 &TaskEditorHooks::chooseAssignees, &TaskEditorHooks::addNewContact, &TaskEditorHooks::showContact,
                 &TaskEditorHooks::editStyles);
  // Re-run because 添加新人脉 is enabled only while an addNewContact hook is set.
  updateEnabled();
}

// ---------------------------------------------------------------------------------------------
// Pages

QWidget* TaskEditor::buildTaskPage() {
  auto* page = new QWidget(pages_);

  subject_ = Named<QLineEdit>("subject", page);
  labels_ = Named<QLineEdit>("labels", page);
  labels_->setToolTip(QStringLiteral("不同标签以空格分割"));
  labels_->setPlaceholderText(QStringLiteral("不同标签以空格分割"));
  labelsButton_ = new QPushButton(QStringLiteral("标签"), page);
  labelsButton_->setObjectName(QStringLiteral("labelsButton"));
  labelsButton_->setAutoDefault(false);
  style_ = new QComboBox(page);
  style_->setObjectName(QStringLiteral("style"));
  style_->setMinimumWidth(150);
  styleButton_ = new QPushButton(QStringLiteral("类型"), page);
  styleButton_->setObjectName(QStringLiteral("styleButton"));
  styleButton_->setAutoDefault(false);

  auto dateBox = [page](const QString& name) {
    auto* box = new QDateEdit(page);
    box->setObjectName(name);
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    UseProgramCalendar(box);
    AcceptTypedDateTime(box);
    box->setDateRange(QDate(1900, 1, 1), QDate(2099, 12, 31));
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 40);
    return box;
  };
  auto timeBox = [](QWidget* parent, const QString& name) {
    auto* box = new QTimeEdit(parent);
    box->setObjectName(name);
    box->setDisplayFormat(QStringLiteral("HH:mm"));
    AcceptTypedDateTime(box);
    return box;
  };
  startOn_ = new QCheckBox(QStringLiteral("开始时间:"), page);
  startOn_->setObjectName(QStringLiteral("startOn"));
  startDate_ = dateBox(QStringLiteral("startDate"));
  startTime_ = timeBox(page, QStringLiteral("startTime"));
  endOn_ = new QCheckBox(QStringLiteral("截止时间:"), page);
  endOn_->setObjectName(QStringLiteral("endOn"));
  endDate_ = dateBox(QStringLiteral("endDate"));
  endTime_ = timeBox(page, QStringLiteral("endTime"));

  priority_ = new QComboBox(page);
  priority_->setObjectName(QStringLiteral("priority"));
  // Index 0 is a blank entry for no priority, and priorities 0–3 sit at indexes 1–4, hence the +1
  // in showRecord() and the -1 in record().
  priority_->addItem(QString());
  for (int p = 0; p <= 3; ++p) priority_->addItem(QIcon(PriorityMarkPixmap(p)), PriorityCaption(p));
  priority_->setMinimumWidth(150);
  progress_ = new PercentBar(page);
  progress_->setObjectName(QStringLiteral("progress"));
  remarks_ = memo(page, QStringLiteral("remarks"));
  remarks_->setMinimumHeight(60);

  // 提醒: the rule on the left, the action on the right.
  remind_ = new QGroupBox(QStringLiteral("提醒"), page);
  remind_->setObjectName(QStringLiteral("remind"));
  // Qt disables the children of a checkable group box while it is unticked.
  remind_->setCheckable(true);
  // Button ids are the reminder rule values, so checkedId() and button(rule) map straight to
  // reminder.rule.
  rules_ = new QButtonGroup(this);
  auto* atTime = new QRadioButton(QStringLiteral("任务开始当日时间点"), remind_);
  atTime->setObjectName(QStringLiteral("ruleAtTime"));
  auto* beforeStart = new QRadioButton(QStringLiteral("任务开始前"), remind_);
  beforeStart->setObjectName(QStringLiteral("ruleBeforeStart"));
  auto* beforeEnd = new QRadioButton(QStringLiteral("任务截止前"), remind_);
  beforeEnd->setObjectName(QStringLiteral("ruleBeforeEnd"));
  rules_->addButton(atTime, kRemindAtTimeOnStartDay);
  rules_->addButton(beforeStart, kRemindBeforeStart);
  rules_->addButton(beforeEnd, kRemindBeforeEnd);
  remindTime_ = timeBox(remind_, QStringLiteral("remindTime"));
  beforeStartAmount_ = amountBox(remind_, QStringLiteral("beforeStartAmount"));
  beforeStartUnit_ = unitBox(remind_, QStringLiteral("beforeStartUnit"));
  beforeEndAmount_ = amountBox(remind_, QStringLiteral("beforeEndAmount"));
  beforeEndUnit_ = unitBox(remind_, QStringLiteral("beforeEndUnit"));

  playSound_ = new QRadioButton(QStringLiteral("播放声音"), remind_);
  playSound_->setObjectName(QStringLiteral("playSound"));
  sounds_ = new QComboBox(remind_);
  sounds_->setObjectName(QStringLiteral("sounds"));
  sounds_->setMinimumWidth(140);
  // The shown entry is grey while its file cannot be found.
  connect(sounds_, &QComboBox::currentIndexChanged, sounds_, [this](int index) {
    // selectSound() gives a ForegroundRole colour only to entries whose stored file cannot be
    // found, so a set colour marks the shown entry as missing and greys the closed box.
    const bool missing = index >= 0 && sounds_->itemData(index, Qt::ForegroundRole).isValid();
    sounds_->setStyleSheet(missing ? QStringLiteral("QComboBox { color: gray; }") : QString());
  });
  trySound_ = new QPushButton(QStringLiteral("试听"), remind_);
  trySound_->setObjectName(QStringLiteral("trySound"));
  trySound_->setAutoDefault(false);
  runProgram_ = new QRadioButton(QStringLiteral("运行程序"), remind_);
  runProgram_->setObjectName(QStringLiteral("runProgram"));
  program_ = new QLineEdit(remind_);
  program_->setObjectName(QStringLiteral("program"));
  // Read-only: the path comes only from 浏览 or the loaded record, through setProgramPath(). The box
  // shows the file name while programPath_ holds the full path.
  program_->setReadOnly(true);
  browse_ = new QPushButton(QStringLiteral("浏览"), remind_);
  browse_->setObjectName(QStringLiteral("browse"));
  browse_->setAutoDefault(false);
  // Groups 播放声音 and 运行程序 as an exclusive pair, so one action at most is chosen.
  auto* actions = new QButtonGroup(this);
  actions->addButton(playSound_);
  actions->addButton(runProgram_);

  auto* ruleGrid = new QGridLayout;
  ruleGrid->addWidget(atTime, 0, 0);
  ruleGrid->addWidget(remindTime_, 0, 1, 1, 2);
  ruleGrid->addWidget(beforeStart, 1, 0);
  ruleGrid->addWidget(beforeStartAmount_, 1, 1);
  ruleGrid->addWidget(beforeStartUnit_, 1, 2);
  ruleGrid->addWidget(beforeEnd, 2, 0);
  ruleGrid->addWidget(beforeEndAmount_, 2, 1);
  ruleGrid->addWidget(beforeEndUnit_, 2, 2);
  auto* actionGrid = new QGridLayout;
  actionGrid->addWidget(playSound_, 0, 0);
  actionGrid->addWidget(sounds_, 1, 0);
  actionGrid->addWidget(trySound_, 1, 1);
  actionGrid->addWidget(runProgram_, 2, 0);
  actionGrid->addWidget(program_, 3, 0);
  actionGrid->addWidget(browse_, 3, 1);
  actionGrid->setColumnStretch(0, 1);
  auto* remindLayout = new QHBoxLayout(remind_);
  remindLayout->addLayout(ruleGrid);
  remindLayout->addSpacing(16);
  remindLayout->addLayout(actionGrid, 1);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("主题:"), page), 0, 0);
  grid->addWidget(subject_, 0, 1, 1, 4);
  grid->addWidget(labelsButton_, 1, 0);
  grid->addWidget(labels_, 1, 1, 1, 4);
  grid->addWidget(styleButton_, 2, 0);
  grid->addWidget(style_, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("优先级:"), page), 2, 3, Qt::AlignRight);
  grid->addWidget(priority_, 2, 4);
  auto pair = [](QWidget* a, QWidget* b) {
    auto* l = new QHBoxLayout;
    l->addWidget(a, 1);
    l->addWidget(b);
    return l;
  };
  grid->addWidget(startOn_, 3, 0);
  grid->addLayout(pair(startDate_, startTime_), 3, 1);
  grid->addWidget(endOn_, 3, 3, Qt::AlignRight);
  grid->addLayout(pair(endDate_, endTime_), 3, 4);
  grid->addWidget(new QLabel(QStringLiteral("完成率:"), page), 4, 0);
  grid->addWidget(progress_, 4, 1, 1, 4);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(4, 1);
  grid->setColumnMinimumWidth(2, 12);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(grid);
  layout->addWidget(new QLabel(QStringLiteral("备注"), page));
  layout->addWidget(remarks_, 1);
  layout->addWidget(remind_);

  connect(labelsButton_, &QPushButton::clicked, this, &TaskEditor::pickLabels);
  connect(styleButton_, &QPushButton::clicked, this, &TaskEditor::editStyles);
  connect(trySound_, &QPushButton::clicked, this, &TaskEditor::trySound);
  connect(browse_, &QPushButton::clicked, this, &TaskEditor::browseProgram);
  for (QCheckBox* box : {startOn_, endOn_}) connect(box, &QCheckBox::toggled, this, [this] { updateEnabled(); });
  connect(remind_, &QGroupBox::toggled, this, [this] { updateEnabled(); });
  connect(rules_, &QButtonGroup::idToggled, this, [this](int, bool) { updateEnabled(); });
  connect(actions, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool) { updateEnabled(); });
  // Any change of start or end pulls the end up to the start when it falls before it;
  // keepEndAfterStart() guards against its own writes.
  connect(startDate_, &QDateEdit::dateChanged, this, [this] { keepEndAfterStart(); });
  connect(startTime_, &QTimeEdit::timeChanged, this, [this] { keepEndAfterStart(); });
  connect(endDate_, &QDateEdit::dateChanged, this, [this] { keepEndAfterStart(); });
  connect(endTime_, &QTimeEdit::timeChanged, this, [this] { keepEndAfterStart(); });
  return page;
}

QWidget* TaskEditor::buildAnalysisPage() {
  auto* page = new QWidget(pages_);
  goal_ = new QLineEdit(page);
  goal_->setObjectName(QStringLiteral("goal"));
  goal_->setMaxLength(kGoalLength);
  const QStringList questions = {QStringLiteral("实现该目标可以得到什么快乐，或者减少什么痛苦"),
                                 QStringLiteral("该任务目标的量化标准是那些"),
                                 QStringLiteral("如何有效的利用各种资源尽快实现该目标？"),
                                 QStringLiteral("实现该目标，我需要积极采取那些行动？")};
  will_ = new PercentBar(page);
  will_->setObjectName(QStringLiteral("will"));

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("明确目标"), page));
  layout->addWidget(goal_);
  // analysis_[i] answers questions[i], and the four memos share the page's spare height.
  for (int i = 0; i < 4; ++i) {
    analysis_[size_t(i)] = memo(page, QStringLiteral("analysis%1").arg(i + 1));
    layout->addWidget(new QLabel(questions.at(i), page));
    layout->addWidget(analysis_[size_t(i)], 1);
  }
  auto* willRow = new QHBoxLayout;
  willRow->addWidget(new QLabel(QStringLiteral("实现该目标的意愿强度"), page));
  willRow->addWidget(will_, 1);
  layout->addLayout(willRow);
  return page;
}

QWidget* TaskEditor::buildSummaryPage() {
  auto* page = new QWidget(pages_);
  reached_ = new QRadioButton(QStringLiteral("实现目标"), page);
  reached_->setObjectName(QStringLiteral("reached"));
  notReached_ = new QRadioButton(QStringLiteral("暂未实现目标"), page);
  notReached_->setObjectName(QStringLiteral("notReached"));
  summaryHeading_ = new QLabel(page);
  summaryHeading_->setObjectName(QStringLiteral("summaryHeading"));
  summary_ = memo(page, QStringLiteral("summary"));
  auto* choice = new QHBoxLayout;
  choice->addWidget(reached_);
  choice->addWidget(notReached_);
  choice->addStretch(1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(choice);
  layout->addWidget(summaryHeading_);
  layout->addWidget(summary_, 1);
  // Only reached_ is watched: the two radio buttons share a parent and are auto-exclusive, so a
  // change of either toggles reached_.
  connect(reached_, &QRadioButton::toggled, this, [this] { updateSummaryHeading(); });
  return page;
}

QWidget* TaskEditor::buildFilesPage() {
  auto* page = new QWidget(pages_);
  files_ = new QTreeWidget(page);
  MakeEntryTree(files_, QStringLiteral("attachments"),
                {QStringLiteral("文件"), QStringLiteral("添加时间"), QStringLiteral("类型")});
  files_->setSelectionMode(QAbstractItemView::SingleSelection);
  files_->header()->resizeSection(0, 300);
  files_->header()->resizeSection(1, 160);

  filesMenu_ = new QMenu(this);
  filesMenu_->setObjectName(QStringLiteral("attachmentMenu"));
  // Only the add action stays enabled at all times; showFilesMenu() enables the others by
  // selection and tells them apart by the object name "add".
  filesMenu_->addAction(QStringLiteral("添加"), this, &TaskEditor::addAttachment)->setObjectName(QStringLiteral("add"));
  filesMenu_->addAction(QStringLiteral("删除"), this, &TaskEditor::deleteAttachment)
      ->setObjectName(QStringLiteral("delete"));
  filesMenu_->addAction(QStringLiteral("打开..."), this, &TaskEditor::openAttachment)
      ->setObjectName(QStringLiteral("open"));
  filesMenu_->addAction(QStringLiteral("另存为..."), this, &TaskEditor::saveAttachmentAs)
      ->setObjectName(QStringLiteral("saveAs"));
  connect(files_, &QTreeWidget::customContextMenuRequested, this, &TaskEditor::showFilesMenu);
  connect(files_, &QTreeWidget::itemDoubleClicked, this, [this] { openAttachment(); });

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(files_);
  return page;
}

QWidget* TaskEditor::buildPeoplePage() {
  auto* page = new QWidget(pages_);
  people_ = new ColumnList(3, 8, page);  // the assignees, three to a row
  people_->setObjectName(QStringLiteral("assignees"));
  people_->setUniformItemSizes(true);
  choosePeople_ = new QPushButton(QStringLiteral("指派人->>"), page);
  choosePeople_->setObjectName(QStringLiteral("choosePeople"));
  choosePeople_->setAutoDefault(false);
  newContact_ = new QPushButton(QStringLiteral("添加新人脉"), page);
  newContact_->setObjectName(QStringLiteral("newContact"));
  newContact_->setAutoDefault(false);
  connect(choosePeople_, &QPushButton::clicked, this, &TaskEditor::chooseAssignees);
  connect(newContact_, &QPushButton::clicked, this, &TaskEditor::addNewContact);
  connect(people_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // The contact key rides in UserRole; a double-click does nothing without a showContact hook.
    if (item && hooks_.showContact) hooks_.showContact(this, item->data(Qt::UserRole).toLongLong());
  });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(choosePeople_);
  buttons->addWidget(newContact_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(buttons);
  layout->addWidget(people_, 1);
  return page;
}

QWidget* TaskEditor::buildRepeatPage() {
  auto* page = new QWidget(pages_);
  repeats_ = new QCheckBox(QStringLiteral("重复任务"), page);
  repeats_->setObjectName(QStringLiteral("repeats"));
  repetition_ = new RepetitionPanel(page);
  repetition_->setObjectName(QStringLiteral("repetition"));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(repeats_);
  layout->addWidget(repetition_);
  layout->addStretch(1);
  connect(repeats_, &QCheckBox::toggled, this, [this] { updateEnabled(); });
  return page;
}

// ---------------------------------------------------------------------------------------------
// Lists

void TaskEditor::reloadStyles() {
  // The current style id and row are kept so the choice survives the reload.
  const QVariant chosen = style_->currentData();
  const int position = style_->currentIndex();
  // Blocked so that clearing and refilling report no index changes.
  const QSignalBlocker block(style_);
  style_->clear();
  // Writes back missing icon files, so each style shows its own icon.
  auto styles = ReloadStyles(service_.database(), paths_);
  if (!styles) {
    qCWarning(lcEditor) << "day styles not read:" << styles.error();
    // On a failed read the box stays empty and no style is chosen.
    return;
  }
  for (const DayStyle& s : *styles) style_->addItem(styleMark(paths_, s), s.name, s.id);
  // When no style was chosen before, the index is -1 and no style is chosen now either.
  int index = chosen.isValid() ? style_->findData(chosen) : -1;
  // A chosen style that has gone is replaced by the same row, capped at the last one. For example,
  // row 3 chosen, that style deleted and two styles left gives row 1.
  if (index < 0 && chosen.isValid()) index = std::min(position, style_->count() - 1);
  style_->setCurrentIndex(index);
}

void TaskEditor::reloadSounds() {
  const QString chosen = sounds_->currentData().toString();
  const QSignalBlocker block(sounds_);
  sounds_->clear();
  const QDir folder(paths_.file(QStringLiteral("res/sound")));
  // Stored by file name alone, so the choice survives a move of the data root.
  for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
    // Hidden dot-files are skipped.
    if (name.startsWith(u'.')) continue;
    sounds_->addItem(name, name);
  }
  // A previous choice not among the folder's files goes through selectSound()'s handling of sounds
  // kept elsewhere.
  selectSound(chosen);
}

void TaskEditor::selectSound(const QString& path) {
  // An empty path means no sound, and the box shows nothing.
  if (path.isEmpty()) {
    sounds_->setCurrentIndex(-1);
    return;
  }
  // Looked up by StoredReminderSound's form of the path, which the entries' data must match.
  int index = sounds_->findData(tasks::StoredReminderSound(paths_, path));
  if (index < 0) {
    // A sound kept elsewhere stays chosen; one that cannot be found now (another machine, an
    // unmounted drive) is kept as stored and shown as missing, never dropped.
    const bool missing = tasks::ResolveReminderSound(paths_, path).isEmpty();
    // The extra entry carries the stored path unchanged as its data, so record() saves it back;
    // its caption gets the missing mark when the path cannot be resolved.
    sounds_->addItem(FileNameOf(path) + (missing ? S(kFileMissing) : QString()), path);
    index = sounds_->count() - 1;
    sounds_->setItemData(index, path, Qt::ToolTipRole);
    if (missing) sounds_->setItemData(index, QColor(Qt::gray), Qt::ForegroundRole);
  }
  sounds_->setCurrentIndex(index);
}

void TaskEditor::setProgramPath(const QString& path) {
  programPath_ = path;
  // An empty path is not missing; it simply shows nothing.
  const bool missing = !path.isEmpty() && !QFileInfo(path).isFile();
  program_->setText(path.isEmpty() ? QString() : FileNameOf(path) + (missing ? S(kFileMissing) : QString()));
  program_->setToolTip(path);
  program_->setStyleSheet(missing ? QStringLiteral("color: gray;") : QString());
}

// Row i of the tree is attachments_[i], which selectedAttachment() depends on.
void TaskEditor::showAttachments() {
  files_->clear();
  for (const TaskAttachment& a : attachments_) {
    auto* item = new QTreeWidgetItem(files_);
    item->setText(0, a.fileName());
    item->setToolTip(0, a.path);
    item->setText(1, addedText(a.added));
    item->setText(2, a.embedded ? QStringLiteral("附件") : QStringLiteral("附件链接"));
  }
}

void TaskEditor::showAssignees() {
  people_->clear();
  for (const Assignee& a : assignees_) {
    auto* item = new QListWidgetItem(a.name, people_);
    item->setData(Qt::UserRole, a.contactKey);
  }
}

void TaskEditor::updateEnabled() {
  startDate_->setEnabled(startOn_->isChecked());
  startTime_->setEnabled(startOn_->isChecked());
  endDate_->setEnabled(endOn_->isChecked());
  endTime_->setEnabled(endOn_->isChecked());
  // Inside "提醒" only the chosen rule's and the chosen action's boxes are open, and nothing while
  // "提醒" is not ticked.
  const bool remind = remind_->isChecked();
  // checkedId() gives -1 when no rule is checked, which leaves every rule box closed.
  const int rule = rules_->checkedId();
  remindTime_->setEnabled(remind && rule == kRemindAtTimeOnStartDay);
  beforeStartAmount_->setEnabled(remind && rule == kRemindBeforeStart);
  beforeStartUnit_->setEnabled(remind && rule == kRemindBeforeStart);
  beforeEndAmount_->setEnabled(remind && rule == kRemindBeforeEnd);
  beforeEndUnit_->setEnabled(remind && rule == kRemindBeforeEnd);
  sounds_->setEnabled(remind && playSound_->isChecked());
  trySound_->setEnabled(remind && playSound_->isChecked());
  program_->setEnabled(remind && runProgram_->isChecked());
  browse_->setEnabled(remind && runProgram_->isChecked());
  // The repetition panel is hidden, not disabled, while 重复任务 is unticked.
  repetition_->setVisible(repeats_->isChecked());
  // Only the hook's presence counts; addNewContact() checks it again before calling.
  newContact_->setEnabled(bool(hooks_.addNewContact));
}

void TaskEditor::updateSummaryHeading() {
  summaryHeading_->setText(reached_->isChecked() ? QStringLiteral("成功经验及改善策略")
                                                 : QStringLiteral("暂未实现的原因及解决策略 "));
}

// The end never lies before the start.
void TaskEditor::keepEndAfterStart() {
  // Guards against re-entry, since the two writes below fire dateChanged and timeChanged, which
  // call this again.
  if (adjustingTimes_) return;
  // Compared whether or not 开始时间 and 截止时间 are ticked, using the dates and times the boxes hold.
  const QDateTime start(startDate_->date(), minutes(startTime_->time()));
  const QDateTime end(endDate_->date(), minutes(endTime_->time()));
  // An end equal to the start is allowed. For example, a start on day D at 10:00 and an end on day
  // D−1 at 18:00 move the end to day D at 10:00.
  if (end >= start) return;
  adjustingTimes_ = true;
  endDate_->setDate(start.date());
  endTime_->setTime(start.time());
  adjustingTimes_ = false;
}

// ---------------------------------------------------------------------------------------------
// Opening

void TaskEditor::resetForm() {
  // Clears the keys of the last session, so a task opened after a save or an occurrence is not
  // saved against the previous one's ids.
  occurrenceId_ = 0;
  memoKey_ = 0;
  savedId_ = 0;
  savedSubject_.clear();
  outcome_ = {};
  // Brings back the 重复周期 tab that startOccurrence() hides.
  pages_->setTabVisible(kPageRepeat, true);
  pages_->setCurrentIndex(kPageTask);
  // Reloads the style and sound lists so each opening sees styles and sound files changed since
  // the last one.
  reloadStyles();
  reloadSounds();
}

void TaskEditor::startNew(qint64 parentId) {
  resetForm();
  base_ = TaskRecord::emptyForm(service_.now());
  base_.parentId = parentId;
  showRecord(base_);
  subject_->setFocus();
}

void TaskEditor::startNewAt(const QDateTime& start, const QDateTime& end) {
  resetForm();
  base_ = TaskRecord::emptyForm(service_.now());
  base_.start = start;
  // An end before a valid start is raised to the start. An invalid end is kept, which leaves 截止时间
  // unticked.
  base_.end = end.isValid() && start.isValid() && end < start ? start : end;
  showRecord(base_);
  // Needed because showRecord() writes the times with signals blocked, so the usual check did not
  // run.
  keepEndAfterStart();
  subject_->setFocus();
}

bool TaskEditor::startEdit(qint64 taskId) {
  resetForm();
  auto loaded = service_.loadTask(taskId);
  // On a failed load the form still shows an empty task, and the caller gets false.
  if (!loaded) {
    qCWarning(lcEditor) << "task" << taskId << "not loaded:" << loaded.error();
    base_ = TaskRecord::emptyForm(service_.now());
    showRecord(base_);
    return false;
  }
  base_ = *loaded;
  showRecord(base_);
  subject_->setFocus();
  return true;
}

bool TaskEditor::startOccurrence(qint64 taskId, qint64 occurrenceId, const QDateTime& start, const QDateTime& end) {
  // The task is loaded and then turned into a new task. Even after a failed load the form ends up
  // blank with the occurrence's times, and the result reports the load.
  const bool loaded = startEdit(taskId);
  // The occurrence becomes a task of its own: the id is cleared, the repetition goes, the times
  // are the occurrence's. Stored attachments stay with the first task.
  base_.id = 0;
  base_.parentId = 0;
  base_.repeats = false;
  base_.attachments.clear();
  attachments_.clear();
  showAttachments();
  // Unticking 重复任务 does not settle this alone: record() also requires the 重复周期 tab to be visible,
  // which is hidden next.
  repeats_->setChecked(false);
  pages_->setTabVisible(kPageRepeat, false);
  {
    // Blocked so the end is not moved while start and end are half-set; keepEndAfterStart() runs
    // once afterwards.
    const QSignalBlocker b1(startDate_), b2(startTime_), b3(endDate_), b4(endTime_);
    // An invalid occurrence start leaves 开始时间 unticked and its boxes at the loaded task's values;
    // the end works the same way.
    startOn_->setChecked(start.isValid());
    if (start.isValid()) {
      startDate_->setDate(start.date());
      startTime_->setTime(minutes(start.time()));
    }
    endOn_->setChecked(end.isValid());
    if (end.isValid()) {
      endDate_->setDate(end.date());
      endTime_->setTime(minutes(end.time()));
    }
  }
  keepEndAfterStart();
  // Set after startEdit(), whose resetForm() clears it; save() passes it to the service.
  occurrenceId_ = occurrenceId;
  updateEnabled();
  return loaded;
}

void TaskEditor::startFromMemo(qint64 memoKey, const QString& memoText) {
  // startNew() clears memoKey_, so the key is set afterwards.
  startNew();
  memoKey_ = memoKey;
  goal_->setText(S(kMemoTaskGoal));
  remarks_->setPlainText(memoText);
}

void TaskEditor::showRecord(const TaskRecord& r) {
  const QDateTime now = service_.now();
  subject_->setText(r.subject);
  labels_->setText(r.labelText);
  // A record without a style, or with a style no longer in the list, shows no style because
  // findData gives -1.
  style_->setCurrentIndex(r.style ? style_->findData(*r.style) : -1);

  {
    const QSignalBlocker b1(startDate_), b2(startTime_), b3(endDate_), b4(endTime_);
    // A blank start or end fills its boxes with the current time but leaves the tick off, so
    // ticking the box offers the current time.
    const QDateTime start = r.start.isValid() ? r.start : now;
    const QDateTime end = r.end.isValid() ? r.end : now;
    startOn_->setChecked(r.start.isValid());
    startDate_->setDate(start.date());
    startTime_->setTime(minutes(start.time()));
    endOn_->setChecked(r.end.isValid());
    endDate_->setDate(end.date());
    endTime_->setTime(minutes(end.time()));
  }
  // A stored priority of -1 lands on the blank entry 0, and 3 lands on entry 4.
  priority_->setCurrentIndex(std::clamp(r.priority + 1, 0, 4));
  progress_->setValue(std::clamp(r.progress, 0, 100));
  remarks_->setPlainText(r.remarks);

  remind_->setChecked(r.remind);
  // A stored rule outside the three is clamped to the nearer end of the range.
  const int rule = std::clamp(r.reminder.rule, int(kRemindAtTimeOnStartDay), int(kRemindBeforeEnd));
  rules_->button(rule)->setChecked(true);
  remindTime_->setTime(minutes(r.reminder.timeOfDay.isValid() ? r.reminder.timeOfDay : now.time()));
  // Only the box of the stored rule gets its amount and unit; the other box goes back to 1 and
  // kLeadHours.
  beforeStartAmount_->setValue(rule == kRemindBeforeStart ? std::clamp(r.reminder.amount, 0, kMaxLeadAmount) : 1);
  beforeStartUnit_->setCurrentIndex(rule == kRemindBeforeStart ? std::clamp(r.reminder.unit, 0, 2) : kLeadHours);
  beforeEndAmount_->setValue(rule == kRemindBeforeEnd ? std::clamp(r.reminder.amount, 0, kMaxLeadAmount) : 1);
  beforeEndUnit_->setCurrentIndex(rule == kRemindBeforeEnd ? std::clamp(r.reminder.unit, 0, 2) : kLeadHours);

  // Stored paths are kept even when their files cannot be found now, so a save writes them back.
  // "播放声音" is chosen when the sound can be played, else "运行程序" when the program is there
  // (or was chosen and is missing too); a new form offers the first sound of res/sound/.
  const bool soundThere = !tasks::ResolveReminderSound(paths_, r.soundFile).isEmpty();
  const bool programThere = !r.programFile.isEmpty() && QFileInfo(r.programFile).isFile();
  if (!r.soundFile.isEmpty())
    selectSound(r.soundFile);
  else
    sounds_->setCurrentIndex(r.id == 0 && sounds_->count() > 0 ? 0 : -1);
  setProgramPath(r.programFile);
  // For example, a program and no sound gives run. Both set, sound unplayable and program present
  // gives run. Both set with a playable sound gives play, and no program gives play.
  const bool run = !r.programFile.isEmpty() && (r.soundFile.isEmpty() || (!soundThere && programThere));
  (run ? runProgram_ : playSound_)->setChecked(true);

  repeats_->setChecked(r.repeats);
  // setRule() reconciles the stored rule, so record() can hand back a rule that differs from the
  // loaded one.
  repetition_->setRule(r.repeat);

  goal_->setText(r.goal);
  for (int i = 0; i < 4; ++i) analysis_[size_t(i)]->setPlainText(r.analysis[size_t(i)]);
  will_->setValue(std::clamp(r.will, 0, 100));
  (r.goalReached ? reached_ : notReached_)->setChecked(true);
  summary_->setPlainText(r.summary);
  updateSummaryHeading();

  attachments_ = r.attachments;
  showAttachments();
  assignees_ = r.assignees;
  showAssignees();
  updateEnabled();
}

TaskRecord TaskEditor::record() const {
  // Starts from base_, so fields the form does not show, such as id and parentId, pass through
  // unchanged.
  TaskRecord r = base_;
  r.subject = subject_->text();
  r.goal = goal_->text();
  if (style_->currentIndex() >= 0)
    r.style = style_->currentData().toInt();
  else
    r.style.reset();
  r.start = startOn_->isChecked() ? QDateTime(startDate_->date(), minutes(startTime_->time())) : QDateTime();
  r.end = endOn_->isChecked() ? QDateTime(endDate_->date(), minutes(endTime_->time())) : QDateTime();
  // Entry 0 maps back to -1, and entries 1–4 map to 0–3.
  r.priority = priority_->currentIndex() <= 0 ? -1 : priority_->currentIndex() - 1;
  r.progress = progress_->value();
  r.remarks = remarks_->toPlainText();
  r.remind = remind_->isChecked();
  // Amount and unit are taken only for the two lead rules; for the time-of-day rule they keep
  // base_'s values.
  r.reminder.rule = rules_->checkedId() < 0 ? int(kRemindAtTimeOnStartDay) : rules_->checkedId();
  if (r.reminder.rule == kRemindBeforeStart) {
    r.reminder.amount = beforeStartAmount_->value();
    r.reminder.unit = beforeStartUnit_->currentIndex();
  } else if (r.reminder.rule == kRemindBeforeEnd) {
    r.reminder.amount = beforeEndAmount_->value();
    r.reminder.unit = beforeEndUnit_->currentIndex();
  }
  // The time of day is saved whatever the rule.
  r.reminder.timeOfDay = minutes(remindTime_->time());
  r.runProgram = runProgram_->isChecked();
  r.soundFile = sounds_->currentIndex() >= 0 ? sounds_->currentData().toString() : QString();
  r.programFile = programPath_;
  // A hidden 重复周期 tab, as for an occurrence turned into its own task, forces repeats off.
  r.repeats = repeats_->isChecked() && pages_->isTabVisible(kPageRepeat);
  r.repeat = repetition_->rule();
  r.will = will_->value();
  for (int i = 0; i < 4; ++i) r.analysis[size_t(i)] = analysis_[size_t(i)]->toPlainText();
  r.summary = summary_->toPlainText();
  r.goalReached = reached_->isChecked();
  r.labelText = labels_->text();
  r.attachments = attachments_;
  r.assignees = assignees_;
  return r;
}

// ---------------------------------------------------------------------------------------------
// 保存

bool TaskEditor::save() {
  const TaskRecord r = record();
  // CheckBeforeSave judges the record alone. Each failing case keeps the editor open, except "No"
  // to the blank-subject question, which closes it unsaved; "Cancel" only dismisses the question.
  switch (CheckBeforeSave(r)) {
    case SaveCheck::NeedsStartAndEnd:
      MessageGateway::show({this, S(kNeedStartAndEndMessage), MessageCaption(), MsgIcon::Warning, QMessageBox::Ok});
      return false;
    case SaveCheck::BlankSubject: {
      const auto answer = MessageGateway::show({this, S(kBlankSubjectQuestion), MessageCaption(), MsgIcon::Question,
                                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel});
      if (answer == QMessageBox::Yes) {
        pages_->setCurrentIndex(kPageTask);
        subject_->setFocus();
      } else if (answer == QMessageBox::No) {
        reject();
      }
      return false;
    }
    case SaveCheck::SubjectControls:
      MessageGateway::show({this, S(kSubjectControlMessage), MessageCaption(), MsgIcon::Warning, QMessageBox::Ok});
      pages_->setCurrentIndex(kPageTask);
      subject_->setFocus();
      return false;
    case SaveCheck::EndBeforeStart:
      MessageGateway::show({this, S(kEndBeforeStartMessage), MessageCaption(), MsgIcon::Warning, QMessageBox::Ok});
      return false;
    case SaveCheck::Ok:
      break;
  }
  // The save would refuse it too; here the user sees why and can shorten the name in place.
  if (Status fits = CheckLabelLengths(LabelSet::Tasks, r.labelText); !fits) {
    MessageGateway::warn(this, fits.error());
    pages_->setCurrentIndex(kPageTask);
    labels_->setFocus();
    return false;
  }

  SaveTaskRequest request;
  request.record = r;
  request.occurrenceId = occurrenceId_;
  request.memoKey = memoKey_;
  auto saved = service_.saveTask(request, AskCreateLabelIn(this), WarnLabelsIn(this));
  // On failure nothing in the form changes, so the user can try again.
  if (!saved) {
    qCWarning(lcEditor) << "task not saved:" << saved.error();
    MessageGateway::warn(this, QStringLiteral("保存失败！"));
    return false;
  }
  outcome_ = *saved;
  savedId_ = saved->id;
  // Kept trimmed, unlike the subject that was saved.
  savedSubject_ = r.subject.trimmed();
  // Both signals are emitted before accept().
  if (saved->labels.refreshLabelList) emit taskLabelsChanged();
  emit taskSaved(savedId_);
  accept();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Commands of the 任务 page

void TaskEditor::pickLabels() {
  bool deleted = false;
  // A nullopt from the hook leaves the text unchanged, while a deletion is still reported.
  const std::optional<QString> text = hooks_.pickLabels(this, labels_->text(), &deleted);
  if (text) labels_->setText(*text);
  if (deleted) emit taskLabelsChanged();
}

void TaskEditor::editStyles() {
  hooks_.editStyles(this);
  // Styles may have been added or deleted even when the window was left another way.
  reloadStyles();
}

void TaskEditor::trySound() {
  // Only an existing .wav file that the player starts counts; anything else shows the cannot-play
  // message at once, and later failures arrive through the signal connected in the constructor.
  const QString path =
      tasks::ResolveReminderSound(paths_, sounds_->currentIndex() >= 0 ? sounds_->currentData().toString() : QString());
  const QFileInfo file(path);
  if (path.isEmpty() || !file.isFile() || file.suffix().toLower() != u"wav" || !sound_.play(path))
    MessageGateway::plain(this, S(kCannotTrySound));
}

void TaskEditor::browseProgram() {
  const QString path = hooks_.openFile(this, QStringLiteral("运行程序"), S(kProgramFilter));
  // A cancel (empty path) or a path that is not a file leaves the program unchanged.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return;
  setProgramPath(path);
  // Picking a program also selects 运行程序.
  runProgram_->setChecked(true);
}

// ---------------------------------------------------------------------------------------------
// 附件

int TaskEditor::selectedAttachment() const {
  QTreeWidgetItem* item = files_->currentItem();
  // A current item that is not selected counts as no selection.
  if (!item || !item->isSelected()) return -1;
  const int row = files_->indexOfTopLevelItem(item);
  // The bounds check covers a tree row with no matching attachment.
  return row >= 0 && row < attachments_.size() ? row : -1;
}

void TaskEditor::showFilesMenu(const QPoint& position) {
  const bool row = selectedAttachment() >= 0;
  for (QAction* a : filesMenu_->actions())
    if (a->objectName() != u"add") a->setEnabled(row);
  // customContextMenuRequested gives the position in viewport coordinates for an item view, hence
  // the viewport's mapToGlobal.
  filesMenu_->popup(files_->viewport()->mapToGlobal(position));
}

void TaskEditor::addAttachment() {
  const QString path = hooks_.openFile(this, QStringLiteral("添加"), QStringLiteral("所有文件 (*)"));
  if (path.isEmpty()) return;
  const std::optional<bool> embedded = hooks_.chooseAttachmentKind(this, path);
  if (!embedded) return;
  TaskAttachment a;
  // Recorded as an absolute path with the service's current time.
  a.path = QFileInfo(path).absoluteFilePath();
  a.added = service_.now();
  a.embedded = *embedded;
  attachments_ << a;
  showAttachments();
  // Selects the new row, which showAttachments() places last.
  files_->setCurrentItem(files_->topLevelItem(files_->topLevelItemCount() - 1));
}

void TaskEditor::deleteAttachment() {
  const int row = selectedAttachment();
  if (row < 0) return;
  const TaskAttachment a = attachments_.at(row);
  // An attachment already stored (non-zero id) is deleted from the database at once, not at save
  // time, so cancelling the editor does not bring it back. A new one only leaves the list.
  if (a.id != 0) {
    if (Status st = service_.deleteAttachment(a.id); !st) {
      qCWarning(lcEditor) << "attachment not deleted:" << st.error();
      MessageGateway::plain(this, S(kDeleteAttachmentFailed));
      return;
    }
    // For a saved task, its attachment flag is refreshed and listeners are told; a failed refresh
    // is only logged.
    if (base_.id > 0) {
      if (Status st = RefreshAttachmentFlag(service_.database(), base_.id); !st)
        qCWarning(lcEditor) << "attachment flag not refreshed:" << st.error();
      emit attachmentsChanged(base_.id);
    }
  }
  attachments_.removeAt(row);
  showAttachments();
}

void TaskEditor::openAttachment() {
  const int row = selectedAttachment();
  if (row < 0) return;
  const TaskAttachment a = attachments_.at(row);
  QString path = a.path;
  if (a.id != 0) {
    // A stored attachment is first fetched into a file under OpenedFilesFolder(); a new one opens
    // from its own path.
    auto file = service_.attachmentFileToOpen(a.id, docs::OpenedFilesFolder());
    if (!file) {
      // The service's error text is compared with the missing-file message to pick which of the
      // two messages to show.
      MessageGateway::plain(this, file.error() == S(kOpenAttachmentMissing) ? S(kOpenAttachmentMissing)
                                                                             : S(kOpenAttachmentFailed));
      return;
    }
    path = *file;
  } else if (!QFileInfo(path).isFile()) {
    MessageGateway::plain(this, S(kOpenAttachmentMissing));
    return;
  }
  if (!shell_.ShellOpenFile(path)) MessageGateway::plain(this, S(kOpenAttachmentFailed));
}

void TaskEditor::saveAttachmentAs() {
  const int row = selectedAttachment();
  if (row < 0) return;
  const TaskAttachment a = attachments_.at(row);
  const QString target = hooks_.saveFile(this, QStringLiteral("另存为"), a.fileName());
  if (target.isEmpty()) return;
  // A stored attachment is written out by the service; this branch ends here whether or not that
  // works.
  if (a.id != 0) {
    if (auto saved = service_.saveAttachmentAs(a.id, target); !saved)
      MessageGateway::plain(this, S(kOpenAttachmentFailed));
    return;
  }
  // Not stored yet: a copy of the file itself.
  QString path = target;
  const QString suffix = QFileInfo(a.fileName()).suffix();
  // A target typed without a suffix gets the attachment's suffix: saving "report" for "a.doc"
  // writes "report.doc".
  if (QFileInfo(target).suffix().isEmpty() && !suffix.isEmpty()) path += u'.' + suffix;
  // The whole source file is read into memory before it is written.
  QFile source(a.path);
  if (!source.open(QIODevice::ReadOnly)) {
    MessageGateway::plain(this, S(kOpenAttachmentFailed));
    return;
  }
  // Written whole and renamed into place; a device or folder under the name is refused.
  if (Status st = WriteReplacingFile(path, source.readAll()); !st)
    MessageGateway::plain(this, S(kOpenAttachmentFailed) + u'\n' + st.error());
}

// ---------------------------------------------------------------------------------------------
// 指派人

void TaskEditor::chooseAssignees() {
  // The chooser starts from the current assignees, and a cancel or failed read leaves them as they
  // are.
  const auto chosen = hooks_.chooseAssignees(this, assignees_);
  if (!chosen) return;
  assignees_ = *chosen;
  showAssignees();
}

void TaskEditor::addNewContact() {
  if (!hooks_.addNewContact) return;
  const std::optional<Assignee> contact = hooks_.addNewContact(this);
  if (!contact) return;
  // A contact already assigned, matched by contact key, is not added twice.
  const bool known = std::any_of(assignees_.begin(), assignees_.end(),
                                 [&](const Assignee& a) { return a.contactKey == contact->contactKey; });
  if (!known) assignees_ << *contact;
  showAssignees();
}

}  // namespace velora::ui
