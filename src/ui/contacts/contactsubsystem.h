#pragma once
// Plugs the contacts into the shell: the contact view as view 3, "新建人脉", the contact editor for
// the schedule, the reminder pop-ups and the task editor's assignees, and the import and export
// windows of the contact and task views.

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "ui/contacts/contactview.h"
#include "ui/contacts/filetransfer.h"

namespace velora {
struct Platform;
}

namespace velora::contacts {
class ContactService;
}

namespace velora::ui {

class ContactEditor;
class ScheduleSubsystem;
class ShellController;
class TaskSubsystem;

class ContactSubsystem : public QObject {
  Q_OBJECT
 public:
  ContactSubsystem(ShellController& shell, Platform& platform, TaskSubsystem& tasks, ScheduleSubsystem& schedule,
                   QObject* parent = nullptr);
  ~ContactSubsystem() override;

  ContactView* view() const { return view_.data(); }

  // The contact editor, modal: a contact (key > 0) or a new one in `group`. The saved key, or
  // nothing when it was closed unsaved.
  std::optional<qint64> editContact(qint64 key, qint64 group = 0, QWidget* owner = nullptr);
  // "新建人脉": in the group selected in the contact view when it is current, else at the top.
  void newContact();
  // "导入" / "导出" for the contact view (contacts) and the task view (tasks).
  void importData(TransferFormat format);
  void exportData(TransferFormat format);

  // Tests replace the file dialogs of the wizards.
  void setTransferHooks(const FileTransferHooks& hooks) { transferHooks_ = hooks; }

 private:
  QWidget* createView(QWidget* parent);
  // Runs `body` with an editor over the view's service (so its tree follows), or over one of its own.
  void withEditor(QWidget* owner, const std::function<void(ContactEditor&)>& body);
  void prepare(ContactEditor& editor);
  void saved(qint64 key);
  std::optional<TransferKind> currentKind() const;

  ShellController& shell_;
  Platform& platform_;
  TaskSubsystem& tasks_;
  ScheduleSubsystem& schedule_;
  QPointer<ContactView> view_;
  FileTransferHooks transferHooks_;
};

}  // namespace velora::ui
