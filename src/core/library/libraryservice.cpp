/*
 * Stores two shelves, sayings and articles. Each shelf is one flat table of tree rows holding a
 * key, a parent key, a level, a type and a sibling index, with titles kept as enciphered hex.
 * loadTree turns these rows into a LibTree and decides where each row actually sits. insert, move
 * and remove reload that tree and the stored parent links inside their own transaction, so
 * placement and the writes that follow see the same rows. New keys are the largest stored key plus
 * one, and times come from an injectable clock.
 */
#include "library/libraryservice.h"

#include "common/nodetree.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"

#include <QSet>

namespace velora::library {

namespace {

// Any shelf other than Sayings maps to the article table.
QString tableOf(Shelf shelf) { return shelf == Shelf::Sayings ? QStringLiteral("vl_mrmy") : QStringLiteral("succesinfo"); }

// Surrounding whitespace is trimmed from the stored hex before it reaches the cipher.
QString decipher(const QString& stored) { return HexDecrypt(stored.trimmed(), FieldKey()); }

Result<QString> encipher(const QString& text) { return HexEncrypt(text, FieldKey()); }

}  // namespace

const LibNode* LibTree::node(qint64 key) const { return NodeAt(nodes, indexOf, key); }

// The depth follows the placed parents in treeParent, not the stored nodelevel column.
int LibTree::treeLevel(qint64 key) const { return TreeDepth(treeParent, key, nodes.size()); }

LibraryService::LibraryService(db::Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

QString LibraryService::rootTitle(Shelf shelf) {
  return QString::fromUtf16(shelf == Shelf::Sayings ? kSayingsRoot : kArticlesRoot);
}

// Falls back to the system clock when no clock was given, and drops the milliseconds; for example,
// 10:15:30.457 becomes 10:15:30.000.
QDateTime LibraryService::now() const {
  QDateTime t = clock_ ? clock_() : QDateTime::currentDateTime();
  return t.addMSecs(-t.time().msec());
}

Result<LibTree> LibraryService::loadTree(Shelf shelf) {
  LibTree tree;
  tree.shelf = shelf;
  const bool articles = shelf == Shelf::Articles;
  // Rows are sorted by stored level first, so a parent row is read before its children whenever
  // its stored level is lower. Within a level, nodetype "1" (folders) sorts ahead of "2", then
  // rows sort by sibling index and key.
  const QString sql = QStringLiteral("SELECT keyid,nodetitle,nodeparentkey,nodelevel,nodetype,nodeindex") +
                      (articles ? QStringLiteral(",createdate,updatedate") : QString()) + QStringLiteral(" FROM ") +
                      tableOf(shelf) + QStringLiteral(" ORDER BY nodelevel,nodetype,nodeindex,keyid");
  Status st = db_.scan(sql, {}, [&tree, articles](const db::RowView& r) {
    LibNode n;
    n.key = r.integer(0);
    n.title = decipher(r.text(1));
    n.parentKey = r.integer(2);
    n.level = int(r.integer(3));
    // Only a trimmed "1" marks a folder; any other stored value reads as an item.
    n.type = r.text(4).trimmed() == u"1" ? NodeType::Folder : NodeType::Item;
    n.index = int(r.integer(5));
    if (articles) {
      n.created = r.dateTime(6);
      n.updated = r.dateTime(7);
    }
    tree.nodes.append(std::move(n));
    return true;
  });
  if (!st) return Result<LibTree>::fail(st.error());
  QHash<qint64, int> levelOf;  // tree level of each placed row
  for (int i = 0; i < tree.nodes.size(); ++i) {
    const LibNode& n = tree.nodes.at(i);
    if (n.key == 0 || tree.indexOf.contains(n.key)) continue;  // key 0 is the root's; a duplicate keeps its first row
    tree.indexOf.insert(n.key, i);
    qint64 parent = 0;
    // Rows come level by level: the parent is one placed at the level above with that key, and
    // only a folder can hold rows; otherwise the row goes directly under the root.
    if (n.parentKey != 0 && n.parentKey != n.key && levelOf.value(n.parentKey, -1) == n.level - 1 &&
        tree.nodes.at(tree.indexOf.value(n.parentKey)).type == NodeType::Folder)
      parent = n.parentKey;
    tree.treeParent.insert(n.key, parent);
    // A row pushed under the root records level 1 whatever its stored level, and its children are
    // checked against that. Take a chain with stored levels 1, 3 and 4: the level-3 row finds its
    // parent at 1, not 2, and goes under the root; the level-4 row then finds its parent at 1, not
    // 3, and goes under the root too.
    levelOf.insert(n.key, parent == 0 ? 1 : n.level);
    tree.children[parent].append(n.key);
  }
  return Result<LibTree>::ok(std::move(tree));
}

// Reads one row without placing it, so parentKey and level are the stored values, which may differ
// from where loadTree puts the row. Article dates are not read.
Result<LibNode> LibraryService::node(Shelf shelf, qint64 key) {
  auto rows = db_.query(QStringLiteral("SELECT keyid,nodetitle,nodeparentkey,nodelevel,nodetype,nodeindex FROM ") +
                            tableOf(shelf) + QStringLiteral(" WHERE keyid=?"),
                        {key});
  if (!rows) return Result<LibNode>::fail(rows.error());
  if (rows->isEmpty()) return Result<LibNode>::fail(QStringLiteral("没有这一项：") + QString::number(key));
  const db::Row& r = rows->first();
  LibNode n;
  n.key = r.integer(QStringLiteral("keyid"));
  n.title = decipher(r.text(QStringLiteral("nodetitle")));
  n.parentKey = r.integer(QStringLiteral("nodeparentkey"));
  n.level = int(r.integer(QStringLiteral("nodelevel")));
  n.type = r.text(QStringLiteral("nodetype")).trimmed() == u"1" ? NodeType::Folder : NodeType::Item;
  n.index = int(r.integer(QStringLiteral("nodeindex")));
  return Result<LibNode>::ok(n);
}

Result<QString> LibraryService::sayingText(qint64 key) {
  auto v = db_.scalar(QStringLiteral("SELECT nodetitle FROM vl_mrmy WHERE keyid=?"), {key});
  if (!v) return Result<QString>::fail(v.error());
  return Result<QString>::ok(decipher(v->toString()));
}

Result<QByteArray> LibraryService::articleBody(qint64 key) {
  auto v = db_.scalar(QStringLiteral("SELECT msgfiles FROM succesinfo WHERE keyid=?"), {key});
  if (!v) return Result<QByteArray>::fail(v.error());
  // Older rows may hold the body as text rather than a blob.
  return Result<QByteArray>::ok(v->typeId() == QMetaType::QString ? v->toString().toUtf8() : v->toByteArray());
}

// The saying is trimmed before it is enciphered; an enciphering failure writes nothing.
Status LibraryService::saveSaying(qint64 key, const QString& text) {
  auto hex = encipher(text.trimmed());
  if (!hex) return Status::fail(hex.error());
  return db_.exec(QStringLiteral("UPDATE vl_mrmy SET nodetitle=? WHERE keyid=?"), {*hex, key});
}

// The title is trimmed and updatedate is stamped with now(). The body bytes are stored as given,
// and createdate is left untouched.
Status LibraryService::saveArticle(qint64 key, const QString& title, const QByteArray& rtf) {
  auto hex = encipher(title.trimmed());
  if (!hex) return Status::fail(hex.error());
  return db_.exec(QStringLiteral("UPDATE succesinfo SET nodetitle=?,updatedate=?,msgfiles=? WHERE keyid=?"),
                  {*hex, now(), rtf, key});
}

// An empty table gives 1. A negative largest key is clamped to 0 first, so the result is at least
// 1; for example, a largest key of 41 gives 42.
Result<qint64> LibraryService::nextKey(Shelf shelf) {
  auto v = db_.scalar(QStringLiteral("SELECT max(keyid) FROM ") + tableOf(shelf));
  if (!v) return Result<qint64>::fail(v.error());
  return Result<qint64>::ok(v->isNull() ? 1 : std::max<qint64>(0, v->toLongLong()) + 1);
}

// Resolves where a new row goes and the tree level of that parent. The root gives (0, 0). An item
// given as the parent is replaced by its placed parent, so the new row becomes its sibling. An
// unknown key fails. For example, an item under folder 5 at tree level 2 yields (5, 2).
Result<std::pair<qint64, int>> LibraryService::parentFor(Shelf shelf, qint64 parent) {
  using R = Result<std::pair<qint64, int>>;
  if (parent == 0) return R::ok({0, 0});
  auto tree = loadTree(shelf);
  if (!tree) return R::fail(tree.error());
  const LibNode* n = tree->node(parent);
  if (!n) return R::fail(QStringLiteral("没有这一项：") + QString::number(parent));
  if (n->type == NodeType::Item) parent = tree->treeParent.value(parent, 0);
  return R::ok({parent, parent == 0 ? 0 : tree->treeLevel(parent)});
}

// The title is enciphered before the transaction starts. Inside it, the count of stored rows with
// the resolved parent key becomes the new nodeindex, and the level is the parent's tree level plus
// one. Folders store type "1" and items "2"; articles get equal create and update times.
Result<qint64> LibraryService::insert(Shelf shelf, qint64 parentKey, NodeType type, const QString& title) {
  auto hex = encipher(title);
  if (!hex) return Result<qint64>::fail(hex.error());
  qint64 key = -1;
  Status st = db_.transaction([&]() -> Status {
    auto parent = parentFor(shelf, parentKey);
    if (!parent) return Status::fail(parent.error());
    auto count = db_.scalar(QStringLiteral("SELECT count(*) FROM ") + tableOf(shelf) +
                                QStringLiteral(" WHERE nodeparentkey=?"),
                            {parent->first});
    if (!count) return Status::fail(count.error());
    auto next = nextKey(shelf);
    if (!next) return Status::fail(next.error());
    key = *next;
    const QString typeText = type == NodeType::Folder ? QStringLiteral("1") : QStringLiteral("2");
    if (shelf == Shelf::Sayings)
      return db_.exec(QStringLiteral("INSERT INTO vl_mrmy (keyid,nodetitle,nodelevel,nodeparentkey,nodetype,nodeindex) "
                                     "VALUES (?,?,?,?,?,?)"),
                      {key, *hex, parent->second + 1, parent->first, typeText, count->toLongLong()});
    const QDateTime t = now();
    return db_.exec(QStringLiteral("INSERT INTO succesinfo (keyid,nodetitle,nodelevel,nodeparentkey,nodetype,nodeindex,"
                                   "createdate,updatedate) VALUES (?,?,?,?,?,?,?,?)"),
                    {key, *hex, parent->second + 1, parent->first, typeText, count->toLongLong(), t, t});
  });
  if (!st) return Result<qint64>::fail(st.error());
  return Result<qint64>::ok(key);
}

Result<qint64> LibraryService::newItem(Shelf shelf, qint64 parent) {
  // Article titles end in the two-digit year, month and day, six digits in all.
  const QString title = shelf == Shelf::Sayings
                            ? QString::fromUtf16(kNewSaying)
                            : QString::fromUtf16(kNewArticlePrefix) + now().date().toString(QStringLiteral("yyMMdd"));
  return insert(shelf, parent, NodeType::Item, title);
}

Result<qint64> LibraryService::newFolder(Shelf shelf, qint64 parent) {
  return insert(shelf, parent, NodeType::Folder,
                QString::fromUtf16(shelf == Shelf::Sayings ? kNewSayingFolder : kNewArticleFolder));
}

Status LibraryService::rename(Shelf shelf, qint64 key, const QString& title) {
  // Key 0 stands for the root, which has no row of its own to rename.
  if (key == 0) return Status::fail(QStringLiteral("不能重命名根节点"));
  auto hex = encipher(title.trimmed());
  if (!hex) return Status::fail(hex.error());
  return db_.exec(QStringLiteral("UPDATE ") + tableOf(shelf) + QStringLiteral(" SET nodetitle=? WHERE keyid=?"),
                  {*hex, key});
}

// Uses the stored parent column of every row, including rows that loadTree placed under the root.
// A key stored twice keeps the pair read last.
Result<QHash<qint64, qint64>> LibraryService::parentPairs(Shelf shelf) {
  QHash<qint64, qint64> parents;
  Status st = db_.scan(QStringLiteral("SELECT keyid,nodeparentkey FROM ") + tableOf(shelf), {},
                       [&parents](const db::RowView& r) {
                         parents.insert(r.integer(0), r.integer(1));
                         return true;
                       });
  if (!st) return Result<QHash<qint64, qint64>>::fail(st.error());
  return Result<QHash<qint64, qint64>>::ok(std::move(parents));
}

// Gives false and writes nothing in these cases: the key is the root or the target itself, the key
// is unknown, the target is not a folder, or the target lies within the moved subtree.
Result<bool> LibraryService::move(Shelf shelf, qint64 key, qint64 targetFolder) {
  if (key == 0 || key == targetFolder) return Result<bool>::ok(false);
  const QString table = tableOf(shelf);
  bool moved = false;
  Status st = db_.transaction([&]() -> Status {
    auto tree = loadTree(shelf);
    if (!tree) return Status::fail(tree.error());
    const LibNode* self = tree->node(key);
    if (!self) return Status::ok();
    int targetLevel = 0;
    if (targetFolder != 0) {
      const LibNode* target = tree->node(targetFolder);
      if (!target || target->type != NodeType::Folder) return Status::ok();
      targetLevel = tree->treeLevel(targetFolder);
    }
    auto parents = parentPairs(shelf);
    if (!parents) return Status::fail(parents.error());
    // Never into its own subtree.
    if (IsAtOrBelow(*parents, targetFolder, key)) return Status::ok();
    // When dropped on its current parent, the row moves to the front. With siblings at 0 and 2 and
    // the moved row at 1, the siblings become 1 and 3 and the moved row takes 0.
    if (tree->treeParent.value(key, 0) == targetFolder) {
      if (Status s = db_.exec(QStringLiteral("UPDATE ") + table +
                                  QStringLiteral(" SET nodeindex=nodeindex+1 WHERE nodeparentkey=? AND keyid<>?"),
                              {targetFolder, key});
          !s)
        return s;
      if (Status s = db_.exec(QStringLiteral("UPDATE ") + table +
                                  QStringLiteral(" SET nodeindex=0,nodeparentkey=?,nodelevel=? WHERE keyid=?"),
                              {targetFolder, targetLevel + 1, key});
          !s)
        return s;
    } else {
      // Last among the target's children; the siblings keep their own positions.
      auto last = db_.scalar(QStringLiteral("SELECT coalesce(max(nodeindex),-1) FROM ") + table +
                                 QStringLiteral(" WHERE nodeparentkey=? AND keyid<>?"),
                             {targetFolder, key});
      if (!last) return Status::fail(last.error());
      // coalesce gives -1 when the target has no other children, so the row lands at index 0.
      if (Status s = db_.exec(QStringLiteral("UPDATE ") + table +
                                  QStringLiteral(" SET nodeindex=?,nodeparentkey=?,nodelevel=? WHERE keyid=?"),
                              {last->toLongLong() + 1, targetFolder, targetLevel + 1, key});
          !s)
        return s;
    }
    // Rewrites nodelevel for each key and level that DescendantsWithLevels gives for the moved
    // row, counted from its new level and following the stored parent pairs.
    for (const auto& [c, level] : DescendantsWithLevels(*parents, key, targetLevel + 1))
      if (Status s = db_.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET nodelevel=? WHERE keyid=?"),
                              {level, c});
          !s)
        return s;
    moved = true;
    return Status::ok();
  });
  if (!st) return Result<bool>::fail(st.error());
  return Result<bool>::ok(moved);
}

Result<QList<qint64>> LibraryService::remove(Shelf shelf, qint64 key) {
  QList<qint64> gone;
  // The root cannot be removed, and an unknown key leaves the list empty. The keys returned are
  // exactly the rows deleted.
  if (key == 0) return Result<QList<qint64>>::ok(gone);
  Status st = db_.transaction([&]() -> Status {
    auto parents = parentPairs(shelf);
    if (!parents) return Status::fail(parents.error());
    if (!parents->contains(key)) return Status::ok();
    // Everything stored beneath goes, also rows the tree placed elsewhere: keys are reused
    // (largest + 1), and a left-behind row would turn up under a new folder of the same key.
    gone = WithDescendants(*parents, key);
    for (qint64 g : gone)
      if (Status s = db_.exec(QStringLiteral("DELETE FROM ") + tableOf(shelf) + QStringLiteral(" WHERE keyid=?"), {g});
          !s)
        return s;
    return Status::ok();
  });
  if (!st) return Result<QList<qint64>>::fail(st.error());
  return Result<QList<qint64>>::ok(std::move(gone));
}

Result<std::optional<Pick>> LibraryService::pick(Shelf shelf, qint64 afterKey, const std::function<int(int)>& random) {
  using R = Result<std::optional<Pick>>;
  const QString sql = QStringLiteral("SELECT keyid FROM ") + tableOf(shelf) +
                      QStringLiteral(" WHERE nodetype='2' AND keyid>? ORDER BY keyid");
  // Makes two passes: first the items after afterKey, then all items from the start, so picking
  // wraps round. With items 3, 7 and 9 and afterKey 9, the first pass finds nothing and the second
  // chooses among all three. With afterKey 0, an empty first pass already covers every item, so
  // the loop stops.
  for (qint64 after : {afterKey, qint64(0)}) {
    QList<qint64> keys;
    Status st = db_.scan(sql, {after}, [&keys](const db::RowView& r) {
      keys.append(r.integer(0));
      return true;
    });
    if (!st) return R::fail(st.error());
    if (keys.isEmpty()) {
      if (after == 0) break;
      continue;
    }
    // random receives the candidate count and returns an index. Without it, or when its answer is
    // out of range, the first candidate is taken.
    int i = random ? random(int(keys.size())) : 0;
    if (i < 0 || i >= keys.size()) i = 0;
    auto title = db_.scalar(QStringLiteral("SELECT nodetitle FROM ") + tableOf(shelf) + QStringLiteral(" WHERE keyid=?"),
                            {keys.at(i)});
    if (!title) return R::fail(title.error());
    return R::ok(Pick{keys.at(i), decipher(title->toString())});
  }
  // Reached only when the shelf holds no items at all.
  return R::ok(std::nullopt);
}

}  // namespace velora::library
