#pragma once
// The column cipher: text enciphered with DES under a key string and written as lowercase hex.
// Text is handled as its GB18030 bytes, the byte form existing cipher texts were made from.

#include "common/result.h"

#include <QByteArray>
#include <QString>

namespace velora {

// XOR of every byte of the whole key string (0 for an empty key).
quint8 KeyXorByte(const QByteArray& key);

// Empty text gives empty hex. Fails with "Error: the last char is NULL char." when the last byte
// of the text equals the key's XOR byte: that text cannot be enciphered without loss.
Result<QString> HexEncrypt(const QString& text, const QByteArray& key);
Result<QString> HexEncryptBytes(const QByteArray& bytes, const QByteArray& key);

// Never fails: text that is not hex, or was made under another key, gives garbage.
// Pairs of characters are read from the start (a last single one is ignored); within a pair only
// hex digits (either case) count.
QString HexDecrypt(const QString& hex, const QByteArray& key);
QByteArray HexDecryptBytes(const QByteArray& hex, const QByteArray& key);

// The enciphered columns, each followed by a comma ("unc" stands in it twice).
inline constexpr char16_t CipheredFieldNames[] =
    u"uname,uxb,uwkaddress,umtel,uwtlp,uhtlp,uemail,uzw,unc,unc,uah,utc,uwcz,uzgxl,ubyyx,uhtml,uzczg,uqq,uhjg,"
    u"ujtdz,upo,upoxq,ujtcy,ujhjnr,uahht,uydah,uyjsh,upacs,ubybz,utyjx,uxy,urhxr,ufz,field1,field2,field3,"
    u"field4,field5,field6,field7,field8,rctitle,rcmsg,title,";

// Whether the column is one of CipheredFieldNames (a whole name, not a tail such as "name" of "uname").
bool IsCipheredField(const QString& columnName);

// The per-column rule under the session's FieldKey: a blank value or a column not listed comes back
// as it is; otherwise the value is enciphered, or deciphered when `decipher` is set. When that is
// impossible the value comes back unchanged: enciphering fails (see HexEncrypt), or the value is
// not a cipher text at all (not whole 16-digit hex blocks, or bytes that are no GB18030 text),
// which keeps a plain value that reached this point from being turned into garbage.
QString CipherField(const QString& value, const QString& columnName, bool decipher);

}  // namespace velora
