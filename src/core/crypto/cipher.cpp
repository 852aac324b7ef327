/*
 * Column values are enciphered by turning the text into GB18030 bytes, XOR-ing each byte with the
 * XOR of all key bytes, DES-enciphering the result and writing it as lowercase hex; deciphering
 * runs the same steps backwards. CipherField sits on top and applies this only to the listed
 * columns. It declines to decipher values that are not whole 16-digit hex blocks, and values whose
 * bytes do not decode as GB18030.
 */
#include "crypto/cipher.h"

#include "crypto/des.h"
#include "crypto/keys.h"
#include "text/gb18030.h"

namespace velora {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void xorAll(QByteArray& bytes, quint8 x) {
  // A zero mask changes nothing, so the pass is skipped. The same call then undoes itself, since
  // XOR-ing twice with one byte restores the input.
  if (x == 0) return;
  for (char& c : bytes) c = char(quint8(c) ^ x);
}

// A whole cipher text: hex digits only, in complete 16-digit blocks.
bool looksEnciphered(const QString& text) {
  if (text.isEmpty() || text.size() % 16 != 0) return false;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u > 0x7F || hexDigit(char(u)) < 0) return false;
  }
  return true;
}

}  // namespace

quint8 KeyXorByte(const QByteArray& key) {
  quint8 x = 0;
  for (char c : key) x ^= quint8(c);
  return x;
}

Result<QString> HexEncryptBytes(const QByteArray& bytes, const QByteArray& key) {
  if (bytes.isEmpty()) return Result<QString>::ok(QString());
  QByteArray mixed = bytes;
  // Whenever the last plain byte equals the key's XOR byte, it becomes zero here, and
  // DesEncryptString then refuses the text.
  xorAll(mixed, KeyXorByte(key));
  auto cipher = DesEncryptString(mixed, key);
  if (!cipher) return Result<QString>::fail(cipher.error());
  return Result<QString>::ok(QString::fromLatin1(cipher->toHex()));
}

Result<QString> HexEncrypt(const QString& text, const QByteArray& key) {
  if (text.isEmpty()) return Result<QString>::ok(QString());
  return HexEncryptBytes(toGb18030(text), key);
}

QByteArray HexDecryptBytes(const QByteArray& hex, const QByteArray& key) {
  if (hex.isEmpty()) return {};
  // An odd last character is dropped, so "abc" yields one byte, from "ab".
  const qsizetype pairs = hex.size() / 2;
  QByteArray bytes(pairs, Qt::Uninitialized);
  for (qsizetype i = 0; i < pairs; ++i) {
    unsigned value = 0;
    for (qsizetype j = 2 * i; j < 2 * i + 2; ++j) {
      const int d = hexDigit(hex[j]);
      // Characters that are not hex digits are skipped within their pair, so the pair "g1" yields
      // 1 rather than an error.
      if (d >= 0) value = value * 16 + unsigned(d);
    }
    bytes[i] = char(value & 0xFF);
  }
  QByteArray plain = DesDecryptString(bytes, key);
  xorAll(plain, KeyXorByte(key));
  return plain;
}

QString HexDecrypt(const QString& hex, const QByteArray& key) {
  if (hex.isEmpty()) return {};
  // The pairs are pairs of bytes of the text's legacy form; for hex text that is one byte a character.
  return fromGb18030(HexDecryptBytes(toGb18030(hex), key));
}

bool IsCipheredField(const QString& columnName) {
  if (columnName.isEmpty() || columnName.contains(u',')) return false;
  const QStringView names(CipheredFieldNames);
  qsizetype from = 0;
  while (from < names.size()) {
    const qsizetype comma = names.indexOf(u',', from);
    // Each name in the list ends with a comma, so comma is never -1 inside the loop and comma -
    // from is the name's length.
    if (names.sliced(from, comma - from) == columnName) return true;
    from = comma + 1;
  }
  return false;
}

QString CipherField(const QString& value, const QString& columnName, bool decipher) {
  if (value.trimmed().isEmpty() || !IsCipheredField(columnName)) return value;
  const QByteArray key = FieldKey();
  if (!decipher) return HexEncrypt(value, key).valueOr(value);
  if (!looksEnciphered(value)) return value;
  // looksEnciphered has already checked that every character is ASCII, so toLatin1 loses nothing.
  // A strict decode failure returns the original value.
  const QByteArray plain = HexDecryptBytes(value.toLatin1(), key);
  return fromGb18030Strict(plain).value_or(value);
}

}  // namespace velora
