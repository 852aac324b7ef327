#pragma once
// The window tests are linked into two runners (one for the tests that start the web engine, one
// for the rest) instead of one executable each: ctest still starts a runner once per test class
// (`velora_ui_tests ClassName [QtTest options]`), so every class runs alone in a process of its own
// and a failure names its class, but the build links two programs instead of dozens.

#include <QtTest>

namespace velora::uitest {

using RunFunction = int (*)(int argc, char* argv[]);

// Called once per test class before main; false when the name is taken already.
bool RegisterTestClass(const char* name, RunFunction run);

}  // namespace velora::uitest

// Use instead of QTEST_MAIN: the same start-up (initMain, the application object, the source
// path for QFINDTESTDATA), registered under the class name instead of as main().
#define VELORA_QTEST_MAIN(TestObject)                                                           \
  namespace {                                                                                   \
  int velora_run_##TestObject(int argc, char* argv[]) {                                         \
    QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                          \
    QTEST_MAIN_SETUP()                                                                          \
    TestObject tc;                                                                              \
    QTEST_SET_MAIN_SOURCE_PATH                                                                  \
    return QTest::qExec(&tc, argc, argv);                                                       \
  }                                                                                             \
  [[maybe_unused]] const bool velora_registered_##TestObject =                                  \
      ::velora::uitest::RegisterTestClass(#TestObject, &velora_run_##TestObject);                \
  }
