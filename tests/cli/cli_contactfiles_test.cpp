/*
 * Tests the contacts import and export commands and the tasks export command on real files. SetUp
 * makes three users with password pw: 源 as the source, and 甲 and 乙 as targets that are emptied
 * before importing. Helpers open a user's database directly to count contacts (nodetype 2) and to
 * read chosen columns of each contact by key. Rows whose kzfield2 is not "2" are deciphered with
 * CipherField on the way, so data exported and imported again can be compared with the source
 * field by field. Export targets are also checked for naming, format errors and refusal of
 * non-regular files.
 */
#include "cli_runner.h"

#include "accounts/accounts.h"
#include "accounts/users.h"
#include "common/apppaths.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velora;


namespace {

using Contact = QMap<QString, QString>;

class CliContactFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const QString& user : {S(u"源"), S(u"甲"), S(u"乙")})
      ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), user}).exitCode, 0);
  }

  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    args.prepend(dir_.path());
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input, 180000);
  }

  std::unique_ptr<db::Database> open(const QString& user) {
    // Each call opens a new connection owned by the caller, with the key settings reset first.
    ResetKeysToDefaults();
    auto db = db::Database::open(AppPaths(dir_.path()).userDatabase(user), PasswordKey(QStringLiteral("pw")));
    EXPECT_TRUE(db.isOk()) << db.error().toStdString();
    return db ? std::move(db).value() : nullptr;
  }

  void exec(const QString& user, const QString& sql) {
    auto db = open(user);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(sql).isOk());
  }

  // Returns -1 when the count can't be read, so a failure never looks like a user with no
  // contacts.
  int contactCount(const QString& user) {
    auto db = open(user);
    auto n = db->scalar(QStringLiteral("select count(*) from userinfo where nodetype=2"));
    return n ? int(n->toLongLong()) : -1;
  }

  // Every contact's chosen columns, by key, older enciphered rows deciphered.
  QList<Contact> contacts(const QString& user, const QStringList& columns) {
    QList<Contact> out;
    auto db = open(user);
    if (!db) return out;
    auto rows = db->query(QStringLiteral("select * from userinfo where nodetype=2 order by keyid"));
    EXPECT_TRUE(rows.isOk());
    for (const db::Row& r : rows->rows) {
      // kzfield2 "2" marks plain text. Any other value means the columns are stored enciphered,
      // and each is passed through CipherField with its own column name.
      const bool enciphered = r.text(QStringLiteral("kzfield2")) != QStringLiteral("2");
      Contact c;
      for (const QString& col : columns) {
        const QString v = (enciphered ? CipherField(r.text(col), col, true) : r.text(col)).trimmed();
        // Blank values are left out of the map, so a blank field and a missing one compare equal
        // between source and copy.
        if (!v.isEmpty()) c.insert(col, v);
      }
      out << c;
    }
    return out;
  }

  QString path(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
};

// Generated contacts, with the template's older enciphered ones, leave as CSV and as one vCard 3.0
// file and come back into empty users with nothing lost.
TEST_F(CliContactFiles, GeneratedContactsSurviveCsvAndVCard3RoundTrips) {
  // Generates 1000 contacts for the source. The total is at least that because the contacts the
  // new user already had stay too.
  const CliResult demo = run({QStringLiteral("demo"), S(u"源"), QStringLiteral("--contacts"), QStringLiteral("1000")});
  ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
  const int total = contactCount(S(u"源"));
  ASSERT_GE(total, 1000);
  // Both targets start with no contacts, so after an import their count is exactly what was
  // exported.
  for (const QString& user : {S(u"甲"), S(u"乙")}) exec(user, QStringLiteral("delete from userinfo"));

  // CSV: every field of the caption list.
  QStringList captionColumns;
  // The CSV compare covers every column the contact caption list names.
  for (const CaptionPair& p : ContactCaptionList(Settings(AppPaths(dir_.path())))) captionColumns << p.column;
  // Both CSV flavours are tried, and 甲 is emptied before each one, so the second import doesn't
  // add to the first.
  for (const char* format : {"csv", "csv-utf8"}) {
    exec(S(u"甲"), QStringLiteral("delete from userinfo"));
    const QString file = path(QStringLiteral("all-%1.csv").arg(QLatin1String(format)));
    const CliResult out = run({QStringLiteral("contacts"), QStringLiteral("export"), S(u"源"), QStringLiteral("--format"),
                               QLatin1String(format), file});
    ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
    // Export prints "exported N" and import prints "imported N, skipped M", with N matching the
    // source's full contact count.
    EXPECT_EQ(out.out.trimmed(), QStringLiteral("exported %1").arg(total));
    const CliResult in = run({QStringLiteral("contacts"), QStringLiteral("import"), S(u"甲"), file});
    ASSERT_EQ(in.exitCode, 0) << in.err.toStdString();
    EXPECT_EQ(in.out, QStringLiteral("imported %1, skipped 0\n").arg(total));
    EXPECT_EQ(contacts(S(u"甲"), captionColumns), contacts(S(u"源"), captionColumns)) << format;
  }

  // vCard 3.0: every field a card carries, the lunar calendar of a birthday included.
  const QStringList cardColumns = {QStringLiteral("uname"), QStringLiteral("uxb"),  QStringLiteral("uhsr"),
                                   QStringLiteral("unc"),   QStringLiteral("uwkaddress"), QStringLiteral("uzw"),
                                   QStringLiteral("uwtlp"), QStringLiteral("uhtlp"), QStringLiteral("umtel"),
                                   QStringLiteral("uwcz"),  QStringLiteral("uhtml"), QStringLiteral("uemail"),
                                   QStringLiteral("text1"), QStringLiteral("ufz"),  QStringLiteral("ujtdz"),
                                   QStringLiteral("text2"), QStringLiteral("uqq"),  QStringLiteral("ujhjnr")};
  const QString cards = path(QStringLiteral("all.vcf"));
  const CliResult out = run({QStringLiteral("contacts"), QStringLiteral("export"), S(u"源"), QStringLiteral("--format"),
                             QStringLiteral("vcard3"), cards});
  ASSERT_EQ(out.exitCode, 0) << out.err.toStdString();
  const CliResult in = run({QStringLiteral("contacts"), QStringLiteral("import"), S(u"乙"), cards});
  ASSERT_EQ(in.exitCode, 0) << in.err.toStdString();
  EXPECT_EQ(in.out, QStringLiteral("imported %1, skipped 0\n").arg(total));
  // udtfmt is dropped where there is no birthday, and filled in as solar where a birthday has no
  // calendar. The source and the copy then compare equal whether or not the card stated a
  // calendar.
  auto withCalendar = [&](const QString& user) {
    QList<Contact> list = contacts(user, cardColumns + QStringList{QStringLiteral("udtfmt")});
    for (Contact& c : list) {
      // The calendar only means something for a birthday; none stated is solar.
      if (!c.contains(QStringLiteral("uhsr")))
        c.remove(QStringLiteral("udtfmt"));
      else if (!c.contains(QStringLiteral("udtfmt")))
        c.insert(QStringLiteral("udtfmt"), S(u"阳历"));
    }
    return list;
  };
  const QList<Contact> source = withCalendar(S(u"源"));
  // The source must hold at least one lunar birthday, or the calendar part of the compare would
  // prove nothing.
  EXPECT_TRUE(std::any_of(source.begin(), source.end(),
                          [](const Contact& c) { return c.value(QStringLiteral("udtfmt")) == S(u"阴历"); }));
  EXPECT_EQ(withCalendar(S(u"乙")), source);

  // A second import of the same file can leave out what is already there.
  const CliResult again = run({QStringLiteral("contacts"), QStringLiteral("import"), S(u"乙"), cards,
                               QStringLiteral("--skip-duplicates")});
  ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
  // Every card matches a contact already present, so all are skipped and none added.
  EXPECT_EQ(again.out, QStringLiteral("imported 0, skipped %1\n").arg(total));
}

// The third line opens a quote that never closes. The import fails with exit 1, prints nothing and
// keeps the count unchanged, so the valid first row is not kept either.
TEST_F(CliContactFiles, DamagedFileIsRefusedAndNothingIsWritten) {
  const int before = contactCount(S(u"甲"));
  QFile f(path(QStringLiteral("bad.csv")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringEncoder("GB18030")(S(u"姓名,移动电话\r\n张三,1\r\n\"李四,2\r\n")));
  f.close();
  const CliResult r = run({QStringLiteral("contacts"), QStringLiteral("import"), S(u"甲"), path(QStringLiteral("bad.csv"))});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_TRUE(r.err.contains(S(u"引号没有结束"))) << r.err.toStdString();
  EXPECT_EQ(contactCount(S(u"甲")), before);
  const CliResult missing =
      run({QStringLiteral("contacts"), QStringLiteral("import"), S(u"甲"), path(QStringLiteral("none.vcf"))});
  EXPECT_EQ(missing.exitCode, 1);
  // A file that does not exist is refused with a "does not exist" message.
  EXPECT_TRUE(missing.err.contains(S(u"不存在")));
}

// The file is GB18030. Forcing utf-8 fails on its bytes, forcing gb18030 imports the one row, and
// latin1 is not an accepted choice, so it is a usage error.
TEST_F(CliContactFiles, EncodingChoiceOverridesTheDetection) {
  QFile f(path(QStringLiteral("u.csv")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(QStringEncoder("GB18030")(S(u"姓名,移动电话\r\n张三,1\r\n")));
  f.close();
  const QStringList base = {QStringLiteral("contacts"), QStringLiteral("import"), S(u"甲"), path(QStringLiteral("u.csv"))};
  const CliResult forced = run(base + QStringList{QStringLiteral("--encoding"), QStringLiteral("utf-8")});
  EXPECT_EQ(forced.exitCode, 1);
  EXPECT_TRUE(forced.err.contains(S(u"无法识别的字符"))) << forced.err.toStdString();
  const CliResult gbk = run(base + QStringList{QStringLiteral("--encoding"), QStringLiteral("gb18030")});
  EXPECT_EQ(gbk.out, QStringLiteral("imported 1, skipped 0\n"));
  EXPECT_EQ(run(base + QStringList{QStringLiteral("--encoding"), QStringLiteral("latin1")}).exitCode, 2);
}

// Two contacts with the same name and one with a slash show how card file names are made.
TEST_F(CliContactFiles, CardFolderExportAndTaskExport) {
  exec(S(u"甲"), QStringLiteral("delete from userinfo"));
  {
    auto db = open(S(u"甲"));
    for (const char16_t* name : {u"张三", u"张三", u"a/b"})
      ASSERT_TRUE(db->exec(QStringLiteral("insert into userinfo (uname,nodetype,kzfield2) values (?,2,'2')"), {S(name)}).isOk());
    // mytask is emptied, so the task export holds exactly the one task inserted next.
    ASSERT_TRUE(db->exec(QStringLiteral("delete from mytask")).isOk());
    ASSERT_TRUE(db->exec(QStringLiteral("insert into mytask (rctitle,startdtime,parentid) values (?,?,0)"),
                         {S(u"任务一"), QStringLiteral("2024-03-01 09:00:00")})
                    .isOk());
  }
  const QString folder = path(QStringLiteral("cards"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const CliResult cards = run({QStringLiteral("contacts"), QStringLiteral("export"), S(u"甲"), QStringLiteral("--format"),
                               QStringLiteral("vcard"), folder});
  ASSERT_EQ(cards.exitCode, 0) << cards.err.toStdString();
  // The slash becomes an underscore, and the second 张三 gets " (2)" so neither card overwrites the
  // other. The list is sorted by name, so the order is fixed.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("a_b.vcf"), S(u"张三 (2).vcf"), S(u"张三.vcf")}));
  // A folder is needed for one card per contact, a file for the others.
  EXPECT_EQ(run({QStringLiteral("contacts"), QStringLiteral("export"), S(u"甲"), QStringLiteral("--format"),
                 QStringLiteral("vcard"), path(QStringLiteral("nofolder"))})
                .exitCode,
            1);
  // An unknown format is a usage error (2), while a missing folder for vcard is a refusal (1).
  EXPECT_EQ(run({QStringLiteral("contacts"), QStringLiteral("export"), S(u"甲"), QStringLiteral("--format"),
                 QStringLiteral("pdf"), path(QStringLiteral("x"))})
                .exitCode,
            2);

  // Exports tasks starting within the date range. The file is written in GB18030 with quoted
  // fields, starting with the header shown.
  const QString tasks = path(QStringLiteral("tasks.csv"));
  const CliResult t = run({QStringLiteral("tasks"), QStringLiteral("export"), S(u"甲"), QStringLiteral("--from"),
                           QStringLiteral("2024-03-01"), QStringLiteral("--to"), QStringLiteral("2024-03-31"), tasks});
  ASSERT_EQ(t.exitCode, 0) << t.err.toStdString();
  EXPECT_EQ(t.out, QStringLiteral("exported 1\n"));
  QFile f(tasks);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QStringDecoder("GB18030")(f.readAll());
  EXPECT_TRUE(text.startsWith(S(u"\"日程\",\"目标\""))) << text.toStdString();
  EXPECT_TRUE(text.contains(S(u"\"任务一\""))) << text.toStdString();
  // A range whose start is after its end is refused with "time selection wrong".
  const CliResult wrong = run({QStringLiteral("tasks"), QStringLiteral("export"), S(u"甲"), QStringLiteral("--from"),
                               QStringLiteral("2024-03-02"), QStringLiteral("--to"), QStringLiteral("2024-03-01"), tasks});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_TRUE(wrong.err.contains(S(u"时间选择错误！")));
}

// Run as root, an export to /dev/full turned the device into a plain file: a target that is no
// regular file is refused with its name, and stays what it was.
TEST_F(CliContactFiles, ExportsRefuseAPipeUnderTheTargetName) {
  exec(S(u"甲"), QStringLiteral("insert into userinfo (uname,nodetype,kzfield2) values ('x',2,'2')"));
  exec(S(u"甲"), QStringLiteral("insert into mytask (rctitle,startdtime,parentid) values ('t','2024-03-01 09:00:00',0)"));
  const QString pipe = path(QStringLiteral("pipe"));
  // A named pipe with owner-only access. Opening a FIFO for writing blocks until a reader appears,
  // and this test never reads from it.
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QList<QStringList> commands = {
      {QStringLiteral("tasks"), QStringLiteral("export"), S(u"甲"), QStringLiteral("--from"), QStringLiteral("2024-03-01"),
       QStringLiteral("--to"), QStringLiteral("2024-03-31"), pipe},
      {QStringLiteral("contacts"), QStringLiteral("export"), S(u"甲"), QStringLiteral("--format"), QStringLiteral("csv"), pipe},
      {QStringLiteral("contacts"), QStringLiteral("export"), S(u"甲"), QStringLiteral("--format"), QStringLiteral("vcard3"),
       pipe}};
  for (const QStringList& args : commands) {
    SCOPED_TRACE(args.join(u' ').toStdString());
    const CliResult r = run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(pipe) && r.err.contains(S(u"不是普通文件"))) << r.err.toStdString();
    // lstat, not stat, so the node itself is checked. After each refused export it must still be a
    // FIFO, not replaced by a regular file.
    struct stat st{};
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

}  // namespace

