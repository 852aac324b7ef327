/*
 * Reads, writes and removes secrets in the Secret Service keyring through QtKeychain jobs, turning
 * their asynchronous completion into blocking calls. Each public method first checks the session
 * bus for the service name. It then builds a job for the configured service and key and hands it
 * to RunJob, which waits in a local event loop for at most the timeout. The JobOutcome that comes
 * back is mapped to a Result or Status, and failures are logged under the velora.keyring category.
 */
#include "platform/linux/secretservicekeyring.h"

#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace velora {

Q_LOGGING_CATEGORY(lcKeyring, "velora.keyring")

namespace {

constexpr char16_t kNoKeyring[] = u"没有运行中的密钥环服务";

// A copy of a job's result, taken inside its finished handler because the job deletes itself
// afterwards. finished stays false when the wait timed out.
struct JobOutcome {
  bool finished = false;
  QKeychain::Error error = QKeychain::OtherError;
  QString errorText;
  QString text;
};

// Starts `job` (which deletes itself once done) and waits for it at most `timeout`. A job still
// running afterwards finishes on its own; nothing here is touched by it then.
JobOutcome RunJob(QKeychain::Job* job, std::chrono::milliseconds timeout) {
  // Shared ownership means a job that finishes after RunJob has returned still writes into live
  // memory. The QPointer lets its handler skip quitting a loop that is already gone.
  auto outcome = std::make_shared<JobOutcome>();
  QEventLoop loop;
  QPointer<QEventLoop> waiting(&loop);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);  // never a plain file instead of the keyring
  QObject::connect(job, &QKeychain::Job::finished, job, [outcome, waiting](QKeychain::Job* done) {
    outcome->finished = true;
    outcome->error = done->error();
    outcome->errorText = done->errorString();
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) outcome->text = read->textData();
    if (waiting) waiting->quit();
  });
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  job->start();
  // The check covers a job that finished synchronously inside start(); without it, exec() would
  // sit until the timeout.
  if (!outcome->finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // On timeout a fresh outcome with finished false is returned, so the caller sees a failure
  // whatever the job reports later.
  if (!outcome->finished) {
    JobOutcome late;
    late.errorText = QStringLiteral("密钥环没有及时回答");
    return late;
  }
  return *outcome;
}

QString FailureText(const JobOutcome& outcome) {
  // Falls back to a fixed message when the job gave no error text.
  return outcome.errorText.isEmpty() ? QStringLiteral("密钥环操作失败") : outcome.errorText;
}

}  // namespace

SecretServiceKeyring::SecretServiceKeyring(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout) {}

// Needs a connected session bus with a bus interface and a valid, true answer to whether the
// service name is registered. Any D-Bus error counts as unavailable.
bool SecretServiceKeyring::isAvailable() const {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(QString::fromLatin1(kSecretServiceName));
  return registered.isValid() && registered.value();
}

Result<std::optional<QString>> SecretServiceKeyring::readSecret(const QString& key) {
  if (!isAvailable()) return Result<std::optional<QString>>::fail(QString::fromUtf16(kNoKeyring));
  auto* job = new QKeychain::ReadPasswordJob(service_);
  job->setKey(key);
  const JobOutcome outcome = RunJob(job, timeout_);
  // A found entry yields its text, and a missing entry yields ok with nullopt, so callers can tell
  // absence apart from failure.
  if (outcome.finished && outcome.error == QKeychain::NoError)
    return Result<std::optional<QString>>::ok(outcome.text);
  if (outcome.finished && outcome.error == QKeychain::EntryNotFound)
    return Result<std::optional<QString>>::ok(std::nullopt);
  qCWarning(lcKeyring) << "reading from the keyring failed:" << FailureText(outcome);
  return Result<std::optional<QString>>::fail(FailureText(outcome));
}

Status SecretServiceKeyring::writeSecret(const QString& key, const QString& secret) {
  if (!isAvailable()) return Status::fail(QString::fromUtf16(kNoKeyring));
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setKey(key);
  job->setTextData(secret);
  const JobOutcome outcome = RunJob(job, timeout_);
  if (outcome.finished && outcome.error == QKeychain::NoError) return Status::ok();
  qCWarning(lcKeyring) << "writing to the keyring failed:" << FailureText(outcome);
  return Status::fail(FailureText(outcome));
}

Status SecretServiceKeyring::removeSecret(const QString& key) {
  if (!isAvailable()) return Status::fail(QString::fromUtf16(kNoKeyring));
  auto* job = new QKeychain::DeletePasswordJob(service_);
  job->setKey(key);
  const JobOutcome outcome = RunJob(job, timeout_);
  // Removing an entry that does not exist counts as success, so repeated removal is harmless.
  if (outcome.finished && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound))
    return Status::ok();
  qCWarning(lcKeyring) << "removing from the keyring failed:" << FailureText(outcome);
  return Status::fail(FailureText(outcome));
}

}  // namespace velora
