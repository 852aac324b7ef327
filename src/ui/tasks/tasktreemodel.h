#pragma once
// One item model for the three task trees of the task view: the task tree page (grouped, filtered,
// completed tasks hidden or shown), the to-do list, and the family tree of the summary panel. The
// rows come from TaskService as a flat list in tree order; the model indexes that list once per
// rebuild (children by offset tables) and reads each task's fields from the service's master tree
// only when a row is painted, so ten thousand tasks cost little more than the list itself.

#include <QAbstractItemModel>
#include <QDate>
#include <QHash>
#include <QList>
#include <functional>
#include <optional>

#include "tasks/taskservice.h"

namespace velora::ui {

class TaskTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum class Kind { TaskTree, PendingList, FamilyTree };

  enum Role {
    TaskIdRole = Qt::UserRole + 1,  // qint64; 0 on a group caption
    IsGroupRole,                    // bool
    ProgressRole,                   // int
    PriorityRole,                   // int, −1 … 3
    MarksRole,                      // Marks flags
    DateBadgeRole,                  // "今天", the end date as yyyy-MM-dd, or empty without an end date
    DateBadgeStateRole,             // −1 earlier than today, 0 today, 1 later
  };
  enum Mark { NoteMark = 1, AttachmentMark = 2, RepeatMark = 4, ReminderMark = 8 };

  // The drag payload: the dragged task's id as decimal text.
  static QString mimeType();

  explicit TaskTreeModel(Kind kind, QObject* parent = nullptr);

  Kind kind() const { return kind_; }
  // The service whose master tree the rows show; not owned. Another service empties the rows until
  // the next rebuild().
  void setService(tasks::TaskService* service);
  tasks::TaskService* service() const { return service_; }

  // The task tree page and the to-do list: label filter ("全部" = all), grouping mode and, for the
  // task tree, whether completed tasks are shown (mode 0 only). Takes effect at the next rebuild().
  void setView(const QString& labelFilter, int mode, bool showCompleted = false);
  QString labelFilter() const { return labelFilter_; }
  int mode() const { return mode_; }
  bool showCompleted() const { return showCompleted_; }
  // The family tree: the top-level ancestor of `id` with everything below it.
  void setFamilyOf(qint64 id);
  qint64 familyOf() const { return familyOf_; }

  // Recomputes the rows from the service (a model reset).
  void rebuild();
  // Recomputes the rows and resets only when they differ from those shown, so the view keeps its
  // expansion and scroll position after a change that leaves the rows where they were. Returns
  // whether it reset.
  bool rebuildIfChanged();
  void clear();

  qint64 taskId(const QModelIndex& index) const;
  bool isGroup(const QModelIndex& index) const;
  QModelIndex indexOfTask(qint64 id) const;
  // Every task id in row order (group captions left out).
  QList<qint64> taskIds() const;
  int totalRows() const { return int(view_.rows.size()); }

  // Moves by dragging are possible only on the task tree page in mode 0 with every label shown.
  bool movesAllowed() const;
  // Asked before a drop moves a task (the view asks the user); without it every drop goes ahead.
  using ConfirmMove = std::function<bool(qint64 taskId, qint64 newParentId)>;
  void setMoveConfirmation(ConfirmMove confirm) { confirmMove_ = std::move(confirm); }

  // A task's fields changed in the service: repaint its row.
  void taskChanged(qint64 id);

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QHash<int, QByteArray> roleNames() const override;

  Qt::DropActions supportedDragActions() const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 signals:
  // The check box was ticked or unticked; the task's progress is now `progress`.
  void taskToggled(qint64 id, int progress);
  // A drop moved the task; the rows were rebuilt.
  void taskMoved(qint64 id);
  // A change could not be written; the rows show the data as stored.
  void changeFailed(const QString& message);

 private:
  struct Target {
    qint64 task = 0;
    qint64 parent = 0;
    int position = -1;  // −1: onto `parent`
  };
  std::optional<Target> dropTarget(const QMimeData* data, Qt::DropAction action, int row,
                                   const QModelIndex& parent) const;
  void buildIndex();
  tasks::ViewTree computeRows() const;
  int childRow(int parentRow, int n) const;  // flat row of the n-th child; parentRow −1 = top
  int childCount(int parentRow) const;
  const tasks::TaskNode* node(int flatRow) const;

  Kind kind_;
  tasks::TaskService* service_ = nullptr;
  QString labelFilter_;
  int mode_ = 0;
  bool showCompleted_ = false;
  qint64 familyOf_ = 0;
  ConfirmMove confirmMove_;

  tasks::ViewTree view_;
  // Children of every flat row in order: childFlat_[childStart_[r] … childStart_[r + 1]) (r + 1 in
  // the tables; slot 0 is the top level).
  QList<int> childStart_;
  QList<int> childFlat_;
  QList<int> position_;  // each row's position among its siblings
  QHash<qint64, int> rowOfTask_;
  QDate today_;
};

}  // namespace velora::ui
