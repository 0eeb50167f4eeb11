// The word search of dranovexs (PATH_INFO /words): folding, visible text, all-words matching,
// title-first order, counts, pages, the form, and the parallel scan held against the plain
// line-by-line word search for many read sizes and thread counts.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "CgiTestSupport.h"
#include "CodePage.h"
#include "WordScan.h"
#include "WordSearch.h"

namespace dranovex {
namespace {

using test::RunCgi;

// Whole requests go through RunCgi with an index held in a string, and the page that comes back is
// judged in two ways: by the file numbers Shown finds in it, or byte for byte against
// test::PageHead followed by test::ReferenceWordsPage. WordsGet supplies the variables, which some
// tests then alter by position. The tests of matching, form and fields share the constant
// kListings, while those that need other line shapes or many matches build their own index. The
// scan tests at the end also vary ScanOptions, and the page must not change with them.
const std::string kSite = "http://localhost";

/// The request variables of a word search sent by GET.
std::vector<std::pair<std::string, std::string>> WordsGet(const std::string& query,
                                                          const std::string& path = "/words") {
    // The order of these entries matters: tests turn the request into a POST through vars[0] and
    // remove PATH_INFO as element 4. A new variable belongs after the last one.
    return {{"REQUEST_METHOD", "GET"}, {"SERVER_NAME", "localhost"},
            {"SERVER_PORT", "80"},     {"SCRIPT_NAME", "/cgi-bin/dranovexs"},
            {"PATH_INFO", path},       {"QUERY_STRING", query}};
}

/// The file numbers of the result blocks of a page, in order.
std::vector<int> Shown(const std::string& page) {
    std::vector<int> numbers;
    // The number is read from the end of a result's title, so "Books - 2</b></a><br>" gives 2. The
    // expression is static because building a regex is costly and this runs for many pages.
    static const std::regex block(" - ([0-9]+)</b></a><br>");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), block);
         it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stoi((*it)[1]));
    return numbers;
}

// Five listings: an accented title, the same word in the details, words in the keywords and in
// the address and picture (not searched), words split by markup, a title that holds two words.
const std::string kListings =
    "T:Caf\xE9 Rouge - 1U:sites/1.htmD:12 Main St<br>Macon  GA<br>G:K:coffee</ul><p><hr><p>\r\n"
    "T:Books - 2U:sites/2.htmD:A quiet CAFE inside<br>Athens  GA<br>G:<img "
    "src=\"pizza.jpg\">K:books</ul><p><hr><p>\r\n"
    "T:Olympia - 3U:sites/pizza.htmD:Athens  GA<br>G:K:pizza greek</ul><p><hr><p>\r\n"
    "T:Keller - 4U:sites/4.htmD:Call<br>now<b>!</b>G:K:</ul><p><hr><p>\r\n"
    "T:Zo\xEB's Pizza Athens - 5U:sites/5.htmD:G:K:</ul><p><hr><p>\r\n";

// One request and the file numbers its page must show, in page order. The query has to be a single
// q field, because the test takes everything after the first '=' as the words.
struct FindCase {
    std::string query;  // QUERY_STRING
    std::vector<int> shown;
};

// The fixture holds nothing; it only ties the FindCase parameter to the test below.
class WordsFind : public testing::TestWithParam<FindCase> {};

TEST_P(WordsFind, ShowsTheListingsThatHoldEveryWordTitlesFirst) {
    const test::Answer a = RunCgi(WordsGet(GetParam().query), kListings);
    // Vector equality also compares order, so {5, 3} fails if listing 3 comes first. The
    // whole-page check that follows covers what the numbers can't show, such as the form and the
    // counts.
    EXPECT_EQ(Shown(a.out), GetParam().shown) << a.out;
    EXPECT_EQ(a.out, test::PageHead(kSite) + test::ReferenceWordsPage(
                                                 kListings,
                                                 [&] {
                                                     // The reference takes the decoded words and not a
                                                     // query string, so the value is cut out here:
                                                     // "q=pizza+athens" leaves "pizza+athens" for
                                                     // UrlDecode.
                                                     const std::string q = GetParam().query;
                                                     return UrlDecode(q.substr(q.find('=') + 1));
                                                 }(),
                                                 1));
}

// For "pizza+athens", listing 5 has both words in its title and comes first. Listing 3 has Athens
// in its details and pizza in its keywords, so it follows. Listing 2 also has Athens, but its only
// pizza is the picture's file name, so it is left out.
INSTANTIATE_TEST_SUITE_P(
    Listings, WordsFind,
    testing::Values(FindCase{"q=caf%C3%A9", {1, 2}},     // café from a UTF-8 form
                    FindCase{"q=CAFE", {1, 2}},          // capitals, no accent
                    FindCase{"q=cafe", {1, 2}},          // neither
                    FindCase{"q=caf%E9", {1, 2}},        // the code page's byte itself
                    FindCase{"q=pizza+athens", {5, 3}},  // any order; the title holding both first
                    FindCase{"q=athens", {5, 2, 3}},     // title match, then the others in order
                    FindCase{"q=cafe+macon", {1}},       // one word in the title, one in details
                    FindCase{"q=pizz", {5, 3}},          // part of a word
                    FindCase{"q=zoe%27s", {5}},          // ë folds to E
                    FindCase{"q=sites", {}},             // the address is not searched
                    FindCase{"q=jpg", {}},               // nor the picture
                    FindCase{"q=br", {}},                // markup never matches
                    FindCase{"q=callnow", {}},           // markup is a blank between words
                    FindCase{"q=call+now", {4}},
                    FindCase{"q=hr", {}},  // the keywords' closing markup
                    FindCase{"q=cafe+zebra", {}}));

TEST(WordsFold, EveryByteFoldsAsTheLettersSay) {
    // The counter is an int because a char can't reach 256. Where char is signed, the cast makes
    // bytes 128 to 255 negative, so folding has to give the right answer for negative values too.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(FoldChar(c), test::ReferenceFold(c)) << "byte " << b;
    }
}

TEST(WordsPage, FormCountsAndNotices) {
    // Each string in holds must occur somewhere in the page; their order is not checked.
    struct Case {
        std::string query;
        std::vector<std::string> holds;
    };
    // The first three queries, an empty value, nothing but blanks and no field at all, must lead
    // to the same prompt. The query from a to k has eleven words, one more than the limit, so it
    // brings up the notice.
    const std::vector<Case> cases = {
        {"q=", {"value=\"\"", "<p>Type a word to search for.</p></BODY></HTML>"}},
        {"q=+++", {"<p>Type a word to search for.</p>"}},
        {"", {"<p>Type a word to search for.</p>"}},
        {"q=cafe",
         {"accept-charset=\"UTF-8\"", "action=\"words\"", "name=\"q\"", "value=\"cafe\"",
          "<p>Searched 5 listings: 2 matched, 1 to 2 shown.</p>"}},
        {"q=zebra", {"<p>Searched 5 listings: 0 matched.</p></BODY></HTML>"}},
        {"q=a+b+c+d+e+f+g+h+i+j+k", {"<p>Only the first 10 words were searched for.</p>"}},
        // Everything the visitor sent is escaped in the form.
        {"q=%22%3E%3Cscript%3E%26%27",
         {"value=\"&quot;&gt;&lt;script&gt;&amp;&#39;\"", "0 matched"}},
        // The words as the index holds them: é as its code page byte, Ω as a reference.
        {"q=caf%C3%A9+%CE%A9", {"value=\"caf\xE9 &amp;#937;\""}},
    };
    for (const Case& c : cases) {
        const test::Answer a = RunCgi(WordsGet(c.query), kListings);
        // Calling rfind with position 0 tests for a prefix: it can match only at the start of the
        // page and does not search the rest.
        EXPECT_EQ(a.out.rfind(test::PageHead(kSite), 0), 0u) << c.query;
        for (const std::string& part : c.holds)
            EXPECT_NE(a.out.find(part), std::string::npos) << c.query << "\n" << a.out;
        const bool tenWords = c.query == "q=a+b+c+d+e+f+g+h+i+j+k";
        // This compares two truth values, so the notice must be there for the eleven words and
        // must be absent from every other case.
        EXPECT_EQ(a.out.find("Only the first") != std::string::npos, tenWords) << c.query;
    }
}

TEST(WordsPage, CharacterReferencesAreComparedAsWritten) {
    const std::string index = "T:Ohm &#937; Shop - 7U:uD:G:K:\r\nT:Other - 8U:uD:&amp;G:K:\r\n";
    // The Greek letter sent as UTF-8 and the reference typed out as &#937; must both find listing
    // 7, since the code page has no byte for the letter and the title holds the reference as text.
    // For the same reason "amp" finds the undecoded &amp; of listing 8.
    EXPECT_EQ(Shown(RunCgi(WordsGet("q=%CE%A9"), index).out), std::vector<int>{7});
    EXPECT_EQ(Shown(RunCgi(WordsGet("q=%26%23937%3B"), index).out), std::vector<int>{7});
    EXPECT_EQ(Shown(RunCgi(WordsGet("q=amp"), index).out), std::vector<int>{8});
}

TEST(WordsPage, PagesOfFiftyWithLinksBothWays) {
    std::string index;
    // Odd listings have the word in their details and even ones in their keywords, so all 120
    // match and none by title. Results therefore stay in file order and a result's position equals
    // its file number, which lets the cases below give plain ranges.
    for (int i = 1; i <= 120; ++i)
        index += "T:Shop - " + std::to_string(i) + "U:uD:" + (i % 2 ? "pizza" : "") +
                 "G:K:" + (i % 2 ? "" : "pizza") + "\r\n";
    struct Case {
        std::string start;
        int first, last;  // shown file numbers' positions, 0: none
        std::string links;
    };
    // A start need not fall on a page boundary: 30 shows 30 to 79, links forward to 80, and links
    // back to 1 because 30 less 50 would fall below the first result. A start of 121 is past the
    // end, shows nothing and links back to 71. For the huge start only the end of the link is
    // compared, not its number.
    const std::vector<Case> cases = {
        {"", 1, 50, "<p><a href=\"words?q=pizza&amp;start=51\">Next 50</a></p>"},
        {"1", 1, 50, "<p><a href=\"words?q=pizza&amp;start=51\">Next 50</a></p>"},
        {"abc", 1, 50, "<p><a href=\"words?q=pizza&amp;start=51\">Next 50</a></p>"},
        {"0", 1, 50, "<p><a href=\"words?q=pizza&amp;start=51\">Next 50</a></p>"},
        {"-5", 1, 50, "<p><a href=\"words?q=pizza&amp;start=51\">Next 50</a></p>"},
        {"51", 51, 100,
         "<p><a href=\"words?q=pizza&amp;start=1\">Previous 50</a> <a "
         "href=\"words?q=pizza&amp;start=101\">Next 50</a></p>"},
        {"101", 101, 120, "<p><a href=\"words?q=pizza&amp;start=51\">Previous 50</a></p>"},
        {"30", 30, 79,
         "<p><a href=\"words?q=pizza&amp;start=1\">Previous 50</a> <a "
         "href=\"words?q=pizza&amp;start=80\">Next 50</a></p>"},
        {"121", 0, 0, "<p><a href=\"words?q=pizza&amp;start=71\">Previous 50</a></p>"},
        {"99999999999999999999999", 0, 0, "\">Previous 50</a></p>"},
    };
    for (const Case& c : cases) {
        const test::Answer a = RunCgi(WordsGet("q=pizza&start=" + c.start), index);
        std::vector<int> expected;
        // The test of c.first keeps the list empty when no results are expected; without it, a
        // range of 0 to 0 would add file number 0.
        for (int i = c.first; c.first && i <= c.last; ++i) expected.push_back(i);
        EXPECT_EQ(Shown(a.out), expected) << c.start;
        // Joining the links to the closing tags makes them the last thing on the page, so an
        // unexpected Next link after Previous would fail.
        EXPECT_NE(a.out.find(c.links + "</BODY></HTML>"), std::string::npos)
            << c.start << "\n"
            << a.out.substr(a.out.size() - 300);
        const std::string counts = c.first ? "120 matched, " + std::to_string(c.first) + " to " +
                                                 std::to_string(c.last) + " shown.</p>"
                                           : "120 matched, none from ";
        EXPECT_NE(a.out.find("<p>Searched 120 listings: " + counts), std::string::npos) << c.start;
    }
}

TEST(WordsRequest, StartIsAWholeNumberFromOneElseOne) {
    // The long values surround 2 to the power 60: one less, the power itself and one more. The
    // last two, 2 to the power 64 and a longer number, don't fit in a signed 64-bit integer.
    for (const std::string start :
         {"", "0", "000", "7", "007", "-7", "+7", " 7", "7 ", "7.0", "x", "1152921504606846975",
          "1152921504606846976", "1152921504606846977", "18446744073709551616",
          "99999999999999999999999"})
        EXPECT_EQ(StartNumber(start), test::ReferenceStart(start)) << start;
    // Fixed results stand beside the reference so that a mistake shared by both readings would
    // still show.
    EXPECT_EQ(StartNumber("007"), 7);
    EXPECT_EQ(StartNumber("1152921504606846975"), 1152921504606846975);
}

TEST(WordsRequest, FieldsFromAPostBodyOrTheQueryString) {
    // The query string is empty, so the words can only come from the body. CONTENT_LENGTH is 20,
    // the exact length of the body sent below, and must change with it.
    auto vars = WordsGet("");
    vars[0].second = "POST";
    vars.push_back({"CONTENT_LENGTH", "20"});
    vars.push_back({"CONTENT_TYPE", "application/x-www-form-urlencoded"});
    const test::Answer post = RunCgi(vars, kListings, "x=1&q=pizza+athens&z");
    EXPECT_EQ(Shown(post.out), (std::vector<int>{5, 3}));
    // The first q counts; start may come after it.
    EXPECT_EQ(Shown(RunCgi(WordsGet("q=books&q=cafe&start=1"), kListings).out),
              std::vector<int>{2});
}

TEST(WordsRequest, AOneMebibyteBodyIsSearchedAsTheFrameReadsIt) {
    const std::size_t mib = 1 << 20;
    auto vars = WordsGet("");
    vars[0].second = "POST";
    vars.push_back({"CONTENT_LENGTH", std::to_string(mib)});
    // The size check guards the arithmetic of the bodies below: each must be exactly as long as
    // the CONTENT_LENGTH already set.
    const auto post = [&](const std::string& body) {
        EXPECT_EQ(body.size(), mib);
        return RunCgi(vars, kListings, body).out;
    };
    // A long field before q: the whole body is read and split.
    const std::string words = "&q=cafe";
    // "x=" takes 2 bytes and the words 7, and the filler makes up the rest of the mebibyte. With q
    // in the last bytes, a body cut short anywhere would lose the match.
    EXPECT_EQ(Shown(post("x=" + std::string(mib - 2 - words.size(), 'y') + words)),
              (std::vector<int>{1, 2}));
    // One word of a whole mebibyte is searched, and written back escaped.
    const std::string one = post("q=" + std::string(mib - 3, 'x') + "<");
    EXPECT_NE(one.find("xxx&lt;\"> <input type=\"submit\""), std::string::npos);
    EXPECT_NE(one.find("<p>Searched 5 listings: 0 matched.</p>"), std::string::npos);
    // A field that needs decoding past 32767 characters, and a longer body, are the frame's
    // error pages, as for every request.
    EXPECT_EQ(post("q=cafe+" + std::string(mib - 7, 'x')),
              test::ErrorPage("/cgi-bin/dranovexs", "Overflow (error #6)"));
    // CONTENT_LENGTH was added last, so back() is that entry. This request calls RunCgi directly
    // because post accepts only bodies of exactly one mebibyte.
    vars.back().second = std::to_string(mib + 1);
    EXPECT_EQ(RunCgi(vars, kListings, std::string(mib + 1, 'x')).out,
              test::ErrorPage("/cgi-bin/dranovexs", "Out of memory (error #7)"));
}

TEST(WordsRequest, AMissingIndexCountsNothingAndIsLogged) {
    // std::nullopt stands for an index that can't be opened, unlike an empty string, which is an
    // index without lines. The visitor still gets a complete page, and the failure appears only in
    // the log.
    const test::Answer a = RunCgi(WordsGet("q=cafe"), std::nullopt);
    EXPECT_NE(a.out.find("<p>Searched 0 listings: 0 matched.</p></BODY></HTML>"),
              std::string::npos);
    EXPECT_EQ(a.messages.rfind("dranovexs: cannot open porvik.txt: ", 0), 0u) << a.messages;
}

TEST(WordsRequest, OtherPathsAreTheSearchByteForByte) {
    // The path must match exactly: a trailing slash, a capital, an extra character or a missing
    // leading slash each leads to the ordinary search.
    for (const std::string path : {"/words/", "/Words", "/words2", "words", "/", "/x/words"}) {
        for (const std::string query : {"q=cafe", "q=", "q=pizza+athens"}) {
            auto seed = WordsGet(query);
            seed.erase(seed.begin() + 4);  // no PATH_INFO
            EXPECT_EQ(RunCgi(WordsGet(query, path), kListings).out, RunCgi(seed, kListings).out)
                << path << " " << query;
        }
    }
}

TEST(WordsScan, EndFileEndsTheIndexAndDamagedLinesMatchNothing) {
    // Four lines come before the end line, and all four are counted although two can't match.
    // Listing 4 ends in a lone carriage return, which must end a line too, or the end line would
    // go unnoticed. Listing 5 lies beyond it and is neither counted nor shown.
    const std::string index =
        "T:Pizza - 1U:uD:G:K:\r\n"
        "T:Pizza without markers - 2\r\n"         // cannot be cut: no match, counted
        "T:Pizza - 3U:uG:D:K:\r\n"                // markers out of order
        "T:Pizza - 4U:uD:G:K:\rendFile: pizza\r"  // the end, in any letter case
        "T:Pizza - 5U:uD:G:K:\r\n";
    const test::Answer a = RunCgi(WordsGet("q=pizza"), index);
    EXPECT_EQ(Shown(a.out), (std::vector<int>{1, 4}));
    EXPECT_NE(a.out.find("<p>Searched 4 listings: 2 matched, 1 to 2 shown.</p>"),
              std::string::npos);
}

TEST(WordsScan, MatchesThePlainWordSearchOnGeneratedIndexes) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
    // round can be repeated. An extra draw anywhere changes every index after it.
    std::mt19937 rng(20270103);
    // Pieces are joined at random, so markers turn up missing, doubled or out of order, and words
    // form across joins, as "piz" and "za" make "pizza". The last two pieces are whole listings,
    // so that proper matches occur as well.
    const std::vector<std::string> pieces = {"T:",
                                             "U:",
                                             "D:",
                                             "G:",
                                             "K:",
                                             "u:",
                                             "\r\n",
                                             "\r",
                                             "\n",
                                             "\r\r\n",
                                             "ENDFILE:",
                                             "endfile",
                                             "caf\xE9",
                                             "CAF\xC9",
                                             "cafe",
                                             "Pizza",
                                             "pizza",
                                             "athens",
                                             "ATHENS",
                                             "<br>",
                                             "<b>",
                                             "</b>",
                                             "<",
                                             ">",
                                             " ",
                                             "piz",
                                             "za",
                                             "\xFF",
                                             "\x9F",
                                             "y",
                                             "\xD8",
                                             "\xF8",
                                             "o",
                                             "&#937;",
                                             "x",
                                             "U:u",
                                             "T:Pizza Athens - 1U:s.htmD:Caf\xE9<br>G:<img "
                                             "src=\"pizza.jpg\">K:athens</ul><p><hr><p>\r\n",
                                             "T:Caf\xE9 - 2U:s.htmD:G:K:pizza</ul><p><hr><p>\r\n"};
    const std::vector<std::string> queries = {
        "pizza",  "pizza+athens", "caf%C3%A9", "CAFE",      "y",   "%C3%B8",   "o",
        "za",     "%3Cbr%3E",     "br",        "%3E",       "%3C", "piz+za+x", "athens",
        "%CE%A9", "endfile",      "u",         "pizza+%0D", "a",   "%0A",      "+x+"};
    // {read size, threads, vector filter, its widest vectors (else 16-byte ones)}
    const std::vector<ScanOptions> options = {{1, 1, false},      {1, 3, true},       {3, 2, true},
                                              {7, 4, false},      {16, 3, true},      {64, 2, true},
                                              {1 << 18, 0, true}, {3, 2, true, false}};
    for (int round = 0; round < 240; ++round) {
        std::string index;
        // From 0 to 159 pieces, so an empty index can come up too.
        const int count = static_cast<int>(rng() % 160);
        for (int i = 0; i < count; ++i) index += pieces[rng() % pieces.size()];
        const std::string& query = queries[round % queries.size()];
        // Every third round starts at the first match; the others start at 1 to 8, which on these
        // small indexes can lie past the last match.
        const long start = round % 3 == 0 ? 1 : static_cast<long>(rng() % 8) + 1;
        const std::string expected =
            test::PageHead(kSite) + test::ReferenceWordsPage(index, UrlDecode(query), start);
        // The expected page is worked out once without any options, so each set is held to the
        // same bytes and not merely to the other sets.
        for (const ScanOptions& o : options) {
            const test::Answer a =
                RunCgi(WordsGet("q=" + query + "&start=" + std::to_string(start)), index, "", o);
            ASSERT_EQ(a.out, expected)
                << "round " << round << " block " << o.blockSize << " threads " << o.threads
                << " query " << query << " index " << testing::PrintToString(index);
        }
    }
}

TEST(WordsScan, ManyMatchesAcrossChunksAndThreadsCountExactly) {
    // Thousands of matching lines over many chunks, lines longer than a block, and pages deep
    // into the other matches after every title match.
    std::mt19937 rng(7);
    std::string index;
    for (int i = 1; i <= 3000; ++i) {
        // Kind 0 has the word in the title, 1 in the details, 2 in capitals in the keywords, and 3
        // nowhere. About 750 title matches and 1500 others are to be expected.
        const int kind = static_cast<int>(rng() % 4);
        index += "T:" + std::string(kind == 0 ? "Pizza" : "Shop") + " - " + std::to_string(i) +
                 "U:uD:" + std::string(rng() % 50 == 0 ? 900 : 3, 'x') +
                 (kind == 1 ? "pizza" : "") + "G:K:" + (kind == 2 ? "PIZZA" : "") + "\r\n";
    }
    // With about 750 title matches, 1 and 51 fall among the titles, 700 close to where they give
    // way to the other matches, and 1490 and 2200 far into those. A miscount in any chunk would
    // shift the later pages.
    for (const long start : {1L, 51L, 700L, 1490L, 2200L}) {
        const std::string expected =
            test::PageHead(kSite) + test::ReferenceWordsPage(index, "pizza", start);
        for (const ScanOptions& o : {ScanOptions{64, 4, true}, ScanOptions{1000, 3, false},
                                     ScanOptions{4096, 2, true, false}, ScanOptions{}}) {
            const test::Answer a =
                RunCgi(WordsGet("q=pizza&start=" + std::to_string(start)), index, "", o);
            ASSERT_EQ(a.out, expected) << "start " << start << " block " << o.blockSize;
        }
    }
}

}  // namespace
}  // namespace dranovex
