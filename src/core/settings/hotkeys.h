#pragma once
// The text rules of the privacy-lock hot key: how a stored key text turns into a key to register,
// and what the options window's key box shows for a key press. Pure functions, no GUI.

#include <QString>
#include <optional>

namespace velora {

// A privacy key to register: one letter with Control or Alt (never both; Control wins).
struct HotKeySpec {
  bool ctrl = false;
  bool alt = false;
  char letter = 0;  // 'A'..'Z'

  friend bool operator==(const HotKeySpec&, const HotKeySpec&) = default;
};

// The stored key text ([HotKey] key), trimmed and upper-cased, is registered only when it is
// longer than 4 characters and ends in a letter A–Z: with Control when it contains "CTRL", else
// with Alt when it contains "ALT"; anything else is not registered. "Ctrl + Alt + Q" is Control+Q.
std::optional<HotKeySpec> ParsePrivacyHotKey(const QString& text);

// The options window registers its key box the same way, except that an empty box means "Alt+Z".
std::optional<HotKeySpec> ParseKeyBoxHotKey(const QString& keyBoxText);

// The text the key box shows for a key press: with Control held "Ctrl + X", else with Alt held
// "Alt + X", with neither "Ctrl + Alt + X" — each only when the key is a letter A–Z (a Qt::Key_A..
// Key_Z value or a letter 'a'..'z'); anything else empties the box.
QString KeyBoxText(bool ctrl, bool alt, int qtKeyOrLetter);

}  // namespace velora
