#pragma once
// The editing surface of the HTML editor: a web view whose page is made editable and driven from
// C++. The page's own scripts never run (scripting is off for the page); our driving code runs in
// a separate script world, which stays available with page scripting off. Requests to the network
// are refused unless remote pictures were allowed for this surface. The page and its pictures are
// served from memory (pagescheme.h).

#include "documents/documentservice.h"

#include <QString>
#include <QVariant>
#include <QWebEngineView>
#include <functional>
#include <memory>

class QWebEngineUrlRequestInterceptor;

namespace velora::ui {

class ServedPage;

// What the toolbars show for the current selection.
struct SurfaceState {
  bool valid = false;
  QString fontName;  // "宋体" when mixed or unknown
  bool fontNameEnabled = false;
  int fontSize = 0;  // 1..7, 0 when unknown
  QString foreColor;  // "#rrggbb" when known
  bool bold = false, italic = false, underline = false;
  bool left = false, center = false, right = false;
  bool cut = false, copy = false, paste = false, undo = false, redo = false;
  bool indent = false, outdent = false, link = false;
  bool inTable = false;
};

class EditSurface : public QWebEngineView {
  Q_OBJECT
 public:
  // `editable` false gives the read-only preview.
  explicit EditSurface(bool editable, QWidget* parent = nullptr);
  ~EditSurface() override;

  // Shows `html`, its links "template.files/<name>" served from `pictures` (shared: pictures added
  // there later are served too). ready() follows.
  void loadPage(const QString& html, std::shared_ptr<const docs::PagePictures> pictures = {});
  bool isReady() const { return ready_; }
  // The address the page is served under (empty before the first load).
  QUrl pageUrl() const;

  // Remote pictures and other network requests (off by default).
  void setRemoteAllowed(bool allowed);
  bool remoteAllowed() const { return remoteAllowed_; }

  // Runs `js` in the driving world; `done` gets the result.
  void run(const QString& js, const std::function<void(const QVariant&)>& done = {});
  // The same, waiting for the result (a local event loop, at most `timeoutMs`).
  QVariant evaluate(const QString& js, int timeoutMs = 10000);

  void execCommand(const QString& command, const QString& value = {});
  void insertHtml(const QString& fragment);
  // Table commands: "insertRow", "insertColumn", "insertCell", "deleteRows", "deleteColumns",
  // "deleteCells", "mergeCells", "splitCell".
  void tableCommand(const QString& command);
  QString html();  // the whole page as the surface has it now
  void setBodyBackground(const QString& path);  // empty clears it
  void setPageColour(const QString& colour);     // "#rrggbb"; empty clears it
  void setTextBackground(const QString& colour); // empty: no background
  SurfaceState state();
  void queryState(const std::function<void(const SurfaceState&)>& done);
  QStringList imageSources();

  // Puts the caret into the first text of the page (tests, and a freshly loaded page).
  void selectContentsOf(const QString& cssSelector);

 signals:
  void ready(bool ok);
  void displayChanged();  // selection or content changed
  void edited();          // a key or an input event in the page

 private:
  class Page;
  void installDriver();
  void onConsole(const QString& message);

  bool editable_;
  bool ready_ = false;
  bool remoteAllowed_ = false;
  std::unique_ptr<ServedPage> served_;
  QWebEngineUrlRequestInterceptor* interceptor_ = nullptr;
  // The page answers pending scripts (with no result) while it is destroyed, after its owners
  // are gone: such answers are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velora::ui
