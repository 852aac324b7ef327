/*
 * Tests calendar day styles. Rows of the daystyle table hold an enciphered name, colour text, an
 * icon file name and the icon bytes, and loading turns them into DayStyle values. The fixture
 * resets keys to their defaults, creates a fresh encrypted database with the full schema and an
 * AppPaths rooted in a temporary home, and inserts rows directly through addStyle. Tests cover
 * parsing and writing colour text; loading with and without restoring icon files into the style
 * folder; delete rules; and the save path's name checks, id choice, picture copying and failure
 * messages.
 */
#include "calendar/daystyles.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "storage/template.h"
#include "test_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;

namespace {


// Starts with the four bytes of an ICO header and is longer than ten bytes, so loading writes it
// out as an icon; a ten-byte blob elsewhere is refused.
const QByteArray kIcoBytes = QByteArrayLiteral("\x00\x00\x01\x00 an icon, more than ten bytes");
// Placed in the default icon file so the tests can recognise a save that fell back to it.
const QByteArray kDefaultIconBytes = QByteArrayLiteral("default calendar icon bytes");

class DayStylesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keys are reset first, so FieldKey and the enciphered names match whatever an earlier test
    // changed.
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    // AppPaths is rooted in a home folder under the temp dir; the style folder lives beneath it.
    paths_ = std::make_unique<AppPaths>(dir_.filePath(QStringLiteral("home")));
    auto r = db::Database::open(dir_.filePath(QStringLiteral("styles.lcg")), QByteArrayLiteral("styles-key"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    db_ = std::move(*r);
    // CreateSchema builds the daystyle and mytask tables that the tests write to.
    ASSERT_TRUE(db::CreateSchema(*db_));
  }

  db::Database& db() { return *db_; }
  const AppPaths& paths() const { return *paths_; }
  // Joined by plain concatenation, which relies on StyleFolder ending in a separator.
  QString styleFile(const QString& name) const { return StyleFolder(paths()) + name; }

  // Inserts a row directly, bypassing SaveDayStyle. selected is 1, username is empty, and the name
  // is enciphered with FieldKey as stored rows are.
  void addStyle(int id, const QString& name, const QString& colour, const QString& icon, bool builtIn,
                const QByteArray& img = kIcoBytes) {
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO daystyle (id, myname, mycolor, myimg, selected, systemdef, "
                                         "username, img) VALUES (?, ?, ?, ?, 1, ?, '', ?)"),
                          {id, *HexEncrypt(name, FieldKey()), colour, icon, builtIn, img}));
  }
  void writeFile(const QString& path, const QByteArray& bytes) {
    // Creates the parent folders first, since the style folder does not exist until something
    // writes into it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Fetches one daystyle row by id and records a failure unless exactly one matches; in that case
  // it returns an empty Row.
  db::Row row(int id) {
    auto r = db().query(QStringLiteral("SELECT * FROM daystyle WHERE id = ?"), {id});
    EXPECT_TRUE(r.isOk());
    EXPECT_EQ(r->size(), 1);
    return r->isEmpty() ? db::Row() : r->first();
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<db::Database> db_;
};

}  // namespace

// --- Colours ---

TEST(StyleColours, StoredTextsReadAndWriteBack) {
  struct Case {
    const char* text;
    quint32 value;
    const char* written;  // what StyleColourText gives for the value
  };
  // Names match without regard to case, hex is $ plus eight digits in either case, a negative
  // decimal is a system colour, and 0x hex is read too. Written text prefers a name, then $ with
  // uppercase digits.
  const Case cases[] = {
      {"clWhite", 0x00FFFFFF, "clWhite"},
      {"CLWHITE", 0x00FFFFFF, "clWhite"},
      {"$008080FF", 0x008080FF, "$008080FF"},
      {"$00ff9bcd", 0x00FF9BCD, "$00FF9BCD"},
      {"$000000FF", 0x000000FF, "clRed"},        // a value with a name is written by name
      {"clLtGray", 0x00C0C0C0, "clSilver"},      // an alias reads, the main name is written
      {"clWindow", 0xFF000005, "clWindow"},
      {"-16777211", 0xFF000005, "clWindow"},     // a system colour stored as a negative decimal
      {"255", 0x000000FF, "clRed"},
      {"0x00123456", 0x00123456, "$00123456"},
      {"clNone", 0x1FFFFFFF, "clNone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto colour = ParseStyleColour(QLatin1String(c.text));
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(colour->value, c.value);
    EXPECT_EQ(StyleColourText(*colour), QLatin1String(c.written));
  }
  // Refused: empty text, unknown names, bad hex digits, trailing junk and nine hex digits.
  for (const char* bad : {"", "clNoSuchColour", "$GG", "12abc", "$1FFFFFFFF"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseStyleColour(QLatin1String(bad)).has_value());
  }
  // "$00BBGGRR": the low byte is red.
  const StyleColour pink = *ParseStyleColour(QStringLiteral("$008080FF"));
  EXPECT_EQ(pink.red(), 0xFF);
  EXPECT_EQ(pink.green(), 0x80);
  EXPECT_EQ(pink.blue(), 0x80);
  // fromRgb packs blue high and red low, so (0x37, 0xFF, 0x37) gives 0x0037FF37.
  EXPECT_EQ(StyleColour::fromRgb(0x37, 0xFF, 0x37).value, 0x0037FF37u);
  // A named system colour reports its system index: clBtnFace gives 15.
  EXPECT_TRUE(ParseStyleColour(QStringLiteral("clBtnFace"))->isSystem());
  EXPECT_EQ(ParseStyleColour(QStringLiteral("clBtnFace"))->systemIndex(), 15);
}

// --- Loading ---

TEST_F(DayStylesTest, TheSeededStylesLoadInIdOrderWithNamesDecipheredAndIconsRestored) {
  ASSERT_TRUE(SeedTemplate(db(), QDate(2025, 3, 14)));
  // ReloadStyles both loads the rows and writes their icons into the style folder.
  auto styles = ReloadStyles(db(), paths());
  ASSERT_TRUE(styles.isOk()) << styles.error().toStdString();
  QList<int> ids;
  for (const DayStyle& s : *styles) ids << s.id;
  // Styles come in id order; the seeded ids skip 5 to 7.
  EXPECT_EQ(ids, (QList<int>{1, 2, 3, 4, 8, 9, 10, 11, 12}));
  // Index 1 of the list is the style with id 2.
  const DayStyle& important = styles->at(1);
  EXPECT_EQ(important.name, S(u"重要"));
  EXPECT_EQ(important.colourText, QStringLiteral("$008080FF"));
  EXPECT_EQ(important.colour.red(), 0xFF);
  EXPECT_EQ(important.iconName, S(u"重要.ico"));
  EXPECT_TRUE(important.systemDefined);
  EXPECT_TRUE(important.selected);
  EXPECT_EQ(styles->at(0).colour.value, 0x00FFFFFFu);  // clWhite
  // Every icon was written from its row into res/style/.
  for (const DayStyle& s : *styles) {
    SCOPED_TRACE(s.iconName.toStdString());
    EXPECT_EQ(readFile(styleFile(s.iconName)), s.icon);
    EXPECT_EQ(StyleIconPath(paths(), s), styleFile(s.iconName));
    EXPECT_TRUE(StyleIconShown(StyleIconPath(paths(), s)));
  }
  // StylePosition maps an id to its index in the list: id 8 sits at index 4, and an absent id
  // gives nullopt.
  EXPECT_EQ(StylePosition(*styles, 8), 4);
  EXPECT_EQ(StylePosition(*styles, 5), std::nullopt);
}

TEST_F(DayStylesTest, AMissingIconFileIsWrittenBackButAnExistingOneIsLeftAlone) {
  // Four styles: one with no file yet, one whose file the user replaced, one with too few icon
  // bytes, and one whose icon name climbs out of the folder.
  addStyle(1, S(u"甲"), QStringLiteral("clWhite"), S(u"甲.ico"), false);
  addStyle(2, S(u"乙"), QStringLiteral("clWhite"), S(u"乙.ico"), false);
  addStyle(3, S(u"丙"), QStringLiteral("clWhite"), S(u"丙.ico"), false, QByteArrayLiteral("0123456789"));  // 10 bytes
  addStyle(4, S(u"丁"), QStringLiteral("clWhite"), QStringLiteral("../escape.ico"), false);
  writeFile(styleFile(S(u"乙.ico")), QByteArrayLiteral("the user's own picture"));

  // The options page's reload touches no file.
  ASSERT_TRUE(LoadDayStyles(db()).isOk());
  EXPECT_FALSE(QFile::exists(styleFile(S(u"甲.ico"))));

  auto styles = ReloadStyles(db(), paths());
  ASSERT_TRUE(styles.isOk());
  // ReloadStyles writes the missing file from the row's bytes.
  EXPECT_EQ(readFile(styleFile(S(u"甲.ico"))), kIcoBytes);
  // An existing file is kept, even though its bytes differ from the row's.
  EXPECT_EQ(readFile(styleFile(S(u"乙.ico"))), QByteArrayLiteral("the user's own picture"));
  EXPECT_FALSE(QFile::exists(styleFile(S(u"丙.ico"))));  // 10 bytes is too few to be an icon
  EXPECT_FALSE(QFile::exists(paths().file(QStringLiteral("res/escape.ico"))));  // never outside the folder
  // Without a file the style shows the default icon.
  EXPECT_EQ(StyleIconPath(paths(), styles->at(2)), styleFile(S(u"默认日历.ico")));
  // Index 3 holds the style whose icon name escapes the folder; it also gets the default icon
  // path.
  EXPECT_EQ(StyleIconPath(paths(), styles->at(3)), styleFile(S(u"默认日历.ico")));
}

TEST_F(DayStylesTest, OnlyIcoPicturesShowAMark) {
  // Only the .ico extension, in any case, counts as shown; other extensions and none do not.
  EXPECT_TRUE(StyleIconShown(QStringLiteral("/x/res/style/a.ico")));
  EXPECT_TRUE(StyleIconShown(QStringLiteral("/x/res/style/a.ICO")));
  EXPECT_FALSE(StyleIconShown(QStringLiteral("/x/res/style/a.png")));
  EXPECT_FALSE(StyleIconShown(QStringLiteral("/x/res/style/a")));
}

TEST_F(DayStylesTest, AnUnreadableColourIsPaintedInTheWindowColour) {
  // An unreadable colour keeps its text, but its value falls back to the window system colour.
  addStyle(1, S(u"怪"), QStringLiteral("purple-ish"), QStringLiteral("a.ico"), false);
  auto styles = LoadDayStyles(db());
  ASSERT_TRUE(styles.isOk());
  EXPECT_EQ(styles->first().colour.systemIndex(), kSystemColourWindow);
  EXPECT_EQ(styles->first().colourText, QStringLiteral("purple-ish"));
}

// --- Deleting ---

TEST_F(DayStylesTest, BuiltInStylesCannotBeDeletedOthersCanAndTheirIdIsThenUnknown) {
  addStyle(1, S(u"无"), QStringLiteral("clWhite"), S(u"无.ico"), true);
  addStyle(2, S(u"重要"), QStringLiteral("$008080FF"), S(u"重要.ico"), false);
  // A task that refers to style 2 does not block deleting it.
  ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO mytask (rctitle, styletype) VALUES ('t', 2)")));

  auto styles = *LoadDayStyles(db());
  // CheckDeleteStyle decides from the loaded style alone: a built-in style is refused with a
  // message, any other gets a confirmation prompt.
  const StyleDeleteCheck builtIn = CheckDeleteStyle(styles.at(0));
  EXPECT_FALSE(builtIn.allowed);
  EXPECT_EQ(builtIn.message, S(u"系统默认不能删除！"));
  const StyleDeleteCheck own = CheckDeleteStyle(styles.at(1));
  EXPECT_TRUE(own.allowed);
  EXPECT_EQ(own.message, S(u"确认删除此日历类型吗？"));

  // DeleteDayStyle repeats the built-in refusal with the same text, and it fails for an id that
  // does not exist.
  const Status refused = DeleteDayStyle(db(), 1);
  EXPECT_FALSE(refused.isOk());
  EXPECT_EQ(refused.error(), S(u"系统默认不能删除！"));
  EXPECT_FALSE(DeleteDayStyle(db(), 77).isOk());

  ASSERT_TRUE(DeleteDayStyle(db(), 2));
  styles = *LoadDayStyles(db());
  EXPECT_EQ(styles.size(), 1);
  // The task keeps style 2, which the schedule no longer finds (window colour, first image).
  EXPECT_EQ(db().scalar(QStringLiteral("SELECT styletype FROM mytask"))->toInt(), 2);
  EXPECT_EQ(StylePosition(styles, 2), std::nullopt);
}

// --- The dialog ---

TEST_F(DayStylesTest, NameChecksRefuseEmptyAndTakenNamesWithTheProgramsTexts) {
  addStyle(1, S(u"无"), QStringLiteral("clWhite"), S(u"无.ico"), true);
  addStyle(2, S(u"会议"), QStringLiteral("$009BBCFF"), S(u"会议.ico"), false);

  struct Case {
    std::optional<int> id;
    const char16_t* name;
    const char16_t* message;
  };
  // Blank or whitespace-only names are refused, and names are trimmed before the taken-name check.
  // The new-style and edit messages differ in spacing and quotes.
  const Case cases[] = {
      {std::nullopt, u"   ", u"请输入日历名称！"},
      {2, u"", u"请输入日历名称！"},
      {std::nullopt, u"会议", u"新建日历名称 \"会议\" 已经存在,请重新输入！"},
      {std::nullopt, u" 会议 ", u"新建日历名称 \"会议\" 已经存在,请重新输入！"},
      {2, u"无", u"新建日历名称\"无已经存在,请重新输入！"},  // no closing quote when editing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.name).toStdString());
    // Each refused save must ask to focus the name field.
    const DayStyleSaveOutcome out = SaveDayStyle(db(), paths(), {c.id, S(c.name), StyleColour{}, {}});
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.focusName);
    EXPECT_EQ(out.message, S(c.message));
  }
  EXPECT_EQ(LoadDayStyles(db())->size(), 2);  // nothing was written

  // Keeping its own name is accepted.
  const DayStyleSaveOutcome same =
      SaveDayStyle(db(), paths(), {2, S(u"会议"), StyleColour::fromRgb(0, 0, 255), {}});
  EXPECT_TRUE(same.ok) << same.message.toStdString();
  EXPECT_EQ(row(2).text(QStringLiteral("mycolor")), QStringLiteral("clBlue"));
}

TEST_F(DayStylesTest, ANewStyleGetsTheNextIdAnEncipheredNameAndItsPictureCopiedUnderItsName) {
  // A default icon file must exist for a save without a picture to copy its bytes into the row.
  writeFile(styleFile(S(u"默认日历.ico")), kDefaultIconBytes);
  // The first style of an empty table gets id 1; with no picture it takes the default icon.
  const DayStyleSaveOutcome first =
      SaveDayStyle(db(), paths(), {std::nullopt, S(u"新日历"), *ParseStyleColour(QStringLiteral("$00FFC993")), {}});
  ASSERT_TRUE(first.ok) << first.message.toStdString();
  EXPECT_EQ(first.id, 1);
  db::Row r = row(1);
  EXPECT_EQ(r.text(QStringLiteral("myname")), *HexEncrypt(S(u"新日历"), FieldKey()));
  EXPECT_EQ(r.text(QStringLiteral("mycolor")), QStringLiteral("$00FFC993"));
  EXPECT_EQ(r.text(QStringLiteral("myimg")), S(u"默认日历.ico"));
  EXPECT_EQ(r.blob(QStringLiteral("img")), kDefaultIconBytes);
  EXPECT_EQ(r.integer(QStringLiteral("selected")), 1);
  EXPECT_EQ(r.integer(QStringLiteral("systemdef")), 0);

  // A built-in row at id 12 makes the next new id 13: new ids follow the largest existing one.
  addStyle(12, S(u"运动"), QStringLiteral("$0037FF37"), S(u"运动.ico"), true);
  const QString picked = dir_.filePath(QStringLiteral("picked.png"));
  writeFile(picked, QByteArrayLiteral("a png picture"));
  // The picked picture is copied under the style's name with the picture's own extension, and its
  // bytes also go into the row.
  const DayStyleSaveOutcome second =
      SaveDayStyle(db(), paths(), {std::nullopt, S(u"读书/笔记"), StyleColour{}, picked});
  ASSERT_TRUE(second.ok) << second.message.toStdString();
  EXPECT_EQ(second.id, 13);
  r = row(13);
  // The file takes the style's name; a slash cannot leave the folder.
  EXPECT_EQ(r.text(QStringLiteral("myimg")), S(u"读书_笔记.png"));
  EXPECT_EQ(readFile(styleFile(S(u"读书_笔记.png"))), QByteArrayLiteral("a png picture"));
  EXPECT_EQ(r.blob(QStringLiteral("img")), QByteArrayLiteral("a png picture"));
  auto styles = *ReloadStyles(db(), paths());
  EXPECT_EQ(styles.last().name, S(u"读书/笔记"));
  EXPECT_FALSE(StyleIconShown(StyleIconPath(paths(), styles.last())));  // a png shows an empty mark

  // A picked file that has gone away falls back to the default icon.
  const DayStyleSaveOutcome third =
      SaveDayStyle(db(), paths(), {std::nullopt, S(u"旅行"), StyleColour{}, dir_.filePath(QStringLiteral("gone.ico"))});
  ASSERT_TRUE(third.ok);
  // Id 14 follows 13.
  EXPECT_EQ(row(14).text(QStringLiteral("myimg")), S(u"默认日历.ico"));
}

TEST_F(DayStylesTest, EditingKeepsThePictureUnlessANewOneIsPickedAndKeepsBuiltInMark) {
  addStyle(9, S(u"会议"), QStringLiteral("$009BBCFF"), S(u"会议.ico"), true);
  // The icon file went missing; editing without picking restores it from the row and keeps it.
  const DayStyleSaveOutcome renamed = SaveDayStyle(db(), paths(), {9, S(u"例会"), StyleColour{}, {}});
  ASSERT_TRUE(renamed.ok) << renamed.message.toStdString();
  db::Row r = row(9);
  // The row holds the new name, enciphered with FieldKey, while the picture and built-in mark
  // stay.
  EXPECT_EQ(HexDecrypt(r.text(QStringLiteral("myname")), FieldKey()), S(u"例会"));
  EXPECT_EQ(r.text(QStringLiteral("myimg")), S(u"会议.ico"));
  EXPECT_EQ(r.blob(QStringLiteral("img")), kIcoBytes);
  EXPECT_EQ(r.integer(QStringLiteral("systemdef")), 1);
  EXPECT_EQ(readFile(styleFile(S(u"会议.ico"))), kIcoBytes);

  // Picking the file it already has: nothing is copied, the name stays.
  const DayStyleSaveOutcome samePicture =
      SaveDayStyle(db(), paths(), {9, S(u"会议"), StyleColour{}, styleFile(S(u"会议.ico"))});
  ASSERT_TRUE(samePicture.ok);
  EXPECT_EQ(row(9).text(QStringLiteral("myimg")), S(u"会议.ico"));

  const QString picked = dir_.filePath(QStringLiteral("new.ico"));
  writeFile(picked, QByteArrayLiteral("another icon file"));
  // A newly picked file is copied under the new name with its own extension, replacing both the
  // file name and the bytes in the row.
  ASSERT_TRUE(SaveDayStyle(db(), paths(), {9, S(u"例会"), StyleColour{}, picked}).ok);
  EXPECT_EQ(row(9).text(QStringLiteral("myimg")), S(u"例会.ico"));
  EXPECT_EQ(row(9).blob(QStringLiteral("img")), QByteArrayLiteral("another icon file"));

  // A style that is gone cannot be saved over.
  EXPECT_EQ(SaveDayStyle(db(), paths(), {40, S(u"无此"), StyleColour{}, {}}).message, S(u"保存失败！"));
}

TEST_F(DayStylesTest, ANameTheCipherCannotTakeOrAFileNameTooLongFailsToSave) {
  // A text whose last byte equals the key's XOR byte cannot be enciphered.
  const quint8 last = KeyXorByte(FieldKey());
  // The case needs a single-byte, non-space character, so trimming does not remove it.
  ASSERT_TRUE(last < 0x80 && !QChar(char16_t(last)).isSpace()) << "pick another case for this key";
  const DayStyleSaveOutcome cipher =
      SaveDayStyle(db(), paths(), {std::nullopt, QStringLiteral("ab") + QChar(char16_t(last)), StyleColour{}, {}});
  EXPECT_FALSE(cipher.ok);
  EXPECT_EQ(cipher.message, S(u"保存失败！"));

  const QString picked = dir_.filePath(QStringLiteral("p.ico"));
  writeFile(picked, QByteArrayLiteral("icon"));
  const DayStyleSaveOutcome tooLong =
      SaveDayStyle(db(), paths(), {std::nullopt, QString(50, QChar(u'长')), StyleColour{}, picked});
  EXPECT_FALSE(tooLong.ok);
  EXPECT_EQ(tooLong.message, S(u"保存失败！"));
  // Neither failed save left a row behind.
  EXPECT_TRUE(LoadDayStyles(db())->isEmpty());
}
