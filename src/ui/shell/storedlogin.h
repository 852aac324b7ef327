#pragma once
// The remembered login: config.ini's [LOGIN] AUTO and the user name (enciphered under
// LoginIniKey), and the password in the desktop keyring when one runs. Without a keyring the
// password goes into config.ini as UPWD (enciphered under LoginIniKey, a key anyone can read),
// and the login window says so.

#include "platform/keyring.h"
#include "settings/settings.h"

#include <QString>

namespace velora::ui {

struct StoredLogin {
  bool autoLogin = false;
  QString userName;
  QString password;
};

// The keyring entry that holds the remembered password of this data root.
QString StoredLoginKey(const Settings& settings);

// True when a remembered password would be written into config.ini (no keyring in this session).
bool PasswordKeptInConfigFile(const Keyring& keyring);

// AUTO (default off); the name and password only when AUTO is on. A password still in config.ini
// (older releases, or written without a keyring) wins over the keyring's.
StoredLogin ReadStoredLogin(const Settings& settings, Keyring& keyring);

// AUTO := off, both texts emptied and the keyring entry removed. The file is re-read first so
// other writers' keys stay.
void ClearStoredLogin(Settings& settings, Keyring& keyring);

// AUTO := autoLogin; when on, also the name and the password — the password into the keyring when
// one runs, and then config.ini keeps none (an old one is emptied). A password that cannot be
// kept where it belongs is not remembered at all, and AUTO is written off.
void WriteStoredLogin(Settings& settings, Keyring& keyring, bool autoLogin, const QString& userName,
                      const QString& password);

}  // namespace velora::ui
