#pragma once
// The keyring through the freedesktop Secret Service (gnome-keyring, KeePassXC …), by QtKeychain.
// Its jobs are asynchronous; each call here waits for its job in a local event loop that leaves
// user input alone, so the windows cannot be used while a secret is fetched or stored.

#include "platform/keyring.h"

#include <QString>
#include <chrono>

namespace velora {

inline constexpr char kSecretServiceName[] = "org.freedesktop.secrets";

class SecretServiceKeyring : public Keyring {
 public:
  // `service` groups the program's entries in the keyring. A job not finished within `timeout`
  // counts as failed (the keyring may be waiting for its own unlock prompt).
  explicit SecretServiceKeyring(QString service = QStringLiteral("Velora"),
                                std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // The service's name is on the session bus. A service that is only activatable does not count:
  // started on demand outside a desktop session it has no unlocked collection to write into.
  bool isAvailable() const override;
  Result<std::optional<QString>> readSecret(const QString& key) override;
  Status writeSecret(const QString& key, const QString& secret) override;
  Status removeSecret(const QString& key) override;

 private:
  QString service_;
  std::chrono::milliseconds timeout_;
};

}  // namespace velora
