/*
 * Reads, writes and clears the remembered login, which is split between config.ini and the desktop
 * keyring. Writing and clearing re-read the file before changing their keys and save once at the
 * end. A failed save or keyring removal is only logged, and the caller is not told.
 */
#include "ui/shell/storedlogin.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"

#include <QDir>
#include <QLoggingCategory>

namespace velora::ui {

Q_LOGGING_CATEGORY(lcLogin, "velora.login")

namespace {
// Failures are logged under velora.login and go no further.
void save(Settings& settings) {
  if (Status st = settings.save(); !st) qCWarning(lcLogin) << "config.ini not written:" << st.error();
}
}  // namespace

QString StoredLoginKey(const Settings& settings) {
  // One entry per data root: two roots (--home) remember their logins apart.
  return QStringLiteral("login:") + QDir(settings.paths().root()).absolutePath();
}

bool PasswordKeptInConfigFile(const Keyring& keyring) { return !keyring.isAvailable(); }

StoredLogin ReadStoredLogin(const Settings& settings, Keyring& keyring) {
  StoredLogin out;
  out.autoLogin = settings.get(cfg::LoginAuto);
  // With AUTO off, the name and password stay empty and neither the file nor the keyring is read.
  if (!out.autoLogin) return out;
  out.userName = HexDecrypt(settings.get(cfg::LoginUserName), LoginIniKey());
  const QString inFile = settings.get(cfg::LoginPassword);
  // A non-empty UPWD wins. If there is none, a keyring read error or a missing entry both leave
  // the password empty.
  if (!inFile.isEmpty()) {
    out.password = HexDecrypt(inFile, LoginIniKey());
  } else if (keyring.isAvailable()) {
    const Result<std::optional<QString>> secret = keyring.readSecret(StoredLoginKey(settings));
    if (secret && secret->has_value()) out.password = **secret;
  }
  return out;
}

void ClearStoredLogin(Settings& settings, Keyring& keyring) {
  settings.reload();
  settings.set(cfg::LoginAuto, false);
  settings.set(cfg::LoginUserName, QString());
  settings.set(cfg::LoginPassword, QString());
  save(settings);
  if (keyring.isAvailable()) {
    if (Status st = keyring.removeSecret(StoredLoginKey(settings)); !st)
      qCWarning(lcLogin) << "remembered password not removed from the keyring:" << st.error();
  }
}

void WriteStoredLogin(Settings& settings, Keyring& keyring, bool autoLogin, const QString& userName,
                      const QString& password) {
  settings.reload();
  const bool useKeyring = keyring.isAvailable();
  // With a keyring no password stays in config.ini, whatever else happens below.
  if (useKeyring) settings.set(cfg::LoginPassword, QString());
  // AUTO ends up on only when the name was enciphered and the password was stored where it
  // belongs. If either step fails, AUTO is written off even when autoLogin was true.
  bool remembered = false;
  if (autoLogin) {
    const Result<QString> name = HexEncrypt(userName, LoginIniKey());
    if (name && useKeyring) {
      // The name is written only after the keyring accepts the password, so a refusal stores no
      // new name.
      if (Status st = keyring.writeSecret(StoredLoginKey(settings), password); st) {
        settings.set(cfg::LoginUserName, *name);
        remembered = true;
      } else {
        qCWarning(lcLogin) << "login not remembered, the keyring refused the password:" << st.error();
      }
    } else if (name) {
      if (const Result<QString> pwd = HexEncrypt(password, LoginIniKey()); pwd) {
        settings.set(cfg::LoginUserName, *name);
        settings.set(cfg::LoginPassword, *pwd);
        remembered = true;
      }
    }
  }
  settings.set(cfg::LoginAuto, remembered);
  save(settings);
}

}  // namespace velora::ui
