#include "cli/cli.h"

namespace velora::cli {
int runCipher(const Context&) { return usageError(QStringLiteral("cipher: not built yet")); }
int runPinyin(const Context&) { return usageError(QStringLiteral("pinyin: not built yet")); }
}  // namespace velora::cli
