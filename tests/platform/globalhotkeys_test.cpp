// Global hot keys: without X11 nothing is registered and nothing breaks; under X11 (run the
// suite with QT_QPA_PLATFORM=xcb under xvfb-run) a grabbed key arrives and a taken key is refused.

#include "platform/linux/x11hotkeys.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace velora {
namespace {

bool IsX11() { return QGuiApplication::platformName() == u"xcb"; }

TEST(GlobalHotKeys, KeysymsOfTheProgramsKeys) {
  EXPECT_EQ(KeysymForQtKey(Qt::Key_F6), 0xffc3u);
  EXPECT_EQ(KeysymForQtKey(Qt::Key_F9), 0xffc6u);
  EXPECT_EQ(KeysymForQtKey(Qt::Key_Z), static_cast<std::uint32_t>('z'));  // the unshifted symbol
  EXPECT_EQ(KeysymForQtKey(Qt::Key_A), static_cast<std::uint32_t>('a'));
  EXPECT_EQ(KeysymForQtKey(Qt::Key_5), static_cast<std::uint32_t>('5'));
  EXPECT_EQ(KeysymForQtKey(Qt::Key_Control), 0u);  // a modifier alone is no hot key
}

TEST(GlobalHotKeys, NotRegisteredWithoutX11) {
  if (IsX11()) GTEST_SKIP() << "runs without an X server";
  X11GlobalHotKeys keys;
  EXPECT_FALSE(keys.isSupported());
  EXPECT_FALSE(keys.registerHotKey(kHotKeyF6, Qt::Key_F6, Qt::NoModifier));
  EXPECT_FALSE(keys.registerHotKey(kHotKeyPrivacy, HotKeySpec{false, true, 'Z'}));
  EXPECT_FALSE(keys.isRegistered(kHotKeyF6));
  keys.unregisterHotKey(kHotKeyF6);  // harmless
  keys.unregisterAll();
}

// ---- X11 only ------------------------------------------------------------------------------

xcb_connection_t* QtConnection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

TEST(GlobalHotKeys, X11GrabbedKeyArrives) {
  if (!IsX11()) GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) GTEST_SKIP() << "needs xdotool";
  X11GlobalHotKeys keys;
  ASSERT_TRUE(keys.isSupported());
  ASSERT_TRUE(keys.registerHotKey(kHotKeyF7, Qt::Key_F7, Qt::NoModifier));
  ASSERT_TRUE(keys.registerHotKey(kHotKeyPrivacy, HotKeySpec{true, false, 'Q'}));
  QSignalSpy spy(&keys, &GlobalHotKeys::activated);

  ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("F7")}), 0);
  ASSERT_TRUE(spy.wait(3000));
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), int(kHotKeyF7));

  ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("ctrl+q")}), 0);
  ASSERT_TRUE(spy.wait(3000));
  EXPECT_EQ(spy.takeFirst().at(0).toInt(), int(kHotKeyPrivacy));

  // Caps Lock and Num Lock on do not hide the key.
  for (const char* lock : {"Caps_Lock", "Num_Lock"}) {
    ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QString::fromLatin1(lock)}), 0);
    ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("F7")}), 0);
    ASSERT_TRUE(spy.wait(3000)) << lock;
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), int(kHotKeyF7));
    ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QString::fromLatin1(lock)}), 0);
  }

  // Q without Control is not the hot key.
  ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("q")}), 0);
  EXPECT_FALSE(spy.wait(500));

  keys.unregisterHotKey(kHotKeyF7);
  EXPECT_FALSE(keys.isRegistered(kHotKeyF7));
  ASSERT_EQ(QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("F7")}), 0);
  EXPECT_FALSE(spy.wait(500));
}

TEST(GlobalHotKeys, X11KeyHeldByAnotherProgramIsRefused) {
  if (!IsX11()) GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb)";
  ASSERT_NE(QtConnection(), nullptr);
  // Another client grabs Alt+F8 on the root window first.
  xcb_connection_t* other = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(other), 0);
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, KeysymForQtKey(Qt::Key_F8));
  ASSERT_NE(codes, nullptr);
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
  xcb_generic_error_t* error = xcb_request_check(
      other, xcb_grab_key_checked(other, 0, root, XCB_MOD_MASK_1, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_EQ(error, nullptr);

  X11GlobalHotKeys keys;
  EXPECT_FALSE(keys.registerHotKey(kHotKeyF8, Qt::Key_F8, Qt::AltModifier));
  EXPECT_FALSE(keys.isRegistered(kHotKeyF8));
  // The same key without Alt is free.
  EXPECT_TRUE(keys.registerHotKey(kHotKeyF8, Qt::Key_F8, Qt::NoModifier));

  std::free(codes);
  xcb_key_symbols_free(symbols);
  xcb_disconnect(other);
  // Once the server has seen the other program go, the key can be had.
  EXPECT_TRUE(QTest::qWaitFor([&] { return keys.registerHotKey(kHotKeyF9, Qt::Key_F8, Qt::AltModifier); }, 3000));
}

}  // namespace
}  // namespace velora
