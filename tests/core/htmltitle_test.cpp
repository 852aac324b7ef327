// The title an imported page gives its article.

#include "documents/htmlpage.h"

#include <gtest/gtest.h>

using namespace velora::docs;

namespace {

// The name field is also used as the generated test name.
struct TitleCase {
  const char* name;
  const char16_t* page;
  const char16_t* title;
};

class HtmlTitle : public ::testing::TestWithParam<TitleCase> {};

// A title tag counts only when its name ends there, so titles and title_x are skipped. The text
// runs to the next closing tag, and a second opening tag inside it stays as text. Entities are
// decoded and blanks collapsed, so "\n  a &amp;  b\n" gives "a & b". A title that is never closed
// gives empty.
TEST_P(HtmlTitle, IsTheTextOfTheFirstClosedTitle) {
  EXPECT_EQ(HtmlTitleOf(QString::fromUtf16(GetParam().page)), QString::fromUtf16(GetParam().title));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HtmlTitle,
    ::testing::Values(
        TitleCase{"Plain", u"<html><head><title>游记</title></head>", u"游记"},
        TitleCase{"AttributesCaseAndBlanks", u"<TITLE lang=zh>\n  a &amp;  b\n</Title>", u"a & b"},
        TitleCase{"LongerTagNameIsNoTitle", u"<titles>x</titles><title>y</title>", u"y"},
        TitleCase{"UnderscoreNameIsNoTitle", u"<title_x>x</title><title>y</title>", u"y"},
        TitleCase{"FirstOfTwo", u"<title>one</title><title>two</title>", u"one"},
        TitleCase{"UnclosedThenClosed", u"<title>a<title>b</title>", u"a<title>b"},
        TitleCase{"NeverClosed", u"<title>a<title>b", u""},
        TitleCase{"NoEndOfTag", u"<title lang=zh", u""},
        TitleCase{"None", u"<p>x</p>", u""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
