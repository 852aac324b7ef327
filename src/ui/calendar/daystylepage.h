#pragma once
// The options page "日历类型": one row per day style (icon, colour, name) and the pop-up menu
// "新建", "修改", "删除...". After each of its own changes it reloads its list and raises
// stylesChanged, on which the main window rebuilds the styles it keeps (ReloadStyles) and an open
// schedule repaints.

#include "calendar/daystyles.h"
#include "common/apppaths.h"

#include <QList>
#include <QWidget>
#include <optional>

class QAction;
class QListWidget;
class QMenu;

namespace velora {
namespace db {
class Database;
}
}  // namespace velora

namespace velora::ui {

class OptionsDialog;

class DayStylePage : public QWidget {
  Q_OBJECT
 public:
  DayStylePage(db::Database& db, const AppPaths& paths, QWidget* parent = nullptr);

  // Re-reads the styles into the list, keeping the selected style when it is still there.
  void reload();

  const QList<DayStyle>& styles() const { return styles_; }
  std::optional<DayStyle> currentStyle() const;
  void selectStyle(int id);

  // The pop-up menu's commands.
  void newStyle();     // "新建"
  void modifyStyle();  // "修改" (and a double-click)
  void deleteStyle();  // "删除..."

  QListWidget* list() const { return list_; }
  QMenu* menu() const { return menu_; }

 signals:
  // A style was added, changed or deleted here (ReloadStyles for the rest of the program).
  void stylesChanged();

 private:
  void showMenu(const QPoint& position);
  void updateActions();

  db::Database& db_;
  const AppPaths& paths_;
  QList<DayStyle> styles_;
  QListWidget* list_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* new_ = nullptr;
  QAction* modify_ = nullptr;
  QAction* delete_ = nullptr;
};

// Adds the page "日历类型" as the options window's fifth tab and returns it (owned by the window),
// so its owner can connect stylesChanged. `db` and `paths` must outlive the window.
DayStylePage* AddDayStylePage(OptionsDialog& options, db::Database& db, const AppPaths& paths);

}  // namespace velora::ui
