// The search behind "超级搜索": shown only in a session, searching that session's database, and
// gone with the session (its connection must not outlive it).

#include "shell_fixture.h"
#include "ui/search/searchsubsystem.h"
#include "ui_test_runner.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>

using namespace velora;
using namespace velora::test;
using namespace velora::ui;

class SearchSubsystemTest : public QObject {
  Q_OBJECT

 private slots:
  // The Search command exists before any login, but the window only opens once a session does. A
  // memo row put straight into the session database is found through the Memos box and handed to
  // openMemo. exitProgram must then destroy the window along with the session.
  void theCommandShowsTheWindowOfTheSessionAndClosingItDropsIt() {
    ShellRig s;
    QVERIFY(InstallUser(s.paths, QStringLiteral("alice"), QStringLiteral("secret")));
    s.make();
    // Built from the controller before start(), so it has to pick up whichever session the later
    // login opens.
    SearchSubsystem search(*s.controller);
    QList<qint64> memos;
    SearchOpeners openers;
    openers.openMemo = [&memos](qint64 key) { memos << key; };
    search.setOpeners(openers);
    QVERIFY(s.controller->command(ShellCommand::Search));
    QVERIFY(!search.showWindow());  // no session, no window
    QVERIFY(s.controller->start() && s.loginAs(QStringLiteral("alice"), QStringLiteral("secret")));
    QVERIFY(s.controller->session()->db().exec(
        QStringLiteral("insert into usernote (keyid,nodetitle,isjm) values (9001,'独一无二的便笺','2')")));

    // command() hands back a callable; calling it is what shows the window, while the earlier
    // QVERIFY only checked that one exists.
    s.controller->command(ShellCommand::Search)();
    SearchWindow* w = search.window();
    QVERIFY(w && w->isVisible());
    // Boxes start unchecked, so without ticking Memos this search would find nothing.
    QVERIFY(!w->box(search::Category::Memos)->isChecked());
    w->box(search::Category::Memos)->setChecked(true);
    QSignalSpy done(w, &SearchWindow::searchFinished);
    w->keywordEdit()->setText(QStringLiteral("独一无二"));
    w->startSearch();
    // Hits come from a worker, so the test blocks on searchFinished for up to ten seconds instead
    // of reading the model at once.
    QVERIFY(done.wait(10000));
    QCOMPARE(w->results()->rowCount(), 1);
    w->openHit(0);
    QCOMPARE(memos, QList<qint64>{9001});

    s.controller->exitProgram();
    // A null window after exit shows the window, and its database connection, went with the
    // session.
    QVERIFY(!search.window());
  }
};

VELORA_QTEST_MAIN(SearchSubsystemTest)
#include "searchsubsystem_test.moc"
