/*
 * Sizes, draws and shows contact pictures: free functions work out aspect-keeping fits for
 * thumbnails and for the viewer, MakeThumbnail renders a picture into a fixed transparent square,
 * and a private delegate paints each strip item from that stored square. PhotoStrip stores each
 * thumbnail under a custom item role that the delegate reads back when painting. PhotoViewer keeps
 * the full picture and rebuilds its label's pixmap whenever the fit mode changes or, while fitted,
 * whenever it is resized.
 */
#include "ui/contacts/contactphotos.h"

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace velora::ui {

namespace {

// Written by PhotoStrip::addPicture and read by StripDelegate::paint, so both sides must use this
// same role.
constexpr int kImageRole = Qt::UserRole + 1;

int scaled(int value, int numerator, int denominator) {
  // Rounded value × numerator ÷ denominator, widened to 64 bits so the product cannot overflow,
  // and never below 1 so a very thin picture keeps one pixel; 0 only for a non-positive
  // denominator. Example: scaled(30, 96, 200) = (2880 + 100) / 200 = 14.
  return denominator <= 0 ? 0 : std::max(1, int((qint64(value) * numerator + denominator / 2) / denominator));
}

QFont captionFont(const QFont& base) {
  QFont f = base;
  f.setBold(true);
  return f;
}

// Frames and captions as the strip draws them.
class StripDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // The caption height is measured with the same bold font that paint uses, so the hint matches
    // what is drawn.
    return QSize(kThumbnailCell + 8, kThumbnailCell + QFontMetrics(captionFont(option.font)).height() + 10);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    const QRect cell = option.rect;
    // The frame is centred horizontally in the cell and sits 2 pixels below its top.
    const QRect frame(cell.left() + (cell.width() - kThumbnailCell) / 2, cell.top() + 2, kThumbnailCell, kThumbnailCell);
    p->fillRect(frame, Qt::white);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    p->setPen(QPen(selected ? QColor(Qt::blue) : QColor(0xC0, 0xC0, 0xC0), 2));
    // Drawn 1 pixel inside the frame so the 2-pixel pen stays within it.
    p->drawRect(frame.adjusted(1, 1, -1, -1));
    const QImage thumb = index.data(kImageRole).value<QImage>();
    if (!thumb.isNull()) {
      // (100 − 96) / 2 = 2 centres the 96-pixel thumbnail in the 100-pixel frame; a null image
      // leaves only the white frame.
      const int inset = (kThumbnailCell - kThumbnailFit) / 2;
      p->drawImage(frame.topLeft() + QPoint(inset, inset), thumb);
    }
    p->setFont(captionFont(option.font));
    p->setPen(Qt::red);
    // The caption takes whatever room is left under the frame, starting 3 pixels below it.
    const QRect text(cell.left(), frame.bottom() + 3, cell.width(), cell.bottom() - frame.bottom() - 3);
    // Eliding in the middle keeps both the start and the end of a long name visible.
    const QString caption = QFontMetrics(p->font()).elidedText(index.data(Qt::DisplayRole).toString(),
                                                               Qt::ElideMiddle, text.width() - 4);
    p->drawText(text, Qt::AlignHCenter | Qt::AlignTop, caption);
    p->restore();
  }
};

}  // namespace

QSize FitThumbnailSize(const QSize& picture, const QSize& box) {
  if (picture.isEmpty() || box.isEmpty()) return {};
  // Example: a 200 × 50 picture in a 96 × 96 box gives width 96 and height scaled(50, 96, 200) =
  // 24, so 96 × 24; the min keeps the height inside a box that is not square.
  if (picture.width() > picture.height())
    return QSize(box.width(), std::min(box.height(), scaled(picture.height(), box.width(), picture.width())));
  // Square and taller pictures fill the height instead: 50 × 200 gives 24 × 96.
  return QSize(std::min(box.width(), scaled(picture.width(), box.height(), picture.height())), box.height());
}

QRect ThumbnailPlacement(const QSize& picture, const QSize& box) {
  const QSize s = FitThumbnailSize(picture, box);
  if (s.isEmpty()) return {};
  // A 96 × 24 fit in a 96 × 96 box lands at (0, 36).
  return QRect(QPoint((box.width() - s.width()) / 2, (box.height() - s.height()) / 2), s);
}

QSize FitViewerSize(const QSize& picture, const QSize& viewer) {
  // A viewer narrower than 3 pixels or with no height gives an empty size, and redraw then falls
  // back to the picture's own size.
  if (picture.isEmpty() || viewer.width() <= 2 || viewer.height() <= 0) return {};
  const int width = viewer.width() - 2;
  const int height = scaled(picture.height(), width, picture.width());
  if (height <= viewer.height()) return QSize(width, height);
  // Example: an 800 × 600 picture in a 402 × 200 viewer first gives 400 × 300, which is too high,
  // so the result is scaled(800, 200, 600) = 267 by 200.
  return QSize(scaled(picture.width(), viewer.height(), picture.height()), viewer.height());
}

QImage MakeThumbnail(const QImage& picture) {
  // Starts fully transparent, so whatever lies outside the placed picture, or the whole square for
  // a null picture, stays clear.
  QImage out(kThumbnailFit, kThumbnailFit, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  const QRect place = ThumbnailPlacement(picture.size());
  if (place.isEmpty()) return out;
  QPainter p(&out);
  // The placement already keeps the aspect ratio, so scaling to exactly that size does not distort
  // the picture.
  p.drawImage(place.topLeft(), picture.scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  return out;
}

PhotoViewer::PhotoViewer(QWidget* parent) : QScrollArea(parent) {
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("photo"));
  label_->setAlignment(Qt::AlignCenter);
  setWidget(label_);
  setAlignment(Qt::AlignCenter);
  // With resizing off, the label keeps its pixmap's size, and scroll bars appear when the actual
  // size is larger than the viewport.
  setWidgetResizable(false);
  setFrameShape(QFrame::StyledPanel);
  setBackgroundRole(QPalette::Base);
}

void PhotoViewer::setPicture(const QImage& picture) {
  picture_ = picture;
  // Every new picture starts out fitted, whatever mode the previous one was in.
  fitted_ = true;
  redraw();
}

void PhotoViewer::fit() {
  fitted_ = true;
  redraw();
}

void PhotoViewer::actualSize() {
  fitted_ = false;
  redraw();
}

QSize PhotoViewer::shownSize() const { return label_->pixmap().isNull() ? QSize() : label_->pixmap().size(); }

void PhotoViewer::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // Only the fitted size depends on the viewport; at actual size a resize needs no redraw.
  if (fitted_) redraw();
}

void PhotoViewer::redraw() {
  if (picture_.isNull()) {
    label_->setPixmap(QPixmap());
    // Shrinking the label to nothing removes any leftover scroll range.
    label_->resize(0, 0);
    return;
  }
  // maximumViewportSize is the room available without scroll bars, so the fit does not change
  // depending on whether scroll bars are showing.
  QSize size = fitted_ ? FitViewerSize(picture_.size(), maximumViewportSize()) : picture_.size();
  if (size.isEmpty()) size = picture_.size();
  // When no scaling is needed, the picture is used as it is.
  const QImage shown = size == picture_.size()
                           ? picture_
                           : picture_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  label_->setPixmap(QPixmap::fromImage(shown));
  label_->resize(shown.size());
}

PhotoStrip::PhotoStrip(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new StripDelegate(this));
  setViewMode(QListView::IconMode);
  setFlow(QListView::LeftToRight);
  setWrapping(false);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSpacing(2);
  const int height = kThumbnailCell + QFontMetrics(captionFont(font())).height() + 14;
  // Adds room for the frame and the horizontal scroll bar, so that bar does not cover the
  // captions.
  setFixedHeight(height + 2 * frameWidth() + horizontalScrollBar()->sizeHint().height() + 4);
}

void PhotoStrip::addPicture(const QString& caption, const QImage& image) {
  auto* item = new QListWidgetItem(caption, this);
  // The thumbnail is built once, here; a null image gives a transparent square that shows as an
  // empty frame.
  item->setData(kImageRole, MakeThumbnail(image));
  item->setToolTip(caption);
}

}  // namespace velora::ui
