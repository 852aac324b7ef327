/*
 * Draws every contact-window picture at run time with QPainter instead of loading image files.
 * There are three kinds: node icons for the tree and list, the importance strip of stars, and the
 * toolbar icons. The small helpers in the unnamed namespace paint into a transparent square pixmap
 * using shapes laid out in a 16-unit box, which is scaled to the requested pixel size. The public
 * functions gather several sizes into a QIcon or a single QPixmap. Node icons and importance
 * pictures are cached in function-local statics, so each distinct picture is painted only once per
 * process.
 */
#include "ui/contacts/contacticons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace velora::ui {

namespace {

// Starts fully transparent so that anything the shapes leave unpainted shows the view's
// background.
QPixmap canvas(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  return pm;
}

// A person in a 16-unit box: head and shoulders.
void drawPerson(QPainter& p, QPointF origin, double scale, QColor colour) {
  // The save/restore pair keeps this function's translate and scale from leaking into later
  // drawing on the same painter, such as the second person of the root icon.
  p.save();
  p.translate(origin);
  p.scale(scale, scale);
  QLinearGradient body(0, 8, 0, 16);
  body.setColorAt(0, colour.lighter(130));
  body.setColorAt(1, colour.darker(115));
  QPainterPath shoulders;
  shoulders.moveTo(1.5, 15.5);
  shoulders.cubicTo(1.5, 10.0, 4.0, 8.8, 8.0, 8.8);
  shoulders.cubicTo(12.0, 8.8, 14.5, 10.0, 14.5, 15.5);
  shoulders.closeSubpath();
  p.setPen(QPen(colour.darker(150), 0.8));
  p.setBrush(body);
  p.drawPath(shoulders);
  QRadialGradient head(7.0, 4.0, 4.5);
  head.setColorAt(0, QColor(0xff, 0xe9, 0xd2));
  head.setColorAt(1, QColor(0xe8, 0xb8, 0x8e));
  p.setBrush(head);
  p.setPen(QPen(QColor(0xa8, 0x74, 0x4c), 0.8));
  p.drawEllipse(QPointF(8.0, 4.8), 3.6, 3.8);
  p.restore();
}

void drawFolder(QPainter& p, double s) {
  p.save();
  p.scale(s, s);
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
  p.restore();
}

QPixmap nodePixmap(int image, int size) {
  QPixmap pm = canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Maps the 16-unit design box onto the pixmap; for example, size 32 gives s = 2, so the head at
  // (8, 4.8) lands at (16, 9.6).
  const double s = size / 16.0;
  switch (image) {
    case 1:  // the root: two people side by side
      // The green person is drawn first, smaller and higher to the right, so the blue one drawn
      // next overlaps it and appears to stand in front.
      drawPerson(p, QPointF(4.5 * s, 0.5 * s), s * 0.72, QColor(0x3f, 0xa0, 0x5a));
      drawPerson(p, QPointF(-0.5 * s, 3.5 * s), s * 0.78, QColor(0x2f, 0x6f, 0xc8));
      break;
    case 7:
      drawFolder(p, s);
      break;
    case 3:
      drawPerson(p, QPointF(0, 0), s, QColor(0x2f, 0x6f, 0xc8));
      break;
    case 4:
      drawPerson(p, QPointF(0, 0), s, QColor(0xd8, 0x4a, 0x86));
      break;
    default:
      drawPerson(p, QPointF(0, 0), s, QColor(0x86, 0x90, 0x9c));
      break;
  }
  return pm;
}

QPolygonF star(QPointF centre, double outer, double inner) {
  QPolygonF poly;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? inner : outer;
    // The ten points alternate between the outer and inner radius, starting straight up (−π/2) and
    // stepping 36°, which gives five tips.
    const double a = -M_PI / 2 + i * M_PI / 5;
    poly << QPointF(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a));
  }
  return poly;
}

QPixmap drawImportance(int level) {
  QPixmap pm(kImportanceWidth, kImportanceHeight);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Four 16-pixel stars two pixels apart fill the 70 pixels exactly.
  for (int i = 0; i < 4; ++i) {
    const QPolygonF shape = star(QPointF(8.0 + i * 18.0, 8.6), 7.4, 3.0);
    // Stars with index below the level are filled. For example, level 2 fills stars 0 and 1 and
    // leaves 2 and 3 pale, and level 0 leaves all four pale.
    if (i < level) {
      QLinearGradient fill(0, 1, 0, 15);
      fill.setColorAt(0, QColor(0xff, 0xd8, 0x4a));
      fill.setColorAt(1, QColor(0xf0, 0x96, 0x10));
      p.setBrush(fill);
      p.setPen(QPen(QColor(0xb8, 0x6a, 0x00), 0.9));
    } else {
      p.setBrush(QColor(0xf2, 0xf4, 0xf7));
      p.setPen(QPen(QColor(0xa6, 0xae, 0xba), 0.9));
    }
    p.drawPolygon(shape);
  }
  return pm;
}

QPixmap toolPixmap(ContactTool tool, int size) {
  QPixmap pm = canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size / 16.0;
  // Draws a green round badge with a white cross centred at (12, 12) in the 16-unit box, so it
  // sits over the lower-right part of the picture drawn before it.
  auto plus = [&] {
    p.save();
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2e, 0x9e, 0x3e));
    p.drawEllipse(QPointF(12.0, 12.0), 4.0, 4.0);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(12.0, 9.8), QPointF(12.0, 14.2));
    p.drawLine(QPointF(9.8, 12.0), QPointF(14.2, 12.0));
    p.restore();
  };
  switch (tool) {
    case ContactTool::NewContact:
      // Shifted one unit left and shrunk to 0.9 so the badge covers less of the person.
      drawPerson(p, QPointF(-1.0 * s, 0), s * 0.9, QColor(0x2f, 0x6f, 0xc8));
      plus();
      break;
    case ContactTool::NewGroup:
      drawFolder(p, s * 0.92);
      plus();
      break;
    case ContactTool::View: {
      // This scale is not wrapped in save/restore because nothing else is drawn on the painter
      // afterwards. It draws three rows, 4.6 units apart, each with a square and a bar.
      p.scale(s, s);
      p.setPen(QPen(QColor(0x3a, 0x4a, 0x60), 0.9));
      for (int r = 0; r < 3; ++r) {
        p.setBrush(QColor(0x5b, 0x8f, 0xd8));
        p.drawRect(QRectF(1.5, 2.0 + r * 4.6, 3.2, 3.2));
        p.setBrush(QColor(0xe8, 0xee, 0xf6));
        p.drawRect(QRectF(6.3, 2.6 + r * 4.6, 8.2, 2.0));
      }
      break;
    }
  }
  return pm;
}

}  // namespace

QIcon ContactNodeIcon(int image) {
  static QHash<int, QIcon> cache;
  // Every unknown image number is folded to 5 before the cache lookup, so all such numbers share
  // one cached icon.
  if (image != 1 && image != 3 && image != 4 && image != 7) image = 5;
  auto it = cache.find(image);
  if (it != cache.end()) return it.value();
  QIcon icon;
  // Four sizes are painted, 16, 24, 32 and 48, so QIcon can choose the nearest size rather than
  // stretching one bitmap.
  for (int size : {16, 24, 32, 48}) icon.addPixmap(nodePixmap(image, size));
  return cache.insert(image, icon).value();
}

QPixmap ImportancePixmap(int level) {
  static QHash<int, QPixmap> cache;
  // Levels outside 1–4 share the level-0 picture, with all four stars empty, so the cache holds at
  // most five entries.
  if (level < 1 || level > 4) level = 0;
  auto it = cache.find(level);
  if (it != cache.end()) return it.value();
  return cache.insert(level, drawImportance(level)).value();
}

QIcon ContactToolIcon(ContactTool tool) {
  QIcon icon;
  // This function has no cache, so each call repaints all four sizes.
  for (int size : {16, 20, 24, 32}) icon.addPixmap(toolPixmap(tool, size));
  return icon;
}

}  // namespace velora::ui
