#pragma once
// Plugs the search window into the shell: "超级搜索" (ShellCommand::Search) shows it. The window
// is made for the session that is open and goes when the session closes (its worker's connection
// must not outlive the session: restore and compaction need the file to themselves).

#include "ui/search/searchwindow.h"

#include <QObject>
#include <QPointer>

namespace velora::ui {

class ShellController;

class SearchSubsystem : public QObject {
  Q_OBJECT
 public:
  explicit SearchSubsystem(ShellController& shell, QObject* parent = nullptr);
  ~SearchSubsystem() override;

  // How hits are opened; the window made next uses them.
  void setOpeners(SearchOpeners openers);
  // Shows the window (made on first use in a session); nullptr when no session is open.
  SearchWindow* showWindow();
  SearchWindow* window() const { return window_.data(); }

 private:
  void dropWindow();

  ShellController& shell_;
  SearchOpeners openers_;
  QPointer<SearchWindow> window_;
};

}  // namespace velora::ui
