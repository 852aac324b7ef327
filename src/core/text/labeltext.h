#pragma once
// The label-text rule: names separated by blanks or commas, a quoted name may hold blanks.

#include <QString>
#include <QStringList>

namespace velora {

// Characters 1–32 separate names; "..." quotes a name ("" inside stands for one quote);
// one comma after a name is consumed with the blanks around it; ",," yields an empty name.
QStringList ParseLabelText(const QString& text);

// Each name followed by one blank, as editors show a label set.
QString JoinLabelText(const QStringList& names);

}  // namespace velora
