#pragma once
// The documents view ("日记资料"): on the left the month calendar marking the days with articles,
// above the tabs "分类" (the folder tree) and "标签" (the document labels); on the right the list of
// a folder's children, a calendar day's articles or a label's articles, in four view styles and
// sortable by its headers. Folders are made, renamed, moved by dragging, protected by node passwords
// and deleted here; articles are opened, made and imported through the host's editor slots, and
// the view follows what the editors store.

#include <QDateTime>
#include <QSet>
#include <QStandardItemModel>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "common/result.h"

class QAbstractItemView;
class QAction;
class QActionGroup;
class QLabel;
class QListView;
class QMenu;
class QMimeData;
class QStackedWidget;
class QStandardItem;
class QTabWidget;
class QToolBar;
class QTreeView;

namespace velora::docs {
struct DocNode;
}

namespace velora::ui {

class DocumentHost;
class MonthCalendar;

enum DocRole {
  DocIdRole = Qt::UserRole + 1,  // qint64; 0 for the root
  DocKindRole,                   // int: 1 folder (and the root), 2 article
  DocImageRole,                  // int: the display state (see docicons.h)
  DocPositionRole,               // int: folder lists, the row's place among the folder's children
  DocCreatedRole,                // QDateTime
  DocUpdatedRole,                // QDateTime
};

// What a drag of document nodes or list rows carries.
struct DocDrag {
  enum Source { Tree = 0, List = 1 };
  Source source = Tree;
  QList<qint64> ids;
  quint64 owner = 0;  // the view the drag started in; drops from elsewhere are refused

  static QString mimeType();
  QMimeData* toMime() const;
  static std::optional<DocDrag> fromMime(const QMimeData* data);
};

// The tree and the list: standard items whose renames and drags the view decides.
class DocItemModel : public QStandardItemModel {
 public:
  struct Hooks {
    std::function<bool(qint64 id, const QString& text)> rename;
    std::function<QMimeData*(const QList<qint64>& ids)> startDrag;
    std::function<bool(const QMimeData* data, const QModelIndex& target)> canDrop;
    std::function<bool(const QMimeData* data, const QModelIndex& target)> drop;
  };
  using QStandardItemModel::QStandardItemModel;
  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 private:
  Hooks hooks_;
};

class DocumentView : public QWidget {
  Q_OBJECT
 public:
  using Clock = std::function<QDateTime()>;

  // Dialogs and the word converter, replaceable in tests; unset ones get the real thing.
  struct Hooks {
    // A file to read or to write (Qt filter form); empty when cancelled. The save dialog does not
    // ask about overwriting.
    std::function<QString(QWidget* owner, const QString& title, const QString& filter)> openFile;
    std::function<QString(QWidget* owner, const QString& title, const QString& filter)> saveFile;
    // "节点密码" with "密码：": the entry, or nothing when cancelled.
    std::function<std::optional<QString>(QWidget* owner)> enterPassword;
    // "节点密码" with "密码：" and "密码确认：": both entries, or nothing when cancelled.
    std::function<std::optional<std::pair<QString, QString>>(QWidget* owner)> newPassword;
    std::function<bool()> wordConverterAvailable;
    // Converts a word-processor file into `outDir`; the HTML file written.
    std::function<Result<QString>(const QString& file, const QString& outDir)> convertWord;
  };

  enum class ListMode { Folder, Calendar, Label };
  enum class ViewStyle { LargeIcons = 0, SmallIcons = 1, List = 2, Details = 3 };
  enum class Action {
    // Toolbar
    NewArticle, NewFolder, Delete, View, Search, Today, News, Downloads, Media, Safe, Shutdown, Privacy,
    // Tree menu
    TreeNewArticle, TreeNewFolder, TreeSetPassword, TreeLock, TreeClearPassword, ImportHtml, ImportWord, ExportHtml,
    TreeDelete, TreeRename, ExpandAll, CollapseAll, AutoExpand,
    // List menu (the view styles are shared with the toolbar's "查看")
    ListNewArticle, ListNewFolder, ListOpen, ListDelete, LargeIcons, SmallIcons, ListStyle, Details, ListRename,
    Count
  };

  explicit DocumentView(DocumentHost& host, Clock clock = {}, QWidget* parent = nullptr);
  ~DocumentView() override;

  void setHooks(Hooks hooks);

  // --- Operations for the shell ---
  // Everything anew as at the start of a session: every protected node locked, tree, labels, the
  // calendar's month.
  void reload();
  // The session ended: the view drops every title it shows until reload() brings the next one.
  // Without a session (the host has no services) every command does nothing.
  void clearSession();
  // Root "标签" and one child per document label (also each time the view is shown).
  void reloadLabels();
  void goToToday();       // "到今日"
  void deleteSelection();  // toolbar "删除": the list's selected rows, else the tree's node
  void newArticle();      // "新文章", "新建文章"
  void newFolder();       // "新组", "新类型", "新建类型": the new folder is selected and its caption edited

  // --- Tree ---
  // The node of a document (the root for 0); invalid when it is not in the tree.
  QModelIndex indexOfId(qint64 id) const;
  qint64 selectedNodeId() const;  // −1 without a selection
  // Selects a node as a click does (a locked one asks for its password); false when refused.
  bool selectNode(qint64 id);
  // Expands a node as a click does (a locked folder asks for its password).
  void expandNode(qint64 id);
  bool renameNode(qint64 id, const QString& text);  // what both in-place edits end in
  void renameTreeNode();                            // starts the in-place edit
  void deleteTreeNode();                            // tree menu "删除"
  void setNodePassword();                           // "设置保护密码"
  void lockNode();                                  // "节点密码保护"
  void clearNodePassword();                         // "取消密码保护"
  void importHtml();
  void importWordFile(const QString& file);
  void importWord();
  void exportHtml();
  void expandAll();  // "全部展开": locked folders stay shut
  void collapseAll();
  void setAutoExpand(bool on);  // "自动展开", written to [TREEVIEW] AUTOEXPAND
  bool autoExpand() const { return autoExpand_; }

  // --- List ---
  ListMode listMode() const { return listMode_; }
  bool showsResults() const { return results_; }  // the calendar found articles
  qint64 listedFolder() const { return listedFolder_; }
  void listFolder(qint64 id);
  // The calendar's articles of a day, or of its whole month.
  void showCalendarResults(const QDate& day, bool wholeMonth = false);
  void showLabel(const QString& label);
  QList<qint64> selectedListIds() const;  // in list order
  void openListRow();     // "打开" and the double-click
  void deleteListRows();  // list "删除"
  void renameListRow();
  void headerClicked(int column);
  void sortList(int column, bool ascending);
  int sortColumn() const { return sortColumn_; }
  bool sortAscending() const { return sortAscending_; }
  void setViewStyle(ViewStyle style);
  ViewStyle viewStyle() const { return style_; }

  // --- Dragging (the models hand drops over; tests call these directly) ---
  DocDrag dragFromTree() const;  // the selected node
  DocDrag dragFromList(const QList<qint64>& ids) const;
  bool canDrop(const DocDrag& drag, qint64 target, bool onList) const;
  bool drop(const DocDrag& drag, qint64 target, bool onList);

  void updateActions();

  // Controls, for the owner's wiring and for tests.
  QAction* action(Action a) const { return actions_[int(a)]; }
  QToolBar* toolBar() const { return toolBar_; }
  QMenu* treeMenu() const { return treeMenu_; }
  QMenu* listMenu() const { return listMenu_; }
  QMenu* viewMenu() const { return viewMenu_; }
  QTabWidget* tabs() const { return tabs_; }
  MonthCalendar* calendar() const { return calendar_; }
  QLabel* monthCaption() const { return monthCaption_; }
  QTreeView* tree() const { return tree_; }
  QTreeView* labelTree() const { return labelTree_; }
  QStandardItemModel* treeModel() const { return treeModel_; }
  QStandardItemModel* labelModel() const { return labelModel_; }
  QStandardItemModel* listModel() const { return listModel_; }
  QTreeView* detailsView() const { return details_; }
  QListView* iconView() const { return icons_; }
  QAbstractItemView* currentListView() const;

 signals:
  // Toolbar buttons that belong to other windows (disabled until the owner enables them).
  void searchRequested();
  void webPageRequested(int which);  // 0 "在线资讯", 1 "资料下载", 2 "视听下载"
  void passwordSafeRequested();
  void timedShutdownRequested();
  void privacyLockRequested();
  // The view deleted these documents (a folder with everything below it) or renamed one: open
  // editor windows of them may follow.
  void documentsDeleted(const QList<qint64>& ids);
  void documentRenamed(qint64 id, const QString& title);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildActions();
  QWidget* buildLeft();
  QWidget* buildRight();
  void configureIconView();

  QDateTime now() const;
  QStandardItem* itemOf(qint64 id) const;
  QStandardItem* makeNodeItem(const docs::DocNode& node);
  int imageFor(const docs::DocNode& node) const;
  void setItemImage(QStandardItem* item, int image);
  void showImage(qint64 id, int image);  // the tree node and its list rows
  qint64 idOf(const QModelIndex& index) const;
  int imageOf(const QModelIndex& index) const;
  bool isFolder(const QStandardItem* item) const;
  bool inSubtree(qint64 node, qint64 ancestor) const;  // node lies in ancestor's subtree (or is it)
  qint64 targetFolder() const;                         // for new articles and imports

  void rebuildTree();
  void onTreeCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
  void onTreeExpanded(const QModelIndex& index);
  void onTreeClicked(const QModelIndex& index);
  void onTreeDoubleClicked(const QModelIndex& index);
  void onListDoubleClicked(const QModelIndex& index);
  void onLabelCurrentChanged(const QModelIndex& current);
  void onCalendarDate(const QDate& date);
  void showTreeMenu(const QPoint& pos);
  void showListMenu(const QPoint& pos);

  // The password dialog and the check; a wrong entry says so, Cancel is silent.
  std::optional<QString> askNodePassword(qint64 id);
  void collapseSubtree(const QModelIndex& index);
  void removeWorkingFiles();
  void refreshMarks(int year, int month);
  void refreshList();
  void setListColumns(const QStringList& captions, const QList<int>& widths);
  void appendListRow(const QString& caption, int image, qint64 id, int kind, const QDateTime& created,
                     const QDateTime& updated, int position);
  void moveItem(qint64 id, qint64 target, bool first);
  void removeNodes(const QList<qint64>& ids);
  void forgetSubtree(QStandardItem* item);
  bool deleteNode(qint64 id);
  void reportFailure(const QString& error);

  void onDocumentStored(qint64 id, qint64 folder, const QString& title, bool created, bool moved);
  void onDocumentDeleted(qint64 id);
  void onTreeChanged();

  static constexpr int kSpareAfterShowMs = 1500;
  DocumentHost& host_;
  Clock clock_;
  Hooks hooks_;

  QToolBar* toolBar_ = nullptr;
  std::array<QAction*, int(Action::Count)> actions_{};
  QActionGroup* styleGroup_ = nullptr;
  QMenu* treeMenu_ = nullptr;
  QMenu* listMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;

  MonthCalendar* calendar_ = nullptr;
  QLabel* monthCaption_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QTreeView* tree_ = nullptr;
  QTreeView* labelTree_ = nullptr;
  DocItemModel* treeModel_ = nullptr;
  QStandardItemModel* labelModel_ = nullptr;
  DocItemModel* listModel_ = nullptr;
  QStackedWidget* listStack_ = nullptr;
  QTreeView* details_ = nullptr;
  QListView* icons_ = nullptr;

  QHash<qint64, QStandardItem*> items_;  // id → tree item (the root under 0)
  QSet<qint64> opened_;                   // protected nodes opened in this session
  ListMode listMode_ = ListMode::Folder;
  qint64 listedFolder_ = 0;
  QDate resultsDay_;
  bool resultsWholeMonth_ = false;
  QString listedLabel_;
  bool results_ = false;
  int marksYear_ = 0;
  int marksMonth_ = 0;
  ViewStyle style_ = ViewStyle::Details;
  int sortColumn_ = 2;
  bool sortAscending_ = true;
  bool autoExpand_ = false;
  int guard_ = 0;  // programmatic tree changes: no password questions, no listing
};

}  // namespace velora::ui
