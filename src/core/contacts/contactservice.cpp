/*
 * Serves the contact book from userinfo: it keeps an in-memory tree of groups and contacts, reads
 * one contact whole for the editor, and writes it back with its activities, pictures, reminders
 * and labels. load() fills the tree and sets loaded_, and refreshNode and saveContact keep the
 * tree current afterwards. A save checks the record and asks about unknown labels before opening
 * one transaction for all of its writes, and it copies new keys and ids into the record and tree
 * only after that transaction succeeds. Attachments and pictures hold either bytes in the database
 * or a path read from disk.
 */
#include "contacts/contactservice.h"

#include "accounts/users.h"
#include "common/filesafety.h"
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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace velora::contacts {

namespace {

// Message used when an attachment cannot be prepared for opening.
QString kOpenFailed() { return QStringLiteral("打开失败!"); }

// An invalid time binds as a null value, so the column is stored as NULL.
QVariant dateTimeParam(const QDateTime& t) { return t.isValid() ? QVariant(t) : QVariant(); }
// Empty text gives an invalid time without calling the parser; openContact reads every stored time
// through this function.
QDateTime readDateTime(const QString& text) { return text.isEmpty() ? QDateTime() : db::parseDateTime(text); }

// Written whole and renamed into place; a device or folder under the name is refused.
Status writeFile(const QString& target, const QByteArray& content, const QString& failure) {
  // The underlying error follows the given failure text on a new line.
  if (Status st = WriteReplacingFile(target, content); !st) return Status::fail(failure + u'\n' + st.error());
  return Status::ok();
}

std::optional<QByteArray> readFile(const QString& path) {
  QFile f(path);
  // A file that cannot be opened gives no value, while an empty file gives an empty array, so
  // callers can tell the two apart.
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ContactService: loading and lists

ContactService::ContactService(db::Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {}

// When a clock is supplied, every stamp comes from it, so saves and read counts can run at a fixed
// time.
QDateTime ContactService::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

// Clearing loaded_ first means a failed scan leaves it false; refreshNode then calls load again,
// and saveContact places new contacts from the database.
Status ContactService::load() {
  tree_.clear();
  loaded_ = false;
  // Example: a row stored at level 3 under group 5 stays there only if group 5 is in the tree at
  // depth 2.
  auto place = [this](ContactEntry e, qint64 storedParent, qint64 storedLevel) {
    qint64 parent = 0;
    // Under the stored parent only when that group sits one level up; otherwise under the root.
    if (storedLevel > 1 && storedParent != 0) {
      const ContactEntry* p = tree_.node(storedParent);
      if (p && p->isGroup() && tree_.depthOf(storedParent) == storedLevel - 1) parent = storedParent;
    }
    tree_.append(std::move(e), parent);
  };
  // Groups are read first in level order, so a parent group is already placed when its children
  // arrive. Columns 2 and 3 of kEntryColumns give the stored parent and level.
  Status st = db_.scan(QStringLiteral("select ") + kEntryColumns +
                           QStringLiteral(" from userinfo where nodetype=1 order by nodelevel,nodeindex,keyid"),
                       {}, [&](const db::RowView& r) {
                         place(entryOf(r, true), r.integer(2), r.integer(3));
                         return true;
                       });
  if (!st) return st;
  // Contacts come next, ordered by kzfield1, the name initials that saveContact writes, so
  // contacts under one group appear in initials order.
  st = db_.scan(QStringLiteral("select ") + kEntryColumns +
                    QStringLiteral(" from userinfo where nodetype=2 order by kzfield1,keyid"),
                {}, [&](const db::RowView& r) {
                  place(entryOf(r, true), r.integer(2), r.integer(3));
                  return true;
                });
  if (!st) return st;
  // loaded_ is set only after both scans succeed.
  loaded_ = true;
  return Status::ok();
}

// Before a successful load there is nothing to patch, so the whole tree is read instead.
Status ContactService::refreshNode(qint64 key) {
  if (!loaded_) return load();
  std::optional<ContactEntry> entry;
  qint64 storedParent = 0;
  Status st = db_.scan(QStringLiteral("select ") + kEntryColumns + QStringLiteral(" from userinfo where keyid=?"), {key},
                       [&](const db::RowView& r) {
                         entry = entryOf(r, true);
                         storedParent = r.integer(2);
                         // Returning false stops the scan after the first row.
                         return false;
                       });
  if (!st) return st;
  // A key with no row is dropped from the tree if present; not finding it is not an error.
  if (!entry) {
    if (tree_.node(key)) tree_.remove(key);
    return Status::ok();
  }
  // A node already in the tree is replaced in place and keeps its position and parent, even if the
  // stored parent changed.
  if (ContactEntry* n = tree_.node(key)) {
    *n = *entry;
    return Status::ok();
  }
  const ContactEntry* p = tree_.node(storedParent);
  // A new row goes under its stored parent when that parent is a group in the tree, otherwise
  // under the root; unlike load(), the stored level is not compared.
  tree_.append(*entry, p && p->isGroup() ? storedParent : 0);
  return Status::ok();
}

// ---------------------------------------------------------------------------------------------
// The editor

Result<ContactRecord> ContactService::openContact(qint64 key, bool countRead) {
  using R = Result<ContactRecord>;
  // Reads every column, since the editor needs fields beyond kEntryColumns. A missing key and a
  // group key fail in the same way.
  auto rows = db_.query(QStringLiteral("select * from userinfo where keyid=?"), {key});
  if (!rows) return R::fail(rows.error());
  if (rows->isEmpty() || rows->first().integer(QStringLiteral("nodetype")) == kGroupNode)
    return R::fail(missingContact(key));
  const db::Row& r = rows->first();
  ContactRecord c;
  c.key = key;
  c.readCount = int(r.integer(QStringLiteral("readcount")));
  // Counting a read adds one in the database, where a NULL count becomes 1 through coalesce, and
  // mirrors it in the returned record. A failed update fails the whole open.
  if (countRead) {
    if (Status st = db_.exec(QStringLiteral("update userinfo set readcount=coalesce(readcount,0)+1 where keyid=?"), {key});
        !st)
      return R::fail(st.error());
    ++c.readCount;
  }
  // Only rows whose kzfield2 equals the plain marker are read with enciphered false; any other
  // kzfield2 value counts as enciphered.
  c.wasPlain = r.text(QStringLiteral("kzfield2")) == plainMarker();
  const bool enciphered = !c.wasPlain;
  for (const QString& column : ContactTextColumns()) {
    // Only text columns present in the row are filled, so a column missing from the table is
    // absent from the record.
    if (r.has(column)) c.values.insert(column, shown(r.text(column), column, enciphered));
  }
  // A NULL importance reads as -1.
  c.importance = r.isNull(QStringLiteral("ulevel")) ? -1 : int(r.integer(QStringLiteral("ulevel")));
  // The raw birthday text is kept beside the parsed date, so text that does not parse survives a
  // save through birthdayText.
  c.birthdayText = r.text(QStringLiteral("uhsr")).trimmed();
  c.birthday = readDateTime(c.birthdayText).date();
  // The birthday is lunar only when udtfmt equals kLunarFormat exactly; anything else reads as
  // solar.
  c.lunarBirthday = r.text(QStringLiteral("udtfmt")) == S(kLunarFormat);
  c.showBirthday = r.integer(QStringLiteral("uisalart")) != 0;
  // Unlike the birthday, the anniversary passes through shown before it is parsed.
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
  // The reminder text is the uxy value, already deciphered above, not a separate column.
  c.storedReminder.text = c.value(QStringLiteral("uxy"));

  auto labels = ReadLabelText(db_, LabelSet::Contacts, key);
  if (!labels) return R::fail(labels.error());
  c.labelText = *labels;

  // Rows whose typestr is '人脉' are left out. A NULL typestr is kept and, since it matches neither
  // '活动' nor '任务', becomes an attachment.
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
                         // typeint 10 marks a link; any other value counts as a stored file,
                         // matching the 10 and 11 written by saves.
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

// Without an ask callback no question is put, and every new label later counts as No.
Result<LabelAnswers> askLabelsFirst(db::Database& db, const QString& labelText, const AskCreateLabel& ask) {
  LabelAnswers answers;
  if (!ask) return Result<LabelAnswers>::ok(answers);
  auto known = LoadLabelNames(db, LabelSet::Contacts);
  if (!known) return Result<LabelAnswers>::fail(known.error());
  // Names are compared exactly after trimming, and each unknown name is asked about once, even if
  // the text lists it twice.
  const QSet<QString> have(known->cbegin(), known->cend());
  for (const QString& raw : ParseLabelText(labelText.trimmed())) {
    const QString name = raw.trimmed();
    if (name.isEmpty() || have.contains(name) || answers.byName.contains(name)) continue;
    const CreateLabelAnswer a = ask(name);
    answers.byName.insert(name, a);
    // Cancel stops the questions; names after it have no answer, so the lookup in saveContact
    // hands them No.
    if (a == CreateLabelAnswer::Cancel) break;
  }
  return Result<LabelAnswers>::ok(answers);
}

}  // namespace

Result<SaveContactOutcome> ContactService::saveContact(ContactRecord& record, std::optional<qint64> selected,
                                                       const AskCreateLabel& askCreate, const LabelWarning& warn) {
  using R = Result<SaveContactOutcome>;
  // A record that fails CheckContact never reaches the database, and the failure carries the
  // check's message.
  const ContactCheck check = CheckContact(record);
  if (!check.ok()) return R::fail(check.message);
  // If the label names cannot be loaded, the save fails before anything is written.
  auto answers = askLabelsFirst(db_, record.labelText, askCreate);
  if (!answers) return R::fail(answers.error());

  // One stamp serves the insert time, the update time, the reminders and the record afterwards, so
  // all of them agree.
  const QDateTime stamp = now();
  const QString name = record.name().trimmed();
  SaveContactOutcome out;
  // Activities and pictures are edited as copies. Ids set inside the transaction reach the record
  // only after it succeeds, so a failed save leaves the record's entries as they were.
  QList<ContactActivity> activities = record.activities;
  QList<ContactPicture> pictures = record.pictures;
  // With a new reminder, its rule and text replace the stored ones; without one, the stored rule
  // and the current uxy value are written back unchanged.
  schedule::StoredReminderRule rule = record.newReminder ? schedule::ReadReminderRule(*record.newReminder)
                                                         : record.storedReminder;
  QString reminderText = record.newReminder ? record.newReminder->text : record.value(QStringLiteral("uxy"));
  // Only columns the table really has are written. Their names are lowercased to match
  // ContactTextColumns, and a failed column read gives an empty set, so then no text column is
  // written.
  const QSet<QString> tableColumns = [this] {
    QSet<QString> s;
    for (const QString& c : db_.columnNames(QStringLiteral("userinfo")).valueOr({})) s.insert(c.toLower());
    return s;
  }();

  const Status st = db_.transaction([&]() -> Status {
    qint64 key = record.key;
    bool exists = false;
    // A positive key that names a group fails. A key that names no row is treated as new, and the
    // contact gets a fresh key.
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
      // With no selection, the contact goes to the root at level 1 and index 0.
      if (selected) {
        // With the tree loaded, the new contact goes last among the children of groupOf(selected):
        // a parent with 4 children gives index 5 and level depthOf(parent)+1.
        if (loaded_) {
          parent = tree_.groupOf(*selected);
          level = tree_.depthOf(parent) + 1;
          index = int(tree_.childrenOf(parent).size()) + 1;
        } else {
          // Without the tree, the placement is read from the database: a selected contact sends
          // the new one to its stored parent, and a selection with no row sends it to the root.
          parent = *selected;
          auto sel = db_.query(QStringLiteral("select nodetype,nodeparentkey from userinfo where keyid=?"), {parent});
          if (!sel) return Status::fail(sel.error());
          if (sel->isEmpty()) parent = 0;
          else if (sel->first().integer(QStringLiteral("nodetype")) != kGroupNode)
            parent = sel->first().integer(QStringLiteral("nodeparentkey"));
          auto lv = db_.scalar(QStringLiteral("select nodelevel from userinfo where keyid=?"), {parent});
          if (!lv) return Status::fail(lv.error());
          // The root is level 1, whatever the level query returned for key 0.
          level = parent == 0 ? 1 : int(lv->toLongLong()) + 1;
          auto n = db_.scalar(QStringLiteral("select count(*) from userinfo where nodeparentkey=?"), {parent});
          if (!n) return Status::fail(n.error());
          // The index is one more than the number of rows stored under that parent, groups and
          // contacts alike.
          index = int(n->toLongLong()) + 1;
        }
      }
      // The row starts with a read count of 1 and the insert time. Every other field comes from
      // the update below, which serves new and existing contacts alike.
      if (Status s = db_.exec(QStringLiteral("insert into userinfo (nodetype,readcount,inserttime,nodeparentkey,"
                                             "nodelevel,nodeindex) values (2,1,?,?,?,?)"),
                              {QVariant(stamp), parent, level, index});
          !s)
        return s;
      key = db_.lastInsertId();
      out.created = true;
      // out.group is where the tree node is appended after the commit.
      out.group = parent;
    }
    out.key = key;

    QStringList sets;
    Params params;
    // Columns and values are collected in the same order, and the key is bound last for the where
    // clause.
    auto set = [&](const QString& column, const QVariant& value) {
      sets << column + QStringLiteral("=?");
      params << value;
    };
    for (const QString& column : ContactTextColumns()) {
      if (!tableColumns.contains(column)) continue;
      // uxy holds the reminder text, so it takes reminderText rather than the record's value.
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
    // The key goes after every set value, to fill the final placeholder. Among those values, a
    // valid birthday is written as a date and otherwise as the trimmed raw text. kzfield1 gets the
    // name initials that load() and relatedCandidates sort by, and kzfield2 gets the plain marker
    // so later reads skip deciphering. A missing latest activity or reminder time is stored as
    // NULL.
    params << key;
    if (Status s = db_.exec(QStringLiteral("update userinfo set ") + sets.join(u',') + QStringLiteral(" where keyid=?"),
                            params);
        !s)
      return s;

    // Stored activities (id not 0) are rewritten only when marked changed, and then only their
    // title and date.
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
        // A stored attachment uses the bytes already held, or else reads its title path. If that
        // read fails, the entry is listed in skippedFiles and left unsaved, without failing the
        // save. A link stores NULL bytes with typeint 10; a stored file gets typeint 11.
        case ActivityKind::Attachment: {
          QVariant bytes;
          if (a.storedFile) {
            if (!a.content.isEmpty()) {
              bytes = a.content;
            } else if (auto data = readFile(a.title)) {
              bytes = *data;
            } else {
              out.skippedFiles << a.title;
              // continue skips both the status check and the id, so the entry keeps id 0 and is
              // tried again on the next save.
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
      // The new id marks the entry as stored for the next save.
      a.id = db_.lastInsertId();
    }

    for (ContactPicture& p : pictures) {
      // Pictures already stored are never rewritten.
      if (p.id != 0) continue;
      // Bytes come from the path only when none are held; as with attachments, an unreadable file
      // is listed and skipped.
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

    // Appointments are rebuilt only when a new reminder was given.
    if (record.newReminder) {
      auto made = schedule::RebuildContactReminders(db_, key, *record.newReminder, stamp);
      if (!made) return Status::fail(made.error());
      out.appointments = *made;
    }

    const LabelAnswers& given = *answers;
    // Labels are attached inside the transaction, using the answers gathered earlier; a name
    // without an answer counts as No, and any error text fails the whole save.
    out.labels = AttachLabels(
        db_, LabelSet::Contacts, record.labelText.trimmed(), key,
        [&](const QString& n) { return given.byName.value(n, CreateLabelAnswer::No); }, warn);
    if (!out.labels.error.isEmpty()) return Status::fail(out.labels.error);
    return Status::ok();
  });
  if (!st) return R::fail(st.error());

  // Stored: the record follows, so a second save inserts nothing again.
  record.key = out.key;
  // Saved attachments drop their bytes, since the database now holds them and attachmentContent
  // reads them back; entries still at id 0 keep their bytes for the next try.
  for (ContactActivity& a : activities) {
    a.changed = false;
    if (a.id != 0) a.content.clear();
  }
  record.activities = activities;
  record.pictures = pictures;
  // The record now matches what was written: the reminder text and rule, the update time, plain
  // storage and a birthday in date form.
  record.setValue(QStringLiteral("uxy"), reminderText);
  record.storedReminder = rule;
  record.storedReminder.text = reminderText;
  record.newReminder.reset();
  record.updated = stamp;
  record.wasPlain = true;
  if (record.birthday.isValid()) record.birthdayText = db::formatDate(record.birthday);
  // A new contact also takes the insert time and the read count of 1 that the insert wrote.
  if (out.created) {
    record.inserted = stamp;
    record.readCount = 1;
  }
  // With a loaded tree, the node is rebuilt from the record; when uemail is blank, the e-mail
  // falls back to text1.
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
    // An existing node is replaced where it stands; a new one is appended under the group chosen
    // at insert.
    if (ContactEntry* n = tree_.node(out.key)) *n = e;
    else tree_.append(e, out.group);
  }
  return R::ok(out);
}

// Adds one activity and moves the contact's latest-activity time in a single transaction. Unlike
// saveContact, this call fails when a stored file cannot be read.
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
    // Attachments always get the type '附件'. typeint and the task link are bound only where they
    // apply and are NULL otherwise.
    const QString type = entry.kind == ActivityKind::Attachment ? QStringLiteral("附件") : entry.typeText();
    const QVariant typeInt = entry.kind == ActivityKind::Attachment ? QVariant(entry.storedFile ? 11 : 10) : QVariant();
    const QVariant link = entry.kind == ActivityKind::Task ? QVariant(entry.taskId) : QVariant();
    if (Status s = db_.exec(QStringLiteral("insert into useraction (useruid,titlemsg,typestr,typeint,createdate,linkid,"
                                           "fjfile) values (?,?,?,?,?,?,?)"),
                            {contactKey, entry.title, type, typeInt, entry.dateText, link, bytes});
        !s)
      return s;
    id = db_.lastInsertId();
    // activenewtime takes now(), not the entry's dateText.
    return db_.exec(QStringLiteral("update userinfo set activenewtime=? where keyid=?"), {QVariant(now()), contactKey});
  });
  if (!st) return Result<qint64>::fail(st.error());
  return Result<qint64>::ok(id);
}

// Deletes by activity id alone, without looking at the contact.
Status ContactService::deleteActivity(qint64 activityId) {
  return db_.exec(QStringLiteral("delete from useraction where id=?"), {activityId});
}

// A missing row gives the open-failed message; otherwise the result is the bytes of fjfile.
Result<QByteArray> ContactService::attachmentContent(qint64 activityId) {
  auto rows = db_.query(QStringLiteral("select fjfile from useraction where id=?"), {activityId});
  if (!rows) return Result<QByteArray>::fail(rows.error());
  if (rows->isEmpty()) return Result<QByteArray>::fail(S(kOpenFailedMessage));
  return Result<QByteArray>::ok(rows->first().blob(QStringLiteral("fjfile")));
}

// A saved, stored attachment is written into tempDir under the last part of its title, replacing
// any file of that name, and that copy is opened; links and unsaved entries open their title path.
// Either way, the result must be an existing regular file.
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
  // When the target has no extension, the title's extension is added: target 'copy' with title
  // 'report.pdf' writes 'copy.pdf'.
  if (QFileInfo(target).suffix().isEmpty() && !suffix.isEmpty()) path += u'.' + suffix;
  QByteArray content;
  if (entry.id != 0 && entry.storedFile) {
    auto bytes = attachmentContent(entry.id);
    // Any read failure, from the database or from disk, gives the save-as message; the returned
    // path is the one actually written.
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

// The file is read before the contact is checked, so a bad path fails with the open message even
// for a missing contact. The insert is a single statement.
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

// Lists every contact in stored initials order, then by key. Each name is deciphered unless the
// plain marker is set, and then trimmed.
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

// Gives the distinct non-empty values of each column, one query per column. allRows take values
// from every row, and plainRows only from rows whose kzfield2 is '2'.
Result<ChoiceLists> ContactService::choiceLists() {
  static const QStringList allRows = {QStringLiteral("text34"), QStringLiteral("text32"), QStringLiteral("text39"),
                                      QStringLiteral("text33")};
  static const QStringList plainRows = {QStringLiteral("uwkaddress"), QStringLiteral("uzw"),   QStringLiteral("ubyyx"),
                                        QStringLiteral("uzgxl"),      QStringLiteral("uzczg"), QStringLiteral("ubybz"),
                                        QStringLiteral("utyjx")};
  ChoiceLists out;
  auto read = [&](const QString& column, bool plainOnly) -> Status {
    QStringList values;
    // Column names are joined into the SQL text and come only from the two fixed lists above. NULL
    // values fail the <>'' test and are left out, and group by gives each value once.
    const Status st = db_.scan(QStringLiteral("select ") + column + QStringLiteral(" from userinfo where ") + column +
                                   QStringLiteral("<>''") + (plainOnly ? QStringLiteral(" and kzfield2='2'") : QString()) +
                                   QStringLiteral(" group by ") + column,
                               {}, [&](const db::RowView& r) {
                                 values << r.text(0);
                                 return true;
                               });
    // The list is stored even when the scan fails, but the caller then returns the error.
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
