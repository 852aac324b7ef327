#include "ui/shell/helpfile.h"

#include "ui/widgets/messagegateway.h"

#include <QDir>
#include <QFileInfo>

namespace velora::ui {

QString HelpFilePath(const AppPaths& paths) {
  for (const char16_t* name : {u"帮助.chm", u"help.chm"}) {
    const QString path = paths.file(QString::fromUtf16(name));
    if (QFileInfo(path).isFile()) return path;
  }
  return {};
}

void OpenHelpFile(QWidget* owner, const AppPaths& paths, Shell& shell) {
  const QString path = HelpFilePath(paths);
  if (path.isEmpty()) {
    MessageGateway::plain(owner, QString::fromUtf16(kHelpFileMissing));
    return;
  }
  // Many Linux desktops have no viewer for .chm files: say so rather than claim the file is gone.
  if (!shell.ShellOpenFile(path))
    MessageGateway::warn(owner, QStringLiteral("没有可以打开帮助文件的程序：") + QDir::toNativeSeparators(path));
}

}  // namespace velora::ui
