#pragma once
// The toolbar buttons every view shares with the main window: 超级搜索, 密码箱, 定时关机 and 保密窗口
// follow the main menu's items (enabled with them, acting through them), and the three vendor pages
// follow their addresses.

#include "ui/shell/mainwindow.h"
#include "ui/shell/shellcontroller.h"

#include <QAction>

namespace velora::ui {

template <typename View>
void FollowShellTools(ShellController& shell, View* view) {
  using Action = typename View::Action;
  if (MainWindow* w = shell.mainWindow()) {
    const struct {
      Action tool;
      MainAction item;
    } follows[] = {{Action::Search, MainAction::Search},
                   {Action::Safe, MainAction::PasswordSafe},
                   {Action::Shutdown, MainAction::TimedShutdown},
                   {Action::Privacy, MainAction::PrivacyLock}};
    for (const auto& f : follows) {
      QAction* tool = view->action(f.tool);
      QAction* item = w->action(f.item);
      tool->setEnabled(item->isEnabled());
      QObject::connect(item, &QAction::enabledChanged, tool, &QAction::setEnabled);
    }
    QObject::connect(view, &View::searchRequested, w->action(MainAction::Search), &QAction::trigger);
    QObject::connect(view, &View::passwordSafeRequested, w->action(MainAction::PasswordSafe), &QAction::trigger);
  }
  QObject::connect(view, &View::timedShutdownRequested, &shell, &ShellController::showTimedShutdown);
  shell.followVendorPages(view->action(Action::News), view->action(Action::Downloads), view->action(Action::Media));
  QObject::connect(view, &View::privacyLockRequested, &shell, &ShellController::lockPrivacy);
}

}  // namespace velora::ui
