#pragma once
// The picture container stored beside a document page (dydoc.imgfiles): a 10-byte header
// ("FILE2" + 5 ignored bytes) and entries back to back, each a 10-byte tag (length byte 7,
// "QORVANT", 2 ignored bytes), a 255-byte stored path and a 20-byte decimal data length (both
// length-prefixed, GB18030), then the file's bytes. No count, no checksum, no terminator.

#include <QByteArray>
#include <QList>
#include <QString>

#include "common/result.h"

class QIODevice;

namespace velora {

inline constexpr int kImagePackHeaderSize = 10;
inline constexpr int kImagePackEntryHeaderSize = 10 + 255 + 20;

// Creates the missing folders of `packPath`, creates or truncates the file and writes the header.
Status CreateImagePack(const QString& packPath);

// Takes one file into the pack (made first when missing). A missing file is no error: nothing
// happens. The stored path is `storedFolder` (trimmed; the file's own folder when empty) with a
// separator, then the file name, cut to 254 bytes.
Status AppendToImagePack(const QString& packPath, const QString& filePath, const QString& storedFolder = {});

// Writes every entry to `targetFolder` + the file-name part of its stored path; a later entry of
// the same name overwrites an earlier one. A missing pack is no error. Reading stops quietly at a
// header that is cut short or a tag that is not "QORVANT"; a data length that is not a number
// fails (what was written before stays). Only the name part is ever used; entries whose name part is
// empty, "." or "..", or holds control characters, are skipped, and a symbolic link already standing
// under an entry's name is replaced rather than followed, so a pack can never write outside the
// target folder.
Status ExtractImagePack(const QString& packPath, const QString& targetFolder);

// The same on an open device (a pack held in memory, or any stream): reading starts at the device's
// current position with the header.
Status ExtractImagePack(QIODevice& pack, const QString& targetFolder);

// Appends one entry to an open, writable device positioned at its end; the header is written first
// when the device is empty. The file is copied in blocks, never read whole.
Status AppendToImagePack(QIODevice& pack, const QString& filePath, const QString& storedFolder = {});

struct ImagePackEntry {
  QString storedPath;
  qint64 size = 0;
};
// The entries' stored paths and sizes, read up to the first damaged entry without copying any data.
// A data length that is not a number ends the list as well.
QList<ImagePackEntry> ImagePackEntries(QIODevice& pack);

// Appends one entry holding `bytes`, stored as `storedFolder` + "/" + `name` (a picture held in
// memory: nothing is read from or written to disk).
Status AppendBytesToImagePack(QIODevice& pack, const QString& name, const QByteArray& bytes,
                              const QString& storedFolder);

struct ImagePackPicture {
  QString name;  // the file-name part of the stored path
  QByteArray bytes;
};
// Every entry read into memory, under the names ExtractImagePack would write, in pack order; a
// later entry of a name replaces the bytes of the earlier one in its place. Damage is handled as
// there (a bad data length fails, a cut-short or foreign entry ends the list).
Result<QList<ImagePackPicture>> ReadImagePack(QIODevice& pack);

// The file-name part of a stored path or picture reference: after the last "/" or "\".
QString ImagePackFileName(const QString& path);

}  // namespace velora
