/*
 * Tests the contact and task file layer: the CSV reader and writer, encoding detection, import
 * date parsing, CSV and vCard imports and exports, task CSV round trips, and how exports treat
 * targets that are not regular files. Table-driven suites feed cases to CsvReader, DetectEncoding,
 * ParseImportDate, the damaged-file imports and the vCard reader. The ContactFiles fixture resets
 * the keys, opens a new database in a temporary directory, creates the schema and loads captions
 * from settings rooted there. Its helpers insert contacts either plain (kzfield2 "2") or with
 * every value passed through CipherField, and read them back deciphered. Most tests therefore take
 * a snapshot, export, clear the table, import, and compare the result with the snapshot.
 */
#include "contacts/contactfiles.h"

#include "common/apppaths.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace velora;
using namespace velora::contacts;


namespace {

// Gives GB18030 bytes without a byte-order mark, which detection has to tell apart from UTF-8.
QByteArray gbk(const QString& s) { return QStringEncoder("GB18030")(s); }
QByteArray utf8(const char16_t* s) { return S(s).toUtf8(); }
// A fixed "now". It is handed to imports through options.clock and to ParseImportDate, which
// return it for text they cannot read, so expected values do not depend on the real clock.
const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0));

// --- CSV records ----------------------------------------------------------------------------------

struct ParseCase {
  const char* name;
  const char* input;  // UTF-8
  // One inner vector per expected record, in file order.
  std::vector<std::vector<const char*>> records;
  // A substring that reader.error() must contain after the records are drained.
  const char* errorPart;  // nullptr: no error
};

class CsvParsing : public ::testing::TestWithParam<ParseCase> {};

// Drains next() until it returns false, then compares every record and the error separately. A
// damaged input can still yield the records before the damage, as the unterminated-quote case
// expects.
TEST_P(CsvParsing, ReadsRecordsAsWritten) {
  const ParseCase& c = GetParam();
  QBuffer buffer;
  buffer.setData(QByteArray(c.input));
  buffer.open(QIODevice::ReadOnly);
  CsvReader reader(buffer, TextEncoding::Utf8);
  QList<QStringList> got;
  QStringList r;
  while (reader.next(r)) got << r;
  QList<QStringList> expected;
  for (const auto& rec : c.records) {
    QStringList l;
    for (const char* v : rec) l << QString::fromUtf8(v);
    expected << l;
  }
  EXPECT_EQ(got, expected);
  // Without an expected error part, the error string must be empty, so an input that parses
  // cleanly may not set a spurious error.
  if (c.errorPart)
    EXPECT_TRUE(reader.error().contains(QString::fromUtf8(c.errorPart))) << reader.error().toStdString();
  else
    EXPECT_TRUE(reader.error().isEmpty()) << reader.error().toStdString();
}

// BlanksBeforeQuoteDroppedInsideKept shows that blanks before an opening quote are dropped, but
// the blank after the closing quote is kept, giving "a b ". The unquoted " c d " keeps both outer
// blanks. In BlankLinesSkippedEmptyFieldsKept, whitespace-only lines vanish, yet ",\n" still
// yields two empty fields. The unterminated quote yields only {"a","b"} and an error naming the
// second line. The final lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvParsing,
    ::testing::Values(
        ParseCase{"Plain", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, nullptr},
        ParseCase{"QuotedSeparatorsAndBreaks", "\"a,1\",\"say \"\"hi\"\"\",\"x\r\ny\nz\"\r\nq,r",
                  {{"a,1", "say \"hi\"", "x\r\ny\nz"}, {"q", "r"}}, nullptr},
        ParseCase{"LfAndCrEndings", "a\nb\rc\r\n", {{"a"}, {"b"}, {"c"}}, nullptr},
        ParseCase{"BlankLinesSkippedEmptyFieldsKept", "\r\n  \r\na,,\r\n\r\n,\n", {{"a", "", ""}, {"", ""}}, nullptr},
        ParseCase{"QuotedEmptyLineIsARecord", "\"\"\n", {{""}}, nullptr},
        ParseCase{"BlanksBeforeQuoteDroppedInsideKept", "  \"a b\" , c d ", {{"a b ", " c d "}}, nullptr},
        ParseCase{"StrayQuoteInsideUnquotedKept", "5\"3,x", {{"5\"3", "x"}}, nullptr},
        ParseCase{"UnterminatedQuoteIsDamage", "a,b\n\"open,\nstill open\n", {{"a", "b"}}, "第2行"}),
    [](const auto& info) { return info.param.name; });

// The NUL case needs its length: a C string stops at the NUL.
TEST(CsvParsingNul, NulCharacterIsDamage) {
  QBuffer buffer;
  // The explicit length 6 puts the NUL byte and the "c\n" after it into the buffer; a bare literal
  // would stop at the NUL.
  buffer.setData(QByteArray("a\nb\0c\n", 6));
  buffer.open(QIODevice::ReadOnly);
  CsvReader reader(buffer, TextEncoding::Utf8);
  QStringList r;
  // Only the error matters here, so the records are read and discarded.
  while (reader.next(r)) {
  }
  EXPECT_TRUE(reader.error().contains(S(u"空字符"))) << reader.error().toStdString();
}

// Values written by the writer come back whole, in both flavours, also across chunk boundaries
// (a 200 KB value, a quote and a GB18030 character falling on every possible offset).
TEST(CsvRoundTrip, WrittenValuesReadBackWhole) {
  // The null QString in the third record must come back equal to it; QString compares a null and
  // an empty string as equal.
  QList<QStringList> records = {
      {S(u"姓名"), S(u"备注")},
      {S(u"张三"), S(u"北京 朝阳区, \"望京\"\r\n第二行\n第三行")},
      {QString(), S(u"  两端空格  ")},
      {S(u"𠀀 GB18030 四字节"), QStringLiteral("\"")},
  };
  QString big;
  // 20000 repetitions of a four-character unit give an 80000-character value. Each unit holds a
  // quote, which the writer doubles, and a comma, so quotes and multibyte characters land at every
  // offset across the reader's chunk boundaries.
  for (int i = 0; i < 20000; ++i) big += S(u"长\"文本,");
  records << QStringList{big, S(u"尾")};
  // false writes GB18030 with no mark; true writes UTF-8 with a mark, and the check after the
  // writer is gone expects the mark exactly then.
  for (bool utf : {false, true}) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
      CsvWriter w(out, utf ? TextEncoding::Utf8 : TextEncoding::Gb18030, utf);
      for (const QStringList& r : records) w.write(r);
      ASSERT_TRUE(w.flush());
    }
    const QByteArray bytes = out.data();
    EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), utf);
    // Every field is written quoted and every record ends in CRLF, so the output ends with the
    // quote closing the last field and then "\r\n".
    EXPECT_TRUE(bytes.endsWith("\"\r\n"));
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    // No encoding is passed, so the reader must detect it; the encoding() check below confirms it
    // picked GB18030 for the unmarked bytes.
    CsvReader reader(in);
    QList<QStringList> got;
    QStringList r;
    while (reader.next(r)) got << r;
    EXPECT_TRUE(reader.error().isEmpty()) << reader.error().toStdString();
    EXPECT_EQ(reader.encoding(), utf ? TextEncoding::Utf8 : TextEncoding::Gb18030);
    EXPECT_EQ(got, records) << "utf8=" << utf;
  }
}

// --- Encodings ------------------------------------------------------------------------------------

struct EncodingCase {
  const char* name;
  QByteArray bytes;
  TextEncoding expected;
};

class EncodingDetection : public ::testing::TestWithParam<EncodingCase> {};

// Besides the detected encoding, the device position must be back at 0 afterwards, so a reader can
// start at the first byte of the file.
TEST_P(EncodingDetection, FromMarkThenUtf8ValidityElseGb18030) {
  QBuffer b;
  b.setData(GetParam().bytes);
  b.open(QIODevice::ReadOnly);
  EXPECT_EQ(DetectEncoding(b), GetParam().expected);
  EXPECT_EQ(b.pos(), 0);
}

// Pure ASCII counts as UTF-8. A UTF-16LE mark is recognised from its two bytes; the explicit
// length 4 keeps the NUL after "a". In GbkAfterLongAsciiStart, 300000 ASCII bytes come before the
// GBK text, so detection cannot stop at the start of the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodingDetection,
    ::testing::Values(EncodingCase{"GbkWithoutMark", gbk(S(u"姓名,手机\r\n张三,1\r\n")), TextEncoding::Gb18030},
                      EncodingCase{"Utf8Mark", QByteArray("\xEF\xBB\xBF") + utf8(u"姓名"), TextEncoding::Utf8},
                      EncodingCase{"Utf8WithoutMark", utf8(u"姓名,电话"), TextEncoding::Utf8},
                      EncodingCase{"Ascii", QByteArray("name,phone"), TextEncoding::Utf8},
                      EncodingCase{"Utf16LeMark", QByteArray("\xFF\xFE" "a\0", 4), TextEncoding::Utf16LE},
                      // GBK that only starts far beyond the first chunks is still found.
                      EncodingCase{"GbkAfterLongAsciiStart", QByteArray(300000, 'a') + gbk(S(u"张三")),
                                   TextEncoding::Gb18030}),
    [](const auto& info) { return info.param.name; });

// --- Dates ----------------------------------------------------------------------------------------

struct DateCase {
  const char* text;
  QDateTime expected;
};

class ImportDates : public ::testing::TestWithParam<DateCase> {};

// Every case uses kNow as the fallback.
TEST_P(ImportDates, ReadAsDescribed) { EXPECT_EQ(ParseImportDate(QString::fromUtf8(GetParam().text), kNow), GetParam().expected); }

// The compact form reads date and time. "20051213T0042" has an incomplete time and is read as
// midnight. A missing or misplaced date part ("2005T1213", "T") gives ZeroDateTime. Letters in the
// date, or month 13, give kNow. Dash and slash forms are read with unpadded numbers and an
// optional time. Free text and the empty string fall back to kNow.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportDates,
    ::testing::Values(DateCase{"20051213T004258Z", QDateTime(QDate(2005, 12, 13), QTime(0, 42, 58))},
                      DateCase{"20051213T0042", QDateTime(QDate(2005, 12, 13), QTime(0, 0))},
                      DateCase{"2005T1213", ZeroDateTime()},
                      DateCase{"T", ZeroDateTime()},
                      DateCase{"2005AB13T004258Z", kNow},
                      DateCase{"20051313T004258Z", kNow},
                      DateCase{"2024-03-05 09:30:15", QDateTime(QDate(2024, 3, 5), QTime(9, 30, 15))},
                      DateCase{"2024/3/5 9:30", QDateTime(QDate(2024, 3, 5), QTime(9, 30))},
                      DateCase{"2024-3-5", QDateTime(QDate(2024, 3, 5), QTime(0, 0))},
                      DateCase{"next week", kNow},
                      DateCase{"", kNow}));

// ZeroDateTime is a fixed date at midnight, the value the cases above expect for a time-only
// input.
TEST(ImportDatesZero, IsTheTimeWithoutADate) { EXPECT_EQ(ZeroDateTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0))); }

// --- Imports and exports against a database ----------------------------------------------------------

class ContactFiles : public ::testing::Test {
 protected:
  // The steps run in order: reset the keys, open or create the database with key "k", create the
  // schema, then build captions from Settings rooted in the temporary directory. Any failure stops
  // the test before it runs.
  void SetUp() override {
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    auto r = db::Database::open(dir_.filePath(QStringLiteral("c.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    // The fixture takes ownership of the opened Database; db() dereferences it for the test's
    // lifetime.
    db_ = std::move(*r);
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
    captions_ = ContactCaptionList(Settings(AppPaths(dir_.path())));
  }

  db::Database& db() { return *db_; }

  // Failures are reported with EXPECT rather than ASSERT, so the caller still gets the path and
  // carries on; QFile closes the file when it goes out of scope.
  QString file(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  QByteArray read(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
  }

  // Plain rows store kzfield2 "2" and the values as given. Enciphered rows store a null kzfield2
  // and each value as CipherField(value, column, false). For {uname: X}, plain gives columns
  // nodetype,kzfield2,uname with parameters 2,"2",X. QMap iterates in key order, so columns and
  // parameters stay paired. Returns the new row id, which export tests pass as a contact key.
  qint64 contact(const QMap<QString, QString>& values, bool enciphered = false) {
    QStringList cols = {QStringLiteral("nodetype"), QStringLiteral("kzfield2")};
    db::Params params = {2, enciphered ? QString() : QStringLiteral("2")};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
      cols << it.key();
      params << (enciphered ? CipherField(it.value(), it.key(), false) : it.value());
    }
    QStringList marks;
    // One placeholder per column, in the same order as cols and params.
    for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
    const Status st = db().exec(
        QStringLiteral("insert into userinfo (%1) values (%2)").arg(cols.join(u','), marks.join(u',')), params);
    EXPECT_TRUE(st.isOk()) << st.error().toStdString();
    return db().lastInsertId();
  }

  int count(const char* table) {
    auto n = db().scalar(QStringLiteral("select count(*) from ") + QLatin1String(table));
    // A failed query gives -1, which cannot be mistaken for an empty table.
    return n ? int(n->toLongLong()) : -1;
  }

  // The contacts' chosen columns, by key, older enciphered rows deciphered.
  QList<QMap<QString, QString>> contacts(const QStringList& columns) {
    QList<QMap<QString, QString>> out;
    auto rows = db().query(QStringLiteral("select * from userinfo where nodetype=2 order by keyid"));
    EXPECT_TRUE(rows.isOk());
    for (const db::Row& r : rows->rows) {
      const bool enciphered = r.text(QStringLiteral("kzfield2")) != QStringLiteral("2");
      QMap<QString, QString> m;
      for (const QString& c : columns) {
        const QString v = enciphered ? CipherField(r.text(c), c, true) : r.text(c);
        if (!v.isEmpty()) m.insert(c, v);
      }
      out << m;
    }
    return out;
  }

  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
  // Loaded once in SetUp; the import and export calls match headers against it and name their
  // columns from it.
  QList<CaptionPair> captions_;
};

// A GBK file without a mark and a UTF-8 file with one, headers matched by caption without regard to
// case; blanks inside values stay, the ends go.
TEST_F(ContactFiles, CsvImportInBothEncodingsMapsCaptionsAndKeepsInnerBlanks) {
  // The header mixes known captions, one with different letter case, with a column no caption
  // names. The first name has blanks at both ends, the birthday uses slashes, and the second row's
  // address is quoted because it holds a comma.
  const QString text = S(u"姓名,移动电话,qq/msn等,家庭地址,不认识的列,生日\r\n"
                         u" 张三 ,13800000000,12345,北京 朝阳区 望京,x,1985/3/4\r\n"
                         u"李四,,,\"上海, 浦东\",,\r\n");
  // Each pass clears userinfo first, so both encodings import into an empty table.
  for (bool utf : {false, true}) {
    ASSERT_TRUE(db().exec(QStringLiteral("delete from userinfo")).isOk());
    const QString path =
        file(QStringLiteral("in.csv"), utf ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : gbk(text));
    ImportOptions options;
    options.clock = [] { return kNow; };
    const ImportResult r = ReadContactCsv(db(), captions_, path, options);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.imported, 2);
    const auto rows = contacts({QStringLiteral("uname"), QStringLiteral("umtel"), QStringLiteral("uqq"),
                                QStringLiteral("ujtdz"), QStringLiteral("uhsr"), QStringLiteral("kzfield1"),
                                QStringLiteral("kzfield2"), QStringLiteral("nodeparentkey")});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("uname")), S(u"张三"));
    EXPECT_EQ(rows[0].value(QStringLiteral("umtel")), QStringLiteral("13800000000"));
    EXPECT_EQ(rows[0].value(QStringLiteral("uqq")), QStringLiteral("12345"));
    EXPECT_EQ(rows[0].value(QStringLiteral("ujtdz")), S(u"北京 朝阳区 望京"));
    // The slash birthday is stored dashed and zero-padded.
    EXPECT_EQ(rows[0].value(QStringLiteral("uhsr")), QStringLiteral("1985-03-04"));
    // kzfield1 is not in the file: the import fills it, here with "ZS". kzfield2 "2" marks the row
    // as plain for contacts(), and nodeparentkey defaults to "0".
    EXPECT_EQ(rows[0].value(QStringLiteral("kzfield1")), QStringLiteral("ZS"));
    EXPECT_EQ(rows[0].value(QStringLiteral("kzfield2")), QStringLiteral("2"));
    EXPECT_EQ(rows[0].value(QStringLiteral("nodeparentkey")), QStringLiteral("0"));
    EXPECT_EQ(rows[1].value(QStringLiteral("ujtdz")), S(u"上海, 浦东"));
  }
}

// A damaged file is refused with a message naming the place, and nothing of it is written,
// not even the good rows before the damage.
struct DamagedCase {
  const char* name;
  QByteArray bytes;
  const char16_t* messagePart;
};

// Combines the database fixture with a DamagedCase parameter.
class DamagedFiles : public ContactFiles, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFiles, AreRefusedWithNothingWritten) {
  const DamagedCase& c = GetParam();
  // One existing contact. A count of 1 afterwards shows the refused import neither added rows nor
  // removed this one.
  contact({{QStringLiteral("uname"), S(u"原有")}});
  // Case names starting with "Card" go to the vCard reader with a .vcf file; all others go to the
  // CSV reader.
  const bool card = QByteArray(c.name).startsWith("Card");
  const QString path = file(card ? QStringLiteral("bad.vcf") : QStringLiteral("bad.csv"), c.bytes);
  const ImportResult r = card ? ReadContactCards(db(), path) : ReadContactCsv(db(), captions_, path);
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(r.error.contains(S(c.messagePart))) << r.error.toStdString();
  EXPECT_EQ(r.imported, 0);
  EXPECT_EQ(count("userinfo"), 1);
  // Card imports write photos to userpic, so that table must stay empty as well.
  EXPECT_EQ(count("userpic"), 0);
}

// A header plus n GBK rows. With 8000 rows the good data spans more than one read chunk, so damage
// near the end is found only after earlier chunks were parsed.
QByteArray manyRows(int n) {
  QByteArray out = gbk(S(u"姓名,移动电话\r\n"));
  for (int i = 0; i < n; ++i) out += gbk(S(u"张%1,139\r\n").arg(i));
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFiles,
    ::testing::Values(
        // Good GBK rows over two chunks, then a byte that is no GB18030 text.
        DamagedCase{"CsvBadBytesAfterGoodRows", manyRows(8000) + QByteArray("\x81\x20,1\r\n"), u"无法识别的字符"},
        DamagedCase{"CsvCutInsideQuotes", manyRows(3) + gbk(S(u"\"王五,13")), u"引号没有结束"},
        DamagedCase{"CsvBinary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), u"文本文件"},
        DamagedCase{"CsvHeaderMatchesNothing", QByteArray("a,b,c\r\n1,2,3\r\n"), u"标题行"},
        DamagedCase{"CsvEmpty", QByteArray(), u"空的"},
        DamagedCase{"CardCutShort", QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n"
                                               "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:B\r\n"),
                    u"第5行开始的名片没有结束"},
        DamagedCase{"CardNoCardAtAll", QByteArray("name,phone\r\n"), u"不是名片文件"},
        DamagedCase{"CardNested", QByteArray("BEGIN:VCARD\r\nBEGIN:VCARD\r\nEND:VCARD\r\n"), u"没有结束"},
        DamagedCase{"CardBadBytes", QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN;CHARSET=UTF-8:\xff\xfe\r\nEND:VCARD\r\n"),
                    u"无法识别的字符"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ContactFiles, MissingFileIsRefused) {
  const ImportResult r = ReadContactCsv(db(), captions_, dir_.filePath(QStringLiteral("nope.csv")));
  EXPECT_TRUE(r.error.contains(S(u"不存在"))) << r.error.toStdString();
}

// An enciphered row already holds name and mobile "139". Of the three file rows, only the first
// matches both fields; the second differs in mobile and the third in name. So with skipDuplicates
// the import takes 2 and skips 1. Without the option, the same file imports all 3, including that
// duplicate.
TEST_F(ContactFiles, DuplicatesOfNameAndMobileAreSkippedWhenAsked) {
  contact({{QStringLiteral("uname"), S(u"张三")}, {QStringLiteral("umtel"), QStringLiteral("139")}}, true);
  const QString path = file(QStringLiteral("d.csv"), gbk(S(u"姓名,移动电话\r\n张三,139\r\n张三,138\r\n李四,139\r\n")));
  ImportOptions options;
  options.skipDuplicates = true;
  const ImportResult r = ReadContactCsv(db(), captions_, path, options);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(r.imported, 2);
  EXPECT_EQ(r.skipped, 1);  // the enciphered older row is compared deciphered
  const ImportResult all = ReadContactCsv(db(), captions_, path);
  EXPECT_EQ(all.imported, 3);
  EXPECT_EQ(all.skipped, 0);
}

// Names and subjects from other programs' files come in without terminal escapes and other
// controls (they would act on whatever shows them); the record itself is kept.
TEST_F(ContactFiles, ImportedNamesAndSubjectsLoseControlCharacters) {
  // ESC followed by a printable colour sequence.
  const QString esc = QString(QChar(0x1B)) + QStringLiteral("[31m");
  // UTF-8 with a mark. The name holds ESC and BEL between its two characters.
  const QString csv = file(QStringLiteral("n.csv"),
                           (S(u"姓名,移动电话\r\n") + S(u"张") + esc + S(u"三\u0007,139\r\n")).toUtf8().prepend("\xEF\xBB\xBF"));
  const ImportResult fromCsv = ReadContactCsv(db(), captions_, csv);
  ASSERT_TRUE(fromCsv.ok()) << fromCsv.error.toStdString();
  // The card's name holds a C1 control (0x9B) and DEL (0x7F).
  const QString card = file(QStringLiteral("n.vcf"), (QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:") + S(u"李") +
                                                     QChar(0x9B) + S(u"四") + QChar(0x7F) +
                                                     QStringLiteral("\r\nTEL;TYPE=CELL:138\r\nEND:VCARD\r\n"))
                                                        .toUtf8());
  const ImportResult fromCard = ReadContactCards(db(), card);
  ASSERT_TRUE(fromCard.ok()) << fromCard.error.toStdString();
  const auto rows = contacts({QStringLiteral("uname"), QStringLiteral("umtel")});
  ASSERT_EQ(rows.size(), 2);
  // Only the control characters are removed; the printable "[31m" that followed ESC stays in the
  // name.
  EXPECT_EQ(rows[0].value(QStringLiteral("uname")), S(u"张[31m三"));
  EXPECT_EQ(rows[0].value(QStringLiteral("umtel")), QStringLiteral("139"));
  EXPECT_EQ(rows[1].value(QStringLiteral("uname")), S(u"李四"));

  // A task file without a mark; the first column becomes rctitle.
  const QString tasks = file(QStringLiteral("t.csv"), (S(u"任务目标,备注\r\n写") + esc + S(u"报告,第一行\r\n")).toUtf8());
  const ImportResult fromTasks = ReadTaskCsv(db(), tasks);
  ASSERT_TRUE(fromTasks.ok()) << fromTasks.error.toStdString();
  // keys holds the new task's id, which is used here as the rowid.
  auto subject = db().scalar(QStringLiteral("select rctitle from mytask where rowid=?"), {fromTasks.keys.value(0)});
  ASSERT_TRUE(subject.isOk());
  EXPECT_EQ(subject->toString(), S(u"写[31m报告"));
}

// Every caption column survives a CSV export and import, enciphered rows exported deciphered.
TEST_F(ContactFiles, CsvExportReadsBackWithNothingLost) {
  // Starts from every caption column with a value of "column + suffix", then overrides the columns
  // whose values need a particular form: the name, a remark with comma, quotes and a line break,
  // the two dates, the level and the calendar.
  QStringList columns;
  for (const CaptionPair& p : captions_) columns << p.column;
  QMap<QString, QString> tricky;
  for (const QString& c : columns) tricky.insert(c, c + S(u" 值"));
  tricky[QStringLiteral("uname")] = S(u"张三");
  tricky[QStringLiteral("ufz")] = S(u"第一行, \"引号\"\n第二行");
  tricky[QStringLiteral("uhsr")] = QStringLiteral("1985-03-04");
  tricky[QStringLiteral("ujhjnr")] = QStringLiteral("2010-10-10");
  tricky[QStringLiteral("ulevel")] = QStringLiteral("3");
  tricky[QStringLiteral("udtfmt")] = S(u"阳历");
  contact(tricky);
  QMap<QString, QString> old = {{QStringLiteral("uname"), S(u"李四")}, {QStringLiteral("umtel"), QStringLiteral("13900001111")},
                                {QStringLiteral("uemail"), QStringLiteral("li@example.com")},
                                {QStringLiteral("udtfmt"), S(u"阳历")}};
  // The same kind of contact stored enciphered, so the export has to decipher it.
  contact(old, true);
  // A lunar birthday stays lunar (the field list has no column for the calendar).
  const QMap<QString, QString> lunar = {{QStringLiteral("uname"), S(u"王五")},
                                        {QStringLiteral("uhsr"), QStringLiteral("1990-02-30")},
                                        {QStringLiteral("udtfmt"), S(u"阴历")}};
  contact(lunar);
  // udtfmt is not a caption column, but it is added to the compared columns so the calendar is
  // checked too.
  columns << QStringLiteral("udtfmt");
  const auto before = contacts(columns);
  for (CsvFlavor flavor : {CsvFlavor::Gb18030, CsvFlavor::Utf8WithBom}) {
    const QString path = dir_.filePath(QStringLiteral("out.csv"));
    ExportOptions options;
    options.csv = flavor;
    QList<int> progress;
    // Records every (done, total) pair; the last pair must be (3, 3), one step per written
    // contact.
    options.progress = [&](int done, int total) { progress << done << total; };
    const ExportResult w = WriteContactCsv(db(), captions_, path, options);
    ASSERT_TRUE(w.ok()) << w.error.toStdString();
    EXPECT_EQ(w.written, 3);
    EXPECT_EQ(progress.mid(progress.size() - 2), (QList<int>{3, 3}));
    const QByteArray bytes = read(path);
    EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), flavor == CsvFlavor::Utf8WithBom);
    const QByteArray body = flavor == CsvFlavor::Gb18030 ? bytes : bytes.mid(3);
    // The phone number is written as a quoted field.
    EXPECT_TRUE(body.contains(flavor == CsvFlavor::Gb18030 ? gbk(S(u"\"13900001111\"")) : QByteArray("\"13900001111\"")));
    // The header starts with the captions in caption-list order, each quoted.
    EXPECT_TRUE(body.startsWith(flavor == CsvFlavor::Gb18030 ? gbk(S(u"\"姓名\",\"性别\"")) : utf8(u"\"姓名\",\"性别\"")));

    // The table is cleared so that the import alone has to recreate all three contacts exactly as
    // snapshotted.
    ASSERT_TRUE(db().exec(QStringLiteral("delete from userinfo")).isOk());
    const ImportResult r = ReadContactCsv(db(), captions_, path);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(contacts(columns), before);
    // Put the originals back for the other flavour.
    ASSERT_TRUE(db().exec(QStringLiteral("delete from userinfo")).isOk());
    contact(tricky);
    contact(old, true);
    contact(lunar);
  }
}

TEST_F(ContactFiles, EmptyExportSaysSoAndLeavesAnEmptyFile) {
  // The target already holds data. With no contacts, the export reports kNoMatchingRecords and
  // leaves the file empty rather than keeping the old contents.
  const QString path = file(QStringLiteral("old.csv"), "previous contents");
  const ExportResult w = WriteContactCsv(db(), captions_, path);
  EXPECT_EQ(w.error, S(kNoMatchingRecords));
  EXPECT_EQ(read(path), QByteArray());
}

// The chosen fields and contacts only, when the wizard restricts them.
TEST_F(ContactFiles, CsvExportOfChosenFieldsAndContacts) {
  contact({{QStringLiteral("uname"), S(u"甲")}, {QStringLiteral("umtel"), QStringLiteral("1")}});
  const qint64 b = contact({{QStringLiteral("uname"), S(u"乙")}, {QStringLiteral("umtel"), QStringLiteral("2")}});
  ExportOptions options;
  // keys limits the export to the second contact.
  options.keys = QList<qint64>{b};
  options.columns = {QStringLiteral("umtel"), QStringLiteral("uname")};
  const QString path = dir_.filePath(QStringLiteral("some.csv"));
  ASSERT_TRUE(WriteContactCsv(db(), captions_, path, options).ok());
  // The columns were asked for as mobile then name, but the header follows caption order with the
  // name first; only the chosen contact's row is written.
  EXPECT_EQ(read(path), gbk(S(u"\"姓名\",\"移动电话\"\r\n\"乙\",\"2\"\r\n")));
}

// --- vCard ------------------------------------------------------------------------------------------

struct CardCase {
  const char* name;
  QByteArray bytes;
  QList<QMap<QString, QString>> contacts;
};

class CardReading : public ContactFiles, public ::testing::WithParamInterface<CardCase> {};

// The columns a card import can fill, compared after each card case.
const QStringList kCardColumns = {QStringLiteral("uname"), QStringLiteral("uxb"),   QStringLiteral("uhsr"),
                                  QStringLiteral("udtfmt"), QStringLiteral("unc"),  QStringLiteral("uwkaddress"),
                                  QStringLiteral("uzw"),    QStringLiteral("uwtlp"), QStringLiteral("uhtlp"),
                                  QStringLiteral("umtel"),  QStringLiteral("uwcz"), QStringLiteral("uhtml"),
                                  QStringLiteral("uemail"), QStringLiteral("text1"), QStringLiteral("ufz"),
                                  QStringLiteral("ujtdz"),  QStringLiteral("text2"), QStringLiteral("uqq"),
                                  QStringLiteral("ujhjnr")};

TEST_P(CardReading, GivesOneContactPerCard) {
  const QString path = file(QStringLiteral("in.vcf"), GetParam().bytes);
  const ImportResult r = ReadContactCards(db(), path);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(r.imported, GetParam().contacts.size());
  const auto got = contacts(kCardColumns);
  ASSERT_EQ(got.size(), GetParam().contacts.size());
  for (int i = 0; i < got.size(); ++i) {
    QMap<QString, QString> expected = GetParam().contacts[i];
    // Every imported contact carries a calendar, so a case that names none expects the solar
    // value.
    if (!expected.contains(QStringLiteral("udtfmt"))) expected.insert(QStringLiteral("udtfmt"), S(u"阳历"));
    EXPECT_EQ(got[i], expected) << "card " << i;
  }
}

// Builds an expected row: keys are read as Latin-1, values go through S.
QMap<QString, QString> M(std::initializer_list<std::pair<const char*, const char16_t*>> pairs) {
  QMap<QString, QString> m;
  for (const auto& p : pairs) m.insert(QString::fromLatin1(p.first), S(p.second));
  return m;
}

// In V21Gbk the remark is quoted-printable GBK: "=\r\n" is a soft break that joins the two lines,
// and =0D=0A becomes a single "\n". X-WAB-GENDER 2 gives 男 here and 1 gives 女 in the next case. In
// V21QpUtf8 the photo's base64 continues on an indented line and ends at a blank line, and no text
// field picks it up.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardReading,
    ::testing::Values(
        // The layout the program writes, in GBK; a remark over two lines in quoted-printable GBK
        // with a soft line break.
        CardCase{"V21Gbk",
                 gbk(S(u"BEGIN:VCARD\r\nVERSION:2.1\r\nFN:张三\r\nN:张;三\r\nX-WAB-GENDER:2\r\nBDAY:19850304\r\n"
                       u"NICKNAME:小张\r\nORG:某公司\r\nTITLE:经理\r\nTEL;WORK;VOICE:010-1\r\nTEL;HOME;VOICE:010-2\r\n"
                       u"TEL;CELL;VOICE:139\r\nTEL;WORK;FAX:010-3\r\nURL:http://a.cn\r\nEMAIL;PREF;INTERNET:z@a.cn\r\n")) +
                     "NOTE;CHARSET=GBK;ENCODING=QUOTED-PRINTABLE:=B5=DA=D2=BB=D0=D0=0D=0A=B5=DA=\r\n=B6=FE=D0=D0\r\n"
                     "REV:20051213T004258Z\r\nEND:VCARD\r\n",
                 {M({{"uname", u"张三"}, {"uxb", u"男"}, {"uhsr", u"1985-03-04"}, {"unc", u"小张"},
                     {"uwkaddress", u"某公司"}, {"uzw", u"经理"}, {"uwtlp", u"010-1"}, {"uhtlp", u"010-2"},
                     {"umtel", u"139"}, {"uwcz", u"010-3"}, {"uhtml", u"http://a.cn"}, {"uemail", u"z@a.cn"},
                     {"ufz", u"第一行\n第二行"}})}},
        // A UTF-8 file whose quoted-printable values are UTF-8 (as phones write them); a 2.1 base64
        // photo over lines of its own.
        CardCase{"V21QpUtf8",
                 QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E6=9D=8E;=E5=9B=9B;;;\r\n"
                            "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E6=9D=8E=E5=9B=9B\r\nTEL;CELL:138\r\n"
                            "X-WAB-GENDER:1\r\nPHOTO;ENCODING=BASE64;TYPE=PNG:iVBORw0KGgoAAAAN\r\n  SUhEUg==\r\n\r\n"
                            "END:VCARD\r\n"),
                 {M({{"uname", u"李四"}, {"umtel", u"138"}, {"uxb", u"女"}})}},
        // Several 3.0 cards: folding, escapes, typed TEL/EMAIL/ADR, the BDAY forms, a lunar birthday.
        CardCase{"V30MultiCard",
                 utf8(u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王五\r\nN:王;五;;;\r\nORG:甲公司;销售部\r\n"
                      u"TEL;TYPE=CELL,VOICE:+86 139\r\nTEL;TYPE=work:010\r\nTEL:555\r\n"
                      u"EMAIL;TYPE=INTERNET:b@x.cn\r\nEMAIL;TYPE=INTERNET,PREF:a@x.cn\r\n"
                      u"ADR;TYPE=HOME:;;朝阳路 1号;北京;北京市;100000;中国\r\nADR;TYPE=WORK:;;望京\\, 二区;;;;\r\n"
                      u"BDAY:1990-07-08\r\nNOTE:一行\\n二行\\, 逗号\\; 分号\r\n  续\r\nX-QQ:888\r\nEND:VCARD\r\n"
                      u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:赵六\r\nBDAY:--0229\r\nEND:VCARD\r\n"
                      u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:钱七\r\nBDAY:19800101\r\nX-LUNAR-BIRTHDAY:1980-08-15\r\n"
                      u"X-ANNIVERSARY:2005-05-01\r\nEND:VCARD\r\n"),
                 {M({{"uname", u"王五"}, {"uwkaddress", u"甲公司 销售部"}, {"umtel", u"+86 139"}, {"uwtlp", u"010"},
                     {"uhtlp", u"555"}, {"uemail", u"a@x.cn"}, {"text1", u"b@x.cn"},
                     {"ujtdz", u"中国 北京市 北京 朝阳路 1号 100000"}, {"text2", u"望京, 二区"}, {"uhsr", u"1990-07-08"},
                     {"ufz", u"一行\n二行, 逗号; 分号 续"}, {"uqq", u"888"}}),
                  M({{"uname", u"赵六"}, {"uhsr", u"1904-02-29"}}),
                  M({{"uname", u"钱七"}, {"uhsr", u"1980-08-15"}, {"udtfmt", u"阴历"}, {"ujhjnr", u"2005-05-01"}})}},
        // vCard 4.0: GENDER, PREF=1, tel: URIs, a data: photo, a name only in N.
        CardCase{"V40",
                 utf8(u"BEGIN:VCARD\r\nVERSION:4.0\r\nN:Smith;John;;;\r\nGENDER:M\r\n"
                      u"TEL;VALUE=uri;TYPE=\"cell,voice\";PREF=1:tel:+1-555-0100\r\nEMAIL;PREF=1:j@s.com\r\n"
                      u"BDAY:19700102T000000Z\r\nPHOTO:data:image/png;base64,iVBORw0KGgo=\r\n"
                      u"item1.URL:https://s.com\r\nEND:VCARD\r\n"),
                 {M({{"uname", u"John Smith"}, {"uxb", u"男"}, {"umtel", u"+1-555-0100"}, {"uemail", u"j@s.com"},
                     {"uhsr", u"1970-01-02"}, {"uhtml", u"https://s.com"}})}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ContactFiles, CardPhotosGoToTheContactsPictures) {
  const QByteArray png = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUg==");
  // The photo uses ENCODING=b and continues on a folded line. The "/" in FN becomes "_" in the
  // picture's title.
  const QString path = file(QStringLiteral("p.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A/B\r\n"
                                                    "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoAAAAN\r\n SUhEUg==\r\nEND:VCARD\r\n");
  const ImportResult r = ReadContactCards(db(), path);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  auto pics = db().query(QStringLiteral("select useruid,titlemsg,fjfile from userpic"));
  ASSERT_TRUE(pics.isOk());
  ASSERT_EQ(pics->size(), 1);
  // The picture row points at the imported contact's key.
  EXPECT_EQ(pics->first().integer(QStringLiteral("useruid")), r.keys.first());
  EXPECT_EQ(pics->first().text(QStringLiteral("titlemsg")), QStringLiteral("A_B.png"));
  EXPECT_EQ(pics->first().blob(QStringLiteral("fjfile")), png);
  // The parsed card carries the bytes too.
  auto cards = ParseContactCards(read(path));
  ASSERT_TRUE(cards.isOk());
  EXPECT_EQ(cards->first().photo, png);
  EXPECT_EQ(cards->first().photoType, QStringLiteral("png"));
}

// The card layout of the export, line by line, in GBK; an older row is deciphered.
TEST_F(ContactFiles, Card21LayoutAsTheProgramWritesIt) {
  // The contact is stored enciphered, so the export must write deciphered values.
  const qint64 key = contact({{QStringLiteral("uname"), S(u"张三丰")},
                              {QStringLiteral("uxb"), S(u"男")},
                              {QStringLiteral("uhsr"), QStringLiteral("1985-03-04")},
                              {QStringLiteral("uwkaddress"), S(u"武当")},
                              {QStringLiteral("umtel"), QStringLiteral("139")}},
                             true);
  const QString path = dir_.filePath(QStringLiteral("one.vcf"));
  ASSERT_TRUE(WriteContactCard(db(), path, key).ok());
  // Every field line is present even when empty. N splits off the first character as the family
  // name, male is written as 2, and REV is the fixed value the V21Gbk case reads.
  EXPECT_EQ(read(path), gbk(S(u"BEGIN:VCARD\r\nVERSION:2.1\r\nFN:张三丰\r\nN:张;三丰\r\nX-WAB-GENDER:2\r\n"
                              u"BDAY:19850304\r\nNICKNAME:\r\nORG:武当\r\nTITLE:\r\nTEL;WORK;VOICE:\r\n"
                              u"TEL;HOME;VOICE:\r\nTEL;CELL;VOICE:139\r\nTEL;WORK;FAX:\r\nURL:\r\n"
                              u"EMAIL;PREF;INTERNET:\r\nNOTE:\r\nREV:20051213T004258Z\r\nEND:VCARD\r\n")));
}

struct NameCase {
  const char16_t* name;
  const char16_t* expected;
};

// used accumulates across calls, so repeats get " (2)", " (3)". Names differing only in letter
// case also collide, as zhang三 does with ZHANG三. Path separators and other reserved characters
// become "_". "../.." becomes "_._". A name that is only dots or blanks falls back to the default
// name, and its second use gets " (2)".
TEST(CardFileNames, AreSafeAndNeverRepeat) {
  const NameCase cases[] = {
      {u"张三", u"张三.vcf"},        {u"张三", u"张三 (2).vcf"},   {u"张三", u"张三 (3).vcf"},
      {u"a/b\\c:d", u"a_b_c_d.vcf"}, {u"../..", u"_._.vcf"},       {u"..", u"未命名.vcf"},
      {u"  ", u"未命名 (2).vcf"},    {u"x*?\"<>|\t", u"x______.vcf"}, {u"ZHANG三", u"ZHANG三.vcf"},
      {u"zhang三", u"zhang三 (2).vcf"}};
  QSet<QString> used;
  for (const NameCase& c : cases) EXPECT_EQ(CardFileName(S(c.name), used), S(c.expected)) << S(c.name).toStdString();
}

TEST_F(ContactFiles, CardFolderExportGivesOneFilePerContactInsideTheFolder) {
  contact({{QStringLiteral("uname"), S(u"张三")}, {QStringLiteral("umtel"), QStringLiteral("1")}});
  contact({{QStringLiteral("uname"), S(u"张三")}, {QStringLiteral("umtel"), QStringLiteral("2")},
           {QStringLiteral("ufz"), S(u"多行\n备注")}});
  // The ".." prefix must not let a file land outside the folder; the name becomes "_._逃出.vcf".
  contact({{QStringLiteral("uname"), S(u"../逃出")}});
  const QString folder = dir_.filePath(QStringLiteral("cards"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const ExportResult w = WriteContactCards(db(), folder);
  ASSERT_TRUE(w.ok()) << w.error.toStdString();
  // Listed by name; two contacts share a name, so one file gets " (2)".
  QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
  EXPECT_EQ(names, (QStringList{S(u"_._逃出.vcf"), S(u"张三 (2).vcf"), S(u"张三.vcf")}));
  // Each card reads back to its own contact; the two-line remark survives.
  ASSERT_TRUE(db().exec(QStringLiteral("delete from userinfo")).isOk());
  // The first-named file holds the contact with mobile "1", so read-back order matches the
  // expectations below.
  for (const QString& n : {S(u"张三.vcf"), S(u"张三 (2).vcf")}) ASSERT_TRUE(ReadContactCards(db(), QDir(folder).filePath(n)).ok());
  const auto got = contacts({QStringLiteral("uname"), QStringLiteral("umtel"), QStringLiteral("ufz")});
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0].value(QStringLiteral("umtel")), QStringLiteral("1"));
  EXPECT_EQ(got[1].value(QStringLiteral("ufz")), S(u"多行\n备注"));
}

// Values contain commas, semicolons, a backslash, a line break and a remark long enough to fold,
// so escaping and folding must round-trip; the two later rows add an enciphered contact and a
// lunar date with no Gregorian form.
TEST_F(ContactFiles, Card30FileReadsBackWithNothingLost) {
  contact({{QStringLiteral("uname"), S(u"张三")},     {QStringLiteral("uxb"), S(u"女")},
           {QStringLiteral("uhsr"), QStringLiteral("1985-03-04")}, {QStringLiteral("udtfmt"), S(u"阴历")},
           {QStringLiteral("unc"), S(u"小, 张")},    {QStringLiteral("uwkaddress"), S(u"某; 公司")},
           {QStringLiteral("uzw"), S(u"经理")},      {QStringLiteral("uwtlp"), QStringLiteral("1")},
           {QStringLiteral("uhtlp"), QStringLiteral("2")}, {QStringLiteral("umtel"), QStringLiteral("3")},
           {QStringLiteral("uwcz"), QStringLiteral("4")},  {QStringLiteral("uhtml"), QStringLiteral("http://a")},
           {QStringLiteral("uemail"), QStringLiteral("a@b")}, {QStringLiteral("text1"), QStringLiteral("c@d")},
           {QStringLiteral("ufz"), S(u"很长的备注，") .repeated(20) + S(u"\n第二行\\反斜杠")},
           {QStringLiteral("ujtdz"), S(u"家 地址")}, {QStringLiteral("text2"), S(u"办公 地址")},
           {QStringLiteral("uqq"), QStringLiteral("9")}, {QStringLiteral("ujhjnr"), QStringLiteral("2010-10-10")}});
  contact({{QStringLiteral("uname"), QStringLiteral("Ann Lee")}, {QStringLiteral("uhsr"), QStringLiteral("1990-01-02")},
           {QStringLiteral("udtfmt"), S(u"阳历")}},
          true);
  // Lunar day 30 of the second month: no Gregorian date, still a birthday to keep.
  contact({{QStringLiteral("uname"), S(u"孙八")}, {QStringLiteral("uhsr"), QStringLiteral("1953-02-30")},
           {QStringLiteral("udtfmt"), S(u"阴历")}});
  QStringList columns = kCardColumns;
  columns << QStringLiteral("udtfmt");
  const auto before = contacts(columns);
  const QString path = dir_.filePath(QStringLiteral("all.vcf"));
  const ExportResult w = WriteContactCards3(db(), path);
  ASSERT_TRUE(w.ok()) << w.error.toStdString();
  // Splitting at '\n' leaves the '\r' on each line, so the limit of 76 includes it.
  for (const QByteArray& line : read(path).split('\n')) EXPECT_LE(line.size(), 76) << line.toStdString();
  ASSERT_TRUE(db().exec(QStringLiteral("delete from userinfo")).isOk());
  const ImportResult r = ReadContactCards(db(), path);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(contacts(columns), before);
}

// --- Tasks ------------------------------------------------------------------------------------------

TEST_F(ContactFiles, TaskCsvCoversTheRangeAndReadsBack) {
  // Each task gets progress 50, level 1 and parentid 0; the title holds a comma and quotes to test
  // CSV quoting.
  auto task = [&](const char* title, const QVariant& start, const QVariant& end) {
    ASSERT_TRUE(db().exec(QStringLiteral("insert into mytask (rctitle,title,startdtime,enddtime,progress,tasklevel,parentid) "
                                         "values (?,?,?,?,50,1,0)"),
                          {QString::fromLatin1(title), S(u"目标, \"引\""), start, end})
                    .isOk());
  };
  // Against the range ending on day 31 of the month: inside and openEnded (null end) overlap it,
  // endedBefore ends before it, startsAfter starts after it. The legacy row has only date columns
  // and still falls inside, so 3 tasks are written.
  task("inside", QStringLiteral("2024-03-01 09:00:00"), QStringLiteral("2024-03-10 18:00:00"));
  task("openEnded", QStringLiteral("2024-01-01 09:00:00"), QVariant());
  task("endedBefore", QStringLiteral("2024-01-01 09:00:00"), QStringLiteral("2024-02-29 09:00:00"));
  task("startsAfter", QStringLiteral("2024-04-01 09:00:00"), QStringLiteral("2024-04-02 09:00:00"));
  ASSERT_TRUE(db().exec(QStringLiteral("insert into mytask (rctitle,startdate,enddate,parentid) values ('legacy','2024-03-05','2024-03-06',0)")).isOk());
  const QString path = dir_.filePath(QStringLiteral("tasks.csv"));
  // A range whose end comes before its start is refused with kWrongDateRange.
  EXPECT_EQ(WriteTaskCsv(db(), path, QDate(2024, 3, 2), QDate(2024, 3, 1)).error, S(kWrongDateRange));
  const ExportResult w = WriteTaskCsv(db(), path, QDate(2024, 3, 1), QDate(2024, 3, 31));
  ASSERT_TRUE(w.ok()) << w.error.toStdString();
  EXPECT_EQ(w.written, 3);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  CsvReader reader(f);
  QStringList header, row;
  ASSERT_TRUE(reader.next(header));
  EXPECT_EQ(header.first(), S(u"日程"));
  EXPECT_EQ(header.size(), 15);
  ASSERT_TRUE(reader.next(row));
  EXPECT_EQ(row[0], QStringLiteral("inside"));
  // The header has 15 columns; the task's rctitle fills both column 0 and column 8.
  EXPECT_EQ(row[8], QStringLiteral("inside"));  // rctitle stands twice
  EXPECT_EQ(row[10], QStringLiteral("2024-03-01 09:00:00"));
  f.close();

  ASSERT_TRUE(db().exec(QStringLiteral("delete from mytask")).isOk());
  ImportOptions options;
  options.clock = [] { return kNow; };
  const ImportResult r = ReadTaskCsv(db(), path, options);
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(r.imported, 3);
  // Reimported in file order, so ordering by id gives inside, openEnded, legacy.
  auto rows = db().query(QStringLiteral("select rctitle,title,startdtime,enddtime,startdate,progress,parentid from mytask order by id"));
  ASSERT_TRUE(rows.isOk());
  ASSERT_EQ(rows->size(), 3);
  const db::Row& first = rows->rows[0];
  EXPECT_EQ(first.text(QStringLiteral("title")), S(u"目标, \"引\""));
  EXPECT_EQ(first.text(QStringLiteral("startdtime")), QStringLiteral("2024-03-01 09:00:00"));
  // startdate is filled from the date part of startdtime.
  EXPECT_EQ(first.text(QStringLiteral("startdate")), QStringLiteral("2024-03-01"));
  EXPECT_EQ(first.integer(QStringLiteral("progress")), 50);
  EXPECT_EQ(rows->rows[1].text(QStringLiteral("rctitle")), QStringLiteral("openEnded"));
  EXPECT_TRUE(rows->rows[1].isNull(QStringLiteral("enddtime")));
  // The legacy task, exported from its date column only, comes back starting at midnight of that
  // date.
  EXPECT_EQ(rows->rows[2].text(QStringLiteral("startdtime")), QStringLiteral("2024-03-05 00:00:00"));
}

// Every export writer: a pipe (or a device) under the target's name is refused and stays what it
// was; a symbolic link is replaced by the file, never written through.
TEST_F(ContactFiles, ExportsRefuseTargetsThatAreNoRegularFileAndNeverFollowLinks) {
  // One contact and one task in range, so every writer has something to write.
  const qint64 key = contact({{QStringLiteral("uname"), S(u"张三")}, {QStringLiteral("umtel"), QStringLiteral("1")}});
  ASSERT_TRUE(db().exec(QStringLiteral("insert into mytask (rctitle,startdtime,enddtime,parentid) "
                                       "values ('t','2024-03-01 09:00:00','2024-03-02 09:00:00',0)"))
                  .isOk());
  const QString cards = dir_.filePath(QStringLiteral("cards"));
  ASSERT_TRUE(QDir().mkpath(cards));
  struct Writer {
    const char* name;
    std::function<ExportResult(const QString&)> write;
    // CardFolder ignores the path it is given and writes into cards; its target is the file the
    // export would create for this contact's name.
    bool inFolder;  // the target is the card file inside `cards`
  };
  const QList<Writer> writers = {
      {"TaskCsv", [&](const QString& p) { return WriteTaskCsv(db(), p, QDate(2024, 3, 1), QDate(2024, 3, 31)); }, false},
      {"ContactCsv", [&](const QString& p) { return WriteContactCsv(db(), captions_, p); }, false},
      {"Card30File", [&](const QString& p) { return WriteContactCards3(db(), p); }, false},
      {"OneCard", [&](const QString& p) { return WriteContactCard(db(), p, key); }, false},
      {"CardFolder", [&](const QString&) { return WriteContactCards(db(), cards); }, true},
  };
  const QString secret = file(QStringLiteral("secret.txt"), "keep");
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    const QString target = w.inFolder ? QDir(cards).filePath(S(u"张三.vcf")) : dir_.filePath(QStringLiteral("out"));
    // A FIFO takes the target's place; writing to it would block, so each writer must refuse it,
    // name the path in its error, and leave the FIFO in place.
    ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    const ExportResult refused = w.write(target);
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error.contains(QDir::toNativeSeparators(target))) << refused.error.toStdString();
    EXPECT_TRUE(QFileInfo(target).exists() && !QFileInfo(target).isFile());  // still the pipe
    ASSERT_TRUE(QFile::remove(target));

    // The target is now a symbolic link to secret. The writer must replace the link with a regular
    // file of its own and leave secret holding "keep".
    ASSERT_TRUE(QFile::link(secret, target));
    const ExportResult written = w.write(target);
    EXPECT_TRUE(written.ok()) << written.error.toStdString();
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_FALSE(read(target).isEmpty());
    EXPECT_EQ(read(secret), QByteArray("keep"));
    ASSERT_TRUE(QFile::remove(target));
  }
  // No ".tmp" files remain in the top-level temporary directory after all the writers have run.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Hidden | QDir::Files | QDir::System).filter(QStringLiteral(".tmp")),
            QStringList());
}

TEST(CsvPreviewOfAFile, GivesTheHeaderTheFirstRowsAndTheEncoding) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.csv"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(gbk(S(u"姓名,电话\r\n甲,1\r\n乙,2\r\n丙,3\r\n")));
  f.close();
  // Asks for two data rows: the preview gives the header separately, the first two rows after it,
  // and the detected encoding.
  auto p = PreviewCsv(path, 2);
  ASSERT_TRUE(p.isOk()) << p.error().toStdString();
  EXPECT_EQ(p->encoding, TextEncoding::Gb18030);
  EXPECT_EQ(p->header, (QStringList{S(u"姓名"), S(u"电话")}));
  EXPECT_EQ(p->rows, (QList<QStringList>{{S(u"甲"), QStringLiteral("1")}, {S(u"乙"), QStringLiteral("2")}}));
  // An explicit choice overrides the detection.
  auto forced = PreviewCsv(path, 1, TextEncoding::Utf8);
  EXPECT_FALSE(forced.isOk());
}

}  // namespace
