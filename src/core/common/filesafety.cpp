/*
 * Handles files under the data root on POSIX: owner-only creation and permissions, hidden
 * temporary names and their sweep, a rename that refuses to overwrite, whole-file replacement, and
 * advisory locks. Temporary names carry the creating process id, so SweepStaleTempFiles removes
 * only those whose process is gone. ReplacingFile writes into such a temporary, gives it the old
 * file's mode and owner, fsyncs it and renames it over the target. open must succeed before
 * device() is written and commit is called; destruction without commit deletes the temporary.
 * FileLock holds a flock on a lock file that stays open for the lock's lifetime.
 */
#include "common/filesafety.h"

#include "common/apppaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool processAlive(qint64 pid) {
  if (pid <= 0) return false;
  // Our own temporaries count as alive, so a sweep never deletes files this process is still
  // writing.
  if (pid == qint64(::getpid())) return true;
  // Signal 0 only checks that the process exists. EPERM means it exists but belongs to another
  // user, so it still counts as alive.
  return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

Status CreateOwnerOnlyFile(const QString& path) {
  // O_EXCL makes the call fail when the path already exists, so an existing file is never reused
  // with its old permissions.
  const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return Status::fail(QStringLiteral("无法创建文件：") + QDir::toNativeSeparators(path) + QStringLiteral("（") +
                        QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral("）"));
  ::close(fd);
  return Status::ok();
}

bool MakeOwnerOnlyFolder(const QString& path) {
  if (!QDir().mkpath(path)) return false;
  // mkpath also succeeds for an existing folder, which the chmod then tightens. Only the last
  // folder gets 0700; parents that mkpath creates keep the default mode.
  return ::chmod(native(path).constData(), 0700) == 0;
}

bool MakeOwnerOnly(const QString& path) {
  struct stat st{};
  if (::stat(native(path).constData(), &st) != 0) return false;
  // stat follows links, so a link's target receives the mode.
  return ::chmod(native(path).constData(), S_ISDIR(st.st_mode) ? 0700 : 0600) == 0;
}

QString TempSiblingPath(const QString& target, const QString& tag) {
  const QFileInfo fi(target);
  // Target "/d/bob.lcg", tag "part" and pid 4242 give "/d/.bob.lcg.part.4242-<hex>.tmp". The
  // leading dot hides it, and the 48 random bits keep names distinct within one process. This is
  // the shape the sweep pattern matches.
  return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + u'.' + tag + u'.' + QString::number(::getpid()) +
         u'-' + QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffffULL, 16) +
         QStringLiteral(".tmp");
}

int SweepStaleTempFiles(const AppPaths& paths) {
  // ".<anything>.<pid>-<hex>.tmp", with SQLite's companions ("-journal") after it.
  static const QRegularExpression re(QStringLiteral(R"(^\..*\.(\d+)-[0-9a-f]+\.tmp(-journal|-wal|-shm)?$)"));
  int removed = 0;
  for (const QString& folder : {paths.dataDir(), paths.backupDir()}) {
    // Only entries directly in each folder are visited; subfolders are not searched.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
      it.next();
      const QRegularExpressionMatch m = re.match(it.fileName());
      // Capture 1 is the pid. A file whose process still runs may be half written, so it is left
      // alone.
      if (!m.hasMatch() || processAlive(m.captured(1).toLongLong())) continue;
      if (QFile::remove(it.filePath())) ++removed;
    }
  }
  return removed;
}

void TightenDataPermissions(const AppPaths& paths) {
  for (const QString& folder : {paths.root(), paths.dataDir(), paths.backupDir(), paths.tempDir()})
    if (QFileInfo(folder).isDir()) MakeOwnerOnly(folder);
  if (QFileInfo(paths.configIni()).isFile()) MakeOwnerOnly(paths.configIni());
  // Matches user databases (.lcg), numbered rotation backups (.lcg1, .lcg2) and .~lcg files, in
  // any case.
  static const QRegularExpression dbFile(QStringLiteral(R"(\.(lcg\d*|~lcg)$)"), QRegularExpression::CaseInsensitiveOption);
  for (const QString& folder : {paths.dataDir(), paths.backupDir()}) {
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
      it.next();
      if (dbFile.match(it.fileName()).hasMatch() || it.fileName().endsWith(QStringLiteral(".lock")))
        MakeOwnerOnly(it.filePath());
    }
  }
}

bool RenameNoReplace(const QString& source, const QString& target, QString* error) {
  // renameat2(RENAME_NOREPLACE) is not on every file system; link + unlink is atomic everywhere
  // that has hard links, which covers the local folders the data root lives in.
  if (::renameat2(AT_FDCWD, native(source).constData(), AT_FDCWD, native(target).constData(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno == EEXIST) {
    if (error) *error = QStringLiteral("文件已经存在");
    return false;
  }
  // EINVAL or ENOSYS means the file system or kernel lacks RENAME_NOREPLACE. link fails with
  // EEXIST when the target exists, so the no-overwrite rule still holds.
  if (errno == EINVAL || errno == ENOSYS) {
    if (::link(native(source).constData(), native(target).constData()) == 0) {
      ::unlink(native(source).constData());
      return true;
    }
  }
  // errno here comes from whichever call failed last: renameat2, or link on the fallback path.
  if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

// ---------------------------------------------------------------------------------------------

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

QString cannotWrite(const QString& path, const QString& why) {
  return QStringLiteral("无法写入文件“") + shown(path) + QStringLiteral("”：") + why;
}

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

ReplacingFile::ReplacingFile(QString target) : target_(std::move(target)) {}

ReplacingFile::~ReplacingFile() {
  if (!committed_) cancel();
}

Status ReplacingFile::refuseOddTarget(bool* existed) {
  struct stat st{};
  // lstat inspects a symbolic link itself rather than what it points to.
  if (::lstat(native(target_).constData(), &st) != 0) {
    if (errno == ENOENT) {
      *existed = false;
      return Status::ok();
    }
    return Status::fail(cannotWrite(target_, errnoText(errno)));
  }
  // A link is replaced by the new file; what it points at is never written.
  if (S_ISLNK(st.st_mode)) {
    *existed = false;
    return Status::ok();
  }
  *existed = true;
  if (S_ISDIR(st.st_mode))
    return Status::fail(QStringLiteral("“") + shown(target_) + QStringLiteral("”是文件夹，请给出文件名。"));
  if (!S_ISREG(st.st_mode))
    return Status::fail(QStringLiteral("“") + shown(target_) +
                        QStringLiteral("”不是普通文件（设备、管道或套接字），不能写入。"));
  // Mode, owner and group are kept so that commit gives the replacement the same ones.
  mode_ = st.st_mode & 07777;
  owner_ = st.st_uid;
  group_ = st.st_gid;
  return Status::ok();
}

Status ReplacingFile::open() {
  // open may be called again: cancel removes an earlier temporary, and the fields reset to the
  // values for a new file (0600, no owner).
  cancel();
  committed_ = false;
  mode_ = 0600;
  owner_ = group_ = -1;
  bool existed = false;
  if (Status st = refuseOddTarget(&existed); !st) return st;
  // As a plain write would: a file we may not write is not replaced either.
  if (existed && ::access(native(target_).constData(), W_OK) != 0) return Status::fail(cannotWrite(target_, errnoText(errno)));
  const QString temp = TempSiblingPath(target_, QStringLiteral("part"));
  // O_EXCL and O_NOFOLLOW refuse anything already present at the temporary name, including a link.
  const int fd = ::open(native(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Status::fail(cannotWrite(target_, errnoText(errno)));
  temp_ = temp;
  // With AutoCloseHandle, closing file_ later closes fd; when the open fails, fd must be closed
  // here.
  if (!file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    cancel();
    return Status::fail(cannotWrite(target_, file_.errorString()));
  }
  return Status::ok();
}

QString ReplacingFile::writeError() const { return cannotWrite(target_, file_.errorString()); }

Status ReplacingFile::commit() {
  if (temp_.isEmpty() || !file_.isOpen()) return Status::fail(cannotWrite(target_, QStringLiteral("文件没有打开")));
  auto fail = [this](const QString& why) {
    cancel();
    return Status::fail(cannotWrite(target_, why));
  };
  if (!file_.flush()) return fail(file_.errorString());
  const int fd = file_.handle();
  // 0600 is already the creation mode, so fchmod runs only when the old file had another mode.
  if (mode_ != 0600 && ::fchmod(fd, mode_) != 0) return fail(errnoText(errno));
  // Replacing another user's file (as root) leaves it theirs; where that is not allowed it becomes ours.
  if (owner_ >= 0 && (uid_t(owner_) != ::geteuid() || gid_t(group_) != ::getegid()))
    (void)::fchown(fd, uid_t(owner_), gid_t(group_));
  // The data reaches the disk before the rename, so after a crash the target holds either the old
  // content or the complete new content.
  if (::fsync(fd) != 0) return fail(errnoText(errno));
  file_.close();
  // Checked again just before the rename: something may have taken the name meanwhile.
  bool existed = false;
  if (Status st = refuseOddTarget(&existed); !st) {
    cancel();
    return st;
  }
  // rename replaces the target in one step, so readers see the old file or the new one, never a
  // mix.
  if (::rename(native(temp_).constData(), native(target_).constData()) != 0) return fail(errnoText(errno));
  // The temporary name is now gone, so clearing it keeps the destructor's cancel from unlinking
  // anything.
  temp_.clear();
  committed_ = true;
  return Status::ok();
}

void ReplacingFile::cancel() {
  if (file_.isOpen()) file_.close();
  if (!temp_.isEmpty()) ::unlink(native(temp_).constData());
  temp_.clear();
}

Status WriteReplacingFile(const QString& target, const QByteArray& bytes) {
  ReplacingFile file(target);
  if (Status st = file.open(); !st) return st;
  if (file.device().write(bytes) != bytes.size()) {
    const QString error = file.writeError();
    file.cancel();
    return Status::fail(error);
  }
  return file.commit();
}

// ---------------------------------------------------------------------------------------------

namespace {

bool lockWithin(int fd, FileLock::Mode mode, int timeoutMs) {
  const int op = (mode == FileLock::Mode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  // Polls every 20 ms. A timeout of 0 tries once; a timeout of 50 tries at 0, 20, 40 and 60 ms
  // before giving up.
  for (int waited = 0;; waited += 20) {
    if (::flock(fd, op) == 0) return true;
    // Any error other than "held by someone else" or an interruption fails at once, without
    // waiting.
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= timeoutMs) return false;
    QThread::msleep(20);
  }
}

}  // namespace

std::unique_ptr<FileLock> FileLock::acquire(const QString& lockPath, Mode mode, int timeoutMs) {
  // O_CREAT creates a missing lock file, and the file is never removed.
  const int fd = ::open(native(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (!lockWithin(fd, mode, timeoutMs)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FileLock>(new FileLock(fd, mode));
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

bool FileLock::change(Mode mode, int timeoutMs) {
  // Asking for the mode already held succeeds without touching the lock.
  if (mode == mode_) return true;
  if (lockWithin(fd_, mode, timeoutMs)) {
    mode_ = mode;
    return true;
  }
  // A refused conversion may have dropped the lock held before (flock converts by unlocking
  // first): take the old one back.
  (void)lockWithin(fd_, mode_, 5000);
  return false;
}

QString UserOpenLockPath(const AppPaths& paths, const QString& userName) {
  // User "bob" gives data/.bob.open.lock. The ".lock" ending is what TightenDataPermissions
  // restricts.
  return paths.dataDir() + u'.' + userName + QStringLiteral(".open.lock");
}

QString UserSessionLockPath(const AppPaths& paths, const QString& userName) {
  return paths.dataDir() + u'.' + userName + QStringLiteral(".session.lock");
}

QString UserDamagedMarkPath(const AppPaths& paths, const QString& userName) {
  return paths.dataDir() + u'.' + userName + QStringLiteral(".damaged");
}

QString UserListLockPath(const AppPaths& paths) { return paths.dataDir() + QStringLiteral(".users.lock"); }

}  // namespace velora
