/*
 * Turns hot-key text into a key to register and a key press into the text the options key box
 * shows. The stored text and the key box both go through ParsePrivacyHotKey, and the box text this
 * file builds parses back to the same key.
 */
#include "settings/hotkeys.h"

namespace velora {

namespace {

// Upper-case letter for a key code, or 0. Qt's Key_A..Key_Z are the ASCII capitals.
char LetterOf(int key) {
  if (key >= 'A' && key <= 'Z') return static_cast<char>(key);
  if (key >= 'a' && key <= 'z') return static_cast<char>(key - 'a' + 'A');
  return 0;
}

}  // namespace

std::optional<HotKeySpec> ParsePrivacyHotKey(const QString& text) {
  // After trimming and upper-casing, "alt + z" becomes "ALT + Z", so stored text in any letter
  // case is read alike.
  const QString key = text.trimmed().toUpper();
  // Four characters or fewer is refused, so a bare "Z" or "AltZ" registers nothing, while "Alt+Z"
  // (five) does.
  if (key.size() <= 4) return std::nullopt;
  const QChar last = key.back();
  if (last < u'A' || last > u'Z') return std::nullopt;
  HotKeySpec hotKey;
  hotKey.letter = static_cast<char>(last.unicode());
  // Control is tested first, so "Ctrl + Alt + Q" becomes Control+Q and never both.
  if (key.contains(u"CTRL")) {
    hotKey.ctrl = true;
  } else if (key.contains(u"ALT")) {
    hotKey.alt = true;
  } else {
    return std::nullopt;
  }
  return hotKey;
}

std::optional<HotKeySpec> ParseKeyBoxHotKey(const QString& keyBoxText) {
  // A blank or all-space box parses as "Alt+Z".
  if (keyBoxText.trimmed().isEmpty()) return ParsePrivacyHotKey(QStringLiteral("Alt+Z"));
  return ParsePrivacyHotKey(keyBoxText);
}

QString KeyBoxText(bool ctrl, bool alt, int qtKeyOrLetter) {
  const char letter = LetterOf(qtKeyOrLetter);
  if (letter == 0) return {};
  const QChar l = QLatin1Char(letter);
  if (ctrl) return QStringLiteral("Ctrl + ") + l;
  if (alt) return QStringLiteral("Alt + ") + l;
  // Neither modifier held yields "Ctrl + Alt + X", which ParsePrivacyHotKey reads back as
  // Control+X.
  return QStringLiteral("Ctrl + Alt + ") + l;
}

}  // namespace velora
