// The task view over the template database: headers, grouping and label filter with the controls
// they show or hide, the completed-task switch, ticking and the progress it leaves behind, the
// summary panel and its save question, the move buttons, deleting with its question, dropping with
// its question, the pop-up menu, the borrowed to-do panel, the editor callback, and the time it
// takes to load ten thousand tasks.

#include "ui/tasks/taskview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <memory>

#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "tasks/taskservice.h"
#include "ui/tasks/tasktreemodel.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"
#include "test_text.h"

using namespace velora;
using namespace velora::tasks;
using namespace velora::ui;

namespace {


// Same fixed day as the model tests: the seed, the view's clock and the second services in
// storedTree and elsewhere all use it.
const QDate kTodayTaskview(2024, 6, 3);
// Ten o'clock on kTodayTaskview; every service and view built here gets a lambda returning this.
const QDateTime kNowTaskview(kTodayTaskview, QTime(10, 0));

// Matches the full entry text exactly and returns the first hit; qFatal ends the run when no entry
// matches, and the return after it only satisfies the return type.
QAction* actionNamed(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  qFatal("no menu entry %s", qPrintable(text));
  return nullptr;
}

// Separators are skipped, so the lists compare only the entries a user can pick.
QStringList textsTaskview(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) out << a->text();
  return out;
}

// (id, parent id) of every row in the order a view walks them.
QList<QPair<qint64, qint64>> walk(const QAbstractItemModel& m, const QModelIndex& parent = {}) {
  QList<QPair<qint64, qint64>> out;
  for (int r = 0; r < m.rowCount(parent); ++r) {
    const QModelIndex i = m.index(r, 0, parent);
    out << qMakePair(i.data(TaskTreeModel::TaskIdRole).toLongLong(),
                     parent.data(TaskTreeModel::TaskIdRole).toLongLong());
    out << walk(m, i);
  }
  return out;
}

// Rows are held flat, each with the index of its parent row or a negative number at the top; the
// comparison with the model walk relies on rows being listed in the order a view walks them.
QList<QPair<qint64, qint64>> walk(const ViewTree& tree) {
  QList<QPair<qint64, qint64>> out;
  for (const ViewRow& r : tree.rows) out << qMakePair(r.taskId, r.parent < 0 ? 0 : tree.rows.at(r.parent).taskId);
  return out;
}

// Where the style puts a row's check box.
QRect checkRect(QTreeView* view, const QModelIndex& index) {
  QStyleOptionViewItem opt;
  opt.initFrom(view);
  opt.rect = view->visualRect(index);
  opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  opt.text = index.data().toString();
  opt.checkState = Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
  return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, view);
}

}  // namespace

// init gives each slot a seeded database, a shown task view and a message answerer; the fields
// below carry these from init to cleanup.
class TaskViewTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<TaskView> view_;
  // What every question through MessageGateway is answered with; a slot may change it before the
  // next question, and init puts it back to Yes.
  QMessageBox::StandardButton answer_ = QMessageBox::Yes;

  // qFatal on any failure, because a missing schema or seed would make every later check
  // meaningless; with seed false the database has only the schema.
  std::unique_ptr<db::Database> makeDatabase(const QString& name, bool seed) {
    auto opened =
        db::Database::open(dir_->filePath(name), QByteArrayLiteral("view-key"), db::Database::Mode::CreateIfMissing);
    if (!opened || !db::CreateSchema(**opened)) qFatal("database");
    if (seed && !SeedTemplate(**opened, kTodayTaskview)) qFatal("seed");
    return std::move(opened).value();
  }
  // Looks a task up by exact title and ends the run if none matches.
  qint64 idOf(const QString& subject) {
    auto v = db_->scalar(QStringLiteral("select id from mytask where rctitle=?"), {subject});
    if (!v || v->isNull()) qFatal("no task %s", qPrintable(subject));
    return v->toLongLong();
  }
  QVariant value(const QString& sql, qint64 id) {
    auto v = db_->scalar(sql, {id});
    return v ? *v : QVariant();
  }
  // Meant for count(*) queries taking one id; a failed query reads as 0.
  int count(const QString& sql, qint64 id) { return value(sql, id).toInt(); }
  TaskTreeModel* tree() { return view_->model(TaskView::TreePage); }
  TaskTreeModel* pending() { return view_->model(TaskView::PendingPage); }
  // The texts of the top-level rows, which are the group captions when a grouping is on.
  QStringList topCaptions(TaskTreeModel* m) {
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
    return out;
  }
  // The tree exactly as a fresh load of the database shows it.
  QList<QPair<qint64, qint64>> storedTree(bool showCompleted) {
    TaskService fresh(*db_, [] { return kNowTaskview; });
    if (!fresh.load()) qFatal("load");
    return walk(fresh.taskTree(S(u"全部"), kGroupNone, showCompleted));
  }
  // Children in the view's in-memory tree, hidden completed ones included.
  QList<qint64> children(qint64 parent) { return view_->service()->tree().childrenOf(parent); }

 private slots:
  // Both lambdas read their fields at call time: the answerer reads answer_ when a question is
  // asked, and the database provider returns whatever db_ holds at that moment, which
  // reloadFollowsTheSessionDatabase depends on when it swaps db_.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    db_ = makeDatabase(QStringLiteral("u.lcg"), true);
    answer_ = QMessageBox::Yes;
    MessageGateway::clearHistory();
    MessageGateway::setAnswerer([this](const MessageRequest&) { return answer_; });
    view_ = std::make_unique<TaskView>([this] { return db_.get(); }, [] { return kNowTaskview; });
    view_->resize(1100, 720);
    view_->show();
    // The view must be shown and exposed before reload so visualRect, mouse clicks and grabs see
    // real geometry.
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    view_->reload();
  }

  // The view goes first, so the database its provider returns still exists while it is being torn
  // down; the answerer is cleared before the next init sets a new one.
  void cleanup() {
    view_.reset();
    MessageGateway::setAnswerer(nullptr);
    db_.reset();
    dir_.reset();
  }

  // Checks the view as reload leaves it, with the template data and default settings.
  void startsAsThePagesDescribe() {
    QCOMPARE(view_->pages()->tabText(0), S(u"任务树"));
    QCOMPARE(view_->pages()->tabText(1), S(u"待办事项"));
    QCOMPARE(view_->labelHeader(TaskView::TreePage)->text(), S(u"标签：全部>>"));
    QCOMPARE(view_->groupHeader(TaskView::TreePage)->text(), S(u"排序：默认>>"));
    QCOMPARE(view_->labelHeader(TaskView::PendingPage)->text(), S(u"标签：全部>>"));
    QCOMPARE(view_->groupHeader(TaskView::PendingPage)->text(), S(u"排序：截止日期>>"));
    QCOMPARE(textsTaskview(view_->labelMenu(TaskView::TreePage)),
             (QStringList{S(u"全部"), S(u"健康"), S(u"入门"), S(u"学习"), S(u"家庭"), S(u"工作"), S(u"理财")}));
    QCOMPARE(textsTaskview(view_->groupMenu(TaskView::TreePage)),
             (QStringList{S(u"默认"), S(u"开始日期"), S(u"截止日期"), S(u"进度"), S(u"优先级")}));
    QCOMPARE(view_->showCompletedBox()->text(), S(u"显示已完成的任务"));
    QVERIFY(!view_->showCompletedBox()->isChecked());
    QCOMPARE(view_->moveButton(TaskView::Move::Left)->toolTip(), S(u"左移动"));
    QCOMPARE(view_->moveButton(TaskView::Move::Right)->toolTip(), S(u"右移动"));
    QCOMPARE(view_->moveButton(TaskView::Move::Up)->toolTip(), S(u"上移动"));
    QCOMPARE(view_->moveButton(TaskView::Move::Down)->toolTip(), S(u"下移动"));
    for (auto m : {TaskView::Move::Left, TaskView::Move::Right, TaskView::Move::Up, TaskView::Move::Down})
      QVERIFY(view_->moveButton(m)->isVisible());
    QStringList toolbar;
    for (QAction* a : view_->toolBar()->actions())
      if (!a->isSeparator()) toolbar << a->text();
    QCOMPARE(toolbar,
             (QStringList{S(u"新建任务"), S(u"新建子任务"), S(u"保存"), S(u"删除"), S(u"超级搜索"), S(u"在线资讯"),
                          S(u"资料下载"), S(u"视听下载"), S(u"密码箱"), S(u"定时关机"), S(u"保密窗口")}));
    // The progress bar shows 0% right after reload.
    QCOMPARE(view_->progressBar()->text(), QStringLiteral("0%"));

    // Completed tasks (and what hangs below them) are parked; the switch brings them back in place.
    const qint64 done = idOf(S(u"用备忘录记下随手想到的事"));
    // Completed tasks are hidden by default, and the rows still shown match a fresh load of the
    // stored tree with completed tasks left out.
    QVERIFY(!tree()->indexOfTask(done).isValid());
    QCOMPARE(walk(*tree()), storedTree(false));
    view_->showCompletedBox()->setChecked(true);
    QVERIFY(tree()->indexOfTask(done).isValid());
    // With the switch on, the completed task comes back under its own parent, not at the top
    // level.
    QCOMPARE(tree()->taskId(tree()->indexOfTask(done).parent()), idOf(S(u"开始使用 Velora")));
    QCOMPARE(walk(*tree()), storedTree(true));

    // The to-do list: the deepest open tasks under the due-date captions, every caption open.
    QCOMPARE(topCaptions(pending()), GroupCaptions(kGroupByEnd));
    // The to-do page lists the deepest open tasks: the course has open units below it, so it is
    // left out while its second unit is listed.
    QVERIFY(!pending()->indexOfTask(idOf(S(u"完成项目管理在线课程"))).isValid());
    QVERIFY(pending()->indexOfTask(idOf(S(u"第二单元：进度与风险控制"))).isValid());
    // The quote task hangs under a caption row, which carries no task id, so its parent reads as
    // 0.
    QCOMPARE(pending()->taskId(pending()->indexOfTask(idOf(S(u"回复客户的报价邮件"))).parent()), 0);
    QCOMPARE(pending()->indexOfTask(idOf(S(u"回复客户的报价邮件"))).parent().data().toString(), S(u"今日"));
    // Every caption of the to-do list starts expanded.
    for (int r = 0; r < pending()->rowCount(); ++r)
      QVERIFY(view_->treeView(TaskView::PendingPage)->isExpanded(pending()->index(r, 0)));
  }

  // Each row pairs a group menu entry with the mode it must switch to.
  void groupingShowsCaptionsAndHidesTheMoves_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("mode");
    QTest::newRow("start") << S(u"开始日期") << int(kGroupByStart);
    QTest::newRow("end") << S(u"截止日期") << int(kGroupByEnd);
    QTest::newRow("progress") << S(u"进度") << int(kGroupByProgress);
    QTest::newRow("priority") << S(u"优先级") << int(kGroupByPriority);
  }
  // Grouping hides the move buttons and the completed switch and turns dragging off, because a
  // grouped list has no tree order to change.
  void groupingShowsCaptionsAndHidesTheMoves() {
    QFETCH(QString, entry);
    QFETCH(int, mode);
    const auto before = walk(*tree());
    actionNamed(view_->groupMenu(TaskView::TreePage), entry)->trigger();
    QCOMPARE(view_->groupHeader(TaskView::TreePage)->text(), S(u"排序：") + entry + S(u">>"));
    QCOMPARE(view_->groupMode(TaskView::TreePage), mode);
    QCOMPARE(topCaptions(tree()), GroupCaptions(mode));
    for (auto m : {TaskView::Move::Left, TaskView::Move::Right, TaskView::Move::Up, TaskView::Move::Down})
      QVERIFY(!view_->moveButton(m)->isVisible());
    QVERIFY(!view_->showCompletedBox()->isVisible());
    QVERIFY(!view_->treeView(TaskView::TreePage)->dragEnabled());
    // Every task once, completed ones included, everything unfolded.
    QCOMPARE(tree()->taskIds().size(), view_->service()->tree().size());
    for (int r = 0; r < tree()->rowCount(); ++r)
      QVERIFY(view_->treeView(TaskView::TreePage)->isExpanded(tree()->index(r, 0)));
    // The to-do page keeps its own grouping.
    QCOMPARE(view_->groupMode(TaskView::PendingPage), int(kGroupByEnd));

    // Back to the default grouping, the tree must come back exactly as it was before, and the
    // controls reappear.
    actionNamed(view_->groupMenu(TaskView::TreePage), S(u"默认"))->trigger();
    QCOMPARE(view_->groupHeader(TaskView::TreePage)->text(), S(u"排序：默认>>"));
    QCOMPARE(walk(*tree()), before);
    QVERIFY(view_->moveButton(TaskView::Move::Up)->isVisible());
    QVERIFY(view_->showCompletedBox()->isVisible());
  }

  // A label filter keeps only the tasks carrying that label and turns moves off, but the completed
  // switch stays, since the grouping is still the default.
  void labelFilterListsTheTasksCarryingIt() {
    actionNamed(view_->labelMenu(TaskView::TreePage), S(u"家庭"))->trigger();
    QCOMPARE(view_->labelHeader(TaskView::TreePage)->text(), S(u"标签：家庭>>"));
    QCOMPARE(tree()->taskIds(), (QList<qint64>{idOf(S(u"周末家庭聚餐")), idOf(S(u"给爸爸准备生日礼物"))}));
    QVERIFY(!view_->moveButton(TaskView::Move::Right)->isVisible());
    QVERIFY(view_->showCompletedBox()->isVisible());  // still mode 0
    QVERIFY(!tree()->movesAllowed());
    // Filter and grouping together.
    actionNamed(view_->groupMenu(TaskView::TreePage), S(u"优先级"))->trigger();
    // Caption row 1 holds priority 1, following the caption order of the grouped model, and both
    // family tasks sit under it.
    QCOMPARE(tree()->rowCount(tree()->index(1, 0)), 2);  // both are 重要不紧急
    // The to-do page filters on its own.
    QCOMPARE(view_->labelFilter(TaskView::PendingPage), S(u"全部"));
    actionNamed(view_->labelMenu(TaskView::PendingPage), S(u"健康"))->trigger();
    QCOMPARE(pending()->taskIds(), QList<qint64>{idOf(S(u"半年一次的体检"))});
    QCOMPARE(view_->labelHeader(TaskView::PendingPage)->text(), S(u"标签：健康>>"));

    // A label that was deleted elsewhere: the next menu rebuild falls back to all.
    QVERIFY(DeleteLabels(*db_, LabelSet::Tasks, {S(u"家庭")}).isOk());
    view_->rebuildLabelMenu();
    QCOMPARE(view_->labelHeader(TaskView::TreePage)->text(), S(u"标签：全部>>"));
    QVERIFY(!textsTaskview(view_->labelMenu(TaskView::TreePage)).contains(S(u"家庭")));
  }

  // A real mouse click on the drawn check box goes through the view and its delegate, not only
  // through setData.
  void tickingByTheCheckBoxSetsTheProgress() {
    QTreeView* treeView = view_->treeView(TaskView::TreePage);
    const qint64 quote = idOf(S(u"回复客户的报价邮件"));
    QVERIFY(view_->selectTask(TaskView::TreePage, quote));
    QCOMPARE(view_->summaryTaskId(), quote);
    QCOMPARE(view_->progressBar()->value(), 0);
    const auto progress = [&] {
      return value(QStringLiteral("select progress from mytask where id=?"), quote).toInt();
    };

    // The same index is used for both clicks, which only works because ticking leaves the tree's
    // rows in place until the next rebuild.
    const QModelIndex row = tree()->indexOfTask(quote);
    treeView->scrollTo(row);
    QTest::mouseClick(treeView->viewport(), Qt::LeftButton, {}, checkRect(treeView, row).center());
    QCOMPARE(progress(), 100);
    QCOMPARE(view_->progressBar()->value(), 100);
    QCOMPARE(row.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Still shown (struck out) until the tree is rebuilt; gone from the to-do list.
    QVERIFY(tree()->indexOfTask(quote).isValid());
    // QTRY_VERIFY lets queued events run, since the to-do list may refresh only after the click
    // has returned.
    QTRY_VERIFY(!pending()->indexOfTask(quote).isValid());

    QTest::mouseClick(treeView->viewport(), Qt::LeftButton, {}, checkRect(treeView, row).center());
    // Unticking stores 50, not 0, and the task comes back into the to-do list.
    QCOMPARE(progress(), 50);
    QCOMPARE(view_->progressBar()->value(), 50);
    QTRY_VERIFY(pending()->indexOfTask(quote).isValid());

    // Ticking in the to-do list takes the task out of it.
    view_->setCurrentPage(TaskView::PendingPage);
    QTreeView* list = view_->treeView(TaskView::PendingPage);
    const qint64 c2 = idOf(S(u"第二单元：进度与风险控制"));
    const QModelIndex inList = pending()->indexOfTask(c2);
    list->scrollTo(inList);
    // Ticking on the to-do page writes the same progress and takes the row out of that list, while
    // the tree page shows the same task ticked.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkRect(list, inList).center());
    QCOMPARE(value(QStringLiteral("select progress from mytask where id=?"), c2).toInt(), 100);
    QTRY_VERIFY(!pending()->indexOfTask(c2).isValid());
    // The tree page shows it ticked.
    QCOMPARE(tree()->indexOfTask(c2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  }

  // A parent with open children is not in the to-do list; once all three children are ticked it
  // becomes the deepest open task of its branch and is listed instead.
  void parentEntersTheToDoListWhenItsLastChildIsDone() {
    const qint64 trip = idOf(S(u"规划暑期家庭旅行"));
    const QList<qint64> kids = children(trip);
    QCOMPARE(kids.size(), 3);
    for (qint64 k : kids) QVERIFY(pending()->indexOfTask(k).isValid());
    QVERIFY(!pending()->indexOfTask(trip).isValid());
    // setData is called on the tree model here, with no mouse, and the to-do list still follows.
    for (qint64 k : kids) QVERIFY(tree()->setData(tree()->indexOfTask(k), Qt::Checked, Qt::CheckStateRole));
    QTRY_VERIFY(pending()->indexOfTask(trip).isValid());
    for (qint64 k : kids) QVERIFY(!pending()->indexOfTask(k).isValid());
  }

  // Selecting a task fills the read-only summary fields and loads its whole family, from the
  // top-level ancestor down, into the family tree.
  void summaryPanelShowsTheTaskAndItsFamily() {
    const qint64 talk = idOf(S(u"与主管面谈职业发展"));
    QVERIFY(view_->selectTask(TaskView::TreePage, talk));
    QCOMPARE(view_->summaryField(TaskView::Field::Subject)->text(), S(u"与主管面谈职业发展"));
    QCOMPARE(view_->summaryField(TaskView::Field::Labels)->text(), S(u"工作"));
    // The seeded talk starts two days after kToday at 15:00 and ends at 16:00 the same day, shown
    // as yyyy-MM-dd HH:mm.
    const QString start = kTodayTaskview.addDays(2).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 15:00");
    QCOMPARE(view_->summaryField(TaskView::Field::Start)->text(), start);
    QCOMPARE(view_->summaryField(TaskView::Field::End)->text(),
             kTodayTaskview.addDays(2).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 16:00"));
    QVERIFY(view_->summaryField(TaskView::Field::Subject)->isReadOnly());
    // The family: the career goal and everything below it, the task selected.
    TaskTreeModel* family = view_->familyModel();
    const qint64 career = idOf(S(u"年度目标：提升职业能力"));
    QCOMPARE(family->rowCount(), 1);
    QCOMPARE(family->taskId(family->index(0, 0)), career);
    QCOMPARE(family->taskIds(), view_->service()->tree().subtree(career));
    QCOMPARE(family->taskId(view_->familyView()->currentIndex()), talk);
    // A relative only moves the selection there.
    const qint64 course = idOf(S(u"完成项目管理在线课程"));
    QVERIFY(view_->selectTask(TaskView::TreePage, course));
    QCOMPARE(family->taskId(view_->familyView()->currentIndex()), course);
    // A group caption empties the fields.
    actionNamed(view_->groupMenu(TaskView::TreePage), S(u"进度"))->trigger();
    // With grouping on, row 0 at the top is a caption, so the summary is cleared and its task id
    // reads 0.
    view_->treeView(TaskView::TreePage)->setCurrentIndex(tree()->index(0, 0));
    QCOMPARE(view_->summaryTaskId(), 0);
    QVERIFY(view_->summaryField(TaskView::Field::Subject)->text().isEmpty());
  }

  // Each page keeps its own selection, and the summary and family follow whichever page is
  // current.
  void switchingPagesLeavesNoStrayFamily() {
    const qint64 talk = idOf(S(u"与主管面谈职业发展"));
    QVERIFY(view_->selectTask(TaskView::TreePage, talk));
    QVERIFY(view_->familyModel()->rowCount() > 0);
    // The to-do page with nothing selected: neither the summary nor the family of the other page's task.
    view_->treeView(TaskView::PendingPage)->setCurrentIndex({});
    view_->pages()->setCurrentIndex(TaskView::PendingPage);
    QCOMPARE(view_->summaryTaskId(), 0);
    QVERIFY(view_->summaryField(TaskView::Field::Subject)->text().isEmpty());
    QCOMPARE(view_->familyModel()->rowCount(), 0);
    // A task picked there brings its own family; going back brings the first one's again.
    const qint64 reply = idOf(S(u"回复客户的报价邮件"));
    QVERIFY(view_->selectTask(TaskView::PendingPage, reply));
    QCOMPARE(view_->familyModel()->taskId(view_->familyView()->currentIndex()), reply);
    // Going back to the tree page shows its earlier selection again, with that task's family.
    view_->pages()->setCurrentIndex(TaskView::TreePage);
    QCOMPARE(view_->summaryTaskId(), talk);
    QCOMPARE(view_->familyModel()->taskId(view_->familyView()->currentIndex()), talk);
  }

  // The marks at the right edge of a selected row are drawn on a light plate, while the rest of
  // the row keeps the selection colour.
  void marksStayVisibleOnTheSelectedRow() {
    view_->showCompletedBox()->setChecked(true);
    QModelIndex repeating;
    // A std::function, so the lambda can call itself; the loop stops at the first row with the
    // repeat mark, and later recursive calls then return at once.
    std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
      for (int r = 0; r < tree()->rowCount(parent) && !repeating.isValid(); ++r) {
        const QModelIndex i = tree()->index(r, 0, parent);
        if (i.data(TaskTreeModel::MarksRole).toInt() & TaskTreeModel::RepeatMark) repeating = i;
        find(i);
      }
    };
    find({});
    QVERIFY(repeating.isValid());
    QTreeView* v = view_->treeView(TaskView::TreePage);
    v->setCurrentIndex(repeating);
    v->scrollTo(repeating);
    const QRect row = v->visualRect(repeating);
    const QImage shot = v->viewport()->grab().toImage();
    // Beside the marks at the right edge: a light plate, not the selection's blue.
    const QColor plate = shot.pixelColor(qMin(row.right(), shot.width() - 1) - 1, row.center().y());
    const QColor blue = v->palette().color(QPalette::Active, QPalette::Highlight);
    QVERIFY2(plate.lightness() > 200, qPrintable(plate.name()));
    // The rest of the row is still selected.
    QCOMPARE(shot.pixelColor(row.left() + row.width() / 2, row.top() + 1).rgb(), blue.rgb());
  }

  // The same edits are answered Yes in one row and No in the other.
  void summaryChangesAreSavedOrDropped_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes saves") << true;
    QTest::newRow("no drops") << false;
  }
  void summaryChangesAreSavedOrDropped() {
    QFETCH(bool, yes);
    const qint64 e1 = idOf(S(u"每天听十五分钟英语广播"));
    const qint64 quote = idOf(S(u"回复客户的报价邮件"));
    QVERIFY(view_->selectTask(TaskView::TreePage, e1));
    QProgressBar* bar = view_->progressBar();
    // A click at three quarters of the bar's width sets 75, since the bar maps the click's x
    // position onto 0 to 100; that alone marks the panel as modified.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    QCOMPARE(bar->value(), 75);
    QVERIFY(view_->summaryModified());
    view_->summaryEdit()->setPlainText(QStringLiteral("听了两周"));

    answer_ = yes ? QMessageBox::Yes : QMessageBox::No;
    MessageGateway::clearHistory();
    // Selecting another task with unsaved changes asks one Yes/No question, then moves on either
    // way.
    QVERIFY(view_->selectTask(TaskView::TreePage, quote));
    QCOMPARE(MessageGateway::history().size(), 1);
    const MessageRequest& asked = MessageGateway::history().first();
    QCOMPARE(asked.text, S(u"是否保存已修改的数据？"));
    QCOMPARE(asked.caption, QStringLiteral("Velora"));
    QCOMPARE(asked.icon, MsgIcon::Question);
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(view_->summaryTaskId(), quote);
    QVERIFY(!view_->summaryModified());
    // Yes writes 75 and the note; No keeps the seeded progress of 10 and leaves text5 null, which
    // reads as an empty string.
    QCOMPARE(value(QStringLiteral("select progress from mytask where id=?"), e1).toInt(), yes ? 75 : 10);
    QCOMPARE(value(QStringLiteral("select text5 from mytask where id=?"), e1).toString(),
             yes ? QStringLiteral("听了两周") : QString());
    QCOMPARE(tree()->indexOfTask(e1).data(TaskTreeModel::ProgressRole).toInt(), yes ? 75 : 10);

    // "保存" writes without a question; an unchanged panel writes nothing.
    MessageGateway::clearHistory();
    view_->summaryEdit()->setPlainText(QStringLiteral("已发"));
    view_->action(TaskView::Action::Save)->trigger();
    QCOMPARE(value(QStringLiteral("select text5 from mytask where id=?"), quote).toString(), QStringLiteral("已发"));
    QVERIFY(MessageGateway::history().isEmpty());
    QVERIFY(view_->selectTask(TaskView::TreePage, e1));
    QVERIFY(MessageGateway::history().isEmpty());
  }

  // Each move rewrites the stored order, and each walk check compares the shown tree with a fresh
  // load.
  void moveButtonsKeepTheStoredOrder() {
    const qint64 start = idOf(S(u"开始使用 Velora"));
    const qint64 s1 = idOf(S(u"在“成功今日”回答今天的成功五问"));
    const qint64 s2 = idOf(S(u"把常用联系人录入人脉"));
    const qint64 s3 = idOf(S(u"为下周安排日程并设置提醒"));
    // s4 is completed and hidden, yet it stays in children() and keeps its place through every
    // move.
    const qint64 s4 = idOf(S(u"用备忘录记下随手想到的事"));  // completed, hidden
    const auto click = [&](TaskView::Move m) { view_->moveButton(m)->click(); };

    QVERIFY(view_->selectTask(TaskView::TreePage, s2));
    click(TaskView::Move::Up);
    QCOMPARE(children(start), (QList<qint64>{s2, s1, s3, s4}));
    QCOMPARE(view_->selectedTaskId(TaskView::TreePage), s2);
    QCOMPARE(walk(*tree()), storedTree(false));
    // s2 is already first, so moving it up changes nothing.
    click(TaskView::Move::Up);  // first already
    QCOMPARE(children(start), (QList<qint64>{s2, s1, s3, s4}));

    // Down past the hidden completed task: it is skipped as the page does not show it.
    QVERIFY(view_->selectTask(TaskView::TreePage, s3));
    // The only sibling below s3 is the hidden s4, so Down changes nothing: moves step over rows
    // the page does not show.
    click(TaskView::Move::Down);
    QCOMPARE(children(start), (QList<qint64>{s2, s1, s3, s4}));
    QVERIFY(view_->selectTask(TaskView::TreePage, s2));
    click(TaskView::Move::Down);
    QCOMPARE(children(start), (QList<qint64>{s1, s2, s3, s4}));
    QCOMPARE(walk(*tree()), storedTree(false));

    // Indent: the previous sibling becomes the parent, and its row is open to show the task.
    click(TaskView::Move::Right);
    QCOMPARE(children(s1), QList<qint64>{s2});
    QCOMPARE(value(QStringLiteral("select nodelevel from mytask where id=?"), s2).toInt(), 2);
    QVERIFY(view_->treeView(TaskView::TreePage)->isExpanded(tree()->indexOfTask(s1)));
    QCOMPARE(view_->selectedTaskId(TaskView::TreePage), s2);
    QCOMPARE(walk(*tree()), storedTree(false));
    // Outdent: back directly after its former parent.
    click(TaskView::Move::Left);
    QCOMPARE(children(start), (QList<qint64>{s1, s2, s3, s4}));
    QCOMPARE(value(QStringLiteral("select nodelevel from mytask where id=?"), s2).toInt(), 1);

    // Outdenting a sub-task of a top-level task makes it top level, right after its former parent.
    QVERIFY(view_->selectTask(TaskView::TreePage, s3));
    // s3's parent is a top-level task, so s3 becomes top level, with parent 0 and level 0, placed
    // right after that task.
    click(TaskView::Move::Left);
    QCOMPARE(value(QStringLiteral("select parentid from mytask where id=?"), s3).toLongLong(), 0);
    QCOMPARE(value(QStringLiteral("select nodelevel from mytask where id=?"), s3).toInt(), 0);
    const QList<qint64> top = children(0);
    QCOMPARE(top.indexOf(s3), top.indexOf(start) + 1);
    click(TaskView::Move::Left);  // top level already
    QCOMPARE(children(0), top);
    QCOMPARE(walk(*tree()), storedTree(false));
    // A fresh load with completed tasks shown equals the view service's own tree, so the hidden
    // s4's stored place agrees too.
    QCOMPARE(storedTree(true), walk(view_->service()->taskTree(S(u"全部"), kGroupNone, true)));
  }

  // Moving a task rebuilds the tree, and a reload rebuilds it again; both times collapsed rows
  // stay collapsed and the selection is kept.
  void foldedRowsStayFoldedWhenTheTreeIsRebuilt() {
    QTreeView* v = view_->treeView(TaskView::TreePage);
    const qint64 family = idOf(S(u"家庭与生活"));
    const qint64 money = idOf(S(u"理财计划"));
    v->collapse(tree()->indexOfTask(family));
    QVERIFY(view_->selectTask(TaskView::TreePage, money));
    view_->moveButton(TaskView::Move::Up)->click();
    QVERIFY(!v->isExpanded(tree()->indexOfTask(family)));
    QVERIFY(v->isExpanded(tree()->indexOfTask(money)));
    view_->reload();
    QVERIFY(!v->isExpanded(tree()->indexOfTask(family)));
    QCOMPARE(view_->selectedTaskId(TaskView::TreePage), money);
  }

  // Deleting a task deletes its whole subtree and, for each task in it, its schedule rows and its
  // attachment rows.
  void deleteAsksThenRemovesTheSubtree() {
    const qint64 health = idOf(S(u"年度目标：拥有健康的身体"));
    const qint64 career = idOf(S(u"年度目标：提升职业能力"));
    const QList<qint64> family = view_->service()->tree().subtree(health);
    QCOMPARE(family.size(), 4);
    const qint64 checkup = idOf(S(u"半年一次的体检"));
    QVERIFY(count(QStringLiteral("select count(*) from rctable where groupid=?"), checkup) > 0);
    // An attachment row for the third task of the subtree, so the check below sees attachments
    // removed along with the task.
    QVERIFY(db_->exec(QStringLiteral("insert into dbsxfile (rcid,filename,filesize) values (?,'/tmp/a.txt','-1')"),
                      {family.at(2)}));
    QVERIFY(view_->selectTask(TaskView::TreePage, health));

    // Answering No leaves the task in place; the question is asked even so, and its text quotes
    // the task's title.
    answer_ = QMessageBox::No;
    MessageGateway::clearHistory();
    view_->action(TaskView::Action::Delete)->trigger();
    QCOMPARE(MessageGateway::history().size(), 1);
    const MessageRequest asked = MessageGateway::history().first();
    QCOMPARE(asked.text, S(u"确定删除选择\"年度目标：拥有健康的身体\"的数据以及与之有关的所有数据吗？"));
    QCOMPARE(asked.icon, MsgIcon::Question);
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(count(QStringLiteral("select count(*) from mytask where id=?"), health), 1);

    answer_ = QMessageBox::Yes;
    // deleteSelected asks the same question, this time answered Yes.
    view_->deleteSelected();
    for (qint64 id : family) {
      QCOMPARE(count(QStringLiteral("select count(*) from mytask where id=?"), id), 0);
      QCOMPARE(count(QStringLiteral("select count(*) from rctable where groupid=?"), id), 0);
      QCOMPARE(count(QStringLiteral("select count(*) from dbsxfile where rcid=?"), id), 0);
      QVERIFY(!tree()->indexOfTask(id).isValid());
      QVERIFY(!pending()->indexOfTask(id).isValid());
    }
    // The next sibling is selected and summarised.
    QCOMPARE(view_->selectedTaskId(TaskView::TreePage), career);
    QCOMPARE(view_->summaryTaskId(), career);
    QCOMPARE(walk(*tree()), storedTree(false));

    // On the to-do page the page's own selection goes; a group caption cannot be deleted.
    view_->setCurrentPage(TaskView::PendingPage);
    // Row 0 of the to-do page is a caption: deleting it asks nothing and removes nothing.
    view_->treeView(TaskView::PendingPage)->setCurrentIndex(pending()->index(0, 0));
    MessageGateway::clearHistory();
    view_->deleteSelected();
    QVERIFY(MessageGateway::history().isEmpty());
    const qint64 quote = idOf(S(u"回复客户的报价邮件"));
    QVERIFY(view_->selectTask(TaskView::PendingPage, quote));
    // The task selected on the to-do page is deleted, and it is gone from the tree page too.
    view_->deleteSelected();
    QCOMPARE(count(QStringLiteral("select count(*) from mytask where id=?"), quote), 0);
    QVERIFY(!tree()->indexOfTask(quote).isValid());
  }

  // The view installs a confirmation on its tree model that asks through MessageGateway before any
  // drop is written.
  void droppingAsksBeforeMoving() {
    const qint64 quote = idOf(S(u"回复客户的报价邮件"));
    const qint64 trip = idOf(S(u"规划暑期家庭旅行"));
    QMimeData data;
    data.setData(TaskTreeModel::mimeType(), QByteArray::number(quote));
    answer_ = QMessageBox::No;
    MessageGateway::clearHistory();
    // Answered No, the drop returns false and the quote task stays at the top level.
    QVERIFY(!tree()->dropMimeData(&data, Qt::MoveAction, -1, 0, tree()->indexOfTask(trip)));
    QCOMPARE(MessageGateway::history().size(), 1);
    QCOMPARE(MessageGateway::history().first().text, S(u"是否确认要移动该节点?"));
    QCOMPARE(value(QStringLiteral("select parentid from mytask where id=?"), quote).toLongLong(), 0);

    answer_ = QMessageBox::Yes;
    QVERIFY(tree()->dropMimeData(&data, Qt::MoveAction, -1, 0, tree()->indexOfTask(trip)));
    QCOMPARE(value(QStringLiteral("select parentid from mytask where id=?"), quote).toLongLong(), trip);
    // The trip task sits at level 1, so its new last child is stored at level 2; the view selects
    // the moved task and expands the trip to show it.
    QCOMPARE(value(QStringLiteral("select nodelevel from mytask where id=?"), quote).toInt(), 2);
    QCOMPARE(children(trip).last(), quote);
    QCOMPARE(view_->selectedTaskId(TaskView::TreePage), quote);
    QVERIFY(view_->treeView(TaskView::TreePage)->isExpanded(tree()->indexOfTask(trip)));
    QCOMPARE(walk(*tree()), storedTree(false));
  }

  // Entries are checked by text; the priority submenu lists "none" first and then four priorities.
  void popupMenuActsOnTheRowUnderTheMouse() {
    QCOMPARE(textsTaskview(view_->popupMenu()), (QStringList{S(u"展开子任务"), S(u"隐藏子任务"), S(u"编辑"), S(u"新建任务"),
                                                     S(u"新建子任务"), S(u"删除"), S(u"已完成"), S(u"优先级")}));
    QCOMPARE(textsTaskview(view_->priorityMenu()),
             (QStringList{S(u"无"), S(u"重要且紧急"), S(u"重要不紧急"), S(u"紧急不重要"), S(u"不紧急不重要")}));

    // Right-click on a group caption: "编辑" and "优先级" are off.
    actionNamed(view_->groupMenu(TaskView::TreePage), S(u"进度"))->trigger();
    QTreeView* v = view_->treeView(TaskView::TreePage);
    bool editOn = true, priorityOn = true;
    // The timer fires inside the menu's own event loop and closes the menu; the checks after the
    // emit rely on the emit not returning until the menu has closed.
    QTimer::singleShot(50, [&] {
      editOn = view_->action(TaskView::Action::Edit)->isEnabled();
      priorityOn = view_->priorityMenu()->isEnabled();
      view_->popupMenu()->close();
    });
    // On a caption row the pop-up turns Edit and the priority submenu off, since there is no task
    // to edit.
    emit v->customContextMenuRequested(v->visualRect(tree()->index(0, 0)).center());
    QVERIFY(!editOn);
    QVERIFY(!priorityOn);

    // On a task: both on; the priority entry writes the task and its schedule rows.
    const qint64 checkup = idOf(S(u"半年一次的体检"));
    const QModelIndex row = tree()->indexOfTask(checkup);
    v->scrollTo(row);
    QSignalSpy schedule(view_.get(), &TaskView::scheduleChanged);
    QTimer::singleShot(50, [&] {
      editOn = view_->action(TaskView::Action::Edit)->isEnabled();
      priorityOn = view_->priorityMenu()->isEnabled();
      actionNamed(view_->priorityMenu(), S(u"紧急不重要"))->trigger();
      view_->popupMenu()->close();
    });
    // Right-clicking a task also selects it, which is why the selection checks below see the
    // checkup.
    emit v->customContextMenuRequested(v->visualRect(row).center());
    QVERIFY(editOn);
    QVERIFY(priorityOn);
    QCOMPARE(view_->selectedTaskId(TaskView::TreePage), checkup);
    // The entries after "none" map to 0 to 3, so the third one stores 2, in the task and in every
    // one of its schedule rows.
    QCOMPARE(value(QStringLiteral("select tasklevel from mytask where id=?"), checkup).toInt(), 2);
    QCOMPARE(count(QStringLiteral("select count(*) from rctable where groupid=? and tasklevel<>2"), checkup), 0);
    QCOMPARE(tree()->indexOfTask(checkup).data(TaskTreeModel::PriorityRole).toInt(), 2);
    // One priority change emits scheduleChanged once.
    QCOMPARE(schedule.count(), 1);

    // "已完成": the task and its schedule rows at 100, out of the to-do list.
    QVERIFY(pending()->indexOfTask(checkup).isValid());
    // Completed acts on the current selection: progress 100 for the task and each of its schedule
    // rows, and the task leaves the to-do list.
    view_->action(TaskView::Action::Completed)->trigger();
    QCOMPARE(value(QStringLiteral("select progress from mytask where id=?"), checkup).toInt(), 100);
    QCOMPARE(count(QStringLiteral("select count(*) from rctable where groupid=? and rwjindw<>100"), checkup), 0);
    QVERIFY(!pending()->indexOfTask(checkup).isValid());
    QCOMPARE(view_->progressBar()->value(), 100);
    QCOMPARE(schedule.count(), 2);
    // "无" gives −1.
    actionNamed(view_->priorityMenu(), S(u"无"))->trigger();
    QCOMPARE(value(QStringLiteral("select tasklevel from mytask where id=?"), checkup).toInt(), -1);
  }

  void editorCallbackOpensAndTheViewFollowsTheSave() {
    QList<QPair<qint64, qint64>> opened;
    qint64 saved = 0;
    // The opener gets the task id, 0 for a new task, and the parent id; it returns the saved id,
    // or nullopt when nothing was saved, and the view follows only a saved id.
    view_->setEditorOpener([&](qint64 task, qint64 parent) -> std::optional<qint64> {
      opened << qMakePair(task, parent);
      if (task != 0) return std::nullopt;  // closed without saving
      SaveTaskRequest request;
      request.record = TaskRecord::emptyForm(kNowTaskview);
      request.record.parentId = parent;
      request.record.subject = QStringLiteral("新的子任务");
      auto outcome = view_->service()->saveTask(request);
      if (!outcome) return std::nullopt;
      saved = outcome->id;
      return saved;
    });
    const qint64 money = idOf(S(u"理财计划"));
    QVERIFY(view_->selectTask(TaskView::TreePage, money));
    view_->action(TaskView::Action::NewSubTask)->trigger();
    // A new sub-task opens the editor with task 0 and the selected task as parent.
    QCOMPARE(opened.last(), qMakePair(qint64(0), money));
    QVERIFY(saved != 0);
    QCOMPARE(children(money).last(), saved);
    QCOMPARE(view_->selectedTaskId(TaskView::TreePage), saved);
    QCOMPARE(view_->summaryField(TaskView::Field::Subject)->text(), QStringLiteral("新的子任务"));
    QCOMPARE(view_->familyModel()->taskId(view_->familyView()->currentIndex()), saved);
    // The family model shows the new child inside its parent's subtree, and the child is current
    // there.
    QCOMPARE(view_->familyModel()->taskIds(), view_->service()->tree().subtree(money));
    QVERIFY(pending()->indexOfTask(saved).isValid());

    // Double-click and "详细信息>>" open the editor on the task.
    QTreeView* v = view_->treeView(TaskView::TreePage);
    const QModelIndex row = tree()->indexOfTask(money);
    v->scrollTo(row);
    const QPoint onText = v->visualRect(row).center();
    // QtTest sends the double-click event alone; a real one follows a press on the same row.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, onText);
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, onText);
    // A double-click opens the editor on the existing task, with parent 0, since an existing task
    // needs no parent.
    QCOMPARE(opened.last(), qMakePair(money, qint64(0)));
    view_->detailsButton()->click();
    // The details button counts as the third opening and uses the task in the summary.
    QCOMPARE(opened.size(), 3);
    QCOMPARE(opened.last(), qMakePair(view_->summaryTaskId(), qint64(0)));
    view_->action(TaskView::Action::NewTask)->trigger();
    // A new task always gets parent 0; the opener saves it at the top level, and saved now holds
    // that last id.
    QCOMPARE(opened.last().second, 0);
    QCOMPARE(children(0).last(), saved);
  }

  // taskSaved for a task already in the tree rereads that task's row instead of resetting the
  // model, so folds, selection and scroll position stay.
  void aSaveUpdatesTheTaskInPlace() {
    TaskService* service = view_->service();
    QTreeView* v = view_->treeView(TaskView::TreePage);
    const qint64 money = idOf(S(u"理财计划"));
    const qint64 quote = idOf(S(u"回复客户的报价邮件"));
    const qint64 family = idOf(S(u"家庭与生活"));
    v->collapse(tree()->indexOfTask(family));
    // Changed behind the view's back: a full reload would show it, an update in place does not.
    QVERIFY(db_->exec(QStringLiteral("update mytask set rctitle='背后改的' where id=?"), {quote}));
    QSignalSpy resets(tree(), &QAbstractItemModel::modelReset);
    QSignalSpy schedule(view_.get(), &TaskView::scheduleChanged);

    auto record = service->loadTask(money);
    QVERIFY(record.isOk());
    SaveTaskRequest request;
    request.record = *record;
    request.record.subject = S(u"理财计划（每日）");
    request.record.progress = 30;
    request.record.start = QDateTime(kTodayTaskview.addDays(1), QTime(9, 0));
    request.record.end = QDateTime(kTodayTaskview.addDays(1), QTime(9, 30));
    request.record.repeats = true;
    request.record.repeat.kind = kRepeatDaily;
    request.record.repeat.interval = 1;
    request.record.repeat.start = kTodayTaskview.addDays(1);
    request.record.repeat.count = 5;
    request.record.repeat.byEndDate = false;
    auto saved = service->saveTask(request);
    QVERIFY(saved.isOk());
    view_->taskSaved(money);

    QCOMPARE(view_->service(), service);
    // No modelReset: the rows are the same, only one row's data changed.
    QCOMPARE(resets.count(), 0);  // same rows: expansion and scroll position stay
    const QModelIndex row = tree()->indexOfTask(money);
    QCOMPARE(row.data().toString(), S(u"理财计划（每日）"));
    QCOMPARE(row.data(TaskTreeModel::ProgressRole).toInt(), 30);
    QVERIFY(row.data(TaskTreeModel::MarksRole).toInt() & TaskTreeModel::RepeatMark);
    QCOMPARE(tree()->indexOfTask(quote).data().toString(), S(u"回复客户的报价邮件"));
    QVERIFY(!v->isExpanded(tree()->indexOfTask(family)));
    QCOMPARE(view_->selectedTaskId(TaskView::TreePage), money);
    QCOMPARE(view_->summaryField(TaskView::Field::Subject)->text(), S(u"理财计划（每日）"));
    QCOMPARE(schedule.count(), 1);
    // Its schedule: one row a day for five days, carrying the new subject and progress.
    auto rows = ScheduleRowsOfTask(*db_, money);
    QVERIFY(rows.isOk());
    QCOMPARE(rows->size(), 5);
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(rows->at(i).start, QDateTime(kTodayTaskview.addDays(1 + i), QTime(9, 0)));
      QCOMPARE(rows->at(i).title, S(u"理财计划（每日）"));
      QCOMPARE(rows->at(i).progress, 30);
    }

    // A task saved through another service (an editor opened elsewhere): the view reads that row.
    TaskService elsewhere(*db_, [] { return kNowTaskview; });
    QVERIFY(elsewhere.load().isOk());
    SaveTaskRequest child;
    child.record = TaskRecord::emptyForm(kNowTaskview);
    child.record.parentId = money;
    child.record.subject = QStringLiteral("别处新建的子任务");
    child.record.labelText = S(u"理财");
    auto made = elsewhere.saveTask(child);
    QVERIFY(made.isOk());
    view_->taskSaved(made->id);
    QCOMPARE(view_->service(), service);
    QCOMPARE(tree()->taskId(tree()->indexOfTask(made->id).parent()), money);
    QCOMPARE(children(money).last(), made->id);
    QVERIFY(pending()->indexOfTask(made->id).isValid());
    QCOMPARE(view_->selectedTaskId(TaskView::TreePage), made->id);
    // Adding the row rebuilds the tree, yet the folds survive, and the quote title is still the
    // old one, so the database was not reread as a whole.
    QVERIFY(!v->isExpanded(tree()->indexOfTask(family)));  // the rebuild kept the folds
    QCOMPARE(tree()->indexOfTask(quote).data().toString(), S(u"回复客户的报价邮件"));
    QCOMPARE(walk(*tree()), walk(service->taskTree(S(u"全部"), kGroupNone, false)));
  }

  // The to-do panel can be moved into another widget and used there, while the task view keeps its
  // models and actions.
  void theToDoPanelCanBeBorrowed() {
    QWidget host;
    QWidget* panel = view_->takeTaskListPanel(&host);
    QVERIFY(panel);
    QCOMPARE(panel->parentWidget(), &host);
    QVERIFY(view_->taskListPanelBorrowed());
    host.resize(500, 500);
    host.show();
    panel->resize(500, 500);
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    int editorOpened = 0;
    view_->setEditorOpener([&](qint64, qint64) -> std::optional<qint64> {
      ++editorOpened;
      return std::nullopt;
    });
    QSignalSpy activated(view_.get(), &TaskView::pendingTaskActivated);
    QTreeView* list = view_->treeView(TaskView::PendingPage);
    const qint64 quote = idOf(S(u"回复客户的报价邮件"));
    const QModelIndex row = pending()->indexOfTask(quote);
    list->scrollTo(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    // In the borrowed list a double-click emits pendingTaskActivated with the task id instead of
    // opening the editor.
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.first().first().toLongLong(), quote);
    QCOMPARE(editorOpened, 0);

    // The pop-up of the borrowed list acts on that list, whatever page the task view was left on.
    const qint64 onTree = idOf(S(u"理财计划"));
    view_->setCurrentPage(TaskView::TreePage);
    QVERIFY(view_->selectTask(TaskView::TreePage, onTree));
    const qint64 listed = idOf(S(u"预订交通和住宿"));
    const QModelIndex listedRow = pending()->indexOfTask(listed);
    list->scrollTo(listedRow);
    QTimer::singleShot(50, [&] {
      // Delete is answered Yes, as init set it, so the listed task is removed while the tree
      // page's selection stays.
      view_->action(TaskView::Action::Delete)->trigger();
      view_->popupMenu()->close();
    });
    emit list->customContextMenuRequested(list->visualRect(listedRow).center());
    QCOMPARE(count(QStringLiteral("select count(*) from mytask where id=?"), listed), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from mytask where id=?"), onTree), 1);
    QCOMPARE(view_->selectedTaskId(TaskView::TreePage), onTree);

    // showPendingTask takes the panel back first, then makes the to-do page current and selects
    // and summarises the task.
    view_->showPendingTask(quote);
    QVERIFY(!view_->taskListPanelBorrowed());
    QVERIFY(panel->parentWidget() != &host);
    QCOMPARE(view_->currentPage(), int(TaskView::PendingPage));
    QCOMPARE(view_->selectedTaskId(TaskView::PendingPage), quote);
    QCOMPARE(view_->summaryTaskId(), quote);
    QVERIFY(view_->pendingTaskIds().contains(quote));

    // Taken again; showing the task view brings it home by itself.
    view_->takeTaskListPanel(&host);
    view_->hide();
    view_->show();
    QVERIFY(!view_->taskListPanelBorrowed());
    QVERIFY(view_->pages()->widget(TaskView::PendingPage)->isAncestorOf(panel));
  }

  void reloadFollowsTheSessionDatabase() {
    // After a user switch the provider hands out another database; the view drops what it held.
    std::unique_ptr<db::Database> other = makeDatabase(QStringLiteral("other.lcg"), false);
    QVERIFY(
        other->exec(QStringLiteral("insert into mytask (rctitle,parentid,nodelevel,nodeindex,progress,tasklevel) "
                                   "values ('唯一的任务',0,0,1,0,-1)")));
    // The first task of both databases has id 1; an unsaved summary must not land on the other one.
    const qint64 first = idOf(S(u"开始使用 Velora"));
    QCOMPARE(first, 1);
    QVERIFY(view_->selectTask(TaskView::TreePage, first));
    view_->summaryEdit()->setPlainText(QStringLiteral("上一个用户的总结"));
    QVERIFY(view_->summaryModified());
    // After the swap the provider lambda returns the other database; reload must drop the unsaved
    // summary and the selection without asking.
    std::swap(db_, other);
    MessageGateway::clearHistory();
    view_->reload();
    QCOMPARE(tree()->taskIds(), QList<qint64>{1});
    QCOMPARE(tree()->index(0, 0).data().toString(), QStringLiteral("唯一的任务"));
    QCOMPARE(textsTaskview(view_->labelMenu(TaskView::TreePage)), QStringList{S(u"全部")});
    QCOMPARE(view_->summaryTaskId(), 0);
    QVERIFY(!view_->summaryModified());
    QCOMPARE(view_->selectedTaskId(TaskView::TreePage), 0);
    // With nothing selected and nothing modified, Save writes nothing and asks nothing.
    view_->action(TaskView::Action::Save)->trigger();
    QVERIFY(MessageGateway::history().isEmpty());
    // ifnull turns a null note into an empty string, so the comparison holds whether the column is
    // null or empty.
    QCOMPARE(value(QStringLiteral("select ifnull(text5,'') from mytask where id=?"), 1).toString(), QString());
    // Swapped back, db_ holds the seeded database again for cleanup, and the other one is
    // destroyed when this function returns.
    std::swap(db_, other);
  }

  // Pictures of the pages for a person to look at: VELORA_SHOTS_DIR=<folder> (best under xvfb-run).
  void screenshots() {
    const QString folder = qEnvironmentVariable("VELORA_SHOTS_DIR");
    // Skipped unless the variable names a folder.
    if (folder.isEmpty()) QSKIP("VELORA_SHOTS_DIR is not set");
    QVERIFY(QDir().mkpath(folder));
    const auto save = [&](const QString& name) {
      // processEvents lets pending layout and painting finish, so the grab shows the state just
      // set.
      QApplication::processEvents();
      QVERIFY(view_->grab().save(folder + u'/' + name));
    };
    view_->resize(1180, 760);
    view_->showCompletedBox()->setChecked(true);
    QVERIFY(view_->selectTask(TaskView::TreePage, idOf(S(u"与主管面谈职业发展"))));
    save(QStringLiteral("taskview-tree.png"));
    actionNamed(view_->groupMenu(TaskView::TreePage), S(u"截止日期"))->trigger();
    save(QStringLiteral("taskview-tree-by-end.png"));
    actionNamed(view_->groupMenu(TaskView::TreePage), S(u"默认"))->trigger();
    actionNamed(view_->labelMenu(TaskView::TreePage), S(u"家庭"))->trigger();
    save(QStringLiteral("taskview-tree-label.png"));
    view_->setCurrentPage(TaskView::PendingPage);
    QVERIFY(view_->selectTask(TaskView::PendingPage, idOf(S(u"半年一次的体检"))));
    save(QStringLiteral("taskview-todo.png"));
  }

  // Loading 10,000 tasks nested five levels deep into a fresh task view, up to its first paint.
  void benchmarkLoadTenThousandTasks() {
    // Only the schema, no seed: every row comes from the loop below, inside one transaction, and
    // any failed insert ends it with that status.
    std::unique_ptr<db::Database> big = makeDatabase(QStringLiteral("big.lcg"), false);
    const QDateTime base(QDate(2024, 6, 1), QTime(9, 0));
    const QStringList labels = {S(u"工作"), S(u"家庭"), S(u"学习")};
    const Status filled = big->transaction([&]() -> Status {
      for (const QString& l : labels)
        if (Status s = big->exec(QStringLiteral("insert into taskplaces (placesname,subplaces) values (?,'')"), {l});
            !s)
          return s;
      // Blocks of 20 at levels 0,1,2,3,4,4,3,4,2,3,4,1,2,3,4,4,1,2,3,4.
      static const int levels[20] = {0, 1, 2, 3, 4, 4, 3, 4, 2, 3, 4, 1, 2, 3, 4, 4, 1, 2, 3, 4};
      // parents[l] is the id of the last task inserted at level l, so a task at level l hangs
      // under parents[l-1].
      QList<qint64> parents(5, 0);
      // Running child index per level; after each insert the deeper levels restart at 0, since a
      // new parent starts a new run of children.
      int childCount[5] = {};
      for (int i = 0; i < 10000; ++i) {
        // E.g. i = 4 and i = 5 are both level 4 under the task from i = 3, with indices 1 and 2; i
        // = 6 is level 3 and gets index 2 under the task from i = 2, and the level-4 count starts
        // again.
        const int level = levels[i % 20];
        const qint64 parent = level == 0 ? 0 : parents[level - 1];
        // Top-level tasks take their index from the block number, so i = 20 gets 2.
        const int index = level == 0 ? i / 20 + 1 : ++childCount[level];
        // Starts spread from 30 days before base to 89 days after it, e.g. i = 10 gives 40 days
        // after; every ninth task has progress 100, the others (i*13)%100, e.g. 13 for i = 1.
        const QDateTime start = base.addDays((i * 7) % 120 - 30);
        if (Status s =
                big->exec(QStringLiteral(
                              "insert into mytask (rctitle,parentid,nodelevel,nodeindex,progress,tasklevel,activelevel,"
                              "startdtime,enddtime,remarck,existfile,isalarm) values (?,?,?,?,?,?,?,?,?,?,?,?)"),
                          {QStringLiteral("任务 %1").arg(i), parent, level, index, (i % 9 == 0) ? 100 : (i * 13) % 100,
                           i % 5 - 1, i % 4, i % 6 == 0 ? QVariant() : QVariant(start),
                           i % 5 == 0 ? QVariant() : QVariant(start.addDays(i % 40)),
                           i % 3 == 0 ? QStringLiteral("备注") : QString(), i % 7 == 0, i % 2 == 0});
            !s)
          return s;
        const qint64 id = big->lastInsertId();
        parents[level] = id;
        // Reset after the insert, so the next deeper task under this one starts at index 1.
        for (int l = level + 1; l < 5; ++l) childCount[l] = 0;
        // Every third task gets a label link.
        if (i % 3 == 0)
          if (Status s = big->exec(QStringLiteral("insert into tasklinkplace (taskid,placename) values (?,?)"),
                                   {id, labels.at(i % labels.size())});
              !s)
            return s;
      }
      return Status::ok();
    });
    QVERIFY2(filled.isOk(), qPrintable(filled.error()));

    int rows = 0;
    // Each round builds a new view, reloads it and grabs it, so the time covers loading and the
    // first paint; rows holds the count from the last round.
    QBENCHMARK {
      TaskView view([&] { return big.get(); }, [] { return kNowTaskview; });
      view.resize(1100, 720);
      view.reload();
      const QPixmap shot = view.grab();
      rows = view.model(TaskView::TreePage)->totalRows();
      QVERIFY(!shot.isNull());
    }
    // Fewer than 10,000 rows are expected, since completed tasks, every ninth here, are hidden by
    // default along with what hangs below them.
    QVERIFY(rows > 5000);
  }
};

VELORA_QTEST_MAIN(TaskViewTest)
#include "taskview_test.moc"
