// velora-cli lunar / solar: output format, the whole range at speed, and usage errors.

#include "cli_runner.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <string>

namespace {

// Splits a command written as one string on spaces into the argument list runCli takes.
QStringList words(const char* line) { return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts); }

}  // namespace

TEST(CliLunar, OneLinePerDayWithCodeTermKindAndText) {
  struct Case {
    const char* args;
    const char* out;
  };
  // Each line holds the date and four tab-separated fields. The days 1900-12-31 and 2051-01-01,
  // just outside the range, still print a line, with 0 as the code and an empty text.
  const Case cases[] = {
      {"lunar 2020-05-23", "2020-05-23\t-401\t0\t1\t闰四\n"},
      {"lunar 2020-06-20 2020-06-22", "2020-06-20\t-429\t0\t2\t廿九\n"
                                      "2020-06-21\t501\t12\t0\t夏至\n"
                                      "2020-06-22\t502\t0\t2\t初二\n"},
      {"lunar 2033-12-31 2034-01-01", "2033-12-31\t-1110\t0\t2\t初十\n"
                                      "2034-01-01\t-1111\t0\t2\t十一\n"},
      {"lunar 1900-12-31 1901-01-01", "1900-12-31\t0\t0\t2\t\n"
                                      "1901-01-01\t1111\t0\t2\t十一\n"},
      {"lunar 2050-12-31 2051-01-01", "2050-12-31\t1118\t0\t2\t十八\n"
                                      "2051-01-01\t0\t0\t2\t\n"},
      {"lunar 2000-02-05 2000-02-05", "2000-02-05\t101\t0\t1\t正月\n"},
  };
  for (const Case& c : cases) {
    const CliResult r = runCli(words(c.args));
    EXPECT_EQ(r.exitCode, 0) << c.args;
    EXPECT_EQ(r.out.toStdString(), std::string(c.out)) << c.args;
    EXPECT_TRUE(r.err.isEmpty()) << c.args;
  }
}

TEST(CliLunar, WholeRangeIsQuickAndComplete) {
  QElapsedTimer timer;
  timer.start();
  // Covers 1901-01-01 through 2050-12-31, so the line count is 150 × 365 = 54750 plus 37 leap days
  // (every fourth year from 1904 to 2048, 2000 included), which gives 54787.
  const CliResult r = runCli(words("lunar 1901-01-01 2050-12-31"));
  const qint64 ms = timer.elapsed();
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_LT(ms, 3000) << "took " << ms << " ms";  // process start included; typically far less

  ASSERT_TRUE(r.out.endsWith(u'\n'));
  // The final newline is cut before splitting so no empty line follows the last one.
  const QStringList lines = r.out.chopped(1).split(u'\n');
  ASSERT_EQ(lines.size(), 54787);
  EXPECT_EQ(lines.first(), QStringLiteral("1901-01-01\t1111\t0\t2\t十一"));
  EXPECT_EQ(lines.last(), QStringLiteral("2050-12-31\t1118\t0\t2\t十八"));
  int terms = 0;
  for (const QString& line : lines) {
    const QStringList f = line.split(u'\t');
    ASSERT_EQ(f.size(), 5) << line.toStdString();
    // Unlike the days past either end, every day inside the range must have a non-empty text.
    ASSERT_FALSE(f[4].isEmpty()) << line.toStdString();
    if (f[2] != QStringLiteral("0")) ++terms;
  }
  // Lines with a non-zero term field are counted, and 24 per year over 150 years gives 3600.
  EXPECT_EQ(terms, 150 * 24);
}

TEST(CliLunar, BadArgumentsAreUsageErrors) {
  // Exit 2 is for a wrong argument count, an impossible or unpadded date, a non-date word, an end
  // before the start, or a date without dashes. Nothing goes to standard output.
  for (const char* args : {"lunar", "lunar 2024-01-01 2024-01-02 2024-01-03", "lunar 2024-02-30",
                           "lunar 2024-2-3", "lunar yesterday", "lunar 2024-01-01 2024-13-01",
                           "lunar 2024-01-02 2024-01-01", "lunar 20240101"}) {
    const CliResult r = runCli(words(args));
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_TRUE(r.out.isEmpty()) << args;
    EXPECT_FALSE(r.err.isEmpty()) << args;
  }
}

TEST(CliSolar, PrintsTheDateOrNone) {
  struct Case {
    const char* args;
    const char* out;
  };
  // Any three integers exit 0. When no date is found, as for 2020 1 30, 1935 1 1, 2031 1 1, month
  // 13 or day 0, the line is none.
  const Case cases[] = {
      {"solar 1936 1 1", "1936-01-24\n"}, {"solar 2020 5 1", "2020-06-21\n"}, {"solar 2020 4 30", "2020-05-22\n"},
      {"solar 2020 12 29", "2021-02-10\n"}, {"solar 2020 1 30", "none\n"},     {"solar 1935 1 1", "none\n"},
      {"solar 2031 1 1", "none\n"},         {"solar 2020 13 1", "none\n"},     {"solar 2020 1 0", "none\n"},
  };
  for (const Case& c : cases) {
    const CliResult r = runCli(words(c.args));
    EXPECT_EQ(r.exitCode, 0) << c.args;
    EXPECT_EQ(r.out.toStdString(), std::string(c.out)) << c.args;
  }
}

TEST(CliSolar, BadArgumentsAreUsageErrors) {
  // Only malformed input is a usage error: fewer or more than three arguments, or a value that is
  // not an integer.
  for (const char* args : {"solar", "solar 2020 5", "solar 2020 5 1 1", "solar 2020 five 1", "solar 2020 5 1.5",
                           "solar x 1 1"}) {
    const CliResult r = runCli(words(args));
    EXPECT_EQ(r.exitCode, 2) << args;
    EXPECT_TRUE(r.out.isEmpty()) << args;
    EXPECT_FALSE(r.err.isEmpty()) << args;
  }
}
