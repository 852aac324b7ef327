#pragma once
// Docking on X11: windows are placed where the program asks, and the EWMH state of a shown window
// is changed through the root window (a window manager ignores property edits of mapped windows).

#include "platform/windowdocking.h"

namespace velora {

class X11WindowDocking : public WindowDocking {
 public:
  bool canSlide() const override;
  void keepAbove(QWindow* window) override;
};

}  // namespace velora
