// What a user with 50,000 tasks waits for at the door: the login (key check and session open,
// with and without the start-of-session backup copy) and the compaction at exit.

#include "accounts/accounts.h"
#include "accounts/session.h"
#include "storage/database.h"
#include "tasks/demodata.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velora;

namespace {

const QDate kDay(2024, 6, 3);

struct DemoUser {
  QTemporaryDir dir;
  std::unique_ptr<AppPaths> paths;
  bool ok = false;
};

// The user "demo" (password "pw") with the generated forest of `tasks` tasks; made once per size.
DemoUser* demoUser(int tasks) {
  static std::map<int, std::unique_ptr<DemoUser>> made;
  auto& slot = made[tasks];
  if (slot) return slot->ok ? slot.get() : nullptr;
  slot = std::make_unique<DemoUser>();
  slot->paths = std::make_unique<AppPaths>(slot->dir.path());
  if (!CreateUser(*slot->paths, QStringLiteral("demo"), QStringLiteral("pw"), QStringLiteral("pw"), kDay).ok) return nullptr;
  auto db = db::Database::open(slot->paths->userDatabase(QStringLiteral("demo")), PasswordKey(QStringLiteral("pw")));
  if (!db) return nullptr;
  tasks::DemoTaskOptions options;
  options.tasks = tasks;
  options.now = QDateTime(kDay, QTime(10, 0));
  if (tasks > 0 && !tasks::GenerateDemoTasks(**db, options)) return nullptr;
  slot->ok = true;
  return slot.get();
}

void login(benchmark::State& state, bool rotate) {
  DemoUser* user = demoUser(int(state.range(0)));
  if (!user) {
    state.SkipWithError("demo user not made");
    return;
  }
  SessionOptions options;
  options.rotateBackups = rotate;
  for (auto _ : state) {
    const LoginCheck check = CheckLogin(*user->paths, QStringLiteral("demo"), QStringLiteral("pw"));
    auto session = Session::open(*user->paths, check, options);
    if (!session) state.SkipWithError("login failed");
    benchmark::DoNotOptimize(session);
  }
}

void BM_LoginWithoutBackupCopy(benchmark::State& state) { login(state, false); }
BENCHMARK(BM_LoginWithoutBackupCopy)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoginWithBackupCopy(benchmark::State& state) { login(state, true); }
BENCHMARK(BM_LoginWithBackupCopy)->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(10);

// The exit compaction of a file with few free pages: looked at, not rewritten.
void BM_ExitCompactionNotWorthIt(benchmark::State& state) {
  DemoUser* user = demoUser(int(state.range(0)));
  if (!user) {
    state.SkipWithError("demo user not made");
    return;
  }
  const QString path = user->paths->userDatabase(QStringLiteral("demo"));
  (void)db::CompactDatabase(path, PasswordKey(QStringLiteral("pw")));
  for (auto _ : state) {
    bool compacted = false;
    if (!db::CompactDatabase(path, PasswordKey(QStringLiteral("pw")), db::kWorthCompacting, &compacted) || compacted)
      state.SkipWithError("compaction ran");
  }
}
BENCHMARK(BM_ExitCompactionNotWorthIt)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(10);

// A full rewrite (the menu's compaction, or an exit with many free pages).
void BM_CompactionRewrite(benchmark::State& state) {
  DemoUser* user = demoUser(int(state.range(0)));
  if (!user) {
    state.SkipWithError("demo user not made");
    return;
  }
  const QString path = user->paths->userDatabase(QStringLiteral("demo"));
  for (auto _ : state) {
    if (!db::CompactDatabase(path, PasswordKey(QStringLiteral("pw")))) state.SkipWithError("compaction failed");
  }
}
BENCHMARK(BM_CompactionRewrite)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
