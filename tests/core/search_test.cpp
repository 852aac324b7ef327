#include "search/searchservice.h"

#include "search/docsearchindex.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace velora;
using namespace velora::search;

namespace {

QStringList LSearch(const std::vector<const char*>& texts) {
  QStringList out;
  for (const char* t : texts) out << QString::fromUtf8(t);
  return out;
}

QString enc(const QString& plain) { return *HexEncrypt(plain, FieldKey()); }

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    auto r = db::Database::open(dir_.filePath(QStringLiteral("s.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk());
    db_ = std::move(*r);
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
  }
  void exec(const QString& sql, const db::Params& p) { ASSERT_TRUE(db_->exec(sql, p).isOk()) << sql.toStdString(); }

  void task(qint64 id, const QString& title, const QString& remark = {}, const QString& text1 = {}) {
    exec(QStringLiteral("insert into mytask (id,rctitle,remarck,text1,startdate) values (?,?,?,?,'2026-05-01')"),
         {id, title, remark, text1});
  }
  // `plain`: stored as the contact editor writes rows now (kzfield2 "2"); else enciphered as older ones.
  void contact(qint64 key, const QString& name, const QString& email, bool plain) {
    exec(QStringLiteral("insert into userinfo (keyid,nodetype,nodelevel,nodeparentkey,uname,uemail,kzfield2,kzfield1)"
                        " values (?,2,1,0,?,?,?,'2')"),
         {key, plain ? name : enc(name), plain ? email : enc(email), plain ? QStringLiteral("2") : QString()});
  }
  void doc(qint64 id, qint64 parent, bool folder, const QString& title, const QByteArray& page = {},
           bool locked = false) {
    exec(QStringLiteral("insert into dydoc (id,parentid,nodetype,title,filemsg,bhdoc,bhpsd) values (?,?,?,?,?,?,?)"),
         {id, parent, folder ? QStringLiteral("1") : QStringLiteral("2"), enc(title),
          page.isEmpty() ? QVariant() : QVariant(page), locked ? 1 : 0,
          locked ? enc(QStringLiteral("pw")) : QString()});
  }
  void memo(qint64 key, const QString& text, bool plain) {
    exec(QStringLiteral("insert into usernote (keyid,nodetitle,isjm) values (?,?,?)"),
         {key, plain ? text : enc(text), plain ? QStringLiteral("2") : QStringLiteral("1")});
  }
  void shelf(const QString& table, qint64 key, const QString& title, const QString& type = QStringLiteral("2")) {
    exec(QStringLiteral("insert into ") + table + QStringLiteral(" (keyid,nodetitle,nodetype) values (?,?,?)"),
         {key, enc(title), type});
  }

  QStringList find(const QString& keyword, Categories cats = kAllCategories) {
    SearchService s(*db_);
    auto hits = s.searchAll(keyword, cats);
    EXPECT_TRUE(hits.isOk());
    QStringList out;
    if (hits)
      for (const SearchHit& h : *hits) out << HitTypeText(h.kind) + u':' + QString::number(h.key) + u':' + h.caption;
    return out;
  }
  SearchHit only(const QString& keyword, Categories cats) {
    SearchService s(*db_);
    auto hits = s.searchAll(keyword, cats);
    EXPECT_TRUE(hits && hits->size() == 1);
    return hits && hits->size() == 1 ? hits->first() : SearchHit{};
  }

  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
};

QByteArray page(const QString& body) {
  return (QStringLiteral("<html><head><meta charset=\"utf-8\"><title>标题里的词</title>"
                         "<style>.x{color:red}</style></head><body>") +
          body + QStringLiteral("</body></html>"))
      .toUtf8();
}

TEST_F(SearchTest, EveryTypeIsFoundInTheWindowsOrderAndEachBoxLimitsIt) {
  task(1, QStringLiteral("写年度目标"));
  contact(10, QStringLiteral("目标客户王"), QStringLiteral("w@x.cn"), false);
  doc(20, 0, false, QStringLiteral("日记"), page(QStringLiteral("<p>今天的目标</p>")));
  shelf(QStringLiteral("vl_mrmy"), 30, QStringLiteral("目标决定方向"));
  shelf(QStringLiteral("succesinfo"), 31, QStringLiteral("如何定目标"));
  memo(40, QStringLiteral("目标：跑步\n第二行"), false);
  EXPECT_EQ(find(QStringLiteral("目标")),
            LSearch({"任务:1:写年度目标", "人脉:10:目标客户王", "日记资料:20:日记", "名言:30:目标决定方向",
                         "推荐资料:31:如何定目标", "便笺:40:目标：跑步"}));
  EXPECT_EQ(find(QStringLiteral("目标"), Category::Library),
            LSearch({"名言:30:目标决定方向", "推荐资料:31:如何定目标"}));
  EXPECT_EQ(find(QStringLiteral("目标"), Category::Memos | Category::Tasks),
            LSearch({"任务:1:写年度目标", "便笺:40:目标：跑步"}));
  EXPECT_TRUE(find(QStringLiteral("目标"), Categories()).isEmpty());
}

TEST_F(SearchTest, KeywordRules) {
  task(1, QStringLiteral("Call Bob"), QStringLiteral("50% done_now 'q' \"x\""));
  task(2, QStringLiteral("回电话"), QStringLiteral("Bob 的电话"), QStringLiteral("Bob"));  // two columns, one row
  task(3, QString(), QStringLiteral("Bob without a title"));
  task(4, QStringLiteral("5 done"));
  struct Case {
    const char* keyword;
    std::vector<const char*> hits;
  } cases[] = {
      {"bob", {"任务:1:Call Bob", "任务:2:回电话"}},     // Latin letters in any case; untitled rows skipped
      {"  BOB  ", {"任务:1:Call Bob", "任务:2:回电话"}},  // trimmed
      {"", {}},
      {"   ", {}},
      {"%", {"任务:1:Call Bob"}},  // wildcards and quotes are plain characters
      {"_", {"任务:1:Call Bob"}},
      {"0% d", {"任务:1:Call Bob"}},
      {"'q'", {"任务:1:Call Bob"}},
      {"\"x\"", {"任务:1:Call Bob"}},
      {"5_", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(find(QString::fromUtf8(c.keyword), Category::Tasks), LSearch(c.hits)) << c.keyword;
}

// Plain task and contact rows are ruled out from their bytes before they are decoded; that must
// never drop a row the full case-insensitive match finds (letters reached by case folding too).
TEST_F(SearchTest, RowsRuledOutByTheirBytesAreExactlyThoseWithoutTheKeyword) {
  const QStringList texts = {
      QStringLiteral("温度 300\u212A"),    // Kelvin sign folds to k
      QStringLiteral("Mi\u017Fs"),         // long s folds to s
      QStringLiteral("STRA\u1E9EE"),       // capital sharp s folds to ß
      QStringLiteral("Ärger ÄRGER"),      // cased letters beyond ASCII
      QStringLiteral("ＡＢＣ全角"),         // fullwidth letters
      QStringLiteral("年度目标 & <备注>"),
      QStringLiteral("call BOB at 5"),
  };
  const QStringList keywords = {QStringLiteral("k"),   QStringLiteral("300K"), QStringLiteral("miss"),
                                QStringLiteral("ß"),   QStringLiteral("äRG"),  QStringLiteral("ａｂｃ"),
                                QStringLiteral("目标"), QStringLiteral("& <"),  QStringLiteral("Bob at"),
                                QStringLiteral("无此词")};  // (dates are searched too, so no digits)
  for (int i = 0; i < texts.size(); ++i) {
    task(i + 1, texts.at(i));
    contact(100 + i, texts.at(i), QString(), true);
  }
  for (const QString& k : keywords) {
    QStringList expected;
    for (int i = 0; i < texts.size(); ++i)
      if (texts.at(i).contains(k, Qt::CaseInsensitive)) expected << QStringLiteral("任务:%1:").arg(i + 1) + texts.at(i);
    QStringList expectedContacts;
    for (int i = 0; i < texts.size(); ++i)
      if (texts.at(i).contains(k, Qt::CaseInsensitive)) expectedContacts << QStringLiteral("人脉:%1:").arg(100 + i) + texts.at(i);
    std::sort(expectedContacts.begin(), expectedContacts.end());
    EXPECT_EQ(find(k, Category::Tasks), expected) << k.toStdString();
    QStringList contacts = find(k, Category::Contacts);
    std::sort(contacts.begin(), contacts.end());
    EXPECT_EQ(contacts, expectedContacts) << k.toStdString();
  }
}

TEST_F(SearchTest, ContactsAreMatchedDecipheredAndByPinyinInitials) {
  contact(1, QStringLiteral("张三"), QStringLiteral("zhang@abc.cn"), true);
  contact(2, QStringLiteral("李四"), QStringLiteral("li@abc.cn"), false);
  contact(3, QStringLiteral("王五"), QStringLiteral("ws@home.cn"), false);
  // A group with a matching name is no contact.
  exec(QStringLiteral("insert into userinfo (keyid,nodetype,uname,kzfield2) values (9,1,'abc',2)"), {});
  // In the statement's order: by the stored name, so the older enciphered row comes first.
  EXPECT_EQ(find(QStringLiteral("abc"), Category::Contacts), LSearch({"人脉:2:李四", "人脉:1:张三"}));
  EXPECT_EQ(find(QStringLiteral("李"), Category::Contacts), LSearch({"人脉:2:李四"}));
  EXPECT_EQ(find(QStringLiteral("zs"), Category::Contacts), LSearch({"人脉:1:张三"}));
  EXPECT_EQ(find(QStringLiteral("L?"), Category::Contacts), LSearch({"人脉:2:李四"}));
  // "ws": by initials (王五) and by its e-mail alike, still one row.
  EXPECT_EQ(find(QStringLiteral("WS"), Category::Contacts), LSearch({"人脉:3:王五"}));
  // The cipher text itself is never matched, nor is the storage marker.
  EXPECT_TRUE(find(enc(QStringLiteral("李四")).left(8), Category::Contacts).isEmpty());
}

TEST_F(SearchTest, StorageMarkersAreNeverMatched) {
  memo(1, QStringLiteral("买菜"), true);
  memo(2, QStringLiteral("开会"), false);
  contact(3, QStringLiteral("赵六"), QString(), true);
  EXPECT_TRUE(find(QStringLiteral("2"), kAllCategories).isEmpty());
  EXPECT_EQ(find(QStringLiteral("开会"), Category::Memos), LSearch({"便笺:2:开会"}));
  EXPECT_EQ(find(QStringLiteral("买菜"), Category::Memos), LSearch({"便笺:1:买菜"}));
}

TEST_F(SearchTest, DocumentPagesAreMatchedByTheirVisibleText) {
  doc(1, 0, false, QStringLiteral("甲"), page(QStringLiteral("<p>成<b>功</b>之路 &amp; R&amp;D &#26085;&#35760;</p>")));
  doc(2, 0, false, QStringLiteral("乙"), page(QStringLiteral("<p>普通</p><!-- 隐藏 --><script>var 脚本=1;</script>")));
  doc(3, 0, false, QStringLiteral("丙"),
      QStringLiteral("<html><head><meta charset=gb2312></head><body>旧页面 Older</body></html>")
          .toLocal8Bit()
          .replace("gb2312", "gb2312"));
  {
    // A page in the GBK code page, as older releases stored them.
    QByteArray gbk = QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                                "</head><body>") +
                     QByteArray("\xC4\xEA\xB6\xC8", 4) /* 年度 */ + QByteArray("</body></html>");
    doc(4, 0, false, QStringLiteral("丁"), gbk);
  }
  doc(5, 0, true, QStringLiteral("成功文件夹"));  // folders are no hits
  struct Case {
    const char* keyword;
    std::vector<const char*> hits;
  } cases[] = {
      {"成功", {"日记资料:1:甲"}},      // across an inline tag
      {"r&d", {"日记资料:1:甲"}},       // entity decoded, any case
      {"&amp;", {}},                    // markup is not text
      {"日记", {"日记资料:1:甲"}},      // numeric entities
      {"隐藏", {}},                     // comments
      {"脚本", {}},                     // scripts
      {"标题里的词", {}},               // the page's own <title> and head
      {"color", {}},
      {"年度", {"日记资料:4:丁"}},      // GBK page
      {"普通", {"日记资料:2:乙"}},
  };
  // Read from the pages (rows written by hand carry no side text), then from the side text.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "pages" : "side text");
    for (const Case& c : cases) EXPECT_EQ(find(QString::fromUtf8(c.keyword), Category::Documents), LSearch(c.hits)) << c.keyword;
    ASSERT_TRUE(FillDocSearchTable(*db_).isOk());
    ASSERT_EQ(db_->scalar(QStringLiteral("select count(*) from docsearch"))->toInt(), 4);
  }
}

TEST_F(SearchTest, LockedDocumentsAreFoundByTitleAndCarryTheLockingNode) {
  doc(1, 0, true, QStringLiteral("私密"), {}, /*locked=*/true);
  doc(2, 1, false, QStringLiteral("秘密日记"), page(QStringLiteral("里面的内容")));
  doc(3, 0, false, QStringLiteral("锁着的文章"), page(QStringLiteral("里面的内容")), true);
  doc(4, 0, false, QStringLiteral("打开的文章"), page(QStringLiteral("里面的内容")));
  // Protected but opened in this session (bhdoc false): opens directly, text searched.
  exec(QStringLiteral("insert into dydoc (id,parentid,nodetype,title,filemsg,bhdoc,bhpsd) values (5,0,'2',?,?,0,?)"),
       {enc(QStringLiteral("已解锁")), page(QStringLiteral("里面的内容")), enc(QStringLiteral("pw"))});
  EXPECT_EQ(only(QStringLiteral("秘密"), Category::Documents).lockedNode, 1);  // the folder above locks it
  EXPECT_EQ(only(QStringLiteral("锁着"), Category::Documents).lockedNode, 3);
  EXPECT_EQ(only(QStringLiteral("打开"), Category::Documents).lockedNode, 0);
  EXPECT_EQ(only(QStringLiteral("已解锁"), Category::Documents).lockedNode, 0);
  // The text of a locked page is not searched: the hits tell nothing of what it holds, whether it
  // is read from the page or from the side text.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "pages" : "side text");
    EXPECT_EQ(find(QStringLiteral("里面"), Category::Documents), LSearch({"日记资料:4:打开的文章", "日记资料:5:已解锁"}));
    ASSERT_TRUE(FillDocSearchTable(*db_).isOk());
  }
}

TEST_F(SearchTest, LibraryItemsOnlyAndUnreadableCategoriesDoNotStopTheOthers) {
  shelf(QStringLiteral("vl_mrmy"), 1, QStringLiteral("坚持就是胜利"), QStringLiteral("1"));  // a folder
  shelf(QStringLiteral("vl_mrmy"), 2, QStringLiteral("坚持"));
  memo(3, QStringLiteral("坚持跑步"), true);
  ASSERT_TRUE(db_->exec(QStringLiteral("drop table succesinfo")).isOk());
  SearchService s(*db_);
  QStringList got;
  const Status st = s.search(QStringLiteral("坚持"), kAllCategories, [&](const QList<SearchHit>& batch) {
    for (const SearchHit& h : batch) got << HitTypeText(h.kind) + QString::number(h.key);
    return true;
  });
  EXPECT_FALSE(st.isOk());
  EXPECT_EQ(got, LSearch({"名言2", "便笺3"}));
}

TEST_F(SearchTest, CancellingStopsTheScan) {
  for (int i = 1; i <= 500; ++i) task(i, QStringLiteral("任务 %1").arg(i));
  SearchService s(*db_);
  std::atomic<bool> cancel{false};
  int batches = 0;
  qsizetype hits = 0;
  ASSERT_TRUE(s.search(QStringLiteral("任务"), kAllCategories,
                       [&](const QList<SearchHit>& batch) {
                         ++batches;
                         hits += batch.size();
                         cancel = true;
                         return true;
                       },
                       [&cancel] { return cancel.load(); })
                  .isOk());
  EXPECT_EQ(batches, 1);
  EXPECT_LT(hits, 500);
}

TEST(SearchCategories, ParsesTheBoxCaptions) {
  EXPECT_EQ(*ParseCategories(QStringLiteral("任务,便签")), Category::Tasks | Category::Memos);
  EXPECT_EQ(*ParseCategories(QStringLiteral("人脉，日记资料, 成功资讯")),
            Category::Contacts | Category::Documents | Category::Library);
  EXPECT_FALSE(ParseCategories(QStringLiteral("任务,便笺")).isOk());  // the box says 便签
}

TEST(HtmlVisibleText, KeepsWordsOfBlocksApartAndDecodes) {
  EXPECT_EQ(HtmlVisibleText(QStringLiteral("<p>a</p><p>b</p>x<b>y</b> &lt;z&gt; 1 < 2")), QStringLiteral("a b xy <z> 1 < 2"));
  EXPECT_EQ(HtmlVisibleText(QStringLiteral("<html><head><title>t</title></head><body>\n  hi\n</body>")),
            QStringLiteral("hi"));
}

// The visible text of ordinary and odd pages, as a stored (UTF-8, read as bytes, ASCII lowered) and
// as an older page (read as text). Hidden parts end at their closing tag; a head that is never
// closed hides nothing, a script or comment that is never closed hides the rest.
struct VisibleCase {
  const char* name;
  const char16_t* page;
  const char16_t* text;
  bool asBytesToo;  // false: the page is not ASCII-lowered the same way as bytes
};

class VisibleTextOfPages : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleTextOfPages, AsTextAndAsStoredBytes) {
  const VisibleCase& c = GetParam();
  const QString page = QString::fromUtf16(c.page);
  EXPECT_EQ(HtmlVisibleText(page), QString::fromUtf16(c.text));
  if (!c.asBytesToo) return;
  DocSearchKind kind = DocSearchKind::Utf8Text;
  const QByteArray body = DocSearchBody("<meta charset=\"utf-8\">" + page.toUtf8(), kind);
  EXPECT_EQ(kind, DocSearchKind::LoweredUtf8);
  EXPECT_EQ(QString::fromUtf8(body), QString::fromUtf16(c.text).toLower());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, VisibleTextOfPages,
    ::testing::Values(
        VisibleCase{"Blocks", u"<p>Aa</p><p>b</p>x<br>y<td>z</td>", u"Aa b x y z", true},
        VisibleCase{"HeadAndTitle", u"<html><head><title>t</title></head><body>\n  hi\n</body>", u"hi", true},
        VisibleCase{"UnclosedHeadsHideNothing", u"<head>x<head>y</body>", u"xy", true},
        VisibleCase{"ManyHeadsOneClose", u"<head><head><head>h</head>tail", u"tail", true},
        VisibleCase{"TitleInsideUnclosedHead", u"<head>a<title>t</title>b", u"ab", true},
        VisibleCase{"ClosedHeadsRepeated", u"<head>a</head><head>b</head>c", u"c", true},
        VisibleCase{"Script", u"<script>var a='<p>';</script>after", u"after", true},
        VisibleCase{"StyleThenText", u"<style>p{}</style>s<style>q</style>t", u"st", true},
        VisibleCase{"UnclosedScriptHidesTheRest", u"before<script>x<p>y", u"before", true},
        VisibleCase{"Comments", u"a<!-- hidden <p> -->b<!-- open", u"ab", true},
        VisibleCase{"UpperCaseTags", u"<HEAD><TITLE>T</TITLE></HEAD>Body<SCRIPT>s</SCRIPT>End", u"BodyEnd", true},
        VisibleCase{"MixedCaseClosingTags", u"a<Script>s</sCRIPT>b<STYLE>p{}</Style >c", u"abc", true},
        VisibleCase{"Entities", u"&amp;&#20013;&#x4e2d;&nbsp;x&bogus;&lt;", u"&中中 x&bogus;<", true},
        VisibleCase{"IdeographicSpace", u"<div>今天　天气</div><div>很好</div>", u"今天 天气 很好", false},
        VisibleCase{"LoneLessThan", u"1 < 2 <x", u"1 < 2", true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
