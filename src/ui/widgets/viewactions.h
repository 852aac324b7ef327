#pragma once

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QString>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <span>

#include "ui/tasks/taskicons.h"

class QAbstractItemView;
class QHeaderView;
class QListView;
class QStackedWidget;
class QTreeView;
class QVBoxLayout;

namespace velora::ui {

// The toolbar of a tree-and-list window: title and object name, text beside the icons, fixed.
QToolBar* MakeViewToolBar(QWidget* owner, const QString& title, const QString& objectName);

// The window's layout: the toolbar above a splitter of the tree side (fixed) and the list side
// (taking the rest).
void LayOutViewWindow(QWidget* owner, QToolBar* toolBar, const QString& splitterName, QWidget* left, QWidget* right,
                      const QList<int>& sizes);

// A pane of the splitter with its vertical layout; `spacing` < 0 keeps the style's.
QWidget* MakeViewPane(QWidget* owner, const QString& name, const QMargins& margins, int spacing, QVBoxLayout*& layout);

// Nodes are dragged and dropped onto nodes, never between them, and moved.
void EnableNodeDrops(QAbstractItemView* view);

// A tree of nodes renamed in place (F2 or a second click) with its own context menu.
void MakeNodeTree(QTreeView* tree);

// The details list: whole rows, several at a time, renamed with F2, own context menu, columns
// sorted by a click on their header (returned).
QHeaderView* MakeDetailsList(QTreeView* details);

// The icon list beside the details list: the same selection, so a style change keeps it.
void MakeIconList(QListView* icons, QTreeView* details);

// The end of the list side: both lists take drops and open their rows and menus alike, the
// selection updates the actions; the stack of the two fills `layout`.
void StackLists(QVBoxLayout* layout, QStackedWidget* stack, QTreeView* details, QListView* icons, QObject* context,
                const std::function<void(const QModelIndex&)>& doubleClicked,
                const std::function<void(const QPoint&)>& menuRequested, const std::function<void()>& selectionChanged);

// Shows the details list, or the icon list once `configureIcons` has set it up for the style.
void ShowListStyle(QStackedWidget* stack, QWidget* details, QWidget* icons, bool showDetails,
                   const std::function<void()>& configureIcons);

// Builds the actions of a tree-and-list window (联系人, 日记资料, 成功资讯). `View` names its actions
// in `View::Action` and has the view styles, "查看" and the windows of other parts of the program
// among them under the same names; each action is kept in the view's table at its id.
template <typename View>
class ViewActions {
 public:
  using Action = typename View::Action;
  using ViewStyle = typename View::ViewStyle;

  // `namePrefix` + the id is each action's object name; `toolTips` repeats the text as tool tip.
  ViewActions(View* view, std::span<QAction*> table, const QString& namePrefix, bool toolTips)
      : view_(view), table_(table), prefix_(namePrefix), toolTips_(toolTips) {}

  template <typename Slot>
  QAction* make(Action id, const QString& text, const QIcon& icon, Slot slot) const {
    auto* a = new QAction(icon, text, view_);
    a->setObjectName(prefix_ + QString::number(int(id)));
    if (toolTips_) a->setToolTip(text);
    QObject::connect(a, &QAction::triggered, view_, slot);
    table_[int(id)] = a;
    return a;
  }
  template <typename Slot>
  QAction* plain(Action id, const QString& text, Slot slot) const {
    return make(id, text, QIcon(), slot);
  }

  // "大图标", "小图标", "列表", "详细": one checked at a time, in a menu of their own (the
  // toolbar's "查看") and shared with the list menu.
  QMenu* styleMenu(QActionGroup*& group, const QString& menuName) const {
    group = new QActionGroup(view_);
    group->setExclusive(true);
    const struct {
      Action id;
      const char* text;
      ViewStyle style;
    } styles[] = {{Action::LargeIcons, "大图标", ViewStyle::LargeIcons},
                  {Action::SmallIcons, "小图标", ViewStyle::SmallIcons},
                  {Action::ListStyle, "列表", ViewStyle::List},
                  {Action::Details, "详细", ViewStyle::Details}};
    auto* menu = new QMenu(view_);
    if (!menuName.isEmpty()) menu->setObjectName(menuName);
    for (const auto& s : styles) {
      QAction* a = plain(s.id, QString::fromUtf8(s.text), [v = view_, style = s.style] { v->setViewStyle(style); });
      a->setCheckable(true);
      group->addAction(a);
      menu->addAction(a);
    }
    return menu;
  }

  // The view styles in the list menu, between separators.
  void addStyles(QMenu* menu) const {
    menu->addSeparator();
    for (Action a : {Action::LargeIcons, Action::SmallIcons, Action::ListStyle, Action::Details})
      menu->addAction(table_[int(a)]);
    menu->addSeparator();
  }

  // "查看" drops its menu at once: it has nothing to do of its own.
  void addViewButton(QToolBar* bar, const QIcon& icon, QMenu* menu) const {
    QAction* view = make(Action::View, QStringLiteral("查看"), icon, [] {});
    view->setMenu(menu);
    bar->addAction(view);
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(view)))
      button->setPopupMode(QToolButton::InstantPopup);
  }

  // A separator, then "超级搜索". Disabled, like the buttons of addOtherWindows(), until the owner
  // supplies that window.
  void addSearch(QToolBar* bar) const {
    bar->addSeparator();
    addDisabled(bar, make(Action::Search, QStringLiteral("超级搜索"), TaskToolIcon(TaskTool::Search),
                          [v = view_] { emit v->searchRequested(); }));
  }

  // The web pages and the tools of other parts of the program; the owner enables each one it can
  // supply.
  void addOtherWindows(QToolBar* bar) const {
    const struct {
      Action id;
      const char* text;
      TaskTool icon;
      int page;  // the web page asked for
    } web[] = {{Action::News, "在线资讯", TaskTool::News, 0},
               {Action::Downloads, "资料下载", TaskTool::Downloads, 1},
               {Action::Media, "视听下载", TaskTool::Media, 2}};
    for (const auto& w : web)
      addDisabled(bar, make(w.id, QString::fromUtf8(w.text), TaskToolIcon(w.icon),
                            [v = view_, page = w.page] { emit v->webPageRequested(page); }));
    bar->addSeparator();
    addDisabled(bar, make(Action::Safe, QStringLiteral("密码箱"), TaskToolIcon(TaskTool::Safe),
                          [v = view_] { emit v->passwordSafeRequested(); }));
    addDisabled(bar, make(Action::Shutdown, QStringLiteral("定时关机"), TaskToolIcon(TaskTool::Shutdown),
                          [v = view_] { emit v->timedShutdownRequested(); }));
    addDisabled(bar, make(Action::Privacy, QStringLiteral("保密窗口"), TaskToolIcon(TaskTool::Privacy),
                          [v = view_] { emit v->privacyLockRequested(); }));
  }

  // A context menu (object name `name`, if any) opening with its entries for a new item and a new
  // group, and a separator after them where `separate`.
  template <typename NewItem, typename NewGroup>
  QMenu* menu(const QString& name, Action itemId, const QString& itemText, NewItem newItem, Action groupId,
              const QString& groupText, NewGroup newGroup, bool separate) const {
    auto* menu = new QMenu(view_);
    if (!name.isEmpty()) menu->setObjectName(name);
    menu->addAction(plain(itemId, itemText, newItem));
    menu->addAction(plain(groupId, groupText, newGroup));
    if (separate) menu->addSeparator();
    return menu;
  }

  // The end of the tree menu: "删除", "重命名", then "全部展开", "全部折叠" and the checkable
  // "自动展开", which switches the view's setting.
  template <typename Delete, typename Rename, typename Expand, typename Collapse>
  void addTreeEnd(QMenu* menu, Delete del, Rename rename, Expand expand, Collapse collapse) const {
    menu->addAction(plain(Action::TreeDelete, QStringLiteral("删除"), del));
    menu->addAction(plain(Action::TreeRename, QStringLiteral("重命名"), rename));
    menu->addSeparator();
    menu->addAction(plain(Action::ExpandAll, QStringLiteral("全部展开"), expand));
    menu->addAction(plain(Action::CollapseAll, QStringLiteral("全部折叠"), collapse));
    QAction* autoExpand = plain(Action::AutoExpand, QStringLiteral("自动展开"), [] {});
    autoExpand->setCheckable(true);
    QObject::connect(autoExpand, &QAction::toggled, view_, [v = view_](bool on) {
      if (on != v->autoExpand()) v->setAutoExpand(on);
    });
    menu->addAction(autoExpand);
  }

 private:
  static void addDisabled(QToolBar* bar, QAction* a) {
    bar->addAction(a);
    a->setEnabled(false);
  }

  View* view_;
  std::span<QAction*> table_;
  QString prefix_;
  bool toolTips_;
};

}  // namespace velora::ui
