/*
 * Builds the 系统 options window with four tabs and moves values between its controls and two
 * stores: the Settings file and the in-memory SessionSettings. load() reloads Settings and fills
 * every control; it runs at construction and on each show from the program, so edits abandoned
 * with 取消 do not survive. apply() reloads, writes every control back and saves; only after a good
 * save does it update SessionSettings, emit lunarDisplayChanged, scheduleFiltersChanged when the
 * filters changed, and applied, and register hot keys. Some actions take effect at once instead:
 * the autostart box, the 显示农历 box, list deletion on the 人脉 page and the sound chooser.
 */
#include "ui/shell/optionsdialog.h"

#include "ui/widgets/messagegateway.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velora::ui {

namespace {

// Shared by apply() and deleteListItems() when Settings::save reports failure.
const QString kSaveError = QStringLiteral("保存错误！");

// Parallel tables for F6 to F9: entry i of each, and of the captions in buildHotKeysPage,
// describes the same key, and the loops over 0 to 3 in load, apply and applyHotKeys rely on that.
constexpr HotKeyId kFunctionKeyIds[4] = {kHotKeyF6, kHotKeyF7, kHotKeyF8, kHotKeyF9};
constexpr BoolSetting kFunctionKeySettings[4] = {cfg::HotKeyF6, cfg::HotKeyF7, cfg::HotKeyF8, cfg::HotKeyF9};

// The options window shows two settings with defaults of its own.
constexpr BoolSetting kAutoLoginHere{cfg::LoginAuto.section, cfg::LoginAuto.key, true};
// Same section and key as cfg::ArticleTemplateWizard with false as its third field; load reads
// through it while apply writes through cfg::ArticleTemplateWizard, so both touch one entry.
// kAutoLoginHere pairs with cfg::LoginAuto the same way.
constexpr BoolSetting kTemplateWizardHere{cfg::ArticleTemplateWizard.section, cfg::ArticleTemplateWizard.key, false};

// Records the next key pressed in it as a privacy-key text; the key itself goes no further.
class KeyBox : public QLineEdit {
 public:
  // Read-only so typed characters never edit the text; only keyPressEvent replaces it.
  explicit KeyBox(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }

 protected:
  bool event(QEvent* e) override {
    // Alt+letter and Ctrl+letter would otherwise be taken by mnemonics and shortcuts first.
    if (e->type() == QEvent::ShortcutOverride) {
      // Accepting the override asks Qt to deliver the key to this box as a normal key press
      // instead of running a shortcut.
      e->accept();
      return true;
    }
    return QLineEdit::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    const Qt::KeyboardModifiers mods = e->modifiers();
    // Every press replaces the whole text, so the box shows only the last combination; only Ctrl
    // and Alt are passed on, Shift is not.
    setText(KeyBoxText(mods.testFlag(Qt::ControlModifier), mods.testFlag(Qt::AltModifier), e->key()));
    // Accepted so the press does not propagate to the dialog; Esc or Enter pressed here is
    // recorded instead of closing the window.
    e->accept();
  }
};

QCheckBox* check(const QString& caption, const char* name, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  return box;
}

// A combo box keeping an integer setting, also one outside its items.
void selectFlag(QComboBox* combo, int value) {
  // Example: the items carry data 0 and 1; a stored value of 5 adds an item "5" with data 5 at
  // index 2 and selects it, so apply() writes 5 back unchanged. A later load finds that item and
  // adds no second one.
  int index = combo->findData(value);
  if (index < 0) {
    combo->addItem(QString::number(value), value);
    index = combo->count() - 1;
  }
  combo->setCurrentIndex(index);
}

}  // namespace

OptionsDialog::OptionsDialog(Settings& settings, SessionSettings& session, Autostart& autostart,
                             HotKeyRegistrar& hotKeys, QWidget* parent)
    : QDialog(parent), settings_(settings), session_(session), autostart_(autostart), hotKeys_(hotKeys) {
  setWindowTitle(QStringLiteral("系统"));
  setObjectName(QStringLiteral("OptionsDialog"));
  setModal(true);
  // Kept above other windows while open, with no context-help button in the title bar.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  // The default chooser opens in the folder of the path now in the box, or in the file dialog's
  // own default folder when the box is blank, and shows only .wav files.
  chooseSound_ = [this](QWidget* owner) {
    const QString current = soundPath_->text().trimmed();
    return QFileDialog::getOpenFileName(owner, QString(), current.isEmpty() ? QString() : QFileInfo(current).path(),
                                        QStringLiteral("声音 (*.wav)"));
  };

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("tabs"));
  tabs_->addTab(buildSystemPage(), QStringLiteral("系统"));
  tabs_->addTab(buildCalendarPage(), QStringLiteral("日历"));
  tabs_->addTab(buildContactsPage(), QStringLiteral("人脉"));
  tabs_->addTab(buildHotKeysPage(), QStringLiteral("快捷键"));

  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  auto* applyButton = new QPushButton(QStringLiteral("应用"), this);
  applyButton->setObjectName(QStringLiteral("applyButton"));
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(ok, &QPushButton::clicked, this, [this] {
    // accept() only after a good save, so a failed save leaves the window open with the edits.
    if (apply()) accept();
  });
  // 应用 ignores the result; the warning inside apply() is the only report.
  connect(applyButton, &QPushButton::clicked, this, [this] { (void)apply(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(applyButton);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addLayout(buttons);
  // Room for a whole sound path in the 人脉 page.
  setMinimumWidth(500);

  // Runs after all four pages exist, since load() touches controls on each of them.
  load();
}

// Extra tabs go after the four built here; the returned value is the new tab's index.
int OptionsDialog::addPage(QWidget* page, const QString& caption) { return tabs_->addTab(page, caption); }

QWidget* OptionsDialog::buildSystemPage() {
  auto* page = new QWidget;
  autoStart_ = check(QStringLiteral("随操作系统自动启动"), "autoStart", page);
  // clicked fires only for the user's own clicks, not for setChecked in load(), so loading never
  // touches the system entry.
  connect(autoStart_, &QCheckBox::clicked, this, &OptionsDialog::autostartClicked);
  showMain_ = check(QStringLiteral("启动显示主程序"), "showMainfrm", page);
  showDeskCalendar_ = check(QStringLiteral("启动显示台历"), "showTopfrm", page);
  autoBackup_ = check(QStringLiteral("数据库自动备份"), "DBAutBak", page);
  autoLogin_ = check(QStringLiteral("自动登录"), "AUTO", page);

  startView_ = new QComboBox(page);
  startView_->setObjectName(QStringLiteral("WinViewIndex"));
  // Item order is the stored start-view number, index 0 to 6, as load() and apply() use it.
  startView_->addItems({QStringLiteral("成功今日"), QStringLiteral("日程表"), QStringLiteral("任务"),
                        QStringLiteral("人脉"), QStringLiteral("日记资料"), QStringLiteral("成功资讯"),
                        QStringLiteral("便笺")});
  auto* viewLabel = new QLabel(QStringLiteral("登录后主窗口显示的视图："), page);
  viewLabel->setBuddy(startView_);

  onlineNews_ = check(QStringLiteral("调用网上资讯"), "InLine", page);
  exitOnClose_ = check(QStringLiteral("关闭主窗口直接退出软件"), "ExitSoft", page);
  templateWizard_ = check(QStringLiteral("启动文章模板向导"), "CREATE", page);

  // Not offered in this release; their values still go back to config.ini unchanged.
  auto* hidden = new QWidget(page);
  hidden->setObjectName(QStringLiteral("hiddenSystemControls"));
  auto* alphaLabel = new QLabel(QStringLiteral("台历不透明度值："), hidden);
  alpha_ = new QSlider(Qt::Horizontal, hidden);
  alpha_->setObjectName(QStringLiteral("AlphaValue"));
  alpha_->setRange(0, 100);
  alphaPercent_ = new QLabel(QStringLiteral("100%"), hidden);
  // Keeps the percentage label in step with the slider while it moves.
  connect(alpha_, &QSlider::valueChanged, this,
          [this](int v) { alphaPercent_->setText(QString::number(v) + QLatin1Char('%')); });
  autoCompact_ = check(QStringLiteral("数据库自动压缩"), "DBAutZip", hidden);
  backupWhen_ = new QComboBox(hidden);
  backupWhen_->setObjectName(QStringLiteral("DBBakFlag"));
  compactWhen_ = new QComboBox(hidden);
  compactWhen_->setObjectName(QStringLiteral("DBZipFlag"));
  for (QComboBox* c : {backupWhen_, compactWhen_}) {
    // Data 0 and 1 are what apply() stores; selectFlag adds any other stored number.
    c->addItem(QStringLiteral("启动时"), 0);
    c->addItem(QStringLiteral("退出时"), 1);
  }
  autoSave_ = check(QStringLiteral("自动保存"), "DBAutSave", hidden);
  deskCalendarTop_ = check(QStringLiteral("台历顶端显示"), "deskCalendarTop", hidden);
  auto* hiddenLayout = new QGridLayout(hidden);
  hiddenLayout->addWidget(alphaLabel, 0, 0);
  hiddenLayout->addWidget(alpha_, 0, 1);
  hiddenLayout->addWidget(alphaPercent_, 0, 2);
  hiddenLayout->addWidget(autoCompact_, 1, 0);
  hiddenLayout->addWidget(backupWhen_, 1, 1);
  hiddenLayout->addWidget(compactWhen_, 1, 2);
  hiddenLayout->addWidget(autoSave_, 2, 0);
  hiddenLayout->addWidget(deskCalendarTop_, 2, 1);
  hidden->hide();

  auto* viewRow = new QHBoxLayout;
  viewRow->addWidget(viewLabel);
  viewRow->addWidget(startView_);
  viewRow->addStretch(1);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(autoStart_);
  layout->addWidget(showMain_);
  layout->addWidget(showDeskCalendar_);
  layout->addWidget(autoBackup_);
  layout->addWidget(autoLogin_);
  layout->addLayout(viewRow);
  layout->addWidget(onlineNews_);
  layout->addWidget(exitOnClose_);
  layout->addWidget(templateWizard_);
  layout->addWidget(hidden);
  layout->addStretch(1);
  return page;
}

QWidget* OptionsDialog::buildCalendarPage() {
  auto* page = new QWidget;
  showLunar_ = check(QStringLiteral("显示农历"), "ShowCh", page);
  // The click emits lunarDisplayChanged at once with the new state, before any apply; apply()
  // emits it again.
  connect(showLunar_, &QCheckBox::clicked, this, &OptionsDialog::lunarDisplayChanged);
  showContactReminders_ = check(QStringLiteral("在日历中显示人脉提醒"), "show2", page);
  showFestivals_ = check(QStringLiteral("在日历中显示节日提醒"), "show1", page);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(showLunar_);
  layout->addWidget(showContactReminders_);
  layout->addWidget(showFestivals_);
  layout->addStretch(1);
  return page;
}

QWidget* OptionsDialog::buildContactsPage() {
  auto* page = new QWidget;

  listChooser_ = new QComboBox(page);
  listChooser_->setObjectName(QStringLiteral("listChooser"));
  listChooser_->addItem(QStringLiteral("请选择项目"));
  // Index 0 is a placeholder; index i from 1 maps to kUserFrameLists[i - 1] and to
  // settings_.userFrameListText(i).
  for (const UserFrameList& list : kUserFrameLists) listChooser_->addItem(QString::fromUtf16(list.caption));
  connect(listChooser_, &QComboBox::currentIndexChanged, this, &OptionsDialog::listChosen);

  listItems_ = new QListWidget(page);
  listItems_->setObjectName(QStringLiteral("listItems"));
  deleteItems_ = new QPushButton(QStringLiteral("删除"), page);
  deleteItems_->setObjectName(QStringLiteral("deleteButton"));
  connect(deleteItems_, &QPushButton::clicked, this, &OptionsDialog::deleteListItems);

  soundPath_ = new QLineEdit(page);
  soundPath_->setObjectName(QStringLiteral("vidfilename"));
  auto* chooseButton = new QPushButton(QStringLiteral("选择"), page);
  chooseButton->setObjectName(QStringLiteral("chooseSoundButton"));
  connect(chooseButton, &QPushButton::clicked, this, &OptionsDialog::chooseSound);

  frequentViews_ = new QSpinBox(page);
  frequentViews_->setObjectName(QStringLiteral("showcount"));
  recentMonths_ = new QSpinBox(page);
  recentMonths_->setObjectName(QStringLiteral("monthcount"));
  // Both are limited to 1 to 100; a stored value outside is clamped when load() sets it.
  for (QSpinBox* s : {frequentViews_, recentMonths_}) s->setRange(1, 100);

  auto* chooserRow = new QHBoxLayout;
  chooserRow->addWidget(new QLabel(QStringLiteral("维护选择列表"), page));
  chooserRow->addWidget(listChooser_, 1);
  auto* listRow = new QHBoxLayout;
  listRow->addWidget(listItems_, 1);
  auto* listButtons = new QVBoxLayout;
  listButtons->addWidget(deleteItems_);
  listButtons->addStretch(1);
  listRow->addLayout(listButtons);

  auto* soundRow = new QHBoxLayout;
  soundRow->addWidget(new QLabel(QStringLiteral("人脉提醒声音:"), page));
  soundRow->addWidget(soundPath_, 1);
  soundRow->addWidget(chooseButton);

  auto* frequentRow = new QHBoxLayout;
  frequentRow->addWidget(new QLabel(QStringLiteral("常用人脉参数:  查看"), page));
  frequentRow->addWidget(frequentViews_);
  frequentRow->addWidget(new QLabel(QStringLiteral("次以上"), page));
  frequentRow->addStretch(1);

  auto* recentRow = new QHBoxLayout;
  recentRow->addWidget(new QLabel(QStringLiteral("最近联系参数:"), page));
  recentRow->addWidget(new QLabel(QStringLiteral("依据"), page));
  recentRow->addWidget(recentMonths_);
  recentRow->addWidget(new QLabel(QStringLiteral("个月内的活动记录显示"), page));
  recentRow->addStretch(1);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(chooserRow);
  layout->addLayout(listRow, 1);
  layout->addLayout(soundRow);
  layout->addLayout(frequentRow);
  layout->addLayout(recentRow);
  return page;
}

QWidget* OptionsDialog::buildHotKeysPage() {
  auto* page = new QWidget;
  static const char16_t* const captions[4] = {u"F6 显示台历", u"F7 新建任务", u"F8 新建文章", u"F9 新建便签"};
  auto* grid = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    const QString name = FunctionKeyName(kFunctionKeyIds[i]);
    auto* on = new QRadioButton(QStringLiteral("开"), page);
    on->setObjectName(name + QStringLiteral("On"));
    auto* off = new QRadioButton(QStringLiteral("关"), page);
    off->setObjectName(name + QStringLiteral("Off"));
    functionKeys_[i] = new QButtonGroup(page);
    // Ids 1 for 开 and 0 for 关: load() checks button(1) or button(0) from the setting, and apply()
    // stores checkedId() == 1.
    functionKeys_[i]->addButton(on, 1);
    functionKeys_[i]->addButton(off, 0);
    grid->addWidget(new QLabel(QString::fromUtf16(captions[i]), page), i, 0);
    grid->addWidget(on, i, 1);
    grid->addWidget(off, i, 2);
  }
  // The empty fourth column takes the spare width so the buttons stay beside their captions.
  grid->setColumnStretch(3, 1);

  privacyKeyEnabled_ = check(QStringLiteral("启用窗口加密保护快捷键"), "sysmin", page);
  privacyKey_ = new KeyBox(page);
  privacyKey_->setObjectName(QStringLiteral("key"));
  auto* keyRow = new QHBoxLayout;
  keyRow->addWidget(privacyKeyEnabled_);
  keyRow->addWidget(privacyKey_, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(grid);
  layout->addSpacing(12);
  layout->addLayout(keyRow);
  layout->addStretch(1);
  return page;
}

void OptionsDialog::showEvent(QShowEvent* event) {
  // Only shows from the program reload and re-centre; a restore from minimised keeps what the user
  // typed.
  if (!event->spontaneous()) {
    load();
    centre();
  }
  QDialog::showEvent(event);
}

void OptionsDialog::centre() {
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // Sized first so the frame being centred has its final size.
  adjustSize();
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void OptionsDialog::load() {
  settings_.reload();
  const Settings& s = settings_;

  autoStart_->setChecked(s.get(cfg::StartWithSystem));
  showMain_->setChecked(s.get(cfg::ShowMainWindow));
  showDeskCalendar_->setChecked(s.get(cfg::ShowDeskCalendar));
  autoBackup_->setChecked(s.get(cfg::AutoBackup));
  autoLogin_->setChecked(s.get(kAutoLoginHere));
  // Clamped to the items: a stored 9 selects index 6, a stored -1 index 0.
  startView_->setCurrentIndex(qBound(0, s.get(cfg::StartView), startView_->count() - 1));
  onlineNews_->setChecked(s.get(cfg::UseOnlineNews));
  exitOnClose_->setChecked(s.get(cfg::ExitOnClose));
  templateWizard_->setChecked(s.get(kTemplateWizardHere));

  alpha_->setValue(s.get(cfg::DeskCalendarAlpha));
  // Set directly because setValue with an unchanged value emits no valueChanged, and the label
  // would keep an old percentage.
  alphaPercent_->setText(QString::number(alpha_->value()) + QLatin1Char('%'));
  autoCompact_->setChecked(s.get(cfg::AutoCompact));
  selectFlag(backupWhen_, s.get(cfg::BackupFlag));
  selectFlag(compactWhen_, s.get(cfg::CompactFlag));
  autoSave_->setChecked(s.get(cfg::AutoSave));

  showLunar_->setChecked(s.get(cfg::ShowLunar));
  // These two and the 人脉 values come from SessionSettings, not from the file just reloaded.
  showFestivals_->setChecked(session_.showFestivals);
  showContactReminders_->setChecked(session_.showContactReminders);

  listChooser_->setCurrentIndex(0);
  // Called by hand because setCurrentIndex(0) emits nothing when index 0 is already current; the
  // list is emptied either way.
  listChosen(0);
  soundPath_->setText(session_.contactReminderSound);
  frequentViews_->setValue(session_.frequentContactViews);
  recentMonths_->setValue(session_.recentContactMonths);

  for (int i = 0; i < 4; ++i) functionKeys_[i]->button(s.get(kFunctionKeySettings[i]) ? 1 : 0)->setChecked(true);
  privacyKeyEnabled_->setChecked(s.get(cfg::PrivacyHotKeyEnabled));
  // The stored text is shown as it is, without passing through KeyBoxText.
  privacyKey_->setText(s.get(cfg::PrivacyHotKey));
}

void OptionsDialog::autostartClicked(bool checked) {
  const bool done = checked ? autostart_.enable() : autostart_.disable();
  if (done) return;
  // Keep the box telling the truth about the entry.
  autoStart_->setChecked(autostart_.isEnabled());
  MessageGateway::warn(this, checked ? QStringLiteral("无法设置随操作系统自动启动！")
                                     : QStringLiteral("无法取消随操作系统自动启动！"));
}

void OptionsDialog::listChosen(int index) {
  listItems_->clear();
  // The placeholder item shows an empty list.
  if (index < 1) return;
  settings_.reload();
  // Reloaded so the list reflects the file now; blank or all-space entries between separators are
  // skipped.
  const QStringList items = settings_.userFrameListText(index).split(kUserFrameSeparator);
  for (const QString& text : items) {
    if (text.trimmed().isEmpty()) continue;
    auto* item = new QListWidgetItem(text, listItems_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
}

void OptionsDialog::deleteListItems() {
  const int index = listChooser_->currentIndex();
  // Nothing is asked when the placeholder is chosen or the list is empty.
  if (index < 1 || listItems_->count() == 0) return;
  const QString caption = QString::fromUtf16(kUserFrameLists[index - 1].caption);
  if (!MessageGateway::askYesNo(this, QStringLiteral("您确定删除 ") + caption + QStringLiteral("中选择的内容吗？"))) return;

  // Walks from the end so taking a row does not shift rows still to visit. Example: rows 0 to 3
  // with 1 and 2 checked; row 2 goes, then row 1, leaving the old rows 0 and 3.
  for (int row = listItems_->count() - 1; row >= 0; --row) {
    if (listItems_->item(row)->checkState() == Qt::Checked) delete listItems_->takeItem(row);
  }
  QStringList remaining;
  // Only surviving rows are joined and written, so blank entries skipped when loading do not come
  // back.
  for (int row = 0; row < listItems_->count(); ++row) remaining << listItems_->item(row)->text();

  // Reloaded just before the change so the save keeps the rest of the file as it now stands.
  settings_.reload();
  settings_.setUserFrameListText(index, remaining.join(kUserFrameSeparator));
  // The items are already gone from the list even when the save fails.
  if (!settings_.save().isOk()) MessageGateway::warn(this, kSaveError);
}

void OptionsDialog::chooseSound() {
  const QString path = chooseSound_ ? chooseSound_(this) : QString();
  if (path.isEmpty()) return;
  soundPath_->setText(path);
  // The session takes the path at once only when it names an existing file; the box shows it
  // either way.
  if (QFileInfo(path).isFile()) session_.contactReminderSound = path;
}

bool OptionsDialog::apply() {
  settings_.reload();
  Settings& s = settings_;
  // Read before anything is set: written back as it was.
  const int dayCount = s.get(cfg::DayCount);

  s.set(cfg::DeskCalendarAlpha, alpha_->value());
  s.set(cfg::StartView, startView_->currentIndex());
  s.set(cfg::ShowMainWindow, showMain_->isChecked());
  s.set(cfg::ShowDeskCalendar, showDeskCalendar_->isChecked());
  s.set(cfg::AutoBackup, autoBackup_->isChecked());
  s.set(cfg::BackupFlag, backupWhen_->currentData().toInt());
  s.set(cfg::AutoCompact, autoCompact_->isChecked());
  s.set(cfg::UseOnlineNews, onlineNews_->isChecked());
  s.set(cfg::ExitOnClose, exitOnClose_->isChecked());
  s.set(cfg::ShowLunar, showLunar_->isChecked());
  s.set(cfg::CompactFlag, compactWhen_->currentData().toInt());
  s.set(cfg::AutoSave, autoSave_->isChecked());
  s.set(cfg::LoginAuto, autoLogin_->isChecked());
  for (int i = 0; i < 4; ++i) s.set(kFunctionKeySettings[i], functionKeys_[i]->checkedId() == 1);
  s.set(cfg::PrivacyHotKeyEnabled, privacyKeyEnabled_->isChecked());
  // The trimmed text is stored; applyHotKeys parses the box text on its own.
  s.set(cfg::PrivacyHotKey, privacyKey_->text().trimmed());
  s.set(cfg::ArticleTemplateWizard, templateWizard_->isChecked());
  s.set(cfg::StartWithSystem, autoStart_->isChecked());
  s.set(cfg::ContactReminderSoundKey, soundPath_->text().trimmed());
  s.set(cfg::FrequentContactViews, frequentViews_->value());
  s.set(cfg::RecentContactMonths, recentMonths_->value());
  s.set(cfg::ShowFestivals, showFestivals_->isChecked());
  s.set(cfg::ShowContactReminders, showContactReminders_->isChecked());
  s.set(cfg::DayCount, dayCount);
  // On failure nothing below runs: SessionSettings, the signals and the hot keys stay as they
  // were.
  if (!s.save().isOk()) {
    MessageGateway::warn(this, kSaveError);
    return false;
  }

  emit lunarDisplayChanged(showLunar_->isChecked());
  session_.useOnlineNews = onlineNews_->isChecked();
  session_.exitOnClose = exitOnClose_->isChecked();
  session_.frequentContactViews = frequentViews_->value();
  session_.recentContactMonths = recentMonths_->value();
  session_.articleTemplateWizard = templateWizard_->isChecked();
  const bool festivals = showFestivals_->isChecked();
  const bool contactReminders = showContactReminders_->isChecked();
  // scheduleFiltersChanged fires only when either filter differs from the session's value.
  if (festivals != session_.showFestivals || contactReminders != session_.showContactReminders) {
    session_.showFestivals = festivals;
    session_.showContactReminders = contactReminders;
    emit scheduleFiltersChanged(festivals, contactReminders);
  }
  const QString sound = soundPath_->text().trimmed();
  // A blank or non-file path still goes into config.ini but leaves the session's sound as it was.
  if (!sound.isEmpty() && QFileInfo(sound).isFile()) session_.contactReminderSound = sound;

  // Hot keys follow the save, and applied is emitted last, after every other change.
  applyHotKeys();
  emit applied();
  return true;
}

void OptionsDialog::applyHotKeys() {
  for (int i = 0; i < 4; ++i) {
    const HotKeyId id = kFunctionKeyIds[i];
    if (functionKeys_[i]->checkedId() == 1) {
      // A failed registration warns with the key's name and moves on to the next key.
      if (!hotKeys_.registerFunctionKey(id))
        MessageGateway::warn(this, QStringLiteral("注册 ") + FunctionKeyName(id) + QStringLiteral(" 热键失败！"));
    } else {
      hotKeys_.unregisterHotKey(id);
    }
  }
  // The privacy key is always released first, so a changed or disabled key never leaves the old
  // one registered; text that ParseKeyBoxHotKey rejects leaves no privacy key at all.
  hotKeys_.unregisterHotKey(kHotKeyPrivacy);
  if (privacyKeyEnabled_->isChecked()) {
    if (const auto hotKey = ParseKeyBoxHotKey(privacyKey_->text())) hotKeys_.registerPrivacyKey(*hotKey);
  }
}

}  // namespace velora::ui
