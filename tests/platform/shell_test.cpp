// Opening addresses, files and programs: what reaches the desktop, and what never does.

#include "platform/linux/desktopshell.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace velora {
namespace {

// Stands in for the desktop. The two callbacks record each URL opened and each program started,
// and both return result, so a test can make the desktop refuse by setting that flag to false.
struct Recorder {
  QList<QUrl> opened;
  QStringList started;
  bool result = true;

  // The lambdas capture this, so the Recorder must outlive the shell it returns; every test keeps
  // both in one scope.
  DesktopShell shell() {
    return DesktopShell([this](const QUrl& u) { opened << u; return result; },
                        [this](const QString& p) { started << p; return result; });
  }
};

// ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on even if
// the file could not be opened.
void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  // The owner and user execute bits are added, and the existing permission bits are kept.
  if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

TEST(Shell, OpenInBrowser) {
  Recorder r;
  DesktopShell shell = r.shell();
  EXPECT_FALSE(shell.OpenInBrowser(QString()));
  EXPECT_FALSE(shell.OpenInBrowser(QStringLiteral("   ")));
  EXPECT_TRUE(r.opened.isEmpty());  // a blank address opens nothing

  // Blanks around the address are trimmed before it is parsed.
  EXPECT_TRUE(shell.OpenInBrowser(QStringLiteral("  https://example.com/Bangzhu.htm ")));
  // An address with no scheme is opened as http, with the text as the host.
  EXPECT_TRUE(shell.OpenInBrowser(QStringLiteral("www.example.com")));
  ASSERT_EQ(r.opened.size(), 2);
  EXPECT_EQ(r.opened[0], QUrl(QStringLiteral("https://example.com/Bangzhu.htm")));
  EXPECT_EQ(r.opened[1].scheme(), u"http");
  EXPECT_EQ(r.opened[1].host(), u"www.example.com");

  r.result = false;  // the desktop could not open it: reported, not hidden
  EXPECT_FALSE(shell.OpenInBrowser(QStringLiteral("https://example.com")));
}

TEST(Shell, MissingFileIsNotOpened) {
  Recorder r;
  DesktopShell shell = r.shell();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_FALSE(shell.ShellOpenFile(dir.filePath(QStringLiteral("帮助.chm"))));
  EXPECT_FALSE(shell.ShellOpenFile(QString()));
  // Only existing regular files pass. A missing path, an empty path and a directory are all
  // refused before either callback runs.
  EXPECT_FALSE(shell.ShellOpenFile(dir.path()));  // a folder is not a file
  EXPECT_TRUE(r.opened.isEmpty());
  EXPECT_TRUE(r.started.isEmpty());
}

TEST(Shell, FileOpensAsALocalUrlWithoutShellQuoting) {
  Recorder r;
  DesktopShell shell = r.shell();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Characters a command shell would act on are only part of the name here.
  const QString path = dir.filePath(QStringLiteral("帮助 $(touch pwned); `x` #1.chm"));
  WriteFile(path, "ITSF");
  ASSERT_TRUE(shell.ShellOpenFile(path));
  ASSERT_EQ(r.opened.size(), 1);
  EXPECT_TRUE(r.opened[0].isLocalFile());
  EXPECT_EQ(r.opened[0].toLocalFile(), path);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));

  // ShellOpen takes the same path, a file:// address, a folder and a mailto: link.
  EXPECT_TRUE(shell.ShellOpen(path));
  EXPECT_TRUE(shell.ShellOpen(QUrl::fromLocalFile(path).toString()));
  EXPECT_TRUE(shell.ShellOpen(dir.path()));
  EXPECT_TRUE(shell.ShellOpen(QStringLiteral("mailto:zhang@example.com")));
  // Five opens in all: one from ShellOpenFile and four from ShellOpen.
  ASSERT_EQ(r.opened.size(), 5);
  EXPECT_EQ(r.opened[1].toLocalFile(), path);
  EXPECT_EQ(r.opened[2].toLocalFile(), path);
  EXPECT_EQ(r.opened[3].toLocalFile(), dir.path());
  EXPECT_EQ(r.opened[4].scheme(), u"mailto");
  EXPECT_TRUE(shell.ShellOpen(QStringLiteral("www.example.com/forum")));
  ASSERT_EQ(r.opened.size(), 6);
  EXPECT_EQ(r.opened[5], QUrl(QStringLiteral("http://www.example.com/forum")));
  EXPECT_FALSE(shell.ShellOpen(QStringLiteral("  ")));
}

// Both files carry the execute bit, but only the one with a #! line is started; the plain text
// file is opened as a document, so the bit alone does not decide.
TEST(Shell, ProgramsAreStartedDocumentsAreOpened) {
  Recorder r;
  DesktopShell shell = r.shell();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString script = dir.filePath(QStringLiteral("remind me.sh"));
  WriteFile(script, "#!/bin/sh\nexit 0\n", true);
  const QString doc = dir.filePath(QStringLiteral("notes.txt"));
  WriteFile(doc, "plain text that happens to carry the execute bit\n", true);

  EXPECT_TRUE(shell.ShellOpen(script));
  EXPECT_TRUE(shell.ShellOpenFile(doc));
  EXPECT_EQ(r.started, QStringList{script});
  ASSERT_EQ(r.opened.size(), 1);
  EXPECT_EQ(r.opened[0].toLocalFile(), doc);
}

}  // namespace
}  // namespace velora
