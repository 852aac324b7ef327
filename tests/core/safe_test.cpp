/*
 * Tests the password safe on a fresh encrypted database that holds one account row. The tests
 * cover logging in against that account, validating and saving records, storing every column
 * enciphered, listing, editing and removing entries, and deciding which address texts may be
 * opened as web links. The SafeTest fixture resets the keys, opens the database, creates the
 * schema and writes the account before it builds the SafeService. The add helper saves a record
 * whose confirmation equals its password, and storedRow returns the raw stored columns of one row.
 */
#include "safe/safeservice.h"

#include "accounts/accounts.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "test_text.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::safe;

namespace {


// Builds a record directly from UTF-8 literals with no checks, so the refusal cases can leave any
// field empty or mismatched.
SafeRecord R(const char* category, const char* title, const char* user, const char* password,
             const char* confirmation, const char* url = "") {
  SafeRecord rec;
  rec.category = QString::fromUtf8(category);
  rec.title = QString::fromUtf8(title);
  rec.user = QString::fromUtf8(user);
  rec.password = QString::fromUtf8(password);
  rec.confirmation = QString::fromUtf8(confirmation);
  rec.url = QString::fromUtf8(url);
  return rec;
}

class SafeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    auto r = db::Database::open(dir_.filePath(QStringLiteral("safe.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    db_ = std::move(*r);
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
    // The account 张三 with password secret is the one every login case below is checked against.
    ASSERT_TRUE(WriteAccountRow(*db_, S(u"张三"), QStringLiteral("secret")).isOk());
    service_ = std::make_unique<SafeService>(*db_);
  }

  // Saves a record whose confirmation repeats the password so that validation can pass. A refused
  // save is reported as a test failure, and the helper returns the id of the saved entry.
  qint64 add(const QString& category, const QString& title, const QString& user, const QString& password,
             const QString& url = {}) {
    SafeRecord rec;
    rec.category = category;
    rec.title = title;
    rec.user = user;
    rec.password = rec.confirmation = password;
    rec.url = url;
    const SaveOutcome out = service_->save(rec);
    EXPECT_TRUE(out.ok) << out.message.toStdString();
    return out.entry.id;
  }
  // Returns the stored columns as strings, in the order category, title, user, password,
  // confirmation, url, remark. An unknown id or a failed query gives an empty list.
  QStringList storedRow(qint64 id) {
    auto rows = db_->query(QStringLiteral("select boxtype, boxtitle, boxname, boxpsd1, boxpsd2, boxurl, boxremark "
                                          "from psdbox where id=?"),
                           {id});
    QStringList out;
    if (rows && !rows->isEmpty())
      for (const QVariant& v : rows->first().values()) out << v.toString();
    return out;
  }

  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<SafeService> service_;
};

// Name and password are trimmed before checking, so padded input is admitted. An empty or blank
// field gives EmptyInput. The password comparison is exact and case-sensitive, so a prefix or a
// doubled password is refused.
TEST_F(SafeTest, LoginIsCheckedAgainstTheAccountRow) {
  struct Case {
    QString name, password;
    LoginVerdict verdict;
    QString message;
  } cases[] = {
      {S(u"张三"), QStringLiteral("secret"), LoginVerdict::Admitted, {}},
      {S(u"  张三 "), QStringLiteral(" secret  "), LoginVerdict::Admitted, {}},
      {S(u""), QStringLiteral("secret"), LoginVerdict::EmptyInput, S(kEnterNameOrPassword)},
      {S(u"张三"), QStringLiteral("   "), LoginVerdict::EmptyInput, S(kEnterNameOrPassword)},
      {S(u"李四"), QStringLiteral("secret"), LoginVerdict::NoSuchUser, S(kNoSuchUser)},
      {S(u"张三"), QStringLiteral("Secret"), LoginVerdict::WrongPassword, S(kWrongPassword)},
      {S(u"张三"), QStringLiteral("secre"), LoginVerdict::WrongPassword, S(kWrongPassword)},
      {S(u"张三"), QStringLiteral("secretsecret"), LoginVerdict::WrongPassword, S(kWrongPassword)},
  };
  for (const Case& c : cases) {
    const LoginOutcome out = CheckSafeLogin(*db_, c.name, c.password);
    EXPECT_EQ(out.verdict, c.verdict) << c.name.toStdString() << " / " << c.password.toStdString();
    EXPECT_EQ(out.message, c.message);
  }
}

TEST_F(SafeTest, LoginAcceptsUpperCaseStoredCipherText) {
  // Older files may hold the hex in capitals; it deciphers the same, so it must compare the same.
  ASSERT_TRUE(db_->exec(QStringLiteral("update usermsg set password=upper(password)")));
  EXPECT_TRUE(CheckSafeLogin(*db_, S(u"张三"), QStringLiteral("secret")).admitted());
}

// Each case fails on a single field, taken in the order category, title, user, password,
// confirmation, url. A whitespace-only field counts as empty, and an empty confirmation against a
// password counts as a mismatch. Nothing may be written to psdbox for any refusal.
TEST_F(SafeTest, SaveRefusesInTheStatedOrder) {
  struct Case {
    SafeRecord rec;
    QString message;
    RecordField field;
  } cases[] = {
      {R("", "", "", "", ""), S(kEnterCategory), RecordField::Category},
      {R("  ", "t", "u", "p", "p"), S(kEnterCategory), RecordField::Category},
      {R("c", " ", "", "", ""), S(kEnterTitle), RecordField::Title},
      {R("c", "t", "", "", ""), S(kEnterUser), RecordField::User},
      {R("c", "t", "u", "", "x"), S(kEnterPassword), RecordField::Password},
      {R("c", "t", "u", "  ", "  "), S(kEnterPassword), RecordField::Password},
      {R("c", "t", "u", "p1", "p2"), S(kPasswordsDiffer), RecordField::Confirmation},
      {R("c", "t", "u", "p1", ""), S(kPasswordsDiffer), RecordField::Confirmation},
      // The key's XOR byte as a last character cannot be enciphered: named, never silently lost.
      {R("c", "t", "u", "p", "p", "http://x\x1c"), S(u"网址的最后一个字符无法加密保存，请更换！"), RecordField::Url},
  };
  for (const Case& c : cases) {
    const SaveOutcome out = service_->save(c.rec);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.field, c.field);
  }
  EXPECT_EQ(db_->scalar(QStringLiteral("select count(*) from psdbox"))->toInt(), 0);
}

// Every field is trimmed except the two password columns, which keep their spaces. Each stored
// column must equal HexEncrypt of the kept value under FieldKey(), and no stored column may
// contain the plain text.
TEST_F(SafeTest, EveryColumnIsStoredEncipheredAndComesBack) {
  SafeRecord rec{-1, S(u" 网站 "), S(u" 邮箱 "), QStringLiteral(" bob "), QStringLiteral(" pa ss "),
                 QStringLiteral(" pa ss "), QStringLiteral(" https://mail.example.com "), S(u"  备注一行\n第二行 ")};
  const SaveOutcome out = service_->save(rec);
  ASSERT_TRUE(out.ok) << out.message.toStdString();
  const QStringList stored = storedRow(out.entry.id);
  ASSERT_EQ(stored.size(), 7);
  const QStringList plain = {S(u"网站"), S(u"邮箱"), QStringLiteral("bob"), QStringLiteral(" pa ss "),
                             QStringLiteral(" pa ss "), QStringLiteral("https://mail.example.com"), S(u"备注一行\n第二行")};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(stored[i], *HexEncrypt(plain[i], FieldKey())) << i;
    EXPECT_FALSE(stored[i].contains(plain[i].trimmed())) << i;
  }
  auto back = service_->record(out.entry.id);
  ASSERT_TRUE(back && *back);
  EXPECT_EQ((*back)->category, S(u"网站"));
  EXPECT_EQ((*back)->password, QStringLiteral(" pa ss "));
  EXPECT_EQ((*back)->remark, S(u"备注一行\n第二行"));
  EXPECT_EQ(*service_->password(out.entry.id), QStringLiteral(" pa ss "));
  EXPECT_EQ(*service_->address(out.entry.id), QStringLiteral("https://mail.example.com"));
}

// Entries with equal categories come back next to each other, and EntryCaption never shows any
// password. categories() and userNames() give each distinct value once, so u1, which is used
// twice, appears only once.
TEST_F(SafeTest, ListGroupsByCategoryAndNeverCarriesPasswords) {
  const qint64 a = add(S(u"网站"), S(u"论坛"), QStringLiteral("u1"), QStringLiteral("pw-one"));
  const qint64 b = add(S(u"银行"), S(u"工行"), QStringLiteral("u2"), QStringLiteral("pw-two"));
  const qint64 c = add(S(u"网站"), S(u"博客"), QStringLiteral("u1"), QStringLiteral("pw-three"), QStringLiteral("blog.cn"));
  auto list = service_->list();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3);
  // Equal categories sit together whatever order they were stored in.
  EXPECT_EQ((*list)[0].category, (*list)[1].category);
  QList<qint64> ids;
  for (const SafeEntry& e : *list) {
    ids << e.id;
    for (const QString& pw : {QStringLiteral("pw-one"), QStringLiteral("pw-two"), QStringLiteral("pw-three")})
      EXPECT_FALSE(EntryCaption(e).contains(pw));
  }
  EXPECT_TRUE(ids.contains(a) && ids.contains(b) && ids.contains(c));
  EXPECT_EQ(*service_->categories(), (QStringList{S(u"网站"), S(u"银行")}));
  EXPECT_EQ(*service_->userNames(), (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
}

// Saving a record whose id exists updates that row in place, so its old category disappears from
// categories(). An id with no row is stored as a new record with a different id, so the list grows
// to two.
TEST_F(SafeTest, EditingKeepsTheIdAndAMissingIdIsAppended) {
  const qint64 id = add(S(u"网站"), S(u"论坛"), QStringLiteral("u1"), QStringLiteral("old"));
  SafeRecord rec = **service_->record(id);
  rec.category = S(u"游戏");
  rec.password = rec.confirmation = QStringLiteral("new");
  const SaveOutcome edited = service_->save(rec);
  ASSERT_TRUE(edited.ok);
  EXPECT_EQ(edited.entry.id, id);
  EXPECT_EQ(*service_->password(id), QStringLiteral("new"));
  EXPECT_EQ(*service_->categories(), QStringList{S(u"游戏")});

  rec.id = id + 100;  // deleted meanwhile elsewhere: stored as a new record
  const SaveOutcome appended = service_->save(rec);
  ASSERT_TRUE(appended.ok);
  EXPECT_NE(appended.entry.id, id);
  EXPECT_EQ(service_->list()->size(), 2);
}

// After removal, the record lookup holds nothing, password() gives no value and address() gives an
// empty string. Removing the same id a second time still reports success.
TEST_F(SafeTest, RemoveAndMissingRecords) {
  const qint64 id = add(S(u"网站"), S(u"论坛"), QStringLiteral("u1"), QStringLiteral("pw"));
  ASSERT_TRUE(service_->remove(id));
  EXPECT_TRUE(service_->list()->isEmpty());
  EXPECT_FALSE(*service_->record(id));
  EXPECT_FALSE(service_->password(id));
  EXPECT_TRUE(service_->address(id)->isEmpty());
  EXPECT_TRUE(service_->remove(id));
}

TEST(SafeAddress, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* text;
    const char* opened;
  } cases[] = {
      {"https://mail.example.com/x?a=1", "https://mail.example.com/x?a=1"},
      {"  HTTP://Example.com  ", "http://example.com"},
      {"www.example.com", "http://www.example.com"},
      {"example.com:8080/path", "http://example.com:8080/path"},
      {"", ""},
      {"   ", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"mailto:a@b.c", ""},
      {"ftp://example.com", ""},
      {"/usr/bin/xterm", ""},
      {"http://", ""},
      {"http://exa mple.com", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OpenableAddress(QString::fromUtf8(c.text)), QString::fromUtf8(c.opened)) << c.text;
}

}  // namespace
