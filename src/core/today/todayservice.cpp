#include "today/todayservice.h"

#include "crypto/cipher.h"
#include "documents/documentservice.h"
#include "documents/htmlpage.h"
#include "storage/database.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

namespace velora::today {

namespace {

const QString kTitleColumn = QStringLiteral("title");

QString label() { return QString::fromUtf16(kFiveQuestionsLabel); }

}  // namespace

QString DayTitle(const QDate& day) {
  return day.toString(QStringLiteral("yyyy年MM月dd日")) + label();
}

QString FiveQuestionsTemplate() {
  return QStringLiteral(
      "<META http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
      "<body style=\"TABLE-LAYOUT: fixed; FONT-SIZE: 12px\">"
      "1、今天发生的事情给我带来了什么好处或机会？"
      "<p>2、目前的状况还有什么需要改进的地方？"
      "<p>3、为了得到我想要的结果，我现在应该做些什么？"
      "<P>4、为了得到我想要的结果，我不能再犯哪些错误？"
      "<p>5、我应该怎样做才能既得到想要的结果，又享受其中的过程？"
      "</body>");
}

schedule::ScheduleLoad LoadDayWindow(db::Database& db, const QDate& day) {
  // The same six weeks the schedule loads, so a row spanning days shows here as it does there.
  schedule::ScheduleOptions options;
  options.festivals = false;
  options.leapTwins = true;
  return schedule::LoadSchedule(db, schedule::ScheduleWindow::forMonth(day), options);
}

QList<schedule::ScheduleItem> TodayDayList(const QList<schedule::ScheduleItem>& items, const QDate& day) {
  using schedule::ItemSource;
  // Festivals rank last, after tasks.
  auto rank = [](ItemSource s) {
    switch (s) {
      case ItemSource::Appointment: return 0;
      case ItemSource::SolarBirthday: return 1;
      case ItemSource::LunarBirthday: return 2;
      case ItemSource::Anniversary: return 3;
      case ItemSource::TaskRow: return 4;
      case ItemSource::Festival: break;
    }
    return 5;
  };
  QList<schedule::ScheduleItem> out = schedule::DayList(items, day);
  // Each part is already in start order in the loaded list, so a stable sort keeps it.
  std::stable_sort(out.begin(), out.end(), [&](const schedule::ScheduleItem& a, const schedule::ScheduleItem& b) {
    return rank(a.source) < rank(b.source);
  });
  for (schedule::ScheduleItem& item : out)
    if (item.source == ItemSource::Anniversary) item.marks = {schedule::kMarkBirthday};
  return out;
}

DayEntries LoadDayEntries(db::Database& db, const QDate& day) {
  const schedule::ScheduleLoad load = LoadDayWindow(db, day);
  return DayEntries{TodayDayList(load.items, day), load.errors};
}

TodayService::TodayService(db::Database& db, docs::DocumentService& documents, Clock clock)
    : db_(db), documents_(documents), clock_(std::move(clock)) {}

QDateTime TodayService::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

Result<std::optional<qint64>> TodayService::findFiveQuestions(const QDate& day) {
  if (!day.isValid()) return Result<std::optional<qint64>>::fail(QStringLiteral("无效的日期"));
  // The title is compared in the form CipherField gives it, so the lookup runs on the stored
  // column value rather than on the plain date text.
  const QString title = CipherField(DayTitle(day), kTitleColumn, false);
  // Older rows may carry blanks around the hex; upper-case hex deciphers the same.
  auto v = db_.scalar(QStringLiteral("SELECT min(id) FROM dydoc WHERE lower(trim(title))=? AND nodetype='2'"),
                      {title.toLower()});
  if (!v) return Result<std::optional<qint64>>::fail(v.error());
  // min(id) over no rows is NULL, which is the "nothing saved" answer rather than an error; when
  // several rows match, the smallest id wins.
  if (v->isNull()) return Result<std::optional<qint64>>::ok(std::nullopt);
  return Result<std::optional<qint64>>::ok(v->toLongLong());
}

Result<FiveQuestionsPage> TodayService::loadFiveQuestions(const QDate& day) {
  auto found = findFiveQuestions(day);
  if (!found) return Result<FiveQuestionsPage>::fail(found.error());
  FiveQuestionsPage page;
  page.html = FiveQuestionsTemplate();
  // With no row, the template is returned with id 0, which saved() reads as nothing saved.
  if (!*found) return Result<FiveQuestionsPage>::ok(page);
  QByteArray stored;
  QDateTime updated;
  bool locked = false;
  Status st = db_.scan(QStringLiteral("SELECT filemsg,updatedate,bhdoc,bhpsd FROM dydoc WHERE id=?"), {**found},
                       [&](const db::RowView& r) {
                         stored = r.blob(0);
                         updated = r.dateTime(1);
                         // A page counts as locked when bhdoc is non-zero and bhpsd is not blank.
                         // saveFiveQuestions tests the same two columns in SQL, so both places
                         // must change together.
                         locked = r.integer(2) != 0 && !r.text(3).trimmed().isEmpty();
                         // Only the one row for this id is needed, so the callback asks for no
                         // more.
                         return false;
                       });
  if (!st) return Result<FiveQuestionsPage>::fail(st.error());
  page.id = **found;
  page.updated = updated;
  if (locked) {
    page.locked = true;
    // A locked page hands out no HTML, not even the template, so nothing stands in for the
    // protected text.
    page.html.clear();
    return Result<FiveQuestionsPage>::ok(page);
  }
  const QString html = docs::DecodeHtmlPage(stored);
  // A stored page that decodes to blank keeps the template in html, while id and updated still
  // describe the row.
  if (!html.trimmed().isEmpty()) page.html = html;
  return Result<FiveQuestionsPage>::ok(page);
}

Result<SaveOutcome> TodayService::saveFiveQuestions(const QDate& day, const QString& html) {
  SaveOutcome out;
  Status st = db_.transaction([&]() -> Status {
    // The lookup, lock test, store and label steps share the transaction, so the day found here is
    // the one written below.
    auto found = findFiveQuestions(day);
    if (!found) return Status::fail(found.error());
    if (*found) {
      auto locked = db_.scalar(QStringLiteral("SELECT count(*) FROM dydoc WHERE id=? AND bhdoc<>0 AND trim(bhpsd)<>''"),
                               {**found});
      if (!locked) return Status::fail(locked.error());
      // Refusing here keeps a protected page from being overwritten with the plain HTML of this
      // view.
      if (locked->toLongLong() > 0) return Status::fail(QString::fromUtf16(kPageLocked));
    }
    docs::StoreRequest request;
    // The id is -1 when the day has no row yet; stored->created then tells whether a row was made.
    request.id = found->value_or(-1);
    request.title = DayTitle(day);
    request.html = html;
    auto stored = documents_.storeDocument(request);
    if (!stored) return Status::fail(stored.error());
    out.id = stored->id;
    out.created = stored->created;

    auto known = db_.scalar(QStringLiteral("SELECT count(*) FROM docplaces WHERE placesname=?"), {label()});
    if (!known) return Status::fail(known.error());
    // The label row is made once for the whole label set, and labelCreated reports that this save
    // made it.
    if (known->toLongLong() == 0) {
      if (Status s = db_.exec(QStringLiteral("INSERT INTO docplaces (placesname,subplaces) VALUES (?,'')"), {label()});
          !s)
        return s;
      out.labelCreated = true;
    }
    auto linked =
        db_.scalar(QStringLiteral("SELECT count(*) FROM doclinkplace WHERE docid=? AND placename=?"), {out.id, label()});
    if (!linked) return Status::fail(linked.error());
    // The link is added only when missing, so saving a day again still leaves one link.
    if (linked->toLongLong() == 0)
      return db_.exec(QStringLiteral("INSERT INTO doclinkplace (docid,placename) VALUES (?,?)"), {out.id, label()});
    return Status::ok();
  });
  if (!st) return Result<SaveOutcome>::fail(st.error());
  return Result<SaveOutcome>::ok(out);
}

Result<QList<DreamPicture>> TodayService::dreamPictures() {
  QList<DreamPicture> out;
  Status st = db_.scan(QStringLiteral("SELECT id,fileexename,filename FROM sucdaypic ORDER BY id"), {},
                       [&out](const db::RowView& r) {
                         out.append(DreamPicture{r.integer(0), r.text(1), r.text(2)});
                         return true;
                       });
  if (!st) return Result<QList<DreamPicture>>::fail(st.error());
  return Result<QList<DreamPicture>>::ok(out);
}

Result<QByteArray> TodayService::pictureBytes(qint64 id) {
  auto v = db_.scalar(QStringLiteral("SELECT fjfile FROM sucdaypic WHERE id=?"), {id});
  if (!v) return Result<QByteArray>::fail(v.error());
  return Result<QByteArray>::ok(v->toByteArray());
}

Status TodayService::setGoal(qint64 id, const QString& goal) {
  return db_.exec(QStringLiteral("UPDATE sucdaypic SET filename=? WHERE id=?"), {goal, id});
}

Result<DreamPicture> TodayService::addPicture(const QString& file) {
  const QFileInfo info(file);
  QFile f(file);
  if (!info.isFile() || !f.open(QIODevice::ReadOnly))
    return Result<DreamPicture>::fail(QStringLiteral("无法读取文件：") + file);
  const QByteArray bytes = f.readAll();
  DreamPicture p;
  // "/x/Beach.JPG" gives extension "jpg" and goal "Beach.JPG": the goal keeps the extension and
  // the original case.
  p.extension = info.suffix().toLower();
  p.goal = info.fileName();
  Status st = db_.exec(QStringLiteral("INSERT INTO sucdaypic (parentid,fileexename,filename,fjfile) VALUES (0,?,?,?)"),
                       {p.extension, p.goal, bytes});
  if (!st) return Result<DreamPicture>::fail(st.error());
  // The id is read right after the insert, before any other statement runs on this connection.
  p.id = db_.lastInsertId();
  return Result<DreamPicture>::ok(p);
}

Status TodayService::removePicture(qint64 id) {
  return db_.exec(QStringLiteral("DELETE FROM sucdaypic WHERE id=?"), {id});
}

int RandomPictureIndex(int count) {
  if (count <= 0) return -1;
  // bounded(count) returns a value from 0 to count-1.
  return int(QRandomGenerator::global()->bounded(count));
}

TodoPager::Span TodoPager::page(int count) {
  if (count <= 0) {
    position_ = 0;
    return {};
  }
  // A list that shrank under the position shows its last page instead of nothing.
  if (position_ >= count) position_ = ((count - 1) / kPageSize) * kPageSize;
  return {position_, qMin(kPageSize, count - position_)};
}

void TodoPager::down(int count) {
  // With count 6 at position 3: 3 + 3 < 6 is false, so the position does not move past the last
  // page.
  if (canGoDown(count)) position_ += kPageSize;
}

// Clamped at 0, so up() on the first page does nothing.
void TodoPager::up() { position_ = qMax(0, position_ - kPageSize); }

}  // namespace velora::today
