#include "crypto/keys.h"

#include "settings/settings.h"
#include "text/gb18030.h"

#include <QMutex>
#include <QMutexLocker>

namespace velora {

namespace {

QByteArray defaultOf(const StringSetting& s) { return toGb18030(QString::fromUtf16(s.defaultValue)); }

struct Keys {
  QByteArray field = defaultOf(cfg::FieldKey);
  QByteArray loginIni = defaultOf(cfg::LoginIniKey);
  QByteArray database = defaultOf(cfg::DatabaseKey);
};

// The keys are read on the UI thread in practice; the lock only keeps a stray reader from a
// half-written value.
QMutex& keysMutex() {
  static QMutex m;
  return m;
}
Keys& keys() {
  static Keys k;
  return k;
}

}  // namespace

QByteArray FieldKey() {
  QMutexLocker lock(&keysMutex());
  return keys().field;
}

QByteArray LoginIniKey() {
  QMutexLocker lock(&keysMutex());
  return keys().loginIni;
}

QByteArray DatabaseKey() {
  QMutexLocker lock(&keysMutex());
  return keys().database;
}

void ApplyKeySettings(const Settings& settings) {
  Keys fresh;
  fresh.field = settings.fieldKey();
  fresh.loginIni = settings.loginIniKey();
  fresh.database = settings.databaseKey();
  QMutexLocker lock(&keysMutex());
  keys() = std::move(fresh);
}

void ResetKeysToDefaults() {
  QMutexLocker lock(&keysMutex());
  keys() = Keys{};
}

}  // namespace velora
