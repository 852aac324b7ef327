// A QApplication for the widget-level facilities (tray, hot keys), offscreen unless the caller
// chose a platform. The program doubles as the child process of the single-instance tests.

#include "platform_test_support.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The HTTP tests talk to 127.0.0.1; a proxy from the environment must not stand between.
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
    qunsetenv(name);
  }
  QApplication app(argc, argv);
  if (argc >= 2 && QByteArray(argv[1]) == velora::test::kInstanceChildFlag) {
    return velora::test::RunInstanceChild(app.arguments());
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
