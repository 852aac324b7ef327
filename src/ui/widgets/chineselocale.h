#pragma once
// The whole program speaks Chinese: the default locale (dates, numbers, Qt's own calendars) and
// Qt's own texts (dialog buttons, file dialogs, context menus). Run before any widget is made.

class QCoreApplication;

namespace velora::ui {

// Returns whether Qt's translation was found; the locale is set either way.
bool UseChineseLocale(QCoreApplication& app);

}  // namespace velora::ui
