// The side table of article text the search reads: kept by every writer of pages in the same
// transaction, dropped with the page, and never needed for a hit (articles without a row are read
// from their pages).

#include "search/docsearchindex.h"

#include "crypto/cipher.h"
#include "documents/demodocs.h"
#include "documents/documentservice.h"
#include "search/searchservice.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;

namespace {

class DocSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    auto r = db::Database::open(dir_.filePath(QStringLiteral("d.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk());
    db_ = std::move(*r);
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
    docs_ = std::make_unique<docs::DocumentService>(*db_, dir_.filePath(QStringLiteral("work")));
  }

  qint64 store(const QString& title, const QString& body, qint64 id = -1) {
    docs::StoreRequest req;
    req.id = id;
    req.title = title;
    req.html = QStringLiteral("<html><body><p>") + body + QStringLiteral("</p></body></html>");
    auto stored = docs_->storeDocument(req);
    EXPECT_TRUE(stored.isOk());
    return stored ? stored->id : -1;
  }
  QList<qint64> found(const QString& keyword) {
    auto hits = search::SearchService(*db_).searchAll(keyword, search::Category::Documents);
    EXPECT_TRUE(hits.isOk());
    QList<qint64> ids;
    if (hits)
      for (const search::SearchHit& h : *hits) ids << h.key;
    return ids;
  }
  qint64 count(const QString& sql, const db::Params& p = {}) { return db_->scalar(sql, p)->toLongLong(); }
  qint64 sideRows(qint64 id) { return count(QStringLiteral("select count(*) from docsearch where id=?"), {id}); }
  qint64 articlesWithoutRow() {
    return count(QStringLiteral("select count(*) from dydoc where nodetype='2' and id not in (select id from docsearch)"));
  }

  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<docs::DocumentService> docs_;
};

TEST_F(DocSearchTest, StoredEditedAndDeletedArticlesAreFoundThroughTheSideRow) {
  const qint64 folder = *docs_->newFolder(0);
  docs::StoreRequest req;
  req.title = QStringLiteral("周记");
  req.html = QStringLiteral("<p>今天去了<b>Museum</b></p>");
  req.targetFolder = folder;
  const qint64 id = docs_->storeDocument(req)->id;
  ASSERT_EQ(sideRows(id), 1);
  EXPECT_EQ(found(QStringLiteral("museum")), QList<qint64>{id});
  // The row is what the search reads: a row saying otherwise than the page wins.
  ASSERT_TRUE(db_->exec(QStringLiteral("update docsearch set body=? where id=?"), {QByteArray("only in the row"), id}));
  EXPECT_EQ(found(QStringLiteral("in the row")), QList<qint64>{id});
  EXPECT_TRUE(found(QStringLiteral("museum")).isEmpty());

  store(QStringLiteral("周记"), QStringLiteral("改成了公园"), id);
  EXPECT_EQ(sideRows(id), 1);
  EXPECT_EQ(found(QStringLiteral("公园")), QList<qint64>{id});
  EXPECT_TRUE(found(QStringLiteral("museum")).isEmpty());
  EXPECT_TRUE(found(QStringLiteral("in the row")).isEmpty());

  ASSERT_TRUE(docs_->remove(folder).isOk());  // the article goes with its folder
  EXPECT_EQ(sideRows(id), 0);
  EXPECT_TRUE(found(QStringLiteral("公园")).isEmpty());
  // An id used again (largest plus one) starts without the old text.
  store(QStringLiteral("新的"), QStringLiteral("别的内容"));
  EXPECT_EQ(store(QStringLiteral("又一篇"), QStringLiteral("别的内容")), id);
  EXPECT_TRUE(found(QStringLiteral("公园")).isEmpty());
}

TEST_F(DocSearchTest, ArticlesWithoutARowOrWithAStaleOneAreStillFound) {
  const qint64 a = store(QStringLiteral("甲"), QStringLiteral("旧的文字"));
  const qint64 b = store(QStringLiteral("乙"), QStringLiteral("别的"));
  // As an older build writes: the page changes without the row, or a page comes with none.
  ASSERT_TRUE(db_->exec(QStringLiteral("update dydoc set filemsg=? where id=?"),
                        {QByteArray("<html><meta charset=utf-8><body>新的文字</body></html>"), a}));
  ASSERT_TRUE(db_->exec(QStringLiteral("insert into dydoc (id,parentid,nodetype,title,filemsg,bhdoc,bhpsd) values "
                                       "(50,0,'2',?,?,0,'')"),
                        {CipherField(QStringLiteral("丙"), QStringLiteral("title"), false),
                         QByteArray("<html><meta charset=utf-8><body>没有行的文章</body></html>")}));
  EXPECT_EQ(sideRows(a), 0);
  EXPECT_EQ(sideRows(50), 0);
  EXPECT_EQ(sideRows(b), 1);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "read from the pages" : "after the rows were filled");
    EXPECT_EQ(found(QStringLiteral("新的")), QList<qint64>{a});
    EXPECT_TRUE(found(QStringLiteral("旧的")).isEmpty());
    EXPECT_EQ(found(QStringLiteral("没有行")), QList<qint64>{50});
    EXPECT_EQ(found(QStringLiteral("别的")), QList<qint64>{b});
    ASSERT_TRUE(search::FillDocSearchTable(*db_).isOk());
    EXPECT_EQ(articlesWithoutRow(), 0);
  }
}

TEST_F(DocSearchTest, AFailedStoreLeavesPageAndRowAsTheyWere) {
  const qint64 id = store(QStringLiteral("甲"), QStringLiteral("原来的文字"));
  const QByteArray page = db_->scalar(QStringLiteral("select filemsg from dydoc where id=?"), {id})->toByteArray();
  const QByteArray row = db_->scalar(QStringLiteral("select body from docsearch where id=?"), {id})->toByteArray();
  ASSERT_TRUE(db_->exec(QStringLiteral("create trigger refuse before insert on docsearch begin "
                                       "select raise(abort,'refused'); end")));
  docs::StoreRequest edit;
  edit.id = id;
  edit.title = QStringLiteral("甲");
  edit.html = QStringLiteral("<p>改过的文字</p>");
  EXPECT_FALSE(docs_->storeDocument(edit).isOk());
  edit.id = -1;
  EXPECT_FALSE(docs_->storeDocument(edit).isOk());
  EXPECT_EQ(db_->scalar(QStringLiteral("select filemsg from dydoc where id=?"), {id})->toByteArray(), page);
  EXPECT_EQ(db_->scalar(QStringLiteral("select body from docsearch where id=?"), {id})->toByteArray(), row);
  EXPECT_EQ(count(QStringLiteral("select count(*) from dydoc")), 1);
  EXPECT_EQ(count(QStringLiteral("select count(*) from docsearch")), 1);
  EXPECT_EQ(found(QStringLiteral("原来")), QList<qint64>{id});
}

TEST_F(DocSearchTest, ADatabaseFromBeforeGetsTheTableAtLoginAndIsSearchedMeanwhile) {
  for (const char* sql : {"drop trigger docsearch_added", "drop trigger docsearch_changed", "drop trigger docsearch_removed",
                          "drop index dydoc_tree_idx", "drop table docsearch"})
    ASSERT_TRUE(db_->exec(QString::fromLatin1(sql))) << sql;
  const qint64 id = store(QStringLiteral("甲"), QStringLiteral("早先的文章"));  // no table: stored all the same
  EXPECT_EQ(found(QStringLiteral("早先")), QList<qint64>{id});
  ASSERT_TRUE(db::CreateMissingIndexes(*db_).isOk());  // what every login runs
  ASSERT_TRUE(db_->hasTable(QStringLiteral("docsearch")));
  EXPECT_EQ(found(QStringLiteral("早先")), QList<qint64>{id});
  search::SearchService(*db_).warmUp();
  EXPECT_EQ(sideRows(id), 1);
  EXPECT_EQ(found(QStringLiteral("早先")), QList<qint64>{id});
}

TEST_F(DocSearchTest, EveryWriterOfPagesLeavesEachArticleWithItsRow) {
  InitSeedResources();
  ASSERT_TRUE(SeedTemplate(*db_, QDate(2024, 6, 3)).isOk());
  ASSERT_GT(count(QStringLiteral("select count(*) from docsearch")), 0);
  EXPECT_EQ(articlesWithoutRow(), 0) << "template";
  ASSERT_TRUE(docs::GenerateDemoDocuments(*db_, {30, 1, QDateTime(QDate(2024, 6, 3), QTime(9, 0))}).isOk());
  EXPECT_EQ(articlesWithoutRow(), 0) << "demo";
  const QString file = dir_.filePath(QStringLiteral("in.html"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<html><head><title>导入的</title></head><body>导入的页面 Imported</body></html>");
  f.close();
  auto imported = docs_->importHtml(file);
  ASSERT_TRUE(imported.isOk());
  EXPECT_EQ(articlesWithoutRow(), 0) << "import";
  EXPECT_EQ(found(QStringLiteral("IMPORTED")), QList<qint64>{*imported});
}

}  // namespace
