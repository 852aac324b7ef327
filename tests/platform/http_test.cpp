// HTTP GET into memory and the update check, against a small server on 127.0.0.1.

#include "platform/fake/fakeplatform.h"
#include "platform_test_support.h"
#include "platform/linux/networkhttpclient.h"
#include "platform/updatechecker.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace velora {
namespace {

using namespace std::chrono_literals;

// Answers every GET with a fixed status and body; or, when `silent`, accepts and never answers.
class LocalServer : public QObject {
 public:
  // Status line text written after "HTTP/1.1 "; a test sets e.g. "404 Not Found" to make the
  // client see an error status.
  QByteArray status = "200 OK";
  // Body sent with every reply; its size goes into Content-Length, so the client can end the read
  // by length.
  QByteArray body;
  // When set, the request is still recorded in requestLines, but nothing is written and the socket
  // stays open, so only the client's own time limit can end the fetch.
  bool silent = false;
  // First line of each complete request in arrival order, e.g. "GET /version.txt HTTP/1.1"; tests
  // count these to see how many requests reached the server.
  QList<QByteArray> requestLines;

  LocalServer() {
    // No port is given, so the system picks a free one; url() reads it back with serverPort().
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      // Drains every queued connection in one signal, since several may be pending when the slot
      // runs.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // Bytes may arrive in pieces, so they gather per socket until the blank line that ends
          // the headers shows up; a GET here has no body, so that is the whole request.
          buffer_[s] += s->readAll();
          if (!buffer_[s].contains("\r\n\r\n")) return;
          // Keeps only the text before the first CRLF, the request line.
          requestLines << buffer_[s].left(buffer_[s].indexOf("\r\n"));
          // One request per connection; a later socket may reuse this one's address.
          buffer_.remove(s);
          // A silent server keeps the socket open with nothing written; the disconnected handler
          // frees it once the client closes.
          if (silent) return;
          // Content-Length plus Connection: close lets the client take the body by length and
          // expect nothing more on this connection.
          s->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
          // Closes after the written bytes are flushed; the disconnected handler below then
          // deletes the socket.
          s->disconnectFromHost();
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
          // Removing again is harmless when readyRead already did; it covers sockets that closed
          // before their headers were complete.
          buffer_.remove(s);
          // deleteLater because the socket is still emitting the signal whose slot is running.
          s->deleteLater();
        });
      }
    });
  }
  QString url(const QString& path = QStringLiteral("/version.txt")) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }

 private:
  // Before the server: sockets closing while the server goes still take their buffers out.
  QHash<QTcpSocket*, QByteArray> buffer_;
  QTcpServer server_;
};

// When the wait succeeds exactly one of the two is set; both stay empty if neither signal came in
// time.
struct Outcome {
  std::optional<QByteArray> body;
  std::optional<QString> error;
};

// Runs one request to its end by spinning the event loop inside qWaitFor, where the reply's
// signals are delivered.
Outcome Fetch(HttpClient& client, const QUrl& url, std::chrono::milliseconds timeout = 5s,
              qint64 maxBytes = HttpClient::kDefaultMaxBytes) {
  Outcome out;
  // Connecting after get() works only because finished and failed are emitted later from the event
  // loop, not inside get().
  HttpReply* reply = client.get(url, timeout, maxBytes);
  bool done = false;
  QObject::connect(reply, &HttpReply::finished, [&](const QByteArray& b) { out.body = b; done = true; });
  QObject::connect(reply, &HttpReply::failed, [&](const QString& e) { out.error = e; done = true; });
  // The ten-second wait is longer than the default 5 s limit given to get(), so a timed-out fetch
  // still lands in out.error.
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
  return out;
}

TEST(HttpClient, GetsTheBody) {
  LocalServer server;
  server.body = QByteArray("v2.4 build 240\r\n");
  NetworkHttpClient client;
  const Outcome out = Fetch(client, QUrl(server.url()));
  // On failure, prints the client's error text to show why no body came.
  ASSERT_TRUE(out.body.has_value()) << out.error.value_or(QString()).toStdString();
  // The body comes back byte for byte, trailing CRLF included.
  EXPECT_EQ(*out.body, server.body);
  ASSERT_EQ(server.requestLines.size(), 1);
  // Only the request line is compared; headers the client adds are not checked.
  EXPECT_EQ(server.requestLines[0], QByteArray("GET /version.txt HTTP/1.1"));
}

TEST(HttpClient, FailuresArriveAsFailed) {
  NetworkHttpClient client;
  LocalServer notFound;
  notFound.status = "404 Not Found";
  notFound.body = "gone";
  // A non-2xx status goes to failed even though the server sent a body.
  EXPECT_TRUE(Fetch(client, QUrl(notFound.url())).error.has_value());

  LocalServer silent;
  silent.silent = true;
  QElapsedTimer clock;
  clock.start();
  // With a 300 ms limit against a server that never answers, the elapsed check below shows the
  // client's own limit ended the fetch, not the 5 s default or Fetch's ten-second wait.
  const Outcome timedOut = Fetch(client, QUrl(silent.url()), 300ms);
  ASSERT_TRUE(timedOut.error.has_value());
  EXPECT_LT(clock.elapsed(), 5000);

  // Only http and https; the failure still comes after get() returned.
  const Outcome notHttp = Fetch(client, QUrl(QStringLiteral("file:///etc/passwd")));
  EXPECT_TRUE(notHttp.error.has_value());
  EXPECT_FALSE(notHttp.body.has_value());
}

TEST(HttpClient, ABodyOverTheAskedLimitFails) {
  NetworkHttpClient client;
  LocalServer server;
  server.body = QByteArray(200 * 1024, 'x');
  // A 102400-byte limit against a 204800-byte body: the reply must fail rather than hand over a
  // partial body.
  const Outcome refused = Fetch(client, QUrl(server.url()), 5s, 100 * 1024);
  EXPECT_TRUE(refused.error.has_value());
  EXPECT_FALSE(refused.body.has_value());
  // A limit equal to the body size is accepted, so the limit is inclusive.
  const Outcome taken = Fetch(client, QUrl(server.url()), 5s, 200 * 1024);
  ASSERT_TRUE(taken.body.has_value());
  EXPECT_EQ(taken.body->size(), 200 * 1024);
}

TEST(HttpClient, ClosingWithATransferInFlightIsSafe) {
  LocalServer silent;
  silent.silent = true;
  auto client = std::make_unique<NetworkHttpClient>();
  // QPointer turns null once the reply object is destroyed, which lets the test see that deleting
  // the client takes its replies with it.
  QPointer<HttpReply> reply = client->get(QUrl(silent.url()));
  // Waits until the request has reached the server, so the transfer is really in flight when the
  // client goes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !silent.requestLines.isEmpty(); }, 5000));
  client.reset();  // the program quits while the update check still waits
  EXPECT_TRUE(reply.isNull());
  QTest::qWait(50);  // nothing left behind fires
}

TEST(UpdateChecker, EmptyAddressMakesNoRequest) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  Settings settings{AppPaths(root.path())};  // no config.ini: the address is empty by default
  auto platform = CreateFakePlatform();
  UpdateChecker checker(*platform->http);
  // start(settings) takes the address from the settings; false means no request was made.
  EXPECT_FALSE(checker.start(settings));
  EXPECT_FALSE(checker.start(QStringLiteral("   ")));
  EXPECT_FALSE(checker.start(QStringLiteral("not an address")));
  EXPECT_FALSE(checker.start(QStringLiteral("ftp://example.com/version.txt")));
  // The fake client records every get() it receives; an empty list shows none of the four calls
  // reached it.
  EXPECT_TRUE(platform->fakeHttp().requests.isEmpty());
}

TEST(UpdateChecker, AnnouncesOnlyANewerNumber) {
  struct Case {
    QByteArray body;
    int number;
    bool newer;
  } cases[] = {
      {"v2.4 build 240", 24240, true},
      {"232", 232, true},
      {"231", 231, false},
      {"v2.2", 22, false},
      {"", 0, false},
  };
  // A fresh platform and checker per case, so requests and signals of one case never count in the
  // next.
  for (const Case& c : cases) {
    auto platform = CreateFakePlatform();
    UpdateChecker checker(*platform->http);
    QSignalSpy checked(&checker, &UpdateChecker::checked);
    QSignalSpy newer(&checker, &UpdateChecker::newVersionAvailable);
    QSignalSpy done(&checker, &UpdateChecker::done);
    ASSERT_TRUE(checker.start(QStringLiteral("https://example.com/ver.txt")));
    ASSERT_EQ(platform->fakeHttp().requests.size(), 1);
    EXPECT_EQ(platform->fakeHttp().requests[0].url, QUrl(QStringLiteral("https://example.com/ver.txt")));
    // respond(0, …) completes the first recorded request with the body at once; the spies are read
    // right after without any wait.
    ASSERT_TRUE(platform->fakeHttp().respond(0, c.body));
    ASSERT_EQ(checked.size(), 1);
    // As these cases show, the number is the body's digits in order: "v2.4 build 240" gives 24240,
    // "v2.2" gives 22, an empty body gives 0.
    EXPECT_EQ(checked[0][0].toInt(), c.number) << c.body.toStdString();
    // The cases put the line between 231, not announced, and 232, announced.
    EXPECT_EQ(newer.size(), c.newer ? 1 : 0) << c.body.toStdString();
    // done fires once whether or not a newer version was found.
    EXPECT_EQ(done.size(), 1);
  }
}

TEST(UpdateChecker, FailureEndsSilently) {
  auto platform = CreateFakePlatform();
  UpdateChecker checker(*platform->http);
  QSignalSpy checked(&checker, &UpdateChecker::checked);
  QSignalSpy newer(&checker, &UpdateChecker::newVersionAvailable);
  QSignalSpy done(&checker, &UpdateChecker::done);
  ASSERT_TRUE(checker.start(QStringLiteral("http://example.com/v")));
  // fail(0, …) ends the first request with an error; the checker then emits only done.
  ASSERT_TRUE(platform->fakeHttp().fail(0, QStringLiteral("host not found")));
  EXPECT_EQ(checked.size(), 0);
  EXPECT_EQ(newer.size(), 0);
  EXPECT_EQ(done.size(), 1);
}

TEST(UpdateChecker, ReadsTheVersionFileFromTheSettingsAddress) {
  LocalServer server;
  server.body = QByteArray("v2.4 build 240");
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  Settings settings{AppPaths(root.path())};
  // Points the settings at the local server, so start(settings) reads a real address.
  settings.set(cfg::UpdateCheckUrl, server.url());
  NetworkHttpClient client;
  UpdateChecker checker(client);
  QSignalSpy newer(&checker, &UpdateChecker::newVersionAvailable);
  QSignalSpy checked(&checker, &UpdateChecker::checked);
  ASSERT_TRUE(checker.start(settings));
  EXPECT_TRUE(checker.isRunning());
  EXPECT_EQ(newer.size(), 0);  // asynchronous: nothing happened inside start()
  // Waits on the real event loop; 24240 is announced as newer, as in the table above.
  ASSERT_TRUE(newer.wait(10000));
  ASSERT_EQ(checked.size(), 1);
  EXPECT_EQ(checked[0][0].toInt(), 24240);
  EXPECT_EQ(server.requestLines.size(), 1);
}

}  // namespace
}  // namespace velora
