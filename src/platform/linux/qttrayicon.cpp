/*
 * Wraps a QSystemTrayIcon that is created on the first AddTrayIcon. The icon, tooltip and menu are
 * kept in fields, so values set before or between showings are applied whenever the icon appears.
 * Activation reasons are turned into the leftPressed and rightReleased signals.
 */
#include "platform/linux/qttrayicon.h"

#include "platform/bundledresources.h"

#include <QMenu>

namespace velora {

QtTrayIcon::QtTrayIcon(QObject* parent) : TrayIcon(parent), toolTip_(QString::fromUtf16(kTrayToolTip)) {}

QtTrayIcon::~QtTrayIcon() { RemoveTrayIcon(); }

bool QtTrayIcon::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool QtTrayIcon::AddTrayIcon() {
  // Without a notification area QSystemTrayIcon would show nothing and say nothing.
  if (!isAvailable()) return false;
  if (!tray_) {
    tray_ = std::make_unique<QSystemTrayIcon>();
    connect(tray_.get(), &QSystemTrayIcon::activated, this, &QtTrayIcon::onActivated);
  }
  // The bundled default icon is loaded only when no icon was set, and InitPlatformResources runs
  // before its path is looked up.
  if (icon_.isNull()) {
    InitPlatformResources();
    icon_ = QIcon(BundledResourcePath(QStringLiteral("res/style/默认日历.ico")));
  }
  tray_->setIcon(icon_);
  tray_->setToolTip(toolTip_);
  tray_->setContextMenu(menu_.data());
  tray_->show();
  // Reports whether the tray actually became visible rather than assuming that show() succeeded.
  return tray_->isVisible();
}

bool QtTrayIcon::RemoveTrayIcon() {
  // Returns false when there is nothing to hide, and the QSystemTrayIcon is kept for a later
  // AddTrayIcon.
  if (!tray_ || !tray_->isVisible()) return false;
  tray_->hide();
  return true;
}

bool QtTrayIcon::isShown() const { return tray_ && tray_->isVisible(); }

void QtTrayIcon::setIcon(const QIcon& icon) {
  icon_ = icon;
  // A null icon is stored but not applied, so a visible tray keeps showing its previous icon.
  if (tray_ && !icon_.isNull()) tray_->setIcon(icon_);
}

void QtTrayIcon::setToolTip(const QString& text) {
  toolTip_ = text;
  if (tray_) tray_->setToolTip(text);
}

QString QtTrayIcon::toolTip() const { return toolTip_; }

void QtTrayIcon::setContextMenu(QMenu* menu) {
  menu_ = menu;
  if (tray_) tray_->setContextMenu(menu);
}

QMenu* QtTrayIcon::contextMenu() const { return menu_.data(); }

void QtTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      emit leftPressed();
      break;
    case QSystemTrayIcon::Context:
      emit rightReleased();
      break;
    default:  // a double click already came as a click; the middle button means nothing here
      break;
  }
}

}  // namespace velora
