// Contacts: texts, the name match, sorting, related contacts, and the record the editor fills.

#include "contacts/contactservice.h"

#include "accounts/users.h"
#include "common/apppaths.h"
#include "contacts/contactservice_parts.h"
#include "crypto/cipher.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "text/gb18030.h"
#include "text/labeltext.h"
#include "text/pinyin.h"
#include "text/strings.h"

#include <QSet>
#include <algorithm>

namespace velora::contacts {

namespace {

// The initial of one character for the name match: a Latin letter stands for itself; a Chinese
// character gives its pinyin initial; anything else matches no letter (a null QChar). Characters
// are looked up once per thread: a search runs over every name.
QChar initialOfChar(char16_t c) {
  // Below 0x80 only ASCII letters count, and they are uppercased, so 'b' and 'B' both give 'B'.
  // Digits, blanks and punctuation give a null QChar and so fail any pattern letter.
  if (c < 0x80) {
    const QChar l(c);
    return l.isLetter() ? l.toUpper() : QChar();
  }
  // A result of 0 is cached too, so a character without an initial is not converted again.
  thread_local QHash<char16_t, char16_t> cache;
  auto it = cache.constFind(c);
  if (it != cache.cend()) return QChar(it.value());
  const QByteArray bytes = toGb18030(QString(QChar(c)));
  char16_t initial = 0;
  // Only characters that encode to exactly two GB18030 bytes are looked up; any other length
  // leaves the initial at 0.
  if (bytes.size() == 2) {
    const QString i = PinyinInitial(bytes);
    // The lookup result is taken only when it is a single letter; an empty or longer result also
    // leaves 0.
    if (i.size() == 1 && i.at(0).isLetter()) initial = i.at(0).unicode();
  }
  cache.insert(c, initial);
  return QChar(initial);
}

// Captions for ContactColumnCaption, keyed by column name. The custom columns field1 to fieldN are
// inserted last, so their '自定义' captions replace any the caption list gave for the same names.
struct ColumnCaptions {
  QHash<QString, QString> byColumn;
  ColumnCaptions() {
    const Settings none{AppPaths(QStringLiteral("/nonexistent/velora"))};
    // Captions from the list are trimmed before they are stored.
    for (const CaptionPair& p : ContactCaptionList(none)) byColumn.insert(p.column, p.caption.trimmed());
    for (int n = 1; n <= kCustomFieldCount; ++n)
      byColumn.insert(QStringLiteral("field") + QString::number(n), QStringLiteral("自定义") + QString::number(n));
  }
};

// The [USERFRAME] lists the editor remembers, by column.
struct RememberedList {
  // Contact column whose trimmed value feeds the remembered list.
  const char16_t* column;
  // Matched against the keys of kUserFrameLists to find the settings slot the list is written to.
  const char16_t* key;
  // When true, the list is written back even if the record leaves the column blank.
  bool always;
};
// Eight columns; only the last two are written on every save.
constexpr RememberedList kRemembered[] = {
    {u"uwkaddress", u"UDWMC", false}, {u"uzw", u"UZW", false},     {u"uzgxl", u"UZGXL", false},
    {u"ubyyx", u"UBYYX", false},      {u"uzczg", u"UZCZG", false}, {u"uxx", u"UHXX", false},
    {u"ubybz", u"UBYBZ", true},       {u"utyjx", u"UZHJX", true},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Texts and small helpers

QString DeleteNodeQuestion(const QString& caption) {
  // The caption is placed inside double quotes in the question.
  return QStringLiteral("确定删除选择\"") + caption + QStringLiteral("\"的数据以及与之有关的所有数据吗？");
}

// Looks for 男 or 女 anywhere in the sex text, so longer texts still match; a text holding both
// gives the first value, and a text with neither, empty included, gives the last.
int ContactImage(const QString& sex) {
  if (sex.contains(u'男')) return 3;
  if (sex.contains(u'女')) return 4;
  return 5;
}

// Groups always use kGroupImage, whatever their sex text.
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
  // For example, Frequent with a count of 12 gives 常用人脉(12).
  return QuickListTitle(list) + u'(' + QString::number(count) + u')';
}

// A prefix match over initials. Each pattern character consumes one character of the trimmed name;
// '?' accepts any character, and a letter must equal that character's initial, ignoring case. Name
// characters left after the pattern are ignored. With the name 'Bob Li', 'b' and 'B?b' match,
// 'BOX' fails on 'b' against 'X', and 'B?bL' fails on the blank, which has no initial. An empty
// pattern never matches.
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
    // A surrogate pair therefore matches only '?'.
    const QChar initial = width == 1 ? initialOfChar(c) : QChar();
    if (initial.isNull() || initial != p.toUpper()) return false;
  }
  return true;
}

// Returns a value below, at or above zero, as QString::compare does. Importance is compared as
// decimal text, so -1 sorts before 3 because '-' precedes '3'. A column outside 0 to 4 makes every
// pair equal.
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

// Sorts a list of indexes with a stable sort, so rows that compare equal keep their current
// relative order. Descending inverts the test instead of reversing the result, which keeps ties in
// their earlier order in both directions.
void SortContactRows(QList<ContactListRow>& rows, int column, bool ascending) {
  // The initials once per row, not once per comparison.
  QList<QString> keys;
  keys.reserve(rows.size());
  // Keys are filled only for column 0; the other columns compare through CompareContactRows.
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
  // The caller's list is replaced only once the whole order is known.
  rows = std::move(sorted);
}

QString FormatLinkUser(const QList<RelatedContact>& related) {
  QString out;
  // Every entry, the last one included, ends with kLinkSeparator: key 7 named Li gives '7=Li'
  // followed by the separator.
  for (const RelatedContact& r : related) out += QString::number(r.key) + u'=' + r.name + kLinkSeparator;
  return out;
}

QList<RelatedContact> ParseLinkUser(const QString& text) {
  QList<RelatedContact> out;
  // Empty pieces are skipped, so the trailing separator that FormatLinkUser writes adds no entry.
  for (const QString& part : text.split(kLinkSeparator, Qt::SkipEmptyParts)) {
    const qsizetype eq = part.indexOf(u'=');
    RelatedContact r;
    // A piece without '=' keeps key 0 and its whole text as the name, and a key that is not a
    // number also reads as 0 through toLongLong. The name starts after the first '=', so it may
    // hold more '=' signs, and it is not trimmed.
    r.key = eq < 0 ? 0 : part.left(eq).trimmed().toLongLong();
    r.name = eq < 0 ? part : part.mid(eq + 1);
    out << r;
  }
  return out;
}

QList<RelatedContact> FilterByName(const QList<RelatedContact>& all, const QString& text) {
  // Empty text keeps every entry; otherwise the test is a case-insensitive substring of the name.
  if (text.isEmpty()) return all;
  QList<RelatedContact> out;
  for (const RelatedContact& r : all)
    if (r.name.contains(text, Qt::CaseInsensitive)) out << r;
  return out;
}

QList<RelatedContact> FilterByInitials(const QList<RelatedContact>& all, const QString& letters) {
  // Letters are trimmed and uppercased before a substring test on the name's initials, so 'zs '
  // looks for 'ZS' anywhere in them; blank input keeps every entry.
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

// Attachments split by storedFile into a stored file and a link; saves write typeint 11 for the
// first and 10 for the second.
QString ContactActivity::typeText() const {
  switch (kind) {
    case ActivityKind::Activity: return QStringLiteral("活动");
    case ActivityKind::Task: return QStringLiteral("任务");
    case ActivityKind::Attachment: return storedFile ? QStringLiteral("附件") : QStringLiteral("附件链接");
  }
  return {};
}

// Only the activity text is trimmed. Task and attachment titles are kept as given, and an
// attachment's title is the path that is later read from disk.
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

// With storeFile, the bytes are read from this path at save time unless content is filled first;
// without it, only the path is kept.
ContactActivity NewAttachmentEntry(const QString& path, bool storeFile, const QDateTime& now) {
  ContactActivity a;
  a.kind = ActivityKind::Attachment;
  a.title = path;
  a.storedFile = storeFile;
  a.dateText = db::formatDateTime(now);
  return a;
}

// The shown title is the last part of the path; the bytes are read when the picture is saved.
ContactPicture NewPictureEntry(const QString& path) {
  ContactPicture p;
  p.title = lastPathPart(path);
  p.path = path;
  return p;
}

const QStringList& ContactTextColumns() {
  // Computed once, on first use, from the userinfo table definition: the lowercased names of its
  // text and memo columns, minus those in left.
  static const QStringList columns = [] {
    // Columns that are not carried as plain editor values; saveContact writes kzfield1, kzfield2,
    // uhsr, udtfmt, ujhjnr, linkuser and txdaystr one by one.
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
  // Lookup is by the lowercased name, and an unknown column serves as its own caption.
  return captions.byColumn.value(column.toLower(), column);
}

// Stamps the record's latest activity with now, not with the entry's own date text.
void ContactRecord::addActivity(const ContactActivity& entry, const QDateTime& now) {
  activities << entry;
  latestActivity = now;
}

void ContactRecord::startNew(const QDate& today) {
  *this = ContactRecord();
  anniversary = QDate();
  Q_UNUSED(today);  // the window shows today in the unticked anniversary box; nothing is stored
}

// Checks run in a fixed order and the first failure is returned: a blank name, control characters
// in the name, each value against its column limit, then the label text. A record that passes all
// of them keeps the default check.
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
    // A limit of zero or less means no known limit. The UTF-16 length is checked first, and only a
    // longer value is counted again in code points, so ten characters outside the basic plane
    // (twenty UTF-16 units) still fit a limit of 10.
    const int limit = db::TextLimit(QStringLiteral("userinfo"), it.key());
    if (limit <= 0 || it.value().size() <= limit) continue;
    if (it.value().toUcs4().size() <= limit) continue;
    check.kind = ContactCheckKind::TooLong;
    check.column = it.key();
    check.message = QStringLiteral("“%1”太长，不能超过%2个字符！").arg(ContactColumnCaption(it.key())).arg(limit);
    return check;
  }
  // The label check comes last, so it needs no early return.
  if (Status st = CheckLabelLengths(LabelSet::Contacts, record.labelText); !st) {
    check.kind = ContactCheckKind::TooLong;
    check.column = QStringLiteral("labels");
    check.message = st.error();
  }
  return check;
}

// For each remembered column, the trimmed value joins items[column] once, and then the whole list
// is written to the [USERFRAME] slot whose key matches. A blank value skips the column unless
// always is set, in which case the unchanged list is still written.
void RememberChoiceLists(Settings& settings, const ContactRecord& record, ChoiceLists& items) {
  for (const RememberedList& r : kRemembered) {
    const QString column = S(r.column);
    const QString text = record.value(column).trimmed();
    if (text.isEmpty() && !r.always) continue;
    // operator[] creates an empty list for a column not yet present.
    QStringList& list = items[column];
    if (!text.isEmpty() && !list.contains(text)) list << text;
    const QString key = S(r.key);
    for (int i = 0; i < int(std::size(kUserFrameLists)); ++i) {
      // Slots are numbered from 1: the key at index 0 of kUserFrameLists is written as list 1.
      if (S(kUserFrameLists[i].key) == key) settings.setUserFrameListText(i + 1, list.join(kLinkSeparator));
    }
  }
}

}  // namespace velora::contacts
