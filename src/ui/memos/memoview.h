#pragma once
// The memo view ("备忘录"): the memo tree grouped by age under a label filter, and the edit area
// (label box, a small edit toolbar and the memo box) for the selected memo. The data lives in a
// MemoService over the session's database; turning a memo into a task or an article goes through
// callbacks the subsystem supplies.

#include "memos/memoservice.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTextEdit;
class QToolButton;
class QTreeView;

namespace velora::db {
class Database;
}

namespace velora::ui {

class MemoTreeModel;

class MemoView : public QWidget {
  Q_OBJECT
 public:
  using DatabaseProvider = std::function<db::Database*()>;
  // Opens the task editor for a new task from the memo (modal); true when the task was stored
  // (and the memo with it deleted).
  using TaskConverter = std::function<bool(qint64 key, const QString& text)>;
  // Opens an article editor on the memo's page (not modal); the memo goes when the article is
  // stored, which the subsystem reports through memoRemoved().
  using ArticleConverter = std::function<void(qint64 key, const QString& page)>;

  enum class Action {
    New, Save, Delete, Search, News, Downloads, Media, Safe, Shutdown, Privacy,  // toolbar
    PopupNew, PopupDelete, ToTask, ToArticle,                                   // pop-up
    Undo, Cut, Copy, Paste,                                                      // edit toolbar
    Count
  };

  explicit MemoView(DatabaseProvider database, memos::MemoService::Clock clock = {}, QWidget* parent = nullptr);
  ~MemoView() override;

  void setTaskConverter(TaskConverter c) { toTask_ = std::move(c); }
  void setArticleConverter(ArticleConverter c) { toArticle_ = std::move(c); }
  memos::MemoService* service() const { return service_.get(); }

  // Builds the label menu and the tree from the session's database (the filter back to "全部").
  void reload();
  // Drops what the last session showed.
  void clearSession();

  // Commands.
  void newMemo();
  bool save();
  void deleteSelected();
  void convertToTask();
  void convertToArticle();
  // "全部" or a label name; asks about unsaved changes first. False when the filter stayed.
  bool setLabelFilter(const QString& label);
  QString labelFilter() const { return filter_; }
  void rebuildLabelMenu();
  // Asks "是否保存已修改的数据？" when the edit area holds changes; Yes saves.
  void offerToSave();

  // A memo stored elsewhere (the sticky note): its node goes first under "今日" when the filter
  // shows it. The edit area is left alone.
  void memoAdded(qint64 key);
  // A memo deleted elsewhere (turned into a task or an article): its node goes.
  void memoRemoved(qint64 key);

  bool selectMemo(qint64 key);
  qint64 selectedKey() const;   // 0 when no memo node is selected
  qint64 editedKey() const { return editedKey_; }
  bool isNewMemo() const { return newMemo_; }
  bool isModified() const { return modified_; }
  bool editAreaVisible() const;

  QAction* action(Action a) const { return actions_[int(a)]; }
  QTreeView* treeView() const { return tree_; }
  MemoTreeModel* model() const { return model_; }
  QToolButton* labelHeader() const { return labelHeader_; }
  QMenu* labelMenu() const { return labelMenu_; }
  QMenu* popupMenu() const { return popup_; }
  QLineEdit* labelBox() const { return labels_; }
  QPushButton* browseButton() const { return browse_; }
  QTextEdit* memoBox() const { return memo_; }

 signals:
  void searchRequested();
  void passwordSafeRequested();
  void timedShutdownRequested();
  void privacyLockRequested();

 private:
  void buildUi();
  void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
  void loadSelection(const QModelIndex& index);
  void showEditArea(bool show);
  void setLoading(bool loading);
  void markModified();
  void pickLabels();
  void updatePopup();
  bool askSaveAndLeave();
  // "标签：全部 >>" until a label is chosen from the menu.
  void setHeader(const QString& chosen = {});
  QWidget* dialogOwner();
  bool ensureService();

  DatabaseProvider database_;
  memos::MemoService::Clock clock_;
  db::Database* db_ = nullptr;
  std::unique_ptr<memos::MemoService> service_;
  TaskConverter toTask_;
  ArticleConverter toArticle_;
  QString filter_;
  qint64 editedKey_ = 0;  // the memo the edit area holds; 0 for none or a new one
  bool newMemo_ = false;
  bool modified_ = false;
  bool loading_ = false;
  bool switching_ = false;

  QAction* actions_[int(Action::Count)] = {};
  MemoTreeModel* model_ = nullptr;
  QTreeView* tree_ = nullptr;
  QToolButton* labelHeader_ = nullptr;
  QMenu* labelMenu_ = nullptr;
  QMenu* popup_ = nullptr;
  QWidget* editArea_ = nullptr;
  QLineEdit* labels_ = nullptr;
  QPushButton* browse_ = nullptr;
  QTextEdit* memo_ = nullptr;
};

}  // namespace velora::ui
