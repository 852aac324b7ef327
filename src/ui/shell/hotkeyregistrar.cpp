/*
 * Maps the F6 to F9 hot-key ids to key names and Qt key codes, and registers them on the
 * platform's global hot keys. Function keys are registered with no modifier. The privacy key
 * carries its own full spec.
 */
#include "ui/shell/hotkeyregistrar.h"

namespace velora::ui {

QString FunctionKeyName(HotKeyId id) {
  switch (id) {
    case kHotKeyF6: return QStringLiteral("F6");
    case kHotKeyF7: return QStringLiteral("F7");
    case kHotKeyF8: return QStringLiteral("F8");
    case kHotKeyF9: return QStringLiteral("F9");
    // The privacy id has no function-key name, so it falls through to an empty text.
    case kHotKeyPrivacy: break;
  }
  return {};
}

int FunctionKeyCode(HotKeyId id) {
  switch (id) {
    case kHotKeyF6: return Qt::Key_F6;
    case kHotKeyF7: return Qt::Key_F7;
    case kHotKeyF8: return Qt::Key_F8;
    case kHotKeyF9: return Qt::Key_F9;
    case kHotKeyPrivacy: break;
  }
  return 0;
}

bool PlatformHotKeyRegistrar::registerFunctionKey(HotKeyId id) {
  const int key = FunctionKeyCode(id);
  // A key code of 0 means the id is not F6 to F9, for example the privacy id. That is reported as
  // a failure.
  if (key == 0) return false;
  // Without a way to grab keys the program goes on without them, as at login.
  if (!hotKeys_.isSupported()) return true;
  return hotKeys_.registerHotKey(id, key, Qt::NoModifier);
}

void PlatformHotKeyRegistrar::unregisterHotKey(HotKeyId id) { hotKeys_.unregisterHotKey(id); }

void PlatformHotKeyRegistrar::registerPrivacyKey(const HotKeySpec& hotKey) {
  (void)hotKeys_.registerHotKey(kHotKeyPrivacy, hotKey);
}

}  // namespace velora::ui
