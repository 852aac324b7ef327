// The contact editor 人脉属性: a control for every column and what a save stores from each tab, the
// checks before saving, saving twice, custom captions, the reminder rule with its appointments,
// "保存并新增", the activity commands, the picker "选择" (also for task assignees) and the photo
// thumbnails.

#include "documents/wordconvert.h"
#include "accounts/users.h"
#include "common/apppaths.h"
#include "contacts/contactservice.h"
#include "crypto/keys.h"
#include "platform/fake/fakeplatform.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "tasks/repetition.h"
#include "ui/contacts/contactdialogs.h"
#include "ui/contacts/contacteditor.h"
#include "ui/contacts/contactphotos.h"
#include "ui/contacts/contactpicker.h"
#include "ui/schedule/contactreminderdialog.h"
#include "ui/tasks/repetitionpanel.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include "test_text.h"

using namespace velora;
using namespace velora::contacts;
using namespace velora::ui;

namespace {


// True only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& content) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Encodes a solid-colour image as PNG in memory. Tests use it where the picture's pixel size is
// checked later.
QByteArray png(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Every 10 ms this looks for an active modal widget of type T, for up to 200 further tries (about
// two seconds). When one appears, body runs on it once. If none appears in time, the body is
// dropped without running. The test must call this before the code that opens the dialog.
template <class T>
void whenModalOpens(std::function<void(T&)> body, int triesLeft = 200) {
  QTimer::singleShot(10, [body = std::move(body), triesLeft]() mutable {
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!d) {
      // Each retry schedules itself again with one try fewer. At zero tries the body is discarded.
      if (triesLeft > 0) whenModalOpens<T>(std::move(body), triesLeft - 1);
      return;
    }
    body(*d);
  });
}

}  // namespace

class ContactEditorTest : public QObject {
  Q_OBJECT

 private:
  // The test fixture is rebuilt by init for each test. Members are destroyed in reverse order of
  // declaration, so the editor goes before the service, settings and database it was built on.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<ContactService> service_;
  std::unique_ptr<FakePlatform> platform_;
  // The editor's reminderWindow hook creates this window on demand. It is shared by every editor
  // made in one test.
  std::unique_ptr<ContactReminderDialog> reminder_;
  std::unique_ptr<ContactEditor> editor_;
  // This fixed clock is handed to the service and the reminder window, so stored and displayed
  // times are predictable.
  QDateTime now_ = DT("2024-03-01 08:00");
  // Replies for MessageGateway, keyed by the message text. A text not listed here is answered Yes.
  QMap<QString, QMessageBox::StandardButton> answers_;
  // What the injected dialogs hand back.
  QStringList openFiles_;
  // Every call of the saveFile hook returns this path.
  QString saveTarget_;
  QList<RelatedContact> related_;
  // The editActivity hook returns this value as it stands; empty means the dialog was cancelled.
  std::optional<std::pair<QString, QDateTime>> activity_;
  // Counts the calls of the scheduleChanged hook.
  int scheduleReloads_ = 0;

  // Finds a child control by object name in the editor, or in the given widget. The test run stops
  // with qFatal when the control is missing, so a renamed control fails loudly.
  template <class T>
  T* w(const char* name, QWidget* in = nullptr) {
    auto* widget = (in ? in : editor_.get())->findChild<T*>(QLatin1String(name));
    if (!widget) qFatal("no control %s", name);
    return widget;
  }
  // Runs a scalar query and returns the value as a number. The tests use it for counts and single
  // keys, and it stops the run if the query fails.
  qint64 count(const QString& sql, const db::Params& params = {}) {
    auto v = db_->scalar(sql, params);
    if (!v) qFatal("query failed");
    return v->toLongLong();
  }
  db::Row row(qint64 key) {
    auto rows = db_->query(QStringLiteral("select * from userinfo where keyid=?"), {key});
    if (!rows || rows->isEmpty()) qFatal("no contact row");
    return rows->first();
  }
  // Texts of every message shown since init cleared the history, in order.
  QStringList messages() const {
    QStringList out;
    for (const MessageRequest& r : MessageGateway::history()) out << r.text;
    return out;
  }
  // Builds an editor whose dialogs are replaced by hooks that read and write this fixture's
  // fields. Calling it again gives a second editor that shares the same service, settings and
  // reminder window.
  std::unique_ptr<ContactEditor> makeEditor() {
    auto e = std::make_unique<ContactEditor>(*service_, *settings_, *paths_, platform_->fakeShell());
    ContactEditorHooks h;
    h.openFile = [this](QWidget*, const QString&, const QString&) {
      return openFiles_.isEmpty() ? QString() : openFiles_.takeFirst();
    };
    h.saveFile = [this](QWidget*, const QString&, const QString&) { return saveTarget_; };
    // A path ending in .lnk is answered false; any other path is answered true.
    h.chooseAttachmentKind = [](QWidget*, const QString& path) { return std::optional<bool>(!path.endsWith(u".lnk")); };
    h.pickRelated = [this](QWidget*, const QList<RelatedContact>&) { return std::optional(related_); };
    h.editActivity = [this](QWidget*, const QString&, const QDateTime&) { return activity_; };
    // A new task (id 0) comes back as id 77, and an existing one keeps its id. Either way the
    // title is 回访.
    h.editTask = [](QWidget*, qint64 id) { return std::optional(ContactTaskResult{id == 0 ? 77 : id, QStringLiteral("回访")}); };
    // The window is created only when create is true. Asked with false before any window exists,
    // this returns null.
    h.reminderWindow = [this](bool create) -> ContactReminderDialog* {
      if (!reminder_ && create) reminder_ = std::make_unique<ContactReminderDialog>(nullptr, [this] { return now_; });
      return reminder_.get();
    };
    h.scheduleChanged = [this] { ++scheduleReloads_; };
    e->setHooks(h);
    return e;
  }
  // Writes the text into whichever line edit, editable combo box or plain text edit carries the
  // column's name. Any other control stops the run.
  void setText(const QString& column, const QString& text) {
    QWidget* c = editor_->findChild<QWidget*>(column);
    if (auto* e = qobject_cast<QLineEdit*>(c)) e->setText(text);
    else if (auto* b = qobject_cast<QComboBox*>(c)) b->setEditText(text);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(c)) m->setPlainText(text);
    else qFatal("no text control %s", qPrintable(column));
  }
  QString text(ContactEditor& e, const QString& column) {
    QWidget* c = e.findChild<QWidget*>(column);
    if (auto* l = qobject_cast<QLineEdit*>(c)) return l->text();
    if (auto* b = qobject_cast<QComboBox*>(c)) return b->currentText();
    if (auto* m = qobject_cast<QPlainTextEdit*>(c)) return m->toPlainText();
    qFatal("no text control %s", qPrintable(column));
  }
  // Starts a blank contact, sets its name and saves it, returning the key that the save assigned.
  qint64 newContact(const QString& name) {
    editor_->startNew();
    setText(QStringLiteral("uname"), name);
    if (!editor_->save()) qFatal("contact not saved");
    return editor_->contactKey();
  }
  // A daily rule of `times` occurrences from `start` at 09:00, set in the reminder window by hand.
  void answerReminder(bool on, const QDate& start, int times) {
    // Call this before editReminder, so the handler is waiting when the window opens. It sets the
    // reminder on or off, replaces the rule, and presses OK.
    whenModalOpens<ContactReminderDialog>([=](ContactReminderDialog& d) {
      d.remindBox()->setChecked(on);
      d.timeEdit()->setTime(QTime(9, 0));
      tasks::RepeatRule r = d.repetition()->rule();
      r.kind = tasks::kRepeatDaily;
      r.interval = 1;
      r.start = start;
      // A start day with times 3 gives three occurrences on consecutive days, each at 09:00.
      r.count = times;
      r.byEndDate = false;
      d.repetition()->setRule(r);
      d.okButton()->click();
    });
  }

 private slots:
  // Each test starts from scratch. It gets a new database file with the schema and template
  // seeded, fresh settings, and a service on the fixed clock. The fake platform, hook replies and
  // message history are reset, and message answers come from answers_.
  void init() {
    ResetKeysToDefaults();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    paths_ = std::make_unique<AppPaths>(dir_->path());
    auto opened = db::Database::open(paths_->file(QStringLiteral("u.lcg")), QByteArrayLiteral("contact-key"),
                                     db::Database::Mode::CreateIfMissing);
    QVERIFY(opened.isOk());
    db_ = std::move(*opened);
    QVERIFY(db::CreateSchema(*db_).isOk());
    QVERIFY(SeedTemplate(*db_, QDate(2024, 3, 1)).isOk());
    settings_ = std::make_unique<Settings>(*paths_);
    service_ = std::make_unique<ContactService>(*db_, [this] { return now_; });
    platform_ = CreateFakePlatform();
    answers_.clear();
    openFiles_.clear();
    saveTarget_.clear();
    related_.clear();
    activity_.reset();
    scheduleReloads_ = 0;
    MessageGateway::clearHistory();
    // A message not listed in answers_ is answered Yes.
    MessageGateway::setAnswerer([this](const MessageRequest& r) { return answers_.value(r.text, QMessageBox::Yes); });
    editor_ = makeEditor();
  }

  // The editor and reminder window are destroyed before the answerer is removed and before the
  // service and database they use.
  void cleanup() {
    editor_.reset();
    reminder_.reset();
    MessageGateway::setAnswerer(nullptr);
    service_.reset();
    settings_.reset();
    db_.reset();
  }

  // --- The window ---

  void everyColumnHasItsControlAndTheFixedLists() {
    // Checks the six tabs and the four toolbar commands in order; separators are skipped.
    QCOMPARE(editor_->windowTitle(), QStringLiteral("人脉属性"));
    QStringList tabs;
    for (int i = 0; i < editor_->tabs()->count(); ++i) tabs << editor_->tabs()->tabText(i);
    QCOMPARE(tabs, (QStringList{QStringLiteral("基本信息"), QStringLiteral("个人信息"), QStringLiteral("工作信息"),
                                QStringLiteral("客户关系"), QStringLiteral("家庭教育"), QStringLiteral("照片")}));
    QStringList actions;
    for (QAction* a : editor_->toolBar()->actions())
      if (!a->isSeparator()) actions << a->text();
    QCOMPARE(actions, (QStringList{QStringLiteral("保存"), QStringLiteral("保存并关闭"), QStringLiteral("保存并新增"),
                                   QStringLiteral("关闭")}));
    // Load and save find a control by its column's name; every text column is on one of the tabs.
    for (const QString& column : ContactTextColumns()) {
      QWidget* c = editor_->findChild<QWidget*>(column);
      QVERIFY2(c, qPrintable(column));
      bool onDataTab = false;
      // A control only counts if it sits under one of the tabs from kTabBasic through kTabFamily.
      for (int i = kTabBasic; i <= kTabFamily; ++i) onDataTab = onDataTab || editor_->tabs()->widget(i)->isAncestorOf(c);
      QVERIFY2(onDataTab, qPrintable(column));
    }
    auto items = [this](const char* name) {
      QStringList out;
      auto* box = w<QComboBox>(name);
      for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
      return out;
    };
    // These fixed lists start with an empty item that stands for no value. For example, usx holds
    // the empty item plus 12 entries, 13 in all.
    QCOMPARE(items("uxb"), (QStringList{QString(), QStringLiteral("女"), QStringLiteral("男")}));
    QCOMPARE(items("usx").size(), 13);
    QCOMPARE(items("usx").at(1), QStringLiteral("鼠"));
    QCOMPARE(items("usx").at(12), QStringLiteral("猪"));
    QCOMPARE(items("uxx"), (QStringList{QString(), QStringLiteral("A型"), QStringLiteral("B型"), QStringLiteral("O型"),
                                        QStringLiteral("AB型"), QStringLiteral("其他")}));
    // The uxz list has twelve distinct entries and no empty first item.
    const QStringList signs = items("uxz");
    QCOMPARE(signs.size(), 12);
    QCOMPARE(QSet<QString>(signs.begin(), signs.end()).size(), 12);
    const QStringList nations = items("text3");
    QCOMPARE(nations.size(), 57);
    QCOMPARE(QSet<QString>(nations.begin(), nations.end()).size(), 57);
    QVERIFY(items("text3").contains(QStringLiteral("汉族")) && items("text3").contains(QStringLiteral("基诺族")));
    QCOMPARE(w<QComboBox>("ulevel")->count(), 5);
    // A new contact shows the default birthday with its tick box off.
    QCOMPARE(w<QDateEdit>("uhsr")->date(), QDate(2000, 1, 1));
    QVERIFY(!w<QCheckBox>("uhsrOn")->isChecked());
    // Custom captions come from config.ini's defaults.
    QCOMPARE(editor_->customCaption(1), QStringLiteral("自定义1"));
    QCOMPARE(editor_->customCaption(17), QStringLiteral("自定义17"));
  }

  // Remembered lists are filled from stored values of plain rows (all rows for the customer lists).
  void comboListsComeFromStoredValues() {
    // 甲 has kzfield2 '2' and 乙 has it empty. Only 甲's unit reaches the uwkaddress list. The
    // customer list text32 still picks up 乙's value.
    QVERIFY(db_->exec(QStringLiteral("insert into userinfo (nodetype,uname,uwkaddress,text32,kzfield2) values "
                                     "(2,'甲','星光公司','大客户','2'),(2,'乙','旧公司','老客户','')")).isOk());
    // A new editor is built so its lists are read after the insert.
    editor_ = makeEditor();
    auto* unit = w<QComboBox>("uwkaddress");
    QVERIFY(unit->findText(QStringLiteral("星光公司")) >= 0);
    QVERIFY(unit->findText(QStringLiteral("旧公司")) < 0);
    QVERIFY(w<QComboBox>("text32")->findText(QStringLiteral("老客户")) >= 0);
  }

  // --- Saving ---

  void roundTripOfEveryTab() {
    related_ = {{5, QStringLiteral("李四")}, {9, QStringLiteral("王五")}};
    editor_->startNew();
    for (const QString& column : ContactTextColumns()) {
      // uxy is left out here; the reminder rule fills it, as the reminder test shows.
      if (column == u"uxy") continue;
      // Each column gets 值 plus its own name, so a value that comes back in the wrong place shows
      // which column it was.
      setText(column, QStringLiteral("值") + column);
    }
    setText(QStringLiteral("uname"), QStringLiteral("张三"));
    w<QComboBox>("ulevel")->setCurrentIndex(3);
    w<QLineEdit>("labelText")->setText(QStringLiteral("朋友 同事"));
    w<QCheckBox>("uhsrOn")->setChecked(true);
    w<QDateEdit>("uhsr")->setDate(QDate(1980, 5, 17));
    w<QRadioButton>("lunar")->setChecked(true);
    w<QCheckBox>("uisalart")->setChecked(true);
    w<QCheckBox>("ujhjnrOn")->setChecked(true);
    w<QDateEdit>("ujhjnr")->setDate(QDate(2005, 10, 1));
    editor_->pickRelated();
    QCOMPARE(editor_->relatedList()->count(), 2);
    QSignalSpy saved(editor_.get(), &ContactEditor::contactSaved);
    QVERIFY(editor_->save());
    const qint64 key = editor_->contactKey();
    QVERIFY(key > 0);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.first().first().toLongLong(), key);
    // The save notified the schedule once, through the hook.
    QCOMPARE(scheduleReloads_, 1);

    const db::Row r = row(key);
    QCOMPARE(r.text(QStringLiteral("kzfield2")), QStringLiteral("2"));
    // kzfield2 is stored as 2. kzfield1 holds the initials of the name, so 张三 gives ZS.
    QCOMPARE(r.text(QStringLiteral("kzfield1")), QStringLiteral("ZS"));
    QCOMPARE(r.text(QStringLiteral("uhsr")), QStringLiteral("1980-05-17"));
    // The lunar button stores 阴历 in udtfmt. Dates are stored in yyyy-MM-dd form.
    QCOMPARE(r.text(QStringLiteral("udtfmt")), QStringLiteral("阴历"));
    QCOMPARE(r.text(QStringLiteral("ujhjnr")), QStringLiteral("2005-10-01"));
    QCOMPARE(r.integer(QStringLiteral("ulevel")), 3);
    // Related contacts are stored as key=name pairs, each ended by QChar(24). Each one also gets
    // its own userlinkplace row.
    QCOMPARE(r.text(QStringLiteral("linkuser")), QStringLiteral("5=李四") + QChar(24) + QStringLiteral("9=王五") + QChar(24));
    QCOMPARE(r.text(QStringLiteral("text57")), QStringLiteral("值text57"));
    QCOMPARE(r.text(QStringLiteral("field17")), QStringLiteral("值field17"));
    QCOMPARE(count(QStringLiteral("select count(*) from userlinkplace where keyid=?"), {key}), 2);

    // A second window shows everything back.
    auto second = makeEditor();
    QVERIFY(second->startEdit(key));
    for (const QString& column : ContactTextColumns()) {
      if (column == u"uxy" || column == u"uname") continue;
      QCOMPARE(text(*second, column), QStringLiteral("值") + column);
    }
    QCOMPARE(text(*second, QStringLiteral("uname")), QStringLiteral("张三"));
    QCOMPARE(second->findChild<QComboBox*>(QStringLiteral("ulevel"))->currentIndex(), 3);
    // Labels come back reordered, each followed by a space: 朋友 同事 is shown as 同事 朋友 with a
    // trailing space.
    QCOMPARE(second->findChild<QLineEdit*>(QStringLiteral("labelText"))->text(), QStringLiteral("同事 朋友 "));
    QVERIFY(second->findChild<QCheckBox*>(QStringLiteral("uhsrOn"))->isChecked());
    QCOMPARE(second->findChild<QDateEdit*>(QStringLiteral("uhsr"))->date(), QDate(1980, 5, 17));
    QVERIFY(second->findChild<QRadioButton*>(QStringLiteral("lunar"))->isChecked());
    QVERIFY(second->findChild<QCheckBox*>(QStringLiteral("uisalart"))->isChecked());
    QCOMPARE(second->findChild<QDateEdit*>(QStringLiteral("ujhjnr"))->date(), QDate(2005, 10, 1));
    QVERIFY(!second->findChild<QCheckBox*>(QStringLiteral("jnrtx"))->isChecked());
    QCOMPARE(second->relatedList()->count(), 2);
    QCOMPARE(second->relatedList()->item(1)->text(), QStringLiteral("王五"));
    // Both times shown come from the fixed clock.
    QCOMPARE(second->statusText(), QStringLiteral("  添加时间：2024-03-01 08:00:00 最后修改时间：2024-03-01 08:00:00"));
    // After the save and this second load, readcount stands at 2.
    QCOMPARE(row(key).integer(QStringLiteral("readcount")), 2);
  }

  // An unticked birthday stores nothing but keeps "显示"; ticking "显示" ticks the date box.
  void birthdayBoxAndItsShowBox() {
    editor_->startNew();
    setText(QStringLiteral("uname"), QStringLiteral("赵六"));
    w<QCheckBox>("uisalart")->setChecked(true);
    // Ticking 显示 ticked the birthday box as well.
    QVERIFY(w<QCheckBox>("uhsrOn")->isChecked());
    // Unticking the date afterwards stores an empty uhsr. uisalart stays 1, and udtfmt keeps the
    // default 阳历.
    w<QCheckBox>("uhsrOn")->setChecked(false);
    QVERIFY(editor_->save());
    const db::Row r = row(editor_->contactKey());
    QCOMPARE(r.text(QStringLiteral("uhsr")), QString());
    QCOMPARE(r.integer(QStringLiteral("uisalart")), 1);
    QCOMPARE(r.text(QStringLiteral("udtfmt")), QStringLiteral("阳历"));
  }

  // A lunar birthday on a day the solar calendar lacks is kept as stored when the box is not touched.
  void aStoredLunarDayThirtyIsKept() {
    const qint64 key = newContact(QStringLiteral("钱七"));
    // The stored day is written behind the editor's back, as a date that QDate cannot hold.
    QVERIFY(db_->exec(QStringLiteral("update userinfo set uhsr='1990-02-30',udtfmt='阴历' where keyid=?"), {key}).isOk());
    QVERIFY(editor_->startEdit(key));
    QVERIFY(w<QCheckBox>("uhsrOn")->isChecked());
    // Another field is changed, so the save really rewrites the row.
    setText(QStringLiteral("umtel"), QStringLiteral("13800000000"));
    QVERIFY(editor_->save());
    QCOMPARE(row(key).text(QStringLiteral("uhsr")), QStringLiteral("1990-02-30"));
  }

  // Each row gives a value that save must refuse, the message it must show, and the tab it must
  // switch to. An empty message means any message containing 太长. For example, 51 characters in
  // umtel exceed the 50 allowed.
  void checksBeforeSaving_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("tab");
    QTest::newRow("blank name") << "uname" << "   " << QStringLiteral("请输入姓名！") << int(kTabBasic);
    QTest::newRow("long mobile") << "umtel" << QString(51, u'1') << QStringLiteral("“移动电话”太长，不能超过50个字符！")
                                 << int(kTabBasic);
    // 256 characters in field17 are too long, and the family tab, which holds that field, is
    // brought forward.
    QTest::newRow("long custom 17") << "field17" << QString(256, u'字') << QString() << int(kTabFamily);
  }
  void checksBeforeSaving() {
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QFETCH(int, tab);
    editor_->startNew();
    setText(QStringLiteral("uname"), QStringLiteral("孙八"));
    setText(column, value);
    // The row count is taken before the save, so the comparison proves that nothing was inserted.
    const qint64 before = count(QStringLiteral("select count(*) from userinfo"));
    QVERIFY(!editor_->save());
    QCOMPARE(count(QStringLiteral("select count(*) from userinfo")), before);
    QCOMPARE(messages().size(), 1);
    if (!message.isEmpty()) QCOMPARE(messages().first(), message);
    else QVERIFY(messages().first().contains(QStringLiteral("太长")));
    QCOMPARE(editor_->tabs()->currentIndex(), tab);
    // Never cut short: the value stays as typed for the user to shorten.
    QCOMPARE(text(*editor_, column), value);
  }

  void aFailedSaveSaysSo() {
    editor_->startNew();
    setText(QStringLiteral("uname"), QStringLiteral("周九"));
    // This trigger aborts every insert into userinfo. The save then fails inside the database,
    // shows 保存失败！, and leaves the key at 0.
    QVERIFY(db_->exec(QStringLiteral("create trigger refuse before insert on userinfo begin select raise(abort,'no'); end")).isOk());
    QVERIFY(!editor_->save());
    QCOMPARE(messages(), QStringList{QStringLiteral("保存失败！")});
    QCOMPARE(editor_->contactKey(), 0);
  }

  // A new activity, attachment, task and picture are added before the first save. Saving a second
  // time must not insert them again: the contact ends with three useraction rows and one userpic
  // row.
  void savingTwiceStoresNewEntriesOnce() {
    const QString picture = dir_->filePath(QStringLiteral("p.png"));
    const QString attachment = dir_->filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFile(picture, png(40, 20, Qt::red)));
    QVERIFY(writeFile(attachment, "hello"));
    editor_->startNew();
    setText(QStringLiteral("uname"), QStringLiteral("吴十"));
    // The title has blanks around it and is stored trimmed, as the query below finds 喝茶.
    activity_ = std::make_pair(QStringLiteral("  喝茶  "), DT("2024-02-20 15:30"));
    editor_->newActivity();
    // Taken in order: the attachment dialog gets a.txt and the picture dialog gets p.png.
    openFiles_ = {attachment, picture};
    editor_->newAttachment();
    editor_->newTask();
    editor_->addPicture();
    QCOMPARE(editor_->activityList()->topLevelItemCount(), 3);
    QVERIFY(editor_->save());
    QVERIFY(editor_->save());
    const qint64 key = editor_->contactKey();
    QCOMPARE(count(QStringLiteral("select count(*) from useraction where useruid=?"), {key}), 3);
    QCOMPARE(count(QStringLiteral("select count(*) from userpic where useruid=?"), {key}), 1);
    // activenewtime takes the fixed clock's time.
    QCOMPARE(row(key).text(QStringLiteral("activenewtime")), QStringLiteral("2024-03-01 08:00:00"));
    QCOMPARE(count(QStringLiteral("select count(*) from useraction where useruid=? and typestr='活动' and "
                                  "titlemsg='喝茶' and createdate='2024-02-20 15:30:00'"),
                   {key}),
             1);
    // The task row links to 77, the id the editTask hook returns for a new task.
    QCOMPARE(count(QStringLiteral("select count(*) from useraction where useruid=? and typestr='任务' and linkid=77"), {key}), 1);
  }

  // --- Activities ---

  void loadedActivitiesShowTheirTypes() {
    const qint64 key = newContact(QStringLiteral("郑一"));
    // Four rows are written directly. The 人脉 row is not listed, which leaves three entries.
    QVERIFY(db_->exec(QStringLiteral("insert into useraction (useruid,titlemsg,typestr,typeint,createdate) values "
                                     "(?,'见面','活动',null,'2024-01-02 10:00:00'),(?,'/x/y/合同.doc','附件',10,'2024-01-03 10:00:00'),"
                                     "(?,'/x/y/报价.xls','附件',11,'2024-01-04 10:00:00'),(?,'contact','人脉',null,'')"),
                      {key, key, key, key}).isOk());
    QVERIFY(editor_->startEdit(key));
    QTreeWidget* list = editor_->activityList();
    QCOMPARE(list->topLevelItemCount(), 3);
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("活动"));
    // Attachments show only their file name. typeint 10 is shown as 附件链接 and 11 as 附件.
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("合同.doc"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("附件链接"));
    QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("附件"));
    QCOMPARE(list->topLevelItem(2)->text(2), QStringLiteral("2024-01-04 10:00:00"));
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("内容"));
    // A missing linked file cannot be opened.
    editor_->activateEntry(1);
    QCOMPARE(messages(), QStringList{QStringLiteral("打开失败!文件不存在。")});
    // "删除" takes the row out of the database at once.
    editor_->deleteEntry(0);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(count(QStringLiteral("select count(*) from useraction where useruid=? and typestr='活动'"), {key}), 0);
  }

  // Opening a saved activity again edits it in place. Only one row remains, holding the new title
  // and time.
  void editedActivityIsUpdatedNotInsertedAgain() {
    const qint64 key = newContact(QStringLiteral("王二"));
    activity_ = std::make_pair(QStringLiteral("电话"), DT("2024-02-01 09:00"));
    editor_->newActivity();
    QVERIFY(editor_->save());
    activity_ = std::make_pair(QStringLiteral("电话，约下周"), DT("2024-02-02 09:00"));
    // Activating the activity calls the editActivity hook, which now returns the changed pair.
    editor_->activateEntry(0);
    QCOMPARE(editor_->activityList()->topLevelItem(0)->text(0), QStringLiteral("电话，约下周"));
    QVERIFY(editor_->save());
    QCOMPARE(count(QStringLiteral("select count(*) from useraction where useruid=?"), {key}), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from useraction where useruid=? and titlemsg='电话，约下周' and "
                                  "createdate='2024-02-02 09:00:00'"),
                   {key}),
             1);
  }

  void storedAttachmentOpensFromTempAndSavesAs() {
    const QString source = dir_->filePath(QStringLiteral("说明.txt"));
    QVERIFY(writeFile(source, "content"));
    editor_->startNew();
    setText(QStringLiteral("uname"), QStringLiteral("冯三"));
    openFiles_ = {source};
    editor_->newAttachment();
    QVERIFY(editor_->save());
    // The source is deleted, so opening must use the copy stored with the contact.
    QVERIFY(QFile::remove(source));
    editor_->openEntry(0);
    const auto& calls = platform_->fakeShell().calls;
    QCOMPARE(calls.size(), 1);
    // Opened from the private runtime folder, owner-only, never from beside the database.
    const QString opened = QDir(docs::OpenedFilesFolder()).filePath(QStringLiteral("说明.txt"));
    QCOMPARE(calls.first().argument, opened);
    QVERIFY(opened.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    // Neither group nor others may read the opened copy.
    QCOMPARE(QFileInfo(opened).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    QVERIFY(!QFileInfo::exists(QDir(paths_->tempDir()).filePath(QStringLiteral("说明.txt"))));
    // "另存为...": a name without an extension takes the entry's; an existing file is asked about.
    saveTarget_ = dir_->filePath(QStringLiteral("copy"));
    editor_->saveEntryAs(0);
    QFile copy(saveTarget_ + QStringLiteral(".txt"));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("content"));
    // Answering No to the overwrite question leaves the file holding keep.
    answers_.insert(QStringLiteral("文件已经存在，覆盖吗？"), QMessageBox::No);
    QVERIFY(writeFile(saveTarget_ + QStringLiteral(".txt"), "keep"));
    editor_->saveEntryAs(0);
    QCOMPARE(messages(), QStringList{QStringLiteral("文件已经存在，覆盖吗？")});
    QFile kept(saveTarget_ + QStringLiteral(".txt"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep"));
  }

  void activityColumnsFollowTheWindow() {
    editor_->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor_.get()));
    QTreeWidget* list = editor_->activityList();
    // Columns 1 and 2 keep fixed widths. Column 0 takes the rest of the viewport, never less than
    // 150. For example, a 600-pixel viewport gives 390.
    QCOMPARE(list->columnWidth(1), 70);
    QCOMPARE(list->columnWidth(2), 140);
    QCOMPARE(list->columnWidth(0), std::max(150, list->viewport()->width() - 210));
    editor_->resize(1200, 700);
    // The resize is given time to reach the list before the widths are read again.
    QTest::qWait(20);
    QCOMPARE(list->columnWidth(0), std::max(150, list->viewport()->width() - 210));
    QCOMPARE(list->columnWidth(2), 140);
  }

  // --- Mail, web, captions ---

  void mailAndWebButtons() {
    editor_->startNew();
    editor_->sendMail(0);  // blank: nothing
    // The blanks around the address are trimmed before mailto: is put in front.
    setText(QStringLiteral("uemail"), QStringLiteral(" zs@example.com "));
    setText(QStringLiteral("text1"), QStringLiteral("z2@example.com"));
    setText(QStringLiteral("uhtml"), QStringLiteral("http://example.com"));
    w<QAbstractButton>("mailButton")->click();
    w<QAbstractButton>("mail2Button")->click();
    w<QAbstractButton>("webButton")->click();
    const auto& calls = platform_->fakeShell().calls;
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].routine, QStringLiteral("ShellOpen"));
    QCOMPARE(calls[0].argument, QStringLiteral("mailto:zs@example.com"));
    QCOMPARE(calls[1].argument, QStringLiteral("mailto:z2@example.com"));
    // The web address goes to OpenInBrowser, not ShellOpen.
    QCOMPARE(calls[2].routine, QStringLiteral("OpenInBrowser"));
    QCOMPARE(calls[2].argument, QStringLiteral("http://example.com"));
  }

  void renamingACustomCaptionUpdatesTheSettings() {
    // Only the caption 自定义17 is renamed; any other label is answered with no change.
    editor_->hooks().renameCaption = [](QWidget*, const QString& current) {
      return current == u"自定义17" ? std::optional<QString>(QStringLiteral("宠物")) : std::nullopt;
    };
    QTest::mouseClick(w<QLabel>("caption_field17"), Qt::LeftButton);
    QCOMPARE(editor_->customCaption(17), QStringLiteral("宠物"));
    QCOMPARE(w<QLabel>("caption_field17")->text(), QStringLiteral("宠物"));
    // A new Settings over the same paths shows that the change was written out, not just held in
    // memory.
    Settings reread(*paths_);
    QCOMPARE(reread.customFieldCaption(17), QStringLiteral("宠物"));
    const QList<CaptionPair> captions = ContactCaptionList(reread);
    const auto it = std::find_if(captions.begin(), captions.end(), [](const CaptionPair& p) { return p.column == u"field17"; });
    QVERIFY(it != captions.end());
    QCOMPARE(it->caption, QStringLiteral("宠物"));
    // The dialog itself: "修改", "新名称：", at most 255 characters.
    CaptionDialog dialog(QStringLiteral("自定义3"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("修改"));
    QCOMPARE(dialog.edit()->maxLength(), 255);
    QCOMPARE(dialog.edit()->text(), QStringLiteral("自定义3"));
  }

  // Saving adds a newly typed unit to the combo box and to settings list 1.
  void savedComboTextsAreRemembered() {
    editor_->startNew();
    setText(QStringLiteral("uname"), QStringLiteral("陈一"));
    setText(QStringLiteral("uwkaddress"), QStringLiteral("新公司"));
    QVERIFY(editor_->save());
    QVERIFY(w<QComboBox>("uwkaddress")->findText(QStringLiteral("新公司")) >= 0);
    // The box's items (the stored values) with the new one last.
    Settings reread(*paths_);
    // The stored list, split on QChar(24), has one part per combo item, with 新公司 last.
    const QStringList remembered = reread.userFrameListText(1).split(QChar(24));
    QCOMPARE(remembered.last(), QStringLiteral("新公司"));
    QCOMPARE(remembered.size(), w<QComboBox>("uwkaddress")->count());
  }

  // --- Reminder ---

  void reminderRuleIsSavedAndItsRowsRebuilt() {
    const qint64 key = newContact(QStringLiteral("张三"));
    QCOMPARE(count(QStringLiteral("select count(*) from usertable where groupid=?"), {key}), 0);
    answerReminder(true, QDate(2024, 3, 5), 3);
    editor_->editReminder();
    QVERIFY(editor_->save());
    db::Row r = row(key);
    // The rule is saved as txlevel 1, with txxhcs holding the count, and uxy becomes 请联系: plus the
    // name. One usertable row titled like uxy is written for each occurrence.
    QCOMPARE(r.integer(QStringLiteral("txlevel")), 1);
    QCOMPARE(r.integer(QStringLiteral("txxhcs")), 3);
    QCOMPARE(r.text(QStringLiteral("uxy")), QStringLiteral("请联系:张三"));
    auto rows = db_->query(QStringLiteral("select title,startdate,alarmtime from usertable where groupid=? order by startdate"), {key});
    QVERIFY(rows.isOk());
    QCOMPARE(rows->size(), 3);
    QCOMPARE(rows->first().text(QStringLiteral("title")), QStringLiteral("请联系:张三"));
    // The first occurrence alarms on its start day at 09:00.
    QCOMPARE(rows->first().text(QStringLiteral("alarmtime")), QStringLiteral("2024-03-05 09:00:00"));

    // Another contact saved while the window exists keeps its empty rule and gets no rows.
    const qint64 other = newContact(QStringLiteral("李四"));
    // The shared reminder window does not carry its rule over to another contact.
    QCOMPARE(count(QStringLiteral("select count(*) from usertable where groupid=?"), {other}), 0);
    QCOMPARE(row(other).integer(QStringLiteral("txlevel")), 0);

    // Reopened and unticked: every occurrence goes.
    auto again = makeEditor();
    QVERIFY(again->startEdit(key));
    // In a new editor, unticking the reminder removes every occurrence and sets txlevel back to 0.
    answerReminder(false, QDate(2024, 3, 5), 3);
    again->editReminder();
    QVERIFY(again->save());
    QCOMPARE(count(QStringLiteral("select count(*) from usertable where groupid=?"), {key}), 0);
    QCOMPARE(row(key).integer(QStringLiteral("txlevel")), 0);
  }

  // saveAndNew stores the first contact with its related contact and two occurrences. It then
  // clears the form, the related list and the rule. The anniversary date goes back to the clock's
  // day with its box off, and the basic tab is shown. The next save is a new contact without any
  // of these.
  void saveAndNewForgetsRelatedContactsAndTheRule() {
    related_ = {{3, QStringLiteral("李四")}};
    editor_->startNew();
    setText(QStringLiteral("uname"), QStringLiteral("张三"));
    setText(QStringLiteral("umtel"), QStringLiteral("139"));
    editor_->pickRelated();
    answerReminder(true, QDate(2024, 3, 5), 2);
    editor_->editReminder();
    QVERIFY(editor_->saveAndNew());
    // The first contact's key is looked up by name.
    const qint64 first = count(QStringLiteral("select keyid from userinfo where uname='张三'"));
    QCOMPARE(count(QStringLiteral("select count(*) from usertable where groupid=?"), {first}), 2);
    QCOMPARE(editor_->contactKey(), 0);
    QCOMPARE(text(*editor_, QStringLiteral("uname")), QString());
    QCOMPARE(text(*editor_, QStringLiteral("umtel")), QString());
    QCOMPARE(editor_->relatedList()->count(), 0);
    QCOMPARE(w<QDateEdit>("ujhjnr")->date(), now_.date());
    QVERIFY(!w<QCheckBox>("ujhjnrOn")->isChecked());
    QCOMPARE(editor_->tabs()->currentIndex(), int(kTabBasic));

    setText(QStringLiteral("uname"), QStringLiteral("王五"));
    QVERIFY(editor_->save());
    const qint64 second = editor_->contactKey();
    const db::Row r = row(second);
    QCOMPARE(r.text(QStringLiteral("uname")), QStringLiteral("王五"));
    QCOMPARE(r.text(QStringLiteral("linkuser")), QString());
    QCOMPARE(r.integer(QStringLiteral("txlevel")), 0);
    QCOMPARE(r.text(QStringLiteral("uxy")), QString());
    QCOMPARE(count(QStringLiteral("select count(*) from usertable where groupid=?"), {second}), 0);
    QVERIFY(second != first);
    QCOMPARE(count(QStringLiteral("select count(*) from usertable where groupid=?"), {first}), 2);
    QCOMPARE(row(first).text(QStringLiteral("linkuser")), QStringLiteral("3=李四") + QChar(24));
  }

  // saveAndNew keeps the group given to startNew, so both contacts land under it at level 2.
  void saveAndNewKeepsTheGroup() {
    QVERIFY(db_->exec(QStringLiteral("insert into userinfo (uname,nodetype,nodeparentkey,nodelevel,nodeindex,kzfield2) "
                                     "values ('朋友',1,0,1,1,'2')")).isOk());
    const qint64 group = db_->lastInsertId();
    editor_->startNew(group);
    setText(QStringLiteral("uname"), QStringLiteral("甲"));
    QVERIFY(editor_->saveAndNew());
    setText(QStringLiteral("uname"), QStringLiteral("乙"));
    QVERIFY(editor_->save());
    QCOMPARE(count(QStringLiteral("select count(*) from userinfo where nodeparentkey=? and nodetype=2"), {group}), 2);
    QCOMPARE(row(editor_->contactKey()).integer(QStringLiteral("nodelevel")), 2);
  }

  // --- Second window, adapters ---

  void relatedWindowHidesSavingAndTheName() {
    // setReadOnlyRelated hides save and saveAndNew but keeps saveAndClose, and it disables the
    // name. Loading a key that does not exist fails and leaves the name empty.
    const qint64 key = newContact(QStringLiteral("韩梅"));
    auto second = makeEditor();
    second->setReadOnlyRelated();
    QVERIFY(second->startEdit(key));
    QVERIFY(!second->action(QStringLiteral("save"))->isVisible());
    QVERIFY(!second->action(QStringLiteral("saveAndNew"))->isVisible());
    QVERIFY(second->action(QStringLiteral("saveAndClose"))->isVisible());
    QVERIFY(!second->findChild<QLineEdit*>(QStringLiteral("uname"))->isEnabled());
    QVERIFY(!second->startEdit(key + 100));
    QCOMPARE(text(*second, QStringLiteral("uname")), QString());
  }

  // Double-clicking a related contact opens it in a second window that cannot save it as new.
  void relatedContactOpensInASecondWindow() {
    const qint64 other = newContact(QStringLiteral("李四"));
    related_ = {{other, QStringLiteral("李四")}};
    editor_->startNew();
    editor_->pickRelated();
    QListWidgetItem* item = editor_->relatedList()->item(0);
    // The signal is emitted directly, in place of a real double-click.
    emit editor_->relatedList()->itemDoubleClicked(item);
    ContactEditor* second = nullptr;
    // The second window is a child of the first; the last one found is taken.
    for (ContactEditor* e : editor_->findChildren<ContactEditor*>()) second = e;
    QVERIFY(second);
    QVERIFY(second->isVisible());
    QCOMPARE(second->contactKey(), other);
    QVERIFY(!second->findChild<QLineEdit*>(QStringLiteral("uname"))->isEnabled());
    QVERIFY(!second->action(QStringLiteral("save"))->isVisible());
    second->close();
  }

  // AddNewContactWithEditor opens an editor without save. The name it returns is trimmed, while
  // the stored uname keeps the blanks.
  void addNewContactAdapterGivesTheAssignee() {
    whenModalOpens<ContactEditor>([this](ContactEditor& e) {
      QVERIFY(!e.action(QStringLiteral("save"))->isVisible());
      e.findChild<QLineEdit*>(QStringLiteral("uname"))->setText(QStringLiteral("  李雷 "));
      e.saveAndClose();
    });
    const auto added = AddNewContactWithEditor(*editor_);
    QVERIFY(added.has_value());
    QCOMPARE(added->name, QStringLiteral("李雷"));
    QCOMPARE(row(added->contactKey).text(QStringLiteral("uname")), QStringLiteral("  李雷 "));
  }

  // --- The picker ---

  void pickerFiltersByTextAndPinyin_data() {
    // Each row gives a search text or typed initials, the names expected afterwards, and the
    // initials box text afterwards. For example, typing zw shows only 张伟 and the box reads ZW. A
    // Latin search leaves the box empty.
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("initials");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("initialsShown");
    QTest::newRow("name") << QStringLiteral("张") << QString() << QStringList{QStringLiteral("张三"), QStringLiteral("张伟")}
                          << QStringLiteral("Z");
    QTest::newRow("name two chars") << QStringLiteral("李四") << QString() << QStringList{QStringLiteral("李四")}
                                    << QStringLiteral("LS");
    QTest::newRow("initials") << QString() << QStringLiteral("zw") << QStringList{QStringLiteral("张伟")} << QStringLiteral("ZW");
    QTest::newRow("initials inside") << QString() << QStringLiteral("s")
                                     << QStringList{QStringLiteral("张三"), QStringLiteral("李四")} << QStringLiteral("S");
    QTest::newRow("latin") << QStringLiteral("ang") << QString() << QStringList{QStringLiteral("Wang")} << QString();
  }
  void pickerFiltersByTextAndPinyin() {
    QFETCH(QString, search);
    QFETCH(QString, initials);
    QFETCH(QStringList, shown);
    QFETCH(QString, initialsShown);
    const QList<RelatedContact> all = {{1, QStringLiteral("张三")}, {2, QStringLiteral("李四")}, {3, QStringLiteral("张伟")},
                                       {4, QStringLiteral("Wang")}};
    ContactPicker picker(all, {});
    QCOMPARE(picker.windowTitle(), QStringLiteral("选择"));
    QCOMPARE(picker.shownNames().size(), 4);
    // A text search goes through searchBox and search(). Initials are typed key by key into their
    // own box.
    if (!search.isEmpty()) {
      picker.searchBox()->setText(search);
      picker.search();
    } else {
      QTest::keyClicks(picker.initialsBox(), initials);
    }
    QCOMPARE(picker.shownNames(), shown);
    QCOMPARE(picker.initialsBox()->text(), initialsShown);
    picker.showAll();
    QCOMPARE(picker.shownNames().size(), 4);
  }

  void pickerTicksMoveBetweenTheLists() {
    const QList<RelatedContact> all = {{1, QStringLiteral("张三")}, {2, QStringLiteral("李四")}, {3, QStringLiteral("张伟")}};
    // 李四 is preselected, so it is listed on the right and ticked in row 1 on the left.
    ContactPicker picker(all, {{2, QStringLiteral("李四")}});
    QCOMPARE(picker.rightList()->count(), 1);
    QCOMPARE(picker.leftList()->item(1)->checkState(), Qt::Checked);
    picker.setTicked(3, true);
    picker.setTicked(1, true);
    // chosen lists the preselected entry first, then the others in the order they were ticked.
    QCOMPARE(picker.chosen(), (QList<RelatedContact>{{2, QStringLiteral("李四")}, {3, QStringLiteral("张伟")}, {1, QStringLiteral("张三")}}));
    picker.setTicked(3, false);
    QCOMPARE(picker.chosen().size(), 2);
    // Unticking on the right removes it and unticks it on the left.
    picker.rightList()->item(0)->setCheckState(Qt::Unchecked);
    QCOMPARE(picker.chosen(), (QList<RelatedContact>{{1, QStringLiteral("张三")}}));
    QCOMPARE(picker.leftList()->item(1)->checkState(), Qt::Unchecked);
    // After a short wait the right list holds only 张三.
    QTest::qWait(10);
    QCOMPARE(picker.rightList()->count(), 1);
    // A filtered list keeps the ticks of what it shows.
    picker.searchBox()->setText(QStringLiteral("张"));
    picker.search();
    // Row 0 of the list filtered by 张 is still ticked.
    QCOMPARE(picker.leftList()->item(0)->checkState(), Qt::Checked);
  }

  // ChooseAssigneesWithPicker keeps the assignees it is given, even one whose key 999 matches no
  // contact, and appends those newly ticked. A rejected picker returns nothing.
  void assigneesThroughThePicker() {
    const qint64 a = newContact(QStringLiteral("张三"));
    const qint64 b = newContact(QStringLiteral("李四"));
    whenModalOpens<ContactPicker>([b](ContactPicker& p) {
      p.setTicked(b, true);
      p.accept();
    });
    const auto chosen = ChooseAssigneesWithPicker(nullptr, *db_, {{a, QStringLiteral("张三")}, {999, QStringLiteral("已删除")}});
    QVERIFY(chosen.has_value());
    QCOMPARE(*chosen, (QList<tasks::Assignee>{{a, QStringLiteral("张三")}, {999, QStringLiteral("已删除")},
                                             {b, QStringLiteral("李四")}}));
    whenModalOpens<ContactPicker>([](ContactPicker& p) { p.reject(); });
    QVERIFY(!ChooseAssigneesWithPicker(nullptr, *db_, {}).has_value());
  }

  // --- Photos ---

  void thumbnailsKeepTheAspect_data() {
    // A picture is fitted into 96×96, keeping its aspect, and centred. For example, 200×100
    // becomes 96×48, placed (96−48)/2 = 24 down. 300×199 becomes 96×64, placed 16 down. A small
    // square is enlarged to fill the whole square.
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("wide") << QSize(200, 100) << QRect(0, 24, 96, 48);
    QTest::newRow("tall") << QSize(100, 200) << QRect(24, 0, 48, 96);
    QTest::newRow("square small") << QSize(20, 20) << QRect(0, 0, 96, 96);
    QTest::newRow("thin line") << QSize(1000, 1) << QRect(0, 47, 96, 1);
    QTest::newRow("odd") << QSize(300, 199) << QRect(0, 16, 96, 64);
  }
  void thumbnailsKeepTheAspect() {
    QFETCH(QSize, picture);
    QFETCH(QRect, placed);
    QCOMPARE(ThumbnailPlacement(picture), placed);
    QImage source(picture, QImage::Format_RGB32);
    source.fill(Qt::blue);
    const QImage thumb = MakeThumbnail(source);
    QCOMPARE(thumb.size(), QSize(96, 96));
    // The centre of the placed area has the picture's colour, and the margins outside it are
    // transparent.
    QCOMPARE(QColor(thumb.pixel(placed.center())), QColor(Qt::blue));
    if (placed.top() > 0) QCOMPARE(qAlpha(thumb.pixel(48, 0)), 0);
    if (placed.left() > 0) QCOMPARE(qAlpha(thumb.pixel(0, 48)), 0);
  }

  void viewerFitsByWidthThenHeight() {
    // The picture is fitted to the width first, enlarging small ones too, and to the height when
    // the width fit is too tall. For example, 400×300 in an area 202 wide gives 200×150. In
    // 502×100 the height wins, giving 133×100.
    QCOMPARE(FitViewerSize(QSize(400, 300), QSize(202, 1000)), QSize(200, 150));
    QCOMPARE(FitViewerSize(QSize(400, 300), QSize(502, 100)), QSize(133, 100));
    QCOMPARE(FitViewerSize(QSize(40, 30), QSize(202, 1000)), QSize(200, 150));
    QVERIFY(FitViewerSize(QSize(), QSize(200, 200)).isEmpty());
  }

  // Adding two pictures selects the newer one, and previousPicture moves back to the first.
  // actualSize shows it unscaled. A reopened editor lists both by file name, and deleting the
  // second removes its row.
  void picturesAddDeleteAndMove() {
    const QString one = dir_->filePath(QStringLiteral("one.png"));
    const QString two = dir_->filePath(QStringLiteral("two.png"));
    QVERIFY(writeFile(one, png(300, 100, Qt::red)));
    QVERIFY(writeFile(two, png(50, 100, Qt::green)));
    editor_->startNew();
    setText(QStringLiteral("uname"), QStringLiteral("杨二"));
    openFiles_ = {one, two};
    editor_->addPicture();
    editor_->addPicture();
    QCOMPARE(editor_->photoStrip()->count(), 2);
    QCOMPARE(editor_->photoStrip()->currentRow(), 1);
    editor_->previousPicture();
    QCOMPARE(editor_->photoStrip()->currentRow(), 0);
    QCOMPARE(editor_->photoViewer()->picture().size(), QSize(300, 100));
    editor_->photoViewer()->actualSize();
    QCOMPARE(editor_->photoViewer()->shownSize(), QSize(300, 100));
    QVERIFY(editor_->save());
    const qint64 key = editor_->contactKey();
    auto reopened = makeEditor();
    QVERIFY(reopened->startEdit(key));
    QCOMPARE(reopened->photoStrip()->count(), 2);
    QCOMPARE(reopened->photoStrip()->item(1)->text(), QStringLiteral("two.png"));
    reopened->nextPicture();
    reopened->deletePicture();
    QCOMPARE(reopened->photoStrip()->count(), 1);
    // The deletion reaches the database without another save.
    QCOMPARE(count(QStringLiteral("select count(*) from userpic where useruid=?"), {key}), 1);
  }

  // Pictures for a person to look at (only when VELORA_SHOTS names a folder).
  void screenshots() {
    const QString folder = qEnvironmentVariable("VELORA_SHOTS");
    if (folder.isEmpty()) QSKIP("VELORA_SHOTS not set");
    QVERIFY(QDir().mkpath(folder));
    const QString photo = dir_->filePath(QStringLiteral("风景.png"));
    QImage image(640, 400, QImage::Format_RGB32);
    {
      QPainter p(&image);
      QLinearGradient g(0, 0, 640, 400);
      g.setColorAt(0, QColor(0x40, 0x90, 0xE0));
      g.setColorAt(1, QColor(0xF0, 0xD0, 0x60));
      p.fillRect(image.rect(), g);
      p.setBrush(QColor(0x30, 0x80, 0x30));
      p.drawEllipse(QRect(100, 200, 440, 300));
    }
    QVERIFY(image.save(photo));
    const QString portrait = dir_->filePath(QStringLiteral("证件照.png"));
    QVERIFY(writeFile(portrait, png(90, 120, QColor(0xC0, 0x40, 0x40))));
    related_ = {{2, QStringLiteral("李四")}, {3, QStringLiteral("王五")}, {4, QStringLiteral("欧阳娜娜")},
                {5, QStringLiteral("赵六")}, {6, QStringLiteral("钱七")}};
    editor_->startNew();
    setText(QStringLiteral("uname"), QStringLiteral("张三"));
    setText(QStringLiteral("uwkaddress"), QStringLiteral("北京星光科技有限公司"));
    setText(QStringLiteral("uzw"), QStringLiteral("市场部经理"));
    setText(QStringLiteral("umtel"), QStringLiteral("13800138000"));
    setText(QStringLiteral("uemail"), QStringLiteral("zhangsan@example.com"));
    setText(QStringLiteral("ufz"), QStringLiteral("大学同学，喜欢登山。"));
    w<QComboBox>("ulevel")->setCurrentIndex(3);
    w<QLineEdit>("labelText")->setText(QStringLiteral("同学 朋友 "));
    editor_->pickRelated();
    activity_ = std::make_pair(QStringLiteral("一起吃饭，谈合作"), DT("2024-02-20 12:00"));
    editor_->newActivity();
    editor_->newTask();
    openFiles_ = {photo, portrait};
    editor_->addPicture();
    editor_->addPicture();
    QVERIFY(editor_->save());  // the status bar shows its times
    editor_->photoStrip()->setCurrentRow(0);
    editor_->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor_.get()));
    // One name per tab, in tab order; the loop expects the six tabs checked in the first test.
    const char* names[] = {"basic", "personal", "work", "customer", "family", "photos"};
    for (int i = 0; i < editor_->tabs()->count(); ++i) {
      editor_->tabs()->setCurrentIndex(i);
      QTest::qWait(50);
      QVERIFY(editor_->grab().save(QDir(folder).filePath(QStringLiteral("contacteditor_%1.png").arg(QLatin1String(names[i])))));
    }
    ContactPicker picker({{1, QStringLiteral("张三")}, {2, QStringLiteral("李四")}, {3, QStringLiteral("王五")},
                          {4, QStringLiteral("欧阳娜娜")}},
                         {{2, QStringLiteral("李四")}}, editor_.get());
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    QVERIFY(picker.grab().save(QDir(folder).filePath(QStringLiteral("contacteditor_picker.png"))));
    picker.close();
    ActivityDialog activity(editor_.get());
    activity.setEntry(QStringLiteral("一起吃饭，谈合作"), DT("2024-02-20 12:00"), now_);
    activity.show();
    QVERIFY(QTest::qWaitForWindowExposed(&activity));
    QVERIFY(activity.grab().save(QDir(folder).filePath(QStringLiteral("contacteditor_activity.png"))));
    CaptionDialog captionDialog(QStringLiteral("自定义1"), editor_.get());
    captionDialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&captionDialog));
    QVERIFY(captionDialog.grab().save(QDir(folder).filePath(QStringLiteral("contacteditor_caption.png"))));
  }
};

VELORA_QTEST_MAIN(ContactEditorTest)
#include "contacteditor_test.moc"
