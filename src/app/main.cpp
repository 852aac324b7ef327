// Velora: wiring only. The shell controller does the work.

#include "common/apppaths.h"
#include "platform/platform.h"
#include "ui/contacts/contactsubsystem.h"
#include "ui/deskcalendar/deskcalendarsubsystem.h"
#include "ui/deskcalendar/deskcalendarwindow.h"
#include "ui/schedule/remindercenter.h"
#include "documents/documentservice.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/documentsubsystem.h"
#include "ui/documents/pagescheme.h"
#include "ui/library/librarysubsystem.h"
#include "ui/library/libraryview.h"
#include "ui/memos/memosubsystem.h"
#include "ui/safe/safelogindialog.h"
#include "ui/safe/safesubsystem.h"
#include "ui/safe/safewindow.h"
#include "ui/search/searchsubsystem.h"
#include "ui/shell/shellcontroller.h"
#include "ui/today/todaysubsystem.h"
#include "ui/schedule/schedulesubsystem.h"
#include "ui/tasks/tasksubsystem.h"
#include "ui/widgets/chineselocale.h"
#include "ui/widgets/messagegateway.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFont>
#include <QFontDatabase>
#include <QTimer>
#include <memory>
#include <unistd.h>

namespace {

void useChineseFont(QApplication& app) {
  const QStringList families = QFontDatabase::families();
  for (const char16_t* family : {u"Noto Sans CJK SC", u"Noto Sans SC", u"WenQuanYi Micro Hei", u"Source Han Sans SC"}) {
    const QString name = QString::fromUtf16(family);
    if (families.contains(name)) {
      QFont font(name);
      font.setPointSizeF(app.font().pointSizeF() > 0 ? app.font().pointSizeF() : 10);
      app.setFont(font);
      return;
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  velora::ui::PreferChineseDates();
  // The editor's web engine: Chromium will not start its sandbox for root and would end the
  // program; stored pages are shown without their scripts in any case.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The editor's pages and pictures are served from memory through this scheme.
  velora::ui::RegisterPageScheme();
  QApplication app(argc, argv);
  // Before any widget: Qt's dialogs, pickers and calendars take the locale as they are made.
  velora::ui::UseChineseLocale(app);
  QApplication::setApplicationName(QStringLiteral("velora"));
  // The program lives on in the notification area with every window hidden.
  QApplication::setQuitOnLastWindowClosed(false);
  useChineseFont(app);

  QCommandLineParser parser;
  const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("数据文件夹"), QStringLiteral("DIR"));
  parser.addOption(home);
  parser.addHelpOption();
  parser.process(app);
  const QString root = velora::AppPaths::resolveRoot(parser.value(home));

  velora::LinuxPlatformOptions platformOptions;
  if (parser.isSet(home)) platformOptions.autostartArguments = {QStringLiteral("--home"), root};
  std::unique_ptr<velora::Platform> platform = velora::CreateLinuxPlatform(platformOptions);

  velora::ui::ShellController::Options options;
  options.root = root;
  velora::ui::ShellController shell(*platform, options);
  velora::ui::TaskSubsystem tasks(shell, *platform);
  velora::ui::ScheduleSubsystem schedule(shell, *platform, tasks);
  velora::ui::ContactSubsystem contacts(shell, *platform, tasks, schedule);
  // Polls from each login until the session closes; "详情" opens the task or the contact.
  std::unique_ptr<velora::ui::ReminderCenter> reminders = velora::ui::ReminderCenter::forShell(shell, *platform);
  reminders->setTaskOpener([&tasks](qint64 taskId) { tasks.editTask(taskId); });
  reminders->setContactOpener([&contacts](qint64 key) { contacts.editContact(key); });
  velora::ui::DocumentSubsystem documents(shell, *platform);
  // After tasks and documents: a memo becomes a task or an article, and 删除 passes on to them.
  velora::ui::MemoSubsystem memos(shell, *platform, tasks, documents);
  velora::ui::LibrarySubsystem library(shell, *platform);
  velora::ui::SafeSubsystem safe(shell, *platform);
  velora::ui::DeskCalendarSubsystem desk(shell, *platform, tasks, &memos, &library);
  // 超级搜索: a hit opens in its own view or editor; a protected document asks its password first.
  velora::ui::SearchSubsystem search(shell);
  {
    velora::ui::SearchOpeners o;
    o.openTask = [&tasks](qint64 id) { tasks.editTask(id); };
    o.openContact = [&contacts](qint64 key) { contacts.editContact(key); };
    o.openDocument = [&documents](qint64 id) {
      if (documents.host().openDocument) documents.host().openDocument(id);
    };
    o.checkPassword = [&documents](qint64 node, const QString& entry) {
      if (!documents.host().hasSession()) return velora::Result<bool>::fail(QString());
      return documents.host().documents().checkPassword(node, entry);
    };
    o.openLibraryNode = [&library](velora::library::Shelf shelf, qint64 key) { library.showNode(shelf, key); };
    o.openMemo = [&shell, &memos](qint64 key) {
      shell.showMainWindow();
      shell.mainWindow()->showView(6);
      if (memos.view()) memos.view()->selectMemo(key);
    };
    search.setOpeners(std::move(o));
  }
  velora::ui::TodaySubsystem today(shell, *platform, tasks, schedule, documents);
  today.setContactOpener([&contacts](qint64 key) { return contacts.editContact(key).has_value(); });
  // The capture entry on the session bus takes pages and texts only while a user is logged in and
  // hands them to "网页另存为...", where the user picks the folder.
  velora::WebCapture& capture = *platform->capture;
  capture.setSink([&documents](const velora::CapturedPage& page) { return documents.offerCapture(page); });
  QObject::connect(&shell, &velora::ui::ShellController::sessionOpened, &capture,
                   [&capture] { capture.setLoggedIn(true); });
  QObject::connect(&shell, &velora::ui::ShellController::sessionClosing, &capture,
                   [&capture] { capture.setLoggedIn(false); });
  // A caller turned away is told on the desktop too; one box at a time, never inside the call.
  QObject::connect(&capture, &velora::WebCapture::refusedNotLoggedIn, &shell, [] {
    static bool showing = false;
    if (showing) return;
    showing = true;
    QTimer::singleShot(0, [] {
      velora::ui::MessageGateway::plain(nullptr, QString::fromUtf16(velora::kCaptureNotLoggedIn));
      showing = false;
    });
  });
  QObject::connect(&shell, &velora::ui::ShellController::programEnded, &app, &QCoreApplication::exit,
                   Qt::QueuedConnection);
  // Ended from outside (the desktop session closing): the exit sequence still closes the data.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &shell, &velora::ui::ShellController::exitProgram);
  if (!shell.start()) return 0;
  // Offered by the one running copy only; without a session bus the program runs on without it.
  capture.setLoggedIn(shell.loggedIn());
  capture.start();
  return app.exec();
}
