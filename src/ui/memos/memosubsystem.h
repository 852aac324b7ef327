#pragma once
// Plugs the memos into the shell: the memo view as view 6, "新建便笺" / "新建便签（F9）" from the
// menu, the side menu, the tray and F9 (the sticky note), the 操作 menu's "删除" while the memo view
// is current, and the conversions into a task (task editor) or an article (HTML editor).

#include <QObject>
#include <QPointer>

#include "ui/memos/memoview.h"
#include "ui/memos/stickynote.h"

namespace velora {
struct Platform;
}

namespace velora::ui {

class DocumentSubsystem;
class ShellController;
class TaskSubsystem;

class MemoSubsystem : public QObject {
  Q_OBJECT
 public:
  MemoSubsystem(ShellController& shell, Platform& platform, TaskSubsystem& tasks, DocumentSubsystem& documents,
                QObject* parent = nullptr);
  ~MemoSubsystem() override;

  MemoView* view() const { return view_.data(); }
  StickyNote* stickyNote() const { return note_.data(); }
  // "新便笺": shows the open note, or a new one.
  void showStickyNote();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* createView(QWidget* parent);
  void convertToArticle(qint64 key, const QString& page);

  ShellController& shell_;
  Platform& platform_;
  TaskSubsystem& tasks_;
  DocumentSubsystem& documents_;
  QPointer<MemoView> view_;
  QPointer<StickyNote> note_;
  int loadedSerial_ = -1;
  bool stale_ = false;  // a note was stored while the main window was locked
};

}  // namespace velora::ui
