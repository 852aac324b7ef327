/*
 * The day page: a toolbar, a left pane with a month calendar and the selected day's entries, a
 * centre area that receives a borrowed to-do panel, and a right pane with a picture board and a
 * daily five-questions editor. Data comes through two providers, one for the database and one for
 * the document service; each operation builds a fresh TodayService through service() and does
 * nothing when either is missing. The loaded month is kept in window_, so moving within a month
 * only refilters the list. reload refreshes everything; showEvent refreshes the list after a
 * programmatic hide and reloads the questions unless edits are pending.
 */
#include "ui/today/todayview.h"

#include "documents/documentservice.h"
#include "storage/database.h"
#include "ui/calendar/styleappearance.h"
#include "ui/tasks/taskicons.h"
#include "ui/widgets/daycalendar.h"
#include "ui/widgets/messagegateway.h"
#include "ui/widgets/monthcalendar.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QHideEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

namespace velora::ui {

Q_LOGGING_CATEGORY(lcToday, "velora.today")

using schedule::ItemKind;
using schedule::ScheduleItem;

namespace {

// The row's index into entries_, or -1 for the placeholder row of a day without entries.
constexpr int kEntryRole = Qt::UserRole + 1;   // index into the day's entries
constexpr int kKindRole = Qt::UserRole + 2;    // 1 task, 2 contact
// A task's time range text, painted on its second line.
constexpr int kRangeRole = Qt::UserRole + 3;
// True when the task's progress is 100 or more, which strikes out its title.
constexpr int kStruckRole = Qt::UserRole + 4;
constexpr int kRowHeight = 40;

// Rows of 40 pixels in 宋体 9 pt: a contact's picture and title centred vertically; a task's picture
// at the top left, its title (struck out when done) and under it its time range.
class DayRowDelegate : public DayRowDelegateBase {
 public:
  using DayRowDelegateBase::DayRowDelegateBase;

  void paintRow(QPainter* painter, const QStyleOptionViewItem& opt, const QModelIndex& index,
                const QString& title) const override {
    if (index.data(kKindRole).toInt() == 0) return;  // the empty row of a day without entries

    painter->save();
    // A 3-pixel inset on each side; the text starts 20 pixels further right, leaving room for the
    // 16-pixel icon and a 4-pixel gap.
    const QRect r = opt.rect.adjusted(3, 3, -3, -3);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    QFont font(QStringLiteral("宋体"), 9);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QRect text = r.adjusted(20, 0, 0, 0);
    if (index.data(kKindRole).toInt() == 2) {
      // In a 40-pixel row the inset rect is 34 high, so the 16-pixel icon starts 9 pixels below
      // its top and sits centred.
      if (!icon.isNull()) icon.paint(painter, QRect(r.left(), r.top() + (r.height() - 16) / 2, 16, 16));
      painter->setFont(font);
      painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(font).elidedText(title, Qt::ElideRight, text.width()));
    } else {
      if (!icon.isNull()) icon.paint(painter, QRect(r.left(), r.top(), 16, 16));
      QFont titleFont = font;
      titleFont.setStrikeOut(index.data(kStruckRole).toBool());
      painter->setFont(titleFont);
      // A task's text box is split in halves, title above and range below; with a 34-pixel box
      // each half is 17 pixels.
      const int half = text.height() / 2;
      painter->drawText(QRect(text.left(), text.top(), text.width(), half), Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, text.width()));
      painter->setFont(font);
      painter->drawText(QRect(text.left(), text.top() + half, text.width(), text.height() - half),
                        Qt::AlignVCenter | Qt::AlignLeft, index.data(kRangeRole).toString());
    }
    painter->restore();
  }

  // Every row reports the same 40-pixel height, which matches the list's uniform item sizes; the
  // width is only a hint.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(120, kRowHeight); }
};

// Bold, framed caption used as the section title in each pane.
QLabel* header(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFrameShape(QFrame::StyledPanel);
  label->setContentsMargins(4, 2, 4, 2);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

}  // namespace

TodayView::TodayView(DatabaseProvider database, DocumentsProvider documents, const AppPaths& paths, Clock clock,
                     QWidget* parent)
    : QWidget(parent), database_(std::move(database)), documents_(std::move(documents)), paths_(paths),
      clock_(std::move(clock)) {
  setObjectName(QStringLiteral("todayView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  buildToolBar();
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName(QStringLiteral("todaySplitter"));
  split->setChildrenCollapsible(false);
  split->addWidget(buildLeft());
  split->addWidget(buildCentre());
  split->addWidget(buildRight());
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setStretchFactor(2, 1);
  layout->addWidget(split, 1);
  // A null clock falls back to the system date; the same fallback is used wherever the view needs
  // today.
  const QDate today = clock_ ? clock_().date() : QDate::currentDate();
  day_ = today;
  calendar_->goToDate(today);
  dateLabel_->setText(today.toString(QStringLiteral("yyyy-MM-dd")));
}

void TodayView::buildToolBar() {
  auto* bar = new QToolBar(QStringLiteral("成功今日"), this);
  bar->setObjectName(QStringLiteral("todayToolBar"));
  bar->setIconSize(QSize(20, 20));
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->setMovable(false);
  // actions_ is sized to Action::Count first, so make can store each action at its enum value and
  // action(id) can find it.
  actions_.resize(int(Action::Count));
  auto make = [this, bar](Action id, const QString& text, const QIcon& icon) {
    auto* a = new QAction(icon, text, this);
    a->setObjectName(QStringLiteral("todayAction%1").arg(int(id)));
    actions_[int(id)] = a;
    bar->addAction(a);
    return a;
  };
  make(Action::NewTask, QStringLiteral("新建任务"), TaskToolIcon(TaskTool::NewTask));
  make(Action::NewContact, QStringLiteral("新建人脉"), QIcon(TaskImagePixmap(8)));
  make(Action::NewDocument, QStringLiteral("新建文章"), style()->standardIcon(QStyle::SP_FileIcon));
  make(Action::NewStickyNote, QStringLiteral("新建便笺"), style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  connect(make(Action::Save, QStringLiteral("保存"), TaskToolIcon(TaskTool::Save)), &QAction::triggered, this,
          [this] { saveFiveQuestions(); });
  bar->addSeparator();
  make(Action::Search, QStringLiteral("超级搜索"), TaskToolIcon(TaskTool::Search));
  connect(make(Action::ToToday, QStringLiteral("到今天"), QIcon()), &QAction::triggered, this,
          [this] { goToToday(); });
  // Disabled until the shell gives them the vendor's addresses.
  for (auto [id, text, tool] : {std::tuple{Action::News, u"在线资讯", TaskTool::News},
                                std::tuple{Action::Downloads, u"资料下载", TaskTool::Downloads},
                                std::tuple{Action::Media, u"视听下载", TaskTool::Media}})
    make(id, QString::fromUtf16(text), TaskToolIcon(tool))->setEnabled(false);
  bar->addSeparator();
  make(Action::Safe, QStringLiteral("密码箱"), TaskToolIcon(TaskTool::Safe));
  make(Action::Shutdown, QStringLiteral("定时关机"), TaskToolIcon(TaskTool::Shutdown));
  make(Action::Privacy, QStringLiteral("保密窗口"), TaskToolIcon(TaskTool::Privacy));
  // The bar is added to the layout the constructor already made, which must exist first; adding it
  // before the splitter puts it on top.
  static_cast<QVBoxLayout*>(this->layout())->addWidget(bar);
}

QWidget* TodayView::buildLeft() {
  QVBoxLayout* leftLayout = nullptr;
  // The pane builder fills leftLayout, dateLabel_ and calendar_ through their reference
  // parameters, which is why they are used right after; the list below is appended to that layout.
  QWidget* left = MakeDayCalendarPane(
      this, QStringLiteral("todayNavigation"), QStringLiteral("todayCalendar"), 3, clock_,
      [this](int months) { shiftMonths(months); }, leftLayout, dateLabel_, calendar_);
  connect(calendar_, &MonthCalendar::dateChanged, this, [this](const QDate& d) { showDay(d); });

  leftLayout->addWidget(header(QStringLiteral("今日事务"), left));
  dayList_ = new QListWidget(left);
  dayList_->setObjectName(QStringLiteral("todayDayList"));
  dayList_->setItemDelegate(new DayRowDelegate(dayList_));
  dayList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  dayList_->setUniformItemSizes(true);
  // The row's position is passed, not its stored index; openEntry maps it to entries_ through
  // kEntryRole.
  connect(dayList_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* row) { openEntry(dayList_->row(row)); });
  leftLayout->addWidget(dayList_, 1);
  left->setMinimumWidth(236);
  left->setMaximumWidth(300);
  return left;
}

QWidget* TodayView::buildCentre() {
  todoArea_ = new QWidget(this);
  todoArea_->setObjectName(QStringLiteral("todayTodoArea"));
  todoLayout_ = new QVBoxLayout(todoArea_);
  todoLayout_->setContentsMargins(0, 0, 0, 0);
  todoLayout_->setSpacing(0);
  auto* title = header(QStringLiteral("待办事项"), todoArea_);
  title->setObjectName(QStringLiteral("todoHeader"));
  title->setAlignment(Qt::AlignCenter);
  todoLayout_->addWidget(title);
  todoArea_->setMinimumWidth(200);
  return todoArea_;
}

void TodayView::placeTodoPanel(QWidget* panel) {
  if (!panel) return;
  // The panel is added with stretch 1 below the header only the first time; later calls just show
  // it again.
  if (todoLayout_->indexOf(panel) < 0) todoLayout_->addWidget(panel, 1);
  panel->show();
}

QWidget* TodayView::buildRight() {
  auto* right = new QWidget(this);
  auto* layout = new QVBoxLayout(right);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);

  auto* board = new QGroupBox(QStringLiteral("梦 想 板"), right);
  board->setObjectName(QStringLiteral("dreamBoard"));
  auto* boardLayout = new QVBoxLayout(board);
  boardLayout->setContentsMargins(3, 3, 3, 3);
  auto* buttons = new QHBoxLayout;
  auto button = [board, buttons](const QString& text, const QString& name) {
    auto* b = new QToolButton(board);
    b->setText(text);
    b->setObjectName(name);
    buttons->addWidget(b);
    return b;
  };
  connect(button(QStringLiteral("上张图"), QStringLiteral("previousPicture")), &QToolButton::clicked, this,
          [this] { previousPicture(); });
  connect(button(QStringLiteral("下张图"), QStringLiteral("nextPicture")), &QToolButton::clicked, this,
          [this] { nextPicture(); });
  connect(button(QStringLiteral("添加"), QStringLiteral("addPicture")), &QToolButton::clicked, this,
          [this] { addPicture(); });
  connect(button(QStringLiteral("删除"), QStringLiteral("removePicture")), &QToolButton::clicked, this,
          [this] { removePicture(); });
  buttons->addStretch(1);
  boardLayout->addLayout(buttons);
  picture_ = new QLabel(board);
  picture_->setObjectName(QStringLiteral("dreamPicture"));
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setMinimumSize(160, 120);
  // An ignored size policy keeps the pixmap's size from driving the layout, so the label can
  // shrink and the picture is scaled to the label instead.
  picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  boardLayout->addWidget(picture_, 1);
  auto* goalLine = new QHBoxLayout;
  goalLine->addWidget(new QLabel(QString::fromUtf16(today::kGoalCaption), board));
  goal_ = new QLineEdit(board);
  goal_->setObjectName(QStringLiteral("dreamGoal"));
  // Finishing an edit writes the shown picture's goal at once.
  connect(goal_, &QLineEdit::editingFinished, this, [this] { storeGoal(); });
  goalLine->addWidget(goal_, 1);
  boardLayout->addLayout(goalLine);
  layout->addWidget(board, 1);

  auto* questions = new QWidget(right);
  auto* qLayout = new QVBoxLayout(questions);
  qLayout->setContentsMargins(0, 0, 0, 0);
  auto* qHeader = new QHBoxLayout;
  qHeader->addWidget(header(QString::fromUtf16(today::kFiveQuestionsLabel), questions), 1);
  saveButton_ = new QPushButton(QStringLiteral("保存"), questions);
  saveButton_->setObjectName(QStringLiteral("saveFiveQuestions"));
  connect(saveButton_, &QPushButton::clicked, this, [this] { saveFiveQuestions(); });
  qHeader->addWidget(saveButton_);
  qLayout->addLayout(qHeader);
  editor_ = new QTextEdit(questions);
  editor_->setObjectName(QStringLiteral("fiveQuestionsEditor"));
  editor_->setAcceptRichText(true);
  qLayout->addWidget(editor_, 1);
  layout->addWidget(questions, 1);
  right->setMinimumWidth(240);
  return right;
}

std::optional<today::TodayService> TodayView::service() {
  // Nothing is returned unless both a database and a document service are available; the service
  // is built in place inside the optional with the view's clock.
  db::Database* db = database_ ? database_() : nullptr;
  docs::DocumentService* documents = documents_ ? documents_() : nullptr;
  if (!db || !documents) return std::nullopt;
  return std::optional<today::TodayService>(std::in_place, *db, *documents, clock_);
}

void TodayView::reload() {
  loadStyleIcons();
  // Dropping window_ makes showDay load the month again rather than reuse items from before the
  // reload.
  window_.reset();
  // day_ is set by the constructor, so the calendar's selection is only a fallback for an invalid
  // day.
  showDay(day_.isValid() ? day_ : calendar_->selectedDate());
  loadDreamBoard();
  // Passing true replaces any unsaved answers in the editor.
  loadFiveQuestions(true);
}

void TodayView::loadStyleIcons() {
  styles_.clear();
  styleIcons_.clear();
  db::Database* db = database_ ? database_() : nullptr;
  if (!db) return;
  // A failed style load leaves both lists empty, so every task falls back to the default task
  // picture.
  if (auto styles = LoadDayStyles(*db)) {
    styles_ = *styles;
    for (const DayStyle& style : std::as_const(styles_)) styleIcons_.append(StyleIcon(paths_, style));
  }
}

QIcon TodayView::entryIcon(const ScheduleItem& item) const {
  if (item.kind == ItemKind::Task) {
    // stylePosition indexes styleIcons_, which holds one icon per loaded style in the same order;
    // a missing or out-of-range position gives picture 0.
    if (item.stylePosition && *item.stylePosition >= 0 && *item.stylePosition < styleIcons_.size())
      return styleIcons_.at(*item.stylePosition);
    return QIcon(TaskImagePixmap(0));
  }
  // Other entries use their first mark's picture, and the festival picture when they have no mark
  // or that mark's picture is null.
  const int mark = item.marks.isEmpty() ? schedule::kMarkFestival : item.marks.first();
  const QPixmap pm = TaskImagePixmap(mark);
  return QIcon(pm.isNull() ? TaskImagePixmap(schedule::kMarkFestival) : pm);
}

void TodayView::showDay(const QDate& day) {
  if (!day.isValid()) return;
  day_ = day;
  // The blocker keeps selectDate from emitting dateChanged, which would call showDay again for the
  // same day.
  if (calendar_->selectedDate() != day) {
    const QSignalBlocker block(calendar_);
    calendar_->selectDate(day);
  }
  dateLabel_->setText(day.toString(QStringLiteral("yyyy-MM-dd")));
  // If the loaded window still equals the window for this day's month, the cached items are
  // refiltered; otherwise, such as moving from 31 January to 1 February, the month is loaded.
  if (window_ && window_->window == schedule::ScheduleWindow::forMonth(day))
    fillDayList();
  else
    refreshDayList();
}

void TodayView::refreshDayList() {
  window_.reset();
  if (db::Database* db = database_ ? database_() : nullptr) {
    // Parts that failed are only logged; whatever the window did load is still listed.
    window_ = today::LoadDayWindow(*db, day_);
    for (const QString& e : std::as_const(window_->errors)) qCWarning(lcToday) << "day list part not loaded:" << e;
  }
  fillDayList();
}

void TodayView::fillDayList() {
  dayList_->clear();
  // With no database window_ stays empty, so the list ends up holding only the placeholder row.
  entries_ = window_ ? today::TodayDayList(window_->items, day_) : QList<ScheduleItem>();
  for (int i = 0; i < entries_.size(); ++i) {
    const ScheduleItem& item = entries_.at(i);
    auto* row = new QListWidgetItem(dayList_);
    row->setText(item.title);
    row->setToolTip(item.title);
    row->setData(kEntryRole, i);
    row->setIcon(entryIcon(item));
    if (item.kind == ItemKind::Task) {
      row->setData(kKindRole, 1);
      row->setData(kRangeRole, DayRangeText(item.start, item.end));
      // Progress of 100 or more counts as done, and the delegate strikes the title out.
      row->setData(kStruckRole, item.progress >= 100);
    } else {
      row->setData(kKindRole, 2);
    }
  }
  // One empty row when the day has nothing.
  if (entries_.isEmpty()) {
    auto* row = new QListWidgetItem(dayList_);
    row->setData(kEntryRole, -1);
    row->setData(kKindRole, 0);
    // The placeholder has no flags, so it cannot be selected; kind 0 makes the delegate paint
    // nothing in it.
    row->setFlags(Qt::NoItemFlags);
  }
}

void TodayView::openEntry(int row) {
  if (row < 0 || row >= dayList_->count()) return;
  const int index = dayList_->item(row)->data(kEntryRole).toInt();
  // The placeholder's -1 index and entries without info are ignored.
  if (index < 0 || index >= entries_.size() || !entries_.at(index).info) return;
  // A copy is taken because refreshDayList below replaces entries_ while item is still read.
  const ScheduleItem item = entries_.at(index);
  if (OpenDayEntry(this, item, openers_.editTask, openers_.editOccurrence, openers_.editContact)) {
    refreshDayList();
    // Only task edits are announced to other views; a contact edit refreshes just this list.
    if (item.kind == ItemKind::Task) emit tasksChanged();
  }
}

void TodayView::goToToday() { showDay(clock_ ? clock_().date() : QDate::currentDate()); }

void TodayView::shiftMonths(int months) {
  calendar_->shiftMonth(months);  // its dateChanged shows the day
  // If shiftMonth already moved the day through dateChanged, day_ matches and nothing more
  // happens; otherwise the new selection is shown here.
  if (calendar_->selectedDate() != day_) showDay(calendar_->selectedDate());
}

// --------------------------------------------------------------------- five questions

void TodayView::loadFiveQuestions(bool evenIfModified) {
  const QDate today = clock_ ? clock_().date() : QDate::currentDate();
  // Unsaved answers stay; they still belong to the day they were written for.
  if (!evenIfModified && editor_->document()->isModified() && pageDay_.isValid()) return;
  auto s = service();
  if (!s) {
    editor_->clear();
    pageDay_ = {};
    pageId_ = 0;
    return;
  }
  // The page is always today's; if it fails to load, pageId_ becomes 0 and the editor gets the
  // blank template, so answers can still be written and saved.
  auto page = s->loadFiveQuestions(today);
  pageDay_ = today;
  pageId_ = page ? page->id : 0;
  if (!page) qCWarning(lcToday) << "five questions not loaded:" << page.error();
  pageLocked_ = page && page->locked;
  // A locked page shows a notice as plain text, read-only, with both the button and the toolbar
  // save disabled.
  if (pageLocked_)
    editor_->setPlainText(QString::fromUtf16(today::kPageLocked));
  else
    editor_->setHtml(page ? page->html : today::FiveQuestionsTemplate());
  editor_->setReadOnly(pageLocked_);
  saveButton_->setEnabled(!pageLocked_);
  action(Action::Save)->setEnabled(!pageLocked_);
  // Clearing the flag makes the loaded text the baseline, so a later call without evenIfModified
  // replaces it only while nothing has been typed.
  editor_->document()->setModified(false);
}

bool TodayView::saveFiveQuestions() {
  auto s = service();
  if (!s || pageLocked_) return false;
  // pageDay_ stays the day the page was loaded for, so answers written before midnight are still
  // saved to that day after the date changes.
  if (!pageDay_.isValid()) pageDay_ = s->today();
  auto saved = s->saveFiveQuestions(pageDay_, editor_->toHtml());
  if (!saved) {
    MessageGateway::warn(this, saved.error());
    return false;
  }
  pageId_ = saved->id;
  editor_->document()->setModified(false);
  // The title is made from the page's day; the two flags from the service tell listeners whether a
  // new page and a new label were made.
  emit fiveQuestionsSaved(saved->id, today::DayTitle(pageDay_), saved->created, saved->labelCreated);
  return true;
}

// --------------------------------------------------------------------- dream board

void TodayView::loadDreamBoard() {
  pictures_.clear();
  current_ = -1;
  if (auto s = service()) {
    if (auto list = s->dreamPictures())
      pictures_ = *list;
    else
      qCWarning(lcToday) << "dream board not loaded:" << list.error();
  }
  // A random picture is shown first; an index outside the list, as with no pictures, leaves the
  // board cleared.
  showPicture(today::RandomPictureIndex(int(pictures_.size())));
}

void TodayView::storeGoal() {
  if (current_ < 0 || current_ >= pictures_.size()) return;
  today::DreamPicture& p = pictures_[current_];
  // Unchanged text skips the write, and the cached goal changes only once the service accepts it,
  // so a failed write is tried again on the next call.
  if (p.goal == goal_->text()) return;
  auto s = service();
  if (!s) return;
  if (Status st = s->setGoal(p.id, goal_->text()); st)
    p.goal = goal_->text();
  else
    qCWarning(lcToday) << "goal not stored:" << st.error();
}

void TodayView::showPicture(int index) {
  // The outgoing picture's goal is stored before current_ changes; showing the same index again or
  // clearing the board stores nothing.
  if (index >= 0 && index != current_) storeGoal();
  shownPixmap_ = QPixmap();
  if (index < 0 || index >= pictures_.size()) {
    current_ = -1;
    goal_->clear();
    goal_->setEnabled(false);
    picture_->clear();
    picture_->setToolTip({});
    return;
  }
  current_ = index;
  const today::DreamPicture& p = pictures_.at(index);
  goal_->setEnabled(true);
  goal_->setText(p.goal);
  // A picture that cannot be read leaves the board empty.
  if (auto s = service())
    if (auto bytes = s->pictureBytes(p.id)) shownPixmap_.loadFromData(*bytes);
  picture_->setToolTip(p.goal);
  drawPicture();
}

void TodayView::drawPicture() {
  // Until the label has more than one pixel each way nothing is drawn; resizeEvent calls this
  // again once it has a real size.
  if (shownPixmap_.isNull() || picture_->width() <= 1 || picture_->height() <= 1) {
    picture_->clear();
    return;
  }
  // Scaled to fit with its aspect ratio, centred in the box.
  picture_->setPixmap(shownPixmap_.scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TodayView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  drawPicture();
}

void TodayView::previousPicture() {
  // The board does not wrap: going back stops at the first picture.
  if (current_ > 0) showPicture(current_ - 1);
}

void TodayView::nextPicture() {
  // Going forward stops at the last picture.
  if (current_ >= 0 && current_ + 1 < pictures_.size()) showPicture(current_ + 1);
}

void TodayView::addPicture() {
  QString file;
  // When chooser_ is set it replaces the file dialog.
  if (chooser_) {
    file = chooser_(this);
  } else {
    file = QFileDialog::getOpenFileName(this, QStringLiteral("添加图片"), QString(),
                                        QStringLiteral("图片文件 (*.jpg *.jpeg *.bmp *.gif *.png *.ico);;所有文件 (*)"));
  }
  if (!file.isEmpty()) addPictureFile(file);
}

void TodayView::addPictureFile(const QString& file) {
  auto s = service();
  if (!s) return;
  // The current picture's goal is stored before the new file is added and becomes current.
  storeGoal();
  auto added = s->addPicture(file);
  if (!added) {
    MessageGateway::warn(this, added.error());
    return;
  }
  pictures_.append(*added);
  // The added picture joins the end of the list and is shown as the last one.
  showPicture(int(pictures_.size()) - 1);
}

void TodayView::removePicture() {
  if (current_ < 0 || current_ >= pictures_.size()) return;
  auto s = service();
  if (!s) return;
  if (Status st = s->removePicture(pictures_.at(current_).id); !st) {
    qCWarning(lcToday) << "picture not deleted:" << st.error();
    return;
  }
  pictures_.removeAt(current_);
  // The next picture is the one that moved into the deleted slot, or the new last one: deleting
  // index 2 of 3 shows index 1, and deleting the only picture gives -1, which clears the board.
  const int next = qMin(current_, int(pictures_.size()) - 1);
  current_ = -1;  // the deleted row's goal is not stored
  showPicture(next);
}

void TodayView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // After a programmatic hide, the next show reloads the day list once, so it holds what the
  // database has at that moment.
  if (hiddenSinceLoad_) {
    hiddenSinceLoad_ = false;
    refreshDayList();
  }
  // Called without evenIfModified, so unsaved answers stay while an unchanged page is reloaded for
  // the current date.
  loadFiveQuestions();
}

void TodayView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Spontaneous hides, which come from the window system, such as minimising the window, do not
  // set the flag.
  if (!event->spontaneous()) hiddenSinceLoad_ = true;
}

}  // namespace velora::ui
