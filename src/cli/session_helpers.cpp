/*
 * Connects command-line commands to the account code. It resolves the data root and key settings,
 * reads a password line from stdin, checks the login and opens a session. A file-scope flag
 * records whether any watched session reported damage, so a command can consult damageFound after
 * its work.
 */
#include "cli/session_helpers.h"

#include "accounts/accounts.h"
#include "accounts/users.h"
#include "crypto/keys.h"
#include "settings/settings.h"

namespace velora::cli {

namespace {
// Set by the damage handler and never cleared, so it stays true for the rest of the process.
bool damaged = false;
}  // namespace

void watchForDamage(Session& session) {
  session.setDamageHandler([](const QString& message) {
    damaged = true;
    printErr(message);
  });
}

bool damageFound() { return damaged; }

AppPaths pathsOf(const Context& ctx) { return AppPaths(AppPaths::resolveRoot(ctx.home)); }

void applyKeys(const AppPaths& paths) { ApplyKeySettings(Settings(paths)); }

int loginFailed() {
  printErr(QString::fromUtf16(kLoginFailed));
  return kExitFailure;
}

int loginRefused(const LoginCheck& check) {
  // A file that cannot be read is not reported as a wrong password.
  if (check.failure == LoginFailure::Unreadable || check.failure == LoginFailure::Busy) {
    printErr(check.message);
    return kExitFailure;
  }
  return loginFailed();
}

std::unique_ptr<Session> openAsLogin(const AppPaths& paths, const QString& name, int& exitCode) {
  QString password;
  // A failed read leaves the password empty, which CheckLogin refuses as EmptyInput and
  // loginRefused reports as a failed login.
  if (!readStdinLine(password)) password.clear();
  const LoginCheck check = CheckLogin(paths, name, password);
  if (!check.ok()) {
    exitCode = loginRefused(check);
    return nullptr;
  }
  SessionOptions options;
  options.rotateBackups = false;
  options.holdSessionLock = false;
  auto session = Session::open(paths, check, options);
  if (!session) {
    printErr(session.error());
    exitCode = kExitFailure;
    return nullptr;
  }
  exitCode = kExitOk;
  // Installed only once the session is open; trouble found earlier reaches the user through the
  // login check's own message instead.
  watchForDamage(**session);
  return std::move(*session);
}

}  // namespace velora::cli
