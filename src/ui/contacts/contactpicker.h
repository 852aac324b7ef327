#pragma once
// "选择": the contact picker. Every contact in a check list on the left, the chosen ones ticked in
// "已选择的人脉：" on the right. Ticking on the left adds to the right, unticking on either side
// removes. "检索" filters by name and fills "拼音字母" with the text's initials; "拼音字母" filters
// by initials as typed; "全部人脉" shows everyone again. Used for a contact's related contacts and
// for a task's assignees.

#include "contacts/contactservice.h"
#include "tasks/taskservice.h"

#include <QDialog>
#include <QList>
#include <optional>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace velora::db {
class Database;
}

namespace velora::ui {

class ContactPicker : public QDialog {
  Q_OBJECT
 public:
  ContactPicker(const QList<contacts::RelatedContact>& candidates, const QList<contacts::RelatedContact>& chosen,
                QWidget* parent = nullptr);

  // The right list, in its order.
  QList<contacts::RelatedContact> chosen() const { return chosen_; }

  // "检索" with the text typed in its box.
  void search();
  // "拼音字母" typed (upper-cased as it is typed).
  void filterByInitials(const QString& letters);
  // "全部人脉".
  void showAll();

  // The names the left list shows now.
  QStringList shownNames() const;
  // Ticks or unticks the left entry of that contact (it must be shown).
  void setTicked(qint64 key, bool ticked);

  QLineEdit* searchBox() const { return search_; }
  QLineEdit* initialsBox() const { return initials_; }
  QListWidget* leftList() const { return left_; }
  QListWidget* rightList() const { return right_; }

 private:
  void showEntries(const QList<contacts::RelatedContact>& entries);
  void showChosen();
  void leftChanged(QListWidgetItem* item);
  void rightChanged(QListWidgetItem* item);
  bool isChosen(qint64 key) const;

  QList<contacts::RelatedContact> all_;
  QList<contacts::RelatedContact> chosen_;
  QLineEdit* search_ = nullptr;
  QLineEdit* initials_ = nullptr;
  QListWidget* left_ = nullptr;
  QListWidget* right_ = nullptr;
  bool filling_ = false;
};

// Runs the picker over every contact of the service: the new choice, or nothing when cancelled. A
// failed read shows a warning and gives nothing.
std::optional<QList<contacts::RelatedContact>> PickContacts(QWidget* owner, contacts::ContactService& service,
                                                            const QList<contacts::RelatedContact>& chosen);

// For TaskEditorHooks::chooseAssignees: the picker over the contacts of `db`, the task's assignees
// ticked on the right.
std::optional<QList<tasks::Assignee>> ChooseAssigneesWithPicker(QWidget* owner, db::Database& db,
                                                                const QList<tasks::Assignee>& current);

}  // namespace velora::ui
