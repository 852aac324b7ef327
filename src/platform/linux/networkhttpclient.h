#pragma once
// HTTP GET through QNetworkAccessManager on the calling (UI) thread's event loop.

#include "platform/httpclient.h"

#include <QNetworkAccessManager>

namespace velora {

class NetworkHttpClient : public HttpClient {
  Q_OBJECT
 public:
  // Bodies larger than this are refused rather than held in memory.
  static constexpr qint64 kMaxBodyBytes = 32 * 1024 * 1024;

  explicit NetworkHttpClient(QObject* parent = nullptr);
  ~NetworkHttpClient() override;

 protected:
  HttpReply* startGet(const QUrl& url, std::chrono::milliseconds timeout) override;

 private:
  QNetworkAccessManager manager_;
};

}  // namespace velora
