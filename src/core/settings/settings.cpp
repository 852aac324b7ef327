/*
 * Maps each typed setting constant to its section and key in the one IniFile read at construction,
 * and turns the raw text into bool, int or string with that setting's default. Changes stay in
 * memory until save(), and reload() throws them away by reading the file again.
 */
#include "settings/settings.h"

#include "text/gb18030.h"

namespace velora {

namespace {
// The setting tables hold UTF-16 literals. This turns one into the QString the IniFile lookups
// take.
QString str(const char16_t* s) { return QString::fromUtf16(s); }
}  // namespace

// The file is read here, once. Later gets see set() calls made since, even before save().
Settings::Settings(const AppPaths& paths) : paths_(paths), ini_(paths.configIni()) {}

// A fresh IniFile replaces the old one, so unsaved set() calls are lost and a refusal error from
// the new read takes effect.
void Settings::reload() { ini_ = IniFile(paths_.configIni()); }

bool Settings::get(const BoolSetting& s, bool defaultValue) const {
  // Booleans share the integer parse: "0" is false and any other number is true, so "2" gives
  // true, and "yes" is no number and gives the default.
  return get(IntSetting{s.section, s.key, defaultValue ? 1 : 0}, defaultValue ? 1 : 0) != 0;
}

int Settings::get(const IntSetting& s, int defaultValue) const {
  const auto v = ini_.value(str(s.section), str(s.key));
  if (!v) return defaultValue;
  bool ok = false;
  // Surrounding spaces are trimmed, so " 5 " reads as 5. Text that is not a whole number, or is
  // out of int range, gives the default.
  const int n = v->trimmed().toInt(&ok);
  return ok ? n : defaultValue;
}

QString Settings::get(const StringSetting& s) const { return get(s, str(s.defaultValue)); }

QString Settings::get(const StringSetting& s, const QString& defaultValue) const {
  const auto v = ini_.value(str(s.section), str(s.key));
  return v ? *v : defaultValue;
}

void Settings::set(const BoolSetting& s, bool value) {
  ini_.setValue(str(s.section), str(s.key), value ? QStringLiteral("1") : QStringLiteral("0"));
}
void Settings::set(const IntSetting& s, int value) {
  ini_.setValue(str(s.section), str(s.key), QString::number(value));
}
void Settings::set(const StringSetting& s, const QString& value) {
  ini_.setValue(str(s.section), str(s.key), value);
}

QString Settings::contactReminderSound() const {
  // The default is worked out from the application folder at call time, not stored in the key's
  // constant.
  return get(cfg::ContactReminderSoundKey, paths_.file(QStringLiteral("res/sound/DefaultAlarm.wav")));
}

QString Settings::customFieldCaption(int n) const {
  // A missing key gives the caption "自定义" followed by the number, e.g. n = 3 gives "自定义3". An
  // existing but empty key gives an empty caption.
  return ini_.value(QStringLiteral("USERLABLE"), QStringLiteral("mylab") + QString::number(n))
      .value_or(QStringLiteral("自定义") + QString::number(n));
}
void Settings::setCustomFieldCaption(int n, const QString& caption) {
  ini_.setValue(QStringLiteral("USERLABLE"), QStringLiteral("mylab") + QString::number(n), caption);
}

QString Settings::userFrameListText(int index) const {
  // The index is 1-based, so 1 selects kUserFrameLists[0]. Outside 1–11 the getter gives an empty
  // string and the setter does nothing.
  if (index < 1 || index > int(std::size(kUserFrameLists))) return {};
  return ini_.value(QStringLiteral("USERFRAME"), str(kUserFrameLists[index - 1].key)).value_or(QString());
}
void Settings::setUserFrameListText(int index, const QString& text) {
  if (index < 1 || index > int(std::size(kUserFrameLists))) return;
  ini_.setValue(QStringLiteral("USERFRAME"), str(kUserFrameLists[index - 1].key), text);
}

// The key texts are turned into GB18030 bytes, the form the cipher and the database take them in.
QByteArray Settings::databaseKey() const { return toGb18030(get(cfg::DatabaseKey)); }
QByteArray Settings::fieldKey() const { return toGb18030(get(cfg::FieldKey)); }
QByteArray Settings::loginIniKey() const { return toGb18030(get(cfg::LoginIniKey)); }

Status Settings::save() { return ini_.save(); }

}  // namespace velora
