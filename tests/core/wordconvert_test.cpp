/*
 * Tests ConvertWordToHtml by pointing the VELORA_SOFFICE variable at small shell scripts. The
 * scripts record their arguments, then write or fail to write "<outdir>/<base>.html" the way the
 * converter does. Each test holds a ConverterOverrideWordconvert for as long as conversion runs,
 * and its destructor puts the variable back. The cases cover argument passing without a shell,
 * failure reporting for bad exits, missing pages and timeouts, and a missing converter or source.
 * They also cover a real LibreOffice run when one is installed and not overridden, and the
 * owner-only conversion folder with cleanup of leftover folders.
 */
#include "documents/wordconvert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::docs;

namespace {

// Points the converter lookup at `program` for the life of the object.
class ConverterOverrideWordconvert {
 public:
  // Records both the old value and whether the variable was set at all, so the destructor can tell
  // "unset" from "set to empty".
  explicit ConverterOverrideWordconvert(const QString& program) : old_(qgetenv("VELORA_SOFFICE")), had_(qEnvironmentVariableIsSet("VELORA_SOFFICE")) {
    qputenv("VELORA_SOFFICE", program.toLocal8Bit());
  }
  ~ConverterOverrideWordconvert() {
    // Restores the previous value, or unsets the variable if it was unset before, so later tests
    // see the environment they started with.
    if (had_) qputenv("VELORA_SOFFICE", old_);
    else qunsetenv("VELORA_SOFFICE");
  }

 private:
  QByteArray old_;
  bool had_;
};

// Writes a "/bin/sh" script with the shebang prepended and returns its path for use as the
// converter program.
QString writeScript(const QDir& dir, const QString& name, const QByteArray& body) {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("#!/bin/sh\n" + body);
  f.close();
  // Without the owner execute bit the script could not be started as a program.
  f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
  return path;
}

QByteArray readAllWordconvert(const QString& path) {
  QFile f(path);
  // Returns empty bytes when the file cannot be opened, so a later contains() check fails rather
  // than the test crashing.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Stand-in converters check how the program is run and how its outcome is read.
TEST(WordConvert, RunsTheConverterAsAnArgumentListAndReturnsTheWrittenPage) {
  QTemporaryDir dir;
  // Records its arguments one per line, then writes <outdir>/<base>.html as the real one does.
  const QString script = writeScript(QDir(dir.path()), QStringLiteral("fake-office"),
                                     "for a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                                     "out=\"\"; prev=\"\"; for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=\"$a\"; prev=\"$a\"; last=\"$a\"; done\n"
                                     "base=$(basename \"$last\"); base=${base%.*}\n"
                                     "echo '<html><body>converted</body></html>' > \"$out/$base.html\"\n");
  ConverterOverrideWordconvert use(script);
  // A name a shell would act on reaches the program as one plain argument.
  const QString source = QDir(dir.path()).filePath(QStringLiteral("报告 $(touch pwned); x.rtf"));
  QFile(source).open(QIODevice::WriteOnly);
  const QString out = QDir(dir.path()).filePath(QStringLiteral("out"));

  const Result<QString> page = ConvertWordToHtml(source, out);
  ASSERT_TRUE(page) << page.error().toStdString();
  // The returned page keeps the source's base name, spaces, "$" and ";" included, with ".html" in
  // place of ".rtf".
  EXPECT_EQ(QFileInfo(*page).fileName(), QStringLiteral("报告 $(touch pwned); x.html"));
  EXPECT_TRUE(readAllWordconvert(*page).contains("converted"));
  EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("pwned"))));
  // The script writes one argument per line, so splitting on newlines recovers the argument list
  // plus a trailing empty element.
  const QList<QByteArray> args = readAllWordconvert(QDir(dir.path()).filePath(QStringLiteral("args"))).split('\n');
  EXPECT_TRUE(args.contains("--headless"));
  EXPECT_TRUE(args.contains("--convert-to"));
  // The source reaches the converter as an absolute path, whatever form the caller gave.
  EXPECT_TRUE(args.contains(QFileInfo(source).absoluteFilePath().toUtf8()));
  // The -env:UserInstallation option comes first, ahead of --headless and --convert-to.
  EXPECT_TRUE(args.first().startsWith("-env:UserInstallation=file://"));
}

TEST(WordConvert, FailuresAreReportedAndNothingIsClaimed) {
  QTemporaryDir dir;
  const QString source = QDir(dir.path()).filePath(QStringLiteral("a.doc"));
  QFile(source).open(QIODevice::WriteOnly);
  const QString out = QDir(dir.path()).filePath(QStringLiteral("out"));
  struct Case {
    const char* name;
    QByteArray body;
    std::chrono::milliseconds limit;
  };
  // There are three ways to fail: a nonzero exit, exit 0 with no page written, and a sleep of 30 s
  // against a 700 ms limit, which has to be cut short.
  const Case cases[] = {
      {"exit code", "echo 'Error: source file could not be loaded'; exit 1\n", std::chrono::seconds(20)},
      {"exit 0 without a page", "exit 0\n", std::chrono::seconds(20)},
      {"runs past the limit", "sleep 30\n", std::chrono::milliseconds(700)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own script, named from its label with spaces turned into hyphens. The
    // override lasts one loop pass only.
    ConverterOverrideWordconvert use(writeScript(QDir(dir.path()), QString::fromLatin1(c.name).replace(u' ', u'-'), c.body));
    const Result<QString> page = ConvertWordToHtml(source, out, c.limit);
    ASSERT_FALSE(page);
    // The message starts with kWordConversionFailed, and detail may follow.
    EXPECT_TRUE(page.error().startsWith(QString::fromUtf16(kWordConversionFailed)));
  }
}

TEST(WordConvert, MissingConverterOrSourceIsSaidPlainly) {
  QTemporaryDir dir;
  {
    ConverterOverrideWordconvert use(QDir(dir.path()).filePath(QStringLiteral("no-such-program")));
    // A converter path that does not exist makes WordConverterAvailable false.
    EXPECT_FALSE(WordConverterAvailable());
    const Result<QString> page = ConvertWordToHtml(dir.filePath(QStringLiteral("a.doc")), dir.path());
    ASSERT_FALSE(page);
    // The source is missing here as well, yet the error is exactly the missing-converter message.
    EXPECT_EQ(page.error(), QString::fromUtf16(kWordConverterMissing));
  }
  // /bin/true exits 0 and writes nothing, so the missing source has to show up as a conversion
  // failure.
  ConverterOverrideWordconvert use(QStringLiteral("/bin/true"));
  const Result<QString> page = ConvertWordToHtml(dir.filePath(QStringLiteral("missing.rtf")), dir.path());
  ASSERT_FALSE(page);
  EXPECT_TRUE(page.error().startsWith(QString::fromUtf16(kWordConversionFailed)));
}

// The real converter, where it is installed (one CI path installs it).
TEST(WordConvert, LibreOfficeTurnsAnRtfFileIntoHtml) {
  // Skips when an override is set, so only the converter the lookup finds on its own is tried.
  if (qEnvironmentVariableIsSet("VELORA_SOFFICE") || !WordConverterAvailable())
    GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  QTemporaryDir dir;
  const QString source = QDir(dir.path()).filePath(QStringLiteral("日记.rtf"));
  QFile f(source);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // 今天天气很好 written as RTF Unicode escapes.
  f.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Hello \\u20170?\\u22825?\\u22825?\\u27668?"
          "\\u24456?\\u22909?\\par}");
  f.close();
  const Result<QString> page = ConvertWordToHtml(source, QDir(dir.path()).filePath(QStringLiteral("out")));
  ASSERT_TRUE(page) << page.error().toStdString();
  const QString html = QString::fromUtf8(readAllWordconvert(*page));
  EXPECT_TRUE(html.contains(QStringLiteral("Hello"))) << html.left(500).toStdString();
  // Either the literal characters or a numeric entity is accepted, since the converter may write
  // non-ASCII text either way.
  EXPECT_TRUE(html.contains(QStringLiteral("今天天气很好")) || html.contains(QStringLiteral("&#20170;")))
      << html.left(800).toStdString();
}

// The converter's files hold the document's text: they are made 0600 in a 0700 folder under the
// runtime folder, which goes when done; a killed run's folder goes at the next start.
TEST(WordConvert, ConversionFilesArePrivateAndGoAway) {
  QTemporaryDir dir;
  QTemporaryDir runtime;
  // The runtime folder is made owner-only before use.
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  const QString script = writeScript(QDir(dir.path()), QStringLiteral("fake-office"),
                                     "out=\"\"; prev=\"\"; for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=\"$a\"; prev=\"$a\"; last=\"$a\"; done\n"
                                     "base=$(basename \"$last\"); base=${base%.*}\n"
                                     "echo '<html><body>secret text</body></html>' > \"$out/$base.html\"\n");
  ConverterOverrideWordconvert use(script);
  const QString source = QDir(dir.path()).filePath(QStringLiteral("a.doc"));
  QFile(source).open(QIODevice::WriteOnly);
  QString folder;
  {
    ConversionFolder out;
    ASSERT_TRUE(out.isValid());
    folder = out.path();
    EXPECT_TRUE(folder.startsWith(runtime.path() + u'/'));
    // Masking out the current-user bits leaves owner, group and other bits. Exactly owner rwx must
    // remain, which is mode 0700.
    EXPECT_EQ(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const Result<QString> page = ConvertWordToHtml(source, folder);
    ASSERT_TRUE(page.isOk()) << page.error().toStdString();
    // The written page must have no group or other read or write bits.
    EXPECT_EQ(QFileInfo(*page).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFileDevice::Permissions());
  }
  // The conversion folder and the page inside it are removed when the ConversionFolder goes out of
  // scope.
  EXPECT_FALSE(QFileInfo::exists(folder));

  // Leftovers: a dead process's folder goes; this process's own, and foreign names, stay.
  const QString dead = runtime.filePath(QStringLiteral("velora-convert-999999999-abc"));
  const QString mine = runtime.filePath(QStringLiteral("velora-convert-%1-abc").arg(QCoreApplication::applicationPid()));
  const QString foreign = runtime.filePath(QStringLiteral("something-else"));
  for (const QString& d : {dead, mine, foreign}) {
    QDir().mkpath(d);
    QFile f(d + QStringLiteral("/page.html"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  RemoveLeftoverConversionFolders();
  EXPECT_FALSE(QFileInfo::exists(dead));
  EXPECT_TRUE(QFileInfo::exists(mine));
  EXPECT_TRUE(QFileInfo::exists(foreign));
  // Puts back the runtime folder value read at the start.
  qputenv("XDG_RUNTIME_DIR", oldRuntime);
}
