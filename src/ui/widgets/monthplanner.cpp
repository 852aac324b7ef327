/*
 * Draws a planner's month as 42 day cells under a weekday header, with each item as bars split by
 * week row. It also handles dragging to move or stretch items, dragging or clicking to pick days,
 * tooltips, keyboard moves and in-place retitling. layout() computes and caches cells, bar
 * segments and "+N" hints. Every hit test and every paint reads that cache, and invalidate() drops
 * it when items, the date, the font, the size or a drag preview change. A drag edits only
 * preview_, which shownItem() puts in place of the stored item until the release commits it
 * through updateItem. Lunar labels are cached per shown grid by refreshLunar.
 */
#include "ui/widgets/monthplanner.h"

#include "calendar/lunar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace velora::ui {

namespace {

// The header starts on Sunday, matching the Sunday start of firstVisibleDateFor.
constexpr const char16_t* kWeekdays[7] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};
const QColor kTermRed(0xD0, 0x10, 0x10);
const QColor kWeekendRed(0xB0, 0x20, 0x20);
const QColor kProgress(0x2E, 0x8B, 0x57);
constexpr int kHandle = 5;  // pixels at a bar's end that stretch it
constexpr int kGap = 1;     // between item lines

// The last day an item covers: an end at midnight belongs to the day before.
QDate lastDayOf(const PlannerItem& item) {
  QDate last = item.end.date();
  const QDate first = item.start.date();
  // An item from the 3rd 09:00 to the 5th 00:00 ends its last day on the 4th. An end at midnight
  // on the start day itself stays on that day.
  if (last > first && item.end.time() == QTime(0, 0)) last = last.addDays(-1);
  // The max keeps the last day from falling before the first day when the end precedes the start.
  return std::max(first, last);
}

QColor mix(const QColor& a, const QColor& b, double t) {
  // Each channel is blended linearly: t = 0 gives a and t = 1 gives b. The alpha of the inputs is
  // not used.
  return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                          float(a.blueF() * (1 - t) + b.blueF() * t));
}

// Dark text on light colours, light text on dark ones.
QColor textOn(const QColor& background) {
  const double luminance = 0.299 * background.redF() + 0.587 * background.greenF() + 0.114 * background.blueF();
  // Pure yellow weighs 0.886 and gets black text; pure blue weighs 0.114 and gets white.
  return luminance > 0.55 ? QColor(Qt::black) : QColor(Qt::white);
}

// Where the ink of a line of mixed Chinese and Latin text lies, relative to its baseline.
QRect inkOf(const QFont& font) { return QFontMetrics(font).tightBoundingRect(QStringLiteral("国庆节Ag|")); }

// The hint of a cell whose items do not all fit.
QString moreText(int hidden) { return QStringLiteral("+%1 …").arg(hidden); }

QString timeSpan(const PlannerItem& item) {
  return item.start.toString(QStringLiteral("MM-dd HH:mm")) + QStringLiteral("--") +
         item.end.toString(QStringLiteral("MM-dd HH:mm"));
}

}  // namespace

// The grid start and the lunar cache are set up here, before any paint reads them.
MonthPlanner::MonthPlanner(QWidget* parent) : Planner(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  updateFonts();
  firstVisible_ = firstVisibleDateFor(date());
  refreshLunar();
}

MonthPlanner::~MonthPlanner() = default;

QDate MonthPlanner::firstVisibleDateFor(const QDate& dayOfMonth) {
  if (!dayOfMonth.isValid()) return {};
  const QDate first(dayOfMonth.year(), dayOfMonth.month(), 1);
  // dayOfWeek runs from Monday 1 to Sunday 7. A Wednesday 1st goes back 3 days, and a Sunday 1st
  // goes back 7 days, so the top row is then the whole previous week.
  return first.addDays(-first.dayOfWeek());  // ISO weekday: a Sunday 1st goes back a whole week
}

void MonthPlanner::setShowLunar(bool show) {
  if (showLunar_ == show) return;
  showLunar_ = show;
  invalidate();
}

QString MonthPlanner::lunarText(const QDate& day) const {
  const int cell = cellOf(day);
  // The text is empty when lunar labels are off or the day is not in the grid.
  return showLunar_ && cell >= 0 ? lunarText_[cell] : QString();
}

void MonthPlanner::refreshLunar() {
  // Once per shown month: painting reads the cache.
  for (int i = 0; i < 42; ++i) {
    const LunarDayLabel label = GetLunarDayLabel(dayOfCell(i));
    lunarText_[i] = label.text;
    lunarTerm_[i] = label.kind == kLunarLabelSolarTerm;
  }
}

void MonthPlanner::updateFonts() {
  dayFont_ = font();
  lunarFont_ = font();
  // Pixel-sized fonts scale by pixels instead, to at least 8 px. If neither size is positive, the
  // lunar font stays the widget font.
  if (font().pointSizeF() > 0) lunarFont_.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.85));
  else if (font().pixelSize() > 0) lunarFont_.setPixelSize(std::max(8, font().pixelSize() * 85 / 100));
}

QSize MonthPlanner::minimumSizeHint() const {
  const QFontMetrics fm(font());
  // The width is seven cells, each wide enough for a sample day number with a lunar label. The
  // height is the header plus six rows of two lines each.
  return QSize(7 * fm.horizontalAdvance(QStringLiteral("28 廿八")), fm.height() + 8 + 6 * 2 * (fm.height() + 4));
}

int MonthPlanner::cellOf(const QDate& day) const {
  if (!day.isValid() || !firstVisible_.isValid()) return -1;
  const qint64 offset = firstVisible_.daysTo(day);
  // Days outside the 42 cells, or an invalid date, give -1; every caller checks for it.
  return offset >= 0 && offset < 42 ? int(offset) : -1;
}

PlannerRange MonthPlanner::dayRange(const QDate& first, const QDate& last) {
  // The end is exclusive: days 5 to 7 become the 5th 00:00 to the 8th 00:00.
  return PlannerRange{QDateTime(first, QTime(0, 0)), QDateTime(last.addDays(1), QTime(0, 0)), true};
}

const PlannerItem* MonthPlanner::shownItem(qint64 key) const {
  // During a drag the preview stands in for the stored item with the same key.
  if (preview_ && preview_->key == key) return &*preview_;
  return item(key);
}

void MonthPlanner::invalidate() {
  layout_.valid = false;
  update();
}

void MonthPlanner::itemsChanged() {
  // An editor whose item has vanished is closed without saving, and a drag on a vanished item is
  // dropped with its preview.
  if (editor_ && !item(editorKey_)) finishRetitle(false);
  if ((drag_ == Drag::Item || drag_ == Drag::Resize) && !item(pressKey_)) {
    drag_ = Drag::None;
    preview_.reset();
  }
  invalidate();
}

void MonthPlanner::dateShown() {
  const QDate first = firstVisibleDateFor(date());
  // Only a change of grid start closes the editor and refreshes the lunar labels; moving within
  // the same grid just lays out again.
  if (first != firstVisible_) {
    finishRetitle(false);
    firstVisible_ = first;
    refreshLunar();
  }
  invalidate();
}

const MonthPlanner::Layout& MonthPlanner::layout() const {
  // layout_ is a cache built lazily from a const method. It stays valid until invalidate(), a
  // resize or a new layout.
  if (layout_.valid) return layout_;
  Layout& l = layout_;
  l = Layout{};
  l.valid = true;
  const QFontMetrics fm(font());
  const QFontMetrics lfm(lunarFont_);
  l.headerHeight = fm.height() + 8;
  // The top band holds the day number and, when shown, the lunar label, plus 4 pixels.
  l.topBand = std::max(fm.height(), showLunar_ ? lfm.height() : 0) + 4;
  // Item lines are sized by the ink of the text: Chinese glyphs come from a fallback font whose
  // line spacing is far taller than the glyphs, and the cells have little room.
  l.ink = inkOf(font());
  // A line is the text's ink height plus 6 pixels, and never less than 18.
  l.lineHeight = std::max(l.ink.height() + 6, 18);

  const int w = width();
  const int gridHeight = std::max(0, height() - l.headerHeight);
  for (int i = 0; i < 42; ++i) {
    const int row = i / 7, column = i % 7;
    // Integer division spreads the leftover pixels so the cells tile the width. For a width of
    // 703, column 0 is 0 to 100 and column 6 is 602 to 703.
    const int x0 = column * w / 7, x1 = (column + 1) * w / 7;
    const int y0 = l.headerHeight + row * gridHeight / 6, y1 = l.headerHeight + (row + 1) * gridHeight / 6;
    l.cells[i].rect = QRect(x0, y0, x1 - x0, y1 - y0);
  }

  struct Entry {
    const PlannerItem* item;
    QDate first, last;
    int c0, c1, lane;
  };
  for (int row = 0; row < 6; ++row) {
    const QDate weekFirst = dayOfCell(row * 7);
    const QDate weekLast = weekFirst.addDays(6);
    std::vector<Entry> entries;
    // Items are listed from the store, but their dates come from the shown version, so a preview
    // is laid out where it would land.
    for (const PlannerItem& stored : items()) {
      const PlannerItem* it = shownItem(stored.key);
      const QDate first = it->start.date(), last = lastDayOf(*it);
      if (last < weekFirst || first > weekLast) continue;
      // The columns are clipped to the week: an item that began in an earlier week starts at
      // column 0.
      entries.push_back({it, first, last, int(std::max<qint64>(0, weekFirst.daysTo(first))),
                         int(std::min<qint64>(6, weekFirst.daysTo(last))), 0});
    }
    // Earlier and longer bars take the upper lines, so a bar keeps its line across its days.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.c0 != b.c0) return a.c0 < b.c0;
      if (a.c1 - a.c0 != b.c1 - b.c0) return a.c1 - a.c0 > b.c1 - b.c0;
      if (a.item->start != b.item->start) return a.item->start < b.item->start;
      if (a.item->title != b.item->title) return a.item->title < b.item->title;
      return a.item->key < b.item->key;
    });
    std::vector<int> laneEnd;
    std::array<int, 7> deepest{};
    deepest.fill(-1);
    for (Entry& e : entries) {
      auto free = std::find_if(laneEnd.begin(), laneEnd.end(), [&](int end) { return end < e.c0; });
      e.lane = int(free - laneEnd.begin());
      if (free == laneEnd.end()) laneEnd.push_back(e.c1);
      else *free = e.c1;
      for (int c = e.c0; c <= e.c1; ++c) deepest[c] = std::max(deepest[c], e.lane);
    }
    // Lines shown per day; when some do not fit, the last line is the "+N" hint.
    std::array<int, 7> limit{};
    for (int c = 0; c < 7; ++c) {
      Cell& cell = l.cells[row * 7 + c];
      const int room = cell.rect.height() - l.topBand - 2;
      // The room of 60 pixels with a line of 18 and a gap of 1 gives (60 + 1) / 19 = 3 lines.
      const int fit = std::max(0, (room + kGap) / (l.lineHeight + kGap));
      limit[c] = deepest[c] < fit ? fit : std::max(0, fit - 1);
    }
    for (const Entry& e : entries) {
      for (int c = e.c0; c <= e.c1; ++c)
        if (e.lane >= limit[c]) ++l.cells[row * 7 + c].hidden;
      int c = e.c0;
      // A bar is split into runs of columns where its line is visible, so it can reappear after a
      // day where it was hidden.
      while (c <= e.c1) {
        if (e.lane >= limit[c]) {
          ++c;
          continue;
        }
        int end = c;
        while (end + 1 <= e.c1 && e.lane < limit[end + 1]) ++end;
        const QRect& a = l.cells[row * 7 + c].rect;
        const QRect& b = l.cells[row * 7 + end].rect;
        Segment s;
        s.key = e.item->key;
        s.firstCell = row * 7 + c;
        s.lastCell = row * 7 + end;
        // An open end continues from or into another segment and is not inset by 3 pixels.
        s.openLeft = dayOfCell(s.firstCell) > e.first;
        s.openRight = dayOfCell(s.lastCell) < e.last;
        const int left = a.left() + (s.openLeft ? 0 : 3);
        const int right = b.right() - (s.openRight ? 0 : 3);
        s.rect = QRect(QPoint(left, a.top() + l.topBand + e.lane * (l.lineHeight + kGap)),
                       QSize(right - left + 1, l.lineHeight));
        l.segments.push_back(s);
        c = end + 1;
      }
    }
    for (int c = 0; c < 7; ++c) {
      Cell& cell = l.cells[row * 7 + c];
      if (cell.hidden == 0) continue;
      const QString text = moreText(cell.hidden);
      // The hint goes on the first line below the visible ones.
      if (limit[c] > 0) {
        cell.more = QRect(cell.rect.left() + 3, cell.rect.top() + l.topBand + limit[c] * (l.lineHeight + kGap),
                          cell.rect.width() - 6, l.lineHeight);
      } else {
        // Not even one line: the hint takes the lunar label's place.
        const int width = fm.horizontalAdvance(text) + 6;
        cell.moreInTopBand = true;
        cell.more = QRect(cell.rect.right() - width - 2, cell.rect.top() + 1, width, l.topBand - 2);
      }
    }
  }
  return l;
}

std::optional<QDate> MonthPlanner::dateAt(const QPoint& position) const {
  const Layout& l = layout();
  // Points in the header, or outside every cell, give no date.
  for (int i = 0; i < 42; ++i)
    if (l.cells[i].rect.contains(position)) return dayOfCell(i);
  return std::nullopt;
}

int MonthPlanner::cellNear(const QPoint& position) const {
  const Layout& l = layout();
  // The point is clamped into the grid, so a drag past an edge still lands on the edge cell.
  const QPoint p(std::clamp(position.x(), 0, std::max(0, width() - 1)),
                 std::clamp(position.y(), l.headerHeight, std::max(l.headerHeight, height() - 1)));
  for (int i = 0; i < 42; ++i)
    if (l.cells[i].rect.contains(p)) return i;
  return -1;
}

QRect MonthPlanner::cellRect(const QDate& day) const {
  const int cell = cellOf(day);
  return cell < 0 ? QRect() : layout().cells[cell].rect;
}

QRect MonthPlanner::dayNumberRect(const QDate& day) const {
  const int cell = cellOf(day);
  if (cell < 0) return {};
  const Layout& l = layout();
  const QRect& r = l.cells[cell].rect;
  const int width = QFontMetrics(dayFont_).horizontalAdvance(QString::number(day.day())) + 10;
  return QRect(r.left() + 2, r.top() + 1, std::max(width, 20), l.topBand - 2);
}

QRect MonthPlanner::itemRect(qint64 key, const QDate& day) const {
  const Layout& l = layout();
  const int cell = cellOf(day);
  for (const Segment& s : l.segments) {
    if (s.key != key) continue;
    // Without a day the item's first segment is returned. With a day it is the part of the bar
    // inside that day's cell, or empty if the item is not laid out there.
    if (!day.isValid()) return s.rect;
    if (cell < s.firstCell || cell > s.lastCell) continue;
    const QRect& c = l.cells[cell].rect;
    const int left = std::max(s.rect.left(), c.left());
    const int right = std::min(s.rect.right(), c.right());
    return QRect(QPoint(left, s.rect.top()), QPoint(right, s.rect.bottom()));
  }
  return {};
}

QRect MonthPlanner::moreRect(const QDate& day) const {
  const int cell = cellOf(day);
  return cell < 0 ? QRect() : layout().cells[cell].more;
}

int MonthPlanner::hiddenCount(const QDate& day) const {
  const int cell = cellOf(day);
  return cell < 0 ? 0 : layout().cells[cell].hidden;
}

MonthPlanner::Hit MonthPlanner::hitAt(const QPoint& position) const {
  Hit hit;
  const Layout& l = layout();
  for (int i = 0; i < 42; ++i) {
    if (l.cells[i].rect.contains(position)) {
      hit.cell = i;
      break;
    }
  }
  if (hit.cell < 0) return hit;
  const Cell& cell = l.cells[hit.cell];
  // The hint is tested before the bars because it may sit in the top band or below them.
  if (cell.hidden > 0 && cell.more.contains(position)) {
    hit.more = true;
    return hit;
  }
  for (const Segment& s : l.segments) {
    if (!s.rect.contains(position)) continue;
    hit.key = s.key;
    const PlannerItem* it = item(s.key);
    // The stretch handle is the last 5 pixels, only at the item's real end and only for editable
    // items.
    hit.endHandle = it && it->editable && !s.openRight && position.x() > s.rect.right() - kHandle;
    return hit;
  }
  // A click counts as on the day number only when it misses every bar and hint.
  hit.dayNumber = dayNumberRect(dayOfCell(hit.cell)).contains(position);
  return hit;
}

QString MonthPlanner::toolTipAt(const QPoint& position) const {
  const Hit hit = hitAt(position);
  if (hit.key) {
    const PlannerItem* it = item(*hit.key);
    return it ? it->title + u'\n' + timeSpan(*it) : QString();
  }
  if (hit.more) {
    QStringList lines;
    // The "+N" tooltip lists every item of that day with its time span, not only the hidden ones.
    for (const PlannerItem* it : itemsOn(dayOfCell(hit.cell))) lines << it->title + QStringLiteral("  ") + timeSpan(*it);
    return lines.join(u'\n');
  }
  return {};
}

bool MonthPlanner::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const QString text = toolTipAt(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
      e->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    // The event is reported as handled in both cases, so the base class adds no tooltip of its
    // own.
    return true;
  }
  return Planner::event(e);
}

void MonthPlanner::resizeEvent(QResizeEvent* e) {
  layout_.valid = false;
  // The editor's position follows the old layout, so it is closed without saving.
  if (editor_) finishRetitle(false);
  Planner::resizeEvent(e);
}

void MonthPlanner::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange) {
    updateFonts();
    invalidate();
  } else if (e->type() == QEvent::PaletteChange) {
    update();
  }
  Planner::changeEvent(e);
}

void MonthPlanner::paintEvent(QPaintEvent*) {
  const Layout& l = layout();
  QPainter p(this);
  const QPalette& pal = palette();
  const QColor base = pal.color(QPalette::Base);
  const QColor text = pal.color(QPalette::Text);
  const QColor grey = pal.color(QPalette::Disabled, QPalette::Text);
  const QColor line = pal.color(QPalette::Mid);
  const QColor highlight = pal.color(QPalette::Highlight);
  // Days of other months get a ground blended 60 percent toward the window colour.
  const QColor otherMonth = mix(base, pal.color(QPalette::Window), 0.6);
  p.fillRect(rect(), base);

  // Header: 日 一 二 三 四 五 六
  p.fillRect(QRect(0, 0, width(), l.headerHeight), pal.color(QPalette::Window));
  p.setFont(font());
  for (int c = 0; c < 7; ++c) {
    const QRect& r = l.cells[c].rect;
    p.setPen(c == 0 || c == 6 ? kWeekendRed : pal.color(QPalette::WindowText));
    p.drawText(QRect(r.left(), 0, r.width(), l.headerHeight), Qt::AlignCenter, QString::fromUtf16(kWeekdays[c]));
  }

  std::optional<QDate> rangeFirst, rangeLast;
  // The day range is painted only while no item is selected.
  if (const auto range = selectedRange(); range && !selectedItem()) {
    rangeFirst = range->start.date();
    // The end is exclusive, so one second back gives the last day: the 8th 00:00 becomes the 7th.
    rangeLast = range->end.addSecs(-1).date();
  }
  const QDate today = now().date();
  const int month = date().month();
  QColor rangeFill = highlight;
  rangeFill.setAlpha(60);
  const QFontMetrics lfm(lunarFont_);

  for (int i = 0; i < 42; ++i) {
    const QDate day = dayOfCell(i);
    const QRect& r = l.cells[i].rect;
    const bool inMonth = day.month() == month;
    p.fillRect(r, inMonth ? base : otherMonth);
    if (rangeFirst && *rangeFirst <= day && day <= *rangeLast) p.fillRect(r, rangeFill);

    const QRect number = dayNumberRect(day);
    p.setFont(dayFont_);
    // The planner's current date gets its number on a rounded highlight.
    if (day == date()) {
      // The planner's day: its number on the selection colour, as the small calendar shows it.
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setPen(Qt::NoPen);
      p.setBrush(highlight);
      p.drawRoundedRect(QRectF(number).adjusted(1, 1, -1, -1), 3, 3);
      p.setRenderHint(QPainter::Antialiasing, false);
      p.setBrush(Qt::NoBrush);
      p.setPen(pal.color(QPalette::HighlightedText));
    } else if (!inMonth) {
      p.setPen(grey);
    } else if (i % 7 == 0 || i % 7 == 6) {
      p.setPen(kWeekendRed);
    } else {
      p.setPen(text);
    }
    p.drawText(number, Qt::AlignCenter, QString::number(day.day()));

    // In a cell too small for item lines the "+N" hint has the lunar label's place.
    if (showLunar_ && !lunarText_[i].isEmpty() && !l.cells[i].moreInTopBand) {
      // The label fills the space right of the day number and is drawn only when it fits whole.
      const QRect label(number.right() + 3, r.top() + 1, r.right() - 3 - number.right() - 3, l.topBand - 2);
      if (lfm.horizontalAdvance(lunarText_[i]) <= label.width()) {
        p.setFont(lunarFont_);
        QColor colour = lunarTerm_[i] ? kTermRed : grey;
        if (!inMonth) colour = mix(colour, otherMonth, 0.45);
        p.setPen(colour);
        p.drawText(label, Qt::AlignRight | Qt::AlignVCenter, lunarText_[i]);
      }
    }
  }

  // Grid lines over the cell grounds.
  p.setPen(line);
  p.drawLine(0, l.headerHeight - 1, width(), l.headerHeight - 1);
  for (int row = 1; row < 6; ++row) {
    // Each row line sits one pixel above the row's first cell, inside the gap the cells leave.
    const int y = l.cells[row * 7].rect.top() - 1;
    p.drawLine(0, y, width(), y);
  }
  for (int c = 1; c < 7; ++c) {
    const int x = l.cells[c].rect.left() - 1;
    p.drawLine(x, l.headerHeight, x, height());
  }

  // Today's frame is drawn only when today is in the grid.
  if (const int cell = cellOf(today); cell >= 0) {
    QPen frame(highlight, 2);
    frame.setJoinStyle(Qt::MiterJoin);
    p.setPen(frame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(l.cells[cell].rect.adjusted(1, 1, -2, -2));
  }

  const std::optional<qint64> selected = selectedItem();
  for (const Segment& s : l.segments) {
    // Each segment draws the shown item, so a preview appears at its new place.
    if (const PlannerItem* it = shownItem(s.key)) paintItem(p, s, *it, selected == s.key);
  }

  p.setFont(font());
  p.setPen(pal.color(QPalette::Link));
  // The hints are drawn after the bars, so they stay readable.
  for (const Cell& cell : l.cells) {
    if (cell.hidden == 0) continue;
    p.drawText(cell.more.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               moreText(cell.hidden));
  }
}

void MonthPlanner::paintItem(QPainter& p, const Segment& s, const PlannerItem& it, bool selected) const {
  const QPalette& pal = palette();
  QColor ground = it.colour.isValid() ? it.colour : pal.color(QPalette::Window);
  QColor ink = it.colour.isValid() ? textOn(ground) : pal.color(QPalette::WindowText);
  if (selected) {
    ground = pal.color(QPalette::Highlight);
    ink = pal.color(QPalette::HighlightedText);
  }
  // The preview is drawn slightly translucent to set it apart from stored items.
  if (preview_ && preview_->key == it.key) ground.setAlpha(200);

  p.save();
  p.setClipRect(s.rect);
  // Open ends run on past the clip, so only the item's real first and last day are rounded.
  const QRectF body = QRectF(s.rect).adjusted(s.openLeft ? -6 : 0.5, 0.5, s.openRight ? 6 : -0.5, -0.5);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(ground.darker(selected ? 140 : 125), 1));
  p.setBrush(ground);
  p.drawRoundedRect(body, 3, 3);
  p.setRenderHint(QPainter::Antialiasing, false);

  int x = s.rect.left() + (s.openLeft ? 2 : 4);
  const int right = s.rect.right() - 3;
  const int iconSize = std::min(16, s.rect.height() - 4);
  for (const QIcon& mark : it.marks) {
    // Icons stop while at least 16 pixels remain for the title.
    if (x + iconSize > right - 16) break;
    mark.paint(&p, QRect(x, s.rect.top() + (s.rect.height() - iconSize) / 2, iconSize, iconSize));
    x += iconSize + 1;
  }
  QFont titleFont = font();
  // A progress of 100 or more strikes the title through.
  if (it.progress >= 100) titleFont.setStrikeOut(true);
  p.setFont(titleFont);
  p.setPen(ink);
  // The ink sits in the middle, clear of the progress bar along the bottom.
  const QRect& glyphs = layout_.ink;
  // The ink is centred in the line above the 2-pixel progress strip. With a line of 18, ink height
  // 12 and ink top -10, the baseline is top + 2 + 10 = top + 12.
  const int baseline = s.rect.top() + (s.rect.height() - 2 - glyphs.height()) / 2 - glyphs.top();
  p.drawText(QPoint(x + 1, baseline), QFontMetrics(titleFont).elidedText(it.title, Qt::ElideRight, right - x - 1));
  // The progress strip is drawn only on the segment that holds the item's real start.
  if (it.progress > 0 && it.progress < 100 && !s.openLeft) {
    const int full = s.rect.width() - 6;
    p.fillRect(QRect(s.rect.left() + 3, s.rect.bottom() - 2, full * it.progress / 100, 2), kProgress.lighter(110));
  }
  p.restore();
}

void MonthPlanner::mousePressEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  const Hit hit = hitAt(pos);
  // These values are kept for mouseDoubleClickEvent, which may need what was under this press.
  lastPressPos_ = pos;
  lastPressFirstVisible_ = firstVisible_;
  lastPressKey_ = hit.key;
  lastPressDay_ = hit.cell >= 0 ? dayOfCell(hit.cell) : QDate();
  // Any press commits an open title editor before acting.
  if (editor_) finishRetitle(true);

  // A right press selects without starting a drag.
  if (e->button() == Qt::RightButton) {
    // The context menu acts on what is under the pointer.
    if (hit.key) selectItem(hit.key);
    else if (hit.cell >= 0) setSelectedRange(dayRange(dayOfCell(hit.cell), dayOfCell(hit.cell)));
    e->accept();
    return;
  }
  if (e->button() != Qt::LeftButton) return Planner::mousePressEvent(e);

  drag_ = Drag::None;
  dragging_ = false;
  preview_.reset();
  pressPos_ = pos;
  pressCell_ = hit.cell;
  if (hit.cell < 0) return;
  if (hit.more) {
    drag_ = Drag::More;
  } else if (hit.key) {
    selectItem(hit.key);
    pressKey_ = *hit.key;
    const PlannerItem* it = item(pressKey_);
    // Non-editable items are selected but cannot be dragged.
    if (it && it->editable) drag_ = hit.endHandle ? Drag::Resize : Drag::Item;
  } else if (hit.dayNumber) {
    drag_ = Drag::DayNumber;
  } else {
    drag_ = Drag::Range;
    setSelectedRange(dayRange(dayOfCell(hit.cell), dayOfCell(hit.cell)));
  }
  e->accept();
}

void MonthPlanner::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pos = e->position().toPoint();
  if (!(e->buttons() & Qt::LeftButton) || drag_ == Drag::None) {
    if (e->buttons() == Qt::NoButton) {
      if (hitAt(pos).endHandle) setCursor(Qt::SizeHorCursor);
      else unsetCursor();
    }
    return;
  }
  // Nothing moves until the pointer passes the platform's drag distance; after that dragging_
  // stays set until release.
  if (!dragging_ && (pos - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
  dragging_ = true;
  const int cell = cellNear(pos);
  if (cell < 0 || pressCell_ < 0) return;
  const QDate pressDay = dayOfCell(pressCell_);
  const QDate here = dayOfCell(cell);

  switch (drag_) {
    case Drag::DayNumber:
      // A drag that starts on a day number picks days like one from an empty spot.
      drag_ = Drag::Range;
      [[fallthrough]];
    case Drag::Range:
      setSelectedRange(dayRange(std::min(pressDay, here), std::max(pressDay, here)));
      break;
    case Drag::Item: {
      const PlannerItem* it = item(pressKey_);
      if (!it) break;
      // A move keeps the times of day. Pressing on the 10th and pointing at the 12th moves the
      // item 2 days later.
      const qint64 days = pressDay.daysTo(here);
      PlannerItem moved = *it;
      moved.start = it->start.addDays(days);
      moved.end = it->end.addDays(days);
      if (days == 0) preview_.reset();
      else preview_ = moved;
      setCursor(Qt::ClosedHandCursor);
      invalidate();
      break;
    }
    case Drag::Resize: {
      const PlannerItem* it = item(pressKey_);
      if (!it) break;
      PlannerItem stretched = *it;
      // The new last day is the pointed day, but never before the start date, and the end keeps
      // its time of day. An item from the 3rd 09:00 to the 5th 00:00 pointed to the 6th ends on
      // the 7th 00:00.
      stretched.end = it->end.addDays(lastDayOf(*it).daysTo(std::max(here, it->start.date())));
      if (stretched.end <= stretched.start) break;  // the end never passes the start
      if (stretched.end == it->end) preview_.reset();
      else preview_ = stretched;
      invalidate();
      break;
    }
    default:
      break;
  }
}

void MonthPlanner::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return Planner::mouseReleaseEvent(e);
  const Drag drag = drag_;
  drag_ = Drag::None;
  const bool dragged = dragging_;
  dragging_ = false;
  unsetCursor();
  const QPoint pos = e->position().toPoint();

  switch (drag) {
    case Drag::Item:
    case Drag::Resize:
      // Only a preview is committed. If updateItem refuses it, no itemChanged is raised.
      if (preview_) {
        const PlannerItem changed = *preview_;
        preview_.reset();
        if (updateItem(changed)) emit itemChanged(changed);
      }
      invalidate();
      break;
    case Drag::Range:
      // With the exclusive end, daysTo > 1 means at least two days. A one-day drag or a plain
      // click sets the planner's date to the pressed day instead.
      if (dragged && selectedRange() && selectedRange()->start.daysTo(selectedRange()->end) > 1) {
        emit rangeDragged(*selectedRange());
      } else if (pressCell_ >= 0) {
        setDate(dayOfCell(pressCell_));
      }
      break;
    case Drag::DayNumber: {
      const Hit hit = hitAt(pos);
      // A day number counts as clicked only without movement and when the release is on the same
      // number.
      if (!dragged && hit.dayNumber && hit.cell == pressCell_) emit dayNumberClicked(dayOfCell(pressCell_));
      break;
    }
    case Drag::More:
      // The "+N" hint, clicked without dragging, raises the same signal as the day number for its
      // day.
      if (!dragged && hitAt(pos).more) emit dayNumberClicked(dayOfCell(pressCell_));
      break;
    case Drag::None:
      break;
  }
  e->accept();
}

void MonthPlanner::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return Planner::mouseDoubleClickEvent(e);
  const QPoint pos = e->position().toPoint();
  std::optional<qint64> key;
  QDate day;
  bool onNumber = false;
  // When the grid moved between the first press and the double click and the pointer stayed put,
  // the cell under the pointer shows another date. The target is then what lay under the first
  // press.
  if (lastPressFirstVisible_ != firstVisible_ &&
      (pos - lastPressPos_).manhattanLength() <= QApplication::startDragDistance()) {
    key = lastPressKey_;
    day = lastPressDay_;
  } else {
    const Hit hit = hitAt(pos);
    if (hit.cell < 0 || hit.more) return;
    key = hit.key;
    day = dayOfCell(hit.cell);
    onNumber = hit.dayNumber;
  }
  drag_ = Drag::None;
  preview_.reset();
  if (key && item(*key)) {
    selectItem(key);
    emit itemDoubleClicked(*key);
  } else if (day.isValid() && !onNumber) {
    setSelectedRange(dayRange(day, day));
    emit emptyDoubleClicked(dayRange(day, day));
  }
  e->accept();
}

void MonthPlanner::moveDate(const QDate& to) {
  if (!to.isValid()) return;
  // Keyboard moves select the target day as the range as well as making it the date.
  setSelectedRange(dayRange(to, to));
  setDate(to);
}

void MonthPlanner::keyPressEvent(QKeyEvent* e) {
  const QDate d = date();
  switch (e->key()) {
    case Qt::Key_Left: moveDate(d.addDays(-1)); break;
    case Qt::Key_Right: moveDate(d.addDays(1)); break;
    case Qt::Key_Up: moveDate(d.addDays(-7)); break;
    case Qt::Key_Down: moveDate(d.addDays(7)); break;
    case Qt::Key_PageUp: moveDate(d.addMonths(-1)); break;
    case Qt::Key_PageDown: moveDate(d.addMonths(1)); break;
    case Qt::Key_Home: moveDate(now().date()); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (const auto key = selectedItem()) emit itemDoubleClicked(*key);
      else if (const auto range = selectedRange()) emit emptyDoubleClicked(*range);
      break;
    case Qt::Key_F2: startRetitle(); break;
    case Qt::Key_Escape:
      // Esc first cancels a drag. Otherwise it is ignored, so the parent widget can use it.
      if (drag_ != Drag::None) {
        drag_ = Drag::None;
        dragging_ = false;
        preview_.reset();
        unsetCursor();
        invalidate();
      } else {
        e->ignore();
      }
      break;
    default:
      // Delete and the rest are the owner's.
      Planner::keyPressEvent(e);
      return;
  }
}

void MonthPlanner::contextMenuEvent(QContextMenuEvent* e) {
  QPoint global = e->globalPos();
  if (e->reason() == QContextMenuEvent::Mouse) {
    const Hit hit = hitAt(e->pos());
    if (hit.key) selectItem(hit.key);
    else if (hit.cell >= 0) setSelectedRange(dayRange(dayOfCell(hit.cell), dayOfCell(hit.cell)));
  } else {
    // For a keyboard menu, the position is the selected item's bar on the current date, else its
    // first bar, else the current day's cell.
    QRect at = selectedItem() ? itemRect(*selectedItem(), date()) : QRect();
    if (at.isEmpty() && selectedItem()) at = itemRect(*selectedItem());
    if (at.isEmpty()) at = cellRect(date());
    global = mapToGlobal(at.center());
  }
  emit contextMenuRequested(global);
  e->accept();
}

void MonthPlanner::startRetitle() {
  const auto key = selectedItem();
  const PlannerItem* it = key ? item(*key) : nullptr;
  if (!it || !it->editable) return;
  // The editor covers the item's bar on the current date, or its first bar. An item with no bar is
  // not edited.
  QRect at = itemRect(*key, date());
  if (at.isEmpty()) at = itemRect(*key);
  if (at.isEmpty()) return;
  finishRetitle(false);
  editorKey_ = *key;
  editor_ = new QLineEdit(this);
  editor_->setText(it->title);
  editor_->setFrame(true);
  const int h = std::max(at.height(), editor_->sizeHint().height());
  // The editor is at least 140 pixels wide, never wider than the widget, and shifted to stay
  // inside it.
  const int w = std::min(width(), std::max(at.width(), 140));
  QRect geometry(at.left(), at.top() + (at.height() - h) / 2, w, h);
  geometry.moveLeft(std::clamp(geometry.left(), 0, std::max(0, width() - w)));
  editor_->setGeometry(geometry);
  // The filter gives Enter, Esc and focus-out their meaning for the editor.
  editor_->installEventFilter(this);
  editor_->selectAll();
  editor_->show();
  editor_->setFocus();
}

void MonthPlanner::finishRetitle(bool commit) {
  QLineEdit* e = editor_;
  if (!e) return;
  // editor_ is cleared and the filter removed before hide(), so the focus-out caused by hiding
  // does not call back in.
  editor_ = nullptr;
  e->removeEventFilter(this);
  const QString title = e->text().trimmed();
  const bool hadFocus = e->hasFocus();
  e->hide();
  // deleteLater is used because this may run inside the editor's own event handling.
  e->deleteLater();
  if (hadFocus) setFocus();
  const PlannerItem* it = item(editorKey_);
  // A title that is empty after trimming, or unchanged, is not saved.
  if (!commit || !it || title.isEmpty() || title == it->title) return;
  PlannerItem renamed = *it;
  renamed.title = title;
  if (updateItem(renamed)) emit itemChanged(renamed);
}

bool MonthPlanner::eventFilter(QObject* watched, QEvent* e) {
  if (editor_ && watched == editor_) {
    if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        finishRetitle(true);
        return true;
      }
      if (key == Qt::Key_Escape) {
        finishRetitle(false);
        return true;
      }
    } else if (e->type() == QEvent::FocusOut) {
      // Losing focus commits the title. The event is not consumed, so the base filter still sees
      // it.
      finishRetitle(true);
    }
  }
  return Planner::eventFilter(watched, e);
}

}  // namespace velora::ui
