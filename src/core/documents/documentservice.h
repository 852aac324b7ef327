#pragma once
// The documents tree (table dydoc): folders and articles, their pages with pictures, calendar and
// label results, moves, cascading delete, node passwords, HTML import and export.
//
// A stored page refers to each local picture as "template.files/<name>" and carries the picture in
// its pack (imgfiles). Opening extracts the pack into the document's working folder
// <root>/template.files/<id>/, points the links there and writes the page to <root>/template.html,
// so they resolve; storing turns them back.

#include "common/result.h"
#include "documents/picturefile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velora {

namespace db {
class Database;
}

namespace docs {

inline constexpr char16_t kPicturesFolder[] = u"template.files";
inline constexpr char16_t kNewFolderTitle[] = u"我的文章";
inline constexpr char16_t kEnterTitle[] = u"请输入标题！";
inline constexpr char16_t kPasswordMismatch[] = u"密码不能为空或两次密码输入不一致！";
inline constexpr char16_t kWrongPassword[] = u"密码不正确！";
inline constexpr char16_t kPicturesLeftOut[] = u"以下图片没有保存到文章中：";
inline constexpr char16_t kNotAPage[] = u"该文件不是网页（HTML）文件，无法导入：";

enum class NodeKind { Folder = 1, Article = 2 };

struct DocNode {
  qint64 id = 0;
  qint64 parentId = 0;  // as stored
  int level = 1;        // as stored
  int indexNum = 0;
  NodeKind kind = NodeKind::Article;
  QString title;  // deciphered
  QDateTime created;
  QDateTime updated;
  bool hasPassword = false;
  bool locked = false;  // bhdoc
};

// The tree as the view shows it: the root (id 0) and every node under its tree parent.
struct DocTree {
  QList<DocNode> nodes;                 // in query order: level by level
  QHash<qint64, int> indexOf;           // id → position in nodes
  QHash<qint64, qint64> treeParent;     // id → parent in the tree (0: the root)
  QHash<qint64, QList<qint64>> children;  // parent id (0: the root) → children in sibling order
  const DocNode* node(qint64 id) const;
  int treeLevel(qint64 id) const;  // 0 for the root
};

struct StoreRequest {
  qint64 id = -1;  // −1: a new article
  QString title;
  QString html;  // the editor's page
  // The folder a new article goes into, or (with moveToTarget) the one a stored article moves to.
  std::optional<qint64> targetFolder;
  bool moveToTarget = false;
  // Where relative picture references are looked up; the working root when empty.
  QString baseDir;
  // A page from the web-capture entry or "网页另存为...": only the pictures that came with it (files
  // the capture wrote into baseDir, named by plain relative links) are taken in; a link to any other
  // file of this computer is emptied.
  bool capturedPage = false;
};

struct StoreResult {
  qint64 id = -1;
  bool created = false;
  QString html;  // the page as stored, its local pictures pointing into the working folder
  int pictures = 0;  // pictures taken into the pack
  // Local pictures not taken in, each "reference（reason）": not a picture, not a regular file, over
  // a size limit, or (captured pages) not part of the capture. The page is stored without them.
  QStringList refused;
};

struct OpenedDocument {
  qint64 id = -1;
  qint64 parentId = 0;
  QString title;
  QString html;
  QString pagePath;  // <root>/template.html
};

class DocumentService {
 public:
  using Clock = std::function<QDateTime()>;
  // `workRoot` is the data root; the working page and pictures folder live under it.
  DocumentService(db::Database& db, QString workRoot, Clock clock = {});

  // Local pictures are taken in up to these sizes (each, and all of one page together).
  void setPictureLimits(const PictureLimits& limits) { limits_ = limits; }

  QString picturesDir() const;  // <root>/template.files/ (a folder per document beneath)
  QString pagePath() const;     // <root>/template.html

  // --- Tree ---
  Result<DocTree> loadTree();
  // Marks every protected node locked, as each session starts.
  Status lockAll();
  Result<DocNode> node(qint64 id);
  Result<qint64> newFolder(qint64 parentId, const QString& title = QString::fromUtf16(kNewFolderTitle));
  Status rename(qint64 id, const QString& title);
  // Moves a node (with its subtree) under a folder or the root: refused (false) for the root, onto an
  // article, or into the node's own subtree. Onto its own parent it becomes the first child,
  // elsewhere the last; the levels of the whole subtree follow.
  Result<bool> move(qint64 id, qint64 targetFolder);
  // Deletes the node and everything beneath it, with attachments and label links. Returns the ids.
  Result<QList<qint64>> remove(qint64 id);

  // --- Calendar and labels ---
  Result<QList<int>> markedDays(int year, int month);  // days with articles created, ascending
  Result<QList<DocNode>> articlesOn(const QDate& day);
  Result<QList<DocNode>> articlesInMonth(int year, int month);
  Result<QList<DocNode>> articlesWithLabel(const QString& label);

  // --- Node passwords ---
  // Kept as the column cipher of the password (never the password itself) and checked by
  // enciphering the entry and comparing in constant time; the stored text is never deciphered.
  Status setPassword(qint64 id, const QString& password, const QString& confirmation);
  Result<bool> checkPassword(qint64 id, const QString& entry);
  // A right entry opens the node for the session (bhdoc false); a wrong one fails with "密码不正确！".
  Status unlock(qint64 id, const QString& entry);
  Status lock(qint64 id);
  Status clearPassword(qint64 id);

  // --- Pages ---
  Result<StoreResult> storeDocument(const StoreRequest& request);
  Result<OpenedDocument> openDocument(qint64 id);
  // Number of pictures in an article's pack (without reading their bytes into files).
  Result<int> pictureCount(qint64 id);

  // A new article from an HTML file and every local picture it links (relative to the file's folder,
  // absolute, or file:// URLs). The title is the page's <title>, else the file's base name. Linked
  // files that are not pictures, not regular files or too large are left out (the links stay as
  // they were) and named in `refused`.
  Result<qint64> importHtml(const QString& htmlFile, qint64 parentFolder = 0, QStringList* refused = nullptr);
  // Any file given to import: a word-processor file is converted through LibreOffice first (refused
  // with kWordConverterMissing without it), a page is taken as importHtml does, and any other
  // binary file is refused with kNotAPage.
  Result<qint64> importFile(const QString& file, qint64 parentFolder = 0, QStringList* refused = nullptr);
  // Writes the article's page to <outDir>/<title>.html and its pictures to <outDir>/<title>.files/,
  // the links pointing at them. Returns the page's path.
  Result<QString> exportDocument(qint64 id, const QString& outDir);
  // Writes the article's page to `file` (an existing file is overwritten) and its pictures to a
  // folder beside it named after it ("page.html" → "page.files/"), the links pointing there.
  // Returns the page's path.
  Result<QString> exportDocumentTo(qint64 id, const QString& file);

 private:
  QDateTime now() const;
  Result<qint64> nextId();
  Result<QList<DocNode>> nodes(const QString& where, const QList<QVariant>& params);
  Result<QHash<qint64, qint64>> parentPairs();
  // Reads an article and writes it where `target` (given its title) says.
  Result<QString> exportArticle(qint64 id, const std::function<Result<QString>(const QString& title)>& target);

  db::Database& db_;
  // What a document's working folder held when its pack was last extracted or written: a store
  // that takes in exactly these files, unchanged, leaves the stored pack as it is.
  struct PackStamp {
    QStringList names;  // sorted
    QList<qint64> sizes;
    QList<qint64> modified;  // ms since the epoch
  };
  static PackStamp stampOf(const QString& folder, QStringList names);

  QString root_;
  Clock clock_;
  PictureLimits limits_;
  QHash<qint64, PackStamp> packStamps_;
};

}  // namespace docs
}  // namespace velora
