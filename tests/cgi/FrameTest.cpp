// The request frame of dranovexs: server check, capture, POST body, port, site address, output
// and the error page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CgiTestSupport.h"
#include "StdCGI_Framework.h"

namespace dranovex {
namespace {

using test::Answer;
using test::ErrorPage;
using test::kHeader;
using test::RunCgi;

// What follows the page head when there is no index file: both counts are zero. The double blanks
// belong to the output, as the comparison is byte for byte.
const std::string kEndingNoIndex =
    "Search Completed.<br>Searched  0 records. Found  0 matches.<br></BODY></HTML>";

TEST(NoWebServer, MessageOnTheSideNothingOnTheOutput) {
    const std::string message =
        "CGI Fettlewick Module 1.1c\n"
        "This CGI program doesn't have user interface in this mode,\r\n"
        "Please install it under HTTP server, and run it by your browser.\n";
    // A method that is absent, empty or all blanks counts as no web server; in the last case a
    // query string does not change that.
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {}, {{"REQUEST_METHOD", ""}}, {{"REQUEST_METHOD", "   "}, {"QUERY_STRING", "q=x"}}};
    for (const auto& vars : cases) {
        Answer a = RunCgi(vars);
        EXPECT_EQ(a.outcome, RunOutcome::NoWebServer);
        EXPECT_EQ(a.out, "");
        EXPECT_EQ(a.messages, message);
    }
}

// Fractions round to the nearest whole number, halves to the even one: 80.5 gives 80, 81.5 gives
// 82, 80.51 gives 81. The range is checked after rounding, so -0.4 passes as 0 and 65535.4 as
// 65535. Blanks around the number are dropped.
TEST(ParsePort, AcceptsEveryPortNumber) {
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"80", 80},         {"0", 0},     {"40000", 40000}, {"65535", 65535}, {" 8080 ", 8080},
        {"80.5", 80},       {"81.5", 82}, {"80.51", 81},    {"+443", 443},    {"-0.4", 0},
        {"65535.4", 65535}, {"12.", 12},  {".6", 1}};
    for (const auto& [text, port] : cases) EXPECT_EQ(ParsePort(text), port) << text;
}

// 13 means the text is not a number, 6 that the number lies outside 0 to 65535. 65535.5 rounds to
// 65536 and so gets 6, and a blank inside the text ("8 0") is not dropped as the outer ones are.
TEST(ParsePort, FailuresCarryTheirNumbers) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"", 13},  {"   ", 13},  {"http", 13}, {"80abc", 13},  {"8 0", 13},
        {".", 13}, {"65536", 6}, {"-1", 6},    {"65535.5", 6}, {"99999999999999999999999", 6}};
    for (const auto& [text, number] : cases) {
        try {
            ParsePort(text);
            ADD_FAILURE() << "no failure for '" << text << "'";
        } catch (const CgiFailure& f) {
            EXPECT_EQ(f.Number(), number) << text;
        }
    }
}

TEST(ReadRequest, BadPortEndsInTheErrorPage) {
    // An empty port variable is a failure too, not a default of 80. The first two rows stop at the
    // text, the third at the range.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Type mismatch (error #13)"},
        {"eighty", "Type mismatch (error #13)"},
        {"70000", "Overflow (error #6)"}};
    for (const auto& [port, text] : cases) {
        Answer a = RunCgi({{"REQUEST_METHOD", "GET"},
                           {"SCRIPT_NAME", "/cgi-bin/dranovexs"},
                           {"SERVER_PORT", port}});
        EXPECT_EQ(a.out, ErrorPage("/cgi-bin/dranovexs", text)) << port;
    }
}

// More lenient than ParsePort: text after the number is ignored, and text without a number in
// front gives 0 instead of a failure. Halves go to the even number here too, so 12.5 is 12 and
// 13.5 is 14. A number too long for 64 bits comes back as 2^40, still far above the largest body
// length.
TEST(LeadingWholeNumber, ReadsTheNumberInFront) {
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"12abc", 12},        {"", 0},
        {"abc", 0},           {"  7", 7},
        {"12.5", 12},         {"13.5", 14},
        {"-3", -3},           {"0", 0},
        {"1048577", 1048577}, {"99999999999999999999", 1LL << 40}};
    for (const auto& [text, n] : cases) EXPECT_EQ(LeadingWholeNumber(text), n) << text;
}

struct Captured {
    std::string out;
    CgiRequest request;
};

// Runs ReadRequest by itself, so that a test can look at the captured fields and not just at a
// finished page. The input belongs to the caller, who picks its piece size. The sink ends with
// this call, so its bytes are copied into the result first.
Captured Capture(const std::vector<std::pair<std::string, std::string>>& vars,
                 test::StringSource& input) {
    Environment env;
    for (const auto& [name, value] : vars) env.Set(name, value);
    Captured c;
    test::StringSink out;
    ReadRequest(c.request, env, input, out);
    c.out = out.bytes;
    return c;
}

TEST(ReadRequest, PathsUseBackslashesAndLoseOneTrailingOne) {
    // Each slash turns into a backslash and then at most one trailing backslash goes: "C:/web//"
    // becomes "C:\web\\" and then "C:\web\". That removal applies to the document root alone; the
    // other two paths checked below keep theirs.
    const std::vector<std::pair<std::string, std::string>> roots = {
        {"C:/web/site/", "C:\\web\\site"}, {"C:/web//", "C:\\web\\"}, {"/srv", "\\srv"}, {"", ""}};
    for (const auto& [root, expected] : roots) {
        test::StringSource input("");
        Captured c = Capture({{"REQUEST_METHOD", "GET"},
                              {"SERVER_PORT", "80"},
                              {"DOCUMENT_ROOT", root},
                              {"SCRIPT_PATH", "/a/b/"},
                              {"PATH_TRANSLATED", "/x/y/"}},
                             input);
        EXPECT_EQ(c.request.DOCUMENT_ROOT, expected);
        EXPECT_EQ(c.request.SCRIPT_PATH, "\\a\\b\\");
        EXPECT_EQ(c.request.PATH_TRANSLATED, "\\x\\y\\");
        EXPECT_EQ(c.request.AdminText, "Quillmere");
        EXPECT_EQ(c.out, "");  // capturing writes nothing
    }
}

// The lower-case "post" counts as POST. Body fields fill slots 0 and 1, and the query fields go on
// at 2 and 3, so a name lookup from the front would meet the body first. PostBody keeps the raw
// "%41" while its field holds the decoded "A".
TEST(ReadRequest, PostBodyArrivesInPiecesAndComesBeforeTheQueryFields) {
    test::StringSource input("a=1&b=%41", 1);  // one byte per read, as a slow pipe
    Captured c = Capture({{"REQUEST_METHOD", "post"},
                          {"SERVER_PORT", "80"},
                          {"CONTENT_LENGTH", "9"},
                          {"QUERY_STRING", "q=x&r=y"},
                          {"HTTP_COOKIE", "s=1; t=2"}},
                         input);
    EXPECT_EQ(c.request.PostBody, "a=1&b=%41");
    ASSERT_EQ(c.request.FormFieldCount, 4);
    EXPECT_EQ(c.request.FormFields[1].value, "A");
    EXPECT_EQ(c.request.FormFields[2].name, "q");
    EXPECT_EQ(c.request.FormFields[3].value, "y");
    ASSERT_EQ(c.request.CookieCount, 2);
    EXPECT_EQ(c.request.Cookies[1].name, "t");
}

// CONTENT_LENGTH is an upper bound: reading stops at that many bytes or at the end of the input,
// whichever comes first. With "12abc" the first 12 bytes are kept, which cuts the last value to
// "33"; with "20" the three bytes that came are the body, without a failure.
TEST(ReadRequest, PostBodyIsWhatArrivedUpToTheLength) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"12abc", "q=1&r=2&s=333333", "q=1&r=2&s=33"},  // leading number of the length
        {"20", "q=1", "q=1"},                           // the input ended early
        {"3.5", "abcdef", "abcd"}};                     // rounded half to even
    for (const auto& [length, body, expected] : cases) {
        test::StringSource input(body, 2);
        Captured c = Capture(
            {{"REQUEST_METHOD", "POST"}, {"SERVER_PORT", "80"}, {"CONTENT_LENGTH", length}}, input);
        EXPECT_EQ(c.request.PostBody, expected) << length;
    }
}

struct LengthCase {
    // A list instead of a single length, so that a row can leave CONTENT_LENGTH out altogether.
    std::vector<std::pair<std::string, std::string>> extra;
    std::string errorText;
};

// A POST needs a length of 1 to 1048576 (1 << 20). Zero, missing and negative lengths fail with 9,
// and 1048577 is the first to fail with 7.
TEST(ReadRequest, PostLengthFailures) {
    const std::vector<LengthCase> cases = {
        {{{"CONTENT_LENGTH", "0"}}, "Subscript out of range (error #9)"},
        {{}, "Subscript out of range (error #9)"},
        {{{"CONTENT_LENGTH", "-5"}}, "Subscript out of range (error #9)"},
        {{{"CONTENT_LENGTH", "1048577"}}, "Out of memory (error #7)"},
        {{{"CONTENT_LENGTH", "99999999999999999999"}}, "Out of memory (error #7)"}};
    for (const auto& [extra, text] : cases) {
        std::vector<std::pair<std::string, std::string>> vars = {
            {"REQUEST_METHOD", "POST"}, {"SERVER_PORT", "80"}, {"SCRIPT_NAME", "/s"}};
        vars.insert(vars.end(), extra.begin(), extra.end());
        Environment env;
        for (const auto& [name, value] : vars) env.Set(name, value);
        test::StringSource input("q=1");
        test::StringSink out, messages;
        MemoryIndexSource index("");
        // Called directly rather than through RunCgi so that the input source stays at hand: its
        // read counter shows that the length is judged before the first read.
        RunRequest(env, input, out, messages, index, ScanOptions{});
        EXPECT_EQ(out.bytes, ErrorPage("/s", text));
        EXPECT_EQ(input.reads, 0);  // nothing read, nothing reserved
    }
}

TEST(ReadRequest, LargestPostBodyIsRead) {
    // The two characters of "q=" are taken off the filler, which makes the body exactly 1048576
    // bytes, the largest length accepted. It arrives in 256 pieces of 4096.
    std::string body = "q=" + std::string((1 << 20) - 2, 'x');
    test::StringSource input(body, 4096);
    Captured c = Capture(
        {{"REQUEST_METHOD", "POST"}, {"SERVER_PORT", "80"}, {"CONTENT_LENGTH", "1048576"}}, input);
    EXPECT_EQ(c.request.PostBody.size(), body.size());
}

TEST(ReadRequest, BodyOfAnotherMethodIsReadUpToTheLimitAndAnswersAsWithout) {
    // A server hands over the body whatever the method; the answer is the one without it.
    const auto answer = [](const std::string& method, const std::string& length,
                           test::StringSource& input) {
        Environment env;
        for (const auto& [name, value] :
             std::vector<std::pair<std::string, std::string>>{{"REQUEST_METHOD", method},
                                                              {"SERVER_PORT", "80"},
                                                              {"SCRIPT_NAME", "/s"},
                                                              {"QUERY_STRING", "q=acme"},
                                                              {"CONTENT_LENGTH", length}})
            env.Set(name, value);
        test::StringSink out, messages;
        MemoryIndexSource index("T:Acme Tools - 7U:sites/7.htmD:12 Main St<br>G:K:hammers\r\n");
        RunRequest(env, input, out, messages, index, ScanOptions{});
        return out.bytes;
    };
    test::StringSource none("");
    const std::string expected = answer("GET", "", none);
    // Makes sure the page compared against really holds a match. Without this, a search that found
    // nothing for any method would pass the comparisons below.
    ASSERT_NE(expected.find("ACME TOOLS - 7"), std::string::npos) << expected;
    // Over twice the limit of 1 << 20, so a reader that trusted the declared length would show up
    // in Consumed().
    const std::string large((2 << 20) + 5, 'q');
    for (const std::string method : {"GET", "PUT", "DELETE", "OPTIONS", "HEAD", "PROPFIND"}) {
        // The body names a different search than the query string, so an answer built from it
        // would differ from the expected page. Seven bytes in pieces of three also need more than
        // one read.
        test::StringSource small("q=other", 3);
        EXPECT_EQ(answer(method, "7", small), expected) << method;
        EXPECT_EQ(small.Consumed(), 7u) << method;
        // A declared length beyond the limit: the limit is read, and no more.
        test::StringSource big(large, 4096);
        EXPECT_EQ(answer(method, std::to_string(large.size()), big), expected) << method;
        EXPECT_EQ(big.Consumed(), std::size_t{1} << 20) << method;
    }
    // 100 bytes are declared and 3 come; the end of the input has to stop the reading.
    test::StringSource shorter("q=1", 2);  // the input ends before the length
    EXPECT_EQ(answer("PUT", "100", shorter), expected);
}

TEST(ReadRequest, UndecodableFieldsEndInTheErrorPage) {
    // One bad escape anywhere is enough: a cookie that cannot be decoded ends the request just as
    // a query field does, though the search does not ask for cookies here.
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {{"QUERY_STRING", "q=abc%"}}, {{"QUERY_STRING", "q=%G1"}}, {{"HTTP_COOKIE", "a=%zz"}}};
    for (const auto& extra : cases) {
        std::vector<std::pair<std::string, std::string>> vars = {
            {"REQUEST_METHOD", "GET"}, {"SERVER_PORT", "80"}, {"SCRIPT_NAME", "/s"}};
        vars.insert(vars.end(), extra.begin(), extra.end());
        // The whole output is the error page, so the fields are decoded before any part of the
        // normal page is written.
        EXPECT_EQ(RunCgi(vars, std::string("T:aU:bD:cG:K:d\r\n")).out,
                  ErrorPage("/s", "Type mismatch (error #13)"));
    }
}

TEST(ErrorLog, EveryErrorPageIsOneLineAndAnAnswerNone) {
    // The second member is the error text expected in both the page and the log line. It is empty
    // for the last row, a request that is answered normally and must log nothing.
    const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>>
        cases = {{{{"REQUEST_METHOD", "GET"}, {"SERVER_PORT", "70000"}}, "Overflow (error #6)"},
                 {{{"REQUEST_METHOD", "POST"}, {"SERVER_PORT", "80"}, {"CONTENT_LENGTH", "0"}},
                  "Subscript out of range (error #9)"},
                 {{{"REQUEST_METHOD", "GET"}, {"SERVER_PORT", "80"}, {"QUERY_STRING", "q=%G1"}},
                  "Type mismatch (error #13)"},
                 {{{"REQUEST_METHOD", "GET"}, {"SERVER_PORT", "80"}, {"QUERY_STRING", "q=x"}}, ""}};
    for (const auto& [vars, text] : cases) {
        Answer a = RunCgi(vars, std::string("T:aU:bD:cG:K:d\r\n"));
        EXPECT_EQ(a.messages, text.empty() ? "" : "dranovexs: error page: " + text + "\n") << text;
    }
}

struct SiteCase {
    std::vector<std::pair<std::string, std::string>> vars;
    std::string site;
};

TEST(SiteAddress, NeverTakesRawTextFromTheRequest) {
    const std::vector<SiteCase> cases = {
        {{{"SERVER_NAME", "www.example.com"}, {"SERVER_PORT", "80"}}, "http://www.example.com"},
        {{{"SERVER_NAME", "www.example.com"}, {"SERVER_PORT", "8080"}},
         "http://www.example.com:8080"},
        {{{"SERVER_NAME", "a-b.example"}, {"SERVER_PORT", "443"}}, "http://a-b.example:443"},
        {{{"SERVER_NAME", "secure.example"}, {"SERVER_PORT", "443"}, {"HTTPS", "on"}},
         "https://secure.example"},
        {{{"SERVER_NAME", "secure.example"}, {"SERVER_PORT", "80"}, {"HTTPS", "ON"}},
         "https://secure.example:80"},
        {{{"SERVER_NAME", "plain.example"}, {"SERVER_PORT", "80"}, {"HTTPS", "off"}},
         "http://plain.example"},
        {{{"SERVER_NAME", "[::1]"}, {"SERVER_PORT", "8080"}}, "http://[::1]:8080"},
        {{{"SERVER_NAME", "127.0.0.1"}, {"SERVER_PORT", "80"}}, "http://127.0.0.1"},
        {{{"SERVER_NAME", ""}, {"SERVER_PORT", "80"}}, "http://localhost"},
        {{{"SERVER_NAME", "evil.example\"><script>"}, {"SERVER_PORT", "80"}}, "http://localhost"},
        {{{"SERVER_NAME", "a b"}, {"SERVER_PORT", "80"}}, "http://localhost"},
        {{{"SERVER_NAME", "x_y.example"}, {"SERVER_PORT", "80"}}, "http://localhost"},
        {{{"SERVER_NAME", "[::1"}, {"SERVER_PORT", "80"}}, "http://localhost"},
        {{{"SERVER_NAME", "[]"}, {"SERVER_PORT", "80"}}, "http://localhost"},
        {{{"SERVER_NAME", "[1.2.3.4]"}, {"SERVER_PORT", "80"}}, "http://localhost"},
        {{{"SERVER_NAME", "caf\xE9.example"}, {"SERVER_PORT", "80"}}, "http://localhost"},
        {{{"DRANOVEX_SITE", "https://www.example.com"},
          {"SERVER_NAME", "other"},
          {"SERVER_PORT", "80"}},
         "https://www.example.com"},
        {{{"DRANOVEX_SITE", "http://dir.example:8443"}, {"SERVER_PORT", "80"}},
         "http://dir.example:8443"},
        {{{"DRANOVEX_SITE", "http://[2001:db8::1]:81"}, {"SERVER_PORT", "80"}},
         "http://[2001:db8::1]:81"},
        {{{"DRANOVEX_SITE", "ftp://files.example"}, {"SERVER_NAME", "srv"}, {"SERVER_PORT", "80"}},
         "http://srv"},
        {{{"DRANOVEX_SITE", "http://x.example/path"},
          {"SERVER_NAME", "srv"},
          {"SERVER_PORT", "80"}},
         "http://srv"},
        {{{"DRANOVEX_SITE", "http://x.example:99999"},
          {"SERVER_NAME", "srv"},
          {"SERVER_PORT", "80"}},
         "http://srv"},
        {{{"DRANOVEX_SITE", "http://x.example:"}, {"SERVER_NAME", "srv"}, {"SERVER_PORT", "80"}},
         "http://srv"},
        {{{"DRANOVEX_SITE", "http://\"onmouseover=x"},
          {"SERVER_NAME", "bad name"},
          {"SERVER_PORT", "80"}},
         "http://localhost"},
        {{{"DRANOVEX_SITE", "http://"}, {"SERVER_NAME", "srv"}, {"SERVER_PORT", "80"}},
         "http://srv"},
    };
    for (const SiteCase& c : cases) {
        // Without a method the run would end as one with no web server, before any page is
        // written.
        std::vector<std::pair<std::string, std::string>> vars = {{"REQUEST_METHOD", "GET"}};
        vars.insert(vars.end(), c.vars.begin(), c.vars.end());
        // With no index the page is just its head and the fixed ending, which leaves the site
        // address as the one part that changes between rows.
        Answer a = RunCgi(vars, std::nullopt);
        EXPECT_EQ(a.out, test::PageHead(c.site) + kEndingNoIndex) << c.site;
    }
}

TEST(SendText, HeaderBlockOnceThenTheBytesAsGiven) {
    CgiRequest request;
    test::StringSink out;
    // SendText writes through this pointer, so it must be set before the first call, and the sink
    // must live as long as the request writes.
    request.OutputHandle = &out;
    SendText(request, "<HTML>");
    // Marks where the first call ended; what lies beyond it shows that the second call added its
    // own three bytes and no header.
    const std::size_t afterFirst = out.bytes.size();
    SendText(request, "abc");
    EXPECT_EQ(out.bytes, kHeader + "<HTML>abc");
    EXPECT_EQ(out.bytes.substr(afterFirst), "abc");
}

// The header goes out before the text is looked at, so a failing call still leaves it written. A
// later page on the same request must not send it again.
TEST(SendText, EmptyTextIsFailure9AfterTheHeader) {
    CgiRequest request;
    test::StringSink out;
    request.OutputHandle = &out;
    try {
        SendText(request, "");
        FAIL() << "no failure";
    } catch (const CgiFailure& f) {
        EXPECT_EQ(f.Number(), 9);
    }
    EXPECT_EQ(out.bytes, kHeader);
}

TEST(SendErrorPage, FollowsAPartlyWrittenPageWithoutASecondHeader) {
    CgiRequest request;
    test::StringSink out;
    request.OutputHandle = &out;
    // SendErrorPage takes its script name, contact text and error text from the request. They are
    // filled in by hand because ReadRequest does not run here.
    request.SCRIPT_NAME = "/cgi-bin/x";
    request.AdminText = "Quillmere";
    request.ErrorText = "Overflow (error #6)";
    SendText(request, "<HTML><HEAD>\r\n");
    SendErrorPage(request);
    // The `false` asks for the expected page without its header, since the first SendText already
    // sent it. The error page simply follows the unfinished one, which cannot be taken back once
    // written.
    EXPECT_EQ(out.bytes,
              kHeader + "<HTML><HEAD>\r\n" + ErrorPage("/cgi-bin/x", "Overflow (error #6)", false));
}

}  // namespace
}  // namespace dranovex
