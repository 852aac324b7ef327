// main() of the window-test runners: the first argument names the test class, the rest goes to
// QtTest as usual.

#include "ui_test_runner.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velora::uitest {
namespace {

std::map<std::string, RunFunction>& Registry() {
  static std::map<std::string, RunFunction> classes;
  return classes;
}

}  // namespace

bool RegisterTestClass(const char* name, RunFunction run) {
  const bool added = Registry().emplace(name, run).second;
  if (!added) std::fprintf(stderr, "test class %s is registered twice\n", name);
  return added;
}

}  // namespace velora::uitest

int main(int argc, char* argv[]) {
  const auto& classes = velora::uitest::Registry();
  const auto found = argc >= 2 ? classes.find(argv[1]) : classes.end();
  if (found == classes.end()) {
    std::fprintf(stderr, "usage: %s TEST_CLASS [QtTest options]\ntest classes:\n", argv[0]);
    for (const auto& entry : classes) std::fprintf(stderr, "  %s\n", entry.first.c_str());
    return argc >= 2 && std::string(argv[1]) == "--list" ? 0 : 2;
  }
  // QtTest sees the program name followed by the options after the class name.
  std::vector<char*> rest{argv[0]};
  for (int i = 2; i < argc; ++i) rest.push_back(argv[i]);
  rest.push_back(nullptr);
  return found->second(static_cast<int>(rest.size()) - 1, rest.data());
}
