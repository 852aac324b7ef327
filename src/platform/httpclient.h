#pragma once
// One HTTP GET into memory, asynchronous: the UI thread never waits for the network.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <utility>

namespace velora {

// One request in flight. Emits exactly one of finished() / failed(), never from inside get(),
// and deletes itself afterwards.
class HttpReply : public QObject {
  Q_OBJECT
 public:
  explicit HttpReply(QUrl url, QObject* parent = nullptr) : QObject(parent), url_(std::move(url)) {}
  const QUrl& url() const { return url_; }
  bool isDone() const { return done_; }

  // For clients: deliver the outcome (only the first call counts).
  void complete(const QByteArray& body) {
    if (done_) return;
    done_ = true;
    emit finished(body);
    deleteLater();
  }
  void fail(const QString& message) {
    if (done_) return;
    done_ = true;
    emit failed(message);
    deleteLater();
  }

 signals:
  void finished(const QByteArray& body);
  void failed(const QString& message);

 private:
  QUrl url_;
  bool done_ = false;
};

class HttpClient : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~HttpClient() override = default;

  static constexpr std::chrono::milliseconds kDefaultTimeout{15000};
  static constexpr qint64 kDefaultMaxBytes = 32 * 1024 * 1024;

  // Starts a GET of an http or https address. The whole transfer, redirects included, must end
  // within `timeout`; a body of more than `maxBytes` fails as soon as that is known, never held
  // whole. The reply belongs to the client; connect to it straight away.
  HttpReply* get(const QUrl& url, std::chrono::milliseconds timeout = kDefaultTimeout,
                 qint64 maxBytes = kDefaultMaxBytes) {
    return startGet(url, timeout, maxBytes);
  }

 protected:
  virtual HttpReply* startGet(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBytes) = 0;
};

}  // namespace velora
