#pragma once
// Starting the program when the user's desktop session starts ("随操作系统自动启动").

namespace velora {

class Autostart {
 public:
  virtual ~Autostart() = default;

  virtual bool enable() = 0;   // true when the entry is in place afterwards
  virtual bool disable() = 0;  // true when no entry is left (also when there was none)
  virtual bool isEnabled() const = 0;
};

}  // namespace velora
