/*
 * Wraps a web view as an HTML editing surface that C++ drives through a script installed into the
 * page. The inner Page class accepts only the main-frame loads that loadPage starts, and passes
 * console messages carrying the token to onConsole, which turns them into displayChanged and
 * edited signals. The driver script is registered for every load and run again on loadFinished;
 * its window.__vel guard keeps it from installing twice. C++ reaches the page through run
 * (asynchronous, and answers are dropped once the surface is destroyed) or evaluate (waits in a
 * local event loop up to a timeout). NetworkGate refuses requests for non-local schemes unless
 * remote content was allowed.
 */
#include "ui/documents/editsurface.h"

#include "documents/editorfragments.h"
#include "ui/documents/pagescheme.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <memory>

#include "documents/htmlpage.h"

namespace velora::ui {

namespace {

// Our driving code lives in its own world: it runs with the page's scripting off, and the page
// (were it ever to run) cannot reach it.
constexpr auto kWorld = QWebEngineScript::ApplicationWorld;
// Prefix that the driver's report() puts before each event kind; console messages without it are
// ignored, and the rest after it ("display" or "edited") goes to onConsole.
const QString kToken = QStringLiteral("\x01velora:");

// Reads the flag through a pointer into the surface, so setRemoteAllowed takes effect for later
// requests without the interceptor being replaced.
class NetworkGate : public QWebEngineUrlRequestInterceptor {
 public:
  NetworkGate(const bool* allowed, QObject* parent) : QWebEngineUrlRequestInterceptor(parent), allowed_(allowed) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme().toLower();
    // The scheme is lowercased first, so "HTTPS" and "https" are both non-local; with remote
    // access off such a request is blocked, while file, data, about, qrc, blob and page-scheme
    // requests always pass.
    const bool local = scheme == u"file" || scheme == u"data" || scheme == u"about" || scheme == u"qrc" ||
                       scheme == u"blob" || scheme == QString::fromUtf16(docs::kPageScheme);
    if (!local && !*allowed_) info.block(true);
  }

 private:
  const bool* allowed_;
};

// Builds the driver, with %1 set to the editable flag (true turns designMode on). selectionchange
// reports "display"; input reports "edited" then "display"; every keydown reports "edited", arrows
// included. V.state wraps each query in q, so a query that throws reads as false. Its font name
// keeps the first family without quotes: '"Arial", serif' gives Arial. Its fontSize is 0 when
// unknown. Its link flag needs a selection that is not collapsed. caretIntoBody moves the caret to
// the end of the body when the selection lies outside it, so exec and insertHtml always act inside
// the body.
QString driverSource(bool editable) {
  // Table commands act on the cell holding the caret and return false outside a table. mergeCells
  // joins the caret cell with the other end of the selection when that end lies in the same row,
  // and otherwise with the next cell. It adds up their colspans and keeps any contents that are
  // not blank. splitCell first lowers a colspan above 1; otherwise it widens the cell at the same
  // index in every other row, so the added cell keeps the columns aligned. A table left with no
  // rows or cells is removed.
  return QStringLiteral(R"JS(
(function(){
  if (window.__vel) return;
  var V = window.__vel = {};
  function report(kind){ console.log('\u0001velora:' + kind); }
  if (%1) document.designMode = 'on';
  document.addEventListener('selectionchange', function(){ report('display'); });
  document.addEventListener('input', function(){ report('edited'); report('display'); }, true);
  document.addEventListener('keydown', function(){ report('edited'); }, true);
  function elementOf(n){ while (n && n.nodeType !== 1) n = n.parentNode; return n; }
  V.cell = function(node){
    var e = elementOf(node || (getSelection().rangeCount ? getSelection().anchorNode : null));
    return e ? e.closest('td,th') : null;
  };
  function q(f){ try { return f(); } catch (e) { return false; } }
  V.state = function(){
    var font = q(function(){ return document.queryCommandValue('fontName'); }) || '';
    font = String(font).split(',')[0].replace(/["']/g, '').trim();
    var r = {
      fontName: font,
      fontNameEnabled: q(function(){ return document.queryCommandEnabled('fontName'); }),
      fontSize: parseInt(q(function(){ return document.queryCommandValue('fontSize'); }) || '0', 10) || 0,
      foreColor: String(q(function(){ return document.queryCommandValue('foreColor'); }) || ''),
      inTable: !!V.cell()
    };
    ['bold','italic','underline'].forEach(function(c){ r[c] = q(function(){ return document.queryCommandState(c); }); });
    r.left = q(function(){ return document.queryCommandState('justifyLeft'); });
    r.center = q(function(){ return document.queryCommandState('justifyCenter'); });
    r.right = q(function(){ return document.queryCommandState('justifyRight'); });
    ['cut','copy','paste','undo','redo','indent','outdent'].forEach(function(c){
      r[c] = q(function(){ return document.queryCommandEnabled(c); });
    });
    r.link = q(function(){ return document.queryCommandEnabled('createLink'); }) && !getSelection().isCollapsed;
    return r;
  };
  V.caretIntoBody = function(){
    var s = getSelection();
    if (s.rangeCount && document.body && document.body.contains(s.anchorNode)) return;
    if (!document.body) return;
    var r = document.createRange();
    r.selectNodeContents(document.body); r.collapse(false);
    s.removeAllRanges(); s.addRange(r);
  };
  V.insertHtml = function(h){ V.caretIntoBody(); document.execCommand('insertHTML', false, h); report('display'); };
  V.exec = function(c, v){ V.caretIntoBody(); return document.execCommand(c, false, v); };
  V.html = function(){ return document.documentElement ? document.documentElement.outerHTML : ''; };
  V.select = function(sel){
    var e = document.querySelector(sel); if (!e) return false;
    var r = document.createRange(); r.selectNodeContents(e);
    var s = getSelection(); s.removeAllRanges(); s.addRange(r); return true;
  };
  function newCell(){ var c = document.createElement('td'); c.innerHTML = '&nbsp;'; return c; }
  function indexIn(row, cell){ return Array.prototype.indexOf.call(row.cells, cell); }
  V.table = function(cmd){
    var cell = V.cell(); if (!cell) return false;
    var row = cell.parentNode, table = cell.closest('table');
    var at = indexIn(row, cell), rows = table.rows, i, r;
    switch (cmd) {
      case 'insertRow': {
        var nr = row.parentNode.insertBefore(document.createElement('tr'), row.nextSibling);
        for (i = 0; i < row.cells.length; ++i) nr.appendChild(newCell());
        break; }
      case 'insertColumn':
        for (i = 0; i < rows.length; ++i) {
          r = rows[i]; var ref = r.cells[Math.min(at, r.cells.length - 1)];
          r.insertBefore(newCell(), ref ? ref.nextSibling : null);
        }
        break;
      case 'insertCell': row.insertBefore(newCell(), cell.nextSibling); break;
      case 'deleteRows': row.parentNode.removeChild(row); break;
      case 'deleteColumns':
        for (i = 0; i < rows.length; ++i) if (rows[i].cells[at]) rows[i].removeChild(rows[i].cells[at]);
        break;
      case 'deleteCells': row.removeChild(cell); break;
      case 'mergeCells': {
        var s = getSelection(), other = s.rangeCount ? V.cell(s.focusNode) : null;
        var from = at, to = at;
        if (other && other !== cell && other.parentNode === row) {
          var j = indexIn(row, other); from = Math.min(at, j); to = Math.max(at, j);
        } else if (at + 1 < row.cells.length) { to = at + 1; }
        if (to === from) return false;
        var first = row.cells[from], span = first.colSpan || 1;
        for (i = to; i > from; --i) {
          var c = row.cells[i]; span += c.colSpan || 1;
          if (c.innerHTML.replace(/&nbsp;|\s/g, '') !== '') first.innerHTML += ' ' + c.innerHTML;
          row.removeChild(c);
        }
        first.colSpan = span;
        break; }
      case 'splitCell':
        if ((cell.colSpan || 1) > 1) { cell.colSpan = cell.colSpan - 1; }
        else {
          for (i = 0; i < rows.length; ++i) {
            r = rows[i]; if (r === row) continue;
            var o = r.cells[Math.min(at, r.cells.length - 1)]; if (o) o.colSpan = (o.colSpan || 1) + 1;
          }
        }
        row.insertBefore(newCell(), cell.nextSibling);
        break;
      default: return false;
    }
    if (table.rows.length === 0 || !table.querySelector('td,th')) table.parentNode.removeChild(table);
    report('edited'); report('display');
    return true;
  };
  V.images = function(){ return Array.prototype.map.call(document.images, function(i){ return i.getAttribute('src') || ''; }); };
  report('display');
})();
)JS")
      .arg(editable ? QStringLiteral("true") : QStringLiteral("false"));
}

// Wraps the string in a one-element JSON array and strips the brackets: a"b becomes ["a\"b"], and
// mid gives "a\"b" including its quotes. Every value put into a script snippet goes through this,
// so quotes and line breaks cannot end the literal.
QString jsString(const QString& s) {
  // A JSON string literal is a valid JavaScript string literal.
  const QByteArray json = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

}  // namespace

// expectingLoad is set by loadPage just before load() and cleared on loadFinished; main-frame
// navigation is accepted only while it is set, and sub-frame navigation is always accepted.
class EditSurface::Page : public QWebEnginePage {
 public:
  Page(EditSurface* surface) : QWebEnginePage(surface), surface_(surface) {}
  bool expectingLoad = false;

 protected:
  // Message level, line and source are ignored; only the token prefix is checked.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override {
    if (message.startsWith(kToken)) surface_->onConsole(message.mid(kToken.size()));
  }
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    Q_UNUSED(url);
    Q_UNUSED(type);
    // Only the loads we start; links, refreshes and redirects of the page go nowhere.
    return !isMainFrame || expectingLoad;
  }

 private:
  EditSurface* surface_;
};

// Page scripting is turned off here; the driver still runs because it is injected into the
// application world. The page scheme is installed on the page's profile so that served_ addresses
// resolve.
EditSurface::EditSurface(bool editable, QWidget* parent) : QWebEngineView(parent), editable_(editable) {
  auto* page = new Page(this);
  setPage(page);
  InstallPageScheme(page->profile());
  QWebEngineSettings* s = page->settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  // The gate holds &remoteAllowed_ and is parented to this surface, so the flag it reads lives as
  // long as the gate does.
  interceptor_ = new NetworkGate(&remoteAllowed_, this);
  page->setUrlRequestInterceptor(interceptor_);

  // Registered once on the page's collection, so the driver is injected at DocumentReady into the
  // main frame of every later load.
  QWebEngineScript driver;
  driver.setName(QStringLiteral("velora-driver"));
  driver.setWorldId(kWorld);
  driver.setInjectionPoint(QWebEngineScript::DocumentReady);
  driver.setRunsOnSubFrames(false);
  driver.setSourceCode(driverSource(editable_));
  page->scripts().insert(driver);

  // expectingLoad is cleared first, so later navigations started by the page itself are refused.
  // ready is emitted even when ok is false.
  connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
    page->expectingLoad = false;
    installDriver();  // in case the page finished before the injection point
    ready_ = true;
    emit ready(ok);
  });
}

// Callbacks queued by run hold copies of alive_ and check it, so answers that arrive after
// destruction are dropped.
EditSurface::~EditSurface() { *alive_ = false; }

// Runs the same source directly; when the injected copy has already run, the window.__vel guard
// makes this a no-op.
void EditSurface::installDriver() { page()->runJavaScript(driverSource(editable_), kWorld); }

void EditSurface::onConsole(const QString& message) {
  if (message == u"display") emit displayChanged();
  else if (message == u"edited") emit edited();
}

// ready_ stays false until loadFinished. expectingLoad must be set before load(), or
// acceptNavigationRequest would refuse the navigation. Replacing served_ destroys the previous
// ServedPage.
void EditSurface::loadPage(const QString& html, std::shared_ptr<const docs::PagePictures> pictures) {
  ready_ = false;
  static_cast<Page*>(page())->expectingLoad = true;
  // A new token for each load: the page shown before is no longer served.
  served_ = std::make_unique<ServedPage>(docs::EncodeHtmlPage(html), std::move(pictures));
  load(served_->url());
}

// Empty until the first loadPage.
QUrl EditSurface::pageUrl() const { return served_ ? served_->url() : QUrl(); }

// Updates the gate flag and the page setting together; nothing is reloaded here, so pictures
// already shown stay as they are until the page is loaded again.
void EditSurface::setRemoteAllowed(bool allowed) {
  remoteAllowed_ = allowed;
  page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, allowed);
}

// With done given, the result is delivered only while the surface is alive; without it, the script
// runs and its result is discarded.
void EditSurface::run(const QString& js, const std::function<void(const QVariant&)>& done) {
  if (done)
    page()->runJavaScript(js, kWorld, [alive = alive_, done](const QVariant& v) {
      if (*alive) done(v);
    });
  else
    page()->runJavaScript(js, kWorld);
}

// Wait is shared with the callback, and the loop is held through a QPointer, because the answer
// may arrive after a timeout when this frame has returned. The timer is parented to the loop, so
// it cannot fire later. User input is held back while waiting, but other events still run here. On
// timeout the result is an invalid QVariant.
QVariant EditSurface::evaluate(const QString& js, int timeoutMs) {
  struct Wait {
    bool done = false;
    QVariant value;
  };
  auto wait = std::make_shared<Wait>();
  QEventLoop loop;
  QPointer<QEventLoop> guard(&loop);
  page()->runJavaScript(js, kWorld, [wait, guard](const QVariant& v) {
    wait->done = true;
    wait->value = v;
    if (guard) guard->quit();
  });
  if (!wait->done) {
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  return wait->value;
}

// Both strings are escaped with jsString. The window.__vel test makes the call do nothing before
// the driver is installed.
void EditSurface::execCommand(const QString& command, const QString& value) {
  run(QStringLiteral("window.__vel && __vel.exec(%1, %2)").arg(jsString(command), jsString(value)));
}

void EditSurface::insertHtml(const QString& fragment) {
  run(QStringLiteral("window.__vel && __vel.insertHtml(%1)").arg(jsString(fragment)));
}

void EditSurface::tableCommand(const QString& command) {
  run(QStringLiteral("window.__vel && __vel.table(%1)").arg(jsString(command)));
}

// Falls back to reading outerHTML directly when the driver is missing. A timeout gives an empty
// string.
QString EditSurface::html() {
  return evaluate(QStringLiteral("window.__vel ? __vel.html() : (document.documentElement ? "
                                 "document.documentElement.outerHTML : '')"))
      .toString();
}

// An empty path becomes the falsy "" in the page, so the background attribute is removed instead
// of being set.
void EditSurface::setBodyBackground(const QString& path) {
  run(QStringLiteral("if (document.body) { var p = %1; if (p) document.body.setAttribute('background', p); "
                     "else document.body.removeAttribute('background'); }")
          .arg(jsString(path)));
}

void EditSurface::setPageColour(const QString& colour) {
  run(QStringLiteral("if (document.body) { var c = %1; if (c) document.body.setAttribute('bgcolor', c); "
                     "else document.body.removeAttribute('bgcolor'); }")
          .arg(jsString(colour)));
}

// hiliteColor with "transparent" clears the text background when no colour is given.
void EditSurface::setTextBackground(const QString& colour) {
  execCommand(QStringLiteral("hiliteColor"), colour.isEmpty() ? QStringLiteral("transparent") : colour);
}

namespace {
// An empty map comes from a null result (no driver yet), a timeout or a non-object, and gives a
// state with valid false that callers ignore. An empty font name becomes the header's default
// face. The colour is converted with ColourToHex only when the page reported one.
SurfaceState parseState(const QVariantMap& m) {
  SurfaceState s;
  if (m.isEmpty()) return s;
  s.valid = true;
  s.fontName = m.value(QStringLiteral("fontName")).toString();
  if (s.fontName.isEmpty()) s.fontName = QStringLiteral("宋体");
  s.fontNameEnabled = m.value(QStringLiteral("fontNameEnabled")).toBool();
  s.fontSize = m.value(QStringLiteral("fontSize")).toInt();
  const QString colour = m.value(QStringLiteral("foreColor")).toString();
  if (!colour.isEmpty()) s.foreColor = docs::ColourToHex(colour);
  s.bold = m.value(QStringLiteral("bold")).toBool();
  s.italic = m.value(QStringLiteral("italic")).toBool();
  s.underline = m.value(QStringLiteral("underline")).toBool();
  s.left = m.value(QStringLiteral("left")).toBool();
  s.center = m.value(QStringLiteral("center")).toBool();
  s.right = m.value(QStringLiteral("right")).toBool();
  s.cut = m.value(QStringLiteral("cut")).toBool();
  s.copy = m.value(QStringLiteral("copy")).toBool();
  s.paste = m.value(QStringLiteral("paste")).toBool();
  s.undo = m.value(QStringLiteral("undo")).toBool();
  s.redo = m.value(QStringLiteral("redo")).toBool();
  s.indent = m.value(QStringLiteral("indent")).toBool();
  s.outdent = m.value(QStringLiteral("outdent")).toBool();
  s.link = m.value(QStringLiteral("link")).toBool();
  s.inTable = m.value(QStringLiteral("inTable")).toBool();
  return s;
}
// null when the driver is missing, which toMap turns into an empty map.
const QString kStateJs = QStringLiteral("window.__vel ? __vel.state() : null");
}  // namespace

// Blocks until the answer arrives or evaluate times out; queryState delivers the same parse later,
// and only while the surface is alive.
SurfaceState EditSurface::state() { return parseState(evaluate(kStateJs).toMap()); }

void EditSurface::queryState(const std::function<void(const SurfaceState&)>& done) {
  run(kStateJs, [done](const QVariant& v) { done(parseState(v.toMap())); });
}

// src attributes exactly as written in the page, with "" for images that have none.
QStringList EditSurface::imageSources() {
  return evaluate(QStringLiteral("window.__vel ? __vel.images() : []")).toStringList();
}

// Synchronous, so the selection is in place when this returns, unless evaluate timed out. A
// selector that matches nothing leaves the selection unchanged.
void EditSurface::selectContentsOf(const QString& cssSelector) {
  evaluate(QStringLiteral("window.__vel && __vel.select(%1)").arg(jsString(cssSelector)));
}

}  // namespace velora::ui
