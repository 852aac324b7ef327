/*
 * Test doubles for the platform interfaces. Each records the calls the program makes in public
 * lists or counters and answers with a value the test sets. Extra methods such as pressLeft,
 * press, respond or finishPlaying let a test raise the events the real platform would.
 * CreateFakePlatform fills every Platform slot with a fake, and FakePlatform's accessors cast back
 * to the fake types.
 */
#include "platform/fake/fakeplatform.h"

namespace velora {

SingleInstance::Outcome FakeSingleInstance::acquire() {
  ++acquireCalls;
  // held is true only after an acquire that answers First.
  held = outcome == Outcome::First;
  return outcome;
}

void FakeSingleInstance::release() {
  ++releaseCalls;
  held = false;
}

bool FakeTrayIcon::AddTrayIcon() {
  calls << QStringLiteral("add");
  if (!available) return false;
  shown_ = true;
  return true;
}

bool FakeTrayIcon::RemoveTrayIcon() {
  calls << QStringLiteral("remove");
  const bool was = shown_;
  // Returns whether an icon was shown, so a second remove in a row gives false.
  shown_ = false;
  return was;
}

void FakeTrayIcon::setIcon(const QIcon&) { calls << QStringLiteral("icon"); }

void FakeTrayIcon::setToolTip(const QString& text) {
  calls << QStringLiteral("tip");
  toolTip_ = text;
}

void FakeTrayIcon::setContextMenu(QMenu* menu) {
  calls << QStringLiteral("menu");
  menu_ = menu;
}

bool FakeTrayIcon::pressLeft() {
  if (!shown_) return false;
  emit leftPressed();
  return true;
}

bool FakeTrayIcon::releaseRight() {
  if (!shown_) return false;
  emit rightReleased();
  return true;
}

bool FakeGlobalHotKeys::registerHotKey(int id, int qtKey, Qt::KeyboardModifiers modifiers) {
  // Re-registering an id replaces its key and logs an unregistration; a refused or unsupported key
  // leaves the id unregistered.
  unregisterHotKey(id);
  const Key key{qtKey, modifiers};
  if (!supported || refused.contains(key)) return false;
  active_.insert(id, key);
  registrations.append({id, key});
  return true;
}

void FakeGlobalHotKeys::unregisterHotKey(int id) {
  if (active_.remove(id) > 0) unregistrations << id;
}

void FakeGlobalHotKeys::unregisterAll() {
  // The ids are copied first because unregisterHotKey removes entries from active_ during the
  // loop.
  const QList<int> ids = active_.keys();
  for (const int id : ids) unregisterHotKey(id);
}

bool FakeGlobalHotKeys::press(int id) {
  if (!active_.contains(id)) return false;
  emit activated(id);
  return true;
}

int FakeGlobalHotKeys::press(int qtKey, Qt::KeyboardModifiers modifiers) {
  int count = 0;
  const Key key{qtKey, modifiers};
  // active_ is a QMap, so several ids on one combination emit in ascending id order.
  for (auto it = active_.cbegin(); it != active_.cend(); ++it) {
    if (it.value() == key) {
      emit activated(it.key());
      ++count;
    }
  }
  return count;
}

bool FakeAutostart::enable() {
  calls << QStringLiteral("enable");
  if (result) enabled = true;
  return result;
}

bool FakeAutostart::disable() {
  calls << QStringLiteral("disable");
  if (result) enabled = false;
  return result;
}

Status FakePower::perform(PowerAction action) {
  // The action is recorded even when the request fails.
  actions << action;
  return failure.isEmpty() ? Status::ok() : Status::fail(failure);
}

bool FakeSoundPlayer::play(const QString& path) {
  played << path;
  return result;
}

HttpReply* FakeHttpClient::startGet(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBytes) {
  auto* reply = new HttpReply(url, this);
  requests.append({url, timeout, reply, maxBytes});
  return reply;
}

bool FakeHttpClient::respond(int index, const QByteArray& body) {
  // The QPointer is null once the reply has been deleted, and a finished reply is left alone, so
  // each request completes at most once.
  if (index < 0 || index >= requests.size() || !requests[index].reply || requests[index].reply->isDone()) return false;
  requests[index].reply->complete(body);
  return true;
}

bool FakeHttpClient::fail(int index, const QString& message) {
  if (index < 0 || index >= requests.size() || !requests[index].reply || requests[index].reply->isDone()) return false;
  requests[index].reply->fail(message);
  return true;
}

std::unique_ptr<FakePlatform> CreateFakePlatform() {
  auto p = std::make_unique<FakePlatform>();
  p->singleInstance = std::make_unique<FakeSingleInstance>();
  p->tray = std::make_unique<FakeTrayIcon>();
  p->hotKeys = std::make_unique<FakeGlobalHotKeys>();
  p->shell = std::make_unique<FakeShell>();
  p->autostart = std::make_unique<FakeAutostart>();
  p->power = std::make_unique<FakePower>();
  p->sound = std::make_unique<FakeSoundPlayer>();
  p->http = std::make_unique<FakeHttpClient>();
  p->notifier = std::make_unique<FakeDesktopNotifier>();
  // capture is made after http because FakeWebCapture is built on a reference to the fake HTTP
  // client.
  p->capture = std::make_unique<FakeWebCapture>(*p->http);
  p->keyring = std::make_unique<FakeKeyring>();
  return p;
}

}  // namespace velora
