#pragma once
// Opening through the desktop: QDesktopServices for addresses, files and folders (xdg-open and
// the like), a direct start for programs. Nothing ever goes through a command shell.

#include "platform/shell.h"

#include <QUrl>
#include <functional>

namespace velora {

class DesktopShell : public Shell {
 public:
  using Opener = std::function<bool(const QUrl&)>;            // default: QDesktopServices::openUrl
  using Starter = std::function<bool(const QString& program)>;  // default: QProcess::startDetached

  explicit DesktopShell(Opener opener = {}, Starter starter = {});

  bool OpenInBrowser(const QString& url) override;
  bool ShellOpen(const QString& target) override;
  bool ShellOpenFile(const QString& path) override;

 private:
  bool openLocal(const QString& path);

  Opener opener_;
  Starter starter_;
};

}  // namespace velora
