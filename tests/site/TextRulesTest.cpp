// Tests of the shared text rules: CleanText, ListingTitle, PageLink, ContactLines,
// ContactSummary and the three forms of PictureBlock.
#include "site/TextRules.h"

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

namespace porvik {
namespace {

using test::MakeListing;

// Control characters are replaced one for one, never folded together, so the CR LF of "a\r\nb"
// gives two blanks.
TEST(CleanText, BlanksEveryControlCharacterAndKeepsTheLength) {
    EXPECT_EQ(CleanText("a\r\nb"), "a  b");
    // The length 5 is given because the literal holds a NUL, at which a plain C string would end;
    // the four bytes before the z become four blanks.
    EXPECT_EQ(CleanText(std::string("\x01\x1f\t\0z", 5)), "    z");
    EXPECT_EQ(CleanText(" x\x7f\xC3\xAB"), " x\x7f\xC3\xAB");  // DEL and non-ASCII stay
    EXPECT_EQ(CleanText(""), "");
}

// A listing and the title expected for it; gtest takes `name` into the test's name, so it must be
// unique and made of letters, digits and underscores.
struct TitleCase {
    const char* name;
    Listing listing;
    std::string title;
};

/// Test names show the case's name only.
void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

class Title : public ::testing::TestWithParam<TitleCase> {};

TEST_P(Title, IsBuiltFromWebsiteNameAndFileNumber) {
    EXPECT_EQ(ListingTitle(GetParam().listing), GetParam().title);
}

// WEBSITE goes before NAME, "No Name" stands in when both are absent, and " - " with the file
// number follows when FILENO has a value. An empty string counts as absent, but blanks do not: two
// blanks in WEBSITE and one in FILENO give two blanks, " - " and one more blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, Title,
    ::testing::Values(
        TitleCase{"WebsiteWinsOverName",
                  MakeListing({{FILENO, "12"}, {NAME, "Joe's"}, {WEBSITE, "www.joe.example"}}),
                  "www.joe.example - 12"},
        TitleCase{"Name", MakeListing({{FILENO, "12"}, {NAME, "Joe's"}}), "Joe's - 12"},
        TitleCase{"NoName", MakeListing({{FILENO, "12"}}), "No Name - 12"},
        TitleCase{"NoFileNumber", MakeListing({{NAME, "Joe's"}}), "Joe's"},
        TitleCase{"NothingAtAll", Listing{}, "No Name"},
        TitleCase{"EmptyStringsAreAbsent", MakeListing({{FILENO, ""}, {NAME, ""}, {WEBSITE, ""}}),
                  "No Name"},
        TitleCase{"BlanksArePresent", MakeListing({{FILENO, " "}, {WEBSITE, "  "}}), "   -  "}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty URL counts as absent, just like Null; the default is the caller's and comes back
// unchanged.
TEST(PageLink, UrlOrTheWritersDefault) {
    EXPECT_EQ(PageLink(MakeListing({{URL, "http://a.example/x.htm"}}), "../nosite.htm"),
              "http://a.example/x.htm");
    EXPECT_EQ(PageLink(MakeListing({{URL, ""}}), "../nosite.htm"), "../nosite.htm");
    EXPECT_EQ(PageLink(Listing{}, "../vmain/nosite.htm"), "../vmain/nosite.htm");
}

/// Every row present.
Listing FullContact() {
    // The CR LF in Description is there to be cleaned: ContactRows expects two blanks in its
    // place.
    return MakeListing({{CONTACT, "Ann Lee"},
                        {ADDRESS1, "12 Main St"},
                        {ADDRESS2, "Suite 4"},
                        {CITY, "Rome"},
                        {STATE, "GA"},
                        {ZIP, "30161"},
                        {DAYNO, "555-0101"},
                        {FAXNO, "555-0102"},
                        {NIGHTNO, "555-0103"},
                        {EMAIL, "ann@a.example"},
                        {Description, "Pizza\r\nand pasta"}});
}

TEST(ContactRows, AllRowsInOrder) {
    const Listing l = FullContact();
    // City, state and ZIP share one row with two blanks between them, and the label EMAIL runs
    // straight into the address.
    EXPECT_EQ(ContactLines(l, EmailRow::Written),
              "CONTACT: Ann Lee<br>12 Main St<br>Suite 4<br>Rome  GA  30161<br>TEL.555-0101<br>"
              "FAX.555-0102<br>TEL.555-0103<br>EMAILann@a.example<br>Pizza  and pasta<br>");
    EXPECT_EQ(ContactLines(l, EmailRow::Left),
              "CONTACT: Ann Lee<br>12 Main St<br>Suite 4<br>Rome  GA  30161<br>TEL.555-0101<br>"
              "FAX.555-0102<br>TEL.555-0103<br>Pizza  and pasta<br>");
    // The summary puts one blank where the lines have a br tag or the two blanks of the city row.
    // The two blanks in the pizza text come from the cleaned CR LF.
    EXPECT_EQ(ContactSummary(l),
              "CONTACT: Ann Lee 12 Main St Suite 4 Rome GA 30161 TEL.555-0101 FAX.555-0102 "
              "TEL.555-0103 EMAILann@a.example Pizza  and pasta ");
}

TEST(ContactRows, AbsentRowsGiveNothing) {
    const Listing sparse =
        MakeListing({{CITY, "   "}, {ZIP, ""}, {NIGHTNO, "555"}, {EMAIL, "e@x"}});
    // Five blanks: three are CITY's own value and two follow it. The br tag that ends this row in
    // FullContact does not appear when ZIP is empty, so TEL. comes right after the blanks.
    EXPECT_EQ(ContactLines(sparse, EmailRow::Written), "     TEL.555<br>EMAILe@x<br>");
    EXPECT_EQ(ContactLines(sparse, EmailRow::Left), "     TEL.555<br>");
    // Four blanks here: CITY's three and the single one the summary puts after it.
    EXPECT_EQ(ContactSummary(sparse), "    TEL.555 EMAILe@x ");
    EXPECT_EQ(ContactLines(Listing{}, EmailRow::Written), "");
    EXPECT_EQ(ContactSummary(Listing{}), "");
    // Only Description is cleaned; a line break in another field is kept.
    EXPECT_EQ(ContactLines(MakeListing({{ADDRESS1, "a\r\nb"}}), EmailRow::Left), "a\r\nb<br>");
}

// The two inputs are FieldValues so that a case can pass Null as well as an empty string.
struct PictureCase {
    const char* name;
    FieldValue graphics;
    FieldValue grapLink;
    std::string page;   ///< kPagePicture
    std::string menu;   ///< kMenuPicture
    std::string index;  ///< kIndexPicture
};

/// Test names show the case's name only.
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class Picture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Picture, BlockInEachForm) {
    const PictureCase& c = GetParam();
    Listing l;
    l[GRAPHICS] = c.graphics;
    l[GRAP_LINK] = c.grapLink;
    // The page and menu forms end with a br tag even without a picture, the index form does not;
    // the page form alone opens its link in _top.
    EXPECT_EQ(PictureBlock(l, kPagePicture), c.page);
    EXPECT_EQ(PictureBlock(l, kMenuPicture), c.menu);
    EXPECT_EQ(PictureBlock(l, kIndexPicture), c.index);
}

// A value that begins with a number other than zero counts as no picture or no link: "2.gif"
// leaves an empty anchor, "12.htm" drops the anchor around logo.gif, and in " 7.gif" the blank
// before the number makes no difference. "0.gif" is still a picture, because its number is zero. A
// link without a picture is written too, as an anchor around nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Picture,
    ::testing::Values(
        PictureCase{"Nothing", std::nullopt, std::nullopt, "<br>", "<br>", ""},
        PictureCase{"EmptyStrings", "", "", "<br>", "<br>", ""},
        PictureCase{"PictureOnly", "logo.gif", std::nullopt,
                    "<img align=right height=100 width=100 src=\"logo.gif\"><br>",
                    "<img align=right height=150 width=150 src=\"logo.gif\"><br>",
                    "<img align = right border=0 height=100 width=100 src=\"logo.gif\">"},
        PictureCase{"PictureAndLink", "logo.gif", "http://a.example/",
                    "<a target=\"_top\" href=\"http://a.example/\"><img align=right height=100 "
                    "width=100 src=\"logo.gif\"></a><br>",
                    "<a href=\"http://a.example/\"><img align=right height=150 width=150 "
                    "src=\"logo.gif\"></a><br>",
                    "<a href=\"http://a.example/\"><img align = right border=0 height=100 "
                    "width=100 src=\"logo.gif\"></a>"},
        PictureCase{"NumericPictureGivesEmptyLink", "2.gif", "http://a.example/",
                    "<a target=\"_top\" href=\"http://a.example/\"></a><br>",
                    "<a href=\"http://a.example/\"></a><br>", "<a href=\"http://a.example/\"></a>"},
        PictureCase{"LinkWithoutPicture", std::nullopt, "x.htm",
                    "<a target=\"_top\" href=\"x.htm\"></a><br>", "<a href=\"x.htm\"></a><br>",
                    "<a href=\"x.htm\"></a>"},
        PictureCase{"NumericLinkIsLeftOut", "logo.gif", "12.htm",
                    "<img align=right height=100 width=100 src=\"logo.gif\"><br>",
                    "<img align=right height=150 width=150 src=\"logo.gif\"><br>",
                    "<img align = right border=0 height=100 width=100 src=\"logo.gif\">"},
        PictureCase{"ZeroIsNotANumberThatCounts", "0.gif", std::nullopt,
                    "<img align=right height=100 width=100 src=\"0.gif\"><br>",
                    "<img align=right height=150 width=150 src=\"0.gif\"><br>",
                    "<img align = right border=0 height=100 width=100 src=\"0.gif\">"},
        PictureCase{"BlankBeforeNumber", " 7.gif", std::nullopt, "<br>", "<br>", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace porvik
