#pragma once
// Files attached to an article (table docfile, filetype 2): the editor's panel lists them, adds the
// ones picked in the window when the article is stored, deletes, and hands a stored one out for
// opening or saving. The file's bytes live in the row; only its name part is kept.

#include "common/result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velora {
namespace db {
class Database;
}

namespace docs {

inline constexpr char16_t kAttachmentDeleteFailed[] = u"删除失败!";
inline constexpr char16_t kAttachmentOpenFailed[] = u"打开失败!";
inline constexpr char16_t kAttachmentOpenMissing[] = u"打开失败!文件不存在。";
inline constexpr int kDocumentAttachmentType = 2;

struct DocAttachment {
  qint64 id = -1;        // −1 while only in the window
  QString fileName;      // name part only
  QString sizeText;      // FileSizeText when attached
  QDateTime added;       // when it was attached
  QString localPath;     // the picked file, for a row not stored yet
  bool stored() const { return id > 0; }
};

class DocumentAttachments {
 public:
  using Clock = std::function<QDateTime()>;
  explicit DocumentAttachments(db::Database& db, Clock clock = {});

  // The article's attachments in the order they were stored.
  Result<QList<DocAttachment>> list(qint64 articleId);

  // A row for a file picked in the window ("添加"); nothing is written.
  DocAttachment pick(const QString& path) const;

  // Stores every unstored row whose file is still there under the article, in one transaction, and
  // gives each its new id. Files gone since they were picked stay unstored and are returned.
  Result<QStringList> storePending(qint64 articleId, QList<DocAttachment>& rows);

  // "删除" of a stored row; fails with "删除失败!" when nothing was deleted.
  Status remove(qint64 attachmentId);

  // A file that can be opened: a stored row's bytes written to `tempDir` under its name part (never
  // a path taken from the row), or an unstored row's own file. "打开失败!文件不存在。" when it is gone.
  Result<QString> fileToOpen(const DocAttachment& row, const QString& tempDir);

  // "另存为...": a target without an extension takes the attachment's. Returns the path written.
  Result<QString> saveAs(const DocAttachment& row, const QString& target);

 private:
  QDateTime now() const;
  Result<QByteArray> bytesOf(const DocAttachment& row);

  db::Database& db_;
  Clock clock_;
};

// An article that replaced a memo takes its place: the memo row goes (table usernote).
Status DeleteConvertedMemo(db::Database& db, qint64 memoKey);

// The target of "另存为...": `.ext` of the attachment added when the chosen name has none.
QString SaveAsTarget(const QString& chosen, const QString& attachmentName);
// The name under which a stored attachment is written: its last path part, never empty, "." or "..".
QString SafeAttachmentName(const QString& storedName);

}  // namespace docs
}  // namespace velora
