#pragma once
// Memos (table usernote): short plain texts grouped by age in the memo view, jotted from the
// sticky note, turned into tasks or articles elsewhere. Windows ask here; they hold no SQL.

#include "common/result.h"
#include "labels/labels.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <functional>

namespace velora {
namespace db {
class Database;
}

namespace memos {

// The four top-level groups of the memo tree, in their order.
enum class AgeGroup { Today = 0, OneDay = 1, SevenDays = 2, ThirtyDays = 3 };
inline constexpr int kAgeGroupCount = 4;
QString AgeGroupCaption(AgeGroup group);  // "今日", "1天前", "7天前", "30天前"
// By creation date against today: today; 1–6 days before; 7–29 days before; everything else
// (older, and dates after today, which would otherwise be in no group at all).
AgeGroup AgeGroupOf(const QDate& created, const QDate& today);

// The storage form of a row's text: "2" is plain; anything else is the column cipher.
inline constexpr char16_t kPlainMarker[] = u"2";
// The memo text of a stored row. Only the marker decides, but a value that cannot be cipher text
// (not whole hex blocks) is kept as it is rather than turned into garbage.
QString MemoTextOf(const QString& storedText, const QString& marker);

struct Memo {
  qint64 key = 0;
  QString text;
  QDateTime created;
  QDateTime updated;
  QString labels;  // the label text last saved with it (placenames)
};

struct MemoTree {
  // Each group's memos ordered by update time (oldest first), as the view lists them.
  std::array<QList<Memo>, kAgeGroupCount> groups;
  int size() const;
};

struct SavedMemo {
  qint64 key = 0;
  QDateTime when;  // the update time written
  LabelAttachOutcome labels;
};

// Texts the memo windows show, exactly.
inline constexpr char16_t kEmptyMemoQuestion[] = u"未填写信息，是否重新填写?";
inline constexpr char16_t kSaveChangesQuestion[] = u"是否保存已修改的数据？";
inline constexpr char16_t kDeleteModifiedQuestion[] = u"该数据正在修改确定删除吗？";
inline constexpr char16_t kDeleteQuestion[] = u"确定删除选择的备忘录吗？";
inline constexpr char16_t kMemoTaskTitle[] = u"新任务－从备忘录转入";
inline constexpr char16_t kMemoArticleTitle[] = u"新文章－从备忘录转入";

// The page a memo becomes when it is turned into an article: titled "新文章－从备忘录转入", the
// text escaped (a memo is plain text, never markup) with its line breaks kept.
QString MemoArticlePage(const QString& text);

class MemoService {
 public:
  using Clock = std::function<QDateTime()>;
  explicit MemoService(db::Database& db, Clock clock = {});

  db::Database& db() const { return db_; }
  QDateTime now() const;

  // Every memo, or those carrying `label` (empty or "全部": every memo), grouped by age against
  // the clock's today.
  Result<MemoTree> tree(const QString& label = {}) const;
  // The same memos as one list ordered by update time.
  Result<QList<Memo>> list(const QString& label = {}) const;
  // One memo; a failed result when there is none.
  Result<Memo> read(qint64 key) const;
  // Every memo's linked label names, in the order they were linked (one read for a whole list).
  Result<QHash<qint64, QStringList>> linkedLabels() const;
  // The label box text: the memo's links as label text, trimmed.
  Result<QString> labelText(qint64 key) const;

  // A new memo, stored plain. Its key is the table's own next row id, taken by the insert itself,
  // so two windows saving at once never get the same key; label links left behind by a deleted
  // memo of that key are dropped in the same transaction. The labels are then attached (asking
  // about unknown names); a failed label run does not undo the memo.
  Result<SavedMemo> add(const QString& text, const QString& labels, const AskCreateLabel& ask = {},
                        const LabelWarning& warn = {});
  // "保存" of a stored memo: text, update time and labels, rewritten plain. Fails when the memo is
  // gone.
  Result<SavedMemo> update(qint64 key, const QString& text, const QString& labels, const AskCreateLabel& ask = {},
                           const LabelWarning& warn = {});
  // A caption edited in the tree: the text only, plain; the update time stays.
  Status rename(qint64 key, const QString& text);
  // Deletes the memo and its label links in one transaction.
  Status remove(qint64 key);

 private:
  db::Database& db_;
  Clock clock_;
};

}  // namespace memos
}  // namespace velora
