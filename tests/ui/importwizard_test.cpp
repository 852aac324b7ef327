// "导入...": the file page, the mapping page (automatic ticks, the one-caption-one-field rule, the
// question without a selected field), the encoding of a CSV file without a mark and its preview,
// and the imports themselves: rows written with the chosen mapping, duplicates left out on request,
// a file damaged past its preview refused with nothing written, vCard and task files.

#include "accounts/users.h"
#include "common/apppaths.h"
#include "crypto/keys.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "ui/contacts/importwizard.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include "test_text.h"

using namespace velora;
using namespace velora::ui;

namespace {


QByteArray gbk(const QString& text) {
  QStringEncoder e("GB18030");
  return e.encode(text);
}

// Writes `content` to `path` in one go. It returns true only when the file opened and every byte
// was written, so a test's QVERIFY stops before the wizard ever reads a short file. The QFile
// closes when it goes out of scope, before the wizard opens the path.
bool writeFileImportwizard(const QString& path, const QByteArray& content) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

}  // namespace

// Each test gets a new temporary folder, settings and a database from init(), and cleanup() closes
// that database. Every message box goes through MessageGateway, and the answerer set in init()
// answers from answers_, so no test ever blocks on a real box.
class ImportWizardTest : public QObject {
  Q_OBJECT

 private:
  // Holds the database file and every file a test writes. init() replaces it, which drops the
  // previous folder, so each test starts in an empty one.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<db::Database> db_;
  // The contact captions read from the settings. The same list is handed to every wizard, which is
  // why the mapping test compares the offered caption count with its size.
  QList<CaptionPair> captions_;
  QStringList opened_;  // titles and filters the open dialog was shown with
  QString openAnswer_;
  // Maps a message text to the button that answers it; any text not listed here is answered Yes.
  QMap<QString, QMessageBox::StandardButton> answers_;

  // Absolute path of `name` inside this test's temporary folder.
  QString file(const QString& name) const { return QDir(dir_->path()).filePath(name); }

  // Builds a wizard on the test database with the open-file dialog replaced by a hook. The hook
  // records "title|filter" in opened_ and returns openAnswer_, so no real dialog ever appears.
  std::unique_ptr<ImportWizard> make(TransferKind kind, TransferFormat format) {
    FileTransferHooks hooks;
    hooks.openFile = [this](QWidget*, const QString& title, const QString& filter) {
      opened_ << title + u'|' + filter;
      return openAnswer_;
    };
    return std::make_unique<ImportWizard>(*db_, captions_, kind, format, hooks);
  }

  // A wizard on the mapping page of `path`, shown so that clicks land.
  std::unique_ptr<ImportWizard> onMapping(const QString& path, TransferKind kind = TransferKind::Contacts) {
    // Always CSV, since in these tests only a CSV file goes from the file page to the mapping
    // page; a vCard goes to the card page instead.
    auto w = make(kind, TransferFormat::Csv);
    w->setPath(path);
    w->show();
    // Clicks computed from item rectangles need a shown, exposed window. qFatal is used rather
    // than QVERIFY because this helper returns a value.
    if (!QTest::qWaitForWindowExposed(w.get())) qFatal("not exposed");
    // On the file page, next() reads the file and fills the mapping page; anything else stops the
    // run.
    w->next();
    if (w->page() != ImportWizard::MappingPage) qFatal("not on the mapping page");
    return w;
  }

  // Both lists are found by object name and come back null if the wizard names them otherwise.
  static QListWidget* sources(ImportWizard& w) { return w.findChild<QListWidget*>(QStringLiteral("sourceFields")); }
  static QListWidget* captions(ImportWizard& w) { return w.findChild<QListWidget*>(QStringLiteral("captions")); }
  // Scrolls first so the item's rectangle lies inside the viewport, then clicks its centre with no
  // modifiers. Selection therefore changes through the same path as a user's click. The widget
  // must be shown.
  static void click(QListWidget* list, int row) {
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
  // Row of the caption that matches exactly. A missing caption ends the run instead of clicking a
  // row that does not exist.
  static int captionRow(ImportWizard& w, const QString& caption) {
    const auto found = captions(w)->findItems(caption, Qt::MatchExactly);
    if (found.isEmpty()) qFatal("no caption");
    return captions(w)->row(found.first());
  }
  // Tick state of each source field, in header order, ready to compare with a literal list.
  QList<bool> ticks(ImportWizard& w) {
    QList<bool> out;
    for (int i = 0; i < w.sourceFields().size(); ++i) out << w.isTicked(i);
    return out;
  }
  // The single value of an SQL query as an integer; a failed query aborts.
  qint64 count(const QString& sql) {
    auto v = db_->scalar(sql);
    if (!v) qFatal("query failed");
    return v->toLongLong();
  }
  QStringList questions() const {
    QStringList out;
    for (const MessageRequest& r : MessageGateway::history()) out << r.text;
    return out;
  }

 private slots:
  void init() {
    // Every test starts from the default keys, before any database is opened.
    ResetKeysToDefaults();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    paths_ = std::make_unique<AppPaths>(dir_->path());
    settings_ = std::make_unique<Settings>(*paths_);
    captions_ = ContactCaptionList(*settings_);
    // The database file is created in the new folder and opened with a fixed key; the schema and
    // the template data are then written into it.
    auto opened = db::Database::open(paths_->file(QStringLiteral("u.lcg")), QByteArrayLiteral("import-key"),
                                     db::Database::Mode::CreateIfMissing);
    QVERIFY(opened.isOk());
    db_ = std::move(*opened);
    QVERIFY(db::CreateSchema(*db_).isOk());
    QVERIFY(SeedTemplate(*db_, QDate(2024, 3, 1)).isOk());
    // No sample contacts: every contact a test finds came from its own file.
    QVERIFY(db_->exec(QStringLiteral("delete from userinfo")).isOk());
    // Clears everything a previous test recorded, so opened_, answers_ and the message history
    // only ever hold this test's events.
    opened_.clear();
    openAnswer_.clear();
    answers_.clear();
    MessageGateway::clearHistory();
    // A message whose text is not in answers_ gets Yes.
    MessageGateway::setAnswerer([this](const MessageRequest& r) { return answers_.value(r.text, QMessageBox::Yes); });
  }

  void cleanup() {
    // The answerer captures this test object, so it is removed before the next test sets its own.
    // The database is closed before init() opens one in a new folder.
    MessageGateway::setAnswerer(nullptr);
    db_.reset();
  }

  // --- File page ---

  void filePageOpensTheDialogAndGoesOnOnlyWithAFile_data() {
    // Each row gives the format, the filter the open dialog must show with it, and the page next()
    // must reach once a file is chosen.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("nextPage");
    QTest::newRow("csv") << int(TransferFormat::Csv) << QStringLiteral("CSV (*.csv)") << int(ImportWizard::MappingPage);
    QTest::newRow("vcard") << int(TransferFormat::VCard) << S(u"名片 (*.vcf)") << int(ImportWizard::CardPage);
  }
  void filePageOpensTheDialogAndGoesOnOnlyWithAFile() {
    QFETCH(int, format);
    QFETCH(QString, filter);
    QFETCH(int, nextPage);
    // Both rows use the same a.txt path, so going on cannot depend on the file extension.
    const QString path = file(QStringLiteral("a.txt"));
    QVERIFY(writeFileImportwizard(path, format == int(TransferFormat::Csv) ? QByteArray("a,b\r\n1,2\r\n")
                                                                : QByteArray("BEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n")));
    auto w = make(TransferKind::Contacts, TransferFormat(format));
    QCOMPARE(w->windowTitle(), S(u"导入..."));
    auto* back = w->findChild<QPushButton*>(QStringLiteral("backButton"));
    auto* next = w->findChild<QPushButton*>(QStringLiteral("nextButton"));
    QCOMPARE(back->text(), S(u"上一步(&P)"));
    QCOMPARE(next->text(), S(u"下一步(&N)"));
    QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("cancelButton"))->text(), S(u"取消(&C)"));
    // The back button is disabled on the first page.
    QVERIFY(!back->isEnabled());

    // Nothing chosen, or a path that names no file: the page stays.
    w->next();
    // No path is set yet, so next() must not leave the page.
    QCOMPARE(w->page(), int(ImportWizard::FilePage));
    // This path lies in the test folder but was never written.
    w->setPath(file(QStringLiteral("missing.csv")));
    w->next();
    QCOMPARE(w->page(), int(ImportWizard::FilePage));

    // Clicking the read-only box opens the dialog, as "文件..." does; cancelling keeps the path.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("pathEdit"));
    QVERIFY(edit->isReadOnly());
    QTest::mouseClick(edit, Qt::LeftButton);
    // QTRY_COMPARE keeps running the event loop until exactly one call is recorded, its title
    // joined to the row's filter, or the timeout passes.
    QTRY_COMPARE(opened_, QStringList{S(u"选择文件...|") + filter});
    // openAnswer_ is still empty here, so the earlier path survives.
    QCOMPARE(w->path(), file(QStringLiteral("missing.csv")));
    // The answer is padded with blanks to show that the wizard trims what the dialog returns.
    openAnswer_ = QStringLiteral("  ") + path + QStringLiteral("  ");
    w->findChild<QPushButton*>(QStringLiteral("browseButton"))->click();
    // The browse button asks the hook a second time.
    QCOMPARE(opened_.size(), 2);
    QCOMPARE(w->path(), path);  // trimmed
    w->next();
    QCOMPARE(w->page(), nextPage);
    QVERIFY(back->isEnabled());
    // On the mapping page the next button reads "导入", because next() there imports; the card page
    // keeps "下一步(&N)".
    QCOMPARE(next->text(), nextPage == int(ImportWizard::MappingPage) ? S(u"导入") : S(u"下一步(&N)"));
    w->back();
    QCOMPARE(w->page(), int(ImportWizard::FilePage));
  }

  // --- Mapping page ---

  void mappingTicksFieldsEqualToACaption() {
    const QString path = file(QStringLiteral("m.csv"));
    // The header has outer blanks, a lower-case "qq", an inner blank, a header no caption matches,
    // and 姓名 twice.
    QVERIFY(writeFileImportwizard(path, S(u" 姓名 ,qq/msn等,工作 单位,生日日期,移动电话,姓名\r\n张三,1,2,3,4,5\r\n").toUtf8()));
    auto w = onMapping(path);
    // Outer blanks are trimmed from each header, while inner blanks such as the one in "工作 单位"
    // stay.
    QCOMPARE(w->sourceFields(),
             (QStringList{S(u"姓名"), S(u"qq/msn等"), S(u"工作 单位"), S(u"生日日期"), S(u"移动电话"), S(u"姓名")}));
    // Case and blanks ignored; a header no caption matches stays unticked and unmapped.
    QCOMPARE(ticks(*w), (QList<bool>{true, true, true, false, true, true}));
    // "qq/msn等" matches "QQ/MSN等" ignoring case, and "工作 单位" matches "工作单位" ignoring the blank.
    QCOMPARE(w->mappedCaption(1), S(u"QQ/MSN等"));
    QCOMPARE(w->mappedCaption(2), S(u"工作单位"));
    QCOMPARE(w->mappedCaption(3), QString());
    // One database column per source field, in header order. The unmapped field gives an empty
    // string, and both 姓名 fields give uname.
    QCOMPARE(w->importColumns(), (QStringList{QStringLiteral("uname"), QStringLiteral("uqq"),
                                              QStringLiteral("uwkaddress"), QString(), QStringLiteral("umtel"),
                                              QStringLiteral("uname")}));
    // Every caption of the field list is offered, in order.
    QCOMPARE(captions(*w)->count(), int(captions_.size()));
    QCOMPARE(captions(*w)->item(0)->text(), S(u"姓名"));

    // Clicking a field shows its caption; an unmapped one shows none.
    click(sources(*w), 4);
    QCOMPARE(captions(*w)->currentItem()->text(), S(u"移动电话"));
    click(sources(*w), 3);
    QVERIFY(captions(*w)->selectedItems().isEmpty());
  }

  void oneCaptionTakesOneTickedField() {
    const QString path = file(QStringLiteral("two.csv"));
    // "名字" and "手机" match no caption, so they start unticked and unmapped; only 姓名 is ticked.
    QVERIFY(writeFileImportwizard(path, S(u"姓名,名字,手机\r\n张三,小张,139\r\n").toUtf8()));
    auto w = onMapping(path);
    QCOMPARE(ticks(*w), (QList<bool>{true, false, false}));

    // Mapping an unticked field to a taken caption leaves the ticked one alone...
    click(sources(*w), 1);
    // Field 1 is selected first, so this click maps it to 姓名 instead of raising the question about
    // a missing field.
    click(captions(*w), captionRow(*w, S(u"姓名")));
    QCOMPARE(w->mappedCaption(1), S(u"姓名"));
    QCOMPARE(ticks(*w), (QList<bool>{true, false, false}));
    // ...ticking it unticks the other...
    sources(*w)->item(1)->setCheckState(Qt::Checked);
    QCOMPARE(ticks(*w), (QList<bool>{false, true, false}));
    // ...and ticking the first again takes the caption back.
    sources(*w)->item(0)->setCheckState(Qt::Checked);
    QCOMPARE(ticks(*w), (QList<bool>{true, false, false}));

    // A ticked field mapped onto a taken caption takes it too.
    sources(*w)->item(2)->setCheckState(Qt::Checked);  // unmapped: nothing else changes
    QCOMPARE(ticks(*w), (QList<bool>{true, false, true}));
    // Field 2 is ticked when it takes 姓名, so field 0 loses its tick.
    click(sources(*w), 2);
    click(captions(*w), captionRow(*w, S(u"姓名")));
    QCOMPARE(ticks(*w), (QList<bool>{false, false, true}));
    click(captions(*w), captionRow(*w, S(u"移动电话")));
    // importColumns gives a column only for ticked fields. Field 1 is still mapped to 姓名 but
    // unticked, so its column is empty, and field 2 now gives umtel.
    QCOMPARE(w->importColumns(), (QStringList{QString(), QString(), QStringLiteral("umtel")}));
    // None of these steps raised a question.
    QVERIFY(MessageGateway::history().isEmpty());
  }

  // Both answers are tried, since either one must leave the mapping unchanged.
  void choosingACaptionWithoutAFieldOnlyAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
  }
  void choosingACaptionWithoutAFieldOnlyAsks() {
    QFETCH(int, answer);
    const QString path = file(QStringLiteral("q.csv"));
    QVERIFY(writeFileImportwizard(path, S(u"姓名,手机\r\n张三,139\r\n").toUtf8()));
    // Right after onMapping() no source field is selected, so clicking a caption triggers the
    // question.
    auto w = onMapping(path);
    const QString text = S(u"选择源字段名后才可以映射！");
    // Answers only this message; any other text would still get Yes.
    answers_[text] = QMessageBox::StandardButton(answer);
    const QStringList before = w->importColumns();
    click(captions(*w), captionRow(*w, S(u"移动电话")));
    QCOMPARE(MessageGateway::history().size(), 1);
    const MessageRequest& r = MessageGateway::history().first();
    QCOMPARE(r.text, text);
    QCOMPARE(r.caption, QStringLiteral("Velora"));
    QCOMPARE(r.icon, MsgIcon::Question);
    QCOMPARE(r.buttons, QMessageBox::StandardButtons(QMessageBox::Yes | QMessageBox::No));
    QCOMPARE(w->importColumns(), before);
    // Field 1 ("手机") is still unmapped after the question.
    QCOMPARE(w->mappedCaption(1), QString());
  }

  // --- Encodings and the preview ---

  void previewReadsTheFileInItsEncoding_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("detected");
    // Three columns with CRLF line ends; the first row's note is quoted because it holds a comma
    // and a blank.
    const QString text = S(u"姓名,移动电话,备注信息\r\n张三,13900000000,\"住在 北京,朝阳\"\r\n李四,13800000000,老同学\r\n");
    QTest::newRow("gbk without a mark") << gbk(text) << int(contacts::TextEncoding::Gb18030);
    QTest::newRow("utf-8 with a mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << int(contacts::TextEncoding::Utf8);
    QTest::newRow("utf-8 without a mark") << text.toUtf8() << int(contacts::TextEncoding::Utf8);
  }
  void previewReadsTheFileInItsEncoding() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, detected);
    const QString path = file(QStringLiteral("enc.csv"));
    QVERIFY(writeFileImportwizard(path, bytes));
    auto w = onMapping(path);
    QCOMPARE(int(w->previewEncoding()), detected);
    auto* table = w->findChild<QTableWidget*>(QStringLiteral("preview"));
    // The header becomes the source fields, leaving two data rows. The quoted comma stays inside
    // its cell, so there are three columns.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 3);
    QCOMPARE(table->item(0, 0)->text(), S(u"张三"));
    QCOMPARE(table->item(0, 2)->text(), S(u"住在 北京,朝阳"));
    QCOMPARE(table->item(1, 2)->text(), S(u"老同学"));
    // A preview column header shows the source field, a line break, an arrow and its mapped
    // caption. startsWith allows more text after that.
    QVERIFY(table->horizontalHeaderItem(1)->text().startsWith(S(u"移动电话\n→ 移动电话")));
    QCOMPARE(ticks(*w), (QList<bool>{true, true, true}));
    auto* box = w->findChild<QComboBox*>(QStringLiteral("encodingBox"));
    // The first combo entry names the encoding that was detected.
    QVERIFY(box->itemText(0).contains(detected == int(contacts::TextEncoding::Utf8) ? QStringLiteral("UTF-8")
                                                                                     : QStringLiteral("GB18030")));
  }

  void choosingAnotherEncodingRereadsTheFile() {
    const QString path = file(QStringLiteral("gbk.csv"));
    QVERIFY(writeFileImportwizard(path, gbk(S(u"姓名,移动电话\r\n张三,139\r\n"))));
    auto w = onMapping(path);
    auto* box = w->findChild<QComboBox*>(QStringLiteral("encodingBox"));
    auto* table = w->findChild<QTableWidget*>(QStringLiteral("preview"));
    auto* importButton = w->findChild<QPushButton*>(QStringLiteral("nextButton"));
    // GBK bytes are no UTF-8: the page says why and offers nothing to import.
    box->setCurrentIndex(2);
    QCOMPARE(w->chosenEncoding(), contacts::TextEncoding::Utf8);
    QVERIFY(!w->findChild<QLabel*>(QStringLiteral("previewNote"))->text().isEmpty());
    QCOMPARE(w->sourceFields(), QStringList());
    QVERIFY(!importButton->isEnabled());
    // Index 1 reads the same bytes back as the GBK text, which brings back both fields, the
    // preview and the import button.
    box->setCurrentIndex(1);
    QCOMPARE(w->sourceFields(), (QStringList{S(u"姓名"), S(u"移动电话")}));
    QCOMPARE(table->item(0, 0)->text(), S(u"张三"));
    QVERIFY(importButton->isEnabled());
  }

  // --- Importing ---

  void csvImportWritesTheMappedFieldsAndReports() {
    const QString path = file(QStringLiteral("in.csv"));
    // A GB18030 file with no mark; the second name is quoted and holds an inner blank.
    QVERIFY(writeFileImportwizard(path, gbk(S(u"姓名,手机,电子邮件,昵称\r\n"
                                  "张三,13900000000,zs@example.com,阿三\r\n"
                                  "\"王 小明\",13800000000,wxm@example.com,小明\r\n"))));
    auto w = onMapping(path);
    // "手机" mapped by hand; "电子邮件" left out.
    click(sources(*w), 1);
    click(captions(*w), captionRow(*w, S(u"移动电话")));
    sources(*w)->item(1)->setCheckState(Qt::Checked);
    sources(*w)->item(2)->setCheckState(Qt::Unchecked);
    // The spy is created before next() and read right after it, with no waiting, so the import and
    // its signal finish inside next().
    QSignalSpy spy(w.get(), &ImportWizard::imported);
    w->next();
    QVERIFY(MessageGateway::history().isEmpty());
    QCOMPARE(w->page(), int(ImportWizard::ProgressPage));
    QCOMPARE(spy.size(), 1);
    // The signal's first argument is the number of rows written, here 2.
    QCOMPARE(spy.first().first().toInt(), 2);
    QCOMPARE(w->findChild<QLabel*>(QStringLiteral("resultLine"))->text(), S(u"已导入 2 条记录，跳过 0 条重复记录。"));
    // A finished import leaves the bar at its maximum.
    auto* bar = w->findChild<QProgressBar*>(QStringLiteral("progress"));
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(w->findChild<QPushButton*>(QStringLiteral("nextButton"))->text(), S(u"完成"));
    QVERIFY(!w->findChild<QPushButton*>(QStringLiteral("backButton"))->isEnabled());

    // keyid order follows the order in which the rows were written, so rows[0] is 张三 and rows[1]
    // is 王 小明.
    auto rows = db_->query(QStringLiteral("select uname,umtel,uemail,unc,nodeparentkey,kzfield2 from userinfo "
                                          "where nodetype=2 order by keyid"));
    QVERIFY(rows.isOk());
    QCOMPARE(rows->size(), 2);
    QCOMPARE(rows->rows[1].at(0).toString(), S(u"王 小明"));  // the inner space is kept
    QCOMPARE(rows->rows[1].at(1).toString(), QStringLiteral("13800000000"));
    QVERIFY(rows->rows[1].at(2).toString().isEmpty());
    QCOMPARE(rows->rows[0].at(3).toString(), S(u"阿三"));
    // Each imported contact gets nodeparentkey 0 and kzfield2 "2", the same values the vCard test
    // writes by hand for an existing contact.
    QCOMPARE(rows->rows[0].at(4).toLongLong(), 0);
    QCOMPARE(rows->rows[0].at(5).toString(), QStringLiteral("2"));

    // "完成" closes.
    w->next();
    // next() on the progress page accepts the dialog.
    QCOMPARE(w->result(), int(QDialog::Accepted));

    // The same file again, duplicates left out (name and mobile number).
    auto again = onMapping(path);
    click(sources(*again), 1);
    click(captions(*again), captionRow(*again, S(u"移动电话")));
    sources(*again)->item(1)->setCheckState(Qt::Checked);
    // With the check box ticked, a row whose name and mobile number match an existing contact is
    // skipped. Both rows match here, giving 0 imported, 2 skipped and still 2 contacts.
    again->findChild<QCheckBox*>(QStringLiteral("skipDuplicateRows"))->setChecked(true);
    again->next();
    QCOMPARE(again->lastResult().imported, 0);
    QCOMPARE(again->lastResult().skipped, 2);
    QCOMPARE(again->findChild<QLabel*>(QStringLiteral("resultLine"))->text(), S(u"已导入 0 条记录，跳过 2 条重复记录。"));
    QCOMPARE(count(QStringLiteral("select count(*) from userinfo where nodetype=2")), 2);
  }

  void aFileDamagedPastItsPreviewWritesNothing() {
    QByteArray bytes = S(u"姓名,移动电话\r\n").toUtf8();
    // Twenty good rows come first, so the preview reads cleanly; the unterminated quote in the
    // last line is only met while importing.
    for (int i = 0; i < 20; ++i) bytes += S(u"人%1,139\r\n").arg(i).toUtf8();
    bytes += "\"unterminated,1\r\n";
    const QString path = file(QStringLiteral("damaged.csv"));
    QVERIFY(writeFileImportwizard(path, bytes));
    // Counts every userinfo row, not only contacts, so nothing at all may be added.
    const qint64 before = count(QStringLiteral("select count(*) from userinfo"));
    auto w = onMapping(path);
    QSignalSpy spy(w.get(), &ImportWizard::imported);
    w->next();
    QCOMPARE(MessageGateway::history().size(), 1);
    const MessageRequest& r = MessageGateway::history().first();
    QVERIFY(r.text.startsWith(S(u"导入失败!\n")));
    // The prefix "导入失败!\n" is six characters, so the text is at least two characters longer than
    // that.
    QVERIFY(r.text.size() > 7);  // the reason follows
    QCOMPARE(r.icon, MsgIcon::None);
    // The wizard stays on the mapping page and does not emit imported.
    QCOMPARE(w->page(), int(ImportWizard::MappingPage));
    QCOMPARE(spy.size(), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from userinfo")), before);
  }

  void aFileWithoutTextIsRefusedOnTheFilePage() {
    const QString path = file(QStringLiteral("binary.csv"));
    // Nine bytes: "a,b\r\n" is five, followed by three NULs and 0x01. The length is passed
    // explicitly because the char* constructor would stop at the first NUL.
    QVERIFY(writeFileImportwizard(path, QByteArray("a,b\r\n\0\0\0\x01", 9)));
    auto w = make(TransferKind::Contacts, TransferFormat::Csv);
    w->setPath(path);
    // Here the window is never shown, because a refusal on the file page needs no clicks.
    w->next();
    QCOMPARE(w->page(), int(ImportWizard::FilePage));
    QCOMPARE(MessageGateway::history().size(), 1);
    QCOMPARE(MessageGateway::history().first().icon, MsgIcon::Warning);
  }

  // Without skipping, both cards are written. With skipping, the 张三/139 card matches the contact
  // inserted by hand and is left out.
  void vcardImportCanSkipDuplicates_data() {
    QTest::addColumn<bool>("skip");
    QTest::addColumn<int>("imported");
    QTest::addColumn<int>("skipped");
    QTest::newRow("all records") << false << 2 << 0;
    QTest::newRow("no duplicates") << true << 1 << 1;
  }
  void vcardImportCanSkipDuplicates() {
    QFETCH(bool, skip);
    QFETCH(int, imported);
    QFETCH(int, skipped);
    // An existing contact with the same name and mobile number as the first card.
    QVERIFY(db_->exec(QStringLiteral("insert into userinfo (uname,umtel,nodetype,nodeparentkey,kzfield2) "
                                     "values (?,?,2,0,'2')"),
                      {S(u"张三"), QStringLiteral("139")})
                .isOk());
    const QString path = file(QStringLiteral("cards.vcf"));
    QVERIFY(writeFileImportwizard(path, S(u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nTEL;TYPE=CELL:139\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李四\r\nTEL;TYPE=CELL:138\r\nEND:VCARD\r\n")
                                .toUtf8()));
    auto w = make(TransferKind::Contacts, TransferFormat::VCard);
    w->setPath(path);
    w->next();
    QCOMPARE(w->page(), int(ImportWizard::CardPage));
    // "allRecords" is the default choice on the card page.
    QVERIFY(w->findChild<QRadioButton*>(QStringLiteral("allRecords"))->isChecked());
    if (skip) w->findChild<QRadioButton*>(QStringLiteral("skipDuplicateCards"))->setChecked(true);
    QSignalSpy spy(w.get(), &ImportWizard::imported);
    w->next();
    QCOMPARE(w->lastResult().imported, imported);
    QCOMPARE(w->lastResult().skipped, skipped);
    QCOMPARE(spy.size(), 1);
    // One contact was there before, so the total is 1 plus the rows imported.
    QCOMPARE(count(QStringLiteral("select count(*) from userinfo where nodetype=2")), 1 + imported);
  }

  void taskCsvGoesIntoTheTasks() {
    const QString path = file(QStringLiteral("tasks.csv"));
    // A GB18030 task file with one row.
    QVERIFY(writeFileImportwizard(path, gbk(S(u"目标,开始日期,结束日期,优先级\r\n写报告,2024-03-01,2024-03-05,1\r\n"))));
    const qint64 before = count(QStringLiteral("select count(*) from mytask"));
    // captions_ holds the contact captions, yet the task wizard offers its own list, which starts
    // with 日程.
    auto w = onMapping(path, TransferKind::Tasks);
    QCOMPARE(captions(*w)->item(0)->text(), S(u"日程"));
    QCOMPARE(ticks(*w), (QList<bool>{true, true, true, true}));
    // The window is shown, so a false isVisible() means the duplicate check is hidden for tasks.
    QVERIFY(!w->findChild<QCheckBox*>(QStringLiteral("skipDuplicateRows"))->isVisible());
    w->next();
    QCOMPARE(w->lastResult().imported, 1);
    QCOMPARE(count(QStringLiteral("select count(*) from mytask")), before + 1);
    // The start date is stored as the same text as in the file.
    auto title = db_->scalar(QStringLiteral("select title from mytask where startdate='2024-03-01'"));
    QVERIFY(title.isOk());
    QCOMPARE(title->toString(), S(u"写报告"));
  }

  // A picture of the mapping page for a person to look at (only when VELORA_SHOTS names a folder).
  void screenshot() {
    const QString folder = qEnvironmentVariable("VELORA_SHOTS");
    // Without the variable the test is skipped rather than failed.
    if (folder.isEmpty()) QSKIP("VELORA_SHOTS not set");
    QVERIFY(QDir().mkpath(folder));
    const QString path = file(QStringLiteral("shot.csv"));
    QVERIFY(writeFileImportwizard(path, gbk(S(u"姓名,手机,电子邮件,公司,职务,生日\r\n"
                                  "张三,13900000000,zhangsan@example.com,北京星辰科技有限公司,经理,1980-05-12\r\n"
                                  "李四,13800000001,lisi@example.com,上海远航贸易,销售,1985-11-02\r\n"
                                  "王小明,13700000002,wxm@example.com,广州南方设计院,设计师,1990-01-23\r\n"
                                  "赵敏,13600000003,zm@example.com,深圳海岸电子,工程师,1988-07-07\r\n"
                                  "钱多多,13500000004,qdd@example.com,杭州西湖茶业,会计,1979-09-30\r\n"
                                  "孙悟,13400000005,sw@example.com,成都天府文化,编辑,1992-03-15\r\n"))));
    auto w = onMapping(path);
    // A fixed size makes pictures from different runs the same size.
    w->resize(720, 600);
    // Maps "手机" to 移动电话 and ticks it, then selects field 1 again so the caption list shows its
    // mapping in the picture.
    click(sources(*w), 1);
    click(captions(*w), captionRow(*w, S(u"移动电话")));
    sources(*w)->item(1)->setCheckState(Qt::Checked);
    click(sources(*w), 1);
    // Gives the event loop time to repaint before the widget is grabbed.
    QTest::qWait(50);
    QVERIFY(w->grab().save(QDir(folder).filePath(QStringLiteral("importwizard_mapping.png"))));
  }
};

VELORA_QTEST_MAIN(ImportWizardTest)
#include "importwizard_test.moc"
