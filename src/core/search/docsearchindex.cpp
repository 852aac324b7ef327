/*
 * Keeps the docsearch side table in step with the dydoc pages it copies. CreateDocSearchTable sets
 * up the table, the triggers that delete a row whenever its dydoc row is inserted, has its id,
 * filemsg or nodetype updated, or is deleted, and a covering index over the tree columns.
 * StoreDocSearchRow writes one article's row. FillDocSearchTable writes the rows for articles that
 * have none. Both writers do nothing when the table is absent.
 */
#include "search/docsearchindex.h"

#include "storage/database.h"

#include <QList>

namespace velora::search {

Status CreateDocSearchTable(db::Database& db) {
  static const char* const kStatements[] = {
      "CREATE TABLE IF NOT EXISTS docsearch (id INTEGER PRIMARY KEY, kind INTEGER NOT NULL, body BLOB)",
      // A row must never outlive the page it was made from.
      "CREATE TRIGGER IF NOT EXISTS docsearch_added AFTER INSERT ON dydoc BEGIN "
      "DELETE FROM docsearch WHERE id=new.id; END",
      "CREATE TRIGGER IF NOT EXISTS docsearch_changed AFTER UPDATE OF id,filemsg,nodetype ON dydoc BEGIN "
      "DELETE FROM docsearch WHERE id=old.id; DELETE FROM docsearch WHERE id=new.id; END",
      "CREATE TRIGGER IF NOT EXISTS docsearch_removed AFTER DELETE ON dydoc BEGIN "
      "DELETE FROM docsearch WHERE id=old.id; END",
      // The tree without the pages: every other column of dydoc lies behind the page in the row, so
      // reading it from the table means reading the page too.
      "CREATE INDEX IF NOT EXISTS dydoc_tree_idx ON dydoc (id,parentid,bhdoc,bhpsd,nodetype,title)",
  };
  // The statements run in order, and the first failure returns at once, so the statements after it
  // are not run.
  for (const char* sql : kStatements)
    if (Status st = db.exec(QString::fromLatin1(sql)); !st) return st;
  return Status::ok();
}

Status StoreDocSearchRow(db::Database& db, qint64 id, const QByteArray& page) {
  if (!db.hasTable(QString::fromLatin1(kDocSearchTable))) return Status::ok();
  // DocSearchBody overwrites this value with the kind of body it actually built, so the stored
  // kind always describes the stored body.
  DocSearchKind kind = DocSearchKind::LoweredUtf8;
  const QByteArray body = DocSearchBody(page, kind);
  return db.exec(QStringLiteral("INSERT OR REPLACE INTO docsearch (id,kind,body) VALUES (?,?,?)"),
                 {id, int(kind), body});
}

Status FillDocSearchTable(db::Database& db) {
  if (!db.hasTable(QString::fromLatin1(kDocSearchTable))) return Status::ok();
  return db.transaction([&]() -> Status {
    // All ids are collected before any page is read, so no row is written while this scan is still
    // open.
    QList<qint64> missing;
    Status st = db.scan(QStringLiteral("SELECT id FROM dydoc WHERE nodetype='2' AND id NOT IN (SELECT id FROM docsearch)"),
                        {}, [&missing](const db::RowView& r) {
                          missing.append(r.integer(0));
                          return true;
                        });
    if (!st) return st;
    for (qint64 id : std::as_const(missing)) {
      QByteArray page;
      st = db.scan(QStringLiteral("SELECT filemsg FROM dydoc WHERE id=?"), {id}, [&page](const db::RowView& r) {
        page = r.blob(0);
        // Returning false stops the scan after the single row that matches this id.
        return false;
      });
      if (!st) return st;
      if (st = StoreDocSearchRow(db, id, page); !st) return st;
    }
    return Status::ok();
  });
}

}  // namespace velora::search
