// Qt's own windows in Chinese: the file dialogs' type column, which Qt's translation lacks, and
// the date form the file dialogs take from the environment.

#include "ui/widgets/chineselocale.h"
#include "ui_test_runner.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velora::ui;

class ChineseLocaleTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseChineseLocale(*QCoreApplication::instance()); }

  void fileTypesAreChinese() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("名单.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QAbstractFileIconProvider provider;
    QCOMPARE(provider.type(QFileInfo(dir.path())), QStringLiteral("文件夹"));
    // Files take the desktop's own description of their type, else "%1 文件".
    QVERIFY2(!provider.type(QFileInfo(file.fileName())).contains(QStringLiteral("File")),
             qPrintable(provider.type(QFileInfo(file.fileName()))));
    // Texts Qt's translation has are left to it.
    QVERIFY(MissingQtText("QFileDialog", "Folder").isEmpty());
  }

  void datesFollowChineseUnlessTheUserChose() {
    struct Case {
      const char* lcAll;
      const char* lcTime;
      const char* lang;
      QByteArray expected;  // LC_TIME afterwards
    } cases[] = {{"", "", "C", "zh_CN.UTF-8"},
                 {"", "", "en_US.UTF-8", "zh_CN.UTF-8"},
                 {"", "", "zh_TW.UTF-8", ""},
                 {"", "zh_CN.GB18030", "C", "zh_CN.GB18030"},
                 {"en_US.UTF-8", "", "C", ""}};
    const QByteArray savedAll = qgetenv("LC_ALL"), savedTime = qgetenv("LC_TIME"), savedLang = qgetenv("LANG");
    for (const Case& c : cases) {
      auto set = [](const char* name, const char* value) {
        if (*value)
          qputenv(name, value);
        else
          qunsetenv(name);
      };
      set("LC_ALL", c.lcAll);
      set("LC_TIME", c.lcTime);
      set("LANG", c.lang);
      PreferChineseDates();
      QCOMPARE(qgetenv("LC_TIME"), c.expected);
    }
    qputenv("LC_ALL", savedAll);
    qputenv("LC_TIME", savedTime);
    qputenv("LANG", savedLang);
  }
};

VELORA_QTEST_MAIN(ChineseLocaleTest)
#include "chineselocale_test.moc"
