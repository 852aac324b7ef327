// The contact view over a small hand-made address book: the tree with a group whose parent is
// missing, the quick lists and their counts, the lists the pinyin box, the letter bar and a label
// fill, the menus' enable rules, deleting and moving with their questions (a group never into its
// own subtree), renaming in place, the header sort that flips, the card export's file name, the
// greeting mail link, new groups and contacts through the editor hook, and the auto-expand setting.

#include "ui/contacts/contactview.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QUrlQuery>
#include <memory>

#include "contacts/contactlinks.h"
#include "labels/labels.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "text/pinyin.h"
#include "ui/contacts/contactmodels.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"
#include "test_text.h"

using namespace velora;
using namespace velora::ui;
using velora::contacts::QuickList;
using Action = ContactView::Action;

namespace {


// The fixture's activity times are one and five months before this instant. Only 张三 therefore
// falls within the three-month recent list.
const QDateTime kNowContactview(QDate(2024, 6, 3), QTime(10, 0));

// Only action captions are collected. Separators are skipped so that comparisons ignore dividers.
QStringList texts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) out << a->text();
  return out;
}

}  // namespace

// init() builds a fresh temporary database, settings and view for every test, and cleanup() tears
// them down.
class ContactViewTest : public QObject {
  Q_OBJECT

 private:
  // The members are held in unique_ptrs so that cleanup() controls the order in which they are
  // destroyed.
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<ContactView> view_;
  // These testers check the tree and list models for consistency throughout every test and report
  // through QtTest.
  std::unique_ptr<QAbstractItemModelTester> treeTester_, listTester_;
  // The answerer returns this value for every question asked. init() resets it to Yes.
  QMessageBox::StandardButton answer_ = QMessageBox::Yes;
  // The fixture's keys.
  qint64 friends_ = 0, colleagues_ = 0, college_ = 0, orphan_ = 0;
  // init() assigns these keys as it inserts each row.
  qint64 zhangsan_ = 0, zhang_ = 0, lisi_ = 0, wangwu_ = 0, zhaoliu_ = 0;

  // Inserts one userinfo row and returns its key. init() passes 1 for groups and 2 for contacts.
  // kzfield1 receives the pinyin initials of the name. The mobile number is built from name length
  // times 1000 plus importance, so 张三 with importance 4 gets 1392004. The work number is built
  // from readCount, as in 010-12. An invalid active time is stored as null.
  qint64 add(int type, const QString& name, qint64 parent, int level, int index, const QString& sex = {},
             int importance = 0, const QString& email = {}, const QString& text1 = {}, int readCount = 0,
             const QDateTime& active = {}) {
    const Status st = db_->exec(
        QStringLiteral("insert into userinfo (nodetype,uname,nodeparentkey,nodelevel,nodeindex,uxb,ulevel,uemail,"
                       "text1,readcount,activenewtime,kzfield1,kzfield2,umtel,uwtlp) "
                       "values (?,?,?,?,?,?,?,?,?,?,?,?,'2',?,?)"),
        {type, name, parent, level, index, sex, importance, email, text1, readCount,
         active.isValid() ? QVariant(active) : QVariant(), PinyinInitials(name),
         QStringLiteral("139%1").arg(name.size() * 1000 + importance), QStringLiteral("010-%1").arg(readCount)});
    // A failed insert stops the whole run, because every test depends on the fixture.
    if (!st) qFatal("insert %s: %s", qPrintable(name), qPrintable(st.error()));
    return db_->lastInsertId();
  }
  // Returns -1 when the query yields no value, so that result is not confused with a count of 0.
  int stored(const QString& sql, const QVariantList& params = {}) {
    auto v = db_->scalar(sql, params);
    return v ? v->toInt() : -1;
  }
  ContactTreeModel* tree() { return view_->treeModel(); }
  ContactListModel* list() { return view_->listModel(); }
  // Gives the display texts of the node's direct children, in model order.
  QStringList children(qint64 key) {
    QStringList out;
    const QModelIndex parent = tree()->indexOfKey(key);
    for (int r = 0; r < tree()->rowCount(parent); ++r) out << tree()->index(r, 0, parent).data().toString();
    return out;
  }
  QStringList listNames() {
    QStringList out;
    for (const auto& r : list()->rows()) out << r.entry.name;
    return out;
  }
  // Replaces the details view selection with whole rows for the given keys. updateActions() then
  // makes the enable states reflect that selection. An empty list clears the selection.
  void selectRows(const QList<qint64>& keys) {
    QItemSelectionModel* sel = view_->detailsView()->selectionModel();
    sel->clearSelection();
    for (qint64 k : keys)
      sel->select(list()->index(list()->rowOfKey(k), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view_->updateActions();
  }
  // The text of the in-place editor open on the view; null without one.
  QString editorText(QAbstractItemView* view) {
    // Hidden line edits are skipped, so only an editor actually open on the view counts.
    for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
      if (e->isVisible()) return e->text();
    return {};
  }
  // Gives the text of every message the gateway has recorded since its history was last cleared.
  QStringList questions() {
    QStringList out;
    for (const MessageRequest& r : MessageGateway::history()) out << r.text;
    return out;
  }

 private slots:
  // The database and schema must exist before rows are added. The answerer is set before the view
  // is built, so any question the view asks goes to answer_.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    auto opened = db::Database::open(dir_->filePath(QStringLiteral("u.lcg")), QByteArrayLiteral("view-key"),
                                     db::Database::Mode::CreateIfMissing);
    QVERIFY(opened && db::CreateSchema(**opened));
    db_ = std::move(opened).value();
    paths_ = std::make_unique<AppPaths>(dir_->path());
    settings_ = std::make_unique<Settings>(*paths_);

    // 人脉: 朋友 (大学 inside it), 同事, a group whose parent is gone, and 王五 directly under the root.
    friends_ = add(1, S(u"朋友"), 0, 1, 1);
    colleagues_ = add(1, S(u"同事"), 0, 1, 2, {}, 4);  // a group's importance never puts it in a list
    college_ = add(1, S(u"大学"), friends_, 2, 1);
    // No fixture row has key 9999, so this group's parent does not exist.
    orphan_ = add(1, S(u"孤儿组"), 9999, 2, 1);
    // 张三 has importance 4, a read count of 12 and activity one month before now. It belongs to the
    // frequent, recent and important lists.
    zhangsan_ = add(2, S(u"张三"), friends_, 2, 0, S(u"男"), 4, QStringLiteral("zhang@example.com"), {}, 12,
                    kNowContactview.addMonths(-1));
    zhang_ = add(2, S(u"张"), college_, 3, 0, S(u"女"), 3);
    // 李四's e-mail is in text1 only, with a read count of 3 and activity five months ago. So it is
    // outside the recent list and, at the default threshold, outside the frequent list.
    lisi_ = add(2, S(u"李四"), colleagues_, 2, 0, S(u"女士"), 1, {}, QStringLiteral("li@example.com"), 3,
                kNowContactview.addMonths(-5));
    wangwu_ = add(2, S(u"王五"), 0, 1, 0, {}, 0);
    zhaoliu_ = add(2, S(u"赵六"), college_, 3, 0, S(u"男"), 2, QStringLiteral("zl@example.com"), {}, 20);
    // The label is given with a trailing space, and the label tree later shows it as 客户. The
    // callback answers Yes when asked to create the label.
    for (qint64 k : {lisi_, wangwu_})
      QVERIFY(AttachLabels(*db_, LabelSet::Contacts, S(u"客户 "), k,
                           [](const QString&) { return CreateLabelAnswer::Yes; })
                  .ok);

    // Clearing state here means that questions() and history() only see this test's messages.
    answer_ = QMessageBox::Yes;
    MessageGateway::clearHistory();
    MessageGateway::setAnswerer([this](const MessageRequest&) { return answer_; });
    // The view receives getters for the database and settings, plus a clock fixed at
    // kNowContactview.
    view_ = std::make_unique<ContactView>([this] { return db_.get(); }, [this] { return settings_.get(); },
                                          [] { return kNowContactview; });
    // The testers are created after the view so that they watch its models.
    treeTester_ = std::make_unique<QAbstractItemModelTester>(view_->treeModel(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
    listTester_ = std::make_unique<QAbstractItemModelTester>(view_->listModel(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The view is sized and shown so that header clicks and in-place editors have real geometry.
    view_->resize(1100, 700);
    view_->show();
    QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    QVERIFY(view_->service());
  }

  // Teardown runs in reverse: the testers before the view whose models they watch, and the view
  // before the settings and database it reaches through getters. The answerer is cleared so that
  // no lambda capturing this outlives the fixture.
  void cleanup() {
    treeTester_.reset();
    listTester_.reset();
    view_.reset();
    MessageGateway::setAnswerer(nullptr);
    settings_.reset();
    db_.reset();
    dir_.reset();
  }

  // --- What the view shows ---

  void showsTheTreeQuickListsAndLabels() {
    QCOMPARE(view_->tabs()->tabText(0), S(u"分组"));
    QCOMPARE(view_->tabs()->tabText(1), S(u"标签"));
    QStringList toolbar;
    for (QAction* a : view_->toolBar()->actions())
      if (!a->isSeparator()) toolbar << a->text();
    QCOMPARE(toolbar, (QStringList{S(u"新建人脉"), S(u"新建组"), S(u"删除"), S(u"查看"), S(u"超级搜索"), S(u"在线资讯"),
                                   S(u"资料下载"), S(u"视听下载"), S(u"密码箱"), S(u"定时关机"), S(u"保密窗口")}));
    // These toolbar entries are shown but disabled.
    for (Action a : {Action::Search, Action::News, Action::Downloads, Action::Media, Action::Safe, Action::Shutdown,
                     Action::Privacy})
      QVERIFY(!view_->action(a)->isEnabled());
    QCOMPARE(texts(view_->viewMenu()), (QStringList{S(u"大图标"), S(u"小图标"), S(u"列表"), S(u"详细")}));

    // The root holds the groups in order, the group whose parent is missing, then the contact.
    QCOMPARE(tree()->rowCount(), 1);
    QCOMPARE(tree()->index(0, 0).data().toString(), S(u"人脉"));
    QVERIFY(view_->groupTree()->isExpanded(tree()->indexOfKey(0)));
    // The groups come first in order, then the group with a missing parent, then the contact
    // directly under the root.
    QCOMPARE(children(0), (QStringList{S(u"朋友"), S(u"同事"), S(u"孤儿组"), S(u"王五")}));
    QCOMPARE(children(friends_), (QStringList{S(u"大学"), S(u"张三")}));
    QCOMPARE(children(college_), (QStringList{S(u"张"), S(u"赵六")}));
    // Images: root 1, group 7, a man 3, a woman 4 ("女士" holds 女), anyone else 5.
    const QList<QPair<qint64, int>> images = {{0, 1}, {friends_, 7}, {zhangsan_, 3}, {lisi_, 4}, {wangwu_, 5}};
    for (const auto& [key, image] : images)
      QCOMPARE(tree()->indexOfKey(key).data(ContactImageRole).toInt(), image);

    // Quick lists: read at least showcount (10) times, active within monthcount (3) months,
    // importance 3 or 4 (contacts only), everyone.
    QStringList quick;
    for (int r = 0; r < view_->quickModel()->rowCount(); ++r) quick << view_->quickModel()->item(r)->text();
    QCOMPARE(quick, (QStringList{S(u"常用人脉(2)"), S(u"最近联系(1)"), S(u"应多联系(2)"), S(u"所有人脉(5)")}));
    // The one-pass counts agree with each list's own count statement.
    for (QuickList l : {QuickList::Frequent, QuickList::Recent, QuickList::Important, QuickList::All})
      QCOMPARE(quick.at(int(l)), contacts::QuickListCaption(l, *view_->service()->quickListCount(l, {})));
    // The count follows the settings when the entry is selected.
    settings_->set(cfg::FrequentContactViews, 3);
    view_->quickTree()->setCurrentIndex(view_->quickModel()->index(0, 0));
    QCOMPARE(view_->quickModel()->item(0)->text(), S(u"常用人脉(3)"));
    QCOMPARE(listNames(), (QStringList{S(u"赵六"), S(u"张三"), S(u"李四")}));
    QCOMPARE(view_->listMode(), ContactView::ListMode::Query);
    // Row 2 is the important list.
    view_->quickTree()->setCurrentIndex(view_->quickModel()->index(2, 0));
    QCOMPARE(listNames(), (QStringList{S(u"张三"), S(u"张")}));

    // Labels: the root and the contact labels; the root lists nothing.
    QCOMPARE(view_->labelModel()->rowCount(), 1);
    QStandardItem* root = view_->labelModel()->item(0);
    QCOMPARE(root->text(), S(u"标签"));
    QCOMPARE(root->rowCount(), 1);
    QCOMPARE(root->child(0)->text(), S(u"客户"));
    // Selecting the label root leaves the previous important list unchanged.
    view_->labelTree()->setCurrentIndex(root->index());
    QCOMPARE(listNames(), (QStringList{S(u"张三"), S(u"张")}));
    view_->labelTree()->setCurrentIndex(root->child(0)->index());
    QCOMPARE(listNames(), (QStringList{S(u"李四"), S(u"王五")}));
    // The e-mail of a label or quick list row falls back to the second e-mail.
    QCOMPARE(list()->index(0, ContactListModel::EmailColumn).data().toString(), QStringLiteral("li@example.com"));
  }

  void groupSelectionFillsTheListSorted() {
    QVERIFY(view_->selectNode(friends_));
    QCOMPARE(view_->listMode(), ContactView::ListMode::Group);
    QCOMPARE(view_->shownGroup(), friends_);
    // By pinyin initials: 大学 (DX) before 张三 (ZS); each row keeps its place among the children.
    QCOMPARE(listNames(), (QStringList{S(u"大学"), S(u"张三")}));
    // position is each row's index among the group's children, whatever order the list is sorted
    // in.
    QCOMPARE(list()->rows().at(0).position, 0);
    QCOMPARE(list()->rows().at(1).position, 1);
    QCOMPARE(list()->headerData(0, Qt::Horizontal).toString(), S(u"名称"));
    QStringList headers;
    for (int c = 0; c < list()->columnCount(); ++c) headers << list()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{S(u"名称"), S(u"移动电话"), S(u"单位电话"), S(u"重要等级"), S(u"电子邮件")}));
    // The e-mail column is 200 pixels wide.
    QCOMPARE(view_->detailsView()->header()->sectionSize(ContactListModel::EmailColumn), 200);
    // The importance column shows no text. The value, 4 for 张三, is available under
    // ContactImportanceRole.
    QCOMPARE(list()->index(1, ContactListModel::ImportanceColumn).data().toString(), QString());
    QCOMPARE(list()->index(1, ContactListModel::ImportanceColumn).data(ContactImportanceRole).toInt(), 4);

    // A contact node leaves the list alone.
    QVERIFY(view_->selectNode(zhangsan_));
    QCOMPARE(view_->shownGroup(), friends_);
    QCOMPARE(listNames(), (QStringList{S(u"大学"), S(u"张三")}));
    // A double-click on a group row opens that group.
    view_->selectNode(friends_);
    // The signal is emitted directly on row 0, 大学, instead of simulating a mouse click.
    emit view_->detailsView()->doubleClicked(list()->index(0, 0));
    QCOMPARE(view_->selectedNodeKey(), college_);
    QCOMPARE(listNames(), (QStringList{S(u"张"), S(u"赵六")}));
  }

  // In the box, ? lets one-character names such as 张 match. Input is trimmed and case-insensitive,
  // as " zs " and "z?" show. A letter lists matches depth-first in tree order: 大学's 张 and 赵六 come
  // before 张三.
  void pinyinBoxAndLetterBarFillTheList_data() {
    QTest::addColumn<QString>("how");  // "box:<text>" or "letter:<c>" ("letter:" for 全部)
    QTest::addColumn<QStringList>("names");
    QTest::newRow("Z? takes one-character names") << "box:z?" << QStringList{S(u"张"), S(u"张三"), S(u"赵六")};
    QTest::newRow("ZZ leaves them out") << "box:ZZ" << QStringList{};
    QTest::newRow("ZS") << "box: zs " << QStringList{S(u"张三")};
    QTest::newRow("letter Z in tree order") << "letter:Z" << QStringList{S(u"张"), S(u"赵六"), S(u"张三")};
    QTest::newRow("letter L") << "letter:L" << QStringList{S(u"李四")};
    QTest::newRow("letter Q") << "letter:Q" << QStringList{};
    QTest::newRow("全部") << "letter:" << QStringList{S(u"李四"), S(u"王五"), S(u"张"), S(u"赵六"), S(u"张三")};
  }
  void pinyinBoxAndLetterBarFillTheList() {
    QFETCH(QString, how);
    QFETCH(QStringList, names);
    // Starting from the 朋友 list makes it visible when a filter replaces the rows.
    view_->selectNode(friends_);  // something else in the list first
    if (how.startsWith(QStringLiteral("box:"))) {
      QTest::keyClicks(view_->pinyinEdit(), how.mid(4));
      QTest::mouseClick(view_->pinyinButton(), Qt::LeftButton);
      // The button caption stays 查看 after a search.
      QCOMPARE(view_->pinyinButton()->text(), S(u"查看"));
    } else {
      const QString letter = how.mid(7);
      QToolButton* button = nullptr;
      for (QToolButton* b : view_->letterButtons())
        if (b->text() == (letter.isEmpty() ? S(u"全部") : letter)) button = b;
      QVERIFY(button);
      QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(view_->listMode(), ContactView::ListMode::Query);
    QStringList got = listNames();
    // For 全部 only the set of names is checked. Sorting by initials gives LS, WW, Z, ZL, ZS.
    if (how == QStringLiteral("letter:")) std::sort(got.begin(), got.end(), [](const QString& a, const QString& b) {
        return PinyinInitials(a) < PinyinInitials(b);
      });
    QCOMPARE(got, names);
  }

  void emptyPinyinBoxChangesNothing() {
    view_->selectNode(friends_);
    // A whitespace-only query is ignored. The list stays in group mode with its rows.
    view_->pinyinEdit()->setText(QStringLiteral("   "));
    QTest::mouseClick(view_->pinyinButton(), Qt::LeftButton);
    QCOMPARE(view_->listMode(), ContactView::ListMode::Group);
    QCOMPARE(listNames(), (QStringList{S(u"大学"), S(u"张三")}));
    // The letter bar has 27 buttons, 全部 among them.
    QCOMPARE(view_->letterButtons().size(), 27);
  }

  // --- Menus ---

  void menusFollowTheSelection_data() {
    QTest::addColumn<QString>("node");  // root, group, mailable, silent (no e-mail), none
    QTest::addColumn<bool>("mail");
    QTest::addColumn<bool>("card");
    QTest::addColumn<bool>("editable");  // 删除 and 重命名
    QTest::newRow("root") << "root" << false << false << false;
    QTest::newRow("group") << "group" << false << false << true;
    QTest::newRow("contact with e-mail") << "mailable" << true << true << true;
    QTest::newRow("contact without e-mail") << "silent" << false << true << true;
  }
  void menusFollowTheSelection() {
    QFETCH(QString, node);
    QFETCH(bool, mail);
    QFETCH(bool, card);
    QFETCH(bool, editable);
    QCOMPARE(texts(view_->treeMenu()), (QStringList{S(u"新人脉"), S(u"新组"), S(u"给此人发邮件"), S(u"导出名片"),
                                                    S(u"删除"), S(u"重命名"), S(u"全部展开"), S(u"全部折叠"),
                                                    S(u"自动展开")}));
    // The silent case uses 王五, a contact with no e-mail.
    const qint64 key = node == QStringLiteral("root")    ? 0
                       : node == QStringLiteral("group") ? friends_
                       : node == QStringLiteral("mailable") ? zhangsan_
                                                           : wangwu_;
    QVERIFY(view_->selectNode(key));
    // updateActions() is called explicitly so that the enable states reflect the new node.
    view_->updateActions();
    QCOMPARE(view_->action(Action::TreeMail)->isEnabled(), mail);
    QCOMPARE(view_->action(Action::TreeExportCard)->isEnabled(), card);
    QCOMPARE(view_->action(Action::TreeDelete)->isEnabled(), editable);
    QCOMPARE(view_->action(Action::TreeRename)->isEnabled(), editable);
    QVERIFY(view_->action(Action::TreeNewContact)->isEnabled());
    QVERIFY(view_->action(Action::TreeNewGroup)->isEnabled());
    // AutoExpand is a toggle.
    QVERIFY(view_->action(Action::AutoExpand)->isCheckable());
  }

  void listMenuFollowsTheRows() {
    QCOMPARE(texts(view_->listMenu()),
             (QStringList{S(u"新人脉"), S(u"新组"), S(u"给此人发邮件"), S(u"打开"), S(u"删除"), S(u"大图标"), S(u"小图标"),
                          S(u"列表"), S(u"详细"), S(u"排序"), S(u"重命名")}));
    QCOMPARE(texts(view_->sortMenu()),
             (QStringList{S(u"名称"), S(u"移动电话"), S(u"单位电话"), S(u"重要等级"), S(u"电子邮件")}));
    view_->selectNode(friends_);
    struct Case {
      QList<qint64> rows;
      bool mail, open, remove, rename;
    };
    // With no rows, nothing is enabled. With one contact, everything is. A group row cannot be
    // mailed. With two rows, only delete is allowed.
    const Case cases[] = {
        {{}, false, false, false, false},
        {{zhangsan_}, true, true, true, true},
        {{college_}, false, true, true, true},  // a group row: 打开 does nothing but is offered
        {{college_, zhangsan_}, false, false, true, false},
    };
    for (const Case& c : cases) {
      selectRows(c.rows);
      // The size check confirms that selectRows found a row for each key.
      QCOMPARE(view_->selectedListKeys().size(), c.rows.size());
      QCOMPARE(view_->action(Action::ListMail)->isEnabled(), c.mail);
      QCOMPARE(view_->action(Action::ListOpen)->isEnabled(), c.open);
      QCOMPARE(view_->action(Action::ListDelete)->isEnabled(), c.remove);
      QCOMPARE(view_->action(Action::ListRename)->isEnabled(), c.rename);
    }
  }

  void viewStylesShareTheSelection() {
    view_->selectNode(friends_);
    selectRows({zhangsan_});
    // Each style action switches the style, checks itself and shows its view, and the selected row
    // survives every switch.
    for (auto [action, style] : {std::pair{Action::LargeIcons, ContactView::ViewStyle::LargeIcons},
                                 std::pair{Action::SmallIcons, ContactView::ViewStyle::SmallIcons},
                                 std::pair{Action::ListStyle, ContactView::ViewStyle::List},
                                 std::pair{Action::Details, ContactView::ViewStyle::Details}}) {
      view_->action(action)->trigger();
      QCOMPARE(view_->viewStyle(), style);
      QVERIFY(view_->action(action)->isChecked());
      QCOMPARE(view_->currentListView()->isVisible(), true);
      QCOMPARE(view_->selectedListKeys(), QList<qint64>{zhangsan_});
    }
    // The loop ends on Details, and the icon view is still in list mode from the List style.
    // LargeIcons switches it to icon mode with 32x32 icons.
    QCOMPARE(view_->iconView()->viewMode(), QListView::ListMode);
    view_->setViewStyle(ContactView::ViewStyle::LargeIcons);
    QCOMPARE(view_->iconView()->viewMode(), QListView::IconMode);
    QCOMPARE(view_->iconView()->iconSize(), QSize(32, 32));
  }

  // --- Deleting ---

  void treeDeleteAsksFirst_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("no") << false;
    QTest::newRow("yes") << true;
  }
  void treeDeleteAsksFirst() {
    QFETCH(bool, yes);
    // An activity for 张, which is inside 大学 inside 朋友, shows whether deletion reaches activities
    // two levels down.
    QVERIFY(db_->exec(QStringLiteral("insert into useraction (useruid,titlemsg) values (?,'见面')"), {zhang_}));
    view_->selectNode(friends_);
    answer_ = yes ? QMessageBox::Yes : QMessageBox::No;
    view_->action(Action::TreeDelete)->trigger();
    // Exactly one question is asked, with a fixed caption, icon and Yes/No buttons.
    QCOMPARE(MessageGateway::history().size(), 1);
    const MessageRequest& asked = MessageGateway::history().first();
    QCOMPARE(asked.text, S(u"确定删除选择\"朋友\"的数据以及与之有关的所有数据吗？"));
    QCOMPARE(asked.caption, QStringLiteral("Velora"));
    QCOMPARE(asked.icon, MsgIcon::Question);
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    const int left = stored(QStringLiteral("select count(*) from userinfo"));
    if (!yes) {
      // 9 rows means 4 groups plus 5 contacts. Answering No removes nothing and keeps the
      // selection.
      QCOMPARE(left, 9);
      QCOMPARE(children(0).first(), S(u"朋友"));
      QCOMPARE(view_->selectedNodeKey(), friends_);
      return;
    }
    // The group, its sub-group and the three contacts below them, with their activities.
    QCOMPARE(left, 4);
    QCOMPARE(stored(QStringLiteral("select count(*) from useraction")), 0);
    QCOMPARE(children(0), (QStringList{S(u"同事"), S(u"孤儿组"), S(u"王五")}));
    QVERIFY(!tree()->indexOfKey(zhang_).isValid());
    // The root takes the selection and lists what is left.
    QCOMPARE(view_->selectedNodeKey(), 0);
    QCOMPARE(view_->shownGroup(), 0);
    // The root now lists 同事, 孤儿组 and 王五.
    QCOMPARE(list()->rowCount(), 3);
    // Only 李四 and 王五 remain as contacts.
    QCOMPARE(view_->quickModel()->item(3)->text(), S(u"所有人脉(2)"));
  }

  void theRootCannotBeDeleted() {
    view_->selectNode(0);
    // Deleting the root returns without asking and without removing any rows.
    view_->deleteTreeNode();
    QVERIFY(MessageGateway::history().isEmpty());
    QCOMPARE(stored(QStringLiteral("select count(*) from userinfo")), 9);
  }

  void listDeleteAsksOnceForTheSelection() {
    view_->selectNode(college_);
    selectRows({zhang_, zhaoliu_});
    // Two selected rows produce one question. Answering No keeps both rows.
    answer_ = QMessageBox::No;
    view_->deleteSelected();  // the toolbar's: the list has a selection
    QCOMPARE(questions(), QStringList{S(u"确定删除选择的数据以及与之有关的所有数据吗？")});
    QCOMPARE(list()->rowCount(), 2);
    answer_ = QMessageBox::Yes;
    // With Yes, the toolbar's Delete acts on the list selection, and the list keeps showing 大学,
    // now empty.
    view_->action(Action::Delete)->trigger();
    QCOMPARE(stored(QStringLiteral("select count(*) from userinfo where keyid in (?,?)"), {zhang_, zhaoliu_}), 0);
    QCOMPARE(list()->rowCount(), 0);
    QCOMPARE(view_->shownGroup(), college_);
    QVERIFY(children(college_).isEmpty());
    // Without a list selection the toolbar deletes the tree's node.
    MessageGateway::clearHistory();
    // With no list rows left to select, Delete targets the tree node 大学, and the selection moves
    // to its parent 朋友.
    view_->action(Action::Delete)->trigger();
    QCOMPARE(questions(), QStringList{S(u"确定删除选择\"大学\"的数据以及与之有关的所有数据吗？")});
    QVERIFY(!tree()->indexOfKey(college_).isValid());
    QCOMPARE(view_->selectedNodeKey(), friends_);
  }

  // --- Moving ---

  void dropsFollowTheRules() {
    // A group onto its own descendant, onto itself, onto a contact, and the root: refused, unasked.
    struct Refused {
      qint64 key, target;
    };
    // The cases are a group onto its own sub-group, a group onto itself, and a group onto a
    // contact.
    for (const Refused& r : {Refused{friends_, college_}, Refused{friends_, friends_}, Refused{college_, zhangsan_}}) {
      const ContactDrag drag = view_->dragFromTree({r.key});
      QVERIFY(!view_->canDrop(drag, r.target, false));
      QVERIFY(!view_->drop(drag, r.target, false));
    }
    // The root cannot be dragged, and a contact node accepts no drop.
    QVERIFY(!(tree()->flags(tree()->indexOfKey(0)) & Qt::ItemIsDragEnabled));
    QVERIFY(!(tree()->flags(tree()->indexOfKey(zhangsan_)) & Qt::ItemIsDropEnabled));
    QVERIFY(MessageGateway::history().isEmpty());
    // 朋友's parent is still 0, so the refused drops stored nothing.
    QCOMPARE(stored(QStringLiteral("select nodeparentkey from userinfo where keyid=?"), {friends_}), 0);

    // 同事 onto 朋友 through the model, answered No, then Yes.
    std::unique_ptr<QMimeData> mime(view_->dragFromTree({colleagues_}).toMime());
    const QModelIndex target = tree()->indexOfKey(friends_);
    // Row -1 means onto the target node. Row 0 would place the node between children, which is
    // refused.
    QVERIFY(tree()->canDropMimeData(mime.get(), Qt::MoveAction, -1, 0, target));
    QVERIFY(!tree()->canDropMimeData(mime.get(), Qt::MoveAction, 0, 0, target));  // between nodes
    answer_ = QMessageBox::No;
    // Answering No asks the question but leaves 同事 under the root. QTRY waits in case the question
    // comes through the event loop.
    tree()->dropMimeData(mime.get(), Qt::MoveAction, -1, 0, target);
    QTRY_COMPARE(MessageGateway::history().size(), 1);
    const MessageRequest asked = MessageGateway::history().first();
    QCOMPARE(asked.text, S(u"是否确认要移动该节点?"));
    QCOMPARE(asked.caption, S(u"确认信息"));
    QCOMPARE(asked.icon, MsgIcon::Question);
    QCOMPARE(tree()->keyOf(tree()->indexOfKey(colleagues_).parent()), 0);
    answer_ = QMessageBox::Yes;
    tree()->dropMimeData(mime.get(), Qt::MoveAction, -1, 0, target);
    QTRY_COMPARE(MessageGateway::history().size(), 2);
    QCOMPARE(tree()->keyOf(tree()->indexOfKey(colleagues_).parent()), friends_);
    QCOMPARE(stored(QStringLiteral("select nodeparentkey from userinfo where keyid=?"), {colleagues_}), int(friends_));
    // 同事 moved one level down, so 李四 below it went from level 2 to level 3.
    QCOMPARE(stored(QStringLiteral("select nodelevel from userinfo where keyid=?"), {lisi_}), 3);
  }

  void listRowsDropOntoGroups() {
    // Group mode: rows of 大学 onto the group 同事 in the tree; no question.
    view_->selectNode(college_);
    selectRows({zhang_, zhaoliu_});
    const ContactDrag rows = view_->dragFromList(view_->selectedListKeys());
    // Rows taken from a group's list carry groupMode.
    QVERIFY(rows.groupMode);
    QVERIFY(!view_->canDrop(rows, zhangsan_, false));  // a contact node
    QVERIFY(!view_->canDrop(rows, college_, false));   // the group shown
    // Dropping list rows onto a tree group asks nothing. The rows leave 大学's list and are added
    // after 李四 under 同事.
    QVERIFY(view_->drop(rows, colleagues_, false));
    QVERIFY(MessageGateway::history().isEmpty());
    QCOMPARE(list()->rowCount(), 0);
    QCOMPARE(children(colleagues_), (QStringList{S(u"李四"), S(u"张"), S(u"赵六")}));

    // Group mode, onto a group row of the same list: 张三 of 朋友 onto the row 大学; a group row
    // never onto itself.
    view_->selectNode(friends_);
    // A group row cannot be dropped onto its own row.
    QVERIFY(!view_->canDrop(view_->dragFromList({college_}), college_, true));
    std::unique_ptr<QMimeData> mime(view_->dragFromList({zhangsan_}).toMime());
    const QModelIndex collegeRow = list()->index(list()->rowOfKey(college_), 0);
    const QModelIndex contactRow = list()->index(list()->rowOfKey(zhangsan_), 0);
    // A group row in the list accepts the drop, but a contact row does not.
    QVERIFY(list()->canDropMimeData(mime.get(), Qt::MoveAction, -1, 0, collegeRow));
    QVERIFY(!list()->canDropMimeData(mime.get(), Qt::MoveAction, -1, 0, contactRow));
    list()->dropMimeData(mime.get(), Qt::MoveAction, -1, 0, collegeRow);
    QTRY_COMPARE(listNames(), QStringList{S(u"大学")});
    QCOMPARE(children(college_), QStringList{S(u"张三")});

    // Query mode: rows of a quick list onto a group; one already there stays.
    view_->showQuickList(QuickList::All);
    const ContactDrag query = view_->dragFromList({lisi_, wangwu_});
    QVERIFY(!query.groupMode);
    QVERIFY(!view_->canDrop(query, college_, true));  // a query's rows are no targets
    QVERIFY(view_->drop(query, colleagues_, false));
    // 李四 is already under 同事 and stays there once. Only 王五 is added.
    QCOMPARE(children(colleagues_), (QStringList{S(u"李四"), S(u"张"), S(u"赵六"), S(u"王五")}));
    // The query's five rows stay in the list after the move.
    QCOMPARE(list()->rowCount(), 5);  // the query's rows stay
  }

  // --- Renaming ---

  void renameInPlace() {
    view_->selectNode(friends_);
    // Surrounding spaces are trimmed. The tree, the list row and the stored name all change.
    QVERIFY(tree()->setData(tree()->indexOfKey(zhangsan_), QStringLiteral("  张三丰 ")));
    QCOMPARE(tree()->indexOfKey(zhangsan_).data().toString(), S(u"张三丰"));
    QCOMPARE(list()->index(list()->rowOfKey(zhangsan_), 0).data().toString(), S(u"张三丰"));
    auto name = db_->scalar(QStringLiteral("select uname from userinfo where keyid=?"), {zhangsan_});
    QCOMPARE(name->toString(), S(u"张三丰"));

    // From the list, a group: the tree follows.
    QVERIFY(list()->setData(list()->index(list()->rowOfKey(college_), 0), S(u"大学同学")));
    QCOMPARE(tree()->indexOfKey(college_).data().toString(), S(u"大学同学"));
    QCOMPARE(list()->index(list()->rowOfKey(college_), 0).data().toString(), S(u"大学同学"));

    // An empty name is refused with the editor's message; the root is not editable.
    QVERIFY(!tree()->setData(tree()->indexOfKey(friends_), QStringLiteral("  ")));
    // The rejected name leaves 朋友 unchanged.
    QCOMPARE(questions(), QStringList{S(u"请输入姓名！")});
    QCOMPARE(tree()->indexOfKey(friends_).data().toString(), S(u"朋友"));
    QVERIFY(!(tree()->flags(tree()->indexOfKey(0)) & Qt::ItemIsEditable));

    // "重命名" opens the editor on the node.
    view_->selectNode(friends_);
    // Triggering 重命名 opens the in-place editor on the node, prefilled with its name.
    view_->action(Action::TreeRename)->trigger();
    QCOMPARE(editorText(view_->groupTree()), S(u"朋友"));
  }

  // --- Sorting ---

  void headerClicksFlipTheOrder() {
    view_->showQuickList(QuickList::All);  // by name as stored
    auto importance = [this] {
      QList<int> out;
      for (const auto& r : list()->rows()) out << r.entry.importance;
      return out;
    };
    QHeaderView* header = view_->detailsView()->header();
    // The helper clicks 10 pixels into the section, at half the header's height.
    const auto click = [&](int column) {
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    };
    click(ContactListModel::ImportanceColumn);  // the first click after a fill: descending
    QCOMPARE(importance(), (QList<int>{4, 3, 2, 1, 0}));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    click(ContactListModel::ImportanceColumn);
    QCOMPARE(importance(), (QList<int>{0, 1, 2, 3, 4}));
    // Only the direction flips. The names come out descending by initials: ZS, ZL, Z, WW, LS.
    click(ContactListModel::NameColumn);  // the direction flips whatever the column
    QCOMPARE(listNames(), (QStringList{S(u"张三"), S(u"赵六"), S(u"张"), S(u"王五"), S(u"李四")}));
    // "排序" sorts ascending.
    view_->sortMenu()->actions().at(ContactListModel::ImportanceColumn)->trigger();
    QCOMPARE(importance(), (QList<int>{0, 1, 2, 3, 4}));
    // A new fill starts over: the next click is descending again.
    view_->selectNode(college_);
    QCOMPARE(listNames(), (QStringList{S(u"张"), S(u"赵六")}));
    // The first click after the new fill sorts descending, so ZL comes before Z.
    click(ContactListModel::NameColumn);
    QCOMPARE(listNames(), (QStringList{S(u"赵六"), S(u"张")}));
    // The selection stays with its row.
    selectRows({zhang_});
    click(ContactListModel::NameColumn);
    // The selected key stays selected after its row moves.
    QCOMPARE(view_->selectedListKeys(), QList<qint64>{zhang_});
  }

  // --- Mail and card ---

  void greetingMailIsOneSafeLink() {
    QStringList opened;
    // The opener records the address instead of opening it.
    view_->setAddressOpener([&](const QString& a) { opened << a; });
    view_->selectNode(zhangsan_);
    view_->action(Action::TreeMail)->trigger();
    QCOMPARE(opened.size(), 1);
    const QUrl url(opened.first());
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(QUrl::FullyDecoded), QStringLiteral("zhang@example.com"));
    // The body is the contact's name followed by ",你好！".
    QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), S(u"张三,你好！"));
    // Characters that would end or split the link stay inside their part.
    const QUrl odd(contacts::GreetingMailLink(QStringLiteral("a b@x.org?cc=evil"), QStringLiteral("A&B#1")));
    QCOMPARE(odd.path(QUrl::FullyDecoded), QStringLiteral("a b@x.org?cc=evil"));
    QCOMPARE(QUrlQuery(odd).queryItems(QUrl::FullyDecoded).size(), 1);
    QCOMPARE(QUrlQuery(odd).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), S(u"A&B#1,你好！"));
    QVERIFY(odd.fragment().isEmpty());
  }

  void exportCardNamesTheFile_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    // A .vcf extension is kept in any letter case. Otherwise the contact name and .vcf are
    // appended directly to the chosen path.
    QTest::newRow(".vcf kept") << "card.vcf" << "card.vcf";
    QTest::newRow(".VCF kept") << "card.VCF" << "card.VCF";
    QTest::newRow("no extension") << "out" << S(u"out张三.vcf");
    QTest::newRow("another extension") << "out.txt" << S(u"out.txt张三.vcf");
  }
  void exportCardNamesTheFile() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QStringList offered;
    // The hook records the name offered and returns a path inside the temporary folder.
    view_->setSaveFileDialog([&](const QString& name) {
      offered << name;
      return dir_->filePath(chosen);
    });
    view_->selectNode(zhangsan_);
    QVERIFY(view_->action(Action::TreeExportCard)->isEnabled());
    view_->action(Action::TreeExportCard)->trigger();
    QCOMPARE(offered, QStringList{S(u"张三")});
    QFile card(dir_->filePath(written));
    QVERIFY2(card.open(QIODevice::ReadOnly), qPrintable(card.fileName()));
    const QByteArray bytes = card.readAll();
    QVERIFY(bytes.startsWith("BEGIN:VCARD"));
    QVERIFY(bytes.contains("zhang@example.com"));
    // A successful export shows no message.
    QVERIFY(MessageGateway::history().isEmpty());
    // A / in the name becomes _, and the result is joined directly: /t/x plus a_b plus .vcf.
    QCOMPARE(contacts::CardExportPath(QStringLiteral("/t/x"), QStringLiteral("a/b")), QStringLiteral("/t/xa_b.vcf"));
  }

  // --- New groups and contacts ---

  void newGroupGoesUnderTheSelection() {
    view_->selectNode(zhangsan_);  // a contact: its group takes the new one
    view_->action(Action::NewGroup)->trigger();
    const qint64 made = view_->selectedNodeKey();
    // The new key is larger than any fixture key.
    QVERIFY(made > zhaoliu_);
    QCOMPARE(tree()->keyOf(tree()->indexOfKey(made).parent()), friends_);
    // The new group goes first under 朋友, at level 2, with its default name, and its editor is
    // opened for renaming.
    QCOMPARE(tree()->indexOfKey(made).row(), 0);
    QCOMPARE(tree()->indexOfKey(made).data().toString(), S(u"我的人脉"));
    QCOMPARE(editorText(view_->groupTree()), S(u"我的人脉"));
    QCOMPARE(stored(QStringLiteral("select nodelevel from userinfo where keyid=?"), {made}), 2);
  }

  void editorHookOpensAndPlacesContacts() {
    QList<QPair<qint64, qint64>> calls;
    // The hook receives (key, group). Key 0 means a new contact, and it returns the saved key, or
    // nullopt when closed unsaved.
    view_->setEditorOpener([&](qint64 key, qint64 group) -> std::optional<qint64> {
      calls << qMakePair(key, group);
      if (key != 0) return std::nullopt;  // closed unsaved
      contacts::ContactRecord record;
      record.setValue(QStringLiteral("uname"), S(u"新朋友"));
      record.setValue(QStringLiteral("uxb"), S(u"女"));
      // The editor saves through the view's service, as it may.
      auto saved = view_->service()->saveContact(record, group);
      return saved ? std::optional<qint64>(saved->key) : std::nullopt;
    });
    // The spy counts scheduleChanged, which is expected once after the new contact is saved.
    QSignalSpy changed(view_.get(), &ContactView::scheduleChanged);
    view_->selectNode(college_);
    QCOMPARE(view_->selectedGroupKey(), college_);
    view_->action(Action::NewContact)->trigger();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first(), qMakePair(qint64(0), college_));
    // The tree appends 新朋友 last. The list sorts it first, since its initials XPY come before Z and
    // ZL.
    QCOMPARE(children(college_), (QStringList{S(u"张"), S(u"赵六"), S(u"新朋友")}));
    QCOMPARE(listNames(), (QStringList{S(u"新朋友"), S(u"张"), S(u"赵六")}));
    // Only the new contact's row is selected, and the All count rises to 6.
    QCOMPARE(view_->selectedListKeys().size(), 1);
    QCOMPARE(view_->quickModel()->item(3)->text(), S(u"所有人脉(6)"));
    QCOMPARE(changed.count(), 1);

    // Double-clicks on a contact node and on a contact row open that contact.
    emit view_->groupTree()->doubleClicked(tree()->indexOfKey(zhaoliu_));
    // Both opens pass group 0, and the list double-click works from a non-name column.
    emit view_->detailsView()->doubleClicked(list()->index(list()->rowOfKey(zhang_), 2));
    QCOMPARE(calls.mid(1), (QList<QPair<qint64, qint64>>{{zhaoliu_, 0}, {zhang_, 0}}));
    // "打开" goes to the modeless opener when there is one.
    QList<qint64> modeless;
    // Once a modeless opener is set, 打开 sends the selected key to it.
    view_->setModelessOpener([&](qint64 key) { modeless << key; });
    selectRows({zhang_});
    view_->action(Action::ListOpen)->trigger();
    QCOMPARE(modeless, QList<qint64>{zhang_});

    // A contact saved elsewhere: the node follows.
    QVERIFY(db_->exec(QStringLiteral("update userinfo set uname=?,uxb=? where keyid=?"),
                      {S(u"赵六六"), S(u"女"), zhaoliu_}));
    // After the external update, contactSaved refreshes the node's name and its image, which
    // becomes 4 because the contact is now 女.
    view_->contactSaved(zhaoliu_);
    QCOMPARE(tree()->indexOfKey(zhaoliu_).data().toString(), S(u"赵六六"));
    QCOMPARE(tree()->indexOfKey(zhaoliu_).data(ContactImageRole).toInt(), 4);
    QCOMPARE(list()->index(list()->rowOfKey(zhaoliu_), 0).data().toString(), S(u"赵六六"));
  }

  void autoExpandIsRemembered() {
    // Auto-expand starts off.
    QVERIFY(!view_->autoExpand());
    // Without it, a reload (after an import, say) keeps the open groups and the selection.
    view_->groupTree()->expand(tree()->indexOfKey(college_));
    view_->selectNode(colleagues_);
    // reload() keeps 大学 expanded and 同事 selected and shown. Selecting 同事 did not expand it.
    view_->reload();
    QVERIFY(view_->groupTree()->isExpanded(tree()->indexOfKey(college_)));
    QVERIFY(!view_->groupTree()->isExpanded(tree()->indexOfKey(colleagues_)));
    QCOMPARE(view_->selectedNodeKey(), colleagues_);
    QCOMPARE(view_->shownGroup(), colleagues_);
    view_->groupTree()->collapse(tree()->indexOfKey(college_));
    view_->groupTree()->collapse(tree()->indexOfKey(friends_));
    // Turning it on writes the setting, which a fresh Settings object on the same paths reads
    // back.
    view_->action(Action::AutoExpand)->trigger();
    QVERIFY(view_->autoExpand());
    Settings reread(*paths_);
    QVERIFY(reread.get(cfg::TreeAutoExpand, false));
    // Selecting a node opens it and folds the branch left behind.
    view_->selectNode(college_);
    QVERIFY(view_->groupTree()->isExpanded(tree()->indexOfKey(college_)));
    view_->selectNode(colleagues_);
    QVERIFY(view_->groupTree()->isExpanded(tree()->indexOfKey(colleagues_)));
    QVERIFY(!view_->groupTree()->isExpanded(tree()->indexOfKey(college_)));
    QVERIFY(!view_->groupTree()->isExpanded(tree()->indexOfKey(friends_)));
    // A new view reads the setting back.
    ContactView other([this] { return db_.get(); }, [this] { return settings_.get(); }, [] { return kNowContactview; });
    other.reload();
    QVERIFY(other.autoExpand());
    QVERIFY(other.action(Action::AutoExpand)->isChecked());
  }

  // --- Pictures for a person to look at (only when VELORA_SHOTS names a folder) ---

  void screenshots() {
    const QString folder = qEnvironmentVariable("VELORA_SHOTS");
    // The test is skipped unless the environment variable names a folder.
    if (folder.isEmpty()) QSKIP("VELORA_SHOTS not set");
    QDir().mkpath(folder);
    // Thirty extra contacts go under 大学. Those with i divisible by 3 are 女, and importance cycles
    // from 0 to 4.
    for (int i = 0; i < 30; ++i)
      add(2, QStringLiteral("客户%1号").arg(i + 1), college_, 3, 0, i % 3 ? S(u"男") : S(u"女"), i % 5,
          QStringLiteral("client%1@example.com").arg(i + 1));
    // reload() picks up the rows inserted directly into the database.
    view_->reload();
    view_->groupTree()->expandAll();
    view_->selectNode(college_);
    selectRows({zhaoliu_});
    // Pending events are processed so that layout and painting finish before each grab.
    QApplication::processEvents();
    view_->grab().save(folder + QStringLiteral("/contactview-details.png"));
    view_->setViewStyle(ContactView::ViewStyle::LargeIcons);
    QApplication::processEvents();
    view_->grab().save(folder + QStringLiteral("/contactview-largeicons.png"));
    view_->setViewStyle(ContactView::ViewStyle::List);
    view_->tabs()->setCurrentIndex(1);
    view_->labelTree()->setCurrentIndex(view_->labelModel()->item(0)->child(0)->index());
    QApplication::processEvents();
    view_->grab().save(folder + QStringLiteral("/contactview-labels-list.png"));
    view_->setViewStyle(ContactView::ViewStyle::Details);
    view_->resize(800, 520);
    view_->tabs()->setCurrentIndex(0);
    view_->showQuickList(QuickList::All);
    QApplication::processEvents();
    view_->grab().save(folder + QStringLiteral("/contactview-small.png"));
  }
};

VELORA_QTEST_MAIN(ContactViewTest)
#include "contactview_test.moc"
