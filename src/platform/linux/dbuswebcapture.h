#pragma once
// The capture entry as a service on the D-Bus session bus: name org.velora.Capture, object
// /Capture, interface org.velora.Capture, methods
//   addurl(s title, s url) -> (b ok, s message)
//   saveseltext(s title, s url, s text) -> (b ok, s message)
// Calls are served on the UI thread; addurl answers once the page is in (or has failed).

#include "platform/webcapture.h"

#include <QDBusConnection>

namespace velora {

inline constexpr char kCaptureServiceName[] = "org.velora.Capture";
inline constexpr char kCaptureObjectPath[] = "/Capture";
inline constexpr char kCaptureInterface[] = "org.velora.Capture";

class DbusWebCapture : public WebCapture {
  Q_OBJECT
 public:
  // Tests pass a private bus.
  explicit DbusWebCapture(HttpClient& http, QDBusConnection bus = QDBusConnection::sessionBus(),
                          QObject* parent = nullptr);
  ~DbusWebCapture() override;

  bool start() override;
  void stop() override;
  bool isStarted() const { return started_; }

 private:
  QDBusConnection bus_;
  QObject* adaptor_ = nullptr;  // the exported object
  bool started_ = false;
};

}  // namespace velora
