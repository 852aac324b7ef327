// Dates and times typed whole into a selected field: digits with or without separators make the
// value, a half-typed or impossible one keeps the old value, and the field's own section editing
// is untouched when the text is not selected.

#include "ui/widgets/typeddatetime.h"
#include "ui_test_runner.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>
#include <QVBoxLayout>

using namespace velora::ui;

class TypedDateTimeTest : public QObject {
  Q_OBJECT

 private:
  QDate D(const char* text) { return QDate::fromString(QString::fromLatin1(text), Qt::ISODate); }

  // A window with a date field and a time field, as the task editor makes them.
  struct Rig {
    QWidget window;
    QDateEdit* date = new QDateEdit;
    QTimeEdit* time = new QTimeEdit;
    QLineEdit* other = new QLineEdit;
    Rig() {
      auto* layout = new QVBoxLayout(&window);
      for (QWidget* w : {static_cast<QWidget*>(date), static_cast<QWidget*>(time), static_cast<QWidget*>(other)})
        layout->addWidget(w);
      date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
      date->setDateRange(QDate(1900, 1, 1), QDate(2099, 12, 31));
      date->setDate(QDate(2026, 12, 13));
      time->setDisplayFormat(QStringLiteral("HH:mm"));
      time->setTime(QTime(17, 45));
      AcceptTypedDateTime(date);
      AcceptTypedDateTime(time);
      window.show();
      window.activateWindow();
    }
  };

 private slots:
  void typedWhole_data() {
    QTest::addColumn<bool>("isDate");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");  // the field's text afterwards
    QTest::newRow("date digits") << true << "20240305" << "2024-03-05";
    QTest::newRow("date with dashes") << true << "2024-03-05" << "2024-03-05";
    QTest::newRow("date short parts") << true << "2024/3/5\n" << "2024-03-05";
    QTest::newRow("date leap day") << true << "20240229" << "2024-02-29";
    QTest::newRow("date impossible keeps the old") << true << "20230229" << "2026-12-13";
    QTest::newRow("date out of range keeps the old") << true << "21000101" << "2026-12-13";
    QTest::newRow("date half typed keeps the old") << true << "2024\n" << "2026-12-13";
    QTest::newRow("date corrected with backspace") << true << "20249\b0305" << "2024-03-05";
    QTest::newRow("time digits") << false << "0930" << "09:30";
    QTest::newRow("time with colon") << false << "09:30" << "09:30";
    QTest::newRow("time short hour") << false << "9:30" << "09:30";
    QTest::newRow("time three digits") << false << "930\n" << "09:30";
    QTest::newRow("time hour only") << false << "8\n" << "08:00";
    QTest::newRow("time impossible keeps the old") << false << "2561" << "17:45";
  }

  void typedWhole() {
    QFETCH(bool, isDate);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    Rig rig;
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    QDateTimeEdit* edit = isDate ? static_cast<QDateTimeEdit*>(rig.date) : rig.time;
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->selectAll();
    for (QChar c : typed) {
      if (c == u'\n')
        QTest::keyClick(edit, Qt::Key_Return);
      else if (c == u'\b')
        QTest::keyClick(edit, Qt::Key_Backspace);
      else
        QTest::keyClick(edit, c.toLatin1());
    }
    QCOMPARE(edit->text(), expected);
    if (isDate) QCOMPARE(rig.date->date().toString(Qt::ISODate), expected);
    else QCOMPARE(rig.time->time().toString(QStringLiteral("HH:mm")), expected);
  }

  // Entering the field selects it, so typing at once gives the whole value; leaving it with a
  // whole value typed keeps that value, Escape throws the typing away.
  void enteringSelectsAndLeavingKeeps() {
    Rig rig;
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    rig.date->setFocus();
    QTRY_VERIFY(rig.date->findChild<QLineEdit*>()->selectedText() == QStringLiteral("2026-12-13"));
    QTest::keyClicks(rig.date, QStringLiteral("2024-3-5"));
    rig.other->setFocus();
    QTRY_VERIFY(rig.other->hasFocus());
    QCOMPARE(rig.date->date(), D("2024-03-05"));
    QCOMPARE(rig.date->text(), QStringLiteral("2024-03-05"));

    rig.time->setFocus();
    QTRY_VERIFY(rig.time->findChild<QLineEdit*>()->selectedText() == QStringLiteral("17:45"));
    QTest::keyClicks(rig.time, QStringLiteral("08"));
    QTest::keyClick(rig.time, Qt::Key_Escape);
    QCOMPARE(rig.time->time(), QTime(17, 45));
    QCOMPARE(rig.time->text(), QStringLiteral("17:45"));
  }

  // With only the cursor in a section the field edits that section as before.
  void sectionEditingStays() {
    Rig rig;
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    rig.date->setFocus();
    QTRY_VERIFY(rig.date->hasFocus());
    rig.date->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClicks(rig.date, QStringLiteral("20"));
    QCOMPARE(rig.date->date(), D("2026-12-20"));
  }
};

VELORA_QTEST_MAIN(TypedDateTimeTest)
#include "typeddatetime_test.moc"
