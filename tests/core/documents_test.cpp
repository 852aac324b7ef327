/*
 * Exercises the document layer from end to end: decoding and encoding page text, rewriting picture
 * links, the picture pack format, and the DocumentService that stores, opens, moves, deletes,
 * locks, imports and exports articles held in the dydoc table. Packs are built by hand with
 * entry(), so truncated and hostile packs can be fed to ExtractImagePack through an in-memory
 * QBuffer. DocumentServiceTest gives each test a fresh encrypted database with its schema, a home
 * folder, and a clock that reads now_. Tests therefore set now_ before storing to fix creation
 * dates. Many checks read dydoc columns directly to prove what the service wrote.
 */
#include "documents/demodocs.h"
#include "documents/documentservice.h"
#include "documents/htmlpage.h"

#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "formats/imagepack.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "text/gb18030.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::docs;


namespace {


// Creates the parent folders first so fixtures can name nested paths. A failed open aborts only
// this helper, because ASSERT in a void function returns from it, and the calling test keeps
// running.
void writeFileDocuments(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFileDocuments(const QString& path) {
  QFile f(path);
  // A missing or unreadable file reads as an empty array, and the tests use that to mean the file
  // is absent.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Picture bytes: a PNG signature (a page takes in only files that are pictures), then a pattern.
QByteArray pattern(int size, int seed) {
  // Each byte is (i*31 + seed*17 + (i>>8)) & 0xFF, so different seeds give different content of
  // equal size. For example, i=1 with seed=1 gives 48.
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = char((i * 31 + seed * 17 + (i >> 8)) & 0xFF);
  // left(size) stops the signature from growing a short array: for size 2 only its first two bytes
  // are written, and replace swaps exactly that many.
  b.replace(0, std::min(size, 4), QByteArray("\x89PNG", 4).left(size));
  return b;
}

// A pack entry made by hand, so damaged and hostile ones can be written.
QByteArray entry(const QByteArray& path, const QByteArray& data, const QByteArray& length = {},
                 const QByteArray& tag = "QORVANT") {
  // The 285-byte entry header is laid out as follows. Byte 0 holds the tag length, and the tag
  // starts at byte 1. Byte 10 holds the path length, and the path starts at 11. Byte 265 holds the
  // size of the length text, and the decimal length text starts at 266. The data follows the
  // header directly.
  QByteArray e(285, '\0');
  e[0] = char(tag.size());
  e.replace(1, tag.size(), tag);
  e[10] = char(path.size());
  e.replace(11, path.size(), path);
  // A null length means the real data size as decimal text, so "AAAA" gives "4". Passing a length
  // lets a test write a wrong, non-numeric, negative or overflowing one.
  const QByteArray len = length.isNull() ? QByteArray::number(data.size()) : length;
  e[265] = char(len.size());
  e.replace(266, len.size(), len);
  return e + data;
}
// Ten bytes, the text FILE2 followed by five zero bytes, which precede the first entry of every
// pack built here.
const QByteArray kHeader("FILE2\0\0\0\0\0", 10);

}  // namespace

// ------------------------------------------------------------------ page text

TEST(HtmlPage, DecodesByDeclarationThenByDetection) {
  const QString text = S(u"中文日记 😀");
  const QString gbText = S(u"中文日记");
  // Each case must decode to text containing the expected string. The case with GBK bytes under a
  // UTF-8 declaration shows that the declaration alone does not decide the decoding.
  struct Case {
    const char* what;
    QByteArray bytes;
    QString expected;
  } cases[] = {
      {"declared gbk", QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                                  "</head><body>") + toGb18030(gbText) + "</body></html>",
       gbText},
      {"declared utf-8", QByteArray("<meta charset='utf-8'><p>") + text.toUtf8() + "</p>", text},
      {"undeclared old page", QByteArray("<p>") + toGb18030(gbText) + "</p>", gbText},
      {"gbk bytes under a utf-8 declaration", QByteArray("<meta charset=utf-8><p>") + toGb18030(gbText) + "</p>", gbText},
      {"undeclared utf-8", QByteArray("<p>") + text.toUtf8() + "</p>", text},
      {"utf-8 bom", QByteArray("\xEF\xBB\xBF<p>") + text.toUtf8() + "</p>", text},
  };
  for (const Case& c : cases) EXPECT_TRUE(DecodeHtmlPage(c.bytes).contains(c.expected)) << c.what;
}

TEST(HtmlPage, EncodesUtf8AndDeclaresIt) {
  // Characters outside the Basic Multilingual Plane, an emoji and an Extension B ideograph, check
  // that surrogate pairs survive encoding.
  const QString emoji = S(u"表情😀和生僻字𠀀");
  // The three pages have no declaration, a gbk declaration, and no head at all. Each must come out
  // as UTF-8 bytes.
  for (const QString& page : QStringList{QStringLiteral("<html><head><title>t</title></head><body>") + emoji + QStringLiteral("</body></html>"),
                              QStringLiteral("<html><head><meta charset=\"gbk\"></head><body>") + emoji + QStringLiteral("</body></html>"),
                              QStringLiteral("<p>") + emoji + QStringLiteral("</p>")}) {
    const QByteArray bytes = EncodeHtmlPage(page);
    EXPECT_TRUE(bytes.contains(emoji.toUtf8())) << page.toStdString();
    // The gbk declaration must be gone and a UTF-8 one present, bare or quoted.
    EXPECT_FALSE(bytes.toLower().contains("charset=\"gbk\""));
    EXPECT_TRUE(bytes.toLower().contains("charset=utf-8") || bytes.toLower().contains("charset=\"utf-8\""));
    // Decoding the output must give exactly its UTF-8 reading, which shows the declaration agrees
    // with the bytes.
    EXPECT_EQ(DecodeHtmlPage(bytes), QString::fromUtf8(bytes));
  }
}

TEST(HtmlPage, PictureNameDropsQueryAndFolders) {
  const struct {
    const char* ref;
    const char* name;
  } cases[] = {{"c:\\pics\\a.png", "a.png"}, {"/home/u/b.gif?x=1", "b.gif"}, {"x/y.jpg?a/b", "b"},
               {"plain.png", "plain.png"}, {"dir/", ""}};
  // The part after the last slash or backslash is taken before the query is cut. So "x/y.jpg?a/b"
  // gives "b", and "dir/" gives an empty name.
  for (const auto& c : cases) EXPECT_EQ(PictureNameOf(QString::fromUtf8(c.ref)), QString::fromUtf8(c.name)) << c.ref;
}

TEST(HtmlPage, RewritesOnlyImageSourcesAndBodyBackground) {
  // Only the body background and the img src values should be offered. A data-src, a link href and
  // a script src must be left alone.
  const QString html = QStringLiteral(
      "<body bgcolor=red background='bg.png'><img data-src=\"no.png\" src=\"a&amp;b.png\"><IMG SRC=c.png>"
      "<a href=\"a&amp;b.png\">x</a><script src=\"s.js\"></script></body>");
  QStringList seen;
  // The callback records each value, marking background ones with "bg:", and returns the value
  // under template.files.
  const QString out = RewritePictureReferences(html, [&seen](const QString& v, bool bg) -> QString {
    seen << (bg ? QStringLiteral("bg:") : QString()) + v;
    return QStringLiteral("template.files/") + v;
  });
  // Values arrive in document order with entities decoded, so a&amp;b.png is seen as a&b.png.
  EXPECT_EQ(seen, (QStringList{QStringLiteral("bg:bg.png"), QStringLiteral("a&b.png"), QStringLiteral("c.png")}));
  EXPECT_TRUE(out.contains(QStringLiteral("background=\"template.files/bg.png\""))) << out.toStdString();
  // The replacement is written back re-escaped. The neighbouring data-src is untouched.
  EXPECT_TRUE(out.contains(QStringLiteral("data-src=\"no.png\" src=\"template.files/a&amp;b.png\"")));
  // An upper-case tag and attribute keep their case, but the unquoted value comes back in double
  // quotes.
  EXPECT_TRUE(out.contains(QStringLiteral("<IMG SRC=\"template.files/c.png\">")));
  EXPECT_TRUE(out.contains(QStringLiteral("href=\"a&amp;b.png\"")));
  EXPECT_TRUE(out.contains(QStringLiteral("<script src=\"s.js\">")));
}

// ------------------------------------------------------------------ packs

struct PackCase {
  const char* name;
  QByteArray pack;
  // The expected result of isOk(). A failing case may still have written the entries that came
  // before the bad one.
  bool ok;
  QList<QPair<const char*, QByteArray>> files;  // expected under the target folder, nothing else
};

TEST(DocumentPacks, WellFormedTruncatedAndHostile) {
  const QByteArray big = pattern(5000, 1);
  // Cases run from an empty column and a short header, through truncation at each field, to bad
  // lengths and names that try to leave the target folder. Only the bare file name of each path is
  // kept, and files listed are the only ones allowed.
  const QList<PackCase> cases = {
      {"empty column", QByteArray(), true, {}},
      {"shorter than the header", QByteArray("FIL"), true, {}},
      {"header only", kHeader, true, {}},
      {"two entries, one empty", kHeader + entry("template.files\\a.png", big) + entry("x/e.gif", ""), true,
       {{"a.png", big}, {"e.gif", ""}}},
      {"later entry of a name wins", kHeader + entry("d1/a.png", "one") + entry("d2/a.png", "two"), true,
       {{"a.png", "two"}}},
      {"entry header cut short", kHeader + entry("a.png", "AAAA").left(200), true, {}},
      {"length field cut short", kHeader + entry("a.png", "AAAA").left(270), true, {}},
      {"data cut short keeps what came", kHeader + entry("a.png", "AAAA").chopped(1), true, {{"a.png", "AAA"}}},
      {"foreign tag stops", kHeader + entry("a.png", "AAAA") + entry("b.png", "BB", {}, "QORVANX"), true,
       {{"a.png", "AAAA"}}},
      {"length not a number fails", kHeader + entry("a.png", "AAAA") + entry("b.png", "BB", "1e3"), false,
       {{"a.png", "AAAA"}}},
      {"negative length fails", kHeader + entry("b.png", "BB", "-2"), false, {}},
      {"length far past the end", kHeader + entry("b.png", "BB", "999999999999999999"), true, {{"b.png", "BB"}}},
      {"length overflowing fails", kHeader + entry("b.png", "BB", "99999999999999999999"), false, {}},
      {"dot dot names are skipped", kHeader + entry("..", "evil") + entry("a\\..", "evil") + entry("ok.png", "fine"),
       true, {{"ok.png", "fine"}}},
      {"folders and parents in a path", kHeader + entry("../../outside/x.png", "x") + entry("/etc/passwd", "p"), true,
       {{"x.png", "x"}, {"passwd", "p"}}},
      {"control characters in a name", kHeader + entry(QByteArray("a\nb.png"), "z") + entry("c.png", "c"), true,
       {{"c.png", "c"}}},
  };
  for (const PackCase& c : cases) {
    // Each case gets its own temporary folder. The target ends in a slash so expected names can
    // simply be appended.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("t/in/"));
    QByteArray bytes = c.pack;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    // The result is checked before the files, so a failing extraction must still leave exactly the
    // expected files.
    EXPECT_EQ(ExtractImagePack(device, target).isOk(), c.ok) << c.name;
    QStringList expectedNames;
    for (const auto& f : c.files) {
      expectedNames << QString::fromUtf8(f.first);
      EXPECT_EQ(readFileDocuments(target + QString::fromUtf8(f.first)), f.second) << c.name << " " << f.first;
    }
    // QDir::System also lists entries such as broken symlinks, so the comparison catches more than
    // regular files.
    QStringList present = QDir(target).entryList(QDir::Files | QDir::System);
    present.sort();
    expectedNames.sort();
    EXPECT_EQ(present, expectedNames) << c.name;
    // Nothing beside the target folder.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("t"))).entryList(QDir::Files | QDir::System).size(), 0) << c.name;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 0) << c.name;
  }
}

TEST(DocumentPacks, PlantedLinkIsReplacedNotFollowed) {
  QTemporaryDir dir;
  const QString outside = dir.filePath(QStringLiteral("secret.txt"));
  writeFileDocuments(outside, "keep");
  const QString target = dir.filePath(QStringLiteral("in/"));
  QDir().mkpath(target);
  // a.png inside the target is made a symlink to a file outside it before extraction.
  ASSERT_TRUE(QFile::link(outside, target + QStringLiteral("a.png")));
  QByteArray bytes = kHeader + entry("a.png", "new");
  QBuffer device(&bytes);
  device.open(QIODevice::ReadOnly);
  ASSERT_TRUE(ExtractImagePack(device, target));
  // The outside file keeps its contents, and a.png becomes a regular file holding the packed
  // bytes.
  EXPECT_EQ(readFileDocuments(outside), QByteArray("keep"));
  EXPECT_FALSE(QFileInfo(target + QStringLiteral("a.png")).isSymLink());
  EXPECT_EQ(readFileDocuments(target + QStringLiteral("a.png")), QByteArray("new"));
}

TEST(DocumentPacks, DeviceWriterMatchesFileWriterAndListsEntries) {
  QTemporaryDir dir;
  const QString a = dir.filePath(QStringLiteral("p/图.png"));
  const QString b = dir.filePath(QStringLiteral("q/e.gif"));
  writeFileDocuments(a, pattern(4097, 2));
  writeFileDocuments(b, "");
  const QString packPath = dir.filePath(QStringLiteral("file.img"));
  // The file form creates file.img on the first call and appends on the second. The device form
  // writes the same two entries to memory, and both byte streams must match.
  ASSERT_TRUE(AppendToImagePack(packPath, a, QStringLiteral("template.files")));
  ASSERT_TRUE(AppendToImagePack(packPath, b, QStringLiteral("template.files")));
  QByteArray memory;
  QBuffer device(&memory);
  device.open(QIODevice::WriteOnly);
  ASSERT_TRUE(AppendToImagePack(device, a, QStringLiteral("template.files")));
  ASSERT_TRUE(AppendToImagePack(device, b, QStringLiteral("template.files")));
  device.close();
  EXPECT_EQ(memory, readFileDocuments(packPath));

  device.open(QIODevice::ReadOnly);
  // Listing reads entry headers without extracting. storedPath joins the given folder and the file
  // name with a forward slash.
  const QList<ImagePackEntry> entries = ImagePackEntries(device);
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].storedPath, S(u"template.files/图.png"));
  EXPECT_EQ(entries[0].size, 4097);
  EXPECT_EQ(entries[1].size, 0);
  // A damaged tail ends the list.
  QByteArray cut = memory.left(memory.size() - 285 + 100);
  QBuffer cutDevice(&cut);
  cutDevice.open(QIODevice::ReadOnly);
  EXPECT_EQ(ImagePackEntries(cutDevice).size(), 1);
}

// ------------------------------------------------------------------ service

class DocumentServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Keys are reset first so FieldKey() in the checks matches what the service enciphers with.
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    auto r = db::Database::open(dir_.filePath(QStringLiteral("docs.lcg")), QByteArrayLiteral("docs-key"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    db_ = std::move(*r);
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
    root_ = dir_.filePath(QStringLiteral("home"));
    QDir().mkpath(root_);
    // The clock lambda reads now_ on each call, so a test can change now_ between stores.
    service_ = std::make_unique<DocumentService>(*db_, root_, [this] { return now_; });
  }

  db::Database& db() { return *db_; }
  DocumentService& svc() { return *service_; }
  QString path(const QString& rel) const { return dir_.filePath(rel); }

  // Records a non-fatal failure and returns -1 if the folder is refused.
  qint64 folder(const QString& title, qint64 parent = 0) {
    auto id = svc().newFolder(parent, title);
    EXPECT_TRUE(id.isOk()) << id.error().toStdString();
    return id.valueOr(-1);
  }
  // A parent of 0 leaves targetFolder unset rather than naming the root, and a failed store yields
  // -1.
  qint64 article(const QString& title, qint64 parent = 0, const QString& html = QStringLiteral("<p>x</p>")) {
    StoreRequest req;
    req.title = title;
    req.html = html;
    if (parent != 0) req.targetFolder = parent;
    auto r = svc().storeDocument(req);
    EXPECT_TRUE(r.isOk()) << r.error().toStdString();
    return r.isOk() ? r->id : -1;
  }
  // Runs a one-value query and returns it as a number, or -1 after a recorded failure.
  qint64 count(const QString& sql, const db::Params& params = {}) {
    auto v = db().scalar(sql, params);
    EXPECT_TRUE(v.isOk()) << v.error().toStdString();
    return v.isOk() ? v->toLongLong() : -1;
  }
  // level and parent read the stored nodelevel and parentid columns, not the loaded tree.
  int level(qint64 id) { return int(count(QStringLiteral("SELECT nodelevel FROM dydoc WHERE id=?"), {id})); }
  qint64 parent(qint64 id) { return count(QStringLiteral("SELECT parentid FROM dydoc WHERE id=?"), {id}); }

  QTemporaryDir dir_;
  QString root_;
  // Default creation time. Tests that care about dates assign now_ before storing.
  QDateTime now_{QDate(2024, 5, 17), QTime(9, 30, 0)};
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<DocumentService> service_;
};

TEST_F(DocumentServiceTest, StoreAndOpenCarryEveryPictureByteForByte) {
  // Two pictures named alike from different folders, an absolute path, a file URL, a relative one,
  // a body background, a remote one and a missing one.
  const QByteArray a1 = pattern(3000, 1), a2 = pattern(3000, 2), c = pattern(10, 3), bg = pattern(77, 4);
  const QByteArray rel = pattern(500, 5);
  writeFileDocuments(path(QStringLiteral("src1/a.png")), a1);
  writeFileDocuments(path(QStringLiteral("src2/a.png")), a2);
  writeFileDocuments(path(QStringLiteral("src3/c d.jpg")), c);
  writeFileDocuments(path(QStringLiteral("src3/bg.gif")), bg);
  writeFileDocuments(root_ + QStringLiteral("/local/r.png"), rel);
  // The page links pictures in every way the service must resolve: absolute paths, a file URL with
  // a space, a path relative to baseDir, a body background, a remote URL and a path that does not
  // exist.
  const QString html = QStringLiteral("<html><head><title>t</title></head><body background=\"") +
                       path(QStringLiteral("src3/bg.gif")) + QStringLiteral("\"><p>") + S(u"图文 😀") +
                       QStringLiteral("</p><img src=\"") + path(QStringLiteral("src1/a.png")) +
                       QStringLiteral("\"><img src=\"") + path(QStringLiteral("src2/a.png")) +
                       QStringLiteral("\"><img src=\"") + QUrl::fromLocalFile(path(QStringLiteral("src3/c d.jpg"))).toString() +
                       QStringLiteral("\"><img src=\"local/r.png\"><img src=\"http://example.com/w.png\">"
                                      "<img src=\"/nowhere/gone.png\"></body></html>");
  StoreRequest req;
  // The padded title must be stored trimmed.
  req.title = QStringLiteral("  图文  ");
  req.html = html;
  req.baseDir = root_;
  auto stored = svc().storeDocument(req);
  ASSERT_TRUE(stored.isOk()) << stored.error().toStdString();
  EXPECT_TRUE(stored->created);
  // Five pictures are taken in: bg, both a.png, c d.jpg and r.png. The remote link stays as
  // written.
  EXPECT_EQ(stored->pictures, 5);
  EXPECT_TRUE(stored->html.contains(QStringLiteral("src=\"http://example.com/w.png\"")));
  // The missing file's link is still pointed into template.files, although nothing is packed for
  // it.
  EXPECT_TRUE(stored->html.contains(QStringLiteral("src=\"template.files/gone.png\"")));
  EXPECT_EQ(stored->packed.size(), 5);
  // No link may keep the test folder's path.
  EXPECT_FALSE(stored->html.contains(path(QString())));  // no absolute local path is left

  // The stored page is UTF-8 and says so, its links name the pack's entries; the title is enciphered.
  const QByteArray page = db().scalar(QStringLiteral("SELECT filemsg FROM dydoc WHERE id=?"), {stored->id})->toByteArray();
  EXPECT_TRUE(page.contains("src=\"template.files/gone.png\""));
  EXPECT_TRUE(page.contains("src=\"template.files/a.png\""));
  // The second a.png is renamed a(2).png, so both keep their own bytes under one folder.
  EXPECT_TRUE(page.contains("src=\"template.files/a(2).png\""));
  EXPECT_TRUE(page.contains(S(u"图文 😀").toUtf8()));
  EXPECT_TRUE(page.toLower().contains("charset=utf-8"));
  const QString storedTitle = db().scalar(QStringLiteral("SELECT title FROM dydoc WHERE id=?"), {stored->id})->toString();
  // The title column holds hex ciphertext under FieldKey(), not the title itself.
  EXPECT_NE(storedTitle, S(u"图文"));
  EXPECT_EQ(HexDecrypt(storedTitle, FieldKey()), S(u"图文"));

  // Open with another service: every link names a picture held in memory with the original bytes,
  // and nothing is written to disk.
  DocumentService other(db(), path(QStringLiteral("elsewhere")));
  QDir().mkpath(path(QStringLiteral("elsewhere")));
  auto opened = other.openDocument(stored->id);
  ASSERT_TRUE(opened.isOk()) << opened.error().toStdString();
  EXPECT_EQ(opened->title, S(u"图文"));
  EXPECT_TRUE(opened->html.contains(S(u"图文 😀")));
  // The folder must stay empty: pictures come back in memory only.
  EXPECT_TRUE(QDir(path(QStringLiteral("elsewhere"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
  QList<QByteArray> bytesSeen;
  // HeldPictureName maps a link to a key of opened->pictures, or to an empty name when nothing is
  // held. That leaves out the remote and missing links and gives five.
  RewritePictureReferences(opened->html, [&](const QString& v, bool) {
    const QString name = HeldPictureName(v, opened->pictures);
    if (!name.isEmpty()) bytesSeen << opened->pictures.value(name);
    return v;
  });
  ASSERT_EQ(bytesSeen.size(), 5);
  // Order follows the page, so the body background comes first, then the img tags in order.
  EXPECT_EQ(bytesSeen[0], bg);
  EXPECT_EQ(bytesSeen[1], a1);
  EXPECT_EQ(bytesSeen[2], a2);
  EXPECT_EQ(bytesSeen[3], c);
  EXPECT_EQ(bytesSeen[4], rel);
  auto pictures = svc().pictureCount(stored->id);
  ASSERT_TRUE(pictures.isOk());
  EXPECT_EQ(*pictures, 5);

  // Storing the opened page again keeps the links and the pack.
  StoreRequest again;
  again.id = stored->id;
  again.title = QStringLiteral("二");
  again.html = opened->html;
  // Passing the held pictures back lets the store pack them from memory, since no files exist for
  // them.
  again.pictures = opened->pictures;
  auto restored = other.storeDocument(again);
  ASSERT_TRUE(restored.isOk()) << restored.error().toStdString();
  // created is false because an existing id was given.
  EXPECT_FALSE(restored->created);
  EXPECT_EQ(restored->html, opened->html);
  EXPECT_EQ(restored->pictures, 5);
}

// A store leaves the pack alone only while the page takes in exactly the pictures it holds,
// unchanged; a picture edited, added or dropped rewrites it.
TEST_F(DocumentServiceTest, PackIsRewrittenExactlyWhenItsPicturesChange) {
  writeFileDocuments(path(QStringLiteral("p/a.png")), pattern(2000, 1));
  writeFileDocuments(path(QStringLiteral("p/b.png")), pattern(2000, 2));
  StoreRequest req;
  req.title = QStringLiteral("图");
  req.html = QStringLiteral("<img src=\"%1\"><img src=\"%2\">").arg(path(QStringLiteral("p/a.png")), path(QStringLiteral("p/b.png")));
  const qint64 id = svc().storeDocument(req)->id;
  // Reads the raw pack column, so pack bytes can be compared before and after each store.
  auto packOf = [&] { return db().scalar(QStringLiteral("SELECT imgfiles FROM dydoc WHERE id=?"), {id})->toByteArray(); };
  // Opens through a new service each time. It returns empty when the open fails or the name is not
  // held.
  auto bytesAfterOpen = [&](const QString& name) {
    DocumentService fresh(db(), path(QStringLiteral("check")));
    auto o = fresh.openDocument(id);
    return o ? o->pictures.value(name) : QByteArray();
  };
  PagePictures held;
  // Stores the given html with whatever held maps now, and returns the picture count, or -1 on
  // failure.
  auto storeOpened = [&](const QString& html) {
    StoreRequest again;
    again.id = id;
    again.title = QStringLiteral("图");
    again.html = html;
    again.pictures = held;
    auto r = svc().storeDocument(again);
    EXPECT_TRUE(r.isOk());
    return r.isOk() ? r->pictures : -1;
  };
  auto opened = svc().openDocument(id);
  ASSERT_TRUE(opened.isOk());
  held = opened->pictures;
  const QByteArray first = packOf();

  // A text edit: same pack bytes, still both pictures.
  EXPECT_EQ(storeOpened(opened->html + QStringLiteral("<p>more</p>")), 2);
  EXPECT_EQ(packOf(), first);

  // A picture changed in memory (same name, other bytes) is taken in.
  const QByteArray edited = pattern(2100, 9);
  // insert replaces the bytes under the existing key a.png, so the name stays the same and only
  // the content changes.
  held.insert(QStringLiteral("a.png"), edited);
  EXPECT_EQ(storeOpened(opened->html), 2);
  EXPECT_NE(packOf(), first);
  EXPECT_EQ(bytesAfterOpen(QStringLiteral("a.png")), edited);

  // A picture dropped from the page leaves the pack too.
  QString fewer = opened->html;
  // The pattern removes the whole img tag whose src ends in b.png followed by a quote.
  fewer.replace(QRegularExpression(QStringLiteral("<img[^>]*b\\.png\"[^>]*>")), QString());
  ASSERT_NE(fewer, opened->html);
  // Only a.png is counted now. A fresh open must lose b.png and still give the edited a.png.
  EXPECT_EQ(storeOpened(fewer), 1);
  EXPECT_TRUE(bytesAfterOpen(QStringLiteral("b.png")).isEmpty());
  EXPECT_EQ(bytesAfterOpen(QStringLiteral("a.png")), edited);
}

TEST_F(DocumentServiceTest, TwoOpenDocumentsWithPicturesOfOneNameKeepTheirOwn) {
  // Both files are named a.png but hold different bytes, so a picture map shared between open
  // documents would mix them up.
  writeFileDocuments(path(QStringLiteral("x/a.png")), "GIF89a first");
  writeFileDocuments(path(QStringLiteral("y/a.png")), "GIF89a second");
  const qint64 one = article(QStringLiteral("1"), 0, QStringLiteral("<img src=\"") + path(QStringLiteral("x/a.png")) + u'"' + u'>');
  const qint64 two = article(QStringLiteral("2"), 0, QStringLiteral("<img src=\"") + path(QStringLiteral("y/a.png")) + u'"' + u'>');
  auto first = svc().openDocument(one);
  // The second open must not disturb the first document's pictures.
  auto second = svc().openDocument(two);  // opened after, in another window
  ASSERT_TRUE(first.isOk() && second.isOk());
  StoreRequest save;
  save.id = one;
  save.title = QStringLiteral("1");
  save.html = first->html;
  save.pictures = first->pictures;
  ASSERT_TRUE(svc().storeDocument(save).isOk());
  auto again = svc().openDocument(one);
  ASSERT_TRUE(again.isOk());
  int seen = 0;
  RewritePictureReferences(again->html, [&](const QString& v, bool) {
    // The single link in the reopened first document must resolve to the first file's bytes.
    EXPECT_EQ(again->pictures.value(HeldPictureName(v, again->pictures)), QByteArray("GIF89a first"));
    ++seen;
    return v;
  });
  EXPECT_EQ(seen, 1);
  ASSERT_TRUE(svc().remove(one).isOk());
}

TEST_F(DocumentServiceTest, OldGbkPagesWithBackslashLinksStillOpen) {
  QTemporaryDir src;
  writeFileDocuments(src.filePath(QStringLiteral("p.png")), "PNG");
  const QString packPath = src.filePath(QStringLiteral("old.img"));
  // The pack is written with a Windows-style folder and a trailing backslash as its stored folder.
  ASSERT_TRUE(AppendToImagePack(packPath, src.filePath(QStringLiteral("p.png")), QStringLiteral("c:\\velora\\template.files\\")));
  const QByteArray page = QByteArray("<html><head><meta content=\"text/html; charset=gb2312\" http-equiv=Content-Type>"
                                     "</head><body>") +
                          toGb18030(S(u"旧日记")) + "<IMG src=\"template.files\\p.png\"></body></html>";
  // The row is written directly, as older data would be: id 7 at level 1 under the root, nodetype
  // '2', with a GB2312-declared page and a backslash link.
  ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO dydoc (id,title,nodelevel,parentid,indexnum,nodetype,filemsg,imgfiles) "
                                       "VALUES (7,?,1,0,1,'2',?,?)"),
                        {*HexEncrypt(S(u"旧"), FieldKey()), page, readFileDocuments(packPath)}));
  auto opened = svc().openDocument(7);
  ASSERT_TRUE(opened.isOk()) << opened.error().toStdString();
  EXPECT_TRUE(opened->html.contains(S(u"旧日记")));
  // The backslash link comes back with a forward slash.
  EXPECT_TRUE(opened->html.contains(QStringLiteral("src=\"template.files/p.png\"")));
  // The picture is keyed by its bare file name.
  EXPECT_EQ(opened->pictures, (PagePictures{{QStringLiteral("p.png"), QByteArray("PNG")}}));
}

TEST_F(DocumentServiceTest, StoreRulesAndFailures) {
  StoreRequest blank;
  blank.title = QStringLiteral("   ");
  auto refused = svc().storeDocument(blank);
  ASSERT_FALSE(refused.isOk());
  // A title of only spaces counts as empty, and the exact message shown to the user is checked.
  EXPECT_EQ(refused.error(), S(u"请输入标题！"));
  // A title is one line in the tree and in lists: a terminal escape is refused wherever a title is
  // given (a tab stays allowed).
  StoreRequest escaped;
  // An escape character followed by a screen-clearing sequence must be refused.
  escaped.title = QStringLiteral("a\x1b[2Jb");
  refused = svc().storeDocument(escaped);
  ASSERT_FALSE(refused.isOk());
  EXPECT_EQ(refused.error(), S(u"标题不能包含控制字符！"));
  // Folder titles follow the same rule, and no row may be written by any refused call.
  EXPECT_FALSE(svc().newFolder(0, QStringLiteral("f\x1b]0;x\a")).isOk());
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM dydoc")), 0);
  // A tab is allowed, so this folder is created.
  const qint64 tabbed = folder(QStringLiteral("a\tb"));
  EXPECT_FALSE(svc().rename(tabbed, QStringLiteral("c\x1b[0m")).isOk());
  // A refused rename leaves the earlier title in place.
  EXPECT_EQ(svc().node(tabbed)->title, QStringLiteral("a\tb"));
  // The table is emptied so later counts start from nothing.
  ASSERT_TRUE(db().exec(QStringLiteral("DELETE FROM dydoc")).isOk());

  // A picture storing once and again is not duplicated under a new name; a removed picture keeps the pack.
  writeFileDocuments(path(QStringLiteral("s/a.png")), "GIF89a A");
  const QString withPic = QStringLiteral("<img src=\"") + path(QStringLiteral("s/a.png")) + QStringLiteral("\">");
  // Two articles link the same file, so each has its own pack.
  const qint64 id = article(QStringLiteral("p"), 0, withPic);
  const qint64 second = article(QStringLiteral("q"), 0, withPic);
  StoreRequest sameAgain;
  sameAgain.id = id;
  sameAgain.title = QStringLiteral("p");
  sameAgain.html = withPic;
  auto storedAgain = svc().storeDocument(sameAgain);
  ASSERT_TRUE(storedAgain.isOk());
  // Storing the same link again keeps one entry, a.png, and does not add a(2).png.
  EXPECT_EQ(storedAgain->packed.keys(), QStringList{QStringLiteral("a.png")});
  EXPECT_EQ(*svc().pictureCount(id), 1);
  StoreRequest noPics;
  noPics.id = id;
  noPics.title = QStringLiteral("p");
  noPics.html = QStringLiteral("<p>none</p>");
  ASSERT_TRUE(svc().storeDocument(noPics).isOk());
  // A store with no pictures in the page and none held keeps the pack, so the count stays 1.
  EXPECT_EQ(*svc().pictureCount(id), 1);

  // Saving with a move places the article under the target folder.
  const qint64 f = folder(QStringLiteral("f"));
  StoreRequest moved;
  moved.id = second;
  moved.title = QStringLiteral("q");
  moved.html = withPic;
  moved.targetFolder = f;
  // targetFolder alone does not move an existing article; moveToTarget asks for it.
  moved.moveToTarget = true;
  ASSERT_TRUE(svc().storeDocument(moved).isOk());
  EXPECT_EQ(parent(second), f);
  // Under a level-1 folder the article sits at level 2.
  EXPECT_EQ(level(second), 2);

  // A damaged pack abandons the open.
  ASSERT_TRUE(db().exec(QStringLiteral("UPDATE dydoc SET imgfiles=? WHERE id=?"), {QByteArray(kHeader + entry("a.png", "A", "x")), second}));
  EXPECT_FALSE(svc().openDocument(second).isOk());
  // An unknown id fails as well.
  EXPECT_FALSE(svc().openDocument(999).isOk());
}

TEST_F(DocumentServiceTest, TreePlacesRowsByLevelAndParent) {
  const qint64 f1 = folder(QStringLiteral("f1"));
  const qint64 f2 = folder(QStringLiteral("f2"), f1);
  const qint64 a1 = article(QStringLiteral("a1"), f2);
  const qint64 a0 = article(QStringLiteral("a0"));
  // Rows an older release may have left: a missing parent, a parent at the wrong level.
  ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO dydoc (id,title,nodelevel,parentid,indexnum,nodetype) VALUES "
                                       "(50,'',3,999,1,'2'),(51,'',4,f,1,'2')")
                            .replace(QStringLiteral("f,"), QString::number(f1) + u',')));
  auto tree = svc().loadTree();
  ASSERT_TRUE(tree.isOk()) << tree.error().toStdString();
  // Both odd rows are placed at the root, after the folder and the other root article.
  EXPECT_EQ(tree->children.value(0), (QList<qint64>{f1, a0, 50, 51}));
  EXPECT_EQ(tree->children.value(f1), QList<qint64>{f2});
  EXPECT_EQ(tree->children.value(f2), QList<qint64>{a1});
  // treeLevel counts depth from placement: a1 under f2 under f1 gives 3, matching the stored
  // nodelevel.
  EXPECT_EQ(tree->treeLevel(a1), 3);
  EXPECT_EQ(tree->node(f2)->title, QStringLiteral("f2"));
  EXPECT_EQ(tree->node(a1)->kind, NodeKind::Article);
  EXPECT_EQ(level(a1), 3);
  // A new folder asked for under an article goes beside it.
  const qint64 beside = folder(QStringLiteral("b"), a1);
  // The request names article a1, so the folder goes to a1's parent f2 at a1's level.
  EXPECT_EQ(parent(beside), f2);
  EXPECT_EQ(level(beside), 3);
}

TEST_F(DocumentServiceTest, MovesCarryTheSubtreeLevelsAndRefuseCycles) {
  const qint64 f1 = folder(QStringLiteral("f1"));
  const qint64 f2 = folder(QStringLiteral("f2"), f1);
  const qint64 f3 = folder(QStringLiteral("f3"), f2);
  const qint64 a3 = article(QStringLiteral("a3"), f3);
  const qint64 g = folder(QStringLiteral("g"));
  const qint64 ga = article(QStringLiteral("ga"), g);

  // Each refused move still returns ok, but with false, and leaves the tree as it was.
  struct Refused {
    qint64 id, target;
    const char* why;
  } refused[] = {{0, g, "the root"}, {f1, f3, "into its own subtree"}, {f2, f2, "onto itself"},
                 {f1, ga, "onto an article"}};
  for (const Refused& r : refused) {
    auto moved = svc().move(r.id, r.target);
    ASSERT_TRUE(moved.isOk()) << r.why;
    EXPECT_FALSE(*moved) << r.why;
  }
  EXPECT_EQ(parent(f1), 0);
  EXPECT_EQ(parent(f2), f1);

  // g is at level 1, so f2 becomes 2, and its subtree follows: f3 3, a3 4.
  ASSERT_TRUE(*svc().move(f2, g));
  EXPECT_EQ(parent(f2), g);
  EXPECT_EQ(level(f2), 2);
  EXPECT_EQ(level(f3), 3);
  EXPECT_EQ(level(a3), 4);
  auto tree = svc().loadTree();
  EXPECT_EQ(tree->children.value(g), (QList<qint64>{f2, ga}));  // folders before articles
  // Moving f3 to the root makes it level 1 and its article a3 level 2.
  ASSERT_TRUE(*svc().move(f3, 0));
  EXPECT_EQ(level(f3), 1);
  EXPECT_EQ(level(a3), 2);
  // Onto its own parent: first child.
  const qint64 gb = article(QStringLiteral("gb"), g);
  ASSERT_TRUE(*svc().move(gb, g));
  tree = svc().loadTree();
  // Moving gb onto its own parent puts it first among the articles, still after the folder f2.
  EXPECT_EQ(tree->children.value(g), (QList<qint64>{f2, gb, ga}));
}

TEST_F(DocumentServiceTest, DeleteCascadesWithAttachmentsAndLabels) {
  const qint64 f1 = folder(QStringLiteral("f1"));
  const qint64 f2 = folder(QStringLiteral("f2"), f1);
  const qint64 a = article(QStringLiteral("a"), f2);
  const qint64 keep = article(QStringLiteral("keep"));
  // Both the doomed article and the kept one get an attachment row and a label row.
  for (qint64 id : {a, keep}) {
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO docfile (rcid,filename,filetype) VALUES (?,'f.txt',2)"), {id}));
    ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO doclinkplace (docid,placename) VALUES (?,'L')"), {id}));
  }
  auto gone = svc().remove(f1);
  ASSERT_TRUE(gone.isOk()) << gone.error().toStdString();
  // Removal returns every deleted id, parents before children.
  EXPECT_EQ(*gone, (QList<qint64>{f1, f2, a}));
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM dydoc")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM docfile WHERE rcid=?"), {a}), 0);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM doclinkplace WHERE docid=?"), {a}), 0);
  // The kept article's attachment and label survive.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM docfile")), 1);
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM doclinkplace")), 1);
  // Asking to remove the root deletes nothing and gives an empty list.
  EXPECT_TRUE(svc().remove(0)->isEmpty());
}

TEST_F(DocumentServiceTest, NodePasswordsAreNeverStoredInTheClear) {
  const qint64 a = article(QStringLiteral("secret"));
  // An empty pair and a mismatched pair fail with the same message and set nothing.
  EXPECT_EQ(svc().setPassword(a, QString(), QString()).error(), S(u"密码不能为空或两次密码输入不一致！"));
  EXPECT_EQ(svc().setPassword(a, QStringLiteral("abc"), QStringLiteral("abd")).error(),
            S(u"密码不能为空或两次密码输入不一致！"));
  EXPECT_FALSE(svc().node(a)->hasPassword);

  ASSERT_TRUE(svc().setPassword(a, S(u"口令pw"), S(u"口令pw")));
  const QString stored = db().scalar(QStringLiteral("SELECT bhpsd FROM dydoc WHERE id=?"), {a})->toString();
  EXPECT_FALSE(stored.contains(QStringLiteral("pw")));
  // The stored value is the HexEncrypt text under FieldKey(), so the plain password never appears
  // in the column.
  EXPECT_EQ(stored, *HexEncrypt(S(u"口令pw"), FieldKey()));  // the format older data holds
  // Setting a password also locks the node.
  EXPECT_TRUE(svc().node(a)->locked);

  EXPECT_TRUE(*svc().checkPassword(a, S(u"口令pw")));
  // Matching is exact: empty, partial, trailing-space and case-changed inputs all fail.
  for (const QString& wrong : {QString(), QStringLiteral("pw"), S(u"口令pw "), S(u"口令PW")})
    EXPECT_FALSE(*svc().checkPassword(a, wrong)) << wrong.toStdString();
  EXPECT_EQ(svc().unlock(a, QStringLiteral("nope")).error(), S(u"密码不正确！"));
  EXPECT_TRUE(svc().node(a)->locked);
  ASSERT_TRUE(svc().unlock(a, S(u"口令pw")));
  EXPECT_FALSE(svc().node(a)->locked);
  // lockAll locks again a node that was unlocked.
  ASSERT_TRUE(svc().lockAll());
  EXPECT_TRUE(svc().node(a)->locked);

  // Upper-case hex never matches, as before.
  ASSERT_TRUE(db().exec(QStringLiteral("UPDATE dydoc SET bhpsd=? WHERE id=?"), {stored.toUpper(), a}));
  EXPECT_FALSE(*svc().checkPassword(a, S(u"口令pw")));

  ASSERT_TRUE(svc().clearPassword(a));
  // Clearing removes both the password and the lock.
  EXPECT_FALSE(svc().node(a)->hasPassword);
  EXPECT_FALSE(svc().node(a)->locked);
  // An unknown id cannot get a password.
  EXPECT_EQ(svc().setPassword(999, QStringLiteral("x"), QStringLiteral("x")).isOk(), false);
}

TEST_F(DocumentServiceTest, CalendarMarksAndLabelResults) {
  // a is stored on 3 May, b and c at the last second of 31 May, and d at midnight on 1 June, so
  // dates fall on both sides of the month edge.
  now_ = QDateTime(QDate(2024, 5, 3), QTime(8, 0));
  const qint64 may3 = article(QStringLiteral("a"));
  now_ = QDateTime(QDate(2024, 5, 31), QTime(23, 59, 59));
  const qint64 may31 = article(QStringLiteral("b"));
  article(QStringLiteral("c"));
  now_ = QDateTime(QDate(2024, 6, 1), QTime(0, 0));
  article(QStringLiteral("d"));
  folder(QStringLiteral("folders are not marked"));
  // 31 May is listed once for two articles, and the folder adds no day.
  EXPECT_EQ(*svc().markedDays(2024, 5), (QList<int>{3, 31}));
  EXPECT_EQ(*svc().markedDays(2024, 6), QList<int>{1});
  EXPECT_TRUE(svc().markedDays(2024, 7)->isEmpty());
  auto day = svc().articlesOn(QDate(2024, 5, 3));
  ASSERT_EQ(day->size(), 1);
  EXPECT_EQ(day->first().id, may3);
  // May holds a, b and c; d falls in June.
  EXPECT_EQ(svc().articlesInMonth(2024, 5)->size(), 3);

  // The label contains a double quote. Only may31 carries it, and the other label must not match.
  ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO doclinkplace (docid,placename) VALUES (?,?),(?,?)"),
                        {may31, S(u"旅行\""), may3, QStringLiteral("other")}));
  auto labelled = svc().articlesWithLabel(S(u"旅行\""));
  ASSERT_EQ(labelled->size(), 1);
  EXPECT_EQ(labelled->first().id, may31);
  EXPECT_EQ(labelled->first().title, QStringLiteral("b"));
}

TEST_F(DocumentServiceTest, ImportTakesLocalPicturesAndExportWritesThemBeside) {
  const QByteArray p1 = pattern(2048, 7), p2 = pattern(5, 8);
  writeFileDocuments(path(QStringLiteral("site/img/x.png")), p1);
  writeFileDocuments(path(QStringLiteral("site/y.gif")), p2);
  // The page is GBK-declared with a title, a relative picture, an absolute one in single quotes
  // and a remote one.
  writeFileDocuments(path(QStringLiteral("site/page.html")),
            QByteArray("<html><head><meta charset=gbk><title>") + toGb18030(S(u"导入页")) +
                "</title></head><body><img src=\"img/x.png\"><img src='" + path(QStringLiteral("site/y.gif")).toUtf8() +
                "'><img src=\"https://a.b/c.png\"></body></html>");
  const qint64 f = folder(QStringLiteral("f"));
  auto id = svc().importHtml(path(QStringLiteral("site/page.html")), f);
  ASSERT_TRUE(id.isOk()) << id.error().toStdString();
  auto n = svc().node(*id);
  EXPECT_EQ(n->title, S(u"导入页"));
  EXPECT_EQ(n->parentId, f);
  // Only the two local pictures are packed; the https one is not.
  EXPECT_EQ(*svc().pictureCount(*id), 2);

  auto written = svc().exportDocument(*id, path(QStringLiteral("out")));
  ASSERT_TRUE(written.isOk()) << written.error().toStdString();
  // The file is named after the title with .html, and its pictures go into a title.files folder
  // beside it.
  EXPECT_EQ(*written, path(QStringLiteral("out/")) + S(u"导入页.html"));
  const QString html = DecodeHtmlPage(readFileDocuments(*written));
  EXPECT_TRUE(html.contains(S(u"src=\"导入页.files/x.png\"")));
  EXPECT_TRUE(html.contains(S(u"src=\"导入页.files/y.gif\"")));
  EXPECT_TRUE(html.contains(QStringLiteral("https://a.b/c.png")));
  EXPECT_EQ(readFileDocuments(path(S(u"out/导入页.files/x.png"))), p1);
  EXPECT_EQ(readFileDocuments(path(S(u"out/导入页.files/y.gif"))), p2);

  // Exporting again replaces what is there; a link planted under a name is replaced, not followed.
  writeFileDocuments(path(QStringLiteral("secret.txt")), "keep");
  // Both the page and one picture are replaced by links to secret.txt before exporting again.
  QFile::remove(*written);
  QFile::remove(path(S(u"out/导入页.files/x.png")));
  ASSERT_TRUE(QFile::link(path(QStringLiteral("secret.txt")), *written));
  ASSERT_TRUE(QFile::link(path(QStringLiteral("secret.txt")), path(S(u"out/导入页.files/x.png"))));
  ASSERT_TRUE(svc().exportDocument(*id, path(QStringLiteral("out"))).isOk());
  EXPECT_EQ(readFileDocuments(path(QStringLiteral("secret.txt"))), QByteArray("keep"));
  // The link is replaced by the picture's bytes, and secret.txt is left as it was.
  EXPECT_EQ(readFileDocuments(path(S(u"out/导入页.files/x.png"))), p1);

  // The export imports again as an equal page.
  auto again = svc().importHtml(*written);
  ASSERT_TRUE(again.isOk()) << again.error().toStdString();
  EXPECT_EQ(*svc().pictureCount(*again), 2);
  // A folder cannot be exported, and a missing file cannot be imported.
  EXPECT_FALSE(svc().exportDocument(f, path(QStringLiteral("out2"))).isOk());
  EXPECT_FALSE(svc().importHtml(path(QStringLiteral("missing.html"))).isOk());

  // To a chosen file: that name exactly, an existing file overwritten, the pictures beside it.
  const QString chosen = path(QStringLiteral("picked/my page.htm"));
  writeFileDocuments(chosen, "old contents that are longer than nothing");
  auto to = svc().exportDocumentTo(*id, chosen);
  ASSERT_TRUE(to.isOk()) << to.error().toStdString();
  EXPECT_EQ(*to, chosen);
  // Picture links take the chosen file's base name, so a space in it carries into the folder name.
  EXPECT_TRUE(DecodeHtmlPage(readFileDocuments(chosen)).contains(QStringLiteral("src=\"my page.files/x.png\"")));
  EXPECT_EQ(readFileDocuments(path(QStringLiteral("picked/my page.files/y.gif"))), p2);
  // Exporting a folder fails without creating the named file.
  EXPECT_FALSE(svc().exportDocumentTo(f, path(QStringLiteral("picked/folder.html"))).isOk());
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("picked/folder.html"))));
  // A directory given as the target file is refused.
  EXPECT_FALSE(svc().exportDocumentTo(*id, path(QStringLiteral("picked"))).isOk());
}

TEST_F(DocumentServiceTest, DemoDocumentsFormATreeWhosePicturesOpen) {
  DemoDocumentOptions options;
  options.documents = 60;
  options.seed = 3;
  options.now = now_;
  // This article exists before generation and must stay at the root.
  const qint64 own = article(QStringLiteral("own"));
  auto made = GenerateDemoDocuments(db(), options);
  ASSERT_TRUE(made.isOk()) << made.error().toStdString();
  EXPECT_EQ(made->articles, 60);
  EXPECT_GT(made->withPictures, 0);
  // 60 generated articles plus the own one make 61 rows of nodetype '2'.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM dydoc WHERE nodetype='2'")), 61);
  // No generated article is dated after options.now.
  EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM dydoc WHERE createdate>?"), {now_}), 0);
  auto tree = svc().loadTree();
  ASSERT_TRUE(tree.isOk());
  EXPECT_EQ(tree->treeParent.value(own), 0);
  int placedUnderFolders = 0;
  for (const DocNode& n : tree->nodes) {
    // Every generated article sits under a folder, and every node's stored level must equal its
    // placed depth.
    if (n.kind == NodeKind::Article && n.id != own) placedUnderFolders += tree->treeParent.value(n.id) != 0;
    EXPECT_EQ(tree->treeLevel(n.id), n.level) << n.id;
  }
  EXPECT_EQ(placedUnderFolders, 60);
  // The smallest id whose pack column is non-empty.
  const qint64 withPictures =
      count(QStringLiteral("SELECT min(id) FROM dydoc WHERE imgfiles IS NOT NULL AND length(imgfiles)>0"));
  auto opened = svc().openDocument(withPictures);
  ASSERT_TRUE(opened.isOk()) << opened.error().toStdString();
  int seen = 0;
  RewritePictureReferences(opened->html, [&](const QString& v, bool) {
    // Every link must resolve to held bytes that begin with the PNG signature.
    EXPECT_TRUE(opened->pictures.value(HeldPictureName(v, opened->pictures)).startsWith("\x89PNG")) << v.toStdString();
    ++seen;
    return v;
  });
  // The number of links seen must equal the stored picture count.
  EXPECT_EQ(seen, *svc().pictureCount(withPictures));

  // The same seed and day give the same pages.
  QTemporaryDir other;
  auto r = db::Database::open(other.filePath(QStringLiteral("o.lcg")), QByteArrayLiteral("k"),
                              db::Database::Mode::CreateIfMissing);
  ASSERT_TRUE(r.isOk());
  ASSERT_TRUE(db::CreateSchema(**r).isOk());
  // The own article is deleted so that both tables hold only generated rows, and the ordered
  // comparison lines up row by row.
  ASSERT_TRUE(db().exec(QStringLiteral("DELETE FROM dydoc WHERE id=?"), {own}));
  ASSERT_TRUE(GenerateDemoDocuments(**r, options).isOk());
  // Each row contributes the hex of its page and pack. coalesce keeps a null pack from turning
  // that row's text null, which group_concat would skip.
  const QString pages = QStringLiteral("SELECT group_concat(hex(filemsg)||hex(coalesce(imgfiles,''))) FROM "
                                       "(SELECT filemsg,imgfiles FROM dydoc ORDER BY id)");
  EXPECT_EQ((*r)->scalar(pages)->toString(), db().scalar(pages)->toString());
}
