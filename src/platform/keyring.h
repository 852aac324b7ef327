#pragma once
// The desktop keyring: the place for secrets that must not lie in config.ini, such as the
// password of the remembered login (it also opens the user's database).

#include "common/result.h"

#include <QString>
#include <optional>

namespace velora {

class Keyring {
 public:
  virtual ~Keyring() = default;

  // True when a keyring service runs in this session. Without one a secret has no safe place.
  virtual bool isAvailable() const = 0;

  // The secret kept under `key`, or an empty optional when there is none.
  virtual Result<std::optional<QString>> readSecret(const QString& key) = 0;
  virtual Status writeSecret(const QString& key, const QString& secret) = 0;
  // Removing a secret that is not there succeeds.
  virtual Status removeSecret(const QString& key) = 0;
};

}  // namespace velora
