// Account, backup and database commands. Every command that touches one user's data reads that
// user's login password from the first line of standard input and opens the data as a login does.

#include "cli/cli.h"
#include "cli/session_helpers.h"

#include "accounts/accounts.h"
#include "accounts/backup.h"
#include "accounts/session.h"
#include "accounts/users.h"
#include "common/filesafety.h"
#include "crypto/keys.h"
#include "settings/settings.h"
#include "storage/database.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace velora::cli {

namespace {

// Splits off --force wherever it stands.
bool takeForce(QStringList& args) { return args.removeAll(QStringLiteral("--force")) > 0; }

// Doubles each embedded double quote, then wraps the name in double quotes, so my"t becomes
// "my""t".
QString quotedIdentifier(const QString& name) {
  QString q = name;
  q.replace(u'"', QStringLiteral("\"\""));
  return u'"' + q + u'"';
}

}  // namespace

// The list verb needs no password; add, check and passwd read their passwords from standard input,
// one per line, before any data is opened.
int runUser(const Context& ctx) {
  QStringList args = ctx.args;
  if (args.isEmpty()) return usageError(QStringLiteral("user: list | add NAME | check NAME | passwd NAME"));
  const QString verb = args.takeFirst();
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);

  if (verb == QStringLiteral("list")) {
    if (!args.isEmpty()) return usageError(QStringLiteral("user list takes no argument"));
    for (const QString& name : ListUserDatabases(paths.dataDir())) printOut(name);
    return kExitOk;
  }
  if (args.size() != 1) return usageError(QStringLiteral("user ") + verb + QStringLiteral(" needs one NAME"));
  const QString name = args.first();

  if (verb == QStringLiteral("add")) {
    QString password;
    // At end of input the password is left empty, and CreateUser decides whether an empty password
    // is acceptable.
    if (!readStdinLine(password)) password.clear();
    // The one line read serves as both password and confirmation, so the two never differ here.
    const AccountOutcome out = CreateUser(paths, name, password, password, QDate::currentDate());
    if (!out.ok) {
      printErr(out.message);
      return kExitFailure;
    }
    return kExitOk;
  }
  if (verb == QStringLiteral("check")) {
    QString password;
    if (!readStdinLine(password)) password.clear();
    const LoginCheck check = CheckLogin(paths, name, password);
    // A refused login turns into the exit code that loginRefused picks.
    return check.ok() ? kExitOk : loginRefused(check);
  }
  if (verb == QStringLiteral("passwd")) {
    // Three lines in this order: the old password, the new one and its confirmation; any missing
    // line counts as empty.
    QString oldPassword, newPassword, confirmation;
    if (!readStdinLine(oldPassword)) oldPassword.clear();
    if (!readStdinLine(newPassword)) newPassword.clear();
    if (!readStdinLine(confirmation)) confirmation.clear();
    // The old password must pass a normal login check before a session is opened for the change.
    const LoginCheck check = CheckLogin(paths, name, oldPassword);
    if (!check.ok()) return loginRefused(check);
    // This session neither rotates backups nor holds the session lock.
    SessionOptions options;
    options.rotateBackups = false;
    options.holdSessionLock = false;
    auto session = Session::open(paths, check, options);
    if (!session) {
      printErr(session.error());
      return kExitFailure;
    }
    watchForDamage(**session);
    const AccountOutcome out = ChangePassword(**session, name, oldPassword, newPassword, confirmation);
    if (!out.ok) {
      // A failure with an empty message still exits with kExitFailure, just without printing
      // anything.
      if (!out.message.isEmpty()) printErr(out.message);
      return kExitFailure;
    }
    return kExitOk;
  }
  return usageError(QStringLiteral("unknown user command ") + verb);
}

int runBackup(const Context& ctx) {
  QStringList args = ctx.args;
  // --force is taken out before counting, so it may come before, between or after NAME and FILE.
  const bool force = takeForce(args);
  if (args.size() != 2) return usageError(QStringLiteral("backup NAME FILE [--force]"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, args[0], rc);
  if (!session) return rc;
  // A folder (existing, or written with a trailing "/") gets the user's name as the file name.
  QString chosen = args[1];
  // Both "backups/" and an existing folder "backups" become "backups/alice" for user alice; the
  // absolute path then goes through BackupTargetPath.
  if (chosen.endsWith(u'/') || QFileInfo(chosen).isDir()) {
    if (!chosen.endsWith(u'/')) chosen += u'/';
    chosen += session->userName();
  }
  const QString target = BackupTargetPath(QFileInfo(chosen).absoluteFilePath());
  // Without --force an existing target is never overwritten; the command stops with kExitFailure.
  if (QFileInfo::exists(target) && !force) {
    printErr(QStringLiteral("文件已经存在覆盖吗？（加 --force 覆盖）") + target);
    return kExitFailure;
  }
  if (Status st = BackupDatabase(session->db(), target); !st) {
    printErr(QStringLiteral("备份失败：") + st.error());
    return kExitFailure;
  }
  printOut(target);
  return kExitOk;
}

// The password for the restore comes from the first line of standard input, and FILE is made
// absolute before it is handed on.
int runRestore(const Context& ctx) {
  QStringList args = ctx.args;
  const bool force = takeForce(args);
  if (args.size() != 2) return usageError(QStringLiteral("restore FILE NAME [--force]"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  QString password;
  if (!readStdinLine(password)) password.clear();
  bool declined = false;
  const Result<QString> restored = RestoreDatabase(paths, QFileInfo(args[0]).absoluteFilePath(), args[1], password,
                                                   [&](const QString& target) {
                                                     // The callback answers whether to overwrite the
                                                     // given target; without --force it prints the
                                                     // question and records that the user declined.
                                                     if (!force) {
                                                       printErr(RestoreOverwriteQuestion(target) + QStringLiteral("（加 --force 覆盖）"));
                                                       declined = true;
                                                     }
                                                     return force;
                                                   });
  if (!restored) {
    // After a declined overwrite the question has already been printed, so the error from
    // RestoreDatabase is not printed a second time.
    if (!declined) printErr(restored.error());
    return kExitFailure;
  }
  // On success the path returned by RestoreDatabase is printed.
  printOut(*restored);
  return kExitOk;
}

int runCompact(const Context& ctx) {
  if (ctx.args.size() != 1) return usageError(QStringLiteral("compact NAME"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, ctx.args[0], rc);
  if (!session) return rc;
  // The running program compacts its own user at exit; from outside, wait until it has let go.
  auto sessionLock = FileLock::acquire(UserSessionLockPath(paths, session->userName()), FileLock::Mode::Exclusive);
  if (!sessionLock) {
    printErr(QStringLiteral("压缩失败：") + CompactInUseMessage(session->userName()));
    return kExitFailure;
  }
  // On the session's own connection: its open lock keeps a re-key or restore from replacing the
  // file until the compaction is over.
  if (Status st = db::CompactDatabase(session->db()); !st) {
    printErr(QStringLiteral("压缩失败：") + st.error());
    return kExitFailure;
  }
  printOut(QString::fromUtf16(kCompactDone));
  return kExitOk;
}

// Only the form "db info NAME" is accepted; anything else is a usage error.
int runDb(const Context& ctx) {
  if (ctx.args.size() != 2 || ctx.args[0] != QStringLiteral("info")) return usageError(QStringLiteral("db info NAME"));
  const AppPaths paths = pathsOf(ctx);
  applyKeys(paths);
  int rc = kExitOk;
  auto session = openAsLogin(paths, ctx.args[1], rc);
  if (!session) return rc;
  db::Database& db = session->db();
  const auto tables = db.tableNames();
  if (!tables) {
    printErr(QStringLiteral("无法读取表的列表：") + tables.error());
    return kExitFailure;
  }
  // Prints the data version first, then one line per table with its row count, or "?" when the
  // count fails.
  printOut(QStringLiteral("version\t") + session->dataVersion());
  int failed = 0;
  for (const QString& table : *tables) {
    // Table names come from the database's own catalogue, quoted as identifiers.
    auto count = db.scalar(QStringLiteral("select count(*) from ") + quotedIdentifier(table));
    printOut(table + u'\t' + (count ? QString::number(count->toLongLong()) : QStringLiteral("?")));
    if (!count) {
      printErr(table + QStringLiteral("：") + count.error());
      ++failed;
    }
  }
  // Counting may pass pages by (indexes, free pages): the file is checked whole as well.
  auto check = db.query(QStringLiteral("PRAGMA quick_check"));
  // The file counts as damaged when the check query fails, returns no rows, or its first cell is
  // anything but "ok".
  if (!check || check->isEmpty() || check->first().at(0).toString() != QLatin1String("ok")) {
    // The reason in brackets is the query error, or the first cell of the check, or empty when
    // there were no rows.
    printErr(QStringLiteral("数据库文件已损坏：") + QDir::toNativeSeparators(session->databasePath()) + QStringLiteral("（") +
             (!check ? check.error() : check->isEmpty() ? QString() : check->first().at(0).toString()) + QStringLiteral("）"));
    ++failed;
  }
  // Any failed count or a failed check makes the exit code kExitFailure.
  return failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace velora::cli
