// "导出...": the target step (the save dialog, the overwrite question, the extension, the folder for
// one card per contact), the choices (fields and contacts that restrict a contact export, the task
// date range) and the export step (progress to the row count, "完成", "察看结果", nothing to write).

#include "accounts/users.h"
#include "common/apppaths.h"
#include "crypto/keys.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "ui/contacts/exportwizard.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"

#include <QDateEdit>
#include <QDir>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>
#include "test_text.h"

using namespace velora;
using namespace velora::ui;

namespace {

// A fixed "today" is returned through hooks.today, so the default dates of the task range are
// predictable; both date boxes start on it.
const QDate kTodayExportwizard(2024, 3, 15);

// Returns an empty array if the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Succeeds only if the file opens and every byte is written.
bool writeFileExportwizard(const QString& path, const QByteArray& content) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}
// Decodes GB18030, the encoding that is ticked by default for CSV and used for vCard 2.1 in these
// tests.
QString fromGbk(const QByteArray& bytes) {
  QStringDecoder d("GB18030");
  return d.decode(bytes);
}
// Splits on CRLF and skips empty pieces, so a line ending after the last row does not count as an
// extra row.
QStringList lines(const QString& text) { return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts); }

}  // namespace

class ExportWizardTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<db::Database> db_;
  // Built from the settings in init(); the field list shows one item per caption.
  QList<CaptionPair> captions_;
  QString saveAnswer_, folderAnswer_;
  // saveDialogs_ records each save dialog as "title|filter". opened_ records each path passed to
  // openResult.
  QStringList saveDialogs_, opened_;
  // The reply to give for each message text; any text not listed here is answered Yes.
  QMap<QString, QMessageBox::StandardButton> answers_;

  QString file(const QString& name) const { return QDir(dir_->path()).filePath(name); }

  // Builds a wizard whose file dialogs, result opener and clock all go through the members above,
  // so nothing real opens. The folder tree is rooted at the temporary folder. selected holds the
  // ids of the contacts selected in the view; when it is empty, "onlySelected" is disabled.
  std::unique_ptr<ExportWizard> make(TransferKind kind, TransferFormat format, QList<qint64> selected = {}) {
    FileTransferHooks hooks;
    hooks.saveFile = [this](QWidget*, const QString& title, const QString&, const QString& filter) {
      saveDialogs_ << title + u'|' + filter;
      return saveAnswer_;
    };
    hooks.chooseFolder = [this](QWidget*, const QString&, const QString&) { return folderAnswer_; };
    hooks.openResult = [this](const QString& path) {
      opened_ << path;
      return true;
    };
    hooks.today = [] { return kTodayExportwizard; };
    hooks.folderRoot = dir_->path();
    return std::make_unique<ExportWizard>(*db_, captions_, kind, format, selected, hooks);
  }

  // Uses qFatal instead of QVERIFY because QVERIFY can only be used in a function that returns
  // void, and this one returns the new id.
  qint64 addContact(const QString& name, const QString& mobile, const QString& email = {}) {
    if (!db_->exec(QStringLiteral("insert into userinfo (uname,umtel,uemail,nodetype,nodeparentkey,kzfield2) "
                                  "values (?,?,?,2,0,'2')"),
                   {name, mobile, email})
             .isOk())
      qFatal("contact not stored");
    // The new row's id is what callers pass to make() as a selected contact.
    return db_->lastInsertId();
  }
  void addTask(const QString& title, const QString& start, const QString& end) {
    // An empty end is stored as NULL, which gives a task with no end date.
    if (!db_->exec(QStringLiteral("insert into mytask (title,startdate,enddate,parentid) values (?,?,?,0)"),
                   {title, start, end.isEmpty() ? QVariant() : QVariant(end)})
             .isOk())
      qFatal("task not stored");
  }
  template <class T>
  static T* w(ExportWizard& wizard, const char* name) {
    // Stops the run with the control's name instead of returning null and crashing on its first
    // use.
    auto* widget = wizard.findChild<T*>(QLatin1String(name));
    if (!widget) qFatal("no control %s", name);
    return widget;
  }
  // Through the first two steps to the export.
  static void run(ExportWizard& wizard, const QString& target) {
    wizard.setTarget(target);
    wizard.next();
    if (wizard.page() != ExportWizard::ChoicePage) qFatal("not on the choices");
    wizard.next();
  }

 private slots:
  void init() {
    ResetKeysToDefaults();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    paths_ = std::make_unique<AppPaths>(dir_->path());
    settings_ = std::make_unique<Settings>(*paths_);
    captions_ = ContactCaptionList(*settings_);
    auto opened = db::Database::open(paths_->file(QStringLiteral("u.lcg")), QByteArrayLiteral("export-key"),
                                     db::Database::Mode::CreateIfMissing);
    QVERIFY(opened.isOk());
    db_ = std::move(*opened);
    QVERIFY(db::CreateSchema(*db_).isOk());
    QVERIFY(SeedTemplate(*db_, QDate(2024, 3, 1)).isOk());
    // Only the contacts and tasks each test stores.
    QVERIFY(db_->exec(QStringLiteral("delete from userinfo")).isOk());
    QVERIFY(db_->exec(QStringLiteral("delete from mytask")).isOk());
    saveAnswer_.clear();
    folderAnswer_.clear();
    saveDialogs_.clear();
    opened_.clear();
    answers_.clear();
    MessageGateway::clearHistory();
    // Looks up the reply by the message's text and answers Yes when the text is not listed.
    MessageGateway::setAnswerer([this](const MessageRequest& r) { return answers_.value(r.text, QMessageBox::Yes); });
  }

  void cleanup() {
    // The answerer captures this, so it is removed before the test object's state changes.
    MessageGateway::setAnswerer(nullptr);
    db_.reset();
  }

  // --- Step 1 ---

  void saveDialogAsksBeforeOverwritingAndAddsTheExtension_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("existing");  // a file made beforehand, "" none
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("expected");  // "" keeps the previous target
    QTest::addColumn<bool>("asked");
    QTest::newRow("no extension") << "out" << "" << int(QMessageBox::Yes) << "out.csv" << false;
    QTest::newRow("upper case") << "OUT.CSV" << "" << int(QMessageBox::Yes) << "OUT.CSV" << false;
    // An extension other than .csv is kept and ".csv" is added, so "out.txt" becomes
    // "out.txt.csv". The "upper case" row shows that ".CSV" is accepted in any case.
    QTest::newRow("other extension") << "out.txt" << "" << int(QMessageBox::Yes) << "out.txt.csv" << false;
    QTest::newRow("exists, yes") << "old.csv" << "old.csv" << int(QMessageBox::Yes) << "old.csv" << true;
    QTest::newRow("exists, no") << "old.csv" << "old.csv" << int(QMessageBox::No) << "" << true;
    // "old" becomes "old.csv" first, and that file exists, so the overwrite question is asked
    // about the extended name. Answering No keeps previous.csv.
    QTest::newRow("exists once extended") << "old" << "old.csv" << int(QMessageBox::No) << "" << true;
  }
  void saveDialogAsksBeforeOverwritingAndAddsTheExtension() {
    QFETCH(QString, chosen);
    QFETCH(QString, existing);
    QFETCH(int, answer);
    QFETCH(QString, expected);
    QFETCH(bool, asked);
    if (!existing.isEmpty()) QVERIFY(writeFileExportwizard(file(existing), "x"));
    const QString question = S(u"文件已经存在，确认覆盖吗？");
    // The chosen reply is stored under the question's exact text, which is how the answerer finds
    // it.
    answers_[question] = QMessageBox::StandardButton(answer);
    auto wizard = make(TransferKind::Contacts, TransferFormat::Csv);
    QCOMPARE(wizard->windowTitle(), S(u"导出..."));
    wizard->setTarget(file(QStringLiteral("previous.csv")));
    saveAnswer_ = file(chosen);
    w<QPushButton>(*wizard, "browseButton")->click();
    QCOMPARE(saveDialogs_, QStringList{S(u"另存为...|CSV (*.csv)")});
    // An empty expected means the answer No left the earlier target, previous.csv, in place.
    QCOMPARE(wizard->target(), expected.isEmpty() ? file(QStringLiteral("previous.csv")) : file(expected));
    QCOMPARE(MessageGateway::history().size(), asked ? 1 : 0);
    if (asked) {
      const MessageRequest& r = MessageGateway::history().first();
      QCOMPARE(r.text, question);
      QCOMPARE(r.caption, QStringLiteral("Velora"));
      QCOMPARE(r.icon, MsgIcon::Information);
      QCOMPARE(r.buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    }
    // A cancelled dialog changes nothing.
    const QString before = wizard->target();
    saveAnswer_.clear();
    // browse() takes the same path as clicking the button, here with an empty answer.
    wizard->browse();
    QCOMPARE(wizard->target(), before);
  }

  void nextWaitsForATarget() {
    auto wizard = make(TransferKind::Contacts, TransferFormat::Csv);
    QCOMPARE(w<QPushButton>(*wizard, "nextButton")->text(), S(u"下一步(&N)"));
    QVERIFY(!w<QPushButton>(*wizard, "backButton")->isEnabled());
    // The target box cannot be edited, so a target only arrives through browsing or setTarget.
    QVERIFY(w<QLineEdit>(*wizard, "targetEdit")->isReadOnly());
    wizard->next();
    QCOMPARE(wizard->page(), int(ExportWizard::TargetPage));
    // A target made only of spaces counts as no target, just like an empty one.
    wizard->setTarget(QStringLiteral("   "));
    wizard->next();
    QCOMPARE(wizard->page(), int(ExportWizard::TargetPage));
    wizard->setTarget(file(QStringLiteral("a.csv")));
    wizard->next();
    QCOMPARE(wizard->page(), int(ExportWizard::ChoicePage));
    QVERIFY(w<QPushButton>(*wizard, "backButton")->isEnabled());
  }

  // --- Contacts ---

  void progressReachesTheRowCount_data() {
    QTest::addColumn<bool>("utf8");
    QTest::newRow("gb18030") << false;
    QTest::newRow("utf-8 with a mark") << true;
  }
  void progressReachesTheRowCount() {
    QFETCH(bool, utf8);
    // Each contact gets a phone number of 139 plus i padded to 8 digits, for example 13900000007
    // when i is 7.
    for (int i = 0; i < 250; ++i) addContact(S(u"联系人%1").arg(i), QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0')));
    auto wizard = make(TransferKind::Contacts, TransferFormat::Csv);
    QVERIFY(w<QRadioButton>(*wizard, "csvGb18030")->isChecked());
    if (utf8) w<QRadioButton>(*wizard, "csvUtf8")->setChecked(true);
    // Nothing selected in the view: every contact.
    QVERIFY(!w<QRadioButton>(*wizard, "onlySelected")->isEnabled());
    QVERIFY(w<QRadioButton>(*wizard, "everyone")->isChecked());
    QSignalSpy spy(wizard.get(), &ExportWizard::exported);
    const QString out = file(QStringLiteral("all.csv"));
    run(*wizard, out);
    QVERIFY(MessageGateway::history().isEmpty());
    QCOMPARE(wizard->page(), int(ExportWizard::ProgressPage));
    auto* bar = w<QProgressBar>(*wizard, "progress");
    QCOMPARE(bar->maximum(), 250);
    // The bar's maximum and its final value both equal the number of rows written.
    QCOMPARE(bar->value(), 250);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(w<QPushButton>(*wizard, "nextButton")->text(), S(u"完成"));

    const QByteArray bytes = readFile(out);
    // The UTF-8 choice writes the byte-order mark EF BB BF first; GB18030 writes none. mid(3)
    // removes the mark before decoding.
    QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), utf8);
    const QStringList rows = lines(utf8 ? QString::fromUtf8(bytes.mid(3)) : fromGbk(bytes));
    // 251 lines are the header row plus the 250 contacts.
    QCOMPARE(rows.size(), 251);
    QVERIFY(rows.first().startsWith(S(u"\"姓名\",\"性别\"")));
    QVERIFY(rows[1].startsWith(S(u"\"联系人0\"")));

    auto* view = w<QPushButton>(*wizard, "viewButton");
    QCOMPARE(view->text(), S(u"察看结果"));
    view->click();
    QCOMPARE(opened_, QStringList{out});
    // On the last page next() acts as "完成" and accepts the dialog.
    wizard->next();
    QCOMPARE(wizard->result(), int(QDialog::Accepted));
  }

  void fieldTicksAndSelectedContactsRestrictTheExport() {
    const qint64 a = addContact(S(u"张三"), QStringLiteral("139"), QStringLiteral("a@x.cn"));
    addContact(S(u"李四"), QStringLiteral("138"), QStringLiteral("b@x.cn"));
    const qint64 c = addContact(S(u"王五"), QStringLiteral("137"), QStringLiteral("c@x.cn"));
    auto wizard = make(TransferKind::Contacts, TransferFormat::Csv, {a, c});
    auto* fields = w<QListWidget>(*wizard, "fieldList");
    QCOMPARE(fields->count(), int(captions_.size()));
    // Because ids were passed in, "onlySelected" starts ticked.
    QVERIFY(w<QRadioButton>(*wizard, "onlySelected")->isChecked());
    QCOMPARE(w<QPushButton>(*wizard, "allFields")->text(), S(u"全选"));
    QCOMPARE(w<QPushButton>(*wizard, "noFields")->text(), S(u"全不选"));

    // "全不选" keeps the first field, which cannot be unticked by hand either.
    w<QPushButton>(*wizard, "noFields")->click();
    fields->item(0)->setCheckState(Qt::Unchecked);
    // Setting the first field to unticked does not hold; it goes back to ticked.
    QCOMPARE(fields->item(0)->checkState(), Qt::Checked);
    fields->findItems(S(u"移动电话"), Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    // The ticked captions map to their database columns, here the name and the mobile number.
    QCOMPARE(wizard->chosenColumns(), (QStringList{QStringLiteral("uname"), QStringLiteral("umtel")}));

    const QString out = file(QStringLiteral("some.csv"));
    run(*wizard, out);
    // Only the two selected contacts are written; 李四 is left out, and the rows keep their storage
    // order.
    QCOMPARE(wizard->lastResult().written, 2);
    QCOMPARE(w<QProgressBar>(*wizard, "progress")->value(), 2);
    QCOMPARE(lines(fromGbk(readFile(out))),
             (QStringList{S(u"\"姓名\",\"移动电话\""), S(u"\"张三\",\"139\""), S(u"\"王五\",\"137\"")}));

    // Back, every field and every contact.
    wizard->back();
    QCOMPARE(wizard->page(), int(ExportWizard::ChoicePage));
    w<QPushButton>(*wizard, "allFields")->click();
    w<QRadioButton>(*wizard, "everyone")->setChecked(true);
    // With every field ticked, chosenColumns returns an empty list, which here stands for every
    // field.
    QCOMPARE(wizard->chosenColumns(), QStringList());
    // next() from the choices exports again into the same file, replacing its contents.
    wizard->next();
    QCOMPARE(wizard->lastResult().written, 3);
    const QStringList all = lines(fromGbk(readFile(out)));
    QCOMPARE(all.size(), 4);
    // Every field of the list, then the birthday's calendar that the list has no column for.
    QCOMPARE(all.first().count(u','), int(captions_.size()));
    QVERIFY(all.first().endsWith(S(u",\"生日历法\"")));
  }

  // With no contacts stored, the export finds no rows: it shows a message, stays on the choices
  // and emits no exported signal.
  void nothingToWriteSaysSoAndStays() {
    auto wizard = make(TransferKind::Contacts, TransferFormat::Csv);
    const QString out = file(QStringLiteral("none.csv"));
    QSignalSpy spy(wizard.get(), &ExportWizard::exported);
    run(*wizard, out);
    QCOMPARE(MessageGateway::history().size(), 1);
    QCOMPARE(MessageGateway::history().first().text, S(u"没有找到符合条件的记录！"));
    QCOMPARE(wizard->page(), int(ExportWizard::ChoicePage));
    QCOMPARE(spy.size(), 0);
    // The target file has still been created, but it is empty, so it is opened before the search
    // for rows.
    QVERIFY(QFileInfo::exists(out));
    QCOMPARE(QFileInfo(out).size(), 0);
  }

  void oneCardPerContactIntoAFolder() {
    addContact(S(u"张三"), QStringLiteral("139"));
    // Two contacts with the same name check how the second card's file name is made unique.
    addContact(S(u"张三"), QStringLiteral("138"));
    const QString folder = file(QStringLiteral("cards"));
    QVERIFY(QDir().mkpath(folder));
    auto wizard = make(TransferKind::Contacts, TransferFormat::VCard);
    // Version 2.1 is the default, and in that mode the first step shows the folder tree instead of
    // the browse button and the field list.
    QVERIFY(w<QRadioButton>(*wizard, "card21")->isChecked());
    QVERIFY(!w<QPushButton>(*wizard, "browseButton")->isVisibleTo(wizard.get()));
    QVERIFY(w<QTreeView>(*wizard, "folderTree")->isVisibleTo(wizard.get()));
    QVERIFY(!w<QListWidget>(*wizard, "fieldList")->isVisibleTo(wizard.get()));

    // The folder tree is rooted where asked; choosing a folder there fills the box.
    auto* tree = w<QTreeView>(*wizard, "folderTree");
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    QVERIFY(model);
    QCOMPARE(model->filePath(tree->rootIndex()), dir_->path());
    // QFileSystemModel fills in its entries asynchronously, so the test waits until the folder has
    // an index.
    QTRY_VERIFY(model->index(folder).isValid());
    tree->setCurrentIndex(model->index(folder));
    // Choosing a folder in the tree sets the target in the platform's path format.
    QCOMPARE(wizard->target(), QDir::toNativeSeparators(folder));

    folderAnswer_ = folder;
    // The target is cleared so that the folder button's answer can be seen to fill it again.
    wizard->setTarget(QString());
    w<QPushButton>(*wizard, "folderButton")->click();
    QCOMPARE(wizard->target(), QDir::toNativeSeparators(folder));
    run(*wizard, folder);
    QCOMPARE(wizard->lastResult().written, 2);
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    // Sorted by name, "张三 (2).vcf" comes before "张三.vcf" because a space sorts before a dot.
    QCOMPARE(names, (QStringList{S(u"张三 (2).vcf"), S(u"张三.vcf")}));
    // The 2.1 cards are read as GB18030.
    const QString card = fromGbk(readFile(QDir(folder).filePath(S(u"张三.vcf"))));
    QVERIFY(card.contains(QStringLiteral("VERSION:2.1")));
    QVERIFY(card.contains(S(u"FN:张三")));
    w<QPushButton>(*wizard, "viewButton")->click();
    // For cards, "察看结果" opens the folder, not a single file.
    QCOMPARE(opened_, QStringList{folder});
  }

  void oneVCard30FileForEveryContact() {
    addContact(S(u"张三"), QStringLiteral("139"));
    addContact(S(u"李四"), QStringLiteral("138"));
    auto wizard = make(TransferKind::Contacts, TransferFormat::VCard);
    wizard->setTarget(dir_->path());
    w<QRadioButton>(*wizard, "card30")->setChecked(true);
    // Switching to 3.0 clears a folder target, because this format writes a single file.
    QCOMPARE(wizard->target(), QString());  // a folder is no target for one file
    QVERIFY(w<QPushButton>(*wizard, "browseButton")->isVisibleTo(wizard.get()));
    QVERIFY(!w<QTreeView>(*wizard, "folderTree")->isVisibleTo(wizard.get()));
    saveAnswer_ = file(QStringLiteral("all"));
    wizard->browse();
    QCOMPARE(saveDialogs_, QStringList{S(u"另存为...|名片 (*.vcf)")});
    // The chosen name "all" gets ".vcf" added, in the same way that CSV targets get ".csv".
    QCOMPARE(wizard->target(), file(QStringLiteral("all.vcf")));
    run(*wizard, wizard->target());
    // The 3.0 file is read as UTF-8, and it holds both cards.
    const QString text = QString::fromUtf8(readFile(file(QStringLiteral("all.vcf"))));
    QCOMPARE(text.count(QStringLiteral("BEGIN:VCARD")), 2);
    QVERIFY(text.contains(QStringLiteral("VERSION:3.0")));
    QVERIFY(text.contains(S(u"FN:李四")));
  }

  // --- Tasks ---

  void taskDatesMustBeInOrder() {
    addTask(S(u"写报告"), QStringLiteral("2024-03-01"), QStringLiteral("2024-03-05"));
    addTask(S(u"没有截止"), QStringLiteral("2024-02-01"), QString());
    addTask(S(u"以后再说"), QStringLiteral("2024-04-01"), QStringLiteral("2024-04-02"));
    auto wizard = make(TransferKind::Tasks, TransferFormat::Csv);
    const QString out = file(QStringLiteral("tasks.csv"));
    wizard->setTarget(out);
    // Goes only to the choices, because the date range is set there before the export.
    wizard->next();
    auto* start = w<QDateEdit>(*wizard, "startDate");
    auto* end = w<QDateEdit>(*wizard, "endDate");
    QCOMPARE(start->date(), kTodayExportwizard);
    QCOMPARE(end->date(), kTodayExportwizard);

    start->setDate(QDate(2024, 3, 10));
    // A start after the end is refused. Unlike an empty contact export, no file is created at all.
    end->setDate(QDate(2024, 3, 4));
    wizard->next();
    QCOMPARE(MessageGateway::history().size(), 1);
    QCOMPARE(MessageGateway::history().first().text, S(u"时间选择错误！"));
    QCOMPARE(wizard->page(), int(ExportWizard::ChoicePage));
    QVERIFY(!QFileInfo::exists(out));

    start->setDate(QDate(2024, 3, 4));
    end->setDate(QDate(2024, 3, 10));
    wizard->next();
    QCOMPARE(wizard->page(), int(ExportWizard::ProgressPage));
    // For 4 to 10 March: 写报告 (1 to 5 March) overlaps the range, and 没有截止 started earlier and has
    // no end date, so both are written. 以后再说 starts in April and is left out.
    QCOMPARE(wizard->lastResult().written, 2);
    const QStringList rows = lines(fromGbk(readFile(out)));
    QCOMPARE(rows.size(), 3);
    QVERIFY(rows.first().startsWith(S(u"\"日程\",\"目标\"")));
    QVERIFY(rows[1].contains(S(u"写报告")));
    QVERIFY(rows[2].contains(S(u"没有截止")));
  }

  // A picture of the progress page for a person to look at (only when VELORA_SHOTS names a folder).
  void screenshot() {
    const QString folder = qEnvironmentVariable("VELORA_SHOTS");
    if (folder.isEmpty()) QSKIP("VELORA_SHOTS not set");
    QVERIFY(QDir().mkpath(folder));
    // 1000 contacts keep the bar running long enough to be captured.
    for (int i = 0; i < 1000; ++i) addContact(S(u"联系人%1").arg(i), QStringLiteral("139%1").arg(i, 8, 10, QChar(u'0')));
    auto wizard = make(TransferKind::Contacts, TransferFormat::Csv);
    wizard->show();
    QVERIFY(QTest::qWaitForWindowExposed(wizard.get()));
    wizard->setTarget(file(QStringLiteral("shot.csv")));
    wizard->next();
    // A short wait lets the page paint before it is grabbed.
    QTest::qWait(50);
    QVERIFY(wizard->grab().save(QDir(folder).filePath(QStringLiteral("exportwizard_fields.png"))));
    // A picture while the bar runs, taken from inside the export's event pumping.
    QImage during;
    // This timer fires from the event processing that happens during the export, and it grabs the
    // page only if the progress page is showing by then.
    QTimer::singleShot(0, wizard.get(), [&] {
      if (wizard->page() == ExportWizard::ProgressPage) during = wizard->grab().toImage();
    });
    wizard->next();
    QTest::qWait(50);
    QVERIFY(wizard->grab().save(QDir(folder).filePath(QStringLiteral("exportwizard_progress.png"))));
    // The in-progress picture may not exist if the timer never fired while the export was running,
    // so it is saved only when it exists.
    if (!during.isNull()) QVERIFY(during.save(QDir(folder).filePath(QStringLiteral("exportwizard_running.png"))));

    // The first step of a card export: the folder tree.
    for (const char* sub : {"文档", "名片", "照片"}) QVERIFY(QDir().mkpath(file(QString::fromUtf8(sub))));
    auto cards = make(TransferKind::Contacts, TransferFormat::VCard);
    cards->show();
    QVERIFY(QTest::qWaitForWindowExposed(cards.get()));
    auto* tree = w<QTreeView>(*cards, "folderTree");
    auto* model = qobject_cast<QFileSystemModel*>(tree->model());
    // The model fills in asynchronously, so the test waits for the "名片" entry before selecting it.
    QTRY_VERIFY(model->index(file(QStringLiteral("名片"))).isValid());
    tree->setCurrentIndex(model->index(file(QStringLiteral("名片"))));
    QTest::qWait(50);
    QVERIFY(cards->grab().save(QDir(folder).filePath(QStringLiteral("exportwizard_folders.png"))));
  }
};

VELORA_QTEST_MAIN(ExportWizardTest)
#include "exportwizard_test.moc"
