/*
 * Reads the digits of the vendor's version file as one int and compares that number with
 * kBuildNumber.
 */
#include "common/version.h"

#include <limits>

namespace velora {

int VersionNumberFromText(const QByteArray& text) {
  constexpr int kMax = std::numeric_limits<int>::max();
  int value = 0;
  bool any = false;
  for (const char c : text) {
    if (c < '0' || c > '9') continue;
    const int digit = c - '0';
    // value * 10 + digit exceeds INT_MAX exactly when value > (INT_MAX − digit) / 10, so the check
    // runs before the multiplication and the result never wraps.
    if (value > (kMax - digit) / 10) return 0;  // does not fit: unreadable
    value = value * 10 + digit;
    any = true;
  }
  return any ? value : 0;
}

bool IsNewerThanThisBuild(int versionNumber) { return kBuildNumber < versionNumber; }

}  // namespace velora
