// Article attachments (docfile): stored with the article, skipped when their file went away,
// deleted, handed out for opening under their name part only, saved with the extension rule.

#include "crypto/keys.h"
#include "documents/documentattachments.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "test_text.h"
#include "gtest_printers.h"
#include "test_files.h"

#include <sys/stat.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace velora;
using namespace velora::docs;
using velora::test::readFile;
using velora::test::writeFile;


namespace {
}  // namespace

class DocumentAttachmentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetKeysToDefaults();
    auto r = db::Database::open(dir_.filePath(QStringLiteral("a.lcg")), QByteArrayLiteral("k"),
                                db::Database::Mode::CreateIfMissing);
    ASSERT_TRUE(r.isOk());
    db_ = std::move(*r);
    ASSERT_TRUE(db::CreateSchema(*db_).isOk());
    files_ = std::make_unique<DocumentAttachments>(*db_, [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); });
  }
  qint64 count(const QString& sql) { return db_->scalar(sql)->toLongLong(); }
  QString path(const QString& name) { return dir_.filePath(name); }

  QTemporaryDir dir_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<DocumentAttachments> files_;
};

TEST_F(DocumentAttachmentsTest, PendingRowsAreStoredWithTheirBytesAndGoneFilesAreReported) {
  writeFile(path(QStringLiteral("in/报告.txt")), QByteArray(1075, 'a'));
  writeFile(path(QStringLiteral("in/empty.bin")), QByteArray());
  writeFile(path(QStringLiteral("in/gone.doc")), "x");
  QList<DocAttachment> rows = {files_->pick(path(QStringLiteral("in/报告.txt"))),
                               files_->pick(path(QStringLiteral("in/gone.doc"))),
                               files_->pick(path(QStringLiteral("in/empty.bin")))};
  EXPECT_EQ(rows[0].fileName, S(u"报告.txt"));
  EXPECT_EQ(rows[0].sizeText, QStringLiteral("1.04K"));
  ASSERT_TRUE(QFile::remove(path(QStringLiteral("in/gone.doc"))));

  auto skipped = files_->storePending(7, rows);
  ASSERT_TRUE(skipped.isOk()) << skipped.error().toStdString();
  EXPECT_EQ(*skipped, QStringList{path(QStringLiteral("in/gone.doc"))});
  EXPECT_TRUE(rows[0].stored());
  EXPECT_FALSE(rows[1].stored());
  EXPECT_TRUE(rows[2].stored());

  auto listed = files_->list(7);
  ASSERT_TRUE(listed.isOk());
  ASSERT_EQ(listed->size(), 2);
  EXPECT_EQ(listed->at(0).fileName, S(u"报告.txt"));
  EXPECT_EQ(listed->at(0).added, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
  EXPECT_EQ(count(QStringLiteral("select count(*) from docfile where filetype=2 and rcid=7")), 2);
  EXPECT_EQ(count(QStringLiteral("select count(*) from docfile where fileblob is null")), 0);

  // Storing again adds nothing: the rows know their ids.
  ASSERT_TRUE(files_->storePending(7, rows).isOk());
  EXPECT_EQ(count(QStringLiteral("select count(*) from docfile")), 2);
  EXPECT_TRUE(files_->list(8)->isEmpty());
}

TEST_F(DocumentAttachmentsTest, DeleteRemovesTheRowAndFailsForAnUnknownOne) {
  writeFile(path(QStringLiteral("a.txt")), "abc");
  QList<DocAttachment> rows = {files_->pick(path(QStringLiteral("a.txt")))};
  ASSERT_TRUE(files_->storePending(3, rows).isOk());
  ASSERT_TRUE(files_->remove(rows[0].id).isOk());
  EXPECT_EQ(count(QStringLiteral("select count(*) from docfile")), 0);
  const Status again = files_->remove(rows[0].id);
  ASSERT_FALSE(again.isOk());
  EXPECT_EQ(again.error(), S(u"删除失败!"));
}

TEST_F(DocumentAttachmentsTest, OpeningWritesOnlyTheNamePartIntoTheTempFolder) {
  // A row whose name is a path (written by something else) must not lead outside the folder.
  ASSERT_TRUE(db_->exec(QStringLiteral("insert into docfile (rcid,filename,filesize,filetype,fileblob) values (1,?,?,2,?)"),
                        {QStringLiteral("../../evil.sh"), QStringLiteral("0.01K"), QByteArray("bytes")})
                  .isOk());
  ASSERT_TRUE(db_->exec(QStringLiteral("insert into docfile (rcid,filename,filesize,filetype,fileblob) values (1,?,?,2,?)"),
                        {QStringLiteral(".."), QStringLiteral("0.00K"), QByteArray("z")})
                  .isOk());
  auto rows = files_->list(1);
  ASSERT_EQ(rows->size(), 2);
  const QString temp = path(QStringLiteral("home/temp"));
  auto opened = files_->fileToOpen(rows->at(0), temp);
  ASSERT_TRUE(opened.isOk());
  EXPECT_EQ(*opened, temp + QStringLiteral("/evil.sh"));
  EXPECT_EQ(readFile(*opened), QByteArray("bytes"));
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("evil.sh"))));
  auto dots = files_->fileToOpen(rows->at(1), temp);
  ASSERT_TRUE(dots.isOk());
  EXPECT_EQ(QFileInfo(*dots).absolutePath(), QFileInfo(temp).absoluteFilePath());

  DocAttachment unknown = rows->at(0);
  unknown.id = 999;
  EXPECT_EQ(files_->fileToOpen(unknown, temp).error(), S(u"打开失败!文件不存在。"));
  DocAttachment local = files_->pick(path(QStringLiteral("nothere.txt")));
  EXPECT_EQ(files_->fileToOpen(local, temp).error(), S(u"打开失败!文件不存在。"));
}

TEST_F(DocumentAttachmentsTest, SaveAsAddsTheExtensionOnlyWhenTheNameHasNone) {
  struct Case {
    const char* chosen;
    const char* name;
    const char* expected;
  } cases[] = {{"/x/copy", "a.pdf", "/x/copy.pdf"},
               {"/x/copy.txt", "a.pdf", "/x/copy.txt"},
               {"/x/copy", "noext", "/x/copy"},
               {"/x.d/copy", "a.tar.gz", "/x.d/copy.gz"}};
  for (const Case& c : cases)
    EXPECT_EQ(SaveAsTarget(QString::fromLatin1(c.chosen), QString::fromLatin1(c.name)), QString::fromLatin1(c.expected));

  writeFile(path(QStringLiteral("src.pdf")), "PDF");
  QList<DocAttachment> rows = {files_->pick(path(QStringLiteral("src.pdf")))};
  auto unstored = files_->saveAs(rows[0], path(QStringLiteral("out1")));
  ASSERT_TRUE(unstored.isOk());
  EXPECT_EQ(readFile(path(QStringLiteral("out1.pdf"))), QByteArray("PDF"));
  ASSERT_TRUE(files_->storePending(1, rows).isOk());
  ASSERT_TRUE(QFile::remove(path(QStringLiteral("src.pdf"))));
  ASSERT_TRUE(files_->saveAs(rows[0], path(QStringLiteral("out2.bin"))).isOk());
  EXPECT_EQ(readFile(path(QStringLiteral("out2.bin"))), QByteArray("PDF"));

  // A pipe (or device) under the chosen name is refused and stays what it was.
  const QString fifo = path(QStringLiteral("pipe.pdf"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_FALSE(files_->saveAs(rows[0], fifo).isOk());
  EXPECT_FALSE(QFileInfo(fifo).isFile());
  EXPECT_TRUE(QFileInfo::exists(fifo));
}
