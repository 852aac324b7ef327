#pragma once
// Desktop notices through org.freedesktop.Notifications on the session bus. Calls are
// asynchronous: the user-interface thread never waits for the service.

#include "platform/notifier.h"

#include <QDBusConnection>
#include <QObject>

namespace velora {

class DbusNotifier : public QObject, public DesktopNotifier {
  Q_OBJECT
 public:
  static constexpr int kCallTimeoutMs = 5000;

  // Tests pass a private bus carrying a stand-in for the notification service.
  explicit DbusNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

  bool notify(const QString& summary, const QString& body) override;

  // Calls sent and not yet answered (or timed out).
  int pendingCalls() const { return pending_; }

 signals:
  // The service answered a notice: its id, or 0 with the error name when it refused or was absent.
  void answered(uint id, const QString& error);

 private:
  QDBusConnection bus_;
  int pending_ = 0;
};

}  // namespace velora
