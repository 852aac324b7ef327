/*
 * Builds demonstration five-questions pages for the days before `now` and saves each through a
 * TodayService. That service's clock reads a local time set just before each save, so each page is
 * stamped 21:mm of its own day. A small xorshift generator, seeded from options.seed, picks the
 * minute and one of four answers per question, always in the same draw order. As a result, equal
 * seeds and `now` reproduce the pages. All saves run inside one database transaction, and the
 * first failing save ends it with that error.
 */
#include "today/demotoday.h"

#include "documents/documentservice.h"
#include "storage/database.h"
#include "today/todayservice.h"

namespace velora::today {

namespace {

struct Rng {
  quint64 s;
  quint64 next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // n must be positive; with n = 60 the modulo gives a minute from 0 to 59.
  int below(int n) { return int(next() % quint64(n)); }
};

const char16_t* const kAnswers[5][4] = {
    {u"和客户的会谈很顺利，得到了新的合作机会。", u"认识了一位很有经验的朋友。", u"读完了一本好书，收获很多。",
     u"锻炼了一个小时，精神很好。"},
    {u"时间安排还不够紧凑。", u"开会前的准备不充分。", u"和家人沟通的时间太少。", u"晚上睡得太晚。"},
    {u"把明天的计划写下来，按优先级去做。", u"每天早起半小时读书。", u"主动联系老同学。", u"把项目拆成小步骤。"},
    {u"不能再拖延重要的事情。", u"不能答应做不到的事。", u"不能只顾工作忽视身体。", u"不能情绪化地回复邮件。"},
    {u"保持耐心，享受每一天的进步。", u"专注当下，认真做好每件事。", u"多听少说，心态平和。", u"和团队一起庆祝小成功。"},
};

// The template with an answer after each question.
QString answeredPage(Rng& rng) {
  QString page = FiveQuestionsTemplate();
  // Questions are filled from 5 down to 1, so an insertion only moves text that lies after the
  // markers still to be found.
  for (int q = 4; q >= 0; --q) {
    const QString marker = QString::number(q + 1) + u'、';
    const qsizetype at = page.indexOf(marker);
    const qsizetype end = page.indexOf(u'？', at);
    if (at < 0 || end < 0) continue;
    page.insert(end + 1, QStringLiteral("<br>") + QString::fromUtf16(kAnswers[q][rng.below(4)]));
  }
  return page;
}

}  // namespace

Result<DemoTodayOutcome> GenerateDemoFiveQuestions(db::Database& db, const QString& workRoot,
                                                   const DemoTodayOptions& options) {
  if (options.days < 1 || options.days > kMaxDemoDays)
    return Result<DemoTodayOutcome>::fail(QStringLiteral("days: 1 to %1").arg(kMaxDemoDays));
  const QDateTime now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
  Rng rng{options.seed * 2654435761u + 17};
  QDateTime savedAt;
  docs::DocumentService documents(db, workRoot, [&savedAt] { return savedAt; });
  TodayService service(db, documents, [&savedAt] { return savedAt; });
  DemoTodayOutcome out;
  Status st = db.transaction([&]() -> Status {
    // Days run from the oldest, `days` back, up to yesterday; today itself never gets a page.
    for (int back = options.days; back >= 1; --back) {
      const QDate day = now.date().addDays(-back);
      savedAt = QDateTime(day, QTime(21, rng.below(60)));
      auto saved = service.saveFiveQuestions(day, answeredPage(rng));
      if (!saved) return Status::fail(saved.error());
      ++out.pages;
      if (saved->created) ++out.created;
    }
    return Status::ok();
  });
  if (!st) return Result<DemoTodayOutcome>::fail(st.error());
  return Result<DemoTodayOutcome>::ok(out);
}

}  // namespace velora::today
