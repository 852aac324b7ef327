#include "ui/shell/storedlogin.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"

#include <QLoggingCategory>

namespace velora::ui {

Q_LOGGING_CATEGORY(lcLogin, "velora.login")

namespace {
void save(Settings& settings) {
  if (Status st = settings.save(); !st) qCWarning(lcLogin) << "config.ini not written:" << st.error();
}
}  // namespace

StoredLogin ReadStoredLogin(const Settings& settings) {
  StoredLogin out;
  out.autoLogin = settings.get(cfg::LoginAuto);
  if (out.autoLogin) {
    out.userName = HexDecrypt(settings.get(cfg::LoginUserName), LoginIniKey());
    out.password = HexDecrypt(settings.get(cfg::LoginPassword), LoginIniKey());
  }
  return out;
}

void ClearStoredLogin(Settings& settings) {
  settings.reload();
  settings.set(cfg::LoginAuto, false);
  settings.set(cfg::LoginUserName, QString());
  settings.set(cfg::LoginPassword, QString());
  save(settings);
}

void WriteStoredLogin(Settings& settings, bool autoLogin, const QString& userName, const QString& password) {
  settings.reload();
  if (autoLogin) {
    const Result<QString> name = HexEncrypt(userName, LoginIniKey());
    const Result<QString> pwd = HexEncrypt(password, LoginIniKey());
    if (name && pwd) {
      settings.set(cfg::LoginAuto, true);
      settings.set(cfg::LoginUserName, *name);
      settings.set(cfg::LoginPassword, *pwd);
    } else {
      settings.set(cfg::LoginAuto, false);
    }
  } else {
    settings.set(cfg::LoginAuto, false);
  }
  save(settings);
}

}  // namespace velora::ui
