// The task tree model: structure checked by QAbstractItemModelTester in every view it serves, rows
// that mirror the master tree, the roles the painter reads (check box, marks, date badge, group
// captions), ticking through setData, and moves by drag and drop through dropMimeData.

#include "ui/tasks/tasktreemodel.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "tasks/taskservice.h"
#include "ui_test_runner.h"
#include "test_text.h"

using namespace velora;
using namespace velora::tasks;
using namespace velora::ui;

namespace {


// Fixed day used both to seed the template and as the service clock, so seeded due dates relative
// to it always land in the same badge states and groups, whatever day the run happens on.
const QDate kTodayTasktreemodel(2024, 6, 3);
// Ten o'clock on that day; init hands the service a lambda returning this, so "now" never moves
// during a run.
const QDateTime kNowTasktreemodel(kTodayTasktreemodel, QTime(10, 0));

}  // namespace

// Each slot runs on a new temporary database seeded from the template, because init and cleanup
// rebuild all three fields around every test function.
class TaskTreeModelTest : public QObject {
  Q_OBJECT

 private:
  // Declared in the order init builds them; cleanup tears them down in reverse so the service goes
  // before the database it was given, and the database before its directory.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<TaskService> service_;

  // Finds a seeded task by its exact title; qFatal ends the run on a miss, so a mistyped title
  // fails loudly instead of yielding id 0 and misleading later checks.
  qint64 idOf(const QString& subject) {
    auto v = db_->scalar(QStringLiteral("select id from mytask where rctitle=?"), {subject});
    if (!v || v->isNull()) qFatal("no task %s", qPrintable(subject));
    return v->toLongLong();
  }
  // Writes a row straight into mytask, bypassing the service, with priority -1; the service only
  // sees it after service_->load(), which dropBetweenRowsPlacesTheTask calls once all its rows are
  // in.
  qint64 addTask(const QString& subject, qint64 parent, int level, int index, int progress = 0) {
    if (!db_->exec(QStringLiteral("insert into mytask (rctitle,parentid,nodelevel,nodeindex,progress,tasklevel) "
                                  "values (?,?,?,?,?,-1)"),
                   {subject, parent, level, index, progress}))
      qFatal("insert failed");
    return db_->lastInsertId();
  }
  // An invalid QVariant on a failed query makes toInt or toLongLong return 0, so a broken query
  // shows up as a failed comparison rather than a crash.
  QVariant column(const QString& sql, qint64 id) {
    auto v = db_->scalar(sql, {id});
    return v ? *v : QVariant();
  }
  // The payload is the decimal id under the model's own mime type, e.g. id 42 becomes the bytes
  // "42", which is the same form mimeDataCarriesTheTaskId reads back from the model's mimeData.
  static std::unique_ptr<QMimeData> dragOf(qint64 id) {
    auto data = std::make_unique<QMimeData>();
    data->setData(TaskTreeModel::mimeType(), QByteArray::number(id));
    return data;
  }
  // Every (id, parent id) pair of the model, walking it as a view does.
  static QList<QPair<qint64, qint64>> walk(const TaskTreeModel& m, const QModelIndex& parent = {}) {
    // Preorder: a row comes first, then its whole subtree, then its next sibling; rows at the top
    // pair with taskId of the invalid root index.
    QList<QPair<qint64, qint64>> out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
      const QModelIndex i = m.index(r, 0, parent);
      out << qMakePair(m.taskId(i), m.taskId(parent));
      out << walk(m, i);
    }
    return out;
  }

 private slots:
  // Seeding must come before service_->load(), or the service would start with an empty tree; the
  // clock lambda pins the seed's relative dates to kTodayTasktreemodel.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    auto opened = db::Database::open(dir_->filePath(QStringLiteral("u.lcg")), QByteArrayLiteral("model-key"),
                                     db::Database::Mode::CreateIfMissing);
    QVERIFY(opened.isOk());
    db_ = std::move(opened).value();
    QVERIFY(db::CreateSchema(*db_).isOk());
    QVERIFY(SeedTemplate(*db_, kTodayTasktreemodel).isOk());
    service_ = std::make_unique<TaskService>(*db_, [] { return kNowTasktreemodel; });
    QVERIFY(service_->load().isOk());
  }

  // The reverse of init; the unique_ptrs would be destroyed in that order anyway, but each test
  // starts from nothing because everything is reset here.
  void cleanup() {
    service_.reset();
    db_.reset();
    dir_.reset();
  }

  // Each row picks a model kind, a label filter, a grouping mode and whether completed tasks show;
  // the row names say which grouping each integer selects.
  void modelTesterInEveryView_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("showCompleted");
    const int tree = int(TaskTreeModel::Kind::TaskTree);
    const int pending = int(TaskTreeModel::Kind::PendingList);
    QTest::newRow("tree, completed hidden") << tree << S(u"全部") << 0 << false;
    QTest::newRow("tree, completed shown") << tree << S(u"全部") << 0 << true;
    QTest::newRow("tree, label filter") << tree << S(u"工作") << 0 << false;
    QTest::newRow("tree by start") << tree << S(u"全部") << 1 << false;
    QTest::newRow("tree by end") << tree << S(u"全部") << 2 << false;
    QTest::newRow("tree by progress") << tree << S(u"全部") << 3 << false;
    QTest::newRow("tree by priority, filtered") << tree << S(u"家庭") << 5 << false;
    QTest::newRow("to-do by end") << pending << S(u"全部") << 2 << false;
    QTest::newRow("to-do plain") << pending << S(u"全部") << 0 << false;
    QTest::newRow("to-do by priority, filtered") << pending << S(u"健康") << 5 << false;
  }
  // The tester is attached before setView, setService and rebuild, so it also checks the signals
  // these first calls emit, not only the later changes.
  void modelTesterInEveryView() {
    QFETCH(int, kind);
    QFETCH(QString, label);
    QFETCH(int, mode);
    QFETCH(bool, showCompleted);
    TaskTreeModel model(static_cast<TaskTreeModel::Kind>(kind));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setView(label, mode, showCompleted);
    model.setService(service_.get());
    model.rebuild();
    QVERIFY(model.rowCount() > 0);
    // Changes the tester watches: a tick, a move, a rebuild, an empty model.
    const QList<qint64> ids = model.taskIds();
    QVERIFY(!ids.isEmpty());
    const QModelIndex first = model.indexOfTask(ids.first());
    model.setData(first, Qt::Checked, Qt::CheckStateRole);
    // A drop is tried only when the model allows moves (ungrouped and unfiltered, as
    // dropsThatAreRefused shows) and there are at least three ids; canDropMimeData is asked first
    // because the last task may be an ancestor of ids[1] or already sit under it, and such drops
    // are refused.
    if (model.movesAllowed() && ids.size() > 2) {
      auto drag = dragOf(ids.last());
      const qint64 target = ids.at(1);
      if (model.canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, model.indexOfTask(target)))
        QVERIFY(model.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, model.indexOfTask(target)));
    }
    // A second rebuild after the edits, then clear, lets the tester check a reset over changed
    // data and a reset down to zero rows.
    model.rebuild();
    model.clear();
    QCOMPARE(model.rowCount(), 0);
  }

  // setFamilyOf must come before rebuild; the family is taken from the root of the given task, not
  // from the task itself, as the check on row 0 shows.
  void familyTreeUnderTester() {
    TaskTreeModel model(TaskTreeModel::Kind::FamilyTree);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setService(service_.get());
    model.setFamilyOf(idOf(S(u"完成项目管理在线课程")));
    model.rebuild();
    // The whole family of the career task: its root is the only top-level row.
    QCOMPARE(model.rowCount(), 1);
    const qint64 root = service_->tree().rootOf(idOf(S(u"完成项目管理在线课程")));
    QCOMPARE(model.taskId(model.index(0, 0)), root);
    QCOMPARE(model.taskIds(), service_->tree().subtree(root));
    // Shown but not ticked here.
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable));
  }

  // Completed tasks are shown, so every task in the master tree has a row and the walk must match
  // preorder() pair for pair, parents included.
  void rowsMirrorTheMasterTree() {
    TaskTreeModel model(TaskTreeModel::Kind::TaskTree);
    model.setService(service_.get());
    model.setView(S(u"全部"), kGroupNone, true);
    model.rebuild();
    QList<QPair<qint64, qint64>> expected;
    for (qint64 id : service_->tree().preorder()) expected << qMakePair(id, service_->tree().parentOf(id));
    QCOMPARE(walk(model), expected);
    // indexOfTask finds every row and leads back to its id.
    for (qint64 id : service_->tree().preorder()) QCOMPARE(model.taskId(model.indexOfTask(id)), id);
    // Id 0 and an id that was never inserted both give an invalid index rather than some fallback
    // row.
    QVERIFY(!model.indexOfTask(0).isValid());
    QVERIFY(!model.indexOfTask(999999).isValid());
  }

  // Grouped by priority, every top-level row is a caption and the tasks sit one level below it
  // with no children of their own.
  void groupCaptionsAndTaskRows() {
    TaskTreeModel model(TaskTreeModel::Kind::TaskTree);
    model.setService(service_.get());
    model.setView(S(u"全部"), kGroupByPriority);
    model.rebuild();
    QStringList captions;
    for (int r = 0; r < model.rowCount(); ++r) {
      const QModelIndex i = model.index(r, 0);
      QVERIFY(model.isGroup(i));
      QVERIFY(i.data(TaskTreeModel::IsGroupRole).toBool());
      QVERIFY(i.data(Qt::FontRole).value<QFont>().bold());
      QVERIFY(!i.data(Qt::CheckStateRole).isValid());
      QVERIFY(!(model.flags(i) & Qt::ItemIsUserCheckable));
      QVERIFY(!(model.flags(i) & Qt::ItemIsDragEnabled));
      captions << i.data().toString();
      for (int c = 0; c < model.rowCount(i); ++c) {
        const QModelIndex t = model.index(c, 0, i);
        QCOMPARE(model.rowCount(t), 0);  // grouped rows are flat
        QVERIFY(model.flags(t) & Qt::ItemIsUserCheckable);
        QVERIFY(!(model.flags(t) & Qt::ItemIsDragEnabled));  // no dragging while grouped
        const int priority = t.data(TaskTreeModel::PriorityRole).toInt();
        // The caption row equals the priority for 0 to 3; anything else, such as -1 for no
        // priority, goes to the fifth caption at row 4, e.g. priority 2 falls under row 2 and -1
        // under row 4.
        QCOMPARE(r, priority >= 0 && priority <= 3 ? priority : 4);
      }
    }
    // The captions appear in exactly the order GroupCaptions gives for the mode, all five of them,
    // which the row loop above also relies on.
    QCOMPARE(captions, GroupCaptions(kGroupByPriority));
  }

  // The rows are changed in the database and then reloaded through the service, because the model
  // only reads what the service holds.
  void rolesThePainterReads() {
    // The sample quote is due tomorrow; set one task due today and one overdue.
    const qint64 today = idOf(S(u"回复客户的报价邮件"));
    const qint64 overdue = idOf(S(u"每天听十五分钟英语广播"));
    QVERIFY(db_->exec(QStringLiteral("update mytask set enddtime=? where id=?"),
                      {QStringLiteral("2024-06-03 23:00:00"), today}));
    QVERIFY(db_->exec(QStringLiteral("update mytask set enddtime=?,remarck='  ',existfile=1,isalarm=1,activelevel=2 "
                                     "where id=?"),
                      {QStringLiteral("2024-06-01 08:00:00"), overdue}));
    QVERIFY(service_->load().isOk());
    TaskTreeModel model(TaskTreeModel::Kind::TaskTree);
    model.setService(service_.get());
    model.setView(S(u"全部"), kGroupNone, true);
    model.rebuild();

    const QModelIndex t = model.indexOfTask(today);
    // Due late on kToday, so the badge shows the relative-day text and state 0 rather than a date.
    QCOMPARE(t.data(TaskTreeModel::DateBadgeRole).toString(), S(u"今天"));
    QCOMPARE(t.data(TaskTreeModel::DateBadgeStateRole).toInt(), 0);
    QCOMPARE(t.data(TaskTreeModel::PriorityRole).toInt(), 0);
    // The seeded quote task carries remarks and nothing else, so only the note mark is set.
    QCOMPARE(t.data(TaskTreeModel::MarksRole).toInt(), int(TaskTreeModel::NoteMark));

    const QModelIndex o = model.indexOfTask(overdue);
    // Due two days before kToday: the badge falls back to the ISO date and its state is -1.
    QCOMPARE(o.data(TaskTreeModel::DateBadgeRole).toString(), QStringLiteral("2024-06-01"));
    QCOMPARE(o.data(TaskTreeModel::DateBadgeStateRole).toInt(), -1);
    // Blank remarks carry no note mark.
    QCOMPARE(o.data(TaskTreeModel::MarksRole).toInt(),
             int(TaskTreeModel::AttachmentMark | TaskTreeModel::RepeatMark | TaskTreeModel::ReminderMark));

    const QModelIndex later = model.indexOfTask(idOf(S(u"建立三个月生活费的应急储蓄")));
    // A due date after today gives state 1, with the ISO date as its text, here 180 days after
    // kToday.
    QCOMPARE(later.data(TaskTreeModel::DateBadgeStateRole).toInt(), 1);
    QCOMPARE(later.data(TaskTreeModel::DateBadgeRole).toString(), kTodayTasktreemodel.addDays(180).toString(Qt::ISODate));
    const QModelIndex noEnd = model.indexOfTask(idOf(S(u"年度目标：拥有健康的身体")));
    // A task without an end time gets an empty badge, not a date.
    QVERIFY(noEnd.data(TaskTreeModel::DateBadgeRole).toString().isEmpty());

    // A completed task: ticked, struck out, grey.
    const QModelIndex done = model.indexOfTask(idOf(S(u"用备忘录记下随手想到的事")));
    // This task is seeded as completed, so it is ticked and struck out; the quote task, still
    // open, stays unchecked.
    QCOMPARE(done.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(done.data(Qt::FontRole).value<QFont>().strikeOut());
    QCOMPARE(t.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  }

  // Ticking writes progress 100, unticking writes 50 rather than 0, and each real change emits one
  // taskToggled, whose second argument is the new progress, and one dataChanged.
  void tickingTogglesBetween100And50() {
    TaskTreeModel model(TaskTreeModel::Kind::TaskTree);
    model.setService(service_.get());
    model.rebuild();
    QSignalSpy toggled(&model, &TaskTreeModel::taskToggled);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const qint64 id = idOf(S(u"回复客户的报价邮件"));
    const QModelIndex i = model.indexOfTask(id);
    const auto progress = [&] { return column(QStringLiteral("select progress from mytask where id=?"), id).toInt(); };

    // setData returns true only when the stored state really changes, which the repeated tick just
    // below depends on.
    QVERIFY(model.setData(i, Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(progress(), 100);
    QCOMPARE(i.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.first().at(1).toInt(), 100);
    // Exactly one dataChanged for one tick, so views repaint the row once.
    QCOMPARE(changed.count(), 1);
    // Ticking a ticked row again changes nothing.
    QVERIFY(!model.setData(i, Qt::Checked, Qt::CheckStateRole));
    // Unticking gives 50, not 0.
    QVERIFY(model.setData(i, Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(progress(), 50);
    QCOMPARE(toggled.last().at(1).toInt(), 50);
    // Only the check state can be set.
    QVERIFY(!model.setData(i, QStringLiteral("x"), Qt::EditRole));
  }

  // Row -1 with a task as parent means "onto that task", which appends the dragged task as its
  // last child.
  void dropOntoATaskReparentsIt() {
    TaskTreeModel model(TaskTreeModel::Kind::TaskTree);
    model.setService(service_.get());
    model.setView(S(u"全部"), kGroupNone, true);
    model.rebuild();
    QSignalSpy moved(&model, &TaskTreeModel::taskMoved);
    const qint64 quote = idOf(S(u"回复客户的报价邮件"));
    const qint64 course = idOf(S(u"完成项目管理在线课程"));
    auto drag = dragOf(quote);
    QVERIFY(model.canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, model.indexOfTask(course)));
    QVERIFY(model.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, model.indexOfTask(course)));
    QCOMPARE(moved.count(), 1);
    // The last child of the course, two levels down, in the database and in the rows.
    QCOMPARE(column(QStringLiteral("select parentid from mytask where id=?"), quote).toLongLong(), course);
    // The course sits at level 1 under the career goal, so its new child is stored at level 2; the
    // nodelevel column is rewritten on the move, not left at the old 0.
    QCOMPARE(column(QStringLiteral("select nodelevel from mytask where id=?"), quote).toInt(), 2);
    const QModelIndex at = model.indexOfTask(quote);
    QCOMPARE(model.taskId(at.parent()), course);
    QCOMPARE(at.row(), model.rowCount(at.parent()) - 1);
    // A reload shows the same tree.
    const auto before = walk(model);
    QVERIFY(service_->load().isOk());
    model.rebuild();
    QCOMPARE(walk(model), before);
  }

  // Three refused targets: a descendant of the dragged task, the task itself, and the parent it
  // already has, which would change nothing.
  void dropsThatAreRefused() {
    TaskTreeModel model(TaskTreeModel::Kind::TaskTree);
    model.setService(service_.get());
    model.setView(S(u"全部"), kGroupNone, true);
    model.rebuild();
    const qint64 career = idOf(S(u"年度目标：提升职业能力"));
    const qint64 course = idOf(S(u"完成项目管理在线课程"));
    const qint64 lesson = idOf(S(u"第一单元：项目范围与计划"));
    const auto before = walk(model);
    struct Case {
      qint64 dragged;
      qint64 onto;
    } cases[] = {{career, lesson}, {career, career}, {course, career}};  // descendant, itself, its parent
    for (const Case& c : cases) {
      auto drag = dragOf(c.dragged);
      QVERIFY(!model.canDropMimeData(drag.get(), Qt::MoveAction, -1, 0, model.indexOfTask(c.onto)));
      QVERIFY(!model.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, model.indexOfTask(c.onto)));
    }
    // Other payloads and actions.
    auto copy = dragOf(lesson);
    // Only a move is accepted; a copy action is refused even for an otherwise valid target.
    QVERIFY(!model.canDropMimeData(copy.get(), Qt::CopyAction, -1, 0, model.indexOfTask(career)));
    QMimeData junk;
    junk.setData(TaskTreeModel::mimeType(), "not a number");
    // A payload that does not parse as a number is refused before any lookup.
    QVERIFY(!model.canDropMimeData(&junk, Qt::MoveAction, -1, 0, model.indexOfTask(career)));
    // None of the refused attempts may have changed a row.
    QCOMPARE(walk(model), before);

    // While grouped or filtered nothing can be dragged or dropped.
    for (auto [label, mode] : {std::pair{S(u"工作"), int(kGroupNone)}, std::pair{S(u"全部"), int(kGroupByEnd)}}) {
      model.setView(label, mode);
      model.rebuild();
      QVERIFY(!model.movesAllowed());
      // first() and last() assume the filtered view still has rows, which holds for this label in
      // the template.
      const qint64 any = model.taskIds().first();
      QVERIFY(!(model.flags(model.indexOfTask(any)) & Qt::ItemIsDragEnabled));
      auto drag = dragOf(any);
      QVERIFY(!model.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, model.indexOfTask(model.taskIds().last())));
    }
  }

  // The hook gets the dragged id and the new parent id before anything is written; returning false
  // makes dropMimeData fail and leaves the stored parent as it was.
  void theConfirmationCanStopADrop() {
    TaskTreeModel model(TaskTreeModel::Kind::TaskTree);
    model.setService(service_.get());
    model.rebuild();
    QList<QPair<qint64, qint64>> asked;
    model.setMoveConfirmation([&](qint64 id, qint64 parent) {
      asked << qMakePair(id, parent);
      return false;
    });
    const qint64 quote = idOf(S(u"回复客户的报价邮件"));
    const qint64 family = idOf(S(u"家庭与生活"));
    auto drag = dragOf(quote);
    QVERIFY(!model.dropMimeData(drag.get(), Qt::MoveAction, -1, 0, model.indexOfTask(family)));
    QCOMPARE(asked, (QList<QPair<qint64, qint64>>{{quote, family}}));
    // The quote task starts at the top level, so its parent id is still 0 after the refused drop.
    QCOMPARE(column(QStringLiteral("select parentid from mytask where id=?"), quote).toLongLong(), 0);
  }

  // A drop between rows is placed by the rows shown, but stored among all siblings, including
  // hidden ones.
  void dropBetweenRowsPlacesTheTask() {
    // Three siblings under a parent; the middle one is completed and hidden.
    const qint64 parent = addTask(QStringLiteral("P"), 0, 0, 100);
    const qint64 a = addTask(QStringLiteral("A"), parent, 1, 1);
    const qint64 b = addTask(QStringLiteral("B"), parent, 1, 2, 100);
    const qint64 c = addTask(QStringLiteral("C"), parent, 1, 3);
    const qint64 quote = idOf(S(u"回复客户的报价邮件"));
    QVERIFY(service_->load().isOk());
    TaskTreeModel model(TaskTreeModel::Kind::TaskTree);
    model.setService(service_.get());
    model.setView(S(u"全部"), kGroupNone, false);
    model.rebuild();
    const QModelIndex p = model.indexOfTask(parent);
    // Only A and C are shown, at rows 0 and 1; B is hidden.
    QCOMPARE(model.rowCount(p), 2);  // A and C shown
    // Dropped before C (shown row 1): it lands between the hidden B and C.
    auto drag = dragOf(quote);
    // Row 1 is C, so the quote task goes right before C, which puts it after the hidden B: a, b,
    // quote, c.
    QVERIFY(model.dropMimeData(drag.get(), Qt::MoveAction, 1, 0, p));
    QCOMPARE(service_->tree().childrenOf(parent), (QList<qint64>{a, b, quote, c}));
    QCOMPARE(column(QStringLiteral("select nodelevel from mytask where id=?"), quote).toInt(), 1);
    // Dropped below the last shown row: last child. Dropping right where it is: refused.
    auto again = dragOf(a);
    // The rows shown are now A, quote, C, so row 3 is past the last one and A becomes the last
    // child: b, quote, c, a.
    QVERIFY(model.dropMimeData(again.get(), Qt::MoveAction, model.rowCount(model.indexOfTask(parent)), 0,
                               model.indexOfTask(parent)));
    QCOMPARE(service_->tree().childrenOf(parent), (QList<qint64>{b, quote, c, a}));
    auto stay = dragOf(c);
    // The rows shown are now quote, C, A; row 1 is C itself, so dropping C there would not move it
    // and is refused.
    QVERIFY(!model.canDropMimeData(stay.get(), Qt::MoveAction, 1, 0, model.indexOfTask(parent)));
    // The stored order follows the tree.
    QCOMPARE(column(QStringLiteral("select nodeindex from mytask where id=?"), a).toInt(), 4);
    QCOMPARE(column(QStringLiteral("select nodeindex from mytask where id=?"), b).toInt(), 1);
  }

  // The caller owns what mimeData returns, hence the unique_ptr; the payload holds the id as
  // decimal text, as dragOf builds it.
  void mimeDataCarriesTheTaskId() {
    TaskTreeModel model(TaskTreeModel::Kind::TaskTree);
    model.setService(service_.get());
    model.rebuild();
    const qint64 id = idOf(S(u"回复客户的报价邮件"));
    std::unique_ptr<QMimeData> data(model.mimeData({model.indexOfTask(id)}));
    QVERIFY(data);
    QCOMPARE(data->data(TaskTreeModel::mimeType()).toLongLong(), id);
    QCOMPARE(model.mimeTypes(), QStringList{TaskTreeModel::mimeType()});
  }
};

VELORA_QTEST_MAIN(TaskTreeModelTest)
#include "tasktreemodel_test.moc"
