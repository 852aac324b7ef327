#pragma once
// The success library: sayings (table vl_mrmy) and recommended articles (table succesinfo), each a
// tree of folders under its own root, with enciphered captions. Articles carry an RTF body.
// Also the desk calendar's picks: a daily saying and article titles.

#include "common/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velora {

namespace db {
class Database;
}

namespace library {

inline constexpr char16_t kSayingsRoot[] = u"名人名言";
inline constexpr char16_t kArticlesRoot[] = u"推荐资料";
inline constexpr char16_t kNewSaying[] = u"名言";
inline constexpr char16_t kNewArticlePrefix[] = u"推荐资料";
inline constexpr char16_t kNewSayingFolder[] = u"我的名言";
inline constexpr char16_t kNewArticleFolder[] = u"我的资料";

enum class Shelf { Sayings, Articles };

enum class NodeType { Folder = 1, Item = 2 };

struct LibNode {
  qint64 key = 0;
  qint64 parentKey = 0;  // as stored
  int level = 1;         // as stored
  int index = 0;
  NodeType type = NodeType::Item;
  QString title;  // deciphered
  QDateTime created;  // articles only
  QDateTime updated;
};

// One shelf as the tree shows it: its root (key 0) and every row under its tree parent.
struct LibTree {
  Shelf shelf = Shelf::Articles;
  QList<LibNode> nodes;                   // in query order: level by level, folders first
  QHash<qint64, int> indexOf;             // key → position in nodes
  QHash<qint64, qint64> treeParent;       // key → parent in the tree (0: the root)
  QHash<qint64, QList<qint64>> children;  // parent key (0: the root) → children in order
  const LibNode* node(qint64 key) const;
  int treeLevel(qint64 key) const;  // 0 for the root
};

struct Pick {
  qint64 key = 0;
  QString text;  // deciphered saying or article title
};

class LibraryService {
 public:
  using Clock = std::function<QDateTime()>;
  explicit LibraryService(db::Database& db, Clock clock = {});

  static QString rootTitle(Shelf shelf);

  Result<LibTree> loadTree(Shelf shelf);
  Result<LibNode> node(Shelf shelf, qint64 key);

  // Bodies: a saying's text, an article's stored RTF (empty when none).
  Result<QString> sayingText(qint64 key);
  Result<QByteArray> articleBody(qint64 key);

  // Saves trim the caption; an article's update time becomes now.
  Status saveSaying(qint64 key, const QString& text);
  Status saveArticle(qint64 key, const QString& title, const QByteArray& rtf);

  // New rows under `parent` (an item stands for its own parent; 0 is the root). A new article is
  // titled "推荐资料" + yyMMdd, a new saying "名言", a folder "我的资料" / "我的名言". The key is
  // the largest + 1, taken inside the insert's transaction.
  Result<qint64> newItem(Shelf shelf, qint64 parent);
  Result<qint64> newFolder(Shelf shelf, qint64 parent);
  Status rename(Shelf shelf, qint64 key, const QString& title);

  // Moves a row with its subtree under a folder or the root. Refused (false) for the root, onto an
  // item, onto itself or into its own subtree. Onto its own parent it becomes the first child,
  // elsewhere the last; the subtree's levels follow.
  Result<bool> move(Shelf shelf, qint64 key, qint64 targetFolder);
  // Deletes the row and everything stored beneath it; returns the keys gone.
  Result<QList<qint64>> remove(Shelf shelf, qint64 key);

  // The desk calendar's pick: a random saying (or article) with a key above `afterKey`, starting
  // again from the first when none is left. `random(n)` gives 0…n−1. Nothing when the shelf has no items.
  Result<std::optional<Pick>> pick(Shelf shelf, qint64 afterKey, const std::function<int(int)>& random);

 private:
  QDateTime now() const;
  Result<qint64> nextKey(Shelf shelf);
  // The folder a new row goes into, with that folder's stored level (0 for the root).
  Result<std::pair<qint64, int>> parentFor(Shelf shelf, qint64 parent);
  Result<qint64> insert(Shelf shelf, qint64 parent, NodeType type, const QString& title);
  Result<QHash<qint64, qint64>> parentPairs(Shelf shelf);

  db::Database& db_;
  Clock clock_;
};

}  // namespace library
}  // namespace velora
