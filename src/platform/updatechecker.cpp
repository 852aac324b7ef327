/*
 * Runs one update check: start() validates the address and issues a GET through the shared
 * HttpClient, and the reply is turned into signals. checked and newVersionAvailable follow only a
 * successful body, while done follows every check that started, whether it succeeded or failed.
 */
#include "platform/updatechecker.h"

#include "common/version.h"
#include "settings/settings.h"

#include <QLoggingCategory>

namespace velora {

Q_LOGGING_CATEGORY(lcUpdate, "velora.update")

UpdateChecker::UpdateChecker(HttpClient& http, QObject* parent) : QObject(parent), http_(http) {}

bool UpdateChecker::start(const QString& address) {
  // A second start while a reply object is still alive is refused rather than run in parallel.
  if (isRunning()) return false;
  const QString text = address.trimmed();
  if (text.isEmpty()) return false;
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) {
    qCWarning(lcUpdate) << "update check skipped: not an http(s) address";
    return false;
  }
  HttpReply* reply = http_.get(url);
  reply_ = reply;
  connect(reply, &HttpReply::finished, this, [this](const QByteArray& body) {
    const int number = VersionNumberFromText(body);
    emit checked(number);
    if (IsNewerThanThisBuild(number)) emit newVersionAvailable();
    emit done();
  });
  connect(reply, &HttpReply::failed, this, [this](const QString& message) {
    qCInfo(lcUpdate) << "update check failed:" << message;
    emit done();
  });
  return true;
}

bool UpdateChecker::start(const Settings& settings) { return start(settings.get(cfg::UpdateCheckUrl)); }

}  // namespace velora
