/*
 * Reads and writes an image pack. A pack is a fixed-size header starting with "FILE2", followed by
 * entries; each entry is a tag field, a path field and a length field, then that many data bytes.
 * Each field is a length byte, text and zero padding. Stored paths are GB18030, cut on a character
 * boundary to fit. The writers append one entry at a time and add the header themselves when the
 * pack is empty. The three readers walk the entries in order and stop quietly at a short header or
 * a foreign tag, while ReadImagePack and ExtractImagePack fail on a length that is not a decimal
 * number.
 */
#include "formats/imagepack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include "text/gb18030.h"

namespace velora {

namespace {

constexpr int kPathFieldSize = 255;
constexpr int kLengthFieldSize = 20;
constexpr int kTagFieldSize = 10;
// One less than the path field, which also holds the length byte.
constexpr int kMaxPathBytes = 254;
constexpr qint64 kPackBlock = 2048;
constexpr qint64 kUnpackBlock = 2000;
const QByteArray kTag = QByteArrayLiteral("QORVANT");

// Longest prefix of GB18030 bytes of at most `limit` bytes that ends on a character boundary.
QByteArray cutGb18030(const QByteArray& bytes, int limit) {
  if (bytes.size() <= limit) return bytes;
  qsizetype pos = 0;
  while (pos < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[pos]);
    qsizetype unit = 1;
    // A lead byte at the very end has no second byte to look at, so it counts as one byte.
    if (b0 >= 0x81 && b0 <= 0xFE && pos + 1 < bytes.size()) {
      const auto b1 = static_cast<unsigned char>(bytes[pos + 1]);
      unit = (b1 >= 0x30 && b1 <= 0x39) ? 4 : 2;
    }
    if (pos + unit > limit) break;
    pos += unit;
  }
  return bytes.left(pos);
}

// The length is capped at width − 1 so the text fits after the length byte. "1234" in a 20-byte
// field is 0x04, the four digits and 15 zero bytes.
QByteArray field(const QByteArray& text, int width) {
  QByteArray f(width, '\0');
  const int len = int(std::min<qsizetype>(text.size(), width - 1));
  f[0] = char(len);
  for (int i = 0; i < len; ++i) f[1 + i] = text[i];
  return f;
}

QByteArray fieldText(const QByteArray& f) {
  if (f.isEmpty()) return {};
  // The length byte is read unsigned (254 stays 254) and capped at what the field holds, so a
  // wrong length byte cannot read past the field.
  const int len = std::min<int>(static_cast<unsigned char>(f[0]), int(f.size()) - 1);
  return f.mid(1, len);
}

// Keeps the trailing separator: "a/b/c.png" gives "a/b/", and a bare name gives an empty string.
QString folderPart(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return cut < 0 ? QString() : path.left(cut + 1);
}

}  // namespace

QString ImagePackFileName(const QString& path) {
  // Either separator counts, so paths stored with backslashes also give just the file name.
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.mid(cut + 1);
}

Status CreateImagePack(const QString& packPath) {
  const QFileInfo info(packPath);
  if (!QDir().mkpath(info.absolutePath()))
    return Status::fail(QStringLiteral("无法创建文件夹：") + info.absolutePath());
  QFile f(packPath);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return Status::fail(QStringLiteral("无法创建文件：") + packPath);
  QByteArray header(kImagePackHeaderSize, '\0');
  header.replace(0, 5, "FILE2");
  if (f.write(header) != header.size()) return Status::fail(QStringLiteral("写入失败：") + packPath);
  return Status::ok();
}

namespace {

// The tag, stored path and data length of one entry (after the pack's header when it is empty).
QByteArray entryHead(QIODevice& pack, const QString& folderIn, const QString& name, qint64 size) {
  QString folder = folderIn;
  // A non-empty folder gets a '/' if it lacks one; an empty folder stores the bare name.
  if (!folder.isEmpty() && !folder.endsWith(u'\\') && !folder.endsWith(u'/')) folder += u'/';
  const QByteArray stored = cutGb18030(toGb18030(folder + name), kMaxPathBytes);
  QByteArray head;
  head.reserve(kImagePackHeaderSize + kImagePackEntryHeaderSize);
  // An empty device gets the pack header first, so appending to a fresh file makes a complete pack
  // without CreateImagePack.
  if (pack.size() == 0) {
    QByteArray header(kImagePackHeaderSize, '\0');
    header.replace(0, 5, "FILE2");
    head += header;
  }
  QByteArray tag(kTagFieldSize, '\0');
  tag[0] = char(kTag.size());
  tag.replace(1, kTag.size(), kTag);
  head += tag;
  head += field(stored, kPathFieldSize);
  // The length is stored as decimal text, for example "2048".
  head += field(QByteArray::number(size), kLengthFieldSize);
  return head;
}

}  // namespace

Status AppendBytesToImagePack(QIODevice& pack, const QString& name, const QByteArray& bytes,
                              const QString& storedFolder) {
  const QByteArray head = entryHead(pack, storedFolder.trimmed(), name, bytes.size());
  if (pack.write(head) != head.size() || pack.write(bytes) != bytes.size())
    return Status::fail(QStringLiteral("写入图片包失败"));
  return Status::ok();
}

Status AppendToImagePack(QIODevice& pack, const QString& filePath, const QString& storedFolder) {
  const QFileInfo fileInfo(filePath);
  // A path that is not an existing file adds nothing and still reports success.
  if (!fileInfo.exists() || !fileInfo.isFile()) return Status::ok();
  QFile in(filePath);
  if (!in.open(QIODevice::ReadOnly)) return Status::fail(QStringLiteral("无法读取文件：") + filePath);
  // The length is written up front from this size, and the loop below copies until a read comes
  // back empty.
  const qint64 size = in.size();

  QString folder = storedFolder.trimmed();
  // With no stored folder given, the file's own folder is stored: "/data/pics/a.png" is stored as
  // "/data/pics/" followed by "a.png".
  if (folder.isEmpty()) folder = folderPart(filePath);
  const QByteArray head = entryHead(pack, folder, ImagePackFileName(filePath), size);
  if (pack.write(head) != head.size()) return Status::fail(QStringLiteral("写入图片包失败"));

  QByteArray block;
  for (;;) {
    block = in.read(kPackBlock);
    if (block.isEmpty()) break;
    if (pack.write(block) != block.size()) return Status::fail(QStringLiteral("写入图片包失败"));
  }
  return Status::ok();
}

Status AppendToImagePack(const QString& packPath, const QString& filePath, const QString& storedFolder) {
  const QFileInfo fileInfo(filePath);
  if (!fileInfo.exists() || !fileInfo.isFile()) return Status::ok();
  // A missing pack is created first, header only, so the entry lands after the header.
  if (!QFileInfo::exists(packPath)) {
    Status made = CreateImagePack(packPath);
    if (!made) return made;
  }
  QFile pack(packPath);
  if (!pack.open(QIODevice::WriteOnly | QIODevice::Append))
    return Status::fail(QStringLiteral("无法打开文件：") + packPath);
  Status st = AppendToImagePack(pack, filePath, storedFolder);
  // The pack's path is appended to the failure reason.
  if (!st) return Status::fail(st.error() + QStringLiteral("：") + packPath);
  return st;
}

namespace {

struct EntryHead {
  // End is the default, so every early return in readEntryHead means the end of the pack.
  enum Kind { Entry, End, BadLength } kind = End;
  QByteArray lengthText;
  QByteArray pathField;
  qint64 length = 0;
};

// One entry header: End at a header cut short or a foreign tag, BadLength for a length that is not
// a decimal number (checked before the tag, as the format's readers do).
EntryHead readEntryHead(QIODevice& pack) {
  EntryHead h;
  // All three fields are read before any check, so the position always moves past a whole entry
  // header.
  const QByteArray tag = pack.read(kTagFieldSize);
  h.pathField = pack.read(kPathFieldSize);
  const QByteArray lengthField = pack.read(kLengthFieldSize);
  if (lengthField.size() < kLengthFieldSize) return h;
  h.lengthText = fieldText(lengthField);
  // An empty text, any non-digit, or a value too large for qint64 (the field holds up to 19
  // digits) is BadLength.
  bool isNumber = !h.lengthText.isEmpty();
  for (char c : h.lengthText)
    if (c < '0' || c > '9') isNumber = false;
  h.length = isNumber ? h.lengthText.toLongLong(&isNumber) : 0;
  if (!isNumber) {
    h.kind = EntryHead::BadLength;
    return h;
  }
  // The tag is checked only after the length, so a foreign tag with a numeric length ends the walk
  // quietly.
  if (fieldText(tag) != kTag) return h;
  h.kind = EntryHead::Entry;
  return h;
}

// Names reaching here are already cut to their file-name part, so refusing ".", ".." and control
// characters is what remains.
bool usableName(const QString& name) {
  if (name.isEmpty() || name == u"." || name == u"..") return false;
  for (QChar c : name)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  return true;
}

}  // namespace

QList<ImagePackEntry> ImagePackEntries(QIODevice& pack) {
  QList<ImagePackEntry> entries;
  if (pack.read(kImagePackHeaderSize).size() < kImagePackHeaderSize) return entries;
  while (!pack.atEnd()) {
    const EntryHead h = readEntryHead(pack);
    if (h.kind != EntryHead::Entry) break;
    const qint64 available = pack.size() - pack.pos();
    // Sequential devices cannot seek past data, so listing stops there, as it does at a length
    // running past the end.
    if (pack.isSequential() || h.length > available) break;
    // Listing keeps the whole stored path, not just the file name.
    entries.append({fromGb18030(fieldText(h.pathField)), h.length});
    if (!pack.seek(pack.pos() + h.length)) break;
  }
  return entries;
}

Result<QList<ImagePackPicture>> ReadImagePack(QIODevice& pack) {
  using R = Result<QList<ImagePackPicture>>;
  QList<ImagePackPicture> pictures;
  QHash<QString, qsizetype> at;
  pack.read(kImagePackHeaderSize);  // the header is not looked at
  while (!pack.atEnd()) {
    const EntryHead h = readEntryHead(pack);
    if (h.kind == EntryHead::BadLength)
      return R::fail(QStringLiteral("图片包已损坏：数据长度“") + QString::fromLatin1(h.lengthText) +
                     QStringLiteral("”不是数字"));
    if (h.kind == EntryHead::End) break;
    const QString name = ImagePackFileName(fromGb18030(fieldText(h.pathField)));
    // Never more than the pack holds: a length past its end reads what is there.
    const QByteArray bytes = pack.read(std::min(h.length, pack.bytesAvailable()));
    if (bytes.size() < h.length) break;  // the pack ends inside this entry's data
    // Skipped only after its data has been read, so the next header still lines up.
    if (!usableName(name)) continue;
    // A repeated name keeps the position of its first entry but takes the later data: entries a,
    // b, a give [a with the third entry's data, b].
    if (const auto seen = at.constFind(name); seen != at.constEnd()) {
      pictures[*seen].bytes = bytes;
    } else {
      at.insert(name, pictures.size());
      pictures.append({name, bytes});
    }
  }
  return R::ok(std::move(pictures));
}

Status ExtractImagePack(const QString& packPath, const QString& targetFolder) {
  QFile pack(packPath);
  // A missing pack counts as success, with nothing written.
  if (!pack.exists()) return Status::ok();
  if (!pack.open(QIODevice::ReadOnly)) return Status::fail(QStringLiteral("无法读取文件：") + packPath);
  return ExtractImagePack(pack, targetFolder);
}

Status ExtractImagePack(QIODevice& pack, const QString& targetFolder) {
  pack.read(kImagePackHeaderSize);  // the header is not looked at
  QString folder = targetFolder;
  if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder += u'/';
  bool folderMade = false;

  while (!pack.atEnd()) {
    const EntryHead h = readEntryHead(pack);
    if (h.kind == EntryHead::BadLength)
      return Status::fail(QStringLiteral("图片包已损坏：数据长度“") + QString::fromLatin1(h.lengthText) +
                          QStringLiteral("”不是数字"));
    if (h.kind == EntryHead::End) break;

    const QString name = ImagePackFileName(fromGb18030(fieldText(h.pathField)));
    const bool usable = usableName(name);
    QFile out;
    if (usable) {
      const QString outPath = folder + name;
      // Every name is bare, so all files share one folder. mkpath is tried until it succeeds once.
      if (!folderMade) folderMade = QDir().mkpath(QFileInfo(outPath).absolutePath());
      // A link planted under this name would carry the write elsewhere.
      if (QFileInfo(outPath).isSymLink()) QFile::remove(outPath);
      out.setFileName(outPath);
      if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::fail(QStringLiteral("无法写入文件：") + outPath);
    }
    // An unusable entry's data is still read and dropped, so the next header lines up.
    qint64 left = h.length;
    bool shortWrite = false;
    while (left > 0) {
      const QByteArray block = pack.read(std::min(left, kUnpackBlock));
      if (block.isEmpty()) break;  // the pack ends inside this entry's data
      left -= block.size();
      if (usable && out.write(block) != block.size()) {
        shortWrite = true;
        break;
      }
    }
    out.close();
    if (shortWrite) return Status::fail(QStringLiteral("无法写入文件：") + out.fileName());
    // A pack ending inside this entry stops the extraction without an error.
    if (left > 0) break;
  }
  return Status::ok();
}

}  // namespace velora
