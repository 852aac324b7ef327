#pragma once
// Typed access to config.ini: every section and key the program uses, with its default.
// Booleans are stored as 1/0; a missing file or key yields the default.

#include "common/apppaths.h"
#include "common/result.h"
#include "settings/inifile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velora {

struct BoolSetting {
  const char16_t* section;
  const char16_t* key;
  bool defaultValue;
};
struct IntSetting {
  const char16_t* section;
  const char16_t* key;
  int defaultValue;
};
struct StringSetting {
  const char16_t* section;
  const char16_t* key;
  const char16_t* defaultValue;
};

namespace cfg {
// [LOGIN]  AUTO defaults to false at login; the options window reads it with true.
inline constexpr BoolSetting LoginAuto{u"LOGIN", u"AUTO", false};
inline constexpr StringSetting LoginUserName{u"LOGIN", u"UNAME", u""};  // HexEncrypt under LoginIniKey
inline constexpr StringSetting LoginPassword{u"LOGIN", u"UPWD", u""};   // HexEncrypt under LoginIniKey
// [SYS]
inline constexpr BoolSetting ShowMainWindow{u"SYS", u"showMainfrm", true};
inline constexpr BoolSetting ShowDeskCalendar{u"SYS", u"showTopfrm", true};
inline constexpr BoolSetting ArticleTemplateWizard{u"SYS", u"CREATE", true};  // false in the options window
inline constexpr BoolSetting UseOnlineNews{u"SYS", u"InLine", false};
inline constexpr BoolSetting ExitOnClose{u"SYS", u"ExitSoft", true};
inline constexpr BoolSetting AutoBackup{u"SYS", u"DBAutBak", true};
inline constexpr IntSetting BackupFlag{u"SYS", u"DBBakFlag", 1};
inline constexpr BoolSetting AutoCompact{u"SYS", u"DBAutZip", true};
inline constexpr IntSetting CompactFlag{u"SYS", u"DBZipFlag", 1};
inline constexpr BoolSetting AutoSave{u"SYS", u"DBAutSave", true};
inline constexpr BoolSetting ShowLunar{u"SYS", u"ShowCh", true};
inline constexpr BoolSetting ShowFestivals{u"SYS", u"show1", true};
inline constexpr BoolSetting ShowContactReminders{u"SYS", u"show2", true};
inline constexpr BoolSetting StartWithSystem{u"SYS", u"SysAutStart", false};
inline constexpr IntSetting SkinId{u"SYS", u"SKINID", 3};
// [MainWindow]
inline constexpr IntSetting StartView{u"MainWindow", u"WinViewIndex", 0};
inline constexpr IntSetting DeskCalendarAlpha{u"MainWindow", u"AlphaValue", 100};
inline constexpr IntSetting DeskCalendarLeft{u"MainWindow", u"DLeft", 0};  // callers pass the window's own left
// [USERSET]  vidfilename's default depends on AppDir: Settings::contactReminderSound().
inline constexpr StringSetting ContactReminderSoundKey{u"USERSET", u"vidfilename", u""};
inline constexpr IntSetting FrequentContactViews{u"USERSET", u"showcount", 10};
inline constexpr IntSetting RecentContactMonths{u"USERSET", u"monthcount", 3};
inline constexpr IntSetting DayCount{u"USERSET", u"daycount", 3};
// [HotKey]
inline constexpr BoolSetting HotKeyF6{u"HotKey", u"F6", true};
inline constexpr BoolSetting HotKeyF7{u"HotKey", u"F7", true};
inline constexpr BoolSetting HotKeyF8{u"HotKey", u"F8", true};
inline constexpr BoolSetting HotKeyF9{u"HotKey", u"F9", true};
inline constexpr BoolSetting PrivacyHotKeyEnabled{u"HotKey", u"sysmin", true};
inline constexpr StringSetting PrivacyHotKey{u"HotKey", u"key", u"Alt + Z"};
// [TREEVIEW]  no default of its own: callers pass one.
inline constexpr BoolSetting TreeAutoExpand{u"TREEVIEW", u"AUTOEXPAND", false};
// [UPDATE]  address of the version file; empty means no update check is made.
inline constexpr StringSetting UpdateCheckUrl{u"UPDATE", u"VersionUrl", u""};
// [KEYS]  the built-in keys, overridable; their defaults keep existing files readable.
inline constexpr StringSetting DatabaseKey{u"KEYS", u"DatabaseKey", u"tqrpz7263"};
inline constexpr StringSetting FieldKey{u"KEYS", u"FieldKey", u"pelmorat"};
inline constexpr StringSetting LoginIniKey{u"KEYS", u"LoginIniKey", u"morbelquin"};
}  // namespace cfg

// The [USERFRAME] choice lists, in the order of the options window's chooser (1–11).
struct UserFrameList {
  const char16_t* key;
  const char16_t* caption;
};
inline constexpr UserFrameList kUserFrameLists[] = {
    {u"UDWMC", u"单位名称"}, {u"UZW", u"职务"},     {u"UHXX", u"血型"},     {u"UZGXL", u"最高学历"},
    {u"UBYYX", u"毕业院校"}, {u"UZCZG", u"职称资格"}, {u"UYDAH", u"运动爱好"}, {u"UYJSH", u"烟酒嗜好"},
    {u"UPACS", u"偏爱菜式"}, {u"UBYBZ", u"兵役兵种"}, {u"UZHJX", u"最高军衔"},
};
inline constexpr QChar kUserFrameSeparator = QChar(24);
inline constexpr int kCustomFieldCount = 17;

class Settings {
 public:
  explicit Settings(const AppPaths& paths);

  bool fileExists() const { return ini_.existed(); }
  // Why config.ini was not read (not a regular file, too large); empty when it was or is absent.
  const QString& error() const { return ini_.error(); }
  const AppPaths& paths() const { return paths_; }

  bool get(const BoolSetting& s) const { return get(s, s.defaultValue); }
  bool get(const BoolSetting& s, bool defaultValue) const;
  int get(const IntSetting& s) const { return get(s, s.defaultValue); }
  int get(const IntSetting& s, int defaultValue) const;
  QString get(const StringSetting& s) const;
  QString get(const StringSetting& s, const QString& defaultValue) const;

  void set(const BoolSetting& s, bool value);
  void set(const IntSetting& s, int value);
  void set(const StringSetting& s, const QString& value);

  QString contactReminderSound() const;  // default AppDir/res/sound/DefaultAlarm.wav
  QString customFieldCaption(int n) const;  // [USERLABLE] mylab<n>, default "自定义<n>"
  void setCustomFieldCaption(int n, const QString& caption);
  QString userFrameListText(int index) const;  // 1–11; raw text with separators
  void setUserFrameListText(int index, const QString& text);

  // The key texts as the cipher and the database use them (GB18030 bytes).
  QByteArray databaseKey() const;
  QByteArray fieldKey() const;
  QByteArray loginIniKey() const;

  Status save();
  void reload();

 private:
  AppPaths paths_;
  IniFile ini_;
};

}  // namespace velora
