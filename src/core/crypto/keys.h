#pragma once
// The process-wide cipher and database keys. They start at the built-in defaults of config.ini's
// [KEYS] section and follow the settings once ApplyKeySettings has run.

#include <QByteArray>

namespace velora {

class Settings;

QByteArray FieldKey();     // enciphered database columns
QByteArray LoginIniKey();  // the remembered login in config.ini
QByteArray DatabaseKey();  // the SQLCipher key of a user database

void ApplyKeySettings(const Settings& settings);
// Back to the built-in defaults (tests, or a fresh start without a config.ini).
void ResetKeysToDefaults();

}  // namespace velora
