/*
 * Walks a tree stored as a key → parent map. childrenOf inverts the map once so the downward walks
 * can go breadth-first from a key, and a seen set keeps each node to one visit. The upward walks
 * follow parent keys until they reach 0, and they stop after a bounded number of steps so that a
 * cycle in stored rows ends them.
 */
#include "common/nodetree.h"

#include <QSet>

namespace velora {

namespace {

// Each child is appended to its parent's list in the hash's iteration order, so siblings come out
// in no fixed order. Nodes at the root level collect under key 0.
QHash<qint64, QList<qint64>> childrenOf(const ParentPairs& parents) {
  QHash<qint64, QList<qint64>> kids;
  for (auto it = parents.cbegin(); it != parents.cend(); ++it) kids[it.value()].append(it.key());
  return kids;
}

}  // namespace

QList<std::pair<qint64, int>> DescendantsWithLevels(const ParentPairs& parents, qint64 key, int keyLevel) {
  const QHash<qint64, QList<qint64>> kids = childrenOf(parents);
  QList<std::pair<qint64, int>> below;
  // The frontier holds one level at a time. Example: a key at level 2 with children A and B, where
  // A has child C, gives (A,3), (B,3), (C,4). The key itself is not in the result.
  QList<qint64> frontier{key};
  QSet<qint64> seen{key};
  int level = keyLevel;
  while (!frontier.isEmpty()) {
    QList<qint64> next;
    for (qint64 p : frontier)
      for (qint64 c : kids.value(p))
        if (!seen.contains(c)) {
          seen.insert(c);
          next.append(c);
        }
    // The level is raised before the new frontier is recorded, so the children of a key at level
    // keyLevel get keyLevel + 1.
    ++level;
    for (qint64 c : next) below.append({c, level});
    frontier = std::move(next);
  }
  return below;
}

QList<qint64> WithDescendants(const ParentPairs& parents, qint64 key) {
  const QHash<qint64, QList<qint64>> kids = childrenOf(parents);
  // `all` doubles as the queue: i walks along it while the loop appends to its end, so the result
  // comes out breadth-first with key first.
  QList<qint64> all{key};
  QSet<qint64> seen{key};
  for (int i = 0; i < all.size(); ++i)
    for (qint64 c : kids.value(all.at(i)))
      if (!seen.contains(c)) {
        seen.insert(c);
        all.append(c);
      }
  return all;
}

bool IsAtOrBelow(const ParentPairs& parents, qint64 key, qint64 ancestor) {
  qint64 up = key;
  // The guard allows parents.size() + 1 steps, enough to pass every stored key once; a cycle that
  // does not hold `ancestor` then yields false. An `ancestor` of 0 never matches, because the loop
  // stops at 0 first.
  for (int guard = 0; up != 0 && guard <= parents.size(); ++guard) {
    if (up == ancestor) return true;
    up = parents.value(up, 0);
  }
  return false;
}

int TreeDepth(const ParentPairs& treeParent, qint64 key, qsizetype limit) {
  int level = 0;
  // Example: key 5 whose parent is 3, whose parent is 0, gives 2.
  while (key != 0 && level <= limit) {
    key = treeParent.value(key, 0);
    ++level;
  }
  return level;
}

}  // namespace velora
