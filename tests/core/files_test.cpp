// Path helpers, FileSizeText and the text-file helpers.

#include "common/files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace velora {
namespace {

// Asserts that every byte was written, so a size case below cannot pass on a short file.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// A missing or unreadable file reads as empty, and the tests compare that like any other content.
QByteArray readBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The name is what follows the last slash. The extension is what follows the last dot in the name,
// lower-cased, so a dot in a folder name does not count and ".hidden" gives "hidden". The folder
// keeps its trailing slash and is empty when there is no slash; a blank path gives empty for all
// three.
TEST(Paths, NameExtensionAndFolder) {
  struct Case {
    const char16_t* path;
    const char16_t* name;
    const char16_t* ext;
    const char16_t* folder;
  } cases[] = {
      {u"/data/docs/Report.HTML", u"Report.HTML", u"html", u"/data/docs/"},
      {u"notes.txt", u"notes.txt", u"txt", u""},
      {u"/data/docs/", u"", u"", u"/data/docs/"},
      {u"/data/v1.2/readme", u"readme", u"", u"/data/v1.2/"},
      {u"/a/archive.tar.GZ", u"archive.tar.GZ", u"gz", u"/a/"},
      {u"/a/照片.JPG", u"照片.JPG", u"jpg", u"/a/"},
      {u"/a/.hidden", u".hidden", u"hidden", u"/a/"},
      {u"   ", u"", u"", u""},
      {u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    const QString path = QString::fromUtf16(c.path);
    EXPECT_EQ(FileNameOf(path), QString::fromUtf16(c.name)) << path.toStdString();
    EXPECT_EQ(LowerExtension(path), QString::fromUtf16(c.ext)) << path.toStdString();
    EXPECT_EQ(ProgramFolderOr(path), QString::fromUtf16(c.folder)) << path.toStdString();
  }
}

// Only the exact word program, in that case, maps to the application folder with a slash added. A
// path that merely ends in program is handled as an ordinary path.
TEST(Paths, ProgramMeansTheProgramFolder) {
  EXPECT_EQ(ProgramFolderOr(QStringLiteral("program")), QCoreApplication::applicationDirPath() + u'/');
  EXPECT_EQ(ProgramFolderOr(QStringLiteral("Program")), QString());  // only the exact word
  EXPECT_EQ(ProgramFolderOr(QStringLiteral("/x/program")), QStringLiteral("/x/"));
}

// For a path without a trailing slash, only the parent folders are made; with a trailing slash,
// the path itself is made. A folder that already exists counts as success, and a plain file
// standing where a folder is needed makes the call fail.
TEST(EnsureFolderOf, CreatesTheFolderNotTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QStringLiteral("a/b/c.txt"));
  EXPECT_TRUE(EnsureFolderOf(file));
  EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("a/b"))).isDir());
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_TRUE(EnsureFolderOf(file));  // already there

  const QString folder = dir.filePath(QStringLiteral("x/y/z/"));
  EXPECT_TRUE(EnsureFolderOf(folder));
  EXPECT_TRUE(QFileInfo(folder).isDir());

  writeBytes(dir.filePath(QStringLiteral("plain")), "not a folder");
  EXPECT_FALSE(EnsureFolderOf(dir.filePath(QStringLiteral("plain/inner.txt"))));
}

// The size is divided by 1024 and cut, not rounded, to hundredths. So 1075 bytes is 1.0498 and
// shows as 1.04, and 10 bytes is 0.0097 and shows as 0.00.
TEST(FileSizeText, KilobytesWithTruncatedHundredths) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    qint64 size;
    const char* text;
  } cases[] = {{0, "0.00K"},    {10, "0.00K"},    {11, "0.01K"},    {1023, "0.99K"},       {1024, "1.00K"},
               {1075, "1.04K"}, {2047, "1.99K"},  {10240, "10.00K"}, {1048576, "1024.00K"}};
  for (const Case& c : cases) {
    const QString path = dir.filePath(QString::number(c.size));
    writeBytes(path, QByteArray(c.size, 'x'));
    EXPECT_EQ(FileSizeText(path), QLatin1String(c.text)) << c.size;
  }
  EXPECT_EQ(FileSizeText(dir.filePath(QStringLiteral("missing"))), QString());
  // A folder gives an empty text, just as a missing file does.
  EXPECT_EQ(FileSizeText(dir.path()), QString());  // a folder has no file size
}

// The old 5000 bytes are replaced, not added to. The text is stored as UTF-8 with exactly one
// newline added, so even an empty text writes one byte. A missing folder is not created, and the
// write fails.
TEST(WriteTextFile, WritesUtf8AndOneLineBreakReplacingOldContent) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("tep.htm"));
  writeBytes(path, QByteArray(5000, 'o'));
  EXPECT_TRUE(WriteTextFile(path, QStringLiteral("<p>便笺</p>")));
  EXPECT_EQ(readBytes(path), QStringLiteral("<p>便笺</p>\n").toUtf8());
  EXPECT_TRUE(WriteTextFile(path, QString()));
  EXPECT_EQ(readBytes(path), QByteArray("\n"));
  EXPECT_FALSE(WriteTextFile(dir.filePath(QStringLiteral("no/such/folder/x.txt")), QStringLiteral("x")));
  // The listing includes hidden files, so a temporary file left behind by the write would show up
  // here.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tep.htm")});  // no temp left
}

// Each line, whether it ends in LF, CRLF, a lone CR or the end of the file, becomes its text plus
// one blank, so an empty line adds a lone blank. A UTF-8 byte-order mark is dropped, and bytes
// that are not UTF-8 are read as GB18030. An empty file gives an empty string.
TEST(ReadTextFileJoined, EveryLineFollowedByOneBlank) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  struct Case {
    QByteArray bytes;
    QString joined;
  } cases[] = {
      {"a\nb\n", QStringLiteral("a b ")},
      {"a\nb", QStringLiteral("a b ")},
      {"a\r\nb\r\n", QStringLiteral("a b ")},
      {"a\rb", QStringLiteral("a b ")},
      {"a\n\nb\n", QStringLiteral("a  b ")},
      {"\n", QStringLiteral(" ")},
      {"", QString()},
      {"\xEF\xBB\xBF<html>\n</html>\n", QStringLiteral("<html> </html> ")},
      {QStringLiteral("第一行\n第二行").toUtf8(), QStringLiteral("第一行 第二行 ")},
      {QByteArray("\xB5\xDA\xD2\xBB\xD0\xD0\r\n"), QStringLiteral("第一行 ")},  // an older GB18030 file
  };
  // The counter gives each case its own file.
  int n = 0;
  for (const Case& c : cases) {
    const QString path = dir.filePath(QStringLiteral("f%1.txt").arg(n++));
    writeBytes(path, c.bytes);
    EXPECT_EQ(ReadTextFileJoined(path), c.joined) << c.bytes.toStdString();
  }
  EXPECT_EQ(ReadTextFileJoined(dir.filePath(QStringLiteral("missing.txt"))), QString());

  // WriteTextFile adds a final newline, and the reader turns both line ends into blanks, giving
  // one blank after each line.
  const QString roundTrip = dir.filePath(QStringLiteral("rt.txt"));
  ASSERT_TRUE(WriteTextFile(roundTrip, QStringLiteral("一\n二")));
  EXPECT_EQ(ReadTextFileJoined(roundTrip), QStringLiteral("一 二 "));
}

}  // namespace
}  // namespace velora
