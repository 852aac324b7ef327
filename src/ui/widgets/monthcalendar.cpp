/*
 * Paints and drives a compact six-week month grid. display() fixes the month and the top-left
 * date, and placeCell() turns the selected date into a column and a row. paintEvent draws
 * everything from those fields, plus the marks and the clock. goToDate, selectDate, selectCell and
 * left-button presses keep selected_ and cell_ in step and raise dateChanged where they change the
 * selection. "Today" and the time of the selected moment come from the injectable clock. Day marks
 * are flags indexed by day number and bold only the days of the displayed month.
 */
#include "ui/widgets/monthcalendar.h"

#include "calendar/lunar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace velora::ui {

namespace {

const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kMaroon(0x80, 0x00, 0x00);
// Days of the neighbouring months: the classic inactive-caption grey.
const QColor kInactive(0x80, 0x80, 0x80);

// Each weekday is one UTF-16 character plus its terminator. The order starts on Sunday to match
// weekdayOf's column numbering.
constexpr char16_t kWeekdays[7][2] = {u"日", u"一", u"二", u"三", u"四", u"五", u"六"};

// Sunday 0 … Saturday 6.
int weekdayOf(const QDate& d) { return d.dayOfWeek() % 7; }

// The day number as the cell shows it: " d " or "dd ".
QString dayText(int day) {
  // Single-digit days get a blank on both sides, so 5 becomes " 5 " and 12 becomes "12 ". Both are
  // three characters and centre alike.
  if (day < 10) return QStringLiteral(" %1 ").arg(day);
  return QString::number(day) + u' ';
}

}  // namespace

MonthCalendar::MonthCalendar(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(sizeHint());
  updateFonts();
  // An empty clock means the system time. This call also sets the first selection and the
  // displayed month, and it comes after updateFonts.
  setClock({});
}

void MonthCalendar::setClock(Clock clock) {
  // Setting a clock resets the selection to its "now" and shows that month; no dateChanged is
  // raised.
  clock_ = std::move(clock);
  const QDateTime current = now();
  selected_ = current;
  display(current.date().year(), current.date().month());
  update();
}

QDateTime MonthCalendar::now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }

QDateTime MonthCalendar::momentOf(const QDate& date) const {
  const QDateTime current = now();
  // Only today keeps a time of day; every other date is taken at midnight.
  if (date == current.date()) return current;
  return QDateTime(date, QTime(0, 0));
}

void MonthCalendar::display(int year, int month) {
  year_ = year;
  month_ = month;
  const QDate first(year, month, 1);
  // A month whose 1st is a Wednesday (weekday 3) starts the grid on the Sunday three days earlier;
  // a Sunday 1st starts it at the 1st itself.
  firstVisible_ = first.addDays(-weekdayOf(first));
  placeCell();
}

void MonthCalendar::placeCell() {
  // Index 0 to 41 covers the six weeks. Index 10, for example, gives column 3, row 1.
  const qint64 index = firstVisible_.daysTo(selected_.date());
  if (index < 0 || index > 41) {
    cell_ = QPoint(-1, -1);  // cannot happen through the public operations
    return;
  }
  cell_ = QPoint(int(index % 7), int(index / 7));
}

QDate MonthCalendar::dateAt(int column, int row) const {
  // Anything outside the 7 by 6 grid returns an invalid date.
  if (column < 0 || column > 6 || row < 0 || row > 5) return {};
  return firstVisible_.addDays(row * 7 + column);
}

void MonthCalendar::goToDate(const QDate& date) {
  if (!date.isValid()) return;
  // Inside the displayed month only the selection moves, and no dateChanged is raised.
  if (date.year() == year_ && date.month() == month_) {
    selected_ = momentOf(date);
    placeCell();
    update();
    return;
  }
  const QDate today = now().date();
  // Another month selects its 1st, unless the target is today, which is selected itself.
  selected_ = momentOf(date == today ? today : QDate(date.year(), date.month(), 1));
  display(date.year(), date.month());
  emit dateChanged(selected_.date());
  update();
}

void MonthCalendar::selectDate(const QDate& date) {
  if (!date.isValid() || date == selected_.date()) return;
  // Dates outside the six visible weeks turn the month through goToDate. Grey days inside the
  // range are selected without turning it.
  if (date < firstVisible_ || date > lastVisibleDate()) {
    goToDate(date);
    return;
  }
  selected_ = momentOf(date);
  placeCell();
  emit dateChanged(selected_.date());
  update();
}

void MonthCalendar::selectCell(int column, int row) {
  const QDate date = dateAt(column, row);
  // Reselecting the current cell raises no dateChanged.
  if (!date.isValid() || QPoint(column, row) == cell_) return;
  selected_ = momentOf(date);
  cell_ = QPoint(column, row);
  emit dateChanged(selected_.date());
  update();
}

// Starting from the 1st means addMonths never has to clamp a day such as the 31st.
void MonthCalendar::shiftMonth(int months) { goToDate(firstOfMonth().addMonths(months)); }

void MonthCalendar::setDayMark(int day, bool marked) {
  // marks_ has 32 entries so that day numbers index it directly; entry 0 is unused.
  if (day < 1 || day > 31 || marks_[day] == marked) return;
  marks_[day] = marked;
  update();
}

bool MonthCalendar::dayMarked(int day) const { return day >= 1 && day <= 31 && marks_[day]; }

void MonthCalendar::clearDayMarks() {
  marks_.fill(false);
  update();
}

void MonthCalendar::setShowLine(bool show) {
  if (showLine_ == show) return;
  showLine_ = show;
  update();
}

void MonthCalendar::setCellLineColor(const QColor& colour) {
  cellLineColor_ = colour;
  update();
}

void MonthCalendar::setShowLunar(bool show) {
  if (showLunar_ == show) return;
  showLunar_ = show;
  update();
}

bool MonthCalendar::setTopHeight(int height) {
  // A header of 5 pixels or less is refused and nothing changes.
  if (height <= 5) return false;
  topHeight_ = height;
  updateGeometry();
  update();
  return true;
}

std::optional<QPoint> MonthCalendar::cellAt(const QPoint& position) const {
  const int cellWidth = width() / 7;
  // For a width of 185: cellWidth is 26 and the margin is (185 % 7) / 2 = 1. x = 60 then gives
  // column (60 - 1) / 26 = 2.
  const int cellHeight = (height() - topHeight_) / 6;
  if (position.y() < topHeight_ || cellWidth <= 0 || cellHeight <= 0) return std::nullopt;
  const int margin = (width() % 7) / 2;
  // The clamp maps points in the left margin, or right of or below the grid, to the nearest edge
  // column or row.
  const int column = std::clamp((position.x() - margin) / cellWidth, 0, 6);
  const int row = std::clamp((position.y() - topHeight_) / cellHeight, 0, 5);
  return QPoint(column, row);
}

void MonthCalendar::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to QWidget's default handling.
  if (event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  if (const auto cell = cellAt(event->position().toPoint())) selectCell(cell->x(), cell->y());
}

void MonthCalendar::changeEvent(QEvent* event) {
  // The three fonts derive from font(), so they are rebuilt whenever it changes.
  if (event->type() == QEvent::FontChange) updateFonts();
  QWidget::changeEvent(event);
}

void MonthCalendar::updateFonts() {
  normalFont_ = font();
  boldFont_ = font();
  boldFont_.setBold(true);
  lunarFont_ = font();
  // Pixel-sized fonts report a point size of 0 or less, so 9 pt is assumed, giving 6.75. The lunar
  // font never drops below 6 pt.
  lunarFont_.setPointSizeF(std::max(6.0, (font().pointSizeF() > 0 ? font().pointSizeF() : 9.0) * 0.75));
}

void MonthCalendar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width();
  const int h = height();
  // WA_OpaquePaintEvent is set, so the whole widget is painted white first.
  p.fillRect(rect(), Qt::white);

  const QColor lineColour = cellLineColor_.isValid() ? cellLineColor_ : palette().color(QPalette::WindowText);
  const int cellWidth = w / 7;
  const int cellHeight = (h - topHeight_) / 6;
  const int margin = (w % 7) / 2;

  p.setPen(lineColour);
  // The header separator is always drawn, even when grid lines are off.
  p.drawLine(2, topHeight_ - 1, w - 2, topHeight_ - 1);
  if (showLine_) {
    for (int r = 1; r <= 6; ++r) {
      const int y = topHeight_ + r * cellHeight - 1;
      p.drawLine(margin, y, margin + 7 * cellWidth, y);
    }
    for (int c = 1; c <= 6; ++c) {
      const int x = margin + c * cellWidth;
      p.drawLine(x, topHeight_, x, topHeight_ + 6 * cellHeight);
    }
  }

  p.setFont(normalFont_);
  p.setPen(kBlue);
  for (int c = 0; c < 7; ++c) {
    p.drawText(QRect(margin + c * cellWidth, 0, cellWidth, topHeight_ - 1), Qt::AlignCenter,
               QString::fromUtf16(kWeekdays[c], 1));
  }
  // With no room for cells only the header is drawn.
  if (cellWidth <= 0 || cellHeight <= 0) return;

  const QDate today = now().date();
  const QColor normalText = palette().color(QPalette::WindowText);
  QDate date = firstVisible_;
  for (int row = 0; row < 6; ++row) {
    // date advances together with the column, so it walks firstVisible_ through all 42 cells.
    for (int column = 0; column < 7; ++column, date = date.addDays(1)) {
      const QRect cell(margin + column * cellWidth, topHeight_ + row * cellHeight, cellWidth, cellHeight);
      const bool inMonth = date.month() == month_ && date.year() == year_;
      const bool selected = column == cell_.x() && row == cell_.y();
      QColor text;
      if (selected) {
        p.fillRect(cell, kBlue);
        text = Qt::white;
      } else if (!inMonth) {
        text = kInactive;
      } else if (column == 0 || column == 6) {
        text = kMaroon;
      } else {
        text = normalText;
      }
      // Marks are indexed by day number only, so the check for the displayed month keeps grey days
      // with the same number from turning bold.
      p.setFont(inMonth && marks_[date.day()] ? boldFont_ : normalFont_);
      p.setPen(text);
      if (showLunar_) {
        // The day number goes in the upper part and the lunar label below it. A 22-pixel cell, for
        // example, gets half = 13.
        const int half = cell.height() / 2 + 2;
        p.drawText(cell.adjusted(0, 1, 0, -(cell.height() - half)), Qt::AlignHCenter | Qt::AlignBottom,
                   QString::number(date.day()));
        const LunarDayLabel label = GetLunarDayLabel(date);
        p.setFont(lunarFont_);
        // Terms and the first of a lunar month stand out as on a desk calendar.
        if (!selected && inMonth && label.kind != kLunarLabelDay) p.setPen(QColor(0xC0, 0x00, 0x00));
        else if (!selected) p.setPen(kInactive);
        p.drawText(cell.adjusted(0, half, 0, -1), Qt::AlignHCenter | Qt::AlignTop, label.text);
      } else {
        p.drawText(cell, Qt::AlignCenter, dayText(date.day()));
      }
      // Today's frame is drawn last, so it shows on top of the selection ground as well.
      if (date == today) {
        p.setPen(kBlue);
        p.setBrush(Qt::NoBrush);
        p.drawRect(cell.adjusted(2, 2, -3, -3));
      }
    }
  }
}

}  // namespace velora::ui
