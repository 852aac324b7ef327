// docs import with files that are not plain pages (Word files, binary files, pictures that may not
// be taken), and docs export of two documents into one folder.

#include "cli_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_files.h"
#include "test_text.h"
#include "gtest_printers.h"


namespace {


using velora::test::png;
using velora::test::readFile;
using velora::test::writeFile;

// The child processes look the converter up through VELORA_SOFFICE.
class ConverterOverride {
 public:
  // Remembers whether VELORA_SOFFICE was set and its old value before pointing it at program, so
  // the destructor restores either the old value or the unset state when the scope ends.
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
  // Kept apart from old_ because an unset variable and one set to an empty value both read back as
  // an empty array.
  bool had_;
};

class CliDocsImport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    home_ = dir_.filePath(QStringLiteral("home"));
    // Every test works as user 钱七 with password pw under the home subfolder, while input files sit
    // beside it in the temporary folder.
    ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), S(u"钱七")}).exitCode, 0);
  }
  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    args.prepend(home_);
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }
  CliResult docs(const QStringList& args) { return run(QStringList{QStringLiteral("docs")} + args); }
  QString path(const QString& rel) const { return dir_.filePath(rel); }
  QString listing() { return docs({QStringLiteral("list"), S(u"钱七")}).out; }

  QTemporaryDir dir_;
  QString home_;
};

TEST_F(CliDocsImport, WordFilesAreConvertedOrRefusedAndBinaryFilesRefused) {
  writeFile(path(QStringLiteral("report.docx")), QByteArray("PK\x03\x04", 4) + QByteArray(300, '\0'));
  writeFile(path(QStringLiteral("photo.png")), png(100, 'p'));
  // Taken after the files are written but before any import, as the baseline the refusals must
  // leave unchanged.
  const QString before = listing();
  {
    // Points the converter at a path that does not exist, so the Word import must fail with 1 and
    // name the missing converter. The override ends with this block.
    ConverterOverride none(path(QStringLiteral("no-such-office")));
    const CliResult r = docs({QStringLiteral("import"), S(u"钱七"), path(QStringLiteral("report.docx"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(S(u"没有找到文档转换程序（LibreOffice），无法导入Word文档。"))) << r.err.toStdString();
  }
  const CliResult binary = docs({QStringLiteral("import"), S(u"钱七"), path(QStringLiteral("photo.png"))});
  EXPECT_EQ(binary.exitCode, 1);
  EXPECT_TRUE(binary.err.contains(S(u"不是网页"))) << binary.err.toStdString();
  EXPECT_EQ(listing(), before);  // nothing was stored

  // A stand-in converter, as the real one writes a page named after the file.
  const QString script = path(QStringLiteral("fake-office"));
  // The script remembers the argument after --outdir and the last argument, strips the last one's
  // extension and writes a small page under that name in the out folder.
  writeFile(script,
            "#!/bin/sh\nout=\"\"; prev=\"\"; for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=\"$a\"; prev=\"$a\"; "
            "last=\"$a\"; done\nbase=$(basename \"$last\"); base=${base%.*}\n"
            "echo '<html><body><p>from word</p></body></html>' > \"$out/$base.html\"\n");
  // Without the owner's execute bit the child process could not run the script.
  QFile(script).setPermissions(QFile(script).permissions() | QFileDevice::ExeOwner);
  ConverterOverride fake(script);
  const CliResult r = docs({QStringLiteral("import"), S(u"钱七"), path(QStringLiteral("report.docx"))});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString id = r.out.trimmed();
  // The title field is report, the file's base name, because the written page has no title.
  EXPECT_TRUE(listing().split(u'\n').contains(id + QStringLiteral("\t0\tarticle\treport\t0")));
  const CliResult exported = docs({QStringLiteral("export"), S(u"钱七"), id, path(QStringLiteral("out"))});
  ASSERT_EQ(exported.exitCode, 0);
  // The export prints the path of the page it wrote, and that page holds the converter's text.
  EXPECT_TRUE(readFile(exported.out.trimmed()).contains("from word"));
}

TEST_F(CliDocsImport, PicturesThatMayNotBeTakenAreNamedAndExportsKeepTheirOwnFolders) {
  // Two pictures share one name in different folders with different contents, so any mix-up shows
  // in the byte comparison.
  writeFile(path(QStringLiteral("a/west.jpg")), png(300, 'a'));
  writeFile(path(QStringLiteral("b/west.jpg")), png(400, 'b'));
  writeFile(path(QStringLiteral("a/one.html")),
            "<html><head><title>one</title></head><body><img src=\"west.jpg\"><img src=\"/proc/self/environ\">"
            "</body></html>");
  writeFile(path(QStringLiteral("b/two.html")), "<html><head><title>two</title></head><body><img src=\"west.jpg\"></body></html>");
  const CliResult one = docs({QStringLiteral("import"), S(u"钱七"), path(QStringLiteral("a/one.html"))});
  ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
  // The picture at /proc/self/environ is refused and named on standard error while the import
  // still succeeds. two.html has nothing refused, so its standard error stays empty.
  EXPECT_TRUE(one.err.contains(QStringLiteral("/proc/self/environ"))) << one.err.toStdString();
  const CliResult two = docs({QStringLiteral("import"), S(u"钱七"), path(QStringLiteral("b/two.html"))});
  ASSERT_EQ(two.exitCode, 0);
  EXPECT_TRUE(two.err.isEmpty()) << two.err.toStdString();

  const QString out = path(QStringLiteral("out"));
  // Both exports go into the same folder. Each page gets its own <stem>.files folder, so the two
  // west.jpg files do not overwrite each other.
  ASSERT_EQ(docs({QStringLiteral("export"), S(u"钱七"), one.out.trimmed(), out}).exitCode, 0);
  ASSERT_EQ(docs({QStringLiteral("export"), S(u"钱七"), two.out.trimmed(), out}).exitCode, 0);
  EXPECT_EQ(readFile(out + QStringLiteral("/one.files/west.jpg")), png(300, 'a'));
  EXPECT_EQ(readFile(out + QStringLiteral("/two.files/west.jpg")), png(400, 'b'));
  EXPECT_TRUE(readFile(out + QStringLiteral("/one.html")).contains("src=\"one.files/west.jpg\""));
  // one.files holds only west.jpg, so the refused picture left nothing behind.
  EXPECT_EQ(QDir(out + QStringLiteral("/one.files")).entryList(QDir::Files), QStringList{QStringLiteral("west.jpg")});
}

}  // namespace
