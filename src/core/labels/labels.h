#pragma once
// Free-form labels of contacts, documents, memos and tasks: four independent sets, each a catalogue
// of names and a table of (item, name) links. A label is known by its name alone.
//
// The windows keep no SQL: they read and replace an item's labels here, ask the "not found" question
// through a callback, and run the label picker's list logic and deletion here.

#include "common/result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velora {

namespace db {
class Database;
}

enum class LabelSet { Contacts, Documents, Memos, Tasks };

// Where a set lives.
struct LabelTables {
  QString catalogue;      // userplaces / docplaces / noteplaces / taskplaces
  QString catalogueName;  // placename (contacts) / placesname
  QString links;          // userlinkplace / doclinkplace / notelinkplace / tasklinkplace
  QString linkItem;       // keyid / docid / noteid / taskid
  QString linkName;       // placename
};
const LabelTables& LabelTablesOf(LabelSet set);

// The caption of the first entry of the task and memo label menus; it can never be a document,
// memo or task label.
inline constexpr char16_t kAllLabelsCaption[] = u"全部";

// Texts the windows show, exactly as the program words them.
QString LabelNotFoundQuestion(const QString& name);  // "标签 <name> 没有找到，添加新的标签吗？"
QString ReservedLabelWarning(const QString& name);   // "不能添加标签 <name>！"
inline constexpr char16_t kLabelPickerCaption[] = u"选择标签";
inline constexpr char16_t kDeleteTickedLabelsQuestion[] = u"确定删除选中的标签吗？";

// Label text as editors show it: each name followed by one blank. A name that the label-text rule
// would not read back as itself (blanks, control characters or a comma inside it, or a leading
// double quote) is written quoted, with its double quotes doubled, so reading an item's labels and
// saving them again never splits or alters a name.
QString FormatLabelName(const QString& name);
QString LabelTextOf(const QStringList& names);

// The item's labels as label text. Contacts list each name once, in name order; the other sets list
// their links in the order they were made.
Result<QString> ReadLabelText(db::Database& db, LabelSet set, qint64 itemKey);
Result<QStringList> ReadLabelNames(db::Database& db, LabelSet set, qint64 itemKey);

// The names for a label tree or menu: contacts grouped (each once), the other sets ordered by name
// and taken as stored (a name stored twice is listed twice).
Result<QStringList> LoadLabelNames(db::Database& db, LabelSet set);

// Refuses label text holding a name longer than the set's columns hold (counted in characters, as
// the columns count): "标签“<name>”太长，不能超过<N>个字符！" for the first such name. Callers check
// before anything is written, so an over-long name is never dropped quietly.
Status CheckLabelLengths(LabelSet set, const QString& labelText);

// The answer to LabelNotFoundQuestion.
enum class CreateLabelAnswer { Yes, No, Cancel };
using AskCreateLabel = std::function<CreateLabelAnswer(const QString& name)>;
// Shows a warning (ReservedLabelWarning) at the moment it arises, before the next question.
using LabelWarning = std::function<void(const QString& message)>;

struct LabelAttachOutcome {
  bool ok = true;                 // false after Cancel or when the run failed as a whole
  bool cancelled = false;         // the user pressed Cancel; links made before it were kept
  bool catalogueChanged = false;  // a label was created (also in a run ended by Cancel)
  // Whether the owning view rebuilds its label tree or menu: documents, memos and tasks whenever the
  // catalogue changed; contacts only when a label was added and the run was not cancelled.
  bool refreshLabelList = false;
  QStringList warnings;           // every warning shown (also given to the LabelWarning callback)
  QStringList skippedNames;       // names whose rows the database refused
  QString error;                  // a database failure that undid the whole run; empty otherwise
};

// Replaces the item's links by the names in the label text, asking before each unknown name is
// created. Documents, memos and tasks: a blank text changes nothing; otherwise the item's links go
// first, "全部" cannot be created, and a name already linked is not linked again. Contacts: the links
// always go first (a blank text removes them all), no name is reserved and every accepted name is
// linked. Names are trimmed of blanks and control characters; an empty name is ignored.
// Every name travels as a bound parameter, so any character (a double quote included) is stored as
// typed. Every question is asked before anything is written, so no transaction waits on a dialog;
// the changes then go in one transaction, Cancel keeping the links accepted before it.
// With no askCreate, unknown names are left out (as if answered No). A name longer than the columns
// hold fails the whole run (CheckLabelLengths) before any question is asked or anything written.
LabelAttachOutcome AttachLabels(db::Database& db, LabelSet set, const QString& labelText, qint64 itemKey,
                                const AskCreateLabel& askCreate, const LabelWarning& warn = {});

// --- The label picker ("选择标签") ---

// The catalogue as the picker lists it: contacts grouped by name, the others as stored.
Result<QStringList> LabelPickerEntries(db::Database& db, LabelSet set);
// Which entries are ticked on opening for the caller's label text: every entry whose caption equals
// one of the parsed names, scanning from the top and stopping as soon as as many entries are ticked
// as there are names. One flag per entry.
QList<bool> TickedEntries(const QStringList& entries, const QString& labelText);
// "确定": the ticked captions in list order as label text.
QString PickerResultText(const QStringList& entries, const QList<bool>& ticked);
// "删除选择标签": each name loses its links and its catalogue rows, in one transaction. The picker's
// "取消" afterwards does not bring them back.
Status DeleteLabels(db::Database& db, LabelSet set, const QStringList& names);

// --- Items carrying one label ---

// Keys of the items linked to the label: contacts (not groups) most read first; documents in the
// order their links were made; memos by update time; tasks by id. Each key once.
Result<QList<qint64>> ItemsWithLabel(db::Database& db, LabelSet set, const QString& name);

}  // namespace velora
