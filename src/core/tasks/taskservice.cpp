/*
 * Reads tasks, their schedule rows and their attachments from the database. load builds the whole
 * TaskForest from tasklinkplace and mytask. It sorts the rows in memory by nodelevel, nodeindex
 * and id so parents are appended before their children, and swaps the new tree in only when every
 * read succeeded. refreshNode later brings a single node in step with its row. scheduleRows maps
 * rctable rows for the range and per-task queries, and attachment content is read through
 * readStoredFile and written out through writeFile, either into a temporary folder for opening or
 * to a chosen target.
 */
#include "tasks/taskservice.h"

#include "common/filesafety.h"
#include "crypto/cipher.h"
#include "storage/database.h"
#include "tasks/taskservice_parts.h"
#include "text/strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <tuple>
#include <vector>

namespace velora::tasks {

namespace {

QString kOpenFailed() { return QStringLiteral("打开失败!"); }
QString kOpenMissing() { return QStringLiteral("打开失败!文件不存在。"); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Schedule rows

namespace {

// Columns are in the order scheduleRows reads them by index; the trailing blank lets the where
// clause follow directly.
const QString kScheduleColumns = QStringLiteral(
    "select id,groupid,startdate,enddate,alarmdate,gqwtx,isgroup,isalarm,rctitle,tasklevel,rwjindw,activelevel,"
    "styletype from rctable ");

Result<QList<ScheduleRow>> scheduleRows(db::Database& db, const QString& where, const Params& params) {
  QList<ScheduleRow> out;
  // Returning true keeps the scan going, while refreshNode's callback returns false to stop after
  // one row.
  const Status st = db.scan(kScheduleColumns + where, params, [&](const db::RowView& r) {
    ScheduleRow& s = out.emplace_back();
    s.id = r.integer(0);
    s.groupId = r.integer(1);
    s.start = r.dateTime(2);
    s.end = r.dateTime(3);
    s.remindAt = r.dateTime(4);
    // Any stored integer other than 0 reads as a set flag.
    s.reminded = r.integer(5) != 0;
    s.inSeries = r.integer(6) != 0;
    s.remind = r.integer(7) != 0;
    s.title = r.text(8);
    s.priority = r.isNull(9) ? -1 : int(r.integer(9));
    s.progress = int(r.integer(10));
    s.repeatKind = int(r.integer(11));
    s.style = int(r.integer(12));
    return true;
  });
  if (!st) return Result<QList<ScheduleRow>>::fail(st.error());
  return Result<QList<ScheduleRow>>::ok(std::move(out));
}

}  // namespace

Result<QList<ScheduleRow>> ScheduleRowsInRange(db::Database& db, const QDate& from, const QDate& to) {
  // Start times are stored as "yyyy-MM-dd HH:mm:ss", so a day range is a text range. The end is the
  // last day followed by '~', above every time of that day: the next day's text would be
  // "10000-01-01" after 9999-12-31 and sort below everything.
  return scheduleRows(db, QStringLiteral("where startdate>=? and startdate<? order by startdate,id"),
                      {db::formatDate(from), QString(db::formatDate(to) + u'~')});
}

Result<QList<ScheduleRow>> ScheduleRowsOfTask(db::Database& db, qint64 taskId) {
  return scheduleRows(db, QStringLiteral("where groupid=? order by id"), {taskId});
}

// ---------------------------------------------------------------------------------------------
// TaskService

TaskService::TaskService(db::Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

// A Clock given at construction replaces the system time.
QDateTime TaskService::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

namespace {

// Column order matches the indexes readNode reads; the trailing blank lets a where clause follow.
const QString kNodeColumns = QStringLiteral(
    "select id,rctitle,activelevel,remarck,tasklevel,nodelevel,progress,startdtime,enddtime,existfile,parentid,"
    "isalarm,nodeindex from mytask ");

// One task row of kNodeColumns, read in place.
void readNode(const db::RowView& r, TaskNode& n) {
  n.id = r.integer(0);
  n.subject = r.text(1);
  n.repeatKind = int(r.integer(2));
  n.remarks = r.text(3);
  // A null tasklevel reads as −1; readNode fills every field but labels, which callers add
  // afterwards.
  n.priority = r.isNull(4) ? -1 : int(r.integer(4));
  n.nodeLevel = int(r.integer(5));
  n.progress = int(r.integer(6));
  n.start = r.dateTime(7);
  n.end = r.dateTime(8);
  n.hasAttachments = r.integer(9) != 0;
  n.parentId = r.integer(10);
  n.hasReminder = r.integer(11) != 0;
  n.nodeIndex = int(r.integer(12));
}

}  // namespace

// Everything is built into locals and moved into forest_ only at the end, so a failed scan leaves
// the previous tree and loaded_ untouched.
Status TaskService::load() {
  // Label names repeat across thousands of links: every link shares one copy of its name.
  QHash<qint64, QStringList> labels;
  QSet<QString> names;
  // Ordering by rowid keeps each task's labels in the order the links were made.
  Status st = db_.scan(QStringLiteral("select taskid,placename from tasklinkplace order by rowid"), {},
                       [&](const db::RowView& r) {
                         const QString name = r.text(1);
                         // A name seen before is taken from the set, so every link with that name
                         // shares one string.
                         auto known = names.constFind(name);
                         if (known == names.constEnd()) known = names.insert(name);
                         labels[r.integer(0)] << *known;
                         return true;
                       });
  if (!st) return st;

  // Read in stored order and sorted here: SQLite's sorter would copy every wide row once more.
  std::vector<TaskNode> nodes;
  // The count only sizes the reservation; if it fails, the scan still runs unreserved.
  if (auto count = db_.scalar(QStringLiteral("select count(*) from mytask"))) nodes.reserve(size_t(count->toLongLong()));
  st = db_.scan(kNodeColumns, {}, [&](const db::RowView& r) {
    readNode(r, nodes.emplace_back());
    return true;
  });
  if (!st) return st;
  // Indexes are sorted rather than the nodes, so the wide TaskNodes are not moved during the sort;
  // the id breaks ties, so two tasks at level 1 index 2 come out by id.
  std::vector<int> order(nodes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const TaskNode& x = nodes[size_t(a)];
    const TaskNode& y = nodes[size_t(b)];
    return std::tie(x.nodeLevel, x.nodeIndex, x.id) < std::tie(y.nodeLevel, y.nodeIndex, y.id);
  });
  TaskForest forest;
  forest.reserve(int(nodes.size()));
  for (int i : order) {
    TaskNode& n = nodes[size_t(i)];
    auto it = labels.find(n.id);
    // The label list is moved out, since the hash is dropped after the load.
    if (it != labels.end()) n.labels = std::move(*it);
    // Parents come first by their smaller nodelevel; a parent not seen yet means top level.
    const qint64 parent = forest.contains(n.parentId) ? n.parentId : 0;
    forest.append(std::move(n), parent);
  }
  forest_ = std::move(forest);
  loaded_ = true;
  return Status::ok();
}

Result<QStringList> TaskService::labelMenu() {
  auto names = LoadLabelNames(db_, LabelSet::Tasks);
  if (!names) return names;
  // The all-labels caption comes first, then the names as LoadLabelNames gives them; a failure
  // from it is returned as is.
  QStringList menu{QString::fromUtf16(kAllLabelsCaption)};
  menu << *names;
  return Result<QStringList>::ok(std::move(menu));
}

// Brings one task's node in step with its row; a task not in the tree yet goes last under `newParent`.
Status TaskService::refreshNode(qint64 id, qint64 newParent) {
  TaskNode n;
  bool found = false;
  // Returning false stops the scan after the first row.
  const Status st = db_.scan(kNodeColumns + QStringLiteral("where id=?"), {id}, [&](const db::RowView& r) {
    readNode(r, n);
    found = true;
    return false;
  });
  if (!st) return st;
  if (!found) return Status::fail(kTaskMissing());
  auto labels = ReadLabelNames(db_, LabelSet::Tasks, id);
  if (!labels) return Status::fail(labels.error());
  n.labels = *labels;
  // An existing node is overwritten in place, so its position in the tree stays even if its stored
  // parentid changed.
  if (TaskNode* existing = forest_.node(id)) {
    *existing = std::move(n);
  } else {
    // A newParent of −1 picks the stored parentid; refreshTask always passes −1.
    const qint64 parent = newParent >= 0 ? newParent : n.parentId;
    forest_.append(std::move(n), parent);
  }
  return Status::ok();
}

Status TaskService::refreshTask(qint64 id) { return refreshNode(id, -1); }

// --- attachments ---

Result<QList<TaskAttachment>> TaskService::attachments(qint64 taskId) {
  QList<TaskAttachment> out;
  const Status st = db_.forEach(
      QStringLiteral("select id,filename,filedatetime,filesize from dbsxfile where rcid=? order by id"), {taskId},
      [&](const db::Row& r) {
        TaskAttachment a;
        a.id = r.at(0).toLongLong();
        a.path = r.at(1).toString();
        a.added = readDateTime(r.at(2));
        // A filesize of "-1" marks a link that keeps only the path; any other value means the
        // content is stored with the row.
        a.embedded = r.at(3).toString().trimmed() != u"-1";
        out << a;
        return true;
      });
  if (!st) return Result<QList<TaskAttachment>>::fail(st.error());
  return Result<QList<TaskAttachment>>::ok(std::move(out));
}

Status TaskService::deleteAttachment(qint64 attachmentId) {
  const Status st = db_.exec(QStringLiteral("delete from dbsxfile where id=?"), {attachmentId});
  // Deleting no row, as for an unknown id, fails with the same message as a failed statement.
  if (!st || db_.changes() == 0) return Status::fail(QStringLiteral("删除失败!"));
  return st;
}

namespace {

struct StoredFile {
  QString path;
  bool embedded = false;
  QByteArray content;
};

Result<StoredFile> readStoredFile(db::Database& db, qint64 attachmentId) {
  auto rows = db.query(QStringLiteral("select filename,filesize,fileblob from dbsxfile where id=?"), {attachmentId});
  if (!rows) return Result<StoredFile>::fail(rows.error());
  // No row for the id gives the file-missing message.
  if (rows->isEmpty()) return Result<StoredFile>::fail(kOpenMissing());
  const db::Row& r = rows->first();
  StoredFile f;
  f.path = r.at(0).toString();
  f.embedded = r.at(1).toString().trimmed() != u"-1";
  f.content = r.at(2).toByteArray();
  return Result<StoredFile>::ok(std::move(f));
}

// Written whole and renamed into place; a device or folder under the name is refused.
Status writeFile(const QString& target, const QByteArray& content) {
  // The open-failure text leads, with WriteReplacingFile's error on the next line.
  if (Status st = WriteReplacingFile(target, content); !st) return Status::fail(kOpenFailed() + u'\n' + st.error());
  return Status::ok();
}

}  // namespace

Result<QString> TaskService::attachmentFileToOpen(qint64 attachmentId, const QString& tempDir) {
  auto f = readStoredFile(db_, attachmentId);
  if (!f) return Result<QString>::fail(f.error());
  QString path = f->path;
  // Embedded content is written into `tempDir` under the last part of its stored path; a link's
  // stored path is used as is.
  if (f->embedded) {
    if (!QDir().mkpath(tempDir)) return Result<QString>::fail(kOpenFailed());
    path = QDir(tempDir).filePath(lastPathPart(f->path));
    if (Status st = writeFile(path, f->content); !st) return Result<QString>::fail(st.error());
  }
  // Checked for both kinds, so a linked file that was moved or deleted, or a device or folder at
  // the path, fails here.
  if (!QFileInfo(path).isFile()) return Result<QString>::fail(kOpenMissing());
  return Result<QString>::ok(path);
}

Result<QString> TaskService::saveAttachmentAs(qint64 attachmentId, const QString& target) {
  auto f = readStoredFile(db_, attachmentId);
  if (!f) return Result<QString>::fail(f.error());
  QString path = target;
  const QString suffix = QFileInfo(lastPathPart(f->path)).suffix();
  // A stored report.docx saved to "copy" becomes copy.docx; a target that has any extension keeps
  // it.
  if (QFileInfo(target).suffix().isEmpty() && !suffix.isEmpty()) path += u'.' + suffix;
  if (f->embedded) {
    if (Status st = writeFile(path, f->content); !st) return Result<QString>::fail(st.error());
    return Result<QString>::ok(path);
  }
  // A linked file is read whole into memory and written through the same replacing write.
  QFile source(f->path);
  if (!source.open(QIODevice::ReadOnly)) return Result<QString>::fail(kOpenFailed());
  if (Status st = writeFile(path, source.readAll()); !st) return Result<QString>::fail(st.error());
  return Result<QString>::ok(path);
}

}  // namespace velora::tasks
