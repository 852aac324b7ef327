// "压缩数据库", "备份数据库" and "恢复数据库": the dialogs, the questions, the messages and the files.

#include "accounts/backup.h"
#include "shell_fixture.h"
#include "storage/database.h"
#include "ui/shell/restorelogindialog.h"
#include "ui_test_runner.h"

#include <QSignalSpy>

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {

struct Chooser {
  QString answer;  // empty: cancelled
  QStringList titles, suggestions, filters;
};

void useChooser(ShellController::Options& o, Chooser& c) {
  o.fileDialogs.save = [&c](QWidget*, const QString& title, const QString& suggested, const QString& filter) {
    c.titles << title;
    c.suggestions << suggested;
    c.filters << filter;
    return c.answer;
  };
  o.fileDialogs.open = [&c](QWidget*, const QString& title, const QString& folder, const QString& filter) {
    c.titles << title;
    c.suggestions << folder;
    c.filters << filter;
    return c.answer;
  };
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The account names a database file holds, or nothing when it does not open as one.
bool holdsAccount(const QString& file, const QString& name, const QString& password) {
  // Copies the file into a fresh data folder as the database of user name, then asks CheckLogin.
  // The result is true only when that file opens under this name and password. A failed copy gives
  // false without trying to log in.
  QTemporaryDir dir;
  const AppPaths paths(dir.path());
  // The data folder is created first because QFile::copy does not create missing parent folders.
  QDir().mkpath(paths.dataDir());
  if (!QFile::copy(file, paths.userDatabase(name))) return false;
  return CheckLogin(paths, name, password).ok();
}

// The test calls this before the action that opens the password dialog, so the handler is already
// waiting when the dialog appears. The handler checks that both boxes start empty and fills them
// in. It then either accepts with Return or presses cancel, as ok chooses.
void answerRestoreLogin(const QString& name, const QString& password, bool ok = true) {
  WhenModal<RestoreLoginDialog>([=](RestoreLoginDialog* d) {
    QCOMPARE(d->windowTitle(), QStringLiteral("密码验证"));
    QVERIFY(d->nameBox()->text().isEmpty() && d->passwordBox()->text().isEmpty());
    d->nameBox()->setText(name);
    d->passwordBox()->setText(password);
    if (ok)
      QTest::keyClick(d->passwordBox(), Qt::Key_Return);  // "确定" is the default button
    else
      d->cancelButton()->click();
  });
}

// Every restore asks this question first. Tests answer it through the answers fixture, keyed on
// this exact text.
const QString kRestoreAsk = QStringLiteral("数据恢复将导致原有数据丢失，确定恢复数据吗？");

}  // namespace

class BackupTest : public QObject {
  Q_OBJECT

 private slots:
  // Compacting shows a single message with no icon. The session stays open afterwards.
  void compact() {
    ShellRig s;
    QVERIFY(s.startLoggedIn());
    s.controller->mainWindow()->action(MainAction::CompactDatabase)->trigger();
    QCOMPARE(s.answers.texts(), QStringList{QStringLiteral("成功压缩！")});
    QCOMPARE(s.answers.all().first().icon, MsgIcon::None);
    QVERIFY(s.controller->session()->isOpen());
    // A query on usermsg shows that the database handle still works after compaction.
    QVERIFY(s.controller->session()->db().scalar(QStringLiteral("select count(*) from usermsg")).isOk());
  }

  // Each row maps the name picked in the dialog to the file actually written. A name with no
  // extension gains .lcg, and names ending in .lcg or .~lcg are kept as they are. Any other
  // extension gets .lcg appended, so b.bak becomes b.bak.lcg.
  void backupTargets_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "report" << "report.lcg";
    QTest::newRow("lcg") << "a.lcg" << "a.lcg";
    QTest::newRow("~lcg") << "x.~lcg" << "x.~lcg";
    QTest::newRow("other extension") << "b.bak" << "b.bak.lcg";
  }

  void backupTargets() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    ShellRig s;
    Chooser c;
    QTemporaryDir out;
    // The chooser answers with a path inside the temporary folder, so the backup lands there and
    // is removed with it.
    c.answer = out.filePath(chosen);
    QVERIFY(s.startLoggedIn(QStringLiteral("alice"), QStringLiteral("secret"), [&](auto& o) { useChooser(o, c); }));
    s.controller->mainWindow()->action(MainAction::BackupDatabase)->trigger();
    // The save dialog is shown exactly once. It carries this title, a suggested file under the
    // data root that contains the user name, and the .lcg filter.
    QCOMPARE(c.titles, QStringList{QStringLiteral("Velora数据备份")});
    QCOMPARE(c.suggestions, QStringList{s.paths.file(QStringLiteral("20240301alicebak.lcg"))});
    QCOMPARE(c.filters, QStringList{QStringLiteral("Velora数据文件(*.lcg)")});
    QVERIFY(s.answers.all().isEmpty());  // no message follows a backup
    // A backup counts as good when the written file opens as alice's database with her password.
    QVERIFY(holdsAccount(out.filePath(written), QStringLiteral("alice"), QStringLiteral("secret")));
    QVERIFY(s.controller->session()->isOpen());
  }

  // Three cases run on one session and one action. A cancelled dialog does nothing. An existing
  // target is asked about before it is overwritten. A target inside the automatic backup folder is
  // asked about first.
  void backupQuestions() {
    ShellRig s;
    Chooser c;
    QTemporaryDir out;
    QVERIFY(s.startLoggedIn(QStringLiteral("alice"), QStringLiteral("secret"), [&](auto& o) { useChooser(o, c); }));
    QAction* backup = s.controller->mainWindow()->action(MainAction::BackupDatabase);

    c.answer.clear();  // cancelled
    backup->trigger();
    // Cancelling the dialog shows no message at all.
    QVERIFY(s.answers.all().isEmpty());

    // An existing file: asked, and kept on No.
    c.answer = out.filePath(QStringLiteral("old.lcg"));
    QFile old(c.answer);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("keep");
    old.close();
    // With No, the old file must still hold its four bytes. With Yes, it is replaced by a real
    // backup.
    const QString overwrite = QStringLiteral("文件已经存在覆盖吗？");
    s.answers.byText.insert(overwrite, QMessageBox::No);
    backup->trigger();
    QCOMPARE(s.answers.texts(), QStringList{overwrite});
    QCOMPARE(readAll(c.answer), QByteArray("keep"));
    s.answers.byText.insert(overwrite, QMessageBox::Yes);
    backup->trigger();
    QVERIFY(holdsAccount(c.answer, QStringLiteral("alice"), QStringLiteral("secret")));

    // The automatic backup folder: asked first.
    s.answers.clear();
    // This is a bare name inside backupDir, so the file written is this path plus .lcg, as the
    // no-extension rule gives.
    c.answer = s.paths.backupDir() + QStringLiteral("mine");
    // The question text comes from AutomaticBackupFolderQuestion, so it follows the paths this rig
    // uses.
    const QString automatic = AutomaticBackupFolderQuestion(s.paths);
    s.answers.byText.insert(automatic, QMessageBox::No);
    backup->trigger();
    QCOMPARE(s.answers.texts(), QStringList{automatic});
    QCOMPARE(s.answers.all().first().icon, MsgIcon::Question);
    // Answering No to the folder question writes no file.
    QVERIFY(!QFileInfo::exists(c.answer + QStringLiteral(".lcg")));
    s.answers.byText.insert(automatic, QMessageBox::Yes);
    backup->trigger();
    QVERIFY(QFileInfo::exists(c.answer + QStringLiteral(".lcg")));
  }

  // The backup chosen belongs to another user, and the password dialog accepts that user's name
  // and password. The file is then put in place and the program ends, without compacting. The tray
  // icon is hidden and kHotKeyF6 is no longer registered.
  void restoreAnotherUsersBackupEndsTheProgram() {
    ShellRig s;
    Chooser c;
    QTemporaryDir other;
    const AppPaths otherPaths(other.path());
    // bob's database is built under separate paths, so its file can be offered as the backup to
    // restore.
    QVERIFY(InstallUser(otherPaths, QStringLiteral("bob"), QStringLiteral("bobpw")));
    c.answer = otherPaths.userDatabase(QStringLiteral("bob"));
    QVERIFY(s.startLoggedIn(QStringLiteral("alice"), QStringLiteral("secret"), [&](auto& o) { useChooser(o, c); }));
    QSignalSpy ended(s.controller.get(), &ShellController::programEnded);
    answerRestoreLogin(QStringLiteral("bob"), QStringLiteral("bobpw"));
    s.controller->mainWindow()->action(MainAction::RestoreDatabase)->trigger();
    QCOMPARE(c.titles, QStringList{QStringLiteral("Velora数据恢复")});
    // The open dialog starts in the data root.
    QCOMPARE(c.suggestions, QStringList{s.paths.root()});
    QCOMPARE(c.filters, QStringList{QStringLiteral("所有文件 (*);;备份文件 (*.lcg1 *.lcg2);;Velora数据文件 (*.lcg *.~lcg)")});
    QCOMPARE(s.answers.texts(), (QStringList{kRestoreAsk, QStringLiteral("成功恢复数据，请重新启动Velora！")}));
    QCOMPARE(s.answers.all().last().icon, MsgIcon::Warning);
    // bob can now log in under the session's own paths, which shows that his file was copied in.
    QVERIFY(CheckLogin(s.paths, QStringLiteral("bob"), QStringLiteral("bobpw")).ok());
    QCOMPARE(ended.size(), 1);
    QVERIFY(s.compactions.isEmpty());  // the restored program is not compacted on its way out
    QVERIFY(!s.tray().isShown());
    QVERIFY(!s.hotKeys().isRegistered(kHotKeyF6));
  }

  // Each row makes a restore stop early. The causes are declining the question, cancelling the
  // password dialog, choosing a missing file, or giving credentials that do not open the chosen
  // file. The messages column lists every message expected, in order.
  void restoreRefusals_data() {
    QTest::addColumn<QString>("file");      // "missing", "rotation"
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("confirm");      // the first question
    QTest::addColumn<bool>("dialogOk");
    QTest::addColumn<QStringList>("messages");
    // This refusal is shown for a name or password that does not open the chosen file.
    const QString bad = QStringLiteral("用户或密码错误！");
    QTest::newRow("declined") << "rotation" << "alice" << "secret" << false << true << QStringList{kRestoreAsk};
    QTest::newRow("password dialog cancelled") << "rotation" << "alice" << "secret" << true << false << QStringList{kRestoreAsk};
    // A path that does not exist is reported as an invalid data file, after the password dialog
    // has been accepted.
    QTest::newRow("file gone") << "missing" << "alice" << "secret" << true << true
                               << QStringList{kRestoreAsk, QStringLiteral("数据文件为非法格式！")};
    QTest::newRow("wrong password") << "rotation" << "alice" << "Secret" << true << true << QStringList{kRestoreAsk, bad};
    QTest::newRow("wrong password with blanks") << "rotation" << "alice" << " Secret " << true << true << QStringList{kRestoreAsk, bad};
    // bob with alice's password on alice's file is refused in the same way as a wrong password.
    QTest::newRow("another name") << "rotation" << "bob" << "secret" << true << true << QStringList{kRestoreAsk, bad};
  }

  // After each refusal the program must still be running and the session open. alice's database
  // must be unchanged byte for byte, and no database for bob may exist.
  void restoreRefusals() {
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, confirm);
    QFETCH(bool, dialogOk);
    QFETCH(QStringList, messages);
    ShellRig s;
    Chooser c;
    QVERIFY(s.startLoggedIn(QStringLiteral("alice"), QStringLiteral("secret"), [&](auto& o) { useChooser(o, c); }));
    // The chosen file is either one that does not exist, or the path rotationBackup gives for
    // alice with number 2.
    c.answer = file == u"missing" ? s.paths.file(QStringLiteral("nothing.lcg")) : s.paths.rotationBackup(QStringLiteral("alice"), 2);
    s.answers.byText.insert(kRestoreAsk, confirm ? QMessageBox::Yes : QMessageBox::No);
    // The password dialog only follows a Yes, so when the question is declined no handler is
    // armed.
    if (confirm) answerRestoreLogin(name, password, dialogOk);
    QSignalSpy ended(s.controller.get(), &ShellController::programEnded);
    // This snapshot is taken before the restore; the later comparison proves that nothing was
    // written over alice's database.
    const QByteArray before = readAll(s.paths.userDatabase(QStringLiteral("alice")));
    s.controller->restoreDatabase();
    QCOMPARE(s.answers.texts(), messages);
    QCOMPARE(ended.size(), 0);
    QVERIFY(s.controller->session()->isOpen());
    QCOMPARE(readAll(s.paths.userDatabase(QStringLiteral("alice"))), before);
    QVERIFY(!QFileInfo::exists(s.paths.userDatabase(QStringLiteral("bob"))));
  }

  // The test runs twice. Each run restores alice's own older backup over her live database, which
  // asks a second question naming that database. With No the current file is kept. With Yes it is
  // replaced and the program ends.
  void restoreOverTheSessionUserAsks() {
    for (const bool overwrite : {false, true}) {
      ShellRig s;
      Chooser c;
      QVERIFY(s.startLoggedIn(QStringLiteral("alice"), QStringLiteral("secret"), [&](auto& o) { useChooser(o, c); }));
      // A backup taken before a password change opens with the old password.
      QTemporaryDir out;
      c.answer = out.filePath(QStringLiteral("before.lcg"));
      // The backup is written while the password is still secret, so it opens with secret but not
      // with later.
      s.controller->backupDatabase();
      QVERIFY(ChangePassword(*s.controller->session(), QStringLiteral("alice"), QStringLiteral("secret"),
                             QStringLiteral("later"), QStringLiteral("later"))
                  .ok);
      // The question text is built from the path of the database about to be replaced.
      const QString question = RestoreOverwriteQuestion(s.paths.userDatabase(QStringLiteral("alice")));
      s.answers.byText.insert(question, overwrite ? QMessageBox::Yes : QMessageBox::No);
      // The dialog is answered with the old password, which the chosen backup accepts.
      answerRestoreLogin(QStringLiteral("alice"), QStringLiteral("secret"));
      QSignalSpy ended(s.controller.get(), &ShellController::programEnded);
      s.controller->restoreDatabase();
      // Only the first two messages are compared; anything shown after them is not checked.
      QCOMPARE(s.answers.texts().mid(0, 2), (QStringList{kRestoreAsk, question}));
      QCOMPARE(ended.size(), overwrite ? 1 : 0);
      if (overwrite) {
        // After Yes the old password works again, so the older file has replaced the live one.
        QVERIFY(CheckLogin(s.paths, QStringLiteral("alice"), QStringLiteral("secret")).ok());
      } else {
        QVERIFY(s.controller->session()->isOpen());
        // After No the changed password still works, so the live database was left alone.
        QVERIFY(CheckLogin(s.paths, QStringLiteral("alice"), QStringLiteral("later")).ok());
      }
    }
  }
};

VELORA_QTEST_MAIN(BackupTest)
#include "backup_test.moc"
