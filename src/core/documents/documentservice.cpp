/*
 * Keeps a tree of folders and articles in table dydoc, with titles enciphered column-wise, pages
 * encoded into filemsg and pictures packed into the imgfiles blob. storeDocument runs one
 * transaction: it resolves the page's picture links, reads local pictures in under size limits,
 * builds the pack in page order, then writes the row and its search row. openDocument reads a row
 * back and records the pictures it found in packStamps_, the one piece of state shared between
 * calls. A later storeDocument of the same id compares against that record and skips rewriting an
 * unchanged pack. remove and failed stores drop the record. The tree operations (newFolder, move,
 * remove) each run in a transaction that keeps parentid, nodelevel and indexnum consistent, and
 * export writes the page next to a folder of its extracted pictures.
 */
#include "documents/documentservice.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include "common/filesafety.h"
#include "common/nodetree.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "documents/htmlpage.h"
#include "documents/picturefile.h"
#include "documents/wordconvert.h"
#include "formats/imagepack.h"
#include "search/docsearchindex.h"
#include "storage/database.h"
#include "text/strings.h"

namespace velora::docs {

namespace {

// The same column name is passed to CipherField in both directions, so encipherTitle and
// decipherTitle stay a matching pair.
const QString kTitleColumn = QStringLiteral("title");
// The order here is the one nodeOf reads by index (0 is bhdoc … 9 is indexnum); changing one
// without the other shifts every field.
const QString kNodeColumns =
    QStringLiteral("bhdoc,bhpsd,id,nodelevel,title,parentid,createdate,updatedate,nodetype,indexnum");

// CipherField's last argument picks the direction: false enciphers for writing, and decipherTitle
// passes true for reading.
QString encipherTitle(const QString& title) { return CipherField(title, kTitleColumn, false); }
// A title is one line in the tree and in velora-cli's lists: control characters are refused.
QString titleProblem(const QString& title) { return ControlCharacterProblem(title, QStringLiteral("标题")); }
// Whitespace around the stored column value is trimmed before deciphering, so padding in the
// column never reaches CipherField.
QString decipherTitle(const QString& stored) { return CipherField(stored.trimmed(), kTitleColumn, true); }

// Builds a node from one row selected with kNodeColumns, reading each column by its position.
DocNode nodeOf(const db::RowView& r) {
  DocNode n;
  // Locked and having a password are separate flags; lock and lockAll only set bhdoc on rows whose
  // bhpsd is non-blank.
  n.locked = r.integer(0) != 0;
  n.hasPassword = !r.text(1).trimmed().isEmpty();
  n.id = r.integer(2);
  n.level = int(r.integer(3));
  n.title = decipherTitle(r.text(4));
  n.parentId = r.integer(5);
  n.created = r.dateTime(6);
  n.updated = r.dateTime(7);
  // Only nodetype "1" is a folder; "2" and any other value are read as an article.
  n.kind = r.text(8).trimmed() == u"1" ? NodeKind::Folder : NodeKind::Article;
  n.indexNum = int(r.integer(9));
  return n;
}

// A name among `pictures` for `bytes`: `name` when free or holding the same bytes, else
// "stem(2).ext", "stem(3).ext"... so pictures of one name from different folders stay apart.
QString placeIn(const PagePictures& pictures, const QString& name, const QByteArray& bytes) {
  // completeBaseName keeps everything before the last dot: for "x.tar.gz" the stem is "x.tar" and
  // the suffix ".gz"; a name without a suffix gets no dot added.
  const QFileInfo info(name);
  const QString stem = info.completeBaseName();
  const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
  QString candidate = name;
  // Ends at the first candidate that is free or already holds these bytes. For "a.png" held with
  // other bytes it tries "a(2).png", then "a(3).png", and so on.
  for (int n = 2;; ++n) {
    const auto held = pictures.constFind(candidate);
    // Matching bytes reuse the held name, so the same picture linked twice is stored once.
    if (held == pictures.constEnd() || *held == bytes) return candidate;
    candidate = stem + QStringLiteral("(") + QString::number(n) + QStringLiteral(")") + suffix;
  }
}

// A picture of a captured page: a plain relative link to a file the capture wrote into `folder`.
bool capturedPicture(const QString& ref, const QString& source, const QString& folder) {
  const QString trimmed = ref.trimmed();
  // Refuses file: URLs, absolute paths, any backslash and any ".." segment, so only a plain
  // relative link can count as captured.
  if (trimmed.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive) || QFileInfo(trimmed).isAbsolute() ||
      trimmed.contains(u'\\') || trimmed.split(u'/').contains(QStringLiteral("..")))
    return false;
  const QFileInfo info(source);
  // The resolved file must be a regular file, not a symlink, and sit directly in the capture
  // folder; a file in a subfolder of it compares unequal and is refused.
  return !info.isSymLink() && info.isFile() && QDir(info.absolutePath()) == QDir(folder);
}

bool isRemote(const QString& ref) {
  static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
  const QRegularExpressionMatch m = scheme.match(ref);
  return m.hasMatch() && m.captured(1).compare(QStringLiteral("file"), Qt::CaseInsensitive) != 0;
}

// Where a local reference points, or empty for a remote one.
QString localPathOf(const QString& ref, const QString& baseDir) {
  const QString trimmed = ref.trimmed();
  if (trimmed.isEmpty() || isRemote(trimmed)) return {};
  // A file: URL becomes its local path through QUrl, with percent-escapes decoded.
  if (trimmed.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) return QUrl(trimmed).toLocalFile();
  QString path = trimmed;
  path.replace(u'\\', u'/');
  const qsizetype query = path.indexOf(u'?');
  // A query is dropped: "pics/a.png?v=2" becomes "pics/a.png".
  if (query >= 0) path.truncate(query);
  if (!QFileInfo(path).isAbsolute()) {
    // A relative path without a base folder cannot be placed anywhere and is treated like a remote
    // one.
    if (baseDir.isEmpty()) return {};
    path = baseDir + u'/' + path;
  }
  // When the literal path is missing, the percent-decoded one is tried: "my%20pic.png" resolves to
  // "my pic.png" if that file exists.
  if (!QFileInfo::exists(path)) {
    const QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
    if (QFileInfo::exists(decoded)) return decoded;
  }
  return QDir::cleanPath(path);
}

QString safeFileName(const QString& title) {
  QString name;
  for (QChar c : title) {
    if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
      name += u'_';
    else
      name += c;
  }
  name = name.trimmed();
  while (name.startsWith(u'.')) name.remove(0, 1);
  return name.left(120);
}

// Only a length difference returns early; equal-length inputs are always fully scanned, so the
// time taken does not depend on where they first differ.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

// Returns the held picture's name when the link names one inside the pictures folder, either
// directly or behind the page scheme; otherwise returns empty.
QString HeldPictureName(const QString& link, const PagePictures& pictures) {
  QString v = link.trimmed();
  v.replace(u'\\', u'/');
  const QString folder = QString::fromUtf16(kPicturesFolder) + u'/';
  const QString served = QString::fromUtf16(kPageScheme) + QStringLiteral("://");
  if (v.startsWith(served, Qt::CaseInsensitive)) {
    const qsizetype path = v.indexOf(u'/', served.size());
    if (path < 0) return {};
    v = v.mid(path + 1);
  }
  if (!v.startsWith(folder, Qt::CaseInsensitive)) return {};
  const QString name = v.mid(folder.size());
  // Only a single name directly in the folder counts; "folder/sub/a.png" is not held.
  if (name.isEmpty() || name.contains(u'/')) return {};
  if (pictures.contains(name)) return name;
  // A percent-encoded link still matches: "a%20b.png" finds a picture held as "a b.png".
  const QString decoded = QUrl::fromPercentEncoding(name.toUtf8());
  return pictures.contains(decoded) ? decoded : QString();
}

// Reads a local picture file into `pictures` under `prefix` plus its picture name. Returns the
// folder link, or empty on any refusal or read failure; callers then keep the original link.
QString TakeInPictureFile(const QString& path, PagePictures& pictures, const QString& prefix) {
  // Only regular picture files within the size limit, whatever a link names: a page never takes in
  // a device, a kernel file or any other file of this computer.
  const PictureFile picture = CheckPictureFile(path);
  const QString name = PictureNameOf(QFileInfo(path).fileName());
  if (!picture.refusal.isEmpty() || picture.path.isEmpty() || name.isEmpty()) return {};
  QFile f(picture.path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // Reads from the path CheckPictureFile returned, not the one given.
  return TakeInPicture(prefix + name, f.readAll(), pictures);
}

// A name that is empty, "." or "..", or that contains a separator, is refused with an empty result
// before anything is inserted.
QString TakeInPicture(const QString& name, const QByteArray& bytes, PagePictures& pictures) {
  if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\')) return {};
  const QString placed = placeIn(pictures, name, bytes);
  // Inserting under a name that already holds the same bytes replaces them with themselves, so
  // repeats cost nothing.
  pictures.insert(placed, bytes);
  return QString::fromUtf16(kPicturesFolder) + u'/' + placed;
}

// Links already naming a held picture stay as they are. Every other local link that resolves and
// passes TakeInPictureFile is pointed into the pictures folder; anything else is left unchanged.
QString TakeInLocalPictures(const QString& html, const QString& baseDir, PagePictures& pictures) {
  return RewritePictureReferences(html, [&](const QString& value, bool) -> QString {
    if (!HeldPictureName(value, pictures).isEmpty()) return value;
    const QString source = localPathOf(value, baseDir);
    if (source.isEmpty()) return value;
    const QString link = TakeInPictureFile(source, pictures);
    return link.isEmpty() ? value : link;
  });
}

// Clears fixed working pages and folders under `root`; QFile::remove and removeRecursively simply
// fail on entries that are not there, so missing ones are harmless.
void RemoveLeftoverWorkingFiles(const QString& root) {
  const QDir dir(root);
  for (const char* page : {"template.html", "template1.html", ".velora-edit.html", "temp/tep.htm"})
    QFile::remove(dir.filePath(QLatin1String(page)));
  for (const char* folder : {"template.files", "temp/wordimport"}) {
    const QString path = dir.filePath(QLatin1String(folder));
    // A link is removed itself, never followed.
    if (QFileInfo(path).isSymLink())
      QFile::remove(path);
    else
      QDir(path).removeRecursively();
  }
}

// Looks the id up through indexOf, which loadTree fills with the first row of each id.
const DocNode* DocTree::node(qint64 id) const { return NodeAt(nodes, indexOf, id); }

// Depth comes from treeParent as loadTree placed the nodes, not from the stored nodelevel.
int DocTree::treeLevel(qint64 id) const { return TreeDepth(treeParent, id, nodes.size()); }

// Trailing slashes are removed but a lone "/" is kept: "/data//" becomes "/data".
DocumentService::DocumentService(db::Database& db, QString workRoot, Clock clock)
    : db_(db), root_(std::move(workRoot)), clock_(std::move(clock)) {
  while (root_.endsWith(u'/') && root_.size() > 1) root_.chop(1);
}

// An empty clock falls back to the current time. Milliseconds are cut so a stored time compares
// equal to the same second read back.
QDateTime DocumentService::now() const {
  QDateTime t = clock_ ? clock_() : QDateTime::currentDateTime();
  return t.addMSecs(-t.time().msec());
}

// Largest id plus one, or 1 on an empty table; deleting the largest id makes it reusable, which
// remove accounts for.
Result<qint64> DocumentService::nextId() {
  auto v = db_.scalar(QStringLiteral("SELECT max(id) FROM dydoc"));
  if (!v) return Result<qint64>::fail(v.error());
  return Result<qint64>::ok(v->isNull() ? 1 : v->toLongLong() + 1);
}

// `where` is appended verbatim after "FROM dydoc", so callers pass values only through `params`.
Result<QList<DocNode>> DocumentService::nodes(const QString& where, const QList<QVariant>& params) {
  QList<DocNode> out;
  Status st = db_.scan(QStringLiteral("SELECT ") + kNodeColumns + QStringLiteral(" FROM dydoc ") + where, params,
                       [&out](const db::RowView& r) {
                         out.append(nodeOf(r));
                         return true;
                       });
  if (!st) return Result<QList<DocNode>>::fail(st.error());
  return Result<QList<DocNode>>::ok(std::move(out));
}

// Maps every row's id to its parentid; if an id appears twice, the row scanned last wins.
Result<QHash<qint64, qint64>> DocumentService::parentPairs() {
  QHash<qint64, qint64> parents;
  Status st = db_.scan(QStringLiteral("SELECT id,parentid FROM dydoc"), {}, [&parents](const db::RowView& r) {
    parents.insert(r.integer(0), r.integer(1));
    return true;
  });
  if (!st) return Result<QHash<qint64, qint64>>::fail(st.error());
  return Result<QHash<qint64, qint64>>::ok(std::move(parents));
}

// ---------------------------------------------------------------- tree

Result<DocTree> DocumentService::loadTree() {
  // nodelevel comes first so a parent is placed before its children. Within a level, folders ('1')
  // sort before articles ('2'), then by indexnum and update time.
  auto rows = nodes(QStringLiteral("ORDER BY nodelevel,nodetype,indexnum,updatedate"), {});
  if (!rows) return Result<DocTree>::fail(rows.error());
  DocTree tree;
  tree.nodes = std::move(*rows);
  tree.indexOf.reserve(tree.nodes.size());
  QHash<qint64, int> levelOf;  // tree level of each placed node
  levelOf.reserve(tree.nodes.size());
  for (int i = 0; i < tree.nodes.size(); ++i) {
    const DocNode& n = tree.nodes.at(i);
    if (tree.indexOf.contains(n.id)) continue;  // a duplicate id keeps its first row
    tree.indexOf.insert(n.id, i);
    qint64 parent = 0;
    // Rows come level by level, so a parent is placed before its children; a parent at another
    // tree level than the row expects, or missing, puts the row under the root.
    if (n.level > 1 && n.parentId != n.id && levelOf.value(n.parentId, -1) == n.level - 1) parent = n.parentId;
    tree.treeParent.insert(n.id, parent);
    // A node put under the root counts as level 1 whatever its stored level, so its children
    // attach only if they store level 2.
    levelOf.insert(n.id, parent == 0 ? 1 : n.level);
    // Key 0 holds the root's children, and each list keeps the query order.
    tree.children[parent].append(n.id);
  }
  return Result<DocTree>::ok(std::move(tree));
}

// Only rows with a non-blank password are locked; unprotected rows keep bhdoc as it is.
Status DocumentService::lockAll() {
  return db_.exec(QStringLiteral("UPDATE dydoc SET bhdoc=1 WHERE bhpsd IS NOT NULL AND trim(bhpsd)<>''"));
}

// Fails with a message naming the id when no row exists; with duplicate ids the first scanned row
// is returned.
Result<DocNode> DocumentService::node(qint64 id) {
  auto rows = nodes(QStringLiteral("WHERE id=?"), {id});
  if (!rows) return Result<DocNode>::fail(rows.error());
  if (rows->isEmpty()) return Result<DocNode>::fail(QStringLiteral("没有这个文档：") + QString::number(id));
  return Result<DocNode>::ok(rows->first());
}

// The title is checked before the transaction opens, so a bad title writes nothing.
Result<qint64> DocumentService::newFolder(qint64 parentId, const QString& title) {
  if (QString problem = titleProblem(title); !problem.isEmpty()) return Result<qint64>::fail(problem);
  qint64 newId = -1;
  Status st = db_.transaction([&]() -> Status {
    qint64 parent = parentId;
    int level = 0;
    if (parent != 0) {
      auto p = node(parent);
      if (!p) return Status::fail(p.error());
      // A folder made on an article goes beside it. For an article at level 3 under folder X, the
      // parent becomes X and the new folder's level is 3.
      if (p->kind == NodeKind::Article) {
        parent = p->parentId;
        level = p->level - 1;
      } else {
        // Under a folder at level L the new folder gets L+1; at the root level stays 0, giving 1.
        level = p->level;
      }
    }
    // The new folder is placed last among its siblings: indexnum is their count plus one.
    auto count = db_.scalar(QStringLiteral("SELECT count(*) FROM dydoc WHERE parentid=?"), {parent});
    if (!count) return Status::fail(count.error());
    auto id = nextId();
    if (!id) return Status::fail(id.error());
    newId = *id;
    const QDateTime t = now();
    // Inserted as a folder (nodetype '1'), unlocked and with an empty password.
    return db_.exec(QStringLiteral("INSERT INTO dydoc (id,title,nodelevel,indexnum,parentid,createdate,updatedate,"
                                   "nodetype,bhdoc,bhpsd) VALUES (?,?,?,?,?,?,?,'1',0,'')"),
                    {newId, encipherTitle(title.trimmed()), level + 1, count->toLongLong() + 1, parent, t, t});
  });
  if (!st) return Result<qint64>::fail(st.error());
  return Result<qint64>::ok(newId);
}

// The root (id 0) cannot be renamed; the title is trimmed before it is enciphered.
Status DocumentService::rename(qint64 id, const QString& title) {
  if (id == 0) return Status::fail(QStringLiteral("不能重命名根节点"));
  if (QString problem = titleProblem(title); !problem.isEmpty()) return Status::fail(problem);
  return db_.exec(QStringLiteral("UPDATE dydoc SET title=? WHERE id=?"), {encipherTitle(title.trimmed()), id});
}

// Returns false rather than failing for the root, a move onto itself, a target that is an article,
// or a target inside its own subtree.
Result<bool> DocumentService::move(qint64 id, qint64 targetFolder) {
  if (id == 0 || id == targetFolder) return Result<bool>::ok(false);
  bool moved = false;
  Status st = db_.transaction([&]() -> Status {
    auto self = node(id);
    if (!self) return Status::fail(self.error());
    int targetLevel = 0;
    if (targetFolder != 0) {
      auto target = node(targetFolder);
      if (!target) return Status::fail(target.error());
      // An article as target ends the transaction without changes, and `moved` stays false.
      if (target->kind != NodeKind::Folder) return Status::ok();
      targetLevel = target->level;
    }
    auto parents = parentPairs();
    if (!parents) return Status::fail(parents.error());
    // Refused into its own subtree.
    if (IsAtOrBelow(*parents, targetFolder, id)) return Status::ok();
    // Within its own folder the node moves to the top: every sibling's indexnum goes up by one and
    // the node takes 0.
    if (self->parentId == targetFolder) {
      if (Status s = db_.exec(QStringLiteral("UPDATE dydoc SET indexnum=indexnum+1 WHERE parentid=? AND id<>?"),
                              {targetFolder, id});
          !s)
        return s;
      if (Status s = db_.exec(QStringLiteral("UPDATE dydoc SET indexnum=0,parentid=?,nodelevel=? WHERE id=?"),
                              {targetFolder, targetLevel + 1, id});
          !s)
        return s;
    } else {
      // Into another folder the node goes last: the largest indexnum there plus one, or 1 when the
      // folder is empty.
      auto last = db_.scalar(QStringLiteral("SELECT coalesce(max(indexnum),0) FROM dydoc WHERE parentid=?"),
                             {targetFolder});
      if (!last) return Status::fail(last.error());
      if (Status s = db_.exec(QStringLiteral("UPDATE dydoc SET indexnum=?,parentid=?,nodelevel=? WHERE id=?"),
                              {last->toLongLong() + 1, targetFolder, targetLevel + 1, id});
          !s)
        return s;
    }
    // The subtree's levels follow, one level of descendants per statement.
    for (const auto& [c, level] : DescendantsWithLevels(*parents, id, targetLevel + 1))
      if (Status s = db_.exec(QStringLiteral("UPDATE dydoc SET nodelevel=? WHERE id=?"), {level, c}); !s) return s;
    moved = true;
    return Status::ok();
  });
  if (!st) return Result<bool>::fail(st.error());
  return Result<bool>::ok(moved);
}

// Returns the ids deleted, the node first among its descendants; the root or an unknown id deletes
// nothing and returns an empty list.
Result<QList<qint64>> DocumentService::remove(qint64 id) {
  QList<qint64> gone;
  if (id == 0) return Result<QList<qint64>>::ok(gone);
  Status st = db_.transaction([&]() -> Status {
    auto parents = parentPairs();
    if (!parents) return Status::fail(parents.error());
    if (!parents->contains(id)) return Status::ok();
    gone = WithDescendants(*parents, id);
    // Ids are reused (largest plus one), so label links of deleted articles go too.
    for (qint64 g : gone) {
      // Each deleted id loses its attachments (docfile.rcid), its label links and then its own
      // row.
      for (const char* sql : {"DELETE FROM docfile WHERE rcid=?", "DELETE FROM doclinkplace WHERE docid=?",
                              "DELETE FROM dydoc WHERE id=?"})
        if (Status s = db_.exec(QString::fromLatin1(sql), {g}); !s) return s;
    }
    return Status::ok();
  });
  if (!st) return Result<QList<qint64>>::fail(st.error());
  // Ids are reused: what was known of a deleted document's pack goes with it.
  for (qint64 g : gone) packStamps_.remove(g);
  return Result<QList<qint64>>::ok(std::move(gone));
}

// ---------------------------------------------------------------- calendar and labels

Result<QList<int>> DocumentService::markedDays(int year, int month) {
  // A month outside 1–12 fails; the range is half-open, from the first of the month up to the
  // first of the next.
  const QDate first(year, month, 1);
  if (!first.isValid()) return Result<QList<int>>::fail(QStringLiteral("日期无效"));
  QList<int> days;
  Status st = db_.scan(QStringLiteral("SELECT DISTINCT createdate FROM dydoc WHERE nodetype='2' AND createdate>=? "
                                      "AND createdate<? ORDER BY createdate"),
                       {first, first.addMonths(1)}, [&days](const db::RowView& r) {
                         const QDateTime t = r.dateTime(0);
                         // Rows come ordered by time, so repeats of one day are adjacent: articles
                         // at 09:00 and 18:00 on the 3rd give a single 3.
                         if (t.isValid() && (days.isEmpty() || days.last() != t.date().day())) days.append(t.date().day());
                         return true;
                       });
  if (!st) return Result<QList<int>>::fail(st.error());
  return Result<QList<int>>::ok(days);
}

// Articles created from midnight of `day` up to, but not including, midnight of the next day.
Result<QList<DocNode>> DocumentService::articlesOn(const QDate& day) {
  return nodes(QStringLiteral("WHERE nodetype='2' AND createdate>=? AND createdate<? ORDER BY createdate"),
               {day, day.addDays(1)});
}

Result<QList<DocNode>> DocumentService::articlesInMonth(int year, int month) {
  const QDate first(year, month, 1);
  return nodes(QStringLiteral("WHERE nodetype='2' AND createdate>=? AND createdate<? ORDER BY createdate"),
               {first, first.addMonths(1)});
}

// Articles linked to the label in doclinkplace, most recently updated first.
Result<QList<DocNode>> DocumentService::articlesWithLabel(const QString& label) {
  return nodes(QStringLiteral("WHERE id IN (SELECT docid FROM doclinkplace WHERE placename=?) ORDER BY updatedate DESC"),
               {label});
}

// ---------------------------------------------------------------- passwords

Status DocumentService::setPassword(qint64 id, const QString& password, const QString& confirmation) {
  // An empty password, or one that differs from its confirmation, is refused before anything is
  // enciphered.
  if (password.isEmpty() || password != confirmation) return Status::fail(QString::fromUtf16(kPasswordMismatch));
  // checkPassword enciphers the entry and compares texts, so a match relies on the same password
  // always giving the same text.
  auto enciphered = HexEncrypt(password, FieldKey());
  if (!enciphered) return Status::fail(QStringLiteral("这个密码不能使用，请换一个密码"));
  Status st = db_.exec(QStringLiteral("UPDATE dydoc SET bhdoc=1,bhpsd=? WHERE id=?"), {*enciphered, id});
  // No row changed means there is no such id, which is reported instead of a silent success.
  if (st && db_.changes() == 0) return Status::fail(QStringLiteral("没有这个文档：") + QString::number(id));
  return st;
}

// A row with no stored password counts as a correct entry; an entry that cannot be enciphered
// counts as wrong, not as an error.
Result<bool> DocumentService::checkPassword(qint64 id, const QString& entry) {
  auto stored = db_.scalar(QStringLiteral("SELECT bhpsd FROM dydoc WHERE id=?"), {id});
  if (!stored) return Result<bool>::fail(stored.error());
  const QString text = stored->toString().trimmed();
  if (text.isEmpty()) return Result<bool>::ok(true);  // not protected
  auto enciphered = HexEncrypt(entry, FieldKey());
  if (!enciphered) return Result<bool>::ok(false);
  return Result<bool>::ok(constantTimeEqual(enciphered->toLatin1(), text.toLatin1()));
}

// Clears only the lock; the password stays, so lock and lockAll can set it again.
Status DocumentService::unlock(qint64 id, const QString& entry) {
  auto right = checkPassword(id, entry);
  if (!right) return Status::fail(right.error());
  if (!*right) return Status::fail(QString::fromUtf16(kWrongPassword));
  return db_.exec(QStringLiteral("UPDATE dydoc SET bhdoc=0 WHERE id=?"), {id});
}

Status DocumentService::lock(qint64 id) {
  // Does nothing to a row without a password, so an unprotected document never ends up locked.
  return db_.exec(QStringLiteral("UPDATE dydoc SET bhdoc=1 WHERE id=? AND trim(coalesce(bhpsd,''))<>''"), {id});
}

// Clears both the lock and the password in one statement.
Status DocumentService::clearPassword(qint64 id) {
  return db_.exec(QStringLiteral("UPDATE dydoc SET bhdoc=0,bhpsd='' WHERE id=?"), {id});
}

// ---------------------------------------------------------------- pages

Result<StoreResult> DocumentService::storeDocument(const StoreRequest& request) {
  // Title checks run before the transaction opens; an empty title fails with kEnterTitle.
  const QString title = request.title.trimmed();
  if (title.isEmpty()) return Result<StoreResult>::fail(QString::fromUtf16(kEnterTitle));
  if (QString problem = titleProblem(title); !problem.isEmpty()) return Result<StoreResult>::fail(problem);
  StoreResult result;
  PagePictures packed;
  Status st = db_.transaction([&]() -> Status {
    auto existing = db_.scalar(QStringLiteral("SELECT count(*) FROM dydoc WHERE id=?"), {request.id});
    if (!existing) return Status::fail(existing.error());
    // A negative id, or one with no row, creates a new article under nextId; the given unknown id
    // itself is never used.
    const bool isNew = request.id < 0 || existing->toLongLong() == 0;
    qint64 id = request.id;
    if (isNew) {
      auto next = nextId();
      if (!next) return Status::fail(next.error());
      id = *next;
    }
    // Placement under the target folder.
    qint64 parent = 0;
    int level = 1;
    qint64 index = 1;
    // A new article is always placed; an existing one moves only when moveToTarget is set and a
    // target is given.
    const bool place = isNew || (request.moveToTarget && request.targetFolder.has_value());
    // Without a target, or with target 0, placement is the root at level 1 and index 1. Example: a
    // folder at level 2 with 4 children gives level 3 and index 5.
    if (place && request.targetFolder.has_value() && *request.targetFolder != 0) {
      auto folder = node(*request.targetFolder);
      if (!folder) return Status::fail(folder.error());
      parent = folder->id;
      level = folder->level + 1;
      auto count = db_.scalar(QStringLiteral("SELECT count(*) FROM dydoc WHERE parentid=?"), {parent});
      if (!count) return Status::fail(count.error());
      index = count->toLongLong() + 1;
    }

    // Pictures: those the page names in `pictures`, and every other local one it links, read in.
    // The stored page links each "template.files/<name>", as the pack names it.
    PagePictures held = request.pictures;
    QStringList taken;  // in page order
    const QString linkPrefix = QString::fromUtf16(kPicturesFolder) + u'/';
    qint64 pageBytes = 0;  // pictures of the page so far, those it held already included
    QSet<QString> refusedSources;
    QHash<QString, QString> placedSources;  // a file linked again keeps the name it was taken in under
    // Called once per picture reference; the string returned replaces the link in the stored page.
    const QString storedHtml = RewritePictureReferences(request.html, [&](const QString& value, bool isBackground) -> QString {
      QString name = HeldPictureName(value, held);
      if (name.isEmpty()) {
        const QString source = localPathOf(value, request.baseDir);
        // Remote links and relative links without a base folder are kept unchanged.
        if (source.isEmpty()) return value;
        // A captured page brings its pictures along; a link to any other file of this computer is
        // dropped, never followed.
        if (request.capturedPage && !capturedPicture(value, source, request.baseDir)) {
          result.refused << PictureRefusalText(value.trimmed(), QStringLiteral("不是随网页保存的图片"));
          return QString();
        }
        // A background picture is prefixed with the id and "background", so the same file used
        // inline and as a background becomes two pack entries.
        const QString prefix = isBackground ? QString::number(id) + QStringLiteral("background") : QString();
        const QFileInfo info(source);
        // A dangling symlink is not treated as missing; it goes on to CheckPictureFile.
        if (!info.exists() && !info.isSymLink()) {
          // A missing file is linked by its name as the pack would hold it, and not packed.
          const QString missing = PictureNameOf(source);
          if (missing.isEmpty() || missing == u"." || missing == u"..") return value;
          return linkPrefix + prefix + missing;
        }
        // A source refused once keeps its link unchanged and is not reported again.
        if (refusedSources.contains(source)) return value;
        // The key joins prefix and path with a newline, so inline and background uses of one file
        // are placed separately.
        const QString key = prefix + u'\n' + source;
        name = placedSources.value(key);
        if (name.isEmpty()) {
          const PictureFile picture = CheckPictureFile(source, limits_.perPicture);
          QString refusal = picture.refusal;
          // Held pictures count toward the page limit too. With a 10 MB page limit and 8 MB taken,
          // a 3 MB picture is refused with the page-limit text.
          if (refusal.isEmpty() && pageBytes + picture.size > limits_.perPage)
            refusal = PagePictureLimitText(limits_.perPage);
          if (!refusal.isEmpty()) {
            // Left as it was: the link still names the file, and nothing of it is stored.
            refusedSources.insert(source);
            result.refused << PictureRefusalText(value.trimmed(), refusal);
            return value;
          }
          // TakeInPictureFile checks the file again and may still refuse it, leaving the link
          // unchanged.
          const QString link = TakeInPictureFile(source, held, prefix);
          if (link.isEmpty()) return value;
          name = link.mid(linkPrefix.size());
          placedSources.insert(key, name);
        }
      }
      // Each name adds its size once, however many links use it.
      if (!taken.contains(name)) {
        taken << name;
        pageBytes += held.value(name).size();
      }
      // Every kept link is normalised to the pictures folder plus the name.
      return linkPrefix + name;
    });
    // Pictures in the request that the page no longer links are left out of the pack.
    for (const QString& name : std::as_const(taken)) packed.insert(name, held.value(name));
    // The pack is rewritten only when the pictures differ from what it holds: saving a text edit
    // of a page with many pictures does not re-encrypt megabytes that did not change.
    QByteArray packBytes;
    bool packUnchanged = false;
    if (!isNew) {
      const auto stamp = packStamps_.constFind(id);
      // Counts as unchanged only when open or store recorded this id's pictures and they equal the
      // ones now taken; an empty set never counts.
      packUnchanged = stamp != packStamps_.constEnd() && !packed.isEmpty() && *stamp == packed;
    }
    result.pictures = int(taken.size());
    // The pack is written in page order, and a failed append aborts the whole transaction.
    if (!packUnchanged) {
      QBuffer pack(&packBytes);
      pack.open(QIODevice::WriteOnly);
      for (const QString& name : std::as_const(taken))
        if (Status s = AppendBytesToImagePack(pack, name, packed.value(name), QString::fromUtf16(kPicturesFolder)); !s)
          return s;
      pack.close();
    }

    const QDateTime t = now();
    const QByteArray page = EncodeHtmlPage(storedHtml);
    if (isNew) {
      // With no picture taken, a new row's imgfiles is NULL.
      if (Status s = db_.exec(QStringLiteral("INSERT INTO dydoc (id,title,nodelevel,indexnum,parentid,createdate,"
                                             "updatedate,nodetype,filemsg,imgfiles,bhdoc,bhpsd) "
                                             "VALUES (?,?,?,?,?,?,?,'2',?,?,0,'')"),
                              {id, encipherTitle(title), level, index, parent, t, t, page,
                               result.pictures > 0 ? QVariant(packBytes) : QVariant()});
          !s)
        return s;
    } else {
      // One statement: every UPDATE rewrites the whole row, pack included. Without any picture taken
      // in, the earlier pack stays.
      QString sql = QStringLiteral("UPDATE dydoc SET updatedate=?,title=?,filemsg=?");
      db::Params params{t, encipherTitle(title), page};
      if (place) {
        sql += QStringLiteral(",nodelevel=?,indexnum=?,parentid=?");
        params << level << index << parent;
      }
      // imgfiles is written only for a changed, non-empty set; otherwise the column keeps its
      // earlier pack.
      if (result.pictures > 0 && !packUnchanged) {
        sql += QStringLiteral(",imgfiles=?");
        params << packBytes;
      }
      params << id;
      auto update = [&] { return db_.exec(sql + QStringLiteral(" WHERE id=?"), params); };
      // The old pack's pages are freed and taken back at once by the same pack: zeroing them first
      // would only double the writes. A changed pack keeps the zeroing (pictures taken out).
      const bool samePack = packUnchanged || result.pictures == 0;
      // withFreedPagesReused is used only when imgfiles is not rewritten; a changed pack goes
      // through a plain update.
      if (Status s = samePack ? db_.withFreedPagesReused(update) : update(); !s) return s;
    }
    // The search row is stored from the same encoded page inside the transaction, so a search
    // failure undoes the whole store.
    if (Status s = search::StoreDocSearchRow(db_, id, page); !s) return s;
    result.id = id;
    result.created = isNew;
    result.html = storedHtml;
    return Status::ok();
  });
  // After success with pictures, the stamp becomes the stored set. Otherwise it is dropped, using
  // request.id when the store failed, since result.id may not have been set.
  if (st && result.pictures > 0) {
    result.packed = packed;
    packStamps_.insert(result.id, std::move(packed));
  } else
    packStamps_.remove(st ? result.id : request.id);
  // Only the empty-title error passes through; any other failure is replaced by one fixed
  // save-failure message.
  if (!st) return Result<StoreResult>::fail(st.error() == QString::fromUtf16(kEnterTitle) ? st.error()
                                                                                          : QStringLiteral("保存失败！"));
  return Result<StoreResult>::ok(std::move(result));
}

namespace {

// Older pages link "template.files\name"; a browser wants "/". With a folder, such links point into
// it instead ("template.files/<folder>/name").
QString pointIntoWorkingFolder(const QString& html, const QString& folder = {}) {
  // Remote links stay as they are. Example: "template.files\a.png" gives "template.files/a.png",
  // or "template.files/f/a.png" when `folder` is "f"; nested names are left unchanged.
  const QString prefix = QString::fromUtf16(kPicturesFolder) + u'/';
  return RewritePictureReferences(html, [&prefix, &folder](const QString& value, bool) -> QString {
    if (isRemote(value)) return value;
    QString v = value;
    if (v.startsWith(QStringLiteral("template.files\\"), Qt::CaseInsensitive)) v.replace(u'\\', u'/');
    if (!v.startsWith(prefix, Qt::CaseInsensitive)) return v;
    const QString name = v.mid(prefix.size());
    if (name.isEmpty() || name.contains(u'/')) return v;
    return folder.isEmpty() ? QString(prefix + name) : QString(prefix + folder + u'/' + name);
  });
}

// The stored page's picture links ("template.files/name", older "template.files\\name") pointed
// into an exported page's own picture folder, as a relative link a browser reads back to that name.
QString pointIntoExportFolder(const QString& html, const QString& folderName) {
  // '%' is escaped first so the escapes added for '#' and '?' are not escaped again: "a#b.files"
  // gives "a%23b.files".
  QString link = folderName;
  link.replace(u'%', QStringLiteral("%25")).replace(u'#', QStringLiteral("%23")).replace(u'?', QStringLiteral("%3F"));
  const QString prefix = QString::fromUtf16(kPicturesFolder);
  return RewritePictureReferences(html, [&](const QString& value, bool) -> QString {
    // A link needs at least one character after the folder and its separator; the bare folder name
    // is left alone.
    if (value.size() <= prefix.size() + 1 || !value.startsWith(prefix, Qt::CaseInsensitive)) return value;
    const QChar separator = value.at(prefix.size());
    if (separator != u'/' && separator != u'\\') return value;
    const QString name = value.mid(prefix.size() + 1);
    // Only a single name is pointed into the export folder; deeper paths are left unchanged.
    if (name.contains(u'/') || name.contains(u'\\')) return value;
    return link + u'/' + name;
  });
}

// The page is put in place whole; a device, a pipe or a link standing under its name is refused.
Status writeFile(const QString& path, const QByteArray& bytes) { return WriteReplacingFile(path, bytes); }

}  // namespace

// Fails with a message naming the id when no row exists. Returning false from the scan stops it
// after the first row.
Result<OpenedDocument> DocumentService::openDocument(qint64 id) {
  OpenedDocument doc;
  QByteArray page;
  QByteArray packBytes;
  bool found = false;
  Status st = db_.scan(QStringLiteral("SELECT id,filemsg,imgfiles,parentid,title FROM dydoc WHERE id=?"), {id},
                       [&](const db::RowView& r) {
                         found = true;
                         doc.id = r.integer(0);
                         page = r.blob(1);
                         packBytes = r.blob(2);
                         doc.parentId = r.integer(3);
                         doc.title = decipherTitle(r.text(4));
                         return false;
                       });
  if (!st) return Result<OpenedDocument>::fail(st.error());
  if (!found) return Result<OpenedDocument>::fail(QStringLiteral("没有这个文档：") + QString::number(id));
  // An unreadable pack fails the whole open. Pictures read successfully are recorded as the stamp
  // that storeDocument compares against.
  if (!packBytes.isEmpty()) {
    QBuffer pack(&packBytes);
    pack.open(QIODevice::ReadOnly);
    auto read = ReadImagePack(pack);
    if (!read) return Result<OpenedDocument>::fail(read.error());
    for (const ImagePackPicture& p : std::as_const(*read)) doc.pictures.insert(p.name, p.bytes);
    packStamps_.insert(doc.id, doc.pictures);
  } else {
    // A row without a pack drops any stamp, so the next store writes the pack fresh.
    packStamps_.remove(doc.id);
  }
  // Stored links are normalised to forward slashes for the editor.
  doc.html = pointIntoWorkingFolder(DecodeHtmlPage(page));
  return Result<OpenedDocument>::ok(std::move(doc));
}

// Counts distinct file names among the pack's entries, so entries whose stored paths end in the
// same name count once.
Result<int> DocumentService::pictureCount(qint64 id) {
  auto blob = db_.scalar(QStringLiteral("SELECT imgfiles FROM dydoc WHERE id=?"), {id});
  if (!blob) return Result<int>::fail(blob.error());
  QByteArray bytes = blob->toByteArray();
  QBuffer pack(&bytes);
  pack.open(QIODevice::ReadOnly);
  QSet<QString> names;
  for (const ImagePackEntry& e : ImagePackEntries(pack)) names.insert(ImagePackFileName(e.storedPath));
  return Result<int>::ok(int(names.size()));
}

// Only a regular file that can be opened is read; its first kImportSniffBytes bytes decide how it
// is imported.
Result<qint64> DocumentService::importFile(const QString& file, qint64 parentFolder, QStringList* refused) {
  QFile f(file);
  if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly))
    return Result<qint64>::fail(QStringLiteral("无法读取文件：") + file);
  const QByteArray head = f.read(kImportSniffBytes);
  f.close();
  switch (ImportKindOf(file, head)) {
    case ImportKind::Page: return importHtml(file, parentFolder, refused);
    case ImportKind::Binary: return Result<qint64>::fail(QString::fromUtf16(kNotAPage) + file);
    case ImportKind::Word: break;
  }
  if (!WordConverterAvailable()) return Result<qint64>::fail(QString::fromUtf16(kWordConverterMissing));
  // The converter writes the page and its pictures into a private folder that goes afterwards.
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
  // QTemporaryDir deletes the folder when `work` goes out of scope, which is after importHtml has
  // read the page and its pictures.
  QTemporaryDir work(QDir(base).filePath(QStringLiteral("velora-import-XXXXXX")));
  if (!work.isValid()) return Result<qint64>::fail(QString::fromUtf16(kWordConversionFailed) + u'\n' + work.errorString());
  auto page = ConvertWordToHtml(file, work.filePath(QStringLiteral("page")));
  if (!page) return Result<qint64>::fail(page.error());
  return importHtml(*page, parentFolder, refused);
}

// The title comes from the page's HTML title, or else the file's base name. baseDir is the page's
// folder, so relative picture links resolve next to it.
Result<qint64> DocumentService::importHtml(const QString& htmlFile, qint64 parentFolder, QStringList* refused) {
  QFile f(htmlFile);
  if (!f.open(QIODevice::ReadOnly)) return Result<qint64>::fail(QStringLiteral("无法读取文件：") + htmlFile);
  StoreRequest req;
  req.html = DecodeHtmlPage(f.readAll());
  req.title = HtmlTitleOf(req.html);
  if (req.title.isEmpty()) req.title = QFileInfo(htmlFile).completeBaseName();
  if (parentFolder != 0) req.targetFolder = parentFolder;
  req.baseDir = QFileInfo(htmlFile).absolutePath();
  auto stored = storeDocument(req);
  if (!stored) return Result<qint64>::fail(stored.error());
  // The refused-picture list is handed back only when the caller passed somewhere to put it.
  if (refused) *refused = stored->refused;
  return Result<qint64>::ok(stored->id);
}

// The file is named after the safe title, or after the id when that is empty, plus ".html".
Result<QString> DocumentService::exportDocument(qint64 id, const QString& outDir) {
  return exportArticle(id, [&outDir, id](const QString& title) -> Result<QString> {
    if (!QDir().mkpath(outDir)) return Result<QString>::fail(QStringLiteral("无法创建文件夹：") + outDir);
    QString name = safeFileName(title);
    if (name.isEmpty()) name = QString::number(id);
    return Result<QString>::ok(QDir(outDir).filePath(name + QStringLiteral(".html")));
  });
}

// An empty path or a folder is refused; missing parent folders are created and the absolute path
// is returned.
Result<QString> DocumentService::exportDocumentTo(qint64 id, const QString& file) {
  return exportArticle(id, [&file](const QString&) -> Result<QString> {
    const QFileInfo info(file);
    if (file.isEmpty() || info.isDir()) return Result<QString>::fail(QStringLiteral("无法写入文件：") + file);
    if (!QDir().mkpath(info.absolutePath()))
      return Result<QString>::fail(QStringLiteral("无法创建文件夹：") + info.absolutePath());
    return Result<QString>::ok(info.absoluteFilePath());
  });
}

// Reads the first matching row; `target` decides the page path only after the row has been
// confirmed as an article.
Result<QString> DocumentService::exportArticle(qint64 id,
                                               const std::function<Result<QString>(const QString& title)>& target) {
  QByteArray page;
  QByteArray packBytes;
  QString title;
  bool article = false;
  Status st = db_.scan(QStringLiteral("SELECT filemsg,imgfiles,title,nodetype FROM dydoc WHERE id=?"), {id},
                       [&](const db::RowView& r) {
                         page = r.blob(0);
                         packBytes = r.blob(1);
                         title = decipherTitle(r.text(2));
                         article = r.text(3).trimmed() == u"2";
                         return false;
                       });
  if (!st) return Result<QString>::fail(st.error());
  // A missing id leaves `article` false, so it fails with the same message as a folder.
  if (!article) return Result<QString>::fail(QStringLiteral("请选择一篇文章！"));
  auto path = target(title);
  if (!path) return path;
  // The pictures go into a folder named after the page ("page.html" → "page.files/"), so pages
  // exported into one folder keep their own.
  const QFileInfo pageInfo(*path);
  // "/out/Note.html" gives "Note.files"; a name like ".html" has an empty stem and falls back to
  // the id.
  QString stem = pageInfo.completeBaseName();
  if (stem.isEmpty()) stem = QString::number(id);
  const QString folderName = stem + QStringLiteral(".files");
  if (!packBytes.isEmpty()) {
    const QString folder = QDir(pageInfo.absolutePath()).filePath(folderName);
    // A link standing under the folder's name would carry the pictures elsewhere.
    if (QFileInfo(folder).isSymLink()) QFile::remove(folder);
    QBuffer pack(&packBytes);
    pack.open(QIODevice::ReadOnly);
    if (Status ex = ExtractImagePack(pack, folder + u'/'); !ex) return Result<QString>::fail(ex.error());
  }
  // The pictures are written first, then the page, whose links point into "stem.files/name".
  if (Status w = writeFile(*path, EncodeHtmlPage(pointIntoExportFolder(DecodeHtmlPage(page), folderName))); !w)
    return Result<QString>::fail(w.error());
  return path;
}

}  // namespace velora::docs
