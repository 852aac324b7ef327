#pragma once
// Demonstration documents: folders two levels deep and articles of a few KB, some with pictures in
// their packs, created over the year before `now`. The same seed and `now` give the same rows.

#include "common/result.h"

#include <QDateTime>

namespace velora::db {
class Database;
}

namespace velora::docs {

inline constexpr int kMaxDemoDocuments = 100000;

struct DemoDocumentOptions {
  int documents = 100;  // articles, 1 … kMaxDemoDocuments
  quint64 seed = 1;
  QDateTime now;  // invalid: the current time
};

struct DemoDocumentOutcome {
  int articles = 0;
  int folders = 0;
  int withPictures = 0;
  int pictures = 0;
};

// Appends after the user's own documents, in one transaction.
Result<DemoDocumentOutcome> GenerateDemoDocuments(db::Database& db, const DemoDocumentOptions& options);

}  // namespace velora::docs
