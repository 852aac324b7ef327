/*
 * Draws every task-view picture at run time with QPainter, so none comes from image files. The
 * helper `tile` paints a rounded, shaded square with one white character; it makes the toolbar
 * icons and the birthday, anniversary, festival and appointment marks. The remaining marks have
 * their own small drawing routines on a blank 16 × 16 transparent pixmap. `TaskMarkPixmap` and
 * `PriorityMarkPixmap` draw each picture once and keep it in a static cache. `TaskImagePixmap`
 * maps the schedule's image-list numbers onto those two functions, and `DateBadgeColours` picks
 * the badge's background and text colours.
 */
#include "ui/tasks/taskicons.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace velora::ui {

namespace {

// The square is inset by 6% on each side, shaded diagonally from a lighter to a darker tone of
// `colour`, and outlined in a still darker tone. For size 16 the box runs from 0.96 to 15.04, the
// corner radius is 2.88 and the glyph is int(9.28) = 9 px.
QPixmap tile(QColor colour, const QString& glyph, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF box(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
  QLinearGradient gradient(box.topLeft(), box.bottomRight());
  gradient.setColorAt(0, colour.lighter(135));
  gradient.setColorAt(1, colour.darker(110));
  QPainterPath path;
  path.addRoundedRect(box, size * 0.18, size * 0.18);
  p.fillPath(path, gradient);
  // The outline scales with the size but never gets thinner than 1 px: 16 / 32 = 0.5 is raised to
  // 1, and size 32 also gives 1.
  p.setPen(QPen(colour.darker(140), qMax(1.0, size / 32.0)));
  p.drawPath(path);
  QFont font;
  font.setPixelSize(int(size * 0.58));
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignCenter, glyph);
  return pixmap;
}

QPixmap blank() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A yellow page whose top-right corner is cut off between x 10.5 and 13.5. The two lines after the
// outline draw the fold of that corner, and three ruled lines follow.
QPixmap drawNote() {
  QPixmap pm = blank();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath page;
  page.moveTo(2.5, 1.5);
  page.lineTo(10.5, 1.5);
  page.lineTo(13.5, 4.5);
  page.lineTo(13.5, 14.5);
  page.lineTo(2.5, 14.5);
  page.closeSubpath();
  p.fillPath(page, QColor(0xff, 0xe8, 0x8a));
  p.setPen(QPen(QColor(0xb0, 0x86, 0x1c), 1));
  p.drawPath(page);
  p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 4.5));
  p.drawLine(QPointF(10.5, 4.5), QPointF(13.5, 4.5));
  p.setPen(QPen(QColor(0x8a, 0x6a, 0x18), 1));
  for (double y : {7.0, 9.5, 12.0}) p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
  return pm;
}

QPixmap drawAttachment() {
  QPixmap pm = blank();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawing happens around the pixmap's centre, turned by 40°, so the clip's coordinates below are
  // centred on 0,0 and it appears slanted.
  p.translate(8, 8);
  p.rotate(40);
  p.setPen(QPen(QColor(0x55, 0x5f, 0x6d), 1.4, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // A paper clip: an outer loop open at one end and an inner loop inside it.
  QPainterPath clip;
  clip.moveTo(1.5, -2.0);
  clip.lineTo(1.5, 4.5);
  clip.arcTo(QRectF(-1.5, 3.0, 3.0, 3.0), 0, -180);
  clip.lineTo(-1.5, -4.5);
  clip.arcTo(QRectF(-3.0, -7.5, 6.0, 6.0), 180, -180);
  clip.lineTo(3.0, 5.0);
  p.drawPath(clip);
  return pm;
}

QPixmap drawRepeat() {
  QPixmap pm = blank();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor green(0x2e, 0x8b, 0x3e);
  p.setPen(QPen(green, 1.6, Qt::SolidLine, Qt::RoundCap));
  // Both arcs lie on one circle of radius 5.5 centred at 8,8. Qt counts angles in sixteenths of a
  // degree, counter-clockwise, so the arcs run 30°–180° and 210°–360°, with gaps at 0°–30° and
  // 180°–210°.
  const QRectF ring(2.5, 2.5, 11, 11);
  p.drawArc(ring, 30 * 16, 150 * 16);
  p.drawArc(ring, 210 * 16, 150 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(green);
  // Arrow heads at the ends of both arcs.
  auto head = [&](double angleDeg, double dir) {
    const double a = angleDeg * M_PI / 180.0;
    const QPointF tip(8 + 5.5 * std::cos(a), 8 - 5.5 * std::sin(a));
    // `tip` is the ring point at the angle; the y term is subtracted because screen y grows
    // downward. `normal` points outward along the radius, so the triangle's base straddles the
    // ring, and its apex lies 3.2 px along the tangent. `dir` = −1 would reverse the tangent; both
    // calls pass 1.
    const QPointF tangent(-std::sin(a) * dir, -std::cos(a) * dir);
    const QPointF normal(std::cos(a), -std::sin(a));
    QPolygonF tri;
    tri << tip + tangent * 3.2 << tip + normal * 2.4 << tip - normal * 2.4;
    p.drawPolygon(tri);
  };
  head(30, 1);
  head(210, 1);
  return pm;
}

QPixmap drawReminder() {
  QPixmap pm = blank();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor frame(0xc0, 0x39, 0x2b);
  // Alarm clock: two bells, the face, the hands.
  p.setPen(Qt::NoPen);
  p.setBrush(frame);
  // The two bells are half discs of 180° whose centres are rotated ±45°, so they lean over the
  // face's upper left and upper right.
  p.drawPie(QRectF(0.5, 0.5, 6, 6), 45 * 16, 180 * 16);
  p.drawPie(QRectF(9.5, 0.5, 6, 6), -45 * 16, 180 * 16);
  p.setPen(QPen(frame, 1.4));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(2.5, 3.0, 11, 11));
  p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8, 8.5), QPointF(8, 5.5));
  p.drawLine(QPointF(8, 8.5), QPointF(10.3, 9.8));
  return pm;
}

QPixmap drawPriority(int priority) {
  static const QColor colours[4] = {QColor(0xd6, 0x2f, 0x2f), QColor(0xee, 0x8a, 0x12), QColor(0x2f, 0x7d, 0xd1),
                                    QColor(0x8a, 0x94, 0xa0)};
  QPixmap pm = blank();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // `priority` is not checked here; the only caller, `PriorityMarkPixmap`, passes 0–3 alone.
  const QColor c = colours[priority];
  // A small flag with the priority's number.
  p.setPen(QPen(QColor(0x4a, 0x4a, 0x4a), 1.3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(3, 1.5), QPointF(3, 14.5));
  QPainterPath flag;
  flag.moveTo(3.5, 2);
  flag.lineTo(14, 2);
  flag.lineTo(11.5, 5.5);
  flag.lineTo(14, 9);
  flag.lineTo(3.5, 9);
  flag.closeSubpath();
  p.fillPath(flag, c);
  QFont font;
  font.setPixelSize(7);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  // The flag shows the priority plus one, so priority 0 carries "1".
  p.drawText(QRectF(3.5, 2, 8, 7), Qt::AlignCenter, QString::number(priority + 1));
  return pm;
}

}  // namespace

QIcon TaskToolIcon(TaskTool tool) {
  struct Look {
    QColor colour;
    char16_t glyph;
  };
  static const QHash<int, Look> looks = {
      {int(TaskTool::NewTask), {QColor(0x3a, 0x9a, 0x4b), u'新'}},
      {int(TaskTool::NewSubTask), {QColor(0x2f, 0x8a, 0x7a), u'子'}},
      {int(TaskTool::Save), {QColor(0x2f, 0x6d, 0xc1), u'存'}},
      {int(TaskTool::Delete), {QColor(0xc9, 0x3c, 0x3c), u'删'}},
      {int(TaskTool::Search), {QColor(0x6c, 0x5c, 0xc4), u'搜'}},
      {int(TaskTool::News), {QColor(0xe0, 0x6c, 0x1f), u'讯'}},
      {int(TaskTool::Downloads), {QColor(0x1f, 0x9c, 0xa0), u'载'}},
      {int(TaskTool::Media), {QColor(0xb0, 0x4a, 0x9a), u'视'}},
      {int(TaskTool::Safe), {QColor(0x8a, 0x6d, 0x3b), u'箱'}},
      {int(TaskTool::Shutdown), {QColor(0x5a, 0x63, 0x70), u'关'}},
      {int(TaskTool::Privacy), {QColor(0x34, 0x49, 0x5e), u'密'}},
  };
  // Every TaskTool value has an entry in `looks`.
  const Look look = looks.value(int(tool));
  QIcon icon;
  // One pixmap each at 16, 24 and 32 px, so QIcon can pick the closest size rather than scaling a
  // single picture.
  for (int size : {16, 24, 32}) icon.addPixmap(tile(look.colour, QString(QChar(look.glyph)), size));
  return icon;
}

QPixmap TaskMarkPixmap(TaskMark mark) {
  // Filled on first request per mark and kept for the life of the process, so each picture is
  // drawn only once.
  static QHash<int, QPixmap> cache;
  auto it = cache.constFind(int(mark));
  if (it != cache.constEnd()) return *it;
  QPixmap pm;
  switch (mark) {
    case TaskMark::Note:
      pm = drawNote();
      break;
    case TaskMark::Attachment:
      pm = drawAttachment();
      break;
    case TaskMark::Repeat:
      pm = drawRepeat();
      break;
    case TaskMark::Reminder:
      pm = drawReminder();
      break;
    case TaskMark::Birthday:
      pm = tile(QColor(0xe0, 0x5a, 0x8a), QStringLiteral("生"), 16);
      break;
    case TaskMark::Anniversary:
      pm = tile(QColor(0xd0, 0x3a, 0x3a), QStringLiteral("婚"), 16);
      break;
    case TaskMark::Festival:
      pm = tile(QColor(0xd8, 0x8a, 0x10), QStringLiteral("节"), 16);
      break;
    case TaskMark::Appointment:
      pm = tile(QColor(0x2f, 0x8f, 0x5a), QStringLiteral("约"), 16);
      break;
  }
  cache.insert(int(mark), pm);
  return pm;
}

QPixmap PriorityMarkPixmap(int priority) {
  // Out-of-range priorities give a null pixmap. Callers such as the row delegate treat that as "no
  // mark", and the range check also guards the array index below.
  if (priority < 0 || priority > 3) return {};
  static QPixmap cache[4];
  // A null entry means the picture is not yet drawn.
  if (cache[priority].isNull()) cache[priority] = drawPriority(priority);
  return cache[priority];
}

QPixmap TaskImagePixmap(int index) {
  switch (index) {
    case 0: return TaskMarkPixmap(TaskMark::Note);
    case 1: return TaskMarkPixmap(TaskMark::Reminder);
    case 2: return PriorityMarkPixmap(0);
    case 3: return PriorityMarkPixmap(1);
    case 4: return PriorityMarkPixmap(2);
    // Index 7 is the lowest priority, listed out of order because the schedule's numbering puts it
    // there rather than after 4.
    case 7: return PriorityMarkPixmap(3);
    case 5: return TaskMarkPixmap(TaskMark::Repeat);
    case 6: return TaskMarkPixmap(TaskMark::Attachment);
    case 8: return TaskMarkPixmap(TaskMark::Birthday);
    case 9: return TaskMarkPixmap(TaskMark::Anniversary);
    case 10: return TaskMarkPixmap(TaskMark::Festival);
    case 11: return TaskMarkPixmap(TaskMark::Appointment);
    default: return {};
  }
}

BadgeColours DateBadgeColours(int state) {
  // Any negative state takes the first pair and any positive state the last, not only −1 and 1.
  if (state < 0) return {QColor(0xf6, 0xd0, 0xcc), QColor(0xa3, 0x1f, 0x1f)};
  if (state == 0) return {QColor(0xff, 0xdf, 0xa8), QColor(0x9a, 0x4d, 0x00)};
  return {QColor(0xd3, 0xe6, 0xfb), QColor(0x1c, 0x4f, 0x94)};
}

}  // namespace velora::ui
