#pragma once
// What the task editor needs beyond TaskService: the contacts a task can be assigned to (the
// editor's simple chooser over `userinfo`), and the attachment flag of a task kept true to its
// stored files when one is deleted outside a save.

#include "common/result.h"
#include "tasks/taskservice.h"

#include <QList>

namespace velora::db {
class Database;
}

namespace velora::tasks {

// Every contact (not a contact group), its name deciphered where the row is still enciphered
// (`kzfield2` not "2"), in pinyin-initial order as the contact list sorts them.
Result<QList<Assignee>> AssignableContacts(db::Database& db);

// `existfile` of the task follows whether any `dbsxfile` row of it is left.
Status RefreshAttachmentFlag(db::Database& db, qint64 taskId);

}  // namespace velora::tasks
