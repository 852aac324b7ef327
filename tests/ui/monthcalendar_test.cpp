// The month grid: which dates the six weeks show, selection through dates, cells and clicks, the
// dateChanged signal, marks, and what the painted grid looks like.

#include "ui/widgets/monthcalendar.h"
#include "ui_test_runner.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace velora::ui;

namespace {

// 14 March 2025, a Friday, in the afternoon.
const QDateTime kNowMonthcalendar(QDate(2025, 3, 14), QTime(15, 42, 7));

QDate signalled(const QSignalSpy& spy, int i) { return spy.at(i).at(0).toDate(); }

}  // namespace

class MonthCalendarTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MonthCalendar> cal_;

  // The painted cell of a selectable date at the default size 185 × 160: the grid is 7 × 26 wide
  // with a left margin of 1, rows 22 high under the 25-pixel header.
  static QRect cellRect(int column, int row) { return QRect(1 + column * 26, 25 + row * 22, 26, 22); }

 private slots:
  void init() {
    cal_ = std::make_unique<MonthCalendar>();
    cal_->setClock([] { return kNowMonthcalendar; });
  }
  void cleanup() { cal_.reset(); }

  void startsOnTodayWithDefaults() {
    QCOMPARE(cal_->size(), QSize(185, 160));
    QCOMPARE(cal_->firstOfMonth(), QDate(2025, 3, 1));
    QCOMPARE(cal_->selectedDateTime(), kNowMonthcalendar);
    // March 2025 begins on a Saturday: six days of February come first.
    QCOMPARE(cal_->firstVisibleDate(), QDate(2025, 2, 23));
    QCOMPARE(cal_->selectedCell(), QPoint(5, 2));
    QVERIFY(!cal_->showLine());
    QCOMPARE(cal_->topHeight(), 25);
  }

  void sixWeeksStartOnTheSundayOnOrBeforeThe1st_data() {
    QTest::addColumn<QDate>("month");
    QTest::addColumn<QDate>("first");
    QTest::newRow("begins on Sunday: the 1st is in the first cell") << QDate(2023, 1, 1) << QDate(2023, 1, 1);
    QTest::newRow("begins on Saturday: six days before") << QDate(2022, 10, 1) << QDate(2022, 9, 25);
    QTest::newRow("begins on Monday") << QDate(2024, 1, 1) << QDate(2023, 12, 31);
    QTest::newRow("February of a leap year") << QDate(2024, 2, 1) << QDate(2024, 1, 28);
    QTest::newRow("31-day month beginning on Saturday needs all six rows") << QDate(2026, 8, 1)
                                                                           << QDate(2026, 7, 26);
  }
  void sixWeeksStartOnTheSundayOnOrBeforeThe1st() {
    QFETCH(QDate, month);
    QFETCH(QDate, first);
    cal_->goToDate(month);
    QCOMPARE(cal_->firstVisibleDate(), first);
    QCOMPARE(cal_->lastVisibleDate(), first.addDays(41));
    QCOMPARE(cal_->dateAt(0, 0), first);
    QCOMPARE(cal_->dateAt(6, 5), first.addDays(41));
    QVERIFY(!cal_->dateAt(7, 0).isValid());
    QVERIFY(!cal_->dateAt(0, 6).isValid());
    // The month's last day is always on the grid.
    QVERIFY(cal_->lastVisibleDate() >= month.addMonths(1).addDays(-1));
    QCOMPARE(cal_->selectedCell(), QPoint(int(first.daysTo(month) % 7), int(first.daysTo(month) / 7)));
  }

  void goToDateInTheShownMonthSelectsQuietly() {
    QSignalSpy spy(cal_.get(), &MonthCalendar::dateChanged);
    cal_->goToDate(QDate(2025, 3, 27));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(cal_->selectedDateTime(), QDateTime(QDate(2025, 3, 27), QTime(0, 0)));
    QCOMPARE(cal_->selectedCell(), QPoint(4, 4));  // Thursday of the fifth row
    QCOMPARE(cal_->firstOfMonth(), QDate(2025, 3, 1));
  }

  void goToDateInAnotherMonthSelectsItsFirstOrToday() {
    QSignalSpy spy(cal_.get(), &MonthCalendar::dateChanged);
    cal_->goToDate(QDate(2025, 6, 18));
    QCOMPARE(cal_->firstOfMonth(), QDate(2025, 6, 1));
    QCOMPARE(cal_->selectedDate(), QDate(2025, 6, 1));
    QCOMPARE(cal_->selectedCell(), QPoint(0, 0));  // June 2025 begins on a Sunday
    QCOMPARE(spy.count(), 1);
    QCOMPARE(signalled(spy, 0), QDate(2025, 6, 1));

    // Back to today's month by today itself: today is selected, with the current time.
    cal_->goToDate(kNowMonthcalendar.date());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(cal_->selectedDateTime(), kNowMonthcalendar);
    QCOMPARE(signalled(spy, 1), kNowMonthcalendar.date());

    // An invalid date changes nothing.
    cal_->goToDate(QDate());
    QCOMPARE(spy.count(), 2);
  }

  void selectDate() {
    QSignalSpy spy(cal_.get(), &MonthCalendar::dateChanged);
    // Already selected: nothing.
    cal_->selectDate(kNowMonthcalendar.date());
    QCOMPARE(spy.count(), 0);

    // A grey day of the next month that is on the grid: selected, the month stays.
    cal_->selectDate(QDate(2025, 4, 2));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(cal_->selectedDate(), QDate(2025, 4, 2));
    QCOMPARE(cal_->firstOfMonth(), QDate(2025, 3, 1));
    QCOMPARE(cal_->selectedCell(), QPoint(3, 5));
    QCOMPARE(cal_->selectedDateTime().time(), QTime(0, 0));

    // Beyond the six weeks: that month comes up with its 1st selected, one signal.
    cal_->selectDate(QDate(2025, 4, 20));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(cal_->firstOfMonth(), QDate(2025, 4, 1));
    QCOMPARE(cal_->selectedDate(), QDate(2025, 4, 1));
    QCOMPARE(signalled(spy, 1), QDate(2025, 4, 1));

    // Today from another month: its month comes up with today selected, at the current time.
    cal_->selectDate(QDate(2025, 3, 14));
    QCOMPARE(spy.count(), 3);
    QCOMPARE(cal_->selectedDateTime(), kNowMonthcalendar);
    QCOMPARE(cal_->firstOfMonth(), QDate(2025, 3, 1));
    // Today as a grey day of the shown grid: selected with the current time, the month stays.
    const QDateTime early(QDate(2025, 3, 5), QTime(8, 15));
    cal_->setClock([early] { return early; });
    cal_->goToDate(QDate(2025, 2, 10));
    QCOMPARE(cal_->lastVisibleDate(), QDate(2025, 3, 8));
    cal_->selectDate(early.date());
    QCOMPARE(cal_->firstOfMonth(), QDate(2025, 2, 1));
    QCOMPARE(cal_->selectedDateTime(), early);
  }

  void selectCell() {
    QSignalSpy spy(cal_.get(), &MonthCalendar::dateChanged);
    cal_->selectCell(5, 2);  // today's cell, already selected
    QCOMPARE(spy.count(), 0);
    cal_->selectCell(0, 0);  // 23 February, grey
    QCOMPARE(spy.count(), 1);
    QCOMPARE(signalled(spy, 0), QDate(2025, 2, 23));
    QCOMPARE(cal_->selectedCell(), QPoint(0, 0));
    QCOMPARE(cal_->firstOfMonth(), QDate(2025, 3, 1));
    cal_->selectCell(7, 0);
    cal_->selectCell(-1, 3);
    cal_->selectCell(0, 6);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(cal_->selectedDate(), QDate(2025, 2, 23));
  }

  void shiftMonthMovesByMonthsAndYears() {
    QSignalSpy spy(cal_.get(), &MonthCalendar::dateChanged);
    cal_->shiftMonth(-1);
    QCOMPARE(cal_->firstOfMonth(), QDate(2025, 2, 1));
    QCOMPARE(cal_->selectedDate(), QDate(2025, 2, 1));
    cal_->shiftMonth(12);
    QCOMPARE(cal_->firstOfMonth(), QDate(2026, 2, 1));
    cal_->shiftMonth(-11);
    QCOMPARE(cal_->firstOfMonth(), QDate(2025, 3, 1));
    QCOMPARE(cal_->selectedDate(), QDate(2025, 3, 1));
    QCOMPARE(spy.count(), 3);
  }

  void clicksSelectTheCellUnderThePointer_data() {
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QDate>("selected");
    QTest::newRow("a day of the month") << QPoint(1 + 26 * 3 + 5, 25 + 22 * 2 + 5) << QDate(2025, 3, 12);
    QTest::newRow("a grey day of the next month keeps the month") << QPoint(1 + 26 * 4 + 13, 25 + 22 * 5 + 11)
                                                                  << QDate(2025, 4, 3);
    QTest::newRow("the right edge clamps to Saturday") << QPoint(184, 25 + 1) << QDate(2025, 3, 1);
    QTest::newRow("the bottom edge clamps to the last row") << QPoint(3, 159) << QDate(2025, 3, 30);
    QTest::newRow("the header does nothing") << QPoint(60, 10) << QDate(2025, 3, 14);
  }
  void clicksSelectTheCellUnderThePointer() {
    QFETCH(QPoint, at);
    QFETCH(QDate, selected);
    QSignalSpy spy(cal_.get(), &MonthCalendar::dateChanged);
    QTest::mouseClick(cal_.get(), Qt::LeftButton, {}, at);
    QCOMPARE(cal_->selectedDate(), selected);
    QCOMPARE(cal_->firstOfMonth(), QDate(2025, 3, 1));
    QCOMPARE(spy.count(), selected == kNowMonthcalendar.date() ? 0 : 1);
  }

  void marksAreKeptPerDayAndOutOfRangeDaysIgnored() {
    cal_->setDayMark(5, true);
    cal_->setDayMark(31, true);
    cal_->setDayMark(0, true);
    cal_->setDayMark(32, true);
    cal_->setDayMark(-3, true);
    QVERIFY(cal_->dayMarked(5));
    QVERIFY(cal_->dayMarked(31));
    QVERIFY(!cal_->dayMarked(0));
    QVERIFY(!cal_->dayMarked(32));
    cal_->setDayMark(5, false);
    QVERIFY(!cal_->dayMarked(5));
    cal_->clearDayMarks();
    QVERIFY(!cal_->dayMarked(31));
  }

  void headerHeightBelowSixIsRefused() {
    QVERIFY(!cal_->setTopHeight(5));
    QVERIFY(!cal_->setTopHeight(0));
    QCOMPARE(cal_->topHeight(), 25);
    QVERIFY(cal_->setTopHeight(6));
    QCOMPARE(cal_->topHeight(), 6);
  }

  void paintsSelectionTodayFrameAndMarks() {
    cal_->selectDate(QDate(2025, 3, 20));  // Thursday, row 3
    const QImage plain = cal_->grab().toImage();
    const QRgb blue = qRgb(0, 0, 255);
    const QRgb white = qRgb(255, 255, 255);

    // The selected cell is blue throughout its corners.
    const QRect sel = cellRect(4, 3);
    QCOMPARE(plain.pixel(sel.topLeft() + QPoint(1, 1)), blue);
    QCOMPARE(plain.pixel(sel.bottomRight() - QPoint(1, 1)), blue);
    // Today (Friday 14th, row 2) keeps a white ground with a blue frame two pixels inside.
    const QRect today = cellRect(5, 2);
    QCOMPARE(plain.pixel(today.topLeft() + QPoint(1, 1)), white);
    QCOMPARE(plain.pixel(today.topLeft() + QPoint(2, 2)), blue);
    QCOMPARE(plain.pixel(today.topLeft() + QPoint(2, 10)), blue);
    // Other cells are white at the corners: no grid lines unless asked for.
    QCOMPARE(plain.pixel(cellRect(1, 1).topLeft()), white);

    // A Saturday of the month is painted in maroon, a grey day of February not.
    auto hasColour = [](const QImage& img, const QRect& r, auto test) {
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
          if (test(QColor(img.pixel(x, y)))) return true;
      return false;
    };
    auto maroonish = [](const QColor& c) { return c.red() > 90 && c.green() < 40 && c.blue() < 40; };
    QVERIFY(hasColour(plain, cellRect(6, 1), maroonish));   // 8 March, Saturday
    QVERIFY(!hasColour(plain, cellRect(0, 0), maroonish));  // 23 February, grey
    QVERIFY(!hasColour(plain, cellRect(3, 1), maroonish));  // 5 March, Wednesday

    // Marking the 5th changes that cell only (bold), and only for the shown month's 5th.
    cal_->setDayMark(5, true);
    const QImage marked = cal_->grab().toImage();
    QVERIFY(marked.copy(cellRect(3, 1)) != plain.copy(cellRect(3, 1)));
    QCOMPARE(marked.copy(cellRect(4, 1)), plain.copy(cellRect(4, 1)));
    QCOMPARE(marked.copy(cellRect(0, 0)), plain.copy(cellRect(0, 0)));

    // Grid lines when asked for, in the line colour.
    cal_->setShowLine(true);
    cal_->setCellLineColor(QColor(0, 200, 0));
    const QImage lined = cal_->grab().toImage();
    QCOMPARE(lined.pixel(cellRect(1, 1).left(), cellRect(1, 1).top() + 5), qRgb(0, 200, 0));
    QCOMPARE(lined.pixel(60, 24), qRgb(0, 200, 0));  // the line under the header
  }
};

VELORA_QTEST_MAIN(MonthCalendarTest)
#include "monthcalendar_test.moc"
