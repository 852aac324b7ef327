// The notification-area icon copes with a desktop that has none.

#include "platform/linux/qttrayicon.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSystemTrayIcon>

namespace velora {
namespace {

// Runs only where no notification area exists. The icon still keeps its tooltip and menu, but
// adding and removing both report false.
TEST(TrayIcon, WithoutANotificationAreaReportsFalse) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "this desktop has a notification area";
  QtTrayIcon tray;
  EXPECT_FALSE(tray.isAvailable());
  EXPECT_EQ(tray.toolTip(), u"Velora");
  QMenu menu;
  tray.setContextMenu(&menu);
  EXPECT_EQ(tray.contextMenu(), &menu);
  EXPECT_FALSE(tray.AddTrayIcon());
  EXPECT_FALSE(tray.isShown());
  EXPECT_FALSE(tray.RemoveTrayIcon());
}

TEST(TrayIcon, ShownWhereThereIsANotificationArea) {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) GTEST_SKIP() << "needs a tray host (trayer under Xvfb)";
  QtTrayIcon tray;
  EXPECT_TRUE(tray.AddTrayIcon());
  EXPECT_TRUE(tray.isShown());
  EXPECT_TRUE(tray.RemoveTrayIcon());
  EXPECT_FALSE(tray.isShown());
  EXPECT_FALSE(tray.RemoveTrayIcon());  // already gone
}

// The menu is destroyed while the tray still refers to it. contextMenu then returns null, and the
// add and remove calls that follow must not touch the deleted menu.
TEST(TrayIcon, MenuIsNotOwned) {
  QtTrayIcon tray;
  {
    QMenu menu;
    tray.setContextMenu(&menu);
  }
  EXPECT_EQ(tray.contextMenu(), nullptr);  // a deleted menu is forgotten, never used
  tray.AddTrayIcon();
  tray.RemoveTrayIcon();
}

}  // namespace
}  // namespace velora
