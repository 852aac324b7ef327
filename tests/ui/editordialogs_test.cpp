// The HTML editor's helper dialogs: the folder chooser's rule, the template chooser (its tabs, the
// selection, "不再提示" and the page it hands the new article), the emoticon picker's pages and
// pick, and the insertion dialogs' defaults.

#include "common/apppaths.h"
#include "crypto/keys.h"
#include "documents/documentservice.h"
#include "platform/bundledresources.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/editordialogs.h"
#include "ui/documents/editorwindows.h"
#include "ui/documents/editsurface.h"
#include "ui/documents/htmleditor.h"
#include "ui/widgets/messagegateway.h"
#include "pagescheme_setup.h"
#include "webengine_asan.h"
#include "ui_test_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include "test_text.h"

using namespace velora;
using namespace velora::ui;

namespace {

// Keeps checking for a modal dialog of type T and runs body once it is found. The first check is
// 10 ms after the call, and each failed check schedules another one, up to 400 retries (about 4
// s). It must be called before the step that opens the dialog and blocks in its modal loop. If no
// dialog appears, it gives up quietly, so the test's own checks are what fail.
template <class T>
void whenModalOpensEditordialogs(std::function<void(T&)> body, int triesLeft = 400) {
  // The lambda is mutable so that body can be moved on into the next retry instead of being
  // copied.
  QTimer::singleShot(10, [body = std::move(body), triesLeft]() mutable {
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!d) {
      if (triesLeft > 0) whenModalOpensEditordialogs<T>(std::move(body), triesLeft - 1);
      return;
    }
    body(*d);
  });
}
}  // namespace

// Each test gets a fresh temporary home, a new encrypted database with the schema, and a
// DocumentService on top of it, all built in init().
class EditorDialogsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<docs::DocumentService> docs_;

 private slots:
  // Every message box is answered No without showing, so a question raised by the code under test
  // cannot block the test.
  void init() {
    ResetKeysToDefaults();
    dir_ = std::make_unique<QTemporaryDir>();
    paths_ = std::make_unique<AppPaths>(dir_->filePath(QStringLiteral("home")));
    QVERIFY(QDir().mkpath(paths_->root()));
    auto opened = db::Database::open(paths_->file(QStringLiteral("u.lcg")), QByteArrayLiteral("k"),
                                     db::Database::Mode::CreateIfMissing);
    QVERIFY(opened.isOk());
    db_ = std::move(*opened);
    QVERIFY(db::CreateSchema(*db_).isOk());
    docs_ = std::make_unique<docs::DocumentService>(*db_, paths_->root());
    // The history is cleared so that a test only sees the messages raised during that test.
    MessageGateway::clearHistory();
    MessageGateway::setAnswerer([](const MessageRequest&) { return QMessageBox::No; });
  }
  void cleanup() {
    // docs_ is reset before db_ because the DocumentService was built on a reference to *db_.
    docs_.reset();
    db_.reset();
    MessageGateway::setAnswerer(nullptr);
  }

  // The article sits in "Sub" under "F". Choosing the article's id gives its parent folder, while
  // choosing a folder gives that folder itself.
  void folderChooserTakesAnArticlesParent() {
    auto folder = docs_->newFolder(0, QStringLiteral("F"));
    auto sub = docs_->newFolder(*folder, QStringLiteral("Sub"));
    docs::StoreRequest r;
    r.title = QStringLiteral("A");
    r.html = QStringLiteral("<p>a</p>");
    r.targetFolder = *sub;
    auto article = docs_->storeDocument(r);
    QVERIFY(article.isOk());
    auto tree = docs_->loadTree();
    QVERIFY(tree.isOk());
    FolderChooser chooser(*tree);
    QCOMPARE(chooser.windowTitle(), S(u"选择"));
    QCOMPARE(chooser.chosenFolder(), 0);  // the root "分类" is preselected
    auto* view = chooser.findChild<QTreeWidget*>(QStringLiteral("tree"));
    QCOMPARE(view->topLevelItem(0)->text(0), S(u"分类"));
    // Passing the article's id instead of a folder's checks the parent rule: the result is *sub,
    // not the article.
    chooser.choose(article->id);
    QCOMPARE(chooser.chosenFolder(), *sub);
    chooser.choose(*folder);
    QCOMPARE(chooser.chosenFolder(), *folder);
  }

  void templateChooserHandsItsPageToTheNewArticle() {
    InitPlatformResources();
    QVERIFY(WriteBundledResources(*paths_).isOk());
    {
      QFile ini(paths_->configIni());  // config.ini exists: the choice is written
      QVERIFY(ini.open(QIODevice::WriteOnly) && ini.write("[SYS]\r\n") > 0);
    }
    Settings settings(*paths_);
    // The wizard setting starts on, which is what makes newArticle open the TemplateChooser first.
    QVERIFY(settings.get(cfg::ArticleTemplateWizard));
    DocumentHost host({db_.get(), docs_.get(), paths_.get(), &settings, nullptr});
    InstallEditorWindows(host);

    bool checked = false;
    // The handler is scheduled before newArticle because newArticle blocks inside the chooser's
    // modal loop. If "信笺" is not listed, the dialog is rejected so that newArticle returns and the
    // checks on the page's text fail.
    whenModalOpensEditordialogs<TemplateChooser>([&checked](TemplateChooser& c) {
      auto* tabs = c.findChild<QTabWidget*>(QStringLiteral("tabs"));
      checked = tabs->tabText(0) == S(u"默认") && tabs->currentIndex() == 0 &&
                c.findChild<QLabel*>(QStringLiteral("selectedLabel"))->text() == S(u" 未选中模板");
      auto* list = qobject_cast<QListWidget*>(tabs->widget(0));
      QList<QListWidgetItem*> hits = list->findItems(S(u"信笺"), Qt::MatchExactly);
      if (hits.isEmpty()) return c.reject();
      list->setCurrentItem(hits.first());
      // Selecting a list item must update the label from " 未选中模板" to name the chosen template.
      checked = checked && c.findChild<QLabel*>(QStringLiteral("selectedLabel"))->text() == S(u" 选中模板：信笺");
      c.findChild<QCheckBox*>(QStringLiteral("dontAsk"))->setChecked(true);
      c.findChild<QPushButton*>(QStringLiteral("useSelected"))->click();
    });
    host.newArticle(0);
    QVERIFY(checked);
    auto* editor = qobject_cast<HtmlEditor*>(host.editor(S(kNewEditorName)));
    QVERIFY(editor);
    // The page loads asynchronously, so the test waits up to 20 s before reading the surface's
    // HTML.
    QVERIFY(QTest::qWaitFor([editor] { return editor->isLoaded(); }, 20000));
    QVERIFY(editor->surface()->html().contains(S(u"见字如面")));
    // A new Settings object reads the value back from disk, which proves the choice was written
    // and not only held in memory.
    QVERIFY(!Settings(*paths_).get(cfg::ArticleTemplateWizard));  // "不再提示" was written
    // The template's own background picture travels with the stored article.
    editor->findChild<QLineEdit*>(QStringLiteral("title"))->setText(QStringLiteral("T"));
    QVERIFY(editor->store(HtmlEditor::Save));
    // valueOr(0) turns a failed count into 0, so a lookup error also fails the comparison with 1.
    QCOMPARE(docs_->pictureCount(editor->documentId()).valueOr(0), 1);

    // Without the chooser now: a new window under the new-article name, without the template.
    host.newArticle(0);
    auto* fresh = qobject_cast<HtmlEditor*>(host.editor(S(kNewEditorName)));
    QVERIFY(fresh && fresh != editor);
    // Both the stored editor and the fresh one are still tracked by the host.
    QCOMPARE(host.editorNames().size(), 2);
    QVERIFY(QTest::qWaitFor([fresh] { return fresh->isLoaded(); }, 20000));
    QVERIFY(!fresh->surface()->html().contains(S(u"见字如面")));
    fresh->close();
    editor->close();
    // Deferred deletions are flushed so that the editors closed above have been removed before the
    // host's list is checked for emptiness.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(host.editorNames().isEmpty());
  }

  void emoticonPickerPagesAndPicks() {
    const QString folder = dir_->filePath(QStringLiteral("Emotions"));
    QDir().mkpath(folder);
    QImage img(40, 40, QImage::Format_ARGB32);
    img.fill(Qt::yellow);
    // arg(i, 3, 10, '0') names the files 000.png through 079.png, so their names sort in creation
    // order.
    for (int i = 0; i < 80; ++i) QVERIFY(img.save(folder + QStringLiteral("/%1.png").arg(i, 3, 10, QChar(u'0'))));
    // The subfolder shows that folders are not counted among the 80 pictures.
    QDir().mkpath(folder + QStringLiteral("/sub"));
    EmoticonPicker picker(folder);
    QCOMPARE(picker.files().size(), 80);
    QCOMPARE(picker.pageCount(), 2);
    QCOMPARE(picker.findChild<QLabel*>(QStringLiteral("pageLabel"))->text(), QStringLiteral("1/2"));
    // Page 5 does not exist, so the picker stays within range and ends on the last page, index 1,
    // shown as "2/2".
    picker.showPage(5);
    QCOMPARE(picker.page(), 1);
    QCOMPARE(picker.findChild<QLabel*>(QStringLiteral("pageLabel"))->text(), QStringLiteral("2/2"));
    QSignalSpy picked(&picker, &EmoticonPicker::picked);
    // On the last page, cell 2 holds 079.png, the final picture, so cell 3 is empty and emits
    // nothing.
    picker.pickCell(3);  // past the last picture: nothing
    QCOMPARE(picked.size(), 0);
    picker.pickCell(2);
    QCOMPARE(picked.size(), 1);
    QVERIFY(picked.at(0).at(0).toString().endsWith(QStringLiteral("/079.png")));
  }

  void insertionDialogsStartFromTheirDefaults() {
    TableDialog table;
    QCOMPARE(table.windowTitle(), S(u"插入表格"));
    // The defaults must match TableFragment(3, 2, 1, 100) exactly.
    QCOMPARE(table.fragment(), docs::TableFragment(3, 2, 1, 100));
    // The spin box will not go below its minimum, so asking for 0 rows still gives a table with
    // one row.
    table.findChild<QSpinBox*>(QStringLiteral("rows"))->setValue(0);  // held at its minimum
    QCOMPARE(table.fragment().count(QStringLiteral("<tr>")), 1);

    LinkDialog link;
    QCOMPARE(link.windowTitle(), S(u"插入超级连接"));
    link.findChild<QLineEdit*>(QStringLiteral("url"))->setText(QStringLiteral("  "));
    // A URL made only of spaces gives an empty fragment, not a link.
    QCOMPARE(link.fragment(), QString());

    DateDialog date(QDateTime(QDate(2024, 3, 4), QTime(12, 5)));
    QCOMPARE(date.windowTitle(), S(u"插入日期"));
    // The date has no zero padding and no time, so 4 March 2024 at 12:05 becomes "2024年3月4日".
    QCOMPARE(date.text(), S(u"2024年3月4日"));
  }
};

VELORA_QTEST_MAIN(EditorDialogsTest)
#include "editordialogs_test.moc"
