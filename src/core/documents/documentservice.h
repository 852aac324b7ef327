#pragma once
// The documents tree (table dydoc): folders and articles, their pages with pictures, calendar and
// label results, moves, cascading delete, node passwords, HTML import and export.
//
// A stored page refers to each local picture as "template.files/<name>" and carries the picture in
// its pack (imgfiles). Opening reads the pack into memory beside the page; the editor's web view is
// served both from there (never from files), and storing packs the pictures its links name.

#include "common/result.h"
#include "documents/picturefile.h"

#include <QByteArray>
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
// The URL scheme the editor's web view is served a page and its pictures through; a page is
// "<scheme>://<token>/template.html" and its links "template.files/<name>" resolve beside it.
inline constexpr char16_t kPageScheme[] = u"velora-page";

// A page's pictures held in memory, by the name its links use ("template.files/<name>").
using PagePictures = QHash<QString, QByteArray>;

// The picture name a link refers to when it is of the form "template.files/<name>" (or "\"), or
// "<kPageScheme>://<any>/template.files/<name>" as a copy inside the web view makes it, and that
// name (as written or percent-decoded) is in `pictures`; empty otherwise.
QString HeldPictureName(const QString& link, const PagePictures& pictures);

// Takes `bytes` into `pictures` under a free name: `name` itself, or "stem(2).ext"... when that name
// holds other bytes. Returns the link "template.files/<name>"; empty for an unusable name.
QString TakeInPicture(const QString& name, const QByteArray& bytes, PagePictures& pictures);

// Reads the picture file into `pictures` under a free name (its own, or "stem(2).ext"... when that
// name holds other bytes; `prefix` goes before it) and returns the link "template.files/<name>";
// empty when it is no readable file.
QString TakeInPictureFile(const QString& path, PagePictures& pictures, const QString& prefix = {});

// Every local picture `html` links (relative to `baseDir` when that is given, absolute, or file://
// URLs) read into `pictures`, its link pointing at "template.files/<name>". Links to pictures already
// held, remote links and missing files stay as they are. Nothing is written to disk.
QString TakeInLocalPictures(const QString& html, const QString& baseDir, PagePictures& pictures);

// Removes what older releases left in the data root while a document was open: the page's text
// (template.html, template1.html, .velora-edit.html) and its pictures (template.files/), and the
// temporary pages of conversions under temp/.
void RemoveLeftoverWorkingFiles(const QString& root);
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
  // Pictures the page's "template.files/<name>" links name (the editor's, read from the pack and
  // taken in since): they are packed from here.
  PagePictures pictures;
  // Where other relative picture references are looked up; none are when empty.
  QString baseDir;
  // A page from the web-capture entry or "网页另存为...": only the pictures that came with it (files
  // the capture wrote into baseDir, named by plain relative links) are taken in; a link to any other
  // file of this computer is emptied.
  bool capturedPage = false;
};

struct StoreResult {
  qint64 id = -1;
  bool created = false;
  QString html;  // the page as stored, its local pictures linked "template.files/<name>"
  int pictures = 0;  // pictures taken into the pack
  PagePictures packed;  // what the pack holds now, by name
  // Local pictures not taken in, each "reference（reason）": not a picture, not a regular file, over
  // a size limit, or (captured pages) not part of the capture. The page is stored without them.
  QStringList refused;
};

struct OpenedDocument {
  qint64 id = -1;
  qint64 parentId = 0;
  QString title;
  QString html;  // its pictures linked "template.files/<name>"
  PagePictures pictures;  // the pack, read into memory
};

class DocumentService {
 public:
  using Clock = std::function<QDateTime()>;
  // `workRoot` is the data root.
  DocumentService(db::Database& db, QString workRoot, Clock clock = {});

  // Local pictures are taken in up to these sizes (each, and all of one page together).
  void setPictureLimits(const PictureLimits& limits) { limits_ = limits; }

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
  // The pictures of a document's pack as it was last read or written: a store that packs exactly
  // these, unchanged, leaves the stored pack as it is.
  QString root_;
  Clock clock_;
  PictureLimits limits_;
  QHash<qint64, PagePictures> packStamps_;
};

}  // namespace docs
}  // namespace velora
