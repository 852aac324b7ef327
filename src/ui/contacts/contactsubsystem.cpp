/*
 * Plugs the contact features into the shell. It registers a creator for view slot 3, shell
 * commands for a new contact, import, export and deletion, and callbacks that let the schedule and
 * the task editor open contact windows. The contact view it creates is held in a QPointer, so each
 * path checks view_ and carries on without it when the view was never built or has been destroyed.
 * Contact editors are built on demand by withEditor, and saves flow back through saved to the
 * view. Imports reload whichever of the contact or task view they touched, then the schedule.
 */
#include "ui/contacts/contactsubsystem.h"

#include "accounts/session.h"
#include "contacts/contactservice.h"
#include "platform/platform.h"
#include "ui/contacts/contacteditor.h"
#include "ui/contacts/contactpicker.h"
#include "ui/contacts/exportwizard.h"
#include "ui/contacts/importwizard.h"
#include "ui/schedule/schedulesubsystem.h"
#include "ui/shell/mainwindow.h"
#include "ui/shell/shellcontroller.h"
#include "ui/tasks/taskeditor.h"
#include "ui/tasks/tasksubsystem.h"
#include "ui/tasks/taskview.h"
#include "ui/shell/viewtools.h"

#include <QAction>

namespace velora::ui {

namespace {
// Slot numbers compared with MainWindow::currentView; they must match the slots the shell places
// these views in.
constexpr int kTaskView = 2;
constexpr int kContactView = 3;
}  // namespace

ContactSubsystem::ContactSubsystem(ShellController& shell, Platform& platform, TaskSubsystem& tasks,
                                   ScheduleSubsystem& schedule, QObject* parent)
    : QObject(parent), shell_(shell), platform_(platform), tasks_(tasks), schedule_(schedule) {
  shell_.setViewCreator(kContactView, [this](QWidget* parent) { return createView(parent); });
  shell_.setCommand(ShellCommand::NewContact, [this] { newContact(); });
  shell_.setCommand(ShellCommand::ImportCsv, [this] { importData(TransferFormat::Csv); });
  shell_.setCommand(ShellCommand::ImportVCard, [this] { importData(TransferFormat::VCard); });
  shell_.setCommand(ShellCommand::ExportCsv, [this] { exportData(TransferFormat::Csv); });
  shell_.setCommand(ShellCommand::ExportVCard, [this] { exportData(TransferFormat::VCard); });
  // The handler already registered is captured before being replaced, so Delete still reaches
  // other views. Example: with the task view current, currentView() is 2, so previousDelete runs.
  std::function<void()> previousDelete = shell_.command(ShellCommand::DeleteInView);
  shell_.setCommand(ShellCommand::DeleteInView, [this, previousDelete] {
    if (view_ && shell_.mainWindow() && shell_.mainWindow()->currentView() == kContactView)
      view_->action(ContactView::Action::Delete)->trigger();
    else if (previousDelete)
      previousDelete();
  });

  // Contact entries of the schedule open here; so do the task editor's assignee windows.
  schedule_.setContactOpener([this](qint64 key) { return editContact(key).has_value(); });
  // Runs for each task editor. The hooks capture this, so they depend on the subsystem still
  // existing when an editor calls them.
  tasks_.setEditorHookSetter([this](TaskEditor& editor) {
    TaskEditorHooks hooks;
    hooks.chooseAssignees = [this](QWidget* owner, const QList<tasks::Assignee>& current)
        -> std::optional<QList<tasks::Assignee>> {
      Session* s = shell_.session();
      // Without an open session no picker appears, and the task editor gets nothing, as on cancel.
      if (!s || !s->isOpen()) return std::nullopt;
      return ChooseAssigneesWithPicker(owner, s->db(), current);
    };
    hooks.addNewContact = [this](QWidget* owner) -> std::optional<tasks::Assignee> {
      std::optional<tasks::Assignee> added;
      // The new contact goes in group 0. added stays empty when withEditor returns early, with no
      // session or a failed load.
      withEditor(owner, [&](ContactEditor& e) { added = AddNewContactWithEditor(e, 0); });
      return added;
    };
    hooks.showContact = [this](QWidget* owner, qint64 key) {
      withEditor(owner, [&](ContactEditor& e) { ShowContactWithEditor(e, key); });
    };
    editor.setHooks(hooks);
  });

  // A new session reloads the view, which swaps in a new service when the database is a different
  // one.
  connect(&shell_, &ShellController::sessionOpened, this, [this] {
    if (view_) view_->reload();
  });
}

ContactSubsystem::~ContactSubsystem() = default;

QWidget* ContactSubsystem::createView(QWidget* parent) {
  // The providers are called on each use, so the view always sees the current session's database,
  // or null once it is closed. The clock is left empty.
  auto* view = new ContactView(
      [this]() -> db::Database* {
        Session* s = shell_.session();
        return s && s->isOpen() ? &s->db() : nullptr;
      },
      [this]() -> Settings* { return &shell_.settings(); }, {}, parent);
  // The view passes itself as owner, so editors it opens are parented to it.
  view->setEditorOpener([this, view](qint64 key, qint64 group) { return editContact(key, group, view); });
  view->setAddressOpener([this](const QString& address) { platform_.shell->ShellOpen(address); });
  connect(view, &ContactView::scheduleChanged, &schedule_, &ScheduleSubsystem::reloadSchedule);

  FollowShellTools(shell_, view);
  // view_ is set before the first reload, so commands and hooks can reach the view from now on.
  view_ = view;
  view->reload();
  return view;
}

void ContactSubsystem::withEditor(QWidget* owner, const std::function<void(ContactEditor&)>& body) {
  Session* session = shell_.session();
  if (!session || !session->isOpen()) return;
  std::unique_ptr<contacts::ContactService> own;
  // Using the view's service means edits land in the tree the view shows. Without a view, a
  // private service is loaded for this call only.
  contacts::ContactService* service = view_ ? view_->service() : nullptr;
  if (!service) {
    own = std::make_unique<contacts::ContactService>(session->db());
    // A failed load ends the call silently, and body never runs.
    if (!own->load()) return;
    service = own.get();
  }
  // The editor lives only for the duration of body. With no owner it is parented to the main
  // window.
  ContactEditor editor(*service, shell_.settings(), shell_.paths(), *platform_.shell,
                       owner ? owner : static_cast<QWidget*>(shell_.mainWindow()));
  prepare(editor);
  body(editor);
}

void ContactSubsystem::prepare(ContactEditor& editor) {
  ContactEditorHooks hooks;
  hooks.editTask = [this](QWidget* owner, qint64 taskId) -> std::optional<ContactTaskResult> {
    const auto saved = tasks_.editTaskFor(taskId, owner);
    if (!saved) return std::nullopt;
    return ContactTaskResult{saved->id, saved->subject};
  };
  hooks.scheduleChanged = [this] { schedule_.reloadSchedule(); };
  editor.setHooks(hooks);
  // Every editor built here forwards its saves to the view, including editors opened from the
  // schedule or a task.
  connect(&editor, &ContactEditor::contactSaved, this, &ContactSubsystem::saved);
}

void ContactSubsystem::saved(qint64 key) {
  if (view_) view_->contactSaved(key);
}

std::optional<qint64> ContactSubsystem::editContact(qint64 key, qint64 group, QWidget* owner) {
  std::optional<qint64> result;
  withEditor(owner, [&](ContactEditor& editor) {
    // A key above 0 edits that contact. If startEdit fails, the lambda returns before exec and
    // result stays empty.
    if (key > 0) {
      if (!editor.startEdit(key)) return;
    } else {
      editor.startNew(group);
    }
    // "保存" keeps the window open, so a save counts whichever way the window was closed.
    std::optional<qint64> saved;
    // The connection's context is the editor, so it ends with it. The lambda holds saved by
    // reference, which exec keeps alive by blocking until the editor closes.
    connect(&editor, &ContactEditor::contactSaved, &editor, [&saved](qint64 k) { saved = k; });
    editor.exec();
    result = saved;
  });
  return result;
}

void ContactSubsystem::newContact() {
  qint64 group = 0;
  // A new contact goes in the selected group only while the contact view is current; otherwise
  // group 0.
  if (view_ && shell_.mainWindow() && shell_.mainWindow()->currentView() == kContactView)
    group = view_->selectedGroupKey();
  editContact(0, group);
}

// Only the contact and task views support import and export; any other view gives nothing, and
// both commands then do nothing.
std::optional<TransferKind> ContactSubsystem::currentKind() const {
  MainWindow* w = shell_.mainWindow();
  if (!w) return std::nullopt;
  if (w->currentView() == kContactView) return TransferKind::Contacts;
  if (w->currentView() == kTaskView) return TransferKind::Tasks;
  return std::nullopt;
}

void ContactSubsystem::importData(TransferFormat format) {
  Session* session = shell_.session();
  const std::optional<TransferKind> kind = currentKind();
  if (!session || !session->isOpen() || !kind) return;
  // A copy of the hooks set by setTransferHooks. An unset openResult falls back to opening the
  // file through the platform shell.
  FileTransferHooks hooks = transferHooks_;
  if (!hooks.openResult) hooks.openResult = [this](const QString& path) { return platform_.shell->ShellOpenFile(path); };
  ImportWizard wizard(session->db(), session->contactCaptions(), *kind, format, hooks, shell_.mainWindow());
  bool any = false;
  // imported may fire more than once; one firing is enough to refresh.
  connect(&wizard, &ImportWizard::imported, this, [&any](int) { any = true; });
  wizard.exec();
  if (!any) return;
  // Only the view of the imported kind reloads. The schedule reloads after any import.
  if (*kind == TransferKind::Contacts) {
    if (view_) view_->reload();
  } else if (TaskView* tasks = tasks_.view()) {
    tasks->reload();
  }
  schedule_.reloadSchedule();
}

void ContactSubsystem::exportData(TransferFormat format) {
  Session* session = shell_.session();
  const std::optional<TransferKind> kind = currentKind();
  if (!session || !session->isOpen() || !kind) return;
  FileTransferHooks hooks = transferHooks_;
  if (!hooks.openResult) hooks.openResult = [this](const QString& path) { return platform_.shell->ShellOpenFile(path); };
  QList<qint64> selected;
  // Selected contacts restrict the export only for the contact view; task exports get an empty
  // list.
  if (*kind == TransferKind::Contacts && view_) selected = view_->selectedListKeys();
  ExportWizard wizard(session->db(), session->contactCaptions(), *kind, format, selected, hooks, shell_.mainWindow());
  wizard.exec();
}

}  // namespace velora::ui
