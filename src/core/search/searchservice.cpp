#include "search/searchservice.h"

#include "search/docsearchindex.h"

#include "contacts/contactservice.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "documents/htmlpage.h"
#include "memos/memoservice.h"
#include "storage/database.h"

#include <algorithm>
#include <QHash>
#include <array>
#include <utility>
#include <QByteArrayMatcher>
#include <QStringMatcher>

namespace velora::search {

namespace {

QString S(const char16_t* s) { return QString::fromUtf16(s); }

// A caption fit for one list row: the first non-blank line, trimmed.
QString oneLine(const QString& text) {
  for (const QStringView line : QStringView(text).split(u'\n')) {
    const QStringView t = line.trimmed();
    if (!t.isEmpty()) return t.toString();
  }
  return {};
}

QByteArray asciiLowered(QByteArray bytes) {
  for (char& c : bytes)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return bytes;
}

class Matcher {
 public:
  explicit Matcher(const QString& keyword)
      : keyword_(keyword), matcher_(keyword, Qt::CaseInsensitive), utf8_(asciiLowered(keyword.toUtf8())) {
    bool letter = false;
    bool onlyPattern = !keyword.isEmpty();
    for (QChar c : keyword) {
      const bool isLetter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
      letter = letter || isLetter;
      onlyPattern = onlyPattern && (isLetter || c == u'?');
    }
    pinyin_ = onlyPattern && letter;
    // The forms each keyword character can take in plain text under the matcher's case rule.
    for (qsizetype i = 0; i < keyword.size() && bytesFilter_; ++i) {
      const bool pair = keyword.at(i).isHighSurrogate() && i + 1 < keyword.size();
      const char32_t c = pair ? QChar::surrogateToUcs4(keyword.at(i), keyword.at(i + 1)) : keyword.at(i).unicode();
      i += pair ? 1 : 0;
      QList<QByteArray> forms{QString::fromUcs4(&c, 1).toUtf8()};
      if (c < 0x80) {
        if (c >= 'a' && c <= 'z') forms << QByteArray(1, char(c - 32));
        if (c >= 'A' && c <= 'Z') forms << QByteArray(1, char(c + 32));
        // The only characters outside ASCII that fold to an ASCII letter: the Kelvin sign and long s.
        if (c == 'k' || c == 'K') forms << QByteArray("\xE2\x84\xAA");
        if (c == 's' || c == 'S') forms << QByteArray("\xC5\xBF");
      } else {
        // Beyond ASCII only what has no case at all (Chinese, kana, digits, marks): a letter such
        // as ß is reached from another one (ẞ) by folding, so letters are left to the full match.
        const QChar::Category k = QChar::category(c);
        const bool letter = k == QChar::Letter_Uppercase || k == QChar::Letter_Lowercase ||
                            k == QChar::Letter_Titlecase || k == QChar::Letter_Modifier;
        if (letter || QChar::toCaseFolded(c) != c || QChar::toUpper(c) != c || QChar::toLower(c) != c)
          bytesFilter_ = false;
      }
      forms_.append(forms);
    }
    // Characters a page must hold as they are for its text to contain the keyword (named entities
    // only give & < > " ' and spaces; numeric ones are checked for apart).
    for (qsizetype i = 0; i < keyword.size(); ++i) {
      const qsizetype w = keyword.at(i).isHighSurrogate() && i + 1 < keyword.size() ? 2 : 1;
      const QString c = keyword.mid(i, w);
      i += w - 1;
      if (c.size() == 1 && QStringView(u"&<>\"' ").contains(c.front())) continue;
      const QByteArray lower = asciiLowered(c.toUtf8());
      QByteArray upper = lower;
      if (upper.size() == 1 && upper[0] >= 'a' && upper[0] <= 'z') upper[0] = char(upper[0] - 32);
      if (!required_.contains({lower, upper})) required_.append({lower, upper});
    }
  }
  bool in(const QString& text) const { return !text.isEmpty() && matcher_.indexIn(text) >= 0; }
  // A cheap test that rules out most UTF-8 pages before their text is taken out.
  bool mayBeInUtf8Page(const QByteArray& page) const {
    if (page.contains("&#")) return true;
    for (const auto& [lower, upper] : required_)
      if (!page.contains(lower) && (upper == lower || !page.contains(upper))) return false;
    return true;
  }
  // Over UTF-8 text whose ASCII letters are lower-cased already.
  bool inUtf8(QByteArrayView lowered) const { return utf8_.indexIn(lowered.data(), lowered.size()) >= 0; }
  // Whether plain UTF-8 text may hold the keyword, told from its bytes without decoding them:
  // every keyword character must occur in one of its forms. False only when it surely cannot.
  bool mayBeIn(QByteArrayView utf8) const {
    if (!bytesFilter_) return true;
    for (const QList<QByteArray>& forms : forms_) {
      bool found = false;
      for (const QByteArray& f : forms) found = found || utf8.indexOf(f) >= 0;
      if (!found) return false;
    }
    return true;
  }
  // The same over columns [from, to) of a row of plain columns.
  bool mayBeInAny(const db::RowView& r, int from, int to) const {
    for (int i = from; i < to; ++i)
      if (mayBeIn(r.bytes(i))) return true;
    return false;
  }
  bool pinyin() const { return pinyin_; }
  // Letters also find contacts by the pinyin initials of their names, as the contact search box does.
  bool initials(const QString& name) const { return pinyin_ && contacts::NameMatchesPattern(name, keyword_); }

 private:
  QString keyword_;
  QStringMatcher matcher_;
  QByteArrayMatcher utf8_;
  QList<QPair<QByteArray, QByteArray>> required_;
  QList<QList<QByteArray>> forms_;
  bool bytesFilter_ = true;
  bool pinyin_ = false;
};

// Collects hits and hands them over: the first at once (so the list starts filling quickly), then
// in batches.
class Sink {
 public:
  Sink(const SearchService::BatchSink& out, const std::function<bool()>& cancelled)
      : out_(out), cancelled_(cancelled) {}
  bool stopped() const { return stopped_ || (cancelled_ && cancelled_()); }
  void add(SearchHit hit) {
    pending_.append(std::move(hit));
    if (!sentFirst_ || pending_.size() >= 200) flush();
  }
  void flush() {
    if (pending_.isEmpty() || stopped()) return;
    sentFirst_ = true;
    if (out_ && !out_(pending_)) stopped_ = true;
    pending_.clear();
  }

 private:
  const SearchService::BatchSink& out_;
  const std::function<bool()>& cancelled_;
  QList<SearchHit> pending_;
  bool sentFirst_ = false;
  bool stopped_ = false;
};

Status searchTasks(db::Database& db, const Matcher& m, Sink& sink) {
  // Every text the task editor shows besides the key, as stored (task columns are plain).
  return db.scan(QStringLiteral("select id,rctitle,remarck,text1,text2,text3,text4,text5,startdate,enddate "
                                "from mytask order by id"),
                 {}, [&](const db::RowView& r) {
                   if (sink.stopped()) return false;
                   if (!m.mayBeInAny(r, 1, r.size())) return true;
                   const QString title = oneLine(r.text(1));
                   if (title.isEmpty()) return true;
                   for (int i = 1; i < r.size(); ++i) {
                     if (m.in(r.text(i))) {
                       sink.add({HitKind::Task, r.integer(0), title, 0});
                       break;
                     }
                   }
                   return true;
                 });
}

// The contact columns searched; the key and the storage marker kzfield2 are not.
const char* const kContactColumns[] = {"uname", "uwkaddress", "uzw",  "unc",   "uxb",    "usx",   "uxx",
                                       "uah",   "utc",        "uqq",  "uzgxl", "ubyyx",  "uzczg", "umtel",
                                       "uwtlp", "uhtlp",      "uwcz", "uemail", "uhtml", "ufz",   "ujtdz"};

Status searchContacts(db::Database& db, const Matcher& m, Sink& sink) {
  QStringList names;
  for (const char* c : kContactColumns) names << QString::fromLatin1(c);
  const QString plain = S(contacts::kPlainMarker);
  return db.scan(QStringLiteral("select keyid,kzfield2,") + names.join(u',') +
                     QStringLiteral(" from userinfo where nodetype=2 order by uname,kzfield2,keyid"),
                 {}, [&](const db::RowView& r) {
                   if (sink.stopped()) return false;
                   // Older rows hold the listed columns enciphered; they are matched as the editor shows them.
                   const bool enciphered = r.text(1) != plain;
                   if (!enciphered && !m.pinyin() && !m.mayBeInAny(r, 2, int(names.size()) + 2)) return true;
                   auto shown = [&](int column) {
                     const QString v = r.text(column + 2);
                     return enciphered ? CipherField(v, names.at(column), true) : v;
                   };
                   const QString name = shown(0).trimmed();
                   if (name.isEmpty()) return true;
                   bool hit = m.initials(name) || m.in(name);
                   for (int i = 1; !hit && i < names.size(); ++i) hit = m.in(shown(i));
                   if (hit) sink.add({HitKind::Contact, r.integer(0), oneLine(name), 0});
                   return true;
                 });
}

struct DocFacts {
  qint64 parent = 0;
  bool protectedLocked = false;
};

// The nearest node on the way up from `id` (itself included) whose password still locks it.
qint64 lockingNode(const QHash<qint64, DocFacts>& facts, qint64 id) {
  for (int steps = 0; id != 0 && steps < 256; ++steps) {  // a broken parent loop must not hang the search
    const auto it = facts.constFind(id);
    if (it == facts.constEnd()) return 0;
    if (it->protectedLocked) return id;
    if (it->parent == id) return 0;
    id = it->parent;
  }
  return 0;
}

bool declaresUtf8(const QByteArray& page);
QByteArray utf8VisibleTextLowered(const QByteArray& page);

struct Article {
  qint64 id = 0;
  QString storedTitle;
};

// Whether a side row's body (or one made from a page just now) holds the keyword.
bool bodyHolds(const Matcher& m, QByteArrayView body, DocSearchKind kind) {
  return kind == DocSearchKind::LoweredUtf8 ? m.inUtf8(body) : m.in(QString::fromUtf8(body));
}

// Whether the page of an article with no side row holds the keyword.
bool pageHolds(db::Database& db, const Matcher& m, qint64 id) {
  bool hit = false;
  (void)db.scan(QStringLiteral("select filemsg from dydoc where id=?"), {id}, [&](const db::RowView& r) {
    if (r.isNull(0)) return false;
    const QByteArray page = r.blob(0);
    if (declaresUtf8(page) && !m.mayBeInUtf8Page(page)) return false;
    DocSearchKind kind = DocSearchKind::LoweredUtf8;
    const QByteArray body = DocSearchBody(page, kind);
    hit = bodyHolds(m, body, kind);
    return false;
  });
  return hit;
}

Status searchDocuments(db::Database& db, const Matcher& m, Sink& sink) {
  // The tree (through its covering index, without touching the pages), then the side rows in one
  // pass, merged by id; an article without a row is read from its page.
  QHash<qint64, DocFacts> facts;
  QList<Article> articles;
  Status st = db.scan(QStringLiteral("select id,parentid,bhdoc,bhpsd,nodetype,title from dydoc order by id"), {},
                      [&](const db::RowView& r) {
                        const qint64 id = r.integer(0);
                        facts.insert(id, {r.integer(1), r.integer(2) != 0 && !r.text(3).trimmed().isEmpty()});
                        if (r.text(4) == u"2") articles.append({id, r.text(5)});
                        return true;
                      });
  if (!st) return st;

  // Handles the next article: `body` is its side row's, or null without one.
  qsizetype next = 0;
  auto handle = [&](const QByteArrayView* body, int kind) {
    const Article& a = articles.at(next++);
    const QString title = oneLine(CipherField(a.storedTitle.trimmed(), QStringLiteral("title"), true));
    if (title.isEmpty()) return;
    const qint64 locked = lockingNode(facts, a.id);
    bool hit = m.in(title);
    // The page of a locked article stays unread until its password is given: the search must not
    // tell what it holds.
    if (!hit && locked == 0) {
      hit = body ? bodyHolds(m, *body, DocSearchKind(kind)) : pageHolds(db, m, a.id);
    }
    if (hit) sink.add({HitKind::Document, a.id, title, locked});
  };
  if (db.hasTable(QString::fromLatin1(kDocSearchTable))) {
    st = db.scan(QStringLiteral("select id,kind,body from docsearch order by id"), {}, [&](const db::RowView& r) {
      const qint64 id = r.integer(0);
      while (next < articles.size() && articles.at(next).id < id) {
        if (sink.stopped()) return false;
        handle(nullptr, 0);
      }
      if (sink.stopped()) return false;
      // Rows of one id beyond the first (a damaged tree) are read from their pages.
      if (next < articles.size() && articles.at(next).id == id) {
        const QByteArrayView body = r.bytes(2);
        handle(&body, int(r.integer(1)));
      }
      return true;
    });
    if (!st) return st;
  }
  while (next < articles.size() && !sink.stopped()) handle(nullptr, 0);
  return Status::ok();
}

Status searchShelf(db::Database& db, const QString& table, HitKind kind, const Matcher& m, Sink& sink) {
  const QByteArray key = FieldKey();
  return db.scan(QStringLiteral("select keyid,nodetitle from ") + table +
                     QStringLiteral(" where nodetype='2' order by keyid"),
                 {}, [&](const db::RowView& r) {
                   if (sink.stopped()) return false;
                   const QString title = HexDecrypt(r.text(1).trimmed(), key);
                   const QString caption = oneLine(title);
                   if (!caption.isEmpty() && m.in(title)) sink.add({kind, r.integer(0), caption, 0});
                   return true;
                 });
}

Status searchMemos(db::Database& db, const Matcher& m, Sink& sink) {
  // The isjm marker is how the row is stored, not what the user wrote: never matched.
  return db.scan(QStringLiteral("select keyid,nodetitle,isjm from usernote order by keyid"), {},
                 [&](const db::RowView& r) {
                   if (sink.stopped()) return false;
                   const QString text = memos::MemoTextOf(r.text(1), r.text(2));
                   const QString caption = oneLine(text);
                   if (!caption.isEmpty() && m.in(text)) sink.add({HitKind::Memo, r.integer(0), caption, 0});
                   return true;
                 });
}

}  // namespace

namespace {

// The visible-text walk shared by the UTF-16 and the UTF-8 readers: markup is ASCII in both, so
// only `write` (how one character is put out) differs. `at(i)` gives the code unit at i.
template <typename At, typename Emit>
void walkVisibleText(qsizetype n, bool bytes, const At& at, const Emit& write,
                     const std::function<qsizetype(QStringView needle, qsizetype from)>& findInPage) {
  // The walk only moves forward, so each needle's last answer stays good until the walk passes it:
  // a needle that is missing from some point on is missing from every later point too. Without
  // this, a page of many "<head>" without "</head>" is searched to its end once per tag.
  struct Found {
    QStringView needle;
    qsizetype from = 0;
    qsizetype at = 0;
  };
  std::array<Found, 8> found{};
  auto find = [&](QStringView needle, qsizetype from) {
    for (Found& f : found) {
      if (f.needle.data() == nullptr) {
        f = {needle, from, findInPage(needle, from)};
        return f.at;
      }
      if (f.needle != needle) continue;
      if (from >= f.from && (f.at < 0 || f.at >= from)) return f.at;
      f = {needle, from, findInPage(needle, from)};
      return f.at;
    }
    return findInPage(needle, from);
  };
  bool space = true;  // no leading space
  // `decoded`: c is a character from an entity, not a code unit of the page.
  auto put = [&](char32_t c, bool decoded = false) {
    const bool wide = decoded || !bytes;  // in UTF-8 bytes, 0xA0 is a continuation byte
    if (c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || (wide && (c == 0xA0 || c == 0x3000))) {
      if (!space) write(U' ', true);
      space = true;
    } else {
      write(c, decoded);
      space = false;
    }
  };
  auto ascii = [&](qsizetype i) -> char16_t { return i < n ? char16_t(at(i)) : u'\0'; };
  auto lower = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  auto isWordChar = [&](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
  };
  auto nameIs = [&](qsizetype from, qsizetype to, QStringView what) {
    if (to - from != what.size()) return false;
    for (qsizetype k = 0; k < what.size(); ++k)
      if (lower(ascii(from + k)) != what[k]) return false;
    return true;
  };
  qsizetype i = 0;
  while (i < n) {
    const char16_t c = ascii(i);
    if (c == u'<') {
      if (ascii(i + 1) == u'!' && ascii(i + 2) == u'-' && ascii(i + 3) == u'-') {
        const qsizetype end = find(u"-->", i + 4);
        i = end < 0 ? n : end + 3;
        continue;
      }
      qsizetype j = i + 1;
      const bool closing = ascii(j) == u'/';
      if (closing) ++j;
      const qsizetype nameStart = j;
      while (j < n && isWordChar(ascii(j))) ++j;
      if (j == nameStart && !closing && ascii(j) != u'!' && ascii(j) != u'?') {
        put(U'<');  // a lone "<" is text
        ++i;
        continue;
      }
      const qsizetype close = find(u">", j);
      i = close < 0 ? n : close + 1;
      if (!closing) {
        // What a browser does not show: scripts, styles and the head with its title.
        static constexpr std::array<std::pair<const char16_t*, const char16_t*>, 4> kHidden = {
            {{u"script", u"</script"}, {u"style", u"</style"}, {u"title", u"</title"}, {u"head", u"</head"}}};
        for (const auto& [name, endTag] : kHidden) {
          const QStringView hidden(name);
          if (!nameIs(nameStart, j, hidden)) continue;
          const qsizetype end = find(QStringView(endTag), i);
          if (end < 0) {
            if (hidden != u"head") i = n;
          } else {
            const qsizetype gt = find(u">", end);
            i = gt < 0 ? n : gt + 1;
          }
          break;
        }
      }
      // Tags that end a line or a cell keep the words on either side apart.
      static const char16_t* const kBlocks[] = {u"br", u"p",  u"div", u"tr", u"td", u"th", u"li",
                                                u"ul", u"ol", u"h1",  u"h2", u"h3", u"h4", u"h5",
                                                u"h6", u"table", u"hr", u"blockquote", u"pre", u"dt", u"dd"};
      for (const char16_t* b : kBlocks)
        if (nameIs(nameStart, j, QStringView(b))) {
          put(U' ');
          break;
        }
      continue;
    }
    if (c == u'&') {
      qsizetype semi = i + 1;
      while (semi < n && semi - i <= 10 && ascii(semi) != u';') ++semi;
      if (semi < n && ascii(semi) == u';' && semi > i + 1) {
        QString ent;
        for (qsizetype k = i + 1; k < semi; ++k) ent.append(QChar(ascii(k)));
        char32_t code = 0;
        if (ent.startsWith(u'#')) {
          bool ok = false;
          const uint v = (ent.size() > 1 && (ent[1] == u'x' || ent[1] == u'X')) ? ent.mid(2).toUInt(&ok, 16)
                                                                                 : ent.mid(1).toUInt(&ok, 10);
          if (ok && v > 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF)) code = v;
        } else if (ent == u"amp") {
          code = U'&';
        } else if (ent == u"lt") {
          code = U'<';
        } else if (ent == u"gt") {
          code = U'>';
        } else if (ent == u"quot") {
          code = U'"';
        } else if (ent == u"apos") {
          code = U'\'';
        } else if (ent == u"nbsp") {
          code = U' ';
        }
        if (code != 0) {
          put(code, true);
          i = semi + 1;
          continue;
        }
      }
    }
    put(char32_t(at(i)));
    ++i;
  }
}

// UTF-8 pages (every page this program stores) are read without decoding: markup is ASCII, and the
// text is compared as UTF-8 bytes with ASCII letters lower-cased.
bool declaresUtf8(const QByteArray& page) {
  if (page.startsWith("\xEF\xBB\xBF")) return true;
  const QByteArray head = page.left(2048).toLower();
  return head.contains("charset=utf-8") || head.contains("charset=\"utf-8") || head.contains("charset='utf-8");
}

// Where the lower-case ASCII `needle` stands in `page` from `from` on, in any letter case (pages
// write </SCRIPT> as often as </script>); -1 when nowhere.
qsizetype indexOfIgnoringAsciiCase(const QByteArray& page, QStringView needle, qsizetype from) {
  const qsizetype m = needle.size();
  const char* d = page.constData();
  const char first = char(needle.front().unicode());
  const char firstUpper = first >= 'a' && first <= 'z' ? char(first - 32) : first;
  if (m == 1 && first == firstUpper) return page.indexOf(first, from);
  for (qsizetype i = std::max<qsizetype>(from, 0); i + m <= page.size(); ++i) {
    if (d[i] != first && d[i] != firstUpper) continue;
    qsizetype k = 1;
    for (; k < m; ++k) {
      const char c = d[i + k];
      if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != char(needle[k].unicode())) break;
    }
    if (k == m) return i;
  }
  return -1;
}

QByteArray utf8VisibleTextLowered(const QByteArray& page) {
  QByteArray out;
  out.reserve(page.size() / 2);
  const char* d = page.constData();
  walkVisibleText(
      page.size(), true, [d](qsizetype i) { return uchar(d[i]); },
      [&out](char32_t c, bool decoded) {
        if (c < 0x80) {
          out.append(char(c >= U'A' && c <= U'Z' ? c + 32 : c));
        } else if (!decoded) {
          out.append(char(c));  // a byte of a multi-byte sequence, unchanged
        } else {
          out.append(QString::fromUcs4(&c, 1).toUtf8());  // a decoded entity
        }
      },
      [&page](QStringView needle, qsizetype from) { return indexOfIgnoringAsciiCase(page, needle, from); });
  while (out.endsWith(' ')) out.chop(1);
  return out;
}

}  // namespace

QByteArray DocSearchBody(const QByteArray& page, DocSearchKind& kind) {
  if (declaresUtf8(page)) {
    kind = DocSearchKind::LoweredUtf8;
    return utf8VisibleTextLowered(page);
  }
  kind = DocSearchKind::Utf8Text;
  return HtmlVisibleText(docs::DecodeHtmlPage(page)).toUtf8();
}

QString HtmlVisibleText(const QString& html) {
  QString out;
  out.reserve(html.size() / 2);
  const QChar* d = html.constData();
  walkVisibleText(
      html.size(), false, [d](qsizetype i) { return d[i].unicode(); },
      [&out](char32_t c, bool) {
        if (c < 0x10000) {
          out.append(QChar(char16_t(c)));
        } else {
          out.append(QString::fromUcs4(&c, 1));
        }
      },
      [&html](QStringView needle, qsizetype from) { return html.indexOf(needle, from, Qt::CaseInsensitive); });
  while (out.endsWith(u' ')) out.chop(1);
  return out;
}

QString HitTypeText(HitKind kind) {
  switch (kind) {
    case HitKind::Task: return QStringLiteral("任务");
    case HitKind::Contact: return QStringLiteral("人脉");
    case HitKind::Document: return QStringLiteral("日记资料");
    case HitKind::Saying: return QStringLiteral("名言");
    case HitKind::Article: return QStringLiteral("推荐资料");
    case HitKind::Memo: break;
  }
  return QStringLiteral("便笺");
}

QString CategoryCaption(Category category) {
  switch (category) {
    case Category::Tasks: return QStringLiteral("任务");
    case Category::Contacts: return QStringLiteral("人脉");
    case Category::Documents: return QStringLiteral("日记资料");
    case Category::Library: return QStringLiteral("成功资讯");
    case Category::Memos: break;
  }
  return QStringLiteral("便签");
}

QList<Category> CategoryOrder() {
  return {Category::Tasks, Category::Contacts, Category::Documents, Category::Library, Category::Memos};
}

Result<Categories> ParseCategories(const QString& captions) {
  Categories result;
  QString text = captions;
  text.replace(u'，', u',');
  for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    if (name.isEmpty()) continue;
    bool known = false;
    for (Category c : CategoryOrder()) {
      if (CategoryCaption(c) == name) {
        result |= c;
        known = true;
      }
    }
    if (!known) return Result<Categories>::fail(QStringLiteral("unknown type ") + name);
  }
  return Result<Categories>::ok(result);
}

SearchService::SearchService(db::Database& db) : db_(db) {}

void SearchService::warmUp() {
  (void)db_.exec(QStringLiteral("PRAGMA cache_size=-65536"));
  // Articles written without a side row (by an older build, or before the table existed) get one
  // now, so later searches need not read their pages. A failure only leaves them to the page scan.
  (void)FillDocSearchTable(db_);
  (void)db_.scan(QStringLiteral("select body from docsearch"), {}, [](const db::RowView& r) {
    (void)r.bytes(0);
    return true;
  });
}

Status SearchService::search(const QString& keyword, Categories categories, const BatchSink& onBatch,
                             const std::function<bool()>& cancelled) {
  const QString k = keyword.trimmed();
  if (k.isEmpty()) return Status::ok();
  const Matcher m(k);
  Sink sink(onBatch, cancelled);
  QStringList failures;
  auto note = [&failures](const Status& st) {
    if (!st) failures << st.error();
  };
  for (Category c : CategoryOrder()) {
    if (!categories.testFlag(c) || sink.stopped()) continue;
    switch (c) {
      case Category::Tasks: note(searchTasks(db_, m, sink)); break;
      case Category::Contacts: note(searchContacts(db_, m, sink)); break;
      case Category::Documents: note(searchDocuments(db_, m, sink)); break;
      case Category::Library:
        note(searchShelf(db_, QStringLiteral("vl_mrmy"), HitKind::Saying, m, sink));
        note(searchShelf(db_, QStringLiteral("succesinfo"), HitKind::Article, m, sink));
        break;
      case Category::Memos: note(searchMemos(db_, m, sink)); break;
    }
    sink.flush();
  }
  sink.flush();
  if (!failures.isEmpty()) return Status::fail(failures.join(u'\n'));
  return Status::ok();
}

Result<QList<SearchHit>> SearchService::searchAll(const QString& keyword, Categories categories) {
  QList<SearchHit> all;
  const Status st = search(keyword, categories, [&all](const QList<SearchHit>& batch) {
    all.append(batch);
    return true;
  });
  if (!st && all.isEmpty()) return Result<QList<SearchHit>>::fail(st.error());
  return Result<QList<SearchHit>>::ok(std::move(all));
}

}  // namespace velora::search
