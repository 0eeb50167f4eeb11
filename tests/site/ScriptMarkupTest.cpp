// Tests of the reading of markup that would run script: elements, handlers and addresses as a
// browser reads them, the spellings that hide them, and the markup that is left alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/ScriptMarkup.h"

namespace porvik::test {
namespace {

// Two tables of examples drive these tests: pieces of markup go through ScriptMarkupIn, and bare
// addresses go through AddressSchemeRefusal. A markup row lists one fragment for each finding it
// expects, and the nth fragment must occur in the nth finding, so the number and order of findings
// are fixed while the wording around a fragment is free. An address row only says whether the
// address is refused, which the function tells by returning a text that is not empty.
struct MarkupCase {
    const char* what;
    std::string value;
    std::vector<std::string> parts;  ///< a part of each finding's text, in order; empty: none
};

class ScriptMarkupTest : public testing::TestWithParam<MarkupCase> {};

TEST_P(ScriptMarkupTest, FindsWhatWouldRunScript) {
    const MarkupCase& c = GetParam();
    const std::vector<std::string> found = ScriptMarkupIn(c.value);
    // This has to be an ASSERT: the loop below uses positions in `found` to index `c.parts`, so it
    // would read past the end if there were more findings than parts. The lambda runs only when
    // the sizes differ, and lists what was found.
    ASSERT_EQ(found.size(), c.parts.size()) << [&] {
        std::string all;
        for (const std::string& f : found) all += f + "\n";
        return all;
    }();
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_NE(found[i].find(c.parts[i]), std::string::npos) << found[i];
}

// Fragments are in lower case even where the markup is not, so `<SCRIPT` must be reported as
// `<script>`. In SchemeWithTabAndReferences, `&#x09;` is a tab, which is dropped, `&#115` is an
// "s" although it has no semicolon, and `&colon;` is the colon, which leaves `javascript:go()`.
// SeveralInOneTag expects the element first and then its attributes as they stand in the tag. The
// last argument turns `what` into the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Markup, ScriptMarkupTest,
    testing::Values(
        MarkupCase{"PlainText", "Pizza & Pasta, 2 < 3 > 1", {}},
        MarkupCase{"HarmlessMarkup", "<b>Zoe</b> <a href=\"http://z.example/\">site</a>", {}},
        MarkupCase{"Script", "Zoe<script>alert(1)</script>", {"<script>"}},
        MarkupCase{"ScriptInCapitals", "<SCRIPT src=x.js>", {"<script>"}},
        MarkupCase{"ScriptEndedBySlash", "<script/src=x.js>", {"<script>"}},
        MarkupCase{"ScriptLeftOpen", "<script", {"<script>"}},
        MarkupCase{"EveryRefusedElement",
                   "<iframe><object><embed><base><meta><form>",
                   {"<iframe>", "<object>", "<embed>", "<base>", "<meta>", "<form>"}},
        MarkupCase{"NameThatOnlyBeginsLikeOne", "<scripture> <formula> <metadata>", {}},
        MarkupCase{"ClosingTagIsNotAnElement", "</script>", {}},
        MarkupCase{"HandlerUnquoted", "<img src=x onerror=alert(1)>", {"\"onerror\""}},
        MarkupCase{"HandlerAfterSlash", "<img/onerror=alert(1)>", {"\"onerror\""}},
        MarkupCase{"HandlerRightAfterQuotedValue", "<b title=\"x\"onclick=\"y\">", {"\"onclick\""}},
        MarkupCase{"HandlerWithBlanksAroundEquals", "<b ONMOUSEOVER = go()>", {"\"onmouseover\""}},
        MarkupCase{"HandlerInTagLeftOpen", "<img src=x onerror=alert(1)", {"\"onerror\""}},
        MarkupCase{"HandlerNameInsideAValue", "<b title=\"onclick=x\">", {}},
        MarkupCase{"HandlerNameInText", "turn onload=off", {}},
        MarkupCase{"OnWithoutValue", "<input onfocus>", {}},
        MarkupCase{"JavascriptLink", "<a href=\"javascript:alert(1)\">x</a>", {"\"javascript\""}},
        MarkupCase{"JavascriptLinkSingleQuoted", "<a href='JavaScript:go()'>", {"\"javascript\""}},
        MarkupCase{"SchemeWithTabAndReferences",
                   "<a href=\"jav&#x09;a&#115cript&colon;go()\">",
                   {"\"javascript\""}},
        MarkupCase{
            "SchemeAfterLeadingBlanks", "<a href=\" \x01javascript:go()\">", {"\"javascript\""}},
        MarkupCase{"DataPicture", "<img src=data:text/html,x>", {"\"data\""}},
        MarkupCase{"SvgLink", "<svg><a xlink:href=\"javascript:x\">", {"\"javascript\""}},
        MarkupCase{"FormAction", "<button formaction=javascript:x>", {"\"javascript\""}},
        MarkupCase{
            "UnknownReferenceInScheme", "<a href=\"java&zzz;script:x\">", {"cannot be read"}},
        MarkupCase{"AllowedAddresses",
                   "<a href=\"https://z.example/?a=1&b=2\"><a href=mailto:a@z.example>"
                   "<img src=\"pics/a.gif\"><a href=\"../x:y.htm\"><a href=\"#top\">",
                   {}},
        MarkupCase{"SeveralInOneTag",
                   "<iframe src=javascript:x onload=y>",
                   {"<iframe>", "\"javascript\"", "\"onload\""}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(AddressSchemeRefusalTest, ReadsTheSchemeAsABrowserDoes) {
    struct Case {
        const char* address;
        bool refused;
    };
    const Case cases[] = {
        {"http://z.example/", false},    {"HTTPS://z.example/", false},
        {"mailto:ann@z.example", false}, {"page.htm", false},
        {"/img/logo.gif", false},        {"a b:c", false},  // no scheme: a path
        {"?q=javascript:x", false},      {"http://z.example/?a=1&b=2", false},
        {"javascript:x", true},          {"vbscript:x", true},
        {"file:///etc/passwd", true},    {"ftp://z.example/", true},
        {"C:/logo.gif", true},           {"java\nscript:x", true},
        {"&#106;avascript:x", true},     {"javascript&#58x", true},
        {"javascript&colon;x", true},    {"&unknown;http://x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!AddressSchemeRefusal(c.address).empty(), c.refused) << c.address;
}

}  // namespace
}  // namespace porvik::test
