#pragma once
// What the contact view hands to the desktop or the file system for one contact: the greeting
// e-mail link and the file a single exported card goes to.

#include <QString>

namespace velora::contacts {

// "mailto:" + e-mail + "?body=" + name + ",你好！", each part percent-encoded (the address keeps its
// '@'), so a name or address holding '&', '?', '#' or blanks cannot end or split the link.
QString GreetingMailLink(const QString& email, const QString& name);

// "导出名片": the chosen path itself when its extension is "vcf" (any case); otherwise the chosen
// path followed by the contact's name and ".vcf", the name made fit for a file name (CardFileName).
QString CardExportPath(const QString& chosenPath, const QString& name);

}  // namespace velora::contacts
