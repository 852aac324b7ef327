#pragma once
// "Velora，帮助您成功的个人管理软件": menus, the left toolbar of seven views, the view area and the
// status bar. The session logic lives in ShellController; this window only shows and reports.

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class QActionGroup;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolBar;

namespace velora::ui {

class LinkLabel;

enum class MainAction {
  ImportCsv, ImportVCard, ExportCsv, ExportVCard, ChangePassword, SwitchUser, Exit,   // 文件
  NewTask, NewContact, NewDocument, NewStickyNote, SaveFiveQuestions, Delete, PrivacyLock, Search,
  ToToday,                                                                            // 操作 (到今天 hidden)
  PasswordSafe, TimedShutdown, CompactDatabase, BackupDatabase, RestoreDatabase, Options,  // 工具
  HelpContents, OnlineHelp, Feedback, VendorSite, Forum, About,                        // 帮助
  Count
};

inline constexpr int kViewCount = 7;

// The menu state a view sets when it is shown; nullopt leaves an item as the previous view set it.
struct MenuState {
  std::optional<bool> importExportVisible;  // 导入 / 导出 with their CSV items
  std::optional<bool> vCardVisible;         // the vCard items of both
  bool deleteVisible = false;
  QString deleteCaption;
  bool toTodayEnabled = false;
};
MenuState MenuStateForView(int view);

// Captions of the left toolbar and of the 视图 menu, by view number.
QString ToolbarCaption(int view);
QString ViewMenuCaption(int view);

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Creates the widget of a view the first time it is chosen; the default is an empty page.
  using ViewFactory = std::function<QWidget*(int view, QWidget* parent)>;

  explicit MainWindow(QWidget* parent = nullptr);

  QAction* action(MainAction id) const { return actions_[static_cast<int>(id)]; }
  QAction* viewAction(int view) const { return viewActions_[view]; }     // 视图 menu
  QAction* toolbarAction(int view) const { return toolbarActions_[view]; }
  QMenu* importMenu() const { return importMenu_; }
  QMenu* exportMenu() const { return exportMenu_; }
  QToolBar* viewBar() const { return viewBar_; }

  void setViewFactory(ViewFactory factory) { factory_ = std::move(factory); }
  // -1 before the first view is chosen.
  int currentView() const { return current_; }
  // The widget of a view, nullptr until it was first chosen.
  QWidget* view(int index) const;
  // View switching: creates the view on first use, applies its menu state, shows it alone.
  // A number outside 0–6 opens none.
  void showView(int index);
  // The view's widget, made (not shown) when it does not exist yet; nullptr outside 0–6. A view that
  // borrows another's panel needs the other made first.
  QWidget* ensureView(int index);

  // Whether the hidden "到今天" forwards to the current view (set by the view's menu state).
  bool toTodayEnabled() const { return toTodayEnabled_; }

  // The vendor's home page in the status bar; empty hides the link.
  void setHomePage(const QString& address);
  LinkLabel* statusLink() const { return statusLink_; }
  QLabel* statusText() const { return statusText_; }

  // [SYS] ExitSoft: the close button ends the program instead of hiding the window.
  void setExitOnClose(bool on) { exitOnClose_ = on; }
  bool exitOnClose() const { return exitOnClose_; }
  // Without a notification-area icon a hidden window could not be brought back: then minimising
  // only minimises and the close button always ends the program.
  void setTrayShown(bool shown) { trayShown_ = shown; }
  // The exit sequence ran: the window may close for good.
  void allowClose() { closeAllowed_ = true; }

 signals:
  // The close button with ExitSoft on: the owner runs the exit sequence.
  void exitRequested();
  void viewShown(int view);
  void homeLinkClicked();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildMenus();
  void buildViewBar();
  void buildStatusBar();
  QAction* make(MainAction id, const QString& text, QMenu* menu);
  void applyMenuState(const MenuState& state);
  void fitViewBar();
  void widenForToolBars(QWidget* page);

  std::array<QAction*, static_cast<int>(MainAction::Count)> actions_{};
  std::array<QAction*, kViewCount> viewActions_{};
  std::array<QAction*, kViewCount> toolbarActions_{};
  std::array<QPointer<QWidget>, kViewCount> views_{};
  QMenu* importMenu_ = nullptr;
  QMenu* exportMenu_ = nullptr;
  QToolBar* viewBar_ = nullptr;
  QActionGroup* viewGroup_ = nullptr;
  QStackedWidget* viewArea_ = nullptr;
  QWidget* emptyArea_ = nullptr;
  QLabel* statusText_ = nullptr;
  LinkLabel* statusLink_ = nullptr;
  ViewFactory factory_;
  int current_ = -1;
  QSize defaultSize_;  // the size this window gave itself; a user's own size is never changed
  bool exitOnClose_ = true;
  bool closeAllowed_ = false;
  bool trayShown_ = true;
  bool toTodayEnabled_ = false;
};

}  // namespace velora::ui
