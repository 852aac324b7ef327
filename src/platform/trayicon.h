#pragma once
// The notification-area icon.

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;

namespace velora {

inline constexpr char16_t kTrayToolTip[] = u"Velora";

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~TrayIcon() override = default;

  // Whether the desktop has a notification area right now.
  virtual bool isAvailable() const = 0;
  // Shows the icon with the tip "Velora"; false when there is no notification area.
  virtual bool AddTrayIcon() = 0;
  // Takes the icon away; true when it was shown.
  virtual bool RemoveTrayIcon() = 0;
  virtual bool isShown() const = 0;

  virtual void setIcon(const QIcon& icon) = 0;
  virtual void setToolTip(const QString& text) = 0;
  virtual QString toolTip() const = 0;
  // The menu the notification area pops up on a right click; nullptr for none (for instance while
  // nobody is logged in or the windows are locked). The menu is not owned.
  virtual void setContextMenu(QMenu* menu) = 0;
  virtual QMenu* contextMenu() const = 0;

 signals:
  void leftPressed();
  void rightReleased();
};

}  // namespace velora
