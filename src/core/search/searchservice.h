#pragma once
// The search across tasks, contacts, documents, the success library and memos: a scan that reads
// each kind as its own view shows it (enciphered columns deciphered) and matches the keyword as a
// substring, Latin letters case-insensitively. Article pages are matched through their visible text
// kept beside them (search/docsearchindex.h), or their page where that is missing.

#include "common/result.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velora {
namespace db {
class Database;
}

namespace search {

enum class HitKind { Task, Contact, Document, Saying, Article, Memo };
// The type column of a hit: "任务", "人脉", "日记资料", "名言", "推荐资料", "便笺".
QString HitTypeText(HitKind kind);

// The type boxes of the window, in its order.
enum class Category { Tasks = 1, Contacts = 2, Documents = 4, Library = 8, Memos = 16 };
Q_DECLARE_FLAGS(Categories, Category)
inline constexpr Categories kAllCategories = Categories(31);
// The box captions: "任务", "人脉", "日记资料", "成功资讯", "便签".
QString CategoryCaption(Category category);
QList<Category> CategoryOrder();
// Box captions separated by commas, as the command line takes them; nullopt-like failure names the
// unknown caption.
Result<Categories> ParseCategories(const QString& captions);

struct SearchHit {
  HitKind kind = HitKind::Task;
  qint64 key = 0;
  QString caption;  // the record's title as its view shows it, on one line
  // Documents: the nearest protected node that is still locked on the way from the article up to the
  // root (the article itself first); 0 when the article opens directly.
  qint64 lockedNode = 0;
};

// The visible text of an HTML page: tags, comments, scripts and styles dropped, the common entities
// decoded, runs of white space made one space.
QString HtmlVisibleText(const QString& html);

class SearchService {
 public:
  explicit SearchService(db::Database& db);

  // Hits are handed over in batches, in the window's order; `onBatch` returning false, or
  // `cancelled` answering true (asked between rows, from the scanning thread), stops the scan. A category whose read fails contributes nothing; the others are
  // still searched (the failures are returned joined, the hits stand). An empty keyword finds nothing.
  using BatchSink = std::function<bool(const QList<SearchHit>& batch)>;
  Status search(const QString& keyword, Categories categories, const BatchSink& onBatch,
                const std::function<bool()>& cancelled = {});
  // All hits at once.
  Result<QList<SearchHit>> searchAll(const QString& keyword, Categories categories);

  // For a connection kept for searching as the user types: pages stay deciphered in memory
  // between searches; articles lacking their side text row get one, and the side text, by far
  // the most that is read, is read once now.
  void warmUp();

 private:
  db::Database& db_;
};

}  // namespace search
}  // namespace velora

Q_DECLARE_OPERATORS_FOR_FLAGS(velora::search::Categories)
