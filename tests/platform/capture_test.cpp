// The capture entry on a bus of the test's own: callers are turned away until a user logs in,
// texts and pages (with their pictures, from a small server on 127.0.0.1) reach the sink, the
// size and time limits refuse cleanly, and velora-cli talks to it or says it is not running.

#include "platform/fake/fakeplatform.h"
#include "platform/linux/dbuswebcapture.h"
#include "platform/linux/networkhttpclient.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace velora {
namespace {

using namespace std::chrono_literals;

// Serves fixed bodies by request target; unknown targets get 404, `silent` ones no answer.
class PageServer : public QObject {
 public:
  // A route's body is sent with status 200 and an exact Content-Length. With silent set, the
  // request is still recorded but nothing is written and the socket stays open, which is how the
  // tests run a download into its deadline.
  struct Route {
    QByteArray body;
    bool silent = false;
  };
  // Keys are the raw request target as it appears on the request line, so a percent-encoded path
  // or a query must be inserted exactly as the client sends it, e.g. "/pics/b%20c.jpg?x=1&y=2"
  // with the entity already decoded.
  QHash<QByteArray, Route> routes;
  // Targets are appended before the route is looked up, so silent and 404 requests count too;
  // tests use this to prove a refused call fetched nothing.
  QList<QByteArray> targets;  // every request target, in order

  // Listens on a port the system picks on localhost; url() reads that port back, so no test
  // depends on a fixed port.
  PageServer() {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One newConnection signal may stand for several sockets, so all pending ones are taken in a
      // loop.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // Bytes pile up per socket until the blank line ending the headers arrives; anything
          // after the header block is never read.
          buffer_[s] += s->readAll();
          if (!buffer_[s].contains("\r\n\r\n")) return;
          // Only the request line is used: "GET /pics/a.png HTTP/1.1" splits into three parts and
          // value(1) is the target, or an empty target for a malformed line instead of an
          // out-of-range read.
          const QList<QByteArray> line = buffer_[s].left(buffer_[s].indexOf("\r\n")).split(' ');
          // One request per connection; a later socket may reuse this one's address.
          buffer_.remove(s);
          const QByteArray target = line.value(1);
          targets << target;
          const auto route = routes.constFind(target);
          // A silent route answers nothing and keeps the connection, so the client waits until its
          // own deadline.
          if (route != routes.constEnd() && route->silent) return;
          const bool found = route != routes.constEnd();
          const QByteArray body = found ? route->body : QByteArray("not here");
          // Connection: close plus disconnectFromHost ends every connection after one response, so
          // each request arrives on a fresh socket.
          s->write(QByteArray("HTTP/1.1 ") + (found ? "200 OK" : "404 Not Found") +
                   "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
          s->disconnectFromHost();
        });
        // The socket is deleted with deleteLater because this runs inside its own signal; its
        // buffer is dropped here too in case it closed before sending a full header.
        QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
          buffer_.remove(s);
          s->deleteLater();
        });
      }
    });
  }
  QString url(const QString& target) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(target);
  }
  // Number of times the exact target was requested, e.g. 1 for a picture that the page shows
  // twice.
  int count(const QByteArray& target) const { return int(targets.count(target)); }

 private:
  // Before the server: sockets closing while the server goes still take their buffers out.
  QHash<QTcpSocket*, QByteArray> buffer_;
  QTcpServer server_;
};

// The outcome of one D-Bus call: ok and message come from the reply's two arguments, while error
// is set only for an error reply, leaving ok false and message empty.
struct Answer {
  bool ok = false;
  QString message;
  QString error;  // a D-Bus error name, when the call itself failed
};

// Filler of an exact length, used to reach byte budgets precisely.
QByteArray Bytes(char fill, int size) { return QByteArray(size, fill); }

// Each test gets its own dbus-daemon, a service connection holding the capture, a separate client
// connection that calls it like another program, a sink that appends to stored_, and a fresh
// PageServer.
class CaptureBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::PrivateBus::available()) GTEST_SKIP() << "needs dbus-daemon (package dbus) for a private bus";
    address_ = daemon_.start();
    ASSERT_FALSE(address_.isEmpty()) << "private bus did not start";
    // Connection names are process-wide in Qt, and connecting under a name still in use returns
    // the old connection, so a counter gives each test new names.
    static int serial = 0;
    ++serial;
    serviceName_ = QStringLiteral("velora-capture-service-%1").arg(serial);
    clientName_ = QStringLiteral("velora-capture-client-%1").arg(serial);
    service_ = QDBusConnection::connectToBus(address_, serviceName_);
    client_ = QDBusConnection::connectToBus(address_, clientName_);
    ASSERT_TRUE(service_.isConnected() && client_.isConnected()) << address_.toStdString();
    // The capture is built on the service connection but claims no bus name until start().
    capture_ = std::make_unique<DbusWebCapture>(http_, service_);
    // The default sink keeps every page and reports success with no words of its own, which the
    // service answers with kSaved.
    capture_->setSink([this](const CapturedPage& page) {
      stored_.append(page);
      return CaptureOutcome{true, {}};
    });
  }
  // The capture goes first, while the bus still exists; then the fixture drops its own connection
  // handles so disconnectFromBus can close them, and the daemon stops last.
  void TearDown() override {
    capture_.reset();
    service_ = QDBusConnection(QString());
    client_ = QDBusConnection(QString());
    // The names stay empty when SetUp skipped or failed before setting them.
    if (!serviceName_.isEmpty()) QDBusConnection::disconnectFromBus(serviceName_);
    if (!clientName_.isEmpty()) QDBusConnection::disconnectFromBus(clientName_);
    daemon_.stop();
  }

  // Calls the service as another program would; the service answers from this thread's loop.
  Answer Call(const QString& method, const QVariantList& args) {
    // The call is addressed to the well-known service name, so it reaches the capture only after
    // start() has claimed that name.
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kCaptureServiceName),
                                                       QString::fromLatin1(kCaptureObjectPath),
                                                       QString::fromLatin1(kCaptureInterface), method);
    call.setArguments(args);
    // The call is asynchronous and qWaitFor keeps processing events, so the service connection on
    // this same thread can receive the call and answer.
    QDBusPendingCallWatcher watcher(client_.asyncCall(call, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.isFinished(); }, 60000));
    const QDBusMessage reply = watcher.reply();
    Answer answer;
    // Calls to an unclaimed name or calls past the timeout come back as error replies and are
    // reported only by name.
    if (reply.type() == QDBusMessage::ErrorMessage) {
      answer.error = reply.errorName();
      return answer;
    }
    // A normal reply always carries a flag and a message.
    EXPECT_EQ(reply.arguments().size(), 2);
    answer.ok = reply.arguments().value(0).toBool();
    answer.message = reply.arguments().value(1).toString();
    return answer;
  }
  Answer AddUrl(const QString& title, const QString& url) { return Call(QStringLiteral("addurl"), {title, url}); }
  Answer SaveText(const QString& title, const QString& url, const QString& text) {
    return Call(QStringLiteral("saveseltext"), {title, url, text});
  }

  // exitCode stays -1 when the CLI crashed instead of exiting normally.
  struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
  };
  // velora-cli against this test's bus; the loop keeps running so the service can answer.
  CliRun RunCli(const QStringList& args, const QByteArray& input = {}) {
    // DBUS_SESSION_BUS_ADDRESS points the CLI at this test's private bus, so it finds this service
    // (or none), not the desktop session's.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VELORA_CLI_PATH), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    // The write channel is closed even without input, so a CLI reading text from stdin sees end of
    // input instead of waiting.
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    // Polling with qWaitFor keeps this thread's event loop running, which the service needs in
    // order to answer the CLI's call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000));
    CliRun run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return run;
  }

  test::PrivateBus daemon_;
  QString address_;
  QString serviceName_;
  QString clientName_;
  QDBusConnection service_{QString()};
  QDBusConnection client_{QString()};
  NetworkHttpClient http_;
  std::unique_ptr<DbusWebCapture> capture_;
  QList<CapturedPage> stored_;
  // As a member, the server is listening before every test body, with an empty route table and
  // target list.
  PageServer server_;
};

// The expected answers come from the same UTF-16 constants the service sends, so comparisons
// follow the service's wording.
const QString kNotLoggedIn = QString::fromUtf16(kCaptureNotLoggedIn);
const QString kDownloadFailed = QString::fromUtf16(kCaptureDownloadFailed);
const QString kSaved = QString::fromUtf16(kCaptureSaved);

TEST_F(CaptureBusTest, OnlyALoggedInSessionTakesCaptures) {
  ASSERT_TRUE(capture_->start()) << capture_->error().toStdString();
  server_.routes.insert("/plain.html", {"<html><body>no pictures</body></html>"});
  QSignalSpy refused(capture_.get(), &WebCapture::refusedNotLoggedIn);
  // The page call goes first and the text call second, so once logged in stored_[0] is the page
  // and stored_[1] the text.
  const auto callBoth = [&] {
    return QList<Answer>{AddUrl(QStringLiteral("页"), server_.url(QStringLiteral("/plain.html"))),
                         SaveText(QStringLiteral("摘录"), QStringLiteral("http://example.org/"), QStringLiteral("文字"))};
  };

  for (const Answer& a : callBoth()) {
    EXPECT_TRUE(a.error.isEmpty()) << a.error.toStdString();
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.message, kNotLoggedIn);
  }
  // refusedNotLoggedIn fires once per refused call, here once for each of the two.
  EXPECT_EQ(refused.size(), 2);
  EXPECT_TRUE(server_.targets.isEmpty());  // nothing is fetched for a refused caller

  capture_->setLoggedIn(true);
  for (const Answer& a : callBoth()) {
    EXPECT_TRUE(a.ok) << a.message.toStdString();
    EXPECT_EQ(a.message, kSaved);
  }
  ASSERT_EQ(stored_.size(), 2);
  EXPECT_EQ(stored_[0].kind, CaptureKind::Page);
  EXPECT_EQ(stored_[1].kind, CaptureKind::Text);

  // Logging out again refuses both calls, stores nothing more, and adds two signals for four in
  // all.
  capture_->setLoggedIn(false);
  for (const Answer& a : callBoth()) EXPECT_EQ(a.message, kNotLoggedIn);
  EXPECT_EQ(stored_.size(), 2);
  EXPECT_EQ(refused.size(), 4);
}

TEST_F(CaptureBusTest, SelectedTextReachesTheSinkAsAUtf8Page) {
  ASSERT_TRUE(capture_->start());
  capture_->setLoggedIn(true);
  const QString text = QStringLiteral("第一段<b>加粗</b> 😀 “引号”");
  const Answer a = SaveText(QStringLiteral("摘录：成功"), QStringLiteral("https://example.org/a?b=1"), text);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.message, kSaved);
  ASSERT_EQ(stored_.size(), 1);
  EXPECT_EQ(stored_[0].title, QStringLiteral("摘录：成功"));
  EXPECT_EQ(stored_[0].url, QStringLiteral("https://example.org/a?b=1"));
  EXPECT_TRUE(stored_[0].pictures.isEmpty());
  // The text is placed between the body tags as given, without escaping, so the <b> tags become
  // markup; the title element stays empty and the title travels only in the title field.
  EXPECT_EQ(stored_[0].html,
            QByteArray("<html><head><title></title><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">"
                       "</head><body>") +
                text.toUtf8() + QByteArray("</body></html>"));
}

// Each case swaps the sink before one text capture: no sink and a failing sink without words both
// give kCaptureSaveFailed, and a sink's own words come back unchanged with its ok flag.
TEST_F(CaptureBusTest, TheSinkDecidesTheAnswer) {
  ASSERT_TRUE(capture_->start());
  capture_->setLoggedIn(true);
  struct Case {
    const char* name;
    CaptureSink sink;
    bool ok;
    QString message;
  };
  const Case cases[] = {
      {"no sink connected", nullptr, false, QString::fromUtf16(kCaptureSaveFailed)},
      {"failure without words", [](const CapturedPage&) { return CaptureOutcome{false, {}}; }, false,
       QString::fromUtf16(kCaptureSaveFailed)},
      {"its own words", [](const CapturedPage&) { return CaptureOutcome{true, QStringLiteral("已存入 资料")}; }, true,
       QStringLiteral("已存入 资料")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_->setSink(c.sink);
    const Answer a = SaveText(QStringLiteral("t"), QStringLiteral("u"), QStringLiteral("x"));
    EXPECT_EQ(a.ok, c.ok);
    EXPECT_EQ(a.message, c.message);
  }
}

TEST_F(CaptureBusTest, PageComesWithItsWebPicturesOnly) {
  ASSERT_TRUE(capture_->start());
  capture_->setLoggedIn(true);
  // The three picture bodies differ in filler and length, so comparing bytes shows which address
  // each stored picture came from.
  const QByteArray pictureA = QByteArray("\x89PNG\r\n\x1a\n", 8) + Bytes('a', 3000);
  const QByteArray pictureOther = QByteArray("\x89PNG\r\n\x1a\n", 8) + Bytes('o', 2000);
  const QByteArray pictureB = QByteArray("\xff\xd8\xff", 3) + Bytes('b', 1500);
  // An absolute http address with no route, so the server answers 404 for it.
  const QByteArray missing = server_.url(QStringLiteral("/missing.png")).toLatin1();
  // GBK bytes in the text must come through untouched.
  const QByteArray page =
      "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=gbk\"></head><body>\xc4\xe3\xba\xc3\n"
      "<img src=\"pics/a.png\"> <IMG alt=x SRC='/pics/a.png'> <img src=\"/other/a.png\">\n"
      "<img src=\"" + missing + "\">\n"
      "<img src=\"file:///etc/passwd\"><img src=\"data:image/gif;base64,R0lGODlh\"><img src=\"ftp://127.0.0.1/x.png\">\n"
      "<img class=c src=/pics/b%20c.jpg?x=1&amp;y=2></body></html>";
  // The page refers to one picture as "pics/a.png" and as "/pics/a.png", which both resolve to
  // /pics/a.png from /index.html; it also mixes upper case, single quotes, no quotes and an &amp;
  // in a query.
  server_.routes.insert("/index.html", {page});
  server_.routes.insert("/pics/a.png", {pictureA});
  server_.routes.insert("/other/a.png", {pictureOther});
  // Keyed with &amp; decoded to & and %20 kept, the target the capture must request for the last
  // image.
  server_.routes.insert("/pics/b%20c.jpg?x=1&y=2", {pictureB});

  const Answer a = AddUrl(QStringLiteral("网页"), server_.url(QStringLiteral("/index.html")));
  EXPECT_TRUE(a.ok) << a.message.toStdString() << a.error.toStdString();
  EXPECT_EQ(a.message, kSaved);
  ASSERT_EQ(stored_.size(), 1);
  const CapturedPage& got = stored_[0];
  EXPECT_EQ(got.kind, CaptureKind::Page);
  EXPECT_EQ(got.title, QStringLiteral("网页"));
  EXPECT_EQ(got.url, server_.url(QStringLiteral("/index.html")));

  // One picture per address, however often the page shows it; equal names from different
  // folders stay apart; names are bare file names.
  ASSERT_EQ(got.pictures.size(), 3);
  // Pictures come in the order their addresses first appear on the page.
  EXPECT_EQ(got.pictures[0].fileName, QStringLiteral("a.png"));
  EXPECT_EQ(got.pictures[0].bytes, pictureA);
  EXPECT_EQ(got.pictures[0].source, QUrl(server_.url(QStringLiteral("/pics/a.png"))));
  // A second a.png from another folder gets the suffix _1 rather than overwriting the first.
  EXPECT_EQ(got.pictures[1].fileName, QStringLiteral("a_1.png"));
  EXPECT_EQ(got.pictures[1].bytes, pictureOther);
  // The address /pics/b%20c.jpg?x=1&y=2 yields the bare name b_c.jpg, without the query.
  EXPECT_EQ(got.pictures[2].fileName, QStringLiteral("b_c.jpg"));
  EXPECT_EQ(got.pictures[2].bytes, pictureB);
  // Two references to one address lead to one request.
  EXPECT_EQ(server_.count("/pics/a.png"), 1);

  // Only the src values of stored pictures are rewritten to bare names, each keeping its quoting;
  // everything else, including the raw bytes of the text, must match exactly.
  QByteArray expected = page;
  expected.replace("src=\"pics/a.png\"", "src=\"a.png\"")
      .replace("SRC='/pics/a.png'", "SRC='a.png'")
      .replace("src=\"/other/a.png\"", "src=\"a_1.png\"")
      .replace("src=/pics/b%20c.jpg?x=1&amp;y=2>", "src=b_c.jpg>");
  // The missing picture stays a link; other schemes are neither fetched nor touched.
  EXPECT_EQ(got.html, expected);
  // The server sees only the page and its http pictures, one of them the 404 address.
  for (const QByteArray& t : std::as_const(server_.targets))
    EXPECT_TRUE(t == "/index.html" || t.startsWith("/pics/") || t == "/other/a.png" || t == "/missing.png")
        << t.toStdString();
}

TEST_F(CaptureBusTest, AddressesThatAreNotWebPagesAreRefusedUnfetched) {
  ASSERT_TRUE(capture_->start());
  capture_->setLoggedIn(true);
  // Binding and closing a port gives a localhost address where connections are refused.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const QString unreachable = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
  closed.close();
  // A blank address gets its own message; other schemes, a host-less http address, a 404 and a
  // refused connection all give kDownloadFailed.
  const struct {
    QString url;
    QString message;
  } cases[] = {
      {QStringLiteral("   "), QString::fromUtf16(kCaptureNoAddress)},
      {QStringLiteral("file:///etc/passwd"), kDownloadFailed},
      {QStringLiteral("ftp://127.0.0.1/x.html"), kDownloadFailed},
      {QStringLiteral("javascript:alert(1)"), kDownloadFailed},
      {QStringLiteral("http://"), kDownloadFailed},
      {server_.url(QStringLiteral("/nothing-here.html")), kDownloadFailed},  // 404
      {unreachable, kDownloadFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    const Answer a = AddUrl(QStringLiteral("t"), c.url);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.message, c.message);
  }
  EXPECT_TRUE(stored_.isEmpty());
  // Only the 404 case reached this server; the other addresses were refused without a request
  // here.
  EXPECT_EQ(server_.targets, QList<QByteArray>{"/nothing-here.html"});

  // An address as a person types it, with a space and Chinese, is still a web page.
  server_.routes.insert("/%E9%A1%B5%20a.html", {"<p>ok</p>"});
  const Answer typed = AddUrl(QStringLiteral("t"), QStringLiteral(" ") + server_.url(QStringLiteral("/页 a.html")));
  EXPECT_TRUE(typed.ok) << typed.message.toStdString();
  EXPECT_EQ(stored_.size(), 1);
}

TEST_F(CaptureBusTest, SizeAndTimeLimits) {
  ASSERT_TRUE(capture_->start());
  capture_->setLoggedIn(true);
  WebCapture::Limits limits;
  // 64 KB is 65536 bytes, so the 100 KB big.html cannot fit and the whole capture fails.
  limits.maxBytes = 64 * 1024;
  // Long enough for the quick parts on a loaded machine (and under sanitizers), short for a test.
  limits.timeout = 4000ms;
  capture_->setLimits(limits);
  server_.routes.insert("/big.html", {Bytes('x', 100 * 1024)});
  // silent.html never answers, so the capture fails at the 4 s deadline.
  server_.routes.insert("/silent.html", {{}, true});
  // The page and its pictures share one budget: 40 KB of page leave no room for 30 KB more.
  const QByteArray padding = "<!--" + Bytes('p', 40 * 1024) + "-->";
  server_.routes.insert("/big.png", {Bytes('B', 30 * 1024)});
  server_.routes.insert("/small.png", {Bytes('s', 100)});
  server_.routes.insert("/slow.png", {{}, true});
  // The page is 57 bytes of image tags plus 40967 of padding, 41024 bytes, leaving 24512 of 65536;
  // the 30720-byte big.png cannot fit, small.png's 100 bytes can, and slow.png runs into the
  // deadline.
  server_.routes.insert("/pictures.html", {"<img src=/big.png><img src=/small.png><img src=/slow.png>" + padding});

  QElapsedTimer clock;
  clock.start();
  Answer a = AddUrl(QStringLiteral("大"), server_.url(QStringLiteral("/big.html")));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.message, kDownloadFailed);

  a = AddUrl(QStringLiteral("慢"), server_.url(QStringLiteral("/silent.html")));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.message, kDownloadFailed);
  EXPECT_TRUE(stored_.isEmpty());

  // Pictures past the byte budget or the deadline stay links; the page itself is kept.
  a = AddUrl(QStringLiteral("图"), server_.url(QStringLiteral("/pictures.html")));
  EXPECT_TRUE(a.ok) << a.message.toStdString();
  ASSERT_EQ(stored_.size(), 1);
  ASSERT_EQ(stored_[0].pictures.size(), 1);
  EXPECT_EQ(stored_[0].pictures[0].fileName, QStringLiteral("small.png"));
  // Pictures that were not kept keep their original src; only small.png is rewritten.
  EXPECT_EQ(stored_[0].html, "<img src=/big.png><img src=small.png><img src=/slow.png>" + padding);
  // big.png and slow.png were both requested once, so they were cut off during their downloads,
  // not skipped beforehand.
  EXPECT_EQ(server_.count("/big.png"), 1);
  EXPECT_EQ(server_.count("/slow.png"), 1);
  // The two captures that wait about 4 s each stay far below 24 s, while a capture held to the 60
  // s call timeout would not.
  EXPECT_LT(clock.elapsed(), 24000);  // each capture ended at its deadline, not the bus's
}

TEST_F(CaptureBusTest, LoggingOutDropsCapturesStillDownloading) {
  ASSERT_TRUE(capture_->start());
  capture_->setLoggedIn(true);
  server_.routes.insert("/silent.html", {{}, true});
  // A raw asynchronous call, so the test can act while the capture is still pending.
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kCaptureServiceName),
                                                     QString::fromLatin1(kCaptureObjectPath),
                                                     QString::fromLatin1(kCaptureInterface), QStringLiteral("addurl"));
  call.setArguments({QStringLiteral("t"), server_.url(QStringLiteral("/silent.html"))});
  QDBusPendingCallWatcher watcher(client_.asyncCall(call, 60000));
  // Once the server has the request, the capture is mid-download on a route that never answers.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server_.targets.isEmpty(); }, 10000));
  EXPECT_EQ(capture_->capturesInFlight(), 1);

  // Logging out answers the pending call with kNotLoggedIn at once; logging straight back in must
  // not bring it back.
  capture_->setLoggedIn(false);
  capture_->setLoggedIn(true);  // the next user's session must not receive it either
  ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isFinished(); }, 10000));
  const QDBusMessage reply = watcher.reply();
  ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorName().toStdString();
  EXPECT_FALSE(reply.arguments().value(0).toBool());
  EXPECT_EQ(reply.arguments().value(1).toString(), kNotLoggedIn);
  EXPECT_EQ(capture_->capturesInFlight(), 0);
  // A short wait gives a late result the chance to reach the sink, which must still hold nothing.
  QTest::qWait(50);
  EXPECT_TRUE(stored_.isEmpty());
}

// A second capture on another connection to the same bus cannot claim the service name while the
// first holds it: start() returns false and error() gives the reason.
TEST_F(CaptureBusTest, OneServicePerBus) {
  ASSERT_TRUE(capture_->start());
  const QString otherName = serviceName_ + QStringLiteral("-second");
  {
    QDBusConnection other = QDBusConnection::connectToBus(address_, otherName);
    DbusWebCapture second(http_, other);
    EXPECT_FALSE(second.start());
    EXPECT_FALSE(second.error().isEmpty());
  }
  // The second connection is dropped only after the second capture has gone out of scope.
  QDBusConnection::disconnectFromBus(otherName);
  // After stop() the name is free again for the next start.
  capture_->stop();
  EXPECT_TRUE(capture_->start());
}

// No start() here, so nothing owns the service name on this bus; both CLI subcommands must fail,
// explain on stderr and print nothing on stdout.
TEST_F(CaptureBusTest, CliSaysWhenTheProgramIsNotRunning) {
  for (const QStringList& args : {QStringList{QStringLiteral("capture"), QStringLiteral("url"), QStringLiteral("t"),
                                              QStringLiteral("http://example.org/")},
                                  QStringList{QStringLiteral("capture"), QStringLiteral("text"), QStringLiteral("t"),
                                              QStringLiteral("u"), QStringLiteral("x")}}) {
    const CliRun run = RunCli(args);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("not running"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
  }
}

TEST_F(CaptureBusTest, CliCallsTheServiceAndPrintsItsAnswer) {
  ASSERT_TRUE(capture_->start());
  // A refusal from the service gives exit code 1 with the service's message on stderr.
  CliRun run = RunCli({QStringLiteral("capture"), QStringLiteral("text"), QStringLiteral("标题"),
                       QStringLiteral("http://example.org/"), QStringLiteral("文字")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, kNotLoggedIn);

  capture_->setLoggedIn(true);
  // The text argument "-" makes the CLI read the text from stdin, here multi-line UTF-8 with an
  // emoji.
  run = RunCli({QStringLiteral("capture"), QStringLiteral("text"), QStringLiteral("标题"),
                QStringLiteral("http://example.org/"), QStringLiteral("-")},
               QStringLiteral("多行\n文字 😀").toUtf8());
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, kSaved);
  ASSERT_EQ(stored_.size(), 1);
  EXPECT_EQ(stored_[0].title, QStringLiteral("标题"));
  EXPECT_EQ(stored_[0].url, QStringLiteral("http://example.org/"));
  EXPECT_TRUE(stored_[0].html.contains(QStringLiteral("<body>多行\n文字 😀</body>").toUtf8()));

  server_.routes.insert("/p.html", {"<p>页<img src='pic.gif'></p>"});
  server_.routes.insert("/pic.gif", {"GIF89a-bytes"});
  // The picture given as a relative address is resolved against the page's address and fetched
  // through the CLI's call too.
  run = RunCli({QStringLiteral("capture"), QStringLiteral("url"), QStringLiteral("页"), server_.url(QStringLiteral("/p.html"))});
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, kSaved);
  ASSERT_EQ(stored_.size(), 2);
  ASSERT_EQ(stored_[1].pictures.size(), 1);
  EXPECT_EQ(stored_[1].pictures[0].bytes, QByteArray("GIF89a-bytes"));

  // A refused address gives exit code 1 with kDownloadFailed on stderr.
  run = RunCli({QStringLiteral("capture"), QStringLiteral("url"), QStringLiteral("页"), QStringLiteral("file:///etc/passwd")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, kDownloadFailed);

  // A url capture without its address argument gives exit code 2, apart from the 1 used for
  // refusals.
  run = RunCli({QStringLiteral("capture"), QStringLiteral("url"), QStringLiteral("only-title")});
  EXPECT_EQ(run.exitCode, 2);
}

// Without a bus: the fake platform's entry runs the same logic over the fake HTTP client.
TEST(FakeCapture, AnswersAfterTheCallWithThePicturesTheClientDelivered) {
  auto platform = CreateFakePlatform();
  FakeWebCapture& capture = platform->fakeCapture();
  EXPECT_TRUE(capture.start());
  EXPECT_TRUE(capture.started);
  capture.setLoggedIn(true);
  QList<CapturedPage> stored;
  capture.setSink([&](const CapturedPage& page) {
    stored.append(page);
    return CaptureOutcome{true, {}};
  });
  std::optional<CaptureOutcome> answer;
  // The answer comes through the callback and not before addUrl returns; nothing arrives until the
  // fake HTTP client responds.
  capture.addUrl(QStringLiteral("t"), QStringLiteral("http://example.org/dir/p.html"),
                 [&](const CaptureOutcome& o) { answer = o; });
  EXPECT_FALSE(answer.has_value());
  FakeHttpClient& http = platform->fakeHttp();
  ASSERT_EQ(http.requests.size(), 1);
  // The page request carries the capture's full timeout and byte budget.
  EXPECT_EQ(http.requests[0].timeout, capture.limits().timeout);
  EXPECT_EQ(http.requests[0].maxBytes, capture.limits().maxBytes);
  // "../i/x.png" on /dir/p.html resolves to /i/x.png, the second request.
  ASSERT_TRUE(http.respond(0, "<img src=../i/x.png>"));
  ASSERT_EQ(http.requests.size(), 2);
  EXPECT_EQ(http.requests[1].url, QUrl(QStringLiteral("http://example.org/i/x.png")));
  // The picture gets at most the time the capture has left.
  EXPECT_LE(http.requests[1].timeout, capture.limits().timeout);
  // A picture may use only what the page left of the budget.
  EXPECT_EQ(http.requests[1].maxBytes, capture.limits().maxBytes - qint64(QByteArray("<img src=../i/x.png>").size()));
  ASSERT_TRUE(http.respond(1, "PNG"));
  // The answer arrives only once the last picture has come in.
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->ok);
  ASSERT_EQ(stored.size(), 1);
  // The picture's src becomes its bare file name.
  EXPECT_EQ(stored[0].html, QByteArray("<img src=x.png>"));
  ASSERT_EQ(stored[0].pictures.size(), 1);
  EXPECT_EQ(stored[0].pictures[0].bytes, QByteArray("PNG"));
}

}  // namespace
}  // namespace velora
