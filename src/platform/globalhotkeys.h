#pragma once
// System-wide hot keys: a key with modifiers that reaches the program whichever window has focus.

#include "settings/hotkeys.h"

#include <QObject>
#include <Qt>

namespace velora {

// The program's five hot keys.
enum HotKeyId : int {
  kHotKeyF6 = 1,  // desk calendar
  kHotKeyF7 = 2,  // new task
  kHotKeyF8 = 3,  // new document
  kHotKeyF9 = 4,  // new sticky note
  kHotKeyPrivacy = 5,
};

class GlobalHotKeys : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~GlobalHotKeys() override = default;

  // False where the session offers no way to grab keys (not X11, or no connection): every
  // registration then reports false and the program goes on without hot keys.
  virtual bool isSupported() const = 0;

  // Registers (or re-registers) `id` for a Qt key (Qt::Key_F6, Qt::Key_Q, ...) with Control, Alt,
  // Shift and Meta modifiers. False when the key cannot be grabbed, e.g. another program holds it.
  virtual bool registerHotKey(int id, int qtKey, Qt::KeyboardModifiers modifiers) = 0;
  virtual void unregisterHotKey(int id) = 0;
  virtual void unregisterAll() = 0;
  virtual bool isRegistered(int id) const = 0;

  // The privacy key as the text rules produced it.
  bool registerHotKey(int id, const HotKeySpec& hotKey) {
    Qt::KeyboardModifiers mods;
    if (hotKey.ctrl) mods |= Qt::ControlModifier;
    if (hotKey.alt) mods |= Qt::AltModifier;
    return registerHotKey(id, hotKey.letter, mods);  // Qt::Key_A..Key_Z are the ASCII capitals
  }

 signals:
  void activated(int id);
};

}  // namespace velora
