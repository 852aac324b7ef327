// Tasks: what the task editor loads and saves (the record, the summary, assignees, labels, repetition).

#include "tasks/taskservice.h"

#include "crypto/cipher.h"
#include "storage/database.h"
#include "tasks/taskservice_parts.h"
#include "text/strings.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace velora::tasks {

namespace {

// An invalid moment is bound as a null value, so its column stores NULL.
QVariant dateTimeParam(const QDateTime& t) { return t.isValid() ? QVariant(t) : QVariant(); }
// A date is stored as that day at midnight, and an invalid date as NULL.
QVariant dateParam(const QDate& d) { return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant(); }

// Null, 0 and text that reads as no number are false; any non-zero number is true.
bool truthy(const QVariant& v) { return !v.isNull() && v.toLongLong() != 0; }

QString stamp(const QDateTime& t) { return db::formatDateTime(t); }

// The columns of one statement and their values, kept side by side.
struct Columns {
  // names and values stay index-aligned, so the placeholders of both SQL builders bind in the
  // order columns were added.
  QStringList names;
  Params values;
  void add(const QString& name, const QVariant& value) {
    names << name;
    values << value;
  }
  QString insertSql(const QString& table) const {
    QStringList marks;
    // One placeholder per column, matching `values` one for one.
    for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    return QStringLiteral("insert into ") + table + QStringLiteral(" (") + names.join(u',') +
           QStringLiteral(") values (") + marks.join(u',') + u')';
  }
  // The key placeholder comes last, so the caller must append the key's value after `values`.
  QString updateSql(const QString& table, const QString& keyColumn) const {
    QStringList sets;
    for (const QString& n : names) sets << n + QStringLiteral("=?");
    return QStringLiteral("update ") + table + QStringLiteral(" set ") + sets.join(u',') + QStringLiteral(" where ") +
           keyColumn + QStringLiteral("=?");
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Editor record

TaskRecord TaskRecord::emptyForm(const QDateTime& now) {
  // The blank form repeats daily from today for ten days, ticks today's weekday, and uses today's
  // day and month. The reminder time is now cut to the minute: 14:37:52 on a Wednesday gives 14:37
  // and weekdays[2].
  TaskRecord r;
  r.reminder.timeOfDay = QTime(now.time().hour(), now.time().minute());
  r.repeat.kind = kRepeatDaily;
  r.repeat.start = now.date();
  r.repeat.end = now.date().addDays(10);
  r.repeat.weekdays[size_t(now.date().dayOfWeek() - 1)] = true;
  r.repeat.month = now.date().month();
  r.repeat.day = now.date().day();
  r.repeat.count = 10;
  r.repeat.byEndDate = false;
  return r;
}

SaveCheck CheckBeforeSave(const TaskRecord& record) {
  // The checks run in this order and the first failure wins. A reminder or repetition without both
  // dates is reported before a blank subject.
  if ((record.remind || record.repeats) && !(record.start.isValid() && record.end.isValid()))
    return SaveCheck::NeedsStartAndEnd;
  if (record.subject.trimmed().isEmpty()) return SaveCheck::BlankSubject;
  if (!ControlCharacterProblem(record.subject, QStringLiteral("主题")).isEmpty()) return SaveCheck::SubjectControls;
  if (record.start.isValid() && record.end.isValid() && record.end < record.start) return SaveCheck::EndBeforeStart;
  return SaveCheck::Ok;
}

namespace {

// Contacts are linked to the task through useraction.linkid and listed in the order their rows
// were inserted.
Result<QList<Assignee>> readAssignees(db::Database& db, qint64 taskId) {
  QList<Assignee> out;
  const Status st = db.forEach(
      QStringLiteral("select uc.useruid,ui.uname,ui.kzfield2 from useraction uc,userinfo ui "
                     "where uc.linkid=? and uc.useruid=ui.keyid order by uc.id"),
      {taskId}, [&](const db::Row& r) {
        QString name = r.at(1).toString();
        // Older contact rows keep the name enciphered; "2" marks plain rows.
        if (r.at(2).toString() != u"2") name = CipherField(name, QStringLiteral("uname"), true);
        out << Assignee{r.at(0).toLongLong(), name};
        return true;
      });
  if (!st) return Result<QList<Assignee>>::fail(st.error());
  return Result<QList<Assignee>>::ok(std::move(out));
}

}  // namespace

Result<TaskSummary> TaskService::summary(qint64 id) {
  using R = Result<TaskSummary>;
  // Only the first row of the result is read.
  auto rows = db_.query(
      QStringLiteral("select rctitle,title,text5,progress,startdtime,enddtime from mytask where id=?"), {id});
  if (!rows) return R::fail(rows.error());
  if (rows->isEmpty()) return R::fail(kTaskMissing());
  const db::Row& r = rows->first();
  TaskSummary s;
  s.id = id;
  s.subject = r.at(0).toString().trimmed();
  s.goal = r.at(1).toString().trimmed();
  s.summary = r.at(2).toString().trimmed();
  s.progress = int(r.at(3).toLongLong());
  s.start = readDateTime(r.at(4));
  s.end = readDateTime(r.at(5));
  auto labels = ReadLabelNames(db_, LabelSet::Tasks, id);
  if (!labels) return R::fail(labels.error());
  // Label names are joined with spaces. Assignees below each get a trailing comma, so "A" and "B"
  // give "A,B,".
  s.labels = labels->join(u' ');
  auto people = readAssignees(db_, id);
  if (!people) return R::fail(people.error());
  for (const Assignee& a : *people) s.assignees += a.name + u',';
  return R::ok(s);
}

Status TaskService::saveSummary(qint64 id, const QString& subject, const QString& goal, int progress,
                                const QString& summary) {
  // Only the subject is checked for control characters; the goal and summary are stored as given.
  if (!ControlCharacterProblem(subject, QStringLiteral("主题")).isEmpty())
    return Status::fail(QString::fromUtf16(kSubjectControlMessage));
  // Progress is clamped to 0–100 before storing, so 130 is saved as 100.
  progress = std::clamp(progress, 0, 100);
  const Status st = db_.exec(QStringLiteral("update mytask set rctitle=?,title=?,progress=?,text5=? where id=?"),
                             {subject.trimmed(), goal.trimmed(), progress, summary, id});
  if (!st) return st;
  // Zero changed rows is reported as a missing task.
  if (db_.changes() == 0) return Status::fail(kTaskMissing());
  // The loaded tree gets the new subject and progress without a reload. Its other fields are not
  // touched here.
  if (TaskNode* n = forest_.node(id)) {
    n->subject = subject.trimmed();
    n->progress = progress;
  }
  return st;
}

// --- editor ---

Result<TaskRecord> TaskService::loadTask(qint64 id) {
  using R = Result<TaskRecord>;
  auto rows = db_.query(QStringLiteral("select * from mytask where id=?"), {id});
  if (!rows) return R::fail(rows.error());
  if (rows->isEmpty()) return R::fail(kTaskMissing());
  const db::Row& r = rows->first();

  // Starting from the blank form means every column the row leaves empty keeps the form's default,
  // such as the daily repetition over today's ten days.
  TaskRecord t = TaskRecord::emptyForm(now());
  t.id = id;
  t.parentId = r.integer(QStringLiteral("parentid"));

  auto people = readAssignees(db_, id);
  if (!people) return R::fail(people.error());
  t.assignees = *people;
  // The assignees as loaded are kept apart, so a save can write only the difference.
  t.loadedAssignees = *people;

  auto labels = ReadLabelText(db_, LabelSet::Tasks, id);
  if (!labels) return R::fail(labels.error());
  t.labelText = *labels;

  t.subject = r.text(QStringLiteral("rctitle")).trimmed();
  t.goal = r.text(QStringLiteral("title")).trimmed();
  // A NULL styletype leaves the style unset rather than 0.
  if (!r.isNull(QStringLiteral("styletype"))) t.style = int(r.integer(QStringLiteral("styletype")));
  t.start = readDateTime(r.value(QStringLiteral("startdtime")));
  t.end = readDateTime(r.value(QStringLiteral("enddtime")));
  // A NULL priority reads as -1.
  t.priority = r.isNull(QStringLiteral("tasklevel")) ? -1 : int(r.integer(QStringLiteral("tasklevel")));
  t.progress = int(r.integer(QStringLiteral("progress")));
  t.remarks = r.text(QStringLiteral("remarck"));
  t.remind = truthy(r.value(QStringLiteral("isalarm")));

  // Only rules 1 and 2 read the lead amount and unit. Any other value becomes rule 0, whose time
  // of day comes from alarmdate.
  const int rule = int(r.integer(QStringLiteral("txfs")));
  if (rule == kRemindBeforeStart || rule == kRemindBeforeEnd) {
    t.reminder.rule = rule;
    t.reminder.amount = int(r.integer(QStringLiteral("txfstqnum")));
    t.reminder.unit = int(r.integer(QStringLiteral("txfstqtype")));
  } else {
    t.reminder.rule = kRemindAtTimeOnStartDay;
    const QDateTime at = readDateTime(r.value(QStringLiteral("alarmdate")));
    if (at.isValid()) t.reminder.timeOfDay = at.time();
  }

  t.soundFile = r.text(QStringLiteral("soundfile"));
  t.programFile = r.text(QStringLiteral("txsjfilename"));
  // Only one of the two is stored; a program alone stays chosen even while its file is missing.
  t.runProgram = !t.programFile.isEmpty() &&
                 (t.soundFile.isEmpty() || (!QFileInfo(t.soundFile).isFile() && QFileInfo(t.programFile).isFile()));
  t.txsyfs = truthy(r.value(QStringLiteral("txsyfs")));
  t.txxxfs = truthy(r.value(QStringLiteral("txxxfs")));

  const int kind = int(r.integer(QStringLiteral("activelevel")));
  // With activelevel 0 the form's daily kind stays, so switching repetition on in the editor
  // starts from daily.
  t.repeats = kind > kRepeatNone;
  if (t.repeats) t.repeat.kind = kind;
  const QDateTime repeatStart = readDateTime(r.value(QStringLiteral("activestdate")));
  const QDateTime repeatEnd = readDateTime(r.value(QStringLiteral("activedate")));
  if (repeatStart.isValid()) t.repeat.start = repeatStart.date();
  if (repeatEnd.isValid()) t.repeat.end = repeatEnd.date();
  t.repeat.count = int(r.integer(QStringLiteral("cfnum")));
  t.repeat.byEndDate = truthy(r.value(QStringLiteral("cffs")));
  // The day list is parsed with the stored kind; for kind 0 it changes nothing.
  ParseDayStr(kind, r.text(QStringLiteral("daystr")), t.repeat);

  t.will = int(r.integer(QStringLiteral("sxqd")));
  // Columns text1 to text4 fill analysis[0] to analysis[3].
  for (int i = 0; i < 4; ++i) t.analysis[size_t(i)] = r.text(QStringLiteral("text%1").arg(i + 1));
  t.summary = r.text(QStringLiteral("text5"));
  t.goalReached = truthy(r.value(QStringLiteral("sfsxmb")));

  auto files = attachments(id);
  if (!files) return R::fail(files.error());
  t.attachments = *files;
  return R::ok(std::move(t));
}

Result<SaveTaskOutcome> TaskService::saveTask(const SaveTaskRequest& request, const AskCreateLabel& askCreate,
                                              const LabelWarning& warn) {
  using R = Result<SaveTaskOutcome>;
  // The request is copied so that reconciling the repetition does not touch the caller's record.
  TaskRecord rec = request.record;
  switch (CheckBeforeSave(rec)) {
    case SaveCheck::NeedsStartAndEnd:
      return R::fail(QString::fromUtf16(kNeedStartAndEndMessage));
    case SaveCheck::BlankSubject:
      return R::fail(QString::fromUtf16(kBlankSubjectQuestion));
    case SaveCheck::SubjectControls:
      return R::fail(QString::fromUtf16(kSubjectControlMessage));
    case SaveCheck::EndBeforeStart:
      return R::fail(QString::fromUtf16(kEndBeforeStartMessage));
    case SaveCheck::Ok:
      break;
  }
  // Label lengths are checked before anything is written.
  if (Status fits = CheckLabelLengths(LabelSet::Tasks, rec.labelText); !fits) return R::fail(fits.error());
  // Repetition counts only when switched on and its kind lies between daily and yearly.
  const bool repeats = rec.repeats && rec.repeat.kind >= kRepeatDaily && rec.repeat.kind <= kRepeatYearly;
  // The saved count and end date are made to agree before they are written, and the schedule rows
  // use the reconciled rule.
  if (repeats) rec.repeat = ReconcileRepeatRange(rec.repeat);
  // In occurrence mode the task is always written as a new row, and only the schedule row
  // `occurrenceId` is updated.
  const bool occurrenceMode = request.occurrenceId > 0;
  const QDateTime now = this->now();
  const QString subject = rec.subject.trimmed();
  const int progress = std::clamp(rec.progress, 0, 100);
  // Only one of sound and program is stored; the other column is saved empty.
  const QString soundFile = rec.runProgram ? QString() : rec.soundFile;
  const QString programFile = rec.runProgram ? rec.programFile : QString();
  const QString remarks = rec.remarks.trimmed();
  const int activeLevel = repeats ? rec.repeat.kind : kRepeatNone;

  SaveTaskOutcome out;
  qint64 parentForTree = 0;
  // Every write below runs inside one transaction. A failing Status returned from the lambda
  // becomes the save's failure.
  const Status st = db_.transaction([&]() -> Status {
    // The row to edit, or a new one.
    qint64 id = 0;
    if (!occurrenceMode && rec.id > 0) {
      auto found = db_.scalar(QStringLiteral("select id from mytask where id=?"), {rec.id});
      if (!found) return Status::fail(found.error());
      // An id whose row no longer exists is saved as a new task.
      if (!found->isNull()) id = rec.id;
    }
    const bool created = id == 0;

    // New attachments whose files are still there; the flag counts the stored ones too.
    QList<const TaskAttachment*> newFiles;
    for (const TaskAttachment& a : rec.attachments) {
      // Attachments with an id are already stored. New ones whose file is gone are reported in
      // skippedAttachments and not saved.
      if (a.id != 0) continue;
      if (QFileInfo(a.path).isFile())
        newFiles << &a;
      else
        out.skippedAttachments << a.path;
    }
    qint64 stored = 0;
    if (!created) {
      auto n = db_.scalar(QStringLiteral("select count(*) from dbsxfile where rcid=?"), {id});
      if (!n) return Status::fail(n.error());
      stored = n->toLongLong();
    }
    const bool hasFiles = stored + newFiles.size() > 0;

    Columns c;
    c.add(QStringLiteral("rctitle"), subject);
    // The goal is trimmed and cut to 100 characters.
    c.add(QStringLiteral("title"), rec.goal.trimmed().left(100));
    // An update without a style leaves the stored styletype as it is; a new row gets NULL.
    if (rec.style || created) c.add(QStringLiteral("styletype"), rec.style ? QVariant(*rec.style) : QVariant());
    c.add(QStringLiteral("startdtime"), dateTimeParam(rec.start));
    c.add(QStringLiteral("enddtime"), dateTimeParam(rec.end));
    // alarmdate holds the start's date, or today without a start, at the reminder's time of day.
    c.add(QStringLiteral("alarmdate"),
          dateTimeParam(QDateTime(rec.start.isValid() ? rec.start.date() : now.date(), rec.reminder.timeOfDay)));
    c.add(QStringLiteral("tasklevel"), rec.priority);
    c.add(QStringLiteral("progress"), progress);
    c.add(QStringLiteral("remarck"), remarks);
    c.add(QStringLiteral("isalarm"), rec.remind);
    c.add(QStringLiteral("txfs"), rec.reminder.rule);
    // On an update with rule 0 the stored lead amount is kept.
    if (rec.reminder.rule != kRemindAtTimeOnStartDay || created)
      c.add(QStringLiteral("txfstqnum"), rec.reminder.amount);
    c.add(QStringLiteral("txfstqtype"), rec.reminder.unit);
    c.add(QStringLiteral("txsyfs"), rec.txsyfs);
    c.add(QStringLiteral("txxxfs"), rec.txxxfs);
    c.add(QStringLiteral("txxxmsg"), QString());
    c.add(QStringLiteral("txsjfilename"), programFile);
    c.add(QStringLiteral("soundfile"), soundFile);
    c.add(QStringLiteral("daystr"), repeats ? FormatDayStr(rec.repeat) : QString());
    c.add(QStringLiteral("activelevel"), activeLevel);
    c.add(QStringLiteral("activestdate"), dateParam(rec.repeat.start));
    c.add(QStringLiteral("activedate"), dateParam(rec.repeat.end));
    c.add(QStringLiteral("cfnum"), rec.repeat.count);
    c.add(QStringLiteral("cffs"), rec.repeat.byEndDate);
    c.add(QStringLiteral("sxqd"), std::clamp(rec.will, 0, 100));
    for (int i = 0; i < 4; ++i) c.add(QStringLiteral("text%1").arg(i + 1), rec.analysis[size_t(i)]);
    c.add(QStringLiteral("text5"), rec.summary);
    c.add(QStringLiteral("sfsxmb"), rec.goalReached);
    c.add(QStringLiteral("placenames"), rec.labelText.trimmed());
    c.add(QStringLiteral("existfile"), hasFiles);
    c.add(QStringLiteral("updatetime"), QVariant(now));

    if (created) {
      // A new sub-task goes last under its parent, a new task last at top level.
      qint64 parent = 0;
      int level = 0;
      // The task split off an occurrence stands at top level, wherever its series stands.
      if (rec.parentId > 0 && !occurrenceMode) {
        auto p = db_.query(QStringLiteral("select nodelevel from mytask where id=?"), {rec.parentId});
        if (!p) return Status::fail(p.error());
        if (!p->isEmpty()) {
          parent = rec.parentId;
          level = int(p->first().at(0).toLongLong()) + 1;
        }
      }
      auto sib = db_.query(QStringLiteral("select count(*),max(nodeindex) from mytask where parentid=?"), {parent});
      if (!sib) return Status::fail(sib.error());
      const qint64 count = sib->first().at(0).toLongLong();
      const qint64 maxIndex = sib->first().at(1).toLongLong();
      c.add(QStringLiteral("parentid"), parent);
      c.add(QStringLiteral("nodelevel"), level);
      // The new index lies past both the sibling count and the highest index. Example: indexes 1,
      // 2 and 7 give 8. With no siblings max is NULL, read as 0, so the index is 1.
      c.add(QStringLiteral("nodeindex"), std::max(count, maxIndex) + 1);
      if (Status s = db_.exec(c.insertSql(QStringLiteral("mytask")), c.values); !s) return s;
      id = db_.lastInsertId();
      // Only new rows pass their parent to the tree refresh; an update passes 0.
      parentForTree = parent;
    } else {
      Params values = c.values;
      values << id;
      if (Status s = db_.exec(c.updateSql(QStringLiteral("mytask"), QStringLiteral("id")), values); !s) return s;
    }
    out.id = id;
    out.created = created;

    // Assignees: the difference between the lists as loaded and as edited. A task made now has none
    // stored yet, whatever the form was loaded from.
    const QList<Assignee> loaded = created ? QList<Assignee>() : rec.loadedAssignees;
    auto hasKey = [](const QList<Assignee>& list, qint64 key) {
      return std::any_of(list.begin(), list.end(), [&](const Assignee& a) { return a.contactKey == key; });
    };
    // Example: loaded {A, B} and edited {B, C} deletes A's link and inserts C's.
    for (const Assignee& a : loaded)
      if (!hasKey(rec.assignees, a.contactKey))
        if (Status s = db_.exec(QStringLiteral("delete from useraction where useruid=? and linkid=?"),
                                {a.contactKey, id});
            !s)
          return s;
    for (const Assignee& a : rec.assignees)
      if (!hasKey(loaded, a.contactKey))
        if (Status s = db_.exec(QStringLiteral("insert into useraction (useruid,titlemsg,typestr,createdate,linkid) "
                                               "values (?,?,?,?,?)"),
                                {a.contactKey, subject, QStringLiteral("任务"), stamp(now), id});
            !s)
          return s;

    // Schedule rows carry the task's category as stored.
    QVariant style;
    {
      // The category is read back from the row, so an update that skipped styletype still carries
      // the stored one.
      auto v = db_.scalar(QStringLiteral("select styletype from mytask where id=?"), {id});
      if (!v) return Status::fail(v.error());
      style = *v;
    }
    // One schedule row per occurrence. gqwtx is set when its reminder moment is already past at
    // `now`.
    auto rowColumns = [&](const Occurrence& o, int kind) {
      Columns r;
      r.add(QStringLiteral("groupid"), id);
      r.add(QStringLiteral("rctitle"), subject);
      r.add(QStringLiteral("startdate"), QVariant(o.start));
      r.add(QStringLiteral("enddate"), QVariant(o.end));
      r.add(QStringLiteral("styletype"), style);
      r.add(QStringLiteral("tasklevel"), rec.priority);
      r.add(QStringLiteral("activelevel"), kind);
      r.add(QStringLiteral("soundfile"), soundFile);
      r.add(QStringLiteral("txinfo"), QString());
      r.add(QStringLiteral("programfile"), programFile);
      r.add(QStringLiteral("remarkmsg"), remarks);
      r.add(QStringLiteral("isalarm"), rec.remind);
      r.add(QStringLiteral("rwjindw"), progress);
      // isgroup marks the row as part of the task's series, and the delete below removes only such
      // rows.
      r.add(QStringLiteral("isgroup"), true);
      r.add(QStringLiteral("fjnum"), hasFiles);
      r.add(QStringLiteral("alarmdate"), QVariant(o.remindAt));
      r.add(QStringLiteral("gqwtx"), AlreadyReminded(o.remindAt, now));
      return r;
    };

    if (occurrenceMode) {
      // Only the one schedule row is updated, as a non-repeating occurrence. scheduleRows is 0
      // when no row has that id.
      if (rec.start.isValid()) {
        const Occurrence o = CompleteOccurrence(rec.start, rec.start, rec.end, rec.reminder);
        Columns r = rowColumns(o, kRepeatNone);
        Params values = r.values;
        values << request.occurrenceId;
        if (Status s = db_.exec(r.updateSql(QStringLiteral("rctable"), QStringLiteral("id")), values); !s) return s;
        out.scheduleRows = db_.changes();
      }
    } else if (rec.start.isValid() && rec.end.isValid()) {
      // Rows taken out of the series in the schedule (isgroup false) stay.
      if (Status s = db_.exec(QStringLiteral("delete from rctable where isgroup<>0 and groupid=?"), {id}); !s)
        return s;
      RepeatRule rule = rec.repeat;
      // A non-repeating task expands to a single row at its start.
      if (!repeats) rule.kind = kRepeatNone;
      const QList<Occurrence> occurrences = ExpandOccurrences(rec.start, rec.end, rule, rec.reminder);
      for (const Occurrence& o : occurrences) {
        const Columns r = rowColumns(o, activeLevel);
        if (Status s = db_.exec(r.insertSql(QStringLiteral("rctable")), r.values); !s) return s;
      }
      out.scheduleRows = int(occurrences.size());
    }

    // Labels: Cancel stops the labelling, not the save.
    out.labels = AttachLabels(db_, LabelSet::Tasks, rec.labelText, id, askCreate, warn);
    // A label error other than Cancel fails the whole save.
    if (!out.labels.error.isEmpty()) return Status::fail(out.labels.error);

    // The usernote row keyed by memoKey is deleted in the same transaction as the task is saved.
    if (request.memoKey > 0)
      if (Status s = db_.exec(QStringLiteral("delete from usernote where keyid=?"), {request.memoKey}); !s) return s;

    for (const TaskAttachment* a : newFiles) {
      QByteArray content;
      // Embedded files are read into the blob. Linked files store only their path, with filesize
      // "-1" and a NULL blob.
      if (a->embedded) {
        QFile f(a->path);
        if (!f.open(QIODevice::ReadOnly)) return Status::fail(QStringLiteral("无法读取附件：") + a->path);
        content = f.readAll();
        // A null array from an empty file is replaced by an empty one, so the bound value is not
        // null.
        if (content.isNull()) content = QByteArray("");
      }
      if (Status s = db_.exec(QStringLiteral("insert into dbsxfile (rcid,filename,filedatetime,filesize,fileblob) "
                                             "values (?,?,?,?,?)"),
                              {id, a->path, QVariant(a->added.isValid() ? a->added : now),
                               a->embedded ? QStringLiteral("1") : QStringLiteral("-1"),
                               a->embedded ? QVariant(content) : QVariant()});
          !s)
        return s;
    }
    return Status::ok();
  });
  if (!st) return R::fail(st.error());

  // The tree is touched only when loaded. When refreshing the one node fails, the whole tree is
  // reloaded and that result is ignored.
  if (loaded_) {
    if (Status s = refreshNode(out.id, parentForTree); !s) (void)load();
  }
  return R::ok(std::move(out));
}

}  // namespace velora::tasks
