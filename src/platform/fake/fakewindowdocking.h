#pragma once
// Docking for tests: sliding allowed or not as the test says; keepAbove() calls are recorded.

#include "platform/windowdocking.h"

#include <QList>
#include <QPointer>
#include <QWindow>

namespace velora {

class FakeWindowDocking : public WindowDocking {
 public:
  bool slide = true;
  QList<QPointer<QWindow>> keptAbove;

  bool canSlide() const override { return slide; }
  void keepAbove(QWindow* window) override { keptAbove << window; }
};

}  // namespace velora
