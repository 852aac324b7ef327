#pragma once
// Small helpers the account dialogs share: their window flags, centring and button rows.

#include <QList>
#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;
class QWidget;

namespace velora::ui {

// Stays on top, no help button, centred on the screen when shown.
void MakeSmallDialog(QDialog* dialog);
// Centres a top-level window on the screen it is on (or the primary screen).
void CentreOnScreen(QWidget* window);
// A push button that is no default button: Enter belongs to the boxes unless a dialog says so.
QPushButton* MakeDialogButton(const QString& text, const char* objectName, QWidget* parent);
// The buttons right-aligned in a row.
QBoxLayout* ButtonRow(const QList<QPushButton*>& buttons);

}  // namespace velora::ui
