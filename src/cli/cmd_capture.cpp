// capture: hands the running program a page address or a selected text over the session bus,
// as a browser add-in would, and prints its answer.

#include "cli/cli.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QTextStream>
#include <cstdio>

namespace velora::cli {

namespace {

// The program's entry on the bus (kept in step with the platform layer, which the CLI does not link).
constexpr char kService[] = "org.velora.Capture";
constexpr char kPath[] = "/Capture";
constexpr char kInterface[] = "org.velora.Capture";
// A page and its pictures may take the program 30 s; leave room for storing.
constexpr int kCallTimeoutMs = 90000;

QString readAllStdin() {
  QTextStream in(stdin);
  in.setEncoding(QStringConverter::Utf8);
  return in.readAll();
}

}  // namespace

int runCapture(const Context& ctx) {
  const QStringList& a = ctx.args;
  QString method;
  QVariantList arguments;
  if (a.size() == 3 && a[0] == QStringLiteral("url")) {
    method = QStringLiteral("addurl");
    arguments = {a[1], a[2]};
  } else if (a.size() == 4 && a[0] == QStringLiteral("text")) {
    method = QStringLiteral("saveseltext");
    arguments = {a[1], a[2], a[3] == QStringLiteral("-") ? readAllStdin() : a[3]};
  } else {
    return usageError(QStringLiteral("capture url TITLE URL | capture text TITLE URL TEXT (TEXT - reads stdin)"));
  }

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    printErr(QStringLiteral("velora-cli: no session bus, so Velora cannot be reached (%1)").arg(bus.lastError().message()));
    return kExitFailure;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kInterface), method);
  call.setArguments(arguments);
  const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    const QString name = reply.errorName();
    if (name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")) {
      printErr(QStringLiteral("velora-cli: Velora is not running (nothing answers %1 on the session bus)")
                   .arg(QString::fromLatin1(kService)));
    } else {
      printErr(QStringLiteral("velora-cli: Velora did not answer: %1").arg(reply.errorMessage()));
    }
    return kExitFailure;
  }
  const QVariantList out = reply.arguments();
  if (out.size() != 2) {
    printErr(QStringLiteral("velora-cli: unexpected answer from Velora"));
    return kExitFailure;
  }
  const bool ok = out[0].toBool();
  const QString message = out[1].toString();
  if (ok) printOut(message); else printErr(message);
  return ok ? kExitOk : kExitFailure;
}

}  // namespace velora::cli
