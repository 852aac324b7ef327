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

// A new article directly under the documents root: the page read by its own charset, its pictures
// taken into the article's pack (through a private folder under AppDir/temp/ that goes afterwards).
CaptureOutcome StoreCapture(db::Database& db, const AppPaths& paths, const CapturedPage& page);

// The program's sink: the session's database; refused while nobody is logged in.
CaptureSink DocumentCaptureSink(ShellController& shell);

}  // namespace velora::ui
