/*
 * Draws the program's icons at run time: each icon is a rounded tile filled with a diagonal
 * gradient of one colour, with one bold white character centred on it, rendered at five pixel
 * sizes into one QIcon. ViewIcon takes the colour and character for a view from kLooks by index;
 * ApplicationIcon uses a fixed blue and the letter V.
 */
#include "ui/shell/shellicons.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velora::ui {

namespace {

struct Look {
  QColor colour;
  char16_t glyph;
};

// One colour and one character per view: 今 日 任 人 记 讯 备.
constexpr Look kLooks[] = {
    {QColor(0xe0, 0x6c, 0x1f), u'今'}, {QColor(0x2f, 0x7d, 0xd1), u'日'}, {QColor(0x3a, 0x9a, 0x4b), u'任'},
    {QColor(0x8e, 0x4f, 0xc2), u'人'}, {QColor(0x1f, 0x9c, 0xa0), u'记'}, {QColor(0xc9, 0x3c, 0x3c), u'讯'},
    {QColor(0xc9, 0x9a, 0x1a), u'备'},
};

QPixmap drawTile(QColor colour, QChar glyph, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The tile is inset by 6% on each side so the outline stays inside the pixmap; at 32 px it spans
  // 1.92 to 30.08.
  const QRectF tile(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
  QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
  gradient.setColorAt(0, colour.lighter(135));
  gradient.setColorAt(1, colour.darker(115));
  QPainterPath path;
  path.addRoundedRect(tile, size * 0.2, size * 0.2);
  p.fillPath(path, gradient);
  // The outline width grows with the size but never drops below one pixel: 16 px gives 1.0 and 64
  // px gives 2.0.
  p.setPen(QPen(colour.darker(140), qMax(1.0, size / 32.0)));
  p.drawPath(path);
  QFont font;
  font.setPixelSize(int(size * 0.56));
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(tile, Qt::AlignCenter, QString(glyph));
  return pixmap;
}

QIcon tileIcon(QColor colour, QChar glyph) {
  QIcon icon;
  // Each size is drawn separately, so Qt can pick the closest pixmap rather than scale a single
  // one.
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(drawTile(colour, glyph, size));
  return icon;
}

}  // namespace

QIcon ViewIcon(int view) {
  // An index outside kLooks gives a null icon.
  if (view < 0 || view >= int(std::size(kLooks))) return {};
  return tileIcon(kLooks[view].colour, QChar(kLooks[view].glyph));
}

QIcon ApplicationIcon() { return tileIcon(QColor(0x1f, 0x5f, 0xa8), QChar(u'V')); }

}  // namespace velora::ui
