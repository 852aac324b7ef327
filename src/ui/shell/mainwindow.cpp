/*
 * Builds the main window's menus, the vertical view toolbar and the status bar, and switches among
 * seven views held in a QStackedWidget. Each menu item is created through make(), which files it
 * in actions_ by its MainAction number so action() can find it later. Choosing a view from the 视图
 * menu or the toolbar calls showView, which creates the view widget on first use through the view
 * factory, applies that view's MenuState and checks its toolbar button. Closing and minimising go
 * through closeEvent and changeEvent, which either hide the window to the notification area or ask
 * the owner to exit via exitRequested.
 */
#include "ui/shell/mainwindow.h"

#include "ui/shell/linklabel.h"
#include "ui/shell/shellicons.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace velora::ui {

namespace {
// Both caption tables are indexed by view number 0 to kViewCount - 1; they differ only for view 1.
constexpr const char16_t* kToolbarCaptions[kViewCount] = {u"成功今日", u"日历",     u"任务",  u"人脉",
                                                         u"日记资料", u"成功资讯", u"备忘录"};
constexpr const char16_t* kViewMenuCaptions[kViewCount] = {u"成功今日", u"日程表",   u"任务",  u"人脉",
                                                          u"日记资料", u"成功资讯", u"备忘录"};
}  // namespace

MenuState MenuStateForView(int view) {
  const QString remove = QStringLiteral("删除");
  // Field order is importExportVisible, vCardVisible, deleteVisible, deleteCaption,
  // toTodayEnabled. For example view 1 hides import, export and vCard, hides 删除 but captions it
  // 从日历中删除, and enables 到今天; views 4 to 6 leave import and export as the last view set them. Any
  // other number gives the all-default state, which showView never asks for.
  switch (view) {
    case 0: return {false, std::nullopt, false, remove, true};
    case 1: return {false, false, false, QStringLiteral("从日历中删除"), true};
    case 2: return {true, false, true, remove, false};
    case 3: return {true, true, true, remove, false};
    case 4: return {std::nullopt, std::nullopt, true, remove, true};
    case 5: return {std::nullopt, std::nullopt, true, remove, false};
    case 6: return {std::nullopt, std::nullopt, true, remove, false};
    default: return {};
  }
}

QString ToolbarCaption(int view) {
  // Out-of-range numbers give an empty string instead of reading past the table.
  return view >= 0 && view < kViewCount ? QString::fromUtf16(kToolbarCaptions[view]) : QString();
}

QString ViewMenuCaption(int view) {
  return view >= 0 && view < kViewCount ? QString::fromUtf16(kViewMenuCaptions[view]) : QString();
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Velora，帮助您成功的个人管理软件"));
  setWindowIcon(ApplicationIcon());

  viewArea_ = new QStackedWidget(this);
  viewArea_->setObjectName(QStringLiteral("viewArea"));
  // Until a view is chosen the area is blank.
  emptyArea_ = new QWidget(viewArea_);
  viewArea_->addWidget(emptyArea_);
  setCentralWidget(viewArea_);

  buildMenus();
  buildViewBar();
  buildStatusBar();

  // Starts at 1000 by 700 but at most 95% of the available area; on a 1366 by 728 area that gives
  // 1000 by 692, and then the frame is centred.
  resize(1000, 700);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    resize(size().boundedTo(available.size() * 0.95));
    QRect frame = frameGeometry();
    frame.moveCenter(available.center());
    move(frame.topLeft());
  }
  // Recorded after sizing so widenForToolBars can tell the window is still at the size it chose
  // itself.
  defaultSize_ = size();
}

QAction* MainWindow::make(MainAction id, const QString& text, QMenu* menu) {
  auto* a = new QAction(text, this);
  // Stored by the enum's integer value; a null menu makes an action reachable only through
  // action().
  actions_[static_cast<int>(id)] = a;
  if (menu) menu->addAction(a);
  return a;
}

void MainWindow::buildMenus() {
  QMenuBar* bar = menuBar();

  QMenu* file = bar->addMenu(QStringLiteral("文件(&F) "));
  importMenu_ = file->addMenu(QStringLiteral("导入"));
  make(MainAction::ImportCsv, QStringLiteral("CSV(逗号分割文件)"), importMenu_);
  make(MainAction::ImportVCard, QStringLiteral("vCard(名片)"), importMenu_);
  exportMenu_ = file->addMenu(QStringLiteral("导出"));
  make(MainAction::ExportCsv, QStringLiteral("CSV(逗号分割文件)"), exportMenu_);
  make(MainAction::ExportVCard, QStringLiteral("vCard(名片)"), exportMenu_);
  file->addSeparator();
  make(MainAction::ChangePassword, QStringLiteral("修改密码"), file);
  make(MainAction::SwitchUser, QStringLiteral("更换用户"), file);
  file->addSeparator();
  make(MainAction::Exit, QStringLiteral("退出"), file);

  QMenu* work = bar->addMenu(QStringLiteral("操作(&O)"));
  make(MainAction::NewTask, QStringLiteral("新建任务"), work);
  make(MainAction::NewContact, QStringLiteral("新建人脉"), work);
  make(MainAction::NewDocument, QStringLiteral("新建文章"), work);
  make(MainAction::NewStickyNote, QStringLiteral("新建便笺"), work);
  make(MainAction::SaveFiveQuestions, QStringLiteral("保存成功五问"), work);
  work->addSeparator();
  make(MainAction::Delete, QStringLiteral("删除"), work);
  make(MainAction::PrivacyLock, QStringLiteral("保密窗口"), work);
  make(MainAction::Search, QStringLiteral("超级搜索"), work);
  // Hidden: it only forwards to the current view's "到今天".
  make(MainAction::ToToday, QStringLiteral("到今天"), work)->setVisible(false);

  QMenu* views = bar->addMenu(QStringLiteral("视图(&V)"));
  // The 视图 items are not checkable; only the toolbar copy shows which view is current.
  for (int i = 0; i < kViewCount; ++i) {
    QAction* a = views->addAction(ViewMenuCaption(i));
    a->setData(i);
    viewActions_[i] = a;
    connect(a, &QAction::triggered, this, [this, i] { showView(i); });
  }

  QMenu* tools = bar->addMenu(QStringLiteral(" 工具(&T) "));
  make(MainAction::PasswordSafe, QStringLiteral("密码保险箱"), tools);
  make(MainAction::TimedShutdown, QStringLiteral("定时关机"), tools);
  tools->addSeparator();
  make(MainAction::CompactDatabase, QStringLiteral("压缩数据库"), tools);
  make(MainAction::BackupDatabase, QStringLiteral("备份数据库"), tools);
  make(MainAction::RestoreDatabase, QStringLiteral("恢复数据库"), tools);
  tools->addSeparator();
  make(MainAction::Options, QStringLiteral("选项"), tools);

  QMenu* help = bar->addMenu(QStringLiteral(" 帮助(&H) "));
  make(MainAction::HelpContents, QStringLiteral("帮助目录"), help);
  make(MainAction::OnlineHelp, QStringLiteral("在线帮助"), help);
  make(MainAction::Feedback, QStringLiteral("反馈和建议"), help);
  help->addSeparator();
  make(MainAction::VendorSite, QStringLiteral("Velora网站"), help);
  make(MainAction::Forum, QStringLiteral("Velora论坛"), help);
  help->addSeparator();
  make(MainAction::About, QStringLiteral("关于Velora"), help);

  // Among the MainAction items only 退出 is connected in this window; it raises the same
  // exitRequested as closeEvent.
  connect(action(MainAction::Exit), &QAction::triggered, this, &MainWindow::exitRequested);
}

void MainWindow::buildViewBar() {
  viewBar_ = new QToolBar(QStringLiteral("视图"), this);
  viewBar_->setObjectName(QStringLiteral("viewBar"));
  viewBar_->setMovable(false);
  viewBar_->setFloatable(false);
  viewBar_->setOrientation(Qt::Vertical);
  viewBar_->setIconSize(QSize(40, 40));
  viewBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // Hides the bar's entry in the toolbar menu and blocks its context menu, so neither route lets
  // the user switch the bar off.
  viewBar_->toggleViewAction()->setVisible(false);
  viewBar_->setContextMenuPolicy(Qt::PreventContextMenu);
  viewBar_->setStyleSheet(QStringLiteral(
      "QToolBar#viewBar { background: #e9eef5; border-right: 1px solid #b8c4d4; spacing: 4px; padding: 4px; }"
      "QToolBar#viewBar QToolButton { min-width: 76px; padding: 6px 2px; border-radius: 4px; }"
      "QToolBar#viewBar QToolButton:hover { background: #d6e2f1; }"
      "QToolBar#viewBar QToolButton:checked { background: #c2d5ee; border: 1px solid #7f9cc4; }"));
  viewGroup_ = new QActionGroup(this);
  // Exclusive group: checking one view button unchecks the others.
  viewGroup_->setExclusive(true);
  for (int i = 0; i < kViewCount; ++i) {
    QAction* a = viewBar_->addAction(ViewIcon(i), ToolbarCaption(i));
    a->setCheckable(true);
    a->setData(i);
    viewGroup_->addAction(a);
    toolbarActions_[i] = a;
    connect(a, &QAction::triggered, this, [this, i] { showView(i); });
  }
  addToolBar(Qt::LeftToolBarArea, viewBar_);
}

void MainWindow::buildStatusBar() {
  QStatusBar* bar = statusBar();
  statusText_ = new QLabel(QStringLiteral("   Velora 2.3 版，好，请告诉您的朋友；不好，请告诉我们。谢谢！  "), bar);
  statusText_->setObjectName(QStringLiteral("statusText"));
  statusLink_ = new LinkLabel(QString(), bar);
  statusLink_->setObjectName(QStringLiteral("statusLink"));
  bar->addWidget(statusText_);
  bar->addWidget(statusLink_, 1);
  // Hidden until setHomePage gets a non-empty address.
  statusLink_->hide();
  connect(statusLink_, &LinkLabel::clicked, this, &MainWindow::homeLinkClicked);
}

void MainWindow::setHomePage(const QString& address) {
  statusLink_->setAddress(address);
  statusLink_->setVisible(!address.isEmpty());
}

QWidget* MainWindow::view(int index) const {
  if (index < 0 || index >= kViewCount) return nullptr;
  // The QPointer gives nullptr both before creation and after the widget was deleted.
  return views_[index].data();
}

void MainWindow::applyMenuState(const MenuState& state) {
  // Import and export menus are switched as a pair through their menuAction; the vCard items
  // inside both are switched as another pair.
  if (state.importExportVisible) {
    importMenu_->menuAction()->setVisible(*state.importExportVisible);
    exportMenu_->menuAction()->setVisible(*state.importExportVisible);
  }
  if (state.vCardVisible) {
    action(MainAction::ImportVCard)->setVisible(*state.vCardVisible);
    action(MainAction::ExportVCard)->setVisible(*state.vCardVisible);
  }
  action(MainAction::Delete)->setVisible(state.deleteVisible);
  action(MainAction::Delete)->setText(state.deleteCaption);
  // A hidden QAction reports itself disabled, so the state is kept here.
  toTodayEnabled_ = state.toTodayEnabled;
}

void MainWindow::showView(int index) {
  if (index < 0 || index >= kViewCount) return;
  // 保存成功五问 is shown for view 0 only.
  action(MainAction::SaveFiveQuestions)->setVisible(index == 0);
  // ensureView runs first, so views_[index] is never null when it is made current below.
  ensureView(index);
  applyMenuState(MenuStateForView(index));
  viewArea_->setCurrentWidget(views_[index]);
  toolbarActions_[index]->setChecked(true);
  // current_ is set before viewShown so a receiver reading currentView() sees the new view.
  current_ = index;
  emit viewShown(index);
}

QWidget* MainWindow::ensureView(int index) {
  if (index < 0 || index >= kViewCount) return nullptr;
  if (!views_[index]) {
    // A missing factory, or one returning nullptr, gives an empty page; either way the page is
    // parented to the stack and named view0 to view6.
    QWidget* page = factory_ ? factory_(index, viewArea_) : nullptr;
    if (!page) page = new QWidget(viewArea_);  // the view's own widget comes with its part of the program
    page->setObjectName(QStringLiteral("view%1").arg(index));
    views_[index] = page;
    viewArea_->addWidget(page);
    // Widening happens only when a view is first made, since its toolbars decide the width it
    // needs.
    widenForToolBars(page);
  }
  return views_[index];
}

void MainWindow::widenForToolBars(QWidget* page) {
  // Only a window still at the size it gave itself grows, and never past the screen.
  if (size() != defaultSize_ || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
  int toolBar = 0;
  for (const QToolBar* bar : page->findChildren<QToolBar*>())
    if (bar->orientation() == Qt::Horizontal) toolBar = qMax(toolBar, bar->sizeHint().width());
  // Example: a view bar hint of 90 and a view toolbar of 950 want 1052; at width 1000 on a
  // 1920-wide screen the window grows to 1052 and defaultSize_ follows, so later views may widen
  // it again. With a view toolbar of 700 the wanted width stays 1000 and nothing moves.
  int wanted = qMax(width(), viewBar_->sizeHint().width() + toolBar + 12);  // 12: the frames beside the view
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen || wanted == width()) return;
  const QRect available = screen->availableGeometry();
  wanted = qMin(wanted, available.width());
  if (wanted <= width()) return;
  resize(wanted, height());
  defaultSize_ = size();
  QRect frame = frameGeometry();
  // After widening, the frame is pushed back inside the available area, right edge first, then
  // left.
  if (frame.right() > available.right()) frame.moveRight(available.right());
  if (frame.left() < available.left()) frame.moveLeft(available.left());
  move(frame.topLeft());
}

void MainWindow::fitViewBar() {
  // The largest icons with which all seven buttons fit the window's height; none may be cut off.
  const int room = viewBar_->height();
  if (room <= 0) return;
  // Stops at the first size that fits; if even 16 is too tall, the captions are dropped and the
  // 16-pixel icons stay.
  for (int side : {40, 32, 24, 16}) {
    viewBar_->setIconSize(QSize(side, side));
    if (viewBar_->sizeHint().height() <= room) return;
  }
  viewBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Captions are restored before refitting, so a window made taller again can show them once more.
  if (viewBar_->toolButtonStyle() == Qt::ToolButtonIconOnly) viewBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  fitViewBar();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (closeAllowed_) {
    QMainWindow::closeEvent(event);
    return;
  }
  event->ignore();
  // The close event is ignored first; exit is asked for when ExitSoft is on or when there is no
  // notification-area icon to bring a hidden window back, otherwise the window only hides.
  if (exitOnClose_ || !trayShown_) {
    emit exitRequested();
    // The exit sequence ran inside: this close is the last one.
    if (closeAllowed_) event->accept();
  } else {
    hide();
  }
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Minimising sends the program to the notification area.
  if (trayShown_ && event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
    // Deferred so the minimise finishes before the hide; the check inside skips the hide if the
    // window was restored meanwhile, and the minimised bit is cleared so a later show brings the
    // window back in normal state.
    QTimer::singleShot(0, this, [this] {
      if (!(windowState() & Qt::WindowMinimized)) return;
      hide();
      setWindowState(windowState() & ~Qt::WindowMinimized);
    });
  }
}

}  // namespace velora::ui
