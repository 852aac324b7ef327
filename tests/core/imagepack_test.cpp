/*
 * Tests a pack format that stores files one after another behind a ten-byte header. Each entry has
 * a fixed 285-byte header holding a length-prefixed tag, a length-prefixed stored path in GB18030
 * and the data length as decimal text, followed by the raw bytes. AppendToImagePack adds entries
 * and creates the pack and its folders when needed, while CreateImagePack writes only the header.
 * ExtractImagePack reads the entries in order and writes each one under the target folder by the
 * name part of its stored path. Damage ends extraction quietly, except for a length that is not a
 * number.
 */
#include "formats/imagepack.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "text/gb18030.h"

using namespace velora;

namespace {

// Makes the parent folders, so source files can sit in subfolders such as pics/.
void writeFileImagepack(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFileImagepack(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Fills with (i*7+3)&0xFF, giving 3, 10, 17 and so on, so a shifted or truncated copy fails the
// comparison where a constant fill might not.
QByteArray patternImagepack(int size) {
  QByteArray b(size, '\0');
  for (int i = 0; i < size; ++i) b[i] = char((i * 7 + 3) & 0xFF);
  return b;
}

}  // namespace

// The header is FILE2 followed by five zero bytes, and the missing folders a/b are created.
TEST(ImagePack, CreateWritesTheHeaderAndMakesFolders) {
  QTemporaryDir dir;
  const QString pack = dir.filePath(QStringLiteral("a/b/temphtml.img"));
  ASSERT_TRUE(CreateImagePack(pack));
  const QByteArray bytes = readFileImagepack(pack);
  ASSERT_EQ(bytes.size(), 10);
  EXPECT_EQ(bytes.left(5), QByteArray("FILE2"));
  EXPECT_EQ(bytes.mid(5), QByteArray(5, '\0'));
}

// These offsets count from the start of the pack, and the entry starts at 10. Its tag length is at
// 10, the tag at 11 to 17, the path length at 20 and the path at 21. The digit count is at 275,
// the length digits at 276 and the data at 10 + 285 = 295. The stored path is the given folder, a
// slash and the file name.
TEST(ImagePack, EntryLayoutIsByteExact) {
  QTemporaryDir dir;
  const QString pack = dir.filePath(QStringLiteral("p.img"));
  const QString file = dir.filePath(QStringLiteral("pics/图片.png"));
  writeFileImagepack(file, QByteArray("12345"));
  ASSERT_TRUE(AppendToImagePack(pack, file, QStringLiteral("template.files")));
  const QByteArray b = readFileImagepack(pack);
  // That is 10 header bytes, 285 entry header bytes and 5 data bytes.
  ASSERT_EQ(b.size(), 10 + 285 + 5);
  EXPECT_EQ(b[10], char(7));
  EXPECT_EQ(b.mid(11, 7), QByteArray("QORVANT"));
  const QByteArray stored = toGb18030(QStringLiteral("template.files/图片.png"));
  EXPECT_EQ(static_cast<unsigned char>(b[20]), stored.size());
  EXPECT_EQ(b.mid(21, stored.size()), stored);
  EXPECT_EQ(b[275], char(1));
  EXPECT_EQ(b.mid(276, 1), QByteArray("5"));
  EXPECT_EQ(b.mid(295), QByteArray("12345"));
}

// There is no CreateImagePack call, so the first append makes the pack and its temp folder. The
// empty file still comes back as an empty file.
TEST(ImagePack, RoundTripReproducesEveryFileIncludingEmptyAndLarge) {
  QTemporaryDir dir;
  const QString pack = dir.filePath(QStringLiteral("temp/temphtml.img"));
  struct F {
    QString name;
    QByteArray bytes;
  };
  const F files[] = {{QStringLiteral("a.jpg"), patternImagepack(5000)},
                     {QStringLiteral("空.gif"), QByteArray()},
                     {QStringLiteral("b.png"), patternImagepack(2048)},
                     {QStringLiteral("c.bmp"), patternImagepack(2001)}};
  for (const F& f : files) {
    writeFileImagepack(dir.filePath(QStringLiteral("src/") + f.name), f.bytes);
    ASSERT_TRUE(AppendToImagePack(pack, dir.filePath(QStringLiteral("src/") + f.name)));
  }
  const QString out = dir.filePath(QStringLiteral("out/template.files/"));
  ASSERT_TRUE(ExtractImagePack(pack, out));
  for (const F& f : files) {
    EXPECT_TRUE(QFile::exists(out + f.name)) << f.name.toStdString();
    EXPECT_EQ(readFileImagepack(out + f.name), f.bytes) << f.name.toStdString();
  }
}

// A missing source file leaves the pack uncreated and still reports success. Extracting a missing
// pack also succeeds and does not make the target folder.
TEST(ImagePack, MissingFileOrPackIsNoError) {
  QTemporaryDir dir;
  const QString pack = dir.filePath(QStringLiteral("p.img"));
  EXPECT_TRUE(AppendToImagePack(pack, dir.filePath(QStringLiteral("nope.png"))));
  EXPECT_FALSE(QFile::exists(pack));
  EXPECT_TRUE(ExtractImagePack(pack, dir.filePath(QStringLiteral("out/"))));
  EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("out"))).exists());
}

// Both entries have the name pic.png, so extraction writes the first and then overwrites it with
// the second.
TEST(ImagePack, LaterEntryOfTheSameNameWins) {
  QTemporaryDir dir;
  const QString pack = dir.filePath(QStringLiteral("p.img"));
  writeFileImagepack(dir.filePath(QStringLiteral("x/pic.png")), "first");
  writeFileImagepack(dir.filePath(QStringLiteral("y/pic.png")), "second");
  ASSERT_TRUE(AppendToImagePack(pack, dir.filePath(QStringLiteral("x/pic.png"))));
  ASSERT_TRUE(AppendToImagePack(pack, dir.filePath(QStringLiteral("y/pic.png"))));
  ASSERT_TRUE(ExtractImagePack(pack, dir.filePath(QStringLiteral("out"))));
  EXPECT_EQ(readFileImagepack(dir.filePath(QStringLiteral("out/pic.png"))), QByteArray("second"));
}

// The path field runs from entry byte 11 to 264, which is 254 bytes. The 101 ASCII bytes plus 77
// two-byte characters would need 255, so the cut falls back to 253 bytes, ending after the 76th
// character, and the result still decodes strictly.
TEST(ImagePack, LongStoredPathIsCutOnACharacterBoundary) {
  QTemporaryDir dir;
  const QString pack = dir.filePath(QStringLiteral("p.img"));
  writeFileImagepack(dir.filePath(QStringLiteral("f.png")), "x");
  // 101 ASCII bytes, then 中 (two bytes each): byte 254 would split the 77th 中.
  const QString folder = QString(100, u'a') + u'/' + QString(80, QChar(0x4E2D));
  ASSERT_TRUE(AppendToImagePack(pack, dir.filePath(QStringLiteral("f.png")), folder));
  const QByteArray b = readFileImagepack(pack);
  const int len = static_cast<unsigned char>(b[20]);
  EXPECT_EQ(len, 253);
  EXPECT_TRUE(fromGb18030Strict(b.mid(21, len)).has_value());
  // Extraction uses the name part of the cut path.
  ASSERT_TRUE(ExtractImagePack(pack, dir.filePath(QStringLiteral("out/"))));
  // Extraction takes the part after the slash, which is 76 characters.
  EXPECT_EQ(readFileImagepack(dir.filePath(QStringLiteral("out/")) + QString(76, QChar(0x4E2D))), QByteArray("x"));
}

// A header under ten bytes, an entry header cut short and a wrong tag each end reading with
// success. A length that is not a number makes extraction fail. Data cut short writes the bytes
// that are present.
TEST(ImagePack, DamagedPacksStopOrFail) {
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("out/"));
  QByteArray good;
  {
    const QString pack = dir.filePath(QStringLiteral("good.img"));
    writeFileImagepack(dir.filePath(QStringLiteral("a.png")), "AAAA");
    ASSERT_TRUE(AppendToImagePack(pack, dir.filePath(QStringLiteral("a.png")), QStringLiteral("d")));
    good = readFileImagepack(pack);
  }
  // Shorter than the header (an empty column written out): nothing written, no error.
  writeFileImagepack(dir.filePath(QStringLiteral("short.img")), "FIL");
  EXPECT_TRUE(ExtractImagePack(dir.filePath(QStringLiteral("short.img")), out));
  // Entry header cut short: quiet stop.
  writeFileImagepack(dir.filePath(QStringLiteral("cut.img")), good.left(10 + 100));
  EXPECT_TRUE(ExtractImagePack(dir.filePath(QStringLiteral("cut.img")), out));
  EXPECT_FALSE(QFile::exists(out + QStringLiteral("a.png")));
  // Wrong tag: quiet stop.
  QByteArray badTag = good;
  // Byte 11 is the first byte of the tag.
  badTag[11] = 'X';
  writeFileImagepack(dir.filePath(QStringLiteral("tag.img")), badTag);
  EXPECT_TRUE(ExtractImagePack(dir.filePath(QStringLiteral("tag.img")), out));
  EXPECT_FALSE(QFile::exists(out + QStringLiteral("a.png")));
  // A length that is not a number is an error.
  QByteArray badLen = good;
  // Byte 276 holds the single length digit.
  badLen[276] = 'x';
  writeFileImagepack(dir.filePath(QStringLiteral("len.img")), badLen);
  EXPECT_FALSE(ExtractImagePack(dir.filePath(QStringLiteral("len.img")), out));
  // Data cut short: what is there is written, then reading stops.
  writeFileImagepack(dir.filePath(QStringLiteral("data.img")), good.left(good.size() - 2));
  EXPECT_TRUE(ExtractImagePack(dir.filePath(QStringLiteral("data.img")), out));
  // Two of the four data bytes survive.
  EXPECT_EQ(readFileImagepack(out + QStringLiteral("a.png")), QByteArray("AA"));
}

TEST(ImagePack, StoredNamesCannotEscapeTheTargetFolder) {
  QTemporaryDir dir;
  // Hand-made entries named ".." and "sub\.." followed by a normal one.
  auto entry = [](const QByteArray& path, const QByteArray& data) -> QByteArray {
    QByteArray e(285, '\0');
    e[0] = 7;
    e.replace(1, 7, "QORVANT");
    e[10] = char(path.size());
    e.replace(11, path.size(), path);
    const QByteArray len = QByteArray::number(data.size());
    e[265] = char(len.size());
    e.replace(266, len.size(), len);
    return e + data;
  };
  // The explicit size keeps the five zero bytes, which would otherwise end the string literal.
  QByteArray pack("FILE2\0\0\0\0\0", 10);
  pack += entry("..", "evil1");
  pack += entry("a\\..", "evil2");
  // Backslashes are read as separators, so this entry extracts by its name part, ok.png.
  pack += entry("c:\\pics\\ok.png", "fine");
  writeFileImagepack(dir.filePath(QStringLiteral("p.img")), pack);
  ASSERT_TRUE(ExtractImagePack(dir.filePath(QStringLiteral("p.img")), dir.filePath(QStringLiteral("t/in/"))));
  EXPECT_EQ(readFileImagepack(dir.filePath(QStringLiteral("t/in/ok.png"))), QByteArray("fine"));
  // Folder t, one level above the target, gets no files from the two entries whose name part is
  // "..".
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("t"))).entryList(QDir::Files).size(), 0);
}
