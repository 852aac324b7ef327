#pragma once
// Where a reminder's sound lives. Sounds of the data root's res/sound/ are stored by file name
// alone, so they survive a move of the data root; any other sound (or program) keeps its path.

#include "common/apppaths.h"

#include <QString>

namespace velora::tasks {

// The file a stored sound plays: the path as given when it names a file, else its file name under
// res/sound/ of the data root. Empty when neither exists.
QString ResolveReminderSound(const AppPaths& paths, const QString& stored);

// What is stored for a sound chosen at `path`: the bare file name for a file directly in
// res/sound/, else the path unchanged.
QString StoredReminderSound(const AppPaths& paths, const QString& path);

}  // namespace velora::tasks
