#pragma once
// Plugs the success library into the shell: the library view as view 5, "删除" of the 操作 menu
// for it, and the reload or clearing when a session opens or closes. The desk calendar and the
// search reach a node through showNode().

#include <QObject>
#include <QPointer>

#include "library/libraryservice.h"

namespace velora {
struct Platform;
}

namespace velora::ui {

class LibraryView;
class ShellController;

class LibrarySubsystem : public QObject {
  Q_OBJECT
 public:
  static constexpr int kLibraryView = 5;

  LibrarySubsystem(ShellController& shell, Platform& platform, QObject* parent = nullptr);
  ~LibrarySubsystem() override;

  LibraryView* view() const { return view_.data(); }
  // Brings up the main window on the library view with that node selected (key 0: the root).
  bool showNode(library::Shelf shelf, qint64 key);

 private:
  QWidget* createView(QWidget* parent);

  ShellController& shell_;
  Platform& platform_;
  QPointer<LibraryView> view_;
};

}  // namespace velora::ui
