/*
 * Reads and writes memos in table usernote and groups them by age against an injectable clock.
 * Rows are turned into Memo values by position through MemoOf, and their text is deciphered only
 * when the marker is not plain and the text looks like hex cipher blocks. Every write stores the
 * text plain with the "2" marker. Label links live in notelinkplace: add and update write the memo
 * row first and attach labels afterwards through AttachLabels, while remove deletes the row and
 * its links together.
 */
#include "memos/memoservice.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "common/files.h"
#include "storage/database.h"

#include <QDir>
#include <QFile>

namespace velora::memos {

namespace {

// The column order here is the index order MemoOf reads: 0 key, 1 text, 2 marker, 3 created, 4
// updated, 5 label text.
const QString kColumns = QStringLiteral("a.keyid, a.nodetitle, a.isjm, a.createdate, a.updatedate, a.placenames");

// Accepts only non-empty text made of whole 16-character hex blocks in either case: 32 hex digits
// pass; "abc" fails on length; a 16-character run ending in 'g' fails on that character.
bool LooksLikeCipherText(const QString& text) {
  if (text.isEmpty() || text.size() % 16 != 0) return false;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))) return false;
  }
  return true;
}

Memo MemoOf(const db::RowView& r) {
  Memo m;
  m.key = r.integer(0);
  m.text = MemoTextOf(r.text(1), r.text(2));
  m.created = r.dateTime(3);
  m.updated = r.dateTime(4);
  m.labels = r.text(5);
  return m;
}

// A blank label, or the "all" caption after trimming, means no label filter.
bool IsAllLabels(const QString& label) {
  const QString t = label.trimmed();
  return t.isEmpty() || t == QString::fromUtf16(kAllLabelsCaption);
}

}  // namespace

// ThirtyDays breaks out to the shared return below, which also answers any value outside the four
// cases.
QString AgeGroupCaption(AgeGroup group) {
  switch (group) {
    case AgeGroup::Today: return QStringLiteral("今日");
    case AgeGroup::OneDay: return QStringLiteral("1天前");
    case AgeGroup::SevenDays: return QStringLiteral("7天前");
    case AgeGroup::ThirtyDays: break;
  }
  return QStringLiteral("30天前");
}

// The checks run in order and each range starts where the previous one ends. Against today: today
// minus 6 days is OneDay, minus 7 is SevenDays, minus 29 is still SevenDays, and minus 30 is
// ThirtyDays. An invalid or future date is caught first and also lands in ThirtyDays.
AgeGroup AgeGroupOf(const QDate& created, const QDate& today) {
  if (!created.isValid() || created > today) return AgeGroup::ThirtyDays;
  if (created == today) return AgeGroup::Today;
  if (created >= today.addDays(-6)) return AgeGroup::OneDay;
  if (created >= today.addDays(-29)) return AgeGroup::SevenDays;
  return AgeGroup::ThirtyDays;
}

QString MemoTextOf(const QString& storedText, const QString& marker) {
  // The marker is trimmed, so " 2" also counts as plain.
  if (marker.trimmed() == QString::fromUtf16(kPlainMarker) || !LooksLikeCipherText(storedText)) return storedText;
  return HexDecrypt(storedText, FieldKey());
}

QString MemoArticlePage(const QString& text) {
  // Escaping comes before the breaks are inserted, so the added <br> tags stay markup. CRLF is
  // folded first so no stray \r is left, e.g. "a<b\r\nc" becomes "a&lt;b<br>\nc".
  QString body = text.toHtmlEscaped();
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  body.replace(u'\n', QStringLiteral("<br>\n"));
  return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                        "<title>") +
         QString::fromUtf16(kMemoArticleTitle) + QStringLiteral("</title></head><body>") + body +
         QStringLiteral("</body></html>");
}

int MemoTree::size() const {
  int n = 0;
  for (const auto& g : groups) n += int(g.size());
  return n;
}

MemoService::MemoService(db::Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

QDateTime MemoService::now() const {
  const QDateTime t = clock_ ? clock_() : QDateTime::currentDateTime();
  // Stored times have whole seconds; keep what is handed out equal to what is read back.
  return t.addMSecs(-t.time().msec());
}

Result<QList<Memo>> MemoService::list(const QString& label) const {
  QList<Memo> out;
  // The two queries differ only in the link filter. Both order by update time and then by key, so
  // memos with equal update times keep a stable order.
  Status s = IsAllLabels(label)
                 ? db_.scan(QStringLiteral("select ") + kColumns +
                                QStringLiteral(" from usernote a order by a.updatedate, a.keyid"),
                            {}, [&](const db::RowView& r) { out.append(MemoOf(r)); return true; })
                 : db_.scan(QStringLiteral("select ") + kColumns +
                                QStringLiteral(" from usernote a where exists (select 1 from notelinkplace b "
                                               "where b.noteid = a.keyid and b.placename = ?) "
                                               "order by a.updatedate, a.keyid"),
                            {label.trimmed()}, [&](const db::RowView& r) { out.append(MemoOf(r)); return true; });
  if (!s) return Result<QList<Memo>>::fail(s.error());
  return Result<QList<Memo>>::ok(std::move(out));
}

Result<MemoTree> MemoService::tree(const QString& label) const {
  auto all = list(label);
  if (!all) return Result<MemoTree>::fail(all.error());
  const QDate today = now().date();
  MemoTree t;
  // Each memo is moved into the group indexed by its AgeGroup value. Because the list is already
  // ordered, each group stays ordered by update time.
  for (Memo& m : *all) t.groups[int(AgeGroupOf(m.created.date(), today))].append(std::move(m));
  return Result<MemoTree>::ok(std::move(t));
}

Result<Memo> MemoService::read(qint64 key) const {
  std::optional<Memo> found;
  Status s = db_.scan(QStringLiteral("select ") + kColumns + QStringLiteral(" from usernote a where a.keyid = ?"),
                      {key}, [&](const db::RowView& r) {
                        found = MemoOf(r);
                        // Returning false stops the scan after the first row; the key is unique,
                        // so nothing further is wanted.
                        return false;
                      });
  if (!s) return Result<Memo>::fail(s.error());
  if (!found) return Result<Memo>::fail(QStringLiteral("备忘录不存在"));
  return Result<Memo>::ok(std::move(*found));
}

Result<QHash<qint64, QStringList>> MemoService::linkedLabels() const {
  QHash<qint64, QStringList> out;
  // Ordering by rowid gives each memo's labels in the order they were linked.
  Status s = db_.scan(QStringLiteral("select noteid, placename from notelinkplace order by rowid"), {},
                      [&](const db::RowView& r) {
                        out[r.integer(0)].append(r.text(1));
                        return true;
                      });
  if (!s) return Result<QHash<qint64, QStringList>>::fail(s.error());
  return Result<QHash<qint64, QStringList>>::ok(std::move(out));
}

Result<QString> MemoService::labelText(qint64 key) const {
  auto text = ReadLabelText(db_, LabelSet::Memos, key);
  if (!text) return text;
  return Result<QString>::ok(text->trimmed());
}

Result<SavedMemo> MemoService::add(const QString& text, const QString& labels, const AskCreateLabel& ask,
                                   const LabelWarning& warn) {
  // Label lengths are checked before the transaction, so a refused label text writes nothing.
  if (Status lengths = CheckLabelLengths(LabelSet::Memos, labels); !lengths)
    return Result<SavedMemo>::fail(lengths.error());
  SavedMemo saved;
  saved.when = now();
  Status s = db_.transaction([&]() -> Status {
    // keyid is the row id: leaving it out lets the insert take the next one atomically.
    if (Status st = db_.exec(QStringLiteral("insert into usernote (nodetitle, isjm, createdate, updatedate, placenames) "
                                            "values (?, ?, ?, ?, ?)"),
                             {text, QString::fromUtf16(kPlainMarker), saved.when, saved.when, labels});
        !st)
      return st;
    saved.key = db_.lastInsertId();
    // This clears links left by a deleted memo whose row id is now reused. It runs in the same
    // transaction as the insert.
    return db_.exec(QStringLiteral("delete from notelinkplace where noteid = ?"), {saved.key});
  });
  if (!s) return Result<SavedMemo>::fail(s.error());
  // Labels are attached only after the transaction has committed, so a failed or declined label
  // step leaves the memo stored.
  saved.labels = AttachLabels(db_, LabelSet::Memos, labels, saved.key, ask, warn);
  return Result<SavedMemo>::ok(std::move(saved));
}

Result<SavedMemo> MemoService::update(qint64 key, const QString& text, const QString& labels,
                                      const AskCreateLabel& ask, const LabelWarning& warn) {
  if (Status lengths = CheckLabelLengths(LabelSet::Memos, labels); !lengths)
    return Result<SavedMemo>::fail(lengths.error());
  SavedMemo saved;
  saved.key = key;
  saved.when = now();
  // The update is a single statement with no transaction. The isjm column is rewritten to plain,
  // because the text written here is never enciphered.
  if (Status s = db_.exec(QStringLiteral("update usernote set nodetitle = ?, updatedate = ?, placenames = ?, isjm = ? "
                                         "where keyid = ?"),
                          {text, saved.when, labels, QString::fromUtf16(kPlainMarker), key});
      !s)
    return Result<SavedMemo>::fail(s.error());
  // No changed row means no memo has this key. In that case the call fails and AttachLabels is not
  // reached.
  if (db_.changes() == 0) return Result<SavedMemo>::fail(QStringLiteral("备忘录不存在"));
  saved.labels = AttachLabels(db_, LabelSet::Memos, labels, key, ask, warn);
  return Result<SavedMemo>::ok(std::move(saved));
}

// Only the text and marker change; updatedate is left as it was, so the memo keeps its place in
// the age groups.
Status MemoService::rename(qint64 key, const QString& text) {
  if (Status s = db_.exec(QStringLiteral("update usernote set nodetitle = ?, isjm = ? where keyid = ?"),
                          {text, QString::fromUtf16(kPlainMarker), key});
      !s)
    return s;
  if (db_.changes() == 0) return Status::fail(QStringLiteral("备忘录不存在"));
  return Status::ok();
}

Status MemoService::remove(qint64 key) {
  return db_.transaction([&]() -> Status {
    if (Status s = db_.exec(QStringLiteral("delete from usernote where keyid = ?"), {key}); !s) return s;
    return db_.exec(QStringLiteral("delete from notelinkplace where noteid = ?"), {key});
  });
}

}  // namespace velora::memos
