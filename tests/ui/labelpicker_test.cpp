// The label picker "选择标签": its look, which entries it ticks for a label text, what "确定" and
// "取消" hand back, and "删除选择标签" with its question, kept after "取消".

#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "ui/widgets/labelpicker.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include "test_text.h"

using namespace velora;
using namespace velora::ui;

// Lets the test data table hold QList<bool> columns.
Q_DECLARE_METATYPE(QList<bool>)

namespace {


// Bumped after every test, so a picker that never opened cannot hand a stale body to the next one.
int testGenerationLabelpicker = 0;

// Runs `body` on the picker once its modal loop is running.
void whenPickerOpens(std::function<void(LabelPickerDialog&)> body, int triesLeft = 200, int generation = -1) {
  // The default of -1 takes the current generation on the first call. Retries pass it on, so the
  // body stays tied to the test that scheduled it.
  if (generation < 0) generation = testGenerationLabelpicker;
  // Polls every 10 ms, so 200 tries give the dialog about two seconds to open. The body is moved
  // into a mutable lambda so it can be moved again into the retry.
  QTimer::singleShot(10, [body = std::move(body), triesLeft, generation]() mutable {
    // cleanup() has bumped the counter, so the test that scheduled this body is over.
    if (generation != testGenerationLabelpicker) return;
    // activeModalWidget() is non-null only while a modal loop runs, and the cast gives null for
    // any other modal widget.
    auto* picker = qobject_cast<LabelPickerDialog*>(QApplication::activeModalWidget());
    if (!picker) {
      if (triesLeft > 0) whenPickerOpens(std::move(body), triesLeft - 1, generation);
      else qWarning("the picker did not open");
      return;
    }
    // The body runs inside the dialog's modal loop, so a click that closes the dialog lets
    // LabelPicker() return.
    body(*picker);
  });
}

// Finds a button by object name and ends the run if it is missing.
QPushButton* button(QDialog& d, const char* name) {
  auto* b = d.findChild<QPushButton*>(QLatin1String(name));
  if (!b) qFatal("no button %s", name);
  return b;
}

}  // namespace

// Each test gets a new database holding only the catalogue and the links that init() writes.
// Message boxes are answered with answer_.
class LabelPickerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<db::Database> db_;
  // Reset to Yes in init(), so only a test that wants No sets it.
  QMessageBox::StandardButton answer_ = QMessageBox::Yes;

  // The task catalogue as stored, a name twice and one with a blank in it.
  const QStringList catalogue_{S(u"工作"), S(u"家庭"), S(u"学习"), S(u"工作"), S(u"读 书"), S(u"旅行")};

  // First column of every result row as text; a failed query aborts.
  QStringList column(const QString& sql, const db::Params& params = {}) {
    QStringList out;
    auto rows = db_->query(sql, params);
    if (!rows) qFatal("query failed");
    for (const db::Row& r : rows->rows) out << r.at(0).toString();
    return out;
  }
  // Sorted by placename so a comparison does not depend on insert order.
  QStringList linksOf(qint64 task) {
    return column(QStringLiteral("SELECT placename FROM tasklinkplace WHERE taskid = ? ORDER BY placename"), {task});
  }

 private slots:
  void init() {
    ResetKeysToDefaults();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    auto opened = db::Database::open(dir_->filePath(QStringLiteral("u.lcg")), QByteArrayLiteral("picker-key"),
                                     db::Database::Mode::CreateIfMissing);
    QVERIFY(opened.isOk());
    db_ = std::move(*opened);
    QVERIFY(db::CreateSchema(*db_).isOk());
    QVERIFY(SeedTemplate(*db_, QDate(2025, 3, 14)).isOk());
    // Empties both tables so only the catalogue and links below exist.
    QVERIFY(db_->exec(QStringLiteral("DELETE FROM taskplaces")).isOk());
    QVERIFY(db_->exec(QStringLiteral("DELETE FROM tasklinkplace")).isOk());
    // One row per name, so 工作 is stored twice, each with an empty subplaces.
    for (const QString& name : catalogue_)
      QVERIFY(db_->exec(QStringLiteral("INSERT INTO taskplaces (placesname, subplaces) VALUES (?, '')"), {name}));
    // Task 1 links 工作 and 家庭, task 2 links 学习 and 旅行, task 3 links 工作.
    const QList<std::pair<qint64, QString>> links{
        {1, S(u"工作")}, {1, S(u"家庭")}, {2, S(u"学习")}, {2, S(u"旅行")}, {3, S(u"工作")}};
    for (const auto& [task, name] : links)
      QVERIFY(db_->exec(QStringLiteral("INSERT INTO tasklinkplace (taskid, placename) VALUES (?, ?)"), {task, name}));

    answer_ = QMessageBox::Yes;
    MessageGateway::clearHistory();
    MessageGateway::setAnswerer([this](const MessageRequest&) { return answer_; });
  }
  void cleanup() {
    // Bumped first, so any body still waiting on a timer from this test does nothing in the next
    // one.
    ++testGenerationLabelpicker;
    MessageGateway::setAnswerer(nullptr);
    db_.reset();
    dir_.reset();
  }

  void looksAsDesigned() {
    LabelPickerDialog picker(*db_, LabelSet::Tasks, QString());
    QCOMPARE(picker.windowTitle(), S(u"选择标签"));
    QVERIFY(picker.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(picker.isModal());
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(picker.minimumSize(), picker.maximumSize());  // fixed size
    QTreeWidget* list = picker.list();
    QCOMPARE(list->columnCount(), 1);
    QCOMPARE(list->headerItem()->text(0), S(u"标签"));
    QCOMPARE(list->header()->sectionSize(0), 200);
    QVERIFY(list->width() >= 200);
    QCOMPARE(picker.entries(), catalogue_);  // the catalogue as stored, a double entry too
    QVERIFY(list->topLevelItem(0)->flags().testFlag(Qt::ItemIsUserCheckable));
    QCOMPARE(button(picker, "ok")->text(), S(u"确定"));
    QVERIFY(button(picker, "ok")->isDefault());
    QCOMPARE(button(picker, "cancel")->text(), S(u"取消"));
    QCOMPARE(button(picker, "deleteLabels")->text(), S(u"删除选择标签"));
    // Centred on the screen.
    const QRect area = picker.screen()->availableGeometry();
    // A margin of one pixel allows for rounding when a size is odd.
    QVERIFY(qAbs(picker.geometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(picker.geometry().center().y() - area.center().y()) <= 1);
  }

  // Names in the text are split at blanks and commas, and a blank only belongs to a name inside
  // quotes. Each naming ticks one entry: "工作" ticks entry 0 only, while "工作,工作" ticks entries 0
  // and 3. Unquoted, "读 书" becomes "读" and "书", and neither is stored.
  void ticksTheEntriesNamedInTheLabelText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<bool>>("ticked");
    QTest::newRow("none") << QString() << QList<bool>{false, false, false, false, false, false};
    QTest::newRow("two names") << S(u"家庭 学习 ") << QList<bool>{false, true, true, false, false, false};
    QTest::newRow("a name stored twice is ticked once")
        << S(u"工作") << QList<bool>{true, false, false, false, false, false};
    QTest::newRow("named twice: both entries") << S(u"工作,工作")
                                               << QList<bool>{true, false, false, true, false, false};
    QTest::newRow("quoted name with a blank, comma")
        << S(u"\"读 书\",旅行") << QList<bool>{false, false, false, false, true, true};
    QTest::newRow("a name with a blank only matches when quoted")
        << S(u"读 书") << QList<bool>{false, false, false, false, false, false};
  }
  void ticksTheEntriesNamedInTheLabelText() {
    QFETCH(QString, text);
    QFETCH(QList<bool>, ticked);
    LabelPickerDialog picker(*db_, LabelSet::Tasks, text);
    QCOMPARE(picker.ticks(), ticked);
  }

  void okReturnsTheTickedNamesInListOrderAndStoresNothing() {
    // The text "旅行 家庭" ticks entries 1 and 5. The body leaves 学习, 读 书 and 旅行 ticked, and the
    // result lists them in list order, each followed by a blank, with "读 书" quoted for its blank.
    whenPickerOpens([](LabelPickerDialog& picker) {
      picker.setTicked(2, true);  // 学习
      picker.setTicked(4, true);  // 读 书
      picker.setTicked(1, false); // 家庭
      QTest::keyClick(&picker, Qt::Key_Return);  // the default button
    });
    // Starts true to show that LabelPicker() sets it false when nothing was deleted.
    bool deleted = true;
    const auto text = LabelPicker(nullptr, *db_, LabelSet::Tasks, S(u"旅行 家庭"), &deleted);
    QVERIFY(text.has_value());
    QCOMPARE(*text, S(u"学习 \"读 书\" 旅行 "));
    QVERIFY(!deleted);
    // Task 1's links are unchanged. 家 (U+5BB6) sorts before 工 (U+5DE5), hence this order.
    QCOMPARE(linksOf(1), (QStringList{S(u"家庭"), S(u"工作")}));
    QCOMPARE(column(QStringLiteral("SELECT count(*) FROM taskplaces")), QStringList{QStringLiteral("6")});
    QVERIFY(MessageGateway::history().isEmpty());
  }

  void okWithNothingTickedReturnsAnEmptyText() {
    whenPickerOpens([](LabelPickerDialog& picker) { button(picker, "ok")->click(); });
    const auto text = LabelPicker(nullptr, *db_, LabelSet::Tasks, QString());
    QVERIFY(text.has_value());
    QVERIFY(text->isEmpty());
  }

  // Cancel returns no value, even after a tick was changed.
  void cancelReturnsNothing() {
    whenPickerOpens([](LabelPickerDialog& picker) {
      picker.setTicked(0, true);
      button(picker, "cancel")->click();
    });
    QVERIFY(!LabelPicker(nullptr, *db_, LabelSet::Tasks, S(u"家庭")).has_value());
  }

  void deletingAsksFirstAndNoKeepsEverything() {
    // The dialog is never run modally here; clicking the button directly is enough to raise the
    // question.
    LabelPickerDialog picker(*db_, LabelSet::Tasks, S(u"工作"));
    answer_ = QMessageBox::No;
    button(picker, "deleteLabels")->click();
    QCOMPARE(MessageGateway::history().size(), 1);
    const MessageRequest& asked = MessageGateway::history().first();
    QCOMPARE(asked.text, S(u"确定删除选中的标签吗？"));
    QCOMPARE(asked.caption, QStringLiteral("Velora"));
    QCOMPARE(asked.icon, MsgIcon::Question);
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(picker.entries(), catalogue_);
    QVERIFY(!picker.labelsDeleted());
    QCOMPARE(linksOf(3), QStringList{S(u"工作")});
  }

  // The text "工作" ticks entry 0, and the body adds entry 2 before deleting.
  void deletedLabelsStayDeletedAfterCancel() {
    QStringList removedSignal;
    bool deleted = false;
    whenPickerOpens([&](LabelPickerDialog& picker) {
      QObject::connect(&picker, &LabelPickerDialog::labelsRemoved, [&](const QStringList& names) { removedSignal = names; });
      picker.setTicked(2, true);  // 学习, beside 工作 ticked from the text
      button(picker, "deleteLabels")->click();
      // Both entries of 工作 leave the list, with 学习; the rest keep their ticks.
      if (picker.entries() != QStringList({S(u"家庭"), S(u"读 书"), S(u"旅行")}))
        qWarning() << "entries left:" << picker.entries();
      else
        button(picker, "cancel")->click();
    });
    // Cancel gives no text, but the deletion has already been stored and is reported through
    // `deleted`.
    const auto text = LabelPicker(nullptr, *db_, LabelSet::Tasks, S(u"工作"), &deleted);
    QVERIFY(!text.has_value());
    QVERIFY(deleted);
    // The signal names each deleted label once, in list order, even though 工作 had two entries.
    QCOMPARE(removedSignal, (QStringList{S(u"工作"), S(u"学习")}));
    // Gone from the catalogue and from every task, also those not open anywhere.
    QCOMPARE(column(QStringLiteral("SELECT placesname FROM taskplaces ORDER BY rowid")),
             (QStringList{S(u"家庭"), S(u"读 书"), S(u"旅行")}));
    // The deletion also removes links of tasks that no dialog has open: task 3 loses its only
    // link.
    QCOMPARE(linksOf(1), QStringList{S(u"家庭")});
    QCOMPARE(linksOf(2), QStringList{S(u"旅行")});
    QVERIFY(linksOf(3).isEmpty());
  }

  void okAfterDeletingReturnsWhatIsLeftTicked() {
    whenPickerOpens([](LabelPickerDialog& picker) {
      // The text ticks 旅行 (entry 5), and the body adds entry 0. Deleting removes both 工作 entries
      // and 旅行, which leaves 家庭, 学习 and 读 书, all unticked.
      picker.setTicked(0, true);  // 工作 (and 旅行 from the text)
      button(picker, "deleteLabels")->click();
      button(picker, "ok")->click();
    });
    bool deleted = false;
    const auto text = LabelPicker(nullptr, *db_, LabelSet::Tasks, S(u"旅行"), &deleted);
    QVERIFY(deleted);
    QVERIFY(text.has_value());
    QCOMPARE(*text, QString());  // both ticked labels were deleted
    QCOMPARE(column(QStringLiteral("SELECT placesname FROM taskplaces ORDER BY rowid")),
             (QStringList{S(u"家庭"), S(u"学习"), S(u"读 书")}));
  }

  void contactsListEachNameOnceAndDeleteTheirLinks() {
    QVERIFY(db_->exec(QStringLiteral("DELETE FROM userplaces")).isOk());
    QVERIFY(db_->exec(QStringLiteral("DELETE FROM userlinkplace")).isOk());
    // 朋友 is stored twice for contacts.
    for (const QString& name : {S(u"朋友"), S(u"同事"), S(u"朋友")})
      QVERIFY(db_->exec(QStringLiteral("INSERT INTO userplaces (placename) VALUES (?)"), {name}));
    QVERIFY(db_->exec(QStringLiteral("INSERT INTO userlinkplace (keyid, placename) VALUES (7, ?)"), {S(u"朋友")}));
    LabelPickerDialog picker(*db_, LabelSet::Contacts, S(u"朋友"));
    // The contact set lists each name once: 同事 comes before 朋友 even though 朋友 was inserted first.
    QCOMPARE(picker.entries(), (QStringList{S(u"同事"), S(u"朋友")}));
    QCOMPARE(picker.ticks(), (QList<bool>{false, true}));
    // With the default Yes answer, both 朋友 rows and its link for contact 7 are deleted.
    button(picker, "deleteLabels")->click();
    QCOMPARE(picker.entries(), QStringList{S(u"同事")});
    QCOMPARE(column(QStringLiteral("SELECT count(*) FROM userplaces WHERE placename = ?"), {S(u"朋友")}),
             QStringList{QStringLiteral("0")});
    QCOMPARE(column(QStringLiteral("SELECT count(*) FROM userlinkplace")), QStringList{QStringLiteral("0")});
  }
};

VELORA_QTEST_MAIN(LabelPickerTest)
#include "labelpicker_test.moc"
