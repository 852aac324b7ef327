/*
 * Draws the documents view's icons with QPainter at run time rather than loading image files.
 * Every shape is laid out in a 16 by 16 unit space and scaled to the requested pixel size, so one
 * set of paths serves both the 16 and the 32 pixel pictures. A node icon takes a base shape (a
 * book for the root, a folder, or a page) and adds a padlock for the protected states; these icons
 * are cached per index. Toolbar icons reuse the base shapes with a plus, a grid or a calendar
 * leaf, and are painted anew on every call.
 */
#include "ui/documents/docicons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velora::ui {

namespace {

// The back panel with its tab comes first, then a front flap filled with a vertical gradient from
// y 6 to y 14, painted over it with the same pen.
void drawFolder(QPainter& p) {
  QPainterPath back;
  back.moveTo(1.0, 3.0);
  back.lineTo(6.0, 3.0);
  back.lineTo(7.5, 4.8);
  back.lineTo(15.0, 4.8);
  back.lineTo(15.0, 14.0);
  back.lineTo(1.0, 14.0);
  back.closeSubpath();
  p.setPen(QPen(QColor(0xb0, 0x80, 0x20), 0.8));
  p.setBrush(QColor(0xf0, 0xc0, 0x50));
  p.drawPath(back);
  QLinearGradient front(0, 6, 0, 14);
  front.setColorAt(0, QColor(0xff, 0xe2, 0x86));
  front.setColorAt(1, QColor(0xf4, 0xbe, 0x3c));
  QPainterPath flap;
  flap.moveTo(1.0, 14.0);
  flap.lineTo(2.6, 6.6);
  flap.lineTo(15.5, 6.6);
  flap.lineTo(15.0, 14.0);
  flap.closeSubpath();
  p.setBrush(front);
  p.drawPath(flap);
}

// A sheet whose top right corner is cut from (10.5, 1) to (13.5, 4), with four blue text lines
// across it.
void drawPage(QPainter& p) {
  QPainterPath sheet;
  sheet.moveTo(3.0, 1.0);
  sheet.lineTo(10.5, 1.0);
  sheet.lineTo(13.5, 4.0);
  sheet.lineTo(13.5, 15.0);
  sheet.lineTo(3.0, 15.0);
  sheet.closeSubpath();
  p.setPen(QPen(QColor(0x60, 0x70, 0x88), 0.8));
  p.setBrush(Qt::white);
  p.drawPath(sheet);
  p.setPen(QPen(QColor(0x4a, 0x7e, 0xc8), 0.9));
  for (double y : {5.5, 8.0, 10.5, 13.0}) p.drawLine(QPointF(5.0, y), QPointF(11.8, y));
}

void drawBook(QPainter& p) {
  p.setPen(QPen(QColor(0x2a, 0x50, 0x90), 0.8));
  p.setBrush(QColor(0x4a, 0x80, 0xd0));
  p.drawRoundedRect(QRectF(2.0, 1.5, 12.0, 13.0), 1.2, 1.2);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4.5, 3.5, 7.5, 3.0));
}

// A padlock in the lower right quarter, shut or open.
void drawLock(QPainter& p, bool open) {
  p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.1));
  p.setBrush(Qt::NoBrush);
  QPainterPath shackle;
  shackle.moveTo(9.3, 11.0);
  shackle.lineTo(9.3, 9.2);
  // Sweeping −180 degrees from 180 traces the upper half of the ellipse, from the left leg over
  // the top to x 13.7, y 9.2.
  shackle.arcTo(QRectF(9.3, 7.4, 4.4, 3.6), 180, -180);
  // A shut lock brings the right leg down to y 11; an open one leaves it off, so the shackle looks
  // lifted.
  if (!open) shackle.lineTo(13.7, 11.0);
  p.drawPath(shackle);
  p.setPen(QPen(QColor(0x8a, 0x60, 0x00), 0.7));
  // The body starts at y 10.6 and covers the lower ends of the legs. It is green when opened and
  // amber when locked.
  p.setBrush(open ? QColor(0x7c, 0xc8, 0x5a) : QColor(0xf2, 0xb8, 0x1c));
  p.drawRoundedRect(QRectF(8.2, 10.6, 6.8, 5.0), 0.8, 0.8);
}

QPixmap nodePixmap(int image, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Maps the 16 unit space onto the pixmap; for size 32 the factor is 2.
  p.scale(size / 16.0, size / 16.0);
  switch (image) {
    case kDocRootImage:
      drawBook(p);
      break;
    case kDocFolderImage:
    // Locked and opened folders share the folder base. Locked and opened articles fall through to
    // the page.
    case kDocLockedFolderImage:
    case kDocOpenedFolderImage:
      drawFolder(p);
      break;
    default:
      drawPage(p);
  }
  // Indices 3 to 6 get a padlock, and it is drawn open only for 4 and 6.
  if (IsProtectedImage(image)) drawLock(p, IsOpenedImage(image));
  return pm;
}

QPixmap toolPixmap(DocTool tool, int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  switch (tool) {
    case DocTool::NewArticle:
    case DocTool::NewFolder: {
      if (tool == DocTool::NewArticle) drawPage(p); else drawFolder(p);
      // A green plus in the corner.
      p.setPen(QPen(QColor(0x1e, 0x8c, 0x2e), 2.2, Qt::SolidLine, Qt::RoundCap));
      // The plus is centred at (12, 11.5), over the lower right of the base shape.
      p.drawLine(QPointF(12.0, 8.5), QPointF(12.0, 14.5));
      p.drawLine(QPointF(9.0, 11.5), QPointF(15.0, 11.5));
      break;
    }
    case DocTool::View:
      p.setPen(QPen(QColor(0x40, 0x60, 0x90), 0.8));
      p.setBrush(QColor(0xd8, 0xe6, 0xf8));
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) p.drawRect(QRectF(1.5 + c * 7.0, 1.5 + r * 7.0, 6.0, 6.0));
      break;
    case DocTool::Today: {
      p.setPen(QPen(QColor(0x90, 0x20, 0x20), 0.8));
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(1.5, 2.0, 13.0, 12.5), 1.5, 1.5);
      p.setBrush(QColor(0xd0, 0x30, 0x30));
      p.drawRect(QRectF(1.5, 2.0, 13.0, 3.5));
      p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.0));
      QFont f = p.font();
      // The size is in scaled units, so the character grows with the pixmap: 14 pixels in the 32
      // pixel picture.
      f.setPixelSize(7);
      f.setBold(true);
      p.setFont(f);
      p.drawText(QRectF(1.5, 5.5, 13.0, 9.0), Qt::AlignCenter, QStringLiteral("今"));
      break;
    }
  }
  return pm;
}

}  // namespace

QIcon DocNodeIcon(int image) {
  // A function-local static, filled lazily and kept for the rest of the program.
  static QHash<int, QIcon> cache;
  // Any index outside 0 to 6 becomes the article image, so −1 or 9 share the article's cache
  // entry.
  if (image < kDocRootImage || image > kDocOpenedFolderImage) image = kDocArticleImage;
  auto it = cache.find(image);
  if (it != cache.end()) return *it;
  QIcon icon;
  // Two sizes let QIcon pick the closer one for the place it is shown.
  icon.addPixmap(nodePixmap(image, 16));
  icon.addPixmap(nodePixmap(image, 32));
  cache.insert(image, icon);
  return icon;
}

// Not cached: every call paints two new pixmaps.
QIcon DocToolIcon(DocTool tool) {
  QIcon icon;
  icon.addPixmap(toolPixmap(tool, 16));
  icon.addPixmap(toolPixmap(tool, 32));
  return icon;
}

}  // namespace velora::ui
