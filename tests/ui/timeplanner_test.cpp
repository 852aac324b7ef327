// The time grids of one day, one week and one month: which days they show, where a point falls in
// time, dragging items (move, resize, refused when not editable), dragging over empty slots, the
// strip of all-day items, retitling, double-clicks, keys and the context menu. Pictures of the
// three modes go to $VELORA_SHOTS when it names a folder.

#include "ui/widgets/timeplanner.h"
#include "ui_test_runner.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

using namespace velora::ui;

namespace {

// Saturday 13 December 2025, mid-morning.
const QDateTime kNowTimeplanner(QDate(2025, 12, 13), QTime(10, 20));
// The default page. Its week runs from Sunday 7 to Saturday 13 December 2025, so column 0 is the
// 7th and column 3 is this Wednesday.
const QDate kWednesday(2025, 12, 10);

// Parses "yyyy-MM-dd HH:mm" text. Any other layout gives an invalid QDateTime, which would make
// comparisons fail.
QDateTime T(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm")); }

// Builds an item with a fixed category. It is editable unless told otherwise, and its key is what
// itemRect, item and the signals use to identify it.
PlannerItem Item(qint64 key, const char* start, const char* end, const QString& title = QStringLiteral("任务"),
                 bool editable = true) {
  PlannerItem i;
  i.key = key;
  i.title = title;
  i.start = T(start);
  i.end = T(end);
  i.editable = editable;
  i.category = QStringLiteral("任务");
  return i;
}

// The changing button is always reported as the left one. buttons is the held state: LeftButton
// while pressed or moving, NoButton on release.
void send(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons) {
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Press, two moves and release, as a hand does.
void drag(QWidget* w, const QPoint& from, const QPoint& to) {
  // The move to the midpoint gives the widget motion before the final point, so a drag is seen as
  // a drag and not as a click.
  send(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(w, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  send(w, QEvent::MouseMove, to, Qt::LeftButton);
  send(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Draws a 16×16 transparent icon with a filled circle and a darker outline. It is used only as an
// item mark in the pictures.
QIcon Mark(const QColor& colour) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(colour.darker(150));
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  return QIcon(pm);
}

}  // namespace

// Every test gets a new, shown planner with the clock fixed at Saturday 13 December 2025 10:20. No
// state carries over between tests.
class TimePlannerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TimePlanner> planner_;

  TimePlanner& P() { return *planner_; }
  // The pixel height of one slot at the current scale, measured at Wednesday 08:00. It changes
  // when setTimeScale succeeds.
  int slotPixels() { return P().slotRect(T("2025-12-10 08:00")).height(); }

 private slots:
  // Waiting for exposure makes sure the layout has its final geometry before any test measures
  // slotRect, itemRect or gridRect.
  void init() {
    planner_ = std::make_unique<TimePlanner>();
    P().setClock([] { return kNowTimeplanner; });
    P().setDate(kWednesday);
    P().resize(900, 650);
    P().show();
    QVERIFY(QTest::qWaitForWindowExposed(planner_.get()));
  }
  void cleanup() { planner_.reset(); }

  // --- Which days ---

  void columnsFollowTheMode_data() {
    // Weeks run Sunday to Saturday. Wednesday the 10th gives 7 December; Sunday the 14th starts
    // its own week; Thursday 1 January 2026 gives 28 December 2025. Month mode starts on the 1st
    // and counts the month's days, so February 2026 has 28.
    QTest::addColumn<TimePlanner::Mode>("mode");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstTitle");
    QTest::newRow("week around a Wednesday") << TimePlanner::Mode::Week << kWednesday << QDate(2025, 12, 7) << 7
                                             << "12月7日 周日";
    QTest::newRow("week of a Sunday starts on it") << TimePlanner::Mode::Week << QDate(2025, 12, 14)
                                                   << QDate(2025, 12, 14) << 7 << "12月14日 周日";
    QTest::newRow("week of a Saturday") << TimePlanner::Mode::Week << QDate(2025, 12, 13) << QDate(2025, 12, 7) << 7
                                        << "12月7日 周日";
    QTest::newRow("week across the new year") << TimePlanner::Mode::Week << QDate(2026, 1, 1) << QDate(2025, 12, 28)
                                              << 7 << "12月28日 周日";
    QTest::newRow("one day") << TimePlanner::Mode::Day << kWednesday << kWednesday << 1 << "12月10日 周三";
    QTest::newRow("month of 31 days") << TimePlanner::Mode::Month << kWednesday << QDate(2025, 12, 1) << 31 << "1 日";
    QTest::newRow("February of a common year") << TimePlanner::Mode::Month << QDate(2026, 2, 20)
                                               << QDate(2026, 2, 1) << 28 << "1 日";
  }
  // Besides the count and first day, the days must be consecutive and contain the requested date.
  // The first day's title must follow the mode's format.
  void columnsFollowTheMode() {
    QFETCH(TimePlanner::Mode, mode);
    QFETCH(QDate, date);
    QFETCH(QDate, first);
    QFETCH(int, count);
    QFETCH(QString, firstTitle);
    P().setMode(mode);
    P().setDate(date);
    const QList<QDate> days = P().days();
    QCOMPARE(days.size(), count);
    QCOMPARE(days.first(), first);
    for (int i = 1; i < days.size(); ++i) QCOMPARE(days[i], first.addDays(i));
    QVERIFY(days.contains(date));
    QCOMPARE(P().dayTitle(days.first()), firstTitle);
    // Qt numbers days of the week from Monday as 1, so 6 is Saturday.
    if (mode == TimePlanner::Mode::Week) QCOMPARE(days.last().dayOfWeek(), 6);  // Saturday
  }

  // --- Where a point falls ---

  void opensWithTheWorkingDayAtTheTop() {
    // With nothing scrolled, the top of the grid is 08:00 in the first column.
    const QRect g = P().gridRect();
    QCOMPARE(P().slotAt(g.topLeft() + QPoint(2, 1)), T("2025-12-07 08:00"));
    // A new page opens there again, whatever was scrolled before.
    P().scrollToTime(QTime(18, 0));
    // 4 March 2026 is a Wednesday, so its week begins on Sunday 1 March. The 18:00 scroll from
    // before must not carry over to the new page.
    P().setDate(QDate(2026, 3, 4));
    QCOMPARE(P().slotAt(g.topLeft() + QPoint(2, 1)), T("2026-03-01 08:00"));
  }

  void slotUnderAPoint_data() {
    QTest::addColumn<int>("scale");
    QTest::addColumn<QTime>("top");     // scrolled to the top
    QTest::addColumn<int>("column");    // Sunday 0
    QTest::addColumn<double>("steps");  // down from the top, in slot heights
    QTest::addColumn<QDateTime>("expected");
    // At 60 minutes most of the day fits, so the grid scrolls only a little.
    QTest::newRow("60: first slot") << 60 << QTime(0, 0) << 0 << 0.1 << T("2025-12-07 00:00");
    QTest::newRow("60: lower half of an hour stays in it") << 60 << QTime(4, 0) << 3 << 2.9 << T("2025-12-10 06:00");
    QTest::newRow("60: far down") << 60 << QTime(5, 0) << 6 << 10.5 << T("2025-12-13 15:00");
    QTest::newRow("15: a quarter") << 15 << QTime(13, 0) << 2 << 3.5 << T("2025-12-09 13:45");
    QTest::newRow("15: next hour") << 15 << QTime(13, 0) << 2 << 4.05 << T("2025-12-09 14:00");
    QTest::newRow("15: midnight") << 15 << QTime(0, 0) << 5 << 0.5 << T("2025-12-12 00:00");
  }
  // Scrolls so that top sits exactly at the grid's top, checks that, then probes a point steps
  // slot heights lower. At scale 15, 3.5 steps below 13:00 lands in the 13:45 slot; 4.05 steps
  // lands in 14:00. A point part-way down a slot belongs to that slot.
  void slotUnderAPoint() {
    QFETCH(int, scale);
    QFETCH(QTime, top);
    QFETCH(int, column);
    QFETCH(double, steps);
    QFETCH(QDateTime, expected);
    QVERIFY(P().setTimeScale(scale));
    P().scrollToTime(top);
    const QRect g = P().gridRect();
    const QRect first = P().slotRect(QDateTime(P().days()[column], top));
    QCOMPARE(first.top(), g.top());
    // The x is the column centre, and int() truncates the pixel offset, so fractional steps stay
    // inside their slot.
    const QPoint point(first.center().x(), g.top() + int(steps * first.height()));
    QCOMPARE(P().slotAt(point), expected);
    // Outside the grid there is no slot.
    QVERIFY(!P().slotAt(QPoint(g.left() - 3, point.y())));
    QVERIFY(!P().slotAt(QPoint(point.x(), g.top() - 3)));
  }

  // 45 and 0 are refused and the scale stays at the default 30. 5 is accepted, and the spy counts
  // only that accepted change.
  void refusesOtherScales() {
    QSignalSpy spy(&P(), &TimePlanner::timeScaleChanged);
    QVERIFY(!P().setTimeScale(45));
    QVERIFY(!P().setTimeScale(0));
    QCOMPARE(P().timeScale(), 30);
    QVERIFY(P().setTimeScale(5));
    QCOMPARE(spy.count(), 1);
    // Changing the scale keeps the same time at the top.
    QCOMPARE(P().slotAt(P().gridRect().topLeft() + QPoint(2, 1)), T("2025-12-07 08:00"));
  }

  // --- Dragging items ---

  void draggingMovesSnapped_data() {
    // The move keeps the duration and lands on the slot under the pointer. Three 30-minute slots
    // down moves 09:00 to 10:30. Starting from 09:07, one slot down snaps to 09:30. An item pushed
    // past midnight is held so it ends at 00:00 of the next day: the two hours 20:00–22:00 become
    // 22:00–24:00.
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<int>("days");
    QTest::addColumn<double>("steps");
    QTest::addColumn<QDateTime>("newStart");
    QTest::addColumn<QDateTime>("newEnd");
    QTest::newRow("down three slots") << T("2025-12-10 09:00") << T("2025-12-10 10:00") << 0 << 3.0
                                      << T("2025-12-10 10:30") << T("2025-12-10 11:30");
    QTest::newRow("to the next day") << T("2025-12-10 09:00") << T("2025-12-10 10:00") << 1 << 0.0
                                     << T("2025-12-11 09:00") << T("2025-12-11 10:00");
    QTest::newRow("back two days and up") << T("2025-12-10 09:00") << T("2025-12-10 10:30") << -2 << -2.0
                                          << T("2025-12-08 08:00") << T("2025-12-08 09:30");
    QTest::newRow("an odd start snaps to the scale") << T("2025-12-10 09:07") << T("2025-12-10 10:07") << 0 << 1.0
                                                     << T("2025-12-10 09:30") << T("2025-12-10 10:30");
    QTest::newRow("stops at the end of the day") << T("2025-12-10 20:00") << T("2025-12-10 22:00") << 0 << 10.0
                                                 << T("2025-12-10 22:00") << T("2025-12-11 00:00");
  }
  // Item 1 is built with a placeholder time and then given the row's times. Item 2 must stay where
  // it is, showing that only the dragged item moves.
  void draggingMovesSnapped() {
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(int, days);
    QFETCH(double, steps);
    QFETCH(QDateTime, newStart);
    QFETCH(QDateTime, newEnd);
    PlannerItem moved = Item(1, "2000-01-01 00:00", "2000-01-01 00:00", QStringLiteral("周会"));
    moved.start = start;
    moved.end = end;
    P().setItems({moved, Item(2, "2025-12-12 09:00", "2025-12-12 10:00")});
    // Scrolls one hour above the start so the item's top edge is on screen to grab.
    P().scrollToTime(start.time().addSecs(-3600));
    QSignalSpy changed(&P(), &Planner::itemChanged);
    const QRect r = P().itemRect(1);
    QVERIFY(!r.isEmpty());
    // The item is grabbed 5 pixels below its top, away from the bottom edge, where pressing
    // resizes instead of moving.
    const QPoint from(r.center().x(), r.top() + 5);
    // The distance from one day column to the next, so days columns means days × columnStep pixels
    // sideways.
    const int columnStep = P().slotRect(start.addDays(1)).left() - P().slotRect(start).left();
    QPoint to = from + QPoint(days * columnStep, int(steps * slotPixels()));
    to.setY(std::min(to.y(), P().gridRect().bottom()));  // the pointer held at the bottom edge
    drag(&P(), from, to);
    QCOMPARE(P().selectedItem(), 1);
    QCOMPARE(changed.count(), 1);
    // itemChanged carries the whole changed item as its first argument, title included.
    const auto reported = changed.at(0).at(0).value<PlannerItem>();
    QCOMPARE(reported.key, 1);
    QCOMPARE(reported.start, newStart);
    QCOMPARE(reported.end, newEnd);
    QCOMPARE(reported.title, QStringLiteral("周会"));
    QCOMPARE(P().item(1)->start, newStart);
    QCOMPARE(P().item(1)->end, newEnd);
    QCOMPARE(P().item(2)->start, T("2025-12-12 09:00"));
  }

  // A press and release on the same point only selects the item. It must neither move the page nor
  // emit a change or a range.
  void aClickWithoutDraggingChangesNothing() {
    P().setItems({Item(1, "2025-12-10 09:00", "2025-12-10 10:00")});
    QSignalSpy changed(&P(), &Planner::itemChanged);
    QSignalSpy ranges(&P(), &Planner::rangeDragged);
    QTest::mouseClick(&P(), Qt::LeftButton, {}, P().itemRect(1).center());
    QCOMPARE(P().selectedItem(), 1);
    QCOMPARE(P().date(), kWednesday);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(ranges.count(), 0);
  }

  // Dropping the edge above the start does not invert the item. It is kept one 30-minute slot
  // long, 09:00–09:30.
  void resizingTheBottomEdge_data() {
    QTest::addColumn<QTime>("to");  // the slot boundary the edge is dropped on
    QTest::addColumn<QDateTime>("newEnd");
    QTest::newRow("longer") << QTime(11, 30) << T("2025-12-10 11:30");
    QTest::newRow("shorter") << QTime(9, 30) << T("2025-12-10 09:30");
    QTest::newRow("above the start keeps one slot") << QTime(7, 0) << T("2025-12-10 09:30");
  }
  void resizingTheBottomEdge() {
    QFETCH(QTime, to);
    QFETCH(QDateTime, newEnd);
    P().setItems({Item(1, "2025-12-10 09:00", "2025-12-10 10:00")});
    P().scrollToTime(QTime(7, 0));
    QSignalSpy changed(&P(), &Planner::itemChanged);
    const QRect r = P().itemRect(1);
    // The press one pixel above the item's bottom grabs the resize edge. The drop is 2 pixels into
    // the target slot, which picks that slot's top boundary as the new end.
    const QPoint from(r.center().x(), r.bottom() - 1);
    const QPoint dest(from.x(), P().slotRect(QDateTime(kWednesday, to)).top() + 2);
    drag(&P(), from, dest);
    QCOMPARE(changed.count(), 1);
    const auto reported = changed.at(0).at(0).value<PlannerItem>();
    QCOMPARE(reported.start, T("2025-12-10 09:00"));
    QCOMPARE(reported.end, newEnd);
    QCOMPARE(P().item(1)->end, newEnd);
  }

  // Neither a body drag nor an edge drag changes a non-editable item. Selection still works, but
  // retitling by call or by F2 opens no editor.
  void aFixedItemNeverMoves() {
    P().setItems({Item(1, "2025-12-10 09:00", "2025-12-10 10:00", QStringLiteral("春节"), false)});
    P().scrollToTime(QTime(7, 0));
    QSignalSpy changed(&P(), &Planner::itemChanged);
    QSignalSpy ranges(&P(), &Planner::rangeDragged);
    const QRect r = P().itemRect(1);
    drag(&P(), r.center(), r.center() + QPoint(0, 4 * slotPixels()));
    drag(&P(), QPoint(r.center().x(), r.bottom() - 1), QPoint(r.center().x(), r.bottom() + 3 * slotPixels()));
    QCOMPARE(P().selectedItem(), 1);  // still selectable
    QVERIFY(!P().editSelectedTitle());
    QTest::keyClick(&P(), Qt::Key_F2);
    QVERIFY(!P().findChild<QLineEdit*>());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(ranges.count(), 0);
    QCOMPARE(P().item(1)->start, T("2025-12-10 09:00"));
    QCOMPARE(P().item(1)->end, T("2025-12-10 10:00"));
  }

  // --- Dragging over empty slots ---

  void draggingOverEmptySlots_data() {
    // The range covers every slot from the pressed one to the released one, whichever comes first.
    // Its end is the end of the last slot, so dragging 15:30 up to 14:00 gives 14:00–16:00.
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<QDateTime>("to");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::newRow("downwards") << T("2025-12-09 14:00") << T("2025-12-09 15:30") << T("2025-12-09 14:00")
                               << T("2025-12-09 16:00");
    QTest::newRow("upwards") << T("2025-12-09 15:30") << T("2025-12-09 14:00") << T("2025-12-09 14:00")
                             << T("2025-12-09 16:00");
    QTest::newRow("to the next slot") << T("2025-12-11 08:00") << T("2025-12-11 08:30") << T("2025-12-11 08:00")
                                      << T("2025-12-11 09:00");
  }
  // An item is selected first to show that a range drag clears the item selection. The page date
  // moves to the pressed day, and dateChanged fires once.
  void draggingOverEmptySlots() {
    QFETCH(QDateTime, from);
    QFETCH(QDateTime, to);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    P().setItems({Item(1, "2025-12-10 09:00", "2025-12-10 10:00")});
    P().selectItem(1);
    P().scrollToTime(QTime(8, 0));
    QSignalSpy ranges(&P(), &Planner::rangeDragged);
    QSignalSpy dates(&P(), &Planner::dateChanged);
    drag(&P(), P().slotRect(from).center(), P().slotRect(to).center());
    QCOMPARE(ranges.count(), 1);
    const auto range = ranges.at(0).at(0).value<PlannerRange>();
    QCOMPARE(range.start, start);
    QCOMPARE(range.end, end);
    QVERIFY(!range.wholeDays);
    QCOMPARE(P().selectedRange(), range);
    QVERIFY(!P().selectedItem());
    QCOMPARE(P().date(), from.date());  // the day pressed
    QCOMPARE(dates.count(), 1);
  }

  // A plain click selects exactly one slot as the selected range but emits no rangeDragged. The
  // 3-pixel offset still falls inside the 09:30 slot. At scale 5 the range shrinks to five
  // minutes.
  void aClickOnAnEmptySlotSelectsItOnly() {
    QSignalSpy ranges(&P(), &Planner::rangeDragged);
    const QPoint point = P().slotRect(T("2025-12-12 09:30")).center() + QPoint(0, 3);
    QTest::mouseClick(&P(), Qt::LeftButton, {}, point);
    QCOMPARE(ranges.count(), 0);
    QCOMPARE(P().selectedRange(), (PlannerRange{T("2025-12-12 09:30"), T("2025-12-12 10:00"), false}));
    QCOMPARE(P().date(), QDate(2025, 12, 12));
    // At the scale of 5 minutes the same point is a shorter slot.
    P().setTimeScale(5);
    const QPoint fine = P().slotRect(T("2025-12-12 09:35")).center();
    QTest::mouseClick(&P(), Qt::LeftButton, {}, fine);
    QCOMPARE(P().selectedRange(), (PlannerRange{T("2025-12-12 09:35"), T("2025-12-12 09:40"), false}));
  }

  // --- The strip ---

  void allDayItemsGoToTheStrip_data() {
    // A span counts as all-day when it runs from 00:00 to 23:00 or later, or when it crosses
    // midnight. 22:00 to midnight and 01:00–23:00 stay in the timed grid. An item starting before
    // the page spans only the visible days, so 1–8 December covers the 7th and 8th.
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<bool>("strip");
    QTest::addColumn<int>("columns");  // how many day columns it spans
    QTest::newRow("festival 00:00-23:00") << T("2025-12-10 00:00") << T("2025-12-10 23:00") << true << 1;
    QTest::newRow("a whole day to midnight") << T("2025-12-10 00:00") << T("2025-12-11 00:00") << true << 1;
    QTest::newRow("across midnight") << T("2025-12-10 20:00") << T("2025-12-11 02:00") << true << 2;
    QTest::newRow("three days") << T("2025-12-09 10:00") << T("2025-12-11 09:00") << true << 3;
    QTest::newRow("from the week before") << T("2025-12-01 00:00") << T("2025-12-08 23:00") << true << 2;
    QTest::newRow("evening to midnight is timed") << T("2025-12-10 22:00") << T("2025-12-11 00:00") << false << 1;
    QTest::newRow("22 hours is timed") << T("2025-12-10 01:00") << T("2025-12-10 23:00") << false << 1;
    QTest::newRow("an hour") << T("2025-12-10 09:00") << T("2025-12-10 10:00") << false << 1;
  }
  void allDayItemsGoToTheStrip() {
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(bool, strip);
    QFETCH(int, columns);
    PlannerItem i = Item(7, "2000-01-01 00:00", "2000-01-01 00:00", QStringLiteral("冬至"));
    i.start = start;
    i.end = end;
    P().setItems({i});
    QCOMPARE(TimePlanner::isAllDay(i), strip);
    QCOMPARE(P().inStrip(7), strip);
    P().scrollToTime(start.time());
    const QRect r = P().itemRect(7);
    QVERIFY(!r.isEmpty());
    QCOMPARE(P().stripRect().contains(r), strip);
    QCOMPARE(P().gridRect().intersects(r), !strip);
    // One column's width, from a Wednesday slot. The item's width must be more than columns − 1 of
    // these and at most columns of them.
    const int column = P().slotRect(QDateTime(kWednesday, QTime(0, 0))).width();
    QVERIFY(r.width() > (columns - 1) * column);
    QVERIFY(r.width() <= columns * column);
  }

  // Items 1 and 2 share the 10th, so they must stack in different lanes. Item 3 on the 12th
  // overlaps neither, so it goes back into item 1's lane and has the same top.
  void stripItemsShareTheStripWithoutOverlap() {
    P().setItems({Item(1, "2025-12-08 00:00", "2025-12-10 23:00", QStringLiteral("出差")),
                  Item(2, "2025-12-10 00:00", "2025-12-10 23:00", QStringLiteral("冬至")),
                  Item(3, "2025-12-12 00:00", "2025-12-12 23:00", QStringLiteral("生日"))});
    const QRect a = P().itemRect(1), b = P().itemRect(2), c = P().itemRect(3);
    QVERIFY(!a.intersects(b));
    QCOMPARE(a.top(), c.top());  // a free lane is reused
    for (const QRect& r : {a, b, c}) QVERIFY(P().stripRect().contains(r));
  }

  // Dragging a strip item two columns moves it by whole days and keeps its times, so 8–9 December
  // becomes 10–11 December, still all-day. The range drag on the empty strip runs backwards from
  // the 13th to the 11th. It gives the whole days 11–13 December, ending at midnight of the 14th.
  void stripItemsMoveByDaysAndTheStripSelectsDays() {
    P().setItems({Item(1, "2025-12-08 00:00", "2025-12-09 23:00", QStringLiteral("出差")),
                  Item(2, "2025-12-12 00:00", "2025-12-12 23:00", QStringLiteral("冬至"), false)});
    QSignalSpy changed(&P(), &Planner::itemChanged);
    QSignalSpy ranges(&P(), &Planner::rangeDragged);
    const int column = P().slotRect(T("2025-12-09 00:00")).left() - P().slotRect(T("2025-12-08 00:00")).left();
    const QRect r = P().itemRect(1);
    const QPoint from(r.left() + 10, r.center().y());
    drag(&P(), from, from + QPoint(2 * column, 0));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(P().item(1)->start, T("2025-12-10 00:00"));
    QCOMPARE(P().item(1)->end, T("2025-12-11 23:00"));
    QVERIFY(P().inStrip(1));
    // A fixed festival stays put.
    const QRect f = P().itemRect(2);
    drag(&P(), f.center(), f.center() - QPoint(column, 0));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(P().item(2)->start, T("2025-12-12 00:00"));
    // Dragging over the empty strip picks whole days.
    const int y = P().stripRect().bottom() - 2;
    drag(&P(), QPoint(P().slotRect(T("2025-12-13 00:00")).center().x(), y),
         QPoint(P().slotRect(T("2025-12-11 00:00")).center().x(), y));
    QCOMPARE(ranges.count(), 1);
    QCOMPARE(ranges.at(0).at(0).value<PlannerRange>(),
             (PlannerRange{T("2025-12-11 00:00"), T("2025-12-14 00:00"), true}));
  }

  // Slots inside 09:00–12:00 paint lighter than those outside. The 12:00 slot already counts as
  // outside. Each pixel is sampled 10 pixels into the slot at its vertical centre.
  void workingHoursAreLighter() {
    P().setWorkingHours(QTime(9, 0), QTime(12, 0));
    P().scrollToTime(QTime(8, 0));
    const QImage shot = P().grab().toImage();
    const auto ground = [&](const char* at) {
      const QRect slot = P().slotRect(T(at));
      return QColor(shot.pixel(slot.left() + 10, slot.center().y())).lightness();
    };
    QVERIFY(ground("2025-12-09 10:00") > ground("2025-12-09 08:30"));
    QVERIFY(ground("2025-12-09 11:30") > ground("2025-12-09 12:00"));
    QCOMPARE(ground("2025-12-09 09:00"), ground("2025-12-09 11:30"));
  }

  // The tooltip is the title, a newline, then start and end as MM-dd HH:mm joined by "--".
  void tooltipShowsTitleAndTimes() {
    P().setItems({Item(1, "2025-12-10 09:00", "2025-12-10 10:30", QStringLiteral("周会"))});
    P().scrollToTime(QTime(8, 0));
    const QPoint at = P().itemRect(1).center();
    QHelpEvent help(QEvent::ToolTip, at, P().mapToGlobal(at));
    QApplication::sendEvent(&P(), &help);
    QCOMPARE(QToolTip::text(), QStringLiteral("周会\n12-10 09:00--12-10 10:30"));
  }

  // Items 1 and 2 overlap, as do 2 and 3, while 1 ends where 3 begins. All of them must stay
  // inside the Wednesday column.
  void overlappingItemsStandSideBySide() {
    P().setItems({Item(1, "2025-12-10 09:00", "2025-12-10 10:00"), Item(2, "2025-12-10 09:30", "2025-12-10 11:00"),
                  Item(3, "2025-12-10 10:00", "2025-12-10 10:30"), Item(4, "2025-12-10 13:00", "2025-12-10 14:00")});
    P().scrollToTime(QTime(8, 0));
    const QRect column = P().slotRect(T("2025-12-10 09:00"));
    QList<QRect> rects;
    for (qint64 k = 1; k <= 4; ++k) {
      rects << P().itemRect(k);
      QVERIFY(rects.last().left() >= column.left() && rects.last().right() <= column.right());
    }
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j) QVERIFY2(!rects[i].intersects(rects[j]), qPrintable(QString::number(i * 10 + j)));
    // Item 3 starts where item 1 ends and takes its place; the lone item gets the whole width.
    QCOMPARE(rects[2].left(), rects[0].left());
    QVERIFY(rects[3].width() > 2 * rects[0].width());
    // An item starting on a slot boundary is drawn one pixel below that slot's top.
    QCOMPARE(rects[0].top(), column.top() + 1);
  }

  // --- Retitling, double-clicks, keys, context menu ---

  void f2Retitles() {
    // The window is activated and focused so F2 reaches the planner. Escape must close the editor
    // without emitting itemChanged; Return commits the new title once.
    P().setItems({Item(1, "2025-12-10 09:00", "2025-12-10 10:00", QStringLiteral("旧标题"))});
    P().activateWindow();
    P().setFocus();
    QSignalSpy changed(&P(), &Planner::itemChanged);
    P().selectItem(1);
    QTest::keyClick(&P(), Qt::Key_F2);
    auto* edit = P().findChild<QLineEdit*>();
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("旧标题"));
    edit->setText(QStringLiteral("不要提交"));
    QTest::keyClick(edit, Qt::Key_Escape);
    // Deferred deletions are flushed so findChild no longer sees the closed editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!P().findChild<QLineEdit*>());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(P().item(1)->title, QStringLiteral("旧标题"));

    QTest::keyClick(&P(), Qt::Key_F2);
    edit = P().findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->setText(QStringLiteral("新标题"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!P().findChild<QLineEdit*>());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<PlannerItem>().title, QStringLiteral("新标题"));
    QCOMPARE(P().item(1)->title, QStringLiteral("新标题"));
  }

  // Double-clicking a timed item and a strip item both emit itemDoubleClicked with the item's key.
  // Double-clicking an empty slot emits emptyDoubleClicked with that one slot, 11:30–12:00.
  void doubleClicks() {
    P().setItems({Item(1, "2025-12-10 09:00", "2025-12-10 10:00"), Item(2, "2025-12-11 00:00", "2025-12-11 23:00")});
    P().scrollToTime(QTime(8, 0));
    QSignalSpy items(&P(), &Planner::itemDoubleClicked);
    QSignalSpy empty(&P(), &Planner::emptyDoubleClicked);
    QTest::mouseDClick(&P(), Qt::LeftButton, {}, P().itemRect(1).center());
    QTest::mouseDClick(&P(), Qt::LeftButton, {}, P().itemRect(2).center());
    QCOMPARE(items.count(), 2);
    QCOMPARE(items.at(0).at(0).toLongLong(), 1);
    QCOMPARE(items.at(1).at(0).toLongLong(), 2);
    QTest::mouseDClick(&P(), Qt::LeftButton, {}, P().slotRect(T("2025-12-12 11:30")).center());
    QCOMPARE(empty.count(), 1);
    QCOMPARE(empty.at(0).at(0).value<PlannerRange>(),
             (PlannerRange{T("2025-12-12 11:30"), T("2025-12-12 12:00"), false}));
  }

  // Up and Down move the selected slot by one 30-minute slot, and Right moves it by one day and
  // turns the page date with it. The four Right presses take the date from the 10th to the 14th,
  // one dateChanged each; the 14th is a Sunday, so a new week appears. Shift+Down extends the
  // range by a slot. Home returns to the clock's date, Saturday the 13th, whose week starts on the
  // 7th.
  void keysMoveTheSelectedSlot() {
    P().setItems({Item(1, "2025-12-10 09:00", "2025-12-10 10:00")});
    P().setSelectedRange(PlannerRange{T("2025-12-10 11:00"), T("2025-12-10 11:30"), false});
    QSignalSpy dates(&P(), &Planner::dateChanged);
    QSignalSpy items(&P(), &Planner::itemDoubleClicked);
    QTest::keyClick(&P(), Qt::Key_Down);
    QCOMPARE(P().selectedRange()->start, T("2025-12-10 11:30"));
    QTest::keyClick(&P(), Qt::Key_Up);
    QTest::keyClick(&P(), Qt::Key_Up);
    QCOMPARE(P().selectedRange()->start, T("2025-12-10 10:30"));
    QTest::keyClick(&P(), Qt::Key_Right);
    QCOMPARE(P().selectedRange()->start, T("2025-12-11 10:30"));
    QCOMPARE(P().date(), QDate(2025, 12, 11));
    // Past Saturday the next week comes up.
    for (int i = 0; i < 3; ++i) QTest::keyClick(&P(), Qt::Key_Right);
    QCOMPARE(P().date(), QDate(2025, 12, 14));
    QCOMPARE(P().days().first(), QDate(2025, 12, 14));
    QCOMPARE(dates.count(), 4);
    QTest::keyClick(&P(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(*P().selectedRange(), (PlannerRange{T("2025-12-14 10:30"), T("2025-12-14 11:30"), false}));
    QTest::keyClick(&P(), Qt::Key_PageDown);
    QVERIFY(P().selectedRange()->start > T("2025-12-14 12:00"));
    QTest::keyClick(&P(), Qt::Key_Home);
    QCOMPARE(P().date(), kNowTimeplanner.date());
    QCOMPARE(P().days().first(), QDate(2025, 12, 7));
    // Enter on an item acts as a double-click.
    P().selectItem(1);
    QTest::keyClick(&P(), Qt::Key_Return);
    QCOMPARE(items.count(), 1);
    QCOMPARE(items.at(0).at(0).toLongLong(), 1);
  }

  // A right press on an item selects it. The context menu event then emits contextMenuRequested
  // with the global point. On an empty slot the same event selects that 15:00–15:30 slot and emits
  // again.
  void rightClickSelectsThenAsksForTheMenu() {
    P().setItems({Item(1, "2025-12-10 09:00", "2025-12-10 10:00")});
    P().scrollToTime(QTime(8, 0));
    QSignalSpy menus(&P(), &Planner::contextMenuRequested);
    const QPoint onItem = P().itemRect(1).center();
    QTest::mousePress(&P(), Qt::RightButton, {}, onItem);
    QContextMenuEvent e(QContextMenuEvent::Mouse, onItem, P().mapToGlobal(onItem));
    QApplication::sendEvent(&P(), &e);
    QCOMPARE(P().selectedItem(), 1);
    QCOMPARE(menus.count(), 1);
    QCOMPARE(menus.at(0).at(0).toPoint(), P().mapToGlobal(onItem));
    const QPoint empty = P().slotRect(T("2025-12-09 15:00")).center();
    QContextMenuEvent e2(QContextMenuEvent::Mouse, empty, P().mapToGlobal(empty));
    QApplication::sendEvent(&P(), &e2);
    QCOMPARE(P().selectedRange(), (PlannerRange{T("2025-12-09 15:00"), T("2025-12-09 15:30"), false}));
    QCOMPARE(menus.count(), 2);
  }

  // Selecting an item that is not on the current page turns the page to the item's date and
  // scrolls until the item is in the grid.
  void selectingAnItemElsewhereTurnsThePage() {
    P().setItems({Item(1, "2026-01-20 15:00", "2026-01-20 16:00")});
    P().selectItem(1);
    QCOMPARE(P().date(), QDate(2026, 1, 20));
    QVERIFY(P().gridRect().intersects(P().itemRect(1)));
  }

  // --- Pictures for a person to look at ---

  void shots() {
    // Without VELORA_SHOTS the test is skipped. Otherwise mkpath creates the folder and any
    // missing parents.
    const QString folder = qEnvironmentVariable("VELORA_SHOTS");
    if (folder.isEmpty()) QSKIP("VELORA_SHOTS not set");
    QDir().mkpath(folder);
    const QIcon alarm = Mark(QColor(0xE0, 0x60, 0x20)), high = Mark(QColor(0xD0, 0x20, 0x20)),
                festival = Mark(QColor(0x20, 0x90, 0x40)), birthday = Mark(QColor(0xC0, 0x40, 0xC0));
    QList<PlannerItem> items;
    auto add = [&](const char* s, const char* e, const char* title, QColor colour, int progress, QList<QIcon> marks,
                   bool editable = true) {
      // Keys are numbered from 1 in the order the items are added, so key 1 is the first item, the
      // meeting on Wednesday the 10th.
      PlannerItem i = Item(items.size() + 1, s, e, QString::fromUtf8(title), editable);
      i.colour = colour;
      i.progress = progress;
      i.marks = marks;
      items << i;
    };
    add("2025-12-10 09:00", "2025-12-10 10:30", "部门周例会，讨论年终总结", QColor(0xBB, 0xDE, 0xFB), 50, {alarm, high});
    add("2025-12-10 09:30", "2025-12-10 11:00", "给客户回电话", QColor(0xFF, 0xE0, 0xB2), 100, {alarm});
    add("2025-12-10 10:00", "2025-12-10 10:30", "喝茶", QColor(0xC8, 0xE6, 0xC9), -1, {});
    add("2025-12-10 14:00", "2025-12-10 16:00", "写季度报告", QColor(0xE1, 0xBE, 0xE7), 25, {high});
    add("2025-12-08 08:00", "2025-12-08 09:00", "晨跑", QColor(0x80, 0x30, 0x30), 0, {});
    add("2025-12-11 13:00", "2025-12-11 13:30", "午餐会", QColor(), -1, {alarm});
    add("2025-12-12 16:00", "2025-12-12 18:30", "读书：《平凡的世界》", QColor(0xFF, 0xF5, 0x9D), 75, {});
    add("2025-12-13 10:00", "2025-12-13 11:00", "周末购物", QColor(0xB2, 0xEB, 0xF2), -1, {});
    add("2025-12-07 00:00", "2025-12-07 23:00", "大雪", QColor(), -1, {festival}, false);
    add("2025-12-09 00:00", "2025-12-09 23:00", "张三-阳历生日", QColor(), -1, {birthday}, false);
    add("2025-12-09 10:00", "2025-12-11 18:00", "出差：上海", QColor(0xFF, 0xCC, 0xBC), 30, {alarm});
    add("2025-12-21 00:00", "2025-12-21 23:00", "冬至", QColor(), -1, {festival}, false);
    add("2025-12-24 00:00", "2025-12-24 23:00", "平安夜", QColor(), -1, {festival}, false);
    add("2025-12-25 00:00", "2025-12-25 23:00", "圣诞节", QColor(), -1, {festival}, false);
    add("2025-12-22 09:00", "2025-12-22 12:00", "年终考核", QColor(0xBB, 0xDE, 0xFB), 10, {high});
    add("2025-12-02 15:00", "2025-12-02 16:00", "牙医", QColor(0xFF, 0xE0, 0xB2), -1, {alarm});
    P().setItems(items);

    struct Shot {
      const char* name;
      TimePlanner::Mode mode;
      QSize size;
      int scale;
    };
    // The pictures cover each mode, two sizes and the scales 15, 30 and 60.
    for (const Shot& s : {Shot{"timeplanner-day.png", TimePlanner::Mode::Day, QSize(900, 650), 30},
                          Shot{"timeplanner-week.png", TimePlanner::Mode::Week, QSize(1100, 700), 30},
                          Shot{"timeplanner-week-small.png", TimePlanner::Mode::Week, QSize(600, 400), 60},
                          Shot{"timeplanner-week-15.png", TimePlanner::Mode::Week, QSize(1600, 1000), 15},
                          Shot{"timeplanner-month.png", TimePlanner::Mode::Month, QSize(1100, 700), 30}}) {
      P().setMode(s.mode);
      P().setTimeScale(s.scale);
      P().resize(s.size);
      // Opening an unrelated date first forces a new page, so the next setDate opens at the
      // working day instead of keeping the previous picture's scroll.
      P().setDate(QDate(2000, 1, 1));  // a new page opens at the working day
      P().setDate(kWednesday);
      P().selectItem(1);
      // grab renders the widget into a pixmap, and save returns false if the file cannot be
      // written, which fails the test.
      QVERIFY(P().grab().save(folder + u'/' + QString::fromLatin1(s.name)));
    }
  }
};

VELORA_QTEST_MAIN(TimePlannerTest)
#include "timeplanner_test.moc"
