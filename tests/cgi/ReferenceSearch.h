// Test support: the search written the plain way, one line after another from the whole index in
// memory, and the search text taken the plain way, to hold dranovexs against.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "StdCGI_Framework.h"

namespace dranovex::test {

/// Collects everything written to it.
class StringSink : public ByteSink {
  public:
    void Write(const char* data, std::size_t size) override { bytes.append(data, size); }
    std::string bytes;
};

/// Delivers a fixed text, at most `piece` bytes per read, as a pipe does.
class StringSource : public ByteSource {
  public:
    explicit StringSource(std::string text, std::size_t piece = 1 << 20)
        : text_(std::move(text)), piece_(piece ? piece : 1) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override {
        ++reads;
        std::size_t n = std::min({size, piece_, text_.size() - at_});
        text_.copy(buffer, n, at_);
        at_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }
    int reads = 0;
    std::size_t Consumed() const { return at_; }

  private:
    std::string text_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

/// A search text from a UTF-8 form as the index holds it: each character as its Windows-1252
/// byte, else as "&#N;"; a text that is not well-formed UTF-8, or plain ASCII, stays as it is.
inline std::string ReferenceFromUtf8(std::string_view text) {
    // The characters of 0x80..0x9F, by byte (0: none).
    static const std::uint32_t high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    bool wide = false;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (n < 0 || (n > 0 && i + n >= text.size())) return std::string(text);
        std::uint32_t cp = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return std::string(text);
            cp = cp << 6 | (c & 0x3F);
        }
        const std::uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            return std::string(text);
        wide = wide || n > 0;
        i += static_cast<std::size_t>(n) + 1;
        int byte = cp < 0x80 || (cp >= 0xA0 && cp < 0x100) ? static_cast<int>(cp) : -1;
        for (int k = 0; k < 32 && byte < 0; ++k)
            if (high[k] == cp) byte = 0x80 + k;
        out +=
            byte >= 0 ? std::string(1, static_cast<char>(byte)) : "&#" + std::to_string(cp) + ";";
    }
    return wide ? out : std::string(text);
}

/// The search text of a request the plain way: the POST body when the method is POST and the
/// body is not empty, else the query string; after its first "=", decoded, then from UTF-8.
/// Throws CgiFailure as the decoding does.
inline std::string ReferenceSearchText(std::string_view method, std::string_view body,
                                       std::string_view query) {
    std::string m(method);
    for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string_view from = m == "POST" && !body.empty() ? body : query;
    const std::size_t eq = from.find('=');
    if (eq != std::string_view::npos) from = from.substr(eq + 1);
    return ReferenceFromUtf8(UrlDecode(from));
}

/// What searchfile writes for the decoded, not yet upper-cased search text `query` over `index`
/// (no index file when empty optional).
inline std::string ReferenceSearch(const std::optional<std::string>& index,
                                   std::string_view query) {
    auto upper = [](std::string_view s) {
        std::string u(s);
        for (char& c : u) {
            unsigned char b = static_cast<unsigned char>(c);
            if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
                b -= 32;
            else if (b == 0x9A || b == 0x9C || b == 0x9E)
                b -= 16;
            else if (b == 0xFF)
                b = 0x9F;
            c = static_cast<char>(b);
        }
        return u;
    };
    auto counts = [](long searched, long found, const char* dots) {
        return "Search Completed.<br>Searched  " + std::to_string(searched) + " records. Found  " +
               std::to_string(found) + " matches" + dots + "<br>";
    };
    const std::string q = upper(query);
    std::string out;
    long searched = 0, found = 0;
    if (!index) return counts(0, 0, ".");
    const std::string& text = *index;
    std::size_t pos = 0;
    for (;;) {
        if (found == 50) return out + "<p>Maximum of 50 responses delivered.<br>";
        if (pos >= text.size()) return out + counts(searched, found, ".");
        std::size_t cr = text.find('\r', pos);
        std::string line = text.substr(pos, cr == std::string::npos ? std::string::npos : cr - pos);
        pos = cr == std::string::npos ? text.size() : cr + 1;
        if (pos < text.size() && cr != std::string::npos && text[pos] == '\n') ++pos;
        const std::string u = upper(line);
        if (u.find("ENDFILE:") != std::string::npos) return out + counts(searched, found, "...");
        ++searched;
        if (q.empty() ? line.empty() : u.find(q) == std::string::npos) continue;
        ++found;
        // Sections by 0-based offsets; a marker missing or out of order ends the search.
        long u0 = static_cast<long>(u.find("U:")), d0 = static_cast<long>(line.find("D:"));
        long g0 = static_cast<long>(line.find("G:")), k0 = static_cast<long>(line.find("K:"));
        if (u0 < 2 || d0 < u0 + 2 || g0 < d0 + 2 || k0 < g0 + 2)
            return out + counts(searched, found, ".");
        std::string title = u.substr(2, u0 - 2);
        std::string address = line.substr(u0 + 2, d0 - u0 - 2);
        std::string description = line.substr(d0 + 2, g0 - d0 - 2);
        std::string picture = line.substr(g0 + 2, k0 - g0 - 2);
        out += picture + "<b><a href=\"" + address + "\" TARGET=\"_top \">" + title +
               "</b></a><br><ul>" + description + "</ul><br><p>";
    }
}

/// A byte in upper case, as the code page has it.
inline char ReferenceUpper(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
        b -= 32;
    else if (b == 0x9A || b == 0x9C || b == 0x9E)
        b -= 16;
    else if (b == 0xFF)
        b = 0x9F;
    return static_cast<char>(b);
}

/// A byte folded for the word search, written out letter by letter: ASCII small letters to
/// capitals, the letters with a diacritic to their base letter, the other small letters of the
/// code page to their capitals (æ ø ð þ œ); everything else as it is.
inline char ReferenceFold(char c) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
    static const std::pair<const char*, char> bases[] = {
        {"\xC0\xC1\xC2\xC3\xC4\xC5\xE0\xE1\xE2\xE3\xE4\xE5", 'A'},
        {"\xC7\xE7", 'C'},
        {"\xC8\xC9\xCA\xCB\xE8\xE9\xEA\xEB", 'E'},
        {"\xCC\xCD\xCE\xCF\xEC\xED\xEE\xEF", 'I'},
        {"\xD1\xF1", 'N'},
        {"\xD2\xD3\xD4\xD5\xD6\xF2\xF3\xF4\xF5\xF6", 'O'},
        {"\xD9\xDA\xDB\xDC\xF9\xFA\xFB\xFC", 'U'},
        {"\xDD\xFD\xFF\x9F", 'Y'},
        {"\x8A\x9A", 'S'},
        {"\x8E\x9E", 'Z'}};
    for (const auto& [bytes, base] : bases)
        if (b != 0 && std::strchr(bytes, c)) return base;
    if (b == 0xE6 || b == 0xF8 || b == 0xF0 || b == 0xFE) return static_cast<char>(b - 32);
    if (b == 0x9C) return '\x8C';
    return c;
}

/// One section's visible text, folded: each run from "<" to the next ">" one blank.
inline std::string ReferenceVisible(std::string_view section) {
    std::string out;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const std::size_t close = section.find('>', i + 1);
        if (section[i] == '<' && close != std::string_view::npos) {
            out += ' ';
            i = close;
        } else {
            out += ReferenceFold(section[i]);
        }
    }
    return out;
}

/// The word search written the simple way: each line in turn, its title, details and keywords
/// cut as the search cuts them, made visible and folded, then every word looked for.
struct ReferenceWordResult {
    long searched = 0;
    std::vector<std::string> matches;  ///< title matches, then the others, each in index order
};

inline ReferenceWordResult ReferenceWordSearch(const std::optional<std::string>& index,
                                               const std::vector<std::string>& words) {
    ReferenceWordResult r;
    if (!index) return r;
    std::vector<std::string> titles, others;
    const std::string& text = *index;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t cr = text.find('\r', pos);
        std::string line = text.substr(pos, cr == std::string::npos ? std::string::npos : cr - pos);
        pos = cr == std::string::npos ? text.size() : cr + 1;
        if (pos < text.size() && cr != std::string::npos && text[pos] == '\n') ++pos;
        std::string upper = line;
        for (char& c : upper) c = ReferenceUpper(c);
        if (upper.find("ENDFILE:") != std::string::npos) break;
        ++r.searched;
        const long u0 = static_cast<long>(upper.find("U:")),
                   d0 = static_cast<long>(line.find("D:"));
        const long g0 = static_cast<long>(line.find("G:")), k0 = static_cast<long>(line.find("K:"));
        if (u0 < 2 || d0 < u0 + 2 || g0 < d0 + 2 || k0 < g0 + 2) continue;
        const std::string title = ReferenceVisible(upper.substr(2, u0 - 2));
        const std::string all = title + " " + ReferenceVisible(line.substr(d0 + 2, g0 - d0 - 2)) +
                                " " + ReferenceVisible(line.substr(k0 + 2));
        bool inAll = true, inTitle = true;
        for (const std::string& w : words) {
            inAll = inAll && all.find(w) != std::string::npos;
            inTitle = inTitle && title.find(w) != std::string::npos;
        }
        if (inTitle)
            titles.push_back(line);
        else if (inAll)
            others.push_back(line);
    }
    r.matches = titles;
    r.matches.insert(r.matches.end(), others.begin(), others.end());
    return r;
}

/// The words of a form's text (decoded, UTF-8 as sent): as the index holds it, split at blanks,
/// folded; `more` when there were over 10.
inline std::vector<std::string> ReferenceWords(std::string_view q, bool& more) {
    const std::string text = ReferenceFromUtf8(q);
    std::vector<std::string> words;
    more = false;
    std::string word;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ') {
            word += ReferenceFold(text[i]);
        } else if (!word.empty()) {
            if (words.size() == 10) more = true;
            if (words.size() < 10) words.push_back(word);
            word.clear();
        }
    }
    return words;
}

/// The first result a page shows for the field start: its number when it is all digits and at
/// least 1 (at most 2^60), else 1.
inline long ReferenceStart(std::string_view start) {
    if (start.empty() || start.find_first_not_of("0123456789") != std::string_view::npos) return 1;
    const std::size_t digits = start.find_first_not_of('0');
    if (digits == std::string_view::npos) return 1;
    if (start.size() - digits > 19) return 1L << 60;
    return static_cast<long>(std::min(std::stoull(std::string(start.substr(digits))), 1ULL << 60));
}

/// What the word search writes after the banner for the field values q and start (start as
/// the page reads it) over `index`, up to and with the page foot.
inline std::string ReferenceWordsPage(const std::optional<std::string>& index, std::string_view q,
                                      long start) {
    auto escape = [](std::string_view t) {
        std::string out;
        for (char c : t) {
            if (c == '&')
                out += "&amp;";
            else if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else if (c == '"')
                out += "&quot;";
            else if (c == '\'')
                out += "&#39;";
            else
                out += c;
        }
        return out;
    };
    auto encode = [](std::string_view t) {
        std::string out;
        for (char c : t) {
            if (std::isalnum(static_cast<unsigned char>(c)) || (c && std::strchr("-._~", c))) {
                out += c;
            } else if (c == ' ') {
                out += '+';
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
                out += hex;
            }
        }
        return out;
    };
    std::string out =
        "<form method=\"get\" action=\"words\" accept-charset=\"UTF-8\">"
        "<input type=\"text\" name=\"q\" size=\"40\" value=\"" +
        escape(ReferenceFromUtf8(q)) + "\"> <input type=\"submit\" value=\"Search\"></form>";
    bool more = false;
    const std::vector<std::string> words = ReferenceWords(q, more);
    if (words.empty()) return out + "<p>Type a word to search for.</p></BODY></HTML>";
    if (more) out += "<p>Only the first 10 words were searched for.</p>";
    const ReferenceWordResult r = ReferenceWordSearch(index, words);
    const long matched = static_cast<long>(r.matches.size());
    out += "<p>Searched " + std::to_string(r.searched) + " listings: " + std::to_string(matched) +
           " matched";
    const long last = std::min(matched, start + 49);
    if (start <= matched)
        out += ", " + std::to_string(start) + " to " + std::to_string(last) + " shown";
    else if (matched > 0)
        out += ", none from " + std::to_string(start) + " on";
    out += ".</p>";
    for (long i = start; i <= last; ++i) {
        const std::string& line = r.matches[static_cast<std::size_t>(i - 1)];
        std::string upper = line;
        for (char& c : upper) c = ReferenceUpper(c);
        const std::size_t u0 = upper.find("U:"), d0 = line.find("D:"), g0 = line.find("G:"),
                          k0 = line.find("K:");
        out += line.substr(g0 + 2, k0 - g0 - 2) + "<b><a href=\"" +
               line.substr(u0 + 2, d0 - u0 - 2) + "\" TARGET=\"_top \">" + upper.substr(2, u0 - 2) +
               "</b></a><br><ul>" + line.substr(d0 + 2, g0 - d0 - 2) + "</ul><br><p>";
    }
    std::string links;
    const std::string link = "<a href=\"words?q=" + encode(q) + "&amp;start=";
    if (start > 1 && matched > 0)
        links += link + std::to_string(std::max(1L, start - 50)) + "\">Previous 50</a>";
    if (start + 50 <= matched)
        links += (links.empty() ? "" : " ") + link + std::to_string(start + 50) + "\">Next 50</a>";
    if (!links.empty()) out += "<p>" + links + "</p>";
    return out + "</BODY></HTML>";
}

}  // namespace dranovex::test
