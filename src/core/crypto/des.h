#pragma once
// DES (FIPS 46-3) in electronic-codebook mode, written out here: the column cipher needs nothing more,
// and the exact padding and key rules below are ours, not a library's.

#include "common/result.h"

#include <QByteArray>
#include <array>
#include <cstdint>

namespace velora {

// The 16 round keys of one 64-bit DES key. Each round key is kept as its eight 6-bit groups,
// the form the round function consumes.
class DesKey {
 public:
  // The first 8 bytes of `key`, zero-filled when shorter; the parity bits are ignored.
  explicit DesKey(const QByteArray& key);
  explicit DesKey(std::uint64_t key);

  std::uint64_t encryptBlock(std::uint64_t block) const;
  std::uint64_t decryptBlock(std::uint64_t block) const;

 private:
  void build(std::uint64_t key);
  std::array<std::array<std::uint8_t, 8>, 16> rounds_{};
};

// Enciphers `bytes` block by block, zero-filling the last block. A non-empty input whose last byte
// is zero fails with "Error: the last char is NULL char.": the padding could not be told from it.
Result<QByteArray> DesEncryptString(const QByteArray& bytes, const QByteArray& key);

// Deciphers every complete 8-byte block (a trailing partial block is ignored) and strips all
// trailing zero bytes.
QByteArray DesDecryptString(const QByteArray& bytes, const QByteArray& key);

inline constexpr char16_t kDesNullCharError[] = u"Error: the last char is NULL char.";

}  // namespace velora
