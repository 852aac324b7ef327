// Search: one keyword across 10,000 tasks, 10,000 contacts, 5,000 articles of about 5 KB of text and
// 5,000 memos — to the full result list, and to the first batch of hits the window shows. A second
// database holds the same contacts in the older enciphered form, which the scan has to decipher.

#include "crypto/cipher.h"
#include "documents/htmlpage.h"
#include "memos/demomemos.h"
#include "search/docsearchindex.h"
#include "search/searchservice.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "tasks/demodata.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

using namespace velora;

namespace {

const QDateTime kNow(QDate(2024, 6, 3), QTime(10, 0));

struct SearchDatabase {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;
};

// About 5 KB of page text with the word "目标" in every tenth article.
QByteArray articlePage(int n) {
  static const QString kSentences[] = {
      QStringLiteral("今天整理了书架，把读过的书分门别类地放好。"),
      QStringLiteral("Walking in the park after dinner keeps the mind clear. "),
      QStringLiteral("下午和同事讨论了项目进度，明确了下一步的分工。"),
      QStringLiteral("读书笔记：坚持每天阅读三十分钟，一年就是一百八十多个小时。"),
      QStringLiteral("<b>周末</b>计划去郊外爬山，顺便拍些照片。"),
  };
  QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>第%1篇</title></head><body><p>").arg(n);
  int i = n;
  while (html.toUtf8().size() < 5 * 1024) {
    html += kSentences[i++ % 5];
    if (i % 7 == 0) html += QStringLiteral("</p><p>");
  }
  if (n % 10 == 0) html += QStringLiteral("本月的目标已经完成。");
  return (html + QStringLiteral("</p></body></html>")).toUtf8();
}

Status addArticles(db::Database& db, int count) {
  return db.transaction([&]() -> Status {
    if (Status s = db.exec(QStringLiteral("insert into dydoc (id,title,nodelevel,parentid,indexnum,nodetype,bhdoc,bhpsd)"
                                          " values (1000000,?,1,0,0,'1',0,'')"),
                           {CipherField(QStringLiteral("日记"), QStringLiteral("title"), false)});
        !s)
      return s;
    for (int i = 1; i <= count; ++i) {
      const QString title = QStringLiteral("日记 %1").arg(i);
      const QByteArray page = articlePage(i);
      if (Status s = db.exec(QStringLiteral("insert into dydoc (id,title,nodelevel,parentid,indexnum,nodetype,filemsg,"
                                            "bhdoc,bhpsd) values (?,?,2,1000000,?,'2',?,0,'')"),
                             {1000000 + i, CipherField(title, QStringLiteral("title"), false), i, page});
          !s)
        return s;
      // As every writer of pages does.
      if (Status s = search::StoreDocSearchRow(db, 1000000 + i, page); !s) return s;
    }
    return Status::ok();
  });
}

// The contacts as older releases stored them: the listed columns enciphered, kzfield2 empty.
Status encipherContacts(db::Database& db) {
  const QStringList columns = {QStringLiteral("uname"), QStringLiteral("umtel"), QStringLiteral("uemail"),
                               QStringLiteral("uwkaddress"), QStringLiteral("uzw")};
  auto rows = db.query(QStringLiteral("select keyid,") + columns.join(u',') + QStringLiteral(" from userinfo where nodetype=2"));
  if (!rows) return Status::fail(rows.error());
  return db.transaction([&]() -> Status {
    for (const db::Row& r : rows->rows) {
      db::Params params;
      for (const QString& c : columns) params << CipherField(r.text(c), c, false);
      params << r.integer(QStringLiteral("keyid"));
      if (Status s = db.exec(QStringLiteral("update userinfo set uname=?,umtel=?,uemail=?,uwkaddress=?,uzw=?,kzfield2=''"
                                            " where keyid=?"),
                             params);
          !s)
        return s;
    }
    return Status::ok();
  });
}

db::Database* searchDatabase(bool enciphered) {
  static std::map<bool, std::unique_ptr<SearchDatabase>> made;
  auto& slot = made[enciphered];
  if (slot) return slot->db.get();
  slot = std::make_unique<SearchDatabase>();
  auto opened = db::Database::open(slot->dir.filePath(QStringLiteral("search.lcg")), QByteArrayLiteral("bench-search"),
                                   db::Database::Mode::CreateIfMissing);
  InitSeedResources();
  if (!opened || !db::CreateSchema(**opened) || !SeedTemplate(**opened, kNow.date())) return nullptr;
  db::Database& db = **opened;
  tasks::DemoTaskOptions t;
  t.tasks = 10000;
  t.now = kNow;
  tasks::DemoContactOptions c;
  c.contacts = 10000;
  c.now = kNow;
  if (!tasks::GenerateDemoTasks(db, t) || !tasks::GenerateDemoContacts(db, c) || !addArticles(db, 5000) ||
      !memos::GenerateDemoMemos(db, {5000, 1, kNow}))
    return nullptr;
  if (enciphered && !encipherContacts(db)) return nullptr;
  slot->db = std::move(opened).value();
  return slot->db.get();
}

// `warm`: as the search window does, the connection is warmed up first (and set back afterwards).
void runSearch(benchmark::State& state, bool enciphered, const QString& keyword, bool warm = false) {
  db::Database* db = searchDatabase(enciphered);
  if (!db) return state.SkipWithError("set-up failed");
  search::SearchService service(*db);
  if (warm) service.warmUp();
  double firstMs = 0;
  qsizetype hits = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    bool first = true;
    hits = 0;
    const Status st = service.search(keyword, search::kAllCategories, [&](const QList<search::SearchHit>& batch) {
      if (first) firstMs += double(timer.nsecsElapsed()) / 1e6;
      first = false;
      hits += batch.size();
      return true;
    });
    if (!st) return state.SkipWithError("search failed");
  }
  state.counters["first_hit_ms"] = firstMs / double(state.iterations());
  state.counters["hits"] = double(hits);
  if (warm) (void)db->exec(QStringLiteral("PRAGMA cache_size=-2000"));
}

void BM_SearchEverything(benchmark::State& state) { runSearch(state, false, QStringLiteral("目标")); }
BENCHMARK(BM_SearchEverything)->Unit(benchmark::kMillisecond);

void BM_SearchEverythingLatin(benchmark::State& state) { runSearch(state, false, QStringLiteral("PARK")); }
BENCHMARK(BM_SearchEverythingLatin)->Unit(benchmark::kMillisecond);

void BM_SearchEverythingOlderContacts(benchmark::State& state) { runSearch(state, true, QStringLiteral("目标")); }
BENCHMARK(BM_SearchEverythingOlderContacts)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {
// One type box at a time (1 任务, 2 人脉, 4 日记资料, 8 成功资讯, 16 便签).
void BM_SearchOneType(benchmark::State& state) {
  db::Database* db = searchDatabase(false);
  if (!db) return state.SkipWithError("set-up failed");
  search::SearchService service(*db);
  for (auto _ : state) {
    auto hits = service.searchAll(QStringLiteral("目标"), search::Categories(int(state.range(0))));
    if (!hits) return state.SkipWithError("search failed");
    benchmark::DoNotOptimize(hits->size());
  }
}
BENCHMARK(BM_SearchOneType)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
}  // namespace


namespace {
// As the window searches while the user types: its connection keeps the pages it read in memory
// (argument: the page cache in MB, as the window sets it).
void BM_SearchEverythingWarmCache(benchmark::State& state) {
  db::Database* db = searchDatabase(false);
  if (!db) return state.SkipWithError("set-up failed");
  (void)db->exec(QStringLiteral("PRAGMA cache_size=-%1").arg(state.range(0) * 1024));
  search::SearchService service(*db);
  (void)service.searchAll(QStringLiteral("目标"), search::kAllCategories);
  for (auto _ : state) {
    auto hits = service.searchAll(QStringLiteral("目标"), search::kAllCategories);
    if (!hits) return state.SkipWithError("search failed");
    benchmark::DoNotOptimize(hits->size());
  }
  (void)db->exec(QStringLiteral("PRAGMA cache_size=-2000"));
  auto pages = db->scalar(QStringLiteral("PRAGMA page_count"));
  auto size = db->scalar(QStringLiteral("PRAGMA page_size"));
  if (pages && size) state.counters["db_mb"] = double(pages->toLongLong() * size->toLongLong()) / 1048576.0;
}
BENCHMARK(BM_SearchEverythingWarmCache)->Arg(64)->Unit(benchmark::kMillisecond);

// After the window's warm-up, with first hits in tasks ("目标") and only in article pages ("PARK").
void BM_SearchWarmedUp(benchmark::State& state) { runSearch(state, false, QStringLiteral("目标"), true); }
BENCHMARK(BM_SearchWarmedUp)->Unit(benchmark::kMillisecond);
void BM_SearchWarmedUpPagesOnly(benchmark::State& state) { runSearch(state, false, QStringLiteral("PARK"), true); }
BENCHMARK(BM_SearchWarmedUpPagesOnly)->Unit(benchmark::kMillisecond);
// A hostile page: about 4 MB of "<head>" tags none of which is closed, as a stored page (declared
// UTF-8, read as bytes) and as an older page in another charset (read as text). Each tag used to
// send a search for "</head" to the end of the page.
QByteArray hostileHeadPage(bool utf8) {
  QByteArray page = utf8 ? QByteArray("<html><meta charset=\"utf-8\"><body>") : QByteArray("<html><body>");
  const QByteArray unit("<head>word ");
  page.reserve(4 * 1024 * 1024 + unit.size());
  while (page.size() < 4 * 1024 * 1024) page += unit;
  return page;
}

void BM_VisibleTextOfHostileHeadTags(benchmark::State& state) {
  const bool utf8 = state.range(0) == 0;
  const QByteArray page = hostileHeadPage(utf8);
  const QString text = utf8 ? QString() : QString::fromLatin1(page);
  for (auto _ : state) {
    if (utf8) {
      search::DocSearchKind kind = search::DocSearchKind::LoweredUtf8;
      benchmark::DoNotOptimize(search::DocSearchBody(page, kind).size());
    } else {
      benchmark::DoNotOptimize(search::HtmlVisibleText(text).size());
    }
  }
  state.counters["page_mb"] = double(page.size()) / 1048576.0;
}
BENCHMARK(BM_VisibleTextOfHostileHeadTags)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The title of an imported page made of about 4 MB of unclosed "<title>" tags.
void BM_TitleOfHostileTitleTags(benchmark::State& state) {
  QString page = QStringLiteral("<html>");
  while (page.size() < 4 * 1024 * 1024) page += QStringLiteral("<title>word ");
  for (auto _ : state) benchmark::DoNotOptimize(docs::HtmlTitleOf(page).size());
}
BENCHMARK(BM_TitleOfHostileTitleTags)->Unit(benchmark::kMillisecond);
}  // namespace
