/*
 * Tests the login-time schema upgrade of a per-user database. Fixtures build databases shaped like
 * older releases, or the current schema with one piece removed. Each test runs UpgradeSchema
 * through a helper that supplies a fixed clock and counts how often the start callback fires. The
 * tests then check the version in usermsg.field1, the schema text, where rows ended up, and
 * whether the shared pubinfo library file survived. Several tests run the upgrade twice to show
 * that a second pass changes neither schema nor rows. The failure tests make one step abort with
 * an SQLite trigger, then drop the trigger and retry.
 */
#include "storage/upgrade.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::db;

namespace {

// Fixed time handed to the upgrade as its clock, so every stamp it writes is predictable.
// Date-only stamps come out as 2024-03-15 00:00:00 and full stamps as 2024-03-15 14:05:09, as the
// v2.2 and oldest-release tests assert.
const QDateTime kNowUpgrade(QDate(2024, 3, 15), QTime(14, 5, 9));

// value() presumes HexEncrypt succeeded, so this is only used on strings that have an exact cipher
// text. Tests compare stored titles against its output, and the result equals what the upgrade
// writes only because both use FieldKey().
QString encUpgrade(const QString& plain) { return HexEncrypt(plain, FieldKey()).value(); }

class UpgradeTest : public ::testing::Test {
 protected:
  // Each test gets a fresh QTemporaryDir, so user databases and the pubinfo file never leak
  // between tests.
  void SetUp() override {
    // Runs before any key is read, so encUpgrade in the fixtures and the upgrade code see the same
    // default keys.
    ResetKeysToDefaults();
    paths = std::make_unique<AppPaths>(dir.path());
    // User databases and the library file are created under this directory. mkpath also succeeds
    // if the directory already exists, and ASSERT stops the test here if it cannot be made.
    ASSERT_TRUE(QDir().mkpath(paths->dataDir()));
  }

  // Uses EXPECT rather than ASSERT because gtest's ASSERT only works in functions returning void.
  // A failed open is reported, but value() is still reached.
  std::unique_ptr<Database> create(const QString& path) {
    auto db = Database::open(path, DatabaseKey(), Database::Mode::CreateIfMissing);
    EXPECT_TRUE(db.isOk()) << db.error().toStdString();
    return std::move(db).value();
  }

  // Writes the single usermsg row: enciphered user name and password, plus the given version in
  // field1, which the version() helper reads back. The oldest-shape tests pass an empty version.
  std::unique_ptr<Database> createUser(const QString& name, const QString& script, const QString& version) {
    auto db = create(paths->userDatabase(name));
    EXPECT_TRUE(db->execScript(script).isOk());
    EXPECT_TRUE(db->exec(QStringLiteral("INSERT INTO usermsg (username, password, field1) VALUES (?, ?, ?)"),
                         {encUpgrade(name), encUpgrade(QStringLiteral("pw")), version})
                    .isOk());
    return db;
  }

  // The version argument goes to UpgradeSchema separately from what field1 holds, so callers pass
  // the same string they stored with createUser.
  UpgradeOutcome upgrade(Database& db, const QString& version, int* started = nullptr) {
    UpgradeOptions o;
    o.clock = [] { return kNowUpgrade; };
    // The pointer is captured by value; when it is null the callback does nothing. Tests expect a
    // count of 0 when nothing needed upgrading and 1 when the upgrade ran.
    o.onUpgradeStarting = [started] {
      if (started) ++*started;
    };
    return UpgradeSchema(db, *paths, version, o);
  }

  // Reads the first row only, relying on createUser having inserted exactly one usermsg row.
  static QString version(Database& db) { return db.scalar(QStringLiteral("SELECT field1 FROM usermsg"))->toString(); }
  // Meant for count(*) queries, which always return one row.
  static int count(Database& db, const QString& sql) { return db.scalar(sql)->toInt(); }
  static QString text(Database& db, const QString& sql) { return db.scalar(sql)->toString(); }

  // The schema as text, to see that nothing else changed.
  static QStringList schemaText(Database& db) {
    // Each entry is name:sql, ordered by name. Two snapshots compare equal only if no table, index
    // or trigger was added, dropped or redefined.
    QStringList out;
    auto rows = db.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
    for (const Row& r : rows->rows) out << r.text(QStringLiteral("name")) + u':' + r.text(QStringLiteral("sql"));
    return out;
  }

  // Every table, column and index of the current schema is there.
  static void expectCurrentSchema(Database& db) {
    // Collects index names once so each table's expected indexes are checked by set lookup.
    QSet<QString> indexes;
    auto rows = db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index'"));
    for (const Row& r : rows->rows) indexes.insert(r.text(QStringLiteral("name")));
    for (const TableDef& t : SchemaTables()) {
      // SCOPED_TRACE adds the table name to every failure reported inside this loop pass.
      SCOPED_TRACE(t.name.toStdString());
      // ASSERT stops at the first missing table, since its columns cannot be checked; missing
      // columns and indexes are still reported one at a time.
      ASSERT_TRUE(db.hasTable(t.name));
      // valueOr({}) turns a failed column lookup into an empty list, so every expected column of
      // that table is then reported missing.
      const QStringList have = db.columnNames(t.name).valueOr({});
      // Compared case-insensitively because SQLite column names are case-insensitive.
      for (const QString& c : t.columnNames()) EXPECT_TRUE(have.contains(c, Qt::CaseInsensitive)) << c.toStdString();
      for (const IndexDef& i : t.indexes) EXPECT_TRUE(indexes.contains(i.name)) << i.name.toStdString();
    }
  }

  QTemporaryDir dir;
  std::unique_ptr<AppPaths> paths;
};

// --- fixtures: the shapes older releases left behind ----------------------------------------

// The release before the current one: no contact reminder columns, no task repetition columns,
// no contact labels or reminders, the schedule still in myrc.
QString v22Script() {
  // Split into two literals because only the myrc rows need enciphered titles spliced in with
  // arg(). Rows 5 and 22 are activetype 4 with id below 23; the upgrade leaves them out of
  // rctable, while 23 and 40 are copied. Contact 'a' lacks inserttime while 'b' has one. Task 't1'
  // has the unpadded end date '2024-1-9' and 't2' has empty and NULL dates, exercising the
  // conversions checked later.
  return QStringLiteral(
             "CREATE TABLE usermsg (id INTEGER PRIMARY KEY AUTOINCREMENT, username VARCHAR(50), password VARCHAR(50), "
             "  field1 VARCHAR(250), field2 VARCHAR(250));"
             "CREATE TABLE userinfo (keyid INTEGER PRIMARY KEY AUTOINCREMENT, nodelevel INTEGER, nodeparentkey INTEGER, "
             "  nodetype INTEGER, uname VARCHAR(200), updatedate VARCHAR(50), field1 TEXT, inserttime DATETIME);"
             "INSERT INTO userinfo (nodelevel, uname, inserttime) VALUES (1, 'a', NULL);"
             "INSERT INTO userinfo (nodelevel, uname, inserttime) VALUES (1, 'b', '2009-06-01 10:00:00');"
             "CREATE TABLE mytask (id INTEGER PRIMARY KEY AUTOINCREMENT, rctitle TEXT, startdate VARCHAR(10), "
             "  enddate VARCHAR(10), parentid INTEGER);"
             "INSERT INTO mytask (rctitle, startdate, enddate, parentid) VALUES ('t1', '2024-01-05', '2024-1-9', 0);"
             "INSERT INTO mytask (rctitle, startdate, enddate, parentid) VALUES ('t2', '', NULL, 0);"
             "CREATE TABLE myrc (id INTEGER PRIMARY KEY, rctitle TEXT, startdate DATETIME, enddate DATETIME, "
             "  styletype INTEGER, activetype INTEGER, activelevel INTEGER, alldayevent BOOLEAN, activedatetime DATETIME);"
             "CREATE TABLE usernote (keyid INTEGER PRIMARY KEY, nodetitle TEXT, placenames VARCHAR(250));"
             "INSERT INTO usernote VALUES (1, 'memo', '');") +
         QStringLiteral("INSERT INTO myrc VALUES (5, '%1', '2024-01-01 00:00:00', '2024-01-01 00:00:00', 1, 4, 0, 0, NULL);"
                        "INSERT INTO myrc VALUES (22, '%2', '2024-10-01 00:00:00', '2024-10-01 00:00:00', 1, 4, 0, 0, NULL);"
                        "INSERT INTO myrc VALUES (23, '%3', '2024-02-02 09:00:00', '2024-02-02 10:00:00', 2, 4, 3, 0, NULL);"
                        "INSERT INTO myrc VALUES (40, '%4', '2024-02-03 08:00:00', '2024-02-03 09:30:00', 3, 1, 1, 0, NULL);")
             .arg(encUpgrade(QStringLiteral("元旦")), encUpgrade(QStringLiteral("国庆节")), encUpgrade(QStringLiteral("周年纪念")),
                  encUpgrade(QStringLiteral("会议：预算")));
}

// The oldest shape: a diary table, schedule times apart from dates, user names in contacts and
// schedule rows, no tasks, no article library, no labels.
QString olderScript() {
  // Deleting keyid 2 before inserting the third contact leaves keys 1 and 3, so the later checks
  // show keys survive the column drop. The myrc rows cover four cases: a start time with an empty
  // end time (30), a padded time on date-only values (31), NULL times (32), and an activetype 4
  // festival (3). The diary rows vary titles, update dates and blobs.
  return QStringLiteral(
             "CREATE TABLE usermsg (id INTEGER PRIMARY KEY AUTOINCREMENT, username VARCHAR(50), password VARCHAR(50), "
             "  field1 VARCHAR(250), field2 VARCHAR(250));"
             "CREATE TABLE userinfo (keyid INTEGER PRIMARY KEY AUTOINCREMENT, nodelevel INTEGER, uname VARCHAR(200), "
             "  username VARCHAR(50), field1 TEXT);"
             "CREATE INDEX userinfo_uname ON userinfo (uname);"
             "CREATE INDEX userinfo_username ON userinfo (username);"
             "INSERT INTO userinfo (nodelevel, uname, username) VALUES (1, 'zhang', 'old');"
             "INSERT INTO userinfo (nodelevel, uname, username) VALUES (1, 'li', 'old');"
             "DELETE FROM userinfo WHERE keyid = 2;"
             "INSERT INTO userinfo (nodelevel, uname, username) VALUES (1, 'wang', 'old');"
             "CREATE TABLE usernote (keyid INTEGER PRIMARY KEY, nodetitle TEXT);"
             "CREATE TABLE daystyle (id INTEGER PRIMARY KEY, myname TEXT);"
             "CREATE TABLE dydoc (id INTEGER, title TEXT, createdate DATETIME, updatedate DATETIME, filemsg BLOB, "
             "  nodelevel INTEGER, parentid INTEGER, indexnum INTEGER, nodetype VARCHAR(1), imgfiles BLOB);"
             "INSERT INTO dydoc (id, title, nodetype, parentid, nodelevel) VALUES (1, 'kept', '1', 0, 0);"
             "CREATE TABLE dyrecordofday (id INTEGER PRIMARY KEY AUTOINCREMENT, dytitle TEXT, dydatetime DATETIME, "
             "  updatedate DATETIME, filemsg BLOB, imgfiles BLOB);"
             "INSERT INTO dyrecordofday (dytitle, dydatetime, updatedate, filemsg) "
             "  VALUES ('第一天', '2005-01-01 21:00:00', '2005-01-02 08:00:00', x'00ff10');"
             "INSERT INTO dyrecordofday (dytitle, dydatetime, updatedate, filemsg) "
             "  VALUES ('Second day', '2005-01-02 21:00:00', NULL, NULL);"
             "INSERT INTO dyrecordofday (dytitle, dydatetime, updatedate, filemsg) "
             "  VALUES ('第三天 notes', '2005-01-03 21:00:00', NULL, x'01');"
             "CREATE TABLE myrc (id INTEGER PRIMARY KEY, rctitle TEXT, startdate DATETIME, enddate DATETIME, "
             "  starttime VARCHAR(10), endtime VARCHAR(10), styletype INTEGER, activetype INTEGER, "
             "  activelevel INTEGER, username VARCHAR(50));"
             "CREATE INDEX myrc_userid_old ON myrc (activetype);") +
         QStringLiteral(
             "INSERT INTO myrc VALUES (30, '%1', '2024-05-01 00:00:00', '2024-05-03 00:00:00', '08:30', '', 1, 1, 2, 'old');"
             "INSERT INTO myrc VALUES (31, '%2', '2024-05-02', '2024-05-02', ' 9:05 ', '10:15', 1, 1, 2, 'old');"
             "INSERT INTO myrc VALUES (32, '%3', '2024-05-04 00:00:00', '2024-05-06 00:00:00', NULL, NULL, 1, 1, 2, 'old');"
             "INSERT INTO myrc VALUES (3, '%4', '2024-01-01 00:00:00', '2024-01-01 00:00:00', '', '', 1, 4, 0, 'old');")
             .arg(encUpgrade(QStringLiteral("晨会")), encUpgrade(QStringLiteral("看牙")), encUpgrade(QStringLiteral("出差")),
                  encUpgrade(QStringLiteral("元旦")));
}

// ASSERT inside this void helper only returns from the helper, so a failed setup is reported but
// the calling test carries on.
void makePubinfo(const QString& path, bool withRows = true) {
  auto db = Database::open(path, DatabaseKey(), Database::Mode::CreateIfMissing);
  ASSERT_TRUE(db.isOk());
  ASSERT_TRUE((*db)->execScript(QStringLiteral(
                                    "CREATE TABLE vl_mrmy (keyid INTEGER, nodetitle TEXT, nodelevel INTEGER, "
                                    "  nodeparentkey INTEGER, nodetype VARCHAR(10), nodeindex INTEGER);"
                                    "CREATE TABLE succesinfo (keyid INTEGER, nodetitle TEXT, nodelevel INTEGER, "
                                    "  nodeparentkey INTEGER, nodetype VARCHAR(10), nodeindex INTEGER, createdate DATETIME, "
                                    "  updatedate DATETIME, msgfiles BLOB, imgfiles BLOB);"))
                  .isOk());
  // withRows false leaves both library tables empty.
  if (!withRows) return;
  // Two library nodes with enciphered titles; the oldest-release test expects both copied and
  // keyid 2's title unchanged.
  ASSERT_TRUE((*db)->exec(QStringLiteral("INSERT INTO vl_mrmy VALUES (1, ?, 0, 0, '1', 0), (2, ?, 1, 1, '2', 0)"),
                          {encUpgrade(QStringLiteral("名言")), encUpgrade(QStringLiteral("天道酬勤"))})
                  .isOk());
  // One article with a body blob and a picture blob. The upgrade copies msgfiles but leaves
  // imgfiles NULL.
  ASSERT_TRUE((*db)->exec(QStringLiteral("INSERT INTO succesinfo VALUES (9, ?, 1, 0, '2', 3, '2003-03-03 00:00:00', "
                                         "'2003-04-04 00:00:00', ?, ?)"),
                          {encUpgrade(QStringLiteral("文章")), QByteArray("{\\rtf1 body}"), QByteArray("picture")})
                  .isOk());
}

// --- every login -----------------------------------------------------------------------------

TEST_F(UpgradeTest, CurrentDatabaseWithoutMemoMarkerGetsOnlyTheColumn) {
  // Starts from the full current schema and removes only usernote.isjm, so the one thing a
  // current-version login must still do is add that column.
  auto db = create(paths->userDatabase(QStringLiteral("cur")));
  ASSERT_TRUE(CreateSchema(*db).isOk());
  ASSERT_TRUE(DropColumn(*db, QStringLiteral("usernote"), QStringLiteral("isjm")).isOk());
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO usermsg (field1) VALUES ('v2.3')")).isOk());
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO usernote (keyid, nodetitle) VALUES (1, 'x')")).isOk());
  makePubinfo(paths->pubinfoDatabase());
  QStringList before = schemaText(*db);

  int started = 0;
  // Passing the current version means no version upgrade runs: ran stays false and the start
  // callback never fires, yet the missing column is still added.
  const UpgradeOutcome out = upgrade(*db, QStringLiteral("v2.3"), &started);
  EXPECT_FALSE(out.ran);
  EXPECT_EQ(started, 0);
  EXPECT_TRUE(out.failedSteps.isEmpty());
  EXPECT_EQ(out.dataVersion, QStringLiteral("v2.3"));
  EXPECT_TRUE(db->hasColumn(QStringLiteral("usernote"), QStringLiteral("isjm")));
  // The existing note row survives the column being added.
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM usernote WHERE keyid = 1 AND nodetitle = 'x'")), 1);

  QStringList after = schemaText(*db);
  // usernote's definition changed by regaining isjm, so its entry is dropped from both snapshots
  // before the rest are compared.
  before.removeIf([](const QString& s) { return s.startsWith(QLatin1String("usernote:")); });
  after.removeIf([](const QString& s) { return s.startsWith(QLatin1String("usernote:")); });
  EXPECT_EQ(after, before);
  EXPECT_TRUE(QFileInfo::exists(paths->pubinfoDatabase()));  // only older releases consume it

  // A second login changes nothing at all.
  const QStringList once = schemaText(*db);
  (void)upgrade(*db, QStringLiteral("v2.3"));
  // A second pass at the current version leaves the schema text identical.
  EXPECT_EQ(schemaText(*db), once);
}

// --- v2.2 --------------------------------------------------------------------------------------

TEST_F(UpgradeTest, PreviousReleaseGainsTheNewColumnsAndItsScheduleIsCopied) {
  // A v2.2 database must be upgraded: the callback fires once and both the returned and stored
  // versions become v2.3.
  auto db = createUser(QStringLiteral("u22"), v22Script(), QStringLiteral("v2.2"));
  int started = 0;
  const UpgradeOutcome out = upgrade(*db, QStringLiteral("v2.2"), &started);
  EXPECT_TRUE(out.ran);
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(out.failedSteps.isEmpty()) << out.failedSteps.join(u'\n').toStdString();
  EXPECT_EQ(out.dataVersion, QStringLiteral("v2.3"));
  EXPECT_EQ(version(*db), QStringLiteral("v2.3"));
  // The upgraded database has every table, column and index the current schema defines.
  expectCurrentSchema(*db);

  // Contacts: today as insert and update date, unless a contact already had one.
  EXPECT_EQ(text(*db, QStringLiteral("SELECT inserttime FROM userinfo WHERE uname='a'")), QStringLiteral("2024-03-15 00:00:00"));
  // updatetime is new in this release and gets the clock's date at midnight for every contact.
  // inserttime is only filled where it was NULL, as 'b' keeps 2009.
  EXPECT_EQ(text(*db, QStringLiteral("SELECT updatetime FROM userinfo WHERE uname='a'")), QStringLiteral("2024-03-15 00:00:00"));
  EXPECT_EQ(text(*db, QStringLiteral("SELECT inserttime FROM userinfo WHERE uname='b'")), QStringLiteral("2009-06-01 10:00:00"));
  // Both contacts get readcount 0, so the new counter starts at zero rather than NULL.
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM userinfo WHERE readcount = 0")), 2);

  // Tasks: start and end as date-times, the title from rctitle.
  EXPECT_EQ(text(*db, QStringLiteral("SELECT startdtime FROM mytask WHERE rctitle='t1'")), QStringLiteral("2024-01-05 00:00:00"));
  // '2024-1-9' becomes 2024-01-09 00:00:00: month and day are zero-padded and midnight is
  // appended.
  EXPECT_EQ(text(*db, QStringLiteral("SELECT enddtime FROM mytask WHERE rctitle='t1'")), QStringLiteral("2024-01-09 00:00:00"));
  EXPECT_EQ(text(*db, QStringLiteral("SELECT title FROM mytask WHERE rctitle='t1'")), QStringLiteral("t1"));
  // An empty start date yields NULL rather than a malformed date-time.
  EXPECT_TRUE(db->scalar(QStringLiteral("SELECT startdtime FROM mytask WHERE rctitle='t2'"))->isNull());

  // Schedule: every row but the old template's festivals (activetype 4 with id below 23), titles plain.
  auto rows = db->query(QStringLiteral("SELECT rctitle, startdate, enddate, activelevel, styletype, gqwtx, isalarm "
                                       "FROM rctable ORDER BY id"));
  // Of the four myrc rows, ids 5 and 22 are dropped as festivals; 23 and 40 remain, in that order.
  // Titles are compared as plain text, so the copy deciphers them.
  ASSERT_EQ(rows->size(), 2);
  EXPECT_EQ(rows->rows[0].text(QStringLiteral("rctitle")), QStringLiteral("周年纪念"));
  EXPECT_EQ(rows->rows[0].text(QStringLiteral("startdate")), QStringLiteral("2024-02-02 09:00:00"));
  EXPECT_EQ(rows->rows[0].integer(QStringLiteral("activelevel")), 3);
  EXPECT_EQ(rows->rows[1].text(QStringLiteral("rctitle")), QStringLiteral("会议：预算"));
  EXPECT_EQ(rows->rows[1].text(QStringLiteral("enddate")), QStringLiteral("2024-02-03 09:30:00"));
  EXPECT_EQ(rows->rows[1].integer(QStringLiteral("styletype")), 3);
  // New reminder columns get values on copy: gqwtx is 0 and isalarm is not NULL.
  EXPECT_EQ(rows->rows[1].integer(QStringLiteral("gqwtx")), 0);
  EXPECT_FALSE(rows->rows[1].isNull(QStringLiteral("isalarm")));
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM myrc")), 4);  // the old table stays
}

TEST_F(UpgradeTest, RunningThePreviousReleaseUpgradeAgainIsHarmless) {
  // First pass as a baseline; the title edit afterwards shows whether a second pass recopies
  // rctitle into title.
  auto db = createUser(QStringLiteral("u22"), v22Script(), QStringLiteral("v2.2"));
  ASSERT_TRUE(upgrade(*db, QStringLiteral("v2.2")).failedSteps.isEmpty());
  ASSERT_TRUE(db->exec(QStringLiteral("UPDATE mytask SET title = 'renamed' WHERE rctitle = 't1'")).isOk());
  const QStringList schema = schemaText(*db);

  // Rerunning the v2.2 upgrade must neither recopy the schedule (rctable stays at 2 rows) nor
  // overwrite the user's edited task title.
  const UpgradeOutcome again = upgrade(*db, QStringLiteral("v2.2"));
  EXPECT_TRUE(again.failedSteps.isEmpty()) << again.failedSteps.join(u'\n').toStdString();
  EXPECT_EQ(schemaText(*db), schema);
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM rctable")), 2);
  EXPECT_EQ(text(*db, QStringLiteral("SELECT title FROM mytask WHERE rctitle='t1'")), QStringLiteral("renamed"));
}

// --- older releases ----------------------------------------------------------------------------

TEST_F(UpgradeTest, OldestReleaseIsBroughtToTheCurrentSchemaWithItsDataMoved) {
  // An empty version marks the oldest shape; with the library file present, the upgrade must copy
  // it and then delete it.
  auto db = createUser(QStringLiteral("old"), olderScript(), QString());
  makePubinfo(paths->pubinfoDatabase());
  int started = 0;
  const UpgradeOutcome out = upgrade(*db, QString(), &started);
  EXPECT_TRUE(out.ran);
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(out.failedSteps.isEmpty()) << out.failedSteps.join(u'\n').toStdString();
  EXPECT_EQ(out.dataVersion, QStringLiteral("v2.3"));
  EXPECT_EQ(version(*db), QStringLiteral("v2.3"));
  expectCurrentSchema(*db);

  // Diary pages became top-level documents -1000, -1001, -1002 with enciphered titles.
  EXPECT_FALSE(db->hasTable(QStringLiteral("dyrecordofday")));
  // Diary pages get negative ids; ordering by id descending puts -1000, the first diary row,
  // first.
  auto docs = db->query(QStringLiteral("SELECT id, title, createdate, updatedate, filemsg, nodetype, parentid, nodelevel "
                                       "FROM dydoc WHERE id < 0 ORDER BY id DESC"));
  ASSERT_EQ(docs->size(), 3);
  const QStringList titles = {QStringLiteral("第一天"), QStringLiteral("Second day"), QStringLiteral("第三天 notes")};
  for (int i = 0; i < 3; ++i) {
    const Row& r = docs->rows[i];
    // i = 0, 1, 2 map to ids -1000, -1001, -1002, following the insertion order of dyrecordofday.
    EXPECT_EQ(r.integer(QStringLiteral("id")), -1000 - i);
    // Titles were plain in the diary table and are enciphered in dydoc; decrypting them gives back
    // the original text.
    EXPECT_EQ(r.text(QStringLiteral("title")), encUpgrade(titles[i]));
    EXPECT_EQ(HexDecrypt(r.text(QStringLiteral("title")), FieldKey()), titles[i]);
    EXPECT_EQ(r.text(QStringLiteral("nodetype")), QStringLiteral("2"));
    EXPECT_EQ(r.integer(QStringLiteral("parentid")), 0);
    EXPECT_EQ(r.integer(QStringLiteral("nodelevel")), 1);
  }
  EXPECT_EQ(docs->rows[0].text(QStringLiteral("createdate")), QStringLiteral("2005-01-01 21:00:00"));
  EXPECT_EQ(docs->rows[0].text(QStringLiteral("updatedate")), QStringLiteral("2005-01-02 08:00:00"));
  // The body blob is copied byte for byte. The explicit length 3 keeps the leading zero byte in
  // the expected value.
  EXPECT_EQ(docs->rows[0].blob(QStringLiteral("filemsg")), QByteArray("\x00\xff\x10", 3));
  // The existing document row with id 1 is untouched.
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM dydoc WHERE id = 1 AND title = 'kept'")), 1);

  // Schedule times folded into the dates; an empty end time makes the end equal the start.
  auto rc = [&](int id, const char* col) {
    // Builds the query from a column name and row id, so each check reads one myrc cell.
    return text(*db, QStringLiteral("SELECT %1 FROM myrc WHERE id = %2").arg(QLatin1String(col)).arg(id));
  };
  // Row 30: the start time 08:30 is folded into the start date. The end time is empty, so the end
  // equals the start instead of the old 2024-05-03.
  EXPECT_EQ(rc(30, "startdate"), QStringLiteral("2024-05-01 08:30:00"));
  EXPECT_EQ(rc(30, "enddate"), QStringLiteral("2024-05-01 08:30:00"));
  // The old end date 2024-05-03 is preserved in activedatetime.
  EXPECT_EQ(rc(30, "activedatetime"), QStringLiteral("2024-05-03 00:00:00"));
  // ' 9:05 ' is trimmed and zero-padded to 09:05:00, and the date-only values gain their times.
  EXPECT_EQ(rc(31, "startdate"), QStringLiteral("2024-05-02 09:05:00"));
  EXPECT_EQ(rc(31, "enddate"), QStringLiteral("2024-05-02 10:15:00"));
  // Row 32 has NULL times: the start stays at midnight, and the end again equals the start rather
  // than the old 2024-05-06.
  EXPECT_EQ(rc(32, "startdate"), QStringLiteral("2024-05-04 00:00:00"));
  EXPECT_EQ(rc(32, "enddate"), QStringLiteral("2024-05-04 00:00:00"));
  // All three old columns are dropped once their data is folded in.
  EXPECT_FALSE(db->hasColumn(QStringLiteral("myrc"), QStringLiteral("starttime")));
  EXPECT_FALSE(db->hasColumn(QStringLiteral("myrc"), QStringLiteral("endtime")));
  EXPECT_FALSE(db->hasColumn(QStringLiteral("myrc"), QStringLiteral("username")));
  // updatedate is stamped with the full clock value, date and time.
  EXPECT_EQ(rc(30, "updatedate"), QStringLiteral("2024-03-15 14:05:09"));

  // …and the schedule copy made from the folded rows, without the old festival.
  auto copied = db->query(QStringLiteral("SELECT rctitle, startdate, enddate FROM rctable ORDER BY id"));
  // Three of four rows are copied: row 3 (activetype 4, id below 23) is left out. The copy uses
  // the folded times, as row 30 shows.
  ASSERT_EQ(copied->size(), 3);
  EXPECT_EQ(copied->rows[0].text(QStringLiteral("rctitle")), QStringLiteral("晨会"));
  EXPECT_EQ(copied->rows[0].text(QStringLiteral("startdate")), QStringLiteral("2024-05-01 08:30:00"));
  EXPECT_EQ(copied->rows[0].text(QStringLiteral("enddate")), QStringLiteral("2024-05-01 08:30:00"));

  // Contacts lost the user-name column, not their rows, keys, counter or other index.
  EXPECT_FALSE(db->hasColumn(QStringLiteral("userinfo"), QStringLiteral("username")));
  // Two contacts remain with their original keys 1 and 3.
  auto people = db->query(QStringLiteral("SELECT keyid, uname, updatedate FROM userinfo ORDER BY keyid"));
  ASSERT_EQ(people->size(), 2);
  EXPECT_EQ(people->rows[1].integer(QStringLiteral("keyid")), 3);
  EXPECT_EQ(people->rows[1].text(QStringLiteral("uname")), QStringLiteral("wang"));
  // Contacts also get the clock's full stamp as updatedate.
  EXPECT_EQ(people->rows[0].text(QStringLiteral("updatedate")), QStringLiteral("2024-03-15 14:05:09"));
  // The rebuild keeps the index on uname and removes the index on the dropped username column.
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='userinfo_uname'")), 1);
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='userinfo_username'")), 0);
  // A new contact gets key 4, following the kept key 3.
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO userinfo (uname) VALUES ('new')")).isOk());
  EXPECT_EQ(db->lastInsertId(), 4);

  // The article library came from pubinfo.lcg (without the pictures), and the file is gone.
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM vl_mrmy")), 2);
  EXPECT_EQ(text(*db, QStringLiteral("SELECT nodetitle FROM vl_mrmy WHERE keyid = 2")), encUpgrade(QStringLiteral("天道酬勤")));
  auto article = db->query(QStringLiteral("SELECT * FROM succesinfo"));
  ASSERT_EQ(article->size(), 1);
  // The article keeps its ordering index, dates and body, while the picture blob is not copied.
  EXPECT_EQ(article->first().integer(QStringLiteral("nodeindex")), 3);
  EXPECT_EQ(article->first().text(QStringLiteral("createdate")), QStringLiteral("2003-03-03 00:00:00"));
  EXPECT_EQ(article->first().blob(QStringLiteral("msgfiles")), QByteArray("{\\rtf1 body}"));
  EXPECT_TRUE(article->first().isNull(QStringLiteral("imgfiles")));
  // This user was the only one needing the library file, so it is removed after copying.
  EXPECT_FALSE(QFileInfo::exists(paths->pubinfoDatabase()));
}

TEST_F(UpgradeTest, RunningTheOldestReleaseUpgradeAgainIsHarmless) {
  // Stored version v2.0 also takes the oldest path, because its tables have the old shape.
  auto db = createUser(QStringLiteral("old"), olderScript(), QStringLiteral("v2.0"));
  makePubinfo(paths->pubinfoDatabase());
  ASSERT_TRUE(upgrade(*db, QStringLiteral("v2.0")).failedSteps.isEmpty());
  const QStringList schema = schemaText(*db);
  // Every row of the affected tables, ordered by rowid and flattened to text, so any duplicated,
  // lost or changed value shows up in the comparison.
  auto snapshot = [&] {
    QStringList out;
    for (const char* t : {"dydoc", "myrc", "rctable", "vl_mrmy", "succesinfo", "userinfo", "mytask"}) {
      const auto rows = db->query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(t)));
      for (const Row& r : rows->rows) {
        QStringList v;
        for (const QVariant& x : r.values()) v << x.toString();
        out << v.join(u'|');
      }
    }
    return out;
  };
  const QStringList data = snapshot();
  makePubinfo(paths->pubinfoDatabase());  // even a library file that turns up again is not copied twice

  // A second pass with the same version must leave schema and data identical, even with a
  // populated library file present again.
  const UpgradeOutcome again = upgrade(*db, QStringLiteral("v2.0"));
  EXPECT_TRUE(again.failedSteps.isEmpty()) << again.failedSteps.join(u'\n').toStdString();
  EXPECT_EQ(schemaText(*db), schema);
  EXPECT_EQ(snapshot(), data);
}

TEST_F(UpgradeTest, LibraryFileIsDeletedWithoutCopyingWhenTheTablesExist) {
  // A current-schema database whose version is still v2.1 and which already has its own library
  // row.
  auto db = create(paths->userDatabase(QStringLiteral("full")));
  ASSERT_TRUE(CreateSchema(*db).isOk());
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO usermsg (field1) VALUES ('v2.1')")).isOk());
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO vl_mrmy (keyid, nodetitle) VALUES (100, 'mine')")).isOk());
  makePubinfo(paths->pubinfoDatabase());

  // Because the library tables already exist, the file is deleted without copying: the user's
  // single row stays and succesinfo remains empty.
  const UpgradeOutcome out = upgrade(*db, QStringLiteral("v2.1"));
  EXPECT_TRUE(out.failedSteps.isEmpty()) << out.failedSteps.join(u'\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(paths->pubinfoDatabase()));
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM vl_mrmy")), 1);
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM succesinfo")), 0);
  // The version still advances to v2.3.
  EXPECT_EQ(version(*db), QStringLiteral("v2.3"));
}

// The library file is shared by every user of the installation, and may be unreadable.
TEST_F(UpgradeTest, LibraryFileIsKeptWhileItCannotBeReadOrAnotherUserStillNeedsIt) {
  {
    // Unreadable: the user gets empty tables, the file stays for a later look.
    QFile f(paths->pubinfoDatabase());
    // 4096 bytes of 'x' give a file the upgrade cannot read as the library database.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
  }
  auto first = createUser(QStringLiteral("first"), olderScript(), QString());
  // An unreadable library is not a failed step: the upgrade records a note, creates empty library
  // tables, keeps the file and still reaches v2.3.
  UpgradeOutcome out = upgrade(*first, QString());
  EXPECT_TRUE(out.failedSteps.isEmpty()) << out.failedSteps.join(u'\n').toStdString();
  EXPECT_FALSE(out.notes.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(paths->pubinfoDatabase()));
  EXPECT_TRUE(first->hasTable(QStringLiteral("vl_mrmy")));
  EXPECT_EQ(version(*first), QStringLiteral("v2.3"));

  // Readable, but a second old user has not upgraded yet: copied here, kept for them.
  QFile::remove(paths->pubinfoDatabase());
  // Replaces the unreadable file with a readable one before two more old-shape users are created.
  makePubinfo(paths->pubinfoDatabase());
  auto second = createUser(QStringLiteral("second"), olderScript(), QString());
  auto third = createUser(QStringLiteral("third"), olderScript(), QString());
  // While the third user's database still has the old shape, the second user's upgrade copies the
  // library but keeps the file.
  out = upgrade(*second, QString());
  EXPECT_TRUE(out.failedSteps.isEmpty());
  EXPECT_EQ(count(*second, QStringLiteral("SELECT count(*) FROM vl_mrmy")), 2);
  EXPECT_TRUE(QFileInfo::exists(paths->pubinfoDatabase()));
  // The last one to need it consumes it.
  out = upgrade(*third, QString());
  EXPECT_TRUE(out.failedSteps.isEmpty());
  EXPECT_EQ(count(*third, QStringLiteral("SELECT count(*) FROM vl_mrmy")), 2);
  EXPECT_FALSE(QFileInfo::exists(paths->pubinfoDatabase()));
}

TEST_F(UpgradeTest, DiaryTitleThatCannotBeEncipheredAsItIsKeepsAllItsCharacters) {
  // A title whose last byte equals the key's XOR byte has no exact cipher text.
  const QString awkward = QStringLiteral("日记") + QChar(char16_t(KeyXorByte(FieldKey())));
  // Precondition: this title really has no exact cipher text.
  ASSERT_FALSE(HexEncrypt(awkward, FieldKey()).isOk());
  // A minimal old database with only usermsg and dyrecordofday; the upgrade must create every
  // other table from nothing.
  auto db = createUser(QStringLiteral("old"),
                       QStringLiteral("CREATE TABLE usermsg (id INTEGER PRIMARY KEY AUTOINCREMENT, field1 TEXT, username TEXT, password TEXT);"
                                      "CREATE TABLE dyrecordofday (dytitle TEXT, dydatetime DATETIME);"),
                       QStringLiteral("v1"));
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO dyrecordofday VALUES (?, '2006-06-06 06:06:06')"), {awkward}).isOk());
  const UpgradeOutcome out = upgrade(*db, QStringLiteral("v1"));
  EXPECT_TRUE(out.failedSteps.isEmpty()) << out.failedSteps.join(u'\n').toStdString();
  // The altered title is reported as the single note, not as a failure.
  EXPECT_EQ(out.notes.size(), 1);
  // The stored title decrypts to the original plus a trailing space, so every original character
  // is kept and the value can be enciphered.
  EXPECT_EQ(HexDecrypt(text(*db, QStringLiteral("SELECT title FROM dydoc WHERE id = -1000")), FieldKey()), awkward + u' ');
  expectCurrentSchema(*db);
}

// --- failures ----------------------------------------------------------------------------------

TEST_F(UpgradeTest, FailedStepKeepsItsDataAndTheVersionSoTheNextLoginRetries) {
  // v2.0 database with the full oldest shape, used to show that steps fail independently.
  auto db = createUser(QStringLiteral("old"), olderScript(), QStringLiteral("v2.0"));
  // Block the diary copy half-way: the second insert into dydoc fails.
  ASSERT_TRUE(db->exec(QStringLiteral("CREATE TRIGGER block BEFORE INSERT ON dydoc WHEN NEW.id = -1001 "
                                      "BEGIN SELECT RAISE(ABORT, 'disk says no'); END"))
                  .isOk());
  // Exactly one step fails, and its description begins with the diary table's name.
  UpgradeOutcome out = upgrade(*db, QStringLiteral("v2.0"));
  ASSERT_EQ(out.failedSteps.size(), 1);
  EXPECT_TRUE(out.failedSteps.first().startsWith(QLatin1String("dyrecordofday")));
  // A failed step keeps the old version, both returned and stored, so the next login retries.
  EXPECT_EQ(out.dataVersion, QStringLiteral("v2.0"));
  EXPECT_EQ(version(*db), QStringLiteral("v2.0"));
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM dyrecordofday")), 3);
  // Although only the insert of id -1001 was blocked, -1000 is gone too: the diary step is undone
  // as a whole, and dyrecordofday keeps its three rows and plain titles.
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM dydoc WHERE id < 0")), 0);
  EXPECT_EQ(text(*db, QStringLiteral("SELECT dytitle FROM dyrecordofday WHERE id = 1")), QStringLiteral("第一天"));
  // Independent steps went ahead.
  EXPECT_EQ(text(*db, QStringLiteral("SELECT startdate FROM myrc WHERE id = 30")), QStringLiteral("2024-05-01 08:30:00"));

  ASSERT_TRUE(db->exec(QStringLiteral("DROP TRIGGER block")).isOk());
  // After the trigger is gone, a retry with the same version finishes the diary move and reaches
  // v2.3.
  out = upgrade(*db, QStringLiteral("v2.0"));
  EXPECT_TRUE(out.failedSteps.isEmpty()) << out.failedSteps.join(u'\n').toStdString();
  EXPECT_EQ(version(*db), QStringLiteral("v2.3"));
  EXPECT_FALSE(db->hasTable(QStringLiteral("dyrecordofday")));
  // All three diary pages arrive exactly once.
  EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM dydoc WHERE id BETWEEN -1002 AND -1000")), 3);
  // The times were folded once, not twice.
  EXPECT_EQ(text(*db, QStringLiteral("SELECT startdate FROM myrc WHERE id = 30")), QStringLiteral("2024-05-01 08:30:00"));
}

TEST_F(UpgradeTest, ScheduleIsNotCopiedBeforeItsTimesAreFolded) {
  // Every update of myrc is blocked, so time folding fails at its first row.
  auto db = createUser(QStringLiteral("old"), olderScript(), QStringLiteral("v2.0"));
  ASSERT_TRUE(db->exec(QStringLiteral("CREATE TRIGGER block BEFORE UPDATE ON myrc "
                                      "BEGIN SELECT RAISE(ABORT, 'no'); END"))
                  .isOk());
  UpgradeOutcome out = upgrade(*db, QStringLiteral("v2.0"));
  EXPECT_FALSE(out.failedSteps.isEmpty());
  // The schedule copy depends on the folded times, so it does not run at all: rctable is never
  // created and starttime keeps its original value.
  EXPECT_FALSE(db->hasTable(QStringLiteral("rctable")));
  EXPECT_TRUE(db->hasColumn(QStringLiteral("myrc"), QStringLiteral("starttime")));
  EXPECT_EQ(text(*db, QStringLiteral("SELECT starttime FROM myrc WHERE id = 30")), QStringLiteral("08:30"));
  EXPECT_EQ(version(*db), QStringLiteral("v2.0"));

  ASSERT_TRUE(db->exec(QStringLiteral("DROP TRIGGER block")).isOk());
  // Once folding can run, the retry creates rctable from the folded rows, so the copied start
  // includes 08:30.
  out = upgrade(*db, QStringLiteral("v2.0"));
  EXPECT_TRUE(out.failedSteps.isEmpty()) << out.failedSteps.join(u'\n').toStdString();
  EXPECT_EQ(text(*db, QStringLiteral("SELECT startdate FROM rctable WHERE rctitle = '晨会'")), QStringLiteral("2024-05-01 08:30:00"));
}

TEST(DropColumnTest, RebuildKeepsRowsKeyCounterAndOtherIndexes) {
  QTemporaryDir dir;
  // A standalone database with its own key and none of the upgrade fixture.
  auto opened = Database::open(dir.filePath(QStringLiteral("d.lcg")), QByteArrayLiteral("k"), Database::Mode::CreateIfMissing);
  ASSERT_TRUE(opened.isOk());
  auto db = std::move(opened).value();
  // Deleting id 3 leaves the largest id at 2 while the AUTOINCREMENT counter is at 3. Index t_gone
  // covers the dropped column together with a.
  ASSERT_TRUE(db->execScript(QStringLiteral(
                                 "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT NOT NULL DEFAULT 'x', "
                                 "  gone BLOB, b BOOLEAN DEFAULT 0);"
                                 "CREATE INDEX t_a ON t (a); CREATE INDEX t_gone ON t (gone, a);"
                                 "INSERT INTO t (a, gone, b) VALUES ('一', x'01', 1), ('二', NULL, 0), ('三', x'02', 1);"
                                 "DELETE FROM t WHERE id = 3;"))
                  .isOk());
  // The column name is matched case-insensitively: 'GONE' removes 'gone'.
  ASSERT_TRUE(DropColumn(*db, QStringLiteral("t"), QStringLiteral("GONE")).isOk());
  // The remaining columns keep their original order.
  EXPECT_EQ(*db->columnNames(QStringLiteral("t")), (QStringList{QStringLiteral("id"), QStringLiteral("a"), QStringLiteral("b")}));
  // Each row is id, a and b run together, rows joined by commas: 1一1,2二0. Rows and values survive
  // the rebuild.
  EXPECT_EQ(db->scalar(QStringLiteral("SELECT group_concat(id || a || b) FROM t"))->toString(), QStringLiteral("1一1,2二0"));
  EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='t_a'"))->toInt(), 1);
  // An index that includes the dropped column is removed entirely, even though it also covered a.
  EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='t_gone'"))->toInt(), 0);
  // No temporary rebuild table is left behind.
  EXPECT_FALSE(db->hasTable(QStringLiteral("t_velora_rebuild")));
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO t (b) VALUES (1)")).isOk());
  // The next id is 4, not 3, so the AUTOINCREMENT counter carried over.
  EXPECT_EQ(db->lastInsertId(), 4);  // 3 was used once
  // The NOT NULL DEFAULT 'x' on a is kept, so an insert without a gets 'x'.
  EXPECT_EQ(db->scalar(QStringLiteral("SELECT a FROM t WHERE id = 4"))->toString(), QStringLiteral("x"));
  // id is still the primary key, so inserting a duplicate id fails.
  EXPECT_FALSE(db->exec(QStringLiteral("INSERT INTO t (id) VALUES (1)")).isOk());  // still the key
  // Dropping a column or table that does not exist succeeds and changes nothing.
  EXPECT_TRUE(DropColumn(*db, QStringLiteral("t"), QStringLiteral("nosuch")).isOk());
  EXPECT_TRUE(DropColumn(*db, QStringLiteral("nosuch"), QStringLiteral("a")).isOk());
}

}  // namespace

// Indexes added by a later release reach a database that is already at the current data version.
TEST_F(UpgradeTest, CurrentDatabaseGainsMissingIndexesAtLogin) {
  // A current-schema database at v2.3 from which four indexes are then dropped.
  auto db = create(paths->userDatabase(QStringLiteral("idx")));
  ASSERT_TRUE(CreateSchema(*db).isOk());
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO usermsg (field1) VALUES ('v2.3')")).isOk());
  const QStringList added = {QStringLiteral("rctable_gqwtx_isalarm_alarmdate_idx"),
                             QStringLiteral("usertable_startdate_idx"),
                             QStringLiteral("userinfo_uisalart_udtfmt_uhsr_idx"),
                             QStringLiteral("userinfo_jnrtx_ujhjnr_idx")};
  // quoteIdentifier wraps each index name before it is spliced into DROP INDEX.
  for (const QString& name : added) ASSERT_TRUE(db->exec(QStringLiteral("DROP INDEX ") + quoteIdentifier(name)).isOk());

  // At the current version no upgrade runs (ran stays false), yet missing indexes are created at
  // login.
  const UpgradeOutcome out = upgrade(*db, QStringLiteral("v2.3"));
  EXPECT_TRUE(out.failedSteps.isEmpty()) << out.failedSteps.join(u'\n').toStdString();
  EXPECT_FALSE(out.ran);
  // Each dropped index exists again, and a failure names the missing one.
  for (const QString& name : added)
    EXPECT_EQ(count(*db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='") + name +
                             u'\''),
              1)
        << name.toStdString();
}
