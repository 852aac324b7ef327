/*
 * Implements global hot keys on X11 as passive key grabs on every root window, matched in a native
 * event filter. Registering turns the Qt key into a keysym, and the keysym into every keycode that
 * produces it. Each code is then grabbed with the wanted modifiers under every Caps Lock and Num
 * Lock combination, and any refused grab undoes the whole registration. Grabs are recorded by id;
 * a keyboard or modifier mapping change ungrabs them all, rereads the Num Lock bit and grabs again
 * at the new codes. Matching presses on a root window are emitted as activated(id) through the
 * event queue.
 */
#include "platform/linux/x11hotkeys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace velora {

Q_LOGGING_CATEGORY(lcHotKeys, "velora.hotkeys")

namespace {

constexpr std::uint32_t kKeysymNumLock = 0xff7f;

// The modifiers a hot key may carry; everything else in an event's state (lock bits, mouse
// buttons, keyboard group) is ignored when matching.
constexpr std::uint16_t kUsedModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Maps Qt modifiers to core X masks, with Alt as Mod1 and Meta as Mod4. Any other Qt modifier,
// such as keypad or group, sets no bit.
std::uint16_t XModifiers(Qt::KeyboardModifiers m) {
  std::uint16_t x = 0;
  if (m & Qt::ShiftModifier) x |= XCB_MOD_MASK_SHIFT;
  if (m & Qt::ControlModifier) x |= XCB_MOD_MASK_CONTROL;
  if (m & Qt::AltModifier) x |= XCB_MOD_MASK_1;
  if (m & Qt::MetaModifier) x |= XCB_MOD_MASK_4;
  return x;
}

}  // namespace

// Letters map to lowercase keysyms, so Qt::Key_C (0x43) gives 'c' (0x63). Qt::Key_0 to Key_9
// already equal their keysyms. F-keys run consecutively from F1 at 0xffbe, so F5 gives 0xffc2.
std::uint32_t KeysymForQtKey(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<std::uint32_t>(key - Qt::Key_A + 'a');
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<std::uint32_t>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return 0xffbe + static_cast<std::uint32_t>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Space: return 0x0020;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Print: return 0xff61;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    // 0 means unsupported: keycodesFor then returns no codes and registration fails.
    default: return 0;
  }
}

// Stays inert, with connection_ null, unless it runs on the xcb platform with a healthy connection
// and a key-symbol table. isSupported reports that state.
X11GlobalHotKeys::X11GlobalHotKeys(QObject* parent) : GlobalHotKeys(parent) {
  if (QGuiApplication::platformName() != u"xcb") return;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection || xcb_connection_has_error(connection)) return;
  symbols_ = xcb_key_symbols_alloc(connection);
  if (!symbols_) return;
  connection_ = connection;
  // Collects every screen's root window, so grabs and matching cover presses on any screen.
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_)); it.rem; xcb_screen_next(&it)) {
    roots_ << it.data->root;
  }
  readNumLockMask();
  // The filter is installed last, after every field it reads has been set.
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalHotKeys::~X11GlobalHotKeys() {
  if (!connection_) return;
  // The application may already be gone at destruction, hence the instance check.
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
  unregisterAll();
  xcb_key_symbols_free(symbols_);
}

QList<std::uint8_t> X11GlobalHotKeys::keycodesFor(int qtKey) const {
  QList<std::uint8_t> codes;
  const std::uint32_t keysym = KeysymForQtKey(qtKey);
  if (keysym == 0) return codes;
  // xcb_key_symbols_get_keycode returns a malloc'ed array ending in XCB_NO_SYMBOL, or null when no
  // key produces the keysym; the array is released with std::free.
  xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols_, keysym);
  if (!found) return codes;
  for (xcb_keycode_t* k = found; *k != XCB_NO_SYMBOL; ++k) {
    // Duplicates are dropped so each code is grabbed only once.
    if (!codes.contains(*k)) codes << *k;
  }
  std::free(found);
  return codes;
}

// Finds which of the eight modifier bits Num Lock is mapped to. It collects Num Lock's keycodes
// and scans the server's modifier map, whose rows of keycodes_per_modifier entries run Shift,
// Lock, Control, Mod1 to Mod5. For example, Num Lock in row 4 (Mod2) gives the mask 1<<4 = 0x10.
// The mask stays 0 if Num Lock has no key or no modifier, or if the request fails.
void X11GlobalHotKeys::readNumLockMask() {
  numLockMask_ = 0;
  const QList<std::uint8_t> numLock = [&] {
    QList<std::uint8_t> codes;
    xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols_, kKeysymNumLock);
    if (!found) return codes;
    for (xcb_keycode_t* k = found; *k != XCB_NO_SYMBOL; ++k) codes << *k;
    std::free(found);
    return codes;
  }();
  if (numLock.isEmpty()) return;
  xcb_get_modifier_mapping_reply_t* reply =
      xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
  if (!reply) return;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
  const int perModifier = reply->keycodes_per_modifier;
  // Stops at the first modifier row that holds any Num Lock keycode.
  for (int mod = 0; mod < 8 && numLockMask_ == 0; ++mod) {
    for (int i = 0; i < perModifier; ++i) {
      if (numLock.contains(codes[mod * perModifier + i])) {
        numLockMask_ = static_cast<std::uint16_t>(1u << mod);
        break;
      }
    }
  }
  std::free(reply);
}

QList<std::uint16_t> X11GlobalHotKeys::lockVariants() const {
  // A grab matches the exact modifier state, so Caps Lock and Num Lock each need their own.
  QList<std::uint16_t> variants{0, XCB_MOD_MASK_LOCK};
  // With Num Lock on Mod2 this yields four variants, 0, 0x2, 0x10 and 0x12, for each key and
  // modifier set; without a Num Lock bit it yields only two.
  if (numLockMask_ != 0) variants << numLockMask_ << static_cast<std::uint16_t>(numLockMask_ | XCB_MOD_MASK_LOCK);
  return variants;
}

bool X11GlobalHotKeys::grab(const Grab& g) {
  // Every request is sent before any is checked, so the server's answers arrive together rather
  // than costing one round trip each.
  QList<xcb_void_cookie_t> cookies;
  for (const std::uint32_t root : roots_) {
    for (const std::uint8_t code : g.keycodes) {
      for (const std::uint16_t variant : lockVariants()) {
        // owner_events 0: the press always comes for the root window, also while one of our
        // own windows has the focus, as a system hot key should.
        cookies << xcb_grab_key_checked(connection_, 0, root, g.modifiers | variant, code, XCB_GRAB_MODE_ASYNC,
                                        XCB_GRAB_MODE_ASYNC);
      }
    }
  }
  bool refused = false;
  for (const xcb_void_cookie_t& cookie : cookies) {
    if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
      refused = true;  // typically BadAccess: another client holds this key
      std::free(error);
    }
  }
  // A single refusal undoes every variant of this grab, so a key is either fully held or not held
  // at all.
  if (refused) ungrab(g);
  return !refused;
}

void X11GlobalHotKeys::ungrab(const Grab& g) {
  // Ungrabbing only ever releases this client's own grabs, so undoing a partial grab is safe.
  for (const std::uint32_t root : roots_) {
    for (const std::uint8_t code : g.keycodes) {
      for (const std::uint16_t variant : lockVariants()) {
        xcb_ungrab_key(connection_, code, root, g.modifiers | variant);
      }
    }
  }
  xcb_flush(connection_);
}

// Re-registering an id first drops its old grab, so a failed attempt also leaves that id
// unregistered.
bool X11GlobalHotKeys::registerHotKey(int id, int qtKey, Qt::KeyboardModifiers modifiers) {
  unregisterHotKey(id);
  if (!connection_) return false;
  Grab g;
  g.qtKey = qtKey;
  g.modifiers = XModifiers(modifiers);
  // Keycodes are resolved now and stored, because grabbing and matching work on codes, not
  // keysyms.
  g.keycodes = keycodesFor(qtKey);
  if (g.keycodes.isEmpty()) {
    qCInfo(lcHotKeys) << "no key code for key" << Qt::hex << qtKey;
    return false;
  }
  if (!grab(g)) {
    qCInfo(lcHotKeys) << "key" << Qt::hex << qtKey << "is held by another program";
    return false;
  }
  // Only a successful grab is recorded, so grabs_ holds just the ids whose keys the server
  // accepted.
  grabs_.insert(id, g);
  return true;
}

void X11GlobalHotKeys::unregisterHotKey(int id) {
  // The record is removed first so the scan below sees only other ids. Equality needs the same
  // modifiers and the same code list in the same order.
  const auto it = grabs_.constFind(id);
  if (it == grabs_.cend()) return;
  const Grab g = *it;
  grabs_.erase(it);
  // Another id may grab the same combination; keep the server grab while one does.
  for (const Grab& other : std::as_const(grabs_)) {
    if (other.modifiers == g.modifiers && other.keycodes == g.keycodes) return;
  }
  if (connection_) ungrab(g);
}

void X11GlobalHotKeys::unregisterAll() {
  // Loops over a copy of the keys because unregisterHotKey erases from grabs_.
  const QList<int> ids = grabs_.keys();
  for (const int id : ids) unregisterHotKey(id);
}

void X11GlobalHotKeys::refreshAfterMappingChange() {
  // Key codes move when the keyboard layout changes: grab the same keys at their new codes.
  for (const Grab& g : std::as_const(grabs_)) ungrab(g);
  readNumLockMask();
  for (auto it = grabs_.begin(); it != grabs_.end();) {
    it->keycodes = keycodesFor(it->qtKey);
    // A key whose keysym no longer has a code, or whose new grab is refused, is dropped, and
    // isRegistered turns false for its id.
    if (it->keycodes.isEmpty() || !grab(*it)) {
      qCInfo(lcHotKeys) << "hot key" << it.key() << "lost after a keyboard change";
      it = grabs_.erase(it);
    } else {
      ++it;
    }
  }
}

// Returns false for every event it does not consume, so Qt still handles it.
bool X11GlobalHotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!connection_ || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The high bit only marks events sent through SendEvent, so it is masked off before the type is
  // compared.
  const std::uint8_t type = event->response_type & 0x7f;
  if (type == XCB_MAPPING_NOTIFY) {
    auto* mapping = const_cast<xcb_mapping_notify_event_t*>(reinterpret_cast<const xcb_mapping_notify_event_t*>(event));
    if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER) {
      // The key-symbol table is updated before the refresh, because keycodesFor reads it.
      xcb_refresh_keyboard_mapping(symbols_, mapping);
      if (!grabs_.isEmpty()) refreshAfterMappingChange();
    }
    return false;  // Qt needs it too
  }
  if (type != XCB_KEY_PRESS) return false;
  const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
  if (!roots_.contains(press->event)) return false;  // an ordinary key press in a window of ours
  // Lock bits and mouse buttons are masked off so that a press with Caps Lock on still equals the
  // stored modifiers; Control|Lock (0x6), for example, becomes 0x4.
  const std::uint16_t state = press->state & kUsedModifiers;
  bool handled = false;
  // Every matching id fires, since several ids may share one combination.
  for (auto it = grabs_.cbegin(); it != grabs_.cend(); ++it) {
    if (it->modifiers == state && it->keycodes.contains(press->detail)) {
      const int id = it.key();
      // Queued: a slot may open a modal window, which must not run inside the event filter.
      QMetaObject::invokeMethod(this, [this, id] { emit activated(id); }, Qt::QueuedConnection);
      handled = true;
    }
  }
  // A handled press is consumed, so Qt does not also deliver it.
  return handled;
}

}  // namespace velora
