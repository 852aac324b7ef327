#pragma once
// The item models of the contact view: the group tree over the contact service's tree (rows are
// read from the service's nodes when painted; nothing is copied per node, so ten thousand contacts
// cost one index table), and the list on the right (a group's members or a query's rows) with its
// five columns and the importance images. Both carry drags as a list of keys; what a drop does is
// the view's business, asked through hooks.

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QStyledItemDelegate>
#include <functional>

#include "contacts/contactservice.h"

class QMimeData;

namespace velora::ui {

// What a drag of contact nodes or list rows carries.
struct ContactDrag {
  enum Source { Tree = 0, List = 1 };
  Source source = Tree;
  QList<qint64> keys;
  bool groupMode = false;  // list drags: whether the list showed a group's members
  qint64 shownGroup = 0;   // list drags in group mode: that group
  quint64 owner = 0;       // the view the drag started in (drops from another view are refused)

  static QString mimeType();
  QMimeData* toMime() const;
  static std::optional<ContactDrag> fromMime(const QMimeData* data);
};

enum ContactRole {
  ContactKeyRole = Qt::UserRole + 1,  // qint64; 0 for the root
  ContactKindRole,                    // int: 1 group, 2 contact
  ContactImageRole,                   // int: the node image number
  ContactImportanceRole,              // int: the importance level
};

// Hooks shared by both models.
struct ContactModelHooks {
  // In-place rename; false keeps the old name.
  std::function<bool(qint64 key, const QString& name)> rename;
  // The drag a model is about to start (the view fills in its mode and owner).
  std::function<QMimeData*(ContactDrag drag)> startDrag;
  // Whether a drop onto the node or row of this key may go ahead, and doing it. `onList` tells a
  // list row from a tree node.
  std::function<bool(const ContactDrag& drag, qint64 target, bool onList)> canDrop;
  std::function<bool(const ContactDrag& drag, qint64 target, bool onList)> drop;
};

class ContactTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit ContactTreeModel(QObject* parent = nullptr);

  // The service whose tree is shown (not owned); a model reset.
  void setService(const contacts::ContactService* service);
  void setHooks(ContactModelHooks hooks) { hooks_ = std::move(hooks); }

  qint64 keyOf(const QModelIndex& index) const;  // −1 for an invalid index
  QModelIndex indexOfKey(qint64 key) const;      // key 0: the root
  const contacts::ContactEntry* entryOf(const QModelIndex& index) const;
  bool isGroupIndex(const QModelIndex& index) const;  // the root and groups
  int totalNodes() const;                             // the root not counted

  // The service's tree changed shape (moves, deletes, new nodes): the views keep their expanded
  // nodes and selection by key; nodes that are gone drop out. Call begin before, end after.
  void beginStructureChange();
  void endStructureChange();
  // A node's fields changed: repaint it.
  void nodeChanged(qint64 key);
  // Everything anew (another tree).
  void resetAll();

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 private:
  int rowOf(qint64 key) const;
  const contacts::ContactTree* tree() const { return service_ ? &service_->tree() : nullptr; }

  const contacts::ContactService* service_ = nullptr;
  ContactModelHooks hooks_;
  // Row of a node among its siblings, filled per parent when first asked.
  mutable QHash<qint64, int> rows_;
  QList<qint64> persistentKeys_;
  bool changing_ = false;
};

class ContactListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { NameColumn = 0, MobileColumn, OfficeColumn, ImportanceColumn, EmailColumn, ColumnCount };

  explicit ContactListModel(QObject* parent = nullptr);

  void setHooks(ContactModelHooks hooks) { hooks_ = std::move(hooks); }
  // Group mode: rows of a group's members accept drops on their group rows.
  void setRows(QList<contacts::ContactListRow> rows, bool groupMode);
  void clear() { setRows({}, false); }
  const QList<contacts::ContactListRow>& rows() const { return rows_; }
  bool groupMode() const { return groupMode_; }
  const contacts::ContactListRow* rowAt(int row) const;
  qint64 keyAt(int row) const;
  int rowOfKey(qint64 key) const;  // −1 when not listed

  // Sorting as the header and the "排序" menu do it; the views keep their selection.
  void sortRows(int column, bool ascending);
  // A node's fields changed: its row follows (name, phones, importance, e-mail, image).
  void updateEntry(const contacts::ContactEntry& entry);
  void removeKeys(const QList<qint64>& keys);

  // QAbstractItemModel
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 private:
  void reindex();

  QList<contacts::ContactListRow> rows_;
  QHash<qint64, int> rowOfKey_;
  bool groupMode_ = false;
  ContactModelHooks hooks_;
};

// Draws the importance column as its 70 × 16 image.
class ImportanceDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace velora::ui
