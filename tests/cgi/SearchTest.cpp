// The search of dranovexs: code page upper case, section cutting, the endings and the maximum,
// and the block-parallel scan held against the plain line-by-line search, also over a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sched.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CgiTestSupport.h"
#include "CodePage.h"
#include "IndexFileSupport.h"
#include "searchform.h"

namespace dranovex {
namespace {

using test::PageHead;
using test::RunCgi;

// The distance between small and capital letters is not constant in this code page, so adding or
// clearing one bit would not pass: 0xE9 to 0xC9 is 0x20 apart, 0x9A to 0x8A is 0x10 and 0xFF to
// 0x9F is 0x60. The last case holds bytes that are already capitals, or no letters, and have to
// come back unchanged.
TEST(UpperCase, FollowsTheCodePage) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"azAZ09", "AZAZ09"},
        {"caf\xE9", "CAF\xC9"},                    // é -> É
        {"\xE0\xFE\xF7", "\xC0\xDE\xF7"},          // à, þ up; ÷ stays
        {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},  // š œ ž ÿ
        {"\xDF\xB5", "\xDF\xB5"},                  // ß and µ have no capital
        {"\xC9\x8A\x9F\x80\xA0", "\xC9\x8A\x9F\x80\xA0"}};
    for (const auto& [text, upper] : cases) EXPECT_EQ(UpperCase(text), upper);
}

// One index line without its line end, and the four sections it has to be cut into. The text after
// K: belongs to none of them.
struct CutCase {
    std::string line;
    IndexSections expected;
};

class CutSectionsTable : public testing::TestWithParam<CutCase> {};

// The title is expected in upper case, while address, description and picture keep the case they
// have in the line, since those three go into the page as links and markup.
TEST_P(CutSectionsTable, CutsAtTheFirstMarkers) {
    IndexSections s = CutSections(GetParam().line);
    EXPECT_EQ(s.title, GetParam().expected.title);
    EXPECT_EQ(s.address, GetParam().expected.address);
    EXPECT_EQ(s.description, GetParam().expected.description);
    EXPECT_EQ(s.picture, GetParam().expected.picture);
}

// The title starts after the two bytes of T: and runs to the first U:, which is looked for in any
// case. In "T:Menu: Cafe..." the "u:" at the end of "Menu:" is therefore the marker, leaving the
// title "MEN" and pushing the real U: into the address. D: has to match in capitals, which is why
// "d: lower" stays a whole title. Sections may be empty, as "T:U:D:G:K:" shows.
INSTANTIATE_TEST_SUITE_P(
    Lines, CutSectionsTable,
    testing::Values(CutCase{"T:Acme Tools - 7U:sites/7.htmD:12 Main St<br>G:K:hammers",
                            {"ACME TOOLS - 7", "sites/7.htm", "12 Main St<br>", ""}},
                    CutCase{"T:No Name - 5U:../nosite.htmD:G:K:</ul><p><hr><p>",
                            {"NO NAME - 5", "../nosite.htm", "", ""}},
                    CutCase{"T:Menu: CafeU:sites/1.htmD:x<br>G:K:",
                            {"MEN", " CafeU:sites/1.htm", "x<br>", ""}},  // the u: of Menu: counts
                    CutCase{"T:d: lowerU:aD:bG:<img src=\"p.gif\">K:",
                            {"D: LOWER", "a", "b", "<img src=\"p.gif\">"}},  // d: is not D:
                    CutCase{"T:U:D:G:K:", {"", "", "", ""}},
                    CutCase{"T:caf\xE9U:uD:dG:gK:k", {"CAF\xC9", "u", "d", "g"}}));

// The positions in the notes count from 1, so position 3 is the first byte after T: and an empty
// title is still accepted there. In "T:BIG:U:aD:bG:K:" the first G: is at position 5, ahead of U:
// at 7; the search does not go on to the later G:, so the order check fails.
TEST(CutSections, MissingOrDisorderedMarkersAreFailure5) {
    const std::vector<std::string> lines = {"T:titleD:xG:K:",    // no U:
                                            "T:tU:aG:K:",        // no D:
                                            "T:tU:aD:bK:",       // no G:
                                            "T:tU:aD:bG:c",      // no K:
                                            "U:T:aD:bG:K:",      // U: before position 3
                                            "TU:aD:bG:K:",       // U: at position 2
                                            "T:BIG:U:aD:bG:K:",  // first G: inside the title
                                            "T:tU:aD:bK:xG:y",   // K: before G:
                                            "T:D:U:aG:K:",       // D: before U:
                                            ""};
    for (const std::string& line : lines) {
        // ADD_FAILURE does not end the test, so one line that is wrongly accepted still lets the
        // others be tried. An exception of another type is not caught here and fails the whole
        // test.
        try {
            CutSections(line);
            ADD_FAILURE() << "no failure for " << line;
        } catch (const CgiFailure& f) {
            EXPECT_EQ(f.Number(), 5) << line;
        }
    }
}

// The query goes in as a server would pass it, still encoded. Server name and port have to agree
// with the address in Page, where port 80 does not appear.
std::vector<std::pair<std::string, std::string>> Get(const std::string& query) {
    return {{"REQUEST_METHOD", "GET"},
            {"SERVER_NAME", "dir.example"},
            {"SERVER_PORT", "80"},
            {"QUERY_STRING", query}};
}

std::string Page(const std::string& body) {
    return PageHead("http://dir.example") + body + test::kPageFoot;
}

// The words after K: (hammers, pizza, coffee) are searched but not shown, so a match on "hammer"
// or "coffee" proves that the whole line is searched and not just its visible sections. The 0xE9
// byte tests the upper case of accented letters in both search and title.
const std::string kThree =
    "T:Acme Tools - 7U:sites/7.htmD:12 Main St<br>G:K:hammers</ul><p><hr><p>\r\n"
    "T:Bella Pizza - 8U:sites/8.htmD:Oak Ave<br>G:<img src=\"8.gif\">K:pizza</ul><p><hr><p>\r\n"
    "T:Caf\xE9 O'Brien - 9U:sites/9.htmD:Elm St<br>G:K:coffee</ul><p><hr><p>\r\n";

// One request and the answer it has to give. The name becomes part of the test's name, so it may
// hold only letters, digits and underscores and has to be unique in the table.
struct PageCase {
    const char* name;
    std::string query;
    std::string index;
    std::string body;  // between the banner and the page foot
};

class SearchPages : public testing::TestWithParam<PageCase> {};

// The page is compared byte for byte from head to foot, so a change in spacing or tag order fails
// too, such as the two blanks after "Searched" or the blank in "_top ".
TEST_P(SearchPages, WholeAnswer) {
    const PageCase& c = GetParam();
    EXPECT_EQ(RunCgi(Get(c.query), c.index).out, Page(c.body));
}

// The counts show where a search stopped. An ENDFILE: line is not counted: two listings before it
// give "Searched  2 records". A matching line that cannot be cut is counted both as a record and
// as a match before it ends the search, so the broken second line gives 2 and 2 with one block
// shown, and the third listing is not reached. Empty lines count as records but do not match an
// empty query: three lines, one match.
INSTANTIATE_TEST_SUITE_P(
    Endings, SearchPages,
    testing::Values(
        PageCase{"OneMatchOfThree", "q=hammer", kThree,
                 "<b><a href=\"sites/7.htm\" TARGET=\"_top \">ACME TOOLS - 7</b></a><br>"
                 "<ul>12 Main St<br></ul><br><p>"
                 "Search Completed.<br>Searched  3 records. Found  1 matches.<br>"},
        PageCase{"PictureBeforeTheLink", "q=PIZZA", kThree,
                 "<img src=\"8.gif\"><b><a href=\"sites/8.htm\" TARGET=\"_top \">BELLA PIZZA - "
                 "8</b></a><br><ul>Oak Ave<br></ul><br><p>"
                 "Search Completed.<br>Searched  3 records. Found  1 matches.<br>"},
        PageCase{"DecodedQueryWithApostrophe", "q=O%27Brien", kThree,
                 "<b><a href=\"sites/9.htm\" TARGET=\"_top \">CAF\xC9 O'BRIEN - 9</b></a><br>"
                 "<ul>Elm St<br></ul><br><p>"
                 "Search Completed.<br>Searched  3 records. Found  1 matches.<br>"},
        PageCase{"EscapedAccentFindsCapital", "q=caf%E9", kThree,
                 "<b><a href=\"sites/9.htm\" TARGET=\"_top \">CAF\xC9 O'BRIEN - 9</b></a><br>"
                 "<ul>Elm St<br></ul><br><p>"
                 "Search Completed.<br>Searched  3 records. Found  1 matches.<br>"},
        PageCase{"PlusIsABlank", "q=main+st", kThree,
                 "<b><a href=\"sites/7.htm\" TARGET=\"_top \">ACME TOOLS - 7</b></a><br>"
                 "<ul>12 Main St<br></ul><br><p>"
                 "Search Completed.<br>Searched  3 records. Found  1 matches.<br>"},
        PageCase{"EscapedPlusStaysAPlus", "q=main%2Bst", kThree,
                 "Search Completed.<br>Searched  3 records. Found  0 matches.<br>"},
        PageCase{"WholeTextAfterTheFirstEquals", "q=pizza&x=1", kThree,
                 "Search Completed.<br>Searched  3 records. Found  0 matches.<br>"},
        PageCase{"NoEqualsSearchesTheWholeText", "coffee", kThree,
                 "<b><a href=\"sites/9.htm\" TARGET=\"_top \">CAF\xC9 O'BRIEN - 9</b></a><br>"
                 "<ul>Elm St<br></ul><br><p>"
                 "Search Completed.<br>Searched  3 records. Found  1 matches.<br>"},
        PageCase{"EndfileInAnyCaseEndsWithThreeDots", "q=st",
                 "T:AU:aD:St<br>G:K:\r\nT:BU:bD:xG:K:\r\nxx endfile: yy\r\nT:CU:cD:StG:K:\r\n",
                 "<b><a href=\"a\" TARGET=\"_top \">A</b></a><br><ul>St<br></ul><br><p>"
                 "Search Completed.<br>Searched  2 records. Found  1 matches...<br>"},
        PageCase{"EmptyIndex", "q=x", "",
                 "Search Completed.<br>Searched  0 records. Found  0 matches.<br>"},
        PageCase{"FailingLineCountsAndKeepsEarlierBlocks", "q=a",
                 "T:AU:aD:dG:K:\r\nT:A broken line\r\nT:AU:a2D:dG:K:\r\n",
                 "<b><a href=\"a\" TARGET=\"_top \">A</b></a><br><ul>d</ul><br><p>"
                 "Search Completed.<br>Searched  2 records. Found  2 matches.<br>"},
        PageCase{"LoneLfStaysInTheLineAndCrAloneEndsOne", "q=x", "T:xU:1D:a\nbG:K:\rT:xU:2D:G:K:",
                 "<b><a href=\"1\" TARGET=\"_top \">X</b></a><br><ul>a\nb</ul><br><p>"
                 "<b><a href=\"2\" TARGET=\"_top \">X</b></a><br><ul></ul><br><p>"
                 "Search Completed.<br>Searched  2 records. Found  2 matches.<br>"},
        PageCase{"EmptyQueryMatchesEveryNonEmptyLine", "q=", "\r\nT:aU:uD:dG:K:\r\n\r\n",
                 "<b><a href=\"u\" TARGET=\"_top \">A</b></a><br><ul>d</ul><br><p>"
                 "Search Completed.<br>Searched  3 records. Found  1 matches.<br>"},
        PageCase{"PercentTwentyDecodesToABlank", "q=red%20shoes", "T:Red ShoesU:rD:G:K:\r\n",
                 "<b><a href=\"r\" TARGET=\"_top \">RED SHOES</b></a><br><ul></ul><br><p>"
                 "Search Completed.<br>Searched  1 records. Found  1 matches.<br>"}),
    [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// Builds n numbered listings that each hold "Shop" and end in CR LF. The extra text goes into the
// description, so the number of lines holding a given word, and their length, can be chosen by the
// caller.
std::string Listings(int n, const std::string& extra = "") {
    std::string index;
    for (int i = 1; i <= n; ++i)
        index += "T:Shop " + std::to_string(i) + "U:s/" + std::to_string(i) + ".htmD:d" + extra +
                 "G:K:</ul><p><hr><p>\r\n";
    return index;
}

// The result blocks for listings from to to, both included. They fit Listings only when it is
// called without extra text, because the description is written here as a plain "d".
std::string Blocks(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i)
        out += "<b><a href=\"s/" + std::to_string(i) + ".htm\" TARGET=\"_top \">SHOP " +
               std::to_string(i) + "</b></a><br><ul>d</ul><br><p>";
    return out;
}

TEST(SearchMaximum, FiftyBlocksThenTheMessageAndNoCounts) {
    const std::string maximum = "<p>Maximum of 50 responses delivered.<br>";
    // With exactly 50 listings the message still replaces the counts, although no line is left to
    // read; 49 is the largest number of matches that ends with counts.
    EXPECT_EQ(RunCgi(Get("q=shop"), Listings(50)).out, Page(Blocks(1, 50) + maximum));
    EXPECT_EQ(RunCgi(Get("q=shop"), Listings(120)).out, Page(Blocks(1, 50) + maximum));
    // An empty query matches each non-empty line, so it runs into the same maximum.
    EXPECT_EQ(RunCgi(Get(""), Listings(60)).out, Page(Blocks(1, 50) + maximum));
    EXPECT_EQ(
        RunCgi(Get("q=shop"), Listings(49)).out,
        Page(Blocks(1, 49) + "Search Completed.<br>Searched  49 records. Found  49 matches.<br>"));
    // The maximum is checked before the next line is read: an ENDFILE: line after the 50th
    // match is never seen.
    EXPECT_EQ(RunCgi(Get("q=shop"), Listings(50) + "ENDFILE:\r\n").out,
              Page(Blocks(1, 50) + maximum));
}

// A missing index gives the same page as an empty one; what tells them apart is the message in the
// error log, tested further down.
TEST(SearchFile, MissingIndexEndsWithBothCountsZero) {
    EXPECT_EQ(RunCgi(Get("q=x"), std::nullopt).out,
              Page("Search Completed.<br>Searched  0 records. Found  0 matches.<br>"));
}

TEST(SearchFile, SearchTextFailureIsHandledByTheSearch) {
    // 255 pairs fill the field list, so the bad escape at the end is never split off; decoding
    // the search text meets it and the search ends on its own.
    std::string query = "q=1";
    // With q=1 in front this makes 300 pairs. The 255th is p254=1, so p299, which gets the bad
    // escape, lies well past the end of the field list.
    for (int i = 1; i < 300; ++i) query += "&p" + std::to_string(i) + "=1";
    query += "%G1";
    // The index holds three listings, yet zero records are reported: the search text is decoded
    // before the first line is counted, and the failure ends the search with an ordinary page.
    EXPECT_EQ(RunCgi(Get(query), kThree).out,
              Page("Search Completed.<br>Searched  0 records. Found  0 matches.<br>"));
}

// searchfile overwrites QUERY_STRING with the decoded text. A request is therefore used for one
// search only, and the loops in the tests below build a new one for each scan.
TEST(SearchFile, QueryStringHoldsTheSearchTextAfterwards) {
    CgiRequest request;
    test::StringSink out;
    request.OutputHandle = &out;
    request.QUERY_STRING = "q=red+shoes%21";
    MemoryIndexSource index("");
    searchform::searchfile(request, index, ScanOptions{});
    EXPECT_EQ(request.QUERY_STRING, "red shoes!");
}

// Body and query are both given in their encoded form; the method decides which one is used, and
// an empty body makes a POST fall back on the query.
struct SearchTextCase {
    const char* name;
    std::string method;
    std::string body;
    std::string query;
    std::string expected;
};

class SearchTextTable : public testing::TestWithParam<SearchTextCase> {};

// The same table is held against the reference function as well, because the scan tests rely on
// the reference to say what is right; an error shared by both would otherwise go unseen.
TEST_P(SearchTextTable, TakesTheTextAsTheIndexHoldsIt) {
    const SearchTextCase& c = GetParam();
    CgiRequest request;
    request.REQUEST_METHOD = c.method;
    request.PostBody = c.body;
    request.QUERY_STRING = c.query;
    EXPECT_EQ(searchform::SearchText(request), c.expected);
    EXPECT_EQ(test::ReferenceSearchText(c.method, c.body, c.query), c.expected);
}

// Text that is well-formed UTF-8 is turned into the index's own bytes: %C3%A9 is U+00E9, byte
// 0xE9, and %E2%82%AC is the euro, byte 0x80. A character without a byte becomes a decimal
// reference: %D0%94 is U+0414, so "&#1044;". The check covers the text as a whole: in "%C3%A9%E9"
// the last byte is ill-formed, so the valid pair before it stays as two bytes too. Overlong forms,
// surrogates, values past U+10FFFF and sequences cut short count as ill-formed.
INSTANTIATE_TEST_SUITE_P(
    Requests, SearchTextTable,
    testing::Values(
        SearchTextCase{"GetTakesTheQuery", "GET", "", "q=red+shoes", "red shoes"},
        SearchTextCase{"PostTakesTheBody", "POST", "q=bella+pizza", "q=x", "bella pizza"},
        SearchTextCase{"PostInAnyCase", "post", "q=b", "q=x", "b"},
        SearchTextCase{"PostBodyAfterTheFirstEquals", "POST", "q=a&x=%41", "", "a&x=A"},
        SearchTextCase{"PostWithoutBodyTakesTheQuery", "POST", "", "q=x", "x"},
        SearchTextCase{"GetNeverTakesABody", "GET", "q=b", "q=x", "x"},
        SearchTextCase{"Utf8AccentToItsByte", "GET", "", "q=caf%C3%A9", "caf\xE9"},
        SearchTextCase{"Utf8SharpS", "GET", "", "q=Stra%C3%9Fe",
                       "Stra\xDF"
                       "e"},
        SearchTextCase{"Utf8EuroToItsByte", "GET", "", "q=%E2%82%AC", "\x80"},
        SearchTextCase{"Utf8TradeMarkToItsByte", "GET", "", "q=%E2%84%A2", "\x99"},
        SearchTextCase{"Utf8CyrillicToAReference", "GET", "", "q=%D0%94om", "&#1044;om"},
        SearchTextCase{"Utf8ControlC1ToAReference", "GET", "", "q=%C2%80", "&#128;"},
        SearchTextCase{"Utf8BeyondTheBmpToOneReference", "GET", "", "q=%F0%9F%98%80", "&#128512;"},
        SearchTextCase{"Utf8FromAPostBody", "POST", "q=caf%C3%A9", "", "caf\xE9"},
        SearchTextCase{"SingleByteAccentStays", "GET", "", "q=caf%E9", "caf\xE9"},
        SearchTextCase{"MixedIllFormedStays", "GET", "", "q=%C3%A9%E9", "\xC3\xA9\xE9"},
        SearchTextCase{"OverlongStays", "GET", "", "q=%C0%AF", "\xC0\xAF"},
        SearchTextCase{"SurrogateStays", "GET", "", "q=%ED%A0%80", "\xED\xA0\x80"},
        SearchTextCase{"CutShortStays", "GET", "", "q=%E2%82", "\xE2\x82"},
        SearchTextCase{"LeadByteAloneAtTheEndStays", "GET", "", "q=caf%C3", "caf\xC3"},
        SearchTextCase{"ValidThenLeadByteAtTheEndStays", "GET", "", "q=%C3%A9%C3", "\xC3\xA9\xC3"},
        SearchTextCase{"FourByteThenRawByteStays", "GET", "", "q=%F0%9F%98%80%FF",
                       "\xF0\x9F\x98\x80\xFF"},
        SearchTextCase{"OverlongThreeByteStays", "GET", "", "q=%E0%80%AF", "\xE0\x80\xAF"},
        SearchTextCase{"OverlongFourByteStays", "GET", "", "q=%F0%80%80%AF", "\xF0\x80\x80\xAF"},
        SearchTextCase{"BeyondTheLastCodePointStays", "GET", "", "q=%F4%90%80%80",
                       "\xF4\x90\x80\x80"},
        SearchTextCase{"LeadBytesNoCharacterHasStay", "GET", "", "q=%C1%81%F5%80",
                       "\xC1\x81\xF5\x80"},
        SearchTextCase{"ControlC1WithoutAByteToAReference", "GET", "", "q=a%C2%9Db", "a&#157;b"},
        SearchTextCase{"LatinOneEdgesToTheirBytes", "GET", "", "q=%C2%A0%C3%BF", "\xA0\xFF"},
        SearchTextCase{"PlusBetweenUtf8Characters", "GET", "", "q=caf%C3%A9+cr%C3%A8me",
                       "caf\xE9 cr\xE8me"},
        SearchTextCase{"AsciiStays", "GET", "", "q=%26%2358%3B", "&#58;"}),
    [](const testing::TestParamInfo<SearchTextCase>& info) {
        return std::string(info.param.name);
    });

TEST(SearchFile, PostAndUtf8SearchesFindTheirListings) {
    // The fourth listing holds the two forms that a converted search text can take: a reference
    // for a letter outside the code page, and the single byte 0x80 for the euro.
    const std::string index = kThree + "T:&#1044;om - 10U:s/10.htmD:\x80 rates<br>G:K:\r\n";
    // The query string asks for "hammer", which matches another listing, so a search that ignored
    // the body would show Acme Tools and fail. CONTENT_LENGTH is the length of the body before
    // decoding.
    auto post = [](const std::string& body) {
        return std::vector<std::pair<std::string, std::string>>{
            {"REQUEST_METHOD", "POST"},
            {"SERVER_NAME", "dir.example"},
            {"SERVER_PORT", "80"},
            {"CONTENT_LENGTH", std::to_string(body.size())},
            {"QUERY_STRING", "q=hammer"}};
    };
    const std::string counts = "Search Completed.<br>Searched  4 records. Found  1 matches.<br>";
    const std::string pizza =
        "<img src=\"8.gif\"><b><a href=\"sites/8.htm\" TARGET=\"_top \">BELLA PIZZA - "
        "8</b></a><br><ul>Oak Ave<br></ul><br><p>";
    EXPECT_EQ(RunCgi(post("q=pizza"), index, "q=pizza").out, Page(pizza + counts));
    // The text becomes "&#1044;OM" and is compared in upper case with "&#1044;om" in the title.
    // The reference has no letters of its own, so the upper case leaves it intact.
    EXPECT_EQ(RunCgi(Get("q=%D0%94OM"), index).out,
              Page("<b><a href=\"s/10.htm\" TARGET=\"_top \">&#1044;OM - 10</b></a><br>"
                   "<ul>\x80 rates<br></ul><br><p>" +
                   counts));
    // The three bytes of the euro shrink to 0x80 and the plus becomes a blank, giving "\x80
    // RATES". The match is in the description, which is shown in its own case.
    EXPECT_EQ(RunCgi(post("q=%E2%82%AC+RATES"), index, "q=%E2%82%AC+RATES").out,
              Page("<b><a href=\"s/10.htm\" TARGET=\"_top \">&#1044;OM - 10</b></a><br>"
                   "<ul>\x80 rates<br></ul><br><p>" +
                   counts));
}

// The visitor sees an ordinary page with zero counts; the reason goes to the error log alone, with
// the path and one line end.
TEST(SearchFile, AnIndexThatCannotBeOpenedIsLoggedAndTheCountsAreZero) {
    const std::string zero = "Search Completed.<br>Searched  0 records. Found  0 matches.<br>";
    test::Answer a = RunCgi(Get("q=x"), std::nullopt);
    EXPECT_EQ(a.out, Page(zero));
    EXPECT_EQ(a.messages, "dranovexs: cannot open porvik.txt: No such file or directory\n");

    // A file on disk: missing, and a folder in its place.
    const std::string folder = testing::TempDir() + "porvik-folder-" + std::to_string(::getpid());
    // The process number in the folder's name keeps test processes that run at the same time
    // apart. ASSERT is used because both cases below depend on the folder being there.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The first path fails in the system's open and gives the system's text. The second exists, so
    // it has to be refused for its type, with a reason of the program's own.
    const std::vector<std::pair<std::string, std::string>> files = {
        {folder + "/none.txt", "No such file or directory"}, {folder, "not a regular file"}};
    for (const auto& [path, reason] : files) {
        CgiRequest request;
        test::StringSink out, log;
        request.OutputHandle = &out;
        request.LogHandle = &log;
        request.HeaderSent = true;
        request.QUERY_STRING = "q=x";
        FileIndexSource index(path);
        searchform::searchfile(request, index, ScanOptions{});
        EXPECT_EQ(out.bytes, zero) << path;
        EXPECT_EQ(log.bytes, "dranovexs: cannot open " + path + ": " + reason + "\n");
    }
    ::rmdir(folder.c_str());
}

// The block-parallel scan must answer exactly as the plain line-by-line search, whatever the
// block size, the thread count and the filter.
TEST(ScanEquivalence, MatchesThePlainSearchOnGeneratedIndexes) {
    // The seed is fixed and the standard lays down the output of mt19937, so each run builds the
    // same indexes and a failing round can be repeated. Taking remainders instead of a standard
    // distribution keeps this true across libraries.
    std::mt19937 rng(20261222);
    // Small pieces whose joins make the hard cases: CR and LF in different orders, ENDFILE with
    // and without its colon, markers in both cases, and accented bytes in small and capital form.
    // The last piece is a complete listing, so that some matches also give a result block.
    const std::vector<std::string> pieces = {
        "T:",       "U:",      "D:",
        "G:",       "K:",      "u:",
        "d:",       "\r\n",    "\r",
        "\n",       "\r\r\n",  "\n\r",
        "endfile:", "ENDFILE", "EndFile:",
        "shop",     "SHOP",    "caf\xE9",
        "CAF\xC9",  "\xFF",    "\x9F",
        "\x9A",     "<br>",    "x",
        "a b",      "pizza",   "\r\n\n",
        "ab",       "Z",       "T:Shop U:s.htmD:d<br>G:K:kw</ul><p><hr><p>\r\n"};
    // "%0D" cannot match, since CR ends a line, while "%0A" can, since a lone LF stays inside one.
    // "endfile" without a colon is an ordinary search text, but lines with the colon still end the
    // search.
    const std::vector<std::string> queries = {
        "shop", "caf%E9",  "\xFF", "%0A", "%0Ax", "x",   "",
        "ab",   "endfile", "d:",   "%0D", "a+b",  "zzz", "T:SHOP U:"};
    // {read size, threads, vector filter, its widest vectors (else 16-byte ones)}
    const std::vector<ScanOptions> options = {{1, 1, false},        {1, 3, true},
                                              {3, 2, true},         {7, 4, false},
                                              {16, 3, true},        {64, 2, true},
                                              {1 << 18, 0, true},   {3, 2, true, false},
                                              {64, 1, true, false}, {1 << 18, 0, true, false}};
    // There are 14 queries, so 300 rounds use each at least 21 times, every time with another
    // index.
    for (int round = 0; round < 300; ++round) {
        std::string index;
        // Between 0 and 119 pieces, so an empty index can come up as well.
        const int count = static_cast<int>(rng() % 120);
        for (int i = 0; i < count; ++i) index += pieces[rng() % pieces.size()];
        const std::string& query = queries[round % queries.size()];
        // The reference takes the search text already decoded, while the request below gets the
        // encoded form.
        const std::string expected = test::ReferenceSearch(index, UrlDecode(query));
        for (const ScanOptions& o : options) {
            CgiRequest request;
            test::StringSink out;
            request.OutputHandle = &out;
            // With the header marked as sent, the output holds just what the search writes, which
            // is what the reference returns.
            request.HeaderSent = true;
            request.QUERY_STRING = "q=" + query;
            MemoryIndexSource source(index);
            searchform::searchfile(request, source, o);
            // Stops at the first difference, since later ones would mostly repeat it.
            // PrintToString escapes the control and accented bytes, so the index can be copied
            // from the message into a test.
            ASSERT_EQ(out.bytes, expected)
                << "round " << round << " block " << o.blockSize << " threads " << o.threads
                << " query " << query << " index " << testing::PrintToString(index);
        }
    }
}

TEST(ScanEquivalence, ManyMatchesInOneBlockAndLinesLongerThanABlock) {
    // More candidate lines in a block than one block report holds, and a line that spans
    // several blocks with its match at the far end.
    std::string index = Listings(40, " x x x");
    // At over 5000 bytes this line spans many 64-byte blocks and several of 1000 bytes, while a
    // block of 1 << 18 holds the entire index, lines and all.
    index += "T:LongU:lD:" + std::string(5000, 'y') + " needle G:K:\r\n";
    index += Listings(30, " needle");
    // The match counts differ on purpose: 40 lines hold "x" and 31 hold "needle", both below the
    // maximum, while the empty query matches all 71 lines and has to stop at 50.
    for (std::string q : {"q=x", "q=needle", "q=", "q=shop 3"}) {
        const std::string expected = test::ReferenceSearch(index, UrlDecode(q.substr(2)));
        for (std::size_t block : {std::size_t{64}, std::size_t{1000}, std::size_t{1} << 18}) {
            for (unsigned threads : {1u, 4u}) {
                CgiRequest request;
                test::StringSink out;
                request.OutputHandle = &out;
                request.HeaderSent = true;
                request.QUERY_STRING = q;
                MemoryIndexSource source(index);
                searchform::searchfile(request, source, ScanOptions{block, threads, true});
                EXPECT_EQ(out.bytes, expected) << q << " block " << block << " threads " << threads;
            }
        }
    }
}

/// Threads of this process now.
int ThreadsNow() {
    // Linux keeps one entry in this folder for each thread of the process, so counting the entries
    // counts the threads, including the caller and any that other code has started.
    int n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

/// Index bytes in memory that note, at every read, the reading thread and the process's threads.
class WatchedSource : public MemoryIndexSource {
  public:
    using MemoryIndexSource::MemoryIndexSource;
    // The threads are counted before the lock is taken and the bytes are copied after it is
    // released, so the watching does not make parallel readers wait for each other's reads. The
    // count is a sample at each read: a thread that starts and ends between two reads is not seen.
    std::ptrdiff_t ReadAt(char* buffer, std::size_t size, std::int64_t offset) const override {
        const int now = ThreadsNow();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A set, so that a thread reading many times counts once.
            readers_.insert(std::this_thread::get_id());
            most_ = std::max(most_, now);
        }
        return MemoryIndexSource::ReadAt(buffer, size, offset);
    }
    /// Readers and the most threads seen since the last call.
    std::pair<std::size_t, int> Seen() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::pair<std::size_t, int> seen{readers_.size(), most_};
        // Clearing the notes lets one source be scanned several times, with each result standing
        // for its own scan. The values are copied out first, under the same lock.
        readers_.clear();
        most_ = 0;
        return seen;
    }

  private:
    // Guards both fields below. All three are mutable because ReadAt is const in the base class,
    // yet has to take notes.
    mutable std::mutex mutex_;
    mutable std::set<std::thread::id> readers_;
    mutable int most_ = 0;
};

TEST(ScanThreads, NoMoreThanTheProcessorsTheProcessMayUseAndTheSizeAllow) {
    // Over 32 MiB of listings, 4 threads' worth, that match nothing.
    const std::string block = Listings(10000, " filler text to make the line longer <br>");
    std::string index;
    while (index.size() < std::size_t{33} << 20) index += block;
    WatchedSource source(index);
    // 20000 listings of at most 49 bytes each come to less than 1 MB.
    WatchedSource small(Listings(20000));  // under 8 MiB
    cpu_set_t all;
    // The processors allowed at the start are kept, both to pick one from and to restore after
    // each scan.
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    // The baseline for the comparisons below, so that threads the process already has are not put
    // down to the scan.
    const int before = ThreadsNow();
    // Runs one scan with the calling thread limited to the given processors. Threads it starts
    // inherit that limit. The old set is restored before returning, as later tests in this process
    // would otherwise stay on one processor.
    auto scan = [&](const WatchedSource& s, const cpu_set_t& cpus) {
        EXPECT_EQ(::sched_setaffinity(0, sizeof cpus, &cpus), 0);
        // ScanIndex takes its search text in upper case. The handler would go on after every line,
        // and nothing matches, so the whole source is read.
        ScanIndex(s, "ZZZ", ScanOptions{}, [](std::string_view, std::int64_t) { return true; });
        EXPECT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
        return s.Seen();
    };
    // Picks the first processor that is allowed, not number 0: in a restricted environment 0 may
    // be forbidden, and setting it would fail.
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    // One processor: the request's thread alone, whatever the size.
    EXPECT_EQ(scan(source, one), std::make_pair(std::size_t{1}, before));
    // Any number of processors: at most 4 threads in all; a small index starts none.
    const auto [readers, most] = scan(source, all);
    // An upper limit, because a machine with fewer processors uses fewer readers. Four readers are
    // the request's own thread and three started ones, hence before + 3 in the next check.
    EXPECT_LE(readers, 4u);
    EXPECT_LE(most, before + 3);
    EXPECT_EQ(scan(small, all), std::make_pair(std::size_t{1}, before));
}

// ScanIndex is called directly here, without the maximum of 50 that searchfile sets, so every
// candidate has to come through, in order and with its line number.
TEST(ScanEquivalence, EveryCandidateLineWhenTheHandlerNeverStops) {
    // More candidate lines in one chunk than one chunk hands over: the merge scans the rest.
    std::mt19937 rng(7);
    std::string index;
    for (int i = 0; i < 3000; ++i) {
        const unsigned r = rng() % 10;
        // Out of ten draws on average five give a line with "x", three one without, one an empty
        // line and one an ENDFILE: line. The LF at the end of the last kind is followed by CR, so
        // it remains part of the line.
        index += r < 5 ? "T:Shop x" : r < 8 ? "T:y" : r < 9 ? "\r\n" : "x endfile: \n";
        index += rng() % 4 ? "\r\n" : "\r";
    }
    // "\r" cannot occur inside a line, so this query leaves the ENDFILE: lines as the sole
    // candidates.
    for (const std::string query : {"X", "", "ENDFILE:", "\r"}) {
        // The plain reading: every line that holds the query or ENDFILE:, or every non-empty one.
        std::vector<std::pair<std::string, std::int64_t>> expected;
        std::int64_t lines = 0;
        // The line number is raised after the body, so each candidate is stored with the number of
        // lines before it, starting at 0.
        for (std::size_t pos = 0; pos < index.size(); ++lines) {
            // A last line without CR ends at the end of the index.
            std::size_t cr = std::min(index.find('\r', pos), index.size());
            const std::string line = index.substr(pos, cr - pos);
            // Steps over CR and one LF directly after it: with CR at 10 and LF at 11 the next line
            // starts at 12, with a lone CR at 11. After a last line without CR the position lies
            // past the end, which ends the loop.
            pos = cr + 1 + (cr + 1 < index.size() && index[cr + 1] == '\n' ? 1 : 0);
            const std::string upper = UpperCase(line);
            if (query.empty() ? !line.empty()
                              : upper.find(query) != std::string::npos ||
                                    upper.find("ENDFILE:") != std::string::npos)
                expected.emplace_back(line, lines);
        }
        for (const ScanOptions& o :
             {ScanOptions{1, 1, true}, ScanOptions{64, 3, true}, ScanOptions{1000, 4, false},
              ScanOptions{}, ScanOptions{100, 2, true, false}}) {
            std::vector<std::pair<std::string, std::int64_t>> got;
            MemoryIndexSource source(index);
            // Returning true asks for the next candidate. The line arrives as a view and is copied
            // into a string to be kept for the comparison.
            const ScanEnd end =
                ScanIndex(source, query, o, [&](std::string_view l, std::int64_t n) {
                    got.emplace_back(std::string(l), n);
                    return true;
                });
            // The scan hands over ENDFILE: lines like other candidates and runs to the end of the
            // file; stopping at one is left to the caller's handler.
            EXPECT_EQ(end.kind, ScanEnd::EndOfFile);
            EXPECT_EQ(end.linesBefore, lines) << "block " << o.blockSize;
            EXPECT_EQ(got, expected) << "block " << o.blockSize << " threads " << o.threads;
        }
    }
}

// Each line is about 90 bytes, so the file has some 2.7 million bytes, many times the 65536 and
// 100000 byte reads used below. Neither size is a multiple of the line length, so lines fall
// across the edges.
TEST(ScanEquivalence, FileReadInChunksMatchesThePlainSearch) {
    // A few MiB of listings, so that the scan reads many blocks and hands out chunks, with lines
    // across block and chunk edges and matches only near the end.
    std::string index = Listings(30000, " filler text to make the line longer <br>");
    index += Listings(3, " needle");
    // Without a line end this line has to be found at the end of the file. It is the fourth match
    // for "needle", after the three listings before it.
    index += "T:Last no line end U:lD:needle G:K:";
    test::TempFile file("scan.txt", index);
    // "needle" and "shop 29999" force the scan almost to the end before the first match, "zzz" and
    // "endfile" find nothing, and the empty query reaches the maximum within the first 50 lines.
    for (std::string q : {"q=needle", "q=zzz", "q=shop 29999", "q=endfile", "q="}) {
        const std::string expected = test::ReferenceSearch(index, UrlDecode(q.substr(2)));
        for (const ScanOptions& o :
             {ScanOptions{}, ScanOptions{65536, 1, true}, ScanOptions{100000, 1, false},
              ScanOptions{65536, 4, true}, ScanOptions{65536, 2, true, false}}) {
            CgiRequest request;
            test::StringSink out;
            request.OutputHandle = &out;
            request.HeaderSent = true;
            request.QUERY_STRING = q;
            FileIndexSource source(file.path());
            searchform::searchfile(request, source, o);
            EXPECT_EQ(out.bytes, expected)
                << q << " block " << o.blockSize << " threads " << o.threads;
        }
    }
}

TEST(ScanEquivalence, FileThatShrinksDuringTheScanEndsAsAFailedRead) {
    // The size is taken when the file is opened; cut short afterwards, the bytes past the new
    // end are gone: the scan ends as a failed read, with no more lines than the part that is
    // left holds, and the search reports it in the error log.
    const std::string index = Listings(20000, " filler text to make the line longer <br>");
    const std::size_t kept = 300000;
    // The number of lines whose CR lies in the part that is kept, and so the most that a scan can
    // count as complete.
    const std::int64_t keptLines = std::count(index.begin(), index.begin() + kept, '\r');
    for (unsigned threads : {1u, 4u}) {
        // Made anew for each thread count, because the run before has cut its file short.
        test::TempFile file("scan.txt", index);
        FileIndexSource source(file.path());
        // Open has to come before truncate: it takes the size, and the scan then expects bytes
        // that are gone. In the other order the file would just be a shorter index.
        ASSERT_TRUE(source.Open());
        ASSERT_EQ(::truncate(file.path().c_str(), static_cast<off_t>(kept)), 0);
        std::int64_t lines = 0;
        const ScanEnd end =
            ScanIndex(source, "ZZZ", ScanOptions{65536, threads, true},
                      [&](std::string_view, std::int64_t) { return ++lines, true; });
        EXPECT_EQ(end.kind, ScanEnd::ReadFailed) << "threads " << threads;
        // An upper limit and not an exact count, since the scan may give up before it has counted
        // all the lines that are left.
        EXPECT_LE(end.linesBefore, keptLines) << "threads " << threads;
        // "ZZZ" is in no line, so the handler must not be called, not even for a line cut off by
        // the new end.
        EXPECT_EQ(lines, 0);
    }
    // The second part goes through searchfile, which opens the source itself, so the file has to
    // be cut from inside that open. What is checked is the log line, which gives its own reason
    // instead of a system error text, as a read past the end sets none.
    test::TempFile file("scan.txt", index);
    CgiRequest request;
    test::StringSink out, log;
    request.OutputHandle = &out;
    request.LogHandle = &log;
    request.HeaderSent = true;
    request.QUERY_STRING = "q=zzz";
    // The index shrinks between its open and the scan.
    test::ChangedAfterOpen source(file.path(),
                                  [&] { EXPECT_EQ(::truncate(file.path().c_str(), 1000), 0); });
    searchform::searchfile(request, source, ScanOptions{65536, 2, true});
    EXPECT_EQ(log.bytes,
              "dranovexs: cannot read " + file.path() + ": it changed while it was read\n");
}

}  // namespace
}  // namespace dranovex
