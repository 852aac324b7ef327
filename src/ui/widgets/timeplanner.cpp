/*
 * TimePlanner draws one day, a week or a month as day columns, with all-day items in a strip above
 * a scrolling grid of timed items placed by minute. layoutBoxes turns the base class's items into
 * Box records holding a column span, a minute span and a lane. Every geometry, hit-test and paint
 * path reads boxes_ through boxRect, which turns minutes and columns into pixels from the scale,
 * the slot height and both scroll bars. Mouse and key events go through hitTest and change the
 * selection or build preview_ during a drag; only on release is the item written back with
 * updateItem and itemChanged. An in-place title editor sits at fixed pixels over a box, so
 * scrolling, resizing and mode changes commit it first with finishTitleEdit.
 */
#include "ui/widgets/timeplanner.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextOption>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <array>

namespace velora::ui {

namespace {

// Minutes in a day, the bottom of every column; minuteY(kDayMinutes) is the grid's bottom edge.
constexpr int kDayMinutes = 24 * 60;
constexpr int kGrip = 5;  // pixels at a box's bottom that resize it
// The only slot lengths setTimeScale accepts; each divides both 60 and kDayMinutes, so slots line
// up with hours and contentHeight divides exactly.
constexpr std::array<int, 6> kScales{60, 30, 20, 15, 10, 5};

// Blends each channel linearly from a (t = 0) to b (t = 1); for example t = 0.5 between black and
// white gives mid grey.
QColor mix(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

// Minutes since midnight with seconds dropped, so 09:30:45 gives 570.
int minuteOfDay(const QTime& t) { return t.hour() * 60 + t.minute(); }

// Adds seconds to midnight rather than building a QTime, so minute 1440 gives the next day's
// midnight, which slot ends and resize ends at the day's end rely on.
QDateTime at(const QDate& day, int minute) { return QDateTime(day, QTime(0, 0)).addSecs(qint64(minute) * 60); }

QString weekdayName(const QDate& day) {
  static const char16_t* const kNames[] = {u"周一", u"周二", u"周三", u"周四", u"周五", u"周六", u"周日"};
  // dayOfWeek runs 1 for Monday to 7 for Sunday, which is why the table starts at Monday and the
  // index is one less.
  return QString::fromUtf16(kNames[day.dayOfWeek() - 1]);
}

// The last day an item reaches: an end at midnight does not reach into that day.
QDate lastDayOf(const PlannerItem& item) {
  QDate last = item.end.date();
  // Example: an item from the 3rd at 10:00 to the 5th at 00:00 gives the 4th as its last day.
  if (last > item.start.date() && item.end.time() == QTime(0, 0)) last = last.addDays(-1);
  // The max guards an end before the start, falling back to the start date.
  return std::max(last, item.start.date());
}

QString timeText(const QDateTime& t) { return t.toString(QStringLiteral("HH:mm")); }

}  // namespace

// Both bars start hidden until updateScrollBars decides whether each is needed.
TimePlanner::TimePlanner(QWidget* parent) : Planner(parent) {
  vbar_ = new QScrollBar(Qt::Vertical, this);
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  vbar_->hide();
  hbar_->hide();
  // Any scroll moves the boxes under the title editor, so the edit is committed before repainting.
  const auto scrolled = [this] {
    finishTitleEdit(true);
    update();
  };
  connect(vbar_, &QScrollBar::valueChanged, this, scrolled);
  connect(hbar_, &QScrollBar::valueChanged, this, scrolled);
  // A selection made elsewhere is brought into view through showSelectedItem.
  connect(this, &Planner::selectionChanged, this, &TimePlanner::showSelectedItem);
  // Mouse tracking makes mouseMoveEvent run with no button down, so the pointer can change over a
  // box's resize grip.
  setMouseTracking(true);
  // paintEvent fills the whole rect first, so Qt need not clear the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // shownDays_ must be set before relayout, because layoutBoxes and all geometry read it.
  shownDays_ = days();
  relayout();
}

// --- Settings ---

void TimePlanner::setMode(Mode mode) {
  if (mode == mode_) return;
  finishTitleEdit(true);
  // The pixel offset is kept across the switch: mode changes neither scale nor slot height, so the
  // same time stays at the top, subject to the new range's clamp.
  const int top = vbar_->value();
  mode_ = mode;
  shownDays_ = days();
  relayout();
  vbar_->setValue(top);
  emit modeChanged(mode_);
}

bool TimePlanner::setTimeScale(int minutes) {
  if (std::find(kScales.begin(), kScales.end(), minutes) == kScales.end()) return false;
  if (minutes == scale_) return true;
  finishTitleEdit(true);
  // Converts the pixel offset to a minute at the old scale; slotHeight itself depends on scale_,
  // so this must happen before scale_ changes. Example: scale 30, slot 26 px, offset 520 gives
  // minute 600.
  const int topMinute = vbar_->value() * scale_ / slotHeight();
  scale_ = minutes;
  relayout();
  // Back to pixels at the new scale: minute 600 at scale 15 with a 26 px slot gives offset 1040,
  // so the same time stays on top.
  vbar_->setValue(topMinute * slotHeight() / scale_);
  emit timeScaleChanged(scale_);
  return true;
}

void TimePlanner::setWorkingHours(const QTime& start, const QTime& end) {
  // Invalid or reversed hours are ignored; equal start and end are accepted and leave no slot
  // painted as working time.
  if (!start.isValid() || !end.isValid() || end < start) return;
  workStart_ = start;
  workEnd_ = end;
  update();
}

QList<QDate> TimePlanner::days() const {
  const QDate d = date();
  QList<QDate> out;
  switch (mode_) {
    case Mode::Day:
      out.append(d);
      break;
    case Mode::Week: {
      // dayOfWeek % 7 is 0 for Sunday, so weeks start on Sunday; a Wednesday (3) steps back three
      // days.
      const QDate sunday = d.addDays(-(d.dayOfWeek() % 7));
      for (int i = 0; i < 7; ++i) out.append(sunday.addDays(i));
      break;
    }
    case Mode::Month: {
      const QDate first(d.year(), d.month(), 1);
      // Month mode shows every day of the current date's month, from the 1st to daysInMonth.
      for (int i = 0; i < d.daysInMonth(); ++i) out.append(first.addDays(i));
      break;
    }
  }
  return out;
}

QString TimePlanner::dayTitle(const QDate& day) const {
  // Month columns show only the day number; day and week columns add the month and the weekday.
  if (mode_ == Mode::Month) return QStringLiteral("%1 日").arg(day.day());
  return QStringLiteral("%1月%2日 %3").arg(day.month()).arg(day.day()).arg(weekdayName(day));
}

bool TimePlanner::isAllDay(const PlannerItem& item) {
  // Invalid, empty or reversed items never go in the strip.
  if (!item.start.isValid() || !item.end.isValid() || item.end <= item.start) return false;
  // Twenty-three hours or more counts as all-day whatever the clock times.
  if (item.start.secsTo(item.end) >= 23 * 3600) return true;
  // Otherwise an item is all-day when it crosses a date; the end minus 1 ms keeps an end at
  // exactly midnight from counting. So 22:00 to 02:00 next day goes in the strip, but 10:00 to
  // 00:00 next day stays timed.
  return item.end.addMSecs(-1).date() != item.start.date();
}

// --- Geometry ---

int TimePlanner::slotHeight() const {
  // At finer scales a slot is one text line plus 6 px of padding.
  const int line = lineHeight();
  // An hour row at the coarsest scale still holds a title and its time.
  return scale_ >= 60 ? 2 * line + 6 : line + 6;
}

// The gutter fits the widest hour label plus 14 px for its margin and the hour tick.
int TimePlanner::gutterWidth() const { return fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 14; }
int TimePlanner::headerHeight() const { return lineHeight() + 10; }
int TimePlanner::laneHeight() const { return lineHeight() + 6; }

int TimePlanner::lineHeight() const {
  // A cached height of 0 means not yet measured; changeEvent resets it on font or style changes.
  if (lineHeight_ > 0) return lineHeight_;
  // Chinese comes from a fallback font whose lines are taller than the widget font's.
  QTextLayout layout(QStringLiteral("国Ag"), font());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // A wide line keeps the sample text on one line, so the measured height is a single line's.
  line.setLineWidth(1000);
  layout.endLayout();
  // The larger of the widget font's height and the laid-out line's, rounded up.
  lineHeight_ = std::max(fontMetrics().height(), int(std::ceil(line.height())));
  return lineHeight_;
}

int TimePlanner::stripHeight() const {
  // The strip never takes more than a third of the widget; what does not fit is counted as "+N".
  const int fit = std::max(1, (height() - headerHeight()) / 3 / laneHeight());
  // The 6 px is 3 px above and below the lanes, matching the 3 px offset in boxRect.
  return std::min(stripLanes_, fit) * laneHeight() + 6;
}

// Example: scale 15 with a 26 px slot gives 96 slots, 2496 px.
int TimePlanner::contentHeight() const { return kDayMinutes / scale_ * slotHeight(); }

int TimePlanner::leastContentWidth() const {
  const QFontMetrics fm = fontMetrics();
  // Minimum column width per mode, wide enough for that mode's narrowest header text; day mode
  // uses a fixed 120 px.
  const int least = mode_ == Mode::Month ? std::max(48, fm.horizontalAdvance(QStringLiteral("31 日")) + 16)
                    : mode_ == Mode::Week ? std::max(64, fm.horizontalAdvance(QStringLiteral("31日 周日")) + 12)
                                          : 120;
  return int(shownDays_.size()) * least;
}

// Columns stretch to fill the grid but never shrink below their least width; past that the content
// scrolls sideways.
int TimePlanner::contentWidth() const { return std::max(gridRect().width(), leastContentWidth()); }

// Integer division, used only for scroll and drag steps; columnLeft spreads the remainder, so real
// columns can differ by a pixel.
int TimePlanner::columnWidth() const { return shownDays_.isEmpty() ? 0 : contentWidth() / int(shownDays_.size()); }

QRect TimePlanner::gridRect() const {
  const int top = headerHeight() + stripHeight();
  // showV_ and showH_ come from updateScrollBars, so this rect is only current after that has run.
  const int right = width() - (showV_ ? vbar_->sizeHint().width() : 0);
  const int bottom = height() - (showH_ ? hbar_->sizeHint().height() : 0);
  return QRect(QPoint(gutterWidth(), top), QPoint(right - 1, bottom - 1));
}

QRect TimePlanner::stripRect() const {
  const QRect g = gridRect();
  return QRect(g.left(), headerHeight(), g.width(), stripHeight());
}

int TimePlanner::columnLeft(int column) const {
  const int n = std::max(1, int(shownDays_.size()));
  // Proportional positions spread rounding across columns; column == size gives the right edge of
  // the last one. Example: 700 px of content and 7 days put column 3 at 300 px, less the
  // horizontal scroll.
  return gridRect().left() + int(qint64(column) * contentWidth() / n) - hbar_->value();
}

int TimePlanner::minuteY(int minute) const {
  // Example: minute 540 at scale 30 with a 26 px slot is 468 px below the grid top, less the
  // vertical scroll.
  return gridRect().top() + int(qint64(minute) * slotHeight() / scale_) - vbar_->value();
}

// -1 when the day is not among the shown columns.
int TimePlanner::columnOf(const QDate& day) const { return int(shownDays_.indexOf(day)); }

void TimePlanner::updateScrollBars() {
  const int vw = vbar_->sizeHint().width();
  const int hh = hbar_->sizeHint().height();
  // Space below header and strip, before either bar is taken off.
  const int availH = height() - headerHeight() - stripHeight();
  const int availW = width() - gutterWidth();
  showV_ = showH_ = false;
  const int least = leastContentWidth();
  bool needV = contentHeight() > availH;
  // A vertical bar narrows the width, which may in turn call for a horizontal bar.
  bool needH = least > availW - (needV ? vw : 0);
  // A horizontal bar takes its height off the grid, which may now make the vertical bar necessary.
  if (needH && !needV) needV = contentHeight() > availH - hh;
  showV_ = needV;
  showH_ = needH;
  // gridRect reads the flags just set, so the bars are placed against the final grid.
  const QRect g = gridRect();
  vbar_->setVisible(showV_);
  hbar_->setVisible(showH_);
  vbar_->setGeometry(width() - vw, g.top(), vw, g.height());
  hbar_->setGeometry(g.left(), height() - hh, g.width(), hh);
  // A maximum of 0 when the content fits, which pins the view at the top.
  vbar_->setRange(0, std::max(0, contentHeight() - g.height()));
  // An arrow step scrolls one slot vertically and one column horizontally.
  vbar_->setSingleStep(slotHeight());
  vbar_->setPageStep(std::max(1, g.height()));
  hbar_->setRange(0, std::max(0, contentWidth() - g.width()));
  hbar_->setSingleStep(std::max(1, columnWidth()));
  hbar_->setPageStep(std::max(1, g.width()));
}

void TimePlanner::relayout() {
  // Boxes come first: layoutBoxes sets stripLanes_, which fixes stripHeight and so the grid that
  // updateScrollBars measures.
  layoutBoxes();
  updateScrollBars();
  update();
}

void TimePlanner::layoutBoxes() {
  boxes_.clear();
  // With no columns the box list stays empty and stripLanes_ keeps its old value.
  if (shownDays_.isEmpty()) return;
  const QDate first = shownDays_.first();
  const QDate last = shownDays_.last();

  // The strip: each item on the first free lane over its columns.
  QList<const PlannerItem*> strip;
  for (const PlannerItem& i : items())
    if (isAllDay(i) && i.start.date() <= last && lastDayOf(i) >= first) strip.append(&i);
  // Earlier starts first, and on the same start the longer span first, so long spans take the low
  // lanes; the title breaks ties.
  std::stable_sort(strip.begin(), strip.end(), [](const PlannerItem* a, const PlannerItem* b) {
    if (a->start.date() != b->start.date()) return a->start.date() < b->start.date();
    if (lastDayOf(*a) != lastDayOf(*b)) return lastDayOf(*a) > lastDayOf(*b);
    return a->title < b->title;
  });
  QVector<int> laneEnds;  // last column taken on each lane
  for (const PlannerItem* i : strip) {
    Box b;
    b.key = i->key;
    b.strip = true;
    // Spans are clipped to the shown days, so an item that began before the first day starts at
    // column 0.
    b.firstColumn = int(first.daysTo(std::max(first, i->start.date())));
    b.lastColumn = int(first.daysTo(std::min(last, lastDayOf(*i))));
    int lane = 0;
    while (lane < laneEnds.size() && laneEnds[lane] >= b.firstColumn) ++lane;
    if (lane == laneEnds.size()) laneEnds.append(b.lastColumn);
    else laneEnds[lane] = b.lastColumn;
    b.lane = lane;
    boxes_.append(b);
  }
  // At least one lane, so the strip keeps its height even when empty.
  stripLanes_ = std::max(1, int(laneEnds.size()));

  // Each column: overlapping boxes side by side, a cluster sharing one division of the width.
  QVector<QVector<const PlannerItem*>> byColumn(shownDays_.size());
  for (const PlannerItem& i : items()) {
    if (!i.start.isValid()) continue;
    const qint64 column = first.daysTo(i.start.date());
    // Timed items go only in their start day's column; items starting before the first shown day
    // are not laid out.
    if (column >= 0 && column < byColumn.size() && !isAllDay(i)) byColumn[column].append(&i);
  }
  for (int column = 0; column < shownDays_.size(); ++column) {
    const QDate day = shownDays_[column];
    QVector<Box> col;
    for (const PlannerItem* ip : byColumn[column]) {
      const PlannerItem& i = *ip;
      Box b;
      b.key = i.key;
      b.firstColumn = b.lastColumn = column;
      b.top = minuteOfDay(i.start.time());
      // An item that runs past midnight is cut off at the end of its start day.
      b.bottom = i.end.date() > day ? kDayMinutes : minuteOfDay(i.end.time());
      // Very short items get one slot so they can be seen and caught.
      b.bottom = std::min(kDayMinutes, std::max(b.bottom, b.top + scale_));
      col.append(b);
    }
    // By top, and on equal tops the longer first, so long boxes take the lower lanes.
    std::stable_sort(col.begin(), col.end(), [](const Box& a, const Box& b) {
      if (a.top != b.top) return a.top < b.top;
      return a.bottom > b.bottom;
    });
    // A cluster is a run of boxes linked by overlap; all of them share one lane count so their
    // widths line up.
    int clusterStart = 0;
    int clusterBottom = -1;
    QVector<int> laneBottoms;
    const auto close = [&](int end) {
      // Sets the cluster's lane count on boxes clusterStart to end-1; at least 1.
      for (int k = clusterStart; k < end; ++k) col[k].lanes = std::max(1, int(laneBottoms.size()));
    };
    for (int k = 0; k < col.size(); ++k) {
      // A box that starts at or after every earlier box's bottom opens a new cluster; touching
      // ends do not overlap. At k = 0 the bottom of -1 makes close(0) a no-op.
      if (col[k].top >= clusterBottom) {
        close(k);
        clusterStart = k;
        laneBottoms.clear();
      }
      int lane = 0;
      while (lane < laneBottoms.size() && laneBottoms[lane] > col[k].top) ++lane;
      if (lane == laneBottoms.size()) laneBottoms.append(col[k].bottom);
      else laneBottoms[lane] = col[k].bottom;
      col[k].lane = lane;
      clusterBottom = std::max(clusterBottom, col[k].bottom);
    }
    close(int(col.size()));
    boxes_ += col;
  }
  // Clears the flag paintEvent and scrollToTime test before using boxes_.
  layoutDirty_ = false;
}

QRect TimePlanner::boxRect(const Box& b) const {
  if (b.strip) {
    // Same lane count that stripHeight fits, less the 6 px padding.
    const int fit = (stripHeight() - 6) / laneHeight();
    // With an overflow the last visible lane shows the count instead.
    if (b.lane >= fit || (stripLanes_ > fit && b.lane == fit - 1)) return {};
    const int left = columnLeft(b.firstColumn) + 2;
    // The next column's left edge bounds the span, so a box covers firstColumn to lastColumn
    // inclusive.
    const int right = columnLeft(b.lastColumn + 1) - 3;
    return QRect(left, headerHeight() + 3 + b.lane * laneHeight(), right - left + 1, laneHeight() - 2);
  }
  const int left = columnLeft(b.firstColumn) + 1;
  const int width = columnLeft(b.firstColumn + 1) - left - 6;  // a margin to click the empty slot
  // Splits the width by the cluster's lane count: 100 px and 3 lanes put lane 1 at 33 to 66 px.
  const int x0 = left + width * b.lane / b.lanes;
  const int x1 = left + width * (b.lane + 1) / b.lanes;
  const int y0 = minuteY(b.top);
  const int y1 = minuteY(b.bottom);
  // A 1 px gap on the right and at top and bottom keeps neighbours apart; at least 1 px each way.
  return QRect(x0, y0 + 1, std::max(1, x1 - x0 - 1), std::max(1, y1 - y0 - 1));
}

const TimePlanner::Box* TimePlanner::boxOf(qint64 key) const {
  // Linear search, first match; the pointer is into boxes_ and is invalid after the next
  // layoutBoxes.
  for (const Box& b : boxes_)
    if (b.key == key) return &b;
  return nullptr;
}

QRect TimePlanner::itemRect(qint64 key) const {
  const Box* b = boxOf(key);
  // Empty when the item is not laid out or sits on a hidden strip lane.
  return b ? boxRect(*b) : QRect();
}

bool TimePlanner::inStrip(qint64 key) const {
  const Box* b = boxOf(key);
  return b && b->strip;
}

std::optional<QDateTime> TimePlanner::slotAt(const QPoint& position) const {
  const Hit h = hitTest(position);
  if (h.area != Area::Grid) return std::nullopt;
  // Only the grid has slots; the minute snaps down to its slot start.
  return at(h.day, snapMinute(h.minute));
}

QRect TimePlanner::slotRect(const QDateTime& moment) const {
  const int column = columnOf(moment.date());
  if (column < 0) return {};
  // The rect of the slot holding the moment; empty when its day is not shown.
  const int m = snapMinute(minuteOfDay(moment.time()));
  const int left = columnLeft(column);
  return QRect(QPoint(left, minuteY(m)), QPoint(columnLeft(column + 1) - 1, minuteY(m + scale_) - 1));
}

TimePlanner::Hit TimePlanner::hitTest(const QPoint& pos) const {
  Hit h;
  const QRect g = gridRect();
  // Right of the grid (the vertical bar), below it, or above the widget gives the Hit as first
  // built.
  if (pos.x() > g.right() || pos.y() > g.bottom() || pos.y() < 0) return h;
  // Left of the grid is the gutter, where the column stays unset.
  if (pos.x() >= g.left()) {
    for (int c = 0; c < shownDays_.size(); ++c) {
      if (pos.x() >= columnLeft(c) && pos.x() < columnLeft(c + 1)) {
        h.column = c;
        h.day = shownDays_[c];
        break;
      }
    }
    // Inside the grid but past every column gives no area.
    if (h.column < 0) return h;
  }
  if (pos.y() < headerHeight()) {
    // The header's gutter corner counts as nothing.
    h.area = h.column >= 0 ? Area::Header : Area::None;
    return h;
  }
  // Between header and grid lies the strip.
  const bool strip = pos.y() < g.top();
  if (h.column < 0) {
    h.area = strip ? Area::None : Area::Gutter;
    return h;
  }
  h.area = strip ? Area::Strip : Area::Grid;
  if (!strip) {
    // Example: 100 px below the grid top with no scroll, scale 30 and a 26 px slot gives minute
    // 115; clamped to the day's last minute.
    h.minute = std::clamp(int(qint64(pos.y() - g.top() + vbar_->value()) * scale_ / slotHeight()), 0,
                          kDayMinutes - 1);
  }
  // The selected item is drawn on top, so it is found first; then the later-drawn ones.
  const auto test = [&](const Box& b) {
    if (b.strip != strip) return false;
    const QRect r = boxRect(b);
    if (!r.contains(pos)) return false;
    h.key = b.key;
    const PlannerItem* i = item(b.key);
    // The grip exists only on timed editable boxes taller than twice its size, within kGrip px of
    // the bottom.
    h.bottomEdge = !strip && i && i->editable && r.height() > 2 * kGrip && pos.y() > r.bottom() - kGrip;
    return true;
  };
  if (const auto sel = selectedItem()) {
    if (const Box* b = boxOf(*sel); b && test(*b)) return h;
  }
  // boxes_ in reverse, since later boxes paint over earlier ones; test skips boxes of the other
  // area.
  for (auto it = boxes_.crbegin(); it != boxes_.crend(); ++it)
    if (test(*it)) return h;
  return h;
}

// Clamps first, then floors to the slot start: minute 47 at scale 15 gives 45, and 1440 gives
// 1425.
int TimePlanner::snapMinute(int minute) const { return std::clamp(minute, 0, kDayMinutes - 1) / scale_ * scale_; }

PlannerRange TimePlanner::slotRange(const QDate& day, int minute) const {
  const QDateTime start = at(day, snapMinute(minute));
  // A single slot, never a whole day.
  return PlannerRange{start, start.addSecs(scale_ * 60), false};
}

PlannerRange TimePlanner::rangeBetween(const QDateTime& a, const QDateTime& b) const {
  const QDateTime s = std::min(a, b);
  // From the earlier moment to one slot past the later, so both end slots are included: 10:00 and
  // 09:00 at scale 30 give 09:00 to 10:30.
  return PlannerRange{s, std::max(a, b).addSecs(scale_ * 60), false};
}

void TimePlanner::scrollToTime(const QTime& time) {
  // Relayout first when dirty so the bar's range matches the content; setValue clamps to that
  // range.
  if (layoutDirty_) relayout();
  vbar_->setValue(int(qint64(minuteOfDay(time)) * slotHeight() / scale_));
}

// Works in content pixels, before scrolling, for both axes.
void TimePlanner::ensureVisible(const QDate& day, int fromMinute, int toMinute) {
  const QRect g = gridRect();
  const int y0 = int(qint64(fromMinute) * slotHeight() / scale_);
  const int y1 = int(qint64(toMinute) * slotHeight() / scale_);
  if (y0 < vbar_->value()) vbar_->setValue(y0);
  else if (y1 > vbar_->value() + g.height()) vbar_->setValue(std::min(y0, y1 - g.height()));
  const int column = columnOf(day);
  // Sideways only when the horizontal bar is shown.
  if (column < 0 || !showH_) return;
  // Screen x back to content x by adding the current scroll.
  const int x0 = columnLeft(column) - g.left() + hbar_->value();
  const int x1 = columnLeft(column + 1) - g.left() + hbar_->value();
  if (x0 < hbar_->value()) hbar_->setValue(x0);
  else if (x1 > hbar_->value() + g.width()) hbar_->setValue(x1 - g.width());
}

// --- Base hooks ---

void TimePlanner::itemsChanged() {
  // An editor whose item has gone is closed without committing.
  if (titleEdit_ && !item(titleKey_)) finishTitleEdit(false);
  relayout();
}

void TimePlanner::dateShown() {
  const QList<QDate> shown = days();
  // Only a change in the set of shown days rebuilds; a step inside the same week only repaints.
  if (shown != shownDays_) {
    finishTitleEdit(true);
    shownDays_ = shown;
    relayout();
    // Another page opens at the working day; a step made here keeps the place.
    if (!quietDate_) scrollToTime(workStart_);
  }
  update();
}

void TimePlanner::showSelectedItem() {
  // No scrolling mid-drag, so a drag's own selection does not move the view.
  if (drag_ != Drag::None) return;
  const auto key = selectedItem();
  if (!key) return;
  const PlannerItem* i = item(*key);
  if (!i) return;
  if (!boxOf(*key)) {
    // The item is not on the shown days, so the date moves to its start; if it still has no box,
    // nothing more is done.
    setDate(i->start.date());
    if (!boxOf(*key)) return;
  }
  // Looked up again because changing the date may rebuild boxes_.
  const Box* b = boxOf(*key);
  const QRect r = boxRect(*b);
  // Only timed boxes are scrolled into view, and only when wholly off the grid.
  if (!b->strip && !r.intersects(gridRect())) ensureVisible(shownDays_[b->firstColumn], b->top, b->bottom);
}

// --- Events ---

void TimePlanner::resizeEvent(QResizeEvent* event) {
  // Resizing moves the grid under the editor, so it is committed; boxes are in minutes and
  // columns, so only the bars need redoing.
  finishTitleEdit(true);
  updateScrollBars();
  Planner::resizeEvent(event);
}

void TimePlanner::showEvent(QShowEvent* event) {
  Planner::showEvent(event);
  // Only the first show scrolls to working hours; later shows keep the user's place.
  if (!scrolledOnce_) {
    scrolledOnce_ = true;
    relayout();
    scrollToTime(workStart_);
  }
}

void TimePlanner::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    // A font or style change invalidates the cached line height and every size derived from it.
    lineHeight_ = 0;
    relayout();
  }
  Planner::changeEvent(event);
}

bool TimePlanner::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const Hit h = hitTest(help->pos());
    const PlannerItem* i = h.key ? item(*h.key) : nullptr;
    // Empty areas hide any tip and ignore the event.
    if (!i) {
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    const QString format = QStringLiteral("MM-dd HH:mm");
    QToolTip::showText(help->globalPos(),
                       i->title + u'\n' + i->start.toString(format) + QStringLiteral("--") + i->end.toString(format),
                       this, itemRect(i->key));
    return true;
  }
  return Planner::event(event);
}

void TimePlanner::wheelEvent(QWheelEvent* event) {
  const bool sideways = event->angleDelta().x() != 0 || (event->modifiers() & Qt::ShiftModifier);
  // A sideways wheel or Shift scrolls horizontally only when that bar is shown; the event is
  // forwarded for the bar to handle.
  QScrollBar* bar = sideways && showH_ ? hbar_ : vbar_;
  QApplication::sendEvent(bar, event);
}

void TimePlanner::mousePressEvent(QMouseEvent* event) {
  // Any click commits an open title edit first.
  finishTitleEdit(true);
  const QPoint pos = event->position().toPoint();
  const Hit h = hitTest(pos);
  if (event->button() == Qt::RightButton) {
    // The context menu acts on what is under the pointer.
    if (h.key) {
      // quietDate_ stops dateShown from jumping to working hours for a date change made by a
      // click.
      quietDate_ = true;
      setDate(h.day);
      quietDate_ = false;
      selectItem(h.key);
    } else if (h.area == Area::Grid) {
      const QDateTime t = at(h.day, h.minute);
      const auto r = selectedRange();
      // A right click inside the current timed selection keeps it, so a multi-slot range survives
      // for the context menu.
      if (!r || t < r->start || t >= r->end) selectSlotAt(h.day, h.minute);
    } else if (h.area == Area::Strip) {
      // A right click on the strip selects that whole day.
      setSelectedRange(PlannerRange{at(h.day, 0), at(h.day, 0).addDays(1), true});
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Drag state is reset on each left press; it is only set again below.
  drag_ = Drag::None;
  dragged_ = false;
  preview_.reset();
  pressPos_ = pos;
  switch (h.area) {
    case Area::Header:
      quietDate_ = true;
      setDate(h.day);
      quietDate_ = false;
      // In week and month modes a header click also reports the day.
      if (mode_ != Mode::Day) emit dayNumberClicked(h.day);
      return;
    case Area::Strip:
    case Area::Grid: {
      quietDate_ = true;
      setDate(h.day);
      quietDate_ = false;
      if (h.key) {
        drag_ = Drag::Move;  // set before selecting so the selection does not scroll away
        selectItem(h.key);
        const PlannerItem* i = item(*h.key);
        // Items that cannot be edited are selected but not dragged.
        if (!i || !i->editable) {
          drag_ = Drag::None;
          return;
        }
        if (h.bottomEdge) drag_ = Drag::Resize;
        // The move offset is measured from the unsnapped press minute; strip moves from the day's
        // start.
        anchor_ = h.area == Area::Strip ? at(h.day, 0) : at(h.day, h.minute);
        dragStrip_ = h.area == Area::Strip;
        return;
      }
      drag_ = Drag::Range;
      dragStrip_ = h.area == Area::Strip;
      if (dragStrip_) {
        anchor_ = at(h.day, 0);
        // A strip range starts as the pressed day alone.
        setSelectedRange(PlannerRange{anchor_, anchor_.addDays(1), true});
      } else {
        selectSlotAt(h.day, h.minute);
        // The anchor is the snapped slot so the range grows from whole slots.
        anchor_ = at(h.day, snapMinute(h.minute));
      }
      return;
    }
    default:
      return;
  }
}

void TimePlanner::selectSlotAt(const QDate& day, int minute) {
  const PlannerRange r = slotRange(day, minute);
  // Keyboard anchor and cursor move to the clicked slot, so keys carry on from it.
  keyAnchor_ = keyCursor_ = r.start;
  setSelectedRange(r);
}

void TimePlanner::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Without a drag the move only sets the pointer shape over a resize grip.
  if (drag_ == Drag::None || !(event->buttons() & Qt::LeftButton)) {
    const Hit h = hitTest(pos);
    setCursor(h.bottomEdge ? Qt::SizeVerCursor : Qt::ArrowCursor);
    return;
  }
  // Nothing happens until the pointer passes the drag distance, so a plain click stays a click.
  if (!dragged_ && (pos - pressPos_).manhattanLength() < QApplication::startDragDistance()) return;
  dragged_ = true;

  // Past the grid's edges the grid scrolls and the pointer counts as on the edge.
  const QRect g = gridRect();
  if (!dragStrip_) {
    // Past an edge the grid scrolls one slot per move event; strip drags scroll only sideways.
    if (pos.y() < g.top()) vbar_->setValue(vbar_->value() - slotHeight());
    else if (pos.y() > g.bottom()) vbar_->setValue(vbar_->value() + slotHeight());
  }
  if (pos.x() < g.left()) hbar_->setValue(hbar_->value() - columnWidth());
  else if (pos.x() > g.right()) hbar_->setValue(hbar_->value() + columnWidth());
  // Clamping into the grid lets hitTest find a column and minute while the pointer is outside.
  QPoint clamped(std::clamp(pos.x(), g.left(), g.right()), std::clamp(pos.y(), g.top(), g.bottom()));
  // Strip drags test against the first lane's row, whatever the pointer's height.
  if (dragStrip_) clamped.setY(headerHeight() + 3);
  const Hit h = hitTest(clamped);
  if (h.column < 0) return;

  switch (drag_) {
    case Drag::Range:
      if (dragStrip_) {
        const QDate a = anchor_.date();
        // Whole days from the earlier to the later day, inclusive.
        setSelectedRange(PlannerRange{at(std::min(a, h.day), 0), at(std::max(a, h.day), 0).addDays(1), true});
      } else {
        keyCursor_ = at(h.day, snapMinute(h.minute));
        setSelectedRange(rangeBetween(anchor_, keyCursor_));
      }
      break;
    case Drag::Move: {
      const PlannerItem* i = selectedItem() ? item(*selectedItem()) : nullptr;
      if (!i) break;
      PlannerItem moved = *i;
      if (dragStrip_) {
        // Strip items move by whole days, keeping their times.
        const qint64 days = anchor_.date().daysTo(h.day);
        moved.start = i->start.addDays(days);
        moved.end = i->end.addDays(days);
      } else {
        // Example: anchor 10:00, pointer 11:25, item 10:10-11:10 at scale 15: delta 85, shifted
        // start 11:35, rounded to 11:30.
        const qint64 delta = anchor_.secsTo(at(h.day, h.minute)) / 60;
        if (delta != 0 || i->start.date() != h.day) {
          const qint64 length = i->start.secsTo(i->end);
          const QDateTime shifted = i->start.addSecs(delta * 60);
          // Round to the nearest slot, then keep the whole item inside its new day.
          int m = (minuteOfDay(shifted.time()) + scale_ / 2) / scale_ * scale_;
          // Keeps the end by midnight: a 60-minute item starts at 23:00 at the latest; items a day
          // or longer start at 00:00.
          m = std::clamp<qint64>(m, 0, std::max<qint64>(0, kDayMinutes - length / 60));
          moved.start = at(shifted.date(), m);
          moved.end = moved.start.addSecs(length);
        }
      }
      preview_ = moved;
      update();
      break;
    }
    case Drag::Resize: {
      const PlannerItem* i = selectedItem() ? item(*selectedItem()) : nullptr;
      if (!i) break;
      const int startMinute = minuteOfDay(i->start.time());
      // The end rounds to the nearest slot, at least one slot after the start and at most
      // midnight. Example: start 9:00, pointer 10:08, scale 15 gives 10:15.
      int e = (h.minute + scale_ / 2) / scale_ * scale_;
      e = std::clamp(e, startMinute + scale_, kDayMinutes);
      PlannerItem resized = *i;
      resized.end = at(i->start.date(), e);
      preview_ = resized;
      update();
      break;
    }
    case Drag::None:
      break;
  }
}

void TimePlanner::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Drag drag = drag_;
  drag_ = Drag::None;
  std::optional<PlannerItem> changed;
  // Takes the preview out, leaving preview_ empty whatever happens next.
  changed.swap(preview_);
  // A click without a drag changes nothing here.
  if (!dragged_) return;
  dragged_ = false;
  if (drag == Drag::Range) {
    const auto r = selectedRange();
    const qint64 unit = r && r->wholeDays ? 24 * 3600 : scale_ * 60;
    // rangeDragged fires only for a range longer than one slot, or one day on the strip, with no
    // item selected.
    if (r && !selectedItem() && r->start.secsTo(r->end) > unit) emit rangeDragged(*r);
    return;
  }
  if ((drag == Drag::Move || drag == Drag::Resize) && changed) {
    const PlannerItem* before = item(changed->key);
    // An item that vanished or did not move only needs a repaint to clear the ghost.
    if (!before || (before->start == changed->start && before->end == changed->end)) {
      update();
      return;
    }
    const PlannerItem updated = *changed;
    updateItem(updated);
    emit itemChanged(updated);
    // The item's new place is then scrolled into view.
    showSelectedItem();
  }
}

void TimePlanner::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Hit h = hitTest(event->position().toPoint());
  // The press that began the double-click may have started a drag; it is cancelled.
  drag_ = Drag::None;
  preview_.reset();
  if (h.key) {
    emit itemDoubleClicked(*h.key);
  } else if (h.area == Area::Grid) {
    emit emptyDoubleClicked(slotRange(h.day, h.minute));
  } else if (h.area == Area::Strip) {
    emit emptyDoubleClicked(PlannerRange{at(h.day, 0), at(h.day, 0).addDays(1), true});
  }
}

void TimePlanner::contextMenuEvent(QContextMenuEvent* event) {
  finishTitleEdit(true);
  // Mouse menus select what is under the pointer with the same rules as a right press.
  if (event->reason() == QContextMenuEvent::Mouse) {
    const Hit h = hitTest(event->pos());
    if (h.key) {
      selectItem(h.key);
    } else if (h.area == Area::Grid) {
      const QDateTime t = at(h.day, h.minute);
      const auto r = selectedRange();
      if (!r || t < r->start || t >= r->end) selectSlotAt(h.day, h.minute);
    } else if (h.area == Area::Strip) {
      const auto r = selectedRange();
      // A strip click keeps a whole-day selection that already holds that day.
      if (!r || !r->wholeDays || at(h.day, 0) < r->start || at(h.day, 0) >= r->end)
        setSelectedRange(PlannerRange{at(h.day, 0), at(h.day, 0).addDays(1), true});
    }
    emit contextMenuRequested(event->globalPos());
    return;
  }
  // Keyboard menus open at the centre of the selected item or slot, clipped to the widget, else at
  // the widget's centre.
  QRect r;
  if (const auto key = selectedItem()) r = itemRect(*key);
  else if (const auto range = selectedRange()) r = slotRect(range->start);
  r = r.intersected(rect());
  emit contextMenuRequested(mapToGlobal(r.isEmpty() ? rect().center() : r.center()));
}

QDateTime TimePlanner::cursor() const {
  if (const auto r = selectedRange()) {
    // The keyboard cursor counts only while inside the selected range; else the range's first
    // slot.
    if (keyCursor_.isValid() && keyCursor_ >= r->start && keyCursor_ < r->end) return keyCursor_;
    return at(r->start.date(), snapMinute(minuteOfDay(r->start.time())));
  }
  if (const auto key = selectedItem()) {
    const PlannerItem* i = item(*key);
    // A timed selected item puts the cursor on its first slot; otherwise working start on the
    // current date.
    if (i && !isAllDay(*i)) return at(i->start.date(), snapMinute(minuteOfDay(i->start.time())));
  }
  return at(date(), snapMinute(minuteOfDay(workStart_)));
}

void TimePlanner::moveCursor(int days, int minutes, bool extend) {
  const QDateTime from = cursor();
  // Keeps the cursor's slot inside the day: at scale 30 moving down from 23:30 clamps to 1410.
  const int m = std::clamp(minuteOfDay(from.time()) + minutes, 0, kDayMinutes - scale_);
  const QDateTime to = at(from.date().addDays(days), snapMinute(m));
  // Without Shift, or with no anchor or selection, the selection collapses to the new slot.
  if (!extend || !keyAnchor_.isValid() || !selectedRange()) keyAnchor_ = to;
  keyCursor_ = to;
  quietDate_ = true;
  setDate(to.date());
  quietDate_ = false;
  setSelectedRange(rangeBetween(keyAnchor_, to));
  const int tm = minuteOfDay(to.time());
  ensureVisible(to.date(), tm, tm + scale_);
}

void TimePlanner::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // One page is the number of whole slots the grid shows times the scale: a 520 px grid of 26 px
  // slots at scale 30 is 600 minutes.
  const int page = std::max(1, gridRect().height() / slotHeight()) * scale_;
  switch (event->key()) {
    case Qt::Key_Up:
      moveCursor(0, -scale_, shift);
      break;
    case Qt::Key_Down:
      moveCursor(0, scale_, shift);
      break;
    case Qt::Key_Left:
      moveCursor(-1, 0, shift);
      break;
    case Qt::Key_Right:
      moveCursor(1, 0, shift);
      break;
    case Qt::Key_PageUp:
      moveCursor(0, -page, shift);
      break;
    case Qt::Key_PageDown:
      moveCursor(0, page, shift);
      break;
    case Qt::Key_Home: {
      const int m = minuteOfDay(cursor().time());
      // Home jumps to today, keeping the cursor's time of day.
      setDate(now().date());
      // Anchors are cleared so selectSlotAt sets fresh ones.
      keyAnchor_ = keyCursor_ = QDateTime();
      selectSlotAt(now().date(), m);
      ensureVisible(now().date(), m, m + scale_);
      break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter acts as a double-click on the selection.
      if (const auto key = selectedItem()) emit itemDoubleClicked(*key);
      else if (const auto r = selectedRange()) emit emptyDoubleClicked(*r);
      break;
    case Qt::Key_F2:
      editSelectedTitle();
      break;
    default:
      // Other keys go to the base class and are not accepted here.
      Planner::keyPressEvent(event);
      return;
  }
  event->accept();
}

// --- Retitling in place ---

bool TimePlanner::editSelectedTitle() {
  const auto key = selectedItem();
  const PlannerItem* i = key ? item(*key) : nullptr;
  if (!i || !i->editable) return false;
  QRect r = itemRect(i->key);
  // Hidden boxes have an empty rect and cannot be edited.
  if (r.isEmpty()) return false;
  finishTitleEdit(true);
  const Box* b = boxOf(i->key);
  if (!b->strip) {
    // A timed box's top is scrolled into view and its rect measured again, since the scroll moved
    // it.
    ensureVisible(shownDays_[b->firstColumn], b->top, b->top + scale_);
    r = itemRect(i->key);
  }
  auto* edit = new QLineEdit(this);
  edit->setText(i->title);
  edit->setFrame(true);
  const int h = std::max(edit->sizeHint().height(), lineHeight() + 6);
  // At least 80 px wide, pulled inside the widget and never over the header.
  QRect place(r.left(), r.top(), std::max(r.width(), 80), h);
  place.moveRight(std::min(place.right(), width() - 1));
  place.moveBottom(std::min(place.bottom(), height() - 1));
  place.moveTop(std::max(place.top(), headerHeight()));
  edit->setGeometry(place);
  // The filter catches Escape and focus loss on the editor.
  edit->installEventFilter(this);
  connect(edit, &QLineEdit::returnPressed, this, [this] { finishTitleEdit(true); });
  titleEdit_ = edit;
  titleKey_ = i->key;
  edit->show();
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
  return true;
}

bool TimePlanner::eventFilter(QObject* watched, QEvent* event) {
  if (titleEdit_ && watched == titleEdit_) {
    // Escape cancels and swallows the key.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      finishTitleEdit(false);
      return true;
    }
    // Losing focus commits, so clicking elsewhere keeps the typed title.
    if (event->type() == QEvent::FocusOut) finishTitleEdit(true);
  }
  return Planner::eventFilter(watched, event);
}

void TimePlanner::finishTitleEdit(bool commit) {
  if (!titleEdit_) return;
  QLineEdit* edit = titleEdit_;
  titleEdit_ = nullptr;  // hiding takes the focus away, which comes back here
  const QString text = edit->text();
  const bool hadFocus = edit->hasFocus();  // a click elsewhere keeps its own focus
  edit->removeEventFilter(this);
  edit->hide();
  // Deleted later, since this may run inside the editor's own signal or event handling.
  edit->deleteLater();
  if (hadFocus) setFocus(Qt::OtherFocusReason);
  const PlannerItem* i = item(titleKey_);
  // Nothing is written when cancelled, when the item has gone, or when the text is blank or
  // unchanged.
  if (!commit || !i || text.trimmed().isEmpty() || text == i->title) return;
  PlannerItem updated = *i;
  updated.title = text;
  updateItem(updated);
  emit itemChanged(updated);
}

// --- Painting ---

void TimePlanner::paintEvent(QPaintEvent*) {
  // Boxes are rebuilt before painting when marked dirty.
  if (layoutDirty_) layoutBoxes();
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  // Grid first, then strip and header, each clipped to its own area.
  paintGrid(p);
  paintStrip(p);
  paintHeader(p);
  // The corner where the bars meet.
  if (showV_ && showH_)
    p.fillRect(QRect(vbar_->x(), hbar_->y(), vbar_->width(), hbar_->height()), palette().color(QPalette::Window));
}

void TimePlanner::paintHeader(QPainter& p) {
  const QRect g = gridRect();
  const int h = headerHeight();
  const QColor line = palette().color(QPalette::Mid);
  p.save();
  // Clipping keeps scrolled columns off the gutter corner.
  p.setClipRect(QRect(g.left(), 0, g.width(), h));
  const QDate today = now().date();
  QFont bold = font();
  bold.setBold(true);
  for (int c = 0; c < shownDays_.size(); ++c) {
    const QDate day = shownDays_[c];
    const QRect cell(QPoint(columnLeft(c), 0), QPoint(columnLeft(c + 1) - 1, h - 1));
    // Columns scrolled out of view are skipped.
    if (cell.right() < g.left() || cell.left() > g.right()) continue;
    QColor text = palette().color(QPalette::WindowText);
    if (day == today) {
      p.fillRect(cell.adjusted(1, 2, -1, -2), palette().color(QPalette::Highlight));
      text = palette().color(QPalette::HighlightedText);
    } else if (day.dayOfWeek() >= 6) {
      text = mix(text, QColor(0xC0, 0x00, 0x00), 0.8);  // weekends as on a wall calendar
    }
    // Today and the current date are bold.
    p.setFont(day == today || day == date() ? bold : font());
    // Narrow columns drop the month, then the weekday.
    const QFontMetrics fm = p.fontMetrics();
    // Labels go from longest to shortest; the first that fits with 6 px spare is drawn, else the
    // shortest.
    QStringList choices{dayTitle(day)};
    if (mode_ == Mode::Month) choices << QString::number(day.day());
    else
      choices << QStringLiteral("%1日 %2").arg(day.day()).arg(weekdayName(day)) << QStringLiteral("%1日").arg(day.day());
    QString shown = choices.last();
    for (const QString& s : choices) {
      if (fm.horizontalAdvance(s) <= cell.width() - 6) {
        shown = s;
        break;
      }
    }
    p.setPen(text);
    p.drawText(cell, Qt::AlignCenter, shown);
    p.setPen(line);
    p.drawLine(cell.right(), 4, cell.right(), h - 1);
  }
  p.restore();
  p.setPen(line);
  p.drawLine(0, h - 1, g.right(), h - 1);
}

void TimePlanner::paintStrip(QPainter& p) {
  const QRect s = stripRect();
  const QColor base = palette().color(QPalette::Base);
  const QColor line = palette().color(QPalette::Mid);
  // The gutter beside the strip gets the window colour and the all-day label.
  p.fillRect(QRect(0, s.top(), gutterWidth(), s.height()), palette().color(QPalette::Window));
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(0, s.top(), gutterWidth() - 6, laneHeight() + 4), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("全天"));
  p.save();
  p.setClipRect(s);
  p.fillRect(s, mix(base, palette().color(QPalette::Window), 0.5));
  const auto range = selectedRange();
  for (int c = 0; c < shownDays_.size(); ++c) {
    const QRect cell(QPoint(columnLeft(c), s.top()), QPoint(columnLeft(c + 1) - 1, s.bottom()));
    // Only whole-day selections shade strip columns.
    if (range && range->wholeDays && at(shownDays_[c], 0) >= range->start && at(shownDays_[c], 0) < range->end) {
      QColor hl = palette().color(QPalette::Highlight);
      hl.setAlphaF(0.3);
      p.fillRect(cell, hl);
    }
    p.setPen(line);
    p.drawLine(cell.right(), s.top(), cell.right(), s.bottom());
  }
  // Lanes that do not fit: a count per column.
  const int fit = (s.height() - 6) / laneHeight();
  if (stripLanes_ > fit) {
    QVector<int> hidden(shownDays_.size(), 0);
    for (const Box& b : boxes_)
      if (b.strip && b.lane >= fit - 1)
        for (int c = b.firstColumn; c <= b.lastColumn; ++c) ++hidden[c];
    p.setPen(palette().color(QPalette::WindowText));
    for (int c = 0; c < shownDays_.size(); ++c) {
      if (!hidden[c]) continue;
      const QRect r(columnLeft(c) + 2, s.top() + 3 + (fit - 1) * laneHeight(), columnLeft(c + 1) - columnLeft(c) - 6,
                    laneHeight() - 2);
      p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("+%1").arg(hidden[c]));
    }
  }
  const auto sel = selectedItem();
  for (const Box& b : boxes_) {
    // The selected item is skipped here and drawn last, on top.
    if (!b.strip || (sel && *sel == b.key)) continue;
    if (const PlannerItem* i = item(b.key)) {
      // While dragged, the original is drawn faded.
      const bool ghost = preview_ && dragged_ && preview_->key == b.key;
      paintItem(p, *i, boxRect(b), true, ghost);
    }
  }
  if (sel) {
    const Box* b = boxOf(*sel);
    const PlannerItem* i = item(*sel);
    if (b && b->strip && i) {
      const bool moving = preview_ && dragged_ && preview_->key == b->key;
      paintItem(p, *i, boxRect(*b), true, moving);
      if (moving && !shownDays_.isEmpty()) {
        Box m = *b;
        const QDate first = shownDays_.first();
        // The preview's columns are clamped to the shown days, so a move past the edge still
        // draws.
        m.firstColumn = int(std::clamp<qint64>(first.daysTo(preview_->start.date()), 0, shownDays_.size() - 1));
        m.lastColumn = int(std::clamp<qint64>(first.daysTo(lastDayOf(*preview_)), 0, shownDays_.size() - 1));
        paintItem(p, *preview_, boxRect(m), true, false);
      }
    }
  }
  p.restore();
  p.setPen(line);
  p.drawLine(0, s.bottom(), s.right(), s.bottom());
}

void TimePlanner::paintGrid(QPainter& p) {
  const QRect g = gridRect();
  const QColor base = palette().color(QPalette::Base);
  // Slots outside working hours get a tint of the highlight colour.
  const QColor off = mix(base, palette().color(QPalette::Highlight), 0.10);
  const QColor hourLine = mix(base, palette().color(QPalette::Mid), 0.9);
  const QColor slotLine = mix(base, palette().color(QPalette::Mid), 0.4);
  const int work0 = minuteOfDay(workStart_);
  const int work1 = minuteOfDay(workEnd_);
  const int slotH = slotHeight();
  const int firstSlot = std::max(0, vbar_->value() / slotH);
  // Only slots in view are painted.
  const int lastSlot = std::min(kDayMinutes / scale_ - 1, (vbar_->value() + g.height()) / slotH);

  // The hour labels.
  p.save();
  p.setClipRect(QRect(0, g.top(), g.left(), g.height()));
  p.setPen(palette().color(QPalette::WindowText));
  for (int hour = 0; hour < 24; ++hour) {
    const int y = minuteY(hour * 60);
    // Labels whose hour row is wholly off the grid are skipped.
    if (y > g.bottom() || y + slotH < g.top()) continue;
    p.drawText(QRect(0, y + 2, g.left() - 6, lineHeight()), Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')));
    p.setPen(hourLine);
    p.drawLine(g.left() - 5, y, g.left() - 1, y);
    p.setPen(palette().color(QPalette::WindowText));
  }
  p.restore();

  p.save();
  p.setClipRect(g);
  const auto range = selectedRange();
  QColor hl = palette().color(QPalette::Highlight);
  hl.setAlphaF(0.35);
  for (int c = 0; c < shownDays_.size(); ++c) {
    const int x0 = columnLeft(c);
    const int x1 = columnLeft(c + 1) - 1;
    if (x1 < g.left() || x0 > g.right()) continue;
    const QDate day = shownDays_[c];
    for (int s = firstSlot; s <= lastSlot; ++s) {
      const int m = s * scale_;
      const int y = minuteY(m);
      const QRect cell(QPoint(x0, y), QPoint(x1, minuteY(m + scale_) - 1));
      // Working time is from the start minute up to, not including, the end minute.
      p.fillRect(cell, m >= work0 && m < work1 ? base : off);
      // Only timed selections shade grid slots.
      if (range && !range->wholeDays && at(day, m) >= range->start && at(day, m) < range->end) p.fillRect(cell, hl);
      p.setPen(m % 60 == 0 ? hourLine : slotLine);
      p.drawLine(x0, y, x1, y);
    }
    p.setPen(hourLine);
    p.drawLine(x1, g.top(), x1, g.bottom());
  }

  // Now, across today's column, under the items so it never strikes a title.
  const QDateTime t = now();
  const int today = columnOf(t.date());
  if (today >= 0) {
    // The red line marks the current minute across today's column, if shown.
    const int y = minuteY(minuteOfDay(t.time()));
    p.setPen(QPen(QColor(0xD0, 0x30, 0x30), 2));
    p.drawLine(columnLeft(today), y, columnLeft(today + 1) - 2, y);
  }

  const auto sel = selectedItem();
  const bool moving = preview_ && dragged_;
  for (const Box& b : boxes_) {
    if (b.strip || (sel && *sel == b.key)) continue;
    // Items being dragged are drawn faded in place.
    if (const PlannerItem* i = item(b.key)) paintItem(p, *i, boxRect(b), false, moving && preview_->key == b.key);
  }
  if (sel) {
    const Box* b = boxOf(*sel);
    const PlannerItem* i = item(*sel);
    if (b && !b->strip && i) {
      paintItem(p, *i, boxRect(*b), false, moving && preview_->key == b->key);
      if (moving && preview_->key == b->key) {
        const int column = columnOf(preview_->start.date());
        if (column >= 0) {
          Box m;
          m.firstColumn = m.lastColumn = column;
          m.top = minuteOfDay(preview_->start.time());
          // The preview box follows layoutBoxes: past midnight it runs to the day's end, and it is
          // at least one slot tall.
          m.bottom = preview_->end.date() > preview_->start.date() ? kDayMinutes : minuteOfDay(preview_->end.time());
          m.bottom = std::max(m.bottom, m.top + scale_);
          paintItem(p, *preview_, boxRect(m), false, false);
        }
      }
    }
  }

  p.restore();
}

void TimePlanner::paintItem(QPainter& p, const PlannerItem& i, const QRect& r, bool strip, bool ghost) {
  // Empty rects, such as hidden strip lanes, draw nothing.
  if (r.isEmpty()) return;
  p.save();
  if (ghost) p.setOpacity(0.35);
  const bool selected = selectedItem() == i.key;
  const QColor fill = i.colour.isValid() ? i.colour : palette().color(QPalette::Base);
  // Dark fills get white text, light ones black.
  const QColor text = qGray(fill.rgb()) < 140 ? QColor(Qt::white) : QColor(Qt::black);
  const QColor border = selected ? palette().color(QPalette::Highlight) : mix(fill, palette().color(QPalette::Text), 0.45);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath path;
  // The half-pixel inset keeps the antialiased 1 px border crisp.
  path.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  p.fillPath(path, fill);
  p.setPen(QPen(border, selected ? 2 : 1));
  p.drawPath(path);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Text and marks are clipped inside the border.
  p.setClipRect(r.adjusted(2, 1, -2, -1), Qt::IntersectClip);

  const QFontMetrics fm = fontMetrics();
  const int line = lineHeight();
  QRect inner = r.adjusted(4, 2, -3, -2);
  // Only 0 to 100 draws a progress bar; 100 also strikes the title through.
  const bool hasProgress = i.progress >= 0 && i.progress <= 100;
  // Timed boxes keep 3 px at the bottom for the bar.
  if (hasProgress && !strip) inner.setBottom(inner.bottom() - 3);

  // Too narrow for one character: the colour and the tooltip say it all.
  const int glyph = fm.horizontalAdvance(QChar(0x56FD));
  if (inner.width() < glyph) {
    if (hasProgress) {
      const QRect bar(r.left() + 1, r.bottom() - 3, r.width() - 2, 2);
      p.fillRect(QRect(bar.left(), bar.top(), bar.width() * i.progress / 100, 2), QColor(0x2E, 0x9E, 0x4A));
    }
    p.restore();
    return;
  }

  // Marks before the title, as many as leave room for two characters of it.
  const int icon = std::min(16, line - 2);
  int x = inner.left();
  const int iconTop = inner.top() + std::max(0, (std::min(line, inner.height()) - icon) / 2);
  for (const QIcon& mark : i.marks) {
    // Marks stop once one more would leave less than two characters for the title.
    if (x + icon + 2 + 2 * glyph > inner.right()) break;
    mark.paint(&p, QRect(x, iconTop, icon, icon));
    x += icon + 1;
  }
  if (x > inner.left()) x += 2;

  QFont titleFont = font();
  titleFont.setStrikeOut(i.progress == 100);
  p.setFont(titleFont);
  p.setPen(text);
  const QString span = timeText(i.start) + u'-' + timeText(i.end);
  const QRect titleArea(x, inner.top(), inner.right() - x + 1, inner.height());
  // Strip boxes and boxes under two lines tall get one line.
  if (strip || inner.height() < 2 * line) {
    // One line: the title, then the time in what is left.
    const QString title = fm.elidedText(i.title, Qt::ElideRight, titleArea.width());
    p.drawText(titleArea, Qt::AlignLeft | Qt::AlignTop, title);
    const int used = fm.horizontalAdvance(title);
    // The time follows only when the title is not elided and both fit.
    if (!strip && title == i.title && used + fm.horizontalAdvance(u' ' + span) <= titleArea.width()) {
      p.setFont(font());
      p.setPen(mix(text, fill, 0.35));
      p.drawText(titleArea.adjusted(used, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, u' ' + span);
    }
  } else {
    // The last line is kept for the time, with at least one line for the title.
    const int titleLines = std::max(1, inner.height() / line - 1);
    QTextOption wrap(Qt::AlignLeft | Qt::AlignTop);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QRect bound = fm.boundingRect(titleArea, Qt::TextWrapAnywhere, i.title);
    // The wrapped title's height in lines, clamped to the lines available.
    const int lines = std::clamp(bound.height() / std::max(1, line), 1, titleLines);
    const QRect titleRect(titleArea.left(), titleArea.top(), titleArea.width(), lines * line);
    p.save();
    p.setClipRect(titleRect, Qt::IntersectClip);
    p.drawText(QRectF(titleRect), i.title, wrap);
    p.restore();
    p.setFont(font());
    p.setPen(mix(text, fill, 0.35));
    // The whole span, else the start alone, else nothing.
    const QString shown = fm.horizontalAdvance(span) <= inner.width()                ? span
                          : fm.horizontalAdvance(timeText(i.start)) <= inner.width() ? timeText(i.start)
                                                                                     : QString();
    p.drawText(QRect(inner.left(), titleRect.bottom() + 1, inner.width(), line), Qt::AlignLeft | Qt::AlignTop, shown);
  }

  if (hasProgress) {
    const int barH = strip ? 2 : 3;
    const QRect bar(r.left() + 3, r.bottom() - barH - 1, r.width() - 6, barH);
    // Clipping is turned off so the bar can draw inside the border. Example: a 100 px bar at 40%
    // progress fills 40 px.
    p.setClipping(false);
    p.fillRect(bar, mix(fill, palette().color(QPalette::Mid), 0.5));
    p.fillRect(QRect(bar.left(), bar.top(), bar.width() * i.progress / 100, barH), QColor(0x2E, 0x9E, 0x4A));
  }
  p.restore();
}

}  // namespace velora::ui
