#include "platform/linux/desktopshell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>

namespace velora {

namespace {

// A program the user can run: an executable file that is a binary or a script, not a document
// that merely carries the execute bit (common on FAT and network drives).
bool IsProgram(const QFileInfo& info) {
  if (!info.isFile() || !info.isExecutable()) return false;
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchContent);
  for (const char16_t* kind : {u"application/x-executable", u"application/x-pie-executable",
                               u"application/x-sharedlib", u"application/x-shellscript"}) {
    if (mime.inherits(QString::fromUtf16(kind))) return true;
  }
  return false;
}

// "C:" would parse as a scheme; real schemes are longer than one letter.
bool HasScheme(const QUrl& url) { return url.isValid() && url.scheme().size() > 1; }

}  // namespace

DesktopShell::DesktopShell(Opener opener, Starter starter)
    : opener_(opener ? std::move(opener) : Opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })),
      starter_(starter ? std::move(starter) : Starter([](const QString& program) {
        return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
      })) {}

bool DesktopShell::OpenInBrowser(const QString& url) {
  const QString text = url.trimmed();
  if (text.isEmpty()) return false;
  const QUrl address = QUrl::fromUserInput(text);  // "www.example.com" becomes http://…
  if (!address.isValid()) return false;
  return opener_(address);
}

bool DesktopShell::ShellOpen(const QString& target) {
  if (target.trimmed().isEmpty()) return false;
  if (QFileInfo::exists(target)) return openLocal(target);
  const QUrl url(target);
  if (HasScheme(url)) {
    if (url.isLocalFile()) return openLocal(url.toLocalFile());
    return opener_(url);
  }
  // A bare web address, as the Windows shell knows it.
  if (target.trimmed().startsWith(u"www.", Qt::CaseInsensitive)) return OpenInBrowser(target);
  return openLocal(target);  // a path that is not there: the desktop reports the failure
}

bool DesktopShell::ShellOpenFile(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists() || info.isDir()) return false;
  return openLocal(path);
}

bool DesktopShell::openLocal(const QString& path) {
  const QFileInfo info(path);
  if (IsProgram(info)) return starter_(info.absoluteFilePath());
  return opener_(QUrl::fromLocalFile(info.absoluteFilePath()));
}

}  // namespace velora
