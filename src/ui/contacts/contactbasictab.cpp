// ContactEditor: the "基本信息" tab with its commands, the activities and the related contacts.

#include "ui/contacts/contacteditor.h"

#include "contacts/contactchoices.h"
#include "documents/wordconvert.h"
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
#include <QComboBox>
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
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace velora::ui {

using namespace velora::contacts;

namespace {

// The activity list: "活动类型" and "日期" keep their widths, "内容" takes the rest (at least 150).
class ActivityTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;

 protected:
  // The base class runs first so the viewport width is current. Columns 1 and 2 together take 210
  // px, and column 0 gets the rest of the viewport. For example, a 500 px viewport gives column 0
  // 290 px, while a 300 px viewport gives it the 150 px floor, and the tree then scrolls sideways.
  void resizeEvent(QResizeEvent* event) override {
    QTreeWidget::resizeEvent(event);
    setColumnWidth(1, 70);
    setColumnWidth(2, 140);
    setColumnWidth(0, std::max(150, viewport()->width() - 210));
  }
};

// Each call draws onto a fresh 16 × 16 transparent pixmap, so only the strokes of draw are visible
// in the icon.
QIcon drawnIcon(const std::function<void(QPainter&)>& draw) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  return QIcon(pm);
}

// An envelope: a 13 × 9 rectangle, with two lines from its top corners meeting at the centre for
// the flap. The half-pixel offsets centre the thin pen on pixel rows.
QIcon mailIcon() {
  return drawnIcon([](QPainter& p) {
    p.setPen(QPen(QColor(0x30, 0x50, 0x90), 1.2));
    p.setBrush(QColor(0xFF, 0xF8, 0xE0));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
    p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
  });
}

// A globe: a circle, a narrow ellipse for a meridian and a horizontal line for the equator.
QIcon webIcon() {
  return drawnIcon([](QPainter& p) {
    p.setPen(QPen(QColor(0x20, 0x70, 0xB0), 1.2));
    p.setBrush(QColor(0xE0, 0xF0, 0xFF));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
  });
}

}  // namespace

// The object names given to the edits, such as "uname", "uemail", "text1", "uhtml" and "uxy", are
// the keys that fieldText and setFieldText use later in this file. Renaming one breaks those
// lookups.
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
  // Five icon-only items stand for levels 0 to 4. The 72 × 16 icon size lets the wide importance
  // pictures show at full width.
  for (int i = 0; i < 5; ++i) importance_->addItem(ImportanceIcon(i), QString());
  top->addWidget(importance_, 0, 3);
  top->addWidget(captionLabel(QStringLiteral("工作单位"), page), 1, 0);
  top->addWidget(comboBox(page, QStringLiteral("uwkaddress")), 1, 1);
  top->addWidget(captionLabel(QStringLiteral("部门职务"), page), 1, 2);
  top->addWidget(comboBox(page, QStringLiteral("uzw")), 1, 3);
  top->addWidget(captionLabel(QStringLiteral("标签"), page), 2, 0);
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
  // Hidden but still a child of the page, so fieldText and setFieldText can reach it. editReminder
  // reads the reminder text from it and writes the edited text back.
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
  // Index 0 sends to the address in "uemail", and index 1 to the address in "text1" (see
  // sendMail).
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
  // This lays two custom fields per row, each a caption and an edit. Tracing i: 1 goes to row 0,
  // column 0; 2 to row 0, column 2; 3 to row 1, column 0; and 4 to row 1, column 2. The edits sit
  // one column right of their captions and are named "field1" to "field4".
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
  MakeEntryTree(activityList_, QStringLiteral("activities"),
                {QStringLiteral("内容"), QStringLiteral("活动类型"), QStringLiteral("日期")});
  // With the last section not stretching, the widths set in ActivityTree::resizeEvent hold. The
  // widths set here apply until the first resize.
  activityList_->header()->setStretchLastSection(false);
  activityList_->setColumnWidth(0, 150);
  activityList_->setColumnWidth(1, 70);
  activityList_->setColumnWidth(2, 140);
  connect(activityList_, &QWidget::customContextMenuRequested, this, &ContactEditor::showActivityMenu);
  // The double-clicked item's top-level index is passed as the row. activateEntry rejects any
  // index outside record_.activities.
  connect(activityList_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { activateEntry(activityList_->indexOfTopLevelItem(item)); });
  activityMenu_ = new QMenu(this);
  activityMenu_->setObjectName(QStringLiteral("activityMenu"));
  // The object name is how showActivityMenu finds each action again through action(), to enable it
  // for the clicked row.
  auto menuAction = [this](const QString& text, const char* name, auto slot) {
    QAction* a = activityMenu_->addAction(text);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // The current row is read when a command is triggered, not when the menu is built. With no
  // current item it is -1, which entryRow rejects.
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
  relatedList_ = new ColumnList(4, 6, page);  // the related contacts, four to a row
  relatedList_->setObjectName(QStringLiteral("linkuser"));
  relatedList_->setMinimumHeight(60);
  // The item's Qt::UserRole holds the related contact's id as a 64-bit number. Without an
  // openRelated hook, a double-click does nothing.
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
  // The left column of fields and the right column of lists share the width in a 5 : 4 ratio.
  layout->addLayout(left, 5);
  layout->addSpacing(6);
  layout->addLayout(right, 4);
  return page;
}

// ---------------------------------------------------------------------------------------------
// Basic tab commands

void ContactEditor::pickLabels() {
  // A missing hook makes the button do nothing. A nullopt result counts as a cancel and leaves the
  // label text unchanged.
  if (!hooks_.pickLabels) return;
  const std::optional<QString> text = hooks_.pickLabels(this, labels_->text());
  if (text) labels_->setText(*text);
}

ContactReminderDialog* ContactEditor::reminderWindow(bool create) {
  return hooks_.reminderWindow ? hooks_.reminderWindow(create) : nullptr;
}

// The window gets a preset repeat of 10 times at interval 1 first. Then it is loaded with the
// stored rule, whose text comes from the hidden "uxy" field, along with the trimmed contact name.
// On acceptance the record gets the converted rule, "uxy" gets the rule's text and reminderEdited_
// is set. A cancel leaves the record untouched.
void ContactEditor::editReminder() {
  ContactReminderDialog* window = reminderWindow(true);
  if (!window) return;
  schedule::ContactReminderRule preset = window->rule();
  preset.repeat.count = 10;
  preset.repeat.interval = 1;
  window->setRule(preset);
  schedule::StoredReminderRule stored = record_.storedReminder;
  stored.text = fieldText(QStringLiteral("uxy"));
  window->loadRule(stored, fieldText(QStringLiteral("uname")).trimmed());
  if (window->exec() != QDialog::Accepted) return;
  const schedule::ContactReminderRule rule = window->rule();
  record_.storedReminder = schedule::ReadReminderRule(rule);
  setFieldText(QStringLiteral("uxy"), rule.text);
  reminderEdited_ = true;
}

// The picked list replaces record_.related as a whole, and showRelated redraws it. A nullopt
// result counts as a cancel.
void ContactEditor::pickRelated() {
  if (!hooks_.pickRelated) return;
  const auto picked = hooks_.pickRelated(this, record_.related);
  if (!picked) return;
  record_.related = *picked;
  showRelated();
}

void ContactEditor::renameCaption(int field) {
  // Field numbers run from 1 to kCustomFieldCount, and captions_ is indexed from 0. Anything out
  // of range, or a missing hook, does nothing.
  if (field < 1 || field > kCustomFieldCount || !hooks_.renameCaption) return;
  const std::optional<QString> name = hooks_.renameCaption(this, customCaption(field));
  if (!name) return;
  captions_[field - 1]->setText(*name);
  settings_.setCustomFieldCaption(field, *name);
  // If the save fails, the failure is only logged. The new caption stays on screen and in
  // settings_.
  if (Status st = settings_.save(); !st) qCWarning(lcContactEditor) << "config.ini not written:" << st.error();
}

// A blank or all-space address opens nothing. Otherwise a "mailto:" link with the trimmed address
// is handed to the shell.
void ContactEditor::sendMail(int which) {
  const QString address = fieldText(which == 0 ? QStringLiteral("uemail") : QStringLiteral("text1")).trimmed();
  if (address.isEmpty()) return;
  shell_.ShellOpen(QStringLiteral("mailto:") + address);
}

void ContactEditor::openWebAddress() {
  const QString url = fieldText(QStringLiteral("uhtml")).trimmed();
  if (url.isEmpty()) return;
  shell_.OpenInBrowser(url);
}

// ---------------------------------------------------------------------------------------------
// Activities

int ContactEditor::entryRow(int row) const { return row >= 0 && row < record_.activities.size() ? row : -1; }

// A click on empty space yields no item, so the index and row are -1, and every row-dependent
// command is disabled. Tasks cannot be opened, only attachments can be saved elsewhere, and "新任务"
// needs the editTask hook.
void ContactEditor::showActivityMenu(const QPoint& at) {
  const int row = entryRow(activityList_->indexOfTopLevelItem(activityList_->itemAt(at)));
  if (row >= 0) activityList_->setCurrentItem(activityList_->topLevelItem(row));
  const ActivityKind kind = row >= 0 ? record_.activities.at(row).kind : ActivityKind::Activity;
  action(QStringLiteral("newTask"))->setEnabled(bool(hooks_.editTask));
  action(QStringLiteral("openEntry"))->setEnabled(row >= 0 && kind != ActivityKind::Task);
  action(QStringLiteral("saveEntryAs"))->setEnabled(row >= 0 && kind == ActivityKind::Attachment);
  action(QStringLiteral("deleteEntry"))->setEnabled(row >= 0);
  activityMenu_->popup(activityList_->viewport()->mapToGlobal(at));
}

// Id 0 for a new task means none was saved, so no activity is added.
void ContactEditor::newTask() {
  if (!hooks_.editTask) return;
  const std::optional<ContactTaskResult> task = hooks_.editTask(this, 0);
  if (!task || task->taskId == 0) return;
  record_.addActivity(NewTaskEntry(task->title, task->taskId, now()), now());
  showActivities();
}

// input->first is the title and input->second the date and time of the new activity.
void ContactEditor::newActivity() {
  if (!hooks_.editActivity) return;
  const auto input = hooks_.editActivity(this, QString(), QDateTime());
  if (!input) return;
  record_.addActivity(NewActivityEntry(input->first, input->second), now());
  showActivities();
}

// Without an openFile hook no file is chosen, and nothing happens. Without a chooseAttachmentKind
// hook the flag defaults to true, and a nullopt from the hook cancels.
void ContactEditor::newAttachment() {
  const QString path = hooks_.openFile ? hooks_.openFile(this, QStringLiteral("新附件"), QStringLiteral("所有文件 (*)"))
                                       : QString();
  if (path.isEmpty()) return;
  const std::optional<bool> stored = hooks_.chooseAttachmentKind ? hooks_.chooseAttachmentKind(this, path)
                                                                 : std::optional<bool>(true);
  if (!stored) return;
  record_.addActivity(NewAttachmentEntry(path, *stored, now()), now());
  showActivities();
}

// An activity opens in its editor, but whatever it returns is discarded, so nothing changes here.
// An attachment is opened through the path the service supplies in OpenedFilesFolder; a missing
// path or a failed shell open shows a warning.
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

// Unlike openEntry, this edits tasks and activities in place. changed is set only for rows with a
// non-zero id, which marks edits to rows already stored. Afterwards only this row is redrawn. An
// edited task also takes the current time as its date.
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
    case ActivityKind::Attachment:
      openEntry(row);
      return;
  }
  showActivityRow(row);
}

// Only attachment rows qualify, and only when a saveFile hook exists.
void ContactEditor::saveEntryAs(int row) {
  row = entryRow(row);
  if (row < 0 || record_.activities.at(row).kind != ActivityKind::Attachment || !hooks_.saveFile) return;
  const ContactActivity& a = record_.activities.at(row);
  QString target = hooks_.saveFile(this, QStringLiteral("另存为"), a.caption());
  if (target.isEmpty()) return;
  const QString suffix = QFileInfo(a.caption()).suffix();
  // If the chosen name has no suffix, the caption's suffix is added. For example, caption
  // "report.doc" and target "copy" give "copy.doc". The overwrite question below therefore asks
  // about the final name.
  if (QFileInfo(target).suffix().isEmpty() && !suffix.isEmpty()) target += u'.' + suffix;
  if (QFileInfo::exists(target) &&
      MessageGateway::show({this, S(kOverwriteQuestion), MessageCaption(), MsgIcon::Question,
                            QMessageBox::Yes | QMessageBox::No}) != QMessageBox::Yes)
    return;
  if (auto written = service_.saveAttachmentAs(a, target); !written)
    MessageGateway::warn(this, S(kSaveAsFailedMessage));
}

// A row with a non-zero id is deleted through the service first. If that fails, the row stays in
// both the record and the tree. A row with id 0 is removed only locally. The record's row index
// must match the tree's top-level index for both removals to hit the same entry.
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

}  // namespace velora::ui
