#pragma once
// The whole program speaks Chinese: the default locale (dates, numbers, Qt's own calendars) and
// Qt's own texts (dialog buttons, file dialogs, context menus). Run before any widget is made.

#include <QString>

class QCoreApplication;

namespace velora::ui {

// Before the application object exists: Qt's file dialogs write dates in the system locale's
// form, so unless the user's environment already asks for Chinese (or fixes every category
// with LC_ALL) dates and times follow the Chinese form.
void PreferChineseDates();

// Returns whether Qt's translation was found; the locale is set either way.
bool UseChineseLocale(QCoreApplication& app);

// The Chinese of Qt's texts that its own translation lacks (the file type column of the file
// dialogs); empty when there is none.
QString MissingQtText(const char* context, const char* source);

}  // namespace velora::ui
