#pragma once
// How a day style looks on screen: its stored colour as a QColor and its icon. Shared by the
// options page, the style dialog and the views that paint entries in their style.

#include "calendar/daystyles.h"
#include "common/apppaths.h"

#include <QColor>
#include <QIcon>
#include <QPalette>

namespace velora::ui {

// A stored colour on screen. System colours map to the palette role that plays their part (the
// window colour to Base, button face to Button …); clNone is transparent, clDefault the window colour.
QColor StyleQColor(StyleColour colour, const QPalette& palette);
// The colour a chooser picked, as stored.
StyleColour StyleColourOf(const QColor& colour);

// The style's mark: its picture (or the default calendar icon) when that is an ".ico" file that
// can be read; an empty icon otherwise.
QIcon StyleIcon(const AppPaths& paths, const DayStyle& style);
QIcon StyleIconFromFile(const QString& path);

}  // namespace velora::ui
