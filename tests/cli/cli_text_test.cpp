// velora-cli cipher and pinyin.

#include "cli_runner.h"

#include <gtest/gtest.h>

namespace {

// Builds the argument list from UTF-16 literals so Chinese words reach runCli intact; these
// commands run without --home or a password.
QStringList args(std::initializer_list<const char16_t*> words) {
  QStringList list;
  for (const char16_t* w : words) list << QString::fromUtf16(w);
  return list;
}

TEST(CliCipher, EncryptAndDecrypt) {
  const CliResult enc = runCli(args({u"cipher", u"encrypt", u"pelmorat", u"张三"}));
  EXPECT_EQ(enc.exitCode, 0) << enc.err.toStdString();
  EXPECT_EQ(enc.out, QStringLiteral("1497d4e10bd5eaed\n"));

  // Decryption accepts the hex in either letter case.
  for (const char16_t* hex : {u"1497d4e10bd5eaed", u"1497D4E10BD5EAED"}) {
    const CliResult dec = runCli(args({u"cipher", u"decrypt", u"pelmorat", hex}));
    EXPECT_EQ(dec.exitCode, 0) << dec.err.toStdString();
    EXPECT_EQ(dec.out, QStringLiteral("张三\n"));
  }
}

// A Chinese key must round-trip, and the trimmed hex from encrypt is fed straight back to decrypt.
TEST(CliCipher, KeyIsTakenAsText) {
  const CliResult enc = runCli(args({u"cipher", u"encrypt", u"密钥", u"成功今日"}));
  ASSERT_EQ(enc.exitCode, 0);
  const CliResult dec = runCli(QStringList{QStringLiteral("cipher"), QStringLiteral("decrypt"), QStringLiteral("密钥"), enc.out.trimmed()});
  EXPECT_EQ(dec.out, QStringLiteral("成功今日\n"));
}

TEST(CliCipher, NullCharFailureIsReported) {
  // The XOR byte of "abc" is '`': the last byte would reach DES as zero.
  const CliResult r = runCli(args({u"cipher", u"encrypt", u"abc", u"a`"}));
  EXPECT_EQ(r.exitCode, 1);
  // The text goes to stderr verbatim, with exit 1 and nothing on stdout.
  EXPECT_EQ(r.err, QStringLiteral("Error: the last char is NULL char.\n"));
  EXPECT_TRUE(r.out.isEmpty());
}

TEST(CliCipher, WrongUsageExitsTwo) {
  // A missing verb, missing text, an unknown verb and an extra argument each exit 2 with a
  // message.
  for (const QStringList& a : {args({u"cipher"}), args({u"cipher", u"encrypt", u"k"}),
                               args({u"cipher", u"encode", u"k", u"t"}),
                               args({u"cipher", u"encrypt", u"k", u"t", u"extra"})}) {
    const CliResult r = runCli(a);
    EXPECT_EQ(r.exitCode, 2) << a.join(u' ').toStdString();
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_TRUE(r.out.isEmpty());
  }
}

TEST(CliPinyin, ArgumentsAndStandardInput) {
  // One output line is written per argument, even when that line is empty.
  const CliResult r = runCli(args({u"pinyin", u"张三abc", u"abc张三", u"中华人民共和国"}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, QStringLiteral("ZS\n\nZHRMGHG\n"));

  // Standard input is read line by line, and the CRLF and the spaces around 王五 are dropped. The
  // empty line stays empty.
  const CliResult in = runCli(args({u"pinyin"}), QStringLiteral("李四\r\n  王五 \n\n丨\n").toUtf8());
  EXPECT_EQ(in.exitCode, 0);
  EXPECT_EQ(in.out, QStringLiteral("LS\nWW\n\n[\n"));
}

}  // namespace
