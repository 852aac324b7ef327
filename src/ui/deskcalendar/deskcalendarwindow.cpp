/*
 * A tool window with a title bar and four pages (news, to-do, search, memo) in a stacked widget.
 * All data and actions come from the Hooks callbacks, so the window keeps only what it shows and a
 * few cursors into it. refresh sets the date and lunar lines and then shows the current page
 * again; showPage reloads that page's data and refits the height. The news page shows a random
 * saying plus fetched news lines, or two random library article titles when no news is available.
 * When the docking can slide, the window is frameless, dragged by its own title bar, and moved in
 * and out at the touched edge by a 50 ms timer.
 */
#include "ui/deskcalendar/deskcalendarwindow.h"

#include "calendar/lunar.h"
#include "labels/labels.h"
#include "library/libraryservice.h"
#include "memos/memoservice.h"
#include "platform/httpclient.h"
#include "platform/windowdocking.h"
#include "ui/tasks/taskicons.h"
#include "ui/widgets/labelpicker.h"
#include "ui/widgets/messagegateway.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace velora::ui {

namespace {

// While the window is shown and can slide, the cursor is polled at this interval to slide the
// window in or out.
constexpr int kDockIntervalMs = 50;
// 600000 ms is ten minutes; news is fetched again on each tick only while the news page is shown.
constexpr int kNewsIntervalMs = 600000;
constexpr char16_t kEmptyMemo[] = u"请填写便笺！";

// The task image list index of a priority mark (0 → 2, 1 → 3, 2 → 4, 3 → 7).
int PriorityImage(int priority) {
  // Any other priority gives −1, which reloadTodo turns into an empty pixmap.
  switch (priority) {
    case 0: return 2;
    case 1: return 3;
    case 2: return 4;
    case 3: return 7;
    default: return -1;
  }
}

QLabel* IconLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setFixedSize(16, 16);
  // Clicks pass through the icon to the row button underneath.
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

}  // namespace

DeskCalendarWindow::DeskCalendarWindow(Hooks hooks, WindowDocking& docking, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), docking_(docking) {
  // A tool window: no taskbar button, above the others. Where the program places its own windows
  // it draws its own title bar so that it can dock and slide; elsewhere the desktop's frame moves it.
  Qt::WindowFlags flags = Qt::Tool | Qt::WindowStaysOnTopHint;
  // Frameless only when the window can slide; otherwise the desktop frame is kept so the user can
  // still move it.
  if (docking_.canSlide()) flags |= Qt::FramelessWindowHint;
  setWindowFlags(flags);
  setWindowTitle(QStringLiteral("台历"));
  setObjectName(QStringLiteral("deskCalendar"));
  setAttribute(Qt::WA_StyledBackground);
  setMinimumSize(desk::kMinimumWidth, desk::kMinimumHeight);
  buildUi();
  resize(desk::kMinimumWidth, desk::kPreferredHeight);

  dockTimer_ = new QTimer(this);
  dockTimer_->setInterval(kDockIntervalMs);
  // The cursor position is read here and passed in, so dockTick itself does not query the cursor.
  connect(dockTimer_, &QTimer::timeout, this, [this] { dockTick(QCursor::pos()); });
  newsTimer_ = new QTimer(this);
  newsTimer_->setInterval(kNewsIntervalMs);
  connect(newsTimer_, &QTimer::timeout, this, [this] {
    // Ticks while another page is shown do nothing.
    if (page_ == NewsPage) refreshNews();
  });
}

DeskCalendarWindow::~DeskCalendarWindow() {
  // Only this window's connections to a reply still in flight are cut; the reply itself is left
  // alone.
  if (reply_) reply_->disconnect(this);
}

QDateTime DeskCalendarWindow::now() const { return hooks_.clock ? hooks_.clock() : QDateTime::currentDateTime(); }

QWidget* DeskCalendarWindow::dialogOwner() { return this; }

void DeskCalendarWindow::buildUi() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 4);
  outer->setSpacing(3);

  title_ = new QWidget(this);
  title_->setObjectName(QStringLiteral("deskCalendarTitle"));
  title_->setAttribute(Qt::WA_StyledBackground);
  // The filter on the title bar handles dragging and double-click (see eventFilter).
  title_->installEventFilter(this);
  auto* titleRow = new QHBoxLayout(title_);
  titleRow->setContentsMargins(6, 2, 2, 2);
  date_ = new QLabel(title_);
  date_->setProperty("role", QStringLiteral("today"));
  lunar_ = new QLabel(title_);
  lunar_->setProperty("role", QStringLiteral("lunar"));
  titleRow->addWidget(date_);
  titleRow->addWidget(lunar_);
  titleRow->addStretch();
  const struct {
    const char16_t* name;
    const char16_t* text;
    const char16_t* tip;
  } buttons[] = {{u"sysshowmain", u"主", u"显示主窗口"}, {u"sysmin", u"－", u"收起"}, {u"sysclose", u"×", u"关闭台历"}};
  for (const auto& b : buttons) {
    auto* button = new QToolButton(title_);
    button->setObjectName(QString::fromUtf16(b.name));
    button->setText(QString::fromUtf16(b.text));
    button->setToolTip(QString::fromUtf16(b.tip));
    button->setAutoRaise(true);
    titleButtons_ << button;
    titleRow->addWidget(button);
  }
  // titleButton looks buttons up by object name, so these names must match the array above.
  connect(titleButton(QStringLiteral("sysshowmain")), &QToolButton::clicked, this, [this] {
    if (hooks_.showMain) hooks_.showMain();
  });
  // slideAway hides the window outright when it cannot slide.
  connect(titleButton(QStringLiteral("sysmin")), &QToolButton::clicked, this, [this] { slideAway(); });
  // Closing the calendar hides it; the tray item and F6 bring it back.
  connect(titleButton(QStringLiteral("sysclose")), &QToolButton::clicked, this, &QWidget::hide);
  outer->addWidget(title_);

  auto* tabs = new QHBoxLayout;
  tabs->setContentsMargins(4, 0, 4, 0);
  auto* group = new QButtonGroup(this);
  const struct {
    int page;
    const char16_t* caption;
  } pages[] = {{NewsPage, u"资讯"}, {TodoPage, u"待办"}, {SearchPage, u"搜索"}, {MemoPage, u"便笺"}};
  stack_ = new QStackedWidget(this);
  for (const auto& p : pages) {
    auto* b = new QToolButton(this);
    b->setText(QString::fromUtf16(p.caption));
    b->setCheckable(true);
    b->setProperty("page", p.page);
    group->addButton(b);
    pageButtons_ << b;
    tabs->addWidget(b);
    const int page = p.page;
    // page is copied into the lambda; the loop variable would not outlive the loop.
    connect(b, &QToolButton::clicked, this, [this, page] { showPage(page); });
  }
  tabs->addStretch();
  outer->addLayout(tabs);
  // Stack indices are news 0, to-do 1, search 2, memo 3; showPage's index mapping depends on this
  // order.
  stack_->addWidget(buildNewsPage());
  stack_->addWidget(buildTodoPage());
  stack_->addWidget(buildSearchPage());
  stack_->addWidget(buildMemoPage());
  outer->addWidget(stack_, 1);
  pageButtons_.first()->setChecked(true);
}

QPushButton* DeskCalendarWindow::makeRow(QWidget* parent) {
  auto* row = new QPushButton(parent);
  row->setProperty("role", QStringLiteral("row"));
  row->setCursor(Qt::PointingHandCursor);
  row->setFlat(true);
  // The row's own style sheet makes the button look like a plain line of text with a light
  // highlight on hover.
  row->setStyleSheet(QStringLiteral(
      "QPushButton { background: transparent; border: none; padding: 0; text-align: left; }"
      "QPushButton:hover { background: rgba(0, 0, 0, 24); }"));
  row->setMinimumHeight(20);
  return row;
}

QWidget* DeskCalendarWindow::buildNewsPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(6, 0, 6, 0);
  layout->setSpacing(2);
  quote_ = new QLabel(page);
  // No wrapping here, because WrapQuote breaks the saying into lines itself.
  quote_->setWordWrap(false);
  quote_->setTextFormat(Qt::PlainText);
  quote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(quote_);
  // Exactly two news rows exist; setNewsRows fills at most that many.
  for (int i = 0; i < 2; ++i) {
    QPushButton* row = makeRow(page);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(2, 0, 2, 0);
    auto* text = new QLabel(row);
    text->setObjectName(QStringLiteral("text"));
    text->setTextFormat(Qt::PlainText);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A minimum width of 1 lets the layout shrink the label, so the elided text decides how much
    // shows.
    text->setMinimumWidth(1);
    auto* view = new QLabel(QStringLiteral("查看"), row);
    view->setStyleSheet(QStringLiteral("color: #0000ff;"));
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(text, 1);
    line->addWidget(view);
    // Rows start hidden; setNewsRows shows those that have content.
    row->hide();
    newsRows_ << row;
    layout->addWidget(row);
    connect(row, &QPushButton::clicked, this, [this, i] { openNewsRow(i); });
  }
  layout->addStretch();
  return page;
}

QWidget* DeskCalendarWindow::buildTodoPage() {
  auto* page = new QWidget(this);
  auto* layout = new QHBoxLayout(page);
  layout->setContentsMargins(6, 0, 4, 0);
  auto* rows = new QVBoxLayout;
  rows->setSpacing(1);
  for (int i = 0; i < desk::kTodoPageSize; ++i) {
    QPushButton* row = makeRow(page);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(2, 0, 2, 0);
    line->setSpacing(2);
    // The child labels are named so that reloadTodo can find them with findChild.
    for (const char16_t* name : {u"task", u"reminder", u"priority"}) {
      QLabel* icon = IconLabel(row);
      icon->setObjectName(QString::fromUtf16(name));
      line->addWidget(icon);
    }
    auto* text = new QLabel(row);
    text->setObjectName(QStringLiteral("text"));
    text->setTextFormat(Qt::PlainText);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    text->setMinimumWidth(1);
    line->addWidget(text, 1);
    row->hide();
    todoRows_ << row;
    rows->addWidget(row);
    connect(row, &QPushButton::clicked, this, [this, i] { openTodoRow(i); });
  }
  rows->addStretch();
  layout->addLayout(rows, 1);
  auto* arrows = new QVBoxLayout;
  up_ = new QToolButton(page);
  up_->setArrowType(Qt::UpArrow);
  up_->setToolTip(QStringLiteral("上三条"));
  down_ = new QToolButton(page);
  down_->setArrowType(Qt::DownArrow);
  down_->setToolTip(QStringLiteral("下三条"));
  arrows->addWidget(up_);
  arrows->addWidget(down_);
  arrows->addStretch();
  layout->addLayout(arrows);
  connect(up_, &QToolButton::clicked, this, &DeskCalendarWindow::pageUp);
  connect(down_, &QToolButton::clicked, this, &DeskCalendarWindow::pageDown);
  return page;
}

QWidget* DeskCalendarWindow::buildSearchPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(6, 0, 6, 0);
  layout->setSpacing(3);
  auto* line = new QHBoxLayout;
  keyword_ = new QLineEdit(page);
  keyword_->setPlaceholderText(QStringLiteral("关键字"));
  auto* go = new QPushButton(QStringLiteral("搜索"), page);
  line->addWidget(keyword_, 1);
  line->addWidget(go);
  layout->addLayout(line);
  auto* grid = new QGridLayout;
  grid->setSpacing(1);
  const QList<desk::SearchEngine>& engines = desk::SearchEngines();
  for (int i = 0; i < engines.size(); ++i) {
    auto* box = new QCheckBox(engines[i].caption, page);
    box->setChecked(engines[i].tickedByDefault);
    // engines_ follows the order of SearchEngines(), and search() pairs the two lists by index.
    engines_ << box;
    // Four boxes per grid row: engine 5 goes to row 1, column 1.
    grid->addWidget(box, i / 4, i % 4);
  }
  layout->addLayout(grid);
  layout->addStretch();
  connect(keyword_, &QLineEdit::returnPressed, this, &DeskCalendarWindow::search);
  connect(go, &QPushButton::clicked, this, &DeskCalendarWindow::search);
  return page;
}

QWidget* DeskCalendarWindow::buildMemoPage() {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(6, 0, 6, 0);
  layout->setSpacing(3);
  auto* top = new QHBoxLayout;
  auto* pick = new QPushButton(QStringLiteral("标签"), page);
  memoLabels_ = new QLineEdit(page);
  top->addWidget(pick);
  top->addWidget(memoLabels_, 1);
  layout->addLayout(top);
  memo_ = new QPlainTextEdit(page);
  memo_->setTabChangesFocus(true);
  // It takes the room there is rather than making the window taller.
  memo_->setMinimumHeight(40);
  // With an Ignored vertical policy, the editor's size hint never makes the window taller.
  memo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
  layout->addWidget(memo_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  memoSave_ = new QPushButton(QStringLiteral("保存"), page);
  auto* clear = new QPushButton(QStringLiteral("清空"), page);
  bottom->addWidget(memoSave_);
  bottom->addWidget(clear);
  layout->addLayout(bottom);
  connect(pick, &QPushButton::clicked, this, &DeskCalendarWindow::pickMemoLabels);
  connect(memoSave_, &QPushButton::clicked, this, [this] { saveMemo(); });
  connect(clear, &QPushButton::clicked, this, &DeskCalendarWindow::clearMemo);
  return page;
}

QToolButton* DeskCalendarWindow::pageButton(int page) const {
  for (QToolButton* b : pageButtons_)
    if (b->property("page").toInt() == page) return b;
  return nullptr;
}

QToolButton* DeskCalendarWindow::titleButton(const QString& name) const {
  for (QToolButton* b : titleButtons_)
    if (b->objectName() == name) return b;
  return nullptr;
}

QCheckBox* DeskCalendarWindow::engineBox(const QString& caption) const {
  for (QCheckBox* b : engines_)
    if (b->text() == caption) return b;
  return nullptr;
}

QString DeskCalendarWindow::newsText(int i) const {
  QPushButton* row = newsRows_.value(i);
  // A missing or hidden row reads as empty text.
  if (!row || row->isHidden()) return {};
  auto* text = row->findChild<QLabel*>(QStringLiteral("text"));
  return text ? text->text() : QString();
}

QString DeskCalendarWindow::todoText(int i) const {
  QPushButton* row = todoRows_.value(i);
  if (!row || row->isHidden()) return {};
  auto* text = row->findChild<QLabel*>(QStringLiteral("text"));
  return text ? text->text() : QString();
}

// --- Showing ---

void DeskCalendarWindow::refresh() {
  const QDate today = now().date();
  date_->setText(QLocale(QLocale::Chinese, QLocale::China).toString(today, QStringLiteral("M月d日 dddd")));
  const QString month = GetLunarMonthName(today);
  lunar_->setText(month.isEmpty() ? QString() : QStringLiteral("农历") + month + GetLunarDayName(today));
  showPage(page_);
}

void DeskCalendarWindow::showPage(int page) {
  // Any value that is not to-do, search or memo maps to index 0; for example, page 9 becomes the
  // news page.
  const int index = page == TodoPage ? 1 : page == SearchPage ? 2 : page == MemoPage ? 3 : 0;
  page_ = index == 1 ? TodoPage : index == 2 ? SearchPage : index == 3 ? MemoPage : NewsPage;
  if (QToolButton* b = pageButton(page_)) b->setChecked(true);
  // Only the page shown counts for the window's height.
  for (int i = 0; i < stack_->count(); ++i)
    stack_->widget(i)->setSizePolicy(QSizePolicy::Preferred, i == index ? QSizePolicy::Preferred : QSizePolicy::Ignored);
  stack_->setCurrentIndex(index);
  // Entering the news page shows a new saying and starts a fetch; entering the to-do page reads
  // the list again.
  if (page_ == NewsPage) refreshNews();
  if (page_ == TodoPage) reloadTodo();
  if (page_ == SearchPage) keyword_->setFocus();
  if (page_ == MemoPage) memo_->setFocus();
  // fitHeight must run after the page content changes, because it measures the new size hint.
  fitHeight();
}

void DeskCalendarWindow::resetSession() {
  // The pending reply is cut and forgotten, so a late answer cannot fill the rows of the previous
  // user.
  if (reply_) reply_->disconnect(this);
  reply_ = nullptr;
  lastQuote_ = 0;
  lastArticle_ = 0;
  todoFirst_ = 0;
  todo_.clear();
  fetchedNews_.clear();
  // newsFailed_ is set to true so the next refreshNews shows library titles first instead of the
  // previous user's fetched lines.
  newsFailed_ = true;
  quote_->clear();
  setNewsRows({});
  memo_->clear();
  memoLabels_->clear();
}

void DeskCalendarWindow::fitHeight() {
  // Grows with a long saying, never below the preferred height.
  stack_->updateGeometry();
  // The layout is invalidated so that sizeHint reflects the page just switched to.
  if (QLayout* l = layout()) l->invalidate();
  const int wanted = std::max(desk::kPreferredHeight, sizeHint().height());
  if (height() != wanted) {
    // A window slid up under the top edge stays slid up: with the 3-pixel strip and a new height
    // of 300, it moves to 297 pixels above the screen top.
    const bool hidden = slides() && edge_ == desk::DockEdge::Top && y() < screenArea().top();
    resize(width(), wanted);
    if (hidden) move(x(), screenArea().top() + desk::kVisibleStrip - wanted);
  }
}

// --- 资讯 ---

void DeskCalendarWindow::refreshNews() {
  showQuote();
  // Without an address or a fetch hook, the library titles are the only news.
  const QUrl url = hooks_.newsUrl ? hooks_.newsUrl() : QUrl();
  if (url.isEmpty() || !hooks_.fetch) {
    newsFailed_ = true;
    showArticleTitles();
    return;
  }
  // Until the answer comes the rows keep what they showed; the first time that is library titles.
  if (newsFailed_) showArticleTitles();
  startNewsFetch();
}

void DeskCalendarWindow::startNewsFetch() {
  // While a request is in flight, a second call returns at once. hooks_.newsUrl is called below
  // without a check, so callers must make sure it exists, as refreshNews does.
  if (reply_) return;  // one request at a time
  const QUrl url = hooks_.newsUrl();
  HttpReply* reply = hooks_.fetch(url);
  if (!reply) {
    newsFailed_ = true;
    showArticleTitles();
    return;
  }
  reply_ = reply;
  connect(reply, &HttpReply::finished, this, [this](const QByteArray& body) {
    // reply_ is cleared first, so the next timer tick can start a new request.
    reply_ = nullptr;
    const QList<desk::NewsLine> lines = desk::ParseNews(body);
    // An empty or unparsable body falls back to library titles.
    if (lines.isEmpty()) {
      newsFailed_ = true;
      showArticleTitles();
      return;
    }
    newsFailed_ = false;
    QList<NewsRow> rows;
    // article 0 marks a row as a web line, not a library article.
    for (const desk::NewsLine& l : lines) rows.append({l.text, l.address, 0});
    // The fetched lines are kept even when another page is shown; the rows change only on the news
    // page.
    fetchedNews_ = rows;
    if (page_ == NewsPage) setNewsRows(rows);
  });
  connect(reply, &HttpReply::failed, this, [this](const QString&) {
    reply_ = nullptr;
    newsFailed_ = true;
    if (page_ == NewsPage) showArticleTitles();
  });
}

void DeskCalendarWindow::showQuote() {
  db::Database* db = hooks_.database ? hooks_.database() : nullptr;
  if (!db) {
    quote_->clear();
    return;
  }
  library::LibraryService service(*db);
  // The random hook, if set, replaces QRandomGenerator; given n, it returns a value from 0 to n−1.
  auto random = hooks_.random ? hooks_.random : [](int n) { return int(QRandomGenerator::global()->bounded(n)); };
  const auto picked = service.pick(library::Shelf::Sayings, lastQuote_, random);
  // Both a failed pick and an empty shelf clear the saying.
  if (!picked || !picked->has_value()) {
    quote_->clear();
    return;
  }
  // The key shown is remembered and passed to the next pick.
  lastQuote_ = (*picked)->key;
  // The number of columns comes from the width of 'w' in the label's font.
  const int columns = desk::QuoteColumns(quote_->fontMetrics().horizontalAdvance(QLatin1Char('w')));
  quote_->setText(desk::WrapQuote((*picked)->text.simplified(), columns));
}

void DeskCalendarWindow::showArticleTitles() {
  QList<NewsRow> rows;
  if (db::Database* db = hooks_.database ? hooks_.database() : nullptr) {
    library::LibraryService service(*db);
    auto random = hooks_.random ? hooks_.random : [](int n) { return int(QRandomGenerator::global()->bounded(n)); };
    for (int i = 0; i < 2; ++i) {
      const auto picked = service.pick(library::Shelf::Articles, lastArticle_, random);
      if (!picked || !picked->has_value()) break;
      const library::Pick& p = **picked;
      // If the second pick is the same article as the first, the loop stops, so a one-article
      // library gives a single row.
      if (!rows.isEmpty() && rows.first().article == p.key) break;  // a library of one article
      lastArticle_ = p.key;
      rows.append({p.text, QUrl(), p.key});
    }
  }
  setNewsRows(rows);
}

void DeskCalendarWindow::setNewsRows(const QList<NewsRow>& rows) {
  news_ = rows;
  for (int i = 0; i < newsRows_.size(); ++i) {
    QPushButton* row = newsRows_[i];
    if (i < rows.size()) {
      if (auto* text = row->findChild<QLabel*>(QStringLiteral("text"))) {
        const QFontMetrics fm(text->font());
        // The text is elided to the window width minus 60 to leave room for the "查看" label; the
        // tooltip holds the full text.
        text->setText(fm.elidedText(rows[i].text, Qt::ElideRight, width() - 60));
      }
      row->setToolTip(rows[i].text);
      row->show();
    } else {
      row->hide();
    }
  }
}

void DeskCalendarWindow::openNewsRow(int i) {
  if (i < 0 || i >= news_.size()) return;
  const NewsRow row = news_[i];
  // A row with a positive article key opens in the library; otherwise its address goes to the
  // browser, and a row with neither does nothing.
  if (row.article > 0) {
    if (hooks_.openArticle) hooks_.openArticle(row.article);
  } else if (!row.address.isEmpty() && hooks_.openInBrowser) {
    hooks_.openInBrowser(row.address.toString(QUrl::FullyEncoded));
  }
}

// --- 待办 ---

void DeskCalendarWindow::reloadTodo() {
  todo_ = hooks_.todo ? hooks_.todo() : QList<TodoEntry>();
  todoFirst_ = desk::TodoPageClamp(todoFirst_, int(todo_.size()));
  for (int i = 0; i < todoRows_.size(); ++i) {
    QPushButton* row = todoRows_[i];
    const int at = todoFirst_ + i;
    if (at >= todo_.size()) {
      row->hide();
      continue;
    }
    const TodoEntry& e = todo_[at];
    // Image 0 marks every row as a task; image 1 appears only for entries with a reminder.
    row->findChild<QLabel*>(QStringLiteral("task"))->setPixmap(TaskImagePixmap(0));
    row->findChild<QLabel*>(QStringLiteral("reminder"))->setPixmap(e.reminder ? TaskImagePixmap(1) : QPixmap());
    const int image = PriorityImage(e.priority);
    row->findChild<QLabel*>(QStringLiteral("priority"))->setPixmap(image >= 0 ? TaskImagePixmap(image) : QPixmap());
    row->findChild<QLabel*>(QStringLiteral("text"))->setText(e.caption);
    row->setToolTip(e.caption);
    row->show();
  }
  up_->setEnabled(todoFirst_ > 0);
  // Down is enabled only when paging down would actually move.
  down_->setEnabled(desk::TodoPageDown(todoFirst_, int(todo_.size())) != todoFirst_);
}

void DeskCalendarWindow::pageDown() {
  todoFirst_ = desk::TodoPageDown(todoFirst_, int(todo_.size()));
  reloadTodo();
}

void DeskCalendarWindow::pageUp() {
  todoFirst_ = desk::TodoPageUp(todoFirst_);
  reloadTodo();
}

void DeskCalendarWindow::openTodoRow(int i) {
  const int at = todoFirst_ + i;
  if (at < 0 || at >= todo_.size()) return;
  const qint64 id = todo_[at].id;
  if (hooks_.openTask) hooks_.openTask(id);
  // The list is read again after opening, since editing the task may have changed it.
  if (page_ == TodoPage) reloadTodo();
}

// --- 搜索 ---

void DeskCalendarWindow::search() {
  const QString keyword = keyword_->text().trimmed();
  // A blank keyword, or no browser hook, does nothing.
  if (keyword.isEmpty() || !hooks_.openInBrowser) return;
  const QList<desk::SearchEngine>& engines = desk::SearchEngines();
  // The loop is bounded by both lists, in case they differ in length.
  for (int i = 0; i < engines.size() && i < engines_.size(); ++i) {
    if (!engines_[i]->isChecked()) continue;
    const QUrl url = desk::SearchAddress(engines[i], keyword);
    // Each ticked engine opens its own browser call; an engine that yields an empty address is
    // skipped.
    if (!url.isEmpty()) hooks_.openInBrowser(url.toString(QUrl::FullyEncoded));
  }
}

// --- 便笺 ---

void DeskCalendarWindow::pickMemoLabels() {
  db::Database* db = hooks_.database ? hooks_.database() : nullptr;
  if (!db) return;
  // Cancelling the picker returns nothing and leaves the typed labels as they are.
  if (const auto picked = LabelPicker(dialogOwner(), *db, LabelSet::Memos, memoLabels_->text()))
    memoLabels_->setText(*picked);
}

bool DeskCalendarWindow::saveMemo() {
  db::Database* db = hooks_.database ? hooks_.database() : nullptr;
  // With no open session, nothing is saved and no message is shown.
  if (!db) return false;
  const QString text = memo_->toPlainText();
  if (text.trimmed().isEmpty()) {
    MessageGateway::warn(dialogOwner(), QString::fromUtf16(kEmptyMemo));
    return false;
  }
  const QString labels = memoLabels_->text();
  // Label lengths are checked before anything is stored, so an overlong label stops the save with
  // its own warning.
  if (Status lengths = CheckLabelLengths(LabelSet::Memos, labels); !lengths) {
    MessageGateway::warn(dialogOwner(), lengths.error());
    return false;
  }
  // For each unknown label, the service asks whether to create it; Yes, No and Cancel map to the
  // three answers, and closing the box counts as Cancel.
  AskCreateLabel ask = [this](const QString& name) {
    switch (MessageGateway::show({dialogOwner(), LabelNotFoundQuestion(name), QStringLiteral("Velora"),
                                  MsgIcon::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel})) {
      case QMessageBox::Yes: return CreateLabelAnswer::Yes;
      case QMessageBox::No: return CreateLabelAnswer::No;
      default: return CreateLabelAnswer::Cancel;
    }
  };
  LabelWarning warn = [this](const QString& message) { MessageGateway::warn(dialogOwner(), message); };
  // The memo service gets the same clock as the window, so the memo's time agrees with the date
  // line.
  memos::MemoService service(*db, hooks_.clock);
  const auto saved = service.add(text, labels, ask, warn);
  if (!saved) {
    qWarning("desk calendar memo not stored: %s", qPrintable(saved.error()));
    // On failure the text stays in the editor, so the user can try again.
    return false;
  }
  clearMemo();
  // The memo view is told only after a successful store, using the new key.
  if (hooks_.memoAdded) hooks_.memoAdded(saved->key);
  return true;
}

void DeskCalendarWindow::clearMemo() {
  memo_->clear();
  memoLabels_->clear();
}

// --- Docking ---

QRect DeskCalendarWindow::screenArea() const {
  QScreen* s = screen();
  if (!s) s = QGuiApplication::primaryScreen();
  // The 1024×768 rectangle is used only when no screen is known.
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

bool DeskCalendarWindow::slides() const { return docking_.canSlide(); }

void DeskCalendarWindow::placeDragged(const QPoint& topLeft) {
  const QRect screen = screenArea();
  // The window is kept on screen first; then the edge it touches becomes the docking edge for
  // dockTick.
  const QRect placed = desk::KeepOnScreen(QRect(topLeft, size()), screen);
  move(placed.topLeft());
  edge_ = desk::TouchedEdge(placed, screen);
}

void DeskCalendarWindow::dockTick(const QPoint& cursor) {
  // Nothing moves under an open popup menu, a dialog of this window or a drag.
  if (!slides() || dragging_ || !isVisible()) return;
  // Sliding waits while a popup menu or a modal dialog is active.
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
  const QRect frame = frameGeometry();
  // SlidePosition returns nothing when the window should stay where it is.
  if (auto to = desk::SlidePosition(edge_, frame, screenArea(), frame.contains(cursor))) move(*to);
}

void DeskCalendarWindow::slideAway() {
  if (!slides()) {
    hide();
    return;
  }
  // "sysmin": up to the 3-pixel strip, docked at the top from then on.
  const QRect screen = screenArea();
  edge_ = desk::DockEdge::Top;
  // Example: with a height of 300 and the screen top at 0, y becomes 3 − 300 = −297, leaving only
  // the strip visible.
  move(x(), screen.top() + desk::kVisibleStrip - height());
}

bool DeskCalendarWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == title_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) break;
        if (!slides()) {
          // The desktop moves it (Wayland lets no program place its windows).
          if (QWindow* w = windowHandle()) w->startSystemMove();
          return true;
        }
        dragging_ = true;
        // The offset from the cursor to the top-left corner is kept, so the window moves by the
        // point where it was grabbed.
        dragOffset_ = e->globalPosition().toPoint() - pos();
        return true;
      }
      case QEvent::MouseMove:
        if (dragging_) {
          placeDragged(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
          return true;
        }
        break;
      case QEvent::MouseButtonRelease:
        if (dragging_) {
          dragging_ = false;
          // The left edge is saved only when a drag ends, not on every move.
          if (hooks_.leftChanged) hooks_.leftChanged(x());
          return true;
        }
        break;
      case QEvent::MouseButtonDblClick:
        if (hooks_.showMain) hooks_.showMain();
        return true;
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void DeskCalendarWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (hooks_.showMain) hooks_.showMain();
  QWidget::mouseDoubleClickEvent(event);
}

void DeskCalendarWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window is kept above on every show, since the native window may have been created anew.
  docking_.keepAbove(windowHandle());
  // The dock timer runs only when the window can slide; the news timer runs whenever the window is
  // shown.
  if (slides()) dockTimer_->start();
  newsTimer_->start();
}

void DeskCalendarWindow::hideEvent(QHideEvent* event) {
  dockTimer_->stop();
  newsTimer_->stop();
  // Hiding during a drag clears dragging_; otherwise dockTick would stay blocked after the next
  // show.
  dragging_ = false;
  QWidget::hideEvent(event);
}

}  // namespace velora::ui
