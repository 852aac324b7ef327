#include "contacts/contactservice.h"

#include "common/filesafety.h"
#include "accounts/users.h"
#include "common/apppaths.h"
#include "crypto/cipher.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "text/gb18030.h"
#include "text/labeltext.h"
#include "text/pinyin.h"
#include "text/strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace velora::contacts {

namespace {

using db::Params;

QString S(const char16_t* s) { return QString::fromUtf16(s); }

QString plainMarker() { return S(kPlainMarker); }
QString missingContact(qint64 key) { return QStringLiteral("没有这个人脉：%1").arg(key); }
QString kOpenFailed() { return QStringLiteral("打开失败!"); }

QVariant dateTimeParam(const QDateTime& t) { return t.isValid() ? QVariant(t) : QVariant(); }
QDateTime readDateTime(const QString& text) { return text.isEmpty() ? QDateTime() : db::parseDateTime(text); }

QString lastPathPart(const QString& path) {
  const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
  return path.mid(cut + 1);
}

// A column's value as shown: deciphered when the row is still in the older form.
QString shown(const QString& value, const QString& column, bool enciphered) {
  return enciphered ? CipherField(value, column, true) : value;
}

// The list and tree columns, in this order, for every reader below.
const QString kEntryColumns = QStringLiteral("keyid,nodetype,nodeparentkey,nodelevel,kzfield2,uname,umtel,uwtlp,"
                                             "uwkaddress,uhtlp,uxb,ulevel,uemail,text1");

ContactEntry entryOf(const db::RowView& r, bool emailFallback) {
  const bool enciphered = r.text(4) != plainMarker();
  ContactEntry e;
  e.key = r.integer(0);
  e.kind = r.integer(1) == kGroupNode ? kGroupNode : kContactNode;
  e.name = shown(r.text(5), QStringLiteral("uname"), enciphered);
  e.mobile = shown(r.text(6), QStringLiteral("umtel"), enciphered);
  e.officePhone = shown(r.text(7), QStringLiteral("uwtlp"), enciphered);
  e.workUnit = shown(r.text(8), QStringLiteral("uwkaddress"), enciphered);
  e.homePhone = shown(r.text(9), QStringLiteral("uhtlp"), enciphered);
  e.sex = shown(r.text(10), QStringLiteral("uxb"), enciphered);
  e.importance = r.isNull(11) ? 0 : int(r.integer(11));
  e.email = shown(r.text(12), QStringLiteral("uemail"), enciphered);
  if (emailFallback && e.email.trimmed().isEmpty()) e.email = r.text(13);
  return e;
}

// Keys in batches that stay within SQLite's parameter limit.
template <typename Fn>
Status forBatches(const QList<qint64>& keys, Fn fn) {
  constexpr qsizetype kBatch = 400;
  for (qsizetype first = 0; first < keys.size(); first += kBatch) {
    const qsizetype n = std::min(kBatch, keys.size() - first);
    QStringList marks;
    Params params;
    for (qsizetype i = first; i < first + n; ++i) {
      marks << QStringLiteral("?");
      params << keys.at(i);
    }
    if (Status st = fn(QStringLiteral("(") + marks.join(u',') + u')', params); !st) return st;
  }
  return Status::ok();
}

// Written whole and renamed into place; a device or folder under the name is refused.
Status writeFile(const QString& target, const QByteArray& content, const QString& failure) {
  if (Status st = WriteReplacingFile(target, content); !st) return Status::fail(failure + u'\n' + st.error());
  return Status::ok();
}

std::optional<QByteArray> readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

// The initial of one character for the name match: a Latin letter stands for itself; a Chinese
// character gives its pinyin initial; anything else matches no letter (a null QChar). Characters
// are looked up once per thread: a search runs over every name.
QChar initialOfChar(char16_t c) {
  if (c < 0x80) {
    const QChar l(c);
    return l.isLetter() ? l.toUpper() : QChar();
  }
  thread_local QHash<char16_t, char16_t> cache;
  auto it = cache.constFind(c);
  if (it != cache.cend()) return QChar(it.value());
  const QByteArray bytes = toGb18030(QString(QChar(c)));
  char16_t initial = 0;
  if (bytes.size() == 2) {
    const QString i = PinyinInitial(bytes);
    if (i.size() == 1 && i.at(0).isLetter()) initial = i.at(0).unicode();
  }
  cache.insert(c, initial);
  return QChar(initial);
}

struct ColumnCaptions {
  QHash<QString, QString> byColumn;
  ColumnCaptions() {
    const Settings none{AppPaths(QStringLiteral("/nonexistent/velora"))};
    for (const CaptionPair& p : ContactCaptionList(none)) byColumn.insert(p.column, p.caption.trimmed());
    for (int n = 1; n <= kCustomFieldCount; ++n)
      byColumn.insert(QStringLiteral("field") + QString::number(n), QStringLiteral("自定义") + QString::number(n));
  }
};

// The [USERFRAME] lists the editor remembers, by column.
struct RememberedList {
  const char16_t* column;
  const char16_t* key;
  bool always;
};
constexpr RememberedList kRemembered[] = {
    {u"uwkaddress", u"UDWMC", false}, {u"uzw", u"UZW", false},     {u"uzgxl", u"UZGXL", false},
    {u"ubyyx", u"UBYYX", false},      {u"uzczg", u"UZCZG", false}, {u"uxx", u"UHXX", false},
    {u"ubybz", u"UBYBZ", true},       {u"utyjx", u"UZHJX", true},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Texts and small helpers

QString DeleteNodeQuestion(const QString& caption) {
  return QStringLiteral("确定删除选择\"") + caption + QStringLiteral("\"的数据以及与之有关的所有数据吗？");
}

int ContactImage(const QString& sex) {
  if (sex.contains(u'男')) return 3;
  if (sex.contains(u'女')) return 4;
  return 5;
}

int ContactEntry::image() const { return kind == kGroupNode ? kGroupImage : ContactImage(sex); }

QString QuickListTitle(QuickList list) {
  switch (list) {
    case QuickList::Frequent: return QStringLiteral("常用人脉");
    case QuickList::Recent: return QStringLiteral("最近联系");
    case QuickList::Important: return QStringLiteral("应多联系");
    case QuickList::All: return QStringLiteral("所有人脉");
  }
  return {};
}

QString QuickListCaption(QuickList list, int count) {
  return QuickListTitle(list) + u'(' + QString::number(count) + u')';
}

bool NameMatchesPattern(const QString& name, const QString& pattern) {
  if (pattern.isEmpty()) return false;
  QStringView rest = QStringView(name).trimmed();
  for (const QChar p : pattern) {
    if (rest.isEmpty()) {
      if (p == u'?') continue;
      return false;
    }
    const char16_t c = rest.front().unicode();
    // A character beyond the basic plane is one character of the name and no letter.
    const qsizetype width = QChar::isHighSurrogate(c) && rest.size() > 1 ? 2 : 1;
    rest = rest.mid(width);
    if (p == u'?') continue;
    const QChar initial = width == 1 ? initialOfChar(c) : QChar();
    if (initial.isNull() || initial != p.toUpper()) return false;
  }
  return true;
}

int CompareContactRows(const ContactListRow& a, const ContactListRow& b, int column) {
  switch (column) {
    case 0: return PinyinInitials(a.entry.name).compare(PinyinInitials(b.entry.name), Qt::CaseInsensitive);
    case 1: return a.entry.mobile.compare(b.entry.mobile, Qt::CaseInsensitive);
    case 2: return a.entry.officePhone.compare(b.entry.officePhone, Qt::CaseInsensitive);
    case 3: return QString::number(a.entry.importance).compare(QString::number(b.entry.importance));
    case 4: return a.entry.email.compare(b.entry.email, Qt::CaseInsensitive);
    default: return 0;
  }
}

void SortContactRows(QList<ContactListRow>& rows, int column, bool ascending) {
  // The initials once per row, not once per comparison.
  QList<QString> keys;
  keys.reserve(rows.size());
  for (const ContactListRow& r : rows) keys << (column == 0 ? PinyinInitials(r.entry.name) : QString());
  QList<qsizetype> order(rows.size());
  for (qsizetype i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](qsizetype x, qsizetype y) {
    const int c = column == 0 ? keys.at(x).compare(keys.at(y), Qt::CaseInsensitive)
                              : CompareContactRows(rows.at(x), rows.at(y), column);
    return ascending ? c < 0 : c > 0;
  });
  QList<ContactListRow> sorted;
  sorted.reserve(rows.size());
  for (qsizetype i : order) sorted << rows.at(i);
  rows = std::move(sorted);
}

QString FormatLinkUser(const QList<RelatedContact>& related) {
  QString out;
  for (const RelatedContact& r : related) out += QString::number(r.key) + u'=' + r.name + kLinkSeparator;
  return out;
}

QList<RelatedContact> ParseLinkUser(const QString& text) {
  QList<RelatedContact> out;
  for (const QString& part : text.split(kLinkSeparator, Qt::SkipEmptyParts)) {
    const qsizetype eq = part.indexOf(u'=');
    RelatedContact r;
    r.key = eq < 0 ? 0 : part.left(eq).trimmed().toLongLong();
    r.name = eq < 0 ? part : part.mid(eq + 1);
    out << r;
  }
  return out;
}

QList<RelatedContact> FilterByName(const QList<RelatedContact>& all, const QString& text) {
  if (text.isEmpty()) return all;
  QList<RelatedContact> out;
  for (const RelatedContact& r : all)
    if (r.name.contains(text, Qt::CaseInsensitive)) out << r;
  return out;
}

QList<RelatedContact> FilterByInitials(const QList<RelatedContact>& all, const QString& letters) {
  const QString wanted = letters.trimmed().toUpper();
  if (wanted.isEmpty()) return all;
  QList<RelatedContact> out;
  for (const RelatedContact& r : all)
    if (PinyinInitials(r.name).contains(wanted)) out << r;
  return out;
}

// ---------------------------------------------------------------------------------------------
// Activities, pictures and the record

QString ContactActivity::caption() const { return kind == ActivityKind::Attachment ? lastPathPart(title) : title; }

QString ContactActivity::typeText() const {
  switch (kind) {
    case ActivityKind::Activity: return QStringLiteral("活动");
    case ActivityKind::Task: return QStringLiteral("任务");
    case ActivityKind::Attachment: return storedFile ? QStringLiteral("附件") : QStringLiteral("附件链接");
  }
  return {};
}

ContactActivity NewActivityEntry(const QString& text, const QDateTime& when) {
  ContactActivity a;
  a.kind = ActivityKind::Activity;
  a.title = text.trimmed();
  a.dateText = db::formatDateTime(when);
  return a;
}

ContactActivity NewTaskEntry(const QString& title, qint64 taskId, const QDateTime& now) {
  ContactActivity a;
  a.kind = ActivityKind::Task;
  a.title = title;
  a.taskId = taskId;
  a.dateText = db::formatDateTime(now);
  return a;
}

ContactActivity NewAttachmentEntry(const QString& path, bool storeFile, const QDateTime& now) {
  ContactActivity a;
  a.kind = ActivityKind::Attachment;
  a.title = path;
  a.storedFile = storeFile;
  a.dateText = db::formatDateTime(now);
  return a;
}

ContactPicture NewPictureEntry(const QString& path) {
  ContactPicture p;
  p.title = lastPathPart(path);
  p.path = path;
  return p;
}

const QStringList& ContactTextColumns() {
  static const QStringList columns = [] {
    static const QSet<QString> left = {
        QStringLiteral("kzfield1"), QStringLiteral("kzfield2"), QStringLiteral("updatedate"), QStringLiteral("usg"),
        QStringLiteral("uhsr"),     QStringLiteral("udtfmt"),   QStringLiteral("ujhjnr"),     QStringLiteral("linkuser"),
        QStringLiteral("txdaystr")};
    QStringList out;
    const db::TableDef* t = db::FindTable(QStringLiteral("userinfo"));
    for (const db::ColumnDef& c : t->columns) {
      if (c.kind != db::ColumnKind::Text && c.kind != db::ColumnKind::Memo) continue;
      const QString name = c.name.toLower();
      if (!left.contains(name)) out << name;
    }
    return out;
  }();
  return columns;
}

QString ContactColumnCaption(const QString& column) {
  static const ColumnCaptions captions;
  return captions.byColumn.value(column.toLower(), column);
}

void ContactRecord::addActivity(const ContactActivity& entry, const QDateTime& now) {
  activities << entry;
  latestActivity = now;
}

void ContactRecord::startNew(const QDate& today) {
  *this = ContactRecord();
  anniversary = QDate();
  Q_UNUSED(today);  // the window shows today in the unticked anniversary box; nothing is stored
}

ContactCheck CheckContact(const ContactRecord& record) {
  ContactCheck check;
  if (record.name().trimmed().isEmpty()) {
    check.kind = ContactCheckKind::BlankName;
    check.column = QStringLiteral("uname");
    check.message = S(kNeedNameMessage);
    return check;
  }
  if (QString problem = ControlCharacterProblem(record.name(), ContactColumnCaption(QStringLiteral("uname")));
      !problem.isEmpty()) {
    check.kind = ContactCheckKind::ControlCharacters;
    check.column = QStringLiteral("uname");
    check.message = problem;
    return check;
  }
  for (auto it = record.values.cbegin(); it != record.values.cend(); ++it) {
    const int limit = db::TextLimit(QStringLiteral("userinfo"), it.key());
    if (limit <= 0 || it.value().size() <= limit) continue;
    if (it.value().toUcs4().size() <= limit) continue;
    check.kind = ContactCheckKind::TooLong;
    check.column = it.key();
    check.message = QStringLiteral("“%1”太长，不能超过%2个字符！").arg(ContactColumnCaption(it.key())).arg(limit);
    return check;
  }
  if (Status st = CheckLabelLengths(LabelSet::Contacts, record.labelText); !st) {
    check.kind = ContactCheckKind::TooLong;
    check.column = QStringLiteral("labels");
    check.message = st.error();
  }
  return check;
}

void RememberChoiceLists(Settings& settings, const ContactRecord& record, ChoiceLists& items) {
  for (const RememberedList& r : kRemembered) {
    const QString column = S(r.column);
    const QString text = record.value(column).trimmed();
    if (text.isEmpty() && !r.always) continue;
    QStringList& list = items[column];
    if (!text.isEmpty() && !list.contains(text)) list << text;
    const QString key = S(r.key);
    for (int i = 0; i < int(std::size(kUserFrameLists)); ++i) {
      if (S(kUserFrameLists[i].key) == key) settings.setUserFrameListText(i + 1, list.join(kLinkSeparator));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// ContactTree

void ContactTree::clear() {
  nodes_.clear();
  parent_.clear();
  children_.clear();
}

const ContactEntry* ContactTree::node(qint64 key) const {
  auto it = nodes_.constFind(key);
  return it == nodes_.cend() ? nullptr : &it.value();
}

ContactEntry* ContactTree::node(qint64 key) {
  auto it = nodes_.find(key);
  return it == nodes_.end() ? nullptr : &it.value();
}

const QList<qint64>& ContactTree::childrenOf(qint64 key) const {
  static const QList<qint64> none;
  auto it = children_.constFind(key);
  return it == children_.cend() ? none : it.value();
}

int ContactTree::depthOf(qint64 key) const {
  int depth = 0;
  while (key != 0 && nodes_.contains(key)) {
    ++depth;
    key = parentOf(key);
  }
  return depth;
}

bool ContactTree::isDescendant(qint64 key, qint64 ofKey) const {
  if (!nodes_.contains(key) || key == ofKey) return false;
  for (qint64 p = parentOf(key);; p = parentOf(p)) {
    if (p == ofKey) return true;
    if (p == 0) return false;
  }
}

QList<qint64> ContactTree::preorder() const {
  QList<qint64> out;
  out.reserve(nodes_.size());
  for (qint64 child : childrenOf(0)) out += subtree(child);
  return out;
}

QList<qint64> ContactTree::subtree(qint64 key) const {
  QList<qint64> out;
  QList<qint64> stack{key};
  while (!stack.isEmpty()) {
    const qint64 k = stack.takeLast();
    out << k;
    const QList<qint64>& kids = childrenOf(k);
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) stack << *it;
  }
  return out;
}

QString ContactTree::groupPath(qint64 key) const {
  QStringList names;
  const ContactEntry* n = node(key);
  qint64 k = n && n->isGroup() ? key : parentOf(key);
  while (k != 0) {
    const ContactEntry* g = node(k);
    if (!g) break;
    names.prepend(g->name);
    k = parentOf(k);
  }
  return names.join(u'/');
}

qint64 ContactTree::groupOf(qint64 selected) const {
  const ContactEntry* n = node(selected);
  if (!n) return 0;
  return n->isGroup() ? selected : parentOf(selected);
}

void ContactTree::append(ContactEntry entry, qint64 parent) { insert(std::move(entry), parent, -1); }

void ContactTree::insert(ContactEntry entry, qint64 parent, int position) {
  const qint64 key = entry.key;
  nodes_.insert(key, std::move(entry));
  attach(key, parent, position);
}

void ContactTree::detach(qint64 key) {
  auto it = parent_.find(key);
  if (it == parent_.end()) return;
  children_[it.value()].removeOne(key);
  parent_.erase(it);
}

void ContactTree::attach(qint64 key, qint64 parent, int position) {
  QList<qint64>& kids = children_[parent];
  if (position < 0 || position > kids.size()) position = int(kids.size());
  kids.insert(position, key);
  parent_.insert(key, parent);
}

void ContactTree::remove(qint64 key) {
  const QList<qint64> all = subtree(key);
  detach(key);
  for (qint64 k : all) {
    nodes_.remove(k);
    parent_.remove(k);
    children_.remove(k);
  }
}

// ---------------------------------------------------------------------------------------------
// ContactService: loading and lists

ContactService::ContactService(db::Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

QDateTime ContactService::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

Status ContactService::load() {
  tree_.clear();
  loaded_ = false;
  auto place = [this](ContactEntry e, qint64 storedParent, qint64 storedLevel) {
    qint64 parent = 0;
    // Under the stored parent only when that group sits one level up; otherwise under the root.
    if (storedLevel > 1 && storedParent != 0) {
      const ContactEntry* p = tree_.node(storedParent);
      if (p && p->isGroup() && tree_.depthOf(storedParent) == storedLevel - 1) parent = storedParent;
    }
    tree_.append(std::move(e), parent);
  };
  Status st = db_.scan(QStringLiteral("select ") + kEntryColumns +
                           QStringLiteral(" from userinfo where nodetype=1 order by nodelevel,nodeindex,keyid"),
                       {}, [&](const db::RowView& r) {
                         place(entryOf(r, true), r.integer(2), r.integer(3));
                         return true;
                       });
  if (!st) return st;
  st = db_.scan(QStringLiteral("select ") + kEntryColumns +
                    QStringLiteral(" from userinfo where nodetype=2 order by kzfield1,keyid"),
                {}, [&](const db::RowView& r) {
                  place(entryOf(r, true), r.integer(2), r.integer(3));
                  return true;
                });
  if (!st) return st;
  loaded_ = true;
  return Status::ok();
}

Status ContactService::refreshNode(qint64 key) {
  if (!loaded_) return load();
  std::optional<ContactEntry> entry;
  qint64 storedParent = 0;
  Status st = db_.scan(QStringLiteral("select ") + kEntryColumns + QStringLiteral(" from userinfo where keyid=?"), {key},
                       [&](const db::RowView& r) {
                         entry = entryOf(r, true);
                         storedParent = r.integer(2);
                         return false;
                       });
  if (!st) return st;
  if (!entry) {
    if (tree_.node(key)) tree_.remove(key);
    return Status::ok();
  }
  if (ContactEntry* n = tree_.node(key)) {
    *n = *entry;
    return Status::ok();
  }
  const ContactEntry* p = tree_.node(storedParent);
  tree_.append(*entry, p && p->isGroup() ? storedParent : 0);
  return Status::ok();
}

Result<QStringList> ContactService::labelNames() { return LoadLabelNames(db_, LabelSet::Contacts); }

QList<ContactListRow> ContactService::groupMembers(qint64 groupKey) const {
  QList<ContactListRow> rows;
  const QList<qint64>& kids = tree_.childrenOf(groupKey);
  rows.reserve(kids.size());
  for (int i = 0; i < kids.size(); ++i) {
    if (const ContactEntry* n = tree_.node(kids.at(i))) rows << ContactListRow{*n, i};
  }
  return rows;
}

namespace {

QString quickCondition(QuickList list, const QuickListSettings& settings, const QDate& today, Params& params) {
  switch (list) {
    case QuickList::Frequent:
      params << settings.showCount;
      return QStringLiteral(" and readcount>=?");
    case QuickList::Recent:
      params << db::formatDate(today.addMonths(-settings.monthCount));
      return QStringLiteral(" and activenewtime>=?");
    case QuickList::Important: return QStringLiteral(" and ulevel in (3,4)");
    case QuickList::All: return {};
  }
  return {};
}

QString quickOrder(QuickList list) {
  switch (list) {
    case QuickList::Frequent: return QStringLiteral(" order by readcount desc,keyid");
    case QuickList::Recent: return QStringLiteral(" order by activenewtime desc,keyid");
    case QuickList::Important: return QStringLiteral(" order by ulevel desc,keyid");
    case QuickList::All: return QStringLiteral(" order by uname,keyid");
  }
  return {};
}

}  // namespace

Result<int> ContactService::quickListCount(QuickList list, const QuickListSettings& settings) {
  Params params;
  const QString where = quickCondition(list, settings, now().date(), params);
  auto n = db_.scalar(QStringLiteral("select count(*) from userinfo where nodetype=2") + where, params);
  if (!n) return Result<int>::fail(n.error());
  return Result<int>::ok(int(n->toLongLong()));
}

Result<QList<ContactListRow>> ContactService::quickList(QuickList list, const QuickListSettings& settings) {
  using R = Result<QList<ContactListRow>>;
  Params params;
  const QString where = quickCondition(list, settings, now().date(), params);
  QList<ContactListRow> rows;
  const Status st = db_.scan(QStringLiteral("select ") + kEntryColumns +
                                 QStringLiteral(" from userinfo where nodetype=2") + where + quickOrder(list),
                             params, [&](const db::RowView& r) {
                               rows << ContactListRow{entryOf(r, true), -1};
                               return true;
                             });
  if (!st) return R::fail(st.error());
  return R::ok(std::move(rows));
}

Result<QList<ContactListRow>> ContactService::labelMembers(const QString& label) {
  using R = Result<QList<ContactListRow>>;
  QList<ContactListRow> rows;
  const Status st = db_.scan(
      QStringLiteral("select ") + kEntryColumns +
          QStringLiteral(" from userinfo where nodetype=2 and keyid in (select keyid from userlinkplace where "
                         "placename=?) order by readcount desc,keyid"),
      {label.trimmed()}, [&](const db::RowView& r) {
        rows << ContactListRow{entryOf(r, true), -1};
        return true;
      });
  if (!st) return R::fail(st.error());
  return R::ok(std::move(rows));
}

Result<QList<ContactListRow>> ContactService::pinyinSearch(const QString& pattern) {
  using R = Result<QList<ContactListRow>>;
  const QString p = pattern.trimmed();
  QList<ContactListRow> rows;
  if (p.isEmpty()) return R::ok(rows);
  // The names first; only the matches are read whole.
  QList<qint64> hits;
  Status st = db_.scan(QStringLiteral("select keyid,uname,kzfield2 from userinfo where nodetype=2 order by uname,kzfield2,keyid"),
                       {}, [&](const db::RowView& r) {
                         const QString name = shown(r.text(1), QStringLiteral("uname"), r.text(2) != plainMarker());
                         if (NameMatchesPattern(name, p)) hits << r.integer(0);
                         return true;
                       });
  if (!st) return R::fail(st.error());
  QHash<qint64, ContactEntry> found;
  st = forBatches(hits, [&](const QString& in, const Params& params) {
    return db_.scan(QStringLiteral("select ") + kEntryColumns + QStringLiteral(" from userinfo where keyid in ") + in,
                    params, [&](const db::RowView& r) {
                      found.insert(r.integer(0), entryOf(r, false));
                      return true;
                    });
  });
  if (!st) return R::fail(st.error());
  rows.reserve(hits.size());
  for (qint64 k : hits) rows << ContactListRow{found.value(k), -1};
  return R::ok(std::move(rows));
}

QList<ContactListRow> ContactService::letterList(QChar letter) const {
  QList<ContactListRow> rows;
  const QString pattern(letter);
  for (qint64 k : tree_.preorder()) {
    const ContactEntry* n = tree_.node(k);
    if (n && !n->isGroup() && NameMatchesPattern(n->name, pattern)) rows << ContactListRow{*n, -1};
  }
  return rows;
}

// ---------------------------------------------------------------------------------------------
// Tree edits

namespace {

// Rewrites an older row's enciphered columns plain and marks it "2"; a plain row is left alone.
Status rewritePlain(db::Database& db, qint64 key) {
  auto rows = db.query(QStringLiteral("select * from userinfo where keyid=?"), {key});
  if (!rows) return Status::fail(rows.error());
  if (rows->isEmpty()) return Status::fail(missingContact(key));
  const db::Row& r = rows->first();
  if (r.text(QStringLiteral("kzfield2")) == plainMarker()) return Status::ok();
  QStringList sets;
  Params params;
  for (const QString& column : r.columns()) {
    if (!IsCipheredField(column)) continue;
    const QString value = r.text(column);
    if (value.trimmed().isEmpty()) continue;
    sets << column + QStringLiteral("=?");
    params << CipherField(value, column, true);
  }
  sets << QStringLiteral("kzfield2=?");
  params << plainMarker() << key;
  return db.exec(QStringLiteral("update userinfo set ") + sets.join(u',') + QStringLiteral(" where keyid=?"), params);
}

}  // namespace

Result<qint64> ContactService::newGroup(std::optional<qint64> selected) {
  using R = Result<qint64>;
  if (!loaded_) {
    if (Status st = load(); !st) return R::fail(st.error());
  }
  const qint64 parent = selected ? tree_.groupOf(*selected) : 0;
  const QString name = S(kNewGroupName);
  qint64 key = 0;
  const Status st = db_.transaction([&]() -> Status {
    if (Status s = db_.exec(QStringLiteral("insert into userinfo (uname,kzfield1,nodelevel,nodeindex,nodeparentkey,"
                                           "nodetype,kzfield2,inserttime) values (?,?,?,0,?,1,?,?)"),
                            {name, PinyinInitials(name), tree_.depthOf(parent) + 1, parent, plainMarker(),
                             QVariant(now())});
        !s)
      return s;
    key = db_.lastInsertId();
    ContactEntry e;
    e.key = key;
    e.kind = kGroupNode;
    e.name = name;
    tree_.insert(e, parent, 0);
    if (Status s = renumberGroups(parent); !s) {
      tree_.remove(key);
      return s;
    }
    return Status::ok();
  });
  if (!st) return R::fail(st.error());
  return R::ok(key);
}

Result<qint64> ContactService::ensureGroupPath(const QString& path) {
  using R = Result<qint64>;
  if (!loaded_) {
    if (Status st = load(); !st) return R::fail(st.error());
  }
  const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
  const int limit = db::TextLimit(QStringLiteral("userinfo"), QStringLiteral("uname"));
  for (const QString& part : parts)
    if (part.trimmed().size() > limit)
      return R::fail(QStringLiteral("“%1”太长，不能超过%2个字符！").arg(ContactColumnCaption(QStringLiteral("uname"))).arg(limit));
  qint64 current = 0;
  QList<qint64> made;
  const Status st = db_.transaction([&]() -> Status {
    for (const QString& raw : parts) {
      const QString name = raw.trimmed();
      if (name.isEmpty()) continue;
      qint64 found = -1;
      for (qint64 k : tree_.childrenOf(current)) {
        const ContactEntry* n = tree_.node(k);
        if (n && n->isGroup() && n->name == name) {
          found = k;
          break;
        }
      }
      if (found < 0) {
        int groups = 0;
        for (qint64 k : tree_.childrenOf(current))
          if (const ContactEntry* n = tree_.node(k); n && n->isGroup()) ++groups;
        if (Status s = db_.exec(QStringLiteral("insert into userinfo (uname,kzfield1,nodelevel,nodeindex,nodeparentkey,"
                                               "nodetype,kzfield2,inserttime) values (?,?,?,?,?,1,?,?)"),
                                {name, PinyinInitials(name), tree_.depthOf(current) + 1, groups + 1, current,
                                 plainMarker(), QVariant(now())});
            !s)
          return s;
        found = db_.lastInsertId();
        ContactEntry e;
        e.key = found;
        e.kind = kGroupNode;
        e.name = name;
        tree_.insert(e, current, groups);
        made << found;
      }
      current = found;
    }
    return Status::ok();
  });
  if (!st) {
    for (qint64 k : made) tree_.remove(k);
    return R::fail(st.error());
  }
  return R::ok(current);
}

Status ContactService::rename(qint64 key, const QString& name) {
  const QString trimmed = name.trimmed();
  if (key == 0) return Status::fail(QStringLiteral("根节点不能重命名"));
  if (trimmed.isEmpty()) return Status::fail(S(kNeedNameMessage));
  if (QString problem = ControlCharacterProblem(trimmed, ContactColumnCaption(QStringLiteral("uname")));
      !problem.isEmpty())
    return Status::fail(problem);
  const int limit = db::TextLimit(QStringLiteral("userinfo"), QStringLiteral("uname"));
  if (trimmed.size() > limit)
    return Status::fail(
        QStringLiteral("“%1”太长，不能超过%2个字符！").arg(ContactColumnCaption(QStringLiteral("uname"))).arg(limit));
  const Status st = db_.transaction([&]() -> Status {
    if (Status s = rewritePlain(db_, key); !s) return s;
    return db_.exec(QStringLiteral("update userinfo set uname=?,kzfield1=?,kzfield2=? where keyid=?"),
                    {trimmed, PinyinInitials(trimmed), plainMarker(), key});
  });
  if (!st) return st;
  if (ContactEntry* n = tree_.node(key)) {
    // The other columns the tree shows were deciphered already; only the name changes.
    n->name = trimmed;
  }
  return Status::ok();
}

bool ContactService::canDropNode(qint64 key, qint64 targetGroup) const {
  if (key == 0 || !tree_.node(key) || key == targetGroup) return false;
  if (targetGroup != 0) {
    const ContactEntry* t = tree_.node(targetGroup);
    if (!t || !t->isGroup()) return false;
  }
  return !tree_.isDescendant(targetGroup, key);
}

Result<bool> ContactService::dropNode(qint64 key, qint64 targetGroup) {
  if (!canDropNode(key, targetGroup)) return Result<bool>::ok(false);
  return moveUnder({key}, targetGroup, tree_.parentOf(key) == targetGroup);
}

Result<bool> ContactService::dropRows(const QList<qint64>& keys, qint64 targetGroup) {
  QList<qint64> moving;
  for (qint64 k : keys) {
    if (!canDropNode(k, targetGroup) || tree_.parentOf(k) == targetGroup || moving.contains(k)) continue;
    moving << k;
  }
  if (moving.isEmpty()) return Result<bool>::ok(false);
  return moveUnder(moving, targetGroup, false);
}

Result<bool> ContactService::dropGroupRows(qint64 shownGroup, const QList<qint64>& keys, qint64 targetGroup) {
  if (targetGroup == shownGroup) return Result<bool>::ok(false);
  QList<qint64> moving;
  for (qint64 k : keys) {
    if (tree_.parentOf(k) != shownGroup || !tree_.node(k) || moving.contains(k)) continue;
    // Onto one of the dragged rows, or into a dragged group: nothing moves.
    if (!canDropNode(k, targetGroup)) return Result<bool>::ok(false);
    moving << k;
  }
  if (moving.isEmpty()) return Result<bool>::ok(false);
  return moveUnder(moving, targetGroup, false);
}

Result<bool> ContactService::moveUnder(const QList<qint64>& keys, qint64 targetGroup, bool first) {
  const int level = tree_.depthOf(targetGroup) + 1;
  // Undo data for the tree if the database refuses.
  QList<QPair<qint64, QPair<qint64, int>>> was;
  for (qint64 k : keys) was.append({k, {tree_.parentOf(k), int(tree_.childrenOf(tree_.parentOf(k)).indexOf(k))}});
  const Status st = db_.transaction([&]() -> Status {
    for (qint64 k : keys) {
      if (Status s = db_.exec(QStringLiteral("update userinfo set nodeindex=0,nodeparentkey=?,nodelevel=? where keyid=?"),
                              {targetGroup, level, k});
          !s)
        return s;
      const ContactEntry* n = tree_.node(k);
      tree_.detach(k);
      int position = -1;
      if (n->isGroup()) {
        // Groups stay before the contacts, as a reload shows them.
        const QList<qint64>& kids = tree_.childrenOf(targetGroup);
        int groups = 0;
        while (groups < kids.size() && tree_.node(kids.at(groups))->isGroup()) ++groups;
        position = first ? 0 : groups;
      } else if (first) {
        position = 0;
      }
      tree_.attach(k, targetGroup, position);
      if (Status s = relevel(k); !s) return s;
    }
    return renumberGroups(targetGroup);
  });
  if (!st) {
    for (auto it = was.crbegin(); it != was.crend(); ++it) {
      tree_.detach(it->first);
      tree_.attach(it->first, it->second.first, it->second.second);
    }
    return Result<bool>::fail(st.error());
  }
  return Result<bool>::ok(true);
}

Status ContactService::renumberGroups(qint64 parent) {
  int index = 0;
  for (qint64 k : tree_.childrenOf(parent)) {
    const ContactEntry* n = tree_.node(k);
    if (!n || !n->isGroup()) continue;
    if (Status s = db_.exec(QStringLiteral("update userinfo set nodeindex=? where keyid=?"), {++index, k}); !s) return s;
  }
  return Status::ok();
}

Status ContactService::relevel(qint64 key) {
  // Every node that has children hands its depth + 1 to them.
  for (qint64 k : tree_.subtree(key)) {
    if (tree_.childrenOf(k).isEmpty()) continue;
    if (Status s = db_.exec(QStringLiteral("update userinfo set nodelevel=? where nodeparentkey=?"),
                            {tree_.depthOf(k) + 1, k});
        !s)
      return s;
  }
  return Status::ok();
}

Result<QList<qint64>> ContactService::deleteNode(qint64 key) { return deleteNodes({key}); }

Result<QList<qint64>> ContactService::deleteNodes(const QList<qint64>& keys) {
  using R = Result<QList<qint64>>;
  if (!loaded_) {
    if (Status st = load(); !st) return R::fail(st.error());
  }
  QList<qint64> tops;
  QList<qint64> all;
  QSet<qint64> seen;
  for (qint64 k : keys) {
    if (k == 0 || !tree_.node(k) || seen.contains(k)) continue;
    bool inside = false;
    for (qint64 t : tops) inside = inside || tree_.isDescendant(k, t);
    if (inside) continue;
    tops << k;
    for (qint64 s : tree_.subtree(k)) {
      if (!seen.contains(s)) all << s;
      seen.insert(s);
    }
  }
  if (all.isEmpty()) return R::ok({});
  const Status st = db_.transaction([&]() -> Status {
    static const QList<QPair<QString, QString>> targets = {
        {QStringLiteral("useraction"), QStringLiteral("useruid")}, {QStringLiteral("userpic"), QStringLiteral("useruid")},
        {QStringLiteral("userinfo"), QStringLiteral("keyid")},     {QStringLiteral("usertable"), QStringLiteral("groupid")},
        {QStringLiteral("userlinkplace"), QStringLiteral("keyid")}};
    for (const auto& target : targets) {
      const QString& table = target.first;
      const QString& column = target.second;
      const Status s = forBatches(all, [&](const QString& in, const Params& params) {
        return db_.exec(QStringLiteral("delete from ") + table + QStringLiteral(" where ") + column +
                            QStringLiteral(" in ") + in,
                        params);
      });
      if (!s) return s;
    }
    // Other contacts' related lists lose the entries naming a deleted contact.
    QList<QPair<qint64, QString>> changed;
    Status s = db_.scan(QStringLiteral("select keyid,linkuser from userinfo where linkuser like '%=%'"), {},
                        [&](const db::RowView& r) {
                          QList<RelatedContact> related = ParseLinkUser(r.text(1));
                          const qsizetype before = related.size();
                          related.removeIf([&](const RelatedContact& c) { return seen.contains(c.key); });
                          if (related.size() != before) changed.append({r.integer(0), FormatLinkUser(related)});
                          return true;
                        });
    if (!s) return s;
    for (const auto& [k, text] : changed) {
      if (Status u = db_.exec(QStringLiteral("update userinfo set linkuser=? where keyid=?"), {text, k}); !u) return u;
    }
    return Status::ok();
  });
  if (!st) return R::fail(st.error());
  for (qint64 t : tops) tree_.remove(t);
  return R::ok(all);
}

// ---------------------------------------------------------------------------------------------
// The editor

Result<ContactRecord> ContactService::openContact(qint64 key, bool countRead) {
  using R = Result<ContactRecord>;
  auto rows = db_.query(QStringLiteral("select * from userinfo where keyid=?"), {key});
  if (!rows) return R::fail(rows.error());
  if (rows->isEmpty() || rows->first().integer(QStringLiteral("nodetype")) == kGroupNode)
    return R::fail(missingContact(key));
  const db::Row& r = rows->first();
  ContactRecord c;
  c.key = key;
  c.readCount = int(r.integer(QStringLiteral("readcount")));
  if (countRead) {
    if (Status st = db_.exec(QStringLiteral("update userinfo set readcount=coalesce(readcount,0)+1 where keyid=?"), {key});
        !st)
      return R::fail(st.error());
    ++c.readCount;
  }
  c.wasPlain = r.text(QStringLiteral("kzfield2")) == plainMarker();
  const bool enciphered = !c.wasPlain;
  for (const QString& column : ContactTextColumns()) {
    if (r.has(column)) c.values.insert(column, shown(r.text(column), column, enciphered));
  }
  c.importance = r.isNull(QStringLiteral("ulevel")) ? -1 : int(r.integer(QStringLiteral("ulevel")));
  c.birthdayText = r.text(QStringLiteral("uhsr")).trimmed();
  c.birthday = readDateTime(c.birthdayText).date();
  c.lunarBirthday = r.text(QStringLiteral("udtfmt")) == S(kLunarFormat);
  c.showBirthday = r.integer(QStringLiteral("uisalart")) != 0;
  c.anniversary = readDateTime(shown(r.text(QStringLiteral("ujhjnr")), QStringLiteral("ujhjnr"), enciphered).trimmed()).date();
  c.showAnniversary = r.integer(QStringLiteral("jnrtx")) != 0;
  c.latestActivity = readDateTime(r.text(QStringLiteral("activenewtime")));
  c.related = ParseLinkUser(r.text(QStringLiteral("linkuser")));
  c.inserted = readDateTime(r.text(QStringLiteral("inserttime")));
  c.updated = readDateTime(r.text(QStringLiteral("updatetime")));
  c.storedReminder.kind = int(r.integer(QStringLiteral("txlevel")));
  c.storedReminder.dayStr = r.text(QStringLiteral("txdaystr"));
  c.storedReminder.count = int(r.integer(QStringLiteral("txxhcs")));
  c.storedReminder.start = readDateTime(r.text(QStringLiteral("txstarttime")));
  c.storedReminder.end = readDateTime(r.text(QStringLiteral("txendtime")));
  c.storedReminder.alarmTime = readDateTime(r.text(QStringLiteral("alarmtime")));
  c.storedReminder.text = c.value(QStringLiteral("uxy"));

  auto labels = ReadLabelText(db_, LabelSet::Contacts, key);
  if (!labels) return R::fail(labels.error());
  c.labelText = *labels;

  Status st = db_.scan(QStringLiteral("select id,linkid,titlemsg,typestr,typeint,createdate from useraction where "
                                      "useruid=? and (typestr is null or typestr<>?) order by id"),
                       {key, QStringLiteral("人脉")}, [&](const db::RowView& a) {
                         ContactActivity e;
                         e.id = a.integer(0);
                         e.taskId = a.integer(1);
                         e.title = a.text(2);
                         const QString type = a.text(3);
                         e.kind = type == QStringLiteral("活动")   ? ActivityKind::Activity
                                  : type == QStringLiteral("任务") ? ActivityKind::Task
                                                                   : ActivityKind::Attachment;
                         e.storedFile = a.integer(4) != 10;
                         e.dateText = a.text(5);
                         c.activities << e;
                         return true;
                       });
  if (!st) return R::fail(st.error());
  st = db_.scan(QStringLiteral("select id,titlemsg,filename,fjfile from userpic where useruid=? order by id"), {key},
                [&](const db::RowView& p) {
                  ContactPicture pic;
                  pic.id = p.integer(0);
                  pic.title = p.text(1);
                  pic.path = p.text(2);
                  pic.content = p.blob(3);
                  c.pictures << pic;
                  return true;
                });
  if (!st) return R::fail(st.error());
  return R::ok(std::move(c));
}

namespace {

// The answers to the "not found" questions, asked before the transaction opens: a dialog must never
// keep the database locked.
struct LabelAnswers {
  QHash<QString, CreateLabelAnswer> byName;
};

Result<LabelAnswers> askLabelsFirst(db::Database& db, const QString& labelText, const AskCreateLabel& ask) {
  LabelAnswers answers;
  if (!ask) return Result<LabelAnswers>::ok(answers);
  auto known = LoadLabelNames(db, LabelSet::Contacts);
  if (!known) return Result<LabelAnswers>::fail(known.error());
  const QSet<QString> have(known->cbegin(), known->cend());
  for (const QString& raw : ParseLabelText(labelText.trimmed())) {
    const QString name = raw.trimmed();
    if (name.isEmpty() || have.contains(name) || answers.byName.contains(name)) continue;
    const CreateLabelAnswer a = ask(name);
    answers.byName.insert(name, a);
    if (a == CreateLabelAnswer::Cancel) break;
  }
  return Result<LabelAnswers>::ok(answers);
}

}  // namespace

Result<SaveContactOutcome> ContactService::saveContact(ContactRecord& record, std::optional<qint64> selected,
                                                       const AskCreateLabel& askCreate, const LabelWarning& warn) {
  using R = Result<SaveContactOutcome>;
  const ContactCheck check = CheckContact(record);
  if (!check.ok()) return R::fail(check.message);
  auto answers = askLabelsFirst(db_, record.labelText, askCreate);
  if (!answers) return R::fail(answers.error());

  const QDateTime stamp = now();
  const QString name = record.name().trimmed();
  SaveContactOutcome out;
  QList<ContactActivity> activities = record.activities;
  QList<ContactPicture> pictures = record.pictures;
  schedule::StoredReminderRule rule = record.newReminder ? schedule::ReadReminderRule(*record.newReminder)
                                                         : record.storedReminder;
  QString reminderText = record.newReminder ? record.newReminder->text : record.value(QStringLiteral("uxy"));
  const QSet<QString> tableColumns = [this] {
    QSet<QString> s;
    for (const QString& c : db_.columnNames(QStringLiteral("userinfo")).valueOr({})) s.insert(c.toLower());
    return s;
  }();

  const Status st = db_.transaction([&]() -> Status {
    qint64 key = record.key;
    bool exists = false;
    if (key > 0) {
      auto found = db_.scalar(QStringLiteral("select nodetype from userinfo where keyid=?"), {key});
      if (!found) return Status::fail(found.error());
      if (!found->isNull() && found->toLongLong() == kGroupNode) return Status::fail(missingContact(key));
      exists = !found->isNull();
    }
    if (!exists) {
      qint64 parent = 0;
      int level = 1;
      int index = 0;
      if (selected) {
        if (loaded_) {
          parent = tree_.groupOf(*selected);
          level = tree_.depthOf(parent) + 1;
          index = int(tree_.childrenOf(parent).size()) + 1;
        } else {
          parent = *selected;
          auto sel = db_.query(QStringLiteral("select nodetype,nodeparentkey from userinfo where keyid=?"), {parent});
          if (!sel) return Status::fail(sel.error());
          if (sel->isEmpty()) parent = 0;
          else if (sel->first().integer(QStringLiteral("nodetype")) != kGroupNode)
            parent = sel->first().integer(QStringLiteral("nodeparentkey"));
          auto lv = db_.scalar(QStringLiteral("select nodelevel from userinfo where keyid=?"), {parent});
          if (!lv) return Status::fail(lv.error());
          level = parent == 0 ? 1 : int(lv->toLongLong()) + 1;
          auto n = db_.scalar(QStringLiteral("select count(*) from userinfo where nodeparentkey=?"), {parent});
          if (!n) return Status::fail(n.error());
          index = int(n->toLongLong()) + 1;
        }
      }
      if (Status s = db_.exec(QStringLiteral("insert into userinfo (nodetype,readcount,inserttime,nodeparentkey,"
                                             "nodelevel,nodeindex) values (2,1,?,?,?,?)"),
                              {QVariant(stamp), parent, level, index});
          !s)
        return s;
      key = db_.lastInsertId();
      out.created = true;
      out.group = parent;
    }
    out.key = key;

    QStringList sets;
    Params params;
    auto set = [&](const QString& column, const QVariant& value) {
      sets << column + QStringLiteral("=?");
      params << value;
    };
    for (const QString& column : ContactTextColumns()) {
      if (!tableColumns.contains(column)) continue;
      if (column == QStringLiteral("uxy")) set(column, reminderText);
      else set(column, record.value(column));
    }
    set(QStringLiteral("ulevel"), record.importance);
    set(QStringLiteral("uhsr"), record.birthday.isValid() ? db::formatDate(record.birthday) : record.birthdayText.trimmed());
    set(QStringLiteral("udtfmt"), record.lunarBirthday ? S(kLunarFormat) : S(kSolarFormat));
    set(QStringLiteral("uisalart"), record.showBirthday);
    set(QStringLiteral("ujhjnr"), db::formatDate(record.anniversary));
    set(QStringLiteral("jnrtx"), record.showAnniversary);
    set(QStringLiteral("kzfield1"), PinyinInitials(name));
    set(QStringLiteral("kzfield2"), plainMarker());
    set(QStringLiteral("linkuser"), FormatLinkUser(record.related));
    set(QStringLiteral("updatetime"), QVariant(stamp));
    set(QStringLiteral("activenewtime"), dateTimeParam(record.latestActivity));
    set(QStringLiteral("txlevel"), rule.kind);
    set(QStringLiteral("txdaystr"), rule.dayStr);
    set(QStringLiteral("txxhcs"), rule.count);
    set(QStringLiteral("txstarttime"), dateTimeParam(rule.start));
    set(QStringLiteral("txendtime"), dateTimeParam(rule.end));
    set(QStringLiteral("alarmtime"), dateTimeParam(rule.alarmTime));
    params << key;
    if (Status s = db_.exec(QStringLiteral("update userinfo set ") + sets.join(u',') + QStringLiteral(" where keyid=?"),
                            params);
        !s)
      return s;

    for (ContactActivity& a : activities) {
      if (a.id != 0) {
        if (!a.changed) continue;
        if (Status s = db_.exec(QStringLiteral("update useraction set titlemsg=?,createdate=? where id=?"),
                                {a.title, a.dateText, a.id});
            !s)
          return s;
        continue;
      }
      Status s;
      switch (a.kind) {
        case ActivityKind::Task:
          s = db_.exec(QStringLiteral("insert into useraction (useruid,titlemsg,typestr,createdate,linkid) values "
                                      "(?,?,?,?,?)"),
                       {key, a.title, QStringLiteral("任务"), a.dateText, a.taskId});
          break;
        case ActivityKind::Activity:
          s = db_.exec(QStringLiteral("insert into useraction (useruid,titlemsg,typestr,createdate) values (?,?,?,?)"),
                       {key, a.title, QStringLiteral("活动"), a.dateText});
          break;
        case ActivityKind::Attachment: {
          QVariant bytes;
          if (a.storedFile) {
            if (!a.content.isEmpty()) {
              bytes = a.content;
            } else if (auto data = readFile(a.title)) {
              bytes = *data;
            } else {
              out.skippedFiles << a.title;
              continue;
            }
          }
          s = db_.exec(QStringLiteral("insert into useraction (useruid,titlemsg,typeint,fjfile,typestr,createdate) "
                                      "values (?,?,?,?,?,?)"),
                       {key, a.title, a.storedFile ? 11 : 10, bytes, QStringLiteral("附件"), a.dateText});
          break;
        }
      }
      if (!s) return s;
      a.id = db_.lastInsertId();
    }

    for (ContactPicture& p : pictures) {
      if (p.id != 0) continue;
      if (p.content.isEmpty()) {
        if (auto data = readFile(p.path)) {
          p.content = *data;
        } else {
          out.skippedFiles << p.path;
          continue;
        }
      }
      if (Status s = db_.exec(QStringLiteral("insert into userpic (useruid,titlemsg,filename,fjfile) values (?,?,?,?)"),
                              {key, p.title, p.path, p.content});
          !s)
        return s;
      p.id = db_.lastInsertId();
    }

    if (record.newReminder) {
      auto made = schedule::RebuildContactReminders(db_, key, *record.newReminder, stamp);
      if (!made) return Status::fail(made.error());
      out.appointments = *made;
    }

    const LabelAnswers& given = *answers;
    out.labels = AttachLabels(
        db_, LabelSet::Contacts, record.labelText.trimmed(), key,
        [&](const QString& n) { return given.byName.value(n, CreateLabelAnswer::No); }, warn);
    if (!out.labels.error.isEmpty()) return Status::fail(out.labels.error);
    return Status::ok();
  });
  if (!st) return R::fail(st.error());

  // Stored: the record follows, so a second save inserts nothing again.
  record.key = out.key;
  for (ContactActivity& a : activities) {
    a.changed = false;
    if (a.id != 0) a.content.clear();
  }
  record.activities = activities;
  record.pictures = pictures;
  record.setValue(QStringLiteral("uxy"), reminderText);
  record.storedReminder = rule;
  record.storedReminder.text = reminderText;
  record.newReminder.reset();
  record.updated = stamp;
  record.wasPlain = true;
  if (record.birthday.isValid()) record.birthdayText = db::formatDate(record.birthday);
  if (out.created) {
    record.inserted = stamp;
    record.readCount = 1;
  }
  if (loaded_) {
    ContactEntry e;
    e.key = out.key;
    e.kind = kContactNode;
    e.name = name;
    e.mobile = record.value(QStringLiteral("umtel"));
    e.officePhone = record.value(QStringLiteral("uwtlp"));
    e.workUnit = record.value(QStringLiteral("uwkaddress"));
    e.homePhone = record.value(QStringLiteral("uhtlp"));
    e.sex = record.value(QStringLiteral("uxb"));
    e.importance = record.importance;
    e.email = record.value(QStringLiteral("uemail"));
    if (e.email.trimmed().isEmpty()) e.email = record.value(QStringLiteral("text1"));
    if (ContactEntry* n = tree_.node(out.key)) *n = e;
    else tree_.append(e, out.group);
  }
  return R::ok(out);
}

Result<qint64> ContactService::addActivity(qint64 contactKey, const ContactActivity& entry) {
  qint64 id = 0;
  const Status st = db_.transaction([&]() -> Status {
    auto found = db_.scalar(QStringLiteral("select nodetype from userinfo where keyid=?"), {contactKey});
    if (!found) return Status::fail(found.error());
    if (found->isNull() || found->toLongLong() == kGroupNode) return Status::fail(missingContact(contactKey));
    QVariant bytes;
    if (entry.kind == ActivityKind::Attachment && entry.storedFile) {
      if (!entry.content.isEmpty()) bytes = entry.content;
      else if (auto data = readFile(entry.title)) bytes = *data;
      else return Status::fail(S(kOpenFailedMessage));
    }
    const QString type = entry.kind == ActivityKind::Attachment ? QStringLiteral("附件") : entry.typeText();
    const QVariant typeInt = entry.kind == ActivityKind::Attachment ? QVariant(entry.storedFile ? 11 : 10) : QVariant();
    const QVariant link = entry.kind == ActivityKind::Task ? QVariant(entry.taskId) : QVariant();
    if (Status s = db_.exec(QStringLiteral("insert into useraction (useruid,titlemsg,typestr,typeint,createdate,linkid,"
                                           "fjfile) values (?,?,?,?,?,?,?)"),
                            {contactKey, entry.title, type, typeInt, entry.dateText, link, bytes});
        !s)
      return s;
    id = db_.lastInsertId();
    return db_.exec(QStringLiteral("update userinfo set activenewtime=? where keyid=?"), {QVariant(now()), contactKey});
  });
  if (!st) return Result<qint64>::fail(st.error());
  return Result<qint64>::ok(id);
}

Status ContactService::deleteActivity(qint64 activityId) {
  return db_.exec(QStringLiteral("delete from useraction where id=?"), {activityId});
}

Result<QByteArray> ContactService::attachmentContent(qint64 activityId) {
  auto rows = db_.query(QStringLiteral("select fjfile from useraction where id=?"), {activityId});
  if (!rows) return Result<QByteArray>::fail(rows.error());
  if (rows->isEmpty()) return Result<QByteArray>::fail(S(kOpenFailedMessage));
  return Result<QByteArray>::ok(rows->first().blob(QStringLiteral("fjfile")));
}

Result<QString> ContactService::attachmentFileToOpen(const ContactActivity& entry, const QString& tempDir) {
  using R = Result<QString>;
  QString path = entry.title;
  if (entry.id != 0 && entry.storedFile) {
    auto bytes = attachmentContent(entry.id);
    if (!bytes) return R::fail(bytes.error());
    if (!QDir().mkpath(tempDir)) return R::fail(kOpenFailed());
    path = QDir(tempDir).filePath(lastPathPart(entry.title));
    if (Status st = writeFile(path, *bytes, kOpenFailed()); !st) return R::fail(st.error());
  }
  if (!QFileInfo(path).isFile()) return R::fail(S(kOpenFailedMessage));
  return R::ok(path);
}

Result<QString> ContactService::saveAttachmentAs(const ContactActivity& entry, const QString& target) {
  using R = Result<QString>;
  QString path = target;
  const QString suffix = QFileInfo(lastPathPart(entry.title)).suffix();
  if (QFileInfo(target).suffix().isEmpty() && !suffix.isEmpty()) path += u'.' + suffix;
  QByteArray content;
  if (entry.id != 0 && entry.storedFile) {
    auto bytes = attachmentContent(entry.id);
    if (!bytes) return R::fail(S(kSaveAsFailedMessage));
    content = *bytes;
  } else {
    auto data = readFile(entry.title);
    if (!data) return R::fail(S(kSaveAsFailedMessage));
    content = *data;
  }
  if (Status st = writeFile(path, content, S(kSaveAsFailedMessage)); !st) return R::fail(st.error());
  return R::ok(path);
}

Result<qint64> ContactService::addPicture(qint64 contactKey, const ContactPicture& picture) {
  QByteArray content = picture.content;
  if (content.isEmpty()) {
    auto data = readFile(picture.path);
    if (!data) return Result<qint64>::fail(S(kOpenFailedMessage));
    content = *data;
  }
  auto found = db_.scalar(QStringLiteral("select nodetype from userinfo where keyid=?"), {contactKey});
  if (!found) return Result<qint64>::fail(found.error());
  if (found->isNull() || found->toLongLong() == kGroupNode) return Result<qint64>::fail(missingContact(contactKey));
  if (Status st = db_.exec(QStringLiteral("insert into userpic (useruid,titlemsg,filename,fjfile) values (?,?,?,?)"),
                           {contactKey, picture.title, picture.path, content});
      !st)
    return Result<qint64>::fail(st.error());
  return Result<qint64>::ok(db_.lastInsertId());
}

Status ContactService::deletePicture(qint64 pictureId) {
  return db_.exec(QStringLiteral("delete from userpic where id=?"), {pictureId});
}

Result<QByteArray> ContactService::pictureContent(qint64 pictureId) {
  auto rows = db_.query(QStringLiteral("select fjfile from userpic where id=?"), {pictureId});
  if (!rows) return Result<QByteArray>::fail(rows.error());
  if (rows->isEmpty()) return Result<QByteArray>::fail(S(kOpenFailedMessage));
  return Result<QByteArray>::ok(rows->first().blob(QStringLiteral("fjfile")));
}

Result<QList<RelatedContact>> ContactService::relatedCandidates() {
  QList<RelatedContact> out;
  const Status st = db_.scan(QStringLiteral("select keyid,uname,kzfield2 from userinfo where nodetype=2 order by kzfield1,keyid"),
                             {}, [&](const db::RowView& r) {
                               out << RelatedContact{r.integer(0), shown(r.text(1), QStringLiteral("uname"),
                                                                         r.text(2) != plainMarker())
                                                                       .trimmed()};
                               return true;
                             });
  if (!st) return Result<QList<RelatedContact>>::fail(st.error());
  return Result<QList<RelatedContact>>::ok(out);
}

Result<ChoiceLists> ContactService::choiceLists() {
  static const QStringList allRows = {QStringLiteral("text34"), QStringLiteral("text32"), QStringLiteral("text39"),
                                      QStringLiteral("text33")};
  static const QStringList plainRows = {QStringLiteral("uwkaddress"), QStringLiteral("uzw"),   QStringLiteral("ubyyx"),
                                        QStringLiteral("uzgxl"),      QStringLiteral("uzczg"), QStringLiteral("ubybz"),
                                        QStringLiteral("utyjx")};
  ChoiceLists out;
  auto read = [&](const QString& column, bool plainOnly) -> Status {
    QStringList values;
    const Status st = db_.scan(QStringLiteral("select ") + column + QStringLiteral(" from userinfo where ") + column +
                                   QStringLiteral("<>''") + (plainOnly ? QStringLiteral(" and kzfield2='2'") : QString()) +
                                   QStringLiteral(" group by ") + column,
                               {}, [&](const db::RowView& r) {
                                 values << r.text(0);
                                 return true;
                               });
    out.insert(column, values);
    return st;
  };
  for (const QString& c : allRows)
    if (Status st = read(c, false); !st) return Result<ChoiceLists>::fail(st.error());
  for (const QString& c : plainRows)
    if (Status st = read(c, true); !st) return Result<ChoiceLists>::fail(st.error());
  return Result<ChoiceLists>::ok(out);
}

}  // namespace velora::contacts
