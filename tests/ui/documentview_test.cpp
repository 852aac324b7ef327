// The documents view over a small hand-made tree: what the tree, the calendar and the labels show,
// the list's columns and sorting, renaming, node passwords, deleting with attachments, moving by
// drop with its refusals, following what the editors store and delete, and export and import
// through the hooks.

#include "ui/documents/documentview.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <memory>

#include "common/apppaths.h"
#include "crypto/keys.h"
#include "documents/documentservice.h"
#include "documents/htmlpage.h"
#include "documents/wordconvert.h"
#include "labels/labels.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "ui/documents/docicons.h"
#include "ui/documents/documenthost.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/monthcalendar.h"
#include "ui_test_runner.h"
#include "test_text.h"

using namespace velora;
using namespace velora::ui;
using velora::docs::DocumentService;
using Action = DocumentView::Action;

namespace {


}  // namespace

// Qt Test fixture for DocumentView. Before each slot, init() builds a new encrypted database in a
// temporary folder, with the services and a host whose callbacks append to member lists. After
// each slot, cleanup() tears them down in reverse order. Slots that need data call fixture()
// before makeView(), because the view reads its tree when it is built. The helpers read the tree
// and list models back as plain caption lists, so each check is one comparison.
class DocumentViewTest : public QObject {
  Q_OBJECT

 private:
  // Temporary folder holding the database file and everything AppPaths points into. It is reset
  // last in cleanup(), after every object that might still touch its files.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<Settings> settings_;
  // The service reads the same now_ as the view, so creation and change times follow whatever the
  // test sets.
  std::unique_ptr<DocumentService> svc_;
  // Host whose openDocument, newArticle and importPage callbacks are replaced in init() so that
  // they record into opened_, newArticles_ and imports_ instead of acting.
  std::unique_ptr<DocumentHost> host_;
  std::unique_ptr<DocumentView> view_;
  // Watches the view's tree model through every change and reports in QtTest mode, so a broken
  // model signal fails the running slot. It is reset before the view because it observes that
  // view's model.
  std::unique_ptr<QAbstractItemModelTester> treeTester_;
  // Clock shared through lambdas by the service and the view. article() moves it to each creation
  // time, and fixture() leaves it at 10:00 on 17 May 2024. That value fixes "today" and the shown
  // month for the calendar checks.
  QDateTime now_{QDate(2024, 5, 17), QTime(9, 30, 0)};
  // Button the message-gateway answerer returns for every question. init() resets it to Yes, and
  // tests set No to see a refusal leave data untouched.
  QMessageBox::StandardButton answer_ = QMessageBox::Yes;
  std::optional<QString> password_;  // what the password dialog answers; nothing: Cancel
  // Counts calls to the enterPassword hook, so a test can tell a refusal made before asking from
  // one made after a wrong entry.
  int passwordAsked_ = 0;
  QList<qint64> opened_;
  QList<qint64> newArticles_;
  QList<QPair<QString, qint64>> imports_;
  // Path returned by both the open and save file hooks. An empty string stands for a cancelled
  // dialog.
  QString chosenFile_;
  // The fixture: 工作 ⊃ 项目 ⊃ 周报; 生活 ⊃ 日记; 私密 (password "pw") ⊃ 秘密 (password "pw");
  // Alpha under the root; 孤儿 whose parent is gone.
  qint64 work_ = 0, project_ = 0, report_ = 0, life_ = 0, diary_ = 0, secret_ = 0, hidden_ = 0, alpha_ = 0,
         orphan_ = 0;

  // Creates a folder through the service, with parent 0 meaning the root. On failure it aborts the
  // whole run with qFatal, because every later check depends on the returned id.
  qint64 folder(const QString& title, qint64 parent = 0) {
    auto id = svc_->newFolder(parent, title);
    if (!id) qFatal("folder: %s", qPrintable(id.error()));
    return *id;
  }
  // Sets now_ first, so the article is stored at time at. The calendar marks and the list's time
  // sorting depend on that. For parent 0 no targetFolder is set, and the article lands under the
  // root, as Alpha does.
  qint64 article(const QString& title, qint64 parent, const QDateTime& at) {
    now_ = at;
    docs::StoreRequest req;
    req.title = title;
    req.html = QStringLiteral("<p>") + title + QStringLiteral("</p>");
    if (parent != 0) req.targetFolder = parent;
    auto r = svc_->storeDocument(req);
    if (!r) qFatal("article: %s", qPrintable(r.error()));
    return r->id;
  }
  // Runs a scalar query and returns -1 when no value comes back, which keeps a real count of 0
  // apart from a failed query.
  qint64 number(const QString& sql, const db::Params& params = {}) {
    auto v = db_->scalar(sql, params);
    return v ? v->toLongLong() : -1;
  }
  // Captions in column 0 under the tree row for id, read in model order. Id 0 resolves to the root
  // row, so children(0) lists the top level.
  QStringList children(qint64 id) {
    QStringList out;
    const QModelIndex parent = view_->indexOfId(id);
    for (int r = 0; r < view_->treeModel()->rowCount(parent); ++r)
      out << view_->treeModel()->index(r, 0, parent).data().toString();
    return out;
  }
  // Icon number of a tree node, compared with the kDoc*Image constants to tell plain, locked and
  // opened states apart.
  int image(qint64 id) { return view_->indexOfId(id).data(DocImageRole).toInt(); }
  // Texts of one list column in the current row order, so sorting is visible in a single
  // comparison.
  QStringList listColumn(int column) {
    QStringList out;
    for (int r = 0; r < view_->listModel()->rowCount(); ++r) out << view_->listModel()->index(r, column).data().toString();
    return out;
  }
  // Header captions of the list. The first caption changes with the list mode: a title caption for
  // calendar and label results, the folder's own name for folder listings.
  QStringList headers() {
    QStringList out;
    for (int c = 0; c < view_->listModel()->columnCount(); ++c)
      out << view_->listModel()->headerData(c, Qt::Horizontal).toString();
    return out;
  }
  // Widths as the details view's header reports them, not as the model declares them.
  QList<int> widths() {
    QList<int> out;
    for (int c = 0; c < view_->listModel()->columnCount(); ++c) out << view_->detailsView()->header()->sectionSize(c);
    return out;
  }
  // Selects whole rows whose DocIdRole is in ids and moves the current index to each match without
  // changing the selection, so the last match ends up current. Ids not listed are ignored.
  // updateActions() is called at the end, so enabled states reflect the new selection immediately.
  void selectRows(const QList<qint64>& ids) {
    QItemSelectionModel* sel = view_->detailsView()->selectionModel();
    sel->clearSelection();
    for (int r = 0; r < view_->listModel()->rowCount(); ++r) {
      const QModelIndex i = view_->listModel()->index(r, 0);
      if (ids.contains(i.data(DocIdRole).toLongLong())) {
        sel->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        sel->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
      }
    }
    view_->updateActions();
  }
  // Texts of every message recorded since the last clearHistory(). An empty result proves a
  // refusal happened silently.
  QStringList messages() {
    QStringList out;
    for (const MessageRequest& r : MessageGateway::history()) out << r.text;
    return out;
  }
  // Builds the view on the now_ clock and replaces its dialogs with hooks. enterPassword counts
  // the call and answers password_, both file dialogs answer chosenFile_, and no Word converter is
  // reported. The view is shown and waited on until exposed, so visualRect and mouse clicks hit
  // real pixels.
  void makeView() {
    view_ = std::make_unique<DocumentView>(*host_, [this] { return now_; });
    DocumentView::Hooks hooks;
    hooks.enterPassword = [this](QWidget*) {
      ++passwordAsked_;
      return password_;
    };
    hooks.openFile = [this](QWidget*, const QString&, const QString&) { return chosenFile_; };
    hooks.saveFile = [this](QWidget*, const QString&, const QString&) { return chosenFile_; };
    hooks.wordConverterAvailable = [] { return false; };
    view_->setHooks(hooks);
    // The tester attaches after setHooks and before show(), so it sees the model from the first
    // visible update on.
    treeTester_ = std::make_unique<QAbstractItemModelTester>(view_->treeModel(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
    view_->resize(1100, 700);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
  }

  // Builds the tree described above. Folders come first so articles have parents. The orphan is
  // created as a top-level folder, and then its parentid and nodelevel are rewritten directly in
  // the table. Passwords are set only after the protected rows exist.
  void fixture() {
    // may3 is for 周报. may17 is for 日记, and one minute later for 秘密, so 秘密 is the newest change of
    // the month.
    const QDateTime may3(QDate(2024, 5, 3), QTime(8, 0)), may17(QDate(2024, 5, 17), QTime(9, 0));
    work_ = folder(S(u"工作"));
    life_ = folder(S(u"生活"));
    project_ = folder(S(u"项目"), work_);
    secret_ = folder(S(u"私密"));
    alpha_ = article(QStringLiteral("Alpha"), 0, QDateTime(QDate(2024, 4, 2), QTime(7, 0)));
    report_ = article(S(u"周报"), project_, may3);
    diary_ = article(S(u"日记"), life_, may17);
    hidden_ = article(S(u"秘密"), secret_, may17.addSecs(60));
    orphan_ = folder(S(u"孤儿"));
    // Level 3 places the orphan after every level-1 row when the tree is read level by level,
    // which buildsTheTreeWithStatesAndOrphans checks.
    QVERIFY(db_->exec(QStringLiteral("UPDATE dydoc SET parentid=999,nodelevel=3 WHERE id=?"), {orphan_}));
    // setPassword takes the entry twice, like the dialog's two fields.
    QVERIFY(svc_->setPassword(secret_, QStringLiteral("pw"), QStringLiteral("pw")));
    QVERIFY(svc_->setPassword(hidden_, QStringLiteral("pw"), QStringLiteral("pw")));
    QVERIFY(svc_->clearPassword(work_));  // stored bhdoc=0 on an unprotected row changes nothing
    // Later than every article, so the month view at creation lists all three May articles.
    now_ = QDateTime(QDate(2024, 5, 17), QTime(10, 0));
  }

 private slots:
  // Runs before every slot. Keys go back to defaults, and a new database named u.lcg is opened in
  // a new temporary folder with a fixed key and given the schema. Every recorded list, answer and
  // message is cleared, so nothing carries over between slots.
  void init() {
    ResetKeysToDefaults();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    auto opened = db::Database::open(dir_->filePath(QStringLiteral("u.lcg")), QByteArrayLiteral("view-key"),
                                     db::Database::Mode::CreateIfMissing);
    QVERIFY(opened && db::CreateSchema(**opened));
    // Moves the opened Database out of its result object, so db_ alone owns it.
    db_ = std::move(opened).value();
    paths_ = std::make_unique<AppPaths>(dir_->path());
    settings_ = std::make_unique<Settings>(*paths_);
    svc_ = std::make_unique<DocumentService>(*db_, paths_->root(), [this] { return now_; });
    DocumentHost::Services services;
    services.db = db_.get();
    services.documents = svc_.get();
    services.paths = paths_.get();
    services.settings = settings_.get();
    // Settings are part of the services here, which autoExpandIsKept relies on to keep the option
    // across two views.
    host_ = std::make_unique<DocumentHost>(services);
    host_->openDocument = [this](qint64 id) { opened_ << id; };
    host_->newArticle = [this](qint64 folder) { newArticles_ << folder; };
    host_->importPage = [this](const QString& file, qint64 folder) { imports_ << qMakePair(file, folder); };
    answer_ = QMessageBox::Yes;
    password_.reset();
    passwordAsked_ = 0;
    opened_.clear();
    newArticles_.clear();
    imports_.clear();
    chosenFile_.clear();
    MessageGateway::clearHistory();
    // Every question box gets answer_ and is also recorded in the history that messages() reads.
    MessageGateway::setAnswerer([this](const MessageRequest&) { return answer_; });
  }

  // Order matters. The tester goes before the view it watches, and the view before the host and
  // services it uses. The answerer is cleared while this object still exists, because its lambda
  // captures this.
  void cleanup() {
    treeTester_.reset();
    view_.reset();
    MessageGateway::setAnswerer(nullptr);
    host_.reset();
    svc_.reset();
    settings_.reset();
    db_.reset();
    dir_.reset();
  }

  // --- What the view shows ---

  void emptyTableShowsOnlyTheRoot() {
    // With no rows, the tree holds only the root caption, and the calendar shows the month of
    // now_, May 2024, with no day marked.
    makeView();
    QCOMPARE(view_->tabs()->tabText(0), S(u"分类"));
    QCOMPARE(view_->tabs()->tabText(1), S(u"标签"));
    QCOMPARE(view_->treeModel()->rowCount(), 1);
    QCOMPARE(view_->treeModel()->index(0, 0).data().toString(), S(u"分类"));
    QCOMPARE(view_->treeModel()->rowCount(view_->treeModel()->index(0, 0)), 0);
    QCOMPARE(view_->monthCaption()->text(), S(u"2024年05月"));
    // Days 1 to 31 are all checked, since May has 31 days.
    for (int d = 1; d <= 31; ++d) QVERIFY(!view_->calendar()->dayMarked(d));
    // No article this month: the root's (empty) children are listed.
    QCOMPARE(view_->listMode(), DocumentView::ListMode::Folder);
    QCOMPARE(view_->listModel()->rowCount(), 0);
    // Toolbar tooltips in order, with separators skipped so only commands count.
    QStringList toolbar;
    for (QAction* a : view_->toolBar()->actions())
      if (!a->isSeparator()) toolbar << a->toolTip();
    QCOMPARE(toolbar, (QStringList{S(u"新建文章"), S(u"新建类型"), S(u"删除"), S(u"查看"), S(u"超级搜索"), S(u"到今日"),
                                   S(u"在线资讯"), S(u"资料下载"), S(u"视听下载"), S(u"密码箱"), S(u"定时关机"),
                                   S(u"保密窗口")}));
  }

  void buildsTheTreeWithStatesAndOrphans() {
    fixture();
    makeView();
    // Folders before articles; the row whose parent is gone sits under the root.
    // Rows come level by level, so the orphan (stored at level 3) comes after the root's articles.
    QCOMPARE(children(0), (QStringList{S(u"工作"), S(u"生活"), S(u"私密"), QStringLiteral("Alpha"), S(u"孤儿")}));
    QCOMPARE(children(work_), QStringList{S(u"项目")});
    QCOMPARE(children(project_), QStringList{S(u"周报")});
    // Expected icons: the root, a plain folder, an article, a locked folder, and the orphan drawn
    // as a plain folder.
    const QList<QPair<qint64, int>> images = {{0, kDocRootImage},         {work_, kDocFolderImage},
                                              {alpha_, kDocArticleImage}, {secret_, kDocLockedFolderImage},
                                              {orphan_, kDocFolderImage}};
    for (const auto& pair : images) QCOMPARE(image(pair.first), pair.second);
    // Every protected node starts locked, even one opened in an earlier session.
    QCOMPARE(number(QStringLiteral("SELECT count(*) FROM dydoc WHERE bhdoc=1")), 2);

    // At creation the whole month is listed, newest change first, with the calendar's marks.
    QCOMPARE(view_->listMode(), DocumentView::ListMode::Calendar);
    // In calendar mode the list shows results, not a folder's children.
    QVERIFY(view_->showsResults());
    QCOMPARE(headers(), (QStringList{S(u"标题"), S(u"创建时间"), S(u"修改时间"), S(u"类型")}));
    // Title at least 200 and both time columns at least 180; the type column exactly 100.
    QVERIFY(widths().at(0) >= 200);
    QVERIFY(widths().at(1) >= 180 && widths().at(2) >= 180);
    QCOMPARE(widths().at(3), 100);
    // Newest change first: 秘密 at 09:01, 日记 at 09:00, then 周报 from 3 May. Alpha is in April and is
    // left out.
    QCOMPARE(listColumn(0), (QStringList{S(u"秘密"), S(u"日记"), S(u"周报")}));
    // A protected article also shows its locked icon in the list.
    QCOMPARE(view_->listModel()->index(0, 0).data(DocImageRole).toInt(), int(kDocLockedArticleImage));
    // Creation times use a fixed year-month-day and seconds format; the last row is 周报.
    QCOMPARE(listColumn(1).last(), S(u"2024年05月03日 08:00:00"));
    QCOMPARE(listColumn(3), (QStringList{S(u"文章"), S(u"文章"), S(u"文章")}));
    // Only the 3rd and the 17th carry a mark.
    for (int d = 1; d <= 31; ++d) QCOMPARE(view_->calendar()->dayMarked(d), d == 3 || d == 17);

    // A day: its articles; a day without any: the root's children instead.
    view_->calendar()->selectDate(QDate(2024, 5, 3));
    QCOMPARE(listColumn(0), QStringList{S(u"周报")});
    view_->calendar()->selectDate(QDate(2024, 5, 4));
    QCOMPARE(view_->listMode(), DocumentView::ListMode::Folder);
    QVERIFY(!view_->showsResults());
    QCOMPARE(view_->listedFolder(), 0);
    // Five rows, the root's five children: three folders, Alpha and the orphan.
    QCOMPARE(listColumn(0).size(), 5);
    QCOMPARE(headers().first(), S(u"分类"));
    // "上月" turns the month: April's article, April's marks and caption.
    view_->findChild<QToolButton*>(QStringLiteral("previousMonth"))->click();
    QCOMPARE(view_->monthCaption()->text(), S(u"2024年04月"));
    QVERIFY(view_->calendar()->dayMarked(2));
    QVERIFY(!view_->calendar()->dayMarked(17));
    QCOMPARE(view_->calendar()->selectedDate(), QDate(2024, 4, 1));
    view_->calendar()->selectDate(QDate(2024, 4, 2));
    QCOMPARE(listColumn(0), QStringList{QStringLiteral("Alpha")});
    // Back in May with the 17th selected, only that day's two articles are listed, newest first.
    view_->goToToday();
    QCOMPARE(view_->monthCaption()->text(), S(u"2024年05月"));
    QCOMPARE(listColumn(0), (QStringList{S(u"秘密"), S(u"日记")}));
  }

  void folderListColumnsAndSorting() {
    fixture();
    makeView();
    // Listing the root switches to folder mode, with the folder name as the first header.
    QVERIFY(view_->selectNode(0));
    QCOMPARE(headers(), (QStringList{S(u"分类"), S(u"创建时间"), S(u"修改时间"), S(u"类型")}));
    // The time columns may grow for a wider font, never shrink.
    QCOMPARE(widths().at(0), 300);
    QVERIFY(widths().at(1) >= 160 && widths().at(2) >= 160);
    QCOMPARE(widths().at(3), 120);
    // Default order is column 2, the change time, ascending.
    QCOMPARE(view_->sortColumn(), 2);
    QVERIFY(view_->sortAscending());
    // Ascending by update time; equal times keep the tree's order.
    QCOMPARE(listColumn(0), (QStringList{QStringLiteral("Alpha"), S(u"孤儿"), S(u"工作"), S(u"生活"), S(u"私密")}));
    QCOMPARE(listColumn(3), (QStringList{S(u"文章"), S(u"文件夹"), S(u"文件夹"), S(u"文件夹"), S(u"文件夹")}));
    // A header click flips the direction, whatever column was sorted before; column 0 goes by
    // pinyin initials (GZ, GE, SH, SM; Alpha has none).
    view_->headerClicked(0);
    // The flip works from the stored direction. Ascending on column 2 becomes descending on column
    // 0.
    QVERIFY(!view_->sortAscending());
    QCOMPARE(listColumn(0), (QStringList{S(u"私密"), S(u"生活"), S(u"工作"), S(u"孤儿"), QStringLiteral("Alpha")}));
    view_->headerClicked(0);
    QCOMPARE(listColumn(0), (QStringList{QStringLiteral("Alpha"), S(u"孤儿"), S(u"工作"), S(u"生活"), S(u"私密")}));
    // After two clicks on column 0 the order is ascending again, so this click turns column 3
    // descending and 文章 sorts before 文件夹.
    view_->headerClicked(3);
    QVERIFY(!view_->sortAscending());
    QCOMPARE(listColumn(3).first(), S(u"文章"));

    // A folder row opens its node; an article row opens the article.
    selectRows({work_});
    // A folder row selects that node. The list then shows its children, and the header takes the
    // folder's name.
    view_->openListRow();
    QCOMPARE(view_->selectedNodeId(), work_);
    QCOMPARE(listColumn(0), QStringList{S(u"项目")});
    QCOMPARE(headers().first(), S(u"工作"));
    QVERIFY(view_->selectNode(0));
    selectRows({alpha_});
    // An article row goes to the host's openDocument instead of selecting anything.
    view_->openListRow();
    QCOMPARE(opened_, QList<qint64>{alpha_});
    // A double-click on a tree article opens it too.
    emit view_->tree()->doubleClicked(view_->indexOfId(report_));
    QCOMPARE(opened_, (QList<qint64>{alpha_, report_}));
  }

  void renameStoresTrimmedTextInTreeAndList() {
    fixture();
    makeView();
    // Argument 1 of documentRenamed carries the new, trimmed title.
    QSignalSpy renamed(view_.get(), &DocumentView::documentRenamed);
    QVERIFY(view_->selectNode(work_));
    // With work_ listed, project_ is its only list row. Spaces and the tab around the new name are
    // stripped.
    QVERIFY(view_->renameNode(project_, S(u"  新项目 \t")));
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(renamed.first().at(1).toString(), S(u"新项目"));
    QCOMPARE(view_->indexOfId(project_).data().toString(), S(u"新项目"));
    QCOMPARE(listColumn(0), QStringList{S(u"新项目")});
    QCOMPARE(svc_->node(project_)->title, S(u"新项目"));
    // Through the list's in-place edit: the tree node follows.
    QVERIFY(view_->listModel()->setData(view_->listModel()->index(0, 0), S(u" 计划 ")));
    // Editing list row 0, project_, takes the same path: trimmed, stored, and mirrored in the
    // tree.
    QCOMPARE(view_->indexOfId(project_).data().toString(), S(u"计划"));
    QCOMPARE(svc_->node(project_)->title, S(u"计划"));
    // The root cannot be renamed, nor a node to blanks.
    QVERIFY(!(view_->indexOfId(0).flags() & Qt::ItemIsEditable));
    QVERIFY(!view_->renameNode(0, QStringLiteral("x")));
    // A name that is blank after trimming is refused, and the stored title stays as it was.
    QVERIFY(!view_->renameNode(project_, QStringLiteral("   ")));
    QCOMPARE(svc_->node(project_)->title, S(u"计划"));
  }

  void newFolderAndNewArticleTargets() {
    fixture();
    makeView();
    // An invalid current index leaves nothing selected in the tree.
    view_->tree()->setCurrentIndex(QModelIndex());
    view_->newFolder();  // nothing selected: nothing happens
    view_->newArticle();  // nothing selected: into the root
    // Still five: newFolder made nothing, and newArticle only called the host with the root.
    QCOMPARE(children(0).size(), 5);
    QVERIFY(view_->selectNode(diary_));
    view_->newFolder();  // an article's parent receives it, first
    // The default caption is 我的文章, and the new folder is placed first among life_'s children.
    QCOMPARE(children(life_), (QStringList{S(u"我的文章"), S(u"日记")}));
    const qint64 made = view_->selectedNodeId();
    QCOMPARE(svc_->node(made)->parentId, life_);
    // Level 2 is one below life_, which sits at level 1.
    QCOMPARE(svc_->node(made)->level, 2);
    // Its caption is being edited.
    QLineEdit* editor = view_->tree()->viewport()->findChild<QLineEdit*>();
    // While editing, the editor widget is a QLineEdit on the tree's viewport.
    QVERIFY(editor);
    QCOMPARE(editor->text(), S(u"我的文章"));

    QVERIFY(view_->selectNode(project_));
    view_->newArticle();
    QVERIFY(view_->selectNode(report_));
    view_->newArticle();
    // Targets, in order: root (0) with nothing selected, the selected folder itself, and an
    // article's parent folder.
    QCOMPARE(newArticles_, (QList<qint64>{0, project_, project_}));
  }

  void menusAndTheirEnableRules() {
    fixture();
    makeView();
    // Collects action texts without separators.
    auto texts = [](QMenu* menu) {
      QStringList out;
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->text();
      return out;
    };
    QCOMPARE(texts(view_->treeMenu()),
             (QStringList{S(u"新文章"), S(u"新组"), S(u"设置保护密码"), S(u"节点密码保护"), S(u"取消密码保护"),
                          S(u"导入"), S(u"导出"), S(u"删除"), S(u"重命名"), S(u"全部展开"), S(u"全部折叠"),
                          S(u"自动展开")}));
    QCOMPARE(texts(view_->listMenu()), (QStringList{S(u"新文章"), S(u"新类型"), S(u"打开"), S(u"删除"), S(u"大图标"),
                                                    S(u"小图标"), S(u"列表"), S(u"详细"), S(u"重命名")}));
    // The import submenu is found by object name and holds the two formats.
    QCOMPARE(texts(view_->findChild<QMenu*>(QStringLiteral("documentImportMenu"))),
             (QStringList{QStringLiteral("Html"), S(u"Word(rtf、doc)")}));
    // Emits the context-menu request at the centre of the node's row and records whether the menu
    // opened. It then hides the menu, so the next call starts closed.
    auto rightClick = [this](qint64 id) {
      const QModelIndex index = view_->indexOfId(id);
      emit view_->tree()->customContextMenuRequested(view_->tree()->visualRect(index).center());
      const bool shown = view_->treeMenu()->isVisible();
      view_->treeMenu()->hide();
      return shown;
    };
    // A locked node offers nothing and asks nothing.
    QVERIFY(!rightClick(secret_));
    QCOMPARE(passwordAsked_, 0);
    // The root: no 删除, no renaming, no password.
    QVERIFY(rightClick(0));
    // The right-click also selected the root.
    QCOMPARE(view_->selectedNodeId(), 0);
    QVERIFY(!view_->action(Action::TreeDelete)->isVisible());
    QVERIFY(!view_->action(Action::TreeRename)->isEnabled());
    QVERIFY(!view_->action(Action::TreeSetPassword)->isEnabled());
    // A plain article: a password may be set, not removed.
    QVERIFY(rightClick(alpha_));
    // On an ordinary article 删除 is offered and a password can be set, but there is nothing to lock
    // or clear.
    QVERIFY(view_->action(Action::TreeDelete)->isVisible());
    QVERIFY(view_->action(Action::TreeSetPassword)->isEnabled());
    QVERIFY(!view_->action(Action::TreeLock)->isEnabled());
    QVERIFY(!view_->action(Action::TreeClearPassword)->isEnabled());
    // The list's row commands follow its selection.
    QVERIFY(view_->selectNode(0));
    // With the root listed and no row selected, 打开 is disabled.
    QVERIFY(!view_->action(Action::ListOpen)->isEnabled());
    // Two rows may be opened, but renaming needs exactly one.
    selectRows({work_, life_});
    QVERIFY(view_->action(Action::ListOpen)->isEnabled());
    QVERIFY(!view_->action(Action::ListRename)->isEnabled());
    selectRows({work_});
    QVERIFY(view_->action(Action::ListRename)->isEnabled());
  }

  // --- Node passwords ---

  void lockedNodesAskForTheirPassword() {
    fixture();
    makeView();
    QVERIFY(view_->selectNode(work_));
    // Cancel: refused without a word.
    QVERIFY(!view_->selectNode(secret_));
    // password_ is empty, so the hook answered Cancel.
    QCOMPARE(passwordAsked_, 1);
    QVERIFY(messages().isEmpty());
    QCOMPARE(view_->selectedNodeId(), work_);
    // A click on it likewise; the highlight stays on the current node.
    QTest::mouseClick(view_->tree()->viewport(), Qt::LeftButton, {},
                      view_->tree()->visualRect(view_->indexOfId(secret_)).center());
    QCOMPARE(passwordAsked_, 2);
    QCOMPARE(view_->selectedNodeId(), work_);
    // QTRY_VERIFY polls until the highlight is back on work_.
    QTRY_VERIFY(view_->tree()->selectionModel()->isSelected(view_->indexOfId(work_)));
    QVERIFY(!view_->tree()->selectionModel()->isSelected(view_->indexOfId(secret_)));
    // A wrong entry, and the right one against a stored text in upper-case hex (the entry is
    // enciphered in lower case and compared exactly): refused with the message, still locked.
    password_ = QStringLiteral("p");
    // "p" is the wrong entry and gives the first message.
    QVERIFY(!view_->selectNode(secret_));
    // Stored text forced to upper case; the matching entry pw still fails and gives the second
    // message.
    QVERIFY(db_->exec(QStringLiteral("UPDATE dydoc SET bhpsd=upper(bhpsd) WHERE id=?"), {secret_}));
    password_ = QStringLiteral("pw");
    QVERIFY(!view_->selectNode(secret_));
    QCOMPARE(image(secret_), int(kDocLockedFolderImage));
    // Stored text restored to lower case, so the later right entry can succeed.
    QVERIFY(db_->exec(QStringLiteral("UPDATE dydoc SET bhpsd=lower(bhpsd) WHERE id=?"), {secret_}));
    QCOMPARE(messages(), (QStringList{S(u"密码不正确！"), S(u"密码不正确！")}));
    QCOMPARE(MessageGateway::history().first().icon, MsgIcon::Warning);
    // Expanding asks too, and stays shut when refused.
    password_.reset();
    // With Cancel answered, expanding refuses and stays collapsed.
    view_->expandNode(secret_);
    QVERIFY(!view_->tree()->isExpanded(view_->indexOfId(secret_)));
    // "全部展开" passes a locked folder by.
    view_->expandAll();
    // expandAll skips the locked folder without asking but opens the others.
    QVERIFY(!view_->tree()->isExpanded(view_->indexOfId(secret_)));
    QVERIFY(view_->tree()->isExpanded(view_->indexOfId(project_)));
    const int asked = passwordAsked_;
    // Five asks: the cancelled select, the click, "p", "pw" against upper case, and the refused
    // expand. expandAll added none.
    QCOMPARE(asked, 5);

    // The right one opens it for the session; the stored flag of a folder opened by expanding stays set.
    password_ = QStringLiteral("pw");
    // The right entry opens the folder for the session; the database flag stays 1.
    view_->expandNode(secret_);
    QVERIFY(view_->tree()->isExpanded(view_->indexOfId(secret_)));
    QCOMPARE(image(secret_), int(kDocOpenedFolderImage));
    QCOMPARE(number(QStringLiteral("SELECT bhdoc FROM dydoc WHERE id=?"), {secret_}), 1);
    // Selecting the now opened folder asks nothing more, so the count grows only by the expand.
    QVERIFY(view_->selectNode(secret_));
    QCOMPARE(passwordAsked_, asked + 1);
    QCOMPARE(listColumn(0), QStringList{S(u"秘密")});
    // Refreshed after selection: an opened node can be locked again, but a second password cannot
    // be set.
    view_->updateActions();
    QVERIFY(view_->action(Action::TreeLock)->isEnabled());
    QVERIFY(!view_->action(Action::TreeSetPassword)->isEnabled());

    // A locked article opened from the list asks each time and keeps its stored flag.
    selectRows({hidden_});
    // A wrong entry opens nothing.
    password_ = QStringLiteral("nope");
    view_->openListRow();
    QVERIFY(opened_.isEmpty());
    password_ = QStringLiteral("pw");
    view_->openListRow();
    QCOMPARE(opened_, QList<qint64>{hidden_});
    // Opening from the list leaves the stored flag at 1.
    QCOMPARE(number(QStringLiteral("SELECT bhdoc FROM dydoc WHERE id=?"), {hidden_}), 1);
    // Selected in the tree it opens for the session: icon 4, flag cleared.
    QVERIFY(view_->selectNode(hidden_));
    QCOMPARE(image(hidden_), int(kDocOpenedArticleImage));
    QCOMPARE(number(QStringLiteral("SELECT bhdoc FROM dydoc WHERE id=?"), {hidden_}), 0);

    // "节点密码保护" locks it again; "取消密码保护" on the opened folder removes its password.
    view_->lockNode();
    // Locking again restores both the locked icon and the stored flag.
    QCOMPARE(image(hidden_), int(kDocLockedArticleImage));
    QCOMPARE(number(QStringLiteral("SELECT bhdoc FROM dydoc WHERE id=?"), {hidden_}), 1);
    QVERIFY(view_->selectNode(secret_));
    // Clearing on the opened folder returns it to a plain folder and empties bhpsd.
    view_->clearNodePassword();
    QCOMPARE(image(secret_), int(kDocFolderImage));
    QCOMPARE(number(QStringLiteral("SELECT count(*) FROM dydoc WHERE id=? AND bhpsd=''"), {secret_}), 1);
  }

  void settingAPasswordChecksBothEntries() {
    fixture();
    makeView();
    // Fresh hooks replace the set from makeView(). newPassword returns entries by reference, so
    // each loop pass can change the answer.
    DocumentView::Hooks hooks;
    std::optional<std::pair<QString, QString>> entries;
    hooks.newPassword = [&entries](QWidget*) { return entries; };
    hooks.enterPassword = [this](QWidget*) { return password_; };
    view_->setHooks(hooks);
    QVERIFY(view_->selectNode(work_));
    // Expanded first, so the test can see a successful protection collapse it.
    view_->tree()->expand(view_->indexOfId(work_));
    // Refused cases: Cancel is silent; two empty entries and two different entries each give the
    // message.
    const struct {
      std::optional<std::pair<QString, QString>> entries;
      bool message;
    } refused[] = {{std::nullopt, false},
                   {std::make_pair(QString(), QString()), true},
                   {std::make_pair(QStringLiteral("a"), QStringLiteral("b")), true}};
    for (const auto& c : refused) {
      MessageGateway::clearHistory();
      entries = c.entries;
      view_->setNodePassword();
      // After every refusal the folder keeps its plain icon.
      QCOMPARE(image(work_), int(kDocFolderImage));
      QCOMPARE(messages(), c.message ? QStringList{S(u"密码不能为空或两次密码输入不一致！")} : QStringList{});
    }
    entries = std::make_pair(QStringLiteral("k"), QStringLiteral("k"));
    view_->setNodePassword();
    QCOMPARE(image(work_), int(kDocLockedFolderImage));
    QVERIFY(!view_->tree()->isExpanded(view_->indexOfId(work_)));
    // The new password checks out for work_ through the service.
    QVERIFY(*svc_->checkPassword(work_, QStringLiteral("k")));
  }

  // --- Deleting ---

  void deletingAFolderTakesEverythingBelow() {
    fixture();
    makeView();
    // Three attachment rows: two on report_ under work_, one on diary_ under life_.
    QVERIFY(db_->exec(QStringLiteral("INSERT INTO docfile (rcid,filename) VALUES (?,'a.txt'),(?,'b.txt'),(?,'c.txt')"),
                      {report_, report_, diary_}));
    QSignalSpy deleted(view_.get(), &DocumentView::documentsDeleted);
    QVERIFY(view_->selectNode(work_));
    // With No answered, only the question is recorded. No rows go, and no signal fires.
    answer_ = QMessageBox::No;
    view_->deleteTreeNode();
    QCOMPARE(deleted.count(), 0);
    QCOMPARE(messages(), QStringList{S(u"确定删除选择\"工作\"的数据以及与之有关的所有数据吗？")});
    QCOMPARE(number(QStringLiteral("SELECT count(*) FROM dydoc WHERE id IN (?,?,?)"), {work_, project_, report_}), 3);
    answer_ = QMessageBox::Yes;
    view_->deleteTreeNode();
    QCOMPARE(number(QStringLiteral("SELECT count(*) FROM dydoc WHERE id IN (?,?,?)"), {work_, project_, report_}), 0);
    // work_'s subtree took report_'s two attachments; diary_'s one remains.
    QCOMPARE(number(QStringLiteral("SELECT count(*) FROM docfile")), 1);
    QCOMPARE(deleted.count(), 1);
    // The signal's first argument is the id list. It is sorted before comparing because its order
    // is not fixed.
    QList<qint64> gone = deleted.first().first().value<QList<qint64>>();
    std::sort(gone.begin(), gone.end());
    QList<qint64> expected{work_, project_, report_};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(gone, expected);  // so open editors of them can close
    QVERIFY(!view_->indexOfId(work_).isValid());
    QVERIFY(!view_->indexOfId(report_).isValid());
    // Selection falls back to the root, which is then listed without the deleted folder.
    QCOMPARE(view_->selectedNodeId(), 0);
    QVERIFY(!listColumn(0).contains(S(u"工作")));
    // The 3rd of May lost its only article.
    QVERIFY(!view_->calendar()->dayMarked(3));

    // List rows: one question with their number.
    MessageGateway::clearHistory();
    // With the root listed, two rows give one question with their count; life_ takes diary_'s
    // attachment with it.
    selectRows({life_, alpha_});
    view_->deleteSelection();
    QCOMPARE(messages(), QStringList{S(u"确定删除选择的 2项 数据以及与之有关的所有数据吗？")});
    // Left at the top: 私密 and the orphan.
    QCOMPARE(children(0), (QStringList{S(u"私密"), S(u"孤儿")}));
    QCOMPARE(number(QStringLiteral("SELECT count(*) FROM docfile")), 0);
    // Nothing selected in the list: the tree's node, by its caption.
    MessageGateway::clearHistory();
    // The orphan's listing is empty, so no list row is selected and the question names the tree
    // node.
    QVERIFY(view_->selectNode(orphan_));
    view_->deleteSelection();
    QCOMPARE(messages(), QStringList{S(u"确定删除 “孤儿” 所有数据吗？")});
    QCOMPARE(children(0), QStringList{S(u"私密")});
  }

  // --- Moving ---

  void droppingAFolderMovesItsSubtree() {
    fixture();
    makeView();
    QVERIFY(view_->selectNode(work_));
    // The drag carries the node selected in the tree.
    const DocDrag drag = view_->dragFromTree();
    QCOMPARE(drag.ids, QList<qint64>{work_});
    answer_ = QMessageBox::No;
    // A No answer leaves the parent unchanged and returns false.
    QVERIFY(!view_->drop(drag, life_, false));
    QCOMPARE(svc_->node(work_)->parentId, 0);
    answer_ = QMessageBox::Yes;
    QVERIFY(view_->drop(drag, life_, false));
    const MessageRequest& q = MessageGateway::history().last();
    QCOMPARE(q.text, S(u"是否确认要移动该节点吗?"));
    QCOMPARE(q.caption, S(u"确认信息"));
    QCOMPARE(q.icon, MsgIcon::Question);
    // The moved folder is placed after life_'s existing child.
    QCOMPARE(children(life_), (QStringList{S(u"日记"), S(u"工作")}));
    // Levels are recomputed through the whole subtree: 2, 3 and 4 under a level-1 parent.
    const QList<QPair<qint64, int>> levels = {{work_, 2}, {project_, 3}, {report_, 4}};
    for (const auto& pair : levels) QCOMPARE(svc_->node(pair.first)->level, pair.second);
    QCOMPARE(view_->selectedNodeId(), work_);
    // Onto its own parent: first child there.
    QVERIFY(view_->drop(view_->dragFromTree(), life_, false));
    QCOMPARE(children(life_), (QStringList{S(u"工作"), S(u"日记")}));

    // List rows of the listed folder onto another folder row of the list.
    QVERIFY(view_->selectNode(0));
    // onList true: rows of the listed root dropped on the 私密 row. They are appended after 秘密 and
    // leave the root listing.
    QVERIFY(view_->drop(view_->dragFromList({alpha_, orphan_}), secret_, true));
    QCOMPARE(children(secret_), (QStringList{S(u"秘密"), QStringLiteral("Alpha"), S(u"孤儿")}));
    QVERIFY(!listColumn(0).contains(QStringLiteral("Alpha")));
    // The orphan goes from stored level 3 to level 2 under a level-1 folder.
    QCOMPARE(svc_->node(orphan_)->level, 2);
  }

  void dragsTravelThroughTheModels() {
    fixture();
    makeView();
    QStandardItemModel* tree = view_->treeModel();
    // The root gives no drag.
    QVERIFY(view_->selectNode(0));
    // The root yields no mime data, so no drag can start.
    QVERIFY(!tree->mimeData({view_->indexOfId(0)}));
    // A tree drag carries the selected node; the drop runs once the drag is over.
    QVERIFY(view_->selectNode(work_));
    std::unique_ptr<QMimeData> mime(tree->mimeData({view_->indexOfId(work_)}));
    QVERIFY(mime);
    // Refused into its own subtree and onto empty space; accepted on the folder life_.
    QVERIFY(!tree->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, view_->indexOfId(project_)));
    QVERIFY(!tree->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    QVERIFY(tree->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, view_->indexOfId(life_)));
    // dropMimeData returns false and nothing moves yet. With Yes answered, QTRY_COMPARE then polls
    // until the deferred move has happened.
    QVERIFY(!tree->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, view_->indexOfId(life_)));
    QCOMPARE(svc_->node(work_)->parentId, 0);
    QTRY_COMPARE(svc_->node(work_)->parentId, life_);
    QCOMPARE(children(life_), (QStringList{S(u"日记"), S(u"工作")}));
    // List rows carry their ids in list order, whichever cells were picked.
    QVERIFY(view_->selectNode(0));
    QStandardItemModel* list = view_->listModel();
    int alphaRow = -1, secretRow = -1;
    // Finds the list rows of alpha_ and secret_.
    for (int r = 0; r < list->rowCount(); ++r) {
      const qint64 id = list->index(r, 0).data(DocIdRole).toLongLong();
      if (id == alpha_) alphaRow = r;
      if (id == secret_) secretRow = r;
    }
    // Two cells of one row still give a single id.
    std::unique_ptr<QMimeData> rows(list->mimeData({list->index(alphaRow, 2), list->index(alphaRow, 0)}));
    QCOMPARE(DocDrag::fromMime(rows.get())->ids, QList<qint64>{alpha_});
    QCOMPARE(DocDrag::fromMime(rows.get())->source, DocDrag::List);
    // List rows may land on any cell of a folder row. A tree drag onto the list is refused, while
    // list rows onto a tree folder are accepted.
    QVERIFY(list->canDropMimeData(rows.get(), Qt::MoveAction, -1, -1, list->index(secretRow, 1)));
    QVERIFY(!list->canDropMimeData(mime.get(), Qt::MoveAction, -1, -1, list->index(secretRow, 0)));
    QVERIFY(tree->canDropMimeData(rows.get(), Qt::MoveAction, -1, -1, view_->indexOfId(work_)));
  }

  void refusedDrops() {
    fixture();
    makeView();
    QVERIFY(view_->selectNode(work_));
    // Taken while work_ is selected; the root is then listed so list drags have rows to come from.
    const DocDrag workDrag = view_->dragFromTree();
    QVERIFY(view_->selectNode(0));
    DocDrag foreign = workDrag;
    // A different owner makes the drag look like one from another view.
    foreign.owner += 1;
    // Each case names the refusal it checks, as the label reported on failure.
    const struct {
      const char* name;
      DocDrag drag;
      qint64 target;
      bool onList;
    } cases[] = {
        {"into its own subtree", workDrag, project_, false},
        {"onto itself", workDrag, work_, false},
        {"onto an article", workDrag, alpha_, false},
        {"the root", view_->dragFromList({0}), work_, false},
        {"from the tree onto the list", workDrag, life_, true},
        {"list rows onto a selected row", view_->dragFromList({life_, work_}), work_, true},
        {"list rows onto an article row", view_->dragFromList({life_}), alpha_, true},
        {"from another view", foreign, life_, false},
    };
    // canDrop and drop must both refuse.
    for (const auto& c : cases) {
      QVERIFY2(!view_->canDrop(c.drag, c.target, c.onList), c.name);
      QVERIFY2(!view_->drop(c.drag, c.target, c.onList), c.name);
    }
    QVERIFY(messages().isEmpty());  // refused before any question
    QCOMPARE(svc_->node(work_)->parentId, 0);
    // Calendar results accept no drop, but their rows go onto tree folders and leave the list.
    view_->goToToday();  // today is selected already: listed all the same
    // goToToday listed the day's results even though today was already selected.
    QCOMPARE(view_->listMode(), DocumentView::ListMode::Calendar);
    // Calendar results accept no drop.
    QVERIFY(!view_->canDrop(view_->dragFromList({diary_}), hidden_, true));
    // diary_ moved onto a tree folder leaves the day's list, and 秘密 remains.
    QVERIFY(view_->drop(view_->dragFromList({diary_}), work_, false));
    QCOMPARE(listColumn(0), QStringList{S(u"秘密")});
    QCOMPARE(children(work_), (QStringList{S(u"项目"), S(u"日记")}));
  }

  // --- Labels ---

  void labelTabListsLabelsAndTheirArticles() {
    // Labels are attached before makeView so the label tree is read with them. The trailing space
    // in 旅行 shows trimmed, and creating labels is answered Yes.
    fixture();
    for (qint64 id : {diary_, report_})
      QVERIFY(AttachLabels(*db_, LabelSet::Documents, S(u"旅行 "), id, [](const QString&) { return CreateLabelAnswer::Yes; }).ok);
    QVERIFY(AttachLabels(*db_, LabelSet::Documents, S(u"读书"), alpha_, [](const QString&) { return CreateLabelAnswer::Yes; }).ok);
    makeView();
    // Item 0 of the label model is the 标签 root with the two labels under it.
    QStandardItem* root = view_->labelModel()->item(0);
    QCOMPARE(root->text(), S(u"标签"));
    QCOMPARE(root->rowCount(), 2);
    QCOMPARE(root->child(0)->text(), S(u"旅行"));
    // Choosing a label switches the list to label mode, with a 300-wide title column.
    view_->labelTree()->setCurrentIndex(root->child(0)->index());
    QCOMPARE(view_->listMode(), DocumentView::ListMode::Label);
    QCOMPARE(widths().at(0), 300);
    QCOMPARE(headers().first(), S(u"标题"));
    QStringList titles = listColumn(0);
    // Sorted because the order of label results is not what is checked.
    titles.sort();
    QCOMPARE(titles, (QStringList{S(u"周报"), S(u"日记")}));
    // Shown again: labels added meanwhile appear.
    QVERIFY(AttachLabels(*db_, LabelSet::Documents, S(u"家"), alpha_, [](const QString&) { return CreateLabelAnswer::Yes; }).ok);
    // Hiding and showing reads the labels again, so 家 appears.
    view_->hide();
    view_->show();
    QCOMPARE(view_->labelModel()->item(0)->rowCount(), 3);
  }

  // --- Following the editors ---

  void followsStoredAndDeletedDocuments() {
    fixture();
    makeView();
    // life_ is listed, so its list must take in the new article.
    QVERIFY(view_->selectNode(life_));
    // A new article under the listed folder.
    now_ = QDateTime(QDate(2024, 5, 20), QTime(12, 0));
    // Stored on 20 May, so that day gets a calendar mark.
    docs::StoreRequest req;
    req.title = S(u"新篇");
    req.html = QStringLiteral("<p>n</p>");
    req.targetFolder = life_;
    auto stored = svc_->storeDocument(req);
    QVERIFY(stored);
    // The signal is emitted by hand, with the id, the folder, the title and two flags, as the host
    // would after storing.
    emit host_->documentStored(stored->id, life_, req.title, true, false);
    QCOMPARE(children(life_), (QStringList{S(u"日记"), S(u"新篇")}));
    QVERIFY(listColumn(0).contains(S(u"新篇")));
    QVERIFY(view_->calendar()->dayMarked(20));
    // Renamed and sent to another folder.
    req.id = stored->id;
    // The same id with a new title and moveToTarget set, so the service moves the article to
    // work_.
    req.title = S(u"改名");
    req.targetFolder = work_;
    req.moveToTarget = true;
    QVERIFY(svc_->storeDocument(req));
    emit host_->documentStored(stored->id, work_, req.title, false, true);
    QCOMPARE(children(work_), (QStringList{S(u"项目"), S(u"改名")}));
    QCOMPARE(children(life_), QStringList{S(u"日记")});
    QCOMPARE(listColumn(0), QStringList{S(u"日记")});
    // Deleted by its editor.
    QVERIFY(svc_->remove(diary_));
    // The row is removed through the service first, then the host's signal is emitted.
    emit host_->documentDeleted(diary_);
    QVERIFY(!view_->indexOfId(diary_).isValid());
    // life_'s listing is empty now that its last article is gone.
    QCOMPARE(view_->listModel()->rowCount(), 0);
    // Rows changed elsewhere: the tree is read again, the session's opened nodes kept.
    password_ = QStringLiteral("pw");
    // Opened for the session before the tree is read again.
    view_->expandNode(secret_);
    // A folder added behind the view's back appears only after treeChanged.
    QVERIFY(svc_->newFolder(0, S(u"外来")));
    emit host_->treeChanged();
    QVERIFY(children(0).contains(S(u"外来")));
    QCOMPARE(image(secret_), int(kDocOpenedFolderImage));
  }

  // --- Import and export ---

  void exportAppendsHtmlAndImportsGoToTheHost() {
    fixture();
    makeView();
    QVERIFY(view_->selectNode(work_));
    // A folder is not an article, so export stops with a question-icon message.
    view_->exportHtml();
    QCOMPARE(messages(), QStringList{S(u"请选择一篇文章！")});
    QCOMPARE(MessageGateway::history().last().icon, MsgIcon::Question);
    QVERIFY(view_->selectNode(report_));
    // Chosen name to written name: a missing suffix gains .html, .HTM is kept in its own case,
    // .txt gains .html after it, and .html stays.
    const struct {
      const char* chosen;
      const char* written;
    } cases[] = {{"out/a", "out/a.html"}, {"out/b.HTM", "out/b.HTM"}, {"out/c.txt", "out/c.txt.html"},
                 {"out/d.html", "out/d.html"}};
    for (const auto& c : cases) {
      chosenFile_ = dir_->filePath(QString::fromLatin1(c.chosen));
      view_->exportHtml();
      QVERIFY2(QFile::exists(dir_->filePath(QString::fromLatin1(c.written))), c.written);
    }
    // Nothing is written under the bare name chosen.
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("out/a"))));
    QFile page(dir_->filePath(QStringLiteral("out/a.html")));
    QVERIFY(page.open(QIODevice::ReadOnly));
    // The written page decodes back to text containing the article's title.
    QVERIFY(docs::DecodeHtmlPage(page.readAll()).contains(S(u"周报")));
    // Cancel writes nothing.
    chosenFile_.clear();
    view_->exportHtml();

    // Import: the chosen page goes to the host with the folder rule of new articles.
    chosenFile_ = QStringLiteral("/somewhere/page.html");
    // report_ is selected, so the page goes with its parent project_, the same target newArticle
    // picks.
    view_->importHtml();
    QCOMPARE(imports_, (QList<QPair<QString, qint64>>{{chosenFile_, project_}}));
    // A file that is no page (a picture under a page's name) is refused with a message.
    chosenFile_ = dir_->filePath(QStringLiteral("photo.html"));
    {
      QFile f(chosenFile_);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The test writes a short binary file under a .html name.
      f.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\0'));
    }
    MessageGateway::clearHistory();
    view_->importHtml();
    // The message is kNotAPage followed by the path, and nothing reaches the host.
    QCOMPARE(messages(), QStringList{S(docs::kNotAPage) + chosenFile_});
    QCOMPARE(imports_.size(), 1);
    // Word without a converter: the message, no dialog.
    MessageGateway::clearHistory();
    // wordConverterAvailable still answers false from makeView's hooks.
    view_->importWord();
    QCOMPARE(messages(), QStringList{S(docs::kWordConverterMissing)});
    QCOMPARE(imports_.size(), 1);
    // With one: converted into a private 0700 folder under the runtime folder, the page handed on
    // while it is there, the folder removed after.
    DocumentView::Hooks hooks;
    QString outDir;
    hooks.wordConverterAvailable = [] { return true; };
    // Answers only when the filter offers *.docx, and cancels otherwise.
    hooks.openFile = [](QWidget*, const QString&, const QString& filter) {
      return filter.contains(QStringLiteral("*.docx")) ? QStringLiteral("/somewhere/a.doc") : QString();
    };
    QFileDevice::Permissions folderMode;
    // Records the output folder and its permissions at call time, then reports a page inside that
    // folder.
    hooks.convertWord = [&outDir, &folderMode](const QString&, const QString& dir) {
      outDir = dir;
      folderMode = QFileInfo(dir).permissions();
      return Result<QString>::ok(dir + QStringLiteral("/a.html"));
    };
    bool thereWhileImported = false;
    // Checks that the folder still exists when the page is handed over.
    host_->importPage = [this, &outDir, &thereWhileImported](const QString& file, qint64 folder) {
      thereWhileImported = QFileInfo(outDir).isDir();
      imports_ << qMakePair(file, folder);
    };
    view_->setHooks(hooks);
    view_->importWord();
    QVERIFY(outDir.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/'));
    QVERIFY(!outDir.startsWith(paths_->root()));
    // No read or execute bits for group or others.
    QCOMPARE(folderMode & (QFile::ReadOther | QFile::ReadGroup | QFile::ExeOther | QFile::ExeGroup),
             QFileDevice::Permissions());
    QCOMPARE(imports_.last(), qMakePair(QString(outDir + QStringLiteral("/a.html")), project_));
    QVERIFY(thereWhileImported);
    QVERIFY(!QFileInfo::exists(outDir));
    // The default recorder is restored, because this lambda captures locals that are about to go
    // out of scope.
    host_->importPage = [this](const QString& file, qint64 folder) { imports_ << qMakePair(file, folder); };
  }

  void selectingANodeRemovesTheWorkingFiles() {
    fixture();
    makeView();
    // The working folder is made, then an empty temphtml.img is placed in it.
    QDir().mkpath(paths_->tempDir());
    for (const QString& f : QStringList{paths_->tempDir() + QStringLiteral("temphtml.img")}) {
      QFile file(f);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Selecting any node removes that file.
    QVERIFY(view_->selectNode(alpha_));
    QVERIFY(!QFile::exists(paths_->tempDir() + QStringLiteral("temphtml.img")));
  }

  void sessionsComeAndGo() {
    fixture();
    makeView();
    password_ = QStringLiteral("pw");
    view_->expandNode(secret_);
    QCOMPARE(image(secret_), int(kDocOpenedFolderImage));
    // Logged out: nothing of the user's stays on show, and nothing reaches the missing service.
    host_->setServices({});
    // All three models are empty once the session is cleared.
    view_->clearSession();
    QCOMPARE(view_->treeModel()->rowCount(), 0);
    QCOMPARE(view_->listModel()->rowCount(), 0);
    QCOMPARE(view_->labelModel()->rowCount(), 0);
    view_->hide();
    view_->show();
    // With no services, none of these calls may show a message.
    view_->goToToday();
    view_->deleteSelection();
    view_->newFolder();
    emit host_->treeChanged();
    emit host_->documentDeleted(alpha_);
    QVERIFY(messages().isEmpty());
    // The next session: built anew with every protected node locked again.
    DocumentHost::Services services;
    // Settings are left out this time; the tree still rebuilds.
    services.db = db_.get();
    services.documents = svc_.get();
    services.paths = paths_.get();
    host_->setServices(services);
    // Reload reads everything anew. Protected nodes start locked, and the month view is back in
    // calendar mode.
    view_->reload();
    QCOMPARE(children(0).size(), 5);
    QCOMPARE(image(secret_), int(kDocLockedFolderImage));
    QCOMPARE(view_->listMode(), DocumentView::ListMode::Calendar);
    QVERIFY(view_->calendar()->dayMarked(17));
  }

  void autoExpandIsKept() {
    makeView();
    // Triggering toggles the option on and stores it in the settings.
    view_->action(Action::AutoExpand)->trigger();
    QVERIFY(view_->autoExpand());
    QVERIFY(settings_->get(cfg::TreeAutoExpand, false));
    // The tester goes first, then the view; the rebuilt view reads the kept setting.
    treeTester_.reset();
    view_.reset();
    makeView();
    QVERIFY(view_->autoExpand());
  }
};

VELORA_QTEST_MAIN(DocumentViewTest)
#include "documentview_test.moc"
