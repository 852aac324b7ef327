#pragma once
// The once-per-start check for a newer release: GET the vendor's version file, read its number.

#include "platform/httpclient.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace velora {

class Settings;

class UpdateChecker : public QObject {
  Q_OBJECT
 public:
  explicit UpdateChecker(HttpClient& http, QObject* parent = nullptr);

  // Starts the check. A blank or unusable address makes no request at all and gives false.
  bool start(const QString& address);
  // The address comes from [UPDATE] VersionUrl, empty unless a deployment sets it.
  bool start(const Settings& settings);

  bool isRunning() const { return !reply_.isNull(); }

 signals:
  // The file was read; its number (0 when it holds none).
  void checked(int versionNumber);
  // The file announces a release newer than this build.
  void newVersionAvailable();
  // The check is over, whatever the outcome. Errors end it silently.
  void done();

 private:
  HttpClient& http_;
  QPointer<HttpReply> reply_;
};

}  // namespace velora
