/*
 * Keeps one running copy per user and session. acquire() takes a QLockFile named after the key
 * and, when it wins, listens on a local socket beside it; a later copy that loses the lock
 * connects to that socket, so the first copy emits anotherStartDetected(). The lock decides the
 * outcome, and a successful connection stands in for it only when the lock file cannot be made at
 * all. release() closes the server before unlocking and also runs from the destructor.
 */
#include "platform/linux/lockfileinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <unistd.h>

namespace velora {

Q_LOGGING_CATEGORY(lcInstance, "velora.instance")

namespace {

// Keeps ASCII letters, digits, '-', '_' and '.', and turns every other character, including '/'
// and non-ASCII letters, into '_', so the result is one plain file name; for example ":0" becomes
// "_0".
QString Sanitized(const QString& text) {
  QString out;
  for (const QChar c : text) {
    const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                      c == u'-' || c == u'_' || c == u'.';
    out += safe ? c : QChar(u'_');
  }
  return out;
}

}  // namespace

QString SessionInstanceKey(const QString& name) {
  // Falls back from the session id to the Wayland display, then the X display, then "console". For
  // example, name Velora, uid 1000, DISPLAY ":0" and no other variables give "Velora-1000-_0".
  QString session = qEnvironmentVariable("XDG_SESSION_ID");
  if (session.isEmpty()) session = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (session.isEmpty()) session = qEnvironmentVariable("DISPLAY");
  if (session.isEmpty()) session = QStringLiteral("console");
  return Sanitized(name) + u'-' + QString::number(::getuid()) + u'-' + Sanitized(session);
}

QString DefaultInstanceFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  // A runtime variable that points at a missing folder is ignored.
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).absolutePath();
  return QDir::tempPath();
}

LockFileInstance::LockFileInstance(QString key, QString folder, QObject* parent)
    : SingleInstance(parent),
      key_(std::move(key)),
      folder_(folder.isEmpty() ? DefaultInstanceFolder() : QDir(folder).absolutePath()) {}

LockFileInstance::~LockFileInstance() { release(); }

QString LockFileInstance::lockFilePath() const { return folder_ + u'/' + key_ + QStringLiteral(".lock"); }
QString LockFileInstance::socketPath() const { return folder_ + u'/' + key_ + QStringLiteral(".socket"); }

SingleInstance::Outcome LockFileInstance::acquire() {
  // A repeated call while the lock is held reports First without re-creating the lock or the
  // server.
  if (lock_ && lock_->isLocked()) return Outcome::First;
  lock_ = std::make_unique<QLockFile>(lockFilePath());
  // The program runs for days: a lock is stale only when its process is gone, never by age.
  lock_->setStaleLockTime(0);
  // tryLock(0) does not wait, so a lock held by a live process fails at once.
  if (lock_->tryLock(0)) {
    listen();
    return Outcome::First;
  }
  const QLockFile::LockError error = lock_->error();
  lock_.reset();
  // LockFailedError means another process holds the lock; any other error means the lock file
  // could not be made.
  if (error == QLockFile::LockFailedError) {
    knock();  // lets the running copy know; the lock alone decides
    return Outcome::AlreadyRunning;
  }
  // The folder refuses lock files: the socket is the only witness left.
  qCWarning(lcInstance) << "cannot create the instance lock in" << folder_ << "error" << error;
  // Unchecked means neither the lock nor the socket could decide whether another copy runs.
  return knock() ? Outcome::AlreadyRunning : Outcome::Unchecked;
}

void LockFileInstance::release() {
  if (server_) {
    server_->close();
    server_.reset();
  }
  if (lock_) {
    lock_->unlock();
    lock_.reset();
  }
}

bool LockFileInstance::knock() const {
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  // Waits at most 300 ms for a running copy to accept the connection. No data is sent, and the
  // connection is closed as soon as it is made.
  const bool connected = socket.waitForConnected(300);
  if (connected) socket.disconnectFromServer();
  return connected;
}

void LockFileInstance::listen() {
  server_ = std::make_unique<QLocalServer>();
  // UserAccessOption restricts the socket to the user who created it.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left by a crashed copy would make listen() fail; the lock says it is ours now.
  QLocalServer::removeServer(socketPath());
  if (!server_->listen(socketPath())) {
    qCWarning(lcInstance) << "cannot listen on" << socketPath() << server_->errorString();
    return;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    // Drains every queued connection, so knocks that arrive together each emit
    // anotherStartDetected() once.
    while (QLocalSocket* s = server_->nextPendingConnection()) {
      s->disconnectFromServer();
      s->deleteLater();
      emit anotherStartDetected();
    }
  });
}

}  // namespace velora
