#pragma once
// The options window "系统": edits config.ini and applies part of it to the running session.

#include "accounts/session.h"
#include "platform/autostart.h"
#include "settings/settings.h"
#include "ui/shell/hotkeyregistrar.h"

#include <QDialog>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;

namespace velora::ui {

class OptionsDialog : public QDialog {
  Q_OBJECT
 public:
  // `settings` is the program's config.ini; the window re-reads it before showing and before every
  // write, so whoever else holds it must save their own changes at once. `session` is updated by
  // "应用"; the autostart entry changes as soon as its box is clicked.
  OptionsDialog(Settings& settings, SessionSettings& session, Autostart& autostart, HotKeyRegistrar& hotKeys,
                QWidget* parent = nullptr);

  // Further pages (the day-style list) are added by their owners after construction.
  int addPage(QWidget* page, const QString& caption);
  QTabWidget* pages() const { return tabs_; }

  // Re-reads config.ini and the session into the controls (done on every show).
  void load();
  // "应用": false after "保存错误！" was shown.
  bool apply();

  // The sound chooser; tests replace the file dialog. Returns the chosen path or an empty text.
  using FileChooser = std::function<QString(QWidget* owner)>;
  void setSoundFileChooser(FileChooser chooser) { chooseSound_ = std::move(chooser); }

 signals:
  // The lunar labels of an open schedule: on a click of "显示农历" and on every apply.
  void lunarDisplayChanged(bool showLunar);
  // The session's show1/show2 changed on apply; an open schedule reloads.
  void scheduleFiltersChanged(bool showFestivals, bool showContactReminders);
  // Every successful apply, after the session was updated.
  void applied();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildSystemPage();
  QWidget* buildCalendarPage();
  QWidget* buildContactsPage();
  QWidget* buildHotKeysPage();

  void autostartClicked(bool checked);
  void listChosen(int index);
  void deleteListItems();
  void chooseSound();
  void applyHotKeys();
  void centre();

  Settings& settings_;
  SessionSettings& session_;
  Autostart& autostart_;
  HotKeyRegistrar& hotKeys_;
  FileChooser chooseSound_;

  QTabWidget* tabs_ = nullptr;

  // 系统
  QCheckBox* autoStart_ = nullptr;
  QCheckBox* showMain_ = nullptr;
  QCheckBox* showDeskCalendar_ = nullptr;
  QCheckBox* autoBackup_ = nullptr;
  QCheckBox* autoLogin_ = nullptr;
  QComboBox* startView_ = nullptr;
  QCheckBox* onlineNews_ = nullptr;
  QCheckBox* exitOnClose_ = nullptr;
  QCheckBox* templateWizard_ = nullptr;
  // Hidden in this release but read and written.
  QSlider* alpha_ = nullptr;
  QLabel* alphaPercent_ = nullptr;
  QCheckBox* autoCompact_ = nullptr;
  QComboBox* backupWhen_ = nullptr;
  QComboBox* compactWhen_ = nullptr;
  QCheckBox* autoSave_ = nullptr;
  QCheckBox* deskCalendarTop_ = nullptr;

  // 日历
  QCheckBox* showLunar_ = nullptr;
  QCheckBox* showContactReminders_ = nullptr;  // show2
  QCheckBox* showFestivals_ = nullptr;         // show1

  // 人脉
  QComboBox* listChooser_ = nullptr;
  QListWidget* listItems_ = nullptr;
  QPushButton* deleteItems_ = nullptr;
  QLineEdit* soundPath_ = nullptr;
  QSpinBox* frequentViews_ = nullptr;
  QSpinBox* recentMonths_ = nullptr;

  // 快捷键
  QButtonGroup* functionKeys_[4] = {};
  QCheckBox* privacyKeyEnabled_ = nullptr;
  QLineEdit* privacyKey_ = nullptr;
};

}  // namespace velora::ui
