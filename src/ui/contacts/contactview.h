#pragma once
// The contact view ("人脉"): on the left the "分组" tab (the four quick lists above the group tree)
// and the "标签" tab (the contact labels), with the pinyin-initial search box below them; on the
// right the list (a group's members, or the rows of a quick list, a label, the search or the letter
// bar) in four view styles, sortable by its headers, with the letter bar below it. Groups and
// contacts are made, renamed, moved by dragging and deleted here; the contact editor, the desktop's
// mail program and the save-file dialog are reached through hooks the owner sets.

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "contacts/contactservice.h"

class QAbstractItemView;
class QAction;
class QActionGroup;
class QLineEdit;
class QListView;
class QMenu;
class QMimeData;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeView;

namespace velora {
class Settings;
}
namespace velora::db {
class Database;
}

namespace velora::ui {

class ContactTreeModel;
class ContactListModel;
struct ContactDrag;

class ContactView : public QWidget {
  Q_OBJECT
 public:
  // The session's open database, or nullptr while none is open; asked at every reload, so a user
  // switch or a restore is picked up by the next reload().
  using DatabaseProvider = std::function<db::Database*()>;
  // config.ini of the session ([USERSET] showcount/monthcount, [TREEVIEW] AUTOEXPAND); may be null.
  using SettingsProvider = std::function<Settings*()>;
  // The contact editor, modal: a contact (key > 0), or a new contact (key 0) placed in `group`
  // (0: the root). Returns the key it saved, or nothing when it was closed unsaved.
  using EditorOpener = std::function<std::optional<qint64>(qint64 key, qint64 group)>;
  // The editor without blocking ("打开"); the owner calls contactSaved() when it saves. Unset: the
  // modal opener is used.
  using ModelessOpener = std::function<void(qint64 key)>;
  // Opens an address ("mailto:…") with the desktop's default program.
  using AddressOpener = std::function<void(const QString& address)>;
  // The save-file dialog of "导出名片", offered the contact's name: the chosen path, or empty.
  using SaveFileDialog = std::function<QString(const QString& suggestedName)>;

  enum class ListMode { Group, Query };
  enum class ViewStyle { LargeIcons = 0, SmallIcons = 1, List = 2, Details = 3 };
  enum class Action {
    // Toolbar
    NewContact, NewGroup, Delete, View, Search, News, Downloads, Media, Safe, Shutdown, Privacy,
    // Tree menu
    TreeNewContact, TreeNewGroup, TreeMail, TreeExportCard, TreeDelete, TreeRename, ExpandAll, CollapseAll,
    AutoExpand,
    // List menu (the four view styles are shared with the toolbar's "查看")
    ListNewContact, ListNewGroup, ListMail, ListOpen, ListDelete, LargeIcons, SmallIcons, ListStyle, Details,
    ListRename,
    Count
  };

  explicit ContactView(DatabaseProvider database, SettingsProvider settings = {},
                       contacts::ContactService::Clock clock = {}, QWidget* parent = nullptr);
  ~ContactView() override;

  void setEditorOpener(EditorOpener opener) { opener_ = std::move(opener); }
  void setModelessOpener(ModelessOpener opener) { modeless_ = std::move(opener); }
  void setAddressOpener(AddressOpener opener) { addressOpener_ = std::move(opener); }
  void setSaveFileDialog(SaveFileDialog dialog) { saveFileDialog_ = std::move(dialog); }

  // The service the view shows (nullptr before the first reload or without a database). The editor
  // may save through it; contactSaved() then brings the view in step.
  contacts::ContactService* service() const { return service_.get(); }

  // LoadContactTree with the quick-list counts and the labels: after an import, a user switch, a
  // restore. The selected node is kept by key, the list refilled.
  void reload();
  // LoadContactLabels: root "标签" and the contact labels (also each time the view is shown).
  void reloadLabels();
  // The editor saved `key` (opened from here or elsewhere): its node is read again (a new contact
  // appears in its group), the list and the counts follow, and the labels are read again.
  void contactSaved(qint64 key);

  // The group a new contact goes into: the selected tree node when it is a group (the root: 0), a
  // selected contact's group, 0 without a selection.
  qint64 selectedGroupKey() const;
  qint64 selectedNodeKey() const;  // −1 without a selection
  bool selectNode(qint64 key);     // selects (and shows) a tree node; a group fills the list

  // --- The list ---
  ListMode listMode() const { return listMode_; }
  qint64 shownGroup() const { return shownGroup_; }  // group mode: the group listed
  QList<qint64> selectedListKeys() const;            // in list order
  void showQuickList(contacts::QuickList list);
  void showLabel(const QString& label);
  void searchPinyin(const QString& pattern);  // "查看"; an empty pattern changes nothing
  void showLetter(QChar letter);              // the letter bar; a null QChar is "全部"
  void setViewStyle(ViewStyle style);
  ViewStyle viewStyle() const { return style_; }
  // A header click: the column, flipping the direction (the first click after a fill descending).
  void headerClicked(int column);
  // "排序": ascending by the column.
  void sortList(int column);
  int sortColumn() const { return sortColumn_; }
  bool sortAscending() const { return sortAscending_; }

  // --- Commands ---
  void newContact();    // "新建人脉", "新人脉"
  void newGroup();      // "新建组", "新组": the new group is selected and its name edited
  void deleteSelected();  // toolbar "删除" and the main window's: the list's selection, else the tree's
  void deleteTreeNode();  // tree menu "删除"
  void deleteListRows();  // list menu "删除"
  void renameTreeNode();  // starts the in-place edit
  void renameListRow();
  bool renameNode(qint64 key, const QString& name);  // what both edits end in
  void mailTreeNode();    // "给此人发邮件"
  void mailListRow();
  void openListRow();     // "打开"
  void exportCard();      // "导出名片" of the selected contact node
  void setAutoExpand(bool on);  // "自动展开", written to [TREEVIEW] AUTOEXPAND
  bool autoExpand() const { return autoExpand_; }
  // A drop, as the models hand it over (tests call it directly).
  bool canDrop(const ContactDrag& drag, qint64 target, bool onList) const;
  bool drop(const ContactDrag& drag, qint64 target, bool onList);
  // The payload of a drag that starts in this view now.
  ContactDrag dragFromTree(const QList<qint64>& keys) const;
  ContactDrag dragFromList(const QList<qint64>& keys) const;

  // The menus' enable states follow the selections; this brings them in step at once.
  void updateActions();

  // Controls, for the owner's wiring and for tests.
  QAction* action(Action a) const { return actions_[int(a)]; }
  QToolBar* toolBar() const { return toolBar_; }
  QMenu* treeMenu() const { return treeMenu_; }
  QMenu* listMenu() const { return listMenu_; }
  QMenu* sortMenu() const { return sortMenu_; }
  QMenu* viewMenu() const { return viewMenu_; }
  QTabWidget* tabs() const { return tabs_; }
  QTreeView* quickTree() const { return quickTree_; }
  QTreeView* groupTree() const { return groupTree_; }
  QTreeView* labelTree() const { return labelTree_; }
  QStandardItemModel* quickModel() const { return quickModel_; }
  QStandardItemModel* labelModel() const { return labelModel_; }
  ContactTreeModel* treeModel() const { return treeModel_; }
  ContactListModel* listModel() const { return listModel_; }
  QTreeView* detailsView() const { return details_; }
  QListView* iconView() const { return icons_; }
  QAbstractItemView* currentListView() const;
  QLineEdit* pinyinEdit() const { return pinyinEdit_; }
  QPushButton* pinyinButton() const { return pinyinButton_; }
  const QList<QToolButton*>& letterButtons() const { return letterButtons_; }  // "全部", "A" … "Z"

 signals:
  // Contacts were deleted, renamed or saved: the schedule's birthdays and appointments follow.
  void scheduleChanged();
  // Toolbar buttons that belong to other windows (disabled until the owner enables them).
  void searchRequested();
  void webPageRequested(int which);  // 0 "在线资讯", 1 "资料下载", 2 "视听下载"
  void passwordSafeRequested();
  void timedShutdownRequested();
  void privacyLockRequested();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildActions();
  QWidget* buildLeft();
  QWidget* buildRight();
  QTreeView* makeSideTree(const QString& name);
  void configureIconView();

  contacts::ContactService* currentService();
  contacts::QuickListSettings quickSettings() const;
  void recountQuickLists();
  void refreshQuickCaption(int row, int count);

  void fillFromGroupTree();
  void fillFromQuickTree();
  void fillFromLabelTree();
  void fillGroup(qint64 key);
  void fillQuery(QList<contacts::ContactListRow> rows);
  void refillAfterChange();
  void onGroupCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
  void onTreeDoubleClicked(const QModelIndex& index);
  void onListDoubleClicked(const QModelIndex& index);
  void showTreeMenu(const QPoint& pos);
  void showListMenu(const QPoint& pos);
  void openEditor(qint64 key, qint64 group);
  void mailContact(const contacts::ContactEntry* entry);
  void removeDeleted(const QList<qint64>& removed, qint64 selectAfter);
  void reportFailure(const QString& error);
  void updateListName(qint64 key);

  DatabaseProvider provider_;
  SettingsProvider settings_;
  contacts::ContactService::Clock clock_;
  std::unique_ptr<contacts::ContactService> service_;
  EditorOpener opener_;
  ModelessOpener modeless_;
  AddressOpener addressOpener_;
  SaveFileDialog saveFileDialog_;

  QToolBar* toolBar_ = nullptr;
  std::array<QAction*, int(Action::Count)> actions_{};
  QActionGroup* styleGroup_ = nullptr;
  QMenu* treeMenu_ = nullptr;
  QMenu* listMenu_ = nullptr;
  QMenu* sortMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;

  QTabWidget* tabs_ = nullptr;
  QTreeView* quickTree_ = nullptr;
  QTreeView* groupTree_ = nullptr;
  QTreeView* labelTree_ = nullptr;
  QStandardItemModel* quickModel_ = nullptr;
  QStandardItemModel* labelModel_ = nullptr;
  ContactTreeModel* treeModel_ = nullptr;
  ContactListModel* listModel_ = nullptr;
  QStackedWidget* listStack_ = nullptr;
  QTreeView* details_ = nullptr;
  QListView* icons_ = nullptr;
  QLineEdit* pinyinEdit_ = nullptr;
  QPushButton* pinyinButton_ = nullptr;
  QList<QToolButton*> letterButtons_;

  ListMode listMode_ = ListMode::Query;
  qint64 shownGroup_ = -1;
  ViewStyle style_ = ViewStyle::Details;
  int sortColumn_ = 0;
  bool sortAscending_ = true;
  bool autoExpand_ = false;
  bool filling_ = false;
  QTreeView* focusFill_ = nullptr;  // a tree whose fill waits for the focus event to settle
  std::function<void()> lastQuery_;  // query mode: how the rows were got, to fetch them again
};

}  // namespace velora::ui
