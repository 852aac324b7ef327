/*
 * Writes, removes and detects a desktop-entry file in the XDG autostart directory. The Exec line
 * is built by quoting each argument under the desktop-entry rules and then escaping the whole line
 * as a string value. The file is written atomically through QSaveFile, so a failed write leaves
 * any earlier entry in place.
 */
#include "platform/linux/xdgautostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velora {

namespace {

// An empty argument must be quoted so it survives as an empty argument; any of the listed
// characters forces quoting as well.
bool NeedsQuoting(const QString& argument) {
  if (argument.isEmpty()) return true;
  for (const QChar c : argument) {
    switch (c.unicode()) {
      case u' ': case u'\t': case u'\n': case u'"': case u'\'': case u'\\': case u'>': case u'<':
      case u'~': case u'|': case u'&': case u';': case u'$': case u'*': case u'?': case u'#':
      case u'(': case u')': case u'`':
        return true;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

QString DesktopExecArgument(const QString& argument) {
  QString text = argument;
  // The doubling happens before quoting and applies inside quotes too, so 50% becomes 50%%.
  text.replace(u'%', QStringLiteral("%%"));  // '%' starts a field code
  if (!NeedsQuoting(argument)) return text;
  QString quoted = QStringLiteral("\"");
  for (const QChar c : text) {
    // Inside double quotes only these four characters get a backslash; for example, a"b becomes
    // "a\"b".
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
    quoted += c;
  }
  quoted += u'"';
  return quoted;
}

// This is the second escaping layer, so the quoted argument "a\"b" is finally written as "a\\"b".
QString DesktopEntryValue(const QString& text) {
  QString out;
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'\\': out += QStringLiteral("\\\\"); break;
      case u'\n': out += QStringLiteral("\\n"); break;
      case u'\t': out += QStringLiteral("\\t"); break;
      case u'\r': out += QStringLiteral("\\r"); break;
      default: out += c; break;
    }
  }
  return out;
}

QString AutostartEntryText(const QString& program, const QStringList& arguments) {
  QStringList exec{DesktopExecArgument(program)};
  for (const QString& a : arguments) exec << DesktopExecArgument(a);
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Version=1.0\n"
                        "Name=Velora\n"
                        "Comment=帮助您成功的个人管理软件\n") +
         QStringLiteral("Exec=") + DesktopEntryValue(exec.join(u' ')) + u'\n' +
         QStringLiteral("Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n");
}

XdgAutostart::XdgAutostart(QString program, QStringList arguments, QString configHome)
    : program_(std::move(program)), arguments_(std::move(arguments)), configHome_(std::move(configHome)) {}

QString XdgAutostart::entryPath() const {
  QString home = configHome_;
  if (home.isEmpty()) {
    home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base-directory rules ignore a relative value.
    if (home.isEmpty() || QDir::isRelativePath(home)) home = QDir::homePath() + QStringLiteral("/.config");
  }
  // cleanPath removes doubled and trailing slashes from the chosen directory.
  return QDir::cleanPath(home) + QStringLiteral("/autostart/velora.desktop");
}

bool XdgAutostart::enable() {
  if (program_.isEmpty()) return false;
  const QString path = entryPath();
  // Creates the autostart directory and its parents if they are missing.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // A relative program path is resolved against the current directory at the moment enable runs.
  const QByteArray bytes = AutostartEntryText(QFileInfo(program_).absoluteFilePath(), arguments_).toUtf8();
  // A short write cancels the save, leaving any earlier entry untouched.
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool XdgAutostart::disable() {
  const QString path = entryPath();
  const QFileInfo info(path);
  // A missing file counts as already disabled. The symlink check still removes a dangling link,
  // which exists() reports as absent.
  if (!info.exists() && !info.isSymLink()) return true;
  return QFile::remove(path);
}

// exists() follows links, so a dangling link counts as disabled here even though disable would
// still remove it.
bool XdgAutostart::isEnabled() const { return QFileInfo::exists(entryPath()); }

}  // namespace velora
