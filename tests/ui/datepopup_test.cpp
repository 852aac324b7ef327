// The date pop-ups: the program's month grid (Sunday first, lunar labels, Chinese title) stands in
// for the stock calendar, a click sets the edit's date within its range, and the program speaks
// Chinese in Qt's own texts.

#include "ui/widgets/chineselocale.h"
#include "ui/widgets/datepopup.h"
#include "ui/widgets/monthcalendar.h"
#include "ui_test_runner.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QToolButton>
#include "test_text.h"

using namespace velora::ui;

namespace {


// The centre of the grid cell showing `date`.
QPoint cellCentre(MonthCalendar* grid, const QDate& date) {
  for (int row = 0; row < 6; ++row)
    for (int column = 0; column < 7; ++column)
      if (grid->dateAt(column, row) == date) {
        const int w = grid->width() / 7, h = (grid->height() - grid->topHeight()) / 6;
        return QPoint((grid->width() % 7) / 2 + column * w + w / 2, grid->topHeight() + row * h + h / 2);
      }
  return {};
}

// Presses the edit's drop-down arrow.
void openPopup(QDateEdit& edit) {
  QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 6, edit.height() / 2));
}

}  // namespace

class DatePopupTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseChineseLocale(*QCoreApplication::instance()); }

  void theProgramSpeaksChinese() {
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCOMPARE(QLocale().territory(), QLocale::China);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("文件名称(&N)："));
  }

  void theEditOpensTheProgramsCalendar() {
    QDateEdit edit;
    edit.setDateRange(D("1900-01-01"), D("2099-12-31"));
    edit.setDate(D("2026-12-13"));
    UseProgramCalendar(&edit);
    QVERIFY(edit.calendarPopup());
    auto* calendar = qobject_cast<DatePopupCalendar*>(edit.calendarWidget());
    QVERIFY(calendar);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    openPopup(edit);
    QTRY_VERIFY(calendar->isVisible());

    MonthCalendar* grid = calendar->grid();
    QVERIFY(grid->showLunar());
    QCOMPARE(calendar->title(), QStringLiteral("2026年12月"));
    QCOMPARE(calendar->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("2026年12月"));
    QCOMPARE(grid->selectedDate(), D("2026-12-13"));
    QCOMPARE(grid->dateAt(0, 0).dayOfWeek(), 7);  // Sunday first
    QCOMPARE(grid->dateAt(0, 0), D("2026-11-29"));

    shoot(calendar->window(), "datepopup.png");

    // Next month, then a click on 5 January sets the date and closes the pop-up.
    calendar->findChild<QToolButton*>(QStringLiteral("nextMonth"))->click();
    QCOMPARE(calendar->title(), QStringLiteral("2027年1月"));
    QCOMPARE(edit.date(), D("2026-12-13"));  // turning the page chooses nothing
    QTest::mouseClick(grid, Qt::LeftButton, {}, cellCentre(grid, D("2027-01-05")));
    QCOMPARE(edit.date(), D("2027-01-05"));
    QTRY_VERIFY(!calendar->isVisible());

    // Opened again it shows the edit's date; Return takes the day the arrows moved to.
    openPopup(edit);
    QTRY_VERIFY(calendar->isVisible());
    QCOMPARE(grid->selectedDate(), D("2027-01-05"));
    QTest::keyClick(calendar, Qt::Key_Right);
    QTest::keyClick(calendar, Qt::Key_Down);
    QTest::keyClick(calendar, Qt::Key_Return);
    QCOMPARE(edit.date(), D("2027-01-13"));
    QTRY_VERIFY(!calendar->isVisible());
  }

  void aDayOutsideTheRangeIsNotTaken() {
    QDateEdit edit;
    UseProgramCalendar(&edit);
    edit.setDateRange(D("2024-03-10"), D("2024-03-20"));
    edit.setDate(D("2024-03-15"));
    auto* calendar = qobject_cast<DatePopupCalendar*>(edit.calendarWidget());
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    openPopup(edit);
    QTRY_VERIFY(calendar->isVisible());
    MonthCalendar* grid = calendar->grid();
    QTest::mouseClick(grid, Qt::LeftButton, {}, cellCentre(grid, D("2024-03-05")));
    QCOMPARE(edit.date(), D("2024-03-15"));
    QCOMPARE(grid->selectedDate(), D("2024-03-15"));
    QTest::mouseClick(grid, Qt::LeftButton, {}, cellCentre(grid, D("2024-03-20")));
    QCOMPARE(edit.date(), D("2024-03-20"));
  }

 private:
  // A picture for a person to look at (only when VELORA_SHOTS names a folder).
  static void shoot(QWidget* w, const char* name) {
    const QString folder = qEnvironmentVariable("VELORA_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    w->grab().save(folder + u'/' + QString::fromLatin1(name));
  }
};

VELORA_QTEST_MAIN(DatePopupTest)
#include "datepopup_test.moc"
