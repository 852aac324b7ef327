/*
 * Exports the capture entry on a D-Bus bus. A private adaptor object carries the two bus methods
 * and forwards them to the owning WebCapture, and DbusWebCapture registers that object and the
 * service name. start() registers the object path before claiming the name, and a failure at
 * either step records an error and undoes what was done. addurl answers later through a delayed
 * reply, while saveseltext answers at once; stop() unregisters both and also runs from the
 * destructor.
 */
#include "platform/linux/dbuswebcapture.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QLoggingCategory>

namespace velora {

Q_LOGGING_CATEGORY(lcCaptureBus, "velora.capture.bus", QtInfoMsg)

namespace {

// What the bus sees: only these two methods are exported.
class CaptureBusAdaptor : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.velora.Capture")
 public:
  explicit CaptureBusAdaptor(WebCapture& owner) : owner_(owner) {}

 public slots:
  // setDelayedReply stops Qt from sending a reply on return. The incoming message and its
  // connection are therefore copied into the callback, which sends a reply carrying ok and message
  // once addUrl reports its outcome; the values returned here are not sent.
  bool addurl(const QString& title, const QString& url, QString& message) {
    setDelayedReply(true);
    QDBusMessage call = QDBusContext::message();
    QDBusConnection bus = connection();
    owner_.addUrl(title, url, [call, bus](const CaptureOutcome& outcome) mutable {
      bus.send(call.createReply(QVariantList{outcome.ok, outcome.message}));
    });
    message.clear();
    return false;  // the delayed reply carries the answer
  }

  // Answers at once: the outcome of saveSelText becomes the boolean return value and the message
  // output argument, which the bus sends back as (b, s).
  bool saveseltext(const QString& title, const QString& url, const QString& text, QString& message) {
    const CaptureOutcome outcome = owner_.saveSelText(title, url, text);
    message = outcome.message;
    return outcome.ok;
  }

 private:
  WebCapture& owner_;
};

}  // namespace

DbusWebCapture::DbusWebCapture(HttpClient& http, QDBusConnection bus, QObject* parent)
    : WebCapture(http, parent), bus_(std::move(bus)), adaptor_(new CaptureBusAdaptor(*this)) {
  // The adaptor is built without a parent and then parented to this object, so Qt deletes it
  // together with the capture.
  adaptor_->setParent(this);
}

DbusWebCapture::~DbusWebCapture() { stop(); }

bool DbusWebCapture::start() {
  // A second call while started returns true without registering anything twice.
  if (started_) return true;
  if (!bus_.isConnected()) {
    setError(QStringLiteral("no D-Bus session bus"));
    qCWarning(lcCaptureBus) << "capture entry not offered:" << error();
    return false;
  }
  if (!bus_.registerObject(QString::fromLatin1(kCaptureObjectPath), adaptor_, QDBusConnection::ExportAllSlots)) {
    setError(QStringLiteral("object path %1 is taken").arg(QString::fromLatin1(kCaptureObjectPath)));
    qCWarning(lcCaptureBus) << "capture entry not offered:" << error();
    return false;
  }
  if (!bus_.registerService(QString::fromLatin1(kCaptureServiceName))) {
    // The name could not be claimed, so the object path registered just before is taken off again,
    // leaving the bus as it was before start().
    bus_.unregisterObject(QString::fromLatin1(kCaptureObjectPath));
    setError(QStringLiteral("bus name %1 is taken").arg(QString::fromLatin1(kCaptureServiceName)));
    qCWarning(lcCaptureBus) << "capture entry not offered:" << error();
    return false;
  }
  started_ = true;
  // A successful start clears the error left by an earlier failed attempt.
  setError(QString());
  return true;
}

void DbusWebCapture::stop() {
  // Acts only after a successful start(); it drops the service name before the object path, the
  // reverse of the order in start().
  if (!started_) return;
  started_ = false;
  bus_.unregisterService(QString::fromLatin1(kCaptureServiceName));
  bus_.unregisterObject(QString::fromLatin1(kCaptureObjectPath));
}

}  // namespace velora

#include "dbuswebcapture.moc"
