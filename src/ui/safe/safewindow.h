#pragma once
// The safe window "密码保险箱": records grouped by category under "密码箱子". The tree shows title,
// user name and address only; a password leaves the database only through "复制密码".

#include "safe/safeservice.h"

#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QModelIndex;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

namespace velora {
class Shell;
namespace db {
class Database;
}
}  // namespace velora

namespace velora::ui {

class ClipboardGuard;
class SafeRecordDialog;

class SafeWindow : public QWidget {
  Q_OBJECT
 public:
  enum class Action { Connect, CopyPassword, Open, Delete, Add, Cancel };
  // Item data: the record id of a record node.
  static constexpr int kIdRole = Qt::UserRole + 1;

  using DatabaseSource = std::function<db::Database*()>;
  SafeWindow(DatabaseSource database, Shell& shell, ClipboardGuard& clipboard, QWidget* parent = nullptr);
  ~SafeWindow() override;

  // Rebuilds the tree from the database and shows the window.
  void present();
  // Hides the window and its record dialog and drops every record from memory.
  void lock();

  void addRecord();
  void openSelected();
  void deleteSelected();
  void connectSelected();
  void copySelectedPassword();

  QTreeView* tree() const { return tree_; }
  QStandardItemModel* model() const { return model_; }
  QAction* action(Action a) const;
  QMenu* contextMenu() const { return menu_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* copyButton() const { return copy_; }
  QPushButton* closeButton() const { return close_; }
  SafeRecordDialog* recordDialog() const;  // nullptr until first used
  // The record id of the selected node; -1 when none or not a record.
  qint64 selectedId() const;
  // The tree node of a record (nullptr when absent), and the category node of a text.
  QStandardItem* recordItem(qint64 id) const;
  QStandardItem* categoryItem(const QString& category) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void reload();
  void updateActions();
  void showMenu(const QPoint& pos);
  void recordSaved(const safe::SafeEntry& entry, qint64 previousId);
  QStandardItem* rootItem() const;
  QStandardItem* ensureCategory(const QString& category);
  void dropEmptyCategory(QStandardItem* category);
  SafeRecordDialog* dialog();
  std::optional<safe::SafeService> service();

  DatabaseSource database_;
  Shell& shell_;
  ClipboardGuard& clipboard_;
  QTreeView* tree_;
  QStandardItemModel* model_;
  QMenu* menu_;
  QMap<Action, QAction*> actions_;
  QPushButton* add_;
  QPushButton* copy_;
  QPushButton* close_;
  QPointer<SafeRecordDialog> dialog_;
};

}  // namespace velora::ui
