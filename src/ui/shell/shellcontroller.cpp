/*
 * Runs the program's lifetime around one hidden main window. start() turns away a second instance,
 * reads config.ini, prepares the working folders and the tray icon, and then shows the login
 * window, whose check calls openSession(). The controller holds the current Session, the
 * loggedIn_, privacyLocked_ and ending_ flags, and a table of ShellCommand handlers that other
 * code registers with setCommand(). Menu items, tray items and function keys all reach those
 * handlers through runCommand(), and their enabled state follows which handlers exist.
 * exitProgram() and endWithoutCompaction() both set ending_ first, so every later entry point
 * returns at once.
 */
#include "ui/shell/shellcontroller.h"

#include "ui/calendar/daystylepage.h"

#include "common/filesafety.h"
#include "crypto/keys.h"
#include "platform/bundledresources.h"
#include "platform/updatechecker.h"
#include "settings/hotkeys.h"
#include "storage/database.h"
#include "ui/shell/aboutdialog.h"
#include "ui/shell/changepassworddialog.h"
#include "ui/shell/deskcalendar.h"
#include "ui/shell/helpfile.h"
#include "ui/shell/loginwindow.h"
#include "ui/shell/optionsdialog.h"
#include "ui/shell/shellicons.h"
#include "ui/shell/switchuserdialog.h"
#include "ui/shell/unlockdialog.h"
#include "ui/tasks/timedshutdownwindow.h"
#include "ui/widgets/messagegateway.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QMenu>
#include <QTimer>

namespace velora::ui {

Q_LOGGING_CATEGORY(lcShell, "velora.shell")

namespace {

// Pairs each global function key with the config.ini switch that decides whether registerHotKeys()
// claims or releases it.
struct FunctionKey {
  HotKeyId id;
  BoolSetting setting;
};
constexpr FunctionKey kFunctionKeys[] = {
    {kHotKeyF6, cfg::HotKeyF6}, {kHotKeyF7, cfg::HotKeyF7}, {kHotKeyF8, cfg::HotKeyF8}, {kHotKeyF9, cfg::HotKeyF9}};

constexpr char16_t kNewVersionQuestion[] = u"Velora已有新版本，\r\n是否查看升级信息并下载更新？";

}  // namespace

// A compact function passed in through options is kept as it is. The platform's hot-key and tray
// signals are connected here, before start(), and their handlers check loggedIn_ and ending_
// themselves.
ShellController::ShellController(Platform& platform, Options options, QObject* parent)
    : QObject(parent), platform_(platform), options_(std::move(options)), paths_(options_.root), settings_(paths_),
      hotKeyRegistrar_(*platform.hotKeys) {
  // At exit the file is only rewritten when enough of it is free pages.
  if (!options_.compact) options_.compact = [](const QString& path, const QByteArray& key) {
    return db::CompactDatabase(path, key, db::kWorthCompacting);
  };
  connect(platform_.hotKeys.get(), &GlobalHotKeys::activated, this, &ShellController::onHotKey);
  connect(platform_.tray.get(), &TrayIcon::leftPressed, this, &ShellController::onTrayLeft);
  connect(platform_.tray.get(), &TrayIcon::rightReleased, this, &ShellController::onTrayRight);
}

// The tray must stop using trayMenu_ before the unique_ptr destroys that menu; login_ was created
// without a parent, so nothing else deletes it.
ShellController::~ShellController() {
  platform_.tray->setContextMenu(nullptr);
  delete unlock_.data();
  delete login_.data();
  if (main_) main_->allowClose();
}

// When an injected clock is set, it replaces the system time for every date given to the login,
// switch-user, backup and timed-shutdown windows.
QDateTime ShellController::now() const { return options_.clock ? options_.clock() : QDateTime::currentDateTime(); }

bool ShellController::start() {
  if (platform_.singleInstance->acquire() == SingleInstance::Outcome::AlreadyRunning) {
    MessageGateway::show({nullptr, QString::fromUtf16(kAlreadyRunningText), QString::fromUtf16(kAlreadyRunningCaption),
                          MsgIcon::Error, QMessageBox::Ok});
    return false;
  }

  MakeOwnerOnlyFolder(paths_.root());
  settings_.reload();
  if (!settings_.error().isEmpty()) {
    // Settings that cannot be read are not silently replaced by defaults written over them.
    MessageGateway::show({nullptr, settings_.error(), QStringLiteral("Velora"), MsgIcon::Error, QMessageBox::Ok});
    return false;
  }
  TightenDataPermissions(paths_);
  SweepStaleTempFiles(paths_);
  // Key settings and vendor links are taken only from a config.ini that was read without error.
  ApplyKeySettings(settings_);
  vendor_ = VendorLinks::read(settings_);

  // The main window, created hidden, with what its creation brings: the update check, the
  // notification-area icon, the bundled files and the working folders.
  main_ = std::make_unique<MainWindow>();
  // The factory is consulted whenever the main window asks for a view, so creators registered
  // after start() still take effect.
  main_->setViewFactory([this](int view, QWidget* parent) { return createView(view, parent); });
  main_->setHomePage(vendor_.home);
  connectMainWindow();

  updateChecker_ = std::make_unique<UpdateChecker>(*platform_.http);
  // The question is asked only when a newer version is reported; "Yes" opens the vendor home page,
  // and openAddress() ignores an empty address.
  connect(updateChecker_.get(), &UpdateChecker::newVersionAvailable, this, [this] {
    const auto answer = MessageGateway::show({nullptr, QString::fromUtf16(kNewVersionQuestion), QStringLiteral("Velora"),
                                              MsgIcon::Question, QMessageBox::Yes | QMessageBox::No});
    if (answer == QMessageBox::Yes) openAddress(vendor_.home);
  });
  updateChecker_->start(settings_);

  // The tray menu must exist before updateCommandActions() runs, so that its items also get their
  // enabled state.
  buildTrayMenu();
  updateCommandActions();
  platform_.tray->setIcon(ApplicationIcon());
  platform_.tray->AddTrayIcon();
  main_->setTrayShown(platform_.tray->isShown());
  // With nobody logged in yet, this leaves the tray without a context menu.
  updateTrayMenu();

  // A failure to write the bundled files is only logged, and start-up goes on.
  if (Status st = WriteBundledResources(paths_); !st) qCWarning(lcShell) << st.error();
  for (const char16_t* folder : {u"data/dbbak", u"res/image", u"res/style", u"temp", u"res/skins"})
    QDir().mkpath(paths_.file(QString::fromUtf16(folder)));

  showLoginWindow();
  // Auto-login is posted to the event loop, so start() returns true before the login check runs.
  if (login_ && login_->autoLoginPending()) QTimer::singleShot(0, login_.data(), &LoginWindow::runAutoLogin);
  return true;
}

// An empty handler removes the command; in either case the matching main-window and tray items are
// enabled or disabled at once.
void ShellController::setCommand(ShellCommand command, std::function<void()> handler) {
  if (handler)
    commands_.insert(command, std::move(handler));
  else
    commands_.remove(command);
  updateCommandActions();
}

void ShellController::setDeskCalendar(DeskCalendar* calendar) {
  deskCalendar_ = calendar;
  updateCommandActions();
}

void ShellController::setViewFactory(MainWindow::ViewFactory factory) { viewFactory_ = std::move(factory); }

void ShellController::setViewCreator(int view, ViewCreator creator) {
  if (creator)
    viewCreators_.insert(view, std::move(creator));
  else
    viewCreators_.remove(view);
}

// A per-view creator is tried first, then the general factory, then an empty placeholder widget,
// so the main window always receives a widget.
QWidget* ShellController::createView(int view, QWidget* parent) {
  if (auto it = viewCreators_.constFind(view); it != viewCreators_.constEnd()) return (*it)(parent);
  if (viewFactory_) return viewFactory_(view, parent);
  return new QWidget(parent);
}

// Tags are 1-based: tag 1 is skinActions_[0] (兰色) and tag 4 is the XP item. Any other tag, or a
// call made before buildTrayMenu(), returns null.
QAction* ShellController::skinAction(int tag) const {
  return tag >= 1 && tag <= skinActions_.size() ? skinActions_[tag - 1] : nullptr;
}

void ShellController::connectMainWindow() {
  MainWindow* w = main_.get();
  // `on` connects an action straight to a controller slot, while `command` goes through
  // runCommand(), so that action does nothing while no handler is registered.
  auto on = [this, w](MainAction id, auto slot) { connect(w->action(id), &QAction::triggered, this, slot); };
  auto command = [this, w](MainAction id, ShellCommand c) {
    connect(w->action(id), &QAction::triggered, this, [this, c] { runCommand(c); });
  };
  connect(w, &MainWindow::exitRequested, this, &ShellController::exitProgram);
  connect(w, &MainWindow::homeLinkClicked, this, [this] { openAddress(vendor_.home); });

  command(MainAction::ImportCsv, ShellCommand::ImportCsv);
  command(MainAction::ImportVCard, ShellCommand::ImportVCard);
  command(MainAction::ExportCsv, ShellCommand::ExportCsv);
  command(MainAction::ExportVCard, ShellCommand::ExportVCard);
  on(MainAction::ChangePassword, &ShellController::changePassword);
  on(MainAction::SwitchUser, &ShellController::switchUser);

  command(MainAction::NewTask, ShellCommand::NewTask);
  command(MainAction::NewContact, ShellCommand::NewContact);
  command(MainAction::NewDocument, ShellCommand::NewDocument);
  command(MainAction::NewStickyNote, ShellCommand::NewStickyNote);
  command(MainAction::SaveFiveQuestions, ShellCommand::SaveFiveQuestions);
  command(MainAction::Delete, ShellCommand::DeleteInView);
  // To-today also requires that the main window reports it as enabled at the moment of the click.
  connect(w->action(MainAction::ToToday), &QAction::triggered, this, [this] {
    if (main_->toTodayEnabled()) runCommand(ShellCommand::ToToday);
  });
  command(MainAction::Search, ShellCommand::Search);
  on(MainAction::PrivacyLock, &ShellController::lockPrivacy);

  command(MainAction::PasswordSafe, ShellCommand::PasswordSafe);
  on(MainAction::TimedShutdown, &ShellController::showTimedShutdown);
  on(MainAction::CompactDatabase, &ShellController::compactDatabase);
  on(MainAction::BackupDatabase, &ShellController::backupDatabase);
  on(MainAction::RestoreDatabase, &ShellController::restoreDatabase);
  on(MainAction::Options, &ShellController::showOptions);

  connect(w->action(MainAction::HelpContents), &QAction::triggered, this,
          [this] { OpenHelpFile(main_.get(), paths_, *platform_.shell); });
  // The links array is local, so each lambda captures its own copy of the address; an action with
  // an empty address is disabled but still connected.
  const struct {
    MainAction id;
    QString address;
  } links[] = {{MainAction::OnlineHelp, vendor_.onlineHelp()},
               {MainAction::Feedback, vendor_.feedback()},
               {MainAction::VendorSite, vendor_.home},
               {MainAction::Forum, vendor_.forum}};
  for (const auto& link : links) {
    QAction* a = w->action(link.id);
    a->setEnabled(!link.address.isEmpty());
    const QString address = link.address;
    connect(a, &QAction::triggered, this, [this, address] { openAddress(address); });
  }
  on(MainAction::About, &ShellController::showAbout);
  updateCommandActions();
}

void ShellController::buildTrayMenu() {
  trayMenu_ = std::make_unique<QMenu>();
  trayMenu_->setObjectName(QStringLiteral("trayMenu"));
  QMenu* menu = trayMenu_.get();
  // The icon's messages are ignored while a modal dialog holds the main window.
  auto add = [this, menu](TrayItem item, const QString& text, std::function<void()> act) {
    QAction* a = menu->addAction(text);
    trayActions_.insert(item, a);
    connect(a, &QAction::triggered, this, [this, act = std::move(act)] {
      if (!modalDialogOpen()) act();
    });
    return a;
  };
  add(TrayItem::NewTask, QStringLiteral("新建任务（F7）"), [this] { runCommand(ShellCommand::NewTask); });
  add(TrayItem::NewDocument, QStringLiteral("新建文章（F8）"), [this] { runCommand(ShellCommand::NewDocument); });
  add(TrayItem::NewStickyNote, QStringLiteral("新建便签（F9）"), [this] { runCommand(ShellCommand::NewStickyNote); });
  menu->addSeparator();
  QMenu* skins = menu->addMenu(QStringLiteral("皮肤"));
  trayActions_.insert(TrayItem::Skin, skins->menuAction());
  const char16_t* skinNames[] = {u"兰色", u"灰色", u"绿色", u"XP"};
  // Tags 1 to 4 follow the order of skinNames and the myskinN.uskn file names that chooseSkin()
  // loads.
  for (int tag = 1; tag <= 4; ++tag) {
    QAction* a = skins->addAction(QString::fromUtf16(skinNames[tag - 1]));
    a->setData(tag);
    skinActions_ << a;
    connect(a, &QAction::triggered, this, [this, tag] {
      if (!modalDialogOpen()) chooseSkin(tag);
    });
  }
  add(TrayItem::Options, QStringLiteral("选项"), [this] { showOptions(); });
  menu->addSeparator();
  add(TrayItem::DeskCalendar, QStringLiteral("显示台历（F6）"), [this] { toggleDeskCalendar(); });
  add(TrayItem::Exit, QStringLiteral("退出"), [this] { exitProgram(); });
  // The desk-calendar caption is chosen just before the menu opens, from whether the calendar
  // window exists and is visible.
  connect(menu, &QMenu::aboutToShow, this, [this] {
    QWidget* calendar = deskCalendar_ ? deskCalendar_->window() : nullptr;
    trayActions_.value(TrayItem::DeskCalendar)
        ->setText(calendar && calendar->isVisible() ? QStringLiteral("隐藏台历（F6）") : QStringLiteral("显示台历（F6）"));
  });
}

void ShellController::updateTrayMenu() {
  // The menu pops up only for a logged-in, unlocked session.
  platform_.tray->setContextMenu(loggedIn_ && !privacyLocked_ ? trayMenu_.get() : nullptr);
}

// Only the commands in these two tables have their items enabled from commands_; other actions
// such as Options keep their state. The desk-calendar tray item depends only on a DeskCalendar
// being set, not on whether its window exists.
void ShellController::updateCommandActions() {
  if (!main_) return;
  const struct {
    ShellCommand command;
    MainAction action;
  } items[] = {
      {ShellCommand::NewTask, MainAction::NewTask},
      {ShellCommand::NewContact, MainAction::NewContact},
      {ShellCommand::NewDocument, MainAction::NewDocument},
      {ShellCommand::NewStickyNote, MainAction::NewStickyNote},
      {ShellCommand::SaveFiveQuestions, MainAction::SaveFiveQuestions},
      {ShellCommand::DeleteInView, MainAction::Delete},
      {ShellCommand::Search, MainAction::Search},
      {ShellCommand::PasswordSafe, MainAction::PasswordSafe},
      {ShellCommand::ImportCsv, MainAction::ImportCsv},
      {ShellCommand::ImportVCard, MainAction::ImportVCard},
      {ShellCommand::ExportCsv, MainAction::ExportCsv},
      {ShellCommand::ExportVCard, MainAction::ExportVCard},
  };
  for (const auto& item : items) main_->action(item.action)->setEnabled(commands_.contains(item.command));
  const struct {
    ShellCommand command;
    TrayItem item;
  } tray[] = {{ShellCommand::NewTask, TrayItem::NewTask},
              {ShellCommand::NewDocument, TrayItem::NewDocument},
              {ShellCommand::NewStickyNote, TrayItem::NewStickyNote}};
  for (const auto& t : tray)
    if (QAction* a = trayActions_.value(t.item)) a->setEnabled(commands_.contains(t.command));
  if (QAction* a = trayActions_.value(TrayItem::DeskCalendar)) a->setEnabled(deskCalendar_ != nullptr);
}

// Returns false when no handler is registered; all the callers shown here ignore that result.
bool ShellController::runCommand(ShellCommand command) {
  const auto it = commands_.constFind(command);
  if (it == commands_.constEnd()) return false;
  it.value()();
  return true;
}

// The three actions map in order to vendor_.pages[0], [1] and [2]. A null action is skipped, and
// an action whose page address is empty is disabled but still connected.
void ShellController::followVendorPages(QAction* news, QAction* downloads, QAction* media) {
  QAction* actions[] = {news, downloads, media};
  for (int i = 0; i < 3; ++i) {
    if (!actions[i]) continue;
    actions[i]->setEnabled(!vendor_.pages[i].isEmpty());
    connect(actions[i], &QAction::triggered, this, [this, i] { openVendorPage(i); });
  }
}

void ShellController::openVendorPage(int which) {
  if (which >= 0 && which < 3) openAddress(vendor_.pages[which]);
}

void ShellController::openAddress(const QString& address) {
  if (!address.isEmpty()) platform_.shell->OpenInBrowser(address);
}

// Any application-modal widget counts, including the dialogs this controller runs with exec().
bool ShellController::modalDialogOpen() const { return QApplication::activeModalWidget() != nullptr; }

// The login window is created once and then reused while it exists. It is deleted with deleteLater
// after it is accepted, and closing it without a login exits only if no user has logged in yet.
void ShellController::showLoginWindow() {
  if (ending_) return;
  if (!login_) {
    login_ = new LoginWindow(
        paths_, settings_, *platform_.shell, *platform_.keyring,
        [this](const LoginCheck& check) { return openSession(check); }, nullptr,
        [this] { return now().date(); });
    connect(login_.data(), &LoginWindow::closedWithoutLogin, this, [this] {
      if (!loggedIn_) exitProgram();
    });
    // After a successful login the window is only forgotten.
    connect(login_.data(), &QDialog::accepted, login_.data(), &QObject::deleteLater);
  }
  login_->show();
  login_->raise();
  login_->activateWindow();
}

// Called by the login window's check and by switchUser(). `switching` is true when a user was
// already logged in; the main window's visibility, the desk calendar and loggedIn_ are then left
// as they are. A failed open shows the error and ends the whole program, even while switching.
bool ShellController::openSession(const LoginCheck& check) {
  if (ending_) return false;
  const bool switching = loggedIn_;
  // The previous user's connection is closed before the next one opens.
  if (session_) emit sessionClosing();
  session_.reset();

  SessionOptions options;
  options.clock = options_.clock;
  options.onUpgradeStarting = [this, switching] {
    if (!switching && login_) login_->showUpgradeCaption();
  };
  auto opened = Session::open(paths_, check, options);
  if (!opened) {
    QWidget* owner = login_ ? static_cast<QWidget*>(login_.data()) : main_.get();
    MessageGateway::plain(owner, opened.error());
    exitProgram();
    return false;
  }
  session_ = std::move(*opened);
  ++sessionSerial_;
  // Told once, from the event loop rather than from inside the statement that found it.
  session_->setDamageHandler([this](const QString& message) {
    QTimer::singleShot(0, this, [this, message] { MessageGateway::warn(main_.get(), message); });
  });
  // config.ini is read again after the open, before the hot keys and the show switches are taken
  // from it.
  settings_.reload();
  registerHotKeys();
  main_->setExitOnClose(session_->settings().exitOnClose);
  main_->showView(session_->settings().startView);

  if (!switching) {
    // Without an icon in the notification area a hidden main window could not be reached.
    if (settings_.get(cfg::ShowMainWindow) || !platform_.tray->isShown()) showMainWindow();
    loggedIn_ = true;
    // The desk calendar is shown automatically only at the first login, never on a user switch.
    if (settings_.get(cfg::ShowDeskCalendar) && deskCalendar_) {
      if (QWidget* calendar = deskCalendar_->ensureWindow()) {
        calendar->show();
        deskCalendar_->refresh();
      }
    }
  }
  updateTrayMenu();
  emit sessionOpened();
  return true;
}

// F6 to F9 are each claimed or released according to their switch, and a failed claim only warns.
// The privacy key is always released first, so a changed combination never leaves the old one
// registered; it is registered again only when it is enabled and the stored text parses.
void ShellController::registerHotKeys() {
  for (const FunctionKey& key : kFunctionKeys) {
    if (settings_.get(key.setting)) {
      if (!hotKeyRegistrar_.registerFunctionKey(key.id))
        MessageGateway::warn(nullptr, QStringLiteral("注册 ") + FunctionKeyName(key.id) + QStringLiteral(" 热键失败！"));
    } else {
      hotKeyRegistrar_.unregisterHotKey(key.id);
    }
  }
  hotKeyRegistrar_.unregisterHotKey(kHotKeyPrivacy);
  if (settings_.get(cfg::PrivacyHotKeyEnabled)) {
    if (const auto hotKey = ParsePrivacyHotKey(settings_.get(cfg::PrivacyHotKey))) hotKeyRegistrar_.registerPrivacyKey(*hotKey);
  }
}

void ShellController::onHotKey(int id) {
  if (ending_ || !loggedIn_) return;
  // While the lock is on, every key except the privacy key is ignored, and the privacy key opens
  // the unlock window instead of locking again.
  if (privacyLocked_) {
    if (id == kHotKeyPrivacy) showUnlockWindow();
    return;
  }
  switch (id) {
    case kHotKeyPrivacy: lockPrivacy(); break;
    case kHotKeyF6: toggleDeskCalendar(); break;
    case kHotKeyF7: runCommand(ShellCommand::NewTask); break;
    case kHotKeyF8: runCommand(ShellCommand::NewDocument); break;
    case kHotKeyF9: runCommand(ShellCommand::NewStickyNote); break;
    default: break;
  }
}

// A left click opens whichever window fits the state: login before any session, unlock while
// locked, and the main window otherwise.
void ShellController::onTrayLeft() {
  if (ending_ || modalDialogOpen()) return;
  if (!loggedIn_) {
    showLoginWindow();
  } else if (privacyLocked_) {
    showUnlockWindow();
  } else {
    showMainWindow();
  }
}

// A right click only raises a main window that is already visible; the menu itself is the context
// menu that updateTrayMenu() set.
void ShellController::onTrayRight() {
  if (ending_ || modalDialogOpen() || privacyLocked_ || !loggedIn_) return;
  if (main_->isVisible()) main_->raise();
}

void ShellController::showMainWindow() {
  if (!main_ || ending_) return;
  main_->showNormal();
  main_->raise();
  main_->activateWindow();
}

// Hides the windows but keeps the session open; the tray menu is withdrawn, and onHotKey() filters
// keys through privacyLocked_.
void ShellController::lockPrivacy() {
  if (!loggedIn_ || privacyLocked_ || ending_) return;
  main_->hide();
  if (deskCalendar_ && deskCalendar_->window()) deskCalendar_->window()->hide();
  privacyLocked_ = true;
  updateTrayMenu();
  emit privacyLockEngaged();
}

void ShellController::showUnlockWindow() {
  if (!privacyLocked_ || ending_) return;
  if (!unlock_) {
    // Without an open session the check counts as a failed query, not as a wrong password.
    unlock_ = new UnlockDialog([this](const QString& typed) {
      if (!session_ || !session_->isOpen()) return UnlockDialog::Check::QueryFailed;
      switch (CheckUnlock(session_->db(), session_->userName(), typed)) {
        case UnlockResult::Unlocked: return UnlockDialog::Check::Unlocked;
        case UnlockResult::WrongPassword: return UnlockDialog::Check::WrongPassword;
        case UnlockResult::QueryFailed: break;
      }
      return UnlockDialog::Check::QueryFailed;
    });
    // After unlocking, a desk-calendar window that exists is shown and raised, even if it was
    // hidden before the lock.
    connect(unlock_.data(), &UnlockDialog::unlocked, this, [this] {
      privacyLocked_ = false;
      showMainWindow();
      if (deskCalendar_ && deskCalendar_->window()) {
        deskCalendar_->window()->show();
        deskCalendar_->window()->raise();
      }
      updateTrayMenu();
    });
  }
  unlock_->show();
  unlock_->raise();
  unlock_->activateWindow();
}

// A cancelled dialog leaves the current session untouched; an accepted one goes through
// openSession() with switching set.
void ShellController::switchUser() {
  if (!loggedIn_ || ending_) return;
  SwitchUserDialog dialog(paths_, settings_, *platform_.shell, *platform_.keyring, main_.get(),
                          [this] { return now().date(); });
  if (dialog.exec() != QDialog::Accepted) return;
  openSession(dialog.admitted());
}

void ShellController::changePassword() {
  if (!session_ || !session_->isOpen()) return;
  ChangePasswordDialog dialog(*session_, session_->userName(), main_.get());
  dialog.exec();
}

// A fresh dialog is built on each call, with the day-style page added before exec(). After each
// apply, the main window's close behaviour is read again from the session.
void ShellController::showOptions() {
  if (!session_ || ending_) return;
  OptionsDialog dialog(settings_, session_->settings(), *platform_.autostart, hotKeyRegistrar_, main_.get());
  AddDayStylePage(dialog, session_->db(), paths_);
  connect(&dialog, &OptionsDialog::applied, this, [this] {
    if (session_) main_->setExitOnClose(session_->settings().exitOnClose);
    emit optionsApplied();
  });
  dialog.exec();
}

// The timed-shutdown window is created once, with the main window as parent, and is reused on
// later calls.
void ShellController::showTimedShutdown() {
  if (ending_) return;
  if (!timedShutdown_) {
    timedShutdown_ = new TimedShutdownWindow(*platform_.power, main_.get(), [this] { return now(); });
  }
  timedShutdown_->show();
  timedShutdown_->raise();
  timedShutdown_->activateWindow();
}

void ShellController::showAbout() {
  AboutDialog dialog(vendor_.home, *platform_.shell, main_.get());
  dialog.exec();
}

void ShellController::toggleDeskCalendar() {
  if (!deskCalendar_ || ending_) return;
  // ensureWindow() may return null, and then nothing is toggled.
  QWidget* calendar = deskCalendar_->ensureWindow();
  if (!calendar) return;
  if (calendar->isVisible()) {
    calendar->hide();
  } else {
    calendar->show();
    deskCalendar_->refresh();
  }
}

void ShellController::chooseSkin(int tag) {
  // Only an existing desk calendar takes a skin; otherwise not even config.ini changes.
  if (tag < 1 || tag > 4 || !deskCalendar_ || !deskCalendar_->window()) return;
  deskCalendar_->applySkin(paths_.file(QStringLiteral("res/skins/myskin%1.uskn").arg(tag)));
  // Reading config.ini again right before set and save keeps changes written meanwhile by others
  // from being overwritten by a stale copy.
  settings_.reload();
  settings_.set(cfg::SkinId, tag);
  if (Status st = settings_.save(); !st) qCWarning(lcShell) << "config.ini not written:" << st.error();
}

// If the session is lost during compaction, the program ends without the second compaction it
// would otherwise run at exit.
void ShellController::compactDatabase() {
  if (!session_ || ending_) return;
  BackupActions actions(main_.get(), options_.fileDialogs, [this] { return now().date(); });
  if (actions.compact(*session_) == BackupActions::After::SessionLost) endWithoutCompaction();
}

void ShellController::backupDatabase() {
  if (!session_ || !session_->isOpen() || ending_) return;
  BackupActions actions(main_.get(), options_.fileDialogs, [this] { return now().date(); });
  actions.backup(*session_);
}

// Any result other than Continue ends the program without compaction.
void ShellController::restoreDatabase() {
  if (!session_ || ending_) return;
  BackupActions actions(main_.get(), options_.fileDialogs, [this] { return now().date(); });
  if (actions.restore(*session_) != BackupActions::After::Continue) endWithoutCompaction();
}

// Setting ending_ first makes the handlers reached during shutdown return at once, and removing
// the icon stops further tray clicks before the session is torn down.
void ShellController::exitProgram() {
  if (ending_) return;
  ending_ = true;
  platform_.tray->RemoveTrayIcon();
  // Listeners of sessionClosing offer to save editors with unsaved changes while the data is open.
  if (session_) emit sessionClosing();
  // The open lock stays held through the compaction, so no re-key or restore replaces the file
  // meanwhile; it goes with the session.
  if (session_) session_->closeConnection();
  // The compaction runs only after a successful login, with the path and key still read from the
  // session after its connection was closed; a failure is only logged, and the exit goes on.
  if (loggedIn_ && session_) {
    if (Status st = options_.compact(session_->databasePath(), session_->databaseKey()); !st)
      qCWarning(lcShell) << "compaction at exit failed:" << st.error();
  }
  platform_.hotKeys->unregisterAll();
  session_.reset();
  closeWindows();
  ended_ = true;
  emit programEnded(0);
}

// After a restore (the user starts the program again) or a database that cannot be reopened.
void ShellController::endWithoutCompaction() {
  // Follows the same order as exitProgram(), but calls closeDatabase() instead of
  // closeConnection() and has no compaction step.
  if (ending_) return;
  ending_ = true;
  platform_.tray->RemoveTrayIcon();
  if (session_) emit sessionClosing();
  if (session_) session_->closeDatabase();
  platform_.hotKeys->unregisterAll();
  session_.reset();
  closeWindows();
  ended_ = true;
  emit programEnded(0);
}

// allowClose() comes before close() on the main window; the timed-shutdown and desk-calendar
// windows are only hidden.
void ShellController::closeWindows() {
  platform_.tray->setContextMenu(nullptr);
  if (trayMenu_) trayMenu_->close();
  if (unlock_) unlock_->close();
  if (login_) login_->close();
  if (timedShutdown_) timedShutdown_->hide();
  if (deskCalendar_ && deskCalendar_->window()) deskCalendar_->window()->hide();
  if (main_) {
    main_->allowClose();
    main_->close();
  }
}

}  // namespace velora::ui
