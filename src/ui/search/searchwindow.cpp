/*
 * Runs the keyword search window: a flat two-column result model, a worker that lives on its own
 * thread with its own database connection, and the window that ties them together. Typing or
 * ticking a category restarts a short timer; startSearch then posts one search to the worker
 * thread, which streams hit batches back to the window through queued calls. A shared atomic
 * generation counter lets the window cancel a running scan, and stale batches are dropped on
 * arrival. Double-clicking a row opens the hit through the openers, asking for a password first
 * when the document node is locked.
 */
#include "ui/search/searchwindow.h"

#include "documents/documentservice.h"
#include "storage/database.h"
#include "ui/documents/nodepassworddialogs.h"
#include "ui/widgets/messagegateway.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <limits>

namespace velora::ui {

// --- Results ---

int SearchResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(hits_.size()); }
// A flat list: the root has two columns (caption and type text), and no row has children.
int SearchResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant SearchResultModel::data(const QModelIndex& index, int role) const {
  // Rows past the loaded hits and any role but display give an empty variant.
  if (!index.isValid() || index.row() >= hits_.size() || role != Qt::DisplayRole) return {};
  const search::SearchHit& h = hits_.at(index.row());
  return index.column() == 0 ? h.caption : search::HitTypeText(h.kind);
}

QVariant SearchResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? QStringLiteral("名称") : QStringLiteral("类型");
}

void SearchResultModel::clear() {
  beginResetModel();
  hits_.clear();
  endResetModel();
}

void SearchResultModel::append(const QList<search::SearchHit>& hits) {
  // An empty batch returns early because beginInsertRows would get a last row before its first
  // row.
  if (hits.isEmpty()) return;
  const int first = int(hits_.size());
  // With 5 hits loaded and a batch of 3, rows 5 to 7 are announced before the append.
  beginInsertRows({}, first, first + int(hits.size()) - 1);
  hits_.append(hits);
  endInsertRows();
}

// --- The worker: its own connection, opened in its thread (key derivation takes a while) ---

class SearchWorker : public QObject {
 public:
  SearchWorker(QString path, QByteArray key) : path_(std::move(path)), key_(std::move(key)) {}

  db::Database* database() {
    // The connection is opened at most once; after a failure no retry happens until close() clears
    // failed_.
    if (!db_ && !failed_) {
      auto opened = db::Database::open(path_, key_);
      if (opened) {
        db_ = std::move(opened).value();
        // Read once now, while the user is still typing.
        search::SearchService(*db_).warmUp();
      } else {
        failed_ = true;
        qWarning("search: the database could not be opened for searching");
      }
    }
    // Null when opening failed, and the search lambda then skips straight to posting its finish.
    return db_.get();
  }
  void close() {
    db_.reset();
    // Clearing failed_ lets the next database() call try to open the file again.
    failed_ = false;
  }

 private:
  QString path_;
  QByteArray key_;
  std::unique_ptr<db::Database> db_;
  bool failed_ = false;
};

// --- The window ---

SearchWindow::SearchWindow(const QString& databasePath, const QByteArray& key, SearchOpeners openers,
                           QWidget* parent)
    : QWidget(parent, Qt::Window),
      openers_(std::move(openers)),
      databasePath_(databasePath),
      key_(key),
      latest_(std::make_shared<std::atomic<quint64>>(0)) {
  setWindowTitle(QStringLiteral("Velora－查找"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("关键字"), this));
  keyword_ = new QLineEdit(this);
  top->addWidget(keyword_, 1);
  searchButton_ = new QPushButton(QStringLiteral("搜索"), this);
  top->addWidget(searchButton_);
  layout->addLayout(top);
  auto* types = new QHBoxLayout;
  for (search::Category c : search::CategoryOrder()) {
    auto* b = new QCheckBox(search::CategoryCaption(c), this);  // all unchecked when the window opens
    boxes_.append({c, b});
    types->addWidget(b);
    connect(b, &QCheckBox::toggled, this, [this] {
      // Toggling a box restarts the pause only when there is a keyword to search for.
      if (!keyword_->text().trimmed().isEmpty()) typing_->start();
    });
  }
  types->addStretch(1);
  layout->addLayout(types);
  model_ = new SearchResultModel(this);
  view_ = new QTreeView(this);
  view_->setRootIsDecorated(false);
  view_->setUniformRowHeights(true);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setModel(model_);
  view_->header()->resizeSection(0, 300);
  view_->header()->resizeSection(1, 100);
  layout->addWidget(view_, 1);
  resize(460, 420);

  // As the user types: a short pause, then the search; Enter and the button search at once.
  typing_ = new QTimer(this);
  typing_->setSingleShot(true);
  typing_->setInterval(250);
  connect(typing_, &QTimer::timeout, this, &SearchWindow::startSearch);
  // Each edit restarts the single-shot timer, so a search starts 250 ms after the last keystroke.
  connect(keyword_, &QLineEdit::textEdited, typing_, qOverload<>(&QTimer::start));
  connect(keyword_, &QLineEdit::returnPressed, this, &SearchWindow::startSearch);
  connect(searchButton_, &QPushButton::clicked, this, &SearchWindow::startSearch);
  connect(view_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) openHit(index.row());
  });

  thread_ = new QThread(this);
  // The worker has no parent so it can be moved to the thread; the destructor deletes it.
  worker_ = new SearchWorker(databasePath_, key_);
  worker_->moveToThread(thread_);
  thread_->start();
  // Opens the connection in the worker thread right away, so the first search does not wait for
  // it.
  QMetaObject::invokeMethod(worker_, [w = worker_] { w->database(); }, Qt::QueuedConnection);
}

SearchWindow::~SearchWindow() {
  // The stored value differs from the running search's generation, so its cancelled() check turns
  // true.
  latest_->store(std::numeric_limits<quint64>::max());  // the running scan stops at its next row
  QMetaObject::invokeMethod(worker_, [w = worker_] { w->close(); }, Qt::QueuedConnection);
  thread_->quit();
  thread_->wait();
  // Deleted only after wait() returns, when its thread no longer runs.
  delete worker_;
}

void SearchWindow::hideEvent(QHideEvent* event) {
  // Bumping the generation makes the running search's cancelled() true, and onBatch drops its late
  // batches.
  latest_->store(++generation_);  // whatever runs stops
  searching_ = false;
  // Hiding releases the connection; the next search reopens it through database().
  QMetaObject::invokeMethod(worker_, [w = worker_] { w->close(); }, Qt::QueuedConnection);
  QWidget::hideEvent(event);
}

QCheckBox* SearchWindow::box(search::Category category) const {
  for (const auto& b : boxes_)
    if (b.first == category) return b.second;
  // Null for a category that has no box.
  return nullptr;
}

search::Categories SearchWindow::checkedCategories() const {
  search::Categories c;
  for (const auto& b : boxes_)
    if (b.second->isChecked()) c |= b.first;
  return c;
}

void SearchWindow::startSearch() {
  // Stops a pending pause so the timer does not start the same search a second time.
  typing_->stop();
  model_->clear();
  const quint64 generation = ++generation_;
  // The local copy travels with the request; the shared atomic is what the worker thread reads to
  // learn that a newer search has begun.
  latest_->store(generation);
  const QString keyword = keyword_->text().trimmed();
  const search::Categories categories = checkedCategories();
  // An empty keyword or no ticked category leaves the list cleared, reports 0 hits and sends
  // nothing to the worker.
  if (keyword.isEmpty() || !categories) {
    searching_ = false;
    emit searchFinished(0);
    return;
  }
  searching_ = true;
  // The worker thread only reaches the window through this guard, so callbacks posted after the
  // window is gone do nothing.
  QPointer<SearchWindow> self(this);
  auto latest = latest_;
  QMetaObject::invokeMethod(
      worker_,
      [w = worker_, self, latest, generation, keyword, categories] {
        // The same check runs before opening, after each batch and inside the service's scan,
        // which receives it as its stop test.
        auto cancelled = [latest, generation] { return latest->load() != generation; };
        if (cancelled()) return;
        db::Database* db = w->database();
        if (db) {
          search::SearchService service(*db);
          const Status st = service.search(
              keyword, categories,
              [&](const QList<search::SearchHit>& batch) {
                // Returning false tells the service to stop delivering batches.
                if (cancelled()) return false;
                QMetaObject::invokeMethod(
                    self.data(), [self, generation, batch] {
                      if (self) self->onBatch(generation, batch);
                    },
                    Qt::QueuedConnection);
                return true;
              },
              cancelled);
          // A failed status is only logged; the finish is still posted so searchFinished is
          // emitted.
          if (!st) qWarning("search: a type could not be read");
        }
        if (self)
          QMetaObject::invokeMethod(
              self.data(), [self, generation] {
                if (self) self->onFinished(generation);
              },
              Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void SearchWindow::onBatch(quint64 generation, const QList<search::SearchHit>& hits) {
  if (generation != generation_) return;  // a batch of a search given up
  model_->append(hits);
}

void SearchWindow::onFinished(quint64 generation) {
  // A stale finish is ignored so searching_ and the reported count belong to the current search.
  if (generation != generation_) return;
  searching_ = false;
  emit searchFinished(model_->rowCount());
}

void SearchWindow::openHit(int row) {
  // Rows outside the model are ignored.
  if (row < 0 || row >= model_->rowCount()) return;
  const search::SearchHit hit = model_->hit(row);
  switch (hit.kind) {
    case search::HitKind::Task:
      if (openers_.openTask) {
        openers_.openTask(hit.key);
        // Only a task hit hides the window after opening.
        hide();
      }
      return;
    case search::HitKind::Contact:
      if (openers_.openContact) openers_.openContact(hit.key);
      return;
    case search::HitKind::Document: {
      if (!openers_.openDocument) return;
      // A nonzero lockedNode means the document sits under a locked node, so the password is asked
      // first.
      if (hit.lockedNode != 0) {
        std::optional<QString> entry;
        if (openers_.enterPassword) {
          entry = openers_.enterPassword(this);
        } else {
          EnterNodePasswordDialog dialog(this);
          if (dialog.exec() == QDialog::Accepted) entry = dialog.password();
        }
        if (!entry) return;  // Cancel opens nothing
        // Starts as a failure, so when neither a checker nor a connection is available nothing
        // opens.
        Result<bool> right = Result<bool>::fail(QString());
        if (openers_.checkPassword) {
          right = openers_.checkPassword(hit.lockedNode, *entry);
        } else if (auto db = db::Database::open(databasePath_, key_)) {
          docs::DocumentService documents(**db, QString());
          right = documents.checkPassword(hit.lockedNode, *entry);
        }
        // A failed check opens nothing without a message; only a wrong password shows a warning.
        if (!right) return;
        if (!*right) {
          MessageGateway::warn(this, QString::fromUtf16(docs::kWrongPassword));
          return;
        }
      }
      openers_.openDocument(hit.key);
      return;
    }
    case search::HitKind::Saying:
      if (openers_.openLibraryNode) openers_.openLibraryNode(library::Shelf::Sayings, hit.key);
      return;
    case search::HitKind::Article:
      if (openers_.openLibraryNode) openers_.openLibraryNode(library::Shelf::Articles, hit.key);
      return;
    case search::HitKind::Memo:
      if (openers_.openMemo) openers_.openMemo(hit.key);
      return;
  }
}

}  // namespace velora::ui
