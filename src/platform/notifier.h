#pragma once
// Notices for the desktop's notification service (the bubbles of the desktop environment).

#include <QString>

namespace velora {

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;

  // Hands a notice to the desktop without waiting for an answer. False when it could not even be
  // sent (no session bus); a desktop without a notification service simply shows nothing.
  virtual bool notify(const QString& summary, const QString& body) = 0;
};

}  // namespace velora
