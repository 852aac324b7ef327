#include "platform/linux/dbusnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QVariantMap>

namespace velora {

Q_LOGGING_CATEGORY(lcNotifier, "velora.notifier", QtInfoMsg)

DbusNotifier::DbusNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

bool DbusNotifier::notify(const QString& summary, const QString& body) {
  if (!bus_.isConnected()) return false;
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // Servers may read the body as markup: a title holding '<' or '&' must show as typed.
  message << QStringLiteral("Velora") << uint(0) << QString() << summary << body.toHtmlEscaped() << QStringList()
          << QVariantMap() << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, kCallTimeoutMs), this);
  ++pending_;
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    --pending_;
    const QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) {
      // Usual on a desktop without a notification service; the pop-up window still shows.
      qCDebug(lcNotifier) << "notice not shown:" << reply.error().name();
      emit answered(0, reply.error().name());
    } else {
      emit answered(reply.value(), QString());
    }
    w->deleteLater();
  });
  return true;
}

}  // namespace velora
