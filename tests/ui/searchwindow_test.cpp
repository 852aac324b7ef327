// The search window over a temporary database: the boxes, Enter and typing, hits streamed from the
// worker, a new keyword replacing the old, and opening each kind of hit (locked articles after their
// password).

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "documents/documentservice.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "ui/search/searchwindow.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace velora;
using namespace velora::ui;

namespace {

// Hex-encrypts with the field key and dereferences the result unchecked, so encryption must
// succeed; the encrypted columns let the row checks show the window displays captions decrypted.
QString enc(const QString& s) { return *HexEncrypt(s, FieldKey()); }
// Every window in these tests opens the database with this key, so it must be the one initTestCase
// created it with.
const QByteArray kKey = QByteArrayLiteral("search-test-key");

// One database built in initTestCase serves every slot; each slot makes its own window over it, so
// no window state carries between slots.
class SearchWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString path_;
  // Each opener appends "kind id" here, and tests compare the whole list, so call order matters.
  QStringList opened_;
  // What enterPassword returns; an empty optional plays the role of Cancel.
  std::optional<QString> entry_;
  // Every message box request, each answered Ok.
  QList<MessageRequest> messages_;

  SearchOpeners openers() {
    SearchOpeners o;
    o.openTask = [this](qint64 id) { opened_ << QStringLiteral("task %1").arg(id); };
    o.openContact = [this](qint64 k) { opened_ << QStringLiteral("contact %1").arg(k); };
    o.openDocument = [this](qint64 id) { opened_ << QStringLiteral("document %1").arg(id); };
    o.openLibraryNode = [this](library::Shelf s, qint64 k) {
      opened_ << QStringLiteral("%1 %2").arg(s == library::Shelf::Sayings ? QStringLiteral("saying") : QStringLiteral("article")).arg(k);
    };
    o.openMemo = [this](qint64 k) { opened_ << QStringLiteral("memo %1").arg(k); };
    o.enterPassword = [this](QWidget*) { return entry_; };
    return o;  // checkPassword left to the window's default: the documents' own check
  }

  // One "caption|type" string per row from columns 0 and 1, e.g. "跑步计划|任务".
  QStringList rows(SearchWindow& w) {
    QStringList out;
    for (int r = 0; r < w.results()->rowCount(); ++r)
      out << w.results()->index(r, 0).data().toString() + u'|' + w.results()->index(r, 1).data().toString();
    return out;
  }
  // Checks the count first because a short search can emit searchFinished before wait() starts,
  // which would then sit out the whole timeout; a failed QVERIFY here returns only from this
  // helper.
  void waitDone(SearchWindow& w, QSignalSpy& done) { QVERIFY(done.count() > 0 || done.wait(10000)); Q_UNUSED(w); }
  // Typed as a user would: textEdited fires, not just textChanged.
  static void type(QLineEdit* edit, const QString& text) {
    // Key_unknown with the character as text: only the text reaches the edit, which is enough to
    // fire textEdited.
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  // First row whose column-0 caption matches exactly, or -1 when none does.
  int rowOf(SearchWindow& w, const QString& caption) {
    for (int r = 0; r < w.results()->rowCount(); ++r)
      if (w.results()->index(r, 0).data().toString() == caption) return r;
    return -1;
  }

 private slots:
  void initTestCase() {
    // Resets keys so the FieldKey used by enc() below is the one the window decrypts with.
    ResetKeysToDefaults();
    MessageGateway::setAnswerer([this](const MessageRequest& r) {
      messages_ << r;
      return QMessageBox::Ok;
    });
    path_ = dir_.filePath(QStringLiteral("u.lcg"));
    auto db = db::Database::open(path_, kKey, db::Database::Mode::CreateIfMissing);
    QVERIFY(db);
    QVERIFY(db::CreateSchema(**db));
    // QVERIFY inside the lambda returns from the lambda only, so a failed insert is reported but
    // setup carries on.
    auto exec = [&](const QString& sql, const db::Params& p) { QVERIFY((*db)->exec(sql, p)); };
    exec(QStringLiteral("insert into mytask (id,rctitle) values (7,'跑步计划')"), {});
    // One row per category, each caption containing 跑步, so a single search with every box ticked
    // yields exactly one hit per category.
    exec(QStringLiteral("insert into userinfo (keyid,nodetype,uname,kzfield2) values (8,2,?,'')"),
         {enc(QStringLiteral("跑步教练"))});
    // Folder id 1 sits at parentid 0; article 9 below it has an HTML body, and only its title
    // contains 日记.
    exec(QStringLiteral("insert into dydoc (id,parentid,nodetype,title,filemsg,bhdoc,bhpsd) values (1,0,'1',?,null,0,'')"),
         {enc(QStringLiteral("私人"))});
    exec(QStringLiteral("insert into dydoc (id,parentid,nodetype,title,filemsg,bhdoc,bhpsd) values (9,1,'2',?,?,0,'')"),
         {enc(QStringLiteral("跑步日记")), QByteArrayLiteral("<html><body>x</body></html>")});
    exec(QStringLiteral("insert into vl_mrmy (keyid,nodetitle,nodetype) values (10,?,'2')"), {enc(QStringLiteral("跑步的名言"))});
    exec(QStringLiteral("insert into succesinfo (keyid,nodetitle,nodetype) values (11,?,'2')"),
         {enc(QStringLiteral("跑步的好处"))});
    // The memo title is stored in plain text, unlike the encrypted captions above.
    exec(QStringLiteral("insert into usernote (keyid,nodetitle,isjm) values (12,'周末跑步','2')"), {});
    // A thousand tasks, ids 100 to 1099, all matching 批量, so that search streams long enough to be
    // interrupted by a new keyword.
    for (int i = 100; i < 1100; ++i)
      exec(QStringLiteral("insert into mytask (id,rctitle) values (?,?)"), {i, QStringLiteral("批量任务 %1").arg(i)});
    // The folder above the article gets a password and is locked, as at the start of a session.
    docs::DocumentService documents(**db, dir_.path());
    // The password goes on folder 1, not the article, so opening article 9 must ask for the
    // folder's password.
    QVERIFY(documents.setPassword(1, QStringLiteral("秘密"), QStringLiteral("秘密")));
    QVERIFY(documents.lockAll());
  }
  // Drops the answerer whose lambda captures this, so nothing calls into a destroyed test object.
  void cleanupTestCase() { MessageGateway::setAnswerer(nullptr); }

  void opensWithEveryBoxUncheckedAndFindsNothingSo() {
    SearchWindow w(path_, kKey, openers());
    // Checks the model's consistency on every change while the window lives; a violation fails the
    // test.
    QAbstractItemModelTester tester(w.results(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(w.windowTitle(), QStringLiteral("Velora－查找"));
    QCOMPARE(w.results()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("名称"));
    QCOMPARE(w.results()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("类型"));
    // With nothing ticked, Enter still runs a search that finishes, with zero rows.
    for (search::Category c : search::CategoryOrder()) QVERIFY(!w.box(c)->isChecked());
    QSignalSpy done(&w, &SearchWindow::searchFinished);
    w.keywordEdit()->setText(QStringLiteral("跑步"));
    QTest::keyClick(w.keywordEdit(), Qt::Key_Return);
    waitDone(w, done);
    QCOMPARE(w.results()->rowCount(), 0);
  }

  void enterSearchesTheCheckedTypesInOrder() {
    SearchWindow w(path_, kKey, openers());
    QAbstractItemModelTester tester(w.results(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (search::Category c : search::CategoryOrder()) w.box(c)->setChecked(true);
    QSignalSpy done(&w, &SearchWindow::searchFinished);
    w.keywordEdit()->setText(QStringLiteral("跑步"));
    QTest::keyClick(w.keywordEdit(), Qt::Key_Return);
    waitDone(w, done);
    // The order follows CategoryOrder, not table order; the folder 私人 does not match, so only the
    // article shows for documents.
    QCOMPARE(rows(w), (QStringList{QStringLiteral("跑步计划|任务"), QStringLiteral("跑步教练|人脉"),
                                   QStringLiteral("跑步日记|日记资料"), QStringLiteral("跑步的名言|名言"),
                                   QStringLiteral("跑步的好处|推荐资料"), QStringLiteral("周末跑步|便笺")}));
    // Six hits minus the task row leaves five; the button reruns the search just as Enter does.
    w.box(search::Category::Tasks)->setChecked(false);
    // Without clearing, waitDone would see the previous signal and read rows before the new search
    // ends.
    done.clear();
    w.searchButton()->click();
    waitDone(w, done);
    QCOMPARE(w.results()->rowCount(), 5);
  }

  void typingSearchesAndANewKeywordReplacesTheOld() {
    SearchWindow w(path_, kKey, openers());
    w.box(search::Category::Tasks)->setChecked(true);
    QSignalSpy done(&w, &SearchWindow::searchFinished);
    // Typing, not setText, so each keystroke fires textEdited.
    type(w.keywordEdit(), QStringLiteral("批量"));  // a thousand hits, streamed
    // Waits until that search is running or done, so the next keyword really replaces it.
    QTRY_VERIFY_WITH_TIMEOUT(w.isSearching() || done.count() > 0, 5000);
    w.keywordEdit()->clear();
    type(w.keywordEdit(), QStringLiteral("计划"));
    // No 批量任务 caption contains 计划, so any leftover hit from the replaced search would break this
    // list.
    QTRY_VERIFY_WITH_TIMEOUT(!w.isSearching() && rows(w) == QStringList{QStringLiteral("跑步计划|任务")}, 10000);
    // Nothing of the search given up arrives afterwards.
    QTest::qWait(300);
    QCOMPARE(rows(w), QStringList{QStringLiteral("跑步计划|任务")});
  }

  void eachHitOpensInItsOwnPlace() {
    SearchWindow w(path_, kKey, openers());
    for (search::Category c : search::CategoryOrder()) w.box(c)->setChecked(true);
    QSignalSpy done(&w, &SearchWindow::searchFinished);
    w.keywordEdit()->setText(QStringLiteral("跑步"));
    w.startSearch();
    waitDone(w, done);
    opened_.clear();
    w.show();
    // Opening a task hides the window, as the next line checks.
    w.openHit(rowOf(w, QStringLiteral("跑步计划")));
    QVERIFY(!w.isVisible());  // the task editor done, the window goes
    // The remaining hits still open while the window is hidden.
    for (const QString& caption : {QStringLiteral("跑步教练"), QStringLiteral("跑步的名言"),
                                   QStringLiteral("跑步的好处"), QStringLiteral("周末跑步")})
      w.openHit(rowOf(w, caption));
    // vl_mrmy rows come back on the Sayings shelf and succesinfo rows as articles; the locked
    // document is covered by the next test.
    QCOMPARE(opened_, (QStringList{QStringLiteral("task 7"), QStringLiteral("contact 8"), QStringLiteral("saying 10"),
                                   QStringLiteral("article 11"), QStringLiteral("memo 12")}));
  }

  void aLockedArticleOpensOnlyWithItsFoldersPassword() {
    SearchWindow w(path_, kKey, openers());
    w.box(search::Category::Documents)->setChecked(true);
    QSignalSpy done(&w, &SearchWindow::searchFinished);
    w.keywordEdit()->setText(QStringLiteral("日记"));
    w.startSearch();
    waitDone(w, done);
    // Only article 9 matches 日记.
    QCOMPARE(w.results()->rowCount(), 1);
    opened_.clear();
    messages_.clear();
    entry_.reset();  // Cancel
    // Cancel: nothing opens and no message box appears.
    w.openHit(0);
    QVERIFY(opened_.isEmpty());
    QVERIFY(messages_.isEmpty());
    // A wrong password opens nothing and raises a single warning.
    entry_ = QStringLiteral("不对");
    w.openHit(0);
    QVERIFY(opened_.isEmpty());
    QCOMPARE(messages_.size(), 1);
    QCOMPARE(messages_.first().text, QStringLiteral("密码不正确！"));
    QCOMPARE(messages_.first().icon, MsgIcon::Warning);
    entry_ = QStringLiteral("秘密");
    w.openHit(0);
    // The opener gets the article's id 9, not the folder id 1 that holds the password.
    QCOMPARE(opened_, QStringList{QStringLiteral("document 9")});
  }
};

}  // namespace

VELORA_QTEST_MAIN(SearchWindowTest)
#include "searchwindow_test.moc"
