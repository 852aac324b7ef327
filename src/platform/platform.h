#pragma once
// Every operating-system facility the program uses, bundled. The Linux implementations are
// chosen in CreateLinuxPlatform and nowhere else; tests use CreateFakePlatform (fake/).

#include "platform/autostart.h"
#include "platform/globalhotkeys.h"
#include "platform/httpclient.h"
#include "platform/keyring.h"
#include "platform/notifier.h"
#include "platform/power.h"
#include "platform/shell.h"
#include "platform/singleinstance.h"
#include "platform/sound.h"
#include "platform/trayicon.h"
#include "platform/webcapture.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace velora {

struct Platform {
  virtual ~Platform() = default;

  std::unique_ptr<SingleInstance> singleInstance;
  std::unique_ptr<TrayIcon> tray;
  std::unique_ptr<GlobalHotKeys> hotKeys;
  std::unique_ptr<Shell> shell;
  std::unique_ptr<Autostart> autostart;
  std::unique_ptr<Power> power;
  std::unique_ptr<SoundPlayer> sound;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<DesktopNotifier> notifier;
  std::unique_ptr<WebCapture> capture;  // after http, which it uses; not started until start()
  std::unique_ptr<Keyring> keyring;
};

struct LinuxPlatformOptions {
  QString instanceName = QStringLiteral("Velora");  // keyed further on the user's session
  QString programPath;                              // default: this executable
  QStringList autostartArguments;                   // e.g. {"--home", dir} when a data root was given
};

// Needs a QApplication (the tray icon is a widget-level facility).
std::unique_ptr<Platform> CreateLinuxPlatform(const LinuxPlatformOptions& options = {});

}  // namespace velora
