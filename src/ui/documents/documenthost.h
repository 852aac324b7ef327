#pragma once
// What the documents view, the editor windows and the capture window share for one logged-in
// session: the document service, the open-editor list and the tree notifications. The view and
// the editors never know each other; they talk through this object.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace velora {
class AppPaths;
class Settings;
class Shell;
namespace db {
class Database;
}
namespace docs {
class DocumentService;
}
}  // namespace velora

namespace velora::ui {

// Window names of the open-editor list.
inline constexpr char16_t kStoredEditorPrefix[] = u"htmledit";      // + the document id
inline constexpr char16_t kNewEditorName[] = u"add_htmleditform";    // the new-article window
inline constexpr char16_t kImportEditorName[] = u"add_htmlinputform";  // the HTML/Word import window

class DocumentHost : public QObject {
  Q_OBJECT
 public:
  struct Services {
    db::Database* db = nullptr;
    docs::DocumentService* documents = nullptr;
    const AppPaths* paths = nullptr;
    Settings* settings = nullptr;  // may be null in tests
    Shell* shell = nullptr;        // may be null in tests
  };
  explicit DocumentHost(Services services, QObject* parent = nullptr) : QObject(parent), s_(services) {
    spareTimer_.setSingleShot(true);
    connect(&spareTimer_, &QTimer::timeout, this, [this] {
      if (!spare_ && !making_ && hasSession() && makeSpare) making_ = makeSpare();
    });
  }
  ~DocumentHost() override { dropSpare(); }

  // A new session brings its own database and document service; until then none. A spare window
  // was made for the previous services and goes with them.
  void setServices(Services services) {
    dropSpare();
    s_ = services;
  }
  bool hasSession() const { return s_.db && s_.documents && s_.paths; }

  db::Database& db() const { return *s_.db; }
  docs::DocumentService& documents() const { return *s_.documents; }
  const AppPaths& paths() const { return *s_.paths; }
  Settings* settings() const { return s_.settings; }
  Shell* shell() const { return s_.shell; }

  // --- The open-editor list (window name → window) ---
  QWidget* editor(const QString& name) const { return editors_.value(name).data(); }
  void registerEditor(const QString& name, QWidget* window) { editors_.insert(name, window); }
  void unregisterEditor(const QString& name) { editors_.remove(name); }
  QStringList editorNames() const {
    QStringList names;
    for (auto it = editors_.begin(); it != editors_.end(); ++it)
      if (it.value()) names << it.key();
    return names;
  }

  // --- Opening editors (set by whoever owns the editor windows) ---
  // The article's window ("htmledit<id>"): shown again when open, else created and loaded.
  std::function<void(qint64 id)> openDocument;
  // "新文章": the template chooser when [SYS] CREATE is on, else the window "add_htmleditform"
  // reset to a new document going into `targetFolder`.
  std::function<void(qint64 targetFolder)> newArticle;
  // "导入" → "Html": the window "add_htmlinputform" with the file's page as a new, modified document.
  std::function<void(const QString& htmlFile, qint64 targetFolder)> importPage;

  // --- The spare editor window ---
  // Making a window with its web views costs about as much as loading a page into it, so one is
  // made hidden ahead of need, `delayMs` after prepareSpare() (when the program is idle), and the
  // next open takes it. `makeSpare` makes it; the maker hands it over with spareReady() once it can
  // be taken. It is never in the open-editor list nor shown until taken, and belongs to the session
  // it was made in.
  std::function<QWidget*()> makeSpare;
  void prepareSpare(int delayMs) {
    if (!spare_ && !making_ && hasSession() && makeSpare && !spareTimer_.isActive()) spareTimer_.start(delayMs);
  }
  void spareReady(QWidget* window) {
    if (!window || window != making_) return;
    spare_ = window;
    making_.clear();
  }
  bool hasSpare() const { return !spare_.isNull(); }
  // The spare, now the caller's; nullptr when none is ready.
  QWidget* takeSpare() {
    QWidget* w = spare_.data();
    spare_.clear();
    return w;
  }
  void dropSpare() {
    spareTimer_.stop();
    delete spare_.data();
    delete making_.data();
    spare_.clear();
    making_.clear();
  }

 signals:
  // An editor stored a document: created (a new node under `folder`), or renamed/updated; `moved`
  // when "保存到..." sent it to `folder`.
  void documentStored(qint64 id, qint64 folder, const QString& title, bool created, bool moved);
  // An editor deleted its document.
  void documentDeleted(qint64 id);
  // The tree's rows changed outside the view (a capture was kept, an import landed): rebuild.
  void treeChanged();

 private:
  Services s_;
  QHash<QString, QPointer<QWidget>> editors_;
  QPointer<QWidget> making_;  // made, not yet ready
  QPointer<QWidget> spare_;
  QTimer spareTimer_;
};

}  // namespace velora::ui
