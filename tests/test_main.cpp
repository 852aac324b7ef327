#include <QCoreApplication>
#include <gtest/gtest.h>

// Core code uses Qt containers, files and text codecs; a core application keeps that well-defined.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
