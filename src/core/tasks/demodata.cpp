/*
 * Fills a user database with reproducible sample tasks and contacts: a splitmix64 generator seeded
 * from the options drives every random choice, so one seed and one fixed now give the same
 * choices. Tasks are built by makeRecord as editor form records, then Writer inserts each into
 * mytask, its occurrences into rctable and its labels into tasklinkplace, counting what it wrote.
 * Contacts go into userinfo under four named top groups and optional place sub-groups, with
 * activities, generated PNG photos and reminder rules passed to the schedule code. Each generator
 * does all its writes inside one db.transaction lambda and reports its counts only when every
 * write succeeded.
 */
#include "tasks/demodata.h"

#include "crypto/cipher.h"

#include "labels/labels.h"
#include "schedule/contactreminders.h"
#include "storage/database.h"
#include "tasks/repetition.h"
#include "tasks/taskservice.h"
#include "text/pinyin.h"

#include <QStringList>
#include <algorithm>

namespace velora::tasks {

namespace {

// splitmix64: tiny, and the same sequence on every platform and library (std distributions are not).
class Random {
 public:
  // The seed is the whole state, so two generators with equal seeds return equal sequences.
  explicit Random(quint64 seed) : state_(seed) {}
  quint64 next() {
    // Each call advances the state by a fixed step; the two multiply-xor rounds below scramble it
    // into the output.
    quint64 z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n-1 by remainder; an n of zero or less gives 0 instead of dividing by zero.
  int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
  // Inclusive at both ends: between(-1, 3) draws below(5) and yields -1 to 3.
  int between(int low, int high) { return low + below(high - low + 1); }
  // True for draws 0 to percent-1 out of 0–99, so chance(30) holds for 30 of the 100 values.
  bool chance(int percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const QList<T>& list) { return list.at(below(int(list.size()))); }

 private:
  quint64 state_;
};

const QStringList& verbs() {
  static const QStringList v = {
      QStringLiteral("整理"), QStringLiteral("准备"), QStringLiteral("完成"), QStringLiteral("复习"),
      QStringLiteral("检查"), QStringLiteral("联系"), QStringLiteral("预订"), QStringLiteral("提交"),
      QStringLiteral("修改"), QStringLiteral("讨论"), QStringLiteral("安排"), QStringLiteral("购买"),
      QStringLiteral("阅读"), QStringLiteral("更新"), QStringLiteral("回复"), QStringLiteral("规划")};
  return v;
}

const QStringList& objects() {
  static const QStringList o = {
      QStringLiteral("季度报告"), QStringLiteral("客户资料"), QStringLiteral("家庭账单"), QStringLiteral("英语课程"),
      QStringLiteral("体检预约"), QStringLiteral("项目计划"), QStringLiteral("会议纪要"), QStringLiteral("旅行行程"),
      QStringLiteral("读书笔记"), QStringLiteral("保险合同"), QStringLiteral("装修方案"), QStringLiteral("生日礼物"),
      QStringLiteral("年度预算"), QStringLiteral("培训材料"), QStringLiteral("报价邮件"), QStringLiteral("健身计划")};
  return o;
}

const QStringList& demoLabels() {
  static const QStringList l = {QStringLiteral("工作"), QStringLiteral("家庭"), QStringLiteral("学习"),
                                QStringLiteral("健康"), QStringLiteral("理财"), QStringLiteral("旅行"),
                                QStringLiteral("朋友"), QStringLiteral("项目")};
  return l;
}

// An invalid time is bound as a null QVariant, so the column stores NULL instead of an invalid
// date.
QVariant dateTimeParam(const QDateTime& t) { return t.isValid() ? QVariant(t) : QVariant(); }
// Dates are stored as midnight date-times; an invalid date also becomes NULL.
QVariant dateParam(const QDate& d) { return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant(); }

// One generated task as the editor would hand it to the save.
TaskRecord makeRecord(Random& rnd, const QDateTime& now, int serial, int level) {
  // Starts from the editor's empty form, so every field the draws below leave alone keeps the
  // form's value.
  TaskRecord r = TaskRecord::emptyForm(now);
  r.subject = rnd.pick(verbs()) + rnd.pick(objects());
  // About 30% of subjects carry the running serial, e.g. serial 7 appends （7）, so repeated
  // verb-object pairs can be told apart.
  if (rnd.chance(30)) r.subject += QStringLiteral("（%1）").arg(serial);
  // Only top-level tasks may get a goal.
  if (level == 0 && rnd.chance(40)) r.goal = QStringLiteral("按时完成") + r.subject;
  if (rnd.chance(20)) r.remarks = QStringLiteral("记得提前确认细节");
  r.priority = rnd.between(-1, 3);
  static const int progressSteps[] = {0, 0, 0, 10, 25, 50, 75, 90, 100, 100};
  // Three of the ten slots are 0 and two are 100, so untouched and finished tasks come up most
  // often.
  r.progress = progressSteps[rnd.below(10)];
  // Zero to 100 in steps of ten.
  r.will = rnd.below(11) * 10;

  if (rnd.chance(80)) {
    // A year around now, so every month of the schedule shows entries.
    const QDate day = now.date().addDays(rnd.between(-180, 185));
    // Start times fall on quarter hours from 08:00 to 19:45.
    const QTime at(rnd.between(8, 19), rnd.below(4) * 15);
    r.start = QDateTime(day, at);
    if (rnd.chance(90)) {
      const int days = rnd.chance(60) ? 0 : rnd.between(1, 14);
      // The end lies 0 to 14 days later and 15 to 120 minutes past the start time; e.g. 19:45 plus
      // eight quarters ends at 21:45, so the end time never passes midnight.
      r.end = QDateTime(day.addDays(days), at.addSecs(60 * 15 * rnd.between(1, 8)));
      if (r.end < r.start) r.end = r.start;
    }
  }
  // Reminders and repeats are drawn only when both ends exist, the same condition under which
  // Writer writes schedule rows.
  const bool dated = r.start.isValid() && r.end.isValid();
  if (dated && rnd.chance(12)) {
    r.remind = true;
    // Each rule sets only its own fields; the others keep the form's.
    r.reminder.rule = rnd.below(3);
    if (r.reminder.rule == kRemindAtTimeOnStartDay) {
      r.reminder.timeOfDay = QTime(rnd.between(7, 9), 0);
    } else {
      r.reminder.amount = rnd.between(0, 60);
      r.reminder.unit = rnd.below(3);
    }
  }
  if (dated && rnd.chance(5)) {
    RepeatRule& p = r.repeat;
    // Any kind from daily to yearly; only daily gets an interval above 1.
    p.kind = rnd.between(kRepeatDaily, kRepeatYearly);
    p.start = r.start.date();
    p.interval = p.kind == kRepeatDaily ? rnd.between(1, 3) : 1;
    p.weekdays = {};
    // The start's own weekday is always set, Monday at index 0 since Qt's dayOfWeek counts Monday
    // as 1; weekly rules may set a second day, which can be the same one.
    p.weekdays[size_t(p.start.dayOfWeek() - 1)] = true;
    if (p.kind == kRepeatWeekly && rnd.chance(50)) p.weekdays[size_t(rnd.below(7))] = true;
    p.lastDayOfMonth = false;
    // Capped at 28 so the day exists in every month, e.g. a start on the 31st repeats on the 28th.
    p.day = std::min(p.start.day(), 28);
    p.month = p.start.month();
    p.byEndDate = false;
    // Yearly series get 2–5 occurrences, the others 5–30; byEndDate is false so the count bounds
    // the series.
    p.count = p.kind == kRepeatYearly ? rnd.between(2, 5) : rnd.between(5, 30);
    r.repeats = true;
  }
  if (rnd.chance(35)) {
    QStringList names{rnd.pick(demoLabels())};
    if (rnd.chance(25)) {
      const QString second = rnd.pick(demoLabels());
      // A second draw equal to the first is dropped, not stored twice.
      if (second != names.first()) names << second;
    }
    // Writer later splits this text on spaces and links each name to the task.
    r.labelText = LabelTextOf(names);
  }
  return r;
}

// The insert of the mytask columns and the schedule rows, as the editor's save writes a new task.
struct Writer {
  db::Database& db;
  QDateTime now;
  // Running counts; they reach the caller only if the whole generation succeeds.
  DemoTaskOutcome out;

  Result<qint64> write(TaskRecord rec, qint64 parent, int level, int index) {
    // The same clamp the save applies: an end before the start is stored as the start.
    if (rec.start.isValid() && rec.end.isValid() && rec.end < rec.start) rec.end = rec.start;
    // A repeat counts only with a kind in the daily-to-yearly range; otherwise activelevel is
    // kRepeatNone and daystr stays empty.
    const bool repeats = rec.repeats && rec.repeat.kind >= kRepeatDaily && rec.repeat.kind <= kRepeatYearly;
    // Reconciled before any repeat field is read into the insert.
    if (repeats) rec.repeat = ReconcileRepeatRange(rec.repeat);
    const QString subject = rec.subject.trimmed();
    const QString remarks = rec.remarks.trimmed();
    const int activeLevel = repeats ? rec.repeat.kind : kRepeatNone;
    // The values must line up one for one with the 37 columns of insertTask, so a new column needs
    // its value at the same position. alarmdate takes the reminder's time of day on the start
    // date, or on today's date for an undated task.
    const db::Params task = {
        subject,
        rec.goal.trimmed().left(100),
        QVariant(),  // styletype: none chosen
        dateTimeParam(rec.start),
        dateTimeParam(rec.end),
        dateTimeParam(QDateTime(rec.start.isValid() ? rec.start.date() : now.date(), rec.reminder.timeOfDay)),
        rec.priority,
        rec.progress,
        remarks,
        rec.remind,
        rec.reminder.rule,
        rec.reminder.amount,
        rec.reminder.unit,
        rec.txsyfs,
        rec.txxxfs,
        QString(),
        QString(),
        rec.soundFile,
        repeats ? FormatDayStr(rec.repeat) : QString(),
        activeLevel,
        dateParam(rec.repeat.start),
        dateParam(rec.repeat.end),
        rec.repeat.count,
        rec.repeat.byEndDate,
        rec.will,
        QString(),
        QString(),
        QString(),
        QString(),
        QString(),
        false,
        rec.labelText.trimmed(),
        false,
        QVariant(now),
        parent,
        level,
        index,
    };
    static const QString insertTask = QStringLiteral(
        "insert into mytask (rctitle,title,styletype,startdtime,enddtime,alarmdate,tasklevel,progress,remarck,isalarm,"
        "txfs,txfstqnum,txfstqtype,txsyfs,txxxfs,txxxmsg,txsjfilename,soundfile,daystr,activelevel,activestdate,"
        "activedate,cfnum,cffs,sxqd,text1,text2,text3,text4,text5,sfsxmb,placenames,existfile,updatetime,parentid,"
        "nodelevel,nodeindex) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    if (Status s = db.exec(insertTask, task); !s) return Result<qint64>::fail(s.error());
    // The new row's id ties the schedule rows and label links below to this task.
    const qint64 id = db.lastInsertId();
    ++out.tasks;
    if (parent == 0) ++out.topLevel;
    if (repeats) ++out.repeating;
    if (rec.remind) ++out.reminders;

    if (rec.start.isValid() && rec.end.isValid()) {
      RepeatRule rule = rec.repeat;
      // A non-repeating task still goes through ExpandOccurrences, with its kind forced to
      // kRepeatNone.
      if (!repeats) rule.kind = kRepeatNone;
      static const QString insertRow = QStringLiteral(
          "insert into rctable (groupid,rctitle,startdate,enddate,styletype,tasklevel,activelevel,soundfile,txinfo,"
          "programfile,remarkmsg,isalarm,rwjindw,isgroup,fjnum,alarmdate,gqwtx) "
          "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
      // One rctable row per occurrence, each with its own reminder time and a gqwtx flag from
      // AlreadyReminded checked against now.
      for (const Occurrence& o : ExpandOccurrences(rec.start, rec.end, rule, rec.reminder)) {
        const db::Params row = {id,      subject,    QVariant(o.start), QVariant(o.end), QVariant(),
                                rec.priority, activeLevel, rec.soundFile, QString(),     QString(),
                                remarks, rec.remind, rec.progress,    true,            false,
                                QVariant(o.remindAt), AlreadyReminded(o.remindAt, now)};
        if (Status s = db.exec(insertRow, row); !s) return Result<qint64>::fail(s.error());
        ++out.scheduleRows;
      }
    }

    // SkipEmptyParts ignores doubled or edge spaces, so an empty labelText links nothing.
    for (const QString& name : rec.labelText.split(u' ', Qt::SkipEmptyParts)) {
      if (Status s = db.exec(QStringLiteral("insert into tasklinkplace (taskid,placename) values (?,?)"), {id, name});
          !s)
        return Result<qint64>::fail(s.error());
      ++out.labelLinks;
    }
    return Result<qint64>::ok(id);
  }
};

}  // namespace

Result<DemoTaskOutcome> GenerateDemoTasks(db::Database& db, const DemoTaskOptions& options) {
  using R = Result<DemoTaskOutcome>;
  // Counts outside 1 to kMaxDemoTasks fail before any write.
  if (options.tasks < 1 || options.tasks > kMaxDemoTasks)
    return R::fail(QStringLiteral("任务数量应在 1 到 %1 之间").arg(kMaxDemoTasks));
  // A fixed now in the options keeps the dates, and with them the rows, the same for a seed.
  const QDateTime now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
  Random rnd(options.seed);
  Writer writer{db, now, {}};

  const Status st = db.transaction([&]() -> Status {
    // The labels the demo uses join the task label list when missing.
    for (const QString& name : demoLabels()) {
      // Each demo label is looked up by name and inserted with empty sub-places only when no row
      // has it.
      auto found = db.scalar(QStringLiteral("select count(*) from taskplaces where placesname=?"), {name});
      if (!found) return Status::fail(found.error());
      if (found->toLongLong() == 0)
        if (Status s = db.exec(QStringLiteral("insert into taskplaces (placesname,subplaces) values (?,'')"), {name});
            !s)
          return s;
    }
    // New top-level tasks go after the user's own, as the editor places them.
    auto last = db.query(QStringLiteral("select count(*),max(nodeindex) from mytask where parentid=0"));
    if (!last) return Status::fail(last.error());
    // Starts after both the row count and the highest index, so new roots sort after every
    // existing one; e.g. 3 tasks with max nodeindex 7 give 7 and the first new root gets 8. With
    // no tasks max() is NULL, read as 0.
    int topIndex = int(std::max(last->first().at(0).toLongLong(), last->first().at(1).toLongLong()));

    int serial = 0;
    // Every record, whatever its level, takes the next serial, so serial counts the tasks written.
    auto add = [&](qint64 parent, int level, int index, qint64& id) -> Status {
      auto written = writer.write(makeRecord(rnd, now, ++serial, level), parent, level, index);
      if (!written) return Status::fail(written.error());
      id = *written;
      return Status::ok();
    };
    // serial is checked before each add at every level, so exactly options.tasks tasks are written
    // even when that cuts a tree short.
    while (serial < options.tasks) {
      qint64 root = 0;
      if (Status s = add(0, 0, ++topIndex, root); !s) return s;
      // 30% of roots have no children, the rest 1–6, numbered from 1 under their parent.
      const int children = rnd.chance(30) ? 0 : rnd.between(1, 6);
      for (int c = 1; c <= children && serial < options.tasks; ++c) {
        qint64 child = 0;
        if (Status s = add(root, 1, c, child); !s) return s;
        // Grandchildren sit at level 2, the deepest level the demo builds.
        const int grandChildren = rnd.chance(40) ? 0 : rnd.between(1, 5);
        for (int g = 1; g <= grandChildren && serial < options.tasks; ++g) {
          qint64 leaf = 0;
          if (Status s = add(child, 2, g, leaf); !s) return s;
        }
      }
    }
    return Status::ok();
  });
  // On failure the counts gathered so far are discarded and only the error is returned.
  if (!st) return R::fail(st.error());
  return R::ok(writer.out);
}

namespace {

const QStringList& surnames() {
  static const QStringList v = {
      QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘"), QStringLiteral("陈"),
      QStringLiteral("杨"), QStringLiteral("赵"), QStringLiteral("黄"), QStringLiteral("周"), QStringLiteral("吴"),
      QStringLiteral("徐"), QStringLiteral("孙"), QStringLiteral("胡"), QStringLiteral("朱"), QStringLiteral("高"),
      QStringLiteral("林"), QStringLiteral("何"), QStringLiteral("郭"), QStringLiteral("马"), QStringLiteral("罗"),
      // Initials across the alphabet, so the letter bar and the pinyin search find something everywhere.
      QStringLiteral("安"), QStringLiteral("白"), QStringLiteral("曹"), QStringLiteral("邓"), QStringLiteral("范"),
      QStringLiteral("傅"), QStringLiteral("江"), QStringLiteral("金"), QStringLiteral("孔"), QStringLiteral("雷"),
      QStringLiteral("欧阳"), QStringLiteral("潘"), QStringLiteral("彭"), QStringLiteral("钱"), QStringLiteral("秦"),
      QStringLiteral("任"), QStringLiteral("宋"), QStringLiteral("唐"), QStringLiteral("田"), QStringLiteral("汪"),
      QStringLiteral("谢"), QStringLiteral("许"), QStringLiteral("叶"), QStringLiteral("于"), QStringLiteral("曾"),
      QStringLiteral("郑"), QStringLiteral("诸葛"), QStringLiteral("鄂"), QStringLiteral("聂"), QStringLiteral("牛")};
  return v;
}

const QStringList& givenNames() {
  static const QStringList v = {
      QStringLiteral("伟"), QStringLiteral("芳"), QStringLiteral("娜"), QStringLiteral("敏"), QStringLiteral("静"),
      QStringLiteral("丽"), QStringLiteral("强"), QStringLiteral("磊"), QStringLiteral("军"), QStringLiteral("洋"),
      QStringLiteral("勇"), QStringLiteral("艳"), QStringLiteral("杰"), QStringLiteral("娟"), QStringLiteral("涛"),
      QStringLiteral("明"), QStringLiteral("超"), QStringLiteral("秀英"), QStringLiteral("建华"), QStringLiteral("志强"),
      QStringLiteral("晓东"), QStringLiteral("海燕"), QStringLiteral("文博"), QStringLiteral("子涵"),
      QStringLiteral("安琪"), QStringLiteral("博文"), QStringLiteral("春华"), QStringLiteral("德明"), QStringLiteral("尔康"),
      QStringLiteral("凤"), QStringLiteral("国庆"), QStringLiteral("慧"), QStringLiteral("佳怡"), QStringLiteral("凯"),
      QStringLiteral("立新"), QStringLiteral("梦瑶"), QStringLiteral("宁"), QStringLiteral("鹏飞"), QStringLiteral("琴"),
      QStringLiteral("瑞"), QStringLiteral("思远"), QStringLiteral("婷"), QStringLiteral("巍"), QStringLiteral("欣怡"),
      QStringLiteral("雨"), QStringLiteral("振宇"), QStringLiteral("欧")};
  return v;
}

const QStringList& contactGroups() {
  static const QStringList v = {QStringLiteral("同事"), QStringLiteral("朋友"), QStringLiteral("客户"),
                                QStringLiteral("家人")};
  return v;
}

// Sub-groups beneath the four: a place and a number.
const QStringList& places() {
  static const QStringList v = {QStringLiteral("北京"), QStringLiteral("上海"), QStringLiteral("广州"), QStringLiteral("深圳"),
                                QStringLiteral("杭州"), QStringLiteral("南京"), QStringLiteral("成都"), QStringLiteral("武汉"),
                                QStringLiteral("西安"), QStringLiteral("重庆"), QStringLiteral("天津"), QStringLiteral("苏州"),
                                QStringLiteral("长沙"), QStringLiteral("青岛"), QStringLiteral("厦门"), QStringLiteral("昆明")};
  return v;
}

const QStringList& activityTexts() {
  static const QStringList v = {QStringLiteral("电话问候近况"), QStringLiteral("一起吃午饭"), QStringLiteral("发送产品资料"),
                                QStringLiteral("拜访公司"),     QStringLiteral("参加婚礼"),   QStringLiteral("微信聊了合作"),
                                QStringLiteral("寄送节日礼物"), QStringLiteral("同学聚会")};
  return v;
}

// Bitwise CRC-32 as PNG chunks use it: 0U - (crc & 1U) is all ones when the low bit is set and
// zero otherwise, so the polynomial is XORed in only then.
quint32 crc32Of(const QByteArray& bytes) {
  quint32 crc = 0xffffffffU;
  for (char ch : bytes) {
    crc ^= quint8(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

void appendBigEndian(QByteArray& out, quint32 v) {
  out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
  // The length field counts the data only, while the CRC covers the type and the data.
  appendBigEndian(out, quint32(data.size()));
  const QByteArray body = QByteArray(type, 4) + data;
  out.append(body);
  appendBigEndian(out, crc32Of(body));
}

// A small photo: a PNG of two colours in diagonal bands, different for each contact.
QByteArray demoPhoto(Random& rnd) {
  constexpr int kSide = 96;
  const int r1 = rnd.below(256), g1 = rnd.below(256), b1 = rnd.below(256);
  // The second colour is the complement of the first, e.g. (10,200,30) pairs with (245,55,225).
  const int r2 = 255 - r1, g2 = 255 - g1, b2 = 255 - b1;
  const int band = rnd.between(6, 24);
  QByteArray raw;
  // Each of the 96 rows is one filter byte plus 96 three-byte pixels: 96 × 289 = 27744 bytes.
  raw.reserve(kSide * (kSide * 3 + 1));
  for (int y = 0; y < kSide; ++y) {
    raw.append(char(0));  // no filter
    for (int x = 0; x < kSide; ++x) {
      // Pixels alternate by (x + y) / band, giving diagonal stripes band pixels wide; with band 6,
      // x+y of 0–5 takes the first colour and 6–11 the second.
      const bool first = ((x + y) / band) % 2 == 0;
      raw.append(char(first ? r1 : r2)).append(char(first ? g1 : g2)).append(char(first ? b1 : b2));
    }
  }
  QByteArray header;
  // Width, then height, both 96.
  appendBigEndian(header, kSide);
  appendBigEndian(header, kSide);
  // Bit depth 8 and colour type 2, then compression, filter and interlace all 0.
  header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));  // 8-bit RGB
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", qCompress(raw).mid(4));  // qCompress's zlib stream after its length prefix
  appendChunk(png, "IEND", {});
  return png;
}

const QStringList& companies() {
  static const QStringList v = {QStringLiteral("华信科技有限公司"), QStringLiteral("东方贸易公司"),
                                QStringLiteral("长城建设集团"), QStringLiteral("新华书店")};
  return v;
}

const QStringList& reminderTexts() {
  static const QStringList v = {QStringLiteral("问候近况"), QStringLiteral("约一起吃饭"), QStringLiteral("确认合作进展"),
                                QStringLiteral("寄送节日贺卡")};
  return v;
}

// Zero-pads to two digits, e.g. 7 becomes 07.
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); }

// A reminder rule as a user sets it in the reminder settings: a few months of occurrences around now.
schedule::ContactReminderRule demoReminder(Random& rnd, const QDateTime& now, const QString& name) {
  // Starts from the rule the reminder settings first offer at now and overrides the fields below.
  schedule::ContactReminderRule r = schedule::FirstOpenReminderRule(now);
  r.enabled = true;
  r.timeOfDay = QTime(rnd.between(8, 20), rnd.below(4) * 15);
  // 60% use the default text for the name; the rest name the contact and one sample purpose.
  r.text = rnd.chance(60) ? schedule::DefaultReminderText(name) : name + QStringLiteral("：") + rnd.pick(reminderTexts());
  RepeatRule& p = r.repeat;
  p.kind = rnd.between(kRepeatDaily, kRepeatYearly);
  // Series start from 90 days back to 60 days ahead, so some have past occurrences and some only
  // future ones.
  p.start = now.date().addDays(rnd.between(-90, 60));
  p.byEndDate = false;
  p.weekdays = {};
  switch (p.kind) {
    case kRepeatDaily:
      // Daily rules repeat every 7–30 days, so a few months hold only a handful of occurrences.
      p.interval = rnd.between(7, 30);
      p.count = rnd.between(3, 12);
      break;
    case kRepeatWeekly:
      p.interval = rnd.between(1, 4);
      p.weekdays[size_t(rnd.below(7))] = true;
      p.count = rnd.between(4, 12);
      break;
    case kRepeatMonthly:
      p.interval = rnd.between(1, 3);
      // lastDayOfMonth is drawn independently of the day below.
      p.lastDayOfMonth = rnd.chance(15);
      p.day = rnd.between(1, 28);
      p.count = rnd.between(3, 12);
      break;
    // The remaining kinds, yearly among them, take a month and a day of 1–28.
    default:
      p.lastDayOfMonth = false;
      p.month = rnd.between(1, 12);
      p.day = rnd.between(1, 28);
      p.count = rnd.between(2, 5);
      break;
  }
  // Reconciled last, after every field of the chosen kind is set.
  p = ReconcileRepeatRange(p);
  return r;
}

}  // namespace

// At least four, one per 50 contacts beyond that: 100 contacts give 4, 500 give 10.
int DemoContactGroups(int contacts) { return std::max(4, contacts / 50); }

Result<DemoContactOutcome> GenerateDemoContacts(db::Database& db, const DemoContactOptions& options) {
  using R = Result<DemoContactOutcome>;
  // Counts outside 1 to kMaxDemoContacts fail before any write.
  if (options.contacts < 1 || options.contacts > kMaxDemoContacts)
    return R::fail(QStringLiteral("人脉数量应在 1 到 %1 之间").arg(kMaxDemoContacts));
  const QDateTime now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
  // Its own stream, so adding contacts leaves the tasks of a seed as they were.
  Random rnd(options.seed ^ 0xc0a7ac75ULL);
  // Read counts, activities and photos draw from a stream of their own, so the contacts, birthdays
  // and rules of a seed stay what they were before these were added.
  Random extra(options.seed ^ 0x5ac7e11aULL);
  DemoContactOutcome out;

  const Status st = db.transaction([&]() -> Status {
    // The groups, at the top of the tree; an existing group of the same name is reused.
    QList<qint64> groups;
    QList<int> filled;
    // The template's own groups are stored enciphered: names are compared as the tree shows them.
    QMap<QString, qint64> existing;
    // Only top-level group rows; when two share a displayed name, the lowest keyid is kept since
    // later ones are skipped.
    if (Status s = db.scan(QStringLiteral("select keyid,uname,kzfield2 from userinfo where nodetype=1 and nodelevel=1 "
                                          "order by keyid"),
                           {},
                           [&](const db::RowView& r) {
                             const QString stored = r.text(1);
                             const QString name =
                                 r.text(2) == u"2" ? stored : CipherField(stored, QStringLiteral("uname"), true);
                             if (!existing.contains(name)) existing.insert(name, r.integer(0));
                             return true;
                           });
        !s)
      return s;
    for (const QString& name : contactGroups()) {
      qint64 key = existing.value(name, 0);
      int children = 0;
      if (key == 0) {
        // A new group goes after every top-level node, e.g. 5 existing top nodes give nodeindex 6.
        auto top = db.scalar(QStringLiteral("select count(*) from userinfo where nodeparentkey=0 and nodelevel<=1"));
        if (!top) return Status::fail(top.error());
        if (Status s = db.exec(QStringLiteral("insert into userinfo (uname,nodelevel,nodeindex,nodeparentkey,nodetype,"
                                              "kzfield2) values (?,1,?,0,1,'2')"),
                               {name, top->toLongLong() + 1});
            !s)
          return s;
        key = db.lastInsertId();
        ++out.groups;
      } else {
        auto n = db.scalar(QStringLiteral("select count(*) from userinfo where nodeparentkey=?"), {key});
        if (!n) return Status::fail(n.error());
        // A reused group's child count seeds filled, so new members get indexes after its existing
        // ones.
        children = int(n->toLongLong());
      }
      groups << key;
      filled << children;
    }
    // Parallel to groups: 1 for the four tops, and 2 appended for each sub-group.
    QList<int> levels(groups.size(), 1);
    // Sub-groups, spread over the four; an existing one of the same name under the same group is reused.
    const int topCount = int(groups.size());
    // options.groups includes the four tops, so 10 groups add 6 sub-groups and 4 or fewer add
    // none.
    for (int i = 0; i < options.groups - topCount; ++i) {
      const int top = i % topCount;
      // i cycles the tops, then the places, then the number: with four tops, i = 5 goes under the
      // second top as 上海1组 and i = 64 under the first as 北京2组.
      const QString name = places().at((i / topCount) % places().size()) +
                           QString::number(i / (topCount * int(places().size())) + 1) + QStringLiteral("组");
      // Matches only plain-text names (kzfield2 '2'), the form this code writes; a key of 0 is
      // taken as not found.
      auto found = db.scalar(QStringLiteral("select keyid from userinfo where nodetype=1 and nodeparentkey=? and uname=? "
                                            "and kzfield2='2' order by keyid limit 1"),
                             {groups.at(top), name});
      if (!found) return Status::fail(found.error());
      qint64 key = found->toLongLong();
      int children = 0;
      if (key == 0) {
        if (Status s = db.exec(QStringLiteral("insert into userinfo (uname,kzfield1,nodelevel,nodeindex,nodeparentkey,"
                                              "nodetype,kzfield2) values (?,?,2,?,?,1,'2')"),
                               {name, PinyinInitials(name), ++filled[top], groups.at(top)});
            !s)
          return s;
        key = db.lastInsertId();
        ++out.groups;
      } else {
        auto n = db.scalar(QStringLiteral("select count(*) from userinfo where nodeparentkey=?"), {key});
        if (!n) return Status::fail(n.error());
        children = int(n->toLongLong());
      }
      groups << key;
      filled << children;
      levels << 2;
    }

    static const QString insert = QStringLiteral(
        "insert into userinfo (uname,kzfield1,kzfield2,nodetype,nodelevel,nodeparentkey,nodeindex,uxb,umtel,uemail,"
        "uwkaddress,ulevel,uhsr,udtfmt,uisalart,ujhjnr,jnrtx,inserttime,updatetime,readcount) "
        "values (?,?,'2',2,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    static const QString activity = QStringLiteral(
        "insert into useraction (useruid,titlemsg,typestr,createdate) values (?,?,'活动',?)");
    for (int i = 0; i < options.contacts; ++i) {
      const QString name = rnd.pick(surnames()) + rnd.pick(givenNames());
      // Any group, top or sub-group, is equally likely.
      const int g = rnd.below(int(groups.size()));
      const bool male = rnd.chance(50);
      QString birthday;
      bool lunar = false;
      // 70% get a birthday, 30% of those lunar, written year-month-day with zero padding, e.g.
      // 1988-03-07.
      if (rnd.chance(70)) {
        lunar = rnd.chance(30);
        // Lunar birthdays keep the lunar month and day; a few fall on day 30.
        birthday = QString::number(rnd.between(1950, 2005)) + u'-' + twoDigits(rnd.between(1, 12)) + u'-' +
                   twoDigits(rnd.between(1, lunar ? 30 : 28));
        ++out.birthdays;
        if (lunar) ++out.lunarBirthdays;
      }
      QString anniversary;
      // 25% get an anniversary, always a day 1–28.
      if (rnd.chance(25)) {
        anniversary = QString::number(rnd.between(1975, 2020)) + u'-' + twoDigits(rnd.between(1, 12)) + u'-' +
                      twoDigits(rnd.between(1, 28));
        ++out.anniversaries;
      }
      // Braced-list elements are evaluated left to right, so the rnd and extra draws here keep a
      // fixed order for a seed. Contacts sit one level below their group, g == 2 is the third top
      // group and the only one given a company, and the phone is 13 plus nine digits.
      const db::Params row = {name,
                              PinyinInitials(name),
                              levels.at(g) + 1,
                              groups.at(g),
                              ++filled[g],
                              male ? QStringLiteral("男") : QStringLiteral("女"),
                              QStringLiteral("13%1").arg(rnd.between(100000000, 999999999)),
                              QStringLiteral("contact%1@example.com").arg(rnd.between(1, 999999)),
                              g == 2 ? rnd.pick(companies()) : QString(),
                              rnd.between(-1, 4),
                              birthday,
                              lunar ? QStringLiteral("阴历") : QStringLiteral("阳历"),
                              !birthday.isEmpty(),
                              anniversary,
                              !anniversary.isEmpty(),
                              QVariant(now),
                              QVariant(now),
                              extra.chance(20) ? extra.between(10, 40) : extra.between(1, 9)};
      if (Status s = db.exec(insert, row); !s) return s;
      const qint64 key = db.lastInsertId();
      ++out.contacts;
      // Some history: a few activities over the past year, the latest one remembered on the row.
      if (extra.chance(40)) {
        QDateTime latest;
        for (int a = extra.between(1, 3); a > 0; --a) {
          // Up to a year back, in whole hours.
          const QDateTime when = now.addSecs(-qint64(extra.between(0, 365 * 24)) * 3600);
          if (Status s = db.exec(activity, {key, extra.pick(activityTexts()), QVariant(when)}); !s) return s;
          // Keeps the newest drawn time, which the update below stores as activenewtime.
          if (!latest.isValid() || when > latest) latest = when;
          ++out.activities;
        }
        if (Status s = db.exec(QStringLiteral("update userinfo set activenewtime=? where keyid=?"), {QVariant(latest), key});
            !s)
          return s;
      }
      // About 2% of contacts get a photo; its bytes come from extra, so rnd is untouched.
      if (extra.chance(2)) {
        const QString file = QStringLiteral("photo%1.png").arg(key);
        if (Status s = db.exec(QStringLiteral("insert into userpic (useruid,titlemsg,filename,fjfile) values (?,?,?,?)"),
                               {key, file, QString(QStringLiteral("/demo/") + file), demoPhoto(extra)});
            !s)
          return s;
        ++out.pictures;
      }
      // The reminder and its rule draw from rnd, so they shift the later contacts' draws; the
      // count SetContactReminder returns is added to appointments.
      if (rnd.chance(30)) {
        auto made = schedule::SetContactReminder(db, key, demoReminder(rnd, now, name), now);
        if (!made) return Status::fail(made.error());
        ++out.reminderRules;
        out.appointments += *made;
      }
    }
    return Status::ok();
  });
  if (!st) return R::fail(st.error());
  return R::ok(out);
}

}  // namespace velora::tasks
