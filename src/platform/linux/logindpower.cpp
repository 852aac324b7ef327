/*
 * Carries out shutdown, restart and log-off as blocking logind method calls. call() sends one
 * message with interactive authorization turned off and turns an error reply into a user-facing
 * reason, and perform() picks the method for each action and puts the action's own message before
 * any failure. Log-off first needs the caller's session object, which ownSessionPath() finds by
 * process id and, failing that, by the session id in the environment. Every failure reaches the
 * caller as a Status carrying text.
 */
#include "platform/linux/logindpower.h"

#include <QDBusError>
#include <QDBusObjectPath>
#include <QLoggingCategory>
#include <unistd.h>

namespace velora {

Q_LOGGING_CATEGORY(lcPower, "velora.power")

namespace {

constexpr char16_t kService[] = u"org.freedesktop.login1";
constexpr char16_t kManagerPath[] = u"/org/freedesktop/login1";
constexpr char16_t kManager[] = u"org.freedesktop.login1.Manager";
constexpr char16_t kSession[] = u"org.freedesktop.login1.Session";

QString S(const char16_t* text) { return QString::fromUtf16(text); }

// Groups well-known D-Bus error names into a few messages: logind not running, no timely answer,
// no permission, no bus connection. Any other error quotes logind's own message, or its error name
// when that message is empty.
QString Reason(const QDBusMessage& reply) {
  const QString name = reply.errorName();
  if (name == u"org.freedesktop.DBus.Error.ServiceUnknown" || name == u"org.freedesktop.DBus.Error.NameHasNoOwner") {
    return QStringLiteral("系统中没有运行 systemd-logind。");
  }
  if (name == u"org.freedesktop.DBus.Error.NoReply" || name == u"org.freedesktop.DBus.Error.Timeout" ||
      name == u"org.freedesktop.DBus.Error.TimedOut") {
    return QStringLiteral("systemd-logind 没有及时应答。");
  }
  if (name == u"org.freedesktop.DBus.Error.AccessDenied" ||
      name == u"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired" ||
      name == u"org.freedesktop.login1.NotAllowed") {
    return QStringLiteral("当前用户没有执行此操作的权限。");
  }
  if (name == u"org.freedesktop.DBus.Error.Disconnected") {
    return QStringLiteral("无法连接系统 D-Bus 总线。");
  }
  const QString detail = reply.errorMessage().isEmpty() ? name : reply.errorMessage();
  return QStringLiteral("systemd-logind 拒绝了请求：") + detail;
}

// The text that perform() puts before the reason, one per action; a value the switch does not list
// gets an empty prefix.
QString Prefix(PowerAction action) {
  switch (action) {
    case PowerAction::Shutdown: return QStringLiteral("无法关闭计算机：");
    case PowerAction::Restart: return QStringLiteral("无法重新启动计算机：");
    case PowerAction::LogOff: return QStringLiteral("无法注销：");
  }
  return {};
}

}  // namespace

LogindPower::LogindPower(QDBusConnection bus, std::chrono::milliseconds timeout)
    : bus_(std::move(bus)), timeout_(timeout) {}

Result<QDBusMessage> LogindPower::call(const QString& path, const QString& interface, const QString& method,
                                       const QVariantList& arguments) {
  // A bus that is not connected fails here, before any message is built.
  if (!bus_.isConnected()) return Result<QDBusMessage>::fail(QStringLiteral("无法连接系统 D-Bus 总线。"));
  QDBusMessage message = QDBusMessage::createMethodCall(S(kService), path, interface, method);
  message.setArguments(arguments);
  // Only logind's own answer counts: never start an interactive password prompt.
  message.setInteractiveAuthorizationAllowed(false);
  // Blocks the calling thread for at most timeout_, which is 3000 ms by default.
  const QDBusMessage reply = bus_.call(message, QDBus::Block, static_cast<int>(timeout_.count()));
  if (reply.type() == QDBusMessage::ErrorMessage) {
    qCWarning(lcPower) << method << "failed:" << reply.errorName() << reply.errorMessage();
    return Result<QDBusMessage>::fail(Reason(reply));
  }
  // A reply that is neither an error nor a normal reply is reported the same way as a missing
  // answer.
  if (reply.type() != QDBusMessage::ReplyMessage) {
    return Result<QDBusMessage>::fail(QStringLiteral("systemd-logind 没有及时应答。"));
  }
  return Result<QDBusMessage>::ok(reply);
}

Result<QString> LogindPower::ownSessionPath() {
  auto byPid = call(S(kManagerPath), S(kManager), QStringLiteral("GetSessionByPID"),
                    {QVariant::fromValue(static_cast<uint>(::getpid()))});
  // The first reply argument is the session's object path; an empty path counts as not found.
  if (byPid && !byPid->arguments().isEmpty()) {
    const QString path = qvariant_cast<QDBusObjectPath>(byPid->arguments().constFirst()).path();
    if (!path.isEmpty()) return Result<QString>::ok(path);
  }
  // A process started outside the session (a user service, say) still knows its session by name.
  const QString id = qEnvironmentVariable("XDG_SESSION_ID");
  if (!id.isEmpty()) {
    auto byId = call(S(kManagerPath), S(kManager), QStringLiteral("GetSession"), {id});
    if (byId && !byId->arguments().isEmpty()) {
      const QString path = qvariant_cast<QDBusObjectPath>(byId->arguments().constFirst()).path();
      if (!path.isEmpty()) return Result<QString>::ok(path);
    }
    // When the lookup by id fails as a call, its error is reported in place of the lookup by
    // process id.
    if (!byId) return Result<QString>::fail(byId.error());
  }
  // Otherwise the failure of the lookup by process id is reported; when every call answered but
  // none gave a path, a not-found message is reported.
  if (!byPid) return Result<QString>::fail(byPid.error());
  return Result<QString>::fail(QStringLiteral("找不到当前用户的登录会话。"));
}

Status LogindPower::perform(PowerAction action) {
  // Starts as a failure with empty text, so an action the switch does not list can never report
  // success.
  Result<QDBusMessage> result = Result<QDBusMessage>::fail({});
  switch (action) {
    case PowerAction::Shutdown:
      // The false argument is logind's interactive flag, which agrees with the call-level setting
      // that forbids a password prompt.
      result = call(S(kManagerPath), S(kManager), QStringLiteral("PowerOff"), {false});
      break;
    case PowerAction::Restart:
      result = call(S(kManagerPath), S(kManager), QStringLiteral("Reboot"), {false});
      break;
    case PowerAction::LogOff: {
      const Result<QString> session = ownSessionPath();
      if (!session) return Status::fail(Prefix(action) + session.error());
      // Terminate is sent to the session object, so it ends the whole login session rather than
      // just this process.
      result = call(*session, S(kSession), QStringLiteral("Terminate"));
      break;
    }
  }
  // For example, a refused reboot yields the restart prefix followed by the permission reason.
  if (!result) return Status::fail(Prefix(action) + result.error());
  return Status::ok();
}

}  // namespace velora
