#pragma once
// The remembered login of config.ini's [LOGIN] section: AUTO, and the user name and password
// enciphered under LoginIniKey.

#include "settings/settings.h"

#include <QString>

namespace velora::ui {

struct StoredLogin {
  bool autoLogin = false;
  QString userName;
  QString password;
};

// AUTO (default off); the name and password only when AUTO is on.
StoredLogin ReadStoredLogin(const Settings& settings);

// AUTO := off and both texts emptied. The file is re-read first so other writers' keys stay.
void ClearStoredLogin(Settings& settings);

// AUTO := autoLogin; when on, also the enciphered name and password. A text that cannot be
// enciphered could not be read back, so then nothing is remembered and AUTO is written off.
void WriteStoredLogin(Settings& settings, bool autoLogin, const QString& userName, const QString& password);

}  // namespace velora::ui
