#pragma once
// Plugs the desk calendar ("台历") into the shell: the shell creates, shows and hides it (F6, the
// tray item, [SYS] showTopfrm at login) and gives it its skin; this supplies the window and feeds
// it the session's library, to-do list and memos, the news address and the web opener.

#include "platform/windowdocking.h"
#include "settings/settings.h"
#include "ui/shell/deskcalendar.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace velora {
struct Platform;
}  // namespace velora

namespace velora::ui {

class DeskCalendarWindow;
class LibrarySubsystem;
class MemoSubsystem;
class ShellController;
class TaskSubsystem;
struct TodoEntry;

namespace vendor {
// The news endpoint; empty (no fetching) unless a deployment sets it.
inline constexpr StringSetting NewsUrl{u"VENDOR", u"NewsUrl", u""};
}  // namespace vendor

class DeskCalendarSubsystem : public QObject, public DeskCalendar {
  Q_OBJECT
 public:
  // `memos` and `library` may be missing: the memo view then learns of new memos when it reloads,
  // and article titles are not opened. `docking` defaults to the window system's own.
  DeskCalendarSubsystem(ShellController& shell, Platform& platform, TaskSubsystem& tasks,
                        MemoSubsystem* memos = nullptr, LibrarySubsystem* library = nullptr,
                        std::unique_ptr<WindowDocking> docking = {}, QObject* parent = nullptr);
  ~DeskCalendarSubsystem() override;

  QWidget* window() const override;
  // Made only for a logged-in, unlocked user.
  QWidget* ensureWindow() override;
  void refresh() override;
  void applySkin(const QString& skinFile) override;

  DeskCalendarWindow* calendarWindow() const { return window_.data(); }
  // Today for the date line and new memos; the current time when empty. Set before the window is made.
  void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
  // The style sheet applied last (empty before any).
  QString skin() const { return skin_; }

 private:
  QList<TodoEntry> todoList();
  void saveLeft(int left);

  ShellController& shell_;
  Platform& platform_;
  TaskSubsystem& tasks_;
  QPointer<MemoSubsystem> memos_;
  QPointer<LibrarySubsystem> library_;
  std::unique_ptr<WindowDocking> docking_;
  QPointer<DeskCalendarWindow> window_;
  QString skin_;
  std::function<QDateTime()> clock_;
};

}  // namespace velora::ui
