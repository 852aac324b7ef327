#pragma once
// The memo tree: the four age groups at the top ("今日", "1天前", "7天前", "30天前"), each memo a
// child captioned with its text. Memo captions can be edited; the rename goes through a callback
// so the model never writes by itself.

#include "memos/memoservice.h"

#include <QAbstractItemModel>
#include <functional>

namespace velora::ui {

class MemoTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum Role { KeyRole = Qt::UserRole + 1, UpdatedRole, LabelsRole, TimeTextRole, IsGroupRole };

  explicit MemoTreeModel(QObject* parent = nullptr);

  // Stores the edited caption; false keeps the old one.
  using Renamer = std::function<bool(qint64 key, const QString& text)>;
  void setRenamer(Renamer renamer) { renamer_ = std::move(renamer); }

  void setTree(memos::MemoTree tree);
  void clear();
  const memos::MemoTree& tree() const { return tree_; }

  QModelIndex groupIndex(memos::AgeGroup group) const;
  QModelIndex indexOfKey(qint64 key) const;
  bool isMemo(const QModelIndex& index) const;
  const memos::Memo* memoAt(const QModelIndex& index) const;
  int memoCount() const { return tree_.size(); }

  // A new memo as the first child of "今日".
  QModelIndex insertFirst(const memos::Memo& memo);
  // The stored memo's caption, update time and labels.
  void updateMemo(const memos::Memo& memo);
  bool removeKey(qint64 key);

  // The time text beside a memo: "mm-dd (星期X) hh:mm".
  static QString TimeText(const QDateTime& updated);
  // The caption a memo's text gives in one tree row.
  static QString CaptionOf(const QString& text);

  // Renaming in the tree goes through a line editor that holds at most this many characters. A
  // longer memo is renamed by its first line (the rest kept as it is); one whose first line is
  // longer still cannot be renamed in place (the edit box takes it whole).
  static constexpr int kLineEditorLimit = 32767;
  static QString InPlaceText(const QString& text);  // what the line editor gets
  static bool EditableInPlace(const QString& text);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // internalId 0: a group; g + 1: a memo of group g.
  memos::MemoTree tree_;
  Renamer renamer_;
};

}  // namespace velora::ui
