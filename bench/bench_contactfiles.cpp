// Contact files at the size of a large address book: exporting 10,000 contacts as CSV and as one
// vCard 3.0 file, and importing those files again (one transaction each).

#include "accounts/users.h"
#include "common/apppaths.h"
#include "contacts/contactfiles.h"
#include "settings/settings.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "tasks/demodata.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace velora;
using namespace velora::contacts;

namespace {

constexpr int kContacts = 10000;

struct Book {
  QTemporaryDir dir;
  std::unique_ptr<db::Database> db;
  QList<CaptionPair> captions;
  QString csv;    // the book exported once as CSV
  QString cards;  // and as vCard 3.0
  QString wide;   // 10,000 rows with every field of the caption list filled
};

// 10,000 generated contacts (groups, birthdays solar and lunar, anniversaries), exported once so the
// import benchmarks read a real file.
Book* book() {
  static std::unique_ptr<Book> made = [] {
    auto b = std::make_unique<Book>();
    auto opened = db::Database::open(b->dir.filePath(QStringLiteral("c.lcg")), QByteArrayLiteral("bench"),
                                     db::Database::Mode::CreateIfMissing);
    if (!opened || !db::CreateSchema(**opened)) return std::unique_ptr<Book>();
    tasks::DemoContactOptions options;
    options.contacts = kContacts;
    options.now = QDateTime(QDate(2024, 6, 3), QTime(10, 0));
    if (!tasks::GenerateDemoContacts(**opened, options)) return std::unique_ptr<Book>();
    b->db = std::move(opened).value();
    b->captions = ContactCaptionList(Settings(AppPaths(b->dir.path())));
    b->csv = b->dir.filePath(QStringLiteral("book.csv"));
    b->cards = b->dir.filePath(QStringLiteral("book.vcf"));
    if (!WriteContactCsv(*b->db, b->captions, b->csv).ok() || !WriteContactCards3(*b->db, b->cards).ok())
      return std::unique_ptr<Book>();
    b->wide = b->dir.filePath(QStringLiteral("wide.csv"));
    QFile wide(b->wide);
    if (!wide.open(QIODevice::WriteOnly)) return std::unique_ptr<Book>();
    CsvWriter writer(wide, TextEncoding::Gb18030, false);
    QStringList header;
    for (const CaptionPair& p : b->captions) header << p.caption;
    writer.write(header);
    for (int i = 0; i < kContacts; ++i) {
      QStringList row;
      for (const CaptionPair& p : b->captions)
        row << (p.column == u"uhsr" || p.column == u"ujhjnr" ? QStringLiteral("1980-01-02")
                : p.column == u"ulevel"                       ? QStringLiteral("2")
                                                              : QStringLiteral("值%1，%2的一段文字").arg(i).arg(p.caption));
      writer.write(row);
    }
    if (!writer.flush()) return std::unique_ptr<Book>();
    return b;
  }();
  return made.get();
}

void BM_ExportContactCsv(benchmark::State& state) {
  Book* b = book();
  if (!b) return state.SkipWithError("set-up failed");
  const QString out = b->dir.filePath(QStringLiteral("out.csv"));
  for (auto _ : state) {
    const ExportResult r = WriteContactCsv(*b->db, b->captions, out);
    if (r.written != kContacts) return state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ExportContactCsv)->Unit(benchmark::kMillisecond);

void BM_ExportContactCards3(benchmark::State& state) {
  Book* b = book();
  if (!b) return state.SkipWithError("set-up failed");
  const QString out = b->dir.filePath(QStringLiteral("out.vcf"));
  for (auto _ : state) {
    const ExportResult r = WriteContactCards3(*b->db, out);
    if (r.written != kContacts) return state.SkipWithError("export failed");
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_ExportContactCards3)->Unit(benchmark::kMillisecond);

// Imports into the same database; the imported rows are taken out again outside the timing.
template <typename Import>
void importBenchmark(benchmark::State& state, Import import) {
  Book* b = book();
  if (!b) return state.SkipWithError("set-up failed");
  for (auto _ : state) {
    const ImportResult r = import(*b);
    if (r.imported != kContacts) return state.SkipWithError(r.error.toStdString().c_str());
    state.PauseTiming();
    const Status st = b->db->exec(QStringLiteral("delete from userinfo where keyid>=?"), {r.keys.first()});
    state.ResumeTiming();
    if (!st) return state.SkipWithError("clean-up failed");
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}

void BM_ImportContactCsv(benchmark::State& state) {
  importBenchmark(state, [](Book& b) { return ReadContactCsv(*b.db, b.captions, b.csv); });
}
BENCHMARK(BM_ImportContactCsv)->Unit(benchmark::kMillisecond);

// Every one of the 92 fields filled: the widest rows a CSV of the program carries.
void BM_ImportWideContactCsv(benchmark::State& state) {
  importBenchmark(state, [](Book& b) { return ReadContactCsv(*b.db, b.captions, b.wide); });
}
BENCHMARK(BM_ImportWideContactCsv)->Unit(benchmark::kMillisecond);

void BM_ImportContactCards3(benchmark::State& state) {
  importBenchmark(state, [](Book& b) { return ReadContactCards(*b.db, b.cards); });
}
BENCHMARK(BM_ImportContactCards3)->Unit(benchmark::kMillisecond);

}  // namespace
