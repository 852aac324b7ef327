/*
 * Checks the sample content written into a new encrypted database. Each fixture test opens a fresh
 * file in a temporary directory with a fixed key, creates the schema, and calls SeedTemplate for a
 * fixed creation date. The tests then query the tables to check row counts, enciphered columns,
 * parent and child links, embedded icon and page blobs, and schedule dates. The parameterised
 * suite seeds again for several edge-case dates to check the rows that are placed relative to that
 * date. The last group calls CreateTemplateDatabase directly to check file creation, refusal,
 * cleanup and use of the configured field key.
 */
#include "storage/template.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <map>
#include <memory>

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "formats/rtf.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/upgrade.h"
#include "text/gb18030.h"
#include "text/pinyin.h"

using namespace velora;
using velora::db::Database;

namespace {

// Database key used by every open in this file. The wrong-key test depends on it differing from
// "wrong key".
const QByteArray kKeyTemplate = QByteArrayLiteral("template-test-key");

// Opens or creates the file and builds the schema. It returns null only when the open fails, so
// callers can ASSERT on it. A schema failure is only recorded, and the database is still returned.
std::unique_ptr<Database> openNew(const QString& path) {
  auto r = Database::open(path, kKeyTemplate, Database::Mode::CreateIfMissing);
  EXPECT_TRUE(r.isOk()) << r.error().toStdString();
  // A failed result converts to false and has no value, so it must not be dereferenced past this
  // point.
  if (!r) return nullptr;
  auto db = std::move(*r);
  Status st = db::CreateSchema(*db);
  EXPECT_TRUE(st.isOk()) << st.error().toStdString();
  return db;
}

// Returns the query's rows. On failure it records a message naming the SQL and returns an empty
// Rows, so loops over the result run zero times.
db::Rows rows(Database& db, const QString& sql) {
  auto r = db.query(sql);
  EXPECT_TRUE(r.isOk()) << sql.toStdString() << ": " << r.error().toStdString();
  return r ? *r : db::Rows{};
}

// Returns -1 on query failure so that a broken query cannot match an expected count of 0. The
// table name is concatenated into the SQL, so pass names taken from the schema.
qint64 count(Database& db, const QString& table) {
  auto r = db.scalar(QStringLiteral("SELECT count(*) FROM ") + table);
  EXPECT_TRUE(r.isOk()) << r.error().toStdString();
  return r ? r->toLongLong() : -1;
}

// FieldKey() takes no arguments, so the result depends on whichever key was last applied or reset.
QString dec(const QString& hex) { return HexDecrypt(hex, FieldKey()); }

// Only UTF-16 units in U+4E00..U+9FFF count, so CJK punctuation alone returns false.
bool hasCjk(const QString& s) {
  for (QChar c : s)
    if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
  return false;
}

// A stored cipher text: lowercase hex in whole 8-byte blocks that deciphers to valid GB18030 text
// containing Chinese, and enciphers back to itself.
::testing::AssertionResult sensibleCipher(const QString& hex) {
  // Static, so the pattern is built once. The anchored group needs at least one 16-digit lowercase
  // block: 32 digits pass, while 24 digits, uppercase digits or an empty string fail.
  static const QRegularExpression re(QStringLiteral("^([0-9a-f]{16})+$"));
  if (!re.match(hex).hasMatch()) return ::testing::AssertionFailure() << "not block hex: " << hex.toStdString();
  // The raw bytes are decoded strictly, so any invalid GB18030 sequence fails instead of being
  // replaced.
  const QByteArray bytes = HexDecryptBytes(hex.toLatin1(), FieldKey());
  const auto text = fromGb18030Strict(bytes);
  if (!text) return ::testing::AssertionFailure() << "not GB18030 after deciphering: " << hex.toStdString();
  if (!hasCjk(*text)) return ::testing::AssertionFailure() << "no Chinese in: " << text->toStdString();
  // Deciphering alone would tolerate differences in padding or letter case. Re-enciphering must
  // reproduce the exact hex, which also means equal texts always give equal cipher text.
  auto again = HexEncrypt(*text, FieldKey());
  if (!again || *again != hex)
    return ::testing::AssertionFailure() << "does not encipher back: " << text->toStdString();
  return ::testing::AssertionSuccess();
}

// GBK pages: valid GB18030 without four-byte sequences.
bool isGbkOnly(const QByteArray& b) {
  // ASCII bytes are skipped singly and a lead byte consumes a pair. A second byte of 0x30..0x39
  // marks a four-byte sequence, so 81 30 81 30 returns false at the first pair, while B0 A1 is
  // accepted. A lead byte at the very end also fails.
  for (qsizetype i = 0; i < b.size(); ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) continue;
    if (i + 1 >= b.size()) return false;
    const auto n = static_cast<unsigned char>(b[i + 1]);
    if (n >= 0x30 && n <= 0x39) return false;
    ++i;
  }
  // The pair walk only finds four-byte sequences; this strict decode rejects pairs that are not
  // valid GB18030.
  return fromGb18030Strict(b).has_value();
}

// Reads from the Qt resource tree under :/seed/. A missing resource gives an empty array, which
// the caller asserts against.
QByteArray resourceBytes(const QString& name) {
  QFile f(QStringLiteral(":/seed/") + name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Each test gets its own directory and seeded database. db_ is declared after dir_, so it is
// destroyed first: the database closes before the temporary directory is removed.
class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Another test may have applied a different field key; seeding and dec() must use the default
    // one.
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    db_ = openNew(dir_.filePath(QStringLiteral("t.lcg")));
    ASSERT_TRUE(db_);
    // SeedTemplate writes into the tables that openNew has just created, so it must run after it.
    Status st = SeedTemplate(*db_, today_);
    ASSERT_TRUE(st.isOk()) << st.error().toStdString();
  }
  QTemporaryDir dir_;
  // Creation date passed to SeedTemplate. Relative rows, such as the five-questions page dated the
  // day before, are computed from it.
  QDate today_{2025, 3, 14};
  std::unique_ptr<Database> db_;
};

}  // namespace

// Loops over every schema table, not just the listed ones. A table absent from the map must be
// empty, so a newly seeded table fails here until its count is added.
TEST_F(TemplateTest, EveryTableHasItsSeedCount) {
  const std::map<QString, int> expected = {
      {QStringLiteral("vl_mrmy"), 189},     {QStringLiteral("succesinfo"), 162}, {QStringLiteral("dydoc"), 18},
      {QStringLiteral("docfile"), 1},       {QStringLiteral("docplaces"), 5},    {QStringLiteral("doclinkplace"), 6},
      {QStringLiteral("mytask"), 30},       {QStringLiteral("taskplaces"), 6},   {QStringLiteral("tasklinkplace"), 9},
      {QStringLiteral("rctable"), 10},      {QStringLiteral("myrc"), 27},        {QStringLiteral("daystyle"), 9},
      {QStringLiteral("userinfo"), 17},     {QStringLiteral("usernote"), 5},     {QStringLiteral("noteplaces"), 6},
      {QStringLiteral("notelinkplace"), 8}, {QStringLiteral("sucdaypic"), 5},    {QStringLiteral("dataver"), 1},
      {QStringLiteral("places"), 5},        {QStringLiteral("rcfile"), 1}};
  // The order of the schema list does not matter here; each table is looked up by name.
  for (const db::TableDef& t : db::SchemaTables()) {
    auto it = expected.find(t.name);
    const int want = it == expected.end() ? 0 : it->second;  // usermsg and the rest start empty
    EXPECT_EQ(count(*db_, t.name), want) << t.name.toStdString();
  }
  // The single dataver row must hold version 2.
  EXPECT_EQ(db_->scalar(QStringLiteral("SELECT ver FROM dataver"))->toInt(), 2);
}

TEST_F(TemplateTest, EncipheredColumnsDecipherToChineseText) {
  struct Col {
    const char* sql;
  };
  // Each query aliases the tested column as v. The WHERE clauses leave out the rows stored plain
  // (usernote isjm '2', userinfo kzfield2 '2') and the daystyle row with id 1, which is checked
  // separately below.
  const Col cols[] = {{"SELECT title AS v FROM dydoc"},
                      {"SELECT myname AS v FROM daystyle WHERE id<>1"},
                      {"SELECT nodetitle AS v FROM vl_mrmy"},
                      {"SELECT nodetitle AS v FROM succesinfo"},
                      {"SELECT nodetitle AS v FROM usernote WHERE isjm<>'2'"},
                      {"SELECT rctitle AS v FROM myrc"},
                      {"SELECT rcmsg AS v FROM myrc"},
                      {"SELECT uname AS v FROM userinfo WHERE kzfield2<>'2'"}};
  for (const Col& c : cols) {
    const db::Rows rs = rows(*db_, QString::fromLatin1(c.sql));
    // Without this check, an empty result would let the inner loop pass having checked nothing.
    EXPECT_FALSE(rs.isEmpty()) << c.sql;
    for (const db::Row& r : rs.rows) EXPECT_TRUE(sensibleCipher(r.text(QStringLiteral("v")))) << c.sql;
  }
  // The id-1 style must decipher exactly to 无.
  EXPECT_EQ(dec(db_->scalar(QStringLiteral("SELECT myname FROM daystyle WHERE id=1"))->toString()),
            QStringLiteral("无"));
  // Plain memos stay readable; enciphered ones are marked as the older form.
  for (const db::Row& r : rows(*db_, QStringLiteral("SELECT nodetitle,isjm FROM usernote")).rows) {
    // isjm '2' marks a plain memo whose title is readable Chinese. Any other isjm value requires a
    // full cipher text.
    if (r.text(QStringLiteral("isjm")) == u"2") {
      EXPECT_TRUE(hasCjk(r.text(QStringLiteral("nodetitle"))));
    } else {
      EXPECT_TRUE(sensibleCipher(r.text(QStringLiteral("nodetitle"))));
    }
  }
}

TEST_F(TemplateTest, ContactColumnsFollowTheirRowMark) {
  const db::Rows rs = rows(*db_, QStringLiteral("SELECT * FROM userinfo"));
  int plain = 0, old = 0;
  // kzfield2 '2' marks a plain contact row; every other value marks an enciphered one. Both kinds
  // must be present, as checked after the loop.
  for (const db::Row& r : rs.rows) {
    const bool isPlain = r.text(QStringLiteral("kzfield2")) == u"2";
    isPlain ? ++plain : ++old;
    for (int i = 0; i < r.size(); ++i) {
      const QString col = rs.columns.at(i);
      const QVariant v = r.at(i);
      // Null, numeric and blank values are skipped because they say nothing about enciphering.
      if (v.typeId() != QMetaType::QString || v.toString().trimmed().isEmpty()) continue;
      // Columns outside the ciphered set, and every column of a plain row, are not expected to be
      // enciphered.
      if (!IsCipheredField(col) || isPlain) {
        // Plain values are not mistaken for cipher text by the contact code's reading rule.
        if (IsCipheredField(col)) {
          // The reading rule applied to a plain value must return it unchanged, so a plain value
          // that looked like block hex would fail here.
          EXPECT_EQ(CipherField(v.toString(), col, true), v.toString()) << col.toStdString();
        }
        continue;
      }
      // An enciphered column: the contact code's own rule turns it back into text.
      const QString shown = CipherField(v.toString(), col, true);
      // For an enciphered value, the reading rule must change it, and the raw hex must decipher to
      // strict GB18030 bytes.
      EXPECT_NE(shown, v.toString()) << col.toStdString();
      EXPECT_TRUE(fromGb18030Strict(HexDecryptBytes(v.toString().toLatin1(), FieldKey())).has_value())
          << col.toStdString();
    }
    // The name is deciphered only for enciphered rows, then must contain Chinese.
    const QString name = isPlain ? r.text(QStringLiteral("uname")) : dec(r.text(QStringLiteral("uname")));
    EXPECT_TRUE(hasCjk(name));
    // For nodetype 2 rows, kzfield1 must equal PinyinInitials of the readable name.
    if (r.integer(QStringLiteral("nodetype")) == 2) {
      EXPECT_EQ(r.text(QStringLiteral("kzfield1")), PinyinInitials(name));
    }
  }
  EXPECT_GT(plain, 0);
  EXPECT_GT(old, 0);
  // A mobile number reads back as digits.
  const db::Rows m = rows(*db_, QStringLiteral("SELECT umtel,kzfield2 FROM userinfo WHERE nodetype=2"));
  for (const db::Row& r : m.rows) {
    // umtel is read the same way as uname: taken as stored when kzfield2 is '2', deciphered
    // otherwise.
    const QString tel = r.text(QStringLiteral("kzfield2")) == u"2" ? r.text(QStringLiteral("umtel"))
                                                                   : dec(r.text(QStringLiteral("umtel")));
    // The pattern requires exactly eleven digits, the first being 1.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1\\d{10}$")).match(tel).hasMatch()) << tel.toStdString();
  }
}

// Every Text column of every table is checked for the length of the stored value in UTF-16 units
// against c.size. For enciphered columns this is the length of the hex, not of the readable text.
TEST_F(TemplateTest, TextColumnsRespectTheirLimits) {
  for (const db::TableDef& t : db::SchemaTables()) {
    for (const db::ColumnDef& c : t.columns) {
      if (c.kind != db::ColumnKind::Text) continue;
      const db::Rows rs = rows(*db_, QStringLiteral("SELECT ") + c.name + QStringLiteral(" AS v FROM ") + t.name);
      for (const db::Row& r : rs.rows)
        EXPECT_LE(r.text(QStringLiteral("v")).size(), c.size) << t.name.toStdString() << "." << c.name.toStdString();
    }
  }
}

TEST_F(TemplateTest, DayStylesAreTheStandardNineWithIcons) {
  struct Style {
    int id;
    const char* name;
    const char* color;
    const char* icon;
  };
  // The ids are not contiguous (5 to 7 are absent), so pairing row i with want[i] after ORDER BY
  // id holds only if the seed uses exactly these nine ids.
  const Style want[] = {{1, "无", "clWhite", "无.ico"},        {2, "重要", "$008080FF", "重要.ico"},
                        {3, "约会", "$00FF9BCD", "约会.ico"},  {4, "电话", "$00DBDBB7", "电话.ico"},
                        {8, "邮件", "$00FFC993", "邮件.ico"},  {9, "会议", "$009BBCFF", "会议.ico"},
                        {10, "出差", "$00FFFF95", "出差.ico"}, {11, "家庭", "$008080FF", "家庭.ico"},
                        {12, "运动", "$0037FF37", "运动.ico"}};
  const db::Rows rs = rows(*db_, QStringLiteral("SELECT * FROM daystyle ORDER BY id"));
  ASSERT_EQ(rs.size(), 9);
  for (int i = 0; i < 9; ++i) {
    const db::Row& r = rs.rows.at(i);
    EXPECT_EQ(r.integer(QStringLiteral("id")), want[i].id);
    EXPECT_EQ(dec(r.text(QStringLiteral("myname"))), QString::fromUtf8(want[i].name));
    EXPECT_EQ(r.text(QStringLiteral("mycolor")), QString::fromUtf8(want[i].color));
    EXPECT_EQ(r.text(QStringLiteral("myimg")), QString::fromUtf8(want[i].icon));
    // Every standard style must be stored with selected set to 1.
    EXPECT_EQ(r.integer(QStringLiteral("selected")), 1);
    // The icon file: an ICO directory whose images are PNG streams of the stated size.
    const QByteArray img = r.blob(QStringLiteral("img"));
    ASSERT_GT(img.size(), 10) << want[i].icon;
    ASSERT_EQ(img.left(4), QByteArray("\0\0\1\0", 4)) << want[i].icon;
    // For example, bytes 02 00 give 2 images.
    const int n = static_cast<unsigned char>(img[4]) | (static_cast<unsigned char>(img[5]) << 8);
    ASSERT_GE(n, 1);
    bool has16 = false;
    for (int e = 0; e < n; ++e) {
      const char* entry = img.constData() + 6 + 16 * e;
      const int w = static_cast<unsigned char>(entry[0]);
      const quint32 len = qFromLittleEndian<quint32>(entry + 8);
      const quint32 off = qFromLittleEndian<quint32>(entry + 12);
      // Bounds are checked before mid(), so a bad offset fails here instead of yielding a short
      // slice.
      ASSERT_LE(qsizetype(off) + qsizetype(len), img.size());
      const QByteArray png = img.mid(off, len);
      // A PNG signature must come first, with the IHDR chunk type at byte 12. The big-endian width
      // at 16 and height at 20 must both equal the directory width, so every image is square.
      EXPECT_EQ(png.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8)) << want[i].icon;
      EXPECT_EQ(png.mid(12, 4), QByteArray("IHDR"));
      EXPECT_EQ(qFromBigEndian<quint32>(png.constData() + 16), quint32(w));
      EXPECT_EQ(qFromBigEndian<quint32>(png.constData() + 20), quint32(w));
      has16 = has16 || w == 16;
    }
    // Each icon must carry at least one 16-pixel image.
    EXPECT_TRUE(has16) << want[i].icon;
  }
}

TEST_F(TemplateTest, DocumentTreeIsConsistentAndProtectedDocumentOpensWith1234) {
  const db::Rows rs = rows(*db_, QStringLiteral("SELECT * FROM dydoc ORDER BY id"));
  QHash<qint64, db::Row> byId;
  // The rows are indexed by id so that parent links can be looked up in the checks below.
  for (const db::Row& r : rs.rows) byId.insert(r.integer(QStringLiteral("id")), r);
  // Keys count up from 1 (largest + 1).
  for (int i = 0; i < rs.size(); ++i) EXPECT_EQ(rs.rows.at(i).integer(QStringLiteral("id")), i + 1);
  int protectedDocs = 0;
  for (const db::Row& r : rs.rows) {
    const qint64 parent = r.integer(QStringLiteral("parentid"));
    const qint64 level = r.integer(QStringLiteral("nodelevel"));
    // Root documents sit at level 1. A child's parent must exist, must be a folder (nodetype '1')
    // and must sit exactly one level above it.
    if (parent == 0) {
      EXPECT_EQ(level, 1);
    } else {
      ASSERT_TRUE(byId.contains(parent));
      EXPECT_EQ(byId[parent].text(QStringLiteral("nodetype")), u"1");
      EXPECT_EQ(level, byId[parent].integer(QStringLiteral("nodelevel")) + 1);
    }
    const bool folder = r.text(QStringLiteral("nodetype")) == u"1";
    // Folders carry no page. Any other row holds a GBK-only page that declares charset gb2312.
    const QByteArray page = r.blob(QStringLiteral("filemsg"));
    if (folder) {
      EXPECT_TRUE(page.isEmpty());
    } else {
      EXPECT_TRUE(isGbkOnly(page)) << dec(r.text(QStringLiteral("title"))).toStdString();
      EXPECT_TRUE(fromGb18030(page).contains(QStringLiteral("charset=gb2312")));
    }
    // A non-empty bhpsd marks the protected document: bhdoc must be 1, the password must decipher
    // to 1234, and the row must be nodetype '2'. All other rows need bhdoc 0, and exactly one row
    // may be protected.
    if (!r.text(QStringLiteral("bhpsd")).isEmpty()) {
      ++protectedDocs;
      EXPECT_EQ(r.integer(QStringLiteral("bhdoc")), 1);
      EXPECT_EQ(dec(r.text(QStringLiteral("bhpsd"))), QStringLiteral("1234"));
      EXPECT_EQ(r.text(QStringLiteral("nodetype")), u"2");
    } else {
      EXPECT_EQ(r.integer(QStringLiteral("bhdoc")), 0);
    }
  }
  EXPECT_EQ(protectedDocs, 1);
  // The guide tells the sample password.
  bool told = false;
  // At least one page must contain the phrase that introduces the sample password.
  for (const db::Row& r : rs.rows)
    told = told || fromGb18030(r.blob(QStringLiteral("filemsg"))).contains(QStringLiteral("它的密码是"));
  EXPECT_TRUE(told);
  // The attachment belongs to an existing article.
  const db::Rows att = rows(*db_, QStringLiteral("SELECT * FROM docfile"));
  ASSERT_EQ(att.size(), 1);
  const db::Row& a = att.first();
  ASSERT_TRUE(byId.contains(a.integer(QStringLiteral("rcid"))));
  EXPECT_EQ(byId[a.integer(QStringLiteral("rcid"))].text(QStringLiteral("nodetype")), u"2");
  EXPECT_EQ(a.integer(QStringLiteral("filetype")), 2);
  EXPECT_TRUE(a.text(QStringLiteral("filename")).endsWith(QStringLiteral(".txt")));
  EXPECT_TRUE(QString::fromUtf8(a.blob(QStringLiteral("fileblob"))).contains(QStringLiteral("附件")));
  const qint64 size = a.blob(QStringLiteral("fileblob")).size();
  // The format is whole kilobytes, then two truncated hundredths padded with a zero. A 1536-byte
  // file gives 1 and 512*100/1024=50, so "1.50K"; a 100-byte file gives 0 and 9, so "0.09K".
  EXPECT_EQ(a.text(QStringLiteral("filesize")),
            QStringLiteral("%1.%2K").arg(size / 1024).arg((size % 1024) * 100 / 1024, 2, 10, QLatin1Char('0')));
}

TEST_F(TemplateTest, FiveQuestionsSampleIsYesterdaysLabelledPage) {
  // The expected title is the day before today_, formatted yyyy年MM月dd日, followed by 成功五问.
  const QString title = today_.addDays(-1).toString(QStringLiteral("yyyy年MM月dd日")) + QStringLiteral("成功五问");
  // Finding the row by its enciphered title relies on enciphering being deterministic, which
  // sensibleCipher's round trip also requires.
  const QString hex = *HexEncrypt(title, FieldKey());
  const db::Rows rs =
      rows(*db_, QStringLiteral("SELECT id,filemsg,parentid,nodetype FROM dydoc WHERE title='") + hex + u'\'');
  ASSERT_EQ(rs.size(), 1);
  const db::Row& r = rs.first();
  EXPECT_EQ(r.integer(QStringLiteral("parentid")), 0);
  EXPECT_EQ(r.text(QStringLiteral("nodetype")), u"2");
  const QString page = fromGb18030(r.blob(QStringLiteral("filemsg")));
  EXPECT_TRUE(
      page.startsWith(QStringLiteral("<META http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">")));
  // Five numbered items must appear. The fourth is matched with an uppercase <P>, as in the stored
  // markup, and the page must contain no newline characters.
  for (const char* n : {"1、", "<p>2、", "<p>3、", "<P>4、", "<p>5、"})
    EXPECT_TRUE(page.contains(QString::fromUtf8(n))) << n;
  EXPECT_FALSE(page.contains(u'\n'));
  // The page must carry exactly one link to the label 成功五问 in doclinkplace.
  auto link = db_->scalar(QStringLiteral("SELECT count(*) FROM doclinkplace WHERE docid=? AND placename=?"),
                          {r.integer(QStringLiteral("id")), QStringLiteral("成功五问")});
  EXPECT_EQ(link->toInt(), 1);
}

TEST_F(TemplateTest, LabelLinksPointAtExistingLabelsAndItems) {
  // One labelling scheme per entry: a catalogue of label names, a link table naming items through
  // keyColumn, the items table with its key, and an optional space-separated copy of the labels on
  // each item.
  struct Set {
    const char* catalogue;
    const char* links;
    const char* keyColumn;
    const char* items;
    const char* itemKey;
    const char* textCopy;  // nullptr when the item keeps no copy
  };
  const Set sets[] = {{"docplaces", "doclinkplace", "docid", "dydoc", "id", nullptr},
                      {"taskplaces", "tasklinkplace", "taskid", "mytask", "id", "placenames"},
                      {"noteplaces", "notelinkplace", "noteid", "usernote", "keyid", "placenames"}};
  for (const Set& s : sets) {
    QSet<QString> names;
    for (const db::Row& r :
         rows(*db_, QStringLiteral("SELECT placesname FROM %1").arg(QLatin1String(s.catalogue))).rows)
      names.insert(r.text(QStringLiteral("placesname")));
    // The set size equals the row count only if no label name repeats.
    EXPECT_EQ(names.size(), count(*db_, QString::fromLatin1(s.catalogue))) << "duplicate label in " << s.catalogue;
    QHash<qint64, QSet<QString>> linked;
    for (const db::Row& r :
         rows(
             *db_,
             QStringLiteral("SELECT %1 AS k,placename FROM %2").arg(QLatin1String(s.keyColumn), QLatin1String(s.links)))
             .rows) {
      // Every link must name a catalogued label and an item that exists exactly once.
      EXPECT_TRUE(names.contains(r.text(QStringLiteral("placename")))) << s.links;
      auto exists = db_->scalar(
          QStringLiteral("SELECT count(*) FROM %1 WHERE %2=?").arg(QLatin1String(s.items), QLatin1String(s.itemKey)),
          {r.integer(QStringLiteral("k"))});
      EXPECT_EQ(exists->toInt(), 1) << s.links;
      // The labels are collected per item key for comparison with the item's text copy.
      linked[r.integer(QStringLiteral("k"))].insert(r.text(QStringLiteral("placename")));
    }
    if (!s.textCopy) continue;
    // The text copy on the item names exactly its links.
    for (const db::Row& r :
         rows(*db_, QStringLiteral("SELECT %1 AS k,%2 AS t FROM %3")
                        .arg(QLatin1String(s.itemKey), QLatin1String(s.textCopy), QLatin1String(s.items)))
             .rows) {
      // The copy is split on spaces with empties dropped and compared as sets, so order does not
      // matter. An item with no links must have a blank copy, because value() returns an empty
      // set.
      const QStringList parts = r.text(QStringLiteral("t")).split(u' ', Qt::SkipEmptyParts);
      EXPECT_EQ(QSet<QString>(parts.begin(), parts.end()), linked.value(r.integer(QStringLiteral("k")))) << s.items;
    }
  }
}

TEST_F(TemplateTest, LibraryTreesAreConsistentAndArticlesDecodeToTheirText) {
  for (const char* table : {"vl_mrmy", "succesinfo"}) {
    const db::Rows rs = rows(*db_, QStringLiteral("SELECT * FROM %1 ORDER BY keyid").arg(QLatin1String(table)));
    QHash<qint64, db::Row> folders;
    // After ORDER BY keyid, keys must run 1..n. Folders must sit at level 1 with parent key 0.
    for (int i = 0; i < rs.size(); ++i) {
      const db::Row& r = rs.rows.at(i);
      EXPECT_EQ(r.integer(QStringLiteral("keyid")), i + 1) << table;
      if (r.text(QStringLiteral("nodetype")) == u"1") {
        EXPECT_EQ(r.integer(QStringLiteral("nodelevel")), 1);
        EXPECT_EQ(r.integer(QStringLiteral("nodeparentkey")), 0);
        folders.insert(r.integer(QStringLiteral("keyid")), r);
      }
    }
    // vl_mrmy must have 7 folders and succesinfo 8.
    EXPECT_EQ(folders.size(), QLatin1String(table) == QLatin1String("vl_mrmy") ? 7 : 8);
    QHash<qint64, QList<qint64>> indexes;
    // Every item (nodetype '2') must sit at level 2 under one of the folders found above.
    for (const db::Row& r : rs.rows) {
      if (r.text(QStringLiteral("nodetype")) != u"2") continue;
      const qint64 parent = r.integer(QStringLiteral("nodeparentkey"));
      EXPECT_TRUE(folders.contains(parent)) << table << " item " << r.integer(QStringLiteral("keyid"));
      EXPECT_EQ(r.integer(QStringLiteral("nodelevel")), 2);
      // nodeindex values are gathered per folder in keyid order, and each list must read 0,1,2,…,
      // so the numbering restarts in every folder and follows key order.
      indexes[parent] << r.integer(QStringLiteral("nodeindex"));
    }
    for (const auto& list : indexes)
      for (int i = 0; i < list.size(); ++i) EXPECT_EQ(list.at(i), i) << table;
  }

  // The article bodies, in file order, against the rows in key order.
  const QString text = QString::fromUtf8(resourceBytes(QStringLiteral("articles.txt")));
  ASSERT_FALSE(text.isEmpty());
  struct Article {
    QString title;
    QStringList paragraphs;
  };
  QList<Article> articles;
  for (const QString& raw : text.split(u'\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || (line.startsWith(u'#') && !line.startsWith(QStringLiteral("##")))) continue;
    if (line.startsWith(QStringLiteral("##")))
      articles.append({line.mid(2).trimmed(), {}});
    else
      articles.last().paragraphs << line;
  }
  const db::Rows items = rows(
      *db_, QStringLiteral("SELECT nodetitle,msgfiles,imgfiles FROM succesinfo WHERE nodetype='2' ORDER BY keyid"));
  // The i-th article in the file is matched to the i-th item by keyid. The 154 items plus 8
  // folders make up the 162 succesinfo rows expected in the count test.
  ASSERT_EQ(items.size(), articles.size());
  ASSERT_EQ(items.size(), 154);
  for (int i = 0; i < items.size(); ++i) {
    const db::Row& r = items.rows.at(i);
    EXPECT_EQ(dec(r.text(QStringLiteral("nodetitle"))), articles.at(i).title);
    const QByteArray rtf = r.blob(QStringLiteral("msgfiles"));
    EXPECT_TRUE(IsRtf(rtf));
    // The RTF body must read back as the article's paragraphs joined by \n, and imgfiles must be
    // null.
    EXPECT_EQ(RtfToPlainText(rtf), articles.at(i).paragraphs.join(u'\n')) << articles.at(i).title.toStdString();
    EXPECT_TRUE(r.isNull(QStringLiteral("imgfiles")));
  }
}

TEST_F(TemplateTest, TaskTreeAndScheduleRowsHangTogether) {
  const db::Rows tasks = rows(*db_, QStringLiteral("SELECT * FROM mytask ORDER BY id"));
  QHash<qint64, db::Row> byId;
  for (const db::Row& r : tasks.rows) byId.insert(r.integer(QStringLiteral("id")), r);
  int withGoalQuestions = 0;
  for (const db::Row& r : tasks.rows) {
    const qint64 parent = r.integer(QStringLiteral("parentid"));
    if (parent == 0) {
      // Top-level tasks sit at level 0, unlike root documents, which sit at level 1.
      EXPECT_EQ(r.integer(QStringLiteral("nodelevel")), 0);
    } else {
      ASSERT_TRUE(byId.contains(parent));
      EXPECT_LT(parent, r.integer(QStringLiteral("id")));  // loading relies on parents coming first
      EXPECT_EQ(r.integer(QStringLiteral("nodelevel")), byId[parent].integer(QStringLiteral("nodelevel")) + 1);
    }
    const int priority = int(r.integer(QStringLiteral("tasklevel")));
    // tasklevel must lie in -1..3 and progress in 0..100.
    EXPECT_TRUE(priority >= -1 && priority <= 3);
    const int progress = int(r.integer(QStringLiteral("progress")));
    EXPECT_TRUE(progress >= 0 && progress <= 100);
    // Counts tasks where both text1 and text4 are filled; at least three are required.
    if (!r.text(QStringLiteral("text1")).isEmpty() && !r.text(QStringLiteral("text4")).isEmpty()) ++withGoalQuestions;
  }
  EXPECT_GE(withGoalQuestions, 3);
  // Three levels deep somewhere.
  EXPECT_EQ(db_->scalar(QStringLiteral("SELECT max(nodelevel) FROM mytask"))->toInt(), 2);

  // Every schedule row belongs to a task and mirrors it.
  QHash<qint64, int> perTask;
  // Each schedule row's groupid must name a task. The row must copy that task's title, progress
  // (as rwjindw), tasklevel, styletype and activelevel, and carry fixed isgroup 1, isalarm 1 and
  // gqwtx 0.
  for (const db::Row& r : rows(*db_, QStringLiteral("SELECT * FROM rctable ORDER BY id")).rows) {
    const qint64 task = r.integer(QStringLiteral("groupid"));
    ASSERT_TRUE(byId.contains(task));
    const db::Row& t = byId[task];
    ++perTask[task];
    EXPECT_EQ(r.text(QStringLiteral("rctitle")), t.text(QStringLiteral("rctitle")));
    EXPECT_EQ(r.integer(QStringLiteral("rwjindw")), t.integer(QStringLiteral("progress")));
    EXPECT_EQ(r.integer(QStringLiteral("tasklevel")), t.integer(QStringLiteral("tasklevel")));
    EXPECT_EQ(r.integer(QStringLiteral("styletype")), t.integer(QStringLiteral("styletype")));
    EXPECT_EQ(r.integer(QStringLiteral("activelevel")), t.integer(QStringLiteral("activelevel")));
    EXPECT_EQ(r.integer(QStringLiteral("isgroup")), 1);
    EXPECT_EQ(r.integer(QStringLiteral("isalarm")), 1);
    EXPECT_EQ(r.integer(QStringLiteral("gqwtx")), 0);
    const QDateTime start =
        QDateTime::fromString(r.text(QStringLiteral("startdate")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime end =
        QDateTime::fromString(r.text(QStringLiteral("enddate")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime alarm =
        QDateTime::fromString(r.text(QStringLiteral("alarmdate")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // All three times must parse in this exact format. Then start ≤ end, alarm ≤ start, and the
    // alarm date must be strictly after today_.
    ASSERT_TRUE(start.isValid() && end.isValid() && alarm.isValid());
    EXPECT_LE(start, end);
    EXPECT_LE(alarm, start);
    EXPECT_GT(alarm.date(), today_);  // nothing pops up the moment a new user logs in
  }
  // Tasks with both start and end have rows; repeating ones one per occurrence.
  for (const db::Row& t : tasks.rows) {
    const qint64 id = t.integer(QStringLiteral("id"));
    // A task is scheduled only when both startdtime and enddtime are non-null. Unscheduled tasks
    // need no rows, isalarm 0 and activelevel 0.
    const bool scheduled = !t.isNull(QStringLiteral("startdtime")) && !t.isNull(QStringLiteral("enddtime"));
    if (!scheduled) {
      EXPECT_EQ(perTask.value(id), 0);
      EXPECT_EQ(t.integer(QStringLiteral("isalarm")), 0);
      EXPECT_EQ(t.integer(QStringLiteral("activelevel")), 0);
      continue;
    }
    const int level = int(t.integer(QStringLiteral("activelevel")));
    // activelevel 0 means one row; otherwise there must be cfnum rows, so activelevel 2 with cfnum
    // 4 needs 4 rows. Repeating tasks also need a daystr.
    EXPECT_EQ(perTask.value(id), level == 0 ? 1 : int(t.integer(QStringLiteral("cfnum"))));
    if (level > 0) {
      EXPECT_FALSE(t.text(QStringLiteral("daystr")).isEmpty());
    }
  }
  // Six distinct tasks share the ten schedule rows.
  EXPECT_EQ(perTask.size(), 6);
}

// A second seeding must fail and leave mytask and vl_mrmy at their seeded counts.
TEST_F(TemplateTest, SeedingTwiceIsRefused) {
  Status again = SeedTemplate(*db_, today_);
  EXPECT_FALSE(again.isOk());
  EXPECT_EQ(count(*db_, QStringLiteral("mytask")), 30);
  EXPECT_EQ(count(*db_, QStringLiteral("vl_mrmy")), 189);
}

// A fresh template at the current data version must leave the upgrade nothing to run: ran stays
// false, no step fails, and the schedule tables keep their counts.
TEST_F(TemplateTest, TheUpgradeFindsNothingToDo) {
  const UpgradeOutcome out = UpgradeSchema(*db_, AppPaths(dir_.path()), db::CurrentDataVersion());
  EXPECT_FALSE(out.ran);
  EXPECT_TRUE(out.failedSteps.isEmpty()) << out.failedSteps.join(u'\n').toStdString();
  EXPECT_EQ(count(*db_, QStringLiteral("myrc")), 27);
  EXPECT_EQ(count(*db_, QStringLiteral("rctable")), 10);
}

TEST_F(TemplateTest, DreamBoardAndOlderScheduleRows) {
  // The dream board keeps JPEG pictures with their goal lines.
  for (const db::Row& r : rows(*db_, QStringLiteral("SELECT * FROM sucdaypic")).rows) {
    // Each picture row must have the jpg extension, parent 0, data beginning with the JPEG marker
    // FF D8 FF, and a Chinese file name.
    EXPECT_EQ(r.text(QStringLiteral("fileexename")), u"jpg");
    EXPECT_EQ(r.integer(QStringLiteral("parentid")), 0);
    EXPECT_TRUE(r.blob(QStringLiteral("fjfile")).startsWith(QByteArray("\xFF\xD8\xFF", 3)));
    EXPECT_TRUE(hasCjk(r.text(QStringLiteral("filename"))));
  }
  // Festival rows of the older schedule carry matching solar and lunar days.
  const db::Rows spring = rows(*db_, QStringLiteral("SELECT * FROM myrc WHERE pub_month=2 AND pub_day=10"));
  ASSERT_EQ(spring.size(), 1);
  EXPECT_EQ(spring.first().integer(QStringLiteral("ch_month")), 1);
  EXPECT_EQ(spring.first().integer(QStringLiteral("ch_day")), 1);
  EXPECT_EQ(dec(spring.first().text(QStringLiteral("rctitle"))), QStringLiteral("春节"));
  // 22 rows with id below 23 must have activetype 4.
  EXPECT_EQ(db_->scalar(QStringLiteral("SELECT count(*) FROM myrc WHERE activetype=4 AND id<23"))->toInt(), 22);
}

// Dates near the creation day are counted from it; month ends, leap days and year ends must all
// give a valid template.
class TemplateDates : public ::testing::TestWithParam<QDate> {};

// Each date gets its own directory, database and default keys, because the fixture's fixed date
// cannot be changed per test.
TEST_P(TemplateDates, RelativeRowsFollowTheCreationDate) {
  ResetKeysToDefaults();
  QTemporaryDir dir;
  auto db = openNew(dir.filePath(QStringLiteral("d.lcg")));
  ASSERT_TRUE(db);
  const QDate today = GetParam();
  Status st = SeedTemplate(*db, today);
  ASSERT_TRUE(st.isOk()) << st.error().toStdString();
  EXPECT_EQ(count(*db, QStringLiteral("rctable")), 10);

  const auto fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
  // Start times are grouped per task in rctable id order, so s.first() and s.last() below are the
  // first and last occurrences. Every alarm must fall after the creation date.
  QHash<qint64, QList<QDateTime>> starts;
  for (const db::Row& r :
       rows(*db, QStringLiteral("SELECT groupid,startdate,alarmdate FROM rctable ORDER BY id")).rows) {
    starts[r.integer(QStringLiteral("groupid"))] << QDateTime::fromString(r.text(QStringLiteral("startdate")), fmt);
    EXPECT_GT(QDateTime::fromString(r.text(QStringLiteral("alarmdate")), fmt).date(), today);
  }
  int kinds = 0;
  for (const db::Row& t : rows(*db, QStringLiteral("SELECT * FROM mytask WHERE activelevel>0")).rows) {
    const QList<QDateTime> s = starts.value(t.integer(QStringLiteral("id")));
    ASSERT_FALSE(s.isEmpty());
    // A repeating task's first occurrence must fall after the creation date. Its activestdate must
    // match the first occurrence and its activedate the last.
    EXPECT_GT(s.first().date(), today);
    EXPECT_EQ(QDateTime::fromString(t.text(QStringLiteral("activestdate")), fmt).date(), s.first().date());
    EXPECT_EQ(QDateTime::fromString(t.text(QStringLiteral("activedate")), fmt).date(), s.last().date());
    for (int i = 1; i < s.size(); ++i) {
      // Weekly (2) occurrences are 7 days apart. Monthly (3) occurrences each fall on the last day
      // of the next month, so the 31st of one month is followed by the 28th or 29th of February
      // after January. Yearly (4) occurrences fall on the same date one year later.
      switch (t.integer(QStringLiteral("activelevel"))) {
        case 2:
          EXPECT_EQ(s.at(i - 1).daysTo(s.at(i)), 7);
          break;
        case 3:
          EXPECT_EQ(s.at(i).date().day(), s.at(i).date().daysInMonth());
          EXPECT_EQ(s.at(i - 1).date().addMonths(1).month(), s.at(i).date().month());
          break;
        case 4:
          EXPECT_EQ(s.at(i - 1).date().addYears(1), s.at(i).date());
          break;
      }
    }
    // daystr is split on commas. The weekly form has 8 items indexed by Qt's dayOfWeek (1 = Monday
    // … 7 = Sunday), so index 0 is unused and the first occurrence's weekday must be "1". The
    // monthly form has 3 items starting "0". In the yearly form, item 1 is the zero-based month
    // and item 2 the day, kept at most 28 so that the day exists in every year.
    const QStringList items = t.text(QStringLiteral("daystr")).split(u',');
    switch (t.integer(QStringLiteral("activelevel"))) {
      case 2:
        ASSERT_EQ(items.size(), 8);
        EXPECT_EQ(items.at(s.first().date().dayOfWeek()), u"1");
        ++kinds;
        break;
      case 3:
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items.at(0), u"0");
        EXPECT_EQ(s.first().date().day(), s.first().date().daysInMonth());
        ++kinds;
        break;
      case 4:
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items.at(1).toInt(), s.first().date().month() - 1);
        EXPECT_EQ(items.at(2).toInt(), s.first().date().day());
        EXPECT_LE(s.first().date().day(), 28);
        ++kinds;
        break;
    }
  }
  // Counts the tasks whose activelevel is 2, 3 or 4; there must be three.
  EXPECT_EQ(kinds, 3);

  // The father's birthday is the day the yearly gift task first comes round.
  const db::Rows yearly = rows(*db, QStringLiteral("SELECT id FROM mytask WHERE activelevel=4"));
  ASSERT_EQ(yearly.size(), 1);
  // The gift task's first occurrence must match a contact's birthday (uhsr) in month and day, on a
  // contact whose udtfmt is 阳历 and whose uisalart is 1.
  const QDate gift = starts.value(yearly.first().integer(QStringLiteral("id"))).first().date();
  bool found = false;
  for (const db::Row& r :
       rows(*db, QStringLiteral("SELECT uhsr,udtfmt,uisalart FROM userinfo WHERE nodetype=2")).rows) {
    const QDate b = QDate::fromString(r.text(QStringLiteral("uhsr")), QStringLiteral("yyyy-MM-dd"));
    if (r.text(QStringLiteral("udtfmt")) == u"阳历" && b.isValid() && b.month() == gift.month() &&
        b.day() == gift.day()) {
      found = true;
      EXPECT_EQ(r.integer(QStringLiteral("uisalart")), 1);
    }
  }
  EXPECT_TRUE(found);

  // Memos fall into the four age groups of the memo view.
  QSet<int> ages;
  for (const db::Row& r : rows(*db, QStringLiteral("SELECT createdate FROM usernote")).rows) {
    // The memo's age in days before the creation date is grouped: 0 goes to group 0, 1 to 6 to
    // group 1 (as do negative ages), 7 to 29 to group 2, and 30 or more to group 3. So 6 gives
    // group 1, 7 gives group 2 and 30 gives group 3; all four groups must occur.
    const int d = int(QDateTime::fromString(r.text(QStringLiteral("createdate")), fmt).date().daysTo(today));
    ages.insert(d == 0 ? 0 : d <= 6 ? 1 : d <= 29 ? 2 : 3);
  }
  EXPECT_EQ(ages, (QSet<int>{0, 1, 2, 3}));
}

// The dates cover the middle of a month, the 31st of January, the days before and on a leap day,
// the end of a year, the end of June and early January. Each test is named after its date in
// yyyyMMdd form.
INSTANTIATE_TEST_SUITE_P(Days, TemplateDates,
                         ::testing::Values(QDate(2025, 3, 14), QDate(2025, 1, 31), QDate(2024, 2, 28),
                                           QDate(2024, 2, 29), QDate(2025, 12, 31), QDate(2026, 6, 30),
                                           QDate(2030, 1, 8)),
                         [](const ::testing::TestParamInfo<QDate>& info) {
                           return info.param.toString(QStringLiteral("yyyyMMdd")).toStdString();
                         });

TEST(TemplateDatabase, CreatesAKeyedFileInOneGo) {
  ResetKeysToDefaults();
  QTemporaryDir dir;
  // The path has a subdirectory that does not exist yet and a non-ASCII file name, and creation
  // must still succeed.
  const QString path = dir.filePath(QStringLiteral("data/新用户.lcg"));
  Status st = CreateTemplateDatabase(path, kKeyTemplate, QDate(2025, 3, 14));
  ASSERT_TRUE(st.isOk()) << st.error().toStdString();
  EXPECT_TRUE(QFile::exists(path));
  // No ".creating" file may remain next to the path after success.
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".creating")));
  {
    // The default mode is used; the file opens with the same key, holds the seed, and usermsg is
    // empty.
    auto db = Database::open(path, kKeyTemplate);
    ASSERT_TRUE(db.isOk()) << db.error().toStdString();
    EXPECT_EQ(count(**db, QStringLiteral("usermsg")), 0);
    EXPECT_EQ(count(**db, QStringLiteral("succesinfo")), 162);
  }
  // Opening with any other key must fail.
  EXPECT_FALSE(Database::open(path, QByteArrayLiteral("wrong key")).isOk());
}

TEST(TemplateDatabase, NeverTouchesAnExistingFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.lcg"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
  }
  // The call must fail, leave the existing bytes as they were and create no ".creating" file.
  EXPECT_FALSE(CreateTemplateDatabase(path, kKeyTemplate, QDate(2025, 3, 14)).isOk());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("keep me"));
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".creating")));
}

TEST(TemplateDatabase, InvalidDateLeavesNoFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("b.lcg"));
  // An invalid QDate must fail without leaving the file or a ".creating" file behind.
  EXPECT_FALSE(CreateTemplateDatabase(path, kKeyTemplate, QDate()).isOk());
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".creating")));
}

TEST(TemplateDatabase, FollowsTheConfiguredFieldKey) {
  QTemporaryDir dir;
  Settings settings{AppPaths(dir.path())};
  settings.set(cfg::FieldKey, QStringLiteral("another"));
  // The field key comes from settings; seeding must encipher with it instead of the default.
  ApplyKeySettings(settings);
  auto db = openNew(dir.filePath(QStringLiteral("k.lcg")));
  ASSERT_TRUE(db);
  Status st = SeedTemplate(*db, QDate(2025, 3, 14));
  // Keys are reset before the ASSERT, which returns early on failure, so the other key never
  // carries over into later tests.
  ResetKeysToDefaults();
  ASSERT_TRUE(st.isOk()) << st.error().toStdString();
  const QString hex = db->scalar(QStringLiteral("SELECT myname FROM daystyle WHERE id=2"))->toString();
  // Style 2 must decipher to 重要 with the configured key.
  EXPECT_EQ(HexDecrypt(hex, QByteArrayLiteral("another")), QStringLiteral("重要"));
}
