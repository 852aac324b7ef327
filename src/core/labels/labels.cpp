/*
 * Keeps the label sets' SQL in one place. LabelTablesOf maps each set to its catalogue and link
 * tables, and most statements are built from those names with every identifier quoted. Readers
 * gather one column through small row-collecting helpers. AttachLabels works in two phases: it
 * first walks the parsed label text and asks about unknown names, then rewrites the item's links
 * in one transaction, with a nested transaction per name so one refused name does not undo the
 * rest. The picker helpers work on plain lists and never touch the database.
 */
#include "labels/labels.h"

#include "storage/database.h"
#include "storage/schema.h"
#include "text/labeltext.h"

#include <QSet>

namespace velora {

namespace {

// Any code unit at or below U+0020 counts as blank, so spaces, tabs, line feeds and the other C0
// controls are all treated alike.
bool isBlank(QChar c) { return c.unicode() <= 32; }

// Blanks and control characters off both ends, as the label-text rule treats them.
QString trimBlanks(const QString& s) {
  qsizetype from = 0, to = s.size();
  while (from < to && isBlank(s[from])) ++from;
  while (to > from && isBlank(s[to - 1])) --to;
  return s.mid(from, to - from);
}

// Counts characters rather than UTF-16 units: a high surrogate followed by a low one counts once,
// so "a😀" is three units but two characters. A lone surrogate counts as one.
qsizetype characterCount(const QString& s) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ++i;
    ++n;
  }
  return n;
}

// The longest name both tables of the set can hold (0: no limit known).
int nameLimit(const LabelTables& t) {
  const int a = db::TextLimit(t.catalogue, t.catalogueName);
  const int b = db::TextLimit(t.links, t.linkName);
  // A zero from one column means that column sets no limit, so the other decides. For example, 20
  // and 0 give 20, 20 and 30 give 20, and 0 and 0 give 0.
  if (a == 0) return b;
  if (b == 0) return a;
  return qMin(a, b);
}

// Every table and column name spliced into SQL here passes through this; values travel as bound
// parameters instead.
QString q(const QString& identifier) { return db::quoteIdentifier(identifier); }

// Collects column 0 of each row as text. A failed query returns its error rather than the rows
// gathered so far.
Result<QStringList> firstColumn(db::Database& db, const QString& sql, const db::Params& params) {
  QStringList out;
  const Status st = db.forEach(sql, params, [&](const db::Row& row) {
    out << row.at(0).toString();
    return true;
  });
  if (!st) return Result<QStringList>::fail(st.error());
  return Result<QStringList>::ok(std::move(out));
}

Result<QList<qint64>> keyColumn(db::Database& db, const QString& sql, const db::Params& params) {
  QList<qint64> out;
  const Status st = db.forEach(sql, params, [&](const db::Row& row) {
    out << row.at(0).toLongLong();
    return true;
  });
  if (!st) return Result<QList<qint64>>::fail(st.error());
  return Result<QList<qint64>>::ok(std::move(out));
}

// True when the scalar query yields a non-null value. With SELECT 1 ... LIMIT 1, only a matching
// row can produce that 1.
Result<bool> exists(db::Database& db, const QString& sql, const db::Params& params) {
  auto r = db.scalar(sql, params);
  if (!r) return Result<bool>::fail(r.error());
  return Result<bool>::ok(!r->isNull());
}

}  // namespace

// Built once on first use. Contacts call the catalogue column placename and the other sets call it
// placesname; every link table uses placename.
const LabelTables& LabelTablesOf(LabelSet set) {
  static const LabelTables contacts{QStringLiteral("userplaces"), QStringLiteral("placename"),
                                    QStringLiteral("userlinkplace"), QStringLiteral("keyid"),
                                    QStringLiteral("placename")};
  static const LabelTables documents{QStringLiteral("docplaces"), QStringLiteral("placesname"),
                                     QStringLiteral("doclinkplace"), QStringLiteral("docid"),
                                     QStringLiteral("placename")};
  static const LabelTables memos{QStringLiteral("noteplaces"), QStringLiteral("placesname"),
                                 QStringLiteral("notelinkplace"), QStringLiteral("noteid"),
                                 QStringLiteral("placename")};
  static const LabelTables tasks{QStringLiteral("taskplaces"), QStringLiteral("placesname"),
                                 QStringLiteral("tasklinkplace"), QStringLiteral("taskid"),
                                 QStringLiteral("placename")};
  switch (set) {
    case LabelSet::Contacts: return contacts;
    case LabelSet::Documents: return documents;
    case LabelSet::Memos: return memos;
    case LabelSet::Tasks: return tasks;
  }
  return tasks;
}

QString LabelNotFoundQuestion(const QString& name) {
  return QStringLiteral("标签 ") + name + QStringLiteral(" 没有找到，添加新的标签吗？");
}

QString ReservedLabelWarning(const QString& name) { return QStringLiteral("不能添加标签 ") + name + u'！'; }

// Quotes when the name starts with a double quote or holds a blank, control character or comma
// anywhere. For example, a"b stays as it is, a b becomes "a b", and "q becomes """q".
QString FormatLabelName(const QString& name) {
  bool quote = name.startsWith(u'"');
  for (QChar c : name) quote = quote || isBlank(c) || c == u',';
  if (!quote) return name;
  QString out = name;
  out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + out + u'"';
}

// Each name gets one trailing blank, so a non-empty list ends with a blank and an empty list gives
// an empty string.
QString LabelTextOf(const QStringList& names) {
  QString out;
  for (const QString& name : names) out += FormatLabelName(name) + u' ';
  return out;
}

// For contacts, GROUP BY collapses a name linked twice to one row, sorted by name; rowid order
// keeps duplicates for the other sets.
Result<QStringList> ReadLabelNames(db::Database& db, LabelSet set, qint64 itemKey) {
  const LabelTables& t = LabelTablesOf(set);
  QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(q(t.linkName), q(t.links), q(t.linkItem));
  sql += set == LabelSet::Contacts ? QStringLiteral(" GROUP BY %1 ORDER BY %1").arg(q(t.linkName))
                                   : QStringLiteral(" ORDER BY rowid");
  return firstColumn(db, sql, {itemKey});
}

Result<QString> ReadLabelText(db::Database& db, LabelSet set, qint64 itemKey) {
  auto names = ReadLabelNames(db, set, itemKey);
  if (!names) return Result<QString>::fail(names.error());
  return Result<QString>::ok(LabelTextOf(*names));
}

Result<QStringList> LoadLabelNames(db::Database& db, LabelSet set) {
  const LabelTables& t = LabelTablesOf(set);
  const QString sql = set == LabelSet::Contacts
                          ? QStringLiteral("SELECT %1 FROM %2 GROUP BY %1 ORDER BY %1").arg(q(t.catalogueName), q(t.catalogue))
                          : QStringLiteral("SELECT %1 FROM %2 ORDER BY %1, rowid").arg(q(t.catalogueName), q(t.catalogue));
  return firstColumn(db, sql, {});
}

// Names are trimmed with the same trimBlanks that AttachLabels uses, so blanks around a name never
// push it over the limit. With no known limit, every text passes.
Status CheckLabelLengths(LabelSet set, const QString& labelText) {
  const int limit = nameLimit(LabelTablesOf(set));
  if (limit <= 0) return Status::ok();
  for (const QString& raw : ParseLabelText(labelText)) {
    const QString name = trimBlanks(raw);
    if (characterCount(name) > limit)
      return Status::fail(QStringLiteral("标签“%1”太长，不能超过%2个字符！").arg(name).arg(limit));
  }
  return Status::ok();
}

LabelAttachOutcome AttachLabels(db::Database& db, LabelSet set, const QString& labelText, qint64 itemKey,
                                const AskCreateLabel& askCreate, const LabelWarning& warn) {
  LabelAttachOutcome out;
  const bool contacts = set == LabelSet::Contacts;
  // A blank text leaves a document's, memo's or task's labels alone; a contact loses them all.
  if (!contacts && trimBlanks(labelText).isEmpty()) return out;

  if (Status fits = CheckLabelLengths(set, labelText); !fits) {
    out.ok = false;
    out.error = fits.error();
    return out;
  }
  const LabelTables& t = LabelTablesOf(set);
  const QString findLabel =
      QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(q(t.catalogue), q(t.catalogueName));

  // First every question, with nothing written and no transaction held open while a dialog waits
  // for the user. A name created earlier in this run counts as found, as it would be in the
  // catalogue by then.
  struct Step {
    QString name;
    bool create = false;
  };
  QList<Step> steps;
  QSet<QString> created;
  // Plans one step per trimmed name. Take a document with text "x x" where x is unknown: the first
  // x is asked about and, on Yes, becomes a create step; the second x is found in created and
  // becomes a link-only step, which the write phase then skips as already linked.
  for (const QString& raw : ParseLabelText(labelText)) {
    // Leading and trailing blanks are dropped once, so catalogue and link hold the same name.
    const QString name = trimBlanks(raw);
    if (name.isEmpty()) continue;
    bool found = created.contains(name);
    if (!found) {
      auto inCatalogue = exists(db, findLabel, {name});
      if (!inCatalogue) {
        out.ok = false;
        out.error = inCatalogue.error();
        return out;
      }
      found = *inCatalogue;
    }
    if (!found) {
      // The reserved-name check runs only after a Yes, so the user is asked first and warned
      // afterwards. A No drops just this name and goes on to the next.
      const CreateLabelAnswer answer = askCreate ? askCreate(name) : CreateLabelAnswer::No;
      if (answer == CreateLabelAnswer::Cancel) {
        out.cancelled = true;
        break;
      }
      if (answer == CreateLabelAnswer::No) continue;
      if (!contacts && name == QString::fromUtf16(kAllLabelsCaption)) {
        const QString message = ReservedLabelWarning(name);
        out.warnings << message;
        if (warn) warn(message);
        continue;
      }
      created.insert(name);
      steps << Step{name, true};
    } else {
      steps << Step{name, false};
    }
  }

  // Then the changes, in one transaction. The links go first, also when the run was cancelled:
  // what was accepted before Cancel is linked and kept.
  const QString createLabel =
      contacts ? QStringLiteral("INSERT INTO %1 (%2) VALUES (?)").arg(q(t.catalogue), q(t.catalogueName))
               : QStringLiteral("INSERT INTO %1 (%2, subplaces) VALUES (?, '')").arg(q(t.catalogue), q(t.catalogueName));
  const QString addLink =
      QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(q(t.links), q(t.linkItem), q(t.linkName));
  bool added = false;
  // failed holds names whose nested transaction was refused, so a later step with the same name is
  // skipped rather than retried. linked stops repeat links outside contacts.
  QSet<QString> linked, failed;
  QStringList skipped;
  const Status st = db.transaction([&]() -> Status {
    // The item's old links are removed before any step runs. A contact with blank text therefore
    // ends with no labels.
    if (Status s = db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(t.links), q(t.linkItem)), {itemKey}); !s)
      return s;
    for (const Step& step : steps) {
      if (failed.contains(step.name)) continue;
      // Contacts link every accepted name; the other sets link a name once.
      if (!contacts && linked.contains(step.name)) continue;
      bool madeLabel = false;
      // One name's rows are kept or undone together; a failure costs that name only.
      const Status one = db.transaction([&]() -> Status {
        if (step.create) {
          if (Status s = db.exec(createLabel, {step.name}); !s) return s;
          madeLabel = true;
        }
        return db.exec(addLink, {itemKey, step.name});
      });
      if (!one) {
        if (!db.inTransaction()) return one;  // the engine gave up the whole transaction
        // The outer transaction is still open, so only this name's rows were undone; the name is
        // recorded as skipped and the loop goes on.
        failed.insert(step.name);
        skipped << step.name;
        continue;
      }
      // added becomes true only when a catalogue row was inserted and its nested transaction
      // succeeded.
      added = added || madeLabel;
      linked.insert(step.name);
    }
    return Status::ok();
  });

  if (!st) {
    out.ok = false;
    out.error = st.error();
    return out;
  }
  out.ok = !out.cancelled;
  out.catalogueChanged = added;
  out.refreshLabelList = contacts ? (added && !out.cancelled) : added;
  out.skippedNames << skipped;
  return out;
}

// Unlike LoadLabelNames, the other sets are ordered by rowid rather than by name, so the picker
// shows the catalogue in stored order.
Result<QStringList> LabelPickerEntries(db::Database& db, LabelSet set) {
  const LabelTables& t = LabelTablesOf(set);
  const QString sql = set == LabelSet::Contacts
                          ? QStringLiteral("SELECT %1 FROM %2 GROUP BY %1 ORDER BY %1").arg(q(t.catalogueName), q(t.catalogue))
                          : QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(q(t.catalogueName), q(t.catalogue));
  return firstColumn(db, sql, {});
}

// For example, with entries A, B, A: text naming A once ticks only the first A, because the count
// reaches one and the scan stops; naming A twice ticks both. Captions are compared to the parsed
// names exactly.
QList<bool> TickedEntries(const QStringList& entries, const QString& labelText) {
  const QStringList names = ParseLabelText(labelText);
  QList<bool> ticked(entries.size(), false);
  qsizetype count = 0;
  for (qsizetype i = 0; i < entries.size() && count < names.size(); ++i) {
    if (names.contains(entries.at(i))) {
      ticked[i] = true;
      ++count;
    }
  }
  return ticked;
}

QString PickerResultText(const QStringList& entries, const QList<bool>& ticked) {
  QStringList names;
  for (qsizetype i = 0; i < entries.size() && i < ticked.size(); ++i) {
    if (ticked.at(i)) names << entries.at(i);
  }
  return LabelTextOf(names);
}

// For each name, the links are deleted before the catalogue rows. The first failing statement ends
// the loop, and its status is what the transaction callback returns.
Status DeleteLabels(db::Database& db, LabelSet set, const QStringList& names) {
  const LabelTables& t = LabelTablesOf(set);
  const QString dropLinks = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(t.links), q(t.linkName));
  const QString dropLabel = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(t.catalogue), q(t.catalogueName));
  return db.transaction([&]() -> Status {
    for (const QString& name : names) {
      if (Status s = db.exec(dropLinks, {name}); !s) return s;
      if (Status s = db.exec(dropLabel, {name}); !s) return s;
    }
    return Status::ok();
  });
}

// Table names are written directly here rather than taken from LabelTablesOf. Only contacts trim
// the name before matching. GROUP BY yields each key once; documents sort by the earliest link row
// of each, and memos break updatedate ties by key.
Result<QList<qint64>> ItemsWithLabel(db::Database& db, LabelSet set, const QString& name) {
  switch (set) {
    case LabelSet::Contacts:
      return keyColumn(db,
                       QStringLiteral("SELECT u.keyid FROM userinfo u JOIN userlinkplace up ON u.keyid = up.keyid "
                                      "WHERE u.nodetype = 2 AND up.placename = ? GROUP BY u.keyid "
                                      "ORDER BY u.readcount DESC, u.keyid"),
                       {trimBlanks(name)});
    case LabelSet::Documents:
      return keyColumn(db,
                       QStringLiteral("SELECT a.id FROM dydoc a JOIN doclinkplace b ON a.id = b.docid "
                                      "WHERE b.placename = ? GROUP BY a.id ORDER BY min(b.rowid)"),
                       {name});
    case LabelSet::Memos:
      return keyColumn(db,
                       QStringLiteral("SELECT a.keyid FROM usernote a JOIN notelinkplace b ON a.keyid = b.noteid "
                                      "WHERE b.placename = ? GROUP BY a.keyid ORDER BY a.updatedate, a.keyid"),
                       {name});
    case LabelSet::Tasks:
      return keyColumn(db,
                       QStringLiteral("SELECT a.id FROM mytask a JOIN tasklinkplace b ON a.id = b.taskid "
                                      "WHERE b.placename = ? GROUP BY a.id ORDER BY a.id"),
                       {name});
  }
  return Result<QList<qint64>>::ok({});
}

}  // namespace velora
