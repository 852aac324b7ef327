// The desk calendar: shown and hidden by F6, the tray item and the login's [SYS] showTopfrm; its
// skins; the 资讯 page's saying and rows (library titles unless news is allowed and addressed);
// the to-do rows three at a time; the search page's addresses; the quick memo; docking and sliding.

#include "shell_fixture.h"
#include "library/libraryservice.h"
#include "memos/memoservice.h"
#include "platform/fake/fakewindowdocking.h"
#include "tasks/taskservice.h"
#include "text/gb18030.h"
#include "ui/deskcalendar/deskcalendarsubsystem.h"
#include "ui/deskcalendar/deskcalendarwindow.h"
#include "ui/tasks/tasksubsystem.h"
#include "ui_test_runner.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include "test_text.h"

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {


// An unreadable or missing file yields an empty array, so a skin file that was never written
// compares against an empty string.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class DeskCalendarTest : public QObject {
  Q_OBJECT

 private:
  // Builds a shell with a user already logged in and the task and desk calendar subsystems
  // attached; ok is true only when the controller started and the login succeeded, so every test
  // checks it before going on.
  struct Rig {
    ShellRig s;
    std::unique_ptr<TaskSubsystem> tasks;
    std::unique_ptr<DeskCalendarSubsystem> desk;
    // Points into the FakeWindowDocking that the desk subsystem owns once it is moved in; it stays
    // usable only while desk is alive.
    FakeWindowDocking* docking = nullptr;
    bool ok = false;
    // The user and the showTopfrm key are written before s.make(), and `before` runs between them,
    // so a test can add or override ini keys before the controller reads them. An early return
    // leaves ok false.
    explicit Rig(bool showAtLogin = false, std::function<void(const AppPaths&)> before = {}) {
      if (!InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret"))) return;
      WriteIni(s.paths, QStringLiteral("SYS"), QStringLiteral("showTopfrm"), showAtLogin ? QStringLiteral("1") : QStringLiteral("0"));
      if (before) before(s.paths);
      s.make();
      tasks = std::make_unique<TaskSubsystem>(*s.controller, *s.platform);
      auto dock = std::make_unique<FakeWindowDocking>();
      // The raw pointer is taken before std::move hands ownership to the subsystem, because dock
      // is empty afterwards.
      docking = dock.get();
      desk = std::make_unique<DeskCalendarSubsystem>(*s.controller, *s.platform, *tasks, nullptr, nullptr, std::move(dock));
      // A fixed 9:00 on kToday makes the date labels and a memo's creation time predictable.
      desk->setClock([] { return QDateTime(kToday, QTime(9, 0)); });
      ok = s.controller->start() && s.loginAs(QStringLiteral("alice"), QStringLiteral("secret"));
    }
    // The program exits first, then desk is destroyed before tasks, because desk was built holding
    // a reference to *tasks.
    ~Rig() {
      s.controller->exitProgram();
      desk.reset();
      tasks.reset();
    }
    db::Database& db() { return s.controller->session()->db(); }
    DeskCalendarWindow* window() { return desk->calendarWindow(); }
    // F6 toggles the window, so it is pressed only when no window exists yet or it is hidden;
    // pressing it on a visible window would hide it again.
    DeskCalendarWindow* open() {
      if (!window() || !window()->isVisible()) s.hotKeys().press(kHotKeyF6);
      return window();
    }
    // Keeps the arguments of the shell's OpenInBrowser calls in call order, so tests can compare
    // the exact sequence of opened addresses.
    QList<QString> browserCalls() {
      QList<QString> out;
      for (const auto& c : s.shell().calls)
        if (c.routine == u"OpenInBrowser") out << c.argument;
      return out;
    }
    // Each comparison adds 1 when the host matches and 0 when it does not.
    int newsRequests(const QString& host) {
      int n = 0;
      for (const auto& r : s.platform->fakeHttp().requests) n += r.url.host() == host;
      return n;
    }
    // Scans from the end to find the newest request to that host and returns -1 when there is
    // none; the index is then passed to respond() or fail().
    int lastNewsRequest(const QString& host) {
      const auto& requests = s.platform->fakeHttp().requests;
      for (int i = int(requests.size()) - 1; i >= 0; --i)
        if (requests[i].url.host() == host) return i;
      return -1;
    }
  };

 private slots:
  // --- Showing ---

  void f6AndTheTrayItemToggleAToolWindowKeptOnTop() {
    Rig r;
    QVERIFY(r.ok);
    QVERIFY(!r.window());  // made on first use
    QVERIFY(r.s.hotKeys().press(kHotKeyF6));
    DeskCalendarWindow* w = r.window();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    // The window type is compared through Qt::WindowType_Mask so that hint flags such as
    // stay-on-top do not spoil the equality with Qt::Tool.
    QVERIFY(w->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(w->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(w->height() >= 190);
    QVERIFY(w->width() >= 350);
    // With no saved left edge, the window sits 4 pixels below the top of the screen area.
    QCOMPARE(w->y(), w->screenArea().top() + 4);
    QCOMPARE(w->currentPage(), int(DeskCalendarWindow::NewsPage));
    QCOMPARE(w->dateLabel()->text(), S(u"3月1日 星期五"));
    QCOMPARE(w->lunarLabel()->text(), S(u"农历正月廿一"));
    // A non-empty keptAbove shows that the window asked the docking layer to keep it above other
    // windows.
    QVERIFY(!r.docking->keptAbove.isEmpty());
    QVERIFY(r.s.hotKeys().press(kHotKeyF6));
    QVERIFY(!w->isVisible());
    QAction* item = r.s.controller->trayAction(TrayItem::DeskCalendar);
    item->trigger();
    QVERIFY(w->isVisible());
    QCOMPARE(r.window(), w);  // the same window again
    item->trigger();
    QVERIFY(!w->isVisible());
  }

  void loginShowsItWhenShowTopfrmIsOn() {
    // With showTopfrm at 1 the login alone shows the window; with 0 not even a hidden window is
    // created.
    Rig on(true);
    QVERIFY(on.ok);
    QVERIFY(on.window() && on.window()->isVisible());
    Rig off(false);
    QVERIFY(off.ok);
    QVERIFY(!off.window());
  }

  void savedLeftPlacesItAndAMoveIsKept() {
    // DLeft is 120, so the window opens at left + 120 and top + 4.
    Rig r(false, [](const AppPaths& p) { WriteIni(p, QStringLiteral("MainWindow"), QStringLiteral("DLeft"), QStringLiteral("120")); });
    QVERIFY(r.ok);
    DeskCalendarWindow* w = r.open();
    QCOMPARE(w->pos(), QPoint(w->screenArea().left() + 120, w->screenArea().top() + 4));
    // A drag by the title bar ends with the left edge written to config.ini.
    QWidget* title = w->findChild<QWidget*>(QStringLiteral("deskCalendarTitle"));
    QVERIFY(title);
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(5, 5));
    // The move event is built by hand so that it reports the left button held while the global
    // position shifts 60 pixels to the right.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), title->mapToGlobal(QPointF(5, 5)) + QPointF(60, 0), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(title, &move);
    QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(65, 5));
    QCOMPARE(IniValue(r.s.paths, QStringLiteral("MainWindow"), QStringLiteral("DLeft")), QString::number(w->x()));
    // 120 saved + 60 dragged = left + 180.
    QCOMPARE(w->x(), w->screenArea().left() + 180);
  }

  // --- Skins ---

  void skinComesFromSkinIdAndTheSkinMenu() {
    // SKINID is written before start-up, so skin 2 is the one applied on the first open.
    Rig r(false, [](const AppPaths& p) { WriteIni(p, QStringLiteral("SYS"), QStringLiteral("SKINID"), QStringLiteral("2")); });
    QVERIFY(r.ok);
    // The file of skin 2 went missing: it is written out again before it is applied.
    const QString two = r.s.paths.file(QStringLiteral("res/skins/myskin2.uskn"));
    // The file is deleted after start-up, so the open itself must write it back before applying
    // it.
    QFile::remove(two);
    DeskCalendarWindow* w = r.open();
    QVERIFY(QFile::exists(two));
    QCOMPARE(w->styleSheet(), QString::fromUtf8(ReadAll(two)));
    QVERIFY(w->styleSheet().contains(u"deskCalendar"));
    // A skin of the user's own is taken as it is.
    const QString four = r.s.paths.file(QStringLiteral("res/skins/myskin4.uskn"));
    QFile f(four);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("QWidget#deskCalendar { background: #123456; }");
    f.close();
    // The menu action applies skin 4 and stores 4 under SKINID.
    r.s.controller->skinAction(4)->trigger();
    QCOMPARE(w->styleSheet(), QStringLiteral("QWidget#deskCalendar { background: #123456; }"));
    QCOMPARE(IniValue(r.s.paths, QStringLiteral("SYS"), QStringLiteral("SKINID")), QStringLiteral("4"));
    // A file that is no skin leaves the current one.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // These bytes do not make a skin; the trigger must keep the previous stylesheet rather than
    // blank it.
    f.write(QByteArray("\xff\xfe\x00\x01", 4));
    f.close();
    r.s.controller->skinAction(4)->trigger();
    QCOMPARE(w->styleSheet(), QStringLiteral("QWidget#deskCalendar { background: #123456; }"));
  }

  // --- 资讯 ---

  void withoutOnlineNewsTheRowsShowLibraryTitles() {
    Rig r(false, [](const AppPaths& p) {
      WriteIni(p, QStringLiteral("VENDOR"), QStringLiteral("NewsUrl"), QStringLiteral("https://news.example.com/n.asp"));
    });
    QVERIFY(r.ok);
    DeskCalendarWindow* w = r.open();
    // The fetch counts as failed even though no request was ever sent, and that is what selects
    // the library titles.
    QVERIFY(w->newsFetchFailed());
    QCOMPARE(r.newsRequests(QStringLiteral("news.example.com")), 0);  // InLine is off
    QVERIFY(!w->newsText(0).isEmpty());
    QVERIFY(!w->quoteLabel()->text().trimmed().isEmpty());
    // The saying is indented by four spaces.
    QVERIFY(w->quoteLabel()->text().startsWith(QStringLiteral("    ")));
    // The titles are library articles.
    library::LibraryService lib(r.db());
    const auto tree = lib.loadTree(library::Shelf::Articles);
    QVERIFY(tree);
    QStringList titles;
    for (const auto& n : tree->nodes) titles << n.title;
    // Row 0's tooltip must be one of the Articles shelf titles; the tooltip is printed if it is
    // not.
    QVERIFY2(titles.contains(w->newsRow(0)->toolTip()), qPrintable(w->newsRow(0)->toolTip()));
  }

  void onlineNewsIsFetchedAndOpened() {
    Rig r(false, [](const AppPaths& p) {
      // InLine at 1 is what allows the online fetch to the NewsUrl host.
      WriteIni(p, QStringLiteral("SYS"), QStringLiteral("InLine"), QStringLiteral("1"));
      WriteIni(p, QStringLiteral("VENDOR"), QStringLiteral("NewsUrl"), QStringLiteral("https://news.example.com/n.asp"));
    });
    QVERIFY(r.ok);
    DeskCalendarWindow* w = r.open();
    const QString host = QStringLiteral("news.example.com");
    const int index = r.lastNewsRequest(host);
    QVERIFY(index >= 0);
    // The request must carry the query item ok=ok.
    QCOMPARE(QUrlQuery(r.s.platform->fakeHttp().requests[index].url).queryItemValue(QStringLiteral("ok")), QStringLiteral("ok"));
    // Fields are separated by char(24) and read in threes (caption, text, address), giving two
    // rows; the second address is a file address rather than a web one.
    QByteArray body = toGb18030(S(u"要闻")) + char(24) + toGb18030(S(u"天气晴")) + char(24) + "https://news.example.com/1" +
                      char(24) + toGb18030(S(u"本地")) + char(24) + toGb18030(S(u"路况")) + char(24) + "file:///etc/passwd";
    QVERIFY(r.s.platform->fakeHttp().respond(index, body));
    QVERIFY(!w->newsFetchFailed());
    // Caption and text are joined by a full-width colon, for example 要闻 + 天气晴 gives 要闻：天气晴.
    QCOMPARE(w->newsText(0), S(u"要闻：天气晴"));
    QCOMPARE(w->newsText(1), S(u"本地：路况"));
    w->newsRow(0)->click();
    w->newsRow(1)->click();  // not a web address: nothing opens
    QCOMPARE(r.browserCalls(), QList<QString>{QStringLiteral("https://news.example.com/1")});
    // A failed fetch falls back to library titles.
    w->showPage(DeskCalendarWindow::NewsPage);
    const int again = r.lastNewsRequest(host);
    QVERIFY(again > index);
    // Failing that newer request switches the rows back to library titles, replacing the fetched
    // ones.
    QVERIFY(r.s.platform->fakeHttp().fail(again, QStringLiteral("timeout")));
    QVERIFY(w->newsFetchFailed());
    QVERIFY(!w->newsText(0).isEmpty());
    QVERIFY(w->newsText(0) != S(u"要闻：天气晴"));
  }

  void aLongSayingMakesTheWindowTaller() {
    Rig r;
    QVERIFY(r.ok);
    library::LibraryService lib(r.db());
    const auto tree = lib.loadTree(library::Shelf::Sayings);
    QVERIFY(tree);
    qint64 first = 0;
    for (const auto& n : tree->nodes)
      if (n.type == library::NodeType::Item && (first == 0 || n.key < first)) first = n.key;
    QVERIFY(first > 0);
    // The chosen saying is replaced with 200 characters so that it has to wrap.
    QVERIFY(lib.saveSaying(first, QString(200, QChar(u'志'))));
    FakeWindowDocking docking;
    DeskCalendarWindow::Hooks hooks;
    hooks.database = [&r] { return &r.db(); };
    // A random hook that always returns 0 makes the pick repeatable; the test then expects the
    // long saying to be shown.
    hooks.random = [](int) { return 0; };
    DeskCalendarWindow w(hooks, docking);
    w.show();
    w.refresh();
    // At least three line breaks means at least four lines of text.
    QVERIFY(w.quoteLabel()->text().count(u'\n') >= 3);
    // The height is printed if the window did not grow beyond 190.
    QVERIFY2(w.height() > 190, qPrintable(QString::number(w.height())));
  }

  // --- 待办 ---

  void todoRowsPageByThreeAndOpenTheTask() {
    // The window is built directly from hooks, without a shell, so the to-do list is fully under
    // the test's control.
    FakeWindowDocking docking;
    QList<qint64> opened;
    QList<TodoEntry> list;
    // Ids run from 101 to 107 with titles 任务1 to 任务7; the third field is set only for 任务2, the one
    // row later checked for a reminder mark, and the fourth is i % 4, so 任务1 gets 1.
    for (int i = 1; i <= 7; ++i) list.append({100 + i, QStringLiteral("任务%1").arg(i), i == 2, i % 4});
    DeskCalendarWindow::Hooks hooks;
    hooks.todo = [&list] { return list; };
    hooks.openTask = [&opened](qint64 id) { opened << id; };
    DeskCalendarWindow w(hooks, docking);
    w.showPage(DeskCalendarWindow::TodoPage);
    // An empty slot on a short page reads as an empty string.
    auto rows = [&w] { return QStringList{w.todoText(0), w.todoText(1), w.todoText(2)}; };
    QCOMPARE(rows(), (QStringList{S(u"任务1"), S(u"任务2"), S(u"任务3")}));
    QVERIFY(!w.upButton()->isEnabled());
    w.downButton()->click();
    QCOMPARE(rows(), (QStringList{S(u"任务4"), S(u"任务5"), S(u"任务6")}));
    w.downButton()->click();
    // Seven rows at three per page leave only 任务7 on the third page.
    QCOMPARE(rows(), (QStringList{S(u"任务7"), QString(), QString()}));
    QVERIFY(!w.downButton()->isEnabled());
    w.todoRow(0)->click();
    // Row 0 of the third page is id 107.
    QCOMPARE(opened, QList<qint64>{107});
    // The task was completed in the editor: the list shrinks and the page follows it.
    list.removeLast();
    w.refresh();
    QCOMPARE(rows(), (QStringList{S(u"任务4"), S(u"任务5"), S(u"任务6")}));
    w.upButton()->click();
    QCOMPARE(rows(), (QStringList{S(u"任务1"), S(u"任务2"), S(u"任务3")}));
    // The reminder mark only where set; the priority mark by priority.
    auto mark = [&w](int row, const char* name) {
      // A mark counts as shown when its named QLabel holds a pixmap.
      return !w.todoRow(row)->findChild<QLabel*>(QString::fromLatin1(name))->pixmap().isNull();
    };
    QVERIFY(!mark(0, "reminder"));
    QVERIFY(mark(1, "reminder"));
    // Priority 1 (1 % 4) is enough for a priority mark.
    QVERIFY(mark(0, "priority"));
  }

  void todoPageListsTheUsersOpenTasks() {
    Rig r;
    QVERIFY(r.ok);
    tasks::TaskService service(r.db());
    QVERIFY(service.load());
    const QDateTime now(kToday, QTime(9, 0));
    // Two open tasks with priority 2 are saved through the service, outside the window.
    for (const char16_t* subject : {u"写周报", u"买菜"}) {
      tasks::SaveTaskRequest request;
      request.record = tasks::TaskRecord::emptyForm(now);
      request.record.subject = S(subject);
      request.record.priority = 2;
      QVERIFY(service.saveTask(request));
    }
    DeskCalendarWindow* w = r.open();
    w->showPage(DeskCalendarWindow::TodoPage);
    QStringList seen;
    // Pages through at most 50 times and stops when down is disabled, so the test does not depend
    // on where the new tasks sort.
    for (int page = 0; page < 50; ++page) {
      for (int i = 0; i < 3; ++i) seen << w->todoText(i);
      if (!w->downButton()->isEnabled()) break;
      w->pageDown();
    }
    QVERIFY(seen.contains(S(u"写周报")));
    QVERIFY(seen.contains(S(u"买菜")));
  }

  // --- 搜索 ---

  void searchOpensEachTickedEnginesAddress() {
    Rig r;
    QVERIFY(r.ok);
    DeskCalendarWindow* w = r.open();
    w->showPage(DeskCalendarWindow::SearchPage);
    // These two engines have no box at all.
    QVERIFY(!w->engineBox(S(u"雅虎")));
    QVERIFY(!w->engineBox(S(u"彩铃")));
    // By default 百度 and google are ticked and 必应 is not.
    QVERIFY(w->engineBox(S(u"百度"))->isChecked());
    QVERIFY(w->engineBox(S(u"google"))->isChecked());
    QVERIFY(!w->engineBox(S(u"必应"))->isChecked());
    // A blank keyword opens nothing.
    w->keywordBox()->setText(QStringLiteral("   "));
    QTest::keyClick(w->keywordBox(), Qt::Key_Return);
    QVERIFY(r.browserCalls().isEmpty());
    w->engineBox(S(u"必应"))->setChecked(true);
    // The outer spaces are trimmed; the inner space, & and " are percent-encoded, and 成功 is
    // encoded as its UTF-8 bytes.
    w->keywordBox()->setText(S(u" 成功 & \"x\" "));
    QTest::keyClick(w->keywordBox(), Qt::Key_Return);
    // One address opens for each ticked engine, in the order 百度, google, 必应.
    QCOMPARE(r.browserCalls(), (QList<QString>{
                                   QStringLiteral("https://www.baidu.com/s?wd=%E6%88%90%E5%8A%9F%20%26%20%22x%22"),
                                   QStringLiteral("https://www.google.com/search?q=%E6%88%90%E5%8A%9F%20%26%20%22x%22"),
                                   QStringLiteral("https://www.bing.com/search?q=%E6%88%90%E5%8A%9F%20%26%20%22x%22"),
                               }));
  }

  // --- 便笺 ---

  void memoPageStoresAMemoWithItsLabels() {
    Rig r;
    QVERIFY(r.ok);
    DeskCalendarWindow* w = r.open();
    w->showPage(DeskCalendarWindow::MemoPage);
    r.s.answers.clear();
    // Text made only of whitespace counts as empty: one warning is shown and nothing is stored.
    w->memoBox()->setPlainText(QStringLiteral("  \n "));
    w->memoSaveButton()->click();
    QCOMPARE(r.s.answers.texts(), QStringList{S(u"请填写便笺！")});
    QCOMPARE(r.s.answers.all().first().icon, MsgIcon::Warning);
    memos::MemoService memos(r.db());
    // The keys listed before saving let the new memo be found by difference, whatever memos
    // already exist.
    QSet<qint64> before;
    const auto listed = memos.list();
    QVERIFY(listed);
    for (const memos::Memo& m : *listed) before << m.key;
    w->memoBox()->setPlainText(S(u"记得给妈妈打电话"));
    // The trailing space in the label is checked below only with contains().
    w->memoLabelBox()->setText(S(u"家庭 "));
    w->memoSaveButton()->click();
    QList<memos::Memo> added;
    const auto relisted = memos.list();
    QVERIFY(relisted);
    for (const memos::Memo& m : *relisted)
      if (!before.contains(m.key)) added << m;
    QCOMPARE(added.size(), 1);
    QCOMPARE(added[0].text, S(u"记得给妈妈打电话"));
    // The creation time comes from the rig's fixed clock.
    QCOMPARE(added[0].created, QDateTime(kToday, QTime(9, 0)));
    QVERIFY(memos.labelText(added[0].key)->contains(S(u"家庭")));
    // Both boxes are cleared after a successful save.
    QVERIFY(w->memoBox()->toPlainText().isEmpty());
    QVERIFY(w->memoLabelBox()->text().isEmpty());
    // The memo page makes the window no taller than it needs.
    QCOMPARE(w->height(), 190);
  }

  // --- Docking ---

  void dockedAtTheTopItSlidesAwayAndBack() {
    Rig r;
    QVERIFY(r.ok);
    DeskCalendarWindow* w = r.open();
    QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QRect screen = w->screenArea();
    QCOMPARE(w->dockEdge(), desk::DockEdge::None);  // 4 below the top: not docked yet
    // While the window is undocked, a tick with the pointer far away leaves it where it is.
    w->dockTick(QPoint(screen.right() - 2, screen.bottom() - 2));
    QCOMPARE(w->y(), screen.top() + 4);
    // A drag above the screen top is clamped to the top and docks the window to that edge.
    w->placeDragged(QPoint(screen.left() + 200, screen.top() - 50));  // dragged past the top
    QCOMPARE(w->pos(), QPoint(screen.left() + 200, screen.top()));
    QCOMPARE(w->dockEdge(), desk::DockEdge::Top);
    w->dockTick(QPoint(screen.right() - 2, screen.bottom() - 2));
    // Slid away, the window keeps a 3-pixel strip showing: with a height of 190, y is top - 187.
    QCOMPARE(w->y(), screen.top() + 3 - w->height());
    w->dockTick(QPoint(w->x() + 10, screen.top() + 1));  // the pointer on the strip
    QCOMPARE(w->y(), screen.top());
    // "sysmin" slides it away at once.
    w->titleButton(QStringLiteral("sysmin"))->click();
    QCOMPARE(w->y(), screen.top() + 3 - w->height());
    // "sysclose" hides it.
    w->titleButton(QStringLiteral("sysclose"))->click();
    QVERIFY(!w->isVisible());
  }

  void withoutWindowPlacementItIsANormalWindowOnTop() {
    FakeWindowDocking docking;
    // Without sliding support the window keeps its frame and never slides.
    docking.slide = false;
    DeskCalendarWindow w({}, docking);
    w.show();
    QVERIFY(!w.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QRect screen = w.screenArea();
    w.move(screen.left() + 100, screen.top());
    // Even with the edge forced to Top, the tick below must not move the window.
    w.setDockEdge(desk::DockEdge::Top);
    w.dockTick(QPoint(screen.right() - 2, screen.bottom() - 2));
    QCOMPARE(w.pos(), QPoint(screen.left() + 100, screen.top()));
  }

  void privacyLockHidesItUntilUnlocked() {
    Rig r;
    QVERIFY(r.ok);
    DeskCalendarWindow* w = r.open();
    // Locking hides the window, and F6 does not bring it back while the lock holds.
    r.s.controller->lockPrivacy();
    QVERIFY(!w->isVisible());
    r.s.hotKeys().press(kHotKeyF6);
    QVERIFY(!w->isVisible());
  }
};

VELORA_QTEST_MAIN(DeskCalendarTest)
#include "deskcalendar_test.moc"
