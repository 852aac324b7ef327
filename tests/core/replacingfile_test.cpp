// Files written whole beside their target and renamed into place: what an export may replace and
// what it must refuse.

#include "common/filesafety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velora;

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

mode_t modeOf(const QString& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st.st_mode;
}

// Every entry of the folder but the ones named: no temporary file may stay behind.
QStringList others(const QString& folder, const QStringList& known) {
  QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& k : known) names.removeAll(k);
  return names;
}

enum class Odd { Fifo, Folder, Socket, Device };

struct OddCase {
  const char* name;
  Odd kind;
};

class ReplacingFileRefuses : public ::testing::TestWithParam<OddCase> {};

// Renaming over a device node or a pipe would replace it with a plain file (as root, /dev/full
// became one); writing into it would go somewhere the user did not name.
TEST_P(ReplacingFileRefuses, TargetsThatAreNoRegularFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString target = dir.filePath(QStringLiteral("out.csv"));
  const QByteArray native = QFile::encodeName(target);
  int listener = -1;
  switch (GetParam().kind) {
    case Odd::Fifo:
      ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
      break;
    case Odd::Folder:
      ASSERT_TRUE(QDir().mkpath(target));
      break;
    case Odd::Socket: {
      listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      ASSERT_LT(size_t(native.size()), sizeof(addr.sun_path));
      std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
      ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
      break;
    }
    case Odd::Device:
      // The same device as /dev/full, made in the test's own folder.
      if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
      ASSERT_EQ(::mknod(native.constData(), S_IFCHR | 0600, makedev(1, 7)), 0);
      break;
  }
  const mode_t before = modeOf(target) & S_IFMT;

  const Status st = WriteReplacingFile(target, "exported\n");
  EXPECT_FALSE(st.isOk());
  EXPECT_TRUE(st.error().contains(QDir::toNativeSeparators(target))) << st.error().toStdString();
  EXPECT_EQ(modeOf(target) & S_IFMT, before);  // still what it was
  EXPECT_EQ(others(dir.path(), {QStringLiteral("out.csv")}), QStringList());
  if (listener >= 0) ::close(listener);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplacingFileRefuses,
                         ::testing::Values(OddCase{"Fifo", Odd::Fifo}, OddCase{"Folder", Odd::Folder},
                                           OddCase{"Socket", Odd::Socket}, OddCase{"Device", Odd::Device}),
                         [](const auto& info) { return info.param.name; });

TEST(ReplacingFile, NewFileIsOwnerOnlyAndAReplacedOneKeepsItsMode) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString fresh = dir.filePath(QStringLiteral("new.vcf"));
  ASSERT_TRUE(WriteReplacingFile(fresh, "one").isOk());
  EXPECT_EQ(readAll(fresh), QByteArray("one"));
  EXPECT_EQ(modeOf(fresh) & 07777, mode_t(0600));

  const QString shared = dir.filePath(QStringLiteral("shared.csv"));
  writeAll(shared, "old content, longer than the new");
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0640), 0);
  ASSERT_TRUE(WriteReplacingFile(shared, "new").isOk());
  EXPECT_EQ(readAll(shared), QByteArray("new"));
  EXPECT_EQ(modeOf(shared) & 07777, mode_t(0640));
  EXPECT_EQ(others(dir.path(), {QStringLiteral("new.vcf"), QStringLiteral("shared.csv")}), QStringList());
}

// The link goes and the file takes its place; what it pointed at is untouched.
TEST(ReplacingFile, ReplacesASymbolicLinkWithoutWritingThroughIt) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString secret = dir.filePath(QStringLiteral("secret.txt"));
  writeAll(secret, "keep");
  const QString target = dir.filePath(QStringLiteral("out.html"));
  ASSERT_TRUE(QFile::link(secret, target));
  ASSERT_TRUE(WriteReplacingFile(target, "page").isOk());
  EXPECT_FALSE(QFileInfo(target).isSymLink());
  EXPECT_EQ(readAll(target), QByteArray("page"));
  EXPECT_EQ(readAll(secret), QByteArray("keep"));
  EXPECT_EQ(modeOf(target) & 07777, mode_t(0600));

  // A dangling link is replaced too, and nothing appears where it pointed.
  const QString dangling = dir.filePath(QStringLiteral("dangling.csv"));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dangling));
  ASSERT_TRUE(WriteReplacingFile(dangling, "x").isOk());
  EXPECT_FALSE(QFileInfo(dangling).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
}

// Until commit the old file stays whole; a cancelled or abandoned write leaves no temporary file.
TEST(ReplacingFile, OldFileStaysWholeUntilCommitAndAbandonedWritesLeaveNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString target = dir.filePath(QStringLiteral("t.csv"));
  writeAll(target, "old");
  {
    ReplacingFile file(target);
    ASSERT_TRUE(file.open().isOk());
    ASSERT_EQ(file.device().write("half"), 4);
    EXPECT_EQ(readAll(target), QByteArray("old"));
    // Destroyed without commit.
  }
  EXPECT_EQ(readAll(target), QByteArray("old"));
  {
    ReplacingFile file(target);
    ASSERT_TRUE(file.open().isOk());
    file.cancel();
    EXPECT_FALSE(file.commit().isOk());
  }
  EXPECT_EQ(readAll(target), QByteArray("old"));
  EXPECT_EQ(others(dir.path(), {QStringLiteral("t.csv")}), QStringList());

  // A folder that does not exist: a clear failure, nothing made.
  const Status missing = WriteReplacingFile(dir.filePath(QStringLiteral("no/such.csv")), "x");
  EXPECT_FALSE(missing.isOk());
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no"))));
}

}  // namespace
