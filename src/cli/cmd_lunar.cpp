#include "cli/cli.h"

namespace velora::cli {
int runLunar(const Context&) { return usageError(QStringLiteral("lunar: not built yet")); }
int runSolar(const Context&) { return usageError(QStringLiteral("solar: not built yet")); }
}  // namespace velora::cli
