#pragma once
// The label picker "选择标签": the set's catalogue as a check list, ticked from the caller's label
// text. "确定" hands back the ticked names as label text (nothing is stored here: the item's links
// change when the item is saved); "删除选择标签" deletes the ticked labels at once, and "取消" does not
// bring them back.

#include "labels/labels.h"

#include <QDialog>
#include <QStringList>
#include <optional>

class QPushButton;
class QTreeWidget;

namespace velora {
namespace db {
class Database;
}
}  // namespace velora

namespace velora::ui {

class LabelPickerDialog : public QDialog {
  Q_OBJECT
 public:
  LabelPickerDialog(db::Database& db, LabelSet set, const QString& labelText, QWidget* parent = nullptr);

  // The ticked captions in list order, each followed by a blank ("确定" returns this).
  QString resultText() const;
  // Whether "删除选择标签" removed labels; the owning view then rebuilds its label tree or menu.
  bool labelsDeleted() const { return labelsDeleted_; }

  QStringList entries() const;
  QList<bool> ticks() const;
  void setTicked(int row, bool ticked);
  QTreeWidget* list() const { return list_; }

 signals:
  // Labels were deleted from the catalogue and from every item of the set.
  void labelsRemoved(const QStringList& names);

 private:
  void fill(const QString& labelText);
  void deleteTicked();

  db::Database& db_;
  LabelSet set_;
  QTreeWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* delete_ = nullptr;
  bool labelsDeleted_ = false;
};

// Runs the picker modally: the new label text, or nothing when it was cancelled. `deleted` (when
// given) tells whether labels were deleted, also when the picker was then cancelled.
std::optional<QString> LabelPicker(QWidget* parent, db::Database& db, LabelSet set, const QString& labelText,
                                   bool* deleted = nullptr);

}  // namespace velora::ui
