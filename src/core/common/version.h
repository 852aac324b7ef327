#pragma once
// This build's version number and the rule that reads the vendor's version file.

#include <QByteArray>

namespace velora {

// Compared with the number in the vendor's version file; a larger number there means a newer release.
inline constexpr int kBuildNumber = 231;

// Keeps only the characters '0'–'9' of the file and reads them as one integer:
// "v2.4 build 240" gives 24240. No digits, or a number too large for an int, give 0.
int VersionNumberFromText(const QByteArray& text);

// True when the version file announces a release newer than this build.
bool IsNewerThanThisBuild(int versionNumber);

}  // namespace velora
