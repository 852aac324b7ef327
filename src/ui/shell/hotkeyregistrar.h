#pragma once
// What the options window needs from whoever owns the session's global hot keys (the main window):
// registering F6–F9 and the privacy key again after the user changed them.

#include "platform/globalhotkeys.h"
#include "settings/hotkeys.h"

#include <QString>

namespace velora::ui {

class HotKeyRegistrar {
 public:
  virtual ~HotKeyRegistrar() = default;

  // Registers F6, F7, F8 or F9 (kHotKeyF6..kHotKeyF9) again. False only when registering failed
  // in a way the user must hear of ("注册 F6 热键失败！"); a session that offers no global hot keys
  // at all is not such a failure.
  virtual bool registerFunctionKey(HotKeyId id) = 0;
  virtual void unregisterHotKey(HotKeyId id) = 0;
  // A privacy key the system refuses is simply not active.
  virtual void registerPrivacyKey(const HotKeySpec& hotKey) = 0;
};

// "F6" … "F9" for kHotKeyF6 … kHotKeyF9.
QString FunctionKeyName(HotKeyId id);
// Qt::Key_F6 … Qt::Key_F9 for kHotKeyF6 … kHotKeyF9.
int FunctionKeyCode(HotKeyId id);

// The registrar straight over the platform's global hot keys.
class PlatformHotKeyRegistrar : public HotKeyRegistrar {
 public:
  explicit PlatformHotKeyRegistrar(GlobalHotKeys& hotKeys) : hotKeys_(hotKeys) {}

  bool registerFunctionKey(HotKeyId id) override;
  void unregisterHotKey(HotKeyId id) override;
  void registerPrivacyKey(const HotKeySpec& hotKey) override;

 private:
  GlobalHotKeys& hotKeys_;
};

}  // namespace velora::ui
