/*
 * Implements the clickable address label. `setAddress` keeps the address and shows it as the text.
 * Mouse enter and leave switch the underline, and a left-button release inside the label emits
 * `clicked`.
 */
#include "ui/shell/linklabel.h"

#include <QMouseEvent>

namespace velora::ui {

LinkLabel::LinkLabel(const QString& address, QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("color: #0000ee;"));
  setAddress(address);
}

void LinkLabel::setAddress(const QString& address) {
  address_ = address;
  setText(address);
}

// The underline is set on a copy of the current font, so other font settings stay as they are.
void LinkLabel::setUnderlined(bool on) {
  QFont f = font();
  f.setUnderline(on);
  setFont(f);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
  setUnderlined(true);
  QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
  setUnderlined(false);
  QLabel::leaveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the label emits nothing, so pressing and then dragging away cancels the
  // click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

}  // namespace velora::ui
