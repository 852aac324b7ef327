#pragma once
// Global hot keys on X11: passive key grabs on the root windows, delivered through a native
// event filter. Under any other platform plugin (Wayland, offscreen) nothing is grabbed and
// every registration reports false.

#include "platform/globalhotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <cstdint>

struct xcb_connection_t;
struct _XCBKeySymbols;  // xcb_key_symbols_t

namespace velora {

// The X keysym of a Qt key, or 0 for keys this layer does not grab (letters, digits, F1–F35,
// and the usual navigation and editing keys are supported).
std::uint32_t KeysymForQtKey(int qtKey);

class X11GlobalHotKeys : public GlobalHotKeys, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit X11GlobalHotKeys(QObject* parent = nullptr);
  ~X11GlobalHotKeys() override;

  bool isSupported() const override { return connection_ != nullptr; }
  using GlobalHotKeys::registerHotKey;
  bool registerHotKey(int id, int qtKey, Qt::KeyboardModifiers modifiers) override;
  void unregisterHotKey(int id) override;
  void unregisterAll() override;
  bool isRegistered(int id) const override { return grabs_.contains(id); }

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct Grab {
    int qtKey = 0;
    std::uint16_t modifiers = 0;  // X modifier mask without the lock bits
    QList<std::uint8_t> keycodes;
  };

  QList<std::uint8_t> keycodesFor(int qtKey) const;
  bool grab(const Grab& g);  // false when the server refused any variant (the others are undone)
  void ungrab(const Grab& g);
  QList<std::uint16_t> lockVariants() const;
  void readNumLockMask();
  void refreshAfterMappingChange();

  xcb_connection_t* connection_ = nullptr;
  _XCBKeySymbols* symbols_ = nullptr;
  QList<std::uint32_t> roots_;
  std::uint16_t numLockMask_ = 0;
  QHash<int, Grab> grabs_;
};

}  // namespace velora
