#pragma once
// Which local files a page may take in as pictures: regular files (a link counts as its target)
// whose first bytes say PNG, JPEG, GIF, BMP, WebP or SVG, within a size limit checked before
// anything is read. Devices, FIFOs and the kernel's /proc and /sys files never qualify.

#include <QByteArray>
#include <QString>

namespace velora::docs {

inline constexpr qint64 kMaxPictureBytes = 20LL * 1024 * 1024;
inline constexpr qint64 kMaxPagePictureBytes = 200LL * 1024 * 1024;

struct PictureLimits {
  qint64 perPicture = kMaxPictureBytes;
  qint64 perPage = kMaxPagePictureBytes;
};

struct PictureFile {
  QString path;  // the file itself, links resolved; empty when refused
  qint64 size = 0;
  QString refusal;  // why it is not taken (Chinese, for the user); empty when taken
};

// Checks `path` against the kinds and the per-picture limit.
PictureFile CheckPictureFile(const QString& path, qint64 maxBytes = kMaxPictureBytes);

// True when `head` (a file's first bytes, at least 32 where the file has them) starts a picture of
// one of the kinds above.
bool LooksLikePicture(const QByteArray& head);

// "path（reason）" for the report of pictures left out.
QString PictureRefusalText(const QString& reference, const QString& refusal);

// The per-page refusal.
QString PagePictureLimitText(qint64 perPage);

}  // namespace velora::docs
