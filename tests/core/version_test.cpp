// Reading the vendor's version file and comparing it with this build.

#include "common/version.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

TEST(VersionNumber, KeepsOnlyDigits) {
  struct Case {
    QByteArray text;
    int number;
  } cases[] = {
      {"v2.4 build 240", 24240},
      {"231", 231},
      {"232\r\n", 232},
      {"  0231 ", 231},  // leading zeros are just digits
      {"", 0},
      {"no digits here", 0},
      {"2147483647", 2147483647},  // the largest int still reads
      {"2147483648", 0},           // one more does not fit
      {"99999999999999999999", 0},
      {"1.2.3.4.5.6.7.8.9.0.1", 0},  // eleven digits: too large
      {QByteArray("2\0" "3\xff" "1", 5), 231},  // NUL and high bytes are skipped
      {"２３２", 0},  // full-width digits are not '0'–'9'
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VersionNumberFromText(c.text), c.number) << c.text.toStdString();
  }
}

TEST(VersionNumber, NewerOnlyAboveThisBuild) {
  EXPECT_EQ(kBuildNumber, 231);
  EXPECT_FALSE(IsNewerThanThisBuild(0));
  EXPECT_FALSE(IsNewerThanThisBuild(230));
  EXPECT_FALSE(IsNewerThanThisBuild(231));
  EXPECT_TRUE(IsNewerThanThisBuild(232));
  EXPECT_TRUE(IsNewerThanThisBuild(VersionNumberFromText("v2.4 build 240")));
  // An older file written as "v2.2" reads as 22 and announces nothing.
  EXPECT_FALSE(IsNewerThanThisBuild(VersionNumberFromText("v2.2")));
}

}  // namespace
}  // namespace velora
