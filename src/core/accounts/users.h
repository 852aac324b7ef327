#pragma once
// Who the users are: the database files under data/, the rules a user name must meet, and the
// contact column captions every session builds.

#include "settings/settings.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velora {

// User names from the *.lcg files of `folder`, in directory order; hidden files and pubinfo.lcg
// are skipped. A name is the whole file name before ".lcg", dots included, so it logs in as listed.
QStringList ListUserDatabases(const QString& folder);
// The listed user whose name equals `name` without regard to letter case; empty when none.
QString FindUserIgnoringCase(const QString& folder, const QString& name);

// Account texts are stored enciphered in 50-character columns: at most 24 GB18030 bytes each.
inline constexpr int kMaxAccountTextBytes = 24;

// Empty when `name` (already trimmed) can name a database file; otherwise the message to show.
// Separators, control and format characters (bidi overrides included) and a leading "." would put
// the file elsewhere, hide it or show it as another name;
// "pubinfo" is the old library file that the upgrade consumes and deletes.
QString UserNameProblem(const QString& name);
// UserNameProblem, and for a name a new user takes (created, or restored under a name not in use)
// no leading "-" either: velora-cli would read such a name as an option. Users named so by an
// older release still log in.
QString NewUserNameProblem(const QString& name);
// Empty when `password` fits the account row; otherwise the message.
QString PasswordProblem(const QString& password);

struct CaptionPair {
  QString column;
  QString caption;
};
// The contact columns with their captions, then field1…field17 with the custom captions when
// config.ini exists.
QList<CaptionPair> ContactCaptionList(const Settings& settings);

}  // namespace velora
