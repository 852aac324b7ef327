/*
 * Shared helpers for building the account dialogs. They cover window flags, centring a window on
 * its screen, buttons that are never the default, and a right-aligned button row.
 */
#include "ui/shell/dialogsupport.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>

namespace velora::ui {

void MakeSmallDialog(QDialog* dialog) {
  dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

void CentreOnScreen(QWidget* window) {
  // The primary screen is used when the window has no screen yet. With neither, the window is not
  // moved.
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // `adjustSize` comes first so `frameGeometry` has the window's final size. Otherwise the centre
  // would be computed from a stale size.
  window->adjustSize();
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

QPushButton* MakeDialogButton(const QString& text, const char* objectName, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QLatin1String(objectName));
  // Both flags are cleared, since an auto-default button would take Enter once it had the focus.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QBoxLayout* ButtonRow(const QList<QPushButton*>& buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

}  // namespace velora::ui
