// Tests of the theme's warnings: HTML tags in what the modern theme shows as text, a WEBSITE
// that looks like a web address in both themes, and the check over a table honouring the theme.
#include <gtest/gtest.h>

#include "site/PublishCheck.h"
#include "site/ThemeCheck.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {
namespace {

// Feeds single listings to CheckThemeRules and compares the fields of its findings with a table of
// cases, then checks a stored listing under each theme. With builds a case's listing, and the test
// body reduces the findings to their field numbers. The last test goes through a database file and
// CheckSite, so it also covers the way from SetTheme to the warning count.
struct ThemeCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* what;
    SiteTheme theme;
    Listing listing;
    std::vector<int> fields;  ///< the fields warned about, in order
};

class ThemeRuleTest : public testing::TestWithParam<ThemeCase> {};

TEST_P(ThemeRuleTest, WarnsExactlyAbout) {
    const ThemeCase& c = GetParam();
    std::vector<PublishFinding> found;
    CheckThemeRules(c.listing, 4, c.theme, found);
    std::vector<int> fields;
    for (const PublishFinding& f : found) {
        fields.push_back(f.field);
        EXPECT_EQ(f.severity, PublishFinding::Severity::Warning);
        EXPECT_EQ(f.position, 4);
        EXPECT_EQ(f.fileno, "9");
    }
    // Order and repeats count: WebsiteHttpAndTag expects WEBSITE twice, for the address and for
    // the tag.
    EXPECT_EQ(fields, c.fields);
}

Listing With(std::initializer_list<std::pair<int, std::string>> fields) {
    Listing l = MakeListing(fields);
    // Set last, so it replaces a FILENO among the given fields.
    l[FILENO] = "9";
    return l;
}

const auto M = SiteTheme::Modern;
const auto C = SiteTheme::Classic;

// The expected order is that of the findings, not of the braces: TagsInModern sets Description
// before CONTACT but expects CONTACT first.
INSTANTIATE_TEST_SUITE_P(
    Rules, ThemeRuleTest,
    testing::Values(
        ThemeCase{"PlainValues", M, With({{NAME, "A < B > C"}, {Description, "x<3 and y>2"}}), {}},
        ThemeCase{"TagsInModern",
                  M,
                  With({{NAME, "Blue <b>Pizza</b>"},
                        {CITY, "Rome"},
                        {Description, "Open <br> late"},
                        {CONTACT, "</i>"}}),
                  {NAME, CONTACT, Description}},
        ThemeCase{"CommentIsATag", M, With({{ADDRESS1, "<!-- x -->"}}), {ADDRESS1}},
        ThemeCase{"TagsInClassicAreItsHtml", C, With({{NAME, "Blue <b>Pizza</b>"}}), {}},
        ThemeCase{"NameBehindWebsiteIsNotShown",
                  M,
                  With({{NAME, "<b>x</b>"}, {WEBSITE, "Blue Pizza"}}),
                  {}},
        ThemeCase{
            "WebsiteAddressClassic", C, With({{WEBSITE, "HTTPS://pizza.example"}}), {WEBSITE}},
        ThemeCase{"WebsiteWwwModern", M, With({{WEBSITE, "Www.pizza.example"}}), {WEBSITE}},
        ThemeCase{"WebsiteHttpAndTag",
                  M,
                  With({{WEBSITE, "http://x.example/<b>x</b>"}}),
                  {WEBSITE, WEBSITE}},
        ThemeCase{"WebsiteNamingTheWeb", C, With({{WEBSITE, "World Wide Web Shop"}}), {}}),
    [](const testing::TestParamInfo<ThemeCase>& info) { return std::string(info.param.what); });

TEST(SiteCheckThemeTest, TheThemeSetDecidesTheTagWarnings) {
    TempFolder folder;
    AddListings(folder / "porvik.db", {MakeListing({{FILENO, "1"}, {NAME, "<b>Bold</b>"}})});
    DirectoryCursor cursor(folder / "porvik.db");
    // Both passes share the cursor, so the second must find the record again after the first has
    // read the table.
    for (const auto& [theme, warnings] : {std::pair{C, 0}, std::pair{M, 1}}) {
        // A new check for each theme starts its count afresh.
        SiteCheck check(folder.path(), SiteCheck::WarningMode::Keep);
        check.SetTheme(theme);
        CheckSite(cursor, check);
        EXPECT_EQ(check.WarningCount(), warnings) << ThemeName(theme);
    }
}

}  // namespace
}  // namespace porvik::test
