/*
 * These tests check TaskService against a fresh database with its schema, built in a temporary
 * directory for each test. The service's clock always returns the fixture's now_. Most tests
 * insert raw mytask rows, or save records through the service, and then call load() so the tree
 * reflects them. Each tree is written as a string of subjects in preorder, each prefixed by dots
 * for its depth. expectStored compares that string against a second service loaded from the same
 * database, so a test passes only if the change was actually written. The tests cover loading,
 * moves, filtered and grouped views, completion, deletion, the editor's save with its schedule
 * rows, labels, attachments, assignees, the summary panel and date-range queries.
 */
#include "tasks/taskservice.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::tasks;


namespace {


class TaskServiceTest : public ::testing::Test {
 protected:
  // The order is fixed: the database is opened with CreateIfMissing, then the schema is created,
  // and only then is the service built and loaded. Any ASSERT failure here stops the test before
  // its body runs.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    auto r = db::Database::open(dir_.filePath(QStringLiteral("tasks.lcg")), QByteArrayLiteral("tasks-key"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    db_ = std::move(*r);
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
    // The lambda captures this and returns now_ when it is called. A test that assigns now_ before
    // calling the service therefore changes the time the service sees.
    service_ = std::make_unique<TaskService>(*db_, [this] { return now_; });
    ASSERT_TRUE(service_->load().isOk());
  }

  db::Database& db() { return *db_; }
  TaskService& svc() { return *service_; }

  // A raw row, as older data or the template may hold it.
  qint64 row(const QString& subject, qint64 parent, int level, int index, int progress = 0) {
    // Writes straight into mytask with tasklevel -1, bypassing the service, so load() must be
    // called before the tree sees the row. Parent 0 means top level, and level and index become
    // nodelevel and nodeindex. Returns the new row's id.
    EXPECT_TRUE(db().exec(QStringLiteral("insert into mytask (rctitle,parentid,nodelevel,nodeindex,progress,tasklevel) "
                                         "values (?,?,?,?,?,-1)"),
                          {subject, parent, level, index, progress})
                    .isOk());
    return db().lastInsertId();
  }

  // Runs a single-value query and returns it as an integer. Used for both row counts and single
  // column values.
  qint64 count(const QString& sql, const db::Params& params = {}) {
    auto v = db().scalar(sql, params);
    EXPECT_TRUE(v.isOk()) << v.error().toStdString();
    return v->toLongLong();
  }

  // Subjects in tree order, each indented by its depth: "A,.A1,..A1a,B".
  static QString shape(const TaskService& s) {
    // Produces the subjects in preorder, each prefixed by one dot per level of depth, joined by
    // commas. For example, buildTree gives "A,.A1,..A1a,.A2,.A3,B,C".
    QStringList out;
    for (qint64 id : s.tree().preorder())
      out << QString(s.tree().depthOf(id), u'.') + s.tree().node(id)->subject;
    return out.join(u',');
  }

  // What a fresh load shows must be what the service shows, with nodelevel = depth and parentid =
  // the tree parent in every row.
  void expectStored(const QString& expected) {
    // The second service is loaded from the database alone, so only stored state counts. The
    // per-row checks catch a move that reorders the tree but leaves a stale parentid or nodelevel
    // column.
    EXPECT_EQ(shape(svc()), expected);
    TaskService fresh(db());
    ASSERT_TRUE(fresh.load().isOk());
    EXPECT_EQ(shape(fresh), expected);
    for (qint64 id : fresh.tree().preorder()) {
      const TaskNode* n = fresh.tree().node(id);
      EXPECT_EQ(n->nodeLevel, fresh.tree().depthOf(id)) << n->subject.toStdString();
      EXPECT_EQ(n->parentId, fresh.tree().parentOf(id)) << n->subject.toStdString();
    }
  }

  // A linear search in preorder, so a duplicate subject resolves to the first one found. An
  // unknown subject records a test failure and returns 0.
  qint64 idOf(const char* subject) {
    for (qint64 id : svc().tree().preorder())
      if (svc().tree().node(id)->subject == QLatin1String(subject)) return id;
    ADD_FAILURE() << "no task " << subject;
    return 0;
  }

  // A top-level tree: A(A1(A1a), A2, A3), B, C.
  void buildTree() {
    // The nodeindex values are 1-based within each parent. The reload at the end is what turns
    // these raw rows into the tree.
    const qint64 a = row(QStringLiteral("A"), 0, 0, 1);
    const qint64 a1 = row(QStringLiteral("A1"), a, 1, 1);
    row(QStringLiteral("A1a"), a1, 2, 1);
    row(QStringLiteral("A2"), a, 1, 2);
    row(QStringLiteral("A3"), a, 1, 3);
    row(QStringLiteral("B"), 0, 0, 2);
    row(QStringLiteral("C"), 0, 0, 3);
    ASSERT_TRUE(svc().load().isOk());
  }

  TaskRecord record(const QString& subject) {
    // Starts from the editor's empty form, stamped with the fixture clock, so only the subject
    // differs from the defaults.
    TaskRecord r = TaskRecord::emptyForm(now_);
    r.subject = subject;
    return r;
  }

  Result<SaveTaskOutcome> save(const TaskRecord& r, qint64 occurrenceId = 0) {
    // An occurrenceId of 0 is an ordinary save. The label callback answers Yes to every question,
    // so any new label is created without a prompt.
    SaveTaskRequest req;
    req.record = r;
    req.occurrenceId = occurrenceId;
    return svc().saveTask(req, [](const QString&) { return CreateLabelAnswer::Yes; });
  }

  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
  // Declared after db_, so it is destroyed before the database it was built on.
  std::unique_ptr<TaskService> service_;
  QDateTime now_ = DT("2024-03-01 10:00");
};

// --- loading -------------------------------------------------------------------------------------

TEST_F(TaskServiceTest, LoadsTheTreeInNodeOrderWithOrphansAtTopLevel) {
  // Inserted out of order: the tree follows nodelevel and nodeindex, not ids.
  const qint64 b = row(QStringLiteral("B"), 0, 0, 2);
  // The tree is built from nodelevel and nodeindex, not from insertion order.
  const qint64 a = row(QStringLiteral("A"), 0, 0, 1);
  row(QStringLiteral("A2"), a, 1, 2);
  const qint64 a1 = row(QStringLiteral("A1"), a, 1, 1);
  row(QStringLiteral("B1"), b, 1, 1);
  row(QStringLiteral("A1a"), a1, 2, 1);
  row(QStringLiteral("lost"), 9999, 1, 0);       // its parent does not exist
  const qint64 late = row(QStringLiteral("late"), 0, 3, 1);
  row(QStringLiteral("early"), late, 1, 0);      // its parent loads after it
  ASSERT_TRUE(db().exec(QStringLiteral("insert into tasklinkplace (taskid,placename) values (?,?)"), {a1, S(u"工作")})
                  .isOk());
  ASSERT_TRUE(db().exec(QStringLiteral("insert into tasklinkplace (taskid,placename) values (?,?)"), {a1, S(u"家庭")})
                  .isOk());

  // Level-0 rows come first, with their children. "lost" has no parent row, and "early" points at
  // "late", which has a higher level and loads after it. Both therefore end up at top level,
  // followed by "late".
  ASSERT_TRUE(svc().load().isOk());
  EXPECT_EQ(shape(svc()), QStringLiteral("A,.A1,..A1a,.A2,B,.B1,lost,early,late"));
  // The labels come from tasklinkplace in insertion order. labelText writes each label followed by
  // a space, which is why a trailing space remains.
  EXPECT_EQ(svc().tree().node(a1)->labels, (QStringList{S(u"工作"), S(u"家庭")}));
  EXPECT_EQ(svc().tree().node(a1)->labelText(), S(u"工作 家庭 "));
  // rootOf walks up to the top-level ancestor. isDescendant(x, y) is true only when x lies under
  // y, so swapping the arguments gives false.
  EXPECT_EQ(svc().tree().rootOf(idOf("A1a")), a);
  EXPECT_TRUE(svc().tree().isDescendant(idOf("A1a"), a));
  EXPECT_FALSE(svc().tree().isDescendant(a, idOf("A1a")));
}

// --- moves ---------------------------------------------------------------------------------------

TEST_F(TaskServiceTest, IndentMakesThePreviousSiblingTheParent) {
  // indent returns a Result<bool>. It is Ok but false when the task has no previous sibling and
  // nothing moves. Otherwise the task becomes the last child of that sibling, so A2 lands after
  // A1a.
  buildTree();
  auto first = svc().indent(idOf("A1"));
  ASSERT_TRUE(first.isOk());
  EXPECT_FALSE(*first);  // no previous sibling

  auto moved = svc().indent(idOf("A2"));
  ASSERT_TRUE(moved.isOk());
  EXPECT_TRUE(*moved);
  expectStored(QStringLiteral("A,.A1,..A1a,..A2,.A3,B,C"));

  // B goes last under A; then A3 under A1, after A1's own children.
  ASSERT_TRUE(svc().indent(idOf("B")).isOk());
  // A3's previous sibling is now A1, after B was moved, so A3 goes under A1 after A1a and A2.
  ASSERT_TRUE(svc().indent(idOf("A3")).isOk());
  expectStored(QStringLiteral("A,.A1,..A1a,..A2,..A3,.B,C"));
}

TEST_F(TaskServiceTest, OutdentPlacesTheTaskRightAfterItsParent) {
  // outdent on a top-level task is Ok but false. Otherwise the task becomes the sibling right
  // after its former parent, ahead of the parent's later siblings, and its own subtree moves up
  // with it.
  buildTree();
  auto top = svc().outdent(idOf("B"));
  ASSERT_TRUE(top.isOk());
  EXPECT_FALSE(*top);

  ASSERT_TRUE(svc().outdent(idOf("A2")).isOk());
  expectStored(QStringLiteral("A,.A1,..A1a,.A3,A2,B,C"));
  const TaskNode* a2 = svc().tree().node(idOf("A2"));
  EXPECT_EQ(a2->parentId, 0);
  EXPECT_EQ(a2->nodeLevel, 0);

  // A sub-task with children keeps them, one level up.
  ASSERT_TRUE(svc().outdent(idOf("A1")).isOk());
  expectStored(QStringLiteral("A,.A3,A1,.A1a,A2,B,C"));
}

TEST_F(TaskServiceTest, UpAndDownSwapNeighboursAndStopAtTheEnds) {
  // moveUp on the first sibling and moveDown on the last return Ok with false and change nothing.
  // A successful move carries the task's whole subtree along.
  buildTree();
  auto up = svc().moveUp(idOf("A"));
  ASSERT_TRUE(up.isOk());
  EXPECT_FALSE(*up);
  auto down = svc().moveDown(idOf("C"));
  ASSERT_TRUE(down.isOk());
  EXPECT_FALSE(*down);

  ASSERT_TRUE(*svc().moveDown(idOf("A")));
  expectStored(QStringLiteral("B,A,.A1,..A1a,.A2,.A3,C"));
  ASSERT_TRUE(*svc().moveUp(idOf("A3")));
  expectStored(QStringLiteral("B,A,.A1,..A1a,.A3,.A2,C"));
}

TEST_F(TaskServiceTest, MovesStickEvenWhenStoredIndexesHaveGapsAndTies) {
  // Indexes left by deletions and by rows that all carry 0.
  const qint64 a = row(QStringLiteral("A"), 0, 0, 0);
  // The two rows tied at index 0 keep their insertion order, A before B. After a move, the
  // siblings are renumbered 1-based, so in "B,A,D,C" A sits at position 2.
  row(QStringLiteral("B"), 0, 0, 0);
  row(QStringLiteral("C"), 0, 0, 7);
  row(QStringLiteral("D"), 0, 0, 20);
  ASSERT_TRUE(svc().load().isOk());
  ASSERT_EQ(shape(svc()), QStringLiteral("A,B,C,D"));
  ASSERT_TRUE(*svc().moveUp(idOf("D")));
  expectStored(QStringLiteral("A,B,D,C"));
  ASSERT_TRUE(*svc().moveUp(idOf("B")));
  expectStored(QStringLiteral("B,A,D,C"));
  EXPECT_EQ(svc().tree().node(a)->nodeIndex, 2);
}

TEST_F(TaskServiceTest, MovesSkipHiddenCompletedSiblings) {
  // A task at progress 100 counts as completed. With the second argument true, completed siblings
  // are skipped as if hidden. Before: A, done, B. moveUp(B, true) passes over done and places B
  // before A, giving "B,A,done". indent(B, true) later takes A as the previous sibling, because
  // done is skipped.
  row(QStringLiteral("A"), 0, 0, 1);
  row(QStringLiteral("done"), 0, 0, 2, 100);
  row(QStringLiteral("B"), 0, 0, 3);
  ASSERT_TRUE(svc().load().isOk());
  ASSERT_TRUE(*svc().moveUp(idOf("B"), true));
  expectStored(QStringLiteral("B,A,done"));
  ASSERT_TRUE(*svc().moveDown(idOf("B"), true));
  expectStored(QStringLiteral("A,B,done"));
  ASSERT_TRUE(*svc().moveDown(idOf("B")));  // the completed task counts while it is shown
  expectStored(QStringLiteral("A,done,B"));
  EXPECT_FALSE(*svc().indent(idOf("A"), true));
  ASSERT_TRUE(*svc().indent(idOf("B"), true));
  expectStored(QStringLiteral("A,.B,done"));
}

TEST_F(TaskServiceTest, DropIsRefusedOntoItselfItsParentAndItsDescendants) {
  // A drop is refused when the target is the task itself, its current parent (A1 onto A), or one
  // of its descendants. A refused dropOnto is Ok but false and leaves the stored tree unchanged.
  // An accepted drop makes the task the target's last child.
  buildTree();
  const qint64 a = idOf("A"), a1 = idOf("A1"), a1a = idOf("A1a");
  EXPECT_FALSE(svc().canDropOnto(a, a));
  EXPECT_FALSE(svc().canDropOnto(a1, a));
  EXPECT_FALSE(svc().canDropOnto(a, a1a));
  auto refused = svc().dropOnto(a, a1a);
  ASSERT_TRUE(refused.isOk());
  EXPECT_FALSE(*refused);
  expectStored(QStringLiteral("A,.A1,..A1a,.A2,.A3,B,C"));

  ASSERT_TRUE(*svc().dropOnto(a1, idOf("C")));
  expectStored(QStringLiteral("A,.A2,.A3,B,C,.A1,..A1a"));
  ASSERT_TRUE(*svc().dropOnto(idOf("B"), idOf("C")));
  expectStored(QStringLiteral("A,.A2,.A3,C,.A1,..A1a,.B"));
}

TEST_F(TaskServiceTest, MoveBetweenPlacesTheTaskAtThePosition) {
  // The position counts the new parent's children before the move, including the moving task
  // itself. So index 4 under A, whose children are A1, A2, A3 and C, puts A1 last once A1 has been
  // taken out. Parent 0 means top level. A move under the task's own descendant, or to where it
  // already is, returns false.
  buildTree();
  ASSERT_TRUE(*svc().moveTo(idOf("C"), idOf("A"), 1));  // between A1 and A2
  expectStored(QStringLiteral("A,.A1,..A1a,.C,.A2,.A3,B"));
  ASSERT_TRUE(*svc().moveTo(idOf("A1"), idOf("A"), 4));  // after A3, counted before the move
  expectStored(QStringLiteral("A,.C,.A2,.A3,.A1,..A1a,B"));
  ASSERT_TRUE(*svc().moveTo(idOf("A1a"), 0, 0));
  expectStored(QStringLiteral("A1a,A,.C,.A2,.A3,.A1,B"));
  EXPECT_FALSE(*svc().moveTo(idOf("A"), idOf("C"), 0));  // under its own child
  EXPECT_FALSE(*svc().moveTo(idOf("C"), idOf("A"), 0));  // where it already is
}

// --- views ---------------------------------------------------------------------------------------

struct DaysCase {
  // Fields: the current time, the end date, the expected day count, and the expected group index.
  const char* now;
  const char* date;
  int days;
  int group;  // index into the date captions
};

class DateGroupTest : public ::testing::TestWithParam<DaysCase> {};

TEST_P(DateGroupTest, CountsWholeDaysToTheDatesMidnight) {
  // The hours to the date's midnight are divided by 24 and truncated toward zero. From 03-01
  // 10:00, 03-01 is -10h and gives 0, 03-02 is 14h and gives 0, 02-29 is -34h and gives -1, and
  // 03-31 is 29 days 14h and gives 29. Groups: a negative count gives 0, 0 gives 1, 1 to 6 gives
  // 2, 7 to 29 gives 3, and 30 or more gives 4.
  const DaysCase& c = GetParam();
  const QDate date = QDate::fromString(QString::fromLatin1(c.date), QStringLiteral("yyyy-MM-dd"));
  EXPECT_EQ(DaysFromNow(date, DT(c.now)), c.days) << c.date;
  TaskNode n;
  n.end = QDateTime(date, QTime(18, 0));
  EXPECT_EQ(GroupIndexOf(kGroupByEnd, n, DT(c.now)), c.group) << c.date;
}

INSTANTIATE_TEST_SUITE_P(
    Days, DateGroupTest,
    ::testing::Values(DaysCase{"2024-03-01 10:00", "2024-02-29", -1, 0}, DaysCase{"2024-03-01 10:00", "2024-03-01", 0, 1},
                      DaysCase{"2024-03-01 10:00", "2024-03-02", 0, 1}, DaysCase{"2024-03-01 10:00", "2024-03-03", 1, 2},
                      DaysCase{"2024-03-01 10:00", "2024-03-08", 6, 2}, DaysCase{"2024-03-01 10:00", "2024-03-09", 7, 3},
                      DaysCase{"2024-03-01 10:00", "2024-03-31", 29, 3}, DaysCase{"2024-03-01 00:00", "2024-03-31", 30, 4},
                      DaysCase{"2024-03-01 10:00", "2024-04-01", 30, 4}));

TEST(Grouping, ProgressAndPriorityCaptions) {
  // Progress of 0 or less falls in group 0, 1 to 49 in 1, 50 to 99 in 2, and 100 or more in 3.
  // Priorities 0 to 3 map to themselves, and anything else, here -1 and 4, maps to 4. A node with
  // no start date falls in group 5 when grouping by start.
  TaskNode n;
  const int progress[] = {-5, 0, 1, 49, 50, 99, 100, 130};
  const int progressGroup[] = {0, 0, 1, 1, 2, 2, 3, 3};
  for (int i = 0; i < 8; ++i) {
    n.progress = progress[i];
    EXPECT_EQ(GroupIndexOf(kGroupByProgress, n, {}), progressGroup[i]) << progress[i];
  }
  const int priority[] = {-1, 0, 1, 2, 3, 4};
  const int priorityGroup[] = {4, 0, 1, 2, 3, 4};
  for (int i = 0; i < 6; ++i) {
    n.priority = priority[i];
    EXPECT_EQ(GroupIndexOf(kGroupByPriority, n, {}), priorityGroup[i]) << priority[i];
  }
  EXPECT_EQ(GroupIndexOf(kGroupByStart, n, {}), 5);  // no start date
  EXPECT_EQ(GroupCaptions(kGroupByEnd).at(5), S(u"未设置"));
  EXPECT_EQ(GroupCaptions(kGroupByPriority).at(3), S(u"不重要不紧急"));
  EXPECT_TRUE(GroupCaptions(kGroupNone).isEmpty());
}

QString rowsText(const TaskService& s, const ViewTree& v) {
  // Task rows show the subject. Caption rows carry a taskId of 0 and show their caption in
  // brackets, both indented by depth.
  QStringList out;
  for (const ViewRow& r : v.rows)
    out << QString(r.depth, u'.') + (r.taskId ? s.tree().node(r.taskId)->subject : u'[' + r.caption + u']');
  return out.join(u',');
}

TEST_F(TaskServiceTest, TaskTreeHidesCompletedSubtreesAndFiltersByLabel) {
  // Hiding completed tasks also removes "under-done", even though it is at 0%, because it sits
  // under "done". A label filter lists the matching tasks at top level without their parent A. The
  // grouped view lists "done" under the last caption even with completed tasks hidden. An unknown
  // label gives no rows. Each row's parent field holds the index of its parent row.
  const qint64 a = row(QStringLiteral("A"), 0, 0, 1);
  const qint64 done = row(QStringLiteral("done"), a, 1, 1, 100);
  row(QStringLiteral("under-done"), done, 2, 1, 0);
  const qint64 a2 = row(QStringLiteral("A2"), a, 1, 2, 60);
  const qint64 b = row(QStringLiteral("B"), 0, 0, 2, 10);
  for (qint64 id : {a2, b, done})
    ASSERT_TRUE(db().exec(QStringLiteral("insert into tasklinkplace (taskid,placename) values (?,?)"), {id, S(u"工作")})
                    .isOk());
  ASSERT_TRUE(svc().load().isOk());

  EXPECT_EQ(rowsText(svc(), svc().taskTree(S(u"全部"), kGroupNone, true)), QStringLiteral("A,.done,..under-done,.A2,B"));
  EXPECT_EQ(rowsText(svc(), svc().taskTree(S(u"全部"), kGroupNone, false)), QStringLiteral("A,.A2,B"));
  EXPECT_EQ(rowsText(svc(), svc().taskTree(S(u"工作"), kGroupNone, false)), QStringLiteral("A2,B"));
  EXPECT_EQ(rowsText(svc(), svc().taskTree(S(u"工作"), kGroupNone, true)), QStringLiteral("done,A2,B"));
  EXPECT_EQ(rowsText(svc(), svc().taskTree(S(u"全部"), kGroupByProgress, false)),
            S(u"[未开始],.A,.under-done,[<50%],.B,[>=50%],.A2,[已完成],.done"));
  EXPECT_EQ(rowsText(svc(), svc().taskTree(S(u"没有"), kGroupNone, true)), QString());
  const ViewTree v = svc().taskTree(S(u"全部"), kGroupNone, true);
  EXPECT_EQ(v.rows.at(v.indexOfTask(idOf("under-done"))).parent, v.indexOfTask(done));
}

TEST_F(TaskServiceTest, PendingListShowsTheDeepestOpenTasks) {
  // The pending list shows the deepest open tasks. P's open child P2 stands in for P, and Q has
  // only a completed child, so Q itself is listed. R is completed, so R and its open child R1 are
  // both left out. Grouped by end, every caption row appears even when empty. P2, ending 03-02
  // 09:00, is 0 days away and falls under the second caption. Q, with no end, falls under the last
  // one. Once P2 is completed, P has no open child and is listed itself.
  const qint64 p = row(QStringLiteral("P"), 0, 0, 1);
  row(QStringLiteral("P1"), p, 1, 1, 100);
  const qint64 p2 = row(QStringLiteral("P2"), p, 1, 2, 0);
  row(QStringLiteral("P3"), p, 1, 3, 100);
  const qint64 q = row(QStringLiteral("Q"), 0, 0, 2, 20);
  row(QStringLiteral("Q1"), q, 1, 1, 100);
  const qint64 r = row(QStringLiteral("R"), 0, 0, 3, 100);
  row(QStringLiteral("R1"), r, 1, 1, 0);  // under a completed task: skipped with it
  ASSERT_TRUE(db().exec(QStringLiteral("update mytask set enddtime=? where id=?"),
                        {QVariant(DT("2024-03-02 09:00")), p2})
                  .isOk());
  ASSERT_TRUE(svc().load().isOk());

  EXPECT_EQ(rowsText(svc(), svc().pendingList(S(u"全部"), kGroupNone)), QStringLiteral("P2,Q"));
  EXPECT_EQ(rowsText(svc(), svc().pendingList(S(u"全部"), kGroupByEnd)),
            S(u"[已过期],[今日],.P2,[1日后],[7日后],[30日后],[未设置],.Q"));
  ASSERT_TRUE(svc().toggleCompleted(p2).isOk());
  EXPECT_EQ(rowsText(svc(), svc().pendingList(S(u"全部"), kGroupNone)), QStringLiteral("P,Q"));
}

TEST_F(TaskServiceTest, FamilyTreeShowsTheWholeFamilyOfATask) {
  // The view shows the whole tree under the task's top-level ancestor. An unknown id gives an
  // empty view.
  buildTree();
  EXPECT_EQ(rowsText(svc(), svc().familyTree(idOf("A1a"))), QStringLiteral("A,.A1,..A1a,.A2,.A3"));
  EXPECT_EQ(rowsText(svc(), svc().familyTree(idOf("B"))), QStringLiteral("B"));
  EXPECT_TRUE(svc().familyTree(424242).rows.isEmpty());
}

// --- completion, priority, delete ------------------------------------------------------------------

TEST_F(TaskServiceTest, TickingTogglesBetweenDoneAndHalfway) {
  // Below 100, a toggle sets progress to 100. At 100, it sets it to 50. The new value is written
  // to mytask, and an unknown id is an error.
  const qint64 a = row(QStringLiteral("A"), 0, 0, 1, 30);
  ASSERT_TRUE(svc().load().isOk());
  EXPECT_EQ(*svc().toggleCompleted(a), 100);
  EXPECT_EQ(*svc().toggleCompleted(a), 50);  // not back to 0
  EXPECT_EQ(count(QStringLiteral("select progress from mytask where id=?"), {a}), 50);
  EXPECT_FALSE(svc().toggleCompleted(999).isOk());
}

TEST_F(TaskServiceTest, CompletionAndPriorityReachTheScheduleRows) {
  // A daily repeat with a count of 3 writes three schedule rows in rctable, each with groupid
  // equal to the task id. setPriority writes tasklevel to the task and to each of those rows, and
  // rejects 4. markCompleted sets progress, and rwjindw on the rows, to 100.
  TaskRecord r = record(QStringLiteral("daily"));
  r.start = DT("2024-03-04 09:00");
  r.end = DT("2024-03-04 10:00");
  r.repeats = true;
  r.repeat = RepeatRule{};
  r.repeat.kind = kRepeatDaily;
  r.repeat.start = QDate(2024, 3, 4);
  r.repeat.count = 3;
  auto saved = save(r);
  ASSERT_TRUE(saved.isOk()) << saved.error().toStdString();
  const qint64 id = saved->id;

  ASSERT_TRUE(svc().setPriority(id, 2).isOk());
  EXPECT_EQ(count(QStringLiteral("select count(*) from rctable where groupid=? and tasklevel=2"), {id}), 3);
  EXPECT_EQ(count(QStringLiteral("select tasklevel from mytask where id=?"), {id}), 2);
  EXPECT_FALSE(svc().setPriority(id, 4).isOk());

  ASSERT_TRUE(svc().markCompleted(id).isOk());
  EXPECT_EQ(count(QStringLiteral("select count(*) from rctable where groupid=? and rwjindw=100"), {id}), 3);
  EXPECT_EQ(count(QStringLiteral("select progress from mytask where id=?"), {id}), 100);
}

TEST_F(TaskServiceTest, DeleteRemovesTheSubtreeWithEverythingHangingOnIt) {
  // Deleting A removes A, A1, A1a, A2 and A3, so five ids come back. It also removes their
  // rctable, dbsxfile and tasklinkplace rows. B's rows, one in each table, are kept.
  buildTree();
  const qint64 a = idOf("A"), a1a = idOf("A1a"), b = idOf("B");
  for (qint64 id : {a, a1a, b}) {
    ASSERT_TRUE(db().exec(QStringLiteral("insert into rctable (groupid,rctitle,isgroup) values (?,?,1)"), {id, id}).isOk());
    ASSERT_TRUE(db().exec(QStringLiteral("insert into dbsxfile (rcid,filename,filesize) values (?,?,'-1')"),
                          {id, QStringLiteral("/x")})
                    .isOk());
    ASSERT_TRUE(db().exec(QStringLiteral("insert into tasklinkplace (taskid,placename) values (?,'L')"), {id}).isOk());
  }
  auto removed = svc().deleteTask(a);
  ASSERT_TRUE(removed.isOk()) << removed.error().toStdString();
  EXPECT_EQ(removed->size(), 5);
  expectStored(QStringLiteral("B,C"));
  for (const char* table : {"rctable where groupid", "dbsxfile where rcid", "tasklinkplace where taskid"}) {
    const QString from = QStringLiteral("select count(*) from ") + QLatin1String(table);
    EXPECT_EQ(count(from + QStringLiteral("=?"), {a1a}), 0) << table;
    EXPECT_EQ(count(from + QStringLiteral("=?"), {b}), 1) << table;
  }
  EXPECT_EQ(count(QStringLiteral("select count(*) from mytask")), 2);
}

// --- the editor's save -------------------------------------------------------------------------------

TEST_F(TaskServiceTest, SaveRefusesReminderOrRepetitionWithoutStartAndEnd) {
  // A reminder needs both dates, so a start alone fails with NeedsStartAndEnd. A subject of only
  // spaces fails with BlankSubject. Neither attempt writes a task row.
  TaskRecord r = record(QStringLiteral("x"));
  r.remind = true;
  r.start = DT("2024-03-04 09:00");
  EXPECT_EQ(CheckBeforeSave(r), SaveCheck::NeedsStartAndEnd);
  auto refused = save(r);
  ASSERT_FALSE(refused.isOk());
  EXPECT_EQ(refused.error(), S(kNeedStartAndEndMessage));
  r.remind = false;
  r.subject = QStringLiteral("  ");
  EXPECT_EQ(CheckBeforeSave(r), SaveCheck::BlankSubject);
  EXPECT_FALSE(save(r).isOk());
  EXPECT_EQ(count(QStringLiteral("select count(*) from mytask")), 0);

  // Neither reminder nor repetition: no dates needed, and no schedule rows.
  r.subject = QStringLiteral("plain");
  // With no reminder and no repeat, a task saves without dates and writes no schedule rows.
  r.start = QDateTime();
  auto ok = save(r);
  ASSERT_TRUE(ok.isOk()) << ok.error().toStdString();
  EXPECT_EQ(ok->scheduleRows, 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from rctable")), 0);
}

// An end before the start and a subject carrying control characters (a terminal escape, say) are
// refused before anything is written; tab and line breaks stay allowed.
TEST_F(TaskServiceTest, SaveRefusesAnEndBeforeTheStartAndControlCharactersInTheSubject) {
  // Each case builds a record, checks CheckBeforeSave, then checks that saveTask fails with the
  // matching message. A null start or end string leaves that date unset.
  struct Case {
    const char* name;
    QString subject;
    const char* start;
    const char* end;
    SaveCheck check;
    const char16_t* message;
  };
  const Case cases[] = {
      {"EndBeforeStart", QStringLiteral("x"), "2024-03-04 09:00", "2024-03-04 08:59", SaveCheck::EndBeforeStart,
       kEndBeforeStartMessage},
      {"EndDaysBefore", QStringLiteral("x"), "2024-03-04 09:00", "2024-03-01 10:00", SaveCheck::EndBeforeStart,
       kEndBeforeStartMessage},
      {"Escape", QStringLiteral("a\x1b[2Jb"), nullptr, nullptr, SaveCheck::SubjectControls, kSubjectControlMessage},
      {"Bell", QStringLiteral("a\ab"), nullptr, nullptr, SaveCheck::SubjectControls, kSubjectControlMessage},
      {"Nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), nullptr, nullptr, SaveCheck::SubjectControls,
       kSubjectControlMessage},
      {"C1Introducer", QStringLiteral("a") + QChar(0x9B) + QStringLiteral("31m"), nullptr, nullptr,
       SaveCheck::SubjectControls, kSubjectControlMessage},
      {"Delete", QStringLiteral("a\x7f"), nullptr, nullptr, SaveCheck::SubjectControls, kSubjectControlMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaskRecord r = record(c.subject);
    if (c.start) r.start = DT(c.start);
    if (c.end) r.end = DT(c.end);
    EXPECT_EQ(CheckBeforeSave(r), c.check);
    auto refused = save(r);
    ASSERT_FALSE(refused.isOk());
    EXPECT_EQ(refused.error(), S(c.message));
  }
  EXPECT_EQ(count(QStringLiteral("select count(*) from mytask")), 0);

  // Equal start and end, and tab or line breaks in the subject, are fine.
  TaskRecord ok = record(QStringLiteral("a\tb\r\nc"));
  // Equal start and end times count as valid.
  ok.start = ok.end = DT("2024-03-04 09:00");
  EXPECT_EQ(CheckBeforeSave(ok), SaveCheck::Ok);
  auto saved = save(ok);
  ASSERT_TRUE(saved.isOk()) << saved.error().toStdString();
  // saveSummary refuses a control character in the subject as well. The stored subject remains the
  // saved one, with its tab and CRLF.
  EXPECT_FALSE(svc().saveSummary(saved->id, QStringLiteral("\x1b]0;title\a"), {}, 0, {}).isOk());
  auto subject = db().scalar(QStringLiteral("select rctitle from mytask where id=?"), {saved->id});
  ASSERT_TRUE(subject.isOk());
  EXPECT_EQ(subject->toString(), QStringLiteral("a\tb\r\nc"));
}

TEST_F(TaskServiceTest, SaveWritesOneScheduleRowPerOccurrence) {
  // The clock is moved to 03-05 08:00 before saving, so the reminded flags and updatetime use that
  // time. The daily rule with interval 2 runs from 03-01 to 03-10 by end date, giving 03-01, 03,
  // 05, 07 and 09: five rows. Occurrences before now are still written.
  now_ = DT("2024-03-05 08:00");
  TaskRecord r = record(S(u"晨跑"));
  r.goal = QStringLiteral("run");
  r.style = 3;
  r.priority = 1;
  r.progress = 20;
  r.remarks = QStringLiteral("  shoes  ");
  r.start = DT("2024-03-01 07:00");
  r.end = DT("2024-03-01 07:45");
  r.remind = true;
  r.reminder = {kRemindBeforeStart, 90, kLeadMinutes, QTime(6, 0)};
  r.soundFile = QStringLiteral("/snd/a.wav");
  r.repeats = true;
  r.repeat.kind = kRepeatDaily;
  r.repeat.interval = 2;
  r.repeat.start = QDate(2024, 3, 1);
  r.repeat.end = QDate(2024, 3, 10);
  r.repeat.byEndDate = true;
  auto saved = save(r);
  ASSERT_TRUE(saved.isOk()) << saved.error().toStdString();
  EXPECT_TRUE(saved->created);
  EXPECT_EQ(saved->scheduleRows, 5);

  auto rows = ScheduleRowsOfTask(db(), saved->id);
  ASSERT_TRUE(rows.isOk());
  ASSERT_EQ(rows->size(), 5);
  const char* starts[] = {"2024-03-01 07:00", "2024-03-03 07:00", "2024-03-05 07:00", "2024-03-07 07:00",
                          "2024-03-09 07:00"};
  for (int i = 0; i < 5; ++i) {
    const ScheduleRow& s = rows->at(i);
    EXPECT_EQ(s.start, DT(starts[i]));
    EXPECT_EQ(s.end, DT(starts[i]).addSecs(45 * 60));
    EXPECT_EQ(s.remindAt, DT(starts[i]).addSecs(-90 * 60));
    // 5 March 05:30 is already past at 08:00 that day.
    EXPECT_EQ(s.reminded, i <= 2) << i;
    EXPECT_TRUE(s.inSeries);
    EXPECT_TRUE(s.remind);
    EXPECT_EQ(s.title, S(u"晨跑"));
    EXPECT_EQ(s.priority, 1);
    EXPECT_EQ(s.progress, 20);
    EXPECT_EQ(s.repeatKind, kRepeatDaily);
    EXPECT_EQ(s.style, 3);
  }
  auto t = db().query(QStringLiteral("select * from mytask where id=?"), {saved->id});
  ASSERT_TRUE(t.isOk());
  const db::Row& m = t->first();
  // The mytask columns hold the repeat settings: daystr holds the interval as text, activelevel
  // the repeat kind, and cfnum the occurrence count even for a rule ended by date. cffs is 1 here,
  // where byEndDate is set, and activestdate is the repeat start at midnight. Remarks are stored
  // trimmed.
  EXPECT_EQ(m.text(QStringLiteral("daystr")), QStringLiteral("2"));
  EXPECT_EQ(m.integer(QStringLiteral("activelevel")), kRepeatDaily);
  EXPECT_EQ(m.integer(QStringLiteral("cfnum")), 5);
  EXPECT_EQ(m.integer(QStringLiteral("cffs")), 1);
  EXPECT_EQ(m.text(QStringLiteral("activestdate")), QStringLiteral("2024-03-01 00:00:00"));
  EXPECT_EQ(m.text(QStringLiteral("remarck")), QStringLiteral("shoes"));
  EXPECT_EQ(m.text(QStringLiteral("soundfile")), QStringLiteral("/snd/a.wav"));
  EXPECT_EQ(m.text(QStringLiteral("txsjfilename")), QString());
  EXPECT_EQ(m.integer(QStringLiteral("txfs")), kRemindBeforeStart);
  EXPECT_EQ(m.integer(QStringLiteral("txfstqnum")), 90);
  EXPECT_EQ(m.text(QStringLiteral("updatetime")), QStringLiteral("2024-03-05 08:00:00"));
  EXPECT_EQ(m.integer(QStringLiteral("parentid")), 0);
  EXPECT_EQ(rows->first().id > 0, true);
}

TEST_F(TaskServiceTest, ResaveReplacesTheSeriesButKeepsDetachedRows) {
  // weekdays runs Monday to Sunday, so only Mondays and Sundays are set. From 03-04 to 03-24 that
  // gives 4, 11 and 18, then 10, 17 and 24: six rows, listed by weekday first, then by date.
  TaskRecord r = record(QStringLiteral("weekly"));
  r.start = DT("2024-03-04 18:00");
  r.end = DT("2024-03-04 20:00");
  r.repeats = true;
  r.repeat.kind = kRepeatWeekly;
  r.repeat.weekdays = {true, false, false, false, false, false, true};
  r.repeat.start = QDate(2024, 3, 4);
  r.repeat.end = QDate(2024, 3, 24);
  r.repeat.byEndDate = true;
  auto first = save(r);
  ASSERT_TRUE(first.isOk()) << first.error().toStdString();
  auto before = ScheduleRowsOfTask(db(), first->id);
  ASSERT_EQ(before->size(), 6);
  // Mondays first, then Sundays.
  EXPECT_EQ(before->at(2).start, DT("2024-03-18 18:00"));
  EXPECT_EQ(before->at(3).start, DT("2024-03-10 18:00"));
  EXPECT_EQ(first->id, idOf("weekly"));  // the tree got the new task

  // The schedule took one occurrence out of the series.
  ASSERT_TRUE(db().exec(QStringLiteral("update rctable set isgroup=0 where id=?"), {before->at(0).id}).isOk());

  // A row with isgroup 0 counts as taken out of the series. On resave, only the rows still in the
  // series are replaced. With the end moved to 03-17, four new rows are written, with ids above
  // every earlier row, while the detached row keeps its id and old title. The tree still holds one
  // task.
  auto loaded = svc().loadTask(first->id);
  ASSERT_TRUE(loaded.isOk());
  TaskRecord again = *loaded;
  again.subject = QStringLiteral("weekly, renamed");
  again.progress = 40;
  again.priority = 0;
  again.repeat.end = QDate(2024, 3, 17);
  auto second = save(again);
  ASSERT_TRUE(second.isOk()) << second.error().toStdString();
  EXPECT_FALSE(second->created);
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->scheduleRows, 4);

  auto after = ScheduleRowsOfTask(db(), first->id);
  ASSERT_EQ(after->size(), 5);
  EXPECT_EQ(after->at(0).id, before->at(0).id);  // the detached row stays as it was
  EXPECT_EQ(after->at(0).title, QStringLiteral("weekly"));
  for (int i = 1; i < 5; ++i) {
    EXPECT_GT(after->at(i).id, before->last().id);
    EXPECT_EQ(after->at(i).title, QStringLiteral("weekly, renamed"));
    EXPECT_EQ(after->at(i).progress, 40);
    EXPECT_EQ(after->at(i).priority, 0);
  }
  EXPECT_EQ(svc().tree().node(first->id)->subject, QStringLiteral("weekly, renamed"));
  EXPECT_EQ(svc().tree().size(), 1);
}

TEST_F(TaskServiceTest, ATaskWithoutBothDatesKeepsItsOldRows) {
  // When the record lacks an end, the resave writes no rows but leaves the earlier row in place.
  TaskRecord r = record(QStringLiteral("once"));
  r.start = DT("2024-03-04 09:00");
  r.end = DT("2024-03-04 10:00");
  auto first = save(r);
  ASSERT_TRUE(first.isOk());
  EXPECT_EQ(first->scheduleRows, 1);
  TaskRecord again = *svc().loadTask(first->id);
  again.end = QDateTime();
  auto second = save(again);
  ASSERT_TRUE(second.isOk());
  EXPECT_EQ(second->scheduleRows, 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from rctable where groupid=?"), {first->id}), 1);
}

TEST_F(TaskServiceTest, NewSubTaskGoesLastUnderItsParent) {
  // A new task goes last under its parent, or last at top level when it has no parent. So A1b
  // follows A1a, and D follows C.
  buildTree();
  TaskRecord r = record(QStringLiteral("A4"));
  r.parentId = idOf("A");
  ASSERT_TRUE(save(r).isOk());
  TaskRecord top = record(QStringLiteral("D"));
  ASSERT_TRUE(save(top).isOk());
  TaskRecord deep = record(QStringLiteral("A1b"));
  deep.parentId = idOf("A1");
  ASSERT_TRUE(save(deep).isOk());
  expectStored(QStringLiteral("A,.A1,..A1a,..A1b,.A2,.A3,.A4,B,C,D"));
}

TEST_F(TaskServiceTest, OccurrenceModeMovesOneRowToANewTask) {
  const qint64 top = row(QStringLiteral("top"), 0, 0, 1);
  ASSERT_TRUE(svc().load().isOk());
  TaskRecord r = record(QStringLiteral("series"));
  r.parentId = top;
  r.start = DT("2024-03-04 09:00");
  r.end = DT("2024-03-04 10:00");
  r.repeats = true;
  r.repeat.kind = kRepeatDaily;
  r.repeat.start = QDate(2024, 3, 4);
  r.repeat.count = 3;
  auto series = save(r);
  ASSERT_TRUE(series.isOk());
  auto rows = *ScheduleRowsOfTask(db(), series->id);
  ASSERT_EQ(rows.size(), 3);

  // The schedule's occurrence mode: loaded, not repeating, dates of the occurrence, id cleared.
  TaskRecord one = *svc().loadTask(series->id);
  // Saving with occurrenceId creates a new task and moves that same rctable row to it, with the
  // new dates, repeat kind 0 and the new subject. The series keeps its other two rows and its
  // daily kind. The new task lands last at top level, not under "top".
  one.id = 0;
  one.repeats = false;
  one.start = DT("2024-03-05 14:00");
  one.end = DT("2024-03-05 15:30");
  one.subject = QStringLiteral("just this one");
  auto split = save(one, rows.at(1).id);
  ASSERT_TRUE(split.isOk()) << split.error().toStdString();
  EXPECT_TRUE(split->created);
  EXPECT_NE(split->id, series->id);
  EXPECT_EQ(split->scheduleRows, 1);

  auto moved = *ScheduleRowsOfTask(db(), split->id);
  ASSERT_EQ(moved.size(), 1);
  EXPECT_EQ(moved.first().id, rows.at(1).id);
  EXPECT_EQ(moved.first().start, DT("2024-03-05 14:00"));
  EXPECT_EQ(moved.first().end, DT("2024-03-05 15:30"));
  EXPECT_EQ(moved.first().repeatKind, 0);
  EXPECT_EQ(moved.first().title, QStringLiteral("just this one"));
  auto left = *ScheduleRowsOfTask(db(), series->id);
  ASSERT_EQ(left.size(), 2);
  EXPECT_EQ(left.at(0).id, rows.at(0).id);
  EXPECT_EQ(left.at(1).id, rows.at(2).id);
  EXPECT_EQ(count(QStringLiteral("select activelevel from mytask where id=?"), {series->id}), kRepeatDaily);
  EXPECT_EQ(count(QStringLiteral("select activelevel from mytask where id=?"), {split->id}), 0);
  expectStored(QStringLiteral("top,.series,just this one"));
}

TEST_F(TaskServiceTest, LabelsAreAttachedAndCancelDoesNotStopTheSave) {
  ASSERT_TRUE(db().exec(QStringLiteral("insert into taskplaces (placesname,subplaces) values (?,'')"), {S(u"工作")})
                  .isOk());
  // The label text is split on spaces. A double-quoted name may contain spaces, and "" inside
  // quotes stands for one quote character. The callback is asked only about labels that do not yet
  // exist in taskplaces. A No answer leaves that label off, and a Cancel sets labels.cancelled
  // while the save still succeeds. placenames stores the whole text, trimmed, including labels
  // that were not attached.
  TaskRecord r = record(QStringLiteral("labelled"));
  r.labelText = S(u"工作 家庭 \"say \"\"hi\"\"\" 旅行");
  SaveTaskRequest req;
  req.record = r;
  QStringList asked;
  auto saved = svc().saveTask(req, [&](const QString& name) {
    asked << name;
    if (name == S(u"家庭")) return CreateLabelAnswer::No;
    if (name == S(u"旅行")) return CreateLabelAnswer::Cancel;
    return CreateLabelAnswer::Yes;
  });
  ASSERT_TRUE(saved.isOk()) << saved.error().toStdString();
  EXPECT_TRUE(saved->labels.cancelled);
  EXPECT_EQ(asked, (QStringList{S(u"家庭"), QStringLiteral("say \"hi\""), S(u"旅行")}));
  EXPECT_EQ(svc().tree().node(saved->id)->labels, (QStringList{S(u"工作"), QStringLiteral("say \"hi\"")}));
  auto placenames = db().scalar(QStringLiteral("select placenames from mytask where id=?"), {saved->id});
  EXPECT_EQ(placenames->toString(), r.labelText.trimmed());
}

TEST_F(TaskServiceTest, AnOverlongLabelRefusesTheSaveBeforeAnythingIsWritten) {
  // 251 characters exceeds the 250 limit. The error names the label and is returned before any
  // question is asked or any row is written, even though the first label is valid.
  const qint64 tasksBefore = count(QStringLiteral("select count(*) from mytask"));
  const qint64 labelsBefore = count(QStringLiteral("select count(*) from taskplaces"));
  TaskRecord r = record(QStringLiteral("too long"));
  r.labelText = S(u"工作 ") + QString(251, QChar(u'长'));
  SaveTaskRequest req;
  req.record = r;
  QStringList asked;
  auto saved = svc().saveTask(req, [&](const QString& name) {
    asked << name;
    return CreateLabelAnswer::Yes;
  });
  ASSERT_FALSE(saved.isOk());
  EXPECT_EQ(saved.error(), S(u"标签“") + QString(251, QChar(u'长')) + S(u"”太长，不能超过250个字符！"));
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_EQ(count(QStringLiteral("select count(*) from mytask")), tasksBefore);
  EXPECT_EQ(count(QStringLiteral("select count(*) from taskplaces")), labelsBefore);
}

TEST_F(TaskServiceTest, AttachmentsAreEmbeddedOrLinked) {
  // An embedded attachment is stored in the database. A linked one keeps only its path, with
  // filesize '-1' and no blob. A source file that does not exist is skipped and reported by path,
  // and the save still succeeds.
  const QString embeddedPath = dir_.filePath(QStringLiteral("notes.txt"));
  const QString linkedPath = dir_.filePath(QStringLiteral("plan.pdf"));
  for (const QString& p : {embeddedPath, linkedPath}) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(p.toUtf8());
  }
  TaskRecord r = record(QStringLiteral("files"));
  r.attachments = {TaskAttachment{0, embeddedPath, DT("2024-03-01 09:00"), true},
                   TaskAttachment{0, linkedPath, DT("2024-03-01 09:01"), false},
                   TaskAttachment{0, dir_.filePath(QStringLiteral("gone.txt")), DT("2024-03-01 09:02"), true}};
  auto saved = save(r);
  ASSERT_TRUE(saved.isOk()) << saved.error().toStdString();
  EXPECT_EQ(saved->skippedAttachments, QStringList{dir_.filePath(QStringLiteral("gone.txt"))});
  EXPECT_TRUE(svc().tree().node(saved->id)->hasAttachments);

  auto list = svc().attachments(saved->id);
  ASSERT_TRUE(list.isOk());
  ASSERT_EQ(list->size(), 2);
  EXPECT_TRUE(list->at(0).embedded);
  EXPECT_FALSE(list->at(1).embedded);
  EXPECT_EQ(list->at(0).fileName(), QStringLiteral("notes.txt"));
  EXPECT_EQ(list->at(0).added, DT("2024-03-01 09:00"));
  EXPECT_EQ(count(QStringLiteral("select count(*) from dbsxfile where filesize='-1' and fileblob is null")), 1);

  // The embedded copy survives the source file.
  QFile::remove(embeddedPath);
  // Opening an embedded attachment writes its stored bytes into the given directory under the
  // original file name, so it works after the source is deleted.
  const QString temp = dir_.filePath(QStringLiteral("temp"));
  auto opened = svc().attachmentFileToOpen(list->at(0).id, temp);
  ASSERT_TRUE(opened.isOk()) << opened.error().toStdString();
  EXPECT_EQ(*opened, QDir(temp).filePath(QStringLiteral("notes.txt")));
  QFile copy(*opened);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), embeddedPath.toUtf8());

  // The chosen name has no extension, so the source's ".pdf" is appended.
  auto savedAs = svc().saveAttachmentAs(list->at(1).id, dir_.filePath(QStringLiteral("copy")));
  ASSERT_TRUE(savedAs.isOk());
  EXPECT_EQ(*savedAs, dir_.filePath(QStringLiteral("copy.pdf")));
  EXPECT_TRUE(QFile::exists(*savedAs));
  // A pipe (or device) under the chosen name is refused and stays what it was.
  const QString fifo = dir_.filePath(QStringLiteral("pipe.pdf"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_FALSE(svc().saveAttachmentAs(list->at(1).id, fifo).isOk());
  EXPECT_FALSE(QFileInfo(fifo).isFile());

  // A linked attachment is read from its path, so once the file is removed, opening it fails.
  QFile::remove(linkedPath);
  auto missing = svc().attachmentFileToOpen(list->at(1).id, temp);
  ASSERT_FALSE(missing.isOk());
  EXPECT_EQ(missing.error(), S(u"打开失败!文件不存在。"));

  // A second delete of the same id fails, because the row is already gone.
  ASSERT_TRUE(svc().deleteAttachment(list->at(1).id).isOk());
  EXPECT_FALSE(svc().deleteAttachment(list->at(1).id).isOk());
  EXPECT_EQ(svc().attachments(saved->id)->size(), 1);
}

TEST_F(TaskServiceTest, AssigneesFollowTheEditedList) {
  // The keys are reset so that FieldKey is fixed. One user's name is stored encrypted with
  // HexEncrypt and the other as plain text. Loading returns both as the readable names given in
  // the record.
  ResetKeysToDefaults();
  auto hidden = HexEncrypt(S(u"李四"), FieldKey());
  ASSERT_TRUE(hidden.isOk());
  ASSERT_TRUE(db().exec(QStringLiteral("insert into userinfo (uname,kzfield2) values (?,'2')"), {S(u"张三")}).isOk());
  const qint64 zhang = db().lastInsertId();
  ASSERT_TRUE(db().exec(QStringLiteral("insert into userinfo (uname,kzfield2) values (?,'')"), {*hidden}).isOk());
  const qint64 li = db().lastInsertId();

  TaskRecord r = record(QStringLiteral("meet"));
  r.assignees = {{zhang, S(u"张三")}, {li, S(u"李四")}};
  auto saved = save(r);
  ASSERT_TRUE(saved.isOk());
  // Each assignee is one useraction row, with linkid set to the task id and typestr set to the
  // task type text.
  EXPECT_EQ(count(QStringLiteral("select count(*) from useraction where linkid=? and typestr=?"),
                  {saved->id, S(u"任务")}),
            2);

  TaskRecord loaded = *svc().loadTask(saved->id);
  EXPECT_EQ(loaded.assignees, r.assignees);
  // The summary joins the names, each one followed by a comma.
  EXPECT_EQ(svc().summary(saved->id)->assignees, S(u"张三,李四,"));
  // Dropping the first assignee and saving again removes that user's row, leaving only li.
  loaded.assignees.removeFirst();
  ASSERT_TRUE(save(loaded).isOk());
  EXPECT_EQ(count(QStringLiteral("select count(*) from useraction where linkid=?"), {saved->id}), 1);
  EXPECT_EQ(count(QStringLiteral("select useruid from useraction where linkid=?"), {saved->id}), li);
}

TEST_F(TaskServiceTest, EditorRecordRoundTrips) {
  // A monthly rule on the last day, every 2 months, with a count of 4 from 03-04, gives 03-31,
  // 05-31, 07-31 and 09-30. Loading derives repeat.end, 09-30, from the count. Each row keeps the
  // original span of 2 days 8.5 hours, and the reminder falls at 08:30 on the start day.
  TaskRecord r = record(QStringLiteral("everything"));
  r.goal = QStringLiteral("goal");
  r.style = 5;
  r.start = DT("2024-03-04 09:00");
  r.end = DT("2024-03-06 17:30");
  r.priority = 3;
  r.progress = 70;
  r.remarks = QStringLiteral("remarks");
  r.remind = true;
  r.reminder = {kRemindAtTimeOnStartDay, 1, kLeadHours, QTime(8, 30)};
  r.repeats = true;
  r.repeat.kind = kRepeatMonthly;
  r.repeat.lastDayOfMonth = true;
  r.repeat.interval = 2;
  r.repeat.start = QDate(2024, 3, 4);
  r.repeat.count = 4;
  r.will = 80;
  r.analysis = {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"), QStringLiteral("a4")};
  r.summary = QStringLiteral("sum");
  r.goalReached = true;
  r.labelText = QStringLiteral("one two ");
  auto saved = save(r);
  ASSERT_TRUE(saved.isOk());
  EXPECT_EQ(saved->scheduleRows, 4);

  auto back = svc().loadTask(saved->id);
  ASSERT_TRUE(back.isOk());
  const TaskRecord& t = *back;
  EXPECT_EQ(t.goal, r.goal);
  EXPECT_EQ(t.style, r.style);
  EXPECT_EQ(t.start, r.start);
  EXPECT_EQ(t.end, r.end);
  EXPECT_EQ(t.priority, 3);
  EXPECT_EQ(t.progress, 70);
  EXPECT_TRUE(t.remind);
  EXPECT_EQ(t.reminder, r.reminder);
  EXPECT_TRUE(t.repeats);
  EXPECT_EQ(t.repeat.kind, kRepeatMonthly);
  EXPECT_TRUE(t.repeat.lastDayOfMonth);
  EXPECT_EQ(t.repeat.interval, 2);
  EXPECT_EQ(t.repeat.count, 4);
  EXPECT_EQ(t.repeat.end, QDate(2024, 9, 30));
  EXPECT_EQ(t.will, 80);
  EXPECT_EQ(t.analysis, r.analysis);
  EXPECT_EQ(t.summary, QStringLiteral("sum"));
  EXPECT_TRUE(t.goalReached);
  EXPECT_EQ(t.labelText, QStringLiteral("one two "));
  EXPECT_FALSE(t.runProgram);
  EXPECT_FALSE(svc().loadTask(99999).isOk());

  auto rows = *ScheduleRowsOfTask(db(), saved->id);
  EXPECT_EQ(rows.at(1).start, DT("2024-05-31 09:00"));
  EXPECT_EQ(rows.at(1).end, DT("2024-06-02 17:30"));
  EXPECT_EQ(rows.at(1).remindAt, DT("2024-05-31 08:30"));
}

TEST_F(TaskServiceTest, SummaryPanelReadsAndSaves) {
  // The subject and goal are trimmed on save. A start without an end is allowed here because there
  // is no reminder and no repeat, so the summary's end stays invalid. saveSummary updates the
  // stored task and the tree node, and an unknown id is an error.
  TaskRecord r = record(QStringLiteral("  subject "));
  r.goal = QStringLiteral(" goal ");
  r.labelText = QStringLiteral("x y");
  r.start = DT("2024-03-04 09:00");
  auto saved = save(r);
  ASSERT_TRUE(saved.isOk());
  auto s = svc().summary(saved->id);
  ASSERT_TRUE(s.isOk());
  EXPECT_EQ(s->subject, QStringLiteral("subject"));
  EXPECT_EQ(s->goal, QStringLiteral("goal"));
  EXPECT_EQ(s->labels, QStringLiteral("x y"));
  EXPECT_EQ(s->start, DT("2024-03-04 09:00"));
  EXPECT_FALSE(s->end.isValid());

  ASSERT_TRUE(svc().saveSummary(saved->id, QStringLiteral(" new "), QStringLiteral("g"), 65, QStringLiteral("text")).isOk());
  EXPECT_EQ(svc().tree().node(saved->id)->subject, QStringLiteral("new"));
  EXPECT_EQ(svc().tree().node(saved->id)->progress, 65);
  auto again = svc().summary(saved->id);
  EXPECT_EQ(again->summary, QStringLiteral("text"));
  EXPECT_EQ(again->progress, 65);
  EXPECT_FALSE(svc().saveSummary(4242, {}, {}, 0, {}).isOk());
}

TEST_F(TaskServiceTest, ScheduleRangeIsByStartDay) {
  // Rows are chosen by the day of their start, with both end days included in full. A start at
  // 02-29 23:59 or 03-04 00:00 falls outside 03-01 to 03-03. The results are ordered by start.
  for (const char* start : {"2024-02-29 23:59", "2024-03-01 00:00", "2024-03-03 12:00", "2024-03-04 00:00"})
    ASSERT_TRUE(db().exec(QStringLiteral("insert into rctable (groupid,startdate,enddate) values (1,?,?)"),
                          {QVariant(DT(start)), QVariant(DT(start))})
                    .isOk());
  auto rows = ScheduleRowsInRange(db(), QDate(2024, 3, 1), QDate(2024, 3, 3));
  ASSERT_TRUE(rows.isOk());
  ASSERT_EQ(rows->size(), 2);
  EXPECT_EQ(rows->at(0).start, DT("2024-03-01 00:00"));
  EXPECT_EQ(rows->at(1).start, DT("2024-03-03 12:00"));
}

}  // namespace
