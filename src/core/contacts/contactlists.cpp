// ContactService: the lists beside the tree (a group, the quick lists, a label, the pinyin search,
// a letter).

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

// Label names come from the shared label loader for the contacts label set, read again on every
// call.
Result<QStringList> ContactService::labelNames() { return LoadLabelNames(db_, LabelSet::Contacts); }

// Reads only the in-memory tree, so it lists nobody until load() has filled it. Each row carries
// the child's index among its siblings, counted before any missing node is skipped, so indexes
// stay those of the tree.
QList<ContactListRow> ContactService::groupMembers(qint64 groupKey) const {
  QList<ContactListRow> rows;
  const QList<qint64>& kids = tree_.childrenOf(groupKey);
  rows.reserve(kids.size());
  for (int i = 0; i < kids.size(); ++i) {
    if (const ContactEntry* n = tree_.node(kids.at(i))) rows << ContactListRow{*n, i};
  }
  return rows;
}

namespace {

// Appends to params exactly the values for the placeholders in the fragment it returns, in order,
// so callers can join the fragment to their query and bind params as they stand. quickListCount
// and quickList both use it, so a list's count and its rows are filtered the same way.
QString quickCondition(QuickList list, const QuickListSettings& settings, const QDate& today, Params& params) {
  switch (list) {
    case QuickList::Frequent:
      // Frequent: contacts read at least showCount times; openContact adds one to readcount
      // whenever it counts a read.
      params << settings.showCount;
      return QStringLiteral(" and readcount>=?");
    case QuickList::Recent:
      // Recent: the cutoff is the date monthCount months before today, so with monthCount 3 it is
      // the same day three months back, bound as a date string compared against activenewtime.
      params << db::formatDate(today.addMonths(-settings.monthCount));
      return QStringLiteral(" and activenewtime>=?");
    case QuickList::Important: return QStringLiteral(" and ulevel in (3,4)");
    case QuickList::All: return {};
  }
  // The return after the switch covers a QuickList value outside the four listed.
  return {};
}

// Every order ends in keyid, so rows with equal sort values still come back in one fixed order.
QString quickOrder(QuickList list) {
  switch (list) {
    case QuickList::Frequent: return QStringLiteral(" order by readcount desc,keyid");
    case QuickList::Recent: return QStringLiteral(" order by activenewtime desc,keyid");
    case QuickList::Important: return QStringLiteral(" order by ulevel desc,keyid");
    case QuickList::All: return QStringLiteral(" order by uname,keyid");
  }
  return {};
}

}  // namespace

// Counts only contacts (nodetype 2), never groups; the 64-bit count is narrowed to int.
Result<int> ContactService::quickListCount(QuickList list, const QuickListSettings& settings) {
  Params params;
  const QString where = quickCondition(list, settings, now().date(), params);
  auto n = db_.scalar(QStringLiteral("select count(*) from userinfo where nodetype=2") + where, params);
  if (!n) return Result<int>::fail(n.error());
  return Result<int>::ok(int(n->toLongLong()));
}

// Rows come from the database, not the tree, so this list works before load(). Each row's index is
// -1, as for every list here that is not a group's children.
Result<QList<ContactListRow>> ContactService::quickList(QuickList list, const QuickListSettings& settings) {
  using R = Result<QList<ContactListRow>>;
  Params params;
  const QString where = quickCondition(list, settings, now().date(), params);
  QList<ContactListRow> rows;
  const Status st = db_.scan(QStringLiteral("select ") + kEntryColumns +
                                 QStringLiteral(" from userinfo where nodetype=2") + where + quickOrder(list),
                             params, [&](const db::RowView& r) {
                               rows << ContactListRow{entryOf(r, true), -1};
                               return true;
                             });
  if (!st) return R::fail(st.error());
  return R::ok(std::move(rows));
}

// A contact is listed when userlinkplace links its key to the trimmed label name; the match is
// exact, and the most-read contacts come first.
Result<QList<ContactListRow>> ContactService::labelMembers(const QString& label) {
  using R = Result<QList<ContactListRow>>;
  QList<ContactListRow> rows;
  const Status st = db_.scan(
      QStringLiteral("select ") + kEntryColumns +
          QStringLiteral(" from userinfo where nodetype=2 and keyid in (select keyid from userlinkplace where "
                         "placename=?) order by readcount desc,keyid"),
      {label.trimmed()}, [&](const db::RowView& r) {
        rows << ContactListRow{entryOf(r, true), -1};
        return true;
      });
  if (!st) return R::fail(st.error());
  return R::ok(std::move(rows));
}

Result<QList<ContactListRow>> ContactService::pinyinSearch(const QString& pattern) {
  using R = Result<QList<ContactListRow>>;
  const QString p = pattern.trimmed();
  QList<ContactListRow> rows;
  // A pattern of only blanks lists nobody rather than everybody.
  if (p.isEmpty()) return R::ok(rows);
  // The names first; only the matches are read whole.
  QList<qint64> hits;
  // The first scan reads only key, name and the kzfield2 marker. The name is deciphered through
  // shown unless kzfield2 holds the plain marker, and this scan's uname order fixes the order of
  // the result.
  Status st = db_.scan(QStringLiteral("select keyid,uname,kzfield2 from userinfo where nodetype=2 order by uname,kzfield2,keyid"),
                       {}, [&](const db::RowView& r) {
                         const QString name = shown(r.text(1), QStringLiteral("uname"), r.text(2) != plainMarker());
                         if (NameMatchesPattern(name, p)) hits << r.integer(0);
                         return true;
                       });
  if (!st) return R::fail(st.error());
  QHash<qint64, ContactEntry> found;
  // Each forBatches call receives an in-list text and the keys bound to it. found is keyed by
  // keyid because the rows return in no promised order.
  st = forBatches(hits, [&](const QString& in, const Params& params) {
    return db_.scan(QStringLiteral("select ") + kEntryColumns + QStringLiteral(" from userinfo where keyid in ") + in,
                    params, [&](const db::RowView& r) {
                      found.insert(r.integer(0), entryOf(r, false));
                      return true;
                    });
  });
  if (!st) return R::fail(st.error());
  rows.reserve(hits.size());
  // Rows follow the order of hits. A key that matched no row in the second read yields a default
  // ContactEntry through QHash::value.
  for (qint64 k : hits) rows << ContactListRow{found.value(k), -1};
  return R::ok(std::move(rows));
}

// Walks the loaded tree in preorder and leaves groups out. The one-letter pattern makes
// NameMatchesPattern test only the first character of each trimmed name: with letter 'b', 'Bob'
// matches and 'Abe' does not.
QList<ContactListRow> ContactService::letterList(QChar letter) const {
  QList<ContactListRow> rows;
  const QString pattern(letter);
  for (qint64 k : tree_.preorder()) {
    const ContactEntry* n = tree_.node(k);
    if (n && !n->isGroup() && NameMatchesPattern(n->name, pattern)) rows << ContactListRow{*n, -1};
  }
  return rows;
}

}  // namespace velora::contacts
