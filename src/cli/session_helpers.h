#pragma once
// What every command that works on one user's data shares: the data root from --home, the key
// settings, and the login check on the password from standard input followed by opening the
// session as a login does.

#include "accounts/accounts.h"
#include "accounts/session.h"
#include "cli/cli.h"
#include "common/apppaths.h"

#include <memory>

namespace velora::cli {

AppPaths pathsOf(const Context& ctx);
void applyKeys(const AppPaths& paths);
// Prints "登陆失败！" and returns kExitFailure.
int loginFailed();
// Prints why a login check failed (the unreadable-file message, else "登陆失败！"); kExitFailure.
int loginRefused(const LoginCheck& check);
// Reads the login password of `name` from the first line of stdin, checks it and opens the session
// (schema upgrade included; start-of-session backups are left to real logins). On failure returns
// nullptr with the message printed and `exitCode` set.
std::unique_ptr<Session> openAsLogin(const AppPaths& paths, const QString& name, int& exitCode);
// Once `session`'s database is found damaged, prints DamagedDatabaseMessage (the backups to
// restore) to stderr; the command then ends with kExitFailure whatever it returned.
void watchForDamage(Session& session);
bool damageFound();

}  // namespace velora::cli
