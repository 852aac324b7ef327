#pragma once
// "成功今日": the day page. Left the month calendar with its buttons and the day list "今日事务";
// in the centre the area that takes the task view's to-do panel ("待办事项"); right the dream board
// "梦 想 板" with its goal line and the "成功五问" page with its save button.

#include "calendar/daystyles.h"
#include "common/apppaths.h"
#include "schedule/schedule.h"
#include "today/todayservice.h"

#include <QDate>
#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;
class QToolBar;
class QVBoxLayout;

namespace velora {
namespace db {
class Database;
}
namespace docs {
class DocumentService;
}
}  // namespace velora

namespace velora::ui {

class MonthCalendar;

class TodayView : public QWidget {
  Q_OBJECT
 public:
  using DatabaseProvider = std::function<db::Database*()>;
  using DocumentsProvider = std::function<docs::DocumentService*()>;
  using Clock = std::function<QDateTime()>;

  enum class Action {
    NewTask, NewContact, NewDocument, NewStickyNote, Save, Search, ToToday, News, Downloads, Media, Safe, Shutdown,
    Privacy, Count
  };

  // The editors a day-list row opens; each returns whether something was saved.
  struct Openers {
    std::function<bool(qint64 taskId)> editTask;
    std::function<bool(qint64 taskId, qint64 rowId, const QDateTime& start, const QDateTime& end)> editOccurrence;
    std::function<bool(qint64 contactKey)> editContact;
  };

  TodayView(DatabaseProvider database, DocumentsProvider documents, const AppPaths& paths, Clock clock = {},
            QWidget* parent = nullptr);

  QAction* action(Action a) const { return actions_.value(int(a)); }
  void setOpeners(Openers openers) { openers_ = std::move(openers); }
  // "添加": the picture file to add (empty: none). A file dialog by default.
  void setPictureChooser(std::function<QString(QWidget* owner)> chooser) { chooser_ = std::move(chooser); }

  // The creation steps, again after a user switch: day list, dream board, today's page.
  void reload();
  // ShowDay: the day list of a date (the calendar follows). The six weeks around it are read
  // once; another day among them is listed from what was read.
  void showDay(const QDate& day);
  // The day list read again (the data changed).
  void refreshDayList();
  QDate shownDay() const { return day_; }
  void goToToday();          // "到今天"
  void shiftMonths(int months);  // "上月" −1, "下月" +1, "上年" −12, "下年" +12

  // LoadFiveQuestions: today's page (or the template) into the editor, unless unsaved answers are
  // there.
  void loadFiveQuestions(bool evenIfModified = false);
  // SaveFiveQuestions: the editor's page as the page of the day it was loaded for. False when the
  // save failed (the message was shown).
  bool saveFiveQuestions();
  QDate pageDay() const { return pageDay_; }
  qint64 pageId() const { return pageId_; }
  bool pageLocked() const { return pageLocked_; }

  // The dream board.
  int pictureCount() const { return int(pictures_.size()); }
  int currentPicture() const { return current_; }
  void showPicture(int index);  // −1 clears the board
  void previousPicture();       // "上张图"
  void nextPicture();           // "下张图"
  void addPicture();            // "添加"
  void addPictureFile(const QString& file);
  void removePicture();         // "删除"
  // The goal line into the current picture's row (also when the picture changes or the line is
  // left); the session calls it before the database closes.
  void storeGoal();

  // The centre panel the to-do list is placed in.
  QWidget* todoArea() const { return todoArea_; }
  void placeTodoPanel(QWidget* panel);

  MonthCalendar* calendar() const { return calendar_; }
  QLabel* dateLabel() const { return dateLabel_; }
  QListWidget* dayList() const { return dayList_; }
  QLabel* pictureBox() const { return picture_; }
  QLineEdit* goalEdit() const { return goal_; }
  QTextEdit* editor() const { return editor_; }
  QPushButton* saveButton() const { return saveButton_; }
  const QList<schedule::ScheduleItem>& dayEntries() const { return entries_; }
  // Opens the entry of a day-list row as a double-click does.
  void openEntry(int row);

 signals:
  // A page was stored (the documents view follows).
  void fiveQuestionsSaved(qint64 id, const QString& title, bool created, bool labelCreated);
  // The task editor saved something from the day list.
  void tasksChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void buildToolBar();
  QWidget* buildLeft();
  QWidget* buildCentre();
  QWidget* buildRight();
  std::optional<today::TodayService> service();
  void loadDreamBoard();
  void drawPicture();
  void loadStyleIcons();
  void fillDayList();
  QIcon entryIcon(const schedule::ScheduleItem& item) const;

  DatabaseProvider database_;
  DocumentsProvider documents_;
  AppPaths paths_;
  Clock clock_;
  Openers openers_;
  std::function<QString(QWidget*)> chooser_;
  QList<QAction*> actions_;

  MonthCalendar* calendar_ = nullptr;
  QLabel* dateLabel_ = nullptr;
  QListWidget* dayList_ = nullptr;
  QWidget* todoArea_ = nullptr;
  QVBoxLayout* todoLayout_ = nullptr;
  QLabel* picture_ = nullptr;
  QLineEdit* goal_ = nullptr;
  QTextEdit* editor_ = nullptr;
  QPushButton* saveButton_ = nullptr;

  QDate day_;
  QList<schedule::ScheduleItem> entries_;
  std::optional<schedule::ScheduleLoad> window_;  // what the day list was taken from
  bool hiddenSinceLoad_ = false;  // other views may have changed the entries meanwhile
  QList<DayStyle> styles_;
  QList<QIcon> styleIcons_;
  QList<today::DreamPicture> pictures_;
  int current_ = -1;
  QPixmap shownPixmap_;
  QDate pageDay_;
  qint64 pageId_ = 0;
  bool pageLocked_ = false;  // a protected page not opened in the documents view
};

}  // namespace velora::ui
