/*
 * Checks the search command across memos, contacts and tasks. Each test gets a fresh home with one
 * user, adds one item of each kind through the CLI, and compares the tab-separated rows of type,
 * key and caption that search prints, with and without an --in filter.
 */
#include "cli_runner.h"
#include "test_text.h"
#include "gtest_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace {


class CliSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    home_ = dir_.filePath(QStringLiteral("home"));
    ASSERT_EQ(run({QStringLiteral("user"), QStringLiteral("add"), S(u"孙八")}).exitCode, 0);
  }
  CliResult run(QStringList args, const QByteArray& input = "pw\n") {
    args.prepend(home_);
    args.prepend(QStringLiteral("--home"));
    return runCli(args, input);
  }
  QString added(const QStringList& args) {
    const CliResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Takes the first tab field of the last output line, so the key is found whether add prints
    // only the key or more lines before it.
    return r.out.trimmed().section(u'\n', -1).section(u'\t', 0, 0);
  }
  QStringList search(const QString& keyword, const QStringList& more = {}) {
    const CliResult r = run(QStringList{QStringLiteral("search"), S(u"孙八"), keyword} + more);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out.split(u'\n', Qt::SkipEmptyParts);
  }

  QTemporaryDir dir_;
  QString home_;
};

TEST_F(CliSearch, PrintsTypeKeyAndCaptionInTheWindowsOrder) {
  const QString memo = added({QStringLiteral("memo"), QStringLiteral("add"), S(u"孙八"), S(u"潜水艇\t馆\n第二行")});
  const QString contact =
      added({QStringLiteral("contacts"), QStringLiteral("add"), S(u"孙八"), QStringLiteral("--name"), S(u"潜水艇教练")});
  const QString task =
      added({QStringLiteral("task"), QStringLiteral("add"), S(u"孙八"), QStringLiteral("--subject"), S(u"去潜水艇")});
  ASSERT_FALSE(memo.isEmpty());
  ASSERT_FALSE(contact.isEmpty());
  ASSERT_FALSE(task.isEmpty());
  // Rows come task first, then contact, then memo, and a memo's caption is its first line with the
  // tab shown as a space.
  EXPECT_EQ(search(S(u"潜水艇")), (QStringList{S(u"任务\t") + task + S(u"\t去潜水艇"), S(u"人脉\t") + contact + S(u"\t潜水艇教练"),
                                             S(u"便笺\t") + memo + S(u"\t潜水艇 馆")}));
  EXPECT_EQ(search(S(u"潜水艇"), {QStringLiteral("--in"), S(u"便签,人脉")}),
            (QStringList{S(u"人脉\t") + contact + S(u"\t潜水艇教练"), S(u"便笺\t") + memo + S(u"\t潜水艇 馆")}));
  // A % or a blank keyword matches nothing and still exits 0, as search itself checks.
  EXPECT_TRUE(search(QStringLiteral("%")).isEmpty());
  EXPECT_TRUE(search(QStringLiteral("   ")).isEmpty());
}

TEST_F(CliSearch, RefusesAWrongPasswordAndUnknownTypes) {
  const CliResult wrong = run({QStringLiteral("search"), S(u"孙八"), S(u"潜水艇")}, "nope\n");
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_TRUE(wrong.out.isEmpty());
  const CliResult badType =
      run({QStringLiteral("search"), S(u"孙八"), S(u"潜水艇"), QStringLiteral("--in"), S(u"日程")});
  EXPECT_EQ(badType.exitCode, 2);
  // A search without a keyword is a command-line refusal.
  EXPECT_EQ(run({QStringLiteral("search"), S(u"孙八")}).exitCode, 2);
}

}  // namespace
