/*
 * Parametrised cases fix how ParseLabelText splits editor text: blanks (spaces, tabs, newlines)
 * and commas separate names, and double quotes keep a name with blanks together, with a doubled
 * quote inside giving one quote. A comma with nothing before it yields an empty name.
 * JoinLabelText writes a blank after each name.
 */
#include "text/labeltext.h"

#include <gtest/gtest.h>

using namespace velora;

struct LabelCase {
  const char16_t* text;
  QStringList names;
};

class LabelTextParse : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelTextParse, SplitsAsEditorsExpect) {
  const LabelCase& c = GetParam();
  EXPECT_EQ(ParseLabelText(QString::fromUtf16(c.text)), c.names) << QString::fromUtf16(c.text).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelTextParse,
    ::testing::Values(
        LabelCase{u"", {}}, LabelCase{u"   ", {}},
        LabelCase{u"工作,家庭 朋友", {QStringLiteral("工作"), QStringLiteral("家庭"), QStringLiteral("朋友")}},
        LabelCase{u"\"重要 客户\" 同学", {QStringLiteral("重要 客户"), QStringLiteral("同学")}},
        LabelCase{u"a,,b", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        LabelCase{u"a , b", {QStringLiteral("a"), QStringLiteral("b")}},
        LabelCase{u"a,", {QStringLiteral("a"), QString()}},
        LabelCase{u"\"say \"\"hi\"\"\"", {QStringLiteral("say \"hi\"")}},
        LabelCase{u"\t甲\n乙 ", {QStringLiteral("甲"), QStringLiteral("乙")}},
        LabelCase{u"text34=企业组织形式 ,text35=公司成立日期",
                  {QStringLiteral("text34=企业组织形式"), QStringLiteral("text35=公司成立日期")}}));

TEST(LabelText, JoinPutsABlankAfterEachName) {
  EXPECT_EQ(JoinLabelText({QStringLiteral("工作"), QStringLiteral("家庭")}), QStringLiteral("工作 家庭 "));
  EXPECT_EQ(JoinLabelText({}), QString());
}
