#pragma once
// Small file helpers the document tests share: fixtures write pages and pictures and read exports.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

namespace velora::test {

inline void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// A PNG signature followed by `size` bytes of `fill`: enough for the picture checks.
inline QByteArray png(int size, char fill) { return QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(size, fill); }

}  // namespace velora::test
