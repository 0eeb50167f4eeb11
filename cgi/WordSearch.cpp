// The word search's fields, words and results page.
#include "WordSearch.h"

#include <algorithm>

#include "CodePage.h"
#include "WordScan.h"
#include "searchform.h"

namespace dranovex {

namespace {

/// The link to the page of results from `start` on, as an HTML attribute value.
std::string PageLink(std::string_view q, std::int64_t start) {
    return "words?q=" + FormEncode(q) + "&amp;start=" + std::to_string(start);
}

void SendForm(CgiRequest& request, std::string_view shownText) {
    SendText(request,
             "<form method=\"get\" action=\"words\" accept-charset=\"UTF-8\">"
             "<input type=\"text\" name=\"q\" size=\"40\" value=\"" +
                 HtmlEscape(shownText) + "\"> <input type=\"submit\" value=\"Search\"></form>");
}

}  // namespace

std::int64_t StartNumber(std::string_view text) {
    constexpr std::int64_t kLargest = std::int64_t{1} << 60;
    if (text.empty()) return 1;
    std::int64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 1;
        const int digit = c - '0';
        n = n > (kLargest - digit) / 10 ? kLargest : n * 10 + digit;
    }
    return n >= 1 ? n : 1;
}

WordFields ReadWordFields(const CgiRequest& request) {
    WordFields fields{"", 1};
    bool haveQ = false, haveStart = false;
    for (std::int16_t i = 0; i < request.FormFieldCount; ++i) {
        const FieldPair& f = request.FormFields[static_cast<std::size_t>(i)];
        if (!haveQ && f.name == "q") {
            fields.q = f.value;
            haveQ = true;
        } else if (!haveStart && f.name == "start") {
            fields.start = StartNumber(f.value);
            haveStart = true;
        }
    }
    return fields;
}

std::vector<std::string> SplitWords(std::string_view text, bool& more) {
    std::vector<std::string> words;
    more = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t blank = std::min(text.find(' ', at), text.size());
        if (blank > at) {
            if (words.size() == kMostWords) {
                more = true;
                break;
            }
            std::string word(text.substr(at, blank - at));
            for (char& c : word) c = FoldChar(c);
            words.push_back(std::move(word));
        }
        at = blank + 1;
    }
    return words;
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string FormEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                           (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~';
        if (plain) {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

void SendWordsPage(CgiRequest& request, IndexSource& index, const ScanOptions& options) {
    SendPageHead(request);
    const WordFields fields = ReadWordFields(request);
    const std::string text = FromUtf8Form(fields.q);
    bool more = false;
    const std::vector<std::string> words = SplitWords(text, more);
    SendForm(request, text);
    if (words.empty()) {
        SendText(request, "<p>Type a word to search for.</p>");
        SendText(request, "</BODY></HTML>");
        return;
    }
    if (more) {
        SendText(request, "<p>Only the first " + std::to_string(kMostWords) +
                              " words were searched for.</p>");
    }
    WordScanResult found;
    if (!index.Open()) {
        LogLine(request, "cannot open " + index.Name() + ": " + index.Problem());
    } else {
        found = ScanWords(index, words, fields.start, kWordsPerPage, options);
        if (found.failed) {
            const std::string problem = index.Problem();
            LogLine(request, "cannot read " + index.Name() + ": " +
                                 (problem.empty() ? "it changed while it was read" : problem));
        }
        index.Close();
    }
    const std::int64_t matched = found.titleMatches + found.otherMatches;
    const auto shown = static_cast<std::int64_t>(found.shown.size());
    std::string counts = "<p>Searched " + std::to_string(found.searched) +
                         " listings: " + std::to_string(matched) + " matched";
    if (shown > 0) {
        counts += ", " + std::to_string(fields.start) + " to " +
                  std::to_string(fields.start + shown - 1) + " shown";
    } else if (matched > 0) {
        counts += ", none from " + std::to_string(fields.start) + " on";
    }
    SendText(request, counts + ".</p>");
    for (const std::string& line : found.shown) {
        try {
            SendResultBlock(request, line);
        } catch (const CgiFailure&) {
            // The index changed under the search: that line is no listing any more.
        }
    }
    std::string links;
    if (fields.start > 1 && matched > 0) {
        links += "<a href=\"" +
                 PageLink(fields.q, std::max<std::int64_t>(1, fields.start - kWordsPerPage)) +
                 "\">Previous 50</a>";
    }
    if (fields.start + kWordsPerPage <= matched) {
        if (!links.empty()) links += ' ';
        links += "<a href=\"" + PageLink(fields.q, fields.start + kWordsPerPage) + "\">Next 50</a>";
    }
    if (!links.empty()) SendText(request, "<p>" + links + "</p>");
    SendText(request, "</BODY></HTML>");
}

}  // namespace dranovex
