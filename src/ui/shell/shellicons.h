#pragma once
// Icons drawn by the program: the seven views of the left toolbar and the window icon.

#include <QIcon>

namespace velora::ui {

QIcon ViewIcon(int view);  // 0–6
QIcon ApplicationIcon();

}  // namespace velora::ui
