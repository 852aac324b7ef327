/*
 * Lists, stores, removes and exports an article's attached files, which live as blobs in docfile
 * rows with filetype kDocumentAttachmentType and rcid set to the article id. pick builds a pending
 * DocAttachment from a file on disk. storePending inserts the pending rows in one transaction and
 * writes their new ids back into the caller's list. fileToOpen and saveAs read the bytes from the
 * local file or the stored blob, as stored() says, and write copies through writeBytes. Times come
 * from the injected clock, or the current time when it is empty, with the milliseconds cut off.
 */
#include "documents/documentattachments.h"

#include "common/filesafety.h"
#include "common/files.h"
#include "storage/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velora::docs {

namespace {
QString S(const char16_t* s) { return QString::fromUtf16(s); }

QString lastPart(const QString& path) {
  // Both separators count, and with neither present the cut is -1, which keeps the whole string;
  // 'a\b/c.txt' gives 'c.txt'.
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.mid(cut + 1);
}

// Written whole and renamed into place; a device or folder under the name is refused.
Status writeBytes(const QString& target, const QByteArray& bytes) {
  if (Status st = WriteReplacingFile(target, bytes); !st) return Status::fail(S(kAttachmentOpenFailed) + u'\n' + st.error());
  return Status::ok();
}
}  // namespace

Status DeleteConvertedMemo(db::Database& db, qint64 memoKey) {
  return db.exec(QStringLiteral("delete from usernote where keyid=?"), {memoKey});
}

QString SafeAttachmentName(const QString& storedName) {
  QString name = lastPart(storedName).trimmed();
  name.remove(QChar(u'\0'));
  // A name that ends up empty, '.' or '..' would name the folder itself or its parent, so it
  // becomes 'attachment' instead.
  if (name.isEmpty() || name == u"." || name == u"..") name = QStringLiteral("attachment");
  return name;
}

QString SaveAsTarget(const QString& chosen, const QString& attachmentName) {
  const QString ext = QFileInfo(lastPart(attachmentName)).suffix();
  // The attachment's extension is added only when the chosen name has none: 'report' with 'x.pdf'
  // becomes 'report.pdf', while 'report.txt' stays as chosen.
  if (QFileInfo(lastPart(chosen)).suffix().isEmpty() && !ext.isEmpty()) return chosen + u'.' + ext;
  return chosen;
}

DocumentAttachments::DocumentAttachments(db::Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

QDateTime DocumentAttachments::now() const {
  const QDateTime t = clock_ ? clock_() : QDateTime::currentDateTime();
  // Subtracting the millisecond part leaves the time on a whole second.
  return t.addMSecs(-t.time().msec());
}

Result<QList<DocAttachment>> DocumentAttachments::list(qint64 articleId) {
  QList<DocAttachment> out;
  const Status st = db_.forEach(
      QStringLiteral("select id,filename,filesize,filedatetime from docfile where filetype=? and rcid=? order by id"),
      {kDocumentAttachmentType, articleId}, [&](const db::Row& r) {
        DocAttachment a;
        a.id = r.at(0).toLongLong();
        a.fileName = r.at(1).toString();
        a.sizeText = r.at(2).toString();
        // A NULL date gives an invalid QDateTime instead of being parsed.
        a.added = r.at(3).isNull() ? QDateTime() : db::parseDateTime(r.at(3).toString());
        out << a;
        return true;
      });
  if (!st) return Result<QList<DocAttachment>>::fail(st.error());
  return Result<QList<DocAttachment>>::ok(std::move(out));
}

DocAttachment DocumentAttachments::pick(const QString& path) const {
  DocAttachment a;
  a.localPath = QFileInfo(path).absoluteFilePath();
  a.fileName = lastPart(a.localPath);
  a.sizeText = FileSizeText(a.localPath);
  a.added = now();
  return a;
}

Result<QStringList> DocumentAttachments::storePending(qint64 articleId, QList<DocAttachment>& rows) {
  QStringList skipped;
  QList<qsizetype> toStore;
  QList<QByteArray> contents;
  // Every file is read before the transaction begins. Files that are missing, not regular files or
  // unreadable go into skipped, and their rows stay pending.
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const DocAttachment& a = rows.at(i);
    if (a.stored()) continue;
    QFile f(a.localPath);
    if (!QFileInfo(a.localPath).isFile() || !f.open(QIODevice::ReadOnly)) {
      skipped << a.localPath;
      continue;
    }
    QByteArray bytes = f.readAll();
    if (bytes.isNull()) bytes = QByteArray("");  // an empty file is still a blob, not NULL
    toStore << i;
    contents << bytes;
  }
  QList<qint64> ids;
  // New ids are written back only after the whole transaction succeeds, so a failure leaves every
  // row pending and unchanged in the caller's list.
  const Status st = db_.transaction([&]() -> Status {
    for (qsizetype k = 0; k < toStore.size(); ++k) {
      const DocAttachment& a = rows.at(toStore.at(k));
      if (Status s = db_.exec(QStringLiteral("insert into docfile (rcid,filename,filesize,filetype,filedatetime,fileblob) "
                                             "values (?,?,?,?,?,?)"),
                              {articleId, a.fileName, a.sizeText, kDocumentAttachmentType,
                               db::formatDateTime(a.added.isValid() ? a.added : now()), contents.at(k)});
          !s)
        return s;
      // last_insert_rowid returns the rowid of the insert just made on this connection.
      auto id = db_.scalar(QStringLiteral("select last_insert_rowid()"));
      if (!id) return Status::fail(id.error());
      ids << id->toLongLong();
    }
    return Status::ok();
  });
  if (!st) return Result<QStringList>::fail(st.error());
  for (qsizetype k = 0; k < toStore.size(); ++k) rows[toStore.at(k)].id = ids.at(k);
  return Result<QStringList>::ok(skipped);
}

Status DocumentAttachments::remove(qint64 attachmentId) {
  const Status st = db_.exec(QStringLiteral("delete from docfile where id=? and filetype=?"),
                             {attachmentId, kDocumentAttachmentType});
  // Zero changed rows, as with an id of another filetype or an already deleted one, is reported as
  // a failed delete too.
  if (!st || db_.changes() == 0) return Status::fail(S(kAttachmentDeleteFailed));
  return Status::ok();
}

Result<QByteArray> DocumentAttachments::bytesOf(const DocAttachment& row) {
  auto rows = db_.query(QStringLiteral("select fileblob from docfile where id=?"), {row.id});
  if (!rows) return Result<QByteArray>::fail(S(kAttachmentOpenFailed));
  if (rows->rows.isEmpty()) return Result<QByteArray>::fail(S(kAttachmentOpenMissing));
  return Result<QByteArray>::ok(rows->rows.first().at(0).toByteArray());
}

Result<QString> DocumentAttachments::fileToOpen(const DocAttachment& row, const QString& tempDir) {
  if (!row.stored()) {
    if (!QFileInfo(row.localPath).isFile()) return Result<QString>::fail(S(kAttachmentOpenMissing));
    return Result<QString>::ok(row.localPath);
  }
  auto bytes = bytesOf(row);
  if (!bytes) return Result<QString>::fail(bytes.error());
  if (!QDir().mkpath(tempDir)) return Result<QString>::fail(S(kAttachmentOpenFailed));
  // The stored name passes through SafeAttachmentName, so the copy lands directly inside tempDir.
  const QString path = QDir(tempDir).filePath(SafeAttachmentName(row.fileName));
  // A link standing under the name is replaced, never written through.
  if (QFileInfo(path).isSymLink()) QFile::remove(path);
  if (Status st = writeBytes(path, *bytes); !st) return Result<QString>::fail(st.error());
  return Result<QString>::ok(path);
}

Result<QString> DocumentAttachments::saveAs(const DocAttachment& row, const QString& target) {
  // A stored row's bytes come from its blob and a pending row's from its local file; either way
  // the target gets the stored name's extension when it has none.
  const QString path = SaveAsTarget(target, row.fileName);
  QByteArray bytes;
  if (row.stored()) {
    auto b = bytesOf(row);
    if (!b) return Result<QString>::fail(b.error());
    bytes = *b;
  } else {
    QFile f(row.localPath);
    if (!f.open(QIODevice::ReadOnly)) return Result<QString>::fail(S(kAttachmentOpenFailed));
    bytes = f.readAll();
  }
  if (Status st = writeBytes(path, bytes); !st) return Result<QString>::fail(st.error());
  return Result<QString>::ok(path);
}

}  // namespace velora::docs
