#pragma once
// Shutdown, restart and log-off through systemd-logind (org.freedesktop.login1) on the system
// bus. Each call waits at most `timeout` for logind's answer.

#include "platform/power.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>
#include <chrono>

namespace velora {

class LogindPower : public Power {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{3000};

  // Tests pass another bus carrying a stand-in for logind.
  explicit LogindPower(QDBusConnection bus = QDBusConnection::systemBus(),
                       std::chrono::milliseconds timeout = kDefaultTimeout);

  Status perform(PowerAction action) override;

 private:
  Result<QDBusMessage> call(const QString& path, const QString& interface, const QString& method,
                            const QVariantList& arguments = {});
  Result<QString> ownSessionPath();

  QDBusConnection bus_;
  std::chrono::milliseconds timeout_;
};

}  // namespace velora
