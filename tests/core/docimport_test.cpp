// Taking pages in and writing them out: the charset of pages without a declaration, which files
// an import may take as pictures (kinds, sizes, captured pages), style sheet pictures, Word and
// binary files, and exports that share a folder.

#include "documents/documentservice.h"
#include "documents/htmlpage.h"
#include "documents/picturefile.h"
#include "documents/wordconvert.h"

#include "crypto/keys.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "text/gb18030.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_files.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <sys/stat.h>

using namespace velora;
using namespace velora::docs;


namespace {


using velora::test::png;
using velora::test::readFile;
using velora::test::writeFile;

// A file of `size` bytes that starts as a PNG, its rest a hole (nothing written).
void sparsePng(const QString& path, qint64 size) {
  writeFile(path, png(16, 'p'));
  QFile f(path);
  ASSERT_TRUE(f.resize(size));
}

// Points the converter lookup at `program` for the life of the object.
class ConverterOverride {
 public:
  explicit ConverterOverride(const QString& program)
      : old_(qgetenv("VELORA_SOFFICE")), had_(qEnvironmentVariableIsSet("VELORA_SOFFICE")) {
    qputenv("VELORA_SOFFICE", program.toLocal8Bit());
  }
  ~ConverterOverride() {
    if (had_)
      qputenv("VELORA_SOFFICE", old_);
    else
      qunsetenv("VELORA_SOFFICE");
  }

 private:
  QByteArray old_;
  bool had_;
};

}  // namespace

// ------------------------------------------------------------------ charset

TEST(HtmlPageCharset, AnUndeclaredPageIsReadOneWayAsAWhole) {
  struct Case {
    const char* what;
    QByteArray bytes;
    QString expected;
  } cases[] = {
      {"ascii", "<p>plain text</p>", QStringLiteral("plain text")},
      {"gbk that is valid utf-8 (Cyrillic and IPA)", toGb18030(S(u"<p>叶石</p>")), S(u"叶石")},
      {"gbk that is valid utf-8 (Cyrillic and Greek)", toGb18030(S(u"<p>学习</p>")), S(u"学习")},
      {"gbk of one Cyrillic-looking kind", toGb18030(S(u"<p>一页一页叶</p>")), S(u"一页一页叶")},
      {"gbk that reads as Latin-1 and a combining mark", toGb18030(S(u"<p>茅台</p>")), S(u"茅台")},
      {"gbk, not valid utf-8", toGb18030(S(u"<title>中文日记</title>")), S(u"中文日记")},
      {"utf-8 Chinese (also valid gb18030)", S(u"<p>叶石</p>").toUtf8(), S(u"叶石")},
      {"utf-8 Chinese, emoji and rare characters", S(u"<p>你好😀𠀀</p>").toUtf8(), S(u"你好😀𠀀")},
      {"utf-8 French", S(u"<p>café crème</p>").toUtf8(), S(u"café crème")},
      {"utf-8 Russian", S(u"<p>Привет, мир</p>").toUtf8(), S(u"Привет, мир")},
      {"utf-8 Greek", S(u"<p>Καλημέρα</p>").toUtf8(), S(u"Καλημέρα")},
      {"gbk over a wrong utf-8 declaration", QByteArray("<meta charset=utf-8>") + toGb18030(S(u"日记")), S(u"日记")},
  };
  for (const Case& c : cases) EXPECT_TRUE(DecodeHtmlPage(c.bytes).contains(c.expected)) << c.what << ": "
                                                                                         << DecodeHtmlPage(c.bytes).toStdString();
}

// ------------------------------------------------------------------ style sheet pictures

TEST(HtmlPagePictures, StyleSheetUrlsAreReferencesToo) {
  const QString html = QStringLiteral(
      "<style>@import url(site.css); body { background: url('bg.png') } .a{background-image:url(\"a b.gif\")}"
      " .c{background:url(c.jpg) no-repeat}</style>"
      "<div style=\"background:url(&quot;d.png&quot;)\">x</div><td style='background-image: url(e.png)'>"
      "<img src=\"f.png\" style=\"border:0\"><p>url(not-css.png)</p>");
  QStringList seen;
  const QString out = RewritePictureReferences(html, [&seen](const QString& v, bool) -> QString {
    seen << v;
    return QStringLiteral("template.files/") + v;
  });
  EXPECT_EQ(seen, (QStringList{QStringLiteral("bg.png"), QStringLiteral("a b.gif"), QStringLiteral("c.jpg"),
                               QStringLiteral("d.png"), QStringLiteral("e.png"), QStringLiteral("f.png")}));
  EXPECT_TRUE(out.contains(QStringLiteral("@import url(site.css)")));
  EXPECT_TRUE(out.contains(QStringLiteral("url(\"template.files/bg.png\")"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("url(\"template.files/c.jpg\") no-repeat")));
  EXPECT_TRUE(out.contains(QStringLiteral("style=\"background:url(&quot;template.files/d.png&quot;)\"")));
  EXPECT_TRUE(out.contains(QStringLiteral("<p>url(not-css.png)</p>")));
}

// ------------------------------------------------------------------ picture files

TEST(PictureFiles, OnlyRegularPictureFilesWithinTheLimitQualify) {
  QTemporaryDir dir;
  const QString d = dir.path() + u'/';
  QByteArray bmp("BM", 2);
  bmp += QByteArray(12, '\0');
  bmp += QByteArray("\x28\0\0\0", 4) + QByteArray(40, '\1');
  QByteArray webp = QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16) + QByteArray(20, '\2');
  writeFile(d + QLatin1String("a.png"), png(10, 'a'));
  writeFile(d + QLatin1String("b.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(20, 'b'));
  writeFile(d + QLatin1String("c.gif"), "GIF89a...........");
  writeFile(d + QLatin1String("d.bmp"), bmp);
  writeFile(d + QLatin1String("e.webp"), webp);
  writeFile(d + QLatin1String("f.svg"), "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn -->\n<!DOCTYPE svg>\n<svg xmlns=\"x\"></svg>");
  writeFile(d + QLatin1String("text.png"), "BMW and other notes, not a picture at all");
  writeFile(d + QLatin1String("page.svg"), "<html><svg></svg></html>");
  writeFile(d + QLatin1String("empty.png"), "");
  sparsePng(d + QLatin1String("big.png"), kMaxPictureBytes + 1);
  sparsePng(d + QLatin1String("limit.png"), kMaxPictureBytes);
  ASSERT_TRUE(QFile::link(d + QLatin1String("a.png"), d + QLatin1String("link.png")));
  ASSERT_TRUE(QFile::link(d + QLatin1String("text.png"), d + QLatin1String("link-to-text.png")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(d + QLatin1String("fifo.png")).constData(), 0600), 0);
  struct Case {
    QString path;
    bool taken;
  } cases[] = {
      {d + QLatin1String("a.png"), true},         {d + QLatin1String("b.jpg"), true},           {d + QLatin1String("c.gif"), true},
      {d + QLatin1String("d.bmp"), true},         {d + QLatin1String("e.webp"), true},          {d + QLatin1String("f.svg"), true},
      {d + QLatin1String("link.png"), true},      {d + QLatin1String("limit.png"), true},       {d + QLatin1String("text.png"), false},
      {d + QLatin1String("page.svg"), false},     {d + QLatin1String("empty.png"), false},      {d + QLatin1String("big.png"), false},
      {d + QLatin1String("link-to-text.png"), false}, {d + QLatin1String("fifo.png"), false},   {d + QLatin1String("missing.png"), false},
      {d, false},                  {QStringLiteral("/proc/self/environ"), false},
      {QStringLiteral("/dev/zero"), false}, {QStringLiteral("/sys/kernel/notes"), false},
  };
  for (const Case& c : cases) {
    const PictureFile p = CheckPictureFile(c.path);
    EXPECT_EQ(p.refusal.isEmpty(), c.taken) << c.path.toStdString() << " " << p.refusal.toStdString();
    EXPECT_EQ(p.path.isEmpty(), !c.taken) << c.path.toStdString();
  }
  EXPECT_EQ(CheckPictureFile(d + QLatin1String("link.png")).path, QFileInfo(d + QLatin1String("a.png")).canonicalFilePath());
  EXPECT_EQ(CheckPictureFile(d + QLatin1String("big.png")).refusal, S(u"图片超过20MB"));
}

// ------------------------------------------------------------------ the service

class DocImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKeysToDefaults();
    ASSERT_TRUE(dir_.isValid());
    auto r = db::Database::open(dir_.filePath(QStringLiteral("docs.lcg")), QByteArrayLiteral("docs-key"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk()) << r.error().toStdString();
    db_ = std::move(*r);
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
    root_ = dir_.filePath(QStringLiteral("home"));
    QDir().mkpath(root_);
    service_ = std::make_unique<DocumentService>(*db_, root_);
  }

  DocumentService& svc() { return *service_; }
  QString path(const QString& rel) const { return dir_.filePath(rel); }
  QByteArray page(qint64 id) {
    auto v = db_->scalar(QStringLiteral("SELECT filemsg FROM dydoc WHERE id=?"), {id});
    return v.isOk() ? v->toByteArray() : QByteArray();
  }

  QTemporaryDir dir_;
  QString root_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<DocumentService> service_;
};

TEST_F(DocImportTest, TwoExportsIntoOneFolderKeepTheirOwnPictures) {
  const QByteArray westA = png(300, 'A'), westB = png(500, 'B'), bgA = png(200, 'G');
  writeFile(path(QStringLiteral("a/west.jpg")), westA);
  writeFile(path(QStringLiteral("a/bg.png")), bgA);
  writeFile(path(QStringLiteral("b/west.jpg")), westB);
  writeFile(path(QStringLiteral("a/one.html")),
            "<html><head><title>one</title><style>body{background:url(bg.png)}</style></head>"
            "<body><div style=\"background-image:url('bg.png')\"><img src=\"west.jpg\"></div></body></html>");
  writeFile(path(QStringLiteral("b/two.html")), "<html><head><title>two</title></head><body><img src=west.jpg></body></html>");
  auto one = svc().importHtml(path(QStringLiteral("a/one.html")));
  auto two = svc().importHtml(path(QStringLiteral("b/two.html")));
  ASSERT_TRUE(one.isOk() && two.isOk());
  EXPECT_EQ(*svc().pictureCount(*one), 2);  // the background is taken in with the picture

  const QString out = path(QStringLiteral("out"));
  auto p1 = svc().exportDocument(*one, out);
  auto p2 = svc().exportDocument(*two, out);
  ASSERT_TRUE(p1.isOk() && p2.isOk());
  EXPECT_EQ(readFile(out + QStringLiteral("/one.files/west.jpg")), westA);
  EXPECT_EQ(readFile(out + QStringLiteral("/one.files/bg.png")), bgA);
  EXPECT_EQ(readFile(out + QStringLiteral("/two.files/west.jpg")), westB);
  EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/template.files")));
  const QString html1 = DecodeHtmlPage(readFile(*p1));
  EXPECT_TRUE(html1.contains(QStringLiteral("src=\"one.files/west.jpg\""))) << html1.toStdString();
  EXPECT_TRUE(html1.contains(QStringLiteral("url(\"one.files/bg.png\")"))) << html1.toStdString();
  EXPECT_TRUE(html1.contains(QStringLiteral("url(&quot;one.files/bg.png&quot;)"))) << html1.toStdString();
  EXPECT_TRUE(DecodeHtmlPage(readFile(*p2)).contains(QStringLiteral("src=\"two.files/west.jpg\"")));

  // A chosen file name: the folder follows it, and a name a link would misread is escaped.
  auto p3 = svc().exportDocumentTo(*one, out + QStringLiteral("/C# notes.htm"));
  ASSERT_TRUE(p3.isOk());
  EXPECT_EQ(readFile(out + QStringLiteral("/C# notes.files/west.jpg")), westA);
  EXPECT_TRUE(DecodeHtmlPage(readFile(*p3)).contains(QStringLiteral("src=\"C%23 notes.files/west.jpg\"")));
  // And the export reads back in with its pictures.
  auto again = svc().importHtml(*p3);
  ASSERT_TRUE(again.isOk());
  EXPECT_EQ(*svc().pictureCount(*again), 2);
}

TEST_F(DocImportTest, OwnImportTakesOnlyPictureFilesAndNamesTheRest) {
  const QByteArray good = png(100, 'g');
  writeFile(path(QStringLiteral("site/good.png")), good);
  writeFile(path(QStringLiteral("secret.txt")), "password=hunter2");
  writeFile(path(QStringLiteral("notes.jpg")), "not a picture");
  writeFile(path(QStringLiteral("key.txt")), "-----BEGIN PRIVATE KEY-----");
  ASSERT_TRUE(QFile::link(path(QStringLiteral("secret.txt")), path(QStringLiteral("site/link.png"))));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("site/fifo.gif"))).constData(), 0600), 0);
  sparsePng(path(QStringLiteral("site/huge.png")), 600LL * 1024 * 1024);
  writeFile(path(QStringLiteral("site/page.html")),
            QByteArray("<html><body background=\"../secret.txt\"><img src=\"good.png\"><img src=\"/proc/self/environ\">"
                       "<img src=\"file:///dev/zero\"><img src=\"../notes.jpg\"><img src=\"link.png\"><img src=\"fifo.gif\">"
                       "<img src=\"huge.png\"><p style=\"background:url(") + path(QStringLiteral("key.txt")).toUtf8() +
                ")\">text</p></body></html>");
  QStringList refused;
  auto id = svc().importHtml(path(QStringLiteral("site/page.html")), 0, &refused);
  ASSERT_TRUE(id.isOk()) << id.error().toStdString();
  EXPECT_EQ(*svc().pictureCount(*id), 1);
  const QStringList named{QStringLiteral("../secret.txt"), QStringLiteral("/proc/self/environ"),
                          QStringLiteral("file:///dev/zero"), QStringLiteral("../notes.jpg"), QStringLiteral("link.png"),
                          QStringLiteral("fifo.gif"), QStringLiteral("huge.png"), path(QStringLiteral("key.txt"))};
  ASSERT_EQ(refused.size(), named.size()) << refused.join(u'\n').toStdString();
  for (int i = 0; i < named.size(); ++i) EXPECT_TRUE(refused[i].startsWith(named[i] + S(u"（"))) << refused[i].toStdString();
  EXPECT_TRUE(refused[6].contains(S(u"20MB")));

  // Nothing of them was written out; the links still name them, nothing is lost from the page.
  auto written = svc().exportDocument(*id, path(QStringLiteral("out")));
  ASSERT_TRUE(written.isOk());
  const QStringList files = QDir(path(QStringLiteral("out/page.files"))).entryList(QDir::Files);
  EXPECT_EQ(files, QStringList{QStringLiteral("good.png")});
  const QString html = DecodeHtmlPage(readFile(*written));
  EXPECT_TRUE(html.contains(QStringLiteral("src=\"/proc/self/environ\"")));
  EXPECT_FALSE(html.contains(QStringLiteral("hunter2")));
}

TEST_F(DocImportTest, PicturesAreLimitedEachAndPerPage) {
  svc().setPictureLimits({1000, 2500});
  for (int i = 1; i <= 4; ++i) writeFile(path(QStringLiteral("p/%1.png").arg(i)), png(900, char('0' + i)));
  writeFile(path(QStringLiteral("p/big.png")), png(1000, 'b'));
  writeFile(path(QStringLiteral("p/page.html")),
            "<img src=1.png><img src=big.png><img src=2.png><img src=1.png><img src=3.png><img src=4.png>");
  QStringList refused;
  auto id = svc().importHtml(path(QStringLiteral("p/page.html")), 0, &refused);
  ASSERT_TRUE(id.isOk());
  EXPECT_EQ(*svc().pictureCount(*id), 2);  // 1 and 2; 3 would pass 2500 bytes
  ASSERT_EQ(refused.size(), 3) << refused.join(u'\n').toStdString();
  EXPECT_TRUE(refused[0].startsWith(QStringLiteral("big.png")));
  EXPECT_TRUE(refused[1].startsWith(QStringLiteral("3.png")) && refused[1].contains(S(u"合计")));
  EXPECT_TRUE(refused[2].startsWith(QStringLiteral("4.png")));
}

TEST_F(DocImportTest, CapturedPagesTakeOnlyThePicturesThatCameWithThem) {
  const QString capture = path(QStringLiteral("capture"));
  writeFile(capture + QStringLiteral("/a.png"), png(50, 'a'));
  writeFile(path(QStringLiteral("mine.png")), png(60, 'm'));  // a picture of the user's own
  writeFile(path(QStringLiteral("pics/other.png")), png(70, 'o'));
  StoreRequest req;
  req.title = QStringLiteral("captured");
  req.baseDir = capture;
  req.capturedPage = true;
  req.html = QStringLiteral("<body background=\"") + path(QStringLiteral("mine.png")) +
             QStringLiteral("\"><img src=\"a.png\"><img src=\"../mine.png\"><img src=\"file://") +
             path(QStringLiteral("mine.png")) + QStringLiteral("\"><img src=\"../pics/other.png\">") +
             QStringLiteral("<img src=\"/etc/hostname\"><img src=\"https://example.org/x.png\">") +
             QStringLiteral("<i style=\"background:url(") + path(QStringLiteral("mine.png")) + QStringLiteral(")\">");
  auto stored = svc().storeDocument(req);
  ASSERT_TRUE(stored.isOk()) << stored.error().toStdString();
  EXPECT_EQ(stored->pictures, 1);
  EXPECT_EQ(stored->refused.size(), 6) << stored->refused.join(u'\n').toStdString();
  const QString html = DecodeHtmlPage(page(stored->id));
  EXPECT_FALSE(html.contains(QStringLiteral("mine.png"))) << html.toStdString();
  EXPECT_FALSE(html.contains(QStringLiteral("/etc/hostname")));
  EXPECT_FALSE(html.contains(QStringLiteral("other.png")));
  EXPECT_TRUE(html.contains(QStringLiteral("https://example.org/x.png")));
  EXPECT_TRUE(html.contains(QStringLiteral("template.files/a.png")));
}

TEST_F(DocImportTest, WordFilesAreConvertedAndOtherBinaryFilesRefused) {
  // A stand-in converter writes the page and a picture beside it, as LibreOffice does.
  const QString script = path(QStringLiteral("fake-office"));
  writeFile(script,
            "#!/bin/sh\nout=\"\"; prev=\"\"; for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=\"$a\"; prev=\"$a\"; "
            "last=\"$a\"; done\nbase=$(basename \"$last\"); base=${base%.*}\n"
            "printf '\\211PNG\\r\\n\\032\\nxx' > \"$out/pic.png\"\n"
            "echo '<html><body><p>converted</p><img src=\"pic.png\"></body></html>' > \"$out/$base.html\"\n");
  QFile(script).setPermissions(QFile(script).permissions() | QFileDevice::ExeOwner);
  writeFile(path(QStringLiteral("report.docx")), QByteArray("PK\x03\x04", 4) + QByteArray(200, '\0'));
  writeFile(path(QStringLiteral("notes.html")), "{\\rtf1\\ansi hello}");
  writeFile(path(QStringLiteral("archive.html")), QByteArray("PK\x03\x04", 4) + QByteArray(50, 'z'));
  writeFile(path(QStringLiteral("photo.html")), png(100, 'p'));
  writeFile(path(QStringLiteral("data.bin")), QByteArray("text\0with nul", 13));
  writeFile(path(QStringLiteral("utf16.html")), QByteArray("\xFF\xFE<\0p\0>\0", 8));
  {
    ConverterOverride use(script);
    for (const char* name : {"report.docx", "notes.html"}) {
      auto id = svc().importFile(path(QString::fromLatin1(name)));
      ASSERT_TRUE(id.isOk()) << name << id.error().toStdString();
      EXPECT_TRUE(DecodeHtmlPage(page(*id)).contains(QStringLiteral("converted"))) << name;
      EXPECT_EQ(*svc().pictureCount(*id), 1) << name;
      EXPECT_EQ(svc().node(*id)->title, QFileInfo(QString::fromLatin1(name)).completeBaseName());
    }
    for (const char* name : {"archive.html", "photo.html", "data.bin"}) {
      auto id = svc().importFile(path(QString::fromLatin1(name)));
      ASSERT_FALSE(id.isOk()) << name;
      EXPECT_EQ(id.error(), S(kNotAPage) + path(QString::fromLatin1(name)));
    }
    EXPECT_TRUE(svc().importFile(path(QStringLiteral("utf16.html"))).isOk());
  }
  ConverterOverride none(path(QStringLiteral("no-such-office")));
  auto id = svc().importFile(path(QStringLiteral("report.docx")));
  ASSERT_FALSE(id.isOk());
  EXPECT_EQ(id.error(), S(kWordConverterMissing));
  EXPECT_FALSE(svc().importFile(path(QStringLiteral("missing.html"))).isOk());
}
