/*
 * Runs the docs commands of the command-line program in child processes against a home folder
 * inside a temporary directory. Pages with pictures are imported for user 赵六, listed, and exported
 * back to files. Each test starts after SetUp creates that user with password pw. run prefixes
 * --home and the home path, and docs adds the docs word and passes the standard input that answers
 * the password prompt. Files written outside home_ serve as import sources and export targets, and
 * the tests check both the command output and the file system afterwards.
 */
#include "cli_runner.h"
#include "test_text.h"
#include "gtest_printers.h"
#include "test_files.h"
using velora::test::readFile;
using velora::test::writeFile;

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>


namespace {



class CliDocs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    home_ = dir_.filePath(QStringLiteral("home"));
    ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), S(u"赵六")}).exitCode, 0);
  }

  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    args.prepend(home_);
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }
  CliResult docs(const QStringList& args, const QByteArray& input = "pw\n") {
    return run(QStringList{QStringLiteral("docs")} + args, input);
  }
  QString path(const QString& rel) const { return dir_.filePath(rel); }

  QTemporaryDir dir_;
  QString home_;
};

TEST_F(CliDocs, ImportListExportRoundTrip) {
  // Both pictures are named one.png but live in different folders with different bytes. The second
  // is referenced by absolute path rather than relative to the page.
  const QByteArray pic1 = QByteArray("\x89PNG", 4) + QByteArray(3000, 'a'), pic2("GIF89a-small");
  writeFile(path(QStringLiteral("site/pics/one.png")), pic1);
  writeFile(path(QStringLiteral("other/one.png")), pic2);  // same name, other folder
  writeFile(path(QStringLiteral("site/page.html")),
            QByteArray("<html><head><title>") + S(u"游记\t一").toUtf8() +
                "</title></head><body><img src=\"pics/one.png\"><img src=\"" +
                path(QStringLiteral("other/one.png")).toUtf8() + "\"></body></html>");

  // Into the root, then into a folder the first import cannot be (an article).
  const CliResult imported = docs({QStringLiteral("import"), S(u"赵六"), path(QStringLiteral("site/page.html"))});
  ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
  const QString id = imported.out.trimmed();
  EXPECT_GT(id.toLongLong(), 0);
  const CliResult intoArticle = docs({QStringLiteral("import"), S(u"赵六"), path(QStringLiteral("site/page.html")),
                                      QStringLiteral("--parent"), id});
  EXPECT_EQ(intoArticle.exitCode, 1);

  const CliResult listed = docs({QStringLiteral("list"), S(u"赵六")});
  ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
  // The tab in the title comes back as a space, keeping the tab-separated listing line at five
  // fields.
  EXPECT_TRUE(listed.out.split(u'\n').contains(id + S(u"\t0\tarticle\t游记 一\t2"))) << listed.out.toStdString();

  const CliResult exported = docs({QStringLiteral("export"), S(u"赵六"), id, path(QStringLiteral("out"))});
  ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
  // Export prints the path of the page it wrote, and the page lands directly in the given out
  // folder.
  const QString page = exported.out.trimmed();
  EXPECT_EQ(QFileInfo(page).absolutePath(), QFileInfo(path(QStringLiteral("out"))).absoluteFilePath());
  const QByteArray html = readFile(page);
  const QString pictures = path(QStringLiteral("out/")) + QFileInfo(page).completeBaseName() + QStringLiteral(".files/");
  const QByteArray stem = QFileInfo(page).completeBaseName().toUtf8();
  EXPECT_TRUE(html.contains(QByteArray("src=\"" + stem + ".files/one.png\"")));
  // The second one.png is renamed one(2).png in the export, and the page's src attributes point
  // into the <stem>.files folder.
  EXPECT_TRUE(html.contains(QByteArray("src=\"" + stem + ".files/one(2).png\"")));
  EXPECT_EQ(readFile(pictures + QStringLiteral("one.png")), pic1);
  EXPECT_EQ(readFile(pictures + QStringLiteral("one(2).png")), pic2);
}

// Imports read the pictures into the database only: no copy of them (nor of the page) is left in
// the data root, however many imports run; leftovers of older releases go at the next start.
TEST_F(CliDocs, ImportsLeaveNoCopiesInTheDataRoot) {
  const QByteArray pic("\x89PNG-distinct-picture-bytes-0123456789");
  writeFile(path(QStringLiteral("in/pics/p.png")), pic);
  writeFile(path(QStringLiteral("in/page.html")), QByteArray("<html><body><p>unique-page-text-42</p>"
                                                             "<img src=\"pics/p.png\"></body></html>"));
  // What an older release may have left behind.
  writeFile(home_ + QStringLiteral("/template.html"), "old page text");
  writeFile(home_ + QStringLiteral("/template.files/3/old.png"), "old picture");
  // Three imports of the same page show that repeats add no copies.
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(docs({QStringLiteral("import"), S(u"赵六"), path(QStringLiteral("in/page.html"))}).exitCode, 0);
  EXPECT_FALSE(QFileInfo::exists(home_ + QStringLiteral("/template.html")));
  EXPECT_FALSE(QFileInfo::exists(home_ + QStringLiteral("/template.files")));
  // Every file under home_, in all subfolders and including hidden and system ones, is read and
  // searched for the picture bytes and the page's unique text.
  QDirIterator it(home_, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    const QByteArray bytes = readFile(f);
    EXPECT_FALSE(bytes.contains(pic)) << f.toStdString();
    EXPECT_FALSE(bytes.contains("unique-page-text-42")) << f.toStdString();
  }
}

// A pipe (or device) standing under the page's name is refused and stays; the write never blocks
// on it nor replaces it.
TEST_F(CliDocs, ExportRefusesAPipeUnderThePageName) {
  // The title pipe makes the exported page name pipe.html, where the FIFO is made below.
  writeFile(path(QStringLiteral("page.html")), "<html><head><title>pipe</title></head><body>x</body></html>");
  const CliResult imported = docs({QStringLiteral("import"), S(u"赵六"), path(QStringLiteral("page.html"))});
  ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
  ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("out"))));
  const QString target = path(QStringLiteral("out/pipe.html"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
  const CliResult r = docs({QStringLiteral("export"), S(u"赵六"), imported.out.trimmed(), path(QStringLiteral("out"))});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains(target) && r.err.contains(S(u"不是普通文件"))) << r.err.toStdString();
  struct stat st{};
  // lstat looks at the directory entry itself, showing the FIFO is still there and was not
  // replaced by a regular file.
  ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(CliDocs, RefusalsAndUsage) {
  writeFile(path(QStringLiteral("p.html")), "<p>x</p>");
  // Exit 2 is for arguments refused while parsing: a missing user or file, a non-numeric parent, a
  // negative id or an unknown subcommand. Exit 1 is for a wrong password, a missing file or an
  // unknown id. Every case must write to standard error.
  struct Case {
    QStringList args;
    QByteArray input;
    int exitCode;
  } cases[] = {
      {{QStringLiteral("list"), S(u"赵六")}, "wrong\n", 1},
      {{QStringLiteral("list")}, "pw\n", 2},
      {{QStringLiteral("import"), S(u"赵六")}, "pw\n", 2},
      {{QStringLiteral("import"), S(u"赵六"), path(QStringLiteral("missing.html"))}, "pw\n", 1},
      {{QStringLiteral("import"), S(u"赵六"), path(QStringLiteral("p.html")), QStringLiteral("--parent"),
        QStringLiteral("x")},
       "pw\n",
       2},
      {{QStringLiteral("export"), S(u"赵六"), QStringLiteral("99999"), path(QStringLiteral("o"))}, "pw\n", 1},
      {{QStringLiteral("export"), S(u"赵六"), QStringLiteral("-1"), path(QStringLiteral("o"))}, "pw\n", 2},
      {{QStringLiteral("nothing")}, "pw\n", 2},
  };
  for (const Case& c : cases) {
    const CliResult r = docs(c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
    EXPECT_FALSE(r.err.isEmpty()) << c.args.join(u' ').toStdString();
  }
}

}  // namespace
