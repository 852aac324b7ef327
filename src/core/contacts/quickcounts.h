#pragma once
// The four quick lists' counts in one pass over the contacts, for the captions the contact view
// shows at load and after changes ("常用人脉(n)" …). Each count is the one ContactService::
// quickListCount gives for its list; a count statement per list would read the wide rows four times.

#include "common/result.h"
#include "contacts/contactservice.h"

#include <QDate>
#include <array>

namespace velora::contacts {

// In the order of QuickList: 常用人脉, 最近联系, 应多联系, 所有人脉.
using QuickListCounts = std::array<int, 4>;
Result<QuickListCounts> CountQuickLists(db::Database& db, const QuickListSettings& settings, const QDate& today);

}  // namespace velora::contacts
