// ContactService: new groups, renames, moves and deletions in the tree.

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

#include <QSet>

namespace velora::contacts {

// ---------------------------------------------------------------------------------------------
// Tree edits

namespace {

// Rewrites an older row's enciphered columns plain and marks it "2"; a plain row is left alone.
Status rewritePlain(db::Database& db, qint64 key) {
  // The whole row is read so that every enciphered column can be found by name.
  auto rows = db.query(QStringLiteral("select * from userinfo where keyid=?"), {key});
  if (!rows) return Status::fail(rows.error());
  if (rows->isEmpty()) return Status::fail(missingContact(key));
  const db::Row& r = rows->first();
  // A row already marked plain is left alone, so calling this twice does not decipher twice.
  if (r.text(QStringLiteral("kzfield2")) == plainMarker()) return Status::ok();
  QStringList sets;
  Params params;
  // Each enciphered column with a non-blank value is deciphered and written back; blank ones are
  // left as they are. The key is appended after every set value so it binds to the trailing where.
  for (const QString& column : r.columns()) {
    if (!IsCipheredField(column)) continue;
    const QString value = r.text(column);
    if (value.trimmed().isEmpty()) continue;
    sets << column + QStringLiteral("=?");
    params << CipherField(value, column, true);
  }
  sets << QStringLiteral("kzfield2=?");
  params << plainMarker() << key;
  return db.exec(QStringLiteral("update userinfo set ") + sets.join(u',') + QStringLiteral(" where keyid=?"), params);
}

}  // namespace

// Loads the tree on first use. The parent is the selected group, or the group of the selected
// contact, or the root when nothing is selected.
Result<qint64> ContactService::newGroup(std::optional<qint64> selected) {
  using R = Result<qint64>;
  if (!loaded_) {
    if (Status st = load(); !st) return R::fail(st.error());
  }
  const qint64 parent = selected ? tree_.groupOf(*selected) : 0;
  const QString name = S(kNewGroupName);
  qint64 key = 0;
  const Status st = db_.transaction([&]() -> Status {
    if (Status s = db_.exec(QStringLiteral("insert into userinfo (uname,kzfield1,nodelevel,nodeindex,nodeparentkey,"
                                           "nodetype,kzfield2,inserttime) values (?,?,?,0,?,1,?,?)"),
                            {name, PinyinInitials(name), tree_.depthOf(parent) + 1, parent, plainMarker(),
                             QVariant(now())});
        !s)
      return s;
    key = db_.lastInsertId();
    ContactEntry e;
    e.key = key;
    e.kind = kGroupNode;
    e.name = name;
    // The new group goes first among its siblings with nodeindex 0; renumberGroups then reads the
    // tree and writes 1..n to the groups in tree order, so it must see the new node. If
    // renumbering fails, the node is taken out of the tree again.
    tree_.insert(e, parent, 0);
    if (Status s = renumberGroups(parent); !s) {
      tree_.remove(key);
      return s;
    }
    return Status::ok();
  });
  if (!st) return R::fail(st.error());
  return R::ok(key);
}

// Walks the path one name at a time from the root, reusing a group of the same name and creating
// the rest. Every name is length-checked before the transaction, so a too-long part fails before
// anything is inserted. Empty and blank parts are skipped: "A//B" gives A then B. An empty path
// returns 0.
Result<qint64> ContactService::ensureGroupPath(const QString& path) {
  using R = Result<qint64>;
  if (!loaded_) {
    if (Status st = load(); !st) return R::fail(st.error());
  }
  const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
  const int limit = db::TextLimit(QStringLiteral("userinfo"), QStringLiteral("uname"));
  for (const QString& part : parts)
    if (part.trimmed().size() > limit)
      return R::fail(QStringLiteral("“%1”太长，不能超过%2个字符！").arg(ContactColumnCaption(QStringLiteral("uname"))).arg(limit));
  qint64 current = 0;
  QList<qint64> made;
  const Status st = db_.transaction([&]() -> Status {
    for (const QString& raw : parts) {
      const QString name = raw.trimmed();
      if (name.isEmpty()) continue;
      qint64 found = -1;
      // Only groups match; a contact with the same name is not reused as a path step.
      for (qint64 k : tree_.childrenOf(current)) {
        const ContactEntry* n = tree_.node(k);
        if (n && n->isGroup() && n->name == name) {
          found = k;
          break;
        }
      }
      if (found < 0) {
        // The new group goes right after the existing groups and gets the next nodeindex. Example:
        // two groups and then contacts give tree position 2 and nodeindex 3.
        int groups = 0;
        for (qint64 k : tree_.childrenOf(current))
          if (const ContactEntry* n = tree_.node(k); n && n->isGroup()) ++groups;
        if (Status s = db_.exec(QStringLiteral("insert into userinfo (uname,kzfield1,nodelevel,nodeindex,nodeparentkey,"
                                               "nodetype,kzfield2,inserttime) values (?,?,?,?,?,1,?,?)"),
                                {name, PinyinInitials(name), tree_.depthOf(current) + 1, groups + 1, current,
                                 plainMarker(), QVariant(now())});
            !s)
          return s;
        found = db_.lastInsertId();
        ContactEntry e;
        e.key = found;
        e.kind = kGroupNode;
        e.name = name;
        tree_.insert(e, current, groups);
        made << found;
      }
      current = found;
    }
    return Status::ok();
  });
  if (!st) {
    // The tree entries made before the failing step are removed, so the tree again matches the
    // rows that existed before the call.
    for (qint64 k : made) tree_.remove(k);
    return R::fail(st.error());
  }
  return R::ok(current);
}

// Checks run before any write: root, empty name, control characters, then the column's length
// limit.
Status ContactService::rename(qint64 key, const QString& name) {
  const QString trimmed = name.trimmed();
  if (key == 0) return Status::fail(QStringLiteral("根节点不能重命名"));
  if (trimmed.isEmpty()) return Status::fail(S(kNeedNameMessage));
  if (QString problem = ControlCharacterProblem(trimmed, ContactColumnCaption(QStringLiteral("uname")));
      !problem.isEmpty())
    return Status::fail(problem);
  const int limit = db::TextLimit(QStringLiteral("userinfo"), QStringLiteral("uname"));
  if (trimmed.size() > limit)
    return Status::fail(
        QStringLiteral("“%1”太长，不能超过%2个字符！").arg(ContactColumnCaption(QStringLiteral("uname"))).arg(limit));
  const Status st = db_.transaction([&]() -> Status {
    // The rest of an older row is made plain first, because the update below marks the row plain
    // and entryOf would then show the other columns' ciphertext as their text.
    if (Status s = rewritePlain(db_, key); !s) return s;
    return db_.exec(QStringLiteral("update userinfo set uname=?,kzfield1=?,kzfield2=? where keyid=?"),
                    {trimmed, PinyinInitials(trimmed), plainMarker(), key});
  });
  if (!st) return st;
  if (ContactEntry* n = tree_.node(key)) {
    // The other columns the tree shows were deciphered already; only the name changes.
    n->name = trimmed;
  }
  return Status::ok();
}

// Refuses the root, unknown keys, a drop onto the node itself, a drop onto a contact, and a drop
// into the node's own subtree; the root 0 is a valid target.
bool ContactService::canDropNode(qint64 key, qint64 targetGroup) const {
  if (key == 0 || !tree_.node(key) || key == targetGroup) return false;
  if (targetGroup != 0) {
    const ContactEntry* t = tree_.node(targetGroup);
    if (!t || !t->isGroup()) return false;
  }
  return !tree_.isDescendant(targetGroup, key);
}

Result<bool> ContactService::dropNode(qint64 key, qint64 targetGroup) {
  if (!canDropNode(key, targetGroup)) return Result<bool>::ok(false);
  // A drop into the group it is already in moves the node to the front, which is how a node is
  // reordered within its own group.
  return moveUnder({key}, targetGroup, tree_.parentOf(key) == targetGroup);
}

Result<bool> ContactService::dropRows(const QList<qint64>& keys, qint64 targetGroup) {
  QList<qint64> moving;
  for (qint64 k : keys) {
    // Nodes already in the target group and repeated keys are skipped; if nothing is left to move,
    // the result is false and nothing is written.
    if (!canDropNode(k, targetGroup) || tree_.parentOf(k) == targetGroup || moving.contains(k)) continue;
    moving << k;
  }
  if (moving.isEmpty()) return Result<bool>::ok(false);
  return moveUnder(moving, targetGroup, false);
}

Result<bool> ContactService::dropGroupRows(qint64 shownGroup, const QList<qint64>& keys, qint64 targetGroup) {
  if (targetGroup == shownGroup) return Result<bool>::ok(false);
  QList<qint64> moving;
  for (qint64 k : keys) {
    // Keys that are not direct children of the shown group are ignored. A single refused key
    // cancels the whole drop rather than moving the others.
    if (tree_.parentOf(k) != shownGroup || !tree_.node(k) || moving.contains(k)) continue;
    // Onto one of the dragged rows, or into a dragged group: nothing moves.
    if (!canDropNode(k, targetGroup)) return Result<bool>::ok(false);
    moving << k;
  }
  if (moving.isEmpty()) return Result<bool>::ok(false);
  return moveUnder(moving, targetGroup, false);
}

Result<bool> ContactService::moveUnder(const QList<qint64>& keys, qint64 targetGroup, bool first) {
  // All moved nodes share one level, computed once from the target's depth.
  const int level = tree_.depthOf(targetGroup) + 1;
  // Undo data for the tree if the database refuses.
  QList<QPair<qint64, QPair<qint64, int>>> was;
  // The old parent and index of each key are recorded before anything moves, so the tree can be
  // put back if the transaction fails.
  for (qint64 k : keys) was.append({k, {tree_.parentOf(k), int(tree_.childrenOf(tree_.parentOf(k)).indexOf(k))}});
  const Status st = db_.transaction([&]() -> Status {
    for (qint64 k : keys) {
      if (Status s = db_.exec(QStringLiteral("update userinfo set nodeindex=0,nodeparentkey=?,nodelevel=? where keyid=?"),
                              {targetGroup, level, k});
          !s)
        return s;
      const ContactEntry* n = tree_.node(k);
      tree_.detach(k);
      int position = -1;
      // A group goes after the target's existing groups, or to the front when first is set. A
      // contact is appended, or put at the front when first is set. Example: children g1, g2, c1
      // place a moved group at index 2.
      if (n->isGroup()) {
        // Groups stay before the contacts, as a reload shows them.
        const QList<qint64>& kids = tree_.childrenOf(targetGroup);
        int groups = 0;
        while (groups < kids.size() && tree_.node(kids.at(groups))->isGroup()) ++groups;
        position = first ? 0 : groups;
      } else if (first) {
        position = 0;
      }
      tree_.attach(k, targetGroup, position);
      // Relevelling runs after attach because depthOf reads the new position from the tree.
      if (Status s = relevel(k); !s) return s;
    }
    return renumberGroups(targetGroup);
  });
  if (!st) {
    // The old positions are restored in reverse order, so each recorded index is applied to the
    // list as it was when that index was taken.
    for (auto it = was.crbegin(); it != was.crend(); ++it) {
      tree_.detach(it->first);
      tree_.attach(it->first, it->second.first, it->second.second);
    }
    return Result<bool>::fail(st.error());
  }
  return Result<bool>::ok(true);
}

Status ContactService::renumberGroups(qint64 parent) {
  int index = 0;
  for (qint64 k : tree_.childrenOf(parent)) {
    const ContactEntry* n = tree_.node(k);
    if (!n || !n->isGroup()) continue;
    if (Status s = db_.exec(QStringLiteral("update userinfo set nodeindex=? where keyid=?"), {++index, k}); !s) return s;
  }
  return Status::ok();
}

// Each row's nodelevel is set through its parent's key, so leaves are skipped because no row
// points to them. The moved node's own level was already written by moveUnder.
Status ContactService::relevel(qint64 key) {
  // Every node that has children hands its depth + 1 to them.
  for (qint64 k : tree_.subtree(key)) {
    if (tree_.childrenOf(k).isEmpty()) continue;
    if (Status s = db_.exec(QStringLiteral("update userinfo set nodelevel=? where nodeparentkey=?"),
                            {tree_.depthOf(k) + 1, k});
        !s)
      return s;
  }
  return Status::ok();
}

Result<QList<qint64>> ContactService::deleteNode(qint64 key) { return deleteNodes({key}); }

Result<QList<qint64>> ContactService::deleteNodes(const QList<qint64>& keys) {
  using R = Result<QList<qint64>>;
  if (!loaded_) {
    if (Status st = load(); !st) return R::fail(st.error());
  }
  // tops holds keys not inside an earlier top; all holds every key of their subtrees once.
  // Example: with 9 under 5, the list [5,9] skips 9, while [9,5] keeps both as tops but lists 9
  // only once.
  QList<qint64> tops;
  QList<qint64> all;
  QSet<qint64> seen;
  for (qint64 k : keys) {
    if (k == 0 || !tree_.node(k) || seen.contains(k)) continue;
    bool inside = false;
    for (qint64 t : tops) inside = inside || tree_.isDescendant(k, t);
    if (inside) continue;
    tops << k;
    for (qint64 s : tree_.subtree(k)) {
      if (!seen.contains(s)) all << s;
      seen.insert(s);
    }
  }
  if (all.isEmpty()) return R::ok({});
  const Status st = db_.transaction([&]() -> Status {
    // Each table is cleared by its key column in batches of at most 400 keys.
    static const QList<QPair<QString, QString>> targets = {
        {QStringLiteral("useraction"), QStringLiteral("useruid")}, {QStringLiteral("userpic"), QStringLiteral("useruid")},
        {QStringLiteral("userinfo"), QStringLiteral("keyid")},     {QStringLiteral("usertable"), QStringLiteral("groupid")},
        {QStringLiteral("userlinkplace"), QStringLiteral("keyid")}};
    for (const auto& target : targets) {
      const QString& table = target.first;
      const QString& column = target.second;
      const Status s = forBatches(all, [&](const QString& in, const Params& params) {
        return db_.exec(QStringLiteral("delete from ") + table + QStringLiteral(" where ") + column +
                            QStringLiteral(" in ") + in,
                        params);
      });
      if (!s) return s;
    }
    // Other contacts' related lists lose the entries naming a deleted contact.
    QList<QPair<qint64, QString>> changed;
    // The changed link lists are gathered first and written after the scan ends, so no row is
    // updated while the select is still stepping over the table.
    Status s = db_.scan(QStringLiteral("select keyid,linkuser from userinfo where linkuser like '%=%'"), {},
                        [&](const db::RowView& r) {
                          QList<RelatedContact> related = ParseLinkUser(r.text(1));
                          const qsizetype before = related.size();
                          related.removeIf([&](const RelatedContact& c) { return seen.contains(c.key); });
                          if (related.size() != before) changed.append({r.integer(0), FormatLinkUser(related)});
                          return true;
                        });
    if (!s) return s;
    for (const auto& [k, text] : changed) {
      if (Status u = db_.exec(QStringLiteral("update userinfo set linkuser=? where keyid=?"), {text, k}); !u) return u;
    }
    return Status::ok();
  });
  if (!st) return R::fail(st.error());
  // The tree changes only after the transaction succeeds, so a failed delete leaves the tree
  // untouched.
  for (qint64 t : tops) tree_.remove(t);
  return R::ok(all);
}

}  // namespace velora::contacts
