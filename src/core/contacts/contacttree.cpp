// Contacts: the group tree held in memory.

#include "contacts/contactservice.h"

#include "accounts/users.h"
#include "common/apppaths.h"
#include "contacts/contactservice_parts.h"
#include "crypto/cipher.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "text/gb18030.h"
#include "text/labeltext.h"
#include "text/pinyin.h"
#include "text/strings.h"

namespace velora::contacts {

// ---------------------------------------------------------------------------------------------
// ContactTree

void ContactTree::clear() {
  // Empties all three maps together, so no parent or child link can outlive its node.
  nodes_.clear();
  parent_.clear();
  children_.clear();
}

const ContactEntry* ContactTree::node(qint64 key) const {
  auto it = nodes_.constFind(key);
  return it == nodes_.cend() ? nullptr : &it.value();
}

ContactEntry* ContactTree::node(qint64 key) {
  auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : &it.value();
}

// Keys without children, including a leaf or an unknown key, get one shared empty list, so callers
// can loop over any key without a lookup check.
const QList<qint64>& ContactTree::childrenOf(qint64 key) const {
  static const QList<qint64> none;
  auto it = children_.constFind(key);
  return it == children_.cend() ? none : it.value();
}

// Counts steps up to the root; a key missing from nodes_ also ends the walk. Example: contact 9 in
// group 5 at the top gives 9 → 5 → 0, so depth 2; the root 0 has depth 0.
int ContactTree::depthOf(qint64 key) const {
  int depth = 0;
  while (key != 0 && nodes_.contains(key)) {
    ++depth;
    key = parentOf(key);
  }
  return depth;
}

// The parent test comes before the root test, so with ofKey 0 every node in the tree counts as a
// descendant of the root.
bool ContactTree::isDescendant(qint64 key, qint64 ofKey) const {
  if (!nodes_.contains(key) || key == ofKey) return false;
  for (qint64 p = parentOf(key);; p = parentOf(p)) {
    if (p == ofKey) return true;
    if (p == 0) return false;
  }
}

// Starts from the root's children, so the key 0 itself never appears in the result.
QList<qint64> ContactTree::preorder() const {
  QList<qint64> out;
  out.reserve(nodes_.size());
  for (qint64 child : childrenOf(0)) out += subtree(child);
  return out;
}

QList<qint64> ContactTree::subtree(qint64 key) const {
  QList<qint64> out;
  QList<qint64> stack{key};
  while (!stack.isEmpty()) {
    const qint64 k = stack.takeLast();
    out << k;
    const QList<qint64>& kids = childrenOf(k);
    // Children go on the stack in reverse so takeLast pops the first child first, giving preorder.
    // Example: 1 with children 2 and 3, and 4 under 2, yields 1,2,4,3.
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) stack << *it;
  }
  return out;
}

// A contact's path starts at its group, a group's path includes itself; names join root-first with
// '/', and the root gives an empty string.
QString ContactTree::groupPath(qint64 key) const {
  QStringList names;
  const ContactEntry* n = node(key);
  qint64 k = n && n->isGroup() ? key : parentOf(key);
  while (k != 0) {
    const ContactEntry* g = node(k);
    if (!g) break;
    names.prepend(g->name);
    k = parentOf(k);
  }
  return names.join(u'/');
}

qint64 ContactTree::groupOf(qint64 selected) const {
  const ContactEntry* n = node(selected);
  if (!n) return 0;
  return n->isGroup() ? selected : parentOf(selected);
}

void ContactTree::append(ContactEntry entry, qint64 parent) { insert(std::move(entry), parent, -1); }

void ContactTree::insert(ContactEntry entry, qint64 parent, int position) {
  const qint64 key = entry.key;
  nodes_.insert(key, std::move(entry));
  attach(key, parent, position);
}

void ContactTree::detach(qint64 key) {
  auto it = parent_.find(key);
  if (it == parent_.end()) return;
  children_[it.value()].removeOne(key);
  parent_.erase(it);
}

void ContactTree::attach(qint64 key, qint64 parent, int position) {
  QList<qint64>& kids = children_[parent];
  // A negative or too-large position appends. Example: three children and position 7 put the key
  // at index 3.
  if (position < 0 || position > kids.size()) position = int(kids.size());
  kids.insert(position, key);
  parent_.insert(key, parent);
}

void ContactTree::remove(qint64 key) {
  // The subtree is gathered before anything is detached; only the top key is taken out of its
  // parent's list, and the inner nodes' own child lists are dropped whole.
  const QList<qint64> all = subtree(key);
  detach(key);
  for (qint64 k : all) {
    nodes_.remove(k);
    parent_.remove(k);
    children_.remove(k);
  }
}

}  // namespace velora::contacts
