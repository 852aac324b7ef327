/*
 * Fills a user database with reproducible sample folders and articles, all inside one transaction.
 * A shift-and-xor generator seeded from options.seed drives every choice: picture sizes and bytes,
 * which folder an article joins, its text, its times and its picture pack. The order of the rng
 * calls is therefore part of the output, and inserting or moving a draw changes every row after
 * it. Picture files are written to a temporary folder first and then packed into articles through
 * AppendToImagePack. Each article's HTML is stored both in dydoc and in the search index.
 */
#include "documents/demodocs.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "crypto/cipher.h"
#include "formats/imagepack.h"
#include "search/docsearchindex.h"
#include "storage/database.h"

namespace velora::docs {

namespace {

// A small generator of our own, so the data does not depend on the library's random engine.
struct Rng {
  // The state must never be zero, since a zero state stays zero forever. The seeding in
  // GenerateDemoDocuments adds a constant, so seed 0 starts at a non-zero state.
  quint64 s;
  quint64 next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // Results fall in 0 to n - 1 by modulo, so n must be positive.
  int below(int n) { return int(next() % quint64(n)); }
};

const char16_t* const kTopics[] = {u"读书笔记", u"旅行见闻", u"工作总结", u"家庭琐事", u"学习心得", u"健康记录",
                                   u"美食做法", u"电影观后", u"项目计划", u"随想"};
const char16_t* const kSentences[] = {
    u"今天天气晴朗，早上去公园散步，看到很多人在打太极拳。",
    u"下午整理了上周的会议记录，把待办事项分给了各位同事。",
    u"晚上读了几章书，作者对历史细节的描写非常生动。",
    u"周末和家人一起包饺子，孩子们学得很认真。",
    u"这道菜的关键在于火候，先大火后小火，出锅前淋一点香油。",
    u"计划下个月去杭州看看西湖，顺便拜访老同学。",
    u"坚持每天走一万步，已经连续三十天了。",
    u"项目第二阶段的需求已经确认，开发预计需要六周。"};

// Builds one article's HTML: 4 to 9 paragraphs of 3 to 7 random sentences each. After the p-th
// paragraph comes the p-th picture name under template.files/. About one page in four also gets a
// four-row table.
QString page(Rng& rng, const QString& title, const QStringList& pictures) {
  QString html = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                                "<title>") +
                 title + QStringLiteral("</title></head><body><h2>") + title + QStringLiteral("</h2>");
  const int paragraphs = 4 + rng.below(6);
  for (int p = 0; p < paragraphs; ++p) {
    html += QStringLiteral("<p>");
    const int sentences = 3 + rng.below(5);
    // The bound 8 matches the number of entries in kSentences; adding a sentence means raising it
    // too.
    for (int s = 0; s < sentences; ++s) html += QString::fromUtf16(kSentences[rng.below(8)]);
    html += QStringLiteral("</p>");
    if (p < pictures.size())
      html += QStringLiteral("<p><img src=\"template.files/") + pictures.at(p) + QStringLiteral("\"></p>");
  }
  if (rng.below(4) == 0) {
    html += QStringLiteral("<table border=\"1\"><tr><th>项目</th><th>数量</th></tr>");
    for (int r = 0; r < 4; ++r)
      html += QStringLiteral("<tr><td>第%1项</td><td>%2</td></tr>").arg(r + 1).arg(rng.below(100));
    html += QStringLiteral("</table>");
  }
  return html + QStringLiteral("</body></html>");
}

}  // namespace

Result<DemoDocumentOutcome> GenerateDemoDocuments(db::Database& db, const DemoDocumentOptions& options) {
  if (options.documents < 1 || options.documents > kMaxDemoDocuments)
    return Result<DemoDocumentOutcome>::fail(QStringLiteral("文档数量超出范围"));
  const QDateTime now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
  Rng rng{options.seed * 0x9E3779B97F4A7C15ull + 0x1234567ull};

  // A few picture files to take into the packs (a PNG signature and noise, 2–8 KB).
  QTemporaryDir pictureDir;
  if (!pictureDir.isValid()) return Result<DemoDocumentOutcome>::fail(QStringLiteral("无法创建临时文件夹"));
  QStringList pictureFiles;
  for (int i = 0; i < 6; ++i) {
    const QString path = pictureDir.filePath(QStringLiteral("demo%1.png").arg(i + 1));
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    // below(6 * 1024) yields 0 to 6143, so files run from 2048 to 8191 bytes, signature included.
    const int size = 2048 + rng.below(6 * 1024);
    while (bytes.size() < size) bytes.append(char(rng.next() & 0xFF));
    QFile f(path);
    // A short write counts as a failure. The temporary folder and its files are removed along with
    // pictureDir when the function returns.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
      return Result<DemoDocumentOutcome>::fail(QStringLiteral("无法写入文件：") + path);
    pictureFiles << path;
  }

  DemoDocumentOutcome outcome;
  Status st = db.transaction([&]() -> Status {
    // New ids continue after the largest existing one, so demo rows are added after the user's
    // documents. An empty table gives NULL, and the ids then start at 1.
    auto max = db.scalar(QStringLiteral("SELECT max(id) FROM dydoc"));
    if (!max) return Status::fail(max.error());
    qint64 nextId = max->isNull() ? 1 : max->toLongLong() + 1;
    auto title = [](const QString& t) { return CipherField(t, QStringLiteral("title"), false); };
    const QDateTime yearAgo = now.addDays(-365);

    // Ten top folders, each with a few sub-folders (one folder per 20 articles or so).
    struct Folder {
      qint64 id;
      int level;
    };
    QList<Folder> folders;
    // There is one top folder per 20 articles, at least 1 and at most 10. For 100 documents that
    // gives 5 top folders with 100 / 20 / 5 - 1 = 0 sub-folders each; for 1000 documents, 10 top
    // folders with 50 / 10 - 1 = 4 each.
    const int topCount = std::min(10, std::max(1, options.documents / 20));
    const int subPerTop = std::max(0, options.documents / 20 / topCount - 1);
    for (int t = 0; t < topCount; ++t) {
      const qint64 topId = nextId++;
      // Top folders are dated an hour apart from a year before now, and their sub-folders share
      // the parent's time.
      const QDateTime made = yearAgo.addSecs(qint64(t) * 3600);
      if (Status s = db.exec(QStringLiteral("INSERT INTO dydoc (id,title,nodelevel,indexnum,parentid,createdate,updatedate,"
                                            "nodetype,bhdoc,bhpsd) VALUES (?,?,1,?,0,?,?,'1',0,'')"),
                             {topId, title(QString::fromUtf16(kTopics[t % 10])), t + 1, made, made});
          !s)
        return s;
      folders.append({topId, 1});
      for (int k = 0; k < subPerTop; ++k) {
        const qint64 subId = nextId++;
        if (Status s = db.exec(QStringLiteral("INSERT INTO dydoc (id,title,nodelevel,indexnum,parentid,createdate,"
                                              "updatedate,nodetype,bhdoc,bhpsd) VALUES (?,?,2,?,?,?,?,'1',0,'')"),
                               {subId, title(QString::fromUtf16(kTopics[t % 10]) + QStringLiteral(" %1").arg(k + 1)), k + 1,
                                topId, made, made});
            !s)
          return s;
        folders.append({subId, 2});
      }
    }
    outcome.folders = int(folders.size());

    // A per-folder counter supplies each article's indexnum, its 1-based position among the
    // articles in that folder.
    QList<int> childCount(folders.size(), 0);
    for (int i = 0; i < options.documents; ++i) {
      // Any folder, top or sub, can receive an article, which then sits one level below it (level
      // 2 or 3).
      const int f = rng.below(int(folders.size()));
      const Folder folder = folders.at(f);
      const QString t = QString::fromUtf16(kTopics[rng.below(10)]) + QStringLiteral(" 第%1篇").arg(i + 1);
      QStringList names;
      QByteArray packBytes;
      // About one article in three draws one to three pictures. A file drawn twice is skipped, so
      // a pack may hold fewer pictures than draws, and names lists only what was packed.
      if (rng.below(3) == 0) {
        const int n = 1 + rng.below(3);
        QBuffer pack(&packBytes);
        pack.open(QIODevice::WriteOnly);
        for (int p = 0; p < n; ++p) {
          const QString file = pictureFiles.at(rng.below(int(pictureFiles.size())));
          const QString name = file.section(u'/', -1);
          if (names.contains(name)) continue;
          names << name;
          if (Status s = AppendToImagePack(pack, file, QStringLiteral("template.files")); !s) return s;
        }
        ++outcome.withPictures;
        outcome.pictures += int(names.size());
      }
      // The creation time is a random hour and second within the year. The update time is up to a
      // week later, capped at now on insert.
      const QDateTime made = yearAgo.addSecs(qint64(rng.below(365 * 24)) * 3600 + rng.below(3600));
      const QDateTime updated = made.addSecs(rng.below(7 * 24 * 3600));
      const qint64 id = nextId++;
      const QByteArray pageBytes = page(rng, t, names).toUtf8();
      if (Status s = db.exec(QStringLiteral("INSERT INTO dydoc (id,title,nodelevel,indexnum,parentid,createdate,updatedate,"
                                            "nodetype,filemsg,imgfiles,bhdoc,bhpsd) VALUES (?,?,?,?,?,?,?,'2',?,?,0,'')"),
                             {id, title(t), folder.level + 1, ++childCount[f], folder.id, made,
                              std::min(updated, now), pageBytes,
                              packBytes.isEmpty() ? QVariant() : QVariant(packBytes)});
          !s)
        return s;
      // The same UTF-8 HTML stored in filemsg is passed to the search row for this id. A failing
      // status returns from the transaction callback.
      if (Status s = search::StoreDocSearchRow(db, id, pageBytes); !s) return s;
      ++outcome.articles;
    }
    return Status::ok();
  });
  if (!st) return Result<DemoDocumentOutcome>::fail(st.error());
  return Result<DemoDocumentOutcome>::ok(outcome);
}

}  // namespace velora::docs
