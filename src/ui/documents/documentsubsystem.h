#pragma once
// Plugs the documents into the shell: the documents view as view 4, "新建文章" (menu, tray, F8),
// the editor windows with their exit question, and the "网页另存为..." window that the capture
// entry opens.

#include "platform/webcapture.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace velora {
struct Platform;
namespace docs {
class DocumentService;
}
}  // namespace velora

namespace velora::ui {

class DocumentHost;
class DocumentView;
class SavePageWindow;
class ShellController;

class DocumentSubsystem : public QObject {
  Q_OBJECT
 public:
  DocumentSubsystem(ShellController& shell, Platform& platform, QObject* parent = nullptr);
  ~DocumentSubsystem() override;

  DocumentHost& host() { return *host_; }
  DocumentView* view() const;
  // The newest "网页另存为..." window still open (each capture has its own).
  SavePageWindow* savePageWindow() const;

  // "新建文章": into the folder selected in the documents view when it is current, else the root.
  void newArticle();
  // The capture entry's sink: shows "网页另存为..." with the page (or text) filled in.
  CaptureOutcome offerCapture(const CapturedPage& page);

 private:
  QWidget* createView(QWidget* parent);
  void openSession();
  void closeSession();

  ShellController& shell_;
  Platform& platform_;
  std::unique_ptr<docs::DocumentService> service_;
  std::unique_ptr<DocumentHost> host_;
  QPointer<DocumentView> view_;
  QList<QPointer<SavePageWindow>> savePages_;
  void closeSavePages();
};

}  // namespace velora::ui
