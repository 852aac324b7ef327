/*
 * Carries the program's default files as Qt resources under :/velora/platform/ and copies the
 * missing ones into the data folder. BundledResourceFiles lists every file under res/ as an
 * AppDir-relative path. BundledResourcePath turns such a path back into its resource path, and
 * WriteBundledResources pairs the two for each file. Resource registration runs once per process,
 * before any listing or read.
 */
#include "platform/bundledresources.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitVeloraPlatformResourcesOnce() {
  static std::once_flag once;
  // call_once makes repeated or concurrent calls register the resources a single time.
  std::call_once(once, [] { Q_INIT_RESOURCE(velora_platform_res); });
}

namespace velora {

namespace {
constexpr char16_t kResourceRoot[] = u":/velora/platform/";
}

void InitPlatformResources() { InitVeloraPlatformResourcesOnce(); }

QString BundledResourcePath(const QString& relativePath) {
  return QString::fromUtf16(kResourceRoot) + relativePath;
}

QStringList BundledResourceFiles() {
  InitPlatformResources();
  const QString root = QString::fromUtf16(kResourceRoot);
  QStringList files;
  QDirIterator it(root + QStringLiteral("res"), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next().mid(root.size());
  // Sorted so the order does not depend on the iterator.
  files.sort();
  return files;
}

QStringList BundledResourceFolders() { return {QStringLiteral("res/flash")}; }

bool SaveResourceToFile(const QString& resourcePath, const QString& path) {
  InitPlatformResources();
  QFile source(resourcePath);
  if (!source.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = source.readAll();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile target(path);
  if (!target.open(QIODevice::WriteOnly)) return false;
  // A short write cancels, so the temporary file is dropped and the target stays as it was.
  if (target.write(bytes) != bytes.size()) {
    target.cancelWriting();
    return false;
  }
  return target.commit();
}

Status WriteBundledResources(const AppPaths& paths) {
  QStringList failed;
  for (const QString& folder : BundledResourceFolders())
    if (!QDir().mkpath(paths.file(folder))) failed << folder;
  for (const QString& relative : BundledResourceFiles()) {
    const QString target = paths.file(relative);
    const QFileInfo info(target);
    // isSymLink also catches a dangling link, for which exists() is false.
    if (info.exists() || info.isSymLink()) continue;  // the user's own file, or one written before
    if (!SaveResourceToFile(BundledResourcePath(relative), target)) failed << relative;
  }
  if (!failed.isEmpty()) {
    return Status::fail(QStringLiteral("无法写出程序文件：") + failed.join(QStringLiteral("、")));
  }
  return Status::ok();
}

}  // namespace velora
