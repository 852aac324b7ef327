#pragma once
// The planners of the schedule: a month calendar (MonthPlanner) and time grids of one day, one week
// or one month (TimePlanner). They show items the owner hands them (title, time range, colour,
// category, progress, marks) and report what the user does: selection, moves and resizes, a range
// dragged over empty cells, double-clicks, a click on a day number, the context menu. They never
// read or write data themselves.

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QString>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

namespace velora::ui {

struct PlannerItem {
  qint64 key = 0;        // the owner's handle, unique within one set of items
  QString title;
  QDateTime start;
  QDateTime end;         // after start; the owner makes sure of that
  QColor colour;         // invalid: none (the window colour)
  QString category;      // "任务", "人脉", "节日"
  int progress = -1;     // 0–100 is drawn (a bar, struck-out title at 100); -1 draws none
  QList<QIcon> marks;    // small images before the title, in order
  bool editable = true;  // may be moved, resized and retitled
};

// A time range picked in the planner (cells or time slots); end is exclusive.
struct PlannerRange {
  QDateTime start;
  QDateTime end;
  bool wholeDays = false;  // picked as days in the month calendar
  bool operator==(const PlannerRange&) const = default;
};

class Planner : public QWidget {
  Q_OBJECT
 public:
  explicit Planner(QWidget* parent = nullptr);

  using Clock = std::function<QDateTime()>;
  void setClock(Clock clock);
  QDateTime now() const;

  // --- Items ---
  void setItems(const QList<PlannerItem>& items);
  const QList<PlannerItem>& items() const { return items_; }
  // Replaces the item with the same key; false when there is none.
  bool updateItem(const PlannerItem& item);
  void removeItem(qint64 key);
  const PlannerItem* item(qint64 key) const;

  // --- Selection: one item, or a range of cells, or nothing ---
  std::optional<qint64> selectedItem() const { return selectedItem_; }
  // Selects the item (nothing when no item has the key) and shows it.
  void selectItem(std::optional<qint64> key);
  std::optional<PlannerRange> selectedRange() const { return selectedRange_; }
  void setSelectedRange(std::optional<PlannerRange> range);

  // The day the planner is on: the one-day grid shows it, the week grid its week (Sunday first),
  // the month views its month. Raises dateChanged when it changes.
  QDate date() const { return date_; }
  void setDate(const QDate& date);

 signals:
  void dateChanged(const QDate& date);
  void selectionChanged();
  void itemDoubleClicked(qint64 key);
  // A double-click where no item is: the range under the pointer.
  void emptyDoubleClicked(const velora::ui::PlannerRange& range);
  // The user moved, resized or retitled an editable item; the planner already shows the change.
  void itemChanged(const velora::ui::PlannerItem& item);
  // The mouse was released after dragging over several cells with no item selected.
  void rangeDragged(const velora::ui::PlannerRange& range);
  // A month cell's day number was clicked.
  void dayNumberClicked(const QDate& date);
  void contextMenuRequested(const QPoint& globalPos);

 protected:
  // Subclasses repaint or scroll when these change.
  virtual void itemsChanged() { update(); }
  virtual void dateShown() { update(); }
  // Items covering a day (start day <= day <= end day, an end at 00:00 not counting for that day
  // when the item starts earlier), by start then title.
  QList<const PlannerItem*> itemsOn(const QDate& day) const;
  void setSelectedItemQuietly(std::optional<qint64> key) { selectedItem_ = key; }

 private:
  Clock clock_;
  QList<PlannerItem> items_;
  std::optional<qint64> selectedItem_;
  std::optional<PlannerRange> selectedRange_;
  QDate date_;
};

}  // namespace velora::ui

Q_DECLARE_METATYPE(velora::ui::PlannerItem)
Q_DECLARE_METATYPE(velora::ui::PlannerRange)
