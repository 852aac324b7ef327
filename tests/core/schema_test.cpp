#include "storage/database.h"
#include "storage/schema.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::db;

namespace {

// Key passed to Database::open for the test database.
const QByteArray kKeySchema = QByteArrayLiteral("tqrpz7263");

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Database::open(dir.filePath(QStringLiteral("s.lcg")), kKeySchema, Database::Mode::CreateIfMissing);
    ASSERT_TRUE(opened.isOk()) << opened.error().toStdString();
    db = std::move(opened).value();
    ASSERT_TRUE(CreateSchema(*db).isOk());
  }

  // name → declared type, in stored order.
  QList<QPair<QString, QString>> declared(const QString& table) {
    QList<QPair<QString, QString>> out;
    auto rows = db->query(QStringLiteral("PRAGMA table_info(") + quoteIdentifier(table) + u')');
    for (const Row& r : rows->rows) out.append({r.text(QStringLiteral("name")), r.text(QStringLiteral("type"))});
    return out;
  }

  QSet<QString> indexNames() {
    QSet<QString> out;
    // Indexes SQLite makes on its own for UNIQUE or PRIMARY KEY constraints have NULL sql, so only
    // declared indexes are counted.
    auto rows = db->query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"));
    for (const Row& r : rows->rows) out.insert(r.text(QStringLiteral("name")));
    return out;
  }

  QString plan(const QString& sql) {
    QStringList steps;
    auto rows = db->query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    // Each plan step's detail text, joined with '|' so a single contains() can search the whole
    // plan.
    for (const Row& r : rows->rows) steps << r.text(QStringLiteral("detail"));
    return steps.join(u'|');
  }

  QTemporaryDir dir;
  std::unique_ptr<Database> db;
};

// Builds the expected name and type pairs in the same shape that declared() returns.
QList<QPair<QString, QString>> cols(std::initializer_list<std::pair<const char*, const char*>> list) {
  QList<QPair<QString, QString>> out;
  for (const auto& [n, t] : list) out.append({QString::fromLatin1(n), QString::fromLatin1(t)});
  return out;
}

TEST_F(SchemaTest, CreatesEveryTableWithItsColumnsInStoredOrder) {
  QStringList expected;
  // The schema's own tables come first in their listed order; the two side tables follow.
  for (const TableDef& t : SchemaTables()) expected << t.name;
  EXPECT_EQ(expected.size(), 29);
  expected << QStringLiteral("docsearch");  // the search's side table, after the schema's own
  expected << QStringLiteral("rcspan");     // the schedule's longest row
  EXPECT_EQ(*db->tableNames(), expected);
  for (const TableDef& t : SchemaTables()) {
    SCOPED_TRACE(t.name.toStdString());
    EXPECT_EQ(*db->columnNames(t.name), t.columnNames());
  }

  struct Count {
    const char* table;
    int columns;
  };
  // Column counts of the widest tables, so a column added to or dropped from SchemaTables fails
  // here too.
  for (const Count& c : {Count{"userinfo", 136}, Count{"mytask", 48}, Count{"myrc", 27}, Count{"rctable", 18},
                         Count{"dydoc", 12}, Count{"succesinfo", 10}, Count{"sucdayinfo", 16}, Count{"psdbox", 8}}) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(db->columnNames(QString::fromLatin1(c.table))->size(), c.columns);
  }
}

TEST_F(SchemaTest, TellingTablesAreDeclaredExactly) {
  // Types are compared as text, length included, so VARCHAR(50) and VARCHAR(250) are told apart.
  EXPECT_EQ(declared(QStringLiteral("usermsg")),
            cols({{"id", "INTEGER"}, {"username", "VARCHAR(50)"}, {"password", "VARCHAR(50)"},
                  {"field1", "VARCHAR(250)"}, {"field2", "VARCHAR(250)"}}));
  EXPECT_EQ(declared(QStringLiteral("usertable")),
            cols({{"id", "INTEGER"}, {"title", "TEXT"}, {"startdate", "DATETIME"}, {"enddate", "DATETIME"},
                  {"alarmtime", "DATETIME"}, {"groupid", "INTEGER"}, {"gqwtx", "BOOLEAN"}}));
  EXPECT_EQ(declared(QStringLiteral("usernote")),
            cols({{"keyid", "INTEGER"}, {"nodetitle", "TEXT"}, {"nodelevel", "INTEGER"}, {"nodeparentkey", "INTEGER"},
                  {"nodetype", "VARCHAR(1)"}, {"nodeindex", "INTEGER"}, {"createdate", "DATETIME"},
                  {"updatedate", "DATETIME"}, {"placenames", "VARCHAR(250)"}, {"isjm", "VARCHAR(10)"}}));
  EXPECT_EQ(declared(QStringLiteral("userpic")),
            cols({{"id", "INTEGER"}, {"useruid", "INTEGER"}, {"titlemsg", "TEXT"}, {"filename", "VARCHAR(250)"},
                  {"fjfile", "BLOB"}}));
  EXPECT_EQ(declared(QStringLiteral("places")), cols({{"placesname", "VARCHAR(50)"}, {"subplaces", "VARCHAR(255)"}}));

  // The stretch of userinfo where the kinds change.
  const auto info = declared(QStringLiteral("userinfo"));
  // Positions 44 to 53, where BLOB, TEXT and VARCHAR columns meet.
  EXPECT_EQ(info.mid(44, 10),
            cols({{"upot", "BLOB"}, {"field1", "TEXT"}, {"field2", "TEXT"}, {"field3", "TEXT"}, {"field4", "TEXT"},
                  {"field5", "TEXT"}, {"field6", "TEXT"}, {"field7", "TEXT"}, {"field8", "TEXT"}, {"usx", "VARCHAR(50)"}}));
  EXPECT_EQ(info.at(59), (QPair<QString, QString>(QStringLiteral("field9"), QStringLiteral("VARCHAR(255)"))));
  EXPECT_EQ(info.at(68), (QPair<QString, QString>(QStringLiteral("text1"), QStringLiteral("VARCHAR(255)"))));
  EXPECT_EQ(info.last(), (QPair<QString, QString>(QStringLiteral("txdaystr"), QStringLiteral("VARCHAR(255)"))));
}

// Deleted ids are not handed out again: after 1 and 2, deleting 2 and inserting gives 3.
TEST_F(SchemaTest, KeysBehaveLikeTheOriginalEngine) {
  // AutoNumber: assigned on insert and never reused.
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO rctable (rctitle) VALUES ('a')")).isOk());
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO rctable (rctitle) VALUES ('b')")).isOk());
  EXPECT_EQ(db->lastInsertId(), 2);
  ASSERT_TRUE(db->exec(QStringLiteral("DELETE FROM rctable WHERE id = 2")).isOk());
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO rctable (rctitle) VALUES ('c')")).isOk());
  EXPECT_EQ(db->lastInsertId(), 3);
  // Yes/No columns left out read false.
  EXPECT_EQ(db->scalar(QStringLiteral("SELECT gqwtx + isalarm + isgroup FROM rctable WHERE id = 3"))->toInt(), 0);
  // Program-assigned keys are unique; the text key of places too.
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO vl_mrmy (keyid) VALUES (7)")).isOk());
  // A duplicate program-assigned key fails, as does a duplicate or NULL place name.
  EXPECT_FALSE(db->exec(QStringLiteral("INSERT INTO vl_mrmy (keyid) VALUES (7)")).isOk());
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO places (placesname) VALUES ('家')")).isOk());
  EXPECT_FALSE(db->exec(QStringLiteral("INSERT INTO places (placesname) VALUES ('家')")).isOk());
  EXPECT_FALSE(db->exec(QStringLiteral("INSERT INTO places (placesname) VALUES (NULL)")).isOk());
  // dydoc has no key: the diary upgrade and the tree assign ids themselves.
  ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO dydoc (id) VALUES (1)")).isOk());
  // A second row with the same id is accepted, since dydoc declares no key.
  EXPECT_TRUE(db->exec(QStringLiteral("INSERT INTO dydoc (id) VALUES (1)")).isOk());
  // Label names are required.
  EXPECT_FALSE(db->exec(QStringLiteral("INSERT INTO doclinkplace (docid, placename) VALUES (1, NULL)")).isOk());
}

TEST_F(SchemaTest, IndexesExistAndServeTheHotQueries) {
  // Every listed index must exist under this exact name.
  const QSet<QString> have = indexNames();
  for (const char* name :
       {"dydoc_id_idx", "dydoc_indexnum_idx", "dydoc_parentid_idx", "docfile_rcid_idx", "dbsxfile_rcid_idx",
        "rcfile_rcid_idx", "mytask_parentid_idx", "myrc_daynum_idx", "myrc_fjnum_idx", "myrc_userid_idx",
        "myrc_weeknum_idx", "userinfo_nodeparentkey_idx", "useraction_linkid_idx", "useraction_useruid_idx",
        "userpic_useruid_idx", "sucdaypic_parentid_idx", "notelinkplace_noteid_idx", "tasklinkplace_taskid_idx",
        "rctable_gqwtx_alarmdate_idx", "rctable_isalarm_alarmdate_idx", "rctable_startdate_idx",
        "rctable_groupid_idx", "usertable_gqwtx_alarmtime_idx", "usertable_groupid_idx", "doclinkplace_docid_idx",
        "doclinkplace_placename_idx", "tasklinkplace_placename_idx", "notelinkplace_placename_idx",
        "userlinkplace_keyid_idx", "userlinkplace_placename_idx"}) {
    EXPECT_TRUE(have.contains(QString::fromLatin1(name))) << name;
  }
  int listed = 0;
  for (const TableDef& t : SchemaTables()) listed += int(t.indexes.size());
  EXPECT_TRUE(have.contains(QStringLiteral("dydoc_tree_idx")));  // the search reads the tree through it
  // Apart from the indexes in SchemaTables, dydoc_tree_idx must be the only extra declared index.
  EXPECT_EQ(have.size(), listed + 1);
  // A covering index lets the tree query read without touching the table.
  EXPECT_TRUE(plan(QStringLiteral("SELECT id,parentid,bhdoc,bhpsd,nodetype,title FROM dydoc ORDER BY id"))
                  .contains(QLatin1String("COVERING INDEX dydoc_tree_idx")));

  // The alarm scans and the group lookups must each be served by their own index.
  EXPECT_TRUE(plan(QStringLiteral("SELECT * FROM rctable WHERE gqwtx = 0 AND alarmdate <= '2024-01-01 08:00:00'"))
                  .contains(QLatin1String("rctable_gqwtx_alarmdate_idx")));
  EXPECT_TRUE(plan(QStringLiteral("SELECT * FROM usertable WHERE gqwtx = 0 AND alarmtime <= '2024-01-01 08:00:00'"))
                  .contains(QLatin1String("usertable_gqwtx_alarmtime_idx")));
  EXPECT_TRUE(plan(QStringLiteral("SELECT * FROM rctable WHERE groupid = 5")).contains(QLatin1String("rctable_groupid_idx")));
  EXPECT_TRUE(plan(QStringLiteral("SELECT docid FROM doclinkplace WHERE placename = 'x'"))
                  .contains(QLatin1String("doclinkplace_placename_idx")));
}

TEST_F(SchemaTest, TextLimitsAreKnownForWritersThatCheckThem) {
  // Table and column names are matched case-insensitively. Memo columns, non-text columns and
  // unknown tables give 0.
  EXPECT_EQ(TextLimit(QStringLiteral("usermsg"), QStringLiteral("username")), 50);
  EXPECT_EQ(TextLimit(QStringLiteral("USERMSG"), QStringLiteral("Password")), 50);
  EXPECT_EQ(TextLimit(QStringLiteral("userinfo"), QStringLiteral("uhsr")), 10);
  EXPECT_EQ(TextLimit(QStringLiteral("psdbox"), QStringLiteral("boxtitle")), 250);
  EXPECT_EQ(TextLimit(QStringLiteral("dydoc"), QStringLiteral("title")), 0);  // Memo
  EXPECT_EQ(TextLimit(QStringLiteral("mytask"), QStringLiteral("id")), 0);
  EXPECT_EQ(TextLimit(QStringLiteral("nosuch"), QStringLiteral("x")), 0);
  EXPECT_EQ(CurrentDataVersion(), QStringLiteral("v2.3"));
}

TEST_F(SchemaTest, CompletingAnOlderDatabaseAddsWhatIsMissingAndKeepsData) {
  // Creating the schema again on a complete database must succeed.
  EXPECT_TRUE(CreateSchema(*db).isOk());  // running it again is harmless
  // Drops two tables and replaces notelinkplace with a one-column version that already holds a
  // row.
  ASSERT_TRUE(db->execScript(QStringLiteral("DROP TABLE psdbox; DROP TABLE usertable; DROP TABLE notelinkplace;"
                                            "CREATE TABLE notelinkplace (noteid INTEGER);"
                                            "INSERT INTO notelinkplace VALUES (4);"))
                  .isOk());

  // Missing tables are created, the missing placename column is added without losing noteid 4, and
  // the indexes of the restored tables exist again.
  ASSERT_TRUE(CompleteSchema(*db).isOk());
  EXPECT_TRUE(db->hasTable(QStringLiteral("psdbox")));
  EXPECT_TRUE(db->hasTable(QStringLiteral("usertable")));
  EXPECT_EQ(*db->columnNames(QStringLiteral("notelinkplace")), (QStringList{QStringLiteral("noteid"), QStringLiteral("placename")}));
  EXPECT_EQ(db->scalar(QStringLiteral("SELECT noteid FROM notelinkplace"))->toInt(), 4);
  EXPECT_TRUE(indexNames().contains(QStringLiteral("notelinkplace_placename_idx")));
  EXPECT_TRUE(indexNames().contains(QStringLiteral("usertable_gqwtx_alarmtime_idx")));
}

}  // namespace
