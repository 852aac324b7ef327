/*
 * A check-list dialog for picking task assignees from the contacts read from the database. The
 * constructor ticks each contact whose key is among the current assignees and sets aside current
 * assignees with no matching contact. chosen() returns those set-aside assignees first, then the
 * ticked rows. filter() only hides rows, so ticks survive filtering, and row i stands for
 * contacts_[i]. ChooseAssignees reads the contacts, runs the dialog and gives nothing on a failed
 * read or a cancel.
 */
#include "ui/tasks/assigneechooser.h"

#include "tasks/assignablecontacts.h"
#include "ui/widgets/messagegateway.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velora::ui {

namespace {
Q_LOGGING_CATEGORY(lcChooser, "velora.ui.assigneechooser")
}

AssigneeChooser::AssigneeChooser(const QList<tasks::Assignee>& contacts, const QList<tasks::Assignee>& current,
                                 QWidget* parent)
    : QDialog(parent), contacts_(contacts) {
  setWindowTitle(QStringLiteral("选择"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);

  filterBox_ = new QLineEdit(this);
  filterBox_->setObjectName(QStringLiteral("filter"));
  auto* search = new QPushButton(QStringLiteral("检索"), this);
  search->setObjectName(QStringLiteral("search"));
  // Not auto-default, so focusing this button does not make it the dialog's default in place of
  // "确定"; "全部人脉" and "取消" are set the same way.
  search->setAutoDefault(false);
  auto* all = new QPushButton(QStringLiteral("全部人脉"), this);
  all->setObjectName(QStringLiteral("all"));
  all->setAutoDefault(false);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("contacts"));
  // Captures `current` by reference; it is used only while the constructor runs.
  auto isCurrent = [&](qint64 key) {
    return std::any_of(current.begin(), current.end(), [&](const tasks::Assignee& a) { return a.contactKey == key; });
  };
  for (const tasks::Assignee& c : contacts_) {
    auto* item = new QListWidgetItem(c.name, list_);
    // The contact key rides in UserRole, though chosen() maps rows back by index into contacts_,
    // not by this key.
    item->setData(Qt::UserRole, c.contactKey);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(isCurrent(c.contactKey) ? Qt::Checked : Qt::Unchecked);
  }
  // Current assignees with no contact of the same key go to missing_. They have no row, so they
  // cannot be unticked here and are always handed back.
  for (const tasks::Assignee& a : current) {
    const bool listed = std::any_of(contacts_.begin(), contacts_.end(),
                                    [&](const tasks::Assignee& c) { return c.contactKey == a.contactKey; });
    if (!listed) missing_ << a;
  }

  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->setAutoDefault(false);

  auto* top = new QHBoxLayout;
  top->addWidget(filterBox_, 1);
  top->addWidget(search);
  top->addWidget(all);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(new QLabel(QStringLiteral("人脉："), this));
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(320, 420);

  connect(search, &QPushButton::clicked, this, [this] { filter(filterBox_->text()); });
  connect(filterBox_, &QLineEdit::returnPressed, this, [this] { filter(filterBox_->text()); });
  connect(all, &QPushButton::clicked, this, [this] {
    filterBox_->clear();
    filter(QString());
  });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QList<tasks::Assignee> AssigneeChooser::chosen() const {
  // Set-aside assignees come first, then ticked rows in list order. For example, missing A plus
  // ticked rows 0 and 2 give A, contacts_[0], contacts_[2].
  QList<tasks::Assignee> out = missing_;
  for (int i = 0; i < list_->count(); ++i)
    if (list_->item(i)->checkState() == Qt::Checked) out << contacts_.at(i);
  return out;
}

void AssigneeChooser::filter(const QString& text) {
  const QString needle = text.trimmed();
  for (int i = 0; i < list_->count(); ++i)
    list_->item(i)->setHidden(!needle.isEmpty() && !contacts_.at(i).name.contains(needle, Qt::CaseInsensitive));
}

std::optional<QList<tasks::Assignee>> ChooseAssignees(QWidget* parent, db::Database& db,
                                                      const QList<tasks::Assignee>& current) {
  auto contacts = tasks::AssignableContacts(db);
  // A failed read is logged, warned about and gives nothing, the same as a cancel, so the caller
  // keeps its current assignees.
  if (!contacts) {
    qCWarning(lcChooser) << "contacts not read:" << contacts.error();
    MessageGateway::warn(parent, QStringLiteral("读取人脉失败！"));
    return std::nullopt;
  }
  AssigneeChooser chooser(*contacts, current, parent);
  if (chooser.exec() != QDialog::Accepted) return std::nullopt;
  return chooser.chosen();
}

}  // namespace velora::ui
