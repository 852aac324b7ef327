/*
 * Builds a new user database filled with sample content from resources compiled under :/seed/.
 * CreateTemplateDatabase creates the schema in a side file named after the target plus
 * ".creating", seeds it, and only then renames it to the target, removing the side file on any
 * failure. SeedTemplate runs a Seeder inside one database transaction; Seeder::run calls its steps
 * in a fixed order and stops at the first failing Status. The steps share the database, the
 * creation day that every sample date is counted from, and the field key used to hex-encipher
 * titles, names and passwords before storing them.
 */
#include "storage/template.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <mutex>

#include "calendar/lunar.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "formats/rtf.h"
#include "search/docsearchindex.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "text/gb18030.h"
#include "text/pinyin.h"

// The seed files are compiled into the static core library; a static library's resources have to
// be registered by name from the global namespace before the first read.
static void registerSeedResources() { Q_INIT_RESOURCE(seed); }

namespace velora {

namespace {

using Columns = QList<QPair<QString, QVariant>>;

// Resource names such as "files/…", "images/…" or "docs/…" are appended to this prefix as they
// are.
const QString kRes = QStringLiteral(":/seed/");

// Reads a whole seed resource. A missing one fails with a message naming it, and every step passes
// that message up unchanged.
Result<QByteArray> resource(const QString& name) {
  QFile f(kRes + name);
  if (!f.open(QIODevice::ReadOnly)) return Result<QByteArray>::fail(QStringLiteral("缺少模板资源：") + name);
  return Result<QByteArray>::ok(f.readAll());
}

// Fails when the bytes are not valid JSON or the top level is not an object. Steps then read keys
// with value(), so a missing key gives an empty or zero value rather than an error.
Result<QJsonObject> jsonResource(const QString& name) {
  auto bytes = resource(name);
  if (!bytes) return Result<QJsonObject>::fail(bytes.error());
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject())
    return Result<QJsonObject>::fail(QStringLiteral("模板资源 %1 格式错误：%2").arg(name, err.errorString()));
  return Result<QJsonObject>::ok(doc.object());
}

// A non-array value gives an empty list, and a non-string element gives an empty string.
QStringList stringList(const QJsonValue& v) {
  QStringList out;
  for (const QJsonValue& e : v.toArray()) out << e.toString();
  return out;
}

// The size text the attachment lists show: kilobytes with two truncated decimals and "K".
QString sizeText(qint64 size) {
  // Integer division truncates, and the fraction is zero-padded to two digits. For example, 1536
  // bytes give 1 and 512 × 100 / 1024 = 50, so "1.50K"; 300 bytes give 300 × 100 / 1024 = 29, so
  // "0.29K".
  if (size >= 1024)
    return QString::number(size / 1024) + u'.' +
           QStringLiteral("%1").arg((size % 1024) * 100 / 1024, 2, 10, QLatin1Char('0')) + u'K';
  return QStringLiteral("0.") + QStringLiteral("%1").arg(size * 100 / 1024, 2, 10, QLatin1Char('0')) + u'K';
}

// The library texts: "# folder" lines, then items.
struct Folder {
  QString title;
  // A saying is an item with only a title; an article has a title and its paragraphs.
  struct Item {
    QString title;
    QStringList paragraphs;
  };
  QList<Item> items;
};

// sayings.txt: one saying per non-blank line under its "# folder".
Result<QList<Folder>> parseSayings(const QString& text) {
  QList<Folder> folders;
  int lineNo = 0;
  // Splitting on \n and trimming each line also drops a trailing \r, so CRLF files parse the same.
  for (const QString& raw : text.split(u'\n')) {
    ++lineNo;
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    if (line.startsWith(u'#')) {
      folders.append({line.mid(1).trimmed(), {}});
      continue;
    }
    // The line count includes blank lines, so the message points at the real line in the file.
    if (folders.isEmpty())
      return Result<QList<Folder>>::fail(QStringLiteral("sayings.txt 第 %1 行：名言前没有分组").arg(lineNo));
    folders.last().items.append({line, {}});
  }
  return Result<QList<Folder>>::ok(folders);
}

// articles.txt: "# folder", "## title", then one paragraph per non-blank line.
Result<QList<Folder>> parseArticles(const QString& text) {
  QList<Folder> folders;
  int lineNo = 0;
  auto fail = [&](const QString& why) {
    return Result<QList<Folder>>::fail(QStringLiteral("articles.txt 第 %1 行：").arg(lineNo) + why);
  };
  for (const QString& raw : text.split(u'\n')) {
    ++lineNo;
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    // "##" is tested before "#" because an article title line also starts with "#".
    if (line.startsWith(QStringLiteral("##"))) {
      if (folders.isEmpty()) return fail(QStringLiteral("文章前没有分组"));
      // An article must have a paragraph before the next title or folder begins. A folder with no
      // articles at all is accepted.
      if (!folders.last().items.isEmpty() && folders.last().items.last().paragraphs.isEmpty())
        return fail(QStringLiteral("上一篇文章没有正文"));
      folders.last().items.append({line.mid(2).trimmed(), {}});
    } else if (line.startsWith(u'#')) {
      if (!folders.isEmpty() && !folders.last().items.isEmpty() && folders.last().items.last().paragraphs.isEmpty())
        return fail(QStringLiteral("上一篇文章没有正文"));
      folders.append({line.mid(1).trimmed(), {}});
    } else {
      if (folders.isEmpty() || folders.last().items.isEmpty()) return fail(QStringLiteral("正文前没有标题"));
      folders.last().items.last().paragraphs << line;
    }
  }
  // The last article gets the same check once the text ends.
  if (!folders.isEmpty() && !folders.last().items.isEmpty() && folders.last().items.last().paragraphs.isEmpty())
    return fail(QStringLiteral("最后一篇文章没有正文"));
  return Result<QList<Folder>>::ok(folders);
}

// Writes the sample content into an empty schema. Each step reads its own seed resource, and
// several keep a ref-to-id map so that tree rows can name parents listed earlier.
class Seeder {
 public:
  // key_ is taken once from FieldKey() and used by every enc call.
  Seeder(db::Database& db, QDate today) : db_(db), today_(today), key_(FieldKey()) {}

  Status run() {
    // checkEmpty runs first, so nothing is written when any checked table already has rows. A
    // failing step ends the run with its Status.
    for (auto step : {&Seeder::checkEmpty, &Seeder::leftovers, &Seeder::dayStyles, &Seeder::sayings, &Seeder::articles,
                      &Seeder::documents, &Seeder::tasks, &Seeder::oldSchedule, &Seeder::contacts, &Seeder::memos,
                      &Seeder::dreamBoard}) {
      if (Status st = (this->*step)(); !st) return st;
    }
    return Status::ok();
  }

 private:
  // ---- helpers ---------------------------------------------------------------------------------

  QDateTime at(int dayOffset, const QString& hhmm) const {
    // For example, at(2, "19:30") is 19:30 two days after today_, and an empty or malformed time
    // gives 08:00 on that day.
    const QTime t = QTime::fromString(hhmm, QStringLiteral("HH:mm"));
    return QDateTime(today_.addDays(dayOffset), t.isValid() ? t : QTime(8, 0));
  }
  // The moment the sample rows say they were made or changed.
  QDateTime made() const { return QDateTime(today_, QTime(8, 0)); }

  // Empty text stays empty and is not enciphered, so an absent optional field, such as a document
  // password, is stored as an empty string. A failure message includes the plain text.
  Status enc(const QString& plain, QString& out) {
    if (plain.isEmpty()) {
      out.clear();
      return Status::ok();
    }
    auto r = HexEncrypt(plain, key_);
    if (!r) return Status::fail(r.error() + QStringLiteral("（") + plain + QStringLiteral("）"));
    out = *r;
    return Status::ok();
  }

  // Builds one parameterised INSERT: values are bound, while the table and column names are joined
  // into the SQL as given. Each QString value is checked against TextLimit before anything is
  // written, counting QString::size in UTF-16 units. For example, 51 characters for a Text(50)
  // column fail with the table, column, limit and value. Memo columns (limit 0) and non-string
  // values are not checked.
  Status insert(const QString& table, const Columns& cols) {
    QStringList names;
    QStringList marks;
    db::Params params;
    names.reserve(cols.size());
    for (const auto& [name, value] : cols) {
      if (value.typeId() == QMetaType::QString) {
        const int limit = db::TextLimit(table, name);
        if (limit > 0 && value.toString().size() > limit)
          return Status::fail(
              QStringLiteral("模板数据超出 %1.%2 的长度 %3：%4").arg(table, name).arg(limit).arg(value.toString()));
      }
      names << name;
      marks << QStringLiteral("?");
      params << value;
    }
    const QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(u',') +
                        QStringLiteral(") VALUES (") + marks.join(u',') + u')';
    if (Status st = db_.exec(sql, params); !st)
      return Status::fail(QStringLiteral("写入模板表 %1 失败：%2").arg(table, st.error()));
    return Status::ok();
  }

  // Fills a label catalogue with one row per name and an empty subplaces.
  Status labels(const QString& catalogue, const QStringList& names) {
    for (const QString& n : names)
      if (Status st = insert(catalogue, {{QStringLiteral("placesname"), n}, {QStringLiteral("subplaces"), QString()}});
          !st)
        return st;
    return Status::ok();
  }

  // Writes one link row per name, but only for names in the step's catalogue list. An unknown name
  // fails at that name, and a repeated name is written twice.
  Status link(const QString& table, const QString& keyColumn, qint64 key, const QStringList& names,
              const QStringList& catalogue) {
    for (const QString& n : names) {
      if (!catalogue.contains(n)) return Status::fail(QStringLiteral("模板标签不在标签表中：") + n);
      if (Status st = insert(table, {{keyColumn, key}, {QStringLiteral("placename"), n}}); !st) return st;
    }
    return Status::ok();
  }

  // ---- steps -----------------------------------------------------------------------------------

  Status checkEmpty() {
    // Only these tables are checked. Each must exist and have no rows.
    static const char16_t* const tables[] = {
        u"vl_mrmy",    u"succesinfo",    u"dydoc",     u"docfile", u"docplaces", u"doclinkplace", u"mytask",
        u"taskplaces", u"tasklinkplace", u"rctable",   u"myrc",    u"daystyle",  u"userinfo",     u"usernote",
        u"noteplaces", u"notelinkplace", u"sucdaypic", u"dataver", u"places",    u"rcfile"};
    for (const char16_t* t : tables) {
      const QString name = QString::fromUtf16(t);
      // count(*) fails when the table is missing, and that failure is reported with the table
      // name.
      auto n = db_.scalar(QStringLiteral("SELECT count(*) FROM ") + name);
      if (!n) return Status::fail(QStringLiteral("数据库缺少表 %1：%2").arg(name, n.error()));
      if (n->toLongLong() != 0) return Status::fail(QStringLiteral("表 %1 已有数据，不能再写入模板内容").arg(name));
    }
    return Status::ok();
  }

  Status leftovers() {
    // dataver gets its single value 2, and places gets the label names from misc.json.
    if (Status st = insert(QStringLiteral("dataver"), {{QStringLiteral("ver"), 2}}); !st) return st;
    auto misc = jsonResource(QStringLiteral("misc.json"));
    if (!misc) return Status::fail(misc.error());
    if (Status st = labels(QStringLiteral("places"), stringList(misc->value(u"places"))); !st) return st;
    // The rcfile row takes its rcid, name and date from misc.json and its size text from the
    // resource's real byte count. A date not in "yyyy-MM-dd HH:mm:ss" form gives an invalid
    // QDateTime.
    const QJsonObject f = misc->value(u"rcfile").toObject();
    auto bytes = resource(QStringLiteral("files/") + f.value(u"file").toString());
    if (!bytes) return Status::fail(bytes.error());
    return insert(QStringLiteral("rcfile"),
                  {{QStringLiteral("rcid"), f.value(u"rcid").toInt()},
                   {QStringLiteral("filename"), f.value(u"name").toString()},
                   {QStringLiteral("filesize"), sizeText(bytes->size())},
                   {QStringLiteral("filedatetime"),
                    QDateTime::fromString(f.value(u"date").toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                   {QStringLiteral("fileblob"), *bytes}});
  }

  Status dayStyles() {
    auto json = jsonResource(QStringLiteral("daystyles.json"));
    if (!json) return Status::fail(json.error());
    // Each style keeps the id given in the JSON and an enciphered name. Its icon is stored both as
    // the file name and as the image bytes read from images/. All styles are marked selected and
    // system-defined.
    for (const QJsonValue& v : json->value(u"styles").toArray()) {
      const QJsonObject s = v.toObject();
      QString name;
      if (Status st = enc(s.value(u"name").toString(), name); !st) return st;
      const QString icon = s.value(u"icon").toString();
      auto img = resource(QStringLiteral("images/") + icon);
      if (!img) return Status::fail(img.error());
      if (Status st = insert(QStringLiteral("daystyle"), {{QStringLiteral("id"), s.value(u"id").toInt()},
                                                          {QStringLiteral("myname"), name},
                                                          {QStringLiteral("mycolor"), s.value(u"color").toString()},
                                                          {QStringLiteral("myimg"), icon},
                                                          {QStringLiteral("selected"), true},
                                                          {QStringLiteral("systemdef"), true},
                                                          {QStringLiteral("username"), QString()},
                                                          {QStringLiteral("img"), *img}});
          !st)
        return st;
    }
    return Status::ok();
  }

  // Library rows: folders first (keys 1…n, level 1), then each folder's items (level 2), keys
  // counting on as largest + 1; positions among siblings from 0.
  Status library(const QString& table, const QList<Folder>& folders, bool articles) {
    // For example, two folders holding three and two items get keys 1 and 2; their items get 3, 4,
    // 5 under key 1 and 6, 7 under key 2. nodeindex counts 0, 1, 2 and then 0, 1 within each
    // parent.
    qint64 key = 0;
    QList<qint64> folderKeys;
    const QDateTime when = made();
    for (int i = 0; i < folders.size(); ++i) {
      QString title;
      if (Status st = enc(folders[i].title, title); !st) return st;
      Columns c = {{QStringLiteral("keyid"), ++key},
                   {QStringLiteral("nodetitle"), title},
                   {QStringLiteral("nodelevel"), 1},
                   {QStringLiteral("nodeparentkey"), 0},
                   {QStringLiteral("nodetype"), QStringLiteral("1")},
                   {QStringLiteral("nodeindex"), i}};
      // Only the articles table gets dates and a body; sayings rows carry just the tree columns.
      if (articles)
        c << qMakePair(QStringLiteral("createdate"), QVariant(when))
          << qMakePair(QStringLiteral("updatedate"), QVariant(when));
      if (Status st = insert(table, c); !st) return st;
      folderKeys << key;
    }
    RtfOptions rtf;
    // Article bodies are RTF built from the paragraphs, with a first-line indent of 420 twips.
    rtf.firstLineIndentTwips = 420;
    for (int i = 0; i < folders.size(); ++i) {
      const auto& items = folders[i].items;
      for (int j = 0; j < items.size(); ++j) {
        QString title;
        if (Status st = enc(items[j].title, title); !st) return st;
        Columns c = {{QStringLiteral("keyid"), ++key},
                     {QStringLiteral("nodetitle"), title},
                     {QStringLiteral("nodelevel"), 2},
                     {QStringLiteral("nodeparentkey"), folderKeys[i]},
                     {QStringLiteral("nodetype"), QStringLiteral("2")},
                     {QStringLiteral("nodeindex"), j}};
        if (articles) {
          c << qMakePair(QStringLiteral("createdate"), QVariant(when))
            << qMakePair(QStringLiteral("updatedate"), QVariant(when))
            << qMakePair(QStringLiteral("msgfiles"), QVariant(PlainTextToRtf(items[j].paragraphs, rtf)));
        }
        if (Status st = insert(table, c); !st) return st;
      }
    }
    return Status::ok();
  }

  Status sayings() {
    auto bytes = resource(QStringLiteral("sayings.txt"));
    if (!bytes) return Status::fail(bytes.error());
    // Seed texts are decoded as UTF-8.
    auto folders = parseSayings(QString::fromUtf8(*bytes));
    if (!folders) return Status::fail(folders.error());
    return library(QStringLiteral("vl_mrmy"), *folders, false);
  }

  Status articles() {
    auto bytes = resource(QStringLiteral("articles.txt"));
    if (!bytes) return Status::fail(bytes.error());
    auto folders = parseArticles(QString::fromUtf8(*bytes));
    if (!folders) return Status::fail(folders.error());
    return library(QStringLiteral("succesinfo"), *folders, true);
  }

  Status documents() {
    auto json = jsonResource(QStringLiteral("documents.json"));
    if (!json) return Status::fail(json.error());
    // labelNames is both the catalogue written to docplaces and the list that every node's labels
    // are checked against.
    const QStringList labelNames = stringList(json->value(u"labels"));
    if (Status st = labels(QStringLiteral("docplaces"), labelNames); !st) return st;

    // For each inserted node this records its id, its tree level, and how many children have been
    // placed under it so far, which gives the next child's indexnum.
    struct Node {
      qint64 id;
      int level;
      int children = 0;
    };
    QHash<QString, Node> byRef;
    QHash<qint64, int> rootChildren;  // parent 0
    // Ids are assigned here from 1 in JSON order, so a parent must come before its children. A
    // parent ref that is unknown or only appears later fails the step.
    qint64 id = 0;
    for (const QJsonValue& v : json->value(u"nodes").toArray()) {
      const QJsonObject n = v.toObject();
      const QString ref = n.value(u"ref").toString();
      const QString parentRef = n.value(u"parent").toString();
      qint64 parentId = 0;
      int level = 1;
      int index = 0;
      if (!parentRef.isEmpty()) {
        auto it = byRef.find(parentRef);
        if (it == byRef.end()) return Status::fail(QStringLiteral("模板文章的上级不存在：") + parentRef);
        parentId = it->id;
        level = it->level + 1;
        // Positions count from 1 among siblings, unlike the library rows, which count from 0. Root
        // nodes share the counter kept under key 0.
        index = ++it->children;
      } else {
        index = ++rootChildren[0];
      }
      ++id;
      // QHash::insert replaces an entry with the same ref, so later children would attach to the
      // newest node with that ref.
      byRef.insert(ref, {id, level});
      const bool folder = n.value(u"type").toString() == u"folder";
      const QDateTime when = at(n.value(u"day").toInt(), n.value(u"time").toString());
      QString title = n.value(u"title").toString();
      // The special title "@fivequestions" becomes the node's own date followed by a fixed suffix,
      // so the title moves with the creation day.
      if (title == u"@fivequestions")
        title = when.date().toString(QStringLiteral("yyyy年MM月dd日")) + QStringLiteral("成功五问");
      QString titleHex;
      if (Status st = enc(title, titleHex); !st) return st;
      // A non-empty password marks the document protected (bhdoc) and is stored enciphered in
      // bhpsd.
      const QString password = n.value(u"password").toString();
      QString passwordHex;
      if (Status st = enc(password, passwordHex); !st) return st;

      QVariant page;
      // Folders carry no page, so their filemsg is NULL.
      if (!folder) {
        auto body = resource(QStringLiteral("docs/") + n.value(u"body").toString());
        if (!body) return Status::fail(body.error());
        QString html = QString::fromUtf8(*body);
        // A "page" body is a complete HTML document and is only trimmed. Any other body is a
        // fragment: its line ends become CRLF, and it is wrapped in a fixed HTML head naming the
        // escaped title.
        if (n.value(u"page").toBool()) {
          html = html.trimmed();
        } else {
          // CRLF is folded to LF first so that existing pairs do not become CR CR LF in the next
          // replace.
          html.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
          html.replace(u'\n', QStringLiteral("\r\n"));
          html = QStringLiteral("<HTML><HEAD><TITLE>") + title.toHtmlEscaped() +
                 QStringLiteral(
                     "</TITLE>\r\n<META http-equiv=Content-Type content=\"text/html; charset=gb2312\">\r\n"
                     "<META content=\"Velora HTML 编辑器\" name=GENERATOR></HEAD>\r\n"
                     "<BODY style=\"FONT-SIZE: 10pt; FONT-FAMILY: 宋体\" leftMargin=5 topMargin=5>\r\n") +
                 html + QStringLiteral("</BODY></HTML>\r\n");
        }
        // The page is stored as GB18030 bytes, and the same bytes feed the search side table
        // below.
        page = toGb18030(html);
      }
      if (Status st = insert(QStringLiteral("dydoc"),
                             {{QStringLiteral("id"), id},
                              {QStringLiteral("title"), titleHex},
                              {QStringLiteral("createdate"), when},
                              {QStringLiteral("updatedate"), when},
                              {QStringLiteral("filemsg"), page},
                              {QStringLiteral("nodelevel"), level},
                              {QStringLiteral("parentid"), parentId},
                              {QStringLiteral("indexnum"), index},
                              {QStringLiteral("nodetype"), folder ? QStringLiteral("1") : QStringLiteral("2")},
                              {QStringLiteral("imgfiles"), QVariant()},
                              {QStringLiteral("bhdoc"), !password.isEmpty()},
                              {QStringLiteral("bhpsd"), passwordHex}});
          !st)
        return st;
      // Only documents get a search row, keyed by the same id as their dydoc row.
      if (!folder)
        if (Status st = search::StoreDocSearchRow(db_, id, page.toByteArray()); !st) return st;
      if (Status st = link(QStringLiteral("doclinkplace"), QStringLiteral("docid"), id, stringList(n.value(u"labels")),
                           labelNames);
          !st)
        return st;
      // An attachment becomes one docfile row whose rcid is the document id. It is dated like the
      // node and has filetype 2.
      const QJsonObject att = n.value(u"attachment").toObject();
      if (!att.isEmpty()) {
        auto bytes = resource(QStringLiteral("files/") + att.value(u"file").toString());
        if (!bytes) return Status::fail(bytes.error());
        if (Status st = insert(QStringLiteral("docfile"), {{QStringLiteral("rcid"), id},
                                                           {QStringLiteral("filename"), att.value(u"name").toString()},
                                                           {QStringLiteral("filesize"), sizeText(bytes->size())},
                                                           {QStringLiteral("filedatetime"), when},
                                                           {QStringLiteral("fileblob"), *bytes},
                                                           {QStringLiteral("filetype"), 2}});
            !st)
          return st;
      }
    }
    return Status::ok();
  }

  // One occurrence of a task: start, end and reminder moment.
  struct Occurrence {
    QDateTime start, end, alarm;
  };

  // unit 0 means minutes, 1 hours, and anything else days. For example, minus(09:00, 30, 0) is
  // 08:30, and minus(09:00, 2, 2) is 09:00 two days earlier. The amount is widened to qint64
  // before multiplying.
  static QDateTime minus(const QDateTime& t, int amount, int unit) {
    switch (unit) {
      case 0:
        return t.addSecs(-qint64(amount) * 60);
      case 1:
        return t.addSecs(-qint64(amount) * 3600);
      default:
        return t.addDays(-amount);
    }
  }

  // A day `offset` days on whose day of the month is at most 28: repetition panels cannot hold a
  // later day, so such a day moves to the first of the next month.
  QDate dayUpTo28(int offset) const {
    // For example, an offset day that is the 30th becomes the 1st of the following month, while
    // the 28th itself is kept.
    QDate d = today_.addDays(offset);
    if (d.day() > 28) d = QDate(d.year(), d.month(), 1).addMonths(1);
    return d;
  }

  Status tasks() {
    auto json = jsonResource(QStringLiteral("tasks.json"));
    if (!json) return Status::fail(json.error());
    const QStringList labelNames = stringList(json->value(u"labels"));
    if (Status st = labels(QStringLiteral("taskplaces"), labelNames); !st) return st;

    struct Node {
      qint64 id;
      int level;
      int children = 0;
    };
    QHash<QString, Node> byRef;
    // Top-level tasks sit at level 0 and number their positions from 1; a child is one level below
    // its parent.
    int topLevel = 0;
    for (const QJsonValue& v : json->value(u"tasks").toArray()) {
      const QJsonObject t = v.toObject();
      const QString ref = t.value(u"ref").toString();
      const QString parentRef = t.value(u"parent").toString();
      qint64 parentId = 0;
      int level = 0;
      int index = 0;
      if (!parentRef.isEmpty()) {
        auto it = byRef.find(parentRef);
        // A parent must be listed earlier. byRef holds the ids the database assigned at insert,
        // not JSON positions.
        if (it == byRef.end()) return Status::fail(QStringLiteral("模板任务的上级不存在：") + parentRef);
        parentId = it->id;
        level = it->level + 1;
        index = ++it->children;
      } else {
        index = ++topLevel;
      }

      const QJsonObject startJ = t.value(u"start").toObject();
      const QJsonObject endJ = t.value(u"end").toObject();
      const QJsonObject rem = t.value(u"reminder").toObject();
      const QJsonObject rep = t.value(u"repeat").toObject();
      const bool hasStart = !startJ.isEmpty();
      const bool hasEnd = !endJ.isEmpty();
      const bool alarm = !rem.isEmpty();
      // Reminder defaults: rule 0, amount 1 and unit 1, which minus reads as hours.
      const int rule = rem.value(u"rule").toInt();
      const int amount = rem.value(u"amount").toInt(1);
      const int unit = rem.value(u"unit").toInt(1);
      const QTime alarmTime = QTime::fromString(rem.value(u"time").toString(), QStringLiteral("HH:mm"));
      // A reminder or a repetition needs both a start and an end. This guarantees days is
      // non-empty wherever days.first() is read below.
      if ((alarm || !rep.isEmpty()) && !(hasStart && hasEnd))
        return Status::fail(QStringLiteral("模板任务有提醒或重复却没有开始和截止时间：") + ref);

      // Occurrence dates.
      QList<QDate> days;
      int activeLevel = 0;
      QString dayStr;
      int count = 0;
      const QString kind = rep.value(u"kind").toString();
      // Without repetition there is at most one date: today_ plus the start's day offset. There is
      // none when the task has no start.
      if (kind.isEmpty()) {
        if (hasStart) days << today_.addDays(startJ.value(u"day").toInt());
      } else {
        count = rep.value(u"count").toInt();
        // count is the number of occurrences.
        if (count < 1) return Status::fail(QStringLiteral("模板任务的重复次数无效：") + ref);
        if (kind == u"weekly") {
          const int weekday = rep.value(u"weekday").toInt();
          if (weekday < 1 || weekday > 7) return Status::fail(QStringLiteral("模板任务的星期无效：") + ref);
          // The first date is the first day after today_ with the given ISO weekday (1 Monday to 7
          // Sunday), so it is never today. dayStr is a leading 1 and one flag per weekday; for
          // example, weekday 3 gives "1,0,0,1,0,0,0,0".
          QDate d = today_.addDays(1);
          while (d.dayOfWeek() != weekday) d = d.addDays(1);
          for (int k = 0; k < count; ++k) days << d.addDays(7 * k);
          activeLevel = 2;
          dayStr = QStringLiteral("1");
          for (int w = 1; w <= 7; ++w) dayStr += w == weekday ? QStringLiteral(",1") : QStringLiteral(",0");
        } else if (kind == u"monthEnd") {
          const QDate first = today_.addDays(1);
          for (int k = 0; k < count; ++k) {
            // Each date is the last day of a month, starting with tomorrow's month. If today_ is a
            // month's last day, the first date is therefore the end of the next month. dayStr
            // records the first date's day of the month.
            const QDate m = QDate(first.year(), first.month(), 1).addMonths(k);
            days << QDate(m.year(), m.month(), m.daysInMonth());
          }
          activeLevel = 3;
          dayStr = QStringLiteral("0,%1,1").arg(days.first().day());
        } else if (kind == u"yearly") {
          // The first date is the offset day held to at most the 28th, repeated on the same month
          // and day each year. dayStr stores the month counted from 0, so the 15th of month 3
          // gives "1,2,15".
          const QDate d = dayUpTo28(rep.value(u"day").toInt());
          for (int k = 0; k < count; ++k) days << d.addYears(k);
          activeLevel = 4;
          dayStr = QStringLiteral("1,%1,%2").arg(d.month() - 1).arg(d.day());
        } else {
          return Status::fail(QStringLiteral("模板任务的重复方式未知：") + kind);
        }
      }

      // startTime and endTime are the task's own span. For a repeating task both lie on the first
      // date; a single task's end uses its own day offset.
      QDateTime startTime, endTime;
      QList<Occurrence> occurrences;
      if (hasStart) {
        const QTime st = QTime::fromString(startJ.value(u"time").toString(), QStringLiteral("HH:mm"));
        const QTime et = QTime::fromString(endJ.value(u"time").toString(), QStringLiteral("HH:mm"));
        if (hasEnd && kind.isEmpty()) {
          startTime = QDateTime(days.first(), st);
          endTime = QDateTime(today_.addDays(endJ.value(u"day").toInt()), et);
        } else if (hasEnd) {
          startTime = QDateTime(days.first(), st);
          endTime = QDateTime(days.first(), et);
        } else {
          startTime = QDateTime(days.first(), st);
        }
        if (hasEnd) {
          // span keeps the start-to-end distance in days. For example, a single task starting at
          // offset 1 and ending at offset 3 gives span 2, so its occurrence ends two days after it
          // starts. Repeating tasks have span 0.
          const qint64 span = startTime.date().daysTo(endTime.date());
          for (const QDate& d : days) {
            Occurrence o;
            o.start = QDateTime(d, st);
            o.end = QDateTime(d.addDays(span), et);
            if (o.end < o.start) return Status::fail(QStringLiteral("模板任务的截止时间早于开始时间：") + ref);
            // Rule 0 reminds on the occurrence day at the reminder time, or at the start time when
            // that time is invalid. Rule 1 counts back from the start, and any other rule counts
            // back from the end. For example, rule 1 with amount 30 and unit 0 and a 09:00 start
            // reminds at 08:30.
            switch (rule) {
              case 0:
                o.alarm = QDateTime(d, alarmTime.isValid() ? alarmTime : st);
                break;
              case 1:
                o.alarm = minus(o.start, amount, unit);
                break;
              default:
                o.alarm = minus(o.end, amount, unit);
                break;
            }
            // Sample reminders must all lie ahead of a new user.
            if (alarm && o.alarm.date() <= today_)
              return Status::fail(QStringLiteral("模板任务的提醒时间不在创建日之后：") + ref);
            occurrences << o;
          }
        }
      } else if (hasEnd) {
        // A task with an end but no start keeps only endTime and gets no occurrences.
        endTime = at(endJ.value(u"day").toInt(), endJ.value(u"time").toString());
      }

      const QStringList analysis = stringList(t.value(u"analysis"));
      const QStringList taskLabels = stringList(t.value(u"labels"));
      const QString title = t.value(u"title").toString();
      const QString remark = t.value(u"remark").toString();
      // Defaults when the JSON leaves them out: style 1, priority -1, progress 0.
      const int style = t.value(u"style").toInt(1);
      const int priority = t.value(u"priority").toInt(-1);
      const int progress = t.value(u"progress").toInt();
      // alarmdate comes from the first occurrence, activestdate from the first date and activedate
      // from the last date, both at midnight; single tasks leave these NULL. txfstqnum and
      // txfstqtype keep the amount and unit only for reminders with rule 1 or higher, and 1
      // otherwise.
      Columns c = {
          {QStringLiteral("rctitle"), title},
          {QStringLiteral("alarmdate"),
           alarm && !occurrences.isEmpty() ? QVariant(occurrences.first().alarm) : QVariant()},
          {QStringLiteral("isalarm"), alarm},
          {QStringLiteral("progress"), progress},
          {QStringLiteral("sxqd"), t.value(u"will").toInt()},
          {QStringLiteral("jlxq"), 0},
          {QStringLiteral("soundfile"), QString()},
          {QStringLiteral("tasklevel"), priority},
          {QStringLiteral("activelevel"), activeLevel},
          {QStringLiteral("parentid"), parentId},
          {QStringLiteral("nodelevel"), level},
          {QStringLiteral("text1"), analysis.value(0)},
          {QStringLiteral("text2"), analysis.value(1)},
          {QStringLiteral("text3"), analysis.value(2)},
          {QStringLiteral("text4"), analysis.value(3)},
          {QStringLiteral("text5"), t.value(u"summary").toString()},
          {QStringLiteral("sfsxmb"), t.value(u"reached").toBool()},
          {QStringLiteral("minhour"), 0},
          {QStringLiteral("maxhour"), 0},
          {QStringLiteral("activetype"), 0},
          {QStringLiteral("days"), 0},
          {QStringLiteral("existenddate"), false},
          {QStringLiteral("activedate"),
           days.isEmpty() || kind.isEmpty() ? QVariant() : QVariant(QDateTime(days.last(), QTime(0, 0)))},
          {QStringLiteral("remarck"), remark},
          {QStringLiteral("f1"), QString()},
          {QStringLiteral("f2"), QString()},
          {QStringLiteral("placenames"), taskLabels.join(u' ')},
          {QStringLiteral("updatetime"), made()},
          {QStringLiteral("existfile"), false},
          {QStringLiteral("nodeindex"), index},
          {QStringLiteral("styletype"), style},
          {QStringLiteral("startdtime"), startTime.isValid() ? QVariant(startTime) : QVariant()},
          {QStringLiteral("enddtime"), endTime.isValid() ? QVariant(endTime) : QVariant()},
          {QStringLiteral("daystr"), dayStr},
          {QStringLiteral("activestdate"),
           kind.isEmpty() ? QVariant() : QVariant(QDateTime(days.first(), QTime(0, 0)))},
          {QStringLiteral("cfnum"), count},
          {QStringLiteral("cffs"), false},
          {QStringLiteral("title"), t.value(u"goal").toString()},
          {QStringLiteral("txfs"), alarm ? rule : 0},
          {QStringLiteral("txfstqnum"), alarm && rule != 0 ? amount : 1},
          {QStringLiteral("txfstqtype"), alarm && rule != 0 ? unit : 1},
          {QStringLiteral("txsyfs"), true},
          {QStringLiteral("txxxfs"), true},
          {QStringLiteral("txxxmsg"), QString()},
          {QStringLiteral("txsjfilename"), QString()},
      };
      if (Status st = insert(QStringLiteral("mytask"), c); !st) return st;
      // mytask.id is an AutoNumber, so the id is read back after the insert. It then serves the
      // tree map, the label links and the groupid of each occurrence.
      const qint64 id = db_.lastInsertId();
      byRef.insert(ref, {id, level});
      if (Status st = link(QStringLiteral("tasklinkplace"), QStringLiteral("taskid"), id, taskLabels, labelNames); !st)
        return st;

      // One rctable row is written per occurrence, with the task's title, style and reminder flag,
      // and marked isgroup. gqwtx starts false, so rows with isalarm set match the due-reminder
      // index condition.
      for (const Occurrence& o : occurrences) {
        if (Status st = insert(QStringLiteral("rctable"), {{QStringLiteral("rctitle"), title},
                                                           {QStringLiteral("remarkmsg"), remark},
                                                           {QStringLiteral("startdate"), o.start},
                                                           {QStringLiteral("enddate"), o.end},
                                                           {QStringLiteral("styletype"), style},
                                                           {QStringLiteral("soundfile"), QString()},
                                                           {QStringLiteral("groupid"), id},
                                                           {QStringLiteral("isalarm"), alarm},
                                                           {QStringLiteral("rwjindw"), progress},
                                                           {QStringLiteral("tasklevel"), priority},
                                                           {QStringLiteral("activelevel"), activeLevel},
                                                           {QStringLiteral("alarmdate"), o.alarm},
                                                           {QStringLiteral("gqwtx"), false},
                                                           {QStringLiteral("txinfo"), QString()},
                                                           {QStringLiteral("programfile"), QString()},
                                                           {QStringLiteral("isgroup"), true}});
            !st)
          return st;
      }
    }
    return Status::ok();
  }

  Status oldSchedule() {
    auto json = jsonResource(QStringLiteral("oldschedule.json"));
    if (!json) return Status::fail(json.error());
    // The stamp is stored as text because myrc.updatedate is a Text(50) column.
    const QString stamp = made().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    qint64 id = 0;
    // Writes one myrc row, with ids from 1 in call order and title and message enciphered. The
    // start date is repeated in several forms: solar month and day, lunar month and day, ISO
    // weekday, and daynum as year × 10000 + month × 100 + day, so month 11, day 7 adds 1107.
    // activelevel repeats activeType, and activedatetime repeats the end.
    auto row = [&](const QString& title, const QString& msg, const QDateTime& start, const QDateTime& end,
                   const QDateTime& alarmAt, bool allDay, int style, int activeType) -> Status {
      // An unparsable start or end fails the whole step, naming the title.
      if (!start.isValid() || !end.isValid()) return Status::fail(QStringLiteral("旧日程的日期无效：") + title);
      QString titleHex, msgHex;
      if (Status st = enc(title, titleHex); !st) return st;
      if (Status st = enc(msg, msgHex); !st) return st;
      const QDate d = start.date();
      return insert(QStringLiteral("myrc"),
                    {{QStringLiteral("id"), ++id},
                     {QStringLiteral("rctitle"), titleHex},
                     {QStringLiteral("rcmsg"), msgHex},
                     {QStringLiteral("pub_month"), d.month()},
                     {QStringLiteral("pub_day"), d.day()},
                     {QStringLiteral("ch_month"), GetLunarMonth(d)},
                     {QStringLiteral("ch_day"), GetLunarDay(d)},
                     {QStringLiteral("startdate"), start},
                     {QStringLiteral("enddate"), end},
                     {QStringLiteral("weeknum"), d.dayOfWeek()},
                     {QStringLiteral("styletype"), style},
                     {QStringLiteral("activetype"), activeType},
                     {QStringLiteral("isalarm"), alarmAt.isValid()},
                     {QStringLiteral("timetype"), allDay ? 0 : 1},
                     {QStringLiteral("isend"), false},
                     {QStringLiteral("soundfile"), QString()},
                     {QStringLiteral("activelevel"), activeType},
                     {QStringLiteral("alarmdate"), alarmAt.isValid() ? QVariant(alarmAt) : QVariant()},
                     {QStringLiteral("fjnum"), QString()},
                     {QStringLiteral("userid"), QString()},
                     {QStringLiteral("deldate"), QString()},
                     {QStringLiteral("daynum"), d.year() * 10000 + d.month() * 100 + d.day()},
                     {QStringLiteral("flag"), 0},
                     {QStringLiteral("fields"), QString()},
                     {QStringLiteral("updatedate"), stamp},
                     {QStringLiteral("alldayevent"), allDay},
                     {QStringLiteral("activedatetime"), end}});
    };
    // The built-in festival rows: yearly, all day.
    for (const QJsonValue& v : json->value(u"festivals").toArray()) {
      const QJsonObject f = v.toObject();
      const QDate d = QDate::fromString(f.value(u"date").toString(), QStringLiteral("yyyy-MM-dd"));
      // Each festival spans 00:00 to 23:59 of its yyyy-MM-dd date, with no reminder, style 1 and
      // activeType 4.
      if (Status st = row(f.value(u"name").toString(), f.value(u"msg").toString(), QDateTime(d, QTime(0, 0)),
                          QDateTime(d, QTime(23, 59)), QDateTime(), true, 1, 4);
          !st)
        return st;
    }
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm");
    for (const QJsonValue& v : json->value(u"entries").toArray()) {
      const QJsonObject e = v.toObject();
      // Entry times use "yyyy-MM-dd HH:mm". A missing or unparsable alarm just means no reminder,
      // and style defaults to 1.
      if (Status st = row(e.value(u"title").toString(), e.value(u"msg").toString(),
                          QDateTime::fromString(e.value(u"start").toString(), fmt),
                          QDateTime::fromString(e.value(u"end").toString(), fmt),
                          QDateTime::fromString(e.value(u"alarm").toString(), fmt), e.value(u"allDay").toBool(),
                          e.value(u"style").toInt(1), e.value(u"activetype").toInt());
          !st)
        return st;
    }
    return Status::ok();
  }

  Status contacts() {
    auto json = jsonResource(QStringLiteral("contacts.json"));
    if (!json) return Status::fail(json.error());
    struct Node {
      qint64 key;
      int level;
      int children = 0;
    };
    QHash<QString, Node> byRef;
    // Top-level contacts are level 1 and number their positions from 1; children are one level
    // below their parent.
    int rootChildren = 0;
    for (const QJsonValue& v : json->value(u"contacts").toArray()) {
      const QJsonObject c = v.toObject();
      const QString ref = c.value(u"ref").toString();
      const QString parentRef = c.value(u"parent").toString();
      qint64 parentKey = 0;
      int level = 1;
      int index = 0;
      if (!parentRef.isEmpty()) {
        auto it = byRef.find(parentRef);
        if (it == byRef.end()) return Status::fail(QStringLiteral("模板人脉的上级不存在：") + parentRef);
        parentKey = it->key;
        level = it->level + 1;
        index = ++it->children;
      } else {
        index = ++rootChildren;
      }
      const bool group = c.value(u"type").toString() == u"group";
      const bool plain = c.value(u"plain").toBool();
      // Older rows hold the listed columns enciphered and carry no "2" mark.
      auto value = [&](const QString& column, const QString& text, QVariant& out) -> Status {
        // Text is stored plain when the row is marked plain, when it is blank, or when
        // IsCipheredField does not list the column; only the remaining text is enciphered.
        if (plain || text.trimmed().isEmpty() || !IsCipheredField(column)) {
          out = text;
          return Status::ok();
        }
        QString hex;
        if (Status st = enc(text, hex); !st) return st;
        out = hex;
        return Status::ok();
      };

      // kzfield2 "2" marks a plain row, and enciphered rows leave it empty. nodetype is 1 for a
      // group and 2 for a person.
      Columns cols = {{QStringLiteral("nodelevel"), level},
                      {QStringLiteral("nodeparentkey"), parentKey},
                      {QStringLiteral("nodetype"), group ? 1 : 2},
                      {QStringLiteral("nodeindex"), index},
                      {QStringLiteral("kzfield2"), plain ? QStringLiteral("2") : QString()}};
      // A group row holds only its name beside the tree columns.
      if (group) {
        QVariant name;
        if (Status st = value(QStringLiteral("uname"), c.value(u"name").toString(), name); !st) return st;
        cols << qMakePair(QStringLiteral("uname"), name);
      } else {
        QJsonObject fields = c.value(u"fields").toObject();
        const QJsonObject birthday = c.value(u"birthday").toObject();
        if (!birthday.isEmpty()) {
          // A birthday keeps the given year but takes its month and day from the day offset held
          // to the 28th. It is written to uhsr as yyyy-MM-dd text, with the solar format and the
          // reminder flag turned on.
          const QDate d = dayUpTo28(birthday.value(u"day").toInt());
          fields.insert(
              QStringLiteral("uhsr"),
              QDate(birthday.value(u"year").toInt(), d.month(), d.day()).toString(QStringLiteral("yyyy-MM-dd")));
          fields.insert(QStringLiteral("udtfmt"), QStringLiteral("阳历"));
          fields.insert(QStringLiteral("uisalart"), true);
        }
        // Every person row gets a calendar format, which is the solar one unless the JSON sets
        // another.
        if (!fields.contains(u"udtfmt")) fields.insert(QStringLiteral("udtfmt"), QStringLiteral("阳历"));
        // Each JSON key is used as a column name. QJsonObject iterates keys in sorted order, so
        // columns reach the INSERT alphabetically. Booleans are stored as booleans without
        // enciphering; every other value passes through toString and value().
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
          if (it.value().isBool()) {
            cols << qMakePair(it.key(), QVariant(it.value().toBool()));
            continue;
          }
          QVariant stored;
          if (Status st = value(it.key(), it.value().toString(), stored); !st) return st;
          cols << qMakePair(it.key(), stored);
        }
        const QString name = fields.value(u"uname").toString();
        // The check reads the plain uname, before any enciphering; a person without a name fails
        // the step.
        if (name.trimmed().isEmpty()) return Status::fail(QStringLiteral("模板人脉缺少姓名：") + ref);
        // kzfield1 holds the pinyin initials of the plain name. readcount defaults to 1, and both
        // timestamps are made().
        cols << qMakePair(QStringLiteral("kzfield1"), QVariant(PinyinInitials(name)))
             << qMakePair(QStringLiteral("ulevel"), QVariant(c.value(u"level").toInt()))
             << qMakePair(QStringLiteral("readcount"), QVariant(c.value(u"readcount").toInt(1)))
             << qMakePair(QStringLiteral("inserttime"), QVariant(made()))
             << qMakePair(QStringLiteral("updatetime"), QVariant(made()));
        // lastActivity is a day offset, and the recorded activity time is 20:00 on that day.
        if (c.contains(u"lastActivity"))
          cols << qMakePair(QStringLiteral("activenewtime"),
                            QVariant(at(c.value(u"lastActivity").toInt(), QStringLiteral("20:00"))));
      }
      if (Status st = insert(QStringLiteral("userinfo"), cols); !st) return st;
      // keyid is an AutoNumber, so children are linked to the id SQLite just assigned.
      byRef.insert(ref, {db_.lastInsertId(), level});
    }
    return Status::ok();
  }

  Status memos() {
    auto json = jsonResource(QStringLiteral("memos.json"));
    if (!json) return Status::fail(json.error());
    const QStringList labelNames = stringList(json->value(u"labels"));
    if (Status st = labels(QStringLiteral("noteplaces"), labelNames); !st) return st;
    // Memo keys count from 1 in JSON order and nodeindex from 0; every memo is a top-level item.
    qint64 key = 0;
    for (const QJsonValue& v : json->value(u"memos").toArray()) {
      const QJsonObject m = v.toObject();
      const bool plain = m.value(u"plain").toBool();
      QString text = m.value(u"text").toString();
      // Plain memos are stored as written and marked isjm "2". The others are enciphered and leave
      // isjm empty.
      if (!plain) {
        if (Status st = enc(m.value(u"text").toString(), text); !st) return st;
      }
      const QDateTime when = at(m.value(u"day").toInt(), m.value(u"time").toString());
      // The names are joined by spaces into placenames and also written as link rows, each of
      // which must be in the memo catalogue.
      const QStringList names = stringList(m.value(u"labels"));
      ++key;
      if (Status st =
              insert(QStringLiteral("usernote"), {{QStringLiteral("keyid"), key},
                                                  {QStringLiteral("nodetitle"), text},
                                                  {QStringLiteral("nodelevel"), 1},
                                                  {QStringLiteral("nodeparentkey"), 0},
                                                  {QStringLiteral("nodetype"), QStringLiteral("2")},
                                                  {QStringLiteral("nodeindex"), int(key - 1)},
                                                  {QStringLiteral("createdate"), when},
                                                  {QStringLiteral("updatedate"), when},
                                                  {QStringLiteral("placenames"), names.join(u' ')},
                                                  {QStringLiteral("isjm"), plain ? QStringLiteral("2") : QString()}});
          !st)
        return st;
      if (Status st = link(QStringLiteral("notelinkplace"), QStringLiteral("noteid"), key, names, labelNames); !st)
        return st;
    }
    return Status::ok();
  }

  Status dreamBoard() {
    auto json = jsonResource(QStringLiteral("dreamboard.json"));
    if (!json) return Status::fail(json.error());
    // Each picture becomes a top-level sucdaypic row holding the file's lower-cased extension
    // ("PNG" becomes "png"), the goal text in filename, and the image bytes.
    for (const QJsonValue& v : json->value(u"pictures").toArray()) {
      const QJsonObject p = v.toObject();
      const QString file = p.value(u"file").toString();
      auto bytes = resource(QStringLiteral("images/") + file);
      if (!bytes) return Status::fail(bytes.error());
      if (Status st =
              insert(QStringLiteral("sucdaypic"), {{QStringLiteral("parentid"), 0},
                                                   {QStringLiteral("fileexename"), QFileInfo(file).suffix().toLower()},
                                                   {QStringLiteral("filename"), p.value(u"goal").toString()},
                                                   {QStringLiteral("fjfile"), *bytes}});
          !st)
        return st;
    }
    return Status::ok();
  }

  // db_ is a reference, so a Seeder must not outlive the database it writes to. today_ is the day
  // every offset in the seed files counts from.
  db::Database& db_;
  QDate today_;
  QByteArray key_;
};

}  // namespace

// std::call_once makes the registration happen once even when several threads create templates at
// the same time; later calls return at once.
void InitSeedResources() {
  static std::once_flag once;
  std::call_once(once, [] { registerSeedResources(); });
}

Status SeedTemplate(db::Database& db, QDate today) {
  // An invalid day is refused before any resource is read, since every sample date is counted from
  // it.
  if (!today.isValid()) return Status::fail(QStringLiteral("模板的创建日期无效"));
  InitSeedResources();
  Seeder seeder(db, today);
  // The whole run is one database transaction, and the run's Status is returned through it.
  return db.transaction([&] { return seeder.run(); });
}

Status CreateTemplateDatabase(const QString& path, const QByteArray& dbKey, QDate today) {
  const QFileInfo target(path);
  // An existing target is refused here, and the final rename also never replaces one.
  if (target.exists()) return Status::fail(QStringLiteral("文件已存在：") + path);
  if (!QDir().mkpath(target.absolutePath()))
    return Status::fail(QStringLiteral("无法创建文件夹：") + target.absolutePath());
  // The database is built under a side name, so the target name only appears once schema and
  // seeding have both succeeded.
  const QString building = target.absoluteFilePath() + QStringLiteral(".creating");
  auto removeBuilding = [&] {
    QFile::remove(building);
    // "-journal" is the name SQLite gives a rollback journal, so it is removed along with the side
    // file.
    QFile::remove(building + QStringLiteral("-journal"));
  };
  // A side file left by an interrupted earlier run is cleared first, so CreateIfMissing starts
  // from nothing.
  removeBuilding();

  Status result = [&]() -> Status {
    // The Database object lives only inside this lambda. It is destroyed when the lambda returns,
    // before the side file is removed or renamed.
    auto opened = db::Database::open(building, dbKey, db::Database::Mode::CreateIfMissing);
    if (!opened) return Status::fail(opened.error());
    std::unique_ptr<db::Database> db = std::move(*opened);
    // The schema comes first, then the seed rows; a failure of either skips the rest.
    if (Status st = db::CreateSchema(*db); !st) return st;
    return SeedTemplate(*db, today);
  }();
  if (!result) {
    removeBuilding();
    return result;
  }
  // QFile::rename never replaces an existing file, so a file that appeared meanwhile is kept.
  if (!QFile::rename(building, target.absoluteFilePath())) {
    // If the rename fails, the finished side file is removed, so neither name keeps a database.
    removeBuilding();
    return Status::fail(QStringLiteral("无法创建文件：") + path);
  }
  return Status::ok();
}

}  // namespace velora
