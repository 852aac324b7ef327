/*
 * Runs velora-cli with four wrong argument lists: no arguments, an unknown command, a bare option,
 * and an unknown option. Each must exit 2, write to stderr and print nothing.
 */
#include "cli_runner.h"

#include <gtest/gtest.h>

TEST(CliUsage, WrongUsageExitsTwoWithMessage) {
  for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("nosuch")},
                                  QStringList{QStringLiteral("--home")}, QStringList{QStringLiteral("--bogus"), QStringLiteral("lunar")}}) {
    const CliResult r = runCli(args);
    EXPECT_EQ(r.exitCode, 2) << args.join(u' ').toStdString();
    EXPECT_FALSE(r.err.isEmpty());
    EXPECT_TRUE(r.out.isEmpty());
  }
}
