/*
 * Assembles the Linux Platform by creating one implementation for each service slot.
 */
#include "platform/platform.h"

#include "platform/linux/dbusnotifier.h"
#include "platform/linux/dbuswebcapture.h"
#include "platform/linux/desktopshell.h"
#include "platform/linux/lockfileinstance.h"
#include "platform/linux/logindpower.h"
#include "platform/linux/mediasoundplayer.h"
#include "platform/linux/networkhttpclient.h"
#include "platform/linux/qttrayicon.h"
#include "platform/linux/secretservicekeyring.h"
#include "platform/linux/x11hotkeys.h"
#include "platform/linux/xdgautostart.h"

#include <QCoreApplication>

namespace velora {

std::unique_ptr<Platform> CreateLinuxPlatform(const LinuxPlatformOptions& options) {
  auto p = std::make_unique<Platform>();
  // Single-instance locking uses a key built by SessionInstanceKey from the configured instance
  // name.
  p->singleInstance = std::make_unique<LockFileInstance>(SessionInstanceKey(options.instanceName));
  p->tray = std::make_unique<QtTrayIcon>();
  p->hotKeys = std::make_unique<X11GlobalHotKeys>();
  p->shell = std::make_unique<DesktopShell>();
  // An empty programPath falls back to the running executable, whose path XdgAutostart later
  // writes into the Exec line.
  const QString program =
      options.programPath.isEmpty() ? QCoreApplication::applicationFilePath() : options.programPath;
  p->autostart = std::make_unique<XdgAutostart>(program, options.autostartArguments);
  p->power = std::make_unique<LogindPower>();
  p->sound = std::make_unique<MediaSoundPlayer>();
  p->http = std::make_unique<NetworkHttpClient>();
  p->notifier = std::make_unique<DbusNotifier>();
  // The capture object takes the HTTP client created just above, so http must be created before
  // it.
  p->capture = std::make_unique<DbusWebCapture>(*p->http);
  p->keyring = std::make_unique<SecretServiceKeyring>();
  return p;
}

}  // namespace velora
