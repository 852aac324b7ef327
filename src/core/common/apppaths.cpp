/*
 * Turns a data root into absolute paths for the fixed layout beneath it. resolveRoot picks the
 * root from an argument, then an environment variable, then the XDG data folder. The constructor
 * cleans that root once, and every other method appends a relative part to root_ with one '/'
 * between. Folder methods end in '/', so callers append file names directly.
 */
#include "common/apppaths.h"

#include <QDir>
#include <QStandardPaths>

namespace velora {

QString AppPaths::resolveRoot(const QString& homeArgument) {
  if (!homeArgument.isEmpty()) return QDir(homeArgument).absolutePath();
  const QString env = qEnvironmentVariable("VELORA_HOME");
  if (!env.isEmpty()) return QDir(env).absolutePath();
  QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
  if (xdg.isEmpty()) xdg = QDir::homePath() + QStringLiteral("/.local/share");
  return QDir(xdg).absoluteFilePath(QStringLiteral("velora"));
}

// cleanPath removes '.', '..' and any trailing '/': "/a/b/../c/" becomes "/a/c".
AppPaths::AppPaths(QString root) : root_(QDir::cleanPath(QDir(root).absolutePath())) {}

QString AppPaths::file(const QString& relative) const { return root_ + u'/' + relative; }
QString AppPaths::configIni() const { return file(QStringLiteral("config.ini")); }
QString AppPaths::dataDir() const { return file(QStringLiteral("data/")); }
QString AppPaths::userDatabase(const QString& userName) const {
  return dataDir() + userName + QStringLiteral(".lcg");
}
QString AppPaths::backupDir() const { return file(QStringLiteral("data/dbbak/")); }
// The slot number goes straight after the extension: user "bob", slot 2 gives data/dbbak/bob.lcg2.
QString AppPaths::rotationBackup(const QString& userName, int slot) const {
  return backupDir() + userName + QStringLiteral(".lcg") + QString::number(slot);
}
QString AppPaths::pubinfoDatabase() const { return file(QStringLiteral("data/pubinfo.lcg")); }
QString AppPaths::resDir() const { return file(QStringLiteral("res/")); }
QString AppPaths::tempDir() const { return file(QStringLiteral("temp/")); }

}  // namespace velora
