/*
 * Exercises the today service and its helpers: the daily five-questions page (template, save and
 * load, labelling, folders, password locks), the dream-picture board, the day's agenda entries and
 * the to-do pager. Each fixture test opens a fresh enciphered database in a temporary directory
 * and builds the schema. It then wires a document service and a today service to that same
 * database, so documents written by one are read back through the other. Both services read the
 * fixture's now_ through a lambda, so a test can move the clock between calls. The plain TEST
 * cases check helpers that need no database.
 */
#include "today/todayservice.h"

#include "calendar/lunar.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "documents/documentservice.h"
#include "labels/labels.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "test_text.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::today;

namespace {


class TodayTest : public ::testing::Test {
 protected:
  // Key state is reset before the database is opened, so every test starts from the same keys
  // whatever earlier tests did.
  void SetUp() override {
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    auto r = db::Database::open(dir_.filePath(QStringLiteral("today.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    db_ = std::move(*r);
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
    // The clock lambdas capture this rather than a copy of now_, so a later assignment to now_
    // changes the timestamps both services record; docs_ must exist before service_, which keeps a
    // reference to it.
    docs_ = std::make_unique<docs::DocumentService>(*db_, dir_.path(), [this] { return now_; });
    service_ = std::make_unique<TodayService>(*db_, *docs_, [this] { return now_; });
  }

  // On a failed query this records a non-fatal failure and returns -1, so the caller's comparison
  // also fails instead of dereferencing an error.
  qint64 count(const QString& sql, const db::Params& params = {}) {
    auto v = db_->scalar(sql, params);
    EXPECT_TRUE(v.isOk());
    return v ? v->toLongLong() : -1;
  }

  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<docs::DocumentService> docs_;
  std::unique_ptr<TodayService> service_;
  // A fixed clock lets tests compare created and updated stamps for exact equality.
  QDateTime now_{QDate(2026, 5, 20), QTime(21, 5, 0)};
};

// The template is a bare fragment: it opens with a charset META line and carries no html or head
// element.
TEST(TodayTexts, DayTitleAndTemplate) {
  EXPECT_EQ(DayTitle(QDate(2026, 5, 2)), S(u"2026年05月02日成功五问"));
  const QString page = FiveQuestionsTemplate();
  EXPECT_TRUE(page.startsWith(QStringLiteral("<META http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">")));
  EXPECT_FALSE(page.contains(QStringLiteral("<html"), Qt::CaseInsensitive));
  EXPECT_FALSE(page.contains(QStringLiteral("<head"), Qt::CaseInsensitive));
  // Five questions in order, the fourth behind an upper-case paragraph tag, each ending in "？".
  qsizetype at = page.indexOf(S(u"1、"));
  ASSERT_GE(at, 0);
  // Each search starts at the previous match, so the questions must appear in this order; the
  // character just before each marker must be the full-width question mark that ends the previous
  // question.
  for (const char16_t* next : {u"<p>2、", u"<p>3、", u"<P>4、", u"<p>5、"}) {
    const qsizetype n = page.indexOf(S(next), at);
    ASSERT_GT(n, at) << QString::fromUtf16(next).toStdString();
    EXPECT_EQ(page.at(n - 1), u'？');
    at = n;
  }
  EXPECT_TRUE(page.endsWith(S(u"？</body>")));
}

// An unsaved day reports saved() false and hands back the template unchanged, not an empty string.
TEST_F(TodayTest, ADayWithoutAPageGetsTheTemplate) {
  auto page = service_->loadFiveQuestions(QDate(2026, 5, 20));
  ASSERT_TRUE(page.isOk()) << page.error().toStdString();
  EXPECT_FALSE(page->saved());
  EXPECT_EQ(page->html, FiveQuestionsTemplate());
}

// On an empty database the first save both creates the document and creates the label.
TEST_F(TodayTest, SavedPageComesBackForItsDayOnlyAsALabelledEncipheredDocument) {
  const QDate day(2026, 5, 20);
  const QString html = S(u"<body>1、今天学会了坚持<p>2、早起</body>");
  auto saved = service_->saveFiveQuestions(day, html);
  ASSERT_TRUE(saved.isOk()) << saved.error().toStdString();
  EXPECT_TRUE(saved->created);
  EXPECT_TRUE(saved->labelCreated);

  auto page = service_->loadFiveQuestions(day);
  ASSERT_TRUE(page.isOk());
  EXPECT_EQ(page->id, saved->id);
  EXPECT_TRUE(page->html.contains(S(u"今天学会了坚持")));
  EXPECT_EQ(page->updated, now_);
  // Pages are keyed by day, so the following day still has no page.
  EXPECT_FALSE(service_->loadFiveQuestions(day.addDays(1))->saved());

  // The title is stored enciphered and the document tree shows the plain day title at the top.
  auto stored = db_->scalar(QStringLiteral("select title from dydoc where id=?"), {saved->id});
  // The raw column differs from the day title, while the document service returns the plain title,
  // so the title is enciphered on disk and deciphered on read; parentId 0 means top level.
  EXPECT_NE(stored->toString(), DayTitle(day));
  auto node = docs_->node(saved->id);
  ASSERT_TRUE(node.isOk());
  EXPECT_EQ(node->title, DayTitle(day));
  EXPECT_EQ(node->parentId, 0);
  EXPECT_EQ(node->kind, docs::NodeKind::Article);
  auto labelled = ItemsWithLabel(*db_, LabelSet::Documents, S(kFiveQuestionsLabel));
  ASSERT_TRUE(labelled.isOk());
  EXPECT_EQ(*labelled, QList<qint64>{saved->id});
}

// After the clock moves 600 seconds, the second save reuses the id, keeps the first creation stamp
// and moves only the update stamp; exactly one document, one label link and one label row remain.
TEST_F(TodayTest, SavingTwiceUpdatesTheSameDocumentWithOneLink) {
  const QDate day(2026, 5, 20);
  const QDateTime first = now_;
  auto a = service_->saveFiveQuestions(day, QStringLiteral("<body>first</body>"));
  now_ = now_.addSecs(600);
  auto b = service_->saveFiveQuestions(day, QStringLiteral("<body>second</body>"));
  ASSERT_TRUE(a.isOk() && b.isOk());
  EXPECT_EQ(a->id, b->id);
  EXPECT_FALSE(b->created);
  EXPECT_FALSE(b->labelCreated);
  EXPECT_EQ(count(QStringLiteral("select count(*) from dydoc")), 1);
  EXPECT_EQ(count(QStringLiteral("select count(*) from doclinkplace where docid=?"), {a->id}), 1);
  EXPECT_EQ(count(QStringLiteral("select count(*) from docplaces")), 1);
  auto node = docs_->node(a->id);
  EXPECT_EQ(node->created, first);
  EXPECT_EQ(node->updated, now_);
  EXPECT_TRUE(service_->loadFiveQuestions(day)->html.contains(QStringLiteral("second")));
}

TEST_F(TodayTest, NewPageTakesTheNextIdAndAnExistingLabelIsReused) {
  // The folder takes id 1, so the page's id 2 shows that folders and pages draw from one id
  // sequence.
  ASSERT_TRUE(docs_->newFolder(0).isOk());  // id 1
  // A label inserted by hand beforehand is found and reused, so labelCreated stays false and no
  // second label row appears.
  ASSERT_TRUE(db_->exec(QStringLiteral("insert into docplaces (placesname,subplaces) values (?,'')"),
                        {S(kFiveQuestionsLabel)}));
  auto saved = service_->saveFiveQuestions(QDate(2026, 5, 19), QStringLiteral("<body>x</body>"));
  ASSERT_TRUE(saved.isOk());
  EXPECT_EQ(saved->id, 2);
  EXPECT_FALSE(saved->labelCreated);
  EXPECT_EQ(count(QStringLiteral("select count(*) from docplaces")), 1);
}

// Saving again updates the content but does not move the page back to the top level.
TEST_F(TodayTest, APageMovedIntoAFolderStaysThereWhenSavedAgain) {
  const QDate day(2026, 5, 20);
  auto saved = service_->saveFiveQuestions(day, QStringLiteral("<body>a</body>"));
  auto folder = docs_->newFolder(0);
  ASSERT_TRUE(saved.isOk() && folder.isOk());
  ASSERT_TRUE(docs_->move(saved->id, *folder).isOk());
  ASSERT_TRUE(service_->saveFiveQuestions(day, QStringLiteral("<body>b</body>")).isOk());
  EXPECT_EQ(docs_->node(saved->id)->parentId, *folder);
}

TEST_F(TodayTest, ABlankStoredPageLoadsTheTemplate) {
  auto saved = service_->saveFiveQuestions(QDate(2026, 5, 20), QStringLiteral("<body>a</body>"));
  ASSERT_TRUE(saved.isOk());
  // Overwriting the stored body with whitespace makes the page count as saved yet still load the
  // template.
  ASSERT_TRUE(db_->exec(QStringLiteral("update dydoc set filemsg=? where id=?"), {QByteArray("  "), saved->id}));
  auto page = service_->loadFiveQuestions(QDate(2026, 5, 20));
  EXPECT_TRUE(page->saved());
  EXPECT_EQ(page->html, FiveQuestionsTemplate());
}

// Once the page has a password and all documents are locked, loading hides the text and saving is
// refused with the kPageLocked error; after unlock, both work again.
TEST_F(TodayTest, APasswordProtectedPageIsNeitherShownNorOverwrittenUntilOpened) {
  const QDate day(2026, 5, 20);
  auto saved = service_->saveFiveQuestions(day, S(u"<body>私密的答案</body>"));
  ASSERT_TRUE(saved.isOk());
  ASSERT_TRUE(docs_->setPassword(saved->id, QStringLiteral("pw"), QStringLiteral("pw")).isOk());
  ASSERT_TRUE(docs_->lockAll().isOk());

  auto page = service_->loadFiveQuestions(day);
  ASSERT_TRUE(page.isOk());
  EXPECT_TRUE(page->locked);
  EXPECT_FALSE(page->html.contains(S(u"私密的答案")));
  auto refused = service_->saveFiveQuestions(day, QStringLiteral("<body>over</body>"));
  ASSERT_FALSE(refused.isOk());
  EXPECT_EQ(refused.error(), S(kPageLocked));

  ASSERT_TRUE(docs_->unlock(saved->id, QStringLiteral("pw")).isOk());
  page = service_->loadFiveQuestions(day);
  EXPECT_FALSE(page->locked);
  EXPECT_TRUE(page->html.contains(S(u"私密的答案")));
  EXPECT_TRUE(service_->saveFiveQuestions(day, QStringLiteral("<body>over</body>")).isOk());
}

TEST_F(TodayTest, DreamBoardAddGoalAndDelete) {
  // Seed resources must be initialised before SeedTemplate, which supplies the five starting
  // pictures.
  InitSeedResources();
  ASSERT_TRUE(SeedTemplate(*db_, now_.date()).isOk());
  auto seeded = service_->dreamPictures();
  ASSERT_TRUE(seeded.isOk());
  ASSERT_EQ(seeded->size(), 5);
  EXPECT_FALSE(service_->pictureBytes(seeded->first().id)->isEmpty());

  const QString file = dir_.filePath(QStringLiteral("我的梦想.PNG"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("\x89PNG fake");
  f.close();
  // Adding a picture lower-cases the extension, uses the file name as the goal and stores the
  // bytes exactly as read.
  auto added = service_->addPicture(file);
  ASSERT_TRUE(added.isOk()) << added.error().toStdString();
  EXPECT_EQ(added->extension, QStringLiteral("png"));
  EXPECT_EQ(added->goal, S(u"我的梦想.PNG"));
  EXPECT_EQ(*service_->pictureBytes(added->id), QByteArray("\x89PNG fake"));

  // A goal with a colon and double quotes must round-trip unchanged.
  ASSERT_TRUE(service_->setGoal(added->id, S(u"目标：买房 \"全款\"")).isOk());
  EXPECT_EQ(service_->dreamPictures()->last().goal, S(u"目标：买房 \"全款\""));
  ASSERT_TRUE(service_->removePicture(added->id).isOk());
  EXPECT_EQ(service_->dreamPictures()->size(), 5);
  // A file that does not exist makes addPicture fail.
  EXPECT_FALSE(service_->addPicture(dir_.filePath(QStringLiteral("missing.jpg"))).isOk());
}

// With no pictures the index is -1; otherwise every draw must fall in 0 to n-1.
TEST(TodayBoard, RandomIndexStaysInRange) {
  EXPECT_EQ(RandomPictureIndex(0), -1);
  for (int i = 0; i < 50; ++i) {
    const int k = RandomPictureIndex(5);
    EXPECT_GE(k, 0);
    EXPECT_LT(k, 5);
  }
}

// A task spanning the day is listed with its progress, while a task that ended the day before is
// not. Contacts with the alert flag off are skipped even when their lunar or solar birthday
// matches. The shown contact's lunar birthday sorts before the task, and no festival entries are
// added.
TEST_F(TodayTest, DayEntriesCoverTasksAndShownContactsButNoFestivals) {
  // Mid-autumn 2026: a lunar birthday of the fifteenth of the eighth month lands here.
  const QDate day = *LunarToSolarDate(2026, 8, 15);
  auto add = [this](const QString& sql, const db::Params& p) { ASSERT_TRUE(db_->exec(sql, p).isOk()); };
  const QString row = QStringLiteral("insert into rctable (groupid,rctitle,startdate,enddate,rwjindw,isgroup) "
                                     "values (1,?,?,?,?,0)");
  add(row, {S(u"跨天"), QDateTime(day.addDays(-1), QTime(9, 0)), QDateTime(day.addDays(1), QTime(9, 0)), 100});
  add(row, {S(u"昨天"), QDateTime(day.addDays(-1), QTime(9, 0)), QDateTime(day.addDays(-1), QTime(10, 0)), 0});
  const QString person = QStringLiteral("insert into userinfo (uname,uhsr,udtfmt,uisalart,kzfield2,nodetype) "
                                        "values (?,?,?,?,'2',1)");
  add(person, {S(u"阿月"), QStringLiteral("1990-08-15"), S(u"阴历"), 1});
  add(person, {S(u"不提醒"), QStringLiteral("1990-08-15"), S(u"阴历"), 0});
  // The solar birth date copies the month and day of the chosen day with a fixed year, so only the
  // alert flag keeps it out.
  add(person, {S(u"阳历不提醒"), day.toString(QStringLiteral("1990-MM-dd")), S(u"阳历"), 0});

  const DayEntries entries = LoadDayEntries(*db_, day);
  EXPECT_TRUE(entries.errors.isEmpty());
  QStringList titles;
  for (const auto& item : entries.items) titles << item.title;
  EXPECT_EQ(titles, (QStringList{S(u"阿月-阴历生日"), S(u"跨天")}));
  EXPECT_EQ(entries.items.last().progress, 100);
}

// Expected order: appointment, solar birthday, lunar birthday, anniversary, then the calendar
// task.
TEST_F(TodayTest, DayEntriesComeAppointmentsBirthdaysAnniversariesThenTasks) {
  const QDate day(2026, 3, 10);
  auto add = [this](const QString& sql, const db::Params& p) {
    EXPECT_TRUE(db_->exec(sql, p).isOk());
    return db_->lastInsertId();
  };
  add(QStringLiteral("insert into rctable (groupid,rctitle,startdate,enddate,isgroup) values (1,?,?,?,0)"),
      {S(u"早会"), QDateTime(day, QTime(7, 0)), QDateTime(day, QTime(8, 0))});
  const QString person = QStringLiteral("insert into userinfo (uname,uhsr,udtfmt,uisalart,ujhjnr,jnrtx,kzfield2,"
                                        "nodetype) values (?,?,?,?,?,?,'2',1)");
  // This contact has only an anniversary with its reminder on; its row id becomes the group of the
  // appointment inserted below.
  const qint64 wed = add(person, {S(u"纪念"), QString(), S(u"阳历"), 0, QStringLiteral("2000-03-10"), 1});
  // The lunar birth date is built from the day's own lunar month and day, zero-padded to two
  // digits, so it matches whatever lunar date the day falls on.
  add(person, {S(u"阴生"), QStringLiteral("1990-%1").arg(QStringLiteral("%1-%2")
                                                       .arg(GetLunarMonth(day), 2, 10, QChar(u'0'))
                                                       .arg(GetLunarDay(day), 2, 10, QChar(u'0'))),
               S(u"阴历"), 1, QString(), 0});
  add(person, {S(u"阳生"), QStringLiteral("1990-03-10"), S(u"阳历"), 1, QString(), 0});
  add(QStringLiteral("insert into usertable (groupid,title,startdate,enddate,alarmtime,gqwtx) values (?,?,?,?,?,0)"),
      {wed, S(u"请联系:纪念"), QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(11, 0))});

  const DayEntries entries = LoadDayEntries(*db_, day);
  QStringList titles;
  QList<int> marks;
  for (const auto& item : entries.items) {
    titles << item.title;
    // An entry without marks contributes -1.
    marks << item.marks.value(0, -1);
  }
  EXPECT_EQ(titles, (QStringList{S(u"请联系:纪念"), S(u"阳生-阳历生日"), S(u"阴生-阴历生日"), S(u"纪念-婚纪念日"),
                                 S(u"早会")}));
  // Appointment 11, birthdays 8, and the anniversary with the birthday's image too.
  EXPECT_EQ(marks.mid(0, 4), (QList<int>{11, 8, 8, 8}));
}

// One lunar birthday stored as month 6 day 10 must match both the leap-month day and the ordinary
// one, and nothing on the neighbouring day.
TEST_F(TodayTest, ALunarBirthdayAlsoFallsOnItsLeapTwin) {
  // 2025 repeats its sixth month: 2025-08-03 is 闰六月初十, 2025-07-04 the ordinary 六月初十.
  ASSERT_EQ(GetLunarDateCode(QDate(2025, 8, 3)), -610);
  ASSERT_EQ(GetLunarDateCode(QDate(2025, 7, 4)), 610);
  ASSERT_TRUE(db_->exec(QStringLiteral("insert into userinfo (uname,uhsr,udtfmt,uisalart,kzfield2,nodetype) "
                                       "values (?,'1980-06-10',?,1,'2',1)"),
                        {S(u"阿六"), S(u"阴历")})
                  .isOk());
  for (const QDate& day : {QDate(2025, 8, 3), QDate(2025, 7, 4)}) {
    QStringList titles;
    for (const auto& item : LoadDayEntries(*db_, day).items) titles << item.title;
    EXPECT_EQ(titles, QStringList{S(u"阿六-阴历生日")}) << day.toString(Qt::ISODate).toStdString();
  }
  EXPECT_TRUE(LoadDayEntries(*db_, QDate(2025, 8, 2)).items.isEmpty());
}

// Pages hold three entries; a down move only advances while a later page exists. With 7 entries: 0
// gives 3, down to 3 gives 3, down to 6 gives 7-6=1, and another down stays at 6. If the list
// shrinks under the position, the start falls back to the last page that still has entries: at 6
// with 5 entries it becomes 3, showing 2.
TEST(TodoPaging, StepsThreeAtATimeAndFollowsAShrinkingList) {
  struct Step {
    const char* what;
    int count;      // entries in the list at this step
    char move;      // 'd' down, 'u' up, '-' none, before the page is taken
    TodoPager::Span expect;
  };
  const Step steps[] = {
      {"empty list", 0, '-', {0, 0}},
      {"first page", 7, '-', {0, 3}},
      {"down", 7, 'd', {3, 3}},
      {"down to the last, short page", 7, 'd', {6, 1}},
      {"down past the end stays", 7, 'd', {6, 1}},
      {"up", 7, 'u', {3, 3}},
      {"up", 7, 'u', {0, 3}},
      {"up at the top stays", 7, 'u', {0, 3}},
      {"exactly three: no second page", 3, 'd', {0, 3}},
      {"grow and go down", 8, 'd', {3, 3}},
      {"down again", 8, 'd', {6, 2}},
      {"list shrank under the position", 5, '-', {3, 2}},
      {"shrank to three", 3, '-', {0, 3}},
      {"emptied", 0, '-', {0, 0}},
      {"refilled starts at the top", 4, '-', {0, 3}},
  };
  // One pager carries its position across all steps, so each expectation depends on every step
  // before it.
  TodoPager pager;
  for (const Step& s : steps) {
    if (s.move == 'd') pager.down(s.count);
    if (s.move == 'u') pager.up();
    EXPECT_EQ(pager.page(s.count), s.expect) << s.what;
  }
  TodoPager fresh;
  // A fresh pager cannot go up; it can go down only when more than three entries exist, so 4
  // allows it and 3 does not.
  EXPECT_FALSE(fresh.canGoUp());
  EXPECT_TRUE(fresh.canGoDown(4));
  EXPECT_FALSE(fresh.canGoDown(3));
}

}  // namespace
