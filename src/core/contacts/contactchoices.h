#pragma once
// The contact editor's remembered choice lists read in one pass over userinfo: the same lists as
// ContactService::choiceLists (text34, text32, text39, text33 from every row; uwkaddress, uzw,
// ubyyx, uzgxl, uzczg, ubybz, utyjx from plain rows; distinct non-empty values in ascending byte
// order), for a window that is made often over a large address book.

#include "common/result.h"
#include "contacts/contactservice.h"

namespace velora::db {
class Database;
}

namespace velora::contacts {

Result<ChoiceLists> ReadChoiceLists(db::Database& db);

}  // namespace velora::contacts
