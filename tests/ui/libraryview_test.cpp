// The success library view over a small hand-made library: the two roots and their lists, the
// article and saying pages, the question when leaving unsaved edits, saving with formats, new rows
// and folders, renaming, deleting with its questions and moving with its rules; and the view as
// view 5 of a logged-in shell over the seeded library.

#include "ui/library/libraryview.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QTreeView>
#include <memory>

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "formats/rtf.h"
#include "shell_fixture.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "ui/library/librarysubsystem.h"
#include "ui/library/richtext.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"
#include "test_text.h"

using namespace velora;
using namespace velora::ui;
using library::Shelf;

namespace {

// The view is given this fixed clock. New rows therefore get predictable names, for example root
// caption + "240301", and saved rows get the update time 2024年03月01日 09:30:00.
const QDateTime kNowLibraryview(QDate(2024, 3, 1), QTime(9, 30, 0));

}  // namespace

// init gives every test a fresh database file and a reloaded view over the layout it writes. The
// view reaches the database only through a lambda returning db_.get(), so cleanup destroys the
// view before the database.
class LibraryViewTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<LibraryView> view_;
  // Scripted message-box answers: tests put an answer under a question's exact text, then read
  // back which questions were asked and with which captions.
  std::unique_ptr<test::Answers> answers_;

  // Writes a node straight into its shelf's table: articles into succesinfo with dates and body,
  // sayings into vl_mrmy. The title is stored encrypted with HexEncrypt under FieldKey. nodetype
  // is "1" for a folder and "2" for an item, and nodeindex simply repeats the key.
  void row(Shelf shelf, qint64 key, qint64 parent, int level, bool folder, const QString& title,
           const QByteArray& body = {}) {
    const bool articles = shelf == Shelf::Articles;
    const QString sql = articles ? QStringLiteral("INSERT INTO succesinfo (keyid,nodetitle,nodelevel,nodeparentkey,"
                                                  "nodetype,nodeindex,createdate,updatedate,msgfiles) "
                                                  "VALUES (?,?,?,?,?,?,?,?,?)")
                                 : QStringLiteral("INSERT INTO vl_mrmy (keyid,nodetitle,nodelevel,nodeparentkey,"
                                                  "nodetype,nodeindex) VALUES (?,?,?,?,?,?)");
    // The encryption result is dereferenced without a check, so every test title must encrypt
    // successfully.
    db::Params p{key, *HexEncrypt(title, FieldKey()), level, parent, folder ? QStringLiteral("1") : QStringLiteral("2"),
                 int(key)};
    // Articles are created at 2023-05-06 07:08:09 and updated at the fixed clock time. The list
    // columns later show both.
    if (articles) p << QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9)) << kNowLibraryview << body;
    QVERIFY(db_->exec(sql, p).isOk());
  }

  // Returns the tree item for a key, or null once that node is gone, as the delete test relies on.
  QStandardItem* item(Shelf shelf, qint64 key) { return view_->itemOf(shelf, key); }
  void select(Shelf shelf, qint64 key) { QVERIFY(view_->selectNode(shelf, key)); }
  QByteArray storedBody(qint64 key) {
    return db_->scalar(QStringLiteral("SELECT msgfiles FROM succesinfo WHERE keyid=?"), {key})->toByteArray();
  }
  QString storedTitle(Shelf shelf, qint64 key) {
    const QString table = shelf == Shelf::Sayings ? QStringLiteral("vl_mrmy") : QStringLiteral("succesinfo");
    auto v = db_->scalar(QStringLiteral("SELECT nodetitle FROM ") + table + QStringLiteral(" WHERE keyid=?"), {key});
    return v->isNull() ? QStringLiteral("<none>") : HexDecrypt(v->toString(), FieldKey());
  }
  int count(Shelf shelf) {
    const QString table = shelf == Shelf::Sayings ? QStringLiteral("vl_mrmy") : QStringLiteral("succesinfo");
    return int(db_->scalar(QStringLiteral("SELECT count(*) FROM ") + table)->toLongLong());
  }

 private slots:
  // Each test gets its own file name, made unique by the current milliseconds, inside the shared
  // temporary directory. No state carries over between tests.
  void init() {
    ResetKeysToDefaults();
    answers_ = std::make_unique<test::Answers>();
    auto r = db::Database::open(dir_.filePath(QStringLiteral("lib%1.lcg").arg(QDateTime::currentMSecsSinceEpoch())),
                                QByteArrayLiteral("k"), db::Database::Mode::CreateIfMissing);
    QVERIFY(r.isOk());
    db_ = std::move(*r);
    QVERIFY(db::CreateSchema(*db_).isOk());
    // Sayings: 1 人生(folder) ─ 2 s1, 3 s2 ; 4 空组(folder)
    row(Shelf::Sayings, 1, 0, 1, true, S(u"人生"));
    // The empty folder 空组 is inserted before the sayings of 人生, so the tree's order cannot come
    // from insertion order.
    row(Shelf::Sayings, 4, 0, 1, true, S(u"空组"));
    row(Shelf::Sayings, 2, 1, 2, false, S(u"千里之行，始于足下。"));
    row(Shelf::Sayings, 3, 1, 2, false, S(u"学而不思则罔。"));
    // Articles: 1 成功之道(folder) ─ 2 文章一 (rich body), 3 子组(folder) ─ 4 文章二 ; 5 别组(folder)
    RtfDocument doc;
    RtfParagraph p;
    RtfCharFormat f;
    f.font = S(u"宋体");
    f.halfPoints = 21;
    p.runs.append({S(u"第一段"), f});
    doc.paragraphs << p;
    row(Shelf::Articles, 1, 0, 1, true, S(u"成功之道"));
    row(Shelf::Articles, 5, 0, 1, true, S(u"别组"));
    row(Shelf::Articles, 2, 1, 2, false, S(u"文章一"), WriteRtf(doc));
    row(Shelf::Articles, 3, 1, 2, true, S(u"子组"));
    // Article 4 gets the default empty body, which the page test expects to open as an empty
    // editor.
    row(Shelf::Articles, 4, 3, 3, false, S(u"文章二"));
    // The view gets a database getter, no settings, and the fixed clock. reload then builds the
    // tree from the rows above.
    view_ = std::make_unique<LibraryView>([this] { return db_.get(); }, nullptr, [] { return kNowLibraryview; });
    view_->resize(900, 600);
    view_->reload();
  }

  // The view goes first because it still holds a getter onto db_.
  void cleanup() {
    view_.reset();
    db_.reset();
    answers_.reset();
  }

  void treeHasTwoRootsAndTheFirstIsSelected() {
    // The model tester checks the tree model's consistency for as long as this test runs.
    QAbstractItemModelTester tester(view_->treeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStandardItemModel* m = view_->treeModel();
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->item(0)->text(), S(u"名人名言"));
    QCOMPARE(m->item(1)->text(), S(u"推荐资料"));
    QCOMPARE(view_->tree()->currentIndex(), m->item(0)->index());
    QCOMPARE(view_->page(), LibraryView::Page::List);
    // Folders before items within a level, captions deciphered.
    QStandardItem* articles = m->item(1);
    QCOMPARE(articles->rowCount(), 2);
    QCOMPARE(articles->child(0)->text(), S(u"成功之道"));
    QCOMPARE(articles->child(0)->child(0)->text(), S(u"子组"));
    QCOMPARE(articles->child(0)->child(1)->text(), S(u"文章一"));
    QCOMPARE(articles->child(0)->child(0)->child(0)->text(), S(u"文章二"));
    // The sayings root lists its folders in one column "名言".
    QStandardItemModel* list = view_->listModel();
    QCOMPARE(list->columnCount(), 1);
    QCOMPARE(list->horizontalHeaderItem(0)->text(), S(u"名言"));
    // The two rows are the sayings root's folders 人生 and 空组. The saying items are not shown at
    // this level.
    QCOMPARE(list->rowCount(), 2);
    // A root item is not editable, so a root cannot be renamed in place.
    QVERIFY(!m->item(0)->isEditable());
  }

  // A folder's list shows title, created and updated columns. Row 1 is 文章一 because the folder 子组
  // takes row 0.
  void foldersListAndItemsOpenTheirPages() {
    select(Shelf::Articles, 1);
    QStandardItemModel* list = view_->listModel();
    QCOMPARE(list->columnCount(), 3);
    QCOMPARE(list->horizontalHeaderItem(1)->text(), S(u"创建时间"));
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->item(1, 0)->text(), S(u"文章一"));
    QCOMPARE(list->item(1, 1)->text(), S(u"2023年05月06日 07:08:09"));
    QCOMPARE(list->item(1, 2)->text(), S(u"2024年03月01日 09:30:00"));
    QCOMPARE(view_->listDetails()->header()->sectionSize(0), 150);

    // Opening a list row selects its node.
    view_->listDetails()->setCurrentIndex(list->index(1, 0));
    // ListOpen acts on the list's current row. That row selects the node in the tree and opens its
    // page unmodified, with Save disabled.
    view_->action(LibraryView::Action::ListOpen)->trigger();
    QCOMPARE(view_->page(), LibraryView::Page::Article);
    QCOMPARE(view_->titleEdit()->text(), S(u"文章一"));
    QCOMPARE(view_->articleEdit()->toPlainText(), S(u"第一段"));
    QVERIFY(!view_->isModified());
    QVERIFY(!view_->action(LibraryView::Action::Save)->isEnabled());

    select(Shelf::Articles, 4);  // no body stored: an empty editor
    QCOMPARE(view_->articleEdit()->toPlainText(), QString());

    select(Shelf::Sayings, 3);
    QCOMPARE(view_->page(), LibraryView::Page::Saying);
    QCOMPARE(view_->sayingEdit()->toPlainText(), S(u"学而不思则罔。"));
    // No question is asked here, because nothing was edited before leaving.
    QVERIFY(answers_->texts().isEmpty());
  }

  void leavingUnsavedEditsAsks_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes saves") << true;
    QTest::newRow("no discards") << false;
  }
  // Leaving a modified article asks exactly one question, captioned Velora. Yes stores the
  // appended text and No leaves the stored body as it was. Reopening then shows whatever is
  // stored.
  void leavingUnsavedEditsAsks() {
    QFETCH(bool, yes);
    const QString question = S(u"是否保存已修改的数据？");
    answers_->byText.insert(question, yes ? QMessageBox::Yes : QMessageBox::No);
    select(Shelf::Articles, 2);
    // Editing the editor's document directly is enough to mark the view modified and enable Save.
    QTextCursor c(view_->articleEdit()->document());
    c.movePosition(QTextCursor::End);
    c.insertText(S(u"追加"));
    QVERIFY(view_->isModified());
    QVERIFY(view_->action(LibraryView::Action::Save)->isEnabled());
    select(Shelf::Sayings, 2);
    QCOMPARE(answers_->texts(), QStringList{question});
    QCOMPARE(answers_->all().first().caption, QStringLiteral("Velora"));
    QCOMPARE(RtfToPlainText(storedBody(2)), yes ? S(u"第一段追加") : S(u"第一段"));
    select(Shelf::Articles, 2);
    QCOMPARE(view_->articleEdit()->toPlainText(), yes ? S(u"第一段追加") : S(u"第一段"));
  }

  // The saying's text is also its title. Saving strips the surrounding spaces and newline, then
  // writes the trimmed text to the table and to the tree item.
  void savingASayingTrimsItAndRenamesTheNode() {
    select(Shelf::Sayings, 2);
    view_->sayingEdit()->setPlainText(S(u"  三人行，必有我师。 \n"));
    QVERIFY(view_->isModified());
    QVERIFY(view_->save());
    QCOMPARE(storedTitle(Shelf::Sayings, 2), S(u"三人行，必有我师。"));
    QCOMPARE(item(Shelf::Sayings, 2)->text(), S(u"三人行，必有我师。"));
    QVERIFY(!view_->isModified());
    // A second save finds nothing modified and returns false.
    QVERIFY(!view_->save());  // nothing to save
  }

  void savingAnArticleKeepsItsFormats() {
    // Both choosers are replaced, so the Color and Font actions get red and 18 pt 黑体 back without
    // opening a dialog.
    view_->setColorChooser([](const QColor&) { return std::optional<QColor>(QColor(255, 0, 0)); });
    view_->setFontChooser([](const QFont& f) {
      QFont big = f;
      big.setFamilies({QStringLiteral("黑体")});
      big.setPointSizeF(18);
      return std::optional<QFont>(big);
    });
    select(Shelf::Articles, 2);
    view_->titleEdit()->setText(S(u" 新题目 "));
    // setText does not emit textEdited; only user edits do. The signal is emitted by hand so the
    // view registers the title change.
    emit view_->titleEdit()->textEdited(view_->titleEdit()->text());
    QTextEdit* e = view_->articleEdit();
    QTextCursor c(e->document());
    c.movePosition(QTextCursor::End);
    c.insertBlock();
    c.insertText(QStringLiteral("bold"));
    // Selecting the whole new block makes the character actions apply to "bold". The block actions
    // then centre it and turn it into a bullet.
    c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
    view_->action(LibraryView::Action::Bold)->trigger();
    view_->action(LibraryView::Action::Color)->trigger();
    view_->action(LibraryView::Action::Font)->trigger();
    view_->action(LibraryView::Action::AlignCenter)->trigger();
    view_->action(LibraryView::Action::Bullets)->trigger();
    QVERIFY(view_->action(LibraryView::Action::Save)->isEnabled());
    view_->action(LibraryView::Action::Save)->trigger();
    // The title is trimmed as well: " 新题目 " is stored as 新题目.
    QCOMPARE(storedTitle(Shelf::Articles, 2), S(u"新题目"));
    QCOMPARE(item(Shelf::Articles, 2)->text(), S(u"新题目"));

    const RtfDocument stored = ReadRtf(storedBody(2));
    QCOMPARE(stored.paragraphs.size(), 2);
    QCOMPARE(stored.paragraphs[0].text(), S(u"第一段"));
    const RtfParagraph& p = stored.paragraphs[1];
    QCOMPARE(p.align, RtfAlign::Center);
    QVERIFY(p.bullet);
    QCOMPARE(p.runs.size(), 1);
    QCOMPARE(p.runs[0].text, QStringLiteral("bold"));
    QVERIFY(p.runs[0].format.bold);
    QCOMPARE(p.runs[0].format.color, std::optional<quint32>(0xFF0000));
    QCOMPARE(p.runs[0].format.font, S(u"黑体"));
    // The chosen 18 pt font is stored as 36 half-points.
    QCOMPARE(p.runs[0].format.halfPoints, 36);

    // Reopened, the editor shows them again.
    select(Shelf::Articles, 1);
    select(Shelf::Articles, 2);
    const QTextBlock b = e->document()->lastBlock();
    QVERIFY(b.textList() != nullptr);
    QCOMPARE(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(SaveRtfDocument(*e->document()), stored);
  }

  // New with an article selected creates a sibling in the article's folder, 1. The name is the
  // root caption plus the clock's date as yymmdd. The expected keys are 6 for articles, whose
  // highest key is 5, and 5 for sayings, whose highest is 4.
  void newRowsGoUnderTheSelectedFolder() {
    select(Shelf::Articles, 2);  // an article: its folder is the parent
    view_->action(LibraryView::Action::New)->trigger();
    const auto made = view_->currentNode();
    QVERIFY(made.has_value());
    QCOMPARE(made->key, qint64(6));
    QCOMPARE(item(Shelf::Articles, 6)->parent(), item(Shelf::Articles, 1));
    QCOMPARE(item(Shelf::Articles, 6)->text(), S(u"推荐资料240301"));
    QCOMPARE(view_->page(), LibraryView::Page::Article);

    // With the folder 空组 selected, the new folder goes inside it. The New tooltip and the tree
    // menu text follow the sayings shelf.
    select(Shelf::Sayings, 4);
    QCOMPARE(view_->action(LibraryView::Action::New)->toolTip(), S(u"新建名言"));
    QCOMPARE(view_->action(LibraryView::Action::TreeNew)->text(), S(u"新名言"));
    view_->action(LibraryView::Action::NewFolder)->trigger();
    QCOMPARE(view_->currentNode()->key, qint64(5));
    QCOMPARE(item(Shelf::Sayings, 5)->text(), S(u"我的名言"));
    QCOMPARE(item(Shelf::Sayings, 5)->parent(), item(Shelf::Sayings, 4));

    // After a reload (the next start) they are where they were put.
    view_->reload();
    QCOMPARE(item(Shelf::Articles, 6)->parent(), item(Shelf::Articles, 1));
    QCOMPARE(item(Shelf::Sayings, 5)->parent(), item(Shelf::Sayings, 4));
  }

  void renamingInPlace() {
    select(Shelf::Articles, 5);
    // Setting an item's text is a rename. It is stored trimmed, and a blank caption is refused and
    // the old text put back.
    item(Shelf::Articles, 5)->setText(S(u"  改名  "));
    QCOMPARE(storedTitle(Shelf::Articles, 5), S(u"改名"));
    QCOMPARE(item(Shelf::Articles, 5)->text(), S(u"改名"));
    // An empty caption is refused, and nothing is renamed while an edit is unsaved.
    item(Shelf::Articles, 5)->setText(QStringLiteral("  "));
    QCOMPARE(item(Shelf::Articles, 5)->text(), S(u"改名"));
    select(Shelf::Sayings, 2);
    view_->sayingEdit()->insertPlainText(QStringLiteral("x"));
    QVERIFY(view_->isModified());
    // While an edit is unsaved, the tree turns off edit triggers. A text set programmatically is
    // reverted and never stored.
    QCOMPARE(view_->tree()->editTriggers(), QAbstractItemView::NoEditTriggers);
    item(Shelf::Sayings, 3)->setText(QStringLiteral("other"));
    QCOMPARE(storedTitle(Shelf::Sayings, 3), S(u"学而不思则罔。"));
    QCOMPARE(item(Shelf::Sayings, 3)->text(), S(u"学而不思则罔。"));
    // A list rename renames the tree node.
    answers_->byText.insert(S(u"是否保存已修改的数据？"), QMessageBox::No);
    select(Shelf::Articles, 1);
    // List row 1 is article 2, since the folder 子组 is row 0. Renaming it there renames the tree
    // node and the stored title.
    view_->listModel()->item(1, 0)->setText(S(u"列表改名"));
    QCOMPARE(item(Shelf::Articles, 2)->text(), S(u"列表改名"));
    QCOMPARE(storedTitle(Shelf::Articles, 2), S(u"列表改名"));
  }

  void deletingAFolderTakesItsSubtree() {
    select(Shelf::Articles, 1);
    // The tree has focus and no list rows are selected, so Delete targets the selected tree node.
    view_->tree()->setFocus();
    view_->action(LibraryView::Action::Delete)->trigger();  // no list rows selected: the node
    QCOMPARE(answers_->texts(), QStringList{S(u"确定删除 “成功之道” 所有数据吗？")});
    // The whole subtree goes: articles 1, 2, 3 and 4 are removed, only 5 is left, and the
    // selection moves to the root, key 0. The sayings table is untouched.
    QCOMPARE(count(Shelf::Articles), 1);
    QCOMPARE(item(Shelf::Articles, 1), nullptr);
    QCOMPARE(view_->currentNode()->key, qint64(0));  // its parent, the root
    QCOMPARE(count(Shelf::Sayings), 4);
  }

  // A modified saying gets a different question that names it. No keeps all four sayings. Yes
  // deletes it, clears the modified state and selects its folder, 1.
  void deleteQuestionsAndAnswers() {
    // While modified, the question says so; No keeps everything.
    answers_->byText.insert(S(u"“学而不思则罔。”正在修改是否删除？"), QMessageBox::No);
    select(Shelf::Sayings, 3);
    view_->sayingEdit()->insertPlainText(QStringLiteral("x"));
    view_->action(LibraryView::Action::Delete)->trigger();
    QCOMPARE(answers_->texts(), QStringList{S(u"“学而不思则罔。”正在修改是否删除？")});
    QCOMPARE(count(Shelf::Sayings), 4);
    answers_->byText.insert(S(u"“学而不思则罔。”正在修改是否删除？"), QMessageBox::Yes);
    view_->action(LibraryView::Action::Delete)->trigger();
    QCOMPARE(count(Shelf::Sayings), 3);
    QVERIFY(!view_->isModified());
    QCOMPARE(view_->currentNode()->key, qint64(1));

    // Rows selected in the list: the count question, then the folder listed anew.
    answers_->clear();
    select(Shelf::Articles, 1);
    // Both list rows, 子组 and 文章一, are selected. The question counts them, and the delete takes 2
    // together with 子组's subtree (3 and 4), leaving articles 1 and 5.
    QItemSelectionModel* sel = view_->listDetails()->selectionModel();
    for (int r = 0; r < 2; ++r)
      sel->select(view_->listModel()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view_->action(LibraryView::Action::Delete)->trigger();
    QCOMPARE(answers_->texts(), QStringList{S(u"确定删除选择的 2项 数据以及与之有关的所有数据吗？")});
    QCOMPARE(view_->listModel()->rowCount(), 0);
    QCOMPARE(count(Shelf::Articles), 2);
    QCOMPARE(item(Shelf::Articles, 1)->rowCount(), 0);
  }

  // moveNode takes the shelf, the node and the target folder.
  void movesFollowTheRules() {
    const QString question = S(u"是否确认要移动该节点吗?");
    // Refused without a question: into its own subtree, onto an item, the root.
    QVERIFY(!view_->moveNode(Shelf::Articles, 1, 3));
    QVERIFY(!view_->moveNode(Shelf::Articles, 3, 2));
    QVERIFY(!view_->moveNode(Shelf::Articles, 0, 5));
    QVERIFY(answers_->texts().isEmpty());
    // No keeps it.
    answers_->byText.insert(question, QMessageBox::No);
    QVERIFY(!view_->moveNode(Shelf::Articles, 3, 5));
    QCOMPARE(answers_->all().last().caption, S(u"确认信息"));
    QCOMPARE(item(Shelf::Articles, 3)->parent(), item(Shelf::Articles, 1));
    // Yes moves the folder with its article.
    answers_->byText.insert(question, QMessageBox::Yes);
    // Folder 3 moves from 1 to 5, both at level 1, so 3 stays at level 2 and its article 4 stays
    // at level 3 under it. The moved node ends up selected.
    QVERIFY(view_->moveNode(Shelf::Articles, 3, 5));
    QCOMPARE(item(Shelf::Articles, 3)->parent(), item(Shelf::Articles, 5));
    QCOMPARE(item(Shelf::Articles, 4)->parent(), item(Shelf::Articles, 3));
    QCOMPARE(view_->currentNode()->key, qint64(3));
    QCOMPARE(db_->scalar(QStringLiteral("SELECT nodelevel FROM succesinfo WHERE keyid=4"))->toInt(), 3);
    // Nothing moves while an edit is unsaved.
    select(Shelf::Sayings, 2);
    view_->sayingEdit()->insertPlainText(QStringLiteral("x"));
    answers_->clear();
    // While the saying is modified, no move happens and no question is asked.
    QVERIFY(!view_->moveNode(Shelf::Sayings, 2, 4));
    QVERIFY(answers_->texts().isEmpty());
  }

  void listRowsMoveTogetherAfterOneQuestion() {
    // Two sayings of 人生 into 空组; then a folder into itself and the root are refused without a question.
    QVERIFY(view_->moveNodes(Shelf::Sayings, {2, 3}, 4) == 2);
    QCOMPARE(answers_->texts(), QStringList{S(u"是否确认要移动该节点吗?")});
    QCOMPARE(item(Shelf::Sayings, 2)->parent(), item(Shelf::Sayings, 4));
    QCOMPARE(item(Shelf::Sayings, 3)->parent(), item(Shelf::Sayings, 4));
    QCOMPARE(view_->currentNode()->key, qint64(4));
    answers_->clear();
    // 4 into itself and the root are both refused, so the count is 0 and no question is asked.
    QCOMPARE(view_->moveNodes(Shelf::Sayings, {4, 0}, 4), 0);
    QVERIFY(answers_->texts().isEmpty());
  }

  void headerClicksSortByPinyinAndFlip() {
    // Folder 子组 is dated 2024, later than 文章一, so title order and creation order both put 子组 first
    // when descending.
    QVERIFY(db_->exec(QStringLiteral("UPDATE succesinfo SET createdate='2024-01-01 00:00:00' WHERE keyid=3")).isOk());
    select(Shelf::Articles, 1);  // 子组 (zz, made 2024), 文章一 (wzy, made 2023)
    QStandardItemModel* list = view_->listModel();
    QCOMPARE(list->item(0, 0)->text(), S(u"子组"));
    // Each call flips the direction, whichever column was sorted before. The first call is
    // descending, so 子组 (zz) precedes 文章一 (wzy), and the next call, ascending, reverses that.
    view_->sortList(0);
    QCOMPARE(view_->sortOrder(), Qt::DescendingOrder);
    QCOMPARE(list->item(0, 0)->text(), S(u"子组"));
    view_->sortList(0);
    QCOMPARE(list->item(0, 0)->text(), S(u"文章一"));
    // By creation date, descending puts the 2024 folder first, and ascending puts the 2023 article
    // first.
    view_->sortList(1);  // the direction flips whatever column was sorted before
    QCOMPARE(view_->sortOrder(), Qt::DescendingOrder);
    QCOMPARE(list->item(0, 0)->text(), S(u"子组"));
    view_->sortList(1);
    QCOMPARE(list->item(0, 0)->text(), S(u"文章一"));
  }

  // The style actions switch the list between the icon view and the details view.
  void viewStylesSwitchTheList() {
    select(Shelf::Articles, 1);
    view_->action(LibraryView::Action::LargeIcons)->trigger();
    QCOMPARE(view_->viewStyle(), LibraryView::ViewStyle::LargeIcons);
    QCOMPARE(view_->listIcons()->viewMode(), QListView::IconMode);
    view_->action(LibraryView::Action::Details)->trigger();
    QCOMPARE(view_->viewStyle(), LibraryView::ViewStyle::Details);
  }

  // Settings are injected. Triggering AutoExpand writes TREEVIEW/AUTOEXPAND=1, selecting a folder
  // then expands it, and the checked state is read back on reload.
  void autoExpandIsKeptInTheSettings() {
    const AppPaths paths(dir_.filePath(QStringLiteral("autoexpand")));
    QDir().mkpath(paths.root());
    Settings settings(paths);
    // The getter captures the local settings by reference.
    view_ = std::make_unique<LibraryView>([this] { return db_.get(); }, [&settings] { return &settings; },
                                          [] { return kNowLibraryview; });
    view_->reload();
    QVERIFY(!view_->action(LibraryView::Action::AutoExpand)->isChecked());
    view_->action(LibraryView::Action::AutoExpand)->trigger();
    QCOMPARE(test::IniValue(paths, QStringLiteral("TREEVIEW"), QStringLiteral("AUTOEXPAND")), QStringLiteral("1"));
    select(Shelf::Articles, 1);
    QVERIFY(view_->tree()->isExpanded(item(Shelf::Articles, 1)->index()));
    view_->reload();  // read back at the next build
    QVERIFY(view_->action(LibraryView::Action::AutoExpand)->isChecked());
    // The view is destroyed here, while the local settings its getter points to still exist.
    view_.reset();
  }

  // A getter that returns no database leaves the tree empty. New, Delete and Save then do nothing
  // and ask nothing.
  void withoutASessionNothingHappens() {
    view_ = std::make_unique<LibraryView>([] { return nullptr; });
    view_->reload();
    QCOMPARE(view_->treeModel()->rowCount(), 0);
    view_->newItem();
    view_->action(LibraryView::Action::Delete)->trigger();
    QVERIFY(!view_->action(LibraryView::Action::Save)->isEnabled());
    QVERIFY(answers_->texts().isEmpty());
  }

  // In a logged-in shell, LibrarySubsystem puts the view at kLibraryView over the seeded library.
  // The two roots hold 7 and 8 top-level nodes.
  void inTheShellAsViewFive() {
    test::ShellRig rig;
    QVERIFY(rig.startLoggedIn());
    LibrarySubsystem library(*rig.controller, *rig.platform);
    MainWindow* w = rig.controller->mainWindow();
    w->showView(LibrarySubsystem::kLibraryView);
    LibraryView* v = library.view();
    QVERIFY(v != nullptr);
    QCOMPARE(v->treeModel()->item(0)->rowCount(), 7);
    QCOMPARE(v->treeModel()->item(1)->rowCount(), 8);
    // The seeded first article opens with its Chinese text.
    QStandardItem* folder = v->treeModel()->item(1)->child(0);
    // Each tree item keeps its node key under Qt::UserRole + 1.
    QVERIFY(v->selectNode(Shelf::Articles, folder->child(0)->data(Qt::UserRole + 1).toLongLong()));
    QVERIFY(v->articleEdit()->toPlainText().startsWith(S(u"很多人谈起成功")));
    // The 操作 menu's "删除" reaches the view's delete.
    rig.answers.byText.insert(S(u"确定删除 “%1” 所有数据吗？").arg(folder->child(0)->text()), QMessageBox::No);
    w->action(MainAction::Delete)->trigger();
    QCOMPARE(rig.answers.texts().last(), S(u"确定删除 “%1” 所有数据吗？").arg(folder->child(0)->text()));
    // The desk calendar's article title brings the main window up on the library with it selected.
    w->showView(2);
    const qint64 second = folder->child(1)->data(Qt::UserRole + 1).toLongLong();
    QVERIFY(library.showNode(Shelf::Articles, second));
    QCOMPARE(w->currentView(), LibrarySubsystem::kLibraryView);
    QCOMPARE(v->currentNode()->key, second);
    QVERIFY(!library.showNode(Shelf::Articles, 99999));
    // The session closes: the tree goes; the next one builds it again.
    emit rig.controller->sessionClosing();
    QCOMPARE(v->treeModel()->rowCount(), 0);
    emit rig.controller->sessionOpened();
    QCOMPARE(v->treeModel()->rowCount(), 2);
  }
};

// The project's main macro runs this test class.
VELORA_QTEST_MAIN(LibraryViewTest)
#include "libraryview_test.moc"
