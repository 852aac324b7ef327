#include "accounts/session.h"

#include "crypto/keys.h"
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

Status RotateSessionBackups(const AppPaths& paths, const QString& userName) {
  const QString source = paths.userDatabase(userName);
  if (!QFileInfo(source).isFile()) return Status::fail(QStringLiteral("数据库文件不存在：") + source);
  if (!QDir().mkpath(paths.backupDir())) return Status::fail(QStringLiteral("无法创建备份文件夹"));
  const QString older = paths.rotationBackup(userName, 1);
  const QString newer = paths.rotationBackup(userName, 2);
  // Copy first, so a failed copy never costs the backups already there.
  const QString copying = paths.backupDir() + QStringLiteral(".copying-") + userName;
  QFile::remove(copying);
  if (!QFile::copy(source, copying)) return Status::fail(QStringLiteral("无法复制数据库"));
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

Result<std::unique_ptr<Session>> Session::open(const AppPaths& paths, const QString& userName,
                                               const QString& dataVersion, const SessionOptions& options) {
  using R = Result<std::unique_ptr<Session>>;
  std::unique_ptr<Session> session(new Session(paths, userName));
  const Settings settings(paths);
  ApplyKeySettings(settings);
  session->captions_ = ContactCaptionList(settings);
  session->settings_ = SessionSettings::read(settings);
  session->dataVersion_ = dataVersion;

  const QString dbPath = session->databasePath();
  if (!UserNameProblem(userName).isEmpty() || !QFileInfo(dbPath).isFile()) return R::fail(QString::fromUtf16(kCannotConnect));
  if (options.rotateBackups && session->settings_.autoBackup) (void)RotateSessionBackups(paths, userName);

  auto db = db::Database::open(dbPath, DatabaseKey());
  if (!db) return R::fail(QString::fromUtf16(kCannotConnect));
  session->db_ = std::move(*db);

  for (const char16_t* folder : {u"data/dbbak", u"res/image", u"res/style", u"template.files"})
    QDir().mkpath(paths.file(QString::fromUtf16(folder)));

  UpgradeOptions upgrade;
  upgrade.clock = options.clock;
  upgrade.onUpgradeStarting = options.onUpgradeStarting;
  const UpgradeOutcome outcome = UpgradeSchema(*session->db_, paths, dataVersion, upgrade);
  session->dataVersion_ = outcome.dataVersion;
  return R::ok(std::move(session));
}

void Session::closeDatabase() { db_.reset(); }

Status Session::reopenDatabase() {
  db_.reset();
  auto db = db::Database::open(databasePath(), DatabaseKey());
  if (!db) return Status::fail(QString::fromUtf16(kCannotConnect));
  db_ = std::move(*db);
  return Status::ok();
}

}  // namespace velora
