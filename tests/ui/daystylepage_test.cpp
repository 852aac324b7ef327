// The options page "日历类型" and the dialog "定义日历样式": the list, new, modify and delete with
// their messages, and the page joining the options window.

#include "calendar/daystyles.h"
#include "crypto/keys.h"
#include "platform/bundledresources.h"
#include "platform/fake/fakeplatform.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "ui/calendar/daystyledialog.h"
#include "ui/calendar/daystylepage.h"
#include "ui/shell/optionsdialog.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include "test_text.h"

using namespace velora;
using namespace velora::ui;

namespace {


// The item data role the tests read each row's colour from; it has to match the role the page
// stores the colour under, or value<QColor>() yields an invalid colour and every colour comparison
// fails.
constexpr int kColourRole = Qt::UserRole + 2;

// Bumped after every test, so a dialog that never opened cannot hand a stale body to the next one.
int testGeneration = 0;

// Runs `body` on the style dialog once its modal loop is running.
void whenDialogOpens(std::function<void(DayStyleDialog&)> body, int triesLeft = 200, int generation = -1) {
  // A negative generation marks the first call, which takes the current test's number; the retries
  // pass it on, so the whole chain of timers belongs to one test.
  if (generation < 0) generation = testGeneration;
  // The triggering call blocks inside the dialog's modal loop, so this timer fires from within
  // that loop; 200 tries at 10 ms give the dialog about two seconds to appear.
  QTimer::singleShot(10, [body = std::move(body), triesLeft, generation]() mutable {
    // cleanup has bumped the counter since this timer was set, so the body belongs to a finished
    // test whose locals may be gone; drop it.
    if (generation != testGeneration) return;
    // activeModalWidget finds the dialog only once its modal loop has begun, which is why the
    // check is polled.
    auto* dialog = qobject_cast<DayStyleDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      // The body moves into the next timer's lambda, so only one copy of it is ever pending.
      if (triesLeft > 0) whenDialogOpens(std::move(body), triesLeft - 1, generation);
      else qWarning("the style dialog did not open");
      return;
    }
    // The body runs while the test function is still blocked in the call that opened the dialog,
    // so its by-reference captures of that function's locals are still alive. Clicking "ok" or
    // "cancel" in the body ends the modal loop and lets the test go on.
    body(*dialog);
  });
}

template <typename T>
T* child(QWidget& w, const char* name) {
  // Looks the control up by object name among all descendants.
  T* c = w.findChild<T*>(QLatin1String(name));
  // qFatal ends the whole run instead of returning null, so callers can chain calls on the result
  // without a check.
  if (!c) qFatal("no control %s", name);
  return c;
}

// Finds a pop-up menu action by object name, not by its visible text; an unknown name aborts the
// run.
QAction* action(DayStylePage& page, const char* name) {
  for (QAction* a : page.menu()->actions())
    if (a->objectName() == QLatin1String(name)) return a;
  qFatal("no action %s", name);
  // Unreachable after qFatal; it only satisfies the return type.
  return nullptr;
}

}  // namespace

// Each test gets a fresh temporary home, an encrypted database with the schema and template
// seeded, and a message gateway that answers with answer_ and records every request.
class DayStylePageTest : public QObject {
  Q_OBJECT

 private:
  // Owns the temporary folder holding both the home folder and the database file; it is reset last
  // in cleanup, after everything that uses its files.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<DayStylePage> page_;
  // The reply the fake answerer gives to every message; tests change it between calls, and init
  // puts it back to Yes.
  QMessageBox::StandardButton answer_ = QMessageBox::Yes;

  QStringList listNames() {
    QStringList out;
    for (int i = 0; i < page_->list()->count(); ++i) out << page_->list()->item(i)->text();
    return out;
  }
  // Reloads all styles from the database on each call; an unknown id gives a default-constructed
  // DayStyle, so later comparisons fail instead of crashing.
  DayStyle styleWithId(int id) {
    auto styles = LoadDayStyles(*db_);
    if (!styles) qFatal("cannot load styles");
    const auto at = StylePosition(*styles, id);
    return at ? styles->at(*at) : DayStyle{};
  }
  // Dereferences the load result unchecked, so a failed load is not caught here.
  int styleCount() { return int(LoadDayStyles(*db_)->size()); }
  // Saves a user style with only a name and a fixed colour and returns the id the save assigned.
  int addUserStyle(const QString& name) {
    DayStyleEdit edit;
    edit.name = name;
    edit.colour = StyleColour::fromRgb(1, 2, 3);
    const DayStyleSaveOutcome out = SaveDayStyle(*db_, *paths_, edit);
    if (!out.ok) qFatal("cannot add a style");
    return out.id;
  }
  // Writes a 20×20 single-colour PNG at the root of the temporary folder, outside the style
  // folder.
  QString writePng(const QString& name, const QColor& colour) {
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(colour);
    const QString path = dir_->filePath(name);
    if (!img.save(path, "PNG")) qFatal("cannot write a picture");
    return path;
  }

 private slots:
  // Keys and platform resources are reset first; the bundled resources are written into the new
  // home before ReloadStyles, which writes the style icons there.
  void init() {
    ResetKeysToDefaults();
    InitPlatformResources();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    paths_ = std::make_unique<AppPaths>(dir_->filePath(QStringLiteral("home")));
    QVERIFY(WriteBundledResources(*paths_).isOk());
    auto opened = db::Database::open(dir_->filePath(QStringLiteral("u.lcg")), QByteArrayLiteral("styles-key"),
                                     db::Database::Mode::CreateIfMissing);
    QVERIFY(opened.isOk());
    db_ = std::move(*opened);
    QVERIFY(db::CreateSchema(*db_).isOk());
    // The template is seeded with a fixed date, so the seeded styles and ids are the same in every
    // run.
    QVERIFY(SeedTemplate(*db_, QDate(2025, 3, 14)).isOk());
    QVERIFY(ReloadStyles(*db_, *paths_).isOk());  // writes the icons into res/style/

    answer_ = QMessageBox::Yes;
    MessageGateway::clearHistory();
    // The lambda reads answer_ when each message is shown, not when it is installed, so a change
    // to answer_ takes effect on the next message.
    MessageGateway::setAnswerer([this](const MessageRequest&) { return answer_; });
  }
  void cleanup() {
    // Bumped first, so any timer still pending from this test drops its body.
    ++testGeneration;
    // The page was built on db_ and paths_, so it goes before them; the answerer captures this and
    // is cleared before the next test installs its own.
    page_.reset();
    MessageGateway::setAnswerer(nullptr);
    db_.reset();
    dir_.reset();
  }

  void listsEveryStyleWithItsIconAndColour() {
    page_ = std::make_unique<DayStylePage>(*db_, *paths_);
    QCOMPARE(listNames(), (QStringList{S(u"无"), S(u"重要"), S(u"约会"), S(u"电话"), S(u"邮件"), S(u"会议"),
                                       S(u"出差"), S(u"家庭"), S(u"运动")}));
    for (int i = 0; i < page_->list()->count(); ++i) {
      QListWidgetItem* item = page_->list()->item(i);
      QVERIFY2(!item->icon().isNull(), qPrintable(item->text()));
    }
    // The stored text is $00BBGGRR: "$008080FF" gives red FF, green 80, blue 80.
    QCOMPARE(page_->list()->item(1)->data(kColourRole).value<QColor>(), QColor(0xFF, 0x80, 0x80));  // $008080FF
    QCOMPARE(page_->list()->item(0)->data(kColourRole).value<QColor>(), QColor(Qt::white));
    // The pop-up menu; nothing selected yet, so only "新建" is on.
    QStringList texts;
    for (QAction* a : page_->menu()->actions()) texts << a->text();
    QCOMPARE(texts, (QStringList{S(u"新建"), S(u"修改"), S(u"删除...")}));
    QVERIFY(action(*page_, "newStyle")->isEnabled());
    QVERIFY(!action(*page_, "modifyStyle")->isEnabled());
    QVERIFY(!action(*page_, "deleteStyle")->isEnabled());
    // Selecting any row enables modify and delete; whether the style is built in is checked only
    // when delete runs.
    page_->list()->setCurrentRow(2);
    QVERIFY(action(*page_, "modifyStyle")->isEnabled());
    QVERIFY(action(*page_, "deleteStyle")->isEnabled());
  }

  void aStyleWhosePictureIsNoIcoShowsAnEmptyMark() {
    const int id = addUserStyle(S(u"图片"));
    // The picture name is set directly in the table, since addUserStyle saves no picture.
    QVERIFY(db_->exec(QStringLiteral("UPDATE daystyle SET myimg = ? WHERE id = ?"), {S(u"图片.png"), id}));
    writePng(QStringLiteral("x.png"), Qt::red);
    // StyleFolder's result is joined to the file name with no separator added.
    QVERIFY(QFile::copy(dir_->filePath(QStringLiteral("x.png")), StyleFolder(*paths_) + S(u"图片.png")));
    page_ = std::make_unique<DayStylePage>(*db_, *paths_);
    // The user style is the last row; a picture that is not an ".ico" gives a null icon.
    QVERIFY(page_->list()->item(page_->list()->count() - 1)->icon().isNull());
  }

  void aBuiltInStyleCannotBeDeleted() {
    page_ = std::make_unique<DayStylePage>(*db_, *paths_);
    QSignalSpy changed(page_.get(), &DayStylePage::stylesChanged);
    // Style 2 is a seeded, system-defined style.
    page_->selectStyle(2);
    action(*page_, "deleteStyle")->trigger();
    QCOMPARE(MessageGateway::history().size(), 1);
    const MessageRequest& shown = MessageGateway::history().first();
    QCOMPARE(shown.text, S(u"系统默认不能删除！"));
    QCOMPARE(shown.caption, QStringLiteral("Velora"));
    QCOMPARE(shown.icon, MsgIcon::Warning);
    QCOMPARE(styleCount(), 9);
    QCOMPARE(page_->list()->count(), 9);
    QCOMPARE(changed.count(), 0);
  }

  void deletingAUserStyleAsksAndYesDeletes() {
    const int id = addUserStyle(S(u"读书"));
    // A task refers to the style by id, to show that deleting the style leaves the task untouched.
    QVERIFY(db_->exec(QStringLiteral("INSERT INTO mytask (rctitle, styletype) VALUES (?, ?)"), {S(u"任务"), id}));
    page_ = std::make_unique<DayStylePage>(*db_, *paths_);
    QSignalSpy changed(page_.get(), &DayStylePage::stylesChanged);
    page_->selectStyle(id);

    // With No, the question is asked and nothing is deleted: the count stays 10 (9 seeded plus
    // one) and no signal is emitted.
    answer_ = QMessageBox::No;
    page_->deleteStyle();
    QCOMPARE(MessageGateway::history().size(), 1);
    const MessageRequest& asked = MessageGateway::history().first();
    QCOMPARE(asked.text, S(u"确认删除此日历类型吗？"));
    QCOMPARE(asked.caption, QStringLiteral("Velora"));
    QCOMPARE(asked.icon, MsgIcon::Question);
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(styleCount(), 10);
    QCOMPARE(changed.count(), 0);

    answer_ = QMessageBox::Yes;
    // The menu action reaches the same deletion; after Yes the count drops to 9 and stylesChanged
    // fires once.
    action(*page_, "deleteStyle")->trigger();
    QCOMPARE(styleCount(), 9);
    QCOMPARE(page_->list()->count(), 9);
    QVERIFY(!listNames().contains(S(u"读书")));
    QCOMPARE(changed.count(), 1);
    // The task keeps the id of the style it had.
    auto kept = db_->scalar(QStringLiteral("SELECT styletype FROM mytask WHERE rctitle = ?"), {S(u"任务")});
    QCOMPARE(kept->toInt(), id);
  }

  void newStyleIsSavedWithItsColourAndPicture() {
    page_ = std::make_unique<DayStylePage>(*db_, *paths_);
    QSignalSpy changed(page_.get(), &DayStylePage::stylesChanged);
    const QString picture = writePng(QStringLiteral("book.png"), Qt::blue);
    QString title, startName, hint;
    bool startedWithoutPicture = false;
    whenDialogOpens([&](DayStyleDialog& d) {
      title = d.windowTitle();
      startName = child<QLineEdit>(d, "name")->text();
      hint = child<QToolButton>(d, "picture")->toolTip();
      startedWithoutPicture = child<QToolButton>(d, "picture")->icon().isNull();
      QString offeredFolder;
      d.setColourChooser([](QWidget*, const QColor&) { return std::optional<QColor>(QColor(0x12, 0x34, 0x56)); });
      d.setPictureChooser([&](QWidget*, const QString& folder) {
        offeredFolder = folder;
        return picture;
      });
      child<QToolButton>(d, "colour")->click();
      child<QToolButton>(d, "picture")->click();
      // A QVERIFY inside the lambda would return only from the lambda, so a wrong folder is
      // reported as a warning.
      if (offeredFolder != StyleFolder(*paths_)) qWarning() << "picture dialog opened in" << offeredFolder;
      child<QLineEdit>(d, "name")->setText(S(u"读书会"));
      child<QPushButton>(d, "ok")->click();
    });
    // Blocks until the body clicks "ok"; every captured value is filled by then.
    action(*page_, "newStyle")->trigger();

    QCOMPARE(title, S(u"定义日历样式"));
    QCOMPARE(startName, S(u"新日历"));
    QCOMPARE(hint, S(u"最佳图片大小"));
    QVERIFY(startedWithoutPicture);
    QVERIFY(MessageGateway::history().isEmpty());
    QCOMPARE(changed.count(), 1);

    const DayStyle saved = styleWithId(13);  // the largest id (12) + 1
    QCOMPARE(saved.name, S(u"读书会"));
    // Colour 0x12, 0x34, 0x56 is stored blue first: $00 56 34 12.
    QCOMPARE(saved.colourText, QStringLiteral("$00563412"));
    QCOMPARE(saved.iconName, S(u"读书会.png"));
    QVERIFY(!saved.systemDefined);
    QVERIFY(QFile::exists(StyleFolder(*paths_) + S(u"读书会.png")));
    // The icon bytes have the same size as the chosen file, so the picture is stored whole.
    QCOMPARE(saved.icon.size(), QFileInfo(picture).size());

    QCOMPARE(page_->list()->count(), 10);
    QCOMPARE(page_->currentStyle()->id, 13);
    QCOMPARE(page_->list()->currentItem()->data(kColourRole).value<QColor>(), QColor(0x12, 0x34, 0x56));
    QVERIFY(page_->list()->currentItem()->icon().isNull());  // not an ".ico": an empty mark
  }

  void newStyleRefusesAnEmptyOrTakenNameAndStaysOpen() {
    page_ = std::make_unique<DayStylePage>(*db_, *paths_);
    QSignalSpy changed(page_.get(), &DayStylePage::stylesChanged);
    bool openAfterEmpty = false, openAfterTaken = false;
    whenDialogOpens([&](DayStyleDialog& d) {
      auto* name = child<QLineEdit>(d, "name");
      // A name of only spaces counts as empty.
      name->setText(QStringLiteral("   "));
      child<QPushButton>(d, "ok")->click();
      // result() stays 0 because the dialog was not accepted.
      openAfterEmpty = d.isVisible() && d.result() == 0;
      name->setText(S(u"重要"));
      child<QPushButton>(d, "ok")->click();
      openAfterTaken = d.isVisible();
      // Cancel ends the modal loop, so newStyle returns and the checks below run.
      child<QPushButton>(d, "cancel")->click();
    });
    page_->newStyle();
    QVERIFY(openAfterEmpty);
    QVERIFY(openAfterTaken);
    QCOMPARE(MessageGateway::history().size(), 2);
    QCOMPARE(MessageGateway::history().at(0).text, S(u"请输入日历名称！"));
    QCOMPARE(MessageGateway::history().at(0).icon, MsgIcon::Warning);
    QCOMPARE(MessageGateway::history().at(0).caption, QStringLiteral("Velora"));
    // The name check on a new style gives its own message; the modify case checks a different
    // text.
    QCOMPARE(MessageGateway::history().at(1).text, S(u"新建日历名称 \"重要\" 已经存在,请重新输入！"));
    QCOMPARE(MessageGateway::history().at(1).icon, MsgIcon::Warning);
    QCOMPARE(styleCount(), 9);
    QCOMPARE(changed.count(), 0);
  }

  void modifyingRefusesAnotherStylesNameButKeepsItsOwn() {
    page_ = std::make_unique<DayStylePage>(*db_, *paths_);
    QSignalSpy changed(page_.get(), &DayStylePage::stylesChanged);
    page_->selectStyle(3);
    QString startName;
    bool openAfterTaken = false;
    whenDialogOpens([&](DayStyleDialog& d) {
      auto* name = child<QLineEdit>(d, "name");
      startName = name->text();
      name->setText(S(u"重要"));
      child<QPushButton>(d, "ok")->click();
      openAfterTaken = d.isVisible();
      // Its own name is not counted as taken, so going back to it lets "ok" succeed.
      name->setText(startName);
      d.setColourChooser([](QWidget*, const QColor&) { return std::optional<QColor>(QColor(0, 0, 0xFF)); });
      child<QToolButton>(d, "colour")->click();
      child<QPushButton>(d, "ok")->click();
    });
    // A double-click opens the same dialog as "修改".
    page_->show();
    // The clicks below reach the list only once the page is shown on screen.
    QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
    QListWidget* list = page_->list();
    const QRect row = list->visualItemRect(list->currentItem());
    // The view acts on a double-click only on the row the preceding press hit.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());

    QCOMPARE(startName, S(u"约会"));
    QVERIFY(openAfterTaken);
    QCOMPARE(MessageGateway::history().size(), 1);
    QCOMPARE(MessageGateway::history().first().text, S(u"新建日历名称\"重要已经存在,请重新输入！"));
    const DayStyle edited = styleWithId(3);
    QCOMPARE(edited.name, S(u"约会"));
    // Pure blue is stored as the named text "clBlue", not in the $00BBGGRR form.
    QCOMPARE(edited.colourText, QStringLiteral("clBlue"));
    QCOMPARE(edited.iconName, S(u"约会.ico"));  // no new picture: it keeps its own
    QVERIFY(edited.systemDefined);
    QCOMPARE(styleCount(), 9);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(page_->currentStyle()->id, 3);
  }

  void cancellingTheDialogChangesNothing() {
    page_ = std::make_unique<DayStylePage>(*db_, *paths_);
    QSignalSpy changed(page_.get(), &DayStylePage::stylesChanged);
    page_->selectStyle(4);
    whenDialogOpens([](DayStyleDialog& d) {
      child<QLineEdit>(d, "name")->setText(S(u"改了"));
      child<QPushButton>(d, "cancel")->click();
    });
    // The edited name never reaches the database because cancel closes without saving.
    action(*page_, "modifyStyle")->trigger();
    QCOMPARE(styleWithId(4).name, S(u"电话"));
    QCOMPARE(changed.count(), 0);
  }

  void joinsTheOptionsWindowAsItsFifthTab() {
    Settings settings(*paths_);
    SessionSettings session = SessionSettings::read(settings);
    auto platform = CreateFakePlatform();
    PlatformHotKeyRegistrar registrar(*platform->hotKeys);
    // A fake platform supplies autostart and hot keys, so the options dialog is built without
    // touching the real system.
    OptionsDialog options(settings, session, platform->fakeAutostart(), registrar);
    DayStylePage* page = AddDayStylePage(options, *db_, *paths_);
    QVERIFY(page);
    // The page is appended after the four existing tabs, at index 4.
    QCOMPARE(options.pages()->count(), 5);
    QCOMPARE(options.pages()->tabText(4), S(u"日历类型"));
    QCOMPARE(options.pages()->widget(4), page);
    QCOMPARE(page->list()->count(), 9);
  }
};

// Builds the test runner's main for this class.
VELORA_QTEST_MAIN(DayStylePageTest)
#include "daystylepage_test.moc"
