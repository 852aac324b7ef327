#pragma once
// Fakes of every platform facility for tests: they record what the program asked and let a test
// raise the events (hot key pressed, tray clicked, download finished …) by hand.

#include "platform/platform.h"

#include <QList>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <utility>

namespace velora {

class FakeSingleInstance : public SingleInstance {
  Q_OBJECT
 public:
  Outcome outcome = Outcome::First;  // what acquire() answers
  int acquireCalls = 0;
  int releaseCalls = 0;
  bool held = false;

  Outcome acquire() override;
  void release() override;
  void simulateAnotherStart() { emit anotherStartDetected(); }
};

class FakeTrayIcon : public TrayIcon {
  Q_OBJECT
 public:
  bool available = true;
  QStringList calls;  // "add", "remove", "menu", "icon", "tip"

  bool isAvailable() const override { return available; }
  bool AddTrayIcon() override;
  bool RemoveTrayIcon() override;
  bool isShown() const override { return shown_; }
  void setIcon(const QIcon& icon) override;
  void setToolTip(const QString& text) override;
  QString toolTip() const override { return toolTip_; }
  void setContextMenu(QMenu* menu) override;
  QMenu* contextMenu() const override { return menu_.data(); }

  // Only a shown icon can be clicked.
  bool pressLeft();
  bool releaseRight();

 private:
  bool shown_ = false;
  QString toolTip_ = QString::fromUtf16(kTrayToolTip);
  QPointer<QMenu> menu_;
};

class FakeGlobalHotKeys : public GlobalHotKeys {
  Q_OBJECT
 public:
  struct Key {
    int qtKey = 0;
    Qt::KeyboardModifiers modifiers;
    friend bool operator==(const Key&, const Key&) = default;
  };

  bool supported = true;
  QList<Key> refused;           // combinations "held by another program"
  QList<std::pair<int, Key>> registrations;  // every successful registerHotKey, in order
  QList<int> unregistrations;   // every unregisterHotKey of a registered id

  bool isSupported() const override { return supported; }
  using GlobalHotKeys::registerHotKey;
  bool registerHotKey(int id, int qtKey, Qt::KeyboardModifiers modifiers) override;
  void unregisterHotKey(int id) override;
  void unregisterAll() override;
  bool isRegistered(int id) const override { return active_.contains(id); }
  Key keyOf(int id) const { return active_.value(id); }

  // The user pressed the key registered under `id`; false (nothing emitted) when it is not.
  bool press(int id);
  // The user pressed a combination; emits for every id registered for it.
  int press(int qtKey, Qt::KeyboardModifiers modifiers);

 private:
  QMap<int, Key> active_;
};

class FakeShell : public Shell {
 public:
  struct Call {
    QString routine;  // "OpenInBrowser", "ShellOpen", "ShellOpenFile"
    QString argument;
  };
  QList<Call> calls;
  bool result = true;

  bool OpenInBrowser(const QString& url) override { return record(QStringLiteral("OpenInBrowser"), url); }
  bool ShellOpen(const QString& target) override { return record(QStringLiteral("ShellOpen"), target); }
  bool ShellOpenFile(const QString& path) override { return record(QStringLiteral("ShellOpenFile"), path); }

 private:
  bool record(QString routine, const QString& argument) {
    calls.append({std::move(routine), argument});
    return result;
  }
};

class FakeAutostart : public Autostart {
 public:
  bool enabled = false;
  bool result = true;  // false: the change fails and the state stays
  QStringList calls;   // "enable", "disable"

  bool enable() override;
  bool disable() override;
  bool isEnabled() const override { return enabled; }
};

class FakePower : public Power {
 public:
  QList<PowerAction> actions;
  QString failure;  // non-empty: every request fails with this message

  Status perform(PowerAction action) override;
};

class FakeSoundPlayer : public SoundPlayer {
  Q_OBJECT
 public:
  QStringList played;
  bool result = true;
  int stops = 0;

  bool play(const QString& path) override;
  void stop() override { ++stops; }
  void finishPlaying() { emit finished(); }
};

class FakeHttpClient : public HttpClient {
  Q_OBJECT
 public:
  struct Request {
    QUrl url;
    std::chrono::milliseconds timeout;
    QPointer<HttpReply> reply;
    qint64 maxBytes = 0;
  };
  QList<Request> requests;

  // Completes or fails request number `index`; false when it is already done.
  bool respond(int index, const QByteArray& body);
  bool fail(int index, const QString& message);

 protected:
  HttpReply* startGet(const QUrl& url, std::chrono::milliseconds timeout, qint64 maxBytes) override;
};

class FakeDesktopNotifier : public DesktopNotifier {
 public:
  struct Notice {
    QString summary;
    QString body;
  };
  QList<Notice> notices;
  bool result = true;

  bool notify(const QString& summary, const QString& body) override {
    notices.append({summary, body});
    return result;
  }
};

// The capture logic itself, without a bus: tests call addUrl / saveSelText directly.
class FakeWebCapture : public WebCapture {
  Q_OBJECT
 public:
  using WebCapture::WebCapture;
  bool startResult = true;
  bool started = false;

  bool start() override {
    started = startResult;
    return startResult;
  }
  void stop() override { started = false; }
};

// A keyring in memory. `available` false stands for a session without a keyring service.
class FakeKeyring : public Keyring {
 public:
  bool available = true;
  bool failWrites = false;  // a running keyring that refuses (locked, the user said no)
  QMap<QString, QString> secrets;

  bool isAvailable() const override { return available; }
  Result<std::optional<QString>> readSecret(const QString& key) override {
    if (!available) return Result<std::optional<QString>>::fail(QStringLiteral("no keyring"));
    if (!secrets.contains(key)) return Result<std::optional<QString>>::ok(std::nullopt);
    return Result<std::optional<QString>>::ok(secrets.value(key));
  }
  Status writeSecret(const QString& key, const QString& secret) override {
    if (!available || failWrites) return Status::fail(QStringLiteral("refused"));
    secrets.insert(key, secret);
    return Status::ok();
  }
  Status removeSecret(const QString& key) override {
    if (!available) return Status::fail(QStringLiteral("no keyring"));
    secrets.remove(key);
    return Status::ok();
  }
};

struct FakePlatform : Platform {
  FakeSingleInstance& fakeInstance() { return static_cast<FakeSingleInstance&>(*singleInstance); }
  FakeTrayIcon& fakeTray() { return static_cast<FakeTrayIcon&>(*tray); }
  FakeGlobalHotKeys& fakeHotKeys() { return static_cast<FakeGlobalHotKeys&>(*hotKeys); }
  FakeShell& fakeShell() { return static_cast<FakeShell&>(*shell); }
  FakeAutostart& fakeAutostart() { return static_cast<FakeAutostart&>(*autostart); }
  FakePower& fakePower() { return static_cast<FakePower&>(*power); }
  FakeSoundPlayer& fakeSound() { return static_cast<FakeSoundPlayer&>(*sound); }
  FakeHttpClient& fakeHttp() { return static_cast<FakeHttpClient&>(*http); }
  FakeDesktopNotifier& fakeNotifier() { return static_cast<FakeDesktopNotifier&>(*notifier); }
  FakeWebCapture& fakeCapture() { return static_cast<FakeWebCapture&>(*capture); }
  FakeKeyring& fakeKeyring() { return static_cast<FakeKeyring&>(*keyring); }
};

std::unique_ptr<FakePlatform> CreateFakePlatform();

}  // namespace velora
