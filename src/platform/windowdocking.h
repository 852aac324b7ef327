#pragma once
// What a docked companion window (the desk calendar) needs from the window system: whether it may
// sit partly off the screen and slide back under the pointer, and how to keep it above the other
// windows without a taskbar or pager entry. X11 allows both; elsewhere (Wayland) a window cannot
// place itself, so it stays a normal window kept on top.

#include <memory>

class QWindow;

namespace velora {

class WindowDocking {
 public:
  virtual ~WindowDocking() = default;
  // Whether the program may place its windows itself, partly off the screen included.
  virtual bool canSlide() const = 0;
  // For a shown window: no taskbar or pager entry, above the other windows.
  virtual void keepAbove(QWindow* window) = 0;
};

// The X11 implementation when the program runs on X11, a no-op one elsewhere.
std::unique_ptr<WindowDocking> CreateWindowDocking();

}  // namespace velora
