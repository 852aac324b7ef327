/*
 * Runs ContactService against a real database created in a per-test temporary directory. Each test
 * seeds userinfo and its side tables with raw SQL through the fixture helpers, loads or calls the
 * service, and then checks both the in-memory tree and the stored columns. The service's clock is
 * a lambda returning the fixture's fixed now_, so creation times, latest-activity times and the
 * recent-contacts cutoff are predictable. expectStored reloads a second service from the same
 * database to prove that what one instance shows was persisted. Older rows are built with
 * CipherField, so deciphering on read and rewriting as plain on save can be checked.
 */
#include "contacts/contactservice.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "tasks/demodata.h"
#include "text/pinyin.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::contacts;


namespace {


// gtest builds a new fixture for every test, so each test gets its own temporary directory,
// database file and service, and no rows carry over between tests.
class ContactServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keys are reset before any row is ciphered, so the CipherField values built in the tests
    // match what the service deciphers on load.
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    // The directory is new and empty, so CreateIfMissing always creates the file here; the error
    // text is streamed into the failure message.
    auto r = db::Database::open(dir_.filePath(QStringLiteral("contacts.lcg")), QByteArrayLiteral("contacts-key"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    db_ = std::move(*r);
    // The schema must exist before the service is built and before any helper inserts rows.
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
    // The lambda reads now_ each time it is called, so the service always sees the fixture's
    // current value rather than a copy taken at construction.
    service_ = std::make_unique<ContactService>(*db_, [this] { return now_; });
  }

  db::Database& db() { return *db_; }
  ContactService& svc() { return *service_; }

  // A raw row as older data or an import may hold it.
  qint64 group(const QString& name, qint64 parent, int level, int index = 0) {
    // nodetype 1 is what the tests use for groups. Level and index are written raw and unchecked,
    // so a test can seed parents that are missing or levels that skip a step.
    EXPECT_TRUE(db().exec(QStringLiteral("insert into userinfo (uname,nodetype,nodeparentkey,nodelevel,nodeindex,kzfield2) "
                                         "values (?,1,?,?,?,'2')"),
                          {name, parent, level, index})
                    .isOk());
    // The new keyid is returned so tests can use it as a parent key or as a target.
    return db().lastInsertId();
  }
  qint64 contact(const QString& name, qint64 parent, int level, int importance = 0, int readcount = 0) {
    // nodetype 2 marks a contact. kzfield1 receives the name itself, which is what makes the Latin
    // test names x, y, z order by their own letters.
    EXPECT_TRUE(db().exec(QStringLiteral("insert into userinfo (uname,kzfield1,nodetype,nodeparentkey,nodelevel,nodeindex,"
                                         "kzfield2,ulevel,readcount) values (?,?,2,?,?,0,'2',?,?)"),
                          {name, name, parent, level, importance, readcount})
                    .isOk());
    return db().lastInsertId();
  }

  // Used for any single-value select, not only count(*); a failed query is reported but the value
  // is still read.
  qint64 count(const QString& sql, const db::Params& params = {}) {
    auto v = db().scalar(sql, params);
    EXPECT_TRUE(v.isOk()) << v.error().toStdString();
    return v->toLongLong();
  }

  // Names in tree order, each indented by its depth: "A,.A1,..x,B".
  static QString shape(const ContactService& s) {
    QStringList out;
    // preorder leaves out the root key 0, so top-level nodes get one dot: a group A holding A1
    // yields ".A,..A1".
    for (qint64 k : s.tree().preorder()) out << QString(s.tree().depthOf(k), u'.') + s.tree().node(k)->name;
    return out.join(u',');
  }

  // What a fresh load shows must be what the service shows, and every stored level its depth.
  void expectStored(const QString& expected) {
    EXPECT_EQ(shape(svc()), expected);
    // Built on the same database without a clock and loaded from scratch, so it sees only what was
    // written, not the first service's memory.
    ContactService fresh(db());
    ASSERT_TRUE(fresh.load().isOk());
    EXPECT_EQ(shape(fresh), expected);
    for (qint64 k : fresh.tree().preorder()) {
      // Every node's stored nodelevel must equal its depth in the reloaded tree; the node name is
      // printed on failure.
      EXPECT_EQ(count(QStringLiteral("select nodelevel from userinfo where keyid=?"), {k}), fresh.tree().depthOf(k))
          << fresh.tree().node(k)->name.toStdString();
      // The stored parent must also match the tree, so a move that updates only memory fails here.
      EXPECT_EQ(count(QStringLiteral("select nodeparentkey from userinfo where keyid=?"), {k}), fresh.tree().parentOf(k));
    }
  }

  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<ContactService> service_;
  // Fixed at 2024-06-15 10:00; tests compare saved times and the recent-list cutoff against this
  // value.
  QDateTime now_ = QDateTime(QDate(2024, 6, 15), QTime(10, 0));
};

// --- The tree ---

TEST_F(ContactServiceTest, TreePlacesGroupsByDepthAndOrphansUnderTheRoot) {
  // B's nodeindex 1 places it before A, which has 2, at the root.
  const qint64 a = group(QStringLiteral("A"), 0, 1, 2);
  const qint64 b = group(QStringLiteral("B"), 0, 1, 1);
  group(QStringLiteral("A1"), a, 2);
  // Both misplaced groups end up at the root after the correctly placed groups, regardless of
  // their index.
  group(QStringLiteral("Orphan"), 999, 2);          // its parent is nowhere
  group(QStringLiteral("Skipped"), a, 3);           // its parent is not one level up
  contact(QStringLiteral("y"), a, 2);
  contact(QStringLiteral("x"), a, 2);               // contacts by pinyin initials
  contact(QStringLiteral("z"), b, 2);
  ASSERT_TRUE(svc().load().isOk());
  // Under A the group A1 comes before the contacts, and x precedes y although y was inserted
  // first.
  EXPECT_EQ(shape(svc()), QStringLiteral(".B,..z,.A,..A1,..x,..y,.Orphan,.Skipped"));
  // groupPath joins group names from the top level down with '/'.
  EXPECT_EQ(svc().tree().groupPath(svc().tree().childrenOf(a).first()), QStringLiteral("A/A1"));
}

TEST_F(ContactServiceTest, TreeDeciphersOlderRowsAndFallsBackToTheSecondEmail) {
  // Ciphered the way older rows stored it; the assertion below makes sure the stored text really
  // differs from the plain name.
  const QString hexName = CipherField(S(u"张三"), QStringLiteral("uname"), false);
  const QString hexMobile = CipherField(QStringLiteral("13800000000"), QStringLiteral("umtel"), false);
  ASSERT_NE(hexName, S(u"张三"));
  // No kzfield2 is written, so this row counts as an older row. uxb is empty, and the main e-mail
  // is absent while text1 holds a second address.
  ASSERT_TRUE(db().exec(QStringLiteral("insert into userinfo (uname,umtel,uxb,text1,nodetype,nodeparentkey,nodelevel) "
                                       "values (?,?,?,?,2,0,1)"),
                        {hexName, hexMobile, QString(), QStringLiteral("second@example.com")})
                  .isOk());
  ASSERT_TRUE(svc().load().isOk());
  // The root's only child is this row, since nothing else was inserted.
  const ContactEntry* e = svc().tree().node(svc().tree().childrenOf(0).first());
  EXPECT_EQ(e->name, S(u"张三"));
  EXPECT_EQ(e->mobile, QStringLiteral("13800000000"));
  // With no main e-mail stored, the tree entry shows the address from text1.
  EXPECT_EQ(e->email, QStringLiteral("second@example.com"));
  EXPECT_EQ(e->image(), 5);
}

// --- Moves ---

TEST_F(ContactServiceTest, DroppingANodeMovesItsSubtreeAndRefusesItsOwnDescendants) {
  const qint64 a = group(QStringLiteral("A"), 0, 1, 1);
  const qint64 a1 = group(QStringLiteral("A1"), a, 2);
  const qint64 a1x = group(QStringLiteral("A1x"), a1, 3);
  const qint64 b = group(QStringLiteral("B"), 0, 1, 2);
  const qint64 c = contact(QStringLiteral("c"), a1x, 4);
  const qint64 d = contact(QStringLiteral("d"), b, 2);
  ASSERT_TRUE(svc().load().isOk());

  // Refused cases: a group onto its own descendant, onto itself, onto a contact, the root itself,
  // and onto a contact elsewhere. Each returns a successful result holding false.
  for (auto [node, target] : {std::pair{a, a1x}, {a, a}, {a1, c}, {qint64(0), b}, {a1, d}}) {
    EXPECT_FALSE(svc().canDropNode(node, target));
    auto r = svc().dropNode(node, target);
    ASSERT_TRUE(r.isOk());
    EXPECT_FALSE(*r);
  }
  // The refused drops left both memory and the stored rows unchanged.
  expectStored(QStringLiteral(".A,..A1,...A1x,....c,.B,..d"));

  // Dropped onto a group that is not its parent, A1 is placed after B's existing groups but before
  // its contacts, and its whole subtree moves with it.
  auto moved = svc().dropNode(a1, b);  // not its parent: the last group under B
  ASSERT_TRUE(moved.isOk());
  EXPECT_TRUE(*moved);
  // c keeps depth 4 here because A1 moved between two groups of equal depth.
  expectStored(QStringLiteral(".A,.B,..A1,...A1x,....c,..d"));

  // Moving to the root rewrites stored levels for the whole subtree: A1x goes from 3 to 1 and c
  // from 4 to 2.
  moved = svc().dropNode(a1x, 0);  // up to the root, depth 1, its contact depth 2
  ASSERT_TRUE(moved.isOk() && *moved);
  expectStored(QStringLiteral(".A,.B,..A1,..d,.A1x,..c"));

  // Dropped onto its current parent again, A1x is not refused but moves to the front of that
  // parent's children.
  moved = svc().dropNode(a1x, 0);  // onto its own parent: the first child
  ASSERT_TRUE(moved.isOk() && *moved);
  expectStored(QStringLiteral(".A1x,..c,.A,.B,..A1,..d"));
}

// Two entry points are tested: dropGroupRows for rows listed from a shown group, and dropRows for
// rows from a query result.
TEST_F(ContactServiceTest, ListDropsMoveRowsButNotIntoADraggedGroup) {
  const qint64 g = group(QStringLiteral("G"), 0, 1, 1);
  const qint64 h = group(QStringLiteral("H"), g, 2, 1);
  const qint64 hh = group(QStringLiteral("HH"), h, 3, 1);
  const qint64 t = group(QStringLiteral("T"), 0, 1, 2);
  const qint64 x = contact(QStringLiteral("x"), g, 2);
  ASSERT_TRUE(svc().load().isOk());

  // Group mode, G's rows: into a dragged group's subtree, onto a dragged row, onto the shown group.
  for (qint64 target : {hh, h, g}) {
    // The three targets are refused: HH lies inside the dragged H, H is itself dragged, and G is
    // the group being shown.
    auto r = svc().dropGroupRows(g, {h, x}, target);
    ASSERT_TRUE(r.isOk());
    EXPECT_FALSE(*r);
  }
  auto r = svc().dropGroupRows(g, {h, x}, t);
  ASSERT_TRUE(r.isOk() && *r);
  // H moves with its subtree and comes before the contact x under T, as groups precede contacts.
  expectStored(QStringLiteral(".G,.T,..H,...HH,..x"));
  EXPECT_TRUE(svc().groupMembers(g).isEmpty());

  // Query mode: a row already under the target stays; others move.
  const qint64 y = contact(QStringLiteral("y"), 0, 1);
  ASSERT_TRUE(svc().refreshNode(y).isOk());
  r = svc().dropRows({x, y}, g);
  ASSERT_TRUE(r.isOk() && *r);
  expectStored(QStringLiteral(".G,..x,..y,.T,..H,...HH"));
  // Both rows already sit under G, so nothing moves and the result is false rather than an error.
  r = svc().dropRows({x, y}, g);
  ASSERT_TRUE(r.isOk());
  EXPECT_FALSE(*r);
}

// --- New groups, renames ---

TEST_F(ContactServiceTest, NewGroupGoesFirstUnderTheSelectedGroupOrAContactsGroup) {
  const qint64 a = group(QStringLiteral("A"), 0, 1, 1);
  group(QStringLiteral("B"), a, 2, 1);
  const qint64 c = contact(QStringLiteral("c"), a, 2);
  ASSERT_TRUE(svc().load().isOk());
  // Given a contact, the new group goes under that contact's group A, not under the contact.
  auto k = svc().newGroup(c);
  ASSERT_TRUE(k.isOk()) << k.error().toStdString();
  auto top = svc().newGroup(std::nullopt);
  ASSERT_TRUE(top.isOk());
  // Each new group takes the default name and goes first among its siblings: one under A ahead of
  // B, one at the root ahead of A.
  expectStored(S(u".我的人脉,.A,..我的人脉,..B,..c"));
  // The row is stored with nodetype 1, the group type used by the fixture helper.
  EXPECT_EQ(count(QStringLiteral("select nodetype from userinfo where keyid=?"), {*k}), 1);
}

TEST_F(ContactServiceTest, RenamingAnOlderRowRewritesItPlainAndKeepsItReadable) {
  const QString mobile = QStringLiteral("13912345678");
  // kzfield2 '1' and three ciphered columns make this an older row; rename must rewrite all of it,
  // not only the name.
  ASSERT_TRUE(db().exec(QStringLiteral("insert into userinfo (uname,umtel,ufz,nodetype,nodeparentkey,nodelevel,kzfield2) "
                                       "values (?,?,?,2,0,1,'1')"),
                        {CipherField(S(u"李四"), QStringLiteral("uname"), false),
                         CipherField(mobile, QStringLiteral("umtel"), false),
                         CipherField(S(u"备注"), QStringLiteral("ufz"), false)})
                  .isOk());
  const qint64 key = db().lastInsertId();
  ASSERT_TRUE(svc().load().isOk());
  // Leading and trailing spaces are trimmed before saving.
  ASSERT_TRUE(svc().rename(key, S(u"  王五 ")).isOk());
  // Opened with false; the later tests show that the default call raises readcount.
  auto rec = svc().openContact(key, false);
  ASSERT_TRUE(rec.isOk());
  EXPECT_EQ(rec->name(), S(u"王五"));
  EXPECT_EQ(rec->value(QStringLiteral("umtel")), mobile);
  EXPECT_EQ(rec->value(QStringLiteral("ufz")), S(u"备注"));
  auto stored = db().query(QStringLiteral("select umtel,kzfield2,kzfield1 from userinfo where keyid=?"), {key});
  // The mobile number was rewritten plain, not kept ciphered.
  EXPECT_EQ(stored->first().text(QStringLiteral("umtel")), mobile);
  EXPECT_EQ(stored->first().text(QStringLiteral("kzfield2")), QStringLiteral("2"));
  // kzfield1 now holds the initials of the new name, and kzfield2 becomes "2", the value the plain
  // rows in these tests carry.
  EXPECT_EQ(stored->first().text(QStringLiteral("kzfield1")), QStringLiteral("WW"));
  EXPECT_EQ(svc().tree().node(key)->name, S(u"王五"));
  // A name that is blank after trimming is refused, and so is renaming the root key 0.
  EXPECT_FALSE(svc().rename(key, QStringLiteral("  ")).isOk());
  EXPECT_FALSE(svc().rename(0, QStringLiteral("root")).isOk());
  // A terminal escape in a name is refused; the old name stays.
  const Status escaped = svc().rename(key, QStringLiteral("a\x1b[2Jb"));
  ASSERT_FALSE(escaped.isOk());
  EXPECT_EQ(escaped.error(), S(u"姓名不能包含控制字符！"));
  EXPECT_EQ(svc().openContact(key, false)->name(), S(u"王五"));
}

// --- Cascade delete ---

TEST_F(ContactServiceTest, DeletingAGroupRemovesEverythingBelowIt) {
  const qint64 g = group(QStringLiteral("G"), 0, 1);
  const qint64 sub = group(QStringLiteral("Sub"), g, 2);
  const qint64 c1 = contact(QStringLiteral("c1"), g, 2);
  const qint64 c2 = contact(QStringLiteral("c2"), sub, 3);
  const qint64 keep = contact(QStringLiteral("keep"), 0, 1);
  for (qint64 c : {c1, c2, keep}) {
    // Each of the three contacts gets one row in every side table, so the counts below show
    // exactly which ones were removed.
    ASSERT_TRUE(db().exec(QStringLiteral("insert into useraction (useruid,titlemsg,typestr) values (?,'a','活动')"), {c}).isOk());
    ASSERT_TRUE(db().exec(QStringLiteral("insert into userpic (useruid,titlemsg) values (?,'p')"), {c}).isOk());
    ASSERT_TRUE(db().exec(QStringLiteral("insert into usertable (groupid,title) values (?,'t')"), {c}).isOk());
    ASSERT_TRUE(db().exec(QStringLiteral("insert into userlinkplace (keyid,placename) values (?,'L')"), {c}).isOk());
  }
  const QChar sep = kLinkSeparator;
  // keep's linkuser lists c2 and an unrelated key 77, each entry written as key=name and ended by
  // the separator.
  ASSERT_TRUE(db().exec(QStringLiteral("update userinfo set linkuser=? where keyid=?"),
                        {QString(QString::number(c2) + QStringLiteral("=c2") + sep + QStringLiteral("77=other") + sep), keep})
                  .isOk());
  ASSERT_TRUE(svc().load().isOk());

  auto removed = svc().deleteNode(g);
  ASSERT_TRUE(removed.isOk()) << removed.error().toStdString();
  // Four keys are returned: G, Sub, c1 and c2.
  EXPECT_EQ(removed->size(), 4);
  EXPECT_EQ(shape(svc()), QStringLiteral(".keep"));
  for (const char* table : {"useraction", "userpic", "userlinkplace"})
    EXPECT_EQ(count(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), 1) << table;
  // usertable links by groupid; no row tied to a deleted contact may remain.
  EXPECT_EQ(count(QStringLiteral("select count(*) from usertable where groupid<>?"), {keep}), 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from userinfo")), 1);
  auto link = db().scalar(QStringLiteral("select linkuser from userinfo where keyid=?"), {keep});
  // c2's entry is cut out of the surviving contact's linkuser while the entry for key 77 stays
  // intact, trailing separator included.
  EXPECT_EQ(link->toString(), QStringLiteral("77=other") + sep);
  // The root cannot be deleted; the call succeeds with an empty list.
  EXPECT_TRUE(svc().deleteNode(0)->isEmpty());
}

// --- Lists ---

TEST_F(ContactServiceTest, QuickListsCountAndListTheirContacts) {
  const qint64 g = group(QStringLiteral("G"), 0, 1);
  // The group gets importance 4, yet no group appears in the Important list below.
  ASSERT_TRUE(db().exec(QStringLiteral("update userinfo set ulevel=4 where keyid=?"), {g}).isOk());
  const qint64 low = contact(QStringLiteral("low"), g, 2, 2, 12);
  const qint64 three = contact(QStringLiteral("three"), g, 2, 3, 3);
  const qint64 four = contact(QStringLiteral("four"), g, 2, 4, 10);
  ASSERT_TRUE(db().exec(QStringLiteral("update userinfo set activenewtime=? where keyid=?"),
                        {QStringLiteral("2024-03-15 08:00:00"), low})
                  .isOk());
  ASSERT_TRUE(db().exec(QStringLiteral("update userinfo set activenewtime=? where keyid=?"),
                        {QStringLiteral("2024-03-14 23:00:00"), three})
                  .isOk());
  // Going by the expected lists, 10 is a read-count floor met at exactly 10 (four qualifies, three
  // with 3 does not), and 3 is a window in months: 2024-06-15 minus three months gives the
  // 2024-03-15 cutoff.
  const QuickListSettings settings{10, 3};
  auto keys = [&](QuickList l) {
    QList<qint64> out;
    auto rows = svc().quickList(l, settings);
    EXPECT_TRUE(rows.isOk());
    for (const ContactListRow& r : *rows) out << r.entry.key;
    // Each list's count must agree with the number of rows it returns.
    EXPECT_EQ(*svc().quickListCount(l, settings), out.size());
    return out;
  };
  // Importance 3 and 4 qualify, while low with importance 2 does not.
  EXPECT_EQ(keys(QuickList::Important), (QList<qint64>{four, three}));
  EXPECT_EQ(keys(QuickList::Frequent), (QList<qint64>{low, four}));
  // low at 2024-03-15 08:00 lies on the cutoff day and is kept; three at 23:00 the day before is
  // not.
  EXPECT_EQ(keys(QuickList::Recent), (QList<qint64>{low}));  // cutoff 2024-03-15
  EXPECT_EQ(keys(QuickList::All), (QList<qint64>{four, low, three}));
  // The caption puts the count in parentheses after the list title.
  EXPECT_EQ(QuickListCaption(QuickList::Important, 2), S(u"应多联系(2)"));
}

TEST(ContactNameMatch, PatternRules) {
  struct Case {
    const char16_t* name;
    const char16_t* pattern;
    bool match;
  };
  // Each case shows a pattern rule: letters match pinyin initials from the start and ignore case,
  // '?' stands for any one position and may run past the name's end, an empty pattern matches
  // nothing, leading spaces in the name are ignored and a leading digit takes the first position.
  const Case cases[] = {
      {u"张", u"Z?", true},     {u"张", u"ZZ", false},    {u"张三", u"zs", true},  {u"张三", u"Z", true},
      {u"张三", u"S", false},   {u"张三", u"?S", true},   {u"张三", u"", false},   {u"", u"?", true},
      {u"", u"Z", false},       {u"Tom", u"T?", true},    {u"张三", u"ZSX", false}, {u"张三", u"ZS??", true},
      {u"  张三", u"Z", true},  {u"1张", u"Z", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NameMatchesPattern(S(c.name), S(c.pattern)), c.match)
        << QString::fromUtf16(c.name).toStdString() << " / " << QString::fromUtf16(c.pattern).toStdString();
}

TEST_F(ContactServiceTest, PinyinSearchAndLetterBar) {
  const qint64 g = group(QStringLiteral("G"), 0, 1);
  const qint64 zhang = contact(S(u"张"), g, 2);
  const qint64 zz = contact(S(u"张召"), g, 2);
  contact(S(u"李四"), g, 2);
  ASSERT_TRUE(svc().load().isOk());
  auto keys = [](const QList<ContactListRow>& rows) {
    QSet<qint64> out;
    for (const ContactListRow& r : rows) out.insert(r.entry.key);
    return out;
  };
  // "Z?" accepts one-character 张 as well as 张召, because a trailing '?' may run past the name's
  // end.
  EXPECT_EQ(keys(*svc().pinyinSearch(QStringLiteral("Z?"))), (QSet<qint64>{zhang, zz}));
  // The pattern is trimmed and matched case-insensitively, and "zz" needs both initials, so 张 with
  // a single Z fails.
  EXPECT_EQ(keys(*svc().pinyinSearch(QStringLiteral(" zz "))), (QSet<qint64>{zz}));
  EXPECT_TRUE(svc().pinyinSearch(QStringLiteral("  "))->isEmpty());
  // The letter bar selects contacts by the first initial only.
  EXPECT_EQ(keys(svc().letterList(u'Z')), (QSet<qint64>{zhang, zz}));
  // Group mode keeps positions; sorting by name uses the initials.
  QList<ContactListRow> rows = svc().groupMembers(g);
  // Column 0 with false sorts names by initials in descending order, so ZZ comes before Z and LS;
  // the row still carries the position the group listing gave it.
  SortContactRows(rows, 0, false);
  EXPECT_EQ(rows.first().entry.key, zz);
  EXPECT_EQ(rows.first().position, 1);
}

// --- The editor ---

ContactRecord fullRecord() {
  ContactRecord r;
  int i = 0;
  // Every text column gets a distinct value such as "uname-1", so a value saved into or read from
  // the wrong column is caught; uname and uxb are then overwritten with real values.
  for (const QString& column : ContactTextColumns()) r.setValue(column, column + QStringLiteral("-") + QString::number(++i));
  r.setValue(QStringLiteral("uname"), S(u"赵六"));
  r.setValue(QStringLiteral("uxb"), S(u"女"));
  r.importance = 3;
  r.birthday = QDate(1990, 2, 3);
  r.lunarBirthday = true;
  r.showBirthday = false;
  r.anniversary = QDate(2015, 10, 1);
  r.showAnniversary = true;
  // The second related name contains '=', exercising the key=name format when linkuser is read
  // back.
  r.related = {{12, S(u"张三")}, {40, QStringLiteral("B=b")}};
  r.storedReminder.kind = 2;
  r.storedReminder.dayStr = QStringLiteral("0100000");
  r.storedReminder.count = 5;
  r.storedReminder.start = QDateTime(QDate(2024, 1, 1), QTime(9, 0));
  r.storedReminder.end = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
  r.storedReminder.alarmTime = QDateTime(QDate(2024, 1, 1), QTime(9, 0));
  return r;
}

TEST_F(ContactServiceTest, EditorRoundTripKeepsEveryColumnGroup) {
  ASSERT_TRUE(svc().load().isOk());
  ContactRecord r = fullRecord();
  // The label text mixes a bare word with a quoted label holding a space.
  r.labelText = QStringLiteral("work \"old friends\"");
  r.addActivity(NewActivityEntry(S(u"吃饭"), now_), now_);
  const QString file = dir_.filePath(QStringLiteral("note.txt"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("attached bytes");
  }
  // true stores the file's bytes in the database; the link entry below points at a path that does
  // not exist and is saved anyway.
  r.addActivity(NewAttachmentEntry(file, true, now_), now_);
  r.addActivity(NewAttachmentEntry(QStringLiteral("/nowhere/link.doc"), false, now_), now_);
  r.addActivity(NewTaskEntry(S(u"任务一"), 55, now_), now_);
  ContactPicture pic = NewPictureEntry(QStringLiteral("/pics/me.png"));
  pic.content = QByteArrayLiteral("\x89PNG-bytes");
  r.pictures << pic;

  // The callback answers Yes whenever it is asked about creating a label, so the save never stops
  // to ask.
  auto saved = svc().saveContact(r, std::nullopt, [](const QString&) { return CreateLabelAnswer::Yes; });
  ASSERT_TRUE(saved.isOk()) << saved.error().toStdString();
  EXPECT_TRUE(saved->created);

  // A second service reads the stored rows, so nothing cached by svc() can hide a column that was
  // not saved.
  ContactService fresh(db());
  auto back = fresh.openContact(saved->key);
  ASSERT_TRUE(back.isOk()) << back.error().toStdString();
  const ContactRecord expected = fullRecord();
  for (const QString& column : ContactTextColumns())
    EXPECT_EQ(back->value(column), expected.value(column)) << column.toStdString();
  EXPECT_EQ(back->importance, 3);
  EXPECT_EQ(back->birthday, QDate(1990, 2, 3));
  EXPECT_TRUE(back->lunarBirthday);
  EXPECT_FALSE(back->showBirthday);
  EXPECT_EQ(back->anniversary, QDate(2015, 10, 1));
  EXPECT_TRUE(back->showAnniversary);
  EXPECT_EQ(back->related, expected.related);
  EXPECT_EQ(back->storedReminder.kind, 2);
  EXPECT_EQ(back->storedReminder.dayStr, QStringLiteral("0100000"));
  EXPECT_EQ(back->storedReminder.start, expected.storedReminder.start);
  EXPECT_EQ(back->latestActivity, now_);
  // Labels come back reordered, the quoted label first and each followed by a space.
  EXPECT_EQ(back->labelText, QStringLiteral("\"old friends\" work "));
  EXPECT_EQ(back->readCount, 2);  // 1 on creation, one more for this opening
  EXPECT_EQ(back->inserted, now_);
  ASSERT_EQ(back->activities.size(), 4);
  QStringList types;
  for (const ContactActivity& a : back->activities) types << a.typeText();
  EXPECT_EQ(types, (QStringList{S(u"活动"), S(u"附件"), S(u"附件链接"), S(u"任务")}));
  EXPECT_EQ(back->activities.at(1).caption(), QStringLiteral("note.txt"));
  // The stored bytes are read back by activity id, independent of the file on disk.
  EXPECT_EQ(*fresh.attachmentContent(back->activities.at(1).id), QByteArrayLiteral("attached bytes"));
  EXPECT_EQ(back->activities.at(3).taskId, 55);
  ASSERT_EQ(back->pictures.size(), 1);
  EXPECT_EQ(back->pictures.first().content, pic.content);
  EXPECT_EQ(back->pictures.first().title, QStringLiteral("me.png"));
  // Stored once, with initials ZL in kzfield1 and the plain marker in kzfield2.
  EXPECT_EQ(count(QStringLiteral("select count(*) from userinfo where kzfield1=? and kzfield2='2'"),
                  {QStringLiteral("ZL")}),
            1);
  // The tree follows the save, e-mail as shown there.
  EXPECT_EQ(svc().tree().node(saved->key)->email, expected.value(QStringLiteral("uemail")));
}

TEST_F(ContactServiceTest, SavingTwiceStoresNewEntriesOnceAndUpdatesChangedOnes) {
  ContactRecord r;
  r.setValue(QStringLiteral("uname"), QStringLiteral("Ann"));
  r.addActivity(NewActivityEntry(QStringLiteral("met"), now_), now_);
  ContactPicture pic = NewPictureEntry(QStringLiteral("a.jpg"));
  pic.content = QByteArrayLiteral("jpg");
  r.pictures << pic;
  // saveContact updates ids in r, so the second save of the same record recognises the activity
  // and picture as stored.
  ASSERT_TRUE(svc().saveContact(r).isOk());
  ASSERT_TRUE(svc().saveContact(r).isOk());
  EXPECT_EQ(count(QStringLiteral("select count(*) from useraction")), 1);
  EXPECT_EQ(count(QStringLiteral("select count(*) from userpic")), 1);
  EXPECT_EQ(count(QStringLiteral("select count(*) from userinfo")), 1);

  // Only entries flagged as changed are rewritten; the title change would not be saved without the
  // flag.
  r.activities[0].title = QStringLiteral("met again");
  r.activities[0].changed = true;
  ASSERT_TRUE(svc().saveContact(r).isOk());
  auto title = db().scalar(QStringLiteral("select titlemsg from useraction"));
  EXPECT_EQ(title->toString(), QStringLiteral("met again"));
  EXPECT_EQ(count(QStringLiteral("select count(*) from useraction")), 1);
}

TEST_F(ContactServiceTest, OlderRowReadsDecipheredAndIsStoredPlainOnSave) {
  const QString hex = CipherField(S(u"孙七"), QStringLiteral("uname"), false);
  // Name, e-mail and the ujhjnr date are ciphered and text2 is plain; readcount starts at 4 to
  // show the increment.
  ASSERT_TRUE(db().exec(QStringLiteral("insert into userinfo (uname,uemail,ujhjnr,text2,nodetype,nodeparentkey,nodelevel,"
                                       "readcount) values (?,?,?,?,2,0,1,4)"),
                        {hex, CipherField(QStringLiteral("s@example.com"), QStringLiteral("uemail"), false),
                         CipherField(QStringLiteral("2010-05-06"), QStringLiteral("ujhjnr"), false),
                         QStringLiteral("plain office")})
                  .isOk());
  const qint64 key = db().lastInsertId();
  auto r = svc().openContact(key);
  ASSERT_TRUE(r.isOk());
  EXPECT_FALSE(r->wasPlain);
  EXPECT_EQ(r->name(), S(u"孙七"));
  EXPECT_EQ(r->value(QStringLiteral("uemail")), QStringLiteral("s@example.com"));
  EXPECT_EQ(r->anniversary, QDate(2010, 5, 6));
  EXPECT_EQ(r->value(QStringLiteral("text2")), QStringLiteral("plain office"));
  // The default openContact counts this opening: 4 becomes 5.
  EXPECT_EQ(count(QStringLiteral("select readcount from userinfo where keyid=?"), {key}), 5);

  // Saving the deciphered record writes every column plain and sets kzfield2 to "2".
  ASSERT_TRUE(svc().saveContact(*r).isOk());
  auto row = db().query(QStringLiteral("select uname,uemail,ujhjnr,kzfield2 from userinfo where keyid=?"), {key});
  const db::Row& s = row->first();
  EXPECT_EQ(s.text(QStringLiteral("uname")), S(u"孙七"));
  EXPECT_EQ(s.text(QStringLiteral("uemail")), QStringLiteral("s@example.com"));
  EXPECT_EQ(s.text(QStringLiteral("ujhjnr")), QStringLiteral("2010-05-06"));
  EXPECT_EQ(s.text(QStringLiteral("kzfield2")), QStringLiteral("2"));
}

TEST_F(ContactServiceTest, NewContactGoesIntoTheSelectedContactsGroup) {
  const qint64 g = group(QStringLiteral("G"), 0, 1);
  const qint64 sub = group(QStringLiteral("Sub"), g, 2);
  const qint64 c = contact(QStringLiteral("c"), sub, 3);
  contact(QStringLiteral("d"), sub, 3);
  // Two services share one database; the first pass adds a row under Sub, which is why the second
  // expects a different index.
  for (bool loaded : {true, false}) {
    SCOPED_TRACE(loaded);
    ContactService s(db());
    if (loaded) {
      ASSERT_TRUE(s.load().isOk());
    }
    ContactRecord r;
    r.setValue(QStringLiteral("uname"), QStringLiteral("new"));
    // Given the contact c, the new contact goes into c's group Sub at level 3.
    auto saved = s.saveContact(r, c);
    ASSERT_TRUE(saved.isOk()) << saved.error().toStdString();
    auto row = db().query(QStringLiteral("select nodeparentkey,nodelevel,nodeindex,nodetype from userinfo where keyid=?"),
                          {saved->key});
    EXPECT_EQ(row->first().integer(QStringLiteral("nodeparentkey")), sub);
    EXPECT_EQ(row->first().integer(QStringLiteral("nodelevel")), 3);
    // Appended last: first pass Sub holds c and d, so index 3; second pass it also holds the first
    // new row, so 4.
    EXPECT_EQ(row->first().integer(QStringLiteral("nodeindex")), loaded ? 3 : 4);
    EXPECT_EQ(row->first().integer(QStringLiteral("nodetype")), 2);
    if (loaded) {
      EXPECT_EQ(s.tree().parentOf(saved->key), sub);
    }
  }
  ContactRecord r;
  r.setValue(QStringLiteral("uname"), QStringLiteral("top"));
  // With no selection the contact goes to the root at level 1 with parent 0.
  auto saved = svc().saveContact(r);
  ASSERT_TRUE(saved.isOk());
  EXPECT_EQ(count(QStringLiteral("select nodelevel from userinfo where keyid=?"), {saved->key}), 1);
  EXPECT_EQ(count(QStringLiteral("select nodeparentkey from userinfo where keyid=?"), {saved->key}), 0);
}

TEST_F(ContactServiceTest, SaveRefusesABlankNameAndOverlongValuesWithoutWriting) {
  ContactRecord r;
  r.setValue(QStringLiteral("uname"), QStringLiteral("   "));
  auto saved = svc().saveContact(r);
  ASSERT_FALSE(saved.isOk());
  EXPECT_EQ(saved.error(), S(u"请输入姓名！"));
  EXPECT_EQ(CheckContact(r).kind, ContactCheckKind::BlankName);

  r.setValue(QStringLiteral("uname"), QStringLiteral("ok"));
  // 51 characters exceed the mobile column's 50-character limit; 50 is accepted below.
  r.setValue(QStringLiteral("umtel"), QString(51, u'1'));
  saved = svc().saveContact(r);
  ASSERT_FALSE(saved.isOk());
  EXPECT_EQ(saved.error(), S(u"“移动电话”太长，不能超过50个字符！"));
  r.setValue(QStringLiteral("umtel"), QString(50, u'1'));
  // CheckContact reports which column is too long, not only that one is.
  r.setValue(QStringLiteral("field9"), QString(256, u'x'));
  EXPECT_EQ(CheckContact(r).column, QStringLiteral("field9"));
  r.setValue(QStringLiteral("field9"), QString());
  // The label text has its own length check, refused with TooLong.
  r.labelText = QString(256, u'L');
  EXPECT_EQ(CheckContact(r).kind, ContactCheckKind::TooLong);
  EXPECT_FALSE(svc().saveContact(r).isOk());
  r.labelText.clear();
  // Control characters in the name: a terminal escape, a C1 introducer, a NUL.
  for (const QString& name : QStringList{QStringLiteral("a\x1b]0;x\x07"), QStringLiteral("a") + QChar(0x9B) + u'm',
                              QStringLiteral("a") + QChar(0) + u'b'}) {
    r.setValue(QStringLiteral("uname"), name);
    EXPECT_EQ(CheckContact(r).kind, ContactCheckKind::ControlCharacters);
    EXPECT_EQ(CheckContact(r).column, QStringLiteral("uname"));
    saved = svc().saveContact(r);
    ASSERT_FALSE(saved.isOk());
    EXPECT_EQ(saved.error(), S(u"姓名不能包含控制字符！"));
  }
  // No refused save wrote a row, and the record never received a key.
  EXPECT_EQ(count(QStringLiteral("select count(*) from userinfo")), 0);
  EXPECT_EQ(r.key, 0);
}

TEST_F(ContactServiceTest, ALunarDayThirtyBirthdaySurvivesLoadAndSave) {
  ContactRecord r;
  r.setValue(QStringLiteral("uname"), QStringLiteral("Lunar"));
  r.lunarBirthday = true;
  // February 30 is kept as text because it is not a valid calendar date, so the parsed birthday
  // stays invalid.
  r.birthdayText = QStringLiteral("1980-02-30");
  auto saved = svc().saveContact(r);
  ASSERT_TRUE(saved.isOk());
  auto back = svc().openContact(saved->key);
  EXPECT_FALSE(back->birthday.isValid());
  // Re-saving a record whose date did not parse must still write the stored text back unchanged.
  ASSERT_TRUE(svc().saveContact(*back).isOk());
  auto uhsr = db().scalar(QStringLiteral("select uhsr from userinfo where keyid=?"), {saved->key});
  EXPECT_EQ(uhsr->toString(), QStringLiteral("1980-02-30"));
  // Clearing the text empties the uhsr column on the next save.
  back->birthdayText.clear();  // unticked
  ASSERT_TRUE(svc().saveContact(*back).isOk());
  uhsr = db().scalar(QStringLiteral("select uhsr from userinfo where keyid=?"), {saved->key});
  EXPECT_EQ(uhsr->toString(), QString());
}

TEST_F(ContactServiceTest, SaveWithANewReminderRuleRebuildsItsAppointments) {
  ContactRecord r;
  r.setValue(QStringLiteral("uname"), QStringLiteral("Rem"));
  // The rule starts from the clock's now_; ReconcileRepeatRange adjusts the repeat range after the
  // count is changed to 3.
  schedule::ContactReminderRule rule = schedule::FirstOpenReminderRule(now_);
  rule.enabled = true;
  rule.text = QStringLiteral("call");
  rule.repeat.count = 3;
  rule.repeat = tasks::ReconcileRepeatRange(rule.repeat);
  r.newReminder = rule;
  auto saved = svc().saveContact(r);
  ASSERT_TRUE(saved.isOk()) << saved.error().toStdString();
  // One appointment per repetition, stored in usertable under the contact's key.
  EXPECT_EQ(saved->appointments, 3);
  EXPECT_EQ(count(QStringLiteral("select count(*) from usertable where groupid=? and title='call'"), {saved->key}), 3);
  EXPECT_EQ(r.value(QStringLiteral("uxy")), QStringLiteral("call"));
  // The save moves the rule text into uxy and clears newReminder, so a later save does not rebuild
  // the appointments.
  EXPECT_FALSE(r.newReminder.has_value());
  EXPECT_EQ(count(QStringLiteral("select txxhcs from userinfo where keyid=?"), {saved->key}), 3);
  // A later save without a new rule leaves the appointments alone.
  ASSERT_TRUE(svc().saveContact(r).isOk());
  EXPECT_EQ(count(QStringLiteral("select count(*) from usertable")), 3);
}

TEST_F(ContactServiceTest, DeletingATaskEntryRemovesItsLinkRowButNotTheTask) {
  ContactRecord r;
  r.setValue(QStringLiteral("uname"), QStringLiteral("T"));
  ASSERT_TRUE(db().exec(QStringLiteral("insert into mytask (rctitle) values ('task')")).isOk());
  const qint64 task = db().lastInsertId();
  // The task entry refers to an existing mytask row by its id.
  r.addActivity(NewTaskEntry(QStringLiteral("task"), task, now_), now_);
  ASSERT_TRUE(svc().saveContact(r).isOk());
  ASSERT_NE(r.activities.first().id, 0);
  // deleteActivity works by activity id, which the save wrote back into r.
  ASSERT_TRUE(svc().deleteActivity(r.activities.first().id).isOk());
  EXPECT_EQ(count(QStringLiteral("select count(*) from useraction")), 0);
  EXPECT_EQ(count(QStringLiteral("select count(*) from mytask")), 1);
}

TEST_F(ContactServiceTest, AttachmentsOpenAndSaveAsFromStoredBytesOrLinks) {
  ContactRecord r;
  r.setValue(QStringLiteral("uname"), QStringLiteral("F"));
  // The stored attachment carries its own bytes, so its source file may be gone.
  ContactActivity stored = NewAttachmentEntry(QStringLiteral("/gone/report.pdf"), true, now_);
  stored.content = QByteArrayLiteral("pdf");
  r.addActivity(stored, now_);
  r.addActivity(NewAttachmentEntry(QStringLiteral("/gone/missing.doc"), false, now_), now_);
  ASSERT_TRUE(svc().saveContact(r).isOk());
  // The bytes are written into the given temp directory under the original file name.
  auto opened = svc().attachmentFileToOpen(r.activities.at(0), dir_.filePath(QStringLiteral("temp")));
  ASSERT_TRUE(opened.isOk()) << opened.error().toStdString();
  EXPECT_TRUE(opened->endsWith(QStringLiteral("/temp/report.pdf")));
  // A link attachment has no stored bytes and its path is missing, so opening fails with the
  // not-found message.
  auto link = svc().attachmentFileToOpen(r.activities.at(1), dir_.filePath(QStringLiteral("temp")));
  ASSERT_FALSE(link.isOk());
  EXPECT_EQ(link.error(), S(u"打开失败!文件不存在。"));
  auto copy = svc().saveAttachmentAs(r.activities.at(0), dir_.filePath(QStringLiteral("copy")));
  ASSERT_TRUE(copy.isOk());
  // The target name has no extension, and the returned path ends in .pdf taken from the original
  // file name.
  EXPECT_TRUE(copy->endsWith(QStringLiteral("copy.pdf")));
  // A pipe (or device) under the chosen name is refused and stays what it was.
  const QString fifo = dir_.filePath(QStringLiteral("pipe.pdf"));
  // A FIFO stands under the target name so the test can check that saving does not write through a
  // non-regular file.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_FALSE(svc().saveAttachmentAs(r.activities.at(0), fifo).isOk());
  EXPECT_FALSE(QFileInfo(fifo).isFile());
}

TEST_F(ContactServiceTest, PicturesAddReadAndDelete) {
  ContactRecord r;
  r.setValue(QStringLiteral("uname"), QStringLiteral("P"));
  auto saved = svc().saveContact(r);
  ASSERT_TRUE(saved.isOk());
  ContactPicture p = NewPictureEntry(QStringLiteral("/x/face.png"));
  p.content = QByteArrayLiteral("png");
  auto id = svc().addPicture(saved->key, p);
  ASSERT_TRUE(id.isOk());
  // addPicture returns the new row id, which is then used to read the bytes back.
  EXPECT_EQ(*svc().pictureContent(*id), QByteArrayLiteral("png"));
  ASSERT_TRUE(svc().deletePicture(*id).isOk());
  EXPECT_FALSE(svc().pictureContent(*id).isOk());
  // A picture with no content whose path does not exist is refused.
  EXPECT_FALSE(svc().addPicture(saved->key, NewPictureEntry(QStringLiteral("/no/such.png"))).isOk());
}

TEST_F(ContactServiceTest, RelatedCandidatesAndTheirFilters) {
  contact(S(u"张三"), 0, 1);
  // A ciphered older row with initials LS; it must still be offered under its plain name.
  ASSERT_TRUE(db().exec(QStringLiteral("insert into userinfo (uname,kzfield1,nodetype,nodeparentkey,nodelevel) "
                                       "values (?,'LS',2,0,1)"),
                        {CipherField(S(u"李四"), QStringLiteral("uname"), false)})
                  .isOk());
  group(QStringLiteral("G"), 0, 1);
  // The group G is left out, so only the two contacts are candidates.
  auto all = svc().relatedCandidates();
  ASSERT_TRUE(all.isOk());
  ASSERT_EQ(all->size(), 2);
  EXPECT_EQ(all->at(0).name, S(u"李四"));
  EXPECT_EQ(FilterByInitials(*all, QStringLiteral("zs")).size(), 1);
  EXPECT_EQ(FilterByName(*all, S(u"四")).first().name, S(u"李四"));
  // An empty name filter keeps every candidate.
  EXPECT_EQ(FilterByName(*all, QString()).size(), 2);
  // linkuser round trip, including a name holding '='.
  const QList<RelatedContact> related = {{3, QStringLiteral("a=b")}, {4, S(u"王")}};
  EXPECT_EQ(ParseLinkUser(FormatLinkUser(related)), related);
}

TEST_F(ContactServiceTest, ChoiceListsAndRememberedLists) {
  ContactRecord r;
  r.setValue(QStringLiteral("uname"), QStringLiteral("A"));
  // Both values come from a plain saved row; the next insert has no plain marker.
  r.setValue(QStringLiteral("uwkaddress"), S(u"华信"));
  r.setValue(QStringLiteral("text34"), S(u"有限公司"));
  ASSERT_TRUE(svc().saveContact(r).isOk());
  // An older row's values are not offered for the plain-only lists.
  ASSERT_TRUE(db().exec(QStringLiteral("insert into userinfo (uname,uwkaddress,text34,nodetype) values ('x','old','t',2)"))
                  .isOk());
  auto lists = svc().choiceLists();
  ASSERT_TRUE(lists.isOk());
  // uwkaddress offers only the plain row's value, while text34 below also lists the older row's
  // "t".
  EXPECT_EQ(lists->value(QStringLiteral("uwkaddress")), QStringList{S(u"华信")});
  EXPECT_EQ(lists->value(QStringLiteral("text34")), (QStringList{QStringLiteral("t"), S(u"有限公司")}));

  Settings settings{AppPaths(dir_.path())};
  ChoiceLists items = *lists;
  r.setValue(QStringLiteral("uwkaddress"), S(u"新公司"));
  // Remembering merges the record's new value into the lists and the settings, keeping the earlier
  // one as well.
  RememberChoiceLists(settings, r, items);
  // Stored as the separator-joined list: the old value, then the new one.
  EXPECT_EQ(settings.userFrameListText(1), S(u"华信") + kLinkSeparator + S(u"新公司"));
  EXPECT_EQ(items.value(QStringLiteral("uwkaddress")).size(), 2);
  EXPECT_EQ(settings.userFrameListText(2), QString());  // uzw blank: not written
}

// --- Demo data as the tree and the editor see it ---

TEST_F(ContactServiceTest, DemoContactsComeInSubGroupsWithHistoryAndPhotos) {
  tasks::DemoContactOptions o;
  // 1000 contacts map to 20 groups and 10000 to 200, i.e. one group per 50 contacts in both cases.
  o.contacts = 1000;
  o.groups = tasks::DemoContactGroups(o.contacts);
  o.now = now_;
  auto made = tasks::GenerateDemoContacts(db(), o);
  ASSERT_TRUE(made.isOk()) << made.error().toStdString();
  EXPECT_EQ(made->groups, 20);
  EXPECT_EQ(tasks::DemoContactGroups(10000), 200);
  EXPECT_GT(made->activities, 0);
  EXPECT_GT(made->pictures, 0);
  ASSERT_TRUE(svc().load().isOk());
  int contacts = 0;
  QSet<QChar> initials;
  for (qint64 k : svc().tree().preorder()) {
    const ContactEntry* n = svc().tree().node(k);
    if (n->isGroup()) continue;
    ++contacts;
    // Every demo contact sits in a group, none at the root.
    EXPECT_NE(svc().tree().parentOf(k), 0);
    initials.insert(PinyinInitials(n->name).at(0));
  }
  EXPECT_EQ(contacts, 1000);
  // The names spread over at least 18 distinct leading initials.
  EXPECT_GE(initials.size(), 18);
  // Stored levels agree with the tree, so nothing lands under the root on loading.
  expectStored(shape(svc()));
  auto withPhoto = db().scalar(QStringLiteral("select useruid from userpic order by id limit 1"));
  auto rec = svc().openContact(withPhoto->toLongLong());
  ASSERT_TRUE(rec.isOk());
  ASSERT_EQ(rec->pictures.size(), 1);
  // The first stored picture begins with the standard PNG signature.
  EXPECT_TRUE(rec->pictures.first().content.startsWith("\x89PNG\r\n\x1a\n"));
  // Where activenewtime is set, it equals the newest createdate among that contact's activities.
  EXPECT_EQ(count(QStringLiteral("select count(*) from userinfo u where activenewtime is not null and activenewtime<>"
                                 "(select max(createdate) from useraction a where a.useruid=u.keyid)")),
            0);
}

}  // namespace
