#pragma once
// The help file: AppDir/帮助.chm, else AppDir/help.chm, opened with the desktop's viewer.

#include "common/apppaths.h"
#include "platform/shell.h"

#include <QString>

class QWidget;

namespace velora::ui {

inline constexpr char16_t kHelpFileMissing[] = u"文件已经不存在！";

// The help file that exists, or an empty text.
QString HelpFilePath(const AppPaths& paths);

// Opens the help file; "文件已经不存在！" when there is none, and a word when no viewer could open it.
void OpenHelpFile(QWidget* owner, const AppPaths& paths, Shell& shell);

}  // namespace velora::ui
