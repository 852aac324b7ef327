#include "accounts/session.h"

#include "calendar/daystyles.h"
#include "crypto/keys.h"
#include "documents/documentservice.h"
#include "documents/wordconvert.h"
#include "storage/upgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velora {

SessionSettings SessionSettings::read(const Settings& s) {
  SessionSettings out;
  out.articleTemplateWizard = s.get(cfg::ArticleTemplateWizard);
  out.useOnlineNews = s.get(cfg::UseOnlineNews);
  out.exitOnClose = s.get(cfg::ExitOnClose);
  out.autoBackup = s.get(cfg::AutoBackup);
  out.showFestivals = s.get(cfg::ShowFestivals);
  out.showContactReminders = s.get(cfg::ShowContactReminders);
  out.startView = s.get(cfg::StartView);
  out.contactReminderSound = s.contactReminderSound();
  out.frequentContactViews = s.get(cfg::FrequentContactViews);
  out.recentContactMonths = s.get(cfg::RecentContactMonths);
  out.dayCount = s.get(cfg::DayCount);
  return out;
}

QString AlreadyLoggedInMessage(const QString& userName) {
  return QStringLiteral("用户“") + userName + QStringLiteral("”已经在另一个 Velora 中登录。");
}

Status RotateSessionBackups(const AppPaths& paths, const QString& userName, const db::Database& db) {
  if (!MakeOwnerOnlyFolder(paths.backupDir())) return Status::fail(QStringLiteral("无法创建备份文件夹"));
  const QString older = paths.rotationBackup(userName, 1);
  const QString newer = paths.rotationBackup(userName, 2);
  // Copied first, so a failed copy never costs the backups already there.
  const QString copying = TempSiblingPath(newer, QStringLiteral("rotate"));
  if (Status st = db.backupTo(copying, db.key()); !st) return Status::fail(QStringLiteral("无法复制数据库：") + st.error());
  QFile::remove(older);
  if (QFileInfo::exists(newer) && !QFile::rename(newer, older)) {
    QFile::remove(copying);
    return Status::fail(QStringLiteral("无法轮换备份"));
  }
  if (!QFile::rename(copying, newer)) {
    QFile::remove(copying);
    return Status::fail(QStringLiteral("无法写入备份"));
  }
  return Status::ok();
}

Session::Session(AppPaths paths, QString userName) : paths_(std::move(paths)), userName_(std::move(userName)) {}
Session::~Session() = default;

Result<std::unique_ptr<Session>> Session::open(const AppPaths& paths, const LoginCheck& check,
                                               const SessionOptions& options) {
  using R = Result<std::unique_ptr<Session>>;
  const QString userName = check.userName;
  std::unique_ptr<Session> session(new Session(paths, userName));
  const Settings settings(paths);
  ApplyKeySettings(settings);
  session->captions_ = ContactCaptionList(settings);
  session->settings_ = SessionSettings::read(settings);
  session->dataVersion_ = check.dataVersion;

  if (!check.ok() || !check.opened || !check.opened->db || !UserNameProblem(userName).isEmpty())
    return R::fail(QString::fromUtf16(kCannotConnect));
  if (options.holdSessionLock) {
    session->sessionLock_ = FileLock::acquire(UserSessionLockPath(paths, userName), FileLock::Mode::Exclusive);
    if (!session->sessionLock_) return R::fail(AlreadyLoggedInMessage(userName));
  }
  // The check's connection and lock become the session's.
  session->db_ = std::move(check.opened->db);
  session->openLock_ = std::move(check.opened->openLock);
  session->key_ = session->db_->key();

  if (options.rotateBackups && session->settings_.autoBackup) {
    if (Status st = RotateSessionBackups(paths, userName, *session->db_); !st)
      qWarning("start-of-session backup not made: %s", qUtf8Printable(st.error()));
  }
  if (check.opened->legacyKey) {
    // From now on the file opens with the user's own password only.
    if (Status st = session->rekey(check.opened->passwordKey); !st)
      qWarning("database left under the older key for now: %s", qUtf8Printable(st.error()));
  }

  for (const char16_t* folder : {u"data/dbbak", u"temp"}) MakeOwnerOnlyFolder(paths.file(QString::fromUtf16(folder)));
  for (const char16_t* folder : {u"res/image", u"res/style"}) QDir().mkpath(paths.file(QString::fromUtf16(folder)));
  // Older releases left the open page and its pictures here in plain form.
  docs::RemoveLeftoverWorkingFiles(paths.root());
  docs::RemoveLeftoverConversionFolders();

  UpgradeOptions upgrade;
  upgrade.clock = options.clock;
  upgrade.onUpgradeStarting = options.onUpgradeStarting;
  const UpgradeOutcome outcome = UpgradeSchema(*session->db_, paths, check.dataVersion, upgrade);
  session->dataVersion_ = outcome.dataVersion;
  // Each style's icon lives in its row; without the files every style shows the default icon.
  if (auto styles = ReloadStyles(*session->db_, paths); !styles)
    qWarning("day-style icons not restored: %s", qUtf8Printable(styles.error()));
  return R::ok(std::move(session));
}

void Session::closeDatabase() {
  if (db_) db_->close();
  openLock_.reset();
}

Status Session::reopenDatabase() {
  if (db_) db_->close();
  if (!openLock_) openLock_ = FileLock::acquire(UserOpenLockPath(paths_, userName_), FileLock::Mode::Shared, 10000);
  if (!openLock_) return Status::fail(QString::fromUtf16(kCannotConnect));
  auto db = db::Database::open(databasePath(), key_);
  if (!db) return Status::fail(QString::fromUtf16(kCannotConnect));
  if (db_) {
    db_->takeConnection(**db);
  } else {
    db_ = std::move(*db);
  }
  return Status::ok();
}

Status Session::rekey(const QByteArray& newKey, const std::function<Status(db::Database&)>& adjust) {
  if (!isOpen() || !openLock_) return Status::fail(QString::fromUtf16(kCannotConnect));
  // A connection of another process would go on writing into the replaced file.
  if (!openLock_->change(FileLock::Mode::Exclusive, 2000))
    return Status::fail(QStringLiteral("数据库正被其他程序使用，请稍后再试。"));
  // The re-key replaces the connection; ours is lent to it and taken back into the same object.
  std::unique_ptr<db::Database> work = db::Database::takeFrom(*db_);
  const Status st = db::RekeyDatabase(work, newKey, adjust);
  if (st) key_ = newKey;
  if (!work || !work->isOpen()) {
    // The file was not reopened afterwards: it has one of the two keys.
    for (const QByteArray& key : {newKey, key_}) {
      if (auto again = db::Database::open(databasePath(), key)) {
        work = std::move(*again);
        key_ = key;
        break;
      }
    }
  }
  if (work) db_->takeConnection(*work);
  openLock_->change(FileLock::Mode::Shared, 2000);
  return st;
}

}  // namespace velora
