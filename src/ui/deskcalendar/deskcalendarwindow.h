#pragma once
// The desk calendar window ("台历"): a small tool window kept on top, with today's date, and the
// pages 资讯 (a daily saying and two news rows), 待办 (the to-do list three rows at a time), 搜索
// (web search) and 便笺 (a quick memo). Docked at a screen edge it slides away from the pointer
// where the window system lets a program place its windows.

#include "deskcalendar/deskcalendar.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace velora {
class HttpReply;
class WindowDocking;
namespace db {
class Database;
}
}  // namespace velora

namespace velora::ui {

struct TodoEntry {
  qint64 id = 0;
  QString caption;
  bool reminder = false;
  int priority = -1;
};

class DeskCalendarWindow : public QWidget {
  Q_OBJECT
 public:
  enum Page { NewsPage = 1, TodoPage = 3, SearchPage = 4, MemoPage = 5 };

  // What the window asks of the rest of the program. Every hook may be empty.
  struct Hooks {
    std::function<QDateTime()> clock;
    std::function<db::Database*()> database;          // the session's, nullptr when none
    std::function<QList<TodoEntry>()> todo;           // the to-do list in its order
    std::function<void(qint64)> openTask;             // a to-do row clicked
    std::function<void(qint64)> openArticle;          // an article title clicked
    std::function<void()> showMain;                   // "sysshowmain", a double click
    std::function<void(qint64)> memoAdded;            // a memo was stored
    std::function<bool(const QString&)> openInBrowser;
    std::function<QUrl()> newsUrl;                    // the request address; empty: no fetching
    std::function<HttpReply*(const QUrl&)> fetch;
    std::function<int(int)> random;                   // 0 … n−1
    std::function<void(int)> leftChanged;             // the left edge after a move
  };

  DeskCalendarWindow(Hooks hooks, WindowDocking& docking, QWidget* parent = nullptr);
  ~DeskCalendarWindow() override;

  // Today's date and the current page again.
  void refresh();
  void showPage(int page);
  int currentPage() const { return page_; }
  // The screen the window is on (its whole area).
  QRect screenArea() const;

  // Docking: where a move put the window (kept on the screen, its edge remembered), and one tick
  // of the 50 ms timer with the pointer at `cursor`.
  void placeDragged(const QPoint& topLeft);
  desk::DockEdge dockEdge() const { return edge_; }
  void setDockEdge(desk::DockEdge edge) { edge_ = edge; }
  void dockTick(const QPoint& cursor);
  bool slides() const;

  // Search and memo actions (also the buttons').
  void search();
  bool saveMemo();
  void clearMemo();
  void pageDown();
  void pageUp();
  // A session ended or began: what was picked belongs to the other user.
  void resetSession();

  // For tests and the skin.
  QLabel* dateLabel() const { return date_; }
  QLabel* lunarLabel() const { return lunar_; }
  QLabel* quoteLabel() const { return quote_; }
  QPushButton* newsRow(int i) const { return newsRows_.value(i); }
  QString newsText(int i) const;
  QPushButton* todoRow(int i) const { return todoRows_.value(i); }
  QString todoText(int i) const;
  int todoFirst() const { return todoFirst_; }
  QToolButton* pageButton(int page) const;
  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }
  QLineEdit* keywordBox() const { return keyword_; }
  QCheckBox* engineBox(const QString& caption) const;
  QList<QCheckBox*> engineBoxes() const { return engines_; }
  QLineEdit* memoLabelBox() const { return memoLabels_; }
  QPlainTextEdit* memoBox() const { return memo_; }
  QPushButton* memoSaveButton() const { return memoSave_; }
  QToolButton* titleButton(const QString& name) const;  // "sysclose", "sysmin", "sysshowmain"
  bool newsFetchFailed() const { return newsFailed_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct NewsRow {
    QString text;
    QUrl address;      // a news line
    qint64 article = 0;  // a library title
  };
  void buildUi();
  QWidget* buildNewsPage();
  QWidget* buildTodoPage();
  QWidget* buildSearchPage();
  QWidget* buildMemoPage();
  QPushButton* makeRow(QWidget* parent);
  void refreshNews();
  void showQuote();
  void startNewsFetch();
  void showArticleTitles();
  void setNewsRows(const QList<NewsRow>& rows);
  void openNewsRow(int i);
  void reloadTodo();
  void openTodoRow(int i);
  void pickMemoLabels();
  void fitHeight();
  void slideAway();
  QDateTime now() const;
  QWidget* dialogOwner();

  Hooks hooks_;
  WindowDocking& docking_;
  int page_ = NewsPage;
  desk::DockEdge edge_ = desk::DockEdge::None;
  QTimer* dockTimer_ = nullptr;
  QTimer* newsTimer_ = nullptr;
  QPoint dragOffset_;
  bool dragging_ = false;

  QWidget* title_ = nullptr;
  QLabel* date_ = nullptr;
  QLabel* lunar_ = nullptr;
  QList<QToolButton*> titleButtons_;
  QList<QToolButton*> pageButtons_;
  QStackedWidget* stack_ = nullptr;

  QLabel* quote_ = nullptr;
  QList<QPushButton*> newsRows_;
  QList<NewsRow> news_;
  QList<NewsRow> fetchedNews_;
  bool newsFailed_ = true;
  QPointer<HttpReply> reply_;
  qint64 lastQuote_ = 0;
  qint64 lastArticle_ = 0;

  QList<QPushButton*> todoRows_;
  QList<TodoEntry> todo_;
  int todoFirst_ = 0;
  QToolButton* up_ = nullptr;
  QToolButton* down_ = nullptr;

  QLineEdit* keyword_ = nullptr;
  QList<QCheckBox*> engines_;

  QLineEdit* memoLabels_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  QPushButton* memoSave_ = nullptr;
};

}  // namespace velora::ui
