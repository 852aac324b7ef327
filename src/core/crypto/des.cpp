/*
 * DES is implemented here with precomputed lookup tables that the compiler builds from the bit
 * tables. DesKey turns an 8-byte key into sixteen round subkeys, each held as eight 6-bit groups.
 * Those subkeys then encipher or decipher single 64-bit blocks. The string functions work on
 * big-endian 8-byte blocks, each enciphered on its own. Encryption pads the last block with zero
 * bytes, and decryption strips trailing zero bytes. This is why encryption refuses input that ends
 * in a zero byte.
 */
#include "crypto/des.h"

#include <QtEndian>

namespace velora {

namespace {

// Bit positions count from 1 at the most significant bit of the first byte, as FIPS 46-3 numbers them.

constexpr std::uint8_t kIP[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr std::uint8_t kFP[64] = {
    40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};

constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                   10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                   14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
                                   23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
                                   41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                                   44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::uint8_t kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// A bit permutation of an inW-bit value into an outW-bit value, evaluated one input byte at a time:
// table[b][v] holds the output bits contributed by value v in input byte b (byte 0 most significant).
// Eight lookups replace up to 64 single-bit moves.
template <int InBits, int OutBits, int N>
struct BytePermutation {
  // One table row per input byte: 8 rows for 64-bit input and 7 for the 56-bit PC-2 input.
  static constexpr int kBytes = (InBits + 7) / 8;
  std::array<std::array<std::uint64_t, 256>, kBytes> table{};

  constexpr explicit BytePermutation(const std::uint8_t (&map)[N]) {
    static_assert(N == OutBits);
    for (int out = 0; out < OutBits; ++out) {
      // A map entry of 10 is input bit 9 counted from 0, which is byte 1, bit 6 of that byte (mask
      // 0x40).
      const int in = map[out] - 1;  // 0-based from the most significant input bit
      const int byte = in / 8;
      const int bitInByte = 7 - in % 8;
      const std::uint64_t outBit = std::uint64_t(1) << (OutBits - 1 - out);
      for (int v = 0; v < 256; ++v)
        if (v & (1 << bitInByte)) table[std::size_t(byte)][std::size_t(v)] |= outBit;
    }
  }

  // `value` holds InBits bits right-aligned; the input is read as kBytes bytes, the first one
  // possibly partial at the top when InBits is not a multiple of 8.
  std::uint64_t apply(std::uint64_t value) const {
    std::uint64_t out = 0;
    for (int b = 0; b < kBytes; ++b) {
      const int shift = (kBytes - 1 - b) * 8;
      // For 56-bit input the first byte is taken with shift 48, the top 8 of the 56 bits.
      out |= table[std::size_t(b)][std::size_t((value >> shift) & 0xFF)];
    }
    return out;
  }
};

// PC-1 maps 64 bits to 56; PC-2 maps the 56-bit C||D to 48.
constexpr BytePermutation<64, 64, 64> kIPTable{kIP};
constexpr BytePermutation<64, 64, 64> kFPTable{kFP};
constexpr BytePermutation<64, 56, 56> kPC1Table{kPC1};
constexpr BytePermutation<56, 48, 48> kPC2Table{kPC2};

// S-box i followed by P, indexed by the 6-bit group b1..b6 (b1 most significant): row b1b6, column b2..b5.
struct SpTables {
  std::array<std::array<std::uint32_t, 64>, 8> sp{};
  constexpr SpTables() {
    for (int box = 0; box < 8; ++box)
      for (int v = 0; v < 64; ++v) {
        // The row is bits b1 and b6 and the column is b2..b5. For example, v = 33 (100001) gives
        // row 3, column 0.
        const int row = ((v >> 4) & 2) | (v & 1);
        const int col = (v >> 1) & 0xF;
        // The 4-bit S-box result is placed in its own nibble, box 0 at the top, so that P can be
        // applied as on a full 32-bit S output.
        const std::uint32_t s = std::uint32_t(kS[box][row][col]) << (28 - 4 * box);
        std::uint32_t p = 0;
        for (int out = 0; out < 32; ++out)
          if (s & (std::uint32_t(1) << (32 - kP[out]))) p |= std::uint32_t(1) << (31 - out);
        // Each entry holds one box's contribution after P, so f reduces to XOR-ing eight lookups.
        sp[std::size_t(box)][std::size_t(v)] = p;
      }
  }
};
constexpr SpTables kSp;

inline std::uint32_t rotr32(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline std::uint32_t rotl32(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The cipher function f(R, K): expansion E, key mix, S-boxes and P. E's eight 6-bit groups are bits
// 32,1..5 / 4..9 / ... / 28..32,1 of R: after rotating R right by one they are plain 6-bit windows.
inline std::uint32_t feistel(std::uint32_t r, const std::array<std::uint8_t, 8>& k) {
  // After the rotation, bit 1 of x is R's bit 32 and bit 2 is R's bit 1. Group g is then the 6
  // bits starting at x bit 4g+1, and the groups overlap by two bits.
  const std::uint32_t x = rotr32(r, 1);
  const auto& sp = kSp.sp;
  return sp[0][((x >> 26) ^ k[0]) & 0x3F] ^ sp[1][((x >> 22) ^ k[1]) & 0x3F] ^
         sp[2][((x >> 18) ^ k[2]) & 0x3F] ^ sp[3][((x >> 14) ^ k[3]) & 0x3F] ^
         sp[4][((x >> 10) ^ k[4]) & 0x3F] ^ sp[5][((x >> 6) ^ k[5]) & 0x3F] ^
         sp[6][((x >> 2) ^ k[6]) & 0x3F] ^ sp[7][(rotl32(x, 2) ^ k[7]) & 0x3F];
}

inline std::uint32_t rotl28(std::uint32_t x, int n) { return ((x << n) | (x >> (28 - n))) & 0x0FFFFFFF; }

template <bool Decrypt>
std::uint64_t crypt(std::uint64_t block, const std::array<std::array<std::uint8_t, 8>, 16>& rounds) {
  const std::uint64_t ip = kIPTable.apply(block);
  std::uint32_t l = std::uint32_t(ip >> 32);
  std::uint32_t r = std::uint32_t(ip);
  for (int i = 0; i < 16; ++i) {
    // Decryption is the same network with the subkeys in reverse order.
    const std::uint32_t t = l ^ feistel(r, rounds[std::size_t(Decrypt ? 15 - i : i)]);
    l = r;
    r = t;
  }
  // The last round is not followed by a swap: the preoutput is R16 L16.
  return kFPTable.apply((std::uint64_t(r) << 32) | l);
}

std::uint64_t keyFromBytes(const QByteArray& key) {
  std::uint64_t k = 0;
  for (int i = 0; i < 8; ++i) {
    // Only the first 8 key bytes count, read big-endian. A shorter key is padded with zero bytes,
    // so "abc" fills the top three bytes.
    const std::uint8_t b = i < key.size() ? std::uint8_t(key[i]) : 0;
    k = (k << 8) | b;
  }
  return k;
}

}  // namespace

DesKey::DesKey(const QByteArray& key) { build(keyFromBytes(key)); }
DesKey::DesKey(std::uint64_t key) { build(key); }

void DesKey::build(std::uint64_t key) {
  // PC-1 keeps 56 of the 64 key bits. C is the upper 28 of them and D the lower 28.
  const std::uint64_t cd = kPC1Table.apply(key);
  std::uint32_t c = std::uint32_t(cd >> 28) & 0x0FFFFFFF;
  std::uint32_t d = std::uint32_t(cd) & 0x0FFFFFFF;
  for (int i = 0; i < 16; ++i) {
    // The rotations add up from round to round, so each subkey derives from the previous round's C
    // and D.
    c = rotl28(c, kShifts[i]);
    d = rotl28(d, kShifts[i]);
    const std::uint64_t k = kPC2Table.apply((std::uint64_t(c) << 28) | d);
    // Group 0 takes subkey bits 47..42, the top six of the 48, matching k[0] in feistel.
    for (int g = 0; g < 8; ++g) rounds_[std::size_t(i)][std::size_t(g)] = std::uint8_t((k >> (42 - 6 * g)) & 0x3F);
  }
}

std::uint64_t DesKey::encryptBlock(std::uint64_t block) const { return crypt<false>(block, rounds_); }
std::uint64_t DesKey::decryptBlock(std::uint64_t block) const { return crypt<true>(block, rounds_); }

Result<QByteArray> DesEncryptString(const QByteArray& bytes, const QByteArray& key) {
  // Decryption strips trailing zero bytes, so a text ending in zero could not be recovered whole
  // and is refused instead.
  if (!bytes.isEmpty() && bytes.back() == '\0')
    return Result<QByteArray>::fail(QString::fromUtf16(kDesNullCharError));
  const DesKey des(key);
  // A partial last block counts as a whole one. For example, 10 bytes make 2 blocks, the second
  // carrying 6 zero bytes of padding.
  const qsizetype blocks = (bytes.size() + 7) / 8;
  QByteArray out(blocks * 8, Qt::Uninitialized);
  const char* src = bytes.constData();
  char* dst = out.data();
  for (qsizetype b = 0; b < blocks; ++b) {
    const qsizetype at = b * 8;
    std::uint64_t block;
    if (at + 8 <= bytes.size()) {
      block = qFromBigEndian<quint64>(src + at);
    } else {
      uchar tail[8] = {};
      // The tail is left-aligned and the rest stays zero, so the padding sits at the block's end.
      for (qsizetype i = at; i < bytes.size(); ++i) tail[i - at] = uchar(src[i]);
      block = qFromBigEndian<quint64>(tail);
    }
    qToBigEndian<quint64>(des.encryptBlock(block), dst + at);
  }
  return Result<QByteArray>::ok(std::move(out));
}

QByteArray DesDecryptString(const QByteArray& bytes, const QByteArray& key) {
  const DesKey des(key);
  // A trailing partial block is ignored, since only whole 8-byte blocks are deciphered.
  const qsizetype blocks = bytes.size() / 8;
  QByteArray out(blocks * 8, Qt::Uninitialized);
  for (qsizetype b = 0; b < blocks; ++b)
    qToBigEndian<quint64>(des.decryptBlock(qFromBigEndian<quint64>(bytes.constData() + b * 8)), out.data() + b * 8);
  qsizetype end = out.size();
  while (end > 0 && out[end - 1] == '\0') --end;
  out.truncate(end);
  return out;
}

}  // namespace velora
