/*
 * Path helpers that work on '/'-separated strings, plus two text-file routines. WriteTextFile goes
 * through QSaveFile, so the target is replaced only on commit. ReadTextFileJoined strips a UTF-8
 * byte-order mark and decodes the bytes as UTF-8, or as GB18030 when that fails. It then flattens
 * the lines into one string, with a blank after each line.
 */
#include "common/files.h"

#include "text/gb18030.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace velora {

namespace {

QString folderPart(const QString& path) {
  const qsizetype slash = path.lastIndexOf(u'/');
  // The folder keeps its slash: "a/b.txt" gives "a/", and a bare "b.txt" gives an empty string.
  return slash < 0 ? QString() : path.left(slash + 1);
}

}  // namespace

QString FileNameOf(const QString& path) {
  if (path.trimmed().isEmpty()) return {};
  // With no '/', lastIndexOf returns -1, so mid(0) returns the whole path.
  return path.mid(path.lastIndexOf(u'/') + 1);
}

QString LowerExtension(const QString& path) {
  const QString name = FileNameOf(path);
  // Only the name is searched, so a dot in a folder ("a.d/file") yields no extension.
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString ProgramFolderOr(const QString& path) {
  if (path == u"program") {
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(u'/')) dir += u'/';
    return dir;
  }
  return folderPart(path);
}

bool EnsureFolderOf(const QString& path) {
  const QString folder = path.endsWith(u'/') ? path : folderPart(path);
  if (folder.isEmpty()) return true;  // a bare name lives in the current folder
  return QDir().mkpath(folder);
}

QString FileSizeText(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) return {};
  const qint64 size = info.size();
  // The remainder is truncated to hundredths. 1075 bytes are 1 K plus 51 bytes, and 51*100/1024 =
  // 4, which gives "1.04K".
  const qint64 hundredths = (size % 1024) * 100 / 1024;
  return QString::number(size / 1024) + u'.' + QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0')) + u'K';
}

bool WriteTextFile(const QString& path, const QString& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = text.toUtf8() + '\n';
  if (file.write(bytes) != bytes.size()) {
    // cancelWriting discards the temporary that QSaveFile wrote, so the existing file is left as
    // it was.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

QString ReadTextFileJoined(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);

  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  // Any invalid UTF-8 sequence sets hasError, and then the whole byte array is decoded again as
  // GB18030.
  if (utf8.hasError()) text = fromGb18030(bytes);

  // A line ends at CR, LF or CR LF; a last line without a break still counts, an empty tail does not.
  QString out;
  out.reserve(text.size() + 16);
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'\n' && c != u'\r') continue;
    out.append(QStringView(text).sliced(start, i - start));
    out.append(u' ');
    // CR LF counts as one break; skipping the LF stops it from adding an extra empty line.
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // A text ending in a break leaves start equal to n, so no empty last line is added.
  if (start < n) {
    out.append(QStringView(text).sliced(start));
    out.append(u' ');
  }
  return out;
}

}  // namespace velora
