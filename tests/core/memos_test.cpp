/*
 * Exercises the memo service against a real database file in a temporary directory: age grouping
 * and ordering of the tree, reading and writing of the stored text and its marker column, key
 * assignment, label links, removal, demo data and the article page. Each fixture test resets the
 * keys, opens the database, creates the schema and hands the service a clock that returns `now_`,
 * so a test moves time by assigning `now_`. `putRow` writes rows with plain SQL to stand for rows
 * the service did not write. `column`, `linksOf` and `count` read the tables back directly to
 * check what was stored.
 */
#include "memos/memoservice.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "memos/demomemos.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "test_text.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::memos;

namespace {


const QDateTime kNowMemos(QDate(2026, 5, 20), QTime(10, 30, 0));

class MemosTest : public ::testing::Test {
 protected:
  // Keys are reset before anything can call `FieldKey`, and the schema must exist before the
  // service is built. The lambda captures `this`, so the service sees every later change to
  // `now_`.
  void SetUp() override {
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    db_ = openDb();
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
    service_ = std::make_unique<MemoService>(*db_, [this] { return now_; });
  }

  // Every call opens the same file with the same key, so a second call yields a second connection
  // to one database. On failure it records a non-fatal failure and returns null.
  std::unique_ptr<db::Database> openDb() {
    auto r = db::Database::open(dir_.filePath(QStringLiteral("memos.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    EXPECT_TRUE(r.isOk()) << r.error().toStdString();
    return r ? std::move(*r) : nullptr;
  }

  // A row as an older program or another window left it.
  void putRow(qint64 key, const QString& title, const QString& marker, const QDateTime& created,
              const QDateTime& updated = {}) {
    // When `updated` is invalid the row gets its creation time as update time.
    ASSERT_TRUE(db_->exec(QStringLiteral("insert into usernote (keyid, nodetitle, isjm, createdate, updatedate) "
                                         "values (?, ?, ?, ?, ?)"),
                          {key, title, marker, created, updated.isValid() ? updated : created}));
  }
  // The column name becomes part of the statement text while the key is bound as a parameter. An
  // error gives an empty string.
  QString column(qint64 key, const QString& name) {
    auto v = db_->scalar(QStringLiteral("select ") + name + QStringLiteral(" from usernote where keyid = ?"), {key});
    EXPECT_TRUE(v.isOk());
    return v ? v->toString() : QString();
  }
  // Ordering by rowid returns the links in insertion order, which the label tests compare against.
  QStringList linksOf(qint64 key) {
    QStringList out;
    auto rows = db_->query(QStringLiteral("select placename from notelinkplace where noteid = ? order by rowid"), {key});
    for (const db::Row& r : rows->rows) out << r.at(0).toString();
    return out;
  }
  qint64 count() { return db_->scalar(QStringLiteral("select count(*) from usernote"))->toLongLong(); }
  static QList<qint64> keysOf(const QList<Memo>& memos) {
    QList<qint64> out;
    for (const Memo& m : memos) out << m.key;
    return out;
  }

  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<MemoService> service_;
  QDateTime now_ = kNowMemos;
};

// --- Age groups ---

struct AgeCase {
  int daysBefore;  // negative: after today
  AgeGroup group;
};

// Builds one test per `AgeCase` from the value list below.
class AgeGroupTest : public ::testing::TestWithParam<AgeCase> {};

TEST_P(AgeGroupTest, CreationDateDecidesTheGroup) {
  // Tracing the boundaries from 1 March 2026: 29 days before is 31 January and still SevenDays,
  // while 30 days before is 30 January and ThirtyDays.
  const QDate today(2026, 3, 1);  // across a month end, to count days rather than dates
  EXPECT_EQ(AgeGroupOf(today.addDays(-GetParam().daysBefore), today), GetParam().group)
      << GetParam().daysBefore << " days before";
}

// The bands are 0 days Today, 1 to 6 OneDay, 7 to 29 SevenDays, and 30 or more ThirtyDays. A
// creation date after today also falls into ThirtyDays.
INSTANTIATE_TEST_SUITE_P(Boundaries, AgeGroupTest,
                         ::testing::Values(AgeCase{0, AgeGroup::Today}, AgeCase{1, AgeGroup::OneDay},
                                           AgeCase{6, AgeGroup::OneDay}, AgeCase{7, AgeGroup::SevenDays},
                                           AgeCase{29, AgeGroup::SevenDays}, AgeCase{30, AgeGroup::ThirtyDays},
                                           AgeCase{400, AgeGroup::ThirtyDays},
                                           // a clock set back must not hide a memo
                                           AgeCase{-1, AgeGroup::ThirtyDays}));

TEST(AgeGroupCaptions, InTreeOrder) {
  EXPECT_EQ(AgeGroupCaption(AgeGroup::Today), S(u"今日"));
  EXPECT_EQ(AgeGroupCaption(AgeGroup::OneDay), S(u"1天前"));
  EXPECT_EQ(AgeGroupCaption(AgeGroup::SevenDays), S(u"7天前"));
  EXPECT_EQ(AgeGroupCaption(AgeGroup::ThirtyDays), S(u"30天前"));
}

// Group indexes 0 to 3 follow Today, OneDay, SevenDays and ThirtyDays. Inside a group the earlier
// update time comes first: key 2 was updated 30 minutes ago and key 1 now. Key 6, created
// tomorrow, sorts after key 5 in the last group.
TEST_F(MemosTest, TreePutsEachMemoInItsGroupOrderedByUpdateTime) {
  putRow(1, QStringLiteral("today late"), QStringLiteral("2"), kNowMemos.addSecs(-60), kNowMemos);
  putRow(2, QStringLiteral("today early"), QStringLiteral("2"), kNowMemos.addSecs(-3600), kNowMemos.addSecs(-1800));
  putRow(3, QStringLiteral("six days"), QStringLiteral("2"), kNowMemos.addDays(-6));
  putRow(4, QStringLiteral("seven days"), QStringLiteral("2"), kNowMemos.addDays(-7));
  putRow(5, QStringLiteral("thirty days"), QStringLiteral("2"), kNowMemos.addDays(-30));
  putRow(6, QStringLiteral("tomorrow"), QStringLiteral("2"), kNowMemos.addDays(1));
  auto tree = service_->tree();
  ASSERT_TRUE(tree.isOk()) << tree.error().toStdString();
  EXPECT_EQ(keysOf(tree->groups[0]), (QList<qint64>{2, 1}));
  EXPECT_EQ(keysOf(tree->groups[1]), (QList<qint64>{3}));
  EXPECT_EQ(keysOf(tree->groups[2]), (QList<qint64>{4}));
  EXPECT_EQ(keysOf(tree->groups[3]), (QList<qint64>{5, 6}));
  EXPECT_EQ(tree->size(), 6);
}

// --- Storage form of the text ---

TEST_F(MemosTest, StorageMarkerIsNeverPartOfTheText) {
  auto cipher = HexEncrypt(S(u"旧的备忘录"), FieldKey());
  ASSERT_TRUE(cipher.isOk());
  // Marker "2", even with spaces around it, means the text is stored as typed. An empty marker or
  // "1" on cipher text is deciphered.
  const struct {
    QString stored;
    QString marker;
    QString shown;
  } cases[] = {
      {QStringLiteral("plain"), QStringLiteral("2"), QStringLiteral("plain")},
      {QStringLiteral("plain"), QStringLiteral(" 2 "), QStringLiteral("plain")},
      {*cipher, QString(), S(u"旧的备忘录")},
      {*cipher, QStringLiteral("1"), S(u"旧的备忘录")},
      // hex-looking text written plain stays as typed
      {QStringLiteral("0123456789abcdef"), QStringLiteral("2"), QStringLiteral("0123456789abcdef")},
      // an unmarked row that cannot be cipher text is not turned into garbage
      {S(u"没有标记"), QString(), S(u"没有标记")},
  };
  for (const auto& c : cases) EXPECT_EQ(MemoTextOf(c.stored, c.marker), c.shown) << c.stored.toStdString();
}

// The unmarked row is deciphered both by `read` and by `list`. After `update` the row holds plain
// text with marker "2".
TEST_F(MemosTest, OlderEncipheredRowIsShownDecipheredAndSavedBackPlain) {
  auto cipher = HexEncrypt(S(u"老数据"), FieldKey());
  ASSERT_TRUE(cipher.isOk());
  putRow(7, *cipher, QString(), kNowMemos.addDays(-40));
  auto memo = service_->read(7);
  ASSERT_TRUE(memo.isOk());
  EXPECT_EQ(memo->text, S(u"老数据"));
  auto listed = service_->list();
  ASSERT_TRUE(listed.isOk());
  ASSERT_EQ(listed->size(), 1);
  EXPECT_EQ(listed->first().text, S(u"老数据"));

  ASSERT_TRUE(service_->update(7, S(u"老数据，改过"), QString()).isOk());
  EXPECT_EQ(column(7, QStringLiteral("isjm")), QStringLiteral("2"));
  EXPECT_EQ(column(7, QStringLiteral("nodetitle")), S(u"老数据，改过"));
}

// `rename` rewrites the title plain but leaves `updatedate` untouched. An unknown key gives an
// error.
TEST_F(MemosTest, RenameWritesPlainAndKeepsTheUpdateTime) {
  auto cipher = HexEncrypt(QStringLiteral("old"), FieldKey());
  putRow(3, *cipher, QString(), kNowMemos.addDays(-2), kNowMemos.addDays(-1));
  const QString before = column(3, QStringLiteral("updatedate"));
  ASSERT_TRUE(service_->rename(3, QStringLiteral("renamed")).isOk());
  EXPECT_EQ(column(3, QStringLiteral("nodetitle")), QStringLiteral("renamed"));
  EXPECT_EQ(column(3, QStringLiteral("isjm")), QStringLiteral("2"));
  EXPECT_EQ(column(3, QStringLiteral("updatedate")), before);
  EXPECT_FALSE(service_->rename(99, QStringLiteral("x")).isOk());
}

// --- Keys, saving and deleting ---

TEST_F(MemosTest, NewMemoTakesTheNextKeyAndLaterSavesUpdateIt) {
  // The first key in an empty table is 1, and `createdate` is stored in the form
  // `db::formatDateTime` gives. A later `update` keeps the creation time and takes its update time
  // from the clock. After a row with key 40 is inserted directly, the next key is 41: one above
  // the highest key, not the row count plus one.
  auto first = service_->add(S(u"第一条"), QString());
  ASSERT_TRUE(first.isOk()) << first.error().toStdString();
  EXPECT_EQ(first->key, 1);
  EXPECT_EQ(column(1, QStringLiteral("isjm")), QStringLiteral("2"));
  EXPECT_EQ(column(1, QStringLiteral("createdate")), db::formatDateTime(kNowMemos));

  now_ = kNowMemos.addSecs(90);
  auto again = service_->update(first->key, S(u"第一条，补充"), QString());
  ASSERT_TRUE(again.isOk());
  EXPECT_EQ(count(), 1);
  auto memo = service_->read(first->key);
  EXPECT_EQ(memo->text, S(u"第一条，补充"));
  EXPECT_EQ(memo->created, kNowMemos);
  EXPECT_EQ(memo->updated, kNowMemos.addSecs(90));

  putRow(40, QStringLiteral("x"), QStringLiteral("2"), kNowMemos);
  EXPECT_EQ(service_->add(QStringLiteral("y"), QString())->key, 41);
}

// The two services save alternately on separate connections to the same file. All ten keys differ
// and ten rows exist.
TEST_F(MemosTest, TwoConnectionsSavingNeverShareAKey) {
  auto other = openDb();
  ASSERT_TRUE(other);
  MemoService second(*other, [] { return kNowMemos; });
  QList<qint64> keys;
  for (int i = 0; i < 5; ++i) {
    keys << service_->add(QStringLiteral("a%1").arg(i), QString())->key;
    keys << second.add(QStringLiteral("b%1").arg(i), QString())->key;
  }
  QSet<qint64> distinct(keys.begin(), keys.end());
  EXPECT_EQ(distinct.size(), keys.size());
  EXPECT_EQ(count(), 10);
}

// The direct delete leaves the `notelinkplace` rows in place. Because the next key is again one
// above the highest, the new memo reuses the deleted key. It must still start with no links.
TEST_F(MemosTest, NewMemoDoesNotInheritLinksLeftByADeletedMemo) {
  auto old = service_->add(QStringLiteral("old"), S(u"私事"), [](const QString&) { return CreateLabelAnswer::Yes; });
  ASSERT_TRUE(old.isOk());
  ASSERT_EQ(linksOf(old->key), QStringList{S(u"私事")});
  // Converting to a task or an article deletes the row alone.
  ASSERT_TRUE(db_->exec(QStringLiteral("delete from usernote where keyid = ?"), {old->key}));
  auto fresh = service_->add(QStringLiteral("new"), QString());
  ASSERT_TRUE(fresh.isOk());
  ASSERT_EQ(fresh->key, old->key);  // the row id is free again
  EXPECT_TRUE(linksOf(fresh->key).isEmpty());
  EXPECT_TRUE(service_->tree(S(u"私事"))->size() == 0);
}

// The label text is split on spaces, and the callback is asked once for each of the two labels.
// The `placenames` column keeps the text as given. An update with empty label text keeps the
// existing links, while a non-empty one replaces them.
TEST_F(MemosTest, LabelsAreAttachedAndABlankLabelTextKeepsThem) {
  int asked = 0;
  const AskCreateLabel yes = [&](const QString&) {
    ++asked;
    return CreateLabelAnswer::Yes;
  };
  auto saved = service_->add(QStringLiteral("m"), S(u"工作 家"), yes);
  ASSERT_TRUE(saved.isOk());
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(saved->labels.refreshLabelList);
  EXPECT_EQ(column(saved->key, QStringLiteral("placenames")), S(u"工作 家"));
  EXPECT_EQ(*service_->labelText(saved->key), S(u"工作 家"));

  ASSERT_TRUE(service_->update(saved->key, QStringLiteral("m2"), QString()).isOk());
  EXPECT_EQ(linksOf(saved->key), (QStringList{S(u"工作"), S(u"家")}));

  ASSERT_TRUE(service_->update(saved->key, QStringLiteral("m3"), S(u"家")).isOk());
  EXPECT_EQ(linksOf(saved->key), QStringList{S(u"家")});
}

// Memo c, created eight days back, lands in group 2 (SevenDays). "全部" lists all three memos, and a
// label no memo carries lists none.
TEST_F(MemosTest, LabelFilterListsOnlyLinkedMemosEachOnce) {
  const AskCreateLabel yes = [](const QString&) { return CreateLabelAnswer::Yes; };
  const qint64 a = service_->add(QStringLiteral("a"), S(u"工作"), yes)->key;
  ASSERT_TRUE(service_->add(QStringLiteral("b"), S(u"家"), yes).isOk());
  now_ = kNowMemos.addDays(-8);
  const qint64 c = service_->add(QStringLiteral("c"), S(u"工作 家"), yes)->key;
  now_ = kNowMemos;
  auto tree = service_->tree(S(u"工作"));
  ASSERT_TRUE(tree.isOk());
  EXPECT_EQ(keysOf(tree->groups[0]), QList<qint64>{a});
  EXPECT_EQ(keysOf(tree->groups[2]), QList<qint64>{c});
  EXPECT_EQ(tree->size(), 2);
  EXPECT_EQ(service_->tree(S(u"全部"))->size(), 3);
  EXPECT_EQ(service_->tree(S(u"没有"))->size(), 0);
}

// A 300-character label makes `add` fail, and the failure leaves no row behind.
TEST_F(MemosTest, OverlongLabelStoresNothing) {
  auto saved = service_->add(QStringLiteral("m"), QString(300, u'标'));
  EXPECT_FALSE(saved.isOk());
  EXPECT_EQ(count(), 0);
}

TEST_F(MemosTest, RemoveDeletesTheRowAndItsLinks) {
  const qint64 key = service_->add(QStringLiteral("m"), S(u"工作"), [](const QString&) {
                                return CreateLabelAnswer::Yes;
                              })->key;
  ASSERT_TRUE(service_->remove(key).isOk());
  EXPECT_EQ(count(), 0);
  EXPECT_TRUE(linksOf(key).isEmpty());
  EXPECT_FALSE(service_->read(key).isOk());
  EXPECT_FALSE(service_->update(key, QStringLiteral("x"), QString()).isOk());
  EXPECT_EQ(count(), 0);
}

// Only groups 1 onward are required to be non-empty. The number of memos with labels in the tree
// must match what the generator reports, and asking for zero memos is an error.
TEST_F(MemosTest, DemoMemosAreSpreadOverGroupsAndRepeatable) {
  auto made = GenerateDemoMemos(*db_, {300, 7, kNowMemos});
  ASSERT_TRUE(made.isOk()) << made.error().toStdString();
  EXPECT_EQ(made->memos, 300);
  auto tree = service_->tree();
  ASSERT_TRUE(tree.isOk());
  EXPECT_EQ(tree->size(), 300);
  for (int g = 1; g < kAgeGroupCount; ++g) EXPECT_FALSE(tree->groups[g].isEmpty()) << g;
  int labelled = 0;
  for (const auto& group : tree->groups)
    for (const Memo& m : group) labelled += m.labels.isEmpty() ? 0 : 1;
  EXPECT_EQ(labelled, made->labelled);
  EXPECT_FALSE(GenerateDemoMemos(*db_, {0, 7, kNowMemos}).isOk());
}

}  // namespace

namespace {

// Angle brackets, ampersand and double quotes are escaped. Both CRLF and LF become `<br>` followed
// by a newline.
TEST(MemoArticlePage, TextIsEscapedTitledAndKeepsLines) {
  const QString page = MemoArticlePage(QStringLiteral("a <b>&\"x\"\r\nline2\nline3"));
  EXPECT_TRUE(page.contains(QStringLiteral("<title>") + S(u"新文章－从备忘录转入") + QStringLiteral("</title>")));
  EXPECT_TRUE(page.contains(QStringLiteral("a &lt;b&gt;&amp;&quot;x&quot;<br>\nline2<br>\nline3")));
  EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
}

}  // namespace
