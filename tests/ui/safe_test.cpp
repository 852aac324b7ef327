// The password safe in the shell: the login box and its messages, the record dialog's checks and
// masking, the tree by category (never a password in it), "复制密码" with the clipboard cleared on a
// fake clock, "连接网站" for web addresses only, and the lock that follows the privacy lock.

#include "shell_fixture.h"
#include "safe/safeservice.h"
#include "ui/safe/clipboardguard.h"
#include "ui/safe/safelogindialog.h"
#include "ui/safe/saferecorddialog.h"
#include "ui/safe/safesubsystem.h"
#include "ui/safe/safewindow.h"
#include "ui/shell/mainwindow.h"
#include "ui_test_runner.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTreeView>
#include "test_text.h"

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

namespace {

// Timers that run only when the test moves the clock on.
struct FakeClock {
  // One scheduled callback: due is the fake time, in milliseconds, from which advance() may run
  // it.
  struct Pending {
    qint64 due;
    std::function<void()> action;
  };
  // Fake current time in milliseconds. It starts at zero and only advance() moves it.
  qint64 now = 0;
  // Callbacks not yet run, in the order they were scheduled; advance() removes the ones it runs.
  QList<Pending> pending;
  // Gives ClipboardGuard a scheduler that records the callback instead of starting a real timer.
  // For example, with now at 5000 and a 30 s delay, the entry is due at 35000. The lambda captures
  // this, so the FakeClock must outlive whatever holds the schedule.
  ClipboardGuard::Schedule schedule() {
    return [this](std::chrono::milliseconds delay, std::function<void()> action) {
      pending.append({now + delay.count(), std::move(action)});
    };
  }
  // Moves time forward and runs every callback whose due time is at or before the new now. Due
  // callbacks are first moved into a separate list. An action that schedules something new
  // therefore only appends to pending. That new entry waits for the next advance, even when its
  // delay is zero.
  void advance(qint64 ms) {
    now += ms;
    QList<Pending> due;
    // i only grows when nothing was taken, because takeAt shifts the later entries down into slot
    // i.
    for (qsizetype i = 0; i < pending.size();) {
      if (pending[i].due <= now) due.append(pending.takeAt(i));
      else ++i;
    }
    // Runs the due actions in the order they were scheduled, after the scan has finished.
    for (const Pending& p : due) p.action();
  }
};

// Reads the application's system clipboard, the state the safe fills on copy and is expected to
// clear later.
QString clipboardText() { return QGuiApplication::clipboard()->text(); }
}  // namespace

// Each test builds its own Rig, so no database, window or clock state carries over from one test
// to the next.
class SafeTest : public QObject {
  Q_OBJECT

 private:
  // Per-test setup: a shell with one installed user logged in, plus the safe subsystem wired to a
  // FakeClock. Tests must check ok before anything else, because the constructor stops early on
  // failure and safe may then be null.
  struct Rig {
    ShellRig s;
    // Declared before safe, so the clock exists when the subsystem takes its schedule and is
    // destroyed after it.
    FakeClock clock;
    std::unique_ptr<SafeSubsystem> safe;
    // True only when the user was installed, the controller started and the shell login succeeded.
    bool ok = false;
    Rig() {
      // The user must exist before make(). On failure the constructor returns with safe null and
      // ok false.
      if (!InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret"))) return;
      s.make();
      // The subsystem gets the clock's schedule, so clipboard clearing waits for
      // FakeClock::advance rather than real time.
      safe = std::make_unique<SafeSubsystem>(*s.controller, *s.platform, clock.schedule());
      // && skips the login when start() fails, leaving ok false.
      ok = s.controller->start() && s.loginAs(QStringLiteral("alice"), QStringLiteral("secret"));
    }
    // The program is exited while the subsystem still exists. The subsystem is then destroyed
    // explicitly, before the members of s are destroyed.
    ~Rig() {
      s.controller->exitProgram();
      safe.reset();
    }
    SafeLoginDialog* login() { return safe->loginDialog(); }
    // May be null while the safe's window has not been created; loginBoxMessages checks for that.
    SafeWindow* window() { return safe->window(); }
    // Dereferences window(), so call it only after a successful open().
    SafeRecordDialog* dialog() { return window()->recordDialog(); }

    // command() returns a callable; the trailing () runs the password-safe command as the menu
    // item would.
    void openCommand() { s.controller->command(ShellCommand::PasswordSafe)(); }
    // The command shows the login box, then both fields are typed and OK is clicked. Any message
    // box that follows is answered from the shell's scripted answers.
    void tryLogin(const QString& name, const QString& password) {
      openCommand();
      login()->nameBox()->setText(name);
      login()->passwordBox()->setText(password);
      login()->okButton()->click();
    }
    // Logs in with the installed user's credentials and reports whether the safe window is showing
    // afterwards.
    bool open() {
      tryLogin(QStringLiteral("alice"), QStringLiteral("secret"));
      return window() && window()->isVisible();
    }
    // Fills the record dialog (opened by the caller) and presses "保存".
    void fill(const QString& category, const QString& title, const QString& user, const QString& password,
              const QString& confirmation, const QString& url = {}) {
      // Category and user are editable combo boxes, so their edit text is set rather than a
      // current item. The URL defaults to empty.
      SafeRecordDialog* d = dialog();
      d->categoryBox()->setEditText(category);
      d->titleBox()->setText(title);
      d->userBox()->setEditText(user);
      d->passwordBox()->setText(password);
      d->confirmationBox()->setText(confirmation);
      d->urlBox()->setText(url);
      d->saveButton()->click();
    }
    // Adds one record with matching password and confirmation. It returns the id the window has
    // selected after saving, and tests check that it is positive.
    qint64 add(const QString& category, const QString& title, const QString& user, const QString& password,
               const QString& url = {}) {
      window()->addButton()->click();
      fill(category, title, user, password, password, url);
      return window()->selectedId();
    }
    // An unknown id gives no item, and the tree's current index is left unchanged.
    void select(qint64 id) {
      QStandardItem* item = window()->recordItem(id);
      if (item) window()->tree()->setCurrentIndex(item->index());
    }
    // Every text the tree shows.
    QStringList treeTexts() {
      QStringList out;
      // Depth-first walk over column 0 of the window's model, each parent's text before its
      // children's. The std::function lets the lambda call itself.
      std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        QAbstractItemModel* m = window()->model();
        for (int i = 0; i < m->rowCount(parent); ++i) {
          const QModelIndex index = m->index(i, 0, parent);
          out << index.data().toString();
          walk(index);
        }
      };
      walk({});
      return out;
    }
    QStringList categories() {
      QStringList out;
      // The first top-level item is the root, and its children are the categories. When the model
      // has no rows, root is null and the list comes back empty.
      QStandardItem* root = window()->model()->item(0);
      for (int i = 0; root && i < root->rowCount(); ++i) out << root->child(i)->text();
      return out;
    }
    int recordsUnder(const QString& category) {
      QStandardItem* c = window()->categoryItem(category);
      // Returns -1 so a missing category can be told apart from one with no records.
      return c ? c->rowCount() : -1;
    }
  };

 private slots:
  // An empty message means no message box is expected. boxOpen and safeOpen give whether the login
  // box and the safe window are visible afterwards.
  void loginBoxMessages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("boxOpen");
    QTest::addColumn<bool>("safeOpen");
    // Blank input, whether empty or spaces only, keeps the login box open with a warning. An
    // unknown user or a wrong password closes it.
    QTest::newRow("empty name") << QString() << QStringLiteral("secret") << S(u"请输入用户名或密码！") << true << false;
    QTest::newRow("blank password") << QStringLiteral("alice") << QStringLiteral("  ") << S(u"请输入用户名或密码！") << true
                                    << false;
    QTest::newRow("unknown user") << QStringLiteral("bob") << QStringLiteral("secret") << S(u"用户不存在！") << false << false;
    // The password check is case-sensitive: changing only the first letter's case is refused.
    QTest::newRow("wrong password") << QStringLiteral("alice") << QStringLiteral("Secret") << S(u"密码错误！") << false
                                    << false;
    // Spaces around both fields are trimmed, so this login succeeds with no message.
    QTest::newRow("spaces around") << QStringLiteral("  alice ") << QStringLiteral(" secret ") << QString() << false << true;
  }
  void loginBoxMessages() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(bool, boxOpen);
    QFETCH(bool, safeOpen);
    Rig r;
    QVERIFY(r.ok);
    // Clears the answers left from the shell login, so only the safe's own messages are compared.
    r.s.answers.clear();
    r.tryLogin(name, password);
    QCOMPARE(r.s.answers.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
      QCOMPARE(r.s.answers.all().first().icon, MsgIcon::Warning);
      QCOMPARE(r.s.answers.all().first().caption, QStringLiteral("Velora"));
    }
    QCOMPARE(r.login()->isVisible(), boxOpen);
    // window() may be null when the safe was never opened.
    QCOMPARE(r.window() != nullptr && r.window()->isVisible(), safeOpen);
    // The password box stays masked in every row, whatever the outcome.
    QCOMPARE(r.login()->passwordBox()->echoMode(), QLineEdit::Password);
    if (!boxOpen) QVERIFY(r.login()->passwordBox()->text().isEmpty());  // nothing typed is kept
  }

  void loginBoxIsEmptiedAndAsksAgainEachTime() {
    Rig r;
    QVERIFY(r.ok);
    // The main menu's item runs the command; Enter in the password box confirms.
    QAction* item = r.s.controller->mainWindow()->action(MainAction::PasswordSafe);
    QVERIFY(item->isEnabled());
    item->trigger();
    QVERIFY(r.login()->isVisible());
    r.login()->nameBox()->setText(QStringLiteral("alice"));
    r.login()->passwordBox()->setText(QStringLiteral("secret"));
    // Return in the password box confirms the same way the OK button does.
    QTest::keyClick(r.login()->passwordBox(), Qt::Key_Return);
    QVERIFY(r.window() && r.window()->isVisible());
    r.openCommand();  // the safe is open: asking again locks it until the password is given
    QVERIFY(r.login()->isVisible());
    QVERIFY(r.login()->nameBox()->text().isEmpty());
    QVERIFY(r.login()->passwordBox()->text().isEmpty());
    QVERIFY(!r.window()->isVisible());
    // Locking empties the tree model as well as hiding the window.
    QCOMPARE(r.window()->model()->rowCount(), 0);
    // Cancel closes the box, and the safe stays hidden.
    r.login()->cancelButton()->click();
    QVERIFY(!r.login()->isVisible());
    QVERIFY(!r.window()->isVisible());
  }

  void recordDialogRefusesInOrder_data() {
    QTest::addColumn<QStringList>("fields");  // category, title, user, password, confirmation
    QTest::addColumn<QString>("message");
    // Builds a QStringList from UTF-16 literals, so each field value needs no QStringLiteral of
    // its own.
    auto L = [](std::initializer_list<const char16_t*> texts) {
      QStringList out;
      for (const char16_t* t : texts) out << QString::fromUtf16(t);
      return out;
    };
    // The checks run in field order, and each row fills every earlier field. In the user row the
    // password is empty too, yet only the user message is expected. That shows the user check
    // comes before the password check.
    QTest::newRow("category") << L({u"", u"t", u"u", u"p", u"p"}) << S(u"请输入类别");
    // A title of one space counts as missing, so the title is trimmed before the check.
    QTest::newRow("title") << L({u"网站", u" ", u"u", u"p", u"p"}) << S(u"请输入标题");
    QTest::newRow("user") << L({u"网站", u"t", u"", u"", u""}) << S(u"请输入用户名");
    QTest::newRow("password") << L({u"网站", u"t", u"u", u"", u""}) << S(u"请输入密码");
    // Every field is present and only the confirmation differs, abc against abd.
    QTest::newRow("confirmation") << L({u"网站", u"t", u"u", u"abc", u"abd"}) << S(u"两次输入的密码不一致！");
  }
  void recordDialogRefusesInOrder() {
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    Rig r;
    QVERIFY(r.ok);
    QVERIFY(r.open());
    // addButton opens the record dialog, which fill() then fills in.
    r.window()->addButton()->click();
    r.s.answers.clear();
    r.fill(fields[0], fields[1], fields[2], fields[3], fields[4]);
    QCOMPARE(r.s.answers.texts(), QStringList{message});
    QCOMPARE(r.s.answers.all().first().icon, MsgIcon::Warning);
    QVERIFY(r.dialog()->isVisible());  // stays open with what was typed
    // psdbox holds the saved records; zero rows shows the refusal wrote nothing.
    QCOMPARE(r.s.controller->session()->db().scalar(QStringLiteral("select count(*) from psdbox"))->toInt(), 0);
    // No category node appears either.
    QCOMPARE(r.categories(), QStringList());
  }

  void passwordsAreMaskedUnlessRevealed() {
    Rig r;
    QVERIFY(r.ok);
    QVERIFY(r.open());
    const qint64 id = r.add(S(u"网站"), S(u"邮箱"), QStringLiteral("bob"), QStringLiteral("hunter2"));
    QVERIFY(id > 0);
    r.select(id);
    // openSelected shows the dialog filled from the selected record, password included.
    r.window()->openSelected();
    SafeRecordDialog* d = r.dialog();
    QVERIFY(d->isVisible());
    QCOMPARE(d->passwordBox()->text(), QStringLiteral("hunter2"));
    QCOMPARE(d->passwordBox()->echoMode(), QLineEdit::Password);
    QCOMPARE(d->confirmationBox()->echoMode(), QLineEdit::Password);
    // The one reveal checkbox unmasks both the password and confirmation boxes.
    d->revealBox()->setChecked(true);
    QCOMPARE(d->passwordBox()->echoMode(), QLineEdit::Normal);
    QCOMPARE(d->confirmationBox()->echoMode(), QLineEdit::Normal);
    d->cancelButton()->click();
    // Cancelling empties the password box, so the text does not stay in the hidden dialog.
    QVERIFY(d->passwordBox()->text().isEmpty());
    r.window()->openSelected();  // shown again: masked again
    QCOMPARE(d->passwordBox()->echoMode(), QLineEdit::Password);
    // The reveal box comes back unchecked rather than keeping its last state.
    QVERIFY(!d->revealBox()->isChecked());
  }

  void treeGroupsByCategoryAndNeverShowsPasswords() {
    Rig r;
    QVERIFY(r.ok);
    QVERIFY(r.open());
    // An empty safe shows only the root node.
    QCOMPARE(r.treeTexts(), QStringList{S(u"密码箱子")});
    // Only record a has a URL, so only its item text ends with an address.
    const qint64 a = r.add(S(u"网站"), S(u"论坛"), QStringLiteral("u1"), QStringLiteral("pw-alpha"), QStringLiteral("bbs.cn"));
    const qint64 b = r.add(S(u"网站"), S(u"博客"), QStringLiteral("u2"), QStringLiteral("pw-beta"));
    const qint64 c = r.add(S(u"银行"), S(u"工行"), QStringLiteral("u3"), QStringLiteral("pw-gamma"));
    QVERIFY(a > 0 && b > 0 && c > 0);
    QCOMPARE(r.categories(), (QStringList{S(u"网站"), S(u"银行")}));
    QCOMPARE(r.recordsUnder(S(u"网站")), 2);
    // Item text is the title, the user after a label, and the URL. The password is never part of
    // it.
    QCOMPARE(r.window()->recordItem(a)->text(), S(u"论坛 用户：u1 bbs.cn"));
    QCOMPARE(r.window()->selectedId(), c);  // the saved record is selected

    // A fresh showing rebuilds the same tree from the database.
    r.window()->lock();
    QVERIFY(r.open());
    QCOMPARE(r.categories(), (QStringList{S(u"网站"), S(u"银行")}));
    // Walks every node (root, categories and records) and checks that no stored password appears
    // in any text.
    for (const QString& text : r.treeTexts())
      for (const char* pw : {"pw-alpha", "pw-beta", "pw-gamma"}) QVERIFY2(!text.contains(QLatin1String(pw)), qPrintable(text));

    // Edited into another category: the node moves and the emptied category goes.
    r.select(c);
    r.window()->openSelected();
    QCOMPARE(r.dialog()->categoryBox()->currentText(), S(u"银行"));
    QCOMPARE(r.dialog()->categoryBox()->count(), 2);  // the known categories are offered
    // Moving c into the first category empties the second one, whose node is then removed.
    r.fill(S(u"网站"), S(u"工行"), QStringLiteral("u3"), QStringLiteral("pw-gamma"), QStringLiteral("pw-gamma"));
    QCOMPARE(r.categories(), QStringList{S(u"网站")});
    QCOMPARE(r.recordsUnder(S(u"网站")), 3);
    QCOMPARE(r.window()->selectedId(), c);

    // Deleting the last record of a category removes the category node.
    r.window()->addButton()->click();
    r.fill(S(u"游戏"), S(u"战网"), QStringLiteral("u4"), QStringLiteral("pw"), QStringLiteral("pw"));
    const qint64 d = r.window()->selectedId();
    QCOMPARE(r.recordsUnder(S(u"游戏")), 1);
    // byText maps a message text to its scripted answer; No here refuses the delete question.
    r.s.answers.byText.insert(S(u"确定要删除这条密码信息吗？"), QMessageBox::No);
    r.window()->deleteSelected();
    QVERIFY(r.window()->recordItem(d));  // refused: kept
    // With the scripted No removed, the next delete goes ahead.
    r.s.answers.byText.clear();
    r.window()->deleteSelected();
    QVERIFY(!r.window()->recordItem(d));
    QCOMPARE(r.categories(), QStringList{S(u"网站")});
    // Three rows remain, from a, b and c, after d was deleted.
    QCOMPARE(r.s.controller->session()->db().scalar(QStringLiteral("select count(*) from psdbox"))->toInt(), 3);
  }

  void contextMenuActsOnRecordNodesOnly() {
    Rig r;
    QVERIFY(r.ok);
    QVERIFY(r.open());
    const qint64 id = r.add(S(u"网站"), S(u"论坛"), QStringLiteral("u1"), QStringLiteral("pw"));
    // A category node is current, so the record-only actions are disabled while Add stays enabled.
    r.window()->tree()->setCurrentIndex(r.window()->categoryItem(S(u"网站"))->index());
    for (auto a : {SafeWindow::Action::Open, SafeWindow::Action::Delete, SafeWindow::Action::CopyPassword})
      QVERIFY(!r.window()->action(a)->isEnabled());
    QVERIFY(r.window()->action(SafeWindow::Action::Add)->isEnabled());
    r.select(id);
    for (auto a : {SafeWindow::Action::Open, SafeWindow::Action::Delete, SafeWindow::Action::CopyPassword})
      QVERIFY(r.window()->action(a)->isEnabled());
    // Separators are skipped; the texts are compared in menu order.
    QStringList texts;
    for (QAction* a : r.window()->contextMenu()->actions())
      if (!a->isSeparator()) texts << a->text();
    QCOMPARE(texts, (QStringList{S(u"连接网站"), S(u"复制密码"), S(u"打开"), S(u"删除"), S(u"添加"), S(u"取消")}));
  }

  void copiedPasswordLeavesTheClipboardAfterThirtySeconds() {
    Rig r;
    QVERIFY(r.ok);
    QVERIFY(r.open());
    const qint64 a = r.add(S(u"网站"), S(u"甲"), QStringLiteral("u1"), QStringLiteral("first-pw"));
    const qint64 b = r.add(S(u"网站"), S(u"乙"), QStringLiteral("u2"), QStringLiteral("second-pw"));

    r.select(a);
    // Copying schedules a clear 30000 ms later on the fake clock.
    r.window()->copyButton()->click();
    QCOMPARE(clipboardText(), QStringLiteral("first-pw"));
    // At 29999 ms the password is still there. One more millisecond reaches the due time, because
    // advance runs entries due at or before now.
    r.clock.advance(29999);
    QCOMPARE(clipboardText(), QStringLiteral("first-pw"));
    r.clock.advance(1);
    QVERIFY(clipboardText().isEmpty());

    // Something else copied meanwhile stays.
    r.window()->copyButton()->click();
    // The clipboard changes after the copy, so the due clear leaves the new text in place.
    QGuiApplication::clipboard()->setText(QStringLiteral("user's own text"));
    r.clock.advance(30000);
    QCOMPARE(clipboardText(), QStringLiteral("user's own text"));

    // A second copy gets its own full delay; the first timer no longer acts.
    r.window()->copyButton()->click();
    // Worked example: the first copy is at time T, and the second copy, of b, follows at T+20000.
    // At T+30000 the first timer is due, but the clipboard holds b's password, which stays. b's
    // own clear is due at T+50000, that is 20000 ms later.
    r.clock.advance(20000);
    r.select(b);
    // The context-menu action copies just as the button does.
    r.window()->action(SafeWindow::Action::CopyPassword)->trigger();
    r.clock.advance(10000);
    QCOMPARE(clipboardText(), QStringLiteral("second-pw"));
    r.clock.advance(20000);
    QVERIFY(clipboardText().isEmpty());
  }

  // opened is the argument expected for OpenInBrowser, empty when nothing should open; message is
  // the expected warning.
  void connectOpensWebAddressesOnly_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("message");
    // Spaces around the address are trimmed before it is opened.
    QTest::newRow("https") << QStringLiteral(" https://mail.example.com/in ") << QStringLiteral("https://mail.example.com/in")
                           << QString();
    QTest::newRow("bare host") << QStringLiteral("www.example.com") << QStringLiteral("http://www.example.com") << QString();
    // A blank address opens nothing and shows no message.
    QTest::newRow("blank") << QString() << QString() << QString();
    // A non-web scheme or a command line is refused with a warning and never handed to the shell.
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << QString() << S(u"只能打开 http 或 https 网址。");
    QTest::newRow("program") << QStringLiteral("xterm -e sh") << QString() << S(u"只能打开 http 或 https 网址。");
  }
  void connectOpensWebAddressesOnly() {
    QFETCH(QString, address);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    Rig r;
    QVERIFY(r.ok);
    QVERIFY(r.open());
    // The address is saved as the record's URL.
    const qint64 id = r.add(S(u"网站"), S(u"甲"), QStringLiteral("u1"), QStringLiteral("pw"), address);
    r.select(id);
    // Clears earlier shell calls and answers, so only what the Connect action does is counted.
    r.s.shell().calls.clear();
    r.s.answers.clear();
    r.window()->action(SafeWindow::Action::Connect)->trigger();
    QCOMPARE(r.s.shell().calls.size(), opened.isEmpty() ? 0 : 1);
    if (!opened.isEmpty()) {
      QCOMPARE(r.s.shell().calls.first().routine, QStringLiteral("OpenInBrowser"));
      QCOMPARE(r.s.shell().calls.first().argument, opened);
    }
    QCOMPARE(r.s.answers.texts(), message.isEmpty() ? QStringList() : QStringList{message});
  }

  void privacyLockAndSessionEndLockTheSafe() {
    Rig r;
    QVERIFY(r.ok);
    QVERIFY(r.open());
    const qint64 id = r.add(S(u"网站"), S(u"甲"), QStringLiteral("u1"), QStringLiteral("locked-pw"));
    r.select(id);
    // Copies first, so the lock's clipboard clearing can be checked without advancing the clock.
    r.window()->copyButton()->click();
    r.window()->openSelected();
    QVERIFY(r.dialog()->isVisible());

    // The privacy lock at once hides the window and dialog, empties the password box and the
    // model, and clears the clipboard.
    r.s.controller->lockPrivacy();
    QVERIFY(!r.window()->isVisible());
    QVERIFY(!r.dialog()->isVisible());
    QVERIFY(r.dialog()->passwordBox()->text().isEmpty());
    QCOMPARE(r.window()->model()->rowCount(), 0);
    QVERIFY(clipboardText().isEmpty());
    r.openCommand();  // nothing opens behind the lock
    // login() may still be null if the box was never created.
    QVERIFY(!r.login() || !r.login()->isVisible());

    // After unlocking, the safe stays shut until its own login is given again.
    r.s.controller->showUnlockWindow();
    // unlockDialog() is checked before use, after showUnlockWindow has been called.
    QVERIFY(r.s.controller->unlockDialog());
    r.s.controller->unlockDialog()->passwordBox()->setText(QStringLiteral("secret"));
    r.s.controller->unlockDialog()->okButton()->click();
    QVERIFY(!r.s.controller->privacyLocked());
    QVERIFY(!r.window()->isVisible());
    // The record is still there after the lock, read back from the database after logging in
    // again.
    QVERIFY(r.open());
    QVERIFY(r.window()->recordItem(id));
  }

  void sessionCloseLocksTheSafe() {
    Rig r;
    QVERIFY(r.ok);
    QVERIFY(r.open());
    const qint64 id = r.add(S(u"网站"), S(u"甲"), QStringLiteral("u1"), QStringLiteral("end-pw"));
    r.select(id);
    r.window()->copyButton()->click();
    QCOMPARE(clipboardText(), QStringLiteral("end-pw"));
    // Exiting ends the session: the safe is hidden and emptied, and the clipboard is cleared
    // without waiting for the timer.
    r.s.controller->exitProgram();
    QVERIFY(!r.window()->isVisible());
    QCOMPARE(r.window()->model()->rowCount(), 0);
    QVERIFY(clipboardText().isEmpty());
  }
};

VELORA_QTEST_MAIN(SafeTest)
#include "safe_test.moc"
