#pragma once
// Owner-only files, temporary files that a later start can recognise and sweep, and advisory
// locks that tell processes sharing one data root apart.

#include "common/result.h"

#include <QFile>
#include <QString>
#include <memory>

namespace velora {

class AppPaths;

// Creates `path` empty with mode 0600; fails when it exists already.
Status CreateOwnerOnlyFile(const QString& path);
// Creates `path` and its missing parents; `path` itself ends with mode 0700.
bool MakeOwnerOnlyFolder(const QString& path);
// Sets 0600 on a file (0700 on a folder); false when it cannot.
bool MakeOwnerOnly(const QString& path);

// A fresh name beside `target` for a file that is written and then renamed over it:
// ".<file>.<tag>.<pid>-<random>.tmp". The pid lets SweepStaleTempFiles tell a live writer's file
// from one a killed process left behind.
QString TempSiblingPath(const QString& target, const QString& tag);
// Removes the temporary files (and their journals) of processes that no longer run, in data/ and
// data/dbbak/. Returns how many files were removed.
int SweepStaleTempFiles(const AppPaths& paths);
// Tightens what an older release created readable by others: the data root, data/, data/dbbak/
// and temp/ to 0700, the databases, their backups and config.ini to 0600.
void TightenDataPermissions(const AppPaths& paths);

// A file written whole and then put in place of `target`: the bytes go to a temporary file beside
// it, which commit() renames over the target, so a failure leaves the old file as it was. A new
// file is owner-only; a replaced one keeps its mode. A target that exists as a device, pipe,
// socket or folder is refused: renaming over it would replace a device node, and writing into it
// would reach something the user did not name. A symbolic link is replaced by the file itself:
// what it points at is never written.
class ReplacingFile {
 public:
  explicit ReplacingFile(QString target);
  ~ReplacingFile();  // a temporary file that was not committed is removed
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  Status open();
  // The open temporary file.
  QIODevice& device() { return file_; }
  Status commit();
  // Drops the temporary file; the target stays as it was.
  void cancel();
  // The message for a failed write through device().
  QString writeError() const;

 private:
  Status refuseOddTarget(bool* existed);

  QString target_;
  QString temp_;
  QFile file_;
  unsigned mode_ = 0600;
  long long owner_ = -1;
  long long group_ = -1;
  bool committed_ = false;
};

// The whole of `bytes` as `target`, through a ReplacingFile.
Status WriteReplacingFile(const QString& target, const QByteArray& bytes);

// Renames `source` to `target` only when `target` does not exist (atomic); false otherwise.
bool RenameNoReplace(const QString& source, const QString& target, QString* error = nullptr);

// An advisory lock (flock) on a lock file; released when the object goes or the process dies.
// Locks are per open file: two FileLock objects of one process exclude each other too.
class FileLock {
 public:
  enum class Mode { Shared, Exclusive };
  // Waits up to `timeoutMs` (0: one try). nullptr when the lock is held elsewhere or the lock file
  // cannot be created.
  static std::unique_ptr<FileLock> acquire(const QString& lockPath, Mode mode, int timeoutMs = 0);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  Mode mode() const { return mode_; }
  // Converts the lock held; false (and the old lock kept where the kernel allows) when refused.
  bool change(Mode mode, int timeoutMs = 0);

 private:
  FileLock(int fd, Mode mode) : fd_(fd), mode_(mode) {}
  int fd_ = -1;
  Mode mode_;
};

// The per-user locks. Every process that keeps a user's database open holds the open lock
// shared; replacing the file (restore, re-key) needs it exclusive. The program holds the session
// lock exclusively while the user is logged in, so maintenance from outside can refuse politely.
QString UserOpenLockPath(const AppPaths& paths, const QString& userName);
QString UserSessionLockPath(const AppPaths& paths, const QString& userName);
// Present once a process found the user's database damaged, so later processes do not write into
// it unaware; a restore (or a file that passes the check again) removes it.
QString UserDamagedMarkPath(const AppPaths& paths, const QString& userName);
// Held while a new user's file is put in place, so two creations of one name (in any letter case)
// cannot both succeed.
QString UserListLockPath(const AppPaths& paths);

}  // namespace velora
