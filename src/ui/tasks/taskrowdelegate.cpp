/*
 * Paints a task-tree row in two parts: the style draws the background, check box and subject, and
 * the code then adds marks and a date badge in a strip kept free at the right edge. `marksWidth`
 * decides how wide that strip is from the row's model roles. `paint` draws into exactly that
 * width, placing marks from the right edge leftward and the badge after them. `sizeHint` adds the
 * same width, so the strip never covers the subject; the two must stay in step with the drawing
 * code.
 */
#include "ui/tasks/taskrowdelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "ui/tasks/taskicons.h"
#include "ui/tasks/tasktreemodel.h"

namespace velora::ui {

namespace {

constexpr int kMark = 16;
constexpr int kGap = 2;
constexpr int kBadgePad = 5;
const QColor kMarkPlate(0xf4, 0xf7, 0xfc, 240);

// The badge uses the row font, but never struck out or bold and one point smaller, with 7 pt as
// the floor. For a font sized in pixels, `pointSizeF` is −1, so the floor gives 7.
QFont badgeFont(const QFont& base) {
  QFont f = base;
  f.setStrikeOut(false);
  f.setBold(false);
  f.setPointSizeF(qMax(7.0, base.pointSizeF() - 1));
  return f;
}

}  // namespace

int TaskRowDelegate::marksWidth(const QModelIndex& index, const QFontMetrics& metrics) {
  // Group rows reserve nothing, so `paint` hands them to the style unchanged.
  if (index.data(TaskTreeModel::IsGroupRole).toBool()) return 0;
  const int marks = index.data(TaskTreeModel::MarksRole).toInt();
  const int priority = index.data(TaskTreeModel::PriorityRole).toInt();
  int width = 0;
  for (int flag :
       {TaskTreeModel::NoteMark, TaskTreeModel::AttachmentMark, TaskTreeModel::RepeatMark, TaskTreeModel::ReminderMark})
    if (marks & flag) width += kMark + kGap;
  // The priority slot is counted only for 0–3, matching the range for which `PriorityMarkPixmap`
  // returns a picture.
  if (priority >= 0 && priority <= 3) width += kMark + kGap;
  const QString badge = index.data(TaskTreeModel::DateBadgeRole).toString();
  if (!badge.isEmpty()) width += metrics.horizontalAdvance(badge) + 2 * kBadgePad + kGap;
  // Each mark takes 16 + 2 px, and the badge takes its text width plus 2 × 5 padding plus a 2 px
  // gap. One more gap is added at the edge. A note and a priority with no badge give 18 + 18 + 2 =
  // 38.
  return width == 0 ? 0 : width + kGap;
}

void TaskRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();

  const QFont small = badgeFont(option.font);
  const QFontMetrics smallMetrics(small);
  const int reserved = marksWidth(index, smallMetrics);
  if (reserved == 0) {
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    return;
  }

  // The selection spans the whole row; the subject is cut short before the marks.
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
  QStyleOptionViewItem text = opt;
  // The subject's rect ends where the reserved strip starts, so long subjects are elided before
  // the marks instead of under them.
  text.rect.setRight(opt.rect.right() - reserved);
  style->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // `right` starts one gap in from the edge and moves left with each mark. With two marks it ends
  // at `rect.right()` − 38, the width `marksWidth` reserved.
  int right = opt.rect.right() - kGap;
  const int midY = opt.rect.center().y();
  auto put = [&](const QPixmap& pm) {
    if (pm.isNull()) return;
    right -= kMark;
    painter->drawPixmap(right, midY - kMark / 2 + 1, pm);
    right -= kGap;
  };
  const int marks = index.data(TaskTreeModel::MarksRole).toInt();
  QList<QPixmap> shown;
  if (marks & TaskTreeModel::NoteMark) shown << TaskMarkPixmap(TaskMark::Note);
  if (marks & TaskTreeModel::AttachmentMark) shown << TaskMarkPixmap(TaskMark::Attachment);
  if (marks & TaskTreeModel::RepeatMark) shown << TaskMarkPixmap(TaskMark::Repeat);
  shown << PriorityMarkPixmap(index.data(TaskTreeModel::PriorityRole).toInt());
  if (marks & TaskTreeModel::ReminderMark) shown << TaskMarkPixmap(TaskMark::Reminder);
  // Null pictures (an out-of-range priority) are dropped so they take no slot and do not widen the
  // plate.
  shown.removeIf([](const QPixmap& pm) { return pm.isNull(); });
  // On the blue selection the marks' own colours vanish: they sit on a light plate there.
  if ((opt.state & QStyle::State_Selected) && !shown.isEmpty()) {
    // Three marks give a plate of 3 × 18 − 2 = 52 px plus a 2 px margin each side, ending at the
    // first mark's right edge.
    const int w = int(shown.size()) * (kMark + kGap) - kGap;
    const QRectF plate(right - w - 2, midY - kMark / 2 - 1, w + 4, qMin(kMark + 4, opt.rect.height()));
    QPainterPath path;
    path.addRoundedRect(plate, 4, 4);
    painter->fillPath(path, kMarkPlate);
  }
  // The first picture in `shown` is drawn rightmost, so the note sits at the edge and the reminder
  // is furthest left.
  for (const QPixmap& pm : shown) put(pm);

  const QString badge = index.data(TaskTreeModel::DateBadgeRole).toString();
  if (!badge.isEmpty()) {
    const BadgeColours colours = DateBadgeColours(index.data(TaskTreeModel::DateBadgeStateRole).toInt());
    const int w = smallMetrics.horizontalAdvance(badge) + 2 * kBadgePad;
    // At most two pixels shorter than the row, so the badge never touches the row's top or bottom.
    const int h = qMin(opt.rect.height() - 2, smallMetrics.height() + 2);
    // The badge starts where the last mark left `right`, to the left of all marks.
    const QRectF box(right - w, midY - h / 2.0 + 0.5, w, h);
    QPainterPath path;
    path.addRoundedRect(box, 3, 3);
    painter->fillPath(path, colours.background);
    painter->setFont(small);
    painter->setPen(colours.text);
    painter->drawText(box, Qt::AlignCenter, badge);
  }
  painter->restore();
}

QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // At least 20 px, so a 16 px mark fits with its selection plate (16 + 4).
  size.setHeight(qMax(size.height(), 20));
  size.rwidth() += marksWidth(index, QFontMetrics(badgeFont(option.font)));
  return size;
}

}  // namespace velora::ui
