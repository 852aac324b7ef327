/*
 * Reads the contacts a task can be assigned to and keeps one task's attachment flag matching its
 * stored files, each as a single statement on the database.
 */
#include "tasks/assignablecontacts.h"

#include "crypto/cipher.h"
#include "storage/database.h"

namespace velora::tasks {

Result<QList<Assignee>> AssignableContacts(db::Database& db) {
  QList<Assignee> out;
  const Status st = db.forEach(
      QStringLiteral("select keyid,uname,kzfield2 from userinfo where nodetype=2 order by kzfield1,keyid"), {},
      [&](const db::Row& r) {
        QString name = r.at(1).toString();
        // A kzfield2 of "2" marks a plain name; any other value means uname is still enciphered
        // and is deciphered before trimming.
        if (r.at(2).toString() != u"2") name = CipherField(name, QStringLiteral("uname"), true);
        out << Assignee{r.at(0).toLongLong(), name.trimmed()};
        return true;
      });
  // A failing scan returns only the error and drops any rows already collected.
  if (!st) return Result<QList<Assignee>>::fail(st.error());
  return Result<QList<Assignee>>::ok(std::move(out));
}

Status RefreshAttachmentFlag(db::Database& db, qint64 taskId) {
  // count(*)>0 yields 1 or 0, so existfile is true exactly while some dbsxfile row has rcid equal
  // to the task id.
  return db.exec(
      QStringLiteral("update mytask set existfile=(select count(*)>0 from dbsxfile where rcid=?) where id=?"),
      {taskId, taskId});
}

}  // namespace velora::tasks
