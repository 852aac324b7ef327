// The options window: loading config.ini and the session, "应用"/"确定"/"取消", the choice lists,
// the key box, autostart, and hot-key re-registration.

#include "platform/fake/fakeplatform.h"
#include "settings/settings.h"
#include "ui/shell/optionsdialog.h"
#include "ui/widgets/messagegateway.h"
#include "ui_test_runner.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace velora;
using namespace velora::ui;

namespace {

// Drives the options window against a temporary config folder, a fake platform and a scripted
// message gateway, one fresh set of state per test. init builds, in order, the paths, the settings
// read from config.ini, a session read from those settings, the fake platform and a hot-key
// registrar over its hot keys, then installs an answerer that returns answer_ for every message
// box. Tests open the window with open() or openWith(), change controls found by object name,
// press a button or call apply(), and check config.ini, the session, the signals, the fake
// platform's recorded calls and the message history. kSep joins the items of a USERFRAME list
// value, both in the config text the tests write and in the values they expect back.
const QChar kSep(24);

void writeFileOptions(const QString& path, const QString& text) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text.toUtf8());
}

// Reads the value through a new IniFile on config.ini, so the check follows what is in the file
// rather than what the window shows. An absent key gives "<missing>", which keeps an empty stored
// value apart from a key that was never written.
QString readValue(const AppPaths& paths, const QString& section, const QString& key) {
  IniFile ini(paths.configIni());
  return ini.value(section, key).value_or(QStringLiteral("<missing>"));
}

}  // namespace

// One instance serves every test; the private slots init and cleanup run around each test slot.
class OptionsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<AppPaths> paths_;
  std::unique_ptr<Settings> settings_;
  // Held by value and handed to the dialog, which updates it on apply; tests read its fields
  // afterwards and may overwrite it between reading the settings and opening the window.
  SessionSettings session_;
  std::unique_ptr<FakePlatform> platform_;
  std::unique_ptr<PlatformHotKeyRegistrar> registrar_;
  std::unique_ptr<OptionsDialog> dialog_;
  // Returned by the answerer for every message box; init resets it to Yes, and tests set it before
  // clicking to script the reply.
  QMessageBox::StandardButton answer_ = QMessageBox::Yes;

  // Replacing dialog_ destroys any earlier window, so each call starts from freshly loaded
  // controls.
  void open() {
    dialog_ = std::make_unique<OptionsDialog>(*settings_, session_, platform_->fakeAutostart(), *registrar_);
    dialog_->show();
  }
  // Writes config.ini, then opens the window on a session read from it.
  void openWith(const QString& ini) {
    writeFileOptions(paths_->configIni(), ini);
    // Must come before SessionSettings::read, or the session would be built from the settings as
    // they were before the file was written.
    settings_->reload();
    session_ = SessionSettings::read(*settings_);
    open();
  }
  template <typename T>
  T* child(const char* name) {
    T* w = dialog_->findChild<T*>(QLatin1String(name));
    // A missing control stops the whole run with qFatal, so a renamed widget never leads to a null
    // dereference in the test.
    if (!w) qFatal("no control %s", name);
    return w;
  }
  bool checked(const char* name) { return child<QCheckBox>(name)->isChecked(); }
  // Looked up as QAbstractButton so it works for push, check and radio buttons alike; click()
  // emits clicked, which setChecked does not, and several controls react only to that.
  void click(const char* name) { child<QAbstractButton>(name)->click(); }
  QString value(const char* section, const char* key) {
    return readValue(*paths_, QLatin1String(section), QLatin1String(key));
  }
  // Collects the visible list's item texts in row order, for comparing with whole QStringLists.
  QStringList listTexts() {
    QStringList out;
    auto* list = child<QListWidget>("listItems");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    paths_ = std::make_unique<AppPaths>(dir_->path());
    settings_ = std::make_unique<Settings>(*paths_);
    session_ = SessionSettings::read(*settings_);
    platform_ = CreateFakePlatform();
    registrar_ = std::make_unique<PlatformHotKeyRegistrar>(*platform_->hotKeys);
    answer_ = QMessageBox::Yes;
    // Clears the history so that each history check counts only the messages raised by the current
    // test.
    MessageGateway::clearHistory();
    MessageGateway::setAnswerer([this](const MessageRequest&) { return answer_; });
  }
  // The dialog is destroyed while the answerer is still installed; the answerer is dropped only
  // afterwards, since it captures this.
  void cleanup() {
    dialog_.reset();
    MessageGateway::setAnswerer(nullptr);
  }

  void windowHasCaptionTabsAndButtons() {
    open();
    QCOMPARE(dialog_->windowTitle(), QStringLiteral("系统"));
    QVERIFY(dialog_->isModal());
    QVERIFY(dialog_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    auto* tabs = dialog_->pages();
    QCOMPARE(tabs->count(), 4);
    const QStringList captions{QStringLiteral("系统"), QStringLiteral("日历"), QStringLiteral("人脉"),
                               QStringLiteral("快捷键")};
    for (int i = 0; i < 4; ++i) QCOMPARE(tabs->tabText(i), captions[i]);
    QCOMPARE(child<QPushButton>("okButton")->text(), QStringLiteral("确定"));
    QCOMPARE(child<QPushButton>("applyButton")->text(), QStringLiteral("应用"));
    QCOMPARE(child<QPushButton>("cancelButton")->text(), QStringLiteral("取消"));
    QVERIFY(!child<QWidget>("hiddenSystemControls")->isVisible());
    // A later page joins after the four.
    QCOMPARE(dialog_->addPage(new QWidget, QStringLiteral("其它")), 4);
  }

  void loadsDefaultsWithoutConfig() {
    open();
    QVERIFY(!checked("autoStart"));
    QVERIFY(checked("showMainfrm"));
    QVERIFY(checked("showTopfrm"));
    QVERIFY(checked("DBAutBak"));
    // Defaults for AUTO and CREATE differ from the ones used at login, so these two checks pin the
    // window's own defaults.
    QVERIFY(checked("AUTO"));     // true here, unlike at login
    QVERIFY(!checked("CREATE"));  // false here, unlike at login
    QVERIFY(!checked("InLine"));
    QVERIFY(checked("ExitSoft"));
    QCOMPARE(child<QComboBox>("WinViewIndex")->currentIndex(), 0);
    QCOMPARE(child<QSlider>("AlphaValue")->value(), 100);
    QVERIFY(checked("DBAutZip"));
    QVERIFY(checked("DBAutSave"));
    // The backup combo is checked by its item data, not by its row.
    QCOMPARE(child<QComboBox>("DBBakFlag")->currentData().toInt(), 1);
    QVERIFY(checked("ShowCh"));
    QVERIFY(checked("show1"));
    QVERIFY(checked("show2"));
    QCOMPARE(child<QSpinBox>("showcount")->value(), 10);
    QCOMPARE(child<QSpinBox>("monthcount")->value(), 3);
    // Without a config, the sound path defaults to the bundled alarm file resolved through
    // AppPaths.
    QCOMPARE(child<QLineEdit>("vidfilename")->text(), paths_->file(QStringLiteral("res/sound/DefaultAlarm.wav")));
    for (const char* name : {"F6On", "F7On", "F8On", "F9On"}) QVERIFY(child<QRadioButton>(name)->isChecked());
    QVERIFY(checked("sysmin"));
    QCOMPARE(child<QLineEdit>("key")->text(), QStringLiteral("Alt + Z"));
    QCOMPARE(child<QComboBox>("listChooser")->currentIndex(), 0);
    QCOMPARE(child<QListWidget>("listItems")->count(), 0);
  }

  // The file sets a value different from its default for most keys, so each check proves the
  // control was loaded from config.ini rather than left at its default.
  void loadsExistingConfigAndSession() {
    writeFileOptions(paths_->configIni(),
              QStringLiteral("[LOGIN]\nAUTO=0\n[SYS]\nshowMainfrm=0\nCREATE=1\nInLine=1\nExitSoft=0\nShowCh=0\n"
                             "show1=1\nshow2=1\nSysAutStart=1\nDBBakFlag=0\nDBZipFlag=7\nDBAutSave=0\n"
                             "[MainWindow]\nWinViewIndex=4\nAlphaValue=60\n[HotKey]\nF7=0\nsysmin=0\nkey=Ctrl + Q\n"
                             "[USERSET]\nshowcount=25\nmonthcount=6\n"));
    settings_->reload();
    session_ = SessionSettings::read(*settings_);
    // The calendar boxes, the sound and the spin boxes follow the session, not the file.
    session_.showFestivals = false;
    session_.frequentContactViews = 42;
    session_.contactReminderSound = QStringLiteral("/sounds/ring.wav");
    open();
    QVERIFY(!checked("AUTO"));
    QVERIFY(!checked("showMainfrm"));
    QVERIFY(checked("CREATE"));
    QVERIFY(checked("InLine"));
    QVERIFY(!checked("ExitSoft"));
    QVERIFY(!checked("ShowCh"));
    QVERIFY(checked("autoStart"));
    QVERIFY(!checked("show1"));
    QVERIFY(checked("show2"));
    QCOMPARE(child<QComboBox>("WinViewIndex")->currentIndex(), 4);
    QCOMPARE(child<QSlider>("AlphaValue")->value(), 60);
    QCOMPARE(child<QComboBox>("DBBakFlag")->currentData().toInt(), 0);
    // DBZipFlag=7 selects the combo row whose data is 7, showing the combo is matched by data.
    QCOMPARE(child<QComboBox>("DBZipFlag")->currentData().toInt(), 7);
    QVERIFY(!checked("DBAutSave"));
    QCOMPARE(child<QSpinBox>("showcount")->value(), 42);
    QCOMPARE(child<QSpinBox>("monthcount")->value(), 6);
    QCOMPARE(child<QLineEdit>("vidfilename")->text(), QStringLiteral("/sounds/ring.wav"));
    QVERIFY(child<QRadioButton>("F6On")->isChecked());
    QVERIFY(child<QRadioButton>("F7Off")->isChecked());
    QVERIFY(!checked("sysmin"));
    QCOMPARE(child<QLineEdit>("key")->text(), QStringLiteral("Ctrl + Q"));
  }

  void applyWritesEveryKey() {
    // The leading comment line and the SKINID, daycount and mylab1 keys are not controls in the
    // window; the checks at the end prove a full write keeps them.
    openWith(QStringLiteral("; kept\n[SYS]\nSKINID=2\n[USERSET]\ndaycount=7\n[USERLABLE]\nmylab1=爱好\n"));
    child<QCheckBox>("showMainfrm")->setChecked(false);
    child<QCheckBox>("showTopfrm")->setChecked(false);
    child<QCheckBox>("DBAutBak")->setChecked(false);
    child<QCheckBox>("AUTO")->setChecked(false);
    child<QComboBox>("WinViewIndex")->setCurrentIndex(6);
    child<QCheckBox>("InLine")->setChecked(true);
    child<QCheckBox>("ExitSoft")->setChecked(false);
    child<QCheckBox>("CREATE")->setChecked(true);
    child<QCheckBox>("ShowCh")->setChecked(false);
    child<QCheckBox>("show1")->setChecked(false);
    child<QCheckBox>("show2")->setChecked(false);
    // Padded on purpose: the expected values below are trimmed, for this path and for the key
    // text.
    child<QLineEdit>("vidfilename")->setText(QStringLiteral("  /x/y.wav  "));
    child<QSpinBox>("showcount")->setValue(99);
    child<QSpinBox>("monthcount")->setValue(12);
    child<QRadioButton>("F8Off")->setChecked(true);
    child<QCheckBox>("sysmin")->setChecked(false);
    child<QLineEdit>("key")->setText(QStringLiteral(" Ctrl + K "));
    click("applyButton");
    // A successful apply raises no message box.
    QVERIFY(MessageGateway::history().isEmpty());

    // Each row names a section, a key and the exact text expected after apply. Keys the test never
    // touched, such as AlphaValue 100 and DBZipFlag 1, are written with their loaded defaults.
    const struct {
      const char* section;
      const char* key;
      const char* expected;
    } cases[] = {
        {"MainWindow", "AlphaValue", "100"}, {"MainWindow", "WinViewIndex", "6"}, {"SYS", "showMainfrm", "0"},
        {"SYS", "showTopfrm", "0"},          {"SYS", "DBAutBak", "0"},           {"SYS", "DBBakFlag", "1"},
        {"SYS", "DBAutZip", "1"},            {"SYS", "InLine", "1"},             {"SYS", "ExitSoft", "0"},
        {"SYS", "ShowCh", "0"},              {"SYS", "DBZipFlag", "1"},          {"SYS", "DBAutSave", "1"},
        {"LOGIN", "AUTO", "0"},              {"HotKey", "F6", "1"},              {"HotKey", "F7", "1"},
        {"HotKey", "F8", "0"},               {"HotKey", "F9", "1"},              {"HotKey", "sysmin", "0"},
        {"HotKey", "key", "Ctrl + K"},       {"SYS", "CREATE", "1"},             {"SYS", "SysAutStart", "0"},
        {"USERSET", "vidfilename", "/x/y.wav"}, {"USERSET", "showcount", "99"},  {"USERSET", "monthcount", "12"},
        {"SYS", "show1", "0"},               {"SYS", "show2", "0"},
        // Untouched by the window: kept as they were.
        {"USERSET", "daycount", "7"},        {"SYS", "SKINID", "2"},
    };
    for (const auto& c : cases) QCOMPARE(value(c.section, c.key), QString::fromUtf8(c.expected));
    // A non-ASCII value in a section the window does not manage survives the rewrite byte for byte
    // as UTF-8.
    QCOMPARE(readValue(*paths_, QStringLiteral("USERLABLE"), QStringLiteral("mylab1")), QStringLiteral("爱好"));
    QFile f(paths_->configIni());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Rewriting keeps the file's leading comment line in first place.
    QVERIFY(f.readAll().startsWith("; kept"));
  }

  // With no config at all, apply still writes daycount, using 3.
  void applyWritesDayCountDefaultWhenMissing() {
    open();
    QVERIFY(dialog_->apply());
    QCOMPARE(value("USERSET", "daycount"), QStringLiteral("3"));
  }

  void applyUpdatesTheSession() {
    // A real file, so the sound path is taken over.
    const QString sound = dir_->filePath(QStringLiteral("bell.wav"));
    // A file only has to exist for its path to be taken over; four bytes are enough.
    writeFileOptions(sound, QStringLiteral("RIFF"));
    open();
    QSignalSpy lunar(dialog_.get(), &OptionsDialog::lunarDisplayChanged);
    QSignalSpy filters(dialog_.get(), &OptionsDialog::scheduleFiltersChanged);
    QSignalSpy applied(dialog_.get(), &OptionsDialog::applied);
    child<QCheckBox>("InLine")->setChecked(true);
    child<QCheckBox>("ExitSoft")->setChecked(false);
    child<QCheckBox>("CREATE")->setChecked(true);
    child<QSpinBox>("showcount")->setValue(5);
    child<QSpinBox>("monthcount")->setValue(8);
    child<QLineEdit>("vidfilename")->setText(sound);
    child<QCheckBox>("DBAutBak")->setChecked(false);
    QVERIFY(dialog_->apply());
    QVERIFY(session_.useOnlineNews);
    QVERIFY(!session_.exitOnClose);
    QVERIFY(session_.articleTemplateWizard);
    QCOMPARE(session_.frequentContactViews, 5);
    QCOMPARE(session_.recentContactMonths, 8);
    QCOMPARE(session_.contactReminderSound, sound);
    // autoBackup keeps its value even though DBAutBak was cleared and written, because it is read
    // at login only.
    QVERIFY(session_.autoBackup);  // read at login only
    // lunarDisplayChanged fires on every apply even though ShowCh was not changed, while
    // scheduleFiltersChanged waits for a change in show1 or show2.
    QCOMPARE(lunar.size(), 1);
    QCOMPARE(filters.size(), 0);  // show1/show2 unchanged: no reload
    QCOMPARE(applied.size(), 1);

    child<QCheckBox>("show2")->setChecked(false);
    QVERIFY(dialog_->apply());
    QCOMPARE(filters.size(), 1);
    // The signal carries show1 and then show2: here (true, false) after clearing show2.
    QCOMPARE(filters.at(0).at(0).toBool(), true);
    QCOMPARE(filters.at(0).at(1).toBool(), false);
    // showFestivals follows show1 and showContactReminders follows show2.
    QVERIFY(session_.showFestivals);
    QVERIFY(!session_.showContactReminders);

    // A sound path that names no file is written but not taken over.
    child<QLineEdit>("vidfilename")->setText(QStringLiteral("/no/such.wav"));
    QVERIFY(dialog_->apply());
    // The session keeps the last sound that exists, while the file records exactly what was typed.
    QCOMPARE(session_.contactReminderSound, sound);
    QCOMPARE(value("USERSET", "vidfilename"), QStringLiteral("/no/such.wav"));
  }

  void lunarBoxAppliesAtOnce() {
    open();
    QSignalSpy lunar(dialog_.get(), &OptionsDialog::lunarDisplayChanged);
    dialog_->pages()->setCurrentIndex(1);
    // ShowCh starts checked, so one click clears it and the signal reports false at once, before
    // any apply.
    click("ShowCh");
    QCOMPARE(lunar.size(), 1);
    QCOMPARE(lunar.at(0).at(0).toBool(), false);
    QCOMPARE(value("SYS", "ShowCh"), QStringLiteral("<missing>"));  // written on apply only
  }

  // Apply writes InLine=1; the later edits to InLine and ExitSoft are dropped by cancel, in the
  // file and in the session.
  void cancelAfterApplyKeepsWhatApplyWrote() {
    open();
    child<QCheckBox>("InLine")->setChecked(true);
    click("applyButton");
    child<QCheckBox>("InLine")->setChecked(false);
    child<QCheckBox>("ExitSoft")->setChecked(false);
    click("cancelButton");
    QCOMPARE(dialog_->result(), int(QDialog::Rejected));
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(value("SYS", "InLine"), QStringLiteral("1"));
    QCOMPARE(value("SYS", "ExitSoft"), QStringLiteral("1"));
    QVERIFY(session_.useOnlineNews);
    QVERIFY(session_.exitOnClose);
  }

  void okAppliesThenCloses() {
    open();
    child<QCheckBox>("InLine")->setChecked(true);
    click("okButton");
    QCOMPARE(dialog_->result(), int(QDialog::Accepted));
    QVERIFY(!dialog_->isVisible());
    QCOMPARE(value("SYS", "InLine"), QStringLiteral("1"));
  }

  void reopeningShowsTheFileAgain() {
    open();
    child<QCheckBox>("InLine")->setChecked(true);
    click("cancelButton");
    // Showing the window again reloads the controls from config.ini, so the unapplied tick on
    // InLine is gone.
    dialog_->show();
    QVERIFY(!checked("InLine"));
  }

  void saveErrorWhenConfigCannotBeWritten() {
    // A folder where config.ini should be: no writer, not even root, can replace it.
    QVERIFY(QDir().mkpath(paths_->configIni()));
    settings_->reload();
    open();
    QSignalSpy applied(dialog_.get(), &OptionsDialog::applied);
    child<QCheckBox>("InLine")->setChecked(true);
    child<QRadioButton>("F6Off")->setChecked(true);
    // OK with a failed save raises a single error message and does nothing else.
    click("okButton");
    QCOMPARE(MessageGateway::history().size(), 1);
    const MessageRequest& m = MessageGateway::history().first();
    QCOMPARE(m.text, QStringLiteral("保存错误！"));
    QCOMPARE(m.caption, QStringLiteral("Velora"));
    QVERIFY(dialog_->isVisible());  // stays open so nothing is lost silently
    // The failed save stops apply before the session, the applied signal and the hot keys are
    // touched: none of them changed, even though F6 was switched off.
    QVERIFY(!session_.useOnlineNews);
    QCOMPARE(applied.size(), 0);
    QVERIFY(platform_->fakeHotKeys().registrations.isEmpty());
    QVERIFY(platform_->fakeHotKeys().unregistrations.isEmpty());
  }

  void listChooserShowsNonBlankItems() {
    // The UZW value holds an empty item and a blank one between real items; only the three
    // non-blank items reach the list.
    openWith(QStringLiteral("[USERFRAME]\nUZW=经理") + kSep + kSep + QStringLiteral(" ") + kSep +
             QStringLiteral("主任") + kSep + QStringLiteral("总监\nUZHJX=上校\n"));
    auto* chooser = child<QComboBox>("listChooser");
    // Twelve entries: the prompt at row 0, then one per stored list. Row 2 reads UZW, row 3 UHXX
    // and row 11 UZHJX.
    QCOMPARE(chooser->count(), 12);
    QCOMPARE(chooser->itemText(0), QStringLiteral("请选择项目"));
    QCOMPARE(chooser->itemText(2), QStringLiteral("职务"));
    QCOMPARE(chooser->itemText(11), QStringLiteral("最高军衔"));
    chooser->setCurrentIndex(2);
    QCOMPARE(listTexts(), (QStringList{QStringLiteral("经理"), QStringLiteral("主任"), QStringLiteral("总监")}));
    chooser->setCurrentIndex(11);
    QCOMPARE(listTexts(), QStringList{QStringLiteral("上校")});
    chooser->setCurrentIndex(1);  // no list stored
    QCOMPARE(listTexts(), QStringList());
    chooser->setCurrentIndex(2);
    // Going back to the prompt row empties the list rather than keeping the last one shown.
    chooser->setCurrentIndex(0);
    QCOMPARE(listTexts(), QStringList());
  }

  void deleteRemovesTickedItemsAfterAsking() {
    openWith(QStringLiteral("[USERFRAME]\nUZW=经理") + kSep + QStringLiteral("主任") + kSep + QStringLiteral("总监\n"));
    child<QComboBox>("listChooser")->setCurrentIndex(2);
    // Ticks the second item, 主任; deletion removes ticked items only.
    child<QListWidget>("listItems")->item(1)->setCheckState(Qt::Checked);

    // Answering No leaves both the list and the stored value as they were.
    answer_ = QMessageBox::No;
    click("deleteButton");
    QCOMPARE(MessageGateway::history().size(), 1);
    const MessageRequest& q = MessageGateway::history().first();
    // The question names the chooser's current entry, here 职务.
    QCOMPARE(q.text, QStringLiteral("您确定删除 职务中选择的内容吗？"));
    QCOMPARE(q.caption, QStringLiteral("Velora"));
    QCOMPARE(q.icon, MsgIcon::Question);
    QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(listTexts().size(), 3);
    QCOMPARE(value("USERFRAME", "UZW"), QStringLiteral("经理") + kSep + QStringLiteral("主任") + kSep + QStringLiteral("总监"));

    answer_ = QMessageBox::Yes;
    click("deleteButton");
    QCOMPARE(listTexts(), (QStringList{QStringLiteral("经理"), QStringLiteral("总监")}));
    // Written at once, without "应用".
    QCOMPARE(value("USERFRAME", "UZW"), QStringLiteral("经理") + kSep + QStringLiteral("总监"));
  }

  void deletingEveryItemWritesAnEmptyValue() {
    // The trailing separator adds no item, so the list holds two.
    openWith(QStringLiteral("[USERFRAME]\nUHXX=A") + kSep + QStringLiteral("B") + kSep + QStringLiteral("\n"));
    child<QComboBox>("listChooser")->setCurrentIndex(3);
    auto* list = child<QListWidget>("listItems");
    QCOMPARE(list->count(), 2);
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Checked);
    click("deleteButton");
    QCOMPARE(list->count(), 0);
    // Removing every item writes an empty value rather than removing the key, so readValue gives
    // an empty string and not "<missing>".
    QCOMPARE(value("USERFRAME", "UHXX"), QString());
  }

  void deleteWithoutAListAsksNothing() {
    openWith(QStringLiteral("[USERFRAME]\nUZW=经理\n"));
    // With the prompt row selected, delete asks nothing; the same holds for a list with no items.
    click("deleteButton");  // "请选择项目"
    child<QComboBox>("listChooser")->setCurrentIndex(1);  // empty list
    click("deleteButton");
    QVERIFY(MessageGateway::history().isEmpty());
  }

  // A letter with Ctrl records "Ctrl + X", with Alt "Alt + X", and with both Ctrl wins. A letter
  // alone or with Shift records "Ctrl + Alt + X". Digits, function keys, a modifier on its own and
  // Escape clear the box, which starts as "Alt + Z".
  void keyBoxRecordsTheNextKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ctrl+q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << QStringLiteral("Ctrl + Q");
    QTest::newRow("alt+m") << int(Qt::Key_M) << int(Qt::AltModifier) << QStringLiteral("Alt + M");
    QTest::newRow("ctrl+alt+w") << int(Qt::Key_W) << int(Qt::ControlModifier | Qt::AltModifier)
                                << QStringLiteral("Ctrl + W");
    QTest::newRow("letter alone") << int(Qt::Key_Z) << int(Qt::NoModifier) << QStringLiteral("Ctrl + Alt + Z");
    QTest::newRow("shift+a") << int(Qt::Key_A) << int(Qt::ShiftModifier) << QStringLiteral("Ctrl + Alt + A");
    QTest::newRow("digit") << int(Qt::Key_5) << int(Qt::ControlModifier) << QString();
    QTest::newRow("function key") << int(Qt::Key_F5) << int(Qt::NoModifier) << QString();
    QTest::newRow("control alone") << int(Qt::Key_Control) << int(Qt::ControlModifier) << QString();
    QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << QString();
  }
  void keyBoxRecordsTheNextKey() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expected);
    open();
    // Page 3 is the hot-key page.
    dialog_->pages()->setCurrentIndex(3);
    auto* box = child<QLineEdit>("key");
    // Read-only, so its text comes only from recording key presses.
    QVERIFY(box->isReadOnly());
    box->setFocus();
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(box->text(), expected);
    // The key is swallowed: Escape does not close the window, a letter is not typed in.
    QVERIFY(dialog_->isVisible());
  }

  void keyBoxReplacesRatherThanAppends() {
    open();
    auto* box = child<QLineEdit>("key");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_B, Qt::AltModifier);
    // A second press replaces the first record instead of adding to it.
    QCOMPARE(box->text(), QStringLiteral("Alt + B"));
  }

  void autostartChangesAtOnce() {
    open();
    auto& fake = platform_->fakeAutostart();
    // Each click calls the autostart backend at once, enable when ticking and disable when
    // clearing, without waiting for apply.
    click("autoStart");
    QCOMPARE(fake.calls, QStringList{QStringLiteral("enable")});
    QVERIFY(fake.enabled);
    QVERIFY(checked("autoStart"));
    click("autoStart");
    QCOMPARE(fake.calls, (QStringList{QStringLiteral("enable"), QStringLiteral("disable")}));
    QVERIFY(!fake.enabled);
    // Cancelling leaves the entry as the click made it, but SysAutStart is only written by "应用".
    click("autoStart");
    click("cancelButton");
    QVERIFY(fake.enabled);
    QCOMPARE(value("SYS", "SysAutStart"), QStringLiteral("<missing>"));
  }

  void autostartFailureIsShownAndTheBoxReverts() {
    open();
    auto& fake = platform_->fakeAutostart();
    // The fake backend now reports failure, so the click must put the box back and raise one
    // warning.
    fake.result = false;
    click("autoStart");
    QVERIFY(!checked("autoStart"));
    QCOMPARE(MessageGateway::history().size(), 1);
    QCOMPARE(MessageGateway::history().first().icon, MsgIcon::Warning);
  }

  void applyRegistersHotKeysAgain() {
    auto& keys = platform_->fakeHotKeys();
    // As registered at login.
    keys.registerHotKey(kHotKeyF7, Qt::Key_F7, Qt::NoModifier);
    keys.registerHotKey(kHotKeyPrivacy, Qt::Key_Z, Qt::AltModifier);
    keys.registrations.clear();
    open();
    child<QRadioButton>("F7Off")->setChecked(true);
    child<QLineEdit>("key")->setText(QStringLiteral("Ctrl + Alt + Q"));
    QVERIFY(dialog_->apply());

    using Key = FakeGlobalHotKeys::Key;
    // Compared in order: F6, F8 and F9, then the privacy key. F7 is switched off, so it is
    // unregistered and not registered again.
    const QList<std::pair<int, Key>> expected{
        {kHotKeyF6, Key{Qt::Key_F6, Qt::NoModifier}},
        {kHotKeyF8, Key{Qt::Key_F8, Qt::NoModifier}},
        {kHotKeyF9, Key{Qt::Key_F9, Qt::NoModifier}},
        {kHotKeyPrivacy, Key{Qt::Key_Q, Qt::ControlModifier}},  // contains "CTRL": Control+Q
    };
    QCOMPARE(keys.registrations, expected);
    QVERIFY(!keys.isRegistered(kHotKeyF7));
    QVERIFY(keys.unregistrations.contains(kHotKeyF7));
    QVERIFY(keys.unregistrations.contains(kHotKeyPrivacy));
    QVERIFY(MessageGateway::history().isEmpty());
  }

  void privacyKeyBoxRules_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("qtKey");  // 0: not registered
    QTest::addColumn<int>("modifiers");
    // An empty box registers Alt+Z and "Alt + M" registers Alt+M. Shift, a bare letter, or sysmin
    // switched off leaves the privacy key unregistered.
    QTest::newRow("empty box means Alt+Z") << true << QString() << int(Qt::Key_Z) << int(Qt::AltModifier);
    QTest::newRow("alt") << true << QStringLiteral("Alt + M") << int(Qt::Key_M) << int(Qt::AltModifier);
    QTest::newRow("shift is not registered") << true << QStringLiteral("Shift + Z") << 0 << 0;
    QTest::newRow("letter alone is not registered") << true << QStringLiteral("Z") << 0 << 0;
    QTest::newRow("switched off") << false << QStringLiteral("Ctrl + Q") << 0 << 0;
  }
  void privacyKeyBoxRules() {
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    QFETCH(int, qtKey);
    QFETCH(int, modifiers);
    auto& keys = platform_->fakeHotKeys();
    // Registers an earlier privacy key so every row can check that apply unregisters it first.
    keys.registerHotKey(kHotKeyPrivacy, Qt::Key_X, Qt::ControlModifier);
    open();
    child<QCheckBox>("sysmin")->setChecked(enabled);
    child<QLineEdit>("key")->setText(text);
    QVERIFY(dialog_->apply());
    QVERIFY(keys.unregistrations.contains(kHotKeyPrivacy));  // always dropped first
    QCOMPARE(keys.isRegistered(kHotKeyPrivacy), qtKey != 0);
    if (qtKey != 0) {
      QCOMPARE(keys.keyOf(kHotKeyPrivacy).qtKey, qtKey);
      QCOMPARE(int(keys.keyOf(kHotKeyPrivacy).modifiers), modifiers);
    }
  }

  void failedFunctionKeyIsReportedByName() {
    auto& keys = platform_->fakeHotKeys();
    keys.refused << FakeGlobalHotKeys::Key{Qt::Key_F8, Qt::NoModifier};
    // The privacy key's own failure raises no message; only function keys are reported, by name.
    keys.refused << FakeGlobalHotKeys::Key{Qt::Key_Z, Qt::AltModifier};  // privacy key: silent
    open();
    // An empty box makes the privacy key Alt+Z, matching the refused entry.
    child<QLineEdit>("key")->setText(QString());
    QVERIFY(dialog_->apply());
    QCOMPARE(MessageGateway::history().size(), 1);
    QCOMPARE(MessageGateway::history().first().text, QStringLiteral("注册 F8 热键失败！"));
    // A refused F8 does not stop F9 from being registered.
    QVERIFY(keys.isRegistered(kHotKeyF9));  // the others still go on
  }

  void noHotKeysOnThisDesktopIsNotAFailure() {
    // When the desktop has no global hot keys, apply still succeeds and reports nothing.
    platform_->fakeHotKeys().supported = false;
    open();
    QVERIFY(dialog_->apply());
    QVERIFY(MessageGateway::history().isEmpty());
  }

  void soundChooser() {
    const QString sound = dir_->filePath(QStringLiteral("ding.wav"));
    writeFileOptions(sound, QStringLiteral("RIFF"));
    open();
    QString offered;
    // Replaces the file dialog with a function that returns offered; an empty string stands for a
    // cancelled dialog.
    dialog_->setSoundFileChooser([&](QWidget*) { return offered; });

    offered = sound;
    click("chooseSoundButton");
    QCOMPARE(child<QLineEdit>("vidfilename")->text(), sound);
    // An existing file goes into the session when chosen, before any apply.
    QCOMPARE(session_.contactReminderSound, sound);  // at once, before any apply

    offered = dir_->filePath(QStringLiteral("gone.wav"));
    click("chooseSoundButton");
    QCOMPARE(child<QLineEdit>("vidfilename")->text(), offered);
    // A chosen path that names no file is shown in the box, but the session keeps the last
    // existing sound.
    QCOMPARE(session_.contactReminderSound, sound);

    offered.clear();  // dialog cancelled
    click("chooseSoundButton");
    // A cancelled choice leaves the box as it was.
    QCOMPARE(child<QLineEdit>("vidfilename")->text(), dir_->filePath(QStringLiteral("gone.wav")));
  }

  // Both spin boxes clamp to 1–100: 500 becomes 100 and 0 becomes 1.
  void spinBoxesStayWithinOneToHundred() {
    open();
    auto* views = child<QSpinBox>("showcount");
    QCOMPARE(views->minimum(), 1);
    QCOMPARE(views->maximum(), 100);
    views->setValue(500);
    QCOMPARE(views->value(), 100);
    auto* months = child<QSpinBox>("monthcount");
    months->setValue(0);
    QCOMPARE(months->value(), 1);
  }
};

VELORA_QTEST_MAIN(OptionsTest)
#include "options_test.moc"
