#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace velora::test {

// Sets (or, with no value, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  explicit ScopedEnv(const char* name, const char* value = nullptr)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    if (value) qputenv(name, value); else qunsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) qputenv(name_, old_); else qunsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

// `velora_platform_tests --instance-child FOLDER KEY [hold]`: takes the single-instance lock in
// FOLDER under KEY, prints the outcome ("first", "running", "unchecked") and exits with
// 0/1/2 — or, with "hold", keeps the lock until killed.
inline constexpr char kInstanceChildFlag[] = "--instance-child";
int RunInstanceChild(const QStringList& arguments);

}  // namespace velora::test
