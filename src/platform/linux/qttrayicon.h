/*
 * Declares the tray backend. Its QSystemTrayIcon exists only after AddTrayIcon, and the icon,
 * tooltip and menu are cached so they survive hiding and are applied to a later showing.
 */
#pragma once
// The notification-area icon through QSystemTrayIcon (XEmbed or StatusNotifier, whichever the
// desktop offers).

#include "platform/trayicon.h"

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>

namespace velora {

class QtTrayIcon : public TrayIcon {
  Q_OBJECT
 public:
  explicit QtTrayIcon(QObject* parent = nullptr);
  ~QtTrayIcon() override;

  bool isAvailable() const override;
  bool AddTrayIcon() override;
  bool RemoveTrayIcon() override;
  bool isShown() const override;
  void setIcon(const QIcon& icon) override;
  void setToolTip(const QString& text) override;
  QString toolTip() const override;
  void setContextMenu(QMenu* menu) override;
  QMenu* contextMenu() const override;

 private:
  void onActivated(QSystemTrayIcon::ActivationReason reason);

  std::unique_ptr<QSystemTrayIcon> tray_;
  QIcon icon_;
  QString toolTip_;
  // Held as a QPointer, so a menu deleted elsewhere reads as null instead of dangling.
  QPointer<QMenu> menu_;
};

}  // namespace velora
