#pragma once
// The article pages' visible text, kept beside them in the same database (table docsearch) so the
// search reads a few kilobytes of folded text per article instead of deciphering and walking its
// whole HTML page on every search.
//
// A row is only ever a copy of the page as it is now: triggers on dydoc drop it whenever the page,
// the node's kind or its id changes or the node goes, whoever writes (an older build included).
// Writers of pages put the new row in the same transaction; an article without a row is searched
// through its page, and FillDocSearchTable adds the rows that are missing.

#include "common/result.h"

#include <QByteArray>

namespace velora {
namespace db {
class Database;
}

namespace search {

inline constexpr char kDocSearchTable[] = "docsearch";

// How a row's body is to be matched.
enum class DocSearchKind {
  LoweredUtf8 = 1,  // UTF-8 with ASCII letters lower-cased: matched as bytes
  Utf8Text = 2,     // UTF-8 of the page's decoded text: matched as text, case-insensitively
};

// The body of a row for `page` (the stored bytes of filemsg).
QByteArray DocSearchBody(const QByteArray& page, DocSearchKind& kind);

// The table, its triggers and the covering index the search reads the tree through; each only
// when missing. Run inside the schema's own transactions.
Status CreateDocSearchTable(db::Database& db);

// The row for article `id` whose page is now `page`; nothing to do in a database without the table.
// Call inside the transaction that writes the page, after writing it.
Status StoreDocSearchRow(db::Database& db, qint64 id, const QByteArray& page);

// Adds the rows of every article that has none, in one transaction.
Status FillDocSearchTable(db::Database& db);

}  // namespace search
}  // namespace velora
