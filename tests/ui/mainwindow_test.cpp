// The main window: its menus exactly, the menu state each view sets, views created on first use,
// the status bar, items whose windows come later, and the window commands.

#include "shell_fixture.h"
#include "ui/shell/linklabel.h"
#include "ui/shell/mainwindow.h"
#include "ui_test_runner.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolBar>

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {

// Skips separators and hidden actions, so the lists compare only what a user would see in the
// menu.
QStringList visibleTexts(const QList<QAction*>& actions) {
  QStringList out;
  for (QAction* a : actions)
    if (a->isVisible() && !a->isSeparator()) out << a->text();
  return out;
}

// Matches the menu-bar title exactly, including its ampersand and any padding spaces. It returns
// nullptr when no title matches.
QMenu* topMenu(MainWindow& w, const QString& title) {
  for (QAction* a : w.menuBar()->actions())
    if (a->text() == title) return a->menu();
  return nullptr;
}

}  // namespace

// Most slots build a bare MainWindow to check menus, views and sizing. The slots that need
// controller wiring (commands, vendor links, exit behaviour) log in through a ShellRig instead.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The titles are compared with their exact padding spaces. Both import and export submenus list
  // CSV and vCard. The toolbar caption for view 1, 日历, differs from its 视图 menu text, 日程表, so the
  // two lists are checked separately.
  void menusAreExactlyTheListedOnes() {
    MainWindow w;
    QStringList titles;
    for (QAction* a : w.menuBar()->actions()) titles << a->text();
    QCOMPARE(titles, (QStringList{QStringLiteral("文件(&F) "), QStringLiteral("操作(&O)"), QStringLiteral("视图(&V)"),
                                  QStringLiteral(" 工具(&T) "), QStringLiteral(" 帮助(&H) ")}));
    QCOMPARE(visibleTexts(topMenu(w, QStringLiteral("文件(&F) "))->actions()),
             (QStringList{QStringLiteral("导入"), QStringLiteral("导出"), QStringLiteral("修改密码"),
                          QStringLiteral("更换用户"), QStringLiteral("退出")}));
    for (QMenu* sub : {w.importMenu(), w.exportMenu()})
      QCOMPARE(visibleTexts(sub->actions()), (QStringList{QStringLiteral("CSV(逗号分割文件)"), QStringLiteral("vCard(名片)")}));
    // Before any view: "到今天" is hidden, the rest of 操作 shows.
    QCOMPARE(visibleTexts(topMenu(w, QStringLiteral("操作(&O)"))->actions()),
             (QStringList{QStringLiteral("新建任务"), QStringLiteral("新建人脉"), QStringLiteral("新建文章"),
                          QStringLiteral("新建便笺"), QStringLiteral("保存成功五问"), QStringLiteral("删除"),
                          QStringLiteral("保密窗口"), QStringLiteral("超级搜索")}));
    QCOMPARE(w.action(MainAction::ToToday)->text(), QStringLiteral("到今天"));
    QCOMPARE(visibleTexts(topMenu(w, QStringLiteral("视图(&V)"))->actions()),
             (QStringList{QStringLiteral("成功今日"), QStringLiteral("日程表"), QStringLiteral("任务"), QStringLiteral("人脉"),
                          QStringLiteral("日记资料"), QStringLiteral("成功资讯"), QStringLiteral("备忘录")}));
    QCOMPARE(visibleTexts(topMenu(w, QStringLiteral(" 工具(&T) "))->actions()),
             (QStringList{QStringLiteral("密码保险箱"), QStringLiteral("定时关机"), QStringLiteral("压缩数据库"),
                          QStringLiteral("备份数据库"), QStringLiteral("恢复数据库"), QStringLiteral("选项")}));
    QCOMPARE(visibleTexts(topMenu(w, QStringLiteral(" 帮助(&H) "))->actions()),
             (QStringList{QStringLiteral("帮助目录"), QStringLiteral("在线帮助"), QStringLiteral("反馈和建议"),
                          QStringLiteral("Velora网站"), QStringLiteral("Velora论坛"), QStringLiteral("关于Velora")}));
    QStringList bar;
    for (QAction* a : w.viewBar()->actions()) bar << a->text();
    QCOMPARE(bar, (QStringList{QStringLiteral("成功今日"), QStringLiteral("日历"), QStringLiteral("任务"), QStringLiteral("人脉"),
                               QStringLiteral("日记资料"), QStringLiteral("成功资讯"), QStringLiteral("备忘录")}));
    QCOMPARE(w.windowTitle(), QStringLiteral("Velora，帮助您成功的个人管理软件"));
    QCOMPARE(w.statusText()->text(), QStringLiteral("   Velora 2.3 版，好，请告诉您的朋友；不好，请告诉我们。谢谢！  "));
  }

  // Each row: the views shown one after another, then the state the last one leaves.
  void menuState_data() {
    QTest::addColumn<QList<int>>("views");
    QTest::addColumn<bool>("importExport");
    QTest::addColumn<bool>("vCard");
    QTest::addColumn<bool>("deleteShown");
    QTest::addColumn<QString>("deleteCaption");
    QTest::addColumn<bool>("toToday");
    QTest::addColumn<bool>("fiveQuestions");
    QTest::newRow("0") << QList<int>{0} << false << true << false << "删除" << true << true;
    QTest::newRow("1") << QList<int>{1} << false << false << false << "从日历中删除" << true << false;
    QTest::newRow("2") << QList<int>{2} << true << false << true << "删除" << false << false;
    QTest::newRow("3") << QList<int>{3} << true << true << true << "删除" << false << false;
    QTest::newRow("1 then 0: vCard unchanged") << QList<int>{1, 0} << false << false << false << "删除" << true << true;
    QTest::newRow("3 then 4: unchanged") << QList<int>{3, 4} << true << true << true << "删除" << true << false;
    QTest::newRow("1 then 4: unchanged") << QList<int>{1, 4} << false << false << true << "删除" << true << false;
    QTest::newRow("2 then 5") << QList<int>{2, 5} << true << false << true << "删除" << false << false;
    QTest::newRow("3 then 6") << QList<int>{3, 6} << true << true << true << "删除" << false << false;
    QTest::newRow("0 then 7: none opened") << QList<int>{0, 7} << false << true << false << "删除" << true << true;
  }

  // The 到今天 action is hidden in every row, so its state is read through toTodayEnabled. ImportCsv
  // stays visible whatever view is shown.
  void menuState() {
    QFETCH(QList<int>, views);
    QFETCH(bool, importExport);
    QFETCH(bool, vCard);
    QFETCH(bool, deleteShown);
    QFETCH(QString, deleteCaption);
    QFETCH(bool, toToday);
    QFETCH(bool, fiveQuestions);
    MainWindow w;
    for (int v : views) w.showView(v);
    QCOMPARE(w.importMenu()->menuAction()->isVisible(), importExport);
    QCOMPARE(w.exportMenu()->menuAction()->isVisible(), importExport);
    QCOMPARE(w.action(MainAction::ImportVCard)->isVisible(), vCard);
    QCOMPARE(w.action(MainAction::ExportVCard)->isVisible(), vCard);
    QVERIFY(w.action(MainAction::ImportCsv)->isVisible());
    QCOMPARE(w.action(MainAction::Delete)->isVisible(), deleteShown);
    QCOMPARE(w.action(MainAction::Delete)->text(), deleteCaption);
    QCOMPARE(w.toTodayEnabled(), toToday);
    QVERIFY(!w.action(MainAction::ToToday)->isVisible());
    QCOMPARE(w.action(MainAction::SaveFiveQuestions)->isVisible(), fiveQuestions);
  }

  // A factory returning nullptr still gets a page, just an empty one. Views stay null until first
  // shown. The factory runs only for views 3 and 5 because the third switch reuses view 3.
  // viewShown still fires all three times, including for the reused view.
  void viewsAreCreatedOnFirstUseAndStayEmpty() {
    MainWindow w;
    QList<int> made;
    w.setViewFactory([&](int view, QWidget*) -> QWidget* {
      made << view;
      return nullptr;  // no view of its own yet: an empty page
    });
    for (int i = 0; i < kViewCount; ++i) QVERIFY(!w.view(i));
    QSignalSpy shown(&w, &MainWindow::viewShown);
    w.showView(3);
    QWidget* contacts = w.view(3);
    QVERIFY(contacts);
    QVERIFY(contacts->children().isEmpty());
    QVERIFY(w.toolbarAction(3)->isChecked());
    w.viewAction(5)->trigger();  // the 视图 menu selects the toolbar item
    QCOMPARE(w.currentView(), 5);
    QVERIFY(w.toolbarAction(5)->isChecked() && !w.toolbarAction(3)->isChecked());
    w.toolbarAction(3)->trigger();
    QCOMPARE(w.view(3), contacts);  // created once
    QCOMPARE(made, (QList<int>{3, 5}));
    QCOMPARE(shown.size(), 3);
    auto* area = w.findChild<QStackedWidget*>(QStringLiteral("viewArea"));
    QCOMPARE(area->currentWidget(), contacts);
  }

  // A small window shrinks the view bar's buttons instead of hiding the last ones.
  void everyViewButtonFitsASmallWindow() {
    MainWindow w;
    w.resize(800, 560);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QToolBar* bar = w.viewBar();
    for (int i = 0; i < kViewCount; ++i) {
      QWidget* button = bar->widgetForAction(w.toolbarAction(i));
      QVERIFY2(button && button->isVisible(), qPrintable(ToolbarCaption(i)));
      QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(ToolbarCaption(i)));
    }
    QVERIFY(bar->iconSize().height() < 40);
    // Room again: the large icons come back.
    w.resize(800, 760);
    QTRY_COMPARE(bar->iconSize().height(), 40);
  }

  // A view's toolbar wider than the default window widens it, up to the screen; a size the user chose stays.
  void theDefaultSizeShowsAViewsWholeToolBar_data() {
    QTest::addColumn<int>("buttons");
    QTest::newRow("fits the screen") << 3;
    QTest::newRow("wider than the screen") << 60;
  }
  // The factory records its toolbar's size hint. The window must end up at least as wide as that
  // hint plus the view bar's hint, capped at the screen's available width, and never narrower than
  // it started. The 60-button row exceeds the screen, so the cap decides. The second window was
  // resized explicitly first, so showing the view must leave 500×400 alone.
  void theDefaultSizeShowsAViewsWholeToolBar() {
    QFETCH(int, buttons);
    MainWindow w;
    const QSize start = w.size();
    int hint = 0;
    w.setViewFactory([&](int, QWidget* parent) -> QWidget* {
      auto* page = new QWidget(parent);
      auto* bar = new QToolBar(page);
      for (int i = 0; i < buttons; ++i) bar->addAction(QStringLiteral("很长的工具按钮%1").arg(i));
      hint = bar->sizeHint().width();
      return page;
    });
    w.showView(2);
    const QRect available = w.screen()->availableGeometry();
    QVERIFY(w.width() <= available.width());
    QVERIFY(w.width() >= qMin(available.width(), hint + w.viewBar()->sizeHint().width()));
    QVERIFY(w.width() >= start.width());

    MainWindow chosen;
    chosen.setViewFactory([&](int, QWidget* parent) -> QWidget* {
      auto* page = new QWidget(parent);
      auto* bar = new QToolBar(page);
      for (int i = 0; i < buttons; ++i) bar->addAction(QStringLiteral("很长的工具按钮%1").arg(i));
      return page;
    });
    chosen.resize(500, 400);
    chosen.showView(2);
    QCOMPARE(chosen.size(), QSize(500, 400));
  }

  // Once a view exists, choosing it again (switch and repaint) stays well under 100 ms.
  void viewSwitchingIsQuick() {
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int i = 0; i < kViewCount; ++i) w.showView(i);
    qint64 worst = 0, total = 0;
    int switches = 0;
    QElapsedTimer timer;
    for (int round = 0; round < 5; ++round) {
      for (int i = 0; i < kViewCount; ++i) {
        timer.start();
        w.toolbarAction(i)->trigger();
        w.repaint();
        const qint64 ns = timer.nsecsElapsed();
        worst = qMax(worst, ns);
        total += ns;
        ++switches;
      }
    }
    qInfo("view switch: mean %.2f ms, worst %.2f ms over %d switches", total / 1e6 / switches, worst / 1e6, switches);
    QVERIFY(worst < 100'000'000);
  }

  // After login, the listed actions are disabled because no command has been set for them yet.
  // setCommand for NewTask enables both the menu action and the tray action. Each trigger runs the
  // same callback, so the counter reaches 2.
  void laterWindowsAreDisabledUntilSupplied() {
    ShellRig s;
    QVERIFY(s.startLoggedIn());
    MainWindow* w = s.controller->mainWindow();
    for (MainAction id : {MainAction::ImportCsv, MainAction::ImportVCard, MainAction::ExportCsv, MainAction::ExportVCard,
                          MainAction::NewTask, MainAction::NewContact, MainAction::NewDocument, MainAction::NewStickyNote,
                          MainAction::SaveFiveQuestions, MainAction::Delete, MainAction::Search, MainAction::PasswordSafe})
      QVERIFY2(!w->action(id)->isEnabled(), qPrintable(w->action(id)->text()));
    for (MainAction id : {MainAction::ChangePassword, MainAction::SwitchUser, MainAction::Exit, MainAction::PrivacyLock,
                          MainAction::TimedShutdown, MainAction::CompactDatabase, MainAction::BackupDatabase,
                          MainAction::RestoreDatabase, MainAction::Options, MainAction::HelpContents, MainAction::About})
      QVERIFY2(w->action(id)->isEnabled(), qPrintable(w->action(id)->text()));
    QVERIFY(!s.controller->trayAction(TrayItem::NewTask)->isEnabled());
    QVERIFY(!s.controller->trayAction(TrayItem::DeskCalendar)->isEnabled());

    int runs = 0;
    s.controller->setCommand(ShellCommand::NewTask, [&] { ++runs; });
    QVERIFY(w->action(MainAction::NewTask)->isEnabled());
    QVERIFY(s.controller->trayAction(TrayItem::NewTask)->isEnabled());
    w->action(MainAction::NewTask)->trigger();
    s.controller->trayAction(TrayItem::NewTask)->trigger();
    QCOMPARE(runs, 2);
  }

  // Without the VENDOR keys, the status link is hidden and the four web actions are disabled. With
  // HomePage and ForumPage set, the opens happen in this order: the link click, online help and
  // feedback as HomePage followed by Bangzhu.htm and Jianyi.htm, the vendor site as HomePage
  // itself, and the forum as ForumPage.
  void vendorAddresses() {
    {
      ShellRig s;
      QVERIFY(s.startLoggedIn());
      MainWindow* w = s.controller->mainWindow();
      QVERIFY(!w->statusLink()->isVisible());
      for (MainAction id : {MainAction::OnlineHelp, MainAction::Feedback, MainAction::VendorSite, MainAction::Forum})
        QVERIFY(!w->action(id)->isEnabled());
    }
    ShellRig s;
    WriteIni(s.paths, QStringLiteral("VENDOR"), QStringLiteral("HomePage"), QStringLiteral("https://velora.example/"));
    WriteIni(s.paths, QStringLiteral("VENDOR"), QStringLiteral("ForumPage"), QStringLiteral("https://bbs.velora.example"));
    QVERIFY(s.startLoggedIn());
    MainWindow* w = s.controller->mainWindow();
    QVERIFY(w->statusLink()->isVisible());
    QCOMPARE(w->statusLink()->text(), QStringLiteral("https://velora.example/"));
    QTest::mouseClick(w->statusLink(), Qt::LeftButton);
    w->action(MainAction::OnlineHelp)->trigger();
    w->action(MainAction::Feedback)->trigger();
    w->action(MainAction::VendorSite)->trigger();
    w->action(MainAction::Forum)->trigger();
    QStringList opened;
    for (const auto& call : s.shell().calls) {
      QCOMPARE(call.routine, QStringLiteral("OpenInBrowser"));
      opened << call.argument;
    }
    QCOMPARE(opened, (QStringList{QStringLiteral("https://velora.example/"), QStringLiteral("https://velora.example/Bangzhu.htm"),
                                  QStringLiteral("https://velora.example/Jianyi.htm"), QStringLiteral("https://velora.example/"),
                                  QStringLiteral("https://bbs.velora.example")}));
  }

  // With ExitSoft "0", closing the main window only hides it and leaves the session open, while
  // the 退出 action still ends the program. Without the key, closing ends the program at once.
  void closeButtonFollowsExitSoft() {
    {
      ShellRig s;
      WriteIni(s.paths, QStringLiteral("SYS"), QStringLiteral("ExitSoft"), QStringLiteral("0"));
      QVERIFY(s.startLoggedIn());
      QSignalSpy ended(s.controller.get(), &ShellController::programEnded);
      s.controller->mainWindow()->close();
      QVERIFY(!s.controller->mainWindow()->isVisible());
      QCOMPARE(ended.size(), 0);
      QVERIFY(s.controller->session()->isOpen());
      s.controller->mainWindow()->action(MainAction::Exit)->trigger();  // "退出" ends it anyway
      QCOMPARE(ended.size(), 1);
    }
    {
      ShellRig s;
      QVERIFY(s.startLoggedIn());
      QSignalSpy ended(s.controller.get(), &ShellController::programEnded);
      s.controller->mainWindow()->close();
      QCOMPARE(ended.size(), 1);
      QVERIFY(!s.controller->mainWindow()->isVisible());
    }
  }

  // Minimising hides the window, and QTRY waits for that because it follows the state change. A
  // left press on the tray shows the window again with its minimised state cleared.
  void minimisingHidesToTheNotificationArea() {
    ShellRig s;
    QVERIFY(s.startLoggedIn());
    MainWindow* w = s.controller->mainWindow();
    w->showMinimized();
    QTRY_VERIFY(!w->isVisible());
    s.tray().pressLeft();
    QVERIFY(w->isVisible());
    QVERIFY(!(w->windowState() & Qt::WindowMinimized));
  }
};

VELORA_QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
