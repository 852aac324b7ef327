#pragma once
// The address book's own sub-commands of "contacts" (list, add, find), kept beside the file
// sub-commands so each stays small. The login password of NAME comes from the first line of stdin.

#include "cli/cli.h"

#include <QStringList>

namespace velora::cli {

// Runs the sub-command named by ctx.args.first() when it is one of these; `rc` gets its exit code.
bool RunContactsDataCommand(const Context& ctx, int& rc);
// "list NAME", "add NAME --name TEXT …", "find NAME PATTERN".
QStringList ContactsDataUsages();

}  // namespace velora::cli
