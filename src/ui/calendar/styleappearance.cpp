/*
 * Turns a stored StyleColour into a QColor for painting and loads a day style's icon. The special
 * values none and default, and system colour indices, are resolved against the palette passed in;
 * anything else is read as RGB components. An icon is loaded only when StyleIconShown accepts the
 * path, the file exists, and Qt can read at least one image size from it; otherwise the icon is
 * null.
 */
#include "ui/calendar/styleappearance.h"

#include <QFileInfo>

namespace velora::ui {

namespace {

// Maps a system colour index to a palette colour. Some indices read a fixed colour group (Active,
// Inactive, Disabled); the rest use the palette's current group. Index 25 has no case, so it and
// any out-of-range index fall back to Base.
QColor systemColour(int index, const QPalette& pal) {
  switch (index) {
    case 0: return pal.color(QPalette::Button);                         // clScrollBar
    case 1: return pal.color(QPalette::Window);                         // clBackground
    case 2: return pal.color(QPalette::Active, QPalette::Highlight);    // clActiveCaption
    case 3: return pal.color(QPalette::Inactive, QPalette::Highlight);  // clInactiveCaption
    case 4: return pal.color(QPalette::Window);                         // clMenu
    case 5: return pal.color(QPalette::Base);                           // clWindow
    case 6: return pal.color(QPalette::Shadow);                         // clWindowFrame
    case 7: return pal.color(QPalette::WindowText);                     // clMenuText
    case 8: return pal.color(QPalette::Text);                           // clWindowText
    case 9: return pal.color(QPalette::HighlightedText);                // clCaptionText
    case 10:
    case 11: return pal.color(QPalette::Mid);                           // borders
    case 12: return pal.color(QPalette::Dark);                          // clAppWorkSpace
    case 13: return pal.color(QPalette::Highlight);                     // clHighlight
    case 14: return pal.color(QPalette::HighlightedText);               // clHighlightText
    case 15: return pal.color(QPalette::Button);                        // clBtnFace
    case 16: return pal.color(QPalette::Dark);                          // clBtnShadow
    case 17: return pal.color(QPalette::Disabled, QPalette::Text);      // clGrayText
    case 18: return pal.color(QPalette::ButtonText);                    // clBtnText
    case 19: return pal.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20: return pal.color(QPalette::Light);                         // clBtnHighlight
    case 21: return pal.color(QPalette::Shadow);                        // cl3DDkShadow
    case 22: return pal.color(QPalette::Midlight);                      // cl3DLight
    case 23: return pal.color(QPalette::ToolTipText);                   // clInfoText
    case 24: return pal.color(QPalette::ToolTipBase);                   // clInfoBk
    case 26: return pal.color(QPalette::Link);                          // clHotLight
    case 27:
    case 28:
    case 29: return pal.color(QPalette::Highlight);                     // gradients, menu highlight
    case 30: return pal.color(QPalette::Window);                        // clMenuBar
    default: return pal.color(QPalette::Base);
  }
}

}  // namespace

// The special kinds are tested before RGB, so none, default and system values are never read as
// red, green and blue components.
QColor StyleQColor(StyleColour colour, const QPalette& palette) {
  if (colour.isNone()) return Qt::transparent;
  if (colour.isDefault()) return palette.color(QPalette::Base);
  if (colour.isSystem()) return systemColour(colour.systemIndex(), palette);
  return QColor(colour.red(), colour.green(), colour.blue());
}

// toRgb converts colours given in other specs, such as HSV, before their components are read.
// Alpha is dropped.
StyleColour StyleColourOf(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return StyleColour::fromRgb(rgb.red(), rgb.green(), rgb.blue());
}

QIcon StyleIconFromFile(const QString& path) {
  if (!StyleIconShown(path) || !QFileInfo(path).isFile()) return QIcon();
  QIcon icon(path);
  // A file Qt cannot decode yields no available sizes. Turning that case into a null icon lets
  // callers such as the row delegate simply skip painting it.
  return icon.availableSizes().isEmpty() ? QIcon() : icon;
}

// The path comes from StyleIconPath, so a style without its own picture is checked the same way as
// one with a picture.
QIcon StyleIcon(const AppPaths& paths, const DayStyle& style) {
  return StyleIconFromFile(StyleIconPath(paths, style));
}

}  // namespace velora::ui
