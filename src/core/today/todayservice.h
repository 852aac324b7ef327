#pragma once
// Success Today in core: the five-questions page of a day kept as a dated, labelled document, the
// dream board's pictures with their goal lines, the day's entries from the schedule loader, and the
// to-do list paged three entries at a time. Every value is a bound parameter.

#include "common/result.h"
#include "schedule/schedule.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velora {

namespace db {
class Database;
}
namespace docs {
class DocumentService;
}

namespace today {

// The document label every five-questions page carries.
inline constexpr char16_t kFiveQuestionsLabel[] = u"成功五问";
// The caption of the goal line under the dream-board picture.
inline constexpr char16_t kGoalCaption[] = u"目标：";

// "2026年05月20日成功五问": the title that finds a day's page again.
QString DayTitle(const QDate& day);
// The empty page offered while a day has none saved.
QString FiveQuestionsTemplate();

// Shown instead of a page protected in the documents view and not opened there this session.
inline constexpr char16_t kPageLocked[] = u"这一天的成功五问已加密，请先在日记资料中打开。";

struct FiveQuestionsPage {
  qint64 id = 0;     // 0: nothing saved for the day
  QString html;      // the saved page, or the template; empty while locked
  QDateTime updated; // the latest save
  bool locked = false;  // protected by a password and not opened: neither shown nor overwritten
  bool saved() const { return id > 0; }
};

struct SaveOutcome {
  qint64 id = 0;
  bool created = false;
  bool labelCreated = false;  // the label was new to the document label set
};

struct DreamPicture {
  qint64 id = 0;
  QString extension;  // lower case, no dot
  QString goal;       // filename: the goal line
};

// The entries of the day list ("今日事务") that cover the day: contact appointments, solar
// birthdays, lunar birthdays (on the day of a leap month too), wedding anniversaries, then tasks;
// in each part by start. Festivals are not listed here. An anniversary shows the birthday's image.
QList<schedule::ScheduleItem> TodayDayList(const QList<schedule::ScheduleItem>& items, const QDate& day);

struct DayEntries {
  QList<schedule::ScheduleItem> items;
  QStringList errors;  // parts of the schedule that failed to load
};
DayEntries LoadDayEntries(db::Database& db, const QDate& day);
// The six weeks the schedule loads around `day`, festivals left out and lunar birthdays on their
// leap twins too: another day of the same window takes its list (TodayDayList) from here without
// reading again.
schedule::ScheduleLoad LoadDayWindow(db::Database& db, const QDate& day);

class TodayService {
 public:
  using Clock = std::function<QDateTime()>;
  TodayService(db::Database& db, docs::DocumentService& documents, Clock clock = {});

  QDateTime now() const;
  QDate today() const { return now().date(); }

  // The page saved for `day`, or the template when there is none (or it is blank).
  Result<FiveQuestionsPage> loadFiveQuestions(const QDate& day);
  // Stores `html` as the page of `day` (one row per day, found by its title) with the label
  // "成功五问" linked once, in one transaction. A page the user moved into a folder stays there; a
  // locked page is refused (kPageLocked).
  Result<SaveOutcome> saveFiveQuestions(const QDate& day, const QString& html);
  // The document of `day`, if one was saved.
  Result<std::optional<qint64>> findFiveQuestions(const QDate& day);

  // The dream board, in stored order (pictures' bytes are read one at a time).
  Result<QList<DreamPicture>> dreamPictures();
  Result<QByteArray> pictureBytes(qint64 id);
  Status setGoal(qint64 id, const QString& goal);
  // "添加": the file's bytes, its lower-cased extension and its file name as the goal line.
  Result<DreamPicture> addPicture(const QString& file);
  // "删除": without a question.
  Status removePicture(qint64 id);

 private:
  db::Database& db_;
  docs::DocumentService& documents_;
  Clock clock_;
};

// A random index below `count` (−1 for none), the picture shown when the view is made.
int RandomPictureIndex(int count);

// The to-do list three entries at a time: "down" shows the next three while any are left, "up" the
// previous three. The position follows a list that shrank so a page is never empty while tasks are
// listed.
class TodoPager {
 public:
  static constexpr int kPageSize = 3;
  int position() const { return position_; }
  // The entries shown for a list of `count` entries: [first, first + size).
  struct Span {
    int first = 0;
    int size = 0;
    bool operator==(const Span&) const = default;
  };
  Span page(int count);
  bool canGoDown(int count) const { return position_ + kPageSize < count; }
  bool canGoUp() const { return position_ > 0; }
  void down(int count);
  void up();
  void reset() { position_ = 0; }

 private:
  int position_ = 0;
};

}  // namespace today
}  // namespace velora
