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
  Session* self = session.get();
  session->db_->setDamageListener([self] { self->onDamaged(); });
  if (QFileInfo::exists(UserDamagedMarkPath(paths, userName))) {
    // An earlier process found this file damaged: it stays so unless it passes the check now
    // (restored or replaced by hand since).
    auto verdict = session->db_->query(QStringLiteral("PRAGMA quick_check"));
    if (verdict && !verdict->isEmpty() && verdict->first().at(0).toString() == QLatin1String("ok"))
      QFile::remove(UserDamagedMarkPath(paths, userName));
    else
      session->db_->markDamaged();
  }

  if (options.rotateBackups && session->settings_.autoBackup) {
    if (Status st = RotateSessionBackups(paths, userName, *session->db_); !st)
      qWarning("start-of-session backup not made: %s", qUtf8Printable(st.error()));
  }
  if (check.opened->legacyKey) {
    // From now on the file opens with the user's own password only.
    // Not worth keeping the login waiting for: it is done at a later login.
    if (Status st = session->rekey(check.opened->passwordKey, {}, 2000); !st)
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

void Session::closeConnection() {
  if (db_) db_->close();
}

QString Session::damagedMessage() const { return DamagedDatabaseMessage(paths_, userName_); }

void Session::setDamageHandler(std::function<void(const QString& message)> handler) {
  damageHandler_ = std::move(handler);
  damageTold_ = false;
  if (isDamaged()) onDamaged();
}

void Session::onDamaged() {
  // Later processes learn of it too, before they write anything.
  const QString mark = UserDamagedMarkPath(paths_, userName_);
  if (!QFileInfo::exists(mark)) (void)CreateOwnerOnlyFile(mark);
  if (damageHandler_ && !damageTold_) {
    damageTold_ = true;
    damageHandler_(damagedMessage());
  }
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

Status Session::rekey(const QByteArray& newKey, const std::function<Status(db::Database&)>& adjust, int waitMs) {
  if (!isOpen() || !openLock_) return Status::fail(QString::fromUtf16(kCannotConnect));
  // A connection of another process would go on writing into the replaced file.
  if (!openLock_->change(FileLock::Mode::Exclusive, waitMs < 0 ? db::BusyTimeoutMs() : waitMs))
    return Status::fail(QString::fromUtf16(db::kDatabaseBusy));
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
