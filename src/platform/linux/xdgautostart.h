#pragma once
// Start with the desktop session through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/velora.desktop (~/.config/autostart when the variable is unset).

#include "platform/autostart.h"

#include <QString>
#include <QStringList>

namespace velora {

// One argument of an Exec= line: quoted when it holds a reserved character, '%' doubled.
// The result still needs the string escaping of the value (DesktopEntryValue).
QString DesktopExecArgument(const QString& argument);
// The escaping every string value of a desktop entry gets ('\\', '\n', '\t', '\r').
QString DesktopEntryValue(const QString& text);
// The whole entry for a program and its arguments.
QString AutostartEntryText(const QString& program, const QStringList& arguments);

class XdgAutostart : public Autostart {
 public:
  // `configHome` overrides $XDG_CONFIG_HOME (tests); empty means the environment decides at
  // every call.
  explicit XdgAutostart(QString program, QStringList arguments = {}, QString configHome = {});

  bool enable() override;
  bool disable() override;
  bool isEnabled() const override;

  QString entryPath() const;

 private:
  QString program_;
  QStringList arguments_;
  QString configHome_;
};

}  // namespace velora
