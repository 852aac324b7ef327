#pragma once
// "Velora－查找": a keyword, the type boxes and the hits by name and type. The scan runs in a worker
// thread on its own connection to the user's database, so the window stays responsive; hits stream
// in as batches, and a new keyword cancels the search still running.

#include "common/result.h"
#include "library/libraryservice.h"
#include "search/searchservice.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QThread;
class QTimer;
class QTreeView;

namespace velora::ui {

// How a hit is opened; main.cpp fills these from the subsystems. A missing member leaves that
// kind of hit unopened.
struct SearchOpeners {
  std::function<void(qint64 taskId)> openTask;       // the task editor, modal
  std::function<void(qint64 contactKey)> openContact;  // the contact editor, modal
  std::function<void(qint64 documentId)> openDocument;  // the article's editor window
  std::function<void(library::Shelf shelf, qint64 key)> openLibraryNode;
  std::function<void(qint64 memoKey)> openMemo;
  // A locked article: the "节点密码" entry (nullopt on Cancel) and its check against the node.
  // Defaults: the documents' entry dialog; DocumentService::checkPassword on the window's connection.
  std::function<std::optional<QString>(QWidget* owner)> enterPassword;
  std::function<Result<bool>(qint64 nodeId, const QString& entry)> checkPassword;
};

class SearchResultModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void clear();
  void append(const QList<search::SearchHit>& hits);
  const search::SearchHit& hit(int row) const { return hits_.at(row); }

 private:
  QList<search::SearchHit> hits_;
};

class SearchWorker;

class SearchWindow : public QWidget {
  Q_OBJECT
 public:
  // Opens its own connection to the database at `databasePath` with `key` in the worker thread.
  SearchWindow(const QString& databasePath, const QByteArray& key, SearchOpeners openers, QWidget* parent = nullptr);
  ~SearchWindow() override;

  QLineEdit* keywordEdit() const { return keyword_; }
  QPushButton* searchButton() const { return searchButton_; }
  QCheckBox* box(search::Category category) const;
  QTreeView* resultView() const { return view_; }
  SearchResultModel* results() const { return model_; }
  bool isSearching() const { return searching_; }
  const QByteArray& databaseKey() const { return key_; }

  // "搜索": clears the list and starts a search of the trimmed keyword in the checked types.
  void startSearch();
  // Opens the hit in its own view or editor (a double-click on its row).
  void openHit(int row);

 signals:
  void searchFinished(int hits);

 protected:
  // A hidden window keeps no connection: a change of password re-keys the file, which no other
  // connection may hold open then.
  void hideEvent(QHideEvent* event) override;

 private:
  void onBatch(quint64 generation, const QList<search::SearchHit>& hits);
  void onFinished(quint64 generation);
  search::Categories checkedCategories() const;

  SearchOpeners openers_;
  QString databasePath_;
  QByteArray key_;
  QLineEdit* keyword_ = nullptr;
  QPushButton* searchButton_ = nullptr;
  QList<QPair<search::Category, QCheckBox*>> boxes_;
  QTreeView* view_ = nullptr;
  SearchResultModel* model_ = nullptr;
  QTimer* typing_ = nullptr;
  QThread* thread_ = nullptr;
  SearchWorker* worker_ = nullptr;
  std::shared_ptr<std::atomic<quint64>> latest_;
  quint64 generation_ = 0;
  bool searching_ = false;
};

}  // namespace velora::ui
