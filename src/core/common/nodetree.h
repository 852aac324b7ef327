#pragma once
// Trees stored as rows with a parent key (documents, the library): walking them by the pairs
// (key → parent key) read from the table.

#include <QHash>
#include <QList>

#include <utility>

namespace velora {

using ParentPairs = QHash<qint64, qint64>;  // key → parent key (0: the root)

// Everything below `key` with its level, `keyLevel` being key's own: its children first, then
// their children, … Each node once, so a cycle in damaged rows ends the walk.
QList<std::pair<qint64, int>> DescendantsWithLevels(const ParentPairs& parents, qint64 key, int keyLevel);

// `key` followed by everything stored beneath it, each once.
QList<qint64> WithDescendants(const ParentPairs& parents, qint64 key);

// Whether `ancestor` is `key` or above it, on the walk up from `key` (bounded, in case of a stored
// cycle).
bool IsAtOrBelow(const ParentPairs& parents, qint64 key, qint64 ancestor);

// The number of steps from `key` up to the root (0 for the root itself), at most `limit` + 1 so a
// cycle ends.
int TreeDepth(const ParentPairs& treeParent, qint64 key, qsizetype limit);

// The node at `key` of a tree held as a list with an index, or nullptr.
template <typename Node>
const Node* NodeAt(const QList<Node>& nodes, const QHash<qint64, int>& indexOf, qint64 key) {
  const auto it = indexOf.find(key);
  return it == indexOf.end() ? nullptr : &nodes.at(*it);
}

}  // namespace velora
