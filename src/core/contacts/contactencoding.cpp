// Text encodings of contact and task files: byte-order marks, detection, names.

#include "contacts/contactfiles.h"

#include "common/filesafety.h"
#include "contacts/contactfiles_parts.h"
#include "crypto/cipher.h"
#include "storage/database.h"
#include "text/pinyin.h"

namespace velora::contacts {

// --- Encodings ------------------------------------------------------------------------------------

int ByteOrderMarkLength(const QByteArray& b, TextEncoding e) {
  // Returns how many leading bytes of b form e's byte-order mark, so a caller can skip them before
  // decoding; GB18030 and Auto always give 0.
  switch (e) {
    case TextEncoding::Utf8: return b.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    case TextEncoding::Utf16LE: return b.startsWith("\xFF\xFE") ? 2 : 0;
    case TextEncoding::Utf16BE: return b.startsWith("\xFE\xFF") ? 2 : 0;
    default: return 0;
  }
}

namespace {
// Detection by mark alone; no recognised mark gives nullopt.
std::optional<TextEncoding> encodingOfMark(const QByteArray& b) {
  if (b.startsWith("\xEF\xBB\xBF")) return TextEncoding::Utf8;
  if (b.startsWith("\xFF\xFE")) return TextEncoding::Utf16LE;
  if (b.startsWith("\xFE\xFF")) return TextEncoding::Utf16BE;
  return std::nullopt;
}
}  // namespace

// A marked sample takes its mark's encoding; otherwise any UTF-8 decoding error makes it GB18030,
// so plain ASCII counts as UTF-8.
TextEncoding DetectEncoding(const QByteArray& sample) {
  if (auto mark = encodingOfMark(sample)) return *mark;
  QStringDecoder utf8(QStringConverter::Utf8);
  const QString decoded = utf8(sample);
  return utf8.hasError() ? TextEncoding::Gb18030 : TextEncoding::Utf8;
}

// A sequential device is judged from a peeked sample; a seekable one is read in chunks until the
// first decoding error or the end, and its position is restored.
TextEncoding DetectEncoding(QIODevice& device) {
  if (auto mark = encodingOfMark(device.peek(3))) return *mark;
  if (device.isSequential()) return DetectEncoding(device.peek(kSequentialSample));
  const qint64 start = device.pos();
  QStringDecoder utf8(QStringConverter::Utf8);
  bool valid = true;
  while (valid) {
    const QByteArray chunk = device.read(kChunkSize * 4);
    if (chunk.isEmpty()) break;
    const QString decoded = utf8(chunk);
    valid = !utf8.hasError();
  }
  device.seek(start);
  return valid ? TextEncoding::Utf8 : TextEncoding::Gb18030;
}

// Case and surrounding blanks are ignored; GBK and GB2312 map to GB18030, and an unknown name
// gives nullopt.
std::optional<TextEncoding> EncodingFromName(const QString& name) {
  const QString n = name.trimmed().toLower();
  if (n == u"auto") return TextEncoding::Auto;
  if (n == u"gb18030" || n == u"gbk" || n == u"gb2312") return TextEncoding::Gb18030;
  if (n == u"utf-8" || n == u"utf8") return TextEncoding::Utf8;
  if (n == u"utf-16le") return TextEncoding::Utf16LE;
  if (n == u"utf-16be") return TextEncoding::Utf16BE;
  return std::nullopt;
}

// Every name returned here is accepted by EncodingFromName.
QString EncodingName(TextEncoding e) {
  switch (e) {
    case TextEncoding::Auto: return QStringLiteral("auto");
    case TextEncoding::Utf8: return QStringLiteral("UTF-8");
    case TextEncoding::Utf16LE: return QStringLiteral("UTF-16LE");
    case TextEncoding::Utf16BE: return QStringLiteral("UTF-16BE");
    case TextEncoding::Gb18030: return QStringLiteral("GB18030");
  }
  return {};
}

}  // namespace velora::contacts
