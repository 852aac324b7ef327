// The HTML editor offscreen: opening an article with twenty pictures of 200 KB until its page has
// loaded on the editing surface (the target is under 300 ms), in a new window made then, in the
// spare window the program makes ahead, and in one already open, and storing it again from the
// editor after an edit.

#include "common/apppaths.h"
#include "documents/documentservice.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "ui/documents/documenthost.h"
#include "ui/documents/editorwindows.h"
#include "ui/documents/htmleditor.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace velora;

namespace {

struct EditorRig {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;
  std::unique_ptr<AppPaths> paths;
  std::unique_ptr<docs::DocumentService> service;
  std::unique_ptr<ui::DocumentHost> host;
  qint64 id = -1;
};

// Builds the shared editor setup once per process and hands the same EditorRig to every editor
// benchmark; if any step fails, `made` stays set with a null host, so later calls return nullptr
// at once instead of trying again.
EditorRig* rig() {
  static std::unique_ptr<EditorRig> made;
  if (made) return made->host ? made.get() : nullptr;
  made = std::make_unique<EditorRig>();
  // A fresh encrypted database in the rig's temporary directory, with only the schema; no template
  // seed is needed for one stored article.
  auto opened = db::Database::open(made->dir.filePath(QStringLiteral("docs.lcg")), QByteArrayLiteral("bench-editor"),
                                   db::Database::Mode::CreateIfMissing);
  if (!opened || !db::CreateSchema(**opened)) return nullptr;
  made->db = std::move(opened).value();
  const QString home = made->dir.filePath(QStringLiteral("home"));
  QDir().mkpath(home);
  made->paths = std::make_unique<AppPaths>(home);
  made->service = std::make_unique<docs::DocumentService>(*made->db, home);
  QString html = QStringLiteral("<html><head><title>图</title></head><body>");
  // The pictures' bytes come from a linear congruential step whose top byte fills each char;
  // starting from 777 every run writes the same 20 files of 204,800 bytes (4,000 KiB in all).
  quint32 x = 777;
  for (int i = 0; i < 20; ++i) {
    const QString path = made->dir.filePath(QStringLiteral("src/p%1.jpg").arg(i));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes(200 * 1024, '\0');
    for (char& c : bytes) c = char((x = x * 1664525u + 1013904223u) >> 24);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return nullptr;
    // Each picture gets a numbered paragraph (1 to 20) and an img tag whose src is the picture's
    // absolute path in the temporary directory.
    html += QStringLiteral("<p>第%1张照片，记录旅途中的风景。</p><img width=64 height=48 src=\"").arg(i + 1) + path +
            QStringLiteral("\">");
  }
  docs::StoreRequest req;
  req.title = QStringLiteral("二十张照片");
  req.html = html + QStringLiteral("</body></html>");
  // The article is stored once through the document service, and its id is what every benchmark
  // later opens.
  auto stored = made->service->storeDocument(req);
  if (!stored) return nullptr;
  made->id = stored->id;
  made->host = std::make_unique<ui::DocumentHost>(
      ui::DocumentHost::Services{made->db.get(), made->service.get(), made->paths.get(), nullptr, nullptr});
  return made.get();
}

// Loads the article and waits for the surface to report the page loaded; false after 20 s.
bool loadAndWait(ui::HtmlEditor& editor, qint64 id) {
  // The loaded signal is connected before loadDocument is called, and isLoaded is checked before
  // exec, so a page that finishes during the call itself is not waited on for the full 20 s.
  QEventLoop loop;
  QObject::connect(&editor, &ui::HtmlEditor::loaded, &loop, &QEventLoop::quit);
  // The single-shot timer uses the loop as its context, so it is dropped when the loop goes out of
  // scope and cannot fire into a later wait.
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  if (!editor.loadDocument(id)) return false;
  if (!editor.isLoaded()) loop.exec();
  return editor.isLoaded();
}

void BM_EditorOpenArticleWith20PicturesNewWindow(benchmark::State& state) {
  EditorRig* r = rig();
  if (!r) return state.SkipWithError("setup failed");
  {  // the web engine's own start-up happens once per program, not per article
    // The warm-up editor is destroyed when the block ends, before timing starts.
    ui::HtmlEditor warm(*r->host);
    if (!loadAndWait(warm, r->id)) return state.SkipWithError("page never loaded");
  }
  for (auto _ : state) {
    auto editor = std::make_unique<ui::HtmlEditor>(*r->host);
    editor->show();
    if (!loadAndWait(*editor, r->id)) return state.SkipWithError("page never loaded");
    // Closing the editor is paused so only making, showing and loading are timed.
    state.PauseTiming();
    editor.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EditorOpenArticleWith20PicturesNewWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The program's own opening path, which takes the hidden spare window made while it was idle; the
// wait for the spare is not timed.
void BM_EditorOpenArticleWith20PicturesSpareWindow(benchmark::State& state) {
  EditorRig* r = rig();
  if (!r) return state.SkipWithError("setup failed");
  {
    ui::HtmlEditor warm(*r->host);
    if (!loadAndWait(warm, r->id)) return state.SkipWithError("page never loaded");
  }
  // Turns on the host's spare-window path; the end of this benchmark undoes it, because the same
  // host serves the other editor benchmarks through rig().
  ui::InstallEditorWindows(*r->host);
  // Asks the host for a spare, then polls every 5 ms until it reports one; it gives up after 20 s
  // and returns whether a spare exists.
  auto waitForSpare = [r] {
    r->host->prepareSpare(0);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [r, &loop] {
      if (r->host->hasSpare()) loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!r->host->hasSpare()) loop.exec();
    return r->host->hasSpare();
  };
  for (auto _ : state) {
    state.PauseTiming();
    if (!waitForSpare()) return state.SkipWithError("no spare window");
    state.ResumeTiming();
    // The benchmark owns the returned editor and deletes it itself, outside the timed part.
    ui::HtmlEditor* editor = ui::OpenArticleEditor(*r->host, r->id);
    if (!editor) return state.SkipWithError("not opened");
    QEventLoop loop;
    QObject::connect(editor, &ui::HtmlEditor::loaded, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (!editor->isLoaded()) loop.exec();
    if (!editor->isLoaded()) return state.SkipWithError("page never loaded");
    state.PauseTiming();
    delete editor;
    state.ResumeTiming();
  }
  // The spare is dropped and makeSpare cleared, so later benchmarks on this host open new windows
  // as they did before.
  r->host->dropSpare();
  r->host->makeSpare = nullptr;
}
BENCHMARK(BM_EditorOpenArticleWith20PicturesSpareWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_EditorReloadArticleWith20Pictures(benchmark::State& state) {
  EditorRig* r = rig();
  if (!r) return state.SkipWithError("setup failed");
  ui::HtmlEditor editor(*r->host);
  editor.show();
  if (!loadAndWait(editor, r->id)) return state.SkipWithError("page never loaded");
  // One editor is reused, and each round loads the same article into it again.
  for (auto _ : state)
    if (!loadAndWait(editor, r->id)) return state.SkipWithError("page never loaded");
}
BENCHMARK(BM_EditorReloadArticleWith20Pictures)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_EditorStoreArticleWith20Pictures(benchmark::State& state) {
  EditorRig* r = rig();
  if (!r) return state.SkipWithError("setup failed");
  ui::HtmlEditor editor(*r->host);
  editor.show();
  if (!loadAndWait(editor, r->id)) return state.SkipWithError("page never loaded");
  for (auto _ : state) {
    // The editor is marked modified before every store, as an edit would leave it.
    editor.setModified(true);
    if (!editor.store(ui::HtmlEditor::Save)) return state.SkipWithError("store failed");
  }
}
BENCHMARK(BM_EditorStoreArticleWith20Pictures)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
