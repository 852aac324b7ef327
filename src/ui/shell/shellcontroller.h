#pragma once
// The application shell: start-up, login, the session, the main window with its menus, the
// notification-area icon, the global hot keys, the privacy lock and the exit sequence.

#include "accounts/accounts.h"
#include "accounts/session.h"
#include "common/apppaths.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "ui/shell/backupactions.h"
#include "ui/shell/hotkeyregistrar.h"
#include "ui/shell/loginwindow.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/unlockdialog.h"
#include "ui/shell/vendorlinks.h"
#include "ui/tasks/timedshutdownwindow.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace velora {
class UpdateChecker;
}

namespace velora::ui {

class DeskCalendar;

// Actions whose windows belong to other parts of the program. Their menu items stay disabled until
// a handler is given.
enum class ShellCommand {
  NewTask, NewContact, NewDocument, NewStickyNote, SaveFiveQuestions, DeleteInView, ToToday, Search,
  PasswordSafe, ImportCsv, ImportVCard, ExportCsv, ExportVCard,
};

enum class TrayItem { NewTask, NewDocument, NewStickyNote, Skin, Options, DeskCalendar, Exit };

class ShellController : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QString root;                                     // AppDir, already resolved
    std::function<QDateTime()> clock;                 // now; the current time when empty
    FileDialogs fileDialogs = FileDialogs::standard();
    // The compaction at exit; db::CompactDatabase when empty.
    std::function<Status(const QString& dbPath, const QByteArray& key)> compact;
  };

  ShellController(Platform& platform, Options options, QObject* parent = nullptr);
  ~ShellController() override;

  // Start-up: one copy per session ("程序已经运行..." otherwise, and false), the data root and its
  // bundled files, the main window (hidden), the notification-area icon, the update check and the
  // login window.
  bool start();

  // Supplied by later parts of the program.
  void setCommand(ShellCommand command, std::function<void()> handler);
  // The handler given so far (empty when none), so a subsystem can act for its own view and pass
  // the command on otherwise.
  std::function<void()> command(ShellCommand command) const { return commands_.value(command); }
  void setDeskCalendar(DeskCalendar* calendar);
  // The fallback for views no subsystem claims.
  void setViewFactory(MainWindow::ViewFactory factory);
  // The maker of one view's widget, for the subsystem that owns that view.
  using ViewCreator = std::function<QWidget*(QWidget* parent)>;
  void setViewCreator(int view, ViewCreator creator);

  const AppPaths& paths() const { return paths_; }
  Settings& settings() { return settings_; }
  Session* session() const { return session_.get(); }
  // Counts the sessions opened so far; it steps before the start view is shown, so a view made
  // while a session opens can tell that sessionOpened() will be about data it already has.
  int sessionSerial() const { return sessionSerial_; }
  bool loggedIn() const { return loggedIn_; }
  bool privacyLocked() const { return privacyLocked_; }
  bool hasEnded() const { return ended_; }

  MainWindow* mainWindow() const { return main_.get(); }
  LoginWindow* loginWindow() const { return login_.data(); }
  UnlockDialog* unlockDialog() const { return unlock_.data(); }
  TimedShutdownWindow* timedShutdownWindow() const { return timedShutdown_.data(); }
  QMenu* trayMenu() const { return trayMenu_.get(); }
  QAction* trayAction(TrayItem item) const { return trayActions_.value(item); }
  QAction* skinAction(int tag) const;  // 1–4

  // OpenSession and what the login does after it: false when the session could not be opened
  // (the message was shown and the program ended).
  bool openSession(const LoginCheck& check);

  void lockPrivacy();
  void showUnlockWindow();
  void showMainWindow();
  void showLoginWindow();
  void switchUser();
  void changePassword();
  void showOptions();
  void showTimedShutdown();
  void showAbout();
  void toggleDeskCalendar();
  void chooseSkin(int tag);
  void compactDatabase();
  void backupDatabase();
  void restoreDatabase();

  // The exit sequence: tray icon, database, compaction, hot keys; then programEnded.
  void exitProgram();

  // The views' "在线资讯" (0), "资料下载" (1), "视听下载" (2): enabled where [VENDOR] sets the
  // address; triggering one opens it in the browser.
  void followVendorPages(QAction* news, QAction* downloads, QAction* media);
  void openVendorPage(int which);

 signals:
  void programEnded(int exitCode);
  // A session was opened (login or user switch): open views reload.
  void sessionOpened();
  // The user's database is about to close (switching user, exit, restore): timers that read it stop.
  void sessionClosing();
  // The options window stored its changes (the schedule's festival and contact switches among them).
  void optionsApplied();
  // The privacy lock hid the windows: windows showing secrets lock themselves too.
  void privacyLockEngaged();

 private:
  void buildTrayMenu();
  void connectMainWindow();
  void updateTrayMenu();
  void updateCommandActions();
  void registerHotKeys();
  void onHotKey(int id);
  void onTrayLeft();
  void onTrayRight();
  bool modalDialogOpen() const;
  bool runCommand(ShellCommand command);
  void openAddress(const QString& address);
  QWidget* createView(int view, QWidget* parent);
  void endWithoutCompaction();
  void closeWindows();
  QDateTime now() const;

  Platform& platform_;
  Options options_;
  AppPaths paths_;
  Settings settings_;
  VendorLinks vendor_;
  PlatformHotKeyRegistrar hotKeyRegistrar_;
  std::unique_ptr<MainWindow> main_;
  MainWindow::ViewFactory viewFactory_;
  QMap<int, ViewCreator> viewCreators_;
  std::unique_ptr<QMenu> trayMenu_;
  QMap<TrayItem, QAction*> trayActions_;
  QList<QAction*> skinActions_;
  QPointer<LoginWindow> login_;
  QPointer<UnlockDialog> unlock_;
  QPointer<TimedShutdownWindow> timedShutdown_;
  std::unique_ptr<Session> session_;
  std::unique_ptr<UpdateChecker> updateChecker_;
  QMap<ShellCommand, std::function<void()>> commands_;
  DeskCalendar* deskCalendar_ = nullptr;
  bool loggedIn_ = false;
  int sessionSerial_ = 0;
  bool privacyLocked_ = false;
  bool ending_ = false;
  bool ended_ = false;
};

}  // namespace velora::ui
