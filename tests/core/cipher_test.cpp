// The column cipher: hex text over DES, its edge cases, and the per-column rule.

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "settings/settings.h"
#include "text/gb18030.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace velora {
namespace {

QByteArray key(const char* text) { return QByteArray(text); }

TEST(CipherKey, XorByteCombinesTheWholeKey) {
  EXPECT_EQ(KeyXorByte(QByteArray()), 0);
  EXPECT_EQ(KeyXorByte(key("pelmorat")), 0x1C);
  EXPECT_EQ(KeyXorByte(key("morbelquin")), 0x18);  // all ten bytes, not just the DES key's eight
  EXPECT_EQ(KeyXorByte(key("abc")), 0x60);
}

// Reference cipher texts computed independently (another DES implementation over the same byte rules).
TEST(HexEncrypt, MatchesReferenceCipherTexts) {
  struct Case {
    const char16_t* text;
    const char* key;
    const char* hex;
  } cases[] = {
      {u"张三", "pelmorat", "1497d4e10bd5eaed"},
      {u"admin", "pelmorat", "07fd8561b56e7460"},
      {u"12345678", "pelmorat", "6a7a812d3b37e1e9"},
      {u"成功今日的第一篇日记abc", "morbelquin", "f043712222a997ea42cb75c64c0e1d1fde7223ad6c1a053a"},
      {u"x", "abc", "aaf640d46d25fc39"},
      {u"Hello, Velora!", "pelmorat1", "1ff996d9cb0b17b1367147318a30686e"},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    const auto hex = HexEncrypt(text, key(c.key));
    ASSERT_TRUE(hex.isOk()) << c.hex;
    EXPECT_EQ(*hex, QLatin1String(c.hex));
    EXPECT_EQ(HexDecrypt(QLatin1String(c.hex), key(c.key)), text);
  }
}

TEST(HexEncrypt, EmptyTextGivesEmptyWhateverTheKey) {
  for (const QByteArray& k : {QByteArray(), key("abc"), key("pelmorat"), QByteArray("\0", 1)}) {
    const auto hex = HexEncrypt(QString(), k);
    ASSERT_TRUE(hex.isOk());
    EXPECT_TRUE(hex->isEmpty());
    EXPECT_TRUE(HexDecrypt(QString(), k).isEmpty());
  }
}

TEST(HexEncrypt, RoundTripsAndLengthFollowsBlocks) {
  const QString texts[] = {
      QStringLiteral("a"),            QStringLiteral("abcdefg"),           QStringLiteral("abcdefgh"),
      QStringLiteral("abcdefghi"),    QStringLiteral("0123456789abcdef"),  QStringLiteral("张"),
      QStringLiteral("张三丰"),        QStringLiteral("中文English混合!"),   QStringLiteral("\U0001F600 emoji"),
      QStringLiteral("亍丨齄 rare"),   QStringLiteral("€ and ·"),
  };
  const QByteArray keys[] = {key("abc"), key("pelmorat"), key("morbelquin"), QByteArray(), key("密钥")};
  for (const QByteArray& k : keys)
    for (const QString& t : texts) {
      const QByteArray bytes = toGb18030(t);
      const auto hex = HexEncrypt(t, k);
      ASSERT_TRUE(hex.isOk()) << t.toStdString();
      EXPECT_EQ(hex->size(), 16 * ((bytes.size() + 7) / 8)) << t.toStdString();
      EXPECT_EQ(*hex, hex->toLower());
      EXPECT_EQ(HexDecrypt(*hex, k), t) << t.toStdString() << " key " << k.toStdString();
    }
}

TEST(HexEncrypt, EightByteNameGivesSixteenDigitsNineGiveThirtyTwo) {
  EXPECT_EQ(HexEncrypt(QStringLiteral("张三李四"), key("pelmorat"))->size(), 16);  // 8 GBK bytes
  EXPECT_EQ(HexEncrypt(QStringLiteral("张三李四a"), key("pelmorat"))->size(), 32);
}

TEST(HexEncrypt, LastByteEqualToKeyXorFailsWithTheMessage) {
  // "abc" has XOR byte 0x60 ('`'); a text ending in it reaches DES with a zero last byte.
  const auto r = HexEncrypt(QStringLiteral("a`"), key("abc"));
  ASSERT_FALSE(r.isOk());
  EXPECT_EQ(r.error(), QStringLiteral("Error: the last char is NULL char."));
  // Anywhere else that byte is harmless.
  const auto mid = HexEncrypt(QStringLiteral("`a"), key("abc"));
  ASSERT_TRUE(mid.isOk());
  EXPECT_EQ(HexDecrypt(*mid, key("abc")), QStringLiteral("`a"));
  // With an empty key the XOR byte is 0, so only a real NUL at the end fails.
  EXPECT_FALSE(HexEncrypt(QStringLiteral("x") + QChar(0), QByteArray()).isOk());
  EXPECT_FALSE(HexEncryptBytes(QByteArray("\x1C", 1), key("pelmorat")).isOk());
}

TEST(HexEncrypt, ShortKeysAreZeroFilledAndOnlyEightBytesReachDes) {
  const QString t = QStringLiteral("同一个明文");
  // "abc" and "abc" + five zero bytes: the same DES key and the same XOR byte.
  EXPECT_EQ(*HexEncrypt(t, key("abc")), *HexEncrypt(t, QByteArray("abc\0\0\0\0\0", 8)));
  // Same first eight bytes, different XOR byte: different cipher texts, and neither reads the other.
  const QString a = *HexEncrypt(t, key("pelmorat"));
  const QString b = *HexEncrypt(t, key("pelmoratX"));
  EXPECT_NE(a, b);
  EXPECT_NE(HexDecrypt(a, key("pelmoratX")), t);
  // Same XOR byte, same first eight bytes, different tail: identical.
  EXPECT_EQ(*HexEncrypt(t, key("pelmoratXY")), *HexEncrypt(t, key("pelmoratYX")));
}

TEST(HexDecrypt, PairReadingRules) {
  const QByteArray k = key("pelmorat");
  const QString hex = QStringLiteral("1497d4e10bd5eaed");  // 张三
  const QString plain = QStringLiteral("张三");
  EXPECT_EQ(HexDecrypt(hex.toUpper(), k), plain);
  EXPECT_EQ(HexDecrypt(hex + u'f', k), plain);           // an odd last digit is ignored
  EXPECT_EQ(HexDecrypt(hex + QStringLiteral("abcd"), k), plain);  // so is a partial block
  EXPECT_EQ(HexDecrypt(hex.left(15), k), QString());     // fewer than 16 digits: nothing
  EXPECT_EQ(HexDecrypt(hex.left(14), k), QString());
  // A character that is no hex digit is skipped inside its pair without shifting the next pairs.
  EXPECT_EQ(HexDecryptBytes("x4" + hex.mid(2).toLatin1(), k), HexDecryptBytes("04" + hex.mid(2).toLatin1(), k));
  EXPECT_EQ(HexDecryptBytes("4x" + hex.mid(2).toLatin1(), k), HexDecryptBytes("04" + hex.mid(2).toLatin1(), k));
  EXPECT_EQ(HexDecryptBytes("zz" + hex.mid(2).toLatin1(), k), HexDecryptBytes("00" + hex.mid(2).toLatin1(), k));
}

TEST(HexDecrypt, GarbageNeverFails) {
  for (const QString& junk : {QStringLiteral("not hex at all, not hex at all"), QStringLiteral("张三李四王五赵六钱七孙八"),
                              QStringLiteral("ffffffffffffffffffffffffffffffff")})
    (void)HexDecrypt(junk, key("pelmorat"));  // garbage text is fine; no crash, no throw
  SUCCEED();
}

TEST(CipheredFieldNames, IsTheFixedList) {
  EXPECT_EQ(QStringView(CipheredFieldNames),
            QStringLiteral("uname,uxb,uwkaddress,umtel,uwtlp,uhtlp,uemail,uzw,unc,unc,uah,utc,uwcz,uzgxl,ubyyx,"
                           "uhtml,uzczg,uqq,uhjg,ujtdz,upo,upoxq,ujtcy,ujhjnr,uahht,uydah,uyjsh,upacs,ubybz,"
                           "utyjx,uxy,urhxr,ufz,field1,field2,field3,field4,field5,field6,field7,field8,"
                           "rctitle,rcmsg,title,"));
}

TEST(CipheredFieldNames, WholeNamesOnly) {
  for (const char* yes : {"uname", "unc", "ufz", "field1", "field8", "rctitle", "rcmsg", "title", "uemail"})
    EXPECT_TRUE(IsCipheredField(QLatin1String(yes))) << yes;
  for (const char* no : {"", "name", "email", "itle", "field9", "field", "kzfield2", "uhsr", "UNAME", "uname,uxb", ","})
    EXPECT_FALSE(IsCipheredField(QLatin1String(no))) << no;
}

// For every column of the contact table, the whole-name rule and a plain "name," substring search
// of the list agree, so stored data is enciphered exactly as a substring search would have it.
TEST(CipheredFieldNames, AgreesWithSubstringRuleForEveryContactColumn) {
  QStringList columns = QStringLiteral(
                            "keyid nodelevel nodeparentkey nodetype nodeindex uname ulevel uwkaddress uzw unc umtel "
                            "uxb uwtlp uah uhtlp utc uwcz uzgxl uemail ubyyx uhtml uzczg uqq uhsr udtfmt uisalart "
                            "uhjg ujtdz upo upoxq ujtcy ujhjnr jnrtx usg utz uahht uydah uyjsh upacs ubybz utyjx uxy "
                            "urhxr ufz upot usx uxx uxz kzfield1 kzfield2 updatedate activenewtime linkuser "
                            "inserttime updatetime readcount txstarttime txendtime alarmtime txxhcs txlevel txdaystr")
                            .split(u' ');
  for (int n = 1; n <= 17; ++n) columns << QStringLiteral("field%1").arg(n);
  for (int n = 1; n <= 57; ++n) columns << QStringLiteral("text%1").arg(n);
  const QString list = QString::fromUtf16(CipheredFieldNames);
  for (const QString& c : columns) EXPECT_EQ(IsCipheredField(c), list.contains(c + u',')) << c.toStdString();
}

class CipherFieldTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetKeysToDefaults(); }
};

TEST_F(CipherFieldTest, DefaultFieldKeyReadsExistingData) {
  EXPECT_EQ(CipherField(QStringLiteral("张三"), QStringLiteral("uname"), false), QStringLiteral("1497d4e10bd5eaed"));
  EXPECT_EQ(CipherField(QStringLiteral("1497d4e10bd5eaed"), QStringLiteral("uname"), true), QStringLiteral("张三"));
  EXPECT_EQ(CipherField(QStringLiteral("1497D4E10BD5EAED"), QStringLiteral("title"), true), QStringLiteral("张三"));
}

TEST_F(CipherFieldTest, LeavesValueAloneWhenRuleDoesNotApply) {
  struct Case {
    QString value;
    const char* column;
    bool decipher;
  } cases[] = {
      {QString(), "uname", false},
      {QStringLiteral("   "), "uname", false},
      {QStringLiteral(" \t "), "uname", true},
      {QStringLiteral("张三"), "uhsr", false},      // not an enciphered column
      {QStringLiteral("张三"), "name", false},      // only the tail of one
      {QStringLiteral("1497d4e10bd5eaed"), "kzfield2", true},
      // The text ends in the FieldKey's XOR byte (0x1C): enciphering fails, the value stays plain.
      {QStringLiteral("abc") + QChar(0x1C), "uname", false},
      // Plain text where a cipher text was expected is kept rather than turned into garbage or nothing.
      {QStringLiteral("张三"), "uname", true},
      {QStringLiteral("13800138000"), "umtel", true},
      {QStringLiteral("1497d4e10bd5eae"), "uname", true},  // not whole blocks
  };
  for (const Case& c : cases)
    EXPECT_EQ(CipherField(c.value, QLatin1String(c.column), c.decipher), c.value) << c.column;
}

TEST_F(CipherFieldTest, FollowsTheConfiguredFieldKey) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  Settings settings{AppPaths(dir.path())};
  settings.set(cfg::FieldKey, QStringLiteral("another"));
  ApplyKeySettings(settings);
  EXPECT_EQ(FieldKey(), QByteArray("another"));
  const QString stored = CipherField(QStringLiteral("李四"), QStringLiteral("uname"), false);
  EXPECT_EQ(stored, *HexEncrypt(QStringLiteral("李四"), QByteArray("another")));
  EXPECT_EQ(CipherField(stored, QStringLiteral("uname"), true), QStringLiteral("李四"));

  ResetKeysToDefaults();
  EXPECT_EQ(CipherField(QStringLiteral("张三"), QStringLiteral("uname"), false), QStringLiteral("1497d4e10bd5eaed"));
}

TEST_F(CipherFieldTest, KeysDefaultToTheSettingsDefaults) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const Settings fresh{AppPaths(dir.path())};  // no config.ini: every key at its default
  EXPECT_EQ(FieldKey(), fresh.fieldKey());
  EXPECT_EQ(LoginIniKey(), fresh.loginIniKey());
  EXPECT_EQ(DatabaseKey(), fresh.databaseKey());
  EXPECT_NE(FieldKey(), LoginIniKey());
}

}  // namespace
}  // namespace velora
