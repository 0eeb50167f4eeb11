// Tests of the pre-publish check: each rule on one listing (a finding and its absence), the
// FILENO clash over a whole table, the order of the report and its lines.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "site/PublishCheck.h"
#include "tests/support/TempFolder.h"

namespace porvik::test {
namespace {

using Severity = PublishFinding::Severity;

/// What a finding must be: its field, its severity and a part of its text.
struct Expected {
    // Position of the field in the listing, the same index that Clean takes, so a finding laid to
    // the wrong field fails even when its text fits.
    int field;
    Severity severity;
    std::string part;
};

// One row of the rule table. The text in `what` becomes the test's name suffix, so googletest
// needs it to be unique and made of letters, digits and underscores only.
struct RuleCase {
    const char* what;
    Listing listing;
    std::vector<Expected> findings;  ///< all of them, in order; empty: the listing is clean
};

/// A listing that publishes cleanly, with `changes` on top.
Listing Clean(std::initializer_list<std::pair<int, std::string>> changes) {
    // The base text holds things that look close to a fault yet must give no finding: closed tags,
    // complete named, decimal and hexadecimal references, and a line break in Description, which
    // in ADDRESS2 or URL is a warning. A new rule that reports one of these breaks the
    // CleanListing case and most others with it.
    Listing l = MakeListing({{FILENO, "000123"},
                             {NAME, "Zo\xC3\xAB's Pizza &amp; Pasta"},
                             {CONTACT, "Ann <b>Lee</b>"},
                             {CITY, "Rome"},
                             {EMAIL, "ann@zoe.example"},
                             {Description, "Pizza\r\nand pasta &amp; more &#233; &#xE9;"},
                             {Keywords, "pizza pasta"},
                             {URL, "http://zoe.example/page.htm"},
                             {GRAPHICS, "logo.gif"},
                             {GRAP_LINK, "https://zoe.example/"}});
    // A change replaces the whole text of its field and leaves the others alone, so a case's
    // findings come from the fields it names. If a position is given twice, the last text wins.
    for (const auto& [pos, text] : changes) l[pos] = text;
    return l;
}

// Clean can only put text into a field, and an empty text is not the same as no value. This takes
// the value away, so that both forms can be tested: a missing FILENO is an error like an empty
// one, a missing EMAIL is no finding.
Listing WithNull(Listing l, int field) {
    l[field].reset();
    return l;
}

// Short names keep each row of the rule table readable.
const Severity E = Severity::Error;
const Severity W = Severity::Warning;

// Googletest builds a new fixture for each row, so every case gets a folder of its own and no case
// sees files left by another.
class CheckRuleTest : public testing::TestWithParam<RuleCase> {
  protected:
    // Picture paths are looked up from the sites folder, so the files are made there. Without
    // logo.gif every case built on Clean would gain a warning about a missing picture.
    void SetUp() override {
        std::filesystem::create_directory(folder_ / "sites");
        // The unnamed stream closes at the end of the statement, so the file is complete on disk
        // before the check looks for it.
        std::ofstream(folder_ / "sites" / "logo.gif") << "GIF89a";
        std::filesystem::create_directory(folder_ / "sites" / "pics");
        // The blank in the name is the point: the case with "pics/a%20b.gif?v=2" finds this file
        // only if the query is cut off and %20 is decoded.
        std::ofstream(folder_ / "sites" / "pics" / "a b.gif") << "GIF89a";
    }
    TempFolder folder_;
};

// Compares the full list of findings, so one too many fails as surely as one too few, and the
// order counts as well.
TEST_P(CheckRuleTest, FindsExactlyTheFaults) {
    const RuleCase& c = GetParam();
    std::vector<PublishFinding> found;
    // The 7 is an arbitrary position; it must come back unchanged in every finding.
    CheckListing(c.listing, 7, folder_.path(), found);
    // The sizes must agree before the loop, which indexes both lists with the same i; ASSERT
    // leaves the test here if they don't. The lambda runs only on failure and lists everything
    // found, as a bare count would not tell which rule misfired.
    ASSERT_EQ(found.size(), c.findings.size()) << [&] {
        std::string all;
        for (const PublishFinding& f : found) all += FindingLine(f) + "\n";
        return all;
    }();
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].position, 7);
        EXPECT_EQ(found[i].field, c.findings[i].field) << FindingLine(found[i]);
        EXPECT_EQ(found[i].severity, c.findings[i].severity) << FindingLine(found[i]);
        // Only a part of the text is compared, so wording around it can change without touching
        // the table. An empty part would match any text, so each row should give a telling one.
        EXPECT_NE(found[i].text.find(c.findings[i].part), std::string::npos)
            << FindingLine(found[i]);
    }
}

// Many rows come in pairs that fix both sides of a limit: "newsites-12" is an error but
// "newsites-02" is not, and 251 digits pass while 252 fail, because ".htm" adds four bytes and 255
// is the longest name allowed. In "12\0003" the octal escape ends after three digits, so the text
// is 1, 2, NUL, 3; the explicit length 4 keeps the string from ending at the NUL. Rows with two or
// more findings list errors before warnings.
INSTANTIATE_TEST_SUITE_P(
    Rules, CheckRuleTest,
    testing::Values(
        RuleCase{"CleanListing", Clean({}), {}},
        RuleCase{"OnlyFileNumber", MakeListing({{FILENO, "1"}}), {}},
        RuleCase{"EmptyFileNumber", Clean({{FILENO, ""}}), {{FILENO, E, "no file number"}}},
        RuleCase{"NullFileNumber", WithNull(Clean({}), FILENO), {{FILENO, E, "no file number"}}},
        RuleCase{"BlankFileNumberIsAName", Clean({{FILENO, " "}}), {}},
        RuleCase{"FileNumberOfTheLinkPage",
                 Clean({{FILENO, "newsites"}}),
                 {{FILENO, E, "take the place of newsites.htm"}}},
        RuleCase{"FileNumberOfTheLinkPageInCapitals",
                 Clean({{FILENO, "NewSites"}}),
                 {{FILENO, E, "take the place of newsites.htm"}}},
        RuleCase{"FileNumberLikeTheLinkPage", Clean({{FILENO, "newsites2"}}), {}},
        RuleCase{"FileNumberOfAFurtherListPage",
                 Clean({{FILENO, "newsites-12"}}),
                 {{FILENO, E, "page of the list of all listings"}}},
        RuleCase{"FileNumberLikeAListPage", Clean({{FILENO, "newsites-02"}}), {}},
        RuleCase{"SlashInFileNumber",
                 Clean({{FILENO, "a/b"}}),
                 {{FILENO, E, "cannot name a page in the sites folder"}}},
        RuleCase{"BackslashInFileNumber", Clean({{FILENO, "a\\b"}}), {{FILENO, E, "cannot name"}}},
        RuleCase{"DotDotFileNumber", Clean({{FILENO, ".."}}), {{FILENO, E, "cannot name"}}},
        RuleCase{"DotFileNumber", Clean({{FILENO, "."}}), {{FILENO, E, "cannot name"}}},
        RuleCase{"ControlCharacterInFileNumber",
                 Clean({{FILENO, "12\t3"}}),
                 {{FILENO, E, "\"12\\t3\""}}},
        RuleCase{"NulInFileNumber",
                 Clean({{FILENO, std::string("12\0003", 4)}}),
                 {{FILENO, E, "\"12\\03\""}}},
        RuleCase{"LineBreakInFileNumberIsAlsoAnIndexChange",
                 Clean({{FILENO, "12\n3"}}),
                 {{FILENO, E, "cannot name"}, {FILENO, W, "line breaks"}}},
        RuleCase{"FileNumberTooLongForAFileName",
                 Clean({{FILENO, std::string(252, '7')}}),
                 {{FILENO, E, "would be 256 bytes long"}}},
        RuleCase{"LongestFileNumberThatNamesAFile", Clean({{FILENO, std::string(251, '7')}}), {}},
        RuleCase{"FileNumberTooLongInUtf8Bytes",
                 Clean({{FILENO, std::string(126, '7') + std::string(63, 'x') +
                                     [] {
                                         // Shows that the limit counts bytes, not characters. The
                                         // 32 letters made here take two bytes each, so the file
                                         // number has 126 + 63 + 64 = 253 bytes and 257 with
                                         // ".htm". Counted as characters it would be 221 + 4 = 225
                                         // and would pass.
                                         std::string e;
                                         for (int i = 0; i < 32; ++i) e += "\xC3\xA9";
                                         return e;
                                     }()}}),
                 {{FILENO, E, "would be 257 bytes long"}}},
        RuleCase{"DotFileNumberIsAPageTheServersRefuse",
                 Clean({{FILENO, ".123"}}),
                 {{FILENO, W, "begins with a dot"}}},
        RuleCase{"HashInFileNumber", Clean({{FILENO, "12#3"}}), {{FILENO, W, "misses the page"}}},
        RuleCase{"QuestionMarkInFileNumber",
                 Clean({{FILENO, "12?3"}}),
                 {{FILENO, W, "misses the page"}}},
        RuleCase{
            "PercentInFileNumber", Clean({{FILENO, "12%41"}}), {{FILENO, W, "misses the page"}}},
        RuleCase{"DotInsideFileNumberIsAName", Clean({{FILENO, "12.3"}}), {}},
        RuleCase{
            "UnclosedTagInName", Clean({{NAME, "Pizza <b Shop"}}), {{NAME, W, "no \">\" closes"}}},
        RuleCase{"ClosedTagInName", Clean({{NAME, "Pizza <b>Shop</b>"}}), {}},
        RuleCase{"NameIsNotWrittenWhenWebsiteIs",
                 Clean({{WEBSITE, "Zoe online"}, {NAME, "Pizza <b"}}),
                 {}},
        RuleCase{"UnclosedTagInWebsite",
                 Clean({{WEBSITE, "Zoe <online"}}),
                 {{WEBSITE, W, "no \">\" closes"}}},
        RuleCase{"TagOpenedAfterTheLastClose",
                 Clean({{Description, "<i>x</i> and <"}}),
                 {{Description, W, "no \">\" closes"}}},
        RuleCase{"QuoteInContactGoesIntoTheDescriptionMeta",
                 Clean({{CONTACT, "Ann \"Nan\" Lee"}}),
                 {{CONTACT, E, "double quote"}}},
        RuleCase{"QuoteInKeywords",
                 Clean({{Keywords, "pizza \"best\""}}),
                 {{Keywords, E, "double quote"}}},
        RuleCase{
            "QuoteInUrl", Clean({{URL, "http://zoe.example/\"x"}}), {{URL, E, "double quote"}}},
        RuleCase{"QuoteInNameIsText", Clean({{NAME, "Zoe \"the\" Pizza"}}), {}},
        RuleCase{"LessThanInKeywordsIsInsideAnAttribute", Clean({{Keywords, "a < b"}}), {}},
        RuleCase{"BareAmpersand",
                 Clean({{ADDRESS1, "Main & Oak"}}),
                 {{ADDRESS1, W, "complete reference"}}},
        RuleCase{"ReferenceWithoutSemicolon",
                 Clean({{Description, "caf&eacute"}}),
                 {{Description, W, "complete reference"}}},
        RuleCase{"NumericReferenceWithoutDigits",
                 Clean({{CITY, "&#;"}}),
                 {{CITY, W, "complete reference"}}},
        RuleCase{"HexReferenceWithBadDigits",
                 Clean({{CITY, "&#xZ1;"}}),
                 {{CITY, W, "complete reference"}}},
        RuleCase{"AmpersandInUrlQuery",
                 Clean({{URL, "http://zoe.example/?a=1&b=2"}}),
                 {{URL, W, "complete reference"}}},
        RuleCase{"EmailWithoutAt",
                 Clean({{EMAIL, "ann at zoe.example"}}),
                 {{EMAIL, W, "\"ann at zoe.example\" is not an e-mail address of the shape"}}},
        RuleCase{"EmailWithTwoAts", Clean({{EMAIL, "a@b@zoe.example"}}), {{EMAIL, W, "shape"}}},
        RuleCase{"EmailWithoutDomainDot", Clean({{EMAIL, "ann@zoe"}}), {{EMAIL, W, "shape"}}},
        RuleCase{"EmailWithoutLocalPart", Clean({{EMAIL, "@zoe.example"}}), {{EMAIL, W, "shape"}}},
        RuleCase{"EmailWithBlank", Clean({{EMAIL, "ann @zoe.example"}}), {{EMAIL, W, "shape"}}},
        RuleCase{"EmailOfBlanksIsPresent", Clean({{EMAIL, "  "}}), {{EMAIL, W, "shape"}}},
        RuleCase{"NoEmailIsFine", WithNull(Clean({}), EMAIL), {}},
        RuleCase{"UrlWithOtherScheme",
                 Clean({{URL, "ftp://zoe.example/"}}),
                 {{URL, E, "has the scheme \"ftp\", which may run script"}}},
        RuleCase{"UrlStartingWithWww",
                 Clean({{URL, "www.zoe.example/page.htm"}}),
                 {{URL, W, "has no scheme"}}},
        RuleCase{"UrlUpperCaseScheme", Clean({{URL, "HTTP://zoe.example/"}}), {}},
        RuleCase{"RelativeUrl", Clean({{URL, "../pages/zoe.htm"}}), {}},
        RuleCase{"PictureLinkMailto",
                 Clean({{GRAP_LINK, "mailto:ann@zoe.example"}}),
                 {{GRAP_LINK, W, "\"mailto\""}}},
        RuleCase{"PictureLinkWww",
                 Clean({{GRAP_LINK, "WWW.zoe.example"}}),
                 {{GRAP_LINK, W, "no scheme"}}},
        RuleCase{"PictureLinkThatIsNotWrittenIsNotChecked", Clean({{GRAP_LINK, "2 www.x"}}), {}},
        RuleCase{"MissingPicture",
                 Clean({{GRAPHICS, "pics/missing.gif"}}),
                 {{GRAPHICS, W, "does not exist"}}},
        RuleCase{"PictureWithEscapesAndQuery", Clean({{GRAPHICS, "pics/a%20b.gif?v=2"}}), {}},
        RuleCase{"PictureFromTheServerRoot", Clean({{GRAPHICS, "/img/logo.gif"}}), {}},
        RuleCase{"PictureOnTheWeb", Clean({{GRAPHICS, "http://zoe.example/logo.gif"}}), {}},
        RuleCase{"PictureWww",
                 Clean({{GRAPHICS, "www.zoe.example/logo.gif"}}),
                 {{GRAPHICS, W, "no scheme"}}},
        RuleCase{"PictureWithOtherScheme",
                 Clean({{GRAPHICS, "file:///C:/logo.gif"}}),
                 {{GRAPHICS, E, "\"file\""}}},
        RuleCase{"NumberedPictureIsNotWritten", Clean({{GRAPHICS, "2missing.gif"}}), {}},
        RuleCase{"LineBreakInAddressIsAnIndexChange",
                 Clean({{ADDRESS2, "Suite 4\r\nBack door"}}),
                 {{ADDRESS2, W, "porvik.txt holds as blanks"}}},
        RuleCase{"LineBreakInUrlIsAnIndexChange",
                 Clean({{URL, "http://zoe.example/\npage"}}),
                 {{URL, W, "line breaks"}}},
        RuleCase{
            "MarkerColonInName", Clean({{NAME, "Pizza: Menu D: today"}}), {{NAME, W, "&#58;"}}},
        RuleCase{"MarkerColonInDescription",
                 Clean({{Description, "Open 9-5, closed: Sunday"}}),
                 {{Description, W, "&#58;"}}},
        RuleCase{"EndMarkInKeywords", Clean({{Keywords, "endfile: x"}}), {{Keywords, W, "&#58;"}}},
        RuleCase{"OtherColonsAreKept", Clean({{CONTACT, "Tel: 555"}}), {}},
        RuleCase{"EmailIsNotInTheIndex", Clean({{EMAIL, "k:d@zoe.example"}}), {}},
        RuleCase{"ScriptInName",
                 Clean({{NAME, "Zoe<script>steal()</script>"}}),
                 {{NAME, E, "<script>"}}},
        RuleCase{"ScriptInZip", Clean({{ZIP, "<script>x</script>"}}), {{ZIP, E, "<script>"}}},
        RuleCase{"HandlerInDescription",
                 Clean({{Description, "<img src=x onerror=steal()>"}}),
                 {{Description, E, "\"onerror\""}}},
        RuleCase{"ScriptInAFieldNoPageShows",
                 Clean({{NATLORGCOD, "<iframe src=x>"}}),
                 {{NATLORGCOD, E, "<iframe>"}}},
        RuleCase{
            "JavascriptUrl", Clean({{URL, "javascript:steal()"}}), {{URL, E, "\"javascript\""}}},
        RuleCase{"JavascriptUrlSpelledWithReferences",
                 Clean({{URL, "jav&#x61;script&colon;steal()"}}),
                 {{URL, E, "\"javascript\""}}},
        RuleCase{"JavascriptPictureLink",
                 Clean({{GRAP_LINK, "JAVASCRIPT:x"}}),
                 {{GRAP_LINK, E, "\"javascript\""}}},
        RuleCase{"DataPicture",
                 Clean({{GRAPHICS, "data:image/svg+xml,x"}}),
                 {{GRAPHICS, E, "\"data\""}}},
        RuleCase{"QuoteThatEndsTheUrlAttribute",
                 Clean({{URL, "http://z.example/\" onmouseover=\"steal()"}}),
                 {{URL, E, "double quote"}}},
        RuleCase{"ErrorsComeFirst",
                 Clean({{FILENO, ""}, {CITY, "A & B"}}),
                 {{FILENO, E, "no file number"}, {CITY, W, "complete reference"}}},
        RuleCase{"SeveralFindingsOfOneField",
                 Clean({{CONTACT, "<\"Ann & Co\""}}),
                 {{CONTACT, E, "double quote"}, {CONTACT, W, "no \">\""}, {CONTACT, W, "&"}}}),
    [](const auto& info) { return std::string(info.param.what); });

// Fixes the layout of a report line: position, quoted file number, field name, severity, text.
TEST(FindingLineTest, PositionFileNumberFieldSeverityAndText) {
    EXPECT_EQ(FindingLine({12, "000123", EMAIL, Severity::Warning, "bad"}),
              "12 \"000123\" EMAIL: warning: bad");
    // An empty file number still shows as a pair of quotes, so the parts of the line keep their
    // places.
    EXPECT_EQ(FindingLine({3, "", FILENO, Severity::Error, "none"}), "3 \"\" FILENO: error: none");
    // The line break is written as \n, which keeps one finding on one line of the report.
    EXPECT_EQ(FindingLine({3, "a\nb", FILENO, Severity::Error, "x"}),
              "3 \"a\\nb\" FILENO: error: x");
    // A picture's missing file is named by the path its escapes decode to: shown visibly too.
    TempFolder folder;
    std::vector<PublishFinding> found;
    // The folder is empty, so the picture can't be found. The escapes %1B and %07 decode to the
    // control characters ESC and BEL, which must reach the line as \e and \x07 rather than raw,
    // where a terminal could act on them.
    CheckListing(MakeListing({{FILENO, "1"}, {GRAPHICS, "a%1B]0;x%07.gif"}}), 1, folder.path(),
                 found);
    // Stops the test before found[0] is read from an empty list.
    ASSERT_EQ(found.size(), 1u);
    const std::string line = FindingLine(found[0]);
    EXPECT_NE(line.find("a\\e]0;x\\x07.gif does not exist"), std::string::npos) << line;
}

/// The whole-table check over a real cursor.
class SiteCheckTest : public testing::Test {
  protected:
    // Writes the listings first and opens the cursor afterwards, so the cursor starts on a
    // finished table. Positions in the findings count from 1 in the order given here.
    DirectoryCursor& Open(const std::vector<Listing>& listings) {
        AddListings(folder_ / "porvik.db", listings);
        cursor_ = std::make_unique<DirectoryCursor>(folder_ / "porvik.db");
        return *cursor_;
    }
    TempFolder folder_;
    // A pointer, because the cursor can't be made until Open has written the table. It is declared
    // after folder_ and so destroyed before it, which closes the table before its folder goes.
    std::unique_ptr<DirectoryCursor> cursor_;
};

// File number 7 stands at 1, 3 and 5, and 9 at 4 and 6; listing 7 has none. Each listing in a
// clash gets one error that names all the others, not one error for each pair: listing 1 reports
// "3, 5" once.
TEST_F(SiteCheckTest, ClashIsOneErrorForEveryPositionInvolved) {
    Open({MakeListing({{FILENO, "7"}}), MakeListing({{FILENO, "8"}, {CITY, "a & b"}}),
          MakeListing({{FILENO, "7"}}), MakeListing({{FILENO, "9"}}),
          MakeListing({{FILENO, "7"}, {EMAIL, "x"}}), MakeListing({{FILENO, "9"}}),
          MakeListing({})});
    SiteCheck check(folder_.path(), SiteCheck::WarningMode::Keep);
    // Collects the progress calls, each with the listings done so far and the total.
    std::vector<std::pair<std::int64_t, std::int64_t>> passes;
    CheckSite(*cursor_, check,
              [&](std::int64_t pass, std::int64_t total) { passes.emplace_back(pass, total); });
    std::vector<std::string> lines;
    // The errors come out by position, although the clash at 1 can only be known once listing 3
    // has been read. The missing number at 7 takes its place in the same order.
    for (const PublishFinding& f : check.Errors()) lines.push_back(FindingLine(f));
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "1 \"7\" FILENO: error: the file number is also that of the listings at 3, 5: "
                  "one page would overwrite the other",
                  "3 \"7\" FILENO: error: the file number is also that of the listings at 1, 5: "
                  "one page would overwrite the other",
                  "4 \"9\" FILENO: error: the file number is also that of the listing at 6: one "
                  "page would overwrite the other",
                  "5 \"7\" FILENO: error: the file number is also that of the listings at 1, 3: "
                  "one page would overwrite the other",
                  "6 \"9\" FILENO: error: the file number is also that of the listing at 4: one "
                  "page would overwrite the other",
                  "7 \"\" FILENO: error: no file number (empty or no value), so no page can be "
                  "written"}));
    // The bare ampersand at 2 and the malformed address at 5. Listing 5 also has an error, which
    // must not hide its warning.
    ASSERT_EQ(check.Warnings().size(), 2u);
    EXPECT_EQ(check.Warnings()[0].position, 2);
    EXPECT_EQ(check.Warnings()[1].position, 5);
    EXPECT_EQ(check.WarningCount(), 2);
    EXPECT_EQ(check.ListingCount(), 7);
    // Counts listings, not errors. The two numbers agree here only because each faulty listing has
    // exactly one error.
    EXPECT_EQ(check.ListingsWithErrors(), 6);
    for (std::int64_t pos : {1, 3, 4, 5, 6, 7}) EXPECT_TRUE(check.HasError(pos)) << pos;
    // Listing 2 has a warning, and a warning alone must not mark a listing as faulty.
    EXPECT_FALSE(check.HasError(2));
    EXPECT_TRUE(check.HasFileNumber("8"));
    // Listing 7 has no file number, and that must not be recorded as a file number that is empty.
    EXPECT_FALSE(check.HasFileNumber(""));
    // One progress call for each listing, and the last one reports 7 of 7.
    EXPECT_EQ(passes.size(), 7u);
    EXPECT_EQ(passes.back(), std::make_pair(std::int64_t{7}, std::int64_t{7}));
    EXPECT_EQ(CheckCounts(check), "6 errors and 2 warnings in 7 listings");
    // The check leaves the cursor on the last record, so a caller that goes on using it must move
    // it itself.
    EXPECT_TRUE(cursor_->IsLast());
}

// Positions 2 and 3 differ from "Shop" only in case and are warned about; 4 repeats the spelling
// of 1 and is an error instead. "ShopX" and the spelling with an accented letter are other names
// altogether. "0042" has no letters, so its repeat can only be the error.
TEST_F(SiteCheckTest, FileNumbersDifferingOnlyInCaseAreAWarningAgainstTheFirstSpelling) {
    Open({MakeListing({{FILENO, "Shop"}}), MakeListing({{FILENO, "SHOP"}}),
          MakeListing({{FILENO, "shop"}}), MakeListing({{FILENO, "Shop"}}),
          MakeListing({{FILENO, "Shop\xC3\xA9"}}), MakeListing({{FILENO, "ShopX"}}),
          MakeListing({{FILENO, "0042"}}), MakeListing({{FILENO, "0042"}}),
          MakeListing({{FILENO, "42-b"}}), MakeListing({{FILENO, "42-B"}})});
    SiteCheck check(folder_.path(), SiteCheck::WarningMode::Keep);
    CheckSite(*cursor_, check);
    std::vector<std::string> lines;
    for (const PublishFinding& f : check.Warnings()) lines.push_back(FindingLine(f));
    // Shared by the first two lines, since both must name listing 1: position 3 is compared with
    // the first spelling, not with the one just before it.
    const std::string tail =
        " FILENO: warning: the file number differs only in letter case from \"Shop\" of the "
        "listing at 1: on a server whose file names ignore case one page overwrites the other";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "2 \"SHOP\"" + tail, "3 \"shop\"" + tail,
                         "10 \"42-B\" FILENO: warning: the file number differs only in letter case "
                         "from \"42-b\" of the listing at 9: on a server whose file names ignore "
                         "case one page overwrites the other"}));
    // The same spelling twice is the clash error, not this warning, with letters or without.
    EXPECT_TRUE(check.HasError(4));
    // A difference in case alone stays a warning and never raises an error by itself.
    EXPECT_FALSE(check.HasError(2));
    EXPECT_TRUE(check.HasError(7) && check.HasError(8));
}

TEST_F(SiteCheckTest, ACaseClashNamesTheEarliestSpellingWhicheverCaseComesFirst) {
    // Spellings without capitals and with them are kept apart by the check; the warning must
    // still name the first listing of all, and a clash that only differs from a later one must
    // still be found.
    struct Case {
        std::vector<std::string> filenos;
        std::vector<std::string> lines;  ///< "position spelling first-spelling first-position"
    };
    // The first two rows swap which spelling comes first, and the warning must follow. In the
    // fourth row, position 5 repeats "a-1" exactly, so it is a clash error and has no line here;
    // "B" is matched with "b" at 3, not with the other pair. The last row has names that merely
    // begin alike.
    const std::vector<Case> cases = {
        {{"shop", "Shop", "SHOP"}, {"2 Shop shop 1", "3 SHOP shop 1"}},
        {{"SHOP", "shop", "Shop"}, {"2 shop SHOP 1", "3 Shop SHOP 1"}},
        {{"Shop", "x", "SHOP", "shop"}, {"3 SHOP Shop 1", "4 shop Shop 1"}},
        {{"a-1", "A-1", "b", "B", "a-1"}, {"2 A-1 a-1 1", "4 B b 3"}},
        {{"Shop", "Shops", "shop2"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Listing> listings;
        for (const std::string& fileno : c.filenos)
            listings.push_back(MakeListing({{FILENO, fileno}}));
        // Declared before the cursor inside the loop, so at the end of each round the cursor is
        // destroyed first and the folder after it.
        TempFolder own;  // a table of its own for each case
        AddListings(own / "porvik.db", listings);
        DirectoryCursor cursor(own / "porvik.db");
        SiteCheck check(own.path(), SiteCheck::WarningMode::Keep);
        CheckSite(cursor, check);
        std::vector<std::string> lines;
        for (const PublishFinding& f : check.Warnings()) {
            const std::string prefix = "the file number differs only in letter case from \"";
            // The offsets below are counted from the end of this prefix, so a text that starts
            // otherwise must stop the test rather than be cut at the wrong places.
            ASSERT_TRUE(f.text.starts_with(prefix)) << f.text;
            // Searching from the end of the prefix skips the opening quote and finds the closing
            // one. This works because no spelling in the cases holds a quote.
            const std::size_t quote = f.text.find('"', prefix.size());
            const std::size_t at = f.text.find(" of the listing at ", quote);
            // Shortens the warning to the form used in the cases. The 19 is the length of " of the
            // listing at ", so the cut starts at the number and ends before the next colon. For
            // "Shop" at 2 after "shop" at 1 the result is "2 Shop shop 1".
            lines.push_back(std::to_string(f.position) + " " + f.fileno + " " +
                            f.text.substr(prefix.size(), quote - prefix.size()) + " " +
                            f.text.substr(at + 19, f.text.find(':', at) - at - 19));
        }
        // The first file number is added to the message to tell which case failed.
        EXPECT_EQ(lines, c.lines) << c.filenos.front();
    }
}

TEST_F(SiteCheckTest, WarningsHandedOnAsFoundAreThoseKeptInOrder) {
    // Gives three warnings: the ampersand at 1, and at 3 both the ampersand and "One" against
    // "one". Position 3 thus mixes a warning from the listing's own text with one that depends on
    // the whole table, which puts their order to the test.
    Open({MakeListing({{FILENO, "1"}, {CITY, "a & b"}}), MakeListing({{FILENO, "one"}}),
          MakeListing({{FILENO, "One"}, {CITY, "c & d"}})});
    SiteCheck kept(folder_.path(), SiteCheck::WarningMode::Keep);
    CheckSite(*cursor_, kept);
    // Makes sure there is something to compare; two empty lists would be equal too.
    ASSERT_EQ(kept.Warnings().size(), 3u);
    std::vector<PublishFinding> handed;
    SiteCheck counted(folder_.path(), SiteCheck::WarningMode::Count);
    // Must be set before CheckSite runs, as warnings are handed over during the check. The lambda
    // holds a reference to `handed`, which is declared before `counted` and so outlives it.
    counted.OnWarning([&handed](const PublishFinding& f) { handed.push_back(f); });
    // Uses the same cursor again, which the first check has left at the end. The equal results
    // show that CheckSite starts from the first record by itself.
    CheckSite(*cursor_, counted);
    // Compares whole findings and their order, so a caller can write warnings out as they come and
    // get the same report as from the kept list.
    EXPECT_EQ(handed, kept.Warnings());
    EXPECT_TRUE(counted.Warnings().empty());
    EXPECT_EQ(counted.WarningCount(), 3);
}

TEST_F(SiteCheckTest, CountedWarningsAreNotKept) {
    Open({MakeListing({{FILENO, "1"}, {CITY, "a & b"}}), MakeListing({{FILENO, "2"}})});
    SiteCheck check(folder_.path(), SiteCheck::WarningMode::Count);
    // No receiver for warnings is set here: counting must work without one.
    CheckSite(*cursor_, check);
    EXPECT_TRUE(check.Warnings().empty());
    EXPECT_EQ(check.WarningCount(), 1);
    EXPECT_TRUE(check.Errors().empty());
    // Also fixes the singular: "1 warning", but "0 errors".
    EXPECT_EQ(CheckCounts(check), "0 errors and 1 warning in 2 listings");
}

TEST_F(SiteCheckTest, EmptyTableHasNoFindings) {
    // Writes a table without records, so the check has no first record to go to and must still
    // finish with all counts at zero.
    Open({});
    SiteCheck check(folder_.path(), SiteCheck::WarningMode::Keep);
    CheckSite(*cursor_, check);
    EXPECT_EQ(CheckCounts(check), "0 errors and 0 warnings in 0 listings");
}

}  // namespace
}  // namespace porvik::test
