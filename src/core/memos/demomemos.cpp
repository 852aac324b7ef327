/*
 * Builds demonstration memos inside one database transaction from a seeded 64-bit Mersenne
 * Twister, so the same seed and the same `now` give the same rows. It first makes sure each demo
 * label exists in noteplaces. Then each memo gets one to three lines picked from a fixed list, a
 * creation time within ninety days before `now`, and an update time up to an hour later. About one
 * memo in three also gets a label and a notelinkplace link. The outcome counts memos and labelled
 * memos.
 */
#include "memos/demomemos.h"

#include "memos/memoservice.h"
#include "storage/database.h"

#include <QStringList>
#include <random>

namespace velora::memos {

Result<DemoMemoOutcome> GenerateDemoMemos(db::Database& db, const DemoMemoOptions& options) {
  // The count is checked before anything is opened or written, so an out-of-range request leaves
  // the database untouched.
  if (options.memos < 1 || options.memos > kMaxDemoMemos)
    return Result<DemoMemoOutcome>::fail(QStringLiteral("memo count out of range"));
  const QDateTime now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
  const QStringList labels = {QStringLiteral("工作"), QStringLiteral("生活"), QStringLiteral("购物"),
                              QStringLiteral("读书")};
  const QStringList subjects = {QStringLiteral("给客户回电话"), QStringLiteral("买牛奶和面包"),
                                QStringLiteral("周五前交季度报告"), QStringLiteral("预约体检"),
                                QStringLiteral("读完《论语》第三章"), QStringLiteral("缴电费"),
                                QStringLiteral("整理书架"), QStringLiteral("准备会议材料")};
  // Every value below is drawn in a fixed order: line count, subjects, creation offset, update
  // offset, the labelled flag, then the label. Adding or reordering a draw changes every later
  // memo for the same seed.
  std::mt19937_64 rng(options.seed);
  DemoMemoOutcome out;
  Status s = db.transaction([&]() -> Status {
    for (const QString& name : labels) {
      auto known = db.scalar(QStringLiteral("select count(*) from noteplaces where placesname = ?"), {name});
      if (!known) return Status::fail(known.error());
      // A label is inserted only when no noteplaces row has that name, so running the generator
      // twice does not duplicate labels.
      if (known->toLongLong() == 0)
        if (Status st = db.exec(QStringLiteral("insert into noteplaces (placesname, subplaces) values (?, '')"), {name});
            !st)
          return st;
    }
    for (int i = 0; i < options.memos; ++i) {
      const int lines = 1 + int(rng() % 3);
      QStringList text;
      // The memo's 1-based number is appended to each subject, e.g. memo 0 with two lines might
      // read "缴电费1\n整理书架1".
      for (int l = 0; l < lines; ++l) text << subjects.at(int(rng() % subjects.size())) + QString::number(i + 1);
      // 90 × 86400 = 7,776,000 seconds, so creation falls in the ninety days before `now`.
      const QDateTime created = now.addSecs(-qint64(rng() % (90 * 86400)));
      const QDateTime updated = created.addSecs(qint64(rng() % 3600));
      const bool labelled = rng() % 3 == 0;
      const QString label = labelled ? labels.at(int(rng() % labels.size())) : QString();
      if (Status st = db.exec(QStringLiteral("insert into usernote (nodetitle, isjm, createdate, updatedate, placenames) "
                                             "values (?, ?, ?, ?, ?)"),
                              {text.join(u'\n'), QString::fromUtf16(kPlainMarker), created.addMSecs(-created.time().msec()),
                               updated.addMSecs(-updated.time().msec()), label});
          !st)
        return st;
      const qint64 key = db.lastInsertId();
      // Links are dropped for the new key before any are added, so links left under a reused row
      // id never attach to the demo memo.
      if (Status st = db.exec(QStringLiteral("delete from notelinkplace where noteid = ?"), {key}); !st) return st;
      if (labelled) {
        if (Status st = db.exec(QStringLiteral("insert into notelinkplace (noteid, placename) values (?, ?)"), {key, label});
            !st)
          return st;
        ++out.labelled;
      }
      ++out.memos;
    }
    return Status::ok();
  });
  if (!s) return Result<DemoMemoOutcome>::fail(s.error());
  return Result<DemoMemoOutcome>::ok(out);
}

}  // namespace velora::memos
