// libFuzzer target over one whole dranovexs request: variables, POST body and index bytes in.
// Every answer must start with the header block, answers must not depend on how the index is cut
// into blocks or spread over threads, the search must answer as the plain line-by-line one, and
// the error log gets one line for an error page or an index that cannot be opened, else none.
//
// Input: parts separated by NUL bytes: options, REQUEST_METHOD, QUERY_STRING, SERVER_PORT,
// CONTENT_LENGTH, SERVER_NAME, DRANOVEX_SITE, HTTP_COOKIE, HTTPS, body; the rest is porvik.txt.
// The options' first byte sets the read size, threads and filter; bit 0 of a second byte makes
// the request a word search (PATH_INFO /words), whose page must be the plain word search's.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "CgiTestSupport.h"
#include "ReferenceSearch.h"
#include "searchform.h"

namespace {

using namespace dranovex;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

std::string Answer(const Environment& env, const std::string& body,
                   const std::optional<std::string>& index, const ScanOptions& options,
                   std::string* messages = nullptr) {
    test::StringSource input(body, 3);
    test::StringSink out, side;
    MemoryIndexSource source(index.value_or(""), index.has_value());
    RunRequest(env, input, out, side, source, options);
    if (messages) *messages = side.bytes;
    return out.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (parts.size() < 10 && at <= bytes.size()) {
        std::size_t nul = bytes.find('\0', at);
        if (nul == std::string::npos) nul = bytes.size();
        parts.push_back(bytes.substr(at, nul - at));
        at = nul + 1;
    }
    parts.resize(10);
    std::optional<std::string> index;
    if (at <= bytes.size()) index = bytes.substr(at);

    const unsigned char opt = parts[0].empty() ? 0 : static_cast<unsigned char>(parts[0][0]);
    const ScanOptions small{1 + (opt & 15u), 1 + ((opt >> 4) & 3u), (opt & 0x40) != 0,
                            (opt & 0x80) == 0};
    const ScanOptions whole{1 << 18, 2, true};

    Environment env;
    const char* names[] = {"REQUEST_METHOD", "QUERY_STRING",  "SERVER_PORT", "CONTENT_LENGTH",
                           "SERVER_NAME",    "DRANOVEX_SITE", "HTTP_COOKIE", "HTTPS"};
    for (int i = 0; i < 8; ++i) env.Set(names[i], parts[1 + i]);
    env.Set("SCRIPT_NAME", "/cgi-bin/dranovexs");
    const bool words = parts[0].size() > 1 && (parts[0][1] & 1) != 0;
    if (words) env.Set("PATH_INFO", "/words");
    const std::string& body = parts[9];

    std::string messages;
    const std::string answer = Answer(env, body, index, whole, &messages);
    const bool served = parts[1].find_first_not_of(' ') != std::string::npos;
    if (served) {
        Check(answer.rfind(test::kHeader, 0) == 0, "answer starts with the header block");
        Check(answer.size() > test::kHeader.size(), "answer has a document");
        // The results page ends in its fixed foot; only the error page ends so.
        const std::string errorEnd = "</ADDRESS>\r\n</A></BODY></HTML>";
        const bool errorPage =
            answer.size() >= errorEnd.size() &&
            answer.compare(answer.size() - errorEnd.size(), errorEnd.size(), errorEnd) == 0;
        const auto lines = std::count(messages.begin(), messages.end(), '\n');
        if (errorPage)
            Check(lines == 1 && messages.rfind("dranovexs: error page: ", 0) == 0,
                  "one log line for the error page");
        else if (!index)
            Check(lines <= 1 && (lines == 0 || messages.back() == '\n'),
                  "at most one log line without an index");
        else
            Check(messages.empty(), "no log line beside a served request");
    } else {
        Check(answer.empty(), "nothing on the output without a web server");
        Check(!messages.empty(), "the message without a web server");
    }
    Check(Answer(env, body, index, small) == answer, "the same answer for any block size");

    if (words && served && !answer.ends_with("</ADDRESS>\r\n</A></BODY></HTML>")) {
        // The fields as the frame captured them (its decoding has tests of its own), then the
        // word search the plain way.
        CgiRequest captured;
        test::StringSource input(body, 3);
        test::StringSink sink;
        ReadRequest(captured, env, input, sink);
        std::string q, start;
        bool haveQ = false, haveStart = false;
        for (int i = 0; i < captured.FormFieldCount; ++i) {
            const FieldPair& f = captured.FormFields[static_cast<std::size_t>(i)];
            if (f.name == "q" && !haveQ) {
                q = f.value;
                haveQ = true;
            } else if (f.name == "start" && !haveStart) {
                start = f.value;
                haveStart = true;
            }
        }
        const std::string page = test::ReferenceWordsPage(index, q, test::ReferenceStart(start));
        Check(answer.ends_with(page), "the word search answers as the plain word search");
        return 0;
    }

    // The search alone against the plain reading of the index.
    CgiRequest request;
    test::StringSink out;
    request.OutputHandle = &out;
    request.HeaderSent = true;
    request.REQUEST_METHOD = parts[1];
    request.QUERY_STRING = parts[2];
    request.PostBody = body;
    MemoryIndexSource source(index.value_or(""), index.has_value());
    searchform::searchfile(request, source, small);
    std::string expected;
    try {
        expected =
            test::ReferenceSearch(index, test::ReferenceSearchText(parts[1], body, parts[2]));
    } catch (const CgiFailure&) {
        expected = "Search Completed.<br>Searched  0 records. Found  0 matches.<br>";
    }
    Check(out.bytes == expected, "the search answers as the plain line-by-line search");
    return 0;
}
