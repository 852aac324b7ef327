/*
 * Holds the item list, the selection and the shown date shared by the planners, and passes each
 * change on through the itemsChanged and dateShown hooks and the signals. The selection is one
 * item or one range, never both: selecting an item clears the range, and setting a range clears
 * the item.
 */
#include "ui/widgets/planner.h"

#include <algorithm>

namespace velora::ui {

Planner::Planner(QWidget* parent) : QWidget(parent), date_(QDate::currentDate()) {
  qRegisterMetaType<PlannerItem>();
  qRegisterMetaType<PlannerRange>();
  setFocusPolicy(Qt::StrongFocus);
}

void Planner::setClock(Clock clock) {
  clock_ = std::move(clock);
  update();
}

// With no clock set, the system's current time is used.
QDateTime Planner::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

void Planner::setItems(const QList<PlannerItem>& items) {
  items_ = items;
  // A selection whose key is missing from the new set is dropped, and selectionChanged comes
  // before itemsChanged.
  if (selectedItem_ && !item(*selectedItem_)) {
    selectedItem_.reset();
    emit selectionChanged();
  }
  itemsChanged();
}

bool Planner::updateItem(const PlannerItem& updated) {
  for (PlannerItem& i : items_) {
    if (i.key == updated.key) {
      i = updated;
      itemsChanged();
      return true;
    }
  }
  return false;
}

void Planner::removeItem(qint64 key) {
  const auto before = items_.size();
  items_.removeIf([key](const PlannerItem& i) { return i.key == key; });
  // Nothing was removed, so there is no repaint and no signal.
  if (items_.size() == before) return;
  if (selectedItem_ == key) {
    selectedItem_.reset();
    emit selectionChanged();
  }
  itemsChanged();
}

const PlannerItem* Planner::item(qint64 key) const {
  for (const PlannerItem& i : items_)
    if (i.key == key) return &i;
  return nullptr;
}

void Planner::selectItem(std::optional<qint64> key) {
  // An unknown key counts as clearing the selection: selectItem(7) with no item 7 acts like
  // selectItem(std::nullopt).
  if (key && !item(*key)) key.reset();
  if (key == selectedItem_) return;
  selectedItem_ = key;
  if (key) selectedRange_.reset();
  update();
  emit selectionChanged();
}

void Planner::setSelectedRange(std::optional<PlannerRange> range) {
  // The same range still goes on when an item is selected, so that the item is cleared and the
  // change is reported.
  if (range == selectedRange_ && !selectedItem_) return;
  selectedRange_ = std::move(range);
  selectedItem_.reset();
  update();
  emit selectionChanged();
}

void Planner::setDate(const QDate& date) {
  if (!date.isValid() || date == date_) return;
  date_ = date;
  dateShown();
  emit dateChanged(date_);
}

QList<const PlannerItem*> Planner::itemsOn(const QDate& day) const {
  QList<const PlannerItem*> out;
  for (const PlannerItem& i : items_) {
    QDate first = i.start.date();
    QDate last = i.end.date();
    // An item ending at midnight does not reach into that day.
    if (last > first && i.end.time() == QTime(0, 0)) last = last.addDays(-1);
    if (first <= day && day <= last) out.append(&i);
  }
  // A stable sort keeps items with equal start and title in list order.
  std::stable_sort(out.begin(), out.end(), [](const PlannerItem* a, const PlannerItem* b) {
    if (a->start != b->start) return a->start < b->start;
    return a->title < b->title;
  });
  return out;
}

}  // namespace velora::ui
