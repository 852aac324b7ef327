// DES block cipher against published known-answer vectors, and the string-level padding rules.

#include "crypto/des.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtEndian>

namespace velora {
namespace {

// One known-answer vector: key, plaintext and ciphertext, each a 64-bit block whose first byte
// sits in the high bits.
struct Kat {
  std::uint64_t key;
  std::uint64_t plain;
  std::uint64_t cipher;
};

// From FIPS 46-3 worked examples and the NIST SP 800-17 tables (variable plaintext, variable key,
// permutation-operation and substitution-table tests).
constexpr Kat kKats[] = {
    {0x133457799BBCDFF1, 0x0123456789ABCDEF, 0x85E813540F0AB405},
    {0x0E329232EA6D0D73, 0x8787878787878787, 0x0000000000000000},
    {0x0123456789ABCDEF, 0x4E6F772069732074, 0x3FA40E8A984D4815},  // "Now is t"
    // variable plaintext, key 01..01
    {0x0101010101010101, 0x8000000000000000, 0x95F8A5E5DD31D900},
    {0x0101010101010101, 0x4000000000000000, 0xDD7F121CA5015619},
    {0x0101010101010101, 0x2000000000000000, 0x2E8653104F3834EA},
    {0x0101010101010101, 0x1000000000000000, 0x4BD388FF6CD81D4F},
    {0x0101010101010101, 0x0800000000000000, 0x20B9E767B2FB1456},
    {0x0101010101010101, 0x0400000000000000, 0x55579380D77138EF},
    {0x0101010101010101, 0x0200000000000000, 0x6CC5DEFAAF04512F},
    {0x0101010101010101, 0x0100000000000000, 0x0D9F279BA5D87260},
    {0x0101010101010101, 0x0000000000000001, 0x166B40B44ABA4BD6},
    // variable key, plaintext 0
    {0x8001010101010101, 0, 0x95A8D72813DAA94D},
    {0x4001010101010101, 0, 0x0EEC1487DD8C26D5},
    {0x2001010101010101, 0, 0x7AD16FFB79C45926},
    {0x1001010101010101, 0, 0xD3746294CA6A6CF3},
    {0x0801010101010101, 0, 0x809F5F873C1FD761},
    {0x0401010101010101, 0, 0xC02FAFFEC989D1FC},
    {0x0201010101010101, 0, 0x4615AA1D33E72F10},
    {0x0180010101010101, 0, 0x2055123350C00858},
    // permutation operation
    {0x1046913489980131, 0, 0x88D55E54F54C97B4},
    {0x1007103489988020, 0, 0x0C0CC00C83EA48FD},
    // substitution tables
    {0x7CA110454A1A6E57, 0x01A1D6D039776742, 0x690F5B0D9A26939B},
    {0x0131D9619DC1376E, 0x5CD54CA83DEF57DA, 0x7A389D10354BD271},
    {0x07A1133E4A0B2686, 0x0248D43806F67172, 0x868EBB51CAB4599A},
};

// Each vector is checked in both directions, so decryptBlock must exactly undo encryptBlock for
// that key. On failure the inputs are printed in hex.
TEST(Des, KnownAnswersEncryptAndDecrypt) {
  for (const Kat& k : kKats) {
    const DesKey key(k.key);
    EXPECT_EQ(key.encryptBlock(k.plain), k.cipher) << std::hex << k.key << " " << k.plain;
    EXPECT_EQ(key.decryptBlock(k.cipher), k.plain) << std::hex << k.key << " " << k.cipher;
  }
}

TEST(Des, ParityBitsAreIgnored) {
  // Every key byte differs only in its lowest (parity) bit.
  EXPECT_EQ(DesKey(std::uint64_t(0)).encryptBlock(0), DesKey(0x0101010101010101).encryptBlock(0));
  // The byte pairs are 13/12, 34/34, 57/56, 79/78, 9B/9A, BC/BC, DF/DE and F1/F0. Each pair
  // differs at most in the low bit, so the outputs must match.
  EXPECT_EQ(DesKey(0x133457799BBCDFF1).encryptBlock(0x0123456789ABCDEF),
            DesKey(0x123456789ABCDEF0).encryptBlock(0x0123456789ABCDEF));
}

// A byte-array key reads its first eight bytes as one big-endian block. Extra bytes are ignored
// and a short key is padded with zero bytes on the right, so "abc" behaves like abc followed by
// five zero bytes, and an empty array behaves like the integer key 0.
TEST(Des, ByteKeyIsFirstEightBytesZeroFilled) {
  const QByteArray key = QByteArray::fromHex("133457799BBCDFF1");
  EXPECT_EQ(DesKey(key).encryptBlock(0x0123456789ABCDEF), 0x85E813540F0AB405u);
  EXPECT_EQ(DesKey(key + "tail ignored").encryptBlock(0x0123456789ABCDEF), 0x85E813540F0AB405u);
  EXPECT_EQ(DesKey(QByteArrayLiteral("abc")).encryptBlock(42),
            DesKey(QByteArray("abc\0\0\0\0\0", 8)).encryptBlock(42));
  EXPECT_EQ(DesKey(QByteArray()).encryptBlock(42), DesKey(std::uint64_t(0)).encryptBlock(42));
}

TEST(DesString, PadsWithZerosBlockByBlock) {
  const QByteArray key = QByteArray::fromHex("0123456789ABCDEF");
  const auto c = DesEncryptString(QByteArrayLiteral("Now is the time for all "), key);
  ASSERT_TRUE(c.isOk());
  // The 24-byte text gives three 8-byte blocks. The first equals the single-block vector for "Now
  // is t", so nothing is mixed into it before encryption.
  EXPECT_EQ(c->toHex(), QByteArrayLiteral("3fa40e8a984d4815 6a271787ab8883f9 893d51ec4b563b53").replace(" ", ""));

  // A partial block is zero-filled: "Now" encrypts like "Now\0\0\0\0\0".
  const auto shortText = DesEncryptString(QByteArrayLiteral("Now"), key);
  ASSERT_TRUE(shortText.isOk());
  EXPECT_EQ(shortText->size(), 8);
  // The eight ciphertext bytes are read as one big-endian block, matching how the plaintext block
  // is formed from the padded literal.
  EXPECT_EQ(qFromBigEndian<quint64>(shortText->constData()),
            DesKey(key).encryptBlock(qFromBigEndian<quint64>("Now\0\0\0\0\0")));
}

// Output length is rounded up to a multiple of 8: lengths 1, 7 and 8 give 8, 9 and 16 give 16, and
// 17 gives 24. An empty input gives an empty output, not a block of padding.
TEST(DesString, OutputLengthIsWholeBlocks) {
  const QByteArray key("k");
  for (int n : {1, 7, 8, 9, 16, 17}) {
    const auto c = DesEncryptString(QByteArray(n, 'x'), key);
    ASSERT_TRUE(c.isOk());
    EXPECT_EQ(c->size(), (n + 7) / 8 * 8) << n;
  }
  const auto empty = DesEncryptString(QByteArray(), key);
  ASSERT_TRUE(empty.isOk());
  EXPECT_TRUE(empty->isEmpty());
}

// Padding is zeros and decryption strips trailing zeros, so a text ending in a zero byte could not
// round-trip. Encryption refuses it with this exact message.
TEST(DesString, TrailingZeroByteFailsVisibly) {
  const auto r = DesEncryptString(QByteArray("abc\0", 4), QByteArrayLiteral("key"));
  ASSERT_FALSE(r.isOk());
  EXPECT_EQ(r.error(), QStringLiteral("Error: the last char is NULL char."));
  // A zero inside the text is fine and survives the round trip.
  const QByteArray inner("a\0b", 3);
  const auto ok = DesEncryptString(inner, QByteArrayLiteral("key"));
  ASSERT_TRUE(ok.isOk());
  EXPECT_EQ(DesDecryptString(*ok, QByteArrayLiteral("key")), inner);
}

// Decryption uses whole 8-byte blocks only. "0123456789" is 10 bytes padded to 16, and the six
// padding zeros are stripped on the way back. Bytes short of a full block are dropped, one block
// yields its eight characters, and fewer than eight bytes yields an empty result.
TEST(DesString, DecryptIgnoresPartialBlockAndStripsTrailingZeros) {
  const QByteArray key("secret");
  const auto c = DesEncryptString(QByteArrayLiteral("0123456789"), key);  // two blocks
  ASSERT_TRUE(c.isOk());
  EXPECT_EQ(DesDecryptString(*c, key), QByteArrayLiteral("0123456789"));
  EXPECT_EQ(DesDecryptString(*c + "xyz", key), QByteArrayLiteral("0123456789"));
  EXPECT_EQ(DesDecryptString(c->left(8), key), QByteArrayLiteral("01234567"));
  EXPECT_EQ(DesDecryptString(c->left(7), key), QByteArray());
  EXPECT_EQ(DesDecryptString(QByteArray(), key), QByteArray());
}

}  // namespace
}  // namespace velora
