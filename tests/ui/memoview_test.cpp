// The memo view over a temporary database: the tree by age with its drawing data, saving new and
// stored memos, the questions on leaving and deleting, the label filter, older enciphered rows,
// renaming in the tree and the hand-over to the task and article converters.

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "memos/memoservice.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "ui/memos/memotreemodel.h"
#include "ui/memos/memoview.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QFile>
#include <QFont>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <optional>
#include "test_text.h"

using namespace velora;
using namespace velora::ui;

namespace {

// Tests MemoView and its MemoTreeModel against a newly created database in a temporary directory,
// with no shell around them. RigMemoview opens the database and creates the schema. It routes
// every MessageGateway question through an answerer that records the text in asked and replies
// from answers, otherwise Yes when offered, otherwise Ok. Rows are inserted directly with put and
// link, then make builds the view with lambdas returning the current database pointer and now, so
// resetting db or moving now is seen by the view. Results are read back through column, count and
// groupCaptions.
const QDateTime kNowMemoview(QDate(2024, 3, 6), QTime(9, 30));  // a Wednesday

// The destructor resets view while db still exists, then clears the answerer, whose lambda
// captures this.
struct RigMemoview {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;
  std::unique_ptr<MemoView> view;
  // Read by the view through its clock lambda on every use; tests move it to stamp later saves.
  QDateTime now = kNowMemoview;
  // Keyed by the exact question text; unlisted questions fall back to the defaults in the
  // answerer.
  QMap<QString, QMessageBox::StandardButton> answers;
  QStringList asked;

  RigMemoview() {
    // Keys are reset before opening so each rig, and HexEncrypt with FieldKey later, starts from
    // the same key state.
    ResetKeysToDefaults();
    auto r = db::Database::open(dir.filePath(QStringLiteral("m.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    db = std::move(*r);
    (void)db::CreateSchema(*db);
    MessageGateway::clearHistory();
    MessageGateway::setAnswerer([this](const MessageRequest& r) {
      asked << r.text;
      if (answers.contains(r.text)) return answers.value(r.text);
      // Unlisted questions get Yes when the buttons include it, else Ok, so an unexpected question
      // still lets the action go on.
      return r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
  }
  ~RigMemoview() {
    view.reset();
    MessageGateway::setAnswerer(nullptr);
  }
  // created goes into both createdate and updatedate; marker is written to isjm as given.
  void put(qint64 key, const QString& title, const QString& marker, const QDateTime& created) {
    QVERIFY(db->exec(QStringLiteral("insert into usernote (keyid, nodetitle, isjm, createdate, updatedate) "
                                    "values (?, ?, ?, ?, ?)"),
                     {key, title, marker, created, created}));
  }
  // Adds the label to noteplaces and one link row; calling it twice with one label would insert
  // the label twice.
  void link(qint64 key, const QString& label) {
    QVERIFY(db->exec(QStringLiteral("insert into noteplaces (placesname) values (?)"), {label}));
    QVERIFY(db->exec(QStringLiteral("insert into notelinkplace (noteid, placename) values (?, ?)"), {key, label}));
  }
  MemoView& make() {
    // The lambdas read db and now at call time, which lets tests drop the database or move the
    // clock after the view exists.
    view = std::make_unique<MemoView>([this] { return db.get(); }, [this] { return now; });
    view->resize(800, 600);
    view->reload();
    return *view;
  }
  QString column(qint64 key, const char* name) {
    auto v = db->scalar(QStringLiteral("select ") + QString::fromLatin1(name) +
                        QStringLiteral(" from usernote where keyid = ?"),
                        {key});
    return v && !v->isNull() ? v->toString() : QStringLiteral("<none>");
  }
  qint64 count() { return db->scalar(QStringLiteral("select count(*) from usernote"))->toLongLong(); }
  // Captions of the memo rows under top-level group number group, in tree order.
  QStringList groupCaptions(int group) {
    QStringList out;
    MemoTreeModel* m = view->model();
    const QModelIndex g = m->index(group, 0);
    for (int r = 0; r < m->rowCount(g); ++r) out << m->index(r, 0, g).data().toString();
    return out;
  }
  void type(const QString& text) { view->memoBox()->setPlainText(text); }
};

}  // namespace

class MemoViewTest : public QObject {
  Q_OBJECT
 private slots:
  void treeGroupsByAgeWithItsDrawingData() {
    RigMemoview r;
    // Ten minutes, six, seven and thirty days back put one memo in each of the four groups.
    r.put(1, QStringLiteral("today"), QStringLiteral("2"), kNowMemoview.addSecs(-600));
    r.put(2, QStringLiteral("six\ndays"), QStringLiteral("2"), kNowMemoview.addDays(-6));
    r.put(3, QStringLiteral("seven"), QStringLiteral("2"), kNowMemoview.addDays(-7));
    r.put(4, QStringLiteral("thirty"), QStringLiteral("2"), kNowMemoview.addDays(-30));
    MemoView& v = r.make();
    // Checks the model's structural rules for as long as it lives.
    QAbstractItemModelTester tester(v.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    MemoTreeModel* m = v.model();
    QCOMPARE(m->rowCount(), 4);
    const QStringList groups = {S(u"今日"), S(u"1天前"), S(u"7天前"), S(u"30天前")};
    const QColor colours[] = {QColor(0, 0, 255), QColor(255, 128, 0), QColor(255, 0, 0), QColor(150, 10, 48)};
    for (int g = 0; g < 4; ++g) {
      QCOMPARE(m->index(g, 0).data().toString(), groups[g]);
      QVERIFY(m->index(g, 0).data(Qt::FontRole).value<QFont>().bold());
      QCOMPARE(m->index(g, 0).data(Qt::ForegroundRole).value<QBrush>().color(), colours[g]);
      QVERIFY(!(m->flags(m->index(g, 0)) & Qt::ItemIsEditable));
      QVERIFY(v.treeView()->isExpanded(m->index(g, 0)));
    }
    QCOMPARE(r.groupCaptions(0), QStringList{QStringLiteral("today")});
    // The newline in the stored title shows as a space in the caption.
    QCOMPARE(r.groupCaptions(1), QStringList{QStringLiteral("six days")});
    QCOMPARE(r.groupCaptions(2), QStringList{QStringLiteral("seven")});
    QCOMPARE(r.groupCaptions(3), QStringList{QStringLiteral("thirty")});
    // "mm-dd (weekday) hh:mm", Sunday first.
    QCOMPARE(m->index(0, 0, m->index(0, 0)).data(MemoTreeModel::TimeTextRole).toString(),
             S(u"03-06 (星期三) 09:20"));
    // 2024-03-10 is a Sunday, so the weekday naming is also checked at the start of the week;
    // 09:20 above is now minus 600 seconds.
    QCOMPARE(MemoTreeModel::TimeText(QDateTime(QDate(2024, 3, 10), QTime(18, 5))), S(u"03-10 (星期日) 18:05"));
    // Nothing is selected after loading, so the edit area is hidden.
    QVERIFY(!v.editAreaVisible());
    QCOMPARE(v.labelHeader()->text(), S(u"标签：全部 >>"));
  }

  void newMemoIsStoredOnceAndLaterSavesUpdateIt() {
    RigMemoview r;
    MemoView& v = r.make();
    v.newMemo();
    QVERIFY(v.editAreaVisible());
    QVERIFY(v.isNewMemo());
    // Text and label both carry surrounding spaces; the save stores and shows them trimmed.
    r.type(QStringLiteral("  buy milk  "));
    v.labelBox()->setText(S(u" 生活 "));
    QVERIFY(v.isModified());
    QVERIFY(v.save());
    QCOMPARE(r.count(), 1);
    const qint64 key = v.editedKey();
    QVERIFY(key > 0);
    QCOMPARE(v.selectedKey(), key);
    QCOMPARE(r.column(key, "nodetitle"), QStringLiteral("buy milk"));
    QCOMPARE(r.column(key, "placenames"), S(u"生活"));
    QCOMPARE(r.column(key, "isjm"), QStringLiteral("2"));
    QCOMPARE(v.labelBox()->text(), S(u"生活"));
    QVERIFY(!v.isModified() && !v.isNewMemo());
    QCOMPARE(r.groupCaptions(0), QStringList{QStringLiteral("buy milk")});
    // The label was unknown, so LabelNotFoundQuestion was asked; the default Yes adds it and the
    // menu grows to two entries.
    QVERIFY(r.asked.contains(LabelNotFoundQuestion(S(u"生活"))));
    QCOMPARE(v.labelMenu()->actions().size(), 2);  // 全部 and the new label

    // Moving the clock by 120 seconds lets the model's updated stamp be told apart from creation.
    r.now = kNowMemoview.addSecs(120);
    r.type(QStringLiteral("buy milk and bread"));
    QVERIFY(v.save());
    // The second save updates the same row rather than storing another.
    QCOMPARE(r.count(), 1);
    QCOMPARE(r.column(key, "nodetitle"), QStringLiteral("buy milk and bread"));
    QCOMPARE(r.groupCaptions(0), QStringList{QStringLiteral("buy milk and bread")});
    QCOMPARE(v.model()->memoAt(v.model()->indexOfKey(key))->updated, kNowMemoview.addSecs(120));
  }

  void emptyMemoStoresNothingAndAsks() {
    const struct {
      QMessageBox::StandardButton answer;
      bool modifiedAfter;
    } cases[] = {{QMessageBox::Yes, true}, {QMessageBox::No, false}, {QMessageBox::Cancel, true}};
    for (const auto& c : cases) {
      RigMemoview r;
      r.answers[S(memos::kEmptyMemoQuestion)] = c.answer;
      MemoView& v = r.make();
      v.newMemo();
      // Whitespace alone counts as empty.
      r.type(QStringLiteral("   \n "));
      QVERIFY(!v.save());
      // Exactly one question per failed save, whatever the answer.
      QCOMPARE(r.asked, QStringList{S(memos::kEmptyMemoQuestion)});
      QCOMPARE(r.count(), 0);
      QCOMPARE(v.isModified(), c.modifiedAfter);
    }
  }

  void leavingAModifiedMemoAsksAndYesSaves() {
    // Run once answering Yes and once No to the save question.
    for (const bool yes : {true, false}) {
      RigMemoview r;
      r.answers[S(memos::kSaveChangesQuestion)] = yes ? QMessageBox::Yes : QMessageBox::No;
      r.put(1, QStringLiteral("first"), QStringLiteral("2"), kNowMemoview);
      r.put(2, QStringLiteral("second"), QStringLiteral("2"), kNowMemoview.addDays(-1));
      MemoView& v = r.make();
      QVERIFY(v.selectMemo(1));
      QCOMPARE(v.memoBox()->toPlainText(), QStringLiteral("first"));
      QVERIFY(!v.isModified());
      r.type(QStringLiteral("first, edited"));
      // Leaving a modified memo asks once; with either answer the view then moves to memo 2,
      // unmodified.
      QVERIFY(v.selectMemo(2));
      QCOMPARE(r.asked, QStringList{S(memos::kSaveChangesQuestion)});
      QCOMPARE(r.column(1, "nodetitle"), yes ? QStringLiteral("first, edited") : QStringLiteral("first"));
      QCOMPARE(v.editedKey(), qint64(2));
      QCOMPARE(v.memoBox()->toPlainText(), QStringLiteral("second"));
      QVERIFY(!v.isModified());
    }
  }

  void leavingANewMemoWithYesStoresItAndGoesWhereAsked() {
    RigMemoview r;
    r.put(1, QStringLiteral("old"), QStringLiteral("2"), kNowMemoview);
    MemoView& v = r.make();
    v.newMemo();
    r.type(QStringLiteral("fresh"));
    // No answer is registered, so the default Yes stores the new memo before memo 1 is shown.
    QVERIFY(v.selectMemo(1));
    QCOMPARE(r.count(), 2);
    QCOMPARE(v.selectedKey(), qint64(1));
    QCOMPARE(v.memoBox()->toPlainText(), QStringLiteral("old"));
    // Both memos fall in the first group, the new one listed first.
    QCOMPARE(r.groupCaptions(0), (QStringList{QStringLiteral("fresh"), QStringLiteral("old")}));
  }

  void deleteAsksOneQuestionByState() {
    const struct {
      bool modify;
      QMessageBox::StandardButton answer;
      QString question;
      bool deleted;
    } cases[] = {
        {false, QMessageBox::Yes, S(memos::kDeleteQuestion), true},
        {false, QMessageBox::No, S(memos::kDeleteQuestion), false},
        {true, QMessageBox::Yes, S(memos::kDeleteModifiedQuestion), true},
        {true, QMessageBox::No, S(memos::kDeleteModifiedQuestion), false},
    };
    // Each case gets a fresh rig so asked holds only that case's question.
    for (const auto& c : cases) {
      RigMemoview r;
      r.put(1, QStringLiteral("one"), QStringLiteral("2"), kNowMemoview);
      r.put(2, QStringLiteral("two"), QStringLiteral("2"), kNowMemoview.addSecs(60));
      // Memo 1 is linked to a label so the removal of its link rows can be checked.
      r.link(1, S(u"工作"));
      r.answers[c.question] = c.answer;
      MemoView& v = r.make();
      QVERIFY(v.selectMemo(1));
      // A pending edit switches which delete question is asked.
      if (c.modify) r.type(QStringLiteral("one, changed"));
      v.deleteSelected();
      QCOMPARE(r.asked, QStringList{c.question});
      // Memo 2 is never touched, so one row remains after a delete and two after a refusal.
      QCOMPARE(r.count(), c.deleted ? 1 : 2);
      QCOMPARE(v.model()->indexOfKey(1).isValid(), !c.deleted);
      if (c.deleted) {
        QVERIFY(!v.isModified());
        QCOMPARE(r.db->scalar(QStringLiteral("select count(*) from notelinkplace where noteid = 1"))->toInt(), 0);
      }
    }
    // A group node is not deleted.
    RigMemoview r;
    r.put(1, QStringLiteral("one"), QStringLiteral("2"), kNowMemoview);
    MemoView& v = r.make();
    // A group row is made current; deleting it asks nothing and removes nothing.
    v.treeView()->setCurrentIndex(v.model()->index(0, 0));
    v.deleteSelected();
    QVERIFY(r.asked.isEmpty());
    QCOMPARE(r.count(), 1);
  }

  void labelFilterShowsLabelledMemosAndHidesTheEditArea() {
    RigMemoview r;
    r.put(1, QStringLiteral("work today"), QStringLiteral("2"), kNowMemoview);
    r.put(2, QStringLiteral("home"), QStringLiteral("2"), kNowMemoview);
    // Dated three days after now, this memo shows in the fourth group.
    r.put(3, QStringLiteral("future work"), QStringLiteral("2"), kNowMemoview.addDays(3));
    r.link(1, S(u"工作"));
    // A bare link row, since link would insert the label into noteplaces a second time.
    QVERIFY(r.db->exec(QStringLiteral("insert into notelinkplace (noteid, placename) values (3, ?)"), {S(u"工作")}));
    MemoView& v = r.make();
    QStringList menu;
    for (QAction* a : v.labelMenu()->actions()) menu << a->text();
    QCOMPARE(menu, (QStringList{S(u"全部"), S(u"工作")}));
    QVERIFY(v.selectMemo(2));
    r.type(QStringLiteral("home, edited"));
    // Choosing the label while memo 2 is modified first asks the save question.
    v.labelMenu()->actions().at(1)->trigger();
    QCOMPARE(r.asked, QStringList{S(memos::kSaveChangesQuestion)});
    QCOMPARE(v.labelHeader()->text(), S(u"标签：工作>>"));
    QCOMPARE(r.groupCaptions(0), QStringList{QStringLiteral("work today")});
    QCOMPARE(r.groupCaptions(3), QStringList{QStringLiteral("future work")});
    QVERIFY(!v.editAreaVisible());
    QCOMPARE(v.labelFilter(), S(u"工作"));

    // A note stored elsewhere joins the tree only when the filter shows it.
    memos::MemoService service(*r.db, [] { return kNowMemoview; });
    const qint64 other = service.add(QStringLiteral("other"), QString())->key;
    // memoAdded is how such a memo reaches the view; it carries no label, so the filter keeps it
    // out of the tree.
    v.memoAdded(other);
    QVERIFY(!v.model()->indexOfKey(other).isValid());
    // Back to the first menu entry, all four memos are listed.
    v.labelMenu()->actions().at(0)->trigger();
    QCOMPARE(v.labelHeader()->text(), S(u"标签：全部>>"));
    QCOMPARE(v.model()->memoCount(), 4);
  }

  void olderEncipheredMemoIsShownAndWrittenBackPlain() {
    RigMemoview r;
    // The title is stored enciphered with an empty isjm, as in older rows.
    auto cipher = HexEncrypt(S(u"旧备忘"), FieldKey());
    QVERIFY(cipher.isOk());
    // Forty days back puts it in the fourth group, where it is shown deciphered.
    r.put(5, *cipher, QString(), kNowMemoview.addDays(-40));
    MemoView& v = r.make();
    QCOMPARE(r.groupCaptions(3), QStringList{S(u"旧备忘")});
    QVERIFY(v.selectMemo(5));
    QCOMPARE(v.memoBox()->toPlainText(), S(u"旧备忘"));
    r.type(S(u"旧备忘（新）"));
    QVERIFY(v.save());
    // Saving rewrites the row with isjm 2 and the new text unenciphered.
    QCOMPARE(r.column(5, "isjm"), QStringLiteral("2"));
    QCOMPARE(r.column(5, "nodetitle"), S(u"旧备忘（新）"));
  }

  void renamingInTheTreeStoresTheText() {
    RigMemoview r;
    r.put(1, QStringLiteral("before"), QStringLiteral("2"), kNowMemoview.addDays(-2));
    MemoView& v = r.make();
    // updatedate is read before the rename to show the rename leaves it alone.
    const QString updated = r.column(1, "updatedate");
    const QModelIndex at = v.model()->indexOfKey(1);
    QVERIFY(v.model()->setData(at, QStringLiteral("after")));
    QCOMPARE(r.column(1, "nodetitle"), QStringLiteral("after"));
    QCOMPARE(r.column(1, "updatedate"), updated);
    // Text of spaces only is refused and the stored title stays.
    QVERIFY(!v.model()->setData(at, QStringLiteral("   ")));
    QCOMPARE(r.column(1, "nodetitle"), QStringLiteral("after"));
  }

  // The tree's line editor holds at most 32767 characters: a longer memo is renamed by its first
  // line, the rest kept; one whose first line alone is longer is not renamed in place at all.
  void renamingALongMemoInTheTreeKeepsItWhole() {
    RigMemoview r;
    // The 40000-character tail is longer than the line editor can hold, so it must survive a
    // rename untouched.
    const QString rest = QStringLiteral("\n") + QString(40000, u'x') + QStringLiteral("\nend");
    r.put(1, QStringLiteral("first line") + rest, QStringLiteral("2"), kNowMemoview);
    // A single line longer than the editor allows, so it cannot be renamed in place.
    r.put(2, QString(40000, u'y'), QStringLiteral("2"), kNowMemoview);
    MemoView& v = r.make();
    // Shown and exposed so tree->edit opens a real editor in the viewport.
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    auto* tree = v.findChild<QTreeView*>(QStringLiteral("memoTree"));
    QVERIFY(tree);
    // Returns false when no visible line editor opened; otherwise sets the text if one is given,
    // commits with Return and flushes the deferred deletions.
    const auto commit = [&](const QModelIndex& at, const std::optional<QString>& text) {
      tree->setCurrentIndex(at);
      tree->edit(at);
      QLineEdit* editor = nullptr;
      for (QLineEdit* e : tree->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
      if (!editor) return false;
      if (text) editor->setText(*text);
      QTest::keyClick(editor, Qt::Key_Return);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed editor goes
      return true;
    };
    const QModelIndex first = v.model()->indexOfKey(1);
    QVERIFY(commit(first, std::nullopt));  // opened and closed unchanged
    QCOMPARE(r.column(1, "nodetitle"), QStringLiteral("first line") + rest);
    // What the editor commits replaces the first line only.
    QCOMPARE(v.model()->indexOfKey(1).data(Qt::EditRole).toString(), QStringLiteral("first line"));
    // The new first line replaces only the old one; the rest after the first newline is kept.
    QVERIFY(v.model()->setData(v.model()->indexOfKey(1), QStringLiteral("renamed")));
    QCOMPARE(r.column(1, "nodetitle"), QStringLiteral("renamed") + rest);

    const QModelIndex single = v.model()->indexOfKey(2);
    // Not editable, so no editor opens and setData is refused too.
    QVERIFY(!(v.model()->flags(single) & Qt::ItemIsEditable));
    QVERIFY(!commit(single, QStringLiteral("cut")));
    QVERIFY(!v.model()->setData(single, QStringLiteral("cut")));
    QCOMPARE(r.column(2, "nodetitle"), QString(40000, u'y'));
  }

  void conversionsHandOverTheMemoAndDropItOnlyWhenStored() {
    RigMemoview r;
    r.put(1, QStringLiteral("call <Li>"), QStringLiteral("2"), kNowMemoview);
    r.put(2, QStringLiteral("keep"), QStringLiteral("2"), kNowMemoview);
    MemoView& v = r.make();
    QList<std::pair<qint64, QString>> tasks;
    bool taskStored = false;
    // The converter's return value tells the view whether the task was stored; the test switches
    // it with taskStored.
    v.setTaskConverter([&](qint64 key, const QString& text) {
      tasks.append({key, text});
      return taskStored;
    });
    QString page;
    qint64 articleKey = 0;
    // The article converter returns nothing; the memo leaves the tree later through memoRemoved.
    v.setArticleConverter([&](qint64 key, const QString& html) {
      articleKey = key;
      page = html;
    });
    // Pop-up entries only on a memo node.
    v.treeView()->setCurrentIndex(v.model()->index(0, 0));
    // The pop-up's enabled entries are decided when it is about to show, here with a group row
    // current.
    emit v.popupMenu()->aboutToShow();
    QVERIFY(!v.action(MemoView::Action::ToTask)->isEnabled());
    QVERIFY(v.selectMemo(1));
    emit v.popupMenu()->aboutToShow();
    QVERIFY(v.action(MemoView::Action::ToTask)->isEnabled());
    QVERIFY(v.action(MemoView::Action::ToArticle)->isEnabled());

    // taskStored is false, so the memo stays after the hand-over.
    v.action(MemoView::Action::ToTask)->trigger();  // the editor was closed unsaved
    QCOMPARE(tasks.size(), 1);
    QCOMPARE(tasks[0].first, qint64(1));
    QCOMPARE(tasks[0].second, QStringLiteral("call <Li>"));
    QVERIFY(v.model()->indexOfKey(1).isValid());

    v.action(MemoView::Action::ToArticle)->trigger();
    QCOMPARE(articleKey, qint64(1));
    // The memo's angle brackets reach the article's HTML escaped.
    QVERIFY(page.contains(QStringLiteral("call &lt;Li&gt;")));
    // Handed over in memory: nothing of the memo is written under the data root.
    QVERIFY(!QFileInfo::exists(r.dir.filePath(QStringLiteral("temp/tep.htm"))));
    QVERIFY(v.model()->indexOfKey(1).isValid());  // stays until the article is stored

    // Now the converter reports a stored task, and only the converted memo leaves the tree.
    taskStored = true;
    v.action(MemoView::Action::ToTask)->trigger();
    QVERIFY(!v.model()->indexOfKey(1).isValid());
    QVERIFY(v.model()->indexOfKey(2).isValid());
    v.memoRemoved(2);  // the article editor stored it
    QVERIFY(!v.model()->indexOfKey(2).isValid());
  }

  void withoutADatabaseNothingHappens() {
    RigMemoview r;
    r.put(1, QStringLiteral("x"), QStringLiteral("2"), kNowMemoview);
    MemoView& v = r.make();
    QCOMPARE(v.model()->memoCount(), 1);
    // Dropping the database makes the view's lambda return null, so each later call finds nothing
    // to work on.
    r.db.reset();
    v.clearSession();
    QCOMPARE(v.model()->memoCount(), 0);
    v.newMemo();
    QVERIFY(!v.editAreaVisible());
    QVERIFY(!v.save());
    v.reload();
    QCOMPARE(v.model()->memoCount(), 0);
  }
};

VELORA_QTEST_MAIN(MemoViewTest)
#include "memoview_test.moc"
