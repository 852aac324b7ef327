// The reminder pop-up: its texts, which player a sound goes to, the program it runs, snoozing by
// the one-second counter, dismissing, "详情", and the shared sound player between pop-ups.

#include "common/apppaths.h"
#include "platform/fake/fakeplatform.h"
#include "schedule/reminders.h"
#include "ui/schedule/reminderpopup.h"
#include "ui_test_runner.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace velora;
using namespace velora::ui;
using velora::schedule::DueReminder;
using velora::schedule::ReminderKind;

namespace {

// The present time handed to every pop-up by make(); it lies twelve seconds after the 08:00 moment
// that both reminder builders below set.
const QDateTime kNowReminderpopup(QDate(2024, 6, 3), QTime(8, 0, 12));

// Creates any missing parent folders, then writes a single byte, since the code under test only
// needs the file to exist; true only when the open succeeds and exactly one byte is written.
bool writeFileReminderpopup(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// Builds a task reminder whose owner is 70 plus the row, so row 4 yields owner 74, the id the "详情"
// test expects the opener to receive; sound and program stay empty unless given.
DueReminder taskReminder(qint64 row, const QString& title, const QString& sound = {}, const QString& program = {}) {
  DueReminder r;
  r.kind = ReminderKind::Task;
  r.rowId = row;
  r.ownerId = 70 + row;
  r.moment = QDateTime(QDate(2024, 6, 3), QTime(8, 0));
  r.title = title;
  r.soundFile = sound;
  r.programFile = program;
  return r;
}

// Builds a contact reminder whose owner is 900 plus the row; it carries no sound or program, so
// presenting it touches neither the player nor the shell.
DueReminder contactReminder(qint64 row, const QString& title) {
  DueReminder r;
  r.kind = ReminderKind::Contact;
  r.rowId = row;
  r.ownerId = 900 + row;
  r.moment = QDateTime(QDate(2024, 6, 3), QTime(8, 0));
  r.title = title;
  return r;
}

}  // namespace

// Each test drives one or more pop-ups against a fake platform and then reads what the fake player
// played or stopped and what the fake shell opened.
class ReminderPopupTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  // Rooted in the temporary folder, so a bare sound name resolves under res/sound inside it, where
  // the tests create their files.
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<FakePlatform> platform_;

  // Typed views of the fake platform that expose the recorded shell calls and sound plays and
  // stops.
  FakeShell& shell() { return platform_->fakeShell(); }
  FakeSoundPlayer& sound() { return platform_->fakeSound(); }

  // Only constructs the pop-up and sets its reminder at the fixed present time; the sound and the
  // program are started by present(), which each test calls itself.
  std::unique_ptr<ReminderPopup> make(const DueReminder& r) {
    auto p = std::make_unique<ReminderPopup>(*paths_, *platform_->sound, *platform_->shell);
    p->setReminder(r, kNowReminderpopup);
    return p;
  }

  // Looks a child up by object name and aborts the whole run with qFatal when it is missing, so a
  // renamed widget fails loudly instead of handing back a null pointer.
  template <class T>
  static T* w(QWidget* popup, const char* name) {
    auto* found = popup->findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no child %s", name);
    return found;
  }

  // Collects the arguments of ShellOpenFile calls; any other routine replaces the whole result
  // with a single "unexpected <routine>" entry, so the comparison in the test fails and names it.
  QStringList shellOpened() const {
    QStringList out;
    for (const FakeShell::Call& c : platform_->fakeShell().calls) {
      if (c.routine != u"ShellOpenFile") return {QStringLiteral("unexpected ") + c.routine};
      out << c.argument;
    }
    return out;
  }

 private slots:
  // A fresh folder and fake platform per test, so the recorded plays, stops and shell calls always
  // start empty.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    paths_ = std::make_unique<AppPaths>(dir_->path());
    platform_ = CreateFakePlatform();
  }
  // Released in the reverse order of creation: the platform first, the folder last.
  void cleanup() {
    platform_.reset();
    paths_.reset();
    dir_.reset();
  }

  void textsOfATaskReminder() {
    // Before setReminder the pop-up carries the generic caption; setReminder switches it by kind
    // to task or contact.
    ReminderPopup blank(*paths_, *platform_->sound, *platform_->shell);
    QCOMPARE(blank.windowTitle(), QStringLiteral("日程提醒"));
    QVERIFY(blank.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(blank.windowType(), Qt::Dialog);

    // The subject is the user's text: markup in it shows as typed.
    auto p = make(taskReminder(5, QStringLiteral("周一例会 <b>准备</b>")));
    QCOMPARE(p->windowTitle(), QStringLiteral("任务提醒"));
    QCOMPARE(p->identity(), QStringLiteral("alarm_rw5"));
    QCOMPARE(w<QLabel>(p.get(), "firstLine")->text(), QStringLiteral("您好，现在是2024-06-03 08:00"));
    QCOMPARE(w<QLabel>(p.get(), "secondLine")->text(), QStringLiteral("您的计划任务："));
    QLabel* subject = w<QLabel>(p.get(), "subjectLine");
    // Two leading spaces precede the subject, and the plain-text format keeps the <b> tags visible
    // as literal characters.
    QCOMPARE(subject->text(), QStringLiteral("  周一例会 <b>准备</b>"));
    QCOMPARE(subject->textFormat(), Qt::PlainText);
    QVERIFY(subject->wordWrap());
    // The palette is read after polishing, so the colour checked is the one applied to the label
    // rather than the default.
    subject->ensurePolished();
    QCOMPARE(subject->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(w<QLabel>(p.get(), "comingLine")->text(), QStringLiteral("即将开始，请您准备！"));

    QComboBox* choice = w<QComboBox>(p.get(), "snoozeChoice");
    QStringList items;
    for (int i = 0; i < choice->count(); ++i) items << choice->itemText(i);
    QCOMPARE(items, (QStringList{QStringLiteral("5分钟"), QStringLiteral("10分钟"), QStringLiteral("15分钟"),
                                 QStringLiteral("30分钟"), QStringLiteral("45分钟"), QStringLiteral("1小时"),
                                 QStringLiteral("2小时"), QStringLiteral("3小时"), QStringLiteral("4小时")}));
    // The first choice, five minutes, is preselected; it is the length used when snooze() is
    // called without a change.
    QCOMPARE(choice->currentText(), QStringLiteral("5分钟"));
    QCOMPARE(w<QPushButton>(p.get(), "snoozeButton")->text(), QStringLiteral("再次提醒"));
    QCOMPARE(w<QPushButton>(p.get(), "dismissButton")->text(), QStringLiteral("不再提醒"));
    QCOMPARE(w<QPushButton>(p.get(), "detailsButton")->text(), QStringLiteral("详情"));

    auto c = make(contactReminder(3, QStringLiteral("请联系:张三")));
    QCOMPARE(c->windowTitle(), QStringLiteral("人脉提醒"));
    QCOMPARE(c->identity(), QStringLiteral("alarm_rm3"));
    QCOMPARE(w<QLabel>(c.get(), "secondLine")->text(), QStringLiteral("您的联系计划："));
    QCOMPARE(w<QLabel>(c.get(), "subjectLine")->text(), QStringLiteral("  请联系:张三"));
  }

  // A long subject wraps; the framed window must fit the available screen area and have its centre
  // within 2 pixels (Manhattan distance) of the screen centre, with the geometry printed on
  // failure.
  void showingCentresTheWindow() {
    auto p = make(taskReminder(1, QStringLiteral("一个相当长的任务主题，用来看看换行以后窗口是否仍然完整地居中显示在屏幕上")));
    p->present();
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    const QRect screen = p->screen()->availableGeometry();
    QVERIFY(screen.contains(p->frameGeometry()));
    QVERIFY2((p->frameGeometry().center() - screen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6").arg(p->frameGeometry().x()).arg(p->frameGeometry().y())
                            .arg(p->frameGeometry().width()).arg(p->frameGeometry().height())
                            .arg(screen.width()).arg(screen.height())));
  }

  // Cases: a bare name is looked up under res/sound; wav, upper-case MID and avi go to the player;
  // mp3 is opened by the shell; a stored path that no longer exists is found by its file name
  // under res/sound; a missing file or an empty entry reaches neither.
  void soundGoesToThePlayerOrTheShell_data() {
    QTest::addColumn<QString>("stored");   // "@" stands for the temporary folder
    QTest::addColumn<QString>("file");     // created beforehand under the folder ("" none)
    QTest::addColumn<QString>("player");   // what the player was given
    QTest::addColumn<QString>("opened");   // what the shell was given
    QTest::newRow("bare name under res/sound") << "DefaultAlarm.wav" << "res/sound/DefaultAlarm.wav"
                                               << "@/res/sound/DefaultAlarm.wav" << "";
    QTest::newRow("full path, upper-case MIDI") << "@/music/Ring.MID" << "music/Ring.MID" << "@/music/Ring.MID" << "";
    QTest::newRow("video") << "@/clip.avi" << "clip.avi" << "@/clip.avi" << "";
    QTest::newRow("mp3 through the shell") << "@/song.mp3" << "song.mp3" << "" << "@/song.mp3";
    QTest::newRow("moved path found by name") << "D:\\old\\bell.wav" << "res/sound/bell.wav"
                                              << "@/res/sound/bell.wav" << "";
    QTest::newRow("missing file") << "@/gone.wav" << "" << "" << "";
    QTest::newRow("no sound") << "" << "" << "" << "";
  }
  void soundGoesToThePlayerOrTheShell() {
    QFETCH(QString, stored);
    QFETCH(QString, file);
    QFETCH(QString, player);
    QFETCH(QString, opened);
    const QString root = dir_->path();
    if (!file.isEmpty()) QVERIFY(writeFileReminderpopup(root + u'/' + file));
    // The "@" placeholder becomes the temporary folder before the path is stored on the reminder.
    auto p = make(taskReminder(1, QStringLiteral("响铃"), stored.replace(u'@', root)));
    p->present();
    QCOMPARE(sound().played, player.isEmpty() ? QStringList() : QStringList{player.replace(u'@', root)});
    QCOMPARE(shellOpened(), opened.isEmpty() ? QStringList() : QStringList{opened.replace(u'@', root)});
  }

  // The program is opened through the shell only when its file exists at the stored path; a
  // missing file or a bare name runs nothing.
  void programRunsOnlyWhenItsFileExists() {
    const QString program = dir_->filePath(QStringLiteral("备份.sh"));
    QVERIFY(writeFileReminderpopup(program));
    make(taskReminder(1, QStringLiteral("a"), {}, program))->present();
    QCOMPARE(shellOpened(), QStringList{program});

    // Cleared so the final check covers only the second and third pop-ups.
    shell().calls.clear();
    make(taskReminder(2, QStringLiteral("b"), {}, dir_->filePath(QStringLiteral("gone.sh"))))->present();
    // A bare name is never looked up in the current folder.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->path()));
    make(taskReminder(3, QStringLiteral("c"), {}, QStringLiteral("备份.sh")))->present();
    // The working folder is restored before the assertion, so a failure cannot leave later tests
    // running in the temporary folder.
    QDir::setCurrent(before);
    QVERIFY(shellOpened().isEmpty());
  }

  // "1小时": hidden with the sound stopped for exactly 3600 ticks of one second, then shown again
  // with the program run and the sound played once more.
  void snoozeShowsAgainAfterTheChosenTime() {
    const QString program = dir_->filePath(QStringLiteral("run.sh"));
    QVERIFY(writeFileReminderpopup(program));
    QVERIFY(writeFileReminderpopup(paths_->file(QStringLiteral("res/sound/DefaultAlarm.wav"))));
    auto p = make(taskReminder(1, QStringLiteral("周报"), QStringLiteral("DefaultAlarm.wav"), program));
    // Counts reshown signals, which must stay at zero until the last snooze tick.
    QSignalSpy reshown(p.get(), &ReminderPopup::reshown);
    p->present();
    QVERIFY(p->isVisible());
    QCOMPARE(shellOpened().size(), 1);
    QCOMPARE(sound().played.size(), 1);

    w<QComboBox>(p.get(), "snoozeChoice")->setCurrentText(QStringLiteral("1小时"));
    w<QPushButton>(p.get(), "snoozeButton")->click();
    QVERIFY(!p->isVisible());
    QCOMPARE(sound().stops, 1);
    QVERIFY(p->isSnoozing());
    // The snooze timer ticks once a second and the length is counted in ticks: one hour gives
    // 3600.
    QCOMPARE(p->snoozeTimer()->interval(), 1000);
    QCOMPARE(p->snoozeLength(), 3600);

    // tick() is called directly instead of waiting on the timer; 3599 ticks leave the window
    // hidden with neither the program nor the sound repeated.
    for (int i = 0; i < 3599; ++i) p->tick();
    QVERIFY(!p->isVisible());
    QCOMPARE(p->snoozeCounter(), 3599);
    QCOMPARE(shellOpened().size(), 1);
    QCOMPARE(sound().played.size(), 1);
    QCOMPARE(reshown.size(), 0);

    // The 3600th tick ends the snooze: the window shows again, the program runs a second time, the
    // sound plays again and reshown fires once.
    p->tick();
    QVERIFY(p->isVisible());
    QVERIFY(!p->isSnoozing());
    QCOMPARE(shellOpened(), (QStringList{program, program}));
    QCOMPARE(sound().played.size(), 2);
    QCOMPARE(reshown.size(), 1);
    // Stray ticks after the timer stopped change nothing.
    p->tick();
    QCOMPARE(sound().played.size(), 2);

    // Snoozed again with the default choice: five minutes.
    w<QComboBox>(p.get(), "snoozeChoice")->setCurrentIndex(0);
    p->snooze();
    QCOMPARE(p->snoozeLength(), 300);
    QCOMPARE(p->snoozeCounter(), 0);
  }

  // Dismissing hides the window, emits closed exactly once and stops the sound once.
  void dismissingClosesAndStopsCounting() {
    QVERIFY(writeFileReminderpopup(paths_->file(QStringLiteral("res/sound/DefaultAlarm.wav"))));
    auto p = make(taskReminder(1, QStringLiteral("a"), QStringLiteral("DefaultAlarm.wav")));
    QSignalSpy closed(p.get(), &ReminderPopup::closed);
    p->present();
    w<QPushButton>(p.get(), "dismissButton")->click();
    QVERIFY(!p->isVisible());
    QCOMPARE(closed.size(), 1);
    QCOMPARE(sound().stops, 1);

    // Closed by the window's own button while snoozing is not possible, but a dismissed snooze
    // must not come back.
    auto q = make(taskReminder(2, QStringLiteral("b")));
    q->present();
    q->snooze();
    q->dismiss();
    // 400 ticks outlast the 300 of the default snooze, yet the dismissed pop-up stays hidden.
    for (int i = 0; i < 400; ++i) q->tick();
    QVERIFY(!q->isVisible());
  }

  // One player serves all pop-ups: closing one leaves the sound of a later one playing.
  void closingLeavesAnotherPopupsSound() {
    QVERIFY(writeFileReminderpopup(paths_->file(QStringLiteral("res/sound/DefaultAlarm.wav"))));
    auto first = make(taskReminder(1, QStringLiteral("a"), QStringLiteral("DefaultAlarm.wav")));
    auto second = make(taskReminder(2, QStringLiteral("b"), QStringLiteral("DefaultAlarm.wav")));
    first->present();
    second->present();
    first->close();
    QCOMPARE(sound().stops, 0);
    second->close();
    QCOMPARE(sound().stops, 1);
  }

  // The details button stays disabled until an opener is set; while the opener runs, the
  // stay-on-top flag is cleared, and it is set again afterwards.
  void detailsOpensTheOwnerAndThePopupStays() {
    auto p = make(taskReminder(4, QStringLiteral("a")));
    QPushButton* details = w<QPushButton>(p.get(), "detailsButton");
    QVERIFY(!details->isEnabled());  // nothing can open it yet
    QList<qint64> opened;
    bool onTopWhileOpen = true;
    p->setOpener([&](qint64 id) {
      opened << id;
      onTopWhileOpen = p->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
    QVERIFY(details->isEnabled());
    p->present();
    details->click();
    // Row 4 gives owner 70 + 4 = 74, the id the opener must receive.
    QCOMPARE(opened, QList<qint64>{74});
    QVERIFY(!onTopWhileOpen);  // the editor is not hidden beneath the pop-up
    QVERIFY(p->isVisible());
    QVERIFY(p->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // This contact pop-up has no opener set, so its details button stays disabled.
    auto c = make(contactReminder(1, QStringLiteral("请联系:李四")));
    QVERIFY(!w<QPushButton>(c.get(), "detailsButton")->isEnabled());
  }

  // Pictures for a person to look at (only when VELORA_SHOTS names a folder).
  void screenshots() {
    // Skipped unless the variable names a folder; the folder is created when missing.
    const QString folder = qEnvironmentVariable("VELORA_SHOTS");
    if (folder.isEmpty()) QSKIP("VELORA_SHOTS not set");
    QVERIFY(QDir().mkpath(folder));
    auto p = make(taskReminder(1, QStringLiteral("与客户讨论第三季度的合作方案，并准备好报价单、合同草稿和上次会议的纪要")));
    p->setOpener([](qint64) {});
    p->present();
    QVERIFY(QTest::qWaitForWindowExposed(p.get()));
    // A short wait after exposure, before the window is grabbed to a PNG file.
    QTest::qWait(50);
    QVERIFY(p->grab().save(QDir(folder).filePath(QStringLiteral("reminderpopup_task.png"))));
    auto c = make(contactReminder(2, QStringLiteral("请联系:张三")));
    c->present();
    QVERIFY(QTest::qWaitForWindowExposed(c.get()));
    QTest::qWait(50);
    QVERIFY(c->grab().save(QDir(folder).filePath(QStringLiteral("reminderpopup_contact.png"))));
  }
};

VELORA_QTEST_MAIN(ReminderPopupTest)
#include "reminderpopup_test.moc"
