#pragma once
// Single instance through a lock file and a local socket in the user's runtime folder.
// The lock file decides (a crashed copy's lock is recognised as stale and taken over); the
// socket lets a later start knock, and decides alone when the folder refuses lock files.

#include "platform/singleinstance.h"

#include <QLocalServer>
#include <QLockFile>
#include <memory>

namespace velora {

// "Velora-<uid>-<session>": the name plus the user and the desktop session (XDG_SESSION_ID,
// else the display), with anything but letters, digits, '-', '_' and '.' replaced.
QString SessionInstanceKey(const QString& name);

// $XDG_RUNTIME_DIR when it is an existing folder, else the temporary folder.
QString DefaultInstanceFolder();

class LockFileInstance : public SingleInstance {
  Q_OBJECT
 public:
  explicit LockFileInstance(QString key, QString folder = {}, QObject* parent = nullptr);
  ~LockFileInstance() override;

  Outcome acquire() override;
  void release() override;

  QString lockFilePath() const;
  QString socketPath() const;

 private:
  bool knock() const;
  void listen();

  QString key_;
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace velora
