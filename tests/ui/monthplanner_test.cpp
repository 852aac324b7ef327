// The schedule's month calendar: which six weeks it shows, the lunar labels, clicks on day numbers
// and cells, moving and stretching items by whole days, picking days by dragging, the keyboard,
// renaming in place, cells too full for their items, and a picture of a busy month.

#include "ui/widgets/monthplanner.h"
#include "ui_test_runner.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include "test_text.h"

using namespace velora::ui;

namespace {


// Wednesday 15 October 2025, mid-morning.
const QDateTime kNowMonthplanner = DT("2025-10-15T10:30:00");

// Editable items get one category string and non-editable ones the other, so a caller only has to
// pass editable = false to get an item the planner may not move, stretch or retitle. Colour,
// progress and marks keep PlannerItem's own defaults.
PlannerItem makeItem(qint64 key, const QString& title, const QDateTime& start, const QDateTime& end,
                     bool editable = true) {
  PlannerItem i;
  i.key = key;
  i.title = title;
  i.start = start;
  i.end = end;
  i.category = editable ? QStringLiteral("任务") : QStringLiteral("节日");
  i.editable = editable;
  return i;
}
// Takes both ends as text parsed by DT, so data rows can write "2025-10-07T09:00:00" as it stands.
PlannerItem makeItem(qint64 key, const QString& title, const char* start, const char* end, bool editable = true) {
  return makeItem(key, title, DT(start), DT(end), editable);
}

// What the planner shows of an item (icons have no equality).
bool sameItem(const PlannerItem& a, const PlannerItem& b) {
  // Marks are QIcons, which have no operator==, so only their number is compared. Two items with
  // the same count of different icons are therefore equal here.
  return a.key == b.key && a.title == b.title && a.start == b.start && a.end == b.end && a.colour == b.colour &&
         a.category == b.category && a.progress == b.progress && a.marks.size() == b.marks.size() &&
         a.editable == b.editable;
}

// A point in the lower part of a day's cell, where no item lies in these tests.
QPoint emptyPart(const MonthPlanner& p, const QDate& day) {
  // bottom() is the last pixel row inside the rect, so three rows above it is still within the
  // cell, at its horizontal centre. Callers pass only days on the grid, since an off-grid day has
  // an empty cellRect.
  const QRect r = p.cellRect(day);
  return QPoint(r.center().x(), r.bottom() - 3);
}

// Both helpers read the first argument of the i-th emission. The spy must hold at least i + 1
// emissions, and if that argument holds another type, value<T>() gives a default-constructed
// value.
PlannerItem changedItem(const QSignalSpy& spy, int i = 0) { return spy.at(i).at(0).value<PlannerItem>(); }
PlannerRange signalledRange(const QSignalSpy& spy, int i = 0) { return spy.at(i).at(0).value<PlannerRange>(); }

// Counts pixels in a rectangle that differ clearly from the cell's ground.
int inkIn(const QImage& image, const QRect& r, const QColor& ground) {
  // "Clearly" means the summed absolute difference of red, green and blue exceeds 90. On a white
  // ground (255,255,255), a grey of (200,200,200) differs by 165 and counts, while a faint fringe
  // of (230,230,230) differs by 75 and does not.
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 90)
        ++n;
    }
  return n;
}

int reddishIn(const QImage& image, const QRect& r) {
  // A pixel counts as reddish only when red is above 150 and both green and blue are below 110.
  // Pure red (255,0,0) counts, while black or grey text never does, because its red and green stay
  // close together.
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 110 && c.blue() < 110) ++n;
    }
  return n;
}

// The part of the cell's top band right of the day number: where the lunar label stands.
QRect lunarArea(const MonthPlanner& p, const QDate& day) {
  // Runs from two pixels right of the day number to three pixels short of the cell's right edge,
  // over the number's own height, so the number itself is not measured as label ink.
  const QRect cell = p.cellRect(day);
  const QRect number = p.dayNumberRect(day);
  return QRect(QPoint(number.right() + 2, number.top()), QPoint(cell.right() - 3, number.bottom()));
}

}  // namespace

// init gives each test a fresh planner with a fixed clock, a date, a size of 700 × 500, and a
// shown, exposed window. Rects are therefore taken from a laid-out widget, and nothing carries
// over between tests.
class MonthPlannerTest : public QObject {
  Q_OBJECT

 private:
  // Reset in cleanup, so items, selection, size and the lunar setting start anew for every test.
  std::unique_ptr<MonthPlanner> planner_;

 private slots:
  void init() {
    planner_ = std::make_unique<MonthPlanner>();
    // With the clock fixed, "today", the Home key and every today-based expectation mean 15
    // October 2025 whatever the real date is.
    planner_->setClock([] { return kNowMonthplanner; });
    planner_->setDate(kNowMonthplanner.date());
    // Sized before it is shown; the cell and item rects the tests query depend on this size.
    planner_->resize(700, 500);
    planner_->show();
    // Waiting for exposure makes geometry and painting real before rects are read or grab() is
    // taken. If the window never appears, setup fails and the test with it.
    QVERIFY(QTest::qWaitForWindowExposed(planner_.get()));
  }
  void cleanup() { planner_.reset(); }

  // --- The six weeks ---

  void sixWeeksStartOnTheSundayBeforeThe1st_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QDate>("first");
    // Unlike MonthCalendar, whose grid starts on a 1st that falls on Sunday, the planner puts a
    // whole week of the month before above it. January 2023 begins on Sunday the 1st, so the grid
    // starts seven days earlier, on 25 December 2022.
    QTest::newRow("1st on Sunday: a whole week of the month before") << D("2023-01-17") << D("2022-12-25");
    QTest::newRow("1st on Saturday: six days before") << D("2022-10-01") << D("2022-09-25");
    // Any day picks its month. For 31 October 2025 the 1st is a Wednesday, so the grid starts
    // three days earlier, on Sunday 28 September.
    QTest::newRow("1st on Wednesday") << D("2025-10-31") << D("2025-09-28");
    // 25 January + 41 days is 7 March, so with the leading week, February's 28th falls in the
    // fifth row and the last row is all March.
    QTest::newRow("February beginning on Sunday, not a leap year") << D("2026-02-28") << D("2026-01-25");
  }
  void sixWeeksStartOnTheSundayBeforeThe1st() {
    QFETCH(QDate, day);
    QFETCH(QDate, first);
    planner_->setDate(day);
    QCOMPARE(planner_->firstVisibleDate(), first);
    // In Qt's numbering day 7 is Sunday, so every grid is checked to begin on a Sunday.
    QCOMPARE(first.dayOfWeek(), 7);
    // Six rows of seven make 42 cells, so the last visible date is the first plus 41.
    QCOMPARE(planner_->lastVisibleDate(), first.addDays(41));
    // The cells in reading order.
    const QRect topLeft = planner_->cellRect(first);
    // The first cell sits at the left edge, with at most one pixel of frame.
    QVERIFY(topLeft.left() <= 1);
    QCOMPARE(planner_->dateAt(topLeft.center()), first);
    QCOMPARE(planner_->dateAt(planner_->cellRect(first.addDays(41)).center()), first.addDays(41));
    // Day 8 lies one week below day 1 on the same weekday, so both cells share a left edge, and
    // day 7 starts the next row down.
    QCOMPARE(planner_->cellRect(first.addDays(8)).left(), planner_->cellRect(first.addDays(1)).left());
    QVERIFY(planner_->cellRect(first.addDays(7)).top() > topLeft.top());
    // Days just outside the 42 cells get an empty rect. Later helpers rely on this to tell a shown
    // piece from a hidden one.
    QVERIFY(planner_->cellRect(first.addDays(-1)).isEmpty());
    QVERIFY(planner_->cellRect(first.addDays(42)).isEmpty());
  }

  // --- Lunar labels ---

  void lunarLabels_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("label");
    // red says whether the label is painted in red; among these rows only the solar term is.
    QTest::addColumn<bool>("red");
    QTest::newRow("中秋 is 八月十五: the lunar day") << D("2025-10-06") << QStringLiteral("十五") << false;
    QTest::newRow("a solar term in red") << D("2025-10-08") << QStringLiteral("寒露") << true;
    QTest::newRow("first of a lunar month: its name") << D("2025-10-21") << QStringLiteral("九月") << false;
    QTest::newRow("a grey day of the month before") << D("2025-09-29") << QStringLiteral("初八") << false;
  }
  void lunarLabels() {
    QFETCH(QDate, day);
    QFETCH(QString, label);
    QFETCH(bool, red);
    // Lunar labels are on by default.
    QVERIFY(planner_->showLunar());
    QCOMPARE(planner_->lunarText(day), label);
    // Ink is measured against the palette's Base colour, taken as the ground of an October cell.
    const QColor ground = planner_->palette().color(QPalette::Base);
    QImage shot = planner_->grab().toImage();
    // The pixel checks run only for days of the shown month. The grey September row is checked
    // through lunarText here and still takes part in the picture check once labels are off.
    if (day.month() == kNowMonthplanner.date().month()) {
      // More than 10 differing pixels means a label was drawn, and more than 10 reddish ones means
      // it was drawn in red. Both thresholds leave room for stray antialiased pixels.
      QVERIFY(inkIn(shot, lunarArea(*planner_, day), ground) > 10);
      QCOMPARE(reddishIn(shot, lunarArea(*planner_, day)) > 10, red);
    }

    planner_->setShowLunar(false);
    QVERIFY(planner_->lunarText(day).isEmpty());
    shot = planner_->grab().toImage();
    // With labels off, not a single pixel of the area may differ from the ground, the grey day
    // included.
    QCOMPARE(inkIn(shot, lunarArea(*planner_, day), ground), 0);
    QCOMPARE(reddishIn(shot, lunarArea(*planner_, day)), 0);
  }

  // --- Clicks ---

  void clickingADayNumberAsksForThatDay() {
    // The signals belong to the base type Planner and are observed through the MonthPlanner.
    QSignalSpy numbers(planner_.get(), &Planner::dayNumberClicked);
    QSignalSpy dates(planner_.get(), &Planner::dateChanged);
    // A click on the number emits dayNumberClicked but not dateChanged: the number asks the owner
    // for that day instead of selecting it.
    QTest::mouseClick(planner_.get(), Qt::LeftButton, {}, planner_->dayNumberRect(D("2025-10-23")).center());
    QCOMPARE(numbers.count(), 1);
    QCOMPARE(numbers.at(0).at(0).toDate(), D("2025-10-23"));
    QCOMPARE(dates.count(), 0);
    // A grey day's number too, and the grid stays on its month.
    QTest::mouseClick(planner_.get(), Qt::LeftButton, {}, planner_->dayNumberRect(D("2025-11-03")).center());
    QCOMPARE(numbers.count(), 2);
    QCOMPARE(numbers.at(1).at(0).toDate(), D("2025-11-03"));
    // Even a grey day's number leaves the date on today. A click on a grey day's empty part, as in
    // doubleClicks, does turn the grid.
    QCOMPARE(planner_->date(), kNowMonthplanner.date());
  }

  void clickingAnEmptyPartSelectsTheDay() {
    QSignalSpy numbers(planner_.get(), &Planner::dayNumberClicked);
    QSignalSpy dates(planner_.get(), &Planner::dateChanged);
    planner_->setItems({makeItem(1, QStringLiteral("周会"), "2025-10-20T09:00:00", "2025-10-20T10:00:00")});
    // The item is selected first, so the click on empty space can be seen to clear it.
    planner_->selectItem(1);
    QTest::mouseClick(planner_.get(), Qt::LeftButton, {}, emptyPart(*planner_, D("2025-10-20")));
    QCOMPARE(numbers.count(), 0);
    QVERIFY(!planner_->selectedItem());
    // A picked day is the span from its midnight to the next midnight, with the third field true.
    QCOMPARE(planner_->selectedRange(),
             PlannerRange({DT("2025-10-20T00:00:00"), DT("2025-10-21T00:00:00"), true}));
    QCOMPARE(planner_->date(), D("2025-10-20"));
    // The date moves to the clicked day, with exactly one dateChanged.
    QCOMPARE(dates.count(), 1);
    // Clicking the item selects it.
    QTest::mouseClick(planner_.get(), Qt::LeftButton, {}, planner_->itemRect(1).center());
    QCOMPARE(planner_->selectedItem(), std::optional<qint64>(1));
  }

  void doubleClicks() {
    planner_->setItems({makeItem(5, QStringLiteral("体检"), "2025-10-09T08:00:00", "2025-10-09T11:00:00")});
    QSignalSpy onItem(planner_.get(), &Planner::itemDoubleClicked);
    QSignalSpy onEmpty(planner_.get(), &Planner::emptyDoubleClicked);
    QTest::mouseDClick(planner_.get(), Qt::LeftButton, {}, planner_->itemRect(5).center());
    QCOMPARE(onItem.count(), 1);
    // The key arrives as a qint64 argument, read back with toLongLong.
    QCOMPARE(onItem.at(0).at(0).toLongLong(), 5);
    QTest::mouseDClick(planner_.get(), Qt::LeftButton, {}, emptyPart(*planner_, D("2025-10-09")));
    QCOMPARE(onEmpty.count(), 1);
    // The empty double-click reports the same whole-day range that a single click selects.
    QCOMPARE(signalledRange(onEmpty), PlannerRange({DT("2025-10-09T00:00:00"), DT("2025-10-10T00:00:00"), true}));

    // A grey day turns the grid at the first click; the double-click still means that day.
    const QPoint grey = emptyPart(*planner_, D("2025-11-06"));
    // The first click lands on grey 6 November and moves the planner to that date, so the grid
    // changes before the double-click. The old screen point must still mean 6 November.
    QTest::mouseClick(planner_.get(), Qt::LeftButton, {}, grey);
    QCOMPARE(planner_->date(), D("2025-11-06"));
    QTest::mouseDClick(planner_.get(), Qt::LeftButton, {}, grey);
    QCOMPARE(onEmpty.count(), 2);
    QCOMPARE(signalledRange(onEmpty, 1).start, DT("2025-11-06T00:00:00"));
  }

  void rightClickSelectsThenAsksForTheMenu() {
    planner_->setItems({makeItem(3, QStringLiteral("交报告"), "2025-10-16T09:00:00", "2025-10-16T12:00:00")});
    QSignalSpy menu(planner_.get(), &Planner::contextMenuRequested);
    const QPoint at = planner_->itemRect(3).center();
    // The context-menu event is sent directly, so the result does not hang on platform rules for
    // when a right press produces one.
    QContextMenuEvent onItem(QContextMenuEvent::Mouse, at, planner_->mapToGlobal(at));
    QApplication::sendEvent(planner_.get(), &onItem);
    QCOMPARE(planner_->selectedItem(), std::optional<qint64>(3));
    QCOMPARE(menu.count(), 1);
    // The item is selected before contextMenuRequested, and the signal carries the global
    // position, not the widget one.
    QCOMPARE(menu.at(0).at(0).toPoint(), planner_->mapToGlobal(at));

    const QPoint empty = emptyPart(*planner_, D("2025-10-17"));
    QContextMenuEvent onDay(QContextMenuEvent::Mouse, empty, planner_->mapToGlobal(empty));
    QApplication::sendEvent(planner_.get(), &onDay);
    QVERIFY(!planner_->selectedItem());
    // selectedRange is optional; on an empty part it is set and starts at that day's midnight.
    QCOMPARE(planner_->selectedRange()->start, DT("2025-10-17T00:00:00"));
    QCOMPARE(menu.count(), 2);
  }

  void toolTipShowsTitleAndTimes() {
    planner_->setItems({makeItem(4, QStringLiteral("出差上海"), "2025-10-13T08:30:00", "2025-10-15T17:00:00")});
    // With a day given, itemRect returns that day's piece of a multi-day item; here the middle
    // day, 14 October.
    const QPoint at = planner_->itemRect(4, D("2025-10-14")).center();
    QHelpEvent help(QEvent::ToolTip, at, planner_->mapToGlobal(at));
    QApplication::sendEvent(planner_.get(), &help);
    // QTRY_COMPARE polls while the event loop runs until the tooltip text appears. The text is the
    // title, a newline, then start and end as MM-dd HH:mm joined by two dashes.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("出差上海\n10-13 08:30--10-15 17:00"));
    // Hidden again, so no tooltip text is left for a later test's check.
    QToolTip::hideText();
  }

  // --- Dragging items ---

  void draggingAnItemMovesItByWholeDays_data() {
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QDate>("grab");  // the day whose part of the item is pressed
    QTest::addColumn<QDate>("drop");
    QTest::addColumn<QDateTime>("newStart");  // invalid: the item stays
    QTest::addColumn<QDateTime>("newEnd");
    // A move shifts both ends by drop minus grab days, keeping each time of day and so the length.
    QTest::newRow("one day, three days later, times kept")
        << DT("2025-10-06T09:00:00") << DT("2025-10-06T18:00:00") << true << D("2025-10-06") << D("2025-10-09")
        << DT("2025-10-09T09:00:00") << DT("2025-10-09T18:00:00");
    QTest::newRow("into the next week and back a day of the week")
        << DT("2025-10-10T14:00:00") << DT("2025-10-10T15:30:00") << true << D("2025-10-10") << D("2025-10-16")
        << DT("2025-10-16T14:00:00") << DT("2025-10-16T15:30:00");
    // The grab day sets the offset: pressed on 14 October and dropped on 21 October is a shift of
    // 7 days, so 13–15 October becomes 20–22 October.
    QTest::newRow("multi-day item grabbed by its middle day")
        << DT("2025-10-13T08:00:00") << DT("2025-10-15T20:00:00") << true << D("2025-10-14") << D("2025-10-21")
        << DT("2025-10-20T08:00:00") << DT("2025-10-22T20:00:00");
    // 2 October to 29 September is a shift of −3 days, onto a grey cell of September.
    QTest::newRow("earlier, onto a grey day of the month before")
        << DT("2025-10-02T07:00:00") << DT("2025-10-02T08:00:00") << true << D("2025-10-02") << D("2025-09-29")
        << DT("2025-09-29T07:00:00") << DT("2025-09-29T08:00:00");
    // A non-editable item gets no change, though pressing it still selects it.
    QTest::newRow("festivals and contacts stay put")
        << DT("2025-10-06T00:00:00") << DT("2025-10-06T23:00:00") << false << D("2025-10-06") << D("2025-10-09")
        << QDateTime() << QDateTime();
  }
  void draggingAnItemMovesItByWholeDays() {
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(bool, editable);
    QFETCH(QDate, grab);
    QFETCH(QDate, drop);
    QFETCH(QDateTime, newStart);
    QFETCH(QDateTime, newEnd);
    PlannerItem item;
    item.key = 77;
    item.title = QStringLiteral("拜访客户");
    item.start = start;
    item.end = end;
    item.editable = editable;
    // A non-default progress lets sameItem show that a move leaves progress alone.
    item.progress = 50;
    planner_->setItems({item});
    QSignalSpy changed(planner_.get(), &Planner::itemChanged);
    QSignalSpy ranges(planner_.get(), &Planner::rangeDragged);

    const QRect part = planner_->itemRect(77, grab);
    QVERIFY(!part.isEmpty());
    // The press is 8 pixels inside the piece's left end, away from the right edge that
    // draggingTheEndStretchesTheLastDay uses to stretch.
    QTest::mousePress(planner_.get(), Qt::LeftButton, {}, QPoint(part.left() + 8, part.center().y()));
    QTest::mouseMove(planner_.get(), planner_->cellRect(drop).center());
    QTest::mouseRelease(planner_.get(), Qt::LeftButton, {}, planner_->cellRect(drop).center());

    // Pressing an item selects it whether or not it can move, and a drag begun on an item never
    // emits rangeDragged.
    QCOMPARE(planner_->selectedItem(), std::optional<qint64>(77));
    QCOMPARE(ranges.count(), 0);
    if (!newStart.isValid()) {
      QCOMPARE(changed.count(), 0);
      // A fixed item stays equal, field by field, to what was set.
      QVERIFY(sameItem(*planner_->item(77), item));
      return;
    }
    QCOMPARE(changed.count(), 1);
    PlannerItem expected = item;
    expected.start = newStart;
    expected.end = newEnd;
    QVERIFY(sameItem(changedItem(changed), expected));
    QVERIFY(sameItem(*planner_->item(77), expected));
    // After the move, the item has a piece on the drop day.
    QVERIFY(!planner_->itemRect(77, drop).isEmpty());
  }

  // The pointer leaves for the 8th and comes back, so the drop day equals the grab day and no
  // itemChanged is emitted.
  void droppingOnTheSameDayChangesNothing() {
    planner_->setItems({makeItem(8, QStringLiteral("午餐"), "2025-10-07T12:00:00", "2025-10-07T13:00:00")});
    QSignalSpy changed(planner_.get(), &Planner::itemChanged);
    const QRect r = planner_->itemRect(8);
    QTest::mousePress(planner_.get(), Qt::LeftButton, {}, QPoint(r.left() + 6, r.center().y()));
    QTest::mouseMove(planner_.get(), emptyPart(*planner_, D("2025-10-08")));
    QTest::mouseMove(planner_.get(), emptyPart(*planner_, D("2025-10-07")));
    QTest::mouseRelease(planner_.get(), Qt::LeftButton, {}, emptyPart(*planner_, D("2025-10-07")));
    QCOMPARE(changed.count(), 0);
  }

  void draggingTheEndStretchesTheLastDay_data() {
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QDate>("drop");
    QTest::addColumn<QDateTime>("newEnd");  // invalid: no change
    // Start 2025-10-07 09:00 in every row.
    QTest::newRow("two days longer, end time kept") << DT("2025-10-07T18:00:00") << D("2025-10-09")
                                                    << DT("2025-10-09T18:00:00");
    // End 9 October 00:00 means the item's last day is the 8th. Dropping on the 10th puts the end
    // at the midnight after the drop day, 11 October 00:00.
    QTest::newRow("an end at midnight stays at midnight") << DT("2025-10-09T00:00:00") << D("2025-10-10")
                                                          << DT("2025-10-11T00:00:00");
    QTest::newRow("back to the first day") << DT("2025-10-09T18:00:00") << D("2025-10-07")
                                           << DT("2025-10-07T18:00:00");
    // The start is 7 October. A drop on the 5th would end before it, so the end stops on the start
    // day and keeps its time: 7 October 18:00.
    QTest::newRow("never before the start") << DT("2025-10-08T18:00:00") << D("2025-10-05")
                                            << DT("2025-10-07T18:00:00");
  }
  void draggingTheEndStretchesTheLastDay() {
    QFETCH(QDateTime, end);
    QFETCH(QDate, drop);
    QFETCH(QDateTime, newEnd);
    planner_->setItems({makeItem(9, QStringLiteral("项目评审"), DT("2025-10-07T09:00:00"), end)});
    QSignalSpy changed(planner_.get(), &Planner::itemChanged);
    // An end exactly at midnight finishes the item on the day before. For an end of 9 October
    // 00:00 the last piece is 8 October.
    const QDate last = end.time() == QTime(0, 0) ? end.date().addDays(-1) : end.date();
    const QRect piece = planner_->itemRect(9, last);
    // One pixel inside the right end of the last piece, where a press stretches instead of moving.
    QTest::mousePress(planner_.get(), Qt::LeftButton, {}, QPoint(piece.right() - 1, piece.center().y()));
    QTest::mouseMove(planner_.get(), emptyPart(*planner_, drop));
    QTest::mouseRelease(planner_.get(), Qt::LeftButton, {}, emptyPart(*planner_, drop));
    // Every row expects exactly one change, the shrinking and the clamped rows included.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changedItem(changed).start, DT("2025-10-07T09:00:00"));
    QCOMPARE(changedItem(changed).end, newEnd);
    QCOMPARE(planner_->item(9)->end, newEnd);
  }

  // --- Dragging over empty cells ---

  void draggingOverEmptyCellsPicksDays_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    QTest::newRow("forward within a week") << D("2025-10-14") << D("2025-10-16") << D("2025-10-14") << D("2025-10-16");
    // Backward drags are put in order, so the range runs from the earlier day to the later one.
    QTest::newRow("backward across weeks") << D("2025-10-16") << D("2025-10-08") << D("2025-10-08") << D("2025-10-16");
    QTest::newRow("into the grey days of the next month") << D("2025-10-30") << D("2025-11-02") << D("2025-10-30")
                                                          << D("2025-11-02");
  }
  void draggingOverEmptyCellsPicksDays() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    QSignalSpy ranges(planner_.get(), &Planner::rangeDragged);
    QSignalSpy dates(planner_.get(), &Planner::dateChanged);
    QTest::mousePress(planner_.get(), Qt::LeftButton, {}, emptyPart(*planner_, from));
    QTest::mouseMove(planner_.get(), emptyPart(*planner_, to));
    QTest::mouseRelease(planner_.get(), Qt::LeftButton, {}, emptyPart(*planner_, to));
    // Whole days: from first's midnight to the midnight after last. For 14–16 October that is 14
    // October 00:00 to 17 October 00:00.
    const PlannerRange expected{QDateTime(first, QTime(0, 0)), QDateTime(last.addDays(1), QTime(0, 0)), true};
    QCOMPARE(ranges.count(), 1);
    QCOMPARE(signalledRange(ranges), expected);
    QCOMPARE(planner_->selectedRange(), expected);
    // The grid does not turn under a finished drag.
    QCOMPARE(dates.count(), 0);
  }

  void aDragWithinOneCellIsAClick() {
    QSignalSpy ranges(planner_.get(), &Planner::rangeDragged);
    const QRect r = planner_->cellRect(D("2025-10-22"));
    QTest::mousePress(planner_.get(), Qt::LeftButton, {}, QPoint(r.left() + 5, r.bottom() - 3));
    // The move stays inside one cell, so it counts as a click: no range signal, and the day
    // becomes the date.
    QTest::mouseMove(planner_.get(), QPoint(r.right() - 5, r.bottom() - 3));
    QTest::mouseRelease(planner_.get(), Qt::LeftButton, {}, QPoint(r.right() - 5, r.bottom() - 3));
    QCOMPARE(ranges.count(), 0);
    QCOMPARE(planner_->date(), D("2025-10-22"));
  }

  // --- Keyboard ---

  void keysMoveTheDay_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("left") << int(Qt::Key_Left) << D("2025-10-15") << D("2025-10-14");
    QTest::newRow("right across a month") << int(Qt::Key_Right) << D("2025-10-31") << D("2025-11-01");
    QTest::newRow("up a week") << int(Qt::Key_Up) << D("2025-10-15") << D("2025-10-08");
    QTest::newRow("down a week") << int(Qt::Key_Down) << D("2025-10-15") << D("2025-10-22");
    QTest::newRow("page up a month") << int(Qt::Key_PageUp) << D("2025-10-15") << D("2025-09-15");
    // From 31 January a month on has no 31st, so the day is held at the month's last day, 28
    // February.
    QTest::newRow("page down to a shorter month") << int(Qt::Key_PageDown) << D("2026-01-31") << D("2026-02-28");
    // Home goes to the clock's today whatever is shown. From March 2024 it jumps straight to 15
    // October 2025.
    QTest::newRow("home is today") << int(Qt::Key_Home) << D("2024-03-02") << D("2025-10-15");
  }
  void keysMoveTheDay() {
    QFETCH(int, key);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    planner_->setDate(from);
    // The spy is made after setDate, so it counts only the key's dateChanged.
    QSignalSpy dates(planner_.get(), &Planner::dateChanged);
    QTest::keyClick(planner_.get(), Qt::Key(key));
    QCOMPARE(planner_->date(), to);
    QCOMPARE(dates.count(), 1);
    QCOMPARE(dates.at(0).at(0).toDate(), to);
    // After each key the grid shows the six weeks of the new date's month, as given by the static
    // firstVisibleDateFor.
    QCOMPARE(planner_->firstVisibleDate(), MonthPlanner::firstVisibleDateFor(to));
    // The new day is also selected, as a whole-day range.
    QCOMPARE(planner_->selectedRange(), PlannerRange({QDateTime(to, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)), true}));
  }

  void enterOpensAndDeleteIsLeftToTheOwner() {
    planner_->setItems({makeItem(2, QStringLiteral("会议"), "2025-10-15T09:00:00", "2025-10-15T10:00:00")});
    planner_->selectItem(2);
    QSignalSpy opened(planner_.get(), &Planner::itemDoubleClicked);
    // Return on a selected item emits the same signal as a double-click, so an owner opens items
    // one way.
    QTest::keyClick(planner_.get(), Qt::Key_Return);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toLongLong(), 2);

    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(planner_.get(), &del);
    // Delete is left unaccepted, so Qt passes it on to the parent widget; the item stays in the
    // planner.
    QVERIFY(!del.isAccepted());
    QVERIFY(planner_->item(2));
  }

  void f2RetitlesInPlace() {
    planner_->setItems({makeItem(6, QStringLiteral("写周报"), "2025-10-15T09:00:00", "2025-10-15T10:00:00"),
                        makeItem(7, QStringLiteral("国庆节"), "2025-10-15T00:00:00", "2025-10-15T23:00:00", false)});
    QSignalSpy changed(planner_.get(), &Planner::itemChanged);

    // Escape leaves the title alone.
    planner_->selectItem(6);
    QTest::keyClick(planner_.get(), Qt::Key_F2);
    // The in-place editor is looked up as a child QLineEdit placed over the item.
    auto* editor = planner_->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->text(), QStringLiteral("写周报"));
    QVERIFY(planner_->itemRect(6).intersects(editor->geometry()));
    QTest::keyClicks(editor, QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Escape);
    // Escape discards the typed "x": no itemChanged, and the title is unchanged.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(planner_->item(6)->title, QStringLiteral("写周报"));
    // The editor may be removed only once the event loop runs, so its absence is polled.
    QTRY_VERIFY(!planner_->findChild<QLineEdit*>());

    // Enter keeps the typed title.
    QTest::keyClick(planner_.get(), Qt::Key_F2);
    editor = planner_->findChild<QLineEdit*>();
    QVERIFY(editor);
    // setText replaces the whole title, where keyClicks would append to it.
    editor->setText(QStringLiteral("写月报"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changedItem(changed).title, QStringLiteral("写月报"));
    QCOMPARE(planner_->item(6)->title, QStringLiteral("写月报"));
    QTRY_VERIFY(!planner_->findChild<QLineEdit*>());

    // A festival has no editor.
    planner_->selectItem(7);
    QTest::keyClick(planner_.get(), Qt::Key_F2);
    // A non-editable item gets no editor from F2.
    QVERIFY(!planner_->findChild<QLineEdit*>());
  }

  // --- A cell too full ---

  void aFullCellOffersTheRest() {
    // At this smaller size, nine items cannot all fit in one cell.
    planner_->resize(600, 400);
    QList<PlannerItem> items;
    for (int i = 0; i < 8; ++i) {
      // Eight items on 22 October, starting on the hour from 08:00 to 15:00, each lasting 1800 s,
      // which is 30 minutes.
      const QDateTime start(D("2025-10-22"), QTime(8 + i, 0));
      items << makeItem(100 + i, QStringLiteral("事项%1").arg(i), start, start.addSecs(1800));
    }
    // A bar across the full day and the next keeps its line and is counted in both.
    items << makeItem(200, QStringLiteral("年度考核"), "2025-10-21T09:00:00", "2025-10-23T17:00:00");
    planner_->setItems(items);
    const QDate day = D("2025-10-22");

    int shown = 0;
    for (const PlannerItem& i : items)
      if (!planner_->itemRect(i.key, day).isEmpty()) {
        ++shown;
        // Every piece shown on the day lies wholly inside its cell.
        QVERIFY(planner_->cellRect(day).contains(planner_->itemRect(i.key, day)));
      }
    QVERIFY(shown >= 1);
    // Eight short items plus the bar make 9 on 22 October. Shown plus hidden must equal 9, so no
    // item vanishes uncounted.
    QCOMPARE(shown + planner_->hiddenCount(day), 9);
    QVERIFY(planner_->hiddenCount(day) > 0);
    const QRect more = planner_->moreRect(day);
    QVERIFY(planner_->cellRect(day).contains(more));
    // The "more" rect lies inside the cell and overlaps no shown piece.
    for (const PlannerItem& i : items) QVERIFY(!planner_->itemRect(i.key, day).intersects(more));
    // 23 October holds only the bar, so nothing is hidden there.
    QCOMPARE(planner_->hiddenCount(D("2025-10-23")), 0);

    QHelpEvent help(QEvent::ToolTip, more.center(), planner_->mapToGlobal(more.center()));
    QApplication::sendEvent(planner_.get(), &help);
    // The tooltip over "more" is expected to list the item built with index 7, the last to start,
    // at 15:00.
    QTRY_VERIFY(QToolTip::text().contains(QStringLiteral("事项7")));
    QToolTip::hideText();

    QSignalSpy numbers(planner_.get(), &Planner::dayNumberClicked);
    QTest::mouseClick(planner_.get(), Qt::LeftButton, {}, more.center());
    // Clicking "more" emits dayNumberClicked for that day, just like its number.
    QCOMPARE(numbers.count(), 1);
    QCOMPARE(numbers.at(0).at(0).toDate(), day);

    // Room enough: everything shows.
    planner_->resize(1400, 1600);
    // At 1400 × 1600, hiddenCount is read right after resize and must already be 0.
    QCOMPARE(planner_->hiddenCount(day), 0);
    for (const PlannerItem& i : items) QVERIFY(!planner_->itemRect(i.key, day).isEmpty());
  }

  // --- A picture for a person to look at (only when VELORA_SHOTS names a folder) ---

  void screenshot() {
    const QString folder = qEnvironmentVariable("VELORA_SHOTS");
    // The pictures are made only when VELORA_SHOTS names a folder; mkpath creates nested folders
    // and succeeds if they already exist.
    if (folder.isEmpty()) QSKIP("VELORA_SHOTS not set");
    QDir().mkpath(folder);
    QStyle* style = QApplication::style();
    // The marks use the application style's standard icons, so no image files are needed.
    const QIcon bell = style->standardIcon(QStyle::SP_MessageBoxInformation);
    const QIcon flag = style->standardIcon(QStyle::SP_DialogApplyButton);
    const QIcon repeat = style->standardIcon(QStyle::SP_BrowserReload);
    // Builds on makeItem, then sets colour, progress and marks. The non-editable rows pass an
    // invalid QColor and progress -1.
    auto add = [](QList<PlannerItem>& list, qint64 key, const QString& title, const char* s, const char* e,
                  QColor colour, int progress, QList<QIcon> marks, bool editable = true) {
      PlannerItem i = makeItem(key, title, s, e, editable);
      i.colour = colour;
      i.progress = progress;
      i.marks = std::move(marks);
      list << i;
    };
    QList<PlannerItem> items;
    add(items, 1, QStringLiteral("国庆节"), "2025-10-01T00:00:00", "2025-10-01T23:00:00", {}, -1, {flag}, false);
    add(items, 2, QStringLiteral("中秋节"), "2025-10-06T00:00:00", "2025-10-06T23:00:00", {}, -1, {flag}, false);
    add(items, 3, QStringLiteral("重阳节"), "2025-10-29T00:00:00", "2025-10-29T23:00:00", {}, -1, {flag}, false);
    add(items, 4, QStringLiteral("国庆长假出游"), "2025-10-02T08:00:00", "2025-10-05T20:00:00", QColor(0xFF, 0xE0, 0x99), 40,
        {bell});
    add(items, 5, QStringLiteral("项目评审会"), "2025-10-09T09:00:00", "2025-10-09T11:00:00", QColor(0xB3, 0xD9, 0xFF), 100,
        {bell, repeat});
    add(items, 6, QStringLiteral("张三-生日"), "2025-10-12T00:00:00", "2025-10-12T23:00:00", {}, -1, {flag}, false);
    add(items, 7, QStringLiteral("上海出差，拜访客户并签订年度合同"), "2025-10-13T08:00:00", "2025-10-17T18:00:00",
        QColor(0x2F, 0x6F, 0xB0), 60, {bell});
    add(items, 8, QStringLiteral("周报"), "2025-10-17T16:00:00", "2025-10-17T17:00:00", QColor(0xC8, 0xF0, 0xC8), 0,
        {repeat});
    for (int i = 0; i < 6; ++i)
      add(items, 20 + i, QStringLiteral("客户电话回访%1").arg(i + 1),
          QStringLiteral("2025-10-22T%1:00:00").arg(9 + i, 2, 10, QLatin1Char('0')).toLatin1().constData(),
          QStringLiteral("2025-10-22T%1:30:00").arg(9 + i, 2, 10, QLatin1Char('0')).toLatin1().constData(),
          i % 2 ? QColor(0xFF, 0xCC, 0xCC) : QColor(), i * 20, {bell});
    // Ends at midnight on 2 November, so its last day is 1 November, among the grey days after
    // October.
    add(items, 30, QStringLiteral("月末结算"), "2025-10-30T09:00:00", "2025-11-02T00:00:00", QColor(0xE0, 0xC8, 0xFF), 25,
        {bell});
    add(items, 31, QStringLiteral("读书会"), "2025-10-25T14:00:00", "2025-10-25T16:00:00", {}, 100, {});
    planner_->setItems(items);
    planner_->selectItem(5);
    // Each size is saved as monthplanner-WIDTHxHEIGHT.png in the folder.
    for (const QSize size : {QSize(600, 400), QSize(1200, 800)}) {
      planner_->resize(size);
      planner_->grab().save(folder + QStringLiteral("/monthplanner-%1x%2.png").arg(size.width()).arg(size.height()));
    }
    planner_->setShowLunar(false);
    // A third picture of the same items with lunar labels off.
    planner_->grab().save(folder + QStringLiteral("/monthplanner-nolunar.png"));
  }
};

// Q_OBJECT sits on a class in this .cpp, so the moc output included just after must be compiled in
// the same unit.
VELORA_QTEST_MAIN(MonthPlannerTest)
#include "monthplanner_test.moc"
