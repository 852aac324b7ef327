/*
 * A 0–100 progress bar the user sets by clicking, dragging or keys. Every route goes through
 * edit(), which clamps the value and emits valueEdited only when the value actually changes.
 */
#include "ui/tasks/percentbar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace velora::ui {

PercentBar::PercentBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(true);
  setFormat(QStringLiteral("%p%"));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

int PercentBar::valueAt(int x) const {
  // A zero-width bar, for example one not yet laid out, would otherwise divide by zero.
  if (width() <= 0) return 0;
  // Multiplied in 64 bits before dividing so a large x cannot overflow. For example, x 50 on a
  // 200-pixel bar gives 25, and points left of or past the bar clamp to 0 or 100.
  return std::clamp(int(qint64(x) * 100 / width()), 0, 100);
}

void PercentBar::edit(int v) {
  v = std::clamp(v, 0, 100);
  // Repeated keys at an end, or a drag within one percent, change nothing and emit nothing.
  if (v == value()) return;
  setValue(v);
  emit valueEdited(v);
}

void PercentBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) edit(valueAt(int(event->position().x())));
  QProgressBar::mousePressEvent(event);
}

void PercentBar::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) edit(valueAt(int(event->position().x())));
  QProgressBar::mouseMoveEvent(event);
}

// Arrow keys step by one, Page keys by ten, so the bar can be set without a mouse.
void PercentBar::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
      edit(value() - 1);
      return;
    case Qt::Key_Right:
    case Qt::Key_Up:
      edit(value() + 1);
      return;
    case Qt::Key_PageDown:
      edit(value() - 10);
      return;
    case Qt::Key_PageUp:
      edit(value() + 10);
      return;
    case Qt::Key_Home:
      edit(0);
      return;
    case Qt::Key_End:
      edit(100);
      return;
    default:
      QProgressBar::keyPressEvent(event);
  }
}

}  // namespace velora::ui
