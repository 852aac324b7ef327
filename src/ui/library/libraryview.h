#pragma once
// The success library view ("成功资讯"): on the left one tree with the roots "名人名言" (sayings)
// and "推荐资料" (articles) and their folders; on the right a folder's list, the rich-text editor
// of an article (title box, formatting toolbar) or the text box of a saying. New rows and folders,
// saving, renaming, deleting and moving by drag happen here; edits left unsaved are asked about.

#include <QColor>
#include <QFont>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "library/libraryservice.h"

class QAction;
class QActionGroup;
class QLineEdit;
class QListView;
class QMenu;
class QModelIndex;
class QPlainTextEdit;
class QStackedWidget;
class QStandardItem;
class QStandardItemModel;
class QTextCharFormat;
class QTextEdit;
class QToolBar;
class QTreeView;

namespace velora {
class Settings;
}
namespace velora::db {
class Database;
}

namespace velora::ui {

class LibraryTree;

class LibraryView : public QWidget {
  Q_OBJECT
 public:
  // The session's open database, or nullptr while none is open; asked at every reload.
  using DatabaseProvider = std::function<db::Database*()>;
  // config.ini of the session ([TREEVIEW] AUTOEXPAND); may be null.
  using SettingsProvider = std::function<Settings*()>;

  enum class Page { List, Article, Saying };
  enum class ViewStyle { LargeIcons = 0, SmallIcons = 1, List = 2, Details = 3 };
  enum class Action {
    // Toolbar
    New, NewFolder, Save, Delete, View, Search, News, Downloads, Media, Safe, Shutdown, Privacy,
    // Tree menu
    TreeNew, TreeNewFolder, TreeDelete, TreeRename, ExpandAll, CollapseAll, AutoExpand,
    // List menu (the view styles are shared with "查看")
    ListNew, ListNewFolder, ListOpen, ListDelete, LargeIcons, SmallIcons, ListStyle, Details, ListRename,
    // Editors
    Undo, Cut, Copy, Paste, Font, Color, Bold, Italic, Underline, AlignLeft, AlignCenter, AlignRight, Bullets,
    SayingUndo, SayingCut, SayingCopy, SayingPaste,
    Count
  };

  explicit LibraryView(DatabaseProvider database, SettingsProvider settings = {},
                       library::LibraryService::Clock clock = {}, QWidget* parent = nullptr);
  ~LibraryView() override;

  QAction* action(Action id) const;
  library::LibraryService* service() const { return service_.get(); }

  // Builds both trees anew from the session's database and selects the first root.
  void reload();
  // The session closes: an unsaved edit is asked about, then everything shown is dropped.
  void clearSession();

  // Selects a node (key 0: the shelf's root). False when there is no such node.
  bool selectNode(library::Shelf shelf, qint64 key);
  struct NodeRef {
    library::Shelf shelf;
    qint64 key;
  };
  std::optional<NodeRef> currentNode() const;
  Page page() const;
  bool isModified() const { return modified_; }

  // The toolbar's and menus' commands.
  bool save();
  void newItem();
  void newFolder();
  void deleteFromToolbar();
  void deleteListSelection();  // the list menu's "删除"
  // A node dropped on a folder (or root) of its own tree: the checks, the question, the move.
  bool moveNode(library::Shelf shelf, qint64 key, qint64 targetFolder);
  // Several nodes (list rows) at once, after one question; returns how many moved.
  int moveNodes(library::Shelf shelf, const QList<qint64>& keys, qint64 targetFolder);
  void setViewStyle(ViewStyle style);
  // A header click: that column, the direction flipped.
  void sortList(int column);
  int sortColumn() const { return sortColumn_; }
  Qt::SortOrder sortOrder() const { return sortOrder_; }
  ViewStyle viewStyle() const { return style_; }
  void setAutoExpand(bool on);
  bool autoExpand() const { return autoExpand_; }

  // Font and colour dialogs, replaceable by tests.
  using FontChooser = std::function<std::optional<QFont>(const QFont& current)>;
  using ColorChooser = std::function<std::optional<QColor>(const QColor& current)>;
  void setFontChooser(FontChooser chooser) { fontChooser_ = std::move(chooser); }
  void setColorChooser(ColorChooser chooser) { colorChooser_ = std::move(chooser); }

  QTreeView* tree() const;
  QStandardItemModel* treeModel() const { return treeModel_; }
  QStandardItemModel* listModel() const { return listModel_; }
  QTreeView* listDetails() const { return listDetails_; }
  QListView* listIcons() const { return listIcons_; }
  QLineEdit* titleEdit() const { return titleEdit_; }
  QTextEdit* articleEdit() const { return articleEdit_; }
  QPlainTextEdit* sayingEdit() const { return sayingEdit_; }
  QMenu* treeMenu() const { return treeMenu_; }
  QMenu* listMenu() const { return listMenu_; }
  QStandardItem* itemOf(library::Shelf shelf, qint64 key) const;

 signals:
  void searchRequested();
  void webPageRequested(int which);  // 0 news, 1 downloads, 2 media
  void passwordSafeRequested();
  void timedShutdownRequested();
  void privacyLockRequested();

 private:
  void buildActions();
  void buildLayout();
  void buildShelf(library::Shelf shelf, QStandardItem* root);
  QStandardItem* rootItem(library::Shelf shelf) const;
  void onCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
  void present(QStandardItem* item);
  void fillList(QStandardItem* folder);
  void setModified(bool on);
  void updateActions();
  bool leaveCurrent();  // asks about unsaved edits; always lets go
  QStandardItem* selectedItem() const;
  QStandardItem* parentForNew() const;
  QStandardItem* addNode(QStandardItem* parent, const library::LibNode& node);
  void removeNode(QStandardItem* item);
  bool deleteNode(QStandardItem* item);
  QList<QStandardItem*> selectedListNodes() const;
  void onTreeItemChanged(QStandardItem* item);
  void onListItemChanged(QStandardItem* item);
  void openListRow(const QModelIndex& index);
  void applyCharFormat(const std::function<void(QTextCharFormat&)>& change);
  void chooseFont();
  void chooseColor();
  void toggleBullets(bool on);
  void setAlignment(Qt::Alignment alignment);
  void syncFormatActions();
  void treeDropped(const QModelIndex& source, const QModelIndex& target);

  DatabaseProvider database_;
  SettingsProvider settings_;
  library::LibraryService::Clock clock_;
  db::Database* db_ = nullptr;
  std::unique_ptr<library::LibraryService> service_;
  QList<QAction*> actions_;
  QActionGroup* styleGroup_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QMenu* treeMenu_ = nullptr;
  QMenu* listMenu_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  LibraryTree* tree_ = nullptr;
  QStandardItemModel* treeModel_ = nullptr;
  QStandardItemModel* listModel_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QStackedWidget* listStack_ = nullptr;
  QTreeView* listDetails_ = nullptr;
  QListView* listIcons_ = nullptr;
  QLineEdit* titleEdit_ = nullptr;
  QTextEdit* articleEdit_ = nullptr;
  QPlainTextEdit* sayingEdit_ = nullptr;
  FontChooser fontChooser_;
  ColorChooser colorChooser_;
  ViewStyle style_ = ViewStyle::Details;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  QStandardItem* shown_ = nullptr;  // the node whose page is on the right
  QStandardItem* listed_ = nullptr;  // the folder whose children the list shows
  bool modified_ = false;
  bool loading_ = false;
  bool autoExpand_ = false;
};

}  // namespace velora::ui
