#pragma once
// A shell controller over the fake platform and a temporary data root, with every message box
// answered by the test and a cache of ready-made user databases (building one from the template
// takes a while, copying it does not).

#include "accounts/accounts.h"
#include "accounts/users.h"
#include "crypto/cipher.h"
#include "crypto/keys.h"
#include "platform/fake/fakeplatform.h"
#include "settings/inifile.h"
#include "settings/settings.h"
#include "ui/shell/loginpanel.h"
#include "ui/shell/loginwindow.h"
#include "ui/shell/shellcontroller.h"
#include "ui/widgets/messagegateway.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace velora::test {

inline const QDate kToday(2024, 3, 1);

// Copies a user database made once per process for (name, password) into `paths`.
inline bool InstallUser(const AppPaths& paths, const QString& name, const QString& password) {
  static QTemporaryDir cache;
  static QMap<QString, QString> made;
  const QString key = name + QChar(0) + password;
  if (!made.contains(key)) {
    const AppPaths cachePaths(cache.path() + QStringLiteral("/u%1").arg(made.size()));
    const AccountOutcome out = CreateUser(cachePaths, name, password, password, kToday);
    if (!out.ok) {
      qWarning() << "CreateUser failed:" << out.message;
      return false;
    }
    made.insert(key, cachePaths.userDatabase(name));
  }
  QDir().mkpath(paths.dataDir());
  QFile::remove(paths.userDatabase(name));
  return QFile::copy(made.value(key), paths.userDatabase(name));
}

inline QString IniValue(const AppPaths& paths, const QString& section, const QString& key) {
  return IniFile(paths.configIni()).value(section, key).value_or(QStringLiteral("<missing>"));
}

inline void WriteIni(const AppPaths& paths, const QString& section, const QString& key, const QString& value) {
  IniFile ini(paths.configIni());
  ini.setValue(section, key, value);
  (void)ini.save();
}

// Answers every message box: by its text when the test set an answer, else Yes for a question and
// OK otherwise. Every request is kept.
class Answers {
 public:
  Answers() {
    ui::MessageGateway::clearHistory();
    ui::MessageGateway::setAnswerer([this](const ui::MessageRequest& r) {
      if (byText.contains(r.text)) return byText.value(r.text);
      if (r.buttons.testFlag(QMessageBox::Yes)) return QMessageBox::Yes;
      return QMessageBox::Ok;
    });
  }
  ~Answers() {
    ui::MessageGateway::setAnswerer(nullptr);
    ui::MessageGateway::clearHistory();
  }
  QStringList texts() const {
    QStringList out;
    for (const auto& r : ui::MessageGateway::history()) out << r.text;
    return out;
  }
  const QList<ui::MessageRequest>& all() const { return ui::MessageGateway::history(); }
  void clear() { ui::MessageGateway::clearHistory(); }

  QMap<QString, QMessageBox::StandardButton> byText;
};

struct ShellRig {
  QTemporaryDir dir;
  AppPaths paths{dir.path()};
  std::unique_ptr<FakePlatform> platform = CreateFakePlatform();
  std::unique_ptr<ui::ShellController> controller;
  Answers answers;
  QStringList compactions;  // database paths compacted at exit

  ShellRig() { ResetKeysToDefaults(); }
  ~ShellRig() {
    controller.reset();
    ResetKeysToDefaults();
  }

  FakeTrayIcon& tray() { return platform->fakeTray(); }
  FakeGlobalHotKeys& hotKeys() { return platform->fakeHotKeys(); }
  FakeShell& shell() { return platform->fakeShell(); }

  // Makes the controller (not started); `options` may be adjusted before.
  ui::ShellController& make(std::function<void(ui::ShellController::Options&)> adjust = {}) {
    ui::ShellController::Options options;
    options.root = paths.root();
    options.clock = [] { return QDateTime(kToday, QTime(9, 0)); };
    options.compact = [this](const QString& path, const QByteArray& key) {
      compactions << path;
      return db::CompactDatabase(path, key);
    };
    options.fileDialogs = {};
    if (adjust) adjust(options);
    controller = std::make_unique<ui::ShellController>(*platform, options);
    return *controller;
  }

  ui::ShellController& start(std::function<void(ui::ShellController::Options&)> adjust = {}) {
    make(std::move(adjust));
    if (!controller->start()) qWarning("start() refused");
    return *controller;
  }

  ui::LoginWindow* login() { return controller->loginWindow(); }
  ui::LoginPanel* panel() { return login()->panel(); }

  void type(const QString& user, const QString& password) {
    panel()->userBox()->setEditText(user);
    panel()->passwordBox()->setText(password);
  }

  // Logs in by the button; true when the session opened.
  bool loginAs(const QString& user, const QString& password) {
    type(user, password);
    panel()->loginButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return controller->loggedIn();
  }

  // Started and logged in as a fresh user.
  bool startLoggedIn(const QString& user = QStringLiteral("alice"), const QString& password = QStringLiteral("secret"),
                     std::function<void(ui::ShellController::Options&)> adjust = {}) {
    if (!InstallUser(paths, user, password)) return false;
    start(std::move(adjust));
    return loginAs(user, password);
  }
};

// Runs `act` on the modal dialog of type T once it is open (from inside its event loop).
template <typename T>
void WhenModal(std::function<void(T*)> act, int attempts = 200) {
  QTimer::singleShot(0, [act = std::move(act), attempts]() mutable {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      act(dialog);
    } else if (attempts > 0) {
      QTimer::singleShot(10, [act = std::move(act), attempts]() mutable { WhenModal<T>(std::move(act), attempts - 1); });
    } else {
      qWarning("the expected modal dialog never opened");
    }
  });
}

}  // namespace velora::test
