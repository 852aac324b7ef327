/*
 * Decides whether a local path names a picture the program may take in, returning a PictureFile
 * that holds either the resolved path and size or a refusal text for the user. CheckPictureFile
 * resolves links and checks the target with stat and statfs: it must be a regular file, outside
 * /proc and /sys, and within the size limit. It then opens the file without blocking, checks the
 * opened descriptor again with fstat, and reads at most 512 bytes. LooksLikePicture judges those
 * bytes by leading signatures, falling back to looksLikeSvg. The two text helpers only format
 * refusal messages.
 */
#include "documents/picturefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace velora::docs {

namespace {

// Whole megabytes, rounded down: 20 * 1024 * 1024 gives "20", and 1.5 MB gives "1".
QString megabytes(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

// Least significant byte first, so bytes 28 00 00 00 give 40. It gives 0 when the head is too
// short, and 0 matches none of the bitmap header sizes.
quint32 littleEndian32(const QByteArray& b, int at) {
  if (b.size() < at + 4) return 0;
  return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
         quint32(quint8(b[at + 3])) << 24;
}

// An SVG file: markup whose first element is <svg>, after an XML declaration, comments or a DOCTYPE.
bool looksLikeSvg(const QByteArray& head) {
  // A copy, so the UTF-8 byte-order mark can be dropped without touching the caller's bytes.
  QByteArray text = head;
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  qsizetype at = 0;
  for (;;) {
    while (at < text.size() && QChar::isSpace(char32_t(uchar(text[at])))) ++at;
    // A comment is skipped whole. If the head holds no "-->" after it, there is no way to reach
    // the first element, so the answer is no.
    if (text.mid(at, 4) == "<!--") {
      const qsizetype end = text.indexOf("-->", at + 4);
      if (end < 0) return false;
      at = end + 3;
    } else if (text.mid(at, 2) == "<?" || text.mid(at, 2) == "<!") {
      const qsizetype end = text.indexOf('>', at + 2);
      if (end < 0) return false;
      at = end + 1;
    } else {
      // "<svg" must be followed by a space, '>' or a line break, so "<svgx" is refused. "<svg:svg"
      // allows a root element with a namespace prefix.
      const QByteArray tag = text.mid(at, 5).toLower();
      return tag == "<svg " || tag == "<svg>" || tag == "<svg\n" || tag == "<svg\t" || tag == "<svg\r" ||
             text.mid(at, 8).toLower().startsWith("<svg:svg");
    }
  }
}

}  // namespace

bool LooksLikePicture(const QByteArray& head) {
  if (head.startsWith("\x89PNG")) return true;
  if (head.startsWith("\xFF\xD8\xFF")) return true;
  if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return true;
  if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") return true;
  if (head.startsWith("BM")) {
    // The size of the header that follows the file header tells a real bitmap from text.
    const quint32 dib = littleEndian32(head, 14);
    // These are the known sizes of the header at offset 14; 40 is the usual one.
    if (dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 64 || dib == 108 || dib == 124) return true;
  }
  return looksLikeSvg(head);
}

PictureFile CheckPictureFile(const QString& path, qint64 maxBytes) {
  PictureFile out;
  // Clearing the path means a refused result never carries one; the lambda returns a copy of
  // `out`.
  const auto refuse = [&out](const QString& why) {
    out.path.clear();
    out.refusal = why;
    return out;
  };
  // Empty when nothing exists at the path, which includes a link whose target is gone.
  const QString target = QFileInfo(path).canonicalFilePath();  // links resolved
  if (target.isEmpty()) return refuse(QStringLiteral("文件不存在"));
  const QByteArray native = QFile::encodeName(target);
  struct stat st {};
  if (::stat(native.constData(), &st) != 0) return refuse(QStringLiteral("无法读取文件"));
  if (!S_ISREG(st.st_mode)) return refuse(QStringLiteral("不是普通文件"));
  struct statfs fs {};
  // If statfs itself fails, the file is not refused; only a successful answer naming procfs or
  // sysfs is.
  if (::statfs(native.constData(), &fs) == 0 && (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC))
    return refuse(QStringLiteral("不是普通文件"));
  if (st.st_size > maxBytes) return refuse(QStringLiteral("图片超过%1MB").arg(megabytes(maxBytes)));
  // Only the first bytes are read; O_NONBLOCK keeps a file swapped for a FIFO from hanging us.
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refuse(QStringLiteral("无法读取文件"));
  struct stat opened {};
  QByteArray head(512, '\0');
  ssize_t got = -1;
  // The path may have been swapped between stat and open, so the same checks are run again on what
  // was actually opened. If any of them fails, got stays -1 and the file is refused as unreadable.
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size <= maxBytes) {
    do got = ::read(fd, head.data(), head.size());
    while (got < 0 && errno == EINTR);
  }
  ::close(fd);
  if (got < 0) return refuse(QStringLiteral("无法读取文件"));
  // Cut to the bytes actually read, so the zero padding is never judged. An empty file gives an
  // empty head, which matches no picture kind.
  head.truncate(got);
  if (!LooksLikePicture(head)) return refuse(QStringLiteral("不是图片"));
  out.path = target;
  // The size comes from the opened descriptor, the same file the head was read from.
  out.size = opened.st_size;
  return out;
}

// The reference followed by the reason in full-width parentheses.
QString PictureRefusalText(const QString& reference, const QString& refusal) {
  return reference + QStringLiteral("（") + refusal + QStringLiteral("）");
}

QString PagePictureLimitText(qint64 perPage) {
  return QStringLiteral("一篇文章的图片合计超过%1MB").arg(megabytes(perPage));
}

}  // namespace velora::docs
