#pragma once
// The task editor's contact chooser "选择": every contact in a check list, the task's current
// assignees ticked, a name filter ("检索"). "确定" hands back the ticked contacts in list order.
// (The full contact picker with groups and pinyin search belongs to the contact windows.)

#include "tasks/taskservice.h"

#include <QDialog>
#include <QList>
#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace velora::ui {

class AssigneeChooser : public QDialog {
  Q_OBJECT
 public:
  AssigneeChooser(const QList<tasks::Assignee>& contacts, const QList<tasks::Assignee>& current,
                  QWidget* parent = nullptr);

  // The ticked contacts, in list order. Current assignees that are no longer among the contacts
  // (deleted since) are kept, so a chooser opened and confirmed never drops them silently.
  QList<tasks::Assignee> chosen() const;

  // Shows only names containing the text (empty: all). Ticks are kept while hidden.
  void filter(const QString& text);

  QListWidget* list() const { return list_; }
  QLineEdit* filterBox() const { return filterBox_; }

 private:
  QList<tasks::Assignee> contacts_;
  QList<tasks::Assignee> missing_;
  QListWidget* list_ = nullptr;
  QLineEdit* filterBox_ = nullptr;
};

// Runs the chooser over the contacts of `db`: the new assignees, or nothing when cancelled. A
// failed read shows a warning and gives nothing.
std::optional<QList<tasks::Assignee>> ChooseAssignees(QWidget* parent, db::Database& db,
                                                      const QList<tasks::Assignee>& current);

}  // namespace velora::ui
