/*
 * Asks the window manager, through messages to the X root window, to keep a visible window above
 * others and off the taskbar and pager. Also picks either the X11 docking object or one that does
 * nothing, depending on whether an xcb connection exists.
 */
#include "platform/linux/x11windowdocking.h"

#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace velora {

namespace {

xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != u"xcb") return nullptr;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

// Interns an atom synchronously, creating it if the server lacks it (only_if_exists 0). A failed
// request yields XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// Used outside X11: reports that sliding is unavailable and ignores keepAbove.
class NoDocking : public WindowDocking {
 public:
  bool canSlide() const override { return false; }
  void keepAbove(QWindow*) override {}
};

}  // namespace

bool X11WindowDocking::canSlide() const { return X11Connection() != nullptr; }

void X11WindowDocking::keepAbove(QWindow* window) {
  xcb_connection_t* c = X11Connection();
  // A null or hidden window gets nothing and has to be passed again once it is shown.
  if (!c || !window || !window->isVisible()) return;
  const xcb_window_t id = xcb_window_t(window->winId());
  // The messages go to the first screen's root window only.
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return;
  const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
  const xcb_atom_t pairs[][2] = {{Atom(c, "_NET_WM_STATE_ABOVE"), Atom(c, "_NET_WM_STATE_SKIP_TASKBAR")},
                                 {Atom(c, "_NET_WM_STATE_SKIP_PAGER"), XCB_ATOM_NONE}};
  if (state == XCB_ATOM_NONE) return;
  // Each _NET_WM_STATE message carries at most two properties, so the three states take two
  // messages; the second is padded with XCB_ATOM_NONE.
  for (const auto& pair : pairs) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = state;
    event.data.data32[0] = 1;  // _NET_WM_STATE_ADD
    event.data.data32[1] = pair[0];
    event.data.data32[2] = pair[1];
    event.data.data32[3] = 1;  // from a normal application
    // Sent to the root window with the substructure masks and propagate 0, so the message reaches
    // the client that selected those events there, the window manager.
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  }
  xcb_flush(c);
}

// The choice depends on whether an xcb connection is available at the moment of the call.
std::unique_ptr<WindowDocking> CreateWindowDocking() {
  if (X11Connection()) return std::make_unique<X11WindowDocking>();
  return std::make_unique<NoDocking>();
}

}  // namespace velora
