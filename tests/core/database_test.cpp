/*
 * Exercises the encrypted database wrapper from a gtest fixture that works inside a fresh
 * temporary folder for each test. Helpers create a keyed file, fill a table t with numbered rows,
 * hash or read raw files, and list leftover temporary or journal files. Tests then reopen files by
 * path and key to check what persisted. The checks cover refusing unreadable files without
 * touching them, binding parameters and their types, nested transactions, RunQuery's split between
 * select and execute, backups taken while another writer is open, compaction, and date text. Every
 * "left alone" check compares SHA-256 hashes taken before and after the call.
 */
#include "storage/database.h"
#include "test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace velora;
using namespace velora::db;
using velora::test::writeFile;

namespace {

// Shared key for most files; tests that need a mismatch pass a different literal and expect the
// open to fail.
const QByteArray kKey = QByteArrayLiteral("tqrpz7263");

// Hashes the whole file, so a before/after comparison catches any change in content. A file that
// cannot be opened hashes to an empty array, so a missing file only compares equal to another
// missing one.
QByteArray fileHash(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Reads raw bytes so the tests can inspect what is on disk; returns empty when the file cannot be
// opened.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens an existing file in the default mode and records a non-fatal failure with the library's
// message. On failure it returns null after the EXPECT has already logged why.
std::unique_ptr<Database> openOk(const QString& path, const QByteArray& key) {
  auto db = Database::open(path, key);
  EXPECT_TRUE(db.isOk()) << db.error().toStdString();
  return db ? std::move(db).value() : nullptr;
}


// Each test gets its own QTemporaryDir, removed with the fixture, so names like user.lcg can be
// reused across tests without clashing.
class DatabaseTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // The default name is the file most tests share; other names keep extra files apart within one
  // test.
  QString path(const QString& name = QStringLiteral("user.lcg")) const { return dir.filePath(name); }

  // Uses CreateIfMissing, unlike openOk, so this is the helper that brings a new file into
  // existence.
  std::unique_ptr<Database> create(const QString& p, const QByteArray& key = kKey) {
    auto db = Database::open(p, key, Database::Mode::CreateIfMissing);
    EXPECT_TRUE(db.isOk()) << db.error().toStdString();
    return db ? std::move(*db) : nullptr;
  }

  // A small database with one table of rows 1..n.
  QString makeDb(int n, const QString& name = QStringLiteral("user.lcg")) {
    auto db = create(path(name));
    // AUTOINCREMENT starts ids at 1 and never reuses them. The compaction test relies on this when
    // it expects id 401 after 400 rows were inserted and most were deleted.
    EXPECT_TRUE(db->exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, data BLOB)")).isOk());
    // All inserts run in one transaction, so a failing insert undoes the whole fill; the first
    // failing Status is returned unchanged.
    EXPECT_TRUE(db->transaction([&]() -> Status {
                    for (int i = 1; i <= n; ++i) {
                      // Each row gets a numbered text name and a 200-byte blob filled with
                      // char(i), so a row's data can be checked by id later: row 3 holds 200 bytes
                      // of value 3.
                      if (Status st = db->exec(QStringLiteral("INSERT INTO t (name, data) VALUES (?, ?)"),
                                               {QStringLiteral("名字%1").arg(i), QByteArray(200, char(i))});
                          !st)
                        return st;
                    }
                    return Status::ok();
                  }).isOk());
    // Returns the path rather than the handle, so the database closes when db leaves scope and
    // tests reopen it themselves.
    return path(name);
  }

  // Lists files in the temp folder, hidden ones included, whose names contain .tmp or end in
  // -journal; the tests treat these as traces of an unfinished write.
  QStringList leftovers() const {
    QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    // removeIf drops every name that matches neither pattern, leaving just those candidates.
    names.removeIf([](const QString& n) { return !n.contains(QLatin1String(".tmp")) && !n.endsWith(QLatin1String("-journal")); });
    return names;
  }
};

// --- opening ---------------------------------------------------------------------------------

TEST_F(DatabaseTest, CreatedFileIsEncryptedAndReopensWithItsKey) {
  {
    // The inner scope closes the database before its raw bytes are read, so whatever it wrote is
    // on disk.
    auto db = create(path());
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE secret (v TEXT)")).isOk());
    ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO secret VALUES (?)"), {QStringLiteral("plain-marker-xyz")}).isOk());
  }
  const QByteArray raw = fileBytes(path());
  ASSERT_FALSE(raw.isEmpty());
  // A plain SQLite file begins with this header text. Its absence, together with the missing
  // marker, shows the pages are enciphered.
  EXPECT_FALSE(raw.startsWith("SQLite format 3"));
  EXPECT_FALSE(raw.contains("plain-marker-xyz"));

  // Reopening with the same key in the default mode must read the stored text back.
  auto again = Database::open(path(), kKey);
  ASSERT_TRUE(again.isOk()) << again.error().toStdString();
  auto v = (*again)->scalar(QStringLiteral("SELECT v FROM secret"));
  ASSERT_TRUE(v.isOk());
  EXPECT_EQ(v->toString(), QStringLiteral("plain-marker-xyz"));
}

TEST_F(DatabaseTest, NewDatabaseIsWrittenAtOnceSoItCanBeOpenedAsExisting) {
  { auto db = create(path()); }
  // A nonzero size right after creation shows the first page was written at once and not deferred
  // until a first table.
  EXPECT_GT(QFileInfo(path()).size(), 0);
  EXPECT_TRUE(Database::open(path(), kKey).isOk());
  // A different key on the same file fails, so the key is checked when the file is opened.
  EXPECT_FALSE(Database::open(path(), QByteArrayLiteral("other")).isOk());
}

// Files that are not a database under this key: refused with a message, and left exactly as they were.
TEST_F(DatabaseTest, UnreadableFilesAreRefusedToldApartAndLeftUntouched) {
  // Enough rows for several pages, so a cut-short copy still has a whole first page.
  const QString good = makeDb(60, QStringLiteral("good.lcg"));
  const QByteArray bytes = fileBytes(good);
  // Over two 4096-byte pages, so both the first-page-only copy and the copy missing its last 100
  // bytes are shorter than the real file.
  ASSERT_GT(bytes.size(), 8 * 1024);
  QByteArray damaged = bytes;
  for (int i = 0; i < 64; ++i) damaged[i] = char(damaged[i] ^ 0x5a);  // the first page's salt and header
  // Each case gives the bytes to write, the key to try and the failure kind that open must report.
  struct Case {
    const char* name;
    QByteArray bytes;
    QByteArray key;
    OpenFailure why;
  };
  const Case cases[] = {
      {"wrong key", bytes, QByteArrayLiteral("wrong-key"), OpenFailure::WrongKey},
      // Without the key a damaged first page cannot be told from a wrong key.
      {"damaged first page", damaged, kKey, OpenFailure::WrongKey},
      {"text file", QByteArrayLiteral("这不是数据库\nhello world\n").repeated(100), kKey, OpenFailure::Damaged},
      {"plain sqlite header", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0'), kKey, OpenFailure::Damaged},
      {"empty file", QByteArray(), kKey, OpenFailure::Damaged},
      {"cut short at a page", bytes.left(4096), kKey, OpenFailure::Damaged},
      {"cut short mid-page", bytes.left(bytes.size() - 100), kKey, OpenFailure::Damaged},
  };
  // The same file name is rewritten for every case, so the message check can look for case.lcg and
  // each case starts from its own bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString p = path(QStringLiteral("case.lcg"));
    writeFile(p, c.bytes);
    // The hash is taken before opening and compared afterwards to show the failed open wrote
    // nothing.
    const QByteArray before = fileHash(p);
    // Starts at None, so an open that never sets the out parameter fails the comparison.
    OpenFailure why = OpenFailure::None;
    // OpenExisting plus the out pointer lets the test tell WrongKey from Damaged without parsing
    // the message text.
    auto db = Database::open(p, c.key, Database::Mode::OpenExisting, &why);
    ASSERT_FALSE(db.isOk());
    EXPECT_EQ(why, c.why);
    // A wrong key gives one fixed message with no file name; a damaged file gives a message that
    // names the file.
    if (c.why == OpenFailure::WrongKey) {
      EXPECT_EQ(db.error(), QStringLiteral("无法打开数据库：密码错误或文件已损坏"));
    } else {
      EXPECT_TRUE(db.error().contains(QStringLiteral("已损坏"))) << db.error().toStdString();
      EXPECT_TRUE(db.error().contains(QStringLiteral("case.lcg")));
    }
    EXPECT_EQ(fileHash(p), before);
    // The size check catches truncation or padding as well as changed content.
    EXPECT_EQ(QFileInfo(p).size(), c.bytes.size());
    // No journal beside the file shows the open attempt never began a write.
    EXPECT_FALSE(QFileInfo::exists(p + QStringLiteral("-journal")));
  }
}

TEST_F(DatabaseTest, MissingFileIsNotCreatedWhenOpeningExisting) {
  const QString p = path(QStringLiteral("nobody.lcg"));
  // OpenExisting on a path that does not exist must fail and must not create the file.
  auto db = Database::open(p, kKey, Database::Mode::OpenExisting);
  ASSERT_FALSE(db.isOk());
  // The message must say the file does not exist.
  EXPECT_TRUE(db.error().contains(QStringLiteral("不存在")));
  EXPECT_FALSE(QFileInfo::exists(p));
  // A folder path is refused in the default mode as well.
  EXPECT_FALSE(Database::open(dir.path(), kKey).isOk());  // a folder
}

// --- values ----------------------------------------------------------------------------------

// Rows rewritten with their own content skip the zeroing of freed pages; every other write keeps
// it, also after the rewrite failed.
TEST_F(DatabaseTest, FreedPagesAreZeroedAgainAfterARewriteThatReusesThem) {
  // Three rows of 200-byte blobs; inside the rewrite, row 1 grows to 5000 bytes.
  auto db = Database::open(makeDb(3), kKey);
  ASSERT_TRUE(db.isOk());
  // Reads the connection's current secure_delete setting as an int, where 1 means freed pages are
  // zeroed.
  auto zeroing = [&] { return (*db)->scalar(QStringLiteral("PRAGMA secure_delete"))->toInt(); };
  ASSERT_EQ(zeroing(), 1);  // the library's default, which the rest of the program relies on
  int inside = -1;
  // withFreedPagesReused returns a Status that converts to bool. The callback runs with zeroing
  // switched off, which inside records.
  EXPECT_TRUE((*db)->withFreedPagesReused([&] {
    inside = zeroing();
    return (*db)->exec(QStringLiteral("UPDATE t SET data=? WHERE id=1"), {QByteArray(5000, 'x')});
  }));
  // A value of 0 inside the callback shows the setting was switched only for the duration of the
  // call.
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(zeroing(), 1);
  // A callback that fails still has zeroing restored to 1 afterwards, and its failure comes back
  // as false.
  EXPECT_FALSE((*db)->withFreedPagesReused([&] { return Status::fail(QStringLiteral("no")); }));
  EXPECT_EQ(zeroing(), 1);
  // The 5000-byte update from the successful call persists.
  EXPECT_EQ((*db)->scalar(QStringLiteral("SELECT length(data) FROM t WHERE id=1"))->toInt(), 5000);
}

TEST_F(DatabaseTest, ParametersRoundTripWithTheirTypes) {
  auto db = create(path());
  ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE v (x)")).isOk());
  // Ten bytes including embedded zeros and 0xff; the explicit length keeps the literal from
  // stopping at the first zero byte.
  const QByteArray blob("\0\x01\xff\0binary", 10);
  struct Case {
    const char* name;
    QVariant in;
    QVariant expected;
  };
  // expected is what reading back yields. Bools and ints return as qint64, date-times and dates as
  // dash-separated text with a space before the time, and typed-null or invalid values as null.
  const Case cases[] = {
      {"chinese text", QStringLiteral("成功今日：日程表、任务"), QStringLiteral("成功今日：日程表、任务")},
      {"blob with zero bytes", blob, blob},
      {"empty blob", QByteArray(""), QByteArray("")},
      {"null", QVariant(), QVariant()},
      {"typed null", QVariant(QMetaType::fromType<QString>()), QVariant()},
      {"true", true, qint64(1)},
      {"false", false, qint64(0)},
      {"int", -42, qint64(-42)},
      {"int64 max", std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
      {"double", 2.5, 2.5},
      {"date-time", QDateTime(QDate(2024, 2, 29), QTime(8, 30, 5)), QStringLiteral("2024-02-29 08:30:05")},
      {"date", QDate(2007, 5, 3), QStringLiteral("2007-05-03")},
      {"invalid date-time", QDateTime(), QVariant()},
      {"empty text", QStringLiteral(""), QStringLiteral("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is emptied first, so scalar sees only this case's row.
    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM v")).isOk());
    ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO v VALUES (?)"), {c.in}).isOk());
    auto out = db->scalar(QStringLiteral("SELECT x FROM v"));
    ASSERT_TRUE(out.isOk());
    // Nullness is compared first; type and value are compared only for non-null cases.
    EXPECT_EQ(out->isNull(), c.expected.isNull());
    if (!c.expected.isNull()) {
      // The type is compared separately because QVariant equality alone can treat different
      // numeric types as equal.
      EXPECT_EQ(out->metaType(), c.expected.metaType());
      EXPECT_EQ(*out, c.expected);
    }
  }
}

TEST_F(DatabaseTest, ValuesAreNeverSqlText) {
  auto db = create(path());
  ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE users (name TEXT)")).isOk());
  // Text with quotes, a semicolon and a comment marker. Bound as a parameter, it must be stored
  // verbatim and the table must survive.
  const QString hostile = QStringLiteral("x\"); DROP TABLE users; --'");
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO users VALUES (?)"), {hostile}).isOk());
  EXPECT_TRUE(db->hasTable(QStringLiteral("users")));
  // Matching by the same value, bound as a parameter, confirms the text was stored exactly.
  auto rows = db->query(QStringLiteral("SELECT name FROM users WHERE name = ?"), {hostile});
  ASSERT_TRUE(rows.isOk());
  ASSERT_EQ(rows->size(), 1);
  EXPECT_EQ(rows->first().text(QStringLiteral("NAME")), hostile);  // column lookup ignores case
}

TEST_F(DatabaseTest, MisuseIsReportedNotIgnored) {
  auto db = create(path());
  ASSERT_TRUE(db->exec(QStringLiteral("CREATE TABLE t (a, b)")).isOk());
  // The number of bound values must equal the number of placeholders, in either direction.
  EXPECT_FALSE(db->exec(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1}).isOk());        // too few
  EXPECT_FALSE(db->exec(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, 2, 3}).isOk());  // too many
  // A second statement would otherwise be dropped silently.
  EXPECT_FALSE(db->exec(QStringLiteral("INSERT INTO t VALUES (1,2); DELETE FROM t")).isOk());
  // A QStringList maps to no column type, so binding it must fail rather than be converted.
  EXPECT_FALSE(db->exec(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {QVariant::fromValue(QStringList()), 1}).isOk());
  EXPECT_FALSE(db->query(QStringLiteral("SELECT nope FROM t")).isOk());
  // A trailing comment after the single statement is not a second statement, so the call is
  // accepted and inserts one row.
  EXPECT_TRUE(db->exec(QStringLiteral("INSERT INTO t VALUES (1,2);  -- trailing comment")).isOk());
  auto n = db->scalar(QStringLiteral("SELECT count(*) FROM t"));
  // Only that insert ran; none of the refused calls above left a row.
  EXPECT_EQ(n->toInt(), 1);
}

TEST_F(DatabaseTest, QueryKeepsColumnNamesWithoutRowsAndForEachStopsEarly) {
  makeDb(5);
  auto db = Database::open(path(), kKey);
  ASSERT_TRUE(db.isOk());
  // A query with no rows still reports its column names in SELECT order.
  auto none = (*db)->query(QStringLiteral("SELECT id, name FROM t WHERE id < 0"));
  ASSERT_TRUE(none.isOk());
  EXPECT_TRUE(none->isEmpty());
  EXPECT_EQ(none->columns, (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
  int seen = 0;
  // The callback's return says whether to continue. Id 1 returns true and id 2 returns false, so
  // the walk stops after two of the five rows.
  ASSERT_TRUE((*db)->forEach(QStringLiteral("SELECT id FROM t ORDER BY id"), {}, [&](const Row& r) {
    ++seen;
    return r.integer(QStringLiteral("id")) < 2;
  }).isOk());
  EXPECT_EQ(seen, 2);
  // scalar on an empty result gives a null value, not an error.
  EXPECT_TRUE((*db)->scalar(QStringLiteral("SELECT id FROM t WHERE id < 0"))->isNull());
}

TEST_F(DatabaseTest, TableAndColumnIntrospection) {
  auto db = create(path());
  // execScript runs several statements, where exec refuses a second one.
  ASSERT_TRUE(db->execScript(QStringLiteral("CREATE TABLE zeta (b INTEGER, a TEXT); CREATE TABLE alpha (x BLOB);"
                                            "CREATE TABLE counter (id INTEGER PRIMARY KEY AUTOINCREMENT);"))
                  .isOk());
  // Tables come back in creation order, not sorted. The sqlite_sequence table that AUTOINCREMENT
  // creates is left out.
  EXPECT_EQ(*db->tableNames(), (QStringList{QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("counter")}));
  // Columns come back in declaration order.
  EXPECT_EQ(*db->columnNames(QStringLiteral("zeta")), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
  // An unknown table gives an empty list, not an error.
  EXPECT_TRUE(db->columnNames(QStringLiteral("missing"))->isEmpty());
  // Table and column lookups ignore case.
  EXPECT_TRUE(db->hasTable(QStringLiteral("ZETA")));
  EXPECT_FALSE(db->hasTable(QStringLiteral("sqlite_sequence")));
  EXPECT_TRUE(db->hasColumn(QStringLiteral("zeta"), QStringLiteral("A")));
  EXPECT_FALSE(db->hasColumn(QStringLiteral("zeta"), QStringLiteral("c")));
  EXPECT_FALSE(db->hasColumn(QStringLiteral("missing"), QStringLiteral("a")));
}

// --- transactions ----------------------------------------------------------------------------

TEST_F(DatabaseTest, FailedTransactionLeavesDataAsItWas) {
  makeDb(2);
  auto db = openOk(path(), kKey);
  // Returns -1 if the count query fails, so a broken connection shows up as a mismatch instead of
  // a dereferenced error.
  auto count = [&] {
    const auto n = db->scalar(QStringLiteral("SELECT count(*) FROM t"));
    return n ? n->toInt() : -1;
  };

  // Two successful statements and then a failing one: the returned failure must undo both.
  Status st = db->transaction([&]() -> Status {
    EXPECT_TRUE(db->exec(QStringLiteral("INSERT INTO t (name) VALUES ('a')")).isOk());
    EXPECT_TRUE(db->exec(QStringLiteral("DELETE FROM t WHERE id = 1")).isOk());
    return db->exec(QStringLiteral("INSERT INTO nosuchtable VALUES (1)"));
  });
  EXPECT_FALSE(st.isOk());
  // No transaction is left open after the rollback.
  EXPECT_FALSE(db->inTransaction());
  EXPECT_EQ(count(), 2);

  // An exception from the callback propagates out of transaction, and the DELETE before it is
  // rolled back too.
  EXPECT_THROW(db->transaction([&]() -> Status {
    (void)db->exec(QStringLiteral("DELETE FROM t"));
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  EXPECT_FALSE(db->inTransaction());
  EXPECT_EQ(count(), 2);

  // The connection works normally after both failures; one insert brings the count from 2 to 3.
  EXPECT_TRUE(db->transaction([&] { return db->exec(QStringLiteral("INSERT INTO t (name) VALUES ('b')")); }).isOk());
  EXPECT_EQ(count(), 3);
}

TEST_F(DatabaseTest, NestedTransactionsUndoOnlyTheFailedPartUnlessTheOuterFails) {
  // An empty table t; ids start at 1, so ORDER BY id gives insertion order.
  makeDb(0);
  auto db = openOk(path(), kKey);
  auto names = [&] {
    QStringList out;
    const auto rows = db->query(QStringLiteral("SELECT name FROM t ORDER BY id"));
    for (const Row& r : rows->rows) out << r.text(QStringLiteral("name"));
    return out;
  };
  auto insert = [&](const char* n) { return db->exec(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QString::fromLatin1(n)}); };

  // The inner failure undoes only its own insert while the outer call continues. A later inner
  // success is kept, so two names remain.
  ASSERT_TRUE(db->transaction([&]() -> Status {
    EXPECT_TRUE(insert("outer").isOk());
    const Status inner = db->transaction([&]() -> Status {
      EXPECT_TRUE(insert("inner-undone").isOk());
      return Status::fail(QStringLiteral("inner fails"));
    });
    EXPECT_FALSE(inner.isOk());
    EXPECT_TRUE(db->transaction([&] { return insert("inner-kept"); }).isOk());
    return Status::ok();
  }).isOk());
  EXPECT_EQ(names(), (QStringList{QStringLiteral("outer"), QStringLiteral("inner-kept")}));

  // An inner call that succeeded is still undone when the enclosing call fails, leaving the
  // earlier two names.
  EXPECT_FALSE(db->transaction([&]() -> Status {
    EXPECT_TRUE(db->transaction([&] { return insert("committed-inner"); }).isOk());
    return Status::fail(QStringLiteral("outer fails"));
  }).isOk());
  EXPECT_EQ(names(), (QStringList{QStringLiteral("outer"), QStringLiteral("inner-kept")}));
}

// --- RunQuery --------------------------------------------------------------------------------

TEST_F(DatabaseTest, RunQueryOpensSelectsAndExecutesEverythingElse) {
  makeDb(3);
  auto db = openOk(path(), kKey);
  // Query carries its database pointer, SQL, parameters, rows, active flag and last error between
  // calls.
  Query q;
  q.db = db.get();

  // Leading spaces and lowercase are allowed before SELECT; the rows load and the text is stored
  // unchanged in sql.
  EXPECT_TRUE(RunQuery(q, QStringLiteral("  SELECT * from t")));
  EXPECT_TRUE(q.active);
  EXPECT_EQ(q.rows.size(), 3);
  EXPECT_EQ(q.sql, QStringLiteral("  SELECT * from t"));

  // Mixed case after a newline and a tab still counts as a select; the parameter list binds 2.
  EXPECT_TRUE(RunQuery(q, QStringLiteral("\n\tsElEcT id from t where id = ?"), {2}));
  ASSERT_EQ(q.rows.size(), 1);
  EXPECT_EQ(q.rows.first().integer(QStringLiteral("id")), 2);

  // Anything not starting with the six letters is executed: its rows are not opened.
  EXPECT_TRUE(RunQuery(q, QStringLiteral("update t set name = ? where id = 1"), {QStringLiteral("新")}));
  EXPECT_FALSE(q.active);
  EXPECT_TRUE(q.rows.isEmpty());
  // A WITH query returns rows but is still only executed, so active stays false.
  EXPECT_TRUE(RunQuery(q, QStringLiteral("with x as (select 1) select * from x")));
  EXPECT_FALSE(q.active);

  // Empty text reuses the query's own SQL (and parameters).
  q.sql = QStringLiteral("select name from t where id = ?");
  q.params = {1};
  // Runs the stored select with id 1, which now reads the text written by the update above.
  EXPECT_TRUE(RunQuery(q));
  ASSERT_EQ(q.rows.size(), 1);
  EXPECT_EQ(q.rows.first().text(QStringLiteral("name")), QStringLiteral("新"));

  // A failure closes the rows that were open and reports without throwing.
  EXPECT_FALSE(RunQuery(q, QStringLiteral("select * from missing")));
  EXPECT_FALSE(q.active);
  EXPECT_TRUE(q.rows.isEmpty());
  EXPECT_FALSE(q.lastError.isEmpty());
  // A failing statement that is not a select also returns false.
  EXPECT_FALSE(RunQuery(q, QStringLiteral("delete from missing")));
}

TEST_F(DatabaseTest, RunQueryWithNothingToRunFails) {
  makeDb(1);
  auto db = openOk(path(), kKey);
  Query q;
  q.db = db.get();
  // Whitespace-only stored SQL counts as nothing to run, the same as empty.
  q.sql = QStringLiteral("   \n ");
  EXPECT_FALSE(RunQuery(q));
  q.sql.clear();
  EXPECT_FALSE(RunQuery(q));
  // Opens rows first, so the blank call that follows can be seen to close them.
  ASSERT_TRUE(RunQuery(q, QStringLiteral("select * from t")));
  EXPECT_FALSE(RunQuery(q, QStringLiteral("   ")));  // blank text is no statement
  EXPECT_FALSE(q.active);
  // A Query with no database set fails even on valid SQL.
  Query noDb;
  EXPECT_FALSE(RunQuery(noDb, QStringLiteral("select 1")));
}

// --- backup ----------------------------------------------------------------------------------

TEST_F(DatabaseTest, BackupIsConsistentWhileAnotherWriterIsOpen) {
  makeDb(50);
  auto db = openOk(path(), kKey);
  // A second connection to the same file acts as the concurrent writer.
  auto writer = openOk(path(), kKey);
  // The writer holds an unfinished transaction: the copy must show the committed state only.
  ASSERT_TRUE(writer->exec(QStringLiteral("BEGIN IMMEDIATE")).isOk());
  ASSERT_TRUE(writer->exec(QStringLiteral("DELETE FROM t WHERE id <= 25")).isOk());
  ASSERT_TRUE(writer->exec(QStringLiteral("INSERT INTO t (name) VALUES ('uncommitted')")).isOk());

  const QString same = path(QStringLiteral("bak/same.lcg"));
  const QString other = path(QStringLiteral("bak/other.lcg"));
  const QByteArray otherKey = QByteArrayLiteral("另一个密码");
  // Two copies, one under the same key and one re-keyed, both taken while the writer's delete and
  // insert are uncommitted.
  ASSERT_TRUE(db->backupTo(same, kKey).isOk());
  ASSERT_TRUE(db->backupTo(other, otherKey).isOk());
  // The writer commits only after both copies exist; the copies must still hold all 50 rows.
  ASSERT_TRUE(writer->exec(QStringLiteral("COMMIT")).isOk());

  for (const auto& [file, key] : {std::pair{same, kKey}, std::pair{other, otherKey}}) {
    SCOPED_TRACE(file.toStdString());
    auto copy = Database::open(file, key);
    ASSERT_TRUE(copy.isOk()) << copy.error().toStdString();
    EXPECT_EQ((*copy)->scalar(QStringLiteral("SELECT count(*) FROM t"))->toInt(), 50);
    EXPECT_EQ((*copy)->scalar(QStringLiteral("SELECT count(*) FROM t WHERE name='uncommitted'"))->toInt(), 0);
    // Row 7 was among the uncommitted deletes, so finding its name shows the copy holds the state
    // from before that transaction.
    EXPECT_EQ((*copy)->scalar(QStringLiteral("SELECT name FROM t WHERE id=7"))->toString(), QStringLiteral("名字7"));
  }
  // Each copy opens only with its own key.
  EXPECT_FALSE(Database::open(other, kKey).isOk());
  EXPECT_FALSE(Database::open(same, otherKey).isOk());
  // Exactly the two copies are in bak, so no temporary or journal file stayed behind in the folder
  // backupTo created.
  EXPECT_TRUE(QDir(path(QStringLiteral("bak"))).entryList(QDir::Files | QDir::Hidden).size() == 2);
}

TEST_F(DatabaseTest, BackupReplacesAnOldCopyAndRefusesInsideATransaction) {
  makeDb(3);
  auto db = openOk(path(), kKey);
  const QString target = path(QStringLiteral("copy.lcg"));
  // A non-database file already at the target gets replaced by the copy.
  writeFile(target, QByteArrayLiteral("an older, unrelated file"));
  ASSERT_TRUE(db->backupTo(target, kKey).isOk());
  EXPECT_EQ(openOk(target, kKey)->scalar(QStringLiteral("SELECT count(*) FROM t"))->toInt(), 3);

  const QByteArray before = fileHash(target);
  // A backup requested inside a transaction is refused, and the existing copy keeps its hash.
  const Status inside = db->transaction([&] { return db->backupTo(target, kKey); });
  EXPECT_FALSE(inside.isOk());
  EXPECT_EQ(fileHash(target), before);
  EXPECT_FALSE(db->backupTo(path(), kKey).isOk());  // onto itself
  // Neither the refused nor the successful backups leave a temporary or journal file.
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

// --- compaction ------------------------------------------------------------------------------

TEST_F(DatabaseTest, CompactionShrinksAndKeepsKeyDataAndCounters) {
  // 400 rows with 200-byte blobs, then an index, then deleting every row except ids 1 to 10 leaves
  // mostly freed pages.
  makeDb(400);
  {
    auto db = openOk(path(), kKey);
    ASSERT_TRUE(db->exec(QStringLiteral("CREATE INDEX t_name ON t (name)")).isOk());
    ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM t WHERE id > 10")).isOk());
  }
  const qint64 before = QFileInfo(path()).size();
  ASSERT_TRUE(CompactDatabase(path(), kKey).isOk());
  // Shrinking below half the old size shows the freed pages were dropped.
  EXPECT_LT(QFileInfo(path()).size(), before / 2);
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();

  // The compacted file still needs the same key.
  EXPECT_FALSE(Database::open(path(), QByteArrayLiteral("wrong")).isOk());
  auto db = openOk(path(), kKey);
  EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM t"))->toInt(), 10);
  // Row 3's blob of 200 bytes of value 3 survives.
  EXPECT_EQ(db->query(QStringLiteral("SELECT data FROM t WHERE id = 3"))->first().blob(QStringLiteral("data")),
            QByteArray(200, char(3)));
  // The index survives compaction.
  EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name='t_name'"))->toInt(), 1);
  // An AUTOINCREMENT id is never handed out twice, compaction or not.
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO t (name) VALUES ('next')")).isOk());
  // Ids reached 400 before the deletion, so the next one is 401, not 11.
  EXPECT_EQ(db->lastInsertId(), 401);
}

TEST_F(DatabaseTest, FailedCompactionLeavesTheFileAlone) {
  const QString p = makeDb(20);
  const QByteArray before = fileHash(p);
  // A wrong key fails, and the hash shows the file is unchanged.
  EXPECT_FALSE(CompactDatabase(p, QByteArrayLiteral("wrong")).isOk());
  EXPECT_EQ(fileHash(p), before);

  const QString text = path(QStringLiteral("notes.lcg"));
  writeFile(text, QByteArrayLiteral("not a database at all").repeated(64));
  const QByteArray textHash = fileHash(text);
  // A file that is not a database fails without being rewritten.
  EXPECT_FALSE(CompactDatabase(text, kKey).isOk());
  EXPECT_EQ(fileHash(text), textHash);

  // A missing path fails and is not created.
  EXPECT_FALSE(CompactDatabase(path(QStringLiteral("missing.lcg")), kKey).isOk());
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing.lcg"))));
  EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
}

TEST(DateText, ParsesTheFormsOldDataUses) {
  struct Case {
    const char* text;
    QDateTime expected;
  };
  // Accepted: the dash form with or without a time, the slash form with unpadded parts, and the
  // T-separated form. Refused as an invalid QDateTime: an impossible date or hour, a bare time,
  // and empty text.
  const Case cases[] = {
      {"2024-02-29 08:30:05", QDateTime(QDate(2024, 2, 29), QTime(8, 30, 5))},
      {"2024-02-29", QDateTime(QDate(2024, 2, 29), QTime(0, 0))},
      {"2007/5/3 8:30", QDateTime(QDate(2007, 5, 3), QTime(8, 30))},
      {"2007-05-03T23:59:59", QDateTime(QDate(2007, 5, 3), QTime(23, 59, 59))},
      {"2023-02-29", QDateTime()},
      {"2024-01-01 25:00", QDateTime()},
      {"08:30", QDateTime()},
      {"", QDateTime()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseDateTime(QString::fromLatin1(c.text)), c.expected);
  }
  // formatDateTime writes the zero-padded dash form with a space before the time; an invalid value
  // gives an empty string.
  EXPECT_EQ(formatDateTime(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))), QStringLiteral("2024-01-02 03:04:05"));
  EXPECT_EQ(formatDateTime(QDateTime()), QString());
  // quoteIdentifier wraps the name in double quotes and doubles any quote inside it, so a"b
  // becomes "a""b".
  EXPECT_EQ(quoteIdentifier(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

}  // namespace
