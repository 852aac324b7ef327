#pragma once
// HTTP GET through QNetworkAccessManager on the calling (UI) thread's event loop.

#include "platform/httpclient.h"

#include <QNetworkAccessManager>

namespace velora {

class NetworkHttpClient : public HttpClient {
  Q_OBJECT
 public:
  // Bodies larger than this are refused rather than held in memory, unless a caller asks for less.
  static constexpr qint64 kMaxBodyBytes = kDefaultMaxBytes;

  explicit NetworkHttpClient(QObject* parent = nullptr);
  ~NetworkHttpClient() override;

 protected:
  HttpReply* startGet(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBytes) override;

 private:
  QNetworkAccessManager manager_;
};

}  // namespace velora
