#pragma once
// Opening web pages, files and programs with the desktop's default handlers.

#include <QString>

namespace velora {

class Shell {
 public:
  virtual ~Shell() = default;

  // Opens an address in the default browser; a blank address does nothing and gives false.
  virtual bool OpenInBrowser(const QString& url) = 0;
  // Opens a file, folder or address ("mailto:…", "http://…") with its default application, or
  // starts a program. No existence test beyond what opening needs.
  virtual bool ShellOpen(const QString& target) = 0;
  // Like ShellOpen for a local file; a missing file gives false without trying.
  virtual bool ShellOpenFile(const QString& path) = 0;
};

}  // namespace velora
