/*
 * Lets the user build a list of contacts from two check lists that stay in step with chosen_, the
 * working choice the dialog hands back. The left list shows all_ or a filtered part of it, with
 * each item ticked when its key is in chosen_. The right list is rebuilt from chosen_ after every
 * change. A tick change runs leftChanged or rightChanged, which edit chosen_ and then redraw. The
 * filling_ flag mutes those handlers while the code itself adds or reticks items. PickContacts and
 * ChooseAssigneesWithPicker run the dialog modally and convert assignees to contacts and back.
 */
#include "ui/contacts/contactpicker.h"

#include "text/pinyin.h"
#include "ui/shell/dialogsupport.h"
#include "ui/widgets/messagegateway.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace velora::ui {

using contacts::RelatedContact;

namespace {
Q_LOGGING_CATEGORY(lcPicker, "velora.ui.contactpicker")

QListWidgetItem* checkItem(QListWidget* list, const RelatedContact& c, bool ticked) {
  // Each item carries its contact key under Qt::UserRole. Every handler and setTicked find
  // contacts by that key, not by name, so two contacts with the same name stay apart.
  auto* item = new QListWidgetItem(c.name, list);
  item->setData(Qt::UserRole, c.key);
  // The item is already in the list, so changing its flags and check state emits itemChanged.
  // Callers set filling_ around this so leftChanged and rightChanged ignore the new items.
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  return item;
}
}  // namespace

ContactPicker::ContactPicker(const QList<RelatedContact>& candidates, const QList<RelatedContact>& chosen,
                             QWidget* parent)
    : QDialog(parent), all_(candidates), chosen_(chosen) {
  setWindowTitle(QStringLiteral("选择"));
  setObjectName(QStringLiteral("contactPicker"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);

  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("search"));
  auto* searchButton = MakeDialogButton(QStringLiteral("检索"), "searchButton", this);
  initials_ = new QLineEdit(this);
  initials_->setObjectName(QStringLiteral("initials"));
  auto* allButton = MakeDialogButton(QStringLiteral("全部人脉"), "all", this);
  left_ = new QListWidget(this);
  left_->setObjectName(QStringLiteral("candidates"));
  right_ = new QListWidget(this);
  right_->setObjectName(QStringLiteral("chosen"));
  auto* ok = MakeDialogButton(QStringLiteral("确定"), "ok", this);
  ok->setDefault(true);
  auto* cancel = MakeDialogButton(QStringLiteral("取消"), "cancel", this);

  auto* filters = new QGridLayout;
  filters->addWidget(new QLabel(QStringLiteral("姓名："), this), 0, 0);
  filters->addWidget(search_, 0, 1);
  filters->addWidget(searchButton, 0, 2);
  filters->addWidget(new QLabel(QStringLiteral("拼音字母"), this), 1, 0);
  filters->addWidget(initials_, 1, 1);
  filters->addWidget(allButton, 1, 2);
  auto* leftColumn = new QVBoxLayout;
  leftColumn->addLayout(filters);
  leftColumn->addWidget(left_, 1);
  auto* rightColumn = new QVBoxLayout;
  rightColumn->addWidget(new QLabel(QStringLiteral("已选择的人脉："), this));
  rightColumn->addWidget(right_, 1);
  auto* lists = new QHBoxLayout;
  lists->addLayout(leftColumn, 1);
  lists->addLayout(rightColumn, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addLayout(ButtonRow({ok, cancel}));
  resize(520, 440);

  connect(searchButton, &QPushButton::clicked, this, &ContactPicker::search);
  connect(search_, &QLineEdit::returnPressed, this, &ContactPicker::search);
  // textEdited fires only for the user's typing, not for setText, so upper-casing in place does
  // not loop. The cursor is put back because setText moves it to the end. Example: typing "z" at
  // the end of "ZH" gives "ZHz" with the cursor at 3, which becomes "ZHZ" with the cursor still at
  // 3.
  connect(initials_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString upper = text.toUpper();
    if (upper != text) {
      const int at = initials_->cursorPosition();
      initials_->setText(upper);
      initials_->setCursorPosition(at);
    }
    filterByInitials(upper);
  });
  connect(allButton, &QPushButton::clicked, this, &ContactPicker::showAll);
  connect(left_, &QListWidget::itemChanged, this, &ContactPicker::leftChanged);
  connect(right_, &QListWidget::itemChanged, this, &ContactPicker::rightChanged);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Initial fill: every candidate on the left, ticked where already chosen, then the chosen ones
  // on the right.
  showEntries(all_);
  showChosen();
}

bool ContactPicker::isChosen(qint64 key) const {
  // Linear scan by key over chosen_; the contact's name plays no part.
  return std::any_of(chosen_.begin(), chosen_.end(), [key](const RelatedContact& c) { return c.key == key; });
}

void ContactPicker::showEntries(const QList<RelatedContact>& entries) {
  // Without this flag each new item's itemChanged would reach leftChanged and could append to
  // chosen_ while the list is being filled.
  filling_ = true;
  left_->clear();
  for (const RelatedContact& c : entries) checkItem(left_, c, isChosen(c.key));
  filling_ = false;
}

void ContactPicker::showChosen() {
  filling_ = true;
  right_->clear();
  // Rebuilt in chosen_ order, so a newly ticked contact shows at the bottom.
  for (const RelatedContact& c : chosen_) checkItem(right_, c, true);
  filling_ = false;
}

void ContactPicker::search() {
  const QString text = search_->text().trimmed();
  {
    // The initials are shown for the user to refine with; they do not filter here.
    const QSignalBlocker block(initials_);
    initials_->setText(PinyinInitials(text));
  }
  // Filtering always starts from all_, so a new search replaces the previous filter rather than
  // narrowing it. Ticks come from chosen_, so choices hidden by the filter are kept.
  showEntries(contacts::FilterByName(all_, text));
}

void ContactPicker::filterByInitials(const QString& letters) {
  showEntries(contacts::FilterByInitials(all_, letters));
}

void ContactPicker::showAll() {
  showEntries(all_);
}

QStringList ContactPicker::shownNames() const {
  QStringList out;
  // Names in the left list's current order, after any filter.
  for (int i = 0; i < left_->count(); ++i) out << left_->item(i)->text();
  return out;
}

void ContactPicker::setTicked(qint64 key, bool ticked) {
  for (int i = 0; i < left_->count(); ++i) {
    QListWidgetItem* item = left_->item(i);
    // filling_ is not set here, so the change reaches leftChanged exactly as a user click would
    // and updates chosen_ and the right list.
    if (item->data(Qt::UserRole).toLongLong() == key) item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  }
}

void ContactPicker::leftChanged(QListWidgetItem* item) {
  if (filling_) return;
  const qint64 key = item->data(Qt::UserRole).toLongLong();
  if (item->checkState() == Qt::Checked) {
    // Ticking a contact that is already chosen adds nothing, so chosen_ gets no duplicate keys
    // from this path.
    if (isChosen(key)) return;
    // The name is taken from the item's text, and the contact is appended to the end of the
    // choice.
    chosen_ << RelatedContact{key, item->text()};
  } else {
    // Unticking drops every entry with that key, whatever its position.
    chosen_.removeIf([key](const RelatedContact& c) { return c.key == key; });
  }
  showChosen();
}

void ContactPicker::rightChanged(QListWidgetItem* item) {
  // The right list holds only chosen contacts, so only an untick is acted on.
  if (filling_ || item->checkState() == Qt::Checked) return;
  const qint64 key = item->data(Qt::UserRole).toLongLong();
  chosen_.removeIf([key](const RelatedContact& c) { return c.key == key; });
  // Deferred: the item whose signal runs must not be deleted under it.
  QMetaObject::invokeMethod(this, [this] { showChosen(); }, Qt::QueuedConnection);
  // filling_ keeps leftChanged out while the left copy is unticked. chosen_ already lacks the key,
  // and the right list is redrawn by the queued call.
  filling_ = true;
  for (int i = 0; i < left_->count(); ++i)
    if (left_->item(i)->data(Qt::UserRole).toLongLong() == key) left_->item(i)->setCheckState(Qt::Unchecked);
  filling_ = false;
}

std::optional<QList<RelatedContact>> PickContacts(QWidget* owner, contacts::ContactService& service,
                                                  const QList<RelatedContact>& chosen) {
  // The result tests false on a failed read and then carries the error text.
  auto candidates = service.relatedCandidates();
  if (!candidates) {
    qCWarning(lcPicker) << "contacts not read:" << candidates.error();
    MessageGateway::warn(owner, candidates.error());
    return std::nullopt;
  }
  // The dialog lives on the stack, parented to owner. exec blocks until OK or Cancel.
  ContactPicker picker(*candidates, chosen, owner);
  if (picker.exec() != QDialog::Accepted) return std::nullopt;
  // The choice in the order it was made: kept entries first, then newly ticked ones appended.
  return picker.chosen();
}

std::optional<QList<tasks::Assignee>> ChooseAssigneesWithPicker(QWidget* owner, db::Database& db,
                                                                const QList<tasks::Assignee>& current) {
  contacts::ContactService service(db);
  QList<RelatedContact> chosen;
  // Only key and name are carried into the picker and back into the assignees it returns.
  for (const tasks::Assignee& a : current) chosen << RelatedContact{a.contactKey, a.name};
  const auto picked = PickContacts(owner, service, chosen);
  if (!picked) return std::nullopt;
  QList<tasks::Assignee> out;
  for (const RelatedContact& c : *picked) out << tasks::Assignee{c.key, c.name};
  return out;
}

}  // namespace velora::ui
