#pragma once
// The contact service: the tree of groups and contacts held in memory as the contact view shows it,
// the lists beside it (quick lists, a label's members, the pinyin search, the letter bar), the moves
// and the cascading delete, and the contact editor's load and save of every userinfo column with
// activities, attachments, pictures, related contacts and the reminder rule.
// Older rows (kzfield2 not "2") hold their CipheredFieldNames columns enciphered: every reader here
// deciphers them, and every write to such a row rewrites it plain and marks it "2" in the same step.
// Every change of several statements runs in one transaction; every value is a bound parameter.

#include "common/result.h"
#include "labels/labels.h"
#include "schedule/contactreminders.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace velora {
class Settings;
}

namespace velora::db {
class Database;
}

namespace velora::contacts {

// --- Texts the contact windows show, exactly as the program words them ---

inline constexpr char16_t kContactsRootCaption[] = u"人脉";
inline constexpr char16_t kLabelsRootCaption[] = u"标签";
inline constexpr char16_t kNewGroupName[] = u"我的人脉";
inline constexpr char16_t kNeedNameMessage[] = u"请输入姓名！";
inline constexpr char16_t kSaveFailedMessage[] = u"保存失败！";
inline constexpr char16_t kConfirmMoveQuestion[] = u"是否确认要移动该节点?";
inline constexpr char16_t kConfirmMoveCaption[] = u"确认信息";
inline constexpr char16_t kDeleteSelectedQuestion[] = u"确定删除选择的数据以及与之有关的所有数据吗？";
QString DeleteNodeQuestion(const QString& caption);  // 确定删除选择"…"的数据以及与之有关的所有数据吗？

// The stored marker of a plain row.
inline constexpr char16_t kPlainMarker[] = u"2";
// udtfmt values.
inline constexpr char16_t kSolarFormat[] = u"阳历";
inline constexpr char16_t kLunarFormat[] = u"阴历";
// Separator of the related-contact entries in linkuser (and of the [USERFRAME] lists).
inline constexpr QChar kLinkSeparator = QChar(24);

// --- Tree nodes and list rows ---

enum NodeKind : int { kGroupNode = 1, kContactNode = 2 };

// Node images: the root, a group, a contact by sex.
inline constexpr int kRootImage = 1;
inline constexpr int kGroupImage = 7;
int ContactImage(const QString& sex);  // 3 when it holds "男", 4 when "女", else 5

// What a tree node or a list row carries (deciphered).
struct ContactEntry {
  qint64 key = 0;          // the root is the virtual key 0
  int kind = kContactNode;
  QString name;            // uname
  QString mobile;          // umtel
  QString officePhone;     // uwtlp
  QString workUnit;        // uwkaddress
  QString homePhone;       // uhtlp
  QString sex;             // uxb
  int importance = 0;      // ulevel (−1 … 4 as stored; shown as image 0 outside 1–4)
  QString email;           // uemail, or text1 when it is blank (tree, quick and label lists)
  int image() const;       // kGroupImage or ContactImage(sex)
  bool isGroup() const { return kind == kGroupNode; }
  bool operator==(const ContactEntry&) const = default;
};

// The tree: the virtual root 0, groups in stored order, then contacts by their pinyin initials.
class ContactTree {
 public:
  void clear();
  int size() const { return int(nodes_.size()); }  // the root not counted
  bool contains(qint64 key) const { return key == 0 || nodes_.contains(key); }
  const ContactEntry* node(qint64 key) const;      // nullptr for the root and unknown keys
  ContactEntry* node(qint64 key);
  qint64 parentOf(qint64 key) const { return parent_.value(key, 0); }
  const QList<qint64>& childrenOf(qint64 key) const;  // 0: the root's children
  int depthOf(qint64 key) const;                      // the root 0, its children 1, …
  bool isDescendant(qint64 key, qint64 ofKey) const;  // strictly below ofKey (everything is below 0)
  QList<qint64> preorder() const;                     // every node in display order
  QList<qint64> subtree(qint64 key) const;            // key and all below it, in display order
  // The names of the groups from the top down to the node's group (the node itself when it is a
  // group), joined by "/": "朋友/大学". Empty directly under the root.
  QString groupPath(qint64 key) const;
  // The group a new contact goes into when `selected` is selected: the node itself for a group or
  // the root, a contact's parent.
  qint64 groupOf(qint64 selected) const;

  // Building and changing (the service keeps the database in step).
  void append(ContactEntry entry, qint64 parent);                 // as last child
  void insert(ContactEntry entry, qint64 parent, int position);
  void detach(qint64 key);                                        // subtree kept
  void attach(qint64 key, qint64 parent, int position);           // −1: last
  void remove(qint64 key);                                        // with its subtree

 private:
  QHash<qint64, ContactEntry> nodes_;
  QHash<qint64, qint64> parent_;
  QHash<qint64, QList<qint64>> children_;
};

// One row of the list on the right.
struct ContactListRow {
  ContactEntry entry;
  int position = -1;  // group mode: the row's index among the group's children
  bool operator==(const ContactListRow&) const = default;
};

// --- Lists ---

enum class QuickList { Frequent, Recent, Important, All };  // 常用人脉, 最近联系, 应多联系, 所有人脉
QString QuickListTitle(QuickList list);
QString QuickListCaption(QuickList list, int count);  // "常用人脉(12)"

// [USERSET] showcount and monthcount.
struct QuickListSettings {
  int showCount = 10;
  int monthCount = 3;
};

// Whether a name matches a pattern of letters: character i of the pattern is "?" (anything, also
// past the end of the name) or the pinyin initial of character i of the name, compared upper-cased.
// A Latin letter in a name stands for itself. An empty pattern matches nothing.
bool NameMatchesPattern(const QString& name, const QString& pattern);

// Sorting of the list: column 0 by the names' pinyin initials, 3 by importance, 1 mobile, 2 office
// phone, 4 e-mail; case-insensitive. Stable.
int CompareContactRows(const ContactListRow& a, const ContactListRow& b, int column);
void SortContactRows(QList<ContactListRow>& rows, int column, bool ascending);

// --- Related contacts ---

struct RelatedContact {
  qint64 key = 0;
  QString name;
  bool operator==(const RelatedContact&) const = default;
};
// linkuser: each entry "key=name" followed by the code-24 character. Parsing skips empty entries and
// keeps an entry whose key is not a number with key 0.
QString FormatLinkUser(const QList<RelatedContact>& related);
QList<RelatedContact> ParseLinkUser(const QString& text);

// The "选择" dialog's filters over the candidates: names containing `text`; names whose pinyin
// initials contain `letters` (upper-cased). An empty filter keeps everything.
QList<RelatedContact> FilterByName(const QList<RelatedContact>& all, const QString& text);
QList<RelatedContact> FilterByInitials(const QList<RelatedContact>& all, const QString& letters);

// --- The editor's record ---

enum class ActivityKind : int { Task = 1, Activity = 2, Attachment = 3 };

struct ContactActivity {
  qint64 id = 0;           // useraction id; 0 while only in the editor's list
  ActivityKind kind = ActivityKind::Activity;
  QString title;           // titlemsg: the activity text, the task title, or the attachment's path
  QString dateText;        // createdate, "yyyy-MM-dd hh:mm:ss"
  qint64 taskId = 0;       // linkid of a task entry
  bool storedFile = true;  // attachments: bytes kept in the database (typeint 11), else a link (10)
  QByteArray content;      // a new stored attachment's bytes; empty: read from `title` when saved
  bool changed = false;    // a stored entry edited since it was loaded or saved
  QString caption() const;   // the file-name part of the path for attachments, else the title
  QString typeText() const;  // "活动", "任务", "附件" or "附件链接"
  bool operator==(const ContactActivity&) const = default;
};
ContactActivity NewActivityEntry(const QString& text, const QDateTime& when);
ContactActivity NewTaskEntry(const QString& title, qint64 taskId, const QDateTime& now);
ContactActivity NewAttachmentEntry(const QString& path, bool storeFile, const QDateTime& now);

struct ContactPicture {
  qint64 id = 0;        // userpic id; 0 while only in the editor's strip
  QString title;        // titlemsg: the file name
  QString path;         // filename: the full path it was added from
  QByteArray content;   // fjfile; a new picture with no content is read from `path` when saved
  bool operator==(const ContactPicture&) const = default;
};
ContactPicture NewPictureEntry(const QString& path);

// The editor's text columns, lower case, in stored order: every userinfo column a control of the
// five data tabs edits as text (uname, uwkaddress, … field1–field17, text1–text57, uxy), that is
// all but the tree columns, ulevel, the dates and flags below, kzfield1/kzfield2, the times, the
// counters, the reminder columns, linkuser and the unused usg, upot and updatedate.
const QStringList& ContactTextColumns();
// The caption of a column as the contact field list names it ("姓名", "工作单位", …; the custom
// fields "自定义1" …); the column name when it has none.
QString ContactColumnCaption(const QString& column);

struct ContactRecord {
  qint64 key = 0;                 // 0: a new contact
  QMap<QString, QString> values;  // ContactTextColumns() → text as shown (deciphered)
  int importance = -1;            // ulevel: 0–4, −1 none
  QDate birthday;                 // uhsr; invalid: the box unticked (stored empty, see birthdayText)
  // uhsr exactly as stored. A lunar birthday keeps the lunar month and day, and day 30 of a short
  // solar month is no QDate: while `birthday` is invalid a non-blank birthdayText is stored as it
  // is. Clear both to remove the birthday.
  QString birthdayText;
  bool lunarBirthday = false;     // udtfmt "阴历"
  bool showBirthday = false;      // uisalart
  QDate anniversary;              // ujhjnr; invalid: unticked
  bool showAnniversary = false;   // jnrtx
  QDateTime latestActivity;       // activenewtime; invalid: none
  QList<RelatedContact> related;  // linkuser
  QString labelText;              // the label links as label text
  QList<ContactActivity> activities;
  QList<ContactPicture> pictures;
  // The rule as loaded; written back unchanged unless `newReminder` is set.
  schedule::StoredReminderRule storedReminder;
  // Set when the "提醒设置" window returned OK: the save stores it (the six columns and its text into
  // uxy) and rebuilds the contact's appointments.
  std::optional<schedule::ContactReminderRule> newReminder;
  // As loaded (read only for the editor).
  QDateTime inserted;
  QDateTime updated;
  int readCount = 0;
  bool wasPlain = true;  // kzfield2 was "2"

  QString value(const QString& column) const { return values.value(column.toLower()); }
  void setValue(const QString& column, const QString& text) { values.insert(column.toLower(), text); }
  QString name() const { return value(QStringLiteral("uname")); }
  // Adds a new entry and makes its moment the latest activity (now).
  void addActivity(const ContactActivity& entry, const QDateTime& now);
  // "保存并新增": everything cleared but the anniversary (today, unticked), no key, no related
  // contacts, no rule.
  void startNew(const QDate& today);
};

// The checks before anything is written.
enum class ContactCheckKind { Ok, BlankName, TooLong, ControlCharacters };
struct ContactCheck {
  ContactCheckKind kind = ContactCheckKind::Ok;
  QString column;   // the offending column
  QString message;  // "请输入姓名！", or "“<caption>”太长，不能超过<N>个字符！"
  bool ok() const { return kind == ContactCheckKind::Ok; }
};
// The name trimmed must not be empty nor hold control characters (ControlCharacterProblem); no text
// may exceed its column's size (characters); the label text must fit (CheckLabelLengths). Values
// are never cut short.
ContactCheck CheckContact(const ContactRecord& record);

struct SaveContactOutcome {
  qint64 key = 0;
  bool created = false;
  qint64 group = 0;               // the new row's parent group (0: the root)
  int appointments = -1;          // usertable rows rebuilt; −1 when no new rule was given
  LabelAttachOutcome labels;
  QStringList skippedFiles;       // new attachments or pictures whose files could not be read
};

// The remembered choice lists of the editor's combo boxes, by column (lower case): text34, text32,
// text39, text33 from every row; uwkaddress, uzw, ubyyx, uzgxl, uzczg, ubybz, utyjx from plain rows.
// Distinct non-empty values in ascending order.
using ChoiceLists = QMap<QString, QStringList>;

// After a save: the [USERFRAME] lists of uwkaddress (UDWMC), uzw (UZW), uzgxl (UZGXL), ubyyx (UBYYX),
// uzczg (UZCZG), uxx (UHXX), ubybz (UBYBZ), utyjx (UZHJX). For each box with a non-blank text (ubybz
// and utyjx always) `items` (the box's list, by column) gains the text when it is new, and the list
// is written joined by code 24 (into `settings`; the caller saves them).
void RememberChoiceLists(Settings& settings, const ContactRecord& record, ChoiceLists& items);

// --- The service ---

class ContactService {
 public:
  using Clock = std::function<QDateTime()>;
  explicit ContactService(db::Database& db, Clock clock = {});

  db::Database& database() { return db_; }
  QDateTime now() const;

  // LoadContactTree: groups by depth and position, each under its parent when that group is one
  // level up, else under the root; then contacts by pinyin initials. Two queries.
  Status load();
  bool isLoaded() const { return loaded_; }
  const ContactTree& tree() const { return tree_; }
  // One node in step with its row (saved elsewhere, say): a node new to the tree goes last under
  // its stored parent (the root when that is missing).
  Status refreshNode(qint64 key);

  // The label tree's names (LoadLabelNames for contacts).
  Result<QStringList> labelNames();

  // --- Lists ---
  // Group mode: the children of a group (0: the root) in tree order, each with its position.
  QList<ContactListRow> groupMembers(qint64 groupKey) const;
  Result<int> quickListCount(QuickList list, const QuickListSettings& settings);
  Result<QList<ContactListRow>> quickList(QuickList list, const QuickListSettings& settings);
  // Contacts carrying the label (trimmed), most read first.
  Result<QList<ContactListRow>> labelMembers(const QString& label);
  // The search box: contacts by name whose name matches the trimmed pattern; e-mail as uemail alone.
  Result<QList<ContactListRow>> pinyinSearch(const QString& pattern);
  // The letter bar: contact nodes in tree order whose name's first character has this initial.
  QList<ContactListRow> letterList(QChar letter) const;

  // --- Tree edits (the tree must be loaded) ---
  // "新组": a group "我的人脉" under the selected node (a contact's parent; the root when none is
  // selected or 0), as its parent's first child. Returns the new key.
  Result<qint64> newGroup(std::optional<qint64> selected);
  // Every group on the path "朋友/大学" from the root, made where missing (last child). Returns the
  // last one's key; 0 for an empty path.
  Result<qint64> ensureGroupPath(const QString& path);
  // "重命名" of a group or contact: the name trimmed; an older row is rewritten plain and marked "2"
  // in the same step, so the rest of it stays readable. Refused for the root, an empty name or one
  // longer than the column.
  Status rename(qint64 key, const QString& name);

  // Drops. Each returns whether anything moved; refused drops (onto a contact, onto a node itself,
  // into its own subtree, the root dragged) return false and change nothing.
  // A dragged tree node onto a group: when the group is its parent already it becomes the first
  // child, otherwise the last. Depths below follow, and the target's group children are numbered
  // 1, 2, … in tree order so a reload shows what the tree shows.
  bool canDropNode(qint64 key, qint64 targetGroup) const;
  Result<bool> dropNode(qint64 key, qint64 targetGroup);
  // Query mode: list rows onto a group; rows already under it stay.
  Result<bool> dropRows(const QList<qint64>& keys, qint64 targetGroup);
  // Group mode: rows of the list of `shownGroup` onto another group (a group node, or a group row of
  // the same list); refused as a whole when the target lies inside one of the dragged groups.
  Result<bool> dropGroupRows(qint64 shownGroup, const QList<qint64>& keys, qint64 targetGroup);

  // Cascade delete of the node and everything below it: activities, pictures, the rows, reminder
  // rows, label links, and the entries naming them in other contacts' related lists. One transaction.
  // Returns the keys removed (the root cannot be deleted).
  Result<QList<qint64>> deleteNode(qint64 key);
  Result<QList<qint64>> deleteNodes(const QList<qint64>& keys);

  // --- The editor ---
  // OpenContact: the row deciphered, its labels, related contacts, activities and pictures; with
  // `countRead` readcount grows by one at once. Fails when there is no such contact.
  Result<ContactRecord> openContact(qint64 key, bool countRead = true);
  // SaveContact, in one transaction: the row (a new one under the group of `selected`, see
  // ContactTree::groupOf; without a selection directly under the root), every column plain with
  // kzfield2 "2", kzfield1 the pinyin initials, linkuser, updatetime, activenewtime, the labels
  // (asking through `askCreate`), new activities and pictures inserted and changed ones updated, and
  // the appointments when a new rule was given. On success the record takes the key and the new
  // entries their ids, so saving again inserts nothing twice. A record failing CheckContact is
  // refused with its message; the tree, when loaded, follows.
  Result<SaveContactOutcome> saveContact(ContactRecord& record, std::optional<qint64> selected = {},
                                         const AskCreateLabel& askCreate = {}, const LabelWarning& warn = {});

  // Activities stored at once (outside the editor's save): the new id; the contact's activenewtime
  // becomes now.
  Result<qint64> addActivity(qint64 contactKey, const ContactActivity& entry);
  // "删除" of any entry, a task entry included (its link row goes; the task stays).
  Status deleteActivity(qint64 activityId);
  Result<QByteArray> attachmentContent(qint64 activityId);
  // "打开": a stored file is written to `tempDir` under its file name; a link gives its path. Fails
  // with "打开失败!文件不存在。" when the file does not exist.
  Result<QString> attachmentFileToOpen(const ContactActivity& entry, const QString& tempDir);
  // "另存为...": the stored bytes or a copy of the linked file to `target`; a target without an
  // extension takes the entry's. Fails with "保存失败!".
  Result<QString> saveAttachmentAs(const ContactActivity& entry, const QString& target);

  // Pictures stored at once: the new id.
  Result<qint64> addPicture(qint64 contactKey, const ContactPicture& picture);
  Status deletePicture(qint64 pictureId);
  Result<QByteArray> pictureContent(qint64 pictureId);

  // The "选择" dialog's candidates: every contact by pinyin initials, names deciphered and trimmed.
  Result<QList<RelatedContact>> relatedCandidates();
  // The combo boxes' stored values.
  Result<ChoiceLists> choiceLists();

 private:
  Result<bool> moveUnder(const QList<qint64>& keys, qint64 targetGroup, bool first);
  Status renumberGroups(qint64 parent);
  Status relevel(qint64 key);

  db::Database& db_;
  Clock clock_;
  ContactTree tree_;
  bool loaded_ = false;
};

inline constexpr char16_t kOpenFailedMessage[] = u"打开失败!文件不存在。";
inline constexpr char16_t kSaveAsFailedMessage[] = u"保存失败!";
inline constexpr char16_t kOverwriteQuestion[] = u"文件已经存在，覆盖吗？";

}  // namespace velora::contacts
