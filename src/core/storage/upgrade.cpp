/*
 * Brings a user database from an older data version up to the current one. UpgradeSchema builds an
 * Upgrader and calls its steps in a fixed order. Each step runs in its own transaction through
 * step(), which records a failure in outcome.failedSteps instead of stopping the run; other steps
 * add remarks to outcome.notes. Steps for releases before v2.2 come first, then the steps shared
 * with v2.2, and the schedule copy runs only after the old schedule times were folded in. Only
 * when no step failed is the schema completed and the version in usermsg raised, so a partly
 * failed upgrade is repeated on the next call. db::DropColumn removes a column by rebuilding its
 * table.
 */
#include "storage/upgrade.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace velora {

namespace {

Q_LOGGING_CATEGORY(lcUpgrade, "velora.upgrade")

using db::Database;
using db::quoteIdentifier;

QString q(const QString& name) { return quoteIdentifier(name); }

// ---------------------------------------------------------------------------------------------
// Small schema helpers

// Adds `column` with its current-schema declaration when the table has the table but not the column.
// Returns whether it was added.
Result<bool> ensureColumn(Database& db, const QString& table, const QString& column) {
  // A missing table or an existing column counts as success with false, so running the step again
  // does nothing.
  if (!db.hasTable(table) || db.hasColumn(table, column)) return Result<bool>::ok(false);
  const db::TableDef* t = db::FindTable(table);
  const db::ColumnDef* c = t ? t->column(column) : nullptr;
  // The column must be in the current schema definition, because its declaration is taken from
  // there.
  if (!c) return Result<bool>::fail(QStringLiteral("未知的列：") + table + u'.' + column);
  db::ColumnDef added = *c;
  added.notNull = false;  // the rows already there have no value for it
  // Existing rows get whatever the declaration yields for a new column, since NOT NULL was cleared
  // above.
  const Status st = db.exec(QStringLiteral("ALTER TABLE ") + q(table) + QStringLiteral(" ADD COLUMN ") + added.declaration());
  if (!st) return Result<bool>::fail(st.error());
  return Result<bool>::ok(true);
}

// Stops at the first column that fails. Every caller runs inside step(), so columns added before
// the failure go back with the transaction.
Status ensureColumns(Database& db, const QString& table, const QStringList& columns) {
  for (const QString& c : columns) {
    if (auto added = ensureColumn(db, table, c); !added) return Status::fail(added.error());
  }
  return Status::ok();
}

// Creates a missing table with its current definition and indexes. Returns whether it was created.
Result<bool> ensureTable(Database& db, const QString& table) {
  // An existing table is left as it is, even if its definition or indexes differ from the current
  // schema.
  if (db.hasTable(table)) return Result<bool>::ok(false);
  const db::TableDef* t = db::FindTable(table);
  if (!t) return Result<bool>::fail(QStringLiteral("未知的表：") + table);
  if (Status st = db.exec(t->createSql()); !st) return Result<bool>::fail(st.error());
  // Indexes are created here only together with a new table. Indexes missing on older tables are
  // left to CreateMissingIndexes.
  for (const QString& sql : t->indexSql()) {
    if (Status st = db.exec(sql); !st) return Result<bool>::fail(st.error());
  }
  return Result<bool>::ok(true);
}

// Both ends are included: numbered("field", 9, 17) gives field9 through field17, nine names. When
// from is greater than to, the list is empty.
QStringList numbered(const QString& prefix, int from, int to) {
  QStringList out;
  for (int i = from; i <= to; ++i) out << prefix + QString::number(i);
  return out;
}

// A time of day as the old schedule kept it ("8:30", "08:30", "08:30:15", or a whole date-time).
QTime parseTimeOfDay(const QString& text) {
  // One or two digits each for hours and minutes, with optional seconds. "8:30" becomes 08:30:00.
  // Text like "25:70" matches, but the QTime it builds is invalid, and callers check isValid().
  static const QRegularExpression re(QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?$)"));
  const QRegularExpressionMatch m = re.match(text);
  if (m.hasMatch()) {
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.hasCaptured(3) ? m.captured(3).toInt() : 0);
  }
  // Text that is not a bare time is read as a whole date-time, and only its time part is kept.
  // Anything else returns an invalid QTime.
  const QDateTime dt = db::parseDateTime(text);
  return dt.isValid() ? dt.time() : QTime();
}

// An invalid date-time becomes a null QVariant instead of formatted text.
QVariant dateTimeOrNull(const QDateTime& dt) { return dt.isValid() ? QVariant(db::formatDateTime(dt)) : QVariant(); }

// ---------------------------------------------------------------------------------------------

class Upgrader {
 public:
  // now_ is fixed for the whole run, so every step stamps the same moment.
  Upgrader(Database& db, const AppPaths& paths, QDateTime now) : db_(db), paths_(paths), now_(std::move(now)) {}

  // UpgradeSchema reads this after the steps. failedSteps decides whether the version is raised.
  UpgradeOutcome outcome;

  // One step in one transaction; a failure is recorded and the step's changes are undone.
  bool step(const QString& name, const std::function<Status()>& body) {
    Status st = Status::fail(QString());
    try {
      // An exception thrown from the body or the transaction becomes a failed status. The
      // remaining steps still run.
      st = db_.transaction(body);
    } catch (const std::exception& e) {
      st = Status::fail(QString::fromLocal8Bit(e.what()));
    }
    if (!st) {
      qCWarning(lcUpgrade) << "upgrade step failed:" << name << st.error();
      // Stored as "name: error". Any entry here keeps the data version from being raised.
      outcome.failedSteps << name + QStringLiteral(": ") + st.error();
      return false;
    }
    return true;
  }

  void note(const QString& text) { outcome.notes << text; }

  // --- every login ---------------------------------------------------------------------------

  void memoCipherMarker() {
    // Called on every login, including when the data version is already current.
    step(QStringLiteral("usernote.isjm"), [&] { return ensureColumns(db_, QStringLiteral("usernote"), {QStringLiteral("isjm")}); });
  }

  // --- older releases ------------------------------------------------------------------------

  void olderContactAndScheduleColumns() {
    step(QStringLiteral("older columns"), [&]() -> Status {
      // One stamp is used for both userinfo and myrc.
      const QVariant stamp = db::formatDateTime(now_);
      auto added = ensureColumn(db_, QStringLiteral("userinfo"), QStringLiteral("updatedate"));
      if (!added) return Status::fail(added.error());
      // updatedate is filled only when the column was just added, so stamps from an earlier
      // successful run are not overwritten.
      if (*added) {
        if (Status st = db_.exec(QStringLiteral("UPDATE userinfo SET updatedate=?"), {stamp}); !st) return st;
      }
      // DropColumn does nothing when the column is gone, which keeps the step repeatable.
      if (Status st = db::DropColumn(db_, QStringLiteral("userinfo"), QStringLiteral("username")); !st) return st;
      if (auto a = ensureColumn(db_, QStringLiteral("usernote"), QStringLiteral("placenames")); !a)
        return Status::fail(a.error());
      added = ensureColumn(db_, QStringLiteral("myrc"), QStringLiteral("updatedate"));
      if (!added) return Status::fail(added.error());
      if (*added) {
        if (Status st = db_.exec(QStringLiteral("UPDATE myrc SET updatedate=?"), {stamp}); !st) return st;
      }
      return db::DropColumn(db_, QStringLiteral("myrc"), QStringLiteral("username"));
    });
  }

  // The diary of the oldest releases becomes top-level documents with ids -1000, -1001, …
  void diaryToDocuments() {
    // The step is skipped once the diary table has been dropped, so the conversion happens at most
    // once.
    if (!db_.hasTable(QStringLiteral("dyrecordofday"))) return;
    step(QStringLiteral("dyrecordofday"), [&]() -> Status {
      // A dydoc from an older release may lack some of these columns. They are added before rows
      // are inserted with them.
      if (auto made = ensureTable(db_, QStringLiteral("dydoc")); !made) return Status::fail(made.error());
      if (Status st = ensureColumns(db_, QStringLiteral("dydoc"),
                                    {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("createdate"),
                                     QStringLiteral("updatedate"), QStringLiteral("filemsg"), QStringLiteral("imgfiles"),
                                     QStringLiteral("nodetype"), QStringLiteral("parentid"), QStringLiteral("nodelevel")});
          !st)
        return st;

      auto rows = db_.query(QStringLiteral("SELECT * FROM dyrecordofday ORDER BY rowid"));
      if (!rows) return Status::fail(rows.error());
      // Below every id already taken in that range, so running again never collides.
      auto lowest = db_.scalar(QStringLiteral("SELECT min(id) FROM dydoc WHERE id <= -1000"));
      if (!lowest) return Status::fail(lowest.error());
      // Existing ids -1000 and -1001 give min -1001, so numbering starts at -1002. With none in
      // the range, it starts at -1000.
      qint64 next = lowest->isNull() ? -1000 : lowest->toLongLong() - 1;

      const QByteArray key = FieldKey();
      // Each diary row becomes a node of type '2' at level 1 with parent 0. The diary date becomes
      // createdate.
      for (const db::Row& row : rows->rows) {
        // A row copied by an interrupted earlier run still carries the id it was given.
        if (row.has(QStringLiteral("temid")) && !row.isNull(QStringLiteral("temid"))) {
          auto there = db_.scalar(QStringLiteral("SELECT count(*) FROM dydoc WHERE id=?"), {row.value(QStringLiteral("temid"))});
          if (!there) return Status::fail(there.error());
          if (there->toLongLong() > 0) continue;
        }
        const QString plain = row.text(QStringLiteral("dytitle"));
        QString title;
        // Titles in dydoc are stored enciphered with the session FieldKey. The diary title is read
        // as plain text.
        if (auto hex = HexEncrypt(plain, key)) {
          title = *hex;
        } else {
          // A title whose last byte equals the key's XOR byte cannot be enciphered as it is; a
          // trailing blank (or dot) keeps every character of it readable.
          auto padded = HexEncrypt(plain + u' ', key);
          if (!padded) padded = HexEncrypt(plain + u'.', key);
          if (!padded) return Status::fail(padded.error());
          title = *padded;
          // The note keeps the plain title, so the user can see which title was lengthened.
          note(QStringLiteral("日记标题末尾加了一个字符以便加密：") + plain);
        }
        const Status st = db_.exec(
            QStringLiteral("INSERT INTO dydoc (id,title,createdate,updatedate,filemsg,imgfiles,nodetype,parentid,nodelevel) "
                           "VALUES (?,?,?,?,?,?,'2',0,1)"),
            {next, title, row.value(QStringLiteral("dydatetime")), row.value(QStringLiteral("updatedate")),
             row.value(QStringLiteral("filemsg")), row.value(QStringLiteral("imgfiles"))});
        if (!st) return st;
        // Ids go down in rowid order, so the first diary row gets the highest id of the new block.
        --next;
      }
      // The drop is in the same transaction as the copy. A failure anywhere leaves the diary table
      // for the next run.
      return db_.exec(QStringLiteral("DROP TABLE dyrecordofday"));
    });
  }

  void documentProtectionColumns() {
    step(QStringLiteral("dydoc protection"), [&] {
      return ensureColumns(db_, QStringLiteral("dydoc"), {QStringLiteral("bhdoc"), QStringLiteral("bhpsd")});
    });
  }

  void taskTable() {
    step(QStringLiteral("mytask"), [&]() -> Status {
      auto made = ensureTable(db_, QStringLiteral("mytask"));
      return made ? Status::ok() : Status::fail(made.error());
    });
  }

  // The article library moves from the shared data/pubinfo.lcg into the user's database.
  void articleLibrary() {
    // Both flags are taken before the step runs, from the tables as they were. A table created in
    // this run therefore still counts as needing its rows.
    const QString pubinfo = paths_.pubinfoDatabase();
    const bool needSayings = !db_.hasTable(QStringLiteral("vl_mrmy"));
    const bool needArticles = !db_.hasTable(QStringLiteral("succesinfo"));
    const bool present = QFileInfo(pubinfo).isFile();
    bool readFully = true;

    const bool ok = step(QStringLiteral("article library"), [&]() -> Status {
      readFully = true;
      if (needSayings) {
        if (auto made = ensureTable(db_, QStringLiteral("vl_mrmy")); !made) return Status::fail(made.error());
      }
      if (needArticles) {
        if (auto made = ensureTable(db_, QStringLiteral("succesinfo")); !made) return Status::fail(made.error());
      }
      // The library tables are created even without pubinfo.lcg, so later steps find them. Rows
      // are copied only when the file exists and a table was missing.
      if (!present || (!needSayings && !needArticles)) return Status::ok();

      // A file that cannot be opened is only noted. The step still succeeds, and readFully keeps
      // the file on disk.
      auto source = Database::open(pubinfo, DatabaseKey(), Database::Mode::OpenExisting);
      if (!source) {
        readFully = false;
        note(QStringLiteral("无法读取资讯库 pubinfo.lcg，已保留该文件：") + source.error());
        return Status::ok();
      }
      if (needSayings) {
        if (Status st = copyLibraryRows(**source, QStringLiteral("vl_mrmy"),
                                        {QStringLiteral("keyid"), QStringLiteral("nodetitle"), QStringLiteral("nodelevel"),
                                         QStringLiteral("nodeparentkey"), QStringLiteral("nodetype"),
                                         QStringLiteral("nodeindex")},
                                        readFully);
            !st)
          return st;
      }
      if (needArticles) {
        // The pictures of the old articles are not carried over.
        if (Status st = copyLibraryRows(**source, QStringLiteral("succesinfo"),
                                        {QStringLiteral("keyid"), QStringLiteral("nodetitle"), QStringLiteral("nodelevel"),
                                         QStringLiteral("nodeparentkey"), QStringLiteral("nodetype"),
                                         QStringLiteral("nodeindex"), QStringLiteral("createdate"),
                                         QStringLiteral("updatedate"), QStringLiteral("msgfiles")},
                                        readFully);
            !st)
          return st;
      }
      return Status::ok();
    });

    // The shared file is deleted only when it existed, the step committed, every row was copied,
    // and no other user database in the folder still needs it.
    if (!present) return;
    if (!ok || !readFully) return;  // keep what could not be taken over
    if (const QString other = userStillNeedingLibrary(); !other.isEmpty()) {
      note(QStringLiteral("资讯库 pubinfo.lcg 仍有用户需要（") + other + QStringLiteral("），已保留"));
      return;
    }
    if (!QFile::remove(pubinfo)) note(QStringLiteral("无法删除 pubinfo.lcg"));
  }

  // Copies the listed columns of one table from pubinfo.lcg in rowid order. A missing source table
  // or an unreadable table is noted and clears readFully. Only a failed insert into the user
  // database fails the step.
  Status copyLibraryRows(Database& source, const QString& table, const QStringList& columns, bool& readFully) {
    if (!source.hasTable(table)) {
      readFully = false;
      note(QStringLiteral("资讯库 pubinfo.lcg 中没有表 ") + table);
      return Status::ok();
    }
    auto rows = source.query(QStringLiteral("SELECT * FROM ") + q(table) + QStringLiteral(" ORDER BY rowid"));
    if (!rows) {
      readFully = false;
      note(QStringLiteral("无法读取资讯库 pubinfo.lcg 的表 ") + table + QStringLiteral("：") + rows.error());
      return Status::ok();
    }
    QStringList marks;
    // One placeholder per column: six columns give "?,?,?,?,?,?".
    for (int i = 0; i < columns.size(); ++i) marks << QStringLiteral("?");
    const QString insert = QStringLiteral("INSERT OR IGNORE INTO ") + q(table) + QStringLiteral(" (") +
                           columns.join(u',') + QStringLiteral(") VALUES (") + marks.join(u',') + u')';
    int skipped = 0;
    for (const db::Row& row : rows->rows) {
      db::Params values;
      for (const QString& c : columns) values << row.value(c);
      if (Status st = db_.exec(insert, values); !st) return st;
      // With INSERT OR IGNORE, zero changes means the row conflicted with one already there. It is
      // counted, and the file is kept.
      if (db_.changes() == 0) ++skipped;
    }
    if (skipped > 0) {
      readFully = false;
      note(QStringLiteral("资讯库表 %1 中有 %2 行编号重复，未复制").arg(table).arg(skipped));
    }
    return Status::ok();
  }

  // Another user's database in the same folder that would still take the library from the file.
  QString userStillNeedingLibrary() {
    // Paths are compared in canonical form, so the user's own file is recognised however the path
    // is spelled.
    const QString mine = QFileInfo(db_.path()).canonicalFilePath();
    const QDir dir(paths_.dataDir());
    const QStringList files = dir.entryList({QStringLiteral("*.lcg")}, QDir::Files);
    for (const QString& name : files) {
      // Skips pubinfo.lcg itself and file names starting with a dot.
      if (name.compare(QLatin1String("pubinfo.lcg"), Qt::CaseInsensitive) == 0 || name.startsWith(u'.')) continue;
      const QString path = dir.absoluteFilePath(name);
      if (QFileInfo(path).canonicalFilePath() == mine) continue;
      // A database that does not open with DatabaseKey() is passed over. The first one lacking
      // either library table is returned by file name.
      auto other = Database::open(path, DatabaseKey(), Database::Mode::OpenExisting);
      if (!other) continue;
      if (!(*other)->hasTable(QStringLiteral("vl_mrmy")) || !(*other)->hasTable(QStringLiteral("succesinfo")))
        return name;
    }
    return {};
  }

  void labelTables() {
    step(QStringLiteral("label tables"), [&]() -> Status {
      for (const char16_t* t : {u"noteplaces", u"taskplaces", u"docplaces", u"doclinkplace", u"tasklinkplace", u"notelinkplace"}) {
        if (auto made = ensureTable(db_, QString::fromUtf16(t)); !made) return Status::fail(made.error());
      }
      return Status::ok();
    });
  }

  void dayStyleImage() {
    step(QStringLiteral("daystyle.img"), [&] { return ensureColumns(db_, QStringLiteral("daystyle"), {QStringLiteral("img")}); });
  }

  // The old schedule kept times of day apart from the dates; they are folded into the dates.
  bool oldScheduleTimes() {
    // No old schedule means nothing to fold, so true lets the schedule copy go ahead.
    if (!db_.hasTable(QStringLiteral("myrc"))) return true;
    return step(QStringLiteral("myrc times"), [&]() -> Status {
      auto addedAllDay = ensureColumn(db_, QStringLiteral("myrc"), QStringLiteral("alldayevent"));
      if (!addedAllDay) return Status::fail(addedAllDay.error());
      auto addedActive = ensureColumn(db_, QStringLiteral("myrc"), QStringLiteral("activedatetime"));
      if (!addedActive) return Status::fail(addedActive.error());
      // The fold runs only in the run that added one of the two columns. If both already exist, an
      // earlier committed run did it, because a failed run rolls the columns back too.
      if (!*addedAllDay && !*addedActive) return Status::ok();

      // The alias keeps the rowid readable by name next to the columns returned by *.
      auto rows = db_.query(QStringLiteral("SELECT rowid AS velora_rowid, * FROM myrc"));
      if (!rows) return Status::fail(rows.error());
      for (const db::Row& row : rows->rows) {
        // Example: start day D, starttime "8:30" and endtime "17:00" give startdate D 08:30 and
        // enddate D 17:00. activedatetime keeps the old enddate. An empty endtime makes enddate
        // equal to the new start. A time that does not parse leaves that value as it was.
        const QVariant oldEnd = row.value(QStringLiteral("enddate"));
        QVariant start = row.value(QStringLiteral("startdate"));
        QVariant end = oldEnd;
        const QDateTime startAt = db::parseDateTime(start.toString());
        const QString startTime = row.text(QStringLiteral("starttime")).trimmed();
        const QString endTime = row.text(QStringLiteral("endtime")).trimmed();
        if (startAt.isValid()) {
          const QDate day = startAt.date();
          if (!startTime.isEmpty()) {
            const QTime t = parseTimeOfDay(startTime);
            if (t.isValid()) start = db::formatDateTime(QDateTime(day, t));
          }
          if (endTime.isEmpty()) {
            end = start;
          } else if (const QTime t = parseTimeOfDay(endTime); t.isValid()) {
            end = db::formatDateTime(QDateTime(day, t));
          }
        } else if (endTime.isEmpty()) {
          end = start;
        }
        const Status st = db_.exec(QStringLiteral("UPDATE myrc SET activedatetime=?, startdate=?, enddate=? WHERE rowid=?"),
                                   {oldEnd, start, end, row.value(QStringLiteral("velora_rowid"))});
        if (!st) return st;
      }
      // Dropping the time columns in the same transaction means a committed fold can never be
      // applied twice.
      if (Status st = db::DropColumn(db_, QStringLiteral("myrc"), QStringLiteral("starttime")); !st) return st;
      return db::DropColumn(db_, QStringLiteral("myrc"), QStringLiteral("endtime"));
    });
  }

  // --- v2.2 and older ------------------------------------------------------------------------

  void contactColumns() {
    // 9 field columns (field9–field17) plus 57 text columns (text1–text57): 66 in all.
    // ensureColumn skips them if userinfo is absent.
    step(QStringLiteral("userinfo custom columns"), [&] {
      return ensureColumns(db_, QStringLiteral("userinfo"),
                           numbered(QStringLiteral("field"), 9, 17) + numbered(QStringLiteral("text"), 1, 57));
    });
    step(QStringLiteral("userinfo reminder columns"), [&]() -> Status {
      // Checked here because the UPDATE below would fail on a missing table, while ensureColumns
      // alone would not.
      if (!db_.hasTable(QStringLiteral("userinfo"))) return Status::ok();
      if (Status st = ensureColumns(db_, QStringLiteral("userinfo"),
                                    {QStringLiteral("activenewtime"), QStringLiteral("linkuser"),
                                     QStringLiteral("inserttime"), QStringLiteral("updatetime"),
                                     QStringLiteral("readcount"), QStringLiteral("txstarttime"),
                                     QStringLiteral("txendtime"), QStringLiteral("alarmtime"), QStringLiteral("txxhcs"),
                                     QStringLiteral("txlevel"), QStringLiteral("txdaystr")});
          !st)
        return st;
      // Contacts get today as insert and update date; a date a contact already has is kept.
      const QString today = db::formatDateTime(QDateTime(now_.date(), QTime(0, 0)));
      // coalesce fills only empty values: an existing inserttime or updatetime stays, and
      // readcount starts at 0.
      return db_.exec(QStringLiteral("UPDATE userinfo SET inserttime=coalesce(inserttime,?), "
                                     "updatetime=coalesce(updatetime,?), readcount=coalesce(readcount,0)"),
                      {today, today});
    });
  }

  void taskColumns() {
    step(QStringLiteral("mytask columns"), [&]() -> Status {
      // Only rows lacking a start, an end or a title are read. Values a task already has are
      // written back unchanged.
      if (!db_.hasTable(QStringLiteral("mytask"))) return Status::ok();
      if (Status st = ensureColumns(
              db_, QStringLiteral("mytask"),
              {QStringLiteral("styletype"), QStringLiteral("startdtime"), QStringLiteral("enddtime"),
               QStringLiteral("daystr"), QStringLiteral("activestdate"), QStringLiteral("cfnum"), QStringLiteral("cffs"),
               QStringLiteral("title"), QStringLiteral("txfs"), QStringLiteral("txfstqnum"),
               QStringLiteral("txfstqtype"), QStringLiteral("txsyfs"), QStringLiteral("txxxfs"),
               QStringLiteral("txxxmsg"), QStringLiteral("txsjfilename")});
          !st)
        return st;
      // The task's start and end as date-times and its title, where a task has none yet.
      auto rows = db_.query(QStringLiteral("SELECT rowid, startdate, enddate, rctitle, startdtime, enddtime, title FROM mytask "
                                           "WHERE startdtime IS NULL OR enddtime IS NULL OR title IS NULL"));
      if (!rows) return Status::fail(rows.error());
      for (const db::Row& row : rows->rows) {
        QVariant start = row.value(QStringLiteral("startdtime"));
        // The old date text is parsed and reformatted. Text that does not parse becomes NULL.
        if (start.isNull()) start = dateTimeOrNull(db::parseDateTime(row.text(QStringLiteral("startdate"))));
        QVariant end = row.value(QStringLiteral("enddtime"));
        if (end.isNull()) end = dateTimeOrNull(db::parseDateTime(row.text(QStringLiteral("enddate"))));
        QVariant title = row.value(QStringLiteral("title"));
        if (title.isNull()) title = row.value(QStringLiteral("rctitle"));
        const Status st = db_.exec(QStringLiteral("UPDATE mytask SET startdtime=?, enddtime=?, title=? WHERE rowid=?"),
                                   {start, end, title, row.at(0)});
        if (!st) return st;
      }
      return Status::ok();
    });
  }

  void contactTables() {
    step(QStringLiteral("contact tables"), [&]() -> Status {
      for (const char16_t* t : {u"userplaces", u"userlinkplace", u"usertable"}) {
        if (auto made = ensureTable(db_, QString::fromUtf16(t)); !made) return Status::fail(made.error());
      }
      return Status::ok();
    });
  }

  // The schedule table of this release, filled from the old one (whose titles were enciphered).
  void scheduleTable() {
    // Once rctable exists, the copy from myrc never runs again. That is why UpgradeSchema holds it
    // back until the times are folded.
    if (db_.hasTable(QStringLiteral("rctable"))) return;
    step(QStringLiteral("rctable"), [&]() -> Status {
      if (auto made = ensureTable(db_, QStringLiteral("rctable")); !made) return Status::fail(made.error());
      if (!db_.hasTable(QStringLiteral("myrc"))) return Status::ok();
      auto rows = db_.query(QStringLiteral("SELECT * FROM myrc ORDER BY rowid"));
      if (!rows) return Status::fail(rows.error());
      const QByteArray key = FieldKey();
      for (const db::Row& row : rows->rows) {
        // The built-in festival rows of the old template.
        if (row.integer(QStringLiteral("activetype")) == 4 && row.integer(QStringLiteral("id")) < 23 &&
            !row.isNull(QStringLiteral("activetype")) && !row.isNull(QStringLiteral("id")))
          continue;
        const Status st = db_.exec(
            QStringLiteral("INSERT INTO rctable (rctitle, startdate, enddate, activelevel, styletype) VALUES (?,?,?,?,?)"),
            {HexDecrypt(row.text(QStringLiteral("rctitle")), key), row.value(QStringLiteral("startdate")),
             row.value(QStringLiteral("enddate")), row.value(QStringLiteral("activelevel")),
             row.value(QStringLiteral("styletype"))});
        if (!st) return st;
      }
      return Status::ok();
    });
  }

  void missingIndexes() {
    step(QStringLiteral("indexes"), [&] { return db::CreateMissingIndexes(db_); });
  }

  void completeSchema() {
    step(QStringLiteral("complete schema"), [&] { return db::CompleteSchema(db_); });
  }

  bool raiseVersion() {
    return step(QStringLiteral("data version"), [&] {
      // The data version lives in field1 of usermsg, and every row of that table is set.
      return db_.exec(QStringLiteral("UPDATE usermsg SET field1=?"), {db::CurrentDataVersion()});
    });
  }

 private:
  Database& db_;
  const AppPaths& paths_;
  QDateTime now_;
};

}  // namespace

UpgradeOutcome UpgradeSchema(db::Database& db, const AppPaths& paths, const QString& dataVersion,
                             const UpgradeOptions& options) {
  // options.clock lets the caller fix the time used for every stamp in the run.
  const QDateTime now = options.clock ? options.clock() : QDateTime::currentDateTime();
  Upgrader up(db, paths, now);
  up.outcome.dataVersion = dataVersion;

  // Runs before the version check, so it applies on every login.
  up.memoCipherMarker();
  // At the current version only missing indexes are added. outcome.ran stays false and
  // onUpgradeStarting is not called.
  if (dataVersion == db::CurrentDataVersion()) {
    up.missingIndexes();
    return up.outcome;
  }

  up.outcome.ran = true;
  if (options.onUpgradeStarting) options.onUpgradeStarting();

  // Stays true for v2.2, which has no old schedule times to fold.
  bool scheduleTimesDone = true;
  // Any version other than v2.2, including one not recognised here, runs the whole older-release
  // block.
  if (dataVersion != QLatin1String("v2.2")) {
    up.olderContactAndScheduleColumns();
    up.diaryToDocuments();
    up.documentProtectionColumns();
    up.taskTable();
    up.articleLibrary();
    up.labelTables();
    up.dayStyleImage();
    scheduleTimesDone = up.oldScheduleTimes();
  }
  up.contactColumns();
  up.taskColumns();
  up.contactTables();
  // Copying the old schedule before its times were folded in would lose them for good, since the
  // copy is made only once.
  if (scheduleTimesDone) {
    up.scheduleTable();
  } else {
    up.outcome.failedSteps << QStringLiteral("rctable: 旧日程的时间尚未转换，稍后再复制");
  }

  // Only a fully upgraded database gets the missing pieces filled in and the new version; otherwise
  // the next login repeats the steps (an empty rctable made here would stop the schedule copy).
  if (!up.outcome.failedSteps.isEmpty()) return up.outcome;
  // CompleteSchema runs only after every earlier step succeeded.
  up.completeSchema();
  if (!up.outcome.failedSteps.isEmpty()) return up.outcome;
  // outcome.dataVersion changes only when the version row was written.
  if (up.raiseVersion()) up.outcome.dataVersion = db::CurrentDataVersion();
  return up.outcome;
}

// ---------------------------------------------------------------------------------------------

namespace db {

// A missing column is a no-op. Otherwise the table is recreated without the column, its rows are
// copied, the old table is dropped and the new one is renamed, all in one transaction.
Status DropColumn(Database& db, const QString& table, const QString& column) {
  if (!db.hasColumn(table, column)) return Status::ok();
  return db.transaction([&]() -> Status {
    auto master = db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND lower(name)=lower(?)"), {table});
    if (!master) return Status::fail(master.error());
    // AUTOINCREMENT is detected from the text of the stored CREATE statement.
    const bool autoincrement = master->toString().contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);

    auto info = db.query(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table) + u')');
    if (!info) return Status::fail(info.error());
    QStringList kept;
    QStringList defs;
    QStringList keyColumns;
    // For each remaining column, only its name, type, NOT NULL, default and primary-key membership
    // go into the new definition.
    for (const Row& c : info->rows) {
      const QString name = c.text(QStringLiteral("name"));
      if (name.compare(column, Qt::CaseInsensitive) == 0) continue;
      kept << name;
      QString d = quoteIdentifier(name);
      if (const QString type = c.text(QStringLiteral("type")); !type.isEmpty()) d += u' ' + type;
      if (c.integer(QStringLiteral("notnull")) != 0) d += QStringLiteral(" NOT NULL");
      if (!c.isNull(QStringLiteral("dflt_value"))) d += QStringLiteral(" DEFAULT ") + c.text(QStringLiteral("dflt_value"));
      defs << d;
      if (c.integer(QStringLiteral("pk")) > 0) keyColumns << name;
    }
    if (kept.isEmpty()) return Status::fail(QStringLiteral("不能删除表的唯一一列"));
    // A single key column gets PRIMARY KEY inline, with AUTOINCREMENT if the original had it. Keys
    // a and b instead become a trailing PRIMARY KEY ("a", "b").
    if (keyColumns.size() == 1) {
      const int i = int(kept.indexOf(keyColumns.first()));
      defs[i] += QStringLiteral(" PRIMARY KEY");
      if (autoincrement) defs[i] += QStringLiteral(" AUTOINCREMENT");
    } else if (keyColumns.size() > 1) {
      QStringList quoted;
      for (const QString& k : keyColumns) quoted << quoteIdentifier(k);
      defs << QStringLiteral("PRIMARY KEY (") + quoted.join(QStringLiteral(", ")) + u')';
    }

    // Indexes that survive, by their own statements.
    auto indexes = db.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='index' AND lower(tbl_name)=lower(?) "
                                           "AND sql IS NOT NULL"),
                            {table});
    if (!indexes) return Status::fail(indexes.error());
    QStringList recreate;
    // An index is recreated from its own statement only when none of its columns is the dropped
    // one. Indexes without a statement are not read here.
    for (const Row& ix : indexes->rows) {
      auto cols = db.query(QStringLiteral("PRAGMA index_info(") + quoteIdentifier(ix.text(QStringLiteral("name"))) + u')');
      if (!cols) return Status::fail(cols.error());
      bool usesColumn = false;
      for (const Row& c : cols->rows) usesColumn = usesColumn || c.text(QStringLiteral("name")).compare(column, Qt::CaseInsensitive) == 0;
      if (!usesColumn) recreate << ix.text(QStringLiteral("sql"));
    }

    QVariant sequence;
    // The counter is saved before the drop, since dropping the table removes its sqlite_sequence
    // entry.
    if (autoincrement) {
      auto seq = db.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE lower(name)=lower(?)"), {table});
      if (!seq) return Status::fail(seq.error());
      sequence = *seq;
    }

    const QString rebuilt = table + QStringLiteral("_velora_rebuild");
    QStringList quotedKept;
    for (const QString& k : kept) quotedKept << quoteIdentifier(k);
    const QString list = quotedKept.join(u',');
    // The new table is built under the name table + "_velora_rebuild" and takes the original name
    // only after the old table is gone.
    if (Status st = db.exec(QStringLiteral("CREATE TABLE ") + quoteIdentifier(rebuilt) + QStringLiteral(" (") +
                            defs.join(QStringLiteral(", ")) + u')');
        !st)
      return st;
    if (Status st = db.exec(QStringLiteral("INSERT INTO ") + quoteIdentifier(rebuilt) + QStringLiteral(" (") + list +
                            QStringLiteral(") SELECT ") + list + QStringLiteral(" FROM ") + quoteIdentifier(table) +
                            QStringLiteral(" ORDER BY rowid"));
        !st)
      return st;
    if (Status st = db.exec(QStringLiteral("DROP TABLE ") + quoteIdentifier(table)); !st) return st;
    if (Status st = db.exec(QStringLiteral("ALTER TABLE ") + quoteIdentifier(rebuilt) + QStringLiteral(" RENAME TO ") +
                            quoteIdentifier(table));
        !st)
      return st;
    // Indexes are recreated after the rename because their statements name the original table.
    for (const QString& sql : recreate) {
      if (Status st = db.exec(sql); !st) return st;
    }
    // max keeps the larger counter: a saved 50 and a highest copied id of 40 leave 50, so used ids
    // are not handed out again.
    if (autoincrement && !sequence.isNull()) {
      if (Status st = db.exec(QStringLiteral("UPDATE sqlite_sequence SET seq=max(seq,?) WHERE name=?"), {sequence, table}); !st)
        return st;
    }
    return Status::ok();
  });
}

}  // namespace db

}  // namespace velora
