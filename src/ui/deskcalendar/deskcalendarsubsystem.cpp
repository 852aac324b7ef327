#include "ui/deskcalendar/deskcalendarsubsystem.h"

#include "accounts/session.h"
#include "deskcalendar/deskcalendar.h"
#include "platform/bundledresources.h"
#include "platform/platform.h"
#include "platform/windowdocking.h"
#include "tasks/taskservice.h"
#include "ui/deskcalendar/deskcalendarwindow.h"
#include "ui/library/librarysubsystem.h"
#include "ui/library/libraryview.h"
#include "ui/memos/memosubsystem.h"
#include "ui/memos/memoview.h"
#include "ui/shell/shellcontroller.h"
#include "ui/tasks/tasksubsystem.h"
#include "ui/tasks/taskview.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

namespace velora::ui {

namespace {
Q_LOGGING_CATEGORY(lcDesk, "velora.deskcalendar")
}

DeskCalendarSubsystem::DeskCalendarSubsystem(ShellController& shell, Platform& platform, TaskSubsystem& tasks,
                                             MemoSubsystem* memos, LibrarySubsystem* library,
                                             std::unique_ptr<WindowDocking> docking, QObject* parent)
    : QObject(parent),
      shell_(shell),
      platform_(platform),
      tasks_(tasks),
      memos_(memos),
      library_(library),
      docking_(docking ? std::move(docking) : CreateWindowDocking()) {
  shell_.setDeskCalendar(this);
  // What was picked and typed belongs to the user whose database closes.
  connect(&shell_, &ShellController::sessionClosing, this, [this] {
    // The hook does nothing if the window was never made.
    if (!window_) return;
    window_->hide();
    window_->resetSession();
  });
}

DeskCalendarSubsystem::~DeskCalendarSubsystem() {
  shell_.setDeskCalendar(nullptr);
  // The destructor body runs before the members are destroyed, so the window, made without a
  // parent, is deleted while docking_ still exists. If the window is already gone, the QPointer is
  // null and the delete does nothing.
  delete window_.data();
}

QWidget* DeskCalendarSubsystem::window() const { return window_.data(); }

QWidget* DeskCalendarSubsystem::ensureWindow() {
  if (window_) return window_.data();
  // A null return tells the shell there is nothing to show.
  if (!shell_.loggedIn() || shell_.privacyLocked()) return nullptr;
  DeskCalendarWindow::Hooks hooks;
  hooks.clock = clock_;
  // The database is looked up again on each call, so once the session closes the window gets null
  // instead of the old database.
  hooks.database = [this]() -> db::Database* {
    Session* s = shell_.session();
    return s && s->isOpen() ? &s->db() : nullptr;
  };
  hooks.todo = [this] { return todoList(); };
  hooks.openTask = [this](qint64 id) { tasks_.editTask(id); };
  hooks.openArticle = [this](qint64 key) {
    if (library_) library_->showNode(library::Shelf::Articles, key);
  };
  hooks.showMain = [this] { shell_.showMainWindow(); };
  hooks.memoAdded = [this](qint64 key) {
    if (memos_ && memos_->view()) memos_->view()->memoAdded(key);
  };
  hooks.openInBrowser = [this](const QString& url) { return platform_.shell->OpenInBrowser(url); };
  hooks.newsUrl = [this]() -> QUrl {
    // Fetched only when the user allowed it and the deployment named an address.
    if (!shell_.settings().get(cfg::UseOnlineNews)) return {};
    return desk::NewsRequestUrl(shell_.settings().get(vendor::NewsUrl));
  };
  hooks.fetch = [this](const QUrl& url) -> HttpReply* { return platform_.http ? platform_.http->get(url) : nullptr; };
  hooks.leftChanged = [this](int left) { saveLeft(left); };

  auto* w = new DeskCalendarWindow(std::move(hooks), *docking_);
  // window_ must be set before applySkin, which returns early while there is no window.
  window_ = w;
  QScreen* screen = QGuiApplication::primaryScreen();
  // The 1024×768 rectangle is used only when Qt reports no primary screen.
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  w->move(desk::InitialPosition(shell_.settings().get(cfg::DeskCalendarLeft), w->size(), area));
  applySkin(shell_.paths().file(desk::SkinRelativePath(shell_.settings().get(cfg::SkinId))));
  return w;
}

void DeskCalendarSubsystem::refresh() {
  if (window_) window_->refresh();
}

void DeskCalendarSubsystem::applySkin(const QString& skinFile) {
  if (!window_) return;
  // A missing skin of the four carried ones is written out again first.
  if (!QFileInfo::exists(skinFile)) {
    // Only the four bundled skins, matched by file name under res/skins/, are written back from
    // resources. Any other missing file falls through, and ReadSkin reports the error.
    const QString relative = QStringLiteral("res/skins/") + QFileInfo(skinFile).fileName();
    for (int n = 1; n <= 4; ++n)
      if (relative == desk::SkinRelativePath(n)) {
        InitPlatformResources();
        if (!SaveResourceToFile(BundledResourcePath(relative), skinFile))
          qCWarning(lcDesk) << "skin not written:" << skinFile;
      }
  }
  const Result<QString> sheet = desk::ReadSkin(skinFile);
  if (!sheet) {
    qCWarning(lcDesk) << sheet.error();
    return;
  }
  // skin_ and the style sheet change only after a successful read, so a failed read keeps the
  // previous look.
  skin_ = *sheet;
  window_->setStyleSheet(skin_);
}

QList<TodoEntry> DeskCalendarSubsystem::todoList() {
  QList<TodoEntry> out;
  // Ids with no node in the service's tree are skipped.
  auto add = [&out](const tasks::TaskService& service, qint64 id) {
    if (const tasks::TaskNode* n = service.tree().node(id))
      out.append({id, n->subject, n->hasReminder, n->priority});
  };
  // The task view's own list (with its label filter and order) when the view exists.
  if (TaskView* view = tasks_.view(); view && view->service()) {
    // The view's list is used as it stands, with its filter and order; the database is not read.
    for (qint64 id : view->pendingTaskIds()) add(*view->service(), id);
    return out;
  }
  Session* s = shell_.session();
  if (!s || !s->isOpen()) return out;
  // Without a task view, a fresh service loads the task tree from the session database on every
  // call.
  tasks::TaskService service(s->db());
  if (Status st = service.load(); !st) {
    qCWarning(lcDesk) << "to-do list not read:" << st.error();
    return out;
  }
  // Rows whose taskId is 0 are not tasks and are skipped.
  for (const tasks::ViewRow& row : service.pendingList(QString(), tasks::kGroupNone).rows)
    if (row.taskId != 0) add(service, row.taskId);
  return out;
}

void DeskCalendarSubsystem::saveLeft(int left) {
  Settings& settings = shell_.settings();
  // The file is read again before the one value is set, so values written to it since the last
  // read are kept when it is saved.
  settings.reload();
  settings.set(cfg::DeskCalendarLeft, left);
  if (Status st = settings.save(); !st) qCWarning(lcDesk) << "config.ini not written:" << st.error();
}

}  // namespace velora::ui
