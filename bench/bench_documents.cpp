// Documents: storing and opening a page with twenty pictures of 200 KB, loading a tree of 5,000
// documents, and image-pack extraction against plainly copying the same bytes.

#include "documents/demodocs.h"
#include "documents/documentservice.h"
#include "formats/imagepack.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velora;
using namespace velora::docs;

namespace {

// Number of pictures on the benchmark page and in the image pack; every byte count below and the
// `stored->pictures` checks are scaled by it.
constexpr int kPictures = 20;
// 200 KiB per picture, so one iteration reports 20 × 204,800 = 4,096,000 bytes processed, counting
// only picture bytes and not the page's HTML.
constexpr int kPictureBytes = 200 * 1024;

// Shared fixture for the three document benchmarks; the temporary directory holds the database,
// the source pictures and the working folder, and lives as long as the static owning it.
struct PictureDocument {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;
  std::unique_ptr<DocumentService> service;
  // Absolute paths of the generated source pictures, in creation order.
  QStringList sources;
  QString sourcePage;  // links to the pictures where they were found
  // Stays -1 until the first store succeeds, then holds the id that every later store updates.
  qint64 id = -1;
  QString openedPage;  // links into the working folder
};

// Builds the fixture on the first call only; later calls do not retry but return it if its
// database was set and null otherwise.
PictureDocument* pictureDocument() {
  static std::unique_ptr<PictureDocument> made;
  if (made) return made->db ? made.get() : nullptr;
  made = std::make_unique<PictureDocument>();
  auto opened = db::Database::open(made->dir.filePath(QStringLiteral("docs.lcg")), QByteArrayLiteral("bench-docs"),
                                   db::Database::Mode::CreateIfMissing);
  if (!opened || !db::CreateSchema(**opened)) return nullptr;
  QString html = QStringLiteral("<html><head><title>图</title></head><body>");
  // Seed for the byte generator below, so every run writes the same picture contents.
  quint32 x = 12345;
  for (int i = 0; i < kPictures; ++i) {
    // Every picture is named photo.jpg in its own folder src0 … src19, so the store has twenty
    // sources with one file name to tell apart.
    const QString path = made->dir.filePath(QStringLiteral("src%1/photo.jpg").arg(i));  // one name, many folders
    // The folder must exist before QFile can create the file in it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes(kPictureBytes, '\0');
    // Each byte is the top 8 bits of a 32-bit linear congruential step, giving repeatable,
    // noise-like contents.
    for (char& c : bytes) c = char((x = x * 1664525u + 1013904223u) >> 24);
    QFile f(path);
    // A failed open or a short write aborts the whole set-up.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return nullptr;
    made->sources << path;
    // One numbered paragraph (1 … 20) followed by an img tag pointing at the picture's absolute
    // source path.
    html += QStringLiteral("<p>第%1张照片，记录旅途中的风景。</p><img src=\"").arg(i + 1) + path + QStringLiteral("\">");
  }
  made->sourcePage = html + QStringLiteral("</body></html>");
  // The working folder handed to DocumentService; it has to exist before the service is built on
  // it.
  QDir().mkpath(made->dir.filePath(QStringLiteral("home")));
  made->service = std::make_unique<DocumentService>(**opened, made->dir.filePath(QStringLiteral("home")));
  // Moving the unique_ptr does not move the Database object, so the service built on `**opened`
  // one line earlier still refers to the same database.
  made->db = std::move(opened).value();
  // No id is set here, and the returned id is kept for every later store of the same document.
  StoreRequest req;
  req.title = QStringLiteral("二十张照片");
  req.html = made->sourcePage;
  auto stored = made->service->storeDocument(req);
  if (!stored) return nullptr;
  made->id = stored->id;
  // Opening once captures the HTML whose links point into the working folder, which the usual-save
  // benchmark stores again.
  auto page = made->service->openDocument(made->id);
  if (!page) return nullptr;
  made->openedPage = page->html;
  return made.get();
}

// Each iteration reopens the stored document; DoNotOptimize keeps the returned HTML from being
// discarded.
void BM_OpenDocumentWith20Pictures(benchmark::State& state) {
  PictureDocument* d = pictureDocument();
  if (!d) return state.SkipWithError("set-up failed");
  for (auto _ : state) {
    auto opened = d->service->openDocument(d->id);
    if (!opened) return state.SkipWithError(opened.error().toStdString().c_str());
    benchmark::DoNotOptimize(opened->html.size());
  }
  state.SetBytesProcessed(state.iterations() * qint64(kPictures) * kPictureBytes);
}
// Wall-clock time is measured because file I/O waits would not show on the CPU clock.
BENCHMARK(BM_OpenDocumentWith20Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();

// The usual save: the editor's page links the pictures opened into the working folder.
void BM_StoreOpenedDocumentWith20Pictures(benchmark::State& state) {
  PictureDocument* d = pictureDocument();
  if (!d) return state.SkipWithError("set-up failed");
  StoreRequest req;
  // Setting the id makes each iteration store over the existing document, so the database does not
  // grow with the iteration count.
  req.id = d->id;
  req.title = QStringLiteral("二十张照片");
  req.html = d->openedPage;
  for (auto _ : state) {
    auto stored = d->service->storeDocument(req);
    // Every store must report all twenty pictures taken in, or the run is marked as failed.
    if (!stored || stored->pictures != kPictures) return state.SkipWithError("store failed");
  }
  state.SetBytesProcessed(state.iterations() * qint64(kPictures) * kPictureBytes);
}
BENCHMARK(BM_StoreOpenedDocumentWith20Pictures)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page whose pictures sit in their own folders (inserted from disk): each is compared with what
// the working folder already holds under its name before it is taken in.
void BM_StoreDocumentWith20PicturesFromTheirFolders(benchmark::State& state) {
  PictureDocument* d = pictureDocument();
  if (!d) return state.SkipWithError("set-up failed");
  StoreRequest req;
  req.id = d->id;
  req.title = QStringLiteral("二十张照片");
  // The page with links to the original folders, so each iteration stores pictures from outside
  // the working folder.
  req.html = d->sourcePage;
  for (auto _ : state) {
    auto stored = d->service->storeDocument(req);
    if (!stored || stored->pictures != kPictures) return state.SkipWithError("store failed");
  }
  state.SetBytesProcessed(state.iterations() * qint64(kPictures) * kPictureBytes);
}
BENCHMARK(BM_StoreDocumentWith20PicturesFromTheirFolders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadTreeOf5000Documents(benchmark::State& state) {
  // The static directory and database survive between benchmark repetitions; while `db` is still
  // null, set-up is attempted again on the next run.
  static QTemporaryDir dir;
  static std::unique_ptr<db::Database> db;
  if (!db) {
    auto opened = db::Database::open(dir.filePath(QStringLiteral("tree.lcg")), QByteArrayLiteral("bench-tree"),
                                     db::Database::Mode::CreateIfMissing);
    if (!opened || !db::CreateSchema(**opened)) return state.SkipWithError("set-up failed");
    DemoDocumentOptions options;
    options.documents = 5000;
    options.now = QDateTime(QDate(2024, 6, 3), QTime(10, 0));
    if (!GenerateDemoDocuments(**opened, options)) return state.SkipWithError("demo failed");
    db = std::move(opened).value();
  }
  DocumentService service(*db, dir.path());
  for (auto _ : state) {
    auto tree = service.loadTree();
    // At least 5,000 nodes are required, which leaves room for nodes beyond the documents
    // themselves.
    if (!tree || tree->nodes.size() < 5000) return state.SkipWithError("tree failed");
    benchmark::DoNotOptimize(tree->children.size());
  }
}
BENCHMARK(BM_LoadTreeOf5000Documents)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fixture for the pack benchmarks: the pack file and the loose pictures it was built from, which
// the copy benchmark reuses.
struct PackFile {
  QTemporaryDir dir;
  QString pack;
  QStringList files;
};

PackFile* packFile() {
  static std::unique_ptr<PackFile> made;
  if (made) return made.get();
  made = std::make_unique<PackFile>();
  made->pack = made->dir.filePath(QStringLiteral("p.img"));
  // The pack is created empty first; each picture is appended to it afterwards.
  if (!CreateImagePack(made->pack)) return nullptr;
  // A different seed from the document pictures, with the same generator.
  quint32 x = 7;
  for (int i = 0; i < kPictures; ++i) {
    const QString path = made->dir.filePath(QStringLiteral("src/p%1.jpg").arg(i));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes(kPictureBytes, '\0');
    for (char& c : bytes) c = char((x = x * 1664525u + 1013904223u) >> 24);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return nullptr;
    // Closing flushes QFile's buffered writes, so AppendToImagePack reads the complete 200 KiB
    // file.
    f.close();
    if (!AppendToImagePack(made->pack, path)) return nullptr;
    made->files << path;
  }
  return made.get();
}

void BM_ImagePackExtraction(benchmark::State& state) {
  PackFile* p = packFile();
  if (!p) return state.SkipWithError("set-up failed");
  const QString out = p->dir.filePath(QStringLiteral("out/"));
  for (auto _ : state) {
    // Every iteration extracts into the same output folder, over whatever the previous iteration
    // left there.
    if (!ExtractImagePack(p->pack, out)) return state.SkipWithError("extraction failed");
  }
  state.SetBytesProcessed(state.iterations() * qint64(kPictures) * kPictureBytes);
}
BENCHMARK(BM_ImagePackExtraction)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes copied file by file, as cp would (each target replaced).
void BM_CopyingTheSameBytes(benchmark::State& state) {
  PackFile* p = packFile();
  if (!p) return state.SkipWithError("set-up failed");
  const QString out = p->dir.filePath(QStringLiteral("copy/"));
  // Created once before timing, so only the copies are measured.
  QDir().mkpath(out);
  for (auto _ : state) {
    for (const QString& f : p->files) {
      // `out` ends in a slash, so plain concatenation yields the target path.
      const QString target = out + QFileInfo(f).fileName();
      // QFile::copy does not overwrite an existing file, so the target is removed first.
      QFile::remove(target);
      if (!QFile::copy(f, target)) return state.SkipWithError("copy failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * qint64(kPictures) * kPictureBytes);
}
BENCHMARK(BM_CopyingTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
