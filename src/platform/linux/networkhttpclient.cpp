/*
 * Starts HTTP and HTTPS GET requests on a QNetworkAccessManager and wraps each transfer in an
 * HttpReply that is failed or completed from the transfer's finished signal. Each QNetworkReply is
 * reparented under its HttpReply, and its timeout timer under the QNetworkReply, so deleting an
 * HttpReply takes the transfer and its timer with it. A timeout or size refusal first tags the
 * transfer with a dynamic property and then aborts it. The finished handler reads those tags
 * before the network error, so an abort is reported by its cause rather than as a generic error.
 */
#include "platform/linux/networkhttpclient.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace velora {

NetworkHttpClient::NetworkHttpClient(QObject* parent) : HttpClient(parent) {}

NetworkHttpClient::~NetworkHttpClient() {
  // Transfers still running go before the manager that carries them.
  qDeleteAll(findChildren<HttpReply*>(Qt::FindDirectChildrenOnly));
}

HttpReply* NetworkHttpClient::startGet(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBytes) {
  auto* reply = new HttpReply(url, this);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
    // Never from inside get(): the caller connects after it returns.
    QTimer::singleShot(0, reply, [reply] { reply->fail(QStringLiteral("不是有效的网址。")); });
    return reply;
  }

  QNetworkRequest request(url);
  // This policy refuses redirects that would drop from https to http, and the chain is capped at
  // five hops.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Velora/2.3"));
  QNetworkReply* network = manager_.get(request);
  network->setParent(reply);  // an abandoned reply takes its transfer with it

  auto* timer = new QTimer(network);
  timer->setSingleShot(true);
  connect(timer, &QTimer::timeout, network, [network] {
    network->setProperty("velora.timedOut", true);
    network->abort();
  });
  timer->start(timeout);

  // The caller's limit can lower the cap but never raise it above kMaxBodyBytes.
  const qint64 limit = std::min(maxBytes, kMaxBodyBytes);
  // An announced length over the limit ends the transfer before its body arrives.
  connect(network, &QNetworkReply::downloadProgress, network, [network, limit](qint64 received, qint64 total) {
    if (received > limit || total > limit) {
      network->setProperty("velora.tooLarge", true);
      network->abort();
    }
  });
  connect(network, &QNetworkReply::finished, reply, [reply, network, limit] {
    if (network->property("velora.timedOut").toBool()) {
      reply->fail(QStringLiteral("连接超时。"));
    } else if (network->property("velora.tooLarge").toBool() || network->bytesAvailable() > limit) {
      reply->fail(QStringLiteral("下载的内容太大。"));
    } else if (network->error() != QNetworkReply::NoError) {
      reply->fail(network->errorString());
    } else {
      reply->complete(network->readAll());
    }
  });
  return reply;
}

}  // namespace velora
