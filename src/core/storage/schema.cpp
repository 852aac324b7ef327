/*
 * Declares every table of the user database once, as a static list of TableDef values that
 * buildTables fills, and turns those definitions into SQLite statements. ColumnDef::declaration,
 * TableDef::createSql and TableDef::indexSql produce the SQL text. CreateSchema, CompleteSchema
 * and CreateMissingIndexes walk SchemaTables in list order inside one Database transaction each,
 * and all three finish by creating the search and schedule side tables. An index is created only
 * when every column it names exists in the live table, so the same definitions serve a fresh file
 * and an older one. Errors come back prefixed with the table name and a full-width colon.
 */
#include "storage/schema.h"

#include "schedule/rowspan.h"
#include "search/docsearchindex.h"

#include "storage/database.h"

namespace velora::db {

namespace {

// One-letter builders keep the table lists short. Each wraps a UTF-16 literal name and one
// ColumnKind, and leaves size at 0 and notNull false.
ColumnDef L(const char16_t* n) { return {QString::fromUtf16(n), ColumnKind::Long}; }
ColumnDef A(const char16_t* n) { return {QString::fromUtf16(n), ColumnKind::AutoNumber}; }
ColumnDef T(const char16_t* n, int size) { return {QString::fromUtf16(n), ColumnKind::Text, size}; }
// TN is T with notNull set; it is used for the label name columns.
ColumnDef TN(const char16_t* n, int size) { return {QString::fromUtf16(n), ColumnKind::Text, size, true}; }
ColumnDef M(const char16_t* n) { return {QString::fromUtf16(n), ColumnKind::Memo}; }
ColumnDef D(const char16_t* n) { return {QString::fromUtf16(n), ColumnKind::DateTime}; }
ColumnDef Y(const char16_t* n) { return {QString::fromUtf16(n), ColumnKind::YesNo}; }
ColumnDef B(const char16_t* n) { return {QString::fromUtf16(n), ColumnKind::Binary}; }

// prefix1 … prefixN of one kind.
void appendRun(QList<ColumnDef>& cols, const QString& prefix, int from, int to, ColumnKind kind, int size = 0) {
  // Both ends are inclusive. For example, appendRun(c, "text", 1, 5, Text, 250) appends text1 to
  // text5, each VARCHAR(250).
  for (int i = from; i <= to; ++i) cols.append({prefix + QString::number(i), kind, size});
}

// No caller in this file passes unique, so every schema index is non-unique.
IndexDef idx(const QString& table, std::initializer_list<const char16_t*> columns, bool unique = false) {
  IndexDef d;
  for (const char16_t* c : columns) d.columns << QString::fromUtf16(c);
  // The name joins the table and its columns. For example, idx("docfile", {rcid}) is
  // "docfile_rcid_idx", and {gqwtx, alarmdate} on rctable gives "rctable_gqwtx_alarmdate_idx".
  d.name = table + u'_' + d.columns.join(u'_') + QStringLiteral("_idx");
  d.unique = unique;
  return d;
}

// An AutoNumber column overrides any key passed in. usermsg passes none, and A(id) makes "id" its
// key. myrc passes "id" and has no AutoNumber, so "id" stays. dydoc has neither, so it has no key
// and its id gets an ordinary index.
TableDef table(const char16_t* name, QList<ColumnDef> columns, const char16_t* primaryKey = nullptr,
               std::initializer_list<std::initializer_list<const char16_t*>> indexes = {}) {
  TableDef t;
  t.name = QString::fromUtf16(name);
  t.columns = std::move(columns);
  if (primaryKey) t.primaryKey = QString::fromUtf16(primaryKey);
  for (const ColumnDef& c : t.columns) {
    if (c.kind == ColumnKind::AutoNumber) t.primaryKey = c.name;
  }
  // Each inner list becomes one index named by idx.
  for (auto cols : indexes) t.indexes.append(idx(t.name, cols));
  return t;
}

// Key columns that are INTEGER PRIMARY KEY are the rowid itself, so the template's separate
// indexes on them would only cost writes; they are left out.
QList<TableDef> buildTables() {
  // The order of appends is the creation order that CreateSchema and the header rely on.
  QList<TableDef> all;

  // usermsg has no index; its only lookup column besides id is the AutoNumber key.
  all << table(u"usermsg", {A(u"id"), T(u"username", 50), T(u"password", 50), T(u"field1", 250), T(u"field2", 250)});

  all << table(u"dydoc",
               {L(u"id"), M(u"title"), D(u"createdate"), D(u"updatedate"), B(u"filemsg"), L(u"nodelevel"),
                L(u"parentid"), L(u"indexnum"), T(u"nodetype", 1), B(u"imgfiles"), Y(u"bhdoc"), T(u"bhpsd", 50)},
               nullptr, {{u"id"}, {u"indexnum"}, {u"parentid"}});

  all << table(u"docfile",
               {A(u"id"), L(u"rcid"), T(u"filename", 200), T(u"filesize", 50), D(u"filedatetime"), B(u"fileblob"),
                L(u"filetype")},
               nullptr, {{u"rcid"}});

  // Label catalogues have no key and no index; the name column is NOT NULL through TN.
  all << table(u"docplaces", {TN(u"placesname", 250), T(u"subplaces", 255)});
  // Link tables hold one row per item–label pair and index both sides.
  all << table(u"doclinkplace", {L(u"docid"), TN(u"placename", 255)}, nullptr, {{u"docid"}, {u"placename"}});

  {
    // mytask is built in pieces so that appendRun can place text1 to text5 after nodelevel. The
    // stored column order follows this list exactly.
    QList<ColumnDef> c = {A(u"id"),          M(u"rctitle"),    T(u"startdate", 10), T(u"enddate", 10),
                          D(u"alarmdate"),   Y(u"isalarm"),    L(u"progress"),      L(u"sxqd"),
                          L(u"jlxq"),        T(u"soundfile", 250), L(u"tasklevel"), L(u"activelevel"),
                          L(u"parentid"),    L(u"nodelevel")};
    appendRun(c, QStringLiteral("text"), 1, 5, ColumnKind::Text, 250);
    c << Y(u"sfsxmb") << L(u"minhour") << L(u"maxhour") << L(u"activetype") << L(u"days") << Y(u"existenddate")
      << D(u"activedate") << M(u"remarck") << T(u"f1", 50) << T(u"f2", 50) << T(u"placenames", 250)
      << D(u"updatetime") << Y(u"existfile") << L(u"nodeindex") << L(u"styletype") << D(u"startdtime")
      << D(u"enddtime") << T(u"daystr", 255) << D(u"activestdate") << L(u"cfnum") << Y(u"cffs")
      << T(u"title", 255) << L(u"txfs") << L(u"txfstqnum") << L(u"txfstqtype") << Y(u"txsyfs") << Y(u"txxxfs")
      << T(u"txxxmsg", 255) << T(u"txsjfilename", 255);
    // mytask's id is an AutoNumber key, so only parentid needs an index.
    all << table(u"mytask", c, nullptr, {{u"parentid"}});
  }

  all << table(u"dbsxfile",
               {A(u"id"), L(u"rcid"), T(u"filename", 200), T(u"filesize", 50), D(u"filedatetime"), B(u"fileblob")},
               nullptr, {{u"rcid"}});

  all << table(u"taskplaces", {TN(u"placesname", 250), T(u"subplaces", 255)});
  all << table(u"tasklinkplace", {L(u"taskid"), TN(u"placename", 250)}, nullptr, {{u"taskid"}, {u"placename"}});

  // The reminder poll looks for rows not yet reminded whose moment has come; the schedule asks by
  // start date; a task's occurrences are found by groupid.
  all << table(u"rctable",
               {A(u"id"), M(u"rctitle"), M(u"remarkmsg"), D(u"startdate"), D(u"enddate"), L(u"styletype"),
                T(u"soundfile", 255), L(u"groupid"), Y(u"isalarm"), Y(u"fjnum"), L(u"rwjindw"), L(u"tasklevel"),
                L(u"activelevel"), D(u"alarmdate"), Y(u"gqwtx"), T(u"txinfo", 255), T(u"programfile", 255),
                Y(u"isgroup")},
               nullptr,
               {{u"gqwtx", u"alarmdate"}, {u"isalarm", u"alarmdate"}, {u"startdate"}, {u"groupid"},
                {u"gqwtx", u"isalarm", u"alarmdate"}});
  {
    // The rows still to be reminded, with everything the poll reads: the poll never touches the
    // table itself, and the index stays as small as the number of pending reminders.
    IndexDef due = idx(all.last().name, {u"gqwtx", u"isalarm", u"alarmdate", u"id", u"groupid", u"rctitle",
                                         u"soundfile", u"programfile"});
    // Renamed because idx would join all eight columns into the name.
    due.name = QStringLiteral("rctable_due_idx");
    // This makes it a partial index. The condition text is pasted into the SQL unquoted by
    // indexSql.
    due.where = QStringLiteral("gqwtx=0 and isalarm=1");
    // all.last() is rctable only because this block directly follows its append, so nothing may be
    // inserted between them.
    all.last().indexes.append(due);
  }

  // The key here is a Long, so createSql makes it a plain PRIMARY KEY without AUTOINCREMENT, and
  // writers supply the ids.
  all << table(u"myrc",
               {L(u"id"),         M(u"rctitle"),    M(u"rcmsg"),        L(u"pub_month"),   L(u"pub_day"),
                L(u"ch_month"),   L(u"ch_day"),     D(u"startdate"),    D(u"enddate"),     L(u"weeknum"),
                L(u"styletype"),  L(u"activetype"), Y(u"isalarm"),      L(u"timetype"),    Y(u"isend"),
                T(u"soundfile", 50), L(u"activelevel"), D(u"alarmdate"), M(u"fjnum"),      T(u"userid", 50),
                M(u"deldate"),    L(u"daynum"),     L(u"flag"),         M(u"fields"),      T(u"updatedate", 50),
                Y(u"alldayevent"), D(u"activedatetime")},
               u"id", {{u"daynum"}, {u"fjnum"}, {u"userid"}, {u"weeknum"}});

  // daystyle likewise takes writer-supplied ids as a plain INTEGER PRIMARY KEY.
  all << table(u"daystyle",
               {L(u"id"), M(u"myname"), T(u"mycolor", 50), T(u"myimg", 50), Y(u"selected"), Y(u"systemdef"),
                T(u"username", 50), B(u"img")},
               u"id");

  {
    QList<ColumnDef> c = {A(u"keyid"),      L(u"nodelevel"),   L(u"nodeparentkey"), L(u"nodetype"),
                          L(u"nodeindex"),  T(u"uname", 200),  L(u"ulevel"),        M(u"uwkaddress"),
                          T(u"uzw", 200),   T(u"unc", 200),    T(u"umtel", 50),     T(u"uxb", 50),
                          T(u"uwtlp", 50),  M(u"uah"),         T(u"uhtlp", 50),     M(u"utc"),
                          T(u"uwcz", 50),   M(u"uzgxl"),       T(u"uemail", 50),    M(u"ubyyx"),
                          M(u"uhtml"),      M(u"uzczg"),       T(u"uqq", 50),       T(u"uhsr", 10),
                          T(u"udtfmt", 50), Y(u"uisalart"),    M(u"uhjg"),          M(u"ujtdz"),
                          M(u"upo"),        M(u"upoxq"),       M(u"ujtcy"),         T(u"ujhjnr", 250),
                          Y(u"jnrtx"),      T(u"usg", 50),     T(u"utz", 50),       M(u"uahht"),
                          M(u"uydah"),      M(u"uyjsh"),       M(u"upacs"),         M(u"ubybz"),
                          M(u"utyjx"),      M(u"uxy"),         M(u"urhxr"),         M(u"ufz"),
                          B(u"upot")};
    // The field runs are split by kind. field1 to field8 are Memo, placed right after upot. After
    // six named columns, field9 to field17 are Text(255), then text1 to text57 are Text(255).
    appendRun(c, QStringLiteral("field"), 1, 8, ColumnKind::Memo);
    c << T(u"usx", 50) << T(u"uxx", 50) << T(u"uxz", 50) << M(u"kzfield1") << M(u"kzfield2") << T(u"updatedate", 50);
    appendRun(c, QStringLiteral("field"), 9, 17, ColumnKind::Text, 255);
    appendRun(c, QStringLiteral("text"), 1, 57, ColumnKind::Text, 255);
    // These columns follow the text run, so adding to the runs above shifts their stored position.
    c << D(u"activenewtime") << M(u"linkuser") << D(u"inserttime") << D(u"updatetime") << L(u"readcount")
      << D(u"txstarttime") << D(u"txendtime") << D(u"alarmtime") << L(u"txxhcs") << L(u"txlevel")
      << T(u"txdaystr", 255);
    // The schedule picks the birthdays and anniversaries shown by month and day from these alone;
    // the contacts' pinyin search reads every name in name order from the last one, never the wide rows.
    all << table(u"userinfo", c, nullptr,
                 {{u"nodeparentkey"}, {u"uisalart", u"udtfmt", u"uhsr"}, {u"jnrtx", u"ujhjnr"},
                  {u"nodetype", u"uname", u"kzfield2"}});
  }

  all << table(u"useraction",
               {A(u"id"), L(u"useruid"), L(u"linkid"), M(u"titlemsg"), M(u"typestr"), L(u"typeint"),
                T(u"createdate", 20), B(u"fjfile")},
               nullptr, {{u"linkid"}, {u"useruid"}});
  all << table(u"userpic", {A(u"id"), L(u"useruid"), M(u"titlemsg"), T(u"filename", 250), B(u"fjfile")}, nullptr,
               {{u"useruid"}});
  all << table(u"userplaces", {TN(u"placename", 255)});
  all << table(u"userlinkplace", {L(u"keyid"), TN(u"placename", 255)}, nullptr, {{u"keyid"}, {u"placename"}});
  all << table(u"usertable",
               {A(u"id"), M(u"title"), D(u"startdate"), D(u"enddate"), D(u"alarmtime"), L(u"groupid"), Y(u"gqwtx")},
               nullptr, {{u"gqwtx", u"alarmtime"}, {u"groupid"}, {u"startdate"}});

  // usernote, vl_mrmy and succesinfo share the tree columns and a Long keyid key that writers
  // number themselves.
  all << table(u"usernote",
               {L(u"keyid"), M(u"nodetitle"), L(u"nodelevel"), L(u"nodeparentkey"), T(u"nodetype", 1),
                L(u"nodeindex"), D(u"createdate"), D(u"updatedate"), T(u"placenames", 250), T(u"isjm", 10)},
               u"keyid");
  all << table(u"noteplaces", {TN(u"placesname", 250), T(u"subplaces", 255)});
  all << table(u"notelinkplace", {L(u"noteid"), TN(u"placename", 250)}, nullptr, {{u"noteid"}, {u"placename"}});

  all << table(u"vl_mrmy",
               {L(u"keyid"), M(u"nodetitle"), L(u"nodelevel"), L(u"nodeparentkey"), T(u"nodetype", 1),
                L(u"nodeindex")},
               u"keyid");
  all << table(u"succesinfo",
               {L(u"keyid"), M(u"nodetitle"), L(u"nodelevel"), L(u"nodeparentkey"), T(u"nodetype", 1),
                L(u"nodeindex"), D(u"createdate"), D(u"updatedate"), B(u"msgfiles"), B(u"imgfiles")},
               u"keyid");
  all << table(u"sucdaypic",
               {A(u"id"), L(u"parentid"), T(u"fileexename", 50), T(u"filename", 250), B(u"fjfile")}, nullptr,
               {{u"parentid"}});
  all << table(u"psdbox",
               {A(u"id"), T(u"boxtype", 50), T(u"boxtitle", 250), T(u"boxname", 50), T(u"boxpsd1", 50),
                T(u"boxpsd2", 50), T(u"boxurl", 250), M(u"boxremark")});

  // Carried by every database though nothing reads them any more.
  all << table(u"dataver", {L(u"ver")});
  // The key is a Text column that TN already makes NOT NULL, so createSql adds no second NOT NULL.
  all << table(u"places", {TN(u"placesname", 50), T(u"subplaces", 255)}, u"placesname");
  all << table(u"rcfile",
               {A(u"id"), L(u"rcid"), T(u"filename", 200), T(u"filesize", 50), D(u"filedatetime"), B(u"fileblob")},
               nullptr, {{u"rcid"}});
  {
    // sucdayinfo has an AutoNumber keyid, two dates and field1 to field13 as Memo, and no index.
    QList<ColumnDef> c = {A(u"keyid"), D(u"createdate"), D(u"updatedate")};
    appendRun(c, QStringLiteral("field"), 1, 13, ColumnKind::Memo);
    all << table(u"sucdayinfo", c);
  }
  return all;
}

// Long and AutoNumber share INTEGER. AUTOINCREMENT is added by createSql only for the key.
QString typeName(const ColumnDef& c) {
  switch (c.kind) {
    case ColumnKind::Long:
    case ColumnKind::AutoNumber: return QStringLiteral("INTEGER");
    // For example, T(username, 50) gives VARCHAR(50). SQLite keeps the number but does not enforce
    // it.
    case ColumnKind::Text: return QStringLiteral("VARCHAR(%1)").arg(c.size);
    case ColumnKind::Memo: return QStringLiteral("TEXT");
    case ColumnKind::DateTime: return QStringLiteral("DATETIME");
    case ColumnKind::YesNo: return QStringLiteral("BOOLEAN");
    case ColumnKind::Binary: return QStringLiteral("BLOB");
  }
  // The switch has no default, so only a value outside the enum reaches this return.
  return QStringLiteral("TEXT");
}

// The table's live columns are read first. An index that names a column the table lacks is skipped
// without error, so CreateMissingIndexes on an older userinfo without kzfield2 leaves the
// nodetype/uname/kzfield2 index out until that column exists.
Status createIndexes(Database& db, const TableDef& t) {
  const auto columns = db.columnNames(t.name);
  if (!columns) return Status::fail(columns.error());
  const QStringList& have = *columns;
  for (int i = 0; i < t.indexes.size(); ++i) {
    bool present = true;
    // present stays true only if every column is found; names compare case-insensitively, as
    // SQLite identifiers do.
    for (const QString& c : t.indexes.at(i).columns) present = present && have.contains(c, Qt::CaseInsensitive);
    if (!present) continue;
    // indexSql() emits one statement per index in the same order, so position i matches. IF NOT
    // EXISTS makes an existing index a no-op.
    if (Status st = db.exec(t.indexSql().at(i)); !st) return st;
  }
  return Status::ok();
}

// The search's side table of article text, beside the tables of the schema (search/docsearchindex.h).
Status searchSideTable(Database& db) {
  // If dydoc or its bhpsd column is absent, this succeeds without creating anything, so an older
  // database is not failed here.
  if (!db.hasTable(QStringLiteral("dydoc")) || !db.hasColumn(QStringLiteral("dydoc"), QStringLiteral("bhpsd")))
    return Status::ok();
  // On failure the side table's name and a full-width colon are put in front of the message.
  if (Status st = search::CreateDocSearchTable(db); !st)
    return Status::fail(QString::fromLatin1(search::kDocSearchTable) + QStringLiteral("：") + st.error());
  return Status::ok();
}

// The schedule's longest-row value beside rctable (schedule/rowspan.h).
Status scheduleSideTable(Database& db) {
  // The same rule applies to the schedule table, keyed on rctable having enddate.
  if (!db.hasTable(QStringLiteral("rctable")) || !db.hasColumn(QStringLiteral("rctable"), QStringLiteral("enddate")))
    return Status::ok();
  if (Status st = schedule::CreateRowSpanTable(db); !st)
    return Status::fail(QString::fromLatin1(schedule::kRowSpanTable) + QStringLiteral("：") + st.error());
  return Status::ok();
}

// The search table is created before the schedule one, and the first failure stops the second.
Status sideTables(Database& db) {
  if (Status st = searchSideTable(db); !st) return st;
  return scheduleSideTable(db);
}

}  // namespace

// For example, Y(bhdoc) gives the quoted name plus " BOOLEAN DEFAULT 0", and TN(placename, 255)
// gives " VARCHAR(255) NOT NULL". No key clause is added here; createSql does that.
QString ColumnDef::declaration() const {
  QString d = quoteIdentifier(name) + u' ' + typeName(*this);
  if (notNull) d += QStringLiteral(" NOT NULL");
  // A Yes/No value is never missing: rows that leave it out (or were there before it) read false.
  if (kind == ColumnKind::YesNo) d += QStringLiteral(" DEFAULT 0");
  return d;
}

// This is a linear scan. The returned pointer points into columns, so for SchemaTables entries it
// stays valid for the life of the program.
const ColumnDef* TableDef::column(const QString& n) const {
  for (const ColumnDef& c : columns) {
    if (c.name.compare(n, Qt::CaseInsensitive) == 0) return &c;
  }
  return nullptr;
}

QStringList TableDef::columnNames() const {
  QStringList names;
  for (const ColumnDef& c : columns) names << c.name;
  return names;
}

// The key is matched by exact case against primaryKey. An AutoNumber key becomes PRIMARY KEY
// AUTOINCREMENT and any other key plain PRIMARY KEY. For example, usermsg's first part ends in
// "INTEGER PRIMARY KEY AUTOINCREMENT".
QString TableDef::createSql() const {
  QStringList parts;
  for (const ColumnDef& c : columns) {
    QString d = c.declaration();
    if (c.name == primaryKey) {
      d += c.kind == ColumnKind::AutoNumber ? QStringLiteral(" PRIMARY KEY AUTOINCREMENT") : QStringLiteral(" PRIMARY KEY");
      // SQLite lets a non-INTEGER primary key column hold NULL, so a Text key gets NOT NULL here
      // unless its ColumnDef already has it.
      if (c.kind == ColumnKind::Text && !c.notNull) d += QStringLiteral(" NOT NULL");
    }
    parts << d;
  }
  // IF NOT EXISTS leaves an existing table as it is, even if it lacks columns; CompleteSchema adds
  // those.
  return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoteIdentifier(name) + QStringLiteral(" (") +
         parts.join(QStringLiteral(", ")) + u')';
}

// For rctable_due_idx this gives "CREATE INDEX IF NOT EXISTS" with the quoted index and table
// names, the eight quoted columns, and " WHERE gqwtx=0 and isalarm=1".
QStringList TableDef::indexSql() const {
  QStringList out;
  for (const IndexDef& i : indexes) {
    QStringList cols;
    for (const QString& c : i.columns) cols << quoteIdentifier(c);
    QString sql = QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
                      .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdentifier(i.name),
                           quoteIdentifier(name), cols.join(QStringLiteral(", ")));
    if (!i.where.isEmpty()) sql += QStringLiteral(" WHERE ") + i.where;
    out << sql;
  }
  return out;
}

// The function-local static is built on the first call, with initialisation made thread-safe by
// the language. Later calls return the same list, so references and pointers into it never dangle.
const QList<TableDef>& SchemaTables() {
  static const QList<TableDef> tables = buildTables();
  return tables;
}

// A linear search in creation order; the first name that matches case-insensitively wins.
const TableDef* FindTable(const QString& name) {
  for (const TableDef& t : SchemaTables()) {
    if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
  }
  return nullptr;
}

// Examples: ("usermsg", "username") gives 50, ("mytask", "rctitle") is Memo and gives 0, and an
// unknown table or column also gives 0, which callers treat as no limit.
int TextLimit(const QString& tableName, const QString& columnName) {
  const TableDef* t = FindTable(tableName);
  const ColumnDef* c = t ? t->column(columnName) : nullptr;
  return c && c->kind == ColumnKind::Text ? c->size : 0;
}

QString CurrentDataVersion() { return QStringLiteral("v2.3"); }

// Each table is created and then indexed. The side tables come last because each checks that its
// base table and column exist, which on a fresh database they now do.
Status CreateSchema(Database& db) {
  return db.transaction([&]() -> Status {
    for (const TableDef& t : SchemaTables()) {
      if (Status st = db.exec(t.createSql()); !st) return Status::fail(t.name + QStringLiteral("：") + st.error());
      if (Status st = createIndexes(db, t); !st) return Status::fail(t.name + QStringLiteral("：") + st.error());
    }
    return sideTables(db);
  });
}

// Tables the database lacks are skipped rather than created, and indexes on columns it lacks are
// skipped by createIndexes.
Status CreateMissingIndexes(Database& db) {
  return db.transaction([&]() -> Status {
    for (const TableDef& t : SchemaTables()) {
      if (!db.hasTable(t.name)) continue;
      if (Status st = createIndexes(db, t); !st) return Status::fail(t.name + QStringLiteral("：") + st.error());
    }
    return sideTables(db);
  });
}

// A missing table is created whole. In a present table, each missing column is appended with ALTER
// TABLE ADD COLUMN. For example, a missing gqwtx is added as BOOLEAN DEFAULT 0, so existing rows
// read false.
Status CompleteSchema(Database& db) {
  return db.transaction([&]() -> Status {
    for (const TableDef& t : SchemaTables()) {
      if (!db.hasTable(t.name)) {
        if (Status st = db.exec(t.createSql()); !st) return Status::fail(t.name + QStringLiteral("：") + st.error());
      } else {
        const auto columns = db.columnNames(t.name);
        if (!columns) return Status::fail(t.name + QStringLiteral("：") + columns.error());
        const QStringList& have = *columns;
        for (const ColumnDef& c : t.columns) {
          if (have.contains(c.name, Qt::CaseInsensitive)) continue;
          // An added column cannot be a key, and NOT NULL would need a default for the rows there.
          ColumnDef added = c;
          added.notNull = false;
          // declaration() carries no PRIMARY KEY or AUTOINCREMENT, so an AutoNumber column added
          // here becomes a plain INTEGER. An error names the table and column.
          if (Status st = db.exec(QStringLiteral("ALTER TABLE ") + quoteIdentifier(t.name) +
                                  QStringLiteral(" ADD COLUMN ") + added.declaration());
              !st)
            return Status::fail(t.name + u'.' + c.name + QStringLiteral("：") + st.error());
        }
      }
      // Indexes come after the columns are added, so every index of a completed table finds its
      // columns.
      if (Status st = createIndexes(db, t); !st) return Status::fail(t.name + QStringLiteral("：") + st.error());
    }
    return sideTables(db);
  });
}

}  // namespace velora::db
