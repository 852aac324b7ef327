/*
 * A two-level QAbstractItemModel over a MemoTree. The top rows are the kAgeGroupCount age groups,
 * and the children of each are that group's memos. An index's internalId records its level: 0 for
 * a group, g + 1 for a memo in group g. index, parent, memoAt and the mutators all decode it this
 * way. setTree replaces everything with a model reset. insertFirst, updateMemo and removeKey
 * change one row and send the matching insert, change or remove notifications. In-place renames in
 * setData go through the renamer callback, and the cached text changes only when that callback
 * succeeds.
 */
#include "ui/memos/memotreemodel.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace velora::ui {

using memos::AgeGroup;
using memos::Memo;

namespace {

// Group colours: 今日 blue, 1天前 orange, 7天前 red, 30天前 crimson.
QColor GroupColour(int group) {
  // The group number is the row of the top-level item; every value from 3 up gets crimson.
  switch (group) {
    case 0: return QColor(0, 0, 255);
    case 1: return QColor(255, 128, 0);
    case 2: return QColor(255, 0, 0);
    default: return QColor(150, 10, 48);
  }
}

// A row shows at most this much of a long memo; the edit box has the whole text.
constexpr int kCaptionChars = 200;

}  // namespace

MemoTreeModel::MemoTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void MemoTreeModel::setTree(memos::MemoTree tree) {
  beginResetModel();
  tree_ = std::move(tree);
  endResetModel();
}

void MemoTreeModel::clear() { setTree({}); }

// Qt numbers Monday 1 to Sunday 7, so "% 7" maps Sunday to 0, the first entry. A Monday gives 1,
// which is 星期一, and the result reads "MM-dd (星期一) hh:mm". An invalid time gives an empty string.
QString MemoTreeModel::TimeText(const QDateTime& updated) {
  if (!updated.isValid()) return {};
  static const char16_t* const kWeekdays[] = {u"星期日", u"星期一", u"星期二", u"星期三",
                                              u"星期四", u"星期五", u"星期六"};
  const int weekday = updated.date().dayOfWeek() % 7;  // Sunday first
  return updated.toString(QStringLiteral("MM-dd")) + QStringLiteral(" (") + QString::fromUtf16(kWeekdays[weekday]) +
         QStringLiteral(") ") + updated.toString(QStringLiteral("hh:mm"));
}

// Keeps the first 200 characters and turns line breaks and tabs into spaces, so the row stays on
// one line; a "\r\n" becomes two spaces.
QString MemoTreeModel::CaptionOf(const QString& text) {
  QString caption = text.left(kCaptionChars);
  for (QChar& c : caption)
    if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
  return caption;
}

// Text within the limit is returned whole. A longer text yields its first line, or itself again if
// it has no newline; that text then fails EditableInPlace. For example, a 40000-character memo
// whose first line is 50 characters gives those 50 characters.
QString MemoTreeModel::InPlaceText(const QString& text) {
  if (text.size() <= kLineEditorLimit) return text;
  const qsizetype end = text.indexOf(u'\n');
  return end < 0 ? text : text.left(end);
}

bool MemoTreeModel::EditableInPlace(const QString& text) { return InPlaceText(text).size() <= kLineEditorLimit; }

QModelIndex MemoTreeModel::groupIndex(AgeGroup group) const { return createIndex(int(group), 0, quintptr(0)); }

// Scans every group in turn, so the cost grows with the number of memos; the index it returns
// carries the group in its internalId.
QModelIndex MemoTreeModel::indexOfKey(qint64 key) const {
  for (int g = 0; g < memos::kAgeGroupCount; ++g) {
    const QList<Memo>& list = tree_.groups[g];
    for (int r = 0; r < list.size(); ++r)
      if (list[r].key == key) return createIndex(r, 0, quintptr(g + 1));
  }
  return {};
}

bool MemoTreeModel::isMemo(const QModelIndex& index) const {
  // Comparing the model pointer rejects indexes from other models, whose internal ids mean
  // something else.
  return index.isValid() && index.model() == this && index.internalId() != 0;
}

const Memo* MemoTreeModel::memoAt(const QModelIndex& index) const {
  if (!isMemo(index)) return nullptr;
  const QList<Memo>& list = tree_.groups[int(index.internalId() - 1)];
  // The row check returns null for an index left over from before the tree changed.
  return index.row() < list.size() ? &list[index.row()] : nullptr;
}

// The memo always goes to row 0 of group 0 ("今日"), whatever its update time.
QModelIndex MemoTreeModel::insertFirst(const Memo& memo) {
  const QModelIndex group = groupIndex(AgeGroup::Today);
  beginInsertRows(group, 0, 0);
  tree_.groups[0].prepend(memo);
  endInsertRows();
  return index(0, 0, group);
}

void MemoTreeModel::updateMemo(const Memo& memo) {
  const QModelIndex at = indexOfKey(memo.key);
  if (!at.isValid()) return;
  // The memo is replaced where it stands; a new update time does not move it to another group.
  tree_.groups[int(at.internalId() - 1)][at.row()] = memo;
  emit dataChanged(at, at);
}

bool MemoTreeModel::removeKey(qint64 key) {
  const QModelIndex at = indexOfKey(key);
  if (!at.isValid()) return false;
  const int g = int(at.internalId() - 1);
  // beginRemoveRows and endRemoveRows bracket the removal, so views and persistent indexes update
  // to the shorter group.
  beginRemoveRows(groupIndex(AgeGroup(g)), at.row(), at.row());
  tree_.groups[g].removeAt(at.row());
  endRemoveRows();
  return true;
}

QModelIndex MemoTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  // Root rows are the groups, so rows beyond kAgeGroupCount do not exist.
  if (!parent.isValid()) return row < memos::kAgeGroupCount ? createIndex(row, 0, quintptr(0)) : QModelIndex();
  // A memo has no children.
  if (parent.internalId() != 0) return {};
  if (row >= tree_.groups[parent.row()].size()) return {};
  return createIndex(row, 0, quintptr(parent.row() + 1));
}

QModelIndex MemoTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == 0) return {};
  // The parent of a memo is its group, whose row is internalId - 1.
  return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int MemoTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return memos::kAgeGroupCount;
  // Only the column-0 group items have children.
  if (parent.column() != 0 || parent.internalId() != 0) return 0;
  return int(tree_.groups[parent.row()].size());
}

int MemoTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant MemoTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (index.internalId() == 0) {
    switch (role) {
      case Qt::DisplayRole: return memos::AgeGroupCaption(AgeGroup(index.row()));
      case Qt::FontRole: {
        QFont f;
        f.setBold(true);
        return f;
      }
      case Qt::ForegroundRole: return QBrush(GroupColour(index.row()));
      case IsGroupRole: return true;
      default: return {};
    }
  }
  const Memo* m = memoAt(index);
  if (!m) return {};
  switch (role) {
    case Qt::DisplayRole: return CaptionOf(m->text);
    case Qt::EditRole: return InPlaceText(m->text);
    // The tooltip is capped at 1000 characters.
    case Qt::ToolTipRole: return m->text.left(1000);
    case KeyRole: return m->key;
    case UpdatedRole: return m->updated;
    case LabelsRole: return m->labels;
    case TimeTextRole: return TimeText(m->updated);
    case IsGroupRole: return false;
    default: return {};
  }
}

bool MemoTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !isMemo(index)) return false;
  const Memo* m = memoAt(index);
  if (!m) return false;
  if (!EditableInPlace(m->text)) return false;
  const QString edited = value.toString();
  // An all-blank edit is refused, so the caption stays as it was.
  if (edited.trimmed().isEmpty()) return false;
  const QString shown = InPlaceText(m->text);
  // Unchanged text counts as success without calling the renamer.
  if (edited == shown) return true;
  // What the line editor held was the first line of a long memo: the rest stays.
  const QString text = edited + m->text.mid(shown.size());
  // The cache changes only after the renamer stores the text; without a renamer every rename
  // fails.
  if (text.trimmed().isEmpty() || !renamer_ || !renamer_(m->key, text)) return false;
  tree_.groups[int(index.internalId() - 1)][index.row()].text = text;
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags MemoTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.internalId() != 0) {
    const Memo* m = memoAt(index);
    // Group rows are never editable, and a memo is editable only when its in-place text fits the
    // line editor.
    if (m && EditableInPlace(m->text)) f |= Qt::ItemIsEditable;
  }
  return f;
}

}  // namespace velora::ui
