#pragma once
// Paints one row of a task tree: the check box and the subject as the style draws them, then at the
// right edge, from right to left, the note, attachment, repeat, priority and reminder marks and the
// date badge with the end date. Group captions are painted as plain (bold, blue) text.

#include <QStyledItemDelegate>

namespace velora::ui {

class TaskRowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Width the marks and the badge of a row take at the right edge.
  static int marksWidth(const QModelIndex& index, const QFontMetrics& metrics);
};

}  // namespace velora::ui
