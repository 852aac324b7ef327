/*
 * Tests LibraryService on its two shelves, sayings stored in vl_mrmy and articles in succesinfo,
 * each test using a fresh database and a fixed clock. The fixture's row helper writes rows the way
 * the program does, titles hex-enciphered under FieldKey. loadTree reads a shelf back into a
 * LibTree that holds nodes, children per parent key, tree parents and levels. The tests cover the
 * seeded template, new rows, saving and renaming, moves, deletes and the random pick.
 */
#include "library/libraryservice.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "formats/rtf.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "test_text.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::library;

namespace {


// Passed to the service as its clock, so stored create and update times and date-dependent default
// titles can be compared exactly.
const QDateTime kNowLibrary(QDate(2024, 3, 1), QTime(9, 30, 0));

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resets the key settings before each test, so every test enciphers titles under the default
    // FieldKey.
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    auto r = db::Database::open(dir_.filePath(QStringLiteral("lib.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    db_ = std::move(*r);
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
    service_ = std::make_unique<LibraryService>(*db_, [] { return kNowLibrary; });
  }

  // InitSeedResources is called before SeedTemplate writes the template rows into both shelves.
  void seed() {
    InitSeedResources();
    ASSERT_TRUE(SeedTemplate(*db_, kNowLibrary.date()).isOk());
  }

  // A row written the way the program writes one.
  void row(Shelf shelf, qint64 key, qint64 parent, int level, bool folder, const QString& title, int index = 0) {
    const QString table = shelf == Shelf::Sayings ? QStringLiteral("vl_mrmy") : QStringLiteral("succesinfo");
    ASSERT_TRUE(db_->exec(QStringLiteral("INSERT INTO ") + table +
                              QStringLiteral(" (keyid,nodetitle,nodelevel,nodeparentkey,nodetype,nodeindex) "
                                             "VALUES (?,?,?,?,?,?)"),
                          {key, *HexEncrypt(title, FieldKey()), level, parent, folder ? QStringLiteral("1") : QStringLiteral("2"), index})
                    .isOk());
  }

  // articles: 1 A(folder) ─ 2 B(folder) ─ 3 b1 ; 1 ─ 4 a1 ; 5 C(folder) ─ 6 c1 ; 7 top item
  void smallShelf(Shelf shelf) {
    // Keys run 1 to 7, so the first new row on this shelf gets key 8.
    row(shelf, 1, 0, 1, true, QStringLiteral("A"), 0);
    row(shelf, 5, 0, 1, true, QStringLiteral("C"), 1);
    row(shelf, 7, 0, 1, false, QStringLiteral("top"), 2);
    row(shelf, 2, 1, 2, true, QStringLiteral("B"), 0);
    row(shelf, 4, 1, 2, false, QStringLiteral("a1"), 1);
    row(shelf, 6, 5, 2, false, QStringLiteral("c1"), 0);
    row(shelf, 3, 2, 3, false, QStringLiteral("b1"), 0);
  }

  LibTree tree(Shelf shelf) {
    auto t = service_->loadTree(shelf);
    EXPECT_TRUE(t.isOk()) << t.error().toStdString();
    // On a failed load the error has already been recorded, and an empty tree is returned so the
    // test can go on.
    return t.isOk() ? *t : LibTree{};
  }

  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<LibraryService> service_;
};

// ---------------------------------------------------------------- the seeded shelves

TEST_F(LibraryTest, SeededShelvesShowFoldersAtTheRootWithDecipheredCaptions) {
  seed();
  const struct {
    Shelf shelf;
    int folders;
    int items;
  } cases[] = {{Shelf::Sayings, 7, 182}, {Shelf::Articles, 8, 154}};
  for (const auto& c : cases) {
    const LibTree t = tree(c.shelf);
    ASSERT_EQ(t.children.value(0).size(), c.folders);
    int items = 0;
    for (qint64 f : t.children.value(0)) {
      const LibNode* n = t.node(f);
      EXPECT_EQ(n->type, NodeType::Folder);
      EXPECT_FALSE(n->title.isEmpty());
      // A caption made only of 16 or more lowercase hex digits would mean the title was never
      // deciphered.
      EXPECT_FALSE(n->title.contains(QRegularExpression(QStringLiteral("^[0-9a-f]{16,}$")))) << n->title.toStdString();
      for (qint64 k : t.children.value(f)) {
        EXPECT_EQ(t.node(k)->type, NodeType::Item);
        EXPECT_EQ(t.treeLevel(k), 2);
        ++items;
      }
    }
    EXPECT_EQ(items, c.items);
  }
  // The first article folder of the seed is "成功之道" and its first article is the first in the file.
  const LibTree a = tree(Shelf::Articles);
  const LibNode* first = a.node(a.children.value(0).first());
  EXPECT_EQ(first->title, S(u"成功之道"));
  EXPECT_EQ(a.node(a.children.value(first->key).first())->title, S(u"成功是一串小胜利连起来的"));
}

TEST_F(LibraryTest, SeededArticleBodyIsRichTextWithItsChineseText) {
  seed();
  const LibTree a = tree(Shelf::Articles);
  // The first article of the first root folder.
  const qint64 key = a.children.value(a.children.value(0).first()).first();
  auto body = service_->articleBody(key);
  ASSERT_TRUE(body.isOk());
  EXPECT_TRUE(IsRtf(*body));
  EXPECT_TRUE(RtfToPlainText(*body).startsWith(S(u"很多人谈起成功"))) << RtfToPlainText(*body).left(20).toStdString();
}

// ---------------------------------------------------------------- new rows, saving, renaming

TEST_F(LibraryTest, NewRowsGoIntoTheFolderOrTheItemsFolderAndStayThereAfterReload) {
  for (Shelf shelf : {Shelf::Sayings, Shelf::Articles}) {
    smallShelf(shelf);
    const struct {
      qint64 parent;
      qint64 expectedParent;
      int level;
    } cases[] = {{2, 2, 3}, {3, 2, 3}, {0, 0, 1}, {7, 0, 1}, {4, 1, 2}};
    for (const auto& c : cases) {
      auto item = service_->newItem(shelf, c.parent);
      ASSERT_TRUE(item.isOk()) << item.error().toStdString();
      auto folder = service_->newFolder(shelf, c.parent);
      ASSERT_TRUE(folder.isOk());
      EXPECT_EQ(*folder, *item + 1);  // largest + 1
      const LibTree t = tree(shelf);
      for (qint64 k : {*item, *folder}) {
        EXPECT_EQ(t.treeParent.value(k, -1), c.expectedParent) << "parent " << c.parent;
        EXPECT_EQ(t.node(k)->level, c.level);
      }
      EXPECT_EQ(t.node(*folder)->type, NodeType::Folder);
      // The folder is placed directly after the item created just before it.
      EXPECT_EQ(t.node(*folder)->index, t.node(*item)->index + 1);
    }
    const LibTree t = tree(shelf);
    // The first pair on each shelf is keys 8 and 9, so they keep the default titles; the article
    // title depends on the clock's date.
    const QString itemTitle = shelf == Shelf::Sayings ? S(u"名言") : S(u"推荐资料240301");
    const QString folderTitle = shelf == Shelf::Sayings ? S(u"我的名言") : S(u"我的资料");
    EXPECT_EQ(t.node(8)->title, itemTitle);
    EXPECT_EQ(t.node(9)->title, folderTitle);
  }
  auto a = service_->node(Shelf::Articles, 8);
  ASSERT_TRUE(a.isOk());
  auto rows = db_->query(QStringLiteral("SELECT createdate,updatedate FROM succesinfo WHERE keyid=8"));
  // createdate is stored as text formatted from the injected clock.
  EXPECT_EQ(rows->first().text(QStringLiteral("createdate")), QStringLiteral("2024-03-01 09:30:00"));
}

TEST_F(LibraryTest, SavesTrimAndStoreBodyAndTime) {
  smallShelf(Shelf::Sayings);
  smallShelf(Shelf::Articles);
  // saveSaying trims surrounding blanks and the line break, and the saying's node title becomes
  // that same text.
  ASSERT_TRUE(service_->saveSaying(4, S(u"  千里之行，始于足下。 \n")).isOk());
  EXPECT_EQ(*service_->sayingText(4), S(u"千里之行，始于足下。"));
  EXPECT_EQ(tree(Shelf::Sayings).node(4)->title, S(u"千里之行，始于足下。"));

  const QByteArray rtf = PlainTextToRtf({S(u"正文")});
  // The title is trimmed, the RTF body is read back byte for byte, and the update time is taken
  // from the clock.
  ASSERT_TRUE(service_->saveArticle(4, S(u" 新标题 "), rtf).isOk());
  EXPECT_EQ(*service_->articleBody(4), rtf);
  const LibNode n = tree(Shelf::Articles).nodes.at(tree(Shelf::Articles).indexOf.value(4));
  EXPECT_EQ(n.title, S(u"新标题"));
  EXPECT_EQ(n.updated, kNowLibrary);

  ASSERT_TRUE(service_->rename(Shelf::Articles, 5, S(u" 改名 ")).isOk());
  EXPECT_EQ(tree(Shelf::Articles).node(5)->title, S(u"改名"));
  // The root key 0 has no row and cannot be renamed.
  EXPECT_FALSE(service_->rename(Shelf::Articles, 0, S(u"根")).isOk());
  // The other shelf keeps its own row of the same key.
  EXPECT_EQ(tree(Shelf::Sayings).node(5)->title, QStringLiteral("C"));
}

TEST_F(LibraryTest, TextThatCannotBeEncipheredIsRefusedAndTheRowKept) {
  smallShelf(Shelf::Sayings);
  // The last byte equals FieldKey's XOR byte: no cipher text gives it back.
  const QString bad = QStringLiteral("abc") + QChar(char16_t(KeyXorByte(FieldKey())));
  // Both calls refuse the text, and the stored text stays the row's original title.
  EXPECT_FALSE(service_->saveSaying(4, bad).isOk());
  EXPECT_FALSE(service_->rename(Shelf::Sayings, 4, bad).isOk());
  EXPECT_EQ(*service_->sayingText(4), QStringLiteral("a1"));
}

TEST_F(LibraryTest, EmptyArticleBodyReadsEmpty) {
  smallShelf(Shelf::Articles);
  auto body = service_->articleBody(4);
  ASSERT_TRUE(body.isOk());
  // A row that has no body reads as an empty body, not as an error.
  EXPECT_TRUE(body->isEmpty());
}

// ---------------------------------------------------------------- moves

TEST_F(LibraryTest, MovesFollowTheTreeRules) {
  const struct {
    const char* what;
    qint64 key;
    qint64 target;
    bool moved;
  } cases[] = {
      {"root", 0, 5, false},           {"onto itself", 1, 1, false},
      {"into own subtree", 1, 2, false}, {"onto an item", 6, 7, false},
      {"onto a missing row", 6, 99, false},
  };
  smallShelf(Shelf::Articles);
  for (const auto& c : cases) {
    auto r = service_->move(Shelf::Articles, c.key, c.target);
    ASSERT_TRUE(r.isOk()) << c.what;
    EXPECT_EQ(*r, c.moved) << c.what;
  }
  const LibTree t = tree(Shelf::Articles);
  // After all the refused moves, 1 and 6 keep their original parents.
  EXPECT_EQ(t.treeParent.value(1), 0);
  EXPECT_EQ(t.treeParent.value(6), 5);
}

TEST_F(LibraryTest, MovedFolderTakesItsSubtreeAndGoesLastElsewhere) {
  smallShelf(Shelf::Sayings);
  // B (with b1) into C, which holds c1: B comes after c1, levels follow.
  ASSERT_TRUE(*service_->move(Shelf::Sayings, 2, 5));
  LibTree t = tree(Shelf::Sayings);
  // C's folder row c1 keeps index 0 and B takes index 1. B moves from level 2 under A to level 2
  // under C, and b1 stays one level below it.
  EXPECT_EQ(t.node(2)->index, 1);  // after c1 (the tree still shows folders first)
  EXPECT_EQ(t.node(6)->index, 0);
  EXPECT_EQ(t.node(2)->level, 2);
  EXPECT_EQ(t.node(3)->level, 3);
  EXPECT_EQ(t.treeParent.value(3), 2);
  // Up to the root: level 1, its child level 2.
  ASSERT_TRUE(*service_->move(Shelf::Sayings, 2, 0));
  t = tree(Shelf::Sayings);
  EXPECT_EQ(t.treeParent.value(2), 0);
  EXPECT_EQ(t.node(2)->level, 1);
  EXPECT_EQ(t.node(3)->level, 2);
  EXPECT_EQ(t.treeParent.value(3), 2);
  EXPECT_EQ(t.node(6)->index, 0);  // the siblings left behind keep their positions
}

TEST_F(LibraryTest, DropOnOwnParentMakesTheFirstChild) {
  smallShelf(Shelf::Articles);
  // a1 was at index 1 under A. Dropped onto A, it becomes index 0 and B shifts to index 1.
  ASSERT_TRUE(*service_->move(Shelf::Articles, 4, 1));
  const LibTree t = tree(Shelf::Articles);
  EXPECT_EQ(t.node(4)->index, 0);
  EXPECT_EQ(t.node(2)->index, 1);
}

// ---------------------------------------------------------------- deletes

TEST_F(LibraryTest, DeletingAFolderDeletesEverythingBelowOnThatShelfOnly) {
  smallShelf(Shelf::Articles);
  smallShelf(Shelf::Sayings);
  // A row stored under B at a level the tree cannot place: the tree shows it at the root, but it
  // belongs to B and goes with it.
  row(Shelf::Articles, 8, 2, 7, false, QStringLiteral("stray"));
  auto gone = service_->remove(Shelf::Articles, 1);
  ASSERT_TRUE(gone.isOk());
  QList<qint64> keys = *gone;
  std::sort(keys.begin(), keys.end());
  // The removed keys are A's whole subtree, 1, 2, 3 and 4, plus stray row 8, found through its
  // parent key rather than its level.
  EXPECT_EQ(keys, (QList<qint64>{1, 2, 3, 4, 8}));
  const LibTree a = tree(Shelf::Articles);
  // Articles keep 5, 6 and 7, with 5 and 7 at the root, while the sayings shelf still holds all
  // seven rows.
  EXPECT_EQ(a.nodes.size(), 3);
  EXPECT_EQ(a.children.value(0), (QList<qint64>{5, 7}));
  EXPECT_EQ(tree(Shelf::Sayings).nodes.size(), 7);
  // A new folder reuses key 1 … and finds nothing of the old one beneath it.
  auto fresh = service_->newFolder(Shelf::Articles, 0);
  EXPECT_TRUE(tree(Shelf::Articles).children.value(*fresh).isEmpty());
  // Asking to remove the root removes nothing and returns an empty list.
  EXPECT_TRUE(service_->remove(Shelf::Articles, 0)->isEmpty());
}

// ---------------------------------------------------------------- desk calendar picks

TEST_F(LibraryTest, PicksWalkOnPastTheLastKeyAndStartAgain) {
  smallShelf(Shelf::Sayings);  // items 3, 4, 6, 7
  auto first = [](int) { return 0; };
  auto last = [](int n) { return n - 1; };
  const struct {
    qint64 after;
    std::function<int(int)> random;
    qint64 key;
  } cases[] = {{0, first, 3}, {3, first, 4}, {4, last, 7}, {7, first, 3}, {100, last, 7}, {0, [](int) { return 99; }, 3}};
  for (const auto& c : cases) {
    auto p = service_->pick(Shelf::Sayings, c.after, c.random);
    ASSERT_TRUE(p.isOk());
    ASSERT_TRUE(p->has_value());
    EXPECT_EQ((*p)->key, c.key) << "after " << c.after;
  }
  // After 5 the first candidate is item 6, whose text is c1.
  EXPECT_EQ((*service_->pick(Shelf::Sayings, 5, first))->text, QStringLiteral("c1"));
  auto none = service_->pick(Shelf::Articles, 0, first);
  ASSERT_TRUE(none.isOk());
  // The empty articles shelf gives ok with no pick, rather than an error.
  EXPECT_FALSE(none->has_value());
}

}  // namespace
