// The task editor: what "保存" writes for a form filled on every page (the mytask row, its schedule
// rows, labels, assignees, attachments), the checks before saving, the label questions, the
// attachment commands, and the opening modes (edit, new sub-task, one occurrence, from a memo).

#include "documents/wordconvert.h"
#include "calendar/daystyles.h"
#include "common/apppaths.h"
#include "crypto/keys.h"
#include "platform/fake/fakeplatform.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "tasks/assignablecontacts.h"
#include "tasks/taskservice.h"
#include "ui/tasks/assigneechooser.h"
#include "ui/tasks/percentbar.h"
#include "ui/tasks/repetitionpanel.h"
#include "ui/tasks/taskeditor.h"
#include "ui/widgets/datepopup.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include "test_text.h"

using namespace velora;
using namespace velora::tasks;
using namespace velora::ui;

namespace {


// Returns true only when the file opens for writing and every byte of `content` is written; a
// short write also gives false, so callers can wrap it in QVERIFY and the test stops before
// relying on a partly written file.
bool writeFileTaskeditor(const QString& path, const QByteArray& content) {
  QFile f(path);
  // The && short-circuits, so no write is tried when the open fails.
  return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Gives an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one; comparisons against non-empty content such as "hello" still fail for a missing file.
QByteArray readFileTaskeditor(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs `body` on the active modal dialog of type T once its loop runs.
template <class T>
void whenModalOpensTaskeditor(std::function<void(T&)> body, int triesLeft = 200) {
  // Each try waits 10 ms and then looks at the active modal widget. The timer must be armed before
  // the call that opens the dialog, because that call blocks in the dialog's own event loop and
  // the timer fires inside it. With the default 200 tries there are 201 looks, roughly two
  // seconds, before it gives up.
  QTimer::singleShot(10, [body = std::move(body), triesLeft]() mutable {
    // qobject_cast yields null both when no modal widget is active and when the active one is of
    // another type, so a different dialog just leads to another try.
    auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!d) {
      // Each retry passes one fewer try. At zero it returns without ever running `body` and
      // without reporting anything.
      if (triesLeft > 0) whenModalOpensTaskeditor<T>(std::move(body), triesLeft - 1);
      return;
    }
    body(*d);
  });
}

}  // namespace

// Each test slot gets a fresh temporary data root, encrypted database, task service, fake platform
// and editor from init(). Dialogs are answered through MessageGateway's answerer or through
// TaskEditorHooks, so no test waits for a person.
class TaskEditorTest : public QObject {
  Q_OBJECT

 private:
  // Owns the temporary data root; every path built from paths_ lies under it.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<TaskService> service_;
  std::unique_ptr<FakePlatform> platform_;
  std::unique_ptr<TaskEditor> editor_;
  // The fixed clock handed to TaskService in init(). Expected values come from it: the form's
  // default start date, the attachment time "2024-03-01 08:00:00", and whether an alarm is already
  // past.
  QDateTime now_ = DT("2024-03-01 08:00");
  // Answers by question text; anything else gets Yes.
  QMap<QString, QMessageBox::StandardButton> answers_;

  // Finds a control by object name and type anywhere under the editor. It ends the whole run with
  // qFatal, naming the control, when the control is missing, instead of failing only the current
  // test.
  template <class T>
  T* w(const char* name) {
    // findChild searches recursively, so controls on every page are reached, the repetition
    // panel's included.
    auto* widget = editor_->findChild<T*>(QLatin1String(name));
    if (!widget) qFatal("no control %s", name);
    return widget;
  }

  // Fetches the mytask row for `id`. A failed query or a missing row aborts the run.
  db::Row taskRow(qint64 id) {
    auto rows = db_->query(QStringLiteral("select * from mytask where id=?"), {id});
    if (!rows || rows->isEmpty()) qFatal("no task row");
    return rows->first();
  }
  // Returns the single value of `sql` as an integer. Used for count(*) and also for min(keyid) in
  // fromAMemo.
  qint64 count(const QString& sql, const db::Params& params = {}) {
    auto v = db_->scalar(sql, params);
    if (!v) qFatal("query failed");
    return v->toLongLong();
  }
  // Collects the first column of every result row as text, in query order. Numeric ids are
  // therefore compared as strings.
  QStringList column(const QString& sql, const db::Params& params = {}) {
    QStringList out;
    auto rows = db_->query(sql, params);
    if (!rows) qFatal("query failed");
    // at(0) takes only the first selected column; any further columns are ignored.
    for (const db::Row& r : rows->rows) out << r.at(0).toString();
    return out;
  }
  // Texts of every message the gateway recorded since the last clearHistory, in the order shown.
  // Warnings are included as well as questions.
  QStringList questionsAsked() const {
    QStringList out;
    for (const MessageRequest& r : MessageGateway::history()) out << r.text;
    return out;
  }

  // Ticks "startOn" before filling the date and time fields, so the start counts for the saved
  // record. Both fields take the date and the time of the same value.
  void setStart(const char* at) {
    const QDateTime t = DT(at);
    w<QCheckBox>("startOn")->setChecked(true);
    w<QDateEdit>("startDate")->setDate(t.date());
    w<QTimeEdit>("startTime")->setTime(t.time());
  }
  // Same steps as setStart, for the end checkbox and fields.
  void setEnd(const char* at) {
    const QDateTime t = DT(at);
    w<QCheckBox>("endOn")->setChecked(true);
    w<QDateEdit>("endDate")->setDate(t.date());
    w<QTimeEdit>("endTime")->setTime(t.time());
  }
  // A daily task saved through the editor; returns its id.
  qint64 saveDailyTask(const QString& subject, const char* start, const char* end, int count) {
    // Clears the form, so nothing from an earlier test step is carried into this task.
    editor_->startNew();
    w<QLineEdit>("subject")->setText(subject);
    setStart(start);
    setEnd(end);
    // Repetition is ticked before the rule is edited.
    w<QCheckBox>("repeats")->setChecked(true);
    // Reads the panel's current rule and changes only the fields below; every other field keeps
    // what the panel filled in.
    RepeatRule r = editor_->repetitionPanel()->rule();
    r.kind = kRepeatDaily;
    r.interval = 1;
    r.start = DT(start).date();
    // With byEndDate false, the count decides the number of occurrences. For example, a count of 3
    // starting 2024-03-04 gives rows on the 4th, 5th and 6th, which editAndSaveAgain checks as the
    // end date 2024-03-06.
    r.count = count;
    r.byEndDate = false;
    editor_->repetitionPanel()->setRule(r);
    // A failed save aborts the run, because every caller builds on the saved task.
    if (!editor_->save()) qFatal("daily task not saved");
    // Taken after a successful save, so this is the new mytask id.
    return editor_->savedTaskId();
  }

 private slots:
  void init() {
    // The keys are reset before the database is opened with its own key, so no state from an
    // earlier test affects how data is enciphered.
    ResetKeysToDefaults();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    paths_ = std::make_unique<AppPaths>(dir_->path());
    // res/sound/ gets two playable entries, a dot file and a folder whose name ends in ".wav". The
    // sound list is expected to show only the first two.
    QVERIFY(QDir().mkpath(paths_->file(QStringLiteral("res/sound"))));
    QVERIFY(writeFileTaskeditor(paths_->file(QStringLiteral("res/sound/a.wav")), "RIFF"));
    QVERIFY(writeFileTaskeditor(paths_->file(QStringLiteral("res/sound/b.mid")), "MThd"));
    QVERIFY(writeFileTaskeditor(paths_->file(QStringLiteral("res/sound/.hidden.wav")), "RIFF"));
    QVERIFY(QDir().mkpath(paths_->file(QStringLiteral("res/sound/folder.wav"))));

    // A new database file is created in the temporary root for each test, with its key and
    // CreateIfMissing mode.
    auto opened = db::Database::open(paths_->file(QStringLiteral("u.lcg")), QByteArrayLiteral("editor-key"),
                                     db::Database::Mode::CreateIfMissing);
    QVERIFY(opened.isOk());
    db_ = std::move(*opened);
    // The schema is created first, then the template is seeded for 2024-03-01, the same day as
    // now_. Later tests rely on seeded data being present: at least two contacts, at least one
    // memo, the label 工作 and the built-in styles.
    QVERIFY(db::CreateSchema(*db_).isOk());
    QVERIFY(SeedTemplate(*db_, QDate(2024, 3, 1)).isOk());
    // The clock lambda captures `this`, so the service always reads the current value of now_.
    service_ = std::make_unique<TaskService>(*db_, [this] { return now_; });
    // The service loads before the editor is built on it.
    QVERIFY(service_->load().isOk());
    platform_ = CreateFakePlatform();

    // Questions are answered by exact text from answers_; any text without an entry gets Yes. The
    // history is cleared so each test sees only its own messages.
    answers_.clear();
    MessageGateway::clearHistory();
    MessageGateway::setAnswerer([this](const MessageRequest& r) { return answers_.value(r.text, QMessageBox::Yes); });
    // Built last, from the service, the paths and the fake sound player and shell. Playing a sound
    // and opening a file are therefore recorded in platform_ instead of really happening.
    editor_ = std::make_unique<TaskEditor>(*service_, *paths_, platform_->fakeSound(), platform_->fakeShell());
  }

  void cleanup() {
    // The editor goes first because it was built on the service. The answerer is removed because
    // its lambda captures `this`. The service goes before the database it was built on. platform_
    // and dir_ are replaced by the next init().
    editor_.reset();
    MessageGateway::setAnswerer(nullptr);
    service_.reset();
    db_.reset();
  }

  void hasSixPagesAndItsButtons() {
    // The window title and the first tab carry the same text.
    QCOMPARE(editor_->windowTitle(), QStringLiteral("任务"));
    QStringList tabs;
    // Tabs are read in index order, so the comparison also fixes the page order that the kPage
    // constants index into.
    for (int i = 0; i < editor_->pages()->count(); ++i) tabs << editor_->pages()->tabText(i);
    QCOMPARE(tabs, (QStringList{QStringLiteral("任务"), QStringLiteral("任务分析"), QStringLiteral("任务总结"),
                                QStringLiteral("附件"), QStringLiteral("指派人"), QStringLiteral("重复周期")}));
    QCOMPARE(w<QPushButton>("save")->text(), QStringLiteral("保存"));
    QCOMPARE(w<QPushButton>("cancel")->text(), QStringLiteral("取消"));
    QStringList priorities;
    // The first priority entry is empty. Saving shows the stored tasklevel is one less than the
    // index: index 2 gives 1 in savesEveryPage, and index 1 gives 0 in editAndSaveAgain.
    for (int i = 0; i < w<QComboBox>("priority")->count(); ++i) priorities << w<QComboBox>("priority")->itemText(i);
    QCOMPARE(priorities, (QStringList{QString(), QStringLiteral("重要且紧急"), QStringLiteral("重要不紧急"),
                                      QStringLiteral("紧急不重要"), QStringLiteral("不紧急不重要")}));
    // The sound list holds the files of res/sound/, not folders or dot files.
    QStringList sounds;
    // Only a.wav and b.mid are listed, in that order. .hidden.wav and the folder folder.wav, both
    // made in init(), are left out.
    for (int i = 0; i < w<QComboBox>("sounds")->count(); ++i) sounds << w<QComboBox>("sounds")->itemText(i);
    QCOMPARE(sounds, (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.mid")}));
    // Only a lower bound on the styles is checked here; the exact count of 9 is checked in the
    // next test.
    QVERIFY(w<QComboBox>("style")->count() > 5);
  }

  // Each built-in style's list entry shows its own picture, not one shared fallback.
  void everyBuiltInStyleShowsItsOwnIcon() {
    // Exactly 9 styles exist right after seeding.
    auto* style = w<QComboBox>("style");
    QCOMPARE(style->count(), 9);
    QList<QImage> seen;
    for (int i = 0; i < style->count(); ++i) {
      // Each icon is rendered at 16×16 and converted to one format, so that two icons compare
      // equal only when their pixels match.
      const QImage image = style->itemIcon(i).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
      QVERIFY2(!image.isNull(), qPrintable(style->itemText(i)));
      // Each icon is compared with every earlier one; nine icons make 36 comparisons. Any
      // duplicate fails with the style's name in the message.
      for (const QImage& other : seen) QVERIFY2(image != other, qPrintable(style->itemText(i)));
      seen << image;
    }
    // The seeded data root must hold this icon file under res/style/.
    QVERIFY(QFileInfo::exists(paths_->file(QStringLiteral("res/style/会议.ico"))));
  }

  // Every date pop-up of the editor, the repetition page's included, is the program's calendar.
  void everyDatePopupIsTheProgramsCalendar() {
    // findChildren is recursive, so the repetition panel's date fields are included. At least four
    // are expected.
    const QList<QDateEdit*> edits = editor_->findChildren<QDateEdit*>();
    QVERIFY(edits.size() >= 4);
    for (QDateEdit* edit : edits) {
      QVERIFY2(edit->calendarPopup(), qPrintable(edit->objectName()));
      // Each popup must be the program's own calendar widget; a plain QCalendarWidget fails the
      // cast.
      QVERIFY2(qobject_cast<DatePopupCalendar*>(edit->calendarWidget()), qPrintable(edit->objectName()));
    }
  }

  // Each date and time field of the editor takes a whole value typed over its selected text.
  void everyDateAndTimeFieldTakesTypedDigits() {
    // "startOn" is ticked so the start date field is enabled and takes part in the loop.
    editor_->startNew();
    w<QCheckBox>("startOn")->setChecked(true);
    int typedInto = 0;
    for (QDateEdit* edit : editor_->findChildren<QDateEdit*>()) {
      // Disabled fields cannot take keys, so they are skipped.
      if (!edit->isEnabled() || edit->objectName() == QStringLiteral("endDate")) continue;  // kept after the start
      // Selecting all first makes the typed digits replace the whole value. Typed "20240305" with
      // no separators must come out as 2024-03-05.
      edit->selectAll();
      QTest::keyClicks(edit, QStringLiteral("20240305"));
      QVERIFY2(edit->date() == QDate(2024, 3, 5), qPrintable(edit->objectName() + u' ' + edit->text()));
      ++typedInto;
    }
    // At least two date fields must have been typed into, or the loop proved little.
    QVERIFY(typedInto >= 2);
    // Each enabled time field takes "0930" and must read 09:30.
    for (QTimeEdit* edit : editor_->findChildren<QTimeEdit*>()) {
      if (!edit->isEnabled()) continue;
      edit->selectAll();
      QTest::keyClicks(edit, QStringLiteral("0930"));
      QVERIFY2(edit->time() == QTime(9, 30), qPrintable(edit->objectName() + u' ' + edit->text()));
    }
    // Typing into the time fields must leave the start date as typed.
    QCOMPARE(w<QDateEdit>("startDate")->date(), QDate(2024, 3, 5));
  }

  void anEmptyFormHasTheDefaults() {
    editor_->startNew();
    const TaskRecord r = editor_->record();
    // Start and end are invalid because their checkboxes start unticked, even though the start
    // date field already shows today.
    QVERIFY(!r.start.isValid());
    QVERIFY(!r.end.isValid());
    QCOMPARE(w<QDateEdit>("startDate")->date(), now_.date());
    // The repetition defaults to start on now_'s date with a count of 10. That ends on 2024-03-10:
    // ten daily occurrences counted from 2024-03-01.
    QCOMPARE(r.repeat.start, now_.date());
    QCOMPARE(r.repeat.count, 10);
    QCOMPARE(r.repeat.end, D("2024-03-10"));  // ten days by count
    // The weekday box of now_'s day, a Friday (day 5), is ticked by default.
    QVERIFY(editor_->repetitionPanel()->weekdayBox(now_.date().dayOfWeek())->isChecked());
    QCOMPARE(editor_->repetitionPanel()->yearlyMonth()->currentIndex(), 2);
    QVERIFY(w<QRadioButton>("playSound")->isChecked());
    QVERIFY(w<QRadioButton>("ruleAtTime")->isChecked());
    // The before-start reminder defaults to 1 in the "小时" unit.
    QCOMPARE(w<QSpinBox>("beforeStartAmount")->value(), 1);
    QCOMPARE(w<QComboBox>("beforeStartUnit")->currentText(), QStringLiteral("小时"));
    QVERIFY(!w<QGroupBox>("remind")->isChecked());
    QVERIFY(!w<QCheckBox>("repeats")->isChecked());
    // The repetition panel stays hidden until "repeats" is ticked.
    QVERIFY(editor_->repetitionPanel()->isHidden());
    // The default heading ends in a space, and the comparison is exact. Clicking "reached"
    // switches it to the other heading.
    QCOMPARE(w<QLabel>("summaryHeading")->text(), QStringLiteral("暂未实现的原因及解决策略 "));
    w<QRadioButton>("reached")->click();
    QCOMPARE(w<QLabel>("summaryHeading")->text(), QStringLiteral("成功经验及改善策略"));
  }

  // Every page filled, then "保存": the task row, six weekly schedule rows, labels and assignees.
  void savesEveryPage() {
    // At least two assignable contacts are needed from the seeded data.
    auto contacts = AssignableContacts(*db_);
    QVERIFY(contacts.isOk());
    QVERIFY(contacts->size() >= 2);
    const QList<Assignee> people = {contacts->at(0), contacts->at(1)};
    TaskEditorHooks hooks;
    // Stands in for the chooser dialog. It aborts if the editor offers a current list for a new
    // task, and otherwise returns the two contacts.
    hooks.chooseAssignees = [&](QWidget*, const QList<Assignee>& current) {
      if (!current.isEmpty()) qFatal("a new task has no assignees");
      return std::optional<QList<Assignee>>(people);
    };
    editor_->setHooks(hooks);
    // The spies are attached before any edit, so the counts below include only this save.
    QSignalSpy saved(editor_.get(), &TaskEditor::taskSaved);
    QSignalSpy labelsChanged(editor_.get(), &TaskEditor::taskLabelsChanged);

    editor_->startNew();
    editor_->show();
    // The leading and trailing spaces are dropped: savedSubject and rctitle both hold "周报".
    w<QLineEdit>("subject")->setText(QStringLiteral("  周报  "));
    // Two names separated by a space. 工作 comes from the seed, so only 新标签 causes a question.
    w<QLineEdit>("labels")->setText(QStringLiteral("工作 新标签"));
    // The style is chosen by item data, and that data value 9 is stored as styletype.
    w<QComboBox>("style")->setCurrentIndex(w<QComboBox>("style")->findData(9));
    setStart("2024-03-04 09:00");
    setEnd("2024-03-04 10:30");
    w<QComboBox>("priority")->setCurrentIndex(2);
    auto* bar = w<PercentBar>("progress");
    // The click lands at two fifths of the bar's width. The expected value is read back through
    // valueAt(x) instead of being fixed, because it depends on the bar's real width. Only a range
    // of 31 to 49 is required.
    const int x = bar->width() * 2 / 5;
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
    const int progress = bar->valueAt(x);
    QVERIFY(progress > 30 && progress < 50);
    QCOMPARE(bar->value(), progress);
    w<QPlainTextEdit>("remarks")->setPlainText(QStringLiteral("带上报告"));
    // Ticking "remind" with the before-start rule, 90 in unit index 0 stores txfs 1, txfstqnum 90
    // and txfstqtype 0. It gives alarms at 07:30 for a 09:00 start, so unit 0 counts minutes here.
    w<QGroupBox>("remind")->setChecked(true);
    w<QRadioButton>("ruleBeforeStart")->click();
    w<QSpinBox>("beforeStartAmount")->setValue(90);
    w<QComboBox>("beforeStartUnit")->setCurrentIndex(0);
    w<QComboBox>("sounds")->setCurrentIndex(0);

    w<QLineEdit>("goal")->setText(QStringLiteral("完成季度总结"));
    // The four analysis fields are stored as text1 to text4.
    for (int i = 1; i <= 4; ++i)
      editor_->findChild<QPlainTextEdit*>(QStringLiteral("analysis%1").arg(i))->setPlainText(QStringLiteral("答%1").arg(i));
    // "will" is stored as sxqd and "reached" as sfsxmb 1. The summary goes into text5.
    w<PercentBar>("will")->setValue(70);
    w<QRadioButton>("reached")->click();
    w<QPlainTextEdit>("summary")->setPlainText(QStringLiteral("按时完成"));

    // Goes through the chooseAssignees hook set above. The list shows the people in the order the
    // hook returned them.
    editor_->chooseAssignees();
    QCOMPARE(editor_->assigneeList()->count(), 2);
    QCOMPARE(editor_->assigneeList()->item(0)->text(), people.at(0).name);

    w<QCheckBox>("repeats")->setChecked(true);
    RepetitionPanel* panel = editor_->repetitionPanel();
    QVERIFY(!panel->isHidden());
    // The weekly rule here covers Mondays and Sundays, from 2024-03-04 to 2024-03-24.
    panel->kindButton(kRepeatWeekly)->click();
    panel->startDate()->setDate(D("2024-03-04"));
    // click() toggles, so only boxes that are ticked are clicked to untick Tuesday (2) through
    // Saturday (6).
    for (int d = 2; d <= 6; ++d)
      if (panel->weekdayBox(d)->isChecked()) panel->weekdayBox(d)->click();
    // Monday (1) and Sunday (7) are clicked only when unticked, to end up ticked.
    if (!panel->weekdayBox(1)->isChecked()) panel->weekdayBox(1)->click();
    if (!panel->weekdayBox(7)->isChecked()) panel->weekdayBox(7)->click();
    panel->byEndDate()->click();
    panel->endDate()->setDate(D("2024-03-24"));
    // The panel computes the count from the end date. Mondays 4, 11 and 18 plus Sundays 10, 17 and
    // 24 make 6.
    QCOMPARE(panel->count()->value(), 6);

    // Yes is also the default answer; the entry states it explicitly.
    answers_.insert(LabelNotFoundQuestion(QStringLiteral("新标签")), QMessageBox::Yes);
    // A successful save also accepts the dialog. The editor emits taskSaved with the new id and
    // taskLabelsChanged once.
    QVERIFY(editor_->save());
    QCOMPARE(editor_->result(), int(QDialog::Accepted));
    const qint64 id = editor_->savedTaskId();
    QVERIFY(id > 0);
    QCOMPARE(editor_->savedSubject(), QStringLiteral("周报"));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.first().first().toLongLong(), id);
    QCOMPARE(labelsChanged.count(), 1);

    // The one question asked, worded and shown as the program does.
    QCOMPARE(MessageGateway::history().size(), 1);
    // The only message is the question for the new label 新标签, asked with Yes, No and Cancel.
    const MessageRequest q = MessageGateway::history().first();
    QCOMPARE(q.text, QStringLiteral("标签 新标签 没有找到，添加新的标签吗？"));
    QCOMPARE(q.caption, QStringLiteral("Velora"));
    QCOMPARE(q.icon, MsgIcon::Question);
    QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);

    // The trimmed subject goes to rctitle, and the goal field goes to title.
    const db::Row t = taskRow(id);
    QCOMPARE(t.text(QStringLiteral("rctitle")), QStringLiteral("周报"));
    QCOMPARE(t.text(QStringLiteral("title")), QStringLiteral("完成季度总结"));
    QCOMPARE(t.integer(QStringLiteral("styletype")), 9);
    QCOMPARE(t.text(QStringLiteral("startdtime")), QStringLiteral("2024-03-04 09:00:00"));
    QCOMPARE(t.text(QStringLiteral("enddtime")), QStringLiteral("2024-03-04 10:30:00"));
    // Priority index 2 becomes tasklevel 1.
    QCOMPARE(t.integer(QStringLiteral("tasklevel")), 1);
    // The same progress value read from the bar above.
    QCOMPARE(t.integer(QStringLiteral("progress")), progress);
    QCOMPARE(t.text(QStringLiteral("remarck")), QStringLiteral("带上报告"));
    QCOMPARE(t.integer(QStringLiteral("isalarm")), 1);
    QCOMPARE(t.integer(QStringLiteral("txfs")), 1);
    QCOMPARE(t.integer(QStringLiteral("txfstqnum")), 90);
    QCOMPARE(t.integer(QStringLiteral("txfstqtype")), 0);
    // A sound of res/sound/ is stored by its name alone, so it survives a move of the data root.
    QCOMPARE(t.text(QStringLiteral("soundfile")), QStringLiteral("a.wav"));
    // No program is stored while a sound is chosen.
    QCOMPARE(t.text(QStringLiteral("txsjfilename")), QString());
    QCOMPARE(t.text(QStringLiteral("daystr")), QStringLiteral("1,1,0,0,0,0,0,1"));
    // The weekly series stores activelevel 2. occurrenceMode shows 1 for a daily series and 0 for
    // a task split off one occurrence.
    QCOMPARE(t.integer(QStringLiteral("activelevel")), 2);
    // The repetition range is stored from the panel's start and end dates, and cfnum holds the
    // count of 6.
    QCOMPARE(t.text(QStringLiteral("activestdate")).left(10), QStringLiteral("2024-03-04"));
    QCOMPARE(t.text(QStringLiteral("activedate")).left(10), QStringLiteral("2024-03-24"));
    QCOMPARE(t.integer(QStringLiteral("cfnum")), 6);
    QCOMPARE(t.integer(QStringLiteral("cffs")), 1);
    QCOMPARE(t.integer(QStringLiteral("sxqd")), 70);
    QCOMPARE(t.text(QStringLiteral("text1")), QStringLiteral("答1"));
    QCOMPARE(t.text(QStringLiteral("text4")), QStringLiteral("答4"));
    QCOMPARE(t.text(QStringLiteral("text5")), QStringLiteral("按时完成"));
    QCOMPARE(t.integer(QStringLiteral("sfsxmb")), 1);
    // The label text is stored exactly as typed, besides the per-name links checked below.
    QCOMPARE(t.text(QStringLiteral("placenames")), QStringLiteral("工作 新标签"));
    // existfile stays 0 because no attachment was added.
    QCOMPARE(t.integer(QStringLiteral("existfile")), 0);
    QCOMPARE(t.integer(QStringLiteral("parentid")), 0);
    // A top-level task has parentid 0 and nodelevel 0.
    QCOMPARE(t.integer(QStringLiteral("nodelevel")), 0);

    // Mondays first, then Sundays; each reminded 90 minutes before its start, none yet due.
    auto rows = db_->query(
        QStringLiteral("select startdate,enddate,alarmdate,gqwtx,isgroup,rwjindw,tasklevel,styletype,activelevel,"
                       "rctitle,isalarm,soundfile from rctable where groupid=? order by id"),
        {id});
    // Each schedule row copies the task's progress, tasklevel, style, activelevel, subject, alarm
    // flag and sound. gqwtx is 0 for all six because every alarm lies after now_, and isgroup is
    // 1.
    QVERIFY(rows.isOk());
    QStringList starts, ends, alarms;
    for (const db::Row& r : rows->rows) {
      starts << r.at(0).toString();
      // mid(11) drops the "yyyy-MM-dd " part and keeps only the end time.
      ends << r.at(1).toString().mid(11);
      alarms << r.at(2).toString();
      QCOMPARE(r.at(3).toLongLong(), 0);
      QCOMPARE(r.at(4).toLongLong(), 1);
      QCOMPARE(r.at(5).toLongLong(), progress);
      QCOMPARE(r.at(6).toLongLong(), 1);
      QCOMPARE(r.at(7).toLongLong(), 9);
      QCOMPARE(r.at(8).toLongLong(), 2);
      QCOMPARE(r.at(9).toString(), QStringLiteral("周报"));
      QCOMPARE(r.at(10).toLongLong(), 1);
      QCOMPARE(r.at(11).toString(), QStringLiteral("a.wav"));
    }
    // In id order the three Mondays come before the three Sundays, so rows are inserted weekday by
    // weekday, not in date order.
    QCOMPARE(starts, (QStringList{QStringLiteral("2024-03-04 09:00:00"), QStringLiteral("2024-03-11 09:00:00"),
                                  QStringLiteral("2024-03-18 09:00:00"), QStringLiteral("2024-03-10 09:00:00"),
                                  QStringLiteral("2024-03-17 09:00:00"), QStringLiteral("2024-03-24 09:00:00")}));
    QCOMPARE(ends, QStringList(6, QStringLiteral("10:30:00")));
    // 09:00 minus 90 minutes gives 07:30, on the first and the last occurrence alike.
    QCOMPARE(alarms.first(), QStringLiteral("2024-03-04 07:30:00"));
    QCOMPARE(alarms.last(), QStringLiteral("2024-03-24 07:30:00"));

    // One link per label, in typed order.
    QCOMPARE(column(QStringLiteral("select placename from tasklinkplace where taskid=? order by rowid"), {id}),
             (QStringList{QStringLiteral("工作"), QStringLiteral("新标签")}));
    // The answered question adds 新标签 to taskplaces exactly once.
    QCOMPARE(count(QStringLiteral("select count(*) from taskplaces where placesname=?"), {QStringLiteral("新标签")}), 1);
    // One useraction row per assignee, linked to the task with typestr 任务 and the trimmed subject.
    // They are in the chooser's order.
    QCOMPARE(column(QStringLiteral("select useruid from useraction where linkid=? and typestr=? and titlemsg=? "
                                   "order by id"),
                    {id, QStringLiteral("任务"), QStringLiteral("周报")}),
             (QStringList{QString::number(people.at(0).contactKey), QString::number(people.at(1).contactKey)}));
    // The service's tree carries the new task.
    QVERIFY(service_->tree().contains(id));
  }

  // Each reminder rule reads its own controls.
  void reminderRules_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<bool>("past");
    // "At a time" uses remindTime (07:15) on the start day, 2024-03-05.
    QTest::newRow("at a time on the start day") << QStringLiteral("ruleAtTime") << 0 << 0 << QStringLiteral("2024-03-05 07:15:00") << false;
    // 2 in unit index 1 before the 09:00 start gives 07:00, so unit 1 counts hours.
    QTest::newRow("2 hours before the start") << QStringLiteral("ruleBeforeStart") << 2 << 1 << QStringLiteral("2024-03-05 07:00:00") << false;
    // 1 in unit index 2 before the end at 2024-03-06 18:00 gives 2024-03-05 18:00, so unit 2
    // counts days.
    QTest::newRow("1 day before the end") << QStringLiteral("ruleBeforeEnd") << 1 << 2 << QStringLiteral("2024-03-05 18:00:00") << false;
    // 5 days before 2024-03-05 09:00 gives 2024-02-29 09:00, since 2024 is a leap year. That is
    // before now_ (2024-03-01 08:00), so gqwtx is 1.
    QTest::newRow("5 days before the start is past") << QStringLiteral("ruleBeforeStart") << 5 << 2 << QStringLiteral("2024-02-29 09:00:00") << true;
  }
  void reminderRules() {
    QFETCH(QString, rule);
    QFETCH(int, amount);
    QFETCH(int, unit);
    QFETCH(QString, alarm);
    QFETCH(bool, past);
    editor_->startNew();
    w<QLineEdit>("subject")->setText(QStringLiteral("提醒"));
    setStart("2024-03-05 09:00");
    setEnd("2024-03-06 18:00");
    w<QGroupBox>("remind")->setChecked(true);
    // The rule's radio button is found by the object name held in the data row.
    editor_->findChild<QRadioButton*>(rule)->click();
    // remindTime is set in every row; only the at-time rule uses it.
    w<QTimeEdit>("remindTime")->setTime(QTime(7, 15));
    const bool end = rule == u"ruleBeforeEnd";
    // Amount and unit go into the boxes of the chosen rule: the end boxes for "ruleBeforeEnd", the
    // start boxes otherwise.
    w<QSpinBox>(end ? "beforeEndAmount" : "beforeStartAmount")->setValue(amount);
    w<QComboBox>(end ? "beforeEndUnit" : "beforeStartUnit")->setCurrentIndex(unit);
    // The other rule's boxes are disabled and play no part.
    QVERIFY(!w<QSpinBox>(end ? "beforeStartAmount" : "beforeEndAmount")->isEnabled());
    // With repetition off, exactly one schedule row is written, and it carries the alarm.
    QVERIFY(editor_->save());
    auto rows = db_->query(QStringLiteral("select alarmdate,gqwtx from rctable where groupid=?"),
                           {editor_->savedTaskId()});
    QVERIFY(rows.isOk());
    QCOMPARE(rows->size(), 1);
    QCOMPARE(rows->first().at(0).toString(), alarm);
    QCOMPARE(rows->first().at(1).toLongLong(), past ? 1 : 0);
  }

  void aReminderOrRepetitionNeedsStartAndEnd_data() {
    QTest::addColumn<bool>("remind");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("end");
    // Each row leaves out a start or an end that the reminder or the repetition needs.
    QTest::newRow("reminder without an end") << true << false << true << false;
    QTest::newRow("reminder without a start") << true << false << false << true;
    QTest::newRow("repetition without either") << false << true << false << false;
  }
  void aReminderOrRepetitionNeedsStartAndEnd() {
    QFETCH(bool, remind);
    QFETCH(bool, repeat);
    QFETCH(bool, start);
    QFETCH(bool, end);
    const qint64 before = count(QStringLiteral("select count(*) from mytask"));
    editor_->startNew();
    editor_->show();
    w<QLineEdit>("subject")->setText(QStringLiteral("检查"));
    if (start) setStart("2024-03-05 09:00");
    if (end) setEnd("2024-03-05 10:00");
    w<QGroupBox>("remind")->setChecked(remind);
    w<QCheckBox>("repeats")->setChecked(repeat);
    // The save is refused with one warning, the dialog stays visible and no mytask row is added.
    QVERIFY(!editor_->save());
    QCOMPARE(MessageGateway::history().size(), 1);
    const MessageRequest m = MessageGateway::history().first();
    QCOMPARE(m.text, QStringLiteral("请设定开始、结束时间，否则不能进行任务提醒、任务重复！"));
    QCOMPARE(m.icon, MsgIcon::Warning);
    QCOMPARE(m.caption, QStringLiteral("Velora"));
    QVERIFY(editor_->isVisible());
    // The count taken before startNew proves nothing was written.
    QCOMPARE(count(QStringLiteral("select count(*) from mytask")), before);
  }

  void aTaskWithoutDatesSavesWithoutScheduleRows() {
    editor_->startNew();
    w<QLineEdit>("subject")->setText(QStringLiteral("随手记"));
    QVERIFY(editor_->save());
    const qint64 id = editor_->savedTaskId();
    // A task without dates stores NULL in startdtime and gets no schedule rows at all.
    QVERIFY(taskRow(id).isNull(QStringLiteral("startdtime")));
    QCOMPARE(count(QStringLiteral("select count(*) from rctable where groupid=?"), {id}), 0);
  }

  void aBlankSubjectAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("staysOpen");
    // Yes returns to the task page with the dialog open. No closes without saving. Cancel leaves
    // the dialog on the page where it was.
    QTest::newRow("Yes: back to the subject") << int(QMessageBox::Yes) << true;
    QTest::newRow("No: closes without saving") << int(QMessageBox::No) << false;
    QTest::newRow("Cancel: nothing happens") << int(QMessageBox::Cancel) << true;
  }
  void aBlankSubjectAsks() {
    QFETCH(int, answer);
    QFETCH(bool, staysOpen);
    const qint64 before = count(QStringLiteral("select count(*) from mytask"));
    // The answer is keyed by the blank-subject question, so only that question gets this row's
    // button.
    answers_.insert(S(kBlankSubjectQuestion), QMessageBox::StandardButton(answer));
    editor_->startNew();
    editor_->show();
    // Waiting for the window to be exposed makes the isVisible check below meaningful.
    QVERIFY(QTest::qWaitForWindowExposed(editor_.get()));
    // The dialog starts on the files page, so a jump back to the task page can be seen.
    editor_->pages()->setCurrentIndex(kPageFiles);
    // A subject of spaces only counts as blank.
    w<QLineEdit>("subject")->setText(QStringLiteral("   "));
    QVERIFY(!editor_->save());
    QCOMPARE(MessageGateway::history().size(), 1);
    QCOMPARE(MessageGateway::history().first().text, QStringLiteral("主题不能为空，是否重新填写？"));
    QCOMPARE(MessageGateway::history().first().icon, MsgIcon::Question);
    QCOMPARE(MessageGateway::history().first().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(editor_->isVisible(), staysOpen);
    if (answer == QMessageBox::Yes) QCOMPARE(editor_->pages()->currentIndex(), int(kPageTask));
    if (answer == QMessageBox::Cancel) QCOMPARE(editor_->pages()->currentIndex(), int(kPageFiles));
    // None of the three answers saves anything.
    QCOMPARE(count(QStringLiteral("select count(*) from mytask")), before);
  }

  // No skips a name, "全部" is refused with a warning, Cancel stops the labelling but not the save.
  void labelQuestions() {
    answers_.insert(LabelNotFoundQuestion(QStringLiteral("家务")), QMessageBox::No);
    editor_->startNew();
    w<QLineEdit>("subject")->setText(QStringLiteral("打扫"));
    // Commas and spaces both separate names, and the quotes keep "读 书" as one name. 工作 already
    // exists. 家务 is answered No and skipped. 全部 gets the default Yes and is then refused with a
    // warning. 读 书 gets Yes and is linked.
    w<QLineEdit>("labels")->setText(QStringLiteral("工作,家务 全部 \"读 书\""));
    QVERIFY(editor_->save());
    const qint64 id = editor_->savedTaskId();
    QCOMPARE(column(QStringLiteral("select placename from tasklinkplace where taskid=? order by rowid"), {id}),
             (QStringList{QStringLiteral("工作"), QStringLiteral("读 书")}));
    QCOMPARE(questionsAsked(), (QStringList{QStringLiteral("标签 家务 没有找到，添加新的标签吗？"),
                                            QStringLiteral("标签 全部 没有找到，添加新的标签吗？"),
                                            QStringLiteral("不能添加标签 全部！"),
                                            QStringLiteral("标签 读 书 没有找到，添加新的标签吗？")}));
    // The third message, the refusal of 全部, is a warning rather than a question.
    QCOMPARE(MessageGateway::history().at(2).icon, MsgIcon::Warning);
    // placenames keeps the raw text, skipped and refused names included.
    QCOMPARE(taskRow(id).text(QStringLiteral("placenames")), QStringLiteral("工作,家务 全部 \"读 书\""));

    // The history is cleared so only the second save's questions are counted.
    MessageGateway::clearHistory();
    // Cancel on the first unknown name ends the labelling: 乙 is never asked about and no link is
    // made, yet the save still succeeds.
    answers_.insert(LabelNotFoundQuestion(QStringLiteral("甲")), QMessageBox::Cancel);
    editor_->startNew();
    w<QLineEdit>("subject")->setText(QStringLiteral("取消标签"));
    w<QLineEdit>("labels")->setText(QStringLiteral("甲 乙"));
    QVERIFY(editor_->save());
    QCOMPARE(questionsAsked(), QStringList{QStringLiteral("标签 甲 没有找到，添加新的标签吗？")});
    QCOMPARE(count(QStringLiteral("select count(*) from tasklinkplace where taskid=?"), {editor_->savedTaskId()}), 0);
  }

  // A name longer than its column is refused with a message; the dialog stays with the text as typed.
  void anOverlongLabelIsRefusedAndKeptForEditing() {
    const qint64 before = count(QStringLiteral("select count(*) from mytask"));
    editor_->startNew();
    editor_->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor_.get()));
    w<QLineEdit>("subject")->setText(QStringLiteral("长标签"));
    // The second name is 251 characters long, one more than the limit of 250 named in the message.
    const QString typed = QStringLiteral("工作 ") + QString(251, QChar(u'长'));
    w<QLineEdit>("labels")->setText(typed);
    // The dialog is put on the files page to show that the refusal brings it back to the task
    // page.
    editor_->pages()->setCurrentIndex(int(kPageFiles));
    QVERIFY(!editor_->save());
    // Only the over-long name is named; 工作 causes no message.
    QCOMPARE(questionsAsked(),
             QStringList{QStringLiteral("标签“") + QString(251, QChar(u'长')) + QStringLiteral("”太长，不能超过250个字符！")});
    QCOMPARE(MessageGateway::history().first().icon, MsgIcon::Warning);
    QVERIFY(editor_->isVisible());
    QCOMPARE(editor_->pages()->currentIndex(), int(kPageTask));
    // The label field keeps the text exactly as typed, so it can be shortened in place.
    QCOMPARE(w<QLineEdit>("labels")->text(), typed);
    QCOMPARE(count(QStringLiteral("select count(*) from mytask")), before);

    // Shortened, it saves with every name.
    MessageGateway::clearHistory();
    // At exactly 250 characters the name is accepted and linked after 工作.
    w<QLineEdit>("labels")->setText(QStringLiteral("工作 ") + QString(250, QChar(u'长')));
    QVERIFY(editor_->save());
    QCOMPARE(column(QStringLiteral("select placename from tasklinkplace where taskid=? order by rowid"),
                    {editor_->savedTaskId()}),
             (QStringList{QStringLiteral("工作"), QString(250, QChar(u'长'))}));
  }

  void labelPickerAndStyleButtons() {
    QSignalSpy labelsChanged(editor_.get(), &TaskEditor::taskLabelsChanged);
    TaskEditorHooks hooks;
    QString offered;
    // The picker hook receives the field's current text. Here it sets the `deleted` flag and
    // returns new text, which then replaces the field and causes one taskLabelsChanged.
    hooks.pickLabels = [&](QWidget*, const QString& text, bool* deleted) {
      offered = text;
      *deleted = true;
      return std::optional<QString>(QStringLiteral("学习 健康 "));
    };
    int styleRuns = 0;
    // Stands in for the style editor by saving a new day style straight into the database and
    // returning true. The editor then refills its list with one more entry and keeps the selection
    // on data 4.
    hooks.editStyles = [&](QWidget*) {
      ++styleRuns;
      DayStyleEdit edit;
      edit.name = QStringLiteral("读书会");
      edit.colour = StyleColour::fromRgb(10, 20, 30);
      // A failed style save aborts the run, since the count check below depends on it.
      if (!SaveDayStyle(*db_, *paths_, edit).ok) qFatal("style not saved");
      return true;
    };
    editor_->setHooks(hooks);
    editor_->startNew();
    w<QLineEdit>("labels")->setText(QStringLiteral("工作 "));
    w<QPushButton>("labelsButton")->click();
    QCOMPARE(offered, QStringLiteral("工作 "));
    QCOMPARE(w<QLineEdit>("labels")->text(), QStringLiteral("学习 健康 "));
    QCOMPARE(labelsChanged.count(), 1);

    auto* style = w<QComboBox>("style");
    const int before = style->count();
    style->setCurrentIndex(style->findData(4));
    w<QPushButton>("styleButton")->click();
    QCOMPARE(styleRuns, 1);
    QCOMPARE(style->count(), before + 1);
    QVERIFY(style->findText(QStringLiteral("读书会")) >= 0);
    // The selection made before the button is kept after the list is refilled.
    QCOMPARE(style->currentData().toInt(), 4);
  }

  void soundAndProgram() {
    editor_->startNew();
    // Nothing of the reminder can be used until "提醒" is ticked.
    for (const char* name : {"ruleAtTime", "playSound", "runProgram"}) QVERIFY(!w<QRadioButton>(name)->isEnabled());
    QVERIFY(!w<QPushButton>("trySound")->isEnabled());
    QVERIFY(!w<QComboBox>("sounds")->isEnabled());
    w<QGroupBox>("remind")->setChecked(true);
    QVERIFY(w<QPushButton>("trySound")->isEnabled());
    auto* sounds = w<QComboBox>("sounds");
    sounds->setCurrentIndex(sounds->findText(QStringLiteral("a.wav")));
    w<QPushButton>("trySound")->click();
    // A listed name plays from its full path under res/sound/, without any message.
    QCOMPARE(platform_->fakeSound().played, QStringList{paths_->file(QStringLiteral("res/sound/a.wav"))});
    QVERIFY(MessageGateway::history().isEmpty());

    sounds->setCurrentIndex(sounds->findText(QStringLiteral("b.mid")));
    w<QPushButton>("trySound")->click();
    // b.mid is not played: the played list still has one entry and a warning is shown instead.
    QCOMPARE(platform_->fakeSound().played.size(), 1);
    QCOMPARE(questionsAsked(), QStringList{QStringLiteral("该文件无法正常试听！")});

    // The program file is made in the temporary root, outside res/sound/.
    const QString program = dir_->filePath(QStringLiteral("备份.sh"));
    QVERIFY(writeFileTaskeditor(program, "#!/bin/sh\n"));
    QString filter;
    TaskEditorHooks hooks;
    // The file dialog hook records the filter it is given and returns the program's path.
    hooks.openFile = [&](QWidget*, const QString&, const QString& f) {
      filter = f;
      return program;
    };
    editor_->setHooks(hooks);
    // The program field stays disabled until "runProgram" is chosen.
    QVERIFY(!w<QLineEdit>("program")->isEnabled());
    w<QRadioButton>("runProgram")->click();
    w<QPushButton>("browse")->click();
    QVERIFY(filter.startsWith(QStringLiteral("所有文件")));
    QVERIFY(w<QRadioButton>("runProgram")->isChecked());
    // The field shows only the file name, while mytask stores the full path in txsjfilename with
    // soundfile empty.
    QCOMPARE(w<QLineEdit>("program")->text(), QStringLiteral("备份.sh"));
    w<QLineEdit>("subject")->setText(QStringLiteral("跑脚本"));
    setStart("2024-03-02 22:00");
    setEnd("2024-03-02 23:00");
    QVERIFY(editor_->save());
    const db::Row t = taskRow(editor_->savedTaskId());
    QCOMPARE(t.text(QStringLiteral("txsjfilename")), program);
    QCOMPARE(t.text(QStringLiteral("soundfile")), QString());

    // Loading shows the program again, since no sound is stored.
    editor_->startEdit(editor_->savedTaskId());
    QVERIFY(w<QRadioButton>("runProgram")->isChecked());
    QCOMPARE(w<QLineEdit>("program")->text(), QStringLiteral("备份.sh"));
  }

  // A sound or program that cannot be found right now (another machine, an unmounted drive) is
  // shown as missing and written back unchanged; a bare sound name is found under res/sound/.
  void missingSoundAndProgramAreKept() {
    editor_->startNew();
    w<QLineEdit>("subject")->setText(QStringLiteral("提醒"));
    setStart("2024-03-02 22:00");
    setEnd("2024-03-02 23:00");
    w<QGroupBox>("remind")->setChecked(true);
    // The task is saved once with a reminder, and each case below then edits its stored paths
    // directly.
    QVERIFY(editor_->save());
    const qint64 id = editor_->savedTaskId();
    struct Case {
      const char* sound;
      const char* program;
      bool runProgram;
    } cases[] = {
        // Only one of the two is stored, as the save writes it.
        {"/mnt/gone/铃声.wav", "", false},
        {"", "/mnt/gone/run.sh", true},
        {"/old/home/velora/res/sound/b.mid", "", false},  // found by name under res/sound/
        {"b.mid", "", false},
    };
    for (const Case& c : cases) {
      QVERIFY(db_->exec(QStringLiteral("update mytask set soundfile=?, txsjfilename=? where id=?"),
                        {QString::fromUtf8(c.sound), QString::fromUtf8(c.program), id}));
      QVERIFY(editor_->startEdit(id));
      auto* sounds = w<QComboBox>("sounds");
      // Only the "/mnt" paths are missing. The "/old/..." path and the bare "b.mid" both resolve
      // to res/sound/b.mid.
      const bool soundMissing = QByteArrayView(c.sound).startsWith("/mnt");
      if (*c.sound) {
        QVERIFY(sounds->currentIndex() >= 0);
        // The item's data holds the stored text unchanged; only the shown text gets the "（文件不存在）"
        // suffix when the file is missing.
        QCOMPARE(sounds->currentData().toString(), QString::fromUtf8(c.sound));
        QCOMPARE(sounds->currentText().endsWith(QStringLiteral("（文件不存在）")), soundMissing);
      }
      if (*c.program) {
        // A missing program shows its file name with the suffix, and the full stored path as the
        // tooltip.
        QCOMPARE(w<QLineEdit>("program")->text(), QStringLiteral("run.sh（文件不存在）"));
        QCOMPARE(w<QLineEdit>("program")->toolTip(), QString::fromUtf8(c.program));
      }
      QCOMPARE(w<QRadioButton>("runProgram")->isChecked(), c.runProgram);
      // A save that only changes the subject writes both paths back as they were.
      w<QLineEdit>("subject")->setText(QStringLiteral("提醒（改）"));
      // Changing only the subject writes both stored paths back unchanged, to mytask and to the
      // one schedule row alike.
      QVERIFY(editor_->save());
      const db::Row t = taskRow(id);
      QCOMPARE(t.text(QStringLiteral("soundfile")), QString::fromUtf8(c.sound));
      QCOMPARE(t.text(QStringLiteral("txsjfilename")), QString::fromUtf8(c.program));
      QCOMPARE(column(QStringLiteral("select soundfile from rctable where groupid=?"), {id}),
               QStringList{QString::fromUtf8(c.sound)});
      QCOMPARE(column(QStringLiteral("select programfile from rctable where groupid=?"), {id}),
               QStringList{QString::fromUtf8(c.program)});
    }
    // "试听" finds a bare name, or an old full path, under res/sound/.
    QVERIFY(db_->exec(QStringLiteral("update mytask set soundfile=? where id=?"),
                      {QStringLiteral("/old/home/velora/res/sound/a.wav"), id}));
    QVERIFY(editor_->startEdit(id));
    w<QPushButton>("trySound")->click();
    QCOMPARE(platform_->fakeSound().played, QStringList{paths_->file(QStringLiteral("res/sound/a.wav"))});
  }

  // Embedded and linked files: added, stored with the save, listed on loading, opened, saved as,
  // and deleted at once.
  void attachments() {
    const QString report = dir_->filePath(QStringLiteral("报告.txt"));
    const QString linked = dir_->filePath(QStringLiteral("链接.pdf"));
    QVERIFY(writeFileTaskeditor(report, "hello"));
    QVERIFY(writeFileTaskeditor(linked, "%PDF"));
    // Each addAttachment takes the next file and the next kind: the report as embedded (true),
    // then the PDF as a link (false).
    QStringList toOpen = {report, linked};
    QList<bool> kinds = {true, false};
    QString saveTarget;
    TaskEditorHooks hooks;
    hooks.openFile = [&](QWidget*, const QString&, const QString&) { return toOpen.takeFirst(); };
    hooks.chooseAttachmentKind = [&](QWidget*, const QString&) { return std::optional<bool>(kinds.takeFirst()); };
    // The save dialog must be offered the attachment's file name; any other suggestion aborts the
    // run.
    hooks.saveFile = [&](QWidget*, const QString&, const QString& suggested) {
      if (suggested != u"报告.txt") qFatal("unexpected suggested name");
      return saveTarget;
    };
    editor_->setHooks(hooks);

    editor_->startNew();
    w<QLineEdit>("subject")->setText(QStringLiteral("带附件"));
    editor_->addAttachment();
    editor_->addAttachment();
    QTreeWidget* list = editor_->attachmentList();
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("报告.txt"));
    // The time shown is now_, not the file's own time.
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("2024-03-01 08:00:00"));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("附件"));
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("附件链接"));
    QVERIFY(editor_->save());
    const qint64 id = editor_->savedTaskId();
    // Saving stores both rows and sets existfile to 1.
    QCOMPARE(taskRow(id).integer(QStringLiteral("existfile")), 1);
    auto rows = db_->query(QStringLiteral("select filename,filesize,fileblob from dbsxfile where rcid=? order by id"), {id});
    QVERIFY(rows.isOk());
    QCOMPARE(rows->size(), 2);
    // Embedded rows store the full source path, "1" in filesize and the file's bytes. Linked rows
    // store "-1" and a NULL blob.
    QCOMPARE(rows->rows.at(0).at(0).toString(), report);
    QCOMPARE(rows->rows.at(0).at(1).toString(), QStringLiteral("1"));
    QCOMPARE(rows->rows.at(0).at(2).toByteArray(), QByteArray("hello"));
    QCOMPARE(rows->rows.at(1).at(1).toString(), QStringLiteral("-1"));
    QVERIFY(rows->rows.at(1).at(2).isNull());

    // Reopened: both listed; the menu offers "删除", "打开...", "另存为..." only with a row chosen.
    QVERIFY(editor_->startEdit(id));
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->text(2), QStringLiteral("附件链接"));
    QStringList menu;
    for (QAction* a : editor_->attachmentMenu()->actions()) menu << a->text();
    QCOMPARE(menu, (QStringList{QStringLiteral("添加"), QStringLiteral("删除"), QStringLiteral("打开..."),
                                QStringLiteral("另存为...")}));
    // Emitting the signal opens the menu without a mouse click. With no row chosen, only "添加" is
    // enabled.
    emit list->customContextMenuRequested(QPoint(2, 2));
    for (QAction* a : editor_->attachmentMenu()->actions()) QCOMPARE(a->isEnabled(), a->text() == u"添加");
    // The menu is closed so the next emit opens it afresh.
    editor_->attachmentMenu()->close();

    // The embedded file is written to the private runtime folder (owner-only) and opened from
    // there; the original is not needed, and nothing is written beside the database.
    QVERIFY(QFile::remove(report));
    list->setCurrentItem(list->topLevelItem(0));
    emit list->customContextMenuRequested(QPoint(2, 2));
    for (QAction* a : editor_->attachmentMenu()->actions()) QVERIFY(a->isEnabled());
    editor_->attachmentMenu()->close();
    editor_->openAttachment();
    const QString opened = QDir(docs::OpenedFilesFolder()).filePath(QStringLiteral("报告.txt"));
    // The copy goes under XDG_RUNTIME_DIR, not into the data root's temp folder, and has no group
    // or other read permission.
    QVERIFY(opened.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR")));
    QVERIFY(!QFileInfo::exists(QDir(paths_->tempDir()).filePath(QStringLiteral("报告.txt"))));
    QCOMPARE(QFileInfo(opened).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The shell is asked once, with ShellOpenFile on that copy, and the copy holds the stored
    // "hello".
    QCOMPARE(platform_->fakeShell().calls.size(), 1);
    QCOMPARE(platform_->fakeShell().calls.first().routine, QStringLiteral("ShellOpenFile"));
    QCOMPARE(platform_->fakeShell().calls.first().argument, opened);
    QCOMPARE(readFileTaskeditor(opened), QByteArray("hello"));

    // "另存为..." without an extension takes the attachment's.
    saveTarget = dir_->filePath(QStringLiteral("副本"));
    // The target "副本" has no extension, so ".txt" from the attachment is appended.
    editor_->saveAttachmentAs();
    QCOMPARE(readFileTaskeditor(saveTarget + QStringLiteral(".txt")), QByteArray("hello"));

    // A link whose file is gone cannot be opened.
    QVERIFY(QFile::remove(linked));
    list->setCurrentItem(list->topLevelItem(1));
    // The removed linked file leads to one message, and the shell is not called again (still one
    // call).
    editor_->openAttachment();
    QCOMPARE(questionsAsked(), QStringList{QStringLiteral("打开失败!文件不存在。")});
    QCOMPARE(platform_->fakeShell().calls.size(), 1);

    // Deleting goes to the database at once, and the attachment mark follows.
    QSignalSpy changed(editor_.get(), &TaskEditor::attachmentsChanged);
    list->setCurrentItem(list->topLevelItem(0));
    // Each delete removes the database row at once. existfile stays 1 while one attachment remains
    // and becomes 0 after the last. attachmentsChanged fires once per delete.
    editor_->deleteAttachment();
    QCOMPARE(count(QStringLiteral("select count(*) from dbsxfile where rcid=?"), {id}), 1);
    QCOMPARE(taskRow(id).integer(QStringLiteral("existfile")), 1);
    // The current row is set again because the list has shrunk.
    list->setCurrentItem(list->topLevelItem(0));
    editor_->deleteAttachment();
    QCOMPARE(count(QStringLiteral("select count(*) from dbsxfile where rcid=?"), {id}), 0);
    QCOMPARE(taskRow(id).integer(QStringLiteral("existfile")), 0);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(list->topLevelItemCount(), 0);
  }

  // An attachment not stored yet leaves the list only; its file is opened and copied from its path.
  void unsavedAttachments() {
    const QString file = dir_->filePath(QStringLiteral("清单.md"));
    QVERIFY(writeFileTaskeditor(file, "- a"));
    TaskEditorHooks hooks;
    hooks.openFile = [&](QWidget*, const QString&, const QString&) { return file; };
    hooks.chooseAttachmentKind = [](QWidget*, const QString&) { return std::optional<bool>(true); };
    hooks.saveFile = [&](QWidget*, const QString&, const QString&) { return dir_->filePath(QStringLiteral("out")); };
    editor_->setHooks(hooks);
    editor_->startNew();
    editor_->addAttachment();
    // An unsaved attachment opens from its source's absolute path.
    editor_->openAttachment();
    QCOMPARE(platform_->fakeShell().calls.first().argument, QFileInfo(file).absoluteFilePath());
    editor_->saveAttachmentAs();
    // The target "out" gets the source's ".md" extension.
    QCOMPARE(readFileTaskeditor(dir_->filePath(QStringLiteral("out.md"))), QByteArray("- a"));
    // Deleting an unsaved attachment only removes it from the list; no dbsxfile row exists or is
    // touched.
    editor_->deleteAttachment();
    QCOMPARE(editor_->attachmentRows().size(), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from dbsxfile where filename=?"), {file}), 0);

    // A dialog cancelled adds nothing.
    hooks.chooseAttachmentKind = [](QWidget*, const QString&) { return std::optional<bool>(); };
    editor_->setHooks(hooks);
    editor_->addAttachment();
    QCOMPARE(editor_->attachmentRows().size(), 0);
  }

  // Loading shows what was saved; saving again regenerates the schedule rows with the new progress
  // and priority.
  void editAndSaveAgain() {
    // Three daily rows: 2024-03-04, 05 and 06 at 06:30.
    const qint64 id = saveDailyTask(QStringLiteral("晨跑"), "2024-03-04 06:30", "2024-03-04 07:00", 3);
    const QStringList oldRows = column(QStringLiteral("select id from rctable where groupid=?"), {id});
    QCOMPARE(oldRows.size(), 3);

    QVERIFY(editor_->startEdit(id));
    QCOMPARE(w<QLineEdit>("subject")->text(), QStringLiteral("晨跑"));
    QVERIFY(w<QCheckBox>("startOn")->isChecked());
    QCOMPARE(w<QTimeEdit>("startTime")->time(), QTime(6, 30));
    QVERIFY(w<QCheckBox>("repeats")->isChecked());
    QVERIFY(editor_->repetitionPanel()->kindButton(kRepeatDaily)->isChecked());
    QCOMPARE(editor_->repetitionPanel()->count()->value(), 3);
    // The end date shown is derived from the stored count of 3.
    QCOMPARE(editor_->repetitionPanel()->endDate()->date(), D("2024-03-06"));

    w<PercentBar>("progress")->setValue(60);
    w<QComboBox>("priority")->setCurrentIndex(1);
    // Raising the count to 4 adds 2024-03-07.
    editor_->repetitionPanel()->count()->setValue(4);
    // Saving an edited task keeps its id.
    QVERIFY(editor_->save());
    QCOMPARE(editor_->savedTaskId(), id);
    auto rows = db_->query(QStringLiteral("select id,rwjindw,tasklevel,startdate from rctable where groupid=? order by id"), {id});
    QVERIFY(rows.isOk());
    QCOMPARE(rows->size(), 4);
    for (const db::Row& r : rows->rows) {
      // Every schedule row has a new id, so saving again replaces the old rows rather than
      // updating them. Each new row carries progress 60 and tasklevel 0.
      QVERIFY(!oldRows.contains(r.at(0).toString()));
      QCOMPARE(r.at(1).toLongLong(), 60);
      // Priority index 1 stores tasklevel 0.
      QCOMPARE(r.at(2).toLongLong(), 0);
    }
    QCOMPARE(rows->rows.last().at(3).toString(), QStringLiteral("2024-03-07 06:30:00"));
  }

  void aMissingTaskGivesAnEmptyForm() {
    // An unknown id makes startEdit return false and leaves an empty form with record id 0.
    QVERIFY(!editor_->startEdit(987654));
    QCOMPARE(w<QLineEdit>("subject")->text(), QString());
    QCOMPARE(editor_->record().id, 0);
  }

  void newSubTask() {
    const qint64 parent = saveDailyTask(QStringLiteral("项目"), "2024-03-04 09:00", "2024-03-04 10:00", 1);
    // Passing a parent id makes the next save a child of that task.
    editor_->startNew(parent);
    w<QLineEdit>("subject")->setText(QStringLiteral("子任务一"));
    QVERIFY(editor_->save());
    const db::Row child = taskRow(editor_->savedTaskId());
    QCOMPARE(child.integer(QStringLiteral("parentid")), parent);
    // The child's nodelevel is one more than its parent's, and the service's tree links the two.
    QCOMPARE(child.integer(QStringLiteral("nodelevel")), taskRow(parent).integer(QStringLiteral("nodelevel")) + 1);
    QCOMPARE(service_->tree().parentOf(editor_->savedTaskId()), parent);
  }

  // One occurrence split off: a new task takes that row; the series and its other rows stay.
  void occurrenceMode() {
    const qint64 series = saveDailyTask(QStringLiteral("例会"), "2024-03-04 09:00", "2024-03-04 10:00", 3);
    const QStringList rows = column(QStringLiteral("select id from rctable where groupid=? order by id"), {series});
    QCOMPARE(rows.size(), 3);
    // The middle row is the 2024-03-05 occurrence.
    const qint64 occurrence = rows.at(1).toLongLong();

    // The editor opens on that occurrence's times with the repeat tab hidden, repetition off and
    // record id 0, so the save creates a new task.
    QVERIFY(editor_->startOccurrence(series, occurrence, DT("2024-03-05 09:00"), DT("2024-03-05 10:00")));
    QVERIFY(!editor_->pages()->isTabVisible(kPageRepeat));
    QVERIFY(!w<QCheckBox>("repeats")->isChecked());
    QCOMPARE(w<QDateEdit>("startDate")->date(), D("2024-03-05"));
    QCOMPARE(editor_->record().id, 0);
    w<QLineEdit>("subject")->setText(QStringLiteral("例会（改到下午）"));
    // Only the times change, moving the occurrence to 14:00–15:00.
    w<QTimeEdit>("startTime")->setTime(QTime(14, 0));
    w<QTimeEdit>("endTime")->setTime(QTime(15, 0));
    QVERIFY(editor_->save());
    const qint64 split = editor_->savedTaskId();
    QVERIFY(split != series);

    // The series keeps its subject and activelevel 1; the split task gets activelevel 0.
    QCOMPARE(taskRow(series).text(QStringLiteral("rctitle")), QStringLiteral("例会"));
    QCOMPARE(taskRow(series).integer(QStringLiteral("activelevel")), 1);
    QCOMPARE(taskRow(split).integer(QStringLiteral("activelevel")), 0);
    // The series keeps only its first and third rows.
    QCOMPARE(column(QStringLiteral("select id from rctable where groupid=? order by id"), {series}),
             (QStringList{rows.at(0), rows.at(2)}));
    // The same rctable row, by id, now belongs to the split task with its subject, 14:00 start and
    // activelevel 0, so it is moved rather than deleted and recreated.
    auto moved = db_->query(QStringLiteral("select groupid,rctitle,startdate,activelevel from rctable where id=?"),
                            {occurrence});
    QVERIFY(moved.isOk());
    QCOMPARE(moved->first().at(0).toLongLong(), split);
    QCOMPARE(moved->first().at(1).toString(), QStringLiteral("例会（改到下午）"));
    QCOMPARE(moved->first().at(2).toString(), QStringLiteral("2024-03-05 14:00:00"));
    QCOMPARE(moved->first().at(3).toLongLong(), 0);
  }

  // The task split off an occurrence takes the series' assignees; stored attachments stay with the
  // series.
  void occurrenceModeAssigneesAndAttachments() {
    const qint64 series = saveDailyTask(QStringLiteral("周会"), "2024-03-04 09:00", "2024-03-04 10:00", 3);
    auto contacts = AssignableContacts(*db_);
    QVERIFY(contacts.isOk() && contacts->size() >= 2);
    // Two assignee links and one stored attachment are inserted straight into the database for the
    // series.
    for (int i = 0; i < 2; ++i)
      QVERIFY(db_->exec(QStringLiteral("insert into useraction (useruid,titlemsg,typestr,createdate,linkid) values (?,?,?,?,?)"),
                        {contacts->at(i).contactKey, QStringLiteral("周会"), QStringLiteral("任务"),
                         QStringLiteral("2024-03-01 08:00:00"), series}));
    QVERIFY(db_->exec(QStringLiteral("insert into dbsxfile (rcid,filename,filedatetime,filesize,fileblob) values (?,?,?,?,?)"),
                      {series, QStringLiteral("/tmp/议程.txt"), QStringLiteral("2024-03-01 08:00:00"), QStringLiteral("1"),
                       QByteArray("agenda")}));
    // existfile is set by hand, since the attachment row above bypassed the editor.
    QVERIFY(db_->exec(QStringLiteral("update mytask set existfile=1 where id=?"), {series}));
    const QStringList rows = column(QStringLiteral("select id from rctable where groupid=? order by id"), {series});
    QVERIFY(editor_->startOccurrence(series, rows.at(1).toLongLong(), DT("2024-03-05 09:00"), DT("2024-03-05 10:00")));
    // The occurrence form takes over the series' two assignees but lists no attachments.
    QCOMPARE(editor_->assignees().size(), 2);
    QCOMPARE(editor_->attachmentList()->topLevelItemCount(), 0);
    QVERIFY(editor_->save());
    const qint64 split = editor_->savedTaskId();
    const QString keys = QStringLiteral("select useruid from useraction where linkid=? order by useruid");
    // After the save the split task has the same two contact keys as the series.
    QCOMPARE(column(keys, {split}), column(keys, {series}));
    QCOMPARE(column(keys, {split}).size(), 2);
    // The attachment and its existfile mark stay with the series. The split task has neither, and
    // none of its schedule rows has fjnum 1.
    QCOMPARE(count(QStringLiteral("select count(*) from dbsxfile where rcid=?"), {series}), 1);
    QCOMPARE(count(QStringLiteral("select count(*) from dbsxfile where rcid=?"), {split}), 0);
    QCOMPARE(taskRow(series).integer(QStringLiteral("existfile")), 1);
    QCOMPARE(taskRow(split).integer(QStringLiteral("existfile")), 0);
    QCOMPARE(count(QStringLiteral("select count(*) from rctable where groupid=? and fjnum=1"), {split}), 0);
  }

  void fromAMemo() {
    // The lowest keyid of the seeded memos.
    const qint64 memo = count(QStringLiteral("select min(keyid) from usernote"));
    QVERIFY(memo > 0);
    // The memo text goes into remarks, and the goal gets a fixed text.
    editor_->startFromMemo(memo, QStringLiteral("买菜、交电费"));
    QCOMPARE(w<QLineEdit>("goal")->text(), QStringLiteral("新任务－从备忘录转入"));
    QCOMPARE(w<QPlainTextEdit>("remarks")->toPlainText(), QStringLiteral("买菜、交电费"));
    w<QLineEdit>("subject")->setText(QStringLiteral("家务"));
    QVERIFY(editor_->save());
    // Saving deletes the memo row and stores the fixed goal as title.
    QCOMPARE(count(QStringLiteral("select count(*) from usernote where keyid=?"), {memo}), 0);
    QCOMPARE(taskRow(editor_->savedTaskId()).text(QStringLiteral("title")), QStringLiteral("新任务－从备忘录转入"));
  }

  // The chooser lists every contact with names deciphered; its result replaces the assignees, and
  // a saved task loses the links of contacts taken off.
  void assignees() {
    auto contacts = AssignableContacts(*db_);
    QVERIFY(contacts.isOk());
    QStringList names;
    for (const Assignee& a : *contacts) names << a.name;
    // Both a contact stored enciphered and one stored plain appear deciphered, while a group name
    // does not.
    QVERIFY(names.contains(QStringLiteral("林建国")));  // stored enciphered
    QVERIFY(names.contains(QStringLiteral("周明")));    // stored plain
    QVERIFY(!names.contains(QStringLiteral("家人")));   // a group
    // The list holds exactly the userinfo rows with nodetype 2.
    QCOMPARE(qint64(contacts->size()), count(QStringLiteral("select count(*) from userinfo where nodetype=2")));

    editor_->startNew();
    w<QLineEdit>("subject")->setText(QStringLiteral("聚餐"));
    // Armed before the click, because the chooser runs modally and the click would block.
    whenModalOpensTaskeditor<AssigneeChooser>([](AssigneeChooser& chooser) {
      // Filtering on 林 hides the other entries. Every visible entry is ticked, and at least two
      // must show.
      chooser.filter(QStringLiteral("林"));
      int shown = 0;
      for (int i = 0; i < chooser.list()->count(); ++i) {
        QListWidgetItem* item = chooser.list()->item(i);
        if (item->isHidden()) continue;
        ++shown;
        item->setCheckState(Qt::Checked);
      }
      if (shown < 2) qFatal("filter shows too few");
      // Accepting the chooser replaces the editor's assignees with the ticked ones.
      chooser.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    w<QPushButton>("choosePeople")->click();
    QVERIFY(editor_->assignees().size() >= 2);
    for (const Assignee& a : editor_->assignees()) QVERIFY(a.name.contains(u'林'));
    QCOMPARE(editor_->assigneeList()->count(), editor_->assignees().size());
    // "newContact" stays disabled while no addNewContact hook is set.
    QVERIFY(!w<QPushButton>("newContact")->isEnabled());
    QVERIFY(editor_->save());
    const qint64 id = editor_->savedTaskId();
    const int chosen = int(editor_->assignees().size());
    // Saving writes one useraction row per chosen assignee.
    QCOMPARE(count(QStringLiteral("select count(*) from useraction where linkid=?"), {id}), chosen);

    // Reopened: the chooser shows them ticked; unticking the first removes its link on saving.
    QVERIFY(editor_->startEdit(id));
    QCOMPARE(editor_->assignees().size(), chosen);
    const qint64 dropped = editor_->assignees().first().contactKey;
    // Contacts are matched by the key in Qt::UserRole. The chooser must open with the current
    // assignees ticked, and the first one is unticked.
    whenModalOpensTaskeditor<AssigneeChooser>([dropped](AssigneeChooser& chooser) {
      int ticked = 0;
      for (int i = 0; i < chooser.list()->count(); ++i) {
        QListWidgetItem* item = chooser.list()->item(i);
        if (item->checkState() == Qt::Checked) ++ticked;
        if (item->data(Qt::UserRole).toLongLong() == dropped) item->setCheckState(Qt::Unchecked);
      }
      if (ticked < 2) qFatal("current assignees not ticked");
      chooser.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    editor_->chooseAssignees();
    QVERIFY(editor_->save());
    // Saving drops exactly the unticked contact's link.
    QCOMPARE(count(QStringLiteral("select count(*) from useraction where linkid=?"), {id}), chosen - 1);
    QCOMPARE(count(QStringLiteral("select count(*) from useraction where linkid=? and useruid=?"), {id, dropped}), 0);

    // "添加新人脉" works once the contact windows supply it.
    TaskEditorHooks hooks;
    // The hook returns a made-up contact. Setting it enables the button, and clicking appends the
    // contact at the end.
    hooks.addNewContact = [](QWidget*) { return std::optional<Assignee>(Assignee{4242, QStringLiteral("新朋友")}); };
    editor_->setHooks(hooks);
    QVERIFY(w<QPushButton>("newContact")->isEnabled());
    w<QPushButton>("newContact")->click();
    QCOMPARE(editor_->assignees().last().name, QStringLiteral("新朋友"));
  }

  void percentBarFollowsTheMouse() {
    PercentBar bar;
    // At 200 pixels wide, a click at x=50 gives 25 and one at x=199 gives 99, not 100. The End key
    // gives 100.
    bar.resize(200, 20);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy edited(&bar, &PercentBar::valueEdited);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(50, 10));
    QCOMPARE(bar.value(), 25);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(199, 10));
    QCOMPARE(bar.value(), 99);
    QTest::keyClick(&bar, Qt::Key_End);
    QCOMPARE(bar.value(), 100);
    // Both clicks and the key each emit valueEdited: three in all.
    QCOMPARE(edited.count(), 3);
  }

  // Pictures of every page for a person to look at (only when VELORA_SHOTS names a folder).
  void screenshots() {
    const QString folder = qEnvironmentVariable("VELORA_SHOTS");
    // Skipped unless VELORA_SHOTS names a folder.
    if (folder.isEmpty()) QSKIP("VELORA_SHOTS not set");
    QVERIFY(QDir().mkpath(folder));
    auto contacts = AssignableContacts(*db_);
    QVERIFY(contacts.isOk());
    const qint64 id = saveDailyTask(QStringLiteral("每周例会"), "2024-03-04 09:00", "2024-03-04 10:30", 8);
    // A sound on a drive that is not mounted now: shown as missing.
    QVERIFY(db_->exec(QStringLiteral("update mytask set soundfile=? where id=?"), {QStringLiteral("/media/u盘/提醒.wav"), id}));
    QVERIFY(editor_->startEdit(id));
    w<QLineEdit>("labels")->setText(QStringLiteral("工作 学习 "));
    w<QComboBox>("style")->setCurrentIndex(w<QComboBox>("style")->findData(9));
    w<QComboBox>("priority")->setCurrentIndex(1);
    w<PercentBar>("progress")->setValue(45);
    w<QPlainTextEdit>("remarks")->setPlainText(QStringLiteral("会前准备上周的进度报告。"));
    w<QGroupBox>("remind")->setChecked(true);
    w<QRadioButton>("ruleBeforeStart")->click();
    w<QSpinBox>("beforeStartAmount")->setValue(30);
    w<QComboBox>("beforeStartUnit")->setCurrentIndex(0);
    w<QLineEdit>("goal")->setText(QStringLiteral("每周同步项目进度"));
    w<QPlainTextEdit>("analysis1")->setPlainText(QStringLiteral("团队节奏一致，减少返工。"));
    w<PercentBar>("will")->setValue(80);
    w<QRadioButton>("reached")->click();
    w<QPlainTextEdit>("summary")->setPlainText(QStringLiteral("会议控制在一小时内。"));
    const QString file = dir_->filePath(QStringLiteral("会议纪要模板.docx"));
    QVERIFY(writeFileTaskeditor(file, "x"));
    TaskEditorHooks hooks;
    hooks.openFile = [&](QWidget*, const QString&, const QString&) { return file; };
    hooks.chooseAttachmentKind = [](QWidget*, const QString&) { return std::optional<bool>(true); };
    // Up to five seeded contacts, returned by the chooseAssignees hook.
    QList<Assignee> people = contacts->mid(0, 5);
    hooks.chooseAssignees = [&](QWidget*, const QList<Assignee>&) { return std::optional<QList<Assignee>>(people); };
    editor_->setHooks(hooks);
    editor_->addAttachment();
    editor_->chooseAssignees();
    RepeatRule r = editor_->repetitionPanel()->rule();
    r.kind = kRepeatWeekly;
    r.weekdays = {true, false, false, true, false, false, false};
    editor_->repetitionPanel()->setRule(r);

    editor_->show();
    QVERIFY(QTest::qWaitForWindowExposed(editor_.get()));
    const QStringList names = {QStringLiteral("task"), QStringLiteral("analysis"), QStringLiteral("summary"),
                               QStringLiteral("files"), QStringLiteral("people"), QStringLiteral("repeat")};
    // One picture per tab, named from `names` by the tab's index.
    for (int page = 0; page < editor_->pages()->count(); ++page) {
      editor_->pages()->setCurrentIndex(page);
      // The short wait lets the newly shown page paint before it is grabbed.
      QTest::qWait(50);
      QVERIFY(editor_->grab().save(QDir(folder).filePath(QStringLiteral("taskeditor_%1.png").arg(names.at(page)))));
    }
    // Loops over the repeat kinds from kRepeatDaily to kRepeatYearly, so it relies on their values
    // being consecutive.
    for (int kind = kRepeatDaily; kind <= kRepeatYearly; ++kind) {
      editor_->pages()->setCurrentIndex(kPageRepeat);
      editor_->repetitionPanel()->kindButton(kind)->click();
      QTest::qWait(30);
      QVERIFY(editor_->grab().save(QDir(folder).filePath(QStringLiteral("taskeditor_repeat_kind%1.png").arg(kind))));
    }
    // The chooser is shown without a modal loop, so it can be grabbed directly.
    AssigneeChooser chooser(*contacts, people, editor_.get());
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    QVERIFY(chooser.grab().save(QDir(folder).filePath(QStringLiteral("taskeditor_chooser.png"))));
    chooser.close();
    // Armed before AskAttachmentKind, which blocks in its dialog. The handler grabs the dialog and
    // then rejects it, so the call returns.
    whenModalOpensTaskeditor<QDialog>([&](QDialog& d) {
      QTest::qWait(30);
      d.grab().save(QDir(folder).filePath(QStringLiteral("taskeditor_addfile.png")));
      d.reject();
    });
    AskAttachmentKind(editor_.get(), file);
  }
};

VELORA_QTEST_MAIN(TaskEditorTest)
#include "taskeditor_test.moc"
