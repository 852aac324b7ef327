// velora-cli quote.

#include "cli_runner.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Creates user amy with password pw under the home subfolder before each test, and run passes
// --home and that path ahead of the given arguments.
class CliQuote : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    home_ = dir_.filePath(QStringLiteral("home"));
    ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("amy")}).exitCode, 0);
  }
  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    args.prepend(home_);
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }
  QTemporaryDir dir_;
  QString home_;
};

TEST_F(CliQuote, PrintsOneDecipheredSayingOfTheSeed) {
  const CliResult r = run({QStringLiteral("quote"), QStringLiteral("amy")});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString text = r.out.trimmed();
  EXPECT_FALSE(text.isEmpty());
  // The saying must not come out as a bare run of lowercase hex digits, and it must have at least
  // four characters.
  EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("^[0-9a-f]+$"))));
  EXPECT_GE(text.size(), 4);
  // Past the last key it starts again from the first saying.
  const CliResult again = run({QStringLiteral("quote"), QStringLiteral("amy"), QStringLiteral("--after"),
                               QStringLiteral("999999")});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_FALSE(again.out.trimmed().isEmpty());
}

TEST_F(CliQuote, WrongPasswordAndBadArgumentsFail) {
  // A wrong password or an unknown user fails with 1. A missing user name, or a missing or
  // non-numeric --after value, is a usage error with 2. No failing case prints anything to
  // standard output.
  const struct {
    QStringList args;
    QByteArray input;
    int exitCode;
  } cases[] = {
      {{QStringLiteral("quote"), QStringLiteral("amy")}, "wrong\n", 1},
      {{QStringLiteral("quote"), QStringLiteral("nobody")}, "pw\n", 1},
      {{QStringLiteral("quote")}, "pw\n", 2},
      {{QStringLiteral("quote"), QStringLiteral("amy"), QStringLiteral("--after")}, "pw\n", 2},
      {{QStringLiteral("quote"), QStringLiteral("amy"), QStringLiteral("--after"), QStringLiteral("x")}, "pw\n", 2},
  };
  for (const auto& c : cases) {
    const CliResult r = run(c.args, c.input);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
    EXPECT_TRUE(r.out.isEmpty());
  }
}

}  // namespace
