#pragma once
// The "照片" page of the contact editor: a strip of 100 × 100 thumbnails (blue frame when selected,
// silver otherwise, red bold captions) under a viewer that shows the chosen picture fitted
// ("合适大小") or at its own size ("实际大小"). Pictures are always scaled with their aspect ratio.

#include <QImage>
#include <QList>
#include <QScrollArea>
#include <QSize>
#include <QRect>
#include <QString>
#include <QListWidget>

class QLabel;

namespace velora::ui {

inline constexpr int kThumbnailCell = 100;
inline constexpr int kThumbnailFit = 96;

// The picture's size scaled into `box` with its aspect kept: a wider-than-tall picture fills the
// width, any other the height. Empty for an empty picture.
QSize FitThumbnailSize(const QSize& picture, const QSize& box = QSize(kThumbnailFit, kThumbnailFit));
// Where that scaled picture lies in `box`: centred the other way.
QRect ThumbnailPlacement(const QSize& picture, const QSize& box = QSize(kThumbnailFit, kThumbnailFit));
// The viewer's fitted size: the viewer's width − 2 and the height scaled; when that is higher than
// the viewer, the viewer's height and the width scaled.
QSize FitViewerSize(const QSize& picture, const QSize& viewer);
// The 96 × 96 thumbnail image (transparent around the fitted picture).
QImage MakeThumbnail(const QImage& picture);

// The viewer above the strip.
class PhotoViewer : public QScrollArea {
  Q_OBJECT
 public:
  explicit PhotoViewer(QWidget* parent = nullptr);
  void setPicture(const QImage& picture);  // shown fitted
  void fit();                              // "合适大小"
  void actualSize();                       // "实际大小"
  bool isFitted() const { return fitted_; }
  QSize shownSize() const;                 // the picture as drawn now
  const QImage& picture() const { return picture_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void redraw();
  QImage picture_;
  QLabel* label_ = nullptr;
  bool fitted_ = true;
};

// The strip: one item per picture, left to right.
class PhotoStrip : public QListWidget {
  Q_OBJECT
 public:
  explicit PhotoStrip(QWidget* parent = nullptr);
  // Appends a picture; `image` may be null (a file that did not decode), which shows an empty frame.
  void addPicture(const QString& caption, const QImage& image);
};

}  // namespace velora::ui
