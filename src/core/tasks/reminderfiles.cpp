#include "tasks/reminderfiles.h"

#include "common/files.h"

#include <QDir>
#include <QFileInfo>

namespace velora::tasks {

namespace {
QString soundFolder(const AppPaths& paths) { return QDir::cleanPath(paths.file(QStringLiteral("res/sound"))); }
}  // namespace

QString ResolveReminderSound(const AppPaths& paths, const QString& stored) {
  if (stored.trimmed().isEmpty()) return {};
  // A bare name is never looked up in the current folder.
  if (QFileInfo(stored).isAbsolute() && QFileInfo(stored).isFile()) return stored;
  // Also a full path from another machine or an older data root: its name under res/sound/.
  QString slashed = stored;
  slashed.replace(u'\\', u'/');  // paths written on Windows
  const QString name = FileNameOf(slashed);
  if (name.isEmpty() || name == u"." || name == u"..") return {};
  const QString candidate = soundFolder(paths) + u'/' + name;
  return QFileInfo(candidate).isFile() ? candidate : QString();
}

QString StoredReminderSound(const AppPaths& paths, const QString& path) {
  if (path.isEmpty()) return {};
  const QFileInfo info(path);
  if (info.isAbsolute() && QDir::cleanPath(info.absolutePath()) == soundFolder(paths)) return info.fileName();
  return path;
}

}  // namespace velora::tasks
