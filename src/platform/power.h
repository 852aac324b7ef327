#pragma once
// Shutting the computer down, restarting it, or ending the user's session.

#include "common/result.h"

namespace velora {

enum class PowerAction { Shutdown, Restart, LogOff };

class Power {
 public:
  virtual ~Power() = default;

  // Asks the system to carry out the action. On failure the message says why, in words for the
  // user; the call never blocks for more than a few seconds.
  virtual Status perform(PowerAction action) = 0;

  Status shutdown() { return perform(PowerAction::Shutdown); }
  Status restart() { return perform(PowerAction::Restart); }
  Status logOff() { return perform(PowerAction::LogOff); }
};

}  // namespace velora
