// The privacy-key text rules: which stored texts register which key, and what the key box shows.

#include "settings/hotkeys.h"

#include <gtest/gtest.h>

#include <optional>

namespace velora {
namespace {

std::string Describe(const std::optional<HotKeySpec>& hotKey) {
  if (!hotKey) return "not registered";
  std::string s = hotKey->ctrl ? "Ctrl+" : "";
  if (hotKey->alt) s += "Alt+";
  s += hotKey->letter;
  return s;
}

TEST(PrivacyHotKey, ParsesStoredText) {
  struct Case {
    const char16_t* text;
    const char* expected;
  } cases[] = {
      {u"Alt + Z", "Alt+Z"},          // the default
      {u"Ctrl + Q", "Ctrl+Q"},
      {u"Ctrl + Alt + Q", "Ctrl+Q"},  // contains CTRL: Control wins
      {u"alt + z", "Alt+Z"},          // upper-cased before the test
      {u"  Ctrl + Q  ", "Ctrl+Q"},    // trimmed
      {u"Alt+Z", "Alt+Z"},            // 5 characters: long enough
      {u"CtrlQ", "Ctrl+Q"},           // no separator needed
      {u"Z", "not registered"},
      {u"Shift + Z", "not registered"},  // neither CTRL nor ALT
      {u"Alt+", "not registered"},
      {u"Alt+1", "not registered"},   // must end in a letter
      {u"Ctrl + F6", "not registered"},
      {u"Alt Z", "Alt+Z"},            // the separator is not checked
      {u"ALTZ", "not registered"},    // only 4 characters
      {u"", "not registered"},
      {u"     ", "not registered"},
      {u"Ctrl + 中", "not registered"},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(Describe(ParsePrivacyHotKey(text)), c.expected) << text.toStdString();
  }
}

TEST(PrivacyHotKey, EmptyKeyBoxMeansAltZ) {
  EXPECT_EQ(Describe(ParseKeyBoxHotKey(QString())), "Alt+Z");
  EXPECT_EQ(Describe(ParseKeyBoxHotKey(QStringLiteral("  "))), "Alt+Z");
  EXPECT_EQ(Describe(ParseKeyBoxHotKey(QStringLiteral("Ctrl + Alt + Q"))), "Ctrl+Q");
  // Only an empty box is replaced; a short text is simply not registered.
  EXPECT_EQ(Describe(ParseKeyBoxHotKey(QStringLiteral("Z"))), "not registered");
}

TEST(KeyBox, TextForKeyPress) {
  struct Case {
    bool ctrl;
    bool alt;
    int key;
    const char16_t* text;
  } cases[] = {
      {true, false, 'Q', u"Ctrl + Q"},
      {false, true, 'Q', u"Alt + Q"},
      {false, false, 'Q', u"Ctrl + Alt + Q"},  // a bare letter becomes Ctrl + Alt
      {true, true, 'Q', u"Ctrl + Q"},          // Control is tested first
      {true, false, 'q', u"Ctrl + Q"},
      {false, false, 'A', u"Ctrl + Alt + A"},
      {false, true, 'Z', u"Alt + Z"},
      {true, false, '1', u""},
      {false, false, 0x01000035, u""},  // Qt::Key_F6
      {true, false, 0x01000021, u""},   // Qt::Key_Control on its own
      {false, false, ' ', u""},
      {false, false, '@', u""},  // just below 'A'
      {false, false, '[', u""},  // just above 'Z'
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyBoxText(c.ctrl, c.alt, c.key), QString::fromUtf16(c.text))
        << c.ctrl << c.alt << " key " << c.key;
  }
}

TEST(KeyBox, RecordedTextRegistersTheIntendedKey) {
  // What the box records is what the rule registers: Ctrl+Alt+Q is read back as Control+Q.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const auto ctrl = ParseKeyBoxHotKey(KeyBoxText(true, false, letter));
    const auto alt = ParseKeyBoxHotKey(KeyBoxText(false, true, letter));
    const auto both = ParseKeyBoxHotKey(KeyBoxText(false, false, letter));
    ASSERT_TRUE(ctrl && alt && both) << letter;
    EXPECT_EQ(*ctrl, (HotKeySpec{true, false, letter}));
    EXPECT_EQ(*alt, (HotKeySpec{false, true, letter}));
    EXPECT_EQ(*both, (HotKeySpec{true, false, letter}));
  }
}

}  // namespace
}  // namespace velora
