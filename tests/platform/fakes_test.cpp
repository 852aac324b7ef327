// The fakes other suites drive the UI with: they record and they raise events on demand.

#include "platform/fake/fakeplatform.h"
#include "platform_test_support.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QSignalSpy>

namespace velora {
namespace {

// Every facility of the fake bundle is set, and the bundle converts to a unique_ptr<Platform>, so
// tests can hand it in where the real bundle goes.
TEST(FakePlatform, EveryFacilityIsThere) {
  auto p = CreateFakePlatform();
  EXPECT_TRUE(p->singleInstance && p->tray && p->hotKeys && p->shell && p->autostart && p->power && p->sound && p->http);
  std::unique_ptr<Platform> asBase = std::move(p);  // usable where the real bundle is expected
  EXPECT_TRUE(asBase->tray);
}

TEST(FakePlatform, HotKeysRecordAndFire) {
  auto p = CreateFakePlatform();
  GlobalHotKeys& keys = *p->hotKeys;
  FakeGlobalHotKeys& fake = p->fakeHotKeys();
  QSignalSpy spy(&keys, &GlobalHotKeys::activated);

  // A key in refused makes its registration fail, as a key held by another program would.
  fake.refused.append({Qt::Key_F9, Qt::NoModifier});
  EXPECT_TRUE(keys.registerHotKey(kHotKeyF6, Qt::Key_F6, Qt::NoModifier));
  EXPECT_FALSE(keys.registerHotKey(kHotKeyF9, Qt::Key_F9, Qt::NoModifier));
  EXPECT_TRUE(keys.registerHotKey(kHotKeyPrivacy, *ParsePrivacyHotKey(QStringLiteral("Ctrl + Alt + Q"))));
  EXPECT_EQ(fake.keyOf(kHotKeyPrivacy), (FakeGlobalHotKeys::Key{Qt::Key_Q, Qt::ControlModifier}));

  EXPECT_FALSE(fake.press(kHotKeyF9));  // never registered: nothing happens
  // Pressing by key returns how many registered hot keys fired, here one.
  EXPECT_EQ(fake.press(Qt::Key_Q, Qt::ControlModifier), 1);
  EXPECT_TRUE(fake.press(kHotKeyF6));
  ASSERT_EQ(spy.size(), 2);
  EXPECT_EQ(spy[0][0].toInt(), int(kHotKeyPrivacy));
  EXPECT_EQ(spy[1][0].toInt(), int(kHotKeyF6));

  // After unregisterAll no key fires.
  keys.unregisterAll();
  EXPECT_FALSE(keys.isRegistered(kHotKeyF6));
  EXPECT_EQ(fake.press(Qt::Key_Q, Qt::ControlModifier), 0);

  // With supported false every registration fails.
  fake.supported = false;  // a session without global keys
  EXPECT_FALSE(keys.registerHotKey(kHotKeyF6, Qt::Key_F6, Qt::NoModifier));
}

TEST(FakePlatform, TrayClicksOnlyWhenShown) {
  auto p = CreateFakePlatform();
  FakeTrayIcon& tray = p->fakeTray();
  QSignalSpy left(&tray, &TrayIcon::leftPressed);
  QSignalSpy right(&tray, &TrayIcon::rightReleased);
  // Before AddTrayIcon a left press returns false and emits nothing.
  EXPECT_FALSE(tray.pressLeft());
  EXPECT_TRUE(tray.AddTrayIcon());
  QMenu menu;
  tray.setContextMenu(&menu);
  EXPECT_TRUE(tray.pressLeft());
  EXPECT_TRUE(tray.releaseRight());
  EXPECT_EQ(left.size(), 1);
  EXPECT_EQ(right.size(), 1);
  EXPECT_EQ(tray.contextMenu(), &menu);
  EXPECT_TRUE(tray.RemoveTrayIcon());
  // calls records add, menu and remove in that order.
  EXPECT_EQ(tray.calls, (QStringList{QStringLiteral("add"), QStringLiteral("menu"), QStringLiteral("remove")}));

  // With available false the icon cannot be shown.
  tray.available = false;
  EXPECT_FALSE(tray.AddTrayIcon());
  EXPECT_FALSE(tray.isShown());
}

TEST(FakePlatform, RecordsRequests) {
  auto p = CreateFakePlatform();
  p->shell->OpenInBrowser(QStringLiteral("https://example.com"));
  // result affects only later calls, so the earlier OpenInBrowser is still recorded as a call, two
  // in all.
  p->fakeShell().result = false;
  EXPECT_FALSE(p->shell->ShellOpenFile(QStringLiteral("/x/帮助.chm")));
  ASSERT_EQ(p->fakeShell().calls.size(), 2);
  EXPECT_EQ(p->fakeShell().calls[1].routine, u"ShellOpenFile");
  EXPECT_EQ(p->fakeShell().calls[1].argument, u"/x/帮助.chm");

  EXPECT_TRUE(p->autostart->enable());
  EXPECT_TRUE(p->autostart->isEnabled());
  // A failed disable leaves autostart enabled.
  p->fakeAutostart().result = false;
  EXPECT_FALSE(p->autostart->disable());
  EXPECT_TRUE(p->autostart->isEnabled());  // a failed change keeps the state

  EXPECT_TRUE(p->power->restart().isOk());
  // The failure text becomes the error of the power actions that follow, and actions records both
  // attempts.
  p->fakePower().failure = QStringLiteral("无法关闭计算机：系统中没有运行 systemd-logind。");
  EXPECT_EQ(p->power->shutdown().error(), p->fakePower().failure);
  EXPECT_EQ(p->fakePower().actions, (QList<PowerAction>{PowerAction::Restart, PowerAction::Shutdown}));

  QSignalSpy finished(p->sound.get(), &SoundPlayer::finished);
  EXPECT_TRUE(p->sound->play(QStringLiteral("/res/sound/DefaultAlarm.wav")));
  // finished is emitted only when the test calls finishPlaying.
  p->fakeSound().finishPlaying();
  EXPECT_EQ(finished.size(), 1);
  EXPECT_EQ(p->fakeSound().played, QStringList{QStringLiteral("/res/sound/DefaultAlarm.wav")});

  QSignalSpy second(p->singleInstance.get(), &SingleInstance::anotherStartDetected);
  // outcome is set before acquire; simulateAnotherStart raises the signal by hand.
  p->fakeInstance().outcome = SingleInstance::Outcome::AlreadyRunning;
  EXPECT_EQ(p->singleInstance->acquire(), SingleInstance::Outcome::AlreadyRunning);
  p->fakeInstance().simulateAnotherStart();
  EXPECT_EQ(second.size(), 1);
}

TEST(FakePlatform, HttpRepliesOnDemandAndOnlyOnce) {
  auto p = CreateFakePlatform();
  HttpReply* reply = p->http->get(QUrl(QStringLiteral("http://example.com/news")));
  QSignalSpy finished(reply, &HttpReply::finished);
  QSignalSpy failed(reply, &HttpReply::failed);
  // A request made without a timeout records the client's default.
  EXPECT_EQ(p->fakeHttp().requests[0].timeout, HttpClient::kDefaultTimeout);
  EXPECT_TRUE(p->fakeHttp().respond(0, "body"));
  // A request already answered cannot fail later: fail returns false and emits nothing.
  EXPECT_FALSE(p->fakeHttp().fail(0, QStringLiteral("late")));
  EXPECT_EQ(finished.size(), 1);
  EXPECT_EQ(failed.size(), 0);
  // An index with no request returns false.
  EXPECT_FALSE(p->fakeHttp().respond(5, "no such request"));
}

}  // namespace
}  // namespace velora
