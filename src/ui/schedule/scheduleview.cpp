/*
 * Shows the user's schedule one month at a time. ScheduleService loads the entries of the month
 * holding the small calendar's selected date, and showItems hands them to both planners and to the
 * 今日事务 list. Every planner key and list row stores the entry's index in items(), so any reload
 * that replaces the list invalidates those keys. That is why edits copy the entry first and
 * reselect it afterward by id, or by title and day. The small calendar, the planners and the day
 * list follow one another through signals, and syncing_ and signal blockers stop the echoes.
 * Toolbar and context-menu commands change entries through the service, show the reloaded window
 * and report touched task ids with tasksChanged.
 */
#include "ui/schedule/scheduleview.h"

#include "storage/database.h"
#include "ui/calendar/styleappearance.h"
#include "ui/tasks/taskicons.h"
#include "ui/widgets/daycalendar.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/monthcalendar.h"
#include "ui/widgets/monthplanner.h"
#include "ui/widgets/planner.h"
#include "ui/widgets/timeplanner.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora::ui {

Q_LOGGING_CATEGORY(lcSchedule, "velora.schedule")

using schedule::ItemKind;
using schedule::ScheduleItem;
using schedule::Scope;

namespace {

// kIndexRole is the entry's index in items(), the same number the planners use as key. kRangeRole
// holds a task's time range text, and kStruckRole holds whether the task is done.
constexpr int kIndexRole = Qt::UserRole + 1;
constexpr int kRangeRole = Qt::UserRole + 2;
constexpr int kStruckRole = Qt::UserRole + 3;
// Minutes per row offered in the 时间时刻 menu.
constexpr int kScales[] = {60, 30, 20, 15, 10, 5};
const QString kFailed = QStringLiteral("保存失败！");

// "今日事务": the first mark, the title (struck out when done) and, for a task, its time range.
class DayListDelegate : public DayRowDelegateBase {
 public:
  using DayRowDelegateBase::DayRowDelegateBase;

  void paintRow(QPainter* painter, const QStyleOptionViewItem& opt, const QModelIndex& index,
                const QString& title) const override {
    // Entries without range text draw on one line. Tasks draw the title in the upper half of the
    // row and the range in the lower half.
    const QString range = index.data(kRangeRole).toString();

    painter->save();
    const QRect r = opt.rect.adjusted(4, 2, -4, -2);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    // The 16-pixel icon is centred vertically, and the text starts 22 pixels in to leave room for
    // it.
    if (!icon.isNull()) icon.paint(painter, QRect(r.left(), r.top() + (r.height() - 16) / 2, 16, 16));
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    QFont font = opt.font;
    font.setStrikeOut(index.data(kStruckRole).toBool());
    painter->setFont(font);
    QRect text = r.adjusted(22, 0, 0, 0);
    if (range.isEmpty()) {
      painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(font).elidedText(title, Qt::ElideRight, text.width()));
    } else {
      const int half = text.height() / 2;
      painter->drawText(QRect(text.left(), text.top(), text.width(), half), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(font).elidedText(title, Qt::ElideRight, text.width()));
      QFont small = opt.font;
      painter->setFont(small);
      painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
      painter->drawText(QRect(text.left(), text.top() + half, text.width(), text.height() - half),
                        Qt::AlignVCenter | Qt::AlignLeft, range);
    }
    painter->restore();
  }

  // Two-line rows are twice the font height plus 6, and every row is at least 20. With a 14-pixel
  // font that gives 34 for a task and 20 for other entries.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int line = option.fontMetrics.height();
    const bool twoLines = !index.data(kRangeRole).toString().isEmpty();
    return QSize(120, qMax(20, (twoLines ? 2 * line : line) + 6));
  }
};

// Shows a question with the given buttons through MessageGateway and returns the button chosen.
QMessageBox::StandardButton ask(QWidget* owner, const QString& text, QMessageBox::StandardButtons buttons) {
  MessageRequest request;
  request.owner = owner;
  request.text = text;
  request.caption = QStringLiteral("Velora");
  request.icon = MsgIcon::Question;
  request.buttons = buttons;
  return MessageGateway::show(request);
}

}  // namespace

ScheduleView::ScheduleView(DatabaseProvider database, const AppPaths& paths, std::function<Display()> display,
                           Clock clock, QWidget* parent)
    : QWidget(parent), database_(std::move(database)), paths_(paths), display_(std::move(display)),
      clock_(std::move(clock)) {
  setObjectName(QStringLiteral("scheduleView"));
  buildToolBar();

  // Left: the small calendar with its buttons, then "今日事务".
  QVBoxLayout* leftLayout = nullptr;
  // Creates leftLayout, dateLabel_ and calendar_ through its out parameters. They are used below
  // and by onCalendarDate, so this call must come first.
  QWidget* left = MakeDayCalendarPane(
      this, QStringLiteral("scheduleNavigation"), QStringLiteral("scheduleCalendar"), 4, clock_,
      [this](int months) { shiftMonths(months); }, leftLayout, dateLabel_, calendar_);

  auto* dayBox = new QGroupBox(QStringLiteral("今日事务"), left);
  auto* dayLayout = new QVBoxLayout(dayBox);
  dayLayout->setContentsMargins(2, 2, 2, 2);
  dayList_ = new QListWidget(dayBox);
  dayList_->setObjectName(QStringLiteral("dayList"));
  dayList_->setItemDelegate(new DayListDelegate(dayList_));
  dayList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  dayLayout->addWidget(dayList_);
  leftLayout->addWidget(dayBox, 1);
  left->setMinimumWidth(236);
  left->setMaximumWidth(320);

  // Right: the planners.
  planners_ = new QStackedWidget(this);
  timePlanner_ = new TimePlanner(planners_);
  timePlanner_->setObjectName(QStringLiteral("timePlanner"));
  timePlanner_->setWorkingHours(QTime(8, 0), QTime(17, 0));
  timePlanner_->setTimeScale(timeScale_);
  monthPlanner_ = new MonthPlanner(planners_);
  monthPlanner_->setObjectName(QStringLiteral("monthPlanner"));
  planners_->addWidget(timePlanner_);
  planners_->addWidget(monthPlanner_);
  // Both planners get the same connections; handlers that depend on which one is showing check
  // currentPlanner.
  for (Planner* p : {static_cast<Planner*>(timePlanner_), static_cast<Planner*>(monthPlanner_)}) {
    if (clock_) p->setClock(clock_);
    connect(p, &Planner::dateChanged, this, &ScheduleView::onPlannerDate);
    // The key is an index into items(); entryOfKey refuses one outside the list.
    connect(p, &Planner::itemDoubleClicked, this, [this](qint64 key) {
      if (const ScheduleItem* e = entryOfKey(key)) openEntry(*e);
    });
    connect(p, &Planner::emptyDoubleClicked, this, [this, p](const PlannerRange& range) {
      // The range is stored first because newTaskFromPlanner reads it back from the current
      // planner.
      p->setSelectedRange(range);
      newTaskFromPlanner();
    });
    connect(p, &Planner::itemChanged, this, &ScheduleView::onItemChanged);
    connect(p, &Planner::rangeDragged, this, &ScheduleView::onRangeDragged);
    connect(p, &Planner::dayNumberClicked, this, [this](const QDate& day) {
      goToDate(day);
      setViewMode(ViewMode::Day);
    });
    connect(p, &Planner::contextMenuRequested, this, &ScheduleView::showPopup);
    connect(p, &Planner::selectionChanged, this, [this, p] {
      // The day list marks the entry selected in the planner.
      if (p != currentPlanner() || syncing_) return;
      const std::optional<qint64> key = p->selectedItem();
      // Blocking the list keeps its currentItemChanged from selecting back into the planner. With
      // no key, the list ends with no current row.
      const QSignalBlocker block(dayList_);
      dayList_->setCurrentItem(nullptr);
      for (int i = 0; key && i < dayList_->count(); ++i)
        if (dayList_->item(i)->data(kIndexRole).toLongLong() == *key) dayList_->setCurrentItem(dayList_->item(i));
    });
  }

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(left);
  splitter->addWidget(planners_);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setChildrenCollapsible(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(toolBar_);
  layout->addWidget(splitter, 1);

  buildPopupMenu();

  connect(calendar_, &MonthCalendar::dateChanged, this, &ScheduleView::onCalendarDate);
  connect(dayList_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* row) {
    const int index = row->data(kIndexRole).toInt();
    // The index is checked against items() in case the list is older than the entries.
    if (index >= 0 && index < items().size()) openEntry(items().at(index));
  });
  connect(dayList_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* row) {
    // Clearing the current row does not clear the planner's selection.
    if (!row || syncing_) return;
    if (Planner* p = currentPlanner()) p->selectItem(row->data(kIndexRole).toLongLong());
  });

  // The view opens in month mode on today. onCalendarDate is called directly, so the first load
  // and the planner dates happen here.
  setViewMode(ViewMode::Month);
  const QDate today = now().date();
  calendar_->goToDate(today);
  onCalendarDate(calendar_->selectedDate());
}

ScheduleView::~ScheduleView() = default;

// Callers without a clock get the system time.
QDateTime ScheduleView::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

void ScheduleView::buildToolBar() {
  toolBar_ = new QToolBar(QString::fromUtf16(kScheduleCaption), this);
  toolBar_->setObjectName(QStringLiteral("scheduleToolBar"));
  toolBar_->setIconSize(QSize(20, 20));
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolBar_->setMovable(false);
  // Registers each action in actions_ under its Action value so later code can find it, and names
  // it with that number.
  auto make = [this](Action id, const QString& text, const QIcon& icon, auto slot) {
    auto* a = new QAction(icon, text, this);
    a->setObjectName(QStringLiteral("scheduleAction%1").arg(int(id)));
    connect(a, &QAction::triggered, this, slot);
    actions_[int(id)] = a;
    toolBar_->addAction(a);
    return a;
  };
  make(Action::NewTask, QStringLiteral("新建任务"), TaskToolIcon(TaskTool::NewTask), [this] { newTaskFromToolbar(); });
  make(Action::Delete, QStringLiteral("删除"), TaskToolIcon(TaskTool::Delete), [this] { deleteSelected(); });
  toolBar_->addSeparator();
  viewGroup_ = new QActionGroup(this);
  const struct {
    Action id;
    const char16_t* text;
    ViewMode mode;
  } views[] = {{Action::DayView, u"日时间视图", ViewMode::Day},
               {Action::WeekView, u"周时间视图", ViewMode::Week},
               {Action::MonthView, u"月日历视图", ViewMode::Month},
               {Action::MonthTimeView, u"月时间视图", ViewMode::MonthTime}};
  for (const auto& v : views) {
    // The four view actions share one exclusive group, so only one stays checked after
    // setViewMode.
    QAction* a = make(v.id, QString::fromUtf16(v.text), QIcon(), [this, mode = v.mode] { setViewMode(mode); });
    a->setCheckable(true);
    viewGroup_->addAction(a);
  }
  toolBar_->addSeparator();
  make(Action::Search, QStringLiteral("超级搜索"), TaskToolIcon(TaskTool::Search), [this] { emit searchRequested(); });
  make(Action::ToToday, QStringLiteral("到今天"), QIcon(), [this] { goToToday(); });
  // The vendor's web pages have no address here: the buttons stay disabled, as in the task view.
  make(Action::News, QStringLiteral("在线资讯"), TaskToolIcon(TaskTool::News), [] {});
  make(Action::Downloads, QStringLiteral("资料下载"), TaskToolIcon(TaskTool::Downloads), [] {});
  make(Action::Media, QStringLiteral("视听下载"), TaskToolIcon(TaskTool::Media), [] {});
  toolBar_->addSeparator();
  make(Action::Safe, QStringLiteral("密码箱"), TaskToolIcon(TaskTool::Safe), [this] { emit passwordSafeRequested(); });
  make(Action::Shutdown, QStringLiteral("定时关机"), TaskToolIcon(TaskTool::Shutdown),
       [this] { emit timedShutdownRequested(); });
  make(Action::Privacy, QStringLiteral("保密窗口"), TaskToolIcon(TaskTool::Privacy),
       [this] { emit privacyLockRequested(); });
  // These stay disabled even though some of them emit signals when triggered.
  for (Action a : {Action::Search, Action::News, Action::Downloads, Action::Media, Action::Safe, Action::Shutdown,
                   Action::Privacy})
    actions_[int(a)]->setEnabled(false);
}

void ScheduleView::buildPopupMenu() {
  popup_ = new QMenu(this);
  popup_->setObjectName(QStringLiteral("schedulePopup"));
  editItem_ = popup_->addAction(QStringLiteral("编辑"), this, [this] { editSelected(); });
  newItem_ = popup_->addAction(QStringLiteral("新建任务"), this, [this] { newTaskFromPlanner(); });
  doneItem_ = popup_->addAction(QStringLiteral("已完成"), this, [this] { setSelectedProgress(100); });
  deleteItem_ = popup_->addAction(QStringLiteral("从日历表中删除"), this, [this] { deleteSelected(); });
  mailItem_ = popup_->addAction(QStringLiteral("通过邮件发送"), this, [this] { mailSelected(); });
  popup_->addSeparator();
  priorityMenu_ = popup_->addMenu(QStringLiteral("优先级"));
  const char16_t* priorities[] = {u"无", u"重要且紧急", u"重要不紧急", u"紧急不重要", u"不紧急不重要"};
  for (int i = 0; i < 5; ++i)
    priorityMenu_->addAction(QString::fromUtf16(priorities[i]), this, [this, i] { setSelectedPriority(i - 1); });
  progressMenu_ = popup_->addMenu(QStringLiteral("完成"));
  for (int p : schedule::kProgressSteps)
    progressMenu_->addAction(QStringLiteral("%1%").arg(p), this, [this, p] { setSelectedProgress(p); });
  scaleMenu_ = popup_->addMenu(QStringLiteral("时间时刻"));
  auto* scales = new QActionGroup(scaleMenu_);
  for (int minutes : kScales) {
    QAction* a = scaleMenu_->addAction(QStringLiteral("%1分钟").arg(minutes), this,
                                       [this, minutes] { setTimeScale(minutes); });
    a->setCheckable(true);
    // The check starts on the scale timeScale_ holds. The data value lets setTimeScale find each
    // action's minutes.
    a->setChecked(minutes == timeScale_);
    a->setData(minutes);
    scales->addAction(a);
  }
  popup_->addAction(QStringLiteral("到今天"), this, [this] { goToToday(); });
  viewMenu_ = popup_->addMenu(QStringLiteral("视图"));
  // The view submenu reuses the toolbar actions, so their checks and their group are shared.
  for (Action a : {Action::DayView, Action::WeekView, Action::MonthView, Action::MonthTimeView})
    viewMenu_->addAction(actions_[int(a)]);
}

// An empty provider counts as no database.
db::Database* ScheduleView::database() const { return database_ ? database_() : nullptr; }

// The service is rebuilt whenever the provider returns a different database pointer. It is dropped
// when the provider returns none, and items() then comes back empty.
schedule::ScheduleService* ScheduleView::service() {
  db::Database* db = database();
  if (!db) {
    service_.reset();
    serviceDb_ = nullptr;
    return nullptr;
  }
  // Another user (or a reopened connection) gets a service of its own.
  if (!service_ || serviceDb_ != db) {
    service_ = std::make_unique<schedule::ScheduleService>(*db, clock_);
    serviceDb_ = db;
  }
  return service_.get();
}

const QList<ScheduleItem>& ScheduleView::items() const {
  static const QList<ScheduleItem> none;
  // Without a service, items() is a static empty list.
  return service_ ? service_->items() : none;
}

void ScheduleView::reloadSchedule(bool force) { loadIfNeeded(force); }

void ScheduleView::loadIfNeeded(bool force) {
  // Checked before service() runs, because service() updates serviceDb_. A new service always
  // forces a full load.
  const bool newService = !service_ || serviceDb_ != database();
  schedule::ScheduleService* s = service();
  if (!s) {
    timePlanner_->setItems({});
    monthPlanner_->setItems({});
    dayList_->clear();
    return;
  }
  force = force || newService;
  const QDate month = calendar_->firstOfMonth();
  // A window that was never loaded has a null first day and counts as a changed month.
  const bool monthChanged = !(s->loaded().window == schedule::ScheduleWindow::forMonth(month)) ||
                            s->loaded().window.first.isNull();
  // Neither forced nor a new month: the entries already loaded cover the selected date.
  if (!force && !monthChanged) return;
  std::optional<ScheduleItem> previous;
  // The selected entry is copied because the reload below replaces items(), and a pointer into it
  // would dangle.
  if (const ScheduleItem* e = selectedEntry()) previous = *e;
  if (force) {
    // Options and day styles are read only on a forced load; a plain month change keeps the
    // display used before.
    shown_ = display_ ? display_() : Display{};
    monthPlanner_->setShowLunar(shown_.showLunar);
    styles_.clear();
    styleIcons_.clear();
    // When the styles fail to load, the lists stay empty and marksOf falls back to the plain task
    // picture.
    if (auto styles = LoadDayStyles(*serviceDb_)) {
      styles_ = *styles;
      for (const DayStyle& style : styles_) styleIcons_.append(StyleIcon(paths_, style));
    }
  }
  s->reload(month, shown_.options, force);
  // Parts that failed to load are only logged; whatever did load is still shown.
  for (const QString& e : s->loaded().errors) qCWarning(lcSchedule) << "schedule part not loaded:" << e;
  showItems();
  reselect(previous);
}

QList<QIcon> ScheduleView::marksOf(const ScheduleItem& item) const {
  QList<QIcon> marks;
  // A task's first mark is its style's icon when stylePosition points inside styleIcons_, and
  // picture 0 otherwise. The entry's own marks follow, skipping numbers with no picture. The day
  // list shows only the first mark.
  if (item.kind == ItemKind::Task) {
    if (item.stylePosition && *item.stylePosition >= 0 && *item.stylePosition < styleIcons_.size())
      marks.append(styleIcons_.at(*item.stylePosition));
    else
      marks.append(QIcon(TaskImagePixmap(0)));
  }
  for (int m : item.marks) {
    const QPixmap pm = TaskImagePixmap(m);
    if (!pm.isNull()) marks.append(QIcon(pm));
  }
  return marks;
}

PlannerItem ScheduleView::plannerItem(int index, const ScheduleItem& item) const {
  PlannerItem p;
  // The key is the index into items(), not a database id.
  p.key = index;
  p.title = item.title;
  p.start = item.start;
  p.end = item.end;
  if (item.colour) p.colour = StyleQColor(*item.colour, palette());
  p.category = item.category();
  // Non-tasks get progress -1 and cannot be edited in the planner.
  p.progress = item.isTask() ? item.progress : -1;
  p.marks = marksOf(item);
  p.editable = item.isTask();
  return p;
}

void ScheduleView::showItems() {
  QList<PlannerItem> planned;
  const QList<ScheduleItem>& all = items();
  planned.reserve(all.size());
  for (int i = 0; i < all.size(); ++i) planned.append(plannerItem(i, all.at(i)));
  timePlanner_->setItems(planned);
  monthPlanner_->setItems(planned);
  rebuildDayList();
}

void ScheduleView::rebuildDayList() {
  // Blocked so clearing and adding rows does not move the planner's selection.
  const QSignalBlocker block(dayList_);
  dayList_->clear();
  const QDate day = calendar_->selectedDate();
  const QList<ScheduleItem>& all = items();
  const std::optional<qint64> selected = currentPlanner() ? currentPlanner()->selectedItem() : std::nullopt;
  for (int i = 0; i < all.size(); ++i) {
    const ScheduleItem& item = all.at(i);
    // Only entries with info that cover the selected day are listed. The planner's selected index
    // is marked again through the stored index.
    if (!item.info || !item.coversDay(day)) continue;
    auto* row = new QListWidgetItem(dayList_);
    row->setText(item.title);
    row->setData(kIndexRole, i);
    const QList<QIcon> marks = marksOf(item);
    if (!marks.isEmpty()) row->setIcon(marks.first());
    if (item.isTask()) {
      row->setData(kRangeRole, DayRangeText(item.start, item.end));
      row->setData(kStruckRole, item.progress >= 100);
    }
    row->setToolTip(item.title);
    if (selected && *selected == i) dayList_->setCurrentItem(row);
  }
}

Planner* ScheduleView::currentPlanner() const {
  // Day, week and month-time modes all share the time planner; only month mode uses the month
  // planner.
  return mode_ == ViewMode::Month ? static_cast<Planner*>(monthPlanner_) : static_cast<Planner*>(timePlanner_);
}

const ScheduleItem* ScheduleView::entryOfKey(qint64 key) const {
  const QList<ScheduleItem>& all = items();
  return key >= 0 && key < all.size() ? &all.at(int(key)) : nullptr;
}

const ScheduleItem* ScheduleView::selectedEntry() const {
  Planner* p = currentPlanner();
  if (!p || !p->selectedItem()) return nullptr;
  return entryOfKey(*p->selectedItem());
}

bool ScheduleView::selectEntry(const QString& title) {
  const QList<ScheduleItem>& all = items();
  for (int i = 0; i < all.size(); ++i) {
    if (all.at(i).title == title) {
      // Selects the first entry with exactly this title; returns false when none has it.
      currentPlanner()->selectItem(i);
      return true;
    }
  }
  return false;
}

void ScheduleView::reselect(const std::optional<ScheduleItem>& previous) {
  // With nothing selected before, the planner keeps whatever selection it has. Otherwise the first
  // matching entry wins, and if none matches the selection is left alone.
  if (!previous) return;
  const QList<ScheduleItem>& all = items();
  for (int i = 0; i < all.size(); ++i) {
    const ScheduleItem& e = all.at(i);
    // Rows are known by their id (a move or retitle changes the rest); birthdays, anniversaries
    // and festivals by their title and day.
    const bool byRow = previous->info && previous->info->rowId != 0;
    const bool same =
        e.kind == previous->kind &&
        (byRow ? (e.info && e.info->rowId == previous->info->rowId && e.info->ownerId == previous->info->ownerId)
               : (bool(e.info) == bool(previous->info) && e.title == previous->title &&
                  e.start.date() == previous->start.date()));
    if (same) {
      currentPlanner()->selectItem(i);
      return;
    }
  }
}

// --- Navigation ---

QDate ScheduleView::selectedDate() const { return calendar_->selectedDate(); }

void ScheduleView::goToDate(const QDate& date) {
  if (!date.isValid()) return;
  calendar_->selectDate(date);
}

void ScheduleView::goToToday() { goToDate(now().date()); }

void ScheduleView::shiftMonths(int months) { calendar_->shiftMonth(months); }

void ScheduleView::onCalendarDate(const QDate& date) {
  if (syncing_) return;
  // syncing_ stays set while the planners take the date, so their dateChanged and selectionChanged
  // handlers return early instead of echoing back.
  syncing_ = true;
  dateLabel_->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
  timePlanner_->setDate(date);
  monthPlanner_->setDate(date);
  syncing_ = false;
  // Reloads only when the date has left the loaded month. The day list is rebuilt for the new day
  // either way.
  loadIfNeeded(false);
  rebuildDayList();
}

void ScheduleView::onPlannerDate(const QDate& date) {
  if (syncing_) return;
  // The other planner and the small calendar follow the planner the user works in.
  calendar_->selectDate(date);
  if (calendar_->selectedDate() != date) onCalendarDate(date);
}

void ScheduleView::setViewMode(ViewMode mode) {
  // The selection is read from the planner on show before mode_ changes, then carried to the
  // planner shown afterward.
  const std::optional<qint64> selected = currentPlanner()->selectedItem();
  mode_ = mode;
  switch (mode) {
    case ViewMode::Day:
      timePlanner_->setMode(TimePlanner::Mode::Day);
      break;
    case ViewMode::Week:
      timePlanner_->setMode(TimePlanner::Mode::Week);
      break;
    case ViewMode::MonthTime:
      timePlanner_->setMode(TimePlanner::Mode::Month);
      break;
    case ViewMode::Month:
      // Month mode leaves the time planner's own mode as it was.
      break;
  }
  planners_->setCurrentWidget(currentPlanner());
  currentPlanner()->selectItem(selected);
  // Indexed by int(mode), so this array must follow the order of ViewMode's values.
  const Action checked[] = {Action::DayView, Action::WeekView, Action::MonthView, Action::MonthTimeView};
  actions_[int(checked[int(mode)])]->setChecked(true);
}

void ScheduleView::setTimeScale(int minutes) {
  timeScale_ = minutes;
  timePlanner_->setTimeScale(minutes);
  // Keeps the 时间时刻 checks right when the scale is set from elsewhere.
  for (QAction* a : scaleMenu_->actions()) a->setChecked(a->data().toInt() == minutes);
}

// --- Commands ---

void ScheduleView::newTaskFromToolbar() {
  if (!openers_.newTask || !database()) return;
  // The selected date and time serve as both start and end. A true return from the opener means a
  // task was saved, and the schedule reloads.
  const QDateTime at = calendar_->selectedDateTime();
  if (openers_.newTask(at, at)) reloadSchedule(true);
}

void ScheduleView::newTaskFromPlanner() {
  if (!openers_.newTask || !database()) return;
  // With no selected range, the new task starts and ends now.
  QDateTime start = now();
  QDateTime end = start;
  if (const std::optional<PlannerRange> range = currentPlanner()->selectedRange()) {
    start = range->start;
    end = range->end;
    if (mode_ == ViewMode::Month || range->wholeDays) {
      // Days picked in the month calendar: 09:00 on the first, 18:00 on the last.
      QDate last = range->end.date();
      // Whole days end at midnight of the next day. A range from the 3rd 00:00 to the 5th 00:00
      // becomes the 3rd 09:00 to the 4th 18:00. A range that starts and ends at 00:00 on the same
      // day keeps that day.
      if (range->end.time() == QTime(0, 0) && last > range->start.date()) last = last.addDays(-1);
      start = QDateTime(range->start.date(), QTime(9, 0));
      end = QDateTime(last, QTime(18, 0));
    }
  }
  if (openers_.newTask(start, end)) reloadSchedule(true);
}

void ScheduleView::onRangeDragged(const PlannerRange& range) {
  // A drag creates a task only when no entry is selected.
  if (currentPlanner()->selectedItem()) return;
  currentPlanner()->setSelectedRange(range);
  newTaskFromPlanner();
}

void ScheduleView::openEntry(const ScheduleItem& item) {
  // OpenDayEntry is handed the edit openers, and its true return triggers a forced reload.
  if (OpenDayEntry(this, item, openers_.editTask, openers_.editOccurrence, openers_.editContact)) reloadSchedule(true);
}

void ScheduleView::editSelected() {
  // A copy is passed so the entry stays valid if items() is replaced while its editor is open.
  if (const ScheduleItem* e = selectedEntry()) openEntry(ScheduleItem(*e));
}

void ScheduleView::afterChange(const std::optional<ScheduleItem>& previous, const QList<qint64>& taskIds,
                               bool changed) {
  // The service reloaded the window after a change; the planners show it again, with the entry
  // that was selected before (its key, a place in the old list, means another entry now).
  showItems();
  reselect(previous);
  if (changed && !taskIds.isEmpty()) emit tasksChanged(taskIds);
}

void ScheduleView::onItemChanged(const PlannerItem& moved) {
  // Only tasks are changed. The info and the entry are copied before changeTaskItem because the
  // service reloads the window, and e would then point into a replaced list.
  const ScheduleItem* e = entryOfKey(moved.key);
  schedule::ScheduleService* s = service();
  if (!e || !e->isTask() || !s) return;
  const schedule::EntryInfo info = *e->info;
  const std::optional<ScheduleItem> previous = *e;
  const Status st = s->changeTaskItem(info, moved.title, moved.start, moved.end);
  if (!st) {
    MessageGateway::warn(this, kFailed);
    qCWarning(lcSchedule) << "moving an entry failed:" << st.error();
    // The forced reload puts the dragged entry back where the database has it.
    reloadSchedule(true);
    return;
  }
  // A moved occurrence of a repeating task sends no ids to the task view; a single task sends its
  // own id.
  afterChange(previous, info.repeating ? QList<qint64>{} : QList<qint64>{info.ownerId}, true);
}

void ScheduleView::setSelectedPriority(int priority) {
  const ScheduleItem* e = selectedEntry();
  schedule::ScheduleService* s = service();
  if (!e || !e->isTask() || !s) return;
  const std::optional<ScheduleItem> previous = *e;
  const Status st = s->setPriority(*e->info, priority);
  if (!st) MessageGateway::warn(this, kFailed);
  // Priority changes send no ids, so the task view is not told. On failure the planners still
  // redraw, with no change reported.
  afterChange(previous, {}, bool(st));
}

void ScheduleView::setSelectedProgress(int progress) {
  const ScheduleItem* e = selectedEntry();
  schedule::ScheduleService* s = service();
  if (!e || !e->isTask() || !s) return;
  const schedule::EntryInfo info = *e->info;
  const std::optional<ScheduleItem> previous = *e;
  Scope scope = Scope::Series;
  // For a repeating task, Yes changes the series, No changes this occurrence and Cancel changes
  // nothing. A single task always takes Series.
  if (info.repeating) {
    const auto answer = ask(this, QString::fromUtf16(schedule::kProgressSeriesQuestion),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return;
    scope = answer == QMessageBox::Yes ? Scope::Series : Scope::Occurrence;
  }
  const Status st = s->setProgress(info, progress, scope);
  if (!st) MessageGateway::warn(this, kFailed);
  // An occurrence alone leaves the task's own progress as it was.
  const bool taskTouched = !info.repeating || scope == Scope::Series;
  afterChange(previous, taskTouched ? QList<qint64>{info.ownerId} : QList<qint64>{}, bool(st));
}

void ScheduleView::deleteSelected() {
  const ScheduleItem* selected = selectedEntry();
  schedule::ScheduleService* s = service();
  if (!s) return;
  if (!selected) {
    // A festival is selected or nothing is: festivals are never deleted.
    if (!currentPlanner()->selectedItem()) MessageGateway::warn(this, QString::fromUtf16(schedule::kNothingSelectedToDelete));
    return;
  }
  // Copied because deleteItem and the reload that follows replace items().
  const ScheduleItem item = *selected;
  if (!item.info) return;
  Scope scope = Scope::Series;
  // Contacts and repeating tasks ask whether the whole series goes. A single task gets a plain Yes
  // or No question, and any answer but Yes stops.
  if (item.kind == ItemKind::Contact || item.info->repeating) {
    const auto question = item.kind == ItemKind::Contact ? schedule::kDeleteContactSeriesQuestion
                                                         : schedule::kDeleteTaskSeriesQuestion;
    const auto answer =
        ask(this, QString::fromUtf16(question), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return;
    scope = answer == QMessageBox::Yes ? Scope::Series : Scope::Occurrence;
  } else if (ask(this, QString::fromUtf16(schedule::kDeleteTaskQuestion), QMessageBox::Yes | QMessageBox::No) !=
             QMessageBox::Yes) {
    return;
  }
  const Status st = s->deleteItem(item, scope);
  if (!st) {
    MessageGateway::warn(this, QStringLiteral("删除失败!"));
    qCWarning(lcSchedule) << "deleting an entry failed:" << st.error();
  }
  // No previous entry is passed, since the deleted one cannot be reselected. A task's id goes to
  // the task view even when only one occurrence was deleted.
  afterChange(std::nullopt, item.isTask() ? QList<qint64>{item.info->ownerId} : QList<qint64>{}, bool(st));
}

void ScheduleView::mailSelected() {
  const ScheduleItem* e = selectedEntry();
  schedule::ScheduleService* s = service();
  if (!e || !s || !openers_.openAddress) return;
  // Nothing happens when the service offers no mail link for the entry.
  if (const std::optional<QString> link = s->mailLink(*e)) openers_.openAddress(*link);
}

void ScheduleView::preparePopupMenu() {
  // Contact entries with info can be edited, deleted and mailed, but the task-only items are
  // hidden for them. Any other non-task entry, or no selection, disables everything
  // entry-specific. The scale menu works only in the time views.
  const ScheduleItem* e = selectedEntry();
  const bool task = e && e->isTask();
  const bool contact = e && e->kind == ItemKind::Contact && e->info;
  editItem_->setEnabled(task || contact);
  deleteItem_->setEnabled(task || contact);
  newItem_->setEnabled(!contact);
  mailItem_->setEnabled(task || contact);
  mailItem_->setText(contact ? QStringLiteral("给此人发邮件") : QStringLiteral("通过邮件发送"));
  doneItem_->setVisible(!contact);
  doneItem_->setEnabled(task);
  priorityMenu_->menuAction()->setVisible(!contact);
  priorityMenu_->menuAction()->setEnabled(task);
  progressMenu_->menuAction()->setVisible(!contact);
  progressMenu_->menuAction()->setEnabled(task);
  scaleMenu_->menuAction()->setEnabled(mode_ != ViewMode::Month);
}

void ScheduleView::showPopup(const QPoint& globalPos) {
  // The menu is set up for the selection at the moment it opens.
  preparePopupMenu();
  popup_->popup(globalPos);
}

}  // namespace velora::ui
