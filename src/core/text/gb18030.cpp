/*
 * Converts text between QString and GB18030 bytes through iconv, keeping one converter per thread
 * for each direction so that repeated short conversions do not reopen it. Input that is pure ASCII
 * skips iconv, since those bytes read the same in UTF-8 and GB18030. Converter::run resets the
 * converter, grows its output buffer as needed and, on a bad sequence, either gives up or skips
 * one input byte and writes a replacement. The three public functions differ only in which of
 * these they ask for; if iconv_open failed, run yields nullopt, which the lenient ones turn into
 * an empty result.
 */
#include "text/gb18030.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace velora {

namespace {

// One converter per thread and direction: iconv_open is far dearer than a short conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Returns nullopt on an invalid sequence unless `replace` is set, which substitutes `replacement`.
  std::optional<QByteArray> run(const QByteArray& in, bool replace, const QByteArray& replacement) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Resets the conversion state, since the same thread-local converter serves every call.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    QByteArray out;
    // The output starts at twice the input size plus 16 bytes and doubles whenever iconv reports
    // E2BIG.
    out.resize(in.size() * 2 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
      // A successful call has consumed all remaining input.
      if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) != size_t(-1)) break;
      if (errno == E2BIG) {
        // The written length is saved because resizing may move the buffer.
        const qsizetype used = dst - out.data();
        out.resize(out.size() * 2);
        dst = out.data() + used;
        dstLeft = size_t(out.size() - used);
        continue;
      }
      // EILSEQ or EINVAL: a bad or truncated sequence.
      if (!replace) return std::nullopt;
      // Exactly one input byte is skipped per error, so a truncated tail is replaced byte by byte
      // as each retry fails again.
      ++src;
      --srcLeft;
      const qsizetype used = dst - out.data();
      if (dstLeft < size_t(replacement.size())) {
        out.resize(out.size() * 2 + replacement.size());
        dst = out.data() + used;
        dstLeft = size_t(out.size() - used);
      }
      memcpy(dst, replacement.constData(), size_t(replacement.size()));
      dst += replacement.size();
      dstLeft -= size_t(replacement.size());
    }
    // Trims the buffer to the bytes actually written.
    out.resize(dst - out.data());
    return out;
  }

 private:
  iconv_t cd_;
};

Converter& toGb() {
  thread_local Converter c("GB18030", "UTF-8");
  return c;
}
Converter& fromGb() {
  thread_local Converter c("UTF-8", "GB18030");
  return c;
}

bool isAscii(const QByteArray& bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

QByteArray toGb18030(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  // ASCII bytes are identical in UTF-8 and GB18030.
  if (isAscii(utf8)) return utf8;
  // Every Unicode scalar value has a GB18030 form; lone surrogates were already replaced by toUtf8.
  return toGb().run(utf8, true, QByteArrayLiteral("?")).value_or(QByteArray());
}

std::optional<QString> fromGb18030Strict(const QByteArray& bytes) {
  // fromLatin1 maps each ASCII byte to the same character.
  if (isAscii(bytes)) return QString::fromLatin1(bytes);
  auto out = fromGb().run(bytes, false, {});
  if (!out) return std::nullopt;
  return QString::fromUtf8(*out);
}

QString fromGb18030(const QByteArray& bytes) {
  if (isAscii(bytes)) return QString::fromLatin1(bytes);
  return QString::fromUtf8(fromGb().run(bytes, true, QByteArrayLiteral("\xEF\xBF\xBD")).value_or(QByteArray()));
}

}  // namespace velora
