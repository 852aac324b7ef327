#pragma once
// Day styles ("日历类型"): user-defined categories with a name, a colour and an icon that tasks and
// schedule rows refer to by id. Stored in `daystyle` (name enciphered under FieldKey), their icon
// files kept under AppDir/res/style/ and, as bytes, in the row itself so another computer can
// restore them. The windows (the options page and "定义日历样式") only show what is here.

#include "common/apppaths.h"
#include "common/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace velora {

namespace db {
class Database;
}

// A colour as the styles store it: the 32-bit value whose low three bytes are red, green and blue
// (written "$00BBGGRR"), or a named colour ("clWhite"); a top byte of $FF marks a system colour
// (its low byte the system colour index, e.g. clWindow = $FF000005).
struct StyleColour {
  quint32 value = 0x00FFFFFF;

  static StyleColour fromRgb(int red, int green, int blue);
  bool isSystem() const { return (value >> 24) == 0xFF; }
  int systemIndex() const { return isSystem() ? int(value & 0xFF) : -1; }
  bool isNone() const { return value == 0x1FFFFFFF; }
  bool isDefault() const { return value == 0x20000000; }
  int red() const { return int(value & 0xFF); }
  int green() const { return int((value >> 8) & 0xFF); }
  int blue() const { return int((value >> 16) & 0xFF); }
  bool operator==(const StyleColour&) const = default;
};

inline constexpr int kSystemColourWindow = 5;  // clWindow

// Reads a colour name (case-insensitive, such as "clWhite", "clWindow") or a number: "$" or "0x"
// hexadecimal, or decimal (system colours may be stored as negative decimals). Nothing when the
// text is neither.
std::optional<StyleColour> ParseStyleColour(const QString& text);
// The stored text: the colour's name when it has one ("clWhite"), else "$" and eight upper-case
// hexadecimal digits ("$008080FF").
QString StyleColourText(StyleColour colour);

struct DayStyle {
  int id = 0;
  QString name;         // deciphered
  QString colourText;   // as stored in mycolor
  StyleColour colour;   // colourText read; an unreadable text gives the window colour
  QString iconName;     // myimg: the icon's file name under res/style/
  bool selected = true;
  bool systemDefined = false;  // built in: cannot be deleted
  QByteArray icon;      // img: the icon file's bytes
};

inline constexpr char16_t kDefaultStyleIcon[] = u"默认日历.ico";
inline constexpr char16_t kNewStyleName[] = u"新日历";

// AppDir/res/style/ (with the trailing '/').
QString StyleFolder(const AppPaths& paths);
// The picture of a style: res/style/<iconName> when that file exists, else res/style/默认日历.ico.
QString StyleIconPath(const AppPaths& paths, const DayStyle& style);
// The image list shows only ".ico" pictures; any other picture gives an empty mark.
bool StyleIconShown(const QString& iconPath);

// The styles in id order, names deciphered (the options page's reload).
Result<QList<DayStyle>> LoadDayStyles(db::Database& db);
// The same, and every style whose icon file is missing under res/style/ while its row holds the
// icon (more than 10 bytes) gets the file written back. A file that cannot be written is passed
// over; the list is still returned.
Result<QList<DayStyle>> ReloadStyles(db::Database& db, const AppPaths& paths);

// The position in the list of the style with this id; nothing when no style has it (the schedule
// then paints in the window colour with the first image of the task image list).
std::optional<int> StylePosition(const QList<DayStyle>& styles, int id);

// --- The options page "日历类型" ---

inline constexpr char16_t kBuiltInStyleNotDeletable[] = u"系统默认不能删除！";
inline constexpr char16_t kDeleteStyleQuestion[] = u"确认删除此日历类型吗？";

// Before "删除...": a built-in style is refused with kBuiltInStyleNotDeletable; any other is asked
// about with kDeleteStyleQuestion.
struct StyleDeleteCheck {
  bool allowed = false;
  QString message;  // the warning when not allowed, else the question to ask
};
StyleDeleteCheck CheckDeleteStyle(const DayStyle& style);

// Deletes the style's row (after the user said Yes). Tasks and schedule rows keep its id. A
// built-in style is refused with kBuiltInStyleNotDeletable, and an unknown id fails.
Status DeleteDayStyle(db::Database& db, int id);

// --- The dialog "定义日历样式" ---

inline constexpr char16_t kEmptyStyleName[] = u"请输入日历名称！";
inline constexpr char16_t kStyleSaveFailed[] = u"保存失败！";
// The refusal of a name another style already has; the program words it differently for a new
// style and when editing.
QString DuplicateStyleNameMessage(const QString& name, bool editing);

struct DayStyleEdit {
  std::optional<int> id;   // the style being edited; nothing for a new one
  QString name;            // "名称：" (blanks around it are dropped)
  StyleColour colour;      // "颜色："
  QString chosenPicture;   // a picture picked in this dialog; empty when none was picked
};

struct DayStyleSaveOutcome {
  bool ok = false;
  int id = 0;              // the style written
  QString message;         // the warning to show when not ok
  bool focusName = false;  // the refusal returns the focus to the name
};

// "确定": checks the name, copies a chosen picture to res/style/<name>.<ext> (the default icon when
// the picture ends up missing), and writes the row in one transaction: a new style gets the
// largest id + 1 (1 for none) and is not built in. An edited style keeps its picture when no new
// one was picked. Every failure after the checks gives kStyleSaveFailed.
DayStyleSaveOutcome SaveDayStyle(db::Database& db, const AppPaths& paths, const DayStyleEdit& edit);

}  // namespace velora
