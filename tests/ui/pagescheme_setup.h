#pragma once
// Test executables that show the HTML editor: its pages are served through our own URL scheme,
// which the web engine must know before the QApplication (made by QTEST_MAIN) exists.

#include "ui/documents/pagescheme.h"

namespace {
[[maybe_unused]] const bool kPageSchemeRegistered = (velora::ui::RegisterPageScheme(), true);
}
