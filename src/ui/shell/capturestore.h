#pragma once
// Pages and texts from the web-capture entry kept as articles of the logged-in user.

#include "platform/webcapture.h"

namespace velora {
class AppPaths;
namespace db {
class Database;
}
}  // namespace velora

namespace velora::ui {

class ShellController;

// A new article in `folder` (0: directly under the documents root): the page read by its own
// charset, the pictures that came with it taken into the article's pack (through a private folder under
// AppDir/temp/ that goes afterwards). The new id goes to `storedId` when given.
CaptureOutcome StoreCapture(db::Database& db, const AppPaths& paths, const CapturedPage& page, qint64 folder = 0,
                            qint64* storedId = nullptr);

// The program's sink: the session's database; refused while nobody is logged in.
CaptureSink DocumentCaptureSink(ShellController& shell);

}  // namespace velora::ui
