#pragma once
// The schedule view "日程表": a toolbar, the small month calendar with 上年/上月/下月/下年 and the
// selected day's list "今日事务" on the left, and one of four planners on the right (one day, one
// week, the month calendar, the month time grid). Data comes from ScheduleService; every change
// goes through it, and the series-or-occurrence questions are asked here.

#include "calendar/daystyles.h"
#include "common/apppaths.h"
#include "schedule/schedule.h"

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStackedWidget;
class QToolBar;

namespace velora::db {
class Database;
}

namespace velora::ui {

class MonthCalendar;
class MonthPlanner;
class Planner;
class TimePlanner;
struct PlannerItem;
struct PlannerRange;

inline constexpr char16_t kScheduleCaption[] = u"日程表";

class ScheduleView : public QWidget {
  Q_OBJECT
 public:
  using DatabaseProvider = std::function<db::Database*()>;
  using Clock = std::function<QDateTime()>;

  // The look the options decide: "ShowCh", "show1", "show2".
  struct Display {
    bool showLunar = true;
    schedule::ScheduleOptions options;
  };

  // The windows this view opens; each returns whether data changed (the schedule then reloads).
  struct Openers {
    std::function<bool(qint64 taskId)> editTask;
    std::function<bool(qint64 taskId, qint64 rowId, const QDateTime& start, const QDateTime& end)> editOccurrence;
    std::function<bool(const QDateTime& start, const QDateTime& end)> newTask;
    // The contact editor; unset until it exists (contact entries then open nothing).
    std::function<bool(qint64 contactKey)> editContact;
    // "mailto:" addresses, with the desktop's default action.
    std::function<void(const QString& address)> openAddress;
  };

  enum class ViewMode { Day = 0, Week = 1, Month = 2, MonthTime = 3 };
  enum class Action {
    NewTask, Delete, DayView, WeekView, MonthView, MonthTimeView, Search, ToToday, News, Downloads, Media, Safe,
    Shutdown, Privacy, Count
  };

  ScheduleView(DatabaseProvider database, const AppPaths& paths, std::function<Display()> display,
               Clock clock = {}, QWidget* parent = nullptr);
  ~ScheduleView() override;

  void setOpeners(const Openers& openers) { openers_ = openers; }

  // ReloadSchedule: the six weeks around the small calendar's month. Without force nothing happens
  // when that month is loaded already. A forced reload also re-reads the day styles and the options
  // and rebuilds the day list.
  void reloadSchedule(bool force);

  // --- Navigation ---
  QDate selectedDate() const;
  void goToDate(const QDate& date);
  void goToToday();                 // "到今天"
  void shiftMonths(int months);     // "上月" −1, "下月" +1, "上年" −12, "下年" +12
  ViewMode viewMode() const { return mode_; }
  void setViewMode(ViewMode mode);
  void setTimeScale(int minutes);   // "时间时刻"
  int timeScale() const { return timeScale_; }

  // --- Commands (toolbar, popup menu, main menu) ---
  void newTaskFromToolbar();        // "新建任务" on the toolbar: the small calendar's day and time
  void newTaskFromPlanner();        // the popup's "新建任务" and a double-click on empty cells
  void editSelected();              // "编辑"
  void deleteSelected();            // "删除" / "从日历表中删除"
  void setSelectedProgress(int progress);  // "完成" and "已完成"
  void setSelectedPriority(int priority);  // "优先级": −1 … 3
  void mailSelected();              // "通过邮件发送" / "给此人发邮件"

  // The entry selected in the planner, as loaded.
  const schedule::ScheduleItem* selectedEntry() const;
  // Selects the first item whose title is `title` (tests, and keeping the selection over reloads).
  bool selectEntry(const QString& title);

  // Controls, for the main window's wiring and for tests.
  QAction* action(Action a) const { return actions_[int(a)]; }
  QToolBar* toolBar() const { return toolBar_; }
  MonthCalendar* calendar() const { return calendar_; }
  QLabel* dateLabel() const { return dateLabel_; }
  QListWidget* dayList() const { return dayList_; }
  MonthPlanner* monthPlanner() const { return monthPlanner_; }
  TimePlanner* timePlanner() const { return timePlanner_; }
  Planner* currentPlanner() const;
  QMenu* popupMenu() const { return popup_; }
  // Builds the popup menu for the current selection (its enable rules), as a right-click does.
  void preparePopupMenu();
  const QList<schedule::ScheduleItem>& items() const;

 signals:
  // Task data changed here (progress, times, titles): the task view refreshes those tasks.
  void tasksChanged(const QList<qint64>& taskIds);
  void searchRequested();
  void passwordSafeRequested();
  void timedShutdownRequested();
  void privacyLockRequested();

 private:
  void buildToolBar();
  void buildPopupMenu();
  db::Database* database() const;
  schedule::ScheduleService* service();
  void loadIfNeeded(bool force);
  void showItems();
  void rebuildDayList();
  PlannerItem plannerItem(int index, const schedule::ScheduleItem& item) const;
  QList<QIcon> marksOf(const schedule::ScheduleItem& item) const;
  const schedule::ScheduleItem* entryOfKey(qint64 key) const;
  void onCalendarDate(const QDate& date);
  void onPlannerDate(const QDate& date);
  void onItemChanged(const PlannerItem& item);
  void onRangeDragged(const PlannerRange& range);
  void openEntry(const schedule::ScheduleItem& item);
  void afterChange(const std::optional<schedule::ScheduleItem>& previous, const QList<qint64>& taskIds,
                   bool changed);
  void showPopup(const QPoint& globalPos);
  void reselect(const std::optional<schedule::ScheduleItem>& previous);
  QDateTime now() const;

  DatabaseProvider database_;
  const AppPaths& paths_;
  std::function<Display()> display_;
  Clock clock_;
  Openers openers_;
  Display shown_;
  db::Database* serviceDb_ = nullptr;
  std::unique_ptr<schedule::ScheduleService> service_;
  QList<DayStyle> styles_;
  QList<QIcon> styleIcons_;
  ViewMode mode_ = ViewMode::Month;
  int timeScale_ = 30;
  bool syncing_ = false;

  std::array<QAction*, int(Action::Count)> actions_{};
  QActionGroup* viewGroup_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  MonthCalendar* calendar_ = nullptr;
  QLabel* dateLabel_ = nullptr;
  QListWidget* dayList_ = nullptr;
  QStackedWidget* planners_ = nullptr;
  MonthPlanner* monthPlanner_ = nullptr;
  TimePlanner* timePlanner_ = nullptr;
  QMenu* popup_ = nullptr;
  QAction* editItem_ = nullptr;
  QAction* newItem_ = nullptr;
  QAction* doneItem_ = nullptr;
  QAction* deleteItem_ = nullptr;
  QAction* mailItem_ = nullptr;
  QMenu* priorityMenu_ = nullptr;
  QMenu* progressMenu_ = nullptr;
  QMenu* scaleMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
};

}  // namespace velora::ui
